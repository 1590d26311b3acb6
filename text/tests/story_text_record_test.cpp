/*
 * Checks that a story's text survives the trip into a text record and back. A record is a 12-byte
 * head, 8 bytes for each text block and two 16-bit counters; the text itself lies in blocks that
 * the table names by id. One helper plays the document writer and turns a buffer into file blocks
 * plus a record, another builds a record by hand from a chosen table. A test then reads the record
 * into a new buffer, has the registry convert the text for the version and byte order, and
 * compares. Converting comes after reading, since it works on the blocks the record named.
 */
#include "text/stories/story_text_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fileformat/byte_order.h"
#include "fileformat/file_error.h"
#include "text/composition/code_pages.h"
#include "text/tests/text_test_support.h"
#include "toolbox/api_error.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

// A record in host order turned into a big-endian one, field by field.
void swapRecordToBigEndian(Handle record) {
    uint8_t* p = *record;
    // The head is copied out in host order before it is overwritten, because its block count still
    // steers the loop and the place of the counters once the bytes in the record are turned.
    StoryTextRecordHead head = readRecord<StoryTextRecordHead>(p, false);
    writeRecord(head, p, true);
    for (uint32_t i = 0; i < head.blockCount; ++i) {
        uint8_t* e = p + 12 + 8 * i;
        writeRecord(readRecord<TextBlockEntry>(e, false), e, true);
    }
    // The counters lie behind the table, so their place depends on the block count: with two
    // blocks they start at byte 12 + 16 = 28.
    uint16_t* counters = reinterpret_cast<uint16_t*>(p + 12 + 8 * head.blockCount);
    swapCharacterArray(0, 0, 2, counters);
}

// What the document writer does: each block of the buffer into a block of the file, in
// the file's form (8-bit in the side's code page for version 67, 16-bit in the file's
// byte order after), and the record with the file's block ids, stored in part 2. With
// `seed`, a fresh file and at most four blocks of 64 bytes, the same as the
// story_text_record_fuzzer input: the mode byte, the blocks' bytes, the record.
void writeStory(TextBuffer& b, MemoryDocumentFile& doc, int16_t version, ByteOrderWord order,
                std::vector<uint8_t>* seed = nullptr) {
    // Bit 0 of the mode byte stands for version 68 and bit 1 for big-endian order, so 67
    // little-endian gives 0 and 68 big-endian gives 3. The assignment also drops whatever the
    // vector held.
    if (seed) *seed = {uint8_t((version == 68 ? 1 : 0) | (order != kLittleEndianOrder ? 2 : 0))};
    // The writer's record supplies the head and the counters. Its table names the buffer's own
    // blocks and is overwritten entry by entry below.
    Handle record = writeStoryTextRecord(&b, kStoryTextRecordRevision);
    ASSERT_TRUE(record);
    int32_t position = 0;
    for (uint32_t i = 0; i < b.blockCount(); ++i) {
        // The buffer holds 16-bit text, so half the byte length is the character count; the
        // running position then picks out this block's share of the text.
        const int32_t n = b.blockEntry(i).byteLength / 2;
        std::vector<uint16_t> wide(static_cast<size_t>(n));
        b.copyText(position, n, wide.data());
        position += n;
        std::vector<uint8_t> bytes;
        if (version == 67) {
            bytes.resize(static_cast<size_t>(n));
            codePageOfText(wide.data(), bytes.data(), n, 0, order);
        } else {
            for (uint16_t c : wide) {
                // The low byte is pushed first, so a unit reversed beforehand ends up high byte
                // first: U+20AC becomes 0xAC20 and is stored as 0x20, 0xAC. Shifting instead of
                // copying memory keeps this independent of the host's order.
                if (order != kLittleEndianOrder) c = reverseBytes16(c);
                bytes.push_back(static_cast<uint8_t>(c));
                bytes.push_back(static_cast<uint8_t>(c >> 8));
            }
        }
        TextBlockEntry e;
        e.blockId = doc.addBlock(bytes);
        // The length counts bytes in the file's form. Five characters give 5 for version 67 and 10
        // for version 68, and the reader holds the sum against the head's character count.
        e.byteLength = static_cast<int32_t>(bytes.size());
        if (seed) {
            // A seed gives each block a fixed 64 bytes. The padding comes after the block was
            // added and its length taken, otherwise the filling zeros would count as text.
            ASSERT_LE(bytes.size(), 64u);
            ASSERT_LT(i, 4u);
            bytes.resize(64);
            seed->insert(seed->end(), bytes.begin(), bytes.end());
        }
        // The entry is written in host order even for a big-endian file, because the swap after
        // the loop expects the whole record in host order.
        writeRecord(e, *record + 12 + 8 * i, false);
    }
    if (order != kLittleEndianOrder) swapRecordToBigEndian(record);
    if (seed) {
        // With fewer than four blocks the rest is filled with zeros, so the record starts at byte
        // 1 + 4 * 64 = 257 in each seed. It is appended after the swap and so carries the file's
        // byte order.
        seed->resize(1 + 4 * 64);
        seed->insert(seed->end(), *record, *record + HandleSize(record));
    }
    // A failed ASSERT leaves just this helper, not the test that called it, which is why callers
    // look at HasFatalFailure before they go on.
    ASSERT_EQ(doc.file->createPart(2, 1, true), noErr);
    ASSERT_EQ(doc.file->writeHandle(2, record, 0, 0), noErr);
    ASSERT_EQ(doc.file->closePart(2), noErr);
    ASSERT_EQ(doc.file->flush(), noErr);
    HandleDispose(record);
}

