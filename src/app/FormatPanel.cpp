/*
 * Drives a panel on the main window that opens upward from ButtonChoose for choosing the output
 * class, the format and the preset. The constructor makes one class button per format class and
 * one tab page per class. Each page holds a button and a preset combo box for every format in that
 * class's table, and the tab bar is hidden, so pages change only through ClassButtonClick. Clicks
 * write the class and format numbers into the record vars_. StoreFormatChoices copies every list's
 * preset index and the output directory into the record, and ShowFormatChoices does the reverse,
 * with showingChoices_ holding back ShowChosenFormat until the whole record has been applied. An
 * event filter on the whole application hides the panel when the main window is pressed anywhere
 * else.
 */
#include "app/FormatPanel.h"

#include "core/Brand.h"
#include "core/UtilFuncs.h"
#include "core/formats/OutputFormats.h"
#include "core/globals.h"
#include "ui/NamedComboBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinGrid.h"
#include "ui/SkinLayout.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace app {

namespace {

// Indexed by class number, the same number ClassButtonClick stores in OutputFormatClass.
constexpr std::array<const char*, 3> ClassCaptions{"Video", "Device", "Audio"};

// The settings field of each format's chosen preset, in the numbering of the format tables.
// The record's format number of a class.
uint8_t* ClassFormatField(TGlobalVars& vars, int cls) {
    // Any number that is not a class gives nullptr, which ShowChosenFormat checks before reading.
    switch (cls) {
    case formats::fcVideo:
        return &vars.OutputVideoFormat;
    case formats::fcDevice:
        return &vars.OutputDeviceFormat;
    case formats::fcAudio:
        return &vars.OutputAudioFormat;
    default:
        return nullptr;
    }
}

bool ValidClass(int cls) {
    // Every per-class array here has FormatClassCount entries, so this check guards each index
    // that comes from outside.
    return cls >= 0 && cls < formats::FormatClassCount;
}

} // namespace

TFormatPanel::TFormatPanel(QWidget* mainWindow, TGlobalVars& vars)
    : QWidget(mainWindow), vars_(vars), mainWindow_(mainWindow) {
    setObjectName("PanelFormat");
    setAutoFillBackground(true);
    resize(PanelWidth, PanelHeight);

    // ButtonChoose and LabelFormat are children of the main window, not of the panel, so they stay
    // visible while the panel is hidden.
    ButtonChoose = new ui::TSkinButton("Select output format and quality", "...", mainWindow);
    ButtonChoose->setObjectName("ButtonChoose");
    connect(ButtonChoose, &QPushButton::clicked, this, &TFormatPanel::ButtonChooseClick);
    LabelFormat = new QLabel(mainWindow);
    LabelFormat->setObjectName("LabelFormat");

    const std::array<const char*, 3> classNames{"ButtonToFormatVideo", "ButtonToFormatDevice",
                                                "ButtonToFormatAudio"};
    for (int c = 0; c < formats::FormatClassCount; ++c) {
        auto* b = new QPushButton(ClassCaptions[c], this);
        b->setObjectName(classNames[c]);
        b->setGeometry(ui::ClassButtonCell(c));
        // The lambda captures c, so one handler serves every class button.
        connect(b, &QPushButton::clicked, this, [this, c] { ClassButtonClick(c); });
        classButtons_[c] = b;
    }
    ButtonToFormatVideo = classButtons_[0];
    ButtonToFormatDevice = classButtons_[1];
    ButtonToFormatAudio = classButtons_[2];

    PageControlFormat = new QTabWidget(this);
    PageControlFormat->setObjectName("PageControlFormat");
    PageControlFormat->tabBar()->hide(); // pages change only through the class buttons
    // The pages start below the class buttons; ApplyBrandSwitches may move them up.
    PageControlFormat->setGeometry(0, ui::PagesTopBelowClasses, PanelWidth,
                                   PanelHeight - ui::PagesTopBelowClasses);
    for (int c = 0; c < formats::FormatClassCount; ++c)
        BuildPage(c, ClassCaptions[c]);

    // The panel starts hidden; ButtonChooseClick shows it.
    hide();
    // A press anywhere else on the main window hides the panel.
    qApp->installEventFilter(this);
}

void TFormatPanel::showEvent(QShowEvent* event) {
    // OnVisibleChanged runs after the base handler on every show and hide, including a hide from
    // eventFilter or a preset click.
    QWidget::showEvent(event);
    if (OnVisibleChanged) OnVisibleChanged(true);
}

void TFormatPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (OnVisibleChanged) OnVisibleChanged(false);
}

void TFormatPanel::DressWithSkin(const ui::TSkinColors& Colors) {
    const QPalette palette = ui::DropDownPalette(Colors);
    setPalette(palette);
    // The window's dressing gave every label a text colour of its own; the panel's labels take the
    // panel's. The lists' drop-downs are windows of their own and need the palette too.
    for (QLabel* label : findChildren<QLabel*>())
        label->setPalette(palette);
    for (QComboBox* list : findChildren<QComboBox*>())
        list->view()->setPalette(palette);
    border_ = ui::DropDownBorder(Colors);
    update();
}

void TFormatPanel::paintEvent(QPaintEvent* Event) {
    QWidget::paintEvent(Event);
    // border_ stays an invalid colour until DressWithSkin sets it, and until then no border is
    // drawn.
    if (!border_.isValid()) return;
    QPainter painter(this);
    painter.setPen(border_);
    // The -1 on each side keeps a 1-pixel pen inside the widget. For a 200x100 panel, the
    // rectangle's edges fall on pixels 0 to 199 and 0 to 99.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TFormatPanel::~TFormatPanel() {
    // The filter was installed on the whole application, so it is removed here; otherwise it would
    // be called on a destroyed object.
    qApp->removeEventFilter(this);
}

void TFormatPanel::BuildPage(int cls, const char* caption) {
    auto* page = new QWidget;
    page->setObjectName(QString("TabSheet") + caption);
    // The pages are added in class order, so a page's tab index equals its class number, which
    // LayOutPage and ClassButtonClick rely on.
    PageControlFormat->addTab(page, caption);

    auto* label = new QLabel("Presets:", page);
    label->setObjectName(QString("LabelPresets") + caption);
    auto* stack = new QStackedWidget(page);
    stack->setObjectName(QString("PresetLists") + caption);
    presetStacks_[cls] = stack;

    for (const formats::TFormatInfo& format : formats::FormatsOfClass(cls)) {
        const int f = format.Number;
        auto* button = new QPushButton(format.Name, page);
        button->setObjectName(QString("ButtonFormat") + format.Name);
        button->setToolTip(format.Name);
        // The buttons and lists are stored by their position in the class's table, but the click
        // passes format.Number. FormatButtonClick therefore reaches the matching list only where
        // each format's Number equals its position.
        connect(button, &QPushButton::clicked, this, [this, cls, f] { FormatButtonClick(cls, f); });
        formatButtons_[cls].push_back(button);

        // Filled once, in the order of the format's table.
        auto* list = new ui::TNamedComboBox(stack);
        list->setObjectName(QString("ImageComboBox") + format.Name + "Presets");
        list->setAccessibleName(QString(format.Name) + " presets");
        for (const formats::TPresetRow& row : format.Presets)
            list->addItem(QString::fromUtf8(row.Text));
        // No preset is chosen until ShowFormatChoices sets one from the record; until then
        // ShowChosenFormat leaves ButtonChoose empty.
        list->setCurrentIndex(-1);
        // activated fires only on a pick by the user, and every list shares this one handler.
        connect(list, &QComboBox::activated, this, &TFormatPanel::ImageComboBox3GPPresetsClick);
        // A selection changed without a click (keys, the wheel) is what a start takes too.
        connect(list, &QComboBox::currentIndexChanged, this, [this] { ShowChosenFormat(); });
        stack->addWidget(list);
        presetLists_[cls].push_back(list);
    }
    LayOutPage(cls);
}

void TFormatPanel::LayOutPage(int cls) {
    // The page width is the tab widget's current width less 4.
    LayOutPage(cls, PageControlFormat->width() - 4);
}

