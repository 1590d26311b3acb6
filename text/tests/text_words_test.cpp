// Words of stories by kind, the word-at entries (a word longer than a length byte can
// count among them), the character filters, smart quotes and em dashes, smart spaces and
// the stepping entry.
#include "text/editing/text_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/app_preferences.h"
#include "resources/resource_records.h"
#include "text/composition/font_text_encoder.h"
#include "text/stories/character_tables.h"
#include "text/tests/story_test_support.h"
#include "toolbox/api_error.h"
#include "toolbox/text_string.h"

namespace {

// Runs the word tests on a zeroed preferences block of its own and collects the reported error
// codes, so a test sees neither the preferences set before it nor changes them for later ones.
class TextWords : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        // The earlier handle has to be read before the new one is installed, since TearDown puts
        // it back.
        saved_ = appPreferences();
        preferences_ = HandleNewClear(kAppPreferencesSize);
        setAppPreferences(preferences_);
        // The reporter holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        // Restoring comes before disposing, so the application preferences never refer to a handle
        // that is already gone.
        setAppPreferences(saved_);
        HandleDispose(preferences_);
        StoryFixture::TearDown();
    }
    Story* storyWith(std::u16string_view text) {
        Story* s = makeStory();
        insert(s, 0, text);
        return s;
    }
    // A handle is a pointer to a pointer, hence the double step to the byte. The offset is not
    // checked and must lie below kAppPreferencesSize.
    void setPreference(int32_t offset, uint8_t value) { (*preferences_)[offset] = value; }

    // Grows over a whole test unless it is cleared, so a check of the full list also proves that
    // the calls in between reported nothing.
    std::vector<int32_t> reported;

private:
    Handle saved_;
    Handle preferences_;
};

// The count is in 16-bit units, not bytes, and must not be negative, as the cast to size_t would
// turn it into a huge length.
std::u16string text16(const uint16_t* c, int32_t n) { return std::u16string(reinterpret_cast<const char16_t*>(c), size_t(n)); }

//                                 0         1         2
//                                 012345678901234567890123456
constexpr std::u16string_view kText = u"we don't pay 3.50, ok?  end";

