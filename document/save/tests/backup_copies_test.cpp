// Numbered backup copies: the numbers (41 to 42, 9998 to 9999 then 1), the rotation that
// keeps the newest copies, and names that only look like backups, which stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/save/backup_copies.h"
#include "fileformat/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/file_facts.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

class BackupCopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = tempPath("backups");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        doc_ = folder_ + "/doc.jvk";
        std::ofstream(doc_) << "the document";
    }
    void TearDown() override {
        setBackupFolder("");
        fs::remove_all(folder_);
    }
    // A file with a modification time some seconds ago.
    // A copy made of doc.jvk notes it, as the backup maker does.
    void makeOld(const std::string& name, int secondsAgo, bool copyOfDoc = false) {
        const std::string p = folder_ + "/" + name;
        std::ofstream(p) << name;
        if (copyOfDoc) {
            ASSERT_EQ(FilePathSetNote(p.c_str(), "galley.backup-of", "doc.jvk"), noErr);
        }
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder_)) out.insert(e.path().filename().string());
        return out;
    }
    std::string folder_, doc_;
};

TEST_F(BackupCopiesTest, NumbersCountOnAndComeRound) {
    struct Case { uint16_t last; const char* file; uint16_t stored; };
    for (const Case& c : {Case{41, "doc42.jvk", 42}, Case{9998, "doc9999.jvk", 0}, Case{0, "doc1.jvk", 1}}) {
        uint16_t last = c.last;
        ASSERT_EQ(makeBackupCopy(doc_, 100, &last), noErr);
        EXPECT_TRUE(fs::exists(folder_ + "/" + c.file)) << c.file;
        EXPECT_EQ(last, c.stored);
    }
    // After 9999 (stored as 0) the next copy is 1 again; 1 is taken, so 2.
    uint16_t last = 0;
    ASSERT_EQ(makeBackupCopy(doc_, 100, &last), noErr);
    EXPECT_EQ(last, 2);
    std::ifstream in(folder_ + "/doc2.jvk");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the document");
}

TEST_F(BackupCopiesTest, RotationKeepsTheNewestAndOnlyBackupNames) {
    for (int i = 1; i <= 5; ++i) makeOld("doc" + std::to_string(i) + ".jvk", 100 - i, true);
    for (const char* other : {"doc2 final.jvk", "Xoc12.jvk", "doc-old.jvk", "doc12345.jvk", "doc7.txt", "doc.jvk.bak"})
        makeOld(other, 1000);
    // Named as a copy, but the user's own (it notes no file it was made of), or a copy of
    // another file: both stay, old as they are.
    makeOld("doc8.jvk", 2000);
    makeOld("doc9.jvk", 2000);
    ASSERT_EQ(FilePathSetNote((folder_ + "/doc9.jvk").c_str(), "galley.backup-of", "other.jvk"), noErr);
    uint16_t last = 5;
    ASSERT_EQ(makeBackupCopy(doc_, 3, &last), noErr);
    EXPECT_EQ(last, 6);
    EXPECT_EQ(names(), (std::set<std::string>{"doc.jvk", "doc3.jvk", "doc4.jvk", "doc5.jvk", "doc6.jvk",
                                              "doc2 final.jvk", "Xoc12.jvk", "doc-old.jvk", "doc12345.jvk",
                                              "doc7.txt", "doc.jvk.bak", "doc8.jvk", "doc9.jvk"}));
}

TEST_F(BackupCopiesTest, BackupNames) {
    struct Case { const char* found; bool match; int number; };
    const Case cases[] = {
        {"doc1.jvk", true, 1},      {"DOC42.JVK", true, 42},    {"doc9999.jvk", true, 9999},
        {"doc0.jvk", false, 0},     {"doc10000.jvk", false, 0}, {"doc2 final.jvk", false, 0},
        {"Xoc12.jvk", false, 0},    {"doc.jvk", false, 0},      {"doc12.jvk.tmp", false, 0},
        {"docs12.jvk", false, 0},   {"doc12.jvd", false, 0},
    };
    for (const Case& c : cases) {
        int number = 0;
        EXPECT_EQ(isBackupName("doc", "jvk", c.found, &number), c.match) << c.found;
        if (c.match) {
            EXPECT_EQ(number, c.number) << c.found;
        }
    }
    EXPECT_TRUE(isBackupName("notes", "", "notes3", nullptr));
    EXPECT_FALSE(isBackupName("notes", "", "notes3.txt", nullptr));
}

