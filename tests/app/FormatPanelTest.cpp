// The format panel on real widgets: alone on a host window, and on the main window with the brand
// file and the settings file.

#include "AppTestSupport.h"

#include "app/AppStart.h"
#include "app/FormMain.h"
#include "app/FormatPanel.h"
#include "core/Brand.h"
#include "core/ConvertJob.h"
#include "core/IniFile.h"
#include "core/formats/OutputFormats.h"
#include "core/globals.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace app;
using apptest::WriteFile;

namespace {

void ProcessEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void Press(QWidget* w) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The user picks a preset from a list.
void ChoosePreset(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// A main window stand-in with the panel, its "..." button low on the window, and an output folder box.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(848, 585);
        panel = new TFormatPanel(&host, vars);
        edit = new QLineEdit(&host);
        panel->EditOutputDir = edit;
        panel->ButtonChoose->setGeometry(100, 500, 300, 24);
        panel->LabelFormat->setGeometry(20, 500, 70, 24);
        edit->setGeometry(100, 540, 300, 24);
        ResetSettings(vars);
        host.show();
        ProcessEvents();
    }
    QWidget host;
    TGlobalVars vars;
    TFormatPanel* panel = nullptr;
    QLineEdit* edit = nullptr;
};

} // namespace

TEST_F(Panel, ControlsOfEveryClassAndFormat) {
    EXPECT_EQ(panel->objectName(), "PanelFormat");
    EXPECT_EQ(panel->size(), QSize(552, 255));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->ButtonChoose->text(), "...");
    EXPECT_EQ(panel->ButtonChoose->toolTip(), "Select output format and quality");
    EXPECT_EQ(panel->ButtonToFormatVideo->text(), "Video");
    EXPECT_EQ(panel->ButtonToFormatDevice->text(), "Device");
    EXPECT_EQ(panel->ButtonToFormatAudio->text(), "Audio");
    EXPECT_FALSE(panel->PageControlFormat->tabBar()->isVisibleTo(panel->PageControlFormat));
    for (int c = 0; c < formats::FormatClassCount; ++c) {
        QWidget* page = panel->PageControlFormat->widget(c);
        QLabel* label = page->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "Presets:");
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c)) {
            QPushButton* b = panel->FormatButton(c, f.Number);
            QComboBox* list = panel->PresetList(c, f.Number);
            ASSERT_TRUE(b && list) << f.Name;
            EXPECT_EQ(b->objectName(), QString("ButtonFormat") + f.Name);
            EXPECT_EQ(list->objectName(), QString("ImageComboBox") + f.Name + "Presets");
            EXPECT_TRUE(page->isAncestorOf(b));
            EXPECT_TRUE(page->isAncestorOf(list));
            ASSERT_EQ(list->count(), static_cast<int>(f.Presets.size()));
            for (int p = 0; p < list->count(); ++p)
                EXPECT_EQ(list->itemText(p).toStdString(), f.Presets[p].Text);
            EXPECT_EQ(list->currentIndex(), -1);
        }
    }
    EXPECT_EQ(panel->FormatButton(0, 10), nullptr);
    EXPECT_EQ(panel->PresetList(3, 0), nullptr);
}

TEST_F(Panel, ClassAndFormatButtons) {
    panel->ButtonToFormatDevice->click();
    EXPECT_EQ(vars.OutputFormatClass, 1);
    EXPECT_EQ(panel->PageControlFormat->currentIndex(), 1);
    EXPECT_TRUE(panel->ButtonToFormatVideo->isEnabled());
    EXPECT_FALSE(panel->ButtonToFormatDevice->isEnabled());
    EXPECT_TRUE(panel->ButtonToFormatAudio->isEnabled());

    // A format button of another class chooses that class's format; the class stays.
    panel->FormatButton(2, 1)->click(); // MP3
    EXPECT_EQ(vars.OutputAudioFormat, 1);
    EXPECT_EQ(vars.OutputFormatClass, 1);
    EXPECT_EQ(panel->FrontPresetList(2), panel->PresetList(2, 1));
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(panel->FormatButton(2, f)->isEnabled(), f != 1) << f;
    panel->FormatButton(1, 3)->click(); // PSP
    EXPECT_EQ(vars.OutputDeviceFormat, 3);
    EXPECT_EQ(panel->FrontPresetList(1), panel->PresetList(1, 3));
    EXPECT_EQ(vars.OutputAudioFormat, 1);
}

