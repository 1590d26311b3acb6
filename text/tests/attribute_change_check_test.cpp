// The question before a character attribute change that would fake a bold.
#include "text/attribute_change_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "fileformat/tests/program_resources.h"
#include "fonts/tests/test_fonts.h"
#include "modules/app_preferences.h"
#include "text/stories/story_attributes.h"
#include "text/tests/story_test_support.h"
#include "toolbox/alerts.h"

namespace {

// One half in 16.16 fixed point: 0x8000 / 0x10000 = 0.5.
constexpr Fixed kHalf = 0x8000;

// A story over the test fonts: "sans " in DejaVu Sans (which has a bold face), "math"
// in DejaVu Math TeX Gyre (which has none), both plain with a kind-25 value of 0.5.
class AttributeQuestion : public StoryFixture {
protected:
    // The font service has to exist before font numbers can be looked up, and the fonts before
    // text is inserted. The preferences start zeroed, so the bit that switches the question off is
    // clear.
    void SetUp() override {
        StoryFixture::SetUp();
        service.emplace(folder);
        sans = fontService().fontNumberOfName("DejaVu Sans");
        math = fontService().fontNumberOfName("DejaVu Math TeX Gyre");
        ASSERT_GT(sans, 0);
        ASSERT_GT(math, 0);
        prefs = HandleNewClear(kAppPreferencesSize);
        setAppPreferences(prefs);
        story = makeStory();
        // Inserted text takes the typing attributes in force, so the font is changed between the
        // two inserts. This leaves "sans" at 0 to 4, a space at 4 and "math" at 5 to 9, with the
        // math font still set for typing afterwards.
        CharacterAttributes& t = story->typingAttributes();
        t.fontNumber = sans;
        t.fontSize = 12 << 16;
        t.blockValue68 = kHalf;
        insert(story, 0, u"sans ");
        story->typingAttributes().fontNumber = math;
        insert(story, 5, u"math");
        // Stands in for the user: each alert is counted and answered with the current value of
        // reply, which a test may change between calls.
        AlertSetResponder([this](const AlertRecord& r) {
            ++questions;
            EXPECT_EQ(r.alertId, kAttributeQuestionAlert);
            EXPECT_FALSE(r.text.empty()) << "the question of list 507";
            return reply;
        });
    }
    void TearDown() override {
        AlertLogClear();
        // The preferences are detached before their handle is disposed, so that nothing can reach
        // freed memory through them.
        setAppPreferences(nullptr);
        HandleDispose(prefs);
        service.reset();
        StoryFixture::TearDown();
    }
    void select(int32_t start, int32_t end) { story->buffer()->storeSelection(start, end); }
    bool confirm(AttributeChangeCheck& check, int16_t kind, int32_t value) {
        return confirmAttributeChange(check, story->ref(), kind, value);
    }
    void setNeverAsk() {
        // Stores the whole 16-bit word, which clears its other bits; they are zero in these tests
        // anyway.
        uint16_t word = kPrefNoAttributeQuestion;
        std::memcpy(*prefs + kPrefAttributeQuestionWord, &word, 2);
    }

