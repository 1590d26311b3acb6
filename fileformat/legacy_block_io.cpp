/*
 * Reads and writes data held in chains of file blocks, where each run of blocks ends with a link
 * to the next and a link of 0 ends the chain. Four cursors remember places in chains;
 * openRunAtCursor sets one on a run, and cursorRead and cursorWrite carry it across links. Chain
 * access goes through legacyRead, legacyWrite and legacySetPosition, which use a memory mirror
 * when one is loaded for the current document. One shared state holds all this and notes which
 * cursor the file position belongs to, so code that moves the file must invalidate that note.
 */
#include "fileformat/legacy_block_io.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "fileformat/legacy_free_list.h"
#include "toolbox/files.h"
#include "toolbox/system_memory.h"

namespace {

// A copy in memory of a whole file, with its own position. The owner is the index of the document
// it was loaded for; -1 means that no mirror is in use.
struct Mirror {
    Handle data = nullptr;
    int32_t size = 0;
    int32_t position = 0;
    int16_t owner = -1;
    int16_t ref = 0;  // the file it mirrors
};

struct LegacyState {
    ChainCursor cursors[4] = {};
    // The cursor at whose place the file position stands, or -1 when that is unknown;
    // positionCursor skips the seek when this matches.
    int16_t positionedCursor = -1;
    uint64_t blocksWalked = 0;
    // 0 leaves the link size to the document.
    int16_t linkSizeOverride = 0;
    Mirror mirror;
    LegacyDocumentQuery query = nullptr;
    AvailableMemoryQuery memory = nullptr;
};

LegacyState& state() {
    // Made on first use, so the setters work whatever the order in which globals are set up.
    static LegacyState s;
    return s;
}

bool validIndex(int16_t index) { return index >= 0 && index < 4; }

LegacyDocumentState currentState() {
    LegacyState& s = state();
    return s.query ? s.query() : LegacyDocumentState{};
}

// A reference of 0 means the file of the current document.
int16_t resolve(int16_t ref) { return ref ? ref : currentFileRef(); }

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// The mirror serves requests for its own file while its document is current.
bool mirrorServes(int16_t ref) {
    // Expects a resolved reference, since the one kept in the mirror was resolved when it was
    // loaded.
    const Mirror& m = state().mirror;
    return m.owner >= 0 && m.data && m.owner == currentState().documentIndex && ref == m.ref;
}

OSErr fileSize(int16_t ref, int32_t* size) {
    if (mirrorServes(ref)) {
        *size = state().mirror.size;
        return noErr;
    }
    return FileGetLength(ref, size);
}

// Reads a link of linkSize bytes at the position: 16-bit links are sign-extended.
OSErr readLinkHere(int16_t ref, int16_t linkSize, bool swap, int32_t* link) {
    uint8_t raw[4];
    int32_t n = linkSize;
    if (OSErr err = legacyRead(ref, &n, raw)) return err;
    int32_t value;
    if (linkSize == 4) {
        uint32_t v;
        std::memcpy(&v, raw, 4);
        value = static_cast<int32_t>(swap ? __builtin_bswap32(v) : v);
    } else {
        uint16_t v;
        std::memcpy(&v, raw, 2);
        value = static_cast<int16_t>(swap ? swap16(v) : v);
    }
    // Bounds both signs, so that callers can negate a link without overflow; the output is left
    // alone on failure.
    if (value >= kLegacyLinkLimit || value <= -kLegacyLinkLimit) return eofErr;
    *link = value;
    return noErr;
}

// Moves to a byte offset computed from a block number that may come from the file: an
// offset past what a file position can hold lies past the end of the file.
OSErr seekFromStart(int16_t ref, int64_t offset) {
    // Block 0 ends here: its computed offset is negative, which gives positionErr.
    if (offset < 0) return positionErr;
    if (offset > INT32_MAX) return eofErr;
    return legacySetPosition(ref, 1, static_cast<int32_t>(offset));
}

OSErr positionCursor(int16_t index, int16_t ref) {
    LegacyState& s = state();
    if (!validIndex(index) || index == s.positionedCursor) return noErr;
    const ChainCursor& c = s.cursors[index];
    // Counts back from the end of the run's last block, over the link and the data still ahead of
    // the cursor. For a single block this comes to the start of that block plus the offset.
    int64_t at = int64_t(c.lastBlock) * kLegacyBlockSize - c.capacity + c.offset - cursorLinkSize(index);
    OSErr err = seekFromStart(ref, at);
    if (err == noErr) s.positionedCursor = index;
    return err;
}

// The number of the file's last block (a last block cut short counts).
OSErr lastBlockOfFile(int16_t ref, int64_t* last) {
    int32_t size = 0;
    if (OSErr err = fileSize(resolve(ref), &size)) return err;
    *last = (int64_t(size) + kLegacyBlockSize - 1) / kLegacyBlockSize;
    return noErr;
}

}  // namespace

