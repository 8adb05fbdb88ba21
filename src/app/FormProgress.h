#pragma once

// The progress window that stands in for the main window while a conversion runs: the running
// figures, pause and resume, stop, the encoder's preview, minimise, and the two switches of what
// happens at the end. Created hidden at start-up, captioned with the application title; it has no
// title bar of the desktop's own and moves when any of its labels is dragged.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

namespace app {

class TConvertJob;
struct TProgressFigures;

class TFormProgress : public QWidget {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent = nullptr);

    // The job the buttons act on.
    TConvertJob* Job = nullptr;
    // The user confirmed the stop and the run has stopped: the main window returns.
    std::function<void()> OnStopped;

    // Shows a progress report's figures (empty ones keep their text) and sets the gauge.
    void ShowFigures(const TProgressFigures& figures);
    void SetGauge(int percent);
    // Every value back to "...", the gauge to 0, the pause button in front (a new run).
    void ResetFigures();

    QLabel* LabelCaption = nullptr;
    QLabel* LabelEstimatedTitle = nullptr;
    QLabel* LabelEstimated = nullptr;
    QLabel* LabelElapsedTitle = nullptr;
    QLabel* LabelElapsed = nullptr;
    QLabel* LabelTimeLeftTitle = nullptr;
    QLabel* LabelTimeLeft = nullptr;
    QLabel* LabelFPSTitle = nullptr;
    QLabel* LabelFPS = nullptr;
    QLabel* LabelOutputFileSizeTitle = nullptr;
    QLabel* LabelOutputFileSize = nullptr;
    QLabel* LabelTimeTitle = nullptr;
    QLabel* LabelTime = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* ButtonConvertStop = nullptr;
    QPushButton* ButtonConvertPause = nullptr;
    QPushButton* ButtonConvertResume = nullptr;
    QPushButton* ButtonPreview = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonMin = nullptr;
    QCheckBox* CheckBoxPlayASound = nullptr;
    QCheckBox* CheckBoxShutdown = nullptr;

    // The button in front of the pause/resume place.
    QPushButton* FrontPauseButton() const;

    void ButtonConvertStopClick();
    void ButtonConvertPauseClick();
    void ButtonConvertResumeClick();
    void ButtonPreviewClick();
    void ButtonMinClick();
    void CheckBoxPlayASoundClick();
    void CheckBoxShutdownClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();

    QStackedLayout* pauseStack_ = nullptr;
    bool shownBefore_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace app