// Builds a record in host order from pairs of block id and byte length, with no check, so that
// wrong tables can be made too. Two entries and 4 extra bytes give 12 + 16 + 4 = 32 bytes. The
// counters 5 and 9 are written when both fit; fewer extra bytes stay zero. The caller disposes of
// the handle.
Handle rawRecord(int32_t characters, std::vector<std::pair<int32_t, int32_t>> table, int32_t extraBytes,
                 uint32_t id = 3) {
    Handle h = HandleNewClear(static_cast<int32_t>(12 + 8 * table.size()) + extraBytes);
    StoryTextRecordHead head;
    head.characterCount = characters;
    head.blockCount = static_cast<uint32_t>(table.size());
    head.bufferId = id;
    writeRecord(head, *h, false);
    for (size_t i = 0; i < table.size(); ++i) {
        TextBlockEntry e;
        e.blockId = table[i].first;
        e.byteLength = table[i].second;
        writeRecord(e, *h + 12 + 8 * i, false);
    }
    if (extraBytes >= 4) {
        const int16_t counters[2] = {5, 9};
        std::memcpy(*h + 12 + 8 * table.size(), counters, 4);
    }
    return h;
}

}  // namespace

TEST(StoryTextRecord, TextRoundTripsThroughADocumentFileOfEitherOrderAndVersion) {
    // Characters that both single-byte code pages hold, over more than one block.
    std::u16string text = u"Gr\u00FC\u00DFe \u20AC 12, ";
    for (int i = 0; i < 1300; ++i) text.push_back(static_cast<char16_t>(i % 9 == 0 ? u'\u00E7' : u'a' + i % 26));
    text += u" caf\u00E9.";
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (int16_t version : {int16_t(67), int16_t(68)}) {
            SCOPED_TRACE(testing::Message() << (order == kLittleEndianOrder ? "II " : "MM ") << version);
            MemoryDocumentFile doc(order);
            TextBufferRegistry registry(&doc.raw, false);
            TextBuffer* source = registry.newBuffer(nullptr);
            source->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()), kUnitsAreCharacters);
            // Three values unlike those of a new buffer, one of them negative, so that a field
            // lost or read without its sign shows up after the round trip.
            source->setEditCount(2);
            source->setItemSerial(-3);
            source->setBufferId(40);
            writeStory(*source, doc, version, order);
            if (HasFatalFailure()) return;

            ASSERT_EQ(doc.file->openPart(2), noErr);
            Handle record = nullptr;
            ASSERT_EQ(doc.file->readHandle(2, &record, 0), noErr);
            RecordingStory story;
            TextBuffer* read = registry.newBuffer(&story);
            // Taken after the new buffer exists and before the record is read. Reading id 40 has
            // to lift the next id to at least 41 but must not lower one that is already higher.
            const uint32_t nextBefore = registry.nextId();
            ASSERT_EQ(readStoryTextRecord(read, version, record, order), 0);
            HandleDispose(record);
            EXPECT_EQ(read->bufferId(), 40u);
            EXPECT_EQ(registry.nextId(), std::max(nextBefore, 41u));
            EXPECT_EQ(read->editCount(), 2);
            EXPECT_EQ(read->itemSerial(), -3);
            registry.convertText(version, order, read);
            expectConsistent(*read, text, registry.documentStore());
            for (uint32_t i = 0; i < read->blockCount(); ++i) {
                // The sign of a block id tells where the text lies: positive for a block of the
                // document file, negative for one outside it. Little-endian text of version 68
                // needs no conversion and can stay where it is; the other three combinations get
                // new blocks.
                if (version == 68 && order == kLittleEndianOrder) {
                    EXPECT_GT(read->blockEntry(i).blockId, 0) << "text in host form stays in the file";
                } else {
                    EXPECT_LT(read->blockEntry(i).blockId, 0) << "converted text never writes into the file";
                }
            }
            registry.release(read, &story);
            registry.release(source, nullptr);
        }
}

