// The output-settings manager run from scripts over the program's sets: new, duplicate,
// edit (one backup), delete, and Cancel or Save after them; each set exported and imported
// again (the files pass xmllint), and the answers to a name clash: cancel, keep, replace (a
// default set stays the default) and rename within 64 characters.
#include "output/ui/output_settings_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "modules/hook_bus.h"
#include "output/output_kinds.h"
#include "output/print_settings_objects.h"
#include "output/settings_folder.h"
#include "output/ui/tests/settings_tables_fixture.h"
#include "resources/conflict_questions.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/file_dialogs.h"

namespace {

using M = OutputSettingsManager;

// The clash prompt's answers, as the items that end its dialogs.
class ScriptedConflicts : public ConflictDialogs {
public:
    // Each clash is noted in descriptions, with an empty string when the prompt was given none, so
    // the entries stay in step with the prompts. existingDescription is a handle to
    // zero-terminated text, hence the double dereference. Answering false for applyToAll makes the
    // next clash ask again.
    int16_t runChoice(ConflictDialogState& state, bool described, bool* applyToAll) override {
        descriptions.push_back(described ? std::string(reinterpret_cast<const char*>(*state.existingDescription)) : "");
        *applyToAll = false;
        return choice;
    }
    // The list is recorded before confirmRename is looked at, so a cancelled rename counts as a
    // prompt too. On false the name is left untouched.
    bool runRename(ConflictDialogState& state, std::string* name, int16_t) override {
        renameLists.push_back(state.renameList ? std::string(reinterpret_cast<const char*>(*state.renameList)) : "");
        if (!confirmRename) return false;
        *name = renamed;
        return true;
    }
    int16_t choice = 2;  // cancel
    bool confirmRename = true;
    std::string renamed;
    std::vector<std::string> renameLists;
    std::vector<std::string> descriptions;
};
constexpr int16_t kRenameItem = 1, kCancelItem = 2, kReplaceItem = 4, kKeepItem = 5;

// The hooks set here (style editor, clash prompt, alert and file dialog responders) are reached
// through program-wide setters, so what SetUp or a test installs must be taken out again in
// TearDown or it would reach the next test.
class ManagerTest : public SettingsTablesFixture {
protected:
    void SetUp() override {
        SettingsTablesFixture::SetUp();
        setStyleEditorRunner([](uint32_t, OutputJob& editor, int32_t* result) {
            editor.settings()->resolution = int16_t(editor.settings()->resolution + 100);
            editor.commit();
            *result = 2;
            return int32_t(0);
        });
        // The installed prompt has to be read before it is replaced, or TearDown would have
        // nothing to put back.
        previousConflicts = installedConflictDialogs();
        setConflictDialogs(&conflicts);
        AlertLogClear();
        // Alerts are answered with item 1 at once, so none waits for a person, and they still
        // reach the log that the tests count.
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        DialogScriptClear();
        // These pointers hold only while the manager leaves the sets alone. After a run that may
        // delete or replace a set, the tests look it up again by name.
        alpha = addSet("Alpha");
        beta = addSet("Beta");
    }
    void TearDown() override {
        // The scripted prompt is a member of this fixture and dies with it, so the program must
        // stop pointing to it here.
        setConflictDialogs(previousConflicts);
        setStyleEditorRunner(nullptr);
        FileDialogSetResponder(nullptr);
        DialogScriptClear();
        AlertLogClear();
        SettingsTablesFixture::TearDown();
    }
    // Loads the form from the tables at each call, so it gives what is stored at that moment, also
    // while the manager is still open.
    int16_t resolutionOf(const std::string& name) {
        PrintFormSettingsObject form;
        form.loadFromSet(tables, find(name));
        return form.settings.resolution;
    }
    // Gives the first row with exactly this text, or -1 when no row has it. The tests use -1 to
    // show that a deleted set has left the list.
    static int32_t rowOf(const std::string& text) {
        for (int32_t row = 0; row < DlgListRowCount(M::kList); ++row)
            if (DlgListGetRowText(M::kList, row) == text) return row;
        return -1;
    }
    static void select(const std::string& text) {
        DlgChooseRow(M::kList, rowOf(text));
    }
    // Runs the manager with the actions, ended by the item.
    int32_t run(std::function<void()> actions, int16_t end) {
        M manager;
        DialogScriptPush({M::kPaneId, [&, actions] {
            actions();
            DlgClickItem(end);
        }, end});
        int32_t result = 0;
        DlgRunModal2(&manager, &result);
        EXPECT_FALSE(manager.isOpen());
        return result;
    }
    // Save and open dialogs get the same path, so an export followed by an import reads back the
    // file just written. The path is captured by value because the responder outlives this call.
    void answerFilesWith(const std::string& path) {
        FileDialogSetResponder([path](FileDialogKind, const std::string&, const std::string& suffix, std::string* chosen) {
            EXPECT_EQ(suffix, ".xml");
            *chosen = path;
            return true;
        });
    }

