/*
 * Gives add-on modules a flat set of calls on stories: finding and walking them, creating and
 * holding them, and reading, inserting and copying their text. An entry on a story turns its
 * Handle into a Story with validStory, refuses bad arguments, and then works through the story's
 * tables, buffer or registry. Both insertion entries meet in insertUnits, which raises the hooks,
 * sets the typing attributes and edits inside one undo action. A range copy is a series of
 * insertStoryText calls, so its pieces pass the same hooks and undo handling. Typing attributes
 * are the working state between these steps: they are set just before text goes in.
 */
#include "text/story_module_entries.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "items/anchored_items.h"
#include "items/item_module_hooks.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_selection.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/module_data_lists.h"
#include "text/stories/storage_checks.h"
#include "text/stories/story.h"
#include "text/stories/story_cursor.h"
#include "text/stories/story_operations.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "text/text_resource_copy.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"

namespace {

// Error-pair codes of the entries that name them by position.
constexpr int32_t kOutMissing = kApiMissingArgument1;
constexpr int32_t kThirdMissing = kApiMissingArgument2;
constexpr int32_t kDestinationInvalid = 7;
constexpr int32_t kPositionOutside = 8;
// The answer of storiesOfBufferApi when the handle cannot be resized.
constexpr int32_t kHandleNotResized = 1;
// The undo action an insertion runs in.
constexpr int16_t kInsertionUndoKind = 1;
// The recomposition mode of a paragraph given a new format.
constexpr int16_t kRecomposeMode = 2;
// Range copies: pieces of this many characters above it, one piece up to it, and small
// pieces below the second bound.
constexpr int32_t kLargePiece = 4096;
constexpr int32_t kSinglePieceLimit = 512;
constexpr int32_t kSmallPiece = 256;

// 1 while an insertion whose before-hook was raised is carried out: insertions it sets
// off raise no hooks of their own.
bool insertionHooksRaised = false;

// Null stands for both an unset ref and one that names no story, so callers need a single test.
Story* validStory(Handle ref) { return ref ? storyOf(ref) : nullptr; }


// Stories the walks hand out: those held by more than undo records.
bool walkable(const TextAttributeTables* tables, StoryRef story) {
    // The null test comes first because an iterator may stand on an entry without a story.
    return story && !tables->storyHasOnlyReason(story, kReasonTemporaryHold);
}

// Where a hook handler's text is: the caller's unless a handler set replaced and named
// a block of its own (made with PtrNew, which the program disposes).
template <class Unit>
struct InsertionText {
    const Unit* text;
    // For the caller's text this is the count passed in, so a handler that raises the count
    // without supplying a text cannot make the insertion read past the caller's array.
    int32_t limit;        // the units the text holds
    void* replacement = nullptr;
};

// The common body of both insertions (the checks done): the before-hook, the insertion
// inside one undo action and the after-hook. afterOnCancel: the after-hook is raised
// also when nothing was inserted.
template <class Unit>
int32_t insertUnits(Story* story, int32_t position, int32_t count, const Unit* text,
                    const CharacterAttributeBlock* attributes, int16_t beforeHook, int16_t afterHook,
                    bool afterOnCancel) {
    // Taken before the caller's attributes or a handler's changes go in, so restoreTyping brings
    // back what the story had on entry.
    const CharacterAttributes savedTyping = story->typingAttributes();
    const int32_t savedStyle = story->characterStyleId();
    const bool raisedOnEntry = insertionHooksRaised;
    auto restoreTyping = [&] {
        story->typingAttributes() = savedTyping;
        story->setCharacterStyleId(savedStyle);
    };
    // Set before the block is filled, so the handlers see the attributes the text would really
    // get, not the story's former ones.
    if (attributes) {
        story->typingAttributes() = attributes->attributes;
        story->setCharacterStyleId(attributes->styleId);
    }

    InsertionText<Unit> source{text, count};
    StoryInsertionBlock block;
    // The block names the caller's text by an object reference, made for the call when
    // the text has none.
    bool textHadRef = true;
    // Stays 0, with textHadRef true, when no hook is raised; finish then has nothing to release.
    ObjectRef textRef = 0;
    bool raised = false;
    // A nested insertion skips this whole part: its position, count and text are used exactly as
    // passed, and its after-hook stays silent too.
    if (!raisedOnEntry && countHookHandlers(beforeHook) > 0) {
        raised = true;
        // Asked before ObjectRefOf, which gives the text a ref if it has none; asked afterwards,
        // the answer could no longer tell whether the ref has to be released.
        textHadRef = ObjectHasRef(text);
        textRef = ObjectRefOf(text);
        block.hook = beforeHook;
        block.story = story->ref().ref();
        block.attributes = story->typingAttributes();
        block.styleId = int16_t(story->characterStyleId());
        block.position = position;
        block.count = count;
        block.text = textRef;
        callHookHandlers(kHookAllModules, beforeHook, &block, 0, nullptr);
        // A handler that sets replaced but leaves the caller's ref in place has handed over
        // nothing. Clearing the flag keeps finish from disposing the caller's text.
        if (block.text == textRef) block.replaced = 0;
        // A text of the handler's own is taken only as a block it hands over, whose size
        // bounds what is read of it.
        if (block.replaced) {
            // The handler's block becomes ours here and finish disposes it. Its size sets the
            // limit in units: a 10-byte block holds 5 UTF-16 units or 10 bytes of 8-bit text.
            if (void* replacement = ObjectFromRef(block.text)) {
                source = {static_cast<const Unit*>(replacement), PtrSize(replacement) / int32_t(sizeof(Unit)),
                          replacement};
            } else {
                // A ref that resolves to nothing leaves a null text, which the test before the
                // edit treats as nothing to insert.
                source = {nullptr, 0};
            }
        }
        // The block's 32-bit fields are not aligned: read them by value.
        const int32_t blockPosition = block.position, blockCount = block.count;
        // The character count is read again because handlers ran since the entry checked the
        // position. In a story of 20 characters a block position of 35 becomes 20 and -3 becomes
        // 0.
        position = std::clamp(blockPosition, 0, story->characterCount());
        // Only the upper side is bounded here; a negative count passes through and is caught by
        // the count <= 0 test. A count of 8 with a 5-unit replacement becomes 5.
        count = std::min(blockCount, source.limit);
    }
    // Sends the block as the before-hook left it; the clamped position and count are not written
    // back. Without a raised before-hook the block was never filled, so no after-hook follows.
    auto raiseAfter = [&] {
        if (raisedOnEntry || !raised || countHookHandlers(afterHook) <= 0) return;
        block.hook = afterHook;
        block.reserved = 0;
        block.cancel = 1;
        callHookHandlers(kHookAllModules, afterHook, &block, 0, nullptr);
    };
    // Must run after raiseAfter, because the block still names the text by its ref until then. The
    // ref is released before the block itself is disposed.
    auto finish = [&] {
        if (source.replacement) {
            ObjectRefRelease(source.replacement);
            PtrDisposeClear(&source.replacement);
        }
        if (!textHadRef) ObjectRefRelease(text);
    };
    // The cancel byte counts only when the hook was raised. All three cases leave before
    // beginUndoAction, so an insertion of nothing leaves no undo action behind.
    if ((raised && block.cancel) || count <= 0 || !source.text) {
        restoreTyping();
        if (afterOnCancel) raiseAfter();
        finish();
        return 0;
    }
    if (raised) {
        // The handlers may have changed the attributes and style id in the block, so they are
        // copied back to the story before the text takes its format from them.
        story->typingAttributes() = block.attributes;
        story->setCharacterStyleId(block.styleId);
        insertionHooksRaised = true;
    }

    // Text typed where the run before it ends its module data list would carry the list
    // into every sharing story; the guard gives them the inserting story's attributes.
    std::optional<TypingAttributesGuard> guard;
    const StyleCharacterAttributes& typing = story->typingAttributes();
    if (typing.words48[0] != 0 && !story->handleListContinuesAt(position)) guard.emplace(story);
    adjustRangeForModules(story, &position, nullptr, true);

    beginUndoAction(kInsertionUndoKind, 0);
    if (typing.values16[3] != 0) story->countFieldCharacters(count);
    if constexpr (sizeof(Unit) == 1) {
        // Each byte is zero-extended, so 0xE9 becomes 0x00E9; no character set conversion takes
        // place.
        std::vector<uint16_t> wide(source.text, source.text + count);
        story->insertText(position, count, wide.data());
    } else {
        story->insertText(position, count, source.text);
    }
    story->textStore()->setMode(kTextRegistryChanged);

    // Put back before the after-hook, so that insertions made by its handlers raise hooks of their
    // own again. In a nested insertion the saved value is true and the flag stays set for the
    // outer one.
    insertionHooksRaised = raisedOnEntry;
    raiseAfter();
    finish();
    endUndoAction();
    // The guard goes first. If its walk included the inserting story, it saved that story's
    // attributes as they stood for the insertion, and ending it after restoreTyping would put
    // those back over the entry state.
    guard.reset();
    if (attributes) restoreTyping();
    // An error set while the text went in becomes the result, although the undo action has been
    // closed normally.
    return lastErrorCode();
}

// The checks shared by both text readers.
int32_t checkTextRead(ApiCall& call, const Story* story, int32_t position, int32_t count, const void* out) {
    if (!story) return call.fail(kApiNoObject);
    const int32_t n = story->characterCount();
    // The position just behind the last character is allowed; only a count of 0 passes with it.
    if (position < 0 || position > n) return call.fail(kApiOutOfRange);
    // Compared by subtraction, since position + count could overflow. With 10 characters and
    // position 7, a count of 3 passes and 4 is refused.
    if (count < 0 || count > n - position) return call.fail(kOutMissing);
    // Required even for a count of 0.
    if (!out) return call.fail(kThirdMissing);
    return 0;
}

// A story created by one of the creators, or 12 set without a report.
int32_t createdOrRefused(StoryRef made, Handle* out) {
    *out = made;
    // The out argument is written before this test, so after a refusal the caller holds a null
    // story and not an old value.
    if (made) return 0;
    setLastError(kApiStorageFailure);
    return kApiStorageFailure;
}

}  // namespace

