// The collect command as a person meets it: the options pane and the folder chooser before
// a collection, the progress window's line and bar, its Cancel button and Escape pressed
// half-way through the pictures (what was copied stays; the rest is not copied).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/collect/collect_for_output.h"
#include "document/collect/output_report.h"
#include "document/collect/tests/collect_test_pictures.h"
#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/project_registry.h"
#include "document/save/document_writer.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "document/ui/collect_dialogs.h"
#include "fileformat/tests/program_resources.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/file_faults.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/folder_chooser.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "view/layout_window_proc.h"

namespace {

namespace fs = std::filesystem;

// The parent folders are made first because an output stream does not create them. The stream is a
// temporary, so the file is closed and complete when this returns.
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
// Directory order is unspecified; a sorted set lets a test compare the names without depending on
// it.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// Each picture a module is asked about: after the first, Escape is pressed.
int picturesAsked = 0;
// Set by the test that uses the hook, before its collection starts.
HWND frontWindow = 0;
int32_t pressEscapeAfterFirst(void*) {
    // The key is posted, not handled on the spot, so the picture being asked about is still copied
    // and the next progress step finds the Escape.
    if (++picturesAsked == 1) PostMessageA(frontWindow, WM_KEYDOWN, VK_ESCAPE, 1);
    return 0;
}

class CollectDialogsTest : public CollectProjectTest {
protected:
    // The base class goes first, as the folder it may have set is replaced here by one of this
    // fixture's own. The queue, the input script and the dialog script are program-wide, so what
    // an earlier test left in them is dropped before the dialogs are installed.
    void SetUp() override {
        CollectProjectTest::SetUp();
        ClockSetVirtual(true);
        MessageQueueReset();
        InputScriptClear();
        DialogScriptClear();
        root_ = tempPath("collect_dialogs");
        fs::remove_all(root_);
        fs::create_directories(root_ + "/out");
        FileSkipDiskSyncs(true);
        picturesAsked = 0;
        moduleCollectOption = 0;
        installCollectDialogs();
        // Two pictures share a file name in different folders, so that collecting both makes their
        // names clash.
        writeFile(root_ + "/spring/photo.tif", "spring photo");
        writeFile(root_ + "/autumn/photo.tif", "autumn photo");
        writeFile(root_ + "/logo.eps", "%!PS logo");
    }
    void TearDown() override {
        while (collectProgressWindowOpen()) closeCollectProgressWindow();
        // The three callbacks are taken out again, so that later tests in the same program do not
        // meet these dialogs.
        setCollectFolderChooser(nullptr);
        setCollectProgressStep(nullptr);
        setCollectProgressWindow(nullptr);
        // Responders set by the tests capture locals by reference, which are gone by now; clearing
        // the responder keeps it from being called with them.
        FolderChooserSetResponder({});
        DialogScriptClear();
        InputScriptClear();
        MessageQueueReset();
        ClockSetVirtual(false);
        FileSkipDiskSyncs(false);
        // The collection keeps its options in this global between runs, and the tests change it,
        // so a fixed value is put back.
        collectOptions = kCollectCopyLayout | kCollectPictures;
        CollectProjectTest::TearDown();
        fs::remove_all(root_);
    }
    // The project made current, as the command finds it.
    ProjectObject* makeCurrentProject(const std::vector<std::string>& paths) {
        ProjectObject* project = makeProject(paths);
        // The command takes no layout as argument but works on the current document, so the new
        // project's layout has to be the current one.
        setCurrentDocumentIndex(layout_->documentIndex);
        return project;
    }
    std::string out() const { return root_ + "/out"; }
    ScopedProgramResources resources_;
};

// The label is kept whole while it fits, and the item gives up its middle for three dots. With 20
// characters and the 8 of "Copying ", 12 are left: 4 from the front, the dots and 5 from the end.
// When the odd character falls over, the end gets it, as the end holds the file name. A label
// longer than the limit is itself cut.
TEST(CollectProgressLine, ShortensTheItemInItsMiddle) {
    struct Case {
        const char* label;
        std::string item;
        size_t chars;
        std::string expected;
    } cases[] = {
        {"Copying ", "/a/photo.tif", 72, "Copying /a/photo.tif"},
        {"Copying ", "/spring/holidays/photo.tif", 20, "Copying /spr...o.tif"},
        {"Copying ", "", 8, "Copying "},
        {"Copying pictures ", "/a/b", 10, "Copying pi"},  // no room for the item at all
        {"", std::string(5000, 'x') + "/end.tif", 16, "xxxxxx...end.tif"},
    };
    for (const Case& c : cases) {
        const std::string line = collectProgressLine(c.label, c.item, c.chars);
        EXPECT_EQ(line, c.expected) << c.label << c.item.size();
        // The limit holds in every case, also where the label alone exceeds it.
        EXPECT_LE(line.size(), c.chars);
    }
}

TEST_F(CollectDialogsTest, TheOptionsPaneFollowsReportOnlyAndTheModulesOption) {
    // No pictures are needed, since only the dialog is run and nothing is collected.
    ProjectObject* project = makeCurrentProject({});
    DocumentRecord& layout = *project->layoutRecords().front();
    FolderChooserSetResponder([&](const std::string& prompt, const std::string& start, std::string* chosen) {
        // The chooser's expectations sit in the responder, so they are checked on each call the
        // test makes through it.
        EXPECT_EQ(prompt, "Choose the folder to collect into: Almanac");
        EXPECT_EQ(start, root_);
        *chosen = out();
        return true;
    });
    std::vector<int32_t> states;
    // Reads the five copy boxes in a fixed order, 1 for enabled and 0 for disabled, so that one
    // comparison covers the whole pane.
    auto stateOf = [&] {
        states.clear();
        for (int16_t item : {kCollectLayoutItem, kCollectPicturesItem, kCollectModuleItem, kCollectFontsItem,
                             kCollectCopyHeadingItem})
            states.push_back(DlgGetItemState(item) & kItemDisabled ? 0 : 1);
    };
    // Without a module's option its box stays off limits; report only disables every copy
    // option, and unchecking it gives them back.
    DialogScriptPush({kCollectOptionsPaneId, [&] {
                          // The script runs while the pane is open, the only time at which its
                          // items can be read and clicked; the 1 after it is the item that ends
                          // the pane.
                          stateOf();
                          EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 0, 1, 1}));
                          DlgClickItem(kCollectReportOnlyItem);
                          stateOf();
                          EXPECT_EQ(states, (std::vector<int32_t>{0, 0, 0, 0, 0}));
                          // The second click takes report only back. Pictures, on at the start,
                          // then goes off and fonts, off at the start, goes on, so both directions
                          // are seen in the result.
                          DlgClickItem(kCollectReportOnlyItem);
                          DlgClickItem(kCollectPicturesItem);
                          DlgClickItem(kCollectFontsItem);
                      },
                      1});
    // An empty preferences block stands in for the program's own, so the word read back below can
    // only come from this run.
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    const Handle prefsBefore = appPreferences();
    setAppPreferences(prefs);
    std::string folder;
    uint16_t options = kCollectCopyLayout | kCollectPictures | kCollectRunning;
    ASSERT_EQ(runCollectFolderDialog(layout, "Almanac", &folder, &options), 0);
    EXPECT_EQ(folder, out());
    // Of the three bits passed in, the layout bit stays, the pictures bit is gone and the fonts
    // bit has come. The running bit has no box in the pane and passes through unchanged.
    EXPECT_EQ(options, kCollectCopyLayout | 0x100 | kCollectRunning);
    EXPECT_EQ(collectOptions & (kCollectPictures | kCollectFonts), 0x100) << "kept for the next collection";
    EXPECT_EQ(preferenceWord(appPreferences(), kPrefCollectOptions), collectOptions) << "and in the preferences";
    // A module's option is offered; its box reads back.
    moduleCollectOption = 1;
    DialogScriptPush({kCollectOptionsPaneId, [&] {
                          EXPECT_FALSE(DlgGetItemState(kCollectModuleItem) & kItemDisabled);
                          DlgClickItem(kCollectModuleItem);
                      },
                      1});
    // Starting from no options at all, the one click must leave the module's bit alone in the
    // result.
    options = 0;
    ASSERT_EQ(runCollectFolderDialog(layout, "Almanac", &folder, &options), 0);
    EXPECT_EQ(options, kCollectModuleOption);
    // The pane cancelled, or the folder chooser: nothing chosen.
    DialogScriptPush({kCollectOptionsPaneId, {}, 2});
    EXPECT_EQ(runCollectFolderDialog(layout, "Almanac", &folder, &options), kCollectCancelled);
    FolderChooserSetResponder([](const std::string&, const std::string&, std::string*) { return false; });
    DialogScriptPush({kCollectOptionsPaneId, {}, 1});
    EXPECT_EQ(runCollectFolderDialog(layout, "Almanac", &folder, &options), kCollectCancelled);
    // The former preferences go back in before the block is disposed of, so the program never
    // points at freed memory.
    setAppPreferences(prefsBefore);
    HandleDispose(prefs);
    projectRegistry->closeProject(project);
}

