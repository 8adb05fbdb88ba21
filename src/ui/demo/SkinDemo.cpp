// Shows the windows of a resource folder as the application dresses them, with stand-in content,
// and a sheet of every image button's states: for looking at a skin.
//   skindemo FOLDER VARIANT [TITLE]

#include "ui/Skin.h"
#include "ui/SkinButton.h"
#include "ui/SkinControls.h"
#include "ui/SkinFrame.h"
#include "ui/SkinLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

using namespace ui;

// Creates a skin button as a child of parent, so Qt's parent ownership deletes it with the window.
// The returned pointer lets a caller adjust one button further, as the disabled main-movie button
// and the two volume buttons do.
TSkinButton* Button(QWidget* parent, const TSkin& skin, const char* name, const char* set, const char* hint,
                    const char* caption = "") {
    auto* b = new TSkinButton(hint, caption, parent);
    b->setObjectName(name);
    // The button takes the whole image set the skin holds under the set name. Several buttons may
    // share one set, as the browse pair does.
    b->SetImages(skin.Button(set));
    return b;
}

// Same pattern as Button for plain labels: the parent owns the label, and the object name is the
// handle the window's named lookups match.
QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Every child is parented to w, so dropping the returned pointer frees the whole window. All
// children must exist before ApplySkinLayout runs near the end, and each carries the object name
// used for it.
std::unique_ptr<QWidget> MainWindow(const TSkin& skin, const QString& title) {
    auto window = std::make_unique<QWidget>();
    QWidget* w = window.get();
    w->setWindowTitle(title);
    // The frame draws the main window's frame image, with its caption area at the rectangle the
    // skin gives for that window.
    auto* frame = new TSkinFrame(w, skin.Frame(TSkinWindow::Main), skin.CaptionRect(TSkinWindow::Main));
    frame->SetCaptionColor(skin.Colors().Caption);
    Button(w, skin, "ButtonHelp", "help", "Manual");
    Button(w, skin, "ButtonMin", "min", "Minimize");
    Button(w, skin, "ButtonClose", "close", "Close");
    Button(w, skin, "ButtonLoadDVD", "loaddvd", "Load DVD disc");
    Button(w, skin, "ButtonLoadDVDFolder", "loaddvdfolder", "Load DVD folder");
    Button(w, skin, "ButtonEntrieDisc", "entriedisc", "Select all listed titles");
    // Disabling this button on purpose puts a disabled state on screen next to the enabled ones.
    Button(w, skin, "ButtonMainMovie", "mainmovie", "Select the main feature")->setEnabled(false);
    auto* list = new QTreeWidget(w);
    list->setObjectName("lvTitles");
    list->setRootIsDecorated(false);
    list->setHeaderLabels({"Title", "Length", "Chapters", "From", "To", "Audio", "Subtitle", "Deinterlace"});
    // Four rows. For i=0 the row reads "Title_01", "00:12:12", 4 chapters, from 1 to 4. For i=3 it
    // reads "Title_04", "00:33:12", 7 chapters, from 1 to 7. The arg call pads the number to two
    // decimal digits with '0'.
    for (int i = 0; i < 4; ++i) {
        auto* item = new QTreeWidgetItem(list, {QString("Title_%1").arg(i + 1, 2, 10, QChar('0')),
                                                QString("00:%1:12").arg(12 + i * 7), QString::number(4 + i),
                                                "1", QString::number(4 + i), "ID[0x80], en", "N/A", "No"});
        // Only the first row is ticked, so both check states are on screen at once.
        item->setCheckState(0, i == 0 ? Qt::Checked : Qt::Unchecked);
    }
    list->setCurrentItem(list->topLevelItem(0));
    Label(w, "LabelAudioTrack", "Audio Track:");
    (new QComboBox(w))->setObjectName("cboAudio");
    // The creating line keeps no pointer, so the box is found again by its object name. findChild
    // returns the first match, and the name occurs once in this window.
    w->findChild<QComboBox*>("cboAudio")->addItem("ID[0x80], en, AC3, 2 ch");
    Label(w, "LabelSubtitle", "Subtitle:");
    (new QComboBox(w))->setObjectName("cboSubtitle");
    w->findChild<QComboBox*>("cboSubtitle")->addItem("No subtitle");
    Label(w, "LabelChapter", "Chapter:");
    (new QSpinBox(w))->setObjectName("updFrom");
    Label(w, "LabelChapterTo", "to");
    (new QSpinBox(w))->setObjectName("updTo");
    (new TSkinCheckBox("Deinterlace", w))->setObjectName("chkDeinterlace");
    (new QWidget(w))->setObjectName("PanelPlayer");
    auto* position = new TSkinSlider("Position", w);
    position->setObjectName("TrackBarPlayer");
    position->setValue(35);
    Button(w, skin, "ButtonPlay", "play", "Play");
    Button(w, skin, "ButtonPause", "pause", "Pause");
    Button(w, skin, "ButtonStop", "stop", "Stop");
    Button(w, skin, "ButtonShot", "Snapshoot", "Snapshoot");
    // Both "valume" buttons first get the full set from Button. Each is then given a set whose
    // first image is one image of that set (Over for the mute button, Normal for the other), with
    // the other three left empty.
    const TButtonImages& volume = skin.Button("valume");
    Button(w, skin, "ImageValumeMute", "valume", "Mute")->SetImages({volume.Over, {}, {}, {}});
    Button(w, skin, "ImageValume", "valume", "Mute")->SetImages({volume.Normal, {}, {}, {}});
    auto* volumeSlider = new TSkinSlider("Volume", w);
    volumeSlider->setObjectName("TrackBarValume");
    volumeSlider->setRange(0, 100);
    volumeSlider->setValue(80);
    Label(w, "LabelCopyAs", "Copy as:");
    Label(w, "LabelFormat", "[MP4]");
    Button(w, skin, "ButtonChoose", "choose", "Select output format and quality",
           "H264 Normal Quality (480x272, 768 kbps)");
    Label(w, "LabelTarget", "Target:");
    auto* edit = new QLineEdit("/home/user/Videos/", w);
    edit->setObjectName("EditOutputDir");
    // The edit field takes the skin's Field color as its background. Text uses the skin's Text
    // color only for light text on a dark field. For example, text lightness 0.9 on field
    // lightness 0.2 keeps the skin color, while any field at 0.5 or lighter gets black text.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, skin.Colors().Field);
    palette.setColor(QPalette::Text,
                     skin.Colors().Text.lightnessF() > 0.5 && skin.Colors().Field.lightnessF() < 0.5
                         ? skin.Colors().Text
                         : QColor(Qt::black));
    edit->setPalette(palette);
    Button(w, skin, "ButtonBrowse", "browse", "Select output location", "Browse...");
    Button(w, skin, "ButtonFindTarget", "browse", "Find target folder", "Find Target");
    Button(w, skin, "ButtonConvertStart", "start", "Start ripping");
    // The label starts empty and is switched to rich text, so the link markup set after the layout
    // is rendered rather than shown as text.
    auto* more = Label(w, "LabelMoreTools", "");
    more->setTextFormat(Qt::RichText);
    ApplySkinLayout(skin, TSkinWindow::Main, w);
    // QColor::name() gives the "#rrggbb" form that the inline style needs.
    more->setText(QString("<a href=\"#\" style=\"color: %1\">more free tools...</a>")
                      .arg(LinkColor(skin.Colors()).name()));
    return window;
}

