// Text boxes composed through the composition job in DejaVu Sans, for the editing tests
// that read real composed lines, and a port over a memory canvas that the tests draw into
// (or over a window, text/ui/tests/test_window.h).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "items/item_geometry.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phases.h"
#include "text/stories/story_operations.h"
#include "text/tests/text_line_fixture.h"
#include "toolbox/drawing_port.h"
#include "toolbox/tests/memory_canvas.h"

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
        port = nullptr;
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
    // A rectangular box of one column at (left, top) to (right, bottom) in points, linked
    // after the fixture's box.
    std::unique_ptr<TextBoxItem> chainNextBox(double top, double left, double bottom, double right) {
        auto next = std::make_unique<TextBoxItem>(box->documentId);
        next->shapeCode = 5;
        next->outline[0] = points(top), next->outline[1] = points(left);
        next->outline[2] = points(bottom), next->outline[3] = points(right);
        next->columnCount = 1;
        box->nextBox = next.get();
        next->previousBox = box.get();
        return next;
    }
    // A port over a memory canvas of the size.
    void openCanvas(int32_t width, int32_t height) {
        canvas.emplace(width, height);
        port = PortNew(canvas->dc);
    }
    // The fixture's box, unlinked, replaced by a line box on a path from (30, 100) to
    // (230, 100) whose one line holds the whole text.
    void makePathBox(std::u16string_view text) {
        tables->swapItemLink(box.get(), StoryRef());
        makeBox(text, 0, 0, 10, 10);
        box->shapeCode = 1;
        setItemAnchorPoints(*box, {points(100), points(30)}, {points(100), points(230)});
        addLine(0, story->characterCount(), 0);
        addEndLine(lineKindStoryEnd, story->characterCount(), 20);
    }
    std::vector<const LineRecord*> textLines() const {
        std::vector<const LineRecord*> out;
        for (const LineRecord& l : box->lines.lines)
            if (isTextLineKind(l.kind)) out.push_back(&l);
        return out;
    }

    std::optional<MemoryCanvas> canvas;
    DrawingPort* port = nullptr;
};
