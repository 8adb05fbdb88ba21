// Frames and button bitmaps of the shipped skins.

#include "ui/art/Artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <stdexcept>

namespace ui::art {

namespace {

// Shared by the filled outline and the border stroke in DrawFrame, so the body and its edge keep
// the same corners.
constexpr qreal FrameRadius = 12;

// Interpolates each channel in a straight line: t 0 gives a, t 1 gives b, and t 0.12 of white
// toward black gives a grey of 0.88. The result is always opaque, whatever the alpha of a and b.
QColor Mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Uses HSL lightness. It decides whether title-bar hover overlays are white or black, and whether
// the outer border is darkened.
bool IsDark(const QColor& c) {
    return c.lightnessF() < 0.5;
}

// The size is set in pixels, so the label sizes chosen here are measured in bitmap pixels.
QFont ArtFont(int pixelSize, bool bold = false) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Any window other than Main gets the progress window's art.
const TWindowArt& WindowArt(const TVariantArt& art, TSkinWindow window) {
    return window == TSkinWindow::Main ? art.Main : art.Progress;
}

// The shape drawn with soft edges on transparency becomes an opaque bitmap with a hard edge: pixels
// mostly outside turn into the transparent colour, the others are laid on the body colour.
QImage KeyOutsideShape(const QImage& drawn, const QColor& body) {
    // The output has no alpha channel, and every pixel is written below.
    QImage out(drawn.size(), QImage::Format_RGB32);
    // A non-premultiplied copy gives straight colour channels, so the hand blending below mixes
    // true colours with the body colour.
    const QImage src = drawn.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int a = qAlpha(in[x]);
            // Half coverage is the cut. Alpha 100 becomes the transparent colour, while alpha 200
            // keeps 200/255 of the drawn colour over 55/255 of the body.
            if (a < 128) {
                line[x] = TransparentColor;
                continue;
            }
            // Example: a channel of 255 over a body channel of 0 at alpha 200 gives (255·200 +
            // 0·55) / 255 = 200.
            const auto blend = [a](int c, int under) { return (c * a + under * (255 - a)) / 255; };
            line[x] = qRgb(blend(qRed(in[x]), body.red()), blend(qGreen(in[x]), body.green()),
                           blend(qBlue(in[x]), body.blue()));
        }
    }
    return out;
}

// United with a null rectangle, the first place found is taken as is. Names missing from Places or
// with empty places are skipped, and the union is then grown by Pad on every side.
QRect GroupRect(const TWindowArt& w, const TWindowArt::TGroup& group) {
    QRect r;
    for (const QString& name : group.Controls)
        if (const auto it = w.Places.find(name); it != w.Places.end() && !it->second.isEmpty())
            r = r.united(it->second);
    return r.adjusted(-group.Pad, -group.Pad, group.Pad, group.Pad);
}

} // namespace

