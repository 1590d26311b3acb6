// The stored form of a set of colours: the 'CLST' colour list, a block store whose header
// record, colour records, group records and their data records and text records are laid
// out here, with the list's making, its byte swapping, its check and repair and its read.
// The record operations (colour_list_records.h) and the standard colours
// (standard_colours.h) work on the same store. The list's holder owns the store.
#pragma once

#include <cstdint>

#include "toolbox/block_store.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

constexpr FourCharCode kColourListType = fourCC("CLST");
constexpr uint32_t kColourListFormatVersion = 400;

// Record kinds of a colour list; text records are kBlockStoreTextKind.
constexpr uint16_t kColourListHeaderKind = 1;
constexpr uint16_t kColourRecordKind = 2;
constexpr uint16_t kColourGroupKind = 3;
constexpr uint16_t kColourGroupDataKind = 4;
constexpr uint16_t kColourListKind5 = 5;
constexpr uint16_t kColourListHeaderId = 1;

constexpr int32_t kNewColourListBuckets = 32;
// A sound list has no more colours than this.
constexpr int32_t kColourListColourLimit = 2000;
// Texts of a list (names, value texts) are read into buffers of this size.
constexpr int32_t kColourListTextBytes = 256;

// Groups of the program's own: an ink of a multi-ink colour, and trap settings of
// two and of three colours.
constexpr FourCharCode kProgramGroupOwner = fourCC("JNWI");
constexpr FourCharCode kInkSourceGroup = fourCC("MSRC");
constexpr FourCharCode kTrapPairGroup = fourCC("TRPD");
constexpr FourCharCode kTrapTripleGroup = fourCC("TRPX");

// Colour kinds of a colour record.
constexpr uint16_t kColourKindModel = 1;
constexpr uint16_t kColourKindMultiInk = 2;
// Record word of a colour that has only a reference value.
constexpr uint16_t kColourKindReferenceOnly = 2;

// The colour id of no colour, and the process colours cyan, magenta, yellow and black.
constexpr int16_t kNoColour = -4;
constexpr int16_t kProcessColours[4] = {5, 6, 7, 1};

// Bits of a colour's flag word F and second flag word E that the list itself reads.
constexpr uint32_t kColourFlagSpot = 0x2;       // bit 1
constexpr uint32_t kColourFlagBit2 = 0x4;
constexpr uint32_t kColourFlagBit3 = 0x8;
constexpr uint32_t kColourFlagInk = 0x40;       // bit 6: an ink colour of a model
constexpr uint32_t kColourFlagHidden = 0x80;    // bit 7
constexpr uint32_t kColourMarkDeletable = 0x4;  // E bit 2

// The 64 bytes of the header record before its bucket heads (record id 1). Reserved
// bytes must be zero; the word at 24 is 1.
#define COLOUR_LIST_HEADER_FIELDS(FIELD)        \
    FIELD(colourCount, 0, int32_t, swap)        \
    FIELD(reserved4, 4, uint8_t[8], keep)       \
    FIELD(firstByName, 12, uint16_t, swap)      \
    FIELD(lastByName, 14, uint16_t, swap)       \
    FIELD(reserved16, 16, uint16_t[4], keep)    \
    FIELD(word24, 24, uint32_t, swap)           \
    FIELD(reserved28, 28, uint32_t[8], keep)    \
    FIELD(bucketCount, 60, int32_t, swap)
GALLEY_RECORD(ColourListHeader, 64, COLOUR_LIST_HEADER_FIELDS)

// A membership of a colour in a group: group record id (0 = none) and member index; as a
// 32-bit word the group id is its low half.
#define MEMBERSHIP_LINK_FIELDS(FIELD)  \
    FIELD(group, 0, uint16_t, swap)    \
    FIELD(index, 2, uint16_t, swap)
GALLEY_RECORD(MembershipLink, 4, MEMBERSHIP_LINK_FIELDS)

// The halftone record (first word the screen, 4 when new) and the second settings record
// (first word -1 when new); what else they hold is carried unchanged.
#define COLOUR_HALFTONE_FIELDS(FIELD)       \
    FIELD(screen, 0, int32_t, swap)         \
    FIELD(bytes4, 4, uint8_t[4], keep)      \
    FIELD(word8, 8, int32_t, swap)          \
    FIELD(word12, 12, int32_t, swap)        \
    FIELD(bytes16, 16, uint8_t[8], keep)
