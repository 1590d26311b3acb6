#include "text/composition/composition_driver.h"

#include <algorithm>
#include <vector>

#include "geometry/region_ref.h"
#include "items/item_queries.h"
#include "text/composition/box_ends.h"
#include "text/composition/box_overflow.h"
#include "text/composition/column_text_area.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_slot_finder.h"
#include "text/composition/scratch_lines.h"
#include "text/line_item_list.h"

DriverRules driverRules(int16_t v) {
    return {v >= kIndentStateVersion, v >= kKeepRulesVersion, v <= kLastDropCapMoveVersion,
            v >= kLeadingChangeVersion};
}

int32_t keepBreakIndex(int32_t k, const ParagraphKeep& p, const DriverRules& rules) {
    const int32_t next = p.last + 1;
    if (!(p.flags & kParagraphKeepWithNext)) return next;
    const bool together = p.flags & kParagraphKeepTogether;
    const bool all = p.flags & kParagraphKeepAll;
    const int32_t count = p.last - p.first + 1;
    const bool enough = count >= p.startLines + p.endLines;
    if (rules.currentKeepRules) {
        if (together && !all && enough) return p.last - p.endLines + 1;
        if (together) return k == -1 ? p.first : k;
        return count == 1 && k != -1 ? k : p.last;
    }
    if (p.last == p.columnFirst) return next;
    if (count == 1 || !together) return p.last;
    if (all || !enough) return next;
    return p.last - p.endLines + 1;
}

bool linesMustMove(const ColumnEndKeep& c, const DriverRules& rules, int32_t* target) {
    const int32_t f = c.ending, p = c.paragraphFirst;
    const bool together = c.flags & kParagraphKeepTogether;
    const bool all = c.flags & kParagraphKeepAll;
    const bool dropCapMoves = f - p < c.dropCapLines && (c.indenting || rules.dropCapMovesAlways);
    bool move = false;
    if ((rules.currentKeepRules && f != c.columnFirst) || c.keep != -1) {
        if (f != c.keep) move = !c.lineShape && (f == p || (together && (all || f - p < c.startLines)) || dropCapMoves);
    } else {
        move = f != p && dropCapMoves && !c.lineShape && p == c.columnFirst;
    }
    const int32_t to = (c.keep == -1 ? c.columnFirst : c.keep) - c.rulesBeforeTarget;
    // Moving the whole column on gains nothing and would do so again in every column.
    if (!move || to <= c.columnFirst || to > f) return false;
    *target = to;
    return true;
}

namespace {

// A line the composer hands back unchanged this many times in a row ends the box.
constexpr int32_t kMaximumRetries = 16;
// Passes of one call (keep moves and auto-fit resizes each start one).
constexpr int32_t kMaximumPasses = 64;

// A free shape keeps its text inset in its wrap shape alone (box_text_shapes.cpp), so a
// column that the runaround leaves whole may still reach past that shape: then its lines
// ask the slot finder too.
bool wrapShapeCutsColumn(const ItemObject* box, const RegionRef& shape, const FixedRect& column) {
    if (!hasFreeContourShape(box) || shape.kind != kRegionShape) return false;
    RegionRef outside = newRectRegionRef(&column, kRegionFlagShape);
    const bool cut = !subtractRegionRef(&outside, &shape, &outside) || !regionRefIsEmpty(&outside);
    disposeRegionRef(&outside);
    return cut;
}

bool isColumnBreak(uint16_t ch) { return ch == kBreakNewColumn; }
bool isBoxBreak(uint16_t ch) { return ch == kBreakNewBox; }

// The state of one call: the pass, its position in the list and the paragraph in force.
class Driver {
public:
    Driver(LinePhase& phase, LineItemList& lines, LineComposerFunction composer)
        : ph_(phase),
          lines_(lines),
          compose_(composer),
          st_(phase.lineState),
          rules_(driverRules(phase.compositionVersion())),
          facts_(phase.boxFacts()) {}

    int32_t run();

private:
    void startBox();
    void startColumn(int16_t column);
    void setUpColumnArea();
    void loadFormat(int32_t position);
    void enterParagraph(int32_t position, bool afterParagraph, int32_t firstLine);
    int32_t restartLine(int32_t requested) const;
    void replay(int32_t upTo);
    void afterTextLine(const LineRecord& line, int32_t index);
    void afterColumnEnd();
    void checkEndLines(int32_t last);
    bool pass();
    bool composeOneLine();
    bool endColumnOrBox(LineStatus status, bool hardBreak);
    void moveLinesOn(int32_t target);
    LineRecord endItem(LineStatus kind) const;
    void appendEnd(LineStatus kind);
    void changed(int32_t index);
    void passItem(const LineRecord& item);

    // Early stop on matching old lines.
    enum class Stop { none, finished, continued };
    Stop tryEarlyStop(const LineRecord& line);
    bool oldLineMatches(int32_t j, const LineRecord& line) const;
    int32_t confirmedMatch(const LineRecord& line, int32_t at);
    bool ruleBelowFollowsColumnEnd(const LineRecord& line) const;

