#include "output/colour_comments.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "output/eps_comments.h"
#include "output/output_passes.h"
#include "output/postscript_job.h"
#include "output/tests/postscript_job_fixture.h"
#include "output/ps_stream.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/tests/temp_folder.h"

namespace {

constexpr uint32_t kColourOutput = 1, kSeparations = 2;
constexpr uint32_t kCyanUsed = 1u << 7, kBlackUsed = 1u << 10;

class ColourCommentsTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        outputErrorWord() = 0;
        table = newScratchColourTable();
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(addBuiltInColours(colourListOf(table)->list()));
        colourListOf(table)->addColourDefinition(modelColour("Teal (deep)", kCmykModel, {0xC000, 0, 0x4000, 0}), &teal);
        colourListOf(table)->addColourDefinition(modelColour("Sky", kRgbModel, {0x8000, 0xC000, 0xFFFF}), &sky);
        colourListOf(table)->addColourDefinition(modelColour("Clay", kLabModel, {0x8000, 0x9000, 0xA000}), &clay);
        colourListOf(table)->addColourDefinition(modelColour("Mix", kCmykModel, {0, 0, 0xFFFF, 0}), &mix);
        for (int16_t id : {teal, sky, clay}) setColourProperty(table, id, 1, 1);
        setColourProperty(table, mix, 1, 0);  // a process mix, on the process plates
        ids = {1, 5, teal, sky, clay, mix};
    }
    void TearDown() override {
        deleteColourTableHolder(&table);
        epsExportMode() = 0;
        ColourTest::TearDown();
    }
    std::string comments(uint32_t outputOptions, uint32_t printFlags = 0, uint32_t usage = 0, bool collect = true) {
        ColourCommentJob job;
        job.outputOptions = outputOptions;
        job.printFlags = printFlags;
        job.usageFlags = usage;
        job.colourIds = &ids;
        job.table = table;
        pushPsStream();
        writeDocumentColourComments(job, collect);
        std::string text = currentPsStream()->bytes;
        popPsStream();
        return text;
    }
    // The lines of the text that start with the head.
    static std::vector<std::string> linesOf(const std::string& text, const std::string& head) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(head, 0) == 0) out.push_back(line.substr(head.size()));
        return out;
    }
    ColourTable* table = nullptr;
    int16_t teal = -1, sky = -1, clay = -1, mix = -1;
    std::vector<int16_t> ids;
};

// A composite colour job's header names its process inks, its custom colours by name and
// their values, and they read back as they were defined.
TEST_F(ColourCommentsTest, CompositeColourOutputNamesItsInksAndTheyReadBack) {
    const std::string text = comments(kColourOutput, 0, kCyanUsed);
    // The process inks: cyan and black used, yellow from the process mix.
    EXPECT_EQ(linesOf(text, "%%DocumentProcessColors:"), (std::vector<std::string>{" Cyan Yellow Black"})) << text;
    // The custom colours one a line, the name a string literal (parentheses escaped).
    const std::vector<std::string> names = linesOf(text, "%%DocumentCustomColors: ");
    ASSERT_EQ(names.size(), 1u) << text;
    EXPECT_EQ(names[0], "(Teal \\(deep\\))");
    // The CMYK values of every custom colour, read with the EPS comment reader.
    std::vector<std::string> cmykLines = linesOf(text, "%%CMYKCustomColor: ");
    for (const std::string& more : linesOf(text, "%%+ "))
        if (std::count(more.begin(), more.end(), ' ') == 4) cmykLines.push_back(more);
    bool tealFound = false;
    for (const std::string& line : cmykLines) {
        uint16_t cmyk[4];
        std::string name;
        ASSERT_TRUE(readCmykCustomColour(line.c_str(), cmyk, &name, true)) << line;
        if (name != "Teal (deep)") continue;
        tealFound = true;
        EXPECT_NEAR(cmyk[0], 0xC000, 0x100);
        EXPECT_EQ(cmyk[1], 0);
        EXPECT_NEAR(cmyk[2], 0x4000, 0x100);
        EXPECT_EQ(cmyk[3], 0);
    }
    EXPECT_TRUE(tealFound) << text;
    // RGB values for the colours defined in RGB or Lab, none for the CMYK one.
    const std::vector<std::string> rgb = linesOf(text, "%%RGBCustomColor: ");
    ASSERT_EQ(rgb.size(), 1u) << text;
    uint16_t components[3];
    std::string name;
    ASSERT_TRUE(readRgbCustomColour(rgb[0].c_str(), components, &name, true));
    EXPECT_TRUE(name == "Sky" || name == "Clay") << name;
    // Lab values for the colour defined in Lab.
    const std::vector<std::string> lab = linesOf(text, "%%LabCustomColor: ");
    ASSERT_EQ(lab.size(), 1u) << text;
    EXPECT_NE(lab[0].find("(Clay)"), std::string::npos);
    EXPECT_EQ(text.find("(Mix)"), std::string::npos) << "a process mix is no custom colour";
    EXPECT_EQ(documentColourComments(), text);
}

