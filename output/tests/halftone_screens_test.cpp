#include "output/halftone_screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_space_stack.h"
#include "colour/tests/colour_test_support.h"
#include "output/output_kinds.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "colour/colour_table_queries.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "modules/hook_bus.h"
#include "output/output_passes.h"
#include "output/plate_screens.h"
#include "output/postscript_job.h"
#include "output/printer_data.h"
#include "output/ps_stream.h"
#include "output/sheet_output.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/postscript_job_fixture.h"
#include "output/tests/test_output_setup.h"
#include "resources/tests/program_resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

constexpr Fixed kPt = 0x10000;
constexpr uint32_t kSeparations = 0x2;

// The numbers Ghostscript prints, one a line.
std::vector<double> numbersOf(const std::string& out) {
    std::vector<double> v;
    std::istringstream in(out);
    for (double d; in >> d;) v.push_back(d);
    return v;
}

// Ghostscript's answer to a probe run after each written screen: PostScript that defines
// the procedures, then for each piece the piece and the probe.
std::string screenProgram(const std::vector<std::string>& pieces, const std::string& probe) {
    std::string program = "/bd { bind def } def /GalleyDict 100 dict def GalleyDict begin\n";
    pushPsStream();
    psWritePrologPiece(-1026);
    program += currentPsStream()->bytes;
    popPsStream();
    for (const std::string& piece : pieces) program += piece + "\n" + probe + "\n";
    return program;
}

class HalftoneScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        outputErrorWord() = 0;
        settings.resolution = 2540;
        settings.halftoneFrequency = 150 << 16;
        // Spot plates 100 (following magenta) and 101 (following black, with its own screen).
        setup.spotScreens = HandleNewClear(kSpotScreenListHeader + 2 * int32_t(sizeof(PlateScreen)));
        const uint32_t count = 2;
        std::memcpy(*setup.spotScreens, &count, sizeof count);
        PlateScreen spots[2] = {};
        spots[0].screenId = 100;
        spots[0].plateIndex = 1;
        spots[1].screenId = 101;
        spots[1].plateIndex = 3;
        spots[1].frequencyMode = spots[1].angleMode = kScreenKindGiven;
        spots[1].frequency = 47 << 16;
        spots[1].angle = 12 << 16;
        std::memcpy(*setup.spotScreens + kSpotScreenListHeader, spots, sizeof spots);
    }
    void TearDown() override { stopHookBus(); }
    // What psScreenSetup writes for the plate.
    std::string screenOf(ScreenModes modes, Fixed* frequency = nullptr) {
        pushPsStream();
        const Fixed f = psScreenSetup(modes);
        if (frequency) *frequency = f;
        std::string text = currentPsStream()->bytes;
        popPsStream();
        return text;
    }
    ProgramResources resources;
    PrintSettings settings{};
    TestOutputSetup current{&settings};
    OutputSetup& setup = current.setup;
};

TEST(SpotFunctionCodes, CodesAndNumbersMapBothWays) {
    struct Case {
        uint8_t code;
        int32_t number;
    };
    const Case written[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 8}, {7, 4}, {8, 0}, {255, 0}};
    for (const Case& c : written) EXPECT_EQ(spotFunctionNumber(c.code), c.number) << int(c.code);
    // A 'FREQ' record's function 4 is not its own code 7, which a picture's own function 4
    // has: it becomes the default code 2.
    const Case read[] = {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 8}, {2, 4}, {2, -1}, {2, 9}, {2, 32767}};
    for (const Case& c : read) EXPECT_EQ(spotCodeOfFrequencyNumber(c.number), c.code) << c.number;
}

TEST_F(HalftoneScreensTest, RecordsWriteTheirGivenAndDefaultParts) {
    PlateScreen given{};
    given.frequencyMode = given.angleMode = kScreenKindGiven;
    given.frequency = 0x8C8000;  // 140.5
    given.angle = 45 << 16;
    given.screenFunction = 6;
    PlateScreen angleOnly{};
    angleOnly.frequencyMode = kScreenKindDefault;
    angleOnly.angleMode = kScreenKindGiven;
    angleOnly.angle = 30 << 16;
    angleOnly.screenFunction = kSpotCodeDefault;
    struct Case {
        PlateScreen record;
        bool allGiven;
        const char* text;
    };
    const Case cases[] = {
        {given, true, "140.5000 45.0000 8 "},
        {given, false, "140.5000 true 45.0000 true 8 true "},
        {angleOnly, false, "0 false 30.0000 true 0 false "},
    };
    for (const Case& c : cases) {
        pushPsStream();
        psWriteScreenRecord(c.record, c.allGiven);
        EXPECT_EQ(currentPsStream()->bytes, c.text);
        popPsStream();
    }
}

