/*
 * Runs PPD texts through the statement tokenizer and checks the helpers beside it directly:
 * hexadecimal decoding, number scanners, keyword classification and array growth. readAll holds
 * the order of calls: make a statement, clear the error word, start the tokenizer, read until a
 * nonzero result, take the error word, free the statement. That error word is shared by the
 * tokenizer, the boolean scanner and the array growth and is not returned by them, so a test
 * clears it before the call it wants to judge.
 */
#include "output/ppd/ppd_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/tests/ppd_fixture.h"

namespace {

// Holds copies, because readAll reuses a single PpdStatement for all the statements of a text.
struct Read {
    std::string main, mainTranslation, option, optionTranslation, value, valueTranslation;
    uint32_t flags;
};

class PpdTokenizerTest : public PpdFixture {
protected:
    // Every statement of text, and the error word at the end.
    std::vector<Read> readAll(const std::string& text, int32_t* endError = nullptr) {
        const int16_t ref = open(text);
        PpdTokenizer tokenizer;
        PpdStatement statement;
        EXPECT_TRUE(newPpdStatement(&statement));
        // The error word outlives a tokenizer, and some tests call readAll several times, so an
        // earlier result must not be taken for this one's.
        clearPpdError();
        startPpdTokenizer(&tokenizer, ref);
        std::vector<Read> out;
        // A nonzero result means the end of the file as well as a failure; the error word taken
        // after the loop tells them apart.
        while (readPpdStatement(&tokenizer, &statement) == 0) {
            out.push_back({statement.mainKeyword.data(), statement.mainTranslation.data(),
                           statement.optionKeyword.data(), statement.optionTranslation.data(),
                           statement.valueText(), statement.valueTranslation.data(), statement.flags});
            // The sizes count the terminating zero byte. This holds even for the value with a zero
            // byte inside: its text is z and its size 2.
            EXPECT_EQ(size_t(statement.valueSize), out.back().value.size() + 1);
            EXPECT_EQ(size_t(statement.mainKeywordSize), out.back().main.size() + 1);
        }
        if (endError) *endError = ppdErrorCode();
        freePpdStatement(&statement);
        return out;
    }
};

TEST_F(PpdTokenizerTest, ReadsStatementsSkippingCommentsAndOtherLines) {
    int32_t end = 0;
    const auto all = readAll(
        "*PPD-Adobe: \"4.3\"\r\n"
        "*% a comment\r\n"
        "not a statement\r\n"
        "\r\n\r\n"
        "*PageSize Letter/US <4C65>tter: \"<</PageSize[612 792]>>setpagedevice\"\r\n"
        "*DefaultPageSize: Letter  \t\r\n"
        "*OpenUI *Resolution/Output Resolution: PickOne\n"
        "*Product: \"(Lab<20>Printer)\"\n"
        "*Quoted Two: \"line one\r\nline two\"\n"
        "*Last: end", &end);
    // Seven, since the comment, the line without a star and the empty lines give nothing here,
    // unlike the scanner of the printer list's reader, which returns an entry for a comment.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].main, "PPD-Adobe");
    EXPECT_EQ(all[0].value, "4.3");
    EXPECT_EQ(all[0].flags, kPpdHasValue);
    EXPECT_EQ(all[1].main, "PageSize");
    EXPECT_EQ(all[1].option, "Letter");
    // 4C and 65 are L and e, so the translation is decoded even though the value of the same
    // statement is not.
    EXPECT_EQ(all[1].optionTranslation, "US Letter");
    // A quoted value with an option keyword keeps its angle brackets.
    EXPECT_EQ(all[1].value, "<</PageSize[612 792]>>setpagedevice");
    EXPECT_EQ(all[1].flags, kPpdHasOption | kPpdHasValue);
    // The prefix stays part of the main keyword; classifyPpdKeyword is what separates it.
    EXPECT_EQ(all[2].main, "DefaultPageSize");
    EXPECT_EQ(all[2].value, "Letter");
    EXPECT_EQ(all[3].main, "OpenUI");
    // The star of the option keyword is kept.
    EXPECT_EQ(all[3].option, "*Resolution");
    EXPECT_EQ(all[3].optionTranslation, "Output Resolution");
    EXPECT_EQ(all[3].value, "PickOne");
    // Without an option keyword a quoted value is decoded.
    EXPECT_EQ(all[4].value, "(Lab Printer)");
    EXPECT_EQ(all[5].value, "line one\r\nline two");
    // The last statement has no line end and is still read; the end is reported after it.
    EXPECT_EQ(all[6].main, "Last");
    EXPECT_EQ(all[6].value, "end");
    EXPECT_EQ(end, kPpdEndOfFile);
}

TEST_F(PpdTokenizerTest, FileEndingInsideAMainKeywordDropsIt) {
    int32_t end = 0;
    // Without its colon *Nick is not handed out half read, and the file's end is an ordinary one.
    const auto all = readAll("*ModelName: \"A\"\n*Nick", &end);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(end, kPpdEndOfFile);
    EXPECT_TRUE(readAll("", &end).empty());
    EXPECT_EQ(end, kPpdEndOfFile);
}

TEST_F(PpdTokenizerTest, LongWordsAndTranslations) {
    const std::string longWord(300, 'K');
    const std::string longTranslation(300, 't');
    const auto all = readAll("*" + longWord + ": \"x\"\n*A " + longWord + ": \"dropped\"\n*B C/" +
                             longTranslation + ": \"kept\"\n");
    // A main or option keyword beyond 255 characters is no statement.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].main, "B");
    // A translation that is too long is cut to 255 characters and its statement kept, unlike the
    // long keywords.
    EXPECT_EQ(all[0].optionTranslation, std::string(255, 't'));
    EXPECT_EQ(all[0].value, "kept");
}

TEST_F(PpdTokenizerTest, ValuesAcrossBufferRefillsAndZeroBytes) {
    // A statement that straddles the 4,095-byte refill, a zero byte in the data, and a
    // value that needs the value buffer to grow.
    std::string text = "*A: \"" + std::string(4080, 'a') + "\"\n*B: \"x\"\n";
    // The two statements above take 4,087 and 8 bytes, so this one begins right at the refill
    // after 4,095. The zero byte is added as a character, because a literal would end at it.
    text += std::string("*C: \"z") + '\0' + "z\"\n";
    text += "*D: \"" + std::string(10000, 'd') + "\"\n";
    const auto all = readAll(text);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].value.size(), 4080u);
    EXPECT_EQ(all[1].value, "x");
    EXPECT_EQ(all[2].value, "z");  // the value is a text; it ends at the zero byte
    EXPECT_EQ(all[3].value.size(), 10000u);
}

