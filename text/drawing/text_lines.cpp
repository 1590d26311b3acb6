/*
 * Draws the composed lines of text boxes through a TextLineOutput: glyph stretches, spaces, tab
 * leaders, drop caps, paragraph rules and the runs that modules draw. Redrawing a range walks its
 * boxes, sets the origin and columns of each with beginBoxLineDrawing, and hands the lines one by
 * one to drawTextLine, which places the pen on the baseline and walks the line's entries. The
 * steps share drawState (origin, current format, special owner, clip limits) and the pen in
 * textDrawingState, so the origin has to be set before a line is drawn, and each step leaves the
 * pen where the next begins. Anchored items are collected on the way and drawn after the box's
 * lines.
 */
#include "text/drawing/text_lines.h"

#include <algorithm>
#include <cstring>

#include "fonts/font_style_record.h"
#include "fonts/format_lists.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_transform.h"
#include "items/anchored_items.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_runaround.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_state.h"
#include "text/drawing/line_drawing_rules.h"
#include "text/drawing/text_path_glyphs.h"
#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/module_data_lists.h"
#include "text/stories/module_messages.h"
#include "text/stories/run_format.h"
#include "text/stories/story.h"
#include "text/text_attribute_tables.h"
#include "text/text_outlines.h"
#include "toolbox/char_classes.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"

