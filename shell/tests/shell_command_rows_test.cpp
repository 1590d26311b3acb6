// The shell's command rows run through the command chain as a menu choice runs them: the
// open command, the page and layout commands of the front project window, the layout
// dialog's commands and deleting a layout, the new project, and the pages palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "colour/ui/colours_dialog.h"
#include "colour/ui/colours_dialog_state.h"
#include "document/document_operations.h"
#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/document_file_info.h"
#include "document/layout_view.h"
#include "document/print_layout_type.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "modules/hook_bus.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_layout_defaults.h"
#include "document/ui/layout_dialog.h"
#include "document/ui/pages_palette.h"
#include "document/ui/tests/project_window_test_support.h"
#include "document/layout_type_table.h"
#include "document/open/document_file_job.h"
#include "modules/app_preferences.h"
#include "shared/sharing_operations.h"
#include "shared/ui/share_dialog.h"
#include "shared/ui/shared_content_palette.h"
#include "shell/commands/command_objects.h"
#include "shell/commands/run_command.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/menu_bar_window.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "shell/commands/command_switch.h"
#include "shell/commands/main_menus.h"
#include "shell/commands/shell_command_handlers.h"
#include "toolbox/alerts.h"
#include "toolbox/files.h"
#include "toolbox/interface_requests.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/file_dialogs.h"
#include "view/layout_window_proc.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/fixed_math.h"
#include "document/rulers.h"
#include "view/view_zoom.h"
#include "view/split_boxes.h"

namespace {

// Counts by walking the registry's own chain of projects. Without a registry, as after
// stopProjectRegistry, the walk never starts and the count is 0. The tests compare it with a count
// taken before, or with the one project the fixture makes.
size_t projectCount() {
    size_t n = 0;
    for (ProjectObject* p = projectRegistry ? projectRegistry->firstProject() : nullptr; p;
         p = projectRegistry->projectAfter(p))
        ++n;
    return n;
}

// Counts the log since the last AlertLogClear, whoever raised the alert. A test that counts
// therefore clears the log first or relies on its SetUp having done so. The comparison gives 0 or
// 1, which is what gets added.
int32_t countOf(AlertKind kind) {
    int32_t n = 0;
    for (const AlertRecord& r : AlertLog()) n += r.kind == kind;
    return n;
}

// Kind and number must both match: a beep or a question carrying the same message number doesn't
// count as a shown error, and neither does an error with another number.
bool shownError(int32_t message) {
    for (const AlertRecord& r : AlertLog())
        if (r.kind == AlertKind::error && r.message == message) return true;
    return false;
}

// Each test starts with the project "Rows" holding three layouts, its window active in the MDI
// client and the first layout both shown and current. Some commands go by the front window and
// others by the current document, so the fixture sets both to the same layout before a command is
// chosen.
class ShellCommandRows : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        makeFrame();
        // The print layout type is installed before the first project is made and removed only
        // after the registry has stopped, so it is there for as long as a layout of the test
        // exists.
        installPrintLayoutType();
        // The tests run on zero-filled preferences of their own. That is why the delete question
        // is asked at first and why the pages palette bit starts clear; a byte left over from
        // another test would change both results.
        preferences = HandleNewClear(kAppPreferencesSize);
        savedPreferences = appPreferences();
        setAppPreferences(preferences);
        project = newProject("Rows");
        for (const char* name : {"First", "Second", "Third"}) layouts.push_back(addLayout(project, name));
        ProjectWindowObject* made = nullptr;
        const uint8_t hidden = 0;
        window = openProjectWindow(project, &hidden, nullptr, &made);
        object = made;
        ShowWindow(window, SW_SHOW);  // as the program shows a project window it opened
        // The window is shown first and then told its layout. The tests read the result back
        // through object, which openProjectWindow fills in, so object belongs to the window and is
        // not freed here.
        object->layoutWindow().showLayout(layouts[0]);
        // Activating the window settles which one is in front, and the next call settles the
        // current document. With only one of them done, a layout command and a command on the
        // current layout could act on different layouts.
        SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(window), 0);
        switchToDocumentIndex(layouts[0]);
        // The logs are cleared last, so what opening the project and window put into them is not
        // counted by a test that expects no beep or no refresh request.
        AlertLogClear();
        InterfaceRequestLogClear();
    }
    void TearDown() override {
        // The palette goes first, while the project it was opened on and the preferences that hold
        // its shown bit are still in place.
        if (pagesPaletteShown()) hidePagesPalette();
        // The responders set by the tests capture locals by reference, and those locals are gone
        // once the test body has returned. Taking the responders away before the rest of the
        // teardown means no later alert or file dialog can call into them.
        AlertSetResponder(nullptr);
        FileDialogSetResponder(nullptr);
        DialogScriptClear();
        // The current document is left before the registry stops, so the current index doesn't go
        // on naming a layout of a project that has ended.
        switchToDocumentIndex(kNoDocument);
        stopProjectRegistry();
        removePrintLayoutType();
        presetTable().clear();
        // The earlier preferences come back before the test's handle is disposed. In the other
        // order the program's preferences would name a freed handle for a moment.
        setAppPreferences(savedPreferences);
        HandleDispose(preferences);
        AlertLogClear();
        InterfaceRequestLogClear();
        WindowedProjectTest::TearDown();
    }
    DocumentIndex shownLayout() { return object->layoutWindow().shownLayout(); }
    // The shown window of a second project of one layout, showing it.
    HWND secondProjectWindow() {
        // The helper shows the new window but sends no activation. A test that depends on which
        // window is in front sends WM_MDIACTIVATE itself afterwards. The second project is ended
        // with the registry in TearDown.
        ProjectObject* other = newProject("Other");
        const DocumentIndex only = addLayout(other, "Only");
        ProjectWindowObject* made = nullptr;
        const uint8_t hidden = 0;
        const HWND second = openProjectWindow(other, &hidden, nullptr, &made);
        ShowWindow(second, SW_SHOW);
        made->layoutWindow().showLayout(only);
        return second;
    }
    // Counts the layouts of "Rows" only; a layout added to a second project doesn't change it.
    size_t layoutCount() { return project->layoutRecords().size(); }

    // Both scoped members are built with the fixture object, before SetUp runs, and end after
    // TearDown. What they set therefore covers the making and the closing of the projects too.
    ScopedLayoutDefaults defaults;
    ScopedStartupFinished started;
    // preferences is owned by the fixture and disposed in TearDown. savedPreferences is only
    // borrowed, to be put back, and must not be disposed here.
    Handle preferences, savedPreferences;
    ProjectObject* project = nullptr;
    // In the order the layouts were added, so layouts[0] is "First". The tests use the positions
    // as the order in which the layout commands walk.
    std::vector<DocumentIndex> layouts;
    HWND window = 0;
    ProjectWindowObject* object = nullptr;
};

TEST_F(ShellCommandRows, TheLayoutCommandsWalkTheFrontWindowsLayoutsWithoutWrapping) {
    struct Case {
        int16_t id;
        int shown;  // the layout shown afterwards
    };
    // The cases run as one walk, each starting where the one before ended: 708 goes back and stays
    // at 0, 709 goes on to 1 and 2 and then stays at 2, 708 returns to 1, 711 jumps to the last
    // and 710 to the first. Reordering them changes the expected values.
    const Case cases[] = {{708, 0}, {709, 1}, {709, 2}, {709, 2}, {708, 1}, {711, 2}, {710, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(chooseCommand(c.id), 0);
        EXPECT_EQ(shownLayout(), layouts[c.shown]);
        // The current index can carry kTemporarySwitchBit beside the document's number. The bit is
        // masked off, since only the number has to match the layout shown.
        EXPECT_EQ(currentDocumentIndex & ~kTemporarySwitchBit, layouts[c.shown]);
    }
    // Running into either end of the list is silent: the walk tried it twice, once at the first
    // layout and once at the last.
    EXPECT_EQ(countOf(AlertKind::beep), 0);
}

TEST_F(ShellCommandRows, ThePageCommandsScrollTheFrontViewPageByPage) {
    giveSpreads(record(layouts[0]), {1}, {1, 1, 1, 1, 1, 1, 1, 1});
    LayoutView& view = *layoutViewOfWindow(window);
    // One row of the view is the step of the page commands. All expected positions are multiples
    // of it, so the test doesn't depend on the page size or the zoom.
    const int32_t pitch = view.rowHeight;
    ASSERT_GT(pitch, 0);
    const int32_t limit = verticalScrollLimitOf(view);
    // The steps below reach 2 * pitch. With a limit under that they would be cut short by the
    // limit, and the test would no longer show that one command moves one page.
    ASSERT_GE(limit, 3 * pitch);
    struct Case {
        int16_t id;
        int32_t scroll;
    };
    const Case cases[] = {
        {608, 0},         // no page before the first
        {609, pitch},     {609, 2 * pitch}, {608, pitch},
        {611, std::min(7 * pitch, limit)},  // the last page, within the limit
        {609, std::min(7 * pitch, limit)},  // no page after the last
        {610, 0},
    };
    // The scroll position carries over from case to case: 0, pitch, 2 * pitch, back to pitch, then
    // the last page. Eight pages put that page at 7 * pitch; were the limit 5.5 * pitch, the view
    // would stop there, and the next 609 would leave it in the same place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(chooseCommand(c.id), 0);
        EXPECT_EQ(view.verticalScroll, c.scroll);
    }
}

TEST_F(ShellCommandRows, NewAndDuplicateLayoutsComeFromTheLayoutDialog) {
    // A script entry names the dialog it answers, what to do inside it and the item that ends it.
    // The counts below show that ending with 1 goes through and ending with 2 cancels. The entry
    // has to be pushed before the command, because the dialog runs inside chooseCommand.
    DialogScriptPush({kLayoutDialogId, [] {}, 1});
    EXPECT_EQ(chooseCommand(701), 0);
    EXPECT_EQ(layoutCount(), 4u) << "a new layout";
    DialogScriptPush({kLayoutDialogId, [] {}, 1});
    EXPECT_EQ(chooseCommand(702), 0);
    EXPECT_EQ(layoutCount(), 5u) << "a duplicate of the current layout";
    DialogScriptPush({kLayoutDialogId, [] {}, 2});
    EXPECT_EQ(chooseCommand(705), 0);
    EXPECT_EQ(layoutCount(), 5u) << "the properties, cancelled";
    // An empty queue proves that each of the three commands really opened the layout dialog.
    // Without this check, a cancelled properties command would look the same as one that did
    // nothing.
    EXPECT_EQ(DialogScriptPending(), 0u);
}

TEST_F(ShellCommandRows, DeletingALayoutAsksUnlessTheUserSaidNotTo) {
    std::string asked;
    // The responder reads this variable through its capture, so changing it between two commands
    // changes the user's answer without setting a new responder.
    int16_t answer = 2;
    AlertSetResponder([&](const AlertRecord& r) {
        EXPECT_EQ(r.alertId, kDeleteLayoutAlert);
        asked = r.text;
        return answer;
    });
    EXPECT_EQ(chooseCommand(703), 0);
    EXPECT_EQ(layoutCount(), 3u) << "cancelled";
    EXPECT_EQ(countOf(AlertKind::alert), 1);

    answer = 1;  // delete, and ask no more
    EXPECT_EQ(chooseCommand(703), 0);
    EXPECT_EQ(layoutCount(), 2u);
    // Answer 1 does two things: it deletes the layout and sets this bit in the preferences. The
    // fixture's zeroed preferences had it clear, so the bit must come from this command.
    EXPECT_TRUE(appPreferenceByte(kPrefAskDeleteLayoutByte) & kPrefDontAskDeleteLayoutBit);

    // Cleared so that the count of 0 below speaks of the coming deletions alone; the log still
    // held the two questions asked before.
    AlertLogClear();
    switchWindowLayout(kNoDocument, 1, true);
    EXPECT_EQ(chooseCommand(703), 0);
    EXPECT_EQ(layoutCount(), 1u) << "deleted without a question";
    EXPECT_EQ(countOf(AlertKind::alert), 0);
    // With one layout left the command still reports 0, but the layout stays. A project of this
    // test is never brought down to no layouts by the command.
    EXPECT_EQ(chooseCommand(703), 0);
    EXPECT_EQ(layoutCount(), 1u) << "the last layout stays";
}

// A hook handler that vetoes. The refusal travels in the block's answer field, set to 0; the
// returned 0 only says that the handler itself ran without an error.
int32_t refuseProjectChange(void* block) {
    static_cast<ProjectValueBlock*>(block)->answer = 0;
    return 0;
}

TEST_F(ShellCommandRows, ALayoutTheModulesOrTheProjectKeepIsNotOfferedForDeletion) {
    int32_t asked = 0;
    // The responder counts the questions. Its answer 0 lets the deletion go ahead, as the last
    // step of the test shows, so the layouts kept before that are kept by the hook and the lock
    // and not by a cancelled question.
    AlertSetResponder([&](const AlertRecord&) {
        ++asked;
        return int16_t{0};
    });
    uint16_t handle = 0;
    registerHookHandler(kHookMayChangeProjectValue, refuseProjectChange, kHookModeInTurn, kHookPriorityFirst, &handle);
    EXPECT_EQ(chooseCommand(703), 0);
    // Taken out right after the one command it is meant for. Left in place, it would also refuse
    // the deletion under the lock and the last one, and would outlive the test.
    unregisterHookHandler(kHookMayChangeProjectValue, handle);
    EXPECT_EQ(layoutCount(), 3u);
    EXPECT_EQ(asked, 0) << "the modules are asked before the user";

    // The lock is set around the single command and lifted before the checks, so the last deletion
    // below meets a project that can change.
    project->registry.setLocked(true);
    EXPECT_EQ(chooseCommand(703), 0);
    project->registry.setLocked(false);
    EXPECT_EQ(layoutCount(), 3u) << "a locked project";
    EXPECT_EQ(asked, 0);

    // The control run: the same command with neither hook nor lock asks once and deletes. It shows
    // that the two refusals above came from what was set up for them.
    EXPECT_EQ(chooseCommand(703), 0);
    EXPECT_EQ(layoutCount(), 2u);
    EXPECT_EQ(asked, 1);
}

TEST_F(ShellCommandRows, ThePagesPaletteCommandShowsAndHidesIt) {
    // One command id serves for both directions. The first run must show the palette and the
    // second hide it, and each time the preference bit has to follow, since it is what remembers
    // the state.
    EXPECT_EQ(chooseCommand(3211), 0);
    EXPECT_TRUE(pagesPaletteShown());
    EXPECT_TRUE(appPreferenceByte(kPrefPagesPaletteByte) & kPrefPagesPaletteBit);
    EXPECT_EQ(chooseCommand(3211), 0);
    EXPECT_FALSE(pagesPaletteShown());
    EXPECT_FALSE(appPreferenceByte(kPrefPagesPaletteByte) & kPrefPagesPaletteBit);
}

