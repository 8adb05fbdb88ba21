#pragma once

// An image button: a push button drawn from one bitmap per state (normal, mouse over, pressed,
// disabled). A state without a bitmap is derived from the normal one (over a little lighter, pressed
// a little darker, disabled grey and faded). A caption, when the button has one, is drawn centred
// over the bitmap. The button takes the keyboard focus (shown by a ring) and is pressed by Space like
// any push button; its accessible name is its caption, or its hint when it has no caption.

#include "ui/Skin.h"

#include <QPushButton>

namespace ui {

class TSkinButton : public QPushButton {
    Q_OBJECT
public:
    enum class TState { Normal, Over, Pressed, Disabled };

    // hint: the tool tip; caption: the text drawn over the bitmap (empty: none, the bitmap says it).
    TSkinButton(const QString& hint, const QString& caption, QWidget* parent = nullptr);

    // The bitmaps; the button takes the normal bitmap's size.
    void SetImages(const TButtonImages& images);
    // The state shown now.
    TState State() const;
    // The picture of a state (derived when the skin has no bitmap for it).
    const QImage& StateImage(TState state) const { return images_[static_cast<int>(state)]; }

    void SetCaptionColor(const QColor& color);
    // Room kept free of the caption at the left and right edges (where the bitmap has a mark).
    void SetCaptionInsets(int left, int right);
    QColor CaptionColor() const { return captionColor_; }
    void SetFocusColor(const QColor& color);

    // Keeps the accessible name in step with the caption or, without one, the hint.
    void SetHint(const QString& hint);
    void SetCaption(const QString& caption);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void UpdateAccessibleName();

    QImage images_[4];
    QColor captionColor_{0x1E, 0x25, 0x30};
    QColor focusColor_{0x2A, 0x6C, 0xC0};
    int insetLeft_ = 6, insetRight_ = 6;
};

// The derived pictures of a state without a bitmap.
QImage DeriveOver(const QImage& normal);
QImage DerivePressed(const QImage& normal);
QImage DeriveDisabled(const QImage& normal);

} // namespace ui