GALLEY_RECORD(ColourHalftone, 24, COLOUR_HALFTONE_FIELDS)

#define COLOUR_SETTINGS_FIELDS(FIELD)       \
    FIELD(first, 0, int32_t, swap)          \
    FIELD(rest, 4, uint8_t[20], keep)
GALLEY_RECORD(ColourSettings, 24, COLOUR_SETTINGS_FIELDS)

// A colour record (kind 2). Model codes lie as their four characters.
#define COLOUR_RECORD_FIELDS(FIELD)                 \
    FIELD(prevByName, 0, uint16_t, swap)            \
    FIELD(nextByName, 2, uint16_t, swap)            \
    FIELD(prevInBucket, 4, uint16_t, swap)          \
    FIELD(nextInBucket, 6, uint16_t, swap)          \
    FIELD(nameRecord, 8, uint16_t, swap)            \
    FIELD(membershipTail, 10, MembershipLink, swap) \
    FIELD(membershipHead, 14, MembershipLink, swap) \
    FIELD(firstModel, 18, uint32_t, keep)           \
    FIELD(firstValue, 22, uint16_t, swap)           \
    FIELD(secondModel, 24, uint32_t, keep)          \
    FIELD(secondValue, 28, uint16_t, swap)          \
    FIELD(colourId, 30, int16_t, swap)              \
    FIELD(kind, 32, uint16_t, swap)                 \
    FIELD(marks, 34, uint32_t, swap)                \
    FIELD(zero38, 38, uint32_t, swap)               \
    FIELD(flags, 42, uint32_t, swap)                \
    FIELD(halftone, 46, ColourHalftone, swap)       \
    FIELD(settings, 70, ColourSettings, swap)       \
    FIELD(referenceKind, 94, uint16_t, swap)        \
    FIELD(reference, 96, uint16_t[3], swap)         \
    FIELD(reserved102, 102, uint16_t, swap)         \
    FIELD(reserved104, 104, uint8_t[30], keep)
GALLEY_RECORD(ColourRecord, 134, COLOUR_RECORD_FIELDS)

// A group record (kind 3): this head, then memberCount member entries.
#define COLOUR_GROUP_HEAD_FIELDS(FIELD)     \
    FIELD(owner, 0, uint32_t, keep)         \
    FIELD(type, 4, uint32_t, keep)          \
    FIELD(zero8, 8, uint32_t, swap)         \
    FIELD(memberCount, 12, int16_t, swap)   \
    FIELD(dataRecord, 14, uint16_t, swap)
GALLEY_RECORD(ColourGroupHead, 16, COLOUR_GROUP_HEAD_FIELDS)

// newer: the membership of the same colour made after this one; older: the one before.
#define COLOUR_MEMBER_ENTRY_FIELDS(FIELD)   \
    FIELD(colourRecord, 0, uint16_t, swap)  \
    FIELD(value, 2, uint16_t, swap)         \
    FIELD(newer, 4, MembershipLink, swap)   \
    FIELD(older, 8, MembershipLink, swap)
GALLEY_RECORD(ColourMemberEntry, 12, COLOUR_MEMBER_ENTRY_FIELDS)

// The data of an MSRC group: the ink-share entry of a multi-ink colour.
#define INK_SHARE_DATA_FIELDS(FIELD)        \
    FIELD(multiInkColour, 0, int16_t, swap) \
    FIELD(inkColour, 2, int16_t, swap)      \
    FIELD(word4, 4, int32_t, swap)          \
    FIELD(word8, 8, int32_t, swap)          \
    FIELD(rest, 12, uint8_t[16], keep)
GALLEY_RECORD(InkShareData, 28, INK_SHARE_DATA_FIELDS)

// The data of a TRPD or TRPX group: trap settings (bit 15 of the variant set for
// TRPD).
#define TRAP_GROUP_DATA_FIELDS(FIELD)       \
    FIELD(objectColour, 0, int16_t, swap)   \
    FIELD(backgroundColour, 2, int16_t, swap) \
    FIELD(variant, 4, uint16_t, swap)       \
    FIELD(word6, 6, int32_t, swap)          \
    FIELD(word10, 10, int32_t, swap)
GALLEY_RECORD(TrapGroupData, 14, TRAP_GROUP_DATA_FIELDS)

