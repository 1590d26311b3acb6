// The line phases of a composition job: the added spacing of state 8, the line
// composition of state 20 with the bookkeeping around it (states 14, 21, 22 and 23), and
// JobLinePhase, the LinePhase that the line composition hands the driver: it answers
// from the job's story, its box and the glyph entries of the box's list. Window thread
// only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "text/composition/box_text_shapes.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_driver.h"
#include "text/composition/composition_phases.h"
#include "text/composition/line_breaking.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_slot_finder.h"
#include "text/line_item_list.h"

class FontCacheEntry;
class FontEntryHolder;
class TextBoxItem;

// ---- The line phase over the job ----

// The font entry composition measures a story's text with in the format (the default
// font's when the format's cannot be had); null without one.
std::unique_ptr<FontEntryHolder> storyFontEntry(const Story* story, const StyleCharacterAttributes& format);

// The paragraph format of a paragraph block and its H&J set, as composition reads them.
LineParagraphFormat lineParagraphFormatOf(const ParagraphAttributes& block, const HjSetRecord& hj);

class JobLinePhase : public LinePhase,
                     public LineComposerSources,
                     public CompositionFontStatus,
                     private LineRunSource {
public:
    explicit JobLinePhase(CompositionJob& job);
    ~JobLinePhase() override;
    JobLinePhase(const JobLinePhase&) = delete;
    JobLinePhase& operator=(const JobLinePhase&) = delete;

    // Takes the columns, the text area and the slot finder of the job's current box.
    void takeBox();

    // LinePhase.
    bool paragraphFormatAt(int32_t position, LineParagraphFormat* out) const override;
    ColumnGeometry& columnGeometry() override { return *this; }
    int32_t storyLength() const override;
    uint16_t characterAt(int32_t position) const override;
    void copyCharacters(int32_t position, int32_t count, uint16_t* out) const override;
    LineBoxFacts boxFacts() const override;
    LineSlotFinder& slotFinder() override { return *finder_; }
    bool hasNextBox() const override;
    Fixed lineHeightAt(int32_t position, int32_t count) override;
    // A job is cancelled through its own flag, not by the state it runs in.
    bool cancelled() const override { return job() && job()->cancelRequested; }
    void recompute() override { takeBox(); }
    const RegionRef& boxShape() const override { return shapes_.boxShape(); }
    const RegionRef& runaroundRegion() const override { return shapes_.runaround(); }

    // LineComposerSources.
    TabSettings tabSettingsAt(int32_t position) const override;
    const LineRunSource& runSource() const override { return *this; }
    LineFontMeasures fontMeasuresAt(int32_t position) const override;
    bool emDashHyphenates() const override { return emDashHyphenates_; }
    uint16_t hyphenGlyphAt(int32_t position, uint32_t character) const override;
    // LineRunSource: the hyphen's kerning, which the line walk's fit check and the
    // hyphens put in at line ends both take.
    Fixed hyphenKerningAt(int32_t position, uint16_t glyph) const override;

    // CompositionFontStatus.
    bool characterFormatAt(int32_t position, StyleCharacterAttributes* out) override;
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& format) override;

    // The document's flag that lets an em dash end a line with a hyphen, and the paragraph
    // styles (by style id) whose paragraph ends do not end the line.
    void setEmDashHyphenates(bool on) { emDashHyphenates_ = on; }
    void setParagraphEndStaysInLine(int32_t styleId, bool on);
    // The line composer the job's line composition calls (tests and benchmarks count
    // its lines through their own).
    LineComposerFunction composer = composeLines;

private:
    // LineRunSource.
    LineRunFacts runAt(int32_t position, int32_t* nextChange) const override;
    Fixed kernAfterBreak(int32_t itemIndex) const override;
    // The character format at a position and the font of its record: the run's font
    // with the small-caps bit cleared, or the small-caps font as the format has it.
    bool formatAt(int32_t position, StyleCharacterAttributes* out) const;
    std::unique_ptr<FontEntryHolder> fontOf(const StyleCharacterAttributes& format, bool smallCaps) const;
    bool paragraphEndStaysInLine(int32_t position) const;

    RegionRef boxShape_{};
    // The runaround of the items in front of the box, in the box's own coordinates.
    TextBoxShapes shapes_;
    std::unique_ptr<LineSlotFinder> finder_;
    bool emDashHyphenates_ = false;
    std::vector<int32_t> inlineParagraphStyles_;
};