// ---- TypingAttributesGuard ----

TypingAttributesGuard::TypingAttributesGuard(Story* story) {
    TextBuffer* buffer = story->buffer();
    TextBufferRegistry* registry = story->textStore();
    // With nothing saved the destructor does nothing, so a guard on a story without a buffer or
    // registry has no effect.
    if (!buffer || !registry) return;
    for (TextBufferSharer* s = registry->nextSharer(buffer, nullptr); s; s = registry->nextSharer(buffer, s)) {
        Story* sharer = storyOf(Handle::fromRef(s->storyRef()));
        if (!sharer) continue;
        // The old state is saved before it is overwritten. emplace keeps the first entry, so a
        // story met twice in the walk would still get back its original attributes.
        saved_.emplace(sharer, Saved{sharer->typingAttributes(), sharer->characterStyleId()});
        sharer->typingAttributes() = story->typingAttributes();
        sharer->setCharacterStyleId(story->characterStyleId());
    }
}

TypingAttributesGuard::~TypingAttributesGuard() {
    // The map holds plain pointers, so the sharing stories must outlive the guard.
    for (auto& [story, saved] : saved_) {
        story->typingAttributes() = saved.attributes;
        story->setCharacterStyleId(saved.styleId);
    }
}

// ---- Reading text ----

