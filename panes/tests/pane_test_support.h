// A layout for the pane tests: one open layout with a 36-point pasteboard left of and above letter
// pages 612 points wide, spreads of a chosen page count, and plain boxes and lines placed
// by their stored corners.
#pragma once

#include <optional>
#include <string>

#include "colour/ui/colour_popup_lists.h"
#include "document/layout_view.h"
#include "modules/app_preferences.h"
#include "toolbox/clock.h"
#include "toolbox/memory.h"
#include "panes/item_palette.h"
#include "panes/item_property_pane.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/input_timeline.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/group_structure.h"
#include "undo/box_contents.h"
#include "undo/tests/item_undo_fixture.h"

constexpr Fixed kPt = 0x10000;

// A pane's items as a user sees and works them: each call makes the pane current.
inline std::string paneText(DialogPane* pane, int16_t item) {
    DlgPaneScope scope(pane);
    return DlgGetItemText(item);
}
inline int32_t paneValue(DialogPane* pane, int16_t item) {
    DlgPaneScope scope(pane);
    return DlgGetItemValue(item);
}
inline int32_t paneState(DialogPane* pane, int16_t item) {
    DlgPaneScope scope(pane);
    return DlgGetItemState(item);
}
// An item hit with its detail (a click by default).
inline void hitPaneItem(DialogPane* pane, int16_t item, int32_t detail = kHitClick) {
    DlgPaneScope scope(pane);
    DialogEvent event;
    event.code = kDlgEventItemHit;
    event.item = item;
    event.detail = detail;
    pane->handleEvent(event);
}
// A person choosing the last row of the colour in a colour list (sub-code 7); false when
// the list shows no row of it.
inline bool choosePaneColour(DialogPane* pane, int16_t list, int16_t colour) {
    int32_t row = -1;
    {
        DlgPaneScope scope(pane);
        for (int32_t r = 0; r < DlgListRowCount(list); ++r)
            if (listRowColourId(list, r) == colour) row = r;
        if (row < 0) return false;
        DlgListSelectRow(list, row);
    }
    constexpr int32_t kColourRowPicked = 7;
    hitPaneItem(pane, list, kColourRowPicked);
    return true;
}
// The cases of the modifier tests: Shift or Control held change nothing, Alt (with
// whatever else) asks for the fine step.
struct ModifierCase {
    uint8_t modifiers;
    bool fine;
};
constexpr ModifierCase kModifierCases[] = {
    {0, false}, {kModShift, false}, {kModControl, false}, {kModAlt, true}, {kModAlt | kModShift, true}};
// A second on the virtual clock, then the keys held for the events that follow until the
// input script is cleared.
inline void holdModifiers(uint8_t modifiers) {
    ClockAdvanceMillis(1000);
    InputEvent held;
    held.atMillis = TickCountMillis();
    held.modifiers = modifiers;
    InputScriptSet({held});
}

// Types into a field, then sends the event that ends the entry: event 3 (a value
// entered) or, with a detail, an item hit with it.
inline void typeIntoPane(DialogPane* pane, int16_t item, const std::string& text, int32_t hitDetail = 0) {
    {
        DlgPaneScope scope(pane);
        DlgSetItemText(item, text);
    }
    if (hitDetail != 0) return hitPaneItem(pane, item, hitDetail);
    DlgPaneScope scope(pane);
    DialogEvent event;
    event.code = 3;
    event.item = item;
    pane->handleEvent(event);
}

// A cleared preference record, installed while it lives (made once the undo fixture is
// set up, which reads the record's undo settings).
struct TestPreferences {
    Handle record = HandleNewClear(kAppPreferencesSize);
    TestPreferences() { setAppPreferences(record); }
    ~TestPreferences() {
        setAppPreferences(nullptr);
        HandleDispose(record);
    }
    TestPreferences(const TestPreferences&) = delete;
    TestPreferences& operator=(const TestPreferences&) = delete;
};

// A palette layout (dialog 501) opened with one sub-pane in a holder, as the palette shows
// it; the layout is closed when this goes, if not before.
template <class Pane>
struct PaneInLayout {
    ItemPropertyPane* layout = nullptr;
    DialogRecord* dialog = nullptr;
    Pane* pane = nullptr;

    void open(int16_t holder = 3) {
        layout = new ItemPropertyPane;
        dialog = DlgOpenModeless(layout);
        DlgPaneScope scope(layout);
        pane = new Pane;
        ASSERT_EQ(DlgAddPane(holder, pane), 0);
        DlgSetPane(holder, 0);
    }
    void close() {
        if (dialog) DlgClose(dialog);
        dialog = nullptr;
    }
    ~PaneInLayout() { close(); }
};