void setLegacyDocumentQuery(LegacyDocumentQuery query) { state().query = query; }
bool legacyLongLinks() { return currentState().longLinks; }
int16_t currentFileRef() { return currentState().fileRef; }
void setAvailableMemoryQuery(AvailableMemoryQuery query) { state().memory = query; }

void setLinkSizeOverride(int16_t size) { state().linkSizeOverride = size; }

int16_t cursorLinkSize(int16_t index) {
    // Cursors 2 and 3 use 4-byte links whatever the document or the override says.
    if (index >= 2) return 4;
    if (int16_t size = state().linkSizeOverride) return size;
    return legacyLongLinks() ? 4 : 2;
}

void resetCursors() {
    LegacyState& s = state();
    for (ChainCursor& c : s.cursors) c = ChainCursor{};
    s.positionedCursor = -1;
}

void invalidateCursorPosition() { state().positionedCursor = -1; }

void clearCursor(int16_t index) {
    if (!validIndex(index)) return;
    state().cursors[index] = ChainCursor{};
    state().positionedCursor = -1;
}

void getCursor(int16_t index, ChainCursor* record) {
    if (validIndex(index) && record) *record = state().cursors[index];
}

void setCursor(int16_t index, const ChainCursor& record) {
    if (!validIndex(index)) return;
    state().cursors[index] = record;
    state().positionedCursor = -1;
}

int32_t cursorLastBlock(int16_t index) { return validIndex(index) ? state().cursors[index].lastBlock : 0; }

OSErr legacyRead(int16_t ref, int32_t* count, void* buffer) {
    ref = resolve(ref);
    if (!mirrorServes(ref)) return FileRead(ref, count, buffer);
    Mirror& m = state().mirror;
    if (!count || *count < 0) return eofErr;
    // A request that passes the end copies nothing and leaves the position alone; it is not cut to
    // what remains.
    if (int64_t(m.position) + *count > m.size) return eofErr;
    if (!buffer) return paramErr;
    std::memcpy(buffer, *m.data + m.position, static_cast<size_t>(*count));
    m.position += *count;
    return noErr;
}

OSErr legacyWrite(const void* buffer, int16_t ref, int32_t* count) {
    ref = resolve(ref);
    if (!mirrorServes(ref)) return FileWrite(ref, count, buffer);
    // The mirror is never written back: it only follows writes within its bytes.
    Mirror& m = state().mirror;
    if (!count || *count < 0 || !buffer) return paramErr;
    if (int64_t(m.position) + *count > m.size) return eofErr;
    std::memcpy(*m.data + m.position, buffer, static_cast<size_t>(*count));
    m.position += *count;
    return noErr;
}

OSErr legacySetPosition(int16_t ref, int16_t mode, int32_t offset) {
    ref = resolve(ref);
    if (!mirrorServes(ref)) return FileSetPosition(ref, mode, offset);
    Mirror& m = state().mirror;
    // Mode 1 counts from the start; other modes are taken as relative to the position. A target
    // equal to the size is accepted.
    int64_t target = mode == 1 ? offset : int64_t(m.position) + offset;
    if (target < 0) return positionErr;
    if (target > m.size) return eofErr;
    m.position = static_cast<int32_t>(target);
    return noErr;
}

