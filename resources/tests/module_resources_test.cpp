/*
 * Exercises the general resource entries on a kind whose data belongs to a module, with
 * TestResourceModule holding that data in plain vectors. The fixture registers the kind with two
 * sets of tables, fills both through the module and collects reported error codes in a vector.
 * Calls that reach the module leave lines in its log that start with the hook number, so a test
 * can tell an answer of the module from one the list gave alone. Handler calls and the tables'
 * change state show whether the rest of the program learned of a change.
 */
#include "resources/module_resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "resources/append_entries.h"
#include "resources/resource_dependencies.h"
#include "resources/resource_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/test_resource_module.h"
#include "toolbox/api_error.h"
#include "toolbox/resources.h"

namespace {

constexpr int32_t K = TestResourceModule::kKind;

class ModuleResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        module = std::make_unique<TestResourceModule>();
        // The callback captures the fixture, so TearDown has to clear it before the fixture goes.
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
        tables = apiNewResourceTables();
        other = apiNewResourceTables();
        ASSERT_EQ(registerResourceKind(tables, K), 0);
        ASSERT_EQ(registerResourceKind(other, K), 0);
        // Alpha has id 3 here and id 4 in the other tables, which lets a comparison of contents
        // succeed across different ids. Id 3 itself is free in the other tables.
        module->of(tables) = {{3, "Alpha"}, {5, "Beta"}, {9, "Gamma"}};
        module->of(other) = {{4, "Alpha"}, {6, "Other"}};
    }
    void TearDown() override {
        // The tables go while the module is still alive, because disposing them walks the module's
        // order; one of the tests below counts those questions. A test that disposes tables itself
        // leaves the pointer null for this call.
        apiDisposeResourceTables(tables);
        apiDisposeResourceTables(other);
        setApiErrorReporter(nullptr);
        module.reset();
        runCleanupCallbacks();
        stopHookBus();
    }
    // The result of registeredListOfKind is dereferenced at once, so K must already be registered
    // with these tables. The cast holds only for the list of a module's kind.
    ModuleResourceList& list(ResourceTables* t) { return static_cast<ModuleResourceList&>(*t->registeredListOfKind(K)); }
    std::vector<int32_t> moduleIds(ResourceTables* t) {
        std::vector<int32_t> ids;
        for (const auto& r : module->of(t)) ids.push_back(r.id);
        return ids;
    }

    std::unique_ptr<TestResourceModule> module;
    ResourceTables* tables = nullptr;
    ResourceTables* other = nullptr;
    std::vector<int32_t> reported;
};

TEST_F(ModuleResourcesTest, EveryEntryOnARegisteredKindIsAnsweredByItsModule) {
    StringRef text = 99;
    uint8_t byte = 9;
    int32_t id = 99;
    const String delta("Delta");
    const String longName(std::string(100, 'm'));
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
        // False beside a non-zero code marks an entry that returns its code without reporting it,
        // as the row with index = count does with 6.
        bool reportedToo;
        // Left null where the code alone is checked; the loop tests for that before it calls.
        std::function<bool()> after;
    };
    // The rows share one set of tables and depend on their order: the first reads Beta from id 5
    // before later rows rename that resource to Delta and then to 100 characters. The calls run in
    // the loop below, not while the table is built.
    const std::vector<Case> cases = {
        {"name", [&] { return getResourceName(tables, K, 5, &text); }, 0, false, [&] { return takeModuleString(text) == "Beta"; }},
        {"name of a missing id", [&] { return getResourceName(tables, K, 77, &text); }, 6, true, [&] { return text == 0; }},
        {"set name", [&] { return setResourceName(tables, K, 5, delta.ref()); }, 0, false,
         [&] { return module->of(tables)[1].name == "Delta"; }},
        {"a module keeps names longer than a record's", [&] { return setResourceName(tables, K, 5, longName.ref()); }, 0,
         false, [&] { return module->of(tables)[1].name.size() == 100; }},
        {"set name of a missing id", [&] { return setResourceName(tables, K, 77, delta.ref()); }, 6, true, nullptr},
        {"describe", [&] { return describeResource(tables, K, 9, 0, &text); }, 0, false,
         [&] { return takeModuleString(text) == "Module resource Gamma"; }},
        {"describe a missing id", [&] { return describeResource(tables, K, 77, 0, &text); }, 6, true,
         [&] { return text == 0; }},
        {"describe no out", [&] { return describeResource(tables, K, 9, 0, nullptr); }, 7, true, nullptr},
        {"referenced", [&] { return isResourceReferenced(tables, K, 3, &byte); }, 0, false, [&] { return byte == 1; }},
        {"not referenced", [&] { return isResourceReferenced(tables, K, 9, &byte); }, 0, false, [&] { return byte == 0; }},
        {"referenced of a missing id", [&] { return isResourceReferenced(tables, K, 77, &byte); }, 6, true,
         [&] { return byte == 0; }},
        {"id at index", [&] { return resourceIdAtIndex(tables, K, 2, &id); }, 0, false, [&] { return id == 9; }},
        {"index = count", [&] { return resourceIdAtIndex(tables, K, 3, &id); }, 6, false, [&] { return id == -1; }},
        {"same name in other tables", [&] { return compareResourceContents(tables, other, K, 3, 4, &byte); }, 0, false,
         [&] { return byte == 1; }},
        {"other name", [&] { return compareResourceContents(tables, other, K, 3, 6, &byte); }, 0, false,
         [&] { return byte == 0; }},
        {"missing in the other tables", [&] { return compareResourceContents(tables, other, K, 3, 3, &byte); }, 0, false,
         [&] { return byte == 0; }},
        {"delete a missing id", [&] { return deleteResource(tables, K, 77, 0); }, 6, true, nullptr},
        {"store as defaults", [&] { return storeResourcesAsDefaults(tables, K); }, 0, false,
         [&] { return module->log.back() == "735"; }},
    };
    // Only id 3 gets the flag, which is why the referenced row expects 1 for id 3 and 0 for id 9.
    module->of(tables)[0].referenced = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        // These are values that no row expects, so an entry that leaves its out parameter
        // untouched fails its after check.
        text = 99;
        byte = 9;
        id = 99;
        // A stale error is planted before the call. The rows with code 0 pass only if the entry
        // also resets the last error to 0.
        setLastError(55, 5);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(reported, c.reportedToo ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
        if (c.after) {
            EXPECT_TRUE(c.after());
        }
    }
}

