// The add-on entries over composed lines, reached through the filled function table as a
// module reaches them: each entry's checks in order with their codes on a box composed in
// DejaVu Sans, the values against the box's own list, line handles that name nothing once
// the box is composed again, the glyph changes under each hook's permissions, and the
// job's values during a hook.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/layout_view.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "items/text_box_columns.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "text/composition/composed_line_entries.h"
#include "text/composition/composition_context.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_breaking.h"
#include "text/drawing/text_box_lines.h"
#include "text/tests/composed_box_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/render_canvas.h"

namespace {

// The \r ends the first paragraph. The text has to break into at least four lines in a box 120
// wide, which SetUp asserts, because tests reach for textLines()[1] and textLines()[2] without a
// check of their own.
constexpr std::u16string_view kText = u"The first paragraph of a few words\rand the second one, with fi ligatures";
// The largest 32-bit value, which the entries refuse as an index or a position just as they refuse
// a negative one. The change entries do so even under a hook that grants nothing, so this refusal
// comes ahead of the permission and needs no look at the list.
constexpr int32_t kNoValue = 0x7FFFFFFF;

// A module's hook handler: runs the test's step with the block it is handed.
struct HookStep {
    // Steps capture the test's locals by reference, so a step may run only while the test that
    // made it is still on the stack. inHook keeps to this by unregistering before it returns.
    std::function<void(const CompositionHookBlock&)> step;
    // Static because registration takes a plain function pointer. The HookStep comes back through
    // self, the pointer that was registered beside the function.
    static int32_t handle(void* block, void* self) {
        static_cast<HookStep*>(self)->step(*static_cast<const CompositionHookBlock*>(block));
        return 0;
    }
};

// Holds one composed box, a filled function table and the handle of the box's line list. Tests
// call an entry through entry<Slot>() and compare its answer with list(), and use inHook() where
// an entry needs the job or access handle that exists only during a hook.
class ComposedLineEntries : public ComposedBoxFixture {
protected:
    // The order matters: the table is filled before entry() looks a slot up, and the box is
    // composed before its list is asked for, so every test starts with lines and glyphs to read.
    void SetUp() override {
        ComposedBoxFixture::SetUp();
        fillModuleCallbackTable(&table);
        makeBox(kText, 0, 0, 120, 300);
        composeChain();
        ASSERT_GE(textLines().size(), 4u);
        ASSERT_EQ(entry<moduleSlot::apiTextBoxLineList>()(box.get(), &listRef), 0);
    }
    template <uint16_t Slot>
    ModuleSlotFunction<Slot> entry() const {
        // EXPECT_NE is used because the ASSERT forms of the test library only compile in functions
        // returning void, and this one has to return the slot's function.
        auto fn = moduleSlotFunction<Slot>(table);
        EXPECT_NE(fn, nullptr) << "slot " << Slot << " is empty";
        return fn;
    }
    // Raises the hook of a job state on a job of the fixture's box, with the step as its
    // one module handler.
    void inHook(int32_t state, std::function<void(const CompositionHookBlock&)> step) {
        // The handler lives on this stack frame and the hook bus holds its address, so it must be
        // unregistered before the function returns. A failed ASSERT here leaves inHook alone, and
        // the calling test runs on.
        HookStep handler{std::move(step)};
        uint16_t handle = 0;
        const int16_t hook = compositionHookOfState(state);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, HookStep::handle, kHookModeInTurn, kHookPriorityFirst,
                                      &handle, &handler),
                  0);
        // No composition runs: a fresh job over the box is made just to raise the hook once. It is
        // destroyed when inHook returns, which is why job and access handles kept from the block
        // answer 4 afterwards.
        CompositionJob job(box.get(), story);
        raiseCompositionHook(job, state);
        unregisterHookHandler(hook, handle);
    }
    // Goes through box on each call, so after makeBox or a swap it names the new box's list. A
    // reference kept from an earlier call would still name the list of the box before.
    LineItemList& list() { return box->lines; }
    // Each line holds its own glyphs: the ranges follow one another and stay inside the list.
    void expectLinesOwnTheirGlyphs() {
        // The index the next line with glyphs must start at. Lines of 10 and 8 glyphs have to
        // start at 0 and 10, and leave next at 18; a gap or an overlap shows as a mismatch at the
        // line where it begins.
        int32_t next = 0;
        for (const LineRecord& l : list().lines) {
            // A negative firstItem marks a line without glyphs, such as the list's end entry. It
            // has to hold a zero count and doesn't move next.
            if (l.firstItem < 0) {
                EXPECT_EQ(l.itemCount, 0);
                continue;
            }
            EXPECT_EQ(l.firstItem, next);
            next = l.firstItem + l.itemCount;
        }
        // Catches glyphs left over behind the last line, which the loop alone would not notice.
        EXPECT_EQ(next, list().itemCount());
    }

    ModuleCallbackTable table{};
    // Taken once in SetUp for the box composed there. It stays good when that box is composed
    // again, but it doesn't follow a later makeBox, whose box has a list of its own.
    uint32_t listRef = 0;
};

