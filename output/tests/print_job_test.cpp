// The pages a job prints (lists, filters, checks, sheet order with copies), the document
// begin and end of the PostScript job in each of their branches run by Ghostscript, and
// the print kind printing a layout to a PostScript file or a printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "document/document_operations.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/device_sheet_output.h"
#include "output/item_output_data.h"
#include "output/job_colours.h"
#include "output/output_pass_pieces.h"
#include "document/view_registry.h"
#include "toolbox/raster.h"
#include "toolbox/print_record.h"
#include "output/output_error.h"
#include "output/output_requests.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "output/output_passes.h"
#include "output/page_list.h"
#include "output/postscript_job.h"
#include "output/print_command_job.h"
#include "output/printer_connection.h"
#include "output/page_range.h"
#include "output/print_settings.h"
#include "output/sheet_placement.h"
#include "output/tests/output_call_watch.h"
#include "output/tests/postscript_job_fixture.h"
#include "output/sheet_output.h"
#include "output/ps_stream.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/run_kind.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "resources/tests/program_resources.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/picture_box_item.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "items/render_devices.h"
#include "text/stories/format_records.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/print_device.h"
#include "toolbox/render_canvas.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A rectangle on the page: the sheets draw, and the pre-scan counts, only the items whose
// outlines meet a page.
void placeOnPage(ItemObject* item) {
    item->shapeCode = 5;
    const Fixed corners[] = {100 * kFixedOne, 100 * kFixedOne, 200 * kFixedOne, 200 * kFixedOne};
    std::copy(std::begin(corners), std::end(corners), item->outline);
}


Handle sheetsOf(std::vector<std::pair<int32_t, int32_t>> ranges) {
    Handle list = HandleNewClear(int32_t(ranges.size() * sizeof(SheetRange)));
    for (size_t i = 0; i < ranges.size(); ++i) {
        SheetRange range{};
        range.first = ranges[i].first;
        range.last = ranges[i].second;
        std::memcpy(*list + i * sizeof range, &range, sizeof range);
    }
    return list;
}

// The code a page-list check answers (0 when it accepts the list).
int32_t checkCode(Handle list, Handle sheets) {
    try {
        validatePageList(list, sheets);
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), kOutputBadPageList);
        return e.info().line;
    }
    return 0;
}

TEST(PageList, EntriesAreBuiltInRangeAndFilteredByOddAndEven) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1, 1, 1, 1});
    const int32_t id = doc.record().documentId;
    struct Range {
        int16_t first, last;
        std::vector<int16_t> want;
    };
    for (const Range& r : std::vector<Range>{{1, 4, {1, 2, 3, 4}}, {0, 5, {1, 2, 3, 4}}, {3, 2, {3, 4}}, {2, 3, {2, 3}}, {4, 4, {4}}}) {
        Handle list = buildPageEntries(id, r.first, r.last, false);
        EXPECT_EQ(pagesOf(list), r.want) << r.first << " to " << r.last;
        HandleDispose(list);
    }
    Handle masters = buildPageEntries(id, 1, 32767, true);
    EXPECT_EQ(pagesOf(masters), std::vector<int16_t>{1});
    HandleDispose(masters);

    struct Filter {
        uint32_t flags;
        std::vector<int16_t> want;
    };
    for (const Filter& f : std::vector<Filter>{{0, {1, 2, 3, 4}}, {kPrintOddPages, {1, 3}}, {kPrintEvenPages, {2, 4}}, {0x180, {2, 4}}}) {
        Handle list = buildPageEntries(id, 1, 4, false);
        filterPageEntries(list, f.flags | kPrintCollate);
        EXPECT_EQ(pagesOf(list), f.want) << f.flags;
        HandleDispose(list);
    }
    Handle one = pageListOf(id, {3});
    filterPageEntries(one, kPrintEvenPages);
    EXPECT_EQ(pageEntryCount(one), 0) << "nothing left";
    HandleDispose(one);
}

