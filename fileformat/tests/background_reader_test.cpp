/*
 * Runs the read-ahead of keyed blocks and a kept part against real temporary files. A worker
 * thread fills buffers, and a poll on the test's own thread moves them into the block cache. Most
 * cases join the worker before polling, so states and buffer counts are fixed when checked; the
 * last one lets both threads run at once. The files come from BlockFile, whose reference a second
 * BlockDocumentFile then reads.
 */
#include "fileformat/background_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"
#include "toolbox/files.h"
#include "toolbox/tests/temp_file.h"

namespace {

struct Reports {
    // Static, so reports outlive a test case; clear it before each run that counts them.
    static inline std::vector<std::tuple<int16_t, int16_t, int16_t>> seen;
    static void record(int16_t ref, int16_t list, int16_t index) { seen.emplace_back(ref, list, index); }
};

// A file by reference number with keyed blocks 1..blocks (record i starts with byte i)
// and, when kept, one kept part.
struct BlockFile {
    std::string path;
    int16_t ref = 0;
    // The inner scope ends the writer before its reference is closed. Reopening replaces ref, so a
    // test starts with none of the writer's cached blocks.
    BlockFile(int32_t blocks, bool keptPart) {
        char name[] = "/tmp/galley_reader_XXXXXX";
        makeTempFile(name);
        path = name;
        FileOpenPath(path.c_str(), true, &ref);
        {
            BlockDocumentFile file(nullptr, ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
            for (int32_t i = 1; i <= blocks; ++i) {
                int32_t id = 0;
                file.allocateBlock(&id);
                // The number wraps at 256 and the other bytes are zero: record 300 starts with 44.
                uint8_t record[1024] = {static_cast<uint8_t>(i)};
                int32_t n = 1024;
                file.writeBlock(id, record, &n);
            }
            if (keptPart) {
                file.createPart(2, 5000, true);
                std::vector<uint8_t> bytes(5000, 7);
                file.writeBytes(2, 5000, bytes.data(), 0);
            }
            file.flush();
        }
        FileClose(ref);
        FileOpenPath(path.c_str(), false, &ref);
    }
    // Declare a BlockFile before the document file that uses its ref: locals are destroyed in
    // reverse, so the reference is closed last.
    ~BlockFile() {
        FileClose(ref);
        removeTempFile(path.c_str());
    }
};

}  // namespace

TEST(BackgroundReader, StartsOnlyWhenThereIsSomethingToRead) {
    BlockFile empty(0, false);
    BlockDocumentFile file(nullptr, empty.ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
    file.startBackgroundReading();
    EXPECT_EQ(file.stream().backgroundReader(), nullptr);

    Handle image = HandleNew(0);
    {
        BlockDocumentFile inMemory(nullptr, image, false, newFormatHandler('C'), 2, kLittleEndianOrder);
        int32_t id;
        // With one block present, a missing reader can't be put down to an empty file.
        ASSERT_EQ(inMemory.allocateBlock(&id), noErr);
        inMemory.startBackgroundReading();
        EXPECT_EQ(inMemory.stream().backgroundReader(), nullptr) << "a file image is never pre-read";
    }
    HandleDispose(image);
}

TEST(BackgroundReader, HandsBackFiftyBuffersAPoll) {
    BlockFile source(120, true);
    BlockDocumentFile file(nullptr, source.ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
    // Block 5 is already cached with other bytes: the cached copy wins.
    uint8_t record[1024];
    ASSERT_EQ(file.readBlock(5, record), noErr);
    uint8_t* cached = file.blockPointer(5);
    // The file holds 0 here, so 0xAB tells the cached copy from a pre-read one.
    cached[1] = 0xAB;
    file.startBackgroundReading();
    BackgroundReader* reader = file.stream().backgroundReader();
    ASSERT_NE(reader, nullptr);
    reader->worker()->join();
    EXPECT_EQ(reader->state(), BlockStreamWorker::kFinished);
    // 5000 bytes need five blocks, as four hold 4 * 1024 - 6 = 4090. The cached length is the
    // run's whole data area, 5114, after its 2-byte count and 4-byte link.
    EXPECT_EQ(file.stream().runCache().cachedLength(file.stream().firstRunOf(2)), 5 * 1024 - 6)
        << "the kept part was read into the run cache";
    // Block 5 is buffered as well, so 120 wait at first; its copy is dropped on hand-back.
    const size_t left[] = {70, 20, 0};
    for (size_t want : left) {
        reader->poll();
        EXPECT_EQ(reader->worker()->readyCount(), want);
    }
    EXPECT_EQ(file.stream().blockCache().count(), 120u);
    EXPECT_EQ(file.blockPointer(5)[1], 0xAB);
    EXPECT_EQ(file.blockPointer(77)[0], 77);
}

TEST(BackgroundReader, AFailureIsReportedOnceWhenBuffersWait) {
    setBackgroundReadFailureHandler(Reports::record);
    for (bool buffersWaiting : {true, false}) {
        SCOPED_TRACE(buffersWaiting);
        Reports::seen.clear();
        BlockFile source(10, false);
        BlockDocumentFile file(nullptr, source.ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
        // Cut the file under the reader: the last block, or all of them, cannot be read.
        int32_t firstBlock = file.stream().blockNumberOf(1);
        // Block numbers start at 1. If firstBlock is 10, a length of 18 blocks keeps 10 to 18,
        // nine records, and a length of 9 keeps none.
        ASSERT_EQ(FileSetLength(source.ref, (buffersWaiting ? firstBlock + 8 : firstBlock - 1) * 1024), noErr);
        file.startBackgroundReading();
        BackgroundReader* reader = file.stream().backgroundReader();
        ASSERT_NE(reader, nullptr);
        reader->worker()->join();
        EXPECT_EQ(reader->state(), BlockStreamWorker::kFailed);
        EXPECT_EQ(reader->worker()->readyCount(), buffersWaiting ? 9u : 0u);
        reader->poll();
        // The second poll must add no further report.
        reader->poll();
        if (buffersWaiting) {
            ASSERT_EQ(Reports::seen.size(), 1u);
            EXPECT_EQ(Reports::seen[0], std::make_tuple(source.ref, int16_t(507), int16_t(121)));
            EXPECT_EQ(reader->state(), BlockStreamWorker::kFinished);
        } else {
            EXPECT_TRUE(Reports::seen.empty());
        }
    }
    setBackgroundReadFailureHandler(nullptr);
}

TEST(BackgroundReader, AClosedFileEndsTheReadWithAnError) {
    BlockFile source(3, false);
    BlockDocumentFile file(nullptr, source.ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
    // The source keeps its own copy of the reference and still closes it.
    int16_t ref = file.setReferenceNumber(0);
    EXPECT_EQ(ref, source.ref);
    file.fileClosed();
    BlockStreamWorker worker(&file.stream(), file.stream().keyedBlocks(), {});
    // Runs the steps on this thread, so there is nothing to join.
    worker.runWorkerSteps();
    EXPECT_EQ(worker.state(), BlockStreamWorker::kFailed);
    EXPECT_TRUE(worker.hasNoReadyBuffers());
}

TEST(BackgroundReader, WindowThreadWorksWhileTheReaderRuns) {
    BlockFile source(300, true);
    BlockDocumentFile file(nullptr, source.ref, false, newFormatHandler('C'), 2, kLittleEndianOrder);
    file.startBackgroundReading();
    // Reads, writes and new blocks interleave with the thread; the poll runs meanwhile.
    for (int32_t id = 1; id <= 300; ++id) {
        uint8_t record[1024];
        ASSERT_EQ(file.readBlock(id, record), noErr);
        ASSERT_EQ(record[0], static_cast<uint8_t>(id));
        if (id % 3 == 0) {
            record[0] = 0xEE;
            int32_t n = 1;
            ASSERT_EQ(file.writeBlock(id, record, &n), noErr);
        }
        if (id % 10 == 0) pollBackgroundReaders();
    }
    file.finishBackgroundReading();
    // Drains the remaining buffers, so that stale copies of rewritten blocks have had their chance
    // to land before the check below.
    while (!file.stream().backgroundReader()->worker()->handBack()) {
    }
    for (int32_t id = 3; id <= 300; id += 3) {
        uint8_t record[1024];
        ASSERT_EQ(file.readBlock(id, record), noErr);
        EXPECT_EQ(record[0], 0xEE) << "a pre-read copy must not replace a later write, block " << id;
    }
}