// Every read of the list answers what the list holds.
TEST_F(ComposedLineEntries, ReadsAnswerTheComposedList) {
    LineItemList& l = list();
    // Odd starting values, so that an entry which returns 0 without writing its output fails the
    // comparison that follows.
    int32_t v = -99;
    uint8_t b = 99;
    ASSERT_EQ(entry<3715>()(listRef, &v), 0);
    EXPECT_EQ(v, l.compositionStatus);
    ASSERT_EQ(entry<3716>()(listRef, &v), 0);
    EXPECT_EQ(v, l.compositionState());
    ASSERT_EQ(entry<3717>()(listRef, &v), 0);
    EXPECT_EQ(v, l.textStart());
    ASSERT_EQ(entry<3731>()(listRef, &v), 0);
    EXPECT_EQ(v, l.lineCount());
    ASSERT_EQ(entry<3733>()(listRef, &v), 0);
    EXPECT_EQ(v, l.itemCount());
    ASSERT_EQ(entry<3730>()(listRef, &v), 0);
    // Compared with at least, not equality: slots 3730 and 3732 may answer more than the entries
    // in use, but never fewer.
    EXPECT_GE(v, l.lineCount());
    ASSERT_EQ(entry<3732>()(listRef, &v), 0);
    EXPECT_GE(v, l.itemCount());
    ASSERT_EQ(entry<3726>()(listRef, &v), 0);
    EXPECT_EQ(v, l.overflowLinesA);
    ASSERT_EQ(entry<3727>()(listRef, &v), 0);
    EXPECT_EQ(v, l.overflowLinesB);
    // Slots 3728 and 3729 write a single byte, so they get b; the integer reads around them get v.
    ASSERT_EQ(entry<3728>()(listRef, &b), 0);
    EXPECT_EQ(b, l.linesMovedBack);
    ASSERT_EQ(entry<3729>()(listRef, &b), 0);
    EXPECT_EQ(b, l.listFlag());

    // The last valid index. The glyphs tried are both ends of the list and one inside it;
    // itemCount itself is refused with code 5, which the argument test covers.
    const int32_t last = l.itemCount() - 1;
    for (int32_t g : {0, 5, last}) {
        SCOPED_TRACE("glyph " + std::to_string(g));
        uint16_t id = 0;
        GlyphMetric m{};
        GlyphItem item{};
        ASSERT_EQ(entry<3734>()(listRef, g, &id), 0);
        EXPECT_EQ(id, l.glyphId(g));
        ASSERT_EQ(entry<3735>()(listRef, g, &m), 0);
        EXPECT_EQ(m.advance, l.metricAt(g)->advance);
        EXPECT_EQ(m.offset, l.metricAt(g)->offset);
        ASSERT_EQ(entry<3736>()(listRef, g, &v), 0);
        EXPECT_EQ(v, l.itemStart(g));
        ASSERT_EQ(entry<3738>()(listRef, g, &v), 0);
        EXPECT_EQ(v, l.item(g).charCount);
        ASSERT_EQ(entry<3739>()(listRef, g, &item), 0);
        EXPECT_EQ(item.position, l.item(g).position);
        EXPECT_EQ(item.flags, l.item(g).flags);
        EXPECT_EQ(item.charCount, l.item(g).charCount);
        // Flags run from 0 to 12, so -1 and 13 lie just outside on either side. The entry still
        // returns 0 for them, and its answer has to agree with itemFlag().
        for (int32_t flag : {-1, 0, 3, 12, 13}) {
            ASSERT_EQ(entry<3737>()(listRef, g, flag, &b), 0);
            EXPECT_EQ(b, l.itemFlag(g, flag) ? 1 : 0) << flag;
        }
    }
    // Positions: the line and glyph of each character, the caret where the list puts it.
    const int32_t start = l.textStart(), end = l.itemStart(last) + l.item(last).charCount;
    // The first character, one inside and the last one. end is the position behind the last
    // glyph's characters, so end - 1 is the last position the list holds.
    for (int32_t p : {start, start + 7, end - 1}) {
        SCOPED_TRACE("position " + std::to_string(p));
        ASSERT_EQ(entry<3718>()(listRef, p, &b), 0);
        EXPECT_EQ(b, 1);
        int32_t line = -1, glyph = -1, cluster = 0;
        ASSERT_EQ(entry<3722>()(listRef, p, &line), 0);
        EXPECT_EQ(line, l.lineForPosition(p));
        // Uses the line that 3722 has just found, since 3721 looks for the position's glyph within
        // one given line. The later caret and previous-line reads depend on the same index.
        ASSERT_EQ(entry<3721>()(listRef, line, p, &glyph), 0);
        EXPECT_EQ(glyph, l.itemForPosition(line, p));
        ASSERT_EQ(entry<4027>()(listRef, p, &glyph, &cluster), 0);
        EXPECT_EQ(glyph, l.glyphIndexAt(p, nullptr));
        EXPECT_GE(cluster, 1);
        FixedPoint caret{};
        ASSERT_EQ(entry<3720>()(listRef, line, p, &caret), 0);
        EXPECT_EQ(caret.v, l.caretPoint(line, p).v);
        EXPECT_EQ(caret.h, l.caretPoint(line, p).h);
        ASSERT_EQ(entry<4028>()(listRef, start, p, &v), 0);
        EXPECT_EQ(v, l.glyphsBetween(start, p));
        ASSERT_EQ(entry<3719>()(listRef, line, &v), 0);
        EXPECT_EQ(v, l.previousLineIndex(line));
    }
    ASSERT_EQ(entry<3718>()(listRef, end, &b), 0);
    EXPECT_EQ(b, 0) << "the end of the text is not in the list";
    // Points: the glyph and position under a point of the second line, the line under it.
    const int32_t second = l.lineForPosition(textLines()[1]->position + start);
    // second was looked up by position because textLines() hands out records, not indexes. A
    // line's position counts from the start of the text, so start is added before it is compared
    // with a position in the list.
    const LineRecord& s = *l.line(second);
    // FixedPoint takes the vertical value first. The point sits on the baseline, a third of the
    // way across, so it is within the line and doesn't fall on either edge.
    const FixedPoint inside{s.baseline, s.left + (s.right - s.left) / 3};
    FixedPoint at{};
    int32_t glyph = -1;
    ASSERT_EQ(entry<3723>()(listRef, second, inside, &glyph, &at), 0);
    EXPECT_GE(glyph, s.firstItem);
    EXPECT_LT(glyph, s.firstItem + s.itemCount);
    // The point handed back is the corner of the glyph found: the top of its line, and a left edge
    // no further right than the point asked about.
    EXPECT_EQ(at.v, s.top);
    EXPECT_LE(at.h, inside.h);
    ASSERT_EQ(entry<3724>()(listRef, second, inside, &v), 0);
    EXPECT_EQ(v, l.positionAtPoint(second, inside));
    EXPECT_GE(v, start + s.position);
    // The upper bound is inclusive because a point in the second half of a glyph answers the
    // position after it, which for a line's last glyph is the line's end.
    EXPECT_LE(v, start + s.position + s.length);
    ColumnLayout layout(box.get());
    ASSERT_EQ(entry<3725>()(listRef, inside, &layout, &v), 0);
    EXPECT_EQ(v, second);
    // A run of the line's glyphs: ids as stored, pens adding up the advances.
    std::vector<uint16_t> ids(size_t(s.itemCount));
    // One place for each glyph. The entry takes its last index inclusively, so the call passes
    // firstItem + itemCount - 1 to fill exactly these arrays.
    std::vector<GlyphRunPlace> places(size_t(s.itemCount));
    GlyphRunPlace ends{};
    ASSERT_EQ(entry<3740>()(listRef, s.firstItem, s.firstItem + s.itemCount - 1, ids.data(), places.data(), &ends), 0);
    EXPECT_EQ(ids.front(), l.glyphId(s.firstItem));
    EXPECT_EQ(places.front().pen, 0);
    // ends holds the pen after the last glyph, while places.back() holds the pen before it, so the
    // difference is that glyph's own advance.
    EXPECT_GT(ends.pen, places.back().pen);
}

