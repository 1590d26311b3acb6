/*
 * Checks maps that collect integer states by id and apply them later in one pass. A recording
 * subclass replaces the applying step with a log, so key order, defaults and repeated passes can
 * be compared as plain lists, and filling a range of ids is tried on the same recorder. The last
 * test lets a map set the items of a modeless dialog when the map is destroyed.
 */
#include "resources/ui/dialog_state_maps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "toolbox/ui/dialog_manager.h"

namespace {

// A map that records what it applies, in order.
class RecordingMap : public DeferredIntMap {
public:
    // The 4 is the default that a key gets when it is first touched without being written. The log
    // is held by reference and must outlive the map.
    explicit RecordingMap(std::vector<std::pair<int32_t, int32_t>>& log) : DeferredIntMap(false, nullptr, 4), log_(log) {}

protected:
    void apply(int32_t key, int32_t value) override { log_.push_back({key, value}); }

private:
    std::vector<std::pair<int32_t, int32_t>>& log_;
};

TEST(DeferredIntMap, AppliesEveryEntryInKeyOrderAndKeepsThem) {
    std::vector<std::pair<int32_t, int32_t>> log;
    RecordingMap map(log);
    map.applyAll();
    EXPECT_TRUE(log.empty()) << "a map never written applies nothing";
    map.valueRef(12) = 2;
    map.valueRef(3) = 2;
    map.valueRef(12) = 7;  // the last value counts
    (void)map.valueRef(5);  // only read: applied with the default
    map.applyAll();
    const std::vector<std::pair<int32_t, int32_t>> want{{3, 2}, {5, 4}, {12, 7}};
    EXPECT_EQ(log, want);
    map.applyAll();
    // Three entries applied twice make six records, so applying doesn't empty the map.
    EXPECT_EQ(log.size(), 6u) << "applying twice applies the same states again";
}

TEST(DeferredIntMap, InsertIdRangeSetsEveryIdOfTheRangeAndAnswersTheLast) {
    std::vector<std::pair<int32_t, int32_t>> log;
    RecordingMap map(log);
    map.valueRef(7) = 9;
    int32_t* last = insertIdRange(map, 4, 10, 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, &map.valueRef(10)) << "the node of the last id";
    // The ids 4 to 10 are seven, and 7 was already present, so it is overwritten and not added.
    EXPECT_EQ(map.entries().size(), 7u);
    EXPECT_EQ(map.entries().at(7), 2) << "a present id takes the value too";
    EXPECT_EQ(insertIdRange(map, 11, 10, 4), nullptr) << "an empty range";
    EXPECT_EQ(map.entries().size(), 7u);
    EXPECT_EQ(*insertIdRange(map, 3, 3, 1), 1);
    // The range may end at the largest id without running past it.
    EXPECT_NE(insertIdRange(map, INT32_MAX - 1, INT32_MAX, 4), nullptr);
    // Seven entries, then id 3, then the two largest ids make ten. A loop that stepped past
    // INT32_MAX before testing for the end would overflow.
    EXPECT_EQ(map.entries().size(), 10u);
}

struct ItemsDialog : DialogPane {
    ItemsDialog() : DialogPane(700) {}
    int32_t handleEvent(DialogEvent& e) override {
        // The items exist only once this event has been answered, and the map's states need them.
        if (e.code == kDlgEventDefineItems)
            for (int16_t item : {3, 12}) DlgDefineItem(item, DlgItemKind::checkBox);
        return 0;
    }
};

TEST(IntMap, SetsTheItemStatesOfItsDialogWhenItGoes) {
    DialogRecord* dialog = DlgOpenModeless(new ItemsDialog);
    // With no dialog current, the map has to reach its dialog through the pointer it was given and
    // then put the empty setting back.
    DialogRecord* const before = DlgSetCurrent(nullptr);
    {
        // The inner block ends the map's life here, and its destruction applies the states. Item 3
        // is only touched, so it gets the default.
        IntMap states(true, &dialog);
        states.valueRef(12) = IntMap::kDisabled;
        (void)states.valueRef(3);
    }
    EXPECT_EQ(DlgGetCurrentRecord(), nullptr) << "the previous dialog is current again";
    DlgSetCurrent(dialog);
    EXPECT_EQ(DlgGetItemState(12), IntMap::kDisabled);
    EXPECT_EQ(DlgGetItemState(3), IntMap::kEnabled);
    DlgClose(dialog);
    DlgSetCurrent(before);
}

}  // namespace