// The row beside "..." always shows what a start would rip: every class, format and preset change,
// by a click or without one, also when the panel is closed again without a preset click.
TEST_F(Panel, TheFormatRowFollowsEveryChangeAndMatchesWhatAStartRips) {
    panel->ShowFormatChoices();
    panel->ImageComboBox3GPPresetsClick();
    const struct {
        std::function<void()> change;
        int cls, format; // what the change chooses
    } steps[] = {
        {[&] { panel->ButtonToFormatDevice->click(); }, 1, vars.OutputDeviceFormat},
        {[&] { panel->FormatButton(1, 3)->click(); }, 1, 3}, // PSP
        {[&] { panel->ButtonToFormatVideo->click(); }, 0, vars.OutputVideoFormat},
        {[&] { panel->FormatButton(0, 0)->click(); }, 0, 0}, // AVI
        {[&] { panel->FormatButton(0, 9)->click(); }, 0, 9}, // MKV
        {[&] { panel->ButtonToFormatAudio->click(); }, 2, vars.OutputAudioFormat},
        {[&] { panel->FormatButton(2, 6)->click(); }, 2, 6}, // FLAC
    };
    for (const auto& step : steps) {
        const formats::TFormatInfo* format = formats::FindFormat(step.cls, step.format);
        ASSERT_NE(format, nullptr);
        SCOPED_TRACE(format->Name);
        panel->ButtonChoose->click();
        step.change();
        panel->hide();
        EXPECT_EQ(panel->LabelFormat->text().toStdString(), format->Label);
        EXPECT_EQ(panel->ButtonChoose->text(), panel->PresetList(step.cls, step.format)->currentText());
        // A start stores the lists and takes the record's choice: the format shown.
        panel->StoreFormatChoices();
        TJobRequest request;
        SetJobFormat(request, vars);
        EXPECT_EQ(request.Extension, format->Extension);
    }
    // A preset chosen with the keys (no click) shows at once and is the one a start takes.
    QComboBox* flac = panel->PresetList(2, 6);
    ASSERT_GT(flac->count(), 1);
    flac->setCurrentIndex(flac->count() - 1);
    EXPECT_EQ(panel->ButtonChoose->text().toStdString(), formats::PresetText(2, 6, flac->count() - 1));
    panel->StoreFormatChoices();
    EXPECT_EQ(vars.OutputFLACPreset, flac->count() - 1);
}

TEST_F(Panel, ChooseButtonOpensThePanelAboveItAndClosesIt) {
    panel->ButtonChoose->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(100, 500 - 255, 552, 255));
    panel->ButtonChoose->click();
    EXPECT_FALSE(panel->isVisible());

    // A press on a control of the panel keeps it; a press elsewhere on the window hides it.
    panel->ButtonChoose->click();
    Press(panel->PresetList(0, 0));
    Press(panel->ButtonToFormatAudio);
    EXPECT_TRUE(panel->isVisible());
    Press(edit);
    EXPECT_FALSE(panel->isVisible());
    panel->ButtonChoose->click();
    Press(&host);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Panel, RefusedWhileConverting) {
    bool converting = true;
    panel->CheckConverting = [&converting] { return converting; };
    apptest::TModalWatcher watch;
    panel->ButtonChoose->click();
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].text, "Please stop converting first.");
    EXPECT_EQ(watch.Boxes()[0].icon, QMessageBox::Information);
    EXPECT_FALSE(panel->isVisible());
    converting = false;
    panel->ButtonChoose->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(watch.Boxes().size(), 1u);
}

TEST_F(Panel, PresetInAnotherClassListShowsTheCurrentClassChoice) {
    vars.OutputFormatClass = 0;
    vars.OutputVideoFormat = 0;
    vars.OutputAVIPreset = 3;
    vars.OutputMP3Preset = 0;
    panel->ShowFormatChoices();
    panel->ButtonChoose->click();
    edit->setText("/srv/rips");

    ChoosePreset(panel->PresetList(2, 1), 2); // MP3 while the class is video
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->LabelFormat->text(), "[AVI]");
    EXPECT_EQ(panel->ButtonChoose->text().toStdString(), formats::PresetText(0, 0, 3));
    EXPECT_EQ(vars.OutputMP3Preset, 2); // the choice is kept all the same
    EXPECT_EQ(vars.OutputAVIPreset, 3);
    EXPECT_EQ(vars.OutputFileDir, "/srv/rips/");

    // The audio class's current format is still WAV: its choice is shown.
    panel->ButtonToFormatAudio->click();
    ChoosePreset(panel->PresetList(2, 1), 3);
    EXPECT_EQ(panel->LabelFormat->text(), "[WAV]");
    EXPECT_EQ(panel->ButtonChoose->text().toStdString(), formats::PresetText(2, 0, vars.OutputWAVPreset));
    panel->FormatButton(2, 1)->click();
    ChoosePreset(panel->PresetList(2, 1), 3);
    EXPECT_EQ(panel->LabelFormat->text(), "[MP3]");
    EXPECT_EQ(panel->ButtonChoose->text().toStdString(), formats::PresetText(2, 1, 3));
    EXPECT_EQ(vars.OutputFormatClass, 2);
}