// Each read's checks in the order they are made, with their codes and what they leave in
// the output.
TEST_F(ComposedLineEntries, ReadsCheckTheirArgumentsInOrder) {
    LineItemList& l = list();
    const int32_t n = l.lineCount(), items = l.itemCount(), start = l.textStart();
    int32_t v = 0;
    uint8_t b = 0;
    uint16_t id = 0;
    FixedPoint pt{};
    GlyphRunPlace place{}, ends{};
    ColumnLayout layout(box.get());
    // The entries differ in their signatures, so each case wraps its call in a lambda without
    // arguments and one loop can run them all.
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int32_t code;
        // Tells apart a call refused before it touches the output from one that sets it first. For
        // 3722, position -5 returns 5 and leaves 77, while position 100000 passes the argument
        // check, has the output set to -1 and then returns 5.
        int32_t out = 77;  // what v holds after the call (it starts at 77)
    };
    // A refused argument's code is 4 plus its place counted from 0. In 3723 the handle is 4, the
    // index 5, the point 6 and the two outputs 7 and 8. Index n - 1 is the end entry: it lies
    // within the list but holds no glyphs, so these entries refuse it with the index's code.
    const Case cases[] = {
        {"3715 null handle", [&] { return entry<3715>()(0, &v); }, 4},
        {"3715 stale handle", [&] { return entry<3715>()(listRef + 1, &v); }, 4},
        {"3715 null out", [&] { return entry<3715>()(listRef, nullptr); }, 5},
        {"3718 bad position", [&] { return entry<3718>()(listRef, -1, &b); }, 5},
        {"3718 largest position", [&] { return entry<3718>()(listRef, kNoValue, &b); }, 5},
        {"3718 null out", [&] { return entry<3718>()(listRef, start, nullptr); }, 6},
        {"3719 bad index", [&] { return entry<3719>()(listRef, -1, &v); }, 5},
        {"3719 null out", [&] { return entry<3719>()(listRef, 0, nullptr); }, 6},
        {"3719 end entry", [&] { return entry<3719>()(listRef, n - 1, &v); }, 5},
        {"3720 bad index before bad position", [&] { return entry<3720>()(listRef, -1, -1, &pt); }, 5},
        {"3720 bad position", [&] { return entry<3720>()(listRef, 0, kNoValue, &pt); }, 6},
        {"3720 null out", [&] { return entry<3720>()(listRef, 0, start, nullptr); }, 7},
        {"3720 end entry", [&] { return entry<3720>()(listRef, n - 1, start, &pt); }, 5},
        {"3720 position before the text", [&] { return entry<3720>()(listRef, 0, start - 1 < 0 ? 0 : start - 1, &pt); },
         start > 0 ? 6 : 0},
        {"3721 null out leaves nothing", [&] { return entry<3721>()(listRef, 0, start, nullptr); }, 7},
        {"3721 end entry presets -1", [&] { return entry<3721>()(listRef, n - 1, start, &v); }, 5, -1},
        {"3721 position past the text presets -1", [&] { return entry<3721>()(listRef, 0, 100000, &v); }, 6, -1},
        {"3722 bad position", [&] { return entry<3722>()(listRef, -5, &v); }, 5},
        {"3722 null out", [&] { return entry<3722>()(listRef, start, nullptr); }, 6},
        {"3722 past the text presets -1", [&] { return entry<3722>()(listRef, 100000, &v); }, 5, -1},
        {"3723 bad index", [&] { return entry<3723>()(listRef, kNoValue, FixedPoint{}, &v, &pt); }, 5},
        {"3723 null first out", [&] { return entry<3723>()(listRef, 0, FixedPoint{}, nullptr, &pt); }, 7},
        {"3723 null second out", [&] { return entry<3723>()(listRef, 0, FixedPoint{}, &v, nullptr); }, 8},
        {"3723 end entry", [&] { return entry<3723>()(listRef, n - 1, FixedPoint{}, &v, &pt); }, 5},
        {"3724 bad index", [&] { return entry<3724>()(listRef, -1, FixedPoint{}, &v); }, 5},
        {"3724 null out", [&] { return entry<3724>()(listRef, 0, FixedPoint{}, nullptr); }, 7},
        {"3724 end entry", [&] { return entry<3724>()(listRef, n - 1, FixedPoint{}, &v); }, 5},
        {"3725 null layout", [&] { return entry<3725>()(listRef, FixedPoint{}, nullptr, &v); }, 6},
        {"3725 null out", [&] { return entry<3725>()(listRef, FixedPoint{}, &layout, nullptr); }, 7},
        {"3730 null out", [&] { return entry<3730>()(listRef, nullptr); }, 5},
        {"3734 bad index", [&] { return entry<3734>()(listRef, -1, &id); }, 5},
        {"3734 null out", [&] { return entry<3734>()(listRef, 0, nullptr); }, 6},
        {"3734 index = itemCount", [&] { return entry<3734>()(listRef, items, &id); }, 5},
        {"3736 index = itemCount", [&] { return entry<3736>()(listRef, items, &v); }, 5},
        {"3737 null out", [&] { return entry<3737>()(listRef, 0, 3, nullptr); }, 7},
        {"3737 index = itemCount", [&] { return entry<3737>()(listRef, items, 3, &b); }, 5},
        {"3740 bad first", [&] { return entry<3740>()(listRef, -1, 0, &id, &place, &ends); }, 5},
        {"3740 bad last", [&] { return entry<3740>()(listRef, 0, kNoValue, &id, &place, &ends); }, 6},
        {"3740 null ids", [&] { return entry<3740>()(listRef, 0, 0, nullptr, &place, &ends); }, 7},
        {"3740 null places", [&] { return entry<3740>()(listRef, 0, 0, &id, nullptr, &ends); }, 8},
        {"3740 null out", [&] { return entry<3740>()(listRef, 0, 0, &id, &place, nullptr); }, 9},
        {"3740 first = itemCount", [&] { return entry<3740>()(listRef, items, items, &id, &place, &ends); }, 5},
        {"3740 last = itemCount", [&] { return entry<3740>()(listRef, 0, items, &id, &place, &ends); }, 6},
        {"3740 last before first", [&] { return entry<3740>()(listRef, 1, 0, &id, &place, &ends); }, 6},
        {"4027 bad position", [&] { return entry<4027>()(listRef, -1, &v, &v); }, 5},
        {"4027 null first out", [&] { return entry<4027>()(listRef, start, nullptr, &v); }, 6},
        {"4027 null second out", [&] { return entry<4027>()(listRef, start, &v, nullptr); }, 7},
        {"4027 past the text presets -1", [&] { return entry<4027>()(listRef, 100000, &v, &v); }, 5, -1},
        {"4028 bad a", [&] { return entry<4028>()(listRef, -1, 0, &v); }, 5},
        {"4028 bad b", [&] { return entry<4028>()(listRef, 0, kNoValue, &v); }, 6},
        {"4028 b before a", [&] { return entry<4028>()(listRef, start + 3, start + 2, &v); }, 5},
        {"4028 null out", [&] { return entry<4028>()(listRef, start, start, nullptr); }, 7},
        {"4028 b past the text presets 0", [&] { return entry<4028>()(listRef, start, 100000, &v); }, 6, 0},
        {"4029 bad index", [&] { return entry<4029>()(listRef, -1, reinterpret_cast<uint32_t*>(&v)); }, 5},
        {"4029 null out", [&] { return entry<4029>()(listRef, 0, nullptr); }, 6},
        {"4029 end entry", [&] { return entry<4029>()(listRef, n - 1, reinterpret_cast<uint32_t*>(&v)); }, 5},
        {"4030 null line", [&] { return entry<4030>()(0, &v); }, 4},
        {"4030 a list is no line", [&] { return entry<4030>()(listRef, &v); }, 4},
        {"4036 null item", [&] { return entry<4036>()(nullptr, reinterpret_cast<uint32_t*>(&v)); }, 4},
        {"4036 null out", [&] { return entry<4036>()(box.get(), nullptr); }, 5},
    };
    int32_t reported = 0;
    // The reporter receives each error code as it is raised. It captures the local reported by
    // reference, so it has to be taken off again before the test returns.
    setApiErrorReporter([&](int32_t code, int32_t) { reported = code; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        v = 77;
        reported = 0;
        // 99 is no code expected here, so a value left by the case before can't pass for this one.
        // It also means that a case expecting 0 shows success storing 0 as the last error.
        setLastError(99);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(reported, c.code);
        // A successful call is free to write its output, so only failing calls are held to the
        // expected value.
        if (c.code != 0) {
            EXPECT_EQ(v, c.out);
        }
    }
    setApiErrorReporter(nullptr);
}