TEST_F(CollectDialogsTest, TheProgressWindowShowsStepsAndItsCancelButtonStops) {
    // A step answers true when the collection should stop, and that is also its answer when no
    // window is open.
    EXPECT_TRUE(collectProgressWindowStep("Copying ", "/a", 0, 1)) << "no window: nothing goes on";
    openCollectProgressWindow();
    ASSERT_TRUE(collectProgressWindowOpen());
    EXPECT_FALSE(collectProgressWindowStep("Copying ", "/a/photo.tif", 1, 4));
    DialogRecord* window = collectProgressWindowOnTop();
    ASSERT_NE(window, nullptr);
    // The bar is a percentage held between 0 and 100: 1 of 4 gives 25, 9 of 4 stays at 100 and -5
    // of 4 at 0. A total of 0 must not divide, and the largest int over itself must still give
    // 100, although multiplying it by 100 does not fit 32 bits.
    struct Case {
        int32_t step, total, bar;
    } cases[] = {{1, 4, 25}, {0, 4, 0}, {4, 4, 100}, {3, 0, 0}, {9, 4, 100}, {INT32_MAX, INT32_MAX, 100}, {-5, 4, 0}};
    for (const Case& c : cases) {
        EXPECT_FALSE(collectProgressWindowStep("Copying ", "/a/photo.tif", c.step, c.total));
        // The item calls name no pane, so the scope says whose items they mean; the progress
        // window's pane is not running modally here.
        DlgPaneScope scope(window->main());
        EXPECT_EQ(DlgGetItemValue(kCollectProgressBarItem), c.bar) << c.step << " of " << c.total;
    }
    closeCollectProgressWindow();
    EXPECT_FALSE(collectProgressWindowOpen());
    // The Cancel button: the next step answers cancelled, until the window closes.
    openCollectProgressWindow();
    EXPECT_FALSE(collectProgressWindowStep("Copying ", "/a", 0, 2));
    DialogRecord* current = collectProgressWindowOnTop();
    ASSERT_NE(current, nullptr);
    {
        // The inner block ends the scope before the next step is made. The text is read before the
        // click, while the window still shows the first step.
        DlgPaneScope scope(current->main());
        EXPECT_EQ(DlgGetItemText(kCollectProgressTextItem), "Copying /a");
        DlgClickItem(kCollectProgressCancelItem);
    }
    // The click itself stops nothing; it is the following step that reports it.
    EXPECT_TRUE(collectProgressWindowStep("Copying ", "/b", 1, 2));
    closeCollectProgressWindow();
    EXPECT_FALSE(collectProgressWindowOpen());
    // Keys other than Escape reach their window and stop nothing; Escape after them stops.
    static std::vector<WPARAM> keysSeen;
    keysSeen.clear();
    WindowClass c;
    c.proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_KEYDOWN) keysSeen.push_back(wp);
        return DefWindowProcA(w, m, wp, lp);
    };
    c.className = "CollectTyped";
    RegisterClassA(&c);
    const HWND typed = CreateWindowExA(0, "CollectTyped", "typed", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    openCollectProgressWindow();
    PostMessageA(typed, WM_KEYDOWN, 'A', 1);
    // The step handles the waiting messages itself, so the 'A' has reached its window by the time
    // the step answers.
    EXPECT_FALSE(collectProgressWindowStep("Copying ", "/a", 0, 2));
    EXPECT_EQ(keysSeen, (std::vector<WPARAM>{'A'}));
    // 'B' waits ahead of the Escape and must still be delivered, which shows that the queue is
    // worked in order and not just searched for the Escape.
    PostMessageA(typed, WM_KEYDOWN, 'B', 1);
    PostMessageA(typed, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(collectProgressWindowStep("Copying ", "/b", 1, 2));
    EXPECT_EQ(keysSeen, (std::vector<WPARAM>{'A', 'B'})) << "Escape is taken, not handed on";
    closeCollectProgressWindow();
    DestroyWindow(typed);
}

// A message handled during a step is the program's current event while it is handled; what
// its window does to the event record and the current layout is undone after it, so the
// collection goes on with its own layout.
TEST_F(CollectDialogsTest, AMessageHandledDuringAStepLeavesTheCollectionsEventAndLayout) {
    ProjectObject* project = makeCurrentProject({});
    static LayoutEventRecord seen;
    // Both are static because the window procedure captures nothing.
    static HWND window = 0;
    WindowClass c;
    c.proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_KEYDOWN) {
            // The record is copied before it is spoilt, so the test sees what the step had set for
            // this message. The two changes after it are the ones the step has to undo.
            seen = eventRecord;
            eventRecord.message = 0x1234;
            setCurrentDocumentIndex(DocumentIndex(0x8000));
        }
        return DefWindowProcA(w, m, wp, lp);
    };
    c.className = "CollectSwitches";
    RegisterClassA(&c);
    window = CreateWindowExA(0, "CollectSwitches", "switches", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    // A known event is put in place, so that its message and its ticks can be recognised after the
    // step.
    eventRecord = LayoutEventRecord{};
    eventRecord.message = WM_COMMAND;
    eventRecord.ticks = 77;
    // 50 ms are three sixtieths of a second; a time past 2^32 / 3 ms still converts.
    for (uint32_t millis : {5000u, 2000000000u}) {
        SCOPED_TRACE(millis);
        // The advance is the distance from the present reading, so the virtual clock lands exactly
        // on the wanted time.
        ClockAdvanceMillis(millis - TickCountMillis());
        // Cleared in each round, or the second could pass with what the first one left behind.
        seen = LayoutEventRecord{};
        openCollectProgressWindow();
        PostMessageA(window, WM_KEYDOWN, 'A', 1);
        EXPECT_FALSE(collectProgressWindowStep("Copying ", "/a", 0, 2));
        closeCollectProgressWindow();
        EXPECT_EQ(seen.window, window);
        EXPECT_EQ(seen.message, WM_KEYDOWN);
        // 5000 ms give 300 ticks and 2000000000 ms give 120000000. The product in between,
        // 6000000000, is beyond 32 bits, so it is worked out in 64.
        EXPECT_EQ(seen.ticks, static_cast<uint32_t>(uint64_t{millis} * 3 / 50));
        EXPECT_EQ(eventRecord.message, WM_COMMAND);
        EXPECT_EQ(eventRecord.ticks, 77u);
        // The procedure had switched the current document, so this holds only if the step put the
        // layout back.
        EXPECT_EQ(currentDocument(), layout_);
    }
    DestroyWindow(window);
    projectRegistry->closeProject(project);
}