TEST(PageList, EachCheckHasItsCode) {
    ScopedTestDocument doc, other;
    giveSpreads(doc.record(), {1}, {1, 1, 1});
    giveSpreads(other.record(), {1}, {1});
    const int32_t id = doc.record().documentId;
    struct Case {
        const char* why;
        std::vector<int16_t> pages;
        std::vector<std::pair<int32_t, int32_t>> sheets;
        bool sheetList;
        int32_t want;
    };
    const Case cases[] = {
        {"a good list", {1, 2, 3}, {}, false, 0},
        {"page 0", {0}, {}, false, kPageNumberOutOfRange},
        {"past the last page", {4}, {}, false, kPageNumberOutOfRange},
        {"the largest page number", {32767}, {}, false, kPageNumberOutOfRange},
        {"a sheet list ending at the last entry", {1, 2, 3}, {{0, 1}, {2, 2}}, true, 0},
        {"a sheet list one past the entries", {1, 2, 3}, {{0, 3}}, true, kBadSheetRange},
        {"a reversed range", {1, 2, 3}, {{2, 1}}, true, kBadSheetRange},
        {"a negative start", {1, 2, 3}, {{-1, 1}}, true, kBadSheetRange},
        {"an empty sheet list", {1, 2, 3}, {}, true, kNoSheetRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle list = pageListOf(id, c.pages);
        Handle sheets = c.sheetList ? sheetsOf(c.sheets) : nullptr;
        EXPECT_EQ(checkCode(list, sheets), c.want);
        HandleDispose(list);
        if (sheets) HandleDispose(sheets);
    }
    EXPECT_EQ(checkCode(nullptr, nullptr), kNoPageList);
    Handle closed = pageListOf(id + 1000, {1});
    EXPECT_EQ(checkCode(closed, nullptr), kPageDocumentNotOpen);
    HandleDispose(closed);
    Handle two = pageListOf(id, {1});
    HandleResize(two, 2 * int32_t(sizeof(PageRef)));
    PageRef ref;
    ref.documentId = other.record().documentId;
    ref.page = 1;
    ref.master = 0;
    ref.reserved = 0;
    std::memcpy(*two + sizeof ref, &ref, sizeof ref);
    EXPECT_EQ(checkCode(two, nullptr), kPagesOfSeveralDocuments);
    HandleDispose(two);
}

TEST(PageList, SheetsComeInOrderOncePerCopy) {
    ScopedTestDocument doc;
    // Spread 1 holds page 1, spread 2 pages 2 and 3 side by side.
    giveSpreads(doc.record(), {1}, {1, 2});
    const int32_t id = doc.record().documentId;
    Handle list = pageListOf(id, {1, 2, 3});
    auto order = [&](uint32_t flags, int32_t copies, Handle sheets = nullptr) {
        std::vector<std::string> out;
        for (const SheetRun& s : sheetOrder(list, sheets, flags, copies))
            out.push_back(std::to_string(s.first) + "-" + std::to_string(s.last) + "#" + std::to_string(s.copy));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(order(0, 1), (V{"0-0#1", "1-1#1", "2-2#1"}));
    EXPECT_EQ(order(kPrintReverse, 1), (V{"2-2#1", "1-1#1", "0-0#1"}));
    EXPECT_EQ(order(kPrintSpreadsAsSheets, 1), (V{"0-0#1", "1-2#1"}));
    EXPECT_EQ(order(kPrintSpreadsAsSheets | kPrintReverse, 1), (V{"1-2#1", "0-0#1"})) << "sheets (2-3) then (1)";
    EXPECT_EQ(countOutputPages(list, nullptr, kPrintSpreadsAsSheets, 3), 6);
    Handle two = pageListOf(id, {1, 2});
    std::swap(list, two);
    EXPECT_EQ(order(kPrintCollate, 3), (V{"0-0#3", "1-1#3", "0-0#2", "1-1#2", "0-0#1", "1-1#1"})) << "A B A B A B";
    EXPECT_EQ(order(0, 3), (V{"0-0#3", "0-0#2", "0-0#1", "1-1#3", "1-1#2", "1-1#1"})) << "A A A B B B";
    EXPECT_TRUE(order(0, 0).empty()) << "no copies, nothing printed";
    EXPECT_EQ(countOutputPages(list, nullptr, 0, 0), 0);
    std::swap(list, two);
    Handle sheets = sheetsOf({{0, 1}, {2, 2}});
    EXPECT_EQ(order(kPrintReverse, 1, sheets), (V{"0-1#1", "2-2#1"})) << "a sheet list keeps its own order";
    HandleDispose(sheets);
    HandleDispose(two);
    // A range start inside a spread starts a sheet of its own.
    PageRef third;
    std::memcpy(&third, *list + 2 * sizeof third, sizeof third);
    third.reserved = 1;
    std::memcpy(*list + 2 * sizeof third, &third, sizeof third);
    EXPECT_EQ(order(kPrintSpreadsAsSheets, 1), (V{"0-0#1", "1-1#1", "2-2#1"}));
    HandleDispose(list);
}

TEST(OutputErrorResult, EachCategoryHasItsModuleCode) {
    struct Case {
        int32_t category, status, want;
    };
    const Case cases[] = {
        {kOutputNotAccepted, 0, -50}, {kOutputNoMatch, 5, 63},           {kOutputCancelledOrFailed, -27, 32767},
        {kOutputCancelledOrFailed, 32767, 32767}, {kOutputCancelledOrFailed, 1, 63}, {kOutputCancelledOrFailed, -4101, 63},
        {kOutputCancelledOrFailed, 9, 12}, {kOutputMissingObject, 0, 12}, {kOutputCannotBuild, 0, 12},
        {kOutputBadPageList, 0, 12}, {0, 0, 12},  {99, 0, 12},
    };
    for (const Case& c : cases) EXPECT_EQ(outputErrorResultCode(c.category, c.status), c.want) << c.category << "/" << c.status;
}

int32_t countOf(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Hook 156 calls and their byte 12, in order.
std::vector<int> gActivity;
int32_t watchActivity(void* block) {
    gActivity.push_back(static_cast<const OutputActivityBlock*>(block)->writing);
    return 0;
}

class PostScriptDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        outputErrorWord() = 0;
        gActivity.clear();
        ASSERT_EQ(registerHookHandler(kHookOutputActivity, watchActivity, 1, 100, &handle_), 0);
        giveSpreads(doc.record(), {1}, {1, 1, 1});
    }
    void TearDown() override {
        unregisterHookHandler(kHookOutputActivity, handle_);
        stopHookBus();
    }
    // The document of the set-up over pages 1 to 3, written into a file.
    std::string write(const PostScriptJobSetup& setup, std::vector<int16_t> pages = {1, 2, 3}) {
        return writeJobFile(doc.record().documentId, pages, setup, dir.pathOf("job.ps"), &range);
    }
    ProgramResources resources;
    ScopedTestDocument doc;
    TempFolder dir;
    std::string range;

private:
    uint16_t handle_ = 0;
};

TEST_F(PostScriptDocumentTest, EachBranchOfTheBeginAndEndRunsInGhostscript) {
    struct Case {
        const char* why;
        void (*change)(PostScriptJobSetup&);
        const char* has;      // a text the document holds
        const char* hasNot;   // and one it does not
    };
    const Case cases[] = {
        {"turned across the paper: a quarter turn, the frame across", [](PostScriptJobSetup&) {},
         "/gTurnPage {90 rotate} def", "%%BeginProcSet"},
        {"the frame of a turned page lies across the paper, the paper as it lies",
         [](PostScriptJobSetup&) {}, "612.000 792.000 gRequestPageSize\n0 0 792.000 612.000 1.000 1.000 gPageFrame", ""},
        {"upright: no turn", [](PostScriptJobSetup& s) { s.printFlags |= kOutputPortrait; },
         "612.000 792.000 gRequestPageSize\n0 0 612.000 792.000 1.000 1.000 gPageFrame", "rotate"},
        {"three extra turns cancel the one across",
         [](PostScriptJobSetup& s) { s.deviceWord = 3u << 6; }, "/gTurns 0 def\n612.000 792.000 gRequestPageSize", "rotate"},
        {"both flips", [](PostScriptJobSetup& s) { s.printFlags |= kPrintFlipX | kPrintFlipY | kOutputPortrait; },
         "/gFlipPage {-1 1 scale 1 -1 scale } def\n612.000 792.000 gRequestPageSize", "rotate"},
        {"negative", [](PostScriptJobSetup& s) { s.printFlags |= kPrintNegative; }, "/gNegativeDevice true def", ""},
        {"no page-size request", [](PostScriptJobSetup& s) { s.deviceWord = kDeviceNoPageSize; }, "gNoPageSize\n", "gPageDevice\n"},
        {"the page rectangle", [](PostScriptJobSetup& s) {
             s.pageRectangle = true;
             s.pageRect[0] = 10, s.pageRect[1] = 20, s.pageRect[2] = 700, s.pageRect[3] = 500;
         }, "20 10 500 700 1.000 1.000 gPageFrame", ""},
        {"separations", [](PostScriptJobSetup& s) { s.printFlags |= kPrintSeparations; }, "gComposite\n", "gSeparating"},
        {"rgb colour", [](PostScriptJobSetup& s) { s.outputOptions = kOptionsColourOutput | kOptionsRgb; }, "gCompositeColour\n", ""},
        {"colour output", [](PostScriptJobSetup& s) { s.outputOptions = kOptionsColourOutput; }, "/gColourOutput true def\n/gColourImages true def", "gCompositeColour\n"},
        {"compatible pictures", [](PostScriptJobSetup& s) { s.compatibility = 2; }, "/gPictureMode 3 def", ""},
        {"picture mode 1", [](PostScriptJobSetup& s) { s.printFlags |= 1u << 24; }, "/gPictureMode 1 def", ""},
        {"picture mode 2", [](PostScriptJobSetup& s) { s.printFlags |= 2u << 24; }, "/gPictureMode 2 def", ""},
        {"half scale", [](PostScriptJobSetup& s) { s.scale = 0x8000; }, ".120 gSetLineUnit\n2.000 gSetInverse", ""},
        {"rich black, marks and tiles", [](PostScriptJobSetup& s) {
             s.jobNeeds = kJobNeedsRichBlack;
             s.printFlags |= kPrintRichBlack | kPrintMarksMask | kPrintTiles;
             s.thirdOptions = 1u << 22;
         }, "%%BeginResource: procset GalleyTiles 1.0 0", ""},
        {"rich black only", [](PostScriptJobSetup& s) {
             s.jobNeeds = kJobNeedsRichBlack;
             s.printFlags |= kPrintRichBlack;
         }, "GalleyDict /gRichBlack get exec\n", "GalleyMarks"},
        {"the printer's driver writes the header", [](PostScriptJobSetup& s) { s.shortHeader = true; },
         "%%BeginProcSet: GalleyDriver", "%%Trailer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PostScriptJobSetup setup;
        c.change(setup);
        const std::string ps = write(setup);
        EXPECT_NE(ps.find(c.has), std::string::npos) << ps;
        if (*c.hasNot) {
            EXPECT_EQ(ps.find(c.hasNot), std::string::npos);
        }
        EXPECT_EQ(countOf(ps, "%%Page: "), setup.shortHeader ? 0 : 3) << "the driver writes the page comments";
        const GhostscriptRun run = runGhostscriptFile(dir.pathOf("job.ps"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
    }
    EXPECT_EQ(countOf(std::string(std::begin(gActivity), std::end(gActivity)), std::string(1, '\1')), int32_t(std::size(cases)));
}

TEST_F(PostScriptDocumentTest, AnotherKindWritesNoSectionsButStillSignals) {
    PostScriptJobSetup setup;
    setup.outputKind = 4;
    const std::string ps = write(setup, {1});
    EXPECT_NE(ps.find("%%Page: 1 1\n"), std::string::npos) << ps;
    EXPECT_NE(ps.find("gBeginPage\n"), std::string::npos);
    EXPECT_EQ(gActivity, (std::vector<int>{1, 0})) << "hook 156 at the begin and the end";
    EXPECT_EQ(psStreamCount(), 0);
}

TEST_F(PostScriptDocumentTest, ThePageRangeStartsAtOneAndATitleCannotBreakItsLine) {
    doc.record().name.assign("Bad\nshowpage\r(x)");
    write({}, {3, 7, 5});
    EXPECT_EQ(range, "1-7");
    const std::string ps = readFile(dir.pathOf("job.ps"));
    const std::regex title("\n%%Title: ([^\n]*)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ps, m, title));
    EXPECT_NE(m[1].str().find("Badshowpage(x)"), std::string::npos) << m[1].str();
    EXPECT_EQ(ps.find("\nshowpage"), std::string::npos);
    EXPECT_EQ(runGhostscriptFile(dir.pathOf("job.ps")).status, 0);
}

// The print kind: its job through runOutputKind, to a file or a printer.
class PrintKindTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        installPostScriptJobParts();
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
        outputErrorWord() = 0;
        giveSpreads(doc.record(), {1}, {1, 1, 1});
    }
    void TearDown() override {
        setPrintJobChoices(1, 0);
        setPrintTargetDevice(nullptr);
        setPrintToFileTarget("");
        setOutputJobParts({});
        setPrintCodeCalls({});
        stopOutputKinds();
        stopHookBus();
    }
    // A rectangular picture box on the spread: 3 inches wide, 2 tall, 1.5 in and 1 down.
    PictureBoxItem* placePictureBox(int32_t spread) {
        auto* box = new PictureBoxItem;
        box->shapeCode = 5;
        const Fixed corners[] = {72 * kFixedOne, 108 * kFixedOne, 216 * kFixedOne, 324 * kFixedOne};
        std::copy(std::begin(corners), std::end(corners), box->outline);
        box->documentId = doc.record().documentId;
        registerItemId(box, doc.record().documentId, 1);
        documentSpreadAt(doc.record(), spread)->appendItem(box);
        return box;
    }
    // A print job to a file that held "old", each alert answered as given: the job's
    // result and the alerts shown.
    int32_t printAnswering(const std::string& path, int16_t answer, std::vector<int32_t>* alerts) {
        std::ofstream(path) << "old";
        alerts->clear();
        AlertLogClear();
        AlertSetResponder([alerts, answer](const AlertRecord& a) {
            alerts->push_back(a.alertId);
            return answer;
        });
        setPrintToFileTarget(path);
        return runKindForDocument(kPrintKindCode, doc.record().documentId);
    }
    // A print job of the one page, chosen as the print dialog chooses pages, to the file,
    // each alert answered 1: how often the alert was shown. The job prints that page.
    int printPageAsking(int16_t page, const std::string& path, int32_t alertId) {
        static std::string chosenPath;
        static int16_t chosenPage;
        chosenPath = path, chosenPage = page;
        setPrintSetUpRunner([](PrintCommandJob& choices) {
            Handle list = HandleNewClear(int32_t(sizeof(PageRangeHead) + sizeof(PageRangeEntry)));
            const PageRangeHead head{1, 0};
            const PageRangeEntry only{chosenPage, chosenPage};
            std::memcpy(*list, &head, sizeof head);
            std::memcpy(*list + sizeof head, &only, sizeof only);
            choices.setPageRanges(list);
            HandleDispose(list);
            choices.outputPath = chosenPath;
            return true;
        });
        // (The set-up also tells of the settings' missing printer description.)
        int asked = 0;
        AlertSetResponder([&](const AlertRecord& a) {
            asked += a.alertId == alertId;
            return int16_t(1);
        });
        setPrintToFileTarget("");
        EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0) << page;
        EXPECT_EQ(countOf(readFile(path), "%%Page: "), 1) << page;
        setPrintSetUpRunner(nullptr);
        return asked;
    }
    // A print job that a module cancels as soon as it begins: its result.
    int32_t runCancelledPrint() {
        uint16_t handle = 0;
        EXPECT_EQ(registerHookHandler(kHookOutputActivity, [](void*) {
            outputErrorWord() = kPostScriptCancelled;
            return int32_t(0);
        }, 1, 100, &handle), 0);
        const int32_t result = runKindForDocument(kPrintKindCode, doc.record().documentId);
        unregisterHookHandler(kHookOutputActivity, handle);
        return result;
    }
    // The document's stored print settings, which a print job copies.
    void givePrintSettings(const PrintSettings& settings) {
        if (doc.record().outputSettings) HandleDispose(doc.record().outputSettings);
        doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
        std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
    }
    ProgramResources resources;
    ScopedTestDocument doc;
    TempFolder dir;
};

// The picture code of the proxy test: it notes what the job asks of it.
class CountingProxyCode : public PictureProxyCode {
public:
    bool inFull = true;
    int built = 0, released = 0, resolution = 0;
    PicturePlacement live;
    int32_t content = 9;
    bool picturePassesChecks(ItemObject*) override { return true; }
    bool needsComplexDrawing(ItemObject*) override { return false; }
    PicturePlacement placement(ItemObject*) override { return live; }
    void setPlacement(ItemObject*, const PicturePlacement& p) override {
        live = p;
        offsetsSet.push_back(p.horizontalOffset);
    }
    std::vector<Fixed> offsetsSet;
    int32_t contentValue(ItemObject*) override { return content; }
    void setContentValue(ItemObject*, int32_t value) override { content = value; }
    int32_t buildProxy(ItemObject*, int32_t dpi, int32_t, ProxyPicture* out) override {
        ++built;
        resolution = dpi;
        out->horizontalScale = out->verticalScale = kFixedOne / 4;
        return 0;
    }
    void releaseProxy(ItemObject*) override { ++released; }
    int32_t deviceResolution() override { return 600; }
    bool drawnInFull(ItemObject*) override { return inFull; }
};

// Picture boxes printed in picture output mode 1: the output drawing of a picture box draws
// it through its output proxy, made once for the device, and puts the box's own picture
// back once the box was drawn in full; the screen shows a box that keeps its proxy with
// its own placement.
TEST_F(PrintKindTest, PictureBoxesArePrintedThroughTheirProxiesInPictureModeOne) {
    PictureBoxItem* box = placePictureBox(1);
    ASSERT_TRUE(pasteWhitePicture(box, 8, 8));
    auto print = [&](uint32_t pictureMode) {
        PrintSettings settings{};
        settings.outputFlags = pictureMode << 22;
        givePrintSettings(settings);
        return printDocumentToFile(doc.record().documentId, dir.pathOf("proxy.ps"));
    };
    struct Case {
        uint32_t mode;
        bool inFull;
        int built, released;
        bool keepsData;
        const char* why;
    } cases[] = {
        {0, true, 0, 0, false, "mode 0: the pictures as they are"},
        {2, true, 0, 0, false, "mode 2: no proxies either"},
        {1, true, 1, 1, false, "mode 1: drawn through the proxy, then the box's own back"},
        {1, false, 1, 0, true, "a box drawn only partly keeps its proxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CountingProxyCode code;
        code.inFull = c.inFull;
        code.live.horizontalScale = code.live.verticalScale = kFixedOne / 2;
        code.live.horizontalOffset = 10 * kFixedOne;
        setPictureProxyCode(&code);
        const int32_t printed = print(c.mode);
        setPictureProxyCode(nullptr);
        ASSERT_EQ(printed, 0);
        EXPECT_EQ(code.built, c.built);
        EXPECT_EQ(code.released, c.released);
        EXPECT_EQ(hasItemOutputData(box), c.keepsData);
        EXPECT_EQ(itemOutputSwapped(), 0);
        if (c.built) {
            EXPECT_EQ(code.resolution, 600);
        }
        // Put back in full, or still the proxy's: 10.0 at 0.5 shown as 20.0 at 0.25.
        EXPECT_EQ(code.live.horizontalOffset, c.keepsData ? 20 * kFixedOne : 10 * kFixedOne);
        EXPECT_EQ(code.content, c.keepsData ? 0 : 9);
        if (c.keepsData) {
            // The screen shows the box's own placement while the proxy is kept, and the
            // proxy's is back after.
            setPictureProxyCode(&code);
            code.offsetsSet.clear();
            std::unique_ptr<ImageSurface> image = ImageSurface::create(64, 64);
            ASSERT_TRUE(image);
            LayoutView view(doc.record().documentId);
            LayoutView* viewPointer = &view;
            std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(image.get(), &viewPointer));
            ASSERT_TRUE(device);
            drawItemOnDevice(box, *device);
            setPictureProxyCode(nullptr);
            EXPECT_EQ(code.offsetsSet, (std::vector<Fixed>{10 * kFixedOne, 20 * kFixedOne}));
            EXPECT_TRUE(hasItemOutputData(box));
            EXPECT_EQ(itemOutputSwapped(), 0);
        }
        box->moduleData.erase(kItemOutputDataKey);
    }
}

TEST_F(PrintKindTest, ALayoutPrintsToAPostScriptFileWithItsCopiesInOrder) {
    const std::string path = dir.pathOf("print.ps");
    {
        std::ofstream(path) << "old";
    }
    setPrintJobChoices(2, kPrintCollate | kPrintReverse);
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string ps = readFile(path);
    std::vector<std::string> pages;
    const std::regex page("%%Page: ([0-9]+) ([0-9]+)\n");
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), page); it != std::sregex_iterator(); ++it)
        pages.push_back((*it)[1].str() + "/" + (*it)[2].str());
    EXPECT_EQ(pages, (std::vector<std::string>{"3/1", "2/2", "1/3", "3/4", "2/5", "1/6"}));
    // The header counts the page sections the file holds: each sheet once per copy.
    EXPECT_NE(ps.find("%%Pages: 6\n"), std::string::npos);
    EXPECT_EQ(runGhostscriptFile(path).status, 0);
    // Odd pages only: the filter runs before the pages are counted.
    setPrintJobChoices(1, kPrintOddPages);
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 2);
    EXPECT_NE(readFile(path).find("%%Pages: 2\n"), std::string::npos);
}

