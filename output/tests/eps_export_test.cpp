// The EPS export of a page as the EPS command runs it, for each preview kind: the DOS
// header that frames the PostScript (epstool reads it back), the whole-point and exact
// bounding boxes, and Ghostscript running the PostScript part.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "colour/item_colour_targets.h"
#include "colour/colour_usage.h"
#include "colour/plate_list.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/group_item.h"
#include "output/output_error.h"
#include "toolbox/file_faults.h"
#include "items/item_kinds.h"
#include "items/item_listeners.h"
#include "items/item_reference.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "items/render_pass.h"
#include "items/render_settings.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/eps_comments.h"
#include "output/eps_header.h"
#include "output/picture_output.h"
#include "colour/colour_conversion.h"
#include "colour/colour_curves.h"
#include "colour/item_colour_marks.h"
#include "colour/colour_model.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_objects.h"
#include "colour/colour_model_registry.h"
#include "colour/tests/colour_test_support.h"
#include "output/tests/eps_picture_box.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "pictures/boxes/picture_type_tests.h"
#include "output/eps_job.h"
#include "output/job_colours.h"
#include "output/output_job.h"
#include "output/output_kind_adapter.h"
#include "output/tests/output_call_watch.h"
#include "output/output_kinds.h"
#include "output/page_information.h"
#include "output/postscript_job.h"
#include "output/print_settings.h"
#include "output/item_postscript.h"
#include "output/print_settings_objects.h"
#include "output/progress_tracker.h"
#include "output/ps_draw_procs.h"
#include "output/ps_pictures.h"
#include "toolbox/interface_texts.h"
#include "output/ps_stream.h"
#include "output/settings_folder.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/job_collection_probe.h"
#include "output/tests/postscript_job_fixture.h"
#include "output/sheet_placement.h"
#include "output/tests/run_kind.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/object_refs.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

std::string gPath;
int16_t gPreviewKind = 0;
int16_t gPlateMode = 0;
Fixed gScale = 0x10000;
uint32_t gExtraFlags = 0;
int16_t gSections = 0;
int16_t gColourMode = -1;  // the EPS colour mode the set-up gives the job; -1 keeps the settings'
uint32_t gColourBits = 0;  // the colour output bits of the settings' first word
uint32_t gEpsFlags = 0;    // EPS option bits the set-up turns on
uint32_t gClearedFlags = 0;  // print settings' output bits the set-up turns off

bool chooseFile(EpsSetUpJob& job, std::string* path) {
    job.settings()->inverseScale = gScale;
    job.settings()->outputFlags = (job.settings()->outputFlags & ~gClearedFlags) | gExtraFlags;
    job.epsOptions()->option20 = gPreviewKind;
    job.epsOptions()->option18 = gPlateMode;
    job.epsOptions()->sections = gSections;
    if (gColourMode >= 0) job.epsOptions()->option22 = gColourMode;
    job.epsOptions()->epsFlags |= gEpsFlags;
    job.settings()->generalFlags = (job.settings()->generalFlags & ~kOptionsColourBits) | gColourBits;
    *path = gPath;
    return true;
}

// A box from 108 to 324 points across its spread and 72 to 216 down the page, filled with
// colour 5 unless asked otherwise; null without a first spread.
PictureBoxItem* addBox(ScopedTestDocument& doc, bool filled = true) {
    SpreadRecord* spread = documentSpreadAt(doc.record(), 1);
    if (!spread) return nullptr;
    auto* box = new PictureBoxItem;
    box->shapeCode = 5;
    if (filled) {
        box->backgroundColour = 5;
        box->backgroundShade = box->backgroundOpacity = 0x10000;
    }
    const Fixed corners[] = {72 << 16, 108 << 16, 216 << 16, 324 << 16};
    std::copy(std::begin(corners), std::end(corners), box->outline);
    box->documentId = spread->documentId;
    registerItemId(box, spread->documentId, 1);
    spread->appendItem(box);
    return box;
}
void addFilledBox(ScopedTestDocument& doc) { ASSERT_TRUE(addBox(doc)); }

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
        // Exports compared byte for byte are made at one moment.
        ClockHoldNow(1798000000);
    }
    void TearDown() override {
        ClockHoldNow(0);
        AlertSetResponder(nullptr);
        AlertLogClear();
        setEpsSetUpRunner(nullptr);
        setOutputJobParts({});
        stopOutputKinds();
        stopHookBus();
    }
    // A box on the first spread placing an EPS file of one stroke, written at path, with the
    // EPS reader installed; null without a spread.
    PictureBoxItem* placeStrokeEps(const std::string& path) {
        std::ofstream(path, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                                                 "0 0 moveto 10 10 lineto stroke\n%%EOF\n";
        installEpsCommentReader();
        PictureBoxItem* box = addBox(doc, false);
        if (box) givePictureFile(box, pictures.table, path, kEpsfFileType);
        return box;
    }
    ProgramResources resources;
    // The picture files outlive the document whose boxes name them.
    struct PictureFiles {
        PictureFileTable table{nullptr};
        ~PictureFiles() { deleteTableRecords(table); }
    } pictures;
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
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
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
        // The comment scanner reads the file back: its font lists deferred to the trailer,
        // the box, and the PostScript section the DOS header frames.
        {
            auto source = epsFileSource(gPath);
            ASSERT_TRUE(source);
            EpsCommentScan scan;
            ASSERT_EQ(scanEpsComments(kEpsReadAlways, *source, kEpsScanFonts | kEpsScanColours, &scan), 0);
            EXPECT_EQ(scan.info.boundingBox[1], 0);
            EXPECT_EQ(scan.info.boundingBox[3], (612 << 16) + 0x8000) << "the exact box";
            EXPECT_EQ(scan.info.boundingBox[2], 792 << 16);
            EXPECT_EQ(scan.info.postScriptStart, dos ? 32u : 0u);
            EXPECT_EQ(scan.info.postScriptEnd, file.size());
            EXPECT_TRUE(scan.info.flags & kEpsOwnProcSet) << "the file supplies the program's procedure set";
            freeEpsColourInfo(&scan);
        }
        EXPECT_NE(postScript.find("%%BoundingBox: 0 0 613 792 \n"), std::string::npos) << "the far edge rounded up";
        EXPECT_NE(postScript.find("%%HiResBoundingBox: 0.000 0.000 612.500 792.000 \n"), std::string::npos)
            << postScript.substr(0, 3000);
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
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    gScale = 0x10000;
    const std::string file = readFile(gPath);
    EXPECT_NE(file.find("%%BoundingBox: 0 0 307 396 \n"), std::string::npos) << file.substr(0, 200);
    EXPECT_NE(file.find("%%HiResBoundingBox: 0.000 0.000 306.250 396.000 \n"), std::string::npos);
}

// Each resource list is named once: the header defers it, and the trailer holds it, the
// file's own procedure set among what it supplies.
TEST_F(EpsExportTest, EachResourceCommentAppearsOnceInHeaderAndTrailer) {
    gPreviewKind = 0;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    const std::string file = readFile(gPath);
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++n;
        return n;
    };
    const size_t end = file.find("%%EndComments\n"), trailer = file.find("%%Trailer\n");
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(trailer, std::string::npos);
    for (const std::string comment : {"%%DocumentSuppliedResources:", "%%DocumentNeededResources:"}) {
        SCOPED_TRACE(comment);
        EXPECT_EQ(count(comment + " (atend)\n"), 1u) << file.substr(0, end);
        EXPECT_LT(file.find(comment + " (atend)\n"), end);
        EXPECT_EQ(count(comment), 2u) << "the deferral and the trailer's list";
    }
    const size_t supplied = file.find("%%DocumentSuppliedResources: procset ", trailer);
    EXPECT_NE(supplied, std::string::npos) << file.substr(trailer);
    EXPECT_EQ(file.find("Resources:", end), file.find("Resources:", trailer)) << "the prolog repeats none";
}

// Modules hear of a run's beginning (799) and end (801) once each, with one 32-byte copy
// of the run block; what a module writes into it is not the run's result.
TEST_F(EpsExportTest, ModulesHearOfTheRunOnceWithACopyOfItsBlock) {
    gPreviewKind = 0;
    const OutputCallWatch watch;
    EXPECT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0) << "a module's write into the copy is not the result";
    OutputCallWatch::expectOneRunOf(doc.id(), kEpsKindCode);
}

// Without a file chosen in its dialog an export goes into its request's output file (a
// module may set it); without either it is the unconfirmed file dialog's 1263.
TEST_F(EpsExportTest, AnExportWithoutItsDialogGoesIntoTheRequestsFile) {
    gPreviewKind = 0;
    setEpsSetUpRunner(nullptr);
    OutputRequest bare(kEpsKindCode);
    EXPECT_EQ(runOutputKind(doc.id(), bare), 1263);
    const std::string path = dir.pathOf("request.eps");
    FileSpec file;
    ASSERT_EQ(FileSpecFromPath(path.c_str(), &file), noErr);
    OutputRequest request(kEpsKindCode);
    request.setFile(&file);
    ASSERT_EQ(runOutputKind(doc.id(), request), 0);
    // (The settings' own preview kind may put the DOS header first.)
    EXPECT_NE(readFile(path).find("%!PS-Adobe-3.0 EPSF-3.0\n"), std::string::npos);
    EXPECT_EQ(runGhostscriptFile(path).status, 0);
}

// An EPS export collects what its job uses before it writes, as printing does: the
// colours and fonts of the document and the glyphs of the items on its page.
TEST_F(EpsExportTest, AnExportCollectsTheJobsColoursFontsAndGlyphs) {
    PictureBoxItem* box = addBox(doc);
    ASSERT_TRUE(box);
    gPreviewKind = 0;
    const ScopedJobCollectionProbe probe;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    const JobCollectionProbe& seen = probe.seen();
    EXPECT_EQ(seen.jobLevelCalls, 1);
    EXPECT_TRUE(seen.sawColours && seen.sawFonts && seen.sawItsCollection);
    EXPECT_EQ(seen.document, doc.id());
    EXPECT_EQ(seen.colours, (ColourUseSet{{5, 0x10000}}));
    EXPECT_EQ(seen.items, std::vector<uint32_t>{ObjectRefOf(box)});
}

// A scale that makes the page wider than a whole-point box can say fails the export
// rather than write a cut box.
TEST_F(EpsExportTest, ABoundingBoxPast16BitsFailsTheExport) {
    gPreviewKind = 0;
    gScale = 0x10000 / 100;
    EXPECT_NE(runKindForDocument(kEpsKindCode, doc.id()), 0);
    gScale = 0x10000;
    EXPECT_FALSE(std::filesystem::exists(gPath));
}

// A disk that fills fails the export with the disk's error and leaves no file.
TEST_F(EpsExportTest, AFullDiskFailsTheExportAndLeavesNoFile) {
    gPreviewKind = 0;
    expectFullDiskFailsWithoutFile([&] { return runKindForDocument(kEpsKindCode, doc.id()); }, gPath);
}

// A placed EPS whose placing needs a number wider than the writer's 16.16 numbers fails the
// export with that error (not as a cancel) and leaves no file.
TEST_F(EpsExportTest, APlacingTooWideForTheWritersNumbersFailsTheExport) {
    gPreviewKind = 0;
    PictureBoxItem* box = placeStrokeEps(dir.pathOf("far.eps"));
    ASSERT_TRUE(box);
    std::ofstream(dir.pathOf("far.eps"), std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 16400 0 16500 40\n%%EndComments\n0 0 100 40 rectfill\n";
    box->pictureKindByte = 1;
    // Twice the file's size: its origin lies 32,800 points off.
    box->pictureRect = PictureRect{0, 0, 80, 200};
    EXPECT_EQ(runKindForDocument(kEpsKindCode, doc.id()), paramErr);
    EXPECT_FALSE(std::filesystem::exists(gPath));
    clearEpsInfoCache(box);
}

// The print flags an EPS file cannot take (flips, negative and the job-specific bits) do
// not reach it: the file is the one written without them.
TEST_F(EpsExportTest, AnEpsFileIgnoresFlipsAndNegative) {
    gPreviewKind = 0;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    const std::string plain = readFile(gPath);
    gExtraFlags = 1u << 19 | 1u << 20 | 1u << 21 | 0x1F0u | 1u << 11 | 1u << 12 | 1u << 23;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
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
    // A DCS export's composite pass is told before and after it (hooks 884 and 885).
    static std::vector<int> composite;
    uint16_t begins = 0, ends = 0;
    registerHookHandler(884, [](void*) { composite.push_back(884); return int32_t(0); }, 1, 900, &begins);
    registerHookHandler(885, [](void*) { composite.push_back(885); return int32_t(0); }, 1, 900, &ends);
    for (int16_t plateMode : {int16_t(0), int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(plateMode);
        gPlateMode = plateMode;
        seen.clear();
        composite.clear();
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        ASSERT_FALSE(seen.empty());
        for (int mode : seen) EXPECT_EQ(mode, plateMode == 1 ? 2 : 1);
        EXPECT_EQ(epsExportMode(), 0);
        EXPECT_EQ(composite, plateMode == 0 ? std::vector<int>{} : (std::vector<int>{884, 885}));
    }
    gPlateMode = 0;
    unregisterHookHandler(884, begins);
    unregisterHookHandler(885, ends);
    unregisterHookHandler(kHookOutputActivity, handle);
}

// Hook 93 comes before anything is written: a module that sets the byte its block points
// to cancels the export, which writes no file. Hook 102 gives modules the job's first page
// when its pages are asked for.
TEST_F(EpsExportTest, ModulesMayCancelTheExportAndAreToldItsFirstPage) {
    static uint8_t cancel = 0;
    static std::vector<uint32_t> pages;
    pages.clear();
    uint16_t cancels = 0, tells = 0;
    registerHookHandler(93, [](void* block) {
        uint8_t* answer = nullptr;
        std::memcpy(&answer, static_cast<uint8_t*>(block) + 8, sizeof answer);
        EXPECT_EQ(*answer, 0);
        *answer = cancel;
        return int32_t(0);
    }, 1, 900, &cancels);
    registerHookHandler(102, [](void* block) {
        uint32_t words[3];
        std::memcpy(words, block, sizeof words);
        pages.push_back(words[2]);
        return int32_t(0);
    }, 1, 900, &tells);
    addFilledBox(doc);
    cancel = 1;
    EXPECT_NE(runKindForDocument(kEpsKindCode, doc.id()), 0);
    EXPECT_FALSE(std::filesystem::exists(gPath));
    cancel = 0;
    EXPECT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    EXPECT_TRUE(std::filesystem::exists(gPath));
    ASSERT_FALSE(pages.empty());
    for (uint32_t page : pages) EXPECT_EQ(page, 1u);
    // The finest device's settings the file is written with stay the export's own.
    EpsFormSettingsObject kept;
    kept.loadFromDocument(&doc.record());
    EXPECT_NE(kept.settings.settings.resolution, 3000);
    EXPECT_NE(kept.settings.settings.halftoneFrequency, 200 << 16);
    unregisterHookHandler(93, cancels);
    unregisterHookHandler(102, tells);
}

// The file dialog offers the layout's name, "_", the page's label and ".eps": without the
// layout's name in a project that shows one layout; without what a file name cannot hold;
// a name too long for a file gives way at its start, on a character boundary.
TEST_F(EpsExportTest, TheDefaultFileNameIsTheLayoutAndThePage) {
    static std::string offered;
    setEpsSetUpRunner([](EpsSetUpJob& job, std::string* path) {
        offered = job.defaultFileName();
        return chooseFile(job, path);
    });
    std::string accents;
    for (int i = 0; i < 127; ++i) accents += "\xC3\xA9";
    struct Case {
        std::string name;
        bool singleLayout;
        std::string want;
    } cases[] = {
        {"Layout 1", false, "Layout 1_1.eps"},
        {"Layout 1", true, "1.eps"},
        {".hidden/../a\x01" "b", false, "hidden..ab_1.eps"},
        {accents, false, accents.substr(6) + "_1.eps"},
        // A cut that leaves a period first drops it too: the file is not hidden.
        {"x" + std::string(259, '.'), false, "_1.eps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        ASSERT_EQ(setDocumentName(doc.record(), String(c.name)), 0);
        // The layout's project, only for its mode.
        const String projectName("Flyer");
        ProjectObject project(&projectName, 1);
        project.singleLayoutMode = c.singleLayout;
        ProjectObject* const before = doc.record().project;
        doc.record().project = &project;
        offered.clear();
        const int32_t result = runKindForDocument(kEpsKindCode, doc.id());
        doc.record().project = before;
        ASSERT_EQ(result, 0);
        EXPECT_EQ(offered, c.want);
        EXPECT_LE(offered.size(), 255u);
    }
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
        EXPECT_NE(runKindForDocument(kEpsKindCode, doc.id()), 0);
        EXPECT_EQ(readFile(gPath), "old");
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.pathOf(""))) ++files;
        EXPECT_EQ(files, 1u);
    }
    unregisterHookHandler(kHookOutputActivity, handle);
    outputErrorWord() = 0;
}

}  // namespace

