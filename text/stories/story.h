// A story: the text of one chain of linked text boxes, a view onto a shared TextBuffer
// with two run tables of its own (character runs naming CharacterFormatRecords and
// paragraph runs naming ParagraphFormatRecords), the typing attributes that inserted text
// takes, the paragraph attributes of the selection, a cache of the last run found and a
// set of observers. The TextAttributeTables of the document make, register and destroy
// stories (text_attribute_tables.h); a story lives in the block of its StoryRef.
//
// Run invariants, kept by the upkeep that the buffer registry runs before every change:
// both tables have at least one entry, the lengths of each add up to the character count,
// each entry holds one use of the record it names, every paragraph run but the last ends
// with 11, 12 or 13, and no two neighbouring character runs name the same record.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "resources/listener_registry.h"
#include "text/stories/format_records.h"
#include "text/stories/text_buffer_sharer.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class DocumentFile;
class DocumentItems;
class Story;
class TextAttributeTables;
class TextBuffer;
class TextBufferRegistry;
class UndoHistory;

// The handle whose block holds a Story; text boxes, the tables and modules hold stories
// by it.
using StoryRef = Handle;
// The size of a StoryRef's block (larger when the object needs more).
constexpr int32_t kStoryBlockSize = 412;
// Orders StoryRefs by the handle's value.
struct StoryRefLess {
    bool operator()(StoryRef a, StoryRef b) const { return a.ref() < b.ref(); }
};
// The Story in a StoryRef's block; null for a null handle.
Story* storyOf(StoryRef ref);

// One entry of either run table: the record's index and the run's length in characters.
#define STORY_RUN_FIELDS(FIELD)      \
    FIELD(record, 0, int32_t, swap)  \
    FIELD(length, 4, int32_t, swap)
GALLEY_RECORD(StoryRun, 8, STORY_RUN_FIELDS)
using CharacterRun = StoryRun;
using ParagraphRun = StoryRun;

// The characters that end a paragraph.
inline bool isParagraphEnd(uint16_t c) { return c == 11 || c == 12 || c == 13; }

// Flag bits of a story.
constexpr uint8_t kStoryFlagBox1 = 0x01;
constexpr uint8_t kStoryFlagBox2 = 0x02;
constexpr uint8_t kStoryFlagAttributesChanged = 0x04;
constexpr uint8_t kStoryFlagSpecialEndsParagraph = 0x10;
constexpr uint8_t kStoryFlagCopiedState = 0x20;
constexpr uint8_t kStoryFlagInsertingFormatted = 0x40;

// Told when a story's attributes change and when the story goes.
class StoryObserver {
public:
    virtual ~StoryObserver() = default;
    virtual void storyGoing(Story* story) {}
    virtual void characterAttributesChanged(Story* story, int32_t kind, const CharacterAttributes& before,
                                            uint32_t mixed) {}
    virtual void paragraphAttributesChanged(Story* story, int32_t kind, const ParagraphAttributes& before,
                                            uint32_t mixed) {}
};

// The listener registry of a story (owner kind 7).
class StoryListenerRegistry : public OwnerBoundRegistry {
public:
    explicit StoryListenerRegistry(Story* owner);
    StoryListenerRegistry(Story* owner, const StoryListenerRegistry& source);
    // Kind 7 and the owner's StoryRef.
    void describeOwner(OwnerDescription& out) const override;
    // The registry does not permit a change (mode 2).
    bool isBusy() const;
};

// What the document reader hands the reading constructor: the stored identity (two
// 32-bit words, null before version 67), the buffer that the story text reader made in
// the tables' registry (the story takes over its use; null: an empty buffer), and the two
// run tables (8-byte entries in host order; the story adopts copies).
struct StoredStory {
    Handle identity;
    TextBuffer* buffer = nullptr;
    Handle characterRuns;
    Handle paragraphRuns;
    int16_t version = 0;
    ByteOrderWord byteOrder = 0x4949;
};
// The first file version that stores a story's identity.
constexpr int16_t kStoryIdentityVersion = 67;
// The identity words of a stored story: -1, -1 before version 67 or without data.
void readStoredIdentity(Handle identity, int16_t version, ByteOrderWord byteOrder, uint32_t words[2]);

