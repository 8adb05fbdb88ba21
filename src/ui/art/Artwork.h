#pragma once

// The artwork of the shipped skins, drawn as code: one theme and one layout per layout variant, the
// frames of the main and progress windows and every image button's bitmaps.

#include "ui/Skin.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

namespace ui::art {

struct TTheme {
    const char* Name;
    QColor Background;            // window body
    QColor TitleTop, TitleBottom; // title bar gradient
    QColor TitleLine;             // line under the title bar
    QColor Card, CardBorder;      // panels behind groups of controls
    QColor LightCard;             // the panel behind the title list where its labels must be black
    QColor Face, FaceBorder;      // button plates
    QColor Icon;                  // icons and texts on plates
    QColor TitleIcon;             // icons on the title bar
    QColor Danger;                // close and stop
    QColor Screen;                // the preview panel
    TSkinColors Colors;           // written to skin.ini for the painted controls
};

// One window of a variant: its size, title bar height, caption place, control places, and the
// groups of controls that sit together on a panel.
struct TWindowArt {
    QSize Size;
    int TitleHeight;
    QRect Caption;
    std::map<QString, QRect> Places;
    struct TGroup {
        QStringList Controls;
        bool Light; // on the theme's light panel
        int Pad;
    };
    std::vector<TGroup> Groups;
    QRect Sidebar; // a band of the title bar's colour (empty: none)
};

struct TVariantArt {
    int Variant;
    TTheme Theme;
    TWindowArt Main, Progress;
};

const TVariantArt& VariantArt(int variant);

// The frame image of a window: body, title bar, panels, fields behind edits, the preview screen;
// outside the rounded outline the transparent colour.
QImage DrawFrame(const TVariantArt& art, TSkinWindow window);

// The bitmap of one state (1 normal, 2 over, 3 pressed, 4 disabled) of a bitmap set, drawn over the
// frame at the button's place.
QImage DrawButton(const TVariantArt& art, const QImage& frame, const QString& prefix, int state,
                  const QRect& place);

// The place of a bitmap set's button in its window.
QRect BitmapPlace(const TVariantArt& art, TSkinWindow window, const QString& prefix);

// Icons in a square, in one colour.
void DrawIcon(class QPainter& painter, const QString& icon, const QRectF& box, const QColor& color);

// The application icon at a size.
QImage DrawAppIcon(int size);
// The same icon as SVG text.
QString AppIconSvg();

} // namespace ui::art
