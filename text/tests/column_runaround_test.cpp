// Columns laid on the box's shape and around the items in front of it: the driver works
// out what each column leaves and sets up the slot finder for it. Fixture stories of 6 pt
// characters and 12 pt lines; the line composer and a small composer that fits each line
// into the slot the finder gives lay them out alike.
#include <gtest/gtest.h>

#include <string>

#include "geometry/shape_boolean.h"
#include "geometry/region_ref.h"
#include "geometry/shape_handle.h"
#include "items/item_accessors.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "text/composition/box_text_shapes.h"
#include "text/composition/composition_driver.h"
#include "text/composition/line_slot_finder.h"
#include "text/tests/fixed_advance_phase.h"

namespace {

constexpr Fixed kLine = pt(12), kCharacter = pt(6);

// A line meets the runaround's bounds (whole points) when any of it lies within them.
bool meetsRunaround(const LineState& st, Fixed top) {
    return (top >> 16) < st.runaroundBounds[2] && ((top + kLine) >> 16) > st.runaroundBounds[0];
}

// Fills the slot of the line's band: breaks after the last space that fits (a space may
// hang past the end), at least one character.
int32_t slotComposer(ItemObject*, int32_t start, LineState& st, ScratchLines& scratch, LineSlotFinder& finder,
                     LineItemList& items, LinePhase& phase) {
    Fixed top = st.linePosition, left = st.columnLeft, width = st.columnRight - st.columnLeft;
    if (meetsRunaround(st, top)) {
        Fixed heightTop = kLine, x = kCharacter;
        width = finder.findSlot(top, &heightTop, &x, 0, 0, false);
        top = heightTop, left = x;
    }
    if (width <= 0 || top + kLine > st.columnBottom) {
        phase.setStatus(lineKindColumnEnd);
        return start;
    }
    const int32_t end = phase.storyLength();
    int32_t p = start, breakAfter = -1;
    for (Fixed x = 0; p < end; ++p) {
        const bool space = phase.characterAt(p) == u' ';
        if (!space && x + kCharacter > width) break;
        x += kCharacter;
        if (space) breakAfter = p + 1;
    }
    const int32_t next = p >= end ? end : breakAfter > start ? breakAfter : std::max(p, start + 1);
    LineScratchItem& main = scratch.main;
    main.top = top;
    main.baseline = main.bottom = top + kLine;
    main.extents[0] = kLine;
    main.startOffset = start - st.boxFirstPosition;
    main.firstItem = items.findItem(start, 0, items.itemCount());
    main.itemCount = next - start;
    main.left = left;
    main.right = left + (next - start) * kCharacter;
    return next;
}

// "position+length@baseline<left" per text line; "col", "end" and "over" for end items.
std::string lineSpans(const LineItemList& lines) {
    std::string out;
    for (const LineRecord& l : lines.lines) {
        if (!out.empty()) out += ' ';
        if (l.kind == lineKindColumnEnd) out += "col";
        else if (l.kind == lineKindStoryEnd) out += "end";
        else if (l.kind == lineKindOverflow) out += "over";
        else if (!isTextLineKind(l.kind)) out += "?";
        else out += std::to_string(l.position) + "+" + std::to_string(l.length) + "@" + std::to_string(l.baseline >> 16) +
                    "<" + std::to_string(l.left >> 16);
    }
    return out;
}

struct Box {
    explicit Box(int16_t version = 13) : phase(u"aaaa bbbb cccc dddd eeee", pt(60), pt(48)) {
        phase.testJob().compositionVersion = version;
        phase.facts.flowsAroundItems = true;
    }
    std::string compose(LineComposerFunction composer = slotComposer) {
        composeTextBoxLines(phase, phase.lines, composer);
        return lineSpans(phase.lines);
    }
    FixedAdvancePhase phase;
};

FixedRect rect(int top, int left, int bottom, int right) { return {pt(top), pt(left), pt(bottom), pt(right)}; }

// A stepped outline from (top, left): 30 pt wide in the middle for 24 pt, then 60 pt wide
// for 24 pt more.
ShapeHandle steppedOutline(int top, int left) {
    ShapeHandle outline = newRectShape(rect(top, left + 15, top + 24, left + 45));
    ShapeHandle foot = newRectShape(rect(top + 24, left, top + 48, left + 60));
    unionShapes(outline, foot, outline);
    disposeHandleRef(&foot);
    return outline;
}

}  // namespace

