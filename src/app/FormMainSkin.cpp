// The main window's output folder controls and its skin: bitmaps, frame and the places of the layout
// variant.

#include "app/FormMain.h"

#include "app/DesktopFuncs.h"
#include "app/FormatPanel.h"
#include "app/PreviewController.h"
#include "app/TitleCatalogue.h"
#include "core/globals.h"
#include "player/FFPlay.h"
#include "player/PreviewPanel.h"
#include "ui/Skin.h"
#include "ui/SkinButton.h"
#include "ui/SkinControls.h"
#include "ui/SkinFrame.h"
#include "ui/SkinLayout.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace app {

void TFormMain::BuildOutputControls() {
    const auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    LabelCopyAs = label("LabelCopyAs", "Copy as:");
    LabelCopyAs->setBuddy(FormatPanel->ButtonChoose);
    LabelTarget = label("LabelTarget", "Target:");
    EditOutputDir = new QLineEdit(this);
    EditOutputDir->setObjectName("EditOutputDir");
    EditOutputDir->setAccessibleName("Output folder");
    LabelTarget->setBuddy(EditOutputDir);
    FormatPanel->EditOutputDir = EditOutputDir;
    ButtonBrowse = new ui::TSkinButton("Select output location", "Browse...", this);
    ButtonBrowse->setObjectName("ButtonBrowse");
    ButtonFindTarget = new ui::TSkinButton("Find target folder", "Find Target", this);
    ButtonFindTarget->setObjectName("ButtonFindTarget");
    CheckSeparateFiles = new ui::TSkinCheckBox("One file per title", this);
    CheckSeparateFiles->setObjectName("CheckSeparateFiles");
    CheckSeparateFiles->setToolTip("Rip each ticked title to a file of its own (named after the disc with "
                                   "_Title_NN) instead of joining them into one file");
    connect(CheckSeparateFiles, &QCheckBox::toggled, this,
            [](bool checked) { GlobalVars.SeparateFiles = checked; });
    connect(ButtonBrowse, &QPushButton::clicked, this, &TFormMain::ButtonBrowseClick);
    connect(ButtonFindTarget, &QPushButton::clicked, this, &TFormMain::ButtonFindTargetClick);
    BrowseOutputFolder = [this](const std::string& title, std::string& folder) {
        return BrowseForFolder(this, folder, title);
    };
    OpenOutputFolder = [](const std::string& target) { ShellOpen(target); };
}

void TFormMain::ButtonBrowseClick() {
    if (CheckNotConverting()) return;
    std::string folder = GlobalVars.OutputFileDir;
    if (!BrowseOutputFolder || !BrowseOutputFolder("Please select a folder", folder)) return;
    GlobalVars.OutputFileDir = IncludeBackslash(folder);
    EditOutputDir->setText(QString::fromStdString(GlobalVars.OutputFileDir));
    EditOutputDir->setCursorPosition(0);
}

void TFormMain::ButtonFindTargetClick() {
    if (OpenOutputFolder) OpenOutputFolder(EditOutputDir->text().toStdString());
}

namespace {

// Takes a container's controls out of its layout onto the window, where the skin places them.
void MoveChildrenTo(QWidget* container, QWidget* window) {
    delete container->layout();
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow()) continue; // menus stay with their owner
        const bool hidden = w->isHidden();
        w->setParent(window);
        w->setVisible(!hidden);
    }
}

} // namespace

