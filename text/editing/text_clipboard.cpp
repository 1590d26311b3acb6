#include "text/editing/text_clipboard.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/item_notification.h"
#include "items/anchored_items.h"
#include "items/current_item.h"
#include "items/item_chains.h"
#include "items/item_copy.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "modules/hook_bus.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_markers.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_word_entries.h"
#include "text/editing/text_words.h"
#include "text/special_run_entries.h"
#include "text/stories/box_stories.h"
#include "text/stories/storage_checks.h"
#include "text/stories/story.h"
#include "text/stories/story_operations.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "text/text_resource_copy.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/clipboard.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// The undo action that deletions, pastes and copies into a box run in.
constexpr int16_t kTextEditUndoKind = 1;
// The buffer registry's mode after text was deleted.
constexpr uint8_t kRegistryModeEdited = 3;
// The busy cursor, and the composition state of a box after the one given new text.
constexpr int32_t kBusyCursor = -1;
constexpr int32_t kNextBoxComposeState = 4;

int32_t rangeError(const Story* story, int32_t start, int32_t end) {
    const int32_t n = story->characterCount();
    if (start < 0 || start > n) return kApiOutOfRange;
    if (end < 0 || end > n || end < start) return kApiMissingArgument1;
    return 0;
}


// The selection, kept inside the text, drawn again where it shows.
void setStorySelectionRange(Story* story, int32_t start, int32_t end) {
    if (!story || !story->buffer()) return;
    const int32_t n = story->characterCount();
    setStorySelection(story->ref(), std::clamp(start, 0, n), std::clamp(end, 0, n), 1);
}

Story* storyOfBox(ItemObject* box) { return storyOf(storyRefOfTextBox(box)); }

DocumentIndex documentIndexOfItem(const ItemObject* item) {
    if (!item || !documentTableBuilt()) return kNoDocument;
    return documentTable().documentIndexOfId(item->documentId);
}

// The resources of a document as a copy between documents reads and fills them; without
// a box, those of the model whose tables hold the story.
TextCopyDocument copyDocumentOf(const ItemObject* item, const Story* story) {
    if (!item && story) return copyDocumentOfStory(story);
    TextCopyDocument side;
    if (DocumentRecord* record = documentOfItem(item))
        if (DocumentModel* model = record->model) {
            side.tables = model->resourceTables;
            side.colours = model->colourTable;
        }
    if (story) {
        side.fontList1 = story->tables()->fontList1();
        side.fontList2 = story->tables()->fontList2();
    }
    return side;
}

// The maps of one copy when source and target lie in different tables; none otherwise.
std::optional<TextResourceCopy> resourceMapsFor(const ItemObject* sourceBox, const Story* source,
                                                const ItemObject* targetBox, const Story* target) {
    if (!source || !target || source->tables() == target->tables()) return std::nullopt;
    return TextResourceCopy(copyDocumentOf(sourceBox, source), copyDocumentOf(targetBox, target));
}

// The box gives up its story and shows a new, empty one; null when none could be made.
// With release the box's text goes as it goes when the box is deleted.
Story* giveBoxNewStory(ItemObject* box, int16_t seedFlag, bool release) {
    // Releasing takes the items anchored in the old text along.
    if (release) releaseTextBoxContent(box);
    removePendingRecomposition(box);
    if (createStoryForBox(box, seedFlag) != 0) return nullptr;
    removePendingRecomposition(box);
    return storyOfBox(box);
}

// What one copy of a range of text needs besides the stories.
struct RangeCopy {
    Story* source = nullptr;
    Story* target = nullptr;
    ItemObject* sourceBox = nullptr;
    ItemObject* targetBox = nullptr;
    TextResourceCopy* maps = nullptr;
    int16_t moduleMessage = kMessageCopySpecialRun;
    bool dropAnchoredItems = false;
    // Anchor runs come along as they are (their numbers kept); the caller copies the
    // anchored items.
    bool keepAnchors = false;
    // Set when a piece of text could not go in (memory ran out).
    mutable bool failed = false;
};

void copyParagraphFormat(const RangeCopy& c, int32_t sourceRun, int32_t targetPosition) {
    copyParagraphFormatOfRun(c.source, sourceRun, c.target, targetPosition, c.maps);
}

