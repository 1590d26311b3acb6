/*
 * Drives the entries that build, name, store, copy, read, write and delete output settings sets. A
 * built set is shown to hook handlers, which may fill it or put another in its place; a list of
 * the tables then keeps a copy of its own, and a deletion is told to the handlers as well. The
 * fixtures record these calls, so that a test can match each built set with its deletion and see
 * which object a hook was given. The tables of cases expect a refusal to return a code and to
 * report the same code once.
 */
#include "resources/output_style_entries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_space_stack.h"
#include "modules/hook_bus.h"
#include "resources/output_styles.h"
#include "resources/tests/program_resources.h"
#include "resources/tests/resource_api_fixture.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// The two trailing spaces are part of the kind, since a kind is four characters long. They also
// show in the default name, where the space before the word settings makes three in a row.
constexpr uint32_t kPostScript = fourCC("PS  ");

// What the output kinds were told: the sets built (each filled with a default of the
// kind's own, as a kind does) and the sets about to be deleted.
struct ToldSets {
    // Both vectors keep bare addresses for comparison. Once a set is deleted its entry names an
    // object that is gone, so it may be compared with another recorded address but not
    // dereferenced.
    std::vector<OutputSettingsDocument*> built;
    std::vector<OutputSettingsDocument*> deleted;
};

int32_t onBuilt(void* block, void* user) {
    auto* set = ObjectFromRefAs<OutputSettingsDocument>(static_cast<OutputSettingsHookBlock*>(block)->settings);
    static_cast<ToldSets*>(user)->built.push_back(set);
    // The handler writes into the set itself while the builder is still running, so the caller
    // already finds the resolution in the set it receives.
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
        // The address of told travels as the user pointer of both handlers. It is a member of the
        // fixture, so it stays valid for all calls that the body of a test causes.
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
    // The caller owns the set that comes back and gives it up through apiDeleteOutputSettings.
    // That entry calls the deleted hook with the set's reference, which is how its address gets
    // into told.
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
    // The set is gone at this point; the comparison uses only its address.
    EXPECT_EQ(told.deleted, std::vector<OutputSettingsDocument*>{set});

    OutputSettingsDocument* unnamed = nullptr;
    ASSERT_EQ(apiOutputSettingsFromSource(kPostScript, 0, &unnamed), 0);
    EXPECT_EQ(unnamed->name(), "Default PS   settings") << "without a name the kind's default name";
    EXPECT_EQ(unnamed->name(), defaultSettingsName(kPostScript));
    apiDeleteOutputSettings(unnamed);
}

TEST_F(OutputStyleEntriesTest, AddedStylesKeepTheKindsDefaultsAndRefuseATakenName) {
    const String name("Proof");
    // The id goes in and out. With -1 the list picks a free id, a wanted id such as the 70 below
    // is kept, and a refusal writes -1 over whatever stood there.
    int32_t id = -1;
    ASSERT_EQ(addOutputStyle(tables, kPostScript, name.ref(), &id), 0);
    ASSERT_NE(id, -1);
    // held points at the entry inside the list. It belongs to the list, so the test does not
    // delete it, unlike the sets that the builder hands out.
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
    // Adding a style compares names without regard to case, so PROOF clashes with Proof.
    // apiFindOutputSettingsByName, tested further down, matches exactly and does not find Draft
    // under DRAFT.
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
    // The codes follow the argument positions from 4 on, but addOutputStyle looks at its id
    // pointer first: a call with all arguments missing answers 7, not 4. In the last row the
    // builder's 5 for a bad name is passed on unchanged, so a 5 from addOutputStyle can mean the
    // kind or the name.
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
        // The id is set back for each row, so the -1 expected after the loop comes from the last
        // row alone.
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
// The user pointer carries the hook number itself and not an address, which lets one function
// serve three hooks. That leaves no room for a pointer to a record, so the record is a global
// vector.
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
    // The vector is global and would still hold the calls of an earlier use in the same process.
    fileHooks.clear();
    TempFolder folder;
    OutputSettingsDocument set("Proof", fourCC("VKTR"));
    set.record.setAttribute("resolution", "2400");
    const FileSpec file = folder.fileSpec("proof.xml");
    ASSERT_EQ(apiWriteOutputSettingsFile(&set, &file), 0);
    OutputSettingsDocument* read = nullptr;
    ASSERT_EQ(apiReadOutputSettingsFile(&file, &read), 0);
    ASSERT_NE(read, nullptr);
    // The set that was read is a separate object with an equal record, including the resolution
    // attribute that no default put there: set was built directly and not through the builder's
    // hook.
    EXPECT_TRUE(read->recordEquals(set));
    EXPECT_EQ(settingsTypeCode(*read), fourCC("VKTR"));
    EXPECT_EQ(fileHooks, (std::vector<int16_t>{kOutputSettingsWritingHook, kOutputSettingsWrittenHook, kOutputSettingsReadHook}));
    apiDeleteOutputSettings(read);

    struct Case {
        std::string text;
        int32_t code;
        const char* why;
    };
    // A file counts as a set only with the right root and a name of at most 64 characters that has
    // no control character; the parser turns &#9; into a tab, which is refused. The entities would
    // expand to 4 times 4, that is 16 letters, a length that is allowed, so that row is refused
    // for its document type and not for its name.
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
        // The stream is a temporary and closes at the end of this statement, so the text is
        // completely on disk before the entry reads it. Each row overwrites the same file.
        std::ofstream(folder.pathOf("case.xml"), std::ios::trunc) << c.text;
        const FileSpec one = folder.fileSpec("case.xml");
        OutputSettingsDocument* out = nullptr;
        EXPECT_EQ(apiReadOutputSettingsFile(&one, &out), c.code);
        EXPECT_EQ(out != nullptr, c.code == 0);
        if (out) apiDeleteOutputSettings(out);
    }
    const FileSpec missing = folder.fileSpec("missing.xml");
    // A file that is not there answers kApiNoObject, which keeps it apart from a file that exists
    // but holds no settings set.
    EXPECT_EQ(apiReadOutputSettingsFile(&missing, &read), kApiNoObject);
    EXPECT_EQ(apiReadOutputSettingsFile(&file, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiWriteOutputSettingsFile(nullptr, &file), kApiNoObject);
    EXPECT_EQ(apiWriteOutputSettingsFile(&set, nullptr), kApiOutOfRange);
}