int32_t copyStoryTextApi(Handle ref, int32_t position, int32_t count, uint16_t* out) {
    ApiCall call;
    Story* story = validStory(ref);
    if (int32_t code = checkTextRead(call, story, position, count, out)) return code;
    copyStoryText(story->buffer(), position, count, out);
    return 0;
}

int32_t copyStoryTextBytesApi(Handle ref, int32_t position, int32_t count, uint8_t* out) {
    ApiCall call;
    Story* story = validStory(ref);
    if (int32_t code = checkTextRead(call, story, position, count, out)) return code;
    // The text is read into a UTF-16 buffer first, so the caller's array needs room for count
    // bytes only.
    std::vector<uint16_t> text(static_cast<size_t>(count));
    // A short read leaves the caller's array untouched.
    if (copyStoryText(story->buffer(), position, count, text.data()) != count) return 0;
    // Characters above 0xFF lose their high byte: 0x20AC arrives as 0xAC.
    for (int32_t i = 0; i < count; ++i) out[i] = uint8_t(text[size_t(i)] & 0xFF);
    return 0;
}

// ---- Inserting ----

int32_t insertStoryText(Handle ref, int32_t position, int32_t count, const uint16_t* text,
                        const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (position < 0 || position > story->characterCount()) return call.fail(kApiOutOfRange);
    if (count < 0) return call.fail(kOutMissing);
    if (!text) return call.fail(kThirdMissing);
    // Returned as it is: modules retry a busy buffer later.
    if (story->bufferBusy()) return kApiLocked;
    // The last argument keeps the after-hook silent when a handler cancels or nothing is left to
    // insert; the 8-bit entry passes true and raises it even then.
    return insertUnits(story, position, count, text, attributes, kHookInsertingStoryText, kHookInsertedStoryText,
                       false);
}

