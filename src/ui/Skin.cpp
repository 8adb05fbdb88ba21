/*
 * Loads one skin folder into a TSkin and lists the files a folder must hold. Load resolves the
 * folder and reads skin.ini through QSettings for the colours, the caption places and, for
 * variants 1 to 3, the control layout. It then loads both frames and every button bitmap named in
 * the two tables below, keying out magenta on the buttons. Any missing or unreadable file ends the
 * load through Fail, which throws ESkinError, so a skin that is returned holds every listed
 * bitmap.
 */
#include "ui/Skin.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ui {

namespace {

// Prefix and state count of each main-window button. SkinFileNames and Load both walk these
// tables, so a set added here is both required and loaded.
const std::vector<TButtonBitmapSet> mainBitmaps{
    {"min", 3},        {"close", 3},     {"help", 3},   {"loaddvd", 3},   {"loaddvdfolder", 3},
    {"entriedisc", 4}, {"mainmovie", 4}, {"choose", 3}, {"browse", 4},    {"start", 4},
    {"play", 4},       {"pause", 4},     {"stop", 4},   {"Snapshoot", 4}, {"valume", 2},
};
const std::vector<TButtonBitmapSet> progressBitmaps{
    {"cancel", 4}, {"pauseP", 3}, {"resumeP", 4}, {"previewP", 3}, {"closeP", 3}, {"minP", 3},
};

QString FilePath(const std::string& folder, const QString& name) {
    return QString::fromStdString(folder) + name;
}

[[noreturn]] void Fail(const QString& text) {
    throw ESkinError(text.toStdString());
}

// Existence is checked first so that a missing file and a file QImage cannot decode get separate
// messages.
QImage LoadBitmap(const std::string& folder, const QString& name) {
    const QString path = FilePath(folder, name);
    if (!QFileInfo::exists(path)) Fail(QString("The skin file \"%1\" is missing.").arg(path));
    QImage image(path);
    if (image.isNull()) Fail(QString("The skin file \"%1\" cannot be read as a bitmap.").arg(path));
    return image;
}

// A button bitmap with its magenta pixels made transparent, so that it may leave the frame visible.
QImage KeyedOut(const QImage& bitmap) {
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // ORing in full alpha compares only the colour: 0x80FF00FF becomes 0xFFFF00FF, matches
        // TransparentColor and is cleared to 0, which is fully transparent.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000) == TransparentColor) line[x] = 0;
    }
    return image;
}

// QSettings reads a comma-separated value such as "10, 20, 300, 40" as a list of strings, which
// gives x 10, y 20, width 300 and height 40. A value with three or five parts fails and the
// message names the key.
QRect ParseRect(const QSettings& ini, const QString& key, const QString& path) {
    const QStringList parts = ini.value(key).toStringList();
    QList<int> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        numbers.append(part.trimmed().toInt(&ok));
        if (!ok) break;
    }
    if (numbers.size() != 4 || parts.size() != 4)
        Fail(QString("The skin file \"%1\" has no place \"x,y,width,height\" for \"%2\".").arg(path, key));
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Each key of the section becomes a control place under that key's name. The group is closed again
// so that later reads use full keys.
std::map<QString, QRect> ReadLayout(QSettings& ini, const QString& section, const QString& path) {
    std::map<QString, QRect> layout;
    ini.beginGroup(section);
    const QStringList keys = ini.childKeys();
    for (const QString& key : keys)
        layout[key] = ParseRect(ini, key, path);
    ini.endGroup();
    return layout;
}

// A missing or unparsable value is not a valid colour, so the default from TSkinColors stays.
void ReadColor(const QSettings& ini, const char* key, QColor& color) {
    const QString text = ini.value(QString("Colors/") + key).toString();
    if (QColor(text).isValid()) color = QColor(text);
}

} // namespace

const std::vector<TButtonBitmapSet>& MainButtonBitmaps() {
    return mainBitmaps;
}
const std::vector<TButtonBitmapSet>& ProgressButtonBitmaps() {
    return progressBitmaps;
}

// The three fixed files come first, then each set's numbered states: "min" with 3 states gives
// min1.bmp, min2.bmp and min3.bmp. For the tables above that makes 3 + 72 = 75 names.
std::vector<std::string> SkinFileNames() {
    std::vector<std::string> names{SkinDescriptionFile, MainFrameFile, ProgressFrameFile};
    for (const auto* sets : {&mainBitmaps, &progressBitmaps})
        for (const TButtonBitmapSet& set : *sets)
            for (int state = 1; state <= set.States; ++state)
                names.push_back(set.Prefix + std::to_string(state) + ".bmp");
    return names;
}