TEST_F(OutputStyleEntriesTest, GroupsAreFoundStoredOnceAndTakenOutAsDocumentsOfTheirOwn) {
    OutputSettingsDocument set("Groups", fourCC("VKTR"));
    // A group that does not exist still yields a document, with an empty root. Callers therefore
    // look at its child nodes and not at the pointer to learn whether there was anything.
    auto empty = extractSettingsGroup(set, kProgramSettingsOwner);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->root().childNodes().empty());
    const std::string before = set.record.document()->text();
    // Storing answers 0 when there was nothing to store and 1 when a group was written, as the
    // loop below shows. The text of the whole document is compared, so even an empty group element
    // left behind would fail.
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
    // Three groups were stored under two owners. The second group of the program's owner took the
    // place of the first, which leaves two elements.
    EXPECT_EQ(set.record.root().elementsByTagName("group").size(), 2u) << "one group per owner";
    auto taken = extractSettingsGroup(set, kProgramSettingsOwner);
    ASSERT_EQ(taken->root().childElements().size(), 1u) << "the second store replaces the first content";
    EXPECT_EQ(taken->root().childElements()[0].attributeOr("v"), "second");
    // The owner attribute marks the group only inside the set. The document taken out goes without
    // it, and storing it again names the owner as an argument.
    EXPECT_FALSE(taken->root().hasAttribute("owner"));
    EXPECT_TRUE(findSettingsGroup(set, fourCC("QQQQ")));
    EXPECT_FALSE(findSettingsGroup(set, fourCC("NONE")));
    // Text that is too short or too long is not padded or cut to four characters: three and five
    // characters both give 0, which the entries treat as no kind.
    EXPECT_EQ(fourCharCodeOfText("VKT"), 0u);
    EXPECT_EQ(fourCharCodeOfText("VKTRX"), 0u);
    EXPECT_FALSE(settingsNodeIsKind(set, kOutputSettingDefaultFlag));
    setSettingsAttribute(set, kOutputSettingDefaultFlag, "TRUE");
    EXPECT_FALSE(settingsNodeIsKind(set, kOutputSettingDefaultFlag)) << "only the true text counts";
    // Nothing in this test set this flag. A new set starts out editable.
    EXPECT_TRUE(settingsNodeIsKind(set, kOutputSettingEditableFlag));
}

}  // namespace

