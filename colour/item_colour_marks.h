// The colour marking walks over a document's pages and item chains: one item's colours by
// its kind (its own, its text formats, its picture's, an add-on item's), and the colours
// that a placed EPS picture names. What they find goes into a colour usage table.
#pragma once

#include <cstdint>

#include "colour/colour_usage.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ColourTable;
class DocumentRecord;
class ItemObject;
class SpreadRecord;

// Usage bits marked here (text formats mark 8 and add-on items 4 through item_colour_usage.h).
constexpr uint16_t kUsedAsItemColour = 0x4;
constexpr uint16_t kUsedInEpsPicture = 0x20;
// Table flags.
constexpr uint32_t kUsageEpsExamined = 0x1;
constexpr uint32_t kUsageUnreadableColourNames = 0x2;

// The colour override that applies to an item while it is drawn or output (a blend of two
// colours): the layout view installs the query; without one no override applies.
struct ItemColourOverride {
    int16_t colour = 0;
    Fixed shade = 0x10000;
    int16_t secondColour = 0;
    Fixed secondShade = 0x10000;
};
using ItemColourOverrideQuery = bool (*)(ItemObject* item, ItemColourOverride* out);
void setItemColourOverrideQuery(ItemColourOverrideQuery query);
bool itemColourOverride(ItemObject* item, ItemColourOverride* out);

// The colour information of a placed EPS picture: the output code installs the reader.
// It answers kNotEps for a box whose picture is no EPS file, kEpsReadFailed when the
// information cannot be read, and kEpsRead with a Handle of zero-terminated colour
// entries packed one after the other (the caller's), each a CMYK or an RGB custom colour
// as the file's comments give it: "c m y k (Name)" or "r g b (Name)".
enum class EpsColourRead { kNotEps, kEpsReadFailed, kEpsRead };
using EpsColourInfoReader = EpsColourRead (*)(ItemObject* pictureBox, Handle* entries);
void setEpsColourInfoReader(EpsColourInfoReader reader);

// The longest colour entry text read (its 128-byte text, zero included).
constexpr int32_t kEpsColourEntryText = 128;
// The name of a CMYK ("c m y k (Name)") or RGB ("r g b (Name)") custom colour entry, with
// the parenthesised name's escapes resolved; false when the entry is neither.
bool parseEpsCustomColour(const char* entry, char* nameOut, int32_t nameSize);
// Marks, with usage 32, the colours that the entries name in the table; an entry that is
// no custom colour sets table flag bit 1 and ends the walk.
void markEpsColourEntries(Handle entries, ColourTable* colours, ColourUsageTable table);

void markItemColours(ItemObject* item, ColourUsageTable table, bool withFrameTest);
void markPictureColours(ItemObject* box, ColourUsageTable table, bool checkContent);

// A walk's table and its flag: when set, items of kind 1 are skipped and frame colours
// need a frame.
struct ItemColourWalker {
    ColourUsageTable table;
    uint8_t flag = 0;
};
bool markChainColours(ItemColourWalker& walker, ItemObject* item);
bool markPageChainColours(ItemColourWalker& walker, SpreadRecord* page);
// Pages (spreads, master spreads first, 1-based) first to end - 1.
bool markPageRangeColours(ItemColourWalker& walker, DocumentRecord* document, int32_t first, int32_t end);
// Every spread of the document with the id; answers false.
bool markDocumentColours(ItemColourWalker& walker, int32_t documentId);