TEST(ColumnRunaround, LinesGoAroundItemsInFront) {
    struct Case {
        const char* why;
        FixedRect item;  // kEmptyFixedRect: nothing in the way
        int16_t columns;
        const char* lines;
    };
    const Case cases[] = {
        {"a rectangular box with nothing in the way", kEmptyFixedRect, 1, "0+10@12<0 10+10@24<0 20+4@36<0 end"},
        {"an item on the left of the column's middle", rect(12, 0, 36, 30), 1,
         "0+10@12<0 10+5@24<30 15+5@36<30 20+4@48<0 end"},
        {"an item in the middle of the column: the wider side", rect(12, 20, 36, 30), 1,
         "0+10@12<0 10+5@24<30 15+5@36<30 20+4@48<0 end"},
        {"an item across the column: the lines go below it", rect(12, 0, 20, 60), 1, "0+10@12<0 10+10@32<0 20+4@44<0 end"},
        {"an item over the whole first column", rect(0, 0, 48, 30), 2,
         "col 0+5@12<30 5+5@24<30 10+5@36<30 15+5@48<30 over"},
    };
    for (const Case& c : cases) {
        for (LineComposerFunction composer : {slotComposer, composeLines}) {
            SCOPED_TRACE(std::string(c.why) + (composer == slotComposer ? ", test composer" : ", line composer"));
            Box box;
            if (c.columns > 1) box.phase.setColumns(c.columns, 0);
            if (c.item.top <= c.item.bottom) box.phase.addRunaround(c.item);
            EXPECT_EQ(box.compose(composer), c.lines);
        }
    }
}

TEST(ColumnRunaround, TheOverflowMarkIsPlacedInTheColumnAsItIsLaidOut) {
    // The first column lies under an item; the text overflows the second, where the mark
    // goes below its last line, not into the covered column.
    Box box;
    box.phase.setColumns(2, 0);
    box.phase.addRunaround(rect(0, 0, 48, 30));
    box.phase.boxHeight = box.phase.insets.bottom = pt(44);
    ASSERT_EQ(box.compose(), "col 0+5@12<30 5+5@24<30 10+5@36<30 over");
    const LineRecord& mark = box.phase.lines.lines.back();
    EXPECT_EQ(mark.lineNumber, 2) << "the second column";
    EXPECT_EQ(mark.top, pt(36));
}

TEST(ColumnRunaround, ABoxThatIsNotARectangle) {
    // The first two lines in the narrow top, the others at full width.
    for (LineComposerFunction composer : {slotComposer, composeLines}) {
        Box box;
        box.phase.setBoxShape(steppedOutline(0, 0));
        EXPECT_EQ(box.compose(composer), "0+5@12<15 5+5@24<15 10+10@36<0 20+4@48<0 end");
    }
}

TEST(ColumnRunaround, ARectangleLeftOverNarrowsTheColumnFromVersion11) {
    // An item over the right half: what is left is a rectangle. From version 11 the column
    // itself narrows and no line asks the slot finder; before, every line does.
    for (int16_t version : {10, 11}) {
        SCOPED_TRACE(version);
        Box box(version);
        box.phase.addRunaround(rect(0, 30, 48, 60));
        EXPECT_EQ(box.compose(), "0+5@12<0 5+5@24<0 10+5@36<0 15+5@48<0 over");
        const bool narrowed = version >= 11;
        EXPECT_EQ(box.phase.lineState.columnRight, narrowed ? pt(30) : pt(60));
        EXPECT_EQ(box.phase.lineState.runaroundBounds[2], narrowed ? 0 : 48);
    }
    // The line composer breaks to the narrowed column on its own.
    Box box(13);
    box.phase.addRunaround(rect(0, 30, 48, 60));
    EXPECT_EQ(box.compose(composeLines), "0+5@12<0 5+5@24<0 10+5@36<0 15+5@48<0 over");
}