namespace {

// One state serves the whole file, so lines are drawn one at a time: beginBoxLineDrawing fills the
// origin and columns, drawTextLine the line index, and walkEntries the format and owner that the
// stretch drawing and the hooks read.
TextLineDrawState drawState;

// The pen of the line being drawn: the baseline y and the x, shared with the glyph drawing.
DrawPosition& pen() { return textDrawingState().drawPen; }
// Moves the pen along the line. A module may store advances anywhere in the 16.16 range:
// the pen holds at its ends rather than wrapping back over the line.
void advancePen(int64_t by) { pen().x = saturateToFixed(int64_t{pen().x} + by); }

// Characters whose invisible mark the line drawing puts at the pen.
bool isLineEndMark(uint16_t c) { return c == 7 || (c >= 11 && c <= 13); }

// The owner of a run's special characters: a module's code, 1 for an anchored item (whose
// anchor character carries the item's number), 0 for none.
uint32_t ownerOfClass(uint32_t classWord) {
    const uint32_t module = classWord & kRunClassModuleMask;
    // The module code is looked at before the sub-kind, so a run that has both belongs to the
    // module.
    if (module > kLastOwnerWithoutModule) return module;
    return (classWord & kClassSubKindMask) == kRunClassAnchoredItem ? 1 : 0;
}

// An entry without a metric counts as zero wide, so the pen stays where it is.
Fixed entryAdvance(LineItemList& list, int32_t entry) {
    const GlyphMetric* m = list.metricAt(entry);
    return m ? m->advance : 0;
}

// The fill of the tab stop that a tab starting at x (from the column's left) reaches:
// the first stop of the paragraph's list beyond it; a space (no leader) without one.
uint16_t paragraphTabFill(const Story* story, int32_t position, Fixed x) {
    // The plain space is the answer when there is no story or it has no tables. A missing
    // paragraph record, a stop with a zero fill, or no stop beyond x gives the document's default
    // fill instead.
    if (!story || !story->tables()) return ' ';
    int32_t run = -1;
    story->readRunAt(position, &run);
    const StoryRun paragraph = story->paragraphRun(run);
    if (paragraph.record < 0) return documentDefaultTabFill();
    FormatRecords& records = story->tables()->formatRecords();
    const ParagraphFormatRecord format = records.paragraphRecord(paragraph.record);
    const TabListEntry list = records.tabLists().entry(format.attributes.tabListRef);
    // The comparison is strict, so a stop exactly at x counts as already passed: with stops at 72
    // and 144, a tab starting at 72 takes the fill of the stop at 144. The first match in list
    // order wins.
    for (const TabStopEntry& stop : tabStopsOf(Handle::fromRef(list.stops)))
        if (stop.position > x) return stop.fill ? stop.fill : documentDefaultTabFill();
    return documentDefaultTabFill();
}

// The line-step hooks of a line that carries module data.
void raiseStepHook(int16_t hook, TextLineOutput& output, TextBoxItem* box, int32_t position, Fixed penX) {
    // Leaves before the block is built when nobody listens, as this runs around each stretch and
    // space of a line with module data.
    if (countHookHandlers(hook) == 0) return;
    LineStepHookBlock block{};
    block.box = ObjectRefOf(box);
    block.position = position;
    block.owner = drawState.specialOwner;
    block.penX = penX;
    block.baseline = pen().y;
    block.lineIndex = drawState.lineIndex;
    block.context = output.contextRef();
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

// The line's box in device pixels on the screen, from the cache when the scale and the
// edges are those of the last conversion.
void convertLineBox(Fixed scale, Fixed left, Fixed right) {
    TextLineDrawState& s = drawState;
    // A hit needs the same scale and both edges; any difference converts again and counts in
    // conversions.
    if (s.cacheValid && s.cachedScale == scale && s.cachedLeft == left && s.cachedRight == right) return;
    s.cachedScale = scale, s.cachedLeft = left, s.cachedRight = right;
    // Rounded up in 64 bits: an edge at the largest Fixed still gives its whole pixel.
    s.cachedPixelLeft = FixedMultiply(left, scale) >> 16;
    // Adding 0xFFFF before the shift rounds up, while the left edge is rounded down, so the pixel
    // box covers the whole line. A right edge of 20.25 (0x144000) becomes 0x153FFF and gives 21;
    // exactly 20 stays 20.
    s.cachedPixelRight = static_cast<int32_t>((int64_t{FixedMultiply(right, scale)} + 0xFFFF) >> 16);
    s.cacheValid = true;
    ++s.conversions;
}

// The rectangle of the overflow mark: a square at the bottom right of the box's text area.
constexpr Fixed kOverflowMarkSize = 8 * kFixedOne;
void overflowMarkRect(const TextBoxItem* box, FixedRect* out) {
    FixedRect area;
    ItemGetTextArea(box, &area);
    out->right = area.right;
    out->bottom = area.bottom;
    out->left = area.right - kOverflowMarkSize;
    out->top = area.bottom - kOverflowMarkSize;
}

// A run of characters drawn in groups of at most 256.
Fixed drawRepeated(TextLineOutput& output, TextBoxItem* box, const TabLeader& leader, Fixed y,
                   const CharacterAttributes& attributes, int32_t position) {
    uint16_t buffer[kMaxStretchEntries];
    Fixed x = leader.start;
    // A leader of 300 characters goes out as groups of 256 and 44, each starting at the x the
    // output returned for the group before.
    for (int32_t done = 0; done < leader.count;) {
        const int32_t n = std::min<int32_t>(kMaxStretchEntries, leader.count - done);
        // The pattern index counts from the start of the leader, not of the group, so a
        // two-character fill keeps its alternation across a group boundary.
        for (int32_t i = 0; i < n; ++i) buffer[i] = leader.characters[(done + i) % leader.characterCount];
        x = output.drawCharacters(box, buffer, n, x, y, attributes, position, leader.tracking);
        done += n;
    }
    return x;
}

// What the steps of one line share. It refers to drawTextLine's own copy of the record and lives
// no longer than that call. The edges and columnStart are in the pen's coordinates, with the box
// origin added; anchored may be null, and then no items are collected.
struct LineWalk {
    TextLineOutput& output;
    TextBoxItem* box;
    const Story* story;
    const LineRecord& line;
    int32_t lineIndex;
    Fixed lineLeft, lineRight;  // the line's box
    Fixed columnStart;
    bool showInvisibles;
    std::vector<ItemObject*>* anchored;
};

// Draws a tab and the tabs merged with it as one leader. The entry index is moved to the last tab
// taken, so the loop in walkEntries goes on with the entry after it.
void drawTabLeader(LineWalk& w, int32_t* entry, const RunFormat& run) {
    LineItemList& list = w.box->lines;
    const int32_t position = list.itemStart(*entry);
    const Fixed tabStart = pen().x;
    // Tab stops are measured from the column's left, hence the subtraction; the pen itself is in
    // page coordinates.
    const uint16_t fill = paragraphTabFill(w.story, position, tabStart - w.columnStart);
    advancePen(entryAdvance(list, *entry));
    // Tabs that follow directly with the same fill extend the leader.
    const LineEntryText text(list, w.story, w.box);
    const int32_t last = w.line.firstItem + w.line.itemCount - 1;
    // Each following tab is looked up from where the pen now stands. Tabs reaching from 10 to 50
    // and from 50 to 90, both filled with dots, give one leader from 10 to 90; a different fill
    // ends the merge and that tab gets its own leader.
    while (*entry < last && text.character(*entry + 1) == 9 &&
           paragraphTabFill(w.story, list.itemStart(*entry + 1), pen().x - w.columnStart) == fill) {
        ++*entry;
        advancePen(entryAdvance(list, *entry));
    }
    uint16_t characters[2];
    const int16_t n = tabFillCharacters(fill, characters);
    Fixed widths[2] = {0, 0};
    // Under small caps a fill character that is no letter is measured in the format's font
    // without them, as the glyph drawing sets it.
    for (int16_t i = 0; i < n; ++i) {
        CharacterAttributes measured = run.attributes;
        if (!CharIsClassO(characters[i])) measured.typeStyle &= uint16_t(~kDrawStyleSmallCaps);
        widths[i] = w.output.characterWidth(characters[i], measured);
    }
    // The layout takes the span between the two pen positions, the fill's widths and the line's
    // right edge, and returns where the leader starts, how many characters it has and their
    // tracking.
    const TabLeader leader = layOutTabLeader(fill, widths, tabStart, pen().x, w.lineRight, textDrawingState().drawTracking);
    // The leader draws through the pen; the line goes on after the tab.
    const Fixed tabEnd = pen().x;
    if (leader.count > 0) drawRepeated(w.output, w.box, leader, pen().y, run.attributes, position);
    pen().x = tabEnd;
}

// Handles one entry of a special run according to its owner: without an owner the pen just
// advances, an anchored item is noted for later, and a module is asked to draw and to report the
// new pen position.
void drawSpecialRun(LineWalk& w, int32_t entry, const RunFormat& run) {
    LineItemList& list = w.box->lines;
    TextLineDrawState& s = drawState;
    const int32_t position = list.itemStart(entry);
    const uint32_t owner = ownerOfClass(run.classWord);
    s.specialOwner = owner;
    if (owner == 0) {
        advancePen(entryAdvance(list, entry));
        return;
    }
    if (owner == 1) {
        // The item is not drawn here. It is put on the list when its bounds meet the update area,
        // and redrawTextRange draws the list once the box's lines are done. The pen moves past its
        // place whether or not it was found.
        ItemObject* item = findAnchoredItemAt(w.story, position, w.box);
        if (item && w.anchored) {
            FixedRect bounds;
            ItemGetBounds(item, &bounds);
            if (w.output.meetsUpdateArea(bounds)) w.anchored->push_back(item);
        }
        advancePen(int64_t{entryAdvance(list, entry)} + w.line.charSpacing);
        return;
    }
    ModuleRunDrawBlock block{};
    block.context = w.output.contextRef();
    block.box = ObjectRefOf(w.box);
    block.position = position;
    block.lineIndex = w.lineIndex;
    block.owner = owner;
    block.penX = pen().x;
    block.baseline = pen().y;
    // When the message is not taken, the pen stays at the start of the run and no spacing is
    // added.
    if (!sendModuleMessage(owner, kMessageModuleRunDraw, &block)) return;
    // Compared before the pen is overwritten on the next line; afterwards the two would be equal
    // and the spacing rule below could not tell whether the module moved it.
    const bool changed = block.penX != pen().x;
    pen().x = block.penX;
    // The module's pen goes on with the line's spacing unless the run is a marker; from
    // version 6 only when the module moved it, and with the tracking in force.
    if (run.classWord & kClassObject) return;
    if (drawState.compositionVersion <= 5)
        advancePen(w.line.charSpacing);
    else if (changed)
        advancePen(int64_t{w.line.charSpacing} + textDrawingState().drawTracking);
}

// Moves the pen over one space. Its mark, hooks and underline depend on where the space starts,
// while the advance is made in either case, so what follows keeps its place.
void drawSpace(LineWalk& w, int32_t entry, const RunFormat& run) {
    LineItemList& list = w.box->lines;
    const int32_t position = list.itemStart(entry);
    const Fixed before = pen().x;
    const bool hooks = lineCarriesModuleData(w.line);
    // A space that starts at or beyond the right edge, such as one hanging at the end of a full
    // line, shows nothing and raises no hooks.
    if (before < w.lineRight) {
        if (hooks) raiseStepHook(kHookSpaceBefore, w.output, w.box, position, before);
        if (w.showInvisibles) w.output.drawInvisibleEntry(w.box, entry, before, pen().y, run.attributes);
    }
    advancePen(entryAdvance(list, entry));
    if (before < w.lineRight) {
        const uint16_t style = run.attributes.typeStyle;
        // Word underline leaves spaces bare, and this test then holds back the second decoration
        // too.
        if ((style & (uint16_t(kStyleUnderline) | kDrawStyleDecoration)) && !(style & kDrawStyleWordUnderline)) {
            const uint16_t flags = uint16_t(((style & kStyleUnderline) ? kDecorationUnderline : 0) |
                                            ((style & kDrawStyleDecoration) ? kDecorationSecond : 0));
            // The decoration stops at the line's right edge even when the space reaches further: a
            // space from 95 to 105 in a line ending at 100 is underlined from 95 to 100.
            w.output.drawDecorations(before, std::min(pen().x, w.lineRight), pen().y, flags, run.attributes);
        }
        if (hooks) raiseStepHook(kHookSpaceAfter, w.output, w.box, position + 1, pen().x);
    }
}

// Sends each entry to the step that draws it. The order of the tests matters: special runs come
// first because their characters are not text, then ordinary stretches up to contentEnd, then
// tabs, spaces and marks. Steps that take several entries move e to the last one they used.
void walkEntries(LineWalk& w, int32_t contentEnd) {
    LineItemList& list = w.box->lines;
    TextLineDrawState& s = drawState;
    const LineEntryText text(list, w.story, w.box);
    const int32_t first = w.line.firstItem;
    const int32_t last = first + w.line.itemCount - 1;
    // Positions in a line record count from the start of the box's text; adding textStart makes
    // them story positions, which runs and entries use.
    const int32_t lineEnd = list.textStart() + w.line.position + w.line.length;
    RunFormat run;
    bool haveRun = false;
    // A line that holds a drop cap: after its characters the pen goes to the cap's width
    // from the column start, where the paragraph's lower lines start too.
    const int32_t dropCapEnd = w.line.dropCapChars > 0 && w.line.dropCapValue > 0
                                   ? list.textStart() + w.line.position + w.line.dropCapChars : -1;
    // A line without a drop cap counts as past it from the start, so neither the pen jump nor the
    // split of the stretch applies.
    bool pastDropCap = dropCapEnd < 0;
    for (int32_t e = first; e <= last; ++e) {
        const int32_t position = list.itemStart(e);
        if (!pastDropCap && position >= dropCapEnd) {
            pastDropCap = true;
            // An absolute position that replaces the sum of the cap's advances, so it happens
            // once, at the first entry at or after the end of the cap.
            pen().x = cutToEighthPoint(w.columnStart + Fixed(w.line.dropCapValue) * kDropCapValueUnit, w.columnStart);
        }
        // The format is read again when the position leaves the half-open range from run.start to
        // run.end. A failed lookup leaves haveRun false, so the next entry tries again, and this
        // one is drawn with an empty format.
        if (!haveRun || position < run.start || position >= run.end) {
            haveRun = runFormatAt(w.story, position, &run);
            if (!haveRun) run = RunFormat{};
            s.format = run.attributes;
            // Cleared with each new run, so the hooks of plain text do not report the module that
            // owned an earlier run.
            s.specialOwner = 0;
            // The range is cut to this line: for a run from 100 to 180 on a line holding 120 to
            // 160, the modules are told 120 to 160 here and get the rest with the other lines.
            if (haveRun)
                drawModuleTextMarkers(w.output, w.box, std::max(position, run.start), std::min(run.end, lineEnd),
                                      w.line.top, w.line.bottom, w.lineIndex, w.lineLeft, w.lineRight, pen().y);
        }
        // The entries of a special run are the run's, whatever character they hold (an
        // anchor character is the anchored item's number).
        if (list.itemFlag(e, kGlyphSpecialRun) || ownerOfClass(run.classWord) != 0) {
            drawSpecialRun(w, e, run);
            // A module draws its whole run: the rest of its entries are passed over.
            if (s.specialOwner > 1)
                while (e < last && list.itemStart(e + 1) < run.end) ++e;
            continue;
        }
        if (e <= contentEnd && isOrdinaryEntry(text, e)) {
            StretchInput in;
            in.box = w.box;
            in.story = w.story;
            in.contentEnd = contentEnd;
            in.leftLimit = w.lineLeft;
            in.rightLimit = w.lineRight;
            in.showInvisibles = w.showInvisibles;
            in.line = &w.line;
            // The cap is drawn apart from the text after it.
            in.runEnd = !pastDropCap ? std::min(run.end, dropCapEnd) : run.end;
            // Takes as many entries as share the stretch and leaves e on the last of them, so the
            // loop's increment reaches the next entry to handle.
            drawTextLineSegment(w.output, in, &e);
            continue;
        }
        const uint16_t c = text.character(e);
        if (c == 9) {
            if (w.showInvisibles) w.output.drawInvisibleEntry(w.box, e, pen().x, pen().y, run.attributes);
            drawTabLeader(w, &e, run);
            continue;
        }
        if (isPenMoveCharacter(c)) {
            drawSpace(w, e, run);
            continue;
        }
        const bool marked = isLineEndMark(c) || c == 29 || isDiscretionaryHyphen(c) || c == 30 || c == 0x2028;
        if (marked && w.showInvisibles) w.output.drawInvisibleEntry(w.box, e, pen().x, pen().y, run.attributes);
        // What is left has no glyph of its own here: it shows a mark when invisibles are on, and
        // takes its advance either way.
        advancePen(entryAdvance(list, e));
    }
}

}  // namespace

TextLineDrawState& textLineDrawState() { return drawState; }

void resetTextClipLimits() {
    // No line has the index -1, so the limits apply to none until they are set again.
    drawState.limitsLines[0] = drawState.limitsLines[1] = -1;
    drawState.leftLimit = drawState.rightLimit = 0;
}

// Narrows the horizontal extent of one line, in the pen's coordinates. drawTextLine uses the
// limits when its line index matches and draws other lines at full width.
void setTextClipLimits(int32_t lineIndex, Fixed left, Fixed right) {
    drawState.limitsLines[0] = drawState.limitsLines[1] = lineIndex;
    drawState.leftLimit = left;
    drawState.rightLimit = right;
}

// Raised by drawTextLine just before a line's contents are drawn, for lines that will be drawn and
// for outputs other than PostScript.
void raiseLineDrawHook(TextLineOutput& output, TextBoxItem* box, int32_t lineIndex) {
    if (countHookHandlers(kHookTextLineDraw) == 0) return;
    LineDrawHookBlock block{};
    block.context = output.contextRef();
    block.box = ObjectRefOf(box);
    block.lineIndex = lineIndex;
    callHookHandlers(kHookAllModules, kHookTextLineDraw, &block, 0, nullptr);
}

// Without a port the origin is 0, 0.
void drawingOrigin(const DrawingPort* port, IntPoint* out) {
    out->h = port ? port->portRect.left : 0;
    out->v = port ? port->portRect.top : 0;
}

// Draws the run of ordinary entries starting at *entry, in the format walkEntries left in
// drawState. Entries outside the left and right limits are passed over with the pen moved by their
// advances. On return *entry is the last entry used, and the result is the text position just
// after it.
int32_t drawTextLineSegment(TextLineOutput& output, const StretchInput& in, int32_t* entry) {
    TextLineDrawState& s = drawState;
    LineItemList& list = in.box->lines;
    const LineEntryText text(list, in.story, in.box);
    const CharacterAttributes& format = s.format;
    int32_t first = *entry;
    // Entries left of the update are passed over.
    while (first <= in.contentEnd && pen().x + entryAdvance(list, first) <= in.leftLimit &&
           isOrdinaryEntry(text, first) && list.itemStart(first) < in.runEnd) {
        // Tracking is added as for drawn glyphs, so the first visible one lands where it would
        // without skipping. With a left limit of 100, a pen at 0 and advances of 40 without
        // tracking, two entries are skipped and drawing starts at 80, as the third ends at 120.
        advancePen(int64_t{entryAdvance(list, first)} + textDrawingState().drawTracking);
        ++first;
    }
    if (first > *entry && (first > in.contentEnd || !isOrdinaryEntry(text, first) || list.itemStart(first) >= in.runEnd)) {
        // The whole stretch lay left of the update; the line goes on with what follows it.
        *entry = first - 1;
        return list.itemStart(first - 1) + list.item(first - 1).charCount;
    }
    StretchRules rules;
    // A negative value of the field means glyphs need not be drawn one at a time.
    rules.glyphAtATime = textDrawingState().glyphAtATime >= 0;
    rules.smallCaps = format.typeStyle & kDrawStyleSmallCaps;
    rules.wordUnderline = format.typeStyle & kDrawStyleWordUnderline;
    rules.letPass = s.letClassAPass;
    int32_t end = stretchEnd(text, first, in.contentEnd, in.runEnd, rules);
    // ... and those right of it are not drawn.
    // Summed in 64 bits: a module may store advances anywhere in the 16.16 range.
    int64_t reach = pen().x;
    // Counts the entries that start left of the right limit; the one crossing it is still
    // included. From 0 with advances of 40 and a limit of 100, reach goes 40, 80, 120 and three
    // entries are drawn.
    int32_t cut = first;
    for (; cut < end && reach < in.rightLimit; ++cut)
        reach += int64_t{entryAdvance(list, cut)} + textDrawingState().drawTracking;
    const bool passesLimit = cut < end || reach > in.rightLimit;
    if (cut == first) {
        // The stretch starts right of the update: the pen passes over it.
        for (; cut < end; ++cut) reach += int64_t{entryAdvance(list, cut)} + textDrawingState().drawTracking;
        // Nothing is drawn, yet the pen ends where the stretch would, so later entries are also
        // found to lie beyond the limit.
        pen().x = saturateToFixed(reach);
        *entry = end - 1;
        return list.itemStart(end - 1) + list.item(end - 1).charCount;
    }
    end = cut;
    // The end by the stored advances. It stands for a grey bar or an output that draws no glyphs
    // here; where glyphs are drawn, the x returned by the output replaces it.
    Fixed endX = saturateToFixed(reach);
    const int32_t count = end - first;
    const Fixed startX = pen().x;
    const int32_t startPosition = list.itemStart(first);
    // An entry may hold more than one character, so its charCount is added rather than 1.
    const int32_t endPosition = list.itemStart(end - 1) + list.item(end - 1).charCount;

    const bool greeked = output.isGreeked(format);
    if (in.showInvisibles && !greeked) output.drawInvisibles(in.box, first, count, startX, pen().y, format);
    const bool hooks = in.line && lineCarriesModuleData(*in.line);
    if (hooks) raiseStepHook(kHookStretchBefore, output, in.box, startPosition, startX);

    uint16_t decorations = 0;
    if (format.typeStyle & (uint16_t(kStyleUnderline) | kDrawStyleWordUnderline)) decorations |= kDecorationUnderline;
    if (format.typeStyle & kDrawStyleDecoration) decorations |= kDecorationSecond;
    if (decorations) {
        // The character after the stretch tells whether the decoration closes here: at the end of
        // the content, before a line end, before a space under word underline, or where the right
        // limit cuts the stretch. Beyond contentEnd no character is read.
        const uint16_t next = end <= in.contentEnd ? text.character(end) : 0;
        if (end > in.contentEnd || isLineEndCharacter(next) ||
            ((format.typeStyle & kDrawStyleWordUnderline) && isStretchSpace(next)) || passesLimit)
            decorations |= kDecorationEnds;
    }
    // PostScript gets the decorations together with the glyphs. Kinds below it draw glyphs first
    // and decorations as a separate step, with a bar in place of both for greeked text on the
    // screen. Kinds above it draw nothing, and the pen still moves on.
    const int16_t kind = output.outputKind();
    if (kind == kOutputPostScript) {
        endX = output.drawGlyphEntries(in.box, first, count, startX, pen().y, format, decorations);
    } else if (kind <= kOutputPostScript) {
        if (greeked && kind == kOutputScreen) {
            output.drawGreekBar(startX, endX, pen().y, format);
        } else {
            endX = output.drawGlyphEntries(in.box, first, count, startX, pen().y, format, decorations);
            if (decorations & (kDecorationUnderline | kDecorationSecond))
                output.drawDecorations(startX, passesLimit ? std::min(endX, in.rightLimit) : endX, pen().y,
                                       decorations, format);
        }
    }
    // Set before the closing hook, whose block reports this same x.
    pen().x = endX;
    if (hooks) raiseStepHook(kHookStretchAfter, output, in.box, endPosition, endX);
    *entry = end - 1;
    return endPosition;
}

// Draws one line of a box whose origin was set by beginBoxLineDrawing; columnLeft and columnRight
// are relative to that origin. False means there is no such line or the box has no story. A line
// that is empty or misses the update area still gives true, and outRect is filled for it.
bool drawTextLine(TextLineOutput& output, TextBoxItem* box, int32_t lineIndex, Fixed columnLeft, Fixed columnRight,
                  std::vector<ItemObject*>* anchored, FixedRect* outRect) {
    TextLineDrawState& s = drawState;
    if (!box) return false;
    const LineRecord* record = box->lines.line(lineIndex);
    if (!record) return false;
    // A copy, because hooks and modules are called while the line is drawn and the walk keeps a
    // reference to this record until it ends.
    const LineRecord line = *record;
    const Story* story = storyOf(storyRefOfTextBox(box));
    // A box that only holds the frame of a linked chain has no text of its own.
    if (!story) return false;
    s.lineIndex = lineIndex;
    s.specialOwner = 0;

    LineBoxInput in;
    in.originX = s.originX;
    in.lineLeft = line.left;
    in.lineRight = line.right;
    in.noSideWidening = lineFlagWord(line) & kLineFlagNoSideWidening;
    in.columnLeft = columnLeft;
    in.columnWidth = columnRight - columnLeft;
    in.limitsApply = s.limitsLines[0] == lineIndex;
    in.leftLimit = s.leftLimit;
    in.rightLimit = s.rightLimit;
    Fixed left = 0, right = 0;
    lineBoxExtent(in, &left, &right);
    // The rectangle's order is top, left, bottom, right. The vertical values get the box origin
    // here; left and right come from lineBoxExtent with it already included.
    const FixedRect lineBox{s.originY + line.top, left, s.originY + line.bottom, right};
    const bool screen = output.outputKind() == kOutputScreen;
    if (screen) convertLineBox(output.viewScale(), left, right);
    if (outRect) *outRect = lineBox;
    // Text on a line reports the line item's own bounds.
    if (outRect && isLineShape(int16_t(box->shapeCode & kShapeCodeMask))) ItemGetBounds(box, outRect);

    const bool empty = lineBox.left >= lineBox.right;
    // The update area matters on the screen alone; other outputs draw each line whose box is not
    // empty.
    const bool drawn = !empty && (!screen || output.meetsUpdateArea(lineBox));
    if (drawn && output.outputKind() != kOutputPostScript) raiseLineDrawHook(output, box, lineIndex);

    if (drawn && isTextLineKind(line.kind) && line.firstItem >= 0 && line.itemCount > 0) {
        pen().x = s.originX + line.left;
        pen().y = s.originY + line.baseline;
        // Invisible marks stay inside the line.
        textDrawingState().columnLeft = s.originX + columnLeft;
        textDrawingState().lineWidth = right - textDrawingState().columnLeft;
        LineItemList& list = box->lines;
        const int32_t first = line.firstItem;
        const int32_t last = first + line.itemCount - 1;
        const int32_t lineEndPosition = list.textStart() + line.position + line.length;
        const bool endsStory = lineEndPosition >= story->characterCount();
        const bool hyphenBreak = lineFlagWord(line) & kLineFlagHyphenBreak;
        const LineEntryText text(list, story, box);
        // The last entry that counts as content. The walk does not draw entries after it as glyph
        // stretches, but still goes over them for their marks and advances.
        const int32_t contentEnd = lineContentEnd(text, first, last, endsStory, hyphenBreak);
        LineWalk walk{output, box, story, line, lineIndex, left, right, s.originX + columnLeft,
                      output.showsInvisibles(), anchored};
        walkEntries(walk, contentEnd);
        // The hyphen of a broken word is not among the line's entries, so it is drawn after the
        // walk at the pen, in the format of the last entry.
        if (hyphenBreak) {
            RunFormat run;
            const int32_t at = list.itemStart(last);
            if (runFormatAt(story, at, &run)) {
                const uint16_t hyphen = '-';
                pen().x = output.drawCharacters(box, &hyphen, 1, pen().x, pen().y, run.attributes, at, textDrawingState().drawTracking);
            }
        }
    }
    // A rule line skips the walk above when its kind is not a text kind, and is drawn here from
    // its record alone.
    if (line.kind == lineKindRule && drawn) drawParagraphRule(line, output, box, false);
    if (drawn && lineCarriesModuleData(line) && countHookHandlers(kHookModuleLineEnd) > 0) {
        ModuleRunDrawBlock block{};
        block.context = output.contextRef();
        block.box = ObjectRefOf(box);
        block.position = box->lines.textStart() + line.position;
        block.lineIndex = lineIndex;
        block.penX = pen().x;
        block.baseline = pen().y;
        callHookHandlers(kHookAllModules, kHookModuleLineEnd, &block, 0, nullptr);
    }
    // Does not depend on the line meeting the update area. The mark needs text left over beyond
    // the line's position, so an overflow line at the very end of the story shows none.
    if (line.kind == lineKindOverflow && screen &&
        story->characterCount() > box->lines.textStart() + line.position) {
        FixedRect mark;
        overflowMarkRect(box, &mark);
        output.drawOverflowMark(mark);
    }
    return true;
}

// Draws the rule of the paragraph at the line's position. Its colour, style and shade come from
// the paragraph's first or second rule, chosen by ruleBelow; without a story or paragraph record
// it uses colour 0, style 0 and full shade. Position and thickness come from the line record.
void drawParagraphRule(const LineRecord& line, TextLineOutput& output, TextBoxItem* box, bool selecting) {
    (void)selecting;  // a box being selected draws through the same output
    TextLineDrawState& s = drawState;
    const Story* story = storyOf(storyRefOfTextBox(box));
    int16_t colour = 0, style = 0;
    Fixed shade = kFixedOne;
    if (story && story->tables()) {
        int32_t run = -1;
        story->readRunAt(box->lines.textStart() + line.position, &run);
        const StoryRun paragraph = story->paragraphRun(run);
        if (paragraph.record >= 0) {
            const ParagraphAttributes a = story->tables()->formatRecords().paragraphRecord(paragraph.record).attributes;
            colour = line.ruleBelow ? a.secondRuleColour : a.firstRuleColour;
            style = line.ruleBelow ? a.secondRuleDashId : a.firstRuleDashId;
            shade = paragraphRuleShade(a, line.ruleBelow);
        }
    }
    // The rule runs along the middle of the line's height: a top of 10 and a bottom of 16 put it
    // at 13 below the box origin.
    const Fixed y = s.originY + line.top + (line.bottom - line.top) / 2;
    output.drawRule(box, s.originX + line.left, s.originX + line.right, y, line.ruleThickness, colour, shade, style);
}

// Tells each module whose data lies on the run at from, and is flagged for composition, that its
// text is being drawn on this line. An empty range, or a run without module data, sends nothing.
void drawModuleTextMarkers(TextLineOutput& output, TextBoxItem* box, int32_t from, int32_t to, Fixed top,
                           Fixed bottom, int32_t lineIndex, Fixed left, Fixed right, Fixed baseline) {
    (void)lineIndex, (void)baseline;
    const Story* story = storyOf(storyRefOfTextBox(box));
    if (!story || from >= to) return;
    int32_t runStart = 0;
    const ModuleDataList* list = moduleDataListOfRun(story, story->runAtPosition(from, &runStart, true));
    if (!list) return;
    ShapeHandle region;
    for (uint32_t i = 0; i < list->count(); ++i) {
        const ModuleDataEntry entry = list->entry(i);
        if (!(entry.flags & kModuleEntryComposition)) continue;
        // The region is made for the first entry that needs it, shared by the messages after it
        // and disposed once at the end, so a list without flagged entries allocates none.
        if (!region) {
            const TextLineDrawState& s = drawState;
            region = newRectShape(FixedRect{s.originY + top, left, s.originY + bottom, right});
        }
        TextMarkerBlock block{};
        block.box = ObjectRefOf(box);
        block.from = from;
        block.to = to;
        block.region = region.ref();
        block.context = output.contextRef();
        moduleSend(entry.moduleId, kMessageModuleTextMarker, &block, 0, 0);
    }
    if (region) disposeHandleRef(&region);
}

// The shape of a box's text area for a given rectangle, whose missing sides are filled in. Without
// a box the handle is empty.
ShapeHandle textAreaOutline(const TextBoxItem* box, const FixedRect& rect) {
    if (!box) return ShapeHandle();
    // Text on a path: the band its line covers along the path (the rectangle's sides,
    // when given, are distances along it).
    if (const LineRecord* l = box->lines.line(0); l && isTextPathBox(box)) {
        const bool given = rect.left < rect.right;
        // The band's heights are measured from the baseline: a line with top 10, baseline 20 and
        // bottom 24 gives -10 and 4. Without given sides the line's own left and right are used.
        return pathBandShape(box, given ? rect.left : l->left, given ? rect.right : l->right, l->top - l->baseline,
                             l->bottom - l->baseline);
    }
    FixedRect area = rect;
    FixedRect computed;
    ItemGetTextArea(box, &computed);
    // A rectangle without width is replaced as a whole, height included. One with width but no
    // height keeps its sides and top, and the next test runs it down to the bottom of the text
    // area.
    if (area.left >= area.right) area = computed;
    if (area.bottom <= area.top) area.bottom = computed.bottom;
    ShapeHandle shape = newRectShape(area);
    if (!shape) return shape;
    if (ItemHasTransform(box)) {
        FixedMatrix m;
        ItemGetTransform(box, &m);
        transformShape(shape, &m);
    }
    return shape;
}

// Gives the top and bottom of the first line, relative to the top of the box. The result is -1 on
// each path; the answer is in the two outputs, which are 0 without a box.
int32_t firstLineExtents(const TextBoxItem* box, Fixed* top, Fixed* bottom) {
    *top = *bottom = 0;
    if (!box) return -1;
    const LineRecord* first = box->lines.line(0);
    if (first && isTextLineKind(first->kind)) {
        *top = first->top;
        *bottom = first->bottom;
        return -1;
    }
    // Without a composed text line at the start, the extent is worked out: the line begins at the
    // top of the text area and is as high as the ascent and descent found for the first line.
    FixedRect bounds, area;
    itemBounds(*box, &bounds);
    ItemGetTextArea(box, &area);
    Fixed ascent = 0, descent = 0;
    lineExtentOfFirstLine(const_cast<TextBoxItem*>(box), &ascent, &descent);
    *top = area.top - bounds.top;
    *bottom = *top + ascent + descent;
    return -1;
}

// Has to run before the lines of a box are drawn: it sets the origin that line positions are added
// to and the column measures. Returns the left of the first column from the box's left edge. For
// bounds at 100 and a text area at 103 that is 3; with a pitch of 50, column 2 starts at 103, or
// 203 on the page.
Fixed beginBoxLineDrawing(TextBoxItem* box) {
    TextLineDrawState& s = drawState;
    FixedRect bounds;
    itemBounds(*box, &bounds);
    s.originX = bounds.left;
    s.originY = bounds.top;
    ColumnLayout columns(box);
    FixedRect area;
    columns.textArea(&area);
    // At least one column, so code that counts columns has one to work with.
    s.columnCount = int16_t(std::max(1, columns.columnCount()));
    s.columnWidth = columns.columnWidth();
    s.columnPitch = columns.columnPitch();
    return area.left - bounds.left;
}

// Draws the lines of a range of linked boxes, or of a list of boxes, and can stop between two
// lines when typing waits. The state to go on from is kept in the range, so the caller passes the
// same request again. The result is -1 on each path; progress tells whether the redraw was
// interrupted.
int32_t redrawTextRange(TextRedrawRequest& request) {
    if (!request.output) return -1;
    TextLineOutput& output = *request.output;
    TextRedrawRange& range = request.range;
    TextLineDrawState& s = drawState;
    // The boxes: the chain of the range, or the list alone.
    std::vector<TextBoxItem*> boxes;
    if (range.firstBox) {
        for (ItemObject* b = range.firstBox; b; b = b->nextBox) {
            TextBoxItem* box = asTextBox(b);
            // The chain is followed up to lastBox, to its end, or to an item that is no text box,
            // whichever comes first.
            if (!box) break;
            boxes.push_back(box);
            if (box == range.lastBox) break;
        }
    } else {
        boxes = request.boxes;
    }
    // An interrupted redraw goes on from the box and line it stopped at, while that box is
    // still one of the range's.
    size_t startBox = 0;
    bool resuming = false;
    if (range.progress == kRedrawInterrupted && range.resumeBox) {
        const auto at = std::find(boxes.begin(), boxes.end(), range.resumeBox);
        resuming = at != boxes.end();
        if (resuming) startBox = size_t(at - boxes.begin());
    }
    // Cleared once the resume point has been read, so a redraw that now runs to its end is not
    // taken for an interrupted one.
    range.progress = 0;
    for (size_t b = startBox; b < boxes.size(); ++b) {
        TextBoxItem* box = boxes[b];
        LineItemList& lines = box->lines;
        // A box whose composition waits for its chain holds its lines back.
        if (lines.lineListState() == 3) break;
        if (!output.showsBox(box)) continue;
        const Fixed firstColumnLeft = beginBoxLineDrawing(box);

        int32_t firstLine = 0;
        int32_t lastLine = lines.lineCount() - 1;
        if (range.firstBox && box == range.firstBox) {
            // The first of the lines that start at the position (a rule starts where its
            // paragraph's first line does).
            int32_t sharing = 1;
            const int32_t at = lines.lineIndexOfPosition(range.firstPosition, &sharing);
            firstLine = std::max(0, at - std::max(sharing, 1) + 1);
        }
        // A last position of 0x7FFFFFFF means no limit, and the box is drawn to its last line.
        if (range.firstBox && box == range.lastBox && range.lastPosition != 0x7FFFFFFF)
            lastLine = std::min(lastLine, std::max(0, lines.lineIndexOfPosition(range.lastPosition)));
        int16_t column = 0;
        // The saved line and column replace the ones worked out from the position. This holds for
        // the box resumed in; later boxes start afresh.
        if (resuming && b == startBox) {
            firstLine = range.resumeLine;
            column = range.resumeColumn;
        } else {
            // The column of the first line is the number of column ends before it, so a start
            // after two of them is in column 2, counted from 0.
            for (int32_t i = 0; i < firstLine; ++i)
                if (lines.line(i)->kind == lineKindColumnEnd) ++column;
        }
        output.beginBox(box);
        std::vector<ItemObject*> anchored;
        LineStatus lastKind = 0;
        for (int32_t i = firstLine; i <= lastLine; ++i) {
            const LineRecord* line = lines.line(i);
            // Relative to the box origin, as drawTextLine expects; the column moves on with each
            // column end met in the loop.
            const Fixed columnLeft = firstColumnLeft + Fixed(column) * s.columnPitch;
            lastKind = line->kind;
            if (line->kind == lineKindColumnEnd) {
                ++column;
            } else {
                FixedRect drawnBox;
                if (drawTextLine(output, box, i, columnLeft, columnLeft + s.columnWidth, &anchored, &drawnBox))
                    request.drewSomething = true;
            }
            // Asked between lines and not after the last, so an interruption leaves at least one
            // line to do. The items anchored so far are drawn and the box is closed before
            // leaving, as on the normal way out; the next call opens it again at line i + 1.
            if (request.interruptible && i < lastLine && output.typingPending()) {
                range.resumeBox = box;
                range.resumeLine = i + 1;
                range.resumeColumn = column;
                range.resumeColumnLeft = firstColumnLeft + Fixed(column) * s.columnPitch;
                range.progress = kRedrawInterrupted;
                output.drawAnchoredItems(box, anchored);
                output.endBox(box);
                return -1;
            }
        }
        // When the text ends in this box, the columns after the current one hold no lines and are
        // drawn as empty: ending in column 0 of 3 draws columns 1 and 2.
        if (lastKind == lineKindBoxEnd || lastKind == lineKindOverflow || lastKind == lineKindStoryEnd)
            for (int16_t c = int16_t(column + 1); c < s.columnCount; ++c)
                output.drawEmptyColumn(box, c, firstColumnLeft + Fixed(c) * s.columnPitch);
        output.drawAnchoredItems(box, anchored);
        output.endBox(box);
    }
    // Reached when the loop was not interrupted, so no later call resumes from an old box.
    range.resumeBox = nullptr;
    return -1;
}
