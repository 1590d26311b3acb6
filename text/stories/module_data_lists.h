// The data that add-on modules keep on runs of text: a character format names, through
// its handle-list reference, a shared list of 16-byte entries, one per module (fonts/
// format_lists.h holds the list and its table). This file gives the list operations of
// the text code, the stored form's reader and writer, and the walks that widen positions
// and ranges so that a module's range entries (flag 4), which mark a span over several
// runs, are not cut. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fonts/format_lists.h"
#include "text/stories/story.h"

using ModuleDataEntry = FormatListEntry;

// Flags of an entry: bits 0 to 3 the active kinds (none: a removal request), among them
// 4 a range entry and 8 the composition message; bits 4 to 6 where the run lies in the
// module's span (0x20 holds its start, 0x40 its end); 0x80 an entry that must match at
// a text boundary.
constexpr uint16_t kModuleEntryActiveKinds = 0x0F;
constexpr uint16_t kModuleEntryRange = 0x04;
constexpr uint16_t kModuleEntryComposition = 0x08;
constexpr uint16_t kModuleEntryPositionBits = 0x70;
constexpr uint16_t kModuleEntrySpanStart = 0x20;
constexpr uint16_t kModuleEntrySpanEnd = 0x40;
constexpr uint16_t kModuleEntryBoundaryMatch = 0x80;
// The message composition sends to the modules of entries with flag 8.
constexpr int16_t kMessageComposeRun = 579;

// List operations; an index is invalid when negative or at or past the count.
bool moduleDataEntryHasFlags(const ModuleDataList& list, int32_t index, uint16_t mask);
// The first entry of the module (-1: the first entry at all).
bool findModuleDataEntry(const ModuleDataList* list, uint32_t moduleId, int32_t* index);
// 0 or 0x51000410; duplicate gives out a copy of the data handle of its own.
int32_t copyModuleDataEntry(const ModuleDataList& list, int32_t index, ModuleDataEntry* out, bool duplicate);
inline bool moduleDataEntriesEqual(const ModuleDataEntry& a, const ModuleDataEntry& b) {
    return formatListEntriesEqual(a, b);
}
inline bool moduleDataListsEqual(const ModuleDataList& a, const ModuleDataList& b) { return a == b; }
int32_t appendModuleDataEntry(ModuleDataList& list, const ModuleDataEntry& entry);
int32_t removeModuleDataEntry(ModuleDataList& list, int32_t index);
int32_t replaceModuleDataEntry(ModuleDataList& list, const ModuleDataEntry& entry, int32_t index);
// Replaces or appends the module's entry, or removes it when the entry has no active kind.
int32_t setModuleDataEntry(ModuleDataList& list, const ModuleDataEntry& entry);
// The stored form: 0, a memory error, or 0x51000410 for a version below 67, no data, or
// a count or length that the stored bytes do not hold (the list is then unchanged).
int32_t readModuleDataList(ModuleDataList& list, Handle stored, int16_t version, ByteOrderWord byteOrder);
inline Handle packModuleDataList(const ModuleDataList& list, int16_t version) { return list.pack(version); }

// Places of a position for moduleDataContinues.
enum ModuleDataPlace : int32_t { kPlaceTextStart = 0, kPlaceTextEnd = 1, kPlaceInsideRun = 2, kPlaceRunEnd = 3 };
// Whether text typed at a place keeps the list of the run before it.
bool moduleDataContinues(const ModuleDataList& list, const ModuleDataList* otherList, int32_t place);
// In the list of the 0-based table entry, the first entry at or after *from (0 for null)
// that has every bit of mask; its index goes to *from.
bool findModuleDataEntryWithFlags(const HandleListTable& table, int32_t listIndex, int32_t* from, uint16_t mask);
// The 8-byte entries of a table whose first 16-bit word is not 0.
int32_t countUsedTableEntries(Handle table);

// Walks over a story's character runs.
const ModuleDataList* moduleDataListOfRun(const Story* story, int32_t runIndex);
bool runContinuesEntry(const Story* story, int32_t runIndex, const ModuleDataEntry& entry);
// The position moved over the runs that range entries join: forward to the end of the
// last joined run after the run before p, backward to the start of the first.
int32_t extendOverRanges(int32_t position, const Story* story, bool forward);
// Takes in runs until every module span that touches the range lies inside it.
bool widenRangeForModules(int32_t* from, int32_t* to, const Story* story);
// A range (or with to null or equal to from, a position) widened until it stands.
void adjustRangeForModules(const Story* story, int32_t* from, int32_t* to, bool forward);

// The pieces that deleting a range must take so that no module span is cut: the
// widened range, then the spans elsewhere that pair with a span piece inside it.
class ModuleRangeCollector {
public:
    ModuleRangeCollector(const Story* story, int32_t from, int32_t to);
    int32_t from() const { return from_; }
    int32_t to() const { return to_; }

private:
    friend void collectModuleRanges(ModuleRangeCollector& collector, std::vector<std::pair<int32_t, int32_t>>& out);
    struct Key {
        uint16_t flags;
        int32_t start, end;
    };
    using KeyMap = std::multimap<std::pair<uint32_t, uint32_t>, Key>;  // (moduleId, value)
    void visit(int32_t a, int32_t b, KeyMap& keys, bool pairing) const;

    const Story* story_;
    int32_t from_, to_;
    KeyMap inside_, outside_;
};
void collectModuleRanges(ModuleRangeCollector& collector, std::vector<std::pair<int32_t, int32_t>>& out);
