/*
 * Builds and drives the preview area: a drawing panel, transport buttons, position and volume
 * sliders, and a two-button mute switch, all at fixed places inside Area. The constructor wires
 * the controls to the click handlers and routes the player's file-open, state and position
 * callbacks into the VEZazizu methods. Those methods log, size the picture, set the slider scale
 * and keep the slider following playback. SettingSlider guards every slider move made by the code,
 * so it never turns into a seek. Hooks set by the main window supply the selected title, the
 * converting check, the log and the dialogs. Detach, also run by the destructor, drops the
 * callbacks and stops playback only once.
 */
#include "app/PreviewController.h"

#include "app/AppStart.h"
#include "app/DesktopFuncs.h"
#include "player/PreviewPanel.h"
#include "ui/SkinButton.h"
#include "ui/SkinControls.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

// Filter k pairs with SnapshotSuffixes[k]; the filterSelected handler depends on both arrays
// having three entries in the same order.
const char* const SnapshotFilters[] = {"Bitmaps (*.bmp)", "JPEG Image File (*.jpg *.jpeg)",
                                       "PNG Image File (*.png)"};
const char* const SnapshotSuffixes[] = {"bmp", "jpg", "png"};

// A camera drawn in the button's text colour, for the snapshot button.
QIcon CameraIcon(const QColor& color) {
    // A transparent 24x24 pixmap drawn in outline only: the body, a small bump on top and the lens
    // circle.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(2, 7, 20, 14), 3, 3);
    painter.drawRect(QRectF(8, 4, 8, 3));
    painter.drawEllipse(QPointF(12, 14), 4, 4);
    return QIcon(pixmap);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& hint, const QRect& place) {
    auto* button = new ui::TSkinButton(hint, QString(), parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // The icon takes three fifths of the button: a 40x40 button gets a 24x24 icon. The mute
    // buttons later replace this with 20x20.
    button->setIconSize(QSize(place.width() * 3 / 5, place.height() * 3 / 5));
    return button;
}

QSlider* MakeSlider(QWidget* parent, const char* name, const QString& what, const QRect& place) {
    auto* slider = new ui::TSkinSlider(what, parent);
    slider->setObjectName(name);
    slider->setToolTip(what);
    // The range 0..100 is also the one LoadVolume clamps the volume to; the position slider's
    // maximum is set again for each title in VEZazizuFileOpen.
    slider->setRange(0, 100);
    slider->setGeometry(place);
    return slider;
}

} // namespace

const char* SnapshotFormat(const QString& fileName) {
    // The suffix is lower-cased, so "Shot.PNG" gives PNG; a name with no suffix, or ending in
    // ".jpeg", falls through to JPEG.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == "bmp") return "BMP";
    if (suffix == "png") return "PNG";
    return "JPEG";
}

bool SaveSnapshot(const QImage& picture, const QString& fileName, std::string& errorText) {
    if (picture.isNull() || picture.width() == 0) {
        errorText = "There is no picture to save.";
        return false;
    }
    // The format is passed explicitly, so the writer does not have to guess it from the name.
    QImageWriter writer(fileName, SnapshotFormat(fileName));
    if (writer.write(picture)) return true;
    errorText =
        "Cannot save the snapshot to " + fileName.toStdString() + ": " + writer.errorString().toStdString();
    return false;
}

