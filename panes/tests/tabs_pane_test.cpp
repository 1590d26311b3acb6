// The tabs pane and the floating tab ruler over a real text box, driven as a person does:
// presses and drags on the ruler's strip through an input timeline, typed positions,
// fills and align characters, the radios and buttons. Each change reaches the paragraph's
// tab list as one undo step, and the composed text follows its stops.
#include "panes/tabs_pane.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "fonts/text_commands.h"
#include "panes/item_pane.h"
#include "panes/palette_layouts.h"
#include "panes/paragraph_pane.h"
#include "panes/tab_ruler.h"
#include "panes/tests/front_view_scope.h"
#include "panes/tests/story_pane_fixture.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/box_stories.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer_registry.h"
#include "text/ui/tests/test_window.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/ui/input_timeline.h"
#include "view/layout_view_geometry.h"
#include "toolbox/ui/window_messages.h"
#include "view/view_guide_line.h"

namespace {

constexpr int32_t kRangeMessage = 26;

class TabsPaneTest : public StoryPaneTest {
protected:
    void SetUp() override {
        StoryPaneTest::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
        // The column's left edge lies at 111 points.
        box_ = putColumnBox(10, u"a\tb\rc\td");
        flushPendingRecomposition(1);
        clearUndoAndHistory();
        // The caret in the first paragraph.
        s()->textStore()->setSelection(s()->buffer(), 1, 1, false);
        AlertLogClear();
        shown_.open(1);
        show();
    }
    void TearDown() override {
        shown_.close();
        destroyRulerSingleton();
        InputScriptClear();
        StoryPaneTest::TearDown();
    }
    Story* s() const { return storyOf(storyRefOfTextBox(box_)); }
    TabsPane* pane() { return shown_.pane; }
    void show() {
        DlgPaneScope scope(shown_.pane);
        shown_.pane->refresh(kRefreshCurrentItem, 1);
    }
    TabRuler& ruler() { return tabRulerSingleton(); }
    // The stops of the paragraph at the position, as positions in points and kinds.
    std::vector<TabStop> stopsAt(int32_t position) {
        std::vector<TabStop> out;
        int32_t ref = s()->rangeParagraphAttributes(position, position, kParagraphTabList, nullptr);
        if (ref < 0) return out;
        const TabListEntry list = s()->tables()->formatRecords().tabLists().entry(ref);
        const Handle h = Handle::fromRef(list.stops);
        if (!h) return out;
        out.resize(size_t(list.stopCount));
        std::memcpy(out.data(), *h, out.size() * sizeof(TabStop));
        return out;
    }
    std::vector<double> positionsAt(int32_t position) {
        std::vector<double> out;
        for (const TabStop& t : stopsAt(position)) {
            const Fixed p = t.position;
            out.push_back(p / 65536.0);
        }
        return out;
    }
    // The screen point over a position of the ruler, in its marker band (dy: below it).
    SysPoint over(double points, int32_t dy = 0) {
        const IntRect strip = ruler().stripPlace();
        return {int32_t(strip.left + ruler().pixelOfPosition(Fixed(points * 65536.0))), strip.top + 5 + dy};
    }
    // The button down at the first point and held through the others, up at the last.
    static void scriptDrag(const std::vector<SysPoint>& points) {
        const uint32_t t = TickCountMillis();
        std::vector<InputEvent> events;
        for (size_t i = 0; i < points.size(); ++i)
            events.push_back({t + uint32_t(i) * 40, points[i], kButtonLeft, 0, {}});
        events.push_back({t + uint32_t(points.size()) * 40, points.back(), 0, 0, {}});
        InputScriptSet(events);
    }
    // A press at the first point, the pointer through the others, released at the last.
    void drag(std::vector<SysPoint> points) {
        scriptDrag(points);
        ASSERT_NE(ruler().rulerDialog(), nullptr);
        DlgPaneScope scope(ruler().rulerDialog()->main());
        DlgPressUserItem(kRulerStripItem);
    }
    void click(double points) { drag({over(points)}); }
    void hit(int16_t item) {
        DlgPaneScope scope(shown_.pane);
        DlgClickItem(item);
    }
    void type(int16_t item, const std::string& text) {
        DlgPaneScope scope(shown_.pane);
        DlgTypeText(item, text);
    }
    std::string text(int16_t item) { return paneText(shown_.pane, item); }
    // The horizontal place of a story position on its composed line, from the column's left.
    double composedX(int32_t position) {
        flushPendingRecomposition(1);
        const int32_t line = box_->lines.lineForPosition(position);
        // The lines measure from the box's left edge: less the 10-point inset.
        return box_->lines.caretPoint(line, position).h / 65536.0 - 10;
    }
    void expectOneStep(const std::vector<double>& before, const std::vector<double>& after) {
        EXPECT_EQ(positionsAt(0), after);
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(positionsAt(0), before) << "undo";
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(positionsAt(0), after) << "redo";
    }

