/*
 * Runs commands by id and checks what comes back and what they leave in the global logs and flags.
 * An interactive run passes the menu item's state, then the modules' claim hook, then the object
 * verbs' range, and normally answers a command object that acts when executed; a run that is not
 * interactive acts at once and reports through a status. Further tests cover the command table,
 * the renumbering of ids for older modules, font commands and view commands. Most state is global,
 * so fixtures and tests reset logs, hooks, tools and the current document around each run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "document/layout_view.h"
#include "document/rulers.h"
#include "toolbox/fixed_math.h"
#include "document/ui/project_windows.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/tests/project_test_support.h"
#include "document/view_registry.h"
#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/command_switch.h"
#include "shell/commands/run_command.h"
#include "shell/commands/shell_command_handlers.h"
#include "shell/project_window_object.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/file_dialogs.h"
#include "toolbox/ui/menu_bar.h"
#include "undo/box_contents.h"
#include "items/ui/tracker_base.h"

namespace {

// Counts the beeps since the alert log was last cleared, so a test that runs several cases clears
// the log before each of them.
int32_t beeps() {
    int32_t n = 0;
    for (const AlertRecord& r : AlertLog()) n += r.kind == AlertKind::beep;
    return n;
}

// The kind is compared as well as the number, so a beep or another alert with the same number does
// not count as a shown error.
bool loggedMessage(int32_t message) {
    for (const AlertRecord& r : AlertLog())
        if (r.kind == AlertKind::error && r.message == message) return true;
    return false;
}

bool logged(InterfaceRequestKind kind) {
    for (const InterfaceRequest& r : InterfaceRequestLog())
        if (r.kind == kind) return true;
    return false;
}

// The claim hook needs a running bus, so each test starts one and stops it afterwards. That also
// keeps handlers left registered by one test away from the next.
class RunCommand : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        AlertLogClear();
        InterfaceRequestLogClear();
    }
    void TearDown() override {
        MenuBarReset();
        // withMenuBar stores a made-up window handle here, which must not outlive the test.
        frameWindow = 0;
        stopHookBus();
        AlertLogClear();
        InterfaceRequestLogClear();
    }
    // A frame window (a handle no window has: it is never minimised) with the main menu bar.
    void withMenuBar() {
        frameWindow = static_cast<HWND>(0x7A11);
        MenuBarReset();
    }
    // Read when the fixture is constructed, before withMenuBar resets the bar; the tests rely on
    // the handle staying valid across that reset.
    HMENU bar = mainMenuBar;
};

TEST_F(RunCommand, AGreyedOrDisabledMenuItemRefusesTheCommandBeforeAnySwitch) {
    withMenuBar();
    ASSERT_TRUE(MenuBarAppendItem(bar, 1114, "Plain"));
    struct Case {
        uint32_t state;
        bool runs;
    };
    for (const Case& c : {Case{0, true}, Case{MF_GRAYED, false}, Case{MF_DISABLED, false}, Case{MF_CHECKED, true}}) {
        SCOPED_TRACE(c.state);
        SetMenuState(bar, 1114, c.state);
        // The answered object belongs to the caller, here and throughout these tests. Deleting
        // null is harmless, so refused commands need no branch.
        CommandObject* answer = runCommand(1114, true);
        EXPECT_EQ(answer != nullptr, c.runs);
        delete answer;
    }
    // Without an item the command runs; a command run not interactively is not checked.
    EXPECT_TRUE(commandEnabled(1115));
    SetMenuState(bar, 1114, MF_GRAYED);
    EXPECT_EQ(runCommand(1114, false), nullptr);
    EXPECT_FALSE(logged(InterfaceRequestKind::refresh)) << "1114 asks for no interface update";
}

TEST_F(RunCommand, TheOpenCommandsWaitForADocumentOpenInProgress) {
    documentOpenInProgress = 1;
    for (int16_t id : {102, 2701, 2702, 2703}) EXPECT_FALSE(commandEnabled(id)) << id;
    EXPECT_TRUE(commandEnabled(105));
    // The flag is global and no fixture resets it, so it is set back here before the last check,
    // which shows that 102 is allowed again.
    documentOpenInProgress = 0;
    EXPECT_TRUE(commandEnabled(102));
}

int32_t claimAll(void* block) {
    static_cast<ClaimCommandHookBlock*>(block)->claimed = 1;
    return 0;
}
// Zero means that no handler has been offered a command; the value has to be reset before it can
// prove that.
int16_t seenId = 0;
int32_t claimNothing(void* block) {
    seenId = static_cast<ClaimCommandHookBlock*>(block)->commandId;
    return 0;
}

TEST_F(RunCommand, AModuleMayClaimAnInteractiveCommand) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookClaimCommand, claimNothing, kHookModeInTurn, 100, &handle), 0);
    CommandObject* answer = runCommand(1114, true);
    EXPECT_EQ(seenId, 1114);
    ASSERT_NE(answer, nullptr);
    delete answer;
    unregisterHookHandler(kHookClaimCommand, handle);

    ASSERT_EQ(registerHookHandler(kHookClaimCommand, claimAll, kHookModeInTurn, 100, &handle), 0);
    EXPECT_EQ(runCommand(1114, true), nullptr);
    // False tells the caller that a module took the command and the program must not go on with
    // it.
    EXPECT_FALSE(offerCommandToModules(kCloseAllCommand));
    seenId = 0;
    EXPECT_EQ(runCommand(1114, false), nullptr);
    EXPECT_EQ(seenId, 0) << "a command run not interactively is not offered";
    unregisterHookHandler(kHookClaimCommand, handle);
}

// Each step is shown by what did not happen: the menu item stops the command before the hook is
// called, and a claim stops it before the verbs would beep.
TEST_F(RunCommand, ThePreChecksRunInTheirOrder) {
    withMenuBar();
    ASSERT_TRUE(MenuBarAppendItem(bar, 15010, "Verb"));
    SetMenuState(bar, 15010, MF_GRAYED);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookClaimCommand, claimNothing, kHookModeInTurn, 100, &handle), 0);
    seenId = 0;
    EXPECT_EQ(runCommand(15010, true), nullptr);
    EXPECT_EQ(seenId, 0) << "a greyed item stops the command before any module sees it";
    EXPECT_EQ(beeps(), 0);
    unregisterHookHandler(kHookClaimCommand, handle);

    SetMenuState(bar, 15010, 0);
    ASSERT_EQ(registerHookHandler(kHookClaimCommand, claimAll, kHookModeInTurn, 100, &handle), 0);
    EXPECT_EQ(runCommand(15010, true), nullptr);
    EXPECT_EQ(beeps(), 0) << "a module's claim comes before the object verbs";
    unregisterHookHandler(kHookClaimCommand, handle);

    // The verbs' range, at both ends and just past them.
    struct Case {
        int16_t id;
        bool verb;
    };
    // The range includes both ends, 15003 and 15053, and each beeps once. 15054 is past it and is
    // handled like any other id, without a beep.
    for (const Case& c : {Case{15003, true}, Case{15053, true}, Case{15054, false}}) {
        SCOPED_TRACE(c.id);
        AlertLogClear();
        delete runCommand(c.id, true);
        EXPECT_EQ(beeps(), c.verb ? 1 : 0);
    }
}

TEST_F(RunCommand, AnItemOfASubmenuWithAHighIdIsCheckedToo) {
    // Items the program numbers itself lie above 0x8000: negative as 16-bit command ids.
    withMenuBar();
    // As a 16-bit command id a number such as 0x8001 turns into -32767. The lookup has to take it
    // back to the unsigned menu id, or the greyed item would not be found.
    const uint16_t parent = MenuBarNewCommandId(), id = MenuBarNewCommandId();
    const HMENU submenu = MenuBarNewSubmenu();
    ASSERT_TRUE(MenuBarAppendItem(bar, parent, "Display"));
    ASSERT_TRUE(MenuBarAppendItem(submenu, id, "Toggle"));
    ASSERT_TRUE(MenuBarAttachSubmenu(bar, parent, submenu));
    ASSERT_TRUE(SetMenuState(bar, id, MF_GRAYED));
    // The state was set through the bar and is read through the submenu: setting an item's state
    // searches attached submenus as well.
    EXPECT_EQ(GetMenuState(submenu, id), MF_GRAYED);
    EXPECT_FALSE(commandEnabled(static_cast<int16_t>(id)));
    EXPECT_EQ(runCommand(static_cast<int16_t>(id), true), nullptr);
    SetMenuState(bar, id, 0);
    EXPECT_TRUE(commandEnabled(static_cast<int16_t>(id)));
}

// One standard exception and one bare number: a catch clause for std::exception alone would let
// the second through.
int32_t throwOutOfRange(void*) { throw std::out_of_range("a module's table"); }
int32_t throwNumber(void*) { throw 39; }

TEST_F(RunCommand, NoExceptionOfAnyKindLeavesACommand) {
    for (auto handler : {throwOutOfRange, throwNumber}) {
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(kHookClaimCommand, handler, kHookModeInTurn, 100, &handle), 0);
        AlertLogClear();
        // Starts as a non-null value that is never dereferenced, so the null checked below must
        // have come from runCommand.
        CommandObject* answer = reinterpret_cast<CommandObject*>(1);
        EXPECT_NO_THROW(answer = runCommand(1114, true));
        EXPECT_EQ(answer, nullptr);
        EXPECT_FALSE(AlertLog().empty()) << "the error is shown";
        EXPECT_NO_THROW(chooseCommand(1114));
        unregisterHookHandler(kHookClaimCommand, handle);
    }
}

TEST_F(RunCommand, AnObserverThatThrowsWhileAChosenCommandRunsLeavesNoException) {
    struct Throwing : CommandObserver {
        bool commandNotice(int32_t, int32_t, int32_t, CommandObject*) override { throw 37; }
    } observer;
    addCommandObserver(&observer);
    int32_t status = 0;
    EXPECT_NO_THROW(status = chooseCommand(1114));
    // The observer is a local, so it has to be taken off the list before the test ends. The checks
    // before this line do not return on failure, so the removal is always reached.
    removeCommandObserver(&observer);
    // The thrown number serves as the command's status and also as the message shown.
    EXPECT_EQ(status, 37);
    EXPECT_TRUE(loggedMessage(37)) << "the error is shown";
}

TEST_F(RunCommand, ObjectVerbsNeverReachTheSwitch) {
    int32_t status = 0;
    EXPECT_EQ(runCommandWithStatus(15010, true, &status), nullptr);
    EXPECT_EQ(status, kCommandNotAllowed);
    EXPECT_EQ(beeps(), 1) << "no verbs yet";
    // 15002 is just under the first verb, so an interactive run answers an ordinary command object
    // instead of beeping.
    CommandObject* below = runCommand(15002, true);
    EXPECT_NE(below, nullptr) << "below the verbs: an id command";
    delete below;
}

TEST_F(RunCommand, AnInteractiveRunAnswersAnIdCommandThatRunsTheIdLater) {
    CommandObject* answer = runCommand(1114, true);
    ASSERT_NE(answer, nullptr);
    auto* both = dynamic_cast<CompositeCommand*>(answer);
    ASSERT_NE(both, nullptr);
    // The order in the list matters: the id command comes first and the completion command after
    // it. Until execute() is called nothing has been run, which the empty request log shows.
    ASSERT_EQ(both->doList.size(), 2u);
    auto* id = dynamic_cast<IdCommand*>(both->doList[0]);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->commandId, 1114);
    EXPECT_NE(dynamic_cast<CompletionCommand*>(both->doList[1]), nullptr);
    EXPECT_TRUE(InterfaceRequestLog().empty()) << "nothing ran yet";
    EXPECT_EQ(answer->execute(), 0);
    delete answer;

    // A row that acts also interactively answers no object: the palette's next tab, which
    // without a document does nothing.
    int32_t status = 0;
    EXPECT_EQ(runCommandWithStatus(29003, true, &status), nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(beeps(), 0);
}

TEST_F(RunCommand, IdCommandsAnswerWhetherAHandlerTookTheId) {
    // Three outcomes: 1114 has a working handler, 107 has a row that is a stub, and 30000 falls to
    // the default branch. The last two give the same status, so a caller cannot tell them apart by
    // it.
    IdCommand done(1114), stub(107), unknown(30000);
    EXPECT_EQ(done.execute(), 0);
    EXPECT_EQ(stub.execute(), kCommandNotAllowed);
    EXPECT_EQ(unknown.execute(), kCommandNotAllowed) << "the default branch takes nothing";
    // An id command refuses to undo itself even after it ran successfully.
    EXPECT_EQ(done.undo(), kCommandNotAllowed);
}

TEST_F(RunCommand, TheFollowUpRefreshesAsTheRowAsks) {
    struct Case {
        int16_t id;
        bool measurements, update;
    };
    // 201 is R (with an empty history undo does nothing), 1114 N, 23000 neither; 102 sets
    // R itself (the open dialog is cancelled here), 3206 is N, 608 neither (no view).
    FileDialogSetResponder([](FileDialogKind, const std::string&, const std::string&, std::string*) { return false; });
    const Case cases[] = {{201, true, true}, {1114, false, false}, {23000, false, true},
                          {102, true, true},  {3206, false, false}, {608, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        InterfaceRequestLogClear();
        // Starts at -1 so that the 0 expected below must have been written by the run.
        int32_t status = -1;
        EXPECT_EQ(runCommandWithStatus(c.id, false, &status), nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(logged(InterfaceRequestKind::measurements), c.measurements);
        EXPECT_EQ(logged(InterfaceRequestKind::refresh), c.update);
        EXPECT_EQ(logged(InterfaceRequestKind::flush), c.update);

        // Chosen from a menu, the command's follow-up updates the interface once more.
        InterfaceRequestLogClear();
        EXPECT_EQ(chooseCommand(c.id), 0);
        // Expected for each id, also for 1114 and 3206, whose own rows ask for no update: the
        // flush comes from choosing the command and not from the row.
        EXPECT_TRUE(logged(InterfaceRequestKind::flush));
        EXPECT_EQ(logged(InterfaceRequestKind::measurements), c.measurements);
    }
    FileDialogSetResponder(nullptr);
}

TEST(CommandSwitch, RowsDoNotOverlapAndStubsAreNamed) {
    int32_t count = 0;
    const CommandRow* rows = commandRows(&count);
    ASSERT_GT(count, 0);
    // A set of names, so a target that serves several rows counts once; the total below is of
    // targets, not of table rows.
    std::set<std::string> stubs;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_LE(rows[i].first, rows[i].last) << rows[i].name;
        // Two ranges are apart only if one ends before the other starts. A shared end is an
        // overlap too: 10 to 20 and 20 to 30 would fail, since id 20 would have two rows.
        for (int32_t j = 0; j < i; ++j)
            EXPECT_TRUE(rows[i].last < rows[j].first || rows[i].first > rows[j].last)
                << rows[i].name << " overlaps " << rows[j].name;
        if (!rows[i].built) stubs.insert(rows[i].name);
    }
    // The census of targets not built yet; a later change that builds one takes it off.
    EXPECT_EQ(stubs.size(), 32u);
    EXPECT_TRUE(stubs.count("showLayoutPane"));
    for (const char* built : {"openDocumentCommand", "pageScrollCommand", "switchLayoutCommand", "layoutCommand",
                              "newProjectCommand", "pagesPaletteCommand", "closeAllCommand", "maximiseCommand",
                              "coloursDialogCommand", "dashStylesDialogCommand", "duplicateItemCommand", "measurementUnitsCommand", "selectAllCommand", "shareCommand",
                              "sharedContentPaletteCommand", "printerDescriptionsCommand", "propertyPaletteActivateCommand", "spaceAlignTabCommand",
                              "copyCommand", "copyCutItemCommand", "arrangeWindowsCommand", "pictureCommandRow",
                              "changeTextCaseCommand", "pasteSpecialCommand", "pasteInPlaceCommand", "preferencesCommand",
                              "editLinksCommand", "insertObjectCommand", "documentReportCommand",
                              "restackCommand", "itemWidthCommand", "zoomCommand", "shadeCommand", "windowListCommand", "colourCommand", "dashStyleCommand", "styleSheetCommand",
                              "aboutCommand", "windowViewCommand", "openProjectViewCommand", "moduleMenuCommand",
                              "documentListenersCommand", "insertPagesCommand", "movePagesCommand", "itemPaneCommand",
                              "textAttributesCommand"})
        EXPECT_FALSE(stubs.count(built)) << built;
    EXPECT_FALSE(stubs.count("collectForOutputCommand")) << "collect for output is built";
    EXPECT_FALSE(stubs.count("printOutputCommand")) << "printing is built";
    EXPECT_FALSE(stubs.count("epsOutputCommand")) << "the EPS export is built";
    EXPECT_FALSE(stubs.count("undoCommandRow"));
}

TEST(CommandSwitch, EveryStubBeepsAndAnswersNotHandled) {
    int32_t count = 0;
    const CommandRow* rows = commandRows(&count);
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i].built) continue;
        SCOPED_TRACE(rows[i].name);
        AlertLogClear();
        CommandRequest request;
        // The first id of a row stands for its whole range. The request is new in each pass, so
        // status and flags cannot carry over from the stub before.
        request.commandId = rows[i].first;
        EXPECT_EQ(dispatchCommand(0, false, &request), nullptr);
        EXPECT_EQ(request.status, kCommandNotAllowed);
        EXPECT_EQ(request.refreshByte, 0) << "a stub sets no flags";
        EXPECT_EQ(request.updateByte, 1);
        EXPECT_EQ(beeps(), 1);
    }
    AlertLogClear();
}

TEST(CommandSwitch, GuideModesCycleThroughTheViewFlags) {
    struct Case {
        int16_t id;
        uint32_t from, to;  // bits 12 to 15
    };
    // 1601 switches between 0x2 and 0x1 and enters at 0x2 from any other mode listed. 1602 and
    // 1603 turn 0x4 and 0x8 on, replacing the mode before, or off if already on.
    const Case cases[] = {
        {1601, 0x2, 0x1}, {1601, 0x1, 0x2}, {1601, 0x8, 0x2}, {1601, 0x4, 0x2}, {1601, 0x0, 0x2},
        {1602, 0x0, 0x4}, {1602, 0x8, 0x4}, {1602, 0x4, 0x0}, {1603, 0x0, 0x8}, {1603, 0x4, 0x8},
        {1603, 0x8, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " from " << c.from);
        // The low bits 0x5 stand for unrelated view flags. For 1601 from mode 0x2 the input is
        // 0x2005 and the answer must be 0x1005.
        EXPECT_EQ(nextGuideMode(c.id, (c.from << 12) | 0x5), (c.to << 12) | 0x5) << "other bits stay";
    }
}

TEST(CommandIdFilters, OldModulesSeeTheOldNumbersAndGetThemBack) {
    ModuleRecord old{}, current{};
    old.apiLevel = 19;
    current.apiLevel = 20;
    struct Case {
        int16_t id, down;
    };
    // The shift depends on the id: 3210 and 113 drop by 1, 3205 and 3300 by 100, and 201 is the
    // same for both levels.
    const Case cases[] = {{3210, 3209}, {3205, 3105}, {3300, 3200}, {113, 112}, {120, 119}, {916, 915},
                          {2900, 2800}, {3005, 2905}, {3100, 3000}, {3103, 3003}, {3600, 3500}, {201, 201}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        uint8_t block[16] = {};
        // The filters work on the raw hook block, where the command id fills the two bytes at
        // offset 8.
        std::memcpy(block + 8, &c.id, 2);
        downgradeCommandIdForModule(&old, block);
        int16_t id = 0;
        std::memcpy(&id, block + 8, 2);
        EXPECT_EQ(id, c.down);
        // The flag is set only when the id was really changed. For 3205 the block reads 3105 with
        // the flag at 1 until the upgrade restores 3205 and clears it; for 201 it stays 0
        // throughout.
        EXPECT_EQ(idFilterActive, c.down != c.id ? 1 : 0);
        upgradeCommandIdForModule(&old, block);
        std::memcpy(&id, block + 8, 2);
        EXPECT_EQ(id, c.id) << "back again";
        EXPECT_EQ(idFilterActive, 0);

        downgradeCommandIdForModule(&current, block);
        std::memcpy(&id, block + 8, 2);
        EXPECT_EQ(id, c.id) << "level 20 sees the id unchanged";
    }
    // Set by hand, as if an earlier downgrade had not been undone; a level 20 module, whose ids
    // are never changed, must still clear it.
    idFilterActive = 1;
    uint8_t block[16] = {};
    upgradeCommandIdForModule(&current, block);
    EXPECT_EQ(idFilterActive, 0) << "every upgrade clears the filter";
}

// A story that answers a font index, for the relative font commands.
class FontStory : public CommandStory {
public:
    int32_t font = 0;
    int32_t textLength() const override { return 0; }
    int32_t selectionStart() const override { return 0; }
    int32_t selectionEnd() const override { return 0; }
    void setSelection(int32_t, int32_t) override {}
    int32_t wordBoundaryBefore(int32_t) const override { return -1; }
    int32_t currentValue(int16_t kind) const override { return kind == kTextFont ? font : 0; }
    int32_t characterValue(int32_t, int16_t) const override { return 0; }
    // Stores the font, so a test can tell from the story whether a command got through. With no
    // selection runs reported below, this is the path by which a font change becomes visible.
    int32_t applyAttribute(int16_t kind, int32_t value) override {
        if (kind == kTextFont) font = value;
        return 0;
    }
    std::vector<CommandRun> selectionRuns() const override { return {}; }
    int32_t applyToRun(size_t, int16_t, int32_t) override { return 0; }
    Fixed typingShift() const override { return 0; }
    void setTypingShift(Fixed) override {}
    bool canRecordTextUndo(int16_t) const override { return true; }
    bool lastBoxEndsAtTextEnd() const override { return false; }
    void showSelection(bool) override {}
    void recompose() override {}
};

int16_t moduleSawId = 0, programSawId = 0;
int32_t moduleSees(void* block) {
    moduleSawId = static_cast<ClaimCommandHookBlock*>(block)->commandId;
    return 0;
}
int32_t programSees(void* block) {
    programSawId = static_cast<ClaimCommandHookBlock*>(block)->commandId;
    return 0;
}

TEST_F(RunCommand, AnOldModuleIsOfferedCommandsInItsOwnNumbers) {
    installCommandIdFilters();
    const int16_t old = moduleTable().add(fourCC("OLDm"), 19);
    const int16_t current = moduleTable().add(fourCC("NEWm"), kCurrentCommandIdLevel);
    int16_t newSawId = 0;
    {
        // The handler belongs to the module that is current while it is registered, and the
        // filters go by that module's level. The block ends before the program registers its own
        // handler.
        CurrentModuleScope inModule(old);
        ASSERT_EQ(registerHookHandler(kHookClaimCommand, moduleSees, kHookModeInTurn, 100, nullptr), 0);
    }
    // Priority 900 against the old module's 100 puts the program after it, so the program would
    // see 3209 instead of 3210 if the id were not restored in between.
    ASSERT_EQ(registerHookHandler(kHookClaimCommand, programSees, kHookModeInTurn, 900, nullptr), 0);
    // A lambda with captures cannot become a plain hook handler, but it may use a static without
    // capturing it. The pointer is set anew in each run because the local it points to is new each
    // time.
    static int16_t* newSaw = nullptr;
    newSaw = &newSawId;
    {
        CurrentModuleScope inModule(current);
        ASSERT_EQ(registerHookHandler(kHookClaimCommand, [](void* block) {
            *newSaw = static_cast<ClaimCommandHookBlock*>(block)->commandId;
            return 0;
        }, kHookModeInTurn, 200, nullptr), 0);
    }
    struct Case {
        int16_t id, oldId;
    };
    for (const Case& c : {Case{3210, 3209}, Case{3300, 3200}, Case{201, 201}}) {
        SCOPED_TRACE(c.id);
        // All three are cleared in each pass, so that an id left from the previous case cannot
        // pass for this one.
        moduleSawId = programSawId = newSawId = 0;
        delete runCommand(c.id, true);
        EXPECT_EQ(moduleSawId, c.oldId);
        EXPECT_EQ(newSawId, c.id) << "a current module sees the current number";
        EXPECT_EQ(programSawId, c.id) << "the number is put back after the old module";
        EXPECT_EQ(idFilterActive, 0);
    }
}

// The box made current with the content tool on, its story the font story; what it
// changed is put back at the end.
class CurrentFontStoryBox {
public:
    CurrentFontStoryBox(ItemObject* box, FontStory* story)
        : saved_(textCommandSettings()), index_(currentDocumentIndex), tool_(pendingTool), item_(currentItem()) {
        // Works on a copy of the settings so that only the story lookup is replaced. The lookup
        // keeps raw pointers to the box and the story, so both must outlive this object.
        TextCommandSettings settings = saved_;
        settings.storyOfTextBox = [box, story](ItemObject* item) -> CommandStory* { return item == box ? story : nullptr; };
        setTextCommandSettings(settings);
        currentDocumentIndex = 0;
        pendingTool = kContentTool;
        storeCurrentItem(box);
    }
    ~CurrentFontStoryBox() {
        storeCurrentItem(item_);
        pendingTool = tool_;
        currentDocumentIndex = index_;
        setTextCommandSettings(saved_);
    }

private:
    TextCommandSettings saved_;
    DocumentIndex index_;
    int16_t tool_;
    ItemObject* item_;
};

TEST(RelativeFontCommands, TakeTheNeighbouringFontOfTheStory) {
    TempFolder folder;
    TestFontService fonts(folder);
    const int32_t n = fontService().fontCount();
    // The cases step from font 3 to its next one, so a fourth font has to exist.
    ASSERT_GE(n, 4) << "the test program's fonts";
    FontStory story;
    ItemObject box(kItemTextBox);
    CurrentFontStoryBox current(&box, &story);

    struct Case {
        int16_t id;
        int32_t font;
        int16_t want, last;
    };
    // A relative command becomes the id 10555 plus the neighbour's index: next from 3 is font 4,
    // so 10559, and previous is font 2, so 10557. At either end of the list, or with an index
    // outside it, the id stays as it was, but the story's font is still recorded in lastFontIndex.
    const Case cases[] = {
        {kNextFontCommand, 3, 10559, 3},
        {kPreviousFontCommand, 3, 10557, 3},
        {kNextFontCommand, n, kNextFontCommand, static_cast<int16_t>(n)},
        {kPreviousFontCommand, 1, kPreviousFontCommand, 1},
        {kNextFontCommand, -1, kNextFontCommand, -1},
        {kNextFontCommand, n + 1, kNextFontCommand, static_cast<int16_t>(n + 1)},
        {1114, 3, 1114, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at font " << c.font);
        story.font = c.font;
        lastFontIndex = -1;
        int16_t id = c.id;
        remapRelativeFontCommand(&id);
        EXPECT_EQ(id, c.want);
        if (c.id != 1114) {
            EXPECT_EQ(lastFontIndex, c.last);
        }
    }
    pendingTool = 2;  // not the content tool: no story
    int16_t id = kNextFontCommand;
    // Starts at 0 so that the -1 below shows the call itself clearing the index when no story is
    // found.
    lastFontIndex = 0;
    remapRelativeFontCommand(&id);
    EXPECT_EQ(id, kNextFontCommand);
    EXPECT_EQ(lastFontIndex, -1);
}

class ProjectCommands : public ProjectTest {};

int32_t failingSaver(ProjectObject*) { return -34; }

TEST_F(ProjectCommands, AFileErrorOfWriteProjectFileIsShownAndLeavesNoException) {
    ProjectObject* project = newProject("Spring");
    const DocumentIndex layout = addLayout(project, "Layout 1");
    switchToDocumentIndex(layout);
    // The saver is replaced by one that fails, so the file error arises without touching a disk.
    setProjectSaver(failingSaver);
    CommandObject* answer = nullptr;
    EXPECT_NO_THROW(answer = runCommand(2801, false));
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(loggedMessage(-34));
    int32_t status = 0;
    // The second run asks for the status, which must carry the same error code that the first run
    // showed as a message.
    EXPECT_NO_THROW(delete runCommandWithStatus(2801, false, &status));
    EXPECT_EQ(status, -34);
    switchToDocumentIndex(kNoDocument);
}

}  // namespace

namespace {

// The view commands on the view of the front project window.
class ViewCommands : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        makeFrame();
        ProjectObject* project = newProject("Views");
        index = addLayout(project, "Layout 1");
        ProjectWindowObject* object = nullptr;
        const uint8_t shown = 0;
        window = openProjectWindow(project, &shown, nullptr, &object);
        object->layoutWindow().showLayout(index);
        // The commands act on the front project window, so the new window is made the active MDI
        // child before any of them run.
        SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(window), 0);
        switchToDocumentIndex(index);
        // Opening the window may have logged something; the beep counts in the tests are meant for
        // their commands alone.
        AlertLogClear();
    }
    void TearDown() override {
        switchToDocumentIndex(kNoDocument);
        AlertLogClear();
        InterfaceRequestLogClear();
        WindowedProjectTest::TearDown();
    }
    // Dereferences the window's view without a check, so the window must already show its layout,
    // as SetUp arranges.
    LayoutView& view() { return *layoutViewOfWindow(window); }
    DocumentIndex index = kNoDocument;
    HWND window = 0;
};

TEST_F(ViewCommands, TheSwitchRunsEachRowWithItsFlags) {
    ASSERT_NE(layoutViewOfWindow(window), nullptr);
    struct Case {
        int16_t id;
        uint32_t flips;  // the view flags the command flips
        bool refresh, update;
    };
    const Case cases[] = {
        {808, 0x200, false, true}, {809, 0x80, false, true}, {810, 0x8, false, true},
        {811, kViewRulers, false, true}, {1603, 0x8000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        InterfaceRequestLogClear();
        const uint32_t before = view().viewFlags;
        int32_t status = -1;
        EXPECT_EQ(runCommandWithStatus(c.id, false, &status), nullptr);
        EXPECT_EQ(status, 0);
        // The exclusive or leaves exactly the bits that changed, so a second flag flipped by
        // mistake fails too. For 1603, 0x8000 is mode 0x8 in bits 12 to 15, reached from no guide
        // mode at all.
        EXPECT_EQ(view().viewFlags ^ before, c.flips);
        EXPECT_EQ(logged(InterfaceRequestKind::measurements), c.refresh);
        EXPECT_EQ(logged(InterfaceRequestKind::refresh), c.update);
        // Chosen from a menu, the same command flips the flag back.
        EXPECT_EQ(chooseCommand(c.id), 0);
        // Running the command twice restores the flags, so each case starts from the same view.
        EXPECT_EQ(view().viewFlags, before);
    }
    EXPECT_EQ(beeps(), 0);
}

TEST_F(ViewCommands, ZoomCommandsSetTheFrontViewsScaleAndZoom) {
    const Fixed factor = documentScaleFactor(view().document());
    struct Case {
        int16_t id;
        Fixed zoom;  // the view's zoom afterwards (the scale is it times the factor)
    };
    const Case presets[] = {{802, kFixedOne / 2}, {803, 3 * kFixedOne / 4}, {804, kFixedOne}, {805, 2 * kFixedOne}};
    for (const Case& c : presets) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(chooseCommand(c.id), 0);
        EXPECT_EQ(view().zoom, c.zoom);
        EXPECT_EQ(view().scale, FixedMultiply(c.zoom, factor));
        EXPECT_EQ(view().viewFlags & (kViewFitMode | kViewOverviewMode), 0u);
    }
    // Fit in window: zoom 0, the fit mode; the same held (29034) with its modifier.
    for (const int16_t id : {801, 29034}) {
        SCOPED_TRACE(id);
        // Goes back to a fixed zoom before each id. Otherwise the zero zoom and the fit flag left
        // by 801 would let 29034 pass without doing anything.
        chooseCommand(805);
        EXPECT_EQ(chooseCommand(id), 0);
        EXPECT_EQ(view().zoom, 0);
        EXPECT_NE(view().viewFlags & kViewFitMode, 0u);
        EXPECT_EQ(commandModifiers, 0) << "29034's bit ends with its run";
    }
    // The overview, then back to a preset.
    EXPECT_EQ(chooseCommand(806), 0);
    EXPECT_NE(view().viewFlags & kViewOverviewMode, 0u);
    EXPECT_EQ(chooseCommand(804), 0);
    EXPECT_EQ(view().viewFlags & kViewOverviewMode, 0u);
    // Preset 804 has a zoom of one, so the scale is the document's factor itself.
    EXPECT_EQ(view().scale, factor);
    EXPECT_EQ(beeps(), 0);
}

TEST_F(ViewCommands, TheContentToolToggleChoosesTheToolInTheLayoutsView) {
    ScopedStartupFinished started;
    const int16_t savedTool = pendingTool, savedRestore = toolToRestore;
    pendingTool = 0;
    // A value that neither tool in this test uses, so that the change to the content tool can be
    // seen.
    toolToRestore = 5;
    delete runCommand(29032, false);
    EXPECT_EQ(pendingTool, kContentTool);
    EXPECT_EQ(toolToRestore, kContentTool) << "the view's tool change ran";
    delete runCommand(29032, false);
    EXPECT_EQ(pendingTool, 0) << "back to the item tool";
    pendingTool = savedTool;
    toolToRestore = savedRestore;
}

}  // namespace

// A box whose text-box record locks its font takes no font from the font menu.
TEST(FontCommands, ABoxWhoseRecordLocksItsFontKeepsIt) {
    TempFolder folder;
    TestFontService fonts(folder);
    ASSERT_GE(fontService().fontCount(), 3);
    startHookBus();
    initTextBoxPropertyTable();
    FontStory story;
    story.font = 1;
    TextBoxItem box;
    // Held by pointer so that it can be destroyed early, by the reset below, while the box and the
    // story it refers to still exist.
    auto current = std::make_unique<CurrentFontStoryBox>(&box, &story);

    struct Case {
        uint32_t lockWord;
        int32_t status, font;
    };
    // 0x182 is 0x100 + 0x80 + 0x2, the size lock and both kern and track locks without the font's
    // bit 0x1, so the font still changes to 2. With the word 1 the command is refused and font 1
    // stays.
    for (const Case c : {Case{0, 0, 2}, Case{1, kCommandNotAllowed, 1}, Case{0x182, 0, 2}}) {
        SCOPED_TRACE(c.lockWord);
        TextBoxPropertyRecord record{};
        record.words[16] = c.lockWord;
        const int32_t index = appendTextBoxPropertyRecord(&record);
        ASSERT_GT(index, 0);
        box.textBoxPropertyIndex = static_cast<int16_t>(index);
        // Back to font 1 for each case, since an unlocked case leaves font 2 and would hide a
        // command that did nothing.
        story.font = 1;
        CommandRequest request;
        request.commandId = kFontCommandBase + 2;
        dispatchCommand(0, false, &request);
        EXPECT_EQ(request.status, c.status);
        EXPECT_EQ(story.font, c.font);
        const uint16_t at = static_cast<uint16_t>(index);
        EXPECT_EQ(isFontLocked(at), (c.lockWord & 1) != 0);
        EXPECT_EQ(isSizeLocked(at), (c.lockWord & 2) != 0);
        EXPECT_EQ(isKernTrackLocked(at), (c.lockWord & 0x80) != 0);
        EXPECT_EQ(isKernTrackLocked2(at), (c.lockWord & 0x100) != 0);
    }
    // The locks are bits of the record's 32-bit word 16 (bytes 64 to 67), not of the 16-bit
    // word at byte 32.
    TextBoxPropertyRecord halfWords{};
    // Index 8 covers bytes 32 to 35. 0x0183 has all four lock bits set and is written to both
    // halves, so a check that read either half would report a lock.
    halfWords.words[8] = 0x01830183;
    const int32_t other = appendTextBoxPropertyRecord(&halfWords);
    ASSERT_GT(other, 0);
    for (bool (*locked)(uint16_t) : {isFontLocked, isSizeLocked, isKernTrackLocked, isKernTrackLocked2})
        EXPECT_FALSE(locked(static_cast<uint16_t>(other)));
    EXPECT_FALSE(isFontLocked(0x7FFF)) << "no record";
    // Puts the text settings and the current item back before the property table is freed, so the
    // box is no longer current once its record is gone.
    current.reset();
    freeTextBoxPropertyTable();
    EXPECT_FALSE(isFontLocked(1)) << "no table";
    stopHookBus();
}

// Dashes & Stripes (224) runs the dashes-and-stripes dialog.
TEST(CommandSwitch, DashesAndStripesRunsItsDialog) {
    DialogScriptClear();
    DialogLogClear();
    DialogScriptPush({236, {}, 2});
    chooseCommand(224);
    EXPECT_EQ(DialogScriptPending(), 0u);
    // Exactly one dialog ran. With the pending count at 0 this shows that the scripted entry was
    // used and that cancelling did not open another.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].dialogId, 236);
    DialogLogClear();
}