TEST_F(TextWords, WordsOfEachKind) {
    Story* s = storyWith(kText);
    struct Case {
        int16_t kind;
        int32_t position;
        bool keepGoing, stopAfterPair;
        int32_t start, end;
        const char* why;
    };
    // Ranges are half open, in the index ruler above kText: 3 to 8 is "don't", 13 to 17 is "3.50",
    // and 13 to 19 is "3.50, " with its comma and space.
    const Case cases[] = {
        {kWordForSelection, 4, false, false, 3, 8, "the apostrophe joins the letters"},
        {kWordForSelection, 6, false, false, 3, 8, "from the apostrophe itself"},
        {kWordForSelection, 4, false, true, 3, 6, "stopAfterPair ends the word at its joiner"},
        {kWordForSelection, 13, false, false, 13, 14, "the full stop ends a number for selection"},
        {kWordForSelection, 14, false, false, 14, 15, "punctuation alone is a word of one character"},
        {kWordForSelection, 22, false, false, 22, 24, "a run of spaces"},
        {kWordForSelection, 27, false, false, 24, 27, "the end of the text reads the last word"},
        {kWordForSelection, 9, true, false, 3, 12, "keepGoing crosses the space to the word before"},
        {kWordForNumbers, 13, false, false, 13, 17, "numeric separators join digits, the comma before a space not"},
        {kWordForNumbers, 4, false, false, 3, 8, "letters are words of the second kind too"},
        {kWordForCaret, 4, false, false, 3, 9, "caret words run to the next space and take it"},
        {kWordForCaret, 13, false, false, 13, 19, "punctuation belongs to the caret word"},
        {kWordForCaret, 22, false, false, 22, 24, "spaces are their own caret word"},
        {kWordForCaret, 19, false, false, 19, 24, "every trailing space is taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The position goes in and the word's start comes out through the same variable, while the
        // end is the return value. A copy keeps the case table unchanged.
        int32_t p = c.position;
        EXPECT_EQ(wordBoundary(s->ref(), &p, c.keepGoing, c.stopAfterPair, c.kind, true), c.end);
        EXPECT_EQ(p, c.start);
    }
}

TEST_F(TextWords, WordEdgesOfTheTextAndControls) {
    Story* empty = makeStory();
    int32_t p = 0;
    EXPECT_EQ(wordBoundary(empty->ref(), &p, false, false, kWordForSelection, true), 0);
    // The literal is split because c and d are hex digits and would otherwise be read as part of
    // the \x05 escape. The control is at 2, the tab at 5, and the count is 8.
    Story* s = storyWith(u"ab\x05" u"cd\tef");
    p = 9;
    EXPECT_EQ(wordBoundary(s->ref(), &p, false, false, kWordForCaret, true), 9) << "beyond the text: as given";
    EXPECT_EQ(p, 9);
    p = 0;
    EXPECT_EQ(wordBoundary(s->ref(), &p, false, false, kWordForCaret, true), 2) << "a control ends the scan";
    p = 0;
    EXPECT_EQ(wordBoundary(s->ref(), &p, false, false, kWordForCaret, false), 5)
        << "without skipControls the control is part of the word; a tab is no trailing space";
    p = 2;
    EXPECT_EQ(wordBoundary(s->ref(), &p, false, false, kWordForCaret, true), 3) << "a control at the position";
    EXPECT_EQ(p, 2);
}

TEST_F(TextWords, PascalStringsStoreAtMost255Characters) {
    std::u16string word(300, u'a');
    Story* s = storyWith(word + u" b");
    // The 0xEE filling makes an overrun visible: a full Pascal string takes 256 bytes, the length
    // byte and 255 characters, so index 256 must keep the filler.
    std::vector<uint8_t> out(300, 0xEE);
    int32_t position = 120, length = -1;
    wordAsPascalString(s->ref(), &position, &length, out.data());
    EXPECT_EQ(out[0], 255) << "the length byte counts what was stored";
    EXPECT_EQ(length, 300) << "the length is the word's";
    EXPECT_EQ(position, 0);
    EXPECT_EQ(std::string(out.begin() + 1, out.begin() + 256), std::string(255, 'a'));
    EXPECT_EQ(out[256], 0xEE) << "nothing written past the string";

    // Index 300 is the space and 301 the "b". The buffer is reused, so the length byte has to drop
    // from 255 to 1.
    position = 301;
    numericWordAsPascalString(s->ref(), &position, &length, out.data());
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(length, 1);
}

TEST_F(TextWords, WordAtEntries) {
    Story* s = storyWith(u"x''y caf\u00E9 \u4E00");
    uint16_t out[16] = {};
    int32_t position = 2, length = 16, end = 0;
    EXPECT_EQ(apiWordAt(s->ref(), &position, out, &length, &end, 0, 0, kBreakClassCurrentLevel), 0);
    EXPECT_EQ(text16(out, length), u"'") << "a joiner between joiners is a word of its own";
    position = 2, length = 16;
    EXPECT_EQ(apiWordAt(s->ref(), &position, out, &length, &end, 1, 0, kBreakClassCurrentLevel), 0);
    EXPECT_EQ(text16(out, length), u"y") << "skipApostrophe steps past the pair";
    EXPECT_EQ(position, 3);
    EXPECT_EQ(end, 4);
    // Length is the room on entry and the stored count on return. The end stays that of the whole
    // word, 9, although the output stops after three characters.
    position = 6, length = 3;
    apiWordAt(s->ref(), &position, out, &length, &end, 0, 0, kBreakClassCurrentLevel);
    EXPECT_EQ(text16(out, length), u"caf") << "at most length characters";
    EXPECT_EQ(end, 9);
    // With the last flag set, the 16-bit buffer is filled with single bytes, so it is read back as
    // char and the length counts bytes.
    position = 6, length = 16;
    apiWordAt(s->ref(), &position, out, &length, &end, 0, 1, kBreakClassCurrentLevel);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), size_t(length)), "caf\xE9") << "in the code page";

    struct Case { bool story, position, out, length; int32_t code; };
    // Each row leaves out one argument, and the code names it: 4 story, 5 position, 6 output, 7
    // length.
    const Case cases[] = {{false, true, true, true, 4}, {true, false, true, true, 5}, {true, true, false, true, 6},
                          {true, true, true, false, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clearing here lets the check below prove that the failing call reported its code exactly
        // once.
        reported.clear();
        position = 0, length = 16;
        EXPECT_EQ(apiWordAt(c.story ? s->ref() : StoryRef(), c.position ? &position : nullptr, c.out ? out : nullptr,
                            c.length ? &length : nullptr, &end, 0, 0, kBreakClassCurrentLevel),
                  c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
    }

    // The holder must start at zero, because the entry refuses with 7 to overwrite a string that
    // is already there.
    StringRef string = 0;
    position = 7;
    EXPECT_EQ(apiWordAsString(s->ref(), &position, &length, &string), 0);
    const String* made = String::fromRef(string);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->str(), "caf\xE9");
    EXPECT_EQ(length, 4);
    EXPECT_EQ(apiWordAsString(s->ref(), &position, &length, &string), 7) << "the holder already holds a string";
    // The string made by the entry belongs to the caller. The holder keeps its old value, so the 6
    // below shows that the missing length is tested before the holder.
    delete made;
    EXPECT_EQ(apiWordAsString(s->ref(), &position, nullptr, &string), 6);
}

