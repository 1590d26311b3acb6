// The interfaces the composition driver and the line composer take from the line
// composition phase: LineComposerState (the LineState, its saved copy, the scratch lines,
// the paragraph bookkeeping and the facts of the story and the box), LineBreakStatus (the
// position, line index and status of the pass), ColumnGeometry (the box's columns) and
// AutoFitResize (the auto-fit settings of the box). LinePhase joins them; the phase owns
// everything here. Window thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/composition/composition_context.h"
#include "text/composition/line_breaking.h"
#include "text/composition/line_metrics.h"
#include "text/composition/line_state.h"
#include "text/composition/scratch_lines.h"
#include "toolbox/types.h"

class LineSlotFinder;

// The paragraph flags byte.
enum : uint8_t {
    kParagraphKeepWithNext = 0x01,
    kParagraphLockToGrid = 0x02,
    kParagraphIncrementalLeading = 0x04,
    kParagraphKeepTogether = 0x08,
    kParagraphKeepAll = 0x10,
    kParagraphRuleAbove = 0x20,
    kParagraphRuleBelow = 0x40,
};
// The second flags byte: options of the rule above and of the rule below.
enum : uint8_t {
    kParagraphRuleAboveOption = 0x08,
    kParagraphRuleBelowOption = 0x10,
};

// What composition reads of a paragraph's format and of the H&J set in force for it.
struct LineParagraphFormat {
    int32_t start = 0, end = 0;  // story positions of the paragraph (end: after its last character)
    uint8_t flags = 0, flags2 = 0;
    uint8_t alignment = 0;       // 3 justified, 4 forced justified
    uint8_t dropCapLines = 0, dropCapCharacters = 0;
    uint8_t keepStartLines = 0, keepEndLines = 0;
    Fixed leftIndent = 0, firstLineIndent = 0, rightIndent = 0;
    Fixed leading = 0;  // 0: automatic
    Fixed spaceBefore = 0, spaceAfter = 0;
    RuleScratchItem ruleAbove, ruleBelow;  // the rules' settings

    // The H&J set.
    int16_t hyphensInRow = kHyphensUnlimited;  // 1 to 7, 8 unlimited
    bool autoHyphenation = false;
    uint8_t minimumBefore = 3, minimumAfter = 2, smallestWord = 6;
    Fixed hyphenationZone = 0, flushZone = 0;
    uint8_t hjFlags = 0;
    SpacingValues justifiedSpacing, unjustifiedSpacing;

    bool justifies() const { return alignment == 3 || alignment == 4; }
    const SpacingValues& spacing() const { return justifies() ? justifiedSpacing : unjustifiedSpacing; }
};

// Box shapes that hold no text: the line shapes.
constexpr bool isLineShape(int16_t shapeCode) { return shapeCode >= 1 && shapeCode <= 4; }

// What composition reads of the box being composed.
struct LineBoxFacts {
    int16_t shapeCode = 0;
    bool flowsAroundItems = false;  // runaround on and property flag 0x200 clear
    bool keepsToInterior = false;   // around nothing, but its lines keep inside its shape
    // Lines that meet the wrap region ask the slot finder.
    bool searchesSlots() const { return flowsAroundItems || keepsToInterior; }
    uint32_t propertyWord3 = 0;     // word 3 of the box's text property record
    uint16_t propertyFlags = 0;
    int16_t verticalAlignment = 0;  // the mode the box's record allows (0 top)
    // The drop-cap state the previous box of the chain left.
    bool previousBoxDropCap = false;
    Fixed previousBoxIndentValue = 0;
};

class ColumnGeometry : public virtual CompositionContext {
public:
    ColumnGeometry() : CompositionContext(nullptr) {}
    int16_t columnCount = 1;
    Fixed columnWidth = 0;
    Fixed columnPitch = 0;  // width plus gutter
    // The text area in the box: the first line's top, the left, the bottom limit and the right.
    struct Insets {
        Fixed top = 0, left = 0, bottom = 0, right = 0;
    } insets;
    // Takes the columns and insets from the box again (after a resize).
    virtual void recompute() {}
    // The box's text shape, and the region the items in front of it push its text out of
    // (for a box that is not a rectangle also what lies outside its shape), both in the
    // coordinates of the insets above and kept by the phase. An empty region (kind 0):
    // the plain text rectangle, nothing in the way.
    virtual const RegionRef& boxShape() const { return noRegion_; }
    virtual const RegionRef& runaroundRegion() const { return noRegion_; }

private:
    static constexpr RegionRef noRegion_{};
};

class LineBreakStatus : public virtual CompositionContext {
public:
    LineBreakStatus() : CompositionContext(nullptr) {}
    void setPosition(int32_t p) { position = p; }
    void setLineIndex(int32_t i) { lineIndex = i; }
    void setStatus(LineStatus s) { status_ = s; }
    LineStatus status() const { return status_; }

