// Shared format lists: interning and releasing in the use-counted table, deep copies,
// the stored forms read within their bytes, and the table through a document file of
// either byte order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fonts/format_lists.h"
#include "fonts/tests/document_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

// A list of entries {module id, value, data text ("" = no data)}.
struct EntryValues {
    uint32_t module, value;
    std::string data;
};
// Builds a list whose entries differ only in module, value and data, the flags being the same
// throughout. The data handle is disposed of right after the append, while the lists are compared
// and packed later, so every caller relies on the list holding its own copy of the bytes.
FormatList listOf(std::initializer_list<EntryValues> entries) {
    FormatList list;
    for (const EntryValues& s : entries) {
        FormatListEntry e{};
        e.moduleId = s.module;
        e.flags = 0x9;
        e.value = s.value;
        Handle data = s.data.empty() ? Handle() : handleOf(std::vector<uint8_t>(s.data.begin(), s.data.end()));
        e.data = data.ref();
        EXPECT_EQ(list.append(e), noErr);
        HandleDispose(data);
    }
    return list;
}

uint16_t uses(const FormatListTable& t, uint32_t i) { return t.entry(i).useCount; }

// Two ways of counting meet here: internFormatList returns a number that starts at 1, while entry,
// list and releaseFormatList take an index that starts at 0. The list interned as number 2 is
// therefore released as index 1.
TEST(FormatListTable, InternsEqualListsOnceAndReleasesByUse) {
    FormatListTable table;
    const FormatList a = listOf({{1, 10, "abc"}}), b = listOf({{1, 10, "abd"}}), c = listOf({{2, 0, ""}});
    EXPECT_EQ(internFormatList(table, a), 1);
    EXPECT_EQ(internFormatList(table, listOf({{1, 10, "abc"}})), 1) << "equal data bytes, other handles";
    EXPECT_EQ(uses(table, 0), 2);
    EXPECT_EQ(internFormatList(table, b), 2) << "data bytes differ";
    EXPECT_EQ(internFormatList(table, c), 3);
    EXPECT_EQ(table.entry(2).listCount, 1);
    ASSERT_NE(table.list(0), nullptr);
    EXPECT_TRUE(*table.list(0) == a);

    // The count drops from 2 to 1. apiStatusNotReady is the answer whenever no list was freed, so
    // here it does not mean that the call did nothing; 0 is returned only when the last use goes.
    EXPECT_EQ(releaseFormatList(table, 0), apiStatusNotReady) << "a use remains";
    EXPECT_TRUE(*table.list(0) == a);
    EXPECT_EQ(releaseFormatList(table, 3), apiStatusNotReady) << "index equal to the count";
    EXPECT_EQ(table.count(), 3u);

    // The accessor gives a reference to a number shared outside the table. It is set to 2, the
    // number of the list at index 1, so that freeing that list has to reset it.
    currentFormatListNumber() = 2;
    EXPECT_EQ(releaseFormatList(table, 1), 0);
    EXPECT_EQ(currentFormatListNumber(), 0) << "the freed list was the current one";
    EXPECT_EQ(table.list(1), nullptr);
    EXPECT_EQ(table.entry(1).listCount, 0);
    EXPECT_EQ(releaseFormatList(table, 1), apiStatusNotReady) << "already free";
    EXPECT_EQ(table.count(), 3u) << "a free entry inside the table stays";

    EXPECT_EQ(internFormatList(table, b), 2) << "the first free entry is taken again";
    // Index 1 is freed first and stays as a hole, since index 2 is still in use. Freeing index 2
    // then cuts off both, and the count goes from 3 to 1, which leaves one entry of 8 bytes.
    EXPECT_EQ(releaseFormatList(table, 1), 0);
    EXPECT_EQ(releaseFormatList(table, 2), 0);
    EXPECT_EQ(table.count(), 1u) << "the last entry gone, the free ones before it go too";
    EXPECT_EQ(HandleSize(table.entries()), 8);
    EXPECT_EQ(releaseFormatList(table, 0), 0);
    EXPECT_EQ(table.count(), 0u);
}