// A record of kind 5: nothing makes one, but a stored list may hold it.
#define COLOUR_LIST_KIND5_FIELDS(FIELD)     \
    FIELD(bytes0, 0, uint8_t[4], keep)      \
    FIELD(word4, 4, uint32_t, swap)         \
    FIELD(word8, 8, uint32_t, swap)         \
    FIELD(words12, 12, uint16_t[8], swap)
GALLEY_RECORD(ColourListKind5, 28, COLOUR_LIST_KIND5_FIELDS)

// The block of hook 240, through which the owners of groups swap their groups' data.
constexpr int16_t kGroupDataSwapHook = 240;
#define GROUP_DATA_SWAP_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(owner, 8, uint32_t, keep)         \
    FIELD(type, 12, uint32_t, keep)         \
    FIELD(data, 16, ObjectRef, swap)        \
    FIELD(handled, 20, int32_t, swap)       \
    FIELD(dataSize, 24, int32_t, swap)
// data is the object reference of the data record's first byte (the store is locked
// meanwhile); dataSize is the record's size, which a handler must not swap beyond.
GALLEY_RECORD(GroupDataSwapBlock, 28, GROUP_DATA_SWAP_BLOCK_FIELDS)

// Codes of checkColourList (low 16 bits of its answer); bit 16 is set when it mended.
enum : uint16_t {
    kListNotColourList = 1,
    kListBadCount = 4,
    kListBadNameEnds = 5,
    kListBadHeaderSize = 6,
    kListBadReserved = 7,
    kListBadColourSize = 8,
    kListTooManyColours = 9,
    kListBadBucketChain = 10,
    kListWrongBucket = 11,
    kListTooManyInBuckets = 12,
    kListBadMembership = 13,
    kListMemberNotColour = 14,
    kListBadMemberLink = 15,
    kListBadMember = 16,
    kListBadGroupSize = 17,
    kListBadName = 18,
    kListBadFirstValue = 20,
    kListBadSecondValue = 21,
    kListBadMultiInkFlags = 22,
    kListNoFirstValue = 23,
    kListBadInkModel = 24,
    kListBadInkFlags = 25,
    kListNoProcessColour = 27,
};
constexpr uint32_t kCheckMayMend = 0x1;
constexpr uint32_t kCheckMended = 0x10000;

// A new empty list: version 400, the header with 32 empty buckets; null when the store
// cannot be made.
Handle createColourList();
// The record id of the colour's record (0 when none) and, when recordOut is given, the
// record's offset in the block (0 when none).
uint16_t findColourRecord(Handle store, int16_t colourId, int32_t* recordOut);
// The swap callback of the list: reverses a record's numbers by its layout, after checking
// that the record holds its layout (non-zero for one that does not).
int32_t swapColourListRecord(BlockStoreSwapRequest* request);
// The program's handler of hook 240 for its trap groups: 1 when it swapped.
int32_t swapTrapGroupData(GroupDataSwapBlock* block);
// 1 when the block is a usable colour list (swapped, checked and mended, brought up to
// date with the models and stamped 400), else 0.
int32_t readColourList(Handle store);
// The first fault of the list (codes above), bit 16 when something was mended.
uint32_t checkColourList(Handle store, uint32_t flags);

// Records by copy. A load fails (false) when the record is missing, of another kind or
// too short for its layout.
bool loadListHeader(Handle store, ColourListHeader& out);
void storeListHeader(Handle store, const ColourListHeader& header);
bool loadColourRecord(Handle store, uint16_t record, ColourRecord& out);
void storeColourRecord(Handle store, uint16_t record, const ColourRecord& colour);
// A group's head; its entries follow at 16 + 12 x index.
bool loadGroupHead(Handle store, uint16_t group, ColourGroupHead& out);
bool loadMemberEntry(Handle store, uint16_t group, int32_t index, ColourMemberEntry& out);
void storeMemberEntry(Handle store, uint16_t group, int32_t index, const ColourMemberEntry& entry);
// The bucket head of bucket i (the header must have been loaded and checked).
uint16_t bucketHead(Handle store, int32_t bucket);
void setBucketHead(Handle store, int32_t bucket, uint16_t record);
// A text record's text, at most 255 bytes and its zero; false when it is not one.
bool readListText(Handle store, uint16_t record, char* out);
// The number of records of the store, which bounds every walk of its chains.
int32_t listRecordCount(Handle store);
// The number of member entries of all groups, which bounds every membership walk.
int64_t listMemberEntryCount(Handle store);
// The bucket of a colour id.
int32_t colourBucket(int16_t colourId, int32_t bucketCount);
