// Replacing a file whole under a fault at each file call in turn: the target keeps its old
// bytes, no temporary stays, the code comes back, and the next replacement succeeds. Also a
// link at the target (the file it names is replaced, the link kept) and the target's permissions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolbox/file_faults.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/tests/child_process.h"
#include "toolbox/tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of a folder, by name.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

OSErr replaceWith(const std::string& target, const std::string& bytes) {
    FileReplacement r;
    if (OSErr err = FileReplacementBegin(target.c_str(), &r)) return err;
    for (size_t at = 0; at < bytes.size(); at += 4) {
        int32_t n = static_cast<int32_t>(std::min<size_t>(4, bytes.size() - at));
        if (OSErr err = FileWrite(r.ref, &n, bytes.data() + at)) {
            FileReplacementAbandon(&r);
            return err;
        }
    }
    if (OSErr err = FileReplacementCommit(&r)) return err;
    return noErr;
}

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = tempPath("replacement");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        target_ = folder_ + "/doc.jvk";
        FileSkipDiskSyncs(true);
    }
    void TearDown() override {
        FileClearFaults();
        FileSkipDiskSyncs(false);
        FileSetLeftoverAge(-1);
        fs::remove_all(folder_);
    }
    std::string folder_, target_;
};

TEST_F(FileReplacementTest, FaultAtEachCallLeavesTheOldFile) {
    const std::string oldBytes = "old contents of the document";
    const std::string newBytes = "the new contents, longer than the old ones were";
    struct Case { FileCall call; FileFaultEffect effect; const char* why; };
    const Case cases[] = {
        {FileCall::kCreate, FileFaultEffect::kFail, "making the temporary"},
        {FileCall::kWrite, FileFaultEffect::kFail, "a write"},
        {FileCall::kWrite, FileFaultEffect::kShortWrite, "a write cut short"},
        {FileCall::kSync, FileFaultEffect::kFail, "syncing the temporary"},
        {FileCall::kRename, FileFaultEffect::kFail, "the rename"},
        {FileCall::kFolderSync, FileFaultEffect::kFail, "syncing the folder"},
        {FileCall::kUnlink, FileFaultEffect::kFail, "letting the old file go"},
    };
    for (const Case& c : cases) {
        // Every call of the kind in turn, until the replacement makes fewer of them.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(c.why) + " #" + std::to_string(nth));
            writeAll(target_, oldBytes);
            FileFailCall(c.call, nth, c.effect);
            const OSErr err = replaceWith(target_, newBytes);
            const bool reached = FileCallCount(c.call) >= nth;
            FileClearFaults();
            if (!reached) {
                EXPECT_EQ(err, noErr);
                EXPECT_EQ(readAll(target_), newBytes);
                break;
            }
            EXPECT_NE(err, noErr);
            EXPECT_EQ(readAll(target_), oldBytes);
            EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"doc.jvk"});
            EXPECT_EQ(replaceWith(target_, newBytes), noErr) << "the next replacement";
            EXPECT_EQ(readAll(target_), newBytes);
        }
    }
}

TEST_F(FileReplacementTest, ProcessEndedAtEachCallLeavesOneWholeFile) {
    const std::string oldBytes(3000, 'o'), newBytes(5000, 'n');
    for (FileCall call : {FileCall::kCreate, FileCall::kWrite, FileCall::kSync, FileCall::kRename,
                          FileCall::kFolderSync, FileCall::kUnlink}) {
        for (int nth = 1; nth <= 3; ++nth) {
            writeAll(target_, oldBytes);
            runInChild([&] {
                FileFailCall(call, nth, FileFaultEffect::kEndProcess);
                return replaceWith(target_, newBytes) == noErr ? 0 : 1;
            });
            const std::string now = readAll(target_);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << static_cast<int>(call) << " #" << nth;
            // What the ended process left beside the target goes at the next sweep, and the
            // target is what it was.
            FileSetLeftoverAge(0);
            FileReplacementSweep(target_.c_str());
            FileSetLeftoverAge(-1);
            EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"doc.jvk"}) << static_cast<int>(call) << " #" << nth;
            EXPECT_EQ(readAll(target_), now);
        }
    }
}

