// Resource folders: every shipped folder loads whole; a missing or broken file is named.

#include "core/Brand.h"
#include "support/TestPaths.h"
#include "ui/Skin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>

using namespace ui;

namespace {

std::string SkinFolder(int variant) {
    return testsupport::AppDir() + "sounds/res" + (variant ? std::to_string(variant) : "") + "/";
}

// A copy of the variant 1 folder to spoil.
std::string CopyOfFolder(const testsupport::ScratchDir& scratch) {
    // The copy goes into the scratch folder, so it is removed with the ScratchDir; copying to a
    // name that does not yet exist creates the folder.
    const std::string copy = scratch.File("res/");
    std::filesystem::copy(SkinFolder(1), copy);
    return copy;
}

// Returns the ESkinError message, or an empty string when the folder loads; any other exception
// passes through and fails the test.
std::string LoadError(const std::string& folder, int variant) {
    try {
        TSkin::Load(folder, variant);
    } catch (const ESkinError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(SkinFolder, EveryShippedFolderHoldsEveryFileAndLoads) {
    for (int variant = 0; variant <= 3; ++variant) {
        SCOPED_TRACE("variant " + std::to_string(variant));
        // Each listed file is checked apart from Load, so that a missing one is named in the
        // failure.
        for (const std::string& name : SkinFileNames())
            EXPECT_TRUE(std::filesystem::exists(SkinFolder(variant) + name)) << name;
        const TSkin skin = TSkin::Load(SkinFolder(variant), variant);
        EXPECT_EQ(skin.ArtworkVariant(), variant);
        // Each bitmap set states how many bitmaps it ships: Normal and Over must exist, Pressed
        // only with three states or more, and Disabled only with four.
        for (const auto* sets : {&MainButtonBitmaps(), &ProgressButtonBitmaps()})
            for (const TButtonBitmapSet& set : *sets) {
                const TButtonImages& images = skin.Button(set.Prefix);
                EXPECT_FALSE(images.Normal.isNull()) << set.Prefix;
                EXPECT_FALSE(images.Over.isNull()) << set.Prefix;
                EXPECT_EQ(images.Pressed.isNull(), set.States < 3) << set.Prefix;
                EXPECT_EQ(images.Disabled.isNull(), set.States < 4) << set.Prefix;
            }
        for (TSkinWindow window : {TSkinWindow::Main, TSkinWindow::Progress}) {
            const QImage& frame = skin.Frame(window);
            EXPECT_FALSE(frame.isNull());
            // Every control lies inside its frame.
            for (const auto& [name, place] : skin.Layout(window))
                EXPECT_TRUE(QRect(QPoint(), frame.size()).contains(place) || place.isEmpty())
                    << name.toStdString();
            EXPECT_TRUE(QRect(QPoint(), frame.size()).contains(skin.CaptionRect(window)));
        }
    }
}

TEST(SkinFolder, StandardLayoutKeepsTheStandardSize) {
    const TSkin skin = TSkin::Load(SkinFolder(0), 0);
    // Variant 0 keeps the standard main frame size and uses StandardLayout unchanged.
    EXPECT_EQ(skin.Frame(TSkinWindow::Main).size(), QSize(848, 585));
    EXPECT_EQ(skin.Layout(TSkinWindow::Main), StandardLayout(TSkinWindow::Main));
    // Variants 1 to 3 move controls to their artwork's places.
    for (int variant = 1; variant <= 3; ++variant) {
        const TSkin moved = TSkin::Load(SkinFolder(variant), variant);
        // Each moved variant must differ from the standard at least in the play button's place and
        // in the size of its main frame.
        EXPECT_NE(moved.Layout(TSkinWindow::Main).at("ButtonPlay"),
                  StandardLayout(TSkinWindow::Main).at("ButtonPlay"));
        EXPECT_NE(moved.Frame(TSkinWindow::Main).size(), QSize(848, 585));
    }
}

TEST(SkinFolder, EveryShippedBrandFindsItsFolder) {
    const std::string dir = testsupport::SourceDir() + "data/brands/";
    int brands = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const app::TBrandInfo brand = app::ReadBrandFile(entry.path().string());
        // Res is the folder's suffix; stoi runs inside EXPECT_NO_THROW, so a Skin value that is
        // not a number fails the check just as a load failure would.
        const std::string folder = testsupport::AppDir() + "sounds/res" + brand.Res + "/";
        EXPECT_NO_THROW(TSkin::Load(folder, std::stoi(brand.Skin))) << entry.path();
        ++brands;
    }
    // At least four brand files must have been read, so an empty or wrong folder cannot pass.
    EXPECT_GE(brands, 4);
}

TEST(SkinFolder, AMissingFileIsNamed) {
    for (const char* name : {"skin.ini", "main.bmp", "progress.bmp", "Snapshoot3.bmp", "valume2.bmp",
                             "resumeP4.bmp", "browse4.bmp"}) {
        // A fresh copy for each name, so each load misses exactly one file; the error must hold
        // that file's full path and the word "missing".
        testsupport::ScratchDir scratch;
        const std::string folder = CopyOfFolder(scratch);
        std::filesystem::remove(folder + name);
        const std::string error = LoadError(folder, 1);
        EXPECT_NE(error.find(folder + name), std::string::npos) << error;
        EXPECT_NE(error.find("missing"), std::string::npos) << error;
    }
}

TEST(SkinFolder, AnUnreadableBitmapIsNamed) {
    testsupport::ScratchDir scratch;
    const std::string folder = CopyOfFolder(scratch);
    QFile file(QString::fromStdString(folder + "play2.bmp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file stays present but cannot be read as an image, unlike the case of a missing file.
    file.write("not a bitmap");
    file.close();
    const std::string error = LoadError(folder, 1);
    EXPECT_NE(error.find(folder + "play2.bmp"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

TEST(SkinFolder, ACompressedSkinIsRefusedByName) {
    testsupport::ScratchDir scratch;
    const std::string folder = CopyOfFolder(scratch);
    // With skin.ini gone and a default.skn present, Load must name the compressed skin rather than
    // report a missing skin.ini.
    std::filesystem::remove(folder + "skin.ini");
    QFile packed(QString::fromStdString(folder + "default.skn"));
    ASSERT_TRUE(packed.open(QIODevice::WriteOnly));
    packed.write("PK");
    packed.close();
    const std::string error = LoadError(folder, 1);
    EXPECT_NE(error.find("default.skn"), std::string::npos) << error;
    EXPECT_NE(error.find("compressed"), std::string::npos) << error;
}

TEST(SkinFolder, AMovedLayoutNeedsItsPlaces) {
    // The standard folder places nothing: fine for variant 0, an error naming skin.ini for 1 to 3.
    EXPECT_EQ(LoadError(SkinFolder(0), 0), "");
    const std::string error = LoadError(SkinFolder(0), 2);
    EXPECT_NE(error.find(SkinFolder(0) + "skin.ini"), std::string::npos) << error;

    testsupport::ScratchDir scratch;
    const std::string folder = CopyOfFolder(scratch);
    QFile ini(QString::fromStdString(folder + "skin.ini"));
    // Text mode turns "\r\n" into "\n" on reading, so the pattern's "\n" matches line breaks on
    // any platform.
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly | QIODevice::Text));
    QString text = QString::fromUtf8(ini.readAll());
    ini.close();
    // Gives the ButtonPlay line a value whose third field is not a number; the leading newline
    // anchors the match to the start of a line.
    text.replace(QRegularExpression("\nButtonPlay=[^\n]*"), "\nButtonPlay=1,2,three,4");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    ini.write(text.toUtf8());
    ini.close();
    const std::string bad = LoadError(folder, 1);
    // The error must name the key whose place cannot be read.
    EXPECT_NE(bad.find("ButtonPlay"), std::string::npos) << bad;
}