namespace {

std::string takeString(StringRef ref) {
    const String* s = String::fromRef(ref);
    std::string text = s ? s->str() : std::string("<none>");
    delete s;
    return text;
}

// What hooks 817 and 765 were told: the hook, and the set and the other object that the
// block's references named during the call.
struct HookCall {
    int16_t hook;
    const void* settings;
    // For the copied hook this is the source set, for the announced hook the caller's data buffer.
    // It is kept without a type and compared by address only.
    const void* other;
    bool operator==(const HookCall&) const = default;
};
std::vector<HookCall> setHooks;
int32_t onSetHook(void* block, void* user) {
    const auto* b = static_cast<OutputSettingsHookBlock*>(block);
    // The references are resolved during the call, because the entries release them afterwards and
    // the words in the block would then name nothing.
    setHooks.push_back({static_cast<int16_t>(reinterpret_cast<intptr_t>(user)), ObjectFromRef(b->settings),
                        ObjectFromRef(b->other)});
    return 0;
}

class OutputSetEntriesTest : public OutputStyleEntriesTest {
protected:
    // Adds a set of the name to the tables and answers the list's entry.
    OutputSettingsDocument* add(const std::string& name, uint32_t kind = kPostScript) {
        // This set ends with the function, so the entry handed back has to be the list's own copy.
        // When the name is already taken the call still answers 0 and the entry is null, and
        // callers of this helper have to check for that.
        OutputSettingsDocument set(name, kind);
        OutputSettingsDocument* entry = nullptr;
        EXPECT_EQ(apiAddOutputSettings(tables, &set, &entry), 0) << name;
        return entry;
    }
};

TEST_F(OutputSetEntriesTest, AnOwnersSetsAreCountedNamedReachedAndAddedOncePerName) {
    int32_t count = -1;
    ASSERT_EQ(apiOutputSettingsCount(tables, &count), 0);
    EXPECT_EQ(count, 0);
    OutputSettingsDocument* first = add("Proof");
    OutputSettingsDocument* second = add("Draft");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    OutputSettingsDocument again("Proof", kPostScript);
    // Starts as a junk address, so that null afterwards shows the entry cleared it. The code is 0
    // both for an added set and for a taken name, so only the entry tells a caller which of the
    // two happened.
    OutputSettingsDocument* entry = reinterpret_cast<OutputSettingsDocument*>(1);
    EXPECT_EQ(apiAddOutputSettings(tables, &again, &entry), 0) << "a taken name adds nothing";
    EXPECT_EQ(entry, nullptr);
    ASSERT_EQ(apiOutputSettingsCount(tables, &count), 0);
    EXPECT_EQ(count, 2);

    StringList names;
    ASSERT_EQ(apiAppendOutputSettingsNames(tables, &names), 0);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->str(), "Proof");
    EXPECT_EQ(names[1]->str(), "Draft");

    OutputSettingsDocument* at = nullptr;
    ASSERT_EQ(apiOutputSettingsAtIndex(tables, 1, &at), 0);
    EXPECT_EQ(at, second);
    const String draft("Draft"), upper("DRAFT");
    ASSERT_EQ(apiFindOutputSettingsByName(tables, draft.ref(), &at), 0);
    EXPECT_EQ(at, second);
    // A name that is not found is no error: the call answers 0 and sets the out parameter to null.
    ASSERT_EQ(apiFindOutputSettingsByName(tables, upper.ref(), &at), 0);
    EXPECT_EQ(at, nullptr) << "names are found exactly";

    int32_t id = 0;
    ASSERT_EQ(apiOutputSettingsId(second, &id), 0);
    ASSERT_EQ(apiOutputSettingsById(tables, id, &at), 0);
    EXPECT_EQ(at, second);
    uint32_t code = 0;
    ASSERT_EQ(apiOutputSettingsCode(second, &code), 0);
    EXPECT_EQ(code, kPostScript);
    // The type is stored as text in the set, so a module can leave something there that is no
    // kind. The entry then still answers 0 and gives the code 0.
    setSettingsAttribute(*second, kOutputSettingTypeKey, "VKT");
    ASSERT_EQ(apiOutputSettingsCode(second, &code), 0);
    EXPECT_EQ(code, 0u) << "a type of three characters";

    StringRef name = 0;
    ASSERT_EQ(apiOutputSettingsName(first, &name), 0);
    EXPECT_EQ(takeString(name), "Proof");
    const String longest(std::string(64, 'n'));
    ASSERT_EQ(apiSetOutputSettingsName(first, longest.ref()), 0);
    EXPECT_EQ(first->name(), longest.str());

