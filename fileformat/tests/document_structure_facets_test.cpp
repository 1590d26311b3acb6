// The document structures that the codec carries: tab record tables, tagged text chunks
// and the copy of a story's data blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_codec.h"
#include "fileformat/tests/program_resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

Handle handleOf(const Bytes& b) {
    Handle h = HandleNew(static_cast<int32_t>(b.size()));
    if (!b.empty()) std::memcpy(*h, b.data(), b.size());
    return h;
}
Bytes contents(Handle h) { return h ? Bytes(*h, *h + HandleSize(h)) : Bytes{}; }

// A document file image of either byte order, with one part open for a codec. The
// container's own words stay in its native order (no swap), so that a big-endian file's
// parts can be written as well as read.
struct File {
    Handle image = HandleNew(0);
    ByteOrderWord order;
    std::unique_ptr<BlockDocumentFile> file;
    std::unique_ptr<DocumentCodec> codec;
    int32_t part = 0;
    explicit File(ByteOrderWord o, bool keepBlocks = false) : order(o) { open(keepBlocks, true); }
    void open(bool keepBlocks, bool create) {
        codec.reset();
        file = std::make_unique<BlockDocumentFile>(nullptr, image, order != kLittleEndianOrder, newFormatHandler('D'), 2, order);
        codec = std::make_unique<DocumentCodec>(file.get(), nullptr, nullptr, 'D', 0, keepBlocks);
        if (create) {
            part = file->newPartId();
            EXPECT_EQ(file->createPart(part, file->blockSize() - 4, true), noErr);
        }
        codec->selectPart(part, false);
    }
    // Closes what was written and opens the part again for reading.
    void reopen() {
        EXPECT_EQ(file->closePart(part), noErr);
        EXPECT_EQ(file->flush(), noErr);
        open(false, false);
    }
    ~File() {
        codec.reset();
        file.reset();
        HandleDispose(image);
    }
};

// A tab record table of three entries, the middle one without tab handle: each entry two
// words and the tab handle; a tab record is four kind bytes and a 32-bit position.
Handle tabTable(bool bigEndian) {
    Handle table = HandleNewClear(3 * 8);
    for (int i = 0; i < 3; ++i) {
        uint8_t* e = *table + 8 * i;
        const uint16_t a = static_cast<uint16_t>(0x0100 + i), b = static_cast<uint16_t>(0x0200 + i);
        bigEndian ? storeBigEndian16(a, e) : storeLittleEndian16(a, e);
        bigEndian ? storeBigEndian16(b, e + 2) : storeLittleEndian16(b, e + 2);
        if (i == 1) continue;
        Bytes tab = {'L', 0, 0, 0, 0, 0, 0, 0};
        const uint32_t position = 0x00480000u + static_cast<uint32_t>(i);
        bigEndian ? storeBigEndian32(position, tab.data() + 4) : (void)std::memcpy(tab.data() + 4, &position, 4);
        const uint32_t ref = handleOf(tab).ref();
        std::memcpy(e + 4, &ref, 4);
    }
    return table;
}

Handle tabOf(Handle table, int i) {
    uint32_t ref;
    std::memcpy(&ref, *table + 8 * i + 4, 4);
    return Handle::fromRef(ref);
}

void disposeTabTable(Handle table) {
    for (int i = 0; i < HandleSize(table) / 8; ++i) HandleDispose(tabOf(table, i));
    HandleDispose(table);
}

class DocumentStructures : public testing::Test {
protected:
    ScopedProgramResources resources;
};

TEST_F(DocumentStructures, TabRecordTablesComeBackInHostOrderFromEitherByteOrder) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        const bool big = order == kBigEndianOrder;
        File f(order);
        // The table is written as it lies: a big-endian file gets big-endian records.
        Handle stored = tabTable(big);
        f.codec->writeTabRecordTable(stored);
        disposeTabTable(stored);
        f.reopen();
        Handle read = tabTable(false);  // a table the variable held before: replaced
        f.codec->readTabRecordTable(read);
        ASSERT_TRUE(read);
        ASSERT_EQ(HandleSize(read), 24);
        Handle want = tabTable(false);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::memcmp(*read + 8 * i, *want + 8 * i, 4), 0) << "the entry's words";
            EXPECT_EQ(contents(tabOf(read, i)), contents(tabOf(want, i))) << "the tab record, swapped once";
        }
        disposeTabTable(want);
        disposeTabTable(read);
    }
}