// A line handle reads its line until the box is composed again; a list handle lives as
// long as its box.
TEST_F(ComposedLineEntries, LineHandlesNameNothingOnceTheBoxIsComposedAgain) {
    LineItemList& l = list();
    uint32_t first = 0, second = 0, again = 0;
    ASSERT_EQ(entry<4029>()(listRef, 0, &first), 0);
    ASSERT_EQ(entry<4029>()(listRef, 1, &second), 0);
    ASSERT_EQ(entry<4029>()(listRef, 1, &again), 0);
    EXPECT_EQ(again, second) << "one handle per line";
    for (uint32_t handle : {first, second}) {
        // Looked up by index for each handle, so the entries' answers are compared with the list's
        // present record and not with a copy.
        const LineRecord& line = *l.line(handle == first ? 0 : 1);
        int32_t v = -1;
        ASSERT_EQ(entry<4030>()(handle, &v), 0);
        EXPECT_EQ(v, line.position);
        ASSERT_EQ(entry<4031>()(handle, &v), 0);
        EXPECT_EQ(v, line.firstItem);
        ASSERT_EQ(entry<4032>()(handle, &v), 0);
        EXPECT_EQ(v, line.itemCount);
        // With a live handle the null output is what gets refused, with 5. Once the handle is dead
        // the same entry answers 4, because the handle is checked first.
        EXPECT_EQ(entry<4030>()(handle, nullptr), 5);
    }
    // Composing again makes the box's lines anew. Both handles must now fail even if an equal line
    // stands at the same index.
    composeChain();
    int32_t v = 55;
    EXPECT_EQ(entry<4030>()(first, &v), 4);
    EXPECT_EQ(entry<4031>()(second, &v), 4);
    EXPECT_EQ(entry<4032>()(second, &v), 4);
    // The three refused reads must not have written: a dead handle leaves the caller's output as
    // it was.
    EXPECT_EQ(v, 55);
    ASSERT_EQ(entry<3731>()(listRef, &v), 0) << "the list's handle outlives a composition";
    // Once the box goes, so does its list's handle (and the line handles with it).
    ASSERT_EQ(entry<4029>()(listRef, 0, &first), 0);
    // The box is taken off its story before it is destroyed. The list reference l dies with the
    // box, so nothing below may use it.
    tables->swapItemLink(box.get(), StoryRef());
    box.reset();
    EXPECT_EQ(entry<3731>()(listRef, &v), 4);
    // first was asked for again after the last composition, so this refusal comes from the box
    // going away and not from the earlier recomposition.
    EXPECT_EQ(entry<4030>()(first, &v), 4);
}

// The list handle of a box asked for during a hook is the block's list, and outlives the
// hook; the access object and the job do not.
TEST_F(ComposedLineEntries, TheListHandleOutlivesTheHookTheAccessObjectDoesNot) {
    auto fresh = std::make_unique<TextBoxItem>(box->documentId);
    uint32_t asked = 0, access = 0, job = 0, blockList = 0;
    // SetUp has already asked for a handle to the composed box's list, so an empty box takes its
    // place. inHook reads box, so the hook is raised on the new one.
    std::swap(fresh, box);  // a box whose list has no handle yet
    inHook(kJobStateGlyphMapping, [&](const CompositionHookBlock& b) {
        EXPECT_EQ(entry<4036>()(box.get(), &asked), 0);
        // The handles are copied out because the block is only lent for the call, and the test
        // needs the same numbers after the hook has ended.
        blockList = b.lineList;
        access = b.access;
        job = b.job;
        // This hook allows glyph changes, so the call gets past the permission and fails on the
        // bounds: index 0 already equals the item count of 0.
        EXPECT_EQ(entry<3741>()(access, 0, 1), 5) << "the empty list has no glyph 0";
    });
    EXPECT_EQ(asked, blockList);
    int32_t v = 0;
    EXPECT_EQ(entry<3731>()(asked, &v), 0);
    // The same call that answered 5 inside the hook now answers 4, since the access handle is
    // refused before the index is looked at.
    EXPECT_EQ(entry<3741>()(access, 0, 1), 4);
    EXPECT_EQ(entry<3747>()(access, 0, 1), 4);
    EXPECT_EQ(entry<3901>()(job, &v), 4);
    // Puts the composed box back in the fixture, so that the empty one is destroyed with the local
    // variable.
    std::swap(fresh, box);
}

// Each change entry under each hook: the permission set decides, 3874 never, and a
// failing change leaves the glyph as it was.
TEST_F(ComposedLineEntries, ChangesFollowEachHooksPermissions) {
    // A valid item to pass to 3746, so that its refusal is due to the permission and not to a null
    // pointer.
    const GlyphItem item{0, 0, 1};
    struct Change {
        // The number that the hooks' allowed lists name the change by. It is the slot called plus
        // 128: 3869 goes with slot 3741 and 3876 with slot 3748.
        int32_t id;
        std::function<int32_t(uint32_t)> call;
    };
    const int32_t start = list().textStart();
    // Allowed changes really take effect and add up, as all the hooks run over one list. Inserting
    // one glyph at 0 comes just before deleting one at 0, so a hook that allows both ends with the
    // count it began with.
    const Change changes[] = {
        {3869, [&](uint32_t a) { return entry<3741>()(a, 0, 7); }},
        {3870, [&](uint32_t a) { return entry<3742>()(a, 0, 1, 2); }},
        {3871, [&](uint32_t a) { return entry<3743>()(a, 0, start); }},
        {3872, [&](uint32_t a) { return entry<3744>()(a, 0, 1); }},
        {3873, [&](uint32_t a) { return entry<3745>()(a, 0, 11, 1); }},
        {3874, [&](uint32_t a) { return entry<3746>()(a, 0, &item); }},
        {3875, [&](uint32_t a) { return entry<3747>()(a, 0, 1); }},
        {3876, [&](uint32_t a) { return entry<3748>()(a, 0, 1); }},
    };
    struct Hook {
        int32_t state;
        std::vector<int32_t> allowed;
    };
    // Three patterns appear: nothing allowed, metrics only (3870), and changes to glyphs.
    // Substitution is the widest, with everything but 3874, while glyph mapping also lacks 3870.
    const Hook hooks[] = {
        {2, {}},
        {kJobStateGlyphMapping, {3869, 3871, 3872, 3873, 3875, 3876}},
        {kJobStateAdvanceWidth, {3870}},
        {kJobStatePairKerning, {3870}},
        {kJobStateSpacing, {3870}},
        {11, {}},
        {13, {}},
        {kJobStateBoxResult, {}},
        {kJobStateOpenTypeSubstitution, {3869, 3870, 3871, 3872, 3873, 3875, 3876}},
        {kJobStateOpenTypePositioning, {3870}},
    };
    for (const Hook& h : hooks) {
        for (const Change& c : changes) {
            SCOPED_TRACE("state " + std::to_string(h.state) + " change " + std::to_string(c.id));
            const bool allowed = std::find(h.allowed.begin(), h.allowed.end(), c.id) != h.allowed.end();
            // Taken anew before each hook, because the changes allowed earlier may have altered
            // both values.
            const int32_t count = list().itemCount();
            const uint16_t id = list().glyphId(0);
            inHook(h.state, [&](const CompositionHookBlock& b) { EXPECT_EQ(c.call(b.access), allowed ? 0 : 13); });
            if (!allowed) {
                EXPECT_EQ(list().itemCount(), count);
                EXPECT_EQ(list().glyphId(0), id);
            }
            // Checked after allowed changes as well, since an insertion or deletion must shift the
            // ranges of all the lines behind it.
            expectLinesOwnTheirGlyphs();
        }
    }
}

