// The fixture of the tests of project windows: the projects' fixture with the frame and
// its MDI client that project windows live in, and the windows and messages cleared
// after each test.
#pragma once

#include <vector>

#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "document/print_layout_type.h"
#include "document/tests/project_test_support.h"
#include "document/ui/project_windows.h"
#include "shell/project_window_object.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "document/tests/layout_fixtures.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/undo_stack.h"
#include "view/layout_content_control.h"
#include "toolbox/ui/tests/test_window.h"

// A project saver that counts its calls and answers the result a test sets.
struct CountingSaver {
    static inline int32_t saves = 0;
    static inline int32_t result = 0;
    static int32_t save(ProjectObject*) {
        ++saves;
        return result;
    }
};

// The program's frame and the MDI client that project windows live in, made for a test;
// and taken away with every window and queued message after it.
inline void makeTestFrame() {
    frameWindow = makeTestWindow("TestFrame", 0, 0, 800, 600, DefWindowProcA, "Galley");
    MdiClientCreateInfo info{0, 100};
    mdiClientWindow =
        CreateWindowExA(0, kMdiClientClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, frameWindow, 0, 0, &info);
}
inline void resetTestFrame() {
    if (!frameWindow) return;
    WindowsReset();
    MessageQueueReset();
    frameWindow = mdiClientWindow = 0;
}

// A project window of the project showing its layout at 100 %, placed at the rectangle of
// the frame's client area and shown: its content control (null when none was made), the
// window in window.
inline LayoutContentControl* openLayoutWindow(ProjectObject* project, DocumentIndex index, SysRect at,
                                              HWND* window) {
    ProjectWindowObject* object = nullptr;
    const uint8_t shown = 0;
    *window = openProjectWindow(project, &shown, nullptr, &object);
    if (!object) return nullptr;
    object->layoutWindow().showLayout(index);
    MoveWindow(*window, at.left, at.top, at.right - at.left, at.bottom - at.top, true);
    ShowWindow(*window, SW_SHOW);
    DocumentRecord* record = documentTable().documentAtIndex(index);
    if (record && record->layoutView) record->layoutView->setViewScale(kFixedOne);
    return contentControlOf(object->rootControl());
}

// The screen point of the first pixel of the content control's area (every fourth, row by
// row from the top left) whose client point the test holds for, or {-1, -1}.
template <class F>
SysPoint findScreenPoint(const LayoutContentControl& content, F holds) {
    const IntRect area = content.rect();
    for (int32_t y = area.top; y < area.bottom; y += 4)
        for (int32_t x = area.left; x < area.right; x += 4)
            if (holds(SysPoint{x, y})) {
                SysPoint p{x, y};
                ClientToScreen(content.window()->window, &p);
                return p;
            }
    return {-1, -1};
}
// Where the item shows in the content control's pages, in screen pixels, or {-1, -1}.
inline SysPoint screenPointOverItem(const LayoutContentControl& content, const ItemObject* item) {
    return findScreenPoint(content, [&](SysPoint p) { return content.itemAtPoint(p) == item; });
}

class WindowedProjectTest : public ProjectTest {
protected:
    void TearDown() override {
        ProjectTest::TearDown();
        resetTestFrame();
    }

    void makeFrame() { makeTestFrame(); }
};

// Layout windows driven through the input timeline: the frame, a virtual clock and start-up
// finished (so that changes record undo); the projects made by newLayoutProject are closed
// after the test, with the undo and its history cleared first.
class WindowedInputTest : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
        makeFrame();
    }
    void TearDown() override {
        InputScriptClear();
        ClockSetVirtual(false);
        clearUndoAndHistory();
        resetUndo();
        for (ProjectObject* project : projects_) projectRegistry->closeProject(project);
        projects_.clear();
        WindowedProjectTest::TearDown();
    }
    // A new project of one layout named as the project, of one single-page spread: the
    // layout's index.
    DocumentIndex newLayoutProject(const char* name) {
        ProjectObject* project = newProject(name);
        projects_.push_back(project);
        const DocumentIndex index = addLayout(project, name);
        giveSpreads(record(index), {}, {1});
        return index;
    }

    std::vector<ProjectObject*> projects_;
    ScopedStartupFinished started_;
};

// A frame with the print layout type installed; projects close before the type goes, so
// that their recorded changes give their settings back to it.
class WindowedLayoutTypeTest : public WindowedProjectTest {
protected:
    void SetUp() override {
        WindowedProjectTest::SetUp();
        makeFrame();
        installPrintLayoutType();
    }
    void TearDown() override {
        stopProjectRegistry();
        removePrintLayoutType();
        presetTable().clear();
        WindowedProjectTest::TearDown();
    }
};
