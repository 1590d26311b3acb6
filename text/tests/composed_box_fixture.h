// Text boxes composed through the composition job in DejaVu Sans, for the editing tests
// that read real composed lines, and a plain window whose port the tests draw into.
#pragma once

#include <vector>

#include "text/composition/composition_text_state.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phases.h"
#include "text/stories/story_operations.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"

class ComposedBoxFixture : public TextLineFixture {
protected:
    void SetUp() override {
        TextLineFixture::SetUp();
        resetTextStateGlobals();
        resetHyphenationService();
        registerLinePhases();
    }
    void TearDown() override {
        if (port) PortDispose(port);
        if (window) {
            WindowsReset();
            MessageQueueReset();
            ClockSetVirtual(false);
        }
        resetTextStateGlobals();
        clearCurrentParagraphFormat();
        TextLineFixture::TearDown();
    }
    // The chain from the box, composed through the job's states.
    void composeChain() {
        ChainCompositionJob job(box.get(), story);
        job.state = kJobStateNotStarted;
        job.runStates();
        ASSERT_EQ(job.state, kJobStateDone);
    }
    // A visible window of the size at the screen's corner, with a port over it, on the
    // virtual clock.
    void openWindow(int32_t width, int32_t height) {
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
    std::vector<const LineRecord*> textLines() const {
        std::vector<const LineRecord*> out;
        for (const LineRecord& l : box->lines.lines)
            if (isTextLineKind(l.kind)) out.push_back(&l);
        return out;
    }

    HWND window = 0;
    DrawingPort* port = nullptr;
};