// On entry *block names the last block of a run; on success it holds the link found in that
// block's final bytes. A negative number counts by its magnitude.
OSErr readLinkAt(int16_t linkSize, bool swapAllowed, int16_t ref, int32_t* block, ByteOrderWord order) {
    invalidateCursorPosition();
    int64_t at = int64_t(*block < 0 ? -int64_t(*block) : *block) * kLegacyBlockSize - linkSize;
    if (OSErr err = seekFromStart(ref, at)) return err;
    return readLinkHere(ref, linkSize, swapAllowed && order != kLittleEndianOrder, block);
}

// Sets a cursor on the start of a run. A positive id is one block, all data up to its link; a
// negative id is a run from block -id whose first two bytes hold the block count; 0 allocates a
// new run and links it behind the cursor's present one.
OSErr openRunAtCursor(int16_t index, int32_t runId, int16_t ref, ByteOrderWord order, int16_t linkSize) {
    if (!validIndex(index)) return paramErr;
    if (runId >= kLegacyLinkLimit || runId <= -kLegacyLinkLimit) return eofErr;  // no link is that large
    LegacyState& s = state();
    ChainCursor& c = s.cursors[index];
    const int32_t L = linkSize;
    int32_t count = 0;
    bool allocated = false;
    if (runId == 0) {
        int32_t hint = 0;
        // When cursorWrite asks for a new run, the capacity holds the bytes still to be written.
        // The hint rounds them up to blocks and stops at 32767 because the count is read back as a
        // signed 16-bit value.
        if (c.lastBlock != 0 && c.capacity > kLegacyBlockSize - L)
            hint = std::min<int32_t>((c.capacity + kLegacyBlockSize - 1) / kLegacyBlockSize, 32767);
        int32_t first = 0;
        count = hint;
        if (OSErr err = legacyAllocateRun(&first, &count)) return err;
        runId = count ? -first : first;
        allocated = true;
        // A cursor without a run begins a new chain, so there is no link to fill in.
        if (c.lastBlock != 0) {
            if (OSErr err = seekFromStart(ref, int64_t(c.lastBlock) * kLegacyBlockSize - L)) return err;
            uint8_t raw[4];
            uint32_t id32 = static_cast<uint32_t>(runId);
            uint16_t id16 = static_cast<uint16_t>(runId);
            std::memcpy(raw, L == 4 ? static_cast<const void*>(&id32) : &id16, static_cast<size_t>(L));
            int32_t n = L;
            if (OSErr err = legacyWrite(raw, ref, &n)) return err;
        }
        if (count) {
            if (OSErr err = seekFromStart(ref, int64_t(first - 1) * kLegacyBlockSize)) return err;
            uint16_t c16 = static_cast<uint16_t>(count);
            int32_t n = 2;
            if (OSErr err = legacyWrite(&c16, ref, &n)) return err;
        }
    }
    // From here the position moves and the cursor changes, so an error return must not leave the
    // old note standing.
    s.positionedCursor = -1;
    if (runId < 0) {
        int32_t first = -runId;
        // A run just allocated has its count written already, and that write left the file at the
        // first data byte.
        if (!allocated) {
            if (OSErr err = seekFromStart(ref, int64_t(first - 1) * kLegacyBlockSize)) return err;
            uint16_t raw = 0;
            int32_t n = 2;
            if (OSErr err = legacyRead(ref, &n, &raw)) return err;
            if (index < 2 && order != kLittleEndianOrder) raw = swap16(raw);
            // Taken as signed, so a stored count above 32767 turns negative and fails the test
            // below.
            count = static_cast<int16_t>(raw);
            // A run count from the file must describe at least one whole block, and the
            // run must end inside the file.
            int64_t lastBlock = 0;
            if (OSErr err = lastBlockOfFile(ref, &lastBlock)) return err;
            if (count < 1 || int64_t(first) + count - 1 > lastBlock) return eofErr;
        }
        // Run -10 with a count of 3 ends in block 12 and holds three blocks less the link and the
        // 2-byte count.
        c.lastBlock = count + first - 1;
        c.capacity = count * kLegacyBlockSize - L - 2;
    } else {
        if (OSErr err = seekFromStart(ref, int64_t(runId - 1) * kLegacyBlockSize)) return err;
        c.lastBlock = runId;
        c.capacity = kLegacyBlockSize - L;
    }
    c.offset = 0;
    s.positionedCursor = index;  // the file stands at the run's first data byte
    return noErr;
}