TEST_F(ShellCommandRows, TheOpenCommandOpensOnlyWhatIsADocument) {
    const std::string book = tempPath("open_book.gly"), text = tempPath("open_text.gly"), tiny = tempPath("open_tiny.gly");
    // The bytes are written with their length, so zero bytes in a header reach the file. An ASSERT
    // inside the lambda leaves only the lambda; the test itself goes on.
    auto write = [](const std::string& path, const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    // A book's header: format 'D', little-endian, the signature and the kind 'BK'.
    write(book, std::string("\x44\0IIVKW3BK\0\0\0\0\0\0", 16) + std::string(64, '\0'));
    // The letter is 48 bytes, well over the 16 of a header, so it is refused for what it says and
    // not for its length. The three bytes of the next file are refused for the length.
    write(text, "This is a letter, not a document of the program.");
    write(tiny, "abc");
    std::string chosen;
    // The responder stands for the person in the open dialog. An empty path is returned as false,
    // a cancelled dialog; any other path is handed over as the chosen file.
    FileDialogSetResponder([&](FileDialogKind kind, const std::string&, const std::string&, std::string* out) {
        EXPECT_EQ(kind, FileDialogKind::open);
        *out = chosen;
        return !chosen.empty();
    });
    struct Case {
        const std::string* path;
        int32_t error;  // the message shown, 0 for none
        int32_t beeps;
    };
    const std::string none, folder = ::testing::TempDir();
    // Cancelling and choosing a folder pass in silence. The book's header is recognised, and that
    // ends in a beep without an error. The letter gives message 69, and the short file gives the
    // end-of-file error itself as its message.
    const Case cases[] = {{&none, 0, 0}, {&folder, 0, 0}, {&book, 0, 1}, {&text, 69, 0}, {&tiny, eofErr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path);
        // Both logs are cleared per case, because the counts are exact: one error left from the
        // letter would fail the next case.
        AlertLogClear();
        InterfaceRequestLogClear();
        chosen = *c.path;
        EXPECT_EQ(chooseCommand(102), 0);
        EXPECT_EQ(countOf(AlertKind::error), c.error ? 1 : 0);
        if (c.error) {
            EXPECT_TRUE(shownError(c.error));
        }
        EXPECT_EQ(countOf(AlertKind::beep), c.beeps);
        EXPECT_EQ(layoutCount(), 3u);
        bool refreshed = false;
        // The refresh is looked for after each case, the cancelled dialog included. The requests
        // may hold other kinds as well, so one match anywhere in the log is enough.
        for (const InterfaceRequest& r : InterfaceRequestLog()) refreshed |= r.kind == InterfaceRequestKind::measurements;
        EXPECT_TRUE(refreshed) << "the open command refreshes the measurements in every case";
    }
    for (const std::string* path : {&book, &text, &tiny}) removeTempFile(*path);
}

// Needs no project or window, so it is a plain test. It covers the three ways a header can fail to
// be read, too short, wrong contents and no file, and the two byte orders that succeed.
TEST(ReadFileKindWord, RefusesShortAndOddFilesAndReadsEitherByteOrder) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
        uint16_t kind;  // 0xFFFF: left as it was
    };
    // The literals hold zero bytes, so their length is given; without it the strings would end at
    // the first zero. The kind is stored as 'BK' after II and as 'KB' after MM: bytes 42 4B read
    // little-endian and 4B 42 read big-endian both give 0x4B42. The case with 15 bytes is one
    // short of a full header.
    const Case cases[] = {
        {"little", std::string("\x44\0IIVKW3BK\0\0\0\0\0\0", 16), 0, kBookFileKind},
        {"big", std::string("\0\x44MMVKW3KB\0\0\0\0\0\0", 16) + std::string(40, '\0'), 0, kBookFileKind},
        {"fifteen bytes", std::string("\x44\0IIVKW3BK\0\0\0\0\0", 15), eofErr, 0xFFFF},
        {"empty", std::string(), eofErr, 0xFFFF},
        {"odd byte order", std::string("\x44\0IMVKW3BK\0\0\0\0\0\0", 16), kBadHeaderCode, 0xFFFF},
        {"text", "This is a letter, not a document of the program.", kBadHeaderCode, 0xFFFF},
    };
    const std::string path = tempPath("kind_word.gly");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        FileSpec file;
        ASSERT_EQ(FileSpecFromPath(path.c_str(), &file), noErr);
        // A value that no case expects from a good read. If a failing read stored anything, the
        // comparison below would see that 0xFFFF is gone.
        uint16_t kind = 0xFFFF;
        EXPECT_EQ(readFileKindWord(file, &kind), c.result);
        EXPECT_EQ(kind, c.kind);
    }
    removeTempFile(path);
    FileSpec missing;
    // A path whose file was just removed still makes a file specification; it is the reading that
    // has to fail. The exact error is left open, and only a result other than 0 is asked for.
    ASSERT_EQ(FileSpecFromPath(path.c_str(), &missing), noErr);
    uint16_t kind = 0xFFFF;
    EXPECT_NE(readFileKindWord(missing, &kind), 0) << "a file that is gone";
    EXPECT_EQ(kind, 0xFFFF);
}

// WM_CLOSE is answered here and not passed on, because DefWindowProcA would destroy the window.
// The other messages get their default treatment, so the window behaves normally otherwise.
LRESULT refusingClose(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return message == WM_CLOSE ? 1 : DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ShellCommandRows, CloseAllClosesTheClientsWindowsUntilOneRefuses) {
    const HWND second = secondProjectWindow();
    ASSERT_NE(second, 0u);
    // A window that refuses to close, in front: nothing behind it is asked.
    WindowClass c;
    c.proc = refusingClose;
    c.className = "RefusingClose";
    RegisterClassA(&c);
    const HWND refusing = CreateWindowExA(0, "RefusingClose", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, mdiClientWindow, 0, 0, nullptr);
    // Close All works from the front, so the refusing window has to be the first child of the
    // client. The next check makes sure of it; with the window further back, others would already
    // be closed when the refusal comes.
    BringWindowToTop(refusing);
    ASSERT_EQ(GetWindow(mdiClientWindow, GW_CHILD), refusing);
    // The command still reports 0 when a window refuses. What shows the refusal is that all three
    // windows are left, also the two project windows that would have agreed to close.
    EXPECT_EQ(chooseCommand(3207), 0);
    EXPECT_TRUE(IsWindow(refusing));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindow(second));
    // DestroyWindow sends no WM_CLOSE, so the refusing procedure can't stop it. With that window
    // gone the same command reaches both project windows.
    DestroyWindow(refusing);
    EXPECT_EQ(chooseCommand(3207), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(ShellCommandRows, TheWindowCommandsTileAndCascadeTheProjectWindows) {
    const HWND second = secondProjectWindow();
    SysRect area;
    GetClientRect(mdiClientWindow, &area);
    // Measures the outer size of a window, not its client area, since that is what tiling and
    // cascading set.
    const auto size = [](HWND w) {
        SysRect r;
        GetWindowRect(w, &r);
        return std::pair<int32_t, int32_t>{r.right - r.left, r.bottom - r.top};
    };
    struct Case {
        int16_t id;
        std::pair<int32_t, int32_t> each;  // the size of each window
    };
    // The expected sizes follow from the client area with two windows open. For an area of 800 by
    // 600, 3203 gives each 800 by 300 (one above the other), 3204 gives 400 by 600 (side by side)
    // and 3205 gives 600 by 450, three quarters each way.
    const Case cases[] = {
        {3203, {area.right, area.bottom / 2}},
        {3204, {area.right / 2, area.bottom}},
        {3205, {area.right * 3 / 4, area.bottom * 3 / 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(chooseCommand(c.id), 0);
        EXPECT_EQ(size(window), c.each);
        EXPECT_EQ(size(second), c.each);
    }
    // 3206 is about minimised windows, so one is made first. After the command it has to have the
    // size of an icon in the client.
    ShowWindow(second, SW_MINIMIZE);
    EXPECT_EQ(chooseCommand(3206), 0);
    EXPECT_EQ(size(second), (std::pair<int32_t, int32_t>{kMdiIconWidth, kMdiIconHeight}));
}

TEST_F(ShellCommandRows, HeldModifiersZoomEveryWindowAgainAfterTilingOrCascading) {
    const HWND second = secondProjectWindow();
    // Opening the second window may have changed which one is in front. The first is activated
    // again and its handle kept, so the loop can check that tiling and zooming both windows never
    // changes the front one.
    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(window), 0);
    const HWND front = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0));
    ASSERT_NE(front, 0u);
    LayoutView* views[] = {layoutViewOfWindow(window), layoutViewOfWindow(second)};
    ASSERT_NE(views[0], nullptr);
    ASSERT_NE(views[1], nullptr);
    // savedZoomValue is shared by the whole program. The test changes it by choosing a preset, so
    // it is kept here and put back at the end.
    const Fixed savedZoom = savedZoomValue;
    // The saved zoom is the preset last chosen: 200 %.
    EXPECT_EQ(chooseCommand(805), 0);
    EXPECT_EQ(savedZoomValue, 2 * kFixedOne);
    // Both views go to 150 %, away from the saved 200 % and out of any fit or overview. A rezoom
    // to the saved value is then visible, and so is a view that was wrongly left alone.
    for (LayoutView* view : views) scrollViewToRect(*view, 3 * kFixedOne / 2, kAnchorPage, nullptr);
    // The commands are chosen as the person chooses them: a menu pick (the window's command
    // message) with the keys held, or a key of the menu bar (Control and F5 for cascade).
    const HWND bar = MenuBarWindowCreate(frameWindow, mainMenuBar, MenuBarOwner{{}, [](uint16_t id) {
                                             // What the menu bar picks goes down the same path as
                                             // any other choice. Its two keys, F5 with Control and
                                             // F5 with Control and Alt, both mean 3205; what
                                             // differs is only the keys held, which the command
                                             // reads afterwards.
                                             chooseCommand(static_cast<int16_t>(id));
                                         }, {}},
                                         {{VK_F1 + 4, kModControl, 3205}, {VK_F1 + 4, kModControl | kModAlt, 3205}});
    ASSERT_TRUE(bar);
    // Packs the held keys as the input event that travels with a queued message. The command takes
    // its modifiers from that message, so nothing has to be set globally beforehand.
    auto held = [](uint8_t keys) {
        InputEvent e;
        e.modifiers = keys;
        return std::optional<InputEvent>(e);
    };
    struct Case {
        int16_t id;
        uint8_t keys;       // Shift, Control, Alt of the input timeline
        bool byKey;         // chosen by the menu bar's key, else picked from a menu
        uint32_t modeFlag;  // the display mode each view is in afterwards
        Fixed zoom;         // -1: not changed, -2: the overview's own
    };
    // Read as a table: no key or Shift leaves the zoom alone, Control fits each window, Alt goes
    // to the overview, and Control with Alt returns to the saved 200 %. The key cases show that
    // the Control of Control+F5 counts as held too, so the cascade also fits. The last case
    // catches modifiers left over from the one before.
    const Case cases[] = {
        {3203, 0, false, 0, -1},
        {3203, kModShift, false, 0, -1},
        {3204, kModControl, false, kViewFitMode, 0},
        {3205, kModAlt, false, kViewOverviewMode, -2},
        {3203, kModControl | kModAlt, false, 0, 2 * kFixedOne},
        {3205, kModControl, true, kViewFitMode, 0},
        {3205, kModControl | kModAlt, true, 0, 2 * kFixedOne},
        // Nothing held: the keys of the choice before reach no later command.
        {3204, 0, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " with " << int(c.keys) << (c.byKey ? " by key" : " from a menu"));
        // Taken before the command, since -1 in the table means the zoom each view had at that
        // moment, which depends on the cases already run.
        std::vector<Fixed> zooms;
        for (LayoutView* view : views) zooms.push_back(view->zoom);
        // Reset for each case. The check at the end of the loop then tells what this choice set: 1
        // with Alt held, else 0.
        commandSourceFlag = 0;
        if (c.byKey) {
            EXPECT_TRUE(MenuBarFilterMessage(
                QueuedMessage{window, c.keys & kModAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, VK_F1 + 4, 0, 0, {}, held(c.keys)}));
        } else {
            // The pick is delivered as the window's WM_COMMAND and dispatched directly, with no
            // menu drawn. The held keys go in the message's last field.
            const QueuedMessage pick{window, WM_COMMAND, static_cast<WPARAM>(c.id), 0, 0, {}, held(c.keys)};
            DispatchMessageA(&pick);
        }
        EXPECT_EQ(commandModifiers, 0) << "the keys of the choice end with its command";
        for (size_t i = 0; i < 2; ++i) {
            // Only the two mode bits are compared. The other view flags are none of this test's
            // business and may differ.
            EXPECT_EQ(views[i]->viewFlags & (kViewFitMode | kViewOverviewMode), c.modeFlag) << i;
            if (c.zoom != -2) {
                EXPECT_EQ(views[i]->zoom, c.zoom == -1 ? zooms[i] : c.zoom) << i;
            }
            if (c.zoom > 0) {
                // A view's scale is its zoom times the document's own scale factor. It is checked
                // where a real zoom is expected, because the zoom field alone could be set without
                // the view being drawn at it.
                EXPECT_EQ(views[i]->scale, FixedMultiply(c.zoom, documentScaleFactor(views[i]->document())));
            }
        }
        EXPECT_EQ(static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)), front)
            << "the front window stays in front";
        EXPECT_EQ(commandSourceFlag, (c.keys & kModAlt) ? 1 : 0);
    }
    // A window showing a master page keeps its zoom in the overview.
    views[1]->setShowsMasterPages(true);
    // The last case left both views at no special mode, so a change of this scale can only come
    // from the cascade that follows. The first view is the control: it does go to the overview.
    const Fixed scale = views[1]->scale;
    const QueuedMessage cascade{window, WM_COMMAND, 3205, 0, 0, {}, held(kModAlt)};
    DispatchMessageA(&cascade);
    EXPECT_EQ(views[1]->scale, scale);
    EXPECT_EQ(views[1]->viewFlags & kViewOverviewMode, 0u);
    EXPECT_NE(views[0]->viewFlags & kViewOverviewMode, 0u);
    // The view, the saved zoom and the source flag are put back by hand, since the latter two are
    // program-wide and the fixture doesn't reset them.
    views[1]->setShowsMasterPages(false);
    savedZoomValue = savedZoom;
    commandSourceFlag = 0;
}

// Fit in window held (29034) sets its modifier bit for its own run only: a later cascade
// with no key held rezooms nothing.
TEST_F(ShellCommandRows, TheFitHeldCommandLeavesNoModifierForTheNextCommand) {
    const HWND second = secondProjectWindow();
    LayoutView* other = layoutViewOfWindow(second);
    ASSERT_NE(other, nullptr);
    // The second view stands at 150 % and out of any mode. If the held-fit bit leaked into the
    // cascade, this view would be fitted, and its zoom or its flags would change.
    scrollViewToRect(*other, 3 * kFixedOne / 2, kAnchorPage, nullptr);
    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(window), 0);
    const Fixed zoom = other->zoom;
    EXPECT_EQ(chooseCommand(29034), 0);
    EXPECT_EQ(commandModifiers, 0);
    EXPECT_EQ(chooseCommand(3205), 0);
    EXPECT_EQ(other->zoom, zoom) << "the other window was not zoomed again";
    EXPECT_EQ(other->viewFlags & (kViewFitMode | kViewOverviewMode), 0u);
    // Run by itself, as a module runs it, it gives back the byte it found too.
    commandModifiers = kRezoomFitModifier;
    // The byte starts with the fit bit set, not at 0, so the check can tell restoring from
    // clearing: a command that simply zeroed the byte would pass the first part of this test and
    // fail here.
    runCommand(29034, false);
    EXPECT_EQ(commandModifiers, kRezoomFitModifier);
    commandModifiers = 0;
    commandSourceFlag = 0;
}