// A message that closes the current layout and opens another in its place: the other is not
// made current in its stead.
TEST_F(CollectDialogsTest, AMessageThatClosesTheCurrentLayoutLeavesItClosed) {
    ProjectObject* project = makeCurrentProject({});
    static ProjectObject* opened = nullptr;
    static DocumentIndex closedSlot = kNoDocument;
    static decltype(this) self = nullptr;
    // The procedure needs the fixture's helpers but captures nothing, so it reaches them through a
    // static pointer.
    self = this;
    opened = nullptr;
    // The slot is noted while the layout is still open, to compare it later with the slot that the
    // new layout gets.
    closedSlot = currentDocumentIndex;
    WindowClass c;
    c.proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_KEYDOWN) return DefWindowProcA(w, m, wp, lp);
        // Closing first frees the slot, so the new layout can take the same index. With the index
        // set to none at the end, a current document after the step could only come from the step
        // restoring it.
        projectRegistry->closeProject(currentDocument()->project);
        opened = self->newProject("Other");
        self->addLayout(opened, "Other");
        setCurrentDocumentIndex(kNoDocument);
        return 0;
    };
    c.className = "CollectCloses";
    RegisterClassA(&c);
    const HWND window = CreateWindowExA(0, "CollectCloses", "closes", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    openCollectProgressWindow();
    PostMessageA(window, WM_KEYDOWN, 'A', 1);
    // The step's answer is left unchecked; what counts is the state it leaves.
    collectProgressWindowStep("Copying ", "/a", 0, 2);
    closeCollectProgressWindow();
    ASSERT_NE(opened, nullptr);
    // This is the condition that gives the test its meaning: the old index now names another
    // layout, so restoring by index alone would make the wrong one current.
    ASSERT_EQ(opened->layoutRecords().front()->documentIndex, closedSlot) << "the slot is taken again";
    EXPECT_EQ(currentDocument(), nullptr);
    DestroyWindow(window);
    projectRegistry->closeProject(opened);
    (void)project;
}

