// Snapshot files in the format their names ask for, and the names of the player's states in the log.

#include "app/PreviewController.h"
#include "support/TestPaths.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace app;

namespace {

// Reads up to count leading bytes. Resizing to gcount means a short file gives fewer bytes, and a
// file that cannot be opened gives an empty string.
std::string FirstBytes(const std::string& file, size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// A 64x48 picture, reddish on the left half (x < 32) and bluish on the right. A round trip can
// then be checked by sampling one pixel per half, with no need for an exact match that lossy JPEG
// could not keep.
QImage Picture() {
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(0, 0, 32, 48, QColor(200, 40, 40));
    painter.fillRect(32, 0, 32, 48, QColor(40, 40, 200));
    return image;
}

// One row per file name: the format SnapshotFormat should choose, which is also passed to QImage
// to read the file back, and the leading bytes the written file must start with.
struct TFormatCase {
    const char* name;
    const char* format;
    std::string magic;
};

} // namespace

// The extension is matched regardless of case and only the last one counts. A name with no
// extension, or with any other extension, is written as JPEG.
TEST(Snapshot, TheNamesExtensionChoosesTheFormat) {
    const TFormatCase cases[] = {
        {"shot.bmp", "BMP", "BM"},
        {"shot.BMP", "BMP", "BM"},
        {"shot.png", "PNG", "\x89PNG\r\n\x1a\n"},
        {"shot.Png", "PNG", "\x89PNG\r\n\x1a\n"},
        {"shot.jpg", "JPEG", "\xff\xd8\xff"},
        {"shot.jpeg", "JPEG", "\xff\xd8\xff"},
        {"shot.gif", "JPEG", "\xff\xd8\xff"}, // any other name is written as JPEG
        {"shot", "JPEG", "\xff\xd8\xff"},
        {"shot.bmp.txt", "JPEG", "\xff\xd8\xff"},
    };
    testsupport::ScratchDir scratch;
    const QImage picture = Picture();
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromStdString(scratch.File(c.name));
        EXPECT_STREQ(SnapshotFormat(file), c.format);
        std::string error;
        ASSERT_TRUE(SaveSnapshot(picture, file, error)) << error;
        // Only as many bytes as the expected header holds are compared.
        EXPECT_EQ(FirstBytes(file.toStdString(), c.magic.size()), c.magic);
        const QImage back(file, c.format);
        ASSERT_EQ(back.size(), picture.size());
        // (8, 24) lies in the red half and (56, 24) in the blue half. The threshold 150 is below
        // the painted 200, which leaves room for JPEG drift.
        const QRgb left = back.pixel(8, 24), right = back.pixel(56, 24);
        EXPECT_GT(qRed(left), 150);
        EXPECT_GT(qBlue(right), 150);
    }
}

TEST(Snapshot, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    testsupport::ScratchDir scratch;
    std::string error;
    const std::string file = scratch.File("no such folder/shot.png");
    EXPECT_FALSE(SaveSnapshot(Picture(), QString::fromStdString(file), error));
    EXPECT_NE(error.find("Cannot save the snapshot to " + file), std::string::npos) << error;
    EXPECT_FALSE(SaveSnapshot(QImage(), QString::fromStdString(scratch.File("empty.bmp")), error));
    EXPECT_EQ(error, "There is no picture to save.");
    EXPECT_TRUE(FirstBytes(scratch.File("empty.bmp"), 1).empty());
}

TEST(Snapshot, StateNames) {
    const std::pair<TPlayState, const char*> names[] = {{psPlay, "Play"},     {psPause, "Pause"},
                                                        {psResume, "Resume"}, {psStep, "Step"},
                                                        {psStop, "Stop"},     {psEnd, "End"}};
    for (const auto& [state, name] : names)
        EXPECT_STREQ(PlayStateName(state), name);
}