TEST_F(TextWords, CharacterFilters) {
    struct Case {
        std::u16string in;
        int which;  // 0 normalise, 1 normalise keeping objects, 2 line ends, 3 drop controls
        std::u16string want;
    };
    // In the first row \x01 becomes a question mark, \x0B a return and \x10 a space, while \x05
    // vanishes, so eight characters become seven. In the fourth, "\r\n" gives one return but
    // "\n\r" gives two.
    const Case cases[] = {
        {u"a\x01\x06\t\x0B\x10\x05z", 0, u"a?\uFFFD\t\r z"},
        {u"a\x02\x06\u2028\x05", 1, u"a?\x06\r"},
        {u"a\r\nb", 2, u"a\rb"},
        {u"a\nb\n\r\r\n", 2, u"a\rb\r\r\r"},
        {u"a\x01\x07\x1F\x1E\x05\t\x0D\u2028b", 3, u"a\x07\x1F\x1E\t\r\u2028b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        std::vector<uint16_t> text(c.in.begin(), c.in.end());
        int32_t n = int32_t(text.size());
        // Kinds 0 and 1 share the last branch, where the number itself is passed on as the flag
        // that keeps \x06.
        if (c.which == 2)
            EXPECT_EQ(normalizeLineEnds(text.data(), &n), 0);
        else if (c.which == 3)
            dropControlCharacters(text.data(), &n);
        else
            EXPECT_EQ(normalizeTextCharacters(text.data(), &n, uint8_t(c.which)), 0);
        EXPECT_EQ(text16(text.data(), n), c.want);
    }
    uint16_t one = 'a';
    int32_t n = 0;
    EXPECT_EQ(normalizeTextCharacters(&one, &n, 0), 0) << "an empty text is fine";
    EXPECT_EQ(one, 'a');
    n = -1;
    EXPECT_EQ(normalizeTextCharacters(&one, &n, 0), 5);
    // The count is still -1 here, so the answer 4 shows that the missing text is tested before the
    // count.
    EXPECT_EQ(normalizeTextCharacters(nullptr, &n, 0), 4);
    n = 0;
    EXPECT_EQ(normalizeLineEnds(&one, &n), 5) << "line ends need a text";
    EXPECT_EQ(reported, (std::vector<int32_t>{5, 4, 5}));

    // The result is packed as bytes into the same buffer: the line separator becomes a return, the
    // em space a plain space, and the ideograph a question mark.
    const std::u16string wide = u"a\u00E9\u2028\u2003\u4E00\x05z";
    std::vector<uint16_t> text(wide.begin(), wide.end());
    n = int32_t(text.size());
    toCodePageCharacters(text.data(), &n);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), size_t(n)), "a\xE9\r ?\x05z") << "a control the code page holds stays";
}

TEST_F(TextWords, SmartQuotesFollowTheirContext) {
    struct Case { uint8_t style; uint16_t previous, quote, want; };
    // A quote opens after a space, a return, a parenthesis or an opening quote of the other kind,
    // and closes after a letter or its own opening quote. 0x201C opens in style 0 but closes in
    // style 2.
    const Case cases[] = {
        {0, ' ', '\'', 0x2018}, {0, 'a', '\'', 0x2019}, {0, 0x2018, '\'', 0x2019}, {0, 13, '"', 0x201C},
        {0, '(', '"', 0x201C}, {0, 'x', '"', 0x201D}, {0, 0x201C, '\'', 0x2018}, {0, 'a', 'x', 'x'},
        {2, ' ', '"', 0x201E}, {2, 'a', '"', 0x201C}, {1, 0x00AB, '\'', 0x00BB},
    };
    for (const Case& c : cases) {
        // Packs both characters into one trace number, the previous one in the upper 16 bits: a
        // space and an apostrophe give 0x200027.
        SCOPED_TRACE(c.previous * 0x10000 + c.quote);
        setPreference(kPreferencesQuoteStyle, c.style);
        EXPECT_EQ(smartQuote(c.previous, c.quote), c.want);
    }
}

