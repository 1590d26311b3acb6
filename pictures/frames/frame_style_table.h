// Frame styles: the 16-bit frame code that names a dash or stripe, a built-in frame or a
// module frame style, and the frame-style table ('JFR3') in which each document keeps the
// module frame styles, with the hooks that ask modules about them. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document_index.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;

// Frame codes: below 8000 a dash or stripe id, from 8000 a built-in frame number + 8000,
// from 16000 a module frame style key + 16000.
constexpr int16_t kBuiltinFrameCodeBase = 8000;
constexpr int16_t kModuleFrameCodeBase = 16000;
enum : int16_t { kFrameCodeDash = 0, kFrameCodeBuiltin = 1, kFrameCodeModule = 2 };
struct FrameCodeParts {
    int16_t value;  // the dash id, frame number or key
    int16_t kind;
};
FrameCodeParts splitFrameCode(int16_t code);
// The code of a kind and value; the value is taken as it is for kinds other than 1 and 2.
int16_t frameCodeOf(int16_t kind, int16_t value);
// Whether a code of the kind can name the value: dash ids and frame numbers 0 to 7999,
// module keys 0 to 16767 (a larger key or a negative value would read back as another kind
// or be cut).
constexpr int16_t kLargestModuleFrameKey = INT16_MAX - kModuleFrameCodeBase;
bool frameCodeFits(int16_t kind, int16_t value);

// One entry of the table. The owner is kept in memory order in every file; the key is
// swapped with the document.
#define FRAME_STYLE_ENTRY_FIELDS(FIELD)      \
    FIELD(ownerModule, 0, uint32_t, keep)    \
    FIELD(key, 4, int16_t, swap)             \
    FIELD(reserved, 6, uint8_t[2], keep)
GALLEY_RECORD(FrameStyleEntry, 8, FRAME_STYLE_ENTRY_FIELDS)
constexpr FourCharCode kFrameStyleTableCode = fourCC("JFR3");
constexpr int16_t kFrameStyleTableIndex = 4;
// The undo kind of a removal from the table (the kind of changes without one of their own).
constexpr int16_t kFrameStyleRemovalUndoKind = 0;

// The entries of a document's table (none without a block); a block's bytes past the last
// whole entry are not read.
std::vector<FrameStyleEntry> frameStyleEntries(const DocumentRecord* document);
// Swaps the keys of a block of entries in place (a file in the other byte order).
void swapFrameStyleKeys(uint8_t* data, int64_t length);

// While start-up runs, frame styles belong to the defaults document (at that index):
// registrations and the frame lists switch to it.
bool startupGoesToDefaults();
DocumentIndex frameStylesDefaultsIndex();

// The module that draws the style of the key in the document: its table, or for a
// document shown without a window with no table, the table of the defaults document;
// -1 for no document, no table or an unknown key.
int32_t frameStyleValue(const DocumentRecord* document, int16_t key);
// Removes the first entry of the key from the current document's table as one undo
// action (undo puts the table back as it was); true when one was removed.
bool removeFrameStyle(int16_t key);
// Registers a style of the module in the current document's table (the defaults document's
// while start-up runs) under the highest free key from the entry count down, given
// through key. Without memory nothing is added and key is left.
void addFrameStyle(uint32_t ownerModule, int16_t* key);

// Hooks that ask the modules about a style and an item, in the parameter block each takes.
constexpr int16_t kFrameStyleAppliesHook = 393;
constexpr int16_t kFrameStyleOfferedHook = 59;
#pragma pack(push, 1)
struct FrameStyleQueryBlock {
    uint8_t unused0[8];
    uint32_t item;    // object reference of the item (or group member) asked about
    int16_t key;
    int16_t answer;   // 0 on entry; the module's answer
    uint8_t callerByte;
    uint8_t mark;     // hook 59: the module's mark for the row
    int16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(FrameStyleQueryBlock) == 20);
static_assert(offsetof(FrameStyleQueryBlock, answer) == 14);
static_assert(offsetof(FrameStyleQueryBlock, mark) == 17);
// Mode 0 true, mode 2 asks hook 393 (a group member by member, stopping at the first that
// refuses), other modes false.
bool moduleFrameApplies(ItemObject* item, int16_t key, int16_t mode, uint8_t callerByte);
// Mode 0 true, mode 1 true for the shape that takes built-in frames, mode 2 asks hook 59
// (a group member by member); mark (when given) receives the module's mark.
bool moduleFrameOffered(ItemObject* item, int16_t key, int16_t mode, uint8_t* mark);
// True when built-in frames apply to the item: its shape takes them, or for a group (not
// a constrained one) every member does.
bool itemTakesBuiltinFrames(ItemObject* item);

// Add-on entries: clear the error pair, then as above. The table has each twice.
int32_t apiRemoveFrameStyle(int16_t key);
void apiAddFrameStyle(uint32_t ownerModule, int16_t* key);
inline int32_t apiRemoveFrameStyleLater(int16_t key) { return apiRemoveFrameStyle(key); }
inline void apiAddFrameStyleLater(uint32_t ownerModule, int16_t* key) { apiAddFrameStyle(ownerModule, key); }

// The name of a built-in frame: its own for the frames that have one, else the numbered
// name. The String form is the same text.
std::string builtinFrameName(int16_t number);
constexpr int32_t kModuleFrameNameFallbackText = 587;
