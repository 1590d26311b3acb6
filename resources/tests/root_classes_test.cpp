#include "resources/root_classes.h"

#include <gtest/gtest.h>

#include "toolbox/ui/dialog_manager.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A map that records what it applies, in order.
class RecordingMap : public DeferredIntMap {
public:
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
    EXPECT_EQ(log.size(), 6u) << "applying twice applies the same states again";
}

TEST(DeferredIntMap, InsertIdRangeSetsEveryIdOfTheRangeAndAnswersTheLast) {
    std::vector<std::pair<int32_t, int32_t>> log;
    RecordingMap map(log);
    map.valueRef(7) = 9;
    int32_t* last = insertIdRange(map, 4, 10, 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, &map.valueRef(10)) << "the node of the last id";
    EXPECT_EQ(map.entries().size(), 7u);
    EXPECT_EQ(map.entries().at(7), 2) << "a present id takes the value too";
    EXPECT_EQ(insertIdRange(map, 11, 10, 4), nullptr) << "an empty range";
    EXPECT_EQ(map.entries().size(), 7u);
    EXPECT_EQ(*insertIdRange(map, 3, 3, 1), 1);
    // The range may end at the largest id without running past it.
    EXPECT_NE(insertIdRange(map, INT32_MAX - 1, INT32_MAX, 4), nullptr);
    EXPECT_EQ(map.entries().size(), 10u);
}

TEST(BoundedDeque, KeepsTheNewestEntriesAndPopsOnlyAMatchingTop) {
    struct Case {
        int32_t pushes;
        uint32_t popKey;
        int32_t wantResult;
        uint8_t wantFlag;
        int32_t wantSize;
        const char* why;
    };
    // Push n carries key n and flag n.
    const Case cases[] = {
        {0, 1, 12, 0xEE, 0, "empty"},
        {1, 1, 0, 1, 0, "the only entry"},
        {50, 50, 0, 50, 49, "full, top matches"},
        {51, 1, 12, 0xEE, 50, "push 1 was dropped by push 51"},
        {51, 2, 12, 0xEE, 50, "the oldest kept key lies below the top"},
        {51, 50, 12, 0xEE, 50, "a key just below the top"},
        {51, 51, 0, 51, 49, "the newest entry"},
        {120, 120, 0, 120, 49, "long past the depth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        BoundedDeque deque(BoundedDeque::kStandardDepth);
        for (int32_t n = 1; n <= c.pushes; ++n) deque.push({static_cast<uint8_t>(n), static_cast<uint32_t>(n)});
        EXPECT_LE(deque.size(), 50);
        if (c.pushes >= 51) { EXPECT_EQ(deque.entries().front().key, static_cast<uint32_t>(c.pushes - 49)); }
        uint8_t flag = 0xEE;
        EXPECT_EQ(deque.popMatching(c.popKey, flag), c.wantResult);
        EXPECT_EQ(flag, c.wantFlag);
        EXPECT_EQ(deque.size(), c.wantSize);
    }
}

struct ItemsDialog : DialogPane {
    ItemsDialog() : DialogPane(700) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems)
            for (int16_t item : {3, 12}) DlgDefineItem(item, DlgItemKind::checkBox);
        return 0;
    }
};

TEST(IntMap, SetsTheItemStatesOfItsDialogWhenItGoes) {
    DialogRecord* dialog = DlgOpenModeless(new ItemsDialog);
    DialogRecord* const before = DlgSetCurrent(nullptr);
    {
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

struct Counted {
    explicit Counted(int& alive) : alive(alive) { ++alive; }
    ~Counted() { --alive; }
    int& alive;
};

TEST(PointerVectors, OnlyTheOwningVectorDeletesItsElements) {
    int alive = 0;
    Counted a(alive), b(alive);
    {
        TypedPointerVector<Counted> v;
        EXPECT_EQ(v.append(&a), 0);
        EXPECT_EQ(v.append(&b), 1);
    }
    EXPECT_EQ(alive, 2) << "a typed vector leaves the objects";
    {
        OwningPointerVector<Counted> v;
        v.append(new Counted(alive));
        v.append(new Counted(alive));
        EXPECT_EQ(alive, 4);
    }
    EXPECT_EQ(alive, 2);
}

TEST(IntKeyMap, InsertUniqueKeepsTheFirstValue) {
    IntKeyMap map;
    EXPECT_TRUE(map.insertUnique(-5, 1).second);
    EXPECT_FALSE(map.insertUnique(-5, 2).second);
    EXPECT_EQ(map.valueRef(-5), 1u);
    EXPECT_EQ(map.valueRef(9), 0u) << "absent keys start at 0";
    EXPECT_EQ(map.begin()->first, -5) << "signed order";
}

}  // namespace
