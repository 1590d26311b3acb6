/*
 * Feeds small PPD texts to the printer list's reader at three depths: scan lists the raw
 * statements, parse keeps the parse state so that the printer information can be inspected, and
 * read builds printer data in a block store. The suite names are aliases of one fixture, so the
 * tests use the same helpers and result fields. A further read disposes of the store of the one
 * before, so a test looks at store, versionOrLine, error and displayName first. A state kept by
 * parse is released in the fixture's TearDown. Most texts start with kId, because a file that
 * opens with another statement is refused.
 */
#include "output/ppd/ppd_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/ppd/ppd_printer_info.h"
#include "output/printer_data.h"
#include "output/tests/printer_data_text.h"
#include "output/tests/ppd_reader_fixture.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// Whole number to 16.16 fixed point: fx(4) is 0x40000 and fx(-3) is -0x30000. The product is an
// int, so v must lie between -32768 and 32767.
constexpr Fixed fx(int v) { return Fixed(v * 65536); }
// The last two bytes are the line end. FileBoundariesOfOneRead cuts them off by count, so a change
// of the line end here needs a change there.
const std::string kId = "*PPD-Adobe: \"4.3\"\r\n";

using PpdScannerTest = PpdReaderFixture;

// What one statement after the identification must give.
struct ScanCase {
    // Shown by SCOPED_TRACE when a check of this case fails.
    const char* why;
    std::string text;  // after the identification line
    std::vector<ScannedEntry> want;  // the entries after the identification's, the last one's code closing
};

// An expected entry with code 0. A null argument stands for a part that is absent, which the has
// flags keep apart from a part that is present but empty. The other fields keep their defaults;
// the table test does not compare them.
ScannedEntry statement(const char* keyword, const char* option, const char* value, const char* valueTranslation = nullptr) {
    ScannedEntry e;
    e.hasKeyword = keyword != nullptr;
    if (keyword) e.keyword = keyword;
    e.hasOption = option != nullptr;
    if (option) e.option = option;
    e.hasValue = value != nullptr;
    if (value) e.value = value;
    if (valueTranslation) e.valueTranslation = valueTranslation;
    return e;
}
// Comment lines and lines without a star are not swallowed by the scanner: they come back with
// code 0 and no keyword, so the expected lists must count them.
ScannedEntry comment() { return statement(nullptr, nullptr, nullptr); }
// An entry with an error or end code, of which the code alone is compared. It need not be the
// last: after kPpdReadValueTooLong the scan goes on.
ScannedEntry ending(int16_t code) {
    ScannedEntry e;
    e.code = code;
    return e;
}