// ---- The job's line composition across its states and boxes ----

// An edit of the story's text since the chain was composed: kind 0 inserted, 1 removed,
// another value changed in place; the edited text [start, end) as the story holds it now,
// the characters inserted and removed, and the line that holds it (-1 unknown).
struct CompositionEdit {
    int32_t kind = 0;
    int32_t start = 0, end = 0;
    int32_t inserted = 0, removed = 0;
    int32_t line = -1;
};

// The box state that states 14, 21 and 22 keep: the box's two positions (where its text
// starts and where its composition ended), two conditions that ask for the box to be
// settled, the flag, two values reset at each box, and the line still pending.
struct JobBoxState {
    int32_t positions[2] = {-1, -1};
    bool conditions[2] = {};
    bool flag = false;
    int32_t values[2] = {-1, -1};
    bool hasPendingLine = false;
    LineRecord pendingLine;
};

// What the line phases keep with the job: the line phase, the edit waiting to be
// recomposed, the box state and the indent handed to the next box.
struct JobLineComposition : CompositionJob::LinePart {
    explicit JobLineComposition(CompositionJob& job) : phase(job) {}
    JobLinePhase phase;
    bool editPending = false;
    CompositionEdit edit;
    std::vector<const ItemObject*> editedBoxes;  // the boxes whose items took the edit
    // The lists of the chain whose text start moved with the edit when it was queued (state
    // 2 when the edit is noted): their lines and items count from where their text now
    // starts. Taken once, as a change queued while the job runs may mark them again; kept
    // in address order.
    std::vector<const LineItemList*> movedLists;
    bool movedWhenQueued(const LineItemList& lines) const {
        return std::binary_search(movedLists.begin(), movedLists.end(), &lines, std::less<>());
    }
    JobBoxState boxState;
    int16_t handedIndent = 0;
    const ItemObject* phaseBox = nullptr;  // the box the phase took last
    // The job has composed no line of that box yet: its lines are still those it had.
    bool phaseBoxUntouched = false;
    // The glyph items mapped past the end of the box composed last: the next box of the
    // chain starts with them when it starts where they do, instead of mapping them again.
    LineItemList carried;
};
JobLineComposition& jobLineComposition(CompositionJob& job);
// Records an edit for the job's next run.
void noteCompositionEdit(CompositionJob& job, const CompositionEdit& edit);

// The job of a chain: from the first box on, each box's line list taking the text where
// the box before it ended.
class ChainCompositionJob : public CompositionJob {
public:
    ChainCompositionJob(TextBoxItem* first, Story* story) : CompositionJob(first, story) {}
    bool hasFurtherBox() const override;
    int32_t advanceStep() override;
};

// Where the job's mapping of text that follows `start` ends: about what the current box
// holds and a little more, at a paragraph's end (or, within a long paragraph, after a
// space), so that no line runs past it unless the paragraph goes on.
int32_t mappingEndAfter(CompositionJob& job, int32_t start);

// The count that state 14 reports for a box composed up to a position: its text lines.
int32_t boxResultCount(const LineItemList& lines, int32_t position);
// The job's two ways to finish a box's line list: the line records' glyph items follow
// their text again, the list counts as composed; at the story's end the glyph items past
// its last character go.
void finishLineList(LineItemList& lines, int32_t firstPosition, int32_t endPosition);
void finishLineListAtStoryEnd(LineItemList& lines, int32_t storyLength);

// ---- The handlers ----

// State 8: the added space of each glyph item from its run's two 1/100 spacing values.
class SpacingPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
// State 14: the keep-together with the boxes after this one, and the box's result.
class BoxResultPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
// State 20: the lines of the current box, through composeTextBoxLines.
class LineCompositionPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
// State 21: the box-state flag.
class BoxFlagPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
// State 22: finishes the box's line list by the line status.
class LineListFinishPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
// State 23: the first position and the glyph items to map again. The range also goes on
// the job's resume stack: on a record of its own, which owns the default property set the
// range is composed with, when the stack is empty; else on the record on top.
class RecomposeRangePhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;

private:
    void mapRange(CompositionJob& job);
};
// Puts the six handlers back in the program's state table (it starts with them).
void registerLinePhases();
