/*
 * Builds and runs the frameless progress window of a conversion. BuildControls creates the labels,
 * the gauge, the buttons and the check boxes, wires each click to its handler and lays them out,
 * and ResetFigures puts every figure back to its placeholder. ShowFigures and SetGauge write a
 * run's report into the labels and gauge. The button handlers pass pause, resume, stop and preview
 * on to Job when one is set, and the check boxes write straight into GlobalVars. Pause and resume
 * share one place: SetFrontPauseButton keeps one of them shown and records it in frontPause_, and
 * DressWithSkin applies that choice again after moving the controls out of the layouts into the
 * skin's places.
 */
#include "app/FormProgress.h"

#include "app/AppStart.h"
#include "core/ConvertJob.h"
#include "core/globals.h"
#include "encoder/FFEncode.h"
#include "ui/SkinButton.h"
#include "ui/SkinControls.h"
#include "ui/SkinFrame.h"
#include "ui/SkinLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace app {

namespace {

// The text every value label shows until a report fills it in; ResetFigures writes it back for a
// new run.
constexpr const char* NoValue = "...";

// With Qt::TabFocus the button takes focus by Tab only, so clicking it leaves keyboard focus where
// it was.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new ui::TSkinButton(hint, caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// Qt::Window makes this a top-level window even when it has a parent, and the frameless hint
// removes the desktop's frame. The title is set before BuildControls because the caption label
// copies windowTitle(). ResetFigures must come after BuildControls because it writes into the
// labels and the gauge.
TFormProgress::TFormProgress(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("FormProgress");
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    BuildControls();
    ResetFigures();
}

void TFormProgress::BuildControls() {
    // Every label gets this window as its event filter, so eventFilter can turn a left-button drag
    // on any label into a window move.
    const auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->installEventFilter(this);
        return l;
    };
    LabelCaption = label("LabelCaption", "");
    LabelCaption->setText(windowTitle());
    QFont bold = LabelCaption->font();
    bold.setBold(true);
    LabelCaption->setFont(bold);
    LabelEstimatedTitle = label("LabelEstimatedTitle", "Estimated time:");
    LabelEstimated = label("LabelEstimated", NoValue);
    LabelElapsedTitle = label("LabelElapsedTitle", "Elapsed time:");
    LabelElapsed = label("LabelElapsed", NoValue);
    LabelTimeLeftTitle = label("LabelTimeLeftTitle", "Time left:");
    LabelTimeLeft = label("LabelTimeLeft", NoValue);
    LabelFPSTitle = label("LabelFPSTitle", "Speed:");
    LabelFPS = label("LabelFPS", NoValue);
    LabelOutputFileSizeTitle = label("LabelOutputFileSizeTitle", "File size:");
    LabelOutputFileSize = label("LabelOutputFileSize", NoValue);
    LabelTimeTitle = label("LabelTimeTitle", "Current time:");
    LabelTime = label("LabelTime", NoValue);

    ProgressBar = new ui::TSkinGauge("Percentage written", this);
    ProgressBar->setObjectName("ProgressBar");

    ButtonConvertStop = MakeButton(this, "ButtonConvertStop", "Stop", "Stop ripping");
    ButtonConvertPause = MakeButton(this, "ButtonConvertPause", "Pause", "Pause ripping");
    ButtonConvertResume = MakeButton(this, "ButtonConvertResume", "Resume", "Resume ripping");
    ButtonPreview = MakeButton(this, "ButtonPreview", "Preview", "Preview");
    ButtonClose = MakeButton(this, "ButtonClose", "X", "Close");
    ButtonMin = MakeButton(this, "ButtonMin", "_", "Minimize");
    // Close and minimise sit in the home-made title bar at a fixed 24x22, whatever their captions
    // measure.
    for (QPushButton* b : {ButtonClose, ButtonMin}) {
        b->setFixedSize(24, 22);
        b->setAccessibleName(b->toolTip()); // the caption is only a mark
    }
    CheckBoxPlayASound = new ui::TSkinCheckBox("&Play a sound when conversion is finished", this);
    CheckBoxPlayASound->setObjectName("CheckBoxPlayASound");
    CheckBoxShutdown = new ui::TSkinCheckBox("&Shut down the computer after all tasks are finished", this);
    CheckBoxShutdown->setObjectName("CheckBoxShutdown");