// Built like MainWindow, but with the progress window's frame, caption rectangle and button sets.
std::unique_ptr<QWidget> ProgressWindow(const TSkin& skin, const QString& title) {
    auto window = std::make_unique<QWidget>();
    QWidget* w = window.get();
    w->setWindowTitle(title);
    auto* frame =
        new TSkinFrame(w, skin.Frame(TSkinWindow::Progress), skin.CaptionRect(TSkinWindow::Progress));
    frame->SetCaptionColor(skin.Colors().Caption);
    Button(w, skin, "ButtonMin", "minP", "Minimize");
    Button(w, skin, "ButtonClose", "closeP", "Close");
    // Each entry holds an object name, a title text and a value text. For example, "LabelFPS"
    // gives a "LabelFPSTitle" label reading "Speed:" and a "LabelFPS" label reading "96.40 FPS".
    const char* pairs[][3] = {
        {"LabelEstimated", "Estimated time:", "00:21:40"},  {"LabelElapsed", "Elapsed time:", "00:08:12"},
        {"LabelTimeLeft", "Time left:", "00:13:28"},        {"LabelFPS", "Speed:", "96.40 FPS"},
        {"LabelOutputFileSize", "File size:", "212.55 MB"}, {"LabelTime", "Current time:", "00:31:05"}};
    for (const auto& pair : pairs) {
        // The UTF-8 buffer is a temporary that lives until the end of the full expression. Label
        // copies it into the object name before then.
        auto* t = Label(w, (QString(pair[0]) + "Title").toUtf8().constData(), pair[1]);
        // Only the title labels are registered as drag handles of the frame; the value labels are
        // not.
        frame->AddDragHandle(t);
        Label(w, pair[0], pair[2]);
    }
    auto* gauge = new TSkinGauge("Percentage written", w);
    gauge->setObjectName("ProgressBar");
    gauge->setValue(38);
    auto* sound = new TSkinCheckBox("&Play a sound when conversion is finished", w);
    sound->setObjectName("CheckBoxPlayASound");
    sound->setChecked(true);
    (new TSkinCheckBox("&Shut down the computer after all tasks are finished", w))
        ->setObjectName("CheckBoxShutdown");
    Button(w, skin, "ButtonPreview", "previewP", "Preview", "");
    Button(w, skin, "ButtonConvertResume", "resumeP", "Resume ripping");
    Button(w, skin, "ButtonConvertPause", "pauseP", "Pause ripping");
    Button(w, skin, "ButtonConvertStop", "cancel", "Stop ripping");
    // As in MainWindow, the layout is applied after every named child exists.
    ApplySkinLayout(skin, TSkinWindow::Progress, w);
    return window;
}

