/*
 * Works out how far the lines of each text column move down in their box, and moves them.
 * alignColumnsVertically gathers the settings, lets a module supply offsets and hands the list to
 * alignLinesVertically, which cuts it into columns and then measures (columnFacts), chooses
 * offsets (columnOffsets) and moves the lines column by column. The offset given stays in the
 * line's alignOffset; measuring subtracts it and moving applies the change from it, so a second
 * pass does not add to the first. The mode functions settle the box's wishes against its property
 * record, and the small arithmetic functions divide the free space.
 */
#include "text/composition/vertical_alignment.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/box_ends.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_state.h"
#include "text/line_item_list.h"
#include "toolbox/object_refs.h"

namespace {

constexpr int kModeRecordWord = 3;  // the 32-bit word at offset 12 of the property record
constexpr int kDisabledModesShift = 16;   // its high half: the 16-bit word at offset 14
constexpr uint16_t kDisabledModesMask = 0xF;
constexpr int kTextModeRestrictionShift = 12;  // bits 12 to 14
constexpr uint32_t kTextModeRestrictionMask = 0x7;
constexpr int kRecordTextModeShift = 21;       // bits 21 and 22
constexpr uint32_t kRecordTextModeMask = 0x3;
constexpr uint16_t kTextModeForced = 7;

// The disable bit of each mode in the record's word.
constexpr uint16_t kModeDisableBit[4] = {0x1, 0x4, 0x2, 0x8};

// The text box that answers for the item: a prototype item answers for the prototype
// text box; null for an item that is no text box.
const TextBoxItem* answeringBox(const ItemObject* item) {
    // The kind test comes before the prototype lookup, so null and other items never reach it. The
    // answer may be a different object from the argument.
    if (!item || item->kind != kItemTextBox) return nullptr;
    return dynamic_cast<const TextBoxItem*>(resolvePrototypeItem(const_cast<ItemObject*>(item)));
}

// Looked up by the index of the item passed in, not of its answering box. The callers take a null
// record as no restriction.
const TextBoxPropertyRecord* recordOf(const ItemObject* box) {
    return textBoxPropertyRecord(textBoxPropertyIndex(box));
}

}  // namespace

// A byte above 3 counts as top. The bits are looked up in kModeDisableBit because their order
// differs from that of the modes: centred is mode 1 but bit 2, bottom is mode 2 but bit 1. Asking
// for mode 1 with the word 0x5 finds modes 0 and 1 disabled and answers 2.
int16_t verticalAlignmentMode(uint8_t alignment, uint16_t disabledModes) {
    const int16_t wanted = alignment <= kAlignJustified ? int16_t(alignment) : int16_t{kAlignTop};
    if (!(disabledModes & kModeDisableBit[wanted])) return wanted;
    for (int16_t mode = kAlignTop; mode <= kAlignJustified; ++mode)
        if (!(disabledModes & kModeDisableBit[mode])) return mode;
    return kAlignTop;
}

int16_t verticalAlignmentMode(const ItemObject* box) {
    const TextBoxItem* textBox = answeringBox(box);
    if (!textBox) return kAlignTop;
    const TextBoxPropertyRecord* record = recordOf(box);
    // The mask keeps bits 16 to 19, so the record's text mode in bits 21 and 22 cannot pass for a
    // disabled alignment. A word of 0x00050000 gives 0x5: top and centred disabled.
    const uint16_t disabled =
        record ? uint16_t(record->words[kModeRecordWord] >> kDisabledModesShift & kDisabledModesMask) : 0;
    return verticalAlignmentMode(textBox->field25Value, disabled);
}