TEST_F(PpdScannerTest, StatementsAreCutAsTheFormatSays) {
    // Above the value limit of 16,384 bytes, but short enough for its line to fit in one read;
    // otherwise the case would end with kPpdReadLineTooLong.
    const std::string longValue(17000, 'a');
    // Some cases traced: DefaultResolution arrives as Resolution because the prefix is split off.
    // In <41 4 2> the blanks do not count, so the pairs are 41 and 42 and give AB, followed by the
    // z outside the brackets. The text with the NUL byte is built with its length of 11, since a
    // plain literal would stop at that byte.
    const ScanCase cases[] = {
        {"comments and a line without a star", "*% note\r\nplain words\r\n*ModelName: \"X\"\r\n",
         {comment(), comment(), statement("ModelName", nullptr, "X"), ending(kPpdReadEnd)}},
        {"an unquoted value ends at '/' and the rest is its translation", "*DefaultResolution: 600dpi/Fine print\r\n",
         {statement("Resolution", nullptr, "600dpi", "Fine print"), ending(kPpdReadEnd)}},
        {"a quoted value over three lines, an empty one adding nothing", "*Foo: \"first\r\nsecond\r\n\r\nthird\"\r\n",
         {statement("Foo", nullptr, "first\r\nsecond\r\nthird"), ending(kPpdReadEnd)}},
        {"hexadecimal substrings are decoded without an option", "*Foo: \"<41 4 2>z\"\r\n",
         {statement("Foo", nullptr, "ABz"), ending(kPpdReadEnd)}},
        {"and kept as they are with one", "*Foo Bar: \"<41 42>\"\r\n",
         {statement("Foo", "Bar", "<41 42>"), ending(kPpdReadEnd)}},
        {"two '<' stay two", "*Foo: \"a<<b\"\r\n", {statement("Foo", nullptr, "a<<b"), ending(kPpdReadEnd)}},
        {"a substring over a line end adds no line end", "*Foo: \"<41\r\n42>\"\r\n",
         {statement("Foo", nullptr, "AB"), ending(kPpdReadEnd)}},
        {"a symbol value", "*Foo: ^Bar\r\n", {statement("Foo", nullptr, "Bar"), ending(kPpdReadEnd)}},
        {"a keyword alone", "*End\r\n", {statement("End", nullptr, nullptr), ending(kPpdReadEnd)}},
        {"a colon at the line end gives no value", "*Foo:\r\n*Bar: x\r\n",
         {statement("Foo", nullptr, nullptr), statement("Bar", nullptr, "x"), ending(kPpdReadEnd)}},
        {"an option without a value", "*OpenUI *PageSize\r\n", {statement("OpenUI", nullptr, nullptr), ending(kPpdReadEnd)}},
        {"a single hex digit fails", "*Foo Bar/<4>: \"v\"\r\n", {ending(kPpdReadBadHex)}},
        {"a translation without its colon fails", "*Foo Bar/Trans\r\n", {ending(kPpdReadNoColon)}},
        {"a NUL byte in the text fails after the statement it ends", std::string("*Foo: x\0y\r\n", 11),
         {statement("Foo", nullptr, "x"), ending(kPpdReadNulByte)}},
        {"a value past 16,384 bytes is skipped to the next statement",
         "*Foo: \"" + longValue + "\"\r\n*Bar: y\r\n",
         {ending(kPpdReadValueTooLong), statement("Bar", nullptr, "y"), ending(kPpdReadEnd)}},
        {"a last line without a line end", "*Foo: x", {statement("Foo", nullptr, "x"), ending(kPpdReadEnd)}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<ScannedEntry> got = scan(kId + c.text);
        // The one extra entry is the identification's, which is why want[i] is compared with got[i
        // + 1] below. This has to be an ASSERT: with entries missing, the loop would index past
        // the end of got.
        ASSERT_EQ(got.size(), c.want.size() + 1);
        EXPECT_EQ(got[0].keyword, "PPD-Adobe");
        for (size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(i);
            const ScannedEntry& g = got[i + 1];
            const ScannedEntry& w = c.want[i];
            EXPECT_EQ(g.code, w.code);
            // With a nonzero code the table says nothing about the texts, so whatever the scanner
            // left in them is not compared.
            if (w.code != 0) continue;
            EXPECT_EQ(g.hasKeyword, w.hasKeyword);
            EXPECT_EQ(g.keyword, w.keyword);
            EXPECT_EQ(g.hasOption, w.hasOption);
            EXPECT_EQ(g.option, w.option);
            EXPECT_EQ(g.hasValue, w.hasValue);
            EXPECT_EQ(g.value, w.value);
            EXPECT_EQ(g.valueTranslation, w.valueTranslation);
        }
    }
}

TEST_F(PpdScannerTest, TranslationsAndPrefixesAndTokenLimits) {
    // The first line after the identification has all the parts at once: default prefix, option,
    // option translation with a hexadecimal substring, quoted value and value translation. The
    // second overfills the keyword and option buffers with 300 characters each.
    const std::vector<ScannedEntry> got = scan(kId + "*DefaultFoo Bar/<C4>x: \"v\"/Tr\r\n*" + std::string(300, 'K') +
                                              " " + std::string(300, 'o') + ": \"w\"\r\n");
    ASSERT_EQ(got.size(), 4u);
    // DefaultFoo is split into the keyword Foo and defaultPrefix 1.
    EXPECT_EQ(got[1].keyword, "Foo");
    EXPECT_EQ(got[1].defaultPrefix, 1);
    // The escape in the literal ends after C4, since x is not a hexadecimal digit, so two bytes
    // are expected.
    EXPECT_EQ(got[1].optionTranslation, "\xC4x") << "through the Latin-1 table";
    EXPECT_EQ(got[1].value, "v");
    EXPECT_EQ(got[1].valueLength, 1);
    EXPECT_EQ(got[1].valueTranslation, "Tr");
    // Too long a keyword or option is cut to 255 characters and the statement still counts, with
    // its value found behind the part cut off. The tokenizer in ppd_tokenizer_test.cpp drops such
    // a statement instead.
    EXPECT_EQ(got[2].keyword, std::string(255, 'K')) << "cut to its buffer";
    EXPECT_EQ(got[2].option, std::string(255, 'o'));
    EXPECT_EQ(got[2].value, "w");
}

TEST_F(PpdScannerTest, FileBoundariesOfOneRead) {
    // Exactly one read's worth, the last line without its end.
    std::string text = kId;
    while (text.size() < size_t(kPpdReadChunk) - 40) text += "*% filler line of the test file\r\n";
    // A filler line has 33 bytes and is added while more than 40 are missing, so 8 to 40 bytes are
    // left here. The seven bytes of this opening and the closing mark take eight, which leaves 0
    // to 32 letters z. A longer filler line could make the unsigned count below wrap around.
    text += "*Foo: \"";
    text += std::string(size_t(kPpdReadChunk) - text.size() - 1, 'z');
    text += "\"";
    ASSERT_EQ(text.size(), size_t(kPpdReadChunk));
    std::vector<ScannedEntry> got = scan(text);
    // Guards the got.size() - 2 below, which would wrap around with fewer than two entries.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.back().code, kPpdReadEnd);
    EXPECT_EQ(got[got.size() - 2].keyword, "Foo");
    // How many letters there are depends on kPpdReadChunk, so the check is that no other byte,
    // such as the closing mark or something beyond the data read, got into the value.
    EXPECT_EQ(got[got.size() - 2].value.find_first_not_of('z'), std::string::npos);

    // A file that is one line of exactly one read: the line is whole, not too long.
    std::string one = kId.substr(0, kId.size() - 2);
    // The blanks stand after the closing quotation mark and fill the line to exactly kPpdReadChunk
    // bytes. They must not become part of the value, which stays 4.3.
    one += std::string(size_t(kPpdReadChunk) - one.size(), ' ');
    got = scan(one);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, 0);
    EXPECT_EQ(got[0].keyword, "PPD-Adobe");
    EXPECT_EQ(got[0].value, "4.3");
    EXPECT_EQ(got[1].code, kPpdReadEnd);

    // A line longer than one read stops the scan instead of reading its bytes for ever.
    got = scan(kId + "*Foo: " + std::string(size_t(kPpdReadChunk) + 10, 'x') + "\r\n*Bar: y\r\n");
    EXPECT_EQ(got.back().code, kPpdReadLineTooLong);

    // A file that begins with an empty line is not a PPD file.
    got = scan("\r\n" + kId);
    // A single entry, because scan stops at the first code it cannot go on from; the good
    // identification on the second line does not make up for the empty first one.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kPpdReadNotPpd);
}

