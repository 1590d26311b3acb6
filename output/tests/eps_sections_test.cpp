// The sections of an EPS pass written into a stream of the test's: the bounding boxes of the
// area, the page numbers, the prolog and setup as the sections flags say, the placing
// line, the font lists of the trailer, a DCS file's plate lines, and the plate files' names.
#include "output/eps_sections.h"
#include "output/postscript_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_table.h"
#include "colour/tests/colour_test_support.h"
#include "output/ps_stream.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/tests/program_resources.h"
#include "toolbox/clock.h"

namespace {

constexpr Fixed kPt = 0x10000;

class EpsSectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        outputErrorWord() = 0;
        setCurrentPsStream(&stream);
        ClockHoldNow(1798000000);
        // A page of 612.5 by 792 points, one point in from the writer's origin.
        job.pageRect = FixedRect{kPt, kPt, 793 * kPt, 613 * kPt + kPt / 2};
    }
    void TearDown() override {
        ClockHoldNow(0);
        setCurrentPsStream(nullptr);
    }
    std::string take() {
        std::string out;
        out.swap(stream.bytes);
        return out;
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    ProgramResources resources;
    PsStream stream;
    EpsSectionsJob job;
};

// The area's boxes: the exact one at the EPS size, the whole-point one rounding its far
// edges up; a clipping shape's bounds stand for the page.
TEST_F(EpsSectionsTest, BoundingBoxesOfTheArea) {
    struct Case {
        Fixed scale;
        bool clip;
        Fixed right, bottom;  // exact
        int16_t wholeRight, wholeBottom;
    };
    const Case cases[] = {
        {kPt, false, 612 * kPt + kPt / 2, 792 * kPt, 613, 792},
        {2 * kPt, false, 306 * kPt + kPt / 4, 396 * kPt, 307, 396},
        {kPt, true, 100 * kPt, 50 * kPt + 1, 100, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        job.jobScale = c.scale;
        job.hasClip = c.clip;
        job.clipBounds = FixedRect{10 * kPt, 20 * kPt, 60 * kPt + 1, 120 * kPt};
        const FixedRect exact = epsBoundingBox(job);
        EXPECT_EQ(exact.top, 0);
        EXPECT_EQ(exact.left, 0);
        EXPECT_EQ(exact.right, c.right);
        EXPECT_EQ(exact.bottom, c.bottom);
        EpsIntegerBox whole;
        ASSERT_TRUE(epsIntegerBoundingBox(job, &whole));
        EXPECT_EQ(whole.left, 0);
        EXPECT_EQ(whole.top, 0);
        EXPECT_EQ(whole.right, c.wholeRight);
        EXPECT_EQ(whole.bottom, c.wholeBottom);
    }
    // An area wider than 16 bits of points has no whole-point box.
    job.hasClip = false;
    job.jobScale = kPt;
    job.pageRect = FixedRect{0, -30000 * kPt, kPt, 30000 * kPt};
    EpsIntegerBox whole;
    EXPECT_FALSE(epsIntegerBoundingBox(job, &whole));
}

// The header names one page once and a range with both numbers; the scale's inverse and
// the area's origin follow the setup; with sections flags 2 there is no prolog or setup.
TEST_F(EpsSectionsTest, ThePrologueFollowsTheSectionsFlags) {
    job.firstPage = 3;
    job.lastPage = 3;
    job.jobScale = 2 * kPt;
    writeEpsDocumentPrologue(job);
    std::string out = take();
    EXPECT_EQ(out.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    EXPECT_TRUE(has(out, " page 3\n")) << out.substr(0, 400);
    EXPECT_TRUE(has(out, "%%CreationDate: " + DateToText(1798000000, 0) + " " + TimeToText(1798000000, 0) + "\n"));
    EXPECT_TRUE(has(out, "%%BoundingBox: 0 0 307 396 \n"));
    EXPECT_TRUE(has(out, "%%HiResBoundingBox: 0.000 0.000 306.250 396.000 \n"));
    EXPECT_TRUE(has(out, "%%DocumentSuppliedResources: (atend)\n%%DocumentNeededResources: (atend)\n"));
    EXPECT_TRUE(has(out, "%%BeginResource: procset " + procSetName(true, true) + "\n% " + procSetName(true, false) + "\n"))
        << out.substr(0, 900);
    EXPECT_TRUE(has(out, "%%EndSetup\n"));
    // The page lies one point in: 0 across, its height down; 1 / 2.0 as the scale.
    EXPECT_TRUE(has(out, "0 -792.000 .5000 gEpsPlace\n")) << out.substr(out.size() - 200);
    EXPECT_FALSE(has(out, "%%PlateFile:"));

    job.lastPage = 4;
    job.sections = 2;
    writeEpsDocumentPrologue(job);
    out = take();
    EXPECT_TRUE(has(out, " page 3 to 4\n"));
    EXPECT_FALSE(has(out, "%%BeginResource: procset"));
    EXPECT_FALSE(has(out, "%%EndSetup"));
    EXPECT_TRUE(has(out, "%%EndComments\n"));
    EXPECT_TRUE(has(out, "gEpsPlace\n"));
    // The file needs the procedure set and supplies none; it opens the dictionary that the
    // pass's end closes.
    EXPECT_FALSE(has(out, "Resources: procset")) << "the trailer names the resources";
    EXPECT_TRUE(has(out, "%%EndComments\n" + procSetName(false, false) + " begin\n")) << out;
}

// With the run-length flag the setup's data piece is the compatible one whatever the
// encoding; without it the encoding chooses.
TEST_F(EpsSectionsTest, TheSetupsDataPiece) {
    const struct {
        bool runLength;
        uint8_t encoding;
        const char* piece;
    } cases[] = {{true, 0, "/gPictureMode 3 def"}, {true, 2, "/gPictureMode 3 def"}, {false, 0, "/gPictureMode 0 def"},
                 {false, 2, "/gPictureMode 2 def"}, {false, 1, "/gPictureMode 1 def"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        job.runLength = c.runLength;
        job.dataEncoding = c.encoding;
        writeEpsSetupSection(job);
        const std::string out = take();
        EXPECT_TRUE(has(out, c.piece)) << out;
        EXPECT_EQ(out.rfind("%%EndProlog\n%%BeginSetup\n", 0), 0u);
    }
}

// A font used twice is listed once; those the job sent are supplied, the others needed;
// the trailer comment as the sections flags say.
TEST_F(EpsSectionsTest, TheTrailerListsEachFontOnce) {
    job.fonts = {{1, 0}, {2, 0}, {1, 0}};
    job.fontNames = {"Sent-Two", "Missing", "Missing"};
    job.fontName = [](FontUse use) { return use.font == 1 ? std::string("Sent-One") : std::string("Other"); };
    job.isFontInJobSet = [](const std::string& name) { return name.rfind("Sent", 0) == 0; };
    writeEpsFontComments(job);
    EXPECT_EQ(take(), "\n%%Trailer\n"
                      "%%DocumentSuppliedResources: procset " +
                          procSetName(true, true) +
                          "\n%%+ font Sent-One\n%%+ font Sent-Two\n"
                          "%%DocumentNeededResources: font Other\n%%+ font Missing\n");
    job.sections = 4;
    job.fonts.clear();
    job.fontNames.clear();
    // Without its prolog the file needs its procedure set.
    writeEpsFontComments(job);
    EXPECT_EQ(take(), "%%Trailer\n%%DocumentSuppliedResources:\n%%DocumentNeededResources: procset " +
                          procSetName(true, true) + "\n");
    job.sections = 2;
    writeEpsFontComments(job);
    EXPECT_EQ(take(), "%%DocumentSuppliedResources:\n%%DocumentNeededResources: procset " + procSetName(true, true) + "\n");
}

// A DCS file's plate lines: with plate files each file's name, kept to its line; with the
// plates inside a placeholder whose place the offsets map keeps.
TEST_F(EpsSectionsTest, PlateLines) {
    job.plateMode = 1;
    job.plates = {5, 1};
    job.plateFileName = [](int16_t plate) { return plate == 5 ? std::string("a.C.eps") : std::string("a\n%%EOF.K.eps"); };
    writeEpsPlateComments(job);
    EXPECT_EQ(take(), "%%PlateFile: (Cyan) EPS Local a.C.eps\n%%PlateFile: (Black) EPS Local a%%EOF.K.eps\n");

    EpsPlateOffsets offsets;
    job.plateMode = 2;
    job.plateOffsets = &offsets;
    stream.bytes = "0123";
    writeEpsPlateComments(job);
    const std::string out = take();
    const std::string blanks(kEpsPlatePlaceholderSize, ' ');
    EXPECT_EQ(out, "0123%%PlateFile: (Cyan) EPS #" + blanks + "\n%%PlateFile: (Black) EPS #" + blanks + "\n");
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(offsets[5].position, out.find('#') + 1);
    EXPECT_EQ(offsets[1].position, out.rfind('#') + 1);
    // The numbers fill the placeholder, padded with blanks; the widest two fill it exactly.
    EXPECT_EQ(epsPlateOffsetText(14084, 13850), "14084 13850" + std::string(kEpsPlatePlaceholderSize - 11, ' '));
    EXPECT_EQ(epsPlateOffsetText(UINT64_MAX, UINT64_MAX), "18446744073709551615 18446744073709551615");
}

// The plate files' names beside the EPS file.
TEST_F(EpsSectionsTest, PlateFileNames) {
    const struct {
        std::string eps;
        int16_t plate;
        std::string plateFile;
    } cases[] = {
        {"/d/page.eps", 5, "/d/page.C.eps"},
        {"/d/page.eps", 6, "/d/page.M.eps"},
        {"/d/page.eps", 7, "/d/page.Y.eps"},
        {"/d/page.eps", 1, "/d/page.K.eps"},
        {"/d.x/page", 5, "/d.x/page.C"},
        {"page.v1.eps", 1, "page.v1.K.eps"},
        {"/d/", 5, ""},
        {"/d/" + std::string(251, 'n') + ".eps", 5, "/d/" + std::string(249, 'n') + ".C.eps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eps);
        EXPECT_EQ(plateFileReference(c.eps, c.plate, nullptr), c.plateFile);
    }
    // A long name keeps its ending and the plate's part, its stem cut on a character
    // boundary to 255 bytes in all.
    const std::string stem = std::string(248, 'n') + "\xC3\xA9";  // 250 bytes
    const std::string cut = plateFileReference("/d/" + stem + ".eps", 5, nullptr);
    EXPECT_EQ(cut, "/d/" + std::string(248, 'n') + ".C.eps");
    const std::string shorter = plateFileReference("/d/" + std::string(251, 'n') + ".eps", 1, nullptr);
    EXPECT_EQ(shorter.size() - 3, 255u);
}

// A custom colour's plate file takes its name without '/' and a leading '.', and its plate
// line its name as a string.
class EpsPlateNamesTest : public ColourTest {};

TEST_F(EpsPlateNamesTest, CustomColourPlates) {
    ColourTable* table = newScratchColourTable();
    ASSERT_NE(table, nullptr);
    int16_t spot = 0, dotted = 0, slashes = 0;
    colourListOf(table)->addColourDefinition(modelColour("Teal (deep)", kCmykModel, {0xC000, 0, 0x4000, 0}), &spot);
    colourListOf(table)->addColourDefinition(modelColour("..hidden", kCmykModel, {0, 0, 0, 0x8000}), &dotted);
    colourListOf(table)->addColourDefinition(modelColour("a/b/../c", kCmykModel, {0, 0x8000, 0, 0}), &slashes);
    EXPECT_EQ(plateFileReference("/d/page.eps", spot, table), "/d/page.Teal (deep).eps");
    EXPECT_EQ(plateFileReference("/d/page.eps", dotted, table), "/d/page.hidden.eps");
    EXPECT_EQ(plateFileReference("/d/page.eps", slashes, table), "/d/page.ab..c.eps");
    // The plate's comment line drops control characters: so does its file's name.
    int16_t broken = 0;
    colourListOf(table)->addColourDefinition(modelColour("Line\nBreak\x7F", kCmykModel, {0, 0, 0x8000, 0}), &broken);
    EXPECT_EQ(plateFileReference("/d/page.eps", broken, table), "/d/page.LineBreak.eps");
    EXPECT_EQ(plateInkName(table, spot), "Teal (deep)");
    EXPECT_EQ(plateInkName(table, 6), "Magenta");
    PsStream stream;
    setCurrentPsStream(&stream);
    EpsSectionsJob job;
    job.plateMode = 1;
    job.plates = {spot};
    job.colours.table = table;
    job.plateFileName = [](int16_t) { return std::string("page.Teal (deep).eps"); };
    writeEpsPlateComments(job);
    setCurrentPsStream(nullptr);
    EXPECT_EQ(stream.bytes, "%%PlateFile: (Teal \\(deep\\)) EPS Local page.Teal (deep).eps\n");
    deleteColourTableHolder(&table);
}

}  // namespace