void TFormatPanel::LayOutPage(int cls, int pageWidth) {
    QWidget* page = PageControlFormat->widget(cls);
    std::vector<bool> shown;
    for (QPushButton* b : formatButtons_[cls])
        shown.push_back(!b->isHidden());
    const std::vector<std::optional<QRect>> cells = ui::FormatButtonCells(shown, pageWidth);
    // At least two rows of button space are always kept above the presets label, so the label
    // never moves up when fewer buttons are shown.
    int bottom = ui::FormatFirstTop + 2 * (ui::FormatCellHeight + ui::FormatGapY);
    for (size_t f = 0; f < cells.size(); ++f)
        if (cells[f]) {
            formatButtons_[cls][f]->setGeometry(*cells[f]);
            bottom = std::max(bottom, cells[f]->bottom() + 1 + ui::FormatGapY);
        }
    const int top = bottom + 2;
    // The only QLabel that BuildPage puts on a page is the presets label. The list sits 18 pixels
    // below it and is inset by FormatFirstLeft on both sides.
    page->findChild<QLabel*>()->setGeometry(ui::FormatFirstLeft, top, 120, 16);
    presetStacks_[cls]->setGeometry(ui::FormatFirstLeft, top + 18, pageWidth - 2 * ui::FormatFirstLeft, 26);
}

void TFormatPanel::LayOutFormatButtons(int pageWidth) {
    for (int c = 0; c < formats::FormatClassCount; ++c)
        LayOutPage(c, pageWidth);
}

QPushButton* TFormatPanel::FormatButton(int cls, int format) const {
    // Any class or format out of range gives nullptr instead of an index outside the array.
    if (!ValidClass(cls) || format < 0 || format >= static_cast<int>(formatButtons_[cls].size()))
        return nullptr;
    return formatButtons_[cls][format];
}

QComboBox* TFormatPanel::PresetList(int cls, int format) const {
    if (!ValidClass(cls) || format < 0 || format >= static_cast<int>(presetLists_[cls].size()))
        return nullptr;
    return presetLists_[cls][format];
}

QComboBox* TFormatPanel::FrontPresetList(int cls) const {
    // The list in front is the one FormatButtonClick last brought forward.
    return ValidClass(cls) ? qobject_cast<QComboBox*>(presetStacks_[cls]->currentWidget()) : nullptr;
}

void TFormatPanel::ApplyBrandSwitches(const TBrandInfo& brand) {
    // Each brand array is read at every format position of its class, so it needs at least as many
    // entries as the class has buttons.
    const std::array<const bool*, 3> switches{brand.Video.data(), brand.Device.data(), brand.Audio.data()};
    std::array<bool, 3> offered{};
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (size_t f = 0; f < formatButtons_[c].size(); ++f) {
            formatButtons_[c][f]->setVisible(switches[c][f]);
            // A class counts as offered once any of its formats is switched on. Example: with
            // every device format off, offered is {true, false, true}.
            offered[c] = offered[c] || switches[c][f];
        }
    // A class without a format loses its button; the others close up from the left. With one class
    // left there is nothing to choose between: no class button, the pages move up.
    const ui::TClassGrid grid = ui::ClassButtonGrid(offered);
    for (int c = 0; c < formats::FormatClassCount; ++c) {
        classButtons_[c]->setVisible(grid.Visible[c]);
        if (grid.Visible[c]) classButtons_[c]->setGeometry(grid.Cells[c]);
    }
    PageControlFormat->setGeometry(0, grid.PagesTop, PanelWidth, PanelHeight - grid.PagesTop);
    // The pages are laid out again because hidden format buttons free their cells.
    for (int c = 0; c < formats::FormatClassCount; ++c)
        LayOutPage(c);
}

void TFormatPanel::ButtonChooseClick() {
    // While a conversion runs, the panel neither opens nor closes.
    if (CheckConverting && CheckConverting()) {
        QMessageBox::information(mainWindow_, QGuiApplication::applicationDisplayName(),
                                 "Please stop converting first.");
        return;
    }
    const QPoint button = ButtonChoose->mapTo(mainWindow_, QPoint(0, 0));
    // The geometry is worked out on every click, so the panel's bottom edge meets the top of
    // ButtonChoose. For a button at y 400, the panel's top is at 400 minus PanelHeight.
    setGeometry(button.x(), button.y() - PanelHeight, PanelWidth, PanelHeight);
    if (isVisible()) {
        hide();
        lower();
    } else {
        raise();
        show();
    }
}

void TFormatPanel::ClassButtonClick(int cls) {
    if (!ValidClass(cls)) return;
    for (int c = 0; c < formats::FormatClassCount; ++c)
        classButtons_[c]->setEnabled(c != cls); // the disabled one marks the current class
    PageControlFormat->setCurrentIndex(cls);
    // Only the class is stored; each class keeps its own format field, so switching classes does
    // not lose formats.
    vars_.OutputFormatClass = static_cast<uint8_t>(cls);
    ShowChosenFormat();
}