// The changes' own checks in order: the argument checks come before the permission, the
// list's bounds after it.
TEST_F(ComposedLineEntries, ChangesCheckTheirArgumentsThenThePermissionThenTheList) {
    // With 70 items, inserting INT32_MAX - 70 + 1 glyphs would make 2147483648, one above the
    // largest count, so it answers 12. A deletion reaching just as far answers 5, because it runs
    // past the end of the list whatever the sum.
    const int32_t items = list().itemCount(), start = list().textStart();
    struct Case {
        const char* why;
        int32_t state;
        std::function<int32_t(uint32_t)> call;
        int32_t code;
    };
    // State 2 grants no permission, which brings out the order: an argument refused there answers
    // 5 or 6, and a good one 13. Bounds that depend on the list are tried under hooks that allow
    // the change, where the permission can't answer first. The last two cases succeed, yet leave
    // glyph 0 as it is.
    const Case cases[] = {
        {"null access", kJobStateGlyphMapping, [&](uint32_t) { return entry<3741>()(0, 0, 1); }, 4},
        {"a list is no access", kJobStateGlyphMapping, [&](uint32_t) { return entry<3741>()(listRef, 0, 1); }, 4},
        {"bad index", kJobStateGlyphMapping, [&](uint32_t a) { return entry<3741>()(a, -1, 1); }, 5},
        {"bad index under a closed hook", 2, [&](uint32_t a) { return entry<3741>()(a, kNoValue, 1); }, 5},
        {"metrics under the glyphs set", kJobStateGlyphMapping,
         [&](uint32_t a) { return entry<3742>()(a, 0, 0, 0); }, 13},
        {"index = itemCount", kJobStateGlyphMapping, [&](uint32_t a) { return entry<3741>()(a, items, 1); }, 5},
        {"metric index = itemCount", kJobStateAdvanceWidth,
         [&](uint32_t a) { return entry<3742>()(a, items, 0, 0); }, 5},
        {"bad position", 2, [&](uint32_t a) { return entry<3743>()(a, 0, -1); }, 6},
        {"position outside the list", kJobStateGlyphMapping,
         [&](uint32_t a) { return entry<3743>()(a, 0, 100000); }, 6},
        {"null item before the permission", 2, [&](uint32_t a) { return entry<3746>()(a, 0, nullptr); }, 6},
        {"whole item never", kJobStateOpenTypeSubstitution,
         [&](uint32_t a) {
             // A real item, so the null check passes and the refusal with 13 is the permission's,
             // even under the hook that allows the most.
             const GlyphItem g{};
             return entry<3746>()(a, 0, &g);
         },
         13},
        {"insert n = 0 before the permission", 2, [&](uint32_t a) { return entry<3747>()(a, 0, 0); }, 6},
        {"insert n < 0", kJobStateGlyphMapping, [&](uint32_t a) { return entry<3747>()(a, 0, -3); }, 6},
        {"insert under a closed hook", 2, [&](uint32_t a) { return entry<3747>()(a, 0, 1); }, 13},
        {"insert past the end", kJobStateGlyphMapping, [&](uint32_t a) { return entry<3747>()(a, items + 1, 1); }, 5},
        {"insert past 32 bits", kJobStateGlyphMapping,
         [&](uint32_t a) { return entry<3747>()(a, 0, INT32_MAX - items + 1); }, 12},
        {"insert the largest count", kJobStateGlyphMapping,
         [&](uint32_t a) { return entry<3747>()(a, items, INT32_MAX); }, 12},
        {"delete n = 0", 2, [&](uint32_t a) { return entry<3748>()(a, 0, 0); }, 6},
        {"delete at = itemCount", kJobStateGlyphMapping, [&](uint32_t a) { return entry<3748>()(a, items, 1); }, 5},
        {"delete past the end", kJobStateGlyphMapping, [&](uint32_t a) { return entry<3748>()(a, items - 1, 2); }, 5},
        {"delete to 32 bits", kJobStateGlyphMapping,
         [&](uint32_t a) { return entry<3748>()(a, items - 1, INT32_MAX); }, 5},
        {"flag outside 0 to 12 changes nothing", kJobStateGlyphMapping,
         [&](uint32_t a) { return entry<3745>()(a, 0, 13, 1); }, 0},
        {"position in the list", kJobStateGlyphMapping, [&](uint32_t a) { return entry<3743>()(a, 0, start); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A copy and not a reference, as a reference into the list would show the changed values
        // and compare equal to itself.
        const GlyphItem before = list().item(0);
        const int32_t count = list().itemCount();
        inHook(c.state, [&](const CompositionHookBlock& b) {
            EXPECT_EQ(c.call(b.access), c.code);
            // Read inside the hook, straight after the call, before the end of the hook or the
            // unregistering can store another code.
            EXPECT_EQ(lastErrorCode(), c.code);
        });
        // Holds for each case, the successful ones too, which is why items and start, read once at
        // the top, stay right throughout.
        EXPECT_EQ(list().itemCount(), count);
        EXPECT_EQ(list().item(0).flags, before.flags);
        EXPECT_EQ(list().item(0).position, before.position);
    }
}

// Inserted glyphs join the line that held the index (appended ones the last line), deleted
// ones leave their lines, and every line keeps its own glyphs.
TEST_F(ComposedLineEntries, InsertedAndDeletedGlyphsKeepEachLinesOwnGlyphs) {
    LineItemList& l = list();
    // These point at the records inside the list, so they show each line's new range after a
    // change. The starts and counts to compare with are copied into plain values first.
    const std::vector<const LineRecord*> text = textLines();
    const int32_t secondFirst = text[1]->firstItem;
    const int32_t firstCount = text[0]->itemCount, secondCount = text[1]->itemCount, thirdFirst = text[2]->firstItem;
    const uint16_t secondId = l.glyphId(secondFirst);
    inHook(kJobStateOpenTypeSubstitution, [&](const CompositionHookBlock& b) {
        // secondFirst is the first line's end and the second line's start at once. The new glyphs
        // go to the second line, since that line holds the index.
        EXPECT_EQ(entry<3747>()(b.access, secondFirst, 3), 0);
    });
    EXPECT_EQ(text[0]->itemCount, firstCount);
    EXPECT_EQ(text[1]->firstItem, secondFirst);
    EXPECT_EQ(text[1]->itemCount, secondCount + 3);
    // If the second line starts at 17 with 15 glyphs and the third at 32, then after the insertion
    // the second still starts at 17, now with 18, and the third starts at 35.
    EXPECT_EQ(text[2]->firstItem, thirdFirst + 3);
    EXPECT_EQ(l.glyphId(secondFirst + 3), secondId) << "the line's old glyphs follow the new ones";
    EXPECT_EQ(l.item(secondFirst).charCount, 0) << "new glyphs are zeroed";
    expectLinesOwnTheirGlyphs();
    // Deleting across the first line's end takes glyphs from both lines.
    inHook(kJobStateGlyphMapping, [&](const CompositionHookBlock& b) {
        // Takes the first line's last two glyphs and two of the three just inserted. One inserted
        // glyph stays, so the second line ends with secondCount + 3 - 2 glyphs and starts two
        // earlier.
        EXPECT_EQ(entry<3748>()(b.access, secondFirst - 2, 4), 0);
    });
    EXPECT_EQ(text[0]->itemCount, firstCount - 2);
    EXPECT_EQ(text[1]->firstItem, secondFirst - 2);
    EXPECT_EQ(text[1]->itemCount, secondCount + 1);
    expectLinesOwnTheirGlyphs();
    // Appending at itemCount gives the last line n zeroed glyphs.
    const int32_t items = l.itemCount();
    inHook(kJobStateGlyphMapping, [&](const CompositionHookBlock& b) {
        // An insertion accepts the index equal to itemCount, though no line holds it; a deletion
        // at that index is refused.
        EXPECT_EQ(entry<3747>()(b.access, items, 2), 0);
    });
    EXPECT_EQ(l.itemCount(), items + 2);
    EXPECT_EQ(l.item(items).charCount, 0);
    expectLinesOwnTheirGlyphs();
    // Deleting a whole line's glyphs leaves it none.
    const int32_t thirdCount = text[2]->itemCount;
    inHook(kJobStateGlyphMapping, [&](const CompositionHookBlock& b) {
        EXPECT_EQ(entry<3748>()(b.access, text[2]->firstItem, thirdCount), 0);
    });
    // -1 is the mark of a line without glyphs. An old start left beside a zero count would fail
    // the check that follows.
    EXPECT_EQ(text[2]->firstItem, -1);
    EXPECT_EQ(text[2]->itemCount, 0);
    expectLinesOwnTheirGlyphs();
}

// Changes a module makes while the box is really being composed: the composition goes on
// over them to its end, and the lines it leaves lie inside the glyphs.
TEST_F(ComposedLineEntries, ChangesDuringARealCompositionLeaveTheListSound) {
    // A static function of a local struct can't use the test's variables, so the table and the
    // count of calls travel in the registered object.
    struct Module {
        const ModuleCallbackTable* table;
        int32_t calls = 0;
        static int32_t handle(void* block, void* self) {
            auto* m = static_cast<Module*>(self);
            const auto* b = static_cast<const CompositionHookBlock*>(block);
            ++m->calls;
            int32_t count = 0;
            // The count is read first because it is the index to append at. Appending two and then
            // deleting one leaves each call with one glyph more: 50 become 52, then 51.
            moduleSlotFunction<3733>(*m->table)(b->lineList, &count);
            moduleSlotFunction<3747>(*m->table)(b->access, count, 2);
            moduleSlotFunction<3741>(*m->table)(b->access, 0, 3);
            moduleSlotFunction<3748>(*m->table)(b->access, 0, 1);
            // Offset and advance values of one point and six points in 16.16. The answers of these
            // calls are ignored on purpose: some hooks refuse this change, and a refusal leaves
            // the list as it was.
            moduleSlotFunction<3742>(*m->table)(b->access, 0, 0x10000, 0x60000);
            return 0;
        }
    } module{&table};
    uint16_t mapped = 0, substituted = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookGlyphsMapped, Module::handle, kHookModeInTurn,
                                  kHookPriorityFirst, &mapped, &module),
              0);
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookOpenTypeSubstituted, Module::handle, kHookModeInTurn,
                                  kHookPriorityFirst, &substituted, &module),
              0);
    // The box from SetUp was composed before the handlers existed. It is taken off the story and a
    // new one made, so that this composition runs with both handlers in place.
    tables->swapItemLink(box.get(), StoryRef());
    makeBox(kText, 0, 0, 120, 300);
    composeChain();
    // Both come off before the checks, and before module, whose address the hook bus holds, goes
    // out of scope.
    unregisterHookHandler(kHookGlyphsMapped, mapped);
    unregisterHookHandler(kHookOpenTypeSubstituted, substituted);
    // Without this the test would pass even if neither hook had ever been raised.
    EXPECT_GT(module.calls, 0);
    for (const LineRecord& l : list().lines) {
        if (l.firstItem < 0) continue;
        // Added in 64 bits, so that a damaged range shows as a failed comparison instead of
        // overflowing in the check itself.
        EXPECT_LE(int64_t(l.firstItem) + l.itemCount, list().itemCount());
    }
}