int16_t boxTextMode(int16_t value, uint16_t restriction, int16_t recordValue) {
    if (restriction == kTextModeForced) return recordValue & 3;
    if (restriction == 0) return value & 3;
    // A disabled value falls back along 1, 0, 3; value 2 enters the chain at 1.
    constexpr int16_t chain[] = {1, 0, 3};
    auto disabled = [&](int16_t v) {
        const int bit = v == 0 ? 0 : v == 1 ? 1 : 2;
        return (restriction >> bit & 1) != 0;
    };
    // Under a restriction of 1 to 6 the value 2 is not kept, even with bit 2 clear: restriction 1
    // turns it into 1. Value 0 under restriction 1 enters the chain at itself, is disabled there
    // and becomes 3.
    if (value != 2 && !disabled(value)) return value;
    int start = value == 0 ? 1 : value == 3 ? 2 : 0;
    for (int i = start; i < 3; ++i)
        if (!disabled(chain[i])) return chain[i];
    return 1;
}

int16_t boxTextMode(const ItemObject* box) {
    const TextBoxItem* textBox = answeringBox(box);
    if (!textBox) return 0;
    const int16_t value = int16_t(2 * (textBox->field31Flag & 1) + (textBox->field32Flag & 1));
    const TextBoxPropertyRecord* record = recordOf(box);
    if (!record) return value;
    // A word of 0x00407000 holds restriction 7 and record value 2, so the answer is 2 whatever the
    // box's own flags say.
    const uint32_t word = record->words[kModeRecordWord];
    return boxTextMode(value, uint16_t(word >> kTextModeRestrictionShift & kTextModeRestrictionMask),
                       int16_t(word >> kRecordTextModeShift & kRecordTextModeMask));
}

Fixed wholeIncrements(Fixed space, Fixed increment) {
    // This test also keeps a zero increment out of the remainder below. With 30 points free on a
    // 12 point grid the result is 24.
    if (increment <= 0 || space <= 0) return space;
    return space - space % increment;
}

Fixed centringOffset(Fixed space, Fixed increment, bool gridLocked) {
    const Fixed half = space / 2;
    if (!gridLocked || increment <= 0 || half <= 0) return half;
    Fixed taken = wholeIncrements(half, increment);
    // With 40 points free on a 12 point grid, half is 20, 12 are taken and the 8 left exceed 6, so
    // the offset becomes 24. With 22 free, half is 11, no increment was taken and the offset stays
    // 0. Rounding up cannot pass the free space, since it needs a remainder above half an
    // increment.
    if (half - taken > increment / 2 && taken >= increment) taken += increment;
    return taken;
}

JustificationShares justificationShares(Fixed space, int32_t lines, int32_t gaps, Fixed paragraphMaximum) {
    JustificationShares shares;
    if (space <= 0) return shares;
    paragraphMaximum = std::max<Fixed>(paragraphMaximum, 0);
    if (gaps > 0) {
        const Fixed perGap = space / gaps;
        // Paragraph gaps are served first, up to the maximum, and the spaces between lines get
        // what is left. With 30 points, 6 lines, 2 gaps and a maximum of 10, the 15 per gap is cut
        // to 10 and the remaining 10 points give each of the 5 line spaces 2. Division drops
        // remainders, so the shares may add up to slightly less than the space.
        if (perGap > paragraphMaximum) {
            shares.gap = paragraphMaximum;
            if (lines > 1) shares.line = Fixed((int64_t(space) - int64_t(gaps) * paragraphMaximum) / (lines - 1));
        } else {
            shares.gap = perGap;
        }
    } else if (lines > 1) {
        shares.line = space / (lines - 1);
    }
    return shares;
}

