// The small helpers: rectangles, point order, dash phase shifts, polygons, pen ends, line
// normals, curve vertices, numbered lists and the default of an item's kind.
#include "items/item_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "geometry/fixed_matrix.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"
#include "items/item_object.h"
#include "items/prototype_items.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

// A reversed pair of edges counts as empty just as an equal pair does. The offset adds its first
// amount to the first and third fields and its second amount to the other two, so 1, 2, 3, 4
// becomes 11, 22, 13, 24.
TEST(ItemUtilities, RectanglesAndPointOrder) {
    EXPECT_TRUE(isEmptyShortRect({0, 5, 10, 5})) << "top equal to bottom";
    EXPECT_TRUE(isEmptyShortRect({10, 0, 0, 5}));
    EXPECT_FALSE(isEmptyShortRect({0, 0, 1, 1}));
    IntRect r{1, 2, 3, 4};
    offsetShortRect(r, 10, 20);
    EXPECT_TRUE(shortRectsEqual(r, {11, 22, 13, 24}));

    struct Case { LongPoint a, b; LongPoint first; };
    // Points are written h first, then v. The smaller v comes first, and h decides only on a tie:
    // (7, 3) and (2, 3) give (2, 3).
    const Case cases[] = {
        {{5, 1}, {0, 2}, {5, 1}}, {{0, 2}, {5, 1}, {5, 1}}, {{7, 3}, {2, 3}, {2, 3}}, {{4, 4}, {4, 4}, {4, 4}},
    };
    for (const Case& c : cases) {
        LongPoint a = c.a, b = c.b;
        // The pair is ordered in place and the result refers to the first point. Working on the
        // copies a and b keeps the table unchanged.
        const LongPoint& first = orderPointPair(a, b);
        EXPECT_EQ(first.h, c.first.h);
        EXPECT_EQ(first.v, c.first.v);
        EXPECT_TRUE(a.v < b.v || (a.v == b.v && a.h <= b.h));
    }
}

