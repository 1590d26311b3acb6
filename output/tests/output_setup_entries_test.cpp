// What a module does with output through the function table: it prints and exports a
// document (slots 3852, 3281, 3282), and while the job runs reads and changes its
// settings, pages, clip shape, value pair, plate screens and font options; and each
// entry's argument errors, stale references included, against codes and the error pair.
#include "output/output_setup_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_space_stack.h"
#include "document/document_record.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "fonts/font_changes.h"
#include "fonts/font_families.h"
#include "fonts/font_list.h"
#include "fonts/tests/test_fonts.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_normalise.h"
#include "geometry/tests/shape_test_support.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "output/eps_job.h"
#include "output/output_job.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "output/output_requests.h"
#include "output/device_description.h"
#include "output/colour_comments.h"
#include "output/ppd/description_folder.h"
#include "output/ps_stream.h"
#include "output/tests/description_home_fixture.h"
#include "output/page_list.h"
#include "output/output_passes.h"
#include "output/postscript_job.h"
#include "output/print_settings.h"
#include "resources/output_styles.h"
#include "resources/output_style_entries.h"
#include "output/print_settings_objects.h"
#include "output/settings_folder.h"
#include "output/tests/postscript_job_fixture.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/print_record.h"
#include "toolbox/api_error.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/text_string.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A self-intersecting contour: a bow tie.
ShapeHandle bowTie() {
    ContourData c;
    c.points = {pt(0, 0), pt(10, 10), pt(10, 0), pt(0, 10), pt(0, 0)};
    return makeShape({c});
}

std::string gEpsPath;
Handle gOtherPages = nullptr;
int gEpsDialogs = 0;
bool chooseEpsFile(EpsSetUpJob&, std::string* path) {
    ++gEpsDialogs;
    *path = gEpsPath;
    return true;
}

// What the test module saw while a job ran (hook 282).
struct Seen {
    bool ran = false;
    bool hadSetup = false;
    uint32_t kind = 0;
    std::vector<int16_t> pagesBefore, pagesAfter;
    uint8_t all = 9;
    int16_t from = 0, to = 0;
    Fixed scaleRead = 0;
    int32_t settingsWritten = -1, rangeSet = -1;
    int32_t simpleClip = -1, crossingClip = -1, crossingCode = -1;
    bool clipKept = false;
    uint8_t clipOption = 0;
    int32_t pair[2] = {};
    int32_t plateRead = -1, plateSet = -1;
    uint8_t plateSetting = 0;
    int32_t fontRead = -1, fontSet = -1;
    uint8_t fontOption = 9;
    int16_t screenAnswer = -1;
    bool coloursPrepared = false;
};

// The module: every call goes through the table's slots.
struct TestModule {
    const ModuleCallbackTable* table = nullptr;
    Seen seen;
    int16_t font = 0;
};
TestModule* gModule = nullptr;

int32_t duringJob(void*) {
    TestModule& m = *gModule;
    const ModuleCallbackTable& t = *m.table;
    Seen& s = m.seen;
    s.ran = true;
    OutputSetup* setup = nullptr;
    moduleSlotFunction<moduleSlot::apiCurrentOutputSetup>(t)(&setup);
    s.hadSetup = setup != nullptr;
    // Settings: read, the scale changed and written back.
    PrintSettings settings{};
    if (moduleSlotFunction<moduleSlot::apiOutputPrintSettings>(t)(&settings) == 0) s.scaleRead = settings.inverseScale;
    settings.inverseScale = 0x20000;
    s.settingsWritten = moduleSlotFunction<moduleSlot::apiSetOutputPrintSettings>(t)(&settings);
    // Pages: the job's entries, then page 2 alone.
    Handle pages = HandleNewClear(8);
    uint8_t all = 0;
    int16_t from = 0, to = 0;
    if (moduleSlotFunction<moduleSlot::apiOutputPages>(t)(pages, &all, &from, &to) == 0) s.pagesBefore = pagesOf(pages);
    s.rangeSet = moduleSlotFunction<moduleSlot::apiSetOutputPages>(t)(Handle(), 0, 2, 2);
    if (moduleSlotFunction<moduleSlot::apiOutputPages>(t)(pages, &s.all, &s.from, &s.to) == 0) s.pagesAfter = pagesOf(pages);
    HandleDispose(pages);
    // Clip shape: a rectangle taken, a bow tie refused with the rectangle kept.
    ShapeHandle rect = newRectShape(FixedRect{0, 0, 100 << 16, 200 << 16});
    ShapeHandle crossing = bowTie();
    s.simpleClip = moduleSlotFunction<moduleSlot::apiSetOutputClipShape>(t)(rect, 3);
    s.crossingClip = moduleSlotFunction<moduleSlot::apiSetOutputClipShape>(t)(crossing, 5);
    s.crossingCode = lastErrorCode();
    ShapeHandle copy;
    if (moduleSlotFunction<moduleSlot::apiOutputClipShape>(t)(&copy, &s.clipOption) == 0 && copy)
        s.clipKept = HandleSize(copy) == HandleSize(rect) && std::memcmp(*copy, *rect, size_t(HandleSize(rect))) == 0;
    HandleDispose(copy);
    HandleDispose(rect);
    HandleDispose(crossing);
    // The value pair.
    moduleSlotFunction<moduleSlot::apiSetOutputValuePair>(t)(INT32_MIN, INT32_MAX);
    moduleSlotFunction<moduleSlot::apiOutputValuePair>(t)(&s.pair[0], &s.pair[1]);
    // Plate screens: plate 0's setting byte changed and read back.
    PlateScreen screen{};
    s.plateRead = moduleSlotFunction<moduleSlot::apiPlateScreen>(t)(0, &screen, nullptr);
    screen.setting = 1;
    s.plateSet = moduleSlotFunction<moduleSlot::apiSetPlateScreen>(t)(0, &screen);
    PlateScreen again{};
    moduleSlotFunction<moduleSlot::apiPlateScreen>(t)(0, &again, nullptr);
    s.plateSetting = again.setting;
    moduleSlotFunction<moduleSlot::apiPlateScreen>(t)(0, nullptr, &s.screenAnswer);
    s.coloursPrepared = moduleSlotFunction<moduleSlot::apiPrepareJobColours>(t)() == 0;
    // Font options: the download byte of a font set and read back.
    s.fontSet = moduleSlotFunction<moduleSlot::apiSetJobFontOption>(t)(m.font, 2);
    s.fontRead = moduleSlotFunction<moduleSlot::apiJobFontOption>(t)(m.font, &s.fontOption);
    return 0;
}

class OutputSetupEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        uint16_t handle = 0;
        registerHookHandler(kSettingsTablesHook, offerSettingsTables, 1, 900, &handle);
        giveSpreads(doc.record(), {1}, {1, 1, 1});
        installPostScriptJobParts();
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
        outputErrorWord() = 0;
        setEpsSetUpRunner(chooseEpsFile);
        gEpsPath = dir.pathOf("page.eps");
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
        fillModuleCallbackTable(table.get());
        module.table = table.get();
        fonts.emplace(fontFolder);
        startFontList();
        int16_t which = 0;
        ASSERT_EQ(findFontByName("DejaVu Sans", &module.font, &which), 0);
        gModule = &module;
    }
    void TearDown() override {
        gModule = nullptr;
        destroyFontList();
        fonts.reset();
        setApiErrorReporter(nullptr);
        AlertSetResponder(nullptr);
        AlertLogClear();
        setEpsSetUpRunner(nullptr);
        setPrintToFileTarget("");
        setOutputJobParts({});
        stopOutputKinds();
        stopHookBus();
    }
    void watchJobs() {
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(kOutputJobStartHook, duringJob, 1, 100, &handle), 0);
    }
    ProgramResources resources;
    ScopedTestDocument doc;
    TempFolder dir, fontFolder;
    std::optional<TestFontService> fonts;
    std::unique_ptr<ModuleCallbackTable> table = std::make_unique<ModuleCallbackTable>();
    TestModule module;
    std::vector<int32_t> reported;
};

TEST_F(OutputSetupEntriesTest, TheTableHoldsTheEntries) {
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiOutputDocument>(*table), &apiOutputDocument);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiPrintDocument>(*table), &apiPrintDocument);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiSaveDocumentAsEps>(*table), &apiSaveDocumentAsEps);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiRunOutputJob>(*table), &apiRunOutputJob);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiDeleteObject>(*table), &apiDeleteObject);
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiLoadPrinterDescription>(*table), &apiLoadPrinterDescription);
    // The collected colour comments: their length, and where their characters are when
    // asked; the error pair is left as it is.
    documentColourComments() = "%%DocumentCustomColors: (Sky)";
    const char* text = nullptr;
    setLastError(99);
    auto comments = moduleSlotFunction<moduleSlot::apiDocumentColourComments>(*table);
    EXPECT_EQ(comments(nullptr), 29);
    EXPECT_EQ(comments(&text), 29);
    EXPECT_EQ(std::string(text), "%%DocumentCustomColors: (Sky)");
    EXPECT_EQ(lastErrorCode(), 99);
    documentColourComments().clear();
    EXPECT_EQ(comments(&text), 0);
}

// A module prints the document through slot 3281 and, while the job runs, changes it: the
// printed file holds the one page the module left, and every change reads back.
TEST_F(OutputSetupEntriesTest, AModulePrintsADocumentAndChangesTheJobInProgress) {
    watchJobs();
    const std::string path = dir.pathOf("print.ps");
    setPrintToFileTarget(path);
    const int32_t id = doc.record().documentId;
    ASSERT_EQ(moduleSlotFunction<moduleSlot::apiPrintDocument>(*table)(id, 0), 0);
    const Seen& s = module.seen;
    ASSERT_TRUE(s.ran);
    EXPECT_TRUE(s.hadSetup);
    EXPECT_EQ(s.settingsWritten, 0);
    EXPECT_EQ(s.pagesBefore, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(s.rangeSet, 0);
    EXPECT_EQ(s.pagesAfter, std::vector<int16_t>{2});
    EXPECT_EQ(s.all, 0);
    EXPECT_EQ(s.from, 2);
    EXPECT_EQ(s.to, 2);
    EXPECT_EQ(s.simpleClip, 0);
    EXPECT_EQ(s.crossingClip, kApiNoObject);
    EXPECT_EQ(s.crossingCode, kApiNoObject);
    EXPECT_TRUE(s.clipKept) << "the refused shape leaves the old one";
    EXPECT_EQ(s.clipOption, 3);
    EXPECT_EQ(s.pair[0], INT32_MIN);
    EXPECT_EQ(s.pair[1], INT32_MAX);
    EXPECT_EQ(s.plateRead, 0);
    EXPECT_EQ(s.plateSet, 0);
    EXPECT_EQ(s.plateSetting, 1);
    EXPECT_GE(s.screenAnswer, 0);
    EXPECT_TRUE(s.coloursPrepared);
    // A print job keeps no font download table: the byte reads 0 and cannot be set.
    EXPECT_EQ(s.fontSet, kApiStorageFailure);
    EXPECT_EQ(s.fontRead, 0);
    EXPECT_EQ(s.fontOption, 0);
    const std::string file = readFile(path);
    EXPECT_EQ(countOf(file, "%%Page: "), 1) << "only the page the module kept";
    // The same print through slot 3852 with the kind named.
    module.seen = {};
    ASSERT_EQ(moduleSlotFunction<moduleSlot::apiOutputDocument>(*table)(id, kPrintKindCode, 0), 0);
    EXPECT_TRUE(module.seen.ran);
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 1);
    // After the job no set-up is current.
    OutputSetup* setup = reinterpret_cast<OutputSetup*>(1);
    EXPECT_EQ(apiCurrentOutputSetup(&setup), 0);
    EXPECT_EQ(setup, nullptr);
}

