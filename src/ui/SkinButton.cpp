/*
 * Derives the missing state pictures from a normal bitmap and paints TSkinButton from its four
 * images. SetImages fills images_ in TState order, so StateImage can index it by the state's
 * number. paintEvent asks State for the current state, stretches that image over the button, then
 * draws the caption and, after keyboard navigation, a focus ring. Changes to the hint or caption
 * go through UpdateAccessibleName so that screen readers stay in step.
 */
#include "ui/SkinButton.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui {

namespace {

// Every pixel through f (alpha kept unless f changes it).
template <class F> QImage MapPixels(const QImage& source, F f) {
    // Converting to ARGB32 first gives every source format the 32-bit pixel layout that the
    // scan-line cast assumes.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = f(line[x]);
    }
    return image;
}

int Clamp(int v) {
    return std::clamp(v, 0, 255);
}

} // namespace

// Each channel moves a fifth of the way to white: 100 becomes 100 + 155 / 5 = 131, and 255 stays
// 255.
QImage DeriveOver(const QImage& normal) {
    return MapPixels(normal, [](QRgb p) {
        return qRgba(Clamp(qRed(p) + (255 - qRed(p)) / 5), Clamp(qGreen(p) + (255 - qGreen(p)) / 5),
                     Clamp(qBlue(p) + (255 - qBlue(p)) / 5), qAlpha(p));
    });
}

// Each channel keeps four fifths of its value: 200 becomes 160.
QImage DerivePressed(const QImage& normal) {
    return MapPixels(normal, [](QRgb p) {
        return qRgba(qRed(p) * 4 / 5, qGreen(p) * 4 / 5, qBlue(p) * 4 / 5, qAlpha(p));
    });
}

// The grey is pulled two thirds of the way toward 200 and alpha drops to three fifths. A grey of
// 50 gives (50 + 400) / 3 = 150, and alpha 255 gives 153.
QImage DeriveDisabled(const QImage& normal) {
    return MapPixels(normal, [](QRgb p) {
        const int grey = (qGray(p) + 2 * 200) / 3;
        return qRgba(grey, grey, grey, qAlpha(p) * 3 / 5);
    });
}

TSkinButton::TSkinButton(const QString& hint, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    setToolTip(hint);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    UpdateAccessibleName();
}

// Only null images are derived, so the "valume" set keeps its muted picture as Over. The button is
// then resized to the normal bitmap's size.
void TSkinButton::SetImages(const TButtonImages& images) {
    images_[0] = images.Normal;
    images_[1] = images.Over.isNull() ? DeriveOver(images.Normal) : images.Over;
    images_[2] = images.Pressed.isNull() ? DerivePressed(images.Normal) : images.Pressed;
    images_[3] = images.Disabled.isNull() ? DeriveDisabled(images.Normal) : images.Disabled;
    updateGeometry();
    resize(images.Normal.size());
    update();
}

// The checks run from disabled to hover, so a disabled button never shows as pressed, and a
// checked one shows as pressed even without the mouse.
TSkinButton::TState TSkinButton::State() const {
    if (!isEnabled()) return TState::Disabled;
    if (isDown() || isChecked()) return TState::Pressed;
    if (testAttribute(Qt::WA_UnderMouse)) return TState::Over;
    return TState::Normal;
}

void TSkinButton::SetCaptionColor(const QColor& color) {
    captionColor_ = color;
    update();
}

void TSkinButton::SetCaptionInsets(int left, int right) {
    insetLeft_ = left;
    insetRight_ = right;
    update();
}

void TSkinButton::SetFocusColor(const QColor& color) {
    focusColor_ = color;
    update();
}

void TSkinButton::SetHint(const QString& hint) {
    setToolTip(hint);
    UpdateAccessibleName();
}

void TSkinButton::SetCaption(const QString& caption) {
    setText(caption);
    UpdateAccessibleName();
}

void TSkinButton::UpdateAccessibleName() {
    // With a caption the accessible name follows the caption as it changes; without one it is the hint.
    setAccessibleName(text().isEmpty() ? toolTip() : QString());
    setAccessibleDescription(toolTip());
}

QSize TSkinButton::sizeHint() const {
    return images_[0].isNull() ? QPushButton::sizeHint() : images_[0].size();
}

void TSkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const TState state = State();
    const QImage& image = StateImage(state);
    if (!image.isNull()) painter.drawImage(rect(), image);
    if (!text().isEmpty()) {
        QColor color = captionColor_;
        if (state == TState::Disabled) color.setAlphaF(0.45f);
        painter.setPen(color);
        // The caption box leaves out the insets and drops one pixel while pressed. '&' is removed
        // because drawText here does no mnemonic handling.
        const QRect area = rect()
                               .adjusted(insetLeft_, 0, -insetRight_, 0)
                               .translated(state == TState::Pressed ? QPoint(0, 1) : QPoint());
        const QString shown =
            fontMetrics().elidedText(QString(text()).remove('&'), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignCenter, shown);
    }
    // The ring appears only when focus reached the button by keyboard, not after a click.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(focusColor_, 1.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
}

// Repainting on enter and on leave switches between the Normal and Over images, since State reads
// WA_UnderMouse.
void TSkinButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    update();
}

void TSkinButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}

} // namespace ui