    ScriptedConflicts conflicts;
    ConflictDialogs* previousConflicts = nullptr;
    OutputSettingsDocument* alpha = nullptr;
    OutputSettingsDocument* beta = nullptr;
};

TEST_F(ManagerTest, CancelUndoesNewDuplicateEditAndDelete) {
    const int16_t alphaResolution = resolutionOf("Alpha");
    const size_t setsBefore = namesInTables().size();
    // Alpha would come before Beta by name and was also added first, so only the default flag can
    // put Beta on top.
    setSettingsNodeKind(*beta, kOutputSettingDefaultFlag, true);
    run([&] {
        ASSERT_GE(rowOf("Alpha"), 0);
        // The default sets come first.
        EXPECT_LT(rowOf("Beta"), rowOf("Alpha")) << "the default set first";
        EXPECT_FALSE(DlgGetItemState(M::kSave) & kItemEnabled);
        // New of the first kind, then a duplicate of Alpha.
        DlgChooseRow(M::kNew, 0);
        EXPECT_TRUE(DlgGetItemState(M::kSave) & kItemEnabled);
        // The new set is in the tables before Save is clicked. The manager works on the tables
        // directly, and Cancel has to undo the work instead of just dropping it.
        EXPECT_EQ(namesInTables().size(), setsBefore + 1);
        select("Alpha");
        EXPECT_TRUE(DlgGetItemState(M::kSecondCommand) & kItemEnabled) << "export one set";
        DlgClickItem(M::kDuplicate);
        EXPECT_EQ(namesInTables().size(), setsBefore + 2);
        // Two edits of Alpha keep the backup made before the first.
        select("Alpha");
        DlgClickItem(M::kEdit);
        DlgClickItem(M::kEdit);
        // If the second edit made a new backup, Cancel would return to the resolution plus 100.
        // The check after the run wants the value from before both edits.
        EXPECT_EQ(resolutionOf("Alpha"), alphaResolution + 200);
        select("Beta");
        DlgListSetRowSelected(M::kList, rowOf("Alpha"), true);
        // The row was added to the selection from code, so the list hit is sent by hand to let the
        // manager bring its buttons into line with two selected sets.
        DlgCallItemHit(M::kList, kHitRowChosen, 0);
        EXPECT_FALSE(DlgGetItemState(M::kEdit) & kItemEnabled) << "two selected";
        EXPECT_FALSE(DlgGetItemState(M::kSecondCommand) & kItemEnabled);
        select("Beta");
        DlgClickItem(M::kDelete);
        EXPECT_EQ(find("Beta"), nullptr);
        EXPECT_EQ(rowOf("Beta"), -1);
    }, M::kCancel);
    // The new set and the duplicate are gone and Beta is back. The count alone could hide a wrong
    // mix, so Alpha's resolution and Beta's presence are checked as well.
    EXPECT_EQ(namesInTables().size(), setsBefore);
    EXPECT_EQ(resolutionOf("Alpha"), alphaResolution);
    EXPECT_NE(find("Beta"), nullptr);
}

TEST_F(ManagerTest, SaveKeepsTheChangesAndClosingWithoutSaveReverts) {
    const size_t setsBefore = namesInTables().size();
    // One set is added and one deleted, so the count after Save is setsBefore + 1 - 1 and looks
    // unchanged. The missing Beta is what shows that the deletion was kept.
    EXPECT_EQ(run([&] {
        DlgChooseRow(M::kNew, 0);
        select("Beta");
        DlgClickItem(M::kDelete);
    }, M::kSave), 2);
    EXPECT_EQ(namesInTables().size(), setsBefore);
    EXPECT_EQ(find("Beta"), nullptr);
    // Closing without Save behaves as Cancel.
    {
        M manager;
        // This script clicks neither Save nor Cancel before it ends, so it is pushed here directly
        // and not through run, which clicks its end item.
        DialogScriptPush({M::kPaneId, [&] { select("Alpha"); DlgClickItem(M::kDelete); }, 3});
        int32_t result = 0;
        DlgRunModal2(&manager, &result);
    }
    EXPECT_NE(find("Alpha"), nullptr);
}

TEST_F(ManagerTest, ExportedSetsImportAgainAndClashesAreAnswered) {
    TempFolder dir;
    const std::string file = dir.pathOf("alpha.xml");
    answerFilesWith(file);
    ASSERT_TRUE(exportSettingsToXml({alpha}));
    // Needs xmllint on the search path: without it the shell returns a nonzero status and the test
    // fails. The quotes keep a path with spaces in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);

    struct Case {
        int16_t item;
        std::string renamed;
        bool changed;
        const char* why;
        bool confirm = true;
    };
    // Alpha stays in the tables throughout, so each import meets the same clash. Names of 65 and
    // 64 characters stand on both sides of the limit. The one case that adds a set is saved, under
    // a name that no other case uses.
    for (const Case& c : {Case{kCancelItem, "", false, "cancel"}, Case{kKeepItem, "", false, "keep the existing set"},
                          Case{kRenameItem, std::string(65, 'r'), false, "a name too long"},
                          Case{kRenameItem, "Beta", false, "a taken name"},
                          Case{kRenameItem, "Gamma", false, "the rename cancelled", false},
                          Case{kRenameItem, std::string(64, 'r'), true, "a free name of 64 characters"}}) {
        SCOPED_TRACE(c.why);
        conflicts.choice = c.item;
        conflicts.renamed = c.renamed;
        conflicts.confirmRename = c.confirm;
        const size_t setsBefore = namesInTables().size();
        run([&] {
            DlgClickItem(M::kFirstCommand);
            // Save becomes available only when the import changed something, so a refused or
            // cancelled answer must leave it disabled.
            EXPECT_EQ((DlgGetItemState(M::kSave) & kItemEnabled) != 0, c.changed);
            if (c.changed) {
                EXPECT_GE(rowOf(c.renamed), 0);
            }
        }, c.changed ? M::kSave : M::kCancel);
        EXPECT_EQ(namesInTables().size(), setsBefore + (c.changed ? 1 : 0));
    }
    ASSERT_FALSE(conflicts.descriptions.empty());
    EXPECT_NE(conflicts.descriptions[0].find("Alpha"), std::string::npos) << "the existing set described";
    // Four of the six cases choose rename. A refused name must not bring up a second prompt, or
    // there would be more than four entries.
    ASSERT_EQ(conflicts.renameLists.size(), 4u) << "one rename prompt for each rename";
    EXPECT_NE(conflicts.renameLists[0].find("Alpha"), std::string::npos) << "the imported set described";

    // A name no set has: one row more, and Cancel takes it away again.
    removeNamed("Alpha");
    run([&] {
        DlgClickItem(M::kFirstCommand);
        EXPECT_TRUE(DlgGetItemState(M::kSave) & kItemEnabled);
        EXPECT_GE(rowOf("Alpha"), 0);
    }, M::kCancel);
    EXPECT_EQ(find("Alpha"), nullptr);
}

TEST_F(ManagerTest, ReplacingADefaultSetKeepsTheDefaultAndCancelBringsTheOldBack) {
    OutputSettingsDocument* standard = findDefaultOutputSettings(kPrintKindCode);
    ASSERT_NE(standard, nullptr);
    const std::string name = standard->name();
    TempFolder dir;
    const std::string file = dir.pathOf("default.xml");
    answerFilesWith(file);
    ASSERT_TRUE(exportSettingsToXml({standard}));
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);
    const int16_t resolution = resolutionOf(name);
    // The file's settings differ from the set that is there.
    {
        // Changed after the export, so that file and table differ. With 300 in the file the table
        // now holds 307: an import shows 300, Cancel brings back 307 and Save leaves 300. Equal
        // values would hide a replace that did nothing.
        PrintFormSettingsObject form;
        form.loadFromSet(tables, standard);
        form.settings.resolution = int16_t(resolution + 7);
        form.storeToSet(tables, standard);
    }
    conflicts.choice = kReplaceItem;
    // Cancel has to run first: it leaves the changed set in place, so the Save round starts from
    // the same clash. After Save the table would already match the file.
    for (int16_t end : {M::kCancel, M::kSave}) {
        run([&] {
            DlgClickItem(M::kFirstCommand);
            OutputSettingsDocument* replaced = find(name);
            ASSERT_NE(replaced, nullptr);
            EXPECT_TRUE(settingsNodeIsKind(*replaced, kOutputSettingDefaultFlag));
            EXPECT_FALSE(settingsNodeIsKind(*replaced, kOutputSettingDeletableFlag));
            EXPECT_EQ(resolutionOf(name), resolution);
        }, end);
        if (end == M::kCancel) {
            EXPECT_EQ(resolutionOf(name), resolution + 7) << "the old set is back";
        }
    }
    EXPECT_EQ(resolutionOf(name), resolution);
    EXPECT_TRUE(settingsNodeIsKind(*find(name), kOutputSettingDefaultFlag));
}