// A null destination passes over the bytes by moving the position, following links just the same.
// The offset is advanced at the end, within the run the walk ended in, because openRunAtCursor
// puts it back to 0 at each change of run.
OSErr cursorRead(int16_t index, int32_t count, void* destination, int16_t ref, ByteOrderWord order) {
    if (!validIndex(index) || count < 0) return paramErr;
    ChainCursor& c = state().cursors[index];
    int16_t L = cursorLinkSize(index);
    if (OSErr err = positionCursor(index, ref)) return err;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t room = c.capacity - c.offset;
    while (count > room) {
        if (room > 0) {
            int32_t n = room;
            OSErr err = out ? legacyRead(ref, &n, out) : legacySetPosition(ref, 3, room);
            if (err) return err;
            if (out) out += room;
        }
        count -= room;
        int32_t link = c.lastBlock;
        if (OSErr err = readLinkAt(L, index < 2, ref, &link, order)) return err;
        if (link == 0) return ioErr;  // the chain ends before the data
        if (OSErr err = openRunAtCursor(index, link, ref, order, L)) return err;
        if (OSErr err = positionCursor(index, ref)) return err;
        room = c.capacity - c.offset;
    }
    if (count > 0) {
        int32_t n = count;
        OSErr err = out ? legacyRead(ref, &n, out) : legacySetPosition(ref, 3, count);
        if (err) return err;
    }
    c.offset += count;
    return noErr;
}

// Fills the present run, follows links that exist and overwrites the runs behind them, and
// allocates a new run where the chain ends. Runs beyond the written data stay linked until
// endChainAtCursor cuts them off.
OSErr cursorWrite(int16_t index, int32_t count, const void* source, int16_t ref, ByteOrderWord order) {
    if (!validIndex(index) || count < 0 || (!source && count > 0)) return paramErr;
    ChainCursor& c = state().cursors[index];
    if (OSErr err = positionCursor(index, ref)) return err;
    auto* in = static_cast<const uint8_t*>(source);
    int32_t room = c.capacity - c.offset;
    while (room < count) {
        if (room > 0) {
            int32_t n = room;
            if (OSErr err = legacyWrite(in, ref, &n)) return err;
            in += room;
        }
        count -= room;
        int32_t link = c.lastBlock;
        if (OSErr err = readLinkAt(cursorLinkSize(index), index < 2, ref, &link, order)) return err;
        // openRunAtCursor makes its hint from this. Exactly two blocks' worth of data gives a hint
        // of 2; the link and the count word take 6 bytes of such a run, so the loop goes round
        // once more for the rest.
        if (link == 0) c.capacity = count;  // sizes the new run
        if (OSErr err = openRunAtCursor(index, link, ref, order, 4)) return err;
        if (OSErr err = positionCursor(index, ref)) return err;
        room = c.capacity - c.offset;
    }
    if (count > 0) {
        int32_t n = count;
        if (OSErr err = legacyWrite(in, ref, &n)) return err;
    }
    c.offset += count;
    return noErr;
}

// Cuts the chain behind the cursor's run and frees what followed. linkSize must match
// cursorLinkSize(index), because the step back over the link just read uses it.
OSErr endChainAtCursor(int16_t index, int16_t ref, ByteOrderWord order, int16_t linkSize) {
    if (!validIndex(index)) return paramErr;
    invalidateCursorPosition();
    int32_t link = state().cursors[index].lastBlock;
    if (OSErr err = readLinkAt(cursorLinkSize(index), index < 2, ref, &link, order)) return err;
    if (link == 0) return noErr;
    if (OSErr err = legacySetPosition(ref, 3, -linkSize)) return err;
    const uint8_t zeros[4] = {0, 0, 0, 0};
    int32_t n = linkSize;
    // The zero link is written before anything is freed, so the chain no longer leads into blocks
    // that are about to be given back.
    if (OSErr err = legacyWrite(zeros, ref, &n)) return err;
    return freeLegacyChain(link, ref, order, linkSize);
}