namespace {

// What Ghostscript's bbox device finds drawn: left, bottom, right, top in whole points.
std::vector<int> drawnBox(const std::string& file) {
    ProgramLaunch launch;
    launch.program = programOnPath("gs");
    launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", file};
    const ProgramRun run = runProgram(launch);
    const size_t at = run.err.find("%%BoundingBox:");
    std::vector<int> box;
    if (at == std::string::npos) return box;
    std::istringstream in(run.err.substr(at + 14));
    for (int v = 0, i = 0; i < 4 && in >> v; ++i) box.push_back(v);
    return box;
}

// The plate lines of a DCS file: colour name, then what follows "EPS ".
std::vector<std::pair<std::string, std::string>> plateLines(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("%%EndComments", 0) == 0) break;
        if (line.rfind("%%PlateFile: (", 0) != 0) continue;
        const size_t close = line.find(") EPS ");
        if (close == std::string::npos) continue;
        out.emplace_back(line.substr(14, close - 14), line.substr(close + 6));
    }
    return out;
}

}  // namespace

// The page's content lies where the page puts it, inside the file's bounding box, for
// every preview kind and plate mode and at two scales; the box is found by Ghostscript's
// bbox device running the PostScript part.
TEST_F(EpsExportTest, TheDrawnContentLiesInsideTheBoundingBox) {
    const ColourModelsRunning models;
    ASSERT_TRUE(addBuiltInColours(colourListOf(colourTableOfDocument(doc.record().documentIndex))->list()));
    addFilledBox(doc);
    for (Fixed scale : {Fixed(0x10000), Fixed(2 * 0x10000)})
        for (int16_t kind : {int16_t(0), int16_t(1), int16_t(2)})
            for (int16_t plates : {int16_t(0), int16_t(1), int16_t(2)}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale / 65536 << " preview " << kind << " plates " << plates);
                gScale = scale;
                gPreviewKind = kind;
                gPlateMode = plates;
                ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
                std::string file = readFile(gPath);
                DosEpsHeader header;
                if (readDosEpsHeader(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()), &header))
                    file = file.substr(header.postScriptOffset, header.postScriptLength);
                const std::string ps = dir.pathOf("part.ps");
                std::ofstream(ps, std::ios::binary) << file;
                const int s = int(scale >> 16);
                const std::vector<int> drawn = drawnBox(ps);
                ASSERT_EQ(drawn.size(), 4u) << file.substr(0, 2000);
                // The page begins 36 points into its spread; y-up, 792 - 216 to 792 - 72; at
                // the EPS size.
                const int expected[] = {72 / s, 576 / s, 288 / s, 720 / s};
                for (int i = 0; i < 4; ++i) EXPECT_NEAR(drawn[size_t(i)], expected[i], 1) << i;
                const int top = 792 / s, right = 613 / s;
                EXPECT_GE(drawn[0], 0);
                EXPECT_GE(drawn[1], 0);
                EXPECT_LE(drawn[2], right);
                EXPECT_LE(drawn[3], top);
            }
    gScale = 0x10000;
    gPlateMode = 0;
}

// Plates inside the file: each plate comment's offset and length frame a whole EPS
// section of that plate after the composite, in plate order, and the comment scanner
// reads them back as plates of the file.
TEST_F(EpsExportTest, EachDcsOffsetAndLengthFramesItsPlate) {
    addFilledBox(doc);
    for (int16_t kind : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(kind);
        gPreviewKind = kind;
        gPlateMode = 2;
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        const std::string file = readFile(gPath);
        const size_t composite = kind == 1 ? 32 : 0;
        const auto lines = plateLines(file.substr(composite));
        ASSERT_FALSE(lines.empty()) << file.substr(composite, 2000);
        uint64_t previousEnd = file.find("%%EOF\n", composite) + 6;
        for (const auto& [name, where] : lines) {
            SCOPED_TRACE(name);
            ASSERT_EQ(where[0], '#') << where;
            uint64_t start = 0, length = 0;
            std::istringstream(where.substr(1)) >> start >> length;
            EXPECT_EQ(start, previousEnd) << "plates follow each other";
            ASSERT_LE(start + length, file.size());
            const std::string plate = file.substr(size_t(start), size_t(length));
            EXPECT_EQ(plate.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
            EXPECT_EQ(plate.size() >= 6 ? plate.substr(plate.size() - 6) : plate, "%%EOF\n");
            EXPECT_NE(plate.find("%%PlateColor: " + name + "\n"), std::string::npos) << plate.substr(0, 3000);
            EXPECT_EQ(plate.find("%%PlateFile:"), std::string::npos) << "only the composite lists the plates";
            const std::string path = dir.pathOf("plate.eps");
            std::ofstream(path, std::ios::binary) << plate;
            EXPECT_EQ(runGhostscriptFile(path).status, 0);
            previousEnd = start + length;
        }
        EXPECT_EQ(previousEnd, file.size());
        auto source = epsFileSource(gPath);
        ASSERT_TRUE(source);
        EpsCommentScan scan;
        ASSERT_EQ(scanEpsComments(kEpsReadAlways, *source, kEpsScanPlates, &scan), 0);
        EXPECT_TRUE(scan.info.flags & kEpsPlatesInFile);
        ASSERT_TRUE(scan.lists[kEpsPlateFiles]);
        const size_t records = size_t(HandleSize(scan.lists[kEpsPlateFiles])) / sizeof(EpsPlateFileRecord);
        EXPECT_EQ(records, lines.size());
        freeEpsColourInfo(&scan);
    }
    gPlateMode = 0;
}

// Plate files: each plate goes to a file named after the EPS file that the composite's
// comment names, an EPS file of that plate which Ghostscript runs; an export again
// replaces them.
TEST_F(EpsExportTest, DcsPlateFilesSitBesideTheEpsFile) {
    addFilledBox(doc);
    gPreviewKind = 0;
    gPlateMode = 1;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        const std::string file = readFile(gPath);
        const auto lines = plateLines(file);
        ASSERT_FALSE(lines.empty()) << file.substr(0, 2000);
        for (const auto& [name, where] : lines) {
            SCOPED_TRACE(name);
            ASSERT_EQ(where.rfind("Local ", 0), 0u) << where;
            const std::string fileName = where.substr(6);
            EXPECT_EQ(fileName.rfind("page.", 0), 0u);
            EXPECT_EQ(fileName.substr(fileName.size() - 4), ".eps");
            const std::string plate = readFile(dir.pathOf(fileName));
            EXPECT_EQ(plate.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
            EXPECT_NE(plate.find("%%PlateColor: " + name + "\n"), std::string::npos);
            EXPECT_EQ(runGhostscriptFile(dir.pathOf(fileName)).status, 0);
        }
        EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\n");
    }
    gPlateMode = 0;
}

// A plate file already there is replaced only when the user agrees: declining the question
// (answer 2) stops the export and leaves that plate file as it was.
TEST_F(EpsExportTest, DecliningToReplaceAPlateFileStopsTheExport) {
    gPreviewKind = 0;
    gPlateMode = 1;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    const auto lines = plateLines(readFile(gPath));
    ASSERT_FALSE(lines.empty());
    const std::string first = dir.pathOf(lines.front().second.substr(6));
    std::ofstream(first, std::ios::binary) << "old plate";
    static std::vector<std::string> asked;
    asked.clear();
    AlertSetResponder([](const AlertRecord& alert) {
        if (alert.alertId != 513) return int16_t(1);
        asked.push_back(alert.text);
        return int16_t(2);
    });
    EXPECT_NE(runKindForDocument(kEpsKindCode, doc.id()), 0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(readFile(first), "old plate");
    gPlateMode = 0;
}

// The custom colours a placed EPS picture names enter the document once: a CMYK one as a
// JCMK colour, an RGB one as a JRGB colour, one whose name differs only in case not at all;
// a second export adds nothing. A picture inside a group names its colours as one on the
// spread does.
TEST_F(EpsExportTest, PlacedEpsCustomColoursEnterTheDocumentOnce) {
    installEpsCommentReader();
    ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
    ASSERT_TRUE(table);
    ColourListExchange* colours = colourListOf(table);
    ASSERT_TRUE(colours);
    gPreviewKind = 0;
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped);
        const std::string spot = grouped ? "Group Teal" : "Spot Teal", rgb = grouped ? "Group Leaf" : "Leaf";
        std::string upper = spot;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
        const std::string art = dir.pathOf(grouped ? "grouped.eps" : "art.eps");
        std::ofstream(art, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                                "%%DocumentCustomColors: (" + spot + ") (" + rgb + ") (" + upper + ")\n"
                                                "%%CMYKCustomColor: 0.5 0 0.25 0 (" + spot + ")\n%%+ 0 0 1 0 (" + upper + ")\n"
                                                "%%RGBCustomColor: 0 1 0 (" + rgb + ")\n%%EndComments\n";
        // Each case starts from empty spreads.
        giveSpreads(doc.record(), {1}, {1, 1});
        PictureBoxItem* box = addBox(doc, false);
        ASSERT_TRUE(box);
        givePictureFile(box, pictures.table, art, kEpsfFileType);
        SpreadRecord* spread = documentSpreadAt(doc.record(), 1);
        if (grouped) {
            // The box leaves the spread's chain for a group on it.
            ASSERT_EQ(spread->firstItem, box);
            spread->firstItem = nullptr;
            box->spreadLink = nullptr;
            auto* group = new GroupItem;
            group->documentId = spread->documentId;
            registerItemId(group, spread->documentId, 2);
            spread->appendItem(group);
            ASSERT_EQ(addMember(*group, box, false), 0);
        }
        const int32_t before = colours->colourCount();
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
            EXPECT_EQ(colours->colourCount(), before + 2);
            const int16_t teal = colours->findColourIdByName(spot.c_str(), 0);
            const int16_t leaf = colours->findColourIdByName(rgb.c_str(), 0);
            ASSERT_GE(teal, 0);
            ASSERT_GE(leaf, 0);
            uint32_t model = 0;
            char value[kColourValueTextBytes] = {};
            getColourValue(table, teal, kColourValueFirst, &model, value);
            EXPECT_EQ(model, kCmykModel);
            getColourValue(table, leaf, kColourValueFirst, &model, value);
            EXPECT_EQ(model, kRgbModel);
        }
    }
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
}

// The header's data comment and language level follow the placed EPS pictures of the
// exported page: a binary picture (or one that does not say) makes the export binary, a
// level-3 picture makes it level 3; without such pictures the job's own encoding decides
// (escaped binary: Clean8Bit) at level 2.
TEST_F(EpsExportTest, PlacedPicturesSetTheDataCommentAndLanguageLevel) {
    gPreviewKind = 0;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    std::string file = readFile(gPath);
    EXPECT_NE(file.find("%%DocumentData: Clean8Bit\n"), std::string::npos);
    EXPECT_NE(file.find("%%LanguageLevel: 2 \n"), std::string::npos);
    const struct {
        const char* comments;
        const char* wantData;
        const char* wantLevel;
    } cases[] = {
        {"%%DocumentData: Binary\n%%LanguageLevel: 3\n", "%%DocumentData: Binary\n", "%%LanguageLevel: 3 \n"},
        {"%%LanguageLevel: 1\n", "%%DocumentData: Binary\n", "%%LanguageLevel: 2 \n"},
        {"%%DocumentData: Clean7Bit\n", "%%DocumentData: Clean8Bit\n", "%%LanguageLevel: 2 \n"},
    };
    installEpsCommentReader();
    PictureBoxItem* box = addBox(doc, false);
    ASSERT_TRUE(box);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].comments);
        const std::string art = dir.pathOf("art" + std::to_string(i) + ".eps");
        std::ofstream(art, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                             << cases[i].comments << "%%EndComments\n";
        givePictureFile(box, pictures.table, art, kEpsfFileType);
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        file = readFile(gPath);
        EXPECT_NE(file.find(cases[i].wantData), std::string::npos);
        EXPECT_NE(file.find(cases[i].wantLevel), std::string::npos);
        EXPECT_EQ(runGhostscriptFile(gPath).status, 0) << file;
    }
    // The file's own data mode (the EPS colour mode) decides which pictures' data it cannot
    // carry: binary data warns (message 8) unless the file is binary (mode 1); data that
    // does not say (taken as binary) warns (message 9) in the hexadecimal (0) and escaped (2)
    // modes, 8-bit data in the hexadecimal mode.
    const struct {
        const char* comments;
        int16_t mode;
        std::vector<int32_t> messages;
    } modes[] = {
        {"%%DocumentData: Binary\n", 0, {8}},
        {"%%DocumentData: Binary\n", 1, {}},
        {"%%DocumentData: Binary\n", 2, {8}},
        {"", 0, {9}},
        {"", 1, {}},
        {"", 2, {9}},
        {"%%DocumentData: Clean8Bit\n", 0, {9}},
        {"%%DocumentData: Clean8Bit\n", 2, {}},
        {"%%DocumentData: Clean7Bit\n", 0, {}},
        // A picture of level 3 warns of its level (message 30); level 2 does not.
        {"%%DocumentData: Clean7Bit\n%%LanguageLevel: 3\n", 1, {30}},
        {"%%DocumentData: Binary\n%%LanguageLevel: 3\n", 0, {8, 30}},
        {"%%DocumentData: Clean7Bit\n%%LanguageLevel: 2\n", 1, {}},
    };
    for (size_t i = 0; i < std::size(modes); ++i) {
        SCOPED_TRACE(std::string(modes[i].comments) + " in mode " + std::to_string(modes[i].mode));
        const std::string art = dir.pathOf("mode" + std::to_string(i) + ".eps");
        std::ofstream(art, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                             << modes[i].comments << "%%EndComments\n";
        givePictureFile(box, pictures.table, art, kEpsfFileType);
        gColourMode = modes[i].mode;
        AlertLogClear();
        std::vector<int32_t> messages;
        AlertSetResponder([&messages](const AlertRecord& r) {
            if (r.alertId == 513) messages.push_back(r.message);
            return int16_t(1);
        });
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        EXPECT_EQ(messages, modes[i].messages);
        EXPECT_EQ(runGhostscriptFile(gPath).status, 0);
    }
    gColourMode = -1;
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
}

