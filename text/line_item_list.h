// The composed lines of a text box, held inside the box, with the settings the
// composition keeps beside them, and the glyph items of the box's text: what characters
// each glyph shows, its flags, its offset and advance and its glyph id. Each line (a text
// line, a paragraph rule, a gap or an end item) is kept as its LineRecord.
// LineItemListBase is what LineListView forwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolbox/object_refs.h"
#include "toolbox/types.h"

// One line item of a box: a text line (kind below 0x79999999) or a rule, gap or end item
// (the LineStatus kinds of text/composition/line_state.h). Vertical positions are the
// box's; x from the box's left.
struct LineRecord {
    int32_t position = 0;  // of the first character, relative to the list's text start
    int32_t length = 0;    // characters of the line
    uint32_t kind = 0;
    Fixed top = 0, baseline = 0, bottom = 0;
    Fixed ascent = 0, descent = 0;
    Fixed left = 0, right = 0;   // horizontal extent
    Fixed alignOffset = 0;       // the vertical alignment offset applied to the line
    int32_t firstItem = -1;      // first glyph item, -1 for none
    int32_t itemCount = 0;
    Fixed wordSpacing = 0, charSpacing = 0;
    int16_t indentLines = 0;
    int16_t indentValue = 0;     // 1/8 points
    // The paragraph's drop cap: the lines it spans (on each of its lines), and on the line
    // that holds it its characters and its width in 1/8 points.
    uint8_t dropCapLines = 0;
    uint8_t dropCapChars = 0;
    int16_t dropCapValue = 0;  // in kDropCapValueUnit
    int16_t baselineShiftLines[2] = {-1, -1};
    int16_t lineNumber = 0;      // of an overflow end item: the line of its place
    bool endsParagraph = false;
    bool gridLocked = false;
    bool endsWithHyphen = false;
    bool endsWithForcedBreak = false;
    bool justified = false;
    bool stretched = false;
    bool lastLine = false;
    bool shapedByRunaround = false;
    // A rule item: below (else above) its paragraph, its position (Fixed fraction 0 to
    // 1.0) and thickness.
    bool ruleBelow = false;
    Fixed rulePosition = 0, ruleThickness = 0;
    uint8_t ruleOverlap = 0;
    uint8_t carriedLines = 0;
    // An end item: the two values the phase gives it and whether a keep rule holds it.
    uint8_t phaseByte = 0;
    int32_t phaseWord = 0;
    bool keep = false;
    // What the line drawing reads besides: the line flag word (bit 0x100 a hyphen is drawn
    // after the line's last glyph, 0x80 no side widening, bits 0 to 6 a tab counter) and
    // the module word (bits 3 to 15: the line carries module data).
    uint16_t lineFlags = 0;
    uint16_t moduleFlags = 0;
};
// A drop cap's width is kept in 1/8 points.
constexpr Fixed kDropCapValueUnit = 0x10000 / 8;

// The same line for the early stop of composition: its text, kind, horizontal geometry,
// spacing and indent agree. Vertical positions and glyph indexes are not compared.
bool sameLineLayout(const LineRecord& a, const LineRecord& b);

#pragma pack(push, 1)
// One glyph item: position is relative to the list's text start; flag n is bit n.
struct GlyphItem {
    int32_t position;
    uint16_t flags;
    uint16_t charCount;
};
struct GlyphMetric {
    Fixed offset;
    Fixed advance;
};
#pragma pack(pop)
static_assert(sizeof(GlyphItem) == 8);
static_assert(sizeof(GlyphMetric) == 8);

// Glyph item flags (bit numbers), set when the characters are mapped to glyphs (flag 9
// also by the special runs and the OpenType phases). Character classes are those of
// CompositionJob::characterClass.
enum : int32_t {
    kGlyphMark = 1,            // a combining mark: no offset of its own, the second spacing amount
    kGlyphSpace = 2,           // a space (class 2)
    kGlyphBase = 3,            // a base character: a letter, punctuation, the spaces 32 and 160
    kGlyphControl = 4,         // an object, tab, fixed space 15 or 16, paragraph end: never kerned
    kGlyphSpecialRun = 5,      // character 4: the item of a special run
    kGlyphLineEnd = 6,         // ends a stretch of lines: paragraph ends, characters 11 and 12
    kGlyphTab = 7,             // character 9
    kGlyphInvisible = 8,       // a space or control shown as an invisible
    kGlyphCentredMark = 9,     // a mark of a word character, centred over the base before it
    kGlyphFormatCharacter = 10,  // a control or invisible format character (class 4): never kerned
    kGlyphCaseMapped = 11,     // the character was replaced by its case mapping
    kGlyphLigature = 12,       // one glyph for several characters
    kGlyphLastFlag = 12,
};
constexpr uint16_t glyphFlagBit(int32_t flag) { return uint16_t(1u << flag); }

