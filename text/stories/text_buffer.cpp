/*
 * Keeps a text as a table of blocks of at most blockSize() bytes and edits it by moving bytes
 * within and between neighbouring blocks. The sign of a block id names its store: positive for the
 * document file, negative for the scratch store; makeBlockWritable moves a block from the first to
 * the second before its bytes change. locate turns a position into a block and remembers it for
 * the next lookup. Raw edits call hooks before the change and observers after it; the undoable
 * edits wrap them and have the registry adjust the sharing stories' runs.
 */
#include "text/stories/text_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/hook_bus.h"
#include "text/composition/code_pages.h"
#include "text/composition/font_text_encoder.h"
#include "text/stories/text_block_store.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/text_buffer_sharer.h"
#include "text/stories/text_change_undo.h"
#include "toolbox/text_converter.h"
#include "document/project_object.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

namespace {

// Free room kept in every block when an insertion needs new blocks, and the pieces in
// which a buffer's text is copied.
constexpr int32_t kBlockReserve = 32;
constexpr int32_t kCopyPiece = 4096;

int32_t unitOf(bool unitsAreCharacters) { return unitsAreCharacters ? 2 : 1; }

}  // namespace

int32_t programEncoding() { return TextEncodingForScript(defaultScriptCode(), true); }

// ---- Listeners ----

TextBufferListeners::TextBufferListeners(TextBuffer* owner)
    : OwnerBoundRegistry(owner, RegistryOwnerKind::textBuffer) {}

TextBufferListeners::TextBufferListeners(TextBuffer* owner, const TextBufferListeners& source)
    : OwnerBoundRegistry(owner, source) {}

void TextBufferListeners::describeOwner(OwnerDescription& out) const {
    out = OwnerDescription{};
    out.ownerKind = ownerKind();
    out.id = static_cast<int32_t>(static_cast<const TextBuffer*>(owner())->firstStoryRef());
}

// ---- Construction ----

TextBuffer::TextBuffer(TextBufferRegistry* registry)
    : registry_(registry), blockTable_(HandleNew(0)), listeners_(this) {
    bufferId_ = registry_->takeNextId();
}

TextBuffer::TextBuffer(const TextBuffer& source)
    : registry_(source.registry_), blockTable_(HandleNew(0)), listeners_(this, source.listeners_) {
    // A copy in the same registry takes an id of its own and does not take over the edit count.
    // The constructor below, for another registry, keeps both the id and the edit count.
    bufferId_ = registry_->takeNextId();
    selectionStart_ = source.selectionStart_;
    selectionEnd_ = source.selectionEnd_;
    itemSerial_ = source.itemSerial_;
    if (source.dataChunks_) HandleDuplicateInto(source.dataChunks_, &dataChunks_);
    copyTextFrom(source);
}

TextBuffer::TextBuffer(const TextBuffer& source, TextBufferRegistry* registry)
    : registry_(registry), blockTable_(HandleNew(0)), listeners_(this, source.listeners_) {
    bufferId_ = source.bufferId_;
    selectionStart_ = source.selectionStart_;
    selectionEnd_ = source.selectionEnd_;
    editCount_ = source.editCount_;
    itemSerial_ = source.itemSerial_;
    if (source.dataChunks_) HandleDuplicateInto(source.dataChunks_, &dataChunks_);
    copyTextFrom(source);
}

TextBuffer::~TextBuffer() {
    // The loop runs over a copy, so an observer may remove itself from observers_ during the call.
    const std::set<TextBufferObserver*> observers = observers_;
    for (TextBufferObserver* o : observers) o->destroyed(this);
    // With a read-only registry the blocks still in the file stay there; scratch blocks are freed
    // in either case.
    const bool keepFileBlocks = registry_->isReadOnly();
    for (uint32_t i = 0; i < blockCount_; ++i) {
        const int32_t id = entries()[i].blockId;
        if (id < 0) {
            scratchTextBlocks().freeBlock(-id);
        } else if (!keepFileBlocks) {
            if (TextBlockStore* file = documentStore()) file->freeBlock(id);
        }
    }
    HandleDisposeClear(&dataChunks_);
    HandleDisposeClear(&blockTable_);
    delete companion_;
    observers_.clear();
}

// The text goes through insertText, so the copy gets scratch blocks of its own and shares none
// with the source. A failed insertion ends the copying and leaves the pieces already inserted.
void TextBuffer::copyTextFrom(const TextBuffer& source) {
    const int32_t total = source.characterCount_;
    if (total <= 0) return;
    std::vector<uint16_t> work(static_cast<size_t>(std::min(total, kCopyPiece)));
    TextBuffer& from = const_cast<TextBuffer&>(source);  // copying moves only its locate cache
    for (int32_t done = 0; done < total;) {
        const int32_t piece = std::min(kCopyPiece, total - done);
        from.copyText(done, piece, work.data());
        if (!insertText(done, piece, work.data(), kUnitsAreCharacters)) return;
        done += piece;
    }
}

// ---- Blocks ----

TextBlockEntry* TextBuffer::entries() const { return HandleAs<TextBlockEntry>(blockTable_); }

const TextBlockEntry& TextBuffer::blockEntry(uint32_t index) const { return entries()[index]; }

TextBlockStore* TextBuffer::documentStore() const { return registry_->documentStore(); }

