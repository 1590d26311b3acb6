// The geometry pane in a layout of the palette, driven as a user would: the layout passes
// refreshes and commits on to the pane in its holder, the pane shows the current item's
// values and applies what was typed, with undo.
#include "panes/geometry_pane.h"

#include <cmath>

#include "panes/line_point_pane.h"
#include "panes/ruler_coordinates.h"

#include "items/current_item.h"
#include "panes/geometry_values.h"
#include "panes/item_pane.h"
#include "panes/tests/pane_test_support.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "items/item_property_tables.h"
#include "items/item_accessors.h"
#include "items/anchored_items.h"
#include "items/text_box_item.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

// A layout whose holder 1 shows the geometry pane and holder 2 an empty sub-pane that
// counts what reaches it.
class CountingSubPane final : public ItemPropertySubPane {
public:
    CountingSubPane() : ItemPropertySubPane(kEmptySubPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override {
        return event.code == kDlgEventTitle ? describe(event) : ItemPropertySubPane::handleEvent(event);
    }
    void refresh(int16_t code, int16_t force) override { last = {code, force}, ++refreshes; }
    void commit() override { ++commits; }
    void focus(int16_t mode) override { ++focuses; }
    std::pair<int16_t, int16_t> last{};
    int refreshes = 0, commits = 0, focuses = 0;
};

class GeometryPaneTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        layoutPane_ = new ItemPropertyPane;
        dialog_ = DlgOpenModeless(layoutPane_);
        ASSERT_NE(dialog_, nullptr);
        DlgPaneScope scope(layoutPane_);
        geometry_ = new GeometryPane;
        counting_ = new CountingSubPane;
        ASSERT_EQ(DlgAddPane(1, geometry_), 0);
        ASSERT_EQ(DlgAddPane(2, counting_), 0);
        ASSERT_EQ(DlgAddPane(2, new EmptySubPane), 0) << "a hidden pane of holder 2";
        line_ = new LinePointPane;
        ASSERT_EQ(DlgAddPane(3, line_), 0);
        DlgSetPane(1, 0);
        DlgSetPane(2, 0);
        DlgSetPane(3, 0);
    }
    void TearDown() override {
        DlgClose(dialog_);
        PaneLayoutTest::TearDown();
    }
    ItemObject* current() {
        const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
        return storeCurrentItem(box(0, 10, top, left, top + 40 * kPt, left + 80 * kPt));
    }
    std::string field(int16_t item, DialogPane* pane = nullptr) {
        DlgPaneScope scope(pane ? pane : geometry_);
        return DlgGetItemText(item);
    }
    int32_t state(int16_t item) {
        DlgPaneScope scope(geometry_);
        return DlgGetItemState(item);
    }
    void type(int16_t item, const std::string& text, DialogPane* pane = nullptr) {
        DlgPaneScope scope(pane ? pane : geometry_);
        DlgSetItemText(item, text);
    }
    ItemPropertyPane* layoutPane_ = nullptr;
    DialogRecord* dialog_ = nullptr;
    GeometryPane* geometry_ = nullptr;
    CountingSubPane* counting_ = nullptr;
    LinePointPane* line_ = nullptr;
};

TEST_F(GeometryPaneTest, TheLayoutPassesRefreshesOnWithTheirForce) {
    ItemObject* item = current();
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    EXPECT_EQ(counting_->last, (std::pair<int16_t, int16_t>{-2, 1})) << "a new item is always shown";
    EXPECT_EQ(layoutPane_->shownItemId, item->itemId);
    layoutPane_->activeFlag = 1;
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    EXPECT_EQ(counting_->last, (std::pair<int16_t, int16_t>{-2, 0})) << "unchanged while the pane is active";
    layoutPane_->refresh(kRefreshCurrentItem, 1);
    EXPECT_EQ(counting_->last.second, 1) << "refresh flags force it";
    EXPECT_EQ(layoutPane_->activeFlag, 1) << "and the layout's own flag comes back";
    layoutPane_->refresh(1005, 0);
    EXPECT_EQ(counting_->last, (std::pair<int16_t, int16_t>{5, 1})) << "1005 is 5, forced";
    {
        DialogEvent forget{kDlgEventPaneHidden};
        layoutPane_->handleEvent(forget);
    }
    EXPECT_EQ(layoutPane_->shownItemId, 0) << "event 23 forgets the item";

    storeCurrentItem(nullptr);
    layoutPane_->commit();
    EXPECT_EQ(counting_->commits, 0) << "not the item last shown";
    EXPECT_EQ(layoutPane_->activeFlag, 0);
    layoutPane_->focus(1);
    EXPECT_EQ(counting_->focuses, 1) << "focus reaches each pane of a holder, hidden ones too";
}

