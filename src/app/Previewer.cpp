// The previewer window and the hand-over of frames from a task's thread to the main thread.
//
// A task's thread stores the frame and queues the painting step to the main thread, then waits until
// that step has run or the previewer is cancelled. The painting step copies the bitmap while it holds
// the state's lock, so a cancelled wait never leaves the main thread reading a bitmap the task has
// moved on from. Nothing here waits for the main thread without a way out: Cancel (switching the
// preview off, destroying the previewer, the application quitting) ends every wait at once.

#include "app/Previewer.h"

#include "mediainfo/FFUtils.h"
#include "runtime/Threads.h"
#include "ui/BitmapImage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <condition_variable>
#include <mutex>

namespace {

class TPreviewForm;

} // namespace

struct TPreviewer::TState : std::enable_shared_from_this<TPreviewer::TState> {
    mutable std::mutex Lock;
    std::condition_variable Painted;
    bool Closed = false;
    bool Cancelled = false;
    uint64_t Requested = 0; // frames handed over
    uint64_t Done = 0;      // frames whose painting step has run
    const TBitmap* Bitmap = nullptr;
    int32_t FrameNumber = 0;
    int64_t PTS = 0;
    int PaintCount = 0;
    std::chrono::steady_clock::time_point LastPaint{};
    bool PaintedOnce = false;
    // Main thread only.
    QPointer<QWidget> Form;
    QMetaObject::Connection QuitConnection;

    void PaintStep(uint64_t Request, std::chrono::milliseconds MinInterval);
};

namespace {

// The window: a tool window kept on top, with only a close button, dragged by any point of its picture.
class TPreviewForm : public QWidget {
public:
    explicit TPreviewForm(std::weak_ptr<TPreviewer::TState> State)
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          FState(std::move(State)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_QuitOnClose, false);
    }

    void SetFrame(QImage Frame) {
        FFrame = std::move(Frame);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, FFrame);
    }

    // The user's close: the window closes and the task goes on without it.
    void closeEvent(QCloseEvent* Event) override {
        if (const auto state = FState.lock()) {
            std::lock_guard Guard(state->Lock);
            state->Closed = true;
        }
        Event->accept();
    }

    // A press on the picture drags the window as a press on its caption would: the window manager
    // moves it when it can, otherwise the window follows the pointer itself.
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
        FDragging = false;
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        FDragging = true;
        FDragOffset = Event->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (FDragging && (Event->buttons() & Qt::LeftButton))
            move(Event->globalPosition().toPoint() - FDragOffset);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton) FDragging = false;
    }

private:
    std::weak_ptr<TPreviewer::TState> FState;
    QImage FFrame;
    bool FDragging = false;
    QPoint FDragOffset;
};

bool ApplicationGone() {
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

// --- the painting step, in the main thread ---

void TPreviewer::TState::PaintStep(uint64_t Request, std::chrono::milliseconds MinInterval) {
    QImage frame;
    int64_t pts = 0;
    {
        std::lock_guard Guard(Lock);
        if (Done >= Request) return; // a later request or a cancel has passed it
        const auto now = std::chrono::steady_clock::now();
        const bool due = !PaintedOnce || now - LastPaint >= MinInterval;
        if (!Closed && !Cancelled && Bitmap && !Bitmap->IsNull() && due) {
            frame = ui::ImageOf(*Bitmap).copy();
            pts = PTS;
            LastPaint = now;
            PaintedOnce = true;
            ++PaintCount;
        }
    }
    if (!frame.isNull()) {
        auto* form = static_cast<TPreviewForm*>(Form.data());
        if (!form) {
            form = new TPreviewForm(weak_from_this());
            Form = form;
            form->setFixedSize(frame.size());
            form->setWindowTitle(QString::fromStdString(DurationToStr(pts)));
            form->SetFrame(std::move(frame));
            form->show();
            // The whole window, its frame included, in the middle of the screen.
            if (const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen())
                form->move(form->pos() + screen->availableGeometry().center() -
                           form->frameGeometry().center());
        } else {
            form->setWindowTitle(QString::fromStdString(DurationToStr(pts)));
            form->SetFrame(std::move(frame));
        }
    }
    std::lock_guard Guard(Lock);
    if (Done < Request) Done = Request;
    Painted.notify_all();
}

// --- TPreviewer ---

TPreviewer::TPreviewer() : FState(std::make_shared<TState>()) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        std::weak_ptr<TState> state = FState;
        FState->QuitConnection = QObject::connect(app, &QCoreApplication::aboutToQuit, [state] {
            if (const auto s = state.lock()) {
                std::lock_guard Guard(s->Lock);
                s->Cancelled = true;
                s->Painted.notify_all();
            }
        });
    }
}

TPreviewer::~TPreviewer() {
    Cancel();
    QObject::disconnect(FState->QuitConnection);
    auto close = [state = FState] {
        delete state->Form.data();
        state->Form = nullptr;
    };
    if (IsMainThread())
        close();
    else if (!ApplicationGone())
        QMetaObject::invokeMethod(QCoreApplication::instance(), close, Qt::QueuedConnection);
}

bool TPreviewer::ShowFrame(const TBitmap* Bitmap, int32_t FrameNumber, int64_t PTS) {
    uint64_t request = 0;
    {
        std::lock_guard Guard(FState->Lock);
        if (FState->Closed || FState->Cancelled) return false;
        FState->Bitmap = Bitmap;
        FState->FrameNumber = FrameNumber;
        FState->PTS = PTS;
        request = ++FState->Requested;
    }
    if (IsMainThread()) {
        FState->PaintStep(request, MinInterval);
    } else if (ApplicationGone()) {
        Cancel();
    } else {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = FState, request, interval = MinInterval] { state->PaintStep(request, interval); },
            Qt::QueuedConnection);
    }
    std::unique_lock Guard(FState->Lock);
    FState->Painted.wait(Guard, [&] { return FState->Done >= request || FState->Cancelled; });
    FState->Bitmap = nullptr;
    return !FState->Closed && !FState->Cancelled;
}

void TPreviewer::Cancel() {
    std::lock_guard Guard(FState->Lock);
    FState->Cancelled = true;
    FState->Done = FState->Requested; // a queued painting step finds nothing left to do
    FState->Bitmap = nullptr;
    FState->Painted.notify_all();
}

bool TPreviewer::Closed() const {
    std::lock_guard Guard(FState->Lock);
    return FState->Closed;
}

QWidget* TPreviewer::Window() const {
    return FState->Form.data();
}

int32_t TPreviewer::FrameNumber() const {
    std::lock_guard Guard(FState->Lock);
    return FState->FrameNumber;
}

int64_t TPreviewer::PTS() const {
    std::lock_guard Guard(FState->Lock);
    return FState->PTS;
}

int TPreviewer::PaintCount() const {
    std::lock_guard Guard(FState->Lock);
    return FState->PaintCount;
}