TEST_F(ColourCommentsTest, WhatIsWrittenAndCollected) {
    // Without colour output, or separated without the settings' ask, nothing is written.
    EXPECT_EQ(comments(0), "");
    EXPECT_EQ(documentColourComments(), "");
    EXPECT_EQ(comments(kColourOutput, kSeparations), "");
    // Collecting twice keeps the second call's text alone.
    comments(kColourOutput);
    ids = {1};
    const std::string second = comments(kColourOutput, 0, kBlackUsed);
    EXPECT_EQ(second, "%%DocumentProcessColors: Black\n");
    EXPECT_EQ(documentColourComments(), second);
    const char* chars = nullptr;
    EXPECT_EQ(apiDocumentColourComments(&chars), int32_t(second.size()));
    EXPECT_EQ(std::string(chars), second);
    EXPECT_EQ(apiDocumentColourComments(nullptr), int32_t(second.size()));
    // A job whose pages use no process colour writes no process comment.
    ids = {teal};
    EXPECT_EQ(comments(kColourOutput).find("%%DocumentProcessColors"), std::string::npos);
    // Spot colours printed as process are process ink, not custom colours.
    EXPECT_EQ(comments(kColourOutput, 1u << 15), "%%DocumentProcessColors: Cyan Yellow\n");
    // Outside an EPS export there is no registration colour; inside, there is.
    EXPECT_EQ(comments(kColourOutput).find("1.000 1.000 1.000 1.000"), std::string::npos);
    epsExportMode() = 1;
    // Inside, as a process colour of full ink under its bracketed name: no custom colour.
    EXPECT_EQ(linesOf(comments(kColourOutput), "%%CMYKProcessColor: "),
              (std::vector<std::string>{"1.000 1.000 1.000 1.000 ([Registration])"}))
        << comments(kColourOutput);
    EXPECT_EQ(linesOf(comments(kColourOutput, 0, 0, true), "%%CMYKCustomColor: ").size(), 1u) << "Teal alone";
    // In RGB output it is black.
    EXPECT_EQ(linesOf(comments(kColourOutput | (1u << 13)), "%%RGBProcessColor: "),
              (std::vector<std::string>{"0 0 0 ([Registration])"}));
    epsExportMode() = 0;
    // Inks the lists cannot name are said to be there.
    EXPECT_EQ(linesOf(comments(kColourOutput, 0, 0x40), "%GalleyUnlistedInks").size(), 1u);
    EXPECT_TRUE(linesOf(comments(kColourOutput), "%GalleyUnlistedInks").empty());
}

// Every comment with its continuation lines: the entries behind the head and behind "%%+".
std::vector<std::string> entriesOf(const std::string& text, const std::string& head) {
    std::vector<std::string> out;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) == 0) {
            inside = true;
            out.push_back(line.substr(head.size()));
        } else if (inside && line.rfind("%%+ ", 0) == 0) {
            out.push_back(line.substr(4));
        } else {
            inside = false;
        }
    }
    return out;
}

