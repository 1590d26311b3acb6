/*
 * Checks the compact text form of 8, 16 and 32-bit values by writing them, comparing with texts
 * worked out by hand, and reading them back. Writers and readers share the convention of a running
 * offset, which starts where the caller left it and ends just past the last character handled. On
 * top of that form come texts for a colour model's components and reference colours, where
 * failures must leave defined values behind. The remaining tests cover RGB arithmetic, rounding
 * and the filling of the marks ^1 and ^2 in a text.
 */
#include "colour/colour_value_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_model_registry.h"
#include "colour/tests/colour_test_support.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

TEST(ColourValueText, EveryWordRoundTrips) {
    // The counter is wider than the value: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        uint16_t in = uint16_t(v), out = 0x1234;
        char text[16];
        int32_t offset = 0;
        ASSERT_EQ(encodeTextValues16(text, &offset, 1, &in), 1);
        // 0x21 is the first character after the blank, which the readers take as the end of the
        // items. The cast keeps characters above 0x7F from counting as negative.
        for (int32_t i = 0; i < offset; ++i) ASSERT_GE(uint8_t(text[i]), 0x21) << v << ": printable";
        int32_t read = 0;
        ASSERT_EQ(decodeTextValues16(text, &read, 1, &out), 1) << v;
        ASSERT_EQ(out, in);
        // The reader must stop where the writer stopped, because values follow one another without
        // a separator.
        ASSERT_EQ(read, offset) << v;
    }
}