void TFormatPanel::FormatButtonClick(int cls, int format) {
    QComboBox* list = PresetList(cls, format);
    if (!list) return;
    // The clicked format's button is disabled as a mark, and its list comes to the front of the
    // class's stack.
    for (size_t f = 0; f < formatButtons_[cls].size(); ++f)
        formatButtons_[cls][f]->setEnabled(static_cast<int>(f) != format);
    presetStacks_[cls]->setCurrentWidget(list);
    *ClassFormatField(vars_, cls) = static_cast<uint8_t>(format); // the class itself stays
    ShowChosenFormat();
}

void TFormatPanel::ImageComboBox3GPPresetsClick() {
    // The panel closes before the choices are stored. Every list is stored, not only the one that
    // was clicked.
    hide();
    StoreFormatChoices();
    ShowChosenFormat(); // the current class's current format, whichever list was clicked
}

void TFormatPanel::ShowChosenFormat() {
    // This returns at once while ShowFormatChoices is applying the record. It also shows nothing
    // when the class has no field, or when the stored format has no table entry or no list.
    if (showingChoices_) return;
    const int cls = vars_.OutputFormatClass;
    const uint8_t* formatField = ClassFormatField(vars_, cls);
    if (!formatField) return;
    const formats::TFormatInfo* format = formats::FindFormat(cls, *formatField);
    QComboBox* list = PresetList(cls, *formatField);
    if (!format || !list) return;
    LabelFormat->setText(format->Label);
    // With no preset chosen, the button's text is cleared.
    ButtonChoose->setText(list->currentIndex() < 0 ? QString() : list->currentText());
    if (OnFormatChosen) OnFormatChosen();
}

void TFormatPanel::StoreFormatChoices() {
    // The directory goes through IncludeBackslash before it is stored.
    if (EditOutputDir) vars_.OutputFileDir = IncludeBackslash(EditOutputDir->text().toStdString());
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (size_t f = 0; f < presetLists_[c].size(); ++f)
            *PresetField(vars_, c, static_cast<int>(f)) = presetLists_[c][f]->currentIndex();
}

void TFormatPanel::ShowFormatChoices() {
    // The row is shown once, from the whole record, rather than after each control set here.
    showingChoices_ = true;
    if (EditOutputDir) {
        EditOutputDir->setText(QString::fromStdString(vars_.OutputFileDir));
        EditOutputDir->setCursorPosition(0); // the start of a long path shows
    }
    // The class comes first, then each class's format, which brings its list to the front, then
    // each list's preset. ClassButtonClick, FormatButtonClick and setCurrentIndex all reach
    // ShowChosenFormat, and each of those calls returns at once while the flag is set.
    if (ValidClass(vars_.OutputFormatClass)) {
        ClassButtonClick(vars_.OutputFormatClass);
    } else {
        for (QPushButton* b : classButtons_) // no class is chosen
            b->setEnabled(true);
    }
    for (int c = 0; c < formats::FormatClassCount; ++c) {
        const int format = *ClassFormatField(vars_, c);
        if (PresetList(c, format)) {
            FormatButtonClick(c, format);
        } else {
            for (QPushButton* b : formatButtons_[c]) // no format is chosen
                b->setEnabled(true);
        }
        for (size_t f = 0; f < presetLists_[c].size(); ++f) {
            const int32_t preset = *PresetField(vars_, c, static_cast<int>(f));
            QComboBox* list = presetLists_[c][f];
            // An out-of-range stored preset becomes -1. Example: a stored 7 for a list of 5 items
            // leaves no preset chosen.
            list->setCurrentIndex(preset >= 0 && preset < list->count() ? preset : -1);
        }
    }
    showingChoices_ = false;
    // The flag is cleared first, so this last call does the single update of the label and button.
    ShowChosenFormat();
}

bool TFormatPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // A press in another window, such as a combo box's drop-down, does not hide the panel.
        // Presses on ButtonChoose are left to ButtonChooseClick; otherwise the press would hide
        // the panel and the click would show it again.
        if (w && w->window() == mainWindow_->window() && w != this && !isAncestorOf(w) && w != ButtonChoose)
            hide();
    }
    // The press is never consumed, so the widget that was pressed still gets it.
    return QWidget::eventFilter(watched, event);
}

} // namespace app
