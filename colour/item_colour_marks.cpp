/*
 * Marks in a usage table the colours that the items of a document use. The walk goes from the
 * document to its spreads, along each spread's item chain and into groups, and markItemColours
 * then marks an item's background and frame colours and those of its text or picture. For EPS
 * pictures an installed reader supplies the colour entries, whose names are parsed, looked up in
 * the colour table of the box's document and marked. The override query and the reader are
 * optional: until they are set, their steps are skipped.
 */
#include "colour/item_colour_marks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "colour/colour_lookup.h"
#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/ink_colours.h"
#include "colour/item_colour_usage.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/item_notification.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"

namespace {

ItemColourOverrideQuery overrideQuery = nullptr;
EpsColourInfoReader epsReader = nullptr;

// The fixed process colours a picture may name, and the JCMK component whose ink colour
// stands for each.
struct ProcessColour {
    int16_t id;
    int32_t component;
};
// The pairs do not follow one order: id 1 is the last component, 3, while 5, 6 and 7 are
// components 0, 1 and 2.
constexpr ProcessColour kProcessColours[] = {{1, 3}, {5, 0}, {6, 1}, {7, 2}};

int16_t mappedColour(ColourTable* colours, int16_t id) {
    // Flags 0 asks for a lookup without making a colour, so marking adds no inks to the table.
    for (const ProcessColour& p : kProcessColours)
        if (p.id == id) return colourOfLibraryByIndex(colours, kCmykModel, p.component, 0);
    return id;
}

// The colour table of the box's document; the current document's for a box in none.
ColourTable* colourTableOfBox(ItemObject* box) {
    if (DocumentRecord* document = documentOfItem(box)) {
        const DocumentIndex index = documentTable().documentIndexOfRecord(document);
        if (ColourTable* t = colourTableOfDocument(index)) return t;
    }
    return currentColourTable();
}

// Reads a number of the entry; false when none starts there.
bool readNumber(const char** at) {
    // The number itself is dropped; what matters is how far strtod got. It skips leading blanks,
    // and an end equal to the start means that no number was there.
    char* end = nullptr;
    std::strtod(*at, &end);
    if (end == *at) return false;
    *at = end;
    return true;
}

}  // namespace

void setItemColourOverrideQuery(ItemColourOverrideQuery query) { overrideQuery = query; }

bool itemColourOverride(ItemObject* item, ItemColourOverride* out) {
    *out = {};
    return item && overrideQuery && overrideQuery(item, out);
}

void setEpsColourInfoReader(EpsColourInfoReader reader) { epsReader = reader; }

// Accepts three or four numbers and then a name in parentheses: "0 0.5 1 0 (Deep (Warm) Red)"
// gives "Deep (Warm) Red". After a false answer nameOut may hold an unfinished text without its
// closing zero and must not be read.
bool parseEpsCustomColour(const char* entry, char* nameOut, int32_t nameSize) {
    if (!entry || nameSize < 1) return false;
    const char* at = entry;
    int numbers = 0;
    while (numbers < 4 && readNumber(&at)) ++numbers;
    if (numbers < 3) return false;
    while (*at == ' ' || *at == '\t') ++at;
    if (*at++ != '(') return false;
    int32_t n = 0;
    int depth = 1;
    for (; *at; ++at) {
        char c = *at;
        // The character after a backslash is taken as it stands, so "\)" puts a parenthesis in the
        // name without changing the depth.
        if (c == '\\' && at[1]) {
            c = *++at;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            break;
        }
        // One byte is held back for the closing zero: a size of 128 takes 127 characters, and a
        // longer name fails instead of being cut.
        if (n + 1 >= nameSize) return false;
        nameOut[n++] = c;
    }
    // The text ended inside the name. This is also how an entry shortened by markEpsColourEntries
    // is caught, so a cut name is not looked up.
    if (depth != 0) return false;
    nameOut[n] = 0;
    return n > 0;
}

void markEpsColourEntries(Handle entries, ColourTable* colours, ColourUsageTable table) {
    if (!entries || !HandleIsValid(entries)) return;
    const int32_t size = HandleSize(entries);
    for (int32_t at = 0; at < size;) {
        // Each entry is handled in a text of its own, cut to its 128 bytes.
        char text[kEpsColourEntryText] = {};
        const uint8_t* start = *entries + at;
        // Entries lie one after another, each ended by a zero byte; the last may lack it and then
        // runs to the end of the block.
        const void* zero = memchr(start, 0, size_t(size - at));
        const int32_t length = zero ? int32_t(static_cast<const uint8_t*>(zero) - start) : size - at;
        memcpy(text, start, size_t(std::min(length, kEpsColourEntryText - 1)));
        // The step uses the full length, not the copied one: of a 200 byte entry 127 bytes are
        // copied and 201 are passed over.
        at += length + 1;
        char name[kEpsColourEntryText];
        // One unreadable entry, an empty one included, ends the reading. The marks made so far
        // stay, and the flag tells that the list is incomplete.
        if (!parseEpsCustomColour(text, name, sizeof name)) {
            setUsageTableFlags(table, kUsageUnreadableColourNames);
            return;
        }
        const int16_t id = colourIdByName(name, colours);
        if (id >= 0) markColourUsage(table, mappedColour(colours, id), kUsedInEpsPicture);
    }
}