// The columns of a box as the hit test of its lines sees them: their count, the pitch
// from one column's left to the next (width plus gutter), the gutter, and the first
// column's left in the lines' coordinates.
struct LineColumns {
    int32_t count = 1;
    Fixed pitch = 0, gutter = 0;
    Fixed left = 0;
};

class LineItemListBase {
public:
    virtual ~LineItemListBase() = default;
    virtual int32_t lineCount() const = 0;
    virtual int32_t compositionState() const = 0;
    virtual int32_t textStart() const = 0;
    virtual int32_t itemCount() const = 0;
    virtual bool containsPosition(int32_t position) const = 0;
    virtual int32_t glyphIndexAt(int32_t position, int32_t* clusterSize) const = 0;
    virtual uint8_t listFlag() const = 0;
};

// One glyph's place in a run that glyphRun lays out: its offset (for attached marks, the
// mark's x) and the pen position it is drawn from, measured from the run's start. The
// run's result is the same pair: the last glyph's x and the pen after the run. Modules
// pass buffers of these, so the 8 bytes are a format.
#pragma pack(push, 1)
struct GlyphRunPlace {
    Fixed x;
    Fixed pen;
};
#pragma pack(pop)
static_assert(sizeof(GlyphRunPlace) == 8);

class LineItemList;
// A line of a box's list as add-on modules hold it, through a 32-bit object reference
// (LineItemList::lineHandle): the list and the line's index. The list drops its handles
// when its lines are composed again, reset or destroyed, so a kept reference then names
// nothing.
struct ComposedLine {
    const LineItemList* list;
    int32_t index;
    // The line, or null when the list no longer has it.
    const LineRecord* record() const;
};

// The kind of a line list's object reference (the handle modules read it by).
constexpr uint32_t kLineListRefKind = fourCC("CLST");
// The kind of a line handle's reference.
constexpr uint32_t kComposedLineRefKind = fourCC("CLIN");

// The states of a box's line list (LineItemList::state), which the text box's record
// stores as a byte: composed, lines kept while an earlier box moved the box's text start,
// to be composed again, and the first box of its chain to be composed again. A new list
// is 0, which the composition reads as not yet composed. A stored state above
// kLineListLastState is damage and reads as kLineListToRecompose.
constexpr int16_t kLineListComposed = 1;
constexpr int16_t kLineListMoved = 2;
constexpr int16_t kLineListToRecompose = 3;
constexpr int16_t kLineListFirstOfChain = 4;
constexpr int16_t kLineListLastState = 4;
// The composition status of a box that shows none of its story's text: it holds the one
// story-end entry.
constexpr int32_t kLineListEmptiedStatus = 3;

class LineItemList : public LineItemListBase {
public:
    LineItemList() = default;
    LineItemList(const LineItemList&) = default;
    LineItemList(LineItemList&&) = default;
    LineItemList& operator=(const LineItemList&) = default;
    LineItemList& operator=(LineItemList&&) = default;
    // Drops the list's line handles and its reference, so that modules holding either
    // find nothing.
    ~LineItemList() override;