TEST_F(ShellCommandRows, ThePageMenuListsTheFrontWindowsLayoutsAndShowsTheChosenOne) {
    // The menus are built once, and it is the refresh that fills the lists from the front window.
    // Reading the list before the refresh would find no layouts in it.
    MenuBarReset();
    buildMainMenus();
    refreshMainMenuStates();
    const HMENU list = layoutListMenu();
    ASSERT_NE(list, 0u);
    // The Page menu's own items, a separator, then the layouts.
    int32_t own = 0;
    for (const MainMenu& menu : mainMenus())
        if (std::string(menu.title) == "Page") own = static_cast<int32_t>(menu.items.size());
    // With own items in the Page menu, position own is the separator and own + 1 + i is layout i.
    // Three layouts therefore make own + 4 entries.
    ASSERT_EQ(MenuBarItemCount(list), own + 1 + 3);
    const char* names[] = {"First", "Second", "Third"};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const uint16_t id = MenuBarItemAt(list, own + 1 + i);
        EXPECT_EQ(id, kFirstLayoutListCommand + i);
        std::string text;
        ASSERT_TRUE(MenuBarItemText(list, id, &text));
        EXPECT_EQ(text, names[i]);
        int64_t data = -1;
        ASSERT_TRUE(GetMenuItemData(mainMenuBar, id, &data));
        // The item's data holds the document index of the layout. The command goes by this data
        // and not by the name, so two layouts of the same name would still be told apart.
        EXPECT_EQ(data, layouts[static_cast<size_t>(i)]);
        EXPECT_EQ((GetMenuState(mainMenuBar, id) & MF_CHECKED) != 0, i == 0) << "the shown layout is checked";
    }
    // Chosen, an item shows its layout in the front window; the list follows.
    EXPECT_EQ(chooseCommand(kFirstLayoutListCommand + 2), 0);
    EXPECT_EQ(object->layoutWindow().shownLayout(), layouts[2]);
    refreshMainMenuStates();
    // The refresh replaces the layout rows. Had it added them again, the count would be three
    // higher and the old check mark would still be there.
    EXPECT_EQ(MenuBarItemCount(list), own + 1 + 3) << "listed again, not added";
    EXPECT_NE(GetMenuState(mainMenuBar, kFirstLayoutListCommand + 2) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(mainMenuBar, kFirstLayoutListCommand) & MF_CHECKED, 0u);
    // A layout added appears; an id past the list does nothing, the last one of the range
    // too, and the one past the range is no row of the list.
    layouts.push_back(addLayout(project, "Fourth"));
    EXPECT_EQ(object->layoutWindow().shownLayout(), layouts[3]) << "the front window shows a layout added";
    // Choosing the third layout moves the window off the newly added one, so the ids past the list
    // that follow have a known layout to leave in place.
    EXPECT_EQ(chooseCommand(kFirstLayoutListCommand + 2), 0);
    refreshMainMenuStates();
    EXPECT_EQ(MenuBarItemCount(list), own + 1 + 4);
    // Starts at -1 so that the 0 checked afterwards must have been written by the run. The run may
    // also return a command object, which the caller owns; delete takes a null pointer as well.
    int32_t status = -1;
    delete runCommandWithStatus(kFirstLayoutListCommand + 9, false, &status);
    EXPECT_EQ(status, 0);
    delete runCommandWithStatus(kLastLayoutListCommand, false, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object->layoutWindow().shownLayout(), layouts[2]);
    ASSERT_NE(commandRowOf(kLastLayoutListCommand), nullptr);
    // The id after the range may belong to another command or to none. Either is right, as long as
    // it isn't handled as a layout row.
    const CommandRow* past = commandRowOf(kLastLayoutListCommand + 1);
    EXPECT_TRUE(!past || std::string(past->name) != "windowListCommand");
    EXPECT_EQ(chooseCommand(kFirstLayoutListCommand + 3), 0);
    EXPECT_EQ(object->layoutWindow().shownLayout(), layouts[3]);
    // A list left from this window names none of the layouts of another project's window
    // come to the front: it keeps the layout it shows.
    const HWND second = secondProjectWindow();
    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(second), 0);
    ASSERT_EQ(frontProjectWindow(true), second);
    // The menus are not refreshed after the switch, so their items still hold the layouts of
    // "Rows" while the window of "Other" is in front. A command that trusted the data alone would
    // show a foreign layout in this window.
    const DocumentIndex secondShown = windowObjectOf(second)->layoutWindow().shownLayout();
    delete runCommandWithStatus(kFirstLayoutListCommand + 1, false, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(windowObjectOf(second)->layoutWindow().shownLayout(), secondShown);
    MenuBarReset();
}

TEST_F(ShellCommandRows, MaximiseFlipsTheFrontWindowBetweenMaximisedAndRestored) {
    // The toggle is only meaningful from a known state, so the test stops here if the window is
    // maximised already.
    ASSERT_FALSE(IsZoomed(window));
    EXPECT_EQ(chooseCommand(29036), 0);
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_EQ(chooseCommand(29036), 0);
    EXPECT_FALSE(IsZoomed(window));
}

TEST_F(ShellCommandRows, TheColoursCommandRunsTheColoursDialog) {
    // The dialog is ended with Cancel, so no colour is changed. The empty script queue and the
    // last log entry prove that it was this dialog that ran.
    DialogScriptPush({kColoursDialog, [] {}, kColoursCancelButton});
    EXPECT_EQ(chooseCommand(221), 0);
    EXPECT_EQ(DialogScriptPending(), 0u);
    ASSERT_FALSE(DialogLog().empty());
    EXPECT_EQ(DialogLog().back().dialogId, kColoursDialog);
}

TEST_F(ShellCommandRows, CloseClosesTheActiveWindowAndQuitClosesTheFrame) {
    // Run interactively, the command comes back as an object owned by the caller. Deleting it
    // unexecuted must leave the window open; it is chooseCommand below that carries the closing
    // out.
    CommandObject* later = runCommand(104, true);
    EXPECT_NE(later, nullptr) << "run interactively, the command waits to be executed";
    EXPECT_TRUE(IsWindow(window));
    delete later;
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(chooseCommand(104), 0);
    EXPECT_FALSE(IsWindow(window));
    // Kept in a local, so the last check asks about the window that was the frame and doesn't
    // depend on what the global holds after quitting.
    const HWND frame = frameWindow;
    EXPECT_EQ(chooseCommand(120), 0);
    EXPECT_FALSE(IsWindow(frame));
}

// The record and the earlier procedure live outside the test because a window procedure is a plain
// function and can't capture anything.
std::vector<WPARAM> hostCommands;
WindowProc hostPrevious = nullptr;
// Notes the WM_COMMAND parameters and then passes every message on to the procedure that was there
// before, so the MDI client goes on working while it is watched.
LRESULT recordHostCommands(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) hostCommands.push_back(wParam);
    return CallWindowProcA(hostPrevious, window, message, wParam, lParam);
}

TEST_F(ShellCommandRows, CutCopyAndClearGoToAFrameThatHostsTheDocumentsAsItsOwn) {
    // The project windows lie in the MDI client: as the host frame it takes the commands.
    hostFrameWindow = mdiClientWindow;
    // Emptied first, as the list outlives a single test. The three commands below are then the
    // only entries in it.
    hostCommands.clear();
    hostPrevious = reinterpret_cast<WindowProc>(
        SetWindowLongPtrA(mdiClientWindow, GWL_WNDPROC, reinterpret_cast<intptr_t>(&recordHostCommands)));
    // Tells the two paths apart: a command done by the program asks for the measurements to be
    // refreshed, a command handed to the host frame does not.
    const auto refreshed = [] {
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == InterfaceRequestKind::measurements) return true;
        return false;
    };
    for (const int16_t id : {204, 205, 209}) {
        InterfaceRequestLogClear();
        EXPECT_EQ(chooseCommand(id), 0) << id;
        EXPECT_FALSE(refreshed()) << id << ": the host frame only is sent the command";
    }
    // The client gets its own procedure back, and the host is unset before the second round.
    // Without that the same three ids would go to the host again.
    SetWindowLongPtrA(mdiClientWindow, GWL_WNDPROC, reinterpret_cast<intptr_t>(hostPrevious));
    hostFrameWindow = 0;
    // The parameter has the command id in its low word and 1 in its high word, the form WM_COMMAND
    // has for an accelerator: 0x100CC is 0x10000 + 204, 0x100CD is 205 and 0x100D1 is 209.
    EXPECT_EQ(hostCommands, (std::vector<WPARAM>{0x100CC, 0x100CD, 0x100D1}));
    for (const int16_t id : {204, 205, 209}) {
        InterfaceRequestLogClear();
        EXPECT_EQ(chooseCommand(id), 0) << id;
        EXPECT_TRUE(refreshed()) << id << ": done here, the measurements follow";
    }
    // Still three: the second round sent nothing to the host.
    EXPECT_EQ(hostCommands.size(), 3u);
}

TEST_F(ShellCommandRows, ANewProjectComesFromTheLayoutDialog) {
    // Compared with a count taken here, so the fixture's own project doesn't matter. The confirmed
    // dialog adds one project, the cancelled one none.
    const size_t before = projectCount();
    DialogScriptPush({kLayoutDialogId, [] {}, 1});
    EXPECT_EQ(chooseCommand(2701), 0);
    EXPECT_EQ(projectCount(), before + 1);
    DialogScriptPush({kLayoutDialogId, [] {}, 2});
    EXPECT_EQ(chooseCommand(2701), 0);
    EXPECT_EQ(projectCount(), before + 1) << "cancelled";
}

}  // namespace

#include "document/document_table.h"
#include "items/current_item.h"
#include "undo/undo_entries.h"
#include "text/editing/text_selection.h"
#include "toolbox/clipboard.h"
#include "undo/box_contents.h"
#include "items/item_copy.h"
#include "items/item_paste.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/item_record_forms.h"
#include "items/group_item.h"
#include "items/item_stories.h"
#include "undo/undo_stack.h"
#include "shared/tests/shared_fixture.h"
#include "items/item_geometry_services.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "undo/undo_commands.h"
#include "undo/undo_history.h"
#include "items/line_frame_geometry.h"
#include "document/modified_state.h"
#include "text/stories/story_attributes.h"
#include "resources/resource_records.h"
#include "resources/resource_list.h"
#include "geometry/dash_stripe_record.h"
#include "document/document_model.h"
#include "resources/resource_tables.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_list.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colours_palette_state.h"
#include "items/item_structure.h"
#include "items/item_module_hooks.h"
#include "fileformat/tests/program_resources.h"
#include "shared/shared_content_item.h"
#include "shared/shared_kind_registry.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "items/selection_group.h"
#include "items/group_structure.h"
#include "colour/item_colour_targets.h"

namespace {

// The tests work on the layout, spread and shared-content manager of SharedContentTest, without a
// project window. They make an item, store it as the current item and choose a command, so the
// current item, the tool and the undo history are the state they share.
class ContentKindCommands : public SharedContentTest {
protected:
    // The tests count the alerts they raise: none of another test's are left in the log.
    void SetUp() override {
        SharedContentTest::SetUp();
        AlertLogClear();
    }
    void TearDown() override {
        // The current item is let go before the base fixture takes its items down, so it doesn't
        // go on pointing at one of them.
        storeCurrentItem(nullptr);
        AlertSetResponder(nullptr);
        AlertLogClear();
        // What a test copied goes with the clipboard's data.
        if (OpenClipboard(0)) {
            // EmptyClipboard works only for the one who has the clipboard open, hence the check
            // around it. Each successful open is matched by a close, or the next test could not
            // open it.
            EmptyClipboard();
            CloseClipboard();
        }
        SharedContentTest::TearDown();
    }
};

// The layout shown in a view of its own with the item tool, as a project window shows it,
// for the length of a scope (Select All then chooses every item of the spread the view
// shows); the layout's view and the tool come back after.
class ItemToolView {
public:
    // The initialisers read the layout's view, its flag and the tool before the body overwrites
    // them, and view_ is already built when its address is stored. The layout must outlive this
    // object.
    explicit ItemToolView(DocumentRecord& layout)
        : layout_(layout), view_(layout.documentId, &layout), savedView_(layout.layoutView),
          savedFlag_(layout.layoutFlag), savedTool_(pendingTool) {
        layout_.layoutView = &view_;
        layout_.layoutFlag = 1;
        pendingTool = kItemTool;
    }
    // The body runs before the members are destroyed, so the layout has stopped pointing at view_
    // by the time view_ goes.
    ~ItemToolView() {
        layout_.layoutView = savedView_;
        layout_.layoutFlag = savedFlag_;
        pendingTool = savedTool_;
    }
    // Not copied: a second object would put the saved values back once more, and the layout would
    // still point at the view of the first.
    ItemToolView(const ItemToolView&) = delete;
    ItemToolView& operator=(const ItemToolView&) = delete;

private:
    DocumentRecord& layout_;
    LayoutView view_;
    LayoutView* savedView_;
    decltype(DocumentRecord::layoutFlag) savedFlag_;
    int16_t savedTool_;
};

TEST_F(ContentKindCommands, TheLossMessageNamesWhatGoesAndWhetherItIsShared) {
    ItemObject* empty = textBox(10, u"");
    ItemObject* full = textBox(20, u"Tulips");
    ItemObject* picture = put(kItemPictureBox, 30);
    ItemObject* line = put(kItemLine, 40);
    struct Case {
        ItemObject* item;
        int32_t message;
    };
    // Only a text box that holds text has something to lose. An empty text box, a picture box
    // without a picture, a line and no item at all give 0, which means no question.
    for (const Case& c : {Case{empty, 0}, Case{full, kContentLossMessage}, Case{picture, 0}, Case{line, 0}, Case{nullptr, 0}})
        EXPECT_EQ(contentLossMessage(c.item), c.message) << (c.item ? c.item->kind : -1);
    ItemObject* plain = put(kItemPlain, 50);
    EXPECT_EQ(contentLossMessage(plain), 0);
    ASSERT_NE(addPlainBox(plain, 1, "Edge"), nullptr);
    SharedTextItem text(&tables(), shown(full)->ref(), false, "Tulips");
    // Sharing the full box's text changes two answers at once: that box now gets the message for
    // shared content, and the plain box gets the one for its link, though it has no content. The
    // empty box stays at 0.
    ASSERT_NE(manager().addItem(&text), nullptr);
    EXPECT_EQ(contentLossMessage(plain), kSharedLinkLossMessage) << "shared, with no content of its own";
    EXPECT_EQ(contentLossMessage(full), kContentSharedLossMessage) << "shared text";
    EXPECT_EQ(contentLossMessage(empty), 0);

    // A picture, held in memory or still in its store.
    auto* pictureBox = dynamic_cast<PictureBoxItem*>(picture);
    ASSERT_NE(pictureBox, nullptr);
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    // The box takes ownership of the content in the next call. This plain pointer is kept so the
    // test can alter the content in place; it is valid as long as the box holds it.
    PictureContent* held = content.get();
    setPictureContent(pictureBox, std::move(content), true);
    EXPECT_EQ(contentLossMessage(picture), 0) << "a content without a picture";
    held->blockNumber = 3;
    EXPECT_EQ(contentLossMessage(picture), kContentLossMessage) << "the data still in its store";
    // The two sources are tried one at a time: first a block number without data, now data without
    // a block number. Either one alone has to count as a picture.
    held->blockNumber = 0;
    held->data = HandleNewClear(10);
    EXPECT_EQ(contentLossMessage(picture), kContentLossMessage);
}

TEST_F(ContentKindCommands, AChangeThatLosesTextAsksFirst) {
    ItemObject* box = textBox(20, u"Tulips");
    storeCurrentItem(box);
    // Read by the responder at each question: 2 cancels, 1 goes ahead. The count beside it shows
    // whether a question was asked at all.
    int16_t answer = 2;
    int32_t asked = 0;
    AlertSetResponder([&](const AlertRecord& r) {
        EXPECT_EQ(r.alertId, 513);
        EXPECT_EQ(r.message, kContentLossMessage);
        ++asked;
        return answer;
    });
    EXPECT_EQ(chooseCommand(2002), 0) << "a text box already";
    EXPECT_EQ(asked, 0);
    // Turning the text box into a plain box would drop "Tulips", so this asks. On cancel the
    // current item must be the same object and still a text box.
    EXPECT_EQ(chooseCommand(2003), 0);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(currentItem(), box) << "cancelled";
    EXPECT_EQ(box->kind, kItemTextBox);
    answer = 1;
    EXPECT_EQ(chooseCommand(2003), 0);
    EXPECT_EQ(asked, 2);
    // After the change the item is taken from currentItem() again and box is no longer used,
    // because a change of kind may put a new object in its place.
    ASSERT_NE(currentItem(), nullptr);
    EXPECT_EQ(currentItem()->kind, kItemPlain);
}

}  // namespace