using PpdIncludeTest = PpdReaderFixture;

// Keeps the order of the statements and leaves out comments and entries with a nonzero code, so
// that the nesting of included files can be compared as one flat list.
std::vector<std::string> keywordsOf(const std::vector<ScannedEntry>& entries) {
    std::vector<std::string> out;
    for (const ScannedEntry& e : entries) {
        if (e.code == 0 && e.hasKeyword) out.push_back(e.keyword);
    }
    return out;
}

TEST_F(PpdIncludeTest, IncludedStatementsComeBetweenTheIncludeAndTheNextLine) {
    writeFile("a.ppd", "*InA: x\r\n*Include: \"b.ppd\"\r\n*AfterB: x\r\n");
    writeFile("b.ppd", "*InB: x\r\n*Include: \"c.ppd\"\r\n");
    writeFile("c.ppd", "*InC: x\r\n");
    const std::vector<ScannedEntry> got = scan(kId + "*Before: x\r\n*Include: \"a.ppd\"\r\n*After: x\r\n");
    // The end of an included file must not come out as kPpdReadEnd: scan would stop there and the
    // later keywords would be missing from the list.
    EXPECT_EQ(got.back().code, kPpdReadEnd);
    EXPECT_EQ(keywordsOf(got), (std::vector<std::string>{"PPD-Adobe", "Before", "Include", "InA", "Include", "InB",
                                                         "Include", "InC", "AfterB", "After"}));
}

