#include "app/FormMain.h"

#include "app/AppStart.h"
#include "app/DesktopFuncs.h"
#include "app/FormAbout.h"
#include "app/FormLog.h"
#include "app/FormProgress.h"
#include "app/FormatPanel.h"
#include "app/HelpLinkFuncs.h"
#include "app/PreviewController.h"
#include "app/Previewer.h"
#include "app/TitleCatalogue.h"
#include "app/WindowPlacement.h"
#include "core/Brand.h"
#include "core/globals.h"
#include "dvd/DVDPlugIn.h"
#include "encoder/FFEncode.h"
#include "player/FFPlay.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "ui/Skin.h"
#include "ui/SkinButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

TFormMain::TFormMain(QWidget* parent) : QWidget(parent) {
    setObjectName("FormMain");
    // The application's logger replaces any automatic one before the libraries are bound; library
    // errors and the components' errors and warnings (such as the tracks a join leaves out) reach the
    // log window.
    FFLogger = std::make_unique<TFFLogger>();
    FFLogger->SetLogLevel(llWarning);
    FFLogger->SetLibraryLogLevel(llError); // the libraries warn about every odd packet
    Job = std::make_unique<TConvertJob>(*this);
    // The progress window's preview shows the frames in a window of the desktop.
    Job->Encoder().SetPreviewWindowFactory([] { return std::make_unique<TPreviewer>(); });
    BuildControls();
    resize(ClientWidth, ClientHeight);
    FormCreate();
}

TFormMain::~TFormMain() {
    // The panel's hook reaches the preview, which goes before the panel.
    if (FormatPanel) FormatPanel->OnVisibleChanged = nullptr;
}

void TFormMain::BuildControls() {
    const auto button = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new ui::TSkinButton(hint, caption, this);
        b->setObjectName(name);
        return b;
    };
    ButtonHelp = button("ButtonHelp", "Help", "Manual");
    ButtonMin = button("ButtonMin", "Minimize", "Minimize");
    ButtonClose = button("ButtonClose", "Close", "Close");
    connect(ButtonHelp, &QPushButton::clicked, this, &TFormMain::ButtonHelpClick);
    connect(ButtonMin, &QPushButton::clicked, this, &TFormMain::ButtonMinClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TFormMain::ButtonCloseClick);

    LabelMoreTools = new QLabel("<a href=\"#\">more free tools...</a>", this);
    LabelMoreTools->setObjectName("LabelMoreTools");
    LabelMoreTools->setCursor(Qt::PointingHandCursor);
    LabelMoreTools->setVisible(false);
    connect(LabelMoreTools, &QLabel::linkActivated, this, [this] { LabelMoreToolsClick(); });

    PopupMenuHelp = new QMenu(this);
    PopupMenuHelp->setObjectName("PopupMenuHelp");
    const auto item = [this](const char* caption, void (TFormMain::*handler)()) {
        QAction* a = PopupMenuHelp->addAction(caption);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    menuHelpContent = item("Help Content", &TFormMain::menuHelpContentClick);
    menuHelpContent->setShortcut(Qt::Key_F1);
    menuHelpContent->setShortcutContext(Qt::WindowShortcut);
    addAction(menuHelpContent); // F1 works without opening the menu
    menuHowTo = item("How Tos && Tutorial Videos...", &TFormMain::menuHowToClick);
    PopupMenuHelp->addSeparator();
    menuHomePage = item("Home Page...", &TFormMain::menuHomePageClick);
    menuMoreFreeTools = item("More Free Tools...", &TFormMain::menuMoreFreeToolsClick);
    menuMoreFreeTools->setVisible(false);
    PopupMenuHelp->addSeparator();
    menuCheckUpdates = item("Check for Updates...", &TFormMain::menuCheckUpdatesClick);
    menuContact = item("Contact Technical Support...", &TFormMain::menuContactClick);
    PopupMenuHelp->addSeparator();
    menuLog = item("Log...", &TFormMain::menuLogClick);
    PopupMenuHelp->addSeparator();
    menuAbout = item("About...", &TFormMain::menuAboutClick);

    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(ButtonHelp);
    top->addWidget(ButtonMin);
    top->addWidget(ButtonClose);
    Catalogue = new dvd::TTitleCatalogue(this);
    Catalogue->setObjectName("Catalogue");
    Catalogue->CheckConverting = [this] { return Converting; };
    Catalogue->OnLogLine = [this](const std::string& line) {
        if (formLog_) formLog_->AddLogLine(line);
    };
    Catalogue->OnClearLog = [this] {
        if (formLog_) formLog_->ClearLog();
    };
    Catalogue->BrowseDVDFolder = [](std::string& folder) {
        return BrowseForDVDFolder("Select DVD Folder", "", folder);
    };

    FormatPanel = new TFormatPanel(this, GlobalVars);
    FormatPanel->CheckConverting = [this] { return Converting; };
    FormatPanel->OnFormatChosen = [this] {
        Catalogue->SetAllTracksOffered(ChosenFormatKeepsTracks(GlobalVars));
    };

    ButtonConvertStart = button("ButtonConvertStart", "Start ripping", "Start ripping");
    ButtonConvertStart->setEnabled(false);
    connect(ButtonConvertStart, &QPushButton::clicked, this, &TFormMain::ButtonConvertStartClick);
    Catalogue->OnTickedChanged = [this](bool any) { ButtonConvertStart->setEnabled(any); };
    VEZazizu = std::make_unique<TVEZazizu>();
    Preview = std::make_unique<TPreviewController>(*VEZazizu, GlobalVars, this);
    Preview->OnLogLine = [this](const std::string& line) {
        if (formLog_) formLog_->AddLogLine(line);
    };
    Preview->SelectedTitleAddress = [this](std::string& address) {
        return Catalogue->SelectedTitleAddress(address);
    };
    Preview->TitlesListed = [this] { return Catalogue->lvTitles->topLevelItemCount() > 0; };
    Preview->CheckConverting = [this] { return Converting; };
    Preview->AttachTitleList(Catalogue->lvTitles, Catalogue->PopupMenuTitles, this);
    auto* middle = new QHBoxLayout;
    middle->addWidget(Catalogue, 1);
    middle->addWidget(Preview->Area, 0, Qt::AlignTop);

    BuildOutputControls();
    auto* format = new QHBoxLayout;
    format->addWidget(LabelCopyAs);
    format->addWidget(FormatPanel->LabelFormat);
    format->addWidget(FormatPanel->ButtonChoose, 1);
    auto* target = new QHBoxLayout;
    target->addWidget(LabelTarget);
    target->addWidget(EditOutputDir, 1);
    target->addWidget(ButtonBrowse);
    target->addWidget(ButtonFindTarget);
    auto* output = new QVBoxLayout;
    output->addLayout(format);
    output->addLayout(target);
    auto* start = new QVBoxLayout;
    start->addWidget(CheckSeparateFiles);
    start->addWidget(ButtonConvertStart);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(output, 1);
    bottom->addLayout(start);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    layout->addWidget(LabelMoreTools);
}

