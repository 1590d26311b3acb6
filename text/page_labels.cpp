/*
 * Turns page numbers into text in one of five formats and finds the label of a page, or of the
 * page that a text box's jump reference names. A jump reference first resolves the box, then the
 * document and page that box stands on, and from there takes the same path as a plain page label.
 * That path prefers the label text the document layer answers and falls back on the formatted
 * number. The buffers passed between these functions hold kPageTextSize bytes, and the String
 * forms wrap such a buffer on the stack.
 */
#include "text/page_labels.h"

#include <cstdio>
#include <cstring>

#include "document/document_index.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"
#include "undo/page_undo_records.h"

namespace {

// Appends text to buffer, cut at kPageTextSize bytes with its zero.
int32_t appendCut(char* buffer, const char* text) {
    // strnlen stops at the last byte, so text that fills the buffer is not extended and its final
    // byte still becomes the zero.
    size_t length = strnlen(buffer, kPageTextSize - 1);
    for (; *text && length < kPageTextSize - 1; ++text) buffer[length++] = *text;
    buffer[length] = 0;
    return static_cast<int32_t>(length);
}

// Whether two bounds overlap (touching edges do not).
bool boundsIntersect(const FixedRect& a, const FixedRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool isTextBox(const ItemObject* item) { return item && item->kind == kItemTextBox; }
bool isChained(const ItemObject* box) { return box->nextBox || box->previousBox; }

// The box a jump reference of the box names, or null.
ItemObject* namedBox(ItemObject* box, int16_t kind) {
    // Tested before the text box check, because an item of another kind can also name its own
    // page.
    if (kind == kJumpOwnPage) return box;
    if (!isTextBox(box)) return nullptr;
    const auto neighbour = [kind](ItemObject* b) { return kind == kJumpNextBox ? b->nextBox : b->previousBox; };
    // At the end of its chain this is null, and the overlap search below is not tried.
    if (isChained(box)) return neighbour(box);
    // A box alone stands for the chained box it overlaps on its page: a continuation
    // note laid over the column it belongs to.
    const int32_t page = itemPageNumber(box);
    FixedRect own;
    itemBounds(*box, &own);
    // The first overlapping chained box decides, even when the neighbour it gives is null.
    for (ItemObject* other = box->next; other; other = other->next) {
        if (!isTextBox(other) || !isChained(other) || itemPageNumber(other) != page) continue;
        FixedRect bounds;
        itemBounds(*other, &bounds);
        if (boundsIntersect(own, bounds)) return neighbour(other);
    }
    return nullptr;
}

}  // namespace

int32_t formatPageNumber(int8_t format, int32_t number, char* buffer) {
    char text[kPageTextSize] = {};
    switch (format) {
    case kPageFormatDecimal:
        std::snprintf(text, sizeof text, "%d", number);
        break;
    case kPageFormatUpperRoman:
    case kPageFormatLowerRoman:
        if (number < 1) break;
        // One M for every full thousand (cut with the buffer), the rest in the document
        // layer's digit groups.
        for (int32_t m = number / 1000, i = 0; m > 0 && i < kPageTextSize - 1; --m, ++i)
            text[i] = format == kPageFormatUpperRoman ? 'M' : 'm';
        // An exact thousand is complete already: 3000 is MMM. For 2014 two Ms stand in text and 14
        // is passed on.
        if (number % 1000)
            appendPageNumber(text, number % 1000,
                             format == kPageFormatUpperRoman ? kNumberingUpperRoman : kNumberingLowerRoman);
        break;
    case kPageFormatUpperLetters:
    case kPageFormatLowerLetters:
        if (number < 1) break;
        appendPageNumber(text, number,
                         format == kPageFormatUpperLetters ? kNumberingUpperLetters : kNumberingLowerLetters);
        break;
    default:
        break;
    }
    return appendCut(buffer, text);
}

void formatPageNumberString(int8_t format, int32_t number, String& out) {
    // Zeroed because formatPageNumber appends to what the buffer holds.
    char buffer[kPageTextSize] = {};
    formatPageNumber(format, number, buffer);
    out = String(buffer);
}

void pageLabel(DocumentRecord& record, int32_t page, char* buffer) {
    buffer[0] = 0;
    // An error clears the buffer and gives no number; success with an empty text is what leads to
    // the number.
    if (pageLabelText(record, page, buffer, false) != 0) {
        buffer[0] = 0;
        return;
    }
    if (!buffer[0]) formatPageNumber(record, page, buffer);
}

void pageLabelString(DocumentRecord& record, int32_t page, String& out) {
    char buffer[kPageTextSize] = {};
    pageLabel(record, page, buffer);
    out = String(buffer);
}

void jumpReferenceLabel(ItemObject* box, int16_t kind, ItemObject** foundBox, char* buffer) {
    buffer[0] = 0;
    // Set before the lookup, so the box is marked even when it has no next box.
    if (kind == kJumpNextBox && isTextBox(box)) box->flagsWord |= kItemShowsNextJump;
    ItemObject* named = box ? namedBox(box, kind) : nullptr;
    if (foundBox) *foundBox = named;
    char text[256] = {};
    if (!named) {
        LoadIndexedCString(text, kTextSettingsStrings, kJumpNoBoxText);
        appendCut(buffer, text);
        return;
    }
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(named->itemDocumentId());
    DocumentRecord* record = index >= 0 ? table.documentAtIndex(index) : nullptr;
    const int32_t page = named->spreadLink ? itemPageNumber(named) : 0;
    if (!record || index == scrapDocumentIndex || page < 1) {
        LoadIndexedCString(text, kTextSettingsStrings, kJumpNoPageText);
        appendCut(buffer, text);
        return;
    }
    pageLabel(*record, page, buffer);
}

void jumpReferenceString(ItemObject* box, int16_t kind, ItemObject** foundBox, String* out) {
    char buffer[kPageTextSize] = {};
    jumpReferenceLabel(box, kind, foundBox, buffer);
    // The label is worked out even without out, since the call also marks the box and fills
    // foundBox.
    if (out) *out = String(buffer);
}