// The anchored item of the source run's anchor number duplicated into the target's box,
// and its anchor run inserted; answers the characters inserted.
int32_t copyAnchor(const RangeCopy& c, int32_t sourcePosition, int32_t position) {
    const int16_t number = anchorNumberAt(c.source, sourcePosition);
    ItemObject* item = number && c.sourceBox ? findAnchoredItemAt(number, c.sourceBox) : nullptr;
    if (!item || !c.targetBox) return 0;
    ItemObject* copy = pasteItemAsAnchored(documentIndexOfItem(item), item, documentIndexOfItem(c.targetBox),
                                           c.targetBox);
    if (!copy) return 0;
    uint16_t run[kAnchorRunLength] = {uint16_t(copy->anchorNumber), 0, 0};
    int32_t start;
    const int32_t i = c.source->runAtPosition(sourcePosition, &start, true);
    return insertWithRunFormat(c.source, i, c.target, position, run, kAnchorRunLength, c.maps) ? kAnchorRunLength : 0;
}

// Copies [from, to) of the source into the target at position, piece by piece; answers the
// position after the copy.
int32_t copyRange(const RangeCopy& c, int32_t from, int32_t to, int32_t position) {
    std::vector<uint16_t> text;
    text.reserve(size_t(std::min(to - from, kCopyPieceLimit)));
    for (int32_t p = from; p < to;) {
        int32_t runStart;
        const int32_t run = c.source->runAtPosition(p, &runStart, true);
        const int32_t runEnd = runStart + c.source->characterRun(run).length;
        const uint32_t runClass = c.source->runClass(run);
        if (runClass == kRunClassAnchoredItem && !c.keepAnchors) {
            // One anchor at a time; a range that starts inside an anchor run skips its rest.
            const int32_t anchorEnd = std::min(p + kAnchorRunLength, runEnd);
            if (!c.dropAnchoredItems && (p - runStart) % kAnchorRunLength == 0 && anchorEnd <= to)
                position += copyAnchor(c, p, position);
            p = anchorEnd;
            continue;
        }
        if ((runClass & kClassObject) && !(runClass & kClassPayload)) {
            const int32_t extent = specialRunExtent(c.source, p);
            if (p + extent <= to) {
                copySpecialRun(c.source, p, c.target, &position, c.maps, c.moduleMessage);
                p += extent;
                continue;
            }
        }
        int32_t paragraphRun = 0;
        const int32_t paragraphStart = c.source->readRunAt(p, &paragraphRun);
        const int32_t paragraphEnd = paragraphStart + c.source->paragraphRun(paragraphRun).length;
        const int32_t end = std::min({runEnd, paragraphEnd, to, p + kCopyPieceLimit});
        const int32_t n = end - p;
        text.resize(size_t(n));
        c.source->buffer()->copyText(p, n, text.data());
        if (!insertWithRunFormat(c.source, run, c.target, position, text.data(), n, c.maps)) {
            c.failed = true;
            break;
        }
        position += n;
        // A paragraph end brings its paragraph's format along.
        if (end == paragraphEnd && isParagraphEnd(text.back())) copyParagraphFormat(c, paragraphRun, position - 1);
        p = end;
    }
    return position;
}

// Hook 366 around one piece of a deletion: the start and length a handler leaves are
// checked again. False when the piece is not to be deleted.
bool raiseDeletingHook(Handle ref, const Story* story, int32_t* start, int32_t* length) {
    if (countHookHandlers(kHookDeletingRange) <= 0) return *length >= 0;
    RangeDeletionBlock block;
    block.hook = kHookDeletingRange;
    block.story = ref.ref();
    block.start = *start;
    block.length = *length;
    callHookHandlers(kHookAllModules, kHookDeletingRange, &block, 0, nullptr);
    if (block.cancel || block.length < 0) return false;
    // A handler's range may not reach outside the text.
    const int32_t n = story->characterCount();
    *start = std::clamp(block.start, 0, n);
    *length = std::min(block.length, n - *start);
    return true;
}

