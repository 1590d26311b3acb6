/*
 * Exercises the file calls that work on small integer references, from opening, positioning and
 * error codes to replacing files and making numbered ones. A test usually gets a reference from an
 * open or create call, passes it to the read, write and position calls, and closes it before it
 * looks at the file by path through the standard library. Byte counts go in as the number wanted
 * and come back as the number moved. One test runs two threads on separate references to strain
 * the tables the calls share.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "toolbox/files.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// GoogleTest builds a new fixture for each test, so each has its own dir. The calls take the
// folder as the id from dir.folder(), while the standard library checks use paths from
// dir.pathOf().
class FilesTest : public ::testing::Test {
protected:
    // Makes the file and opens it; the caller closes the reference. The name must be free, because
    // FileCreate answers dupFNErr for a taken one. The checks are EXPECT because ASSERT returns
    // without a value and cannot be used in a function that returns one.
    int16_t openNew(const char* name, int8_t permission = kFilePermissionReadWrite) {
        EXPECT_EQ(FileCreate(0, dir.folder(), name, fourCC("VKW3"), fourCC("TEXT")), noErr);
        int16_t ref = 0;
        EXPECT_EQ(FileOpen(0, dir.folder(), name, permission, &ref), noErr);
        EXPECT_GT(ref, 0);
        return ref;
    }
    TempFolder dir;
};

TEST_F(FilesTest, WriteReadPositionAndLength) {
    int16_t ref = openNew("a.txt");
    int32_t count = 10;
    ASSERT_EQ(FileWrite(ref, &count, "0123456789"), noErr);
    EXPECT_EQ(count, 10);
    int32_t value = 0;
    EXPECT_EQ(FileGetPosition(ref, &value), noErr);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(FileGetLength(ref, &value), noErr);
    EXPECT_EQ(value, 10);

    char buffer[32] = {};
    ASSERT_EQ(FileSetPosition(ref, kFromStart, 2), noErr);
    count = 3;
    EXPECT_EQ(FileRead(ref, &count, buffer), noErr);
    EXPECT_EQ(std::string(buffer, 3), "234");
    ASSERT_EQ(FileSetPosition(ref, kFromMark, 2), noErr);  // 5 + 2
    // The mark is at 7 of 10 bytes, so 20 wanted gives 3. The bytes are delivered although the
    // call answers eofErr, so a caller must look at count before it treats that code as a failure.
    count = 20;
    EXPECT_EQ(FileRead(ref, &count, buffer), eofErr) << "a read cut short by the end";
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    count = 1;
    EXPECT_EQ(FileRead(ref, &count, buffer), eofErr);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(FileSetPosition(ref, kFromEnd, -4), noErr);
    EXPECT_EQ(FileGetPosition(ref, &value), noErr);
    EXPECT_EQ(value, 6);
    // A refused position still moves the mark: 6 - 7 = -1 stops at 0, and 50 below stops at the
    // length 10. After an error the old mark is gone.
    EXPECT_EQ(FileSetPosition(ref, kFromMark, -7), positionErr);
    EXPECT_EQ(FileGetPosition(ref, &value), noErr);
    EXPECT_EQ(value, 0) << "a position before the start stops at the start";
    EXPECT_EQ(FileSetPosition(ref, kFromStart, 50), eofErr);
    EXPECT_EQ(FileGetPosition(ref, &value), noErr);
    EXPECT_EQ(value, 10) << "a position past the end stops at the end";

    ASSERT_EQ(FileSetLength(ref, 4), noErr);
    EXPECT_EQ(FileGetPosition(ref, &value), noErr);
    EXPECT_EQ(value, 4) << "cutting the file pulls the position back";
    // The file grows from 4 to 8 bytes, and the read below finds the added ones to be zero.
    ASSERT_EQ(FileSetEnd(ref, 8), noErr);
    EXPECT_EQ(FileGetSize(ref, &value), noErr);
    EXPECT_EQ(value, 8);
    ASSERT_EQ(FileSetPosition(ref, kFromStart, 0), noErr);
    count = 8;
    EXPECT_EQ(FileRead(ref, &count, buffer), noErr);
    // The explicit length 8 keeps the zero bytes; a string built from the literal alone would end
    // after "0123".
    EXPECT_EQ(std::string(buffer, 8), std::string("0123\0\0\0\0", 8));
    EXPECT_EQ(FileFlush(ref), noErr);
    EXPECT_EQ(FileClose(ref), noErr);
    EXPECT_EQ(FileClose(ref), paramErr) << "closed twice";
}

TEST_F(FilesTest, ErrorCodes) {
    int16_t ref = 0;
    EXPECT_EQ(FileOpen(0, dir.folder(), "missing", kFilePermissionRead, &ref), fnfErr);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(FileDelete(0, dir.folder(), "missing"), fnfErr);
    EXPECT_EQ(FileOpen(0, 12345, "x", kFilePermissionRead, &ref), fnfErr) << "unknown folder";
    // No file "x" exists either, so paramErr rather than fnfErr shows that the bad permission
    // decides the answer.
    EXPECT_EQ(FileOpen(0, dir.folder(), "x", 7, &ref), paramErr) << "bad permission";

    // This reference stays open for the next checks, since it is what makes the second writer, the
    // delete and the rename fail.
    int16_t writer = openNew("b.txt");
    EXPECT_EQ(FileCreate(0, dir.folder(), "b.txt", 0, 0), dupFNErr);
    EXPECT_EQ(FileOpen(0, dir.folder(), "b.txt", kFilePermissionWrite, &ref), permErr)
        << "a second writer";
    EXPECT_EQ(FileDelete(0, dir.folder(), "b.txt"), fBsyErr) << "deleting an open file";
    EXPECT_EQ(FileRenameSpec(dir.fileSpec("b.txt"), "c.txt"), fBsyErr);

    int8_t granted = 0;
    int16_t reader = 0;
    // This permission takes what can be had: with a writer already open the call succeeds but
    // grants reading only. The caller learns that from granted, not from the result.
    ASSERT_EQ(FileOpen(0, dir.folder(), "b.txt", kFilePermissionAny, &reader, &granted), noErr);
    EXPECT_TRUE(PermissionIsReadOnly(granted)) << "the file is already open for writing";
    int32_t count = 1;
    EXPECT_EQ(FileWrite(reader, &count, "x"), permErr);
    // A refused write sets count to 0, so count tells the bytes moved after a failure too.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(FileSetLength(reader, 0), permErr);
    // Both references must be closed before the renames below, which would otherwise answer
    // fBsyErr.
    FileClose(reader);
    FileClose(writer);

    int16_t bogus = 999;
    count = 1;
    char c;
    EXPECT_EQ(FileRead(bogus, &count, &c), paramErr);
    EXPECT_EQ(FileSetPosition(writer, kFromStart, 0), paramErr) << "a closed reference";

    EXPECT_EQ(FileCreate(0, dir.folder(), "c.txt", 0, 0), noErr);
    // Neither refused rename may move b.txt, because the one to "d.txt" further down still needs
    // it under its old name.
    EXPECT_EQ(FileRenameSpec(dir.fileSpec("b.txt"), "c.txt"), dupFNErr) << "the new name is taken";
    EXPECT_EQ(FileRenameSpec(dir.fileSpec("b.txt"), "../d.txt"), paramErr);
    EXPECT_EQ(FileRenameSpec(dir.fileSpec("b.txt"), "d.txt"), noErr);
    EXPECT_FALSE(FileSpecExists(dir.fileSpec("b.txt")));
    EXPECT_TRUE(FileSpecExists(dir.fileSpec("d.txt")));
    EXPECT_EQ(FileDeleteSpec(dir.fileSpec("d.txt")), noErr);
    EXPECT_FALSE(FileSpecExists(dir.fileSpec("d.txt")));
    EXPECT_EQ(VolumeFlush(0), noErr);
}

TEST_F(FilesTest, FileSpecsAndPaths) {
    int32_t again = 0;
    // The added "/." spells the same folder another way and must give the same id, or two specs of
    // one file would differ in their folder.
    ASSERT_EQ(FileFolderId((dir.path() + "/.").c_str(), &again), noErr);
    EXPECT_EQ(again, dir.folder()) << "a folder keeps its id";
    EXPECT_EQ(FileFolderId(dir.pathOf("nothing").c_str(), &again), fnfErr);

    FileSpec fileSpec;
    // The file does not exist yet; a spec only names a place, and FileCreateSpec below makes the
    // file there.
    ASSERT_EQ(FileSpecFromPath(dir.pathOf("n.txt").c_str(), &fileSpec), noErr);
    EXPECT_EQ(fileSpec.folder, dir.folder());
    EXPECT_EQ(fileSpec.name, "n.txt");
    char path[kFilePathMax];
    ASSERT_EQ(FileSpecToPath(fileSpec, path), noErr);
    EXPECT_EQ(std::string(path), dir.pathOf("n.txt"));
    // With folder 0 the name can be a whole path, and FileSpecName gives its last part.
    EXPECT_EQ(FileSpecName(FileSpec{0, 0, "/a/b/c.txt"}), "c.txt");

    EXPECT_EQ(FileSpecToPath(FileSpec{0, dir.folder(), ""}, path), paramErr);
    EXPECT_EQ(FileSpecToPath(FileSpec{0, dir.folder(), std::string(300, 'x')}, path), paramErr)
        << "a path that does not fit 260 bytes";
    // The buffer still held the path of n.txt from the call above, so the failure must empty it or
    // a caller could go on with the wrong file.
    EXPECT_EQ(path[0], 0);

    // Folder 0 takes the name as a whole path.
    int16_t ref = 0;
    ASSERT_EQ(FileCreateSpec(fileSpec, 0, 0), noErr);
    ASSERT_EQ(FileOpen(0, kDefaultFolder, dir.pathOf("n.txt").c_str(), kFilePermissionRead, &ref), noErr);
    // The file was opened as folder 0 with a whole path, while fileSpec holds a folder id and a
    // short name. They match because they lead to the same file, not because their fields are
    // equal.
    EXPECT_TRUE(FileRefIsSpec(ref, fileSpec));
    FileSpec back;
    EXPECT_EQ(FileSpecOfRef(ref, &back), noErr);
    // The spec comes back with the name as it was given to FileOpen, here the whole path. A
    // reference from FileOpenPath gives the folder id and short name instead, as OpenByPath
    // checks.
    EXPECT_EQ(back.name, dir.pathOf("n.txt"));
    FileClose(ref);
}

TEST_F(FilesTest, ReplaceContentsKeepsTheReference) {
    int16_t ref = openNew("r.bin");
    int32_t count = 5;
    ASSERT_EQ(FileWrite(ref, &count, "old!!"), noErr);
    // The new contents are shorter than the old, so a length still at 5 would show that old bytes
    // remained.
    ASSERT_EQ(FileReplaceContents(ref, "new", 3), noErr);
    int32_t length = 0;
    EXPECT_EQ(FileGetLength(ref, &length), noErr);
    EXPECT_EQ(length, 3);
    char buffer[8] = {};
    count = 3;
    // The test sets the mark itself and so does not depend on where the replacement leaves it.
    ASSERT_EQ(FileSetPosition(ref, kFromStart, 0), noErr);
    EXPECT_EQ(FileRead(ref, &count, buffer), noErr);
    EXPECT_EQ(std::string(buffer, 3), "new");
    EXPECT_TRUE(FileRefIsSpec(ref, dir.fileSpec("r.bin"))) << "the reference follows the new file";
    FileClose(ref);

    std::ifstream in(dir.pathOf("r.bin"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "new");
    int files = 0;
    // Each regular file adds 1, and names that begin with a dot count too, so a hidden temporary
    // would be seen.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file left behind";

    // Through a link, the file behind it gets the new contents and the link stays.
    std::filesystem::create_symlink(dir.pathOf("r.bin"), dir.pathOf("link"));
    int16_t linked = 0;
    ASSERT_EQ(FileOpen(0, dir.folder(), "link", kFilePermissionReadWrite, &linked), noErr);
    ASSERT_EQ(FileReplaceContents(linked, "via", 3), noErr);
    FileClose(linked);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.pathOf("link")));
    std::ifstream again(dir.pathOf("r.bin"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "via");

    int16_t reader = 0;
    ASSERT_EQ(FileOpen(0, dir.folder(), "r.bin", kFilePermissionRead, &reader), noErr);
    // Replacing needs a reference that may write, although the new bytes could be put in place
    // without writing through it.
    EXPECT_EQ(FileReplaceContents(reader, "x", 1), permErr);
    FileClose(reader);
}

}  // namespace

namespace {

// A missing file also gives "", so an empty result does not prove that the file exists.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(FilesTest, OpenByPath) {
    const std::string path = dir.pathOf("p.bin");
    // Starting at 7 shows that a failed open sets the reference to 0 and does not leave the old
    // number in it.
    int16_t ref = 7;
    EXPECT_EQ(FileOpenPath(path.c_str(), false, &ref), fnfErr) << "missing, not created";
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(FileOpenPath(nullptr, true, &ref), paramErr);
    EXPECT_EQ(FileOpenPath(dir.path().c_str(), false, &ref), fnfErr) << "a folder";
    EXPECT_EQ(ref, 0);

    ASSERT_EQ(FileOpenPath(path.c_str(), true, &ref), noErr);
    EXPECT_GT(ref, 0);
    EXPECT_EQ(FilePathOfRef(ref), path);
    FileSpec fileSpec;
    ASSERT_EQ(FileSpecOfRef(ref, &fileSpec), noErr);
    EXPECT_EQ(fileSpec.folder, dir.folder());
    EXPECT_EQ(fileSpec.name, "p.bin");
    int32_t count = 6;
    ASSERT_EQ(FileWrite(ref, &count, "abcdef"), noErr);
    int16_t second = 0;
    // Without create, the open falls back to reading only when another reference is writing. With
    // create it cuts the file and so must be able to write, which is why the same path then
    // answers permErr.
    ASSERT_EQ(FileOpenPath(path.c_str(), false, &second), noErr)
        << "a file open for writing already opens again for reading";
    count = 1;
    EXPECT_EQ(FileWrite(second, &count, "x"), permErr);
    ASSERT_EQ(FileClose(second), noErr);
    EXPECT_EQ(FileOpenPath(path.c_str(), true, &second), permErr);
    // The refusal has to come before the cut, or the first writer's bytes would be lost.
    EXPECT_EQ(contentsOf(path), "abcdef") << "a refused create leaves the file alone";
    ASSERT_EQ(FileClose(ref), noErr);
    EXPECT_EQ(FilePathOfRef(ref), "") << "a closed reference";

    // Without create the contents stay and can be read and written.
    ASSERT_EQ(FileOpenPath(path.c_str(), false, &ref), noErr);
    char buffer[8] = {};
    count = 6;
    EXPECT_EQ(FileRead(ref, &count, buffer), noErr);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    // The read left the mark at 6, the end of the file, so this byte is appended and the file
    // becomes "abcdefg".
    count = 1;
    EXPECT_EQ(FileWrite(ref, &count, "g"), noErr);
    ASSERT_EQ(FileClose(ref), noErr);
    EXPECT_EQ(contentsOf(path), "abcdefg");

    // With create an existing file is cut to nothing.
    ASSERT_EQ(FileOpenPath(path.c_str(), true, &ref), noErr);
    int32_t length = -1;
    EXPECT_EQ(FileGetLength(ref, &length), noErr);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(FileClose(ref), noErr);

    // A file opened by location answers the path it was opened by.
    ASSERT_EQ(FileOpen(0, dir.folder(), "p.bin", kFilePermissionRead, &ref), noErr);
    EXPECT_EQ(FilePathOfRef(ref), path);
    FileClose(ref);
}

// The document file's background reader reads and asks sizes while the window thread
// writes, opens and closes files; run under ThreadSanitizer this shows unguarded tables.
// The threads share no reference, so that no lock of a shared file orders their calls and
// hides a race on the tables from the sanitizer.
TEST_F(FilesTest, CallsFromTwoThreads) {
    // The file holds 200 * 64 = 12800 bytes. As 64 is not a multiple of 26, neighbouring chunks
    // differ: chunk 0 starts with 'a' and chunk 1 with 'm' (64 % 26 = 12), so a read from the
    // neighbouring place fails the comparison.
    constexpr int kChunk = 64, kChunks = 200;
    std::string data;
    for (int i = 0; i < kChunks * kChunk; ++i) data += static_cast<char>('a' + i % 26);
    {
        // The inner block closes the stream, so all bytes are in the file before the reader opens
        // it.
        std::ofstream out(dir.pathOf("read.bin"), std::ios::binary);
        out << data;
    }
    int16_t reading = 0, growing = 0;
    ASSERT_EQ(FileOpenPath(dir.pathOf("read.bin").c_str(), false, &reading), noErr);
    ASSERT_EQ(FileOpenPath(dir.pathOf("grow.bin").c_str(), true, &growing), noErr);

    // Both threads count faults instead of asserting. An ASSERT inside the lambda would leave only
    // the lambda, with done still false, and the writing loop would not end.
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::thread reader([&] {
        char buffer[kChunk];
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < kChunks; ++i) {
                int32_t count = kChunk, size = 0;
                if (FileSetPosition(reading, kFromStart, i * kChunk) != noErr ||
                    FileRead(reading, &count, buffer) != noErr ||
                    memcmp(buffer, data.data() + i * kChunk, kChunk) != 0)
                    ++faults;
                if (FileGetSize(reading, &size) != noErr || size != kChunks * kChunk) ++faults;
            }
        }
        done = true;
    });
    char chunk[kChunk];
    memset(chunk, 'z', sizeof chunk);
    int written = 0;
    // The loop runs for as long as the reader does, so the number of writes differs from run to
    // run; written keeps it for the size check at the end.
    while (!done) {
        int32_t count = kChunk;
        if (FileWrite(growing, &count, chunk) != noErr) ++faults;
        ++written;
        // Enough files at once that the table changes shape around the reader's entries.
        int16_t churn[8] = {};
        for (int16_t& ref : churn) {
            // The element's offset in the array gives its number, so the names run from churn0 to
            // churn7. Each round reuses them, and create cuts the files again.
            std::string path = dir.pathOf("churn" + std::to_string(&ref - churn));
            if (FileOpenPath(path.c_str(), true, &ref) != noErr || FilePathOfRef(ref) != path)
                ++faults;
        }
        for (int16_t ref : churn)
            if (FileClose(ref) != noErr) ++faults;
    }
    // The reader uses its reference and adds to faults until it ends, so the join comes before the
    // total is checked and the references are closed.
    reader.join();
    EXPECT_EQ(faults, 0);
    int32_t size = 0;
    EXPECT_EQ(FileGetSize(growing, &size), noErr);
    EXPECT_EQ(size, written * kChunk);
    FileClose(reading);
    FileClose(growing);
}

}  // namespace

namespace {

// New files are made exclusively: whatever lies at a name (a file, a link to a file, a
// dangling link) stays as it was, and the next free number is taken.
TEST_F(FilesTest, NumberedFilesNeverTouchWhatIsThere) {
    // Each of the numbers 1 to 3 is taken under just one of the two extensions. The files of a set
    // share one number, so a single taken name rules that number out for both, and 4 is the first
    // free one.
    std::ofstream(dir.pathOf("s-1.png")) << "someone's picture";
    std::ofstream(dir.pathOf("victim")) << "keep";
    std::filesystem::create_symlink(dir.pathOf("victim"), dir.pathOf("s-2.doc"));
    std::filesystem::create_symlink(dir.pathOf("nowhere"), dir.pathOf("s-3.png"));

    std::vector<int16_t> refs;
    std::vector<std::string> paths;
    ASSERT_EQ(FileCreateNumbered(dir.path().c_str(), "s", {".doc", ".png"}, &refs, &paths), noErr);
    ASSERT_EQ(paths, (std::vector<std::string>{dir.pathOf("s-4.doc"), dir.pathOf("s-4.png")}));
    int32_t count = 3;
    // The references and paths come in the order of the extensions, so refs[0] is the ".doc" file.
    ASSERT_EQ(FileWrite(refs[0], &count, "doc"), noErr);
    for (int16_t ref : refs) ASSERT_EQ(FileClose(ref), noErr);

    EXPECT_EQ(contentsOf(dir.pathOf("s-4.doc")), "doc");
    EXPECT_EQ(contentsOf(dir.pathOf("s-1.png")), "someone's picture");
    EXPECT_EQ(contentsOf(dir.pathOf("victim")), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.pathOf("s-2.doc")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.pathOf("s-3.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.pathOf("nowhere"))) << "a dangling link is not followed";
    for (const char* name : {"s-1.doc", "s-2.png", "s-3.doc"})
        EXPECT_FALSE(std::filesystem::exists(dir.pathOf(name))) << name << ": made for a taken number, then removed";

    ASSERT_EQ(FileCreateNumbered(dir.path().c_str(), "s", {".doc", ".png"}, &refs, &paths), noErr);
    EXPECT_EQ(paths[0], dir.pathOf("s-5.doc")) << "a second run keeps the first one's files";
    for (int16_t ref : refs) FileClose(ref);

    int16_t ref = 0;
    EXPECT_EQ(FileCreateExclusive(dir.pathOf("s-5.doc").c_str(), &ref), dupFNErr);
    // A missing folder is an error to report, not a taken number to step past. The call also
    // empties refs, which still held the numbers of the closed files from the run before.
    EXPECT_EQ(FileCreateNumbered(dir.pathOf("missing").c_str(), "s", {".doc"}, &refs, &paths), fnfErr);
    EXPECT_TRUE(refs.empty());
}

TEST_F(FilesTest, CloseAndDeleteRemovesOnlyTheFileItMade) {
    int16_t ref = 0;
    ASSERT_EQ(FileCreateExclusive(dir.pathOf("mine").c_str(), &ref), noErr);
    EXPECT_EQ(FileCloseAndDelete(ref), noErr);
    EXPECT_FALSE(std::filesystem::exists(dir.pathOf("mine")));
    EXPECT_FALSE(FileRefIsOpen(ref));

    // Another file has taken the name meanwhile: it stays.
    ASSERT_EQ(FileCreateExclusive(dir.pathOf("mine").c_str(), &ref), noErr);
    // The open reference stays with the file, now called "moved", while its old name goes to a new
    // file. Deleting by name alone would remove that one, so the name must first be found to still
    // lead to the file the reference made. Nothing is deleted here, and the call still answers
    // noErr.
    std::filesystem::rename(dir.pathOf("mine"), dir.pathOf("moved"));
    std::ofstream(dir.pathOf("mine")) << "theirs";
    EXPECT_EQ(FileCloseAndDelete(ref), noErr);
    EXPECT_EQ(contentsOf(dir.pathOf("mine")), "theirs");
    EXPECT_TRUE(std::filesystem::exists(dir.pathOf("moved")));
}

TEST_F(FilesTest, WriteReplacingLeavesTheOldFileOrTheNewOne) {
    const std::string path = dir.pathOf("out.bin");
    ASSERT_EQ(FileWriteReplacing(path.c_str(), "first", 5), noErr);
    EXPECT_EQ(contentsOf(path), "first");
    // The second text is shorter on purpose: written over the first without a cut, it would leave
    // "2ndst".
    ASSERT_EQ(FileWriteReplacing(path.c_str(), "2nd", 3), noErr);
    EXPECT_EQ(contentsOf(path), "2nd");

    // A link at the path is replaced; the file it named is not written.
    std::ofstream(dir.pathOf("victim")) << "keep";
    std::filesystem::create_symlink(dir.pathOf("victim"), dir.pathOf("link"));
    // This differs from FileReplaceContents, which works on an open reference and writes to the
    // file behind the link. Here the path itself is replaced, so the link goes.
    ASSERT_EQ(FileWriteReplacing(dir.pathOf("link").c_str(), "new", 3), noErr);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.pathOf("link")));
    EXPECT_EQ(contentsOf(dir.pathOf("link")), "new");
    EXPECT_EQ(contentsOf(dir.pathOf("victim")), "keep");

    EXPECT_EQ(FileWriteReplacing(dir.pathOf("no/such").c_str(), "x", 1), fnfErr);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    // The three are out.bin, victim and link, which is now a regular file.
    EXPECT_EQ(files, 3) << "no temporary file left behind";
}

}  // namespace