TEST_F(TextWords, SmartQuotesEntryMakesEmDashes) {
    StyleCharacterAttributes font{};
    font.fontNumber = 3;
    std::u16string typed = u"--say 'hi' \x1E- a-b";
    std::vector<uint16_t> text(typed.begin(), typed.end());
    // Supplies the context for the first character and returns the last one, here "b", so that a
    // following call can carry on from it.
    uint16_t previous = ' ';
    int32_t n = int32_t(text.size());
    EXPECT_EQ(apiSmartQuotes(&font, &previous, text.data(), &n), 0);
    EXPECT_EQ(text16(text.data(), n), u"\u2014say \u2018hi\u2019 \x1E- a-b");
    EXPECT_EQ(previous, 'b');

    // The source is global, so it is reset to null after the call. It gives font 3 a character
    // map, which is what makes the entry refuse the same font it accepted above.
    setFontCharacterMapSource([](int32_t f, int32_t) -> std::unique_ptr<FontCharacterMap> {
        struct Map : FontCharacterMap {
            uint16_t characterOfCode(uint8_t code) const override { return code; }
            int32_t codeOfCharacter(uint16_t c) const override { return c; }
        };
        return f == 3 ? std::make_unique<Map>() : nullptr;
    });
    text.assign({'\'', '-', '-'});
    n = 3;
    reported.clear();
    EXPECT_EQ(apiSmartQuotes(&font, &previous, text.data(), &n), 12) << "a symbol font";
    setFontCharacterMapSource(nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(text16(text.data(), n), u"'--");
    EXPECT_TRUE(reported.empty()) << "not reported";
    EXPECT_EQ(lastErrorCode(), 12);

    EXPECT_EQ(apiSmartQuotes(nullptr, &previous, text.data(), &n), 4);
    EXPECT_EQ(apiSmartQuotes(&font, nullptr, text.data(), &n), 5);
    EXPECT_EQ(apiSmartQuotes(&font, &previous, nullptr, &n), 6);
    n = 0;
    EXPECT_EQ(apiSmartQuotes(&font, &previous, text.data(), &n), 7);
    EXPECT_EQ(reported, (std::vector<int32_t>{4, 5, 6, 7}));
}

TEST_F(TextWords, SmartSpacesWhereWordsMeet) {
    Story* target = storyWith(u"one two");
    Story* pasted = storyWith(u"xy");
    struct Case { int32_t start, end; int32_t want; const char* why; };
    // In "one two" the space is at 3. A result of 1 asks for a space before the pasted text, 2 for
    // one after it, and 0 for none.
    const Case cases[] = {
        {3, 3, 1, "after a word: a space before"},
        {4, 4, 2, "before a word: a space after"},
        {0, 0, 2, "at the text start before a word"},
        {3, 4, 1, "replacing the space: the word before is tested first"},
        {7, 7, 1, "at the end after a word"},
    };
    setPreference(kPrefSmartSpaceByte, kPrefSmartSpaceBit);
    pasted->flags |= kStoryFlagPendingSmartSpace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(smartSpaceDecision(pasted, target, c.start, c.end), c.want);
    }
    Story* punctuation = storyWith(u", ok");
    punctuation->flags |= kStoryFlagPendingSmartSpace;
    EXPECT_EQ(smartSpaceDecision(punctuation, target, 3, 3), 0) << "punctuation after a word takes no space";
    // The complement is computed as an int, hence the cast back to the width of the flag. With the
    // preference still on, this check isolates the story's flag.
    pasted->flags &= uint8_t(~kStoryFlagPendingSmartSpace);
    EXPECT_EQ(smartSpaceDecision(pasted, target, 3, 3), 0) << "not a word selected as a word";
    // The flag is set again so that the preference alone decides the last check.
    pasted->flags |= kStoryFlagPendingSmartSpace;
    setPreference(kPrefSmartSpaceByte, 0);
    EXPECT_EQ(smartSpaceDecision(pasted, target, 3, 3), 0) << "the preference is off";
}

TEST_F(TextWords, StepPositionEntry) {
    Story* s = storyWith(u"ab cd\ref");
    struct Case { int16_t unit, direction; int32_t from, want; };
    // Direction 1 steps forward and 0 backward. The return is at 5, so a paragraph step from 1
    // lands at 6, and a word step back from 4 goes to 0, past the word start at 3.
    const Case cases[] = {
        {kStepCharacter, 1, 0, 1}, {kStepCharacter, 0, 2, 1}, {kStepWord, 1, 0, 3},
        {kStepParagraph, 1, 1, 6}, {kStepCluster, 1, 4, 5}, {kStepWord, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit * 100 + c.from);
        int32_t p = c.from;
        EXPECT_EQ(apiStepPosition(s->ref(), &p, c.unit, c.direction), 0);
        EXPECT_EQ(p, c.want);
    }
    int32_t p = 8;
    EXPECT_EQ(apiStepPosition(s->ref(), &p, kStepCharacter, 1), 5) << "the count is no position to step from";
    p = -1;
    EXPECT_EQ(apiStepPosition(s->ref(), &p, kStepCharacter, 1), 5);
    EXPECT_EQ(apiStepPosition(s->ref(), nullptr, kStepCharacter, 1), 5);
    // The position is still -1, so getting 4 instead of 5 shows that the story is tested first.
    EXPECT_EQ(apiStepPosition(StoryRef(), &p, kStepCharacter, 1), 4);
}

}  // namespace