// The program-wide cache of the paragraph run found last (one story at a time).
struct ParagraphRunCache {
    const Story* owner = nullptr;
    int32_t start = 0, end = 0;
    int32_t index = 0;
};
ParagraphRunCache& paragraphRunCache();

// Class bits of a run (the low byte of its class word; the upper three bytes name the
// module that owns it): 0x40 an opening marker, 0x20 a closing one, both a self-contained
// object; 0x80 the payload after a special character; bits 0 to 4 a sub-kind.
constexpr uint32_t kClassClosingMarker = 0x20;
constexpr uint32_t kClassOpeningMarker = 0x40;
constexpr uint32_t kClassObject = 0x60;
constexpr uint32_t kClassPayload = 0x80;
constexpr uint32_t kClassSpecialBits = 0xE0;
constexpr uint32_t kClassSubKindMask = 0x1F;
// Masks of classMatches: objects, closing markers, opening markers, payload, plain runs.
constexpr uint32_t kMatchObjects = 1;
constexpr uint32_t kMatchClosing = 2;
constexpr uint32_t kMatchOpening = 4;
constexpr uint32_t kMatchPayload = 8;
constexpr uint32_t kMatchPlain = 16;
constexpr uint32_t kMatchAnySpecial = 31;
constexpr uint32_t kMaskCaret = 15;
constexpr uint32_t kMaskStepOver = 13;
constexpr uint32_t kMaskStepAfter = 10;
// The character that a counted class (sub-kinds 5 to 7) stands as in the text.
constexpr uint16_t kCountedClassCharacter = 4;

// The directions of the position walks of a story.
constexpr int16_t kStepForward = 1;
constexpr int16_t kStepBackward = -1;

bool classMatches(uint32_t runClass, uint32_t mask);
bool isCountedClassCharacter(uint32_t runClass, uint16_t character);
// From the run at runIndex: past the special runs (position after them), then over the
// plain runs up to limit characters (0: all); end and runIndex tell where it stopped.
void nextPlainStretch(StoryRef story, int32_t* runIndex, int32_t* position, int32_t* end, int32_t limit);
// The number of marker pairs that enclose the position.
int16_t markerBalanceAt(StoryRef story, int32_t position);

// A whole character block and its character style id, as attribute changes take them.
#pragma pack(push, 1)
struct CharacterAttributeBlock {
    CharacterAttributes attributes;
    int16_t styleId = 0;
};
#pragma pack(pop)
static_assert(sizeof(CharacterAttributeBlock) == 90);

class Story : public TextBufferSharer, public FormatRunUser {
public:
    // A new story over buffer (null: a new buffer of the tables' registry). With
    // seedRecords both runs name records found or added for the first styles; without,
    // they hold a use of record 0, or of the first styles' records where record 0 is free.
    Story(TextAttributeTables* tables, uint32_t storyId, StoryRef ref, bool seedRecords, TextBuffer* buffer);
    // A copy in the same tables: shareBuffer views the source's buffer, else a copy of
    // it. Every record named by the copied runs gains a use.
    Story(const Story& source, uint32_t storyId, StoryRef ref, bool shareBuffer);
    // A copy into other tables; the records are not touched (the caller maps them).
    Story(const Story& source, TextAttributeTables* tables, StoryRef ref);
    // The reading constructor: the stored run tables are adopted and repaired before the
    // typing and paragraph attributes are loaded from their first records.
    Story(TextAttributeTables* tables, const StoredStory& stored, StoryRef ref);
    ~Story() override;
    Story(const Story&) = delete;
    Story& operator=(const Story&) = delete;