    // In the program-wide list, whose sets are files of the settings folder, a name that
    // another set holds is refused; a set keeps its own name.
    OutputStyleList& programSets = defaultResourceTablesHolder()->tables()->outputStyles;
    int32_t at1 = 0, at2 = 0;
    // The list is given temporaries and keeps copies. The entry to be renamed therefore has to be
    // fetched from the list, first by name to an index and then by index to the set.
    ASSERT_EQ(programSets.addResource(OutputSettingsDocument("Folder A", kPostScript), -1, &at1), 0);
    ASSERT_EQ(programSets.addResource(OutputSettingsDocument("Folder B", kPostScript), -1, &at2), 0);
    auto* a = static_cast<OutputSettingsDocument*>(programSets.resourceAtIndex(programSets.findResourceByName("Folder A")));
    const String takenName("Folder B"), ownName("Folder A"), freeName("Folder C");
    // The refusal with 12 must leave the old name in place. The two calls after it show that the
    // comparison skips the set itself and that a free name passes.
    EXPECT_EQ(apiSetOutputSettingsName(a, takenName.ref()), 12);
    EXPECT_EQ(a->name(), "Folder A");
    EXPECT_EQ(apiSetOutputSettingsName(a, ownName.ref()), 0);
    EXPECT_EQ(apiSetOutputSettingsName(a, freeName.ref()), 0);
    EXPECT_EQ(a->name(), "Folder C");
    // a points at one of the sets removed here, so it is not used after this line.
    programSets.removeAll(1);

    // The three flags: a new set is editable and deletable, not the default.
    struct Flag {
        int32_t (*get)(OutputSettingsDocument*, uint8_t*);
        int32_t (*put)(OutputSettingsDocument*, uint8_t);
        int16_t key;
        // The value the flag has in a set that nobody has changed yet.
        uint8_t fresh;
    };
    const Flag flags[] = {{apiOutputSettingsProperty4, apiSetOutputSettingsProperty4, kOutputSettingDefaultFlag, 0},
                          {apiOutputSettingsProperty5, apiSetOutputSettingsProperty5, kOutputSettingDeletableFlag, 1},
                          {apiOutputSettingsProperty6, apiSetOutputSettingsProperty6, kOutputSettingEditableFlag, 1}};
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.key);
        uint8_t value = 9;
        ASSERT_EQ(f.get(second, &value), 0);
        EXPECT_EQ(value, f.fresh);
        // Any non-zero value is stored as true and reads back as 1, so a caller that writes 7 does
        // not get its 7 back.
        ASSERT_EQ(f.put(second, 7), 0);
        EXPECT_TRUE(settingsNodeIsKind(*second, f.key)) << "any non-zero flag is true";
        ASSERT_EQ(f.get(second, &value), 0);
        EXPECT_EQ(value, 1);
        ASSERT_EQ(f.put(second, 0), 0);
        ASSERT_EQ(f.get(second, &value), 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(f.get(nullptr, &value), 4);
        EXPECT_EQ(f.get(second, nullptr), 5);
        EXPECT_EQ(f.put(nullptr, 1), 4);
    }
}