// A module may store a glyph's offset and advance anywhere in the 16.16 range: the line
// walk's sums hold at the range's ends, so a huge advance fills its line (no glyph after
// it shares the line) instead of wrapping round to a short one, and the box composes and
// draws without overflow (the sanitizer build checks the sums). The values go on every
// item of the first words, spaces among them, or the four of them in turn.
TEST_F(ComposedLineEntries, HugeAdvancesAModuleStoresFillTheLine) {
    // In 16.16 these are just under 32768 points, exactly -32768 points and 32767 whole points.
    // The plain -1 used below is one 65536th of a point.
    constexpr Fixed kMost = 0x7FFFFFFF, kLeast = Fixed(0x80000000u), kMostPoint = 0x7FFF0000;
    struct Case {
        std::vector<Fixed> values;  // repeated over the items
        // Set only where each stored advance is huge. In the mixed case negative advances stand
        // between the huge ones, so glyphs sharing a line is not ruled out.
        bool fillsLine;
        const char* why;
    };
    const Case cases[] = {
        {{kMost}, true, "the largest advance"},
        {{kLeast}, false, "the most negative advance"},
        {{-1}, false, "a tiny negative advance"},
        {{kMostPoint}, true, "the largest whole point"},
        {{kMost, kLeast, -1, kMostPoint}, false, "the four in turn"},
    };
    constexpr int32_t kFirst = 2, kCount = 12;  // "e first par": glyphs and word spaces
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        struct Module {
            const ModuleCallbackTable* table;
            const std::vector<Fixed>* values;
            int32_t calls = 0;
            static int32_t handle(void* block, void* self) {
                auto* m = static_cast<Module*>(self);
                const auto* b = static_cast<const CompositionHookBlock*>(block);
                int32_t count = 0;
                moduleSlotFunction<3733>(*m->table)(b->lineList, &count);
                // The hook may be raised on a list with fewer items than the range, so the loop
                // stops at the real count.
                for (int32_t i = kFirst; i < std::min(count, kFirst + kCount); ++i) {
                    // Chosen by the item's own index and not by its place in the range: with four
                    // values, item 2 gets -1, item 3 kMostPoint and item 4 kMost. The check after
                    // composing repeats the same rule.
                    const Fixed v = (*m->values)[size_t(i) % m->values->size()];
                    // Counts accepted changes only, so the later assertion proves that values were
                    // stored and not merely that the handler ran.
                    if (moduleSlotFunction<3742>(*m->table)(b->access, i, v, v) == 0) ++m->calls;
                }
                return 0;
            }
        } module{&table, &c.values};
        uint16_t handle = 0;
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookAdvancesSet, Module::handle, kHookModeInTurn,
                                      kHookPriorityFirst, &handle, &module),
                  0);
        tables->swapItemLink(box.get(), StoryRef());
        makeBox(kText, 0, 0, 120, 300);
        composeChain();
        unregisterHookHandler(kHookAdvancesSet, handle);
        ASSERT_GT(module.calls, 0);
        expectLinesOwnTheirGlyphs();
        // Makes sure that the items read back exist, and that at least one item lies behind the
        // changed range.
        ASSERT_LT(kFirst + kCount, list().itemCount());
        for (int32_t i = kFirst; i < kFirst + kCount; ++i)
            EXPECT_EQ(list().metricAt(i)->advance, c.values[size_t(i) % c.values.size()]) << "the stored value stays";
        // A huge advance fills its line: no glyph follows it there.
        if (c.fillsLine) {
            for (const LineRecord& l : list().lines) {
                // Starts afresh on each line, as a huge advance closes only the line it stands on.
                bool full = false;
                // The test of firstItem inside the condition skips lines without glyphs; max()
                // merely keeps the starting index from being negative.
                for (int32_t i = std::max(l.firstItem, 0); l.firstItem >= 0 && i < l.firstItem + l.itemCount; ++i) {
                    if (full) {
                        EXPECT_NE(lineItemClassAt(list(), i), kItemGlyph) << "glyph " << i << " shares a full line";
                    }
                    // Updated after the check, so the huge glyph itself may stand on the line. If
                    // item 2 is huge, the check first applies to item 3. kMostPoint is the smaller
                    // of the two huge values, so the comparison covers both.
                    full = full || list().metricAt(i)->advance >= kMostPoint;
                }
            }
        }
        // The story's text is all placed, on lines after the huge ones.
        int32_t lines = 0;
        for (const LineRecord& l : list().lines) lines += l.firstItem >= 0;
        EXPECT_GE(lines, 4);
        // Drawn on the screen with the stored values.
        LayoutView view(-1);
        // The device is given the address of this pointer, so the pointer and the view have to
        // outlive the device, as does the image it draws into.
        LayoutView* viewPointer = &view;
        std::unique_ptr<ImageSurface> image(ImageSurface::create(200, 400));
        RenderDevice* device = newItemDrawerDevice(image.get(), &viewPointer);
        ASSERT_NE(device, nullptr);
        {
            // The screen target applies only within these braces, so it has ended before the
            // device is deleted.
            DrawingTargetScope scope(kDrawForScreen);
            // No pixels are compared. The drawing only has to get through the sums over the stored
            // values.
            drawTextBoxLines(box.get(), *device);
        }
        deleteRenderDevice(&device);
    }
}