// A print job is one output call for modules: 799 and 801 once each, with the run's copy.
TEST_F(PrintKindTest, ModulesHearOfAPrintJobOnceWithACopyOfItsBlock) {
    const OutputCallWatch watch;
    setPrintToFileTarget(dir.pathOf("heard.ps"));
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    OutputCallWatch::expectOneRunOf(doc.record().documentId, kPrintKindCode);
}

TEST_F(PrintKindTest, WithoutATargetOrWithACancelTheFileThatWasThereStays) {
    const std::string path = dir.pathOf("print.ps");
    {
        std::ofstream(path) << "old";
    }
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 1263) << "no printer and no file chosen";
    // A cancel while the pages are written keeps nothing of the job.
    setPrintTargetDevice(nullptr);
    setPrintToFileTarget(path);
    EXPECT_EQ(runCancelledPrint(), kOutputUserStop);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(psStreamCount(), 0);
}

// A picture printed from its file (picture mode 1) whose file is missing is warned about
// once before the first byte: going on prints, cancelling keeps the old file; a job without
// an interface asks nothing.
TEST_F(PrintKindTest, AMissingPictureFileIsWarnedAboutOnceBeforeTheFirstByte) {
    PictureContent* content = pasteWhitePicture(placePictureBox(2), 8, 8);
    ASSERT_TRUE(content);
    // A pasted picture names no file: it is given one that is gone.
    if (!content->fileRecord()) content->useFileRecord(content->pictureRegistry->fileTable().addNewRecord(content));
    ASSERT_TRUE(content->fileRecord());
    content->fileRecord()->setPath(dir.pathOf("gone.tif").c_str());
    content->fileRecord()->referenceKind = 1;
    PrintSettings settings{};
    settings.outputFlags = 1u << 22;
    givePrintSettings(settings);
    const std::string path = dir.pathOf("print.ps");
    std::vector<int32_t> alerts;
    EXPECT_EQ(printAnswering(path, 2, &alerts), kOutputUserStop);
    EXPECT_EQ(alerts, (std::vector<int32_t>{516}));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(printAnswering(path, 1, &alerts), 0);
    EXPECT_EQ(alerts, (std::vector<int32_t>{516}));
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 3);
    alerts.clear();
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_TRUE(alerts.empty()) << "quiet";
    // Printing page 1 alone asks nothing of page 2's picture; page 2 alone asks.
    EXPECT_EQ(printPageAsking(1, path, 516), 0);
    EXPECT_EQ(printPageAsking(2, path, 516), 1);
    AlertLogClear();
}