TEST(ItemUtilities, DashPhaseShiftKeepsTheTotalLength) {
    constexpr Fixed u = 0x10000;
    struct Case { const char* why; std::vector<Fixed> in; Fixed shift; std::vector<Fixed> want; };
    // Each dash grows by the shift and each gap shrinks by it: 10, 5 shifted by 3 gives 13, 2. A
    // shift of 7 is more than the first gap of 5, so the first dash, that gap and the second dash
    // merge into 10 + 5 + 10 = 25, and the last gap stays 5. In the last row the dash takes up no
    // more than the gap's 2 and becomes 12, and the gap keeps its 2.
    const Case cases[] = {
        {"shift within the gaps", {10 * u, 5 * u, 10 * u, 5 * u}, 3 * u, {13 * u, 2 * u, 13 * u, 2 * u}},
        {"the first gap vanishes", {10 * u, 5 * u, 10 * u, 5 * u}, 7 * u, {25 * u, 5 * u}},
        {"the last gap is passed", {10 * u, 2 * u}, 3 * u, {12 * u, 2 * u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DashPhaseRecord dash{};
        for (size_t i = 0; i < c.in.size(); ++i) dash.lengths[i] = c.in[i];
        dash.count = static_cast<int16_t>(c.in.size());
        // The shift takes effect only while pendingPhase is set, and applying it clears the mark.
        // That is why the second call below must leave the lengths alone.
        dash.pendingPhase = 1;
        shiftDashPhase(c.shift, dash);
        ASSERT_EQ(dash.count, static_cast<int16_t>(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(dash.lengths[i], c.want[i]) << i;
        EXPECT_EQ(dash.pendingPhase, 0);
        shiftDashPhase(c.shift, dash);
        EXPECT_EQ(dash.lengths[0], c.want[0]) << "applied once";
    }
    DashPhaseRecord solid{};
    solid.lengths[0] = 10 * u;
    solid.lengths[1] = 5 * u;
    solid.count = 2;
    // The shift is pending here too, so it is the solid mark alone that keeps the lengths as they
    // are.
    solid.solid = 1;
    solid.pendingPhase = 1;
    shiftDashPhase(3 * u, solid);
    EXPECT_EQ(solid.lengths[0], 10 * u) << "a solid frame has no phase";
}

TEST(ItemUtilities, ClosedPolygonRepeatsItsFirstPoint) {
    const IntPoint points[] = {{0, 0}, {10, 0}, {10, 20}, {-5, 3}};
    // The first word is the number of indices and the indices follow it, so this picks points 0, 2
    // and 3 and leaves out point 1.
    const int16_t list[] = {3, 0, 2, 3};
    Handle h = buildClosedPolygon(points, 4, list);
    ASSERT_TRUE(h);
    // 26 bytes are 2 for the size, 8 for the bounds and 4 for each of four points: the three
    // picked ones and the first one again.
    ASSERT_EQ(HandleSize(h), 26);
    const auto* w = reinterpret_cast<const int16_t*>(*h);
    EXPECT_EQ(w[0], 26);
    EXPECT_EQ((std::vector<int16_t>(w + 1, w + 5)), (std::vector<int16_t>{-5, 0, 10, 20})) << "top left bottom right";
    EXPECT_EQ((std::vector<int16_t>(w + 5, w + 13)), (std::vector<int16_t>{0, 0, 10, 20, -5, 3, 0, 0}));
    HandleDispose(h);
    // Index 9 lies outside the four points. The whole polygon is refused and no handle comes back.
    const int16_t outside[] = {2, 0, 9};
    EXPECT_FALSE(buildClosedPolygon(points, 4, outside));
}

// Makes a box from whole points, shifted into 16.16 fixed point in the order top, left, bottom,
// right. The caller owns the item, so the tests wrap it in a unique_ptr.
ItemObject* rectItem(int top, int left, int bottom, int right) {
    auto* item = new ItemObject(kItemPictureBox);
    const int32_t words[5] = {top << 16, left << 16, bottom << 16, right << 16, 0};
    std::memcpy(item->outline, words, sizeof words);
    item->shapeCode = 5;
    return item;
}

// Being inside includes sharing every edge, so an item lies inside itself. Overlapping is not
// enough, and a null inner item gives false.
TEST(ItemUtilities, OneItemInsideAnother) {
    std::unique_ptr<ItemObject> outer(rectItem(0, 0, 100, 100)), inner(rectItem(10, 10, 50, 50)),
        across(rectItem(50, 50, 150, 150)), apart(rectItem(200, 200, 210, 210));
    EXPECT_TRUE(itemInsideItem(inner.get(), outer.get()));
    EXPECT_TRUE(itemInsideItem(outer.get(), outer.get())) << "the same area";
    EXPECT_FALSE(itemInsideItem(outer.get(), inner.get()));
    EXPECT_FALSE(itemInsideItem(across.get(), outer.get()));
    EXPECT_FALSE(itemInsideItem(apart.get(), outer.get()));
    EXPECT_FALSE(itemInsideItem(nullptr, outer.get()));

    const FixedPoint first = outlineFirstPoint(*inner);
    EXPECT_EQ(first.v, 10 << 16);
    EXPECT_EQ(first.h, 10 << 16);
    // The outline words are still there, but a shape code without an outline has to give zero and
    // not the stale 10.
    inner->shapeCode = 13;
    EXPECT_EQ(outlineFirstPoint(*inner).v, 0) << "no outline of that code";
}

// The coordinates are passed as h, v, h, v. The code is swapped between 1 and 3 when the line runs
// up, or leftward on a level, and the result tells whether that happened. The variable carries
// over from call to call, so the second swap brings it back to 1.
TEST(ItemUtilities, CornerCodesOfReversedLines) {
    int16_t code = 1;
    EXPECT_FALSE(reverseCornerCode(&code, 0, 0, 10, 10)) << "runs down";
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(reverseCornerCode(&code, 0, 10, 10, 0)) << "runs up";
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(reverseCornerCode(&code, 10, 5, 0, 5)) << "leftward on a level";
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(reverseCornerCode(&code, 0, 5, 10, 5));
}

TEST(ItemUtilities, LineEndsForAOnePixelPen) {
    constexpr int32_t u = 0x10000;
    struct Case { PenPoint p1, p2; PenPoint want1, want2; };
    // The input is fixed point with h first and the output is whole pixels. A length of 10 covers
    // pixels 0 to 9, so the far end is drawn one pixel short. The rightward line lies on the row
    // above, at -1, while the leftward one stays on row 0.
    const Case cases[] = {
        {{0, 0}, {10 * u, 0}, {0, -1}, {9, -1}},
        {{10 * u, 0}, {0, 0}, {9, 0}, {0, 0}},
        {{0, 0}, {0, 10 * u}, {0, 0}, {0, 9}},
    };
    for (const Case& c : cases) {
        PenPoint a, b;
        lineEndPointsForPen(c.p1, c.p2, &a, &b, false, true, 0);
        EXPECT_EQ(a, c.want1);
        EXPECT_EQ(b, c.want2);
    }
}

TEST(ItemUtilities, UnitNormalsOfLines) {
    constexpr int32_t u = 0x10000;
    struct Case { PenPoint a, b; LineNormal want; const char* why; };
    // The normal is (dv, -dh) divided by the length. For (3, 4) that is (0.8, -0.6), or 52428.8
    // and -39321.6 in fixed point, rounded to the nearest unit. Equal points give zero instead of
    // a division by zero. In the last row the difference of 0xFFFE0000 does not fit a signed
    // 32-bit value, so subtracting in 32 bits would turn the normal round.
    const Case cases[] = {
        {{0, 0}, {10 * u, 0}, {0, -u}, "rightward"},
        {{10 * u, 0}, {0, 0}, {0, u}, "leftward"},
        {{0, 0}, {0, 10 * u}, {u, 0}, "downward"},
        {{0, 10 * u}, {0, 0}, {-u, 0}, "upward"},
        {{0, 0}, {3 * u, 4 * u}, {52429, -39322}, "(4/5, -3/5), rounded"},
        {{5 * u, 5 * u}, {5 * u, 5 * u}, {0, 0}, "no length"},
        {{-0x7FFF0000, 0}, {0x7FFF0000, 0}, {0, -u}, "a difference beyond 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(unitNormalOfLine(c.a, c.b), c.want);
    }
}

// A vertex counts when it is selected itself, or when the next one is both selected and smooth or
// symmetric. The table pairs the vertices so that each half of the second condition is also
// missing once: vertex 2 is followed by a selected corner, vertex 6 by a smooth vertex that is not
// selected.
TEST(ItemUtilities, CurveVerticesFromTheirOwnAndTheNextKind) {
    const uint8_t kinds[] = {
        kVertexStraightAfter,               // 0: the next one is selected and smooth
        kVertexSelected | kVertexSmooth,    // 1: selected
        kVertexSmooth,                      // 2: the next one is selected but a corner
        kVertexSelected,                    // 3: selected
        0,                                  // 4: the next one is selected and symmetric
        kVertexSelected | kVertexSymmetric, // 5: selected
        0,                                  // 6: the next one is smooth but not selected
        kVertexSmooth,                      // 7
        0,
    };
    ContourData contour;
    for (size_t i = 0; i < std::size(kinds); ++i) contour.points.push_back(pt(0, double(i)));
    contour.kinds.assign(std::begin(kinds), std::end(kinds));
    ShapeHandle shape = makeShape({contour}, 0);
    struct Case { int16_t contour, vertex; bool want; };
    // The last two rows name a contour and a vertex that do not exist. They must answer false and
    // not read past the shape.
    const Case cases[] = {
        {0, 0, true}, {0, 1, true}, {0, 2, false}, {0, 3, true}, {0, 4, true},
        {0, 5, true}, {0, 6, false}, {0, 7, false}, {1, 0, false}, {0, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "contour " << c.contour << " vertex " << c.vertex);
        EXPECT_EQ(isCurveVertex(shape, c.contour, c.vertex), c.want);
    }
    HandleDispose(shape);
}

TEST(ItemUtilities, NumberedListsAndHeldReferences) {
    // Records what reaches insert, so the order and the numbers can be checked without a real
    // list.
    struct Recorder : NumberedList {
        std::vector<std::pair<int32_t, int32_t>> inserted;
        void insert(int32_t value, int32_t number) override { inserted.push_back({value, number}); }
    } list;
    // The counter is raised before it is handed out: starting from 4, the first value gets 5.
    list.counter = 4;
    appendNumbered(list, 70);
    appendNumbered(list, 71);
    const std::vector<std::pair<int32_t, int32_t>> want = {{70, 5}, {71, 6}};
    EXPECT_EQ(list.inserted, want) << "each value gets the raised counter";
    EXPECT_EQ(list.counter, 6);

    struct Record { int32_t other, reference; };
    Record record{7, 9};
    // The field is cleared only when it holds the given value, and the same record comes back
    // either way. Only the field named by the member pointer may change.
    EXPECT_EQ(&clearMatchingReference(8, record, &Record::reference), &record);
    EXPECT_EQ(record.reference, 9) << "another value stays";
    clearMatchingReference(9, record, &Record::reference);
    EXPECT_EQ(record.reference, 0);
    EXPECT_EQ(record.other, 7);
}

TEST(ItemUtilities, TheHeldItemOrTheDefaultOfTheItemsKind) {
    PrototypeItems& program = prototypeItems();
    // Looking up another kind's default must not switch the prototype set to that kind, so the
    // current kind is kept for comparison.
    const uint8_t current = program.kind;
    ItemObject held, asked(kItemGroup);
    // The flag beside the held item decides. When it is false the held item itself comes back;
    // when it is true the default is chosen by the kind of the second argument, not by that of the
    // held item.
    EXPECT_EQ(itemOrDefault({&held, false}, asked), &held);
    EXPECT_EQ(itemOrDefault({&held, true}, asked), &program.group);
    EXPECT_EQ(program.kind, current) << "the current prototype kind stays";
    // Kind 9 has no prototype, so the answer is null.
    ItemObject unknown(9);
    EXPECT_EQ(itemOrDefault({&held, true}, unknown), nullptr);
    EXPECT_TRUE(alwaysTrue(nullptr, &held));
}

TEST(ItemUtilities, FixedLinesAreTransformedThenRounded) {
    struct Case { const FixedMatrix* matrix; int y, fromX, toX; const char* why; };
    FixedMatrix shift{};
    translationMatrix(3 * 0x10000, 0x10000, &shift);
    // Both ends are included. With the shift, h runs from 1.4 + 3 = 4.4 to 9.6 + 3 = 12.6, which
    // round to 4 and 13, and v goes from 2 to 3.
    const Case cases[] = {
        {nullptr, 2, 1, 10, "no matrix: (1.4, 2) to (9.6, 2) rounded"},
        {&shift, 3, 4, 13, "moved by (3, 1) before rounding: 4.4 and 12.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MemoryCanvas canvas(20, 8);
        SysRect all{0, 0, 20, 8};
        // The canvas is filled with white first, so every black pixel found later comes from the
        // line.
        FillRect(canvas.dc, &all, GetStockObject(kWhiteBrush));
        DrawingPort* port = PortNew(canvas.dc);
        PortSetCurrent(port);
        drawFixedLine(pt(2, 1.4), pt(2, 9.6), c.matrix, false, 0x10000);
        // The port is deselected before it is disposed, so the current port does not stay set to a
        // dead one.
        PortSetCurrent(nullptr);
        PortDispose(port);
        // Every pixel is compared in both directions, so a stray pixel fails just as a missing one
        // does.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(canvas.raster().rgb(x, y) == 0, y == c.y && x >= c.fromX && x <= c.toX) << x << "," << y;
    }
}

}  // namespace
