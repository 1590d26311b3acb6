// The EPS export of a page as the EPS command runs it, for each preview kind: the DOS
// header that frames the PostScript (epstool reads it back), the whole-point and exact
// bounding boxes, and Ghostscript running the PostScript part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/document_record.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_reference.h"
#include "items/picture_box_item.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/eps_header.h"
#include "output/eps_job.h"
#include "output/output_job.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "output/postscript_job.h"
#include "output/print_settings.h"
#include "output/ps_stream.h"
#include "output/settings_folder.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/job_collection_probe.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

std::string gPath;
int16_t gPreviewKind = 0;
int16_t gPlateMode = 0;
Fixed gScale = 0x10000;
uint32_t gExtraFlags = 0;

bool chooseFile(EpsSetUpJob& job, std::string* path) {
    job.settings()->inverseScale = gScale;
    job.settings()->outputFlags = job.settings()->outputFlags | gExtraFlags;
    job.epsOptions()->option20 = gPreviewKind;
    job.epsOptions()->option18 = gPlateMode;
    *path = gPath;
    return true;
}

class EpsExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        uint16_t handle = 0;
        registerHookHandler(kSettingsTablesHook, offerSettingsTables, 1, 900, &handle);
        giveSpreads(doc.record(), {1}, {1, 1});
        installPostScriptJobParts();
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
        setEpsSetUpRunner(chooseFile);
        gPath = dir.pathOf("page.eps");
        // The document names no printer description: its alert is answered.
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    }
    void TearDown() override {
        AlertSetResponder(nullptr);
        AlertLogClear();
        setEpsSetUpRunner(nullptr);
        setOutputJobParts({});
        stopOutputKinds();
        stopHookBus();
    }
    ProgramResources resources;
    ScopedTestDocument doc;
    TempFolder dir;
};

// Preview kind 1 puts the 32-byte DOS header first: the PostScript starts at 32 and its
// length is the rest of the file, and with no preview module the preview begins right
// after the PostScript with length 0. The other kinds write the PostScript from byte 0.
TEST_F(EpsExportTest, EachPreviewKindFramesThePostScriptThatGhostscriptRuns) {
    doc.record().settings.pageWidth = 612 * 0x10000 + 0x8000;  // 612.5 points
    for (int16_t kind : {int16_t(0), int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(kind);
        gPreviewKind = kind;
        ASSERT_EQ(runOutputKind(kEpsKindCode, doc.id()), 0);
        const std::string file = readFile(gPath);
        std::string postScript = file;
        DosEpsHeader header;
        const bool dos = readDosEpsHeader(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()), &header);
        EXPECT_EQ(dos, kind == 1);
        if (dos) {
            EXPECT_EQ(header.postScriptOffset, 32u);
            EXPECT_EQ(header.postScriptLength, file.size() - 32);
            EXPECT_EQ(header.tiffOffset, file.size());
            EXPECT_EQ(header.tiffLength, 0u);
            EXPECT_EQ(header.metafileOffset, 0u);
            EXPECT_EQ(header.checksum, 0xFFFF);
            postScript = file.substr(32);
            // epstool finds the PostScript section through the header.
            ProgramLaunch launch;
            launch.program = programOnPath("epstool");
            launch.args = {"--dump", gPath};
            const ProgramRun run = runProgram(launch);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("doseps: ps=32 " + std::to_string(file.size() - 32) + "  wmf=0 0  tiff=" +
                                   std::to_string(file.size()) + " 0\n"),
                      std::string::npos)
                << run.out << run.err;
        }
        EXPECT_EQ(postScript.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
        EXPECT_NE(postScript.find("%%BoundingBox: 0 0 613 792\n"), std::string::npos) << "the far edge rounded up";
        EXPECT_NE(postScript.find("%%HiResBoundingBox: 0.000 0.000 612.500 792.000\n"), std::string::npos)
            << postScript.substr(0, 200);
        const std::string ps = dir.pathOf("part.ps");
        std::ofstream(ps, std::ios::binary) << postScript;
        const GhostscriptRun run = runGhostscriptFile(dos ? gPath : ps);
        EXPECT_EQ(run.status, 0) << run.err;
        // Ghostscript, cropping to the file's bounding box, makes a page of its exact size.
        ProgramLaunch crop;
        crop.program = programOnPath("gs");
        crop.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dEPSCrop", "-sDEVICE=nullpage", "-c",
                     "<< /EndPage { exch pop 0 eq { currentpagedevice /PageSize get == true } { false } ifelse } >> "
                     "setpagedevice",
                     "-f", gPath};
        const ProgramRun cropped = runProgram(crop);
        EXPECT_EQ(cropped.status, 0) << cropped.err;
        EXPECT_EQ(cropped.out, "[612.5 792.0]\n") << cropped.err;
        // epsffit places the PostScript by its bounding box on another page.
        ProgramLaunch fit;
        fit.program = programOnPath("epsffit");
        fit.args = {"0", "0", "306", "396", ps, dir.pathOf("fitted.ps")};
        const ProgramRun fitted = runProgram(fit);
        EXPECT_EQ(fitted.status, 0) << fitted.err;
        EXPECT_NE(readFile(dir.pathOf("fitted.ps")).find("0.499 0.499 scale"), std::string::npos)
            << "scaled by the box of 613 by 792 points";
    }
}