// Each plate of a separated job at 2540 dpi and 150 lines gets the shipped 'FREQ' record's
// screen, a spot plate the screen of the process plate it follows; Ghostscript reports
// them after each set-up.
TEST_F(HalftoneScreensTest, SeparatedPlatesTakeTheirFrequencyRecordScreens) {
    struct Case {
        int16_t plate;
        double frequency, angle;
    };
    const Case cases[] = {{5, 150, 15}, {6, 150, 75}, {7, 150, 0}, {1, 150, 45}, {100, 150, 75}, {101, 150, 45}};
    std::vector<std::string> pieces;
    for (const Case& c : cases) {
        Fixed frequency = 0;
        pieces.push_back(screenOf({0, kSeparations, c.plate}, &frequency));
        EXPECT_EQ(frequency, 150 << 16);
        // The record's spot function 8 goes as its number.
        EXPECT_NE(pieces.back().find(" 8 true gScreen"), std::string::npos) << pieces.back();
        EXPECT_EQ(pieces.back().rfind(std::to_string(c.plate) + " false ", 0), 0u) << pieces.back();
    }
    const GhostscriptRun run =
        runGhostscript(screenProgram(pieces, "currentscreen .5 .5 3 -1 roll exec = exch = ="));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> got = numbersOf(run.out);
    ASSERT_EQ(got.size(), std::size(cases) * 3) << run.out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].plate);
        EXPECT_DOUBLE_EQ(got[3 * i], 0);  // the diamond's corner, where a round dot gives .5
        EXPECT_DOUBLE_EQ(got[3 * i + 1], cases[i].frequency);
        EXPECT_DOUBLE_EQ(got[3 * i + 2], cases[i].angle);
    }
}

// Without a matching record the set-up's plate screens serve: the separation set's own
// values, the job's frequency where a plate inherits it, a spot plate's own screen.
TEST_F(HalftoneScreensTest, WithoutARecordThePlateScreensServe) {
    settings.resolution = 300;
    settings.halftoneFrequency = 60 << 16;
    PlateScreen* cyan = plateScreen(settings, 1, 0);
    cyan->frequencyMode = cyan->angleMode = kScreenKindGiven;
    cyan->frequency = 33 << 16;
    cyan->angle = 22 << 16;
    PlateScreen* black = plateScreen(settings, 1, 3);
    black->angleMode = kScreenKindGiven;
    black->angle = 40 << 16;
    struct Case {
        int16_t plate;
        double frequency, angle;
    };
    const Case cases[] = {{5, 33, 22}, {1, 60, 40}, {101, 47, 12}};
    std::vector<std::string> pieces;
    for (const Case& c : cases) pieces.push_back(screenOf({0, kSeparations, c.plate}));
    const GhostscriptRun run = runGhostscript(screenProgram(pieces, "currentscreen pop exch = ="));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> got = numbersOf(run.out);
    ASSERT_EQ(got.size(), std::size(cases) * 2) << run.out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].plate);
        EXPECT_DOUBLE_EQ(got[2 * i], cases[i].frequency);
        EXPECT_DOUBLE_EQ(got[2 * i + 1], cases[i].angle);
    }
    // A plate the job does not know writes no screen.
    EXPECT_EQ(screenOf({0, kSeparations, 555}), "");
}

TEST_F(HalftoneScreensTest, DeviceDefaultPartsKeepTheScreenInForce) {
    settings.resolution = 300;
    PlateScreen* black = plateScreen(settings, 0, 3);
    black->frequencyMode = kScreenKindDefault;
    black->angleMode = kScreenKindGiven;
    black->angle = 30 << 16;
    black->screenFunction = kSpotCodeDefault;
    const std::string piece = screenOf({0, 0, -4});
    EXPECT_EQ(piece, "-1 false 0 false 30.0000 true 0 false false gScreen\n");
    const GhostscriptRun run = runGhostscript(
        screenProgram({"99 10 { pop } setscreen " + piece}, "currentscreen 0 0 3 -1 roll exec = exch = ="));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> got = numbersOf(run.out);
    ASSERT_EQ(got.size(), 3u) << run.out;
    EXPECT_DOUBLE_EQ(got[0], 0);  // the earlier spot function stays
    EXPECT_DOUBLE_EQ(got[1], 99);
    EXPECT_DOUBLE_EQ(got[2], 30);
    // All parts default: nothing is written.
    black->angleMode = kScreenKindDefault;
    EXPECT_EQ(screenOf({0, 0, -4}), "");
}