QImage DrawFrame(const TVariantArt& art, TSkinWindow window) {
    const TWindowArt& w = WindowArt(art, window);
    const TTheme& t = art.Theme;
    // Drawn antialiased on transparency, then keyed into an opaque bitmap at the end.
    QImage image(w.Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, w.Size.width(), w.Size.height()), FrameRadius, FrameRadius);
    p.fillPath(outline, t.Background);
    // The clip keeps the title gradient, sidebar and panels inside the rounded corners.
    p.setClipPath(outline);

    QLinearGradient title(0, 0, 0, w.TitleHeight);
    title.setColorAt(0, t.TitleTop);
    title.setColorAt(1, t.TitleBottom);
    p.fillRect(QRect(0, 0, w.Size.width(), w.TitleHeight), title);
    // A 2-pixel line along the bottom edge of the title bar.
    p.fillRect(QRect(0, w.TitleHeight - 2, w.Size.width(), 2), t.TitleLine);
    if (!w.Sidebar.isEmpty()) {
        // The band runs the title colours in reverse, from TitleBottom at its top to TitleTop at
        // its bottom.
        QLinearGradient side(0, w.Sidebar.top(), 0, w.Sidebar.bottom());
        side.setColorAt(0, t.TitleBottom);
        side.setColorAt(1, t.TitleTop);
        p.fillRect(w.Sidebar, side);
    }
    // The program's mark before the caption.
    const int mark = std::min(22, w.TitleHeight - 16);
    DrawIcon(p, "disc", QRectF(14, (w.TitleHeight - mark) / 2.0 - 1, mark, mark), t.TitleIcon);

    // Panels come after the title bar, so they cover it. Later groups cover earlier ones where
    // they overlap.
    for (const TWindowArt::TGroup& group : w.Groups) {
        const QRect r = GroupRect(w, group);
        if (r.isEmpty()) continue;
        // The light panel's border is the light card colour moved 12% toward black.
        p.setPen(QPen(group.Light ? Mix(t.LightCard, QColor(Qt::black), 0.12) : t.CardBorder, 1));
        p.setBrush(group.Light ? t.LightCard : t.Card);
        // The half-pixel inset puts the 1 px pen on whole pixels.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    if (const auto it = w.Places.find("PanelPlayer"); it != w.Places.end()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.Screen);
        p.drawRoundedRect(QRectF(it->second), 6, 6);
        // The film icon takes 28% of the screen's shorter side. It is centred and tinted 12%
        // toward white, so it stays faint.
        const qreal s = std::min(it->second.width(), it->second.height()) * 0.28;
        DrawIcon(p, "film", QRectF(QPointF(it->second.center()) - QPointF(s / 2, s / 2), QSizeF(s, s)),
                 Mix(t.Screen, QColor(Qt::white), 0.12));
    }
    if (art.Variant == 3)
        if (const auto it = w.Places.find("EditOutputDir"); it != w.Places.end()) {
            // The output folder box has no border here: the artwork gives it its field.
            p.setPen(QPen(t.FaceBorder, 1));
            p.setBrush(t.Colors.Field);
            // The field reaches 5 px past the edit on each side and half a pixel above and below.
            p.drawRoundedRect(QRectF(it->second).adjusted(-5.5, -0.5, 5.5, 0.5), 7, 7);
        }
    // With the clip on, the outer half of the border stroke would be cut off.
    p.setClipping(false);
    // On dark bodies the card border is used as is; on light bodies it is darkened by 20%.
    p.setPen(QPen(IsDark(t.Background) ? t.CardBorder : Mix(t.CardBorder, QColor(Qt::black), 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, w.Size.width() - 1, w.Size.height() - 1), FrameRadius, FrameRadius);
    // The painter must be ended before the image is read for keying.
    p.end();
    return KeyOutsideShape(image, t.Background);
}

QRect BitmapPlace(const TVariantArt& art, TSkinWindow window, const QString& prefix) {
    // These map a bitmap-set prefix to a control name in the window's Places. Each window has its
    // own table, so "close" resolves only for Main and "closeP" only for Progress, though both
    // name ButtonClose.
    static const std::map<QString, QString> mainButtons{{"min", "ButtonMin"},
                                                        {"close", "ButtonClose"},
                                                        {"help", "ButtonHelp"},
                                                        {"loaddvd", "ButtonLoadDVD"},
                                                        {"loaddvdfolder", "ButtonLoadDVDFolder"},
                                                        {"entriedisc", "ButtonEntrieDisc"},
                                                        {"mainmovie", "ButtonMainMovie"},
                                                        {"choose", "ButtonChoose"},
                                                        {"browse", "ButtonBrowse"},
                                                        {"start", "ButtonConvertStart"},
                                                        {"play", "ButtonPlay"},
                                                        {"pause", "ButtonPause"},
                                                        {"stop", "ButtonStop"},
                                                        {"Snapshoot", "ButtonShot"},
                                                        {"valume", "ImageValume"}};
    static const std::map<QString, QString> progressButtons{
        {"cancel", "ButtonConvertStop"}, {"pauseP", "ButtonConvertPause"}, {"resumeP", "ButtonConvertResume"},
        {"previewP", "ButtonPreview"},   {"closeP", "ButtonClose"},        {"minP", "ButtonMin"}};
    const auto& names = window == TSkinWindow::Main ? mainButtons : progressButtons;
    const TWindowArt& w = WindowArt(art, window);
    const auto name = names.find(prefix);
    // An unknown prefix, or a control the window does not place, throws std::invalid_argument.
    if (name == names.end() || !w.Places.contains(name->second))
        throw std::invalid_argument("no place for the bitmaps " + prefix.toStdString());
    return w.Places.at(name->second);
}