namespace {

TEST_F(ContentKindCommands, DuplicateMakesOneCopyAsOneUndoStep) {
    ItemObject* box = put(kItemPlain, 60);
    storeCurrentItem(box);
    // Counts the items at the top level of the spread by following next; members of a group are
    // not counted one by one.
    const auto items = [this] {
        size_t n = 0;
        for (ItemObject* at = spread().firstItem; at; at = at->next) ++n;
        return n;
    };
    const size_t before = items();
    EXPECT_EQ(chooseCommand(506), 0);
    EXPECT_EQ(items(), before + 1);
    EXPECT_NE(currentItem(), box) << "the copy is the current item";
    // 201 is Undo. One run has to bring back the earlier count, so the making of the copy and
    // whatever belongs to it must be a single step.
    EXPECT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(items(), before) << "one undo step takes the copy away";
    storeCurrentItem(nullptr);
    EXPECT_EQ(chooseCommand(506), 0) << "nothing without a current item";
    EXPECT_EQ(items(), before);
}

// Duplicate and Delete Item change nothing in a layout opened read-only: the item batch
// they run in refuses it, and no undo step is left.
TEST_F(ContentKindCommands, DuplicateAndDeleteItemLeaveAReadOnlyLayoutAsItIs) {
    ItemObject* box = put(kItemPlain, 61);
    const auto items = [this] {
        size_t n = 0;
        for (ItemObject* at = spread().firstItem; at; at = at->next) ++n;
        return n;
    };
    const size_t before = items();
    // A layout of a project is read-only when its project is.
    uint8_t& readOnly = layout().project ? layout().project->readOnly : layout().readOnly;
    // The reference points at the flag that decides, in the project if the layout has one, else in
    // the layout. The check that follows makes sure that the flag really took effect.
    readOnly = 1;
    ASSERT_TRUE(isDocumentReadOnly(layout()));
    // The results of the commands are not checked, only what they leave: the same number of items
    // and the same current item. The item is made current again each time so that neither command
    // is refused for want of one.
    for (const int16_t id : {506, 508}) {
        storeCurrentItem(box);
        chooseCommand(id);
        EXPECT_EQ(items(), before) << id;
        EXPECT_EQ(currentItem(), box) << id;
    }
    // The flag is cleared before the undo. In a read-only layout the undo itself might do nothing,
    // and the count would then say nothing about a recorded step.
    readOnly = 0;
    EXPECT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(items(), before) << "no step was recorded";
}

// The full stored record of an item, its id set to 0, as bytes.
std::vector<uint8_t> storedFields(const ItemObject& item) {
    // The record starts zeroed, so fields the writer leaves alone compare equal. The id is cleared
    // because a copy has one of its own; all other stored fields have to match byte for byte.
    StoredItemRecord record{};
    writeFullItemRecord(item, record);
    record.itemId = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

TEST_F(ContentKindCommands, DuplicateAndCopyKeepEveryStoredFieldOfTheItem) {
    ItemObject* box = put(kItemPlain, 60);
    // Values away from the defaults, so that a field lost in copying shows up. In 16.16 fixed
    // point the rotation is 45 (0x2D0000 = 45 * 65536), the skew is 5 and the shade 0x8000 is one
    // half.
    box->rotation = 0x2D0000;
    box->skew = 0x50000;
    box->backgroundColour = 7;
    box->backgroundShade = 0x8000;
    box->backgroundOpacity = 0x4000;
    box->flipHorizontal = 1;
    box->field20Value = 1234;
    const std::vector<uint8_t> original = storedFields(*box);
    storeCurrentItem(box);
    const int16_t saved = pendingTool;
    pendingTool = kItemTool;
    // Normally the copy is set off from the original, and its stored position would then differ.
    // With an offset of 0 the two records can be compared whole; the old offset is put back after
    // the command.
    const DuplicateOffset offset = duplicateOffset;
    duplicateOffset = DuplicateOffset{0, 0};  // the copy stands where the item stands
    breakUndoMerge(1);
    // The modules see a Duplicate: a count of 0 at offset 12 of hook 916's block.
    static uint32_t toldCount;
    // Static, so that the handler, a lambda that captures nothing, can write to it. It starts at
    // 0xFFFF, and the 0 expected later must therefore come from the hook's block. Index 3 of
    // 32-bit words is byte offset 12.
    toldCount = 0xFFFF;
    uint16_t handle = 0;
    registerHookHandler(
        kHookDuplicateVeto, [](void* block) { toldCount = static_cast<uint32_t*>(block)[3]; return int32_t{0}; },
        kHookModeInTurn, kHookPriorityFirst, &handle);
    EXPECT_EQ(chooseCommand(506), 0);
    unregisterHookHandler(kHookDuplicateVeto, handle);
    EXPECT_EQ(toldCount, 0u);
    duplicateOffset = offset;
    ItemObject* copy = currentItem();
    ASSERT_NE(copy, box);
    ASSERT_NE(copy, nullptr);
    // The id is the one field that must differ, and storedFields leaves it out. This check covers
    // it.
    EXPECT_NE(copy->itemId, box->itemId);
    EXPECT_EQ(storedFields(*copy), original) << "the duplicate";
    EXPECT_EQ(storedFields(*box), original) << "the item itself";

    // Copies record nothing: the one undo after them takes the duplicate away.
    storeCurrentItem(box);
    for (const int16_t id : {205, 29030}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(chooseCommand(id), 0);
        DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex);
        ASSERT_NE(scrap, nullptr);
        // The scrap is a document like any other; its first spread is the first pointer in the
        // spreads handle, and the copied item is the first on that spread.
        const ItemObject* first = HandleAs<ItemObject*>(scrap->spreads)[0];
        ItemObject* scrapItem = first ? static_cast<const SpreadRecord*>(first)->firstItem : nullptr;
        ASSERT_NE(scrapItem, nullptr);
        EXPECT_EQ(scrapItem->next, nullptr) << "one item in the scrap";
        // The scrap's copy stands at (0, 0); where the item stood is kept for a paste in place.
        const FixedPoint origin = scrapOrigin;
        // The scrap's copy is moved back to where the item stood, so that the records match. Undo
        // is suspended for the move, or it would leave a step of its own on top of the
        // duplicate's, and the undo below would take back the wrong thing.
        suspendUndo(1);
        EXPECT_EQ(moveItemBy(scrapItem, origin.h, origin.v, true), 0);
        suspendUndo(0);
        EXPECT_EQ(storedFields(*scrapItem), original);
        EXPECT_EQ(storedFields(*box), original);
    }
    // Only the number is kept, as the copy's object may not be used after the undo. The original
    // is looked for by its address, which also proves that the undo left the object itself in
    // place.
    const int32_t copyId = copy->itemId;
    EXPECT_EQ(chooseCommand(201), 0);
    bool copyLeft = false, boxLeft = false;
    for (ItemObject* at = spread().firstItem; at; at = at->next) {
        copyLeft |= at->itemId == copyId;
        boxLeft |= at == box;
    }
    EXPECT_FALSE(copyLeft) << "the undo took the duplicate";
    // Stops the test if the original is gone; the next line reads through its pointer.
    ASSERT_TRUE(boxLeft);
    EXPECT_EQ(storedFields(*box), original) << "after the undo";
    pendingTool = saved;
}

TEST_F(ContentKindCommands, SelectAllTakesTheWholeStoryWithTheContentTool) {
    ItemObject* box = textBox(20, u"Tulips");
    storeCurrentItem(box);
    const int16_t saved = pendingTool;
    pendingTool = kContentTool;
    EXPECT_EQ(chooseCommand(210), 0);
    // "Tulips" has six characters, so the whole story is the range 0 to 6. Choosing the command
    // again must leave this range as it is.
    EXPECT_EQ(shown(box)->selectionStart(), 0);
    EXPECT_EQ(shown(box)->selectionEnd(), 6);
    EXPECT_EQ(chooseCommand(210), 0) << "already all of it";
    EXPECT_EQ(shown(box)->selectionEnd(), 6);
    // With the item tool every item of the spread the view shows is selected.
    ItemObject* other = textBox(30, u"Roses");
    {
        // The scope sets the item tool and a view for the layout, and at its end gives back the
        // content tool that was set above. The last line of the test then restores the tool from
        // before the test.
        const ItemToolView itemTool(layout());
        AlertLogClear();
        int32_t status = 0;
        delete runCommandWithStatus(210, false, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(countOf(AlertKind::beep), 0);
        ItemObject* selection = currentItem();
        ASSERT_NE(selection, nullptr);
        // Several selected items are held as one temporary group, which becomes the current item.
        // Its members are the items themselves, so the two boxes can be looked up by address, in
        // any order.
        ASSERT_EQ(selection->kind, kItemGroup) << "a selection group";
        const auto& members = static_cast<GroupItem*>(selection)->members;
        EXPECT_EQ(members.size(), 2u);
        EXPECT_NE(std::find(members.begin(), members.end(), box), members.end());
        EXPECT_NE(std::find(members.begin(), members.end(), other), members.end());
    }
    pendingTool = saved;
}

TEST_F(ContentKindCommands, CopyTakesTheSelectionOrTheItemAndCutItemTakesTheItem) {
    // Returns null when there is no scrap document, when it has no spread list, or when the list
    // is too short for even one pointer. The size is checked before the first entry is read.
    const auto scrapItem = [] {
        DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex);
        if (!scrap || !scrap->spreads || HandleSize(scrap->spreads) < static_cast<int32_t>(sizeof(ItemObject*))) return (ItemObject*)nullptr;
        ItemObject* spread = HandleAs<ItemObject*>(scrap->spreads)[0];
        return spread ? static_cast<SpreadRecord*>(spread)->firstItem : nullptr;
    };
    // Copies the text up to its zero character while the clipboard is open, then closes it so the
    // next command can open it. No Unicode text, or a clipboard that can't be opened, gives an
    // empty string.
    const auto clipboardText = [] {
        std::u16string text;
        if (!OpenClipboard(0)) return text;
        if (Handle data = GetClipboardData(kClipUnicodeText))
            for (const uint16_t* c = HandleAs<uint16_t>(data); *c; ++c) text.push_back(static_cast<char16_t>(*c));
        CloseClipboard();
        return text;
    };
    ItemObject* box = textBox(20, u"Tulips");
    storeCurrentItem(box);
    const int16_t saved = pendingTool;
    pendingTool = kContentTool;
    // The range 1 to 4 of "Tulips" is "uli". The copy goes to two places: plain text to the
    // clipboard and the three characters with their formats to the scrap.
    setStorySelection(shown(box)->ref(), 1, 4, 0);
    EXPECT_EQ(chooseCommand(205), 0);
    EXPECT_EQ(clipboardText(), u"uli") << "the content tool copies the selected text";
    ASSERT_NE(scrapItem(), nullptr) << "and keeps it with its formats in the scrap";
    ASSERT_NE(storyOfTextBox(scrapItem()), nullptr);
    EXPECT_EQ(storyOfTextBox(scrapItem())->characterCount(), 3);

    // The selection of three characters is still there and the content tool still set, yet 29030
    // copies the whole box. Six characters in the scrap tell it from the copy before.
    EXPECT_EQ(chooseCommand(29030), 0);
    ASSERT_NE(scrapItem(), nullptr) << "the item itself, whatever the tool";
    EXPECT_EQ(scrapItem()->kind, kItemTextBox);
    const Story* copiedStory = storyOfTextBox(scrapItem());
    ASSERT_NE(copiedStory, nullptr) << "the box's text goes with it";
    EXPECT_EQ(copiedStory->characterCount(), 6);
    // The scrap's box must not share the story of the original, or later typing in the one would
    // change the other.
    EXPECT_NE(copiedStory, storyOfTextBox(box)) << "a story of its own";

    // The item's copy is the newest: the clipboard's older text is gone.
    EXPECT_EQ(clipboardText(), u"");
    // Nothing selected, or a box without a picture: what was copied before stays.
    setStorySelection(shown(box)->ref(), 2, 2, 0);
    // An empty selection gives nothing to copy, and so does the empty picture box after it.
    // Neither may clear the scrap, which still holds the text box copied by 29030.
    EXPECT_EQ(chooseCommand(205), 0);
    ASSERT_NE(scrapItem(), nullptr);
    ItemObject* emptyPicture = put(kItemPictureBox, 61);
    storeCurrentItem(emptyPicture);
    EXPECT_EQ(chooseCommand(205), 0);
    ASSERT_NE(scrapItem(), nullptr);
    EXPECT_EQ(scrapItem()->kind, kItemTextBox);
    storeCurrentItem(box);

    ItemObject* plain = put(kItemPlain, 60);
    storeCurrentItem(plain);
    pendingTool = kItemTool;
    // The same id 205 as before, now with the item tool: it copies the item and not its text. The
    // item's link to its spread shows that copying didn't take it out.
    EXPECT_EQ(chooseCommand(205), 0);
    ASSERT_NE(scrapItem(), nullptr);
    EXPECT_EQ(scrapItem()->kind, kItemPlain) << "the item tool copies the item";
    EXPECT_NE(plain->spreadLink, nullptr) << "and leaves it";

    storeCurrentItem(box);
    pendingTool = kContentTool;
    // Cut Item works on the whole box although the content tool is set. The tool must read as the
    // content tool afterwards, and the box is searched for on the spread by address alone, since
    // it may be gone.
    EXPECT_EQ(chooseCommand(29031), 0);
    EXPECT_EQ(pendingTool, kContentTool) << "the tool is the content tool again";
    EXPECT_EQ(scrapItem()->kind, kItemTextBox) << "the whole box was cut";
    bool onSpread = false;
    for (ItemObject* at = spread().firstItem; at; at = at->next) onSpread |= at == box;
    EXPECT_FALSE(onSpread);
    pendingTool = saved;
}

TEST_F(ContentKindCommands, CutClearAndDeleteTakeTheItemAsOneUndoStep) {
    // Lists the ids in stacking order, so comparing two lists shows an item that came back in the
    // wrong place as well as one that is missing.
    const auto ids = [this] {
        std::vector<int32_t> out;
        for (ItemObject* at = spread().firstItem; at; at = at->next) out.push_back(at->itemId);
        return out;
    };
    const int16_t saved = pendingTool;
    pendingTool = kItemTool;
    for (const int16_t id : {209, 508, 204}) {
        SCOPED_TRACE(id);
        // The id is 70 plus the command's number, 279, 578 and 274, so the items of the three
        // rounds can't be mistaken for each other.
        ItemObject* item = put(kItemPlain, 70 + id);
        const int32_t itemId = item->itemId;
        const std::vector<int32_t> before = ids();
        storeCurrentItem(item);
        // Making the item and the command after it, or two commands in a row, could otherwise be
        // merged into one step. The undo would then take back more than the command.
        breakUndoMerge(1);  // each command its own step
        EXPECT_EQ(chooseCommand(id), 0);
        const std::vector<int32_t> after = ids();
        EXPECT_EQ(std::count(after.begin(), after.end(), itemId), 0);
        EXPECT_EQ(chooseCommand(201), 0);
        EXPECT_EQ(ids(), before) << "undone in one step";
        storeCurrentItem(nullptr);
        // With no current item each command reports 0 and takes nothing, although there are items
        // on the spread.
        EXPECT_EQ(chooseCommand(id), 0) << "nothing without a current item";
        EXPECT_EQ(ids(), before);
    }
    pendingTool = saved;
}

TEST_F(ContentKindCommands, UnshareAsksThenTheCurrentItemLeavesItsSharedItems) {
    ItemObject* first = textBox(10, u"Tulips");
    ItemObject* second = textBox(11, u"own");
    SharedTextItem text(&tables(), shown(first)->ref(), false, "Tulips");
    // The manager returns the item it holds; the local text was only the pattern for it. All later
    // questions go to stored.
    auto* stored = static_cast<SharedTextItem*>(manager().addItem(&text));
    ASSERT_NE(stored, nullptr);
    // Both boxes now use the shared text, so the test can show that unsharing takes out the
    // current one and leaves the other.
    ASSERT_EQ(stored->shareWith(second), 0);
    storeCurrentItem(second);
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionCancelled; });
    EXPECT_EQ(chooseCommand(528), 0);
    EXPECT_TRUE(stored->uses(second)) << "cancelled";
    AlertSetResponder([](const AlertRecord&) -> int16_t { return 0; });
    EXPECT_EQ(chooseCommand(528), 0);
    EXPECT_FALSE(stored->uses(second));
    EXPECT_TRUE(stored->uses(first));
    // One question per run, the cancelled one included.
    EXPECT_EQ(AlertLog().size(), 2u);
}

TEST_F(ContentKindCommands, ShareRunsTheShareDialogForTheCurrentItem) {
    installShareOptionHandlers();
    ItemObject* box = textBox(12, u"Lilies");
    storeCurrentItem(box);
    DialogScriptPush({kShareDialogId, [] {
        {
            // The inner scope turns the dialog calls to the pane for as long as it lasts. The name
            // field belongs to the dialog itself, so the pane has to be left before the text is
            // typed.
            DlgPaneScope pane(DlgGetPaneAt(kSharePaneArea, 0));
            DlgClickItem(kShareBoxCheck);  // the text alone
        }
        DlgTypeText(kShareNameItem, "Lilies");
    }, kShareConfirmItem});
    EXPECT_EQ(chooseCommand(527), 0);
    EXPECT_EQ(DialogScriptPending(), 0u);
    SharedContentItem* stored = nullptr;
    // The shared item is looked up by the name typed in the dialog. That it is found and used by
    // the box shows that both the pane's setting and the name arrived.
    ASSERT_TRUE(manager().findByName(String("Lilies"), &stored));
    EXPECT_TRUE(stored->uses(box));
    storeCurrentItem(nullptr);
    // No script entry is waiting for this run. The option handlers, installed at the start for
    // this test, are removed after it.
    EXPECT_EQ(chooseCommand(527), 0) << "no dialog without a current item";
    removeShareOptionHandlers();
}

