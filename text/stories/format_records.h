// The use-counted character and paragraph format records that the runs of a document's
// stories name by index, the table of shared tab-stop lists that paragraph records refer
// to, and the find-or-add, release and compaction of both record tables. The text
// attribute tables own one FormatRecords object; it owns its record handles, its tab
// lists and its handle-list table. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fonts/format_lists.h"
#include "resources/resource_records.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// The 136-byte paragraph attribute block of a story's paragraph runs. Only the fields
// that record upkeep reads or maps are named; the rest belongs to the attribute code.
#define PARAGRAPH_ATTRIBUTES_FIELDS(FIELD)       \
    FIELD(bytes0, 0, uint8_t[8], keep)           \
    FIELD(hjSetId, 8, int16_t, swap)             \
    FIELD(byte10, 10, uint8_t, keep)             \
    FIELD(savedCharacterByte, 11, uint8_t, keep) \
    FIELD(bytes12, 12, uint8_t[32], keep)        \
    FIELD(firstRuleDashId, 44, int16_t, swap)    \
    FIELD(bytes46, 46, uint8_t[10], keep)        \
    FIELD(firstRuleColour, 56, int16_t, swap)    \
    FIELD(bytes58, 58, uint8_t[30], keep)        \
    FIELD(secondRuleDashId, 88, int16_t, swap)   \
    FIELD(bytes90, 90, uint8_t[10], keep)        \
    FIELD(secondRuleColour, 100, int16_t, swap)  \
    FIELD(bytes102, 102, uint8_t[26], keep)      \
    FIELD(tabListRef, 128, int16_t, swap)        \
    FIELD(bytes130, 130, uint8_t[6], keep)
GALLEY_RECORD(ParagraphAttributes, 136, PARAGRAPH_ATTRIBUTES_FIELDS)
static_assert(offsetof(ParagraphAttributes, firstRuleColour) == kParagraphRuleAt[0] + offsetof(ParagraphRule, colourId));
static_assert(offsetof(ParagraphAttributes, secondRuleColour) == kParagraphRuleAt[1] + offsetof(ParagraphRule, colourId));
// The shade of the rule above (below: the rule below), 1.0 full.
inline int32_t paragraphRuleShade(const ParagraphAttributes& a, bool below) {
    int32_t shade;
    std::memcpy(&shade, reinterpret_cast<const uint8_t*>(&a) + kParagraphRuleShadeAt[below ? 1 : 0], sizeof shade);
    return shade;
}
inline void setParagraphRuleShade(ParagraphAttributes& a, bool below, int32_t shade) {
    std::memcpy(reinterpret_cast<uint8_t*>(&a) + kParagraphRuleShadeAt[below ? 1 : 0], &shade, sizeof shade);
}

// useCount counts the run entries, in all stories, that name the record; 0 is a free slot.
#define CHARACTER_FORMAT_RECORD_FIELDS(FIELD) \
    FIELD(useCount, 0, int32_t, swap)         \
    FIELD(styleId, 4, int32_t, swap)          \
    FIELD(attributes, 8, StyleCharacterAttributes, swap)
GALLEY_RECORD(CharacterFormatRecord, 96, CHARACTER_FORMAT_RECORD_FIELDS)

#define PARAGRAPH_FORMAT_RECORD_FIELDS(FIELD) \
    FIELD(useCount, 0, int32_t, swap)         \
    FIELD(styleId, 4, int32_t, swap)          \
    FIELD(attributes, 8, ParagraphAttributes, swap)
GALLEY_RECORD(ParagraphFormatRecord, 144, PARAGRAPH_FORMAT_RECORD_FIELDS)

// The class word of a character run: bits 8 to 31 the code of the module that owns the
// run (0 and 1: none), bits 5 to 7 the special kind, bits 0 to 4 a sub-kind.
constexpr uint32_t kRunClassAnchoredItem = 1;
// An anchored item stands in the text as three characters of that class, the first
// carrying its anchor number.
constexpr int32_t kAnchorRunLength = 3;
constexpr uint32_t kRunClassModuleMask = 0xFFFFFF00;
constexpr uint32_t kRunClassKindMask = 0xE0;
inline uint32_t& runClassWord(CharacterFormatRecord& r) {
    return reinterpret_cast<uint32_t&>(r.attributes.values16[3]);
}
inline uint32_t runClassWord(const CharacterFormatRecord& r) { return uint32_t(r.attributes.values16[3]); }
// The 1-based number of the record's entry in the handle-list table, 0 for none.
inline int16_t& handleListRef(CharacterFormatRecord& r) { return r.attributes.words48[0]; }
inline int16_t handleListRef(const CharacterFormatRecord& r) { return r.attributes.words48[0]; }
// Bits of the flag word that record upkeep normalises: bit 0 set, bit 1 cleared.
constexpr uint16_t kCharacterFlagNormalSet = 0x0001;
constexpr uint16_t kCharacterFlagNormalClear = 0x0002;