// A TIFF picture of one grey pixel, little-endian, uncompressed.
std::string onePixelTiff() {
    std::string t("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](uint32_t v) { t += char(v & 0xFF), t += char(v >> 8); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    const uint16_t tags[][2] = {{256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1}, {273, 122}, {277, 1}, {278, 1}, {279, 1}};
    put16(9);
    for (const auto& tag : tags) put16(tag[0]), put16(3), put32(1), put32(tag[1]);
    put32(0);
    t += char(0x80);
    return t;
}

// A preview module that renders the page while the export runs gets a half-point frame
// drawn one point wide; the box's record is the same after the export, and the mode is over.
TEST_F(EpsExportTest, APreviewRenderedDuringTheExportDrawsThinFramesOnePointWide) {
    PictureBoxItem* box = addBox(doc, false);
    ASSERT_TRUE(box);
    FrameFields f = frameFieldsOf(*box);
    f.frameWidth = 0x8000;
    f.frameColour = kBlackColourId;
    f.frameShade = f.frameValue = 0x10000;
    putFrameFields(box->geometry, f);
    box->backgroundColour = -1;
    const ItemGeometry before = box->geometry;
    struct Seen {
        ItemObject* box = nullptr;
        int dark = -1;
        uint8_t mode = 0;
    };
    static Seen seen;
    seen = Seen{box};
    uint16_t handle = 0;
    registerHookHandler(562, [](void*) {
        // At 4 pixels a point, across the box's left edge half way down it (the pass puts
        // the box's top left at the image's corner).
        RenderSettings s;
        s.record.canvasWidth = 900, s.record.canvasHeight = 600;
        s.record.resolutionX = s.record.resolutionY = 72;
        s.record.scaleX = s.record.scaleY = 4;
        s.entries.push_back(new RenderSettingsEntry{seen.box, 4 | 2 | 8});
        ImageSurface* out = nullptr;
        seen.mode = exportJobMode;
        if (apiRenderItems(nullptr, &s, &out) != 0 || !out) return int32_t(0);
        std::unique_ptr<ImageSurface> image(out);
        seen.dark = 0;
        for (int x = 0; x < 40; ++x) seen.dark += (image->raster().rgb(x, 288) & 0xFF) < 0x80;
        return int32_t(0);
    }, 1, 900, &handle);
    gPreviewKind = 1;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    unregisterHookHandler(562, handle);
    EXPECT_EQ(seen.mode, 1);
    EXPECT_EQ(seen.dark, 4) << "one point at 288 dpi";
    EXPECT_EQ(exportJobMode, 0);
    EXPECT_EQ(std::memcmp(&before, &box->geometry, sizeof before), 0);
}

// A preview module (hook 562) reads the finished composite at its path and writes its
// preview into the temporary file the block names: with the DOS header the preview follows
// the PostScript and the header frames both; a module that fails, or leaves what is no TIFF
// picture, leaves no preview.
TEST_F(EpsExportTest, APreviewModulesPreviewFollowsThePostScript) {
    struct Seen {
        std::string start, preview;
        uint32_t headerSize = 0, length = 0;
        int32_t answer = 0;
    };
    static Seen seen;
    uint16_t handle = 0;
    registerHookHandler(562, [](void* data) {
        auto* words = static_cast<uint8_t*>(data);
        uint32_t alias = 0, preview = 0;
        std::memcpy(&alias, words + 8, 4);
        std::memcpy(&seen.headerSize, words + 12, 4);
        std::memcpy(&seen.length, words + 16, 4);
        std::memcpy(&preview, words + 44, 4);
        seen.start = readFile(std::string(StringRefText(alias))).substr(0, 4);
        std::ofstream(std::string(StringRefText(preview)), std::ios::binary) << seen.preview;
        std::memcpy(words + 4, &seen.answer, 4);
        return int32_t(0);
    }, 1, 900, &handle);
    gPreviewKind = 1;
    const std::string tiff = onePixelTiff();
    const struct {
        int32_t answer;
        std::string preview;
        bool kept;
    } cases[] = {{0, tiff, true}, {1, tiff, false}, {0, "TIFFDATA", false}, {0, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SCOPED_TRACE(c.preview.size());
        seen = Seen{};
        seen.answer = c.answer;
        seen.preview = c.preview;
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        const std::string file = readFile(gPath);
        DosEpsHeader header;
        ASSERT_TRUE(readDosEpsHeader(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()), &header));
        EXPECT_EQ(seen.start, "\xC5\xD0\xD3\xC6");
        EXPECT_EQ(seen.headerSize, 32u);
        EXPECT_EQ(seen.length, header.tiffOffset);
        EXPECT_EQ(header.tiffOffset, 32 + header.postScriptLength);
        EXPECT_EQ(header.tiffLength, c.kept ? tiff.size() : 0u);
        EXPECT_EQ(file.size(), header.tiffOffset + header.tiffLength);
        EXPECT_EQ(file.substr(header.tiffOffset), c.kept ? tiff : "");
        // epstool finds the preview where the header says.
        ProgramLaunch launch;
        launch.program = programOnPath("epstool");
        launch.args = {"--dump", gPath};
        const ProgramRun run = runProgram(launch);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("tiff=" + std::to_string(header.tiffOffset) + " " + std::to_string(header.tiffLength) + "\n"),
                  std::string::npos)
            << run.out;
    }
    unregisterHookHandler(562, handle);
}

namespace {

// Every file in the folder by name, with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

int32_t gHeaderCalls = 0, gCancelAtHeader = 0;

// A DCS export that fails in its last plate pass leaves every file of an earlier export
// as it was and makes none: the composite, the plate files already written and a preview
// module's preview take their places only when the whole export is written.
TEST_F(EpsExportTest, AFailedPlatePassLeavesEveryFileAsItWas) {
    addFilledBox(doc);
    uint16_t header = 0, preview = 0;
    registerHookHandler(145, [](void*) {
        if (++gHeaderCalls == gCancelAtHeader) outputErrorWord() = kPostScriptCancelled;
        return int32_t(0);
    }, 1, 900, &header);
    registerHookHandler(562, [](void* data) {
        uint32_t path = 0;
        std::memcpy(&path, static_cast<uint8_t*>(data) + 44, 4);
        std::ofstream(std::string(StringRefText(path)), std::ios::binary) << onePixelTiff();
        return int32_t(0);
    }, 1, 900, &preview);
    for (int16_t mode : {int16_t(1), int16_t(2)})
        for (int16_t kind : {int16_t(0), int16_t(1)}) {
            SCOPED_TRACE(testing::Message() << "plate mode " << mode << ", preview kind " << kind);
            std::filesystem::remove_all(dir.pathOf(""));
            std::filesystem::create_directories(dir.pathOf(""));
            gPlateMode = mode;
            gPreviewKind = kind;
            gHeaderCalls = gCancelAtHeader = 0;
            ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
            const int32_t passes = gHeaderCalls;
            ASSERT_GT(passes, 2);
            std::map<std::string, std::string> before = folderFiles(dir.pathOf(""));
            for (auto& [name, bytes] : before) {
                bytes = "old " + name;
                std::ofstream(dir.pathOf(name), std::ios::binary) << bytes;
            }
            std::ofstream(dir.pathOf("page.eps.preview"), std::ios::binary) << "mine";
            before["page.eps.preview"] = "mine";
            gHeaderCalls = 0;
            gCancelAtHeader = passes;
            EXPECT_NE(runKindForDocument(kEpsKindCode, doc.id()), 0);
            EXPECT_EQ(gHeaderCalls, passes) << "the last plate pass began";
            EXPECT_EQ(folderFiles(dir.pathOf("")), before);
            outputErrorWord() = 0;
        }
    unregisterHookHandler(562, preview);
    unregisterHookHandler(145, header);
    gPlateMode = gPreviewKind = 0;
}

}  // namespace

namespace {

// A file written without its prolog and setup runs where the procedure set it names as
// needed is supplied first, and leaves the reader's dictionaries as they were: it ends only
// the dictionary it began.
TEST_F(EpsExportTest, AFileWithoutItsPrologRunsWithTheProcedureSetSupplied) {
    addFilledBox(doc);
    gPreviewKind = 0;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    const std::string full = readFile(gPath);
    const size_t from = full.find("%%BeginResource: procset"), to = full.find("%%EndResource\n");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    const std::string procSet = full.substr(from, to + 14 - from);
    gSections = 2;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    gSections = 0;
    const std::string bare = readFile(gPath);
    EXPECT_EQ(bare.find("%%BeginResource"), std::string::npos);
    // The reader checks that its dictionary stack is the one it had.
    const std::string path = dir.pathOf("placed.ps");
    std::ofstream(path, std::ios::binary) << "%!PS\n" << procSet << "\n/gCount countdictstack def\n"
                                          << "/showpage { } def\n" << bare
                                          << "\ncountdictstack gCount ne { (unbalanced) = quit } if (balanced) =\n";
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("balanced"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("unbalanced"), std::string::npos) << run.out;
}

// The EPS file renders as the printed page does, with the colour models running as the
// program runs them (a new layout's colour 5 is then process cyan, not an unknown colour
// drawn black): for each colour output of the settings, Ghostscript's raster of the EPS at
// the page's resolution matches that of the page printed with the same colour output, pixel
// for pixel within the anti-aliasing of the edges.
TEST_F(EpsExportTest, TheEpsRendersAsThePrintedPage) {
    const ColourModelsRunning models;
    ASSERT_TRUE(addBuiltInColours(colourListOf(colourTableOfDocument(doc.record().documentIndex))->list()));
    PictureBoxItem* box = addBox(doc);
    ASSERT_TRUE(box);
    gPreviewKind = 0;
    const struct {
        uint32_t colourBits;
        const char* why;
    } outputs[] = {
        {0, "no colour output: the grey of the colour's luminance"},
        {kOptionsColourOutput | kOptionsRgb, "composite RGB"},
        {kOptionsColourOutput | kOptionsCmyk, "composite CMYK"},
    };
    // The box plain, then blended from its colour to magenta (colour 6) across.
    for (const bool blended : {false, true})
    for (const auto& output : outputs) {
        SCOPED_TRACE(std::string(output.why) + (blended ? ", blended" : ""));
        if (blended) {
            ItemBlendData blend{};
            blend.colour = 6;
            blend.shade = kFixedOne;
            blend.secondShade = kFixedOne;
            ASSERT_EQ(setItemField13WithFlag(box, blend, 1), 0);
        }
        gColourBits = output.colourBits;
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | output.colourBits;
        const std::string printed = dir.pathOf("printed.ps");
        ASSERT_EQ(printWithSettings(doc.record(), settings, printed, 0), 0);
        const Pixels page = renderWithGhostscript(printed, 72);
        ProgramLaunch launch;
        launch.program = programOnPath("gs");
        const std::string raster = dir.pathOf("eps.ppm");
        // Ghostscript sizes its page by the bounding box.
        launch.args = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dEPSCrop", "-sDEVICE=ppmraw", "-r72",
                       "-dGraphicsAlphaBits=4", "-dTextAlphaBits=4", "-sOutputFile=" + raster, gPath};
        const ProgramRun run = runProgram(launch);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const Pixels drawn = readPpm(readFile(raster));
        ASSERT_GT(page.width, 0);
        ASSERT_EQ(drawn.width, page.width);
        ASSERT_EQ(drawn.height, page.height);
        size_t differing = 0, inked = 0;
        for (size_t i = 0; i < page.rgb.size(); ++i) {
            if (page.rgb[i] != 0xFFFFFF) ++inked;
            if (page.rgb[i] != drawn.rgb[i]) ++differing;
        }
        EXPECT_GT(inked, size_t(200) * 140) << "the box is drawn";
        EXPECT_LT(differing, size_t(2) * (216 + 144)) << "only edge pixels may differ";
        if (blended) {
            EXPECT_NE(readFile(gPath).find("gBlendEnd\n"), std::string::npos) << "the EPS holds the blend";
            continue;
        }
        // The middle of the box (page 36 pt into its spread): cyan in colour, a middle grey
        // without colour output, never the black of an unknown colour.
        const uint32_t middle = page.rgb[size_t(144) * size_t(page.width) + size_t(180)];
        const int32_t red = int32_t(middle >> 16 & 255), green = int32_t(middle >> 8 & 255), blue = int32_t(middle & 255);
        if (output.colourBits) {
            EXPECT_LT(red, 64) << std::hex << middle;
            EXPECT_GT(blue, 128) << std::hex << middle;
        } else {
            // Ghostscript's grey reaches the raster through its colour profiles: a step apart.
            EXPECT_LE(std::abs(red - green) + std::abs(green - blue), 2) << std::hex << middle;
            EXPECT_GT(red, 64) << std::hex << middle;
            EXPECT_LT(red, 192) << std::hex << middle;
        }
    }
    gColourBits = 0;
}

}  // namespace

namespace {

// A custom colour named like a process plate's part gets a plate file of its own: no
// plate's file replaces another's, and each comment names its plate's file.
TEST_F(EpsExportTest, PlateFilesNeverShareAName) {
    ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
    ASSERT_TRUE(table);
    int16_t id = -4;
    colourListOf(table)->addColourDefinition(modelColour("C", kCmykModel, {0, 0x8000, 0x8000, 0}), &id);
    ASSERT_GT(id, 0);
    PictureBoxItem* box = addBox(doc);
    ASSERT_TRUE(box);
    box->backgroundColour = id;
    addFilledBox(doc);
    gPreviewKind = 0;
    gPlateMode = 1;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    gPlateMode = 0;
    const auto lines = plateLines(readFile(gPath));
    std::set<std::string> files;
    for (const auto& [name, where] : lines) {
        SCOPED_TRACE(name);
        const std::string fileName = where.substr(6);
        EXPECT_TRUE(files.insert(fileName).second) << fileName;
        EXPECT_NE(readFile(dir.pathOf(fileName)).find("%%PlateColor: " + name + "\n"), std::string::npos);
    }
    EXPECT_TRUE(files.count("page.C.eps"));
    EXPECT_GT(lines.size(), 4u) << "the custom colour has a plate";
}

}  // namespace