class PaneLayoutTest : public ItemUndoTest {
protected:
    static constexpr Fixed kPasteboard = 36 * kPt;
    static constexpr Fixed kPageWidth = 612 * kPt;

    void SetUp() override {
        ItemUndoTest::SetUp();
        layout().settings.spreadMargin = kPasteboard;
        layout().settings.pageWidth = kPageWidth;
        layout().rulerOrigins.firstPageV = kPasteboard;
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        ItemUndoTest::TearDown();
    }
    // Spreads of `pages` pages each.
    void makeSpreadsOf(int n, int16_t pages) {
        makeSpreads(n);
        for (int i = 0; i < n; ++i) setSpreadPages(spread(i), pages, kPasteboard, kPageWidth);
    }
    // A plain unrotated rectangle with its stored corners.
    ItemObject* box(int s, int32_t id, Fixed top, Fixed left, Fixed bottom, Fixed right, uint8_t kind = kItemPlain) {
        ItemObject* item = put(s, kind, id);
        item->rotation = 0;
        item->outline[0] = top, item->outline[1] = left, item->outline[2] = bottom, item->outline[3] = right;
        item->outline[4] = 0;
        return item;
    }
    // Group 20 of two unturned members in an 80 by 40 point area with its user origin at
    // (100, 50): member 21 from the top-left to (down, across) points in, member 22 from
    // there to the bottom-right.
    GroupItem* groupOfTwo(int32_t down, int32_t across) {
        const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
        GroupItem* g = putGroup(0, 20, {21, 22});
        g->rotation = 0;
        const auto place = [](ItemObject* m, Fixed t, Fixed l, Fixed b, Fixed r) {
            m->rotation = 0;
            m->outline[0] = t, m->outline[1] = l, m->outline[2] = b, m->outline[3] = r, m->outline[4] = 0;
        };
        place(g->members[0], top, left, top + down * kPt, left + across * kPt);
        place(g->members[1], top + down * kPt, left + across * kPt, top + 40 * kPt, left + 80 * kPt);
        recalcGroupBounds(g, false, false);
        return g;
    }
    // A straight line between its two stored end points.
    ItemObject* line(int s, int32_t id, FixedPoint a, FixedPoint b) {
        ItemObject* item = box(s, id, a.v, a.h, b.v, b.h);
        item->shapeCode = 1;
        return item;
    }
    // A selection group of new boxes, made current.
    GroupItem* selection(int s, int32_t id, std::initializer_list<FixedRect> rects) {
        auto* group = make<GroupItem>(kItemGroup, id);
        group->rotation = 0;
        group->groupFlags |= 1;
        spread(s).appendItem(group);
        int32_t m = id + 1;
        for (const FixedRect& r : rects) {
            ItemObject* member = make(kItemPlain, m++);
            member->rotation = 0;
            member->outline[0] = r.top, member->outline[1] = r.left, member->outline[2] = r.bottom;
            member->outline[3] = r.right, member->outline[4] = 0;
            member->spreadLink = &spread(s);
            addMember(*group, member, false);
        }
        recalcGroupBounds(group, false, false);
        storeCurrentItem(group);
        return group;
    }
    // The items of the ids gathered as the program selects several items: a selection
    // group made at the end of the spread's list, registered under `id` and made current.
    GroupItem* selectionOf(int s, int32_t id, std::initializer_list<int32_t> memberIds) {
        GroupItem* group = nullptr;
        if (newGroupOnSpread(&spread(s), &group) != 0) return nullptr;
        registerItemId(group, layoutId(), id);
        {
            CurrentItemSwitch building(group);
            for (int32_t m : memberIds) addItemToCurrentGroup(item(m), false);
        }
        recalcGroupBounds(group, true, false);
        storeCurrentItem(group);
        return group;
    }
    // The stored left of the first page, and of page p of a spread.
    static Fixed pageLeft(int p) { return kPasteboard + p * kPageWidth; }
    const DocumentRecord* layoutPtr() { return &layout(); }
};

// One spread of one page, cleared preferences and no tool pending, for tests that open the
// item palette; the palette is closed before the preferences go.
class PaletteTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        prefs_.emplace();
        pendingTool = 0;
    }
    void TearDown() override {
        closeItemPalette();
        prefs_.reset();
        PaneLayoutTest::TearDown();
    }
    std::optional<TestPreferences> prefs_;
};