void markPictureColours(ItemObject* box, ColourUsageTable table, bool checkContent) {
    ColourTable* colours = colourTableOfBox(box);
    // A content without a colour keeps none.
    const int16_t colour = pictureColour(box);
    // With checkContent false, colour 0 is marked like any other.
    if (!checkContent || colour != 0) markColourUsage(table, colour, kUsedAsItemColour);
    if (!epsReader) return;
    Handle entries;
    switch (epsReader(box, &entries)) {
        case EpsColourRead::kNotEps:
            break;
        case EpsColourRead::kEpsReadFailed:
            setUsageTableFlags(table, kUsageUnreadableColourNames);
            break;
        case EpsColourRead::kEpsRead:
            markEpsColourEntries(entries, colours, table);
            // This is set even if an entry could not be read, so both flags may stand together.
            setUsageTableFlags(table, kUsageEpsExamined);
            break;
    }
    // The reader hands the entries over; they are released here, once the marks that read them are
    // made.
    HandleDisposeClear(&entries);
}

void markItemColours(ItemObject* item, ColourUsageTable table, bool withFrameTest) {
    if (!item) return;
    if (isPrototypeItem(prototypeItems(), item)) item = resolvePrototypeItem(item);
    if (hasLineShape(item)) {
        markColourUsage(table, frameColourOf(item->geometry), kUsedAsItemColour);
        markColourUsage(table, secondFrameColourOf(item->geometry), kUsedAsItemColour);
    } else {
        ItemColourOverride o;
        // With an override both its colour and the item's own background are marked, whatever
        // field18Flag says. Without one, the flag keeps the background out.
        if (itemColourOverride(item, &o)) {
            markColourUsage(table, o.colour, kUsedAsItemColour);
            markColourUsage(table, item->backgroundColour, kUsedAsItemColour);
        } else if (item->field18Flag == 0) {
            markColourUsage(table, item->backgroundColour, kUsedAsItemColour);
        }
        // withFrameTest leaves out the frame colours when the first geometry word is 0; without it
        // they count regardless. The same switch decides below whether text formats are examined.
        if (!withFrameTest || item->geometry.words[0] != 0) {
            markColourUsage(table, frameColourOf(item->geometry), kUsedAsItemColour);
            markColourUsage(table, secondFrameColourOf(item->geometry), kUsedAsItemColour);
        }
    }
    switch (item->kind) {
        case kItemTextBox:
            if (withFrameTest) markColoursOfTextBoxFormats(item, table);
            break;
        case kItemPictureBox:
            markPictureColours(item, table, false);
            break;
        case 5:
            colourUsedByItem(table, item);
            break;
        default:
            break;
    }
}

namespace {

void markWalkedItem(ItemColourWalker& walker, ItemObject* item) {
    // A group's members are kept beside the chain: their colours are the group's.
    if (item->kind == kItemGroup) {
        for (ItemObject* member : item->members)
            if (member) markWalkedItem(walker, member);
        return;
    }
    // With the flag set a spread's own colours are skipped, but its chain is still walked by the
    // caller.
    if (walker.flag && item->kind == kItemSpread) return;
    markItemColours(item, walker.table, walker.flag != 0);
}

}  // namespace

bool markChainColours(ItemColourWalker& walker, ItemObject* item) {
    for (; item; item = item->next) markWalkedItem(walker, item);
    return false;
}

bool markPageChainColours(ItemColourWalker& walker, SpreadRecord* page) {
    return page ? markChainColours(walker, page->firstItem) : false;
}

// `end` is not included, and numbers without a spread are passed over.
bool markPageRangeColours(ItemColourWalker& walker, DocumentRecord* document, int32_t first, int32_t end) {
    if (!document) return false;
    bool answer = false;
    for (int32_t n = first; n < end; ++n) {
        SpreadRecord* page = spreadRecordAt(*document, n);
        if (!page) continue;
        markWalkedItem(walker, page);
        answer = markPageChainColours(walker, page) || answer;
    }
    return answer;
}

bool markDocumentColours(ItemColourWalker& walker, int32_t documentId) {
    DocumentTable& table = documentTable();
    DocumentIterator it;
    for (table.firstDocumentIndex(&it); it.index >= 0; table.nextDocumentIndex(&it)) {
        DocumentRecord* document = table.documentAtIndex(it.index);
        if (!document || document->documentId != documentId) continue;
        // Both kinds of spread share one numbering from 1: with 2 of one and 10 of the other, the
        // range is 1 up to but not including 13.
        const int32_t pages = spreadCountOf(*document, true) + spreadCountOf(*document, false);
        markPageRangeColours(walker, document, 1, pages + 1);
        break;
    }
    return false;
}
