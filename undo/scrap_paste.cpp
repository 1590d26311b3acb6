#include "undo/scrap_paste.h"

#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_paste.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_import.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_selection.h"
#include "text/stories/storage_checks.h"
#include "text/stories/story.h"
#include "toolbox/api_error.h"
#include "toolbox/clipboard.h"
#include "undo/box_contents.h"
#include "undo/story_text_model.h"
#include "undo/undo_stack.h"

namespace {

// The undo action of text pasted into a box, the same as the text code's own pastes.
constexpr int16_t kPasteTextUndoKind = 1;
constexpr uint16_t kParagraphEnd = 13;

// The scrap's mark on the clipboard, or -1 when the clipboard holds newer data.
int32_t scrapMark() {
    int32_t mark = -1;
    if (!OpenClipboard(0)) return mark;
    Handle data = GetClipboardData(scrapMarkFormat());
    if (data && HandleSize(data) >= 1) mark = HandleAs<uint8_t>(data)[0];
    CloseClipboard();
    return mark;
}

DocumentRecord* scrapDocument() {
    return documentTableBuilt() ? documentTable().documentAtIndex(scrapDocumentIndex) : nullptr;
}

// The clipboard's 16-bit text as a story keeps it; false when it holds none.
bool clipboardStoryText(std::u16string* out) {
    if (!OpenClipboard(0)) return false;
    Handle data = GetClipboardData(kClipUnicodeText);
    // The handle's own size bounds the text, whatever terminator it has or lacks; a
    // terminator ends it.
    if (data) *out = storyTextOfClipboardText(HandleAs<char16_t>(data), size_t(HandleSize(data)) / sizeof(char16_t));
    CloseClipboard();
    return data != nullptr;
}

// The clipboard's text over the selection of the box's story, in the story's typing
// attributes, as one undo step.
int32_t pasteClipboardText(ItemObject* box, Story* story) {
    ApiCall call;
    std::u16string text;
    if (!clipboardStoryText(&text)) return kNothingToPaste;
    if (story->bufferBusy()) return call.fail(kApiLocked);
    const int32_t count = int32_t(text.size());
    if (count > 0 && !enoughMemoryFor(-count, true)) return call.fail(kApiStorageFailure);
    hideTextSelection(box);
    const bool ownAction = !openUndoAction();
    const bool opened = beginUndoAction(kPasteTextUndoKind, 0) == 1 && ownAction;
    const int32_t start = story->selectionStart(), end = story->selectionEnd();
    if (end > start) {
        uint8_t deleted = 0;
        deleteTextRange(story->ref(), start, end, 0, 0, &deleted);
    }
    // Modules see another program's text before it goes in, as they see copied text.
    if (!modulesLetTextPaste(story, nullptr, start)) {
        endUndoAction();
        showTextSelection(box);
        return call.fail(kApiStorageFailure);
    }
    if (count > 0 && !story->insertText(start, count, reinterpret_cast<const uint16_t*>(text.data()))) {
        // Nothing went in (memory ran out): the step goes back whole, the selection's text
        // with it, and the user hears why.
        if (!takeBackUndoAction(opened)) setStorySelection(story->ref(), start, start, 1);
        showTextSelection(box);
        return call.fail(kApiStorageFailure);
    }
    const int32_t caret = start + count;
    setStorySelection(story->ref(), caret, caret, 1);
    endUndoAction();
    showTextSelection(box);
    return 0;
}

}  // namespace

std::u16string storyTextOfClipboardText(const char16_t* text, size_t count) {
    std::u16string out;
    if (!text) return out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char16_t c = text[i];
        // The text ends at its terminator; what the handle holds past it is not text.
        if (c == 0) break;
        if (c == u'\r') {
            out.push_back(char16_t(kParagraphEnd));
            if (i + 1 < count && text[i + 1] == u'\n') ++i;
        } else if (c == u'\n') {
            out.push_back(char16_t(kParagraphEnd));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int16_t scrapKind() {
    DocumentRecord* scrap = scrapDocument();
    if (!scrap || !clipboardSlotBox(kScrapCopySpread)) return kScrapKindClipboard;
    switch (scrapMark()) {
        case kScrapMarkItem: return kScrapKindCopy;
        case kScrapMarkText: return kScrapKindText;
        default: return kScrapKindClipboard;
    }
}

int32_t pasteScrapIntoStory(DocumentIndex index, int16_t mode) {
    ApiCall call;
    DocumentRecord* scrap = scrapDocument();
    ItemObject* copy = index == scrapDocumentIndex && scrap ? clipboardSlotBox(kScrapCopySpread) : nullptr;
    if (!copy) return call.fail(kApiNoObject);
    return pasteScrapIntoTextBox(scrap->documentId, mode);
}

int32_t pasteIntoItem(ItemObject* item) {
    if (!item) return kNothingToPaste;
    if (item->kind == kItemPictureBox) return pasteClipboardPicture(false, false);
    Story* story = item->kind == kItemTextBox && pendingTool == kContentTool ? textBoxStory(item) : nullptr;
    if (!story) return kNothingToPaste;
    ItemObject* copy = scrapKind() == kScrapKindText ? clipboardSlotBox(kScrapCopySpread) : nullptr;
    if (copy && copy->kind == kItemTextBox) return pasteText(item, kClipboardSystemSlot, 0, copy);
    return pasteClipboardText(item, story);
}