// A range is held to the document's three pages, and a list of entries replaces the job's.
TEST_F(OutputSetupEntriesTest, ARangeIsHeldToTheDocumentsPages) {
    struct Got {
        std::vector<int16_t> pages;
        uint8_t all;
        int16_t from, to;
    };
    static std::vector<Got> got;
    got.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kOutputJobStartHook, [](void*) -> int32_t {
                  const int32_t id = gModule->seen.pair[0];
                  Handle pages = HandleNewClear(0), given = pageListOf(id, {3, 1});
                  const auto read = [&] {
                      Got g{};
                      apiOutputPages(pages, &g.all, &g.from, &g.to);
                      g.pages = pagesOf(pages);
                      got.push_back(g);
                  };
                  const int16_t ranges[][3] = {{0, 3, 2}, {0, 0, 2}, {0, 2, 40}, {0, 4, 4}, {1, 2, 2}, {0, -32768, 32767}};
                  for (const auto& r : ranges) {
                      apiSetOutputPages(Handle(), uint8_t(r[0]), r[1], r[2]);
                      read();
                  }
                  apiSetOutputPages(given, 0, 0, 0);
                  read();
                  HandleSetSize(pages, 0);
                  apiSetOutputPages(pages, 0, 0, 0);
                  read();
                  apiSetOutputPages(given, 0, 0, 0);
                  HandleDispose(pages);
                  HandleDispose(given);
                  return 0;
              }, 1, 100, &handle),
              0);
    module.seen.pair[0] = doc.record().documentId;
    const std::string path = dir.pathOf("print.ps");
    setPrintToFileTarget(path);
    ASSERT_EQ(apiPrintDocument(doc.record().documentId, 0), 0);
    const std::vector<int16_t> all{1, 2, 3};
    const Got want[] = {
        {{3}, 0, 3, 3},        // backwards: the last page goes to the end
        {{1, 2}, 0, 1, 2},     // page 0: from the first
        {{2, 3}, 0, 2, 3},     // past the end: to the last
        {all, 0, 1, 3},        // a first page past the end: from the first
        {all, 1, 1, 3},        // all pages
        {all, 0, 1, 3},        // the widest numbers
        {{3, 1}, 0, 1, 3},     // a list, in its order
        {all, 1, 1, 3},        // an empty list: every page
    };
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].pages, want[i].pages);
        EXPECT_EQ(got[i].all, want[i].all);
        EXPECT_EQ(got[i].from, want[i].from);
        EXPECT_EQ(got[i].to, want[i].to);
    }
    // The job printed the list the module left: pages 3 and 1.
    EXPECT_EQ(countOf(readFile(path), "%%Page: "), 2);
}

// A module exports the document as EPS through slot 3282: its font download byte is kept
// by the export's table.
TEST_F(OutputSetupEntriesTest, AModuleExportsADocumentAsEps) {
    watchJobs();
    ASSERT_TRUE(fontExists(module.font));
    const int32_t id = doc.record().documentId;
    ASSERT_EQ(moduleSlotFunction<moduleSlot::apiSaveDocumentAsEps>(*table)(id, 0), 0);
    const Seen& s = module.seen;
    ASSERT_TRUE(s.ran);
    EXPECT_EQ(s.fontSet, 0);
    EXPECT_EQ(s.fontRead, 0);
    EXPECT_EQ(s.fontOption, 2);
    EXPECT_EQ(s.pagesBefore, std::vector<int16_t>{1}) << "an export is of one page";
    EXPECT_EQ(s.simpleClip, 0);
    EXPECT_EQ(s.crossingClip, kApiNoObject);
    const std::string file = readFile(gEpsPath);
    EXPECT_NE(file.find("%!PS-Adobe-3.0 EPSF-3.0"), std::string::npos);
    EXPECT_NE(file.find("%%EOF"), std::string::npos);
    // The registered kind run by key (slot 4165).
    module.seen = {};
    const uint32_t key = kEpsKindCode;
    EXPECT_EQ(moduleSlotFunction<moduleSlot::apiRunOutputJob>(*table)(id, &key), 0);
    EXPECT_TRUE(module.seen.ran);
    const uint32_t unknown = 0x4E4F4E45;  // 'NONE'
    EXPECT_EQ(apiRunOutputJob(id, &unknown), kApiStorageFailure) << "no module serves the kind";
    EXPECT_EQ(lastErrorCode(), kApiStorageFailure);
}