    bool constructed() const { return constructed_; }
    StoryRef ref() const { return ref_; }
    TextAttributeTables* tables() const { return tables_; }
    TextBuffer* buffer() const { return buffer_; }
    uint32_t storyId() const { return storyId_; }
    void setStoryId(uint32_t id) { storyId_ = id; }
    uint32_t storedKey() const { return storedKey_; }
    const uint32_t* readIdentity() const { return readIdentity_; }
    int32_t characterCount() const;
    int32_t selectionStart() const;
    int32_t selectionEnd() const;
    // The character at a position, 0 outside the text.
    uint16_t characterAt(int32_t position) const;
    // The `count` characters from a position, 0 for those outside the text.
    void copyCharacters(int32_t position, int32_t count, uint16_t* out) const;

    // Run tables.
    int32_t characterRunCount() const override { return characterRunCount_; }
    int32_t paragraphRunCount() const override { return paragraphRunCount_; }
    int32_t& characterRunRecord(int32_t run) override;
    int32_t& paragraphRunRecord(int32_t run) override;
    void markRunsChanged() override;
    // Copies of run entries; {-1, 0} for an index out of range.
    StoryRun characterRun(int32_t index) const;
    StoryRun paragraphRun(int32_t index) const;
    Handle characterRunTable() const { return characterRuns_; }
    // The story takes other run tables (a writer's translated copies) and gives its own
    // through the same arguments; the use counts are the caller's.
    void exchangeRunTables(Handle* characterRuns, Handle* paragraphRuns);
    Handle paragraphRunTable() const { return paragraphRuns_; }
    // The record of a character run (checked); false for an index out of range or a
    // record that the tables lack.
    bool characterFormatOfRun(int32_t index, CharacterFormatRecord* out) const;
    // The class word of the record of a character run, 0 when it has none.
    uint32_t runClass(int32_t index) const;

    // The character run holding a position and its start; the cache follows unless
    // keepCache.
    int32_t runAtPosition(int32_t position, int32_t* runStart, bool keepCache = false) const;
    // The paragraph run holding a position; answers its start (program-wide cache).
    int32_t readRunAt(int32_t position, int32_t* runIndex) const;
    // Whether the story's run cache belongs to it (a copy's does not until it looks up).
    bool runCacheValid() const { return cache_.owner == this; }
    void invalidateRunCache() const { cache_.owner = nullptr; }
    // The cached run is the story's own and holds the position.
    bool runCacheCovers(int32_t position) const {
        return cache_.owner == this && cache_.start <= position && position < cache_.end;
    }

    // Upkeep (before the buffer changes).
    void paragraphRunsOnInsert(int32_t position, int32_t count, const uint16_t* characters);
    void paragraphRunsOnInsertBytes(int32_t position, int32_t count, const uint8_t* bytes);
    // Where the inserted text's paragraphs end: the offset just after each end.
    std::vector<int32_t> paragraphBreaks(int32_t count, const uint16_t* characters) const;
    void characterRunsOnInsert(int32_t position, int32_t count);
    void characterRunsOnDelete(int32_t position, int32_t count);
    // Answers the end of the paragraph holding the position after the deletion.
    int32_t paragraphRunsOnDelete(int32_t position, int32_t count);
    // Grow or shrink a table by n entries at an index; false when it could not be
    // resized (reported, the table unchanged). Inserting copies the entry at index into
    // the new places, each with a use of its record.
    bool insertCharacterRuns(int32_t n, int32_t index);
    bool removeCharacterRuns(int32_t index, int32_t n);
    bool removeParagraphRuns(int32_t index, int32_t n);
    // Brings a table read from a file back to the invariants; true when anything changed.
    bool repairCharacterRuns();
    bool repairParagraphRuns();

    // The buffer's undoable edits, which run the upkeep for every story of the buffer.
    // An insertion is all or nothing: false (the memory error reported) when memory ran
    // out or the position lies outside the text, and then nothing changed.
    bool insertText(int32_t position, int32_t count, const uint16_t* characters);
    void deleteText(int32_t position, int32_t count);

