// The colour tables of documents and of the application, and the queries through which
// the program and add-on modules read and change one colour or walk a table. A null table
// means the current document's (the application's when no document is open). Every query
// first offers its call to add-on modules through its hook and takes the answer of a module
// that handled it. Value queries report through colourErrorWord; the add-on entries
// (settings, halftone, comparison, adding) through the error pair.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "colour/colour_model.h"
#include "colour/colour_query.h"

class ColourObject;
class ColourResource;
class ColourListExchange;
class MultiInkColour;

// Hooks of the queries.
enum : int16_t {
    kHookCountColours = 171,
    kHookColourIdOfName = 173,
    kHookAddColourObject = 174,
    kHookColourTableValue = 176,
    kHookRemoveMarkedColours = 177,
    kHookGetColourValue = 178,
    kHookGetColourInfo = 180,
    kHookSetColourName = 181,
    kHookGetColourReference = 182,
    kHookGetColourSettings = 183,
    kHookSetColourSettings = 184,
    kHookGetColourHalftone = 185,
    kHookSetColourHalftone = 186,
    kHookColourHasProperty = 187,
    kHookSetColourProperty = 188,
    kHookColourKind = 189,
    kHookInkShareOfColour = 195,
    kHookCompareColours = 201,
    kHookColourFlagsOf = 202,
    kHookHighestColourId = 234,
};

// Error word of an entry that holds no colour object.
constexpr int16_t kColourErrorNoObject = 21;
// Error pair code of a colour object of the wrong class.
constexpr int32_t kApiWrongClass = 2;

// Tables. colourTableOfDocument takes an index with bit 15 set as the application's and
// answers null for an index of no open document.
ColourTable* colourTableOfDocument(int16_t documentIndex);
ColourTable* currentColourTable();
ColourTable* applicationColourTable();
// Keeps a given table, else stores the current one; whether a table is there.
bool ensureColourTable(ColourTable** table);

// The entry and colour object of an id, null when absent.
ColourResource* colourEntryOf(ColourTable* table, int16_t colourId);
ColourObject* colourObjectOf(ColourTable* table, int16_t colourId);
// The lock of a colour's record: its own registry, which is attached under its list's, so
// a locked list locks every record and a record may be locked alone (a linked partner in
// use). True when the record may not change.
bool colourRecordLocked(ColourResource& entry);

// The queries.
int32_t getColourInfo(ColourTable* table, int16_t colourId, int32_t what, int32_t maxLength, char* out);
int32_t setColourName(ColourTable* table, int16_t colourId, int32_t checkOnly, const char* name);
// A colour's name in a form getColourInfo gives, whole (a name holds at most 255 bytes)
// into a buffer of kColourNameBytes; answers its length (0 and an empty text when none).
constexpr int32_t kColourNameBytes = 256;
int32_t getColourName(ColourTable* table, int16_t colourId, int32_t form, char* nameOut);
int32_t getColourValue(ColourTable* table, int16_t colourId, int32_t which, uint32_t* modelOut, char* value);
int32_t getColourReference(ColourTable* table, int16_t colourId, ReferenceColour* out);
int32_t getColourSettings(ColourTable* table, int16_t colourId, int32_t* out6);
int32_t setColourSettings(ColourTable* table, int16_t colourId, const int32_t* in6);
int32_t getColourHalftone(ColourTable* table, int16_t colourId, uint8_t* out24);
int32_t setColourHalftone(ColourTable* table, int16_t colourId, const uint8_t* in24);
int32_t colourHasProperty(ColourTable* table, int16_t colourId, uint32_t property);
int32_t setColourProperty(ColourTable* table, int16_t colourId, uint32_t property, int32_t value);
uint32_t colourFlagsOf(ColourTable* table, int16_t colourId);
int32_t compareColours(ColourTable* table, int16_t colourId, ColourTable* otherTable, int16_t otherId, uint8_t* equal);
int16_t highestColourId(ColourTable* table);
// The colours that the flags admit, in the table's order; -4 at the end. Modules see the
// flags at offset 20 and the forward direction (1) at offset 24.
int16_t firstColourId(ColourTable* table, uint32_t flags);
int16_t nextColourId(ColourTable* table, uint32_t flags, int16_t colourId);
// The same walk from the other end of the table's order (the last colour first), the
// direction word 0 at offset 24 of the modules' block.
int16_t firstFilteredColourId(ColourTable* table, uint32_t flags);
int16_t nextFilteredColourId(ColourTable* table, uint32_t flags, int16_t colourId);
int16_t colourIdOfName(ColourTable* table, const char* name, uint32_t flags);
int32_t addColourObject(ColourTable* table, int32_t kind, int16_t* idOut);
int32_t removeMarkedColours(ColourTable* table);

// Counts, kinds and ink shares.
bool colourIdExists(ColourTable* table, int16_t colourId);
// Flags: 0x10 the table's count; 0x08 the colours with any selected property (0x02 property
// 4, 0x04 property 107, 0x01 property 108); else those with none of the unselected ones.
int32_t countColours(ColourTable* table, uint32_t flags);
// The colour's table record value for a colour marked deletable, else 0.
int32_t colourTableValue(ColourTable* table, int16_t colourId);
// 1 a colour of a colour model, 2 a multi-ink colour, 0 none (error word 24).
int32_t colourKind(ColourTable* table, int16_t colourId);
// The share of an ink in a multi-ink colour: the id of the colour's component for that ink
// (0 when none); the first of the lowest ink id.
int32_t inkShareOfColour(ColourTable* table, int16_t multiInkId, int16_t inkId);
int32_t firstInkShare(const MultiInkColour& colour);
int32_t inkShare(const MultiInkColour& colour, const int16_t* inkId);
int32_t inkCount(const MultiInkColour& colour);

// Ids from the table's id pool: 0 when none can be had.
int32_t allocateColourId(ColourTable* table);
int32_t reserveColourId(ColourTable* table, const int32_t* id);