// A print job's values go into its printer record and come back whole; a scale the
// record cannot hold leaves the record's own; a record's scale past its range is read as
// the nearer limit.
TEST(PrinterConnection, TheJobsValuesComeBackFromTheRecord) {
    PrinterConnection connection(nullptr, nullptr);
    PrinterRecordValues job;
    job.settingsFlags = 0x80000000u | 0x10;
    job.printFlags = kPrintCollate | kPrintReverse;
    job.scale = 0x8000;
    job.copies = 4;
    job.firstPage = 2, job.lastPage = 5;
    const int16_t page[4] = {0, 0, 700, 500};
    std::copy(page, page + 4, job.pageRect);
    ASSERT_TRUE(connection.applyFrom(job));
    PrinterRecordValues back;
    back.settingsFlags = 0x10, back.printFlags = kPrintReverse;
    connection.readInto(back, true);
    EXPECT_EQ(back.settingsFlags, job.settingsFlags);
    EXPECT_EQ(back.printFlags, job.printFlags);
    EXPECT_EQ(back.scale, job.scale);
    EXPECT_EQ(back.copies, job.copies);
    EXPECT_EQ(back.firstPage, job.firstPage);
    EXPECT_EQ(back.lastPage, job.lastPage);
    EXPECT_TRUE(std::equal(page, page + 4, back.pageRect));
    EXPECT_EQ(connection.printerKind(), kPostScriptPrinterKind);
    // 10 % (a scale of 10.0) is no record scale: the record keeps 0.5.
    job.scale = 10 << 16;
    EXPECT_FALSE(connection.applyFrom(job));
    EXPECT_EQ(connection.holder().scale(), 0x8000);
    // A stored scale of 0.1 is read as 0.25, quietly here.
    PrintRecord fields;
    ASSERT_TRUE(readPrintRecord(connection.holder().record, &fields));
    fields.scale = 0x1999;
    writePrintRecord(connection.holder().record, fields);
    connection.readInto(back, true);
    EXPECT_EQ(back.scale, kPrintRecordScaleLow);
    EXPECT_EQ(connection.holder().scale(), kPrintRecordScaleLow);
}

// The printer's port decides whether the PostScript goes into a file; the resolution is
// the printer's, a PostScript printer's at the record's scale; a printer is selected by an
// installed printer's name only.
TEST(PrinterConnection, FilePortsResolutionAndSelectingAPrinterByName) {
    struct Case {
        const char* port;
        bool file;
    };
    const Case ports[] = {{"FILE:", true}, {"file:", true}, {"File", true}, {"files:", true}, {"FILE:ab", true},
                          {"FILE:abc", false}, {"cups:", false}, {"", false}, {"fil", false}, {"LPT1:", false}};
    for (const Case& c : ports) {
        SCOPED_TRACE(c.port);
        RecordingPrintDevice printer;
        printer.portName = c.port;
        PrinterConnection connection(nullptr, &printer);
        EXPECT_EQ(connection.isFilePort(), c.file);
        PrinterRecordValues values;
        connection.readInto(values, true);
        EXPECT_EQ((values.pageSetUp.flags & kPageSetUpFilePort) != 0, c.file);
        EXPECT_NE(values.pageSetUp.flags & kPageSetUpPostScript, 0u);
    }
    PrinterConnection none(nullptr, nullptr);
    EXPECT_TRUE(none.isFilePort()) << "without a printer the output is a file";
    EXPECT_EQ(none.resolution(), 0);

    RecordingPrintDevice printer;
    printer.dotsPerInch = 600;
    PrinterConnection connection(nullptr, &printer);
    EXPECT_EQ(connection.resolution(), 600);
    ASSERT_TRUE(connection.holder().setScale(0x8000));
    EXPECT_EQ(connection.resolution(), 300) << "a PostScript printer's at the record's scale";
    printer.postScript = false;
    connection.validate();
    EXPECT_EQ(connection.resolution(), 600) << "another printer's as it is";
    printer.postScript = true;
    connection.validate();
    ASSERT_TRUE(connection.holder().setScale(0x40000));
    printer.dotsPerInch = 9000;
    try {
        connection.resolution();
        FAIL() << "36,000 dots per inch does not fit 16 bits";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.info().line, 1184);
    }

    auto fake = std::make_unique<FakePrinterBackend>();
    fake->list = {{"Laser", true, false}};
    setPrinterBackend(std::move(fake));
    RecordingPrintDevice laser;
    laser.printerName = "Laser", laser.portName = "usb:";
    connection.selectPrinterNamed("Laser", &laser);
    EXPECT_EQ(connection.device(), &laser);
    EXPECT_EQ(printRecordNames(connection.holder().record).device, "Laser");
    EXPECT_EQ(printRecordNames(connection.holder().record).port, "usb:");
    RecordingPrintDevice other;
    try {
        connection.selectPrinterNamed("Plotter", &other);
        FAIL() << "no installed printer has the name";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), kOutputNoMatch);
        EXPECT_EQ(e.info().line, 2075);
    }
    EXPECT_EQ(connection.device(), &laser) << "the printer chosen before stays";
    // A printer whose name the record cannot hold is refused with the record's own error.
    RecordingPrintDevice longNamed;
    longNamed.printerName = std::string(kPrintRecordNameLimit + 1, 'L');
    try {
        connection.setDevice(&longNamed);
        FAIL() << "a name past the record's limit";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.info().line, 1064);
        EXPECT_EQ(e.status(), paramErr) << "not a memory failure";
    }
    EXPECT_EQ(connection.device(), &laser) << "the printer the record names stays";
    EXPECT_EQ(printRecordNames(connection.holder().record).device, "Laser");
    connection.selectPrinterNamed(kPrintToFilePrinter, nullptr);
    EXPECT_TRUE(connection.isFilePort());
    EXPECT_EQ(printRecordNames(connection.holder().record).port, "FILE:");
    setPrinterBackend(nullptr);
}

// The print dialog's choices are kept in the document's printer record: the page chosen
// becomes its first and last page. A document whose record holds a scale past 4.0 prints
// at 4.0 and says so (message 304) when there is a user to tell.
TEST_F(PrintKindTest, TheDialogsChoicesGoIntoTheDocumentsPrinterRecord) {
    const std::string path = dir.pathOf("chosen.ps");
    printPageAsking(2, path, 0);
    const PrintRecordHolder& kept = doc.record().printerRecord;
    ASSERT_NE(kept.record, nullptr);
    EXPECT_EQ(kept.firstPage(), 2);
    EXPECT_EQ(kept.lastPage(), 2);
    EXPECT_EQ(kept.copies(), 1);
    EXPECT_EQ(kept.locked, 0) << "only the job's own record is locked";
    // The next print without a dialog takes the record's page.
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 1);

    PrintRecord fields;
    ASSERT_TRUE(readPrintRecord(kept.record, &fields));
    fields.scale = 5 << 16;
    fields.lastPage = 0;  // every page
    writePrintRecord(kept.record, fields);
    std::vector<int32_t> messages;
    AlertSetResponder([&](const AlertRecord& a) {
        messages.push_back(a.message);
        return int16_t(1);
    });
    setPrintToFileTarget(path);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    setPrintToFileTarget("");
    EXPECT_NE(std::find(messages.begin(), messages.end(), 304), messages.end());
    const std::string ps = readFile(path);
    EXPECT_EQ(countOf(ps, "%%Page: "), 2) << "pages 2 and 3";
    AlertSetResponder(nullptr);
    AlertLogClear();
}

// A module answering hook 93 cancels a print before anything is written, to a file, to a
// PostScript printer or to a printer drawn on; a module that leaves the byte lets it print.
TEST_F(PrintKindTest, AModuleCancelsAPrintBeforeItsFirstByte) {
    static bool cancel;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kOutputCancelQueryHook, [](void* block) {
        struct Block {
            uint32_t words[2];
            uint8_t* answer;
        };
        if (cancel) *static_cast<Block*>(block)->answer = 1;
        return int32_t(0);
    }, 1, 100, &handle), 0);
    const std::string path = dir.pathOf("cancelled.ps");
    cancel = true;
    setPrintToFileTarget(path);
    EXPECT_NE(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    setPrintToFileTarget("");
    for (const bool postScript : {true, false}) {
        RecordingPrintDevice printer;
        printer.postScript = postScript;
        setPrintTargetDevice(&printer);
        EXPECT_NE(runKindForDocument(kPrintKindCode, doc.record().documentId), 0) << postScript;
        EXPECT_TRUE(printer.documents.empty()) << postScript;
        EXPECT_EQ(printer.pagesStarted, 0) << postScript;
        setPrintTargetDevice(nullptr);
    }
    cancel = false;
    setPrintToFileTarget(path);
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 3);
    setPrintToFileTarget("");
    unregisterHookHandler(kOutputCancelQueryHook, handle);
}