TEST_F(CollectDialogsTest, EscapeHalfWayLeavesWhatWasCopied) {
    const std::string spring = root_ + "/spring/photo.tif", autumn = root_ + "/autumn/photo.tif";
    // The first two pictures share a name and the third differs, which serves both runs: one file
    // after the stop, three when all is copied.
    ProjectObject* project = makeCurrentProject({spring, autumn, root_ + "/logo.eps"});
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookCollectPicture, pressEscapeAfterFirst, kHookModeInTurn, kHookPriorityProgram,
                                  &handle), 0);
    FolderChooserSetResponder([&](const std::string&, const std::string&, std::string* chosen) {
        *chosen = out();
        return true;
    });
    // The keys go to the window in front.
    WindowClass c;
    c.proc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT { return DefWindowProcA(w, m, wp, lp); };
    c.className = "CollectFront";
    RegisterClassA(&c);
    const HWND front = CreateWindowExA(0, "CollectFront", "front", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    // The window is made and focused before the collection, and the hook posts its Escape there.
    SetFocus(front);
    frontWindow = front;
    // The pictures have no recorded dates: they count as modified and are updated first.
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    // One script entry answers the options pane with its first button, leaving the options as they
    // stand.
    DialogScriptPush({kCollectOptionsPaneId, {}, 1});
    EXPECT_EQ(collectForOutput(false), kCollectCancelled);
    // Exactly one picture was asked about, so the stop came before the second and not merely
    // before its copy.
    EXPECT_EQ(picturesAsked, 1);
    EXPECT_FALSE(collectProgressWindowOpen()) << "the window goes with the collection";
    EXPECT_EQ(currentDocument(), project->layoutRecords().front()) << "the copy closed, the layout is current again";
    // The project copy, the report and the first picture stay; the others were never copied.
    EXPECT_EQ(namesIn(out()), (std::set<std::string>{"Almanac report.txt", "Almanac.gly", "photo.tif"}));
    // A cancelled collection must clear its running mark as well, or it would stay set for the
    // next one.
    EXPECT_EQ(collectOptions & (kCollectRunning | kCollectReportOnly), 0);
    // The hook goes before the second run, which therefore meets no Escape.
    unregisterHookHandler(kHookCollectPicture, handle);
    // Again without Escape: the whole collection, the clashing name numbered.
    fs::remove_all(out());
    fs::create_directories(out());
    DialogScriptPush({kCollectOptionsPaneId, {}, 1});
    // The second run also shows that the cancelled one left nothing behind that blocks the
    // command. The second photo.tif becomes 01_photo.tif, and the first keeps its name.
    EXPECT_EQ(collectForOutput(false), 0);
    EXPECT_EQ(namesIn(out()),
              (std::set<std::string>{"01_photo.tif", "Almanac report.txt", "Almanac.gly", "logo.eps", "photo.tif"}));
    DestroyWindow(front);
    projectRegistry->closeProject(project);
}

}  // namespace