const char* PlayStateName(TPlayState state) {
    switch (state) {
    case psPlay:
        return "Play";
    case psPause:
        return "Pause";
    case psResume:
        return "Resume";
    case psStep:
        return "Step";
    case psStop:
        return "Stop";
    case psEnd:
        return "End";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

TPreviewController::TPreviewController(TCustomPlayer& player, TGlobalVars& settings, QWidget* parent)
    : player_(player), settings_(settings) {
    // Order matters here: the dialog is parented to Area's window, and LoadVolume needs the volume
    // slider, so both run after BuildControls.
    BuildControls(parent);
    BuildSnapshotDialog();
    LoadVolume();
    // These are default hooks and can be replaced after construction. This one returns the
    // dialog's first selected file, or an empty string when the dialog is cancelled.
    OpenSnapshotDialog = [](QFileDialog& dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    ShowMessage = [this](const QString& caption, const QString& text) {
        QMessageBox::information(Area->window(), caption, text);
    };
    // These take the place of any callbacks the player had before; Detach clears them again.
    player_.OnFileOpen = [this](TCustomPlayer* sender, int64_t duration, int32_t width, int32_t height,
                                int32_t& screenWidth, int32_t& screenHeight) {
        VEZazizuFileOpen(sender, duration, width, height, screenWidth, screenHeight);
    };
    player_.OnState = [this](TCustomPlayer* sender, TPlayState state) { VEZazizuState(sender, state); };
    player_.OnPosition = [this](TCustomPlayer* sender, int64_t pts) { VEZazizuPosition(sender, pts); };
}

TPreviewController::~TPreviewController() {
    Detach();
}

void TPreviewController::BuildControls(QWidget* parent) {
    Area = new QWidget(parent);
    Area->setObjectName("PreviewArea");
    Area->setAccessibleName("Preview");
    Area->setMinimumSize(AreaWidth, AreaHeight);
    Area->resize(AreaWidth, AreaHeight);
    Area->installEventFilter(this);

    PanelPlayer = new TPreviewPanel(Area);
    PanelPlayer->setObjectName("PanelPlayer");
    PanelPlayer->setAccessibleName("Preview picture");
    PanelPlayer->setGeometry(0, 0, 292, 219);

    TrackBarPlayer = MakeSlider(Area, "TrackBarPlayer", "Position", QRect(0, 226, 292, 22));
    ButtonPlay = MakeButton(Area, "ButtonPlay", "Play", QRect(0, 256, 40, 40));
    ButtonPause = MakeButton(Area, "ButtonPause", "Pause", QRect(44, 256, 40, 40));
    ButtonStop = MakeButton(Area, "ButtonStop", "Stop", QRect(88, 256, 40, 40));
    ButtonShot = MakeButton(Area, "ButtonShot", "Snapshoot", QRect(132, 256, 40, 40));
    // Both mute buttons share one place; ShowMuteState shows one of them and hides the other.
    ImageValume = MakeButton(Area, "ImageValume", "Mute", QRect(184, 264, 24, 24));
    ImageValumeMute = MakeButton(Area, "ImageValumeMute", "Mute", QRect(184, 264, 24, 24));
    // The pressed mute switch turns the sound on again: that is what it is called for a screen reader.
    ImageValumeMute->setAccessibleName("Unmute");
    TrackBarValume = MakeSlider(Area, "TrackBarValume", "Volume", QRect(212, 265, 80, 22));

    QStyle* style = Area->style();
    ButtonPlay->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    ButtonPause->setIcon(style->standardIcon(QStyle::SP_MediaPause));
    ButtonStop->setIcon(style->standardIcon(QStyle::SP_MediaStop));
    ButtonShot->setIcon(CameraIcon(Area->palette().color(QPalette::ButtonText)));
    for (QPushButton* b : {ImageValume, ImageValumeMute}) {
        b->setFlat(true);
        b->setIconSize(QSize(20, 20));
    }
    ImageValume->setIcon(style->standardIcon(QStyle::SP_MediaVolume));
    ImageValumeMute->setIcon(style->standardIcon(QStyle::SP_MediaVolumeMuted));
    // Starts in the sound-on state: ImageValume is shown, or both buttons are hidden when
    // VolumeControlsShown is false.
    ShowMuteState(false);

    connect(ButtonPlay, &QPushButton::clicked, this, &TPreviewController::ButtonPlayClick);
    connect(ButtonPause, &QPushButton::clicked, this, &TPreviewController::ButtonPauseClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TPreviewController::ButtonStopClick);
    connect(ButtonShot, &QPushButton::clicked, this, &TPreviewController::ButtonShotClick);
    connect(ImageValume, &QPushButton::clicked, this, &TPreviewController::ImageValumeClick);
    connect(ImageValumeMute, &QPushButton::clicked, this, &TPreviewController::ImageValumeMuteClick);
    connect(TrackBarPlayer, &QSlider::valueChanged, this, &TPreviewController::TrackBarPlayerChange);
    // A seek asked for while an earlier one is still pending is dropped by the player: where the user
    // lets go is asked for once more.
    connect(TrackBarPlayer, &QSlider::sliderReleased, this, &TPreviewController::TrackBarPlayerChange);
    connect(TrackBarValume, &QSlider::valueChanged, this, &TPreviewController::TrackBarValumeChange);

    PlayThisTitle = new QAction("&Play this Title", this);
    PlayThisTitle->setShortcut(QKeySequence("Ctrl+P"));
    // The shortcut fires only while focus is inside a widget the action has been added to;
    // AttachTitleList adds it.
    PlayThisTitle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(PlayThisTitle, &QAction::triggered, this, &TPreviewController::ButtonPlayClick);
}

void TPreviewController::BuildSnapshotDialog() {
    SavePictureDialog = new QFileDialog(Area->window(), "Save Snapshot");
    SavePictureDialog->setObjectName("SavePictureDialog");
    SavePictureDialog->setAcceptMode(QFileDialog::AcceptSave);
    SavePictureDialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const char* f : SnapshotFilters)
        filters << f;
    SavePictureDialog->setNameFilters(filters);
    SavePictureDialog->setDefaultSuffix(SnapshotSuffixes[0]);
    SavePictureDialog->setSizeGripEnabled(true);
    // A name typed without an extension takes the one of the chosen file type.
    connect(SavePictureDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        // The index of the chosen filter in SnapshotFilters order; any other index keeps the
        // current suffix.
        const qsizetype k = SavePictureDialog->nameFilters().indexOf(filter);
        if (k >= 0 && k < 3) SavePictureDialog->setDefaultSuffix(SnapshotSuffixes[k]);
    });
}

void TPreviewController::AttachTitleList(QTreeWidget* list, QMenu* contextMenu, QWidget* shortcutScope) {
    if (list)
        connect(list, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem*, int) { ButtonPlayClick(); });
    if (contextMenu) {
        // value(0) gives null for an empty menu. insertAction with null then appends the action,
        // and no separator is added.
        QAction* first = contextMenu->actions().value(0);
        contextMenu->insertAction(first, PlayThisTitle);
        if (first) contextMenu->insertSeparator(first);
    }
    // With no scope and no list, the action belongs to no widget, so Ctrl+P does nothing.
    if (QWidget* scope = shortcutScope ? shortcutScope : list) scope->addAction(PlayThisTitle);
}