TEST_F(GeometryPaneTest, ShowsTheItemAndAppliesWhatWasTyped) {
    ItemObject* item = current();
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    EXPECT_EQ(field(kGeometryX), "50");
    EXPECT_EQ(field(kGeometryY), "100");
    EXPECT_EQ(field(kGeometryWidth), "80");
    EXPECT_EQ(field(kGeometryHeight), "40");
    EXPECT_EQ(state(kGeometryX), kItemEnabled);
    EXPECT_TRUE(state(kGeometryColumns) & kItemHidden) << "columns only for text boxes";
    EXPECT_TRUE(state(kGeometryRadius) & kItemHidden) << "radius only for picture boxes";

    const std::string before = serialise();
    type(kGeometryX, "12");
    type(kGeometryHeight, "");  // left blank: kept
    type(kGeometryAngle, "360");
    layoutPane_->commit();
    const GeometryValues v = itemGeometryValues(item);
    EXPECT_EQ(v.x, 12 * kPt);
    EXPECT_EQ(v.height, 40 * kPt);
    EXPECT_EQ(v.angle, 0) << "360 is no turn";
    expectUndoRedoCycles(before, 2);

    item = storeCurrentItem(this->item(10));
    item->moveLock.registry.lockedFlag = 1;
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    EXPECT_EQ(state(kGeometryX), kItemDisabled) << "the move lock holds the position";
    EXPECT_EQ(state(kGeometryWidth), kItemEnabled);
    layoutPane_->refresh(kRefreshNothing, 0);
    EXPECT_TRUE(state(kGeometryWidth) & kItemHidden) << "nothing selected";
}

// A module's property record holds single fields of the item: width and height (bits 0
// and 1 of its first word), the angle (bit 2), the corner radius (bit 16); a text box's
// own record holds its columns (bit 0 of words[2]). Other fields stay free.
TEST_F(GeometryPaneTest, PropertyRecordsHoldTheirFields) {
    initItemPropertyTable();
    initTextBoxPropertyTable();
    struct Case {
        uint8_t kind;
        uint32_t itemBits, boxBits;
        int16_t held;
        const char* why;
    };
    const Case cases[] = {
        {kItemPictureBox, kPropertyTrackBit0, 0, kGeometryWidth, "bit 0: the width"},
        {kItemPictureBox, kPropertyTrackBit1, 0, kGeometryHeight, "bit 1: the height"},
        {kItemPictureBox, kPropertyLocksAngle, 0, kGeometryAngle, "bit 2: the angle"},
        {kItemPictureBox, kPropertyLocksCornerRadius, 0, kGeometryRadius, "bit 16: the radius"},
        {kItemTextBox, 0, kTextBoxLocksColumns, kGeometryColumns, "a text box's columns"},
        {kItemPictureBox, 0, 0, 0, "no bits: all free"},
    };
    const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemPropertyRecord record{};
        record.firstWord = c.itemBits;
        TextBoxPropertyRecord boxRecord{};
        boxRecord.words[2] = c.boxBits;
        // An item of the kind's own class.
        ItemObject* item = put(0, c.kind, id++);
        item->rotation = 0;
        item->outline[0] = top, item->outline[1] = left, item->outline[2] = top + 40 * kPt, item->outline[3] = left + 80 * kPt;
        item->shapeCode = 5;
        item->propertyIndex = static_cast<int16_t>(appendItemPropertyRecord(&record));
        ASSERT_GT(item->propertyIndex, 0);
        if (auto* text = dynamic_cast<TextBoxItem*>(item)) text->textBoxPropertyIndex = static_cast<int16_t>(appendTextBoxPropertyRecord(&boxRecord));
        storeCurrentItem(item);
        layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
        const bool textBox = c.kind == kItemTextBox;
        for (int16_t field : {kGeometryX, kGeometryY, kGeometryWidth, kGeometryHeight, kGeometryAngle,
                              textBox ? kGeometryColumns : kGeometryRadius})
            EXPECT_EQ(state(field), field == c.held ? kItemDisabled : kItemEnabled) << field;
    }
    storeCurrentItem(nullptr);
    freeTextBoxPropertyTable();
    freeItemPropertyTable();
}