TEST_F(ContentKindCommands, TheSharedContentPaletteCommandShowsAndHidesIt) {
    Handle saved = appPreferences();
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    // The palette command runs on empty preferences made for this test. They are taken out of use
    // before the handle is disposed.
    setAppPreferences(prefs);
    EXPECT_EQ(chooseCommand(3214), 0);
    EXPECT_NE(sharedContentPalette(), nullptr);
    EXPECT_EQ(chooseCommand(3214), 0);
    EXPECT_EQ(sharedContentPalette(), nullptr);
    setAppPreferences(saved);
    HandleDispose(prefs);
}

}  // namespace

namespace {

// The picture commands 410 to 413 on the current picture box, each one undo step.
TEST_F(ContentKindCommands, PictureCommandsCentreFitAndFitTheBoxAsOneUndoStepEach) {
    ItemObject* box = put(kItemPictureBox, 60);
    FixedRect bounds;
    ItemGetBounds(box, &bounds);
    const Fixed width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    ASSERT_GT(width, 0);
    // The picture measures 40 by 30 points, and the box's own size was read before it came in. The
    // expected positions below are worked out from these two sizes.
    PictureContent* picture = pasteWhitePicture(box, 40, 30);
    ASSERT_NE(picture, nullptr);
    storeCurrentItem(box);
    breakUndoMerge(1);
    struct Case {
        int32_t command;
        const char* why;
    };
    // Each round starts from the same state, because it ends by undoing its own command. The
    // checks that every command changes something and that every byte comes back would not hold if
    // one result ran into the next.
    for (const Case& c : {Case{410, "centre"}, Case{411, "fit"}, Case{412, "fit proportionally"},
                          Case{413, "fit the box to the picture"}}) {
        SCOPED_TRACE(c.why);
        ItemObject* current = currentItem();
        ASSERT_NE(current, nullptr);
        PictureContent* before = pictureContentOf(current);
        ASSERT_NE(before, nullptr);
        before->offsetAcross = 0x8000;  // half a point off, so that every command changes something
        FixedRect was;
        ItemGetBounds(current, &was);
        const Fixed scaleAcross = before->scaleAcross, scaleDown = before->scaleDown;
        // Taken after the offset was set, so this half point belongs to the state that the undo
        // has to bring back.
        const std::vector<uint8_t> initial = storedBytesOf(current);
        EXPECT_EQ(chooseCommand(c.command), 0);
        FixedRect now;
        ItemGetBounds(current, &now);
        const bool changed = before->offsetAcross != 0x8000 || before->scaleAcross != scaleAcross ||
                             before->scaleDown != scaleDown || !(now == was);
        EXPECT_TRUE(changed);
        if (c.command == 410) {
            // Centring leaves half the spare room on each side. In a box 100 points wide the
            // 40-point picture would start at (100 - 40) / 2 = 30 points.
            EXPECT_EQ(before->offsetAcross, (width - (40 << 16)) / 2);
            EXPECT_EQ(before->offsetDown, (height - (30 << 16)) / 2);
        }
        if (c.command == 413) {
            // Here the box changes and not the picture: it takes the picture's 40 by 30 points, in
            // 16.16 fixed point.
            EXPECT_EQ(now.right - now.left, 40 << 16);
            EXPECT_EQ(now.bottom - now.top, 30 << 16);
        }
        const std::vector<uint8_t> done = storedBytesOf(current);
        // One undo step puts the picture and the box back, every stored byte of them.
        EXPECT_EQ(chooseCommand(201), 0);
        // Undo may give the item back as a new object and may leave no current item. The test then
        // takes the first item of the spread, which is the box, the only item there.
        ItemObject* undone = currentItem() ? currentItem() : spread().firstItem;
        PictureContent* after = pictureContentOf(undone);
        ASSERT_NE(after, nullptr);
        ItemGetBounds(undone, &now);
        EXPECT_EQ(after->offsetAcross, 0x8000);
        EXPECT_EQ(after->scaleAcross, scaleAcross);
        EXPECT_EQ(after->scaleDown, scaleDown);
        EXPECT_TRUE(now == was);
        EXPECT_EQ(storedBytesOf(undone), initial);
        // Redo brings the command's result back byte for byte; undo again for the next case.
        redoCommand();
        ItemObject* redone = currentItem() ? currentItem() : spread().firstItem;
        EXPECT_EQ(storedBytesOf(redone), done);
        undoCommand(1);
        undone = currentItem() ? currentItem() : spread().firstItem;
        EXPECT_EQ(storedBytesOf(undone), initial);
        // The box undone is made current for the next round, and the break keeps that round's
        // command from merging with what was just undone.
        storeCurrentItem(undone);
        breakUndoMerge(1);
    }
    // A box fit refused for its skew (70 and 60 degrees make about 77.4) shows message 253
    // and leaves nothing to undo.
    ItemObject* current = currentItem();
    ASSERT_NE(current, nullptr);
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    const int32_t steps = history->undoStepCount();
    // The two skews are each possible alone. Together they give the angle whose tangent is tan 70
    // + tan 60 = 2.75 + 1.73 = 4.48, about 77.4 degrees, and the fit is refused for it. The bytes
    // are read after both are set, so they describe the state that has to stay.
    current->skew = 70 << 16;
    pictureContentOf(current)->pictureSkew = 60 << 16;
    const std::vector<uint8_t> unfitted = storedBytesOf(current);
    AlertLogClear();
    EXPECT_EQ(chooseCommand(413), 0);
    EXPECT_EQ(storedBytesOf(current), unfitted);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().message, 253);
    EXPECT_EQ(history->undoStepCount(), steps) << "nothing to undo";
    storeCurrentItem(nullptr);
    EXPECT_EQ(chooseCommand(411), 0) << "nothing without a current item";
}

// A picture box shared as a box through the project: its box is never fitted to its
// picture, and a proportional fit goes only where the box is shared alone. The box's own
// sharing decides, whatever other shared items of the project show its picture too.
TEST_F(ContentKindCommands, ASharedPictureBoxRefusesTheFitsItsSharingForbids) {
    ScopedProgramResources resources;
    sharedKindRegistry().refreshAllKindNames();
    struct Case {
        uint32_t subkind;
        bool proportionalGoes;
        const char* why;
    };
    // Subkind 0 shares the box without its picture, so a proportional fit of the picture is
    // allowed. Subkind 1 shares both, and the same command is refused. Fitting the box to the
    // picture is refused in both cases, because the box is what is shared.
    for (const Case& c : {Case{0, true, "the box alone"}, Case{1, false, "the box with its picture"}}) {
        SCOPED_TRACE(c.why);
        ItemObject* box = put(kItemPictureBox, 70 + int32_t(c.subkind));
        PictureContent* picture = pasteWhitePicture(box, 40, 30);
        ASSERT_NE(picture, nullptr);
        // The project also shares the picture itself, listed before the box.
        SharedPictureItem alsoShown(layout().model->pictureRegistry, picture, false, c.subkind ? "Moss" : "Fern");
        ASSERT_NE(manager().addItem(&alsoShown), nullptr);
        SharedItemDescription d;
        d.kind = kSharedPictureBoxKind;
        d.object = ObjectRefOf(box);
        d.subkind = c.subkind;
        SharedContentItem* shared = nullptr;
        const String name(c.subkind ? "Bed" : "Border");
        breakUndoMerge(1);
        // Sharing runs inside an undo action of its own, with a break on either side, so the step
        // counts below are those of the fit commands alone.
        beginUndoAction(43, 0);
        ASSERT_EQ(shareItem(&manager(), d, &name, true, &shared), 0);
        endUndoAction();
        ASSERT_NE(shared, nullptr);
        ASSERT_TRUE(shared->uses(box));
        storeCurrentItem(box);
        breakUndoMerge(1);
        UndoHistory* history = currentUndoHistory();
        ASSERT_NE(history, nullptr);
        const int32_t steps = history->undoStepCount();
        const std::vector<uint8_t> initial = storedBytesOf(box);
        // The result of chooseCommand is not looked at here: the refusal is read from
        // lastErrorCode, which has to be checked before another command sets it anew.
        chooseCommand(413);
        EXPECT_EQ(lastErrorCode(), 12) << "the box is not fitted to its picture";
        EXPECT_EQ(storedBytesOf(box), initial);
        EXPECT_EQ(history->undoStepCount(), steps) << "nothing to undo";
        chooseCommand(412);
        if (c.proportionalGoes) {
            EXPECT_EQ(lastErrorCode(), 0);
            // The bytes must change, or a command that did nothing but report 0 would pass for a
            // fit. One more step in the history goes with it.
            EXPECT_NE(storedBytesOf(box), initial) << "fitted proportionally";
            EXPECT_EQ(history->undoStepCount(), steps + 1);
        } else {
            EXPECT_EQ(lastErrorCode(), 12) << "no proportional fit";
            EXPECT_EQ(storedBytesOf(box), initial);
            EXPECT_EQ(history->undoStepCount(), steps);
        }
        breakUndoMerge(1);
        chooseCommand(411);
        EXPECT_EQ(lastErrorCode(), 0) << "a plain fit of the picture goes";
        storeCurrentItem(nullptr);
    }
}

}  // namespace

namespace {

// Undo and redo give an item back as a new object: the current item found again by its id.
ItemObject* currentAgain(SpreadRecord& spread, int32_t id) {
    // When no item on the spread has the id, the current item stays what it was and is returned as
    // such. It is for items at the top level of the spread, as members of groups are not visited.
    for (ItemObject* at = spread.firstItem; at; at = at->next)
        if (at->itemId == id) storeCurrentItem(at);
    return currentItem();
}

// The item's spread in stacking order, back to front, by the items' ids.
std::vector<int32_t> stackOf(SpreadRecord* spread) {
    std::vector<int32_t> out;
    for (ItemObject* at = spread->firstItem; at; at = at->next) out.push_back(at->itemId);
    return out;
}

TEST_F(ContentKindCommands, RestackCommandsMoveTheItemAsOneUndoStepEach) {
    put(kItemPlain, 81);
    ItemObject* b = put(kItemPlain, 82);
    put(kItemPlain, 83);
    put(kItemPlain, 84);
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    struct Case {
        int16_t id;
        std::vector<int32_t> after;
        const char* why;
    };
    // Each new item goes in front of those before it, so ids 81 to 84 stand from back to front.
    const std::vector<int32_t> start{81, 82, 83, 84};
    const Case cases[] = {
        {517, {81, 83, 82, 84}, "Bring Forward: one step toward the front"},
        {518, {82, 81, 83, 84}, "Send Backward: one step toward the back"},
        {519, {81, 83, 84, 82}, "Bring to Front"},
        {520, {82, 81, 83, 84}, "Send to Back"},
    };
    // Item 82 is second from the back. One step forward swaps it with 83, and one step backward
    // swaps it with 81, which here gives the same order as sending it to the back. Each round ends
    // with an undo so the next one starts from the same stack.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(stackOf(&spread()), start);
        storeCurrentItem(b);
        breakUndoMerge(1);
        const int32_t steps = history->undoStepCount();
        int32_t status = -1;
        // The status is taken from the run itself here. An item that can't move further must also
        // give 0, which the last part of the test relies on.
        delete runCommandWithStatus(c.id, false, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(stackOf(&spread()), c.after);
        EXPECT_EQ(history->undoStepCount(), steps + 1);
        EXPECT_EQ(chooseCommand(201), 0);
        EXPECT_EQ(stackOf(&spread()), start) << "one undo step puts it back";
        EXPECT_EQ(chooseCommand(202), 0);
        EXPECT_EQ(stackOf(&spread()), c.after) << "and redo moves it again";
        EXPECT_EQ(chooseCommand(201), 0);
    }
    // At the front already, forward has nowhere to go: nothing changes, no step is left
    // and no error is shown.
    ItemObject* front = spread().firstItem;
    while (front->next) front = front->next;
    storeCurrentItem(front);
    breakUndoMerge(1);
    const int32_t steps = history->undoStepCount();
    AlertLogClear();
    // Both commands toward the front are tried on the item that is already there. An empty move
    // has to pass as a success without a step, or the user would find an undo that does nothing.
    for (int16_t id : {517, 519}) {
        int32_t status = -1;
        delete runCommandWithStatus(id, false, &status);
        EXPECT_EQ(status, 0) << id;
    }
    EXPECT_EQ(stackOf(&spread()), start);
    EXPECT_EQ(history->undoStepCount(), steps);
    EXPECT_EQ(countOf(AlertKind::error), 0);
    storeCurrentItem(nullptr);
    EXPECT_EQ(chooseCommand(519), 0) << "nothing without a current item";
    EXPECT_EQ(stackOf(&spread()), start);
}

// A group has no id of its own: undoing and redoing its restacking still puts it back.
TEST_F(ContentKindCommands, RestackingAGroupIsUndoneInPlace) {
    const ItemToolView itemTool(layout());
    put(kItemPlain, 71);
    put(kItemPlain, 72);
    // 210 selects both items, and groupSelection turns that temporary selection into a real group
    // on the spread. The third item is made afterwards so that it stands in front of the group.
    delete runCommandWithStatus(210, false, nullptr);
    ASSERT_NE(currentItem(), nullptr);
    ASSERT_EQ(groupSelection(currentItem()), 0);
    put(kItemPlain, 73);
    // The spread's items back to front: an id, or "g" for a group.
    const auto order = [&] {
        std::string text;
        for (ItemObject* at = spread().firstItem; at; at = at->next)
            text += (at->kind == kItemGroup ? std::string("g") : std::to_string(at->itemId)) + " ";
        return text;
    };
    ASSERT_EQ(order(), "g 73 ");
    // With a single item in front of the group, one step forward and straight to the front give
    // the same order, so both commands share the expected texts.
    for (int16_t command : {519, 517}) {
        SCOPED_TRACE(command);
        // The group is found again by its kind in each round, as undo and redo may have built it
        // anew and it has no id to look for.
        for (ItemObject* at = spread().firstItem; at; at = at->next)
            if (at->kind == kItemGroup) storeCurrentItem(at);
        breakUndoMerge(1);
        EXPECT_EQ(chooseCommand(command), 0);
        EXPECT_EQ(order(), "73 g ");
        EXPECT_EQ(chooseCommand(201), 0);
        EXPECT_EQ(order(), "g 73 ") << "undone";
        EXPECT_EQ(chooseCommand(202), 0);
        EXPECT_EQ(order(), "73 g ") << "redone";
        EXPECT_EQ(chooseCommand(201), 0);
    }
    storeCurrentItem(nullptr);
}

// 512 turns the current group into a lead-member group (its front member leads, moved to
// the first place) and back, each one undo step; an item that is no group is left alone.
TEST_F(ContentKindCommands, TheGroupStateCommandTogglesTheLeadMemberAsOneUndoStepEach) {
    // The two items stand with 62 in front, and the group lists its members in the same order, 61
    // then 62. That is why 62 is the one that becomes the lead.
    put(kItemPlain, 61);
    put(kItemPlain, 62);
    const ItemToolView itemTool(layout());
    delete runCommandWithStatus(210, false, nullptr);
    ASSERT_NE(currentItem(), nullptr);
    ASSERT_EQ(groupSelection(currentItem()), 0);
    ASSERT_EQ(currentItem()->kind, kItemGroup);
    // The spread's group (undo may rebuild it) and its members' ids in order.
    const auto theGroup = [&]() -> ItemObject* {
        for (ItemObject* at = spread().firstItem; at; at = at->next)
            if (at->kind == kItemGroup) return at;
        return nullptr;
    };
    const auto memberIds = [&] {
        std::vector<int32_t> ids;
        if (ItemObject* g = theGroup())
            for (ItemObject* m : g->members) ids.push_back(m->itemId);
        return ids;
    };
    // Reads the flag from the group now on the spread, not from a kept pointer, so the answer is
    // right after undo and redo as well. Without a group it is false.
    const auto leads = [&] { return theGroup() && (theGroup()->groupFlags & kLeadMemberGroup) != 0; };
    ASSERT_EQ(memberIds(), (std::vector<int32_t>{61, 62}));
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    breakUndoMerge(1);
    int32_t steps = history->undoStepCount();
    EXPECT_EQ(chooseCommand(512), 0);
    EXPECT_TRUE(leads());
    EXPECT_EQ(memberIds(), (std::vector<int32_t>{62, 61})) << "the front member leads";
    EXPECT_EQ(history->undoStepCount(), steps + 1);
    EXPECT_EQ(chooseCommand(201), 0);
    EXPECT_FALSE(leads()) << "undone";
    EXPECT_EQ(memberIds(), (std::vector<int32_t>{61, 62})) << "the order back as it was";
    EXPECT_EQ(chooseCommand(202), 0);
    EXPECT_TRUE(leads()) << "redone";
    EXPECT_EQ(memberIds(), (std::vector<int32_t>{62, 61}));
    // Again: the group leads no more, and the order stays.
    storeCurrentItem(theGroup());
    breakUndoMerge(1);
    steps = history->undoStepCount();
    // Switching off clears the flag and doesn't restore the old order: 62 stays first. The toggle
    // and its undo therefore differ, since the undo does bring back 61, 62.
    EXPECT_EQ(chooseCommand(512), 0);
    EXPECT_FALSE(leads());
    EXPECT_EQ(memberIds(), (std::vector<int32_t>{62, 61}));
    EXPECT_EQ(history->undoStepCount(), steps + 1);
    // No group: nothing happens and no step is left.
    storeCurrentItem(put(kItemPlain, 63));
    breakUndoMerge(1);
    steps = history->undoStepCount();
    // A single item is current now. The command reports 0 and the number of steps stays.
    EXPECT_EQ(chooseCommand(512), 0);
    EXPECT_EQ(history->undoStepCount(), steps);
    storeCurrentItem(nullptr);
}

// Members that are groups have no ids of their own: 512's undo and redo still put them
// back in place, also in a group made only of groups.
TEST_F(ContentKindCommands, TheGroupStateUndoPutsBackMembersThatAreGroups) {
    const ItemToolView itemTool(layout());
    // Selects all that is on the spread and groups it. Called a second time it puts the first
    // group in as a member of a new one. A failed ASSERT leaves only this lambda, so the callers
    // check the shape afterwards.
    const auto groupAll = [&] {
        storeCurrentItem(nullptr);
        delete runCommandWithStatus(210, false, nullptr);
        ASSERT_NE(currentItem(), nullptr);
        ASSERT_EQ(groupSelection(currentItem()), 0);
    };
    const auto outer = [&]() -> ItemObject* {
        for (ItemObject* at = spread().firstItem; at; at = at->next)
            if (at->kind == kItemGroup) return at;
        return nullptr;
    };
    // The outer group's flags, then each member: its id, or "g" and its size for a group.
    const auto shape = [&] {
        // Writes the group as text: "0:g2 73 " is a group with the lead flag clear whose first
        // member is a group of two and whose second is item 73. Toggled, it reads "1:73 g2 ",
        // since the front member 73 moves to the first place.
        std::string text;
        ItemObject* g = outer();
        if (!g) return text;
        text = std::to_string(g->groupFlags & kLeadMemberGroup ? 1 : 0) + ":";
        for (ItemObject* m : g->members)
            text += (m->kind == kItemGroup ? "g" + std::to_string(m->members.size()) : std::to_string(m->itemId)) + " ";
        return text;
    };
    struct Case {
        const char* why;
        bool lastIsGroup;
        const char *before, *toggled;
    };
    const Case cases[] = {
        {"a group and an item", false, "0:g2 73 ", "1:73 g2 "},
        {"two groups", true, "0:g2 g2 ", "1:g2 g2 "},
    };
    // Ids go on across the cases, 71 to 73 in the first and 74 to 77 in the second, so no id of an
    // earlier case turns up again.
    int32_t nextId = 71;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (ItemObject* at = spread().firstItem; at;) {
            // The next item is read before the command takes this one off the spread and its link
            // with it.
            ItemObject* next = at->next;
            storeCurrentItem(at);
            delete runCommandWithStatus(209, false, nullptr);
            at = next;
        }
        ASSERT_EQ(spread().firstItem, nullptr);
        put(kItemPlain, nextId++);
        put(kItemPlain, nextId++);
        groupAll();
        ItemObject* first = outer();
        if (c.lastIsGroup) {
            // A second group of two, then both groups chosen and grouped.
            ItemObject* a = put(kItemPlain, nextId++);
            ItemObject* b = put(kItemPlain, nextId++);
            storeCurrentItem(a);
            ASSERT_TRUE(addItemToSelection(b));
            ASSERT_EQ(groupSelection(currentItem()), 0);
            // The new group is reached through one of its members. By now there are two groups on
            // the spread, and outer() would find just the first of them.
            ItemObject* second = parentOfItem(a);
            storeCurrentItem(first);
            ASSERT_TRUE(addItemToSelection(second));
            ASSERT_EQ(groupSelection(currentItem()), 0);
        } else {
            put(kItemPlain, nextId++);
            groupAll();
        }
        ASSERT_EQ(shape(), c.before);
        // Two groups of two look the same in the text form, "g2 g2 ". The address of the first
        // member tells whether the undo put the right one back in the first place.
        const ItemObject* innerBefore = outer()->members.front();
        storeCurrentItem(outer());
        breakUndoMerge(1);
        EXPECT_EQ(chooseCommand(512), 0);
        EXPECT_EQ(shape(), c.toggled);
        EXPECT_EQ(chooseCommand(201), 0);
        EXPECT_EQ(shape(), c.before) << "undone";
        EXPECT_EQ(outer()->members.front(), innerBefore);
        EXPECT_EQ(chooseCommand(202), 0);
        EXPECT_EQ(shape(), c.toggled) << "redone";
    }
    storeCurrentItem(nullptr);
}