TEST_F(PpdIncludeTest, AnIncludeOutsideTheFolderOrTooDeepIsRefused) {
    // A planted file beside the test folder, which no include may reach.
    TempFolder outside;
    const std::string planted = outside.pathOf("planted.ppd");
    std::ofstream(planted, std::ios::binary) << "*Planted: x\r\n";
    // The link's own name lies inside the folder and only its target is outside, so a check of the
    // name alone would let it through.
    std::filesystem::create_symlink(planted, folder.pathOf("link.ppd"));
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader
    // that opened it that way would hang the test. The ASSERT matters because without the FIFO the
    // case would be just another missing file.
    ASSERT_TRUE(makeFifo(folder.pathOf("fifo.ppd")));
    std::filesystem::create_directory(folder.pathOf("sub"));
    std::ofstream(folder.pathOf("sub/inner.ppd"), std::ios::binary) << "*Inner: x\r\n";
    // Names the planted file relative to the test folder, which works as long as both temporary
    // folders have the same parent.
    const std::string up = "../" + std::filesystem::path(outside.path()).filename().string() + "/planted.ppd";
    // A chain of includes: d1.ppd is the first nested file, d3.ppd the third, and d4.ppd would be
    // the fourth. The refusal therefore comes from inside d3.ppd, and *Deep must not appear.
    writeFile("d1.ppd", "*Include: \"d2.ppd\"\r\n");
    writeFile("d2.ppd", "*Include: \"d3.ppd\"\r\n");
    writeFile("d3.ppd", "*Include: \"d4.ppd\"\r\n");
    writeFile("d4.ppd", "*Deep: x\r\n");
    const struct {
        const char* why;
        std::string name;
    } cases[] = {
        {"a missing file", "missing.ppd"},
        {"a path up and out", up},
        {"an absolute path", planted},
        {"a link out of the folder", "link.ppd"},
        {"a FIFO", "fifo.ppd"},
        {"a file in a folder below", "sub/inner.ppd"},
        {"a folder", "sub"},
        {"a fourth nested file", "d1.ppd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<ScannedEntry> got = scan(kId + "*Include: \"" + c.name + "\"\r\n*After: x\r\n");
        // The refusal ends the whole scan. The include is not skipped, and *After is not reached.
        EXPECT_EQ(got.back().code, kPpdReadNoFile);
        // The closing code does not show whether statements of a refused file were handed out
        // before it, so the keywords are searched as well.
        for (const std::string& k : keywordsOf(got)) {
            EXPECT_NE(k, "Planted");
            EXPECT_NE(k, "Inner");
            EXPECT_NE(k, "Deep");
        }
    }
}

using PpdReaderTest = PpdReaderFixture;

