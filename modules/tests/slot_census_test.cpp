// The census of the add-on function table: every line of slots.def checked against the
// table's rules, and the filler against the lines.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "modules/slot_families.h"

namespace {

struct SlotLine {
    int number;
    const char* name;
    const char* family;
    const char* convention;
};

const SlotLine kLines[] = {
#define SLOT(number, name, family, convention, ...) {number, #name, #family, #convention},
#include "modules/slots.def"
#undef SLOT
};

// The slot constants of modules are the numbers of the lines.
#define SLOT(number, name, family, convention, ...) static_assert(moduleSlot::name == number);
#include "modules/slots.def"
#undef SLOT

TEST(SlotCensus, EveryLineFollowsTheTableRules) {
    std::set<int> numbers;
    std::set<std::string> names;
    const std::set<std::string> conventions = {"errorPair", "status", "plain"};
    for (const SlotLine& line : kLines) {
        SCOPED_TRACE(line.name);
        EXPECT_GE(line.number, 0);
        EXPECT_LT(line.number, kModuleCallbackSlotCount);
        EXPECT_TRUE(numbers.insert(line.number).second) << "slot taken twice";
        EXPECT_TRUE(names.insert(line.name).second) << "name in two slots";
        EXPECT_TRUE(conventions.contains(line.convention)) << line.convention;
    }
}

// The entries that the program has built.
int builtEntries() {
    int built = 0;
#define STORE_SLOT(number, name) ++built;
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    return built;
}

TEST(SlotCensus, OnlyBuiltFamiliesAreStored) {
    std::vector<int> stored;
#define SLOT_BUILT_censusFamily SLOT_FAMILY_BUILT
#define STORE_SLOT(number, name) stored.push_back(number);
    SLOT_STORE_IF_BUILT(censusFamily, 12, builtEntry)
    SLOT_STORE_IF_BUILT(unbuiltFamily, 13, unbuiltEntry)
#undef STORE_SLOT
#undef SLOT_BUILT_censusFamily
    EXPECT_EQ(stored, std::vector<int>{12});
}

TEST(SlotCensus, TheFillerWritesTheBuiltEntriesAndNothingElse) {
    auto table = std::make_unique<ModuleCallbackTable>();
    const ObjectRef loaderValue = 0xFFFFFFFFu;  // what the loader put there
    for (ObjectRef& slot : table->slots) slot = loaderValue;
    ModuleCallbackTable* var = table.get();
    fillModuleCallbackTableVia(&var);

    std::set<int> listed;
    for (const SlotLine& line : kLines) listed.insert(line.number);
    int written = 0;
    for (int slot = 0; slot < kModuleCallbackSlotCount; ++slot) {
        if (table->slots[slot] == loaderValue) continue;
        ++written;
        EXPECT_TRUE(listed.contains(slot)) << "slot " << slot << " is in no line";
        EXPECT_NE(moduleSlotObject(*table, slot), nullptr);
    }
    EXPECT_EQ(written, builtEntries());
    // A slot holds the very function its line names, as the type its line declares.
    static_assert(std::is_same_v<ModuleSlotFunction<moduleSlot::shapeBounds>, void (*)(ShapeHandle, FixedRect*)>);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::shapeBounds>(*table), &shapeBounds);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::pathToShapeChecked>(*table), &pathToShapeChecked);
    EXPECT_EQ(moduleSlotObject(*table, kModuleCallbackSlotCount), nullptr);
}

}  // namespace
