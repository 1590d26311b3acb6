/*
 * Checks the arguments of calls on text boxes and stories, then hands the work to the chain, story
 * and composition code. Entries that report errors open an ApiCall first and leave at the first
 * failed test, so nothing is changed for refused arguments. Where a story call answers a result of
 * its own, that value goes through setLastError rather than fail. The two recomposition entries
 * invalidate first and flush the queue afterwards.
 */
#include "text/editing/text_box_functions.h"

#include "document/document_record.h"
#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/item_notification.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_selection.h"
#include "text/stories/box_stories.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story.h"
#include "text/text_composition.h"
#include "undo/item_snapshot.h"
#include "toolbox/api_error.h"

namespace {

// Error-pair codes of the range entries.
constexpr int32_t kEndAfterText = 6;
constexpr int32_t kKindWithoutOut = 8;
constexpr int32_t kNothingAsked = 9;

bool isTextBox(const ItemObject* item) { return item && item->kind == kItemTextBox; }

}  // namespace

int32_t apiBreakTextChain(ItemObject* box, int16_t side) {
    ApiCall call;
    if (!isTextBox(box)) return call.fail(kApiNoObject);
    // Sides 0 to 2 pass; 3 or -1 answers kApiOutOfRange before the chain is touched.
    if (side < kTakeBoxOutOfChain || side > kCutChainAfterBox) return call.fail(kApiOutOfRange);
    return breakTextChain(box, side, 1);
}

int32_t apiToggleTextCaret(ItemObject* box) {
    ApiCall call;
    toggleTextCaret(box);
    return 0;
}

int32_t apiApplyCharacterAttribute(Handle story, int32_t start, int32_t end, int16_t kind, int32_t value,
                                   const CharacterAttributeBlock* block, int16_t flags) {
    ApiCall call;
    if (!story) return call.fail(kApiNoObject);
    Story* s = storyOf(story);
    if (!s) return call.fail(kApiNoObject);
    // An empty range passes, as does one at the very end: with 10 characters, 10 to 10 is accepted
    // and 10 to 11 refused.
    if (start < 0 || end < start || end > s->characterCount()) return call.fail(kApiOutOfRange);
    const int32_t result = s->applyCharacterAttribute(start, end, kind, value, block, flags);
    setLastError(result);
    return result;
}

// Opens no ApiCall, so a missing story answers 0 without reporting an error.
int32_t readSelectionAttribute(Handle story, int16_t kind, StyleCharacterAttributes* out, int16_t force) {
    Story* s = story ? storyOf(story) : nullptr;
    return s ? s->selectionCharacterAttributes(kind, out, force) : 0;
}

bool currentChainHasBoxOnSamePage() {
    bool result = false;
    // The error code is dropped; without a current item the answer stays false.
    chainHasBoxOnSamePage(currentItem(), &result);
    return result;
}

int32_t applyStoryAttribute(Handle story, int16_t kind, int32_t value) {
    ApiCall call;
    Story* s = story ? storyOf(story) : nullptr;
    if (!s) return call.fail(kApiNoObject);
    const int32_t result = s->applyTextAttribute(kind, value);
    setLastError(result);
    return result;
}

int32_t applyAttributeToCurrentStoryEntry(int16_t kind, int32_t value) {
    return applyStoryAttribute(storyRefOfTextBox(currentItem()), kind, value);
}

ItemObject* showBoxTextRangeEntry(ItemObject* box, int32_t start, int32_t end) {
    // Without a box or its document a null view is passed on, and the box is still answered.
    const DocumentRecord* document = box ? documentOfItem(box) : nullptr;
    showTextRangeInView(document ? document->layoutView : nullptr, box, start, end);
    return box;
}

int32_t apiRangeAttributes(Handle story, int32_t start, int32_t end, int16_t kind, int32_t* out,
                           StyleCharacterAttributes* data, int16_t flags) {
    ApiCall call;
    Story* s = story ? storyOf(story) : nullptr;
    if (!s) return call.fail(kApiNoObject);
    if (start < 0 || end < start) return call.fail(kApiOutOfRange);
    if (end > s->characterCount()) return call.fail(kEndAfterText);
    // The kind decides which output is required: a non-zero kind needs out even when data is
    // given, and kind 0 needs data even when out is given.
    if (!out && kind != 0) return call.fail(kKindWithoutOut);
    if (kind == 0 && !data) return call.fail(kNothingAsked);
    const int32_t result = s->rangeAttributes(start, end, kind, data, flags);
    if (out) *out = result;
    return 0;
}

int32_t apiRecomposeDocument(int32_t documentId, int32_t flag) {
    ApiCall call;
    DocumentRecord* record = openDocumentOfId(documentId);
    if (!record) return call.fail(kApiNoObject);
    // Master spreads are numbered on from the pages: 10 pages and 2 masters give the numbers 1 to
    // 12. Numbers without a spread record are skipped.
    const int32_t last = documentPageCount(*record) + record->settings.masterSpreadCount;
    for (int32_t number = 1; number <= last; ++number)
        if (SpreadRecord* spread = spreadRecordAt(*record, number)) invalidateComposition(spread, flag);
    // Flushed once after the loop, so listeners refresh only after the queue has been worked
    // through.
    flushPendingRecomposition(0);
    broadcastDocumentRefresh(*record);
    return 0;
}

int32_t apiInvalidateAndRecompose(ItemObject* item, int32_t flag) {
    ApiCall call;
    // A module's pointer is read only once it names a live item.
    if (!isRegisteredItem(item) || (item->kind != kItemTextBox && item->kind != kItemSpread))
        return call.fail(kApiNoObject);
    // Any non-zero flag becomes mode 1, unlike apiRecomposeDocument, which passes its flag on
    // unchanged.
    invalidateComposition(item, flag != 0 ? 1 : 0);
    flushPendingRecomposition(0);
    return 0;
}
