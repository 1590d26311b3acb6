// The fonts a document's text uses, for the usage dialog's fonts pane: the font and style
// of every character run of the stories on its pages (or master pages), the search for the
// next run in a font and style, and the replacement of a font and style everywhere in one
// undo step. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DocumentRecord;
class ItemObject;
class Story;

// Style bits of a font usage entry: which of the four styles of the font are in use.
enum : uint8_t { kFontUsePlain = 1, kFontUseBold = 2, kFontUseItalic = 4, kFontUseBoldItalic = 8 };
// The style bits of a run's type style word (bit 0 bold, bit 1 italic).
constexpr uint16_t kFontUseStyleMask = 0x0003;
constexpr uint8_t fontUseStyleBit(uint16_t typeStyle) { return uint8_t(1u << (typeStyle & kFontUseStyleMask)); }
// The style index (0 plain .. 3 bold italic) of the lowest style bit set; -1 for none.
int32_t fontUseStyleIndex(uint8_t styles);

#pragma pack(push, 1)
// A font and the styles of it in use; also the 32-bit row data of a fonts list row.
struct FontUsageEntry {
    int16_t font = -1;
    uint8_t styles = 0;
    uint8_t fill = 0;
    bool operator==(const FontUsageEntry&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(FontUsageEntry) == 4);
static_assert(offsetof(FontUsageEntry, styles) == 2);
uint32_t fontUsageRowData(const FontUsageEntry& entry);
FontUsageEntry fontUsageEntryOfRow(uint32_t data);

// One run of a story in a font and style, on the spread (index in the spread table) of the
// first box of its chain met there.
struct FontRunUse {
    int32_t spread = -1;
    int32_t item = -1;  // the box's place among the spread's items
    ItemObject* box = nullptr;
    Story* story = nullptr;
    int32_t start = 0, end = 0;
};

// Every font and its styles in use by the stories of the document's pages, or of its master
// pages, in font order; runs with no font (-1) do not count.
std::vector<FontUsageEntry> collectDocumentFonts(DocumentRecord& document, bool masterPages);
// The same of its pages and master pages together.
std::vector<FontUsageEntry> collectAllDocumentFonts(DocumentRecord& document);
// Every run of the entry's font in one of its styles, in page, item and text order.
std::vector<FontRunUse> findFontUses(DocumentRecord& document, bool masterPages, const FontUsageEntry& entry);

// Where the last find stopped: the next find starts after it.
struct FontFindPosition {
    int32_t spread = -1, item = -1, offset = -1;
    bool started() const { return spread >= 0; }
    void reset() { *this = FontFindPosition{}; }
};
// The next run of the entry after the position, which then moves to it; false (and the
// position reset) when there is none to the end.
bool findNextFontUse(DocumentRecord& document, bool masterPages, const FontUsageEntry& entry, FontFindPosition& at,
                     FontRunUse* found);

// Keeps each run's style when replacing.
constexpr int32_t kKeepRunStyle = -1;
// Gives every run of the entry the font and, unless kKeepRunStyle, the style index
// (0 plain .. 3 bold italic), the other style bits of the runs kept; one undo step for the
// whole replacement. Answers the runs changed, or the refusal's error negated when a story
// refused the change (-13 locked, -12 a module cancelled, -4 a run without a format); the
// runs changed before stay changed within the step.
int32_t replaceFontUses(DocumentRecord& document, bool masterPages, const FontUsageEntry& entry, int16_t font,
                        int32_t styleIndex);