namespace {

constexpr Fixed kOnePoint = kFixedOne;
constexpr Fixed kHalfPoint = kFixedOne / 2;
constexpr int16_t kOvalShape = 5;

bool isRule(const LineRecord& l) { return l.kind == lineKindRule; }
bool isText(const LineRecord& l) { return isTextLineKind(l.kind); }

// A rule's band: its thickness about its position, half a point in from each side.
struct Band {
    Fixed top = 0, bottom = 0;
    bool empty() const { return top > bottom; }
};
// A 2 point rule at 100 has the band 99.5 to 100.5. Below one point of thickness the top passes
// the bottom, so the band is empty and the rule meets no line.
Band ruleBand(const LineRecord& rule) {
    return {Fixed(int64_t(rule.baseline) - rule.ruleThickness / 2 + kHalfPoint),
            Fixed(int64_t(rule.baseline) + rule.ruleThickness / 2 - kHalfPoint)};
}
// Edges that merely touch do not count as an overlap.
bool overlaps(const Band& band, int64_t top, int64_t bottom) { return band.top < bottom && band.bottom > top; }

// Step 3: whether a line's ink meets the band of the rule before it (1) or after it (2).
void markRuleOverlaps(std::vector<LineRecord>& lines, size_t first, size_t end) {
    bool open = false;
    Band band;
    for (size_t i = first; i < end; ++i) {
        LineRecord& l = lines[i];
        if (isRule(l)) {
            band = ruleBand(l);
            open = !band.empty();
            continue;
        }
        if (!isText(l)) continue;
        l.ruleOverlap = 0;
        // The span runs from ascent to descent, but at least one point beyond the line's own top
        // and bottom. The sums are 64-bit so that extreme positions cannot wrap.
        const int64_t top = std::min(int64_t(l.baseline) - l.ascent, int64_t(l.top) - kOnePoint);
        const int64_t bottom = std::max(int64_t(l.baseline) + l.descent, int64_t(l.bottom) + kOnePoint);
        // A rule's band stays in force until the next rule, so several text lines after it may be
        // marked. A rule after the line counts only as the very next entry. A line that meets both
        // gets 3.
        if (open && overlaps(band, top, bottom)) l.ruleOverlap = 1;
        if (i + 1 < end && isRule(lines[i + 1])) {
            const Band next = ruleBand(lines[i + 1]);
            if (!next.empty() && overlaps(next, top, bottom)) l.ruleOverlap += 2;
        }
    }
}

Fixed areaBottomOf(const VerticalAlignmentSettings& s) {
    return heldComposable(int64_t(s.areaTop) + s.areaHeight);
}

struct ColumnFacts {
    int32_t textLines = 0, gaps = 0, gridLocked = 0;
    int32_t lastText = -1, lastGridLocked = -1;
    Fixed lowestBottom = kFixedMin;
    Fixed top = 0, bottom = 0;  // the column's bounds
};

ColumnFacts columnFacts(const std::vector<LineRecord>& lines, size_t first, size_t end,
                        const VerticalAlignmentSettings& s) {
    ColumnFacts f;
    f.top = 0;
    // The lines lie in the box's coordinates: the area's bottom is below its top inset.
    const Fixed areaBottom = areaBottomOf(s);
    // A column without an end item keeps these bounds. kFixedMax stands for an unknown bottom, on
    // which columnOffsets declines to align.
    f.bottom = s.areaHeight > 0 ? areaBottom : kFixedMax;
    Fixed firstTop = kFixedMax;
    for (size_t i = first; i < end; ++i) {
        // Measured where the lines lie without the offset a pass gave them before.
        const LineRecord& l = lines[i];
        if (isText(l)) {
            ++f.textLines;
            // A gap is counted when text follows a line that ends its paragraph, so the last
            // paragraph's end adds none: three paragraphs have two gaps.
            if (f.lastText >= 0 && lines[size_t(f.lastText)].endsParagraph) ++f.gaps;
            f.lastText = int32_t(i);
            firstTop = std::min(firstTop, l.top - l.alignOffset);
            f.lowestBottom = std::max(f.lowestBottom, l.bottom - l.alignOffset);
        } else if (isRule(l)) {
            const Band band = ruleBand(l);
            if (!band.empty()) f.lowestBottom = std::max(f.lowestBottom, band.bottom - l.alignOffset);
        }
        // A rule directly beside a grid-locked text line counts as locked too, so that bottom
        // alignment moves it together with that line.
        const bool nextToLocked = isRule(l) && ((i > first && isText(lines[i - 1]) && lines[i - 1].gridLocked) ||
                                                (i + 1 < end && isText(lines[i + 1]) && lines[i + 1].gridLocked));
        if ((isText(l) && l.gridLocked) || nextToLocked) {
            ++f.gridLocked;
            f.lastGridLocked = int32_t(i);
        }
    }
    // The column's end item holds its top and its bottom limit.
    const LineRecord& last = lines[end - 1];
    if (endsColumnOrMore(last.kind)) {
        // In a column without text firstTop is still kFixedMax, and the end item's own top stands.
        f.top = std::min(last.top, firstTop);
        f.bottom = s.areaHeight > 0 ? std::min(last.bottom, areaBottom) : last.bottom;
        if (f.top == 0 && s.topInset > s.coordinateLimit) f.top = s.coordinateLimit - s.topInset;
        if (f.bottom == areaBottom && s.bottomInset > s.coordinateLimit) f.bottom += s.bottomInset - s.coordinateLimit;
    }
    return f;
}

// The offset of each line of the column.
void columnOffsets(const std::vector<LineRecord>& lines, size_t first, size_t end, const VerticalAlignmentSettings& s,
                   const ColumnFacts& f, const int32_t* moduleOffsets, std::vector<Fixed>& out) {
    const Fixed grid = s.gridIncrement;
    // Without a known bottom (no end item, no text area) nothing can be aligned to it.
    if (s.mode == kAlignTop || s.mode == kAlignByModule || f.textLines == 0 || f.bottom == kFixedMax) {
        // Offset 0 is an instruction too: lines that an earlier pass moved go back. Columns
        // without text must leave here, because lastText is -1 and serves as an index below.
        for (size_t i = first; i < end; ++i) out[i] = s.mode == kAlignByModule && moduleOffsets ? moduleOffsets[i] : 0;
        return;
    }
    const bool lastEndsParagraph = lines[size_t(f.lastText)].endsParagraph;
    // Text that runs past the bottom has no free space, rather than a negative one that would pull
    // it up.
    Fixed space = std::max<Fixed>(0, Fixed(int64_t(f.bottom) - f.lowestBottom));
    if (lastEndsParagraph) space = wholeIncrements(space, grid);
    const bool locked = f.gridLocked > 0 && grid > 0;
    if (s.mode == kAlignCentre) {
        const Fixed d = centringOffset(space, grid, locked);
        for (size_t i = first; i < end; ++i) out[i] = d;
        return;
    }
    if (s.mode == kAlignBottom) {
        // Grid-locked lines stay on the grid; the lines after the last of them take the rest.
        const Fixed onGrid = locked && !lastEndsParagraph ? wholeIncrements(space, grid) : space;
        // With 30 points free on a 12 point grid, and a last line that does not end its paragraph,
        // entries up to the last locked one move 24 and those after it 30.
        for (size_t i = first; i < end; ++i)
            out[i] = locked && int32_t(i) > f.lastGridLocked ? space : onGrid;
        return;
    }
    const JustificationShares shares = justificationShares(space, f.textLines, f.gaps, s.paragraphMaximum);
    // The full extra distance between one paragraph's last line and the next one's first. Below,
    // beforeStep is the offset of the latest text line and d that of what follows it.
    const Fixed step = shares.gap + shares.line;
    Fixed d = 0, beforeStep = 0;
    bool afterParagraphEnd = false;
    for (size_t i = first; i < end; ++i) {
        const LineRecord& l = lines[i];
        if (isRule(l) && afterParagraphEnd && step != 0) {
            // A rule in a paragraph gap: a grid-locked one keeps to its paragraph, another
            // takes its share of the gap by its position.
            if (l.gridLocked) {
                out[i] = l.ruleBelow ? beforeStep : d;
            } else {
                // Fractions are 16.16, hence the shift. With beforeStep 0, step 12 and
                // rulePosition 0.25 the rule moves by 3, or by 9 when ruleBelow is set.
                const Fixed fraction = l.ruleBelow ? kFixedOne - l.rulePosition : l.rulePosition;
                out[i] = Fixed(beforeStep + (int64_t(step) * fraction >> 16));
            }
            continue;
        }
        out[i] = d;
        if (!isText(l)) continue;
        // The line takes the sum so far and adds its shares for those after it, so the first text
        // line stays in place. Six lines with line share 2, gap share 10 and two gaps bring the
        // last one to 5 x 2 + 2 x 10 = 30.
        beforeStep = d;
        d += shares.line;
        afterParagraphEnd = l.endsParagraph;
        if (l.endsParagraph) d += shares.gap;
    }
}

}  // namespace