// A module's output request is the one the kinds serve: they attach their settings
// objects to it while it lives (hooks 895 and 896), and it keeps what the module gave it.
// The flags a module gives reach the job: with bit 0 the export asks no set-up dialog.
TEST_F(OutputSetupEntriesTest, TheRequestsFlagsReachTheJob) {
    const int32_t id = doc.record().documentId;
    gEpsDialogs = 0;
    ASSERT_EQ(apiSaveDocumentAsEps(id, 0), 0);
    EXPECT_EQ(gEpsDialogs, 1);
    apiSaveDocumentAsEps(id, kJobNoSetUpDialog);
    EXPECT_EQ(gEpsDialogs, 1) << "the module's flags asked for no dialog";
    // A run by key carries no request: its job asks as ever.
    const uint32_t key = kEpsKindCode;
    ASSERT_EQ(apiRunOutputJob(id, &key), 0);
    EXPECT_EQ(gEpsDialogs, 2);
}

TEST_F(OutputSetupEntriesTest, TheKindsServeAModulesRequestAndLeaveItsValues) {
    ObjectRef request = 0;
    ASSERT_EQ(apiNewOutputRequest(kPrintKindCode, &request), 0);
    static const String name("copies");
    ASSERT_EQ(apiSetOutputRequestValue(request, name.ref(), 3), 0);
    EXPECT_EQ(apiOutputRequestForDocument(request, doc.record().documentId), 0);
    int32_t value = 0;
    EXPECT_EQ(apiOutputRequestValue(request, name.ref(), &value), 0);
    EXPECT_EQ(value, 3);
    const OutputRequest* made = outputRequestOf(request);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->objectOf(outputKindOfCode(kPrintKindCode)->name()), nullptr) << "the print kind's object";
    EXPECT_EQ(apiDisposeOutputRequest(request), 0);
    EXPECT_EQ(outputRequestOf(request), nullptr);
}

// A module that disposes of the request while it is handed on for the document (hook 897):
// the output does not run on what is gone, and the entry answers 4.
TEST_F(OutputSetupEntriesTest, ARequestDisposedOfBeforeItsRunIsNotRun) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookOutputRequestForDocument, [](void* block) {
        apiDisposeOutputRequest(static_cast<OutputRequestHookBlock*>(block)->request);
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    gEpsDialogs = 0;
    EXPECT_EQ(apiSaveDocumentAsEps(doc.record().documentId, 0), kApiNoObject);
    EXPECT_EQ(gEpsDialogs, 0) << "no export ran";
    unregisterHookHandler(kHookOutputRequestForDocument, handle);
}

// Job descriptors: made for an owner, deleted once; nothing else is deleted through the
// entry, and a released descriptor answers 4.
TEST_F(OutputSetupEntriesTest, OnlyDescriptorsMadeForModulesAreDeleted) {
    ObjectRef descriptor = 0;
    ASSERT_EQ(apiNewOutputJobDescriptor(0x4D4F4431, 7, &descriptor), 0);
    ASSERT_NE(descriptor, 0u);
    const auto* made = static_cast<const OutputJobDescriptor*>(ObjectFromRefOfKind(descriptor, kOutputJobDescriptorKind));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->owner, 0x4D4F4431u);
    EXPECT_EQ(made->kind, 7u);
    EXPECT_EQ(made->options & 0x10, 0x10u);
    // An output request is an object of another kind: refused, and it lives on.
    ObjectRef request = 0;
    ASSERT_EQ(apiNewOutputRequest(kPrintKindCode, &request), 0);
    EXPECT_EQ(apiDeleteObject(request), kApiNoObject);
    int32_t code = 0;
    EXPECT_EQ(apiOutputRequestCode(request, &code), 0);
    EXPECT_EQ(code, int32_t(kPrintKindCode));
    EXPECT_EQ(apiDisposeOutputRequest(request), 0);
    EXPECT_EQ(apiDeleteObject(descriptor), 0);
    EXPECT_EQ(apiDeleteObject(descriptor), kApiNoObject) << "a deleted descriptor";
}

// Stored print settings of the document: copied out, and written with the scale held to a
// whole percentage (100 / 0.3 % is 333.33: 333 %).
TEST_F(OutputSetupEntriesTest, TheDocumentsPrintSettingsRoundTripWithAWholePercentage) {
    DocumentRecord& record = doc.record();
    const int32_t id = record.documentId;
    PrintSettings given{};
    defaultPrinterSettings(given);
    if (!record.outputSettings) record.outputSettings = HandleNewClear(int32_t(sizeof(PrintSettings)));
    std::memcpy(*record.outputSettings, &given, sizeof given);
    const struct {
        Fixed scale, want;
        const char* why;
    } cases[] = {
        {0x10000, 0x10000, "100 %"},
        {Fixed(0.3 * 65536), Fixed(100.0 / 333.0 * 65536 + 0.5), "333 %"},
        {0x7FFFFFFF, 100 << 16, "the largest scale word: below half a percent, held at 1 %"},
        {1, 1, "the smallest scale word: 6,553,600 %"},
        {0, 0, "none stays none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PrintSettings in = given;
        in.inverseScale = c.scale;
        in.generalFlags = 0xFFFFFFFFu;
        std::memcpy(in.screenName, "Round", 6);
        ASSERT_EQ(apiSetDocumentPrintSettings(id, &in), 0);
        PrintSettings out{};
        ASSERT_EQ(apiDocumentPrintSettings(id, &out), 0);
        EXPECT_NEAR(out.inverseScale, c.want, 1);
        out.inverseScale = in.inverseScale;
        EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0) << "every other field as given";
    }
}