    // Back to a new list: no lines, no glyph items, every setting 0. Line handles go.
    void reset() {
        dropLineHandles();
        *this = LineItemList();
    }
    void empty() { lines.clear(); }
    void appendLine(const LineRecord& line) { lines.push_back(line); }
    // Line i; null for an index outside the list.
    const LineRecord* line(int32_t index) const;
    LineRecord* lineAt(int32_t index);
    // Inserts a line before `at` (at most lineCount).
    bool insertLine(int32_t at, const LineRecord& line);
    // Erases lines first..end-1 (clamped to the list).
    void eraseLines(int32_t first, int32_t end);
    // The last line whose relative position is at most the position's (-1 when none), and
    // in *countAt how many lines start at that same position.
    int32_t lineIndexOfPosition(int32_t storyPosition, int32_t* countAt = nullptr) const;
    // The last text line before index (-1: before the end), or -1 when there is none.
    int32_t previousLineIndex(int32_t index) const;
    // The text line (never a rule, a marker or the end entry) whose text holds the story
    // position: the last one that starts at or before it, by a binary search over the
    // lines; -1 when no glyph item of the list shows the position.
    int32_t lineForPosition(int32_t storyPosition) const;
    // The last text line (never a rule, a marker or the end entry); -1 for none.
    int32_t lastTextLine() const;
    // Where the caret of a story position stands on line i: v its top, h from the box's
    // left, after the advances (and the line's character spacing) of the glyphs before
    // the position, centred marks adding nothing, a share of a ligature's advance for a
    // position inside it; never right of the line. A position no glyph of the line shows
    // stands at the line's right when the next entry starts there, else at its left.
    FixedPoint caretPoint(int32_t lineIndex, int32_t storyPosition) const;
    // The story position where the entry after line i starts, rules passed over (the
    // line's own end when nothing follows); -1 for an index outside the list.
    int64_t nextEntryStart(int32_t index) const;
    // Whether line i is a further piece of the row of the text line before it, placed
    // beside it (a row split by runaround) rather than below it.
    bool continuesRow(int32_t index) const;
    // The text line under a point (v, h in the lines' coordinates), or -1: the column the
    // point's h falls in, then from the bottom up the first line whose zone (from its top,
    // or from the baseline of the line above when that is lower) starts at or above the
    // point; a point beside a drop cap's lower lines finds the line that holds the cap.
    int32_t lineAtPoint(FixedPoint point, const LineColumns& columns) const;

    // The glyph of line i that shows the story position (the first of its cluster), or -1.
    int32_t itemForPosition(int32_t lineIndex, int32_t storyPosition) const;
    // The glyph of line i under point.h: out is set to (the line's top, the glyph's left);
    // past the last glyph the last one, with out at its left (firstItem - 1 for a line
    // without glyphs, out then at the line's left). A glyph's width is its advance and,
    // unless it is a centred mark, the line's character spacing, as the line is drawn.
    int32_t glyphItemAtPoint(int32_t lineIndex, FixedPoint point, FixedPoint* out) const;
    // The story position nearest to a point on line i: the line's start above or left of
    // it, its end below or right of it; inside, before or after the glyph under the point
    // by its halves, a share of a ligature by the characters it stands for.
    int32_t positionAtPoint(int32_t lineIndex, FixedPoint point) const;
    // Glyph ids first..last into ids and one place per glyph into places (both sized for
    // last - first + 1), the spacing being that of the line holding glyph first; answers
    // the last glyph's x and the pen after the run. The caller checks the range.
    GlyphRunPlace glyphRun(int32_t first, int32_t last, uint16_t* ids, GlyphRunPlace* places) const;
    // The glyphs from position a's cluster to the end of position b's: 0 when no glyph
    // shows a (or b), the size of a's cluster when a = b.
    int32_t glyphsBetween(int32_t a, int32_t b) const;
    // After count glyph items were inserted (count above 0) or deleted (below 0) at index
    // at: every line keeps its own glyphs. Inserted items join the line that held item at
    // (the last line with glyphs when they were appended); deleted items leave the lines
    // that had them, a line left with none having no first item.
    void shiftLineFirstItems(int32_t at, int32_t count);
    // The line entries and glyph items the list has room for.
    int64_t lineCapacity() const { return int64_t(lines.capacity()); }
    int64_t itemCapacity() const { return int64_t(items_.capacity()); }

    // The list's 32-bit reference for modules (kind kLineListRefKind), held until the list
    // is destroyed; 0 when the reference table is full.
    ObjectRef holdRef();
    // Whether holdRef gave the list's reference (a lender must then leave it alone).
    bool refHeld() const;
    // The handle of line i (the same one while it lasts), 0 for an index outside the
    // list or a full reference table.
    ObjectRef lineHandle(int32_t index);
    // The line a handle names, null when it names none.
    static const ComposedLine* lineOfHandle(ObjectRef handle);
    // Forgets every line handle of the list: called when its lines are composed again.
    void dropLineHandles();

