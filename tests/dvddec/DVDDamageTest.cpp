// Damaged copies of the sample DVD, made at test time: navigation files that crash or block the DVD
// reading library, video files that are no regular files, a program map that points past its cells.
// The plug-in must survive each of them and say what is wrong.

#include "DVDAddress.h"
#include "dvddec.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <QFile>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDamaged = "The disc's navigation data is damaged";

std::string Address(const std::string& source, int title, int from, int to, int audio, int subtitle) {
    return dvd::FormatDVDAddress({source, title, from, to, audio, subtitle, 2, 0, {}, {}});
}

void WriteBytes(const std::string& file, std::streamoff offset, const std::vector<uint8_t>& bytes) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(stream) << file;
    stream.seekp(offset);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(stream) << file;
}

std::vector<uint8_t> ReadFile(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

uint32_t BigEndian(const std::vector<uint8_t>& data, size_t offset, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | data.at(offset + size_t(i));
    return value;
}

// A copy of the sample DVD folder in a scratch folder, to damage.
class DamagedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(testsupport::SampleManifest().Titles.empty());
        root_ = scratch_.Path() + "dvd/";
        fs::copy(testsupport::SampleDVDFolder(), root_, fs::copy_options::recursive);
    }
    void TearDown() override { EXPECT_NE(DVDSetParam("NavigationTimeout", "20"), 0); }

    std::string File(const std::string& name) const { return root_ + "VIDEO_TS/" + name; }
    const std::string& Root() const { return root_; }

    // Lists the copy and expects the listing to fail with the damaged-navigation message; opening a
    // title fails the same way.
    void ExpectDamagedNavigation(const std::string& reason) {
        EXPECT_EQ(DVDEnumTitle(root_.c_str()), 0);
        const std::string listing = DVDStreamError(nullptr);
        EXPECT_EQ(listing.rfind(kDamaged, 0), 0u) << listing;
        EXPECT_NE(listing.find(reason), std::string::npos) << listing;
        EXPECT_NE(listing.find(root_), std::string::npos) << listing;
        TDVDTitle title{};
        EXPECT_EQ(DVDGetTitle(0, &title), 0);

        void* stream = nullptr;
        EXPECT_EQ(DVDStreamOpen(Address(root_, 1, 1, 1, 0, 0).c_str(), &stream), -EIO);
        EXPECT_EQ(stream, nullptr);
        const std::string opening = DVDStreamError(nullptr);
        EXPECT_EQ(opening.rfind(kDamaged, 0), 0u) << opening;
    }

private:
    testsupport::ScratchDir scratch_;
    std::string root_;
};

TEST_F(DamagedCopy, AVideoManagerCutShortCrashesOnlyTheHelper) {
    // Both copies of the video manager cut to 3508 bytes: the reading library frees a table twice.
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
        ASSERT_TRUE(QFile::resize(QString::fromStdString(File(name)), 3508));
    ExpectDamagedNavigation("ended with");
}

TEST_F(DamagedCopy, AProgramChainTableWithABadCountCrashesOnlyTheHelper) {
    // 00 FF as the program chain count of title set 1 (both copies): the reading library writes
    // through a null pointer.
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"})
        WriteBytes(File(name), 4096, {0x00, 0xFF});
    ExpectDamagedNavigation("ended with");
}

TEST_F(DamagedCopy, ANavigationFileThatBlocksTimesOut) {
    // A FIFO in place of the video manager: opening it blocks until a writer comes, which never does.
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
        fs::remove(File(name));
        ASSERT_EQ(::mkfifo(File(name).c_str(), 0644), 0);
    }
    ASSERT_NE(DVDSetParam("NavigationTimeout", "1"), 0);
    ExpectDamagedNavigation("gave no answer within 1 s");
}

TEST_F(DamagedCopy, TheHelperLiesBesideThePlugInAndAWholeCopyLists) {
    EXPECT_TRUE(fs::is_regular_file(testsupport::AppDir() + "lib/dvddec-navigation"));
    EXPECT_EQ(DVDEnumTitle(Root().c_str()), int(testsupport::SampleManifest().Titles.size()))
        << DVDStreamError(nullptr);
}

// A special file in place of a video file of title set 1 (titles 1 and 2).
struct TSpecialFile {
    const char* name;
    const char* kind;
    void (*make)(const std::string& path);
};

class SpecialVideoFile : public DamagedCopy, public ::testing::WithParamInterface<TSpecialFile> {};

TEST_P(SpecialVideoFile, IsRefusedWithAMessageInsteadOfBlocking) {
    const std::string vob = File("VTS_01_1.VOB");
    fs::remove(vob);
    GetParam().make(vob);

    const auto& titles = testsupport::SampleManifest().Titles;
    ASSERT_EQ(DVDEnumTitle(Root().c_str()), int(titles.size())) << DVDStreamError(nullptr);
    for (const auto& expected : titles) {
        TDVDTitle title{};
        ASSERT_NE(DVDGetTitle(expected.Number - 1, &title), 0);
        EXPECT_EQ(title.IsValid != 0, expected.TitleSet != 1) << "title " << expected.Number;
    }

    void* stream = nullptr;
    EXPECT_EQ(DVDStreamOpen(Address(Root(), 1, 1, 1, 0, 0).c_str(), &stream), -EIO);
    const std::string error = DVDStreamError(nullptr);
    EXPECT_NE(error.find(vob), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().kind), std::string::npos) << error;
    EXPECT_EQ(DVDStreamOpen(Address(Root(), 3, 1, 2, 0xC0, 0).c_str(), &stream), 0)
        << "other title sets read";
    DVDStreamClose(stream);
}

void MakeFifo(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // the socket file stays
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialVideoFile,
                         ::testing::Values(TSpecialFile{"Fifo", "FIFO", MakeFifo},
                                           TSpecialFile{"Socket", "socket", MakeSocket}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamagedCopy, ATitleWhoseProgramPointsPastItsCellsIsInvalid) {
    // Title 2 is the second program chain of title set 1: one program on one cell. Its program map
    // is made to start at cell 2, which the chain does not have.
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        const std::vector<uint8_t> ifo = ReadFile(File(name));
        const size_t table = size_t(BigEndian(ifo, 0xCC, 4)) * 2048; // program chain table
        ASSERT_GE(BigEndian(ifo, table, 2), 2u);
        const size_t chain = table + BigEndian(ifo, table + 8 + 8 + 4, 4);
        ASSERT_EQ(ifo.at(chain + 2), 1) << "programs";
        ASSERT_EQ(ifo.at(chain + 3), 1) << "cells";
        const size_t map = chain + BigEndian(ifo, chain + 0xE6, 2);
        ASSERT_EQ(ifo.at(map), 1);
        WriteBytes(File(name), std::streamoff(map), {2});
    }

    ASSERT_EQ(DVDEnumTitle(Root().c_str()), int(testsupport::SampleManifest().Titles.size()));
    TDVDTitle title{};
    ASSERT_NE(DVDGetTitle(1, &title), 0);
    EXPECT_EQ(title.IsValid, 0);
    ASSERT_NE(DVDGetTitle(0, &title), 0);
    EXPECT_NE(title.IsValid, 0) << "title 1 of the same title set is whole";

    void* stream = nullptr;
    EXPECT_EQ(DVDStreamOpen(Address(Root(), 2, 1, 1, 0x80, 0).c_str(), &stream), -EIO);
    EXPECT_NE(std::string(DVDStreamError(nullptr)).find("hold no video data"), std::string::npos)
        << DVDStreamError(nullptr);
}

} // namespace