// Each entry's argument errors: the answer is the code that the error pair holds, reported
// once, with the plate screens' "no output" as the one answer left unreported.
TEST_F(OutputSetupEntriesTest, EachEntryRefusesItsBadArguments) {
    DocumentRecord& record = doc.record();
    const int32_t id = record.documentId;
    if (!record.outputSettings) record.outputSettings = HandleNewClear(int32_t(sizeof(PrintSettings)));
    ObjectRef stale = 0;
    ASSERT_EQ(apiNewOutputJobDescriptor(1, 0, &stale), 0);
    ASSERT_EQ(apiDeleteObject(stale), 0);
    PrintSettings settings{};
    PlateScreen screen{};
    int16_t answer = 0;
    OutputSetup* setup = nullptr;
    ObjectRef out = 0;
    const uint32_t key = kPrintKindCode;
    Handle pages = HandleNewClear(8);
    Handle anyRecord = HandleNewClear(kPrintRecordSize), shortRecord = HandleNewClear(81);
    uint8_t byte = 0;
    int16_t from = 0, to = 0;
    ShapeHandle shape;
    OutputDeviceRecord device{};
    const String name("No Such Setter");
    StringRef staleName = 0;
    {
        const String gone("gone");
        staleName = gone.ref();
    }
    struct Case {
        const char* why;
        std::function<int32_t()> call;
        int32_t want;
        bool reported;
    };
    const Case cases[] = {
        {"print: id -1", [&] { return apiPrintDocument(-1, 0); }, kApiNoObject, true},
        {"export: no such document", [&] { return apiSaveDocumentAsEps(0x7FFFFFFF, 0); }, kApiNoObject, true},
        {"output: kind 0", [&] { return apiOutputDocument(id, 0, 0); }, kApiOutOfRange, true},
        {"run: id -1", [&] { return apiRunOutputJob(-1, &key); }, kApiNoObject, true},
        {"run: no key", [&] { return apiRunOutputJob(id, nullptr); }, kApiOutOfRange, true},
        {"descriptor: no owner", [&] { return apiNewOutputJobDescriptor(0, 1, &out); }, kApiNoObject, true},
        {"descriptor: no out", [&] { return apiNewOutputJobDescriptor(1, 1, nullptr); }, kApiOutOfRange, true},
        {"delete: null", [&] { return apiDeleteObject(0); }, kApiNoObject, true},
        {"delete: stale", [&] { return apiDeleteObject(stale); }, kApiNoObject, true},
        {"document settings: id -1", [&] { return apiDocumentPrintSettings(-1, &settings); }, kApiNoObject, true},
        {"document settings: no out", [&] { return apiDocumentPrintSettings(id, nullptr); }, kApiOutOfRange, true},
        {"set document settings: id -1", [&] { return apiSetDocumentPrintSettings(-1, &settings); }, kApiNoObject, true},
        {"set document settings: none", [&] { return apiSetDocumentPrintSettings(id, nullptr); }, kApiOutOfRange, true},
        {"plate screen: negative", [&] { return apiPlateScreen(-1, &screen, nullptr); }, kApiNoObject, true},
        {"plate screen: bit 15", [&] { return apiPlateScreen(0x8000, &screen, nullptr); }, kApiNoObject, true},
        {"plate screen: no outs", [&] { return apiPlateScreen(0, nullptr, nullptr); }, kApiOutOfRange, true},
        {"plate screen: no output", [&] { return apiPlateScreen(0, nullptr, &answer); }, kApiStorageFailure, false},
        {"set plate screen: negative", [&] { return apiSetPlateScreen(-1, &screen); }, kApiNoObject, true},
        {"set plate screen: no record", [&] { return apiSetPlateScreen(0, nullptr); }, kApiOutOfRange, true},
        {"set plate screen: no output", [&] { return apiSetPlateScreen(0, &screen); }, kApiStorageFailure, false},
        {"current set-up: no out", [&] { return apiCurrentOutputSetup(nullptr); }, kApiNoObject, true},
        {"settings: no job", [&] { return apiOutputPrintSettings(&settings); }, kApiStorageFailure, true},
        {"set settings: no job", [&] { return apiSetOutputPrintSettings(&settings); }, kApiStorageFailure, true},
        {"clip: no job", [&] { return apiOutputClipShape(&shape, &byte); }, kApiStorageFailure, true},
        {"pages: no job", [&] { return apiOutputPages(pages, &byte, &from, &to); }, kApiStorageFailure, true},
        {"value pair: no job", [&] { return apiOutputValuePair(nullptr, nullptr); }, kApiStorageFailure, true},
        {"font option: no job", [&] { return apiJobFontOption(0, &byte); }, kApiStorageFailure, true},
        {"job colours: no job", [&] { return apiPrepareJobColours(); }, kApiStorageFailure, true},
        {"description: no name", [&] { return apiLoadPrinterDescription(0, &device); }, kApiNoObject, true},
        {"description: stale name", [&] { return apiLoadPrinterDescription(staleName, &device); }, kApiNoObject, true},
        {"description: no record", [&] { return apiLoadPrinterDescription(name.ref(), nullptr); }, kApiOutOfRange, true},
        {"document record: id -1", [&] { return apiDocumentPrinterRecord(-1, anyRecord); }, kApiNoObject, true},
        {"document record: no such document", [&] { return apiDocumentPrinterRecord(0x7FFFFFFF, anyRecord); }, kApiNoObject, true},
        {"document record: no Handle", [&] { return apiDocumentPrinterRecord(id, nullptr); }, kApiOutOfRange, true},
        {"set document record: id -1", [&] { return apiSetDocumentPrinterRecord(-1, anyRecord); }, kApiNoObject, true},
        {"set document record: no Handle", [&] { return apiSetDocumentPrinterRecord(id, nullptr); }, kApiNoObject, true},
        {"set document record: 81 bytes", [&] { return apiSetDocumentPrinterRecord(id, shortRecord); }, kApiNoObject, true},
        {"set document record: locked", [&] {
             PrintRecordHolder& held = doc.record().printerRecord;
             held.locked = 1;
             const int32_t result = apiSetDocumentPrinterRecord(id, anyRecord);
             held.locked = 0;
             return result;
         }, kApiStorageFailure, true},
        {"job record: no job", [&] { return apiPrinterRecord(anyRecord); }, kApiStorageFailure, true},
        {"set job record: no job", [&] { return apiSetPrinterRecord(anyRecord); }, kApiStorageFailure, true},
        {"job record option: no job", [&] { return apiPrinterRecordOption(0, nullptr); }, kApiStorageFailure, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        reported.clear();
        setLastError(99);
        EXPECT_EQ(c.call(), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(reported, c.reported ? std::vector<int32_t>{c.want} : std::vector<int32_t>{});
    }
    EXPECT_EQ(apiCurrentOutputSetup(&setup), 0);
    EXPECT_EQ(setup, nullptr);
    // A description that is not found answers 12 with the error pair at 0, unreported.
    reported.clear();
    setLastError(99);
    EXPECT_EQ(apiLoadPrinterDescription(name.ref(), &device), kApiStorageFailure);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_TRUE(reported.empty());
    HandleDispose(pages);
    HandleDispose(anyRecord);
    HandleDispose(shortRecord);
}

// The same for the entries of the job in progress: run from inside a print job.
TEST_F(OutputSetupEntriesTest, TheJobEntriesRefuseTheirBadArguments) {
    static std::vector<std::pair<std::string, int32_t>> gotten;
    static std::vector<int32_t> codes;
    gotten.clear();
    codes.clear();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kOutputJobStartHook, [](void*) -> int32_t {
                  Handle pages = HandleNewClear(8), ragged = HandleNewClear(5);
                  uint8_t byte = 0;
                  int16_t from = 0, to = 0;
                  const struct {
                      const char* why;
                      std::function<int32_t()> call;
                  } calls[] = {
                      {"settings: no out", [&] { return apiOutputPrintSettings(nullptr); }},
                      {"set settings: none", [&] { return apiSetOutputPrintSettings(nullptr); }},
                      {"clip: no out", [&] { return apiOutputClipShape(nullptr, &byte); }},
                      {"pages: no handle", [&] { return apiOutputPages(Handle(), &byte, &from, &to); }},
                      {"pages: no all", [&] { return apiOutputPages(pages, nullptr, &from, &to); }},
                      {"pages: no from", [&] { return apiOutputPages(pages, &byte, nullptr, &to); }},
                      {"pages: no to", [&] { return apiOutputPages(pages, &byte, &from, nullptr); }},
                      {"set pages: a ragged list", [&] { return apiSetOutputPages(ragged, 0, 0, 0); }},
                      {"set pages: another document's", [&] { return apiSetOutputPages(gOtherPages, 0, 0, 0); }},
                      {"font option: no such font", [&] { return apiJobFontOption(30000, &byte); }},
                      {"font option: no out", [&] { return apiJobFontOption(gModule->font, nullptr); }},
                      {"plate screen: a plate the job lacks", [&] { return apiPlateScreen(4000, nullptr, &from); }},
                  };
                  for (const auto& c : calls) {
                      setLastError(99);
                      gotten.emplace_back(c.why, c.call());
                      codes.push_back(lastErrorCode());
                  }
                  HandleDispose(pages);
                  HandleDispose(ragged);
                  return 0;
              }, 1, 100, &handle),
              0);
    // A document of the same project, whose pages the job's list would take.
    ScopedTestDocument other;
    giveSpreads(other.record(), {1}, {1});
    ProjectObject* const ownProject = other.record().project;
    other.record().project = doc.record().project;
    gOtherPages = pageListOf(other.record().documentId, {1});
    setPrintToFileTarget(dir.pathOf("print.ps"));
    ASSERT_EQ(apiPrintDocument(doc.record().documentId, 0), 0);
    HandleDispose(gOtherPages);
    gOtherPages = nullptr;
    other.record().project = ownProject;
    const int32_t want[] = {4, 4, 4, 4, 5, 6, 7, 4, 4, 4, 5, 4};
    ASSERT_EQ(gotten.size(), std::size(want));
    for (size_t i = 0; i < gotten.size(); ++i) {
        SCOPED_TRACE(gotten[i].first);
        EXPECT_EQ(gotten[i].second, want[i]);
        EXPECT_EQ(codes[i], want[i]);
    }
    // The refused page changes left the job's pages: all three printed.
    EXPECT_EQ(countOf(readFile(dir.pathOf("print.ps")), "%%Page: "), 3);
}

