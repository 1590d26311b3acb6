/*
 * Checks the seven built-in colour models through the numbered messages they answer. A test sends
 * a message either with ask, which fills a ColourModelCall by hand and can tell an untaken message
 * from one answered with 0, or with a callColourModel wrapper named after the message's number.
 * Models are mostly walked in the order of kSpaces, so the answer columns of kRows and the
 * signature list must keep that same order. Components are 16-bit words, and most expectations are
 * worked numbers on that scale.
 */
#include "colour/builtin_colour_models.h"

#include <cstring>

#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_test_support.h"
#include "toolbox/api_error.h"

namespace {

using BuiltinColourModelsTest = ColourTest;

// The position in this array is the column number in kRows and the index m in the loops below; a
// model added or moved here needs the same change in both tables and in the loop bounds of 7.
const uint32_t kSpaces[] = {kGreyModel, kRgbModel, kHsbModel, kLabModel, kXyzModel, kCmykModel, kSixColourModel};

// One message sent with one word argument and no value; the result word, or `untaken`
// when no handler took it.
constexpr int32_t kUntaken = 0x7FFFFFF0;
// The handled flag is looked at before the result, because 0 is a real answer to many messages.
// Without kUntaken, a model that ignores a message would look the same as one that takes it and
// says 0.
int32_t ask(uint32_t code, int32_t message, uint32_t argument = 0, const char* value = nullptr) {
    ColourModelCall call;
    EXPECT_EQ(prepareColourModelCall(&call, message, code, value), 1);
    call.args[0] = argument;
    sendColourModelCall(&call);
    return call.handled ? call.result : kUntaken;
}

// The answers that need no value: one column per space in the order of kSpaces.
struct Row {
    int32_t message;
    uint32_t argument;
    int32_t answers[7];
};
// The cast lets the class constant stand in the signed answer columns; S and U are kept to one
// letter so that each row of the table stays readable as a grid.
constexpr int32_t S = int32_t(kColourSpaceClass);
constexpr int32_t U = kUntaken;
// A 0 means the model took the message and answered 0, while U means that it did not take it at
// all. Message 304, for instance, gives 1, 3, 3, 3, 3, 4, 6, the component counts that the white
// and black values further down have too. The 400 rows are taken by the last two columns alone,
// and 999 is taken by no model, which proves that U can be told from an answer.
const Row kRows[] = {
    {1, 0, {0, 0, 0, 0, 0, 0, 0}},
    {2, 0, {0, 0, 0, 0, 0, 0, 0}},
    {6, 0, {0, S, S, S, 0, S, 0}},
    {10, 0, {0, 0, 0, 0, 0, 0, 0}},
    {14, 1, {0, 0, 0, 1, 1, 0, 0}},
    {14, 2, {1, 1, 0, 1, 0, 1, 1}},
    {14, 3, {1, 1, 0, 1, 0, 1, 1}},
    {14, 4, {0, 1, 0, 0, 0, 1, 1}},
    {18, 0, {0, 0, 0, 0, 0, 0, 0}},
    {300, 0, {1, 1, 1, 1, 1, 1, 1}},
    {304, 0, {1, 3, 3, 3, 3, 4, 6}},
    {307, 0, {1, 1, 1, 1, 1, 1, 1}},
    {309, 0, {4, 4, 4, 8, 4, 5, 5}},
    {310, 0, {1, 0, U, 0, U, 0, 0}},
    {310, 1, {1, 0, U, 0, U, 0, 0}},
    {310, 2, {0, 1, U, 0, U, 0, 0}},
    {310, 5, {0, 0, U, 0, U, 1, 1}},
    {310, 8, {0, 0, U, 1, U, 0, 0}},
    {400, 0, {U, U, U, U, U, 1, 1}},
    {403, 0, {U, U, U, U, U, 3, 3}},
    {404, 2, {U, U, U, U, U, 2, 2}},
    {404, 4, {U, U, U, U, U, 4, 0}},
    {404, 5, {U, U, U, U, U, 5, 1}},
    {700, 0, {U, 1, 1, U, U, 1, U}},
    {701, 0, {U, 1, 0, U, U, 2, U}},
    {702, 0, {U, 0, 0, U, U, 1, U}},
    {900, 0, {1, 1, U, 1, U, 1, 1}},
    {999, 0, {U, U, U, U, U, U, U}},
};

TEST_F(BuiltinColourModelsTest, AnswersWithoutAValue) {
    for (const Row& row : kRows)
        for (int m = 0; m < 7; ++m) {
            // All cells share one expectation line, so the trace is what tells which message,
            // argument and column failed.
            SCOPED_TRACE(testing::Message() << "message " << row.message << " (" << row.argument << ") of model " << m);
            EXPECT_EQ(ask(kSpaces[m], row.message, row.argument), row.answers[m]);
        }
}

TEST_F(BuiltinColourModelsTest, SignaturesOf303) {
    // Signature s belongs to model s, so the expected answers form a diagonal: 1 where m equals s
    // and 0 elsewhere.
    const uint32_t signatures[] = {fourCC("GRAY"), fourCC("RGB "), fourCC("HSB "), fourCC("Lab "),
                                   fourCC("XYZ "), fourCC("CMYK"), fourCC("MCH6")};
    for (int m = 0; m < 7; ++m)
        for (int s = 0; s < 7; ++s) {
            // Starting from 9, which is neither expected answer, makes the check fail if the call
            // returns without writing its output.
            uint8_t out = 9;
            EXPECT_EQ(callColourModel303(kSpaces[m], signatures[s], &out), 0);
            EXPECT_EQ(out, m == s ? 1 : 0) << m << " " << s;
        }
    // The six-colour model answers to a second signature besides the MCH6 of the table.
    uint8_t out = 0;
    callColourModel303(kSixColourModel, fourCC("6CLR"), &out);
    EXPECT_EQ(out, 1);
}

TEST_F(BuiltinColourModelsTest, WhiteBlackAndSampleKinds) {
    struct Case {
        uint32_t code;
        std::vector<uint16_t> white, black;
        std::vector<uint8_t> kinds;
    };
    // Ink models run the other way from light: grey white is 0 and grey black 0xFFFF, where RGB
    // has the reverse. CMYK and six-colour black use the fourth component alone, not all inks
    // together. In Lab, white and black differ only in the first component, since a and b rest at
    // 0x8000, their shown 0.
    const Case cases[] = {
        {kGreyModel, {0}, {0xFFFF}, {0}},
        {kRgbModel, {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}, {0, 0, 0}},
        {kHsbModel, {0, 0, 0xFFFF}, {0, 0, 0}, {0, 0, 0}},
        {kLabModel, {0xFFFF, 0x8000, 0x8000}, {0, 0x8000, 0x8000}, {0, 1, 1}},
        {kXyzModel, {31595, 0x8000, 27030}, {0, 0, 0}, {1, 1, 1}},
        {kCmykModel, {0, 0, 0, 0}, {0, 0, 0, 0xFFFF}, {0, 0, 0, 0}},
        {kSixColourModel, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0xFFFF, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The length of white sizes the buffers for all three calls, so black and kinds must have
        // as many entries as white in each case.
        size_t n = c.white.size();
        std::vector<uint16_t> out(n);
        // Message 312 returns the component count as its result, whereas 313 returns 0 and hands
        // the count back through a pointer.
        EXPECT_EQ(callColourModel312(c.code, out.data()), int32_t(n));
        EXPECT_EQ(out, c.white);
        int32_t count = 0;
        EXPECT_EQ(callColourModel313(c.code, out.data(), &count), 0);
        EXPECT_EQ(count, int32_t(n));
        EXPECT_EQ(out, c.black);
        std::vector<uint8_t> kinds(n);
        EXPECT_EQ(callColourModel314(c.code, kinds.data(), nullptr), 0);
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST_F(BuiltinColourModelsTest, ValuesAndComponents) {
    for (uint32_t code : kSpaces) {
        int n = callColourModel(code);
        std::vector<uint16_t> c(n), back(n);
        // Each component gets a different number (77, 1077, 2077 and so on), so a swapped or
        // dropped component shows up when the value is read back.
        for (int i = 0; i < n; ++i) c[i] = uint16_t(1000 * i + 77);
        char value[kColourValueTextBytes];
        ASSERT_EQ(callColourModel301(code, c.data(), value), 1);
        // A value begins with the four bytes of its model's code, as they lie in memory.
        EXPECT_EQ(memcmp(value, &code, 4), 0);
        EXPECT_EQ(callColourModel302(code, value, back.data()), 1);
        EXPECT_EQ(back, c);
        EXPECT_EQ(callColourModel7(code, value), 1);
        EXPECT_EQ(callColourModel8(code, value, value), 1);
        // All fives differ from c already in the first component, 77 against 5, so the values are
        // unequal even for grey with its single component.
        std::string other = colourValue(code, std::vector<uint16_t>(n, 5));
        EXPECT_EQ(callColourModel8(code, value, other.c_str()), 0);
        // A value of another model is taken and answered with 0.
        std::string foreign = colourValue(code == kRgbModel ? kCmykModel : kRgbModel, {1, 2, 3, 4});
        // Sent through ask so that the 0 is known to be an answer and not an untaken message; the
        // reason for the refusal is left behind as the model error.
        EXPECT_EQ(ask(code, 302, 0, foreign.c_str()), 0);
        EXPECT_EQ(takeColourModelError(), kColourModelBadValue);
        ColourComponentInfo info;
        // The valid indexes are 0 to n - 1: the last one is described, and n itself is answered
        // with 0.
        EXPECT_EQ(callColourModel306(code, n - 1, &info), 1);
        EXPECT_EQ(info.inkNumber, -1);
        EXPECT_EQ(callColourModel306(code, n, &info), 0);
    }
    ColourComponentInfo hue;
    callColourModel306(kHsbModel, 0, &hue);
    // Shown limits are fixed-point numbers with 16 fraction bits, so hue ends at 360.0.
    EXPECT_EQ(hue.highShown, 360 << 16);
    EXPECT_EQ(hue.format, kShownDegrees);
    ColourComponentInfo a;
    callColourModel306(kLabModel, 1, &a);
    // One shown unit of a is 256 steps, with 0 at 0x8000. The top is therefore 0xFF00, which is
    // 0x8000 + 127 * 256, and not 0xFFFF; the bottom, 0, is shown as -128.
    EXPECT_EQ(a.high16, 0xFF00);
    EXPECT_EQ(a.lowShown, -128 << 16);
}

TEST_F(BuiltinColourModelsTest, PureComponents) {
    struct Case {
        uint32_t code;
        std::vector<uint16_t> value;
        int32_t pure;
    };
    // A value is pure when exactly one component is at 0xFFFF and the others are 0; the answer is
    // that component's index. Two full inks, one ink at half and no ink at all each give -1.
    const Case cases[] = {
        {kCmykModel, {0, 0xFFFF, 0, 0}, 1},
        {kCmykModel, {0, 0xFFFF, 0xFFFF, 0}, -1},
        {kCmykModel, {0, 0x8000, 0, 0}, -1},
        {kCmykModel, {0, 0, 0, 0}, -1},
        {kSixColourModel, {0, 0, 0, 0, 0xFFFF, 0}, 4},
    };
    for (const Case& c : cases) {
        std::string v = colourValue(c.code, c.value);
        EXPECT_EQ(callColourModel402(c.code, v.c_str()), c.pure);
    }
    char value[kColourValueTextBytes];
    // Message 401 goes the other way from 402: from the index 3 it writes the value with only
    // black at full. It returns 0 on success, 4 for a model without inks and 5 for an index past
    // the last ink.
    EXPECT_EQ(callColourModel401(kCmykModel, 3, value), 0);
    EXPECT_EQ(std::string(value), colourValue(kCmykModel, {0, 0, 0, 0xFFFF}));
    EXPECT_EQ(callColourModel401(kRgbModel, 0, value), 4) << "RGB does not serve group 400";
    EXPECT_EQ(callColourModel401(kCmykModel, 4, value), 5);
    std::string magenta = colourValue(kCmykModel, {0, 0xFFFF, 0, 0});
    EXPECT_EQ(callColourModel13(kCmykModel, magenta.c_str()), -1) << "built-in inks have no ink number";
}

TEST_F(BuiltinColourModelsTest, ReferenceColours) {
    struct Case {
        const char* why;
        uint32_t code;
        std::vector<uint16_t> value;
        uint16_t kind;
        std::vector<uint16_t> components;  // empty: compare with the other model's reference
        uint32_t sameAsModel = 0;
        std::vector<uint16_t> sameAsValue = {};
    };
    // Expected numbers come from simple conversions. Full orange is magenta at three quarters
    // (65535 * 3 / 4 = 49151) with full yellow; green 1000 is cyan and yellow at 600 each; grey
    // 0x4000 is 0xFFFF - 0x4000 = 0xBFFF in each RGB component. These cases compare two references
    // instead of fixed XYZ numbers, so they hold whatever the conversion of the other model
    // yields.
    const Case cases[] = {
        {"Lab is its own reference", kLabModel, {1, 2, 3}, kReferenceLab, {1, 2, 3}},
        {"XYZ is its own reference", kXyzModel, {4, 5, 6}, kReferenceXyz, {4, 5, 6}},
        {"orange of six colours is CMYK", kSixColourModel, {0, 0, 0, 0, 0xFFFF, 0}, kReferenceXyz, {}, kCmykModel,
         {0, 49151, 0xFFFF, 0}},
        {"green of six colours", kSixColourModel, {0, 0, 0, 0, 0, 1000}, kReferenceXyz, {}, kCmykModel, {600, 0, 600, 0}},
        {"grey is RGB of its complement", kGreyModel, {0x4000}, kReferenceXyz, {}, kRgbModel, {0xBFFF, 0xBFFF, 0xBFFF}},
        {"HSB through RGB", kHsbModel, {0, 0, 0x8000}, kReferenceXyz, {}, kRgbModel, {0x8000, 0x8000, 0x8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string v = colourValue(c.code, c.value);
        ReferenceColour ref;
        ASSERT_EQ(callColourModel9(c.code, v.c_str(), &ref), 0);
        EXPECT_EQ(ref.kind, c.kind);
        std::vector<uint16_t> got(ref.c, ref.c + 3);
        if (!c.components.empty()) {
            EXPECT_EQ(got, c.components);
        } else {
            std::string other = colourValue(c.sameAsModel, c.sameAsValue);
            ReferenceColour want;
            ASSERT_EQ(callColourModel9(c.sameAsModel, other.c_str(), &want), 0);
            EXPECT_EQ(ref, want);
        }
    }
    // The call is built by hand because the raw result is wanted here: it is taken, yet answers 0.
    ColourModelCall call;
    prepareColourModelCall(&call, 9, kCmykModel, nullptr);
    sendColourModelCall(&call);
    EXPECT_EQ(call.handled, 1);
    EXPECT_EQ(call.result, 0) << "CMYK without a value gives no reference";
}

TEST_F(BuiltinColourModelsTest, Tints) {
    struct Case {
        const char* why;
        uint32_t code;
        std::vector<uint16_t> in;
        Fixed tint;
        int32_t result;
        std::vector<uint16_t> out;
    };
    // The tint is fixed-point with 0x10000 as full strength. Ink models scale toward 0: at half,
    // 0xFFFF becomes 0x8000 (32767.5 rounded up) and 100 becomes 50. RGB moves toward white
    // instead, so black at half rises to 32768. Full strength returns 1 for CMYK but 0 for Lab,
    // with the components unchanged in both.
    const Case cases[] = {
        {"CMYK at half", kCmykModel, {0xFFFF, 0x8000, 0, 100}, 0x8000, 1, {0x8000, 0x4000, 0, 50}},
        {"CMYK at full strength stays", kCmykModel, {1, 2, 3, 4}, 0x10000, 1, {1, 2, 3, 4}},
        {"grey at a quarter", kGreyModel, {0x8000}, 0x4000, 1, {0x2000}},
        {"RGB mixes with white", kRgbModel, {0, 0, 0}, 0x8000, 1, {32768, 32768, 32768}},
        {"Lab at full strength is not tinted", kLabModel, {0x8000, 0x8000, 0x8000}, 0x10000, 0, {0x8000, 0x8000, 0x8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint16_t> v = c.in;
        EXPECT_EQ(callColourModel901(c.code, v.data(), c.tint), c.result);
        // A Lab case that is really tinted would be skipped here, because its rounding needs the
        // tolerance used below.
        if (c.code != kLabModel || c.result == 0) { EXPECT_EQ(v, c.out); }
    }
    // Lab a and b go half way toward their shown 0 at half strength.
    std::vector<uint16_t> lab = {0xFFFF, 0xFF00, 0};
    callColourModel901(kLabModel, lab.data(), 0x8000);
    EXPECT_EQ(lab[0], 0xFFFF);
    // From 0xFF00 the distance to 0x8000 is 0x7F00, so a lands near 0xBF80; b climbs from 0 to
    // about 0x4000. The first component is not changed by the tint.
    EXPECT_NEAR(lab[1], 0x8000 + 0x7F00 / 2, 2);
    EXPECT_NEAR(lab[2], 0x8000 - 0x8000 / 2, 2);
}

TEST_F(BuiltinColourModelsTest, SixColourInkLab) {
    uint16_t lab[3];
    ColourModelCall call;
    prepareColourModelCall(&call, 406, kSixColourModel, nullptr);
    call.args[0] = 4;
    call.args[1] = colourCallRef(lab);
    sendColourModelCall(&call);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(lab[0], 45546);
    EXPECT_EQ(lab[2], 53371);
    // The six inks have the indexes 0 to 5, so 6 is taken but answered with 0.
    EXPECT_EQ(ask(kSixColourModel, 406, 6), 0);
}

TEST_F(BuiltinColourModelsTest, TextsNamesAndInkNames) {
    char text[256];
    EXPECT_EQ(callColourModel3(kCmykModel, 0, 256, text), 1);
    EXPECT_STREQ(text, "CMYK");
    EXPECT_EQ(callColourModel3(kCmykModel, 1, 256, text), 1);
    EXPECT_STREQ(text, "");
    std::string value = colourValue(kCmykModel, {0xFFFF, 0x8000, 0, 0});
    // The number after the value chooses the form: 4 is the short text, 5 the long one, and 1
    // succeeds with an empty text. Percentages are of 0xFFFF, so 0x8000 reads as 50%.
    EXPECT_EQ(callColourModel11(kCmykModel, value.c_str(), 4, 256, text), 0);
    EXPECT_STREQ(text, "C 100% M 50% Y 0% K 0%");
    EXPECT_EQ(callColourModel11(kCmykModel, value.c_str(), 5, 256, text), 0);
    EXPECT_STREQ(text, "Cyan 100%, magenta 50%, yellow 0%, black 0%");
    EXPECT_EQ(callColourModel11(kCmykModel, value.c_str(), 1, 256, text), 0);
    EXPECT_STREQ(text, "");
    std::string grey = colourValue(kGreyModel, {0x4000});
    EXPECT_EQ(callColourModel11(kGreyModel, grey.c_str(), 5, 256, text), 0);
    EXPECT_STREQ(text, "Grey 25%") << "grey's long form is its short one";
    std::string lab = colourValue(kLabModel, {0xFFFF, 0x8000, 0x0000});
    callColourModel11(kLabModel, lab.c_str(), 4, 256, text);
    EXPECT_STREQ(text, "L 100% a 0 b -128");

    struct Name {
        uint32_t code;
        int32_t index, kind;
        const char* text;
    };
    // The kind picks the wording: 0 the letter, 1 the name, 2 the name with a colon, 3 the ink
    // name. RGB has no ink names, so kind 3 succeeds with an empty text.
    const Name names[] = {
        {kRgbModel, 1, 1, "Green"}, {kRgbModel, 1, 0, "G"},       {kRgbModel, 2, 2, "Blue:"},
        {kCmykModel, 3, 3, "Process Black"}, {kSixColourModel, 5, 1, "Green"}, {kSixColourModel, 4, 3, "Hexachrome Orange"},
        {kRgbModel, 0, 3, ""},
    };
    for (const Name& n : names) {
        int32_t result = -5;
        EXPECT_EQ(callColourModel305(n.code, n.index, n.kind, 256, text, &result), 0);
        EXPECT_STREQ(text, n.text);
    }
    std::vector<int32_t> reported;
    // Each refused call both returns its code and passes it to the reporter, once and in the order
    // of the calls.
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    EXPECT_EQ(callColourModel305(kRgbModel, -1, 0, 256, text, nullptr), 5);
    EXPECT_EQ(callColourModel305(kRgbModel, 0, 4, 256, text, nullptr), 6);
    EXPECT_EQ(callColourModel305(kRgbModel, 0, 0, 256, nullptr, nullptr), 8);
    EXPECT_EQ(callColourModel305(0, 0, 0, 256, text, nullptr), 4);
    EXPECT_EQ(reported, (std::vector<int32_t>{5, 6, 8, 4}));
}

TEST_F(BuiltinColourModelsTest, InkNamesMeasureOnceThenShortCut) {
    // CMYK has two runs of four names, with and without "Process"; both runs lead to the same
    // indexes 0 to 3.
    EXPECT_EQ(callColourModel405(kCmykModel, "Yellow", 0), 2) << "second run of names";
    EXPECT_EQ(callColourModel405(kCmykModel, "Process Black", 0), 3);
    ColourSpaceDescriptor d;
    // Read after the first lookups, since it is a lookup that measures the names and stores the
    // longest length in the descriptor.
    getColourModelData(kCmykModel, sizeof d, &d);
    EXPECT_EQ(d.longestInkName, int16_t(strlen("Process Magenta")));
    EXPECT_EQ(callColourModel405(kCmykModel, "A name longer than every ink", 0), -1);
    EXPECT_EQ(callColourModel405(kRgbModel, "Red", 0), -1) << "RGB has no inks";
    EXPECT_EQ(callColourModel405(kSixColourModel, "Hexachrome Green", 0), 5);
}

// Whichever name is asked first (and so measures the list), every ink name is found.
TEST_F(BuiltinColourModelsTest, InkNamesAreFoundInEveryOrderOfAsking) {
    const char* names[] = {"Process Cyan", "Process Magenta", "Process Yellow", "Process Black",
                           "Cyan",         "Magenta",         "Yellow",         "Black"};
    for (int first = 0; first < 8; ++first) {
        SCOPED_TRACE(names[first]);
        // Putting a fresh descriptor back drops the length measured in the previous round, so the
        // name at first is again the one that triggers the measuring.
        ColourSpaceDescriptor fresh = builtinColourSpaceDescriptor(kCmykModel);
        ASSERT_EQ(setColourModelData(kCmykModel, sizeof fresh, &fresh), 0);
        for (int k = 0; k < 8; ++k) {
            // Wraps around the eight names: with first at 6 the order is Yellow, Black, Process
            // Cyan and onward. The remainder by 4 folds both runs onto one ink index, so Yellow at
            // 6 gives 2.
            const int i = (first + k) % 8;
            EXPECT_EQ(callColourModel405(kCmykModel, names[i], 0), i % 4) << names[i];
        }
    }
}

}  // namespace
