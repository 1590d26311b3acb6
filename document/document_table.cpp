/*
 * Stores document records in a list of chunks, each covering a fixed run of kDocumentChunkSlots
 * indexes and sorted by first index. Lookups, iteration and chunk insertion rely on that order. A
 * slot is allocated or claimed, gets its record constructed in place, and is given an id
 * separately; closing handles the record, then the id, then the slot, and drops the chunk when it
 * empties. Records keep their address while their chunk lives, because only the list entries move.
 * startDocumentTable must run before documentTable is used, since the latter dereferences the
 * single global table.
 */
#include "document/document_table.h"

#include <memory>
#include <new>
#include <utility>

#include "document/current_document.h"
#include "document/document_geometry_context.h"
#include "document/document_record.h"
#include "document/page_insertion.h"
#include "geometry/geometry_context.h"
#include "toolbox/memory.h"

namespace {

constexpr int32_t kChunkBytes = kDocumentChunkSlots * static_cast<int32_t>(sizeof(DocumentRecord));

std::unique_ptr<DocumentTable> gTable;
// The geometry context that the table's own replaced while the table is up.
GeometryContext* gGeometryContextBefore = nullptr;

}  // namespace

DocumentTable::DocumentTable() { idMap_.emplace(0u, kNoDocument); }

DocumentTable::~DocumentTable() {
    // Chunk blocks are raw memory, so PtrDispose runs no destructors; constructed records must be
    // destroyed first, and free slots hold no record to destroy.
    for (DocumentChunk& chunk : chunks_) {
        for (int16_t i = 0; i < kDocumentChunkSlots; ++i)
            if (chunk.inUse[i]) chunk.records[i].~DocumentRecord();
        PtrDispose(chunk.records);
    }
}

DocumentChunk* DocumentTable::chunkOf(DocumentIndex index) {
    return const_cast<DocumentChunk*>(std::as_const(*this).chunkOf(index));
}

// The first chunk that ends above the index is the only candidate, because the list is sorted.
// With chunks at 0 and 52, index 30 passes the first, meets 52 > 30 at the second and gives null:
// it lies in a hole.
const DocumentChunk* DocumentTable::chunkOf(DocumentIndex index) const {
    if (index < 0) return nullptr;
    for (const DocumentChunk& chunk : chunks_) {
        if (chunk.firstIndex + kDocumentChunkSlots > index)
            return chunk.firstIndex <= index ? &chunk : nullptr;
    }
    return nullptr;
}

// Answers an address for a free slot too, as long as its chunk exists; check isDocumentSlotInUse
// before reading a record through it.
void* DocumentTable::documentSlotAddress(DocumentIndex index) const {
    const DocumentChunk* chunk = chunkOf(index);
    return chunk ? &chunk->records[index - chunk->firstIndex] : nullptr;
}

DocumentRecord* DocumentTable::documentAtIndex(DocumentIndex index) const {
    return static_cast<DocumentRecord*>(documentSlotAddress(index));
}

bool DocumentTable::isValidDocumentIndex(DocumentIndex index) const {
    const DocumentChunk* chunk = chunkOf(index);
    if (!chunk) return false;
    const int16_t slot = index - chunk->firstIndex;
    // Only a constructed record has flags to read.
    return chunk->inUse[slot] && (chunk->records[slot].slotFlags & kSlotLive);
}

bool DocumentTable::isDocumentSlotInUse(DocumentIndex index) const {
    const DocumentChunk* chunk = chunkOf(index);
    return chunk && chunk->inUse[index - chunk->firstIndex];
}

void DocumentTable::setDocumentSlotInUse(DocumentIndex index, uint16_t value) {
    if (DocumentChunk* chunk = chunkOf(index)) chunk->inUse[index - chunk->firstIndex] = value;
}

// One past the last chunk's range, used or not: chunks at 0 and 52 give 78. Not every index below
// it has a chunk.
int16_t DocumentTable::documentIndexLimit() const {
    return chunks_.empty() ? 0 : chunks_.back().firstIndex + kDocumentChunkSlots;
}

DocumentIndex DocumentTable::nextValidAfter(DocumentIndex index) const {
    for (const DocumentChunk& chunk : chunks_) {
        for (int16_t i = 0; i < kDocumentChunkSlots; ++i) {
            const DocumentIndex candidate = chunk.firstIndex + i;
            if (candidate > index && isValidDocumentIndex(candidate)) return candidate;
        }
    }
    return kNoDocument;
}

void DocumentTable::firstDocumentIndex(DocumentIterator* it) {
    it->table = this;
    it->index = nextValidAfter(-1);
}

void DocumentTable::nextDocumentIndex(DocumentIterator* it) const {
    // A finished iterator holds a negative index and must stay finished; searching on from it
    // would start again at the first document.
    if (it->index >= 0) it->index = nextValidAfter(it->index);
}

DocumentIndex DocumentTable::nextValidDocumentIndex(DocumentIndex index) const {
    return nextValidAfter(index);
}

