// A plain visible window at the screen's corner, on the virtual clock, with a port over it
// that the text tests draw into; the windows, the queue and the clock are put back when
// it goes.
#pragma once

#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

struct TestWindow {
    // Opens the window of the size and makes port (which its owner disposes) a port over it.
    void open(int32_t width, int32_t height, DrawingPort*& port) {
        ClockSetVirtual(true);
        WindowClass c;
        c.proc = [](HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
            return DefWindowProcA(w, message, wParam, lParam);
        };
        c.className = "EditingTestWindow";
        RegisterClassA(&c);
        window = CreateWindowExA(0, "EditingTestWindow", "E", WS_VISIBLE, 0, 0, width, height, 0, 0, 0, nullptr);
        port = PortNewForWindow(window);
    }
    ~TestWindow() {
        if (!window) return;
        WindowsReset();
        MessageQueueReset();
        ClockSetVirtual(false);
    }

    HWND window = 0;
};