void TFormMain::AttachWindows(TFormLog* formLog, TFormProgress* formProgress) {
    formLog_ = formLog;
    formProgress_ = formProgress;
    if (formProgress_) {
        formProgress_->Job = Job.get();
        // A confirmed stop: the run has ended, the main window returns (the run's end follows).
        formProgress_->OnStopped = [this] { ReturnFromRun(); };
        // The progress window wears the main window's skin.
        if (skin_ && !formProgress_->Frame) formProgress_->DressWithSkin(*skin_);
    }
    if (formLog_) FFLogger->SetOnLog(formLog_->LoggerHandler(FFLogger.get()));
}

void TFormMain::FormCreate() {
    try {
        creationCompleted_ = CreationSteps();
    } catch (const std::exception& e) {
        // The remaining steps are skipped; the window stays as far as it was set up.
        ShowErrorMessage(nullptr, e.what());
    }
}

bool TFormMain::CreationSteps() {
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    Preview->SettingSlider = false;
    Converting = false;

    // Back ends, each from ProgramFolder + "lib", in this order: the encoder's media libraries, the
    // player's media libraries and SDL (once the player exists), the DVD plug-in. A failing one is
    // reported and ends the creation here.
    const std::string libraryFolder = ProgramFolder + "lib";
    if (!MediaLibrariesLoaded(EncoderLibraries)) {
        SetLibraryFolder(libraryFolder);
        if (!LoadMediaLibraries(EncoderLibraries)) throw std::runtime_error(LoaderLastError());
    }
    if (!VEZazizu->AVLibLoaded() && !VEZazizu->LoadAVLib(libraryFolder, false))
        throw std::runtime_error(VEZazizu->LastErrorMessage());
    // Without SDL there is no preview, but ripping still works: the reason goes to the log only (no
    // box) and the creation goes on.
    if (!VEZazizu->SDLLoaded() && !VEZazizu->LoadSDLLib(libraryFolder))
        startLogLines_.push_back(VEZazizu->LastErrorMessage());
    if (!DVDPlugInLoaded() && !LoadDVDPlugIn(libraryFolder, DVDPlugInInitText))
        throw std::runtime_error(DVDPlugInLastError());

    // Title list and controls (no title selected, so the title controls are disabled), the drive
    // menu. The snapshot dialog and the start button join here with the preview and the conversion.
    Catalogue->BuildDriveMenu();

    // Brand keys.
    const TBrandInfo brand = ReadBrandFile(BrandFileName());
    ApplyBrandKeys(brand, ProgramFolder, GlobalVars);
    FormatPanel->ApplyBrandSwitches(brand);
    // The skin of the brand's resource folder; a missing bitmap ends the creation here.
    DressWithSkin();

    // Settings.
    GlobalVars.SettingsFolder = MakeSettingsFolder(ApplicationTitle());
    ResetSettings(GlobalVars);
    settingsExisted_ = LoadSettings(GlobalVars);
    if (!settingsExisted_) {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    }
    LoadWindowPlacement("Form", this);

    CheckSeparateFiles->setChecked(GlobalVars.SeparateFiles);
    // Player volume and volume slider from the settings.
    Preview->LoadVolume();
    // The format choices onto the panel; the preset click shows the current choice and brings the
    // record in line with the lists.
    FormatPanel->ShowFormatChoices();
    FormatPanel->ImageComboBox3GPPresetsClick();

    QMetaObject::invokeMethod(this, &TFormMain::FirstShow, Qt::QueuedConnection);
    return true;
}