// What the printer-record module saw during the print: before the job's output began
// (hook 766) and after (hook 282).
struct RecordSeen {
    int32_t read = -1, set = -1, option = -1, setAfterStart = -1, afterStartCode = -1;
    int16_t copiesRead = 0;
    uint8_t changed = 9;
};
RecordSeen gRecordSeen;

int16_t copiesOf(Handle record) {
    PrintRecordHolder view{record, 0};
    return view.copies();
}

// A module gives a document its printer record through the table, reads it back field by
// field, and prints with it: the job prints the record's pages and copies; before output
// begins the module reads and replaces the job's record, which the job takes at once;
// once output has begun the record is locked. During an EPS export the entries answer 1.
TEST_F(OutputSetupEntriesTest, AModuleReadsAndSetsThePrinterRecordsThroughTheTable) {
    const ModuleCallbackTable& t = *table;
    const int32_t id = doc.record().documentId;
    Handle record = HandleNewClear(1);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::apiDocumentPrinterRecord>(t)(id, record), 0);
    ASSERT_GE(HandleSize(record), kPrintRecordSize);
    PrintRecord fields;
    ASSERT_TRUE(readPrintRecord(record, &fields));
    EXPECT_EQ(fields.copies, 1);
    EXPECT_EQ(fields.printerKind, kPostScriptPrinterKind);
    // Every field set, stored, and read back byte for byte.
    fields.firstPage = 2, fields.lastPage = 3, fields.copies = 2;
    fields.scale = 0x8000;
    fields.flags = kPrintRecordOrientation;
    fields.pageRect[0] = 1, fields.paperRect[3] = 640;
    writePrintRecord(record, fields);
    ASSERT_EQ(setPrintRecordNames(record, {"Desk printer", "Its driver", "LPT1:"}), noErr);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::apiSetDocumentPrinterRecord>(t)(id, record), 0);
    Handle back = HandleNewClear(0);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::apiDocumentPrinterRecord>(t)(id, back), 0);
    ASSERT_EQ(HandleSize(back), HandleSize(record));
    EXPECT_EQ(std::memcmp(*back, *record, size_t(HandleSize(record))), 0);

    // The print takes the record's pages 2 and 3, twice each.
    gRecordSeen = {};
    uint16_t setUpHandle = 0, startHandle = 0, epsHandle = 0;
    ASSERT_EQ(registerHookHandler(kPrintJobSetUpHook, [](void*) -> int32_t {
                  const ModuleCallbackTable& t = *gModule->table;
                  Handle job = HandleNewClear(0);
                  gRecordSeen.read = moduleSlotFunction<moduleSlot::apiPrinterRecord>(t)(job);
                  gRecordSeen.copiesRead = copiesOf(job);
                  gRecordSeen.option = moduleSlotFunction<moduleSlot::apiPrinterRecordOption>(t)(0, &gRecordSeen.changed);
                  // Three copies of pages 2 and 3 for this job alone.
                  PrintRecordHolder view{job, 0};
                  view.setCopies(3);
                  gRecordSeen.set = moduleSlotFunction<moduleSlot::apiSetPrinterRecord>(t)(job);
                  HandleDispose(job);
                  return 0;
              }, 1, 100, &setUpHandle),
              0);
    ASSERT_EQ(registerHookHandler(kOutputJobStartHook, [](void*) -> int32_t {
                  Handle job = HandleNewClear(0);
                  apiPrinterRecord(job);
                  setLastError(99);
                  gRecordSeen.setAfterStart = moduleSlotFunction<moduleSlot::apiSetPrinterRecord>(*gModule->table)(job);
                  gRecordSeen.afterStartCode = lastErrorCode();
                  HandleDispose(job);
                  return 0;
              }, 1, 100, &startHandle),
              0);
    const std::string path = dir.pathOf("record.ps");
    setPrintToFileTarget(path);
    ASSERT_EQ(moduleSlotFunction<moduleSlot::apiPrintDocument>(t)(id, 0), 0);
    EXPECT_EQ(gRecordSeen.read, 0);
    EXPECT_EQ(gRecordSeen.copiesRead, 2);
    EXPECT_EQ(gRecordSeen.option, 0);
    EXPECT_EQ(gRecordSeen.changed, 0) << "the record was valid";
    EXPECT_EQ(gRecordSeen.set, 0);
    EXPECT_EQ(gRecordSeen.setAfterStart, kApiStorageFailure) << "locked once output began";
    EXPECT_EQ(gRecordSeen.afterStartCode, kApiStorageFailure);
    const std::string ps = readFile(path);
    std::vector<std::string> pages;
    for (size_t at = ps.find("%%Page: "); at != std::string::npos; at = ps.find("%%Page: ", at + 1))
        pages.push_back(ps.substr(at + 8, ps.find('\n', at) - at - 8));
    EXPECT_EQ(pages, (std::vector<std::string>{"2 1", "2 2", "2 3", "3 4", "3 5", "3 6"}));
    // The job's own record did not change the document's.
    ASSERT_EQ(apiDocumentPrinterRecord(id, back), 0);
    EXPECT_EQ(copiesOf(back), 2);

    // During an EPS export the job is no print job: 1.
    static std::vector<int32_t> inEps;
    inEps.clear();
    unregisterHookHandler(kPrintJobSetUpHook, setUpHandle);
    unregisterHookHandler(kOutputJobStartHook, startHandle);
    ASSERT_EQ(registerHookHandler(kOutputJobStartHook, [](void*) -> int32_t {
                  Handle h = HandleNewClear(kPrintRecordSize), small = HandleNewClear(10);
                  uint8_t changed = 0;
                  inEps = {apiPrinterRecord(h), apiPrinterRecord(nullptr), apiSetPrinterRecord(h),
                           apiPrinterRecordOption(0, &changed)};
                  HandleDispose(h);
                  HandleDispose(small);
                  return 0;
              }, 1, 100, &epsHandle),
              0);
    ASSERT_EQ(apiSaveDocumentAsEps(id, 0), 0);
    unregisterHookHandler(kOutputJobStartHook, epsHandle);
    EXPECT_EQ(inEps, (std::vector<int32_t>{1, 1, 1, 1}));
    HandleDispose(record);
    HandleDispose(back);
}

