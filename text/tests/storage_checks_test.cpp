// Storage checks, free block runs, cell caches and the exchange files.
#include "text/stories/storage_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "document/document_index.h"
#include "document/document_model.h"
#include "document/tests/document_test_support.h"
#include "items/fuzz/flat_part_file.h"
#include "text/stories/text_block_store.h"
#include "toolbox/alerts.h"
#include "toolbox/system_memory.h"
#include "toolbox/tests/run_program.h"

namespace {

// A block store in memory: its free list, block count and the marks written.
class MemoryBlockRuns : public BlockRunStore {
public:
    // The free block numbers lie in a handle as 32-bit integers, the form the block run functions
    // work on. An empty list skips the copy.
    explicit MemoryBlockRuns(std::vector<int32_t> free, int32_t total) : total_(total) {
        list_ = HandleNew(int32_t(free.size() * 4));
        if (!free.empty()) std::memcpy(*list_, free.data(), free.size() * 4);
    }
    ~MemoryBlockRuns() override { HandleDisposeClear(&list_); }
    // A shift of 9 means blocks of 512 bytes. Blocks are numbered from 1, so block n ends at byte
    // n x 512 and the last block's number equals the total.
    int16_t blockShift() const override { return 9; }
    int32_t totalBlocks() const override { return total_; }
    void setTotalBlocks(int32_t total) override { total_ = total; }
    // The store's own handle is handed out, not a copy, so changes to its size and contents show
    // up in free(). The store still disposes of it.
    Handle freeList() override { return list_; }
    OSErr setFileEnd(int64_t end) override {
        end_ = end;
        return noErr;
    }
    // The bytes are dropped; position and size are enough to check where a mark goes.
    OSErr writeAt(int64_t position, const void*, int32_t size) override {
        marks.push_back({position, size});
        return noErr;
    }
    std::vector<int32_t> free() const {
        std::vector<int32_t> out(size_t(HandleSize(list_) / 4));
        if (!out.empty()) std::memcpy(out.data(), *list_, out.size() * 4);
        return out;
    }
    std::vector<std::pair<int64_t, int32_t>> marks;
    int64_t end_ = 0;

private:
    Handle list_;
    int32_t total_;
};

TEST(BlockRuns, FreedRunsKeepTheListDescending) {
    MemoryBlockRuns store({12, 9, 4}, 20);
    // The run is given by its lowest block and its length: blocks 10 and 11 go in between 12 and
    // 9, the higher number first. The two calls below cover the tail and the head of the list.
    freeBlockRun(store, 10, 2);
    EXPECT_EQ(store.free(), (std::vector<int32_t>{12, 11, 10, 9, 4}));
    freeBlockRun(store, 1, 2);
    EXPECT_EQ(store.free(), (std::vector<int32_t>{12, 11, 10, 9, 4, 2, 1}));
    freeBlockRun(store, 20, 1);
    EXPECT_EQ(store.free().front(), 20);
}

TEST(BlockRuns, RunsComeFromTheSmallestNumbersAndGrowAtTheFilesEnd) {
    {
        MemoryBlockRuns store({9, 8, 5}, 20);
        // The count goes in as the length wanted and comes back as the length given, where 0
        // stands for a single block.
        int32_t first = 0, count = 3;
        ASSERT_EQ(allocateBlockRun(store, &first, &count), noErr);
        EXPECT_EQ(first, 5);
        EXPECT_EQ(count, 0) << "a run of one: 5 is not the file's last block";
        // Block 6 is not free, so the run stops after 5. The pair 8 and 9 would be longer but
        // stays in the list: the lowest number wins over length.
        EXPECT_EQ(store.free(), (std::vector<int32_t>{9, 8}));
        ASSERT_EQ(store.marks.size(), 1u);
        // Block 5 covers bytes 2048 to 2559, so its mark is the four bytes from 2556.
        EXPECT_EQ(store.marks[0], (std::pair<int64_t, int32_t>{(5 << 9) - 4, 4})) << "the mark ends the run";
    }
    {
        MemoryBlockRuns store({9, 8, 7}, 20);
        int32_t first = 0, count = 3;
        ASSERT_EQ(allocateBlockRun(store, &first, &count), noErr);
        EXPECT_EQ(first, 7);
        EXPECT_EQ(count, 3);
        EXPECT_TRUE(store.free().empty());
    }
    {
        MemoryBlockRuns store({20}, 20);
        int32_t first = 0, count = 3;
        ASSERT_EQ(allocateBlockRun(store, &first, &count), noErr);
        EXPECT_EQ(first, 20);
        EXPECT_EQ(count, 3) << "the file's last block grows by two";
        // Block 20 is free and is also the last, so 21 and 22 are added behind it to make three,
        // and the file's end moves to 22 x 512 = 11264 bytes.
        EXPECT_EQ(store.totalBlocks(), 22);
        EXPECT_EQ(store.end_, int64_t(22) << 9);
    }
    {
        MemoryBlockRuns store({}, 20);
        int32_t first = 0, count = 0;
        ASSERT_EQ(allocateBlockRun(store, &first, &count), noErr);
        EXPECT_EQ(first, 21) << "an empty list takes a block past the end";
        EXPECT_EQ(store.totalBlocks(), 21);
    }
}

class StorageChecks : public ::testing::Test {
protected:
    void TearDown() override {
        SetMemoryStatusForTesting(nullptr);
        SetScratchFreeSpaceForTesting(nullptr);
        AlertLogClear();
    }
    static int32_t messages14() {
        int32_t n = 0;
        for (const AlertRecord& r : AlertLog()) n += r.message == kMessageNotEnoughMemory;
        return n;
    }
};

TEST_F(StorageChecks, FreeMemoryMustLeaveATenthOfTheTotal) {
    // Of 100000 bytes 15001 are free, and more than 10000 must remain. Taking 5000 leaves 10001,
    // which passes; taking 5001 leaves exactly 10000, which does not.
    const MemoryStatus status{100000, 15001};
    SetMemoryStatusForTesting(&status);
    EXPECT_TRUE(enoughFreeMemory(-5000, false)) << "checks 5000 bytes: 10001 stay";
    EXPECT_FALSE(enoughFreeMemory(5001, false));
    EXPECT_FALSE(enoughFreeMemory(20000, true));
    // Two checks failed, but only the one called with true may raise the alert.
    EXPECT_EQ(messages14(), 1);
}

TEST_F(StorageChecks, ScratchSpaceCountsCharactersInBlocksAndKeepsTwentySpare) {
    // The program-wide scratch store's free blocks count too: 30 blocks in all.
    const int64_t free = (int64_t(30) - scratchTextBlocks().freeBlockCount()) << 10;
    SetScratchFreeSpaceForTesting(&free);
    // A positive amount counts bytes: 10240 bytes are 10 blocks, and 20 of the 30 remain. Read as
    // characters, at 1020 to a block, they would need 11 and fail.
    EXPECT_TRUE(enoughMemoryFor(10 << 10, false));
    EXPECT_FALSE(enoughMemoryFor(11 << 10, true)) << "20 of the 30 blocks stay spare";
    EXPECT_EQ(messages14(), 1);
    // 10,000 characters in blocks of 1,024 bytes that hold 1,020: 10 blocks.
    EXPECT_TRUE(enoughMemoryFor(-10000, false));
    // 11000 characters need 11 blocks, since 10 hold 10200, and that would leave 19 spare.
    EXPECT_FALSE(enoughMemoryFor(-11000, false));
}

TEST(CellCaches, CellCountsFollowTheCellSize) {
    BitmapCellCache cache;
    initCellCache(&cache, 16, 64);
    EXPECT_EQ(cache.cellCount, 64) << "511 cells fit: the maximum";
    EXPECT_EQ(cache.header, uint32_t(16 << 16 | 64));
    // Cells are stacked downwards in steps of the first size, so cell 3 starts at 3 x 16 = 48.
    EXPECT_EQ(cache.cells[3].y, 48);
    // The same cache is set up again with no clearing in between. The answer is the size of 64
    // cell records although just 16 cells are in use.
    EXPECT_EQ(initCellCache(&cache, 512, 512), int32_t(64 * sizeof(BitmapCell)));
    EXPECT_EQ(cache.cellCount, 16) << "one cell fits: the fewest";
    initCellCache(&cache, 0, 0);
    EXPECT_EQ(cache.cellCount, 0);
    EXPECT_FALSE(cache.bitmap);

    cellCaches = new BitmapCellCache;
    initCellCache(cellCaches, 16, 64);
    // Purging with false gives memory back but keeps the cache record; purging with true also
    // leaves the shared pointer null, so the test deletes nothing itself.
    EXPECT_GT(purgeCellCaches(false), 0);
    EXPECT_NE(cellCaches, nullptr);
    purgeCellCaches(true);
    EXPECT_EQ(cellCaches, nullptr);
}

TEST(ExchangeFiles, ChoosingLeavesTheFileAndWritingReplacesItWhole) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("galley-exchange-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "out.xml").string();
    const char* path = file.c_str();
    {
        std::FILE* old = std::fopen(path, "wb");
        ASSERT_NE(old, nullptr);
        std::fputs("old contents", old);
        std::fclose(old);
    }
    auto contents = [&] { return readWholeFile(file); };
    FileSpec fileSpec;
    ASSERT_EQ(FileSpecFromPath(path, &fileSpec), noErr);
    std::string seenTitle;
    // Answering with save lets one chooser cancel the opening and confirm the saving. It holds
    // references to locals of this test, so it is taken off at the end.
    setExchangeFileChooser([&](bool save, const std::string& title, const ExchangeFileFilter& filter, FileSpec* out) {
        seenTitle = title;
        EXPECT_EQ(filter.count, 1);
        *out = fileSpec;
        return save;
    });
    FileSpec chosen;
    EXPECT_FALSE(openExchangeFile({7, fourCC("TEXT")}, &chosen)) << "the chooser cancels opening";
    OSErr error;
    ASSERT_TRUE(saveExchangeFile({7, fourCC("TEXT")}, &chosen, &error));
    EXPECT_EQ(error, noErr);
    EXPECT_EQ(contents(), "old contents") << "choosing neither deletes nor empties the file";

    const char16_t text[] = u"<a/>";
    // The length is in bytes, not characters: four UTF-16 units of two bytes, without the closing
    // zero.
    const int32_t bytes = 8;
    // A write that fails (a full disk) answers the error and leaves the old file byte for byte.
    FileFailReplacingWrite(1);
    EXPECT_NE(writeExchangeFile(chosen, text, &bytes), noErr);
    EXPECT_EQ(contents(), "old contents");

    ASSERT_EQ(writeExchangeFile(chosen, text, &bytes), noErr);
    const std::string written = contents();
    const std::u16string prefix = exchangeFilePrefix();
    // The file holds the prefix and then the four characters, two bytes each. Any rest of the old
    // contents would make it longer.
    ASSERT_EQ(written.size(), (prefix.size() + 4) * 2);
    std::u16string read(written.size() / 2, u'\0');
    std::memcpy(read.data(), written.data(), written.size());
    EXPECT_EQ(read.substr(0, prefix.size()), prefix);
    EXPECT_EQ(read.substr(prefix.size()), u"<a/>");

    // A file in a folder that is not there cannot be written, and says so.
    FileSpec missing;
    ASSERT_EQ(FileSpecFromPath(folder.string().c_str(), &missing), noErr);
    missing.name = "no-folder/out.xml";
    EXPECT_NE(writeExchangeFile(missing, text, &bytes), noErr);
    const int32_t negative = -1;
    // A negative length is refused with paramErr, and the check below shows that the file written
    // before is untouched.
    EXPECT_EQ(writeExchangeFile(chosen, text, &negative), paramErr);
    EXPECT_EQ(contents(), written);
    std::filesystem::remove_all(folder);
    setExchangeFileChooser(nullptr);
}

// A document's open file: its reference number and whether the document code was told it
// closed.
// The flag is shared: the file may outlive the test's view of it (the documents still
// open close their files when the table stops).
class OpenDocumentFile : public FlatPartFile {
public:
    OpenDocumentFile(int16_t ref, std::shared_ptr<bool> closed) : ref_(ref), closed_(std::move(closed)) {}
    int16_t setReferenceNumber(int16_t ref) override { return ref_ = ref; }
    int16_t referenceNumber() override { return ref_; }
    void fileClosed() override { *closed_ = true; }

private:
    int16_t ref_;
    std::shared_ptr<bool> closed_;
};

// This lives outside the test because the exit routine is a lambda without captures. The test sets
// it to 0 before counting.
int exitCalls = 0;

class ClosingFiles : public DocumentTableTest {
protected:
    void TearDown() override {
        setProgramExitRoutine(nullptr);
        AlertLogClear();
        DocumentTableTest::TearDown();
    }
};

TEST_F(ClosingFiles, EveryDocumentThatWouldCloseItsFileClosesItButTheScrapDocumentThenTheProgramEnds) {
    struct Case {
        bool scrap, keepsFile, closeFlag, closed;
        const char* why;
    };
    const Case cases[] = {
        {false, true, false, false, "a document that keeps its file at closing"},
        {false, false, false, true, "the file is not kept at closing"},
        {false, true, true, true, "the document asks for its file to be closed"},
        {true, false, false, false, "the scrap document is left alone"},
    };
    struct Open {
        int16_t ref = 0;
        // Each element makes its own flag, so closing one file cannot mark another. The flag is
        // shared with the file object, which may be gone by the time it is read.
        std::shared_ptr<bool> told = std::make_shared<bool>(false);
        std::string path;
    };
    std::vector<Open> files(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        files[i].path = (std::filesystem::temp_directory_path() / ("galley_close_files_" + std::to_string(i))).string();
        ASSERT_EQ(FileOpenPath(files[i].path.c_str(), true, &files[i].ref), noErr);
        DocumentRecord& r = record(c.scrap ? scrapDocumentIndex : openDocument());
        ASSERT_NE(r.model, nullptr);
        r.model->documentFile = new OpenDocumentFile(files[i].ref, files[i].told);
        // A newly opened document is expected to have the keep bit set, so it is cleared just for
        // the cases that need it off. In the scrap case it is off too, which shows that being the
        // scrap document outweighs it.
        if (!c.keepsFile) r.settings.stateFlags &= ~kStateCloseKeepsFile;
        if (c.closeFlag) r.settings.layoutFlags |= kCloseFileFlag;
    }
    AlertLogClear();
    exitCalls = 0;
    // The routine counts and returns, so the test goes on after the point where the program would
    // have ended.
    setProgramExitRoutine([] { ++exitCalls; });
    closeDocumentFiles(kMessageNotEnoughMemory);
    EXPECT_EQ(exitCalls, 1);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, kMessageNotEnoughMemory) << "the message comes first";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        // Two signs must agree: the document code was told of the closing, and the reference
        // number no longer leads to a path.
        EXPECT_EQ(*files[i].told, cases[i].closed);
        EXPECT_EQ(FilePathOfRef(files[i].ref).empty(), cases[i].closed);
        EXPECT_TRUE(std::filesystem::exists(files[i].path)) << "no file is removed";
    }
    // The files still open close with their documents.
    for (const Open& f : files) std::remove(f.path.c_str());
}

}  // namespace
