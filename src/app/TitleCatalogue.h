#pragma once

// The title catalogue: the list of the loaded disc's titles with a check box each, the controls of
// the selected title (chapter range, audio and subtitle stream, deinterlacing), the drive menu and
// the ticking actions. Every ticked title becomes one "opendvd:" input address.

#include "core/MainFeature.h"
#include "dvddec.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace dvd {

// The user's choices for one title (chapters 0-based here; the address carries them 1-based).
struct TTitleSelection {
    int32_t TitleIndex = 0;
    int32_t FromChapter = 0;
    int32_t ToChapter = 0;
    int32_t AudioID = 0;       // 0 = no audio
    int32_t SubtitleID = 0;    // 0 = no subtitle
    int32_t AudioChannels = 2; // asked of the plug-in, never changed
    int32_t Deinterlace = 0;   // 0 off, -1 on
    // "All tracks": every audio stream / every subtitle kept as a track of its own. Only honoured
    // while the chosen format keeps tracks; the ID fields then hold the first stream, which is what
    // the choice means for any other format. A listed title starts with both set (where it has such
    // streams), so a track-keeping format keeps every track until the user picks one.
    bool AllAudio = false;
    bool AllSubtitles = false;
};

// The block a described title's list item owns.
struct TTitleData {
    TDVDTitle Title{};
    TTitleSelection Selection;
};

class TTitleCatalogue : public QWidget {
    Q_OBJECT
public:
    // Column order of the title list.
    enum TColumn { colTitle, colLength, colChapters, colFrom, colTo, colAudio, colSubtitle, colDeinterlace };

    explicit TTitleCatalogue(QWidget* parent = nullptr);
    ~TTitleCatalogue() override;

    // Hooks to the rest of the main window.
    std::function<void(const std::string&)> OnLogLine; // a line for the log window
    std::function<void()> OnClearLog;                  // the log window is cleared
    std::function<bool()> CheckConverting;             // true: a conversion runs (actions are refused)
    std::function<void(bool)> OnTickedChanged;         // whether any title is ticked (start button)
    std::function<bool(std::string&)> BrowseDVDFolder; // the folder dialog ("Select DVD Folder")

    // Builds the catalogue from a drive or a DVD folder / ISO image. False when nothing was found
    // (the old catalogue stays).
    bool LoadTitles(const std::string& path);
    // The address of every ticked title with data, in list order; true when at least one.
    bool TickedTitleAddresses(std::vector<std::string>& list) const;
    // The address of the selected title; false when none is selected or it has no data.
    bool SelectedTitleAddress(std::string& address) const;
    // The address of one item's title.
    std::string TitleAddress(int row) const;

    const std::string& CurrentDVDPath() const { return currentDVDPath_; }
    // The main feature of the loaded disc (the title the disc starts, else the longest), which "Main
    // Movie" ticks and the list marks (a star, its reason as the hint).
    const TMainFeature& MainFeature() const { return mainFeature_; }
    const std::string& LastDVDFolder() const { return lastDVDFolder_; }
    int UpdatingCount() const { return updatingCount_; }

    // Whether the audio and subtitle choices offer "All tracks" (true while the chosen format keeps
    // several tracks per title). Off, a title's "All tracks" choice stands for its first stream.
    void SetAllTracksOffered(bool offered);
    bool AllTracksOffered() const { return allTracksOffered_; }

    // Builds the drive menu (once, at creation); the drives come from GetOpticalDrives.
    void BuildDriveMenu(const std::vector<std::string>& drives);
    void BuildDriveMenu();

    // The controls (named as the main window's handlers know them).
    QTreeWidget* lvTitles = nullptr;
    QComboBox* cboAudio = nullptr;
    QComboBox* cboSubtitle = nullptr;
    QSpinBox* updFrom = nullptr; // with its read-only text box txtFrom
    QSpinBox* updTo = nullptr;
    QCheckBox* chkDeinterlace = nullptr;
    QPushButton* ButtonLoadDVD = nullptr;
    QPushButton* ButtonLoadDVDFolder = nullptr;
    QPushButton* ButtonEntrieDisc = nullptr; // "Select all listed titles"
    QPushButton* ButtonMainMovie = nullptr;  // "Select the main feature"
    QMenu* DriveMenu = nullptr;
    QMenu* PopupMenuTitles = nullptr;

    // Handlers.
    void ButtonLoadDVDClick();
    void ButtonLoadDVDFolderClick();
    void DriveItemClick(const QString& caption);
    void lvTitlesSelectItem();
    void lvTitlesChange(QTreeWidgetItem* item, int column);
    void cboAudioChange(int index);
    void cboSubtitleChange(int index);
    void updFromChanging(int newValue);
    void updToChanging(int newValue);
    void chkDeinterlaceClick();
    void ButtonEntrieDiscClick();
    void ButtonMainMovieClick();
    void CheckthisTitleonly1Click();
    void CheckallexcetpthisTitle1Click();

    // The title block of a list row (null for an invalid title).
    TTitleData* TitleData(int row) const;

private:
    // Construction (TitleCatalogue.cpp).
    void CreateControls();
    void CreateMenus();
    void LayOutControls();
    void ConnectControls();
    // One title of a loaded disc: its row and block, and its description in the log
    // (TitleCatalogueLoad.cpp).
    void AddTitle(int32_t index);
    void LogTitle(int32_t index, const TDVDTitle& t) const;
    void MarkMainFeature();

    bool Refused() const;
    void Log(const std::string& line) const;
    void FillTitleControls();
    QTreeWidgetItem* SelectedItem() const;
    TTitleData* SelectedData(QTreeWidgetItem** item = nullptr) const;
    void TickedChanged();
    void ClearCatalogue();
    void ShowStreamColumns(QTreeWidgetItem* item, const TTitleData& data) const;

    std::string currentDVDPath_;
    std::string lastDVDFolder_;
    int updatingCount_ = 0;
    bool allTracksOffered_ = false;
    std::vector<std::unique_ptr<TTitleData>> blocks_; // one per list row; null for invalid titles
    TMainFeature mainFeature_;
};

} // namespace dvd
