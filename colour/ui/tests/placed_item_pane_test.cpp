/*
 * Checks how items are recognised as placed and how the pane for such an item behaves. The first
 * fixture starts the hook bus with three test modules that log each claim question, so the tests
 * can see who was asked and in what order. The pane fixture builds on it: it opens a real modeless
 * dialog on the pane, feeds it events and reads the answers from item states, pane state and the
 * counters in FakeServices. Handler list, document test and bus are shared by the whole process
 * and are reset around each test.
 */
#include "colour/ui/placed_item_pane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/group_item.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/object_refs.h"

namespace {

// A test module: logs each claim question and claims the items it is given.
struct ClaimingModule {
    std::string name;
    std::vector<ItemObject*> owns;
    // All three modules write to the same log, which belongs to the fixture, so it gives one order
    // across them.
    std::vector<std::string>* log;
};

// The name is logged before the items are compared, so a module that claims nothing still shows up
// as asked. The mark is only ever set here, never cleared, so the block has to arrive with it at
// 0.
int32_t answerClaim(void* block, void* data) {
    auto* m = static_cast<ClaimingModule*>(data);
    auto* b = static_cast<PlacedItemClaimBlock*>(block);
    m->log->push_back(m->name);
    ItemObject* item = ObjectFromRefAs<ItemObject>(b->item);
    for (ItemObject* owned : m->owns)
        if (owned == item) b->claimed = 1;
    return 0;
}

// The first field is what the handler hands out; the other two record how often it was asked and
// about which item.
struct LinkAnswer {
    int32_t answer;
    int32_t calls = 0;
    ItemObject* asked = nullptr;
};

int32_t answerLink(void* block, void* data) {
    auto* a = static_cast<LinkAnswer*>(data);
    auto* b = static_cast<PlacedLinkRefreshBlock*>(block);
    ++a->calls;
    a->asked = ObjectFromRefAs<ItemObject>(b->item);
    b->answer = a->answer;
    return 0;
}

class PlacedItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        // The handler list outlives a test, so one left by an earlier test would be asked here
        // too.
        resetPlacedItemHandlers();
        setPlacedDocumentTest(nullptr);
        for (int i = 0; i < 3; ++i) {
            const FourCharCode code = codes[i];
            moduleTable().add(code, kModuleApiLevel);
            modules[i] = {names[i], {}, &log};
            // The bus is given the address of the fixture's own module record, so that record must
            // stay in place until the bus is stopped. Registering here does not put a module on
            // the list of placed item handlers; the tests do that with addPlacedItemHandler.
            ASSERT_EQ(registerCodeHandler(code, kMessageClaimPlacedItem, answerClaim, kHookModeInTurn, 500, nullptr,
                                          &modules[i]),
                      0);
        }
    }
    void TearDown() override {
        resetPlacedItemHandlers();
        setPlacedDocumentTest(nullptr);
        stopHookBus();
        // Claim questions carry references to the items and not pointers, so the references are
        // given up before the items go.
        ObjectRefRelease(&box);
        ObjectRefRelease(&other);
    }
    int32_t idOf(int i) const { return int32_t(moduleIdOfCode(codes[i])); }

    const FourCharCode codes[3] = {fourCC("PLAa"), fourCC("PLBa"), fourCC("PLCa")};
    const char* names[3] = {"PLA", "PLB", "PLC"};
    ClaimingModule modules[3];
    std::vector<std::string> log;
    TextBoxItem box, other;
};

// All three modules have claim handlers on the bus here, yet none is asked, because the list of
// placed item handlers is what decides.
TEST_F(PlacedItemsTest, NoListedHandlerClaimsNothingAndAsksNoModule) {
    EXPECT_FALSE(placedItemClaimed(&box));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(isPlacedItem(&box));
    EXPECT_TRUE(log.empty());
}

