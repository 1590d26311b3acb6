#include "output/font_download_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output_error.h"
#include "output/ps_stream.h"
#include "resources/resource_list.h"

namespace {

// A resource whose sub-font i holds the styles given for it; it covers characters below
// 1000, sub-font = character / 100.
class TestResource : public FontResource {
public:
    // The outer index of subs is the sub-font number and the inner list its styles; an empty inner
    // list stands for a sub-font that does not exist.
    TestResource(std::string n, int16_t k, std::vector<std::vector<int16_t>> subs) : subs_(std::move(subs)) {
        name = std::move(n);
        kind = k;
    }
    // Counts the leading characters that share the first one's hundred, so one answer never spans
    // two sub-fonts. From {10, 20, 150} it covers 2 in sub-font 0; asked again at 150 it covers 1
    // in sub-font 1. A first character of 1000 or more covers 0 and returns false. The count must
    // be at least 1, because c[0] is read in any case.
    bool covers(const uint16_t* c, int32_t count, int32_t* covered, int16_t* subFont) override {
        int32_t n = 0;
        while (n < count && c[n] < 1000 && c[n] / 100 == c[0] / 100) ++n;
        *covered = n;
        *subFont = int16_t(c[0] / 100);
        return n > 0;
    }
    std::string subFontData(int16_t subFont) override { return "data" + std::to_string(subFont); }
    // The index is not checked, so callers must stay below subFontCount().
    std::vector<int16_t> subFontStyles(int16_t subFont) override { return subs_[size_t(subFont)]; }
    std::vector<int16_t> singleRangeStyles() override { return subs_.empty() ? std::vector<int16_t>{} : subs_[0]; }
    int16_t subFontCount() override { return int16_t(subs_.size()); }
    bool isSingleFont() override { return false; }
    bool hasSubFont(int16_t subFont) override { return !subs_[size_t(subFont)].empty(); }
    std::string typeText() override { return std::string(1, char(3)) + "Type 42"; }

private:
    std::vector<std::vector<int16_t>> subs_;
};

class TestFonts : public DownloadFontSource {
public:
    // One value for all fonts; a test sets it before it defines the font.
    int16_t technology_ = 0;
    FontKey ownKey(FontKey key) override { return key; }
    int16_t technology(FontKey) override { return technology_; }
    std::string name(FontKey key) override { return key.font == 7 ? "Alpha" : "Other"; }
    // Only 3000 maps to something other than 0, which lets a test tell a character the font has
    // itself from one that needs the fallback.
    uint16_t mapCharacter(FontKey, uint16_t c) override { return c == 3000 ? 1 : 0; }
};

struct Defined {
    int16_t font, style;
    int32_t index;
    std::string name, data;
    // Lets a test compare the whole list of definitions at once, order included.
    bool operator==(const Defined&) const = default;
};

class TestWriter : public FontDownloadWriter {
public:
    std::vector<Defined> defined;
    std::vector<std::string> whole;
    std::vector<std::pair<int32_t, int32_t>> shown;  // instance, count
    std::vector<std::vector<int32_t>> fallbacks;     // character, h, v
    bool outputResource = true;
    void defineFont(FontKey key, int32_t index, const std::string& name, int32_t, const std::string& data,
                    const std::string&) override {
        defined.push_back({key.font, key.style, index, name, data});
    }
    void emitWholeResource(FontKey, FontResource& resource) override { whole.push_back(resource.name); }
    // Keeps the instance and the count but not the characters, so tests see how a run was split,
    // not its text.
    void showCharacters(int32_t index, const uint16_t*, int32_t count) override { shown.push_back({index, count}); }
    void showFallbackCharacter(uint16_t c, int32_t h, int32_t v) override { fallbacks.push_back({c, h, v}); }
    bool hasOutputResource() override { return outputResource; }
};

class FontDownloadTableTest : public ::testing::Test {
protected:
    WriterFontState state;
    TestWriter writer;
    TestFonts fonts;
    // Declared last because it holds pointers to the three members above: they are built before it
    // and destroyed after it.
    FontDownloadTable table{&state, &writer, &fonts};
};

TEST_F(FontDownloadTableTest, ResourcesAreKeptInOrder) {
    ASSERT_EQ(table.registerFontResource({7, 0}, std::make_unique<TestResource>("Alpha", 1, std::vector<std::vector<int16_t>>{{0}})), noErr);
    ASSERT_EQ(table.registerFontResource({7, 0}, std::make_unique<TestResource>("AlphaX", 1, std::vector<std::vector<int16_t>>{{0}})), noErr);
    std::vector<FontResource*> found;
    ASSERT_TRUE(table.resourcesOfFont({7, 0}, &found));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->name, "Alpha");
    EXPECT_EQ(found[1]->name, "AlphaX");
    // The style is part of the key, so style 1 of the same font finds nothing.
    EXPECT_FALSE(table.resourcesOfFont({7, 1}, &found));
    EXPECT_TRUE(table.fontHasResourceNamed({7, 0}));
    EXPECT_FALSE(table.fontHasResourceNamed({8, 0}));
    // A range holds ten styles at most: a resource with more is refused whole.
    EXPECT_EQ(table.registerFontResource({9, 0}, std::make_unique<TestResource>(
                                                     "Wide", 1, std::vector<std::vector<int16_t>>{std::vector<int16_t>(11, 0)})),
              paramErr);
    // The list pointer may be null when only the yes or no answer is wanted.
    EXPECT_FALSE(table.resourcesOfFont({9, 0}, nullptr));
}

