// The entries of the add-on function table through which modules find the tables of a
// project or layout, read and set the tables' change state, count resources and
// registered kinds, and read and add whole records of the five record kinds. They follow
// the error pair's rules of resources/resource_entries.h.
#pragma once

#include <cstdint>

// Declared only: the table's filler also sees the geometry records.
class ColourTable;
class ResourceTables;
struct CharacterStyleRecord;
struct DashStripeRecord;
struct HjSetRecord;
struct ListDefinitionRecord;
struct ParagraphStyleRecord;

// The tables of an open project or of a layout's project; null when there is none. The
// error pair is not touched.
ResourceTables* resourceTablesOfProject(int32_t projectId);
ResourceTables* resourceTablesOfDocument(int32_t documentId);
// *out = null, then the colour table the tables draw with: 5 no out, 4 no tables.
int32_t colourTableOfTables(ResourceTables* tables, ColourTable** out);
// The change state (0 or 3): 4 no tables, 5 no out; setting answers 13 while the tables
// are busy.
int32_t getResourceTablesState(ResourceTables* tables, uint8_t* out);
int32_t setResourceTablesState(ResourceTables* tables, uint8_t state);
// The number of resources of a kind, -1 for a kind the tables do not know, 0 without
// tables; the error pair is not touched.
int32_t resourceCount(ResourceTables* tables, int32_t kind);
int32_t registeredKindCount(ResourceTables* tables);
// *out = the kind registered at the index: 4, 5 no out, 6 index out of range.
int32_t apiRegisteredKindAt(ResourceTables* tables, int32_t index, int32_t* out);

// A resource's whole record: out, when given, is zeroed and then receives it. 4 no tables,
// 5 an id of -1 or one the list does not hold. A paragraph style's tabs handle is the
// resource's own.
int32_t getHyphenationSet(ResourceTables* tables, int32_t id, HjSetRecord* out);
int32_t getDash(ResourceTables* tables, int32_t id, DashStripeRecord* out);
int32_t getParagraphStyle(ResourceTables* tables, int32_t id, ParagraphStyleRecord* out);
int32_t getCharacterStyle(ResourceTables* tables, int32_t id, CharacterStyleRecord* out);
int32_t getListDefinition(ResourceTables* tables, int32_t id, ListDefinitionRecord* out);

// Adds a resource made from a whole record under the wanted id (*id, -1 for any) and
// writes the id given back: 6 no id pointer, 4 no tables, 5 no record or an empty name,
// 13 the list is locked, 12 the list already holds the name (not reported). The name is
// read as at most 63 characters, whatever the record's field holds.
int32_t addHyphenationSet(ResourceTables* tables, const HjSetRecord* record, int32_t* id);
int32_t addDash(ResourceTables* tables, const DashStripeRecord* record, int32_t* id);
int32_t addParagraphStyle(ResourceTables* tables, const ParagraphStyleRecord* record, int32_t* id);
int32_t addCharacterStyle(ResourceTables* tables, const CharacterStyleRecord* record, int32_t* id);
int32_t addListDefinition(ResourceTables* tables, const ListDefinitionRecord* record, int32_t* id);

// Replace a resource's record and tell the list's handlers (the two style kinds make a next
// style of -1 the style's own id; everything else is stored as it stands): 4 no tables,
// 5 id -1 or no such resource, 6 no record, 13 the resource is locked (reported), or 13
// when a handler vetoes (not reported). The list definition's setter asks the interface
// to refresh its lists whatever the outcome.
int32_t setCharacterStyleRecord(ResourceTables* tables, int32_t id, const CharacterStyleRecord* record);
int32_t setParagraphStyleRecord(ResourceTables* tables, int32_t id, const ParagraphStyleRecord* record);
int32_t setHyphenationSetRecord(ResourceTables* tables, int32_t id, const HjSetRecord* record);
int32_t setDashRecord(ResourceTables* tables, int32_t id, const DashStripeRecord* record);
int32_t setListDefinitionRecord(ResourceTables* tables, int32_t id, const ListDefinitionRecord* record);

// *out = the program's default tables, built on first use: 4 no out.
int32_t getDefaultResourceTables(ResourceTables** out);