// A short story in each order and version, written as the fuzz target's seeds, reads back.
TEST(StoryTextRecord, ShortStoriesAreTheFuzzSeeds) {
    // Seventeen characters are at most 34 bytes, which keeps the text within the 64 bytes a seed
    // has for a block.
    const std::u16string text = u"Gr\u00FC\u00DFe \u20AC 12, caf\u00E9.";
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
        for (int16_t version : {int16_t(67), int16_t(68)}) {
            const std::string name = std::string(order == kLittleEndianOrder ? "ii-" : "mm-") + std::to_string(version);
            SCOPED_TRACE(name);
            MemoryDocumentFile doc(order);
            TextBufferRegistry registry(&doc.raw, false);
            TextBuffer* source = registry.newBuffer(nullptr);
            source->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()), kUnitsAreCharacters);
            std::vector<uint8_t> seed;
            writeStory(*source, doc, version, order, &seed);
            if (HasFatalFailure()) return;
            EXPECT_TRUE(writeSeedIfAsked("text/fuzz/seeds", "story_text_record_fuzzer", name, seed));
            // The record is cut out of the seed instead of being read from the document, so a
            // wrong offset in the seed's layout would make the read fail here.
            Handle record = HandleNew(int32_t(seed.size() - 1 - 4 * 64));
            std::memcpy(*record, seed.data() + 1 + 4 * 64, size_t(HandleSize(record)));
            RecordingStory story;
            TextBuffer* read = registry.newBuffer(&story);
            ASSERT_EQ(readStoryTextRecord(read, version, record, order), 0);
            HandleDispose(record);
            registry.convertText(version, order, read);
            expectConsistent(*read, text, registry.documentStore());
            registry.release(read, &story);
            registry.release(source, nullptr);
        }
}

TEST(StoryTextRecord, WideningSplitsEachBlockAndFollowsTheRuns) {
    MemoryDocumentFile doc;
    TextBufferRegistry registry(&doc.raw, false);
    RecordingStory story;
    // The first run converts through the code page; the second keeps its bytes as they are.
    TextRunEncoding plain;
    TextRunEncoding raw;
    raw.noConversion = true;
    // The first run covers a, 0x80 and c, so that 0x80 becomes the euro sign; the second covers
    // the rest, where the same byte stays U+0080. The single block of 5 bytes turns into two of 3
    // and 2 characters, hence 6 and 4 bytes.
    story.runs = {{3, plain}, {5, raw}};
    const int32_t id = doc.addBlock({'a', 0x80, 'c', 0x80, 'e'});
    Handle record = rawRecord(5, {{id, 5}}, 4);
    TextBuffer* b = registry.newBuffer(&story);
    ASSERT_EQ(readStoryTextRecord(b, 67, record, kLittleEndianOrder), 0);
    HandleDispose(record);
    registry.convertText(67, kLittleEndianOrder, b);
    ASSERT_EQ(b->blockCount(), 2u);
    EXPECT_EQ(b->blockEntry(0).byteLength, 6);
    EXPECT_EQ(b->blockEntry(1).byteLength, 4);
    expectConsistent(*b, u"a\u20ACc\u0080e", registry.documentStore());

    // A record naming a block the file lacks is refused.
    Handle missing = rawRecord(5, {{id + 40, 5}}, 4);
    // This buffer is used again after the refusal, so a refused read has to leave it fit for
    // another record.
    TextBuffer* other = registry.newBuffer(&story);
    EXPECT_EQ(readStoryTextRecord(other, 67, missing, kLittleEndianOrder), apiStatusNotReady);
    HandleDispose(missing);
    // A widening that runs out of memory leaves no half-converted text behind.
    const int32_t second = doc.addBlock({'x', 'y', 'z'});
    missing = rawRecord(3, {{second, 3}}, 4);
    ASSERT_EQ(readStoryTextRecord(other, 67, missing, kLittleEndianOrder), 0);
    HandleDispose(missing);
    // The failure is armed around the conversion alone: the block and the record are built with
    // working memory, and the check and the releases after it must not meet the failure either.
    MemoryFailAllocation(1, true);
    registry.convertText(67, kLittleEndianOrder, other);
    MemoryFailAllocation(0, false);
    expectConsistent(*other, u"");
    registry.release(other, &story);

    // Narrowing writes one byte per character back, run by run.
    b->narrowText(&story);
    EXPECT_EQ(b->blockEntry(0).byteLength, 3);
    EXPECT_EQ(b->blockEntry(1).byteLength, 2);
    registry.release(b, &story);
}