TEST(ColumnRunaround, ARunaroundReachingTheLargestCoordinateKeepsItsWholeBounds) {
    // An item over the right half down to the largest coordinate: its bottom rounds up to
    // 32768 points, past a 16-bit field, and every line still asks the slot finder.
    for (LineComposerFunction composer : {slotComposer, composeLines}) {
        Box box(10);
        box.phase.addRunaround(FixedRect{0, pt(30), kFixedMax, pt(60)});
        EXPECT_EQ(box.compose(composer), "0+5@12<0 5+5@24<0 10+5@36<0 15+5@48<0 over");
        EXPECT_EQ(box.phase.lineState.runaroundBounds[0], 0);
        EXPECT_EQ(box.phase.lineState.runaroundBounds[2], 32768);
    }
}

namespace {

// An item of the given shape code and outline words, pushing text away (runaround type 1
// on its outline) or not.
template <class Item>
Item* item(SpreadRecord& spread, uint16_t code, FixedRect outline, bool pushes) {
    auto* it = new Item;
    it->shapeCode = code;
    it->outline[0] = outline.top, it->outline[1] = outline.left;
    it->outline[2] = outline.bottom, it->outline[3] = outline.right;
    ContourSpec contour{};
    contour.type = pushes ? 1 : 0;
    setContourSpecRect(&contour, 0, 0, 0, 0);
    setItemRunaroundContour(*it, contour);
    spread.appendItem(it);
    return it;
}

IntRect boundsOf(const RegionRef& r) {
    IntRect b{};
    regionRefBounds(r.kind, r.region, &b);
    return b;
}

bool inside(const RegionRef& r, int v, int h) {
    const FixedPoint p{pt(v), pt(h)};
    return regionRefContainsPoint(&p, &r);
}

}  // namespace

TEST(TextBoxShapes, TheItemsInFrontOfARealBoxThatMeetIt) {
    SpreadRecord spread;
    item<PlainItem>(spread, 5, rect(110, 100, 120, 200), true);  // behind the box
    TextBoxItem* box = item<TextBoxItem>(spread, 5, rect(100, 100, 200, 220), false);
    item<PlainItem>(spread, 5, rect(130, 90, 150, 150), true);   // in front, over its left edge
    item<PlainItem>(spread, 5, rect(160, 100, 190, 200), false); // in front, but no runaround
    item<PlainItem>(spread, 5, rect(300, 100, 320, 200), true);  // in front, elsewhere
    TextBoxShapes shapes(box);
    EXPECT_EQ(shapes.boxShape().kind, kRegionNone) << "a rectangle needs no shape";
    const IntRect b = boundsOf(shapes.runaround());
    EXPECT_EQ(b.top, 30);
    EXPECT_EQ(b.left, 0) << "cut to the text area";
    EXPECT_EQ(b.bottom, 50);
    EXPECT_EQ(b.right, 50);

    // Nothing in front: no region at all.
    SpreadRecord alone;
    TextBoxShapes plain(item<TextBoxItem>(alone, 5, rect(0, 0, 50, 50), false));
    EXPECT_TRUE(regionRefIsEmpty(&plain.runaround()));
}

TEST(TextBoxShapes, ABoxOfFreeOutlineKeepsItsOutsideFree) {
    // Turned or not, both shapes are in the box's own (unturned) coordinates, where its
    // lines are laid.
    for (const Fixed rotation : {Fixed(0), pt(90), pt(30)}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation / pt(1));
        SpreadRecord spread;
        ShapeHandle outline = steppedOutline(100, 100);
        auto* box = new TextBoxItem;
        box->shapeCode = 10;
        box->rotation = rotation;
        box->outline[0] = static_cast<int32_t>(outline.ref());
        spread.appendItem(box);
        TextBoxShapes shapes(box);
        ASSERT_EQ(shapes.boxShape().kind, kRegionShape);
        // In the text area's coordinates: the step's corner is outside, its middle inside.
        EXPECT_TRUE(inside(shapes.boxShape(), 10, 30));
        EXPECT_FALSE(inside(shapes.boxShape(), 10, 5));
        EXPECT_TRUE(inside(shapes.boxShape(), 45, 2));
        EXPECT_FALSE(inside(shapes.boxShape(), 52, 30));
        EXPECT_TRUE(inside(shapes.runaround(), 10, 5));
        EXPECT_FALSE(inside(shapes.runaround(), 10, 30));
        EXPECT_FALSE(inside(shapes.runaround(), 40, 5));
        EXPECT_FALSE(inside(shapes.runaround(), 45, 2));
        EXPECT_TRUE(inside(shapes.runaround(), 52, 30));
    }
}


