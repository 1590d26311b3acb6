#include "text/story_module_entries.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "items/anchored_items.h"
#include "items/item_module_hooks.h"
#include "items/item_object.h"
#include "items/item_predicates.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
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

Story* validStory(Handle ref) { return ref ? storyOf(ref) : nullptr; }

bool bufferBusy(const Story* story) { return story->buffer() && story->buffer()->listeners().isLocked(); }

// Stories the walks hand out: those held by more than undo records.
bool walkable(const TextAttributeTables* tables, StoryRef story) {
    return story && !tables->storyHasOnlyReason(story, kReasonTemporaryHold);
}

// The model whose tables hold the story: its document's, else its project's.
DocumentModel* modelOfStory(const Story* story) {
    TextBufferRegistry* registry = story->textStore();
    if (!registry) return nullptr;
    if (DocumentRecord* record = registry->documentRecord()) return record->model;
    if (ProjectObject* project = registry->project()) return &project->model;
    return nullptr;
}

// One side of a copy between documents, as the resource mapping reads it.
TextCopyDocument copyDocumentOfStory(const Story* story) {
    TextCopyDocument side;
    if (DocumentModel* model = modelOfStory(story)) {
        side.tables = model->resourceTables;
        side.colours = model->colourTable;
    }
    side.fontList1 = story->tables()->fontList1();
    side.fontList2 = story->tables()->fontList2();
    return side;
}

// Where a hook handler's text is: the caller's unless a handler set replaced and named
// a block of its own (made with PtrNew, which the program disposes).
template <class Unit>
struct InsertionText {
    const Unit* text;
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
    const CharacterAttributes savedTyping = story->typingAttributes();
    const int32_t savedStyle = story->characterStyleId();
    const bool raisedOnEntry = insertionHooksRaised;
    auto restoreTyping = [&] {
        story->typingAttributes() = savedTyping;
        story->setCharacterStyleId(savedStyle);
    };
    if (attributes) {
        story->typingAttributes() = attributes->attributes;
        story->setCharacterStyleId(attributes->styleId);
    }

    InsertionText<Unit> source{text, count};
    StoryInsertionBlock block;
    // The block names the caller's text by an object reference, made for the call when
    // the text has none.
    bool textHadRef = true;
    ObjectRef textRef = 0;
    bool raised = false;
    if (!raisedOnEntry && countHookHandlers(beforeHook) > 0) {
        raised = true;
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
        if (block.text == textRef) block.replaced = 0;
        // A text of the handler's own is taken only as a block it hands over, whose size
        // bounds what is read of it.
        if (block.replaced) {
            if (void* replacement = ObjectFromRef(block.text)) {
                source = {static_cast<const Unit*>(replacement), PtrSize(replacement) / int32_t(sizeof(Unit)),
                          replacement};
            } else {
                source = {nullptr, 0};
            }
        }
        position = std::clamp(block.position, 0, story->characterCount());
        count = std::min(block.count, source.limit);
    }
    auto raiseAfter = [&] {
        if (raisedOnEntry || !raised || countHookHandlers(afterHook) <= 0) return;
        block.hook = afterHook;
        block.reserved = 0;
        block.cancel = 1;
        callHookHandlers(kHookAllModules, afterHook, &block, 0, nullptr);
    };
    auto finish = [&] {
        if (source.replacement) {
            ObjectRefRelease(source.replacement);
            PtrDisposeClear(&source.replacement);
        }
        if (!textHadRef) ObjectRefRelease(text);
    };
    if ((raised && block.cancel) || count <= 0 || !source.text) {
        restoreTyping();
        if (afterOnCancel) raiseAfter();
        finish();
        return 0;
    }
    if (raised) {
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
        std::vector<uint16_t> wide(source.text, source.text + count);
        story->insertText(position, count, wide.data());
    } else {
        story->insertText(position, count, source.text);
    }
    story->textStore()->setMode(kTextRegistryChanged);

    insertionHooksRaised = raisedOnEntry;
    raiseAfter();
    finish();
    endUndoAction();
    guard.reset();
    if (attributes) restoreTyping();
    return lastErrorCode();
}

// The checks shared by both text readers.
int32_t checkTextRead(ApiCall& call, const Story* story, int32_t position, int32_t count, const void* out) {
    if (!story) return call.fail(kApiNoObject);
    const int32_t n = story->characterCount();
    if (position < 0 || position > n) return call.fail(kApiOutOfRange);
    if (count < 0 || count > n - position) return call.fail(kOutMissing);
    if (!out) return call.fail(kThirdMissing);
    return 0;
}

// A story created by one of the creators, or 12 set without a report.
int32_t createdOrRefused(StoryRef made, Handle* out) {
    *out = made;
    if (made) return 0;
    setLastError(kApiStorageFailure);
    return kApiStorageFailure;
}

}  // namespace

// ---- TypingAttributesGuard ----

TypingAttributesGuard::TypingAttributesGuard(Story* story) {
    TextBuffer* buffer = story->buffer();
    TextBufferRegistry* registry = story->textStore();
    if (!buffer || !registry) return;
    for (TextBufferSharer* s = registry->nextSharer(buffer, nullptr); s; s = registry->nextSharer(buffer, s)) {
        Story* sharer = storyOf(Handle::fromRef(s->storyRef()));
        if (!sharer) continue;
        saved_.emplace(sharer, Saved{sharer->typingAttributes(), sharer->characterStyleId()});
        sharer->typingAttributes() = story->typingAttributes();
        sharer->setCharacterStyleId(story->characterStyleId());
    }
}

TypingAttributesGuard::~TypingAttributesGuard() {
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
    std::vector<uint16_t> text(static_cast<size_t>(count));
    if (copyStoryText(story->buffer(), position, count, text.data()) != count) return 0;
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
    if (bufferBusy(story)) return kApiLocked;
    return insertUnits(story, position, count, text, attributes, kHookInsertingStoryText, kHookInsertedStoryText,
                       false);
}

int32_t insertStoryBytes(Handle ref, int32_t position, int32_t count, const uint8_t* text,
                         const CharacterAttributeBlock* attributes) {
    ApiCall call;
    Story* story = validStory(ref);
    if (!story || position < 0 || position > story->characterCount()) return call.fail(kApiNoObject);
    if (!text) return call.fail(kOutMissing);
    if (bufferBusy(story)) return call.fail(kApiLocked);
    return insertUnits(story, position, count, text, attributes, kHookInsertingStoryBytes, kHookInsertedStoryBytes,
                       true);
}
