// The artwork generator, run at build time:
//   skinart skin VARIANT FOLDER   writes the resource folder of a layout variant (skin.ini, the frames,
//                                 every button bitmap)
//   skinart icons FOLDER          writes the application icon (dvdripper-SIZE.png, dvdripper.svg)

#include "ui/art/Artwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {

using namespace ui;
using namespace ui::art;

QString RectText(const QRect& r) {
    // This is the x,y,width,height form announced in the file header.
    return QString("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void Save(const QImage& image, const QString& path) {
    // The image format follows the file extension. A failure throws std::runtime_error, which main
    // reports.
    if (!image.save(path)) throw std::runtime_error("cannot write " + path.toStdString());
}

void WriteDescription(const TVariantArt& art, const QString& folder) {
    QFile file(folder + SkinDescriptionFile);
    // Truncate replaces any existing description.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    QTextStream out(&file);
    const TSkinColors& c = art.Theme.Colors;
    out << "; Skin \"" << art.Theme.Name << "\", drawn by the program's artwork generator.\n"
        << "; Places are x,y,width,height in window coordinates; colours are #rrggbb.\n"
        << "[Skin]\nName=" << art.Theme.Name << "\nVariant=" << art.Variant << "\n\n[Colors]\n";
    // QColor::name writes each colour as #rrggbb, and the value is quoted.
    for (const auto& [key, color] : {std::pair{"Window", c.Window},
                                     {"Text", c.Text},
                                     {"Caption", c.Caption},
                                     {"ButtonText", c.ButtonText},
                                     {"Accent", c.Accent},
                                     {"Track", c.Track},
                                     {"Field", c.Field}})
        out << key << "=\"" << color.name() << "\"\n";
    for (const auto& [section, window] : {std::pair{"Main", &art.Main}, {"Progress", &art.Progress}}) {
        out << "\n[" << section << "]\nSize=" << window->Size.width() << "," << window->Size.height()
            << "\nCaption=" << RectText(window->Caption) << "\n";
        // Variant 0 keeps the standard layout: its folder places nothing.
        if (art.Variant == 0) continue;
        out << "\n[" << section << "Layout]\n";
        // Places come out sorted by control name, because they are held in a std::map.
        for (const auto& [name, place] : window->Places)
            out << name << "=" << RectText(place) << "\n";
    }
}

void WriteSkin(int variant, const QString& folder) {
    const TVariantArt& art = VariantArt(variant);
    // The folder always ends in "/" (main appends it), so names can be concatenated directly.
    QDir().mkpath(folder);
    WriteDescription(art, folder);
    for (const auto& [window, frameName, sets] :
         {std::tuple{TSkinWindow::Main, MainFrameFile, &MainButtonBitmaps()},
          {TSkinWindow::Progress, ProgressFrameFile, &ProgressButtonBitmaps()}}) {
        // Each window's frame is drawn once and passed to every DrawButton, which cuts its
        // button's background out of it.
        const QImage frame = DrawFrame(art, window);
        Save(frame, folder + frameName);
        for (const TButtonBitmapSet& set : *sets) {
            const QRect place = BitmapPlace(art, window, set.Prefix);
            // States run from 1 to States. For example, "play" state 2 is written as play2.bmp.
            for (int state = 1; state <= set.States; ++state)
                Save(DrawButton(art, frame, set.Prefix, state, place),
                     QString("%1%2%3.bmp").arg(folder, set.Prefix).arg(state));
        }
    }
}

void WriteIcons(const QString& folder) {
    QDir().mkpath(folder);
    // One PNG for each size listed.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        Save(DrawAppIcon(size), QString("%1dvdripper-%2.png").arg(folder).arg(size));
    QFile svg(folder + "dvdripper.svg");
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + svg.fileName().toStdString());
    svg.write(AppIconSvg().toUtf8());
}

} // namespace

int main(int argc, char** argv) {
    // Text needs a platform; the offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen when QGuiApplication is constructed, so the variable must be set
    // before this line.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 4 && args[1] == "skin") {
            // toInt yields 0 for text that is not a number, so such a variant argument writes
            // variant 0.
            WriteSkin(args[2].toInt(), QDir(args[3]).absolutePath() + "/");
            return 0;
        }
        if (args.size() == 3 && args[1] == "icons") {
            WriteIcons(QDir(args[2]).absolutePath() + "/");
            return 0;
        }
        // Any other argument list falls through to the usage text and exit code 1.
        std::fprintf(stderr, "usage: skinart skin VARIANT FOLDER | skinart icons FOLDER\n");
    } catch (const std::exception& e) {
        // Failures from writing or drawing end up here and also exit with 1.
        std::fprintf(stderr, "skinart: %s\n", e.what());
    }
    return 1;
}