// The bounding boxes are those of the page at the job's scale: at 2.0 halved, the
// whole-point box rounding the far edges up.
TEST_F(EpsExportTest, TheBoundingBoxesFollowTheScale) {
    doc.record().settings.pageWidth = 612 * 0x10000 + 0x8000;
    gPreviewKind = 0;
    gScale = 2 * 0x10000;
    ASSERT_EQ(runOutputKind(kEpsKindCode, doc.id()), 0);
    gScale = 0x10000;
    const std::string file = readFile(gPath);
    EXPECT_NE(file.find("%%BoundingBox: 0 0 307 396\n"), std::string::npos) << file.substr(0, 200);
    EXPECT_NE(file.find("%%HiResBoundingBox: 0.000 0.000 306.250 396.000\n"), std::string::npos);
}

// An EPS export collects what its job uses before it writes, as printing does: the
// colours and fonts of the document and the glyphs of the items on its page.
TEST_F(EpsExportTest, AnExportCollectsTheJobsColoursFontsAndGlyphs) {
    SpreadRecord* spread = documentSpreadAt(doc.record(), 1);
    ASSERT_TRUE(spread);
    auto* box = new PictureBoxItem;
    box->shapeCode = 5;
    box->backgroundColour = 5;
    box->backgroundShade = box->backgroundOpacity = 0x10000;
    const Fixed corners[] = {72 << 16, 108 << 16, 216 << 16, 324 << 16};
    std::copy(std::begin(corners), std::end(corners), box->outline);
    box->documentId = spread->documentId;
    registerItemId(box, spread->documentId, 1);
    spread->appendItem(box);
    gPreviewKind = 0;
    const ScopedJobCollectionProbe probe;
    ASSERT_EQ(runOutputKind(kEpsKindCode, doc.id()), 0);
    const JobCollectionProbe& seen = probe.seen();
    EXPECT_EQ(seen.jobLevelCalls, 1);
    EXPECT_TRUE(seen.sawColours && seen.sawFonts && seen.sawItsCollection);
    EXPECT_EQ(seen.document, doc.id());
    EXPECT_EQ(seen.colours, (ColourUseSet{{5, 0x10000}}));
    EXPECT_EQ(seen.items, std::vector<uint32_t>{ObjectRefOf(box)});
}

// The print flags an EPS file cannot take (flips, negative and the job-specific bits) do
// not reach it: the file is the one written without them.
TEST_F(EpsExportTest, AnEpsFileIgnoresFlipsAndNegative) {
    gPreviewKind = 0;
    ASSERT_EQ(runOutputKind(kEpsKindCode, doc.id()), 0);
    const std::string plain = readFile(gPath);
    gExtraFlags = 1u << 19 | 1u << 20 | 1u << 21 | 0x1F0u | 1u << 11 | 1u << 12 | 1u << 23;
    ASSERT_EQ(runOutputKind(kEpsKindCode, doc.id()), 0);
    gExtraFlags = 0;
    EXPECT_EQ(readFile(gPath), plain);
}

// The writer knows an EPS export runs (1 composite, 2 DCS plates in files of their own)
// from the document's begin to the job's end, and nothing after it.
TEST_F(EpsExportTest, TheExportModeHoldsWhileTheExportRuns) {
    static std::vector<int> seen;
    seen.clear();
    uint16_t handle = 0;
    registerHookHandler(kHookOutputActivity, [](void*) { seen.push_back(epsExportMode()); return int32_t(0); }, 1, 900,
                        &handle);
    for (int16_t plateMode : {int16_t(0), int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(plateMode);
        gPlateMode = plateMode;
        seen.clear();
        ASSERT_EQ(runOutputKind(kEpsKindCode, doc.id()), 0);
        ASSERT_FALSE(seen.empty());
        for (int mode : seen) EXPECT_EQ(mode, plateMode == 1 ? 2 : 1);
        EXPECT_EQ(epsExportMode(), 0);
    }
    gPlateMode = 0;
    unregisterHookHandler(kHookOutputActivity, handle);
}

// An export stopped while it writes keeps the file that was at the target, byte for byte
// (with or without the DOS header), and leaves nothing beside it.
TEST_F(EpsExportTest, AStoppedExportKeepsTheFileThatWasThere) {
    uint16_t handle = 0;
    registerHookHandler(kHookOutputActivity, [](void*) {
        outputErrorWord() = kPostScriptCancelled;
        return int32_t(0);
    }, 1, 900, &handle);
    for (int16_t kind : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(kind);
        gPreviewKind = kind;
        std::ofstream(gPath, std::ios::binary) << "old";
        EXPECT_NE(runOutputKind(kEpsKindCode, doc.id()), 0);
        EXPECT_EQ(readFile(gPath), "old");
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.pathOf(""))) ++files;
        EXPECT_EQ(files, 1u);
    }
    unregisterHookHandler(kHookOutputActivity, handle);
    outputErrorWord() = 0;
}

}  // namespace