TEST_F(PpdReaderTest, FilesThatAreNotPpdFilesFailWithCodeOne) {
    const struct {
        const char* why;
        std::string text;
        // Expected twice, as the return value and in the fixture's error field.
        int16_t code;
    } cases[] = {
        {"a comment first", "*% PPD-Adobe\r\n" + kId, kPpdReadNotPpd},
        {"another keyword first", "*ModelName: \"X\"\r\n" + kId, kPpdReadNotPpd},
        {"an old identification", "*PPD-Adobe: \"3.0\"\r\n", kPpdReadOldVersion},
        {"an old format version", kId + "*FormatVersion: \"3.0\"\r\n", kPpdReadOldVersion},
        {"a name without a value", kId + "*ModelName\r\n", kPpdReadNoValue},
        {"no identification value", "*PPD-Adobe\r\n*ModelName: \"X\"\r\n", kPpdReadNoValue},
        {"an empty file", "", kPpdReadNotPpd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(read(c.text), c.code);
        EXPECT_EQ(error, c.code);
        // readFile set store to null before the call, and no read has succeeded yet in this test.
        // A failure has to leave both the store null and the display name empty.
        EXPECT_EQ(store, nullptr);
        EXPECT_EQ(displayName, "");
    }
    EXPECT_EQ(read(kId + "*FormatVersion: \"4.3\"\r\n*FileVersion: \"1.0\"\r\n"), 0);
    // versionOrLine has two meanings: after success it is the file version in 16.16 form, after an
    // error in a statement it is the line number, as the next test checks.
    EXPECT_EQ(versionOrLine, 1 << 16) << "the file version 1.0";
    EXPECT_EQ(read("nothing"), kPpdReadNotPpd);
    const std::vector<std::string> folders{folder.path()};
    // Called directly because read would create the file first.
    EXPECT_EQ(buildPrinterDataFromPpd(&keywords, &folders, 1, "absent.ppd", &store, &versionOrLine, &error, &displayName),
              kPpdReadNoFile);
    // A name that climbs out of the folder gets the same code as a file that does not exist.
    EXPECT_EQ(buildPrinterDataFromPpd(&keywords, &folders, 1, "../test.ppd", &store, &versionOrLine, &error, &displayName),
              kPpdReadNoFile);
}

// The name lengths probe two neighbouring limits. With its terminating zero byte, a name of 16,383
// characters takes 16,384 bytes and fits. One of 16,384 still passes the value buffer but not the
// pool block, and one of 16,385 already fails in the scan, with a different code.
TEST_F(PpdReaderTest, ErrorsGiveTheirLineAndLimitsHold) {
    EXPECT_EQ(read(kId + "*% two\r\n*ImageableArea A4: \"1 2 3\"\r\n"), kPpdReadBadArea);
    EXPECT_EQ(versionOrLine, 3);
    // A name of 16,384 characters needs one byte more than a pool block holds.
    EXPECT_EQ(read(kId + "*ModelName: \"" + std::string(16384, 'n') + "\"\r\n"), kPpdReadTooBig);
    EXPECT_EQ(read(kId + "*ModelName: \"" + std::string(16383, 'n') + "\"\r\n"), 0);
    EXPECT_EQ(displayName.size(), 16383u);
    // Too long for the value buffer: recognised stops, unrecognised is skipped.
    EXPECT_EQ(read(kId + "*ModelName: \"" + std::string(16385, 'n') + "\"\r\n"), kPpdReadValueTooLong);
    // A good name later in the file does not make up for the one that was too long.
    EXPECT_EQ(read(kId + "*ModelName: \"" + std::string(16385, 'n') + "\"\r\n*NickName: \"N\"\r\n"), kPpdReadValueTooLong);
    EXPECT_EQ(read(kId + "*Unknown: \"" + std::string(16385, 'n') + "\"\r\n*ModelName: \"M\"\r\n"), 0);
    EXPECT_EQ(displayName, "M");
    EXPECT_EQ(read(kId + "*LanguageLevel: \"40000\"\r\n"), kPpdReadBadNumber) << "wider than its field";
}

TEST_F(PpdReaderTest, NamesVersionsAndOnceOnlyKeywords) {
    ASSERT_EQ(parse(kId + "*FileVersion: \"2.31b\"\r\n*FormatVersion: \"4.3\"\r\n*Product: \"(First)\"\r\n"
                          "*Product: \"(Second)\"\r\n*ShortNickName: \"Short\"\r\n*LanguageLevel: \"3\"\r\n"
                          "*ColorDevice: True\r\n*Extensions: DPS CMYK Other\r\n*DefaultColorSpace: Gray\r\n"
                          "*ColorSpace: RGB\r\n*HWMargins: 1 2 3 4\r\n*VariablePaperSize: True\r\n"),
              0);
    const PpdPrinterInfo& i = info();
    EXPECT_EQ(i.fileVersion.major, 2);
    // The digits after the point are scaled to four places: 31 becomes 3100, and the 3 of format
    // version 4.3 becomes 3000. The trailing letter goes to suffix.
    EXPECT_EQ(i.fileVersion.minor, 3100);
    EXPECT_STREQ(i.fileVersion.suffix, "b");
    EXPECT_EQ(i.formatVersion.minor, 3000);
    ASSERT_NE(i.products, nullptr);
    EXPECT_EQ(i.products->next, nullptr) << "Product is matched once";
    EXPECT_STREQ(i.firstProduct, "(First)");
    EXPECT_STREQ(i.modelName, "Short") << "the display name";
    EXPECT_EQ(i.languageLevel, 3);
    EXPECT_EQ(i.colourDevice, 1);
    // The cast keeps bit 15 from counting as a sign: the expected value is 32771, which a signed
    // 16-bit number cannot equal.
    EXPECT_EQ(uint16_t(i.languageFeatures), 1 | 2 | 0x8000);
    // *ColorSpace: RGB stands later in the text and must not replace what *DefaultColorSpace: Gray
    // has set.
    EXPECT_EQ(i.defaultColourSpace, 4) << "only the default form counts";
    EXPECT_EQ(i.marginsGiven, 1);
    EXPECT_EQ(i.hardwareMargins[3], fx(4));
    // Stays 0 although *VariablePaperSize is True, here in a file that also gives *HWMargins.
    EXPECT_EQ(i.customWithoutMargins, 0);

    // Without any name keyword the display name is the file's path.
    EXPECT_EQ(read(kId), 0);
    // The whole path is expected, folder included, not just the file name.
    EXPECT_EQ(displayName, folder.pathOf("test.ppd"));
}

TEST_F(PpdReaderTest, PageSizesTheirDefaultsAndSuffixes) {
    ASSERT_EQ(parse(kId + "*DefaultPageSize: A4\r\n*PageSize Letter/US Letter: \"l\"\r\n*PageSize A4: \"a\"\r\n"
                          "*PageSize A4.Transverse: \"t\"\r\n*PageSize A4.Extra: \"e\"\r\n*PageSize A4.2: \"n\"\r\n"
                          "*ImageableArea A4: \"1 2.5 -3 4\"\r\n*PaperDimension A4: \"595 842\"\r\n"),
              0);
    const PpdPrinterInfo& i = info();
    ASSERT_NE(i.pageSizes, nullptr);
    // Sizes stay in the order of their first mention: A4, Letter, A4.Transverse, A4.Extra, A4.2.
    // *PageSize A4 adds its code to the entry that the default statement made and does not append
    // a second one. Screen sets go the other way, with the newest in front.
    const PpdInfoPageSize* a4 = i.pageSizes;
    EXPECT_STREQ(a4->name, "A4") << "made by the default statement first";
    EXPECT_STREQ(a4->pageSizeCode, "a");
    // 2.5 in 16.16 form: 2.5 * 65536 is 163840, or 0x28000.
    EXPECT_EQ(a4->imageableArea[1], 0x28000);
    EXPECT_EQ(a4->imageableArea[2], fx(-3));
    EXPECT_EQ(a4->paperDimension[1], fx(842));
    // The single *DefaultPageSize statement fills every entry of pageDefaults, each pointing at
    // the same A4 object.
    for (const PpdInfoPageSize* d : i.pageDefaults) EXPECT_EQ(d, a4);
    const PpdInfoPageSize* letter = a4->next;
    ASSERT_NE(letter, nullptr);
    EXPECT_STREQ(letter->translation, "US Letter");
    const PpdInfoPageSize* t = letter->next;
    ASSERT_TRUE(t && t->next && t->next->next);
    // What follows the dot decides: Transverse gives flags 1 and the word Extra gives 3, while the
    // number in A4.2 goes to numericSuffix and leaves the flags 0. The part before the dot becomes
    // baseName.
    EXPECT_EQ(t->suffixFlags, 1);
    EXPECT_STREQ(t->baseName, "A4");
    EXPECT_EQ(t->next->suffixFlags, 3);
    EXPECT_EQ(t->next->next->numericSuffix, 2);
    EXPECT_EQ(t->next->next->suffixFlags, 0);
}

TEST_F(PpdReaderTest, SeparationScreenSetsAndCustomParameters) {
    // Statements with the same lines and dots per inch collect in one set, so the first four,
    // black and Gold alike, share the set 60lpi.300dpi, and 85lpi opens another. The parameter
    // named Unknown is passed over without failing the parse.
    ASSERT_EQ(parse(kId + "*ColorSepScreenFreq ProcessBlack.60lpi.300dpi/60: \"60\"\r\n"
                          "*ColorSepScreenAngle ProcessBlack.60lpi.300dpi/60: \"45\"\r\n"
                          "*ColorSepScreenProc ProcessBlack.60lpi.300dpi: \"{dot}\"\r\n"
                          "*ColorSepScreenAngle Gold.60lpi.300dpi/60: \"10\"\r\n"
                          "*ColorSepScreenFreq ProcessBlack.85lpi.300dpi/85: \"85\"\r\n"
                          "*DefaultColorSep: ProcessBlack.85lpi.300dpi\r\n"
                          "*ParamCustomPageSize Width: 1 points 36 864\r\n"
                          "*ParamCustomPageSize Orientation: 9 int 0 3\r\n"
                          "*ParamCustomPageSize Height: 2 points\r\n"
                          "*ParamCustomPageSize Unknown: 3 points 1 2\r\n"),
              0);
    const PpdPrinterInfo& i = info();
    const PpdInfoScreenSet* second = i.screenSets;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->linesPerInch, fx(85)) << "a new set goes to the front";
    EXPECT_EQ(i.defaultScreenSet, second);
    const PpdInfoScreenSet* first = second->next;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->linesPerInch, fx(60));
    EXPECT_EQ(first->dotsPerInch, fx(300));
    // Slot 3 of process is the one for black.
    const PpdInfoInkScreen* black = first->process[3];
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->frequency, fx(60));
    EXPECT_EQ(black->angle, fx(45));
    EXPECT_STREQ(black->spotFunction, "{dot}");
    ASSERT_NE(first->inks, nullptr);
    EXPECT_STREQ(first->inks->inkName, "Gold") << "another ink, newest first";
    // Not a copy: the same ink object is reached from process[3] and through the list of inks.
    EXPECT_EQ(first->inks->next, black);

    // The name of a parameter picks its slot, not its order number: Width is 0, Height 1 and
    // Orientation 4. For type, points gives 1 and int gives 2.
    EXPECT_EQ(i.parameters[0].order, 1);
    EXPECT_EQ(i.parameters[0].valid, 1);
    EXPECT_EQ(i.parameters[0].type, 1);
    EXPECT_EQ(i.parameters[0].maximum, fx(864));
    EXPECT_EQ(i.parameters[4].valid, 0) << "order 9 is out of range";
    EXPECT_EQ(i.parameters[4].type, 2);
    EXPECT_EQ(i.parameters[1].order, 0) << "missing words leave it unchanged";

    // A minimum that is not a number fails the whole file, whereas the missing words of Height
    // above merely left that parameter out.
    EXPECT_EQ(read(kId + "*ParamCustomPageSize Width: 1 points x 864\r\n"), kPpdReadBadNumber);
    // Three numbers instead of four here and one instead of two below: a list that is too short is
    // refused, each statement with its own code.
    EXPECT_EQ(read(kId + "*HWMargins: 1 2 3\r\n"), kPpdReadBadMargins);
    EXPECT_EQ(read(kId + "*PaperDimension A4: \"1\"\r\n"), kPpdReadBadDimension);
    EXPECT_EQ(read(kId + "*MaxMediaWidth: \"wide\"\r\n"), kPpdReadBadNumber);
}