TEST_F(PpdTokenizerTest, FileOfExactlyOneBuffer) {
    std::string text = "*A: \"" + std::string(4095 - 8, 'a') + "\"\n";
    ASSERT_EQ(text.size(), 4094u);
    // The lone star is the last byte of the buffer: a main keyword begins, and the refill that
    // should continue it finds the end of the file.
    text += "*";
    ASSERT_EQ(text.size(), 4095u);
    int32_t end = 0;
    const auto all = readAll(text, &end);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(end, kPpdEndOfFile);
}

TEST_F(PpdTokenizerTest, ValueBeyondItsSixteenBitSizeIsRefused) {
    int32_t end = 0;
    // The size is limited to 32,767 with the terminating zero byte, so 40,000 characters are too
    // many and 32,766, tried below, are the most that fit.
    const auto all = readAll("*A: \"" + std::string(40000, 'v') + "\"\n*B: \"after\"\n", &end);
    EXPECT_EQ(end, kPpdTooLarge);
    // Neither the statement of the long value (never cut) nor any after it is read.
    EXPECT_TRUE(all.empty());
    // The largest value that fits is read whole.
    const auto fits = readAll("*A: \"" + std::string(32766, 'v') + "\"\n", &end);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].value.size(), 32766u);
    EXPECT_EQ(end, kPpdEndOfFile);
}