    connect(ButtonConvertStop, &QPushButton::clicked, this, &TFormProgress::ButtonConvertStopClick);
    // The close button runs the same confirmation as Stop, so closing from the title bar cancels
    // the run only after a Yes.
    connect(ButtonClose, &QPushButton::clicked, this, &TFormProgress::ButtonConvertStopClick);
    connect(ButtonConvertPause, &QPushButton::clicked, this, &TFormProgress::ButtonConvertPauseClick);
    connect(ButtonConvertResume, &QPushButton::clicked, this, &TFormProgress::ButtonConvertResumeClick);
    connect(ButtonPreview, &QPushButton::clicked, this, &TFormProgress::ButtonPreviewClick);
    connect(ButtonMin, &QPushButton::clicked, this, &TFormProgress::ButtonMinClick);
    connect(CheckBoxPlayASound, &QCheckBox::clicked, this, &TFormProgress::CheckBoxPlayASoundClick);
    connect(CheckBoxShutdown, &QCheckBox::clicked, this, &TFormProgress::CheckBoxShutdownClick);

    auto* titleBar = new QHBoxLayout;
    titleBar->addWidget(LabelCaption, 1);
    titleBar->addWidget(ButtonMin);
    titleBar->addWidget(ButtonClose);

    // The value labels in two columns of three pairs.
    auto* values = new QWidget(this);
    values->setObjectName("PanelValues");
    auto* grid = new QGridLayout(values);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    // Each pair is a title followed by its value. The left pairs go into columns 0 and 1 and the
    // right pairs into 3 and 4; column 2 stays empty and takes all the stretch, which pushes the
    // two halves apart.
    const std::pair<QLabel*, QLabel*> left[] = {{LabelTimeTitle, LabelTime},
                                                {LabelFPSTitle, LabelFPS},
                                                {LabelOutputFileSizeTitle, LabelOutputFileSize}};
    const std::pair<QLabel*, QLabel*> right[] = {{LabelElapsedTitle, LabelElapsed},
                                                 {LabelEstimatedTitle, LabelEstimated},
                                                 {LabelTimeLeftTitle, LabelTimeLeft}};
    for (int row = 0; row < 3; ++row) {
        // The labels were created as children of the form; here they move into the values panel.
        // DressWithSkin later finds them there as direct children and moves them back.
        for (QLabel* l : {left[row].first, left[row].second, right[row].first, right[row].second})
            l->setParent(values);
        grid->addWidget(left[row].first, row, 0);
        grid->addWidget(left[row].second, row, 1);
        grid->addWidget(right[row].first, row, 3);
        grid->addWidget(right[row].second, row, 4);
    }
    // The value columns keep at least 90 and 70 pixels, so a short value such as "..." does not
    // narrow them.
    grid->setColumnMinimumWidth(1, 90);
    grid->setColumnMinimumWidth(4, 70);
    grid->setColumnStretch(2, 1);

    // Pause and resume share one place; the one in front is the active one (the other is hidden).
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonPreview);
    buttons->addWidget(ButtonConvertPause);
    buttons->addWidget(ButtonConvertResume);
    buttons->addWidget(ButtonConvertStop);
    // Pause starts in front, so Resume is hidden before the first show.
    SetFrontPauseButton(ButtonConvertPause);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titleBar);
    layout->addWidget(values);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    layout->addWidget(CheckBoxPlayASound);
    layout->addWidget(CheckBoxShutdown);

    // The frame stands in for the desktop's own window frame.
    setAttribute(Qt::WA_StyledBackground, true);
    // A plain QWidget subclass paints a style-sheet border only with the WA_StyledBackground
    // attribute set just above. The id selector keeps the border off the child widgets. The width
    // is fixed, while the height still follows the layout.
    setStyleSheet("#FormProgress { border: 1px solid palette(dark); }");
    setFixedWidth(440);
}

