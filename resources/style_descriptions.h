// One readable line that names what a style sheet sets: its name, its parent and every
// attribute that differs from the parent (without a parent, every attribute). Styles are
// looked up by id in plain lists (a document's tables) or in the dialogs' edit sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resources/resource_records.h"
#include "toolbox/memory.h"

class ColourResourceList;
class ResourceEditSession;
class ResourceList;
class ResourceObject;

// Where a description finds the styles, H&J sets and colours it names. Any may be null.
struct StyleLookup {
    const ResourceList* list = nullptr;
    const ResourceEditSession* session = nullptr;
    const ResourceObject* find(int32_t id) const;
    int32_t count() const;
};

// Appends the item separator (unless the text is empty), the label and the value; false
// when the text may not grow further, which ends the description's attribute items.
bool appendDescriptionItem(std::string& text, const std::string& label, const std::string& value);
// The phrases of a list of OpenType tags joined by the list separator; a pair of tags
// ("c2sc" "smcp", "cswh" "swsh", "calt" "clig") gives one phrase.
std::string openTypeFeaturePhrases(const std::vector<std::string>& tags);

// The text is a handle of a zero-ended text with its usable size, both the caller's;
// each form starts by emptying it and grows it as needed.
// The entries of an "FHDL" table: a 16-bit count, then per font its number, a second word
// and two zero-ended names. The walk ends at the handle's end whatever the count says, and
// when visit answers false.
void forEachFontNameEntry(Handle table,
                          const std::function<bool(int16_t, const std::string&, const std::string&)>& visit);
// The first non-empty name of the font's entry, false when the table has none.
bool fontNameFromTable(Handle table, int16_t fontNumber, std::string& out);

// A character style record; fontNameTable is an "FHDL" table or null.
void describeStyle(const CharacterStyleRecord& record, bool includeName, Handle& text, int16_t& capacity,
                   const StyleLookup& characterStyles, const ColourResourceList* colours, Handle fontNameTable);
// A paragraph style record; nested embeds the description of its character style.
void describeParagraphStyle(const ParagraphStyleRecord& record, bool includeName, Handle& text, int16_t& capacity,
                            const StyleLookup& paragraphStyles, const StyleLookup& characterStyles, bool nested,
                            const ColourResourceList* colours, Handle fontNameTable, const StyleLookup& hjSets);

// A dash or stripe style: its name (withName), kind, element count, join, for a dash
// pattern its cap and repeat length, its first five elements and whether it stretches to
// its corners; unknown join and cap numbers show no value.
void describeDashStyle(const DashStripeRecord& record, bool withName, Handle& text, int16_t& capacity);

// The text of a description handle.
std::string descriptionString(Handle text);