namespace {

std::vector<uint32_t> gPassWords;
int32_t gPassEnds = 0;

// Modules are told each pass's begin with its plate and the first page's number (hook 150)
// and its end (hook 151): once for the composite and once for each DCS plate.
TEST_F(EpsExportTest, ModulesAreToldEachPassAndItsPlate) {
    addFilledBox(doc);
    uint16_t begins = 0, ends = 0;
    registerHookHandler(150, [](void* data) {
        uint32_t word = 0;
        std::memcpy(&word, static_cast<uint8_t*>(data) + 8, 4);
        gPassWords.push_back(word);
        return int32_t(0);
    }, 1, 900, &begins);
    registerHookHandler(151, [](void*) {
        ++gPassEnds;
        return int32_t(0);
    }, 1, 900, &ends);
    gPreviewKind = 0;
    for (int16_t mode : {int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(mode);
        gPlateMode = mode;
        gPassWords.clear();
        gPassEnds = 0;
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        const auto lines = plateLines(readFile(gPath));
        ASSERT_EQ(gPassWords.size(), 1 + lines.size());
        EXPECT_EQ(gPassEnds, int32_t(gPassWords.size()));
        for (uint32_t word : gPassWords) EXPECT_EQ(word & 0xFFFF, 1u) << "the first page";
        // Each plate pass names its own plate.
        std::set<uint32_t> plates;
        for (size_t i = 1; i < gPassWords.size(); ++i) plates.insert(gPassWords[i] >> 16);
        EXPECT_EQ(plates.size(), lines.size());
    }
    gPlateMode = 0;
    unregisterHookHandler(151, ends);
    unregisterHookHandler(150, begins);
}

}  // namespace

namespace {

// The document's name is the user's text: in the title comment it keeps to its line, so a
// name with line ends cannot add comments or end the file early.
TEST_F(EpsExportTest, TheDocumentsNameKeepsToTheTitleLine) {
    ASSERT_EQ(setDocumentName(doc.record(), String("Issue\n%%EOF\r(1)")), 0);
    gPreviewKind = 0;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    const std::string file = readFile(gPath);
    EXPECT_NE(file.find("\n%%Title: Issue%%EOF(1) page 1\n"), std::string::npos) << file.substr(0, 300);
    EXPECT_EQ(file.find("\n%%EOF\n"), file.size() - 7) << "one end of file, at the end";
}

}  // namespace

// Boxes filled with each process colour and a spot colour, with the colour models running
// as the program runs them; box i is i + 1 half-inches wide, so that a plate's coverage
// tells which boxes printed on it.
class EpsPlateInkTest : public EpsExportTest {
protected:
    void SetUp() override {
        EpsExportTest::SetUp();
        models = std::make_unique<ColourModelsRunning>();
        ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
        ASSERT_NE(table, nullptr);
        // The document's own process colours, as a new document has them.
        ASSERT_TRUE(addBuiltInColours(colourListOf(table)->list()));
        colourListOf(table)->addColourDefinition(modelColour("Spot Orange", kCmykModel, {0, 0x8000, 0xFFFF, 0}), &spot);
        setColourProperty(table, spot, 1, 1);
        const int16_t colours[] = {5, 6, 7, 1, spot};
        for (int i = 0; i < 5; ++i) {
            PictureBoxItem* box = addBox(doc);
            ASSERT_TRUE(box);
            boxes.push_back(box);
            box->backgroundColour = colours[i];
            const Fixed corners[] = {Fixed((72 + 48 * i) << 16), 72 << 16, Fixed((108 + 48 * i) << 16),
                                     Fixed((72 + 36 * (i + 1)) << 16)};
            std::copy(std::begin(corners), std::end(corners), box->outline);
        }
    }
    void TearDown() override {
        models.reset();
        EpsExportTest::TearDown();
    }
    std::unique_ptr<ColourModelsRunning> models;
    // A spot colour of the document that no item uses.
    int16_t addUnusedSpot() {
        ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
        int16_t id = -1;
        colourListOf(table)->addColourDefinition(modelColour("Spot Green", kCmykModel, {0xFFFF, 0, 0xFFFF, 0}), &id);
        setColourProperty(table, id, 1, 1);
        return id;
    }
    // The boxes a plate's black coverage (a plate prints in grey) stands for, in units of
    // the first box: 1 to 5 for the one box of that width, 0 for none.
    static double boxUnits(double coverage) { return coverage / (36.0 * 36.0 / (612.0 * 792.0)); }
    int16_t spot = -1;
    // The page's items each drawn in one of the colours instead of filled: the boxes with
    // frames half their height wide (so that the frame covers the box), or lines as wide
    // as the boxes are high along their middles.
    void frameTheBoxes() {
        for (ItemObject* item : boxes) {
            item->backgroundColour = -1;
            FrameFields f = frameFieldsOf(item->geometry);
            f.frameWidth = 18 << 16;
            f.frameColour = colourOf(item);
            f.frameShade = f.frameValue = kFixedOne;
            putFrameFields(item->geometry, f);
        }
    }
    void ruleTheBoxes() {
        SpreadRecord* spread = documentSpreadAt(doc.record(), 1);
        for (size_t i = 0; i < boxes.size(); ++i) {
            PictureBoxItem* box = boxes[i];
            box->backgroundColour = -1;
            auto* line = new Kind5Item;
            line->shapeCode = 1;
            FrameFields f = frameFieldsOf(line->geometry);
            f.frameWidth = 36 << 16;
            f.frameColour = colourOf(box);
            f.frameShade = f.frameValue = kFixedOne;
            putFrameFields(line->geometry, f);
            const Fixed middle = box->outline[0] + (18 << 16);
            const Fixed ends[] = {middle, box->outline[1], middle, box->outline[3]};
            std::copy(std::begin(ends), std::end(ends), line->outline);
            line->documentId = spread->documentId;
            registerItemId(line, spread->documentId, int32_t(10 + i));
            spread->appendItem(line);
        }
    }
    int16_t colourOf(const ItemObject* box) const {
        const auto at = std::find(boxes.begin(), boxes.end(), box);
        return kColours()[size_t(at - boxes.begin())];
    }
    std::array<int16_t, 5> kColours() const { return {5, 6, 7, 1, spot}; }
    // A DCS export in both plate modes: each plate carries the ink of its own colour's box
    // alone, and the composite before them is in colour whatever the settings' own colour
    // output (the fixture's ask for none): each box on its process plate alone, the spot's
    // box by its process values. Ghostscript paints every pixel a stroke touches: a stroked
    // box covers one pixel (2 points at 36 dpi) more across and down, a rule one more
    // across its width.
    void expectDcsPlatesOfTheirOwnInk(double grownAcross = 0, double grownDown = 0) {
        std::map<std::string, double> want;
        const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"};
        auto units = [&](int width) { return (36.0 * width + grownAcross) * (36.0 + grownDown) / (36.0 * 36.0); };
        for (int i = 0; i < 5; ++i) want[names[i]] = units(i + 1);
        gPreviewKind = 0;
        for (int16_t mode : {int16_t(1), int16_t(2)}) {
            SCOPED_TRACE(mode);
            gPlateMode = mode;
            ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
            const std::string file = readFile(gPath);
            {
                SCOPED_TRACE("composite");
                const size_t end = file.find("%%EOF\n");
                ASSERT_NE(end, std::string::npos);
                const std::string composite = dir.pathOf("composite.eps");
                std::ofstream(composite, std::ios::binary) << file.substr(0, end + 6);
                EXPECT_NE(file.find("%%DocumentProcessColors: Cyan Magenta Yellow Black\n"), std::string::npos);
                // An EPS file takes the finest device's 200-line screen whatever the
                // settings' 60 lines: the composite all four, each plate its own.
                EXPECT_NE(file.find("\n200.0000 0 0 200.0000 0 0 200.0000 0 0 200.0000 0 0 true gColorScreen\n"),
                          std::string::npos);
                EXPECT_EQ(file.find("60.0000"), std::string::npos);
                const auto ink = inkCoverage(composite);
                ASSERT_EQ(ink.size(), 1u);
                // Ghostscript's coverage counts the pixels an ink touches: the spot's box
                // touches magenta and yellow.
                EXPECT_NEAR(boxUnits(ink[0][0]), units(1), 0.05);
                EXPECT_NEAR(boxUnits(ink[0][1]), units(2) + units(5), 0.1);
                EXPECT_NEAR(boxUnits(ink[0][2]), units(3) + units(5), 0.1);
                EXPECT_NEAR(boxUnits(ink[0][3]), units(4), 0.05);
                for (const char* value : {"1.000 0 0 0 gCmyk\n", "0 1.000 0 0 gCmyk\n", "0 0 1.000 0 gCmyk\n",
                                          "0 0 0 1.000 gCmyk\n", "0 .500 1.000 0 gCmyk\n"})
                    EXPECT_NE(file.substr(0, end).find(value), std::string::npos) << value;
            }
            std::set<std::string> seen;
            for (const auto& [name, where] : plateLines(file)) {
                SCOPED_TRACE(name);
                std::string plateFile;
                if (mode == 1) {
                    plateFile = dir.pathOf(where.substr(6));
                } else {
                    uint64_t start = 0, length = 0;
                    std::istringstream(where.substr(1)) >> start >> length;
                    plateFile = dir.pathOf("plate.eps");
                    std::ofstream(plateFile, std::ios::binary) << file.substr(size_t(start), size_t(length));
                }
                const auto ink = inkCoverage(plateFile);
                ASSERT_EQ(ink.size(), 1u);
                EXPECT_EQ(ink[0][0] + ink[0][1] + ink[0][2], 0.0) << "a plate prints in grey";
                EXPECT_NE(readFile(plateFile).find(" false 200.0000 0 0 true gScreen\n"), std::string::npos);
                ASSERT_TRUE(want.count(name));
                EXPECT_NEAR(boxUnits(ink[0][3]), want.at(name), 0.05);
                seen.insert(name);
            }
            EXPECT_EQ(seen.size(), want.size());
        }
        gPlateMode = 0;
    }
    // Prints the document separated to the file with the settings (separations set).
    int32_t printSeparated(PrintSettings settings, const std::string& path, uint32_t choices = 0) {
        return ::printSeparated(doc.record(), settings, path, choices);
    }
    // The boxes printed separated to a PostScript file: each page on each plate in turn,
    // every plate with its own colour's box alone (grown as for the DCS plates).
    void expectPrintedPlatesOfTheirOwnInk(double grownAcross = 0, double grownDown = 0) {
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("print.ps");
        ASSERT_EQ(printSeparated(settings, path), 0);
        const std::string file = readFile(path);
        const std::vector<std::string> plates = platesOfFile(file);
        // The document's two pages: the first, with the boxes, on each plate; the second,
        // blank, on none.
        ASSERT_EQ(plates, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"}));
        EXPECT_NE(file.find("%%Pages: 5\n"), std::string::npos);
        const auto ink = inkCoverage(path);
        ASSERT_EQ(ink.size(), plates.size());
        for (size_t i = 0; i < ink.size(); ++i) {
            SCOPED_TRACE(plates[i]);
            EXPECT_EQ(ink[i][0] + ink[i][1] + ink[i][2], 0.0) << "a plate prints in grey";
            const double units = (36.0 * double(i + 1) + grownAcross) * (36.0 + grownDown) / (36.0 * 36.0);
            EXPECT_NEAR(boxUnits(ink[i][3]), units, 0.05);
        }
    }
    std::vector<PictureBoxItem*> boxes;
};

// With marks on, the composite of a DCS export (its printer makes the plates) follows its
// page information line with the colour legend: the four process colours' names and the
// spot plate's, each drawn in its own colour; the plates' own lines name their plate.
TEST_F(EpsPlateInkTest, TheDcsCompositeCarriesTheColourLegend) {
    const int16_t unused = addUnusedSpot();
    gPreviewKind = 0;
    gPlateMode = 1;
    gExtraFlags = 0x200;
    ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    gExtraFlags = 0;
    gPlateMode = 0;
    // The export keeps its plates as the document's plate list, the spot among them, which
    // the legend names: a spot no item uses is on neither.
    const ColourUsageTable listed = documentPlateList(&doc.record());
    ASSERT_NE(listed, nullptr);
    EXPECT_NE(handleTableEntry(listed, spot), 0);
    EXPECT_EQ(handleTableEntry(listed, unused), 0);
    const std::string file = readFile(gPath);
    EXPECT_EQ(file.find("(  Spot Green)"), std::string::npos);
    const size_t end = file.find("%%EOF\n");
    ASSERT_NE(end, std::string::npos);
    const std::string composite = dir.pathOf("composite.eps");
    std::ofstream(composite, std::ios::binary) << file.substr(0, end + 6);
    EXPECT_NE(file.find("(  Cyan)"), std::string::npos);
    EXPECT_NE(file.find("(  Spot Orange)"), std::string::npos);
    // Ghostscript draws the line in black and each name after it in its own colour, in the
    // legend's order, along the line's baseline 9 points below the page's top.
    std::string errors;
    const Pixels page = renderWithGhostscript(composite, 144, &errors);
    ASSERT_GT(page.width, 0) << errors;
    struct Kind {
        const char* name;
        bool (*is)(int r, int g, int b);
    };
    // (By hue: the names' thin strokes are smoothed into the paper.)
    const Kind kinds[] = {
        {"cyan", [](int r, int g, int b) { return b > r + 60 && g > r + 40; }},
        {"magenta", [](int r, int g, int b) { return r > g + 60 && b > g + 20; }},
        {"yellow", [](int r, int g, int b) { return r > b + 80 && g > b + 80 && std::abs(r - g) < 40; }},
        {"orange", [](int r, int g, int b) { return r > b + 80 && r > g + 40 && g > b + 30; }},
    };
    // Ghostscript's page may be taller than the EPS file's: the file's top lies that much lower.
    const int32_t top = page.height - 792 * 2;
    double lastMiddle = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        int64_t count = 0, across = 0;
        for (int32_t y = std::max(top, 0); y < top + 2 * 12 && y < page.height; ++y)
            for (int32_t x = 0; x < page.width; ++x) {
                const uint32_t p = page.rgb[size_t(y) * size_t(page.width) + size_t(x)];
                if (kind.is(int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255))) ++count, across += x;
            }
        ASSERT_GT(count, 10);
        const double middle = double(across) / double(count);
        EXPECT_GT(middle, lastMiddle) << "the names follow each other";
        lastMiddle = middle;
    }
    // The plates name their own plate on their line and draw no legend.
    std::vector<std::string> plates;
    for (const auto& [name, where] : plateLines(file)) {
        SCOPED_TRACE(name);
        const std::string plate = readFile(dir.pathOf(where.substr(6)));
        EXPECT_NE(plate.find(" gPageInfo\n"), std::string::npos);
        EXPECT_EQ(plate.find(" gPageInfoLegend\n"), std::string::npos);
        EXPECT_NE(plate.find("\\(Plate " + name + "\\))"), std::string::npos);
        plates.push_back(name);
    }
    // A DCS export has the plates a separated print of its page takes: the spot no item
    // uses has no plate file.
    EXPECT_EQ(plates, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"}));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("Green"), std::string::npos) << entry.path();
}

// A separated print with the colour-name option and marks: each plate's information line
// is followed by the legend of the plate list's colours, the process colours and the spot
// that a box uses, not a spot no item uses; without the option no legend.
TEST_F(EpsPlateInkTest, ASeparatedPrintsPlatesCarryTheColourLegend) {
    addUnusedSpot();
    for (const bool names : {true, false}) {
        SCOPED_TRACE(names);
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        if (names) settings.generalFlags |= kPsSpotPlateOutput;
        settings.outputFlags |= 0x200;
        const std::string path = dir.pathOf("print.ps");
        ASSERT_EQ(printSeparated(settings, path), 0);
        const std::string file = readFile(path);
        const size_t plates = platesOfFile(file).size();
        ASSERT_EQ(plates, 5u);
        const auto count = [&file](const std::string& text) {
            size_t n = 0;
            for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++n;
            return n;
        };
        for (const char* name : {"(  Cyan)", "(  Magenta)", "(  Yellow)", "(  Black)", "(  Spot Orange)"})
            EXPECT_EQ(count(name), names ? plates : 0u) << name;
        EXPECT_EQ(count("(  Spot Green)"), 0u);
        EXPECT_EQ(count(" gPageInfoLegend\n"), names ? plates : 0u);
        EXPECT_EQ(runGhostscriptFile(path).status, 0);
    }
}

// What a print shows of its progress: its sheets' stage, each plate's name as the detail,
// a counter of page groups on the first bar for each page section (taken off before it
// goes), below each a count of the group's items (a step after each, the note naming it),
// and the job's own counter full at the end; a module's hook 913 handler that takes a plate
// away takes its section and its step with it.
struct SheetProgressShown {
    std::vector<std::string> stages, details, notes;
    std::vector<ProgressTracker*> firstBar;
    std::set<ProgressTracker*> forgotten;
    uint32_t jobCounter = 0;
    float jobFraction = 0;
    // Each counter below a first-bar counter: its total and the fractions it told.
    std::map<uint32_t, std::pair<float, std::vector<float>>> itemCounters;
};
SheetProgressShown& sheetProgress() {
    static SheetProgressShown shown;
    return shown;
}

TEST_F(EpsPlateInkTest, ASeparatedPrintCountsItsSheetsAndPlates) {
    OutputProgressCalls calls;
    calls.setSecondTracker = [](ProgressTracker* t) {
        if (t) sheetProgress().jobCounter = ObjectRefOf(t, kProgressTrackerKind);
        return 0;
    };
    calls.setFirstTracker = [](ProgressTracker* t) {
        if (t) sheetProgress().firstBar.push_back(t);
        return 0;
    };
    calls.setStage = [](const std::string& t) {
        sheetProgress().stages.push_back(t);
        return 0;
    };
    calls.setStageDetail = [](const std::string& t) {
        sheetProgress().details.push_back(t);
        return 0;
    };
    calls.forgetTracker = [](ProgressTracker* t) { sheetProgress().forgotten.insert(t); };
    calls.setNote = [](const std::string& t) {
        sheetProgress().notes.push_back(t);
        return 0;
    };
    setOutputProgressCalls(calls);
    uint16_t moved = 0, plates = 0;
    ASSERT_EQ(registerHookHandler(kProgressHook, [](void* block) {
        const auto* b = static_cast<const ProgressHookBlock*>(block);
        const float fraction = std::bit_cast<float>(uint32_t(b->fraction));
        SheetProgressShown& shown = sheetProgress();
        if (b->tracker == shown.jobCounter) shown.jobFraction = fraction;
        const ProgressTracker* counter = ProgressTracker::fromRef(b->tracker);
        if (counter && std::count(shown.firstBar.begin(), shown.firstBar.end(), counter->parent())) {
            auto& [total, told] = shown.itemCounters[b->tracker];
            total = counter->total();
            told.push_back(fraction);
        }
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &moved), 0);
    for (const bool dropBlack : {false, true}) {
        SCOPED_TRACE(dropBlack);
        sheetProgress() = {};
        if (dropBlack) {
            ASSERT_EQ(registerHookHandler(kHookSheetPlates, [](void* block) {
                auto* b = static_cast<SheetPlatesHookBlock*>(block);
                Handle list = Handle::fromRef(b->plates);
                std::vector<int16_t> kept;
                for (size_t i = 0; i < size_t(HandleSize(list)) / 2; ++i) {
                    int16_t colour = 0;
                    std::memcpy(&colour, *list + i * 2, 2);
                    if (colour != 1) kept.push_back(colour);
                }
                HandleSetSize(list, int32_t(kept.size() * 2));
                if (!kept.empty()) std::memcpy(*list, kept.data(), kept.size() * 2);
                return int32_t(0);
            }, kHookModeInTurn, kHookPriorityFirst, &plates), 0);
        }
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("print.ps");
        ASSERT_EQ(printSeparated(settings, path), 0);
        if (dropBlack) unregisterHookHandler(kHookSheetPlates, plates);
        std::vector<std::string> names = {"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"};
        if (dropBlack) names.erase(names.begin() + 3);
        EXPECT_EQ(platesOfFile(readFile(path)), names);
        const SheetProgressShown& shown = sheetProgress();
        EXPECT_EQ(shown.stages, std::vector<std::string>{"Separated sheet"});
        EXPECT_EQ(shown.details, names) << "each plate named as it is written";
        EXPECT_EQ(shown.firstBar.size(), names.size()) << "a counter of page groups for each page section";
        for (ProgressTracker* counter : shown.firstBar) EXPECT_TRUE(shown.forgotten.count(counter)) << "taken off first";
        // The page's five boxes counted one by one in each section.
        EXPECT_EQ(shown.itemCounters.size(), names.size());
        for (const auto& [ref, counted] : shown.itemCounters) {
            EXPECT_EQ(counted.first, 5.0f);
            EXPECT_EQ(counted.second, (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));
        }
        EXPECT_EQ(shown.notes, std::vector<std::string>(names.size(), "Items")) << "list 500, 700";
        EXPECT_EQ(shown.jobFraction, 1.0f) << "every sheet counted";
    }
    unregisterHookHandler(kProgressHook, moved);
    setOutputProgressCalls({});
}

// A DCS export: each plate carries the ink of its own colour's box alone, whether the
// boxes are filled, framed or drawn as rules.
TEST_F(EpsPlateInkTest, EachDcsPlateCarriesItsOwnColoursInk) {
    {
        SCOPED_TRACE("fills");
        expectDcsPlatesOfTheirOwnInk();
    }
    {
        SCOPED_TRACE("frames");
        frameTheBoxes();
        expectDcsPlatesOfTheirOwnInk(2, 2);
    }
}

TEST_F(EpsPlateInkTest, EachPlateCarriesItsOwnRulesInk) {
    ruleTheBoxes();
    expectDcsPlatesOfTheirOwnInk(0, 2);
    expectPrintedPlatesOfTheirOwnInk(0, 2);
}

// A print job keeps the plates its colours use as the document's plate list, and with the
// colour-name option its setup names the colours from it: every process colour and the
// listed spot plate, then the listed plates that print. Ghostscript runs the file.
TEST_F(EpsPlateInkTest, TheSetupNamesTheColoursOfTheJobsPlateList) {
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    settings.generalFlags |= kPsSpotPlateOutput;
    const std::string path = dir.pathOf("print.ps");
    ASSERT_EQ(printSeparated(settings, path), 0);
    const ColourUsageTable listed = documentPlateList(&doc.record());
    ASSERT_NE(listed, nullptr) << "the job stored the list";
    for (int16_t colour : kColours()) EXPECT_NE(handleTableEntry(listed, colour), 0) << colour;
    EXPECT_EQ(handleTableEntry(listed, 2), 0) << "no item uses colour 2";
    const std::string file = readFile(path);
    const std::string want =
        "/gColourNames 3 dict def\n"
        "% the job's colours by name: the alternate form, every ink, the inks on plates\n"
        "gColourNames/Alternate false\n"
        "put gColourNames /Inks [(Cyan)(Magenta)(Yellow)(Black)(Spot Orange)]\n"
        "put gColourNames /Plates [(Cyan)(Magenta)(Yellow)(Black)(Spot Orange)]\n"
        "put /gColourNamesWritten true\n"
        "def\n"
        "/gImgP\n"
        "pop\n";
    const size_t at = file.find("/gColourNames 3 dict def\n");
    ASSERT_NE(at, std::string::npos) << file.substr(0, 4000);
    EXPECT_EQ(file.substr(at, want.size()), want);
    EXPECT_LT(file.find("%%BeginSetup"), at) << "the lists are in the setup";
    EXPECT_EQ(runGhostscriptFile(path).status, 0);
}

// The boxes printed separated to a PostScript file: each page on each plate in turn, every
// plate with its own colour's box alone, filled or framed.
TEST_F(EpsPlateInkTest, ASeparatedPrintJobPrintsEachPlatesOwnInk) {
    {
        SCOPED_TRACE("fills");
        expectPrintedPlatesOfTheirOwnInk();
    }
    {
        SCOPED_TRACE("frames");
        frameTheBoxes();
        expectPrintedPlatesOfTheirOwnInk(2, 2);
    }
}

// Settings all zero (no screen frequency among them) still print separated plates that
// Ghostscript runs: a plate's screen without a frequency of its own takes the default.
TEST_F(EpsPlateInkTest, ZeroSettingsPrintPlatesWithTheDefaultScreen) {
    const std::string path = dir.pathOf("zero.ps");
    ASSERT_EQ(printSeparated(PrintSettings{}, path), 0);
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Cyan's screen at 60 lines and its default angle, given.
    EXPECT_NE(readFile(path).find("%%PlateColor: Cyan\nGalleyDict begin\ngBeginPage\nfalse gSheetExtent 612 792 "
                                  "gSetExtent\ngPageSetupDone\n5 false 60.0000 "),
              std::string::npos);
}

// Placed EPS pictures in a separated print job and in a DCS export, over no background:
// a composite picture prints each plate's component of its process colours and its spot
// colour on the spot's own plate (its plate header turns the file's colour operators into
// the plate's grey); a DCS picture with plates in files of their own (DCS 1) or as sections
// of its file (DCS 2) prints each plate's own data; with a plate file missing its
// composite prints, separated; a DCS picture of one process and one spot plate prints
// those two plates and nothing on the others. Each picture draws a width of its box that
// tells the plates apart.
TEST_F(EpsPlateInkTest, PlacedEpsPicturesPrintEachPlatesOwnInk) {
    const std::string dcsHeader = "%!PS-Adobe-3.0 EPSF-3.0\n%%DocumentProcessColors: Cyan Magenta Yellow Black\n";
    auto box = [](int w) { return "%%BoundingBox: 0 0 " + std::to_string(w) + " 36\n"; };
    auto greyPlate = [&](int w, int drawn) {
        return "%!PS-Adobe-3.0 EPSF-3.0\n" + box(w) + "%%EndComments\n0 setgray 0 0 " + std::to_string(drawn) +
               " 36 rectfill\n%%EOF\n";
    };
    for (PictureBoxItem* item : boxes) item->backgroundColour = -1;
    // Box 0: a composite of cyan and the spot colour, half each.
    std::ofstream(dir.pathOf("composite.eps"), std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n" << box(36)
        << "%%DocumentCustomColors: (Spot Orange)\n%%CMYKCustomColor: 0 0.5 1 0 (Spot Orange)\n%%EndComments\n"
           "/findcmykcustomcolor where { pop } { /findcmykcustomcolor { 5 array astore } def } ifelse\n"
           "/setcustomcolor where { pop } { /setcustomcolor { pop pop 0 setgray } def } ifelse\n"
           "1 0 0 0 setcmykcolor 0 0 18 36 rectfill\n"
           "0 0.5 1 0 (Spot Orange) findcmykcustomcolor 1 setcustomcolor 18 0 18 36 rectfill\n";
    // Box 1: DCS 1, a file per process plate; its composite would cover the box on every plate.
    {
        std::ofstream out(dir.pathOf("dcs1.eps"), std::ios::binary);
        out << dcsHeader << box(72);
        const char* names[] = {"Cyan", "Magenta", "Yellow", "Black"};
        const int widths[] = {8, 18, 28, 36};
        for (int i = 0; i < 4; ++i) {
            const std::string file = std::string("dcs1.") + names[i][0] + ".eps";
            out << "%%" << names[i] << "Plate: " << file << "\n";
            std::ofstream(dir.pathOf(file), std::ios::binary) << greyPlate(72, widths[i]);
        }
        out << "%%EndComments\n1 1 1 1 setcmykcolor 0 0 72 36 rectfill\n";
    }
    // Box 2: DCS 2, the plates as sections of the picture's own file.
    std::ofstream(dir.pathOf("dcs2.eps"), std::ios::binary)
        << plateSectionsFile(dcsHeader + box(108), "1 1 1 1 setcmykcolor 0 0 108 36 rectfill\n",
                             {{"Cyan", greyPlate(108, 54)},
                              {"Magenta", greyPlate(108, 72)},
                              {"Yellow", greyPlate(108, 90)},
                              {"Black", greyPlate(108, 108)}});
    // Box 3: DCS 2 with plates in files of their own, the black one missing: the yellow
    // composite prints, on the yellow plate alone.
    {
        std::ofstream out(dir.pathOf("partial.eps"), std::ios::binary);
        out << dcsHeader << box(144);
        for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
            const std::string file = std::string("partial.") + name[0] + ".eps";
            out << "%%PlateFile: (" << name << ") EPS Local " << file << "\n";
            if (name[0] != 'B') std::ofstream(dir.pathOf(file), std::ios::binary) << greyPlate(144, 144);
        }
        out << "%%EndComments\n0 0 1 0 setcmykcolor 0 0 144 36 rectfill\n";
    }
    // Box 4: DCS 2 of a cyan and a spot plate.
    std::ofstream(dir.pathOf("spot.eps"), std::ios::binary)
        << plateSectionsFile("%!PS-Adobe-3.0 EPSF-3.0\n%%DocumentProcessColors: Cyan\n"
                             "%%DocumentCustomColors: (Spot Orange)\n" + box(180),
                             "1 1 1 1 setcmykcolor 0 0 180 36 rectfill\n",
                             {{"Cyan", greyPlate(180, 46)}, {"Spot Orange", greyPlate(180, 90)}});
    installEpsCommentReader();
    const char* files[] = {"composite.eps", "dcs1.eps", "dcs2.eps", "partial.eps", "spot.eps"};
    for (size_t i = 0; i < boxes.size(); ++i) givePictureFile(boxes[i], pictures.table, dir.pathOf(files[i]), kEpsfFileType);
    // The plates' black coverage in box units (36 points square): the widths drawn over 36.
    const std::map<std::string, double> want = {{"Cyan", (18 + 8 + 54 + 46) / 36.0},
                                                {"Magenta", (18 + 72) / 36.0},
                                                {"Yellow", (28 + 90 + 144) / 36.0},
                                                {"Black", (36 + 108) / 36.0},
                                                {"Spot Orange", (18 + 90) / 36.0}};
    {
        SCOPED_TRACE("separated print job");
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        const std::string path = dir.pathOf("print.ps");
        ASSERT_EQ(printSeparated(settings, path), 0);
        const std::string file = readFile(path);
        const std::vector<std::string> plates = platesOfFile(file);
        const GhostscriptRun run = runGhostscriptFile(path);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        const auto ink = inkCoverage(path);
        ASSERT_EQ(ink.size(), plates.size());
        ASSERT_EQ(plates.size(), 5u) << "the first page on the four process plates and the spot's, the blank second on none";
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(plates[i]);
            EXPECT_EQ(ink[i][0] + ink[i][1] + ink[i][2], 0.0) << "a plate prints in grey";
            ASSERT_TRUE(want.count(plates[i]));
            EXPECT_NEAR(boxUnits(ink[i][3]), want.at(plates[i]), 0.05);
        }
        // No other file's bytes: the missing plate's name is only named.
        EXPECT_EQ(file.find("(plate"), std::string::npos);
    }
    {
        SCOPED_TRACE("DCS export");
        gPreviewKind = 0;
        gPlateMode = 1;
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        gPlateMode = 0;
        const std::string file = readFile(gPath);
        std::set<std::string> seen;
        for (const auto& [name, where] : plateLines(file)) {
            SCOPED_TRACE(name);
            const std::string plateFile = dir.pathOf(where.substr(6));
            const GhostscriptRun run = runGhostscriptFile(plateFile);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out + run.err, "");
            const auto ink = inkCoverage(plateFile);
            ASSERT_EQ(ink.size(), 1u);
            ASSERT_TRUE(want.count(name));
            EXPECT_NEAR(boxUnits(ink[0][3]), want.at(name), 0.05);
            seen.insert(name);
        }
        EXPECT_EQ(seen.size(), want.size());
    }
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
}

