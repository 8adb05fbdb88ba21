// Themes and control places of the four shipped skins. Variant 0 uses the standard layout; 1 to 3 place
// the controls where their artwork has room for them.

#include "ui/art/Artwork.h"

#include <stdexcept>

namespace ui::art {

namespace {

using Places = std::map<QString, QRect>;

// Groups of control object names that each window's art receives along with a flag and a number.
// The entries are the names ApplySkinLayout looks up with findChild, so they must follow the
// controls' object names.
const QStringList titleGroup{"lvTitles",    "LabelAudioTrack", "cboAudio", "LabelSubtitle",
                             "cboSubtitle", "LabelChapter",    "updFrom",  "LabelChapterTo",
                             "updTo",       "chkDeinterlace"};
// ButtonConvertStart, CheckSeparateFiles and LabelMoreTools are in none of the three main-window
// groups.
const QStringList previewGroup{"PanelPlayer", "TrackBarPlayer", "ButtonPlay",  "ButtonPause",
                               "ButtonStop",  "ButtonShot",     "ImageValume", "TrackBarValume"};
const QStringList outputGroup{"LabelCopyAs",   "LabelFormat",  "ButtonChoose",    "LabelTarget",
                              "EditOutputDir", "ButtonBrowse", "ButtonFindTarget"};
// The twelve figure labels of the progress window, each title followed by its value.
const QStringList figuresGroup{"LabelEstimatedTitle", "LabelEstimated",     "LabelElapsedTitle",
                               "LabelElapsed",        "LabelTimeLeftTitle", "LabelTimeLeft",
                               "LabelFPSTitle",       "LabelFPS",           "LabelOutputFileSizeTitle",
                               "LabelOutputFileSize", "LabelTimeTitle",     "LabelTime"};
// ProgressBar is runGroup's first entry, so Midnight's runGroup.mid(1) keeps only the two check
// boxes.
const QStringList runGroup{"ProgressBar", "CheckBoxPlayASound", "CheckBoxShutdown"};

// The main window's toolbar buttons sit on the body, not on a panel.
TWindowArt MainArt(QSize size, int titleHeight, QRect caption, Places places, bool lightTitles) {
    // places is taken by value and moved in, so a caller's map is copied once. The lightTitles
    // flag goes only to the title group; the other two groups always get false.
    return {size,
            titleHeight,
            caption,
            std::move(places),
            {{titleGroup, lightTitles, 10}, {previewGroup, false, 10}, {outputGroup, false, 10}},
            {}};
}

TWindowArt ProgressArt(QSize size, int titleHeight, QRect caption, Places places) {
    // In every skin built through this function, both progress groups get false and 8. Midnight
    // builds its progress art by hand instead.
    return {size, titleHeight, caption, std::move(places), {{figuresGroup, false, 8}, {runGroup, false, 8}},
            {}};
}

// Names each TSkinColors member in one call. The braces are positional, so the argument order must
// follow the member order of TSkinColors.
TSkinColors Colors(QColor window, QColor text, QColor caption, QColor buttonText, QColor accent, QColor track,
                   QColor field) {
    return {window, text, caption, buttonText, accent, track, field};
}

TVariantArt Ocean() {
    // TTheme is filled by position with a name, thirteen colours and a TSkinColors set, so the
    // colours must stay in TTheme's member order. In each of the four skins, the first colour
    // equals the TSkinColors window colour.
    TTheme t{"Ocean",
             QColor("#EEF2F7"),
             QColor("#1D4F91"),
             QColor("#2C6FC4"),
             QColor("#1A4480"),
             QColor("#FFFFFF"),
             QColor("#D3DBE6"),
             QColor("#FFFFFF"),
             QColor("#F7F9FC"),
             QColor("#C3CEDC"),
             QColor("#2B3A4F"),
             QColor("#FFFFFF"),
             QColor("#D9434B"),
             QColor("#10141A"),
             Colors(QColor("#EEF2F7"), QColor("#1E2530"), QColor("#FFFFFF"), QColor("#1E2530"),
                    QColor("#2A6CC0"), QColor("#D5DBE3"), QColor("#FFFFFF"))};
    // Variant 0 takes its size, caption rectangle and places from the standard layout instead of
    // its own values, so it always matches those tables. Its title heights are 42 for the main
    // window and 38 for the progress window.
    return {0, t,
            MainArt(StandardSize(TSkinWindow::Main), 42, StandardCaptionRect(TSkinWindow::Main),
                    StandardLayout(TSkinWindow::Main), true),
            ProgressArt(StandardSize(TSkinWindow::Progress), 38, StandardCaptionRect(TSkinWindow::Progress),
                        StandardLayout(TSkinWindow::Progress))};
}

TVariantArt Graphite() {
    TTheme t{"Graphite",
             QColor("#1E2228"),
             QColor("#15181C"),
             QColor("#1B1F24"),
             QColor("#0E1013"),
             QColor("#272C34"),
             QColor("#353C47"),
             QColor("#272C34"),
             QColor("#323843"),
             QColor("#454E5B"),
             QColor("#DCE3EA"),
             QColor("#C9D1DB"),
             QColor("#E0555C"),
             QColor("#0B0D10"),
             Colors(QColor("#1E2228"), QColor("#D8DEE6"), QColor("#E6EAF0"), QColor("#E6EAF0"),
                    QColor("#1FB5A8"), QColor("#3A414C"), QColor("#1A1E23"))};
    // Graphite's 900 x 600 main window puts the preview on the left and the title list on the
    // right. The list ends at 444 + 436 = 880, as ButtonClose does at 850 + 30 = 880. This leaves
    // 20 pixels on the right to match the preview's start at 20.
    Places main{{"ButtonHelp", {782, 9, 30, 26}},
                {"ButtonMin", {816, 9, 30, 26}},
                {"ButtonClose", {850, 9, 30, 26}},
                {"PanelPlayer", {20, 64, 400, 300}},
                {"TrackBarPlayer", {20, 372, 400, 22}},
                {"ButtonPlay", {20, 402, 44, 44}},
                {"ButtonPause", {70, 402, 44, 44}},
                {"ButtonStop", {120, 402, 44, 44}},
                {"ButtonShot", {170, 402, 44, 44}},
                {"ImageValume", {298, 412, 24, 24}},
                {"ImageValumeMute", {298, 412, 24, 24}},
                {"TrackBarValume", {326, 413, 94, 22}},
                {"ButtonLoadDVD", {444, 56, 106, 40}},
                {"ButtonLoadDVDFolder", {554, 56, 106, 40}},
                {"ButtonEntrieDisc", {664, 56, 106, 40}},
                {"ButtonMainMovie", {774, 56, 106, 40}},
                {"lvTitles", {444, 110, 436, 254}},
                {"LabelAudioTrack", {444, 377, 84, 20}},
                {"cboAudio", {528, 374, 140, 26}},
                {"LabelSubtitle", {678, 377, 62, 20}},
                {"cboSubtitle", {740, 374, 140, 26}},
                {"LabelChapter", {444, 412, 84, 20}},
                {"updFrom", {528, 409, 64, 26}},
                {"LabelChapterTo", {596, 412, 24, 20}},
                {"updTo", {620, 409, 64, 26}},
                {"chkDeinterlace", {740, 409, 140, 26}},
                {"LabelCopyAs", {20, 490, 64, 20}},
                {"LabelFormat", {84, 490, 96, 20}},
                {"ButtonChoose", {180, 486, 440, 28}},
                {"LabelTarget", {20, 528, 64, 20}},
                {"EditOutputDir", {84, 524, 348, 28}},
                {"ButtonBrowse", {440, 524, 86, 28}},
                {"ButtonFindTarget", {534, 524, 86, 28}},
                {"CheckSeparateFiles", {648, 454, 232, 24}},
                {"ButtonConvertStart", {648, 484, 232, 68}},
                {"LabelMoreTools", {20, 572, 160, 18}}};
    // The figures form one column of six rows 22 apart, from 58 to 168. The run buttons stand in a
    // column at x 370, ending at 480, with the bar and the check boxes below from 212.
    Places progress{{"ButtonMin", {432, 7, 30, 26}},
                    {"ButtonClose", {466, 7, 30, 26}},
                    {"LabelEstimatedTitle", {28, 58, 110, 20}},
                    {"LabelEstimated", {138, 58, 196, 20}},
                    {"LabelElapsedTitle", {28, 80, 110, 20}},
                    {"LabelElapsed", {138, 80, 196, 20}},
                    {"LabelTimeLeftTitle", {28, 102, 110, 20}},
                    {"LabelTimeLeft", {138, 102, 196, 20}},
                    {"LabelFPSTitle", {28, 124, 110, 20}},
                    {"LabelFPS", {138, 124, 196, 20}},
                    {"LabelOutputFileSizeTitle", {28, 146, 110, 20}},
                    {"LabelOutputFileSize", {138, 146, 196, 20}},
                    {"LabelTimeTitle", {28, 168, 110, 20}},
                    {"LabelTime", {138, 168, 196, 20}},
                    {"ButtonConvertPause", {370, 58, 110, 40}},
                    {"ButtonConvertResume", {370, 58, 110, 40}},
                    {"ButtonConvertStop", {370, 104, 110, 40}},
                    {"ButtonPreview", {370, 150, 110, 40}},
                    {"ProgressBar", {28, 212, 452, 22}},
                    {"CheckBoxPlayASound", {28, 244, 452, 22}},
                    {"CheckBoxShutdown", {28, 268, 452, 22}}};
    // Variant 1 is the only skin that passes false for the title group's flag. HiddenControls
    // hides nothing for it, so every place given here is shown.
    return {1, t, MainArt({900, 600}, 44, {48, 11, 600, 22}, main, false),
            ProgressArt({500, 306}, 40, {44, 9, 360, 22}, progress)};
}

TVariantArt Daylight() {
    TTheme t{"Daylight",
             QColor("#FBF8F4"),
             QColor("#FFFFFF"),
             QColor("#FFFFFF"),
             QColor("#E8772E"),
             QColor("#FFFFFF"),
             QColor("#E8DFD4"),
             QColor("#FFFFFF"),
             QColor("#FFFFFF"),
             QColor("#DDD3C7"),
             QColor("#3A3330"),
             QColor("#3A3330"),
             QColor("#D9434B"),
             QColor("#1A1614"),
             Colors(QColor("#FBF8F4"), QColor("#111111"), QColor("#2A2420"), QColor("#111111"),
                    QColor("#E8772E"), QColor("#EADFD3"), QColor("#FFFFFF"))};
    // Daylight is variant 2, so ApplySkinLayout hides the deinterlace box and the volume controls
    // after placing them. Their places here are set but not shown.
    Places main{{"ButtonHelp", {672, 7, 30, 26}},
                {"ButtonMin", {706, 7, 30, 26}},
                {"ButtonClose", {740, 7, 30, 26}},
                {"ButtonLoadDVD", {16, 52, 112, 36}},
                {"ButtonLoadDVDFolder", {132, 52, 112, 36}},
                {"ButtonEntrieDisc", {248, 52, 112, 36}},
                {"ButtonMainMovie", {364, 52, 112, 36}},
                {"lvTitles", {16, 100, 460, 244}},
                {"LabelAudioTrack", {16, 357, 80, 20}},
                {"cboAudio", {96, 354, 150, 26}},
                {"LabelSubtitle", {256, 357, 60, 20}},
                {"cboSubtitle", {316, 354, 160, 26}},
                {"LabelChapter", {16, 391, 80, 20}},
                {"updFrom", {96, 388, 64, 26}},
                {"LabelChapterTo", {164, 391, 24, 20}},
                {"updTo", {188, 388, 64, 26}},
                {"chkDeinterlace", {316, 388, 160, 26}},
                {"PanelPlayer", {500, 52, 264, 198}},
                {"TrackBarPlayer", {500, 258, 264, 22}},
                {"ButtonPlay", {500, 288, 40, 40}},
                {"ButtonPause", {546, 288, 40, 40}},
                {"ButtonStop", {592, 288, 40, 40}},
                {"ButtonShot", {638, 288, 40, 40}},
                {"ImageValume", {690, 296, 24, 24}},
                {"ImageValumeMute", {690, 296, 24, 24}},
                {"TrackBarValume", {718, 297, 46, 22}},
                {"LabelCopyAs", {16, 448, 64, 20}},
                {"LabelFormat", {80, 448, 90, 20}},
                {"ButtonChoose", {170, 444, 306, 28}},
                {"LabelTarget", {16, 484, 64, 20}},
                {"EditOutputDir", {80, 480, 214, 28}},
                {"ButtonBrowse", {300, 480, 84, 28}},
                {"ButtonFindTarget", {392, 480, 84, 28}},
                {"ButtonConvertStart", {500, 360, 264, 64}},
                {"CheckSeparateFiles", {500, 432, 264, 24}},
                {"LabelMoreTools", {16, 516, 160, 18}}};
    // Two columns of three figure rows, 24 apart from 54, as in the standard layout. The buttons
    // sit along the bottom at 248, ending at 288 in a window 304 high.
    Places progress{{"ButtonMin", {392, 6, 30, 26}},
                    {"ButtonClose", {424, 6, 30, 26}},
                    {"LabelEstimatedTitle", {24, 54, 100, 20}},
                    {"LabelEstimated", {132, 54, 92, 20}},
                    {"LabelElapsedTitle", {24, 78, 100, 20}},
                    {"LabelElapsed", {132, 78, 92, 20}},
                    {"LabelTimeLeftTitle", {24, 102, 100, 20}},
                    {"LabelTimeLeft", {132, 102, 92, 20}},
                    {"LabelFPSTitle", {240, 54, 100, 20}},
                    {"LabelFPS", {340, 54, 96, 20}},
                    {"LabelOutputFileSizeTitle", {240, 78, 100, 20}},
                    {"LabelOutputFileSize", {340, 78, 96, 20}},
                    {"LabelTimeTitle", {240, 102, 100, 20}},
                    {"LabelTime", {340, 102, 96, 20}},
                    {"ProgressBar", {24, 140, 412, 20}},
                    {"CheckBoxPlayASound", {24, 170, 412, 22}},
                    {"CheckBoxShutdown", {24, 194, 412, 22}},
                    {"ButtonPreview", {20, 248, 104, 40}},
                    {"ButtonConvertPause", {232, 248, 102, 40}},
                    {"ButtonConvertResume", {232, 248, 102, 40}},
                    {"ButtonConvertStop", {338, 248, 102, 40}}};
    // At 780 x 540, this is the smallest main window of the four. ButtonClose ends at 740 + 30 =
    // 770 and LabelMoreTools at 516 + 18 = 534, both inside it.
    return {2, t, MainArt({780, 540}, 40, {44, 9, 500, 22}, main, true),
            ProgressArt({460, 304}, 38, {40, 8, 340, 22}, progress)};
}

TVariantArt Midnight() {
    TTheme t{"Midnight",
             QColor("#151A30"),
             QColor("#0F1326"),
             QColor("#1B1F3F"),
             QColor("#7B61FF"),
             QColor("#1E2442"),
             QColor("#2C3460"),
             QColor("#F2F3F8"),
             QColor("#262D52"),
             QColor("#3A4375"),
             QColor("#E4E7F5"),
             QColor("#C9CDEA"),
             QColor("#E0555C"),
             QColor("#080A14"),
             Colors(QColor("#151A30"), QColor("#E4E7F5"), QColor("#FFFFFF"), QColor("#FFFFFF"),
                    QColor("#7B61FF"), QColor("#343C66"), QColor("#262D52"))};
    // The four load buttons stack in the sidebar at x 14 to 136, in two pairs 50 apart with a step
    // of 66 between the pairs, and the title list moves to x 176. LabelCopyAs and LabelTarget get
    // empty rectangles, and variant 3 hides them as well. EditOutputDir starts at 176, where other
    // skins leave room for the label.
    Places main{{"ButtonHelp", {754, 8, 30, 26}},
                {"ButtonMin", {788, 8, 30, 26}},
                {"ButtonClose", {822, 8, 30, 26}},
                {"ButtonLoadDVD", {14, 60, 122, 44}},
                {"ButtonLoadDVDFolder", {14, 110, 122, 44}},
                {"ButtonEntrieDisc", {14, 176, 122, 44}},
                {"ButtonMainMovie", {14, 226, 122, 44}},
                {"lvTitles", {176, 62, 372, 266}},
                {"LabelAudioTrack", {176, 343, 80, 20}},
                {"cboAudio", {256, 340, 110, 26}},
                {"LabelSubtitle", {374, 343, 60, 20}},
                {"cboSubtitle", {434, 340, 114, 26}},
                {"LabelChapter", {176, 377, 80, 20}},
                {"updFrom", {256, 374, 64, 26}},
                {"LabelChapterTo", {324, 377, 24, 20}},
                {"updTo", {348, 374, 64, 26}},
                {"chkDeinterlace", {434, 374, 114, 26}},
                {"PanelPlayer", {576, 62, 270, 203}},
                {"TrackBarPlayer", {576, 272, 270, 22}},
                {"ButtonPlay", {576, 302, 40, 40}},
                {"ButtonPause", {622, 302, 40, 40}},
                {"ButtonStop", {668, 302, 40, 40}},
                {"ButtonShot", {714, 302, 40, 40}},
                {"ImageValume", {772, 310, 24, 24}},
                {"ImageValumeMute", {772, 310, 24, 24}},
                {"TrackBarValume", {800, 311, 46, 22}},
                {"LabelCopyAs", {176, 446, 0, 0}},
                {"LabelFormat", {176, 446, 90, 20}},
                {"ButtonChoose", {268, 442, 280, 28}},
                {"LabelTarget", {176, 484, 0, 0}},
                {"EditOutputDir", {176, 482, 204, 28}},
                {"ButtonBrowse", {386, 482, 78, 28}},
                {"ButtonFindTarget", {470, 482, 78, 28}},
                {"CheckSeparateFiles", {576, 408, 270, 24}},
                {"ButtonConvertStart", {576, 440, 270, 72}},
                {"LabelMoreTools", {14, 528, 130, 18}}};
    // The progress bar moves to the top at 58. The figures form three columns 152 apart and two
    // rows, with each 18-pixel title above its value.
    Places progress{{"ButtonMin", {432, 7, 30, 26}},
                    {"ButtonClose", {464, 7, 30, 26}},
                    {"ProgressBar", {24, 58, 452, 26}},
                    {"LabelEstimatedTitle", {28, 100, 140, 18}},
                    {"LabelEstimated", {28, 118, 140, 20}},
                    {"LabelElapsedTitle", {180, 100, 140, 18}},
                    {"LabelElapsed", {180, 118, 140, 20}},
                    {"LabelTimeLeftTitle", {332, 100, 140, 18}},
                    {"LabelTimeLeft", {332, 118, 140, 20}},
                    {"LabelFPSTitle", {28, 146, 140, 18}},
                    {"LabelFPS", {28, 164, 140, 20}},
                    {"LabelOutputFileSizeTitle", {180, 146, 140, 18}},
                    {"LabelOutputFileSize", {180, 164, 140, 20}},
                    {"LabelTimeTitle", {332, 146, 140, 18}},
                    {"LabelTime", {332, 164, 140, 20}},
                    {"CheckBoxPlayASound", {24, 206, 452, 22}},
                    {"CheckBoxShutdown", {24, 230, 452, 22}},
                    {"ButtonPreview", {24, 264, 108, 40}},
                    {"ButtonConvertPause", {250, 264, 108, 40}},
                    {"ButtonConvertResume", {250, 264, 108, 40}},
                    {"ButtonConvertStop", {368, 264, 108, 40}}};
    // The progress art is built inline instead of through ProgressArt, because its groups differ.
    // They come as run then figures, each with 10 instead of 8, and the run group leaves out
    // ProgressBar.
    TVariantArt art{3,
                    t,
                    MainArt({860, 560}, 44, {48, 11, 500, 22}, main, true),
                    {{500, 318},
                     40,
                     {44, 9, 360, 22},
                     progress,
                     {{runGroup.mid(1), false, 10}, {figuresGroup, false, 10}},
                     {}}};
    // The sidebar starts below the 44-pixel title bar and runs 516 down to 44 + 516 = 560, the
    // window's height. Its width of 150 holds the load buttons, which end at 136.
    art.Main.Sidebar = QRect(0, 44, 150, 516);
    return art;
}

} // namespace

// Returns a reference into a static array, so it stays valid after the call.
const TVariantArt& VariantArt(int variant) {
    // All four are built together on the first call and kept for the program's life. The array
    // index equals each art's first value, 0 to 3, so the order here must follow those numbers.
    static const TVariantArt all[4] = {Ocean(), Graphite(), Daylight(), Midnight()};
    // The range check comes after the array is built, so a bad first call still builds all four
    // before it throws.
    if (variant < 0 || variant > 3) throw std::out_of_range("no artwork for that layout variant");
    return all[variant];
}

} // namespace ui::art