    // The queries the composition asks.
    int16_t lineListState() const { return state; }
    // The box shows none of the story: its one entry is a story end, with the status of
    // an emptied box or a later one.
    bool showsNoText() const;
    // Takes everything but the lines from another list.
    void copyStateFrom(const LineItemList& other);

    // The line-list interface: the text start is settingWord, the state state and the
    // list flag flag, the values the text box stores with the item.
    int32_t lineCount() const override { return int32_t(lines.size()); }
    int32_t compositionState() const override { return state; }
    int32_t textStart() const override { return settingWord; }
    int32_t itemCount() const override { return int32_t(items_.size()); }
    bool containsPosition(int32_t position) const override;
    // The first glyph of the cluster that shows the position, and the cluster's size;
    // -1 and 0 when no glyph item shows it.
    int32_t glyphIndexAt(int32_t position, int32_t* clusterSize) const override;
    uint8_t listFlag() const override { return flag; }

    // Glyph items. Indexes outside the list answer false, -1 or a zeroed item.
    // Room for n more items; false (nothing changed) when n is negative.
    bool reserveItems(int32_t n);
    // Opens n zeroed items at `at` (at most itemCount).
    bool insertItems(int32_t at, int32_t n);
    bool deleteItems(int32_t at, int32_t n);
    // Appends one zeroed item and answers its index.
    int32_t appendItem(int32_t position, uint16_t charCount, uint16_t flags = 0);
    GlyphItem item(int32_t index) const;
    GlyphItem* itemAt(int32_t index);
    GlyphMetric* metricAt(int32_t index);
    uint16_t glyphId(int32_t index) const;
    bool setGlyphId(int32_t index, uint16_t glyph);
    // Stores position - textStart and answers it.
    int32_t setItemPosition(int32_t index, int32_t storyPosition);
    // The story position of an item.
    int32_t itemStart(int32_t index) const;
    bool itemFlag(int32_t index, int32_t flag) const;
    void setItemFlag(int32_t index, int32_t flag, bool on);
    // Binary search of first..first+count-1 for the item holding the position; the first
    // item of its cluster, or -1.
    int32_t findItem(int32_t position, int32_t first, int32_t count) const;
    // Items with the same position as the item, itself included.
    int32_t clusterSize(int32_t index) const;
    // Adds delta to the positions of the items after index.
    void shiftPositionsAfter(int32_t index, int32_t delta);
    // Moves `count` items of another list from its item `first` to this list before `at`,
    // showing the same story positions here; false (nothing moved) for a range outside
    // either list.
    bool takeItems(LineItemList& from, int32_t first, int32_t count, int32_t at);
    void clearGlyphs() { items_.clear(), metrics_.clear(), glyphIds_.clear(); }
    // Gives back the room of items no longer held, once it is much more than they take.
    void compactItems();

    // What the text box's record stores of the list: the text start, the state, the
    // lines moved back, the list flag (bit 5 of its flag word) and the composer's value.
    int32_t settingWord = 0;
    uint8_t flag = 0;
    int16_t composerValue = 0;
    int16_t state = 0;          // kLineListComposed and the others above
    // Set by the composition driver at the end of a box: 0 done, 1 a keep-together is
    // pending, 3 the vertical alignment is pending.
    int32_t compositionStatus = 0;
    bool compositionIncomplete = false;
    // The two keep-together counters of a pending keep (the text box's in-memory record
    // keeps each as a byte), and the lines the box asks of the box before it (the lines
    // the composer moved back).
    int32_t overflowLinesA = 0, overflowLinesB = 0;
    uint8_t linesMovedBack = 0;
    int32_t positionWord = 0;
    std::vector<LineRecord> lines;

private:
    bool validItem(int32_t index) const { return index >= 0 && index < itemCount(); }
    std::vector<GlyphItem> items_;
    std::vector<GlyphMetric> metrics_;
    std::vector<uint16_t> glyphIds_;
};