// A printer chosen by a name no installed printer has is refused as not found, and the
// printer chosen before stays.
TEST_F(PrintKindTest, APrinterNamedByNoInstalledPrinterIsNotFound) {
    // With no description installed the job warns once that it uses a built-in one.
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    PrintCommandJob job(doc.record().documentId);
    AlertSetResponder(nullptr);
    const std::string before = job.printer().name;
    try {
        job.selectPrinter("No printer has this name");
        FAIL() << "no printer was found";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), kOutputNoMatch);
        EXPECT_EQ(e.info().line, 2075);
    }
    EXPECT_EQ(job.printer().name, before);
}

// A separated job whose colour space is the six-colour model warns once about a page whose
// process inks it would have to map: going on prints, cancelling stops before the first byte.
TEST_F(PrintKindTest, ASeparatedSixColourJobWarnsAboutItsProcessInks) {
    auto* black = new ItemObject(kItemPlain, doc.record().documentId);
    placeOnPage(black);
    black->backgroundColour = 1;
    black->backgroundShade = black->backgroundOpacity = kFixedOne;
    documentSpreadAt(doc.record(), 2)->appendItem(black);
    PrintSettings settings{};
    settings.outputFlags = kOutputSeparations;
    givePrintSettings(settings);
    uint16_t handle = 0;
    // The colour space's model, as a module answers it (the word at 16 of hook 786's block).
    ASSERT_EQ(registerHookHandler(kHookColourSpaceModel, [](void* block) {
        const uint32_t model = kSixColourModel;
        std::memcpy(static_cast<uint8_t*>(block) + 16, &model, sizeof model);
        return int32_t(0);
    }, 1, 100, &handle), 0);
    // The job prints for a colour space of its own above the display.
    clearColourSpaceStack();
    startColourSpaceStack();
    const FourCharCode space = fourCC("TSIX");
    ASSERT_EQ(pushColourSpace(space), 0);
    const std::string path = dir.pathOf("print.ps");
    std::vector<int32_t> alerts;
    EXPECT_EQ(printAnswering(path, 2, &alerts), kOutputUserStop);
    EXPECT_EQ(alerts, (std::vector<int32_t>{545}));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(printAnswering(path, 1, &alerts), 0);
    EXPECT_EQ(alerts, (std::vector<int32_t>{545}));
    unregisterHookHandler(kHookColourSpaceModel, handle);
    EXPECT_EQ(popColourSpace(space), 0);
    clearColourSpaceStack();
    // Composite, the same page asks nothing.
    givePrintSettings(PrintSettings{});
    EXPECT_EQ(printAnswering(path, 2, &alerts), 0);
    EXPECT_TRUE(alerts.empty());
    AlertLogClear();
}

TEST_F(PrintKindTest, APrinterGetsThePagesAndThePostScriptInPackets) {
    RecordingPrintDevice printer;
    setPrintTargetDevice(&printer);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(printer.documents.size(), 1u);
    EXPECT_EQ(printer.documentsEnded, 1);
    EXPECT_EQ(printer.pagesStarted, 3);
    EXPECT_EQ(printer.pagesEnded, 3);
    std::string sent;
    for (const auto& packet : printer.packets) sent.append(packet.bytes.begin() + 2, packet.bytes.end());
    EXPECT_EQ(sent.rfind("%%BeginProcSet: GalleyDriver", 0), 0u) << "the driver writes the header";
    EXPECT_EQ(countOf(sent, "%%Page: "), 0) << "and the page comments";
    EXPECT_EQ(countOf(sent, "gBeginPage\n"), 3);
    EXPECT_EQ(runGhostscript(sent).status, 0) << sent;
}

// Without a printer description the job prints on the paper the printer feeds, as its
// page information gives it (A4 here), and fits the pages to the printer's printable area;
// a printer that says nothing leaves Letter. A printer drawn on gets pages of that paper.
TEST_F(PrintKindTest, WithoutADescriptionThePaperIsThePrinters) {
    PrintSettings settings{};
    settings.outputFlags = kOutputPortrait;
    givePrintSettings(settings);
    auto sentTo = [](const RecordingPrintDevice& printer) {
        std::string sent;
        for (const auto& packet : printer.packets) sent.append(packet.bytes.begin() + 2, packet.bytes.end());
        return sent;
    };
    {
        RecordingPrintDevice printer;
        printer.dotsPerInch = 300;
        printer.hasPageInfo = true;
        printer.page = PrinterPageInfo{300, 2480, 3508, 50, 50, 2380, 3408};
        setPrintTargetDevice(&printer);
        ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        const std::string sent = sentTo(printer);
        EXPECT_NE(sent.find("595.000 842.000 gRequestPageSize"), std::string::npos) << sent.substr(0, 4000);
        EXPECT_EQ(runGhostscript(sent).status, 0);
        // Fitted: the 612 by 792 page into 571 by 818 points is 93 %.
        setPrintJobChoices(1, kOutputPortrait | kOutputFitToPaper);
        printer.packets.clear();
        ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        EXPECT_NE(sentTo(printer).find(" .930 .930 gPageFrame"), std::string::npos);
        setPrintJobChoices(1, 0);
        setPrintTargetDevice(nullptr);
    }
    RecordingPrintDevice silent;
    setPrintTargetDevice(&silent);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_NE(sentTo(silent).find("612.000 792.000 gRequestPageSize"), std::string::npos);
    setPrintTargetDevice(nullptr);

    RecordingPrintDevice drawn;
    drawn.postScript = false;
    drawn.hasPageInfo = true;
    drawn.page = PrinterPageInfo{72, 595, 842, 0, 0, 595, 842};
    setPrintTargetDevice(&drawn);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(drawn.paperWidth, 595);
    EXPECT_EQ(drawn.paperHeight, 842);
    setPrintTargetDevice(nullptr);
}

// A printer of the system chosen in the print dialog is opened for the job and gets its
// PostScript; the document's record then names it. A printer that does not take the ended
// document fails the job, and one gone since the dialog listed it stops the job before any
// byte.
TEST_F(PrintKindTest, APrinterChosenInTheDialogIsOpenedAndGetsTheJob) {
    auto fake = std::make_unique<FakePrinterBackend>();
    FakePrinterBackend* backend = fake.get();
    fake->list = {{"Laser", true, false}};
    setPrinterBackend(std::move(fake));
    static FakePrinterBackend* chosenBackend;
    static bool goneBeforeOpening;
    chosenBackend = backend, goneBeforeOpening = false;
    setPrintSetUpRunner([](PrintCommandJob& choices) {
        choices.selectPrinter("Laser");
        if (goneBeforeOpening) chosenBackend->list.clear();
        return true;
    });
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    setPrintToFileTarget("");
    const int32_t id = doc.record().documentId;
    ASSERT_EQ(runKindForDocument(kPrintKindCode, id), 0);
    ASSERT_EQ(backend->opened, 1);
    RecordingPrintDevice& laser = *backend->recorded["Laser"];
    EXPECT_EQ(laser.documents.size(), 1u);
    EXPECT_EQ(laser.documentsEnded, 1);
    EXPECT_EQ(laser.pagesStarted, 3);
    std::string sent;
    for (const auto& packet : laser.packets) sent.append(packet.bytes.begin() + 2, packet.bytes.end());
    EXPECT_EQ(countOf(sent, "gBeginPage\n"), 3);
    EXPECT_EQ(runGhostscript(sent).status, 0) << sent;
    const PrintRecordNames names = printRecordNames(doc.record().printerRecord.record);
    EXPECT_EQ(names.device, "Laser");
    EXPECT_NE(names.port, "FILE:") << "the printer's record is not a file port's";

    // The printer refuses the ended document: the job fails, as a close that failed.
    laser.failEndDocument = true;
    EXPECT_NE(runKindForDocument(kPrintKindCode, id), 0);
    EXPECT_EQ(laser.documents.size(), 2u);
    EXPECT_EQ(laser.documentsEnded, 1);
    laser.failEndDocument = false;

    // Gone between the dialog and the job: nothing is started anywhere.
    goneBeforeOpening = true;
    EXPECT_NE(runKindForDocument(kPrintKindCode, id), 0);
    EXPECT_EQ(laser.documents.size(), 2u) << "no third document";
    EXPECT_EQ(psStreamCount(), 0);
    setPrintSetUpRunner(nullptr);
    setPrinterBackend(nullptr);
    AlertSetResponder(nullptr);
    AlertLogClear();
}