    // As many stops as the list's count can say, a 65536th of a point apart, in the first
    // paragraph, shown on the ruler.
    void fillTabList() {
        Handle full = HandleNew(kRulerTabsMax * int32_t(sizeof(TabStop)));
        ASSERT_TRUE(full);
        for (int32_t i = 0; i < kRulerTabsMax; ++i) {
            TabStop t = makeTabStop(kRulerTabLeft, ' ', '.', i);
            std::memcpy(*full + size_t(i) * sizeof t, &t, sizeof t);
        }
        ASSERT_EQ(s()->applyParagraphAttribute(0, 1, kParagraphTabList, int32_t(full.ref()), nullptr), 0);
        HandleDispose(full);
        show();
    }

    TextBoxItem* box_ = nullptr;
    PaneInLayout<TabsPane> shown_;
};

TEST_F(TabsPaneTest, TheRulerLiesOverTheColumnThatHoldsTheSelection) {
    ASSERT_TRUE(ruler().shown());
    const IntRect strip = ruler().stripPlace();
    EXPECT_EQ(strip.left, 110) << "a pixel left of the column's left edge";
    EXPECT_EQ(strip.right, 292);
    EXPECT_EQ(strip.bottom, 101) << "just above the box";
    EXPECT_EQ(strip.bottom - strip.top, kRulerStripHeight);
    EXPECT_EQ(ruler().record().columnWidth, 180 * kPt);

    // Two columns of 85 points with a 10-point gutter; the selection in the second.
    box_->columnCount = 2;
    box_->gutterWidth = 10 * kPt;
    flushPendingRecomposition(1);
    LineRecord end{};
    end.kind = uint32_t(lineKindColumnEnd);
    box_->lines.insertLine(1, end);
    s()->textStore()->setSelection(s()->buffer(), 5, 5, false);
    show();
    EXPECT_EQ(ruler().record().columnWidth, 85 * kPt);
    EXPECT_EQ(ruler().stripPlace().left, 111 + 95 - 1);
}

// A refresh over the same box and place leaves the ruler alone unless the selection's
// paragraph changed: a move into a paragraph of other stops, or an indent alone changed
// under the ruler, reloads it in place; another box places it again.
TEST_F(TabsPaneTest, ARefreshReloadsTheRulerOnlyWhenTheSelectionsParagraphChanged) {
    Handle stops = HandleNew(int32_t(sizeof(TabStop)));
    ASSERT_TRUE(stops);
    const TabStop stop = makeTabStop(kRulerTabLeft, ' ', '.', 50 * kPt);
    std::memcpy(*stops, &stop, sizeof stop);
    ASSERT_EQ(s()->applyParagraphAttribute(4, 7, kParagraphTabList, int32_t(stops.ref()), nullptr), 0);
    HandleDispose(stops);
    show();
    const IntRect strip = ruler().stripPlace();
    const int32_t redraws = ruler().redrawCount();
    show();
    EXPECT_EQ(ruler().redrawCount(), redraws) << "nothing changed";

    s()->textStore()->setSelection(s()->buffer(), 5, 5, false);
    show();
    EXPECT_GT(ruler().redrawCount(), redraws);
    EXPECT_EQ(ruler().stripPlace(), strip) << "not moved";
    ASSERT_EQ(ruler().record().paragraph.tabs.size(), 1u);
    EXPECT_EQ(ruler().record().paragraph.tabs[0].position, 50 * kPt);

    // The same stops, another indent: reloaded all the same.
    ASSERT_EQ(s()->applyParagraphAttribute(4, 7, 26, 12 * kPt, nullptr), 0);
    const int32_t before = ruler().redrawCount();
    show();
    EXPECT_GT(ruler().redrawCount(), before);
    EXPECT_EQ(ruler().record().paragraph.leftIndent, 12 * kPt);

    s()->textStore()->setSelection(s()->buffer(), 1, 1, false);
    show();
    EXPECT_TRUE(ruler().record().paragraph.tabs.empty());
    EXPECT_EQ(ruler().record().paragraph.leftIndent, 0);

    // Another box, lower on the page: the ruler follows it.
    TextBoxItem* other = putColumnBox(11, u"e\tf");
    other->outline[0] += 200 * kPt;
    other->outline[2] += 200 * kPt;
    flushPendingRecomposition(1);
    show();
    ASSERT_EQ(ruler().record().columnWidth, 180 * kPt);
    EXPECT_GT(ruler().stripPlace().top, strip.top);
}

TEST_F(TabsPaneTest, AClickOnTheStripSetsAStopAsOneStepAndTheTextFollows) {
    const double before = composedX(2);
    click(72);
    EXPECT_EQ(positionsAt(0), std::vector<double>{72});
    EXPECT_EQ(positionsAt(5), std::vector<double>{}) << "only the selected paragraph";
    EXPECT_NEAR(composedX(2), 72, 1e-3) << "the text after the tab starts at the stop";
    EXPECT_NE(before, composedX(2));
    expectOneStep({}, {72});
}

TEST_F(TabsPaneTest, AStopIsDraggedSnappedAndRemovedByDraggingItOff) {
    click(36);
    ASSERT_EQ(positionsAt(0), std::vector<double>{36});
    // Changes of one range in a row fold into one step: each is checked after a fresh start.
    clearUndoAndHistory();
    // Pressing the stop shows it; dragging it moves it to the pointer's tick.
    drag({over(36), over(50), over(90)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{90});
    EXPECT_EQ(text(kTabsPosition), "90");
    EXPECT_EQ(paneValue(pane(), kTabsFirstRadio), 1);
    EXPECT_NEAR(composedX(2), 90, 1e-3);
    expectOneStep({36}, {90});

    // Dragged more than half the strip's height below it and released: removed.
    clearUndoAndHistory();
    drag({over(90), over(90, 20), over(90, 40)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{});
    expectOneStep({90}, {});
    // Dragged off and back within the band before the release: kept where it is dropped.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    show();
    drag({over(90), over(90, 40), over(100)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{100});
}

TEST_F(TabsPaneTest, ARadioChoosesTheKindAndTheFieldsShowAPressedStop) {
    struct Case {
        int16_t radio;
        uint8_t kind;
        uint16_t align;
    };
    const Case cases[] = {{12, 0, '.'}, {13, 1, '.'}, {14, 2, '.'}, {15, 3, '.'}, {16, 3, ','}};
    double at = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        hit(c.radio);
        EXPECT_EQ(paneState(pane(), kTabsAlignCharacter), kItemDisabled) << "only the align-on radio";
        click(at);
        std::vector<TabStop> stops = stopsAt(0);
        auto it = std::find_if(stops.begin(), stops.end(), [&](const TabStop& t) { return t.position == Fixed(at * 65536); });
        ASSERT_NE(it, stops.end());
        EXPECT_EQ(it->kindData[0], c.kind);
        uint16_t align = 0;
        std::memcpy(&align, it->kindData + 2, 2);
        if (c.kind == 3) {
            EXPECT_EQ(align, c.align);
        }
        at += 20;
    }
    // Align on a typed character, with a dot fill.
    hit(17);
    EXPECT_EQ(paneState(pane(), kTabsAlignCharacter), kItemEnabled);
    type(kTabsAlignCharacter, ":x");
    EXPECT_EQ(text(kTabsAlignCharacter), ":");
    type(kTabsFill, ".");
    click(150);
    const std::vector<TabStop> stops = stopsAt(0);
    ASSERT_EQ(stops.size(), 6u);
    const TabStop last = stops.back();
    EXPECT_EQ(last.kindData[0], 3);
    EXPECT_EQ(last.kindData[1], '.');
    uint16_t align = 0;
    std::memcpy(&align, last.kindData + 2, 2);
    EXPECT_EQ(align, ':');

    // Pressing a stop checks its radio and shows its position and fill.
    click(40);
    EXPECT_EQ(paneValue(pane(), 13), 1);
    EXPECT_EQ(paneValue(pane(), 12), 0);
    EXPECT_EQ(text(kTabsPosition), "40");
    EXPECT_EQ(text(kTabsFill), " ");
}

TEST_F(TabsPaneTest, TheEditorsStatesForTheAlignFieldAgreeWithTheRefresh) {
    struct Case {
        uint8_t kind, align;
        int32_t state;
    };
    // An align-on stop on '.' or ',' is the decimal or comma radio's: no character to type.
    const Case cases[] = {{kRulerTabLeft, ':', kItemDisabled},     {kRulerTabDecimal, '.', kItemDisabled},
                          {kRulerTabComma, ',', kItemDisabled},    {kRulerTabAlignOn, '.', kItemDisabled},
                          {kRulerTabAlignOn, ',', kItemDisabled},  {kRulerTabAlignOn, ':', kItemEnabled},
                          {kRulerTabAlignOn, 0xFF, kItemEnabled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << int(c.align));
        TabRulerRecord& rec = ruler().record();
        rec.markerKind = c.kind;
        rec.alignCharacter = c.align;
        DialogItemStates states;
        TabEditorFillStates(rec, states);
        EXPECT_EQ(states, (DialogItemStates{{4, c.state}, {7, c.state}}));
        show();
        EXPECT_EQ(paneState(pane(), 4), c.state);
        EXPECT_EQ(paneState(pane(), kTabsAlignCharacter), c.state);
    }
    // The align-on radio takes a character whatever the record's character is.
    ruler().record().alignCharacter = '.';
    hit(17);
    EXPECT_EQ(paneState(pane(), kTabsAlignCharacter), kItemEnabled);
    EXPECT_EQ(paneState(pane(), 4), kItemEnabled);
    hit(15);
    EXPECT_EQ(paneState(pane(), kTabsAlignCharacter), kItemDisabled);
}

TEST_F(TabsPaneTest, TypedPositionsAreAppliedWithinTheColumnAndClearingOneRemovesIt) {
    type(kTabsPosition, "48");
    EXPECT_EQ(paneState(pane(), kTabsApply), kItemEnabled);
    hit(kTabsApply);
    EXPECT_EQ(positionsAt(0), std::vector<double>{48});
    expectOneStep({}, {48});
    EXPECT_NEAR(composedX(2), 48, 1e-3);

    // Beyond the column: the range message, nothing changes.
    type(kTabsPosition, "181");
    hit(kTabsApply);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kRangeMessage);
    EXPECT_EQ(positionsAt(0), std::vector<double>{48});
    type(kTabsPosition, "abc");
    EXPECT_EQ(paneState(pane(), kTabsApply), kItemDisabled);

    // The stop pressed on the ruler is the one edited: a new position moves it, an empty
    // field removes it.
    click(48);
    type(kTabsPosition, "60");
    hit(kTabsApply);
    EXPECT_EQ(positionsAt(0), std::vector<double>{60});
    click(60);
    type(kTabsPosition, "");
    EXPECT_EQ(positionsAt(0), std::vector<double>{});

    // A stop released on the strip is drawn as the edited position; apply stores it and
    // clears that mark.
    click(70);
    click(70);
    EXPECT_TRUE(ruler().record().flags & kRulerEditedTabShown);
    EXPECT_EQ(ruler().record().markerPosition, 70 * kPt);
    hit(kTabsApply);
    EXPECT_FALSE(ruler().record().flags & kRulerEditedTabShown);
    EXPECT_EQ(ruler().record().markerPosition, 70 * kPt);
    EXPECT_EQ(positionsAt(0), std::vector<double>{70});
}

TEST_F(TabsPaneTest, ClearAllEmptiesTheListAsOneStep) {
    for (double p : {30.0, 60.0, 90.0}) click(p);
    ASSERT_EQ(positionsAt(0), (std::vector<double>{30, 60, 90}));
    clearUndoAndHistory();
    hit(kTabsClearAll);
    expectOneStep({30, 60, 90}, {});
}

TEST_F(TabsPaneTest, AFullTabListRefusesOneMoreWithTheRangeMessage) {
    fillTabList();
    ASSERT_EQ(stopsAt(0).size(), size_t(kRulerTabsMax));
    click(120);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kRangeMessage);
    EXPECT_EQ(stopsAt(0).size(), size_t(kRulerTabsMax)) << "nothing changed";
}

TEST_F(TabsPaneTest, ALockedOrComplexBoxIgnoresPresses) {
    box_->rotation = 30 << 16;
    show();
    click(72);
    EXPECT_EQ(positionsAt(0), std::vector<double>{}) << "a rotated box: the ruler shows but does nothing";
}

TEST_F(TabsPaneTest, TheTabsTabOfThePaletteHostsThePaneAndClosingItLeavesNoRuler) {
    shown_.close();
    ItemPropertyPane* layout = makePaletteLayout(kLayoutTabsTab);
    DialogRecord* dialog = DlgOpenModeless(layout);
    ASSERT_NE(dialog, nullptr);
    TabsPane* tabs = nullptr;
    {
        DlgPaneScope scope(layout);
        tabs = dynamic_cast<TabsPane*>(DlgGetPaneAt(1, 0));
        ASSERT_NE(tabs, nullptr);
        tabs->refresh(kRefreshCurrentItem, 1);
    }
    ASSERT_NE(existingTabRuler(), nullptr);
    EXPECT_EQ(existingTabRuler()->owner(), tabs);
    EXPECT_TRUE(existingTabRuler()->shown());
    DlgClose(dialog);
    EXPECT_EQ(existingTabRuler(), nullptr) << "the ruler goes with its pane";
}

}  // namespace