TEST_F(OutputSetEntriesTest, EveryEntryRefusesMissingAndBadArgumentsWithItsCode) {
    // With this one set in the list the count is 1, which makes index 1 the first that is out of
    // range.
    OutputSettingsDocument* held = add("Proof");
    OutputSettingsDocument loose("Loose", kPostScript);
    OutputSettingsDocument* set = reinterpret_cast<OutputSettingsDocument*>(1);
    StringList names;
    int32_t count = 0, id = 5;
    uint32_t code = 0;
    StringRef name = 1;
    uint8_t data = 0;
    const String proof("Proof"), empty(""), tooLong(std::string(65, 'n')), control("a\nb");
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    // The codes follow the argument positions: 4 for the first, 5 for the second and 6 for the
    // third. Two entries look at their out pointer before anything else, which the rows with all
    // arguments null show: apiAddOutputSettings answers 6 and apiOutputSettingsId answers 5. A
    // kind that is not registered gets the same 4 as no kind at all.
    const std::vector<Case> cases = {
        {"count: no owner", [&] { return apiOutputSettingsCount(nullptr, &count); }, 4},
        {"count: no out", [&] { return apiOutputSettingsCount(tables, nullptr); }, 5},
        {"names: no owner", [&] { return apiAppendOutputSettingsNames(nullptr, &names); }, 4},
        {"names: no list", [&] { return apiAppendOutputSettingsNames(tables, nullptr); }, 5},
        {"index: no owner", [&] { return apiOutputSettingsAtIndex(nullptr, 0, &set); }, 4},
        {"index: negative", [&] { return apiOutputSettingsAtIndex(tables, -1, &set); }, 5},
        {"index: the count", [&] { return apiOutputSettingsAtIndex(tables, 1, &set); }, 5},
        {"index: the largest", [&] { return apiOutputSettingsAtIndex(tables, INT32_MAX, &set); }, 5},
        {"index: no out", [&] { return apiOutputSettingsAtIndex(tables, 0, nullptr); }, 6},
        {"by name: no owner", [&] { return apiFindOutputSettingsByName(nullptr, proof.ref(), &set); }, 4},
        {"by name: no name", [&] { return apiFindOutputSettingsByName(tables, 0, &set); }, 5},
        {"by name: no out", [&] { return apiFindOutputSettingsByName(tables, proof.ref(), nullptr); }, 6},
        {"add: no entry out first", [&] { return apiAddOutputSettings(nullptr, nullptr, nullptr); }, 6},
        {"add: no owner", [&] { return apiAddOutputSettings(nullptr, &loose, &set); }, 4},
        {"add: no set", [&] { return apiAddOutputSettings(tables, nullptr, &set); }, 5},
        {"id: no out first", [&] { return apiOutputSettingsId(nullptr, nullptr); }, 5},
        {"id: no set", [&] { return apiOutputSettingsId(nullptr, &id); }, 4},
        {"create: no kind", [&] { return apiCreateOutputSettings(0, proof.ref(), &set); }, 4},
        {"create: 65 characters", [&] { return apiCreateOutputSettings(kPostScript, tooLong.ref(), &set); }, 5},
        {"create: no out", [&] { return apiCreateOutputSettings(kPostScript, proof.ref(), nullptr); }, 6},
        {"copy: no source", [&] { return apiNewOutputSettings(nullptr, &set); }, 4},
        {"copy: no out", [&] { return apiNewOutputSettings(held, nullptr); }, 5},
        {"code: no set", [&] { return apiOutputSettingsCode(nullptr, &code); }, 4},
        {"code: no out", [&] { return apiOutputSettingsCode(held, nullptr); }, 5},
        {"name: no set", [&] { return apiOutputSettingsName(nullptr, &name); }, 4},
        {"name: no out", [&] { return apiOutputSettingsName(held, nullptr); }, 5},
        {"rename: no set", [&] { return apiSetOutputSettingsName(nullptr, proof.ref()); }, 4},
        {"rename: no name", [&] { return apiSetOutputSettingsName(held, 0); }, 5},
        {"rename: empty", [&] { return apiSetOutputSettingsName(held, empty.ref()); }, 5},
        {"rename: 65 characters", [&] { return apiSetOutputSettingsName(held, tooLong.ref()); }, 5},
        {"rename: a line feed", [&] { return apiSetOutputSettingsName(held, control.ref()); }, 5},
        {"child: no set", [&] { return apiOutputSettingsChild(nullptr, kProgramSettingsOwner, &set); }, 4},
        {"child: no out", [&] { return apiOutputSettingsChild(held, kProgramSettingsOwner, nullptr); }, 6},
        {"insert: no set", [&] { return apiInsertOutputSettingsChild(nullptr, kProgramSettingsOwner, &loose); }, 4},
        {"insert: no child", [&] { return apiInsertOutputSettingsChild(held, kProgramSettingsOwner, nullptr); }, 6},
        {"announce: no set", [&] { return apiAnnounceOutputSettings(nullptr, &data); }, 4},
        {"announce: no data", [&] { return apiAnnounceOutputSettings(held, nullptr); }, 5},
        {"default name: no kind", [&] { return apiDefaultOutputSettingsName(0, &name); }, 4},
        {"default name: unregistered", [&] { return apiDefaultOutputSettingsName(fourCC("NONE"), &name); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        // The junk address is put back for each row because a refused call may have cleared it. No
        // row dereferences it.
        set = reinterpret_cast<OutputSettingsDocument*>(1);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
    }
    EXPECT_EQ(id, -1) << "a missing set still gives the id -1";
    EXPECT_EQ(held->name(), "Proof") << "no refused name was taken";
    EXPECT_EQ(names.size(), 0);
    EXPECT_EQ(tables->outputStyles.count(), 1);
    // Of all the rows only the creation without an out parameter got as far as building a set,
    // which was then deleted again. Adding held does not count, since a ready set goes into the
    // list without the built hook.
    EXPECT_EQ(told.built.size(), 1u) << "the set refused for want of an out";
    EXPECT_EQ(told.deleted, told.built);
}

TEST_F(OutputSetEntriesTest, CopiesChildrenAndAnnouncementsReachTheModules) {
    for (int16_t hook : {kOutputSettingsCopiedHook, kOutputSettingsAnnouncedHook})
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, hook, onSetHook, kHookModeInTurn, kHookPriorityProgram, nullptr,
                                      reinterpret_cast<void*>(intptr_t{hook})),
                  0);
    setHooks.clear();
    OutputSettingsDocument source("Proof", fourCC("VKTR"));
    // The three flags are set to the opposite of what a new set has, so the copy shows what
    // happens to each. Default goes from true to false and deletable from false to true, so both
    // are set afresh; editable stays false, so it is carried over.
    setSettingsNodeKind(source, kOutputSettingDefaultFlag, true);
    setSettingsNodeKind(source, kOutputSettingDeletableFlag, false);
    setSettingsNodeKind(source, kOutputSettingEditableFlag, false);
    auto group = XmlDocument::create("group");
    group->root().appendNewElement("printOptions").setAttribute("collate", "true");
    storeSettingsGroup(source, *group, kProgramSettingsOwner);

    OutputSettingsDocument* copy = nullptr;
    ASSERT_EQ(apiNewOutputSettings(&source, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(settingsNodeIsKind(*copy, kOutputSettingDefaultFlag)) << "a copy is not the default";
    EXPECT_TRUE(settingsNodeIsKind(*copy, kOutputSettingDeletableFlag));
    EXPECT_FALSE(settingsNodeIsKind(*copy, kOutputSettingEditableFlag)) << "the editable flag is copied";
    EXPECT_EQ(copy->name(), "Proof");
    // The hook is called once, with the new set as the block's settings and the source as the
    // other object.
    EXPECT_EQ(setHooks, (std::vector<HookCall>{{kOutputSettingsCopiedHook, copy, &source}}));
    EXPECT_FALSE(ObjectHasRef(&source)) << "the references lent for the call are released";

    // The group of an owner as a child set, and back into another set.
    OutputSettingsDocument* child = nullptr;
    // The child is a new set built from the owner's group and belongs to the caller, who deletes
    // it below. It holds the content of the group directly under its root.
    ASSERT_EQ(apiOutputSettingsChild(copy, kProgramSettingsOwner, &child), 0);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->record.root().childElements().size(), 1u);
    EXPECT_EQ(child->record.root().childElements()[0].attributeOr("collate"), "true");
    OutputSettingsDocument none = OutputSettingsDocument("Other", fourCC("VKTR"));
    OutputSettingsDocument* missing = reinterpret_cast<OutputSettingsDocument*>(1);
    // A set without such a group is no error: the call answers 0 and the junk address is replaced
    // by null.
    ASSERT_EQ(apiOutputSettingsChild(&none, kProgramSettingsOwner, &missing), 0);
    EXPECT_EQ(missing, nullptr) << "no group, no child";
    // Only the content of the child goes into the set, here under a different owner than it came
    // from. The child object stays with the caller and still has to be deleted.
    ASSERT_EQ(apiInsertOutputSettingsChild(&none, fourCC("QQQQ"), child), 0);
    auto moved = extractSettingsGroup(none, fourCC("QQQQ"));
    ASSERT_EQ(moved->root().childElements().size(), 1u);
    EXPECT_EQ(moved->root().childElements()[0].name(), "printOptions");
    apiDeleteOutputSettings(child);

    uint8_t data[16] = {};
    setHooks.clear();
    ASSERT_EQ(apiAnnounceOutputSettings(copy, data), 0);
    EXPECT_EQ(setHooks, (std::vector<HookCall>{{kOutputSettingsAnnouncedHook, copy, data}}));
    // As with the copied hook, the reference to the caller's buffer exists only for the length of
    // the call.
    EXPECT_FALSE(ObjectHasRef(data));
    apiDeleteOutputSettings(copy);

    // The default name of a registered kind; the kind's module gives no name here, so its
    // four characters stand for it.
    ASSERT_EQ(registerOutputKind(fourCC("VKTR"), kProgramOwnerCode), 0);
    StringRef name = 0;
    ASSERT_EQ(apiDefaultOutputSettingsName(fourCC("VKTR"), &name), 0);
    EXPECT_EQ(takeString(name), "Default VKTR settings");
    EXPECT_EQ(apiDefaultOutputSettingsName(fourCC("VKTR"), nullptr), 5);
}

// A module that puts a set of its own in place of every copy, deleting the copy.
int32_t replaceCopy(void* block, void*) {
    auto* b = static_cast<OutputSettingsHookBlock*>(block);
    // Whoever replaces the set has to delete the one that the block names, because the entry goes
    // on with the set that the word names afterwards and would lose track of its own. The new set
    // passes through the entry to the caller, who deletes it like any other.
    delete ObjectFromRefAs<OutputSettingsDocument>(b->settings);
    b->settings = ObjectRefOf(new OutputSettingsDocument("Replaced", fourCC("MODL")));
    return 0;
}
// One that clears the word: the entry keeps its own set.
int32_t clearSetWord(void* block, void*) {
    static_cast<OutputSettingsHookBlock*>(block)->settings = 0;
    return 0;
}

TEST_F(OutputSetEntriesTest, AModuleMayPutItsOwnSetInPlaceOfANewOne) {
    OutputSettingsDocument source("Proof", fourCC("VKTR"));
    // Filled in by the registration and needed, together with the hook number, to take the handler
    // off the hook again.
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kOutputSettingsCopiedHook, replaceCopy, kHookModeInTurn,
                                  kHookPriorityProgram, &handle, nullptr),
              0);
    OutputSettingsDocument* copy = nullptr;
    ASSERT_EQ(apiNewOutputSettings(&source, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Replaced");
    apiDeleteOutputSettings(copy);
    unregisterHookHandler(kOutputSettingsCopiedHook, handle);

    // After the fixture's own handler, which fills the set.
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kOutputSettingsBuiltHook, clearSetWord, kHookModeInTurn,
                                  kHookPriorityProgram + 50, nullptr, nullptr),
              0);
    const String name("Kept");
    OutputSettingsDocument* made = nullptr;
    ASSERT_EQ(apiCreateOutputSettings(fourCC("VKTR"), name.ref(), &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "Kept");
    apiDeleteOutputSettings(made);
}