// An anchored item shows the alignment radios instead of its position: the one chosen is
// its alignment flag, a click on the other sets it as one undo step, and a click on the
// chosen one changes nothing.
TEST_F(GeometryPaneTest, AnAnchoredItemsAlignmentRadiosSetItsFlagWithUndo) {
    ItemObject* item = current();
    auto hit = [&](int16_t radio) {
        DlgPaneScope scope(geometry_);
        DialogEvent e;
        e.code = kDlgEventItemHit;
        e.item = radio;
        e.detail = kHitClick;
        return geometry_->handleEvent(e);
    };
    auto value = [&](int16_t radio) {
        DlgPaneScope scope(geometry_);
        return DlgGetItemValue(radio);
    };
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    EXPECT_TRUE(state(kGeometryAlignSet) & kItemHidden) << "an item of its own: no radios";
    item->anchorNumber = 3;
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    EXPECT_TRUE(state(kGeometryX) & kItemHidden);
    EXPECT_EQ(state(kGeometryAlignSet), kItemEnabled);
    EXPECT_EQ(value(kGeometryAlignClear), 1) << "the flag is clear";
    const std::string before = serialise();
    EXPECT_EQ(hit(kGeometryAlignClear), 1);
    EXPECT_EQ(serialise(), before) << "the chosen radio changes nothing";
    EXPECT_EQ(hit(kGeometryAlignSet), 1);
    EXPECT_TRUE(isAnchoredWithFlag2(item));
    EXPECT_EQ(value(kGeometryAlignSet), 1);
    EXPECT_EQ(value(kGeometryAlignClear), 0);
    expectUndoRedoCycles(before, 2);
    item->editLock.registry.lockedFlag = 1;
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    EXPECT_EQ(state(kGeometryAlignSet), kItemDisabled) << "the edit lock holds the alignment";
    item->editLock.registry.lockedFlag = 0;
    // So does the record of the text box that holds the item in its text: bit 2 of its
    // first word; another bit leaves the radios free.
    initTextBoxPropertyTable();
    auto* host = dynamic_cast<TextBoxItem*>(put(0, kItemTextBox, 11));
    ASSERT_NE(host, nullptr);
    host->anchoredCount = 1;
    ASSERT_EQ(outermostAnchorHost(item), host);
    for (uint32_t bits : {kTextBoxLocksAlignment, kTextBoxLocksColumns}) {
        SCOPED_TRACE(bits);
        TextBoxPropertyRecord hostRecord{};
        hostRecord.words[0] = bits;
        host->textBoxPropertyIndex = static_cast<int16_t>(appendTextBoxPropertyRecord(&hostRecord));
        ASSERT_GT(host->textBoxPropertyIndex, 0);
        layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
        for (int16_t radio : {kGeometryAlignSet, kGeometryAlignClear})
            EXPECT_EQ(state(radio), bits == kTextBoxLocksAlignment ? kItemDisabled : kItemEnabled) << radio;
    }
    host->anchoredCount = 0;
    freeTextBoxPropertyTable();
    item->anchorNumber = 0;
}