// A module gives a print job its pages on hook 682: the job prints a copy of the list in
// its order and the module keeps its own; a list of another document's pages, or one of
// ragged entries, is not taken and the job prints every page.
TEST_F(OutputSetupEntriesTest, AModuleGivesAPrintJobItsPagesOnHook682) {
    static Handle gGiven;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kJobPagesHook, [](void* block) -> int32_t {
                  static_cast<JobPagesHookBlock*>(block)->pageList = gGiven.ref();
                  return 0;
              }, 1, 100, &handle),
              0);
    const int32_t id = doc.record().documentId;
    const std::string path = dir.pathOf("given.ps");
    setPrintToFileTarget(path);
    auto printedPages = [&] {
        const std::string ps = readFile(path);
        std::vector<std::string> pages;
        for (size_t at = ps.find("%%Page: "); at != std::string::npos; at = ps.find("%%Page: ", at + 1))
            pages.push_back(ps.substr(at + 8, ps.find(' ', at + 8) - at - 8));
        return pages;
    };
    gGiven = pageListOf(id, {3, 1});
    ASSERT_EQ(apiPrintDocument(id, 0), 0);
    EXPECT_EQ(printedPages(), (std::vector<std::string>{"3", "1"}));
    EXPECT_TRUE(HandleIsValid(gGiven)) << "the module's list stays the module's";
    HandleDispose(gGiven);
    ScopedTestDocument other;
    giveSpreads(other.record(), {1}, {1});
    gGiven = pageListOf(other.record().documentId, {1});
    ASSERT_EQ(apiPrintDocument(id, 0), 0);
    EXPECT_EQ(printedPages(), (std::vector<std::string>{"1", "2", "3"}));
    HandleDispose(gGiven);
    gGiven = HandleNewClear(12);
    ASSERT_EQ(apiPrintDocument(id, 0), 0);
    EXPECT_EQ(printedPages(), (std::vector<std::string>{"1", "2", "3"}));
    HandleDispose(gGiven);
    gGiven = nullptr;
    unregisterHookHandler(kJobPagesHook, handle);
}

