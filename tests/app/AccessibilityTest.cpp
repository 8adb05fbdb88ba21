// What screen readers and desktop automation see of the windows: every control they can reach has a
// name, the title list's rows can be selected and ticked through the accessibility interfaces and the
// window follows, the boxes of the title controls are named by their labels.

#include "AppTestSupport.h"

#include "app/AppStart.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormProgress.h"
#include "app/FormatPanel.h"
#include "app/PreviewController.h"
#include "app/Shutdown.h"
#include "app/TitleCatalogue.h"
#include "core/globals.h"
#include "player/FFPlay.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

using namespace app;

namespace {

// Five passes let events posted while handling earlier ones, such as queued updates, run before a
// check.
void ProcessEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Roles of the controls a user acts on or reads a value from.
bool IsControl(QAccessible::Role role) {
    // Roles outside this list, such as labels, groupings and windows, are never required to have a
    // name.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::ProgressBar:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// "role 'text'" of every shown control under the interface (cells and list entries left out) that
// has no name.
void UnnamedControls(QAccessibleInterface* iface, QStringList& unnamed) {
    // A null or invisible interface skips its whole subtree, so hidden panels are not checked.
    if (!iface || iface->state().invisible) return;
    const QAccessible::Role role = iface->role();
    // Names are trimmed, so a name of only spaces counts as missing. The entry is the role number
    // followed by the object name, or "?" when there is no object.
    if (IsControl(role) && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QString("%1 %2").arg(int(role)).arg(iface->object() ? iface->object()->objectName() : "?");
    // Item views and combo boxes are checked themselves, but their children are not visited, so
    // cells and entries are never reported.
    if (role == QAccessible::Tree || role == QAccessible::Table || role == QAccessible::List ||
        role == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        UnnamedControls(iface->child(i), unnamed);
}

// Returns an empty string when every control is named. Comparing against "" then prints the
// unnamed list on failure.
std::string UnnamedControls(QWidget* window) {
    QStringList unnamed;
    UnnamedControls(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed.join(", ").toStdString();
}

// How many shown controls of a role the window has.
int CountControls(QAccessibleInterface* iface, QAccessible::Role role) {
    if (!iface || iface->state().invisible) return 0;
    // The bool converts to 1 or 0.
    int count = iface->role() == role;
    // Trees and combo boxes are counted but not descended into; tables and lists are descended.
    if (iface->role() != QAccessible::Tree && iface->role() != QAccessible::ComboBox)
        for (int i = 0; i < iface->childCount(); ++i)
            count += CountControls(iface->child(i), role);
    return count;
}

QAccessibleInterface* Iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Each test starts the application on the sample DVD folder, with ProgramFolder pointed at a
// scratch folder and GlobalVars reset.
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        // The global is saved here and restored in TearDown, after the windows are gone.
        savedFolder = ProgramFolder;
        ProgramFolder = program.Path();
        testsupport::LinkApplicationFolders(program.Path());
        GlobalVars = TGlobalVars{};
        // The list mimics argv: the program name first, then the DVD folder to open.
        windows.emplace(
            StartApplication({"dvdripper", QString::fromStdString(testsupport::SampleDVDFolder())}));
        main = windows->FormMain.get();
        ProcessEvents();
        ASSERT_TRUE(main->CreationCompleted());
        list = main->Catalogue->lvTitles;
        // At least three titles are needed, because the tests use rows 0, 1 and 2.
        ASSERT_GE(list->topLevelItemCount(), 3);
    }
    void TearDown() override {
        // Windows are destroyed before ProgramFolder is restored, so they never see the real
        // folder.
        windows.reset();
        ProgramFolder = savedFolder;
        GlobalVars = TGlobalVars{};
    }
    // The interface of a cell of the title list.
    QAccessibleInterface* Cell(int row, int column) {
        // Returns null when the list offers no table interface, and callers assert on it.
        QAccessibleTableInterface* table = Iface(list)->tableInterface();
        return table ? table->cellAt(row, column) : nullptr;
    }

    // Declared first, so the per-user environment is in place before SetUp starts the application.
    apptest::TUserFolders user;
    testsupport::ScratchDir program;
    std::string savedFolder;
    std::optional<TAppWindows> windows;
    TFormMain* main = nullptr;
    QTreeWidget* list = nullptr;
};

} // namespace

TEST_F(Accessibility, EveryShownControlOfTheWindowsHasAName) {
    EXPECT_EQ(UnnamedControls(main), "") << "main window";
    // Counts only visible buttons, including those nested in containers other than trees and combo
    // boxes.
    EXPECT_GE(CountControls(Iface(main), QAccessible::Button), 15);

    // The format panel with its class and format buttons and the preset list in front.
    main->FormatPanel->ButtonChoose->click();
    // The panel must actually be visible, or the second check would skip it as invisible.
    ProcessEvents();
    ASSERT_TRUE(main->FormatPanel->isVisible());
    EXPECT_EQ(UnnamedControls(main), "") << "format panel";

    // Shown just for the check and hidden again, so later checks see the main window alone.
    TFormProgress* progress = windows->FormProgress.get();
    progress->show();
    ProcessEvents();
    EXPECT_EQ(UnnamedControls(progress), "") << "progress window";
    progress->hide();

    windows->FormLog->show();
    ProcessEvents();
    EXPECT_EQ(UnnamedControls(windows->FormLog.get()), "") << "log window";

    // A stack object, destroyed at the end of the test.
    TFormShutdown shutdown(main);
    shutdown.show();
    ProcessEvents();
    EXPECT_EQ(UnnamedControls(&shutdown), "") << "shutdown window";
}

TEST_F(Accessibility, ButtonsSlidersAndBoxesAreNamedByWhatTheyDo) {
    struct TCase {
        QWidget* control;
        const char* name;
    };
    // The names come from hints, captions or the labels beside the boxes; the audio box, for
    // example, takes "Audio Track:".
    const TCase cases[] = {
        {main->Preview->ButtonPlay, "Play"},
        {main->Preview->ButtonPause, "Pause"},
        {main->Preview->ButtonStop, "Stop"},
        {main->ButtonConvertStart, "Start ripping"},
        {main->ButtonBrowse, "Browse..."},
        {main->Preview->TrackBarPlayer, "Position"},
        {main->Preview->TrackBarValume, "Volume"},
        {list, "Titles"},
        {main->Catalogue->updFrom, "From chapter"},
        {main->Catalogue->updTo, "To chapter"},
        {main->Catalogue->cboAudio, "Audio Track:"},
        {main->Catalogue->cboSubtitle, "Subtitle:"},
        {main->FormatPanel->FormatButton(0, 1), "MP4"},
        {main->FormatPanel->ButtonToFormatAudio, "Audio"},
    };
    for (const TCase& c : cases) {
        // The pointer is asserted before Iface dereferences its interface.
        ASSERT_NE(c.control, nullptr) << c.name;
        EXPECT_EQ(Iface(c.control)->text(QAccessible::Name), c.name) << c.control->objectName().toStdString();
    }
    // The audio box's entry is its value, not its name.
    QComboBox* audio = main->Catalogue->cboAudio;
    ASSERT_GT(audio->count(), 1);
    // The current entry must appear as the Value and must differ from the box's name.
    EXPECT_EQ(Iface(audio)->text(QAccessible::Value), audio->currentText());
    EXPECT_NE(audio->currentText(), "Audio Track:");
}

TEST_F(Accessibility, UntickedRowsAreCheckableAndTickedOnesChecked) {
    // Fetched before the states are set; it must still report row 1's state as it is after the
    // change.
    QAccessibleInterface* unticked = Cell(1, dvd::TTitleCatalogue::colTitle);
    ASSERT_NE(unticked, nullptr);
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(unticked->state().checkable);
    EXPECT_FALSE(unticked->state().checked);
    EXPECT_TRUE(Cell(0, dvd::TTitleCatalogue::colTitle)->state().checked);
}

TEST_F(Accessibility, ARowSelectedThroughTheInterfaceIsTheSelection) {
    // The sample's titles differ in their chapters: selecting another row shows its own.
    QAccessibleTableInterface* table = Iface(list)->tableInterface();
    ASSERT_NE(table, nullptr);
    const int row = 2;
    // With no selection, the title controls are disabled.
    list->clearSelection();
    ProcessEvents();
    EXPECT_FALSE(main->Catalogue->cboAudio->isEnabled()) << "no selection, no choices";
    // Selecting the row through the accessibility table must make it the current item and load its
    // own controls. The To box, for example, must equal the row's To column.
    ASSERT_TRUE(table->selectRow(row));
    ProcessEvents();
    EXPECT_EQ(list->currentItem(), list->topLevelItem(row));
    EXPECT_TRUE(main->Catalogue->cboAudio->isEnabled());
    EXPECT_TRUE(main->Catalogue->updTo->isEnabled());
    EXPECT_EQ(QString::number(main->Catalogue->updTo->value()),
              list->topLevelItem(row)->text(dvd::TTitleCatalogue::colTo));
    EXPECT_GT(main->Catalogue->cboAudio->count(), 0);
    std::string address;
    // The selected title's address must equal the address built for that row.
    ASSERT_TRUE(main->Catalogue->SelectedTitleAddress(address));
    EXPECT_EQ(address, main->Catalogue->TitleAddress(row));

    // The keyboard moves the selection on from there.
    list->setFocus();
    // An Up key press on the focused list moves the selection from row 2 to row 1, and the address
    // follows.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &down);
    ProcessEvents();
    EXPECT_EQ(list->selectedItems().value(0), list->topLevelItem(row - 1));
    ASSERT_TRUE(main->Catalogue->SelectedTitleAddress(address));
    EXPECT_EQ(address, main->Catalogue->TitleAddress(row - 1));
}

TEST_F(Accessibility, TheDeinterlaceBoxToggledThroughTheInterfaceChangesTheRow) {
    // Row 1 starts with "No" in its Deinterlace column and the box enabled.
    list->setCurrentItem(list->topLevelItem(1));
    ProcessEvents();
    QCheckBox* box = main->Catalogue->chkDeinterlace;
    ASSERT_TRUE(box->isEnabled());
    ASSERT_EQ(list->topLevelItem(1)->text(dvd::TTitleCatalogue::colDeinterlace), "No");
    QAccessibleActionInterface* actions = Iface(box)->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The toggle through the action interface must act like a user click: the box is checked, the
    // row reads "Yes", and its address carries "Deinterlace=-1".
    actions->doAction(QAccessibleActionInterface::toggleAction());
    ProcessEvents();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(list->topLevelItem(1)->text(dvd::TTitleCatalogue::colDeinterlace), "Yes");
    EXPECT_NE(main->Catalogue->TitleAddress(1).find("Deinterlace=-1"), std::string::npos)
        << main->Catalogue->TitleAddress(1);
    // Set from the program (as on showing another row) it changes nothing.
    list->setCurrentItem(list->topLevelItem(0));
    ProcessEvents();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(list->topLevelItem(0)->text(dvd::TTitleCatalogue::colDeinterlace), "No");
    EXPECT_EQ(list->topLevelItem(1)->text(dvd::TTitleCatalogue::colDeinterlace), "Yes");
}