// A placed EPS file's own CMYK image (its %ImageData: comment) separated: each plate prints
// its channel in the black channel's place and nothing else, in hex data with blanks between
// its digits (interleaved, box 0: a cyan pixel and a magenta one) and in binary data given a
// row per channel (planar, box 1: a cyan pixel and a yellow one). The data keeps its length.
TEST_F(EpsPlateInkTest, AnEpsCmykImagePrintsEachPlatesChannel) {
    for (PictureBoxItem* item : boxes) item->backgroundColour = -1;
    // The files name their process colours, as such files do: one without colour comments
    // is taken as black only.
    const std::string head =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Photoshop Version 7.0\n"
        "%%DocumentProcessColors: Cyan Magenta Yellow Black\n";
    std::ofstream(dir.pathOf("hex.eps"), std::ios::binary)
        << head << "%%BoundingBox: 0 0 36 36\n%ImageData: 2 1 8 4 0 1 2 \"beginimage\"\n%%EndComments\n"
        << "/picstr 8 string def\n"
           "/beginimage { 2 1 8 [2 0 0 -1 0 1] { currentfile picstr readhexstring pop } false 4 colorimage } def\n"
           "36 36 scale\nbeginimage\nFF00 0000\r\n00ff0000\n";
    const char planar[] = {'\xFF', 0, 0, 0, 0, '\xFF', 0, 0};
    std::ofstream(dir.pathOf("planar.eps"), std::ios::binary)
        << head << "%%BoundingBox: 0 0 72 36\n%ImageData: 2 1 8 4 0 2 1 \"beginimage\"\n%%EndComments\n"
        << "/cs 2 string def /ms 2 string def /ys 2 string def /ks 2 string def\n"
           "/beginimage { 2 1 8 [2 0 0 -1 0 1] { currentfile cs readstring pop } { currentfile ms readstring pop }\n"
           "{ currentfile ys readstring pop } { currentfile ks readstring pop } true 4 colorimage } def\n"
           "72 36 scale\nbeginimage\r\n"
        << std::string(planar, sizeof planar) << "\n";
    installEpsCommentReader();
    givePictureFile(boxes[0], pictures.table, dir.pathOf("hex.eps"), kEpsfFileType);
    givePictureFile(boxes[1], pictures.table, dir.pathOf("planar.eps"), kEpsfFileType);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    const std::string path = dir.pathOf("print.ps");
    ASSERT_EQ(printSeparated(settings, path), 0);
    const std::string file = readFile(path);
    EXPECT_NE(file.find("\nbeginimage\n0000 00FF\r\n00000000\n"), std::string::npos) << "the cyan plate's hex data";
    const std::vector<std::string> plates = platesOfFile(file);
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    const std::map<std::string, double> want = {
        {"Cyan", 0.5 + 1}, {"Magenta", 0.5}, {"Yellow", 1}, {"Black", 0}, {"Spot Orange", 0}};
    const auto ink = inkCoverage(path);
    ASSERT_EQ(ink.size(), plates.size());
    // The pictures lie on the first page, which prints on the four process plates; the
    // blank second page prints on none.
    ASSERT_EQ(plates, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    for (size_t i = 0; i < plates.size(); ++i) {
        SCOPED_TRACE(plates[i]);
        EXPECT_EQ(ink[i][0] + ink[i][1] + ink[i][2], 0.0) << "a plate prints in grey";
        ASSERT_TRUE(want.count(plates[i]));
        EXPECT_NEAR(boxUnits(ink[i][3]), want.at(plates[i]), 0.05);
    }
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
}

// A hostile EPS file on the plates (it redefines the plate's procedures and operators, calls
// showpage, leaves operands and fails half-way): what it drew before failing prints as the
// plate's grey, and the box after it prints on its plate, under -dSAFER without errors.
TEST_F(EpsPlateInkTest, AHostileEpsFileOnThePlatesLeavesTheItemsAfterIt) {
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->backgroundColour = i == 1 ? 5 : -1;
    std::ofstream(dir.pathOf("hostile.eps"), std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 36 36\n%%EndComments\n"
           "1 0 0 0 setcmykcolor 0 0 36 36 rectfill\n"
           "/gEpsCmyk { pop pop pop pop 0 setgray } def /gEpsG { pop } def /gEpsPi 3 def /gEP 7 def\n"
           "/setcmykcolor { pop pop pop pop } def 1 2 3 showpage (left) undefinedname 0 0 72 72 rectfill\n";
    installEpsCommentReader();
    givePictureFile(boxes[0], pictures.table, dir.pathOf("hostile.eps"), kEpsfFileType);
    PrintSettings settings{};
    defaultPrinterSettings(settings, false);
    const std::string path = dir.pathOf("print.ps");
    ASSERT_EQ(printSeparated(settings, path), 0);
    const std::string file = readFile(path);
    const std::vector<std::string> plates = platesOfFile(file);
    const GhostscriptRun run = runGhostscriptFile(path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    const auto ink = inkCoverage(path);
    ASSERT_EQ(ink.size(), plates.size());
    ASSERT_EQ(plates.size() % 2, 0u);
    for (size_t i = 0; i < plates.size(); ++i) {
        SCOPED_TRACE(testing::Message() << plates[i] << " of page " << (i < plates.size() / 2 ? 1 : 2));
        EXPECT_EQ(ink[i][0] + ink[i][1] + ink[i][2], 0.0) << "a plate prints in grey";
        const double want = i == 0 ? 1 + 2 : 0;
        EXPECT_NEAR(boxUnits(ink[i][3]), want, 0.05);
    }
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
}

namespace {

// What the sheet-plate hook saw of each sheet (its range of page entries), and what it
// answers: 0 leaves the plates, 1 empties them, 2 makes them black and a colour id with
// bit 15.
std::vector<std::pair<int32_t, int32_t>> gSheetRanges;
int32_t gSheetPlatesAnswer = 0;

int32_t answerSheetPlates(void* data) {
    auto* block = static_cast<SheetPlatesHookBlock*>(data);
    gSheetRanges.emplace_back(block->first, block->last);
    EXPECT_NE(block->pageEntries, 0u);
    const Handle plates = Handle::fromRef(block->plates);
    if (gSheetPlatesAnswer == 1) HandleSetSize(plates, 0);
    if (gSheetPlatesAnswer == 2) {
        const int16_t ids[] = {1, int16_t(-3)};
        HandleSetSize(plates, int32_t(sizeof ids));
        std::memcpy(*plates, ids, sizeof ids);
    }
    return 0;
}

}  // namespace

// The plate layout of the sheet tests: page 1 carries the cyan box and the spot colour's box
// (the others have no colour), page 2 a black box as wide as the fourth.
class SheetPlatesTest : public EpsPlateInkTest {
protected:
    void SetUp() override {
        EpsPlateInkTest::SetUp();
        for (size_t i : {1, 2, 3}) boxes[i]->backgroundColour = -1;
        SpreadRecord* second = documentSpreadAt(doc.record(), 2);
        ASSERT_TRUE(second);
        auto* box = new PictureBoxItem;
        box->shapeCode = 5;
        box->backgroundColour = 1;
        box->backgroundShade = box->backgroundOpacity = kFixedOne;
        std::copy(std::begin(boxes[3]->outline), std::end(boxes[3]->outline), box->outline);
        box->documentId = second->documentId;
        registerItemId(box, second->documentId, 20);
        second->appendItem(box);
    }
    // Prints the layout separated with the print choices given: the file, which Ghostscript
    // reads without an error.
    std::string print(uint32_t choices = 0) {
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.outputFlags |= choices & kOutputSpotsAsProcess;
        const std::string path = dir.pathOf("sheets.ps");
        EXPECT_EQ(printSeparated(settings, path, choices), 0);
        const GhostscriptRun run = runGhostscriptFile(path);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return readFile(path);
    }
    // The first spread made two pages (the second's left edge at the spine), the second
    // spread's page third and blank.
    static constexpr Fixed spine = (36 + 612) << 16;
    void makeTwoPageSpread() {
        SpreadRecord* first = documentSpreadAt(doc.record(), 1);
        SpreadRecord* second = documentSpreadAt(doc.record(), 2);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(setSpreadPages(*first, 2, 36 << 16, 612 << 16));
        second->firstPageNumber = 3;
        second->firstItem->backgroundColour = -1;
    }
    // Each plate's coverage in units of the first box (the plates print in grey).
    std::vector<double> plateUnits() {
        std::vector<double> units;
        for (const auto& ink : inkCoverage(dir.pathOf("sheets.ps"))) {
            EXPECT_EQ(ink[0] + ink[1] + ink[2], 0.0) << "a plate prints in grey";
            units.push_back(std::round(boxUnits(ink[3]) * 20) / 20);
        }
        return units;
    }
};

// Each sheet prints on the plates its own pages use: the first on cyan and the spot plate,
// the second on black alone; the header counts those three sections.
TEST_F(SheetPlatesTest, EachSheetPrintsOnlyThePlatesItsPagesUse) {
    const std::string file = print();
    EXPECT_EQ(platesOfFile(file), (std::vector<std::string>{"Cyan", "Spot Orange", "Black"}));
    EXPECT_NE(file.find("%%Pages: 3\n"), std::string::npos);
    EXPECT_EQ(plateUnits(), (std::vector<double>{1, 5, 4}));
}

// With blank plates printed, every sheet goes out on every plate of the job, the plates
// its pages leave blank without ink.
TEST_F(SheetPlatesTest, BlankPlatesArePrintedWhenAskedFor) {
    const std::string file = print(kOutputBlankPages);
    const std::vector<std::string> plates = {"Cyan", "Magenta", "Yellow", "Black", "Spot Orange"};
    std::vector<std::string> both = plates;
    both.insert(both.end(), plates.begin(), plates.end());
    EXPECT_EQ(platesOfFile(file), both);
    EXPECT_NE(file.find("%%Pages: 10\n"), std::string::npos);
    EXPECT_EQ(plateUnits(), (std::vector<double>{1, 0, 0, 0, 5, 0, 0, 0, 4, 0}));
}

// With spot colours printed as process the spot colour's page needs the plates of its
// process inks (magenta and yellow), and no spot plate is printed; its box prints on them.
TEST_F(SheetPlatesTest, SpotsPrintedAsProcessNeedTheirProcessPlates) {
    const std::string file = print(kOutputSpotsAsProcess);
    EXPECT_EQ(platesOfFile(file), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    EXPECT_NE(file.find("%%Pages: 4\n"), std::string::npos);
    const std::vector<double> units = plateUnits();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0], 1) << "cyan: the cyan box alone";
    EXPECT_GT(units[1], 0) << "magenta: the spot colour's box";
    EXPECT_GT(units[2], 0) << "yellow: the spot colour's box";
    EXPECT_EQ(units[3], 4) << "black: the second sheet's box";
}

// A page without items prints no plate unless blank plates are asked for.
TEST_F(SheetPlatesTest, ABlankPagePrintsOnNoPlate) {
    for (PictureBoxItem* box : boxes) box->backgroundColour = -1;
    const std::string file = print();
    EXPECT_EQ(platesOfFile(file), std::vector<std::string>{"Black"});
    EXPECT_NE(file.find("%%Pages: 1\n"), std::string::npos);
}

// A spread of two pages prints a sheet a page, each on the plates of its own page alone: the
// first on cyan, yellow and the spot's plate, the second on yellow and black; the yellow box
// crossing the spine counts on both pages and prints its half on each, and the magenta box
// on the pasteboard on neither.
TEST_F(SheetPlatesTest, EachPageOfASpreadPrintsOnlyItsOwnPlates) {
    SpreadRecord* first = documentSpreadAt(doc.record(), 1);
    ASSERT_NO_FATAL_FAILURE(makeTwoPageSpread());
    // The second spread's black box moves to the first spread's second page.
    auto* black = new PictureBoxItem;
    black->shapeCode = 5;
    black->backgroundColour = kBlackColour;
    black->backgroundShade = black->backgroundOpacity = kFixedOne;
    const Fixed blackCorners[] = {72 << 16, spine + (72 << 16), 108 << 16, spine + (216 << 16)};
    std::copy(std::begin(blackCorners), std::end(blackCorners), black->outline);
    black->documentId = first->documentId;
    registerItemId(black, first->documentId, 21);
    first->appendItem(black);
    boxes[2]->backgroundColour = kYellowColour;
    boxes[2]->outline[1] = spine - (36 << 16);
    boxes[2]->outline[3] = spine + (36 << 16);
    // The magenta box lies wholly on the pasteboard left of the first page: no sheet prints it.
    boxes[1]->backgroundColour = kMagentaColour;
    boxes[1]->outline[1] = 0;
    boxes[1]->outline[3] = 30 << 16;
    const std::string file = print();
    EXPECT_EQ(platesOfFile(file), (std::vector<std::string>{"Cyan", "Yellow", "Spot Orange", "Yellow", "Black"}));
    EXPECT_NE(file.find("%%Pages: 5\n"), std::string::npos);
    EXPECT_EQ(plateUnits(), (std::vector<double>{1, 1, 5, 1, 4}));
}

// A page of a spread of several pages is its whole area, not its column: a box above the
// first page's top and one below the second page's foot, each within its page's width, put
// no plate on its sheet; so the second sheet, blank, prints on none.
TEST_F(SheetPlatesTest, ItemsAboveOrBelowAPageOfASpreadPutNoPlateOnIt) {
    ASSERT_NO_FATAL_FAILURE(makeTwoPageSpread());
    const Fixed top = doc.record().rulerOrigins.firstPageV;
    const Fixed foot = top + sheetDocumentOf(&doc.record()).pageHeight;
    boxes[1]->backgroundColour = kMagentaColour;
    const Fixed above[] = {top - (40 << 16), 72 << 16, top - (4 << 16), 108 << 16};
    std::copy(std::begin(above), std::end(above), boxes[1]->outline);
    boxes[2]->backgroundColour = kYellowColour;
    const Fixed below[] = {foot + (4 << 16), spine + (72 << 16), foot + (40 << 16), spine + (108 << 16)};
    std::copy(std::begin(below), std::end(below), boxes[2]->outline);
    const std::string file = print();
    EXPECT_EQ(platesOfFile(file), (std::vector<std::string>{"Cyan", "Spot Orange"}));
    EXPECT_NE(file.find("%%Pages: 2\n"), std::string::npos);
    EXPECT_EQ(plateUnits(), (std::vector<double>{1, 5}));
}

// A spread of one page is scanned as its page alone: a box wholly on its pasteboard puts no
// plate on the sheet, which never shows it.
TEST_F(SheetPlatesTest, APasteboardItemOfAOnePageSpreadPutsNoPlateOnTheSheet) {
    SpreadRecord* first = documentSpreadAt(doc.record(), 1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(setSpreadPages(*first, 1, 36 << 16, 612 << 16));
    boxes[1]->backgroundColour = kMagentaColour;
    boxes[1]->outline[1] = 0;
    boxes[1]->outline[3] = 30 << 16;
    const std::string file = print();
    EXPECT_EQ(platesOfFile(file), (std::vector<std::string>{"Cyan", "Spot Orange", "Black"}));
    EXPECT_EQ(plateUnits(), (std::vector<double>{1, 5, 4}));
}

// A composite print job writes each colour's own value in the job's model: process colours
// as their exact inks in CMYK, a spot colour in its named separation form with its CMYK at
// full as the alternate and the box's shade as the tint, the registration colour on every
// ink. Ghostscript's inks (a device without spot plates takes the alternate) are those.
class CompositeColoursTest : public EpsPlateInkTest {
protected:
    void SetUp() override {
        EpsPlateInkTest::SetUp();
        boxes[4]->backgroundShade = kFixedOne / 2;
    }
    // The layout printed composite in the colour bits' model, with the print choices given:
    // the file, which Ghostscript reads without a word.
    std::string print(uint32_t colourBits, uint32_t choices = 0) {
        PrintSettings settings{};
        defaultPrinterSettings(settings, false);
        settings.generalFlags = (settings.generalFlags & ~kOptionsColourBits) | colourBits;
        settings.outputFlags = (settings.outputFlags & ~kOutputSeparations) | (choices & kOutputSpotsAsProcess);
        const std::string path = dir.pathOf("composite.ps");
        EXPECT_EQ(printWithSettings(doc.record(), settings, path, choices), 0);
        const GhostscriptRun run = runGhostscriptFile(path);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        return readFile(path);
    }
    // The first page's ink amounts in box units: cyan, magenta, yellow, black.
    std::array<double, 4> pageUnits() {
        const auto ink = inkCoverage(dir.pathOf("composite.ps"), true);
        std::array<double, 4> units{};
        if (ink.empty()) return units;
        // ink_cov gives percentages.
        for (int i = 0; i < 4; ++i) units[i] = std::round(boxUnits(ink[0][i] / 100) * 20) / 20;
        return units;
    }
    static constexpr uint32_t kCmykJob = kOptionsColourOutput | kOptionsCmyk, kRgbJob = kOptionsColourOutput | kOptionsRgb;
    // A process colour of the document's, defined in the model.
    int16_t processColour(const char* name, uint32_t model, std::vector<uint16_t> value) {
        ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
        int16_t id = -1;
        colourListOf(table)->addColourDefinition(modelColour(name, model, std::move(value)), &id);
        EXPECT_GE(id, 0);
        setColourProperty(table, id, 1, 0);
        return id;
    }
};

TEST_F(CompositeColoursTest, ACmykJobWritesProcessInksAndSpotsWithTheirAlternate) {
    const std::string file = print(kCmykJob);
    for (const char* value : {"1.000 0 0 0 gCmyk\n", "0 1.000 0 0 gCmyk\n", "0 0 1.000 0 gCmyk\n", "0 0 0 1.000 gCmyk\n",
                              "(Spot Orange) 0 .500 1.000 0 (Spot Orange) .500 gSpot\n"})
        EXPECT_NE(file.find(value), std::string::npos) << value;
    EXPECT_EQ(file.find(" gRgb\n"), std::string::npos) << "no screen colour";
    // Cyan 1, magenta 2 and half the spot's half magenta over 5, yellow 3 and half of 5, black 4.
    EXPECT_EQ(pageUnits(), (std::array<double, 4>{1, 3.25, 5.5, 4}));
}

TEST_F(CompositeColoursTest, TheRegistrationColourPrintsOnEveryInk) {
    ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
    ASSERT_EQ(colourHasProperty(table, 8, 104), 1);
    boxes[3]->backgroundColour = 8;
    const std::string file = print(kCmykJob);
    EXPECT_NE(file.find("\n1.000 gRegistration\n"), std::string::npos);
    EXPECT_EQ(pageUnits(), (std::array<double, 4>{1 + 4, 3.25 + 4, 5.5 + 4, 4}));
    EXPECT_EQ(file.find("\n1.000 gRegistration\n"), file.rfind("\n1.000 gRegistration\n")) << "set once";
}

// Spots printed as process go as their process inks at the shade.
TEST_F(CompositeColoursTest, SpotsPrintedAsProcessWriteTheirProcessInks) {
    const std::string file = print(kCmykJob, kOutputSpotsAsProcess);
    EXPECT_NE(file.find("0 .250 .500 0 gCmyk\n"), std::string::npos);
    EXPECT_EQ(file.find(" gSpot\n"), std::string::npos);
    EXPECT_EQ(pageUnits(), (std::array<double, 4>{1, 3.25, 5.5, 4}));
}

// An RGB job writes a colour's RGB as it stands; its spot colours keep their separation form.
TEST_F(CompositeColoursTest, AnRgbJobWritesTheColoursRgb) {
    boxes[0]->backgroundColour = processColour("Leaf", kRgbModel, {0, 0x8000, 0x4000});
    const std::string file = print(kRgbJob);
    EXPECT_NE(file.find("\n0 .500 .250 gRgb\n"), std::string::npos);
    EXPECT_NE(file.find("(Spot Orange) 0 .500 1.000 0 (Spot Orange) .500 gSpot\n"), std::string::npos);
    EXPECT_EQ(file.find(" gCmyk\n"), std::string::npos);
}

// Hook 913 hears each sheet with its page entries, and the plates it leaves are printed: none
// when it empties them, black alone when it gives black and a colour id with bit 15.
TEST_F(SheetPlatesTest, TheSheetPlateHookChangesASheetsPlates) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookSheetPlates, answerSheetPlates, 1, 900, &handle), 0);
    const struct {
        int32_t answer;
        std::vector<std::string> plates;
        const char* pages;
    } cases[] = {{0, {"Cyan", "Spot Orange", "Black"}, "%%Pages: 3\n"},
                 {1, {}, "%%Pages: 0\n"},
                 {2, {"Black", "Black"}, "%%Pages: 2\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        gSheetPlatesAnswer = c.answer;
        gSheetRanges.clear();
        const std::string file = print();
        EXPECT_EQ(platesOfFile(file), c.plates);
        EXPECT_NE(file.find(c.pages), std::string::npos);
        EXPECT_EQ(gSheetRanges, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    }
    gSheetPlatesAnswer = 0;
    unregisterHookHandler(kHookSheetPlates, handle);
}

// A hook-48 handler that notes each plate it hears, skips one plate and changes another.
struct PlateHookAnswer {
    int16_t skip = 0, from = 0, to = 0;
    std::vector<int16_t> heard;
};
int32_t answerPlateHook(void* data, void* self) {
    // Read at the block's own offsets: word 2 the colour id's reference, byte 12 the answer.
    auto* bytes = static_cast<uint8_t*>(data);
    ObjectRef ref = 0;
    std::memcpy(&ref, bytes + 8, sizeof ref);
    auto* plate = ObjectFromRefAs<int16_t>(ref);
    auto* a = static_cast<PlateHookAnswer*>(self);
    EXPECT_TRUE(plate);
    if (!plate) return int32_t(0);
    EXPECT_EQ(bytes[12], 1);
    a->heard.push_back(*plate);
    if (*plate == a->skip) bytes[12] = 0;
    if (*plate == a->from) *plate = a->to;
    return int32_t(0);
}

// Hook 48 hears each plate of each sheet as it is about to be written: a handler that clears
// the answer skips the plate, one that changes the colour id writes the sheet on that plate
// (none when the new id has bit 15).
// The header then leaves its count of page sections to the trailer, which counts what was
// written; Ghostscript reads the file and each plate carries its ink.
TEST_F(SheetPlatesTest, ThePlateHookSkipsOrChangesAPlateAsItIsWritten) {
    PlateHookAnswer answer;
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookSheetPlate, answerPlateHook, kHookModeInTurn,
                                  kHookPriorityFirst, &handle, &answer), 0);
    const struct {
        int16_t skip, from, to;
        std::vector<std::string> plates;
        std::vector<double> units;
    } cases[] = {{0, 0, 0, {"Cyan", "Spot Orange", "Black"}, {1, 5, 4}},
                 {5, 0, 0, {"Spot Orange", "Black"}, {5, 4}},
                 {0, spot, 5, {"Cyan", "Cyan", "Black"}, {1, 1, 4}},
                 {0, spot, int16_t(0x8000 | spot), {"Cyan", "Black"}, {1, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plates.size());
        answer = PlateHookAnswer{c.skip, c.from, c.to, {}};
        const std::string file = print();
        EXPECT_EQ(answer.heard, (std::vector<int16_t>{5, spot, 1}));
        EXPECT_EQ(platesOfFile(file), c.plates);
        EXPECT_NE(file.find("%%Pages: (atend)\n"), std::string::npos);
        EXPECT_NE(file.find("%%Trailer\n%%Pages: " + std::to_string(c.plates.size()) + "\n"), std::string::npos);
        EXPECT_EQ(plateUnits(), c.units);
    }
    unregisterHookHandler(kHookSheetPlate, handle);
    EXPECT_NE(print().find("%%Pages: 3\n"), std::string::npos) << "counted in the header without handlers";
}

struct HeardItemChanges : ItemListener {
    int32_t heard = 0;
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override { ++heard; }
};
std::vector<int16_t> gPassPlates;
ItemObject* gMovedDuringPass = nullptr;
// A module moves the item to and fro as each page section begins, and notes the plate.
int32_t noteThePassPlate(void*) {
    gPassPlates.push_back(currentPlate());
    for (const int32_t step : {1, -1}) {
        ItemGeometry geometry = gMovedDuringPass->geometry;
        geometry.words[13] += step;
        EXPECT_EQ(gMovedDuringPass->setItemGeometry(&geometry, nullptr), 0);
    }
    return 0;
}

// Each DCS plate pass writes its sheet as a separated sheet of that plate: hook 48 hears
// the plate and may skip it (its plate then holds no page) or write the sheet on another
// plate; that plate is the current one while the page is written, the plate before the
// export is current again after it, and no listener of the page's items hears what a
// module changes meanwhile.
TEST_F(EpsPlateInkTest, EachDcsPlatePassRunsAsASeparatedSheet) {
    PlateHookAnswer answer;
    uint16_t plateHandle = 0, pageHandle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookSheetPlate, answerPlateHook, kHookModeInTurn,
                                  kHookPriorityFirst, &plateHandle, &answer), 0);
    ASSERT_EQ(registerHookHandler(150, noteThePassPlate, kHookModeInTurn, kHookPriorityFirst, &pageHandle), 0);
    HeardItemChanges listener;
    gMovedDuringPass = boxes[0];
    addItemListener(*boxes[0], 12, &listener);
    const std::vector<int16_t> plates = {5, 6, 7, 1, spot};
    // The black each plate carries, in units of the first box.
    const struct {
        int16_t skip, from, to;
        std::vector<int16_t> written;
        std::vector<double> units;
    } cases[] = {{0, 0, 0, {5, 6, 7, 1, spot}, {1, 2, 3, 4, 5}},
                 {spot, 0, 0, {5, 6, 7, 1}, {1, 2, 3, 4, 0}},
                 {0, spot, 5, {5, 6, 7, 1, 5}, {1, 2, 3, 4, 1}},
                 {0, 6, int16_t(0x8000 | 6), {5, 7, 1, spot}, {1, 0, 3, 4, 5}}};
    const int16_t plateBefore = currentPlate();
    gPreviewKind = 0;
    gPlateMode = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skip << " " << c.from << " " << c.to);
        answer = PlateHookAnswer{c.skip, c.from, c.to, {}};
        gPassPlates.clear();
        setCurrentPlate(3);
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        EXPECT_EQ(currentPlate(), 3) << "the plate before the export";
        EXPECT_EQ(answer.heard, plates) << "each plate pass, and not the composite";
        ASSERT_FALSE(gPassPlates.empty());
        EXPECT_EQ(std::vector<int16_t>(gPassPlates.begin() + 1, gPassPlates.end()), c.written)
            << "the current plate as each plate's page is written";
        const std::string file = readFile(gPath);
        const auto lines = plateLines(file);
        ASSERT_EQ(lines.size(), c.units.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].first);
            uint64_t start = 0, length = 0;
            std::istringstream(lines[i].second.substr(1)) >> start >> length;
            ASSERT_LE(start + length, file.size());
            const std::string plate = file.substr(size_t(start), size_t(length));
            EXPECT_EQ(plate.find("%%Page:") == std::string::npos, c.units[i] == 0) << "a skipped plate has no page";
            const std::string plateFile = dir.pathOf("plate.eps");
            std::ofstream(plateFile, std::ios::binary) << plate;
            const auto ink = inkCoverage(plateFile);
            ASSERT_EQ(ink.size(), 1u);
            EXPECT_NEAR(boxUnits(ink[0][3]), c.units[i], 0.05);
        }
    }
    gPlateMode = 0;
    setCurrentPlate(plateBefore);
    unregisterHookHandler(kHookSheetPlate, plateHandle);
    unregisterHookHandler(150, pageHandle);
    EXPECT_EQ(listener.heard, 0) << "muted while each page was written";
    ASSERT_TRUE(boxes[0]->listeners.count(12));
    EXPECT_EQ(boxes[0]->listeners.at(12).size(), 1u) << "the listener is back";
    noteThePassPlate(nullptr);
    EXPECT_EQ(listener.heard, 2) << "heard again after the export";
    removeItemListener(*boxes[0], 12, &listener);
}