// Names with parentheses, backslashes and bytes past ASCII go as escaped literals, and each
// custom colour's RGB and Lab values read back as defined, continuation lines included.
TEST_F(ColourCommentsTest, EveryCustomColourReadsBackUnderItsEscapedName) {
    int16_t odd = -1;
    const std::string oddName = "Ink\\ (\xE9t\xE9)";
    colourListOf(table)->addColourDefinition(modelColour(oddName.c_str(), kRgbModel, {0xFFFF, 0, 0x4000}), &odd);
    setColourProperty(table, odd, 1, 1);
    ids = {1, teal, sky, clay, odd};
    const std::string text = comments(kColourOutput);
    const std::vector<std::string> names = entriesOf(text, "%%DocumentCustomColors: ");
    EXPECT_EQ(names, (std::vector<std::string>{"(Teal \\(deep\\))", "(Sky)", "(Clay)", "(Ink\\\\ \\(\\351t\\351\\))"}))
        << text;
    struct Want {
        std::string name;
        uint16_t rgb[3];
    };
    // RGB for the colours defined in RGB and in Lab, exact for those defined in RGB.
    const std::vector<std::string> rgb = entriesOf(text, "%%RGBCustomColor: ");
    ASSERT_EQ(rgb.size(), 3u) << text;
    std::vector<std::string> rgbNames;
    for (const std::string& line : rgb) {
        uint16_t c[3];
        std::string name;
        ASSERT_TRUE(readRgbCustomColour(line.c_str(), c, &name, true)) << line;
        rgbNames.push_back(name);
        for (const Want& w : {Want{"Sky", {0x8000, 0xC000, 0xFFFF}}, Want{oddName, {0xFFFF, 0, 0x4000}}}) {
            if (name != w.name) continue;
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], w.rgb[i], 0x80) << name << " " << i;
        }
    }
    EXPECT_EQ(rgbNames, (std::vector<std::string>{"Sky", "Clay", oddName}));
    // Every custom colour has its CMYK values under its name.
    std::vector<std::string> cmykNames;
    for (const std::string& line : entriesOf(text, "%%CMYKCustomColor: ")) {
        uint16_t c[4];
        std::string name;
        ASSERT_TRUE(readCmykCustomColour(line.c_str(), c, &name, true)) << line;
        cmykNames.push_back(name);
    }
    EXPECT_EQ(cmykNames, (std::vector<std::string>{"Teal (deep)", "Sky", "Clay", oddName}));
    // Lab values only for the colour defined in Lab.
    const std::vector<std::string> lab = entriesOf(text, "%%LabCustomColor: ");
    ASSERT_EQ(lab.size(), 1u) << text;
    EXPECT_EQ(lab[0], ".500 .563 .625 (Clay)") << "the component writer's numbers";
}

// A printed job's header carries the comments of the colours its pages use.
TEST_F(ColourCommentsTest, APrintedJobsHeaderNamesItsInks) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1});
    TempFolder dir;
    PostScriptJobSetup setup;
    setup.outputOptions = kColourOutput;
    const std::vector<int16_t> used = {5, 1};
    setup.colourIds = &used;
    const std::string ps = writeJobFile(doc.record().documentId, {1}, setup, dir.pathOf("job.ps"));
    EXPECT_NE(ps.find("\n%%DocumentProcessColors: Cyan Black\n%%EndComments\n"), std::string::npos) << ps.substr(0, 400);
}

// A printed job names the procedure sets it supplies once, in its header: its prolog
// repeats neither resource comment.
TEST_F(ColourCommentsTest, APrintedJobNamesItsResourcesOnceInItsHeader) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1});
    TempFolder dir;
    PostScriptJobSetup setup;
    const std::string ps = writeJobFile(doc.record().documentId, {1}, setup, dir.pathOf("job.ps"));
    const size_t end = ps.find("%%EndComments\n");
    ASSERT_NE(end, std::string::npos);
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = ps.find(text); at != std::string::npos; at = ps.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("%%DocumentSuppliedResources:"), 1u) << ps.substr(0, 1200);
    EXPECT_LT(ps.find("%%DocumentSuppliedResources: procset "), end);
    EXPECT_EQ(count("%%DocumentNeededResources:"), 0u) << "the job needs nothing it does not supply";
    EXPECT_NE(ps.find("%%BeginResource: procset ", end), std::string::npos) << "the prolog still holds the set";
}

}  // namespace