TEST_F(ContentKindCommands, WidthAndLineStyleCommandsSetTheCurrentItemsFrame) {
    ItemObject* box = put(kItemPlain, 90);
    // Undo and redo may replace the item, so box is looked up by its id again after each of them
    // before it is read.
    const auto again = [&] { box = currentAgain(spread(), 90); };
    // A box of 100 by 100 points, wide enough for the widest preset: 12 points on both sides take
    // 24 of the 100.
    const int32_t outline[5] = {0, 0, 100 << 16, 100 << 16, 0};
    std::copy_n(outline, 5, box->outline);
    storeCurrentItem(box);
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    struct Case {
        int16_t id;
        Fixed scale;  // the layout's scale factor
        Fixed width;
    };
    // The preset is in points and is multiplied by the layout's scale factor: 1305 gives 4 points,
    // and 8 at a factor of 2; 1303 gives 1 point, and one half at a factor of 0.5.
    const Case cases[] = {
        {1302, kFixedOne, 0},           {1303, kFixedOne, kFixedOne},     {1304, kFixedOne, 2 * kFixedOne},
        {1305, kFixedOne, 4 * kFixedOne}, {1306, kFixedOne, 6 * kFixedOne}, {1307, kFixedOne, 8 * kFixedOne},
        {1308, kFixedOne, 12 * kFixedOne}, {1305, 2 * kFixedOne, 8 * kFixedOne}, {1303, kFixedOne / 2, kFixedOne / 2},
    };
    const Fixed savedScale = layout().typeSettings.scaleFactor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        layout().typeSettings.scaleFactor = c.scale;
        // From a width no preset gives, so that every command changes it.
        setItemWidthAndStyle(box, 3 * kFixedOne, kKeepWidthOrStyle);
        // Separates the setting of 3 points from the command. If the two merged, the undo would go
        // back past the 3 points that the next check expects.
        breakUndoMerge(1);
        const int32_t steps = history->undoStepCount();
        EXPECT_EQ(chooseCommand(c.id), 0);
        EXPECT_EQ(frameFieldsOf(*box).frameWidth, c.width);
        EXPECT_EQ(history->undoStepCount(), steps + 1);
        EXPECT_EQ(chooseCommand(201), 0);
        again();
        EXPECT_EQ(frameFieldsOf(*box).frameWidth, 3 * kFixedOne) << "one undo step";
    }
    layout().typeSettings.scaleFactor = savedScale;

    // A frame the box cannot hold inside it is refused with message 42; nothing changes.
    const int32_t small[5] = {0, 0, 20 << 16, 20 << 16, 0};
    // The box is now 20 points each way. A 12-point frame needs 12 + 12 = 24 points across, so it
    // is refused; the width before it, 3 points, stays.
    std::copy_n(small, 5, box->outline);
    breakUndoMerge(1);
    const int32_t steps = history->undoStepCount();
    AlertLogClear();
    EXPECT_EQ(chooseCommand(1308), 0);
    EXPECT_EQ(frameFieldsOf(*box).frameWidth, 3 * kFixedOne);
    EXPECT_TRUE(shownError(kFrameTooWideMessage));
    EXPECT_EQ(history->undoStepCount(), steps);

    // The line styles: the id's style, a dash, one undo step; the style it has already
    // leaves no step.
    for (int16_t id : {3003, 3000, 3005}) {
        SCOPED_TRACE(id);
        breakUndoMerge(1);
        // The width and style before the command, for the comparison after the undo. Each round
        // ends with a redo, so the next one starts from the style set here and always finds a
        // different one.
        const FrameFields before = frameFieldsOf(*box);
        EXPECT_EQ(chooseCommand(id), 0);
        EXPECT_EQ(frameFieldsOf(*box).lineStyleId, id - 3000);
        EXPECT_EQ(frameFieldsOf(*box).lineStyleKind, kLineStyleDash);
        EXPECT_EQ(frameFieldsOf(*box).frameWidth, before.frameWidth) << "the width stays";
        EXPECT_EQ(chooseCommand(201), 0);
        again();
        EXPECT_EQ(frameFieldsOf(*box).lineStyleId, before.lineStyleId);
        EXPECT_EQ(chooseCommand(202), 0);
        again();
        EXPECT_EQ(frameFieldsOf(*box).lineStyleId, id - 3000) << "redone";
    }
    breakUndoMerge(1);
    // The loop ended with 3005 redone, so choosing it again asks for the style that is already
    // there.
    const int32_t styled = history->undoStepCount();
    EXPECT_EQ(chooseCommand(3005), 0);
    EXPECT_EQ(history->undoStepCount(), styled) << "the style it has already";
    // The width it has already leaves no step and the layout unchanged.
    EXPECT_EQ(chooseCommand(1304), 0);
    breakUndoMerge(1);
    // The state is set to unmodified by hand, so that a command which marks the layout without
    // changing it would be noticed.
    setDocumentModifiedState(layout(), 0);
    const int32_t widened = history->undoStepCount();
    EXPECT_EQ(chooseCommand(1304), 0);
    EXPECT_EQ(frameFieldsOf(*box).frameWidth, 2 * kFixedOne);
    EXPECT_EQ(history->undoStepCount(), widened) << "the width it has already";
    EXPECT_EQ(documentModifiedState(layout()), 0) << "nothing changed";
    // The second 1304 left no step, so this undo takes back the first one, and the width is 3
    // points again. The last checks of the range rely on it.
    EXPECT_EQ(chooseCommand(201), 0);
    again();

    // Widths out of the field's range never reach the item.
    EXPECT_EQ(setItemWidthAndStyle(box, -2, kKeepWidthOrStyle), paramErr);
    // One unit above the largest width, and in the next line a style id of 0x8000 = 32768, one
    // more than a signed 16-bit number holds. Both are turned away with paramErr before the item
    // is touched.
    EXPECT_EQ(setItemWidthAndStyle(box, kMaxLineWidth + 1, kKeepWidthOrStyle), paramErr);
    EXPECT_EQ(setItemWidthAndStyle(box, kKeepWidthOrStyle, 0x8000), paramErr);
    EXPECT_EQ(frameFieldsOf(*box).frameWidth, 3 * kFixedOne);
    storeCurrentItem(nullptr);
    EXPECT_EQ(chooseCommand(1304), 0) << "nothing without a current item";
}

TEST_F(ContentKindCommands, ShadeCommandsShadeTheContentsInTenthsAsOneUndoStepEach) {
    ItemObject* line = put(kItemLine, 95);
    // The shape code makes the new item one that hasLineShape accepts. The shade commands are then
    // checked on the colour set of its geometry.
    line->shapeCode = 1;
    ASSERT_TRUE(hasLineShape(line));
    const auto again = [&](int32_t id) { return currentAgain(spread(), id); };
    storeCurrentItem(line);
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    struct Case {
        int16_t id;
        Fixed shade;
    };
    // Tenths rounded from ((id - first) * 65536 + 5) / 10: 0, 30 % is 19661, 100 % is 1.0.
    const Case shades[] = {{2412, 0x10000}, {2402, 0}, {2405, 19661}, {2407, 0x8000}, {2411, 58982}};
    // Worked through: 2405 is three past 2402, so (196608 + 5) / 10 = 19661; 2407 gives (327680 +
    // 5) / 10 = 32768, exactly one half; 2411 gives (589824 + 5) / 10 = 58982. The list ends with
    // 2411 because the check after the loop chooses that shade once more.
    for (const Case& c : shades) {
        SCOPED_TRACE(c.id);
        breakUndoMerge(1);
        const Fixed before = frameColourSet(currentItem()->geometry, false).shade;
        const int32_t steps = history->undoStepCount();
        EXPECT_EQ(chooseCommand(c.id), 0);
        EXPECT_EQ(frameColourSet(currentItem()->geometry, false).shade, c.shade);
        EXPECT_EQ(history->undoStepCount(), steps + 1);
        EXPECT_EQ(chooseCommand(201), 0);
        EXPECT_EQ(frameColourSet(again(95)->geometry, false).shade, before) << "one undo step";
        EXPECT_EQ(chooseCommand(202), 0);
        EXPECT_EQ(frameColourSet(again(95)->geometry, false).shade, c.shade) << "redone";
    }
    // The shade it has already leaves no step.
    breakUndoMerge(1);
    const int32_t steps = history->undoStepCount();
    EXPECT_EQ(chooseCommand(2411), 0);
    EXPECT_EQ(history->undoStepCount(), steps);
    // The second shade, the same steps.
    breakUndoMerge(1);
    EXPECT_EQ(chooseCommand(2505), 0);
    // 2505 is the third tenth of the second range, so it gives the same 19661 as 2405 does, but in
    // the other field. The first shade must still be the 58982 of 2411.
    EXPECT_EQ(frameColourSet(currentItem()->geometry, false).secondShade, 19661);
    EXPECT_EQ(frameColourSet(currentItem()->geometry, false).shade, 58982) << "the first shade stays";

    // The text of the current text box with the content tool: its selection takes the shade.
    ItemObject* box = textBox(96, u"Tulips");
    storeCurrentItem(box);
    const int16_t savedTool = pendingTool;
    pendingTool = kContentTool;
    setStorySelection(shown(box)->ref(), 0, 6, 1);
    const int32_t textShade = shown(box)->rangeAttributes(0, 6, kTextShadeAttribute, nullptr, 0);
    // 2406 is 40 %: (4 * 65536 + 5) / 10 = 26214. The text must not have that shade beforehand, or
    // the command would have nothing to show.
    ASSERT_NE(textShade, 26214);
    breakUndoMerge(1);
    EXPECT_EQ(chooseCommand(2406), 0);
    EXPECT_EQ(shown(box)->rangeAttributes(0, 6, kTextShadeAttribute, nullptr, 0), 26214);
    EXPECT_EQ(chooseCommand(201), 0);
    // The undo may have rebuilt the text box, so it is found by its id before its story is read.
    box = again(96);
    EXPECT_EQ(shown(box)->rangeAttributes(0, 6, kTextShadeAttribute, nullptr, 0), textShade) << "undone";
    pendingTool = savedTool;
    storeCurrentItem(nullptr);
    EXPECT_EQ(chooseCommand(2405), 0) << "nothing without a current item";
}

