#include "text/text_tables_subset.h"

#include "items/item_object.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"

TextTablesSubset::TextTablesSubset(TextAttributeTables& source, const std::vector<int32_t>& documentIds)
    : source_(source) {
    if (!records_.copyFrom(source.formatRecords())) return;
    built_ = true;
    const std::set<int32_t> documents(documentIds.begin(), documentIds.end());
    for (const auto& [ref, uses] : source.storyUses()) {
        Story* s = storyOf(ref);
        if (!s) continue;
        bool leftOut = source.storyHasOnlyReason(ref, kReasonTemporaryHold);
        if (!leftOut && !documents.empty() && !source.storyHasReason(ref, kReasonSharedContent) &&
            !source.storyHasReason(ref, kReasonItemCopy)) {
            const std::set<ItemObject*>& boxes = source.attachedItems(s);
            bool shown = boxes.empty();
            for (ItemObject* box : boxes) shown = shown || documents.count(box->itemDocumentId()) != 0;
            leftOut = !shown;
        }
        if (leftOut)
            releaseStoryRecords(*s);
        else
            registerStory(ref);
    }
    installTranslatedRuns();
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