// The values of the job a hook hands out, and their checks.
TEST_F(ComposedLineEntries, JobEntriesReadTheJobOfTheHook) {
    uint32_t job = 0;
    inHook(kJobStateSpacing, [&](const CompositionHookBlock& b) {
        // Turns the handle back into the job, so that the test can put known values in it and then
        // read them through the entries.
        CompositionJob* j = compositionJobOfRef(b.job);
        ASSERT_NE(j, nullptr);
        // Each field gets a different value, so an entry that reads a neighbouring field is
        // caught.
        j->currentPosition = 5, j->startPosition = 2, j->endPosition = 9, j->result = -3;
        j->stateValues = {10, 20, 30};
        job = b.job;
        int32_t v = 0;
        ASSERT_EQ(entry<3901>()(job, &v), 0);
        EXPECT_EQ(v, j->state);
        ASSERT_EQ(entry<3986>()(job, &v), 0);
        EXPECT_EQ(v, j->compositionVersion);
        ASSERT_EQ(entry<3900>()(job, &v), 0);
        // The one read here that is not answered from the job's own fields: the state comes from
        // the line list that the job leads to.
        EXPECT_EQ(v, list().compositionState());
        ASSERT_EQ(entry<3987>()(job, &v), 0);
        EXPECT_EQ(v, 5);
        ASSERT_EQ(entry<3988>()(job, &v), 0);
        EXPECT_EQ(v, 2);
        ASSERT_EQ(entry<3989>()(job, &v), 0);
        EXPECT_EQ(v, 9);
        ASSERT_EQ(entry<3990>()(job, &v), 0);
        EXPECT_EQ(v, -3);
        // Slot 3991 writes three words through the same kind of pointer that the other entries use
        // for one, so the caller has to provide room for three.
        int32_t words[3] = {};
        ASSERT_EQ(entry<3991>()(job, words), 0);
        EXPECT_EQ(words[0], 10);
        EXPECT_EQ(words[2], 30);
        // All eight share one signature and fit in one list. Passing the single v to 3991 is
        // enough here, as these calls are refused before anything is written.
        for (auto read : {entry<3901>(), entry<3986>(), entry<3900>(), entry<3987>(), entry<3988>(), entry<3989>(),
                          entry<3990>(), entry<3991>()}) {
            EXPECT_EQ(read(0, &v), 4);
            EXPECT_EQ(read(b.lineList, &v), 4) << "a list is no job";
            EXPECT_EQ(read(job, nullptr), 5);
        }
    });
    int32_t v = 0;
    EXPECT_EQ(entry<3901>()(job, &v), 4) << "the job is gone";
    // A job whose context hands out no list.
    CompositionJob none(nullptr);
    // Lends a handle to a job made without a context. It is declared after the job, so it is
    // destroyed first and never names a job that is gone.
    LentObjectRef lent(&none, fourCC("CJOB"));
    // The handle is good, as the next read shows. The 4 comes from there being no list to read the
    // state from.
    EXPECT_EQ(entry<3900>()(lent.ref(), &v), 4);
    EXPECT_EQ(entry<3901>()(lent.ref(), &v), 0);
}