void raiseDeletedHook(Handle ref, int32_t start, int32_t length) {
    if (countHookHandlers(kHookDeletedRange) <= 0) return;
    RangeDeletionBlock block;
    block.hook = kHookDeletedRange;
    block.story = ref.ref();
    block.start = start;
    block.length = length;
    block.cancel = 1;
    callHookHandlers(kHookAllModules, kHookDeletedRange, &block, 0, nullptr);
}

void deleteCharacters(Story* story, int32_t start, int32_t length) {
    if (length <= 0) return;
    // Boxes along lines and paths drop their lines before the positions they name go;
    // every box is queued for recomposition after, as a story's edits tell no box.
    TextAttributeTables* tables = story->tables();
    tables->resetStoryBoxes(story);
    story->deleteText(start, length);
    story->textStore()->setMode(kRegistryModeEdited);
    tables->invalidateStoryBoxes(story);
}

// Inserts text with a format at the position; the story's typing attributes are left as
// they were.
bool insertWithFormat(Story* target, int32_t position, const uint16_t* text, int32_t count,
                      const CharacterFormatRecord& format) {
    if (!target || count <= 0 || position < 0 || position > target->characterCount()) return false;
    const CharacterAttributes typing = target->typingAttributes();
    const int32_t style = target->characterStyleId();
    target->typingAttributes() = format.attributes;
    target->setCharacterStyleId(format.styleId);
    const bool done = target->insertText(position, count, text);
    target->typingAttributes() = typing;
    target->setCharacterStyleId(style);
    return done;
}

// Answers of smartSpaceDecision.
constexpr int32_t kSmartSpaceBefore = 1;
constexpr int32_t kSmartSpaceAfter = 2;

// A space with the story's typing attributes; answers the characters inserted.
int32_t insertSpace(Story* story, int32_t position) {
    const uint16_t space = u' ';
    return story->insertText(position, 1, &space) ? 1 : 0;
}

// Plain text of a range for the system clipboard: special runs and their payload left out.
std::u16string plainTextOf(Story* story, int32_t from, int32_t to) {
    std::u16string out;
    for (int32_t p = from; p < to && int32_t(out.size()) < kClipboardTextLimit;) {
        int32_t start;
        const int32_t i = story->runAtPosition(p, &start, true);
        const int32_t end = std::min(start + story->characterRun(i).length, to);
        const uint32_t c = story->runClass(i);
        if (!(c & kClassSpecialBits) && c != kRunClassAnchoredItem) {
            const int32_t n = std::min(end - p, kClipboardTextLimit - int32_t(out.size()));
            std::vector<uint16_t> text(static_cast<size_t>(n));
            story->buffer()->copyText(p, n, text.data());
            out.append(text.begin(), text.end());
        }
        p = end;
    }
    // Control characters no text keeps are dropped or made plain.
    int32_t count = int32_t(out.size());
    if (count > 0) normalizeTextCharacters(reinterpret_cast<uint16_t*>(out.data()), &count, 0);
    out.resize(size_t(std::max(count, 0)));
    // Paragraph ends go out as line ends of the platform.
    std::u16string converted;
    for (char16_t ch : out) {
        if (ch == 13) converted += u"\r\n";
        else converted += ch;
    }
    return converted;
}

void putOnSystemClipboard(const std::u16string& text) {
    Handle data = HandleNew(int32_t((text.size() + 1) * sizeof(char16_t)));
    if (!data) return;
    std::copy(text.begin(), text.end(), HandleAs<char16_t>(data));
    HandleAs<char16_t>(data)[text.size()] = 0;
    if (!OpenClipboard(0)) {
        HandleDispose(data);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(kClipUnicodeText, data)) HandleDispose(data);
    CloseClipboard();
}

// Hook 556 before a selection is copied into a box: true when a handler cancels it.
bool copyCancelled(const Story* source, const Story* target, int16_t slot, int16_t undoFlag, int32_t position) {
    if (countHookHandlers(kHookCopyingText) <= 0) return false;
    TextCopyBlock block;
    block.source = source->ref().ref();
    block.target = target->ref().ref();
    block.slot = slot;
    block.undoFlag = undoFlag;
    block.start = source->selectionStart();
    block.end = source->selectionEnd();
    block.position = position;
    callHookHandlers(kHookAllModules, kHookCopyingText, &block, 0, nullptr);
    return block.cancel != 0;
}