int32_t insertStoryBytes(Handle ref, int32_t position, int32_t count, const uint8_t* text,
                         const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* story = validStory(ref);
    // A negative count is not refused here; insertUnits treats it like 0 and inserts nothing,
    // unless a handler supplies a positive count.
    if (!story || position < 0 || position > story->characterCount()) return call.fail(kApiNoObject);
    if (!text) return call.fail(kOutMissing);
    if (story->bufferBusy()) return call.fail(kApiLocked);
    return insertUnits(story, position, count, text, attributes, kHookInsertingStoryBytes, kHookInsertedStoryBytes,
                       true);
}

// ---- Tables, ids and walking ----

int32_t documentTextTablesApi(int32_t documentId, TextAttributeTables** tables) {
    ApiCall call;
    DocumentRecord* record = layoutRecordOfId(documentId);
    if (!record) return call.fail(kApiNoObject);
    if (!tables) return call.fail(kApiOutOfRange);
    *tables = documentTextAttributeTables(*record);
    return 0;
}

int32_t projectTextTablesApi(int32_t projectId, TextAttributeTables** tables) {
    ApiCall call;
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (!tables) return call.fail(kApiOutOfRange);
    *tables = project->model.textAttributeTables;
    return 0;
}

int32_t storyByIdApi(int32_t id, TextAttributeTables* tables, Handle* story) {
    ApiCall call;
    if (id == -1) return call.fail(kApiNoObject);
    if (!tables) return call.fail(kApiOutOfRange);
    if (!story) return call.fail(kOutMissing);
    *story = tables->storyById(uint32_t(id));
    return 0;
}

int32_t storyIdApi(Handle ref, int32_t* id) {
    ApiCall call;
    // Set before the ref is checked, so a failure for an invalid story also names the ref that
    // caused it.
    setLastErrorObject(ref.ref());
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!id) return call.fail(kApiOutOfRange);
    *id = int32_t(story->storyId());
    return 0;
}

int32_t storyTablesApi(Handle ref, TextAttributeTables** tables) {
    ApiCall call;
    setLastErrorObject(ref.ref());
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!tables) return call.fail(kApiOutOfRange);
    *tables = story->tables();
    return 0;
}