// Hook 319: a module's check box in the options pane.
static int32_t addModuleBox(void* data) {
    auto* block = static_cast<CollectPaneItemsBlock*>(data);
    // The block carries a reference rather than a pointer; it must lead to a live pane while the
    // hook runs.
    EXPECT_NE(ObjectFromRef(block->paneRef), nullptr);
    // The item takes the number the block offers, which keeps it apart from the pane's own items.
    DlgDefineItem(block->firstItem, DlgItemKind::checkBox);
    return 0;
}

TEST_F(CollectDialogsTest, ModulesAddItemsToTheOptionsPane) {
    ProjectObject* project = makeCurrentProject({root_ + "/logo.eps"});
    DocumentRecord& layout = *project->layoutRecords().front();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookCollectPaneItems, addModuleBox, kHookModeInTurn, kHookPriorityProgram, &handle),
              0);
    FolderChooserSetResponder([&](const std::string&, const std::string&, std::string* chosen) {
        *chosen = out();
        return true;
    });
    // Set only inside the script, so it also proves that the pane opened and the script ran.
    bool seen = false;
    DialogScriptPush({kCollectOptionsPaneId, [&] {
                          DlgClickItem(kCollectFirstModuleItem);
                          // The box starts clear, so one click must leave it checked.
                          seen = DlgGetCheck(kCollectFirstModuleItem);
                          EXPECT_FALSE(DlgGetCheck(kCollectReportOnlyItem)) << "the pane's own items stay";
                      },
                      1});
    std::string folder;
    uint16_t options = kCollectCopyLayout;
    EXPECT_EQ(runCollectFolderDialog(layout, "Almanac", &folder, &options), 0);
    EXPECT_TRUE(seen) << "the module's box is there and answers";
    EXPECT_EQ(options & kCollectCopyLayout, kCollectCopyLayout);
    unregisterHookHandler(kHookCollectPaneItems, handle);
    projectRegistry->closeProject(project);
}