TEST_F(ModuleResourcesTest, DeletionAsksTheModuleAndTellsHandlersOnlyWhenItAgrees) {
    struct Probe : ResourceListHandler {
        std::vector<std::string> heard;
        void willRemove(ResourceList&, int32_t id, int32_t r) override { heard.push_back("will " + std::to_string(id) + " " + std::to_string(r)); }
        void removed(ResourceList&, int32_t id, int32_t r) override { heard.push_back("gone " + std::to_string(id) + " " + std::to_string(r)); }
    } probe;
    list(tables).addHandler(&probe);
    // The start value -1 cannot be confused with the kind 0 that the hook delivers, so a 0
    // afterwards also proves that the handler ran.
    int32_t removedKind = -1;
    uint16_t hook = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kResourceRemovedHook,
                                  [](void* b, void* out) {
                                      *static_cast<int32_t*>(out) = static_cast<ResourceRemovedBlock*>(b)->kind;
                                      return 0;
                                  },
                                  kHookModeInTurn, 100, &hook, &removedKind),
              0);

    module->refuseRemove = true;
    reported.clear();
    EXPECT_EQ(deleteResource(tables, K, 5, 3), 12);
    EXPECT_TRUE(reported.empty()) << "the module's refusal is the worker's code";
    EXPECT_EQ(moduleIds(tables), (std::vector<int32_t>{3, 5, 9}));
    // willRemove is no proof of a removal: when the module refuses, the handler hears it and no
    // removed follows. The tables stay marked as unchanged too.
    EXPECT_EQ(probe.heard, std::vector<std::string>{"will 5 3"});
    EXPECT_EQ(tables->changeStateValue(), kTablesUnchanged);

    module->refuseRemove = false;
    probe.heard.clear();
    // The last argument is -1 here and arrives as 0, both in the module's log and in the two
    // handler calls. The 3 of the refused call above arrived as it was.
    EXPECT_EQ(deleteResource(tables, K, 5, -1), 0);
    EXPECT_EQ(moduleIds(tables), (std::vector<int32_t>{3, 9}));
    EXPECT_EQ(module->log.back(), "712 5 0");
    EXPECT_EQ(probe.heard, (std::vector<std::string>{"will 5 0", "gone 5 0"}));
    EXPECT_EQ(removedKind, 0) << "hook 831 names no kind for registered lists";
    EXPECT_EQ(tables->changeStateValue(), kTablesChanged);

    // A locked list refuses before the module is asked.
    list(tables).listeners().setLocked(true);
    // The log length is taken before the call, so an equal length afterwards shows that the 13
    // came from the list without a question to the module.
    const size_t told = module->log.size();
    EXPECT_EQ(deleteResource(tables, K, 3, 0), 13);
    EXPECT_EQ(module->log.size(), told);
    list(tables).listeners().setLocked(false);
    // probe lives on this function's stack while the list lasts until TearDown, so the list must
    // forget it before the test returns.
    list(tables).removeHandler(&probe);
}

