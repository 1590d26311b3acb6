/*
 * Compiles PPD texts into a printer description and checks the blocks that result: header, device,
 * screen, separation and paper. The fixture writes a text to a temporary file and opens it, and
 * the compiler reads statements until the end or the first error. The outcome has two parts: the
 * compiler's own answer, and the error code, which is held apart from the description and stands
 * at end of file after a full reading. Further tests cover repeated entries, defaults, queries,
 * refused values and a list that is full.
 */
#include "output/ppd/ppd_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "output/tests/ppd_fixture.h"
#include "output/tests/ppd_sample.h"

namespace {

// Makes a 16.16 value from a whole number: fx(60) is 60 * 65536. Halves are added as 0x8000.
constexpr Fixed fx(int v) { return Fixed(v * 65536); }

// The base class loads the keyword table and clears the error code before a test, and closes the
// opened files after it.
class PpdCompilerTest : public PpdFixture {
protected:
    // The description is made empty first, so fields without a statement keep their initial
    // values. The error code is not returned; a test reads it with ppdErrorCode() before it
    // compiles another text.
    PrinterDescription compile(const std::string& text, bool* answered = nullptr) {
        PrinterDescription d;
        EXPECT_EQ(newPrinterDescription(&d), 0);
        const bool ok = compilePpdFile(&d, open(text));
        if (answered) *answered = ok;
        return d;
    }
};

TEST_F(PpdCompilerTest, CompilesEveryKeywordOfTheSample) {
    bool ok = false;
    PrinterDescription d = compile(kSamplePpd, &ok);
    EXPECT_TRUE(ok);
    // End of file is the code of a complete reading; any other code means that reading stopped
    // earlier.
    EXPECT_EQ(ppdErrorCode(), kPpdEndOfFile);

    const DescriptionHeaderBlock& h = *d.header;
    EXPECT_EQ(h.ppdVersion, (PpdVersion{4, 3}));
    EXPECT_EQ(h.formatVersion, (PpdVersion{4, 3}));
    EXPECT_EQ(h.fileVersion, (PpdVersion{2, 17}));
    EXPECT_EQ(h.languageEncoding, uint32_t(kPpdFirstEncoding));
    EXPECT_EQ(h.modelName, "Galley Test 600");
    EXPECT_EQ(h.nickname, "Galley Test 600 v2");
    EXPECT_EQ(h.shortNickname, "Galley Test");
    EXPECT_EQ(h.product, "(Galley Test Printer)");
    EXPECT_EQ(h.pcFileName, "GALTEST.PPD");

    const DescriptionDeviceBlock& dev = *d.device;
    EXPECT_EQ(dev.colourDevice, 1);
    EXPECT_EQ(dev.defaultColourSpace, 38u);
    EXPECT_EQ(dev.features, 1u | 2u | 8u);
    EXPECT_EQ(dev.languageLevel, 3);

    const DescriptionScreenBlock& s = *d.screen;
    ASSERT_EQ(s.resolutions.count(), 2);
    EXPECT_EQ(s.resolutions.entries[1].name, "600dpi");
    EXPECT_EQ(s.resolutions.entries[1].translation, "600 DPI");
    EXPECT_EQ(s.resolutions.entries[1].value, "<</HWResolution[600 600]>>setpagedevice");
    EXPECT_EQ(s.resolutions.defaultName, "600dpi");
    // A default resolution is looked up by name and the list stays in its order, unlike the page
    // sizes below, whose default becomes entry 0.
    EXPECT_EQ(s.resolutions.defaultIndex, 1);  // found, not moved
    EXPECT_EQ(s.resolutions.defaultFound, 1);
    ASSERT_EQ(s.secondOptions.count(), 1);
    EXPECT_EQ(s.secondOptions.entries[0].value, "true setblacksub");
    EXPECT_EQ(s.screensAccurate, 0);
    EXPECT_EQ(s.screenFrequency, fx(60));
    EXPECT_EQ(s.screenAngle, fx(45));
    ASSERT_EQ(s.screenProcedures.count(), 2);
    EXPECT_EQ(s.screenProcedures.defaultIndex, 0);
    EXPECT_EQ(s.screenProcedures.defaultFound, 1);

    const DescriptionSeparationBlock& sep = *d.separation;
    ASSERT_EQ(sep.options.count(), 2);
    EXPECT_EQ(sep.options.defaultIndex, 1);
    ASSERT_EQ(sep.separations.count(), 3);
    const DescriptionSeparation& cyan = sep.separations.entries[0];
    EXPECT_EQ(cyan.name, "ProcessCyan.60lpi.600dpi");
    EXPECT_EQ(cyan.translation, "60 lpi / 600 dpi");
    EXPECT_EQ(cyan.colourKind, kSeparationCyan);
    // Line screen and resolution agree with the 60lpi and 600dpi in the option's name. They are
    // held apart from the frequency and angle that follow.
    EXPECT_EQ(cyan.lineScreen, fx(60));
    EXPECT_EQ(cyan.resolution, fx(600));
    EXPECT_EQ(cyan.angle, fx(15));
    EXPECT_EQ(cyan.frequency, fx(60));
    const DescriptionSeparation& black = sep.separations.entries[1];
    EXPECT_EQ(black.colourKind, kSeparationBlack);
    EXPECT_EQ(black.screenProcedure, "{dup mul exch dup mul add 1 exch sub}");
    EXPECT_EQ(black.transfer, "{}");
    EXPECT_EQ(sep.separations.defaultIndex, 1);
    EXPECT_EQ(sep.separations.defaultFound, 1);
    const DescriptionSeparation& other = sep.separations.entries[2];
    EXPECT_EQ(other.colourKind, kSeparationOther);
    EXPECT_EQ(other.lineScreen, fx(71));
    // An entry can have a line screen and no resolution, which then reads 0.
    EXPECT_EQ(other.resolution, 0);

    const DescriptionPaperBlock& p = *d.paper;
    ASSERT_EQ(p.pageSizes.count(), 5);
    // The default A4 moves to the front; the others keep their order.
    EXPECT_EQ(p.pageSizes.entries[0].name, "A4");
    EXPECT_EQ(p.pageSizes.entries[1].name, "Letter");
    EXPECT_EQ(p.pageSizes.entries[2].name, "Legal");
    EXPECT_EQ(p.pageSizes.defaultIndex, 0);
    EXPECT_EQ(p.pageSizes.defaultFound, 1);
    const DescriptionPaperSize& letter = p.pageSizes.entries[1];
    EXPECT_EQ(letter.pageSizeCode, "<</PageSize[612 792]>>setpagedevice");
    EXPECT_EQ(letter.pageRegionCode, "<</PageSize[612 792]>>setpagedevice");
    EXPECT_EQ(letter.width, fx(612));
    EXPECT_EQ(letter.height, fx(792));
    // The rectangle holds vertical before horizontal values, while the PPD text gives left,
    // bottom, right, top. An area written "1 2 3 4" is therefore stored as {2, 1, 4, 3}.
    EXPECT_EQ(letter.imageableArea, (FixedRect{fx(36), fx(18), fx(756), fx(594)}));
    const DescriptionPaperSize& a4 = p.pageSizes.entries[0];
    // 0xC8000 is 12.5 in 16.16, so fractions of a point survive the reading.
    EXPECT_EQ(a4.imageableArea, (FixedRect{0xC8000, 0xC8000, fx(829) + 0x8000, fx(582) + 0x8000}));
    EXPECT_EQ(p.pageSizes.entries[3].variantFlags, kPaperWordSuffix);
    EXPECT_EQ(p.pageSizes.entries[4].variantFlags, kPaperWordSuffix | kPaperOtherSuffix);
    EXPECT_EQ(p.pageSizes.entries[4].variantNumber, 2);
    EXPECT_EQ(p.maxMediaWidth, fx(864));
    EXPECT_EQ(p.maxMediaHeight, fx(1296));
    EXPECT_EQ(p.hardwareMargins, (FixedRect{fx(12), fx(12), fx(12), fx(12)}));
    EXPECT_EQ(p.marginsGiven, 1);
    // The flag is set when the custom page size comes after the hardware margins; margins given
    // later clear it.
    EXPECT_EQ(p.customAfterMargins, 1);
    EXPECT_EQ(p.customPageSizeCode, "pop pop pop <</PageSize[5 -2 roll]>>setpagedevice");
    EXPECT_EQ(p.custom[0], (DescriptionCustomParameter{fx(36), fx(864), 1, kCustomPoints, 1}));
    EXPECT_EQ(p.custom[1], (DescriptionCustomParameter{fx(36), fx(1296), 1, kCustomPoints, 2}));
    // Limits are 16.16 for integer parameters too, so an upper limit of 3 is stored as fx(3).
    EXPECT_EQ(p.custom[4], (DescriptionCustomParameter{0, fx(3), 1, kCustomInteger, 5}));
}

// One short text holds several cases at once. Statements for the same page size share an entry,
// while resolutions do not; the first default is kept, but the last margins win.
TEST_F(PpdCompilerTest, EntriesDefaultsAndQueries) {
    PrinterDescription d = compile(
        "*PPD-Adobe: \"4.3\"\n"
        "*PageSize A/A: \"a\"\n"
        "*ImageableArea A/A: \"1 2 3 4\"\n"
        "*Resolution 300dpi: \"one\"\n"
        "*Resolution 300dpi: \"two\"\n"
        "*DefaultResolution: 300dpi\n"
        "*DefaultResolution: 600dpi\n"
        "*DefaultPageSize: Missing\n"
        "*?Resolution: \"query\"\n"
        "*?ModelName: \"query\"\n"
        "*ParamCustomPageSize Width: 1 furlongs 1 2\n"
        "*HWMargins: 1 1 1 1\n"
        "*CustomPageSize True: \"c\"\n"
        "*HWMargins: 2 2 2 2\n");
    // The page size and imageable area of one option are one entry.
    ASSERT_EQ(d.paper->pageSizes.count(), 1);
    EXPECT_EQ(d.paper->pageSizes.entries[0].pageSizeCode, "a");
    EXPECT_EQ(d.paper->pageSizes.entries[0].imageableArea, (FixedRect{fx(2), fx(1), fx(4), fx(3)}));
    // Every resolution statement is an entry; the first default wins.
    ASSERT_EQ(d.screen->resolutions.count(), 2);
    EXPECT_EQ(d.screen->resolutions.defaultName, "300dpi");
    // A default that names no entry leaves the flag clear.
    EXPECT_EQ(d.paper->pageSizes.defaultFound, 0);
    // A query keyword must not fill the value of the plain keyword, so the model name stays unset.
    EXPECT_FALSE(d.header->modelName);
    // A unit that is not known leaves the whole parameter at its initial state, with no order or
    // limits taken over.
    EXPECT_EQ(d.paper->custom[0], DescriptionCustomParameter{});
    // Margins after the custom page size clear the flag again.
    EXPECT_EQ(d.paper->customAfterMargins, 0);
    EXPECT_EQ(d.paper->hardwareMargins, (FixedRect{fx(2), fx(2), fx(2), fx(2)}));
}

// A model name follows each faulty statement, so whether it was read shows where reading stopped.
// Format 3.0 is refused and 4.0 accepted.
TEST_F(PpdCompilerTest, ErrorsEndReading) {
    struct Case { const char* text; int32_t error; bool modelNameRead; };
    const Case cases[] = {
        {"*PPD-Adobe: \"3.0\"\n*ModelName: \"M\"\n", kPpdOldFormat, false},
        {"*FormatVersion: \"3.0\"\n*ModelName: \"M\"\n", kPpdOldFormat, false},
        {"*ColorDevice: Maybe\n*ModelName: \"M\"\n", kPpdBadBoolean, false},
        {"*PPD-Adobe: \"4.0\"\n*ModelName: \"M\"\n", kPpdEndOfFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        PrinterDescription d = compile(c.text, &ok);
        // The compiler answers true even when a statement was refused; only the error code tells
        // the cases apart. It is not cleared between cases, so each reading has to replace the
        // code of the last.
        EXPECT_TRUE(ok);
        EXPECT_EQ(ppdErrorCode(), c.error);
        EXPECT_EQ(d.header->modelName.has_value(), c.modelNameRead);
    }
    // A name beyond a value's 16-bit size is refused, never kept cut.
    bool ok = false;
    // 40000 would fit an unsigned 16-bit size but is above 32767, the largest signed one.
    PrinterDescription d = compile("*ModelName: \"" + std::string(40000, 'm') + "\"\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ppdErrorCode(), kPpdTooLarge);
    EXPECT_FALSE(d.header->modelName.has_value());
}

// One more entry would make a 16-bit count wrap from 65535 to 0. The append has to return null,
// set the error and leave the list as it was.
TEST_F(PpdCompilerTest, ListFullAtItsSixteenBitCountIsAnError) {
    DescriptionOptionList list;
    list.entries.resize(UINT16_MAX);
    // Capacity equals the number of entries, so there is no spare room and the append would have
    // to grow the list.
    list.capacity = UINT16_MAX;
    PpdStatement s;
    ASSERT_TRUE(newPpdStatement(&s));
    clearPpdError();
    EXPECT_EQ(appendListOption(&list, &s), nullptr);
    EXPECT_EQ(ppdErrorCode(), kPpdTooLarge);
    EXPECT_EQ(list.count(), UINT16_MAX);
}

}  // namespace