// One tab stop, as paragraph styles and tab lists store it.
constexpr int32_t kTabStopSize = 8;

// Shared tab-stop lists: 8-byte entries {use count, stop count, Handle of the stops}.
#define TAB_LIST_ENTRY_FIELDS(FIELD)   \
    FIELD(useCount, 0, int16_t, swap)  \
    FIELD(stopCount, 2, int16_t, swap) \
    FIELD(stops, 4, uint32_t, keep)
GALLEY_RECORD(TabListEntry, 8, TAB_LIST_ENTRY_FIELDS)

// The use count of a tab list that is never released, and the bit that marks an index as
// none.
constexpr int16_t kTabListPermanent = -1;
constexpr int32_t kTabListIndexInvalid = 0x8000;

class TabListTable {
public:
    TabListTable() = default;
    ~TabListTable();
    TabListTable(const TabListTable&) = delete;
    TabListTable& operator=(const TabListTable&) = delete;

    int32_t count() const;
    // A copy of the entry; a zeroed one for an index out of range.
    TabListEntry entry(int32_t index) const;
    // Whether the entry is in use and holds exactly the stops of the handle.
    bool holds(int32_t index, Handle stops) const;
    // The index of an entry in use with equal stops (one use more), else of a free or an
    // appended entry given a copy of them; -1 when memory ran out.
    int32_t findOrAdd(Handle stops);
    // One use more of an entry in use; false for a free entry or an index out of range.
    bool addUse(int32_t index);
    // One use less; at the last the entry's stops are disposed (with dispose, else left to
    // whoever holds them) and the table is cut after its last entry in use. An index with
    // bit 0x8000, out of range, or naming a free or permanent entry changes nothing.
    // True when the entry was freed.
    bool release(int32_t index, bool dispose = true);
    // The entry is never released again (use count -1).
    void keepForever(int32_t index);
    // The entries of another table, each with a copy of its stops; false (this table
    // emptied) when memory ran out.
    bool copyFrom(const TabListTable& source);

private:
    void write(int32_t index, const TabListEntry& e);
    Handle entries_;
};

// A holder of runs that name format records: a story. The records' compaction rewrites
// the indexes its runs hold, and marks that its runs changed.
class FormatRunUser {
public:
    virtual ~FormatRunUser() = default;
    virtual int32_t characterRunCount() const = 0;
    virtual int32_t& characterRunRecord(int32_t run) = 0;
    virtual int32_t paragraphRunCount() const = 0;
    virtual int32_t& paragraphRunRecord(int32_t run) = 0;
    virtual void markRunsChanged() = 0;
};

// A move of a record during compaction, from its old slot to a lower one.
struct RecordMove {
    int32_t oldIndex, newIndex;
};

// Compaction waits for this many freed records, and moves are applied in batches of it.
constexpr int32_t kRecordCompactionBatch = 32;

class FormatRecords {
public:
    FormatRecords();
    ~FormatRecords();
    FormatRecords(const FormatRecords&) = delete;
    FormatRecords& operator=(const FormatRecords&) = delete;

    int32_t characterRecordCount() const;
    int32_t paragraphRecordCount() const;
    // Copies of a record; a zeroed one (use count 0) for an index out of range.
    CharacterFormatRecord characterRecord(int32_t index) const;
    ParagraphFormatRecord paragraphRecord(int32_t index) const;
    // One use more or less of a record in use, as runs are split or merged; false for a
    // free record or an index out of range. Dropping the last use leaves the freeing to
    // releaseCharacterFormat / releaseParagraphFormat.
    bool addCharacterUse(int32_t index);
    bool addParagraphUse(int32_t index);
    int32_t dropCharacterUse(int32_t index);
    int32_t dropParagraphUse(int32_t index);