TEST_F(Panel, StoreAndShowEveryPresetField) {
    // Every list gets its own number; the record takes them all and gives them back. The Matroska
    // list, added after the others, takes a number of its own.
    const auto isMKV = [](int c, const formats::TFormatInfo& f) { return c == 0 && f.Number == 9; };
    int n = 0;
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c))
            panel->PresetList(c, f.Number)
                ->setCurrentIndex(isMKV(c, f) ? 4 : n++ % static_cast<int>(f.Presets.size()));
    panel->PresetList(1, 2)->setCurrentIndex(-1);
    panel->StoreFormatChoices();
    n = 0;
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c)) {
            const int want = c == 1 && f.Number == 2 ? -1
                             : isMKV(c, f)           ? 4
                                                     : n % static_cast<int>(f.Presets.size());
            EXPECT_EQ(*PresetField(vars, c, f.Number), want) << f.Name;
            if (!isMKV(c, f)) ++n;
        }
    EXPECT_EQ(vars.OutputMKVPreset, 4);
    EXPECT_EQ(vars.OutputAVIPreset, 0);
    EXPECT_EQ(vars.OutputMP4Preset, 1);
    EXPECT_EQ(vars.OutputiPodPreset, 9);
    EXPECT_EQ(vars.OutputAppleTVPreset, -1);
    EXPECT_EQ(vars.OutputMP2Preset, 23 % 3);

    TGlobalVars other = vars;
    TFormatPanel second(&host, other);
    second.ShowFormatChoices();
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c))
            EXPECT_EQ(second.PresetList(c, f.Number)->currentIndex(), *PresetField(vars, c, f.Number))
                << f.Name;
}

TEST_F(Panel, NumbersOutsideTheTablesChooseNothing) {
    vars.OutputFormatClass = 3;
    vars.OutputVideoFormat = 12;
    vars.OutputDeviceFormat = 2;
    vars.OutputAVIPreset = 99;
    vars.OutputAppleTVPreset = -7;
    panel->ShowFormatChoices();
    for (QPushButton* b :
         {panel->ButtonToFormatVideo, panel->ButtonToFormatDevice, panel->ButtonToFormatAudio})
        EXPECT_TRUE(b->isEnabled());
    for (int f = 0; f < 9; ++f)
        EXPECT_TRUE(panel->FormatButton(0, f)->isEnabled()) << f;
    EXPECT_FALSE(panel->FormatButton(1, 2)->isEnabled());
    EXPECT_EQ(panel->PresetList(0, 0)->currentIndex(), -1);
    EXPECT_EQ(panel->PresetList(1, 2)->currentIndex(), -1);

    panel->ImageComboBox3GPPresetsClick();
    EXPECT_EQ(panel->LabelFormat->text(), "");
    EXPECT_EQ(panel->ButtonChoose->text(), "...");
    EXPECT_EQ(vars.OutputFormatClass, 3); // kept as stored
    EXPECT_EQ(vars.OutputVideoFormat, 12);
    EXPECT_EQ(vars.OutputAVIPreset, -1); // a list without selection stores -1
    EXPECT_EQ(vars.OutputAppleTVPreset, -1);

    // A known class whose format is outside the table: nothing shown either.
    vars.OutputFormatClass = 0;
    panel->ShowFormatChoices();
    panel->ImageComboBox3GPPresetsClick();
    EXPECT_EQ(panel->LabelFormat->text(), "");
    EXPECT_EQ(panel->ButtonChoose->text(), "...");
}

