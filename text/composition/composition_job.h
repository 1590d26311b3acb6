// The composition job of a chain of text boxes, in the part that the composition phases
// read and set now: the box and its line lists, the positions of the range, the per-pass
// state values, the hook 35 block, the format caches and the resume stack of ranges that
// a phase hands back to be composed again. The job runs a state machine: each state number
// names a phase, the job runs the handler its state table holds for the current state and
// moves to the next state (nextState). One job per composition, on the window thread; it
// owns its resume records.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "fonts/font_style_record.h"
#include "geometry/region_ref.h"
#include "items/text_box_columns.h"
#include "text/composition/attribute_test.h"
#include "text/stories/format_records.h"
#include "toolbox/types.h"

class CompositionContext;
class CompositionJob;
class CompositionPhaseHandler;
class FontCacheEntry;
class ItemObject;
class LineItemList;
class OverflowUndoScope;
class TextBoxItem;
class Story;

// A range handed back to the job: the state to enter, the state whose arrival ends the
// record, four words of the pusher's own meaning (for a reshape: first and end position,
// first and end item) and the attribute test that the range is composed with.
struct CompositionResumeRecord {
    int32_t marked = 0;
    int32_t resumeCode = 0;
    int32_t awaitedState = 0;
    std::array<int32_t, 4> area{};
    std::unique_ptr<AttributeTest> owned;
};

// The hook 35 block: the box at offset 8, the 16-bit kind at 12 and the result at 14.
#pragma pack(push, 1)
struct AutoFitBlock {
    uint32_t reserved[2];
    uint32_t box;
    int16_t kind;
    int16_t result;
    uint8_t rest[32];
};
#pragma pack(pop)
static_assert(sizeof(AutoFitBlock) == 48);

// What lineMetricsAt answers of the characters at a position: the line's height with its
// leading, the height of its first character, and, when scales are asked, the size of the
// last measured font against the first one's, with the measure and the descent divided by it.
struct LineMetricsAnswer {
    Fixed lineHeight = 0;
    Fixed capHeight = 0;
    Fixed sizeRatio = 0x10000;
    Fixed measure = 0;
    Fixed descent = 0;
};

// The state a resume record's code sends the job to: 0 recompose a range (23), 1 map
// glyphs (4), 2 compose lines (20), 3 the box's result (14); another code ends the job.
int32_t resumeStateOfCode(int32_t code);
// The code of the record that state 23 keeps at the bottom of the stack for the range it
// composes (awaiting state 0: it lasts for the job).
constexpr int32_t kRangeResumeCode = 0;

// The states of the job; each of 1 to 23 may hold a phase handler.
enum : int32_t {
    kJobStateDone = 0,
    kJobStateGlyphMapping = 4,
    kJobStateAdvanceWidth = 5,
    kJobStatePairKerning = 7,
    kJobStateSpacing = 8,
    kJobStateBoxResult = 14,
    kJobStateOpenTypeSubstitution = 18,
    kJobStateOpenTypePositioning = 19,
    kJobStateLineComposition = 20,
    kJobStateBoxFlag = 21,
    kJobStateLineListFinish = 22,
    kJobStateRecomposeRange = 23,
    kJobStateNotStarted = 24,
};
constexpr int32_t kJobStateCount = 24;  // state numbers 0 to 23 index the state table
constexpr int32_t kJobValueCount = 24, kJobHalfCount = 4, kJobFlagCount = 5;
// The job's working flag byte (flags[kJobWorkingFlags]): bit 1 set while the box's text
// wrap region is empty.
constexpr int32_t kJobWorkingFlags = 0;
constexpr uint8_t kJobWrapRegionEmpty = 0x02;

// The hooks the job raises to modules after the states that have one (states 1 to 19 may;
// ten do): where composition starts (2), the glyph phases (4, 5, 7, 8), states 11 and 13,
// the box's result (14) and the OpenType phases (18, 19). The program's own phase handlers
// are on 755, 756 and 867 too.
constexpr int16_t kHookCompositionStart = 754, kHookGlyphsMapped = 755, kHookAdvancesSet = 867,
                  kHookPairsKerned = 756, kHookSpacingAdded = 757, kHookCompositionState11 = 758,
                  kHookCompositionState13 = 759, kHookBoxComposed = 760, kHookOpenTypeSubstituted = 797,
                  kHookOpenTypePositioned = 798;