TEST_F(ContentKindCommands, TheColoursMenuListsTheLayoutsColoursAndColoursTheContents) {
    ItemObject* line = put(kItemLine, 97);
    line->shapeCode = 1;
    const auto again = [&] { return currentAgain(spread(), 97); };
    // The layout's colours.
    ColourListExchange* colours = colourListOf(colourTableOfDocument(static_cast<int16_t>(layout().documentIndex)));
    ASSERT_NE(colours, nullptr);
    for (const char* name : {"Gold", "Sky"}) {
        OrdinaryColour colour;
        colour.setName(name);
        // Starts as "no colour", so an id of 0 or more proves that the list took the colour and
        // gave it a number.
        int16_t id = kNoColour;
        colours->addColourDefinition(colour, &id);
        ASSERT_GE(id, 0) << name;
    }
    MenuBarReset();
    buildMainMenus();
    refreshMainMenuStates();
    const HMENU list = colourListMenu();
    ASSERT_NE(list, 0u);
    ASSERT_GE(MenuBarItemCount(list), 1);
    EXPECT_NE(GetMenuState(mainMenuBar, kFirstColourListCommand) & MF_GRAYED, 0u) << "greyed without a current item";
    storeCurrentItem(line);
    refreshMainMenuStates();
    ASSERT_EQ(MenuBarItemCount(list), 3) << "None and the layout's two colours";
    std::string text;
    ASSERT_TRUE(MenuBarItemText(list, kFirstColourListCommand, &text));
    EXPECT_EQ(text, "None");
    // Each row names its colour; its data is the colour id.
    std::set<std::string> names;
    for (int32_t i = 1; i < MenuBarItemCount(list); ++i) {
        const uint16_t id = MenuBarItemAt(list, i);
        EXPECT_EQ(id, kFirstColourListCommand + i);
        int64_t colour = -1;
        ASSERT_TRUE(GetMenuItemData(mainMenuBar, id, &colour));
        EXPECT_GE(colour, 0);
        ASSERT_TRUE(MenuBarItemText(list, id, &text));
        names.insert(text);
        char name[256] = {};
        // The row's data is used to ask the colour table for the name. The text shown and the
        // colour applied could otherwise drift apart without notice.
        getColourInfo(colourTableOfDocument(static_cast<int16_t>(layout().documentIndex)), static_cast<int16_t>(colour), 0,
                      sizeof name, name);
        EXPECT_EQ(text, name) << "the name of the colour its data names";
        EXPECT_EQ(GetMenuState(mainMenuBar, id) & MF_GRAYED, 0u);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Gold", "Sky"}));
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    // A colour, then None, each one undo step.
    const uint16_t third = MenuBarItemAt(list, 2);
    // Row 2 is a real colour, since row 0 is None. Its id is read before the command, together
    // with the line's own colour, which has to be another one.
    int64_t colour = -1;
    GetMenuItemData(mainMenuBar, third, &colour);
    const FrameColourSet before = frameColourSet(line->geometry, false);
    ASSERT_NE(before.colour, colour);
    breakUndoMerge(1);
    int32_t steps = history->undoStepCount();
    EXPECT_EQ(chooseCommand(third), 0);
    EXPECT_EQ(frameColourSet(currentItem()->geometry, false).colour, colour);
    EXPECT_FALSE(frameColourSet(currentItem()->geometry, false).none);
    EXPECT_EQ(history->undoStepCount(), steps + 1);
    breakUndoMerge(1);
    // None sets a flag in the colour set. The undo has to clear the flag and leave the colour
    // chosen before; the second undo then goes back to the line's first colour.
    EXPECT_EQ(chooseCommand(kFirstColourListCommand), 0);
    EXPECT_TRUE(frameColourSet(currentItem()->geometry, false).none);
    EXPECT_EQ(chooseCommand(201), 0);
    EXPECT_FALSE(frameColourSet(again()->geometry, false).none);
    EXPECT_EQ(frameColourSet(currentItem()->geometry, false).colour, colour);
    EXPECT_EQ(chooseCommand(201), 0);
    EXPECT_EQ(frameColourSet(again()->geometry, false).colour, before.colour);

    // 6000: the colour chosen in the Colours palette; a palette without one changes nothing.
    const int16_t savedPalette = coloursPaletteState().colourId;
    // The palette's colour is shared state, set directly without opening the palette, and put back
    // to the saved value below.
    coloursPaletteState().colourId = static_cast<int16_t>(colour);
    breakUndoMerge(1);
    EXPECT_EQ(chooseCommand(kPaletteColourCommand), 0);
    EXPECT_EQ(frameColourSet(currentItem()->geometry, false).colour, colour);
    coloursPaletteState().colourId = kColourRowNoColour;
    breakUndoMerge(1);
    // Counted after the palette's colour is set to "no colour", so the equality below shows that
    // the command left no step.
    steps = history->undoStepCount();
    EXPECT_EQ(chooseCommand(kPaletteColourCommand), 0);
    EXPECT_EQ(frameColourSet(currentItem()->geometry, false).colour, colour);
    EXPECT_EQ(history->undoStepCount(), steps);
    coloursPaletteState().colourId = savedPalette;
    // An id past the list does nothing; without a current item the rows are greyed.
    EXPECT_EQ(chooseCommand(kLastColourListCommand), 0);
    storeCurrentItem(nullptr);
    refreshMainMenuStates();
    EXPECT_NE(GetMenuState(mainMenuBar, third) & MF_GRAYED, 0u);
    int32_t status = -1;
    delete runCommandWithStatus(static_cast<int16_t>(third), false, &status);
    EXPECT_EQ(status, 0);
    MenuBarReset();
}

TEST_F(ContentKindCommands, TheLinesMenuListsTheLayoutsStylesAndStylesTheCurrentItem) {
    ItemObject* line = put(kItemLine, 98);
    line->shapeCode = 1;
    const auto again = [&] { return currentAgain(spread(), 98); };
    // The layout's styles: a dash "Dotted" (id 40) and a stripe "Double" (id 7).
    ResourceTables* tables = layout().model->resourceTables;
    ASSERT_NE(tables, nullptr);
    // Builds the smallest pattern these tests need: two elements, at 0 and at one half, repeated
    // over 4 points. The record starts zeroed, and snprintf keeps the name within its field.
    const auto record = [](const char* name, uint8_t kind) {
        DashStripeRecord r{};
        r.kind = kind;
        r.elementCount = 2;
        r.elements[0] = 0;
        r.elements[1] = kFixedOne / 2;
        r.patternLength = 4 * kFixedOne;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        return r;
    };
    const DashStripeRecord dotted = record("Dotted", kDashPattern), twice = record("Double", kStripe);
    // The styles go in with fixed ids, 40 and 7, so the test can tell which of them a row stands
    // for. They must be in the table before the refresh that fills the menu.
    ASSERT_EQ(tables->dashes.addRawRecord(&dotted, 40, nullptr), 0);
    ASSERT_EQ(tables->dashes.addRawRecord(&twice, 7, nullptr), 0);
    MenuBarReset();
    buildMainMenus();
    storeCurrentItem(line);
    refreshMainMenuStates();
    const HMENU list = lineStyleListMenu();
    ASSERT_NE(list, 0u);
    ASSERT_EQ(MenuBarItemCount(list), tables->dashes.count());
    struct Want {
        const char* name;
        uint8_t kind;
        int16_t id;
    };
    for (const Want& w : {Want{"Dotted", kLineStyleDash, 40}, Want{"Double", kLineStyleStripe, 7}}) {
        SCOPED_TRACE(w.name);
        uint16_t row = 0;
        // The row is looked for by its text because the table may hold other styles too, and their
        // order isn't laid down here. A row of 0 means the style is not listed.
        for (int32_t i = 0; i < MenuBarItemCount(list); ++i) {
            std::string text;
            MenuBarItemText(list, MenuBarItemAt(list, i), &text);
            if (text == w.name) row = MenuBarItemAt(list, i);
        }
        ASSERT_NE(row, 0u);
        int64_t data = -1;
        ASSERT_TRUE(GetMenuItemData(mainMenuBar, row, &data));
        // One number carries both kind and id: a dash is stored as its id, so "Dotted" has 40, and
        // a stripe as kStripeCommandBase plus its id, so "Double" has that base plus 7. The
        // command has to split it again.
        EXPECT_EQ(data, w.kind == kLineStyleStripe ? kStripeCommandBase + w.id : w.id);
        breakUndoMerge(1);
        // Looks the line up by its id and makes it current, as the undo of the round before may
        // have replaced it.
        const FrameFields before = frameFieldsOf(*again());
        EXPECT_EQ(chooseCommand(row), 0);
        EXPECT_EQ(frameFieldsOf(*currentItem()).lineStyleKind, w.kind);
        EXPECT_EQ(frameFieldsOf(*currentItem()).lineStyleId, w.id);
        EXPECT_EQ(chooseCommand(201), 0);
        EXPECT_EQ(frameFieldsOf(*again()).lineStyleId, before.lineStyleId) << "one undo step";
        EXPECT_EQ(frameFieldsOf(*currentItem()).lineStyleKind, before.lineStyleKind);
    }
    // Past the list, nothing; without a current item, greyed and nothing.
    EXPECT_EQ(chooseCommand(kLastLineStyleListCommand), 0);
    storeCurrentItem(nullptr);
    refreshMainMenuStates();
    EXPECT_NE(GetMenuState(mainMenuBar, kFirstLineStyleListCommand) & MF_GRAYED, 0u);
    int32_t status = -1;
    delete runCommandWithStatus(kFirstLineStyleListCommand, false, &status);
    EXPECT_EQ(status, 0);
    MenuBarReset();
}

// The rows of the Sheets and Characters menus over the selection "Tul" of a text box
// "Tulips" with the content tool.
class StyleSheetRows : public ContentKindCommands {
protected:
    // The selection covers the first three of the six letters. Each test can then tell what
    // reaches the selection from what reaches the whole paragraph.
    void SetUp() override {
        ContentKindCommands::SetUp();
        tables = layout().model->resourceTables;
        ASSERT_NE(tables, nullptr);
        ItemObject* box = textBox(99, u"Tulips");
        storeCurrentItem(box);
        savedTool = pendingTool;
        pendingTool = kContentTool;
        setStorySelection(shown(box)->ref(), 0, 3, 1);
    }
    // drive() leaves the item tool set, and this is where the tool from before the test comes
    // back. It is done before the base teardown lets the current item go.
    void TearDown() override {
        MenuBarReset();
        pendingTool = savedTool;
        ContentKindCommands::TearDown();
    }
    // Goes through the current item each time, so after currentAgain it gives the story of the
    // rebuilt box. A pointer to the story must not be kept across an undo.
    Story* story() { return shown(currentItem()); }
    // The style's row: listed after No Style under its name, one undo step undone and
    // redone, No Style a step of its own, and greyed with the item tool. seen reads what
    // the style gives the text; noStyle is what No Style leaves of the styled text.
    template <class Seen>
    void drive(HMENU list, uint16_t noStyleCommand, uint16_t lastCommand, int32_t position, int32_t listCount,
               const char* name, const std::function<Seen()>& seen, const Seen& styled, const Seen& noStyle) {
        // Row 0 is No Style, so the style at position p has the id noStyleCommand + 1 + p;
        // position 2, for instance, is the command's id plus 3. For the same reason the menu has
        // one item more than the table has styles.
        const uint16_t id = static_cast<uint16_t>(noStyleCommand + 1 + position);
        ASSERT_EQ(MenuBarItemCount(list), listCount + 1);
        std::string text;
        ASSERT_TRUE(MenuBarItemText(list, noStyleCommand, &text));
        EXPECT_EQ(text, "No Style");
        ASSERT_TRUE(MenuBarItemText(list, id, &text));
        EXPECT_EQ(text, name);
        EXPECT_EQ(GetMenuState(mainMenuBar, id) & MF_GRAYED, 0u);
        const Seen before = seen();
        // The text must not look styled beforehand; otherwise the undo check could not tell before
        // from after.
        ASSERT_NE(before, styled);
        UndoHistory* history = currentUndoHistory();
        ASSERT_NE(history, nullptr);
        breakUndoMerge(1);
        const int32_t steps = history->undoStepCount();
        EXPECT_EQ(chooseCommand(id), 0);
        EXPECT_EQ(seen(), styled) << "the selection";
        EXPECT_EQ(history->undoStepCount(), steps + 1);
        EXPECT_EQ(chooseCommand(201), 0);
        // After each undo and redo the box is found again by its id, 99, because seen() reads
        // through the current item.
        currentAgain(spread(), 99);
        EXPECT_EQ(seen(), before) << "one undo step";
        EXPECT_EQ(chooseCommand(202), 0);
        currentAgain(spread(), 99);
        EXPECT_EQ(seen(), styled) << "redone";
        // No Style: the text keeps its formatting and names no style, as one undo step.
        breakUndoMerge(1);
        EXPECT_EQ(chooseCommand(noStyleCommand), 0);
        // No Style drops the name of the style but not its look, so the expected value is given by
        // the caller and is not the state before the style.
        EXPECT_EQ(seen(), noStyle);
        EXPECT_EQ(chooseCommand(201), 0);
        currentAgain(spread(), 99);
        EXPECT_EQ(seen(), styled);
        // Past the list nothing; with the item tool there is no story: greyed, and nothing.
        EXPECT_EQ(chooseCommand(lastCommand), 0);
        EXPECT_EQ(seen(), styled);
        // From here on the item tool stays set to the end of the test; the fixture's TearDown
        // restores the tool. A row is greyed only by a refresh, which has to follow the change.
        pendingTool = kItemTool;
        refreshMainMenuStates();
        EXPECT_NE(GetMenuState(mainMenuBar, id) & MF_GRAYED, 0u);
        int32_t status = -1;
        delete runCommandWithStatus(static_cast<int16_t>(id), false, &status);
        EXPECT_EQ(status, 0);
    }
    // The menus built afresh, their lists filled for the current layout.
    void buildMenus() {
        MenuBarReset();
        buildMainMenus();
        refreshMainMenuStates();
    }

    ResourceTables* tables = nullptr;
    int16_t savedTool = 0;
};

TEST_F(StyleSheetRows, TheSheetsMenuAppliesAParagraphStyleToTheSelectionAsOneUndoStep) {
    ParagraphStyleRecord heading{};
    std::snprintf(heading.header.name, sizeof heading.header.name, "%s", "Heading");
    int32_t position = -1;
    // With an id of -1 the table chooses the number itself. It is read back from the record at the
    // position returned, and that same position gives the menu row.
    ASSERT_EQ(tables->paragraphStyles.addRawRecord(&heading, -1, &position), 0);
    const int32_t styleId = tables->paragraphStyles.resourceAtIndex(position)->id;
    const std::function<int32_t()> styleOf = [&] {
        // The range is all six characters although only three are selected: a paragraph style
        // belongs to the paragraph and so covers the letters after the selection too.
        return story()->rangeParagraphAttributes(0, 6, kParagraphStyleId, nullptr);
    };
    buildMenus();
    drive<int32_t>(styleSheetListMenu(), kNoParagraphStyleCommand, kLastParagraphStyleCommand, position,
                   tables->paragraphStyles.count(), "Heading", styleOf, styleId, 0);
}

TEST_F(StyleSheetRows, TheCharactersMenuAppliesACharacterStyleToTheSelectionAsOneUndoStep) {
    CharacterStyleRecord emphasis{};
    std::snprintf(emphasis.header.name, sizeof emphasis.header.name, "%s", "Emphasis");
    // A font number and a size, 21 points, that the text doesn't have, so that a style which sets
    // only its id and not its look would be noticed.
    emphasis.character.fontNumber = 33;
    emphasis.character.fontSize = 21 << 16;
    int32_t position = -1;
    ASSERT_EQ(tables->characterStyles.addRawRecord(&emphasis, -1, &position), 0);
    const int32_t styleId = tables->characterStyles.resourceAtIndex(position)->id;
    // The style, font and size of "Tul", and the font of "ips" after it.
    using Seen = std::array<int32_t, 4>;
    const std::function<Seen()> seen = [&] {
        Story* s = story();
        return Seen{s->rangeAttributes(0, 3, kCharacterStyleId, nullptr, 0),
                    s->rangeAttributes(0, 3, kCharacterFont, nullptr, 0),
                    s->rangeAttributes(0, 3, kCharacterSize, nullptr, 0) >> 16,
                    s->rangeAttributes(3, 6, kCharacterFont, nullptr, 0)};
    };
    // The font of the unselected letters, read before anything is applied. It is expected
    // unchanged in every state, which shows that a character style stops at the selection.
    const int32_t tail = seen()[3];
    buildMenus();
    drive<Seen>(characterStyleListMenu(), kNoCharacterStyleCommand, kLastCharacterStyleCommand, position,
                tables->characterStyles.count(), "Emphasis", seen, Seen{styleId, 33, 21, tail}, Seen{0, 33, 21, tail});
}

}  // namespace
namespace {

// Several items selected: the width and style commands give them to every item of the
// selection, as one undo step, and a width one box cannot hold reaches none of them.
TEST_F(ContentKindCommands, WidthAndLineStyleCommandsReachEveryItemOfASelection) {
    ItemObject* a = put(kItemPlain, 40);
    ItemObject* b = put(kItemPlain, 50);
    // Two boxes of 100 by 100 points side by side, with room between them. Both can hold the
    // 2-point frame of the first part.
    const int32_t first[5] = {0, 0, 100 << 16, 100 << 16, 0};
    const int32_t second[5] = {0, 200 << 16, 100 << 16, 300 << 16, 0};
    std::copy_n(first, 5, a->outline);
    std::copy_n(second, 5, b->outline);
    const ItemToolView itemTool(layout());
    delete runCommandWithStatus(210, false, nullptr);
    ASSERT_NE(currentItem(), nullptr);
    // The current item is the temporary group of the selection, not one of the boxes. The commands
    // have to go on from it to its members.
    ASSERT_EQ(currentItem()->kind, kItemGroup) << "a selection of both";
    UndoHistory* history = currentUndoHistory();
    ASSERT_NE(history, nullptr);
    breakUndoMerge(1);
    const int32_t steps = history->undoStepCount();
    EXPECT_EQ(chooseCommand(1304), 0);
    // The boxes are read through the pointers kept from the start, as no undo or redo runs in this
    // test that could replace them.
    EXPECT_EQ(frameFieldsOf(*a).frameWidth, 2 * kFixedOne);
    EXPECT_EQ(frameFieldsOf(*b).frameWidth, 2 * kFixedOne);
    EXPECT_EQ(history->undoStepCount(), steps + 1);
    EXPECT_EQ(chooseCommand(3002), 0);
    EXPECT_EQ(frameFieldsOf(*a).lineStyleId, 2);
    EXPECT_EQ(frameFieldsOf(*b).lineStyleId, 2);
    // A style of the Lines menu, the same.
    DashStripeRecord dotted{};
    dotted.kind = kDashPattern;
    dotted.elementCount = 2;
    dotted.elements[1] = kFixedOne / 2;
    dotted.patternLength = 4 * kFixedOne;
    std::snprintf(dotted.name, sizeof dotted.name, "%s", "Dotted");
    ResourceTables* tables = layout().model->resourceTables;
    ASSERT_NE(tables, nullptr);
    int32_t position = -1;
    ASSERT_EQ(tables->dashes.addRawRecord(&dotted, 40, &position), 0);
    MenuBarReset();
    buildMainMenus();
    refreshMainMenuStates();
    breakUndoMerge(1);
    const int32_t styled = history->undoStepCount();
    // The table's position gives the row directly, as this menu has no None row ahead of the
    // styles.
    EXPECT_EQ(chooseCommand(static_cast<int16_t>(kFirstLineStyleListCommand + position)), 0);
    EXPECT_EQ(frameFieldsOf(*a).lineStyleId, 40);
    EXPECT_EQ(frameFieldsOf(*b).lineStyleId, 40);
    EXPECT_EQ(history->undoStepCount(), styled + 1);
    MenuBarReset();

    // The second box too small for 12 points: message 42, and neither changes.
    const int32_t small[5] = {0, 200 << 16, 20 << 16, 220 << 16, 0};
    // The second box shrinks to 20 points, too small for 12 + 12 = 24, while the first could still
    // take the frame. That the first keeps its 2 points shows the width is tested on all boxes
    // before any is changed.
    std::copy_n(small, 5, b->outline);
    AlertLogClear();
    EXPECT_EQ(chooseCommand(1308), 0);
    EXPECT_TRUE(shownError(kFrameTooWideMessage));
    EXPECT_EQ(frameFieldsOf(*a).frameWidth, 2 * kFixedOne);
    EXPECT_EQ(frameFieldsOf(*b).frameWidth, 2 * kFixedOne);

    storeCurrentItem(nullptr);
}

}  // namespace