    // Typing and selection attributes.
    CharacterAttributes& typingAttributes() { return typingAttributes_; }
    const CharacterAttributes& typingAttributes() const { return typingAttributes_; }
    ParagraphAttributes& paragraphAttributes() { return paragraphAttributes_; }
    int32_t characterStyleId() const { return characterStyleId_; }
    void setCharacterStyleId(int32_t id) { characterStyleId_ = id; }
    int32_t paragraphStyleId() const { return paragraphStyleId_; }
    void setParagraphStyleId(int32_t id) { paragraphStyleId_ = id; }
    uint16_t paragraphMixed = 0;
    int32_t boxState = -1;
    uint8_t flags = kStoryFlagBox2 | kStoryFlagAttributesChanged;
    uint8_t flags2 = 0;
    uint8_t selectionActive = 0;
    // How many callers hide the selection's highlight or caret now (text_selection.h).
    int16_t selectionHideCount = 0;
    uint32_t readerWord = 0;
    // Copies the typing and paragraph blocks, the style ids, boxState, flag bit 0x20 and
    // the listener registry's lock state.
    void copyAttributeState(const Story& source);
    // Adds n to the buffer's edit count when typing a counted class; answers the count.
    int32_t countFieldCharacters(int32_t n);

    // Observers.
    void addObserver(StoryObserver* observer) { observers_.insert(observer); }
    void removeObserver(StoryObserver* observer) { observers_.erase(observer); }
    bool hasObserver(StoryObserver* observer) const { return observers_.count(observer) != 0; }
    // which 1: the character notification, 0: the paragraph one.
    void notifyAttributeObservers(int32_t which, int32_t kind, const CharacterAttributes& characterBefore,
                                  const ParagraphAttributes& paragraphBefore, uint32_t mixed);

    StoryListenerRegistry& listeners() { return listeners_; }
    // While the buffer's registry is busy and the story's own does not allow changes.
    bool isLocked() const;
    // While the buffer's registry is busy: its text may not change (add-on entries answer 13).
    bool bufferBusy() const;
    TextBufferRegistry* textStore() const;
    DocumentFile* documentFile() const;
    // The story's reasons other than the program's own, ascending (written with the
    // document); null when memory ran out.
    Handle attachmentKeys() const;
    // storedKey and storyId in 8 bytes; null below revision 3.
    Handle storedIdentity(int16_t version) const;
    // The history that changes of this story go to: that of the documents of its boxes
    // (the nearest common owner for several), else the project's; null for none.
    UndoHistory* undoHistory() const;
    // The item sets of the documents that show the story through its boxes, by document id.
    std::map<int32_t, DocumentItems*> documentItemSetValues() const;
    // Widens [from, to) over module ranges on the runs; true when an end moved.
    bool widenRangeForModules(int32_t* from, int32_t* to, bool forward);

    // Positions over special runs (story_positions.cpp). Lookups keep the run cache.
    // Directions are kStepForward (1) and kStepBackward (-1).
    // A position moved over the consecutive runs that the mask selects: forward to the
    // end of the chain, backward to the character before it.
    int32_t skipSpecialRuns(int32_t position, int16_t direction, uint32_t mask) const;
    // The next run of a class (0: any special run), from the position forward or before
    // it backward, within the limit; false past the limit (position -1) or when the run
    // found is the other marker of the pair.
    bool nextRunBoundary(int32_t* position, int16_t direction, uint32_t wantedClass, uint32_t* foundClass,
                         int32_t limit) const;
    int32_t previousCaretPosition(int32_t position) const;
    int32_t nextCaretPosition(int32_t position) const;
    int32_t avoidSurrogateSplit(int32_t position, int16_t direction) const;
    int32_t advanceCharacters(int32_t position, int32_t count) const;
    int32_t wordBoundaryBefore(int32_t position) const;