// The hook after a state, 0 for none; whether the state raises one at all (1 to 19).
int16_t compositionHookOfState(int32_t state);
bool compositionStateRaisesHook(int32_t state);

// What a module may change in the job's line list during one hook, by the ids of the
// add-on entries that make the change.
enum : int32_t {
    kLineChangeGlyphId = 3869,
    kLineChangeMetrics = 3870,
    kLineChangePosition = 3871,
    kLineChangeCharCount = 3872,
    kLineChangeFlag = 3873,
    kLineChangeWholeItem = 3874,
    kLineChangeInsert = 3875,
    kLineChangeDelete = 3876,
};
enum class LinePermissions : uint8_t { closed, glyphs, open, metrics };
bool linePermissionAllows(LinePermissions set, int32_t changeId);
// The access object of one hook call: the hook's permissions and the job. It lives on the
// stack of the call only.
class CompositionAccess {
public:
    CompositionAccess(LinePermissions permissions, CompositionJob* job) : permissions_(permissions), job_(job) {}
    virtual ~CompositionAccess() = default;
    virtual bool mayChangeLines(int32_t changeId) const { return linePermissionAllows(permissions_, changeId); }
    virtual LineItemList* accessLineList() const;
    LinePermissions permissions() const { return permissions_; }

private:
    LinePermissions permissions_;
    CompositionJob* job_;
};
// The permissions of a hook's access object.
LinePermissions compositionHookPermissions(int16_t hook);

// The block of the ten hooks (24 bytes): the hook number, the job, its target line list
// and the access object, as object references valid for the call.
#pragma pack(push, 1)
struct CompositionHookBlock {
    uint32_t hook;
    uint32_t reserved1;
    uint32_t job;
    uint32_t lineList;
    uint32_t access;
    uint32_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(CompositionHookBlock) == 24);
// The job and the access object a reference names (as modules hold them), or null.
CompositionJob* compositionJobOfRef(uint32_t ref);
const CompositionAccess* compositionAccessOfRef(uint32_t ref);
// The job, line list and access object of such a block; null when a reference names none.
CompositionJob* compositionJobOfHookBlock(const void* block);
LineItemList* lineListOfHookBlock(const void* block);
const CompositionAccess* compositionAccessOfHookBlock(const void* block);
// Raises the hook of the event (a state just run) to all modules; nothing without a
// target list, for an event without a hook, or without handlers.
void raiseCompositionHook(CompositionJob& job, int32_t event);

// The characters the glyph phases map again: story positions start to end, taking the
// place of the glyph items firstItem to lastItem (-1 and -1: appended after the last
// item; a lastItem that is the list's last item cuts the list at firstItem), and the start
// of the paragraph that holds start. The items after lastItem show the characters from
// end on: mapping renumbers them to start there.
struct GlyphMappingRange {
    int32_t start = 0, end = 0;
    int32_t paragraphStart = 0;
    int32_t firstItem = -1, lastItem = -1;
};

// A character run of the story as the phases read it: its index, its story positions and
// its 88-byte character attributes.
struct CompositionRun {
    int32_t index = -1;
    int32_t start = 0, end = 0;
    StyleCharacterAttributes attributes{};
};

// The shortening of a run for option 41: the run's new end and the extra baseline offset
// of its glyphs.
struct RunEndAdjustment {
    int32_t end = 0;
    Fixed offset = 0;
    int32_t value = 0;
};

// The format block a job loaded last, with its 16-bit value (the record's style id) and
// the record it came from (-1: none).
template <class Block>
struct JobFormatCache {
    Block block{};
    int16_t value = -1;
    int32_t recordIndex = -1;
};

class CompositionJob {
public:
    // A job for the box (null for a job without a box: every list query answers none).
    // While the job lives its box is the box being composed (compositionCurrentBox); the
    // destructor gives back the box that was current before.
    explicit CompositionJob(TextBoxItem* box, Story* story = nullptr);
    virtual ~CompositionJob();
    CompositionJob(const CompositionJob&) = delete;
    CompositionJob& operator=(const CompositionJob&) = delete;

