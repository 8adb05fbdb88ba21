#include "ui/SkinFrame.h"

#include "ui/Skin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <vector>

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
    mask_ = MaskFromColorKey(frame);
    window->setMask(mask_);
    setGeometry(0, 0, frame.width(), frame.height());
    lower();
}

QRegion TSkinFrame::MaskFromColorKey(const QImage& image) {
    // One rectangle per run of shown pixels on a line; the region merges them.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<QRect> runs;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width();) {
            while (x < rgb.width() && line[x] == TransparentColor)
                ++x;
            const int start = x;
            while (x < rgb.width() && line[x] != TransparentColor)
                ++x;
            if (x > start) runs.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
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
    // Only mouse events are looked at as such: the watched widgets get every kind of event.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (auto* mouse = static_cast<QMouseEvent*>(event); mouse->button() == Qt::LeftButton)
            BeginDrag(mouse->globalPosition());
        break;
    case QEvent::MouseMove:
        if (auto* mouse = static_cast<QMouseEvent*>(event); mouse->buttons() & Qt::LeftButton)
            DragTo(mouse->globalPosition());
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