    // ---- Attributes over ranges (story_attributes.cpp) ----
    // The character attribute of a kind over [from, to) (an empty range reads the
    // character that typing there would take after); kind 0 puts the whole block, mixed
    // fields marked, into out and answers the common character style id (-1 mixed).
    // unionMode makes kind 2 answer the union of the style flags.
    int32_t rangeAttributes(int32_t from, int32_t to, int16_t kind, CharacterAttributes* out, int16_t unionMode);
    // Over the selection; an empty selection in an empty text (or with force) answers
    // from the typing attributes.
    int32_t selectionCharacterAttributes(int16_t kind, CharacterAttributes* out, int16_t force);
    // Whether text typed at the position keeps the module data list of the run before it.
    bool handleListContinuesAt(int32_t position) const;
    // The paragraph attribute of a kind over the paragraphs that [from, to) touches; kind
    // 0 puts the block into out and answers the paragraph style id (-1 mixed).
    int32_t rangeParagraphAttributes(int32_t from, int32_t to, int16_t kind, ParagraphAttributes* out);
    void refreshParagraphAttributes();
    // The run's format becomes the current character format of composition.
    void loadCharacterFormatOfRun(int32_t runIndex) const;
    void refreshTypingAttributes() override;
    void refreshSelectionAttributes() override { refreshParagraphAttributes(); }

    // ---- Changing attributes (story_attribute_changes.cpp) ----
    // Results: 0, 12 cancelled by a module or a run that could not take its new record
    // (it keeps the one it had), 13 locked. block, when given, is a whole
    // character block and its style id (kind 0; kind 21 also takes value as the object
    // reference of a module data list). force also changes payload runs.
    int32_t applyCharacterAttribute(int32_t from, int32_t to, int16_t kind, int32_t value,
                                    const CharacterAttributeBlock* block, int16_t force);
    // One paragraph kind (or the whole record) over the paragraphs that [from, to)
    // touches; for kinds 0 and 54 value is the Handle of the tab stops to use.
    int32_t applyParagraphAttribute(int32_t from, int32_t to, int16_t kind, int32_t value,
                                    const ParagraphFormatRecord* record);
    // Refuses paragraph kind 25, which only the save conversion derives, with 12.
    int32_t applyParagraphAttributeChecked(int32_t from, int32_t to, int16_t kind, int32_t value,
                                           const ParagraphFormatRecord* record);
    // The block over the selection run by run, each piece keeping its run class.
    int32_t applyCharacterBlockToSelection(int16_t kind, int32_t value, const CharacterAttributeBlock* block);
    // The entry of palettes and menus: the typing attributes for an empty selection, the
    // selected text otherwise. 0 or 13.
    int32_t applyTextAttribute(int16_t kindCode, int32_t value);
    // After a paragraph break was typed at the position: the paragraphs of the selection
    // (the new paragraph) take the follow-on style of the paragraph the break ends, in one
    // undo record that keeps their paragraph and character runs.
    void applyNextParagraphStyle(int32_t position);
    // The paragraphs of the selection take the paragraph style, recorded as one undo step
    // of their attributes when the text records undo; false when nothing changed or the
    // list lacks the style.
    bool applyParagraphStyleWithUndo(int32_t style);
    // The selected characters take the character style (0: none), or at a caret the typing
    // attributes do, recorded as one undo step of their attributes when the text records
    // undo; false when the list lacks the style or the text refused it.
    bool applyCharacterStyleWithUndo(int32_t style);
    // Each paragraph's kind-25 attribute becomes character kind 26 of all its characters
    // (run when a document is opened).
    void propagateParagraphKind25();
    // Replaces the character runs over [from, to) by runs naming the records given (each
    // already holding the use its new run takes), merging equal neighbours. False, with
    // nothing changed but the uses given back, when the table cannot grow.
    bool replaceCharacterRuns(int32_t from, int32_t to, const StoryRun* runs, int32_t n);
    // The entry of the run that starts at the position, a run being split there when
    // needed; the run count at the end of the text; -1 when the table cannot grow.
    int32_t splitCharacterRunAt(int32_t position);
    // Merges every pair of neighbouring runs from first to last that name one record.
    void mergeCharacterRuns(int32_t first, int32_t last);

