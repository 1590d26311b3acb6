#include "text/text_attribute_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "text/stories/text_buffer_registry.h"

namespace {

struct StateLog : TablesObserver {
    std::vector<int> seen;
    void tablesStateChanged(uint8_t state) override { seen.push_back(state); }
};

TEST(TextAttributeTables, StateChangesReachObserversAndPoppingRestoresQuietly) {
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    StateLog a, b;
    tables.addObserver(&a);
    tables.addObserver(&b);
    tables.setState(kTablesAttributesChanged);
    tables.setState(kTablesAttributesChanged);
    tables.removeObserver(&b);
    tables.setState(1);
    EXPECT_EQ(a.seen, (std::vector<int>{3, 1}));
    EXPECT_EQ(b.seen, (std::vector<int>{3})) << "an equal state is not told again";

    tables.stateStack().push({3, 0x51});
    EXPECT_EQ(tables.popState(0x52), BoundedDeque::kNoMatchingEntry);
    EXPECT_EQ(tables.state(), 1);
    EXPECT_EQ(tables.popState(0x51), 0);
    EXPECT_EQ(tables.state(), 3);
    EXPECT_EQ(a.seen.size(), 2u) << "a popped state is restored without telling";
    EXPECT_EQ(tables.popState(0x51), BoundedDeque::kNoMatchingEntry) << "empty stack";
}

TEST(TextAttributeTables, StoringAFontListDisposesOnlyADifferentOne) {
    int32_t before = MemoryLiveHandleCount();
    {
        TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        int32_t base = MemoryLiveHandleCount();
        Handle first = HandleNew(8);
        tables.setFhdlHandle1(first);
        tables.setFhdlHandle1(first);
        EXPECT_TRUE(HandleIsValid(first)) << "the same handle stored again stays";
        Handle second = HandleNew(8);
        tables.setFhdlHandle1(second);
        EXPECT_FALSE(HandleIsValid(first));
        tables.setFhdlHandle2(HandleNew(4));
        EXPECT_EQ(MemoryLiveHandleCount(), base + 2);
    }
    EXPECT_EQ(MemoryLiveHandleCount(), before) << "the tables dispose their font lists";
}

}  // namespace