// The new block is zeroed but holds no constructed record yet. Inserting shifts list entries, so
// DocumentChunk pointers taken earlier are no longer valid; the one returned lasts until the list
// changes again.
DocumentChunk* DocumentTable::insertChunk(size_t position, int16_t firstIndex) {
    void* block = PtrNewClear(kChunkBytes);
    if (!block) {
        MemoryErrorRaise(memFullErr);
        return nullptr;
    }
    DocumentChunk chunk{static_cast<DocumentRecord*>(block), firstIndex, 0, {}};
    return &*chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(position), chunk);
}

// The caller must have checked that the slot is free, since the record is constructed over
// whatever is there. liveCount and inUse change together here and in freeDocumentSlot, which
// relies on the count to dispose of an empty chunk.
void DocumentTable::constructInSlot(DocumentChunk& chunk, DocumentIndex index,
                                    ProjectObject* project, FourCharCode layoutTypeId,
                                    int32_t modelArgument) {
    chunk.inUse[index - chunk.firstIndex] = 1;
    ++chunk.liveCount;
    new (&chunk.records[index - chunk.firstIndex])
        DocumentRecord(index, project, layoutTypeId, modelArgument);
}

namespace {
// Where allocateDocumentSlot puts a new chunk: the first list position p whose chunk does
// not start at p x 26, else the end.
size_t newChunkPosition(const std::vector<DocumentChunk>& chunks) {
    // Chunks at 0 and 52 give 1, so the new chunk covers 26 to 51 and the list stays sorted.
    for (size_t p = 0; p < chunks.size(); ++p)
        if (chunks[p].firstIndex != static_cast<int32_t>(p) * kDocumentChunkSlots) return p;
    return chunks.size();
}

// Indexes are 16-bit and bit 14 is a switch flag: the table ends below 0x4000.
bool chunkFitsAt(size_t position) {
    // With 26 slots and the limit 0x4000 (16384), position 629 ends at 16380 and fits; 630 would
    // end at 16406.
    return static_cast<int32_t>(position) * kDocumentChunkSlots + kDocumentChunkSlots <= kTemporarySwitchBit;
}
}  // namespace

bool DocumentTable::hasRoomForDocument() const {
    for (const DocumentChunk& chunk : chunks_)
        for (int16_t i = 0; i < kDocumentChunkSlots; ++i)
            if (!chunk.inUse[i]) return true;
    return chunkFitsAt(newChunkPosition(chunks_));
}

DocumentIndex DocumentTable::allocateDocumentSlot(ProjectObject* project,
                                                  FourCharCode layoutTypeId,
                                                  int32_t modelArgument) {
    // A new chunk goes to the first list position p whose chunk does not start at p x 26:
    // the first hole. (While the scrap document holds the chunk at 0 this is the first
    // chunk more than 26 above the one before it; without that chunk the new one must
    // still not take indexes that a chunk further on covers.)
    for (DocumentChunk& chunk : chunks_) {
        if (chunk.liveCount >= kDocumentChunkSlots) continue;
        for (int16_t i = 0; i < kDocumentChunkSlots; ++i) {
            if (!chunk.inUse[i]) {
                const DocumentIndex index = chunk.firstIndex + i;
                constructInSlot(chunk, index, project, layoutTypeId, modelArgument);
                return index;
            }
        }
    }
    const size_t position = newChunkPosition(chunks_);
    const int32_t firstIndex = static_cast<int32_t>(position) * kDocumentChunkSlots;
    if (!chunkFitsAt(position)) {
        MemoryErrorRaise(memFullErr);
        return kNoDocument;
    }
    DocumentChunk* chunk = insertChunk(position, static_cast<int16_t>(firstIndex));
    if (!chunk) return kNoDocument;
    constructInSlot(*chunk, chunk->firstIndex, project, layoutTypeId, modelArgument);
    return chunk->firstIndex;
}

bool DocumentTable::claimDocumentSlot(DocumentIndex index, ProjectObject* project,
                                      FourCharCode layoutTypeId, int32_t modelArgument) {
    if (index < 0) return false;
    const int16_t start = index / kDocumentChunkSlots * kDocumentChunkSlots;
    if (start + kDocumentChunkSlots > kTemporarySwitchBit) return false;
    size_t position = 0;
    while (position < chunks_.size() && chunks_[position].firstIndex < start) ++position;
    DocumentChunk* chunk = position < chunks_.size() ? &chunks_[position] : nullptr;
    // position is now the first chunk starting at or after `start`, which is also where a missing
    // chunk must go to keep the list sorted.
    if (!chunk || chunk->firstIndex != start) {
        chunk = insertChunk(position, start);
        if (!chunk) return false;
    }
    if (chunk->inUse[index - start]) return false;
    constructInSlot(*chunk, index, project, layoutTypeId, modelArgument);
    return true;
}

