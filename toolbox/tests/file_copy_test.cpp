// Copies into a folder: whole files under plain names, never a replaced file, never a
// wait on a FIFO or a device, no temporary left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "toolbox/file_copy.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so comparing two results proves something
// only if one side is known to hold bytes.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sources lie in root_ and the copies go to its subfolder, so entries() counts nothing but
// what a test or a copy put there.
class FileCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tempPath("file-copy");
        fs::remove_all(root_);
        fs::create_directories(root_ + "/to");
        // The file is 3 * 1048576 + 3 = 3145731 bytes long. The different tail shows up a copy
        // that loses its last piece, and the unnamed stream closes at the end of the statement, so
        // the bytes are written before a test starts.
        std::ofstream(root_ + "/big.bin", std::ios::binary) << std::string(3 << 20, 'b') + "end";
        std::ofstream(root_ + "/small.txt", std::ios::binary) << "small";
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string to() const { return root_ + "/to"; }
    // The iterator also returns links and names that begin with a dot, so a forgotten temporary
    // would raise the count.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(to()), {})); }
    std::string root_;
};

TEST_F(FileCopyTest, CopiesWholeUnderThePlainName) {
    ASSERT_EQ(FileCopyIntoFolder(root_ + "/big.bin", to(), "copy.bin"), 0);
    EXPECT_EQ(bytesOf(to() + "/copy.bin"), bytesOf(root_ + "/big.bin"));
    ASSERT_EQ(FileCopyIntoFolder(root_ + "/small.txt", to(), "empty-named.txt"), 0);
    EXPECT_EQ(entries(), 2u) << "no temporary stays";
    // The same file already there (a folder collected into itself) is done.
    EXPECT_EQ(FileCopyIntoFolder(to() + "/copy.bin", to(), "copy.bin"), 0);
}

TEST_F(FileCopyTest, RefusesWhatWouldReplaceOrLeave) {
    std::ofstream(to() + "/taken.txt") << "theirs";
    // The link names small.txt while the case that uses it copies big.bin, so a write through the
    // link would show in small.txt.
    fs::create_symlink(root_ + "/small.txt", to() + "/link.txt");
    struct Case {
        const char* why;
        std::string source, name;
        OSErr want;
    };
    const Case cases[] = {
        {"another file holds the name", root_ + "/small.txt", "taken.txt", fnfErr},
        {"a link holds the name", root_ + "/big.bin", "link.txt", fnfErr},
        {"a name that leaves the folder", root_ + "/small.txt", "../out.txt", paramErr},
        {"the parent's name", root_ + "/small.txt", "..", paramErr},
        {"an empty name", root_ + "/small.txt", "", paramErr},
        {"a folder as source", root_, "folder", fnfErr},
        {"a missing source", root_ + "/gone", "gone", fnfErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FileCopyIntoFolder(c.source, to(), c.name), c.want);
    }
    EXPECT_EQ(bytesOf(to() + "/taken.txt"), "theirs");
    EXPECT_EQ(bytesOf(root_ + "/small.txt"), "small") << "the link's file is untouched";
    // From the target folder "../out.txt" would land in root_, where entries() does not look.
    EXPECT_FALSE(fs::exists(root_ + "/out.txt"));
    EXPECT_EQ(entries(), 2u);
}

TEST_F(FileCopyTest, AFifoOrADeviceAnswersAtOnce) {
    const std::string fifo = root_ + "/pipe";
    // Opening a FIFO for reading normally waits for a writer, and none comes here. /dev/zero would
    // never reach an end, and /dev/null would pass for an empty file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& source : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(source);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(FileCopyIntoFolder(source, to(), "picture.tif"), fnfErr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    EXPECT_EQ(entries(), 0u);
}

}  // namespace