// A printer on a file port writes its PostScript into the chosen file, never through the
// printer; without a file nothing is printed.
TEST_F(PrintKindTest, APrinterOnAFilePortPrintsIntoAFile) {
    RecordingPrintDevice printer;
    printer.portName = "File:";
    setPrintTargetDevice(&printer);
    const std::string path = dir.pathOf("port.ps");
    setPrintToFileTarget(path);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    const std::string file = readFile(path);
    EXPECT_EQ(countOf(file, "%%Page: "), 3);
    EXPECT_EQ(file.rfind("%!PS-Adobe-3.0\n", 0), 0u) << "no driver writes this file's header";
    EXPECT_EQ(runGhostscriptFile(path).status, 0);
    EXPECT_TRUE(printer.documents.empty());
    setPrintToFileTarget("");
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 1263) << "no dialog to ask for the file";
    EXPECT_TRUE(printer.documents.empty() && printer.packets.empty());

    // Without a file chosen the print-to-file dialog asks for one, offering the title.
    static struct {
        std::string offered, answer;
        int asked = 0;
    } dialog;
    dialog = {};
    setPrintToFileAsker([](const std::string& defaultName, std::string* chosen) {
        ++dialog.asked;
        dialog.offered = defaultName;
        if (dialog.answer.empty()) return false;
        *chosen = dialog.answer;
        return true;
    });
    String title;
    documentDisplayTitle(doc.record(), title);
    const std::string asked = dir.pathOf("asked.ps");
    dialog.answer = asked;
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_EQ(dialog.offered, std::string(title.view()) + ".ps");
    const std::string chosen = readFile(asked);
    EXPECT_EQ(countOf(chosen, "%%Page: "), 3);
    EXPECT_EQ(chosen.rfind("%!PS-Adobe-3.0\n", 0), 0u) << "the whole header";
    EXPECT_TRUE(printer.documents.empty() && printer.packets.empty()) << "the printer gets nothing";
    // Cancelled: 1263 with the user's stop, nothing written.
    dialog.answer.clear();
    std::filesystem::remove(asked);
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 1263);
    EXPECT_EQ(dialog.asked, 2);
    EXPECT_FALSE(std::filesystem::exists(asked));
    // A printer that is no file port is never asked about.
    printer.portName = "usb:";
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(dialog.asked, 2);
    EXPECT_EQ(printer.documents.size(), 1u);
    setPrintToFileAsker(nullptr);
    setPrintTargetDevice(nullptr);
}

// The output file of a request (a module may set it) is where its print goes; the file
// the print-to-file dialog chose becomes the request's; a file that names no place fails
// the job with 812 before anything is written.
TEST_F(PrintKindTest, ARequestsOutputFileIsWhereItsJobWrites) {
    const int32_t id = doc.record().documentId;
    const std::string path = dir.pathOf("request.ps");
    FileSpec file;
    ASSERT_EQ(FileSpecFromPath(path.c_str(), &file), noErr);
    OutputRequest request(kPrintKindCode);
    request.setFile(&file);
    ASSERT_EQ(runOutputKind(id, request), 0);
    const std::string written = readFile(path);
    EXPECT_EQ(written.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_EQ(countOf(written, "%%Page: "), 3);
    EXPECT_EQ(runGhostscriptFile(path).status, 0);

    // A printer on a file port asks for the file and keeps the answer in the request.
    RecordingPrintDevice printer;
    printer.portName = "File:";
    setPrintTargetDevice(&printer);
    static std::string answer;
    answer = dir.pathOf("chosen.ps");
    setPrintToFileAsker([](const std::string&, std::string* chosen) {
        *chosen = answer;
        return true;
    });
    OutputRequest asked(kPrintKindCode);
    ASSERT_EQ(runOutputKind(id, asked), 0);
    ASSERT_TRUE(asked.file.has_value());
    char chosenPath[kFilePathMax];
    ASSERT_EQ(FileSpecToPath(*asked.file, chosenPath), noErr);
    EXPECT_EQ(std::string(chosenPath), answer);
    EXPECT_EQ(countOf(readFile(answer), "%%Page: "), 3);
    setPrintToFileAsker(nullptr);
    setPrintTargetDevice(nullptr);

    // A file in a folder the file layer does not know.
    OutputRequest lost(kPrintKindCode);
    lost.file = FileSpec{0, 0x7FFFFFF0, "lost.ps"};
    EXPECT_EQ(runOutputKind(id, lost), kOutputFileCopyFailed);
    EXPECT_EQ(psStreamCount(), 0);
}

// Hook 299 shows modules the printed document's information before it starts; a module
// that answers took the start over: the job neither starts nor ends the document, on a
// PostScript printer or one drawn on, and still prints its pages.
TEST_F(PrintKindTest, AModuleThatStartsThePrintedDocumentKeepsItsEnd) {
    static int32_t answer, size;
    static std::string name;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kPrintedDocumentStartsHook, [](void* block) {
        auto* b = static_cast<DocumentStartsHookBlock*>(block);
        const auto* info = ObjectFromRefAs<DocumentInfoRecord>(b->documentInfo);
        size = info ? int32_t(info->size) : -1;
        const String* text = info ? String::fromRef(info->documentName) : nullptr;
        name = text ? text->str() : "";
        b->answer = answer;
        return int32_t(0);
    }, 1, 100, &handle), 0);
    String title;
    documentDisplayTitle(doc.record(), title);
    for (const bool postScript : {true, false}) {
        SCOPED_TRACE(postScript);
        for (const int32_t given : {0, 1}) {
            answer = given, size = 0, name.clear();
            RecordingPrintDevice printer;
            printer.postScript = postScript;
            setPrintTargetDevice(&printer);
            ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
            setPrintTargetDevice(nullptr);
            EXPECT_EQ(size, 20);
            EXPECT_EQ(name, std::string(title.view()));
            EXPECT_EQ(printer.documents.size(), given ? 0u : 1u);
            EXPECT_EQ(printer.documentsEnded, given ? 0 : 1);
            EXPECT_EQ(printer.pagesStarted, 3);
        }
    }
    unregisterHookHandler(kPrintedDocumentStartsHook, handle);
}