// Texts the writer makes for whole colours (count byte, then the text) seed the readers'
// fuzz target, and read back to their values.
TEST(ColourValueText, WholeColoursRoundTrip) {
    const std::vector<std::vector<uint16_t>> colours = {
        {0, 0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {0x8000, 0x4000, 0xC000, 0x1234}, {1, 63, 64, 0xFFC1, 0xFF80, 7, 8}};
    for (size_t i = 0; i < colours.size(); ++i) {
        const std::vector<uint16_t>& values = colours[i];
        const auto count = static_cast<int32_t>(values.size());
        char text[64] = {};
        int32_t offset = 0;
        ASSERT_EQ(encodeTextValues16(text, &offset, count, values.data()), 1);
        // The seed is the count byte followed by exactly offset characters, without a terminating
        // zero.
        std::vector<uint8_t> input{static_cast<uint8_t>(count)};
        input.insert(input.end(), text, text + offset);
        EXPECT_TRUE(writeSeedIfAsked("colour/fuzz/seeds", "colour_value_text_fuzz", "colour_" + std::to_string(i), input));
        std::vector<uint16_t> back(values.size());
        int32_t read = 0;
        ASSERT_EQ(decodeTextValues16(text, &read, count, back.data()), 1);
        EXPECT_EQ(back, values);
        EXPECT_EQ(read, offset);
    }
}

// Digits are base 64, highest first, from '?' for 0 to '~' for 63. '!' stands for zero and '#' for
// all bits set; '$' ends a positive number and '%' a negative one. A number that fills the full
// digit count of its width has no end mark.
TEST(ColourValueText, WritersByWidth) {
    struct Case16 {
        uint16_t v;
        const char* text;
    };
    // 64 is written with all three 16-bit digits, 0, 1, 0, as "?@?". 0xFFC1 is -63, so "~%".
    // 0xFF80 gives 15, 62, 0, since 15*4096 + 62*64 = 65408, hence "N}?". "?%", a negative zero,
    // is free to mean the most negative value.
    for (Case16 c : {Case16{0, "!"}, Case16{0xFFFF, "#"}, Case16{1, "@$"}, Case16{63, "~$"}, Case16{64, "?@?"},
                     Case16{0x8000, "?%"}, Case16{0xFFC1, "~%"}, Case16{0xFF80, "N}?"}}) {
        char text[8];
        int32_t offset = 0;
        encodeTextValues16(text, &offset, 1, &c.v);
        EXPECT_STREQ(text, c.text) << c.v;
    }
    struct Case32 {
        int32_t v;
        const char* text;
    };
    // 4095 is 63*64 + 63, two digits and an end mark. 0x1000000 is 64 to the fourth power and
    // takes the full six digits, so no mark follows.
    for (Case32 c : {Case32{0, "!"}, Case32{-1, "#"}, Case32{INT32_MIN, "?%"}, Case32{5, "D$"}, Case32{-5, "D%"},
                     Case32{4095, "~~$"}, Case32{0xFFFFFF, "~~~~$"}, Case32{0x1000000, "?@????"}}) {
        char text[16];
        int32_t offset = 0, back = 0, out = 7;
        encodeTextValues32(text, &offset, 1, &c.v);
        EXPECT_STREQ(text, c.text) << c.v;
        EXPECT_EQ(decodeTextValues32(text, &back, 1, &out), 1);
        EXPECT_EQ(out, c.v);
    }
    uint8_t bytes[] = {0, 255, 66};
    char text[16];
    // Writing starts after the two characters already there. 0 and 255 take one character each and
    // 66 = 1*64 + 2 takes the two digits "@A", so the offset goes from 2 to 6.
    int32_t offset = 2;
    text[0] = 'x', text[1] = 'y';
    EXPECT_EQ(encodeTextValues8(text, &offset, 3, bytes), 1);
    EXPECT_STREQ(text, "xy!#@A");
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(encodeTextValues8(nullptr, &offset, 1, bytes), 0);
}

TEST(ColourValueText, Readers) {
    // advance is where the offset must stand afterwards, on failure too. values lists just the
    // results that are checked, so a failing case can leave out what it does not promise.
    struct Case {
        const char* why;
        const char* text;
        int width;  // 8, 16 or 32
        int32_t count;
        int result;
        int32_t advance;
        std::vector<int64_t> values;
    };
    // In "@AB$" the first 8-bit value is complete after two digits, 1*64 + 2 = 66, and "B$" is 3.
    // "~~~" holds 18 bits and is cut to 0xFFFF. A blank is not consumed: the offset stays at 2 and
    // the values still due become 0.
    const Case cases[] = {
        {"zero, all bits, one", "!#@$", 16, 3, 1, 4, {0, 0xFFFF, 1}},
        {"most negative 32", "?%", 32, 1, 1, 2, {INT32_MIN}},
        {"most negative 16", "?%", 16, 1, 1, 2, {0x8000}},
        {"most negative 8", "?%", 8, 1, 1, 2, {0x80}},
        {"three digits reach the limit", "~~~", 16, 1, 1, 3, {0xFFFF}},
        {"two digits reach the limit", "@AB$", 8, 2, 1, 4, {66, 3}},
        {"a blank ends the items with zeros", "@$ @$", 16, 3, 1, 2, {1, 0, 0}},
        {"the text ends too soon", "@$", 16, 2, 0, 2, {1}},
        {"count 0", "@$", 16, 0, 1, 0, {}},
        {"a bad character inside a 16-bit item", "@!", 16, 1, 0, 1, {}},
        {"a bad character inside a 32-bit item counts as read", "@!", 32, 1, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t offset = 0;
        int result;
        // Results are widened to 64 bits so that unsigned 0xFFFF and signed INT32_MIN can share
        // one list of expected values.
        std::vector<int64_t> got;
        if (c.width == 8) {
            uint8_t v[4] = {};
            result = decodeTextValues8(c.text, &offset, c.count, v);
            for (size_t i = 0; i < c.values.size(); ++i) got.push_back(v[i]);
        } else if (c.width == 16) {
            uint16_t v[4] = {};
            result = decodeTextValues16(c.text, &offset, c.count, v);
            for (size_t i = 0; i < c.values.size(); ++i) got.push_back(v[i]);
        } else {
            int32_t v[4] = {};
            result = decodeTextValues32(c.text, &offset, c.count, v);
            for (size_t i = 0; i < c.values.size(); ++i) got.push_back(v[i]);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(offset, c.advance);
        EXPECT_EQ(got, c.values);
    }
    uint16_t v;
    int32_t offset = 0;
    EXPECT_EQ(decodeTextValues16(nullptr, &offset, 1, &v), 0);
    EXPECT_EQ(decodeTextValues16("!", nullptr, 1, &v), 0);
}

TEST(ColourValueText, ModelValueTexts) {
    ColourSpaceDescriptor rgb;
    rgb.code = kRgbModel;
    rgb.componentCount = 3;
    uint16_t c[3] = {9, 9, 9};
    std::string good = colourValue(kRgbModel, {1, 2, 3});
    EXPECT_EQ(readModelValueText(good.c_str(), rgb, c), 1);
    EXPECT_EQ(c[2], 3);
    // Drops any error left from before, so that the ones seen in the loop come from the bad texts.
    takeColourModelError();
    // Three ways to fail: the values of another model, one value where the descriptor asks for
    // three, and a text that breaks off after two characters.
    for (std::string bad : {colourValue(kCmykModel, {1, 2, 3}), std::string("JRGB@$"), std::string("JR")}) {
        // Set to 9 again so that the 0 expected below proves that a failed read clears the
        // component.
        c[0] = 9;
        EXPECT_EQ(readModelValueText(bad.c_str(), rgb, c), 0) << bad;
        EXPECT_EQ(c[0], 0);
        EXPECT_EQ(takeColourModelError(), kColourModelBadValue);
    }
    EXPECT_EQ(readModelValueText(nullptr, rgb, c), 0);
    EXPECT_EQ(takeColourModelError(), 0) << "no text is not an error";
}

TEST(ColourValueText, RgbOperations) {
    uint16_t rgb[3] = {0, 0x80, 0xFF};
    // A byte is repeated in both halves of the word, 0x80 to 0x8080, so that 0xFF reaches the full
    // 0xFFFF.
    expandTo16Bits(rgb);
    EXPECT_EQ(rgb[1], 0x8080);
    EXPECT_EQ(rgb[2], 0xFFFF);
    reduceTo8Bits(rgb);
    EXPECT_EQ(rgb[1], 0x80);

    struct Case {
        std::vector<uint16_t> in;
        Fixed shade;
        std::vector<uint16_t> out;
    };
    // Shade is 16.16 fixed point, where 0x10000 is the full colour and 0 is white. Black at 0x8000
    // lands halfway at 32768; a shade above full acts as full.
    for (const Case& c : {Case{{0, 1000, 65535}, 0, {65535, 65535, 65535}}, Case{{0, 0, 0}, 0x8000, {32768, 32768, 32768}},
                          Case{{5, 6, 7}, 0x10000, {5, 6, 7}}, Case{{5, 6, 7}, 0x20000, {5, 6, 7}}}) {
        std::vector<uint16_t> v = c.in;
        EXPECT_EQ(tintRgb(v.data(), c.shade), 1);
        EXPECT_EQ(v, c.out);
    }
    EXPECT_EQ(tintRgb(nullptr, 0), 0);
    // The failure code is both returned and kept in the error word, which the next successful call
    // sets back to 0.
    EXPECT_EQ(tintColourValue(nullptr, 0), 23);
    EXPECT_EQ(colourErrorWord(), 23);
    uint16_t black[3] = {0, 0, 0};
    EXPECT_EQ(tintColourValue(black, 0x30000), 0);
    EXPECT_EQ(colourErrorWord(), 0);

    uint16_t white[3] = {65535, 65535, 65535};
    // Ink runs opposite to light: white needs none and black needs 65535.
    EXPECT_EQ(greyInkOfRgb(white, 0x10000), 0);
    uint16_t none[3] = {0, 0, 0};
    EXPECT_EQ(greyInkOfRgb(none, 0x10000), 65535);

    EXPECT_EQ(roundedDistance(0, 0, 3, 4), 5);
    // The square root of 2 is about 1.41 and rounds to 1.
    EXPECT_EQ(roundedDistance(0, 0, 1, 1), 1);
    EXPECT_EQ(roundedDistance(2, 2, 2, 2), 0);
    EXPECT_EQ(SquareRoot64(uint64_t(1) << 62), uint64_t(1) << 31);
}

class ReferenceValueTest : public ColourTest {};

TEST_F(ReferenceValueTest, ReferenceColoursRoundTripThroughValues) {
    // The model written along with the value has to match the kind, because reading back chooses
    // the kind from that model.
    for (uint16_t kind : {kReferenceXyz, kReferenceLab}) {
        SCOPED_TRACE(kind);
        ReferenceColour r;
        r.kind = kind;
        r.c[0] = 0x1234;
        r.c[1] = 0x8000;
        r.c[2] = 0xFEDC;
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        ASSERT_TRUE(referenceColourValue(r, &model, value));
        EXPECT_EQ(model, kind == kReferenceXyz ? kXyzModel : kLabModel);
        ReferenceColour back;
        const int32_t reference = 3;
        ASSERT_TRUE(setReferenceColourValue(&back, &reference, &model, value));
        EXPECT_EQ(back, r);
    }
    ReferenceColour none;
    EXPECT_FALSE(referenceColourValue(none, nullptr, nullptr)) << "kind 0";
    const int32_t first = 1, reference = 3;
    const uint32_t rgb = kRgbModel;
    const std::string white = colourValue(kRgbModel, {0xFFFF, 0xFFFF, 0xFFFF});
    // The first argument after the target must point to 3; with 1 the call is refused.
    EXPECT_FALSE(setReferenceColourValue(&none, &first, &rgb, white.c_str())) << "only setting kind 3";
    // A stray component shows that the next call clears the colour: a value in RGB is accepted,
    // yet leaves kind 0 and zeros.
    none.c[0] = 7;
    ASSERT_TRUE(setReferenceColourValue(&none, &reference, &rgb, white.c_str()));
    EXPECT_EQ(none, ReferenceColour{}) << "another model: kind 0 and zeros";
}

// Each mark is filled in a pass of its own. Text put in for ^1 is not searched for ^1 again, but
// the pass for ^2 does see it: "^1" becomes "^2" and then "x".
TEST(ColourValueText, BothMarksAreReplacedEverywhereAndInsertedTextIsNotSearchedAgain) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
        const char* expected;
    } cases[] = {
        {"^1 of ^2", "Cyan", "Book", "Cyan of Book"},
        {"^1^1 ^2^2", "a", "b", "aa bb"},
        {"^1", "^1", "x", "^1"},
        {"^1", "^2", "x", "x"},  // the second mark is filled after the first
        {"none", "a", "b", "none"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceParamInText(c.text, c.first, c.second), c.expected) << c.text;
}

}  // namespace
