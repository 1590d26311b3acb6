// The block store: records addressed by 16-bit record ids, each with a 16-bit record kind,
// kept in one relocatable block. The store is the Handle of the block; its owner disposes
// it with BlockStoreDispose. Window thread only.
//
// Block layout (little-endian as written; four-character codes in memory order):
//   BlockStoreHeader (16 bytes): type, byte-order mark, next free id, the owner's format
//   version word at offset 8, the number of directory entries;
//   count BlockStoreEntry (12 bytes each): id, kind, offset of the data in the block, size;
//   the records' data, each starting at a multiple of 4.
// Opening a block that came from outside (BlockStoreCheckType, BlockStoreOpen) checks the
// directory against the block before any record is used.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// Result codes of the block store.
enum : OSErr {
    blockStoreBadBlock = -230,   // not a block store, or its directory disagrees with it
    blockStoreNoRecord = -231,   // no record with that id (and kind)
    blockStoreFull = -232,       // all 65,535 ids are in use
    blockStoreBadRange = -233,   // a read or write outside the record
};

// The kind of the text records that BlockStoreAdd makes.
constexpr uint16_t kBlockStoreTextKind = 0xF001;
// Byte-order marks: 'II' in the block's own order reads 0x4949 either way, so the mark is
// 0x0102, which reads 0x0201 in a block of the other byte order.
constexpr uint16_t kBlockStoreOrderMark = 0x0102;
constexpr uint16_t kBlockStoreForeignMark = 0x0201;

#define BLOCK_STORE_HEADER_FIELDS(FIELD) \
    FIELD(type, 0, uint32_t, keep)       \
    FIELD(orderMark, 4, uint16_t, swap)  \
    FIELD(nextId, 6, uint16_t, swap)     \
    FIELD(formatVersion, 8, uint32_t, swap) \
    FIELD(count, 12, uint32_t, swap)
GALLEY_RECORD(BlockStoreHeader, 16, BLOCK_STORE_HEADER_FIELDS)

#define BLOCK_STORE_ENTRY_FIELDS(FIELD) \
    FIELD(id, 0, uint16_t, swap)        \
    FIELD(kind, 2, uint16_t, swap)      \
    FIELD(offset, 4, uint32_t, swap)    \
    FIELD(size, 8, uint32_t, swap)
GALLEY_RECORD(BlockStoreEntry, 12, BLOCK_STORE_ENTRY_FIELDS)

// What the swap callback of BlockStoreCheckType is handed for each record of a block
// stored in the other byte order. direction 1: bring the record into the machine's order
// (the header and directory are already swapped; the record's data is not). size is the
// record's size, so that the callback swaps nothing beyond it. A non-zero answer says the
// record does not fit its layout: the open then fails.
struct BlockStoreSwapRequest {
    uint32_t direction;
    Handle store;
    uint16_t kind;
    uint32_t offset;
    uint32_t size;
};
using BlockStoreSwapProc = int32_t (*)(BlockStoreSwapRequest* request);

// A new empty store of the type; null (with the memory error) when it cannot be made.
Handle BlockStoreNew(FourCharCode type);
void BlockStoreDispose(Handle store);
// True when the block is a sound store of the machine's byte order: its directory lies
// within the block, no two records overlap or share an id, and no id is 0.
bool BlockStoreValid(Handle store);
// Checks a block that came from outside; a block of the other byte order has its header
// and directory swapped and swap run over every record. 0, or blockStoreBadBlock (also
// when swap refuses a record; the records before it are then swapped).
OSErr BlockStoreOpen(Handle store, BlockStoreSwapProc swap);
// Non-zero when the block opens (BlockStoreOpen) and has the type.
int32_t BlockStoreCheckType(Handle store, FourCharCode type, BlockStoreSwapProc swap, int32_t reserved);
FourCharCode BlockStoreType(Handle store);

// A new zeroed record; the first record of a new store gets id 1.
OSErr BlockStoreNewRecord(Handle store, int32_t size, uint16_t kind, uint16_t* idOut);
// Byte offset of a record's data in the block, 0 when there is none (of that kind).
int32_t BlockStoreLocate(Handle store, uint16_t id, uint16_t kind);
int32_t BlockStoreFind(Handle store, uint16_t id);
// 0 / -1 for a missing record.
uint16_t BlockStoreRecordKind(Handle store, uint16_t id);
int32_t BlockStoreRecordSize(Handle store, uint16_t id);
// Resizes a record (new bytes are zero); a failure leaves it as it was.
OSErr BlockStoreResizeRecord(Handle store, uint16_t id, int32_t size);
OSErr BlockStoreDeleteRecord(Handle store, uint16_t id);
// Copies size bytes from offset within the record.
OSErr BlockStoreRead(Handle store, uint16_t id, int32_t offset, int32_t size, void* out);
// Replaces the record's data from offset to its end with the bytes of data.
OSErr BlockStoreWrite(Handle store, uint16_t id, const void* data, int32_t offset);
// Adds a text record (the text and its zero byte); 0 when it cannot be added.
uint16_t BlockStoreAdd(Handle store, const char* text, int32_t reserved);
// Adds a zeroed record of kind 0 and answers its id; 0 when it cannot be added.
uint16_t BlockStoreAddZeroed(Handle store, int32_t size);
// The number of records in the store; 0 for none. Walks over chains of records stop
// after this many steps, so that a damaged chain cannot loop.
uint32_t BlockStoreRecordCount(Handle store);
// The sign of the byte comparison of a text record with the `length` bytes of text; a
// missing record sorts first.
int32_t BlockStoreCompareText(Handle store, uint16_t id, const char* text, int32_t length);
// The sign of the byte comparison of two text records (a missing one sorts first).
int32_t BlockStoreCompareRecords(Handle store, uint16_t a, uint16_t b);
// Between these two the block does not move.
void BlockStoreLock(Handle store);
void BlockStoreUnlock(Handle store);