namespace {

// The story commands take the stops' Handle whole: a reference past 16 bits is no value
// the tab list field could be cut to.
TEST_F(TabsPaneTest, StopsInAHandleWithAReferencePastSixteenBitsAreApplied) {
    std::vector<Handle> filler;
    Handle stops;
    while (!stops) {
        Handle h = HandleNew(int32_t(sizeof(TabStop)));
        ASSERT_TRUE(h);
        if (h.ref() > 0x10000) stops = h;
        else filler.push_back(h);
        ASSERT_LT(filler.size(), 1u << 20);
    }
    const TabStop stop = makeTabStop(kRulerTabRight, ' ', '.', 72 * kPt);
    std::memcpy(*stops, &stop, sizeof stop);
    EXPECT_TRUE(applyAttributeToStory(storyOfTextBox(box_), kParagraphKindBase + kParagraphTabList,
                                      int32_t(stops.ref()), kUndoParagraphValues));
    EXPECT_EQ(positionsAt(0), std::vector<double>{72});
    HandleDispose(stops);
    for (Handle& h : filler) HandleDispose(h);
}

}  // namespace

namespace {

// The paragraph pane owns the ruler while it shows: its indent markers and stops dragged
// there reach the selection, and its fields show the indent dragged.
TEST_F(TabsPaneTest, TheParagraphPaneTakesItsIndentsAndStopsFromTheRuler) {
    shown_.close();
    PaneInLayout<ParagraphPane> paragraph;
    paragraph.open(1);
    {
        DlgPaneScope scope(paragraph.pane);
        paragraph.pane->refresh(kRefreshCurrentItem, 1);
    }
    ASSERT_EQ(ruler().owner(), paragraph.pane);
    CommandStory* story = storyOfTextBox(box_);
    // The left indent's marker lies in the lower half of the band.
    drag({over(0, 4), over(10, 4), over(18, 4)});
    EXPECT_EQ(story->currentValue(kParagraphKindBase + 26), 18 * kPt);
    EXPECT_EQ(paneText(paragraph.pane, kParagraphLeftIndent), "18");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(story->currentValue(kParagraphKindBase + 26), 0) << "one step";
    ASSERT_TRUE(history(a_).redoSteps(1));
    // The right indent's marker at the column's right edge.
    drag({over(180), over(150)});
    EXPECT_EQ(story->currentValue(kParagraphKindBase + 28), 30 * kPt);
    // A stop set, then dragged off.
    drag({over(100)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{100});
    drag({over(100), over(100, 40)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{});
    paragraph.close();
    EXPECT_EQ(existingTabRuler(), nullptr);
}

}  // namespace

namespace {

// The fill field keeps the first two characters typed, but a stop holds one fill byte:
// a two-character fill is refused with the range message rather than cut.
TEST_F(TabsPaneTest, ATwoCharacterFillIsKeptInTheFieldButRefusedForTheStop) {
    type(kTabsFill, "abc");
    EXPECT_EQ(text(kTabsFill), "ab");
    click(72);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kRangeMessage);
    EXPECT_EQ(positionsAt(0), std::vector<double>{});
    type(kTabsFill, "-");
    click(72);
    const std::vector<TabStop> stops = stopsAt(0);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].kindData[1], '-');
}

}  // namespace