// A position or size typed beyond the fields' limits is refused with the range alert and
// changes nothing; the angle field's limits still keep a wild angle out.
TEST_F(GeometryPaneTest, ValuesTypedBeyondTheLimitsAreRefusedWithAnAlert) {
    ItemObject* item = current();
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    const std::string before = serialise();
    struct Case {
        int16_t field;
        const char* text;
        int32_t message;
    };
    for (const Case& c : {Case{kGeometryX, "3500", kBeyondLimitAcrossMessage}, Case{kGeometryY, "-3500", kBeyondLimitDownMessage},
                          Case{kGeometryWidth, "3500", kBeyondLimitAcrossMessage}, Case{kGeometryHeight, "0", kMinimumHeightMessage}}) {
        SCOPED_TRACE(c.text);
        AlertLogClear();
        layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
        type(c.field, c.text);
        layoutPane_->commit();
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog().back().message, c.message);
        EXPECT_EQ(serialise(), before);
    }
    AlertLogClear();
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    type(kGeometryAngle, "400");
    layoutPane_->commit();
    EXPECT_EQ(ItemGetRotation(item), 0);
}

// While the user types into the layout, a refresh of the same item keeps what was typed
// in the geometry and line point panes; a forced one shows the item again.
TEST_F(GeometryPaneTest, AnUnforcedRefreshKeepsWhatWasTyped) {
    current();
    {
        DlgPaneScope scope(layoutPane_);
        DlgSetPane(3, 0);
    }
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    type(kGeometryX, "12");
    layoutPane_->activeFlag = 1;
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    EXPECT_EQ(field(kGeometryX), "12");
    layoutPane_->refresh(kRefreshCurrentItem, 1);
    EXPECT_EQ(field(kGeometryX), "50");

    storeCurrentItem(line(0, 11, {kPasteboard + 51 * kPt, pageLeft(0) + 101 * kPt},
                          {kPasteboard + 151 * kPt, pageLeft(0) + 201 * kPt}));
    layoutPane_->activeFlag = 0;
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    const std::string shown = field(kLineFields[0], line_);
    type(kLineFields[0], "7", line_);
    layoutPane_->activeFlag = 1;
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    EXPECT_EQ(field(kLineFields[0], line_), "7");
    layoutPane_->refresh(kRefreshCurrentItem, 1);
    EXPECT_EQ(field(kLineFields[0], line_), shown);
}

