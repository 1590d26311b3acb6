#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "colour/colour_list.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "output/output_kinds.h"
#include "output/output_setup_entries.h"
#include "output/page_list.h"
#include "output/plate_screen_set.h"
#include "output/postscript_job.h"
#include "output/ppd/printer_description_table.h"
#include "output/printer_data.h"
#include "output/printer_description_state.h"
#include "output/ps_stream.h"
#include "output/sheet_placement.h"
#include "output/tests/description_home_fixture.h"
#include "output/tests/ghostscript_run.h"
#include "output/tests/plate_report_capture.h"
#include "output/tests/ps_stream_capture.h"
#include "output/tests/test_output_setup.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "toolbox/api_error.h"
#include "toolbox/block_store.h"

namespace {

void setName(PrintSettings& s, const char* name) {
    std::memset(s.printerDescriptionName, 0, sizeof s.printerDescriptionName);
    std::strncpy(s.printerDescriptionName, name, sizeof s.printerDescriptionName - 1);
}

class PrinterDescriptionStateTest : public DescriptionHomeFixture {
protected:
    void SetUp() override {
        DescriptionHomeFixture::SetUp();
        refreshPrinterDescriptions(true);
        writeBuiltinPpdFiles(&printerDescriptions(), true);
    }
    void TearDown() override {
        HandleDisposeClear(&device.paperSizes);
        HandleDisposeClear(&device.resolutions);
        DescriptionHomeFixture::TearDown();
    }
    OutputDeviceRecord device;
};

// The first built-in description has three sizes and no custom size; the second six sizes
// and a custom size.
TEST_F(PrinterDescriptionStateTest, TheSettingsFollowTheDescription) {
    struct Case {
        const char* given;
        int16_t index;
        const char* loaded;
        int16_t index2;
        bool automaticLength;
    } cases[] = {
        {"Generic PostScript", 7, "Generic PostScript", 1, true},
        {"Generic PostScript", 0, "Generic PostScript", 1, true},
        {"Generic PostScript", 3, "Generic PostScript", 3, true},
        {"Generic PostScript Level 2", 7, "Generic PostScript Level 2", 0, false},
        {"Generic PostScript Level 2", 4, "Generic PostScript Level 2", 4, true},
        {"Generic PostScript Level 2", -3, "Generic PostScript Level 2", 0, false},
        // A name that no description has, or none, loads the first built-in.
        {"No Such Printer", 2, "Generic PostScript", 2, true},
        {"", 0, "Generic PostScript", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " " + std::to_string(c.index));
        PrintSettings s{};
        s.paperSizeId = c.index;
        s.customPaperLength = 700 << 16;
        char name[kPrinterDescriptionNameSize] = {};
        std::strncpy(name, c.given, sizeof name - 1);
        ASSERT_TRUE(preparePrinterDescription(name, s, device));
        EXPECT_STREQ(name, c.loaded);
        EXPECT_EQ(s.paperSizeId, c.index2);
        EXPECT_EQ((s.extraFlags & kExtraAutomaticPaperLength) != 0, c.automaticLength);
        EXPECT_EQ(s.customPaperLength, c.automaticLength ? 0 : 700 << 16);
        EXPECT_FALSE(device.stateFlags & kDeviceNoPaperChoice);
    }
    // Without a buffer the settings' own name is loaded.
    PrintSettings s{};
    setName(s, "Generic PostScript Level 2");
    ASSERT_TRUE(preparePrinterDescription(nullptr, s, device));
    EXPECT_TRUE(device.stateFlags & kDeviceCustomPaper);
}

// The device's default frequency is that of the first complete separation screen set at the
// default resolution (sets in order of resolution, then frequency); without one, the
// description's own screen frequency.
TEST_F(PrinterDescriptionStateTest, TheDefaultFrequencyComesFromTheScreenSetsAtTheDefaultResolution) {
    const auto set = [](const std::string& key, int lines, int plates) {
        std::string text;
        const char* inks[] = {"ProcessCyan", "ProcessMagenta", "ProcessYellow", "ProcessBlack"};
        for (int i = 0; i < plates; ++i) {
            const std::string option = std::string(inks[i]) + "." + key + "/" + key + ": ";
            text += "*ColorSepScreenFreq " + option + "\"" + std::to_string(lines) + "\"\n";
            text += "*ColorSepScreenAngle " + option + "\"" + std::to_string(15 * i) + "\"\n";
        }
        return text;
    };
    struct Case { const char* resolution; Fixed want; const char* why; };
    const Case cases[] = {
        {"600dpi", 100 << 16, "the lowest complete set at 600 dpi; the three-plate 90 lpi set is not one"},
        {"1200dpi", 150 << 16, "the one set at 1200 dpi"},
        {"300dpi", 60 << 16, "no set at 300 dpi: the description's screen frequency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A description of its own for each resolution.
        const std::string model = std::string("Screen Test Printer ") + c.resolution;
        const std::string ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"" + model + "\"\n*NickName: \"" + model +
                                "\"\n*LanguageLevel: \"2\"\n*ColorDevice: True\n" +
                                "*DefaultResolution: " + c.resolution + "\n*Resolution 300dpi: \"\"\n" +
                                "*Resolution 600dpi: \"\"\n*Resolution 1200dpi: \"\"\n*ScreenFreq: \"60.0\"\n" +
                                "*ScreenAngle: \"45.0\"\n*DefaultPageSize: A4\n*PageSize A4: \"a4\"\n" +
                                "*PageRegion A4: \"a4\"\n" + set("133lpi.600dpi", 133, 4) +
                                set("150lpi.1200dpi", 150, 4) + set("90lpi.600dpi", 90, 3) + set("100lpi.600dpi", 100, 4);
        writePpd(programPpd, std::string(c.resolution) + ".ppd", ppd);
        ASSERT_EQ(refreshPrinterDescriptions(true), 0);
        PrintSettings s{};
        char name[kPrinterDescriptionNameSize] = {};
        std::strncpy(name, model.c_str(), sizeof name - 1);
        ASSERT_TRUE(preparePrinterDescription(name, s, device));
        ASSERT_EQ(std::string(name), model);
        EXPECT_EQ(device.defaultFrequency, c.want);
    }
}

TEST_F(PrinterDescriptionStateTest, PageSizesAreFoundByIndexByNameAndInTurn) {
    ASSERT_TRUE(selectPrinterDescription("Generic PostScript Level 2"));
    Handle store = currentPrinterData();
    ASSERT_NE(store, nullptr);
    PageSizeAnswer a;
    EXPECT_EQ(pageSizeRecord(store, kPageSizeByIndex, 0, "", &a), 1);
    // The printer data keeps the sizes that have both a page size and a page region code.
    EXPECT_EQ(pageSizeRecord(store, kPageSizeByIndex, 99, "", &a), 2);
    EXPECT_EQ(pageSizeRecord(store, kPageSizeFirst, 0, "", &a), 1);
    const std::string first = a.name;
    EXPECT_FALSE(first.empty());
    std::vector<std::string> names{first};
    for (int32_t at = 1; (at = pageSizeRecord(store, kPageSizeNext, at, "", &a)) != 0;) names.push_back(a.name);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "A4");
    EXPECT_EQ(pageSizeRecord(store, kPageSizeNamed, 0, "A4", &a), 2);
    EXPECT_EQ(a.paper[2] - a.paper[0], 595);
    EXPECT_EQ(pageSizeRecord(store, kPageSizeNamed, 0, "No Such Size", &a), 0);
    EXPECT_EQ(pageSizeRecord(store, 4, 1, "", &a), 0);
    // A store without sizes answers none.
    Handle empty = newPrinterData();
    EXPECT_EQ(pageSizeRecord(empty, kPageSizeByIndex, 1, "", &a), 0);
    EXPECT_EQ(pageSizeRecord(empty, kPageSizeFirst, 0, "", &a), 0);
    BlockStoreDispose(empty);
}

// A document printed to a file with a description: Ghostscript reads each page at the size
// the description's own code or its custom page size call asks for.
class DescribedPrintTest : public PrinterDescriptionStateTest {
protected:
    void SetUp() override {
        PrinterDescriptionStateTest::SetUp();
        startHookBus();
        installPostScriptJobParts();
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
        outputErrorWord() = 0;
        giveSpreads(doc.record(), {1}, {1, 1});
    }
    void TearDown() override {
        setOutputJobParts({});
        stopOutputKinds();
        stopHookBus();
        PrinterDescriptionStateTest::TearDown();
    }
    void givePrintSettings(const PrintSettings& settings) {
        if (doc.record().outputSettings) HandleDispose(doc.record().outputSettings);
        doc.record().outputSettings = HandleNewClear(int32_t(sizeof settings));
        std::memcpy(*doc.record().outputSettings, &settings, sizeof settings);
    }
    // The page sizes Ghostscript's pages end with, one line a page.
    std::string pageSizesOf(const std::string& ps) {
        const std::string probe =
            "<< /EndPage { exch pop dup 2 ne { currentpagedevice /PageSize get { round cvi =only ( ) print } forall "
            "(\\n) print flush } if 2 ne } bind >> setpagedevice\n";
        const GhostscriptRun run = runGhostscript(probe + ps);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    std::string print(const PrintSettings& settings) {
        givePrintSettings(settings);
        const std::string path = dir.pathOf("described.ps");
        EXPECT_EQ(printDocumentToFile(doc.record().documentId, path), 0);
        return readFile(path);
    }
    ScopedTestDocument doc;
    TempFolder dir;
};

TEST_F(DescribedPrintTest, EachPageIsPrintedAtTheDescriptionsPaper) {
    PrintSettings s{};
    defaultPrinterSettings(s, false);
    setName(s, "Generic PostScript Level 2");
    s.paperSizeId = 4;
    const std::string a4 = print(s);
    EXPECT_NE(a4.find("mark{<</PageSize[595 842]/ImagingBBox null>>setpagedevice}stopped cleartomark\n"),
              std::string::npos);
    EXPECT_EQ(pageSizesOf(a4), "595 842 \n595 842 \n");
    // The custom page size: width plus the paper offset, length plus the page gap.
    s.paperSizeId = 0;
    s.customPaperWidth = 400 << 16;
    s.paperOffset = -20 << 16;
    s.customPaperLength = 600 << 16;
    s.pageGap = 10 << 16;
    const std::string custom = print(s);
    EXPECT_NE(custom.find("420.000 610.000 0.000 0.000 1.000"), std::string::npos);
    EXPECT_EQ(pageSizesOf(custom), "420 610 \n420 610 \n");
    // Custom paper whose length is left to the job (automatic length) is as long as the
    // largest page along the roll: the 792-point page height, never a page of no length.
    s.customPaperLength = 0;
    s.paperOffset = s.pageGap = 0;
    EXPECT_EQ(pageSizesOf(print(s)), "400 792 \n400 792 \n");
    // Without a description the paper of the settings is asked for as before.
    PrintSettings plain{};
    defaultPrinterSettings(plain, false);
    setName(plain, "");
    const std::string letter = print(plain);
    EXPECT_EQ(letter.find("stopped cleartomark"), std::string::npos);
    EXPECT_EQ(pageSizesOf(letter), "612 792 \n612 792 \n");
}

// Hook 263: the document setup begins, after the job's page geometry is worked out.
constexpr int16_t kSetupBeginsHook = 263;

// A module's clip shape, set as the job begins (hook 93), gives the described paper's page
// its size and is moved to the paper's origin before the document is written.
TEST_F(DescribedPrintTest, AModulesClipShapeMovesToThePapersOrigin) {
    static FixedRect seen;
    seen = FixedRect{};
    uint16_t setHandle = 0, seenHandle = 0;
    ASSERT_EQ(registerHookHandler(kOutputCancelQueryHook, [](void*) {
        Handle shape = newRectShape(FixedRect{200 << 16, 100 << 16, 450 << 16, 400 << 16});
        EXPECT_EQ(apiSetOutputClipShape(shape, 0), 0);
        HandleDispose(shape);
        return int32_t(0);
    }, 1, 100, &setHandle), 0);
    ASSERT_EQ(registerHookHandler(kSetupBeginsHook, [](void*) {
        Handle shape = nullptr;
        uint8_t option = 0;
        EXPECT_EQ(apiOutputClipShape(&shape, &option), 0);
        if (shape) shapeBounds(shape, &seen);
        HandleDispose(shape);
        return int32_t(0);
    }, 1, 100, &seenHandle), 0);
    PrintSettings s{};
    defaultPrinterSettings(s, false);
    setName(s, "Generic PostScript Level 2");
    s.paperSizeId = 4;
    s.outputFlags |= kOutputPortrait;
    EXPECT_EQ(pageSizesOf(print(s)), "595 842 \n595 842 \n") << "the paper stays the description's";
    unregisterHookHandler(kOutputCancelQueryHook, setHandle);
    unregisterHookHandler(kSetupBeginsHook, seenHandle);
    // 300 by 250 points, its top left moved from (100, 200) to the paper's origin.
    EXPECT_EQ(seen.left, 0);
    EXPECT_EQ(seen.top, 0);
    EXPECT_EQ(seen.right, 300 << 16);
    EXPECT_EQ(seen.bottom, 250 << 16);
}

// A job set to one of the printer's own screens writes that screen's code from the
// description (the names the halftoning choice lists); a name the description lacks
// writes none.
TEST_F(DescribedPrintTest, APrintersNamedScreenIsWrittenFromItsDescription) {
    PrintSettings s{};
    defaultPrinterSettings(s, false);
    setName(s, "Generic PostScript Level 2");
    s.outputFlags = (s.outputFlags & ~kOutputHalftoneMask) | (kHalftoneNamedScreen << kOutputHalftoneShift);
    std::strcpy(s.screenName, "Line");
    const std::string line = print(s);
    EXPECT_NE(line.find("\ncurrentscreen pop {pop} setscreen\n"), std::string::npos);
    // Ghostscript runs the job through with the description's spot function in force on
    // each page, read as the page's state is given back: "{pop}" answers x for the spot
    // (0.9, 0.1), within the device's sampling.
    const std::string probe =
        "/restore { currentscreen exch pop exch pop 0.9 0.1 3 -1 roll exec 0.9 sub abs 0.01 lt =only (\\n) print "
        "restore } bind def\n";
    const GhostscriptRun run = runGhostscript(probe + line);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "true\ntrue\n");
    std::strcpy(s.screenName, "Cross");
    const std::string none = print(s);
    EXPECT_EQ(none.find("currentscreen pop"), std::string::npos);
    EXPECT_EQ(runGhostscript(probe + none).out, "false\nfalse\n") << "the device's own spot function";
}

// Custom roll paper of automatic length: Ghostscript's pages are as long as the largest page
// along the roll, at the job's scale, spread and orientation; fit to paper scales a page
// larger than the paper onto it.
TEST_F(DescribedPrintTest, RollPaperIsAsLongAsTheLargestPageAtTheJobsScale) {
    PrintSettings s{};
    defaultPrinterSettings(s, false);
    setName(s, "Generic PostScript Level 2");
    s.paperSizeId = 0;
    s.customPaperWidth = 700 << 16;
    s.customPaperLength = 0;
    // The orientation is the settings' bit 31 (set: upright), whatever the job's choices say.
    constexpr uint32_t kUpright = kOutputPortrait;
    struct Case {
        uint32_t choices, orientation;
        Fixed inverseScale;
        std::initializer_list<int16_t> spreads;
        const char* pages;
        const char* why;
    } cases[] = {
        {0, kUpright, kFixedOne, {1, 1}, "700 792 \n700 792 \n", "upright: the page height along the roll"},
        {kOutputPortrait, kUpright, kFixedOne, {1, 1}, "700 792 \n700 792 \n", "upright in the choices too"},
        {0, 0, kFixedOne, {1, 1}, "700 612 \n700 612 \n", "landscape: the page width along the roll"},
        {kOutputPortrait, 0, kFixedOne, {1, 1}, "700 612 \n700 612 \n", "landscape, whatever the choices"},
        {0, kUpright, 2 * kFixedOne, {1, 1}, "700 396 \n700 396 \n", "at 50 %: half as long"},
        {kPrintSpreadsAsSheets, 0, kFixedOne, {2}, "700 1224 \n", "a two-page spread on one sheet"},
        {kPrintSpreadsAsSheets, kUpright, kFixedOne, {2}, "700 792 \n", "a two-page spread upright: the height"},
        {0, kUpright, kFixedOne / 2, {1}, "700 1224 \n", "200 % of 792 is held at the longest paper"},
    };
    for (const Case& c : cases) {
        giveSpreads(doc.record(), {1}, c.spreads);
        s.inverseScale = c.inverseScale;
        s.outputFlags = (s.outputFlags & ~kOutputPortrait) | c.orientation;
        setPrintJobChoices(1, c.choices);
        EXPECT_EQ(pageSizesOf(print(s)), c.pages) << c.why;
    }
    // Fit to paper: a 1000-point page on A4 turned (806 by 559 points printable) prints at
    // 71 %, held by the 559 points across 792.
    giveSpreads(doc.record(), {1}, {1});
    doc.record().settings.pageWidth = 1000 << 16;
    s.paperSizeId = 4;
    s.inverseScale = kFixedOne;
    s.outputFlags &= ~kOutputPortrait;
    setPrintJobChoices(1, kOutputFitToPaper);
    const std::string fitted = print(s);
    // The description's A4 request is the paper as it lies; the page set-up turns the page.
    EXPECT_EQ(pageSizesOf(fitted), "595 842 \n");
    // The page frame is drawn at the inverse of the scale: 0.71 of the document size.
    EXPECT_NE(fitted.find(" .710 .710 "), std::string::npos);
    // Upright, the 1000 points lie across A4's 559: 56 %.
    s.outputFlags |= kOutputPortrait;
    const std::string upright = print(s);
    EXPECT_EQ(pageSizesOf(upright), "595 842 \n");
    EXPECT_NE(upright.find(" .560 .560 "), std::string::npos);
    setPrintJobChoices(1, 0);
}

// A print job tells the modules its plates before it writes: here the four process plates.
TEST_F(DescribedPrintTest, TheJobsPlatesAreReportedToTheModules) {
    const PlateReportCapture reported;
    PrintSettings s{};
    defaultPrinterSettings(s, false);
    print(s);
    EXPECT_EQ(reported.ids, (std::vector<int16_t>{5, 6, 7, 1}));
}

// A module prepares the job in progress for another description (slot 2115): the job then
// prints at that description's paper, and the loaded name comes back in the module's
// buffer. It reads page sizes of a description the job has not loaded (slot 2476) and the
// inks of the process colours (slot 4199).
struct DescriptionModule {
    const ModuleCallbackTable* table = nullptr;
    char name[kPrinterDescriptionNameSize] = {};
    int32_t prepared = -1, namedAt = -1, firstAt = -1, nextAt = -1, missing = -1;
    int32_t paper[2] = {}, imageable[2] = {};
    char firstName[kPageSizeNameSize] = {};
    uint32_t inks = 0, blackInks = 0;
    std::string printerData;
};
DescriptionModule* gDescriptionModule = nullptr;

TEST_F(DescribedPrintTest, AModulePreparesTheJobForADescriptionAndReadsAnothersSizes) {
    const ColourModelsRunning models;
    ColourTable* colours = colourTableOfDocument(doc.record().documentIndex);
    ASSERT_NE(colours, nullptr);
    ASSERT_TRUE(addBuiltInColours(colourListOf(colours)->list()));
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    DescriptionModule module;
    module.table = table.get();
    std::strcpy(module.name, "Generic PostScript");
    gDescriptionModule = &module;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookJobPlates, [](void*) {
        DescriptionModule& m = *gDescriptionModule;
        const ModuleCallbackTable& t = *m.table;
        m.prepared = moduleSlotFunction<moduleSlot::apiPreparePrinterDescription>(t)(m.name);
        // The sizes of the other description, read while the job holds the first built-in.
        auto sizes = moduleSlotFunction<moduleSlot::apiPageSizeOfDescription>(t);
        char size[kPageSizeNameSize] = "A4";
        m.namedAt = sizes("Generic PostScript Level 2", kPageSizeNamed, 0, size, m.paper, m.imageable);
        m.firstAt = sizes("Generic PostScript Level 2", kPageSizeFirst, 0, m.firstName, nullptr, nullptr);
        char next[kPageSizeNameSize] = {};
        m.nextAt = sizes("Generic PostScript Level 2", kPageSizeNext, 2, next, nullptr, nullptr);
        m.missing = sizes("No Such Printer", kPageSizeFirst, 0, next, nullptr, nullptr);
        if (const OutputSetup* setup = currentOutputSetup())
            m.printerData = setup->printerData == currentPrinterData() ? "loaded" : "other";
        m.inks = 0xF;
        moduleSlotFunction<moduleSlot::apiInksOfProcessColours>(t)(&m.inks);
        m.blackInks = 0x8;
        moduleSlotFunction<moduleSlot::apiInksOfProcessColours>(t)(&m.blackInks);
        return int32_t(0);
    }, 1, 100, &handle), 0);
    PrintSettings s{};
    defaultPrinterSettings(s, false);
    setName(s, "Generic PostScript Level 2");
    s.paperSizeId = 4;
    const std::string ps = print(s);
    unregisterHookHandler(kHookJobPlates, handle);
    gDescriptionModule = nullptr;
    EXPECT_EQ(module.prepared, 0);
    EXPECT_STREQ(module.name, "Generic PostScript");
    EXPECT_EQ(module.printerData, "loaded");
    // The first built-in has three sizes: index 4 became its first, Letter.
    EXPECT_EQ(pageSizesOf(ps), "612 792 \n612 792 \n");
    EXPECT_EQ(ps.find("PageSize[595 842]"), std::string::npos);
    // The other description's A4, by name: its index, paper and imageable area.
    EXPECT_EQ(module.namedAt, 2);
    EXPECT_EQ(module.paper[0], 595);
    EXPECT_EQ(module.paper[1], 842);
    EXPECT_GT(module.imageable[0], 0);
    EXPECT_LE(module.imageable[0], 595);
    EXPECT_EQ(module.firstAt, 1);
    EXPECT_GT(std::strlen(module.firstName), 0u);
    EXPECT_EQ(module.nextAt, 0) << "nothing after the last size";
    EXPECT_EQ(module.missing, 0);
    // A CMYK job: each process colour puts ink in its own component.
    EXPECT_EQ(module.inks, 0xFu);
    EXPECT_EQ(module.blackInks, 0x8u);
}

