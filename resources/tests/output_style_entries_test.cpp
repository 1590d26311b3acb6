#include "resources/output_style_entries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "resources/output_styles.h"
#include "resources/tests/program_resources.h"
#include "resources/tests/resource_api_fixture.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/tests/temp_folder.h"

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
    EXPECT_EQ(unnamed->name(), "Default PS   settings") << "without a name the kind's default name";
    EXPECT_EQ(unnamed->name(), defaultSettingsName(kPostScript));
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

namespace {

// What hooks 814 to 816 were told, in order.
std::vector<int16_t> fileHooks;
int32_t onFileHook(void* block, void* user) {
    fileHooks.push_back(static_cast<int16_t>(reinterpret_cast<intptr_t>(user)));
    (void)block;
    return 0;
}

TEST_F(OutputStyleEntriesTest, SetFilesAreWrittenAndReadThroughTheEntriesWithTheirHooksAndCodes) {
    for (int16_t hook : {kOutputSettingsReadHook, kOutputSettingsWritingHook, kOutputSettingsWrittenHook})
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, onFileHook, kHookModeInTurn, kHookPriorityProgram, nullptr,
                                      reinterpret_cast<void*>(intptr_t{hook})),
                  0);
    fileHooks.clear();
    TempFolder folder;
    OutputSettingsDocument set("Proof", fourCC("VKTR"));
    set.record.setAttribute("resolution", "2400");
    const FileSpec file = folder.fileSpec("proof.xml");
    ASSERT_EQ(apiWriteOutputSettingsFile(&set, &file), 0);
    OutputSettingsDocument* read = nullptr;
    ASSERT_EQ(apiReadOutputSettingsFile(&file, &read), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->recordEquals(set));
    EXPECT_EQ(settingsTypeCode(*read), fourCC("VKTR"));
    EXPECT_EQ(fileHooks, (std::vector<int16_t>{kOutputSettingsWritingHook, kOutputSettingsWrittenHook, kOutputSettingsReadHook}));
    apiDeleteOutputSettings(read);

    struct Case {
        std::string text;
        int32_t code;
        const char* why;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><other name=\"x\"/>", kApiNotASettingsFile, "another root"},
        {"not xml at all", kApiNotASettingsFile, "not XML"},
        {"<outputSettings/>", kApiNotASettingsFile, "no name"},
        {"<outputSettings name=\"" + std::string(65, 'n') + "\"/>", kApiNotASettingsFile, "a name over 64 characters"},
        {"<outputSettings name=\"a&#9;b\"/>", kApiNotASettingsFile, "a control character in the name"},
        {"<!DOCTYPE outputSettings [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><outputSettings name=\"&b;\"/>",
         kApiNotASettingsFile, "entities of a document type"},
        {"<outputSettings name=\"" + std::string(64, 'n') + "\"/>", 0, "64 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::ofstream(folder.pathOf("case.xml"), std::ios::trunc) << c.text;
        const FileSpec one = folder.fileSpec("case.xml");
        OutputSettingsDocument* out = nullptr;
        EXPECT_EQ(apiReadOutputSettingsFile(&one, &out), c.code);
        EXPECT_EQ(out != nullptr, c.code == 0);
        if (out) apiDeleteOutputSettings(out);
    }
    const FileSpec missing = folder.fileSpec("missing.xml");
    EXPECT_EQ(apiReadOutputSettingsFile(&missing, &read), kApiNoObject);
    EXPECT_EQ(apiReadOutputSettingsFile(&file, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiWriteOutputSettingsFile(nullptr, &file), kApiNoObject);
    EXPECT_EQ(apiWriteOutputSettingsFile(&set, nullptr), kApiOutOfRange);
}

TEST_F(OutputStyleEntriesTest, GroupsAreFoundStoredOnceAndTakenOutAsDocumentsOfTheirOwn) {
    OutputSettingsDocument set("Groups", fourCC("VKTR"));
    auto empty = extractSettingsGroup(set, kProgramSettingsOwner);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->root().childNodes().empty());
    const std::string before = set.record.document()->text();
    EXPECT_EQ(storeSettingsGroup(set, *empty, kProgramSettingsOwner), 0);
    EXPECT_EQ(set.record.document()->text(), before) << "an empty group leaves the set";
    for (const char* value : {"first", "second"}) {
        auto group = XmlDocument::create("group");
        group->root().appendNewElement("printOptions").setAttribute("v", value);
        EXPECT_EQ(storeSettingsGroup(set, *group, kProgramSettingsOwner), 1);
    }
    auto other = XmlDocument::create("group");
    other->root().appendNewElement("theirs");
    storeSettingsGroup(set, *other, fourCC("QQQQ"));
    EXPECT_EQ(set.record.root().elementsByTagName("group").size(), 2u) << "one group per owner";
    auto taken = extractSettingsGroup(set, kProgramSettingsOwner);
    ASSERT_EQ(taken->root().childElements().size(), 1u) << "the second store replaces the first content";
    EXPECT_EQ(taken->root().childElements()[0].attributeOr("v"), "second");
    EXPECT_FALSE(taken->root().hasAttribute("owner"));
    EXPECT_TRUE(findSettingsGroup(set, fourCC("QQQQ")));
    EXPECT_FALSE(findSettingsGroup(set, fourCC("NONE")));
    EXPECT_EQ(fourCharCodeOfText("VKT"), 0u);
    EXPECT_EQ(fourCharCodeOfText("VKTRX"), 0u);
    EXPECT_FALSE(settingsNodeIsKind(set, kOutputSettingDefaultFlag));
    setSettingsAttribute(set, kOutputSettingDefaultFlag, "TRUE");
    EXPECT_FALSE(settingsNodeIsKind(set, kOutputSettingDefaultFlag)) << "only the true text counts";
    EXPECT_TRUE(settingsNodeIsKind(set, kOutputSettingEditableFlag));
}

}  // namespace