TEST_F(DocumentStructures, ATabTableCutShortLeavesTheVariableAsItWas) {
    File f(kLittleEndianOrder);
    Handle stored = tabTable(false);
    f.codec->writeTabRecordTable(stored);
    disposeTabTable(stored);
    f.reopen();
    Handle entries = nullptr;
    ASSERT_EQ(f.file->readHandle(f.part, &entries, 1), noErr);
    const Bytes stored8 = contents(entries);
    HandleDispose(entries);
    for (int i = 0; i < 3; ++i) {
        uint32_t flag;
        std::memcpy(&flag, stored8.data() + 8 * i + 4, 4);
        EXPECT_EQ(flag, i == 1 ? 0u : 1u) << "the file says only whether a tab follows";
    }

    File cut(kLittleEndianOrder);
    Handle table = HandleNewClear(3 * 8);
    const uint32_t one = 1;
    for (int i : {0, 2}) std::memcpy(*table + 8 * i + 4, &one, 4);
    cut.codec->writeWholeHandle(table);  // the entries claim two tab handles...
    // ...and only one follows, filling the part's only run to its end (stored as it is,
    // mode 0, so that its size is exact): where the next handle should be, the chain ends.
    RunPosition at;
    cut.file->getPartPosition(cut.part, &at);
    Handle tab = HandleNewClear(at.dataSize - at.offset - kPlainHandleHeaderSize);
    (*tab)[0] = 'L';
    EXPECT_EQ(cut.file->writeHandle(cut.part, tab, 0, 0), noErr);
    HandleDispose(tab);
    HandleDispose(table);
    cut.reopen();
    Handle kept = handleOf({1, 2, 3});
    EXPECT_THROW(cut.codec->readTabRecordTable(kept), FileErrorB);
    EXPECT_EQ(contents(kept), (Bytes{1, 2, 3}));
    HandleDispose(kept);
}

TEST_F(DocumentStructures, TextChunksAreReadNormalisedAndInHostOrder) {
    // One 'D' chunk of a text: a 4-byte length, its tag, four more bytes, the data.
    auto chunk = [](bool big) {
        Bytes c(4);
        if (big) storeBigEndian32(4, c.data());
        else c[0] = 4;
        for (uint8_t b : Bytes{'T', 'E', 'S', 'T', 0, 0, 0, 0, 1, 2, 3, 4}) c.push_back(b);
        return c;
    };
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        File f(order);
        Handle stored = handleOf(chunk(order == kBigEndianOrder));
        f.codec->writeTextChunks(stored);
        f.codec->writeTextChunks(nullptr);
        HandleDispose(stored);
        f.reopen();
        Handle read = handleOf({9});
        f.codec->readTextChunks(read);
        EXPECT_EQ(contents(read), chunk(false));
        f.codec->readTextChunks(read);
        EXPECT_FALSE(read) << "no chunks stored: none read";
    }
}

TEST_F(DocumentStructures, StoryBlocksAreCopiedIntoTheFileBeingWritten) {
    // The program's store of unsaved data: two blocks of known bytes.
    File store(kLittleEndianOrder);
    int32_t unsaved[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(store.file->allocateBlock(&unsaved[i]), noErr);
        Bytes block(static_cast<size_t>(store.file->blockSize()), static_cast<uint8_t>(0xA0 + i));
        int32_t n = store.file->blockSize();
        ASSERT_EQ(store.file->writeBlock(unsaved[i], block.data(), &n), noErr);
    }
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "blocks kept" : "blocks moved");
        File f(kLittleEndianOrder, keep);
        int32_t own = 0;
        ASSERT_EQ(f.file->allocateBlock(&own), noErr);
        // Block numbers: one of this file, then the two unsaved blocks (negative).
        Handle table = HandleNewClear(3 * 8);
        const int32_t numbers[3] = {own, -unsaved[0], -unsaved[1]};
        for (int i = 0; i < 3; ++i) std::memcpy(*table + 8 * i, &numbers[i], 4);
        f.codec->copyBlocksIntoFile(table, store.file.get());
        int32_t after[3];
        for (int i = 0; i < 3; ++i) std::memcpy(&after[i], *table + 8 * i, 4);
        EXPECT_EQ(after[0], own) << "a block of this little-endian file stays";
        for (int i = 1; i < 3; ++i) {
            ASSERT_GT(after[i], 0);
            const uint8_t* copied = f.file->blockPointer(after[i]);
            ASSERT_TRUE(copied);
            EXPECT_EQ(copied[7], 0xA0 + i - 1);
            EXPECT_EQ(store.file->hasBlock(unsaved[i - 1]), keep) << "the unsaved block is freed unless kept";
        }
        HandleDispose(table);
    }

    // A big-endian file copies its own blocks only when it keeps them.
    File big(kBigEndianOrder);
    int32_t own = 0;
    ASSERT_EQ(big.file->allocateBlock(&own), noErr);
    Handle table = HandleNewClear(8);
    std::memcpy(*table, &own, 4);
    try {
        big.codec->copyBlocksIntoFile(table, store.file.get());
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), DocumentCodec::kBlockCopyRefused);
    }
    // A block number that names no block is damage.
    const int32_t missing = -0x7000;
    std::memcpy(*table, &missing, 4);
    EXPECT_THROW(big.codec->copyBlocksIntoFile(table, store.file.get()), FileError);
    HandleDispose(table);
}

}  // namespace
