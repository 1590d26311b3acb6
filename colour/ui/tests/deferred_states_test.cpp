#include "colour/ui/deferred_states.h"

#include <gtest/gtest.h>

#include <memory>

#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int16_t kFirstButton = 3, kSecondButton = 4, kRows = 9;

struct StatesPane : DialogPane {
    StatesPane() : DialogPane(2002) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) {
            DlgDefineItem(kFirstButton, DlgItemKind::button);
            DlgDefineItem(kSecondButton, DlgItemKind::button);
            DlgDefineItem(kRows, DlgItemKind::list);
        }
        return 0;
    }
};

// A dialog with two buttons and a list of four rows; the map is made while it is current
// and destroyed while it is not.
class DeferredStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = DlgOpenModeless(new StatesPane);
        ASSERT_NE(dialog, nullptr);
        previous = DlgSetCurrent(dialog);
        for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(DlgListAddRow(kRows, i, nullptr));
    }
    void TearDown() override {
        DlgRestoreCurrent(previous);
        DlgClose(dialog);
    }
    // Destroys the map with another dialog (none) current, then looks at the dialog again.
    void destroyElsewhere(std::unique_ptr<DeferredStateMap> map) {
        DialogRecord* mine = DlgSetCurrent(nullptr);
        map.reset();
        DlgSetCurrent(mine);
    }

    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(DeferredStatesTest, ControlStatesAreSetWhenTheMapGoesAndOnlyWithItsFlag) {
    for (const bool apply : {false, true}) {
        DlgSetItemState(kFirstButton, kItemEnabled);
        DlgSetItemState(kSecondButton, kItemEnabled);
        auto map = std::make_unique<DeferredStateMap>(0, uint8_t(kItemDisabled), apply);
        setDeferredStates(*map, kFirstButton, kSecondButton, kItemEnabled);
        map->state(kSecondButton) = kItemDisabled;
        EXPECT_EQ(map->state(kFirstButton), kItemEnabled);
        EXPECT_EQ(DlgGetItemState(kSecondButton), kItemEnabled) << "nothing is set before the map goes";
        destroyElsewhere(std::move(map));
        EXPECT_EQ(DlgGetItemState(kFirstButton), kItemEnabled);
        EXPECT_EQ(DlgGetItemState(kSecondButton), apply ? kItemDisabled : kItemEnabled) << apply;
    }
}

TEST_F(DeferredStatesTest, NewKeysTakeTheMapsStateAndAnEmptyRangeEntersNothing) {
    DeferredStateMap map(5, uint8_t(kItemDisabled), false);
    EXPECT_EQ(map.state(7), kItemDisabled);
    setDeferredStates(map, 10, 9, kItemEnabled);
    setDeferredStates(map, INT32_MAX, INT32_MAX, kItemEnabled);
    EXPECT_EQ(map.entries().size(), 2u);
    EXPECT_EQ(map.value(), 5);
}

TEST_F(DeferredStatesTest, TheListFormSetsTheRowsOfItsList) {
    DlgListSetRowEnabled(kRows, 3, false);
    auto map = std::make_unique<DeferredListStateMap>(0, kRows, uint8_t(kItemEnabled));
    setDeferredStates(*map, 1, 2, kItemDisabled);
    map->state(3);
    destroyElsewhere(std::move(map));
    EXPECT_TRUE(DlgListRowEnabled(kRows, 0));
    EXPECT_FALSE(DlgListRowEnabled(kRows, 1));
    EXPECT_FALSE(DlgListRowEnabled(kRows, 2));
    EXPECT_TRUE(DlgListRowEnabled(kRows, 3));
    EXPECT_EQ(DlgGetItemState(kFirstButton), kItemEnabled) << "the list form sets rows, not controls";
}

}  // namespace