int32_t firstStoryApi(TextAttributeTables* tables, Handle* story) {
    ApiCall call;
    if (!tables) return call.fail(kApiNoObject);
    if (!story) return call.fail(kApiOutOfRange);
    *story = StoryRef();
    // Scans from the start of the map, so the cost grows with the number of leading stories held
    // only temporarily.
    for (const auto& [ref, uses] : tables->storyUses())
        if (walkable(tables, ref)) {
            *story = ref;
            break;
        }
    return 0;
}

int32_t nextStoryApi(Handle ref, Handle* next) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!next) return call.fail(kApiOutOfRange);
    *next = StoryRef();
    TextAttributeTables* tables = story->tables();
    // Both the cursor and the iterator are owned here. The iterator is declared second and so
    // destroyed first, while its cursor still exists.
    std::unique_ptr<StoryCursor> cursor(tables->newCursor());
    std::unique_ptr<StoryIterator> it(cursor ? cursor->at(ref) : nullptr);
    // Without an iterator the walk ends with a null story and success, just as it does behind the
    // last story.
    if (!it) return 0;
    // Advances before the first test, since the iterator starts on the given story itself. The ref
    // came by value, so a caller may pass the same variable as input and output.
    for (it->advance(); !it->atEnd(); it->advance())
        if (walkable(tables, it->current())) {
            *next = it->current();
            break;
        }
    return 0;
}

int32_t previousStoryApi(Handle ref, Handle* previous) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!previous) return call.fail(kApiOutOfRange);
    *previous = StoryRef();
    TextAttributeTables* tables = story->tables();
    std::unique_ptr<StoryCursor> cursor(tables->newCursor());
    std::unique_ptr<StoryIterator> it(cursor ? cursor->at(ref) : nullptr);
    if (!it) return 0;
    // Mirrors nextStoryApi: stepping back from the first story also shows as atEnd, which leaves
    // the null answer in place.
    for (it->stepBack(); !it->atEnd(); it->stepBack())
        if (walkable(tables, it->current())) {
            *previous = it->current();
            break;
        }
    return 0;
}

// ---- Creating and holding stories ----

int32_t newStoryApi(TextAttributeTables* tables, Handle* story, uint32_t reason) {
    ApiCall call;
    if (!tables) return call.fail(kApiNoObject);
    if (!story) return call.fail(kApiOutOfRange);
    StoryRef made;
    // An ApiError must not leave the entry; it becomes a null ref, which createdOrRefused turns
    // into the storage failure code.
    try {
        made = tables->createStory(true, reason, nullptr, nullptr);
    } catch (const ApiError&) {
        made = StoryRef();  // no story id left
    }
    return createdOrRefused(made, story);
}

int32_t copyStoryApi(Handle ref, uint32_t reason, Handle* copy) {
    ApiCall call;
    setLastErrorObject(ref.ref());
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!copy) return call.fail(kOutMissing);
    StoryRef made;
    try {
        // Goes through the story's own tables, so the copy belongs to the same tables as its
        // source.
        made = story->tables()->copyStory(ref, reason, nullptr);
    } catch (const ApiError&) {
        made = StoryRef();
    }
    return createdOrRefused(made, copy);
}

int32_t shareStoryApi(Handle ref, Handle* copy, uint32_t reason) {
    ApiCall call;
    setLastErrorObject(ref.ref());
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!copy) return call.fail(kApiOutOfRange);
    StoryRef made;
    try {
        made = story->tables()->shareStory(ref, reason, nullptr);
    } catch (const ApiError&) {
        made = StoryRef();
    }
    return createdOrRefused(made, copy);
}

int32_t detachStoryApi(Handle ref, uint32_t reason) {
    ApiCall call;
    setLastErrorObject(ref.ref());
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    // A hold the story does not have under the reason would take another holder's use
    // (the story could go while its boxes still show it).
    if (!story->tables()->storyHasReason(ref, reason)) return call.fail(kApiOutOfRange);
    // Drops one use only; if the story has further uses under this reason, those stay.
    story->tables()->detachStory(ref, reason, nullptr);
    return 0;
}