// A set that an owner's list holds leaves the list when a module deletes it: the list keeps
// no set that is gone, and its other sets stay.
TEST_F(OutputSetEntriesTest, DeletingAListedSetTakesItOutOfItsListFirst) {
    OutputSettingsDocument* first = add("Proof");
    OutputSettingsDocument* second = add("Draft");
    ASSERT_TRUE(first && second);
    // The list is found from the address of its entry alone. A set that no list holds gives null,
    // as the loose set at the end shows.
    EXPECT_EQ(outputStyleListHolding(first), &tables->outputStyles);
    setHooks.clear();
    // first is destroyed by this call and is not touched again.
    ASSERT_EQ(apiDeleteOutputSettings(first), 0);
    int32_t count = -1;
    ASSERT_EQ(apiOutputSettingsCount(tables, &count), 0);
    EXPECT_EQ(count, 1);
    OutputSettingsDocument* at = nullptr;
    ASSERT_EQ(apiOutputSettingsAtIndex(tables, 0, &at), 0);
    // The second set moved from index 1 to index 0 but kept its address, so pointers to the
    // remaining entries survive the removal of another one.
    EXPECT_EQ(at, second);
    EXPECT_EQ(outputStyleListHolding(second), &tables->outputStyles);
    // A set of no list is deleted as before.
    OutputSettingsDocument* loose = nullptr;
    ASSERT_EQ(apiOutputSettingsFromSource(kPostScript, 0, &loose), 0);
    EXPECT_EQ(outputStyleListHolding(loose), nullptr);
    EXPECT_EQ(apiDeleteOutputSettings(loose), 0);
}