    ScopedProgramResources resources;
    TempFolder folder;
    std::optional<TestFontService> service;
    Handle prefs;
    Story* story = nullptr;
    int16_t sans = 0, math = 0;
    int16_t reply = 1;
    int questions = 0;
};

TEST_F(AttributeQuestion, OnlyAFakedBoldAsks) {
    struct Case {
        int32_t start, end;  // the selection
        int16_t kind;
        int32_t value;       // a font: 1 DejaVu Sans, 2 the math font
        bool asks;
        const char* why;
    };
    const Case cases[] = {
        {0, 4, kCheckedStyle, kFontStyleBold, false, "the sans font has its own bold"},
        {5, 9, kCheckedStyle, kFontStyleBold, true, "the math font has none"},
        {0, 9, kCheckedStyle, kFontStyleBold, true, "a selection over both fonts stops at the math run"},
        {5, 9, kCheckedStyle, kFontStyleItalic, false, "no bold, no question"},
        {5, 9, kKindsThatSetStyle + kCheckedStyle, kFontStyleBold | kFontStyleItalic, false,
         "kinds of 300 and more keep only the given bits: of a plain style nothing"},
        {9, 9, kCheckedStyle, kFontStyleBold, true, "no selection: the typing attributes (the math font)"},
        {0, 4, kCheckedFont, 2, false, "a font change of plain text"},
        {0, 4, kCheckedScale, 0x10000, false, "a kind-25 value of 1.0 never asks"},
        {0, 4, 3, 7 << 16, false, "other kinds change nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        select(c.start, c.end);
        AttributeChangeCheck check;
        // Each case needs a fresh record, because an answer given in one case would settle the
        // next without a question.
        initAttributeChangeCheck(check);
        EXPECT_FALSE(check.asked);
        questions = 0;
        reply = 1;
        // Font numbers are known only at run time, so the table holds 1 or 2 and they are
        // translated here. The remainder strips the 300 from kinds that set the style, so that
        // such a font kind would be translated too.
        const int32_t value = c.kind % kKindsThatSetStyle == kCheckedFont ? (c.value == 1 ? sans : math) : c.value;
        EXPECT_TRUE(confirm(check, c.kind, value)) << "the user goes on when asked";
        EXPECT_EQ(questions, c.asks ? 1 : 0);
    }
}

TEST_F(AttributeQuestion, BoldTextGoingToAFontWithoutBoldAsks) {
    // Bold text in the sans font moved to the math font: its bold would be faked.
    select(0, 4);
    // Bold is real in the sans font, so this step fakes nothing; it is the later move to the math
    // font that has no bold face to offer.
    story->applyCharacterAttribute(0, 4, kCharacterStyleFlags, kFontStyleBold, nullptr, 1);
    AttributeChangeCheck check;
    initAttributeChangeCheck(check);
    EXPECT_TRUE(confirm(check, kCheckedFont, math));
    EXPECT_EQ(questions, 1);
}

TEST_F(AttributeQuestion, TheFirstAnswerHoldsForTheCommand) {
    select(5, 9);
    AttributeChangeCheck check;
    initAttributeChangeCheck(check);
    reply = kAttributeQuestionStop;
    EXPECT_FALSE(confirm(check, kCheckedStyle, kFontStyleBold));
    EXPECT_FALSE(confirm(check, kCheckedStyle, kFontStyleBold)) << "refused again without a question";
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(shouldAskAttributeChange()) << "stopping keeps the question";

    AttributeChangeCheck next;
    initAttributeChangeCheck(next);
    // This reply lets the change go on and also switches the question off, hence the true result
    // before the preference is checked.
    reply = kAttributeQuestionNoMore;
    EXPECT_TRUE(confirm(next, kCheckedStyle, kFontStyleBold));
    EXPECT_FALSE(shouldAskAttributeChange()) << "the check box switched the question off";
    AttributeChangeCheck later;
    initAttributeChangeCheck(later);
    // With the question off, a new record starts as already asked with answer 0, which confirm
    // takes as consent. The count therefore stays at 2: one question for check and one for next.
    EXPECT_TRUE(later.asked);
    EXPECT_EQ(later.answer, 0);
    EXPECT_TRUE(confirm(later, kCheckedStyle, kFontStyleBold));
    EXPECT_EQ(questions, 2);
}

TEST_F(AttributeQuestion, ThePreferenceSwitchesTheCheckOff) {
    setNeverAsk();
    select(5, 9);
    AttributeChangeCheck check;
    initAttributeChangeCheck(check);
    EXPECT_TRUE(check.asked);
    EXPECT_TRUE(confirm(check, kCheckedStyle, kFontStyleBold));
    // The comparison of two blocks has to respect the preference as well, although it does not
    // depend on the record's earlier answer.
    CharacterAttributes plain = story->typingAttributes(), bold = plain;
    bold.typeStyle = kFontStyleBold;
    EXPECT_TRUE(confirmAttributeChangeOf(check, plain, bold));
    EXPECT_EQ(questions, 0);
}

TEST_F(AttributeQuestion, ABlockComparedAsksAtOnce) {
    AttributeChangeCheck check;
    initAttributeChangeCheck(check);
    // The typing attributes still carry the math font from SetUp, so making them bold calls for a
    // faked face.
    CharacterAttributes plain = story->typingAttributes(), bold = plain;
    bold.typeStyle = kFontStyleBold;
    reply = kAttributeQuestionStop;
    EXPECT_FALSE(confirmAttributeChangeOf(check, plain, bold));
    EXPECT_FALSE(confirmAttributeChangeOf(check, plain, bold));
    EXPECT_EQ(questions, 2) << "asked whether or not the record was asked before";
    // With the sans font the same bold is real, so the change passes without a question even
    // though reply still says stop.
    bold.fontNumber = sans;
    EXPECT_TRUE(confirmAttributeChangeOf(check, plain, bold));
    EXPECT_EQ(questions, 2);
}

}  // namespace