int32_t linkBoxToStoryApi(ItemObject* box, Handle ref) {
    ApiCall call;
    if (!box) return call.fail(kApiNoObject);
    setLastErrorObject(ref.ref());
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiOutOfRange);
    // Tests the story the box shows now, not the one to be linked. A box without a story passes.
    if (Story* current = storyOf(storyRefOfTextBox(box)))
        if (current->listeners().isBusy()) return call.fail(kApiLocked);
    // These two answer without the error pair.
    if (story->tables() != textAttributeTablesOfItem(box)) return kApiNoObject;
    // Only a text box shows a story; another item is refused as the link would be.
    const StoryRef holder = ref;
    if (box->kind != kItemTextBox || !linkBoxToStory(&holder, box)) return kApiOutOfRange;
    return 0;
}

int32_t storyHasReasonApi(Handle ref, uint32_t reason, uint8_t* answer) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!answer) return call.fail(kOutMissing);
    *answer = story->tables()->storyHasReason(ref, reason) ? 1 : 0;
    return 0;
}

int32_t storyBufferSharedApi(Handle ref, uint8_t* answer) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!answer) return call.fail(kApiOutOfRange);
    TextBufferRegistry* registry = story->textStore();
    *answer = registry && story->buffer() && registry->isShared(story->buffer()) ? 1 : 0;
    return 0;
}

int32_t storiesOfBufferApi(Handle ref, Handle out) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    TextBufferRegistry* registry = story->textStore();
    TextBuffer* buffer = story->buffer();
    // Collected first, so that the handle is resized once to its final size.
    std::vector<uint32_t> refs;
    if (registry && buffer)
        for (TextBufferSharer* s = registry->nextSharer(buffer, nullptr); s; s = registry->nextSharer(buffer, s))
            refs.push_back(s->storyRef());
    // Three sharers give 12 bytes. Without a registry or buffer the list is empty, the handle
    // shrinks to 0 bytes and the call still succeeds.
    if (HandleSetSizeChecked(out, int32_t(refs.size() * sizeof(uint32_t))) != noErr) return kHandleNotResized;
    // The handle is dereferenced only after the resize, which may have moved its block.
    std::copy(refs.begin(), refs.end(), HandleAs<uint32_t>(out));
    return 0;
}

// ---- Anchored items ----

int32_t anchoredItemInRangeApi(Handle ref, int32_t from, int32_t to, ItemObject** item, int32_t* position) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story) return call.fail(kApiNoObject);
    const int32_t n = story->characterCount();
    // Replaced before the order test: in a story of 10 characters, from 3 and to 0 search up to
    // 10. In an empty story to stays 0, so from 0 is then refused.
    if (to == 0) to = n;
    if (from >= to) return call.fail(kApiOutOfRange);
    if (to > n) return call.fail(kOutMissing);
    if (!item) return call.fail(kThirdMissing);
    *item = nullptr;
    TextAttributeTables* tables = story->tables();
    if (n == 0 || !tables->storyIsUnused(ref)) return 0;
    // The box of the chain that holds from.
    const std::set<ItemObject*>& attached = tables->attachedItems(story);
    if (attached.empty()) return 0;
    ItemObject* box = *attached.begin();
    while (box->nextBox && boxStartComposed(box->nextBox, 0) <= from) box = box->nextBox;
    // Spares the run search when the box has no anchors. Later boxes of the chain are not tried.
    if (textBoxAnchorCount(box) == 0) return 0;
    // A from before the text searches from its start.
    int32_t found = std::max(from, 0);
    uint32_t foundClass = 0;
    if (!story->nextRunBoundary(&found, 1, kRunClassAnchoredItem, &foundClass, to)) return 0;
    ItemObject* anchored = findAnchoredItemAt(story, found, box);
    if (!anchored) return 0;
    const int32_t anchor = findAnchorPosition(ref, anchored);
    if (anchor < from || anchor > to) return 0;
    *item = anchored;
    if (position) *position = anchor;
    return 0;
}