void TPreviewController::LoadVolume() {
    // Clamped so that a stored value outside 0..100 cannot reach the player; the player then gets
    // the slider's value.
    TrackBarValume->setValue(std::clamp(settings_.Volume, 0, 100));
    player_.SetAudioVolume(TrackBarValume->value());
}

void TPreviewController::Detach() {
    // Runs only once, because the destructor calls it again after an explicit Detach.
    if (!attached_) return;
    attached_ = false;
    player_.OnFileOpen = nullptr;
    player_.OnState = nullptr;
    player_.OnPosition = nullptr;
    player_.Stop(true);
}

void TPreviewController::StopPreview() {
    player_.Stop(true);
}

bool TPreviewController::Refused() {
    // When CheckConverting is unset, nothing is ever refused.
    if (!CheckConverting || !CheckConverting()) return false;
    ShowMessage(QString::fromStdString(ApplicationTitle()), "Please stop converting first.");
    return true;
}

void TPreviewController::Log(const std::string& line) {
    if (OnLogLine) OnLogLine(line);
}

void TPreviewController::ButtonPlayClick() {
    if (Refused()) return;
    // An empty title list stops here silently, while a list with no selected title gets a message.
    if (TitlesListed && !TitlesListed()) return;
    std::string address;
    if (!SelectedTitleAddress || !SelectedTitleAddress(address)) {
        ShowMessage("Message", "No DVD title(s) found. ");
        return;
    }
    // Every play resets the player's outputs, drivers and aspect ratio before opening, so earlier
    // settings do not carry over.
    player_.SetDisableAudio(false);
    player_.SetDisableVideo(false);
    player_.SetDisableDisplay(false);
    player_.SetVideoDriver(vdDirectDraw);
    player_.SetAudioDriver(adDirectSound);
    player_.SetAspectRatio(0);
    // A failed open is only written to the log; no message box is shown.
    if (!player_.Open(address, PanelPlayer->NativeHandle(), false)) Log(player_.LastErrorMessage());
}

void TPreviewController::ButtonPauseClick() {
    if (Refused()) return;
    try {
        player_.TogglePause();
    } catch (const std::exception&) {
        // A pause that cannot be carried out leaves the playback as it is.
    }
}

void TPreviewController::ButtonStopClick() {
    if (Refused()) return;
    try {
        player_.Stop(true);
    } catch (const std::exception&) {
        // The playback has gone already.
    }
}

void TPreviewController::ButtonShotClick() {
    if (Refused()) return;
    // copy makes a deep copy, so the saved picture does not change as playback moves on.
    const QImage picture = player_.CurrentFrame().copy();
    // When there is no frame yet, nothing happens; the dialog does not even open.
    if (picture.width() == 0) return;
    const QString fileName = OpenSnapshotDialog ? OpenSnapshotDialog(*SavePictureDialog) : QString();
    if (fileName.isEmpty()) return;
    std::string error;
    if (!SaveSnapshot(picture, fileName, error)) ShowErrorMessage(Area->window(), error);
}

void TPreviewController::TrackBarPlayerChange() {
    // The maximum check keeps the division below from using zero. Example: a duration of
    // 120,000,000 µs, a maximum of 292 and a value of 146 seek to 60,000,000.
    if (SettingSlider || TrackBarPlayer->maximum() <= 0) return;
    player_.Seek({}, false, PreviewDuration * TrackBarPlayer->value() / TrackBarPlayer->maximum());
}

void TPreviewController::TrackBarValumeChange() {
    player_.SetAudioVolume(TrackBarValume->value());
    // Stored at once, so LoadVolume restores this level the next time.
    settings_.Volume = TrackBarValume->value();
}