namespace {

// Typed positions at the column's edges and past them: those within are applied, the rest
// refused with the range message and nothing changed.
TEST_F(TabsPaneTest, TypedPositionsAtAndPastTheColumnEdges) {
    struct Case {
        const char* typed;
        bool applied;
        double at;
    };
    const Case cases[] = {{"0", true, 0},       {"180", true, 180},     {"180.5", false, 0},
                          {"-1", false, 0},     {"99999999", false, 0}, {"-99999999", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        hit(kTabsClearAll);
        clearUndoAndHistory();
        AlertLogClear();
        type(kTabsPosition, c.typed);
        hit(kTabsApply);
        if (c.applied) {
            EXPECT_EQ(positionsAt(0), std::vector<double>{c.at});
            EXPECT_TRUE(AlertLog().empty());
        } else {
            EXPECT_EQ(positionsAt(0), std::vector<double>{});
            ASSERT_FALSE(AlertLog().empty());
            EXPECT_EQ(AlertLog().back().message, kRangeMessage);
        }
    }
}

// The composed text follows the stops through undo and redo.
TEST_F(TabsPaneTest, TheComposedTextFollowsUndoAndRedo) {
    const double before = composedX(2);
    click(72);
    EXPECT_NEAR(composedX(2), 72, 1e-3);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_NEAR(composedX(2), before, 1e-3);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_NEAR(composedX(2), 72, 1e-3);
}

// A space fill is a space even where the document's default fill is dots, and a stop
// that follows the document's default keeps doing so when it is pressed and dropped.
TEST_F(TabsPaneTest, ASpaceFillStaysASpaceAndADefaultFillStaysTheDefault) {
    ASSERT_NE(currentDocument(), nullptr);
    currentDocument()->defaultTabFillChoice = 1;
    click(72);
    std::vector<TabStop> stops = stopsAt(0);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].kindData[1], ' ');