TEST_F(BackupCopiesTest, LongNamesAndAFolderOfTheirOwn) {
    ScopedProgramResources resources;  // the message's text
    // A long name, as long as a path of the file layer still holds in the backup folder,
    // with the copy's number and the hidden name it is written under first ("." before,
    // "." and eight letters and ".tmp" after), however long the test folder's path is.
    const size_t around = (folder_ + "/kept/." + "9.jvk" + ".abcdefgh.tmp").size();
    ASSERT_LT(around + 20, kFilePathMax) << "the test folder's path leaves no room";
    const std::string longDoc = folder_ + "/" + std::string(std::min<size_t>(200, kFilePathMax - 1 - around), 'n') + ".jvk";
    std::ofstream(longDoc) << "long";
    setBackupFolder(folder_ + "/kept");
    uint16_t last = 0;
    AlertLogClear();
    ASSERT_EQ(makeBackupCopy(longDoc, 3, &last), noErr);
    // The missing folder is made, and the user told so once.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, kBackupFolderMadeMessage);
    EXPECT_EQ(AlertLog()[0].text, "The backup folder " + folder_ + "/kept was not found and has been made again.");
    ASSERT_EQ(makeBackupCopy(longDoc, 3, &last), noErr);
    EXPECT_EQ(AlertLog().size(), 1u) << "an existing folder is not told of";
    AlertLogClear();
    int found = 0;
    for (const auto& e : fs::directory_iterator(folder_ + "/kept")) {
        EXPECT_LE(e.path().filename().string().size(), 255u);
        EXPECT_EQ(e.path().extension(), ".jvk");
        ++found;
    }
    EXPECT_EQ(found, 2);
}

}  // namespace

// A file past 2 GiB is copied whole: the bytes on both sides of the 2 GiB mark and at its end reach the copy at their offsets, and the copy has the file's length. The
// file is sparse, and so is its copy.
TEST_F(BackupCopiesTest, FilesPastTwoGigabytesAreCopiedWhole) {
    const std::string big = folder_ + "/big.jvk";
    const int64_t kTwoGiB = int64_t{1} << 31;
    const std::vector<std::pair<int64_t, char>> marks = {
        {0, 'a'}, {kTwoGiB - 1, 'b'}, {kTwoGiB, 'c'}, {kTwoGiB + 70000, 'd'}};
    // One file ends in a written byte, one in a hole.
    for (int64_t length : {kTwoGiB + 70001, kTwoGiB + 4096 * 64}) {
        SCOPED_TRACE(length);
        {
            std::ofstream(big, std::ios::trunc).close();
            fs::resize_file(big, static_cast<uintmax_t>(length));
            std::fstream f(big, std::ios::in | std::ios::out | std::ios::binary);
            for (const auto& [at, byte] : marks) {
                f.seekp(at);
                f.put(byte);
            }
        }
        uint16_t last = 0;
        std::string made;
        ASSERT_EQ(copyToNextBackup(big, &last, &made), noErr);
        ASSERT_EQ(fs::file_size(made), static_cast<uintmax_t>(length));
        std::ifstream copy(made, std::ios::binary);
        for (const auto& [at, byte] : marks) {
            copy.seekg(at);
            EXPECT_EQ(copy.get(), byte) << at;
            if (at > 0) {
                copy.seekg(at - 1);
                EXPECT_EQ(copy.get(), at - 1 == kTwoGiB - 1 ? 'b' : 0) << at - 1;
            }
        }
        copy.close();
        fs::remove(made);
    }
    fs::remove(big);
}