void TFormProgress::ResetFigures() {
    for (QLabel* l : {LabelEstimated, LabelElapsed, LabelTimeLeft, LabelFPS, LabelOutputFileSize, LabelTime})
        l->setText(NoValue);
    ProgressBar->setValue(0);
    // Putting Pause back in front matters when the last run ended while paused.
    SetFrontPauseButton(ButtonConvertPause);
}

QPushButton* TFormProgress::FrontPauseButton() const {
    return frontPause_;
}

// The back button is always the other one of the pair. If the button being hidden had keyboard
// focus, focus moves to the one being shown. For example, Space on Pause brings Resume forward
// with focus, so a second Space resumes the run.
void TFormProgress::SetFrontPauseButton(QPushButton* front) {
    QPushButton* back = front == ButtonConvertPause ? ButtonConvertResume : ButtonConvertPause;
    const bool hadFocus = back->hasFocus();
    frontPause_ = front;
    front->show();
    // raise() puts the front button above the other in stacking order, which matters wherever the
    // two overlap.
    front->raise();
    back->hide();
    if (hadFocus) front->setFocus();
}

// Gauge, Estimated and TimeLeft are optional, and when one is absent the gauge or label keeps its
// last value. FPS, Time, Size and Elapsed are written on every call, so an empty string clears its
// label.
void TFormProgress::ShowFigures(const TProgressFigures& f) {
    if (f.Gauge) ProgressBar->setValue(*f.Gauge);
    LabelFPS->setText(QString::fromStdString(f.FPS));
    LabelTime->setText(QString::fromStdString(f.Time));
    LabelOutputFileSize->setText(QString::fromStdString(f.Size));
    if (f.Estimated) LabelEstimated->setText(QString::fromStdString(*f.Estimated));
    if (f.TimeLeft) LabelTimeLeft->setText(QString::fromStdString(*f.TimeLeft));
    LabelElapsed->setText(QString::fromStdString(f.Elapsed));
}

void TFormProgress::SetGauge(int percent) {
    // QProgressBar leaves its value unchanged when it is given a number outside its range.
    ProgressBar->setValue(percent);
}

void TFormProgress::showEvent(QShowEvent* event) {
    // The check boxes are read again from the global settings on every show, so they show the
    // current values. Preview is switched off whenever the window appears.
    if (Job) Job->Encoder().SetPreview(false);
    CheckBoxPlayASound->setChecked(GlobalVars.PlayASoundWhenFinished);
    CheckBoxShutdown->setChecked(GlobalVars.ShutDownWhenFinished);
    // Only the first show sizes and centres the window; later shows keep the place the user
    // dragged it to. Example: on a 1920x1080 screen at (0,0), a 440x200 window moves to (740,
    // 440).
    if (!shownBefore_) {
        shownBefore_ = true;
        adjustSize();
        const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
        move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
    }
    QWidget::showEvent(event);
}

