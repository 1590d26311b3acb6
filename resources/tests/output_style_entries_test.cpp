#include "resources/output_style_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "resources/output_styles.h"
#include "resources/tests/program_resources.h"
#include "resources/tests/resource_api_fixture.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint32_t kPostScript = fourCC("PS  ");

// What the output kinds were told: the sets built (each filled with a default of the
// kind's own, as a kind does) and the sets about to be deleted.
struct ToldSets {
    std::vector<OutputSettingsDocument*> built;
    std::vector<OutputSettingsDocument*> deleted;
};

int32_t onBuilt(void* block, void* user) {
    auto* set = ObjectFromRefAs<OutputSettingsDocument>(static_cast<OutputSettingsHookBlock*>(block)->settings);
    static_cast<ToldSets*>(user)->built.push_back(set);
    set->record.setAttribute("resolution", "2400");
    return 0;
}

int32_t onDeleted(void* block, void* user) {
    auto* set = ObjectFromRefAs<OutputSettingsDocument>(static_cast<OutputSettingsHookBlock*>(block)->settings);
    static_cast<ToldSets*>(user)->deleted.push_back(set);
    return 0;
}

class OutputStyleEntriesTest : public ResourceApiTest {
protected:
    void SetUp() override {
        ResourceApiTest::SetUp();
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kOutputSettingsBuiltHook, onBuilt, kHookModeInTurn,
                                      kHookPriorityProgram, nullptr, &told),
                  0);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kOutputSettingsDeletedHook, onDeleted, kHookModeInTurn,
                                      kHookPriorityProgram, nullptr, &told),
                  0);
    }
    ProgramResources resources;  // the keys of the settings
    ToldSets told;
};

TEST_F(OutputStyleEntriesTest, ABuiltSetIsNamedTypedFilledByItsKindAndToldWhenDeleted) {
    const String name("Proof");
    OutputSettingsDocument* set = nullptr;
    ASSERT_EQ(apiOutputSettingsFromSource(kPostScript, name.ref(), &set), 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name(), "Proof");
    EXPECT_EQ(fourCharCodeOfText(settingsAttribute(*set, kOutputSettingTypeKey)), kPostScript)
        << "the type holds the kind's four characters in memory order, and reads back as the kind";
    EXPECT_TRUE(settingsNodeIsKind(*set, kOutputSettingDeletableFlag));
    EXPECT_FALSE(settingsNodeIsKind(*set, kOutputSettingDefaultFlag));
    EXPECT_EQ(told.built, std::vector<OutputSettingsDocument*>{set});
    EXPECT_EQ(*set->record.attribute("resolution"), "2400");
    ASSERT_EQ(apiDeleteOutputSettings(set), 0);
    EXPECT_EQ(told.deleted, std::vector<OutputSettingsDocument*>{set});

    OutputSettingsDocument* unnamed = nullptr;
    ASSERT_EQ(apiOutputSettingsFromSource(kPostScript, 0, &unnamed), 0);
    EXPECT_EQ(unnamed->name(), "PS  ") << "without a name the kind's code names it";
    apiDeleteOutputSettings(unnamed);
}

TEST_F(OutputStyleEntriesTest, AddedStylesKeepTheKindsDefaultsAndRefuseATakenName) {
    const String name("Proof");
    int32_t id = -1;
    ASSERT_EQ(addOutputStyle(tables, kPostScript, name.ref(), &id), 0);
    ASSERT_NE(id, -1);
    OutputSettingsDocument* held = nullptr;
    ASSERT_EQ(apiOutputSettingsById(tables, id, &held), 0);
    EXPECT_EQ(held->name(), "Proof");
    EXPECT_EQ(*held->record.attribute("resolution"), "2400") << "the list keeps what the kind filled in";
    ASSERT_EQ(told.built.size(), 1u);
    EXPECT_EQ(told.deleted, told.built) << "the temporary set goes once the list holds its copy";

    int32_t wanted = 70;
    const String other("Draft");
    ASSERT_EQ(addOutputStyle(tables, kPostScript, other.ref(), &wanted), 0);
    EXPECT_EQ(wanted, 70);

    reported.clear();
    const String taken("PROOF");
    int32_t again = 5;
    EXPECT_EQ(addOutputStyle(tables, kPostScript, taken.ref(), &again), 12);
    EXPECT_EQ(again, -1);
    EXPECT_EQ(reported, std::vector<int32_t>{12});
    EXPECT_EQ(told.deleted.size(), 3u) << "the refused set is deleted and its deletion told";
    EXPECT_EQ(tables->outputStyles.count(), 2);
}

TEST_F(OutputStyleEntriesTest, ChecksComeInOrderWithTheirCodes) {
    const String empty("");
    const String longName(std::string(65, 'n'));
    const String longest(std::string(64, 'n'));
    OutputSettingsDocument* set = reinterpret_cast<OutputSettingsDocument*>(1);
    int32_t id = 3;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"build: no kind", [&] { return apiOutputSettingsFromSource(0, 0, &set); }, 4},
        {"build: empty name", [&] { return apiOutputSettingsFromSource(kPostScript, empty.ref(), &set); }, 5},
        {"build: 65 characters", [&] { return apiOutputSettingsFromSource(kPostScript, longName.ref(), &set); }, 5},
        {"build: no out", [&] { return apiOutputSettingsFromSource(kPostScript, 0, nullptr); }, 6},
        {"delete: no set", [&] { return apiDeleteOutputSettings(nullptr); }, 4},
        {"by id: no tables", [&] { return apiOutputSettingsById(nullptr, 0, &set); }, 4},
        {"by id: id -1", [&] { return apiOutputSettingsById(tables, -1, &set); }, 5},
        {"by id: no such set", [&] { return apiOutputSettingsById(tables, 99, &set); }, 5},
        {"add: no id pointer first", [&] { return addOutputStyle(nullptr, 0, 0, nullptr); }, 7},
        {"add: no tables", [&] { return addOutputStyle(nullptr, kPostScript, 0, &id); }, 4},
        {"add: no kind", [&] { return addOutputStyle(tables, 0, 0, &id); }, 5},
        {"add: the builder's code", [&] { return addOutputStyle(tables, kPostScript, empty.ref(), &id); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        id = 3;
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
    }
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(told.built.size(), 1u) << "only the set refused for want of an out was built";
    EXPECT_EQ(told.deleted, told.built) << "and it was deleted again";

    ASSERT_EQ(apiOutputSettingsFromSource(kPostScript, longest.ref(), &set), 0) << "64 characters are allowed";
    apiDeleteOutputSettings(set);
}

}  // namespace
