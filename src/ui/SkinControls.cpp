/*
 * Paints the slider, gauge and check box in the skin's colours, while their Qt base classes keep
 * the value, range and check state. Each control holds its own copy of TSkinColors, and SetColors
 * replaces it and repaints. The slider uses the same track span when painting and in ValueAt, so a
 * click lands where the handle is drawn. The slider and check box draw a dashed ring only when
 * focus arrived by keyboard.
 */
#include "ui/SkinControls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace ui {

namespace {

// The track is inset by half a handle at each end, so the handle circle stays whole at the minimum
// and at the maximum.
constexpr int HandleSize = 14;

bool KeyboardFocus(const QWidget* w) {
    return w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void DrawFocusRing(QPainter& painter, const QRectF& r, const QColor& color) {
    painter.setPen(QPen(color, 1.2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, 4, 4);
}

} // namespace

TSkinSlider::TSkinSlider(const QString& accessibleName, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TSkinSlider::SetColors(const TSkinColors& colors) {
    colors_ = colors;
    update();
}

// With width 134 the span is 120. A click at x 67 is 60 pixels along, which is half the span, so a
// 0 to 100 slider gets 50.
int TSkinSlider::ValueAt(int x) const {
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - HandleSize / 2, width() - HandleSize);
}

void TSkinSlider::mousePressEvent(QMouseEvent* event) {
    // A press on the track moves the handle there at once, then drags it.
    if (event->button() == Qt::LeftButton && isEnabled()) {
        // Marking the slider down around setValue makes the jump emit sliderPressed and
        // sliderReleased, as a drag would.
        setSliderDown(true);
        setValue(ValueAt(event->position().toPoint().x()));
        setSliderDown(false);
    }
    QSlider::mousePressEvent(event);
}

void TSkinSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int span = width() - HandleSize;
    const int pos = QStyle::sliderPositionFromValue(minimum(), maximum(), value(), span);
    const qreal cy = height() / 2.0;
    const QRectF track(HandleSize / 2.0, cy - 3, span, 6);
    // A disabled slider draws its fill and handle ring in a darker track colour instead of the
    // accent.
    QColor accent = isEnabled() ? colors_.Accent : colors_.Track.darker(130);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors_.Track);
    painter.drawRoundedRect(track, 3, 3);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), pos, track.height()), 3, 3);
    // Under the mouse or while dragged, the handle's radius grows by one pixel. Drawing at r - 1
    // keeps the 2-pixel pen inside the handle's square.
    const bool hot = underMouse() || isSliderDown();
    const qreal r = hot ? HandleSize / 2.0 : HandleSize / 2.0 - 1;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(accent, 2));
    painter.drawEllipse(QPointF(HandleSize / 2.0 + pos, cy), r - 1, r - 1);
    if (KeyboardFocus(this)) DrawFocusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), accent);
}

TSkinGauge::TSkinGauge(const QString& accessibleName, QWidget* parent) : QProgressBar(parent) {
    setAccessibleName(accessibleName);
    setRange(0, 100);
    setValue(0);
}

void TSkinGauge::SetColors(const TSkinColors& colors) {
    colors_ = colors;
    update();
}

void TSkinGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors_.Track);
    painter.drawRoundedRect(r, radius, radius);
    // An empty range counts as no progress instead of dividing by zero.
    const int range = maximum() - minimum();
    const qreal part = range > 0 ? qreal(value() - minimum()) / range : 0;
    if (part > 0) {
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, colors_.Accent.lighter(125));
        fill.setColorAt(1, colors_.Accent);
        painter.setBrush(fill);
        // The fill is never narrower than it is high, so the rounded cap stays whole. At 5% of a
        // 200 by 20 gauge the fill would be about 10 pixels, but it is drawn about 19 wide.
        painter.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * part), r.height()),
                                radius, radius);
    }
    // Past half, the centred text sits over the fill, so it turns white.
    painter.setPen(part > 0.5 ? QColor(Qt::white) : colors_.Text);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TSkinCheckBox::TSkinCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void TSkinCheckBox::SetColors(const TSkinColors& colors) {
    colors_ = colors;
    update();
}

void TSkinCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int box = 16;
    const QRectF boxRect(1.5, (height() - box) / 2.0 + 0.5, box - 1, box - 1);
    // A partly checked box is filled like a checked one but gets a dash instead of the tick.
    const bool on = checkState() != Qt::Unchecked;
    QColor accent = isEnabled() ? colors_.Accent : colors_.Track.darker(130);
    QColor edge = colors_.Text;
    edge.setAlphaF(0.55f);
    painter.setPen(QPen(on || underMouse() ? accent : edge, 1.5));
    painter.setBrush(on ? accent : colors_.Field);
    painter.drawRoundedRect(boxRect, 4, 4);
    if (checkState() == Qt::Checked) {
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF o = boxRect.topLeft();
        painter.drawPolyline(
            QPolygonF({o + QPointF(3.5, 7.5), o + QPointF(6.5, 10.5), o + QPointF(11.5, 4.5)}));
    } else if (checkState() == Qt::PartiallyChecked) {
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(boxRect.center() - QPointF(4, 0), boxRect.center() + QPointF(4, 0));
    }
    QColor textColor = colors_.Text;
    if (!isEnabled()) textColor.setAlphaF(0.45f);
    painter.setPen(textColor);
    // The text starts 8 pixels right of the 16-pixel box. TextShowMnemonic underlines the shortcut
    // letter instead of showing the '&'.
    const QRect textRect = rect().adjusted(box + 8, 0, 0, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    if (KeyboardFocus(this)) DrawFocusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), accent);
}

} // namespace ui
