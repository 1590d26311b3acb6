// The census of the interface's part of the add-on function table: the interface's filler
// writes its families' entries after the model's, and only once it is installed.
#include "shell/interface_slots.h"

#include <gtest/gtest.h>

#include <memory>

#include "modules/module_callback_table.h"
#include "modules/outside_entries.h"
#include "shell/interface_slot_families.h"

namespace {

// The entries of the model's families, of the interface's, and of both.
struct Census {
    int model = 0, interface = 0, both = 0;
};
Census census() {
    Census c;
#define STORE_SLOT(number, name) ++counted;
#define SLOT(number, name, family, convention, ...)          \
    {                                                        \
        int counted = 0;                                     \
        SLOT_STORE_IF_BUILT(family, number, name)            \
        const bool model = counted != 0;                     \
        counted = 0;                                         \
        SLOT_STORE_IF_INTERFACE(family, number, name)        \
        const bool interface = counted != 0;                 \
        c.model += model, c.interface += interface, c.both += model && interface; \
    }
#include "modules/slots.def"
#undef SLOT
#undef STORE_SLOT
    return c;
}

int written(const ModuleCallbackTable& table, ObjectRef loaderValue) {
    int n = 0;
    for (ObjectRef slot : table.slots) n += slot != loaderValue;
    return n;
}

TEST(InterfaceSlots, TheFillerWritesTheInterfaceEntriesOnlyOnceInstalled) {
    const Census c = census();
    EXPECT_GT(c.interface, 0);
    EXPECT_EQ(c.both, 0) << "a family is the model's or the interface's, not both";

    const ObjectRef loaderValue = 0xFFFFFFFFu;
    auto table = std::make_unique<ModuleCallbackTable>();
    for (ObjectRef& slot : table->slots) slot = loaderValue;
    ModuleCallbackTable* var = table.get();
    setInterfaceSlotFiller(nullptr);
    fillModuleCallbackTableVia(&var);
    EXPECT_EQ(written(*table, loaderValue), kWrittenSlotCount) << "every written slot";
    EXPECT_EQ(moduleSlotObject(*table, moduleSlot::splitWindow), outsideEntryOf(moduleSlot::splitWindow))
        << "without the interface, its slots hold the outside entry";

    installInterfaceSlots();
    fillModuleCallbackTableVia(&var);
    setInterfaceSlotFiller(nullptr);
    EXPECT_EQ(written(*table, loaderValue), kWrittenSlotCount);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::splitWindow>(*table), &splitWindow);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::newProjectWithDialog>(*table), &newProjectWithDialog);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::notifyDialogSettingChanged>(*table), &notifyDialogSettingChanged);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::listRowColourId>(*table),
              static_cast<ModuleSlotFunction<moduleSlot::listRowColourId>>(&listRowColourId))
        << "the entry, not the program's helper of the same name";
    EXPECT_EQ(moduleSlotFunction<moduleSlot::comboSelectRow>(*table),
              static_cast<ModuleSlotFunction<moduleSlot::comboSelectRow>>(&comboSelectRow));
    EXPECT_EQ(moduleSlotFunction<moduleSlot::comboDeleteRow>(*table),
              static_cast<ModuleSlotFunction<moduleSlot::comboDeleteRow>>(&comboDeleteRow));
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiNewProgressCounter>(*table), &apiNewProgressCounter);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiEndProgressCounter>(*table), &apiEndProgressCounter);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiSetProgressText2>(*table), &apiSetProgressText2);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiAdvanceProgress>(*table), &apiAdvanceProgress);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiSetProgressText4>(*table), &apiSetProgressText4);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::createLayout>(*table), &createLayout) << "the model's stay";
    // The view entries of modules, the interface's and the model's.
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiItemViewRegion>(*table), &apiItemViewRegion);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiRevealRectInView>(*table), &apiRevealRectInView);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiRefreshCurrentSpreads>(*table), &apiRefreshCurrentSpreads);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiInvalidateAndRecompose>(*table), &apiInvalidateAndRecompose);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiWrapPointToPage>(*table), &apiWrapPointToPage);
}

}  // namespace
