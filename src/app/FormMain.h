#pragma once

// The main window. Its creation does the rest of the start-up: back ends, brand keys, settings and
// window position; closing it saves the settings and the window positions and ends the application.

#include "app/CompletionSound.h"
#include "app/Shutdown.h"
#include "core/ConvertJob.h"

#include <QWidget>

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace dvd {
class TTitleCatalogue;
}
class TFFLogger;
class TVEZazizu;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace ui {
class TSkin;
class TSkinFrame;
} // namespace ui

namespace app {

class TFormLog;
class TFormProgress;
class TFormatPanel;
class TPreviewController;

class TFormMain : public QWidget, public TConvertJobView {
    Q_OBJECT
public:
    // Client size the controls are laid out for.
    static constexpr int ClientWidth = 848;
    static constexpr int ClientHeight = 585;

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // The log and progress windows, created after the main window.
    void AttachWindows(TFormLog* formLog, TFormProgress* formProgress);
    TFormLog* FormLog() const { return formLog_; }
    TFormProgress* FormProgress() const { return formProgress_; }

    // Whether every creation step ran (a failing step is reported and ends the creation early).
    bool CreationCompleted() const { return creationCompleted_; }
    // Whether the settings file was there when the settings were read (false: first run).
    bool SettingsExisted() const { return settingsExisted_; }

    // The source to load at start: a DVD folder (ending in "/"), an ISO image or a device given on the
    // command line; empty when none was given or it does not exist.
    std::string StartSource;
    // Takes a command-line argument as the source to load at start.
    void SetStartSource(const QString& argument);

    bool Converting = false;
    // The conversion job with its encoder.
    std::unique_ptr<TConvertJob> Job;
    // How the power requests of the completion actions reach the system.
    TPowerControl PowerControl;
    // The completion sound.
    TCompletionSound CompletionSound;

    // The logger of the media libraries and components (level llWarning); its lines go to the log window.
    std::unique_ptr<TFFLogger> FFLogger;
    // The title list with the title controls, the drive menu and the ticking actions.
    dvd::TTitleCatalogue* Catalogue = nullptr;
    // The drop-down format panel with its "..." button and format label.
    TFormatPanel* FormatPanel = nullptr;
    // The preview player, and the preview area that drives it (made after the player, gone before it).
    std::unique_ptr<TVEZazizu> VEZazizu;
    std::unique_ptr<TPreviewController> Preview;

    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonMin = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonConvertStart = nullptr; // "Start ripping", enabled while a title is ticked
    QLabel* LabelMoreTools = nullptr;
    // The output folder: the box, "Browse..." and "Find Target", with the labels of the format and
    // folder rows.
    QLabel* LabelCopyAs = nullptr;
    QLabel* LabelTarget = nullptr;
    QLineEdit* EditOutputDir = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QPushButton* ButtonFindTarget = nullptr;
    // "One file per title": Start rips each ticked title to a file of its own, one after another.
    QCheckBox* CheckSeparateFiles = nullptr;
    // The folder dialog of Browse (title, start folder; false: cancelled) and the opener of Find Target;
    // by default the desktop's folder dialog and file manager.
    std::function<bool(const std::string& title, std::string& folder)> BrowseOutputFolder;
    std::function<void(const std::string& target)> OpenOutputFolder;
    // The skin the window is dressed in (null until dressed), and its frame.
    const ui::TSkin* Skin() const { return skin_.get(); }
    ui::TSkinFrame* Frame = nullptr;
    QMenu* PopupMenuHelp = nullptr;
    QAction* menuHelpContent = nullptr;
    QAction* menuHowTo = nullptr;
    QAction* menuHomePage = nullptr;
    QAction* menuMoreFreeTools = nullptr;
    QAction* menuCheckUpdates = nullptr;
    QAction* menuContact = nullptr;
    QAction* menuLog = nullptr;
    QAction* menuAbout = nullptr;

    void menuHelpContentClick();
    void menuHowToClick();
    void menuHomePageClick();
    void menuMoreFreeToolsClick();
    void LabelMoreToolsClick();
    void menuCheckUpdatesClick();
    void menuContactClick();
    void menuLogClick();
    void menuAboutClick();
    void ButtonHelpClick();
    void ButtonMinClick();
    void ButtonCloseClick();
    void ButtonConvertStartClick();
    void ButtonBrowseClick();
    void ButtonFindTargetClick();

    // True, after telling the user "Please stop converting first.", while a conversion runs.
    bool CheckNotConverting();
    // The completion actions at the end of a run: the sound, the shutdown countdown.
    void RunFinished();
    // The end message of a run that skipped unreadable parts of the disc: where, in title time and
    // sectors.
    void ShowReadGaps();

    // The conversion job's view: the log window, the progress window, the end of the run.
    void LogLine(const std::string& line) override;
    void ShowFigures(const TProgressFigures& figures) override;
    void SetGauge(int percent) override;
    void ShowTaskError(const std::string& message) override;
    void RunEnded() override;

    // Runs once the message loop has started: shows the window and the "more free tools" entries.
    void FirstShow();

signals:
    // The main window has closed: the application ends.
    void MainWindowClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The progress window goes, the main window returns: no conversion runs any more.
    void ReturnFromRun();
    // Starts a run of the request; false when it did not start (the reason is shown or logged).
    bool StartRun(TJobRequest request);
    // The first of pendingRuns_, taken off the list, with its file's name in the output folder.
    TJobRequest TakeNextRun();
    void BuildControls();
    void BuildOutputControls();
    // Loads the skin of GlobalVars.ResourceFolder and dresses the window and its controls in it for
    // the layout variant GlobalVars.Skin; throws ESkinError naming a missing file.
    void DressWithSkin();
    void FormCreate();
    // False when a step ended the creation early without an error box.
    bool CreationSteps();
    bool FormCloseQuery();
    void FormClose();

    TFormLog* formLog_ = nullptr;
    TFormProgress* formProgress_ = nullptr;
    bool creationCompleted_ = false;
    bool settingsExisted_ = false;
    std::vector<std::string> startLogLines_;
    std::unique_ptr<ui::TSkin> skin_;
    // With "One file per title": the titles still to rip after the running one, each a request of its
    // own, and the title numbers that name their files.
    std::vector<std::pair<TJobRequest, int>> pendingRuns_;
};

} // namespace app