    // What the buffer asks of its sharers.
    uint32_t storyRef() const override { return ref_.ref(); }
    UndoHistory* undoScope() const override { return undoHistory(); }
    bool isBusy() const override { return listeners_.isBusy(); }
    void charactersInserted(int32_t position, int32_t count, const uint16_t* characters) override {
        paragraphRunsOnInsert(position, count, characters);
    }
    void runsGrow(int32_t position, int32_t count) override { characterRunsOnInsert(position, count); }
    bool reserveRuns(int32_t count, const uint16_t* characters) override;
    void releaseRunRoom() override;
    int32_t paragraphsShrink(int32_t position, int32_t count) override {
        return paragraphRunsOnDelete(position, count);
    }
    void runsShrink(int32_t position, int32_t count) override { characterRunsOnDelete(position, count); }
    // The boxes that show the story compose the change at the end of the operation.
    void textChanged(int32_t position, int32_t count, int32_t value, bool inserted) override;
    // The insertion kind is the class word of the typing attributes: the run class that
    // inserted text takes.
    void setInsertKind(int32_t kind) override { typingAttributes_.values16[3] = kind; }
    CharacterAttributes currentAttributes() const override { return typingAttributes_; }
    void setCurrentAttributes(const CharacterAttributes& a) override { typingAttributes_ = a; }
    bool runAttributesAt(int32_t position, CharacterAttributes* attributes, int32_t* runEnd) const override;
    // A paragraph break typed at the position: the current attributes are read again and
    // the new paragraph takes the follow-on style.
    void rereadParagraph(int32_t position) override;

private:
    struct RunCache {
        int32_t end = 0, start = 0;
        int32_t index = 0;
        const Story* owner = nullptr;
    };
    bool allocateRuns();
    // Runs apply (a style over the selection) with undo suspended, recorded first as one
    // undo record of [from, to)'s attributes of the detail when the text records undo.
    bool applyStyleWithUndo(int32_t from, int32_t to, int16_t detail, bool (*apply)(int32_t, Handle), int32_t style);
    // Takes copies of two run tables; on failure nothing is kept and the buffer is let go.
    bool adoptRunCopies(Handle characterRuns, Handle paragraphRuns);
    void seedRuns();
    void loadAttributesFromRuns();
    StoryRun* characterEntries() const;
    StoryRun* paragraphEntries() const;
    bool resizeTable(Handle table, int32_t* count, int32_t newCount);
    // The record for the typing attributes, with one use for a new run; -1 when the
    // table could not grow.
    int32_t typingRecord();
    CharacterFormatRecord typingCandidate() const;
    // Gives back one use of a record, releasing it at its last.
    void releaseCharacterRecord(int32_t index);
    void releaseParagraphRecord(int32_t index);
    // Merges run index with the run before it when they name the same record.
    void mergeCharacterRunWithPrevious(int32_t index);
    bool repairRuns(Handle* table, int32_t* count, int32_t recordCount, bool character);
    FormatRecords& records() const;

    StoryRef ref_;
    TextAttributeTables* tables_;
    uint32_t readIdentity_[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t storedKey_ = 0xFFFFFFFF;
    uint32_t storyId_;
    TextBuffer* buffer_ = nullptr;
    bool constructed_ = false;
    StoryListenerRegistry listeners_;
    std::set<StoryObserver*> observers_;
    mutable RunCache cache_;
    Handle characterRuns_;
    int32_t characterRunCount_ = 0;
    Handle paragraphRuns_;
    int32_t paragraphRunCount_ = 0;
    CharacterAttributes typingAttributes_;
    ParagraphAttributes paragraphAttributes_;
    int32_t paragraphStyleId_ = 1;
    int32_t characterStyleId_ = 0;
};
