#include "text/text_tables_subset.h"

#include "items/item_object.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"

TextTablesSubset::TextTablesSubset(TextAttributeTables& source, const std::vector<int32_t>& documentIds,
                                   bool freeUnusedBlocks)
    : source_(source) {
    if (!records_.copyFrom(source.formatRecords())) return;
    built_ = true;
    const std::set<int32_t> documents(documentIds.begin(), documentIds.end());
    std::set<const TextBuffer*> keptBuffers;
    for (const auto& [ref, uses] : source.storyUses()) {
        Story* s = storyOf(ref);
        if (!s) continue;
        bool leftOut = source.storyHasOnlyReason(ref, kReasonTemporaryHold);
        if (!leftOut && !documents.empty() && !source.storyHasReason(ref, kReasonSharedContent) &&
            !source.storyHasReason(ref, kReasonItemCopy))
            leftOut = !anyDocumentShowsStory(s, documents);
        if (leftOut) {
            releaseStoryRecords(*s);
        } else {
            registerStory(ref);
            keptBuffers.insert(s->buffer());
        }
    }
    if (freeUnusedBlocks) freeBlocksOfLeftOutBuffers(keptBuffers);
    installTranslatedRuns();
}

bool TextTablesSubset::anyDocumentShowsStory(const Story* story, const std::set<int32_t>& documents) const {
    const std::set<ItemObject*>& boxes = source_.attachedItems(story);
    if (boxes.empty()) return true;
    // A box that undo records keep (its making undone, or it deleted) has left its
    // document's items and its spread: while only undo holds it, its story is no part of
    // the layout.
    const bool undoHolds = source_.storyHasReason(Handle::fromRef(story->storyRef()), kReasonTemporaryHold);
    for (ItemObject* box : boxes)
        if (documents.count(box->itemDocumentId()) && (!undoHolds || !setAsideForUndo(box))) return true;
    return false;
}

bool TextTablesSubset::setAsideForUndo(const ItemObject* box) {
    if (box->itemOwner()) return false;
    const ItemObject* top = box;
    while (top->parent) top = top->parent;
    const auto* spread = dynamic_cast<const SpreadRecord*>(top->spreadLink);
    if (!spread) return true;
    for (const ItemObject* at = spread->firstItem; at; at = at->next)
        if (at == top) return false;
    return true;
}

void TextTablesSubset::freeBlocksOfLeftOutBuffers(const std::set<const TextBuffer*>& kept) {
    TextBufferRegistry* registry = source_.textBufferRegistry();
    if (!registry || !registry->documentStore()) return;
    // A left-out story still lives and reads its text from these blocks, and the writer
    // is about to reuse whatever the file gives back. Moving the buffer's text into the
    // scratch store frees each file block as it leaves (copy on write); a block that
    // cannot leave stays named and stays in the file.
    for (TextBuffer* b = registry->nextBuffer(nullptr); b; b = registry->nextBuffer(b)) {
        if (kept.count(b)) continue;
        if (!b->detachFromFile(kUnitsAreCharacters)) ++buffersLeftInFile_;
    }
}

int32_t TextTablesSubset::translate(const std::map<int32_t, int32_t>& moves, int32_t index) {
    // A record can move more than once; the chain ends where it lies now. Each move goes
    // to a lower slot, so the chain is finite.
    for (auto it = moves.find(index); it != moves.end(); it = moves.find(index)) index = it->second;
    return index;
}

void TextTablesSubset::releaseStoryRecords(const Story& story) {
    auto release = [&](int32_t index, bool character) {
        std::map<int32_t, int32_t>& moves = character ? characterTranslation_ : paragraphTranslation_;
        const int32_t now = translate(moves, index);
        const int32_t left = character ? records_.dropCharacterUse(now) : records_.dropParagraphUse(now);
        if (left != 0) return;
        const int32_t moved = character ? records_.removeCharacterRecord(now) : records_.removeParagraphRecord(now);
        if (moved >= 0) moves[moved] = now;
    };
    for (int32_t i = 0; i < story.characterRunCount(); ++i) release(story.characterRun(i).record, true);
    for (int32_t i = 0; i < story.paragraphRunCount(); ++i) release(story.paragraphRun(i).record, false);
}

void TextTablesSubset::installTranslatedRuns() {
    for (const auto& [ref, uses] : storyUses_) {
        Story* s = storyOf(ref);
        Handle character = s->characterRunTable(), paragraph = s->paragraphRunTable();
        if (HandleDuplicate(&character) != noErr) continue;
        if (HandleDuplicate(&paragraph) != noErr) {
            HandleDispose(character);
            continue;
        }
        StoryRun* c = HandleAs<StoryRun>(character);
        for (int32_t i = 0; i < s->characterRunCount(); ++i) c[i].record = characterIndex(c[i].record);
        StoryRun* p = HandleAs<StoryRun>(paragraph);
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) p[i].record = paragraphIndex(p[i].record);
        s->exchangeRunTables(&character, &paragraph);
        savedRunTables_.push_back({s, character, paragraph});
    }
}

TextTablesSubset::~TextTablesSubset() {
    for (SavedRuns& saved : savedRunTables_) {
        saved.story->exchangeRunTables(&saved.character, &saved.paragraph);
        HandleDisposeClear(&saved.character);
        HandleDisposeClear(&saved.paragraph);
    }
}