void TPreviewController::ShowMuteState(bool muted) {
    QPushButton* front = muted ? ImageValumeMute : ImageValume;
    QPushButton* back = muted ? ImageValume : ImageValumeMute;
    // Read before anything is hidden, because hiding the focused button would take its focus away.
    const bool hadFocus = back->hasFocus();
    if (!VolumeControlsShown) {
        front->hide();
        back->hide();
        return;
    }
    front->show();
    front->raise();
    back->hide();
    // Focus moves with the switch, so the keyboard can toggle it again straight away.
    if (hadFocus) front->setFocus();
}

void TPreviewController::ImageValumeClick() {
    player_.SetMute(true);
    ShowMuteState(true);
}

void TPreviewController::ImageValumeMuteClick() {
    player_.SetMute(false);
    ShowMuteState(false);
}

void TPreviewController::SetSliderPosition(int value) {
    // Setting the value in code raises valueChanged; this flag makes TrackBarPlayerChange ignore
    // it.
    SettingSlider = true;
    TrackBarPlayer->setValue(value);
    SettingSlider = false;
}

void TPreviewController::VEZazizuFileOpen(TCustomPlayer*, int64_t ADuration, int32_t AFrameWidth,
                                          int32_t AFrameHeight, int32_t& AScreenWidth,
                                          int32_t& AScreenHeight) {
    Log(player_.Decoder().FileInfoText());
    char line[128];
    // The duration is printed in seconds, because the value arrives in microseconds.
    std::snprintf(line, sizeof line, "duration: %.2f, frame size: %dx%d", ADuration / 1000000.0, AFrameWidth,
                  AFrameHeight);
    Log(line);
    // The picture fills the panel (in the display's pixels).
    const qreal ratio = PanelPlayer->devicePixelRatioF();
    // Sizes are in device pixels: a 292x219 panel at a ratio of 1.5 asks for 438x329, since 328.5
    // rounds up.
    AScreenWidth = static_cast<int32_t>(std::lround(PanelPlayer->width() * ratio));
    AScreenHeight = static_cast<int32_t>(std::lround(PanelPlayer->height() * ratio));
    PreviewDuration = ADuration;
    // One step per pixel of the slider.
    SettingSlider = true;
    // A maximum of at least 1 keeps the divisions in TrackBarPlayerChange and VEZazizuPosition
    // away from zero.
    TrackBarPlayer->setMaximum(std::max(1, TrackBarPlayer->width()));
    TrackBarPlayer->setValue(0);
    SettingSlider = false;
}

void TPreviewController::VEZazizuState(TCustomPlayer*, TPlayState APlayState) {
    Log(PlayStateName(APlayState));
    if (APlayState == psStop) {
        // The last picture is cleared at once.
        if (PanelPlayer) PanelPlayer->repaint();
        SetSliderPosition(0);
    } else if (APlayState == psEnd) {
        // A title played to its end rests paused at its beginning. Paused first: a seek asked for while
        // paused brings the picture of the new place into the panel. Backward: the picture at the start
        // itself, not the first key picture after it.
        player_.Pause();
        player_.Seek({sfBackward}, false, 0);
        SetSliderPosition(0);
    }
}

void TPreviewController::VEZazizuPosition(TCustomPlayer*, int64_t APTS) {
    // The slider follows the playback, except while the user holds it.
    if (TrackBarPlayer->isSliderDown() || PreviewDuration <= 0 || APTS < 0) return;
    // After the end event the slider stays at 0, where VEZazizuState put it, and late positions
    // are ignored.
    if (player_.CurrentState() == psEnd) return;
    // Example: pts 30,000,000 of 120,000,000 on a slider with maximum 292 gives 73; min holds a
    // position past the duration at the maximum.
    SetSliderPosition(static_cast<int>(
        std::min<int64_t>(TrackBarPlayer->maximum(), APTS * TrackBarPlayer->maximum() / PreviewDuration)));
}

bool TPreviewController::eventFilter(QObject* watched, QEvent* event) {
    // The top-level window can change when Area gets a new parent, so it is looked up again on
    // each show and parent change.
    if (watched == Area && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        QWidget* window = Area->window();
        if (window != watchedWindow_) {
            // Only one window is watched at a time, and the old one's filter is removed. QPointer
            // turns a destroyed window into null.
            if (watchedWindow_) watchedWindow_->removeEventFilter(this);
            watchedWindow_ = window;
            // When Area is its own window, it is filtered already.
            if (window != Area) window->installEventFilter(this);
        }
    } else if (watched == watchedWindow_ && event->type() == QEvent::Move) {
        // Tells the player that its panel's place on the screen has changed.
        player_.UpdateScreenPosition();
    }
    // No event is ever consumed here.
    return QObject::eventFilter(watched, event);
}

} // namespace app