TEST_F(PlacedItemsTest, ModulesAreAskedInOrderUntilOneClaims) {
    modules[1].owns = {&box};
    for (int i : {0, 1, 2}) ASSERT_EQ(addPlacedItemHandler(idOf(i)), 0);
    EXPECT_TRUE(placedItemClaimed(&box));
    EXPECT_EQ(log, (std::vector<std::string>{"PLA", "PLB"})) << "the third is not asked";
    log.clear();
    EXPECT_FALSE(placedItemClaimed(&other));
    EXPECT_EQ(log, (std::vector<std::string>{"PLA", "PLB", "PLC"}));
    log.clear();
    // The second module owns an item, but null matches none of them, so the question runs through
    // the whole list.
    EXPECT_FALSE(placedItemClaimed(nullptr)) << "a null subject is asked about and unclaimed";
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(PlacedItemsTest, AHandlerRegisteredTwiceIsAskedTwiceAndZeroIsRefused) {
    ASSERT_EQ(addPlacedItemHandler(idOf(2)), 0);
    ASSERT_EQ(addPlacedItemHandler(idOf(2)), 0);
    int32_t reported = 0;
    // The reporter holds a reference to a local variable, so it has to be taken out again before
    // this test returns.
    setApiErrorReporter([&](int32_t code, int32_t) { reported = code; });
    EXPECT_EQ(addPlacedItemHandler(0), kApiNoObject);
    setApiErrorReporter(nullptr);
    EXPECT_EQ(reported, kApiNoObject);
    EXPECT_EQ(placedItemHandlers(), (std::vector<int32_t>{idOf(2), idOf(2)}));
    EXPECT_FALSE(placedItemClaimed(&box));
    EXPECT_EQ(log, (std::vector<std::string>{"PLC", "PLC"}));
    // A module that is not loaded answers nothing and claims nothing.
    ASSERT_EQ(addPlacedItemHandler(int32_t(moduleIdOf("NONa"))), 0);
    EXPECT_FALSE(placedItemClaimed(&box));
}

TEST_F(PlacedItemsTest, TheProgramsOwnPlacedItemsNeedNoModule) {
    // The program's own test comes before the modules. The box is recognised by it and leaves the
    // log empty; the other item fails it and costs one question to the first module.
    ASSERT_EQ(addPlacedItemHandler(idOf(0)), 0);
    modules[0].owns = {&other};
    setPlacedDocumentTest([this](const ItemObject* item) { return item == &box; });
    EXPECT_TRUE(isPlacedItem(&box));
    EXPECT_TRUE(log.empty()) << "recognised by the program: no module asked";
    EXPECT_TRUE(isPlacedItem(&other));
    EXPECT_EQ(log.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// The pane.

struct FakeServices : ItemPaneServices {
    int32_t fillAnswer = 1;
    uint16_t fillFlags = 0x5;
    int16_t fillSetUpValue = 0;
    int32_t s = kItemEnabled, s2 = kItemEnabled;
    bool setStates = true;
    uint32_t registryBits = 0;  // of every value
    int32_t validations = 0, lastValidationMode = -1;
    int32_t updates = 0;
    bool groupApplies = false;
    int32_t groupChanges = 0;

    int32_t fillFromItem(ItemObject*, uint16_t& flags, int16_t& setUpValue) override {
        flags = fillFlags;
        setUpValue = fillSetUpValue;
        return fillAnswer;
    }
    // Keeps the low four bits of the data, so the flags tell which value was passed: a set-up
    // value of 3 gives 3, which cannot be confused with the fill's 0x5.
    uint16_t listFlags(int16_t, uint32_t, int32_t data) override { return uint16_t(data & 0xF); }
    void listStates(uint16_t, int32_t&, ItemObject*, int32_t& outS, int32_t& outS2) override {
        // Leaving both results untouched lets the pane's own starting values show through.
        if (!setStates) return;
        outS = s;
        outS2 = s2;
    }
    int32_t updateList(int16_t, ItemObject*) override { return ++updates; }
    uint32_t registryValue(int32_t) override { return registryBits; }
    // Matches the rows that open adds: 7 is row 0 and 42 is row 1.
    int32_t registryRow(int32_t value) override { return value == 42 ? 1 : -1; }
    int32_t validate(int16_t, int32_t mode) override {
        ++validations;
        lastValidationMode = mode;
        return 0;
    }
    std::string fixedText() override { return "fixed"; }
    std::string stateText() override { return "kept"; }
    bool groupChangeApplies(ItemObject*) override { return groupApplies; }
    void groupChanged(ItemObject*) override { ++groupChanges; }
    void bindMemberList(int16_t item, const ItemLock* lock, int32_t value) override {
        // The lock is kept as a pointer, so a test can check that it is the very lock of the item
        // or of its group.
        boundItem = item, boundLock = lock, boundValue = value;
    }
    int16_t boundItem = 0;
    const ItemLock* boundLock = nullptr;
    int32_t boundValue = 0;
};

struct RecordingView : PaneStateView {
    std::vector<PlacedPaneState> seen;
    // Stores a copy, so later changes of the pane's state do not alter what the view was handed.
    void paneStateChanged(const PlacedPaneState& state) override { seen.push_back(state); }
};

class PlacedItemPaneTest : public PlacedItemsTest {
protected:
    void SetUp() override {
        PlacedItemsTest::SetUp();
        // Only the first module is listed, so an item counts as placed when modules[0] owns it.
        // The link is answered by the second: the module that claims an item need not be the one
        // that refreshes its link.
        ASSERT_EQ(addPlacedItemHandler(idOf(0)), 0);
        ASSERT_EQ(registerCodeHandler(fourCC("PLBa"), kMessageRefreshPlacedLink, answerLink, kHookModeInTurn, 500,
                                      nullptr, &link),
                  0);
    }
    void TearDown() override {
        // Null when the test opened no pane or has already closed it itself.
        if (dialog) {
            DlgSetCurrent(previous);
            DlgClose(dialog);
        }
        PlacedItemsTest::TearDown();
    }
    // Opens the pane on the item with the services; its set-up has run.
    void open(ItemObject* item, PaneStateView* withView) {
        // The pane is handed to the dialog. The fixture keeps the pointer to look at the pane and
        // does not delete it.
        pane = new PlacedItemPane(item, 0, "Placed", services, withView);
        dialog = DlgOpenModeless(pane);
        previous = DlgSetCurrent(dialog);
        // Rows of the list: their data are the registry values they show.
        for (int64_t value : {7, 42}) {
            int32_t row = 0;
            DlgListAddRow(kPlacedListItem, kDlgRowEnd, &row);
            DlgListSetRowData(kPlacedListItem, row, value);
        }
    }
    // Each call builds a new event, so the result cannot be left over from an earlier one.
    int32_t send(uint32_t code, int16_t item = 0, int32_t detail = 0) {
        DialogEvent e;
        e.code = code;
        e.item = item;
        e.detail = detail;
        dialog->deliver(e, pane);
        return e.result;
    }

    FakeServices services;
    RecordingView view;
    // 42 is also the data of the second list row, so a refresh can be seen in the selection.
    LinkAnswer link{42};
    PlacedItemPane* pane = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(PlacedItemPaneTest, SetUpGivesTheItemStatesAndTextLimits) {
    // The two states differ here to show which items follow which: of those checked, only item 13
    // takes the second.
    services.s2 = kItemDisabled;
    open(&box, &view);
    struct Case {
        int16_t item;
        int32_t state;
    } const cases[] = {
        {4, kItemEnabled}, {5, kItemEnabled},   {6, kItemEnabled},  {7, kItemEnabled},  {8, kItemHidden | kItemEnabled},
        {9, kItemEnabled}, {10, kItemEnabled},  {11, kItemEnabled}, {12, kItemEnabled}, {13, kItemDisabled},
        {14, kItemHidden | kItemEnabled}, {15, kItemHidden | kItemEnabled}, {17, kItemEnabled},
    };
    for (const Case& c : cases) EXPECT_EQ(DlgGetItemState(c.item), c.state) << c.item;
    EXPECT_EQ(dialog->item(kPlacedNameItem)->textLimit, 63);
    EXPECT_EQ(dialog->item(kPlacedPathItem)->textLimit, 27);
    EXPECT_EQ(dialog->item(kPlacedValueItem)->textLimit, 31);
    EXPECT_EQ(pane->state().flags & 0xF, 0x5) << "the fill's list flags";
    EXPECT_EQ(services.lastValidationMode, 8);
    EXPECT_EQ(link.calls, 0) << "the first set-up does not refresh the link";
}

// The set-up binds the group popup to the lock that governs the item's edits (a
// constrained member's is its group's) and keeps whether that lock holds.
TEST_F(PlacedItemPaneTest, SetUpBindsTheGroupPopupToTheLockOfTheItemsEdits) {
    GroupItem group;
    struct Case {
        const char* why;
        bool member, boxLocked, groupLocked;
        const ItemLock* want;
        uint8_t byte;
    } const cases[] = {
        {"the item's own lock, open", false, false, false, &box.editLock, 0},
        {"the item's own lock, held", false, true, false, &box.editLock, 1},
        {"a constrained member: its group's lock", true, false, true, &group.editLock, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The mark is set on group and box alike, and the parent link goes with it. In the member
        // case the box's own lock is open and the group's is held, so a byte of 1 can only come
        // from the group.
        group.constrained = box.constrained = c.member ? 1 : 0;
        box.parent = c.member ? &group : nullptr;
        box.editLock.registry.lockedFlag = c.boxLocked ? 1 : 0;
        group.editLock.registry.lockedFlag = c.groupLocked ? 1 : 0;
        // Cleared so that the pointer bound in the case before cannot satisfy this one.
        services.boundLock = nullptr;
        open(&box, &view);
        EXPECT_EQ(services.boundItem, kPlacedGroupItem);
        EXPECT_EQ(services.boundLock, c.want);
        EXPECT_EQ(services.boundValue, -1);
        EXPECT_EQ(pane->memberByte, c.byte);
        DlgSetCurrent(previous);
        DlgClose(dialog);
        // Keeps TearDown from closing the same dialog again.
        dialog = nullptr;
    }
    // The box outlives the local group, so the link to it must go before the test returns.
    box.parent = nullptr;
    box.constrained = 0;
    box.editLock.registry.lockedFlag = 0;
    ObjectRefRelease(&group);
}

TEST_F(PlacedItemPaneTest, StatesFollowTheListRoutineTheRegistryAndTheGroup) {
    struct Case {
        const char* why;
        bool setStates;
        int32_t s;
        uint32_t registryBits;
        bool flaggedGroup;
        int32_t want4, want6, want12, want13;
    } const cases[] = {
        {"no state set: S disabled, S2 hidden", false, 0, 0, false, kItemDisabled, kItemDisabled, kItemDisabled,
         kItemHidden | kItemEnabled},
        {"a fixed-name registry entry disables the name", true, kItemEnabled, 1, false, kItemEnabled, kItemEnabled,
         kItemDisabled, kItemEnabled},
        {"a flagged group keeps its name and path", true, kItemEnabled, 0, true, kItemDisabled, kItemEnabled,
         kItemEnabled, kItemEnabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The set-up runs inside open and reads these, so they have to be in place before it.
        services.setStates = c.setStates;
        services.s = c.s;
        services.registryBits = c.registryBits;
        GroupItem group;
        group.groupFlags = c.flaggedGroup ? 1 : 0;
        // States are set, not added to: the items start out plain for each case.
        open(c.flaggedGroup ? static_cast<ItemObject*>(&group) : &box, &view);
        // The hidden bit of item 4 is masked out, so this compares enabled against disabled only.
        EXPECT_EQ(DlgGetItemState(4) & ~kItemHidden, c.want4);
        EXPECT_EQ(DlgGetItemState(6), c.want6);
        EXPECT_EQ(DlgGetItemState(12), c.want12);
        EXPECT_EQ(DlgGetItemState(13), c.want13);
        DlgSetCurrent(previous);
        DlgClose(dialog);
        dialog = nullptr;
        ObjectRefRelease(&group);
    }
}

TEST_F(PlacedItemPaneTest, ALinkOfAClaimedItemIsRefreshedOnce) {
    modules[0].owns = {&box};
    open(&box, &view);
    EXPECT_EQ(send(kPaneEventRefreshLink), 1);
    EXPECT_EQ(link.calls, 1);
    EXPECT_EQ(link.asked, &box);
    EXPECT_EQ(pane->state().listValue, 42);
    EXPECT_EQ(pane->state().refreshed, 1);
    // The fill left 0101; setting bits 0 and 1 and clearing 2 and 3 gives 0011.
    EXPECT_EQ(pane->state().flags & 0xF, 0x3) << "bits 0 and 1 set, 2 and 3 cleared";
    EXPECT_EQ(DlgListSelectedRows(kPlacedListItem), std::vector<int32_t>{1}) << "the registry row of the answer";

    // The refreshed mark holds through a second request, a reset and OK, so the module is asked
    // only the first time.
    send(kPaneEventRefreshLink);
    send(kPaneEventResetUp);
    EXPECT_EQ(send(kDlgEventOk), 1);
    EXPECT_EQ(link.calls, 1) << "refreshed once";
    ASSERT_EQ(view.seen.size(), 1u) << "OK hands the state to the view";
    EXPECT_EQ(view.seen[0].listValue, 42);

    // The item stops being placed: the refreshed mark goes.
    modules[0].owns.clear();
    // This event asks again whether the item is claimed, and without an owner the mark is dropped.
    EXPECT_EQ(send(kPaneEventAcceptedLate), 1);
    EXPECT_EQ(pane->state().refreshed, 0);
}

TEST_F(PlacedItemPaneTest, OkRefreshesTheLinkWhenNothingDidYet) {
    modules[0].owns = {&box};
    open(&box, &view);
    send(kDlgEventOk);
    EXPECT_EQ(link.calls, 1);
    // The state handed over already carries the mark, so OK refreshes first and passes the state
    // on afterwards.
    EXPECT_EQ(view.seen.back().refreshed, 1);
}

TEST_F(PlacedItemPaneTest, NoRefreshForAnUnplacedItemOrWhileASetUpValueIsKept) {
    open(&other, &view);
    send(kPaneEventRefreshLink);
    send(kDlgEventOk);
    EXPECT_EQ(link.calls, 0) << "not placed";
    EXPECT_EQ(view.seen.size(), 1u);

    // The item now has an owner, which leaves the set-up value as the only thing that can stop the
    // refresh.
    modules[0].owns = {&other};
    DialogEvent again;
    again.code = kPaneEventFollowUp;
    again.detail = 3;  // a later set-up with a set-up value
    dialog->deliver(again, pane);
    EXPECT_EQ(pane->setUpValue(), 3);
    EXPECT_EQ(pane->state().flags & 0xF, 3) << "the list routine's flags";
    send(kPaneEventRefreshLink);
    EXPECT_EQ(link.calls, 0) << "a set-up value holds the refresh back";
}

TEST_F(PlacedItemPaneTest, ListChoicesAndTheGroupPopup) {
    open(&box, &view);
    EXPECT_EQ(send(kPaneEventStateChanged, kPlacedListItem, kHitRowChosen), 1);
    EXPECT_EQ(pane->state().flags & 0xF, 0x3);
    EXPECT_EQ(send(kPaneEventStateChanged, 9, kHitRowChosen), 0) << "another item";

    // A choice of a fixed-name entry shows the fixed text.
    services.registryBits = 1;
    // Row 0 holds the value 7, but the fake registry gives the same bits for every value, so
    // either row would count as a fixed-name entry.
    DlgListSelectRow(kPlacedListItem, 0);
    EXPECT_EQ(send(kDlgEventItemHit, kPlacedListItem, kHitRowChosen), 2);
    EXPECT_EQ(DlgGetItemText(kPlacedNameItem), "fixed");

    EXPECT_EQ(send(kDlgEventItemHit, kPlacedGroupItem, kHitClick), 0);
    EXPECT_EQ(services.groupChanges, 0);
    services.groupApplies = true;
    // The set-up in open has validated already, so only a rise from this count shows that it ran
    // once more.
    const int32_t validations = services.validations;
    EXPECT_EQ(send(kDlgEventItemHit, kPlacedGroupItem, kHitClick), 1);
    EXPECT_EQ(services.groupChanges, 1);
    EXPECT_GT(services.validations, validations) << "the set-up ran again";
}

TEST_F(PlacedItemPaneTest, TitleMenuHelpAndAFailedFill) {
    // Set before open, so the set-up that runs while the dialog opens fails as well.
    services.fillAnswer = 0;
    open(&box, nullptr);
    DialogEvent title;
    title.code = kDlgEventTitle;
    dialog->deliver(title, pane);
    EXPECT_EQ(title.value, kPlacedItemTitleString);
    EXPECT_EQ(title.result, 1);
    DialogEvent menu;
    menu.code = kDlgEventBeforeSetUp;
    // Called directly and not through the dialog, because the handler's own return value and the
    // result in the event are checked separately.
    EXPECT_EQ(pane->handleEvent(menu), 1) << "no view object";
    EXPECT_EQ(menu.result, 2);
    DialogEvent help;
    help.code = kPaneEventHelp;
    // An arbitrary earlier result, there to show that the help event fills in the value and leaves
    // the result alone.
    help.result = 7;
    dialog->deliver(help, pane);
    EXPECT_EQ(help.value, kPlacedItemHelpId);
    EXPECT_EQ(help.result, 7) << "unchanged";
    EXPECT_EQ(send(kDlgEventSetUp), 0) << "the fill's answer ends the set-up";
    // The limit would be 63 after a full set-up. A fill that answers 0 ends it before the limits
    // are set.
    EXPECT_EQ(dialog->item(kPlacedNameItem)->textLimit, 255);
    EXPECT_EQ(send(0x12345678), 0);
}

}  // namespace
