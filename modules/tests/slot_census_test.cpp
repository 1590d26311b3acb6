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
#include "modules/outside_entries.h"
#include "toolbox/api_error.h"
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

TEST(SlotCensus, TheFillerWritesEveryWrittenSlotAndNoOther) {
    auto table = std::make_unique<ModuleCallbackTable>();
    const ObjectRef loaderValue = 0xFFFFFFFFu;  // what the loader put there
    for (ObjectRef& slot : table->slots) slot = loaderValue;
    ModuleCallbackTable* var = table.get();
    fillModuleCallbackTableVia(&var);

    int written = 0, neverWritten = 0, fillTime = 0;
    for (int slot = 0; slot < kModuleCallbackSlotCount; ++slot) {
        const auto s = static_cast<uint16_t>(slot);
        if (slotIsNeverWritten(s)) {
            ++neverWritten;
            EXPECT_EQ(table->slots[slot], loaderValue) << "slot " << slot << " is never written";
            continue;
        }
        ++written;
        EXPECT_NE(moduleSlotObject(*table, s), nullptr) << "slot " << slot;
        if (slotIsFilledAtFillTime(s)) {
            ++fillTime;
            EXPECT_EQ(moduleSlotObject(*table, s), moduleDataServiceValue(slot + 128));
        }
    }
    EXPECT_EQ(written, kWrittenSlotCount);
    EXPECT_EQ(written, 4241);
    EXPECT_EQ(neverWritten, 196);
    EXPECT_EQ(fillTime, 24);
    // No line of the table names a slot that is never written, and each built entry holds
    // its slot in place of the outside entry.
    std::set<int> built;
#define STORE_SLOT(number, name) built.insert(number);
#define SLOT(number, name, family, convention, ...) SLOT_STORE_IF_BUILT(family, number, name)
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    EXPECT_EQ(static_cast<int>(built.size()), builtEntries());
    for (const SlotLine& line : kLines) {
        SCOPED_TRACE(line.name);
        EXPECT_FALSE(slotIsNeverWritten(static_cast<uint16_t>(line.number)));
        if (built.contains(line.number)) {
            EXPECT_NE(moduleSlotObject(*table, static_cast<uint16_t>(line.number)),
                      outsideEntryOf(static_cast<uint16_t>(line.number)));
        }
    }
    // A slot holds the very function its line names, as the type its line declares.
    static_assert(std::is_same_v<ModuleSlotFunction<moduleSlot::shapeBounds>, void (*)(ShapeHandle, FixedRect*)>);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::shapeBounds>(*table), &shapeBounds);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::pathToShapeChecked>(*table), &pathToShapeChecked);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::getFallbackFontsFlag>(*table), &getFallbackFontsFlag);
    EXPECT_EQ(moduleSlotObject(*table, kModuleCallbackSlotCount), nullptr);
}

TEST(SlotCensus, AnOutsideSlotAnswers12WithItsNumberThroughTheErrorPair) {
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    std::vector<std::pair<int32_t, int32_t>> reported;
    setApiErrorReporter([&](int32_t code, int32_t secondary) { reported.emplace_back(code, secondary); });
    for (uint16_t slot : {uint16_t{772}, uint16_t{1500}, uint16_t{2375}, uint16_t{2802}}) {
        SCOPED_TRACE(slot);
        reported.clear();
        setLastError(3, 3);
        // As a module calls it: the reference resolved to the function.
        auto entry = reinterpret_cast<int32_t (*)()>(const_cast<void*>(moduleSlotObject(*table, slot)));
        ASSERT_TRUE(entry);
        const int32_t secondary = slot;  // a fill-time slot too, until the module-data service is built
        EXPECT_EQ(entry(), 12);
        EXPECT_EQ(lastErrorCode(), 12);
        EXPECT_EQ(lastErrorSecondary(), secondary);
        EXPECT_EQ(reported, (std::vector<std::pair<int32_t, int32_t>>{{12, secondary}}));
    }
    setApiErrorReporter(nullptr);
    clearLastError();
}

}  // namespace