void TFormMain::DressWithSkin() {
    auto skin = std::make_unique<ui::TSkin>(ui::TSkin::Load(GlobalVars.ResourceFolder, GlobalVars.Skin));
    const ui::TSkin& s = *skin;

    // Bitmaps of the image buttons. They say what the buttons do: only the buttons with a text of
    // their own keep their caption, the others are named by their hints.
    const std::pair<QPushButton*, const char*> sets[] = {
        {ButtonMin, "min"},
        {ButtonClose, "close"},
        {ButtonHelp, "help"},
        {Catalogue->ButtonLoadDVD, "loaddvd"},
        {Catalogue->ButtonLoadDVDFolder, "loaddvdfolder"},
        {Catalogue->ButtonEntrieDisc, "entriedisc"},
        {Catalogue->ButtonMainMovie, "mainmovie"},
        {FormatPanel->ButtonChoose, "choose"},
        {ButtonBrowse, "browse"},
        {ButtonFindTarget, "browse"},
        {ButtonConvertStart, "start"},
        {Preview->ButtonPlay, "play"},
        {Preview->ButtonPause, "pause"},
        {Preview->ButtonStop, "stop"},
        {Preview->ButtonShot, "Snapshoot"},
    };
    for (const auto& [button, set] : sets) {
        auto* b = static_cast<ui::TSkinButton*>(button);
        b->SetImages(s.Button(set));
        b->setIcon(QIcon());
        if (b != FormatPanel->ButtonChoose && b != ButtonBrowse && b != ButtonFindTarget)
            b->SetCaption(QString());
    }
    const ui::TButtonImages& volume = s.Button("valume");
    static_cast<ui::TSkinButton*>(Preview->ImageValume)->SetImages({volume.Normal, {}, {}, {}});
    static_cast<ui::TSkinButton*>(Preview->ImageValumeMute)->SetImages({volume.Over, {}, {}, {}});
    for (QPushButton* b : {Preview->ImageValume, Preview->ImageValumeMute})
        b->setIcon(QIcon());

    // Out of the layouts: the title list and its controls come onto the window; the preview area
    // keeps its controls (the picture panel belongs to it) and spans the places of them.
    delete layout();
    MoveChildrenTo(Catalogue, this);
    Catalogue->setGeometry(0, 0, 0, 0);
    addActions(Catalogue->actions()); // its shortcuts work anywhere on the window
    QRect area;
    for (const auto& [name, place] : s.Layout(ui::TSkinWindow::Main))
        if (Preview->Area->findChild<QWidget*>(name)) area |= place;
    Preview->Area->setMinimumSize(0, 0);
    Preview->Area->setGeometry(area);

    Frame = new ui::TSkinFrame(this, s.Frame(ui::TSkinWindow::Main), s.CaptionRect(ui::TSkinWindow::Main));
    Frame->SetCaptionColor(s.Colors().Caption);
    connect(Frame, &ui::TSkinFrame::Pressed, FormatPanel, &QWidget::hide);
    ui::ApplySkinLayout(s, ui::TSkinWindow::Main, this);
    // Without a playback the preview panel shows what the artwork draws at its place.
    Preview->PanelPlayer->SetEmptyPicture(
        s.Frame(ui::TSkinWindow::Main)
            .copy(QRect(Preview->PanelPlayer->mapTo(this, QPoint()), Preview->PanelPlayer->size())));

    // The output folder box in the skin's field colours, the link in a colour readable on the body.
    QPalette palette = EditOutputDir->palette();
    palette.setColor(QPalette::Base, s.Colors().Field);
    palette.setColor(QPalette::Text, s.Colors().Text.lightnessF() > 0.5 && s.Colors().Field.lightnessF() < 0.5
                                         ? s.Colors().Text
                                         : QColor(Qt::black));
    EditOutputDir->setPalette(palette);
    LabelMoreTools->setText(QString("<a href=\"#\" style=\"color: %1\">more free tools...</a>")
                                .arg(ui::LinkColor(s.Colors()).name()));
    // What the variant hides stays hidden.
    Preview->VolumeControlsShown = !ui::HiddenControls(s.Variant()).contains("ImageValume");
    // The drop-down format panel in the skin's colours.
    FormatPanel->DressWithSkin(s.Colors());
    // The player draws the preview picture into a window of its own, which no sibling can cover: while
    // the panel drops down over it, the picture steps aside.
    FormatPanel->OnVisibleChanged = [this](bool shown) {
        const QRect picture(Preview->PanelPlayer->mapTo(this, QPoint()), Preview->PanelPlayer->size());
        Preview->PanelPlayer->setVisible(!shown || !FormatPanel->geometry().intersects(picture));
    };
    FormatPanel->raise();
    skin_ = std::move(skin);
}

} // namespace app