// A colour of a model without a road of its own into CMYK (HSB) prints in a CMYK job by its
// screen colour, not as white; a colour at shade 0 stays white.
TEST_F(CompositeColoursTest, AnHsbColourPrintsInACmykJob) {
    ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
    const int16_t red = processColour("Hue Red", kHsbModel, {0, 0xFFFF, 0xFFFF});
    boxes[0]->backgroundColour = red;
    boxes[2]->backgroundColour = red;
    boxes[2]->backgroundShade = 0;
    const std::string file = print(kCmykJob);
    uint16_t rgb[4] = {}, cmyk[4] = {};
    ASSERT_TRUE(componentsInModel(table, red, kFixedOne, kRgbModel, rgb));
    convertColourValue(kRgbModel, rgb, kCmykModel, cmyk, 1);
    ASSERT_GT(cmyk[1], 0x8000) << "red has magenta";
    const size_t firstBox = file.find(" gOutRect fill\n");
    ASSERT_NE(firstBox, std::string::npos);
    const size_t set = file.rfind(" gCmyk\n", firstBox);
    ASSERT_NE(set, std::string::npos);
    EXPECT_NE(file.substr(file.rfind('\n', set) + 1, set - file.rfind('\n', set) - 1), "0 0 0 0");
    const auto units = pageUnits();
    EXPECT_GT(units[1], 3.25 + 0.5) << "the red box adds magenta";
    EXPECT_EQ(file.find("\n0 0 0 0 gCmyk\n"), file.rfind("\n0 0 0 0 gCmyk\n")) << "shade 0 white once";
    EXPECT_NE(file.find("\n0 0 0 0 gCmyk\n"), std::string::npos);
}