// Digits are paired and other characters between them skipped: in <414> the last 4 has no partner
// and is dropped, and <41zz42> gives AB. A bracket that is never closed still has its digits
// decoded.
TEST(PpdHex, DecodesPairsInAngleBrackets) {
    struct Case { const char* in; std::string want; };
    const Case cases[] = {
        {"<48 65 6C6C 6f>", "Hello"},
        {"<414>", "A"},
        {"a<>b", "ab"},
        {"x<4\r\n1>y", "xAy"},
        {"<41zz42>", "AB"},
        {"open<41", "openA"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char out[64];
        EXPECT_EQ(decodePpdHex(c.in, out), c.want.size());
        EXPECT_EQ(std::string(out), c.want);
        // Input and output may be the same buffer. The string keeps its old size after decoding,
        // so the result is taken up to its zero byte through c_str.
        std::string inPlace = c.in;
        decodePpdHex(inPlace.data(), inPlace.data());
        EXPECT_EQ(std::string(inPlace.c_str()), c.want);
    }
}

// Fractions are cut, not rounded: 0.1 is 6553.6 in units of 1/65536 and gives 6553. Numbers out of
// range stop at the largest or smallest Fixed.
TEST(PpdScanners, FixedNumbers) {
    struct Case { const char* text; Fixed want; };
    const Case cases[] = {
        {"-1.5", Fixed(0xFFFE8000)},
        {"40000", 0x7FFFFFFF},
        {"-40000", INT32_MIN},
        {"0.1", 6553},
        {"  +2.25 rest", 0x24000},
        {"32767.9999999", 0x7FFFFFFF},
        // Seven or more fraction digits no longer overflow.
        {"0.1234567", 8090},
        {"1.000000000001", 0x10000},
        {"612", 612 << 16},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so the empty text shows that 0 is really written.
        Fixed out = -1;
        parsePpdFixed(c.text, &out);
        EXPECT_EQ(out, c.want);
    }
    FixedRect r{};
    const char* rest = parsePpdRect("18 36 594 756 tail", &r);
    // The numbers are stored in the order second, first, fourth, third: 18 36 594 756 becomes 36,
    // 18, 756, 594. The returned pointer stands behind the blank, at the next word.
    EXPECT_EQ(r, (FixedRect{36 << 16, 18 << 16, 756 << 16, 594 << 16}));
    EXPECT_STREQ(rest, "tail");
}

TEST(PpdScanners, IntegersVersionsAndBooleans) {
    int16_t i = 0;
    EXPECT_STREQ(parsePpdInteger(" 3 x", &i), "x");
    EXPECT_EQ(i, 3);
    parsePpdInteger("99999999", &i);
    EXPECT_EQ(i, 0x7FFF);
    uint16_t major = 9, minor = 9;
    parsePpdVersion("4.3", &major, &minor);
    EXPECT_EQ(major, 4);
    // Plain 3, not scaled to 3000 as in the version that the printer list's reader keeps.
    EXPECT_EQ(minor, 3);
    // At most four digits count on either side of the point; further ones are passed over, so
    // 12345 gives 1234 and the point is still found.
    parsePpdVersion("12345.67890", &major, &minor);
    EXPECT_EQ(major, 1234);
    EXPECT_EQ(minor, 6789);
    parsePpdVersion("", &major, &minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    struct Case { const char* text; uint8_t want; int32_t error; };
    const Case cases[] = {{"True", 1, 0}, {"false", 0, 0}, {"None", 0, 0}, {"yes", 7, kPpdBadBoolean}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearPpdError();
        // Starts at a value that is neither true nor false: an unknown word must leave it alone
        // and set the error word.
        uint8_t b = 7;
        parsePpdBoolean(c.text, &b);
        EXPECT_EQ(b, c.want);
        EXPECT_EQ(ppdErrorCode(), c.error);
    }
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('G'), -1);
}

// The result is the keyword's number in the word list, or 0 if it is not there, with a flag added
// for a Default or ? prefix. So DefaultNothing gives the flag alone, and case matters, as pagesize
// shows.
TEST_F(PpdTokenizerTest, ClassifiesMainKeywords) {
    struct Case { const char* text; uint32_t want; };
    const Case cases[] = {
        {"PPD-Adobe", 1},
        {"PageSize", 26},
        {"PageRegion", 27},
        {"PCFileName", 7},
        {"DefaultPageSize", kPpdDefaultKeyword + 26},
        {"?PageSize", kPpdQueryKeyword + 26},
        {"DefaultNothing", kPpdDefaultKeyword},
        {"ColorSepTransfer", 25},
        {"ColorSepScreenAngle", 23},
        {"pagesize", 0},
        {"Default", kPpdDefaultKeyword},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(classifyPpdKeyword(c.text), c.want);
    }
    int16_t index = -1;
    // Leading blanks are skipped, but the blank after the word is left in the returned text.
    EXPECT_STREQ(matchPpdWord(kPpdFirstColourSpace, "  RGB more", &index, kPpdLastColourSpace), " more");
    EXPECT_EQ(index, 40);
    matchPpdWord(kPpdFirstColourSpace, "Lab", &index, kPpdLastColourSpace);
    // A word outside the range sets the index to 0 and does not leave the 40 of the call before.
    EXPECT_EQ(index, 0);
    // CMYK is both a colour space and a feature: the range decides.
    matchPpdWord(kPpdFirstFeature, "CMYK", &index, kPpdLastFeature);
    EXPECT_EQ(index, 49);
}

TEST(PpdCapacity, GrowsByTenUpToTheSixteenBitCount) {
    uint16_t capacity = 0;
    EXPECT_TRUE(growPpdArray(&capacity));
    EXPECT_EQ(capacity, 10);
    // Ten more would be 65,540, which wraps to 4 in 16 bits; the capacity stops at 65,535 instead.
    // From there the next call fails and leaves it unchanged.
    capacity = 65530;
    EXPECT_TRUE(growPpdArray(&capacity));
    EXPECT_EQ(capacity, 65535);
    clearPpdError();
    EXPECT_FALSE(growPpdArray(&capacity));
    EXPECT_EQ(capacity, 65535);
    EXPECT_EQ(ppdErrorCode(), kPpdTooLarge);
}

}  // namespace