TEST_F(HalftoneScreensTest, CompositeColourOutputSetsFourScreens) {
    const std::string piece = screenOf({1, 0, -4});
    const GhostscriptRun run = runGhostscript(
        screenProgram({piece}, "currentcolorscreen 4 { pop exch = = } repeat"));
    ASSERT_EQ(run.status, 0) << run.err;
    // Black, yellow, magenta, cyan as the stack gives them back.
    const std::vector<double> got = numbersOf(run.out);
    const std::vector<double> want = {150, 45, 150, 0, 150, 75, 150, 15};
    EXPECT_EQ(got, want) << piece;
    // Without colour output, the black screen alone.
    EXPECT_NE(screenOf({0, 0, -4}).find("gScreen"), std::string::npos);
    // A screening mode that writes nothing still answers the job's frequency.
    settings.outputFlags |= 1u << 16;
    Fixed frequency = 0;
    EXPECT_EQ(screenOf({1, 0, -4}, &frequency), "");
    EXPECT_EQ(frequency, 150 << 16);
}

TEST_F(HalftoneScreensTest, ANamedScreenWritesItsOptionCode) {
    const Handle store = setup.printerData;
    ScreenChainRecord option;
    option.kind = kScreenOptionRecord;
    const auto text = [&](const std::string& t) {
        const uint16_t id = BlockStoreAddZeroed(store, int32_t(t.size() + 1));
        std::memcpy(*store + BlockStoreFind(store, id), t.c_str(), t.size() + 1);
        return id;
    };
    EXPECT_EQ(collectOptionNames(store), nullptr) << "no screen chain";
    uint16_t dId = 0;
    PrinterRecordD d;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d, &dId));
    const auto add = [&](const std::string& label, const std::string& code) {
        option.labelText = text(label);
        option.link = text(code);
        option.previous = d.lastScreen;
        d.lastScreen = BlockStoreAddZeroed(store, sizeof option);
        writePrinterRecord(store, d.lastScreen, option);
        writePrinterRecord(store, dId, d);
    };
    add("Fine", "120 30 { pop } setscreen");
    // Names listed once each, sorted byte by byte (capitals first); an empty label is none.
    add("Fine", "90 0 { pop } setscreen");
    add("coarse", "60 45 { pop } setscreen");
    add("", "{ }");
    add("Round", "{ }");
    Handle names = collectOptionNames(store);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(*names), size_t(HandleSize(names))), std::string("\x03\x00" "Fine\0Round\0coarse\0", 20));
    HandleDispose(names);
    settings.outputFlags |= 2u << 16;
    std::strcpy(settings.screenName, "Fine");
    EXPECT_EQ(screenOf({0, 0, -4}), "\n120 30 { pop } setscreen\n");
    std::strcpy(settings.screenName, "fine");
    EXPECT_EQ(screenOf({0, 0, -4}), "");
}

// A module's transfer curve, from hooks 70 and 71.
TransferCurveRecord gCurve;
bool gSupplies = true;
int32_t askForCurve(void* block) {
    auto* r = static_cast<TransferCurveRequest*>(block);
    r->supplies = r->applies = gSupplies ? 1 : 0;
    return 0;
}
int32_t fillCurve(void* block) {
    auto* r = static_cast<TransferCurveRequest*>(block);
    std::memcpy(*Handle::fromRef(r->curve), &gCurve, sizeof gCurve);
    return 0;
}