// Lab colours convert with the program's curves (loaded at its start-up): greys of any
// lightness come out neutral in RGB and CMYK and keep their lightness, colours keep their
// hue. (Without the curves Lab had no conversion at all: RGB came back black and CMYK as
// whatever the buffers held.)
TEST_F(CompositeColoursTest, LabGreysAndColoursConvertToTheirRgbAndCmyk) {
    // Without the curves a conversion answers nothing, and leaves the value as it was
    // (an earlier test may have loaded them).
    disposeColourCurves();
    uint16_t neutral[3] = {0x8000, 0x8000, 0x8000}, out[4] = {0x1234, 0x1234, 0x1234, 0x1234};
    convertColourValue(kLabModel, neutral, kCmykModel, out, 1);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[3], 0x1234);
    ASSERT_EQ(loadColourTables(), noErr);
    struct Case {
        double L, a, b;
        const char* why;
    } cases[] = {
        {0, 0, 0, "black"}, {25, 0, 0, "a dark grey"}, {50, 0, 0, "L 50"}, {75, 0, 0, "a light grey"},
        {100, 0, 0, "white"}, {60, 40, 20, "a warm red"}, {55, 0, -30, "a blue"}, {70, -50, 60, "a green"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const uint16_t lab[3] = {uint16_t(std::lround(c.L / 100 * 65535)), uint16_t(32768 + std::lround(c.a * 256)),
                                 uint16_t(32768 + std::lround(c.b * 256))};
        uint16_t rgb[3] = {}, cmyk[4] = {}, back[3] = {}, gridCmyk[4] = {};
        convertColourValue(kLabModel, lab, kRgbModel, rgb, 1);
        convertColourValue(kLabModel, lab, kCmykModel, cmyk, 1);
        convertColourValue(kRgbModel, rgb, kLabModel, back, 1);
        convertColourValue(kRgbModel, rgb, kCmykModel, gridCmyk, 1);
        // The RGB value keeps the lightness; in range, its colour too.
        EXPECT_NEAR(back[0] / 655.35, c.L, 1.0);
        if (c.a == 0 && c.b == 0) {
            EXPECT_LE(std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]}), 8) << "neutral RGB";
            EXPECT_LE(std::max({cmyk[0], cmyk[1], cmyk[2]}) - std::min({cmyk[0], cmyk[1], cmyk[2]}), 257)
                << "neutral CMYK";
            EXPECT_NEAR((back[1] - 32768) / 256.0, 0, 1.0);
            EXPECT_NEAR((back[2] - 32768) / 256.0, 0, 1.0);
        } else {
            EXPECT_NEAR((back[1] - 32768) / 256.0, c.a, 3.0);
            EXPECT_NEAR((back[2] - 32768) / 256.0, c.b, 3.0);
        }
        // CMYK is the RGB value's through the grid.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(cmyk[i], gridCmyk[i], 257) << i;
    }
    // L 50 in the jobs: a middle grey in RGB, neutral inks in CMYK.
    boxes[0]->backgroundColour = processColour("Lab Grey", kLabModel, {0x8000, 0x8000, 0x8000});
    const auto written = [](const std::string& file) {
        const size_t box = file.find(" gOutRect fill\n");
        const size_t end = file.rfind('\n', box);
        return box == std::string::npos ? std::string() : file.substr(file.rfind('\n', end - 1) + 1, end - file.rfind('\n', end - 1) - 1);
    };
    EXPECT_EQ(written(print(kRgbJob)).substr(0, 5), ".466 ");
    const std::string cmykSet = written(print(kCmykJob));
    EXPECT_EQ(cmykSet.substr(0, 15), ".247 .247 .247 ") << cmykSet;
    EXPECT_NE(cmykSet.find(" gCmyk"), std::string::npos);
}

// A spot colour printed as process in an RGB job goes as its one ink with its CMYK
// equivalent (a device's separations would give it its own plate); Ghostscript puts the
// CMYK at the shade on the page.
TEST_F(CompositeColoursTest, ASpotPrintedAsProcessInAnRgbJobIsAnInkColour) {
    for (int i = 0; i < 4; ++i) boxes[size_t(i)]->backgroundColour = -1;
    const std::string file = print(kRgbJob, kOutputSpotsAsProcess);
    EXPECT_NE(file.find("\n.500 1.000 [ [ 0 .500 1.000 0 ] ] [ (Spot Orange) ] gInkColour\n"), std::string::npos)
        << file.substr(file.find("%%EndSetup"));
    EXPECT_EQ(file.find(" gSpot\n"), std::string::npos);
    // Half of the box's half magenta and full yellow over its 5 units.
    EXPECT_EQ(pageUnits(), (std::array<double, 4>{0, 1.25, 2.5, 0}));
}

// Hook 786's answer (the space at +8, the model out at +16): the print kind's space in the
// model given, the display in RGB as without modules.
uint32_t gPrintSpaceModel = 0;
int32_t onColourSpaceModel(void* block) {
    auto* bytes = static_cast<uint8_t*>(block);
    uint32_t space = 0;
    std::memcpy(&space, bytes + 8, 4);
    const uint32_t model = space == kPrintKindCode ? gPrintSpaceModel : space == kDisplayColourSpace ? kRgbModel : 0;
    if (model) std::memcpy(bytes + 16, &model, 4);
    return 0;
}

// Colour-managed output (settings bit 14) writes the colours in the model of the job's
// output colour space: CMYK and RGB after their mode line, Lab as Lab values with spot
// colours by name over their Lab alternate; Ghostscript renders a Lab grey neutral.
TEST_F(CompositeColoursTest, ColourManagedJobsWriteTheOutputSpacesModel) {
    ASSERT_EQ(loadColourTables(), noErr);
    const uint32_t managed = kCmykJob | kOptionsColourManaged;
    std::string file = print(managed);
    EXPECT_NE(file.find("\ngComposite\n"), std::string::npos) << "without a module: CMYK";
    EXPECT_NE(file.find("\n1.000 0 0 0 gCmyk\n"), std::string::npos);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookColourSpaceModel, onColourSpaceModel, 1, 900, &handle), 0);
    struct Unregister {
        uint16_t handle;
        ~Unregister() {
            unregisterHookHandler(kHookColourSpaceModel, handle);
            gPrintSpaceModel = 0;
        }
    } unregister{handle};
    gPrintSpaceModel = kRgbModel;
    file = print(managed);
    EXPECT_NE(file.find("\ngCompositeColour\n"), std::string::npos);
    EXPECT_NE(file.find(" gRgb\n"), std::string::npos);
    EXPECT_NE(file.find("(Spot Orange) gSpotRgb\n"), std::string::npos);
    EXPECT_EQ(file.find(" gCmyk\n"), std::string::npos);

    boxes[0]->backgroundColour = processColour("Lab Grey", kLabModel, {0x8000, 0x8000, 0x8000});
    gPrintSpaceModel = kLabModel;
    file = print(managed);
    EXPECT_NE(file.find("\n.500 .500 .500 gLab\n"), std::string::npos) << "L 50, a and b none";
    EXPECT_NE(file.find(" ] (Spot Orange) gSpotLab\n"), std::string::npos);
    EXPECT_EQ(file.find(" gCmyk\n"), std::string::npos);
    EXPECT_EQ(file.find(" gRgb\n"), std::string::npos);
    // The grey box's middle as Ghostscript renders it: neutral, at L 50's sRGB grey (119).
    const Pixels page = renderWithGhostscript(dir.pathOf("composite.ps"), 36);
    ASSERT_GT(page.width, 0);
    const int32_t x = 54 / 2, y = 90 / 2;  // the first box, 72 to 108 across, 72 to 108 down
    const uint32_t p = page.rgb[size_t(y) * size_t(page.width) + size_t(x)];
    const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    EXPECT_NEAR(r, 119, 6);
    EXPECT_NEAR(g, r, 3);
    EXPECT_NEAR(b, r, 3);
}