void TFormMain::SetStartSource(const QString& argument) {
    StartSource.clear();
    if (argument.isEmpty()) return;
    const QFileInfo info(argument);
    if (!info.exists()) {
        startLogLines_.push_back("The DVD source given on the command line does not exist: " +
                                 argument.toStdString());
        return;
    }
    StartSource = info.isDir() ? IncludeBackslash(info.absoluteFilePath().toStdString())
                               : info.absoluteFilePath().toStdString();
    startLogLines_.push_back("DVD source to load at start: " + StartSource);
}

void TFormMain::FirstShow() {
    show();
    LabelMoreTools->setVisible(true);
    menuMoreFreeTools->setVisible(true);
    if (formLog_)
        for (const std::string& line : startLogLines_)
            formLog_->AddLogLine(line);
    startLogLines_.clear();
    // A source named on the command line loads as a chosen DVD folder does.
    if (creationCompleted_ && !StartSource.empty() && Catalogue->LoadTitles(StartSource))
        Catalogue->ButtonEntrieDiscClick();
}

void TFormMain::menuHelpContentClick() {
    ShellOpen(HelpContentURL(ApplicationTitle()));
}
void TFormMain::menuHowToClick() {
    ShellOpen(HowToURL(ApplicationTitle()));
}
void TFormMain::menuHomePageClick() {
    ShellOpen(HomePageURL(ApplicationTitle()));
}
void TFormMain::menuMoreFreeToolsClick() {
    ShellOpen(MoreToolsURL(ApplicationTitle()));
}
void TFormMain::LabelMoreToolsClick() {
    ShellOpen(MoreToolsURL(ApplicationTitle()));
}
void TFormMain::menuCheckUpdatesClick() {
    ShellOpen(CheckUpdatesURL(ApplicationTitle()));
}
void TFormMain::menuContactClick() {
    ShellOpen(ContactURL(ApplicationTitle()));
}

void TFormMain::menuLogClick() {
    if (!formLog_) return;
    formLog_->show();
    formLog_->raise();
}

void TFormMain::menuAboutClick() {
    ShowAboutWindow(this);
}

void TFormMain::ButtonHelpClick() {
    if (CheckNotConverting()) return;
    PopupMenuHelp->popup(ButtonHelp->mapToGlobal(ButtonHelp->rect().bottomLeft()));
}

void TFormMain::ButtonMinClick() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->showMinimized();
}

void TFormMain::ButtonCloseClick() {
    close();
}

bool TFormMain::FormCloseQuery() {
    // Closing is always allowed: a running task is stopped (its file keeps what was written) and
    // waited for, without its events reaching the windows any more.
    Job->Detach();
    FFLogger->SetOnLog(nullptr);
    Job->Stop();
    Converting = false;
    if (formProgress_) formProgress_->hide();
    return true;
}

void TFormMain::FormClose() {
    // The encoder's and the logger's handlers went in FormCloseQuery; the player's go here.
    Preview->Detach();
    try {
        SaveSettings(GlobalVars);
        SaveWindowPlacement("Form", this);
        SaveWindowPlacement("FormLog", formLog_);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, e.what());
    }
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit MainWindowClosed();
}

} // namespace app