// Every bitmap set in its states side by side: normal, over, pressed, disabled.
std::unique_ptr<QWidget> StateSheet(const TSkin& skin) {
    // Lays out four images per button set, two sets lists in turn, in a grid that wraps every 11
    // rows.
    auto sheet = std::make_unique<QWidget>();
    sheet->setWindowTitle("Button states");
    // Without auto-fill the palette's Window color would not be painted behind the images.
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, QColor("#808890"));
    sheet->setPalette(palette);
    auto* grid = new QGridLayout(sheet.get());
    grid->setSpacing(4);
    int row = 0, column = 0;
    for (const auto* sets : {&MainButtonBitmaps(), &ProgressButtonBitmaps()})
        for (const TButtonBitmapSet& set : *sets) {
            // A parentless probe button, made anew for each set, only turns the set into its state
            // images. The pixmaps are copied into labels before the probe is destroyed.
            TSkinButton probe("", "", nullptr);
            probe.SetImages(skin.Button(set.Prefix));
            // The cast takes 0 to 3 as the four states, in the order of the comment above the
            // function.
            for (int s = 0; s < 4; ++s) {
                auto* l = new QLabel;
                QImage image = probe.StateImage(static_cast<TSkinButton::TState>(s));
                // Wide images are shrunk to 140 pixels, keeping their aspect: 280x40 becomes
                // 140x20.
                if (image.width() > 140) image = image.scaledToWidth(140, Qt::SmoothTransformation);
                l->setPixmap(QPixmap::fromImage(image));
                // Each set occupies four grid columns. Set group column 1 with state 2 lands in
                // grid column 6.
                grid->addWidget(l, row, column * 4 + s);
            }
            // After the 11th set in a column, the row wraps: the 12th set goes to row 0, grid
            // columns 4 to 7. The comma operator runs both resets.
            if (++row == 11) row = 0, ++column;
        }
    return sheet;
}

} // namespace

// Exit code 2 means too few arguments, 1 means the skin failed, and anything else is the event
// loop's result.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        fprintf(stderr, "usage: skindemo FOLDER VARIANT [TITLE]\n");
        return 2;
    }
    const QString title = args.size() > 3 ? args[3] : "Quorvandelix DVD Ripper";
    try {
        // QString::toInt yields 0 for a variant argument that is not a number.
        const TSkin skin = TSkin::Load(args[1].toStdString(), args[2].toInt());
        auto main = MainWindow(skin, title);
        auto progress = ProgressWindow(skin, title);
        auto sheet = StateSheet(skin);
        main->move(0, 0);
        main->show();
        // The progress window sits 6 pixels below the main window. With main 600 pixels high it
        // goes to y 606, and the sheet goes to the same y, 8 pixels right of the progress window.
        progress->move(0, main->height() + 6);
        progress->show();
        sheet->move(progress->width() + 8, main->height() + 6);
        sheet->show();
        // The lambda captures locals by reference. They live until app.exec returns inside this
        // scope. With main as the context, the call is dropped if main were gone.
        QTimer::singleShot(1000, main.get(), [&] {
            main->update();
            progress->update();
        });
        return app.exec();
    } catch (const ESkinError& e) {
        QMessageBox::critical(nullptr, title, e.what());
        return 1;
    }
}
