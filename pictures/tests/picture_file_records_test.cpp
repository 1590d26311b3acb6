/*
 * Exercises picture file records, the tables that count their users, the map of shared picture
 * entries, the stored form that holds both, and the snapshots that put picture boxes back. Records
 * are filled with edge values, packed in either byte order, read back and compared; blocks with
 * planted errors must be refused. Records added to a table are freed through deleteTableRecords
 * before the table goes. The later tests build boxes through a shared fixture, whose registry
 * supplies the table and the entry map, and follow a change to a file record through its users,
 * the contents shown in those boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileformat/handle_guard.h"
#include "items/item_accessors.h"
#include "items/item_kinds.h"
#include "items/picture_box_item.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/picture_registry.h"
#include "items/picture_content.h"
#include "pictures/records/picture_entry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/records/picture_state_refs.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/stored_pictures.h"

namespace {

// The byte order marks of TIFF, II for little-endian and MM for big-endian. Each word repeats one
// byte, 0x49 or 0x4D, so it reads the same whichever order the machine has.
constexpr ByteOrderWord kII = 0x4949, kMM = 0x4D4D;

// The default channel entry, as the interface texts give it.
std::string none() { return defaultChannelName(); }

// The pointer leads into the handle's block, so it must not be kept past a resize or disposal of
// the handle.
const uint8_t* bytesOf(Handle h) { return reinterpret_cast<const uint8_t*>(*h); }

// A record with every field set to something other than its default.
void fillRecord(PictureFileRecord& r, const std::string& path, const std::vector<std::string>& names) {
    r.fileType = kTiffFileType;
    r.flag40 = 1;
    r.flag80 = 0;
    r.flag2000 = 1;
    r.referenceKind = 2;
    r.flag4000 = 1;
    r.isRaster = 1;
    r.flag20 = 1;
    // Values with a sign and both ends of the 32-bit range, so a cut or wrongly extended word
    // shows when the bounds are compared after a round trip.
    r.bounds = {0x10000, -0x20000, 0x7FFFFFFF, int32_t(0x80000000)};
    // Copied as bytes, not assigned as a number, so memory holds 01 02 03 04 on any machine and
    // the layout test can look for that sequence in a packed block.
    std::memcpy(&r.typeInfo, "\x01\x02\x03\x04", 4);
    r.resolution = 0xFFFF;
    r.typeInfoByte = 0xAB;
    r.modificationTime = 0xC0DEF00D;
    r.directoryId = 0x12345678;
    r.volumeRef = -2;
    r.setPath(path.c_str());
    // A new record can already hold the default entry, so the list is emptied before the given
    // names go in. The result of addChannelName is dropped: a refused name would simply be
    // missing, so a test that depends on a long name has to check the list itself.
    r.clearChannelNames();
    for (const std::string& n : names) r.addChannelName(n.c_str());
}

// Checks the layout by exact bytes. The name list is a word holding the count less one, then for
// each name a length word that includes the closing zero, followed by the name's bytes.
TEST(PictureFileRecords, PackedListsAndPathsHaveTheirStoredLayout) {
    PictureFileTable table(nullptr);
    PictureFileRecord r(&table, 3);
    // With no names the count word is 0 less 1, stored as FF FF FF FF, so an empty list still
    // takes four bytes.
    r.clearChannelNames();
    HandleGuard empty(r.packChannelNames());
    ASSERT_EQ(HandleSize(empty.h), 4);
    EXPECT_EQ(std::memcmp(*empty.h, "\xFF\xFF\xFF\xFF", 4), 0);

    r.addChannelName("a");
    r.addChannelName("bc");
    // Four bytes of count, 4 + 2 for "a" with its zero and 4 + 3 for "bc" with its zero: 4 + 6 + 7
    // = 17.
    EXPECT_EQ(r.channelNamesPackedSize(), 17);
    HandleGuard two(r.packChannelNames());
    const uint8_t want[17] = {1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 3, 0, 0, 0, 'b', 'c', 0};
    ASSERT_EQ(HandleSize(two.h), 17);
    EXPECT_EQ(std::memcmp(*two.h, want, 17), 0);

    // An empty path packs to 313 + L bytes with the path area all zero.
    HandleGuard packed(packPictureFileRecord(r, kPictureWriterVersion));
    ASSERT_EQ(HandleSize(packed.h), 313 + 17);
    // The name list starts at byte 53, so here the path area runs from 53 + 17 = 70 up to 330,
    // which is 260 bytes.
    for (int i = 53 + 17; i < 313 + 17; ++i) ASSERT_EQ(bytesOf(packed.h)[i], 0) << i;
    // For version 3 the packer gives no block at all, so a caller has to test the result for null.
    EXPECT_EQ(packPictureFileRecord(r, 3), nullptr);
}

// Packs each case in each order, reads the block into a second record and compares single fields
// as well as calling equals, so a field that equals might pass over is still tested.
TEST(PictureFileRecords, PackedRecordsComeBackEqualInBothOrders) {
    // The path area has 260 bytes, so 259 characters and the closing zero are the longest path it
    // can hold.
    const std::string longest(259, 'p');
    struct Case {
        std::vector<std::string> names;
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {{}, "", "no names, empty path"},
        {{none()}, "/pictures/a.tif", "the default entry alone"},
        {{none(), "Alpha 1"}, "/pictures/b.tif", "two names"},
        {{none(), std::string(255, 'n')}, "/x", "a name of 255 characters"},
        {{none(), std::string(253, 'n') + "\xC3\xA9"}, "/x", "a name of 255 bytes ending in a two-byte character"},
    };
    for (ByteOrderWord order : {kII, kMM})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.why << (order == kII ? " II" : " MM"));
            PictureFileTable table(nullptr);
            PictureFileRecord r(&table, 0x7FFFFFFE);
            fillRecord(r, c.path, c.names);
            HandleGuard packed(packPictureFileRecord(r, kPictureWriterVersion, order));
            ASSERT_NE(packed.h, nullptr);
            EXPECT_EQ(HandleSize(packed.h), 313 + r.channelNamesPackedSize());
            PictureFileRecord back(&table, packed.h, kPackedPictureVersion, order);
            // The reading constructor has no result to return, so it reports a refused block
            // through unpackFault. A record of defaults alone would not tell a damaged block from
            // an older one.
            EXPECT_EQ(back.unpackFault(), PackedRecordFault::none);
            EXPECT_EQ(back.id, 0x7FFFFFFE);
            EXPECT_EQ(back.channelNames, r.channelNames);
            EXPECT_STREQ(back.path, r.path);
            EXPECT_TRUE(back.equals(r));
            EXPECT_EQ(back.bounds, r.bounds);
            EXPECT_EQ(back.typeInfo, r.typeInfo);
            EXPECT_EQ(back.volumeRef, -2);
            EXPECT_EQ(back.modificationTime, 0xC0DEF00Du);
            EXPECT_EQ(back.referenceKind, 2);
            EXPECT_EQ(back.resolution, 0xFFFF);
            EXPECT_EQ(back.typeInfoByte, 0xAB);
        }
    // A path of 259 characters comes back in 'II'; the big-endian form's length byte cannot
    // hold it, so that form is refused rather than cut.
    PictureFileTable table(nullptr);
    PictureFileRecord r(&table, 1);
    fillRecord(r, longest, {none()});
    EXPECT_EQ(std::strlen(r.path), 259u);
    HandleGuard ii(packPictureFileRecord(r, kPictureWriterVersion, kII));
    PictureFileRecord back(&table, ii.h, kPackedPictureVersion, kII);
    EXPECT_STREQ(back.path, longest.c_str());
    EXPECT_EQ(packPictureFileRecord(r, kPictureWriterVersion, kMM), nullptr);
    // A longer path is refused, never cut (a cut path names another file): the record
    // keeps the path it had.
    for (const size_t length : {size_t(260), size_t(300)}) {
        EXPECT_FALSE(r.setPath(std::string(length, 'q').c_str()));
        EXPECT_STREQ(r.path, longest.c_str());
    }
    // A null path is taken as an empty one and counts as success, so it clears the 259 characters
    // left from before.
    EXPECT_TRUE(r.setPath(nullptr));
    EXPECT_STREQ(r.path, "");
}

// Looks at fixed offsets near the front of the block. The id 7 becomes 00 00 00 07, and volumeRef
// -2, which is FFFE in 16 bits, becomes FF FE. fileType and typeInfo keep the bytes they have in
// memory: to the packer they are byte sequences, and swapping them would change their meaning.
TEST(PictureFileRecords, BigEndianBlocksSwapTheirWordsButNotTheTypeBytes) {
    PictureFileTable table(nullptr);
    PictureFileRecord r(&table, 7);
    fillRecord(r, "/p", {none()});
    HandleGuard mm(packPictureFileRecord(r, kPictureWriterVersion, kMM));
    const uint8_t* b = bytesOf(mm.h);
    EXPECT_EQ(std::memcmp(b + 40, "\0\0\0\x07", 4), 0);      // id
    EXPECT_EQ(std::memcmp(b + 38, "\xFF\xFE", 2), 0);        // volumeRef -2
    EXPECT_EQ(std::memcmp(b + 26, "\x01\x02\x03\x04", 4), 0);  // typeInfo as stored
    uint32_t type = 0;
    std::memcpy(&type, b, 4);
    EXPECT_EQ(type, kTiffFileType);  // as it lies in memory
}

TEST(PictureFileRecords, DamagedBlocksGiveTheDefaults) {
    PictureFileTable table(nullptr);
    PictureFileRecord r(&table, 5);
    fillRecord(r, "/pictures/a.tif", {none(), "x"});
    // Each planted error starts from a copy of this one good block, so the refusal can only come
    // from the planted change.
    HandleGuard good(packPictureFileRecord(r, kPictureWriterVersion));
    const int32_t size = HandleSize(good.h);
    // One way to spoil the copy: bytes are written over it at offset, and a newSize other than 0
    // shortens it. Byte 49 holds L, the length of the name list in bytes; 53 holds the count word,
    // 57 the first name's length and 61 its text.
    struct Plant {
        int32_t offset;
        std::vector<uint8_t> bytes;
        int32_t newSize;
        const char* why;
    };
    // With none() of n bytes and "x" as names, the list takes L = 4 + (4 + n + 1) + (4 + 2) = 15 +
    // n bytes. The planted L of 3 is less than the count word alone needs, and a count word of 5
    // claims six names where two are stored.
    const Plant plants[] = {
        {49, {0xFF, 0xFF, 0, 0}, 0, "L larger than the block"},
        {49, {3, 0, 0, 0}, 0, "L below the count word"},
        {53, {5, 0, 0, 0}, 0, "a count larger than the list"},
        {57, {200, 0, 0, 0}, 0, "a name length beyond the list"},
        {61 + static_cast<int32_t>(none().size()), {'y'}, 0, "a name without its zero"},
        {61, {0}, 0, "a zero inside a name"},
        {0, {}, size - 1, "one byte short"},
        {0, {}, 100, "shorter than the fields"},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.why);
        HandleGuard bad(HandleNew(size));
        std::memcpy(*bad.h, *good.h, static_cast<size_t>(size));
        if (!p.bytes.empty()) std::memcpy(*bad.h + p.offset, p.bytes.data(), p.bytes.size());
        if (p.newSize) HandleSetSize(bad.h, p.newSize);
        PictureFileRecord back(&table, bad.h, kPackedPictureVersion, kII);
        EXPECT_EQ(back.unpackFault(), PackedRecordFault::damaged);
        // Damage found late in the block, such as in a name, also discards the fields that lie
        // before it: the id becomes -1, and the type, names and path are empty.
        EXPECT_EQ(back.id, -1);
        EXPECT_EQ(back.fileType, 0u);
        EXPECT_TRUE(back.channelNames.empty());
        EXPECT_STREQ(back.path, "");
    }
    // A path area without a zero in its 260 bytes is damage too.
    HandleGuard noZero(HandleNew(size));
    std::memcpy(*noZero.h, *good.h, static_cast<size_t>(size));
    // The path area is the last 260 bytes of the block, whatever the length of the name list
    // before it.
    std::memset(*noZero.h + size - 260, 'z', 260);
    EXPECT_EQ(PictureFileRecord(&table, noZero.h, kPackedPictureVersion, kII).unpackFault(), PackedRecordFault::damaged);
    // Older versions and null blocks give the defaults without a fault.
    PictureFileRecord older(&table, good.h, 67, kII);
    EXPECT_EQ(older.id, -1);
    EXPECT_EQ(older.fileType, 0u);
    EXPECT_EQ(PictureFileRecord(&table, nullptr, 68, kII).id, -1);
}

TEST(PictureFileRecords, ChannelNamesAndLegacyInformation) {
    PictureFileTable table(nullptr);
    table.undoSuppressed = 1;
    PictureFileRecord r(&table, 1);
    ASSERT_EQ(r.channelNames.size(), 1u);
    std::string out = "untouched";
    r.channelNameAt(0, out);
    EXPECT_EQ(out, defaultChannelName());
    r.addChannelName("one");
    r.addChannelName("two");
    // An index past the end gives the default entry. An empty list, tried further down, leaves the
    // string untouched instead, so a caller has to set it beforehand.
    r.channelNameAt(5, out);
    EXPECT_EQ(out, defaultChannelName());
    r.channelNameAt(2, out);
    EXPECT_EQ(out, "two");
    EXPECT_EQ(r.indexOfChannelName(""), 0);
    EXPECT_EQ(r.indexOfChannelName("two"), 2);
    EXPECT_EQ(r.indexOfChannelName(defaultChannelName().c_str()), 0);
    // A name is taken whole up to 255 bytes (multi-byte characters counted in bytes) and
    // refused beyond, leaving the names as they were.
    const std::string e = "\xC3\xA9";  // one two-byte character
    // The limit counts bytes: 253 + 2 = 255 is taken, while 254 + 2 = 256 is refused although it
    // has only 255 characters.
    const struct {
        std::string name;
        bool taken;
    } names[] = {{std::string(255, 'c'), true},      {std::string(256, 'c'), false},
                 {std::string(253, 'c') + e, true},  {std::string(254, 'c') + e, false},
                 {std::string(1000, 'c'), false}};
    for (const auto& row : names) {
        const std::vector<std::string> before = r.channelNames;
        EXPECT_EQ(r.addChannelName(row.name.c_str()), row.taken) << row.name.size();
        if (row.taken) {
            EXPECT_EQ(r.channelNames.back(), row.name);
        } else {
            EXPECT_EQ(r.channelNames, before) << row.name.size();
        }
        const std::vector<std::string> held = r.channelNames;
        // The list is set as a whole or not at all: when the second name is too long, the valid
        // "picture" before it is not stored either.
        EXPECT_EQ(r.setChannelNames({"picture", row.name}), row.taken) << row.name.size();
        if (!row.taken) {
            EXPECT_EQ(r.channelNames, held) << "a refused list changes nothing";
        }
        // Puts the earlier list back, since an accepted row has replaced it with two names.
        r.setChannelNames(held);
    }
    r.clearChannelNames();
    out = "untouched";
    r.channelNameAt(0, out);
    EXPECT_EQ(out, "untouched");

    // The legacy record carries the fields there and back.
    EXPECT_EQ(r.buildLegacyInfo(), nullptr);
    fillRecord(r, "/a/b.tif", {none()});
    Handle legacy = r.buildLegacyInfo();
    ASSERT_NE(legacy, nullptr);
    // 8 is the length of "/a/b.tif" and 39 the size of the rest.
    EXPECT_EQ(HandleSize(legacy), 8 + 39);
    Handle copy = nullptr;
    // The first record keeps the handle it built in legacyInfo, so the second is given a duplicate
    // and the two do not share one block.
    ASSERT_EQ(HandleDuplicateInto(legacy, &copy), noErr);
    PictureFileRecord other(&table, 2);
    other.setFromLegacyInfo(copy);
    EXPECT_EQ(other.fileType, r.fileType);
    EXPECT_EQ(other.bounds, r.bounds);
    EXPECT_EQ(other.modificationTime, r.modificationTime);
    EXPECT_EQ(other.directoryId, r.directoryId);
    EXPECT_EQ(other.volumeRef, r.volumeRef);
    EXPECT_EQ(other.typeInfo, r.typeInfo);
    EXPECT_EQ(other.flag2000, 1);
    EXPECT_EQ(other.flag80, 0);
    EXPECT_STREQ(other.path, "/a/b.tif");
    // A record built on demand goes with the next reset.
    r.referenceKind = -1;
    EXPECT_EQ(r.buildLegacyInfo(), nullptr);
    EXPECT_EQ(r.legacyInfo, nullptr);
}

TEST(PictureFileRecords, CopiesAssignmentsAndMerges) {
    PictureFileTable table(nullptr);
    PictureFileRecord r(&table, 1);
    fillRecord(r, "/p.tif", {none(), "mask"});
    // A copy needs an extra data handle of its own. The checks want one that is set yet differs
    // from the source's, since with a shared handle a change to one record's data would reach the
    // other.
    ASSERT_EQ(HandleNewClearInto(&r.extraData, 12), noErr);
    std::unique_ptr<PictureFileRecord> copy(PictureFileRecord::copyWithNewId(r, 9));
    EXPECT_EQ(copy->id, 9);
    EXPECT_TRUE(copy->equals(r));
    ASSERT_NE(copy->extraData, nullptr);
    EXPECT_NE(copy->extraData, r.extraData);
    EXPECT_EQ(copy->legacyInfo, nullptr);
    PictureFileTable other(nullptr);
    // Here the id stays 1 and the table changes, while copyWithNewId above gave the copy the id it
    // was asked for.
    std::unique_ptr<PictureFileRecord> moved(PictureFileRecord::copyIntoTable(r, &other));
    EXPECT_EQ(moved->id, 1);
    EXPECT_EQ(moved->table, &other);
    copy->typeInfo = 0;
    EXPECT_FALSE(copy->equals(r));

    // A merge takes fresh information only for the same stored file.
    PictureFileRecord stored(&table, 3);
    fillRecord(stored, "/p.tif", {none()});
    stored.storedData = 1;
    stored.typeInfo = 0;
    stored.resolution = 0;
    PictureFileRecord fresh(&table, 4);
    fillRecord(fresh, "/p.tif", {none(), "a", "b"});
    fresh.storedData = 0;
    // The stored record has the same path as the fresh one and is marked storedData, so it takes
    // typeInfo, resolution and the three names, and the mark is cleared. The record for /q.tif
    // below is marked as well but names another file, so it keeps its single name.
    stored.mergeFileInformation(fresh);
    EXPECT_EQ(stored.typeInfo, fresh.typeInfo);
    EXPECT_EQ(stored.resolution, fresh.resolution);
    EXPECT_EQ(stored.channelNames.size(), 3u);
    EXPECT_EQ(stored.storedData, 0);
    PictureFileRecord elsewhere(&table, 5);
    fillRecord(elsewhere, "/q.tif", {none()});
    elsewhere.storedData = 1;
    elsewhere.mergeFileInformation(fresh);
    EXPECT_EQ(elsewhere.channelNames.size(), 1u);
}

// A table keeps a use count and an ordered set of users for a record, and hands out ids from 0. In
// the walk over users, nullptr asks for the first or last one, the end gives nullptr, and a
// content that is not a user has no neighbour.
TEST(PictureFileTables, IdsUseCountsAndUsers) {
    PictureFileTable table(nullptr);
    PictureContent a(nullptr, 1), b(nullptr, 2);
    PictureFileRecord* first = table.addNewRecord(&a);
    EXPECT_EQ(first->id, 0);
    table.addUser(first, &b);
    EXPECT_EQ(table.useCount(first), 2);
    EXPECT_EQ(table.userCount(first), 2);
    EXPECT_TRUE(table.hasSeveralUses(first));
    // The walk follows the addresses of the contents, and local variables may lie in either order,
    // so the expected sequence is worked out at run time.
    PictureContent* lower = &a < &b ? &a : &b;
    PictureContent* higher = lower == &a ? &b : &a;
    EXPECT_EQ(table.nextContentUsingFile(first, nullptr), lower);
    EXPECT_EQ(table.nextContentUsingFile(first, lower), higher);
    EXPECT_EQ(table.nextContentUsingFile(first, higher), nullptr);
    PictureContent stranger(nullptr, 3);
    EXPECT_EQ(table.nextContentUsingFile(first, &stranger), nullptr);
    EXPECT_EQ(table.previousContentUsingFile(first, nullptr), higher);
    EXPECT_EQ(table.previousContentUsingFile(first, higher), lower);
    EXPECT_EQ(table.findRecordById(0), first);
    EXPECT_EQ(table.nextRecordWithUsers(nullptr), first);
    EXPECT_EQ(table.nextRecordWithUsers(first), nullptr);

    // removeUser tells whether the last user has gone. Once it returns true the record has left
    // the table, and the pointer first must not be used again.
    EXPECT_FALSE(table.removeUser(first, &a));
    EXPECT_EQ(table.findRecordById(0), first);
    EXPECT_TRUE(table.removeUser(first, &b));
    EXPECT_EQ(table.findRecordById(0), nullptr);
    // The id is free again.
    PictureFileRecord* again = table.addNewRecord(nullptr);
    EXPECT_EQ(again->id, 0);

    // A record unpacked with id 7 reserves 7; a second of the id is refused.
    PictureFileRecord source(nullptr, 7);
    HandleGuard packed(packPictureFileRecord(source, kPictureWriterVersion));
    PictureFileRecord* seven = table.addPackedRecord(nullptr, packed.h, kPackedPictureVersion, kII);
    EXPECT_EQ(seven->id, 7);
    EXPECT_THROW(table.addPackedRecord(nullptr, packed.h, kPackedPictureVersion, kII), IdNotFree);
    // Ids 0 and 7 are taken. Counting up past them gives 1 to 6, then 8 and 9, so eight records
    // are enough to run into 7 if it had not been reserved.
    for (int i = 0; i < 8; ++i) EXPECT_NE(table.addNewRecord(nullptr)->id, 7);
    deleteTableRecords(table);
}

TEST(PictureFileTables, CopyingTablesAndTheModeStack) {
    PictureFileTable source(nullptr);
    PictureFileRecord* r = source.addNewRecord(nullptr);
    r = source.addNewRecord(nullptr);  // id 1
    // The last argument decides about ids: with true the copy of record 1 stays 1, with false the
    // renumbering table below gives it 0, its own first free id. The map copies leads from a
    // source record to its copy.
    CopyingPictureFileTable keeping(nullptr, 0, true);
    PictureContent c(nullptr, 1);
    PictureFileRecord* copy = keeping.addCopiedRecordKeepingId(*r, &c);
    EXPECT_EQ(copy->id, 1);
    EXPECT_EQ(keeping.copies.at(r), copy);
    PictureFileRecord loose(&keeping, 40);
    keeping.addUserKeepingCount(&loose, nullptr);
    EXPECT_EQ(keeping.useCount(&loose), 1);
    // The record loose lives on the stack, so the table must forget it in both maps before
    // deleteTableRecords runs over the records it lists.
    keeping.useCounts.erase(&loose);
    keeping.users.erase(&loose);
    CopyingPictureFileTable renumbering(nullptr, 0, false);
    EXPECT_EQ(renumbering.addCopiedRecordKeepingId(*r, nullptr)->id, 0);

    // Notes the modes it is told of in order, so that missing and repeated calls both show.
    struct Observer : PictureTableObserver {
        std::vector<uint8_t> told;
        void tableModeChanged(uint8_t mode) override { told.push_back(mode); }
    } observer;
    source.addTableObserver(&observer);
    source.setTableMode(3);
    source.setTableMode(3);
    // Saves mode 3 under the key 77. A pop has to name the saved key: 78 is refused with 12 and
    // the mode stays 5, 77 brings back 3, and a second 77 finds nothing left and gives 12 again.
    source.pushTableMode(77);
    source.setTableMode(5);
    EXPECT_EQ(source.popTableMode(78), 12);
    EXPECT_EQ(source.mode, 5);
    EXPECT_EQ(source.popTableMode(77), 0);
    EXPECT_EQ(source.mode, 3);
    EXPECT_EQ(source.popTableMode(77), 12);
    // Two changes through setTableMode were told. Neither the repeated 3 nor the pop from 5 back
    // to 3 reached the observer, so an observer cannot rely on its last call to know the current
    // mode.
    EXPECT_EQ(observer.told, (std::vector<uint8_t>{3, 5}));
    // The stack is bounded: 60 pushes leave kSavedTableModesDepth entries, so deeper nesting than
    // that cannot be unwound in full.
    for (uint32_t i = 0; i < 60; ++i) source.pushTableMode(i);
    EXPECT_EQ(source.savedModes.size(), kSavedTableModesDepth);
    deleteTableRecords(source);
    deleteTableRecords(keeping);
    deleteTableRecords(renumbering);
}

TEST(PictureEntries, SharedDuplicatedAndReleasedToTheLastReference) {
    PictureEntryMap map;
    HandleGuard shape(HandleNewClear(64));
    const uint32_t id = map.addEntry(3, shape.h);
    EXPECT_EQ(id, 0u);
    ASSERT_NE(map.findEntry(id)->pictureObject, nullptr);
    // The map keeps its own copy of the object, so the caller still owns the handle it passed and
    // frees it itself.
    EXPECT_NE(map.findEntry(id)->pictureObject, shape.h);
    map.findEntry(id)->blockId = 12;
    // The count is now 2, so the first releaseEntry below leaves the entry in place and the second
    // removes it, which frees id 0 for the next addEntry.
    map.addEntryRef(id);
    EXPECT_EQ(map.entryRefCount(id), 2);
    const uint32_t copy = map.duplicateEntry(id);
    EXPECT_NE(copy, id);
    EXPECT_EQ(map.findEntry(copy)->blockId, 0);  // never copied
    EXPECT_EQ(map.findEntry(copy)->entryKind, 3);
    // An unknown id comes back unchanged, so the result alone does not prove that an entry exists.
    EXPECT_EQ(map.duplicateEntry(999), 999u);
    map.releaseEntry(id);
    EXPECT_NE(map.findEntry(id), nullptr);
    map.releaseEntry(id);
    EXPECT_EQ(map.findEntry(id), nullptr);
    EXPECT_EQ(map.addEntry(0, nullptr), id);

    // A copy that cannot be made shares the entry.
    MemoryFailAllocation(1, true);
    const uint32_t shared = map.duplicateEntry(copy);
    MemoryFailAllocation(0, false);
    EXPECT_EQ(shared, copy);
    EXPECT_EQ(map.entryRefCount(copy), 2);

    // Nothing is listed, so both live entries count as unlisted: the one whose id was handed out
    // again above, and the duplicate.
    std::set<uint32_t> unlisted;
    map.collectUnlistedEntryIds({}, unlisted);
    EXPECT_EQ(unlisted, (std::set<uint32_t>{id, copy}));

    // A packed entry has one byte for the kind and four for the block id, low byte first: 0x1FF
    // keeps its low byte FF, and -5 becomes FB FF FF FF. Reading it back therefore gives the kind
    // 0xFF, not 0x1FF. Version 3 yields no handle, version 4 does.
    PictureEntry entry(nullptr, 0x1FF);
    entry.blockId = -5;
    EXPECT_EQ(entry.packPictureEntry(3), nullptr);
    HandleGuard packed(entry.packPictureEntry(4));
    ASSERT_EQ(HandleSize(packed.h), 5);
    EXPECT_EQ(std::memcmp(*packed.h, "\xFF\xFB\xFF\xFF\xFF", 5), 0);
    PictureEntry back(nullptr, 0);
    EXPECT_TRUE(back.readPackedEntry(packed.h, 68, kII));
    EXPECT_EQ(back.blockId, -5);
    EXPECT_EQ(back.entryKind, 0xFF);
    map.insertEntryCopy(back, 40);
    EXPECT_EQ(map.findEntry(40)->blockId, -5);
    EXPECT_THROW(map.insertEntryCopy(back, 40), IdNotFree);
    // 0xFFFFFFFF lies one above the largest id the map accepts, 4294967294, so it is reported as
    // out of range and not as taken.
    EXPECT_THROW(map.insertEntryCopy(back, 0xFFFFFFFFu), IdOutOfRange);
}

TEST(StoredPictures, RecordsAndEntriesComeBackAndDamageIsRefused) {
    for (ByteOrderWord order : {kII, kMM}) {
        SCOPED_TRACE(order == kII ? "II" : "MM");
        PictureFileTable table(nullptr);
        PictureEntryMap entries;
        PictureFileRecord* a = table.addNewRecord(nullptr);
        fillRecord(*a, "/a.tif", {none(), "mask"});
        // A null user adds a use without naming anyone, so the record is stored with a count of 2:
        // one from addNewRecord and one from here.
        table.addUser(a, nullptr);
        PictureFileRecord* b = table.addNewRecord(nullptr);
        b->clearChannelNames();
        entries.addEntry(2, nullptr);
        // addEntry returns id 1 with one reference and addEntryRef makes it two, the count
        // expected after reading.
        entries.addEntryRef(entries.addEntry(7, nullptr));
        OSErr err = noErr;
        HandleGuard stored(packStoredPictures(table, entries, order, &err));
        ASSERT_NE(stored.h, nullptr);
        PictureFileTable readTable(nullptr);
        PictureEntryMap readEntries;
        ASSERT_EQ(unpackStoredPictures(bytesOf(stored.h), HandleSize(stored.h), 68, order, readTable, readEntries), noErr);
        ASSERT_EQ(readTable.records().size(), 2u);
        PictureFileRecord* ra = readTable.findRecordById(a->id);
        ASSERT_NE(ra, nullptr);
        EXPECT_TRUE(ra->equals(*a));
        EXPECT_EQ(readTable.useCount(ra), 2);
        EXPECT_TRUE(readTable.findRecordById(b->id)->channelNames.empty());
        EXPECT_EQ(readEntries.entryRefCount(1), 2);
        EXPECT_EQ(readEntries.findEntry(1)->entryKind, 7);
        // Read ids are taken: the next record gets a fresh one.
        EXPECT_EQ(readTable.addNewRecord(nullptr)->id, 2);

        // Every cut of the stored form is refused and leaves nothing behind.
        for (int32_t cut = 0; cut < HandleSize(stored.h); cut += 37) {
            PictureFileTable t(nullptr);
            PictureEntryMap m;
            EXPECT_EQ(unpackStoredPictures(bytesOf(stored.h), cut, 68, order, t, m), 69) << cut;
            EXPECT_TRUE(t.records().empty());
            EXPECT_TRUE(m.entries().empty());
        }
        deleteTableRecords(table);
        deleteTableRecords(readTable);
    }
    // Two records of one id, or an id outside the pool, make the document damaged.
    PictureFileTable table(nullptr);
    PictureEntryMap entries;
    PictureFileRecord* a = table.addNewRecord(nullptr);
    PictureFileRecord* b = table.addNewRecord(nullptr);
    // 0 repeats the id of the first record and -5 lies below the ids a table gives out. Packing
    // writes both without complaint, so the reader has to catch them.
    for (int32_t planted : {0, -5}) {
        SCOPED_TRACE(planted);
        b->id = planted;
        OSErr err = noErr;
        HandleGuard stored(packStoredPictures(table, entries, kII, &err));
        PictureFileTable t(nullptr);
        PictureEntryMap m;
        EXPECT_EQ(unpackStoredPictures(bytesOf(stored.h), HandleSize(stored.h), 68, kII, t, m), 69);
        EXPECT_TRUE(t.records().empty());
    }
    // Gives the record back the id the table assigned to it before the table's records are
    // deleted.
    b->id = 1;
    (void)a;
    deleteTableRecords(table);
}

TEST(PictureSnapshots, FileRecordSaversFindTheirRecordAgain) {
    PictureFileTable table(nullptr);
    table.undoSuppressed = 1;
    PictureFileRecord* r = table.addNewRecord(nullptr);
    fillRecord(*r, "/old.tif", {none(), std::string(255, 'n')});
    ASSERT_EQ(r->channelNames.size(), 2u);
    r->storedData = 1;
    const int32_t id = r->id;
    // The saver keeps a copy of the record's state and a reference that looks the record up by id,
    // not by address. That is why it can later restore into a different object.
    FileRecordSaver saver(r);
    EXPECT_EQ(table.useCount(r), 2);  // the reference holds a use
    EXPECT_EQ(saver.state().names[1].size(), 255u);
    std::vector<std::string> names;
    saver.reference()->copyChannelNamesOut(names);
    EXPECT_EQ(names[1].size(), 255u);
    // Restoring brings typeInfo back and leaves storedData and legacyInfo as they are.
    const uint32_t typeInfo = r->typeInfo;
    r->typeInfo = 0;
    // The mark was 1 when the state was saved. It must still be 0 after the restore, which would
    // fail if the whole record were copied back.
    r->storedData = 0;
    r->setPath("/new.tif");
    saver.restore();
    EXPECT_EQ(r->typeInfo, typeInfo);
    EXPECT_EQ(r->storedData, 0);
    EXPECT_STREQ(r->path, "/old.tif");

    // The record replaced by another under the same id: the saver finds the new one.
    table.useCounts.erase(r);
    table.users.erase(r);
    delete r;
    EXPECT_EQ(saver.reference()->record(), nullptr);
    saver.restore();  // nothing to restore into: no effect
    PictureFileRecord* recreated = new PictureFileRecord(&table, id);
    // The new record carries the old id and enters the table with a count of 1. Nobody tells the
    // saver of it; the next restore finds it through the id.
    table.adoptStoredRecord(recreated, 1);
    saver.restore();
    EXPECT_STREQ(recreated->path, "/old.tif");
    EXPECT_EQ(recreated->typeInfo, typeInfo);
    FileRecordRef one(recreated), two(recreated);
    EXPECT_TRUE(one == two);
    deleteTableRecords(table);
}

TEST(PictureSnapshots, AReferenceOutlivingItsTableNamesNothing) {
    // Both objects sit in unique_ptrs so that the table can be destroyed first and the saver last.
    // The reference has to cope with a missing table when it is asked for the record, when it
    // restores and when it is itself destroyed.
    auto table = std::make_unique<PictureFileTable>(nullptr);
    PictureFileRecord* r = table->addNewRecord(nullptr);
    auto saver = std::make_unique<FileRecordSaver>(r);
    deleteTableRecords(*table);
    table.reset();
    EXPECT_EQ(saver->reference()->record(), nullptr);
    saver->restore();
    saver.reset();
}

}  // namespace

namespace {
// Writes the low byte first, whatever the order of the machine: 0x01020304 becomes 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// A stored form of no records and the given entries {id, references}, in 'II'.
std::vector<uint8_t> storedEntries(const std::vector<std::pair<uint32_t, uint32_t>>& rows) {
    std::vector<uint8_t> out;
    put32(out, 0);
    put32(out, uint32_t(rows.size()));
    for (const auto& [id, references] : rows) {
        put32(out, id);
        put32(out, references);
        // The packed entry of five bytes, kind 2 and block id 0. A row therefore takes 4 + 4 + 5 =
        // 13 bytes.
        out.insert(out.end(), {2, 0, 0, 0, 0});
    }
    return out;
}
}  // namespace

TEST(StoredPictures, IdsThePoolsDoNotHandOutAreRefused) {
    // The largest id the table hands out comes back in either order.
    for (ByteOrderWord order : {kII, kMM}) {
        PictureFileTable table(nullptr);
        PictureEntryMap entries;
        PictureFileRecord* r = table.addNewRecord(nullptr);
        // Changing the id by hand means telling the pool twice: the id it gave out goes back and
        // the new one is reserved, so that pool and record agree.
        table.releaseRecordId(r->id);
        r->id = int32_t(kLargestPictureRecordId);
        table.reserveRecordId(r->id);
        OSErr err = noErr;
        HandleGuard stored(packStoredPictures(table, entries, order, &err));
        ASSERT_NE(stored.h, nullptr);
        PictureFileTable t(nullptr);
        PictureEntryMap m;
        EXPECT_EQ(unpackStoredPictures(bytesOf(stored.h), HandleSize(stored.h), 68, order, t, m), noErr);
        EXPECT_NE(t.findRecordById(int32_t(kLargestPictureRecordId)), nullptr);
        deleteTableRecords(t);
        deleteTableRecords(table);
    }
    // A record stored with id -1 names no id of the table: two of them must not both come in.
    {
        PictureFileTable table(nullptr);
        PictureEntryMap entries;
        table.addNewRecord(nullptr)->id = -1;
        OSErr err = noErr;
        HandleGuard stored(packStoredPictures(table, entries, kII, &err));
        ASSERT_NE(stored.h, nullptr);
        PictureFileTable t(nullptr);
        PictureEntryMap m;
        EXPECT_EQ(unpackStoredPictures(bytesOf(stored.h), HandleSize(stored.h), 68, kII, t, m), 69);
        EXPECT_TRUE(t.records().empty());
        deleteTableRecords(table);
    }
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        OSErr want;
        const char* why;
    };
    // Ids run up to 4294967294, one below the largest 32-bit value. Reference counts run from 1 to
    // 0x7FFFFFFF, the largest that the map's signed count can hold.
    const Case cases[] = {
        {{{0, 1}, {4294967294u, 0x7FFFFFFF}}, noErr, "the lowest and largest ids, the largest count"},
        {{{3, 1}, {3, 1}}, 69, "one id twice"},
        {{{4294967295u, 1}}, 69, "an id outside the pool"},
        {{{3, 0}}, 69, "no reference"},
    };
    // Block ids: the program's store's largest and the document's largest read back; the
    // lowest value names no block.
    for (uint32_t block : {0x80000001u, 0x7FFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(block);
        std::vector<uint8_t> bytes = storedEntries({{5, 1}});
        // The two count words take 8 bytes, the id and the reference count 8 more and the kind 1,
        // so the block id of the first row starts at 8 + 8 + 1 = 17.
        std::memcpy(bytes.data() + 17, &block, 4);
        PictureFileTable t(nullptr);
        PictureEntryMap m;
        const OSErr err = unpackStoredPictures(bytes.data(), int32_t(bytes.size()), 68, kII, t, m);
        // As a signed number 0x80000000 is -2147483648, one below the -2147483647 that is still
        // accepted.
        EXPECT_EQ(err, block == 0x80000000u ? 69 : noErr);
        if (err == noErr) {
            EXPECT_EQ(uint32_t(m.findEntry(5)->blockId), block);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<uint8_t> bytes = storedEntries(c.rows);
        PictureFileTable t(nullptr);
        PictureEntryMap m;
        EXPECT_EQ(unpackStoredPictures(bytes.data(), int32_t(bytes.size()), 68, kII, t, m), c.want);
        // A refusal leaves no entries behind, even when a good row came first, as in the case that
        // gives id 3 twice.
        EXPECT_EQ(m.entries().size(), c.want == noErr ? c.rows.size() : 0u);
        if (c.want == noErr) {
            for (const auto& [id, references] : c.rows) EXPECT_EQ(m.entryRefCount(id), int32_t(references));
        }
    }
}

namespace {

// Items found by id, as a document's item table finds them.
struct TestOwner : ItemOwner {
    // Plain pointers that keep no box alive, so a test that destroys a box must replace or remove
    // its row before the id is looked up again.
    std::map<int32_t, ItemObject*> items;
    ItemObject* itemOfId(int32_t id) const override {
        auto it = items.find(id);
        return it == items.end() ? nullptr : it->second;
    }
};

// Holds one filled record and one entry, with boxes made on demand to show them. The member table
// is a reference into registry, so registry has to be declared first. The test framework builds a
// new fixture object for each test, so ids and counts start afresh.
struct PictureStateSnapshots : ::testing::Test {
    PictureRegistry registry{nullptr, 0};
    PictureFileTable& table = registry.fileTable();
    TestOwner owner;
    PictureFileRecord* record = nullptr;
    uint32_t entry = 0;

    void SetUp() override {
        table.undoSuppressed = 1;
        record = table.addNewRecord(nullptr);
        fillRecord(*record, "/old.tif", {none(), "alpha"});
        entry = registry.entryMap().addEntry(2, nullptr);
    }
    // Runs after the test body has ended, when the boxes and snapshots it declared are already
    // destroyed and no longer use the record.
    void TearDown() override { deleteTableRecords(table); }

    // A box of the owner under the id, showing a new content of the record.
    std::unique_ptr<PictureBoxItem> boxShowingRecord(int32_t id) {
        auto box = std::make_unique<PictureBoxItem>();
        box->registeredOwner = &owner;
        box->itemId = id;
        owner.items[id] = box.get();
        auto content = std::make_unique<PictureContent>(&registry, id);
        content->useFileRecord(record);
        // Written straight into the field, so the map counts no reference for this content, unlike
        // with useDataEntry. The entry keeps just the map's own reference until something else
        // adds one.
        content->entryNumber = int32_t(entry);
        content->scaleAcross = 0x20000;
        content->offsetAcross = 0x30000;
        // The box owns the content from here on, and the local pointer is null after the move.
        setPictureContent(box.get(), std::move(content), true);
        box->pictureFlags = 0x0102;
        box->pictureByte1 = 7;
        box->pictureFixed2 = -0x10000;
        box->pictureState[0] = 5;
        pictureBoxParts(box.get())->pictureBlock = handleOf({1, 2, 3});
        ContourSpec runaround{};
        runaround.type = 3;
        box->ownedRunaroundPath = handleOf({9, 8, 7, 6});
        // The contour names its path by a reference number made from the very handle the box owns,
        // so the two must be set together. The restore test checks that they still agree.
        runaround.auxData[0] = box->ownedRunaroundPath.ref();
        setItemRunaroundContour(*box, runaround);
        return box;
    }
    static Handle handleOf(const std::vector<uint8_t>& bytes) {
        Handle h = HandleNewClear(bytes.size());
        std::memcpy(*h, bytes.data(), bytes.size());
        return h;
    }
    static std::vector<uint8_t> bytesIn(Handle h) {
        // A missing block gives an empty list, so it fails a comparison instead of dereferencing
        // null.
        if (!h) return {};
        return {bytesOf(h), bytesOf(h) + HandleSize(h)};
    }
};

TEST_F(PictureStateSnapshots, RecordContentsAndBoxesComeBackAfterBeingReplaced) {
    auto first = boxShowingRecord(11);
    auto second = boxShowingRecord(12);
    auto snapshot = std::make_unique<PictureSnapshot>(first.get());
    // The snapshot of one box reaches further than that box: one letter stands for the shared
    // record, then a pair for each of the two boxes whose content uses it.
    EXPECT_EQ(std::string(snapshot->order().begin(), snapshot->order().end()), "FCICI");
    // Each content state holds the entry besides the map's own reference.
    EXPECT_EQ(registry.entryMap().entryRefCount(entry), 3);

    // Change everything, and replace the second box by a new one of the same id.
    record->setPath("/new.tif");
    const uint32_t typeInfo = record->typeInfo;
    record->typeInfo = 0;
    auto* content = pictureContentOf(first.get());
    content->scaleAcross = 0x50000;
    content->entryNumber = 0x77;
    first->pictureFlags = 0;
    first->pictureByte1 = 0;
    first->flipHorizontal = 1;
    // Disposed, not just altered, so the restore has to supply a new block from its own saved
    // bytes.
    HandleDisposeClear(&pictureBoxParts(first.get())->pictureBlock);
    second.reset();
    // The new box registers with the owner under id 12, in place of the destroyed one, and the
    // restore finds it there.
    auto replacement = boxShowingRecord(12);
    pictureContentOf(replacement.get())->offsetAcross = 0;
    replacement->pictureFixed2 = 0;
    HandleDisposeClear(&replacement->ownedRunaroundPath);
    // The contour is cleared along with the path, or it would go on naming the disposed handle.
    ContourSpec bare = itemRunaroundContour(*replacement);
    bare.auxData[0] = 0;
    setItemRunaroundContour(*replacement, bare);

    snapshot->restore();
    EXPECT_STREQ(record->path, "/old.tif");
    EXPECT_EQ(record->typeInfo, typeInfo);
    EXPECT_EQ(content->scaleAcross, 0x20000);
    EXPECT_EQ(content->entryNumber, int32_t(entry));
    // The first box was changed in place and the other is a new object; both must end with the
    // saved values.
    for (PictureBoxItem* box : {first.get(), replacement.get()}) {
        SCOPED_TRACE(box->itemId);
        EXPECT_EQ(box->pictureFlags, 0x0102);
        EXPECT_EQ(box->pictureByte1, 7);
        EXPECT_EQ(box->pictureFixed2, -0x10000);
        EXPECT_EQ(box->flipHorizontal, 0);
        EXPECT_EQ(pictureContentOf(box)->offsetAcross, 0x30000);
        EXPECT_EQ(bytesIn(pictureBlockOfItem(box)), (std::vector<uint8_t>{1, 2, 3}));
        // The runaround names the box's own copy of the saved path.
        const Handle path = runaroundPathOfItem(box);
        EXPECT_EQ(path.ref(), box->ownedRunaroundPath.ref());
        EXPECT_EQ(bytesIn(path), (std::vector<uint8_t>{9, 8, 7, 6}));
    }
    // Restoring again changes nothing, and the saved paths stay the snapshot's.
    snapshot->restore();
    EXPECT_EQ(bytesIn(runaroundPathOfItem(first.get())), (std::vector<uint8_t>{9, 8, 7, 6}));
    snapshot.reset();
    // The map's own reference, and one of each content that the restore put back on it
    // (restoring twice took no second one).
    EXPECT_EQ(registry.entryMap().entryRefCount(entry), 3);

    // With the boxes gone, a snapshot's restore finds nothing and does nothing.
    PictureSnapshot late(first.get());
    // Boxes are looked up by id at restore time, so emptying the owner's map is enough to hide
    // them although they still exist. They are listed again before they are destroyed.
    owner.items.clear();
    late.restore();
    owner.items[11] = first.get();
    owner.items[12] = replacement.get();
}

TEST_F(PictureStateSnapshots, WhatSnapshotsAndReferencesHold) {
    PictureBoxItem empty;
    ItemObject line(kItemLine, 0);
    // The casts give the braced list a single element type, which the loop needs. No item, a box
    // without content and an item of another kind each give a snapshot without savers, whose
    // restore has nothing to do.
    for (ItemObject* item : {static_cast<ItemObject*>(nullptr), static_cast<ItemObject*>(&empty), &line}) {
        PictureSnapshot snapshot(item);
        EXPECT_EQ(snapshot.saverCount(), 0u);
        snapshot.restore();
    }
    auto a = boxShowingRecord(21);
    auto b = boxShowingRecord(22);
    PictureContent* ca = pictureContentOf(a.get());
    PictureContent* cb = pictureContentOf(b.get());
    EXPECT_TRUE(ContentRef(ca) == ContentRef(ca));
    EXPECT_FALSE(ContentRef(ca) == ContentRef(cb));
    EXPECT_EQ(itemsShowingContent(ca), std::vector<ItemObject*>{a.get()});
    EXPECT_EQ(ContentRef(ca).fileRecordRef()->record(), record);
    // A content taken out of its box is shown by none.
    std::unique_ptr<PictureContentBase> taken = a->takeContent();
    EXPECT_TRUE(itemsShowingContent(ca).empty());
    a->setContent(std::move(taken));

    // The users of the record, both ways in table order.
    FileRecordRef ref(record);
    auto usage = ref.usage();
    EXPECT_EQ(usage->userCount(), 2);
    EXPECT_FALSE(usage->unused());
    // Starting at the lowest address, next and previous move by one user, and iterators at the
    // same place compare equal. Stepping back past the first leaves no current content, as with a
    // default iterator.
    ContentIterator it = usage->firstUser();
    // std::less orders pointers to unrelated objects consistently, which a plain comparison does
    // not promise.
    PictureContent* lower = std::min(ca, cb, std::less<>());
    PictureContent* higher = lower == ca ? cb : ca;
    EXPECT_EQ(it.current(), lower);
    it.next();
    EXPECT_EQ(it.current(), higher);
    ContentIterator other = usage->firstUser();
    EXPECT_TRUE(it != other);
    it.previous();
    EXPECT_FALSE(it != other);
    it.previous();
    EXPECT_EQ(it.current(), nullptr);
    EXPECT_EQ(ContentIterator().current(), nullptr);
}

}  // namespace

namespace {

// The contents that hook 809 was told of, as object references.
std::vector<uint32_t> unlinkedContents;
// Copies four words out of the block, so the caller must supply at least 16 bytes; the third word
// is the object reference of the content. The handler is a plain function with no object of its
// own, which is why its notes go to a variable at namespace level.
int32_t noteUnlinkedContent(void* block) {
    uint32_t words[4];
    std::memcpy(words, block, sizeof words);
    unlinkedContents.push_back(words[2]);
    return 0;
}

// Keeps the handler registered for the length of a scope and starts with an empty list of notes,
// so calls from an earlier test are not counted.
struct UnlinkHookModule {
    uint16_t handle = 0;
    // Set before the constructor body runs, while the bus still shows its earlier state. The
    // destructor stops the bus only if this object started it, so one that was already up stays
    // up.
    bool started = !hookBusUp();
    UnlinkHookModule() {
        if (started) startHookBus();
        registerHookHandler(kHookFileRecordUnlinked, noteUnlinkedContent, 1, 100, &handle);
        unlinkedContents.clear();
    }
    ~UnlinkHookModule() {
        unregisterHookHandler(kHookFileRecordUnlinked, handle);
        if (started) stopHookBus();
    }
    // A copy would unregister the same handler a second time and could stop the bus while the
    // first object still needs it.
    UnlinkHookModule(const UnlinkHookModule&) = delete;
    UnlinkHookModule& operator=(const UnlinkHookModule&) = delete;
};

using PictureFileUsers = PictureStateSnapshots;

// Gives null for a content of another class; the boxes of the fixture hold a PictureContent.
PictureContent* contentOf(const std::unique_ptr<PictureBoxItem>& box) {
    return dynamic_cast<PictureContent*>(box->content());
}

}  // namespace

// Asks whether at least two users are left once the content shown only by the given item is set
// aside. Two boxes less one leave one, so the answer is false; a third box leaves two, so it is
// true. Without an item both users count, and a record with no users gives false.
TEST_F(PictureFileUsers, SeveralUsersRemainUnlessTheItemIsTheirOnlyBox) {
    auto first = boxShowingRecord(11);
    auto second = boxShowingRecord(12);
    ASSERT_EQ(table.userCount(record), 2);
    EXPECT_TRUE(registry.contentHasOnlyItem(*contentOf(first), first.get()));
    EXPECT_FALSE(registry.contentHasOnlyItem(*contentOf(first), second.get()));
    EXPECT_TRUE(table.severalUsersRemain(record, nullptr));
    EXPECT_FALSE(table.severalUsersRemain(record, first.get()));
    auto third = boxShowingRecord(13);
    EXPECT_TRUE(table.severalUsersRemain(record, first.get()));
    PictureFileRecord unused(&table, 99);
    EXPECT_FALSE(table.severalUsersRemain(&unused, nullptr));
}

TEST_F(PictureFileUsers, UnlinkingAFileTellsModulesOfEachUserAndResetsTheRecord) {
    UnlinkHookModule module;
    auto first = boxShowingRecord(11);
    auto second = boxShowingRecord(12);
    // Gives the record both of its optional handles, so the checks below can show that unlinking
    // clears them.
    record->buildLegacyInfo();
    record->setExtraData(handleOf({4, 5}));
    table.unlinkPictureFile(record, false);
    std::vector<uint32_t> want = {ObjectRefOf(contentOf(first)), ObjectRefOf(contentOf(second))};
    // Modules may hear of the users in an order that depends on addresses, so both lists are
    // sorted before they are compared.
    std::sort(want.begin(), want.end());
    std::vector<uint32_t> told = unlinkedContents;
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, want);
    // The record knows no file any more; its users keep it.
    EXPECT_EQ(record->fileType, 0u);
    EXPECT_STREQ(record->path, "");
    EXPECT_TRUE(record->channelNames.empty());
    EXPECT_EQ(record->legacyInfo, nullptr);
    EXPECT_EQ(record->extraData, nullptr);
    EXPECT_EQ(record->resolution, 0);
    EXPECT_EQ(contentOf(first)->fileRecord(), record);
    EXPECT_EQ(table.userCount(record), 2);

    // Quietly: no module hears of it.
    unlinkedContents.clear();
    fillRecord(*record, "/again.tif", {none()});
    table.unlinkPictureFile(record, true);
    EXPECT_TRUE(unlinkedContents.empty());
    EXPECT_STREQ(record->path, "");
    // A record of no table's is left alone.
    PictureFileRecord stray(&table, 98);
    fillRecord(stray, "/stray.tif", {none()});
    table.unlinkPictureFile(&stray, false);
    table.dropPictureFile(&stray);
    EXPECT_STREQ(stray.path, "/stray.tif");
}

TEST_F(PictureFileUsers, DroppingAFileReleasesEachUsersPictureObject) {
    PictureEntryMap& map = registry.entryMap();
    HandleGuard shape(HandleNewClear(16));
    const uint32_t shared = map.addEntry(6, shape.h);
    auto first = boxShowingRecord(11);
    auto second = boxShowingRecord(12);
    auto alone = boxShowingRecord(13);
    // Two contents share an entry with an object; the third holds one of its own.
    contentOf(first)->useDataEntry(int32_t(shared));
    contentOf(second)->useDataEntry(int32_t(shared));
    // Each useDataEntry took a reference, so the test gives up the one from addEntry: 1 + 2 - 1 =
    // 2, held by the two contents alone.
    map.releaseEntry(shared);
    ASSERT_EQ(map.entryRefCount(shared), 2);
    const uint32_t own = map.addEntry(7, shape.h);
    contentOf(alone)->useDataEntry(int32_t(own));
    map.releaseEntry(own);
    // This content stops using the record, so dropping the file must not reach its entry.
    contentOf(alone)->useFileRecord(nullptr);

    table.dropPictureFile(record);
    // The first of the sharing pair (in table order) took an empty entry of its kind, which
    // left the other the shared entry alone, whose object then went.
    const int32_t a = contentOf(first)->entryNumber, b = contentOf(second)->entryNumber;
    EXPECT_NE(a, b);
    for (int32_t id : {a, b}) {
        ASSERT_NE(map.findEntry(uint32_t(id)), nullptr);
        EXPECT_EQ(map.findEntry(uint32_t(id))->pictureObject, nullptr);
        EXPECT_EQ(map.findEntry(uint32_t(id))->entryKind, 6);
        EXPECT_EQ(map.entryRefCount(uint32_t(id)), 1);
    }
    EXPECT_TRUE(a == int32_t(shared) || b == int32_t(shared));
    // A content of another file keeps its picture.
    EXPECT_NE(map.findEntry(own)->pictureObject, nullptr);
    EXPECT_STREQ(record->path, "");
    EXPECT_EQ(record->fileType, 0u);
}
