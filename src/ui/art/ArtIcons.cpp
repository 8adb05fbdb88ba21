// Icons of the shipped skins: simple line and solid shapes that say what each button does.

#include "ui/art/Artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace ui::art {

namespace {

using Draw = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// The pen width scales with the box: a 24-pixel box at factor 0.1 gives 2.4. A 10-pixel box gets
// 1.4 rather than 1.0, so small icons keep a visible line. Round caps and joins soften line ends
// and corners.
QPen Stroke(const QColor& color, const QRectF& b, qreal factor = 0.1) {
    return QPen(color, std::max(1.4, b.width() * factor), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Maps fractions of the box to a point, with (0, 0) at the top left and (1, 1) at the bottom
// right. In a 40 x 40 box at (10, 20), At(0.5, 0.25) is (30, 30). Every icon is drawn through it,
// so each shape scales with the box.
QPointF At(const QRectF& b, qreal x, qreal y) {
    return {b.left() + b.width() * x, b.top() + b.height() * y};
}

// The filled speaker body takes only the left 55% of the box, leaving the right side for the waves
// of "speaker" or the cross of "mute".
void Speaker(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({At(b, 0.08, 0.36), At(b, 0.3, 0.36), At(b, 0.55, 0.12), At(b, 0.55, 0.88),
                             At(b, 0.3, 0.64), At(b, 0.08, 0.64)}));
}

const std::map<QString, Draw>& Icons() {
    // Built on the first call and kept. The keys are the icon names that DrawIcon accepts.
    static const std::map<QString, Draw> icons{
        {"minimize",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.12));
             p.drawLine(At(b, 0.22, 0.62), At(b, 0.78, 0.62));
         }},
        {"close",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.12));
             p.drawLine(At(b, 0.26, 0.26), At(b, 0.74, 0.74));
             p.drawLine(At(b, 0.74, 0.26), At(b, 0.26, 0.74));
         }},
        {"help",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             // Draws a circle inset by 10% of the box, a hook of two cubic curves ending on the
             // centre line, and a dot below it. Both of the dot's radii come from the width, so it
             // stays round in a wide box.
             p.setPen(Stroke(c, b, 0.09));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(
                 b.adjusted(b.width() * 0.1, b.height() * 0.1, -b.width() * 0.1, -b.height() * 0.1));
             QPainterPath hook;
             hook.moveTo(At(b, 0.38, 0.4));
             hook.cubicTo(At(b, 0.38, 0.22), At(b, 0.64, 0.22), At(b, 0.63, 0.4));
             hook.cubicTo(At(b, 0.62, 0.5), At(b, 0.5, 0.5), At(b, 0.5, 0.6));
             p.drawPath(hook);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(At(b, 0.5, 0.73), b.width() * 0.055, b.width() * 0.055);
         }},
        {"disc",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(At(b, 0.5, 0.5), b.width() * 0.4, b.height() * 0.4);
             p.drawEllipse(At(b, 0.5, 0.5), b.width() * 0.11, b.height() * 0.11);
             // Qt angles are in sixteenths of a degree, counterclockwise from three o'clock. This
             // arc runs from 100 to 170 degrees, in the upper left between the hole and the rim.
             p.drawArc(b.adjusted(b.width() * 0.24, b.height() * 0.24, -b.width() * 0.24, -b.height() * 0.24),
                       100 * 16, 70 * 16);
         }},
        {"folder",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.08));
             p.setBrush(Qt::NoBrush);
             QPainterPath f;
             f.moveTo(At(b, 0.1, 0.8));
             f.lineTo(At(b, 0.1, 0.22));
             f.lineTo(At(b, 0.38, 0.22));
             f.lineTo(At(b, 0.47, 0.32));
             f.lineTo(At(b, 0.9, 0.32));
             f.lineTo(At(b, 0.9, 0.8));
             f.closeSubpath();
             p.drawPath(f);
             p.drawEllipse(At(b, 0.5, 0.57), b.width() * 0.12, b.height() * 0.12);
         }},
        {"checklist",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.08));
             for (qreal y : {0.25, 0.5, 0.75}) {
                 // Each tick dips 0.08 below its row and rises 0.08 above it. The row's line then
                 // runs from 0.42 to 0.92 across.
                 p.drawPolyline(QPolygonF({At(b, 0.08, y), At(b, 0.16, y + 0.08), At(b, 0.3, y - 0.08)}));
                 p.drawLine(At(b, 0.42, y), At(b, 0.92, y));
             }
         }},
        {"film",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.08));
             p.setBrush(Qt::NoBrush);
             const QRectF frame(At(b, 0.14, 0.12), At(b, 0.86, 0.88));
             p.drawRoundedRect(frame, b.width() * 0.06, b.width() * 0.06);
             p.drawLine(At(b, 0.32, 0.12), At(b, 0.32, 0.88));
             p.drawLine(At(b, 0.68, 0.12), At(b, 0.68, 0.88));
             // The pen is dropped before the sprocket holes and the centre triangle, so they are
             // filled without an outline.
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             for (qreal y : {0.28, 0.5, 0.72}) {
                 p.drawEllipse(At(b, 0.23, y), b.width() * 0.035, b.width() * 0.035);
                 p.drawEllipse(At(b, 0.77, y), b.width() * 0.035, b.width() * 0.035);
             }
             p.drawPolygon(QPolygonF({At(b, 0.43, 0.38), At(b, 0.6, 0.5), At(b, 0.43, 0.62)}));
         }},
        {"play",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             // A pen in the fill colour with round joins rounds the triangle's corners. Unlike
             // Stroke, it has no minimum width.
             p.setPen(QPen(c, b.width() * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(c);
             p.drawPolygon(QPolygonF({At(b, 0.32, 0.2), At(b, 0.8, 0.5), At(b, 0.32, 0.8)}));
         }},
        {"pause",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // The corner radius is a fixed 1.5 pixels and does not scale with the box.
             p.drawRoundedRect(QRectF(At(b, 0.24, 0.2), At(b, 0.42, 0.8)), 1.5, 1.5);
             p.drawRoundedRect(QRectF(At(b, 0.58, 0.2), At(b, 0.76, 0.8)), 1.5, 1.5);
         }},
        {"stop",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawRoundedRect(QRectF(At(b, 0.24, 0.24), At(b, 0.76, 0.76)), b.width() * 0.08,
                               b.width() * 0.08);
         }},
        {"camera",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.08));
             p.setBrush(Qt::NoBrush);
             QPainterPath body;
             body.addRoundedRect(QRectF(At(b, 0.1, 0.3), At(b, 0.9, 0.82)), b.width() * 0.08,
                                 b.width() * 0.08);
             p.drawPath(body);
             p.drawPolyline(
                 QPolygonF({At(b, 0.34, 0.3), At(b, 0.4, 0.18), At(b, 0.6, 0.18), At(b, 0.66, 0.3)}));
             p.drawEllipse(At(b, 0.5, 0.56), b.width() * 0.15, b.width() * 0.15);
         }},
        {"speaker",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             Speaker(p, b, c);
             p.setPen(Stroke(c, b, 0.08));
             p.setBrush(Qt::NoBrush);
             // Both waves span -50 to +50 degrees around three o'clock. The second comes from a
             // larger rectangle, so it sits further out.
             p.drawArc(QRectF(At(b, 0.42, 0.32), At(b, 0.78, 0.68)), -50 * 16, 100 * 16);
             p.drawArc(QRectF(At(b, 0.4, 0.16), At(b, 0.96, 0.84)), -50 * 16, 100 * 16);
         }},
        {"mute",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             Speaker(p, b, c);
             p.setPen(Stroke(c, b, 0.08));
             p.drawLine(At(b, 0.68, 0.36), At(b, 0.92, 0.64));
             p.drawLine(At(b, 0.92, 0.36), At(b, 0.68, 0.64));
         }},
        {"eye",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.08));
             p.setBrush(Qt::NoBrush);
             QPainterPath eye;
             eye.moveTo(At(b, 0.06, 0.5));
             // Two quadratic curves, through control points above and below the centre, make the
             // almond outline. The pupil is filled and keeps the outline pen.
             eye.quadTo(At(b, 0.5, 0.06), At(b, 0.94, 0.5));
             eye.quadTo(At(b, 0.5, 0.94), At(b, 0.06, 0.5));
             p.drawPath(eye);
             p.setBrush(c);
             p.drawEllipse(At(b, 0.5, 0.5), b.width() * 0.1, b.width() * 0.1);
         }},
        {"rip",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.085));
             p.setBrush(Qt::NoBrush);
             // The arc starts at 120 degrees and runs 300 degrees round to 60, leaving a gap at
             // the top. There the arrow comes down from the top edge to 0.3.
             p.drawArc(QRectF(At(b, 0.06, 0.06), At(b, 0.94, 0.94)), 120 * 16, 300 * 16);
             p.drawEllipse(At(b, 0.5, 0.5), b.width() * 0.1, b.width() * 0.1);
             p.drawLine(At(b, 0.5, 0.0), At(b, 0.5, 0.3));
             p.drawPolyline(QPolygonF({At(b, 0.38, 0.18), At(b, 0.5, 0.3), At(b, 0.62, 0.18)}));
         }},
        {"chevron-up",
         [](QPainter& p, const QRectF& b, const QColor& c) {
             p.setPen(Stroke(c, b, 0.1));
             p.drawPolyline(QPolygonF({At(b, 0.28, 0.62), At(b, 0.5, 0.4), At(b, 0.72, 0.62)}));
         }},
    };
    return icons;
}

} // namespace