    hit(kTabsClearAll);
    Handle h = HandleNew(int32_t(sizeof(TabStop)));
    ASSERT_TRUE(h);
    const TabStop byDefault = makeTabStop(kRulerTabLeft, 0, '.', 50 * kPt);
    std::memcpy(*h, &byDefault, sizeof byDefault);
    ASSERT_EQ(s()->applyParagraphAttribute(0, 1, kParagraphTabList, int32_t(h.ref()), nullptr), 0);
    HandleDispose(h);
    show();
    drag({over(50), over(60)});
    stops = stopsAt(0);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].position, 60 * kPt);
    EXPECT_EQ(stops[0].kindData[1], 0) << "still the document's default";
    EXPECT_EQ(text(kTabsFill), " ");
}

}  // namespace

namespace {

// A radio clicked while a pressed stop is shown changes that stop's kind in place; stops
// dragged past the column's edges stop at them.
TEST_F(TabsPaneTest, ARadioChangesThePressedStopAndDragsStopAtTheColumnEdges) {
    click(40);
    click(40);
    ASSERT_EQ(text(kTabsPosition), "40");
    hit(14);
    std::vector<TabStop> stops = stopsAt(0);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].kindData[0], kRulerTabRight);
    EXPECT_EQ(stops[0].position, 40 * kPt);

    drag({over(40), over(120), over(400)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{180}) << "the column's right edge";
    click(100);
    drag({over(100), over(50), over(-50)});
    EXPECT_EQ(positionsAt(0), (std::vector<double>{0, 180})) << "the column's left edge";
}

}  // namespace

namespace {

// A column whose right edge lies at the largest page coordinate: the strip's edges stay
// within their 16-bit fields rather than wrapping round.
TEST_F(TabsPaneTest, AStripAtTheFarRightOfThePageKeepsItsEdgesInRange) {
    const Fixed outline[5] = {101 * kPt, 32567 * kPt, 201 * kPt, kFixedMax, 0};
    std::copy_n(outline, 5, box_->outline);
    box_->textInsets = {{0, 0, 0, 0}};
    show();
    const IntRect strip = ruler().stripPlace();
    EXPECT_GT(strip.right, strip.left);
    EXPECT_GE(strip.right, 32760);
    EXPECT_GT(ruler().pixelOfPosition(kFixedMax), 0);
}

}  // namespace

