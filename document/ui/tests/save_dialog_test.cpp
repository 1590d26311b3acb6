// The save dialog as a person uses it, driven by scripted answers: the name and folder it
// hands the writer, the suffix kept in step with the file type, the version and the layout
// panel, and a cancel that writes nothing. Also the automatic save's timer on the virtual
// clock through the window timers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "document/modified_state.h"
#include "document/open/layout_parts.h"
#include "document/open/older_documents.h"
#include "document/open/open_document.h"
#include "output/print_settings.h"
#include "document/project_registry.h"
#include "items/document_switch.h"
#include "document/save/document_writer.h"
#include "document/save/project_file_keeper.h"
#include "document/save/save_facts.h"
#include "document/save/save_options.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "document/ui/save_dialog.h"
#include "fileformat/tests/program_resources.h"
#include "modules/app_preferences.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/file_facts.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/message_queue.h"

namespace {

namespace fs = std::filesystem;

class SaveDialogTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        folder_ = tempPath("save_dialog");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        installSaveDialog();
        DialogScriptClear();
        DialogLogClear();
    }
    void TearDown() override {
        DialogScriptClear();
        setSaveTargetAsker(nullptr);
        setTimedTaskService(nullptr);
        ProjectTest::TearDown();
        MessageQueueReset();
        fs::remove_all(folder_);
    }
    ProjectObject* project() {
        ProjectObject* p = newProject("Brochure");
        addLayout(p, "Cover");
        addLayout(p, "Inside");
        return p;
    }
    // One answer of the dialog: what is typed and chosen, then OK (1) or Cancel (2).
    void answer(std::function<void()> actions, int16_t end = 1) {
        DialogScriptPush({kSaveDialogId, std::move(actions), end});
    }
    std::string folder_;
    ScopedProgramResources resources_;
};

