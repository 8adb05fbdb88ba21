#include "player/PreviewPanel.h"

#include "player/FFPlay.h"

#include <QCloseEvent>
#include <QPainter>

TPreviewPanel::TPreviewPanel(QWidget* parent) : QWidget(parent) {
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
    setAttribute(Qt::WA_PaintOnScreen, active);
    if (!active) update();
}

QPaintEngine* TPreviewPanel::paintEngine() const {
    return sdlActive_ ? nullptr : QWidget::paintEngine();
}

void TPreviewPanel::RedrawPlayer() {
    if (sdlActive_ && player_) player_->UpdateScreenPosition();
}

void TPreviewPanel::paintEvent(QPaintEvent*) {
    if (sdlActive_) {
        RedrawPlayer();
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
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
    event->ignore();
}