    LinePhase& ph_;
    LineItemList& lines_;
    LineComposerFunction compose_;
    LineState& st_;
    const DriverRules rules_;
    const LineBoxFacts facts_;
    LineParagraphFormat format_;
    LineParagraphFormat previousFormat_;
    Fixed previousLineBottom_ = 0;
    int32_t position_ = 0;
    int32_t keep_ = -1;
    int32_t columnFirst_ = 0;
    int32_t paragraphFirst_ = 0;
    Fixed paragraphFirstBaseline_ = 0;
    bool finished_ = false;
    int32_t passes_ = 0;
    bool replaying_ = false;
    bool resuming_ = false;  // the call goes on where the glyph items ended before
    // Column ends the keep rules put before a line (story positions), for the passes of this call.
    std::vector<int32_t> forcedBreaks_;
    bool recompose_ = false;
    // The lines of the list before the pass, and the first of them that may still meet a new line.
    std::vector<LineRecord> old_;
    std::vector<int16_t> oldColumn_;
    int32_t oldFrom_ = 0;
    // A match that was not certain, and how far the new lines had moved from the old.
    bool matchPending_ = false;
    Fixed matchDifference_ = 0;
};

LineRecord Driver::endItem(LineStatus kind) const {
    LineRecord item;
    item.position = position_ - st_.boxFirstPosition;
    item.kind = kind;
    item.top = st_.linePosition;
    item.bottom = st_.columnBottom;
    item.baseline = st_.baseline;
    item.left = st_.columnLeft;
    item.right = st_.columnRight;
    item.phaseByte = ph_.endItemByte();
    item.phaseWord = ph_.endItemWord();
    return item;
}

// Appends a rule or gap item; the paragraph's first line is the one after it.
void Driver::passItem(const LineRecord& item) {
    const int32_t at = lines_.lineCount();
    lines_.appendLine(item);
    changed(at);
    if (paragraphFirst_ == at) paragraphFirst_ = at + 1;
}

void Driver::changed(int32_t index) {
    if (ph_.firstChangedLine < 0 || index < ph_.firstChangedLine) ph_.firstChangedLine = index;
    ph_.lastChangedLine = std::max(ph_.lastChangedLine, index);
}

void Driver::appendEnd(LineStatus kind) {
    LineRecord item = endItem(kind);
    if (kind == lineKindStoryEnd && isLineShape(facts_.shapeCode)) item.top = Fixed(0xF0000000);
    const int32_t at = lines_.lineCount();
    lines_.appendLine(item);
    changed(at);
    ph_.setStatus(kind);
    if (kind == lineKindOverflow) placeOverflowEnd(ph_.box(), ph_, lines_, at);
}

void Driver::startColumn(int16_t column) {
    const ColumnGeometry& g = ph_.columnGeometry();
    st_.columnIndex = column;
    st_.columnIndexCopy = column;
    ph_.columnIndex = column;
    const ColumnEdges edges = columnEdgesOf(g, column);
    st_.columnLeft = edges.left;
    st_.columnLeftCopy = st_.columnLeft;
    st_.columnRight = edges.right;
    st_.columnBottom = st_.textAreaBottom;
    st_.topInset = 0;
    st_.linePosition = g.insets.top;
    st_.baseline = g.insets.top;
    st_.lineBottom = st_.lineBottomCopy = g.insets.top;
    st_.firstLineOfColumn = true;
    st_.hyphensInRow = format_.hyphensInRow;
    columnFirst_ = lines_.lineCount();
    setUpColumnArea();
}

// What the runaround leaves of the column. Nothing in the way, or a plain rectangle left
// (newer documents): the column's own edges serve. Otherwise the lines that meet the
// runaround's bounds ask the slot finder. The finder is set up for every column, so that
// the overflow mark's search asks it about this column too.
void Driver::setUpColumnArea() {
    const ColumnGeometry& g = ph_.columnGeometry();
    const RegionRef& runaround = g.runaroundRegion();
    st_.runaround = runaround;
    for (int32_t& b : st_.runaroundBounds) b = 0;
    ShapeHandle around = nullptr;
    if (!regionRefIsEmpty(&runaround)) {
        FixedRect column{g.insets.top, st_.columnLeft, st_.columnBottom, st_.columnRight};
        const ColumnArea area = columnTextArea(runaround, &column, ph_.compositionVersion());
        if (area.simple && !area.empty && !wrapShapeCutsColumn(ph_.box(), g.boxShape(), column)) {
            st_.columnLeft = st_.columnLeftCopy = column.left;
            st_.columnRight = column.right;
            st_.columnBottom = std::min(st_.columnBottom, column.bottom);
            if (column.top > st_.linePosition) {
                st_.topInset = column.top - g.insets.top;
                st_.linePosition = st_.baseline = st_.lineBottom = st_.lineBottomCopy = column.top;
            }
        } else if (SysRect bounds; regionRefWideBounds(runaround.kind, runaround.region, &bounds)) {
            st_.runaroundBounds[0] = bounds.top;
            st_.runaroundBounds[1] = bounds.left;
            st_.runaroundBounds[2] = bounds.bottom;
            st_.runaroundBounds[3] = bounds.right;
            around = regionRefShape(runaround);
        }
    }
    const LineSlotRules rules{1, ph_.compositionVersion()};
    ph_.slotFinder().update(g.boxShape(), st_.columnLeft, st_.columnRight, st_.columnBottom, around, 0, 0, false,
                            rules);
}

void Driver::loadFormat(int32_t position) {
    if (!ph_.paragraphFormatAt(position, &format_)) ph_.paragraphFormatAt(ph_.storyLength(), &format_);
    st_.paragraphStart = format_.start;
    st_.paragraphEnd = format_.end;
    st_.reloadFormat = false;
}

// The line at index firstLine starts a paragraph at `position`; afterParagraph when a
// paragraph of this box ended just before it.
void Driver::enterParagraph(int32_t position, bool afterParagraph, int32_t firstLine) {
    previousFormat_ = format_;
    if (afterParagraph) {
        st_.linePosition += previousFormat_.spaceAfter;
        st_.baseline += previousFormat_.spaceAfter;
    }
    loadFormat(position);
    st_.hyphensInRow = format_.hyphensInRow;
    if (afterParagraph) {
        const bool prevFixed = previousFormat_.leading != 0 && !(previousFormat_.flags & kParagraphLockToGrid);
        const bool nowAuto = format_.leading == 0 && !(format_.flags & kParagraphLockToGrid);
        if (rules_.fixedLeadingGivesWay && prevFixed && nowAuto)
            st_.linePosition = previousLineBottom_ + previousFormat_.spaceAfter + ph_.lastAscentOffset;
        if (!st_.firstLineOfColumn) {
            st_.linePosition += format_.spaceBefore;
            st_.baseline += format_.spaceBefore;
        }
    }
    st_.firstLineIndent = firstLineIndentFor(true, format_);
    paragraphFirst_ = firstLine;
    ph_.paragraphFirstLine = paragraphFirst_;
}

void Driver::startBox() {
    st_.boxFirstPosition = lines_.textStart();
    st_.stopPosition = ph_.storyLength();
    st_.textAreaBottom = ph_.columnGeometry().insets.bottom;
    st_.lastBreakCharacter = 0;
    st_.hardBreakMet = false;
    st_.indentLines = 0;
    st_.indentValue = 0;
    keep_ = -1;
    loadFormat(st_.boxFirstPosition);
    startColumn(0);
    columnFirst_ = 0;
    st_.firstLineIndent = firstLineIndentFor(format_.start == st_.boxFirstPosition, format_);
    paragraphFirst_ = 0;
    ph_.paragraphFirstLine = 0;
    paragraphFirstBaseline_ = 0;
    position_ = st_.boxFirstPosition;
    ph_.keepLinesBefore = ph_.keepLinesAfter = 0;
    ph_.keepActive = false;
}

// The first line to compose again: back to the first line of its paragraph, so that the
// rules of the paragraph's lines apply again, and over lines shaped by runaround.
int32_t Driver::restartLine(int32_t r) const {
    const int32_t count = lines_.lineCount();
    r = std::clamp(r, 0, count);
    if (ph_.limitPosition >= 0) {
        const int32_t holding = lines_.lineIndexOfPosition(ph_.limitPosition + 1);
        if (holding >= 0 && holding < r) r = holding;
    }
    if (r == 0 || count == 0 || ph_.keepPending || (resuming_ && r >= count)) return r;
    r = std::min(r, count - 1);  // past the end: from the end item
    auto startsParagraph = [&](int32_t i) {
        for (int32_t j = i - 1; j >= 0; --j) {
            const LineRecord& l = *lines_.line(j);
            if (isTextLineKind(l.kind)) return l.endsParagraph;
        }
        return true;
    };
    if (r < count && startsParagraph(r)) --r;
    if (r > 0 && r < count && lines_.line(r)->kind >= lineKindBoxEnd) --r;
    while (r > 0) {
        const LineRecord& l = *lines_.line(r);
        if (l.kind == lineKindColumnEnd && isColumnBreak(ph_.characterAt(st_.boxFirstPosition + l.position - 1)))
            return r + 1;
        const bool runaround = facts_.searchesSlots() && l.shapedByRunaround;
        if (isTextLineKind(l.kind) && startsParagraph(r) && !runaround) break;
        --r;
    }
    return r;
}

void Driver::afterColumnEnd() {
    const int32_t index = lines_.lineCount() - 1;
    const int32_t beyondStart = index - paragraphFirst_ - format_.keepStartLines;
    const bool together = format_.flags & kParagraphKeepTogether;
    const bool all = format_.flags & kParagraphKeepAll;
    if (index <= paragraphFirst_ || !together || all) {
        ph_.keepLinesBefore = ph_.keepLinesAfter = 0;
    } else {
        ph_.keepLinesBefore = std::max(0, beyondStart);
        ph_.keepLinesAfter = keep_ == -1 ? 0 : index - keep_;
    }
    ph_.keepActive = ph_.keepLinesBefore != 0 || ph_.keepLinesAfter != 0;
    startColumn(int16_t(st_.columnIndex + 1));
}

// A keep-together paragraph that a column end splits must leave its last end lines
// together, and its start lines: else the split moves up, or the whole paragraph goes on.
// The pass then runs again with a column end before the line that must go.
void Driver::checkEndLines(int32_t last) {
    if (replaying_ || !(format_.flags & kParagraphKeepTogether) || (format_.flags & kParagraphKeepAll)) return;
    int32_t split = -1, texts = 0, after = 0;
    for (int32_t i = paragraphFirst_; i <= last; ++i) {
        const LineRecord& l = *lines_.line(i);
        if (l.kind == lineKindColumnEnd) split = i, after = 0;
        if (isTextLineKind(l.kind)) ++texts, ++after;
    }
    if (split < 0 || lines_.line(split)->kind != lineKindColumnEnd || after >= format_.keepEndLines) return;
    if (isColumnBreak(ph_.characterAt(st_.boxFirstPosition + lines_.line(split)->position - 1))) return;
    // The text line that starts the next column: the paragraph's first, or the one that
    // leaves the end lines after it.
    int32_t from = paragraphFirst_;
    if (texts >= format_.keepStartLines + format_.keepEndLines) {
        int32_t left = format_.keepEndLines;
        for (int32_t i = last; i >= paragraphFirst_; --i)
            if (isTextLineKind(lines_.line(i)->kind) && --left == 0) {
                from = i;
                break;
            }
    }
    int32_t columnStart = 0;
    for (int32_t i = from - 1; i >= 0; --i)
        if (lines_.line(i)->kind == lineKindColumnEnd) {
            columnStart = i + 1;
            break;
        }
    if (from <= columnStart || from > split) return;
    const int32_t position = st_.boxFirstPosition + lines_.line(from)->position;
    if (std::find(forcedBreaks_.begin(), forcedBreaks_.end(), position) != forcedBreaks_.end()) return;
    forcedBreaks_.push_back(position);
    ph_.lineIndex = from;
    recompose_ = true;
}

// The LineState after a text line, composed or replayed.
void Driver::afterTextLine(const LineRecord& line, int32_t index) {
    if (index == paragraphFirst_) paragraphFirstBaseline_ = line.baseline;
    previousLineBottom_ = line.bottom;
    st_.linePosition = line.bottom;
    st_.baseline = line.baseline;
    st_.lineBottom = st_.lineBottomCopy = line.bottom;
    st_.firstLineOfColumn = false;
    st_.firstLineIndent = firstLineIndentFor(false, format_);
    st_.indentLines = line.indentLines;
    st_.indentValue = Fixed(line.indentValue) << kIndentValueShift;
    st_.baselineShiftLines[0] = line.baselineShiftLines[0];
    st_.baselineShiftLines[1] = line.baselineShiftLines[1];

    const int32_t inParagraph = index - paragraphFirst_;
    if (line.endsParagraph && st_.indentLines != 0 && inParagraph + 1 < format_.dropCapLines) {
        // A paragraph that ends beside its drop cap: the next one starts below the drop cap.
        const bool carried = facts_.previousBoxDropCap && st_.indentLines >= kIndentToParagraphEndStart &&
                             st_.indentValue == facts_.previousBoxIndentValue;
        if (!rules_.currentKeepRules || !carried) {
            const Fixed height = ph_.lineHeightAt(format_.start, format_.dropCapCharacters);
            const Fixed below = paragraphFirstBaseline_ + height * (format_.dropCapLines - 1);
            st_.baseline = std::max(below, line.baseline);
            st_.linePosition = st_.baseline + line.descent;
            st_.indentLines = 0;
            st_.indentValue = 0;
        }
    }
    advanceLineCounters(st_, line.endsWithHyphen, format_.hyphensInRow);

    if (line.endsParagraph) {
        const ParagraphKeep keep{paragraphFirst_, index, columnFirst_, format_.flags, format_.keepStartLines,
                                 format_.keepEndLines};
        keep_ = keepBreakIndex(keep_, keep, rules_);
        checkEndLines(index);
        const int32_t next = st_.boxFirstPosition + line.position + line.length;
        // The line after this one, also while the kept lines are replayed (the list still
        // holds the lines after them then).
        if (next < st_.stopPosition) enterParagraph(next, true, index + 1);
    }
}

void Driver::replay(int32_t upTo) {
    replaying_ = true;
    for (int32_t i = 0; i < upTo; ++i) {
        const LineRecord line = *lines_.line(i);
        if (line.kind == lineKindRule) {
            if (paragraphFirst_ == i) paragraphFirst_ = i + 1;
        } else if (line.kind == lineKindGap) {
            st_.linePosition = line.bottom;
            if (paragraphFirst_ == i) paragraphFirst_ = i + 1;
        } else if (line.kind == lineKindColumnEnd) {
            afterColumnEnd();
            columnFirst_ = i + 1;
        } else if (isTextLineKind(line.kind)) {
            // The next paragraph's place may follow the ascent that measuring this line
            // left (a fixed leading giving way to an automatic one): measure it again.
            if (line.endsParagraph)
                ph_.lineHeightAt(st_.boxFirstPosition + line.position, std::max(line.length, int32_t{1}));
            afterTextLine(line, i);
        }
        position_ = st_.boxFirstPosition + line.position + (isTextLineKind(line.kind) ? line.length : 0);
    }
    ph_.paragraphFirstLine = paragraphFirst_;
    replaying_ = false;
}

void Driver::moveLinesOn(int32_t target) {
    ph_.keepLinesBefore = ph_.keepLinesAfter = 0;
    ph_.keepActive = false;
    // The indent and hyphen state of the last text line that stays.
    st_.indentLines = 0, st_.indentValue = 0;
    st_.hyphensInRow = format_.hyphensInRow;
    if (rules_.restoresIndentState)
        for (int32_t i = target - 1; i >= 0; --i) {
            const LineRecord& l = *lines_.line(i);
            if (!isTextLineKind(l.kind)) continue;
            st_.indentLines = l.indentLines;
            st_.indentValue = Fixed(l.indentValue) << kIndentValueShift;
            advanceLineCounters(st_, l.endsWithHyphen, format_.hyphensInRow);
            break;
        }
    position_ = st_.boxFirstPosition + lines_.line(target)->position;
    lines_.eraseLines(target, lines_.lineCount());
    st_.reloadFormat = true;
    changed(target);
}

// The column or box ends after the lines placed so far. Answers false when the box ends.
bool Driver::endColumnOrBox(LineStatus status, bool hardBreak) {
    st_.endsColumn = true;
    // The line after the column's last text line (gap and rule items after it left out),
    // and the paragraph of the line that did not fit.
    int32_t ending = lines_.lineCount();
    while (ending > columnFirst_ && !isTextLineKind(lines_.line(ending - 1)->kind)) --ending;
    int32_t target = -1;
    if (!hardBreak && ending > columnFirst_) {
        const LineRecord& last = *lines_.line(ending - 1);
        ColumnEndKeep column{ending, paragraphFirst_, columnFirst_, keep_, 0, format_.flags, format_.keepStartLines,
                             format_.dropCapLines, last.indentLines != 0, isLineShape(facts_.shapeCode)};
        int32_t to = -1;
        if (linesMustMove(column, rules_, &to)) {
            column.rulesBeforeTarget = ruleItemsBefore(lines_, to);
            linesMustMove(column, rules_, &target);
        }
    }
    if (target >= 0) {
        moveLinesOn(target);
        keep_ = -1;
    }
    st_.endsColumn = false;
    const bool lastColumn = st_.columnIndex + 1 >= ph_.columnGeometry().columnCount;
    if (status == lineKindColumnEnd && !lastColumn) {
        const int32_t at = lines_.lineCount();
        lines_.appendLine(endItem(lineKindColumnEnd));
        changed(at);
        afterColumnEnd();
        columnFirst_ = lines_.lineCount();
        if (st_.reloadFormat) {
            loadFormat(position_);
            if (format_.start == position_) enterParagraph(position_, false, lines_.lineCount());
        }
        if (position_ >= st_.stopPosition) {
            st_.lastBreakCharacter = 1;
            st_.hardBreakMet = true;
        }
        ph_.setStatus(lineKindStoryEnd);
        return true;
    }
    LineStatus end = lineKindBoxEnd;
    if (!ph_.hasNextBox()) end = insertPagesAutomatically(ph_.box(), ph_, position_);
    appendEnd(end);
    return false;
}

bool Driver::oldLineMatches(int32_t j, const LineRecord& line) const {
    if (j < oldFrom_ || size_t(j) >= old_.size()) return false;
    const LineRecord& o = old_[size_t(j)];
    if (!isTextLineKind(o.kind) || oldColumn_[size_t(j)] != st_.columnIndex || !sameLineLayout(o, line)) return false;
    if (ph_.changedUpTo >= 0 && st_.boxFirstPosition + o.position <= ph_.changedUpTo) return false;
    if (size_t(j) + 1 >= old_.size() || old_[size_t(j) + 1].position != line.position + line.length) return false;
    // A line the composer moved the next one down from has its gap item after it.
    if ((old_[size_t(j) + 1].kind == lineKindGap) != (ph_.status() == lineKindGap)) return false;
    // Lines that moved by another amount than a match before them belong to another layout.
    return !matchPending_ || line.baseline - o.baseline == matchDifference_;
}

// The old line a new line matches, or -1 while there is none or the match is not yet
// certain. The old line at the same index matches directly; once the paragraph's indent
// lines are passed, the old counterpart the phase reports (else the old line that starts
// where the new one does) and the old line after the same index match from the side.
// A direct match alone, or a single side match alone, is certain; several leave the
// match pending, and the lines after must then move by the same amount.
int32_t Driver::confirmedMatch(const LineRecord& line, int32_t at) {
    const bool indentsPassed = st_.indentLines == 0 && line.indentLines == 0;
    const bool direct = oldLineMatches(at, line) &&
                        (old_[size_t(at)].baseline == line.baseline || indentsPassed);
    int32_t side[2] = {-1, -1}, sides = 0;
    if (indentsPassed) {
        int32_t counterpart = ph_.matchingOldLine;
        if (counterpart < 0) {
            auto from = std::lower_bound(old_.begin() + oldFrom_, old_.end(), line.position,
                                         [](const LineRecord& l, int32_t p) { return l.position < p; });
            for (auto it = from; it != old_.end() && it->position == line.position && counterpart < 0; ++it)
                if (isTextLineKind(it->kind)) counterpart = int32_t(it - old_.begin());
        }
        for (int32_t j : {counterpart, at + 1})
            if (j >= 0 && j != at && j != side[0] && oldLineMatches(j, line)) side[sides++] = j;
    }
    const int32_t match = direct && sides == 0 ? at : !direct && sides == 1 ? side[0] : -1;
    if (match >= 0) return match;
    matchPending_ = direct || sides > 0;
    if (matchPending_) matchDifference_ = line.baseline - old_[size_t(direct ? at : side[0])].baseline;
    return -1;
}

// A kept line that ends a paragraph with a rule below set to go with the column's last
// line is composed again when the column ends after it.
bool Driver::ruleBelowFollowsColumnEnd(const LineRecord& line) const {
    if (!isTextLineKind(line.kind) || !line.endsParagraph) return false;
    LineParagraphFormat format;
    if (!ph_.paragraphFormatAt(st_.boxFirstPosition + line.position, &format)) return false;
    return (format.flags & kParagraphRuleBelow) && (format.flags2 & kParagraphRuleBelowOption);
}

Driver::Stop Driver::tryEarlyStop(const LineRecord& line) {
    if (ph_.measuringOnly || old_.empty()) return Stop::none;
    const int32_t at = lines_.lineCount();
    const int32_t j = confirmedMatch(line, at);
    if (j < 0) return Stop::none;
    if (format_.hyphensInRow != kHyphensUnlimited && line.endsWithHyphen) {
        LineItemList view;
        view.lines.assign(old_.begin() + j, old_.end());
        if (!hyphenRunAllows(st_.hyphensInRow - 1, view, 0)) return Stop::none;
    }
    matchPending_ = false;
    const Fixed d = line.baseline - old_[size_t(j)].baseline;
    lines_.appendLine(line);
    changed(at);
    afterTextLine(line, at);
    position_ = st_.boxFirstPosition + line.position + line.length;

    if (d == 0 && old_.back().kind >= lineKindBoxEnd) {
        // Everything after stands as it is.
        for (size_t i = size_t(j) + 1; i < old_.size(); ++i) lines_.appendLine(old_[i]);
        const LineRecord& last = lines_.lines.back();
        position_ = st_.boxFirstPosition + last.position + (isTextLineKind(last.kind) ? last.length : 0);
        ph_.setStatus(isTextLineKind(last.kind) ? lineKindStoryEnd : last.kind);
        if (rules_.currentKeepRules) {
            const int32_t holding = lines_.lineIndexOfPosition(position_ - 1);
            for (int32_t i = holding; i >= 0; --i)
                if (isTextLineKind(lines_.line(i)->kind)) {
                    st_.indentLines = lines_.line(i)->indentLines;
                    st_.indentValue = Fixed(lines_.line(i)->indentValue) << kIndentValueShift;
                    break;
                }
        }
        return Stop::finished;
    }
    // The old lines of the column that still fit when shifted by d: [first, stop).
    const size_t first = size_t(j) + 1;
    size_t stop = first;
    const bool gridMultiple = st_.gridIncrement > 0 && d % st_.gridIncrement == 0;
    bool columnEndKept = false;
    for (; stop < old_.size(); ++stop) {
        const LineRecord& o = old_[stop];
        if (o.kind == lineKindColumnEnd && isColumnBreak(ph_.characterAt(st_.boxFirstPosition + o.position - 1)) &&
            st_.columnIndex + 1 < ph_.columnGeometry().columnCount) {
            // A column end at a new-column character stays with the lines.
            columnEndKept = true;
            break;
        }
        if (!isTextLineKind(o.kind) && o.kind != lineKindRule && o.kind != lineKindGap) break;
        if (o.kind != lineKindGap && o.bottom + d > st_.columnBottom) break;
        const LineRecord& before = stop == first ? line : old_[stop - 1];
        const bool startsParagraph = isTextLineKind(before.kind) && before.endsParagraph;
        if (isTextLineKind(o.kind) && o.gridLocked && startsParagraph && st_.gridIncrement > 0 && !gridMultiple) break;
    }
    auto dropTrailingRules = [&] {
        // Rules before the first line not kept belong to it.
        while (stop > first && old_[stop - 1].kind == lineKindRule) --stop;
    };
    if (!columnEndKept) {
        dropTrailingRules();
        const bool endFollows = stop < old_.size() && endsColumnOrMore(old_[stop].kind);
        if (endFollows && stop > first) {
            const uint16_t ch = ph_.characterAt(st_.boxFirstPosition + old_[stop].position - 1);
            if (!isColumnBreak(ch) && !isBoxBreak(ch) && ruleBelowFollowsColumnEnd(old_[stop - 1])) {
                --stop;
                dropTrailingRules();
            }
        }
    }
    for (size_t i = first; i < stop; ++i) {
        LineRecord o = old_[i];
        o.top += d, o.baseline += d, o.bottom += d;
        const int32_t k = lines_.lineCount();
        lines_.appendLine(o);
        changed(k);
        if (isTextLineKind(o.kind)) {
            afterTextLine(o, k);
            position_ = st_.boxFirstPosition + o.position + o.length;
            continue;
        }
        if (o.kind == lineKindGap) st_.linePosition = o.bottom;
        if (paragraphFirst_ == k) paragraphFirst_ = k + 1;
    }
    if (columnEndKept) {
        LineRecord o = old_[stop++];
        o.top += d, o.baseline += d;
        lines_.appendLine(o);
        changed(lines_.lineCount() - 1);
        afterColumnEnd();
    }
    const size_t i = stop;
    oldFrom_ = int32_t(i);
    if (i < old_.size() && old_[i].kind == lineKindStoryEnd && i + 1 == old_.size()) {
        LineRecord end = old_[i];
        end.top += d, end.baseline += d;
        end.position = position_ - st_.boxFirstPosition;
        st_.lastBreakCharacter = 0;
        lines_.appendLine(end);
        changed(lines_.lineCount() - 1);
        ph_.setStatus(lineKindStoryEnd);
        return Stop::finished;
    }
    if (i < old_.size() && (old_[i].kind == lineKindBoxEnd || old_[i].kind == lineKindOverflow) &&
        i + 1 == old_.size()) {
        const uint16_t ch = ph_.characterAt(st_.boxFirstPosition + old_[i].position - 1);
        if (isColumnBreak(ch) || isBoxBreak(ch)) {
            LineRecord end = old_[i];
            end.top += d, end.baseline += d;
            st_.lastBreakCharacter = 0;
            lines_.appendLine(end);
            changed(lines_.lineCount() - 1);
            ph_.setStatus(end.kind);
            return Stop::finished;
        }
    }
    return Stop::continued;
}

// Composes the next line and handles what ends with it; false when the box is done.
bool Driver::composeOneLine() {
    if (recompose_) return false;
    ph_.setStatus(lineKindStoryEnd);
    if (position_ >= st_.stopPosition) {
        appendEnd(lineKindStoryEnd);
        ph_.keepLinesBefore = ph_.keepLinesAfter = 0;
        ph_.keepActive = false;
        return false;
    }
    if (ph_.mappedEnd >= 0 && position_ >= ph_.mappedEnd) {
        ph_.textPending = true;
        return false;
    }
    if (st_.reloadFormat) loadFormat(position_);
    if (!st_.firstLineOfColumn &&
        std::find(forcedBreaks_.begin(), forcedBreaks_.end(), position_) != forcedBreaks_.end())
        return endColumnOrBox(lineKindColumnEnd, true);
    if (isLineShape(facts_.shapeCode)) {
        appendEnd(lineKindBoxEnd);
        return false;
    }
    int32_t next = position_;
    for (int32_t tries = 0;; ++tries) {
        ph_.scratchLines.main.reset();
        ph_.setStatus(lineKindStoryEnd);
        ph_.setPosition(position_);
        next = compose_(ph_.box(), position_, st_, ph_.scratchLines, ph_.slotFinder(), lines_, ph_);
        if (ph_.cancelled()) {
            finished_ = true;
            return false;
        }
        if (ph_.savedStateFlag) {
            if (ph_.replaysSavedState())
                st_ = ph_.savedLineState;
            else
                ph_.savedLineState = st_;
        }
        if (next != position_ || ph_.status() != lineKindStoryEnd) break;
        if (ph_.replaysSavedState() || tries + 1 >= kMaximumRetries) {
            // The composer cannot place the line: the box ends here.
            return endColumnOrBox(lineKindBoxEnd, false);
        }
    }
    // A line that ends where the glyph items do, short of the story's end, waits for them.
    if (ph_.mappedEnd >= 0 && next >= ph_.mappedEnd && ph_.endOfText && next < ph_.storyLength()) {
        ph_.textPending = true;
        return false;
    }
    LineStatus status = ph_.status();
    const bool placed = next > position_;
    const Fixed gapPosition = st_.linePosition;  // where a gap's composer puts the next line
    bool hardBreak = false;
    if (placed) {
        LineRecord line = lineRecordFromScratch(ph_.scratchLines.main, next, st_.boxFirstPosition);
        line.endsParagraph = line.endsParagraph || next >= format_.end;
        line.gridLocked = format_.flags & kParagraphLockToGrid;
        const int32_t at = lines_.lineCount();
        if (st_.ruleAbovePending) {
            lines_.appendLine(ruleRecordFromScratch(ph_.scratchLines.ruleAbove, false, line.position));
            st_.ruleAbovePending = false;
            if (paragraphFirst_ == at) ++paragraphFirst_;
        }
        // A new-column or new-box character ends the column or the box after the line,
        // whatever else the composer reported about the line below.
        const uint16_t last = ph_.characterAt(next - 1);
        if ((status == lineKindStoryEnd || status == lineKindGap) && (isColumnBreak(last) || isBoxBreak(last))) {
            status = isBoxBreak(last) ? lineKindBoxEnd : lineKindColumnEnd;
            ph_.setStatus(status);
            hardBreak = true;
            st_.lastBreakCharacter = last;
            st_.hardBreakMet = true;
        }
        const Stop stop = tryEarlyStop(line);
        if (stop == Stop::finished) return false;
        if (stop == Stop::none) {
            const int32_t index = lines_.lineCount();
            lines_.appendLine(line);
            changed(index);
            afterTextLine(line, index);
            position_ = next;
        }
        if (st_.ruleBelowPending) {
            passItem(ruleRecordFromScratch(ph_.scratchLines.ruleBelow, true, line.position));
            st_.ruleBelowPending = false;
        }
        if (stop == Stop::continued) return true;
    }
    if (status == lineKindGap) {
        st_.linePosition = gapPosition;
        LineRecord gap = endItem(lineKindGap);
        gap.bottom = st_.linePosition;
        gap.keep = (format_.flags & (kParagraphKeepWithNext | kParagraphKeepTogether)) || keep_ != -1;
        passItem(gap);
        return true;
    }
    if (status == lineKindColumnEnd || status == lineKindBoxEnd) return endColumnOrBox(status, hardBreak);
    if (status == lineKindOverflow) {
        appendEnd(lineKindOverflow);
        return false;
    }
    return true;
}

// One pass over the box; true when it must run again.
bool Driver::pass() {
    // Lines the vertical alignment moved go back to the places they were composed at: the
    // lines replayed, matched and kept meet lines composed anew, and the alignment pass at
    // the end moves them all again.
    for (LineRecord& l : lines_.lines)
        if (l.kind <= lineKindGap && l.alignOffset != 0) {
            l.top -= l.alignOffset, l.baseline -= l.alignOffset, l.bottom -= l.alignOffset;
            l.alignOffset = 0;
        }
    old_ = lines_.lines;
    // Old lines from a column end the keep rules moved on are of no use.
    for (int32_t forced : forcedBreaks_) {
        const int32_t relative = forced - lines_.textStart();
        auto from = std::find_if(old_.begin(), old_.end(), [&](const LineRecord& l) { return l.position >= relative; });
        old_.erase(from, old_.end());
    }
    oldColumn_.assign(old_.size(), 0);
    for (size_t i = 0, column = 0; i < old_.size(); ++i) {
        oldColumn_[i] = int16_t(column);
        if (old_[i].kind == lineKindColumnEnd) ++column;
    }
    const int32_t requested = resuming_ ? lines_.lineCount() : ph_.lineIndex;
    ph_.resetComposer(false);
    ph_.resetLinePosition();
    startBox();
    const int32_t r = restartLine(requested);
    replay(r);
    lines_.eraseLines(r, lines_.lineCount());
    // Old lines before the restart stay as they are; those after it may meet new lines.
    oldFrom_ = r;
    matchPending_ = false;
    if (r > 0 && st_.reloadFormat) loadFormat(position_);
    recompose_ = false;
    resuming_ = false;
    while (composeOneLine()) {
    }
    if (finished_ || ph_.textPending) return false;
    if (recompose_ && ++passes_ < kMaximumPasses) {
        ph_.setStatus(statusRecompose);
        return true;
    }
    if (!ph_.measuringOnly && ph_.autoFit.fits() && lines_.lineCount() > 0 && ++passes_ < kMaximumPasses &&
        autoFitBox(ph_.box(), ph_, lines_)) {
        ph_.lineIndex = 0;
        ph_.firstChangedLine = 0;
        ph_.setStatus(statusRecompose);
        return true;
    }
    return false;
}

int32_t Driver::run() {
    CompositionStateScope bracket(ph_.box(), 0);
    resuming_ = ph_.textPending;
    ph_.textPending = false;
    if (ph_.lineIndex == 0 && !resuming_) ph_.position = ph_.startPosition;
    if (!resuming_) ph_.firstChangedLine = ph_.lastChangedLine = -1;
    while (pass()) {
    }
    if (finished_) return position_;
    if (ph_.textPending) {
        ph_.lineIndex = lines_.lineCount();
        ph_.position = position_;
        return position_;
    }
    const LineStatus status = ph_.status();
    // A box that ends full is composed from its start next time; otherwise nothing waits.
    ph_.lineIndex = status == lineKindOverflow || status == lineKindBoxEnd ? 0 : lines_.lineCount();
    if (!ph_.measuringOnly) {
        lines_.compositionIncomplete = ph_.keepActive;
        lines_.overflowLinesA = ph_.keepLinesBefore;
        lines_.overflowLinesB = ph_.keepLinesAfter;
        lines_.compositionStatus = st_.needsAlignment ? 3 : ph_.keepActive ? 1 : 0;
        if (st_.needsAlignment) alignColumnsVertically(ph_.box(), lines_, st_.gridIncrement);
    }
    ph_.reportedIndent = st_.indentLines < kIndentToParagraphEndStart ? 0 : int16_t(st_.indentValue >> kIndentValueShift);
    ph_.position = position_;
    ph_.changedUpTo = -1;
    return position_;
}

}  // namespace