TEST_F(HalftoneScreensTest, ModulesTransferCurvesAreWrittenAndAccepted) {
    uint16_t ask = 0, fill = 0;
    ASSERT_EQ(registerHookHandler(kHookTransferAsk, askForCurve, 1, 100, &ask), 0);
    ASSERT_EQ(registerHookHandler(kHookTransferCurve, fillCurve, 1, 100, &fill), 0);
    gCurve = {};
    std::memcpy(gCurve.curveA, kDefaultTransferCurve, sizeof gCurve.curveA);
    std::memcpy(gCurve.curveB, kDefaultTransferCurve, sizeof gCurve.curveB);
    // The curve that changes nothing: the default transfer at page level.
    EXPECT_NE(screenOf({0, 0, -4}).find("gTransferDefault\n"), std::string::npos);
    PlateScreen picture{};
    picture.frequencyMode = kScreenKindGiven;
    picture.frequency = 150 << 16;
    pushPsStream();
    psTransferFunction(picture, false, {});
    EXPECT_EQ(currentPsStream()->bytes, "");
    popPsStream();
    // A press that gains: curve A's densities one and a half times the default's, B the
    // default, at 100 and 200 lines, so that 150 lines takes half of each.
    for (int i = 0; i < 9; ++i) gCurve.curveA[i] = uint16_t(kDefaultTransferCurve[i] * 3 / 2);
    gCurve.lowFrequency = 400;
    gCurve.highFrequency = 800;
    const std::string piece = screenOf({0, 0, -4});
    ASSERT_NE(piece.find("gTransferCurve\n"), std::string::npos) << piece;
    const GhostscriptRun run =
        runGhostscript(screenProgram({piece}, ".5 currenttransfer exec = 0 currenttransfer exec = 1 currenttransfer exec ="));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> got = numbersOf(run.out);
    ASSERT_EQ(got.size(), 3u) << run.out;
    EXPECT_LT(got[0], 0.5);  // less ink where the press gains
    EXPECT_GT(got[0], 0.3);
    EXPECT_DOUBLE_EQ(got[1], 0);
    EXPECT_DOUBLE_EQ(got[2], 1);
    // A module that does not answer both bytes: no curve.
    gSupplies = false;
    EXPECT_EQ(screenOf({0, 0, -4}).find("gTransfer"), std::string::npos);
    gSupplies = true;
    unregisterHookHandler(kHookTransferAsk, ask);
    unregisterHookHandler(kHookTransferCurve, fill);
}

TEST(TransferCurvePoints, TheDefaultCurveIsTheTenths) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(transferPointArea(kDefaultTransferCurve[i]) / 65535.0, (i + 1) / 10.0, 0.001);
    EXPECT_EQ(transferPointArea(0), 0u);
    EXPECT_LE(transferPointArea(0xFFFF), 0xFFFFu);
}

// A printed page: its set-up sets the job's screen, which Ghostscript reports after it.
TEST_F(HalftoneScreensTest, APrintedPageSetsItsScreenInItsSetUp) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1});
    TempFolder dir;
    PostScriptJobSetup job;
    job.printSettings = &settings;
    job.paperHeight = 792 * kPt;
    job.paperWidth = 612 * kPt;
    std::string ps = writeJobFile(doc.record().documentId, {1}, job, dir.pathOf("job.ps"));
    const size_t at = ps.find("%%EndPageSetup\n");
    ASSERT_NE(at, std::string::npos);
    ps.insert(at + 15, "currentscreen pop exch = =\n");
    const GhostscriptRun run = runGhostscript(ps);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbersOf(run.out), (std::vector<double>{150, 45}));
}

// A separated job's pages, one section a plate: each page set-up sets its plate's screen,
// which Ghostscript reports after it.
TEST_F(HalftoneScreensTest, EachPlatesPageSetUpOfASeparatedJobSetsItsScreen) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1});
    TempFolder dir;
    PostScriptJobSetup job;
    job.printSettings = &settings;
    job.printFlags = kSeparations;
    Handle list = pageListOf(doc.record().documentId, {1});
    PostScriptJob document(doc.record().documentId, list, job);
    document.beginPostScriptDocument();
    const std::string path = dir.pathOf("plates.ps");
    currentPsStream()->open(path);
    int32_t ordinal = 0;
    const int16_t plates[] = {5, 6, 7, 1, 100, 101};
    SheetOutput sheet = document.makeSheet(1, 1);
    for (int16_t plate : plates) sheet.writeTiles(plate, &ordinal);
    EXPECT_EQ(document.endPostScriptDocument(true), 0);
    HandleDispose(list);
    std::string ps = readFile(path);
    int probes = 0;
    for (size_t at = ps.find("%%EndPageSetup\n"); at != std::string::npos; at = ps.find("%%EndPageSetup\n", at + 1)) {
        ps.insert(at + 15, "currentscreen pop exch = =\n");
        ++probes;
    }
    EXPECT_EQ(probes, int(std::size(plates)));
    const GhostscriptRun run = runGhostscript(ps);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbersOf(run.out), (std::vector<double>{150, 15, 150, 75, 150, 0, 150, 45, 150, 75, 150, 45}));
}

