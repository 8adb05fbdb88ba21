#pragma once

// The format panel of the main window: a drop-down panel above the "..." button with the three
// class buttons, a page per class with its format buttons, the "Presets:" label and the preset list
// of every format. Clicking a preset shows the chosen format's label and preset on the main window
// and keeps the choices in the settings record.

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace ui {
struct TSkinColors;
}

namespace app {

struct TBrandInfo;
struct TGlobalVars;

class TFormatPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 552;
    static constexpr int PanelHeight = 255;

    // The panel is a hidden child of the main window; the "..." button and the format label are made
    // there too, for the main window to place.
    explicit TFormatPanel(QWidget* mainWindow, TGlobalVars& vars);
    ~TFormatPanel() override;

    // True while a conversion runs: opening the panel is then refused.
    std::function<bool()> CheckConverting;
    // Called when the panel drops down (true) and when it goes (false).
    std::function<void(bool)> OnVisibleChanged;
    // Called when a format and preset have been chosen (the record holds them).
    std::function<void()> OnFormatChosen;
    // The main window's output folder box (may be absent).
    QLineEdit* EditOutputDir = nullptr;

    // On the main window.
    QPushButton* ButtonChoose = nullptr; // "...", later the chosen preset's text
    QLabel* LabelFormat = nullptr;       // "[AVI]" ...

    // On the panel.
    QPushButton* ButtonToFormatVideo = nullptr;
    QPushButton* ButtonToFormatDevice = nullptr;
    QPushButton* ButtonToFormatAudio = nullptr;
    QTabWidget* PageControlFormat = nullptr; // pages "Video", "Device", "Audio"; tabs hidden
    // The format button and the preset list of a format (null outside the tables).
    QPushButton* FormatButton(int Class, int Format) const;
    QComboBox* PresetList(int Class, int Format) const;
    // The list in front on a class's page.
    QComboBox* FrontPresetList(int Class) const;

    // Shows the format buttons whose brand switch is on; a class without one loses its button, and
    // when only one class is left no class button is shown.
    void ApplyBrandSwitches(const TBrandInfo& Brand);
    // Dresses the panel in a skin's colours (face, border, buttons, lists, text); the current class
    // and format stand out in the accent colour.
    void DressWithSkin(const ui::TSkinColors& Colors);
    // Places the shown format buttons of every page again for pages of that width (the panel's pages
    // are PanelWidth - 4 wide).
    void LayOutFormatButtons(int PageWidth);

    // --- handlers ---
    void ButtonChooseClick();
    void ButtonToFormatVideoClick() { ClassButtonClick(0); }
    void ButtonToFormatDeviceClick() { ClassButtonClick(1); }
    void ButtonToFormatAudioClick() { ClassButtonClick(2); }
    // A class or format button, and a preset chosen from a list: the format row ("[AVI]" and the
    // preset on the "..." button) then shows what a start would rip.
    void ClassButtonClick(int Class);
    void FormatButtonClick(int Class, int Format);
    // The click handler of all 24 preset lists.
    void ImageComboBox3GPPresetsClick();
    // The format row from the record's class, that class's format and its list's selection (a format
    // without a selection shows its label and an empty preset); then OnFormatChosen.
    void ShowChosenFormat();

    // Output folder box and list selections into the record (a list without selection stores -1).
    void StoreFormatChoices();
    // The record onto the controls: output folder box, class, each class's format, every selection.
    void ShowFormatChoices();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    void BuildPage(int Class, const char* Caption);
    void LayOutPage(int Class);
    void LayOutPage(int Class, int PageWidth);

    TGlobalVars& vars_;
    QWidget* mainWindow_;
    QColor border_; // the panel's edge (invalid: none, the standard face)
    std::array<std::vector<QPushButton*>, 3> formatButtons_;
    std::array<std::vector<QComboBox*>, 3> presetLists_;
    bool showingChoices_ = false; // ShowFormatChoices is setting the controls
    std::array<QStackedWidget*, 3> presetStacks_{};
    std::array<QPushButton*, 3> classButtons_{};
};

} // namespace app