namespace {

// Chooses the drawing branch in DrawButton.
enum class TKind { TitleBar, Plate, PlainPlate, Primary, Round, Volume };

// An empty Icon or Text means none. Danger makes the theme's Danger colour the accent.
struct TButtonArt {
    TKind Kind;
    const char* Icon;
    const char* Text;
    bool Danger;
};

const std::map<QString, TButtonArt>& ButtonArt() {
    // Keyed by the same prefixes as BitmapPlace. It is built once, on the first call.
    static const std::map<QString, TButtonArt> table{
        {"min", {TKind::TitleBar, "minimize", "", false}},
        {"minP", {TKind::TitleBar, "minimize", "", false}},
        {"close", {TKind::TitleBar, "close", "", true}},
        {"closeP", {TKind::TitleBar, "close", "", true}},
        {"help", {TKind::TitleBar, "help", "", false}},
        {"loaddvd", {TKind::Plate, "disc", "Load DVD", false}},
        {"loaddvdfolder", {TKind::Plate, "folder", "DVD Folder", false}},
        {"entriedisc", {TKind::Plate, "checklist", "All Titles", false}},
        {"mainmovie", {TKind::Plate, "film", "Main Movie", false}},
        {"choose", {TKind::PlainPlate, "chevron-up", "", false}},
        {"browse", {TKind::PlainPlate, "", "", false}},
        {"start", {TKind::Primary, "rip", "Start Ripping", false}},
        {"play", {TKind::Round, "play", "", false}},
        {"pause", {TKind::Round, "pause", "", false}},
        {"stop", {TKind::Round, "stop", "", false}},
        {"Snapshoot", {TKind::Round, "camera", "", false}},
        {"valume", {TKind::Volume, "", "", false}},
        {"cancel", {TKind::Plate, "stop", "Stop", true}},
        {"pauseP", {TKind::Plate, "pause", "Pause", false}},
        {"resumeP", {TKind::Plate, "play", "Resume", false}},
        {"previewP", {TKind::Plate, "eye", "Preview", false}},
    };
    return table;
}

// Icon and text centred together in r.
void DrawContent(QPainter& p, const QRectF& r, const char* icon, const char* text, qreal iconSize,
                 const QColor& iconColor, const QColor& textColor, const QFont& font, const char* fitWith) {
    // The text shrinks until icon and the longest label of its kind fit with a margin, so that buttons
    // of one width share one text size.
    QFont fitted = font;
    // The gap is 40% of the icon size, and only when both an icon and a text are present.
    const qreal gap = *text && *icon ? iconSize * 0.4 : 0;
    p.setFont(fitted);
    // The text drops 1 px per pass, down to 9 px, while icon, gap and the width of fitWith exceed
    // the box minus 14 px. A 120 px box with a 22 px icon leaves fitWith 75.2 px. The loop never
    // runs without text.
    while (*text && fitted.pixelSize() > 9 &&
           (*icon ? iconSize : 0) + gap + p.fontMetrics().horizontalAdvance(fitWith) > r.width() - 14) {
        fitted.setPixelSize(fitted.pixelSize() - 1);
        p.setFont(fitted);
    }
    // The real label is measured with the fitted font, so the group can be centred.
    const qreal textWidth = *text ? p.fontMetrics().horizontalAdvance(text) : 0;
    const qreal width = (*icon ? iconSize : 0) + gap + textWidth;
    qreal x = r.center().x() - width / 2;
    if (*icon) {
        DrawIcon(p, icon, QRectF(x, r.center().y() - iconSize / 2, iconSize, iconSize), iconColor);
        x += iconSize + gap;
    }
    if (*text) {
        p.setPen(textColor);
        // The box is 2 px wider than the measured text.
        p.drawText(QRectF(x, r.top(), textWidth + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

} // namespace

QImage DrawButton(const TVariantArt& art, const QImage& frame, const QString& prefix, int state,
                  const QRect& place) {
    const auto found = ButtonArt().find(prefix);
    // A prefix missing from the table throws std::invalid_argument.
    if (found == ButtonArt().end()) throw std::invalid_argument("no artwork for " + prefix.toStdString());
    const TButtonArt& b = found->second;
    const TTheme& t = art.Theme;
    // The button starts from the frame pixels under its place, so its surroundings match the
    // window.
    QImage image = frame.copy(place).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    // State 1, and any value other than 2 to 4, counts as normal here.
    const bool over = state == 2, pressed = state == 3, disabled = state == 4;
    // Only icon and text move down 1 px when pressed; the plate stays put.
    const QPointF shift = pressed ? QPointF(0, 1) : QPointF();
    const QColor accent = b.Danger ? t.Danger : t.Colors.Accent;
    // Opacity is set only after each plate is drawn, so a disabled button fades just its icon and
    // text.
    const qreal contentAlpha = disabled ? 0.4 : 1.0;

    switch (b.Kind) {
    case TKind::TitleBar: {
        const bool darkBar = IsDark(t.TitleBottom);
        // Normal and disabled title buttons have no plate: only the icon over the frame's title
        // bar.
        if (over || pressed) {
            QColor fill = b.Danger ? t.Danger
                                   : (darkBar ? QColor(255, 255, 255, over ? 46 : 80)
                                              : QColor(0, 0, 0, over ? 20 : 40));
            // A pressed danger button is the danger colour darkened by 25%. Other buttons get a
            // stronger overlay alpha when pressed than on hover.
            if (b.Danger && pressed) fill = t.Danger.darker(125);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 6, 6);
        }
        const QColor icon = (b.Danger && (over || pressed)) ? QColor(Qt::white) : t.TitleIcon;
        // The icon takes 72% of the button's shorter side.
        const qreal s = std::min(r.width(), r.height()) * 0.72;
        DrawIcon(p, b.Icon, QRectF(r.center() - QPointF(s / 2, s / 2) + shift, QSizeF(s, s)), icon);
        break;
    }
    case TKind::Plate:
    case TKind::PlainPlate: {
        // "choose" is filled with the field colour; "browse" and the plates use the face.
        QColor face = b.Kind == TKind::PlainPlate && prefix == "choose" ? t.Colors.Field : t.Face;
        QColor border = t.FaceBorder;
        // The over and pressed states never coincide. Each mixes its accent share (14% or 30%)
        // into the unmixed face.
        if (over) face = Mix(face, accent, 0.14), border = accent;
        if (pressed) face = Mix(face, accent, 0.3), border = accent.darker(110);
        if (disabled) face = Mix(face, t.Background, 0.5), border = Mix(border, t.Background, 0.5);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        // Pressed plates are flat. The others start 4% lighter at the top.
        fill.setColorAt(0, pressed ? face : face.lighter(104));
        fill.setColorAt(1, face);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        p.setOpacity(contentAlpha);
        if (prefix == "choose") {
            // The chevron is 70% of the height, placed 4 px from the right edge.
            const qreal s = r.height() * 0.7;
            DrawIcon(p, b.Icon, QRectF(r.right() - s - 4, r.center().y() - s / 2, s, s).translated(shift),
                     over || pressed ? accent : t.Icon);
        } else if (*b.Icon) {
            // The icon is 55% of the height, at most 22 px.
            const qreal s = std::min(22.0, r.height() * 0.55);
            const QColor icon = b.Danger || over || pressed ? accent : t.Icon;
            // The progress window's plates fit their own labels, the main window's theirs.
            const bool progress = prefix == "cancel" || prefix.endsWith('P');
            // All plates in one window share one fit string, so plates of one width share one text
            // size.
            DrawContent(p, r.translated(shift), b.Icon, b.Text, s, icon, t.Icon, ArtFont(13),
                        progress ? "Preview" : "Main Movie");
        }
        break;
    }
    case TKind::Primary: {
        QColor top = accent, bottom = accent.darker(112);
        // On hover the gradient is lifted toward lighter; pressed or disabled buttons are flat.
        if (over) top = accent.lighter(128), bottom = accent.lighter(108);
        if (pressed) top = bottom = accent.darker(125);
        if (disabled) top = bottom = Mix(t.Face, t.Background, 0.5);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        p.setPen(QPen(disabled ? t.FaceBorder : accent.darker(120), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // Hover adds a white inner ring 2.5 px inside the edge.
        if (over) {
            p.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 8, 8);
        }
        p.setOpacity(contentAlpha);
        const QColor content = disabled ? t.Icon : QColor(Qt::white);
        // The icon is 46% of the height, at most 30 px. The fit string is the button's own label,
        // so the text shrinks only to fit itself.
        DrawContent(p, r.translated(shift), b.Icon, b.Text, std::min(30.0, r.height() * 0.46), content,
                    content, ArtFont(17, true), b.Text);
        break;
    }
    case TKind::Round: {
        QColor face = t.Face, border = t.FaceBorder, icon = t.Icon;
        if (over) face = Mix(face, accent, 0.14), border = accent, icon = accent;
        if (pressed) face = accent, border = accent.darker(115), icon = Qt::white;
        if (disabled) face = Mix(face, t.Background, 0.5), border = Mix(border, t.Background, 0.5);
        // The circle's diameter is the shorter side minus 1. It is centred, and its icon is half
        // the diameter.
        const qreal d = std::min(r.width(), r.height()) - 1;
        const QRectF circle(r.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
        p.setPen(QPen(border, 1));
        p.setBrush(face);
        p.drawEllipse(circle);
        p.setOpacity(contentAlpha);
        const qreal s = d * 0.5;
        DrawIcon(p, b.Icon, QRectF(circle.center() - QPointF(s / 2, s / 2) + shift, QSizeF(s, s)), icon);
        break;
    }
    // No plate is drawn. Any state other than 1 gets the mute picture in the danger colour.
    case TKind::Volume:
        // Two pictures rather than states: sound on (1) and muted (2).
        DrawIcon(p, state == 1 ? "speaker" : "mute", r.adjusted(1, 1, -1, -1),
                 state == 1 ? t.Icon : t.Danger);
        break;
    }
    p.end();
    // Alpha is dropped, as the bitmap files are opaque.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace ui::art