TextBlockStore* TextBuffer::storeOf(int32_t id) const {
    return id < 0 ? static_cast<TextBlockStore*>(&scratchTextBlocks()) : documentStore();
}

int32_t TextBuffer::blockSize() const {
    TextBlockStore* file = documentStore();
    return file ? file->blockSize() : kDefaultTextBlockSize;
}

// Searches from the hint to the end and then from the front up to the hint, so a block near the
// last edit is found quickly. The hint is clamped because blocks may have been removed since it
// was set. The answer is -1 when no entry has the id.
int32_t TextBuffer::blockIndexOf(int32_t id) const {
    const TextBlockEntry* e = entries();
    const int32_t n = static_cast<int32_t>(blockCount_);
    const int32_t hint = std::clamp(hintIndex_, 0, std::max(n, 0));
    for (int32_t i = hint; i < n; ++i)
        if (e[i].blockId == id) return i;
    for (int32_t i = 0; i < hint; ++i)
        if (e[i].blockId == id) return i;
    return -1;
}

const uint8_t* TextBuffer::blockBytes(int32_t index) const {
    const int32_t id = entries()[index].blockId;
    TextBlockStore* store = storeOf(id);
    return store ? store->blockData(id < 0 ? -id : id) : nullptr;
}

// Answers bytes that may be written, or null after reporting a memory error, in which case the
// table entry is unchanged. The block's id may change here, so code that needs the id has to read
// it again afterwards.
uint8_t* TextBuffer::makeBlockWritable(int32_t index) {
    const int32_t id = entries()[index].blockId;
    if (id < 0) {
        uint8_t* data = scratchTextBlocks().blockData(-id);
        scratchTextBlocks().touchBlock(-id);
        return data;
    }
    // Copy on write: the block leaves the file for the scratch store.
    TextBlockStore* file = documentStore();
    Handle copy = file ? file->readBlock(id) : Handle();
    if (!copy) {
        ReportOsError(memFullErr);
        return nullptr;
    }
    int32_t fresh = 0;
    if (scratchTextBlocks().allocateBlock(&fresh) != noErr || !scratchTextBlocks().adoptBlockData(fresh, copy)) {
        HandleDispose(copy);
        ReportOsError(memFullErr);
        return nullptr;
    }
    // The file gives up its block only once the scratch store owns the copy, so a failure above
    // loses no text.
    file->freeBlock(id);
    entries()[index].blockId = -fresh;
    return scratchTextBlocks().blockData(fresh);
}

// Sizes the memory only; the callers keep blockCount_ in step. The table may move, so a pointer
// from entries() has to be fetched again afterwards.
bool TextBuffer::resizeTable(uint32_t count) {
    if (const OSErr err = HandleSetSizeChecked(blockTable_, static_cast<int32_t>(count * sizeof(TextBlockEntry)))) {
        ReportOsError(err);
        return false;
    }
    return true;
}

// Adds an empty scratch block behind the given index, with -1 meaning the front. Storage and id
// come before the table grows, and freeing the id also disposes of the adopted storage, so a
// failure leaves the table as it was.
bool TextBuffer::insertBlockAfter(int32_t index) {
    int32_t id = 0;
    Handle storage = HandleNewClear(blockSize());
    if (!storage || scratchTextBlocks().allocateBlock(&id) != noErr) {
        HandleDispose(storage);
        ReportOsError(memFullErr);
        return false;
    }
    scratchTextBlocks().adoptBlockData(id, storage);
    if (!resizeTable(blockCount_ + 1)) {
        scratchTextBlocks().freeBlock(id);
        return false;
    }
    TextBlockEntry* e = entries();
    const uint32_t at = static_cast<uint32_t>(index + 1);
    // With three blocks and index 0, the new entry goes to 1 and two entries move up.
    std::memmove(e + at + 1, e + at, (blockCount_ - at) * sizeof(TextBlockEntry));
    e[at].blockId = -id;
    e[at].byteLength = 0;
    ++blockCount_;
    return true;
}

void TextBuffer::removeBlock(int32_t index) {
    const int32_t id = entries()[index].blockId;
    if (TextBlockStore* store = storeOf(id)) store->freeBlock(id < 0 ? -id : id);
    TextBlockEntry* e = entries();
    // The entries close up before the table shrinks, since shrinking first would cut off the last
    // one. Neither characterCount_ nor the locate cache is adjusted here; that is left to the
    // callers.
    std::memmove(e + index, e + index + 1, (blockCount_ - uint32_t(index) - 1) * sizeof(TextBlockEntry));
    --blockCount_;
    resizeTable(blockCount_);
}