TEST_F(Panel, OnlyTheFormatsTheBrandSwitchesOnAreOffered) {
    TBrandInfo brand;
    brand.Audio[0] = brand.Audio[1] = true; // WAV, MP3
    panel->ApplyBrandSwitches(brand);
    for (QPushButton* b :
         {panel->ButtonToFormatVideo, panel->ButtonToFormatDevice, panel->ButtonToFormatAudio})
        EXPECT_TRUE(b->isHidden()); // one class left: no class buttons
    EXPECT_EQ(panel->PageControlFormat->y(), 2);
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(panel->FormatButton(2, f)->isHidden(), f > 1) << f;
    EXPECT_EQ(panel->FormatButton(2, 0)->pos(), QPoint(10, 5));
    EXPECT_EQ(panel->FormatButton(2, 1)->pos(), QPoint(74, 5));
    EXPECT_TRUE(panel->FormatButton(0, 0)->isHidden());

    brand.Video[1] = brand.Video[7] = true; // MP4, MOV
    panel->ApplyBrandSwitches(brand);
    EXPECT_FALSE(panel->ButtonToFormatVideo->isHidden());
    EXPECT_TRUE(panel->ButtonToFormatDevice->isHidden());
    EXPECT_FALSE(panel->ButtonToFormatAudio->isHidden());
    EXPECT_EQ(panel->PageControlFormat->y(), 54);
    EXPECT_EQ(panel->FormatButton(0, 1)->pos(), QPoint(10, 5));
    EXPECT_EQ(panel->FormatButton(0, 7)->pos(), QPoint(74, 5));
    EXPECT_TRUE(panel->FormatButton(0, 9)->isHidden()); // MKV is offered only where a brand names it

    brand.Video[9] = true;
    panel->ApplyBrandSwitches(brand);
    EXPECT_FALSE(panel->FormatButton(0, 9)->isHidden());
    EXPECT_EQ(panel->FormatButton(0, 9)->pos(), QPoint(138, 5));
    // Every video format: eight to a row, MKV second on the next.
    brand.Video.fill(true);
    panel->ApplyBrandSwitches(brand);
    EXPECT_EQ(panel->FormatButton(0, 7)->pos(), QPoint(458, 5));
    EXPECT_EQ(panel->FormatButton(0, 9)->pos(), QPoint(74, 65));
}

TEST_F(Panel, ClassButtonsCloseUpAndAFourHundredPixelPageWrapsAfterSix) {
    TBrandInfo brand;
    brand.Video.fill(true);
    brand.Audio[1] = true; // video and audio offered, no device
    panel->ApplyBrandSwitches(brand);
    EXPECT_TRUE(panel->ButtonToFormatDevice->isHidden());
    EXPECT_EQ(panel->ButtonToFormatVideo->geometry(), QRect(18, 15, 171, 32));
    EXPECT_EQ(panel->ButtonToFormatAudio->geometry(), QRect(189, 15, 171, 32));

    panel->LayOutFormatButtons(400);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(panel->FormatButton(0, f)->geometry(), QRect(10 + f * 64, 5, 62, 57)) << f;
    EXPECT_EQ(panel->FormatButton(0, 6)->geometry(), QRect(10, 65, 62, 57));
    EXPECT_EQ(panel->FormatButton(0, 8)->pos(), QPoint(138, 65));
}

// --- on the main window ---

namespace {

class MainWindowPanel : public ::testing::Test {
protected:
    void SetUp() override {
        savedFolder = ProgramFolder;
        ProgramFolder = program.Path();
        testsupport::LinkApplicationFolders(program.Path());
        GlobalVars = TGlobalVars{};
        SetApplicationTitle("");
        WriteFile(program.File("dadod.dll"), "[SYSTEM]\nName=Morvella DVD Ripper\n" + AllFormats());
        std::filesystem::create_directories(user.AppData() + "/Morvella DVD Ripper");
    }
    void TearDown() override {
        ProgramFolder = savedFolder;
        GlobalVars = TGlobalVars{};
    }
    static std::string AllFormats() {
        std::string keys;
        for (const char* k : BrandVideoKeys)
            keys += std::string(k) + "=1\n";
        for (const char* k : BrandDeviceKeys)
            keys += std::string(k) + "=1\n";
        for (const char* k : BrandAudioKeys)
            keys += std::string(k) + "=1\n";
        return keys;
    }
    std::string SettingsFile() const { return user.AppData() + "/Morvella DVD Ripper/system.dat"; }

    apptest::TUserFolders user;
    testsupport::ScratchDir program;
    std::string savedFolder;
};

} // namespace