// The whole chain is read and checked before anything is freed: every run lies inside the
// file, no block of it appears twice (a chain that runs into itself) and none is free
// already. A chain that fails frees nothing, and the walk passes each block once at most.
OSErr freeLegacyChain(int32_t id, int16_t ref, ByteOrderWord order, int16_t linkSize) {
    invalidateCursorPosition();
    bool swap = order != kLittleEndianOrder;
    int64_t lastBlock = 0;
    if (OSErr err = lastBlockOfFile(ref, &lastBlock)) return err;
    std::vector<uint8_t> inChain;
    std::vector<std::pair<int32_t, int32_t>> freed;  // first block, count
    try {
        // Blocks are numbered from 1, hence the extra place.
        inChain.assign(size_t(lastBlock) + 1, 0);
        while (id != 0) {
            // The first id comes from the caller: it is held to the range of links too.
            if (id >= kLegacyLinkLimit || id <= -kLegacyLinkLimit) return eofErr;
            int32_t first = id < 0 ? -id : id;
            int32_t c = 1;
            if (id < 0) {
                if (OSErr err = seekFromStart(ref, int64_t(first - 1) * kLegacyBlockSize)) return err;
                uint16_t raw = 0;
                int32_t n = 2;
                if (OSErr err = legacyRead(ref, &n, &raw)) return err;
                c = static_cast<int16_t>(swap ? swap16(raw) : raw);
                if (c < 1) return eofErr;
            }
            if (int64_t(first) + c - 1 > lastBlock) return eofErr;
            int32_t last = first + c - 1;
            for (int32_t b = first; b <= last; ++b) {
                if (inChain[b]) return eofErr;
                inChain[b] = 1;
            }
            state().blocksWalked += static_cast<uint64_t>(c);
            if (OSErr err = seekFromStart(ref, int64_t(last) * kLegacyBlockSize - linkSize)) return err;
            int32_t next = 0;
            if (OSErr err = readLinkHere(ref, linkSize, swap, &next)) return err;
            // Run -10 with a count of 4 is given back as blocks 10 to 12 and then 13. A run
            // starting at block 1 or 2 gives back its last block alone.
            if (id < 0 && first > 2 && c > 1) freed.emplace_back(first, c - 1);
            freed.emplace_back(last, 1);
            id = next;
        }
    } catch (const std::bad_alloc&) {
        // Freeing starts only after the walk, so running out of memory here frees nothing.
        return memFullErr;
    }
    if (LegacyFreeList* list = currentLegacyFreeList())
        for (int32_t b : list->blocks())
            if (b > 0 && b <= lastBlock && inChain[b]) return eofErr;
    for (auto [first, count] : freed) legacyFreeBlocks(first, count);
    return noErr;
}

uint64_t legacyBlocksWalked() { return state().blocksWalked; }

// Reads a length and then that many bytes into a new handle, which the caller owns. Enciphered
// data starts with two words, the size and its remainder by 8, and is padded to a multiple of 8.
// With a null handle the data is passed over.
OSErr cursorReadHandle(int16_t index, Handle* handle, const DocumentCipherContext* cipher, int16_t ref,
                       ByteOrderWord order) {
    bool enciphered = cipher && cipher->enciphers != 0;
    bool swap = order != kLittleEndianOrder;
    uint32_t size = 0, length = 0;
    if (enciphered) {
        uint32_t words[2];
        if (OSErr err = cursorRead(index, 8, words, ref, order)) return err;
        if (index < 2 && swap) {
            words[0] = __builtin_bswap32(words[0]);
            words[1] = __builtin_bswap32(words[1]);
        }
        decipherPair(cipher, &words[0], &words[1]);
        size = words[0];
        if (words[1] != size % 8) return eofErr;  // damage or a wrong key
        // A size of 13 needs a second word of 5 and takes 16 bytes in the file. A size near the
        // 32-bit limit wraps: 0xFFFFFFFF gives a length of 0, caught below by the test of size
        // against length.
        length = (size + 7) & ~7u;
    } else {
        uint32_t word;
        if (OSErr err = cursorRead(index, 4, &word, ref, order)) return err;
        size = length = swap ? __builtin_bswap32(word) : word;
    }
    // The length comes from the file: it can be no larger than the file.
    int32_t fileBytes = 0;
    if (OSErr err = fileSize(resolve(ref), &fileBytes)) return err;
    if (length > uint32_t(fileBytes) || size > length) return eofErr;
    if (!handle) return length > 0 ? cursorRead(index, static_cast<int32_t>(length), nullptr, ref, order) : OSErr(noErr);
    if (OSErr err = HandleNewInto(handle, static_cast<int32_t>(length))) {
        *handle = nullptr;
        return err;
    }
    if (length == 0) return noErr;
    // cursorRead gets the bare address of the block, which must not move while it is being filled.
    HandleLock(*handle);
    OSErr err = cursorRead(index, static_cast<int32_t>(length), **handle, ref, order);
    if (err) {
        HandleDisposeClear(handle);
        return err;
    }
    if (enciphered) {
        // Deciphered over the padded length, before the handle is cut to the true size.
        cipherBuffer(cipher, **handle, static_cast<int32_t>(length), 0, order);
        HandleUnlock(*handle);
        HandleResize(*handle, static_cast<int32_t>(size));
    } else {
        HandleUnlock(*handle);
    }
    return noErr;
}