    int32_t position = 0;        // the current position
    int32_t lineIndex = 0;       // the line composed next
    int32_t startPosition = 0;   // where a box composed from its first line starts
    int32_t limitPosition = -1;  // the first line to recompose holds the character after it
    bool keepPending = false;    // a keep-together carried from the box before
    bool measuringOnly = false;  // no list changes, no tracking
    // Old lines that start at or before this story position hold edited text (-1 none).
    int32_t changedUpTo = -1;
    // Set by the line composer.
    int32_t resultPosition = 0;
    bool endOfText = false;
    int32_t restartPosition = -1;  // a line to compose again, -1 none
    // Where the glyph items end when the story goes on past them (-1: they reach its end).
    // Composition stops there, before a line the items would cut short, with textPending
    // set; once more text is mapped, the next call goes on from the list's end.
    int32_t mappedEnd = -1;
    bool textPending = false;

private:
    LineStatus status_ = lineKindStoryEnd;
};

// The auto-fit settings of the box: mode 1 fits the width, 2 the height, 3 both.
struct AutoFitSettings {
    int16_t mode = 0;
    Fixed width = 0, height = 0;  // as recorded
    int16_t triggers[2] = {};
    bool fits() const { return mode >= 1 && mode <= 3; }
};

class AutoFitResize : public virtual CompositionContext {
public:
    AutoFitResize() : CompositionContext(nullptr) {}
    AutoFitSettings autoFit;
    // Cuts the list to its first `count` lines.
    virtual void shrinkToLineCount(LineItemList& lines, int32_t count) { lines.eraseLines(count, lines.lineCount()); }
};

class LineComposerState : public virtual CompositionContext {
public:
    LineComposerState() : CompositionContext(nullptr) {}
    LineState lineState, savedLineState;
    ScratchLines scratchLines;

    // Paragraph bookkeeping (line indexes of the box's list).
    int32_t paragraphFirstLine = 0;
    int32_t firstMovableLine = 0;  // the first line a keep-together may still move
    int32_t firstChangedLine = -1, lastChangedLine = -1;  // reported for redrawing
    int16_t columnIndex = 0;
    int32_t keepLinesBefore = 0, keepLinesAfter = 0;
    bool keepActive = false;
    int32_t matchingOldLine = -1;  // the old line the new line corresponds to, -1 none
    // The line composer asks for the LineState to be saved or given back after the call.
    bool savedStateFlag = false;
    virtual bool replaysSavedState() const { return false; }
    // Back to the start of the box: the first step is skipped after a gap item.
    virtual void resetComposer(bool skipFirstStep) { (void)skipFirstStep; }
    virtual void resetLinePosition() {}

    // The paragraph around a position; false outside the story.
    virtual bool paragraphFormatAt(int32_t position, LineParagraphFormat* out) const = 0;
    virtual ColumnGeometry& columnGeometry() = 0;
    // The story's characters (16-bit codes).
    virtual int32_t storyLength() const = 0;
    virtual uint16_t characterAt(int32_t position) const = 0;
    // `count` characters from a position into out, 0 outside the story.
    virtual void copyCharacters(int32_t position, int32_t count, uint16_t* out) const {
        for (int32_t i = 0; i < count; ++i) out[i] = characterAt(position + i);
    }
};

// The story's characters of a phase read a window at a time, for the composition of one
// line: the line walk asks for each character, often more than once, and the story finds
// each one in its blocks anew. The story may not change while the window is used.
class PhaseCharacterWindow : public LineCharacterSource {
public:
    explicit PhaseCharacterWindow(const LineComposerState& phase) : phase_(phase), length_(phase.storyLength()) {}
    int32_t length() const override { return length_; }
    uint16_t characterAt(int32_t p) const override {
        if (p < 0 || p >= length_) return 0;
        if (p < windowStart_ || p >= windowEnd_) fill(p);
        return window_[size_t(p - windowStart_)];
    }

private:
    // A line's walk goes forward and looks back a little, at the word before a break.
    static constexpr int32_t kWindow = 256, kBehind = 32;
    void fill(int32_t p) const {
        windowStart_ = std::max(p - kBehind, 0);
        windowEnd_ = int32_t(std::min<int64_t>(int64_t(windowStart_) + kWindow, length_));
        phase_.copyCharacters(windowStart_, windowEnd_ - windowStart_, window_.data());
    }
    const LineComposerState& phase_;
    const int32_t length_;
    mutable std::array<uint16_t, kWindow> window_{};
    mutable int32_t windowStart_ = 0, windowEnd_ = 0;
};

// The phase the driver and the line composer work for.
class LinePhase : public CompositionPhase, public LineComposerState, public LineBreakStatus, public ColumnGeometry,
                  public AutoFitResize {
public:
    LinePhase(CompositionJob* job, CompositionContext* collaborator)
        : CompositionContext(job), CompositionPhase(job, collaborator) {}

    virtual LineBoxFacts boxFacts() const = 0;
    virtual LineSlotFinder& slotFinder() = 0;
    virtual bool hasNextBox() const = 0;
    // The height of `count` characters from a position as one line (drop caps), and the
    // ascent offset that measuring last left.
    virtual Fixed lineHeightAt(int32_t position, int32_t count) = 0;
    Fixed lastAscentOffset = 0;
    // The two values the phase gives every end item.
    virtual uint8_t endItemByte() const { return 0; }
    virtual int32_t endItemWord() const { return 0; }
    // The job was cancelled: its state above 1 while the line phase runs.
    virtual bool cancelled() const { return job() && job()->state > 1; }
    // The indent handed on to the next box (1/8 points).
    int16_t reportedIndent = 0;
};