// The line operations the entries call, on a hand-made line: a ligature of three
// characters 12 points wide, a cluster of a base and a centred mark, and spacing.
TEST(LineItemListLineOperations, PointsRunsAndRanges) {
    constexpr Fixed pt = 0x10000;
    LineItemList l;
    // The items' positions run from 100 while the line counts from 0 with length 5. The answers
    // below come in the items' terms, so the line spans 100 to 105.
    l.settingWord = 100;
    // Appends an item with its metric and an id 40 above its index, so that an id read back tells
    // which item it came from.
    const auto add = [&](int32_t position, uint16_t chars, uint16_t flags, Fixed advance, Fixed offset) {
        const int32_t g = l.appendItem(position, chars, flags);
        *l.metricAt(g) = {offset, advance};
        l.setGlyphId(g, uint16_t(g + 40));
    };
    // The advances put the glyphs at 0 to 12, 12 to 18 and 18 to 24 points. The mark advances by
    // nothing and so has its pen at 24.
    add(100, 3, glyphFlagBit(kGlyphLigature) | glyphFlagBit(kGlyphBase), 12 * pt, 0);  // 100..102
    add(103, 1, glyphFlagBit(kGlyphBase), 6 * pt, 0);
    add(104, 1, glyphFlagBit(kGlyphBase), 6 * pt, 0);
    // Shares position 104 with the base before it, which makes the two one cluster. Its 2 points
    // are an offset, which moves where it is drawn and not the pen.
    add(104, 1, glyphFlagBit(kGlyphMark) | glyphFlagBit(kGlyphCentredMark), 0, 2 * pt);
    LineRecord line;
    line.position = 0, line.length = 5, line.top = 0, line.baseline = 10 * pt, line.bottom = 14 * pt;
    // The line is 40 points wide but its glyphs end at 24, which leaves room to ask about points
    // inside the line and past its last glyph.
    line.left = 0, line.right = 40 * pt, line.firstItem = 0, line.itemCount = 4;
    l.appendLine(line);
    LineRecord end;
    end.position = 5, end.kind = 0x7DDDDDDD;
    l.appendLine(end);

    struct PointCase {
        Fixed h;
        int32_t position;
        const char* why;
    };
    // The ligature's 12 points are shared by three characters, 4 points each. 5 points is 1.25
    // characters and rounds to 101; 11 points is 2.75 and rounds to 103. The next glyph spans 12
    // to 18, so its middle at 15 divides 103 from 104.
    const PointCase points[] = {
        {-pt, 100, "left of the line: its start"},
        {5 * pt, 101, "5 of 12 points into the ligature"},
        {11 * pt, 103, "11 points in rounds to its end"},
        {13 * pt, 103, "the first half of a glyph"},
        {17 * pt, 104, "its second half"},
        {41 * pt, 105, "right of the line: its end"},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(l.positionAtPoint(0, {5 * pt, c.h}), c.position);
    }
    // The height decides before the width: 20 points across would lie within the third glyph, yet
    // above the line the answer is its start.
    EXPECT_EQ(l.positionAtPoint(0, {-pt, 20 * pt}), 100) << "above the line";
    FixedPoint at{};
    EXPECT_EQ(l.glyphItemAtPoint(0, {5 * pt, 13 * pt}, &at), 1);
    EXPECT_EQ(at.h, 12 * pt);
    EXPECT_EQ(l.glyphItemAtPoint(0, {5 * pt, 100 * pt}, &at), 3) << "past the end: the last glyph";
    // The pen before the mark, without its 2 points of offset.
    EXPECT_EQ(at.h, 24 * pt);
    EXPECT_EQ(l.itemForPosition(0, 102), 0);
    // Two items hold position 104. The answer is the base at index 2, the first of the cluster,
    // and not the mark.
    EXPECT_EQ(l.itemForPosition(0, 104), 2);
    EXPECT_EQ(l.itemForPosition(1, 104), -1) << "the end entry has no glyphs";

    // Both ends count, so equal positions give the one glyph between them. Position 101 to 104
    // runs from item 0 to item 3, and 99, which is not in the list, gives 0.
    EXPECT_EQ(l.glyphsBetween(100, 100), 1);
    EXPECT_EQ(l.glyphsBetween(101, 104), 4) << "the ligature through the cluster of two";
    EXPECT_EQ(l.glyphsBetween(99, 104), 0);

    uint16_t ids[4];
    GlyphRunPlace places[4];
    const GlyphRunPlace ends = l.glyphRun(0, 3, ids, places);
    EXPECT_EQ(ids[0], 40);
    EXPECT_EQ(ids[3], 43);
    EXPECT_EQ(places[1].pen, 12 * pt);
    EXPECT_EQ(places[2].pen, 18 * pt);
    EXPECT_EQ(places[3].x, 2 * pt) << "the mark's offset";
    EXPECT_EQ(ends.pen, 24 * pt);
    l.lines[0].charSpacing = pt;
    // Items 0 to 2 advance by 24 points and take one point of spacing each. The ligature takes it
    // once, not once for each of its three characters.
    EXPECT_EQ(l.glyphRun(0, 2, ids, places).pen, 27 * pt) << "each base glyph takes the spacing";
}

}  // namespace

// A line handle of a box whose first lines went back to the box before names nothing once
// the box is composed again: the list lost lines at its front, so the handle's index would
// name another line.
TEST_F(ComposedLineEntries, ALineHandleOfABoxGivingLinesBackNamesNothing) {
    tables->swapItemLink(box.get(), StoryRef());
    // Only 30 deep, so the text can't fit and most of it flows on into the chained box.
    makeBox(kText, 0, 0, 120, 30);
    std::unique_ptr<TextBoxItem> next = chainNextBox(100, 0, 400, 120);
    composeChain();
    ASSERT_GE(next->lines.lineCount(), 4);
    uint32_t nextList = 0, handle = 0;
    ASSERT_EQ(entry<moduleSlot::apiTextBoxLineList>()(next.get(), &nextList), 0);
    ASSERT_EQ(entry<moduleSlot::apiLinesLineAt>()(nextList, 1, &handle), 0);
    struct Module {
        const ModuleCallbackTable* table;
        const LineItemList* list;
        uint32_t handle;
        int32_t reads = 0, answers = 0;
        // Reads the old handle from inside the composition, since the lines move between the boxes
        // while it runs and a check at the end would not see the time between.
        static int32_t handle_(void* block, void* self) {
            auto* m = static_cast<Module*>(self);
            // The hooks are raised for the first box's list as well. Only those for the second box
            // are counted, as the handle belongs to that list.
            if (lineListOfHookBlock(block) != m->list) return 0;
            int32_t v = 0;
            ++m->reads;
            if (moduleSlotFunction<4030>(*m->table)(m->handle, &v) == 0) ++m->answers;
            return 0;
        }
    } module{&table, &next->lines, handle};
    // Several stages of the composition, from its start to the finished box, so the handle is
    // tried before, during and after the point where the list is rebuilt.
    const int16_t hooks[] = {kHookCompositionStart, kHookGlyphsMapped, kHookAdvancesSet, kHookPairsKerned,
                             kHookSpacingAdded, kHookBoxComposed};
    // Each handle sits at the same index as its hook, since unregistering needs the matching pair.
    uint16_t ids[std::size(hooks)] = {};
    for (size_t i = 0; i < std::size(hooks); ++i)
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hooks[i], Module::handle_, kHookModeInTurn,
                                      kHookPriorityFirst, &ids[i], &module),
                  0);
    // 60 takes the place of the 30 the box was made with. Lines that stood at the front of the
    // second box now fit in the first.
    box->outline[2] = points(60);  // the first box takes more of the text
    composeChain();
    for (size_t i = 0; i < std::size(hooks); ++i) unregisterHookHandler(hooks[i], ids[i]);
    // Makes the zero below mean something: the handle was really tried and refused, not left
    // unread.
    EXPECT_GT(module.reads, 0);
    EXPECT_EQ(module.answers, 0);
    // next is a local and is destroyed when the test returns, before the fixture's own box, so the
    // link to it is cut first.
    box->nextBox = nullptr;
}