TEST_F(FontDownloadTableTest, SubFontsGiveOneInstancePerStyleAndTheirNames) {
    // Four sub-fonts of which three exist.
    auto split = std::make_unique<TestResource>("Alpha", kSplitResource,
                                                std::vector<std::vector<int16_t>>{{0, 1}, {0}, {}, {2}});
    split->wholeWords[0] = split->wholeWords[1] = 1;
    ASSERT_EQ(table.registerFontResource({7, 0}, std::move(split)), noErr);
    EXPECT_EQ(table.defineFont({7, 0}), 0);
    EXPECT_TRUE(table.isFontEmitted({7, 0}));
    EXPECT_EQ(writer.whole, std::vector<std::string>{"Alpha"});
    // Indexes run on without a gap over sub-fonts and styles: sub-font 0 takes 0 and 1 for its two
    // styles, sub-font 1 takes 2, and sub-font 3 takes 3. The name keeps the sub-font's own
    // number, hence "Alpha3" after the missing sub-font 2, while sub-font 0 has the bare name.
    const std::vector<Defined> want = {
        {7, 0, 0, "Alpha", "data0"}, {7, 1, 1, "Alpha", "data0"}, {7, 0, 2, "Alpha1", "data1"}, {7, 2, 3, "Alpha3", "data3"}};
    EXPECT_EQ(writer.defined, want);
    // Defining again adds nothing: sub-font 0 is there.
    table.defineAllFonts();
    EXPECT_EQ(writer.defined.size(), 4u);
    // The same instance asked twice is defined once.
    const int32_t a = table.instanceIndex({7, 0x10}, nullptr, -1, 5, 0);
    const int32_t b = table.instanceIndex({7, 0x10}, nullptr, -1, 5, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(writer.defined.size(), 5u);
    EXPECT_EQ(table.instances()[size_t(a)].style, 0);  // style 0x10 alone normalises to 0
    EXPECT_EQ(writer.defined.back().name, kDefaultDownloadFontName);
}

TEST_F(FontDownloadTableTest, OneFontResourcesAreNamedByWholenessAndTechnology) {
    // Read from the string list rather than spelled out, so the expected names follow the list's
    // text.
    const std::string suffix = std::string(psListString(800, 191));
    struct Case {
        int16_t technology;
        bool whole;
        std::string want;
    } cases[] = {
        {1, false, "Beta-Type42-" + suffix}, {2, false, "Beta-Type42-" + suffix}, {1, true, "Beta"}, {0, false, "Beta"}, {3, false, "Beta"},
    };
    // Each case takes a new font number, 20 to 24, so no instance left by an earlier case can
    // answer for it.
    int16_t font = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want + " " + std::to_string(c.technology));
        fonts.technology_ = c.technology;
        auto one = std::make_unique<TestResource>("Beta", kSingleFontResource, std::vector<std::vector<int16_t>>{{0}});
        if (c.whole) one->wholeWords[0] = one->wholeWords[1] = 1;
        ASSERT_EQ(table.registerFontResource({font, 0}, std::move(one)), noErr);
        EXPECT_EQ(table.defineFont({font, 0}), 0);
        EXPECT_EQ(writer.defined.back().name, c.want);
        ++font;
    }
}