TEST(FormatList, EqualityAndCopiesAreDeep) {
    struct Case {
        FormatList a, b;
        bool equal;
        const char* why;
    };
    const Case cases[] = {
        {listOf({}), listOf({}), true, "two empty lists"},
        {listOf({{1, 2, "x"}}), listOf({{1, 2, ""}}), false, "data against none"},
        {listOf({{1, 2, ""}, {3, 4, ""}}), listOf({{3, 4, ""}, {1, 2, ""}}), false, "the order counts"},
        {listOf({{1, 2, ""}}), listOf({{1, 2, ""}, {1, 2, ""}}), false, "counts differ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.a == c.b, c.equal);
    }

    FormatListTable source, copy;
    internFormatList(source, listOf({{1, 1, "one"}}));
    internFormatList(source, listOf({{2, 2, "two"}}));
    // Frees the first entry but leaves it in place, because a used one follows. The copy must keep
    // this hole, or the second list would get another index.
    releaseFormatList(source, 0);
    copyFormatListTable(copy, source);
    ASSERT_EQ(copy.count(), 2u);
    EXPECT_EQ(copy.list(0), nullptr) << "a free entry has no list to copy";
    ASSERT_NE(copy.list(1), nullptr);
    // The pointers must differ while the contents agree; with a shared list or data handle, a
    // change or disposal in one table would reach the other.
    EXPECT_NE(copy.list(1), source.list(1));
    EXPECT_TRUE(*copy.list(1) == *source.list(1));
    EXPECT_NE(copy.list(1)->entry(0).data, source.list(1)->entry(0).data) << "each entry's handle is copied";

    FormatList assigned = listOf({{9, 9, "nine"}});
    assignFormatList(assigned, *source.list(1));
    EXPECT_TRUE(assigned == *source.list(1));
    // An assignment that cleared its target before reading the source would leave this list empty.
    assignFormatList(assigned, assigned);
    EXPECT_TRUE(assigned == *source.list(1)) << "assigning a list to itself keeps it";
}

TEST(FormatListTable, StoredFormsAreReadWithinTheirBytes) {
    // A big-endian entry array: the two words of each entry are swapped, the list word
    // (garbage here) is not kept.
    const std::vector<uint8_t> stored = {0, 2, 0, 1, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 1, 2, 3, 4, 5};
    Handle block = handleOf(stored);
    FormatListTable table;
    // Version 2 is refused although the block is good, and a null handle is refused although
    // version 3 is accepted just below.
    EXPECT_EQ(readFormatListTable(table, block, 2, kIntelByteOrder), apiStatusNotReady);
    EXPECT_EQ(readFormatListTable(table, Handle(), 3, kIntelByteOrder), apiStatusNotReady);
    ASSERT_EQ(readFormatListTable(table, block, 3, 0x4D4D), 0);
    HandleDispose(block);
    ASSERT_EQ(table.count(), 2u) << "the byte behind the last whole entry is dropped";
    EXPECT_EQ(uses(table, 0), 2);
    EXPECT_EQ(table.entry(0).listCount, 1);
    EXPECT_EQ(table.entry(0).list, 0u);
    // The entry array alone brings no lists. The count of 1 only says that a list is due, and
    // readFormatListPart is what brings both together.
    EXPECT_EQ(table.list(0), nullptr);
    EXPECT_EQ(writableFormatListTable(table, 2), Handle());

    FormatList list = listOf({{7, 7, "keep"}});
    Handle packed = list.pack(3);
    ASSERT_TRUE(packed);
    Handle current = list.pack(kFormatListReadVersion);
    ASSERT_TRUE(current);
    EXPECT_TRUE(writeSeedIfAsked("fonts/fuzz/seeds", "font_names_fuzz", "format-list", bytesOf(current)));
    HandleDispose(current);
    const std::vector<uint8_t> whole = bytesOf(packed);
    // The bytes are whole here, so it is the version number 66 that is refused.
    EXPECT_EQ(list.read(packed, 66, kIntelByteOrder), apiStatusNotReady);
    // The cuts leave nothing, three bytes of the four-byte count, one byte less than the count and
    // the first 16-byte entry (4 + 16 = 20), and everything but the last byte. The same list is
    // the target each time, so a partial read would show in the comparison and carry over to the
    // next cut.
    for (size_t cut : {size_t(0), size_t(3), size_t(19), whole.size() - 1}) {
        SCOPED_TRACE(cut);
        Handle shortened = handleOf(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_NE(list.read(shortened, 67, kIntelByteOrder), 0);
        EXPECT_TRUE(list == listOf({{7, 7, "keep"}})) << "a bad form leaves the list";
        HandleDispose(shortened);
    }
    std::vector<uint8_t> huge = whole;
    // All four bytes of the count are 0xFF, so it is the same huge number in either byte order. It
    // has to be checked against the bytes present before any entry is read.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    Handle h = handleOf(huge);
    EXPECT_EQ(list.read(h, 67, kIntelByteOrder), eofErr) << "a count beyond the bytes";
    HandleDispose(h);
    HandleDispose(packed);
}

// The big-endian forms, built apart from the program's writer: each 16-bit word of the
// entry array swapped; the list's count, entries and lengths swapped.
Handle bigEndianTable(Handle entries) {
    Handle h = handleOf(bytesOf(entries));
    for (int32_t at = 0; at + 8 <= HandleSize(h); at += 8) {
        auto e = readRecord<FormatListTableEntry>(*h + at, false);
        writeRecord(e, *h + at, true);
    }
    return h;
}
// Converts a packed list laid out as a count, that many 16-byte entries, and then a length and its
// bytes for each piece of data. The data bytes themselves are not swapped. The result is a new
// handle and the packed one stays with the caller.
Handle bigEndianList(Handle packed) {
    std::vector<uint8_t> b = bytesOf(packed);
    uint32_t count;
    // The count is copied out before it is swapped in place, since the loops below need it in the
    // machine's order.
    std::memcpy(&count, b.data(), 4);
    auto swap32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        v = reverseBytes32(v);
        std::memcpy(&b[at], &v, 4);
    };
    swap32(0);
    for (uint32_t i = 0; i < count; ++i) {
        auto e = readRecord<FormatListEntry>(&b[4 + i * 16], false);
        writeRecord(e, &b[4 + i * 16], true);
    }
    // Steps from length to length. With one entry holding "last", the first length is at 4 + 16 =
    // 20, and 4 + 4 further on is 28, the end. Each length has to be read before its swap, or the
    // step would use the swapped number.
    for (size_t at = 4 + count * 16; at < b.size();) {
        uint32_t length;
        std::memcpy(&length, &b[at], 4);
        swap32(at);
        at += 4 + length;
    }
    return handleOf(b);
}

TEST(FormatListTable, ComesBackThroughADocumentFileInBothByteOrders) {
    // The table ends with three kinds of entry: index 0 used once, index 1 freed but kept as a
    // hole, and index 2 used twice. Each of them has to survive the trip.
    FormatListTable table;
    internFormatList(table, listOf({{1, 11, "first"}, {2, 22, ""}}));
    internFormatList(table, listOf({{3, 33, "freed"}}));
    internFormatList(table, listOf({{4, 44, "last"}}));
    internFormatList(table, listOf({{4, 44, "last"}}));
    releaseFormatList(table, 1);
    for (uint16_t order : {kIntelByteOrder, uint16_t(0x4D4D)}) {
        SCOPED_TRACE(order == kIntelByteOrder ? "II" : "MM");
        Handle image = HandleNew(0);
        int32_t part = 0, programPart = 0;
        {
            // The writing file object lives in a scope of its own, so it is gone before a second
            // one opens the same image. The image handle belongs to the test and carries the bytes
            // across.
            BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            part = file.newPartId();
            ASSERT_EQ(file.createPart(part, 1, true), noErr);
            // The program's own big-endian writer beside the forms built apart.
            programPart = file.newPartId();
            ASSERT_EQ(file.createPart(programPart, 1, true), noErr);
            ASSERT_EQ(writeFormatListPart(file, programPart, table, 70, order), noErr);
            ASSERT_EQ(file.closePart(programPart), noErr);
            if (order == kIntelByteOrder) {
                // No byte order is passed here, so comparing the two parts also shows that the
                // default is the Intel one.
                ASSERT_EQ(writeFormatListPart(file, part, table, 70), noErr);
            } else {
                Handle entries = writableFormatListTable(table, 70);
                Handle big = bigEndianTable(entries);
                ASSERT_EQ(file.writeHandle(part, big, 0, 1), noErr);
                HandleDispose(entries);
                HandleDispose(big);
                // The lists follow the entry array from the last index down to the first, and the
                // free entry at index 1 writes nothing. In rising order each list would be matched
                // with the wrong entry.
                for (uint32_t i : {2u, 0u}) {
                    Handle packed = table.list(i)->pack(70);
                    Handle bigList = bigEndianList(packed);
                    ASSERT_EQ(file.writeHandle(part, bigList, 0, 1), noErr);
                    HandleDispose(packed);
                    HandleDispose(bigList);
                }
            }
            ASSERT_EQ(file.closePart(part), noErr);
            ASSERT_EQ(file.flush(), noErr);
        }
        // An 'MM' document's container lies as stored: its parts are read unswapped.
        const bool big = order != kIntelByteOrder;
        BlockDocumentFile file(nullptr, image, big, newFormatHandler('D'), 2, big ? kBigEndianOrder : kLittleEndianOrder);
        ASSERT_EQ(file.openPart(part), noErr);
        ASSERT_EQ(file.openPart(programPart), noErr);
        // Each part holds three handles: the entry array and the two lists in use.
        for (int handle = 0; handle < 3; ++handle) {
            SCOPED_TRACE(handle);
            Handle want, got;
            ASSERT_EQ(file.readHandle(part, &want, 1), noErr);
            ASSERT_EQ(file.readHandle(programPart, &got, 1), noErr);
            EXPECT_EQ(bytesOf(got), bytesOf(want));
            HandleDispose(want);
            HandleDispose(got);
        }
        ASSERT_EQ(file.closePart(part), noErr);
        ASSERT_EQ(file.closePart(programPart), noErr);
        FormatListTable back;
        internFormatList(back, listOf({{9, 9, "replaced by the read"}}));
        // The part was closed and is opened again so that reading begins at the entry array, not
        // behind the three handles already read.
        ASSERT_EQ(file.openPart(part), noErr);
        ASSERT_EQ(readFormatListPart(file, part, back, 70, order), noErr);
        ASSERT_EQ(back.count(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(uses(back, i), uses(table, i));
            EXPECT_EQ(back.entry(i).listCount, table.entry(i).listCount);
            ASSERT_EQ(back.list(i) == nullptr, table.list(i) == nullptr);
            if (back.list(i)) { EXPECT_TRUE(*back.list(i) == *table.list(i)); }
        }
        // Number 3 is index 2, so the list is recognised by its contents and no new entry is
        // added.
        EXPECT_EQ(internFormatList(back, listOf({{4, 44, "last"}})), 3) << "the lists read are shared again";

        ASSERT_EQ(file.closePart(part), noErr);
        HandleDispose(image);
    }
}

TEST(FormatListTable, APartWhoseListsEndEarlyLeavesTheTableEmpty) {
    FormatListTable table;
    internFormatList(table, listOf({{1, 1, "x"}}));
    Handle image = HandleNew(0);
    BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
    int32_t part = file.newPartId();
    ASSERT_EQ(file.createPart(part, 1, true), noErr);
    // The entry array says two lists are in use; only one list follows.
    Handle entries = writableFormatListTable(table, 70);
    // Grows the array from one 8-byte entry to two, and the second is filled in at offset 8 with
    // one use and one list.
    HandleResize(entries, 16);
    writeRecord(FormatListTableEntry{1, 1, 0}, *entries + 8, false);
    ASSERT_EQ(file.writeHandle(part, entries, 0, 1), noErr);
    Handle packed = table.list(0)->pack(70);
    ASSERT_EQ(file.writeHandle(part, packed, 0, 1), noErr);
    ASSERT_EQ(file.closePart(part), noErr);
    ASSERT_EQ(file.openPart(part), noErr);
    FormatListTable back;
    EXPECT_NE(readFormatListPart(file, part, back, 70, kIntelByteOrder), noErr);
    // One list could be read before the data ran out, yet the table must not be left half filled:
    // the caller gets an error and no entries.
    EXPECT_EQ(back.count(), 0u);
    ASSERT_EQ(file.closePart(part), noErr);
    HandleDispose(entries);
    HandleDispose(packed);
    HandleDispose(image);
}

TEST(ScratchFormat, IsMadeEmptyAndDisposed) {
    // The scratch format is shared state. Stale values are put in first, so that the zeros below
    // can only come from making the handle.
    scratchFormat().length = 5;
    scratchFormat().start = 6;
    ASSERT_EQ(makeScratchFormatHandle(), noErr);
    EXPECT_EQ(HandleSize(scratchFormat().handle), 0);
    EXPECT_EQ(scratchFormat().length, 0);
    EXPECT_EQ(scratchFormat().start, 0);
    disposeScratchFormatHandle();
    // The handle is set back to null as well as freed, so no stale reference stays in the shared
    // record.
    EXPECT_EQ(scratchFormat().handle, Handle());
}

}  // namespace