TEST_F(OutputSetEntriesTest, UniqueNamesAvoidEveryNameOfTheOwner) {
    // A name may have 64 characters. The first base fills it completely, the second leaves room
    // for a space and one digit.
    const std::string k64(64, 'n'), k62(62, 'n');
    struct Case {
        const char* what;
        std::vector<std::string> held;
        std::string base;
        // Without either flag the numbers start at 2, as if the base itself were the first; with
        // numbered they start at 1. The template puts the kind and the word Settings in place of
        // the base and also starts at 1.
        bool useTemplate, numbered;
        // Empty where no free name can be formed; the entry then answers 12.
        std::string expected;
    };
    // In the fifth row the numbers 2 to 9 are taken. The next try, 62 characters and " 10", is cut
    // to 64 and becomes the name ending in " 1", which is held too, so the search gives up instead
    // of running on. A numbered base of 64 characters is shortened to 62 to make room, while the
    // plain form refuses it.
    const std::vector<Case> cases = {
        {"plain: an empty list still numbers", {}, "Proof", false, false, "Proof 2"},
        {"plain: clashing", {"Proof 2", "Proof 3"}, "Proof", false, false, "Proof 4"},
        {"plain: 64 characters leave no room", {}, k64, false, false, ""},
        {"plain: 62 characters hold one digit", {k62 + " 2"}, k62, false, false, k62 + " 3"},
        {"plain: numbers cut to one already tried", {k62 + " 2", k62 + " 3", k62 + " 4", k62 + " 5", k62 + " 6",
                                                     k62 + " 7", k62 + " 8", k62 + " 9", k62 + " 1"},
         k62, false, false, ""},
        {"numbered: from 1", {}, "Proof", false, true, "Proof 1"},
        {"numbered: clashing", {"Proof 1", "Proof 2"}, "Proof", false, true, "Proof 3"},
        {"numbered: a numbered base", {"Proof 3 1"}, "Proof 3", false, true, "Proof 3 2"},
        {"numbered: 64 characters are shortened", {}, k64, false, true, std::string(62, 'n') + " 1"},
        {"numbered: an empty base", {}, "", false, true, " 1"},
        {"template: from 1", {}, "", true, false, "VKTR Settings 1"},
        {"template: clashing", {"VKTR Settings 1"}, "", true, false, "VKTR Settings 2"},
        {"hostile: kept as text", {}, "../<x>&\"", false, true, "../<x>&\" 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is emptied for each row, so that only the names in held can clash.
        tables->outputStyles.removeAll(1);
        // add() makes these sets with the PostScript kind, while the free name is asked for
        // another kind. A name therefore clashes whatever the kind of the set that holds it.
        for (const std::string& h : c.held) ASSERT_NE(add(h), nullptr) << h;
        EXPECT_EQ(uniqueSettingsName(tables->outputStyles, c.base, c.useTemplate, c.numbered, fourCC("VKTR")), c.expected);

        reported.clear();
        const String base(c.base);
        StringRef out = 7;
        // The base may be missing only when the template is used; the calls after the loop show
        // the 5 for neither.
        const int32_t code = apiUniqueOutputSettingsName(tables, c.useTemplate ? 0 : base.ref(), c.useTemplate,
                                                         c.numbered, fourCC("VKTR"), &out);
        if (c.expected.empty()) {
            EXPECT_EQ(code, 12);
            EXPECT_EQ(out, 0u);
        } else {
            ASSERT_EQ(code, 0);
            EXPECT_EQ(takeString(out), c.expected);
        }
    }

    const String control("tab\there");
    StringRef out = 0;
    EXPECT_EQ(apiUniqueOutputSettingsName(tables, control.ref(), 0, 1, 0, &out), 12)
        << "a name no set can take is no free name";
    const String base("Proof");
    // The codes again count positions, from 4 for the tables to 9 for the out parameter. The kind,
    // fifth in the list, gives 8 when the template needs it and it is 0.
    EXPECT_EQ(apiUniqueOutputSettingsName(nullptr, base.ref(), 0, 0, 0, &out), 4);
    EXPECT_EQ(apiUniqueOutputSettingsName(tables, 0, 0, 1, 0, &out), 5) << "neither a base nor the template";
    EXPECT_EQ(apiUniqueOutputSettingsName(tables, 0, 1, 0, 0, &out), 8) << "the template without a kind";
    EXPECT_EQ(apiUniqueOutputSettingsName(tables, base.ref(), 0, 0, 0, nullptr), 9);
}

}  // namespace