TEST_F(ModuleResourcesTest, CopyingModuleDataChecksEachArgumentThenTellsTheModule) {
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    // The codes follow the arguments: 4 for the tables, 5 for the first id, 6 for the other
    // tables, 7 for the second id and 8 for the kind. A kind or resource missing in the first
    // tables counts against the first id and gives 5; one missing in the other tables gives 7.
    const std::vector<Case> cases = {
        {"no tables", [&] { return copyModuleResourceData(nullptr, 3, other, 4, K); }, 4},
        {"no other", [&] { return copyModuleResourceData(tables, 3, nullptr, 4, K); }, 6},
        {"first id -1", [&] { return copyModuleResourceData(tables, -1, other, 4, K); }, 5},
        {"second id -1", [&] { return copyModuleResourceData(tables, 3, other, -1, K); }, 7},
        {"kind 0", [&] { return copyModuleResourceData(tables, 3, other, 4, 0); }, 8},
        {"a built-in kind is not registered", [&] { return copyModuleResourceData(tables, 3, other, 4, 1); }, 5},
        {"first missing", [&] { return copyModuleResourceData(tables, 77, other, 4, K); }, 5},
        {"second missing", [&] { return copyModuleResourceData(tables, 3, other, 77, K); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
    }
    ResourceTables* third = apiNewResourceTables();
    EXPECT_EQ(copyModuleResourceData(tables, 3, third, 4, K), 7) << "kind not registered in the other tables";
    apiDisposeResourceTables(third);

    // The lock sits on the single destination resource, not on its list, and that is enough for
    // the copy to answer 13.
    list(other).refOfId(6)->listeners.setLocked(true);
    EXPECT_EQ(copyModuleResourceData(tables, 9, other, 6, K), 13);
    list(other).refOfId(6)->listeners.setLocked(false);

    EXPECT_EQ(copyModuleResourceData(tables, 9, other, 6, K), 0);
    EXPECT_EQ(module->log.back(), "715 9 6");
    // Index 1 of the other tables is id 6. Its name turns from Other to Gamma while the id stays,
    // so the copy replaces content and not identity.
    EXPECT_EQ(module->of(other)[1].name, "Gamma");
    EXPECT_EQ(other->changeStateValue(), kTablesChanged);
}

TEST_F(ModuleResourcesTest, CursorsFollowTheModulesOrderToTheEnd) {
    ModuleResourceCursor at = ModuleResourceCursor::atFirst(list(tables));
    std::vector<int32_t> walked;
    for (ModuleResourceCursor copy = at; copy.isValid(); copy.next()) walked.push_back(copy.id());
    EXPECT_EQ(walked, (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(at.id(), 3);  // the copies moved on, not the cursor
    EXPECT_EQ(at.resource().name(), "Alpha");
    module->of(other).clear();
    // In an empty list the first position is already past the end, so a walk has to ask isValid
    // before it reads an id.
    EXPECT_FALSE(ModuleResourceCursor::atFirst(list(other)).isValid());
}

TEST_F(ModuleResourcesTest, AppendingAllResourcesAddsARegisteredKindOnlyWhereBothHaveIt) {
    ResourceTables* plain = apiNewResourceTables();
    module->log.clear();
    EXPECT_EQ(apiAppendAllResources(tables, plain), 0);
    // The plain tables never registered K, so the module's resources are passed over without an
    // error and without a question to the module.
    EXPECT_TRUE(module->log.empty());
    EXPECT_EQ(apiDisposeResourceTables(plain), 0);
    // Without resolution each resource asks for its own id.
    EXPECT_EQ(apiAppendAllResources(tables, other), 0);
    EXPECT_EQ(module->log, (std::vector<std::string>{"711 3 3", "711 5 5", "711 9 9"}));
    // The ids 3, 5 and 9 are free in the other tables and are kept, placed behind 4 and 6. Names
    // are not matched: Alpha now stands there twice, as 4 and as 3.
    EXPECT_EQ(moduleIds(other), (std::vector<int32_t>{4, 6, 3, 5, 9}));
}

TEST_F(ModuleResourcesTest, AListWalksTheModulesOrderOnceAsItGoes) {
    module->nextAsked = 0;
    EXPECT_EQ(apiDisposeResourceTables(tables), 0);
    // Null keeps TearDown from disposing the same tables a second time.
    tables = nullptr;
    EXPECT_EQ(module->nextAsked, 4);  // after -1, 3, 5 and 9
}

TEST_F(ModuleResourcesTest, WorkingCopiesReadTheModulesDataOrHandTheirsOver) {
    EXPECT_EQ(moduleResourceCopy(tables, 77, K), nullptr);
    EXPECT_EQ(moduleResourceCopy(tables, 5, K + 1), nullptr);
    EXPECT_EQ(moduleResourceCopy(nullptr, 5, K), nullptr);
    std::unique_ptr<ModuleResourceRef> copy = moduleResourceCopy(tables, 5, K);
    ASSERT_NE(copy, nullptr);

    // Nothing stored: the copy hands over its data (its id, 4 bytes).
    EXPECT_TRUE(syncModuleResourceCopy(*copy));
    EXPECT_EQ(module->log.back(), "890 5 4");
    // Stored data is read; a short one is refused and the copy's own goes over.
    module->log.clear();
    module->storedData = {5, 0, 0, 0};
    EXPECT_TRUE(syncModuleResourceCopy(*copy));
    EXPECT_TRUE(module->log.empty());
    // The accepted data above was the id 5 in 4 bytes, lowest byte first. These two bytes are
    // refused as a whole, so the copy keeps id 5 and does not take the 9.
    module->storedData = {9, 0};
    EXPECT_TRUE(syncModuleResourceCopy(*copy));
    EXPECT_EQ(copy->id, 5);
    EXPECT_EQ(module->log.back(), "890 5 4");
    module->storedData.clear();
    // A resource the module no longer holds is not attached.
    std::erase_if(module->of(tables), [](const TestResourceModule::Resource& r) { return r.id == 5; });
    EXPECT_FALSE(syncModuleResourceCopy(*copy));
}

TEST_F(ModuleResourcesTest, AdditionsAreAskedOfTheModuleUnderAFreeId) {
    struct Probe : ResourceListHandler {
        std::vector<int32_t> ids;
        void added(ResourceList&, int32_t id) override { ids.push_back(id); }
    } probe;
    list(tables).addHandler(&probe);
    const ModuleResourceRef source(other, K, 6);
    // addResource gives back an index in the list, not an id, so the test reads the id through
    // resourceAtIndex. On a refusal the index becomes end(), which must not be used to fetch a
    // resource.
    int32_t at = -1;
    // The module holds 3, 5 and 9: a wanted id it holds is not given again.
    EXPECT_EQ(list(tables).addResource(source, 5, &at), 0);
    const int32_t given = list(tables).resourceAtIndex(at)->id;
    EXPECT_NE(given, 5);
    EXPECT_EQ(module->log.back(), "711 6 " + std::to_string(given));
    EXPECT_EQ(list(tables).resourceAtIndex(at)->name(), "Other");
    EXPECT_EQ(probe.ids, std::vector<int32_t>{given});
    EXPECT_EQ(tables->changeStateValue(), kTablesChanged);

    module->refuseAdd = true;
    EXPECT_EQ(list(tables).addResource(source, 40, &at), 12);
    EXPECT_EQ(at, list(tables).end());
    EXPECT_EQ(probe.ids.size(), 1u);
    // The refused id went back to the pool.
    module->refuseAdd = false;
    // Id 40 was wanted by the refused call just before. Getting exactly 40 now shows that the
    // failure did not use it up.
    EXPECT_EQ(list(tables).addResource(source, 40, &at), 0);
    EXPECT_EQ(list(tables).resourceAtIndex(at)->id, 40);

    // A built-in entry is never taken for a module's resource.
    EXPECT_EQ(list(tables).addResource(CharacterStyleResource(), -1, &at), 13);
    list(tables).removeHandler(&probe);
}

TEST_F(ModuleResourcesTest, SameResourceNeedsTheKindAndAsksTheModuleOnlyForRealIds) {
    struct Case {
        ModuleResourceRef a, b;
        bool same;
        const char* why;
    };
    // The last row pairs the same ids as the first, which the module calls the same, and still
    // answers false: a different kind decides before any content counts.
    const Case cases[] = {
        {{tables, K, 3}, {other, K, 4}, true, "the module says the same"},
        {{tables, K, 3}, {other, K, 6}, false, "the module says not"},
        {{tables, K, -1}, {other, K, -1}, true, "both -1, without asking"},
        {{tables, K, 3}, {other, K, -1}, false, "one -1"},
        {{tables, K, 3}, {other, K + 1, 4}, false, "another kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.a.sameModuleResource(c.b), c.same);
    }
}

TEST_F(ModuleResourcesTest, WalksSurviveRemovalsAndAModuleWhoseOrderLoops) {
    ResourceIterator* it = nullptr;
    ASSERT_EQ(beginResourceIteration(tables, K, &it), 0);
    int32_t id = -1;
    ASSERT_EQ(currentResourceId(it, &id), 0);
    EXPECT_EQ(id, 3);
    // The iterator stands on 3 while both 3 and 5 are removed beneath it. Its next step lands on
    // 9, so a walk that deletes as it goes needs no restart. After the end, currentResourceId
    // answers 14.
    ASSERT_EQ(deleteResource(tables, K, 3, 0), 0);
    ASSERT_EQ(deleteResource(tables, K, 5, 0), 0);
    std::vector<int32_t> seen;
    while (nextResource(it) == 0) {
        ASSERT_EQ(currentResourceId(it, &id), 0);
        seen.push_back(id);
    }
    EXPECT_EQ(seen, std::vector<int32_t>{9});
    EXPECT_EQ(currentResourceId(it, &id), 14);
    EXPECT_EQ(endResourceIteration(it), 0);

    module->of(tables) = {{1, "a"}, {2, "b"}};
    module->loopOrder = true;
    // The list has to notice by itself that the module's order comes round again. Each id appears
    // once and the walk ends, although the module goes on answering.
    EXPECT_EQ(list(tables).moduleIds(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(list(tables).count(), 2);
    // A count beyond what the order reaches is cut to it: every index names a resource.
    module->countOver = 5;
    EXPECT_EQ(list(tables).count(), 2);
    EXPECT_EQ(list(tables).findResourceByName("missing"), list(tables).end());
    module->countOver = 0;
    int32_t at = -1;
    EXPECT_EQ(resourceIdAtIndex(tables, K, 1, &at), 0);
    EXPECT_EQ(at, 2);

    // Without the module the kind holds nothing.
    module.reset();
    // The bus is started afresh without the module, which also leaves a running bus for TearDown
    // to stop.
    stopHookBus();
    startHookBus();
    // An empty kind answers 14 here but still yields an iterator, and the caller has to end it as
    // usual.
    EXPECT_EQ(beginResourceIteration(tables, K, &it), 14);
    EXPECT_EQ(endResourceIteration(it), 0);
}

TEST_F(ModuleResourcesTest, UsersOfARegisteredKindComeFromHook834) {
    // The pair {2, 40} is given twice, around the pair of the module's own kind. Three entries go
    // in and two come out.
    module->of(tables)[1].users = {{2, 40}, {TestResourceModule::kKind, 9}, {2, 40}};
    ResourceDependencyList* deps = nullptr;
    // The argument 1 asks which resources use id 5, and the module supplies them. With 0, as
    // further down, the question is what id 5 itself uses, and the answer is a valid but empty
    // list that still has to be disposed.
    ASSERT_EQ(getResourceDependencies(tables, K, 5, 1, &deps), 0);
    EXPECT_EQ(module->log.back(), "834 " + std::to_string(K) + " 5 1");
    // One level, kinds ascending, each pair once.
    EXPECT_EQ(deps->pairs(), (std::vector<ResourceDependency>{{2, 40}, {K, 9}}));
    EXPECT_EQ(disposeResourceDependencyList(deps), 0);

    ASSERT_EQ(getResourceDependencies(tables, K, 5, 0, &deps), 0);
    EXPECT_EQ(resourceDependencyCount(deps), 0) << "a registered kind uses nothing";
    EXPECT_EQ(disposeResourceDependencyList(deps), 0);

    reported.clear();
    // This address is never dereferenced. It stands for a stale pointer, which a failing call must
    // replace with null.
    deps = reinterpret_cast<ResourceDependencyList*>(1);
    EXPECT_EQ(getResourceDependencies(tables, K, 77, 1, &deps), 6);
    EXPECT_EQ(deps, nullptr);
    EXPECT_EQ(reported, std::vector<int32_t>{6});
}

TEST_F(ModuleResourcesTest, RefreshingPassesEveryRegisteredResourceToItsModule) {
    EXPECT_EQ(refreshResourceTables(nullptr, 0, 5), 4);
    module->log.clear();
    // The current resource file is a global that the refresh may switch while it runs, so the
    // value from before the call is kept for the comparison at the end.
    const int16_t programFile = appResourceFile;
    EXPECT_EQ(refreshResourceTables(tables, 1, 5), 0);
    // Each registered resource is passed once, in the module's order, and the 5 given to the call
    // arrives as the last number.
    EXPECT_EQ(module->log, (std::vector<std::string>{"929 3 0 5", "929 5 0 5", "929 9 0 5"}));
    EXPECT_EQ(appResourceFile, programFile) << "the program's file is back after the refresh";
}

}  // namespace