VerticalAlignmentSettings verticalAlignmentSettings(const ItemObject* box, Fixed gridIncrement) {
    VerticalAlignmentSettings s;
    s.mode = verticalAlignmentMode(box);
    s.gridIncrement = gridIncrement;
    s.lineShape = box && hasLineShape(box);
    const TextBoxItem* textBox = answeringBox(box);
    // A null or other item leaves here, before box is dereferenced, with top alignment and no area
    // height.
    if (!textBox) return s;
    const TextBoxPropertyRecord* record = recordOf(box);
    // The maximum and the insets come from the answering box, the record and the geometry from the
    // item itself. A maximum of 0 sends all justified space to the line spaces.
    s.paragraphMaximum = record && textBoxPropertyFlag100000(textBoxPropertyIndex(box)) ? 0 : textBox->field26Value;
    FixedRect area;
    ColumnLayout(box).textArea(&area);
    // A box without a text area (the empty rectangle) has no height to align in.
    const int64_t height = int64_t(area.bottom) - area.top;
    // Held within the composable extent, as the lines themselves are.
    s.areaHeight = height > 0 ? heldComposable(height) : 0;
    FixedRect bounds;
    itemBounds(*box, &bounds);
    // An area top of 120 in a box whose top is 100 gives 20.
    s.areaTop = heldComposable(int64_t(area.top) - bounds.top);
    const TextInsets& insets = textBox->textInsets;
    s.topInset = heldComposable(insets.inset[0]);
    // An oval box (and any box with insets of its own) keeps the insets apart.
    const bool separate = textBox->individualInsets || (textBox->shapeCode & 0xFF) == kOvalShape;
    s.bottomInset = heldComposable(separate ? insets.inset[2] : insets.inset[0]);
    return s;
}