    TextBoxItem* box() const { return box_; }
    Story* story() const { return story_; }
    LineItemList* lineList() const { return lineList_; }
    LineItemList* targetList() const { return targetList_; }
    ColumnLayout& columnLayout() { return columnLayout_; }

    int32_t state = kJobStateNotStarted;  // above 1 while a phase cancelled
    int32_t currentPosition = 0;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    int16_t compositionVersion = 13;
    AutoFitBlock autoFit{};
    std::array<int32_t, kJobValueCount> values{};
    std::array<int16_t, kJobHalfCount> halves{};
    std::array<uint8_t, kJobFlagCount> flags{};
    // Kept across a reset of the job.
    uint8_t keptFlag = 0;
    void resetPassState();

    // The resume stack.
    void pushResumeRecord(std::unique_ptr<CompositionResumeRecord> record);
    void popResumeRecord();
    int32_t resumeDepth() const { return int32_t(resume_.size()); }
    const CompositionResumeRecord* resumeRecord(int32_t i) const;
    void clearResumeRecords() { resume_.clear(); }
    void markTopResumeRecord();
    bool topResumeRecordMarked() const { return !resume_.empty() && resume_.back()->marked != 0; }
    // Exactly one record, and it was taken.
    bool onlyResumeRecordMarked() const { return resume_.size() == 1 && resume_.back()->marked != 0; }
    void setTopResumeArea(const std::array<int32_t, 4>& area);

    // The box's text wrap shape and region in its own coordinates (from its bounds' top
    // left corner), kind 0 for none (box_text_shapes.h); the caller owns them. wrapRegion
    // records in the working flags whether the region is empty.
    RegionRef wrapShape() const;
    RegionRef wrapRegion();

    // The height of a line holding count characters from the position, measured in their
    // fonts with the paragraph's leading (line_space.h): 0, or -1 without a story, a format
    // or a font. gridStep, when above 0, rounds the height of a grid-locked paragraph up.
    int32_t lineMetricsAt(int32_t position, int32_t count, LineMetricsAnswer* out, bool scales = true,
                          Fixed gridStep = 0) const;

    // The job's own operations that the context passes through.
    virtual int32_t advanceStep() { return 0; }
    virtual bool goesOnPastBox() const { return false; }
    virtual bool insideNestedState() const { return false; }

    // The state table: the handler of each state 1 to 23, null for none. A job starts with
    // the handlers registered for the program (registerCompositionPhase); setPhase changes
    // this job's table only.
    CompositionPhaseHandler* phase(int32_t state) const;
    void setPhase(int32_t state, CompositionPhaseHandler* handler);
    // The state that follows `from`: 24 to 2 to 21 to 23; 23 to 4, or to 20 when the glyph
    // items already cover the characters before the range to map; 4, 5, 18, 7, 19, 8, 20;
    // 20 back to 23 while the line phase asks to go on below the story's end, else 14;
    // 14 to 22; 22 to 21 (after the advance step) while a further box asks to be composed,
    // else 0. Every other state leads to 0. Then the resume stack, while it holds more
    // than one record: a record not taken yet sends the job to the state of its resume
    // code (resumeStateOfCode) and is marked taken; a taken record whose awaited state has
    // come is popped and the record below is looked at.
    int32_t nextState(int32_t from);
    // Runs the handler of the current state and moves on until state 0, raising hooks 755,
    // 867 and 756 after the phases of states 4, 5 and 7. A cancel ends the run at once.
    void runStates();
    // Asked by the job's moves: the line phase set goOn when the box takes more text, and
    // continueChain when the chain's next box is to be composed too.
    bool goOn = false;
    bool continueChain = false;
    bool cancelRequested = false;
    virtual bool hasFurtherBox() const { return false; }
    // The story's characters, 0 without a story.
    virtual int32_t storyLength() const;