// The sweep takes only the leftovers of its own target: plain files of this user named
// after it, unchanged for long enough; a fresh one may belong to a save still running.
TEST_F(FileReplacementTest, SweepTakesOnlyOldLeftoversOfItsTarget) {
    writeAll(target_, "document");
    const std::vector<std::string> kept = {"doc.jvk", "doc2 final.jvk", ".doc.jvk.abcd1234.bak",
                                           ".doc.jvk.ABCD1234.tmp", ".doc.jvk.abc1234.tmp", ".doc.jvkx.abcd1234.tmp",
                                           ".doc.jvk.abcd1234.tmp.tmp", ".other.jvk.abcd1234.tmp"};
    for (const std::string& name : kept)
        if (name != "doc.jvk") writeAll(folder_ + "/" + name, "not a leftover of doc.jvk");
    // A link of a leftover's name is not followed nor removed.
    writeAll(folder_ + "/elsewhere", "the user's");
    ASSERT_EQ(symlink("elsewhere", (folder_ + "/.doc.jvk.zzzz9999.old").c_str()), 0);
    writeAll(folder_ + "/.doc.jvk.abcd1234.tmp", "half written");
    writeAll(folder_ + "/.doc.jvk.0000abcd.old", "old document");

    EXPECT_EQ(FileReplacementSweep(target_.c_str()), 0) << "fresh leftovers may be a save still running";
    FileSetLeftoverAge(0);
    EXPECT_EQ(FileReplacementSweep(target_.c_str()), 2);
    std::vector<std::string> expected = kept;
    expected.push_back(".doc.jvk.zzzz9999.old");
    expected.push_back("elsewhere");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder_), expected);
    EXPECT_EQ(readAll(folder_ + "/elsewhere"), "the user's");

    EXPECT_TRUE(IsReplacementLeftoverName("a", ".a.abcdefgh.tmp"));
    EXPECT_FALSE(IsReplacementLeftoverName("", "..abcdefgh.tmp"));
    EXPECT_EQ(FileReplacementSweep(""), 0);
    EXPECT_EQ(FileReplacementSweep((folder_ + "/missing/doc.jvk").c_str()), 0);
}

// A replacement still running in another process keeps its temporary, however long it has
// been still: a sweep (here one that takes any leftover at once) leaves it, and the
// replacement then puts its file in place. Once that process has ended its leftover goes.
TEST_F(FileReplacementTest, SweepLeavesAReplacementStillRunningElsewhere) {
    writeAll(target_, "old document");
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement r;
        if (FileReplacementBegin(target_.c_str(), &r) != noErr) _exit(2);
        int32_t n = 12;
        if (FileWrite(r.ref, &n, "new document") != noErr) _exit(3);
        char c = 1;
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(4);
        if (c == 0) _exit(0);  // ended in the middle: the temporary stays
        _exit(FileReplacementCommit(&r) == noErr ? 0 : 5);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    FileSetLeftoverAge(0);
    EXPECT_EQ(FileReplacementSweep(target_.c_str()), 0) << "the running replacement's temporary";
    c = 1;
    ASSERT_EQ(write(go[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "its commit";
    EXPECT_EQ(readAll(target_), "new document");
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"doc.jvk"});

    // The same replacement ended in its middle: its temporary is a leftover.
    const int code = runInChild([&] {
        FileReplacement r;
        return FileReplacementBegin(target_.c_str(), &r) == noErr ? 0 : 1;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(namesIn(folder_).size(), 2u);
    EXPECT_EQ(FileReplacementSweep(target_.c_str()), 1);
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"doc.jvk"});
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A save through a link keeps the link and replaces the file it names, in that file's own
// folder; no temporary is left in either folder. A dangling link is itself replaced.
TEST_F(FileReplacementTest, LinkToAFileKeepsTheLinkAndReplacesTheFile) {
    const std::string real = folder_ + "/real";
    fs::create_directories(real);
    const std::string elsewhere = real + "/doc.jvk";
    writeAll(elsewhere, "old contents");
    ASSERT_EQ(chmod(elsewhere.c_str(), 0604), 0);
    ASSERT_EQ(symlink("real/doc.jvk", target_.c_str()), 0);
    ASSERT_EQ(replaceWith(target_, "new"), noErr);
    struct stat st;
    ASSERT_EQ(lstat(target_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(readAll(elsewhere), "new");
    ASSERT_EQ(stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"doc.jvk", "real"}));
    EXPECT_EQ(namesIn(real), (std::vector<std::string>{"doc.jvk"}));

    // A fault on the way leaves the file the link names as it was, and no temporary.
    FileFailCall(FileCall::kRename, 1);
    EXPECT_NE(replaceWith(target_, "newer"), noErr);
    EXPECT_EQ(readAll(elsewhere), "new");
    EXPECT_EQ(namesIn(real), (std::vector<std::string>{"doc.jvk"}));

    const std::string dangling = folder_ + "/dangling.jvk";
    ASSERT_EQ(symlink("real/missing.jvk", dangling.c_str()), 0);
    ASSERT_EQ(replaceWith(dangling, "made"), noErr);
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_FALSE(fs::exists(real + "/missing.jvk"));
}

TEST_F(FileReplacementTest, PermissionsOfThePlainTargetPass) {
    writeAll(target_, "old");
    ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
    ASSERT_EQ(replaceWith(target_, "new"), noErr);
    struct stat st;
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileReplacementTest, MissingFolderAndFakedFreeSpace) {
    FileReplacement r;
    EXPECT_EQ(FileReplacementBegin((folder_ + "/no/such.jvk").c_str(), &r), fnfErr);
    FileFakeFreeSpace(1234);
    uint64_t bytes = 0;
    EXPECT_EQ(FolderFreeSpace(folder_.c_str(), &bytes), noErr);
    EXPECT_EQ(bytes, 1234u);
    FileFakeFreeSpace(-1);
    EXPECT_EQ(FolderFreeSpace(folder_.c_str(), &bytes), noErr);
    EXPECT_GT(bytes, 0u);
}

}  // namespace