TEST_F(PpdReaderTest, PrinterDataOfTheReaderHoldsEveryRecord) {
    // Chosen so that some statements leave no record: A5 lacks a region code, ProcessCyan has 0
    // lines per inch, and the option Nothing is not among the option words. The Gold set names no
    // dots per inch.
    ASSERT_EQ(read(kId + "*ModelName: \"Own\"\r\n*ColorDevice: True\r\n*DefaultColorSpace: RGB\r\n"
                         "*LanguageLevel: \"1\"\r\n"
                         "*PageSize A4: \"same\"\r\n*PageRegion A4: \"same\"\r\n*ImageableArea A4: \"10 20 585 822\"\r\n"
                         "*PaperDimension A4: \"595 842\"\r\n*PageSize A5: \"only size\"\r\n"
                         "*ColorSepScreenFreq ProcessBlack.60lpi.300dpi/60: \"60\"\r\n"
                         "*ColorSepScreenFreq ProcessCyan.0lpi.300dpi/0: \"60\"\r\n"
                         "*ColorSepScreenAngle Gold.60lpi/60: \"10\"\r\n"
                         "*GalleyFeature Tiling/Tiles: \"tile code\"\r\n*GalleyFeature Nothing: \"unknown\"\r\n"
                         "*GalleyScreen Fine/Fine screen: \"fine code\"\r\n"),
              0);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(BlockStoreValid(store));
    EXPECT_EQ(BlockStoreType(store), kPrinterDataType);
    PrinterRecordA a;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a));
    EXPECT_EQ(a.colourKind, 2) << "a colour printer without CMYK";
    EXPECT_EQ(a.defaultOption, 1);
    EXPECT_EQ(a.defaultResolution, 300) << "no default resolution";
    EXPECT_EQ(a.languageFlags, 0);
    EXPECT_EQ(storeText(store, a.displayNameText), "Own");

    PrinterRecordB b;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b));
    EXPECT_EQ(b.pageSizeCount, 1) << "A5 has no region code";
    EXPECT_EQ(b.customPageSize, 0);
    PageSizeRecord page;
    ASSERT_TRUE(readPrinterRecord(store, b.firstPageSize, &page));
    EXPECT_EQ(storeText(store, page.labelText), "A4");
    EXPECT_EQ(page.sizeCodeText, 0) << "equal to the region code";
    // The rectangle is the sheet measured from the upper left corner of the imageable area, with y
    // growing downwards. For the area 10 20 585 822 on 595 by 842 points, left is -10, top 822 -
    // 842 = -20, right 595 - 10 = 585 and bottom 822. The area itself is 585 - 10 = 575 wide and
    // 822 - 20 = 802 high.
    EXPECT_EQ(page.left, -10);
    EXPECT_EQ(page.top, 822 - 842);
    EXPECT_EQ(page.right, 595 - 10);
    EXPECT_EQ(page.bottom, 822);
    EXPECT_EQ(page.imageableWidth, 575);
    EXPECT_EQ(page.imageableHeight, 802);

    PrinterRecordC c;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordC), &c));
    PrinterOptionRecord option;
    ASSERT_TRUE(readPrinterRecord(store, c.lastOption, &option));
    EXPECT_EQ(option.position, 5) << "Tiling, word 5 of the program's option words";
    EXPECT_EQ(storeText(store, option.codeText), "tile code");
    // Options are chained from the last to the first, and 0 ends the chain.
    EXPECT_EQ(option.previous, 0) << "an option not in the words gets no record";

    PrinterRecordD d;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d));
    std::vector<std::string> chain;
    ScreenChainRecord s;
    // Follows previous from the last record until the id is 0. A record that cannot be read also
    // ends the walk, and the comparison below then fails on the shorter list.
    for (uint16_t id = d.lastScreen; id && readPrinterRecord(store, id, &s); id = s.previous) {
        // The kind decides what link means: for a screen option it is the id of the code text, for
        // a set the id of its last ink record.
        if (s.kind == kScreenOptionRecord) {
            chain.push_back(storeText(store, s.labelText) + "=" + storeText(store, s.link));
            continue;
        }
        // One set as text: 60/300 3:2 is 60 lines per inch at 300 dots per inch with one ink, of
        // kind 3 and ink name 2.
        std::string set = std::to_string(s.linesPerInch) + "/" + std::to_string(s.dotsPerInch);
        InkScreenRecord ink;
        for (uint16_t i = s.link; i && readPrinterRecord(store, i, &ink); i = ink.previous) {
            set += " " + std::to_string(ink.inkKind) + ":" + std::to_string(ink.inkName);
        }
        chain.push_back(set);
    }
    // Sets are written newest first, so the chain read backwards gives the screen option,
    // the black set, then the Gold set (its resolution the printer's, its ink name the
    // first of the list); the set of 0 lines per inch is not stored.
    EXPECT_EQ(chain, (std::vector<std::string>{"Fine screen=fine code", "60/300 3:2", "60/300 -1:1"}));
}

