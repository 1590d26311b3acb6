/*
 * Checks the services that composition uses for its text state: tab stops, baseline and letter
 * spacing, font measures, and the loading of character formats. The tab tests feed plain
 * structures to functions and compare worked distances. The format tests go through a global state
 * that a bracket opens and closes; nested brackets share it, and the outermost one decides when a
 * font must be selected again. Since handlers, the current box and the reading state are global
 * too, the fixtures and tests reset or restore what they change. The later groups use real fonts
 * and small installed tables.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "document/document_table.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/attribute_test.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_state.h"
#include "text/stories/story_operations.h"
#include "text/tests/story_attribute_fixture.h"
#include "toolbox/object_refs.h"

namespace {

// Fixed holds 16 fraction bits, so 1 pt is 65536 and half a point is 32768. The cast drops any
// smaller fraction.
constexpr Fixed pt(double v) { return Fixed(v * 65536); }

TabStopEntry stop(double at, uint8_t kind = kTabLeft, uint8_t fill = 0, uint16_t align = ' ') {
    // The position comes last in the entry although it is the first argument here, so the order of
    // the braces matters.
    return {kind, fill, align, pt(at)};
}

TEST(TabStops, NextStopByStopsIndentsAndInterval) {
    struct Case {
        TabSettings settings;
        double position, limit;
        bool found;
        double distance;
        // One field with three uses: the index of the stop found, -1 for an indent tab or no
        // answer, or, for a default stop, how far the starting point lies past a multiple of the
        // interval, as a Fixed.
        int32_t indexOrRemainder;  // remainders in points
        uint8_t kind;
        uint16_t fill;
        double limitAfter;
        const char* why;
    };
    TabSettings stops;
    stops.stops = {stop(20), stop(50, kTabRight, '-'), stop(80, kTabAlign, 0, '.')};
    stops.interval = pt(36);
    TabSettings older = stops;
    // Versions before 8 leave the caller's limit as it was; later ones raise it to the stop just
    // found, so that the next search passes it.
    older.compositionVersion = 7;
    TabSettings rightIndent = stops;
    rightIndent.rightIndentTab = true;
    rightIndent.columnWidth = pt(200);
    rightIndent.rightIndent = pt(12);
    TabSettings hanging;
    hanging.leftIndent = pt(18);
    // The first line starts 18 pt left of the indent, at 0, so the left indent itself acts as a
    // stop for it.
    hanging.firstIndent = pt(-18);
    hanging.interval = pt(36);
    TabSettings hangingAfterStop = hanging;
    hangingAfterStop.stops = {stop(10)};
    TabSettings defaults;
    defaults.interval = pt(36);
    // This choice makes default stops fill with a dot, as the expected rows show; otherwise the
    // fill is a space.
    defaults.defaultFillChoice = 1;
    TabSettings noInterval;
    TabSettings negativeInterval;
    negativeInterval.interval = pt(-36);
    // Default stops are counted from the larger of position and limit, but the distance is taken
    // from the position. From 10 with limit 50, the remainder is 50 - 36 = 14, the next stop is 72
    // and the distance is 62. From -10 with limit 0, the stop is 36 and the distance is 46. A stop
    // whose fill is 0 is reported as filled with a space.
    const Case cases[] = {
        {stops, 0, 0, true, 20, 0, kTabLeft, ' ', 20, "first stop after the position"},
        {stops, 20, 0, true, 30, 1, kTabRight, '-', 50, "a stop at the position is passed"},
        {stops, 10, 50, true, 70, 2, kTabAlign, ' ', 80, "the limit passes the stops before it"},
        {older, 10, 0, true, 10, 0, kTabLeft, ' ', 0, "before version 8 the limit stays"},
        {stops, 90, 0, true, 18, pt(18), kTabLeft, ' ', 0, "past the stops: the default interval"},
        {rightIndent, 30, 0, true, 158, -1, kTabRight, ' ', 0, "right-indent tab: column - indent - position"},
        {hanging, 0, 0, true, 18, -1, kTabLeft, ' ', 18, "a hanging indent is a left tab"},
        {hanging, 18, 0, true, 18, pt(18), kTabLeft, ' ', 0, "at the indent the default stops follow"},
        {hangingAfterStop, 12, 0, true, 24, pt(12), kTabLeft, ' ', 0, "an indent after the first stop is no tab"},
        {defaults, 40, 0, true, 32, pt(4), kTabLeft, '.', 0, "36 pt interval: 40 pt goes to 72 pt"},
        {defaults, 72, 0, true, 36, 0, kTabLeft, '.', 0, "on a multiple: the next one"},
        {defaults, 10, 50, true, 62, pt(14), kTabLeft, '.', 50, "the limit counts for default stops"},
        {defaults, -10, 0, true, 46, 0, kTabLeft, '.', 0, "before the column start: from the limit"},
        {noInterval, 40, 0, false, 0, -1, kTabLeft, ' ', 0, "interval 0: no stop, no width"},
        {negativeInterval, 40, 0, false, 0, -1, kTabLeft, ' ', 0, "a negative interval: no stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fixed limit = pt(c.limit);
        const TabStopAnswer a = nextTabStop(c.settings, pt(c.position), &limit);
        EXPECT_EQ(a.found, c.found);
        EXPECT_EQ(a.distance, pt(c.distance));
        EXPECT_EQ(a.indexOrRemainder, c.indexOrRemainder);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.fill, c.fill);
        EXPECT_EQ(limit, pt(c.limitAfter));
    }
    Fixed limit = 0;
    // The stop at 80 is the first one after 60, and its align character must come back with the
    // answer for the text to be aligned on it.
    EXPECT_EQ(nextTabStop(stops, pt(60), &limit).alignCharacter, '.');
    // A right indent at the edge of the range (a damaged file's) gives a held distance,
    // never a wrapped one.
    TabSettings farIndent = rightIndent;
    // The tab would lie at 200 + 32768 - 30 = 32938 pt, more than a Fixed can hold.
    farIndent.rightIndent = INT32_MIN;
    EXPECT_EQ(nextTabStop(farIndent, pt(30), &limit).distance, kComposableExtent);
    // About 200 - 32768 - 30 = -32598 pt. A Fixed could just hold that, but the result is still
    // kept within the composable extent.
    farIndent.rightIndent = INT32_MAX;
    EXPECT_EQ(nextTabStop(farIndent, pt(30), &limit).distance, -kComposableExtent);
}

std::vector<MeasuredItem> itemsOf(const std::u16string& text, double advance = 5) {
    std::vector<MeasuredItem> out;
    // One item per UTF-16 unit, all of the same width. The last field marks a tab, which is what
    // ends a measure before the limit.
    for (char16_t c : text) out.push_back({uint16_t(c), pt(advance), false, c == u'\t'});
    return out;
}

TEST(TabStops, AlignmentKindsMeasureAndOffset) {
    struct Case {
        uint8_t kind;
        uint16_t align;
        std::u16string text;
        double limit;
        double measured, offset;
        const char* why;
    };
    // Every glyph 5 pt wide, 1 pt letter spacing; the tab is 60 pt away.
    const Case cases[] = {
        {kTabLeft, ' ', u"abc", 100, 0, 0, "a left tab does not move the text"},
        {kTabCentre, ' ', u"abcd", 100, 24, 48, "centre: (2 x 60 - 24) / 2"},
        {kTabRight, ' ', u"abcd", 100, 24, 36, "right: the tab position less the text"},
        {kTabRight, ' ', u"ab\tcd", 100, 12, 48, "a tab ends the measure"},
        {kTabRight, ' ', u"abcdefghijklmnop", 40, 40, 20, "the measure stops at the limit"},
        {kTabAlign, ',', u"12,50", 100, 12, 48, "align on a character"},
        {kTabAlign, kDecimalTabCharacter, u"123.45", 100, 18, 42, "decimal: the first non-digit after digits"},
        {kTabAlign, kDecimalTabCharacter, u"$12 kg", 100, 18, 42, "decimal: a leading sign is text, a space ends"},
        {kTabAlign, kDecimalTabCharacter, u"1\u00AD2.5", 100, 18, 42, "a discretionary hyphen does not stop"},
        {kTabAlign, kDecimalTabCharacter, u"abc", 100, 18, 42, "no digits: the whole text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<MeasuredItem> items = itemsOf(c.text);
        TabMeasure m;
        m.kind = c.kind;
        m.alignCharacter = c.align;
        m.limit = pt(c.limit);
        m.letterSpacing = pt(1);
        // A left tab doesn't depend on the text after it, so nothing is measured for it.
        const Fixed measured = c.kind == kTabLeft ? 0 : measureToTab(items.data(), int32_t(items.size()), m);
        EXPECT_EQ(measured, pt(c.measured));
        TabOffsetInput in;
        in.kind = c.kind;
        in.width = pt(60);
        // Far beyond the 60 pt tab, so the cap at the line's right edge plays no part in these
        // rows.
        in.lineRight = pt(300);
        in.measured = measured;
        EXPECT_EQ(tabOffset(in), pt(c.offset));
    }
}

TEST(TabStops, LineEndsCountFromVersion11AndLeftTabsFollowTheLineAlignment) {
    struct Case {
        int16_t version;
        std::u16string text;
        double measured;
        const char* why;
    };
    // 5 pt glyphs, 1 pt spacing, pilcrow 10 pt, space 3 pt.
    const Case cases[] = {
        {10, u"ab\r", 18, "before version 11 the end is a glyph like another"},
        {11, u"ab\r", 18 + 8, "version 11: half the pilcrow plus a space, at least 4 pt"},
        {13, u"ab\r", 18 + 5, "version 13: half the pilcrow"},
        {12, u"ab\v", 18 + 5, "version 12: a line break adds spacing and 4 pt"},
        {13, u"ab\v", 18, "version 13: a line break adds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<MeasuredItem> items = itemsOf(c.text);
        TabMeasure m;
        m.limit = pt(200);
        m.letterSpacing = pt(1);
        m.compositionVersion = c.version;
        m.pilcrowWidth = pt(10);
        m.spaceWidth = pt(3);
        // The additions apply only when the line ends within the measured text.
        m.lineEndsHere = true;
        EXPECT_EQ(measureToTab(items.data(), int32_t(items.size()), m), pt(c.measured));
    }
    TabMeasure small;
    small.limit = pt(200);
    small.compositionVersion = 13;
    small.lineEndsHere = true;
    // With no width, spacing or pilcrow, everything that could add to the measure is 0, so only
    // the minimum is left.
    const std::vector<MeasuredItem> end = itemsOf(u"\r", 0);
    EXPECT_EQ(measureToTab(end.data(), 1, small), pt(4)) << "at least 4 pt";

    struct OffsetCase {
        Fixed interval;
        int16_t alignment;
        bool centring;
        double offset;
        const char* why;
    };
    // These rows use the default kind, a left tab. 100 pt holds two intervals of 36 and leaves 28,
    // which a right-aligned line takes whole and a centred one by half, 14.
    const OffsetCase offsets[] = {
        {pt(36), 2, false, 100 - 72, "right-aligned line: what is left below the interval"},
        {pt(36), 1, true, (100 - 72) / 2.0, "centred line: half of it"},
        {pt(36), 1, false, 100 - 72, "centre alignment without the centring answer"},
        {pt(36), 0, false, 0, "left-aligned line"},
        {0, 2, false, 0, "interval 0: nothing left and no endless loop"},
        {pt(-5), 2, false, 0, "a negative interval"},
    };
    for (const OffsetCase& c : offsets) {
        SCOPED_TRACE(c.why);
        TabOffsetInput in;
        in.width = pt(100);
        in.lineRight = pt(300);
        in.interval = c.interval;
        in.alignment = c.alignment;
        in.centring = c.centring;
        EXPECT_EQ(tabOffset(in), pt(c.offset));
    }
    TabOffsetInput capped;
    capped.kind = kTabRight;
    capped.width = pt(100);
    capped.lineRight = pt(40);
    // The width becomes min(100, 40) = 40, and 40 - 10 leaves 30.
    capped.measured = pt(10);
    EXPECT_EQ(tabOffset(capped), pt(30)) << "the width is capped by the line's right edge";
}

TEST(TextStateServices, KeyedTablesHeadRatioAndBaselineOffsets) {
    // A null handle and an empty one must both answer -1, so callers need no check of their own
    // before searching.
    EXPECT_EQ(searchKeyedTable(3, Handle()), -1);
    Handle empty = HandleNew(0);
    EXPECT_EQ(searchKeyedTable(3, empty), -1);
    HandleDispose(empty);
    // Keys stand first in each pair, in rising signed order, so the negative ones come before 0.
    // The answer is the index of the pair, not its second value.
    const int16_t entries[][2] = {{-7, 1}, {-2, 2}, {0, 3}, {5, 4}, {9, 5}};
    Handle table = HandleNew(sizeof entries);
    std::memcpy(*table, entries, sizeof entries);
    for (int16_t i = 0; i < 5; ++i) EXPECT_EQ(searchKeyedTable(entries[i][0], table), i);
    // One key before the table, three in its gaps and one after its end, to catch a search that
    // stops on a neighbour.
    for (int16_t missing : {-8, -3, 1, 6, 10}) EXPECT_EQ(searchKeyedTable(missing, table), -1) << missing;
    HandleDispose(table);

    uint8_t head[54] = {};
    // Font tables are big-endian. The horizontal minimum is at byte 36 and the maximum at byte 40,
    // so the ratio is 32 / (160 - 32) = 0.25.
    head[36] = 0x00, head[37] = 0x20;  // 32
    head[40] = 0x00, head[41] = 0xA0;  // 160
    EXPECT_DOUBLE_EQ(headTableRatio(head, sizeof head), 32.0 / 128.0);
    EXPECT_EQ(headTableRatio(head, 53), 0) << "a short table is not read";
    head[41] = 0x20;
    EXPECT_EQ(headTableRatio(head, sizeof head), 0) << "equal values give 0, not a division by zero";
    EXPECT_EQ(fontHeadRatio(nullptr), 0);

    StyleCharacterAttributes f{};
    f.typeStyle = 0x0040 | 0x0020;  // subscript and superscript: kind 11 wins
    f.values16[2] = 1;                // kind 15
    // The first two are distances, while the third is multiplied by the size: 0.5 x 10 pt gives
    // the 5 pt added to the first 3. Subscript kinds count as positive and superscript kinds as
    // negative.
    BaselineOffsets o{pt(3), pt(2), pt(0.5)};
    EXPECT_EQ(baselineOffsetFor(CharacterPropertySet(f, 0, 0, 13), o, pt(10)), pt(3) + pt(5));
    f.typeStyle = 0x0020 | 0x0100;
    f.values16[2] = 0;
    // Superscript gives -3 and the flag 0x0100 adds -2. Masking bit 12 below removes just that
    // second part, so the flag is read as kind 12.
    EXPECT_EQ(baselineOffsetFor(CharacterPropertySet(f, 0, 0, 13), o, pt(10)), pt(-3) - pt(2));
    CharacterPropertySet plusSuperior(f, 0, 0, 13);
    // The mask works on a clone, so the set it was made from stays as it was.
    MaskedAttributeTest masked(plusSuperior.clone());
    masked.setMaskBit(12, false);
    EXPECT_EQ(baselineOffsetFor(masked, o, pt(10)), pt(-3)) << "a masked kind does not count";

    // The table is global. Its presence is noted here so that the end of the test can leave a
    // table if there was one; it comes back empty, without the records it held.
    const bool hadTable = textBoxPropertyTable != nullptr;
    freeTextBoxPropertyTable();
    EXPECT_FALSE(textBoxPropertyFlag200(0)) << "no table";
    initTextBoxPropertyTable();
    TextBoxPropertyRecord record{};
    record.words[8] = 0x200;
    const int32_t with200 = appendTextBoxPropertyRecord(&record);
    record.words[8] = 0x100000;
    const int32_t with100000 = appendTextBoxPropertyRecord(&record);
    EXPECT_TRUE(textBoxPropertyFlag200(with200));
    EXPECT_FALSE(textBoxPropertyFlag100000(with200));
    EXPECT_TRUE(textBoxPropertyFlag100000(with100000));
    EXPECT_FALSE(textBoxPropertyFlag200(with100000));
    // The records were appended one after the other, so one past the second index is the first
    // that doesn't exist.
    EXPECT_FALSE(textBoxPropertyFlag200(with100000 + 1)) << "an index outside the table";
    freeTextBoxPropertyTable();
    if (hadTable) initTextBoxPropertyTable();

    for (uint32_t c : {7u, 11u, 12u, 13u, 8232u}) EXPECT_TRUE(isHardBreak(c)) << c;
    // Line feed and the paragraph separator 8233 are not hard breaks here, although the line
    // separator 8232 is.
    for (uint32_t c : {9u, 10u, 32u, 8233u}) EXPECT_FALSE(isHardBreak(c)) << c;
}

// Handlers are plain functions without a self pointer, so they reach the running test's log
// through a global pointer.
struct LoadLog {
    int32_t raised = 0;
    int16_t replaceWith = 0;
};
LoadLog* loadLog = nullptr;
int32_t characterLoaded(void* block) {
    auto* b = static_cast<CharacterLoadBlock*>(block);
    ++loadLog->raised;
    // The attributes travel as a reference, which must resolve to a live object while the handler
    // runs.
    EXPECT_NE(ObjectFromRefAs<CharacterAttributes>(b->attributes), nullptr);
    // Writing to the block is how a handler changes the loaded format, so it is done only when a
    // test asks for it.
    if (loadLog->replaceWith) b->value = loadLog->replaceWith;
    return 0;
}

class CharacterLoad : public DocumentStoryFixture {
protected:
    // The story fixture comes up first and goes down last, so the text state is reset while the
    // document still exists.
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        resetTextStateGlobals();
    }
    void TearDown() override {
        // The tests point this at a box on their own stack, which is gone by now.
        compositionCurrentBox = nullptr;
        resetTextStateGlobals();
        loadLog = nullptr;
        DocumentStoryFixture::TearDown();
    }
};

std::vector<CompositionStateBlock>* stateBlocks = nullptr;
int32_t stateHook(void* block) {
    // The block is copied, so its fields can be compared after the hook call has returned.
    stateBlocks->push_back(*static_cast<CompositionStateBlock*>(block));
    return 0;
}

TEST_F(CharacterLoad, TheBracketNestsAndTellsModules) {
    std::vector<CompositionStateBlock> blocks;
    stateBlocks = &blocks;
    ASSERT_EQ(registerHookHandler(kHookCompositionState, stateHook, kHookModeInTurn, kHookPriorityFirst, nullptr), 0);
    TextBoxItem box;
    TextStateGlobals& g = textStateGlobals();
    // Set to a value other than -1, so that the reset done by the opening is visible.
    g.tabIndex = 4;
    openCompositionState(&box, 3);
    EXPECT_EQ(g.depth, 1);
    EXPECT_EQ(g.stateChanged, 1);
    EXPECT_EQ(g.tabIndex, -1);
    g.stateChanged = 0;
    openCompositionState(&box, 2);
    EXPECT_EQ(g.stateChanged, 0) << "only the outermost opening marks the state changed";
    closeCompositionState();
    closeCompositionState();
    // One close too many: the depth stays at 0, but the hook is still raised, which is why five
    // blocks are expected from two openings and three closings.
    closeCompositionState();
    EXPECT_EQ(g.depth, 0) << "an extra close does not go below 0";
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(ObjectFromRef(blocks[0].box), &box);
    EXPECT_EQ(blocks[0].mode, 3);
    EXPECT_EQ(blocks[0].opening, 1);
    EXPECT_EQ(blocks[1].mode, 2);
    for (size_t i = 2; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].box, 0u);
        EXPECT_EQ(blocks[i].mode, 0);
        EXPECT_EQ(blocks[i].opening, 0);
    }
    // The closings must not drop a reference that a module may have kept from the opening block.
    EXPECT_TRUE(ObjectHasRef(&box)) << "the box keeps its reference";
    // The vector is local, so the global pointer to it is cleared before the test ends.
    stateBlocks = nullptr;
}

TEST_F(CharacterLoad, AnOpeningKeepsTheTransformOfItsBox) {
    struct Case {
        Fixed rotation, skew;
        bool flipped;
        uint16_t shapeCode;
        int hostKind;  // 0 not anchored; 1 a plain host, 2 a rotated one, 3 a line-shaped one
        bool transformed, lineBox;
        int32_t pathIndex;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, false, 5, 0, false, false, -1, "an upright rectangle"},
        {30 << 16, 0, false, 5, 0, true, false, -1, "rotated"},
        {0, 20 << 16, false, 5, 0, true, false, -1, "skewed"},
        {0, 0, true, 5, 0, true, false, -1, "flipped"},
        {0, 0, false, 1, 0, true, true, -1, "a straight line: no path"},
        {0, 0, false, 3, 0, true, true, 0, "a line on a path"},
        {0, 0, false, 5, 1, false, false, -1, "anchored in an upright host"},
        {0, 0, false, 5, 2, true, false, -1, "anchored in a rotated host"},
        {0, 0, false, 5, 3, true, false, -1, "anchored in a line-shaped host"},
    };
    TextStateGlobals& g = textStateGlobals();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextBoxItem box, host;
        for (TextBoxItem* b : {&box, &host}) {
            b->shapeCode = 5;
            // An upright area of 100 by 200 pt, so that a row differs from a plain rectangle only
            // in what it sets below.
            b->outline[0] = 0, b->outline[1] = 0, b->outline[2] = 100 << 16, b->outline[3] = 200 << 16;
        }
        box.rotation = c.rotation;
        box.skew = c.skew;
        box.flipHorizontal = c.flipped;
        box.shapeCode = c.shapeCode;
        // For shape 3 the first outline word is read as the path, so a recognisable value replaces
        // the coordinate.
        if (c.shapeCode == 3) box.outline[0] = 0x1234;
        if (c.hostKind) {
            box.anchorNumber = 1;
            // An anchored box finds its host through this link, and a turned host makes its
            // upright box count as transformed too.
            box.next = &host;
            host.anchoredCount = 1;
            if (c.hostKind == 2) host.rotation = 45 << 16;
            if (c.hostKind == 3) host.shapeCode = 2;
        }
        {
            // The transform is read inside the block because closing the outermost bracket clears
            // it.
            CompositionStateScope scope(&box, 0);
            EXPECT_EQ(g.boxTransform.transformed, c.transformed);
            EXPECT_EQ(g.boxTransform.lineBox, c.lineBox ? &box : nullptr);
            EXPECT_EQ(g.boxTransform.linePathIndex, c.pathIndex);
            EXPECT_EQ(g.boxTransform.linePath, c.pathIndex == 0 ? 0x1234u : 0u);
            // Only the box's own rotation or skew shows in the matrix. A flip, a line shape or a
            // rotated host sets the transformed flag but leaves the matrix no more than a
            // translation.
            EXPECT_EQ(g.boxTransform.matrix.kind > kMatrixTranslation, c.rotation != 0 || c.skew != 0)
                << "the matrix of the box's rotation and skew";
            {
                CompositionStateScope inner(nullptr, 0);
                EXPECT_EQ(g.boxTransform.transformed, c.transformed) << "an opening without a box keeps it";
            }
        }
        EXPECT_EQ(g.boxTransform.transformed, 0) << "nothing composed, nothing transformed";
        EXPECT_EQ(g.boxTransform.lineBox, nullptr);
        // The host was declared after the box and is destroyed first, so the link is cut before it
        // would point at a dead object.
        box.next = nullptr;
    }
}

// A view that answers the questions about one value.
class AnsweringView : public DocumentListener, public DocumentQuestionListener {
public:
    explicit AnsweringView(uint32_t known) : known_(known) {}
    // Each call is counted, even when the value is unknown and the answer is left alone, so a test
    // can tell whether the view was asked at all.
    void answerQuestion(const DocumentQuestion& q) override {
        ++asked;
        if (q.data == known_) q.answer = 1;
    }
    int asked = 0;

private:
    uint32_t known_;
};

TEST_F(CharacterLoad, DocumentListenersAnswerTheQuestionsTheyKnow) {
    DocumentRecord* record = documentTable().documentAtIndex(document_.index());
    ASSERT_NE(record, nullptr);
    AnsweringView view(7);
    DocumentListener bystander;  // answers nothing
    // Added before the view, so the test also shows that a listener without an answer doesn't stop
    // the question from reaching the next one.
    addDocumentListener(*record, &bystander);
    addDocumentListener(*record, &view);
    DocumentQuestion question;
    EXPECT_EQ(askDocumentListeners(question, record, 7), 1);
    // A stale answer is planted here; without clearing it, the unknown value 8 would seem to be
    // answered.
    question.answer = 1;
    EXPECT_EQ(askDocumentListeners(question, record, 8), 0) << "an earlier answer is cleared first";
    EXPECT_EQ(question.data, 8u);
    // Two questions reached the view. The later one without a document answers 0, whatever the
    // view knows.
    EXPECT_EQ(view.asked, 2);
    EXPECT_EQ(askDocumentListeners(question, nullptr, 7), 0) << "no document";
    // Both listeners are locals of this test and the record outlives them, so they are removed
    // before they go out of scope.
    removeDocumentListener(*record, &view);
    removeDocumentListener(*record, &bystander);
}

TEST_F(CharacterLoad, SelectsTheFontOnceAndRaisesTheHookOncePerLoad) {
    Story* s = makeStory();
    insert(s, 0, u"abcdef");
    // Characters 3 to 5 get another font, so positions 0 and 1 share one format while 4 and 5
    // share the other.
    ASSERT_EQ(s->applyCharacterAttribute(3, 6, kCharacterFont, 9, nullptr, 0), 0);
    TextStateGlobals& g = textStateGlobals();

    {
        CompositionStateScope scope(nullptr, 0);
        EXPECT_EQ(loadCharacterFormatAt(s->ref(), 0), 1) << "the first load of a bracket selects";
        EXPECT_EQ(loadCharacterFormatAt(s->ref(), 1), 0) << "the same format again: no selection";
        EXPECT_EQ(g.fontSelections, 1);
        EXPECT_EQ(loadCharacterFormatAt(s->ref(), 4), 1) << "another font";
        EXPECT_EQ(storyReadingState().currentCharacterFormat.attributes.fontNumber, 9);
        {
            // Only an outermost opening forgets the selected font. Position 5 has the format
            // already loaded at 4, so nothing is selected here.
            CompositionStateScope inner(nullptr, 0);
            EXPECT_EQ(loadCharacterFormatAt(s->ref(), 5), 0) << "a nested bracket keeps the selection";
        }
    }
    {
        CompositionStateScope again(nullptr, 0);
        EXPECT_EQ(loadCharacterFormatAt(s->ref(), 5), 1) << "a new outermost bracket selects again";
    }
    EXPECT_EQ(g.depth, 0);
    EXPECT_EQ(loadCharacterFormatAt(s->ref(), 5), 1) << "outside a bracket every load selects";
    EXPECT_EQ(loadCharacterFormatAt(Handle(), 0), -1);

    // Tracking alone changes the letter spacing, not the font; an underline resets the
    // cached glyph values; a new size selects again.
    CompositionStateScope scope(nullptr, 0);
    // Loaded once first, so the counts below start from a font that is already selected and show
    // only what each change causes.
    loadCharacterFormatAt(s->ref(), 0);
    const int32_t selections = g.fontSelections;
    // 50 hundredths become 50 x 65536 / 100 = 32768. The spacing is worked out again, but the font
    // entry stays, so the load answers 0.
    ASSERT_EQ(s->applyCharacterAttribute(0, 3, 8, 50, nullptr, 0), 0);  // tracking 50/100
    EXPECT_EQ(loadCharacterFormatAt(s->ref(), 0), 0);
    EXPECT_EQ(g.letterSpacing, Fixed(50 * 0x10000 / 100));
    EXPECT_EQ(g.nextCodeRecomputes, 1);
    EXPECT_EQ(g.fontSelections, selections);
    // Underlining is no part of the choice of font entry, so the cached glyph values are reset
    // without a new selection.
    ASSERT_EQ(s->applyCharacterAttribute(0, 1, kCharacterStyleFlags, 0x0004, nullptr, 0), 0);
    EXPECT_EQ(loadCharacterFormatAt(s->ref(), 0), 0);
    EXPECT_EQ(g.glyphValueResets, 1);
    ASSERT_EQ(s->applyCharacterAttribute(0, 1, kCharacterStyleFlags, 0x0001, nullptr, 0), 0);
    EXPECT_EQ(loadCharacterFormatAt(s->ref(), 0), 1) << "bold chooses another entry";
    ASSERT_EQ(s->applyCharacterAttribute(1, 2, kCharacterSize, 30 << 16, nullptr, 0), 0);
    EXPECT_EQ(loadCharacterFormatAt(s->ref(), 1), 1) << "another size";
    // Of the four changes only bold and the new size selected a font, one selection each.
    EXPECT_EQ(g.fontSelections, selections + 2);

    // Hook 644: raised once for each load while a box is being composed.
    LoadLog log;
    loadLog = &log;
    ASSERT_EQ(registerHookHandler(kHookCharacterFormatLoaded, characterLoaded, kHookModeInTurn, kHookPriorityFirst,
                                  nullptr),
              0);
    loadCharacterFormatAt(s->ref(), 0);
    EXPECT_EQ(log.raised, 0) << "no text being composed";
    TextBoxItem box;
    // The hook depends on this pointer: the load just before, with no current box, raised nothing.
    compositionCurrentBox = &box;
    log.replaceWith = 77;
    loadCharacterFormatAt(s->ref(), 0);
    EXPECT_EQ(log.raised, 1);
    // The handler's 77 ends up in the current format's style, so what a module writes to the block
    // takes effect for that load.
    EXPECT_EQ(storyReadingState().currentCharacterFormat.styleId, 77) << "the handler's value replaces the format's";
    loadCharacterFormatAt(s->ref(), 4);
    EXPECT_EQ(log.raised, 2);
    EXPECT_TRUE(ObjectHasRef(&box)) << "the box keeps the reference others may hold";
}

}  // namespace

#include "fonts/font_cache_entry.h"
#include "document/current_document.h"
#include "fonts/tests/test_fonts.h"
#include "text/tests/fonted_story_fixture.h"

namespace {

using HeadRatio = FontServiceTest;

TEST_F(HeadRatio, ReadsTheHeadTableThroughTheFontService) {
    const int16_t f = font("DejaVu Sans");
    ASSERT_GT(f, 0);
    // The holder keeps the entry for the length of the test, and both it and its font object are
    // checked before use.
    FontEntryHolder holder(FontStyleRecord(f, 0));
    ASSERT_NE(holder.entry(), nullptr);
    ASSERT_NE(holder.entry()->fontObject(), nullptr);
    // The bytes are the face's 'head' table: its version and its magic number.
    std::vector<uint8_t> head;
    ASSERT_TRUE(holder.entry()->fontObject()->tableData(fourCC("head"), &head));
    ASSERT_GE(head.size(), 54u);
    // Builds a 32-bit value from the high byte down, since font tables are big-endian whatever the
    // machine's own order.
    auto be32 = [&](size_t at) { return uint32_t(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    EXPECT_EQ(be32(0), 0x00010000u);
    EXPECT_EQ(be32(12), 0x5F0F3CF5u);
    // The cast to 16 bits restores the sign: xMin is negative for this face, and without the cast
    // it would read as a large positive number.
    const double xMin = int16_t(head[36] << 8 | head[37]), xMax = int16_t(head[40] << 8 | head[41]);
    EXPECT_LT(xMin, 0) << "DejaVu Sans reaches left of its origin";
    EXPECT_DOUBLE_EQ(fontHeadRatio(holder.entry()), xMin / (xMax - xMin));
    std::vector<uint8_t> none;
    EXPECT_FALSE(holder.entry()->fontObject()->tableData(fourCC("zzzz"), &none));
}

}  // namespace

namespace {

using CurrentFontWidth = FontServiceTest;

TEST_F(CurrentFontWidth, MeasuresInTheCurrentCharacterFormatsFont) {
    CurrentCharacterFormat& current = storyReadingState().currentCharacterFormat;
    // The format and the document index are global, so both are saved here and put back at the end
    // for later tests.
    const CurrentCharacterFormat saved = current;
    const DocumentIndex savedIndex = currentDocumentIndex;
    currentDocumentIndex = DocumentIndex(kNoDocumentBit);
    EXPECT_EQ(currentFontCharacterWidth('M'), 0) << "no current document";
    currentDocumentIndex = 0;
    const int16_t f = font("DejaVu Sans");
    ASSERT_GT(f, 0);
    current.attributes.fontNumber = f;
    current.attributes.typeStyle = 0;
    current.attributes.fontSize = 24 << 16;
    FontStyleRecord record(f, 0);
    // Given the same size as the current format, so the two widths come from equal settings and
    // must match exactly.
    record.size = 24 << 16;
    FontEntryHolder holder(record);
    ASSERT_NE(holder.entry(), nullptr);
    EXPECT_EQ(currentFontCharacterWidth('M'), holder.entry()->characterWidth('M'));
    EXPECT_GT(currentFontCharacterWidth('M'), currentFontCharacterWidth('i'));
    current.attributes.fontSize = 12 << 16;
    // Half the size should give half the width; a difference of 2 units is left for rounding.
    EXPECT_NEAR(currentFontCharacterWidth('M'), holder.entry()->characterWidth('M') / 2, 2);
    current = saved;
    currentDocumentIndex = savedIndex;
}

}  // namespace

namespace {

using FirstLineExtent = FontedStoryFixture;

TEST_F(FirstLineExtent, LargestRunUpToTheFirstHardBreak) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    const int16_t serif = fontService().fontNumberOfName("DejaVu Serif");
    ASSERT_GT(sans, 0);
    ASSERT_GT(serif, 0);
    Story* s = makeStory();
    // BIG stands at 6 to 8, the break at 9 and huge from 10 to 13, so the largest size, 90 pt,
    // lies on the second line.
    insert(s, 0, u"small BIG\rhuge");
    ASSERT_EQ(s->applyCharacterAttribute(0, 14, kCharacterFont, sans, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(0, 14, kCharacterSize, 10 << 16, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 9, kCharacterFont, serif, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 9, kCharacterSize, 30 << 16, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(10, 14, kCharacterSize, 90 << 16, nullptr, 0), 0);

    const auto [bigAscent, bigDescent] = extentOf(serif, 30 << 16);
    // Both are passed in again and again below, so each later call must overwrite what an earlier
    // one left.
    Fixed ascent = 0, descent = 0;
    ASSERT_TRUE(lineExtentOfText(s, 0, &ascent, &descent));
    EXPECT_EQ(ascent, bigAscent) << "the 90 pt run after the break does not count";
    EXPECT_EQ(descent, bigDescent);
    const auto [smallAscent, smallDescent] = extentOf(sans, 10 << 16);
    // Position 9 is the break itself. The ascent must drop from the 30 pt value to 0, so the
    // function can't just keep the larger of old and new.
    ASSERT_TRUE(lineExtentOfText(s, 9, &ascent, &descent));
    EXPECT_EQ(ascent, 0) << "at a hard break the line is empty";
    // Puts the 30 pt extent back into the variables before the run shrinks, so the smaller result
    // afterwards has to come from a fresh calculation.
    ASSERT_TRUE(lineExtentOfText(s, 0, &ascent, &descent));
    ASSERT_EQ(s->applyCharacterAttribute(6, 9, kCharacterSize, 10 << 16, nullptr, 0), 0);
    ASSERT_EQ(s->applyCharacterAttribute(6, 9, kCharacterFont, sans, nullptr, 0), 0);
    ASSERT_TRUE(lineExtentOfText(s, 0, &ascent, &descent));
    EXPECT_EQ(ascent, smallAscent);
    EXPECT_EQ(descent, smallDescent);
    EXPECT_EQ(textStateGlobals().depth, 0) << "the bracket it opened is closed";
    EXPECT_FALSE(lineExtentOfText(nullptr, 0, &ascent, &descent));
    EXPECT_FALSE(lineExtentOfFirstLine(nullptr, &ascent, &descent));
}

}  // namespace

#include "fonts/script_tables.h"
#include "text/composition/code_pages.h"

namespace {

TEST(CodePageClass, ClassOAboveLevel12AndTheClassTableBelow) {
    uint8_t classes[256] = {};
    // The table is indexed by code-page value, not by Unicode, so the slot for the accented letter
    // is looked up first.
    const uint8_t eAcute = codePageOfChar(0xE9, -1, kLittleEndianOrder);
    classes[eAcute] = kCodePageClassBit;
    classes[uint8_t('a')] = kCodePageClassBit | 0x01;
    classes[uint8_t('b')] = 0xEF;  // every bit but the class bit
    // The question mark stands in for characters the code page lacks. Its bit is set to prove that
    // the answer for it stays false even so.
    classes[uint8_t('?')] = kCodePageClassBit;
    ScriptTableArrays arrays;
    arrays.byScript[kCharacterClassTable][0] = classes;
    installScriptTables(arrays);
    struct Case {
        uint16_t character;
        int16_t level;
        bool want;
        const char* why;
    };
    // Up to level 12 the class bit in the table decides. From 13 the character's own class does,
    // which is why b is false at 12 and true at 13.
    const Case cases[] = {
        {0xE9, 12, true, "the table at the code-page value"},
        {'a', 12, true, "other bits beside the class bit"},
        {'b', 12, false, "every other bit"},
        {0x4E00, 12, false, "no code-page value: '?' answers false whatever its entry"},
        {'?', 12, false, "'?' itself reads as unmappable"},
        {'a', 13, true, "class O: a lower-case letter"},
        {0xE9, 13, true, "class O beyond ASCII"},
        {'A', 13, false, "an upper-case letter"},
        {'1', 13, false, "a digit"},
        {'b', 13, true, "level 13 ignores the table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isClassByCodePage(c.character, c.level), c.want);
    }
    // The installed arrays were filled with a pointer to the local table, so empty ones replace
    // them before it goes out of scope.
    installScriptTables(ScriptTableArrays{});
    EXPECT_FALSE(isClassByCodePage('a', 12)) << "no class table";
}

}  // namespace

// Tracking and kerning come from stored 16-bit hundredths and 32-bit values alike; their sum
// and the base spacing are added in 64 bits and saturate at the ends of the Fixed range.
TEST(LetterSpacingTest, ExtremeStoredValuesSaturateInsteadOfWrapping) {
    struct Case { Fixed size; int32_t tracking, kerning; Fixed base, want; const char* why; };
    // Hundredths become Fixed before the size is applied: -30 gives -19660.8, cut to -19660, and
    // twelve times that is -235920 where exact arithmetic would give about -235930. For the
    // largest 16-bit fields, 65534 x 65536 / 100 is cut to 42948362.
    const Case cases[] = {
        {0x10000, 0, 0, 0, 0, "nothing"},
        {0x10000, 50, 50, 0, 0x10000, "one em in hundredths at unit size"},
        {0xC0000, -30, 0, 0, -235920, "-30 hundredths at 12 points"},
        {0x10000, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, "largest values saturate high"},
        {0x10000, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, "smallest values saturate low"},
        {0x10000, 32767, 32767, 0, 42948362, "largest 16-bit fields fit"},
        {0x10000, -32768, -32768, 0, -42949672, "smallest 16-bit fields fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(letterSpacingOf(c.size, c.tracking, c.kerning, c.base), c.want);
    }
}