TEST_F(PrinterDescriptionStateTest, TheDescriptionEntriesRefuseTheirBadArguments) {
    char size[kPageSizeNameSize] = {};
    EXPECT_EQ(apiPageSizeOfDescription(nullptr, kPageSizeFirst, 0, size, nullptr, nullptr), kApiNoObject);
    EXPECT_EQ(lastErrorCode(), kApiNoObject);
    EXPECT_EQ(apiPageSizeOfDescription("Generic PostScript", kPageSizeFirst, 0, nullptr, nullptr, nullptr),
              kApiOutOfRange);
    EXPECT_EQ(apiInksOfProcessColours(nullptr), kApiNoObject);
    // Without a job in progress preparing does nothing; without a colour table no inks.
    char name[kPrinterDescriptionNameSize] = "Generic PostScript";
    EXPECT_EQ(apiPreparePrinterDescription(name), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(currentPrinterData(), nullptr) << "nothing was loaded";
    uint32_t mask = 0xF;
    EXPECT_EQ(apiInksOfProcessColours(&mask), 0);
    EXPECT_EQ(mask, 0u);
    // A description's sizes are read without loading it.
    int32_t paper[2] = {};
    EXPECT_EQ(apiPageSizeOfDescription("generic postscript level 2", kPageSizeByIndex, 99, size, paper, nullptr), 2);
    EXPECT_STREQ(size, "A4");
    EXPECT_EQ(currentPrinterData(), nullptr);
    // Names that fill their whole buffers, unended, are read no further and name nothing.
    std::string longName(kPrinterDescriptionNameSize + 10, 'x');
    longName.replace(0, 26, "Generic PostScript Level 2");
    EXPECT_EQ(apiPageSizeOfDescription(longName.c_str(), kPageSizeFirst, 0, size, paper, nullptr), 0);
    std::vector<char> unended(kPageSizeNameSize, 'A');
    EXPECT_EQ(apiPageSizeOfDescription("Generic PostScript Level 2", kPageSizeNamed, 0, unended.data(), paper, nullptr),
              0);
    // For the other kinds the size name is only an out: a buffer full of what it held
    // before still gets the size.
    EXPECT_EQ(apiPageSizeOfDescription("Generic PostScript Level 2", kPageSizeByIndex, 2, unended.data(), paper,
                                       nullptr),
              2);
    EXPECT_STREQ(unended.data(), "A4");
    // The largest and the smallest index ask for no next size; 0 asks for the first.
    for (const int32_t index : {INT32_MAX, INT32_MIN, -1, 0})
        EXPECT_EQ(apiPageSizeOfDescription("Generic PostScript Level 2", kPageSizeNext, index, size, paper, nullptr),
                  index == 0 ? 1 : 0)
            << index;
}

// A page size label at its longest (the reader keeps 255 bytes of a longer one) fills the
// module's buffer whole, its end included.
TEST_F(PrinterDescriptionStateTest, APageSizeLabelAtItsLongestComesWhole) {
    const std::string label(300, 'L');
    writePpd(programPpd, "long.ppd",
             "*PPD-Adobe: \"4.3\"\n*ModelName: \"Long Labels\"\n*DefaultPageSize: Big\n"
             "*PageSize Big/" + label + ": \"<</PageSize[100 100]>>setpagedevice\"\n"
             "*PageRegion Big/" + label + ": \"<</PageSize[100 100]>>setpagedevice\"\n"
             "*ImageableArea Big/" + label + ": \"0 0 100 100\"\n*PaperDimension Big/" + label + ": \"100 100\"\n");
    ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    char size[kPageSizeNameSize + 1];
    std::memset(size, 'x', sizeof size);
    size[0] = 0;
    int32_t paper[2] = {};
    EXPECT_EQ(apiPageSizeOfDescription("Long Labels", kPageSizeFirst, 0, size, paper, nullptr), 1);
    EXPECT_EQ(std::string(size), label.substr(0, kPageSizeNameSize - 1));
    EXPECT_EQ(size[kPageSizeNameSize], 'x') << "nothing past the buffer";
    EXPECT_EQ(paper[0], 100);
}

// The description's code as it stands, but only code that closes what it opens.
TEST(PrinterDataCode, OnlySelfContainedCodeIsWritten) {
    struct Case {
        const char* code;
        bool contained;
        bool comment;
    } cases[] = {
        {"<</PageSize[612 792]>>setpagedevice", true, false},
        {"{pop} settransfer", true, false},
        {"(a \\) brace }) show", true, false},
        {"<0a1b> pop <~87cURD]i,\"Ebo80~> pop", true, false},
        {"1 pop % the end", true, true},
        {"} stopped pop { ", false, false},
        {"{ pop", false, false},
        {"(open", false, false},
        {") close", false, false},
        {"<0a1b", false, false},
        // Document structure lines are the job's; inside a string they are text.
        {"pop\n%%EOF\n", false, false},
        {"%!PS", false, false},
        {"pop\r%%Page: 2 2", false, false},
        {"(\n%%EOF) pop 1 %% not at a line's start", true, true},
        {"", true, false},
        // A form feed ends a comment: what follows it is code.
        {"1 % c\f } pop {", false, false},
        {"pop % c\f%%EOF", false, false},
        {"1 % c\f 2", true, false},
        // "<~>" opens a base-85 string and does not close it.
        {"<~>", false, false},
        {"<~~> pop", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const PrinterCodeShape shape = printerCodeShape(c.code);
        EXPECT_EQ(shape.selfContained, c.contained);
        EXPECT_EQ(shape.endsInComment, c.comment);
    }
    EXPECT_FALSE(printerCodeShape(std::string_view("a\0b", 3)).selfContained);
}

class InsertionTest : public PsStreamCapture {};

TEST_F(InsertionTest, EachPointWritesItsFirstOptionAndUnsafeCodeNothing) {
    PrintSettings settings{};
    TestOutputSetup current(&settings);
    Handle store = current.setup.printerData;
    // Options in the order a description lists them, chained from the last back.
    struct Option {
        uint8_t point;
        const char* code;
    } options[] = {{4, "1 dict begin"}, {4, "second"}, {8, "end % done"}, {5, "} injected {"}};
    uint16_t last = 0;
    for (const Option& o : options) {
        PrinterOptionRecord r;
        r.previous = last;
        r.position = o.point;
        r.codeText = BlockStoreAdd(store, o.code, 1);
        last = BlockStoreAddZeroed(store, sizeof r);
        ASSERT_TRUE(writePrinterRecord(store, last, r));
    }
    PrinterRecordC c;
    c.lastOption = last;
    ASSERT_TRUE(writePrinterRecord(store, printerRecordId(store, printerSelector(kPrinterRecordC)), c));
    struct Case {
        int32_t point;
        const char* want;
    } cases[] = {{4, "\n1 dict begin\n"}, {8, "\nend % done\n"}, {5, "\n\n"}, {3, ""}, {0, ""}, {9, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.point);
        psWriteInsertion(k.point);
        EXPECT_EQ(take(), k.want);
    }
    // A damaged chain that runs in a circle is walked no further than the store's records.
    PrinterOptionRecord first;
    const uint16_t firstId = printerRecordId(store, printerSelector(kPrinterOptionChain, 3));
    ASSERT_TRUE(readPrinterRecord(store, firstId, &first));
    first.previous = last;
    ASSERT_TRUE(writePrinterRecord(store, firstId, first));
    psWriteInsertion(8);
    EXPECT_EQ(take(), "\nend % done\n");
}

// The page-size block around a size's own code: code that could leave the block asks for
// nothing, so the block is not written and the job's own page-size request stands in.
TEST_F(InsertionTest, APageSizeCodeThatIsNotSelfContainedLeavesTheBlockOut) {
    PrintSettings settings{};
    settings.paperSizeId = 1;
    TestOutputSetup current(&settings);
    Handle store = current.setup.printerData;
    OutputDeviceRecord device;
    DevicePaperSize a4;
    std::strncpy(a4.name, "A4", sizeof a4.name - 1);
    device.paperSizes = HandleNewClear(int32_t(sizeof a4));
    std::memcpy(*device.paperSizes, &a4, sizeof a4);
    current.setup.device = &device;
    PageSizeRecord size;
    size.labelText = BlockStoreAdd(store, "A4", 3);
    const uint16_t sizeId = BlockStoreAddZeroed(store, sizeof size);
    PrinterRecordB b;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b));
    b.firstPageSize = sizeId;
    b.pageSizeCount = 1;
    ASSERT_TRUE(writePrinterRecord(store, printerRecordId(store, printerSelector(kPrinterRecordB)), b));
    struct Case {
        const char* code;
        bool written;
    } cases[] = {
        {"<</PageSize[595 842]>>setpagedevice", true},
        {"} pop {", false},
        {"(open", false},
        {"pop\n%%EOF", false},
        {"1 % c\f } {", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        size.regionCodeText = BlockStoreAdd(store, c.code, int32_t(std::strlen(c.code) + 1));
        ASSERT_TRUE(writePrinterRecord(store, sizeId, size));
        EXPECT_EQ(psWritePageDeviceBlock(612 << 16, 792 << 16), c.written);
        EXPECT_EQ(take(), c.written ? "mark{" + std::string(c.code) + "}stopped cleartomark\n" : "");
    }
    HandleDisposeClear(&device.paperSizes);
}

TEST(HandleCrc, IsZlibsCrc32) {
    EXPECT_EQ(handleCrc32(nullptr), 0u);
    Handle empty = HandleNewClear(0);
    EXPECT_EQ(handleCrc32(empty), 0u);
    HandleDispose(empty);
    // The check value of CRC-32 (ISO 3309).
    Handle digits = HandleNewClear(9);
    std::memcpy(*digits, "123456789", 9);
    EXPECT_EQ(handleCrc32(digits), 0xCBF43926u);
    HandleDispose(digits);
}

Handle inkList(const std::vector<std::pair<int16_t, uint16_t>>& entries) {
    Handle h = HandleNewClear(kInkListHeader + int32_t(entries.size()) * 4);
    const uint16_t n = uint16_t(entries.size());
    std::memcpy(*h, &n, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(*h + kInkListHeader + i * 4, &entries[i].first, 2);
        std::memcpy(*h + kInkListHeader + i * 4 + 2, &entries[i].second, 2);
    }
    return h;
}

TEST(InkLists, MergingKeepsTheLargerValueOfEachPlate) {
    Handle destination = inkList({{5, 100}, {20, 7}});
    Handle source = inkList({{5, 50}, {21, 900}, {30, 3}, {20, 65535}});
    EXPECT_EQ(inkListIndex(destination, 20), 1);
    EXPECT_EQ(inkListIndex(destination, 21), -1);
    // Colour 21 prints on colour 20's plate.
    ASSERT_TRUE(mergeInkList(destination, source, [](int16_t c) { return int16_t(c == 21 ? 20 : c); }));
    Handle want = inkList({{5, 100}, {20, 65535}, {30, 3}});
    ASSERT_EQ(HandleSize(destination), HandleSize(want));
    EXPECT_EQ(std::memcmp(*destination, *want, size_t(HandleSize(want))), 0);
    // A count beyond the handle's entries reads only what is there.
    const uint16_t big = 200;
    std::memcpy(*source, &big, 2);
    EXPECT_EQ(inkListIndex(source, 99), -1);
    EXPECT_EQ(inkListIndex(source, 20), 3);
    EXPECT_FALSE(mergeInkList(nullptr, source));
    // The every-plate list (count -1) takes no entries.
    const int16_t every = -1;
    std::memcpy(*destination, &every, 2);
    EXPECT_FALSE(mergeInkList(destination, source));
    for (Handle h : {destination, source, want}) HandleDispose(h);
}

}  // namespace
// The page frame follows the settings' orientation (bit 31 set: upright), whether the job's
// choices carry the bit (the print dialog's) or not (a print to a file): an upright page's
// frame is the paper's own, a turned page's lies across it.
TEST_F(DescribedPrintTest, TheSettingsOrientationHoldsWhateverTheChoices) {
    PrintSettings s{};
    defaultPrinterSettings(s, false);
    setName(s, "Generic PostScript Level 2");
    for (uint32_t choices : {0u, kOutputPortrait})
        for (bool upright : {true, false}) {
            SCOPED_TRACE(testing::Message() << "choices " << choices << ", upright " << upright);
            setPrintJobChoices(1, choices);
            s.outputFlags = upright ? s.outputFlags | kOutputPortrait : s.outputFlags & ~kOutputPortrait;
            const std::string ps = print(s);
            EXPECT_NE(ps.find(upright ? "0 0 576.000 792.000 1.000 1.000 gPageFrame" : "0 0 612.000 576.000 1.000 1.000 gPageFrame"),
                      std::string::npos);
            EXPECT_EQ(pageSizesOf(ps), upright ? "576 792 \n576 792 \n" : "576 612 \n576 612 \n");
        }
    setPrintJobChoices(1, 0);
}
