#pragma once

// The preview area of the main window: the panel the player draws into, the play, pause, stop and
// snapshot buttons, the position slider, the volume slider with its mute switch, and the handling of
// the player's file-open and state events. The title to play comes from the title list as the same
// input address that a conversion uses.

#include "core/globals.h"
#include "player/FFPlay.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QFileDialog;
class QMenu;
class QPushButton;
class QSlider;
class QTreeWidget;
class QWidget;
class TPreviewPanel;

namespace app {

// The image format a snapshot is written in, by the chosen name's extension (case-insensitive):
// "BMP" for ".bmp", "PNG" for ".png", "JPEG" for every other name.
const char* SnapshotFormat(const QString& fileName);

// Writes a snapshot in the format of its name. False with the reason in errorText when the picture
// is empty or the file cannot be written.
bool SaveSnapshot(const QImage& picture, const QString& fileName, std::string& errorText);

// The name a player state is logged with: "Play", "Pause", "Resume", "Step", "Stop", "End".
const char* PlayStateName(TPlayState state);

class TPreviewController : public QObject {
    Q_OBJECT
public:
    // Design size of the preview area; the controls keep their places inside it.
    static constexpr int AreaWidth = 292;
    static constexpr int AreaHeight = 296;

    // The controls are made inside a new area widget, a child of parent. The player's file-open and
    // state events are taken over until the controller is gone (or Detach is called).
    TPreviewController(TCustomPlayer& player, TGlobalVars& settings, QWidget* parent);
    ~TPreviewController() override;
    TPreviewController(const TPreviewController&) = delete;
    TPreviewController& operator=(const TPreviewController&) = delete;

    // --- Hooks to the rest of the main window ---
    // A line for the log window.
    std::function<void(const std::string&)> OnLogLine;
    // The address of the selected title; false when no title is selected.
    std::function<bool(std::string&)> SelectedTitleAddress;
    // Whether the title list has any title (unset: it has).
    std::function<bool()> TitlesListed;
    // True while a conversion runs: the button actions are then refused with "Please stop converting
    // first.".
    std::function<bool()> CheckConverting;
    // Shows the snapshot dialog and gives the chosen file name (empty: cancelled). By default the
    // dialog runs modally.
    std::function<QString(QFileDialog&)> OpenSnapshotDialog;
    // Shows an information box (caption, text). By default a message box over the area's window.
    std::function<void(const QString&, const QString&)> ShowMessage;

    // --- Controls (named as the main window's handlers know them) ---
    QWidget* Area = nullptr;
    TPreviewPanel* PanelPlayer = nullptr;
    QPushButton* ButtonPlay = nullptr;
    QPushButton* ButtonPause = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonShot = nullptr;
    QSlider* TrackBarPlayer = nullptr;
    QSlider* TrackBarValume = nullptr;
    QPushButton* ImageValume = nullptr;     // shown while the sound is on; a click mutes
    QPushButton* ImageValumeMute = nullptr; // shown while muted; a click turns the sound on again
    QFileDialog* SavePictureDialog = nullptr;
    // "&Play this Title" (Ctrl+P), for the title list's context menu.
    QAction* PlayThisTitle = nullptr;

    // The duration of the title being played (microseconds), from the file-open event.
    int64_t PreviewDuration = 0;
    // False when the skin leaves the mute switch out (it then stays hidden whatever the sound does).
    bool VolumeControlsShown = true;
    // The window itself is moving the position slider: its change does not seek.
    bool SettingSlider = false;

    // The title list: a double-click on a row plays it; "&Play this Title" goes first into its
    // context menu. Ctrl+P works anywhere inside shortcutScope (the list when null).
    void AttachTitleList(QTreeWidget* list, QMenu* contextMenu, QWidget* shortcutScope = nullptr);
    // The player's volume and the volume slider from the settings record.
    void LoadVolume();
    // Forgets the player's events (before the player goes away) and stops a running preview.
    void Detach();
    // Stops the preview, e.g. before a conversion starts.
    void StopPreview();

    // --- Handlers ---
    void ButtonPlayClick();
    void ButtonPauseClick();
    void ButtonStopClick();
    void ButtonShotClick();
    void TrackBarPlayerChange();
    void TrackBarValumeChange();
    void ImageValumeClick();
    void ImageValumeMuteClick();
    void VEZazizuFileOpen(TCustomPlayer* Sender, int64_t ADuration, int32_t AFrameWidth, int32_t AFrameHeight,
                          int32_t& AScreenWidth, int32_t& AScreenHeight);
    void VEZazizuState(TCustomPlayer* Sender, TPlayState APlayState);
    void VEZazizuPosition(TCustomPlayer* Sender, int64_t APTS);

protected:
    // Moves of the main window reach the player.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls(QWidget* parent);
    void BuildSnapshotDialog();
    bool Refused();
    void Log(const std::string& line);
    void SetSliderPosition(int value);
    void ShowMuteState(bool muted);

    TCustomPlayer& player_;
    TGlobalVars& settings_;
    bool attached_ = true;
    QPointer<QWidget> watchedWindow_;
};

} // namespace app