// Works like the plain form of cursorReadHandle, but on the current document's file and into a
// pointer block.
OSErr cursorReadBlock(ByteOrderWord order, int16_t index, void** pointer) {
    uint32_t length = 0;
    if (OSErr err = cursorRead(index, 4, &length, 0, order)) return err;
    if (index < 2 && order != kLittleEndianOrder) length = __builtin_bswap32(length);
    int32_t fileBytes = 0;
    if (OSErr err = fileSize(currentFileRef(), &fileBytes)) return err;
    if (length > uint32_t(fileBytes)) return eofErr;
    if (!pointer) return cursorRead(index, static_cast<int32_t>(length), nullptr, 0, order);
    if (OSErr err = PtrNewInto(pointer, static_cast<int32_t>(length))) return err;
    return cursorRead(index, static_cast<int32_t>(length), *pointer, 0, order);
}

OSErr cursorSkip(int16_t index, int32_t count, int16_t ref, ByteOrderWord order) {
    return cursorRead(index, count, nullptr, ref, order);
}

OSErr cursorReadLink(int16_t index, int16_t ref, int32_t* block, ByteOrderWord order) {
    return readLinkAt(cursorLinkSize(index), index < 2, ref, block, order);
}

OSErr loadFileMirror(int16_t ref) {
    LegacyState& s = state();
    releaseFileMirror();
    // releaseFileMirror does nothing when no file is current, so the old copy is disposed of here
    // as well.
    HandleDisposeClear(&s.mirror.data);
    s.mirror.owner = -1;
    ref = resolve(ref);
    int32_t size = 0;
    if (OSErr err = FileGetLength(ref, &size)) return err;
    int64_t available = s.memory ? s.memory() : SystemMemoryAvailable();
    // Asks for twice the file and 65536 bytes more: a file of 1000000 bytes needs 2065536. Too
    // little memory is no error; fileMirrorLoaded tells whether a mirror came about.
    if (available < 2 * int64_t(size) + 65536) return noErr;  // read from disk instead
    if (HandleNewInto(&s.mirror.data, size) != noErr) return noErr;
    int32_t n = size;
    OSErr err = FileSetPosition(ref, 1, 0);
    if (err == noErr) err = FileRead(ref, &n, *s.mirror.data);
    if (err != noErr || n != size) {
        HandleDisposeClear(&s.mirror.data);
        return noErr;
    }
    s.mirror.size = size;
    s.mirror.position = 0;
    s.mirror.ref = ref;
    // The owner switches the mirror on, so it comes after size, position and reference. The cursor
    // note is then dropped because the mirror starts at 0.
    s.mirror.owner = currentState().documentIndex;
    invalidateCursorPosition();
    return noErr;
}

void releaseFileMirror() {
    Mirror& m = state().mirror;
    if (m.owner < 0 || !m.data || currentFileRef() == 0) return;
    // The file is moved to the place the mirror had reached, so that plain reads carry on from
    // there.
    FileSetPosition(m.ref, 1, m.position);
    HandleDisposeClear(&m.data);
    m.owner = -1;
    invalidateCursorPosition();
}

bool fileMirrorLoaded() { return state().mirror.owner >= 0 && state().mirror.data; }