// The window commands split the front window's view area in two halves and take it back
// to one pane.
TEST_F(ShellCommandRows, TheSplitCommandsSplitTheFrontWindowAndTakeTheSplitsBack) {
    // A reference to the root pane, which stays the same object while panes are added and taken
    // away. paneCount includes the root, so an unsplit window counts 1.
    const ProjectPane& root = *object->layoutWindow().rootPane();
    ASSERT_EQ(root.paneCount(), 1);
    EXPECT_EQ(chooseCommand(2101), 0);
    ASSERT_EQ(root.paneCount(), 2);
    EXPECT_EQ(root.childPanes()[0]->orientation(), kStacked) << "a horizontal line: one pane above the other";
    // The new pane keeps a view of its own for each layout the root shows, in the same state.
    ASSERT_EQ(root.childPanes()[0]->views().size(), root.views().size());
    // The new pane's views are matched to the root's by layout id. Each must be another object
    // with the same document and scale, or scrolling one pane would move the other.
    for (const auto& [id, view] : root.views()) {
        LayoutView* copy = root.childPanes()[0]->views().at(id);
        EXPECT_NE(copy, view);
        EXPECT_EQ(copy->documentId(), view->documentId());
        EXPECT_EQ(copy->viewScale(), view->viewScale());
    }
    EXPECT_EQ(chooseCommand(2102), 0);
    ASSERT_EQ(root.paneCount(), 3);
    EXPECT_EQ(root.childPanes()[1]->orientation(), kSideBySide);
    // One command takes back both splits, the horizontal and the vertical one.
    EXPECT_EQ(chooseCommand(2103), 0);
    EXPECT_EQ(root.paneCount(), 1);
    // Only the front window is split.
    const HWND second = secondProjectWindow();
    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(second), 0);
    EXPECT_EQ(chooseCommand(2102), 0);
    EXPECT_EQ(windowObjectOf(second)->layoutWindow().rootPane()->paneCount(), 2);
    // The first window was brought back to one pane above, and splitting the window now in front
    // leaves it so.
    EXPECT_EQ(root.paneCount(), 1);
}

// New Window opens a second window on the front window's project, showing its layout, in front.
TEST_F(ShellCommandRows, NewWindowOpensTheFrontProjectAgainAtItsLayout) {
    // The second layout is shown first. A new window that simply started at the first layout would
    // then be caught.
    object->layoutWindow().showLayout(layouts[1]);
    EXPECT_EQ(chooseCommand(3201), 0);
    const HWND front = static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0));
    ASSERT_NE(front, window);
    ProjectWindowObject* made = windowObjectOf(front);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->project(), project);
    EXPECT_EQ(made->layoutWindow().shownLayout(), layouts[1]);
    EXPECT_TRUE(IsWindowVisible(front));
    EXPECT_TRUE(IsWindow(window)) << "the first window stays";
    // The new window belongs to the same project object; the registry still holds that single
    // project.
    EXPECT_EQ(projectCount(), 1u) << "no project is made";
}

namespace {
// Keeps what the hook handed over, as pairs of the command id and the block's cleared byte. It is
// static because a hook handler is a plain function; each part of the test empties it first.
struct ModuleMenuHandler {
    static inline std::vector<std::pair<int16_t, uint8_t>> seen;
    static int32_t handle(void* block) {
        const auto* b = static_cast<const ModuleMenuCommandBlock*>(block);
        seen.emplace_back(b->commandId, b->cleared);
        return 0;
    }
};

struct RefreshCounter : DocumentListener {
    int32_t refreshed = 0, changed = 0;
    void documentRefresh() override { ++refreshed; }
    void documentChanged() override { ++changed; }
};
}  // namespace

// The module menu commands reach the modules of hook 312 with the command's id; without
// one nothing takes them.
TEST_F(ShellCommandRows, ModuleMenuCommandsGoToTheModulesThatHandleThem) {
    const int16_t ids[] = {902, 903, 2301, 2302, 2303};
    CommandRequest request;
    request.commandId = 902;
    // No module is listening yet, so the request comes back with the status "not allowed". The
    // same request is reused below, where the status has to turn to 0.
    dispatchCommand(0, false, &request);
    EXPECT_EQ(request.status, kCommandNotAllowed);
    uint16_t handle = 0;
    ModuleMenuHandler::seen.clear();
    ASSERT_EQ(registerHookHandler(kHookModuleMenuCommand, ModuleMenuHandler::handle, kHookModeInTurn,
                                  kHookPriorityFirst, &handle),
              0);
    for (int16_t id : ids) {
        request.commandId = id;
        EXPECT_EQ(dispatchCommand(0, false, &request), nullptr);
        EXPECT_EQ(request.status, 0) << id;
    }
    unregisterHookHandler(kHookModuleMenuCommand, handle);
    // Checked before the loop, which reads one entry per id and would otherwise run past the end.
    ASSERT_EQ(ModuleMenuHandler::seen.size(), std::size(ids));
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(ModuleMenuHandler::seen[i].first, ids[i]);
        EXPECT_EQ(ModuleMenuHandler::seen[i].second, 0) << "the byte starts cleared";
    }
    // Chosen from a menu, the command travels as a command object and then reaches them.
    ModuleMenuHandler::seen.clear();
    ASSERT_EQ(registerHookHandler(kHookModuleMenuCommand, ModuleMenuHandler::handle, kHookModeInTurn,
                                  kHookPriorityFirst, &handle),
              0);
    // chooseCommand goes the longer way, making a command object and then executing it. The module
    // must still be told exactly once.
    EXPECT_EQ(chooseCommand(2302), 0);
    unregisterHookHandler(kHookModuleMenuCommand, handle);
    ASSERT_EQ(ModuleMenuHandler::seen.size(), 1u);
    EXPECT_EQ(ModuleMenuHandler::seen[0].first, 2302);
}

// 29021: the current layout's listeners refresh and hear of a change, except while the
// program quits.
TEST_F(ShellCommandRows, TheListenersCommandRefreshesTheCurrentLayoutsListeners) {
    DocumentRecord* record = currentDocument();
    ASSERT_NE(record, nullptr);
    RefreshCounter counter;
    // The listener lives on the test's stack, so it has to be taken out of the record's list
    // before the test ends. record is kept for that, since by then no document is current.
    record->listeners.insert(&counter);
    EXPECT_EQ(chooseCommand(29021), 0);
    EXPECT_EQ(counter.refreshed, 1);
    EXPECT_EQ(counter.changed, 1);
    // The flag is program-wide and is set for one command only. The counts must stay at 1 under
    // it.
    programQuitting = 1;
    EXPECT_EQ(chooseCommand(29021), 0);
    programQuitting = 0;
    EXPECT_EQ(counter.refreshed, 1);
    EXPECT_EQ(counter.changed, 1);
    // Without a current document the command still reports 0, and the layout that was current
    // before is not refreshed in its place.
    switchToDocumentIndex(kNoDocument);
    EXPECT_EQ(chooseCommand(29021), 0);
    EXPECT_EQ(counter.refreshed, 1);
    record->listeners.erase(&counter);
}

// About shows the program's box; held with Control or Alt the build's; 906 the modules' box.
TEST_F(ShellCommandRows, AboutShowsTheBoxOfTheKeysHeld) {
    struct Case {
        int16_t id;
        uint8_t keys;
        int32_t box;
    };
    // Only Control and Alt change the box of 3103; Shift doesn't. The modules' box of 906 is the
    // same with and without Control.
    const Case cases[] = {{3103, 0, kAboutProgram},  {3103, kModShift, kAboutProgram}, {3103, kModControl, kAboutBuild},
                          {3103, kModAlt, kAboutBuild}, {906, 0, kAboutModules},        {906, kModControl, kAboutModules}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " with " << int(c.keys));
        AlertLogClear();
        // The keys come with the message, as in a real menu pick. That the modifiers are 0
        // afterwards shows that they lasted for this one command.
        InputEvent held;
        held.modifiers = c.keys;
        const QueuedMessage pick{window, WM_COMMAND, static_cast<WPARAM>(c.id), 0, 0, {}, held};
        DispatchMessageA(&pick);
        // Exactly one box, which also makes sure that the log has an entry to read in the next
        // line.
        ASSERT_EQ(countOf(AlertKind::messageBox), 1);
        const AlertRecord& shown = AlertLog().back();
        EXPECT_EQ(shown.alertId, kMessageBoxInforms);
        EXPECT_EQ(shown.text, kAboutBoxes[c.box].text);
        EXPECT_EQ(shown.iconFlags, kAboutBoxes[c.box].icon);
        EXPECT_EQ(commandModifiers, 0);
    }
}

#include "modules/hook_registration.h"
#include "shell/layout_window/custom_item_buttons.h"
#include "view/layout_window_frame.h"
#include "view/view_percent_box.h"

namespace {
// The undo and redo buttons of a pane's frame, null when the strip made none.
UndoRedoButtons* paneButtons(const ProjectPane& pane) {
    // The path runs from the pane's frame through its percent box to the module strip. A strip
    // without a container gives null; otherwise the first item's claimedBy holds the buttons. The
    // result belongs to the window and is gone once it closes.
    const ModuleItemContainer* items = pane.frame()->viewPercentBox()->moduleHost()->container();
    return items ? static_cast<UndoRedoButtons*>(items->definition().items[0].claimedBy) : nullptr;
}
}  // namespace

// A project window the program opens has the undo and redo buttons in its frame, following
// the history of the layout it shows (and no longer the one it showed before); a split
// pane's frame has buttons of its own; the window's closing takes them all.
TEST_F(ShellCommandRows, AProjectWindowsFramesHoldUndoButtonsOfTheLayoutShown) {
    // The program's custom items are registered before the window opens, because its frames take
    // their buttons from what is registered when they are made.
    flushPendingHookRegistrations(kProgramOwnerCode);
    installProgramCustomItems();
    ProjectObject* other = newProject("Buttons");
    const DocumentIndex first = addLayout(other, "First"), second = addLayout(other, "Second");
    ProjectWindowObject* made = nullptr;
    const uint8_t hidden = 0;
    const HWND window = openProjectWindow(other, &hidden, nullptr, &made);
    ShowWindow(window, SW_SHOW);
    made->layoutWindow().showLayout(first);
    ProjectPane& root = *made->layoutWindow().rootPane();
    UndoRedoButtons* buttons = paneButtons(root);
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(IsWindowVisible(buttons->undoButton));
    UndoHistory* firstHistory = documentTable().documentAtIndex(first)->undoHistory;
    UndoHistory* secondHistory = documentTable().documentAtIndex(second)->undoHistory;
    // The buttons follow the history of the layout shown, so after the first showLayout it is the
    // first layout's. The next call must move the same buttons object to the second history and
    // take it off the first one's listeners; left there, it would still be told of a history no
    // longer shown.
    EXPECT_EQ(buttons->history, firstHistory);
    made->layoutWindow().showLayout(second);
    EXPECT_EQ(buttons->history, secondHistory);
    EXPECT_FALSE(firstHistory->hasListener(buttons));
    EXPECT_TRUE(secondHistory->hasListener(buttons));

    // The split command works on the front window, and the fixture's own window could still be in
    // front. This window is therefore activated and its layout made current first.
    SendMessageA(mdiClientWindow, WM_MDIACTIVATE, static_cast<WPARAM>(window), 0);
    switchToDocumentIndex(second);
    ASSERT_EQ(chooseCommand(2101), 0);
    ASSERT_EQ(root.paneCount(), 2);
    UndoRedoButtons* split = paneButtons(*root.childPanes()[0]);
    ASSERT_NE(split, nullptr);
    EXPECT_NE(split, buttons);
    EXPECT_EQ(split->history, secondHistory);
    // The window handles are copied before the closing. The button objects go with the window and
    // may not be read afterwards, while IsWindow can still be asked about a handle that is gone.
    const HWND undoButton = buttons->undoButton, splitUndo = split->undoButton;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(undoButton));
    EXPECT_FALSE(IsWindow(splitUndo));
}