    // The index of a record equal to the candidate (its use count ignored) with one use
    // more, or of a new record with one use; -1 when the table cannot grow. handleList,
    // when given, stands for the candidate's handle-list reference; found is set to 1
    // when an equal record existed.
    int32_t findOrAddCharacterFormat(const CharacterFormatRecord& candidate, const FormatList* handleList,
                                     int32_t* found);
    // tabs, when given, is a Handle of 8-byte stops standing for the candidate's tab list.
    int32_t findOrAddParagraphFormat(const ParagraphFormatRecord& candidate, Handle tabs);
    // Mode 0 frees the record (its use count brought to 0 by the caller); then, at 32
    // pending records or for another mode with any pending, the table is compacted.
    // The result of the compaction's resize, else the pending count.
    int32_t releaseCharacterFormat(int32_t index, int32_t mode);
    int32_t releaseParagraphFormat(int32_t index, int32_t mode);
    // Give back one use of each record named (as runs go), freeing those that reach 0.
    // All are freed before the table may compact, so that no index of the batch goes
    // stale under the compaction.
    void releaseCharacterUses(const int32_t* indexes, int32_t count);
    void releaseParagraphUses(const int32_t* indexes, int32_t count);

    // Sets bit 0 and clears bit 1 of the flag word of every character record in use.
    void normaliseCharacterFlags();
    // In every paragraph record, the dash references (both rules) equal to old become new.
    void replaceDashReferences(int16_t oldId, int16_t newId);
    // Every paragraph record whose H&J reference is old gets new.
    void replaceHjReferenceInRecords(int16_t oldId, int16_t newId);
    // 1 when a module that owns special runs of the records does not answer the presence
    // message, else 0. Records of old big-endian files with the class word 0x80000000,
    // and at format level 10 and above markers and objects, are not asked about.
    int32_t checkRunOwners(int16_t version, int16_t formatLevel, ByteOrderWord byteOrder) const;
    // The index of a tab list holding exactly the stops (one use more), or of a new one.
    int32_t findOrAddTabList(Handle stops) { return tabLists_.findOrAdd(stops); }
    void releaseTabListEntry(int32_t index) { tabLists_.release(index); }

    // Duplicates of another holder's record tables, tab lists and module data lists, with
    // its pending counts; false (this holder left empty) when memory ran out.
    bool copyFrom(const FormatRecords& source);
    // Removes a record whose last use has gone by moving the last record into its slot
    // (its tab list or module data list given back); answers the index that moved, or
    // -1 when the removed record was the last.
    int32_t removeCharacterRecord(int32_t index);
    int32_t removeParagraphRecord(int32_t index);

    // The stories whose runs a compaction rewrites (not owned).
    void addRunUser(FormatRunUser* user);
    void removeRunUser(FormatRunUser* user);
    // Rewrite every user's runs after a batch of moves ordered by decreasing old index.
    void remapCharacterRuns(const RecordMove* moves, int32_t count);
    void remapParagraphRuns(const RecordMove* moves, int32_t count);

    int16_t pendingFreeCharacterRecords() const { return pendingCharacter_; }
    int16_t pendingFreeParagraphRecords() const { return pendingParagraph_; }
    int32_t lastCharacterRecord() const { return lastCharacter_; }
    TabListTable& tabLists() { return tabLists_; }
    HandleListTable& handleLists() { return *handleLists_; }
    // Takes over a table (allocated with new), destroying the one held before; nothing
    // when it is the table held already, or null.
    void setHandleLists(HandleListTable* table);
    Handle characterRecords() const { return characterRecords_; }
    Handle paragraphRecords() const { return paragraphRecords_; }

private:
    template <class Record>
    int32_t compact(Handle table, int16_t& pending, void (FormatRecords::*remap)(const RecordMove*, int32_t));
    bool characterMatches(const CharacterFormatRecord& r, CharacterFormatRecord& candidate,
                          const FormatList* handleList) const;
    bool paragraphMatches(const ParagraphFormatRecord& r, ParagraphFormatRecord& candidate, Handle tabs) const;

    Handle characterRecords_;
    Handle paragraphRecords_;
    int16_t pendingCharacter_ = 0;
    int16_t pendingParagraph_ = 0;
    int32_t lastCharacter_ = -1;
    TabListTable tabLists_;
    std::unique_ptr<HandleListTable> handleLists_ = std::make_unique<HandleListTable>();
    std::vector<FormatRunUser*> users_;
};

// Whether two records say the same (their use counts left out).
bool sameCharacterFormat(const CharacterFormatRecord& a, const CharacterFormatRecord& b);
bool sameParagraphFormat(const ParagraphFormatRecord& a, const ParagraphFormatRecord& b);

// The paragraph record found last, shared by the tables of all documents (a cache: every
// hit is compared again).
int32_t& lastParagraphRecord();
