// Stories of an open document composed through the program's own phases in DejaVu Sans:
// the composition's program-wide state starts and ends clean with each test.
#pragma once

#include "fonts/font_service.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_phases.h"
#include "text/stories/story_operations.h"
#include "text/tests/fonted_story_fixture.h"

class ComposingStoryFixture : public FontedStoryFixture {
protected:
    void SetUp() override {
        FontedStoryFixture::SetUp();
        resetTextStateGlobals();
        resetHyphenationService();
        registerLinePhases();
        sans = fontService().fontNumberOfName("DejaVu Sans");
        ASSERT_GT(sans, 0);
    }
    void TearDown() override {
        resetTextStateGlobals();
        clearCurrentParagraphFormat();
        FontedStoryFixture::TearDown();
    }

    int16_t sans = 0;
};