// A printer that is drawn on gets each sheet of each copy as a page of its own, with the
// device page hooks around each; a module may keep an item off the sheet (hook 918); a
// device page without a copy or a page surface is refused and leaves nothing made.
TEST_F(PrintKindTest, APrinterDrawnOnGetsEachSheetAsAPage) {
    static int32_t made, ended, offered;
    made = ended = offered = 0;
    uint16_t handles[3] = {};
    ASSERT_EQ(registerHookHandler(kHookDevicePageMade, [](void*) { return ++made, int32_t(0); }, 1, 100, &handles[0]), 0);
    ASSERT_EQ(registerHookHandler(kHookDevicePageEnded, [](void*) { return ++ended, int32_t(0); }, 1, 100, &handles[1]), 0);
    ASSERT_EQ(registerHookHandler(kHookPageItemOffered, [](void* block) {
        ++offered;
        static_cast<PageItemOfferBlock*>(block)->skip = 1;
        return int32_t(0);
    }, 1, 100, &handles[2]), 0);
    // A black box on page 2, which the module keeps off its sheet.
    auto* box = new ItemObject(kItemPlain, doc.record().documentId);
    box->shapeCode = 5;
    const Fixed corners[] = {72 * kFixedOne, 36 * kFixedOne + 72 * kFixedOne, 144 * kFixedOne, 36 * kFixedOne + 144 * kFixedOne};
    std::copy(std::begin(corners), std::end(corners), box->outline);
    box->backgroundColour = 1;
    box->backgroundOpacity = kFixedOne;
    documentSpreadAt(doc.record(), 2)->appendItem(box);

    RecordingPrintDevice printer;
    printer.postScript = false;
    setPrintTargetDevice(&printer);
    setPrintJobChoices(2, 0);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_TRUE(printer.packets.empty());
    EXPECT_EQ(printer.documents.size(), 1u);
    EXPECT_EQ(printer.documentsEnded, 1);
    EXPECT_EQ(printer.pagesStarted, 6);
    EXPECT_EQ(printer.pagePngs.size(), 6u);
    EXPECT_EQ(made, 6);
    EXPECT_EQ(ended, 6);
    EXPECT_GE(offered, 2);
    // Every page is blank paper: the one item was kept out.
    for (const auto& png : printer.pagePngs) {
        Raster page(1, 1, 32);
        ASSERT_EQ(RasterDecodePng(png.data(), png.size(), &page), noErr);
        EXPECT_EQ(page.width(), 612);
        EXPECT_EQ(page.rgb(100, 100), 0xFFFFFFu);
    }
    // Without the module the box prints on each copy of page 2.
    unregisterHookHandler(kHookPageItemOffered, handles[2]);
    printer.pagePngs.clear();
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    ASSERT_EQ(printer.pagePngs.size(), 6u);
    int32_t inked = 0;
    for (const auto& png : printer.pagePngs) {
        Raster page(1, 1, 32);
        ASSERT_EQ(RasterDecodePng(png.data(), png.size(), &page), noErr);
        inked += page.rgb(100, 100) == 0;
    }
    EXPECT_EQ(inked, 2);
    // The user's stop during the first page ends the job there, its document not ended.
    uint16_t stop = 0;
    ASSERT_EQ(registerHookHandler(kHookDevicePageMade, [](void*) { return outputAbortByte() = 1, int32_t(0); }, 1, 100,
                                  &stop), 0);
    printer.pagePngs.clear();
    EXPECT_NE(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    outputAbortByte() = 0;
    unregisterHookHandler(kHookDevicePageMade, stop);
    EXPECT_EQ(printer.pagePngs.size(), 1u);
    EXPECT_EQ(printer.documentsEnded, 2);
    unregisterHookHandler(kHookDevicePageMade, handles[0]);
    unregisterHookHandler(kHookDevicePageEnded, handles[1]);

    PageRef ref{};
    ref.documentId = doc.record().documentId;
    ref.page = 2;
    DeviceSheet sheet(ref, FixedRect{kFixedMin, kFixedMin, kFixedMax, kFixedMax});
    EXPECT_EQ(sheet.items.size(), 1u);
    std::unique_ptr<ImageSurface> surface = ImageSurface::create(10, 10);
    const int32_t views = int32_t(viewRegistry().views().size());
    struct Case {
        int32_t copy;
        DrawingSurface* surface;
        int32_t documentId;
        int32_t code;
    };
    for (const Case& c : {Case{0, surface.get(), ref.documentId, kDevicePageUnset},
                          Case{1, nullptr, ref.documentId, kDevicePageUnset},
                          Case{1, surface.get(), 0x7FFFFFFF, kDeviceDocumentClosed}}) {
        sheet.page.documentId = c.documentId;
        try {
            DevicePage page(c.copy, DeviceSheetRecord{}, c.surface, sheet);
            ADD_FAILURE() << c.copy;
        } catch (const OutputError& e) {
            EXPECT_EQ(e.code(), kOutputNotAccepted);
            EXPECT_EQ(e.info().line, c.code);
        }
        EXPECT_EQ(int32_t(viewRegistry().views().size()), views);
    }
    sheet.page.documentId = ref.documentId;
    {
        DevicePage page(1, DeviceSheetRecord{}, surface.get(), sheet);
        EXPECT_TRUE(page.device());
        EXPECT_EQ(page.view()->viewScale(), kFixedOne);
        EXPECT_EQ(int32_t(viewRegistry().views().size()), views + 1);
    }
    EXPECT_EQ(int32_t(viewRegistry().views().size()), views);
}

// A module runs a registered job kind for a document by its key: the job's result is the
// entry's, and a document or key it lacks is refused before anything runs.
TEST_F(PrintKindTest, AModuleRunsAJobKindByItsKey) {
    RecordingPrintDevice printer;
    setPrintTargetDevice(&printer);
    const uint32_t print = kPrintKindCode, unknown = 0x4E4F4E45;
    const int32_t id = doc.record().documentId;
    ASSERT_EQ(apiRunOutputJob(id, &print), 0);
    EXPECT_EQ(printer.documentsEnded, 1);
    struct Case {
        int32_t documentId;
        const uint32_t* key;
        int32_t code;
    };
    for (const Case& c : {Case{-1, &print, kApiNoObject}, Case{0x7FFFFFFF, &print, kApiNoObject},
                          Case{id, nullptr, kApiOutOfRange}}) {
        EXPECT_EQ(apiRunOutputJob(c.documentId, c.key), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(printer.documentsEnded, 1);
    const int32_t result = apiRunOutputJob(id, &unknown);
    EXPECT_NE(result, 0);
    EXPECT_EQ(lastErrorCode(), result);
    EXPECT_EQ(printer.documentsEnded, 1);
    setPrintTargetDevice(nullptr);
}

TEST_F(PrintKindTest, APrinterPrintsInColourWhenTheSettingsAskForIt) {
    RecordingPrintDevice printer;
    setPrintTargetDevice(&printer);
    auto sent = [&printer] {
        std::string bytes;
        for (const auto& packet : printer.packets) bytes.append(packet.bytes.begin() + 2, packet.bytes.end());
        printer.packets.clear();
        return bytes;
    };
    // Without the colour bit the printer gets grey.
    PrintSettings settings{};
    givePrintSettings(settings);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(sent().find("\n/gColourOutput true def\n/gColourImages true def\n"), std::string::npos);
    settings.generalFlags = kOptionsColourOutput | kOptionsRgb;
    givePrintSettings(settings);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    const std::string colour = sent();
    EXPECT_NE(colour.find("gCompositeColour\n"), std::string::npos);
    EXPECT_NE(colour.find("\n/gColourOutput true def\n/gColourImages true def\n"), std::string::npos);
    setPrintTargetDevice(nullptr);
}

// A settings flag that the job's output options do not carry (the plates option, bit 15 of
// the general flags) raises no page warning.
TEST_F(PrintKindTest, OnlyTheJobsOutputOptionsRaisePageWarnings) {
    RecordingPrintDevice printer;
    setPrintTargetDevice(&printer);
    PrintSettings settings{};
    settings.generalFlags = 1u << 15;
    givePrintSettings(settings);
    AlertLogClear();
    AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_TRUE(AlertLog().empty()) << AlertLog().size();
    AlertLogClear();
    setPrintTargetDevice(nullptr);
}

TEST_F(PrintKindTest, EachTileOfASheetIsAPageOfThePrinter) {
    // 1,470 by 792 points on letter paper: 3 columns and 2 rows of tiles a page.
    doc.record().settings.pageWidth = 1470 * 0x10000;
    PrintSettings settings{};
    settings.outputFlags = kSheetAutomaticTiling | kSheetAbsoluteOverlap;
    givePrintSettings(settings);
    RecordingPrintDevice printer;
    setPrintTargetDevice(&printer);
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(printer.pagesStarted, 18);
    EXPECT_EQ(printer.pagesEnded, 18);
    // To a file the header counts every tile.
    setPrintTargetDevice(nullptr);
    const std::string path = dir.pathOf("print.ps");
    ASSERT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    const std::string ps = readFile(path);
    EXPECT_EQ(countOf(ps, "%%Page: "), 18);
    EXPECT_NE(ps.find("%%Pages: 18\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Page: 3 18\n"), std::string::npos);
}

TEST_F(PrintKindTest, MoreSectionsThanTheHeaderCountsStopTheJob) {
    // 768 by 792 points on 30 by 31 point paper (6 by 7 usable): 128 by 114 tiles; five
    // pages, 32,767 copies each: more page sections than a 32-bit count holds.
    giveSpreads(doc.record(), {1}, {1, 1, 1, 1, 1});
    doc.record().settings.pageWidth = 768 * 0x10000;
    PrintSettings settings{};
    settings.outputFlags = kSheetAutomaticTiling | kSheetAbsoluteOverlap;
    settings.customPaperWidth = 30 * 0x10000;
    settings.customPaperLength = 31 * 0x10000;
    givePrintSettings(settings);
    const std::string path = dir.pathOf("print.ps");
    setPrintJobChoices(32767, 0);
    EXPECT_NE(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing written";
}

// A job that fails or is cancelled does not end its printed document: ending it would hand
// the printer a document with pages missing as if it were whole.
TEST_F(PrintKindTest, APrinterDocumentThatFailsOrIsCancelledIsNotEnded) {
    {
        RecordingPrintDevice printer;
        printer.failEscapeAt = 1;
        setPrintTargetDevice(&printer);
        EXPECT_NE(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        EXPECT_EQ(printer.documents.size(), 1u);
        EXPECT_EQ(printer.documentsEnded, 0) << "a refused packet";
    }
    {
        RecordingPrintDevice printer;
        setPrintTargetDevice(&printer);
        EXPECT_EQ(runCancelledPrint(), kOutputUserStop);
        EXPECT_EQ(printer.documentsEnded, 0) << "a cancel";
    }
    EXPECT_EQ(psStreamCount(), 0);
}


// Cancel in the progress dialog (the action the job installs) stops a print at its next
// sheet, on a PostScript printer and on one drawn on: nothing more reaches the printer and
// its document is not ended. The next print starts afresh and prints whole.
TEST_F(PrintKindTest, CancelStopsAPrintAndTheNextPrintIsWhole) {
    static CancelAction installed;
    installed = nullptr;
    setCancelActionInstaller([](CancelAction action) { installed = action; });
    struct CancellingPrinter : RecordingPrintDevice {
        int32_t cancelAtPage = 1;
        int32_t startPage() override {
            const int32_t page = RecordingPrintDevice::startPage();
            if (page == cancelAtPage && installed) installed();
            return page;
        }
    };
    for (const bool postScript : {true, false}) {
        SCOPED_TRACE(postScript ? "PostScript printer" : "printer drawn on");
        CancellingPrinter printer;
        printer.postScript = postScript;
        setPrintTargetDevice(&printer);
        EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), kOutputUserStop);
        EXPECT_EQ(printer.pagesStarted, 1);
        EXPECT_EQ(printer.documentsEnded, 0);
        EXPECT_EQ(outputAbortByte(), 1);
        std::string sent;
        for (const auto& packet : printer.packets) sent.append(packet.bytes.begin() + 2, packet.bytes.end());
        EXPECT_EQ(countOf(sent, "gBeginPage\n"), 0) << "the cancelled sheet writes nothing";
        printer.cancelAtPage = 0;
        printer.packets.clear();
        printer.pagesStarted = printer.pagesEnded = 0;
        ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        EXPECT_EQ(outputAbortByte(), 0);
        EXPECT_EQ(printer.pagesStarted, 3);
        EXPECT_EQ(printer.pagesEnded, 3);
        EXPECT_EQ(printer.documentsEnded, 1);
        if (!postScript) continue;
        sent.clear();
        for (const auto& packet : printer.packets) sent.append(packet.bytes.begin() + 2, packet.bytes.end());
        EXPECT_EQ(countOf(sent, "gBeginPage\n"), 3);
        EXPECT_EQ(runGhostscript(sent).status, 0) << sent;
    }
    setCancelActionInstaller(nullptr);
    EXPECT_EQ(psStreamCount(), 0);
}

// A job stopped by an error word (memory, a value too wide) reports that word, not the
// user's cancel, on a PostScript printer and on one drawn on alike; the document is not ended.
TEST_F(PrintKindTest, AnErrorWordStopsAPrintWithItsOwnResult) {
    struct FailingPrinter : RecordingPrintDevice {
        int16_t word = 0;
        int32_t startPage() override {
            const int32_t page = RecordingPrintDevice::startPage();
            if (page == 1) outputErrorWord() = word;
            return page;
        }
    };
    for (const int16_t word : {int16_t(memFullErr), int16_t(paramErr)})
        for (const bool postScript : {true, false}) {
            SCOPED_TRACE(::testing::Message() << word << (postScript ? " PostScript printer" : " printer drawn on"));
            FailingPrinter printer;
            printer.word = word;
            printer.postScript = postScript;
            setPrintTargetDevice(&printer);
            const int32_t result = runKindForDocument(kPrintKindCode, doc.record().documentId);
            EXPECT_EQ(result, outputErrorResultCode(kOutputCancelledOrFailed, word));
            EXPECT_NE(result, kOutputUserStop);
            EXPECT_EQ(printer.pagesStarted, 1);
            EXPECT_EQ(printer.documentsEnded, 0);
        }
    outputErrorWord() = 0;
}

// Before its pages a pass tells modules it is prepared (hook 101), then asks them for the
// picture output mode (hook 53): the low two bits of the answer become print flags 26-27,
// whatever the flags held; no answer is mode 0. A print asks once, in that order.
TEST_F(PrintKindTest, ModulesGiveThePassItsPictureOutputMode) {
    static std::vector<int16_t> heard;
    static int16_t answer;
    heard.clear();
    uint16_t handles[2] = {};
    ASSERT_EQ(registerHookHandler(kPassPreparesHook, [](void*) { return heard.push_back(kPassPreparesHook), int32_t(0); },
                                  1, 100, &handles[0]), 0);
    struct Case {
        int16_t answer;
        uint32_t flags, want;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, "no mode"},
        {2, 0x12, 0x12 | 2u << 26, "data left out, the other flags kept"},
        {3, 0, 3u << 26, "flagged boxes' data left out"},
        {7, 0, 3u << 26, "only the low two bits"},
        {-1, 0, 3u << 26, "a negative answer's low bits"},
        {1, 0xFFFFFFFFu, 0xF7FFFFFFu, "the mode replaces what the flags held"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        answer = c.answer;
        uint16_t query = 0;
        ASSERT_EQ(registerHookHandler(kPictureModeQueryHook, [](void* block) {
            heard.push_back(kPictureModeQueryHook);
            static_cast<PictureModeQueryBlock*>(block)->answer = answer;
            return int32_t(0);
        }, 1, 100, &query), 0);
        EXPECT_EQ(queryPictureOutputMode(c.flags), c.want);
        unregisterHookHandler(kPictureModeQueryHook, query);
        EXPECT_EQ(queryPictureOutputMode(c.flags), c.flags & ~(3u << 26)) << "no module answers";
    }
    heard.clear();
    ASSERT_EQ(registerHookHandler(kPictureModeQueryHook, [](void*) { return heard.push_back(kPictureModeQueryHook), int32_t(0); },
                                  1, 100, &handles[1]), 0);
    setPrintToFileTarget(dir.path() + "/mode.ps");
    ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(heard, (std::vector<int16_t>{kPassPreparesHook, kPictureModeQueryHook}));
    unregisterHookHandler(kPassPreparesHook, handles[0]);
    unregisterHookHandler(kPictureModeQueryHook, handles[1]);
}

// While a print runs the document's layout views show 100 %, whatever the user's zoom, so
// the PostScript is the same at any zoom; each view has its own scale back afterwards,
// also when the job fails.
TEST_F(PrintKindTest, ViewsShowTheOutputScaleWhileAPrintRuns) {
    auto* box = new ItemObject(kItemPlain, doc.record().documentId);
    box->shapeCode = 5;
    const Fixed corners[] = {72 * kFixedOne, 72 * kFixedOne, 300 * kFixedOne, 400 * kFixedOne};
    std::copy(std::begin(corners), std::end(corners), box->outline);
    box->backgroundColour = 1;
    box->backgroundOpacity = kFixedOne;
    documentSpreadAt(doc.record(), 1)->appendItem(box);
    LayoutView first(doc.record().documentId, &doc.record()), second(doc.record().documentId, &doc.record());
    static std::vector<Fixed> seen;
    static const LayoutView* watched[2];
    watched[0] = &first, watched[1] = &second;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookOutputActivity, [](void*) {
        for (const LayoutView* view : watched) seen.push_back(view->viewScale());
        return int32_t(0);
    }, 1, 100, &handle), 0);
    std::string printed[2];
    const Fixed zooms[2] = {kFixedOne, 4 * kFixedOne};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        first.setViewScale(zooms[i]);
        second.setViewScale(kFixedOne / 2);
        seen.clear();
        const std::string path = dir.path() + "/zoom" + std::to_string(i) + ".ps";
        setPrintToFileTarget(path);
        ASSERT_EQ(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
        printed[i] = readFile(path);
        ASSERT_FALSE(seen.empty());
        for (Fixed scale : seen) EXPECT_EQ(scale, kFixedOne);
        EXPECT_EQ(first.viewScale(), zooms[i]);
        EXPECT_EQ(second.viewScale(), kFixedOne / 2);
    }
    const std::regex dates("%%CreationDate:[^\n]*\n");
    EXPECT_EQ(std::regex_replace(printed[0], dates, ""), std::regex_replace(printed[1], dates, ""));
    EXPECT_EQ(runCancelledPrint(), kOutputUserStop);
    EXPECT_EQ(first.viewScale(), 4 * kFixedOne) << "a failed job gives the scale back too";
    unregisterHookHandler(kHookOutputActivity, handle);
}

// A printer that refuses to start the document gets neither packets nor pages, and is not
// asked to end it.
TEST_F(PrintKindTest, APrinterThatRefusesTheDocumentGetsNothing) {
    struct RefusingPrinter : RecordingPrintDevice {
        int32_t startDocument(const std::string& name) override {
            RecordingPrintDevice::startDocument(name);
            return -5;
        }
    };
    RefusingPrinter printer;
    setPrintTargetDevice(&printer);
    EXPECT_NE(runKindForDocument(kPrintKindCode, doc.record().documentId), 0);
    EXPECT_EQ(printer.documents.size(), 1u);
    EXPECT_TRUE(printer.packets.empty());
    EXPECT_EQ(printer.pagesStarted, 0);
    EXPECT_EQ(printer.documentsEnded, 0);
    EXPECT_EQ(psStreamCount(), 0);
}

// A text box on the second page whose text is in a font no font service has; taken off
// the page again at the end.
struct MissingFontBox {
    TextAttributeTables tables{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
    SpreadRecord* page;
    ItemObject* box = newItemOfKind(kItemTextBox);
    explicit MissingFontBox(SpreadRecord* spread) : page(spread) {
        box->spreadLink = page;
        placeOnPage(box);
        Story* story = storyOf(tables.createStory(false, kReasonBoxChain, box, nullptr));
        const std::u16string text = u"Text";
        story->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        FormatRecords& records = tables.formatRecords();
        int32_t& index = story->characterRunRecord(0);
        CharacterFormatRecord r = records.characterRecord(index);
        r.attributes.fontNumber = -7;
        int32_t found = 0;
        const int32_t added = records.findOrAddCharacterFormat(r, nullptr, &found);
        if (added < 0) return;
        records.dropCharacterUse(index);
        index = added;
        page->firstItem = box;
    }
    ~MissingFontBox() {
        page->firstItem = nullptr;
        delete box;
    }
    bool placed() const { return page->firstItem == box; }
};

// The job warns once before its first byte; going on prints, cancelling keeps the old file.
TEST_F(PrintKindTest, AMissingFontIsWarnedAboutOnceBeforeTheFirstByte) {
    ASSERT_TRUE(spreadRecordAt(doc.record(), 3));
    const MissingFontBox missing(spreadRecordAt(doc.record(), 3));
    ASSERT_TRUE(missing.placed());
    const std::string path = dir.pathOf("print.ps");
    std::vector<int32_t> alerts;
    EXPECT_EQ(printAnswering(path, 2, &alerts), kOutputUserStop);
    EXPECT_EQ(alerts, (std::vector<int32_t>{513}));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(printAnswering(path, 1, &alerts), 0);
    EXPECT_EQ(alerts, (std::vector<int32_t>{513}));
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 3);
    EXPECT_EQ(runGhostscriptFile(path).status, 0);
    // A job of one page asks only when that page uses the font.
    std::vector<int> asked;
    for (const int16_t page : {int16_t(1), int16_t(2), int16_t(3)}) asked.push_back(printPageAsking(page, path, 513));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{0, 0, 1}));
    AlertLogClear();
}

// A print to a file made without an interface (the command line's) has no user to answer:
// it warns about nothing and prints every page.
TEST_F(PrintKindTest, APrintToFileWithoutAnInterfaceNeverStopsOnAMissingFont) {
    ASSERT_TRUE(spreadRecordAt(doc.record(), 3));
    const MissingFontBox missing(spreadRecordAt(doc.record(), 3));
    ASSERT_TRUE(missing.placed());
    AlertLogClear();
    const std::string path = dir.pathOf("headless.ps");
    EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 3);
}

}  // namespace