TEST(StoryTextRecord, ShortAndInconsistentRecordsAreRefused) {
    struct Case {
        int16_t version;
        int32_t characters;
        std::vector<std::pair<int32_t, int32_t>> table;
        int32_t extraBytes;  // after the table
        int32_t cut;         // bytes taken off the end
        bool refused;
        const char* why;
    };
    // For version 68 the lengths must add up to two bytes per character, so 2 + 4 fits 3
    // characters but not 4. For version 67 they add up to one byte each, so 3 + 3 fits 6.
    const Case cases[] = {
        {68, 3, {{1, 2}, {2, 4}}, 4, 0, false, "a whole record"},
        {68, 3, {{1, 2}, {2, 4}}, 0, 0, false, "no counters: they stay 0"},
        {68, 3, {{1, 2}, {2, 4}}, 2, 0, false, "half the counters: they stay 0"},
        {68, 3, {{1, 2}, {2, 4}}, 0, 1, true, "a table cut short"},
        {68, 0, {}, 0, 1, true, "shorter than its head"},
        {66, 3, {{1, 6}}, 4, 0, true, "a version before 67"},
        {68, 3, {{0, 6}}, 4, 0, true, "block id 0"},
        {68, 3, {{-4, 6}}, 4, 0, true, "a negative block id"},
        {68, 3, {{2, 2}, {2, 4}}, 4, 0, true, "one block twice"},
        {68, 600, {{1, 1200}}, 4, 0, true, "a length beyond the block"},
        {68, 3, {{1, 3}, {2, 3}}, 4, 0, true, "an odd length of 16-bit text"},
        {67, 6, {{1, 3}, {2, 3}}, 4, 0, false, "odd lengths of 8-bit text"},
        {68, 4, {{1, 2}, {2, 4}}, 4, 0, true, "lengths that do not add up"},
        {68, -1, {}, 4, 0, true, "a negative character count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A registry without a document file, so ids 1 and 2 are accepted although no file holds
        // such blocks; what decides is the record alone.
        TextBufferRegistry registry(nullptr, false);
        Handle record = rawRecord(c.characters, c.table, c.extraBytes);
        // Cutting one byte brings a table of two entries from 28 bytes to 27 and a bare head from
        // 12 to 11, each just below what the head or its count calls for.
        if (c.cut) HandleSetSize(record, HandleSize(record) - c.cut);
        TextBuffer* b = registry.newBuffer(nullptr);
        const int32_t result = readStoryTextRecord(b, c.version, record, kLittleEndianOrder);
        HandleDispose(record);
        if (c.refused) {
            EXPECT_EQ(result, apiStatusNotReady);
            EXPECT_EQ(b->blockCount(), 0u) << "nothing read";
            EXPECT_EQ(b->characterCount(), 0);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(b->blockCount(), c.table.size());
            EXPECT_EQ(b->editCount(), c.extraBytes >= 4 ? 5 : 0);
            EXPECT_EQ(b->itemSerial(), c.extraBytes >= 4 ? 9 : 0);
        }
        registry.release(b, nullptr);
    }
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = registry.newBuffer(nullptr);
    EXPECT_EQ(readStoryTextRecord(b, 68, Handle(), kLittleEndianOrder), apiStatusNotReady) << "no record";
    registry.release(b, nullptr);
}

TEST(StoryTextRecord, WriterRevisionsAndTheTableLimit) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = registry.newBuffer(nullptr);
    EXPECT_FALSE(writeStoryTextRecord(b, 2)) << "revision 2 writes no record";
    Handle empty = writeStoryTextRecord(b, 3);
    ASSERT_TRUE(empty);
    // An empty buffer still gets a whole record: 12 bytes of head, no entry, and 4 bytes of
    // counters.
    EXPECT_EQ(HandleSize(empty), 16);
    HandleDispose(empty);

    // A table of more than 8 MB: 1,048,577 empty entries.
    const int32_t n = kStoryTextTableLimit / 8 + 1;
    Handle record = HandleNewClear(12 + 8 * n);
    StoryTextRecordHead head;
    head.blockCount = static_cast<uint32_t>(n);
    writeRecord(head, *record, false);
    for (int32_t i = 0; i < n; ++i) {
        TextBlockEntry e;
        // The ids have to be positive and distinct or the reader would refuse the table. The
        // lengths stay 0 and so add up to the head's character count of 0.
        e.blockId = i + 1;
        writeRecord(e, *record + 12 + 8 * i, false);
    }
    // The reader takes a table of this size; the limit belongs to the writer, which reports it by
    // throwing and not by an empty handle.
    ASSERT_EQ(readStoryTextRecord(b, 68, record, kLittleEndianOrder), 0);
    HandleDispose(record);
    try {
        writeStoryTextRecord(b, 3);
        ADD_FAILURE() << "no throw";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), memFullErr);
        EXPECT_EQ(e.line(), 40);
        ASSERT_NE(e.source(), nullptr);
    }
    registry.release(b, nullptr);
}
