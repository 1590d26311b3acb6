// Stories of an open document measured in the test fonts: the document fixture of the
// story tests with the font service on the fonts of the font tests.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/tests/test_fonts.h"
#include "text/tests/story_attribute_fixture.h"

class FontedStoryFixture : public DocumentStoryFixture {
protected:
    void SetUp() override {
        DocumentStoryFixture::SetUp();
        fonts_.emplace(folder_, extraFontFolders_);
        ASSERT_GT(fontService().fontCount(), 0);
    }
    void TearDown() override {
        fonts_.reset();
        DocumentStoryFixture::TearDown();
    }
    static std::pair<Fixed, Fixed> extentOf(int16_t font, Fixed size) {
        FontStyleRecord r(font, 0);
        r.size = size;
        FontEntryHolder h(r);
        EXPECT_NE(h.entry(), nullptr);
        return h.entry() ? std::pair{h.entry()->ascent(), h.entry()->descent()} : std::pair{0, 0};
    }
    TempFolder folder_;
    // Font folders a fixture adds to the test fonts (set before SetUp).
    std::vector<const char*> extraFontFolders_;
    std::optional<TestFontService> fonts_;
};