int32_t composeTextBoxLines(LinePhase& phase, LineItemList& lines, LineComposerFunction composer) {
    phase.lineState.needsAlignment = phase.boxFacts().verticalAlignment != 0;
    if (!phase.measuringOnly) {
        // The box is composed again: the lines modules hold handles of are gone.
        lines.dropLineHandles();
        return Driver(phase, lines, composer).run();
    }
    // Measuring leaves the list as it was.
    const std::vector<LineRecord> kept = lines.lines;
    const int32_t reached = Driver(phase, lines, composer).run();
    lines.lines = kept;
    return reached;
}

void noteTextChange(LinePhase& phase, const LineItemList& lines, int32_t position, int32_t delta) {
    // The lines already follow the text (they moved when the change was queued): the line
    // holding the change is the last text line that starts before it, or at it as the
    // list's first line.
    const int32_t relative = position - lines.textStart();
    int32_t holding = 0;
    for (int32_t i = 0; i < lines.lineCount(); ++i) {
        const LineRecord& l = *lines.line(i);
        if (l.position < 0 || l.position > relative || (l.position == relative && i > 0)) continue;
        if (isTextLineKind(l.kind)) holding = i;
    }
    phase.lineIndex = std::min(phase.lineIndex, holding);
    const int32_t end = position + std::max(delta, 0);
    if (phase.changedUpTo >= position) phase.changedUpTo = std::max(position, phase.changedUpTo + delta);
    phase.changedUpTo = std::max(phase.changedUpTo, end);
}