TEST_F(ManagerTest, ExportAsksOnceForEachSetAndGoesOnAfterACancel) {
    TempFolder dir;
    std::vector<std::string> asked;
    int calls = 0;
    FileDialogSetResponder([&](FileDialogKind, const std::string& prompt, const std::string&, std::string* chosen) {
        asked.push_back(prompt);
        *chosen = dir.pathOf("second.xml");
        // The path is filled in for both dialogs, but the first returns false and so must not be
        // used. The export still returns true and goes on to Beta.
        return ++calls == 2;  // the first dialog is cancelled
    });
    EXPECT_TRUE(exportSettingsToXml({alpha, beta}));
    EXPECT_EQ(asked.size(), 2u);
    OutputSettingsDocument* read = nullptr;
    ASSERT_EQ(readOutputSettingsAt(dir.pathOf("second.xml"), &read), 0);
    EXPECT_EQ(read->name(), "Beta");
    // The set read back belongs to the test, which has to delete it.
    apiDeleteOutputSettings(read);
}

}  // namespace

namespace {

// A set made while the manager is open and then replaced by an import is still a new set:
// Cancel takes the imported one away as well.
TEST_F(ManagerTest, ReplacingASetMadeInTheSameRunIsUndoneByCancel) {
    TempFolder dir;
    const std::string file = dir.pathOf("made.xml");
    answerFilesWith(file);
    // New chooses the name itself, so the test finds it by comparing the names now with those
    // before the run.
    const std::set<std::string> opening = namesInTables();
    conflicts.choice = kReplaceItem;
    run([&] {
        DlgChooseRow(M::kNew, 0);
        std::string made;
        for (const std::string& name : namesInTables())
            if (!opening.count(name)) made = name;
        ASSERT_FALSE(made.empty());
        // Exporting in the middle of the run gives a file that bears the new set's name, so the
        // import that follows must clash with it.
        ASSERT_TRUE(exportSettingsToXml({find(made)}));
        DlgClickItem(M::kFirstCommand);
        EXPECT_NE(find(made), nullptr) << "the imported set took its place";
        EXPECT_GE(rowOf(made), 0);
    }, M::kCancel);
    // Comparing all names catches both mistakes: the imported set left behind, and the made set
    // brought back as if it had been there at the opening.
    EXPECT_EQ(namesInTables(), opening);
}

}  // namespace