    // What the glyph phases read.
    GlyphMappingRange mapping;
    int16_t ligatureMode = 0;       // 2: no three-letter ligatures, no fi or fl after an f
    bool openTypeKerning = false;   // 'kern' of the OpenType positioning phase kerns
    // The story's character at a position, 0 outside it.
    virtual uint16_t storyCharacter(int32_t position) const;
    // The story's characters from a position, 0 outside it.
    virtual void storyCharacters(int32_t position, int32_t count, uint16_t* out) const;
    // The character run that holds a position (from the story, its attributes through
    // characterFormatAt); false outside it.
    virtual bool runAt(int32_t position, CompositionRun* out) const;
    // The job's format lookups. Each caches the block of the record it loaded last; a
    // record not cached is loaded and offered to modules, which may change the block and
    // its 16-bit value: hook 644 for a character format, hook 645 for a paragraph format
    // of a box that shows the story (the box's own changes to the format already made).
    // The block goes to the caller and becomes the current format; false without a story
    // or a run.
    bool characterFormatAt(int32_t position, StyleCharacterAttributes* out) const;
    bool paragraphFormatAt(int32_t position, ParagraphAttributes* out) const;
    void clearFormatCaches() const;
    // The record that selects the font of a run's attributes with an adjustment value.
    virtual FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& attributes,
                                              int32_t adjustment) const;
    // The option set of a run: its attributes, measured against the font's spacing fraction.
    virtual CharacterPropertySet optionSetOf(const StyleCharacterAttributes& attributes,
                                             const FontCacheEntry* font) const;
    // Option 41: may shorten the run [start, end) at the position; false leaves it as it is.
    virtual bool adjustRunEnd(int32_t position, int32_t start, int32_t end, RunEndAdjustment* out);
    // The class (0 to 5) of a character: 0 word characters and marks, 1 the objects and
    // tabs, 2 spaces, 3 paragraph ends, 4 the other controls and invisible format
    // characters, 5 punctuation and symbols.
    virtual int32_t characterClass(uint32_t character) const;
    // The character the box shows for a stored character (its text property record).
    virtual uint32_t shownCharacter(uint32_t character) const;
    // The characters of the special run that starts at the position (1 and more).
    virtual int32_t specialRunLength(int32_t position) const;
    // Word n (0 to 22) of the box's text property record, 0 without a record.
    virtual uint32_t textPropertyWord(int32_t n) const;

    // The result value and the state values that phases report.
    int32_t result = 0;
    std::array<int32_t, 3> stateValues{};
    uint8_t stateFlag = 0;
    void setResult(int32_t value) { result = value; }
    void setStateValues(int32_t a, int32_t b, int32_t c, uint8_t flag);

    // The context that hook handlers reach the job's state through.
    virtual CompositionContext& context();

    // What the line phases keep with the job across its states and boxes (theirs to make).
    struct LinePart {
        virtual ~LinePart() = default;
    };
    std::unique_ptr<LinePart> linePart;
    // Moves the job on to another box of its chain: its line list and its columns.
    void moveToBox(TextBoxItem* box);
    // The boxes the job changed besides those it composed (boxes emptied after the text's
    // end), each once, for whoever runs the job to announce.
    void noteChangedBox(TextBoxItem* box);
    const std::vector<TextBoxItem*>& changedBoxes() const { return changedBoxes_; }
    // The undo action of the pages the job added for overflowing text, closed with the job.
    std::unique_ptr<OverflowUndoScope> overflowUndo;

private:
    // The state table's answer alone.
    int32_t tableState(int32_t from);

    TextBoxItem* box_;
    Story* story_;
    LineItemList* lineList_;
    LineItemList* targetList_;
    ColumnLayout columnLayout_;
    std::deque<std::unique_ptr<CompositionResumeRecord>> resume_;
    std::array<CompositionPhaseHandler*, kJobStateCount> phases_{};
    std::unique_ptr<CompositionContext> context_;
    std::vector<TextBoxItem*> changedBoxes_;
    int32_t lastLinePosition_ = -1;  // the position when state 20 last ran
    ItemObject* savedCurrentBox_;    // compositionCurrentBox when the job was made
    // Filled by the const lookups as they are asked.
    mutable JobFormatCache<StyleCharacterAttributes> characterCache_;
    mutable JobFormatCache<ParagraphAttributes> paragraphCache_;
    // The property record index of the box whose characters shownCharacter last showed.
    mutable const ItemObject* shownBox_ = nullptr;
    mutable uint16_t shownIndex_ = 0;
};