TEST_F(SaveDialogTest, NameFolderTypeAndVersionReachTheOptions) {
    ProjectObject* p = project();
    struct Case { const char* typed; int32_t typeRow; const char* want; uint32_t code; };
    const Case cases[] = {
        {"report.txt", 0, "report.txt.jvk", kProjectTypeCode},
        {"plan.jpt", 0, "plan.jpt", kProjectTemplateTypeCode},
        {"plan", 1, "plan.jpt", kProjectTemplateTypeCode},
        {"Plan.JVK", 1, "Plan.JVK", kProjectTypeCode},
    };
    AlertSetResponder([](const AlertRecord&) { return int16_t{1}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SaveOptions options(p, nullptr, kSaveAsMode, false);
        FileSpec target;
        answer([&] {
            DlgSetItemText(kSaveFolderItem, folder_);
            DlgChooseRow(kSaveTypeItem, c.typeRow);
            DlgTypeText(kSaveNameItem, c.typed);
            // The popups' rows are the program's string lists 41 and 180.
            EXPECT_EQ(DlgListGetRowText(kSaveVersionItem, 0), "Format C");
            EXPECT_EQ(DlgListGetRowText(kSaveVersionItem, 1), "Format D");
            EXPECT_EQ(DlgListGetRowText(kSaveHeaderOptionItem, kHeaderScrambledRow), "Scrambled header");
            EXPECT_EQ(DlgListGetRowText(kSaveHeaderOptionItem, kHeaderPlainRow), "Plain header");
            DlgChooseRow(kSaveVersionItem, 0);  // 'C'
        });
        ASSERT_EQ(runSaveDialog(options, &target), noErr);
        EXPECT_EQ(FileSpecName(target), c.want);
        EXPECT_EQ(options.fileTypeCode, c.code);
        EXPECT_EQ(options.formatLetter, 'C');
    }
    EXPECT_EQ(AlertLog().size(), std::size(cases)) << "alert 542 before each save in 'C'";
    EXPECT_EQ(AlertLog().back().alertId, kOlderVersionAlert);

    // Declining the alert cancels, and the options stay as they were.
    AlertSetResponder([](const AlertRecord&) { return int16_t{2}; });
    SaveOptions options(p, nullptr, kSaveAsMode, false);
    FileSpec target;
    answer([&] {
        DlgSetItemText(kSaveFolderItem, folder_);
        DlgChooseRow(kSaveTypeItem, 1);
        DlgChooseRow(kSaveVersionItem, 0);
    });
    EXPECT_EQ(runSaveDialog(options, &target), kSaveCancelledCode);
    EXPECT_EQ(options.formatLetter, 'D');
    EXPECT_EQ(options.fileTypeCode, kProjectTypeCode);
    EXPECT_TRUE(target.name.empty());
    AlertLogClear();

    EXPECT_EQ(versionCodeOfLetter('E'), 0);
    EXPECT_EQ(letterOfVersionCode(5), 0);
    EXPECT_EQ(versionCodeOfLetter('C'), 3);
    EXPECT_EQ(letterOfVersionCode(4), 'D');
}

// Alert 543 instead of 542 when a layout holds what format 'C' cannot keep: print marks
// other than those a reader of the older record gives.
TEST_F(SaveDialogTest, OlderVersionWarnsOfWhatIsLost) {
    ProjectObject* p = project();
    DocumentRecord* inside = p->layoutRecords().back();
    Handle settings = HandleNewClear(sizeof(PrintSettings));
    ASSERT_NE(settings, nullptr);
    defaultPrinterSettings(*HandleAs<PrintSettings>(settings), false);
    HandleAs<PrintSettings>(settings)->markSetting = kDefaultMarkSetting;
    HandleAs<PrintSettings>(settings)->markLength = preferenceMarkPoints(kPrefMarkLengthByte);
    HandleDispose(inside->outputSettings);
    inside->outputSettings = settings;
    struct Case { Fixed markSetting; int32_t alert; };
    for (const Case& c : {Case{kDefaultMarkSetting, kOlderVersionAlert}, Case{0x8000, kOlderVersionLosesAlert}}) {
        HandleAs<PrintSettings>(settings)->markSetting = c.markSetting;
        for (int16_t button : {int16_t{1}, int16_t{2}}) {
            AlertLogClear();
            AlertSetResponder([button](const AlertRecord&) { return button; });
            SaveOptions options(p, nullptr, kSaveAsMode, false);
            EXPECT_EQ(warnOlderVersion(options), button == 1 ? int16_t{noErr} : kSaveCancelledCode);
            ASSERT_EQ(AlertLog().size(), 1u);
            EXPECT_EQ(AlertLog().back().alertId, c.alert) << c.markSetting;
        }
    }
    // A record too short to hold the marks loses nothing.
    HandleSetSize(settings, 100);
    EXPECT_FALSE(printRecordLosesInOlderFormat(settings));
    EXPECT_FALSE(printRecordLosesInOlderFormat(nullptr));
    AlertLogClear();
}

// The header option of format 'C': open only while 'C' is chosen, it shows the program's
// choice and sets it when the save is confirmed; a cancelled dialog, a declined warning or a
// save in 'D' leave the choice as it was, and older headers are then read by it.
TEST_F(SaveDialogTest, HeaderOptionOfTheOlderFormat) {
    ProjectObject* p = project();
    struct Case {
        const char* why;
        uint8_t before;
        int32_t versionRow;  // 0 'C', 1 'D'
        int32_t optionRow;   // -1: not touched
        int16_t end, alertButton;
        uint8_t after;
        int32_t shown;       // the row the option showed when the dialog opened
    };
    const Case cases[] = {
        {"'C', scrambled chosen", 0, 0, kHeaderScrambledRow, 1, 1, 1, kHeaderPlainRow},
        {"'C', plain chosen", 1, 0, kHeaderPlainRow, 1, 1, 0, kHeaderScrambledRow},
        {"'C', untouched keeps it", 1, 0, -1, 1, 1, 1, kHeaderScrambledRow},
        {"'C' and cancel", 0, 0, kHeaderScrambledRow, 2, 1, 0, kHeaderPlainRow},
        {"'C' and the warning declined", 0, 0, kHeaderScrambledRow, 1, 2, 0, kHeaderPlainRow},
        {"'D' leaves it", 1, 1, -1, 1, 1, 1, kHeaderScrambledRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        headerScrambleFlag = c.before;
        AlertSetResponder([&c](const AlertRecord&) { return c.alertButton; });
        SaveOptions options(p, nullptr, kSaveAsMode, false);
        FileSpec target;
        int32_t shown = -2, stateAtOpen = 0, stateInC = 0, stateInD = 0;
        answer([&] {
            shown = DlgGetItemValue(kSaveHeaderOptionItem);
            stateAtOpen = DlgGetItemState(kSaveHeaderOptionItem);
            DlgSetItemText(kSaveFolderItem, folder_);
            DlgTypeText(kSaveNameItem, "older");
            DlgChooseRow(kSaveVersionItem, 0);
            stateInC = DlgGetItemState(kSaveHeaderOptionItem);
            if (c.optionRow >= 0) DlgChooseRow(kSaveHeaderOptionItem, c.optionRow);
            DlgChooseRow(kSaveVersionItem, 1);
            stateInD = DlgGetItemState(kSaveHeaderOptionItem);
            EXPECT_EQ(DlgGetItemValue(kSaveHeaderOptionItem), c.optionRow >= 0 ? c.optionRow : shown)
                << "the choice is kept while 'D' is shown";
            DlgChooseRow(kSaveVersionItem, c.versionRow);
        }, c.end);
        const int16_t code = runSaveDialog(options, &target);
        EXPECT_EQ(code, c.end == 1 && c.alertButton == 1 ? int16_t{noErr} : kSaveCancelledCode);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(stateAtOpen, kItemDisabled) << "the dialog opens at 'D'";
        EXPECT_EQ(stateInC, kItemEnabled);
        EXPECT_EQ(stateInD, kItemDisabled);
        EXPECT_EQ(headerScrambleFlag, c.after);
    }
    // The choice reaches the reading of older headers: each byte of a scrambled block is
    // combined with its offset.
    headerScrambleFlag = 1;
    const int32_t size = olderHeaderBlockSize('?', kLittleEndianOrder);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> stored(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) stored[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    Handle block = nullptr;
    DocumentCipherContext cipher{};
    ASSERT_EQ(decodeOldHeaderBlock(stored.data(), size, '?', kLittleEndianOrder, &block, &cipher), noErr);
    ASSERT_NE(block, nullptr);
    for (int32_t i = 0; i < size; ++i) EXPECT_EQ(uint8_t((*block)[i]), 0) << i;
    HandleDispose(block);
    headerScrambleFlag = 0;
    AlertLogClear();
}

TEST_F(SaveDialogTest, LayoutPanelNeedsAMarkedLayout) {
    ProjectObject* p = project();
    SaveOptions options(p, nullptr, kSaveAsMode, false);
    FileSpec target;
    bool okEnabled = true, allOn = true;
    answer([&] {
        DlgSetItemText(kSaveFolderItem, folder_);
        EXPECT_EQ(DlgListRowCount(kSaveLayoutListItem), 2);
        EXPECT_TRUE(DlgGetCheck(kSaveAllLayoutsItem));
        DlgClickItem(kSaveAllLayoutsItem);  // off: no layout marked
        okEnabled = DlgGetItemState(1) != kItemDisabled;
        allOn = DlgGetCheck(kSaveAllLayoutsItem);
    });
    // OK with nothing marked is refused; the next answer cancels.
    answer(nullptr, 2);
    EXPECT_EQ(runSaveDialog(options, &target), kSaveCancelledCode);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(allOn);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 1);
}

TEST_F(SaveDialogTest, SaveAsThroughTheDialogWritesTheChosenFile) {
    ProjectObject* p = project();
    for (DocumentRecord* layout : p->layoutRecords()) setDocumentModifiedState(*layout, 1);
    p->setProjectModifiedState(1);
    answer(nullptr, 2);
    EXPECT_EQ(saveProjectAsCommanded(p), kSaveCancelledCode);
    EXPECT_TRUE(fs::is_empty(folder_));
    answer([&] {
        DlgSetItemText(kSaveFolderItem, folder_);
        DlgTypeText(kSaveNameItem, "Chosen");
    });
    ASSERT_EQ(saveProjectAsCommanded(p), noErr);
    EXPECT_TRUE(fs::exists(folder_ + "/Chosen.jvk"));
    EXPECT_EQ(projectFilePath(*p), folder_ + "/Chosen.jvk");
    EXPECT_EQ(p->name.str(), "Chosen");
}

// Layouts left unmarked in the panel are not written: the marked ones go to the chosen file
// as a copy, and the project keeps its own file, name and changed state. Onto the project's
// own file that would drop the others from it, so it is refused (-47).
TEST_F(SaveDialogTest, OnlyTheMarkedLayoutsAreWrittenAsACopy) {
    ProjectObject* p = project();
    DocumentRecord& cover = *p->layoutRecords().front();
    fillLayout(cover);
    cover.name.assign("Cover");
    DocumentRecord& inside = *p->layoutRecords().back();
    giveSpreads(inside, {}, {2});
    make(*spreadRecordAt(inside, 1), kItemPlain, 21, 5);
    for (DocumentRecord* layout : p->layoutRecords()) setDocumentModifiedState(*layout, 1);
    p->setProjectModifiedState(1);
    answer([&] {
        DlgSetItemText(kSaveFolderItem, folder_);
        DlgTypeText(kSaveNameItem, "Whole");
    });
    ASSERT_EQ(saveProjectAsCommanded(p), noErr);
    const std::string whole = folder_ + "/Whole.jvk";
    for (DocumentRecord* layout : p->layoutRecords()) setDocumentModifiedState(*layout, 1);
    p->setProjectModifiedState(1);
    const auto markOnlyInside = [&](const char* name) {
        answer([&, name] {
            DlgSetItemText(kSaveFolderItem, folder_);
            DlgTypeText(kSaveNameItem, name);
            DlgClickItem(kSaveAllLayoutsItem);  // none marked
            DlgListSetRowSelected(kSaveLayoutListItem, 1, true);
        });
    };
    markOnlyInside("Part");
    switchToDocumentIndex(cover.documentIndex);
    ASSERT_EQ(saveDocument(nullptr, 1, 0), noErr);
    FileSpec filePlace;
    ASSERT_EQ(FileSpecFromPath((folder_ + "/Part.jvk").c_str(), &filePlace), noErr);
    int32_t projectId = -1;
    ASSERT_EQ(openDocument(&filePlace, 0, 0, 0, &projectId, nullptr, 0), 0);
    ProjectObject* opened = projectRegistry->projectById(projectId);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->layoutRecords().size(), 1u);
    EXPECT_EQ(opened->layoutRecords().front()->name.str(), "Inside");
    projectRegistry->closeProject(opened);
    EXPECT_EQ(projectFilePath(*p), whole);
    EXPECT_EQ(p->name.str(), "Whole");
    EXPECT_NE(p->modifiedState, 0);

    const auto before = fs::file_size(whole);
    markOnlyInside("Whole.jvk");
    EXPECT_EQ(saveDocument(nullptr, 1, 0), fBsyErr);
    EXPECT_EQ(fs::file_size(whole), before);
}

// A timed task that counts its ticks.
class CountingTask : public TimedTask {
public:
    using TimedTask::TimedTask;
    void fire() override { ++ticks; }
    int ticks = 0;
};

TEST_F(SaveDialogTest, TimedTasksTickOnTheVirtualClock) {
    ClockSetVirtual(true);
    {
        CountingTask task(90000);
        task.startTimer();
        ASSERT_TRUE(task.running());
        PumpFor(89999);
        EXPECT_EQ(task.ticks, 0);
        PumpFor(1);
        EXPECT_EQ(task.ticks, 1);
        PumpFor(180000);
        EXPECT_EQ(task.ticks, 3);
        task.stopTimer();
        PumpFor(90000);
        EXPECT_EQ(task.ticks, 3) << "a stopped task does not tick";
        task.startTimer();
    }
    PumpFor(90000);  // the task went, and its timer with it
    ClockSetVirtual(false);
}

TEST_F(SaveDialogTest, AutomaticSaveRunsOnItsTimer) {
    Handle preferences = HandleNew(kAppPreferencesSize);
    std::memset(*preferences, 0, kAppPreferencesSize);
    (*preferences)[kPrefSaveBitsByte] = kPrefAutoSaveBit;
    const int32_t oneAndAHalfMinutes = 0x18000;
    std::memcpy(*preferences + kPrefAutoSaveMinutesOffset, &oneAndAHalfMinutes, sizeof oneAndAHalfMinutes);
    const Handle previous = appPreferences();
    setAppPreferences(preferences);
    ClockSetVirtual(true);
    ProjectObject* p = project();
    p->setProjectModifiedState(1);
    answer([&] {
        DlgSetItemText(kSaveFolderItem, folder_);
        DlgTypeText(kSaveNameItem, "Timed");
    });
    ASSERT_EQ(saveProjectAsCommanded(p), noErr);
    ASSERT_NE(p->saveFacts.keeper, nullptr);
    EXPECT_EQ(p->saveFacts.keeper->interval(), 90000u);
    const std::string autoSaved = folder_ + "/Timed.A$V";
    PumpFor(90000);
    EXPECT_FALSE(fs::exists(autoSaved)) << "nothing changed since the save";
    p->setProjectModifiedState(1);
    PumpFor(89999);
    EXPECT_FALSE(fs::exists(autoSaved));
    PumpFor(1);
    EXPECT_TRUE(fs::exists(autoSaved));
    EXPECT_NE(p->modifiedState, 0);
    // Saving the project lets the automatic-save file go.
    ASSERT_EQ(saveProjectAsCommanded(p), noErr);
    EXPECT_FALSE(fs::exists(autoSaved));
    ClockSetVirtual(false);
    projectRegistry->closeProject(p);
    setAppPreferences(previous);
    HandleDispose(preferences);
}

}  // namespace

// The dialog starts in the folder of the project's file; a project converted from an older
// format starts in the working folder.
TEST_F(SaveDialogTest, StartingFolder) {
    ProjectObject* p = project();
    p->saveFacts.filePath = folder_ + "/Brochure.jvk";
    for (bool converted : {false, true}) {
        SCOPED_TRACE(converted);
        p->saveFacts.converted = converted;
        SaveOptions options(p, nullptr, kSaveAsMode, false);
        FileSpec target;
        std::string shown;
        answer([&] { shown = DlgGetItemText(kSaveFolderItem); }, 2);
        EXPECT_EQ(runSaveDialog(options, &target), kSaveCancelledCode);
        EXPECT_EQ(shown, converted ? WorkingFolderPath() : folder_);
    }
    p->saveFacts.converted = false;
}