namespace {

// The EPS options' spreads bit, as it sets the file's print flags, says whether the page's
// whole spread goes: both pages side by side in the bounding box and the title's range,
// and what lies on the second page drawn inside the box. The print settings' own spreads
// bit does not.
TEST_F(EpsExportTest, TheSpreadsOptionExportsTheWholeSpread) {
    const ColourModelsRunning models;
    giveSpreads(doc.record(), {1}, {2});
    ASSERT_TRUE(addBuiltInColours(colourListOf(colourTableOfDocument(doc.record().documentIndex))->list()));
    addFilledBox(doc);
    // A second box on the spread's second page, 664 to 764 points from the first page's edge.
    PictureBoxItem* second = addBox(doc);
    ASSERT_TRUE(second);
    second->outline[1] = 700 << 16;
    second->outline[3] = 800 << 16;
    const struct {
        uint32_t epsFlags, printFlags;
        const char *box, *title;
        int right;  // of what is drawn
    } cases[] = {
        {kEpsSpreadsFlag, 0, "%%BoundingBox: 0 0 1224 792 \n", "page 1 to 2\n", 764},
        {0, kOutputSpreads, "%%BoundingBox: 0 0 612 792 \n", "page 1\n", 288},
    };
    for (const auto& c : cases)
        for (const int16_t plates : {int16_t(0), int16_t(2)}) {
            SCOPED_TRACE(testing::Message() << "flags " << c.epsFlags << ", plate mode " << plates);
            gEpsFlags = c.epsFlags;
            gExtraFlags = c.printFlags;
            gPlateMode = plates;
            const int32_t result = runKindForDocument(kEpsKindCode, doc.id());
            gEpsFlags = gExtraFlags = 0;
            gPlateMode = 0;
            ASSERT_EQ(result, 0);
            const std::string file = readFile(gPath);
            EXPECT_NE(file.find(c.box), std::string::npos) << file.substr(0, 600);
            EXPECT_NE(file.find(c.title), std::string::npos) << file.substr(0, 600);
            // The composite and each plate are one page each: the spread's pages on one sheet.
            const size_t sections = 1 + plateLines(file).size();
            size_t pages = 0;
            for (size_t at = file.find("\n%%Page: "); at != std::string::npos; at = file.find("\n%%Page: ", at + 1)) ++pages;
            EXPECT_EQ(pages, sections);
            EXPECT_EQ(file.find("\n%%Page: 2 "), std::string::npos);
            const std::string composite = dir.pathOf("composite.eps");
            std::ofstream(composite, std::ios::binary) << file.substr(0, file.find("%%EOF\n") + 6);
            const std::vector<int> drawn = drawnBox(composite);
            ASSERT_EQ(drawn.size(), 4u);
            EXPECT_NEAR(drawn[0], 72, 1);
            EXPECT_NEAR(drawn[2], c.right, 1);
        }
}

}  // namespace

namespace {

// An EPS file holds its pictures whatever the print settings' picture output says: the
// export writes every picture in full (a placed EPS picture's own PostScript), never its
// placeholder.
TEST_F(EpsExportTest, AnEpsFileHoldsItsPicturesWhateverThePictureOutputMode) {
    const std::string art = dir.pathOf("art.eps");
    PictureBoxItem* box = placeStrokeEps(art);
    ASSERT_TRUE(box);
    gPreviewKind = 0;
    for (const uint32_t mode : {0u, kOutputPictureProxies, 2u << 22, 3u << 22}) {
        SCOPED_TRACE(mode);
        gClearedFlags = kOutputPictureModeMask;
        gExtraFlags = mode;
        const int32_t result = runKindForDocument(kEpsKindCode, doc.id());
        gClearedFlags = gExtraFlags = 0;
        ASSERT_EQ(result, 0);
        const std::string file = readFile(gPath);
        const size_t first = file.find("%%BeginDocument: ");
        EXPECT_NE(first, std::string::npos) << file.substr(file.find("%%EndPageSetup"), 600);
        EXPECT_EQ(file.find("%%BeginDocument: ", first + 1), std::string::npos);
        EXPECT_EQ(runGhostscriptFile(gPath).status, 0);
    }
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
}

}  // namespace

namespace {

struct PictureFileHeard {
    std::string name, folder;
    uint32_t type = 0;
    const void* item = nullptr;
};
std::vector<PictureFileHeard> gFilesHeard;
std::vector<int16_t> gWriteRequests;
std::vector<std::pair<int32_t, const void*>> gColourStates;  // the top state's kind and item
uint8_t gModuleWrites = 0;
int32_t gSecondModuleCalls = 0;

// Before a picture's file is written, modules hear of it (hook 98: its name, folder, type
// and item) and may write the picture themselves (hook 307, request 2): the first module
// that answers ends the calls and the program writes nothing of the picture; a picture no
// module writes goes out as before. While the picture is written the item's colour state
// (kind 2) is on the colour state stack, and taken off after.
TEST_F(EpsExportTest, ModulesMayWriteAPicturesFileThemselves) {
    const std::string art = dir.pathOf("art.eps");
    PictureBoxItem* box = placeStrokeEps(art);
    ASSERT_TRUE(box);
    // The colour state stack, as the program makes it at its start.
    ASSERT_EQ(initColourStateStack(), 0);
    uint16_t told = 0, first = 0, second = 0;
    registerHookHandler(kHookPictureFile, [](void* data) {
        PictureFileHookBlock block;
        std::memcpy(&block, data, sizeof block);
        gFilesHeard.push_back({std::string(block.name, strnlen(block.name, sizeof block.name)),
                               std::string(StringRefText(block.folder)), block.fileType, ObjectFromRef(block.item)});
        return int32_t(0);
    }, 1, 900, &told);
    registerHookHandler(kHookPictureColours, [](void* data) {
        auto* block = static_cast<PictureColoursHookBlock*>(data);
        gWriteRequests.push_back(block->request);
        ColourStateRecord top;
        if (block->request == kPictureWriteRequest && colourStateStack(kColourStateTop, &top)) {
            ItemColourState state;
            std::memcpy(static_cast<void*>(&state), &top, sizeof state);
            if (state.code == kItemColourStateCode) gColourStates.push_back({state.value, ObjectFromRef(state.item)});
        }
        if (block->request == kPictureWriteRequest && gModuleWrites) {
            psWriteLine("% the module's picture");
            block->handled = 1;
        }
        return int32_t(0);
    }, 1, 800, &first);
    registerHookHandler(kHookPictureColours, [](void* data) {
        if (static_cast<PictureColoursHookBlock*>(data)->request == kPictureWriteRequest) ++gSecondModuleCalls;
        return int32_t(0);
    }, 1, 900, &second);
    gPreviewKind = 0;
    for (const uint8_t writes : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(writes));
        gFilesHeard.clear();
        gWriteRequests.clear();
        gColourStates.clear();
        gSecondModuleCalls = 0;
        gModuleWrites = writes;
        ColourStateRecord top;
        const int32_t depth = colourStateStack(kColourStateTop, &top) ? top.level : 0;
        ASSERT_EQ(depth, 0);
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        EXPECT_EQ(colourStateStack(kColourStateTop, &top) ? top.level : 0, depth);
        EXPECT_EQ(gColourStates, (std::vector<std::pair<int32_t, const void*>>{{2, box}}));
        const std::string file = readFile(gPath);
        const bool moduleWrote = writes != 0;
        EXPECT_EQ(file.find("% the module's picture\n") != std::string::npos, moduleWrote);
        EXPECT_EQ(file.find("%%BeginDocument: ") != std::string::npos, !moduleWrote);
        const size_t writeAsks = size_t(std::count(gWriteRequests.begin(), gWriteRequests.end(), kPictureWriteRequest));
        EXPECT_EQ(writeAsks, 1u);
        EXPECT_EQ(gSecondModuleCalls, writes ? 0 : 1) << "the first answer ends the calls";
        ASSERT_EQ(gFilesHeard.size(), 1u);
        EXPECT_EQ(gFilesHeard[0].name, "art.eps");
        EXPECT_EQ(gFilesHeard[0].folder + "/art.eps", art);
        EXPECT_EQ(gFilesHeard[0].type, kEpsfFileType);
        EXPECT_EQ(gFilesHeard[0].item, box);
        EXPECT_EQ(runGhostscriptFile(gPath).status, 0);
    }
    unregisterHookHandler(kHookPictureColours, second);
    unregisterHookHandler(kHookPictureColours, first);
    unregisterHookHandler(kHookPictureFile, told);
    disposeColourStateStack();
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
}

}  // namespace

namespace {

// A filled box on a spread, across from left to right and down from top to bottom (points).
void addBoxOn(SpreadRecord* spread, int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ASSERT_NE(spread, nullptr);
    auto* box = new PictureBoxItem;
    box->shapeCode = 5;
    box->backgroundColour = 5;
    box->backgroundShade = box->backgroundOpacity = 0x10000;
    const Fixed corners[] = {top << 16, left << 16, bottom << 16, right << 16};
    std::copy(std::begin(corners), std::end(corners), box->outline);
    box->documentId = spread->documentId;
    registerItemId(box, spread->documentId, id);
    spread->appendItem(box);
}

// The EPS of the master page the layout's view shows: the master's items alone, on the
// master page's (or master spread's) area.
class EpsMasterTest : public EpsExportTest {
protected:
    void SetUp() override {
        EpsExportTest::SetUp();
        models = std::make_unique<ColourModelsRunning>();
        ASSERT_TRUE(addBuiltInColours(colourListOf(colourTableOfDocument(doc.record().documentIndex))->list()));
        // The layout's view comes with its project.
        doc.record().project = &project;
        view = findDocumentView(&doc.record());
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        showMaster(0);
        gEpsFlags = 0;
        doc.record().project = nullptr;
        models.reset();
        EpsExportTest::TearDown();
    }
    void showMaster(int16_t master) {
        if (!view) return;
        view->showingMaster = master != 0;
        view->masterPage = master;
    }
    // The drawn box of the exported file and its bounding-box comment.
    void exportAndRead(std::vector<int>* drawn, std::string* file) {
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        *file = readFile(gPath);
        *drawn = drawnBox(gPath);
    }
    std::unique_ptr<ColourModelsRunning> models;
    ProjectObject project{nullptr, 7};
    LayoutView* view = nullptr;
};

std::string commentLine(const std::string& file, const std::string& start) {
    const size_t at = file.find("\n" + start);
    if (at == std::string::npos) return {};
    return file.substr(at + 1, file.find('\n', at + 1) - at - 1);
}

// A master page's box that the document page lacks is what the EPS of the shown master
// holds, and the document page's box is not; with the document pages shown again the page's
// box alone. The page comment and the file name carry the master's name.
TEST_F(EpsMasterTest, TheShownMastersItemsAloneAreExported) {
    // Master: 108-324 across the spread, 72-216 down; page: 400-500 across, 400-600 down.
    addBoxOn(spreadRecordAt(doc.record(), 1), 1, 108, 72, 324, 216);
    addBoxOn(documentSpreadAt(doc.record(), 1), 2, 400, 400, 500, 600);
    // The master's name is its label.
    Handle name = HandleNewClear(sizeof(ItemNameRecord));
    HandleAs<ItemNameRecord>(name)->length = 8;
    std::strncpy(HandleAs<ItemNameRecord>(name)->text, "A-Master", sizeof HandleAs<ItemNameRecord>(name)->text);
    spreadRecordAt(doc.record(), 1)->tags().set(kItemNameTag, 0, name);
    static std::string offered;
    setEpsSetUpRunner([](EpsSetUpJob& job, std::string* path) {
        offered = job.defaultFileName();
        return chooseFile(job, path);
    });
    ASSERT_EQ(setDocumentName(doc.record(), String("Flyer")), 0);
    struct Case {
        int16_t master;
        std::vector<int> drawn;  // left, bottom, right, top: the page starts 36 pt into its spread
        std::string fileName, pageComment;
    } cases[] = {
        {1, {72, 576, 288, 720}, "Flyer_A-Master.eps", "%%Page: A-Master 1"},
        {0, {364, 192, 464, 392}, "Flyer_1.eps", "%%Page: 1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master);
        showMaster(c.master);
        std::vector<int> drawn;
        std::string file;
        ASSERT_NO_FATAL_FAILURE(exportAndRead(&drawn, &file));
        ASSERT_EQ(drawn.size(), 4u) << file.substr(0, 2000);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], c.drawn[i], 1) << i;
        EXPECT_EQ(commentLine(file, "%%BoundingBox:"), "%%BoundingBox: 0 0 612 792 ");
        EXPECT_EQ(commentLine(file, "%%Page:"), c.pageComment);
        EXPECT_NE(commentLine(file, "%%Title:").find("Flyer"), std::string::npos);
        EXPECT_EQ(offered, c.fileName);
        EXPECT_EQ(runGhostscriptFile(gPath).status, 0);
    }
}

// A master spread of two pages with the spreads option: both master pages side by side
// in one page section, the box on the right master page where that page puts it; the
// plates of a DCS export come from the master's items as a page's do.
TEST_F(EpsMasterTest, AMasterSpreadWithTheSpreadsOption) {
    giveSpreads(doc.record(), {2}, {1, 1});
    // 36 pt margin, 612 pt pages: the right master page begins 648 across its spread.
    addBoxOn(spreadRecordAt(doc.record(), 1), 1, 748, 72, 848, 216);
    addBoxOn(documentSpreadAt(doc.record(), 1), 2, 100, 400, 200, 600);
    showMaster(1);
    gEpsFlags = kEpsSpreadsFlag;
    std::vector<int> drawn;
    std::string file;
    ASSERT_NO_FATAL_FAILURE(exportAndRead(&drawn, &file));
    EXPECT_EQ(commentLine(file, "%%BoundingBox:"), "%%BoundingBox: 0 0 1224 792 ");
    EXPECT_NE(commentLine(file, "%%Title:").find("page 1 to 2"), std::string::npos) << commentLine(file, "%%Title:");
    ASSERT_EQ(drawn.size(), 4u) << file.substr(0, 2000);
    const int want[] = {712, 576, 812, 720};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], want[i], 1) << i;
    // Plates inside the file: the master's one colour gives the plates a page of it would.
    gPlateMode = 2;
    ASSERT_NO_FATAL_FAILURE(exportAndRead(&drawn, &file));
    gPlateMode = 0;
    EXPECT_FALSE(plateLines(file).empty()) << file.substr(0, 3000);
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], want[i], 1) << i;
}

// With marks on, the page information line of a shown master page's EPS names the master:
// on a two-page master spread the left or right master text, then the master's name; with
// the spreads option the spread's first master page.
TEST_F(EpsMasterTest, ThePageInformationLineNamesTheMasterPage) {
    giveSpreads(doc.record(), {2}, {1, 1});
    Handle name = HandleNewClear(sizeof(ItemNameRecord));
    HandleAs<ItemNameRecord>(name)->length = 8;
    std::strncpy(HandleAs<ItemNameRecord>(name)->text, "A-Master", sizeof HandleAs<ItemNameRecord>(name)->text);
    spreadRecordAt(doc.record(), 1)->tags().set(kItemNameTag, 0, name);
    static std::vector<std::string> lines;
    lines.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPageInformation, [](void* block) {
        const auto* buffer = static_cast<const uint8_t*>(block);
        lines.emplace_back(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    static int16_t asked = 0;
    setEpsSetUpRunner([](EpsSetUpJob& job, std::string* path) {
        job.setEpsPage(asked);
        return chooseFile(job, path);
    });
    const std::string left = InterfaceStringText(317) + "A-Master", right = InterfaceStringText(318) + "A-Master";
    struct Case {
        bool master;
        int16_t page;
        uint32_t epsFlags;
        std::string label;
    } cases[] = {
        {true, 1, 0, left},
        {true, 2, 0, right},
        {true, 2, kEpsSpreadsFlag, left},
        {false, 1, 0, "1"},
    };
    gExtraFlags = 0x200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + (c.epsFlags ? " spreads" : ""));
        showMaster(c.master ? 1 : 0);
        asked = c.page;
        gEpsFlags = c.epsFlags;
        lines.clear();
        ASSERT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        ASSERT_EQ(lines.size(), 1u);
        const std::string page = InterfaceStringText(kPageInformationPageText) + c.label;
        ASSERT_GE(lines[0].size(), page.size());
        EXPECT_EQ(lines[0].substr(lines[0].size() - page.size()), page) << lines[0];
        EXPECT_EQ(runGhostscriptFile(gPath).status, 0);
    }
    gExtraFlags = 0;
    unregisterHookHandler(kHookPageInformation, handle);
}

// A page the layout does not have refuses the export and writes no file: the largest page
// number of either set, and a master shown in a layout without master pages.
TEST_F(EpsMasterTest, APageTheLayoutLacksRefusesTheExport) {
    static int16_t asked = 0;
    setEpsSetUpRunner([](EpsSetUpJob& job, std::string* path) {
        if (asked) job.setEpsPage(asked);
        return chooseFile(job, path);
    });
    struct Case {
        const char* why;
        bool masters;
        int16_t master, page;
    } cases[] = {
        {"the largest document page", true, 0, INT16_MAX},
        {"the largest master page", true, 1, INT16_MAX},
        {"a master of a layout without masters", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.masters) giveSpreads(doc.record(), {1}, {1, 1});
        else giveSpreads(doc.record(), {}, {1, 1});
        showMaster(c.master);
        asked = c.page;
        std::filesystem::remove(gPath);
        EXPECT_NE(runKindForDocument(kEpsKindCode, doc.id()), 0);
        EXPECT_FALSE(std::filesystem::exists(gPath));
    }
    asked = 0;
}

}  // namespace