namespace {

// Crafted set files: one marked as a protected default under a free name comes in as an
// ordinary set; names the reader refuses (empty, too long, control characters) and a
// file that is no set add nothing and show their error.
TEST_F(ManagerTest, CraftedSetFilesAddOrdinarySetsOrNothing) {
    TempFolder dir;
    // The attributes go into the file as given, without escaping, so a case can hold markup that a
    // normal export would not write.
    const auto write = [&](const std::string& file, const std::string& attributes) {
        const std::string path = dir.pathOf(file);
        FILE* f = std::fopen(path.c_str(), "w");
        std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<outputSettings %s/>\n", attributes.c_str());
        std::fclose(f);
        return path;
    };
    answerFilesWith(write("protected.xml", "name=\"Intruder\" type=\"VKTR\" default=\"true\" deletable=\"false\" editable=\"true\""));
    run([&] {
        DlgClickItem(M::kFirstCommand);
        ASSERT_NE(find("Intruder"), nullptr);
        // The file says default and not deletable, yet the imported set has the opposite flags:
        // these two attributes are not taken over from the file.
        EXPECT_FALSE(settingsNodeIsKind(*find("Intruder"), kOutputSettingDefaultFlag));
        EXPECT_TRUE(settingsNodeIsKind(*find("Intruder"), kOutputSettingDeletableFlag));
    }, M::kSave);
    EXPECT_EQ(findDefaultOutputSettings(kPrintKindCode)->name(), "Default Print settings");

    struct Case {
        std::string attributes;
        const char* why;
    };
    // The tab is written as a character reference because an XML parser turns a plain tab in an
    // attribute into a space, and the reader would then see no control character.
    for (const Case& c : {Case{"name=\"\" type=\"VKTR\"", "an empty name"},
                          Case{"name=\"" + std::string(65, 'n') + "\" type=\"VKTR\"", "a name of 65 characters"},
                          Case{"name=\"a&#9;b\" type=\"VKTR\"", "a control character"},
                          Case{"type=\"VKTR\"", "no name"}}) {
        SCOPED_TRACE(c.why);
        answerFilesWith(write("bad.xml", c.attributes));
        const std::set<std::string> opening = namesInTables();
        // Emptied for each case, so that the one alert counted below belongs to this import.
        AlertLogClear();
        run([&] {
            DlgClickItem(M::kFirstCommand);
            EXPECT_FALSE(DlgGetItemState(M::kSave) & kItemEnabled);
        }, M::kCancel);
        EXPECT_EQ(namesInTables(), opening);
        EXPECT_EQ(AlertLog().size(), 1u) << "the read error shown";
    }
}

}  // namespace

namespace {

// An EPS set of a print set's name: the clash prompt is told the kinds differ and offers no
// replace, so the print set stays where it is.
TEST_F(ManagerTest, ASetOfAnotherKindNeverReplacesTheOneOfItsName) {
    TempFolder dir;
    const std::string file = dir.pathOf("eps.xml");
    {
        FILE* f = std::fopen(file.c_str(), "w");
        std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<outputSettings name=\"Alpha\" type=\"VEPS\"/>\n");
        std::fclose(f);
    }
    answerFilesWith(file);
    // The script answers replace even though the prompt does not offer it, so the refusal has to
    // come from the code that handles the answer.
    conflicts.choice = kReplaceItem;
    run([&] {
        DlgClickItem(M::kFirstCommand);
        EXPECT_FALSE(DlgGetItemState(M::kSave) & kItemEnabled);
    }, M::kSave);
    ASSERT_NE(find("Alpha"), nullptr);
    // The name alone would also match an imported EPS set, so the kind is what proves that the
    // print set is still there.
    EXPECT_EQ(settingsTypeCode(*find("Alpha")), kPrintKindCode);
}

}  // namespace