namespace {

// A tab dragged from an alignment radio onto the text box: the pointer goes down on the
// radio, moves over the box and is released there.
class TabDragTest : public TabsPaneTest {
protected:
    // The screen point over the box at a position from the column's left edge (111 points).
    static SysPoint overBox(double fromColumn) { return {int32_t(111 + fromColumn), 150}; }
    void dragRadio(int16_t radio, const std::vector<SysPoint>& points) {
        scriptDrag(points);
        DlgPaneScope scope(pane());
        DlgDragItem(radio);
    }
    uint8_t kindAt(Fixed position) {
        for (const TabStop& t : stopsAt(0))
            if (t.position == position) return t.kindData[0];
        return 0xFF;
    }
};

TEST_F(TabDragTest, ARadioDraggedIntoTheColumnAddsAStopOfItsKindAsOneStep) {
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(30), overBox(45), overBox(60)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{60});
    EXPECT_EQ(kindAt(60 * kPt), kRulerTabLeft);
    EXPECT_EQ(pane()->draggedRadio, -1);
    EXPECT_NEAR(composedX(2), 60, 1e-3);
    expectOneStep({}, {60});
    EXPECT_NEAR(composedX(2), 60, 1e-3) << "redone";

    // The right-aligned radio, dragged onto the stop just made: the stop takes its kind.
    clearUndoAndHistory();
    dragRadio(kTabsFirstRadio + 2, {{400, 400}, overBox(100), overBox(60)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{60});
    EXPECT_EQ(kindAt(60 * kPt), kRulerTabRight);
    EXPECT_EQ(paneValue(pane(), kTabsFirstRadio + 2), 1);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(kindAt(60 * kPt), kRulerTabLeft) << "undone in one step";
}

TEST_F(TabDragTest, ADragThatEndsOutsideTheColumnChangesNothing) {
    click(36);
    clearUndoAndHistory();
    // Over the column, then past its right edge, released there.
    dragRadio(kTabsFirstRadio + 1, {{400, 400}, overBox(80), overBox(181), overBox(300)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{36});
    EXPECT_EQ(text(kTabsPosition), "");
    EXPECT_FALSE(history(a_).canUndo()) << "no undo step";
    // Past the left edge.
    dragRadio(kTabsFirstRadio + 1, {{400, 400}, overBox(20), overBox(-1)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{36});
    EXPECT_FALSE(history(a_).canUndo());
    // Out and back in: the stop is dropped where the pointer is released.
    dragRadio(kTabsFirstRadio + 1, {{400, 400}, overBox(-40), overBox(500), overBox(180)});
    EXPECT_EQ(positionsAt(0), (std::vector<double>{36, 180})) << "the column's right edge";
    EXPECT_EQ(kindAt(180 * kPt), kRulerTabCentre);
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(0)});
    EXPECT_EQ(positionsAt(0), (std::vector<double>{0, 36, 180})) << "the column's left edge";
}

TEST_F(TabDragTest, TheDroppedStopIsTheOneTheFieldsEdit) {
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(30), overBox(45), overBox(60)});
    const TabRulerRecord& rec = ruler().record();
    EXPECT_EQ(positionsAt(0), std::vector<double>{60});
    EXPECT_EQ(text(kTabsPosition), "60");
    EXPECT_EQ(paneState(pane(), kTabsApply), kItemEnabled);
    EXPECT_EQ(pane()->editingTab, 1);
    EXPECT_EQ(rec.markerPosition, 60 * kPt);
    EXPECT_TRUE(rec.flags & kRulerEditedTabShown) << "the edited position is drawn on the ruler";
    EXPECT_NEAR(composedX(2), 60, 1e-3);
    expectOneStep({}, {60});
    EXPECT_NEAR(composedX(2), 60, 1e-3) << "redone";

    // A typed position moves the dropped stop rather than adding one, as one step.
    clearUndoAndHistory();
    type(kTabsPosition, "90");
    hit(kTabsApply);
    EXPECT_NEAR(composedX(2), 90, 1e-3);
    expectOneStep({60}, {90});
    EXPECT_NEAR(composedX(2), 90, 1e-3) << "redone";
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_NEAR(composedX(2), 60, 1e-3) << "undone";
}