namespace {

TEST(SettingsSetVectors, AnAppendedSetAnswersTheFirstSetOfItsName) {
    // There is no fixture here, so the test brings the keys of the settings itself, before the
    // first set is built.
    ProgramResources resources;
    SettingsSetVector sets;
    struct Case {
        std::string name;
        int32_t expected;
    };
    // The answer is the index of the first set with that name, which is the set's own index when
    // the name is new. The third row is stored at index 2 and answers 0, because Proof already
    // stands there. PROOF is stored at 3 and answers 3, since case counts, and the last row is
    // stored at 6 and answers 6.
    const Case cases[] = {
        {"Proof", 0}, {"Draft", 1}, {"Proof", 0}, {"PROOF", 3}, {std::string(64, 'n'), 4}, {"Draft", 1},
        {"../x", 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appendSettingsSet(sets, std::make_unique<OutputSettingsDocument>(c.name, fourCC("VKTR"))), c.expected)
            << c.name;
        // The set just appended is at the back even when its name was there before, so the index
        // answered and the last index can differ.
        EXPECT_TRUE(sameSettingsName(*sets.back(), *sets[static_cast<size_t>(c.expected)]));
    }
    EXPECT_EQ(sets.size(), 7u) << "every set is appended";
    EXPECT_FALSE(sameSettingsName(*sets[0], *sets[3]));
}

}  // namespace