namespace {
// What a message handled during a picture's step does: close the layout's copy that the
// collection works on, close the layout itself, or ask for a second collection.
enum class DuringStep { closeCopy, closeLayout, collectAgain };
// Plain globals, because the hook functions and the window procedure below have no other way to
// learn which case is running.
DuringStep duringStep = DuringStep::closeCopy;
HWND stepWindow = 0;
ProjectObject* collectedProject = nullptr;
int collectionsDone = 0;
// Starts each case at -1, which differs from the 0 expected, so a second call that never happened
// would be noticed.
int16_t secondCollection = -1;
constexpr uint32_t kStepMessage = WM_USER + 7;

int32_t postStepMessage(void*) {
    // Posting puts the action off to the next progress step, which handles the queue; the hook
    // itself returns with everything still open.
    PostMessageA(stepWindow, kStepMessage, 0, 0);
    return 0;
}
// During the report: the message is posted once, before the module lines of its fonts.
int32_t postStepMessageInReport(void* raw) {
    auto* block = static_cast<ReportLinesBlock*>(raw);
    // The hook is called for several sections and lines of the report; the two conditions single
    // out one call.
    if (block->section == 2 && block->more == 0) PostMessageA(stepWindow, kStepMessage, 0, 0);
    return 0;
}
int32_t countCollectionDone(void*) {
    // Counts completed collections only: the cancelled cases expect 0, and a nested collection
    // that ran through would make it 2.
    ++collectionsDone;
    return 0;
}
LRESULT duringStepProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m != kStepMessage) return DefWindowProcA(w, m, wp, lp);
    switch (duringStep) {
    case DuringStep::closeCopy:
        // The copy is the other open project.
        for (ProjectObject* p = projectRegistry->firstProject(); p; p = projectRegistry->projectAfter(p))
            if (p != collectedProject) {
                projectRegistry->closeProject(p);
                // The walk ends here because the project it stands on has just been closed and
                // cannot lead to the next.
                break;
            }
        break;
    case DuringStep::closeLayout: projectRegistry->closeProject(collectedProject); break;
    // Calls the command from inside a step of the first collection, which is still on the stack.
    case DuringStep::collectAgain: secondCollection = collectForOutput(false); break;
    }
    return 0;
}
}  // namespace

