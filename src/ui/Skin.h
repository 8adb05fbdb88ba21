#pragma once

// A skin: the artwork and description of one resource folder ("sounds/res<Res>/" beside the
// application). The folder holds "skin.ini" (layout variant, colours, the places of the controls),
// the frame images "main.bmp" and "progress.bmp" (magenta 0xFF00FF is transparent) and one bitmap per
// state of every image button ("min1.bmp" normal, "min2.bmp" mouse over, "min3.bmp" pressed and, where
// the button has one, "min4.bmp" disabled).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

// A skin file is missing or unreadable; the text names the file.
class ESkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The windows a skin dresses.
enum class TSkinWindow { Main, Progress };

// The transparent colour of the frames.
inline constexpr QRgb TransparentColor = 0xFFFF00FF;

// Names inside the resource folder.
inline constexpr const char* SkinDescriptionFile = "skin.ini";
inline constexpr const char* MainFrameFile = "main.bmp";
inline constexpr const char* ProgressFrameFile = "progress.bmp";

// An image button's bitmaps: file prefix and number of states (3: normal, over, pressed; 4: and
// disabled).
struct TButtonBitmapSet {
    const char* Prefix;
    int States;
};
// Every bitmap set of the main window and of the progress window, in that order.
const std::vector<TButtonBitmapSet>& MainButtonBitmaps();
const std::vector<TButtonBitmapSet>& ProgressButtonBitmaps();
// Every file a resource folder must hold ("skin.ini", "main.bmp", "progress.bmp", the buttons').
std::vector<std::string> SkinFileNames();

// The images of one image button. Disabled is null when the set has three states. The set "valume"
// holds two pictures rather than states: Normal is "valume1.bmp" (sound on, for ImageValume) and Over
// is "valume2.bmp" (muted, for ImageValumeMute).
struct TButtonImages {
    QImage Normal, Over, Pressed, Disabled;
};

// Colours of the parts that are painted rather than drawn from bitmaps.
struct TSkinColors {
    QColor Window{0xF3, 0xF5, 0xF8};     // face of the window body
    QColor Text{0x1E, 0x25, 0x30};       // labels and check boxes
    QColor Caption{0xFF, 0xFF, 0xFF};    // the window caption on the frame's title bar
    QColor ButtonText{0x1E, 0x25, 0x30}; // captions drawn over image buttons
    QColor Accent{0x2A, 0x6C, 0xC0};     // slider fill, gauge, ticks, focus
    QColor Track{0xD5, 0xDB, 0xE3};      // slider and gauge tracks
    QColor Field{0xFF, 0xFF, 0xFF};      // edit and list backgrounds
};

class TSkin {
public:
    // Loads every file of the resource folder (a trailing "/" is optional). variant is the brand's
    // layout variant (0 to 3). Throws ESkinError naming the first missing or unreadable file; a
    // compressed ".skn" skin is not supported and is refused with its own message.
    static TSkin Load(const std::string& folder, int variant);

    const std::string& Folder() const { return folder_; }
    // The layout variant: 0 keeps the standard layout, 1 to 3 place the controls where the artwork has them.
    int Variant() const { return variant_; }
    // The variant the artwork was drawn for ("Variant" in skin.ini).
    int ArtworkVariant() const { return artworkVariant_; }
    const TSkinColors& Colors() const { return colors_; }

    const QImage& Frame(TSkinWindow window) const;
    // The images of a bitmap set by its prefix ("min", "pauseP"); throws ESkinError for an unknown one.
    const TButtonImages& Button(const QString& prefix) const;

    // Where the frame shows the window caption (in window coordinates); empty: nowhere.
    QRect CaptionRect(TSkinWindow window) const;
    // The places of the controls by object name: the standard layout for variant 0, the artwork's for
    // the others.
    const std::map<QString, QRect>& Layout(TSkinWindow window) const;

private:
    std::string folder_;
    int variant_ = 0;
    int artworkVariant_ = 0;
    TSkinColors colors_;
    QImage mainFrame_, progressFrame_;
    std::map<QString, TButtonImages> buttons_;
    std::map<QString, QRect> mainLayout_, progressLayout_;
    QRect mainCaption_, progressCaption_;
};

// The standard layout of the windows (variant 0), for client sizes 848 x 585 and 480 x 320.
const std::map<QString, QRect>& StandardLayout(TSkinWindow window);
QSize StandardSize(TSkinWindow window);
QRect StandardCaptionRect(TSkinWindow window);

} // namespace ui