// Hook 561 after a copy: handlers may move the result position.
int32_t raiseCopiedHook(const Story* source, const Story* target, int16_t slot, int32_t from, int32_t to) {
    if (countHookHandlers(kHookCopiedText) <= 0) return to;
    TextCopyBlock block;
    block.source = source->ref().ref();
    block.target = target->ref().ref();
    block.slot = slot;
    block.start = from;
    block.end = to;
    block.position = to;
    callHookHandlers(kHookAllModules, kHookCopiedText, &block, 0, nullptr);
    return std::clamp(block.position, 0, target->characterCount());
}

// The anchored items of the source cannot go into the target's story while it is in use
// elsewhere (its other holders would show the same items).
bool anchoredItemsRefused(const Story* source, const Story* target) {
    return source->tables()->storyHasAnchoredRuns(source) && !target->tables()->storyIsUnused(target->ref());
}

}  // namespace

int32_t copyParagraphFormatOfRun(Story* source, int32_t sourceRun, Story* target, int32_t targetPosition,
                                 TextResourceCopy* map) {
    loadParagraphFormat(source->ref(), sourceRun);
    CurrentParagraphFormat& current = currentParagraphFormat();
    if (map) {
        ParagraphFormatRecord r;
        r.styleId = current.styleId;
        r.attributes = current.attributes;
        map->mapParagraphFormat(r);
        current.styleId = r.styleId;
        current.attributes = r.attributes;
    }
    // The current format now differs from the record it was loaded from.
    current.recordIndex = -1;
    int32_t targetRun = 0;
    const int32_t start =
        target->readRunAt(std::clamp(targetPosition, 0, std::max(0, target->characterCount() - 1)), &targetRun);
    setParagraphFormatOfRun(target->ref(), targetRun);
    return start;
}


bool insertWithRunFormat(Story* source, int32_t runIndex, Story* target, int32_t position, const uint16_t* text,
                         int32_t count, TextResourceCopy* map) {
    CharacterFormatRecord format;
    if (!source || !source->characterFormatOfRun(runIndex, &format)) return false;
    if (source->tables() != target->tables()) {
        if (map) map->mapCharacterFormat(format);
        // Module data lists are entries of the source's tables; the copy does not name them.
        handleListRef(format) = 0;
    }
    return insertWithFormat(target, position, text, count, format);
}

ItemObject* clipboardSlotBox(int16_t slot) {
    if (!documentTableBuilt()) return nullptr;
    DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex);
    // Items anchored in the slot's text stand before its box.
    return scrap ? firstItemOfSpread(*scrap, slot, true) : nullptr;
}

// ---- Deleting ----

int32_t deleteStoryRange(Handle ref, int32_t start, int32_t end, int16_t notify) {
    ApiCall call;
    Story* story = storyOf(ref);
    if (!story) return call.fail(kApiNoObject);
    if (int32_t code = rangeError(story, start, end)) return call.fail(code);
    if (story->bufferBusy()) return call.fail(kApiLocked);
    int32_t length = end - start;
    const bool go = notify ? raiseDeletingHook(ref, story, &start, &length) : true;
    if (go && length != 0) deleteCharacters(story, start, length);
    if (notify) raiseDeletedHook(ref, start, length);
    return 0;
}

int32_t apiDeleteStoryRange(Handle ref, int32_t start, int32_t end) {
    ApiCall call;
    Story* story = storyOf(ref);
    if (!story) return call.fail(kApiNoObject);
    if (int32_t code = rangeError(story, start, end)) return call.fail(code);
    return deleteStoryRange(ref, start, end, 1);
}

int32_t deleteBoxTextRange(ItemObject* box, int32_t start, int32_t end) {
    ApiCall call;
    DocumentRecord* current = currentDocument();
    Story* story = box && box->kind == kItemTextBox && current && box->documentId == current->documentId
                       ? storyOfTextBox(box)
                       : nullptr;
    if (!story) return call.fail(kApiNoObject);
    if (int32_t code = rangeError(story, start, end)) return call.fail(code);
    return deleteStoryRange(story->ref(), start, end, 1);
}