TEST_F(FontDownloadTableTest, AFontWithoutResourcesFallsBackToTheDefault) {
    // The result 12 reports the missing resource, yet one instance is still defined, under the
    // default name and with sub-font -1.
    EXPECT_EQ(table.defineFont({30, 0}), 12);
    ASSERT_EQ(writer.defined.size(), 1u);
    EXPECT_EQ(writer.defined[0].name, kDefaultDownloadFontName);
    EXPECT_EQ(table.instances()[0].subFont, -1);
    // With no output resource there is no default to fall back on, and the call throws instead of
    // returning a code. Font 31 is used because font 30 already has its instance.
    writer.outputResource = false;
    EXPECT_THROW(table.defineFont({31, 0}), OutputError);
}

TEST_F(FontDownloadTableTest, RunsChooseTheirResourcesAndFallBackCharacterByCharacter) {
    ASSERT_EQ(table.registerFontResource({7, 0}, std::make_unique<TestResource>(
                                                     "Alpha", kSplitResource, std::vector<std::vector<int16_t>>{{0}, {0}})),
              noErr);
    GlyphRun run;
    run.font = {7, 0};
    run.characters = {10, 20, 150, 2000, 3000, 30};
    run.positions = {{0, 0}, {1, 0}, {2, 0}, {1.25, -1.25}, {4, 4}, {5, 5}};
    run.scale = 2.0;
    EXPECT_EQ(table.writeGlyphRun(run), 0);
    // Sub-font 0 covers two, sub-font 1 one; 2000 falls back at its rounded position (2.5
    // and -2.5 round away from zero), 3000 maps in the font and is passed over.
    ASSERT_EQ(writer.shown.size(), 3u);
    EXPECT_EQ(writer.shown[0].second, 2);
    EXPECT_EQ(writer.shown[1].second, 1);
    EXPECT_EQ(writer.shown[2].second, 1);
    // The last character, 30, returns to sub-font 0 and reuses the instance of the first piece
    // rather than defining another.
    EXPECT_EQ(writer.shown[0].first, writer.shown[2].first);
    EXPECT_NE(writer.shown[0].first, writer.shown[1].first);
    EXPECT_EQ(writer.fallbacks, (std::vector<std::vector<int32_t>>{{2000, 3, -3}}));
    // Mode 4 shows directly and draws no fallback.
    writer.shown.clear();
    writer.fallbacks.clear();
    run.mode = kRunDirectMode;
    EXPECT_EQ(table.writeGlyphRun(run), 0);
    // Index -1 means the characters are shown without an instance.
    EXPECT_EQ(writer.shown[0].first, -1);
    EXPECT_TRUE(writer.fallbacks.empty());
    // A run of more characters than positions falls back at the origin.
    run.mode = 0;
    run.characters = {2000, 2000};
    run.positions = {{1, 1}};
    writer.fallbacks.clear();
    EXPECT_EQ(table.writeGlyphRun(run), 0);
    // At scale 2 the position {1, 1} gives 2, 2; the second character has no position and gets 0,
    // 0.
    EXPECT_EQ(writer.fallbacks, (std::vector<std::vector<int32_t>>{{2000, 2, 2}, {2000, 0, 0}}));
}

TEST_F(FontDownloadTableTest, TextRunsNeedPositionsOutsideModeFour) {
    TextRun run;
    run.text = u"abc";
    run.font = {7, 0};
    // Neither direct mode nor positions: the call returns 6 before anything reaches the writer.
    EXPECT_EQ(table.writeTextRun(run), 6);
    EXPECT_TRUE(writer.shown.empty());
    run.mode = kRunDirectMode;
    EXPECT_EQ(table.writeTextRun(run), 0);
    run.mode = 0;
    run.positions = true;
    EXPECT_EQ(table.writeTextRun(run), 0);
    ASSERT_EQ(writer.shown.size(), 2u);
    EXPECT_EQ(writer.shown[0], (std::pair<int32_t, int32_t>{-1, 3}));
    // Font 7 has no resource in this test, but the positioned run still goes out in one piece of
    // three characters, under instance 0.
    EXPECT_EQ(writer.shown[1], (std::pair<int32_t, int32_t>{0, 3}));
    state.font = 12;
    // The table changes the fixture's state through its pointer. Font 12 becomes -1, and the size
    // becomes the lowest int32_t, -2147483648.
    table.resetWriterFont();
    EXPECT_EQ(state.font, -1);
    EXPECT_EQ(state.size, int32_t(0x80000000));
}

}  // namespace