void TFormProgress::ButtonConvertStopClick() {
    // No is the default button, so pressing Enter on the dialog does not cancel the run.
    const auto answer = QMessageBox::question(this, QString::fromStdString(ApplicationTitle()),
                                              "Do you want to cancel conversion?",
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Only Yes goes on. OnStopped runs even when no job is set.
    if (answer != QMessageBox::Yes) return;
    if (Job) Job->Stop();
    if (OnStopped) OnStopped();
}

void TFormProgress::ButtonConvertPauseClick() {
    // The buttons are swapped before the job is called, so the window changes even when Job is
    // null.
    SetFrontPauseButton(ButtonConvertResume);
    if (Job) Job->Pause();
}

void TFormProgress::ButtonConvertResumeClick() {
    SetFrontPauseButton(ButtonConvertPause);
    if (Job) Job->Resume();
}

void TFormProgress::ButtonPreviewClick() {
    if (Job) Job->Encoder().SetPreview(true);
}

void TFormProgress::ButtonMinClick() {
    // Every visible top-level window of the application is minimised, including the main window,
    // not only this one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->showMinimized();
}

void TFormProgress::CheckBoxPlayASoundClick() {
    // The check boxes write the global flags directly; showEvent reads them back on the next show.
    GlobalVars.PlayASoundWhenFinished = CheckBoxPlayASound->isChecked();
}

void TFormProgress::CheckBoxShutdownClick() {
    GlobalVars.ShutDownWhenFinished = CheckBoxShutdown->isChecked();
}

void TFormProgress::closeEvent(QCloseEvent* event) {
    // The desktop's close (Alt+F4 included) does not end a run: Stop or the close button do.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFormProgress::keyPressEvent(QKeyEvent* event) {
    // Alt+F4 is accepted and dropped here when the window has keyboard focus, so it does not reach
    // the default handling.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFormProgress::eventFilter(QObject* watched, QEvent* event) {
    // Dragging any label moves the window, as a title bar would.
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Any other button falls through to the base filter, so the label still gets it.
        if (e->button() != Qt::LeftButton) break;
        // When the platform can run a move driven by the window system, that move is used.
        // Otherwise the drag is done by hand from the offset between the cursor and the frame's
        // top-left corner. Example: frame at (100,100) and a press at (130,112) give an offset of
        // (30,12); moving the cursor to (400,300) moves the window to (370,288).
        if (windowHandle() && windowHandle()->startSystemMove()) return true;
        dragging_ = true;
        dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
        // Returning true consumes the press, so the label itself never sees it.
        return true;
    }
    case QEvent::MouseMove:
        if (dragging_) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Any release ends a manual drag. The event still passes on.
        dragging_ = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app

namespace app {

// Deleting the top layout also deletes the layouts inside it, but the widgets stay where they are
// with their parents; from then on the skin places them. The labels move from the values panel to
// the form so that the skin can place them in the form's own coordinates, and the empty panel is
// hidden.
void TFormProgress::DressWithSkin(const ui::TSkin& skin) {
    // The controls leave the layouts for the places of the skin; the bitmaps say what the buttons do,
    // so their captions go (their hints name them).
    delete layout();
    if (QWidget* values = findChild<QWidget*>("PanelValues")) {
        for (QLabel* l : values->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            l->setParent(this);
            l->show();
        }
        values->hide();
    }
    const std::pair<QPushButton*, const char*> sets[] = {
        {ButtonConvertStop, "cancel"}, {ButtonConvertPause, "pauseP"}, {ButtonConvertResume, "resumeP"},
        {ButtonPreview, "previewP"},   {ButtonClose, "closeP"},        {ButtonMin, "minP"}};
    for (const auto& [button, set] : sets) {
        // Every button in this table was created by MakeButton as a TSkinButton, so the cast
        // holds.
        auto* b = static_cast<ui::TSkinButton*>(button);
        // These calls clear the size limits set earlier, for example the fixed 24x22 of close and
        // minimise, so that the skin's sizes apply.
        b->setMinimumSize(0, 0);
        b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        b->SetImages(skin.Button(set));
        b->SetCaption(QString());
    }
    // The frame shows the caption and stands in for the border.
    LabelCaption->hide();
    setStyleSheet(QString());
    // These calls undo the fixed width of 440 set in BuildControls.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Frame = new ui::TSkinFrame(this, skin.Frame(ui::TSkinWindow::Progress),
                               skin.CaptionRect(ui::TSkinWindow::Progress));
    Frame->SetCaptionColor(skin.Colors().Caption);
    ui::ApplySkinLayout(skin, ui::TSkinWindow::Progress, this);
    // The pause or resume choice that was current is applied again, so the right one is shown and
    // in front at its new place.
    SetFrontPauseButton(frontPause_);
}

} // namespace app