// ---- Copying a range ----

int32_t storyCopyPieceSize(int32_t n) {
    // For example, 5000 characters move in pieces of 4096, 600 in one piece of 600, and 512 in
    // pieces of 256. Run and paragraph ends can cut the pieces shorter.
    if (n > kLargePiece) return kLargePiece;
    if (n > kSinglePieceLimit) return n;
    return kSmallPiece;
}

void copyStoryPieces(Story* source, int32_t from, int32_t to, Story* destination, int32_t position, int32_t pieceSize,
                     std::vector<int32_t>* pieces) {
    // Whether the first copied paragraph starts one of its own or continues the one at
    // the insertion point (its format is then the destination's).
    bool continuesParagraph = position > 0 && !isParagraphEnd(destination->characterAt(position - 1));
    // Needed only between different tables, where ids and references of the source mean nothing to
    // the destination. Within the same tables the map stays null and formats are taken as they
    // are.
    std::optional<TextResourceCopy> maps;
    if (source->tables() != destination->tables())
        maps.emplace(copyDocumentOfStory(source), copyDocumentOfStory(destination));
    TextResourceCopy* map = maps ? &*maps : nullptr;
    FormatRecords& destinationRecords = destination->tables()->formatRecords();
    TextBufferRegistry* destinationRegistry = destination->textStore();

    // Inserting into the source's own buffer moves the text after the insertion point:
    // source positions are kept as they were and read where the text moved.
    const bool sameText = source->buffer() == destination->buffer();
    const int32_t insertStart = position;
    int32_t inserted = 0;
    // Copying [0, 6) to position 4 of the same text: after the first 4 characters went in, source
    // position 4 is read at 8, while positions below 4 stay where they were.
    auto current = [&](int32_t q) { return sameText && q >= insertStart ? q + inserted : q; };

    // At least one character long, so a pieceSize of 0 or less still makes progress.
    std::vector<uint16_t> piece(static_cast<size_t>(std::max(pieceSize, 1)));
    // q counts in the source as it was before the copy; p is where that character stands now.
    for (int32_t q = from; q < to;) {
        const int32_t p = current(q);
        int32_t runStart;
        // Looked up anew for each piece, because an insertion into the same text can shift run
        // indexes and starts.
        const int32_t run = source->runAtPosition(p, &runStart, true);
        const int32_t runEnd = runStart + source->characterRun(run).length;
        int32_t paragraphRun = 0;
        const int32_t paragraphStart = source->readRunAt(p, &paragraphRun);
        const int32_t paragraphEnd = paragraphStart + source->paragraphRun(paragraphRun).length;
        // With 900 characters left, a 256-character buffer, 80 to the run end and 50 to the
        // paragraph end, the piece is 50 long. A piece thus has one character format and lies in
        // one paragraph.
        int32_t k = std::min({to - q, int32_t(piece.size()), runEnd - p, paragraphEnd - p});
        // Once text has gone in, the source on either side of the insertion point is no longer
        // adjacent. A piece reaching across it would read the inserted copy.
        if (sameText && q < insertStart) k = std::min(k, insertStart - q);
        // Also keeps the loop from standing still on a piece of length 0. Pieces already inserted
        // remain.
        if (k <= 0 || copyStoryText(source->buffer(), p, k, piece.data()) != k) break;

        int32_t heldRecord = -1;
        // The format is set at the first piece and at each run start. Further pieces of a long run
        // go in with the typing attributes still set from its first piece.
        if (q == from || p == runStart) {
            CharacterFormatRecord format;
            source->characterFormatOfRun(run, &format);
            if (map) map->mapCharacterFormat(format);
            if (handleListRef(format) != 0 && map) {
                // The source's module data list is an entry of its own tables: the
                // destination finds or adds a record naming an equal list of its own.
                CharacterFormatRecord candidate = format;
                // Cleared because the reference belongs to the source's tables; the list itself is
                // passed along separately. If no record can be had, the text is copied without a
                // list.
                handleListRef(candidate) = 0;
                int32_t found = 0;
                heldRecord = destinationRecords.findOrAddCharacterFormat(candidate, moduleDataListOfRun(source, run),
                                                                         &found);
                handleListRef(format) =
                    heldRecord >= 0 ? handleListRef(destinationRecords.characterRecord(heldRecord)) : 0;
            }
            destination->typingAttributes() = format.attributes;
            destination->setCharacterStyleId(format.styleId);
            if (destinationRegistry && destination->buffer())
                destinationRegistry->setTypingAttributes(destination->buffer(), format.attributes);
        }
        // The growth is measured, not assumed: a hook handler may change the count. If it cuts a
        // piece of 50 to 20, position moves by 20 while q still moves by 50.
        const int32_t before = destination->characterCount();
        // Null attributes make the insertion use the typing attributes set above.
        insertStoryText(destination->ref(), position, k, piece.data(), nullptr);
        // Given back only after the insertion, so the record and its list stay held while the new
        // text takes the format that names them.
        if (heldRecord >= 0) destinationRecords.releaseCharacterUses(&heldRecord, 1);
        const int32_t added = std::max(destination->characterCount() - before, 0);
        position += added;
        if (sameText) inserted += added;
        q += k;
        if (pieces) pieces->push_back(k);

        // A paragraph cut off by the end of the range has no end character in the copy, so its
        // format is not transferred.
        if (p + k == paragraphEnd && isParagraphEnd(piece[size_t(k - 1)])) {
            // Copying two paragraphs behind "ab" in mid-paragraph: the first joins "ab" and keeps
            // the destination's format, the second takes the source's. At position 0 or behind a
            // paragraph end the first takes the source's too.
            if (continuesParagraph) {
                continuesParagraph = false;
            } else if (added > 0) {
                // The insertion may have moved the source paragraph, so its run is found again
                // from the last copied character. position - 1 is the paragraph end just inserted.
                source->readRunAt(current(q - 1), &paragraphRun);
                const int32_t start = copyParagraphFormatOfRun(source, paragraphRun, destination, position - 1, map);
                destination->tables()->queueStoryRecomposition(destination, start, position, kRecomposeMode);
            }
        }
    }
}