// A line from (100, 50) to (200, 150) in user coordinates, in each mode.
TEST_F(GeometryPaneTest, TheLinePointPaneShowsAndMovesTheLineInEachMode) {
    const FixedPoint a{kPasteboard + kPt + 100 * kPt, pageLeft(0) + kPt + 50 * kPt};
    ItemObject* l = storeCurrentItem(line(0, 10, a, {a.v + 100 * kPt, a.h + 100 * kPt}));
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    EXPECT_EQ(field(1, line_), "50");
    EXPECT_EQ(field(3, line_), "100");
    EXPECT_EQ(field(5, line_), "150");
    EXPECT_EQ(field(8, line_), "200");

    const std::string before = serialise();
    type(5, "160", line_);
    type(3, "", line_);  // blank: kept
    layoutPane_->commit();
    Fixed v[kLineValueCount] = {};
    lineValues(l, 0, v, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(v[kLineSecondX], 160 * kPt);
    EXPECT_EQ(v[kLineFirstY], 100 * kPt);
    expectUndoRedoCycles(before, 2);

    l = storeCurrentItem(item(10));
    line_->mode = 1;
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    const std::string moved = serialise();
    type(8, "50", line_);  // the length, from the first point along the angle
    layoutPane_->commit();
    lineValues(l, 1, v, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_NEAR(v[kLineLength] / 65536.0, 50.0, 0.01);
    EXPECT_EQ(v[kLineFirstX], 50 * kPt) << "the first point stays";
    expectUndoRedoCycles(moved, 1);

    l = storeCurrentItem(item(10));
    line_->mode = 2;
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    lineValues(l, 2, v, nullptr, nullptr, nullptr, false, nullptr);
    const Fixed length = v[kLineLength];
    type(1, "0", line_);  // the midpoint to x 0: the line moves as it is
    layoutPane_->commit();
    lineValues(l, 2, v, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(v[kLineMidX], 0);
    EXPECT_EQ(v[kLineLength], length);

    // A mode outside 0 to 3 is reported and read as mode 0.
    Fixed shown[4] = {kBlankField, kBlankField, kBlankField, kBlankField};
    uint8_t changed[4] = {};
    EXPECT_FALSE(applyLineValues(l, 7, shown, true, v, changed));
    EXPECT_EQ(lastErrorCode(), kApiOutOfRange);

    l->moveLock.registry.lockedFlag = 1;
    shown[0] = 0;
    EXPECT_FALSE(applyLineValues(l, 0, shown, true, v, changed)) << "the move lock holds the line";
    l->moveLock.registry.lockedFlag = 0;
}

// Which fields of the line point pane the line's locks hold, mode by mode: the move and the
// resize lock both end points of mode 0; in modes 1 to 3 the move lock the point and the
// angle, the edit lock the angle, the resize lock the length. A held value typed anyway
// is not applied; a free one is.
TEST_F(GeometryPaneTest, TheLinesLocksHoldTheirFieldsInEachMode) {
    const FixedPoint a{kPasteboard + kPt + 100 * kPt, pageLeft(0) + kPt + 50 * kPt};
    ItemObject* l = storeCurrentItem(line(0, 10, a, {a.v + 100 * kPt, a.h + 100 * kPt}));
    enum Lock { kMove, kResize, kEdit };
    struct Case {
        Lock lock;
        int16_t mode;
        bool held[4];  // items 1, 3, 5 and 8
    };
    const Case cases[] = {
        {kMove, 0, {true, true, true, true}},   {kResize, 0, {true, true, true, true}},
        {kEdit, 0, {false, false, false, false}}, {kMove, 1, {true, true, true, false}},
        {kResize, 2, {false, false, false, true}}, {kEdit, 3, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lock " << c.lock << ", mode " << c.mode);
        ItemLock& lock = c.lock == kMove ? l->moveLock : c.lock == kResize ? l->resizeLock : l->editLock;
        lock.registry.lockedFlag = 1;
        line_->mode = c.mode;
        layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
        for (int16_t i = 0; i < 4; ++i) {
            EXPECT_EQ(paneState(line_, kLineFields[i]), c.held[i] ? kItemDisabled : kItemEnabled) << kLineFields[i];
            // One value typed: taken only when it is free.
            Fixed v[kLineValueCount] = {};
            uint8_t changed[4] = {};
            applyLineValues(l, c.mode, nullptr, false, v, changed);
            Fixed shown[4] = {kBlankField, kBlankField, kBlankField, kBlankField};
            shown[i] = v[lineSlot(c.mode, i).value] + (lineSlot(c.mode, i).value == kLineAngle ? 10 * kFixedOne : 5 * kPt);
            EXPECT_EQ(applyLineValues(l, c.mode, shown, true, v, changed), !c.held[i]) << kLineFields[i];
        }
        lock.registry.lockedFlag = 0;
    }
}

}  // namespace

namespace {

// Values typed into the pane for a group: a size maps its members and a turn that would
// make its large member reach further than any item may is refused with an alert and
// the group as it was; a turn it can take is one undo step, undone and redone whole.
TEST_F(GeometryPaneTest, ValuesTypedForAGroupAreTriedOnItsMembersFirst) {
    GroupItem* g = groupOfTwo(38, 78);
    storeCurrentItem(g);
    layoutPane_->refresh(kRefreshCurrentItem, 0);
    ASSERT_EQ(field(kGeometryWidth), "80");

    type(kGeometryX, "-30");
    type(kGeometryY, "-30");
    type(kGeometryWidth, "3400");
    type(kGeometryHeight, "3400");
    layoutPane_->commit();
    ASSERT_EQ(itemGeometryValues(item(20)).width, 3400 * kPt);

    const std::string big = serialise();
    AlertLogClear();
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    type(kGeometryAngle, "45");
    layoutPane_->commit();
    EXPECT_EQ(serialise(), big) << "no member moved or turned";
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, kTrackLeftLimit * 1000 + 256 + 9);

    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    type(kGeometryWidth, "80");
    type(kGeometryHeight, "40");
    layoutPane_->commit();
    const std::string small = serialise();
    layoutPane_->refresh(kRefreshCurrentItem + kRefreshForced, 0);
    type(kGeometryAngle, "45");
    layoutPane_->commit();
    EXPECT_EQ(ItemGetRotation(item(20)), 45 * kPt);
    expectUndoRedoCycles(small, 1);
}

}  // namespace