TEST_F(TabDragTest, EscapeDuringTheDragChangesNothing) {
    click(36);
    const double at = composedX(2);
    ASSERT_NEAR(at, 36, 1e-3);
    const auto dragThenEscape = [&](double from, double to) {
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, {400, 400}, kButtonLeft, 0, {}},
                        {t + 40, overBox(from), kButtonLeft, 0, {}},
                        {t + 80, overBox(to), kButtonLeft, 0, {}},
                        {t + 120, overBox(to), kButtonLeft, 0, {VK_ESCAPE}},
                        {t + 160, overBox(to), 0, 0, {}}});
        DlgPaneScope scope(pane());
        DlgDragItem(kTabsFirstRadio + 2);
    };
    // Within the column, and onto the stop there.
    for (double to : {80.0, 36.0}) {
        dragThenEscape(20, to);
        EXPECT_EQ(positionsAt(0), std::vector<double>{36}) << to;
        EXPECT_EQ(kindAt(36 * kPt), kRulerTabLeft) << to;
        EXPECT_EQ(text(kTabsPosition), "") << to;
        EXPECT_EQ(paneState(pane(), kTabsApply), kItemDisabled) << to;
        EXPECT_EQ(ruler().record().markerPosition, kNoRulerPosition) << to;
        EXPECT_FALSE(ruler().record().flags & (kRulerEditedTabShown | kRulerMarkerHeld)) << to;
        EXPECT_NEAR(composedX(2), at, 1e-3) << to;
    }
    // The click is still the only step.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(positionsAt(0), std::vector<double>{});
    EXPECT_FALSE(history(a_).canUndo()) << "Escape left no undo step";
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_NEAR(composedX(2), at, 1e-3);
    // A later drag still lands.
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(100)});
    EXPECT_EQ(positionsAt(0), (std::vector<double>{36, 100}));
}

TEST_F(TabDragTest, AFullListRefusesTheDraggedStop) {
    fillTabList();
    clearUndoAndHistory();
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(120)});
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, kRangeMessage);
    EXPECT_EQ(stopsAt(0).size(), size_t(kRulerTabsMax)) << "nothing changed";
    EXPECT_FALSE(history(a_).canUndo());
}

TEST_F(TabDragTest, AZeroWidthColumnTakesAStopOnlyAtItsEdge) {
    box_->textInsets = {{100 * kPt, 100 * kPt, 100 * kPt, 100 * kPt}};
    flushPendingRecomposition(1);
    show();
    ASSERT_EQ(ruler().record().columnWidth, 0);
    const double left = ruler().columnLeft() / 65536.0 - 111;
    ASSERT_EQ(left, 90);
    for (double off : {-1.0, 1.0}) {
        dragRadio(kTabsFirstRadio, {{400, 400}, overBox(left + off)});
        EXPECT_EQ(positionsAt(0), std::vector<double>{}) << "outside the column: " << off;
    }
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(left)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{0});
}

TEST_F(TabDragTest, ARotatedBoxOrADisabledRadioTakesNoDraggedStop) {
    box_->rotation = 30 << 16;
    show();
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(60)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{}) << "a rotated box";
    EXPECT_FALSE(history(a_).canUndo());
    box_->rotation = 0;
    show();
    {
        DlgPaneScope scope(pane());
        DlgSetItemState(kTabsFirstRadio, kItemDisabled);
    }
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(60)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{}) << "a disabled radio";
}

TEST_F(TabDragTest, TheStopLandsUnderThePointerInAScrolledOrZoomedView) {
    LayoutView own(int32_t(layoutId()), &layout());
    FrontViewScope front(&own);
    LayoutView* view = frontLayoutView();
    ASSERT_EQ(view, &own);
    show();
    // Scrolled 50 pixels to the right: the pointer at window pixel 121 is over page point
    // 171, 60 points into the column.
    view->horizontalScroll = 50;
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(80), {int32_t(111 + 60 - 50), 150}});
    EXPECT_EQ(positionsAt(0), std::vector<double>{60}) << "scrolled";
    view->horizontalScroll = 0;
    // At 200 %: page point 151 (40 into the column) is window pixel 302.
    view->setViewScale(2 * kFixedOne);
    show();
    dragRadio(kTabsFirstRadio + 2, {{400, 400}, {2 * (111 + 30), 150}, {2 * (111 + 40), 150}});
    EXPECT_EQ(positionsAt(0), (std::vector<double>{40, 60})) << "zoomed";
    EXPECT_EQ(kindAt(40 * kPt), kRulerTabRight);
}

TEST_F(TabDragTest, TheStripFollowsTheViewsScrollBandAndScale) {
    LayoutView own(int32_t(layoutId()), &layout());
    FrontViewScope front(&own);
    own.setViewScale(kFixedOne);
    ASSERT_GT(own.rowHeight, 0);
    show();
    const IntRect still = ruler().stripPlace();
    EXPECT_EQ(still.left, 110);
    EXPECT_EQ(still.bottom, 101);
    // Scrolled right and down, the strip moves with the page under it.
    own.horizontalScroll = 50;
    own.verticalScroll = 40;
    show();
    EXPECT_EQ(ruler().stripPlace().left, 110 - 50);
    EXPECT_EQ(ruler().stripPlace().right, still.right - 50);
    EXPECT_EQ(ruler().stripPlace().bottom, 101 - 40);
    // Scrolled past the strip's top, it stays at the visible top.
    own.verticalScroll = 90;
    show();
    EXPECT_EQ(ruler().stripPlace().top, viewVisibleRect(own).top);
    // At 200 %, from the band's origin (where the view draws the page).
    own.horizontalScroll = 0;
    own.verticalScroll = 0;
    own.setViewScale(2 * kFixedOne);
    show();
    IntPoint origin{};
    pageOriginInView(own, 1, &origin);
    EXPECT_EQ(ruler().stripPlace().left, origin.h + 2 * 111 - 1);
    EXPECT_EQ(ruler().stripPlace().bottom, origin.v + 2 * 101);
}