int32_t deleteTextRange(Handle ref, int32_t from, int32_t to, int16_t mode, uint8_t keepMarkers, uint8_t* deleted) {
    ApiCall call;
    if (!deleted) return call.fail(9);
    *deleted = 0;
    Story* story = storyOf(ref);
    if (!story) return call.fail(kApiNoObject);
    if (int32_t code = rangeError(story, from, to)) return call.fail(code);
    if (mode < 0 || mode > 2) return call.fail(7);
    if (keepMarkers > 1) return call.fail(8);
    if (story->bufferBusy()) return call.fail(kApiLocked);
    beginUndoAction(kTextEditUndoKind, 0);
    // The whole range is one piece: any split into pieces in ascending order serves.
    int32_t start = from, end = to;
    adjustDeletionForMarkers(ref, &start, &end);
    int32_t length = end - start;
    const bool go = raiseDeletingHook(ref, story, &start, &length);
    int32_t caret = start;
    int32_t code = 0;
    if (go && length > 0) {
        const int32_t before = story->characterCount();
        code = deletePieceWithSpecialRuns(ref, start, start + length, keepMarkers != 0, false, &caret);
        // The characters that stayed (kept special runs) are not counted as deleted.
        length = std::clamp(before - story->characterCount(), 0, length);
    } else {
        setStorySelectionRange(story, caret, caret);
        story->refreshParagraphAttributes();
    }
    raiseDeletedHook(ref, start, length);
    endUndoAction();
    *deleted = 1;
    if (code) return call.fail(code);
    return 0;
}

bool deleteSelectedText(ItemObject* box, int16_t slot) {
    Story* story = storyOfBox(box);
    if (!story) return false;
    if (slot != kNoClipboardSlot && copyTextToBox(box, slot, false, false, nullptr, 1, 0, true)) return true;
    const int32_t start = story->selectionStart(), end = story->selectionEnd();
    if (start == end) return false;
    uint8_t deleted = 0;
    deleteTextRange(story->ref(), start, end, 0, 0, &deleted);
    if (deleted) {
        flushPendingRecomposition(1);
        setStorySelectionRange(story, start, start);
    }
    return false;
}

bool deleteCurrentSelectedText(int16_t slot) { return deleteSelectedText(currentItem(), slot); }

// ---- Copying and pasting ----

bool copyTextToBox(ItemObject* box, int16_t slot, bool refuse, bool replace, ItemObject* target, int16_t undoFlag,
                   int32_t position, bool viaClipboard) {
    Story* source = storyOfBox(box);
    if (!source) return true;
    if (viaClipboard && !target) target = clipboardSlotBox(slot);
    Story* into = storyOfBox(target);
    if (!into) return true;
    if (!viaClipboard && (position < 0 || position > into->characterCount() || anchoredItemsRefused(source, into)))
        return true;
    SetCursorById(kBusyCursor);
    const int32_t from = source->selectionStart(), to = source->selectionEnd();
    const int32_t needed = replace ? (to - from) - into->characterCount() : to - from;
    if (needed >= 1 && !enoughMemoryFor(-needed, true)) return true;
    if (refuse && viaClipboard) return false;
    if (copyCancelled(source, into, slot, undoFlag, position)) return true;

    if (viaClipboard) {
        suspendUndo(1);
        if (slot == kClipboardSystemSlot && to > from) putOnSystemClipboard(plainTextOf(source, from, to));
    } else if (undoFlag) {
        beginUndoAction(kTextEditUndoKind, 0);
    }
    std::optional<TextResourceCopy> maps = resourceMapsFor(box, source, target, into);
    bool fresh = false;
    if (viaClipboard) {
        // The slot keeps only the newest copy: its box gets a story of its own.
        if (into->characterCount() > 0) into = giveBoxNewStory(target, 0, true);
        fresh = true;
        position = 0;
    }
    int32_t end = position;
    if (into) {
        // Whether the copy was a word chosen as a word goes with it.
        into->flags = uint8_t((into->flags & ~kStoryFlagPendingSmartSpace) | (source->flags & kStoryFlagPendingSmartSpace));
        RangeCopy c{source, into, box, target, maps ? &*maps : nullptr};
        end = copyRange(c, from, to, position);
        balanceCopiedMarkers(source, from, to, into, position, &end, c.maps);
        // A fresh story's last paragraph is the source's.
        if (fresh && into->characterCount() > 0 && to > from) {
            int32_t run = 0;
            source->readRunAt(to - 1, &run);
            copyParagraphFormat(c, run, into->characterCount() - 1);
        }
        end = raiseCopiedHook(source, into, slot, position, end);
        setStorySelectionRange(into, end, end);
    }
    if (viaClipboard) suspendUndo(0);
    else if (undoFlag) endUndoAction();
    return into == nullptr;
}

