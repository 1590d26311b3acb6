// The table of open documents: records in fixed chunks of 26 slots, found by index and by
// id, walked in index order. One program-wide table owns every record; it is built at
// start-up and destroyed at exit. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "document/document_index.h"
#include "toolbox/types.h"

class DocumentRecord;
class DocumentTable;
class ProjectObject;

constexpr int16_t kDocumentChunkSlots = 26;

struct DocumentChunk {
    DocumentRecord* records;  // one zero-filled block of 26 record slots; never moves
    int16_t firstIndex;       // a multiple of 26
    int16_t liveCount;        // slots in use
    uint16_t inUse[kDocumentChunkSlots];  // the slots' in-use markers
};

struct DocumentIterator {
    DocumentIndex index;
    DocumentTable* table;
};

class DocumentTable {
public:
    DocumentTable();
    // Destroys every record still in use, without closing it.
    virtual ~DocumentTable();
    DocumentTable(const DocumentTable&) = delete;
    DocumentTable& operator=(const DocumentTable&) = delete;

    // No checks: the index must be valid or its slot in use.
    void* documentSlotAddress(DocumentIndex index) const;
    DocumentRecord* documentAtIndex(DocumentIndex index) const;

    bool isValidDocumentIndex(DocumentIndex index) const;
    bool isDocumentSlotInUse(DocumentIndex index) const;
    void setDocumentSlotInUse(DocumentIndex index, uint16_t value);

    // The bound of index loops: the last chunk's first index + 26; 0 without chunks.
    int16_t documentIndexLimit() const;
    // The lowest valid index (-1 for none) into the iterator; then each next one.
    void firstDocumentIndex(DocumentIterator* it);
    void nextDocumentIndex(DocumentIterator* it) const;
    DocumentIndex nextValidDocumentIndex(DocumentIndex index) const;

    // A new record in the lowest free slot; -1 when no block could be had (-108 is then
    // the memory error).
    DocumentIndex allocateDocumentSlot(ProjectObject* project, FourCharCode layoutTypeId,
                                       int32_t modelArgument);
    // A new record in that very slot; false when it is in use or no block could be had.
    bool claimDocumentSlot(DocumentIndex index, ProjectObject* project,
                           FourCharCode layoutTypeId, int32_t modelArgument);
    // Whether allocateDocumentSlot could still find a slot: a free one in a chunk, or room
    // for a new chunk below the switch flag.
    bool hasRoomForDocument() const;
    void freeDocumentSlot(DocumentIndex index);

    DocumentId assignDocumentId(DocumentIndex index);
    DocumentIndex documentIndexOfId(DocumentId id) const;
    DocumentIndex documentIndexOfRecord(const DocumentRecord* record) const;
    void releaseDocumentId(DocumentId id);

    // The full close: closeDocumentRecord, then the id is released and the slot freed.
    void closeDocument(DocumentIndex index);

    const std::vector<DocumentChunk>& chunks() const { return chunks_; }

private:
    // The chunk of an index, or null when the index lies in none.
    DocumentChunk* chunkOf(DocumentIndex index);
    const DocumentChunk* chunkOf(DocumentIndex index) const;
    DocumentIndex nextValidAfter(DocumentIndex index) const;
    // Inserts a new zero-filled chunk; null on a memory failure.
    DocumentChunk* insertChunk(size_t position, int16_t firstIndex);
    void constructInSlot(DocumentChunk& chunk, DocumentIndex index, ProjectObject* project,
                         FourCharCode layoutTypeId, int32_t modelArgument);

    std::vector<DocumentChunk> chunks_;
    std::map<uint32_t, DocumentIndex> idMap_;
    int32_t lastId_ = 0;
    int16_t wrapCount_ = 0;
};

// The program-wide table. documentTable() requires a built table.
DocumentTable& documentTable();
bool documentTableBuilt();

// Each open document but the hidden scrap document, in index order.
template <class F>
void forEachOpenDocument(F&& visit) {
    if (!documentTableBuilt()) return;
    DocumentTable& table = documentTable();
    for (DocumentIndex i = 0; i < table.documentIndexLimit(); ++i) {
        if (i == scrapDocumentIndex || !table.isValidDocumentIndex(i) || !table.isDocumentSlotInUse(i)) continue;
        if (DocumentRecord* document = table.documentAtIndex(i)) visit(*document);
    }
}

// Start-up: builds the table and claims, ids and initialises the scrap document. Answers
// false when the scrap document's slot could not be had.
bool startDocumentTable();
// Exit: closes every document still live, then destroys the table.
void stopDocumentTable();