// A message handled during a step may close what the collection works on, or ask for the
// command again: the collection stops at that step rather than use what was closed, and a
// second collection does not start inside the first.
TEST_F(CollectDialogsTest, AMessageDuringAStepThatClosesTheLayoutOrCollectsAgain) {
    // In the cases outside the report the message is posted at the first picture and handled at
    // the step after it, so one photo.tif is there when the collection stops. The nested call
    // changes nothing, so that case ends with both pictures and one finished collection.
    const struct {
        DuringStep action;
        bool inReport;
        int16_t result;
        std::set<std::string> files;
        int done;
    } cases[] = {
        {DuringStep::closeCopy, false, kCollectCancelled, {"Almanac report.txt", "Almanac.gly", "photo.tif"}, 0},
        {DuringStep::closeLayout, false, kCollectCancelled, {"Almanac report.txt", "Almanac.gly", "photo.tif"}, 0},
        {DuringStep::collectAgain, false, 0, {"01_photo.tif", "Almanac report.txt", "Almanac.gly", "photo.tif"}, 1},
        // Posted while the report is written and handled at the next step: the report is
        // whole and stays, no picture is copied.
        {DuringStep::closeCopy, true, kCollectCancelled, {"Almanac report.txt", "Almanac.gly"}, 0},
        {DuringStep::closeLayout, true, kCollectCancelled, {"Almanac report.txt", "Almanac.gly"}, 0},
    };
    WindowClass c;
    c.proc = duringStepProc;
    c.className = "CollectDuringStep";
    RegisterClassA(&c);
    stepWindow = CreateWindowExA(0, "CollectDuringStep", "step", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    FolderChooserSetResponder([&](const std::string&, const std::string&, std::string* chosen) {
        *chosen = out();
        return true;
    });
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 1; });
    uint16_t picture = 0, done = 0;
    ASSERT_EQ(registerHookHandler(kHookCollectPicture, postStepMessage, kHookModeInTurn, kHookPriorityProgram, &picture), 0);
    ASSERT_EQ(registerHookHandler(kHookCollectDone, countCollectionDone, kHookModeInTurn, kHookPriorityProgram, &done), 0);
    for (const auto& t : cases) {
        // Ten is added for the cases during the report, so 0 and 10 are the same action at
        // different times.
        SCOPED_TRACE(static_cast<int>(t.action) + (t.inReport ? 10 : 0));
        uint16_t lines = 0;
        // Registered for the report cases only and removed within the same round, so it does not
        // post in the others.
        if (t.inReport) registerHookHandler(kHookReportLines, postStepMessageInReport, kHookModeInTurn, kHookPriorityProgram, &lines);
        // The output folder starts empty in each round, or files of the case before would be
        // counted, or clash with the new ones.
        fs::remove_all(out());
        fs::create_directories(out());
        collectedProject = makeCurrentProject({root_ + "/spring/photo.tif", root_ + "/autumn/photo.tif"});
        // One action closes the project, so its id is noted while it is open; asking the registry
        // for the id later does not touch the pointer.
        const int32_t projectId = collectedProject->projectId;
        duringStep = t.action;
        collectionsDone = 0;
        secondCollection = -1;
        // Drops an entry the previous round did not use. Two are then pushed, the second for the
        // pane of a nested collection, should one get that far.
        DialogScriptClear();
        DialogScriptPush({kCollectOptionsPaneId, {}, 1});
        DialogScriptPush({kCollectOptionsPaneId, {}, 1});
        EXPECT_EQ(collectForOutput(false), t.result);
        EXPECT_EQ(namesIn(out()), t.files);
        EXPECT_EQ(collectionsDone, t.done);
        EXPECT_FALSE(collectProgressWindowOpen());
        // The marks must be cleared on all ways out, also when the layout itself was closed under
        // the collection.
        EXPECT_EQ(collectOptions & (kCollectRunning | kCollectReportOnly), 0);
        if (t.action == DuringStep::collectAgain) {
            EXPECT_EQ(secondCollection, 0) << "the second did nothing";
        }
        // Only the layout is left open (unless it was closed), and it is current again.
        if (t.inReport) unregisterHookHandler(kHookReportLines, lines);
        // Finds nothing after the layout was closed. Otherwise the project must be open with its
        // layout current, and it is closed here so that the next round starts without it.
        if (ProjectObject* open = projectRegistry->projectById(projectId)) {
            EXPECT_EQ(currentDocument(), open->layoutRecords().front());
            projectRegistry->closeProject(open);
        }
    }
    // Hooks are removed before the window they post to is destroyed.
    unregisterHookHandler(kHookCollectPicture, picture);
    unregisterHookHandler(kHookCollectDone, done);
    DestroyWindow(stepWindow);
}