int32_t copyCurrentSelection(int16_t slot) {
    ApiCall call;
    ItemObject* item = currentItem();
    if (!storyOfBox(item)) return call.fail(kApiNoCurrentItem);
    if (copyTextToBox(item, slot, false, false, nullptr, 1, 0, true)) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t pasteText(ItemObject* targetBox, int16_t slot, uint8_t checkOnly, ItemObject* sourceBox) {
    ApiCall call;
    if (!sourceBox) sourceBox = clipboardSlotBox(slot);
    Story* target = storyOfBox(targetBox);
    Story* source = storyOfBox(sourceBox);
    if (!target || !source) return call.fail(kApiNoObject);
    if (target->bufferBusy()) return call.fail(kApiLocked);
    bool registered = false;
    chainHasBoxOnSamePage(targetBox, &registered);
    if (registered) {
        ShowAlert(kAlertPasteIntoRegisteredChain);
        return call.fail(kApiStorageFailure);
    }
    if (anchoredItemsRefused(source, target)) {
        ShowAlert(kAlertPasteAnchoredIntoSharedStory);
        return call.fail(kApiStorageFailure);
    }
    const int32_t count = source->characterCount();
    if (count > 0 && !enoughMemoryFor(-count, true)) return call.fail(kApiStorageFailure);
    if (checkOnly) return 0;

    // The caret or highlight is drawn again once the paste is done.
    hideTextSelection(targetBox);
    const bool ownAction = !openUndoAction();
    const bool opened = beginUndoAction(kTextEditUndoKind, 0) == 1 && ownAction;
    // A word selected as a word takes the spaces after it along.
    SmartSpaceRequest spaces;
    spaces.box = targetBox;
    spaces.start = target->selectionStart();
    spaces.end = target->selectionEnd();
    smartSpaceSelection(spaces);
    const int32_t start = target->selectionStart(), end = target->selectionEnd();
    if (end > start) {
        uint8_t deleted = 0;
        deleteTextRange(target->ref(), start, end, 0, 0, &deleted);
    }
    if (!modulesLetTextPaste(target, source, start)) {
        endUndoAction();
        showTextSelection(targetBox);
        return call.fail(kApiStorageFailure);
    }
    std::optional<TextResourceCopy> maps = resourceMapsFor(sourceBox, source, targetBox, target);
    RangeCopy c{source, target, sourceBox, targetBox, maps ? &*maps : nullptr, kMessagePasteSpecialRun};
    // An anchored item cannot hold anchored items, nor can a box whose text refuses them.
    c.dropAnchoredItems = targetBox->anchorNumber != 0;
    // A pasted word does not run into the words next to it.
    const int32_t space = smartSpaceDecision(source, target, start, start);
    int32_t at = start;
    if (space == kSmartSpaceBefore) at += insertSpace(target, at);
    const int32_t copyStart = at;
    at = copyRange(c, 0, count, at);
    if (c.failed) {
        // Not pasted: the step goes back whole, the selection's text with it, and the user
        // hears why. Inside another action only what went in of the paste goes again.
        if (!takeBackUndoAction(opened)) {
            if (at > start) target->deleteText(start, at - start);
            setStorySelectionRange(target, start, start);
        }
        showTextSelection(targetBox);
        return call.fail(kApiStorageFailure);
    }
    balanceCopiedMarkers(source, 0, count, target, copyStart, &at, c.maps);
    if (space == kSmartSpaceAfter) insertSpace(target, at);
    at = raiseCopiedHook(source, target, slot, start, at);
    setStorySelectionRange(target, at, at);
    endUndoAction();
    showTextSelection(targetBox);
    return 0;
}

bool modulesLetTextPaste(Story* target, Story* source, int32_t position) {
    if (countHookHandlers(kHookPastingText) <= 0) return true;
    TextPasteBlock block;
    block.target = target->ref().ref();
    block.source = source ? source->ref().ref() : 0;
    block.position = position;
    callHookHandlers(kHookAllModules, kHookPastingText, &block, 0, nullptr);
    if (!block.cancel) return true;
    callHookHandlers(kHookAllModules, kHookPasteCancelled, &block, 0, nullptr);
    return false;
}

int32_t pasteIntoCurrentItem(int16_t slot, uint8_t checkOnly) {
    ItemObject* item = currentItem();
    if (!storyOfBox(item)) return ApiCall().fail(kApiNoCurrentItem);
    return pasteText(item, slot, checkOnly, nullptr);
}

namespace {

// The source's text from first on copied into the start of the target: its runs, special
// runs and paragraph formats (mapped through the copy's maps), the markers balanced and the
// last paragraph's format, with undo suspended; duplicating moves text in smaller pieces
// than copying a selection. Answers the position after the copy.
int32_t duplicateText(const RangeCopy& c, int32_t first) {
    int32_t at = 0;
    const int32_t count = c.source->characterCount();
    suspendUndo(1);
    for (int32_t p = first; p < count; p += kDuplicatePieceLimit)
        at = copyRange(c, p, std::min(count, p + kDuplicatePieceLimit), at);
    balanceCopiedMarkers(c.source, first, count, c.target, 0, &at, c.maps);
    if (count > first) {
        int32_t run = 0;
        c.source->readRunAt(count - 1, &run);
        copyParagraphFormat(c, run, c.target->characterCount() - 1);
    }
    suspendUndo(0);
    return at;
}

// A typing state's attributes and style id mapped as a copied run's format record is.
template <class Record, class Attributes>
int32_t mappedState(TextResourceCopy& maps, void (TextResourceCopy::*map)(Record&), Attributes& attributes,
                    int32_t styleId) {
    Record record;
    record.attributes = attributes;
    record.styleId = styleId;
    (maps.*map)(record);
    attributes = record.attributes;
    return record.styleId;
}

// A copied typing state taken into another document: its colours, styles, H&J sets,
// dashes and fonts mapped as the copied runs are, since the source's ids name other
// resources there.
void mapAttributeState(Story& target, TextResourceCopy* maps) {
    if (!maps) return;
    target.setCharacterStyleId(mappedState(*maps, &TextResourceCopy::mapCharacterFormat, target.typingAttributes(),
                                           target.characterStyleId()));
    target.setParagraphStyleId(mappedState(*maps, &TextResourceCopy::mapParagraphFormat,
                                           target.paragraphAttributes(), target.paragraphStyleId()));
}

// Gives `other` a new story (with seed records or without), keeping its place in its
// chain, that holds the box's text from its first position on (which hook 637 may change
// when asked), its runs mapped when asked. 0, or 12 when storage ran out (the new story
// is let go again).
int32_t duplicateBoxText(ItemObject* box, Story* source, ItemObject* other, int16_t seedFlag, bool withHook,
                         bool mapAttributes, bool keepAnchors) {
    // The copy takes the text as the box shows it once composed.
    if (box->compositionInvalid && source->characterCount() > 0) recomposeBox(box);
    // The other box keeps its place in its chain.
    ItemObject* next = other->nextBox;
    Story* target = giveBoxNewStory(other, seedFlag, false);
    if (!target) return kApiStorageFailure;
    other->nextBox = next;
    if (next) next->previousBox = other;
    target->copyAttributeState(*source);
    int32_t first = 0;
    if (withHook && countHookHandlers(kHookDuplicatingBoxText) > 0) {
        BoxTextDuplicateBlock block;
        block.box = ObjectRefOf(box);
        block.other = ObjectRefOf(other);
        callHookHandlers(kHookAllModules, kHookDuplicatingBoxText, &block, 0, nullptr);
        ObjectRefRelease(box);
        ObjectRefRelease(other);
        first = std::clamp(block.first, 0, source->characterCount());
    }
    std::optional<TextResourceCopy> maps = mapAttributes ? resourceMapsFor(box, source, other, target) : std::nullopt;
    RangeCopy c{source, target, box, other, maps ? &*maps : nullptr};
    c.keepAnchors = keepAnchors;
    mapAttributeState(*target, c.maps);
    const int32_t count = source->characterCount();
    const int32_t at = duplicateText(c, first);
    const int32_t s = std::max(0, source->selectionStart() - first), e = std::max(0, source->selectionEnd() - first);
    target->buffer()->storeSelection(std::min(s, at), std::min(e, at));
    removePendingRecomposition(other);
    if (other->nextBox) invalidateComposition(other->nextBox, kNextBoxComposeState);
    if (target->characterCount() != count - first) {
        TextAttributeTables* tables = target->tables();
        tables->detachStory(target->ref(), kReasonBoxChain, other);
        return kApiStorageFailure;
    }
    return 0;
}

}  // namespace

int32_t copyBoxText(DocumentIndex a, ItemObject* box, DocumentIndex b, ItemObject* other, uint8_t mapAttributes,
                    int16_t mode) {
    ApiCall call;
    if (!box) return call.fail(kApiOutOfRange);
    if (documentIndexOfItem(box) != a) return call.fail(kApiNoObject);
    if (!other) return call.fail(7);
    if (documentIndexOfItem(other) != b) return call.fail(kApiMissingArgument1);
    Story* source = storyOfBox(box);
    if (!source) return call.fail(kApiNoObject);
    const int32_t code = duplicateBoxText(box, source, other, 1, true, mapAttributes || mode == 2, false);
    return code ? call.fail(code) : 0;
}

TextCopyDocument copyDocumentOfStory(const Story* story) {
    TextCopyDocument side;
    if (!story) return side;
    if (TextBufferRegistry* registry = story->textStore()) {
        DocumentModel* model = nullptr;
        if (DocumentRecord* record = registry->documentRecord()) model = record->model;
        else if (ProjectObject* project = registry->project()) model = &project->model;
        if (model) {
            side.tables = model->resourceTables;
            side.colours = model->colourTable;
        }
    }
    side.fontList1 = story->tables()->fontList1();
    side.fontList2 = story->tables()->fontList2();
    return side;
}

Handle copyStoryIntoTables(Story* source, TextAttributeTables* tables, uint32_t reason) {
    // As a copy within the tables, a text with anchored items (which no box holds here)
    // is not copied.
    if (!source || !tables || source->tables()->storyHasAnchoredRuns(source)) return StoryRef();
    StoryRef made;
    try {
        // Seeded: the copy of an empty text starts with the target's first styles.
        made = tables->createStory(false, reason, nullptr, nullptr);
    } catch (const ApiError&) {
        return StoryRef();  // no story id left
    }
    Story* target = storyOf(made);
    if (!target) return StoryRef();
    const bool across = source->tables() != tables;
    std::optional<TextResourceCopy> maps;
    if (across) maps.emplace(copyDocumentOfStory(source), copyDocumentOfStory(target));
    target->copyAttributeState(*source);
    mapAttributeState(*target, maps ? &*maps : nullptr);
    const RangeCopy c{source, target, nullptr, nullptr, maps ? &*maps : nullptr};
    duplicateText(c, 0);
    if (target->characterCount() != source->characterCount()) {
        tables->detachStory(made, reason, nullptr);
        return StoryRef();
    }
    return made;
}

int32_t copyStoryAcrossDocuments(ItemObject* sourceBox, ItemObject* targetBox) {
    Story* source = storyOfBox(sourceBox);
    if (!source || !targetBox) return kApiNoObject;
    // Seeded, so that the copy of an empty text starts with the document's first styles
    // rather than with whatever record 0 of the target's tables holds.
    return duplicateBoxText(sourceBox, source, targetBox, 0, false, true, true);
}