// Every preset field comes from the settings file onto its list and goes back into the file.
TEST_F(MainWindowPanel, SettingsRoundTripOfEveryPresetField) {
    std::string text = "[System]\nOutputFormatClass=1\nOutputDeviceFormat=3\nOutputVideoFormat=6\n";
    std::map<std::string, int> stored;
    int n = 0;
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c)) {
            const int value = (n++ * 7 + 1) % static_cast<int>(f.Presets.size());
            stored[f.PresetKey] = value;
            text += std::string(f.PresetKey) + "=" + std::to_string(value) + "\n";
        }
    WriteFile(SettingsFile(), text);
    TAppWindows w = StartApplication({"dvdripper"});
    ASSERT_TRUE(w.FormMain->CreationCompleted());
    TFormatPanel* panel = w.FormMain->FormatPanel;
    ASSERT_NE(panel, nullptr);
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c))
            EXPECT_EQ(panel->PresetList(c, f.Number)->currentIndex(), stored.at(f.PresetKey)) << f.Name;
    // The current class's current format is shown: PSP.
    EXPECT_FALSE(panel->ButtonToFormatDevice->isEnabled());
    EXPECT_EQ(panel->LabelFormat->text(), "[PSP]");
    EXPECT_EQ(panel->ButtonChoose->text().toStdString(),
              formats::PresetText(1, 3, stored.at("OutputPSPPreset")));
    EXPECT_FALSE(panel->FormatButton(0, 6)->isEnabled()); // WMV, the video class's format
    EXPECT_EQ(panel->FrontPresetList(0), panel->PresetList(0, 6));

    // The user picks another PSP preset and another WMA preset; closing writes every field.
    ProcessEvents();
    ChoosePreset(panel->PresetList(1, 3), 0);
    ChoosePreset(panel->PresetList(2, 2), 4);
    stored["OutputPSPPreset"] = 0;
    stored["OutputWMAPreset"] = 4;
    EXPECT_EQ(panel->ButtonChoose->text().toStdString(), formats::PresetText(1, 3, 0));
    EXPECT_TRUE(w.FormMain->close());
    const TIniFile ini(SettingsFile());
    for (const auto& [key, value] : stored)
        EXPECT_EQ(ini.ReadInteger("System", key, -100), value) << key;
    EXPECT_EQ(ini.ReadInteger("System", "OutputFormatClass", -1), 1);
}

// Numbers beyond the tables from an edited settings file: nothing is chosen or shown, the numbers of
// class and formats stay as stored, and a preset beyond its list is stored as -1.
TEST_F(MainWindowPanel, OutOfTableNumbersFromAnEditedSettingsFile) {
    WriteFile(SettingsFile(), "[System]\nOutputFormatClass=3\nOutputVideoFormat=20\nOutputAudioFormat=1\n"
                              "OutputAVIPreset=99\nOutputMP3Preset=4\nOutputiPadPreset=-3\n");
    TAppWindows w = StartApplication({"dvdripper"});
    ASSERT_TRUE(w.FormMain->CreationCompleted());
    TFormatPanel* panel = w.FormMain->FormatPanel;
    EXPECT_EQ(panel->LabelFormat->text(), "");
    EXPECT_EQ(panel->ButtonChoose->text(), "...");
    for (QPushButton* b :
         {panel->ButtonToFormatVideo, panel->ButtonToFormatDevice, panel->ButtonToFormatAudio})
        EXPECT_TRUE(b->isEnabled());
    for (int f = 0; f < 9; ++f)
        EXPECT_TRUE(panel->FormatButton(0, f)->isEnabled()) << f;
    EXPECT_FALSE(panel->FormatButton(2, 1)->isEnabled());
    EXPECT_EQ(panel->PresetList(0, 0)->currentIndex(), -1);
    EXPECT_EQ(panel->PresetList(2, 1)->currentIndex(), -1); // MP3 has 4 presets: 0 to 3
    EXPECT_EQ(GlobalVars.OutputFormatClass, 3);
    EXPECT_EQ(GlobalVars.OutputVideoFormat, 20);
    EXPECT_EQ(GlobalVars.OutputAVIPreset, -1);
    EXPECT_EQ(GlobalVars.OutputMP3Preset, -1);
    EXPECT_EQ(GlobalVars.OutputiPadPreset, -1);
    EXPECT_EQ(GlobalVars.OutputWAVPreset, 3); // not in the file: first use
    EXPECT_EQ(formats::FormatExtension(GlobalVars.OutputFormatClass, GlobalVars.OutputVideoFormat), "");

    EXPECT_TRUE(w.FormMain->close());
    const TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger("System", "OutputFormatClass", -1), 3);
    EXPECT_EQ(ini.ReadInteger("System", "OutputVideoFormat", -1), 20);
    EXPECT_EQ(ini.ReadInteger("System", "OutputAVIPreset", 0), -1);
}