// Record A from the colour, black substitution, resolution and language statements.
TEST_F(PpdReaderTest, ThePrinterRecordFollowsColourResolutionAndLanguage) {
    const struct {
        const char* why;
        std::string text;
        // In these cases colourKind is 1 without a True *ColorDevice, even if CMYK is the default
        // colour space, and 3 for a colour device with CMYK as that default or among its
        // extensions. The test above covers 2, colour without CMYK.
        uint8_t colourKind, defaultOption;
        uint16_t resolution, languageFlags;
    } cases[] = {
        {"a grey printer", "*ColorDevice: False\r\n*DefaultColorSpace: CMYK\r\n", 1, 1, 300, 0},
        {"CMYK as the default colour space", "*ColorDevice: True\r\n*DefaultColorSpace: CMYK\r\n", 3, 1, 300, 0},
        {"CMYK among the features", "*ColorDevice: True\r\n*Extensions: DPS CMYK\r\n", 3, 1, 300, 0},
        {"the larger of two resolutions, level 2",
         "*DefaultResolution: 600x1200dpi\r\n*LanguageLevel: \"2\"\r\n", 1, 1, 1200, 1},
        {"a black substitution default read as a number", "*DefaultBlackSubstitution: 7\r\n", 1, 7, 300, 0},
        {"one above a byte gives 1", "*DefaultBlackSubstitution: 256\r\n", 1, 1, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(read(kId + c.text), 0);
        PrinterRecordA a;
        ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a));
        EXPECT_EQ(a.colourKind, c.colourKind);
        // Without a substitution statement this is 1. The text 256 gives 1 as well, where a plain
        // cut to eight bits would give 0.
        EXPECT_EQ(a.defaultOption, c.defaultOption);
        // 600x1200dpi gives 1200, and a file without the statement gives 300.
        EXPECT_EQ(a.defaultResolution, c.resolution);
        EXPECT_EQ(a.languageFlags, c.languageFlags);
    }
}

// Six digits of the fraction count: for 1.1234567 it is 123456 * 65536 / 1000000 = 8090, and the
// LL is needed because the product exceeds 32 bits. Values out of range stop at the ends of Fixed,
// and letters after a number are passed over, so 5pt 6 holds two numbers.
TEST_F(PpdReaderTest, NumbersAsTheHandlersReadThem) {
    const struct {
        const char* text;
        int count;
        Fixed first;
    } cases[] = {
        {"12.5", 1, 0xC8000},
        {"-0.5", 1, -0x8000},
        {"+-3", 1, fx(-3)},
        {"1.1234567", 1, Fixed(65536 + 123456LL * 65536 / 1000000)},
        {"40000", 1, 0x7FFFFFFF},
        {"-40000", 1, Fixed(0x80000000)},
        {"5pt 6", 2, fx(5)},
        {"x", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Zeroed anew for each case, so that a text without a number is seen to leave 0 in the
        // first place.
        Fixed out[2] = {};
        EXPECT_EQ(parsePpdNumbers(c.text, 2, out), c.count);
        EXPECT_EQ(out[0], c.first);
    }
}

}  // namespace