void DocumentTable::freeDocumentSlot(DocumentIndex index) {
    DocumentChunk* chunk = chunkOf(index);
    // Freeing a free slot would destroy a record twice.
    if (!chunk || !chunk->inUse[index - chunk->firstIndex]) return;
    --chunk->liveCount;
    chunk->inUse[index - chunk->firstIndex] = 0;
    chunk->records[index - chunk->firstIndex].~DocumentRecord();
    if (chunk->liveCount == 0) {
        PtrDispose(chunk->records);
        // Unless it was the last, the erased chunk leaves a hole in the index range, which
        // allocateDocumentSlot can fill once the other chunks are full. `chunk` must not be used
        // from here on.
        chunks_.erase(chunks_.begin() + (chunk - chunks_.data()));
    }
}

DocumentId DocumentTable::assignDocumentId(DocumentIndex index) {
    // Until the first wrap, ids simply count up and released ones are not handed out again. At
    // kMaxDocumentId the counter drops to 1 and the search begins at 2; 1 is tried only when the
    // loop itself passes the maximum.
    if (lastId_ >= kMaxDocumentId) {
        ++wrapCount_;
        lastId_ = 1;
    }
    DocumentId id;
    if (wrapCount_ == 0) {
        id = ++lastId_;
    } else {
        // After a wrap, skip the ids that are still mapped. With every id in use the walk
        // would never end; the table holds far fewer documents than that.
        for (;;) {
            id = ++lastId_;
            if (lastId_ > kMaxDocumentId) lastId_ = id = 1;
            auto it = idMap_.find(static_cast<uint32_t>(id));
            if (it == idMap_.end() || it->second == kNoDocument) break;
        }
    }
    idMap_[static_cast<uint32_t>(id)] = index;
    return id;
}

DocumentIndex DocumentTable::documentIndexOfId(DocumentId id) const {
    auto it = idMap_.find(static_cast<uint32_t>(id));
    return it == idMap_.end() ? kNoDocument : it->second;
}

DocumentIndex DocumentTable::documentIndexOfRecord(const DocumentRecord* record) const {
    const auto address = reinterpret_cast<uintptr_t>(record);
    for (const DocumentChunk& chunk : chunks_) {
        const auto start = reinterpret_cast<uintptr_t>(chunk.records);
        if (address < start) continue;
        const uintptr_t slot = (address - start) / sizeof(DocumentRecord);
        if (slot < static_cast<uintptr_t>(kDocumentChunkSlots))
            return static_cast<DocumentIndex>(chunk.firstIndex + slot);
    }
    return kNoDocument;
}

void DocumentTable::releaseDocumentId(DocumentId id) {
    if (id == 0) return;
    auto it = idMap_.find(static_cast<uint32_t>(id));
    if (it == idMap_.end()) return;
    if (isDocumentSlotInUse(it->second)) documentAtIndex(it->second)->documentId = 0;
    idMap_.erase(it);
}

void DocumentTable::closeDocument(DocumentIndex index) {
    if (!isDocumentSlotInUse(index)) return;
    DocumentRecord* record = documentAtIndex(index);
    // A record that was constructed but not initialised skips its closing steps, yet still loses
    // its id and slot. The id goes first, because releasing it writes to the record.
    if (record->initialised && (record->slotFlags & kSlotLive)) closeDocumentRecord(*record);
    releaseDocumentId(record->documentId);
    freeDocumentSlot(index);
}

DocumentTable& documentTable() { return *gTable; }

bool documentTableBuilt() { return gTable != nullptr; }

bool startDocumentTable() {
    gTable = std::make_unique<DocumentTable>();
    // Skipping the switch when the document context is already current keeps
    // gGeometryContextBefore from being overwritten with it.
    if (&geometryContext() != &documentGeometryContext())
        gGeometryContextBefore = setGeometryContext(&documentGeometryContext());
    installPageInsertionSeams();
    currentDocumentRecord = nullptr;
    currentDocumentIndex = kNoDocument;
    DocumentTable& table = *gTable;
    if (!table.claimDocumentSlot(scrapDocumentIndex, nullptr, 0, 0)) return false;
    DocumentRecord* scrap = table.documentAtIndex(scrapDocumentIndex);
    scrap->documentId = table.assignDocumentId(scrapDocumentIndex);
    initDocumentRecord(*scrap);
    return true;
}

void stopDocumentTable() {
    if (!gTable) return;
    DocumentIterator it;
    // Starts over from the first document each time, because closing may dispose of a chunk and
    // shift the list. Each pass frees the slot it found, so the loop ends.
    for (gTable->firstDocumentIndex(&it); it.index >= 0; gTable->firstDocumentIndex(&it))
        gTable->closeDocument(it.index);
    gTable.reset();
    currentDocumentRecord = nullptr;
    currentDocumentIndex = kNoDocument;
    // The old context comes back only if the document one is still current, so a context installed
    // later by other code is left alone.
    if (&geometryContext() == &documentGeometryContext()) setGeometryContext(gGeometryContextBefore);
    gGeometryContextBefore = nullptr;
    removePageInsertionSeams();
}