TEST_F(TabDragTest, TheGuideLineFollowsThePointerAndIsGoneAfterTheDrag) {
    TestWindow window;
    DrawingPort* port = nullptr;
    window.open(400, 300, port);
    ASSERT_NE(port, nullptr);
    struct OwnPort {
        DrawingPort* port;
        ~OwnPort() { PortDispose(port); }
    } ownPort{port};
    LayoutView own(int32_t(layoutId()), &layout());
    own.setPort(port);
    FrontViewScope front(&own);
    const auto column = [&](int32_t x) {
        std::vector<ColorRef> out;
        for (int32_t y = 0; y < 300; ++y) out.push_back(GetPixel(port->dc, x, y));
        return out;
    };
    const std::vector<ColorRef> blank = column(171);
    // Drawn once, the line inverts its column of the view; drawn again, it is gone.
    drawViewGuideLine({&own, 0, {150 * kPt, 171 * kPt}, kGuideLineVertical});
    std::vector<ColorRef> drawn = column(171);
    EXPECT_NE(drawn, blank);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), drawn[150]), 300) << "the full height";
    EXPECT_EQ(column(170), blank) << "one pixel wide";
    drawViewGuideLine({&own, 0, {150 * kPt, 171 * kPt}, kGuideLineVertical});
    EXPECT_EQ(column(171), blank);
    // Scrolled, the line stands at the page point's pixel.
    own.horizontalScroll = 50;
    drawViewGuideLine({&own, 0, {0, 171 * kPt}, kGuideLineVertical});
    EXPECT_NE(column(121), blank);
    drawViewGuideLine({&own, 0, {0, 171 * kPt}, kGuideLineVertical});
    own.horizontalScroll = 0;

    // The drag leaves no line behind, dropped or cancelled.
    show();
    dragRadio(kTabsFirstRadio, {{400, 400}, overBox(30), overBox(45), overBox(60)});
    EXPECT_EQ(positionsAt(0), std::vector<double>{60});
    for (int32_t x : {111 + 30, 111 + 45, 111 + 60}) EXPECT_EQ(column(x), blank) << x;

    // Zoomed and scrolled: the line stands at the page point's pixel, and no drag, dropped
    // or cancelled with Escape, leaves a pixel of the port changed.
    const auto wholePort = [&] {
        std::vector<ColorRef> out;
        for (int32_t x = 0; x < 400; ++x) {
            const std::vector<ColorRef> c = column(x);
            out.insert(out.end(), c.begin(), c.end());
        }
        return out;
    };
    const std::vector<ColorRef> before = wholePort();
    own.setViewScale(2 * kFixedOne);
    own.horizontalScroll = 100;
    drawViewGuideLine({&own, 0, {0, 151 * kPt}, kGuideLineVertical});
    EXPECT_NE(column(2 * 151 - 100), blank) << "zoomed and scrolled";
    EXPECT_EQ(column(2 * 151 - 100 - 1), blank);
    drawViewGuideLine({&own, 0, {0, 151 * kPt}, kGuideLineVertical});
    EXPECT_EQ(wholePort(), before);
    show();
    const auto atZoom = [](double fromColumn) { return SysPoint{int32_t(2 * (111 + fromColumn) - 100), 150}; };
    dragRadio(kTabsFirstRadio + 1, {{400, 400}, atZoom(20), atZoom(25), {399, 150}, atZoom(40)});
    EXPECT_EQ(wholePort(), before) << "dropped";
    EXPECT_EQ(positionsAt(0), (std::vector<double>{40, 60}));
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, {400, 400}, kButtonLeft, 0, {}},
                    {t + 40, atZoom(10), kButtonLeft, 0, {}},
                    {t + 80, atZoom(15), kButtonLeft, 0, {VK_ESCAPE}},
                    {t + 120, atZoom(15), 0, 0, {}}});
    {
        DlgPaneScope scope(pane());
        DlgDragItem(kTabsFirstRadio);
    }
    EXPECT_EQ(wholePort(), before) << "cancelled";
    EXPECT_EQ(positionsAt(0), (std::vector<double>{40, 60}));
}

}  // namespace
namespace {

// A stop the story could not take (its memory refused) leaves the ruler showing the
// paragraph's own stops, at once and after a refresh at the same place; so does an
// indent the story refused.
TEST_F(TabsPaneTest, AChangeTheStoryRefusesLeavesTheRulerShowingTheParagraph) {
    MemoryFailAllocation(1, true);
    click(72);
    MemoryFailAllocation(0, false);
    EXPECT_EQ(positionsAt(0), std::vector<double>{});
    EXPECT_TRUE(ruler().record().paragraph.tabs.empty()) << "the refused stop is taken off the ruler";
    // The ruler's own indent moved without the story taking it: the next refresh shows
    // the paragraph's again without moving the ruler.
    const IntRect strip = ruler().stripPlace();
    ruler().record().paragraph.leftIndent = 30 * kPt;
    show();
    EXPECT_EQ(ruler().record().paragraph.leftIndent, 0);
    EXPECT_EQ(ruler().stripPlace(), strip);
}

}  // namespace