// Composite CMYK output for a device that separates it (outputOptions bit 15): the page
// set-up sets one halftone of every plate, each by its colour's name: the process plates'
// screens, the spot plate whose colour the sheet uses (not the other, and none when spots
// print as process), and the page's own screen as its default. Ghostscript reports them.
TEST_F(HalftoneScreensTest, ACompositePageForADeviceThatSeparatesSetsEveryPlatesScreen) {
    ScopedTestDocument doc;
    ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
    ASSERT_TRUE(table);
    ASSERT_TRUE(addBuiltInColours(colourListOf(table)->list()));
    int16_t used = -1, unused = -1;
    colourListOf(table)->addColourDefinition(modelColour("Spot Orange", kCmykModel, {0, 0x8000, 0xFFFF, 0}), &used);
    colourListOf(table)->addColourDefinition(modelColour("Spot Blue", kCmykModel, {0xFFFF, 0x8000, 0, 0}), &unused);
    ASSERT_GE(used, 0);
    ASSERT_GE(unused, 0);
    // The spot list's two plates stand for the two spot colours.
    for (const auto& [index, colour] : {std::pair{0, unused}, std::pair{1, used}})
        std::memcpy(*setup.spotScreens + kSpotScreenListHeader + index * int32_t(sizeof(PlateScreen)), &colour,
                    sizeof colour);
    const auto screensOf = [&](uint32_t printFlags) {
        pushPsStream();
        psPageScreens({1u | 1u << 12 | 1u << 15, printFlags, kCompositePlate, kPrintKindCode},
                      [&](int16_t colour) { return colour == used; });
        std::string text = currentPsStream()->bytes;
        popPsStream();
        return text;
    };
    const std::string probe =
        "currenthalftone dup /HalftoneType get = dup /Default get /HalftoneType get =\n"
        "[ /Cyan /Magenta /Yellow /Black (Spot Orange) cvn ] { 1 index exch get dup /Frequency get = /Angle get = } forall\n"
        "dup (Spot Blue) cvn known = /Default get /Frequency get =\n";
    const std::string written = screensOf(0);
    EXPECT_NE(written.find("(Spot Orange) 47.0000 12.0000 "), std::string::npos) << written;
    const GhostscriptRun run = runGhostscript(screenProgram({written}, probe));
    ASSERT_EQ(run.status, 0) << run.err << written;
    EXPECT_EQ(numbersOf(run.out), (std::vector<double>{5, 1, 150, 0, 150, 0, 150, 0, 150, 0, 47, 12}))
        << run.out;
    EXPECT_NE(run.out.find("false\n150"), std::string::npos) << "no unused spot plate; the page's screen the default";
    EXPECT_EQ(screensOf(0x8000).find("Spot"), std::string::npos) << "spots printed as process";
    // A printed page of such a job sets the table in its set-up.
    giveSpreads(doc.record(), {1}, {1});
    TempFolder dir;
    PostScriptJobSetup job;
    job.printSettings = &settings;
    job.outputOptions = 1u | 1u << 12 | 1u << 15;
    job.colourSpace = kPrintKindCode;
    std::string ps = writeJobFile(doc.record().documentId, {1}, job, dir.pathOf("job.ps"));
    const size_t at = ps.find("%%EndPageSetup\n");
    ASSERT_NE(at, std::string::npos);
    ps.insert(at + 15,
              "currenthalftone dup /HalftoneType get = dup /Default get /HalftoneType get =\n"
              "[ /Cyan /Magenta /Yellow /Black ] { 1 index exch get dup /Frequency get = /Angle get = } forall\n"
              "(Spot Orange) cvn known =\n");
    const GhostscriptRun page = runGhostscript(ps);
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_NE(page.out.find("\nfalse\n"), std::string::npos) << page.out;
    EXPECT_EQ(numbersOf(page.out), (std::vector<double>{5, 1, 150, 0, 150, 0, 150, 0, 150, 0}))
        << "the process plates; the page uses no spot colour";
    // Without bit 15 the page's screen alone.
    pushPsStream();
    psPageScreens({1u | 1u << 12, 0, kCompositePlate, kPrintKindCode}, {});
    EXPECT_EQ(currentPsStream()->bytes.find("gPlateScreen"), std::string::npos);
    popPsStream();
}

}  // namespace