// Tries to save a block after a deletion: first by moving this block into the previous one, then
// by taking in the next one, and last by spreading three blocks over two. The result tells the
// caller which index disappeared. The text does not change, but block starts do, so a cached range
// is stale after a merge.
TextBuffer::Merge TextBuffer::mergeBlock(int32_t index, bool nextAllowed) {
    const int32_t s = blockSize();
    const int32_t x = entries()[index].byteLength;
    if (index > 0) {
        const int32_t p = entries()[index - 1].byteLength;
        // An empty block with a predecessor always fits, so it is removed here without its bytes
        // being read.
        if (s - p >= x) {
            uint8_t* previous = makeBlockWritable(index - 1);
            const uint8_t* own = x > 0 ? blockBytes(index) : nullptr;
            if (!previous || (x > 0 && !own)) return Merge::none;
            if (x > 0) std::memcpy(previous + p, own, size_t(x));
            entries()[index - 1].byteLength = p + x;
            removeBlock(index);
            return Merge::intoPrevious;
        }
    }
    if (!nextAllowed || uint32_t(index + 1) >= blockCount_) return Merge::none;
    const int32_t nl = entries()[index + 1].byteLength;
    if (s - nl >= x) {
        uint8_t* own = makeBlockWritable(index);
        const uint8_t* next = blockBytes(index + 1);
        if (!own || !next) return Merge::none;
        std::memcpy(own + x, next, size_t(nl));
        entries()[index].byteLength = x + nl;
        removeBlock(index + 1);
        return Merge::nextIntoThis;
    }
    if (index > 0) {
        const int32_t p = entries()[index - 1].byteLength;
        // With blocks of 1024 bytes holding 900, 300 and 800, no pair fits together, but 2048 -
        // 800 - 900 = 348 covers the 300. The previous block takes 124 bytes and is full, and this
        // one ends with 176 + 800 = 976.
        if (2 * s - nl - p < x) return Merge::none;
        uint8_t* previous = makeBlockWritable(index - 1);
        uint8_t* own = makeBlockWritable(index);
        const uint8_t* next = blockBytes(index + 1);
        if (!previous || !own || !next) return Merge::none;
        const int32_t moved = s - p;
        std::memcpy(previous + p, own, size_t(moved));
        // The rest moves to the front before the next block's bytes are appended behind it.
        std::memmove(own, own + moved, size_t(x - moved));
        std::memcpy(own + (x - moved), next, size_t(nl));
        entries()[index - 1].byteLength = s;
        entries()[index].byteLength = x - moved + nl;
        removeBlock(index + 1);
        return Merge::nextIntoThis;
    }
    return Merge::none;
}

// ---- Locating ----

bool TextBuffer::locate(int32_t position, int32_t* index, int32_t* blockStart, bool unitsAreCharacters) {
    // Even an empty buffer answers with a block, so an insertion has a place to go. Otherwise
    // position has to lie between 0 and characterCount_. A position on a border between blocks
    // gives the later block, and the end of the text gives the last block.
    if (blockCount_ == 0) {
        if (!insertBlockAfter(-1)) return false;
        *index = 0;
        *blockStart = 0;
        return true;
    }
    const int32_t unit = unitOf(unitsAreCharacters);
    const TextBlockEntry* e = entries();
    const int32_t last = static_cast<int32_t>(blockCount_) - 1;
    // Lengths are counted in the caller's unit, and the cached range is in the unit of the lookup
    // that set it.
    auto length = [&](int32_t i) { return e[i].byteLength / unit; };
    int32_t i, start;
    if (position < length(0)) {
        i = 0;
        start = 0;
    } else if (position == characterCount_) {
        i = last;
        start = characterCount_ - length(last);
    } else {
        bool forward = true;
        // Block 0 was ruled out above, so a search from the front starts at block 1.
        if (cachedIndex_ < 0 || cachedIndex_ > last) {
            i = 1;
            start = length(0);
        } else if (cachedStart_ <= position && position < cachedEnd_) {
            *index = cachedIndex_;
            *blockStart = cachedStart_;
            return true;
        } else if (cachedStart_ / 2 >= position || cachedEnd_ == cachedStart_) {
            // Early in the text: starting again is cheaper than walking back.
            i = 1;
            // With the cached block starting at 4000, position 1500 is searched from the front
            // because 4000 / 2 is not below it; position 3000 is reached by walking back.
            start = length(0);
        } else if (position < cachedStart_) {
            forward = false;
            i = cachedIndex_ - 1;
            start = cachedStart_ - length(i);
        } else {
            // A position at or past cachedEnd_ but before the end of the text has a further block
            // to lie in, so this index exists.
            i = cachedIndex_ + 1;
            start = cachedEnd_;
        }
        if (forward) {
            while (i < last && start + length(i) <= position) {
                start += length(i);
                ++i;
            }
        } else {
            while (i > 0 && start > position) {
                --i;
                start -= length(i);
            }
        }
    }
    cachedIndex_ = i;
    cachedStart_ = start;
    cachedEnd_ = start + length(i);
    *index = i;
    *blockStart = start;
    return true;
}

// ---- Reading ----

void TextBuffer::copyText(int32_t position, int32_t count, uint16_t* out) {
    if (count <= 0) return;
    int32_t i, start;
    if (!locate(position, &i, &start, kUnitsAreCharacters)) return;
    int32_t offset = position - start;
    int32_t copied = 0;
    // Copies block by block; only the first block is entered at an offset. If a block's bytes
    // cannot be had, the rest of out stays unwritten.
    while (copied < count && uint32_t(i) < blockCount_) {
        const int32_t length = entries()[i].byteLength / 2;
        const int32_t take = std::min(length - offset, count - copied);
        if (take > 0) {
            const uint8_t* data = blockBytes(i);
            if (!data) return;
            std::memcpy(out + copied, data + 2 * offset, size_t(take) * 2);
            copied += take;
        }
        // The cache follows the copying, so a read that goes on where this one ended starts at the
        // right block.
        cachedIndex_ = i;
        cachedStart_ = start;
        cachedEnd_ = start + length;
        if (copied >= count) break;
        start += length;
        offset = 0;
        ++i;
    }
}