void alignLinesVertically(LineItemList& list, const VerticalAlignmentSettings& settings, const int32_t* moduleOffsets) {
    std::vector<LineRecord>& lines = list.lines;
    if (lines.empty()) return;
    VerticalAlignmentSettings s = settings;
    if (s.mode == kAlignByModule && !moduleOffsets) s.mode = kAlignTop;
    std::vector<Fixed> offsets(lines.size(), 0);
    for (size_t first = 0; first < lines.size();) {
        size_t end = first;
        while (end < lines.size() && !endsColumnOrMore(lines[end].kind)) ++end;
        // The entry that ends a column belongs to it; a last column without one stops at the
        // list's end. The range therefore holds at least one entry, which columnFacts needs to
        // read lines[end - 1].
        end = std::min(end + 1, lines.size());
        markRuleOverlaps(lines, first, end);
        const ColumnFacts facts = columnFacts(lines, first, end, s);
        columnOffsets(lines, first, end, s, facts, moduleOffsets, offsets);
        for (size_t i = first; i < end; ++i) {
            LineRecord& l = lines[i];
            // A line that had 24 and now gets 30 moves by 6. A column's end item stores its offset
            // but stays put, because its top and bottom are the limits a later pass measures
            // against.
            const Fixed change = offsets[i] - l.alignOffset;
            l.alignOffset = offsets[i];
            if (change != 0 && !endsColumnOrMore(l.kind)) l.top += change, l.baseline += change, l.bottom += change;
            if (s.lineShape || endsColumnOrMore(l.kind)) continue;
            // Clipping trims the line's extent and leaves its baseline where the alignment put it.
            if (l.top < facts.top) l.top = facts.top;
            if (l.bottom > facts.bottom) l.bottom = facts.bottom;
        }
        first = end;
    }
}

