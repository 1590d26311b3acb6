/*
 * Runs a layout view through its life: made, copied, scrolled, switched to master pages and back,
 * stored in a settings record and destroyed. Most tests use one fixture, which opens a document
 * with known spreads and puts its own window context in place of the installed one. Hook handlers
 * and small control classes write down what they are told, and the tests compare those notes with
 * what each call should have sent. The record tests pack a document's settings, check the bytes
 * and unpack them into a clear target. State that outlives a test, such as hooks, the preset
 * table, the undo word and the default record, is put back by the test that changes it.
 */
#include "document/layout_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "document/document_settings_record.h"
#include "document/item_notification.h"
#include "document/ruler_guides.h"
#include "document/layout_type_table.h"
#include "document/new_layout_defaults.h"
#include "document/project_window_context.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/no_window_context.h"
#include "document/tests/scoped_test_document.h"
#include "document/document_listener.h"
#include "document/view_control.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "document/modified_state.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"
#include "toolbox/interface_requests.h"

namespace {

// The layout's own views and the ones a window shows, as a project window context.
class WindowViews final : public NoWindowContext {
public:
    // Answers for the one record a test names and gives null for any other, which stands for a
    // layout that no window shows.
    LayoutView* windowViewOf(const DocumentRecord* record) override { return record == shownRecord ? shown : nullptr; }
    const DocumentRecord* shownRecord = nullptr;
    LayoutView* shown = nullptr;
};

// Points at a local list of the running test. noteViewHook does not test it for null, so it must
// be set before the hooks can fire and stay set until they are unregistered.
std::vector<std::vector<uint32_t>>* heard = nullptr;
// Copies the first four 32-bit words of the hook's block, so the test can compare them after the
// call has returned.
int32_t noteViewHook(void* block) {
    const auto* words = static_cast<const uint32_t*>(block);
    heard->push_back({words[0], words[1], words[2], words[3]});
    return 0;
}

// Gives each test a fresh document and a window context it controls. The base class sets up first
// and tears down last, so the document tables exist for as long as the fixture's own steps need
// them.
class LayoutViewTest : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        // Two master spreads of 1 page; document spreads of 1, 2 and 1 pages.
        giveSpreads(doc(), {1, 1}, {1, 2, 1});
        // The context is shared by the whole program and would otherwise go on pointing at a
        // member of a destroyed fixture, so the earlier one is kept and put back in TearDown.
        saved = installedProjectWindowContext();
        setProjectWindowContext(&windows);
    }
    void TearDown() override {
        setProjectWindowContext(saved);
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    // The view the document itself owns, as opposed to one that a window shows.
    LayoutView& view() { return *doc().layoutView; }

    DocumentIndex index = kNoDocument;
    WindowViews windows;
    ProjectWindowContext* saved = nullptr;
};

TEST_F(LayoutViewTest, TheViewOfADocumentFollowsWhereTheLayoutIsShown) {
    DocumentRecord& scrap = record(scrapDocumentIndex);
    EXPECT_EQ(layoutViewOfDocument(&scrap), scrap.layoutView) << "the scrap document shows its own view";
    EXPECT_EQ(layoutViewOfDocument(&doc()), nullptr) << "no window shows it and it is not hidden";
    // The flag alone is enough to bring back the document's own view, although the window context
    // still answers null. It is cleared again so that the window case below is decided by the
    // window.
    doc().layoutFlag = 1;
    EXPECT_EQ(layoutViewOfDocument(&doc()), doc().layoutView) << "hidden from its window: its own view";
    doc().layoutFlag = 0;

    LayoutView* windowView = createLayoutViewCopy(viewRegistry(), view());
    windows.shownRecord = &doc();
    windows.shown = windowView;
    EXPECT_EQ(layoutViewOfDocument(&doc()), windowView) << "the window's view";
    // windows.shown still holds the address of the destroyed view here. The null answer that
    // follows shows that a window's view is checked against the registry before it is handed out.
    destroyLayoutView(viewRegistry(), windowView);
    EXPECT_EQ(layoutViewOfDocument(&doc()), nullptr) << "a window view no longer registered is none";
    windows.shown = nullptr;

    StandaloneViewState state{};
    // The state is a local of this test, so the pointer to it is taken out again before the test
    // ends.
    doc().standaloneView = &state;
    EXPECT_EQ(layoutViewOfDocument(&doc()), doc().layoutView) << "windowless: its own view";
    doc().standaloneView = nullptr;
    EXPECT_EQ(layoutViewOfDocument(nullptr), nullptr);
}

TEST_F(LayoutViewTest, ModulesHearOfViewsMadeAndDestroyed) {
    std::vector<std::vector<uint32_t>> blocks;
    heard = &blocks;
    uint16_t made = 0, gone = 0;
    ASSERT_EQ(registerHookHandler(kHookViewCreated, noteViewHook, kHookModeInTurn, kHookPriorityFirst, &made), 0);
    ASSERT_EQ(registerHookHandler(kHookViewDestroyed, noteViewHook, kHookModeInTurn, kHookPriorityFirst, &gone), 0);
    LayoutView* copy = createLayoutViewCopy(viewRegistry(), view());
    // Read while the view is still registered, because the expected blocks below need the number
    // after the view has gone.
    const ViewHandle handle = viewHandle(copy);
    ASSERT_NE(handle, 0u);
    destroyLayoutView(viewRegistry(), copy);
    destroyLayoutView(viewRegistry(), copy);  // no longer registered: nothing, no hook
    // Made without the registry, so destroying it must do nothing. It lives on the stack, and
    // deleting it would be an error.
    LayoutView stray(doc().documentId);
    destroyLayoutView(viewRegistry(), &stray);
    destroyLayoutView(viewRegistry(), nullptr);
    EXPECT_EQ(createLayoutView(viewRegistry(), -1), nullptr);
    EXPECT_EQ(createLayoutView(viewRegistry(), 987654), nullptr) << "no such document: nothing is made";
    unregisterHookHandler(kHookViewCreated, made);
    unregisterHookHandler(kHookViewDestroyed, gone);
    heard = nullptr;
    // A creation block carries the document id in word 2 and the new view's handle in word 3; a
    // destruction block carries the handle in word 2 and 0 in word 3. Exactly two blocks also
    // prove that the repeated, stray and null destructions and both refused creations fired no
    // hook.
    const std::vector<std::vector<uint32_t>> want = {{0, 0, uint32_t(doc().documentId), handle}, {0, 0, handle, 0}};
    EXPECT_EQ(blocks, want);
}

