/*
 * Keeps a widget with its own native window that SDL draws into during a playback and that Qt
 * paints otherwise. SetSDLActive switches between the two modes and records the player. While
 * active, paintEngine returns null, and paint, resize and move events only ask the player to
 * update its screen position. While inactive, paintEvent draws the picture set by SetEmptyPicture,
 * stretched to the panel, or, without one, the drawn play sign.
 */
#include "player/PreviewPanel.h"

#include "player/FFPlay.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

TPreviewPanel::TPreviewPanel(QWidget* parent) : QWidget(parent) {
    // The panel gets a native window of its own for NativeHandle, without making its ancestors
    // native too.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

uintptr_t TPreviewPanel::NativeHandle() {
    return static_cast<uintptr_t>(winId());
}

void TPreviewPanel::SetSDLActive(bool active, TCustomPlayer* player) {
    sdlActive_ = active;
    player_ = player;
    // Painting on screen together with the null paint engine keeps Qt from drawing over SDL's
    // picture; turning it off repaints the empty state at once.
    setAttribute(Qt::WA_PaintOnScreen, active);
    if (!active) update();
}

QPaintEngine* TPreviewPanel::paintEngine() const {
    return sdlActive_ ? nullptr : QWidget::paintEngine();
}

void TPreviewPanel::RedrawPlayer() {
    if (sdlActive_ && player_) player_->UpdateScreenPosition();
}

namespace {

// Dim enough to leave the panel dark (a picture's letterbox bars beside it stay black), bright
// enough to read.
const QColor EmptyStateInk(0x5a, 0x61, 0x6b);

void PaintEmptyState(QPainter& painter, const QRect& area) {
    painter.fillRect(area, Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the shorter side, held to 6..24 pixels: a 640x360 panel gives 30, so 24; a
    // 60x40 one gives 3, so 6.
    const int radius = std::clamp(std::min(area.width(), area.height()) / 12, 6, 24);
    const QPointF centre(area.center().x() + 0.5, area.center().y() + 0.5 - radius * 0.6);
    painter.setPen(QPen(EmptyStateInk, std::max(1.0, radius / 10.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    // The play sign: a triangle pointing right, a little right of the centre as the eye expects.
    const double r = radius * 0.45;
    const QPointF tip = centre + QPointF(r * 1.1, 0);
    const QPolygonF triangle{centre + QPointF(-r * 0.6, -r), tip, centre + QPointF(-r * 0.6, r)};
    painter.setBrush(EmptyStateInk);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(triangle);
    // The caption needs at least four radii plus 12 pixels of height; at radius 24 that is 108.
    if (area.height() < 4 * radius + 12) return;
    QFont font = painter.font();
    font.setPixelSize(std::max(8, radius * 2 / 3));
    painter.setFont(font);
    painter.setPen(EmptyStateInk);
    const QRectF text(area.left(), centre.y() + radius + 4, area.width(), font.pixelSize() * 1.6);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, "No preview");
}

} // namespace

QImage TPreviewPanel::EmptyStatePicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintEmptyState(painter, image.rect());
    return image;
}

void TPreviewPanel::SetEmptyPicture(const QImage& picture) {
    emptyPicture_ = picture;
    if (!sdlActive_) update();
}

QImage TPreviewPanel::IdlePicture() const {
    if (emptyPicture_.isNull()) return EmptyStatePicture(size());
    return emptyPicture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

void TPreviewPanel::paintEvent(QPaintEvent*) {
    if (sdlActive_) {
        RedrawPlayer();
        return;
    }
    QPainter painter(this);
    if (emptyPicture_.isNull())
        PaintEmptyState(painter, rect());
    else
        painter.drawImage(rect(), IdlePicture());
}

void TPreviewPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RedrawPlayer();
}

void TPreviewPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RedrawPlayer();
}

void TPreviewPanel::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TPreviewPanel::closeEvent(QCloseEvent* event) {
    // Ignoring the request keeps the panel and its native window open.
    event->ignore();
}