bool alignColumnsVertically(ItemObject* box, LineItemList& lines, Fixed gridIncrement) {
    VerticalAlignmentSettings s = verticalAlignmentSettings(box, gridIncrement);
    std::vector<int32_t> moduleOffsets;
    if (box && countHookHandlers(kHookVerticalOffsets) > 0) {
        VerticalOffsetsBlock block{};
        block.box = ObjectRefOf(box);
        callHookHandlers(kHookAllModules, kHookVerticalOffsets, &block, 0, nullptr);
        Handle offsets = Handle::fromRef(block.offsets);
        // Boxes of line shape align to the top; an answer of another length is ignored.
        const int32_t count = int32_t(lines.lines.size());
        // The size is checked before the copy: ten line entries need exactly 40 bytes. The Handle
        // is disposed of below whether or not its offsets were used.
        if (offsets && !s.lineShape && count > 0 && HandleSize(offsets) == int32_t(sizeof(int32_t)) * count) {
            moduleOffsets.resize(size_t(count));
            std::memcpy(moduleOffsets.data(), *offsets, sizeof(int32_t) * size_t(count));
            s.mode = kAlignByModule;
        }
        if (offsets) HandleDispose(offsets);
    }
    if (s.lineShape) s.mode = kAlignTop;
    // Kept to compare with afterwards. Only vertical positions decide, so a new offset stored in
    // an end item, or a changed overlap mark, causes no redraw.
    std::vector<LineRecord> before = lines.lines;
    alignLinesVertically(lines, s, moduleOffsets.empty() ? nullptr : moduleOffsets.data());
    const bool moved = before.size() != lines.lines.size() ||
                       !std::equal(before.begin(), before.end(), lines.lines.begin(),
                                   [](const LineRecord& a, const LineRecord& b) {
                                       return a.top == b.top && a.bottom == b.bottom && a.baseline == b.baseline;
                                   });
    if (moved && box) box->invalidateItem(kInvalidateAll);
    return moved;
}

void shiftLinesByOwnOffset(ItemObject* box, LineItemList& lines) {
    if (lines.lines.empty() || (box && hasLineShape(box)) || verticalAlignmentMode(box) == kAlignTop) return;
    bool moved = false;
    for (size_t i = lines.lines.size(); i-- > 0;) {
        LineRecord& l = lines.lines[i];
        if (l.kind > lineKindGap || l.alignOffset == 0) continue;
        l.top -= l.alignOffset, l.baseline -= l.alignOffset, l.bottom -= l.alignOffset;
        // Clearing the offset keeps it in step with the position: a second call finds nothing to
        // move, and a later alignment pass starts from the unshifted line.
        l.alignOffset = 0;
        moved = true;
    }
    if (moved && box) box->invalidateItem(kInvalidateAll);
}

Fixed oneLineColumnOffset(const ItemObject* box, Fixed lineBottom) {
    const VerticalAlignmentSettings s = verticalAlignmentSettings(box, 0);
    if (s.areaHeight <= 0) return 0;
    // With the area's bottom at 100 and the line's at 60, 40 are free: 20 when centred, 40 at the
    // bottom. A line below the area gives 0.
    const Fixed space = Fixed(std::max<int64_t>(0, int64_t(areaBottomOf(s)) - lineBottom));
    if (s.mode == kAlignCentre) return centringOffset(space, 0, false);
    return s.mode == kAlignBottom ? space : 0;
}
