// The block layer of document files in the older 256-byte layout: four chain cursors over
// one shared file position, run and link arithmetic, freeing and cutting of chains, the
// reading of stored handles, and an in-memory mirror of the file while it is opened.
// Program-wide state, window thread only; every operation answers a toolbox result code.
#pragma once

#include <cstdint>

#include "fileformat/document_cipher.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// What the layer needs to know of the current document: its index, whether it uses
// 4-byte links, and its file's reference number. The document layer installs the query;
// without one there is no current document.
struct LegacyDocumentState {
    int16_t documentIndex = -1;
    bool longLinks = false;
    int16_t fileRef = 0;
};
using LegacyDocumentQuery = LegacyDocumentState (*)();
void setLegacyDocumentQuery(LegacyDocumentQuery query);
bool legacyLongLinks();
int16_t currentFileRef();

// A cursor's record as getCursor and setCursor copy it: the data bytes of the current
// run, its last block (0: no run yet) and the bytes already read or written in it.
#define CHAIN_CURSOR_FIELDS(FIELD)          \
    FIELD(capacity, 0, int32_t, swap)       \
    FIELD(lastBlock, 4, int32_t, swap)      \
    FIELD(offset, 8, int32_t, swap)
GALLEY_RECORD(ChainCursor, 12, CHAIN_CURSOR_FIELDS)

constexpr int32_t kLegacyBlockSize = 256;
constexpr int32_t kLegacyLinkLimit = 0x1000000;

// 0, 2 or 4: the link size of cursors 0 and 1 when not 0.
void setLinkSizeOverride(int16_t size);
int16_t cursorLinkSize(int16_t index);

void resetCursors();
void invalidateCursorPosition();
void clearCursor(int16_t index);
void getCursor(int16_t index, ChainCursor* record);
void setCursor(int16_t index, const ChainCursor& record);
int32_t cursorLastBlock(int16_t index);

// File primitives: served from the mirror when it serves the request.
OSErr legacyRead(int16_t ref, int32_t* count, void* buffer);
OSErr legacyWrite(const void* buffer, int16_t ref, int32_t* count);
OSErr legacySetPosition(int16_t ref, int16_t mode, int32_t offset);

OSErr readLinkAt(int16_t linkSize, bool swapAllowed, int16_t ref, int32_t* block, ByteOrderWord order);
OSErr openRunAtCursor(int16_t index, int32_t runId, int16_t ref, ByteOrderWord order, int16_t linkSize);
OSErr cursorRead(int16_t index, int32_t count, void* destination, int16_t ref, ByteOrderWord order);
OSErr cursorWrite(int16_t index, int32_t count, const void* source, int16_t ref, ByteOrderWord order);
OSErr endChainAtCursor(int16_t index, int16_t ref, ByteOrderWord order, int16_t linkSize);
// Frees every block of a chain, or nothing (eofErr) when the chain leaves the file, runs
// into itself or holds a block that is free already.
OSErr freeLegacyChain(int32_t firstRunId, int16_t ref, ByteOrderWord order, int16_t linkSize);
// The blocks that freeing chains has walked so far, for checks that a damaged file costs
// no more than its size.
uint64_t legacyBlocksWalked();
OSErr cursorReadHandle(int16_t index, Handle* handle, const DocumentCipherContext* cipher, int16_t ref,
                       ByteOrderWord order);
OSErr cursorReadBlock(ByteOrderWord order, int16_t index, void** pointer);
// Links met while skipping are swapped by the order given (little-endian by default).
OSErr cursorSkip(int16_t index, int32_t count, int16_t ref, ByteOrderWord order = kLittleEndianOrder);
OSErr cursorReadLink(int16_t index, int16_t ref, int32_t* block, ByteOrderWord order);

// The mirror of the file being opened, taken when there is physical memory for it.
OSErr loadFileMirror(int16_t ref);
void releaseFileMirror();
bool fileMirrorLoaded();
// Available physical memory in bytes; tests replace the query.
using AvailableMemoryQuery = int64_t (*)();
void setAvailableMemoryQuery(AvailableMemoryQuery query);