TEST_F(LayoutViewTest, AddOnEntriesRefuseNullUnknownAndDestroyedHandles) {
    LayoutView* copy = createLayoutViewCopy(viewRegistry(), view());
    // Kept past the view's destruction to play the part of a handle that an add-on has held on to
    // too long.
    const ViewHandle stale = viewHandle(copy);
    destroyLayoutView(viewRegistry(), copy);
    // A new view takes the freed slot (and perhaps the address): the old handle stays dead.
    LayoutView* next = createLayoutViewCopy(viewRegistry(), view());
    // If the new view were given the same number as the old one, the stale case below would
    // quietly test a live view.
    ASSERT_NE(viewHandle(next), stale);
    ASSERT_EQ(lookupLayoutView(stale), nullptr);
    const ViewHandle live = viewHandle(next);
    const ViewHandle unknown = 0x7F00FFFFu;

    struct Case {
        const char* why;
        ViewHandle view;
        int32_t want;
    };
    const Case cases[] = {{"null", 0, kApiNoObject}, {"unregistered", unknown, kApiNoObject},
                          {"destroyed, slot reused", stale, kApiNoObject}, {"live", live, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The out values start as markers, an address of 1 and the number 5, so that a refused
        // call which wrote to them would show. The address is only compared, not followed.
        ItemObject* item = reinterpret_cast<ItemObject*>(1);
        EXPECT_EQ(apiViewCurrentItem(c.view, &item), c.want);
        Fixed zoom = 5;
        EXPECT_EQ(apiViewZoom(c.view, &zoom), c.want);
        int32_t id = 5;
        // This entry differs from the others: it writes its out value before it looks up the view.
        // After a refusal the caller finds -1 there and not the 5 it put in.
        EXPECT_EQ(apiViewDocumentId(c.view, &id), c.want);
        EXPECT_EQ(id, c.want ? -1 : doc().documentId) << "-1 is written first";
        uint32_t window = 5;
        EXPECT_EQ(apiViewWindowHandle(c.view, &window), c.want);
        EXPECT_EQ(apiSetViewZoom(c.view, 0x8000), c.want);
        // The other entries leave their out values alone when they refuse, so the markers must
        // still be there.
        if (c.want) {
            EXPECT_EQ(item, reinterpret_cast<ItemObject*>(1));
            EXPECT_EQ(zoom, 5);
            EXPECT_EQ(window, 5u);
        }
    }
    // The view handle is valid in these four calls, so the null out pointer is the only thing that
    // can be refused.
    EXPECT_EQ(apiViewCurrentItem(live, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiViewZoom(live, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiViewDocumentId(live, nullptr), kApiOutOfRange) << "a null out answers 5 and writes nothing";
    EXPECT_EQ(apiViewWindowHandle(live, nullptr), kApiOutOfRange);
    const Fixed scaleBefore = next->scale;
    EXPECT_EQ(next->zoom, 0x8000);
    EXPECT_EQ(next->scale, scaleBefore) << "setting the zoom leaves the drawing scale";

    ViewHandle out = 9;
    EXPECT_EQ(apiLayoutViewOfDocumentId(-1, &out), kApiNoObject);
    EXPECT_EQ(apiLayoutViewOfDocumentId(987654, &out), kApiNoObject);
    EXPECT_EQ(apiLayoutViewOfDocumentId(doc().documentId, nullptr), kApiOutOfRange);
    // No window shows this document, so it has a view to give only while it counts as hidden.
    // Without the flag the lookup would find none.
    doc().layoutFlag = 1;
    EXPECT_EQ(apiLayoutViewOfDocumentId(doc().documentId, &out), 0);
    EXPECT_EQ(lookupLayoutView(out), doc().layoutView);
    doc().layoutFlag = 0;
    destroyLayoutView(viewRegistry(), next);
}

TEST_F(LayoutViewTest, CopyAndAssignmentTakeTheirFieldsOnly) {
    LayoutView& source = view();
    // The fields get values that differ from a new view's, several of them odd or extreme, so that
    // a field which is skipped or cut short shows up in the copy.
    source.viewFlags = 0x12345678, source.savedDisplayFlags = 3, source.viewFlags2 = 0x4000;
    source.layoutKind = fourCC("VDOC");
    source.changeFlags.flags0 = 0x20, source.changeFlags.further[29] = 0xFF;
    source.linkedView = &source;
    source.setViewScale(0x20000);
    source.zoom = 0x18000;
    // An invented address that is only compared. It must be out of the view again before the
    // fixture tears the document down.
    auto* item = reinterpret_cast<ItemObject*>(0x1000);
    source.setCurrentItem(item);
    source.savedCurrentItem = item;
    source.savedScale = 0x30000, source.savedVerticalScroll = -5, source.savedHorizontalScroll = INT32_MAX;
    source.verticalScroll = 100, source.verticalScrollLimit = 200, source.horizontalScroll = -7;
    source.horizontalScrollLimit = 8, source.pagesPaletteScroll[0] = -40, source.pagesPaletteScroll[1] = -80;
    source.firstVisibleRow = 1, source.lastVisibleRow = 3, source.masterPage = 0, source.showingMaster = 0;
    // Gives the source an accessor with a value and, next, a control. Without them the null
    // accessor, the 0 and the empty control set expected of the copy would prove nothing.
    source.viewValueAccessor()->set(77);
    ViewControl control;
    source.registerControl(&control);

    LayoutView copy(source);
    EXPECT_EQ(copy.viewFlags, source.viewFlags);
    EXPECT_EQ(copy.savedDisplayFlags, 3u);
    EXPECT_EQ(copy.viewFlags2, 0x4000u);
    EXPECT_EQ(copy.layoutKind, source.layoutKind);
    EXPECT_TRUE(copy.changeFlags == source.changeFlags);
    EXPECT_EQ(copy.linkedView, &source);
    EXPECT_EQ(copy.scale, 0x20000);
    EXPECT_EQ(copy.zoom, 0x18000);
    EXPECT_EQ(copy.currentItem(), item);
    // The saved current item is copied even while document pages are shown, unlike the saved scale
    // checked further down.
    EXPECT_EQ(copy.savedCurrentItem, item);
    EXPECT_EQ(copy.document(), &doc());
    EXPECT_EQ(copy.verticalScroll, 100);
    EXPECT_EQ(copy.verticalScrollLimit, 200);
    EXPECT_EQ(copy.horizontalScroll, -7);
    EXPECT_EQ(copy.horizontalScrollLimit, 8);
    EXPECT_EQ(copy.pagesPaletteScroll[0], -40);
    EXPECT_EQ(copy.pagesPaletteScroll[1], -80);
    EXPECT_EQ(copy.firstVisibleRow, 1);
    EXPECT_EQ(copy.lastVisibleRow, 3);
    EXPECT_EQ(copy.rowHeight, source.rowHeight);
    EXPECT_EQ(copy.savedScale, 0) << "the saved state is copied only while a master page is shown";
    EXPECT_TRUE(copy.controlSet().empty()) << "controls stay with their view";
    EXPECT_EQ(copy.valueAccessor, nullptr);
    EXPECT_EQ(copy.accessorValue, 0);
    // The copy makes a tool handler of its own: one must exist, and it must not be the source's.
    EXPECT_NE(copy.toolHandler, nullptr);
    EXPECT_NE(copy.toolHandler, source.toolHandler);
    EXPECT_EQ(doc().listeners.count(&copy), 1u) << "the copy listens to its document";

    // Now the source shows a master page, so its saved scale and scroll position matter and have
    // to travel with it.
    source.masterPage = 1, source.showingMaster = 1;
    // This view exists before it takes the source's fields, so the lines below test assignment and
    // not the copy constructor.
    LayoutView assigned(doc().documentId);
    assigned = source;
    EXPECT_EQ(assigned.savedScale, 0x30000);
    EXPECT_EQ(assigned.savedVerticalScroll, -5);
    EXPECT_EQ(assigned.savedHorizontalScroll, INT32_MAX);
    EXPECT_EQ(assigned.masterPage, 1);
    EXPECT_EQ(assigned.showingMaster, 1);
    EXPECT_EQ(assigned.toolHandler, nullptr) << "assignment makes no tool handler";
    // Undoes what the test planted: the control is a local, the item address is invented, and the
    // view links to itself.
    source.unregisterControl(&control);
    source.setCurrentItem(nullptr);
    source.savedCurrentItem = nullptr;
    source.linkedView = nullptr;
}

TEST_F(LayoutViewTest, AViewTakesItsKindsSettingsAndMergesTheDocuments) {
    // The preset table is shared with other tests. Its size is noted so that the two records
    // appended below can be cut off again at the end.
    const size_t before = presetTable().size();
    LayoutTypeRecord print{}, other{};
    print.typeId = kDefaultLayoutKind;
    print.settings.flags0 = 0x20;
    other.typeId = fourCC("Vtst");
    other.settings.flags0 = 0x40;
    other.settings.scaleFactor = 0x20000;
    presetTable().push_back(print);
    presetTable().push_back(other);
    LayoutView& v = view();
    v.setViewLayoutKind(fourCC("Vtst"));
    EXPECT_EQ(v.layoutKind, fourCC("Vtst"));
    // The unary plus passes the field's value on as an int, so a byte is printed as a number and
    // not as a character if the check fails.
    EXPECT_EQ(+v.changeFlags.flags0, 0x40);
    EXPECT_EQ(+v.changeFlags.scaleFactor, 0x20000);
    v.setViewLayoutKind(fourCC("None"));
    EXPECT_EQ(+v.changeFlags.flags0, 0x20) << "a kind without a record takes VDOC's";
    doc().typeSettings.flags1 = 0x81;
    // The document's own type settings are cleared, so the bits expected in the merged block can
    // only come from typeSettings.
    doc().ownTypeSettings = LayoutTypeSettings{};
    EXPECT_EQ(+v.mergeViewChangeFlags().flags1, 0x81) << "the document's flags ORed in";
    EXPECT_EQ(+v.changeFlags.flags0, 0x20) << "the view's own stay";
    // Compares addresses: the accessor hands out the block itself and not a copy of it.
    EXPECT_EQ(&v.viewFlagRecord(), &v.changeFlags) << "the drawing code's name for the merged block";
    // A layout takes the settings of its kind, or VDOC's for a kind with no record.
    struct Case {
        FourCharCode kind;
        uint8_t flags0;
    };
    for (const Case& c : {Case{fourCC("Vtst"), 0x40}, Case{fourCC("None"), 0x20}}) {
        SCOPED_TRACE(c.flags0);
        doc().settings.fileTypeCode = static_cast<int32_t>(c.kind);
        // The kind is read from fileTypeCode at the moment of this call. Changing the code alone
        // does not refresh ownTypeSettings, so each case sets the code first and then loads.
        loadOwnTypeSettings(doc());
        EXPECT_EQ(+doc().ownTypeSettings.flags0, c.flags0);
    }
    doc().settings.fileTypeCode = 0;
    loadOwnTypeSettings(doc());
    // Drops exactly the two records added above, because they were pushed at the end and nothing
    // was added after them.
    presetTable().resize(before);
}

// The page under the scroll position: pages lie 612 points apart from 36 points in.
TEST_F(LayoutViewTest, ThePageAtTheScrollPositionFollowsRowsAndLeftEdges) {
    LayoutView& v = view();
    // At a scale of 1.0 the scroll values can be read as points, so they compare directly with
    // page edges at 36 and 36 + 612 = 648.
    v.setViewScale(kFixedOne);
    const int32_t row = v.rowHeight;
    // The cases are built from multiples of the row height. With a height of 0 they would all
    // describe the first row.
    ASSERT_GE(row, 1);
    struct Case {
        const char* why;
        int32_t vertical, horizontal;
        int16_t want;
    };
    // The wanted pages fit this rule: the row picks the spread, then the first page whose left
    // edge is not left of the scroll position wins, or the last page if there is none. On the
    // second row, 0 finds the edge at 36 and gives page 2, while 37 is past it, so the edge at 648
    // gives page 3.
    const Case cases[] = {
        {"the top left", 0, 0, 1},
        {"the second row's first page", row, 0, 2},
        {"its second page", row, 37, 3},
        {"beyond every left edge: the spread's last page", row, 100000, 3},
        {"beyond the last row: the last spread", row * 50, 0, 4},
        {"exactly on the second page's edge", row, 648, 3},
        {"far above the top: no row there", -row * 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        v.verticalScroll = c.vertical, v.horizontalScroll = c.horizontal;
        EXPECT_EQ(pageNumberAtScroll(v), c.want);
        if (c.want) {
            // Absolute numbers count the master pages first. The two master spreads have one page
            // each, so document page 1 is absolute page 3.
            EXPECT_EQ(absolutePageAtScroll(v), c.want + 2);
        }
    }
    doc().statusFlags &= ~kStatusPageNumbers;
    EXPECT_EQ(pageNumberAtScroll(v), 0) << "without page numbers";
    doc().statusFlags |= kStatusPageNumbers;
    // The horizontal position goes back to 0, since the last case above left it elsewhere.
    v.masterPage = 1, v.showingMaster = 1, v.horizontalScroll = 0;
    EXPECT_EQ(pageNumberAtScroll(v), 1) << "the master spread's first page";
    v.masterPage = 0, v.showingMaster = 0;
    PageLocation at{};
    // The document spreads hold 1, 2 and 1 pages, so page 3 is the second page of spread 2.
    EXPECT_EQ(locatePageInView(v, &at, 3, false)->spread, 2);
}

TEST_F(LayoutViewTest, ShowingAMasterPageKeepsTheDocumentPlaceForTheWayBack) {
    LayoutView& v = view();
    // A scale other than 1.0, so that the check at the end can tell a restored scale from a
    // default one.
    v.setViewScale(0x20000);
    v.verticalScroll = 300, v.horizontalScroll = 40;
    v.viewFlags |= kViewModeA;
    auto* item = reinterpret_cast<ItemObject*>(0x2000);
    v.setCurrentItem(item);
    // Both status values are set beforehand so that the zeros expected at the end show that
    // switching cleared them.
    doc().statusFlags |= kStatusPageSetBit;
    doc().statusWord = 9;
    // Taken after the set-up above, so that only the switches themselves can make a difference.
    const uint8_t clean = doc().modifiedState;

    struct Step {
        const char* why;
        int32_t master;
        int16_t masterPage;
        uint8_t showing;
        int32_t vertical;
        bool switches;
    };
    // The steps run in order on one view, each from where the last one left it. Going from master
    // 1 to master 2 must not save the place again: the view stands at 0 by then, and the way back
    // would end there and not at 300.
    const Step steps[] = {
        {"master 0 while document pages show: nothing", 0, 0, 0, 300, false},
        {"a negative number: nothing", -1, 0, 0, 300, false},
        {"above the master count: nothing", 3, 0, 0, 300, false},
        {"master 1", 1, 1, 1, 0, true},
        {"master 2: the saved place stays", 2, 2, 1, 0, true},
        {"back to the document pages", 0, 0, 0, 300, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        // Emptied before each call, so a measurements request found afterwards belongs to this
        // step.
        InterfaceRequestLogClear();
        EXPECT_EQ(showMasterPage(v, s.master, true), 0);
        const bool refreshed = std::any_of(InterfaceRequestLog().begin(), InterfaceRequestLog().end(),
                                           [](const InterfaceRequest& r) { return r.kind == InterfaceRequestKind::measurements; });
        EXPECT_EQ(refreshed, s.switches) << "a switch refreshes the measurements; a refused number does nothing";
        EXPECT_EQ(v.masterPage, s.masterPage);
        EXPECT_EQ(v.showingMaster, s.showing);
        EXPECT_EQ(v.verticalScroll, s.vertical);
        EXPECT_EQ(doc().modifiedState, clean) << "showing a master page never marks the layout changed";
        // While a master shows, no item is current, and both visible rows equal the master's
        // number, so exactly one row is on view.
        if (s.showing) {
            EXPECT_EQ(v.currentItem(), nullptr);
            EXPECT_EQ(v.firstVisibleRow, s.masterPage) << "the master page is the row shown";
            EXPECT_EQ(v.lastVisibleRow, s.masterPage);
        }
    }
    // From here on the view is back on the document pages, and the whole place it left must be
    // there again: position, scale, display mode and current item.
    EXPECT_EQ(v.horizontalScroll, 40);
    EXPECT_EQ(v.scale, 0x20000);
    EXPECT_NE(v.viewFlags & kViewModeA, 0u) << "the display mode comes back";
    EXPECT_EQ(v.currentItem(), item) << "the saved current item is current again";
    EXPECT_EQ(doc().statusFlags & kStatusPageSetBit, 0);
    EXPECT_EQ(doc().statusWord, 0);
    // Three of the steps switch pages, and each must have refreshed the view at least once.
    EXPECT_GE(v.refreshCount(), 3);
    // The invented address is removed before the document is torn down.
    v.setCurrentItem(nullptr);
    v.savedCurrentItem = nullptr;
}

// A master page is shown as its master spread: with facing masters there are fewer
// master spreads than master pages, and a number past the spreads is refused.
TEST_F(LayoutViewTest, AMasterPageNumberNamesAMasterSpread) {
    // Two master spreads of two pages each, so there are four master pages but only two numbers
    // that can be shown.
    giveSpreads(doc(), {2, 2}, {1, 2, 1});
    LayoutView& v = view();
    v.setViewScale(kFixedOne);
    EXPECT_EQ(showMasterPage(v, 3, true), 0);
    EXPECT_EQ(v.showingMaster, 0) << "there is no third master spread";
    EXPECT_EQ(showMasterPage(v, 2, true), 0);
    EXPECT_EQ(v.masterPage, 2);
    // The first master spread holds pages 1 and 2, so the second one begins with page 3. Asking
    // for master 2 therefore shows page 3 and not page 2.
    EXPECT_EQ(pageNumberAtScroll(v), spreadRecordAt(doc(), 2)->firstPageNumber) << "the second master spread's";
    EXPECT_EQ(showMasterPage(v, 0, true), 0);
    EXPECT_EQ(v.showingMaster, 0);
}

// Controls that answer as told, to show how each walk combines them.
class TestControl : public ViewControl {
public:
    // Each value is what this control will answer. Left at zero or null, the control acts as one
    // that has nothing to say.
    uint32_t window = 0;
    void* port = nullptr;
    int32_t page = 0;
    IntRect rect{};
    uint8_t changed = 0;
    int32_t scrolled = 0, toggled = 0;
    uint32_t windowHandle() override { return window; }
    void* macWindow() override { return port; }
    int32_t setPage(int32_t) override { return page; }
    void contentRect(IntRect* r) override {
        // Writes only when a rectangle was set, so a control without one leaves the caller's
        // rectangle as it was and the walk can go on to the next.
        if (rect.right) *r = rect;
    }
    // Stores its byte over whatever is there. The combined result checked below can therefore only
    // come from the walk joining the bytes, not from the controls.
    void viewScrolled(int16_t, int32_t, int16_t, uint8_t* c, int32_t) override {
        ++scrolled;
        *c = changed;
    }
    void rulersToggled() override { ++toggled; }
};

TEST_F(LayoutViewTest, TheControlWalksCombineTheirAnswers) {
    LayoutView& v = view();
    // Elements of an array lie at rising addresses, so controls[0] is the first in a walk that
    // goes by address. The expectations below depend on that.
    TestControl controls[3];
    EXPECT_EQ(viewWindowHandle(v), 0u) << "without controls: none";
    EXPECT_EQ(viewContentRect(v), IntRect{});
    for (TestControl& c : controls) v.registerControl(&c);
    // The lowest control keeps 0, which counts as no answer, so the walk must pass it by and take
    // 22 from the next one.
    controls[1].window = 22, controls[2].window = 33;
    EXPECT_EQ(viewWindowHandle(v), 22u) << "the lower address answers first";
    EXPECT_EQ(viewContentRect(v), IntRect{}) << "all leave it empty";
    controls[2].rect = IntRect{0, 0, 10, 10};
    EXPECT_EQ(viewContentRect(v), (IntRect{0, 0, 10, 10}));
    // The control that draws into the view's port answers before any lower address (a
    // hidden window's object of the same view, say).
    DrawingPort port{};
    // With a port set but no control drawing into it, the walk falls back to address order, and
    // controls[0] answers with its own small rectangle.
    v.setPort(&port);
    controls[0].rect = IntRect{0, 0, 1, 1};
    EXPECT_EQ(viewContentRect(v), (IntRect{0, 0, 1, 1})) << "no control draws into the port";
    controls[2].port = &port;
    EXPECT_EQ(viewContentRect(v), (IntRect{0, 0, 10, 10}));
    // The port is a local, so the view lets go of it, and the two controls go back to having
    // nothing to say.
    v.setPort(nullptr);
    controls[0].rect = IntRect{};
    controls[2].port = nullptr;
    // A leftover code that no control gives. Finding 0 afterwards shows that the call writes the
    // last error even when nobody took the page.
    setLastError(99);
    EXPECT_EQ(viewControlsSetPage(v, 2), 0);
    EXPECT_EQ(lastErrorCode(), 0) << "no control took the page";
    // One control answers 7. The walk returns it and also leaves it as the last error.
    controls[1].page = 7;
    EXPECT_EQ(viewControlsSetPage(v, 2), 7);
    EXPECT_EQ(lastErrorCode(), 7);

    controls[0].changed = 1, controls[2].changed = 4;
    // Starts with bits that no control sets. The result is 1 | 0 | 4 = 5, so the old 0xF0 must
    // have been cleared before the controls' bytes were joined.
    uint8_t changed = 0xF0;
    const int32_t before = v.windowUpdateCount();
    scrollViewBy(v, 5, -10, &changed, 0);
    EXPECT_EQ(changed, 5) << "the controls' bytes ORed into a cleared byte";
    // The out byte may be null, although TestControl stores through its pointer without a test, so
    // the walk has to give each control a byte of its own. A move of 0 still tells every control.
    scrollViewBy(v, 0, 0, nullptr, 0);
    for (TestControl& c : controls) EXPECT_EQ(c.scrolled, 2);
    // The amounts are taken away from the scroll position: from 0, a move of 5 across and -10 down
    // leaves -5 and 10.
    EXPECT_EQ(v.horizontalScroll, -5);
    EXPECT_EQ(v.verticalScroll, 10);
    // Each of the two calls counts as one window update, the one that moved nothing included.
    EXPECT_EQ(v.windowUpdateCount(), before + 2);
    // A move past the ends of the scroll range stops there instead of wrapping.
    v.horizontalScroll = INT32_MIN + 1, v.verticalScroll = INT32_MAX - 1;
    // Across, INT32_MIN + 1 - 5 would fall below the least value; down, INT32_MAX - 1 + 5 would
    // pass the greatest. Each is held at its end.
    scrollViewBy(v, 5, -5, nullptr, 0);
    EXPECT_EQ(v.horizontalScroll, INT32_MIN);
    EXPECT_EQ(v.verticalScroll, INT32_MAX);
    v.horizontalScroll = -5, v.verticalScroll = 10;

    const uint32_t rulers = v.viewFlags & kViewRulers;
    // Two toggles bring the flag back to where it started, whatever that was, and each one tells
    // every control.
    toggleRulers(v);
    toggleRulers(v);
    EXPECT_EQ(v.viewFlags & kViewRulers, rulers);
    for (TestControl& c : controls) EXPECT_EQ(c.toggled, 2);
    // The controls are locals, so the view must let go of them before they are destroyed.
    for (TestControl& c : controls) v.unregisterControl(&c);
}

// A control that notes each numbered operation it is told, with its first value.
class NotingControl : public ViewControl {
public:
    // Pairs of operation number and value in the order they were told, so a wrong operation, a
    // missing one and a repeated one all show.
    std::vector<std::pair<int, int32_t>> told;
    void operation1(int32_t a, int32_t, int32_t) override { told.push_back({1, a}); }
    void operation3(int32_t a) override { told.push_back({3, a}); }
    void operation5(int32_t a, int32_t, int32_t, int32_t, int32_t) override { told.push_back({5, a}); }
    void operation8(int32_t a, int32_t) override { told.push_back({8, a}); }
    // Operations that have a name are noted under the number of their broadcast: 11 here, and 23
    // for guideChanged below.
    void repaintNow() override { told.push_back({11, 0}); }
    void operation16(int32_t a, int32_t, int32_t) override { told.push_back({16, a}); }
    void operation18(int32_t a) override { told.push_back({18, a}); }
    void operation20() override { told.push_back({20, 0}); }
    void guideChanged(int16_t kind, const GuideRecord&, int32_t) override { told.push_back({23, kind}); }
    void operation29() override { told.push_back({29, 0}); }
    void operation32(int32_t a, int32_t) override { told.push_back({32, a}); }
    // Notes the second argument, since the first is an item pointer. The broadcast for 34 likewise
    // puts its test value second.
    void operation34(ItemObject*, int32_t a) override { told.push_back({34, a}); }
    void operation35(int32_t a, int32_t, int32_t, int32_t) override { told.push_back({35, a}); }
};

// Each tell-all broadcast reaches the operation of its number on every control.
TEST_F(LayoutViewTest, EachNumberedBroadcastTellsItsOperationToEveryControl) {
    LayoutView& v = view();
    NotingControl controls[2];
    for (NotingControl& c : controls) v.registerControl(&c);
    // One row for each broadcast. Each lambda passes the value in the place its operation notes
    // and fills the others with 0, null or an empty guide. Extreme and negative values show that
    // the number arrives whole.
    const struct {
        int number;
        int32_t value;
        std::function<void(LayoutView&, int32_t)> tell;
    } cases[] = {
        {1, 7, [](LayoutView& w, int32_t x) { viewControlsBroadcast1(w, x, 0, 0); }},
        {3, -1, [](LayoutView& w, int32_t x) { viewControlsBroadcast3(w, x); }},
        {5, INT32_MAX, [](LayoutView& w, int32_t x) { viewControlsBroadcast5(w, x, 0, 0, 0, 0); }},
        {8, 2, [](LayoutView& w, int32_t x) { viewControlsBroadcast8(w, x, 0); }},
        {11, 0, [](LayoutView& w, int32_t) { viewControlsBroadcast11(w); }},
        {16, 3, [](LayoutView& w, int32_t x) { viewControlsBroadcast16(w, x, 0, 0); }},
        {18, INT32_MIN, [](LayoutView& w, int32_t x) { viewControlsBroadcast18(w, x); }},
        {20, 0, [](LayoutView& w, int32_t) { viewControlsBroadcast20(w); }},
        {23, 3, [](LayoutView& w, int32_t x) { viewControlsGuideChanged(w, static_cast<int16_t>(x), GuideRecord{}, 0); }},
        {29, 0, [](LayoutView& w, int32_t) { viewControlsBroadcast29(w); }},
        {32, 5, [](LayoutView& w, int32_t x) { viewControlsBroadcast32(w, x, 0); }},
        {34, 6, [](LayoutView& w, int32_t x) { viewControlsBroadcast34(w, nullptr, x); }},
        {35, 9, [](LayoutView& w, int32_t x) { viewControlsBroadcast35(w, x, 0, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Without this, the list would still hold the earlier rows, and the exact comparison below
        // would fail.
        for (NotingControl& control : controls) control.told.clear();
        c.tell(v, c.value);
        // The whole list is compared, so each control must have heard this operation once and
        // nothing else.
        for (NotingControl& control : controls)
            EXPECT_EQ(control.told, (std::vector<std::pair<int, int32_t>>{{c.number, c.value}}));
    }
    for (NotingControl& c : controls) v.unregisterControl(&c);
}

// A unit notice of the document (1 horizontal, 0 vertical) reaches the view's controls as
// their axis notification, which the rulers of that axis draw again on.
TEST_F(LayoutViewTest, UnitNoticesOfTheDocumentReachTheControlsAxisNotification) {
    LayoutView& v = view();
    NotingControl control;
    v.registerControl(&control);
    broadcastViewSettingNotice(doc(), 1);
    broadcastViewSettingNotice(doc(), 0);
    // The axis arrives unchanged as the value of operation 3, and the notices keep the order in
    // which they were sent.
    EXPECT_EQ(control.told, (std::vector<std::pair<int, int32_t>>{{3, 1}, {3, 0}}));
    v.unregisterControl(&control);
}

// An item that goes stops being the current item of a view; another item leaves it.
TEST_F(LayoutViewTest, AViewForgetsOnlyItsOwnCurrentItem) {
    LayoutView& v = view();
    // Invented addresses: the test only asks which of the two the view holds.
    auto* current = reinterpret_cast<ItemObject*>(uintptr_t{0x1000});
    auto* other = reinterpret_cast<ItemObject*>(uintptr_t{0x2000});
    v.setCurrentItem(current);
    forgetItemInView(v, other);
    EXPECT_EQ(v.currentItem(), current);
    // Null names no item, so forgetting it must not clear the current one.
    forgetItemInView(v, nullptr);
    EXPECT_EQ(v.currentItem(), current);
    forgetItemInView(v, current);
    EXPECT_EQ(v.currentItem(), nullptr);
}

// The record's conversions, at the edges the stored layout fixes.
TEST(DocumentSettingsRecordTest, PackingAndUnpackingKeepEveryStoredSetting) {
    ScopedTestDocument tables;
    DocumentRecord& doc = tables.record();
    DocumentSettingsBlock& b = doc.settingsBlock;
    // Every flag bit is turned on, including those with no place in the record, so the checks can
    // show which are stored and which are dropped.
    b.flagsA = 0xFFFF, b.flagsB = 0xFF, b.flagsC = 0xFFFF, b.settingD = 0xFFFF, b.flagsE = 0xFF, b.flagsI = 0xFF;
    b.flagsL = 0xFF, b.settingM = -1, b.settingK = -1;
    for (auto* group : {&b.groupF[0], &b.groupG[0], &b.groupH[0], &b.groupJ[0], &b.groupN[0], &b.groupO[0],
                        &b.unstored[0]})
        group[0] = 0xFF;
    // Overwrites all of groupG, including the byte set just above, so that the later comparison
    // covers the whole group. The unstored bytes are filled as well, so that any which leaked into
    // the record would be seen.
    std::memset(b.groupG, 0xAB, sizeof b.groupG);
    std::memset(b.unstored, 0xFF, sizeof b.unstored);
    doc.settingsModeBits = 3;
    LayoutView& v = *doc.layoutView;
    v.viewFlags = 0xFFFF;
    v.setViewScale(0x28000);

    DocumentSettingsRecord r;
    packViewState(v, &r);
    // flagsE went in as 0xFF, but only its bits 0, 1 and 2 have a place here, at bits 0, 1 and 13:
    // 1 + 2 + 0x2000 = 0x2003.
    EXPECT_EQ(r.word4 & ~0x2003u, 0u) << "word 4 holds bits 0, 1 and 13 only";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
    // The tail of the record stays zero even though the block's unstored bytes are all 0xFF, so
    // none of them were written there.
    for (int i = 396; i < 492; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(r.word132 & 0x0200u, 0u) << "view flag 8 is not written";
    EXPECT_EQ(r.scale, 0x28000);

    DocumentSettingsBlock into;
    std::memset(&into.unstored, 0xFF, sizeof into.unstored);
    into.flagsA = 0x0020;  // A bit 5 is not in the record
    unpackDocumentSettings(r, &into, nullptr);
    // The record supplies 0xFFDF, and the bit that was already in the target adds 0x0020.
    // Unpacking must therefore merge into flagsA and not replace it.
    EXPECT_EQ(into.flagsA, 0xFFFF) << "A bit 5 kept, the others stored";
    // The masks cover the bits that have a place in the record: five of flagsB, fourteen of
    // flagsC, three of flagsE and five of flagsI.
    EXPECT_EQ(into.flagsB & 0x1F, 0x1F);
    EXPECT_EQ(into.flagsC & 0x3FFF, 0x3FFF);
    EXPECT_EQ(into.flagsE & 7, 7);
    EXPECT_EQ(into.flagsI & 0x1F, 0x1F);
    EXPECT_EQ(into.flagsL, 0xFF);
    EXPECT_EQ(std::memcmp(into.groupG, b.groupG, sizeof b.groupG), 0);
    EXPECT_EQ(into.unstored[19], 0xFF) << "the unstored bytes keep their values";
    EXPECT_EQ(into.settingM, -1);
    EXPECT_EQ(into.settingK, -1);

    LayoutView back(doc.documentId);
    // Only the upper half is filled, with a recognisable pattern, so that it can be seen to
    // survive while the lower half comes from the record.
    back.viewFlags = 0xABCD0000u;
    unpackViewState(back, r);
    EXPECT_EQ(back.viewFlags & 0xFFFF0000u, 0xABCD0000u) << "bits 16 to 31 keep their values";
    EXPECT_EQ(back.viewFlags & 0x0100u, 0u) << "flag 8 is lost";
    EXPECT_EQ(back.viewFlags & 0x0800u, 0x0800u) << "flag 11 comes back as L bit 7";
    // 0xF6FF is the lower half without 0x0100 and 0x0800, the two flags that have no place of
    // their own in the record.
    EXPECT_EQ(back.viewFlags & 0xF6FFu, 0xF6FFu);
    // The packed view still has flag 11 set, but bit 7 of flagsL is now clear. The flag coming
    // back clear shows that it is taken from flagsL and not from the view that was stored.
    b.flagsL = 0x7F;
    packViewState(v, &r);
    unpackViewState(back, r);
    EXPECT_EQ(back.viewFlags & 0x0800u, 0u) << "L bit 7 clear: flag 11 clear";
}

// Each stored bit lands in one place of the record and comes back from it alone; the
// places are those of the record's table, written out here bit by bit.
TEST(DocumentSettingsRecordTest, EachStoredBitHasItsOwnPlaceAndComesBack) {
    ScopedTestDocument tables;
    DocumentRecord& doc = tables.record();
    doc.settingsBlock = DocumentSettingsBlock{};
    doc.settingsModeBits = 0;
    LayoutView& v = *doc.layoutView;
    v.viewFlags = 0;
    // The record of an all-clear document. Each later record is compared with it, so values
    // present in both, such as the scale, cancel out and only the bit under test remains.
    DocumentSettingsRecord base;
    packViewState(v, &base);

    enum Source { A, B, C, E, I, L, View, Mode };
    // Says where one source bit is expected in the record, as a byte offset and a bit number
    // counted from there.
    struct Place {
        Source source;
        int bit;
        int offset;     // of the stored word or byte; -1 for a bit the record does not hold
        int storedBit;  // within the 16-bit word (the byte at 244)
    };
    std::vector<Place> places;
    // flagsA fills the word at 0 around a gap: bits 0 to 4 keep their place, bits 5 and 6 of the
    // word belong to the mode bits, and the rest move up by one. Bit 14 lands on 15, which leaves
    // bit 15 to start the next word.
    for (int i = 0; i <= 4; ++i) places.push_back({A, i, 0, i});
    places.push_back({A, 5, -1, 0});
    places.push_back({A, 6, 0, 7});
    for (int i = 7; i <= 14; ++i) places.push_back({A, i, 0, i + 1});
    places.push_back({A, 15, 2, 0});
    // flagsB and the view flags share the word at 2 with the last bit of flagsA. Their places
    // interleave, so a wrong number here would run into another row.
    for (auto [bit, stored] : {std::pair{0, 8}, {1, 10}, {2, 14}, {3, 15}, {4, 11}}) places.push_back({B, bit, 2, stored});
    places.push_back({C, 0, 4, 0});
    // These move up by one because bit 1 of the word is left unused. Bit 13 is skipped as well, so
    // the last two go to 14 and 15.
    for (int i = 1; i <= 11; ++i) places.push_back({C, i, 4, i + 1});
    places.push_back({C, 12, 4, 14});
    places.push_back({C, 13, 4, 15});
    for (auto [bit, stored] : {std::pair{0, 0}, {1, 1}, {2, 13}}) places.push_back({E, bit, 8, stored});
    for (int i = 0; i <= 4; ++i) places.push_back({I, i, 244, i});
    // The word at 264 is shared: flagsL takes bits 0 to 3 and 10 to 13, and view flags 12 to 15
    // lie between them at bits 4 to 7.
    for (int i = 0; i <= 3; ++i) places.push_back({L, i, 264, i});
    for (int i = 4; i <= 7; ++i) places.push_back({L, i, 264, i + 6});
    for (int i = 0; i <= 4; ++i) places.push_back({View, i, 2, i + 1});
    for (auto [bit, stored] : {std::pair{9, 6}, {5, 7}, {6, 9}, {7, 12}, {10, 13}}) places.push_back({View, bit, 2, stored});
    for (int i = 12; i <= 15; ++i) places.push_back({View, i, 264, i - 8});
    // These two view flags have no place, so setting either must leave the record exactly as it
    // was.
    places.push_back({View, 8, -1, 0});
    places.push_back({View, 11, -1, 0});
    places.push_back({Mode, 0, 0, 5});
    places.push_back({Mode, 1, 0, 6});

    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message() << "source " << p.source << " bit " << p.bit);
        // All sources are cleared in every round, so that a single bit is set when the record is
        // packed.
        doc.settingsBlock = DocumentSettingsBlock{};
        doc.settingsModeBits = 0;
        v.viewFlags = 0;
        DocumentSettingsBlock& b = doc.settingsBlock;
        switch (p.source) {
        case A: b.flagsA = static_cast<uint16_t>(1u << p.bit); break;
        case B: b.flagsB = static_cast<uint8_t>(1u << p.bit); break;
        case C: b.flagsC = static_cast<uint16_t>(1u << p.bit); break;
        case E: b.flagsE = static_cast<uint8_t>(1u << p.bit); break;
        case I: b.flagsI = static_cast<uint8_t>(1u << p.bit); break;
        case L: b.flagsL = static_cast<uint8_t>(1u << p.bit); break;
        case View: v.viewFlags = 1u << p.bit; break;
        case Mode: doc.settingsModeBits = static_cast<uint8_t>(1u << p.bit); break;
        }
        DocumentSettingsRecord r;
        packViewState(v, &r);
        const auto* got = reinterpret_cast<const uint8_t*>(&r);
        const auto* was = reinterpret_cast<const uint8_t*>(&base);
        // Collects the positions of all bits that differ from the base record, counted as byte * 8
        // + bit, over its 492 bytes.
        std::vector<int> changed;
        for (int i = 0; i < 492 * 8; ++i)
            if (((got[i / 8] ^ was[i / 8]) >> (i % 8)) & 1) changed.push_back(i);
        if (p.offset < 0) {
            EXPECT_TRUE(changed.empty()) << "a bit the record does not hold";
            continue;
        }
        // Words are little-endian: bit n of the word at offset o is bit n % 8 of byte o + n / 8.
        ASSERT_EQ(changed.size(), 1u);
        // For example, bit 2 of flagsB is stored as bit 14 of the word at 2. That gives position 2
        // * 8 + 14 = 30, which is bit 6 of byte 3.
        EXPECT_EQ(changed[0], p.offset * 8 + p.storedBit);

        // Back into a clear block and a clear view: that bit alone.
        DocumentSettingsBlock into{};
        unpackDocumentSettings(r, &into, nullptr);
        // A view made for document id -1 has enough to hold the flags, so the result depends on
        // the record alone.
        LayoutView back(-1);
        back.viewFlags = 0;
        unpackViewState(back, r);
        DocumentSettingsBlock want{};
        uint32_t wantView = 0;
        switch (p.source) {
        case A: want.flagsA = b.flagsA; break;
        case B: want.flagsB = b.flagsB; break;
        case C: want.flagsC = b.flagsC; break;
        case E: want.flagsE = b.flagsE; break;
        case I: want.flagsI = b.flagsI; break;
        case L: want.flagsL = b.flagsL; break;
        case View: wantView = v.viewFlags; break;
        // The mode bits come back neither in the block nor in the view, so both are expected clear
        // here, and the record's own word is checked further down.
        case Mode: break;
        }
        // L bit 7 is read back as view flag 11 too.
        if (p.source == L && p.bit == 7) wantView = 0x0800;
        EXPECT_TRUE(into == want);
        EXPECT_EQ(back.viewFlags, wantView);
        if (p.source == Mode) {
            EXPECT_EQ((r.word0 >> 5) & 3, doc.settingsModeBits);
        }
    }
}

// Every verbatim group and value lands at its offset and comes back whole.
TEST(DocumentSettingsRecordTest, EveryGroupLandsAtItsOffsetAndComesBackWhole) {
    ScopedTestDocument tables;
    DocumentRecord& doc = tables.record();
    DocumentSettingsBlock& b = doc.settingsBlock;
    b = DocumentSettingsBlock{};
    // One group of bytes that is stored as it is, with the offset at which it must start.
    struct Group {
        uint8_t* bytes;
        size_t size;
        int offset;
    };
    const Group groups[] = {{b.groupF, sizeof b.groupF, 10}, {b.groupG, sizeof b.groupG, 68},
                            {b.groupH, sizeof b.groupH, 200}, {b.groupJ, sizeof b.groupJ, 248},
                            {b.groupN, sizeof b.groupN, 328}, {b.groupO, sizeof b.groupO, 368}};
    // The count runs on from group to group, so neighbouring bytes differ and a group that lands
    // one byte off does not compare equal. It may wrap past 255, which does no harm to that.
    uint8_t next = 1;
    for (const Group& g : groups)
        for (size_t i = 0; i < g.size; ++i) g.bytes[i] = next++;
    b.settingD = 0xFEDC;
    b.settingK = INT16_MIN;
    b.settingM = INT32_MIN + 5;
    // Exactly the bits that have a place in the record. The target starts clear and is compared as
    // a whole, so one bit more, such as bit 5 of flagsA, would not come back and the test would
    // fail.
    b.flagsA = 0xFFDF, b.flagsB = 0x1F, b.flagsC = 0x3FFF, b.flagsE = 7, b.flagsI = 0x1F, b.flagsL = 0xFF;
    LayoutView& v = *doc.layoutView;
    DocumentSettingsRecord r;
    packViewState(v, &r);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (const Group& g : groups) EXPECT_EQ(std::memcmp(bytes + g.offset, g.bytes, g.size), 0) << g.offset;
    // Puts the value together from single bytes, low byte first, which also proves the byte order
    // in memory. 0xFEDC has its top bit set, so it would show a sign going wrong.
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 0xFEDC);
    EXPECT_EQ(int16_t(bytes[246] | bytes[247] << 8), INT16_MIN);
    int32_t m;
    std::memcpy(&m, bytes + 304, 4);
    EXPECT_EQ(m, INT32_MIN + 5);

    // Through the file in both byte orders and into a clear block: every stored setting.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        uint8_t stored[sizeof r];
        writeSettingsRecord(r, stored, big);
        DocumentSettingsRecord read;
        ASSERT_TRUE(readSettingsRecord(stored, sizeof stored, big, &read));
        DocumentSettingsBlock into{};
        unpackDocumentSettings(read, &into, nullptr);
        EXPECT_TRUE(into == b);
    }
}

TEST_F(LayoutViewTest, RestoringAStoredScaleSetsTheZoomAndRowsAsSettingItDoes) {
    LayoutView& v = view();
    v.setViewScale(kFixedOne);
    // A second view brought to the same scale through setViewScale. It supplies the zoom and row
    // height that restoring has to match.
    LayoutView quarter(doc().documentId, &doc());
    quarter.setViewScale(0x4000);
    // If both scales gave the same row height, the comparison at the end would pass even when
    // restoring left the rows alone.
    ASSERT_NE(quarter.rowHeight, v.rowHeight);
    // Only the scale is filled in, so the zoom and the row height must be worked out from it and
    // not read from the record.
    DocumentSettingsRecord r{};
    r.scale = 0x4000;
    v.restoreFromSettings(r);
    EXPECT_EQ(v.scale, 0x4000);
    EXPECT_EQ(v.zoom, quarter.zoom);
    EXPECT_EQ(v.rowHeight, quarter.rowHeight);
}

TEST(DocumentSettingsRecordTest, AStoredRecordSetsUpAViewWithoutADivisionByZero) {
    ScopedTestDocument tables;
    DocumentRecord& doc = tables.record();
    LayoutView& v = *doc.layoutView;
    struct Case {
        const char* why;
        int32_t stored;
        Fixed wantScale;
    };
    // Scales are 16.16 fixed point: 0x4000 is 0.25, 1 is 1/65536 and the limit 0x80000 is 8.0.
    // Zero and negative values cannot be used as a scale and become 1.0.
    const Case cases[] = {{"zero", 0, kFixedOne},           {"negative", INT32_MIN, kFixedOne},
                          {"a quarter", 0x4000, 0x4000},    {"the least step", 1, 1},
                          {"the largest, held at the screen limit", INT32_MAX, 0x80000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DocumentSettingsRecord r{};
        r.scale = c.stored;
        // Turns on every view flag this word carries, so that the cleared bits checked below were
        // really set in the record.
        r.word132 = 0xFFFF;
        // Leaves the view in a state that setting it up has to deal with: scrolled to the far end
        // and showing a master page.
        v.verticalScroll = INT32_MAX;
        v.masterPage = 1, v.showingMaster = 1;
        v.setUpViewFromSettings(r);
        EXPECT_EQ(v.masterPage, 0);
        EXPECT_EQ(v.showingMaster, 0) << "set up to show document pages";
        EXPECT_EQ(v.scale, c.wantScale);
        // Even the least scale, 1/65536, must leave a row at least one unit high, or finding the
        // row under a scroll position would divide by zero.
        EXPECT_GE(v.rowHeight, 1);
        // 0x1000 + 0x4000 + 0x8000 = 0xD000. Bit 13 is left out of the mask because it is not
        // among those that are cleared.
        EXPECT_EQ(v.viewFlags & 0xD000u, 0u) << "bits 12, 14 and 15 cleared";
        EXPECT_EQ(v.viewFlags & kViewSetUp, kViewSetUp);
        EXPECT_EQ(v.savedVerticalScroll, kSavedVerticalScrollStart);
        EXPECT_EQ(v.savedHorizontalScroll, kSavedHorizontalScrollStart);
        EXPECT_GE(pageNumberAtScroll(v), 0);
    }
}

TEST(DocumentSettingsRecordTest, TheSettingsBesideTheBlockTravelInBothByteOrders) {
    ScopedTestDocument tables;
    DocumentRecord& doc = tables.record();
    // Extreme values and set flags throughout, so that a field stored too narrow or with the wrong
    // sign comes back different.
    doc.textSettings = {INT32_MIN, true, INT32_MAX, true, INT16_MAX, -1, 0xFFFFFFFFu, true};
    doc.defaultTabInterval = 1;
    doc.pageInsertion.mode = 255;
    doc.pageInsertion.masterPageToInsert = INT16_MIN;
    // The rulers' zero point in both its forms, at the edges of a Fixed, and the flag that
    // picks the whole-spread form.
    doc.rulerOrigins.zeroV = INT32_MIN;
    doc.rulerOrigins.zeroH = INT32_MAX;
    doc.rulerOrigins.spreadOriginV = -1;
    doc.rulerOrigins.spreadOriginH = 0x00123456;
    doc.rulerOrigins.flags = kRulersMeasureSpreads;
    DocumentSettingsRecord r;
    packDocumentSettings(doc, kFixedOne, 0, &r);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        uint8_t bytes[sizeof r];
        writeSettingsRecord(r, bytes, big);
        DocumentSettingsRecord back;
        ASSERT_TRUE(readSettingsRecord(bytes, sizeof bytes, big, &back));
        EXPECT_TRUE(back == r);
        // One byte less than the full size is already too short. The reader checks the length it
        // is given and does not fill in part of a record.
        EXPECT_FALSE(readSettingsRecord(bytes, sizeof bytes - 1, big, &back)) << "a short record is refused";
        // The scale 0x00010000 starts at byte 64. Written high byte first it is 00 01 00 00, with
        // the 1 in byte 65; written low byte first it is 00 00 01 00, with the 1 in byte 66.
        EXPECT_EQ(bytes[big ? 65 : 66], 0x01) << "the scale's 1.0 in the file's byte order";
        // The value 0x00123456 starts at byte 324, so its 0x12 is second when the high byte comes
        // first, and third when the low byte does.
        EXPECT_EQ(bytes[big ? 325 : 326], 0x12) << "the spread form's horizontal zero in the file's byte order";
    }
    // A second document takes the values, so none of them can be there already from the first.
    ScopedTestDocument others;
    DocumentRecord& into = others.record();
    unpackIntoDocument(r, into);
    EXPECT_EQ(into.textSettings, doc.textSettings);
    EXPECT_EQ(into.defaultTabInterval, 1);
    EXPECT_EQ(into.pageInsertion.mode, 255);
    EXPECT_EQ(into.pageInsertion.masterPageToInsert, INT16_MIN);
    EXPECT_EQ(into.rulerOrigins.zeroV, INT32_MIN);
    EXPECT_EQ(into.rulerOrigins.zeroH, INT32_MAX);
    EXPECT_EQ(into.rulerOrigins.spreadOriginV, -1);
    EXPECT_EQ(into.rulerOrigins.spreadOriginH, 0x00123456);
    EXPECT_EQ(into.rulerOrigins.flags, kRulersMeasureSpreads);
    // The page form alone travels too; the flag cleared comes back cleared.
    doc.rulerOrigins = RulerOrigins{};
    // The target still holds the extreme values from the round above, so the zeros expected below
    // must really be written over them.
    doc.rulerOrigins.zeroV = 36 << 16;
    packDocumentSettings(doc, kFixedOne, 0, &r);
    unpackIntoDocument(r, into);
    EXPECT_EQ(into.rulerOrigins.zeroV, 36 << 16);
    EXPECT_EQ(into.rulerOrigins.zeroH, 0);
    EXPECT_EQ(into.rulerOrigins.spreadOriginH, 0);
    EXPECT_EQ(into.rulerOrigins.flags, 0);

    // A record without them (the program's default) leaves the layout's own values.
    DocumentRecord& fresh = others.record();
    // This is the same record that was filled above. It goes back to its defaults first, so the
    // checks show what unpacking leaves alone.
    fresh.textSettings = DocumentTextSettings{};
    fresh.defaultTabInterval = kDefaultTabInterval;
    unpackIntoDocument(*defaultDocumentSettings(), fresh);
    EXPECT_EQ(fresh.textSettings, DocumentTextSettings{});
    EXPECT_EQ(fresh.defaultTabInterval, kDefaultTabInterval);
    // The record still holds real settings from the packing above, and only its tab interval is
    // made 0. This tests the interval on its own.
    r.tabInterval = 0;
    unpackIntoDocument(r, fresh);
    EXPECT_EQ(fresh.defaultTabInterval, kDefaultTabInterval) << "a tab interval of 0 would put stops nowhere";
}

// The layouts' default record may be the new-layout defaults' handle; letting the handle go
// (its file closes next and frees it) takes the default record back to the built-in one, so
// a layout made afterwards never reads freed memory.
TEST(DefaultSettingsRecord, LettingTheDefaultsHandleGoForgetsTheRecordInIt) {
    // The starting point, kept so that the test can tell whether the default has gone back to it.
    const DocumentSettingsRecord* builtIn = defaultDocumentSettings();
    Handle defaults = HandleNewClear(kNewLayoutDefaultsSize);
    ASSERT_TRUE(defaults);
    setNewLayoutDefaults(defaults);
    // The default record now lies inside the handle's memory. From here on it must not outlast the
    // handle.
    setDefaultDocumentSettings(reinterpret_cast<const DocumentSettingsRecord*>(*defaults));
    setNewLayoutDefaults(defaults);
    EXPECT_NE(defaultDocumentSettings(), builtIn) << "the same handle again keeps it";
    // Letting go comes before the disposal below, as it does when the file closes. The default has
    // to move while the memory is still there.
    setNewLayoutDefaults(nullptr);
    EXPECT_EQ(defaultDocumentSettings(), builtIn);
    HandleDispose(defaults);

    // A record the dialogs' working copy gives stays whatever the handle does.
    DocumentSettingsRecord working{};
    Handle other = HandleNewClear(kNewLayoutDefaultsSize);
    ASSERT_TRUE(other);
    setNewLayoutDefaults(other);
    // This record is not in the handle's memory, so letting the handle go must not touch the
    // default.
    setDefaultDocumentSettings(&working);
    setNewLayoutDefaults(nullptr);
    EXPECT_EQ(defaultDocumentSettings(), &working);
    // The working record is a local, so the default must stop pointing at it before the test ends.
    setDefaultDocumentSettings(nullptr);
    HandleDispose(other);
}

}  // namespace

namespace {

// What one call of either hook said, with the page list copied out so that it can be compared
// after the call is over.
struct MasterChangesHeard {
    int16_t hook;
    uint32_t documentId;
    std::vector<int16_t> pages;
    int16_t master;
};
// Set to a test's local list while its handlers are registered. The handlers write to it without a
// null test, so it has to be set before they can run.
std::vector<MasterChangesHeard>* masterChanges = nullptr;
int32_t noteMasterChanges(int16_t hook, void* block) {
    const auto* b = static_cast<const MasterChangesHookBlock*>(block);
    // The block names its page list by a reference, which is turned back into a pointer here. With
    // no list the pointer is null, and the loop below then adds no pages whatever the count says.
    const auto* numbers = static_cast<const int16_t*>(ObjectFromRef(b->pages));
    const int16_t count = b->count;
    std::vector<int16_t> pages;
    for (int16_t i = 0; numbers && i < count; ++i) pages.push_back(numbers[i]);
    masterChanges->push_back({hook, b->documentId, pages, b->master});
    return 0;
}
// A handler receives only the block, which does not say which hook is calling. One small function
// for each hook supplies that number.
int32_t noteBefore(void* block) { return noteMasterChanges(kHookMasterChangesBefore, block); }
int32_t noteAfter(void* block) { return noteMasterChanges(kHookMasterChangesAfter, block); }

TEST_F(LayoutViewTest, LeavingAMasterSpreadTellsModulesOfThePagesThatUseIt) {
    // Pages 1 to 4: masters 1, 2, 1 and 2.
    int16_t page = 1;
    // The page number runs on through all three spreads while the inner index starts again in
    // each, so odd pages use master 1 and even pages master 2 across spread borders.
    for (int32_t s = 1; s <= 3; ++s) {
        const SpreadRecord* spread = documentSpreadAt(doc(), s);
        for (int16_t i = 0; i < spreadPageCount(*spread); ++i, ++page)
            spreadPageEntry(*spread, i)->masterPage = static_cast<int16_t>(page % 2 ? 1 : 2);
    }
    EXPECT_EQ(pagesUsingMaster(doc(), 1), (std::vector<int16_t>{1, 3}));
    EXPECT_EQ(pagesUsingMaster(doc(), 2), (std::vector<int16_t>{2, 4}));
    EXPECT_TRUE(pagesUsingMaster(doc(), 0x7FFF).empty()) << "a master no page uses";

    std::vector<MasterChangesHeard> heardChanges;
    masterChanges = &heardChanges;
    uint16_t before = 0, after = 0;
    ASSERT_EQ(registerHookHandler(kHookMasterChangesBefore, noteBefore, kHookModeInTurn, kHookPriorityFirst, &before), 0);
    ASSERT_EQ(registerHookHandler(kHookMasterChangesAfter, noteAfter, kHookModeInTurn, kHookPriorityFirst, &after), 0);
    LayoutView& v = view();
    v.setViewScale(kFixedOne);
    // The state before any switching, to show that neither entering nor leaving a master changes
    // it.
    const uint8_t modified = documentModifiedState(doc());
    ASSERT_EQ(showMasterPage(v, 1, true), 0);
    EXPECT_TRUE(heardChanges.empty()) << "entering a master says nothing";
    ASSERT_EQ(showMasterPage(v, 0, true), 0);
    const uint32_t id = static_cast<uint32_t>(doc().documentId);
    // One call before and one after, in that order, both with the same document, page list and
    // master.
    ASSERT_EQ(heardChanges.size(), 2u);
    EXPECT_EQ(heardChanges[0].hook, kHookMasterChangesBefore);
    EXPECT_EQ(heardChanges[1].hook, kHookMasterChangesAfter);
    for (const MasterChangesHeard& h : heardChanges) {
        EXPECT_EQ(h.documentId, id);
        EXPECT_EQ(h.pages, (std::vector<int16_t>{1, 3}));
        EXPECT_EQ(h.master, 1);
    }
    EXPECT_EQ(documentModifiedState(doc()), modified) << "leaving does not mark the document changed";
    // A master that no page uses: no list at all.
    heardChanges.clear();
    // The spreads are all replaced, so the masters given to the pages above are gone and no page
    // uses master 2. Both hooks still fire, with an empty list.
    giveSpreads(doc(), {1, 1}, {1, 2, 1});
    ASSERT_EQ(showMasterPage(v, 2, true), 0);
    ASSERT_EQ(showMasterPage(v, 0, true), 0);
    ASSERT_EQ(heardChanges.size(), 2u);
    EXPECT_TRUE(heardChanges[0].pages.empty());
    EXPECT_EQ(heardChanges[0].master, 2);
    // While an undo replays, the pages are not told again.
    heardChanges.clear();
    ASSERT_EQ(showMasterPage(v, 1, true), 0);
    // The undo word is shared with the whole program, so it is changed only around the one call
    // and then put back.
    const int16_t savedState = undoStateWord;
    undoStateWord = 1;
    ASSERT_EQ(showMasterPage(v, 0, true), 0);
    undoStateWord = savedState;
    EXPECT_TRUE(heardChanges.empty());
    EXPECT_EQ(v.showingMaster, 0);
    unregisterHookHandler(kHookMasterChangesBefore, before);
    unregisterHookHandler(kHookMasterChangesAfter, after);
    // The list is a local of this test. The pointer is cleared only after both handlers are gone.
    masterChanges = nullptr;
}


// A facing master spread whose text chain or group crosses to the other page cannot be
// left: the view stays on it with the crossing item current, the message of the error is
// shown when asked for, and no page hears of the master's changes.
// Leaving a master spread composes what waits to be composed before the document pages
// show; entering one composes nothing.
TEST_F(LayoutViewTest, LeavingAMasterSpreadComposesTheTextLeftWaiting) {
    giveSpreads(doc(), {1}, {1, 1});
    LayoutView& v = view();
    v.setViewScale(kFixedOne);
    ItemObject box(kItemTextBox, doc().documentId);
    DeferredCompositionSet& waiting = deferredCompositionSet();
    // Empties the shared set however the test ends, an early return from a failed assertion
    // included. It is declared after the box and so is destroyed before it, which keeps the set
    // from holding a pointer to a dead box.
    struct Forget {
        DeferredCompositionSet& set;
        ~Forget() { set.boxes.clear(); }
    } forget{waiting};
    waiting.boxes.insert(&box);
    ASSERT_EQ(showMasterPage(v, 1, true), 0);
    ASSERT_EQ(v.showingMaster, 1);
    // The count rises when the box is composed, so 0 here and 1 after leaving show that the way
    // out did the work, and did it once.
    EXPECT_EQ(box.recomposeCount, 0) << "entering leaves it waiting";
    ASSERT_EQ(showMasterPage(v, 0, true), 0);
    EXPECT_EQ(v.showingMaster, 0);
    EXPECT_EQ(box.recomposeCount, 1) << "the waiting box was composed";
    EXPECT_TRUE(waiting.boxes.empty());
}

TEST_F(LayoutViewTest, AMasterSpreadWhoseChainOrGroupCrossesPagesIsNotLeft) {
    giveSpreads(doc(), {2}, {2});
    SpreadRecord* master = spreadAtIndex(doc(), 1);
    ASSERT_NE(master, nullptr);
    // Pages from 36 and 648 points.
    auto place = [&](ItemObject* item, int32_t left, int32_t right) {
        item->outline[0] = 100 << 16, item->outline[1] = left << 16;
        item->outline[2] = 200 << 16, item->outline[3] = right << 16;
        item->shapeCode = 5;
    };
    // Makes a text box between two horizontal positions and puts it on the master spread, which
    // holds it from then on.
    auto box = [&](int32_t left, int32_t right) {
        auto* b = new ItemObject(kItemTextBox, doc().documentId);
        place(b, left, right);
        master->appendItem(b);
        return b;
    };
    std::vector<MasterChangesHeard> heardChanges;
    masterChanges = &heardChanges;
    uint16_t before = 0;
    ASSERT_EQ(registerHookHandler(kHookMasterChangesBefore, noteBefore, kHookModeInTurn, kHookPriorityFirst, &before), 0);
    LayoutView& v = view();
    v.setViewScale(kFixedOne);

    // The middle of a box decides its page. This one has its middle at 200, on the left page; the
    // second has it at 800, on the right page; and the third has it at 500, back on the left.
    ItemObject* first = box(100, 300);
    ItemObject* second = box(700, 900);  // its middle on the right page
    // A chain is linked both ways, so each step sets the next box of one and the previous box of
    // the other.
    first->nextBox = second;
    second->previousBox = first;
    ItemObject* third = box(400, 600);
    second->nextBox = third;
    third->previousBox = second;
    EXPECT_EQ(findMasterCrossing(doc(), 1).error, kMasterChainCrossesPages);
    // The first box sets the page for the chain. The third box is back on that page, so the second
    // is the only one that can be reported.
    EXPECT_EQ(findMasterCrossing(doc(), 1).item, second) << "the first box off the chain's page";
    EXPECT_EQ(findMasterCrossing(doc(), 2).error, 0) << "no such master";
    ASSERT_EQ(showMasterPage(v, 1, true), 0) << "entering is not checked";

    struct Case {
        const char* name;
        bool report;
        int16_t undo;
    };
    // Leaving is refused in all three cases. Only the request to report decides whether the alert
    // appears, and an undo in progress does not hold it back.
    for (const Case& c : {Case{"reported", true, 0}, Case{"not reported", false, 0}, Case{"during undo", true, 1}}) {
        SCOPED_TRACE(c.name);
        // Both logs are emptied for each case, so an alert or a hook call from the case before
        // cannot be taken for one of this case.
        AlertLogClear();
        heardChanges.clear();
        const int16_t savedState = undoStateWord;
        undoStateWord = c.undo;
        EXPECT_EQ(showMasterPage(v, 0, c.report), kMasterChainCrossesPages);
        undoStateWord = savedState;
        EXPECT_TRUE(v.showsMasterPages()) << "the view stays on the master";
        EXPECT_EQ(v.masterPage, 1);
        EXPECT_EQ(v.currentItem(), second);
        EXPECT_TRUE(heardChanges.empty());
        const auto& log = AlertLog();
        const bool shown = std::any_of(log.begin(), log.end(), [](const AlertRecord& a) {
            return a.kind == AlertKind::error && a.message == kMasterChainCrossesPages;
        });
        EXPECT_EQ(shown, c.report);
    }

    // The chain moved onto one page: the groups are checked, and the last group that
    // crosses decides.
    place(second, 320, 500);
    // Makes a group with two members 50 points wide, one at each end of its outline, so the
    // outline given decides which pages the members lie on.
    auto group = [&](int32_t a, int32_t b) {
        auto* g = new ItemObject(kItemGroup, doc().documentId);
        place(g, a, b);
        for (int32_t left : {a, b - 50}) {
            auto* member = new ItemObject(kItemLine, doc().documentId);
            place(member, left, left + 50);
            member->parent = g;
            g->members.push_back(member);
        }
        master->appendItem(g);
        return g;
    };
    // The members lie at 500 to 550 and 750 to 800. Their middles, 525 and 775, are on either side
    // of the page edge at 648.
    ItemObject* crossing = group(500, 800);
    EXPECT_EQ(findMasterCrossing(doc(), 1).item, crossing);
    // This one crosses too, with middles at 575 and 735. It is added later, so it is the one
    // reported once both are there.
    ItemObject* alsoCrossing = group(550, 760);
    group(100, 400);  // on the left page alone
    const MasterSpreadCheck check = findMasterCrossing(doc(), 1);
    EXPECT_EQ(check.error, kMasterGroupCrossesPages);
    EXPECT_EQ(check.item, alsoCrossing);
    EXPECT_EQ(showMasterPage(v, 0, true), kMasterGroupCrossesPages);
    EXPECT_EQ(v.currentItem(), alsoCrossing);

    // Nothing crosses: the view leaves, and the pages hear of it.
    for (ItemObject* g : {crossing, alsoCrossing})
        for (ItemObject* member : g->members) place(member, 100, 200);
    // The outlines of the groups follow their members, so nothing of either group reaches the
    // right page any more.
    for (ItemObject* g : {crossing, alsoCrossing}) place(g, 100, 200);
    heardChanges.clear();
    EXPECT_EQ(findMasterCrossing(doc(), 1).error, 0);
    EXPECT_EQ(showMasterPage(v, 0, true), 0);
    EXPECT_FALSE(v.showsMasterPages());
    // Only the handler for the hook before the change is registered in this test, so one call is
    // heard and not two.
    EXPECT_EQ(heardChanges.size(), 1u);
    unregisterHookHandler(kHookMasterChangesBefore, before);
    masterChanges = nullptr;
    AlertLogClear();
}

// Groups inside groups and chains that start inside a group are checked like those on
// the spread itself: a group whose members cross is found inside another group, and a
// chain whose first box is a member of a group still may not leave its page.
TEST_F(LayoutViewTest, AMasterSpreadChecksTheItemsInsideItsGroups) {
    giveSpreads(doc(), {2}, {2});
    SpreadRecord* master = spreadAtIndex(doc(), 1);
    ASSERT_NE(master, nullptr);
    // Pages from 36 and 648 points.
    auto make = [&](int16_t kind, int32_t left, int32_t right, ItemObject* into) {
        // Makes an item either on the spread itself or inside a group. An item in a group does not
        // go through appendItem, so its parent, its spread and its place among the members are set
        // by hand.
        auto* item = new ItemObject(kind, doc().documentId);
        item->outline[0] = 100 << 16, item->outline[1] = left << 16;
        item->outline[2] = 200 << 16, item->outline[3] = right << 16;
        item->shapeCode = 5;
        if (into) {
            item->parent = into;
            item->spreadLink = master;
            into->members.push_back(item);
        } else {
            master->appendItem(item);
        }
        return item;
    };
    // The inner group reaches across (its middle on the left page), the outer one's
    // members all have their middles on the left page.
    ItemObject* outer = make(kItemGroup, 100, 750, nullptr);
    ItemObject* inner = make(kItemGroup, 100, 750, outer);
    make(kItemLine, 100, 150, inner);
    make(kItemLine, 700, 750, inner);
    make(kItemLine, 100, 150, outer);
    // The members of the inner group have their middles at 125 and 725, on different pages. The
    // crossing is found one level down but reported for the group that holds it all.
    MasterSpreadCheck check = findMasterCrossing(doc(), 1);
    EXPECT_EQ(check.error, kMasterGroupCrossesPages);
    EXPECT_EQ(check.item, outer) << "the outermost group";

    // Mended, with a chain that starts inside a group and goes on to the right page.
    inner->members.back()->outline[1] = 120 << 16, inner->members.back()->outline[3] = 170 << 16;
    inner->outline[3] = outer->outline[3] = 300 << 16;
    // The groups must pass before the chain is added, or an error found below could still come
    // from them.
    ASSERT_EQ(findMasterCrossing(doc(), 1).error, 0);
    // The chain starts inside the outer group with its middle at 160, on the left page. Its second
    // box stands on the spread itself with its middle at 750, on the right page.
    ItemObject* head = make(kItemTextBox, 120, 200, outer);
    ItemObject* tail = make(kItemTextBox, 700, 800, nullptr);
    head->nextBox = tail;
    tail->previousBox = head;
    check = findMasterCrossing(doc(), 1);
    EXPECT_EQ(check.error, kMasterChainCrossesPages);
    EXPECT_EQ(check.item, tail);
    // The chain is unlinked again before the fixture tears down the document that holds both
    // boxes.
    head->nextBox = nullptr;
    tail->previousBox = nullptr;
}

}  // namespace