void DrawIcon(QPainter& painter, const QString& icon, const QRectF& box, const QColor& color) {
    const auto it = Icons().find(icon);
    // An unknown name throws std::invalid_argument carrying that name, before the painter is
    // touched.
    if (it == Icons().end()) throw std::invalid_argument("no icon " + icon.toStdString());
    // Saving and restoring keeps the icon's pen, brush and antialiasing setting out of the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    it->second(painter, box, color);
    painter.restore();
}

QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps the corners outside the rounded square see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The gradient runs along the image's diagonal in pixels. The disc's hole is painted with the
    // same brush, so it shows the gradient of the square beneath it.
    QLinearGradient back(0, 0, s, s);
    back.setColorAt(0, QColor("#2C6FC4"));
    back.setColorAt(1, QColor("#6A4DE0"));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    // Every coordinate is a fraction of the size, so any size draws the same picture; the square
    // is inset by 4% and has corners of 20%.
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
    // A disc with a down arrow: what comes off the disc.
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QPointF(s * 0.5, s * 0.54), s * 0.3, s * 0.3);
    p.setBrush(back);
    p.drawEllipse(QPointF(s * 0.5, s * 0.54), s * 0.08, s * 0.08);
    p.setBrush(QColor("#FFB547"));
    // Draws a seven-point downward arrow whose tip at (0.72, 0.48) reaches into the disc, whose
    // top is at 0.54 - 0.3 = 0.24.
    p.drawPolygon(
        QPolygonF({QPointF(s * 0.62, s * 0.1), QPointF(s * 0.82, s * 0.1), QPointF(s * 0.82, s * 0.3),
                   QPointF(s * 0.9, s * 0.3), QPointF(s * 0.72, s * 0.48), QPointF(s * 0.54, s * 0.3),
                   QPointF(s * 0.62, s * 0.3)}));
    return image;
}

QString AppIconSvg() {
    // Draws the same picture on a 100-unit view box, with each fraction in DrawAppIcon times 100:
    // 0.04 becomes 4, and the arrow points match. The disc's opacity of 0.92 matches alpha 235 /
    // 255.
    return R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 100 100">
  <defs>
    <linearGradient id="back" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#2C6FC4"/>
      <stop offset="1" stop-color="#6A4DE0"/>
    </linearGradient>
  </defs>
  <rect x="4" y="4" width="92" height="92" rx="20" fill="url(#back)"/>
  <circle cx="50" cy="54" r="30" fill="#FFFFFF" fill-opacity="0.92"/>
  <circle cx="50" cy="54" r="8" fill="url(#back)"/>
  <polygon points="62,10 82,10 82,30 90,30 72,48 54,30 62,30" fill="#FFB547"/>
</svg>
)svg";
}

} // namespace ui::art