// A print set announced while a print job runs (hook 765, slot 3981's entry) becomes the
// job's settings; a set of the EPS kind changes nothing.
TEST_F(OutputSetupEntriesTest, APrintSetAnnouncedDuringAPrintBecomesTheJobsSettings) {
    static OutputSettingsDocument* gPrintSet;
    static OutputSettingsDocument* gEpsSet;
    static Fixed gAfterEps, gAfterPrint;
    OutputSettingsDocument printSet("Half size", kPrintKindCode), epsSet("Export", kEpsKindCode);
    PrintFormSettingsObject form;
    form.settings.inverseScale = 0x20000;
    form.storeToSet(nullptr, &printSet);
    gPrintSet = &printSet, gEpsSet = &epsSet;
    gAfterEps = gAfterPrint = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kOutputJobStartHook, [](void*) -> int32_t {
                  int32_t data = 0;
                  PrintSettings now{};
                  apiAnnounceOutputSettings(gEpsSet, &data);
                  apiOutputPrintSettings(&now);
                  gAfterEps = now.inverseScale;
                  apiAnnounceOutputSettings(gPrintSet, &data);
                  apiOutputPrintSettings(&now);
                  gAfterPrint = now.inverseScale;
                  return 0;
              }, 1, 100, &handle),
              0);
    setPrintToFileTarget(dir.pathOf("announced.ps"));
    ASSERT_EQ(apiPrintDocument(doc.record().documentId, 0), 0);
    unregisterHookHandler(kOutputJobStartHook, handle);
    EXPECT_EQ(gAfterEps, kFixedOne) << "the document's own scale";
    EXPECT_EQ(gAfterPrint, 0x20000);
}

}  // namespace

namespace {

// A module loads a printer description by name into a device record of its own (slot 4209).
class LoadPrinterDescriptionEntry : public DescriptionHomeFixture {};

TEST_F(LoadPrinterDescriptionEntry, AModuleLoadsADescriptionByNameThroughTheTable) {
    writePpd(programPpd, "module.ppd",
             "*PPD-Adobe: \"4.3\"\n*ModelName: \"Module Setter\"\n*LanguageLevel: \"3\"\n"
             "*DefaultPageSize: Letter\n*PageSize Letter/US Letter: \"letter\"\n"
             "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n*PaperDimension Letter/US Letter: \"612 792\"\n"
             "*DefaultResolution: 1200dpi\n*Resolution 1200dpi: \"r\"\n");
    ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    auto table = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(table.get());
    auto load = moduleSlotFunction<moduleSlot::apiLoadPrinterDescription>(*table);
    OutputDeviceRecord device{};
    const String name("Module Setter");
    EXPECT_EQ(load(name.ref(), &device), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_TRUE(device.stateFlags & kDeviceLevel3);
    EXPECT_EQ(device.defaultResolution, 1200);
    ASSERT_TRUE(device.paperSizes);
    EXPECT_EQ(HandleSize(device.paperSizes), int32_t(sizeof(DevicePaperSize)));
    const String other("Nobody's Setter");
    EXPECT_EQ(load(other.ref(), &device), kApiStorageFailure);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_TRUE(device.stateFlags & kDeviceLevel3) << "no built-in stands in: the record keeps what it held";
    // The record is the module's: it lets go of what the load gave it.
    HandleDisposeClear(&device.paperSizes);
    HandleDisposeClear(&device.resolutions);
    HandleDisposeClear(&device.extra);
    HandleDisposeClear(&device.spotScreens);
}

}  // namespace
