#include "ui/SkinFrame.h"

#include "ui/Skin.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace ui {

TSkinFrame::TSkinFrame(QWidget* window, const QImage& frame, const QRect& captionRect)
    : QWidget(window), frame_(frame.convertToFormat(QImage::Format_ARGB32)), captionRect_(captionRect) {
    setObjectName("SkinFrame");
    // The transparent colour is not painted, so nothing of it shows where the shape cannot be applied
    // (a grab of the window, a platform without shaped windows).
    for (int y = 0; y < frame_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame_.scanLine(y));
        for (int x = 0; x < frame_.width(); ++x)
            if ((line[x] | 0xFF000000) == TransparentColor) line[x] = 0;
    }
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    window->setFixedSize(frame.size());
    window->setMask(MaskFromColorKey(frame));
    setGeometry(0, 0, frame.width(), frame.height());
    lower();
}

QRegion TSkinFrame::MaskFromColorKey(const QImage& image) {
    const QImage opaque =
        image.convertToFormat(QImage::Format_RGB32).createMaskFromColor(TransparentColor, Qt::MaskOutColor);
    return QRegion(QBitmap::fromImage(opaque));
}

void TSkinFrame::SetCaptionColor(const QColor& color) {
    captionColor_ = color;
    update();
}

void TSkinFrame::AddDragHandle(QWidget* widget) {
    widget->installEventFilter(this);
}

void TSkinFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, frame_);
    if (!captionRect_.isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(captionColor_);
        const QString caption = window()->windowTitle();
        painter.drawText(captionRect_, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(caption, Qt::ElideRight, captionRect_.width()));
    }
}

bool TSkinFrame::BeginDrag(const QPointF& globalPos) {
    // The window manager moves the window where it can (also where windows cannot place themselves);
    // otherwise the window follows the pointer.
    if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) return false;
    dragging_ = true;
    dragOffset_ = globalPos.toPoint() - window()->frameGeometry().topLeft();
    return true;
}

void TSkinFrame::DragTo(const QPointF& globalPos) {
    if (dragging_) window()->move(globalPos.toPoint() - dragOffset_);
}

void TSkinFrame::mousePressEvent(QMouseEvent* event) {
    emit Pressed();
    if (event->button() == Qt::LeftButton) BeginDrag(event->globalPosition());
    event->accept();
}

void TSkinFrame::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) DragTo(event->globalPosition());
}

void TSkinFrame::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

bool TSkinFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) BeginDrag(mouse->globalPosition());
        break;
    case QEvent::MouseMove:
        if (mouse->buttons() & Qt::LeftButton) DragTo(mouse->globalPosition());
        break;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