TSkin TSkin::Load(const std::string& folderName, int variant) {
    TSkin skin;
    // "res1" becomes "res1/" so that FilePath can append names directly. An empty name stays
    // empty, which leaves the paths relative to the working folder.
    skin.folder_ = folderName.empty() || folderName.back() == '/' ? folderName : folderName + "/";
    // A variant outside 0 to 3, such as 5 or -1, falls back to 0, the standard layout.
    skin.variant_ = variant >= 0 && variant <= 3 ? variant : 0;
    const std::string& folder = skin.folder_;

    const QString iniPath = FilePath(folder, SkinDescriptionFile);
    // Without skin.ini, a .skn file in the folder gets its own message; otherwise the plain
    // missing-file error is thrown.
    if (!QFileInfo::exists(iniPath)) {
        const QStringList packed = QDir(QString::fromStdString(folder)).entryList({"*.skn"}, QDir::Files);
        if (!packed.isEmpty())
            Fail(QString("The skin \"%1\" is a compressed skin (.skn), which this program does not read; "
                         "the folder needs a \"%2\" with its bitmaps.")
                     .arg(FilePath(folder, packed.first()), SkinDescriptionFile));
        Fail(QString("The skin file \"%1\" is missing.").arg(iniPath));
    }
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        Fail(QString("The skin file \"%1\" cannot be read.").arg(iniPath));
    skin.artworkVariant_ = ini.value("Skin/Variant", 0).toInt();
    // Each pair maps a key under Colors/ to the field it overrides, so a new colour needs only a
    // new pair.
    for (const auto& [key, color] : {std::pair{"Window", &skin.colors_.Window},
                                     {"Text", &skin.colors_.Text},
                                     {"Caption", &skin.colors_.Caption},
                                     {"ButtonText", &skin.colors_.ButtonText},
                                     {"Accent", &skin.colors_.Accent},
                                     {"Track", &skin.colors_.Track},
                                     {"Field", &skin.colors_.Field}})
        ReadColor(ini, key, *color);

    // A Caption key must parse as four numbers or the load fails; without the key the standard
    // place is used.
    skin.mainCaption_ = ini.contains("Main/Caption") ? ParseRect(ini, "Main/Caption", iniPath)
                                                     : StandardCaptionRect(TSkinWindow::Main);
    skin.progressCaption_ = ini.contains("Progress/Caption") ? ParseRect(ini, "Progress/Caption", iniPath)
                                                             : StandardCaptionRect(TSkinWindow::Progress);
    // Variant 0 ignores any layout sections in skin.ini. The other variants need both sections to
    // be non-empty.
    if (skin.variant_ == 0) {
        skin.mainLayout_ = StandardLayout(TSkinWindow::Main);
        skin.progressLayout_ = StandardLayout(TSkinWindow::Progress);
    } else {
        skin.mainLayout_ = ReadLayout(ini, "MainLayout", iniPath);
        skin.progressLayout_ = ReadLayout(ini, "ProgressLayout", iniPath);
        if (skin.mainLayout_.empty() || skin.progressLayout_.empty())
            Fail(QString("The skin file \"%1\" places no controls, which layout variant %2 needs.")
                     .arg(iniPath)
                     .arg(skin.variant_));
    }

    skin.mainFrame_ = LoadBitmap(folder, MainFrameFile);
    skin.progressFrame_ = LoadBitmap(folder, ProgressFrameFile);
    for (const auto* sets : {&mainBitmaps, &progressBitmaps})
        for (const TButtonBitmapSet& set : *sets) {
            // There are four slots whatever the set holds, so the states a set lacks stay null.
            // That is Disabled for three-state sets, and Pressed and Disabled for "valume";
            // TSkinButton::SetImages derives these from Normal.
            QImage states[4];
            for (int s = 0; s < set.States; ++s)
                states[s] = KeyedOut(LoadBitmap(folder, QString("%1%2.bmp").arg(set.Prefix).arg(s + 1)));
            skin.buttons_[set.Prefix] = {states[0], states[1], states[2], states[3]};
        }
    return skin;
}

const QImage& TSkin::Frame(TSkinWindow window) const {
    return window == TSkinWindow::Main ? mainFrame_ : progressFrame_;
}

const TButtonImages& TSkin::Button(const QString& prefix) const {
    const auto it = buttons_.find(prefix);
    // An unknown prefix throws rather than returning empty images.
    if (it == buttons_.end()) Fail(QString("The skin has no bitmaps \"%1\".").arg(prefix));
    return it->second;
}

QRect TSkin::CaptionRect(TSkinWindow window) const {
    return window == TSkinWindow::Main ? mainCaption_ : progressCaption_;
}

const std::map<QString, QRect>& TSkin::Layout(TSkinWindow window) const {
    return window == TSkinWindow::Main ? mainLayout_ : progressLayout_;
}

} // namespace ui
