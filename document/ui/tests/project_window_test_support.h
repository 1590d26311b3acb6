// The fixture of the tests of project windows: the projects' fixture with the frame and
// its MDI client that project windows live in, and the windows and messages cleared
// after each test.
#pragma once

#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "document/print_layout_type.h"
#include "document/tests/project_test_support.h"
#include "document/ui/project_windows.h"
#include "shell/project_window_object.h"
#include "toolbox/ui/mdi_windows.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"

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
    WindowClass c;
    c.proc = DefWindowProcA;
    c.className = "TestFrame";
    RegisterClassA(&c);
    frameWindow = CreateWindowExA(0, "TestFrame", "Galley", WS_VISIBLE, 0, 0, 800, 600, 0, 0, 0, nullptr);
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

class WindowedProjectTest : public ProjectTest {
protected:
    void TearDown() override {
        ProjectTest::TearDown();
        resetTestFrame();
    }

    void makeFrame() { makeTestFrame(); }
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
