// Page numbers in the five numbering formats of text, page labels, and the page that a
// jump reference of a text box names (the box's own, the page of the box its story goes
// on to, or the page of the box it comes from). The labels themselves are the document
// layer's (document/document_pages.h).
#pragma once

#include <cstdint>

#include "document/document_pages.h"

class DocumentRecord;
class ItemObject;
class String;

// Numbering formats of page numbers in text; any other value gives an empty text.
enum : int8_t {
    kPageFormatDecimal = 1,
    kPageFormatUpperRoman = 2,
    kPageFormatLowerRoman = 3,
    kPageFormatUpperLetters = 4,
    kPageFormatLowerLetters = 5,
};

// Jump kinds: the box's own page, the page of the next box of the chain; any other kind
// names the page of the previous box.
constexpr int16_t kJumpOwnPage = 6;
constexpr int16_t kJumpNextBox = 7;
// Bit of a text box's second flag word: the box shows a jump to its next box.
constexpr uint16_t kItemShowsNextJump = 0x40;

// The fallback texts of jump references: the named box lies on no page that can be
// labelled (the clipboard, no spread, the pasteboard or a master page), or no box is
// named. Entries of the text-settings strings.
constexpr int16_t kTextSettingsStrings = 540;
constexpr int16_t kJumpNoPageText = 322;
constexpr int16_t kJumpNoBoxText = 323;

// Appends the number in the format to the zero-terminated text in buffer (which holds
// kPageTextSize bytes; a longer result is cut there); answers the text's new length.
// Roman numerals of 4000 and more take one M per thousand; 0 and negative numbers have
// no Roman or letter form. Letters count on as spreadsheet columns: 27 is AA, 703 AAA.
int32_t formatPageNumber(int8_t format, int32_t number, char* buffer);
void formatPageNumberString(int8_t format, int32_t number, String& out);

// The label of a page of the layout (1 the first document page): its own label, or its
// number in the numbering style of its section. Empty for a page the layout lacks.
void pageLabel(DocumentRecord& record, int32_t page, char* buffer);
void pageLabelString(DocumentRecord& record, int32_t page, String& out);

// The label of the page that a jump reference of the box names, into buffer (kPageTextSize
// bytes); foundBox, when given, receives the named box or null. A kind-7 reference
// marks the text box (kItemShowsNextJump).
void jumpReferenceLabel(ItemObject* box, int16_t kind, ItemObject** foundBox, char* buffer);
void jumpReferenceString(ItemObject* box, int16_t kind, ItemObject** foundBox, String* out);
