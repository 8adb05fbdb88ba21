// The standard layout of the main window (848 x 585) and of the progress window (480 x 320): the places
// of layout variant 0, and the artwork of the default skin is drawn around them.

#include "ui/Skin.h"

namespace ui {

namespace {

// Places of the main window's controls in window coordinates, keyed by object name. ImageValume
// and ImageValumeMute share one rectangle, so they lie exactly on top of each other.
const std::map<QString, QRect> mainStandard{
    // title bar
    {"ButtonHelp", {740, 8, 30, 26}},
    {"ButtonMin", {774, 8, 30, 26}},
    {"ButtonClose", {808, 8, 30, 26}},
    // loading and ticking
    {"ButtonLoadDVD", {16, 54, 122, 38}},
    {"ButtonLoadDVDFolder", {142, 54, 122, 38}},
    {"ButtonEntrieDisc", {274, 54, 122, 38}},
    {"ButtonMainMovie", {400, 54, 122, 38}},
    {"lvTitles", {16, 102, 506, 290}},
    // title controls
    {"LabelAudioTrack", {16, 408, 84, 20}},
    {"cboAudio", {100, 405, 170, 26}},
    {"LabelSubtitle", {282, 408, 66, 20}},
    {"cboSubtitle", {348, 405, 174, 26}},
    {"LabelChapter", {16, 443, 84, 20}},
    {"updFrom", {100, 440, 64, 26}},
    {"LabelChapterTo", {168, 443, 24, 20}},
    {"updTo", {192, 440, 64, 26}},
    {"chkDeinterlace", {282, 440, 140, 26}},
    // preview
    {"PanelPlayer", {540, 54, 292, 219}},
    {"TrackBarPlayer", {540, 280, 292, 22}},
    {"ButtonPlay", {540, 310, 40, 40}},
    {"ButtonPause", {584, 310, 40, 40}},
    {"ButtonStop", {628, 310, 40, 40}},
    {"ButtonShot", {672, 310, 40, 40}},
    {"ImageValume", {724, 318, 24, 24}},
    {"ImageValumeMute", {724, 318, 24, 24}},
    {"TrackBarValume", {752, 319, 80, 22}},
    // format and output
    {"LabelCopyAs", {16, 494, 64, 20}},
    {"LabelFormat", {80, 494, 96, 20}},
    {"ButtonChoose", {176, 490, 346, 28}},
    {"LabelTarget", {16, 531, 64, 20}},
    {"EditOutputDir", {80, 527, 262, 28}},
    {"ButtonBrowse", {348, 527, 84, 28}},
    {"ButtonFindTarget", {438, 527, 84, 28}},
    {"CheckSeparateFiles", {600, 452, 232, 24}},
    {"ButtonConvertStart", {600, 484, 232, 70}},
    {"LabelMoreTools", {16, 564, 160, 18}},
};

// Places of the progress window's controls. ButtonConvertPause and ButtonConvertResume share one
// rectangle. ButtonMin and ButtonClose sit elsewhere than in the main map, so each window needs
// its own map.
const std::map<QString, QRect> progressStandard{
    {"ButtonMin", {408, 6, 30, 26}},
    {"ButtonClose", {442, 6, 30, 26}},
    {"LabelEstimatedTitle", {24, 54, 104, 20}},
    {"LabelEstimated", {128, 54, 104, 20}},
    {"LabelElapsedTitle", {24, 78, 104, 20}},
    {"LabelElapsed", {128, 78, 104, 20}},
    {"LabelTimeLeftTitle", {24, 102, 104, 20}},
    {"LabelTimeLeft", {128, 102, 104, 20}},
    {"LabelFPSTitle", {248, 54, 104, 20}},
    {"LabelFPS", {352, 54, 104, 20}},
    {"LabelOutputFileSizeTitle", {248, 78, 104, 20}},
    {"LabelOutputFileSize", {352, 78, 104, 20}},
    {"LabelTimeTitle", {248, 102, 104, 20}},
    {"LabelTime", {352, 102, 104, 20}},
    {"ProgressBar", {24, 144, 432, 22}},
    {"CheckBoxPlayASound", {24, 178, 432, 22}},
    {"CheckBoxShutdown", {24, 204, 432, 22}},
    {"ButtonPreview", {24, 254, 110, 42}},
    {"ButtonConvertPause", {228, 254, 110, 42}},
    {"ButtonConvertResume", {228, 254, 110, 42}},
    {"ButtonConvertStop", {346, 254, 110, 42}},
};

} // namespace

// Every window other than Main gets the progress map. Both maps have static storage, so the
// returned reference stays valid for the program's life.
const std::map<QString, QRect>& StandardLayout(TSkinWindow window) {
    return window == TSkinWindow::Main ? mainStandard : progressStandard;
}

// These are the sizes the maps are drawn for. The main window's rightmost place, ButtonClose, ends
// at 808 + 30 = 838, inside 848.
QSize StandardSize(TSkinWindow window) {
    return window == TSkinWindow::Main ? QSize(848, 585) : QSize(480, 320);
}

// The title-text rectangle ends at 44 + 600 = 644 in the main window and at 40 + 360 = 400 in the
// progress window. Both lie left of the first title-bar button, at 740 and 408.
QRect StandardCaptionRect(TSkinWindow window) {
    return window == TSkinWindow::Main ? QRect(44, 10, 600, 22) : QRect(40, 8, 360, 22);
}

} // namespace ui