// Reads the 16-bit characters first and converts them into at most count bytes, with '?' as the
// substitute character.
void TextBuffer::copyText8(int32_t position, int32_t count, uint8_t* out) {
    if (count <= 0) return;
    std::vector<uint16_t> wide(static_cast<size_t>(count));
    copyText(position, count, wide.data());
    ConvertTextRun(GetTextConverter(), kConvertUseSubstitute, wide.data(), count, out, count,
                   programEncoding(), '?');
}

int32_t copyStoryText(TextBuffer* buffer, int32_t position, int32_t count, uint16_t* out) {
    if (count <= 0) return 0;
    // Subtracting count from the length, instead of adding it to position, keeps a large count
    // from overflowing the sum.
    if (!buffer || !out || position < 0 || position > buffer->characterCount() - count) return 0;
    buffer->copyText(position, count, out);
    return count;
}

// ---- Raw edits ----

TextBufferSharer* TextBuffer::firstSharer() const { return registry_->nextSharer(this, nullptr); }

uint32_t TextBuffer::firstStoryRef() const {
    const TextBufferSharer* s = firstSharer();
    return s ? s->storyRef() : 0;
}

void TextBuffer::raiseEditHook(int16_t hook, int32_t position, int32_t count) const {
    // With no handler, or no sharer to name in the block, the call is skipped.
    if (countHookHandlers(hook) == 0 || !firstSharer()) return;
    TextEditHookBlock block;
    block.storyRef = firstStoryRef();
    block.position = position;
    block.count = count;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

void TextBuffer::tellObservers(int32_t position, int32_t count, int32_t inserted) {
    if (observers_.empty() || !firstSharer()) return;
    // Observers may come and go during the calls: the loop runs over a copy, and an observer that
    // an earlier one removed is passed over.
    const std::set<TextBufferObserver*> observers = observers_;
    for (TextBufferObserver* o : observers)
        if (observers_.count(o)) o->changed(this, position, count, inserted);
}

bool TextBuffer::insertText(int32_t position, int32_t count, const uint16_t* characters, bool unitsAreCharacters) {
    return insertUnits(position, count, characters, unitsAreCharacters);
}

// Inserts count units of one or two bytes, trying the cheapest way first: within the block, at the
// end of the block before, spread over the neighbours, and last into new blocks. Inserting nothing
// succeeds without calling the hook.
bool TextBuffer::insertUnits(int32_t position, int32_t count, const void* units, bool unitsAreCharacters) {
    if (count <= 0) return true;
    const int32_t unit = unitOf(unitsAreCharacters);
    const int32_t n = count * unit;
    const int32_t s = blockSize();
    // The hook runs before the block is located, so handlers see the text without the insertion.
    raiseEditHook(kHookTextInserted, position, count);
    int32_t b, start;
    if (!locate(position, &b, &start, unitsAreCharacters)) return false;
    int32_t u = entries()[b].byteLength;
    int32_t k = (position - start) * unit;
    setHint(b);
    const auto* bytes = static_cast<const uint8_t*>(units);

    // An edit inside one block leaves the cache on that block (typing stays constant per
    // key); any other edit empties it.
    auto insertInPlace = [&]() {
        uint8_t* data = makeBlockWritable(b);
        if (!data) return false;
        // The tail moves out of the way before the new bytes are laid over its old place.
        std::memmove(data + k + n, data + k, size_t(u - k));
        std::memcpy(data + k, bytes, size_t(n));
        entries()[b].byteLength = u + n;
        characterCount_ += count;
        cachedIndex_ = b;
        cachedStart_ = start;
        cachedEnd_ = start + (u + n) / unit;
        tellObservers(position, count, 1);
        return true;
    };
    // Used after a layout over several blocks, where the starts of the blocks have moved.
    auto finish = [&]() {
        characterCount_ += count;
        emptyCache();
        tellObservers(position, count, 1);
        return true;
    };
    if (s - u >= n) return insertInPlace();
    if (k == 0 && b > 0) {
        // At the start of a block: append to the block before it.
        --b;
        // From here on the edit is an append to the previous block, so k equals its length and
        // start moves back by that length. If the text does not fit there either, the plan below
        // works from this block, with the original one as its next.
        u = k = entries()[b].byteLength;
        start -= u / unit;
        if (s - u >= n) return insertInPlace();
    }

    // Plan the room of the previous, this and the next block, and of any new blocks.
    const bool hasPrevious = b > 0;
    const bool hasNext = uint32_t(b + 1) < blockCount_;
    int32_t fp = hasPrevious ? s - entries()[b - 1].byteLength : 0;
    int32_t fb = s - u;
    int32_t fn = hasNext ? s - entries()[b + 1].byteLength : 0;
    int32_t newBlocks = 0;
    int32_t reserve = 0;
    if (fp + fb + fn >= n) {
        // Holds back a third of the surplus in each block. With free room of 200, 24 and 300 and n
        // = 100, the surplus is 424 and r is 140, leaving 60, 0 and 160 to use. Only the next
        // block can then serve alone, so the previous one is left untouched. Clearing the lowest
        // bit keeps 16-bit characters whole.
        const int32_t r = ((fp + fb + fn - n) / 3) & ~1;
        fp -= std::min(fp, r);
        fb -= std::min(fb, r);
        fn -= std::min(fn, r);
        const bool previousServes = fp + fb >= n;
        const bool nextServes = fn + fb >= n;
        bool usePrevious = true, useNext = true;
        if (previousServes && nextServes) {
            // Either neighbour would do: an insertion in the front half of the block pushes bytes
            // to the previous one, a later insertion to the next one.
            usePrevious = k <= s / 2;
            useNext = !usePrevious;
        } else if (previousServes) {
            useNext = false;
        } else if (nextServes) {
            usePrevious = false;
        }
        if (!usePrevious) fp = 0;
        if (!useNext) fn = 0;
    } else {
        for (int32_t* f : {&fp, &fb, &fn}) {
            if (*f < kBlockReserve) *f = 0;
            *f -= std::min(*f, kBlockReserve);
        }
        const int32_t free = fp + fb + fn;
        // Rounds up to the number of blocks needed when each keeps 32 bytes free: 3000 bytes with
        // no other room and blocks of 1024 give 2999 / 992 + 1 = 4.
        newBlocks = (n - free - 1) / (s - kBlockReserve) + 1;
        // Shares the spare room out instead of leaving it all in the last block. In that example
        // (4 * 992 - 3000) / 7 is 138, so reserve is 170 and each new block takes at most 854
        // bytes.
        reserve = (kBlockReserve + (newBlocks * (s - kBlockReserve) + free - n) / (newBlocks + 3)) & ~1;
    }

    // The bytes to lay out, in order: this block's head, the new text, its tail.
    std::vector<uint8_t> all(static_cast<size_t>(u + n));
    if (u > 0) {
        const uint8_t* own = blockBytes(b);
        if (!own) return false;
        std::memcpy(all.data(), own, size_t(k));
        std::memcpy(all.data() + k + n, own + k, size_t(u - k));
    }
    std::memcpy(all.data() + k, bytes, size_t(n));
    const int32_t total = u + n;
    int32_t toPrevious, toNext, toThis;
    if (newBlocks == 0) {
        // The neighbours take their planned room, so that the free space ends spread
        // over the three blocks; this block keeps the rest (never nothing).
        toPrevious = fp;
        toNext = fn;
        // Leaves this block at least two bytes, taking first from the next block's share. With
        // total 1026 and shares of 600 and 500, over is 76; the next block then gets 424 and this
        // one 2.
        const int32_t over = toPrevious + toNext + 2 - total;
        if (over > 0) {
            const int32_t fromNext = std::min(toNext, over + (over & 1));
            toNext -= fromNext;
            toPrevious -= std::min(toPrevious, over + (over & 1) - fromNext);
        }
        toThis = total - toPrevious - toNext;
    } else {
        toPrevious = fp;
        toNext = fn;
        toThis = u + fb;
    }

    for (int32_t j = 0; j < newBlocks; ++j) {
        if (!insertBlockAfter(b + j)) {
            // The blocks already added lie right behind b, so removing index b + 1 repeatedly
            // takes out exactly those.
            for (int32_t undo = 0; undo < j; ++undo) removeBlock(b + 1);
            return false;
        }
    }
    // The old next block has moved up by the number of new blocks.
    const int32_t next = b + newBlocks + 1;
    // All blocks to be overwritten are made writable before a byte is moved, so a failure can
    // still be undone by removing the empty new blocks.
    uint8_t* previousData = toPrevious > 0 ? makeBlockWritable(b - 1) : nullptr;
    uint8_t* ownData = makeBlockWritable(b);
    uint8_t* nextData = toNext > 0 ? makeBlockWritable(next) : nullptr;
    if ((toPrevious > 0 && !previousData) || !ownData || (toNext > 0 && !nextData)) {
        for (int32_t j = 0; j < newBlocks; ++j) removeBlock(b + 1);
        return false;
    }
    int32_t at = 0;
    if (toPrevious > 0) {
        const int32_t p = entries()[b - 1].byteLength;
        std::memcpy(previousData + p, all.data(), size_t(toPrevious));
        entries()[b - 1].byteLength = p + toPrevious;
        at += toPrevious;
    }
    std::memcpy(ownData, all.data() + at, size_t(toThis));
    entries()[b].byteLength = toThis;
    at += toThis;
    const int32_t middleEnd = total - toNext;
    for (int32_t j = 1; j <= newBlocks; ++j) {
        // The new blocks are filled in order up to the reserve, and the last one takes what is
        // left before the next block's share.
        const int32_t take = std::min(s - reserve, middleEnd - at);
        uint8_t* data = makeBlockWritable(b + j);
        std::memcpy(data, all.data() + at, size_t(take));
        entries()[b + j].byteLength = take;
        at += take;
    }
    if (toNext > 0) {
        const int32_t nl = entries()[next].byteLength;
        // The next block's own bytes move back first, because its share goes in front of them.
        std::memmove(nextData + toNext, nextData, size_t(nl));
        std::memcpy(nextData, all.data() + middleEnd, size_t(toNext));
        entries()[next].byteLength = nl + toNext;
    }
    return finish();
}

bool TextBuffer::deleteText(int32_t position, int32_t count, bool unitsAreCharacters) {
    return deleteUnits(position, count, unitOf(unitsAreCharacters));
}

// Deletes count units. A deletion that stays inside one block closes the gap there; one that
// reaches the block's end cuts the tail, drops whole blocks and trims the last one. The range has
// to lie inside the text.
bool TextBuffer::deleteUnits(int32_t position, int32_t count, int32_t unit) {
    if (count <= 0) return true;
    raiseEditHook(kHookTextDeleted, position, count);
    int32_t b, start;
    if (!locate(position, &b, &start, unit == 2)) return false;
    const int32_t u = entries()[b].byteLength;
    const int32_t k = (position - start) * unit;
    setHint(b);
    int32_t remaining = count * unit;
    if (remaining >= u - k) {
        remaining -= u - k;
        int32_t next = b;
        // When the deletion starts at the block's first byte the whole block goes, and the next
        // one takes its index.
        if (k == 0) {
            removeBlock(b);
        } else {
            // While bytes remain to be deleted, the next block must not be merged in: its front is
            // still to go, and the loop below expects to find it there.
            entries()[b].byteLength = k;
            // Merged into the block before it, this block is gone: the next one moved up.
            next = mergeBlock(b, remaining == 0) == Merge::intoPrevious ? b : b + 1;
        }
        // For example, blocks of 500, 600 and 400 bytes with 300 characters deleted at 200: the
        // first keeps 400, 500 bytes remain, and the second is trimmed to 100. These merge into
        // the first block, leaving 500 and 400.
        while (remaining > 0 && uint32_t(next) < blockCount_) {
            const int32_t length = entries()[next].byteLength;
            if (remaining >= length) {
                removeBlock(next);
                remaining -= length;
            } else {
                uint8_t* data = makeBlockWritable(next);
                if (!data) return false;
                std::memmove(data, data + remaining, size_t(length - remaining));
                entries()[next].byteLength = length - remaining;
                remaining = 0;
                mergeBlock(next, true);
            }
        }
    } else {
        uint8_t* data = makeBlockWritable(b);
        if (!data) return false;
        std::memmove(data + k, data + k + remaining, size_t(u - k - remaining));
        entries()[b].byteLength = u - remaining;
        characterCount_ -= count;
        emptyCache();
        // Without a merge the block keeps its index and start, so the cache can stay on it for
        // repeated deletions at one place. After a merge it has to stay empty.
        if (mergeBlock(b, true) == Merge::none) {
            cachedIndex_ = b;
            cachedStart_ = start;
            cachedEnd_ = start + (u - remaining) / unit;
        }
        tellObservers(position, count, 0);
        return true;
    }
    characterCount_ -= count;
    emptyCache();
    tellObservers(position, count, 0);
    return true;
}

// ---- Undoable edits ----

// The stories' run tables get their room first and the text goes in next, so that the
// runs then grow over text that is there and cannot fail halfway.
bool TextBuffer::applyInsertion(int32_t position, int32_t count, const uint16_t* characters) {
    // A refused reservation ends the edit before anything has changed. If the text then fails to
    // go in, the reserved room is given back and the stories are not told of a change.
    if (!registry_->reserveRuns(this, count, characters)) return false;
    registry_->textWillChange(this);
    if (!insertText(position, count, characters, kUnitsAreCharacters)) {
        registry_->releaseRunRoom(this);
        return false;
    }
    registry_->charactersInserted(this, position, count, characters);
    registry_->runsGrow(this, position, count);
    registry_->releaseRunRoom(this);
    registry_->textChanged(this, position, count, 0, true);
    registry_->markStoriesChanged(this, true);
    return true;
}

void TextBuffer::applyDeletion(int32_t position, int32_t count) {
    registry_->textWillChange(this);
    // Paragraphs and runs shrink while the deleted characters are still in the buffer. The value
    // answered here is handed on to textChanged.
    const int32_t value = registry_->paragraphsShrink(this, position, count);
    registry_->runsShrink(this, position, count);
    deleteText(position, count);
    // Keeps the selection on its characters. Deleting 5 at 10 turns 20 into 15, pulls 12 back to
    // 10 and leaves 8 alone.
    auto follow = [&](int32_t v) {
        if (position + count < v) return v - count;
        return position < v ? position : v;
    };
    selectionStart_ = follow(selectionStart_);
    selectionEnd_ = follow(selectionEnd_);
    registry_->textChanged(this, position, count, value, false);
    registry_->markStoriesChanged(this, true);
}

// The record of an edit is given its change before it is pushed, so that the record
// pending before it can take it over at once (typing merges into one record).
void TextBuffer::recordChange(int16_t detail, int32_t position, int32_t count, const uint16_t* characters,
                              bool* grouped) {
    *grouped = false;
    // Without recording, undo is suspended instead. *grouped tells the caller which of the two to
    // end afterwards: the undo group or the suspension.
    if (!registry_->recordsUndo()) {
        suspendUndo(1);
        return;
    }
    *grouped = true;
    auto* record = new TextChangeUndoRecord(kTextChangeUndoKind, detail);
    record->addChange(TextChange{TextBufferRef(this), position, count, characters});
    UndoRecord* pushed = record;
    pushUndoRecord(pushed);
}

// The record is made before the change (it keeps the selection before it) and pushed
// only once the text is in: a failed insertion leaves no record of itself.
bool TextBuffer::insertTextUndoable(int32_t position, int32_t count, const uint16_t* characters) {
    if (count <= 0) return true;
    std::unique_ptr<TextChangeUndoRecord> record;
    if (registry_->recordsUndo()) {
        record = std::make_unique<TextChangeUndoRecord>(kTextChangeUndoKind, kTextInsertedDetail);
        record->addChange(TextChange{TextBufferRef(this), position, count, characters});
    }
    // What the change itself would record belongs to this step.
    suspendUndo(1);
    const bool done = applyInsertion(position, count, characters);
    suspendUndo(0);
    // After a failure the record is still owned here and is destroyed with the function's scope.
    if (done && record) {
        UndoRecord* pushed = record.release();
        pushUndoRecord(pushed);
        endUndoGroup();
    }
    return done;
}

void TextBuffer::deleteTextUndoable(int32_t position, int32_t count) {
    if (count <= 0) return;
    // The characters are copied out before they are deleted, because the record needs them. Unlike
    // an insertion, the record is pushed before the change, as applyDeletion reports no failure.
    std::vector<uint16_t> deleted(static_cast<size_t>(count));
    copyText(position, count, deleted.data());
    bool grouped;
    recordChange(kTextDeletedDetail, position, count, deleted.data(), &grouped);
    applyDeletion(position, count);
    if (grouped)
        endUndoGroup();
    else
        suspendUndo(0);
}

void TextBuffer::insertBytes(int32_t position, int32_t count, const uint8_t* bytes, bool convert) {
    if (count <= 0) return;
    if (!convert) {
        // Without conversion the bytes go in as one-byte units, so position counts bytes here.
        insertUnits(position, count, bytes, kUnitsAreBytes);
        return;
    }
    std::vector<uint16_t> wide(static_cast<size_t>(count) + 1);
    const int32_t n = ConvertBytesRun(GetTextConverter(), 0, bytes, count, wide.data(), count + 1, programEncoding());
    if (n > 0) insertText(position, n, wide.data(), kUnitsAreCharacters);
}

void TextBuffer::insertBytesUndoable(int32_t position, int32_t count, const uint8_t* bytes, bool convert) {
    if (count <= 0) return;
    std::vector<uint16_t> wide(static_cast<size_t>(count) + 1);
    // Unlike insertBytes, the unconverted path widens each byte to a 16-bit unit, so 0x41 goes in
    // as 0x0041. Conversion may give another number of characters than count, and n is what is
    // inserted and recorded.
    int32_t n = count;
    if (convert)
        n = ConvertBytesRun(GetTextConverter(), 0, bytes, count, wide.data(), count + 1, programEncoding());
    else
        std::copy(bytes, bytes + count, wide.begin());
    if (n > 0) insertTextUndoable(position, n, wide.data());
}

// ---- Other operations ----

Handle TextBuffer::setTextHandle(Handle chunks) {
    // The buffer holds the handle from now on, and the destructor disposes of it.
    dataChunks_ = chunks;
    return chunks;
}

// Finds one history for an edit that all sharing stories see, by combining their histories
// pairwise. A single sharer without a history makes the answer null; the project's history is used
// only when there are no sharers at all.
UndoHistory* TextBuffer::undoScope() const {
    UndoHistory* common = nullptr;
    bool any = false;
    for (TextBufferSharer* s = registry_->nextSharer(this, nullptr); s; s = registry_->nextSharer(this, s)) {
        UndoHistory* h = s->undoScope();
        if (!h) return nullptr;
        // any marks the first sharer, whose history is taken as it is because there is nothing yet
        // to combine it with.
        common = any ? enclosingHistory(common, h) : h;
        any = true;
    }
    if (any) return common;
    ProjectObject* p = project();
    if (!p) return nullptr;
    int32_t id = 0;
    p->getProjectId(&id);
    ProjectHistoryOwner* owner = projectHistoryOwner(id);
    return owner ? owner->history() : nullptr;
}

// One busy sharer is enough to refuse a change for all of them, as they show the same text.
int32_t TextBuffer::mayChange() const {
    for (TextBufferSharer* s = registry_->nextSharer(this, nullptr); s; s = registry_->nextSharer(this, s))
        if (s->isBusy()) return 0;
    return listeners_.isLocked() ? 0 : 1;
}

ProjectObject* TextBuffer::project() const { return registry_->project(); }

TextBufferCompanion* TextBuffer::companion() {
    // Made on first use and kept until the destructor deletes it.
    if (!companion_) companion_ = new TextBufferCompanion(this);
    return companion_;
}

bool TextBuffer::detachFromFile(bool) {
    // A block that cannot be moved does not stop the loop: the others still leave the file, and
    // the result is false. The parameter is not used.
    bool moved = true;
    for (uint32_t i = 0; i < blockCount_; ++i)
        if (entries()[i].blockId > 0 && !makeBlockWritable(static_cast<int32_t>(i))) moved = false;
    return moved;
}

// Exchanges the two bytes of each character in the range. This writes to the blocks, so those
// still in the file move to the scratch store.
void TextBuffer::swapCharacters(int32_t position, int32_t count) {
    if (count <= 0) return;
    int32_t i, start;
    if (!locate(position, &i, &start, kUnitsAreCharacters)) return;
    int32_t offset = position - start;
    for (int32_t left = count; left > 0 && uint32_t(i) < blockCount_; ++i, offset = 0) {
        const int32_t length = entries()[i].byteLength / 2;
        const int32_t take = std::min(length - offset, left);
        // A block with nothing to take is passed over; the loop header still moves on and resets
        // the offset.
        if (take <= 0) continue;
        uint8_t* data = makeBlockWritable(i);
        if (!data) return;
        for (int32_t c = offset; c < offset + take; ++c) std::swap(data[2 * c], data[2 * c + 1]);
        left -= take;
    }
    emptyCache();
}

// Forgets the text without calling hooks or observers. Only scratch blocks are freed; blocks in
// the document file stay there.
void TextBuffer::dropText() {
    for (uint32_t i = 0; i < blockCount_; ++i)
        if (entries()[i].blockId < 0) scratchTextBlocks().freeBlock(-entries()[i].blockId);
    blockCount_ = 0;
    resizeTable(0);
    characterCount_ = 0;
    selectionStart_ = selectionEnd_ = 0;
    hintIndex_ = 0;
    emptyCache();
}

// Turns 8-bit text into 16-bit characters block by block, using the encoding of the story's runs
// where it gives one. The number of characters stays the same, so characterCount_ is not touched.
// Later versions and empty texts need no work and succeed at once.
bool TextBuffer::widenText(int16_t version, ByteOrderWord byteOrder, TextBufferSharer* story) {
    if (version > kTextVersionEightBit || characterCount_ == 0) return true;
    FontTextEncoder encoder(byteOrder);
    const TextRunEncoding current = story ? story->currentEncoding() : TextRunEncoding{};
    encoder.setRun(current);
    const int32_t s = blockSize();
    std::vector<uint16_t> wide(static_cast<size_t>(s) + 1);
    int32_t position = 0;
    for (uint32_t i = 0; i < blockCount_;) {
        const int32_t m = entries()[i].byteLength;
        uint8_t* data = makeBlockWritable(static_cast<int32_t>(i));
        if (!data) return false;
        for (int32_t p = 0; p < m;) {
            TextRunEncoding run = current;
            int32_t runEnd = characterCount_;
            if (!story || !story->runEncodingAt(position + p, &run, &runEnd)) run = current;
            // A piece ends with its run or with the block, whichever comes first. The lower bound
            // of 1 keeps the loop moving if a run's end is not past the position.
            const int32_t piece = std::clamp(runEnd - (position + p), 1, m - p);
            if (run.noConversion) {
                std::copy(data + p, data + p + piece, wide.begin() + p);
            } else {
                encoder.setRun(run);
                encoder.widen(piece, data + p, wide.data() + p);
            }
            p += piece;
        }
        // The widened bytes fill this block and one new block after it.
        const int32_t keep = m + (m % 2);
        // keep is even, so no character is split between blocks: 601 bytes widen to 1202, of which
        // 602 stay and 600 go to the new block. A single byte widens to 2, which all stay, and no
        // block is added.
        const int32_t rest = 2 * m - keep;
        std::memcpy(data, wide.data(), size_t(keep));
        entries()[i].byteLength = keep;
        if (rest > 0) {
            if (!insertBlockAfter(static_cast<int32_t>(i))) return false;
            uint8_t* added = makeBlockWritable(static_cast<int32_t>(i + 1));
            std::memcpy(added, reinterpret_cast<const uint8_t*>(wide.data()) + keep, size_t(rest));
            entries()[i + 1].byteLength = rest;
            // Skips the block just added, whose bytes are already widened.
            i += 2;
        } else {
            i += 1;
        }
        // The old length in bytes is also the number of characters, as each took one byte before.
        position += m;
    }
    emptyCache();
    return true;
}

// The reverse of widenText: each block is narrowed in place to half its bytes. No blocks are
// added, merged or removed, so the table keeps its order. If a block cannot be made writable, the
// work stops with the earlier blocks already narrowed.
void TextBuffer::narrowText(TextBufferSharer* story) {
    FontTextEncoder encoder(kLittleEndianOrder);
    const TextRunEncoding current = story ? story->currentEncoding() : TextRunEncoding{};
    encoder.setRun(current);
    const int32_t s = blockSize();
    std::vector<uint8_t> narrow(static_cast<size_t>(s) + 1);
    int32_t position = 0;
    for (uint32_t i = 0; i < blockCount_; ++i) {
        const int32_t m = entries()[i].byteLength / 2;
        uint8_t* data = makeBlockWritable(static_cast<int32_t>(i));
        if (!data) return;
        std::vector<uint16_t> wide(static_cast<size_t>(m));
        std::memcpy(wide.data(), data, size_t(m) * 2);
        for (int32_t p = 0; p < m;) {
            TextRunEncoding run = current;
            int32_t runEnd = characterCount_;
            if (!story || !story->runEncodingAt(position + p, &run, &runEnd)) run = current;
            const int32_t piece = std::clamp(runEnd - (position + p), 1, m - p);
            if (run.noConversion) {
                // Without conversion only the low byte of each character is kept.
                for (int32_t c = 0; c < piece; ++c) narrow[size_t(p + c)] = static_cast<uint8_t>(wide[size_t(p + c)]);
            } else {
                encoder.setRun(run);
                encoder.narrow(piece, wide.data() + p, narrow.data() + p);
            }
            p += piece;
        }
        std::memcpy(data, narrow.data(), size_t(m));
        entries()[i].byteLength = m;
        position += m;
    }
    // The cached ranges are dropped because the block lengths have changed.
    emptyCache();
    hintIndex_ = 0;
}