TEST(TextBoxShapes, TextGoesAroundATurnedPictureWhereTheBoxShowsIt) {
    // A text box of 120 by 100 points at (100, 100); in front of it a picture box of 60 by
    // 40 points (130 to 190 across, 120 to 160 down) turned by 30 degrees, whose runaround
    // path is its own rectangle: text keeps off the turned box, not the unturned one.
    for (const Fixed rotation : {pt(30), pt(-30)}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation / pt(1));
        SpreadRecord spread;
        TextBoxItem* box = item<TextBoxItem>(spread, 5, rect(100, 100, 200, 220), false);
        auto* picture = item<PictureBoxItem>(spread, 5, rect(120, 130, 160, 190), false);
        picture->rotation = rotation;
        auto content = std::make_unique<PictureContent>(nullptr, 0);
        content->data = HandleNewClear(200);
        setPictureContent(picture, std::move(content), true);
        picture->pictureRect = PictureRect{0, 0, 40, 60};
        ShapeHandle path = newRectShape(rect(120, 130, 160, 190));
        picture->ownedRunaroundPath = path;
        ContourSpec contour = itemRunaroundContour(*picture);
        contour.type = 3;
        contour.auxData[0] = path.ref();
        setItemRunaroundContour(*picture, contour);

        TextBoxShapes shapes(box);
        const RegionRef& kept = shapes.runaround();
        // In the text area's coordinates (the box's corner at 0, 0): the centre is kept free,
        // the unturned corner is not, and a point below the unturned box is.
        EXPECT_TRUE(inside(kept, 40, 60));
        EXPECT_FALSE(inside(kept, 21, 31)) << "the corner the turn moves away";
        EXPECT_TRUE(inside(kept, 62, 60)) << "below the unturned box";

        // Every character laid by the line composer lies outside what the picture keeps free.
        FixedAdvancePhase phase(std::u16string(200, u'a'), pt(120), pt(100));
        for (size_t i = 4; i < phase.text.size(); i += 5) phase.text[i] = u' ';
        phase.buildItems();
        phase.testJob().compositionVersion = 13;
        phase.facts.flowsAroundItems = true;
        phase.addRunaround(kept);
        composeTextBoxLines(phase, phase.lines, composeLines);
        int32_t laid = 0, beside = 0;
        for (const LineRecord& l : phase.lines.lines) {
            if (!isTextLineKind(l.kind)) continue;
            if (l.left > 0) ++beside;
            for (int32_t c = 0; c < l.length; ++c) {
                if (phase.text[size_t(l.position + c)] == u' ') continue;
                ++laid;
                const Fixed left = l.left + c * kCharacter;
                // The character's cell, a quarter point in from each side.
                for (const Fixed v : {l.baseline - kLine + pt(1) / 4, l.baseline - pt(1) / 4})
                    for (const Fixed h : {left + pt(1) / 4, left + kCharacter - pt(1) / 4}) {
                        const FixedPoint p{v, h};
                        EXPECT_FALSE(regionRefContainsPoint(&p, &kept))
                            << "character " << l.position + c << " at " << h / 65536.0 << ", " << v / 65536.0;
                    }
            }
        }
        EXPECT_GT(laid, 40) << lineSpans(phase.lines);
        EXPECT_GT(beside, 0) << "some lines start right of the picture";
    }
}