int32_t copyStoryRange(Handle sourceRef, int32_t from, int32_t to, Handle destinationRef, int32_t position) {
    ApiCall call;
    setLastErrorObject(sourceRef.ref());
    Story* source = validStory(sourceRef);
    if (!source) return call.fail(kApiNoObject);
    setLastErrorObject(destinationRef.ref());
    Story* destination = validStory(destinationRef);
    if (!destination) return call.fail(kDestinationInvalid);
    const int32_t n = source->characterCount();
    // The error object is already the destination here, so a bad source range is reported with the
    // destination as its object.
    if (from < 0 || from > n) return call.fail(kApiOutOfRange);
    if (to < from || to > n) return call.fail(kOutMissing);
    if (position < 0 || position > destination->characterCount()) return call.fail(kPositionOutside);
    if (destination->bufferBusy()) return call.fail(kApiLocked);
    int32_t anchor = from;
    uint32_t anchorClass = 0;
    // Tested before anything is inserted, so a range with an anchored item is refused as a whole.
    // An empty range skips the search and copies nothing.
    if ((from < to && source->nextRunBoundary(&anchor, 1, kRunClassAnchoredItem, &anchorClass, to)) ||
        !enoughMemoryFor(-(to - from), true)) {
        setLastError(kApiStorageFailure);
        return kApiStorageFailure;
    }

    copyStoryPieces(source, from, to, destination, position, storyCopyPieceSize(to - from), nullptr);
    return 0;
}
