#include "output/ui/colour_output_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/ink_colours.h"
#include "output/ui/output_information_pane.h"
#include "output/print_command_job.h"
#include "document/tests/scoped_test_document.h"
#include "colour/tests/colour_test_support.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_list.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "colour/colour_space_stack.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "output/device_description.h"
#include "output/job_plates.h"
#include "output/tests/plate_report_capture.h"
#include "output/ppd/printer_description_table.h"
#include "output/tests/description_home_fixture.h"
#include "output/tests/ppd_sample.h"
#include "output/ui/list_check_cells.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/tests/print_page_fixture.h"
#include "toolbox/alerts.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/popup_menus.h"

namespace {

// A job over a document with two spot colours; the document's plate list holds kSpotA and
// the process kinds, not kSpotB.
class PlateJob : public SettingsJob {
public:
    PlateJob() {
        document = true;
        device()->spotScreens = twoSpotScreens();
    }
    bool acceptsPlate(int32_t kind) override { return kind != kSpotB; }
    std::string colourName(int16_t id) override { return id == kSpotA ? "Spot A" : id == kSpotB ? "Spot B" : ""; }
};

bool gSixColour = false;
int32_t spaceModel(void* block) {
    const uint32_t model = gSixColour ? kSixColourModel : kCmykModel;
    std::memcpy(static_cast<uint8_t*>(block) + 16, &model, 4);
    return 0;
}
// Hook 763's answer: two entries (owners 7 and 9) with those titles, the row to select.
int32_t offerEntries(void* block, uint32_t first, uint32_t second, uint32_t row) {
    ColourSetUpBlock b;
    std::memcpy(&b, block, sizeof b);
    Handle list = Handle::fromRef(b.words[4]);
    HandleSetSizeChecked(list, 16);
    const uint32_t entries[4] = {7, first, 9, second};
    std::memcpy(*list, entries, sizeof entries);
    b.words[3] = row;
    std::memcpy(block, &b, sizeof b);
    return 0;
}
// Two set-ups, the second selected.
int32_t offerTwo(void* block) {
    return offerEntries(block, (new String("Press"))->ref(), (new String("Proof"))->ref(), 1);
}
// One title standing in both entries.
int32_t offerShared(void* block) {
    const uint32_t title = (new String("Shared"))->ref();
    return offerEntries(block, title, title, 0);
}
std::vector<uint32_t> gChosen;
int32_t chosen(void* block) {
    ColourSetUpBlock b;
    std::memcpy(&b, block, sizeof b);
    gChosen.push_back(b.words[2]);
    return 0;
}

class ColourOutputPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        registerHookHandler(kHookColourSpaceModel, spaceModel, 1, 100, &spaceHandle_);
        gSixColour = false;
        gChosen.clear();
        AlertSetResponder([this](const AlertRecord& r) {
            alerts.push_back(r.alertId);
            return int16_t(1);
        });
        // The preferences' default angles of the four process plates.
        preferences_ = HandleNewClear(kAppPreferencesSize);
        setPreferenceAngle(3, 45);
        setPreferenceAngle(0, 105);
        setPreferenceAngle(1, 75);
        setPreferenceAngle(2, 90);
        setAppPreferences(preferences_);
    }
    void TearDown() override {
        setAppPreferences(nullptr);
        HandleDisposeClear(&preferences_);
        AlertLogClear();
        stopHookBus();
    }
    void setPreferenceAngle(int plate, int32_t degrees) {
        const Fixed angle = degrees << 16;
        std::memcpy(*preferences_ + plate * 4, &angle, 4);
    }
    PlateScreen plateScreen(OutputJob& job, int32_t plate, int32_t* answer = nullptr) {
        JobSetupScope scope(job.device(), job.settings());
        PlateScreen screen{};
        const int32_t result = scope.screens.getPlateScreen(plate, false, &screen);
        if (answer) *answer = result;
        return screen;
    }
    Handle preferences_;
    template <class Page>
    std::vector<std::string> names(OpenedPage<Page>& o, int16_t list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < o.rows(list); ++i) out.push_back(o.rowText(list, i));
        return out;
    }
    template <class Page>
    std::string cell(OpenedPage<Page>& o, int32_t row, int32_t column) {
        DlgPaneScope scope(o.page);
        HMENU menu = DlgListGetCell(ColourOutputPage::kPlateList, row, column);
        std::string text;
        if (menu) MenuGetItemText(menu, 1, &text);
        return text;
    }
    template <class Page>
    bool edit(OpenedPage<Page>& o, int32_t row, int32_t column, const std::string& text) {
        DlgPaneScope scope(o.page);
        return DlgEditCell(ColourOutputPage::kPlateList, row, column, text);
    }
    template <class Page>
    void clickCell(OpenedPage<Page>& o, int16_t list, int32_t row, int32_t column) {
        DlgPaneScope scope(o.page);
        DlgClickCell(list, row, column);
    }
    template <class Page>
    int32_t mark(OpenedPage<Page>& o, int16_t list, int32_t row) {
        DlgPaneScope scope(o.page);
        return getListCheckCell(list, row, 0);
    }
    std::vector<int32_t> alerts;
    uint16_t spaceHandle_ = 0;
};

using C = ColourOutputPage;
const std::string kCyan = "Cyan", kMagenta = "Magenta", kYellow = "Yellow", kBlack = "Black";

TEST_F(ColourOutputPagesTest, PlatesListedForCompositeSeparatedAndSixColourOutput) {
    struct Case {
        const char* name;
        uint32_t outputFlags, generalFlags;
        bool six;
        std::vector<std::string> plates;
    };
    const std::vector<Case> cases = {
        {"composite, all process plates", 0, 1, false, {kCyan, kMagenta, kYellow, kBlack}},
        {"composite, black only", 0, 0, false, {kBlack}},
        // Separated: process plates, then the spot plates the document's plate list holds.
        {"separated", 2, 1, false, {kCyan, kMagenta, kYellow, kBlack, "Spot A"}},
        {"separated, every plate", 2 | 0x8000, 1, false, {kCyan, kMagenta, kYellow, kBlack, "Spot A", "Spot B"}},
        // Six-colour: the process kinds are not listed.
        {"six-colour", 2 | 0x8000, 1, true, {"Spot A", "Spot B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSixColour = c.six;
        PlateJob job;
        job.s().outputFlags = c.outputFlags;
        job.s().generalFlags = c.generalFlags;
        OpenedPage<C> o(new ColourOutputPage(&job));
        EXPECT_EQ(names(o, C::kPlateList), c.plates);
        EXPECT_EQ(o.value(C::kOutputPopup), (c.outputFlags & 2) ? 1 : 0);
    }
}

TEST_F(ColourOutputPagesTest, TypedFrequenciesAndAnglesAreCheckedAgainstTheirLimits) {
    PlateJob job;
    job.s().outputFlags = 2;
    job.s().generalFlags = 1;
    OpenedPage<C> o(new ColourOutputPage(&job));
    ASSERT_EQ(o.rowText(C::kPlateList, 0), kCyan);
    EXPECT_EQ(cell(o, 0, C::kFrequencyColumn), "60");
    EXPECT_EQ(cell(o, 0, C::kAngleColumn), "105");
    struct Case {
        int32_t column;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {C::kFrequencyColumn, "15", false}, {C::kFrequencyColumn, "15.5", true}, {C::kFrequencyColumn, "600", true},
        {C::kFrequencyColumn, "600.5", false}, {C::kFrequencyColumn, "lines", false},
        {C::kAngleColumn, "360", true}, {C::kAngleColumn, "361", false}, {C::kAngleColumn, "0", true},
        {C::kAngleColumn, "-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        alerts.clear();
        EXPECT_EQ(edit(o, 0, c.column, c.text), c.accepted);
        if (c.accepted) EXPECT_TRUE(alerts.empty());
        else EXPECT_EQ(alerts, (std::vector<int32_t>{c.column == C::kFrequencyColumn ? kFrequencyAlert : kAngleAlert}));
    }
    const PlateScreen cyan = job.s().secondScreens[0];
    EXPECT_EQ(cyan.frequencyMode, 2);
    EXPECT_EQ(cyan.frequency, 600 << 16);
    EXPECT_EQ(cyan.angleMode, 2);
    EXPECT_EQ(cyan.angle, 0);
    EXPECT_EQ(cell(o, 0, C::kFrequencyColumn), "600*");
    // An own value written with its mark reads back; the default word returns to the default.
    EXPECT_TRUE(edit(o, 0, C::kFrequencyColumn, "133*"));
    EXPECT_EQ(job.s().secondScreens[0].frequency, 133 << 16);
    // The default word follows the default again: the job's frequency.
    EXPECT_TRUE(edit(o, 0, C::kFrequencyColumn, printDialogText(28)));
    EXPECT_EQ(job.s().secondScreens[0].frequencyMode, 0);
    EXPECT_EQ(job.s().secondScreens[0].frequency, 60 << 16);
    EXPECT_EQ(cell(o, 0, C::kFrequencyColumn), "60");
    // The printer's optimised word keeps the value the plate prints with.
    EXPECT_TRUE(edit(o, 0, C::kAngleColumn, printDialogText(15)));
    EXPECT_EQ(job.s().secondScreens[0].angleMode, 1);
    EXPECT_EQ(job.s().secondScreens[0].angle, 0);
    EXPECT_TRUE(edit(o, 0, C::kAngleColumn, "30"));
    EXPECT_TRUE(edit(o, 0, C::kAngleColumn, printDialogText(28)));
    EXPECT_EQ(job.s().secondScreens[0].angleMode, 0);
    EXPECT_EQ(job.s().secondScreens[0].angle, 105 << 16);
    // An own value equal to the default is stored as following the default.
    EXPECT_TRUE(edit(o, 0, C::kAngleColumn, "105"));
    EXPECT_EQ(job.s().secondScreens[0].angleMode, 0);
    EXPECT_EQ(cell(o, 0, C::kAngleColumn), "105");
    // A screen function goes to every selected plate.
    {
        DlgPaneScope scope(o.page);
        DlgListSetRowSelected(C::kPlateList, 1, true);
        DlgListSetRowSelected(C::kPlateList, 2, true);
    }
    EXPECT_TRUE(edit(o, 1, C::kFunctionColumn, printDialogText(31)));
    EXPECT_EQ(job.s().secondScreens[0].screenFunction, 0);
    EXPECT_EQ(job.s().secondScreens[1].screenFunction, 3);
    EXPECT_EQ(job.s().secondScreens[2].screenFunction, 3);
    EXPECT_EQ(cell(o, 2, C::kFunctionColumn), printDialogText(31));
    // Composite output edits the first set, and shows it.
    job.s().outputFlags = 0;
    o.send(kDlgEventRefresh + 2);
    EXPECT_TRUE(edit(o, 0, C::kAngleColumn, "20"));
    EXPECT_EQ(job.s().firstScreens[0].angle, 20 << 16);
    EXPECT_EQ(job.s().secondScreens[0].angleMode, 0);
    EXPECT_EQ(cell(o, 0, C::kAngleColumn), "20*");
}

TEST_F(ColourOutputPagesTest, PrintMarksToggleOnlyWithSeparationsAndADocument) {
    PlateJob job;
    job.s().generalFlags = 1;
    OpenedPage<C> o(new ColourOutputPage(&job));
    ASSERT_EQ(o.rows(C::kPlateList), 4);
    EXPECT_EQ(mark(o, C::kPlateList, 0), kCheckCellOn);
    clickCell(o, C::kPlateList, 0, 0);  // composite: nothing
    EXPECT_EQ(job.s().firstScreens[0].setting, kCheckCellOn);
    o.choose(C::kOutputPopup, 1);
    EXPECT_TRUE(job.s().outputFlags & 2u);
    EXPECT_EQ(o.host->details.back(), kRefreshColourOutput);
    ASSERT_EQ(o.rows(C::kPlateList), 5);
    clickCell(o, C::kPlateList, 4, 0);
    clickCell(o, C::kPlateList, 0, 1);  // not the mark's column
    EXPECT_EQ(mark(o, C::kPlateList, 4), kCheckCellOff);
    EXPECT_EQ(job.s().secondScreens[0].setting, kCheckCellOn);
    const PlateScreen spot = plateScreen(job, 4);
    EXPECT_EQ(plateKind(4, spot), kSpotA);
    EXPECT_EQ(spot.setting, kCheckCellOff);
    clickCell(o, C::kPlateList, 4, 0);
    EXPECT_EQ(mark(o, C::kPlateList, 4), kCheckCellOn);
    // Without a document the marks stay.
    job.document = false;
    clickCell(o, C::kPlateList, 0, 0);
    EXPECT_EQ(job.s().secondScreens[0].setting, kCheckCellOn);
    // A printer without PostScript offers composite output only and no plates.
    PlateJob plain;
    plain.postScript = false;
    plain.s().outputFlags = 2;
    OpenedPage<C> p(new ColourOutputPage(&plain));
    EXPECT_EQ(p.value(C::kOutputPopup), 0);
    EXPECT_FALSE(p.enabled(C::kPlateList));
    EXPECT_FALSE(p.enabled(C::kHalftonePopup));
    EXPECT_FALSE(p.enabled(C::kFrequencyField));
}

TEST_F(ColourOutputPagesTest, HalftoningAndFrequencyChoices) {
    PlateJob job;
    job.s().generalFlags = 1;
    OpenedPage<C> o(new ColourOutputPage(&job));
    ASSERT_EQ(o.rows(C::kFrequencyField), 3);  // another printer: 53, 60, 85
    EXPECT_EQ(o.rowText(C::kFrequencyField, 2), "85");
    o.choose(C::kFrequencyField, 2);
    EXPECT_EQ(job.s().halftoneFrequency, 85 << 16);
    EXPECT_EQ(cell(o, 0, C::kFrequencyColumn), "85");
    o.type(C::kFrequencyField, "15");  // at the field's lowest: kept
    EXPECT_EQ(job.s().halftoneFrequency, 15 << 16);
    o.type(C::kFrequencyField, "601");
    EXPECT_EQ(job.s().halftoneFrequency, 15 << 16);
    o.choose(C::kHalftonePopup, 1);
    EXPECT_EQ((job.s().outputFlags >> 16) & 3u, 1u);
    EXPECT_FALSE(o.enabled(C::kFrequencyField));
    EXPECT_EQ(cell(o, 0, C::kFrequencyColumn), printDialogText(15));
    // Separations clear the halftoning mode.
    o.choose(C::kOutputPopup, 1);
    EXPECT_EQ((job.s().outputFlags >> 16) & 3u, 0u);
    EXPECT_TRUE(o.enabled(C::kFrequencyField));
}

TEST_F(ColourOutputPagesTest, ColourSetUpsComeFromHook763AndAreAnnouncedThrough764) {
    uint16_t offer = 0, told = 0;
    registerHookHandler(kHookColourSetUps, offerTwo, 1, 100, &offer);
    registerHookHandler(kHookColourSetUpChosen, chosen, 1, 100, &told);
    PlateJob job;
    OpenedPage<C> o(new ColourOutputPage(&job));
    ASSERT_EQ(o.rows(C::kSetUpPopup), 2);
    EXPECT_EQ(o.rowText(C::kSetUpPopup, 0), "Press");
    EXPECT_EQ(o.value(C::kSetUpPopup), 1);
    EXPECT_EQ(job.colourSetUpOwner, 9u);
    EXPECT_EQ(job.colourSetUpTitle, o.rowText(C::kSetUpPopup, 1));
    o.choose(C::kSetUpPopup, 0);
    EXPECT_EQ(job.colourSetUpOwner, 7u);
    EXPECT_EQ(job.colourSetUpTitle, "Press") << "the summary shows the chosen title";
    EXPECT_EQ(gChosen, (std::vector<uint32_t>{9, 7}));
    EXPECT_EQ(o.host->details.back(), kRefreshColourSetUp);
    {
        DlgPaneScope scope(o.page);
        EXPECT_EQ(DlgListGetRowStyle(C::kSetUpPopup, 0), 2);  // a module's set-up
        EXPECT_EQ(DlgGetItemHelp(C::kOutputPopup), 2002);
    }
    // A title that stands in two entries titles both and is released once.
    unregisterHookHandler(kHookColourSetUps, offer);
    registerHookHandler(kHookColourSetUps, offerShared, 1, 100, &offer);
    o.send(kDlgEventRefresh + 2);
    ASSERT_EQ(o.rows(C::kSetUpPopup), 2);
    EXPECT_EQ(o.rowText(C::kSetUpPopup, 0), "Shared");
    EXPECT_EQ(o.rowText(C::kSetUpPopup, 1), "Shared");
    // The EPS page lists the plates of a document and toggles marks only when separated.
    job.s().outputFlags = 2;
    job.s().generalFlags = 1;
    OpenedPage<EpsColourPage> e(new EpsColourPage(&job));
    EXPECT_EQ(names(e, EpsColourPage::kPlateList), (std::vector<std::string>{kCyan, kMagenta, kYellow, kBlack, "Spot A"}));
    clickCell(e, EpsColourPage::kPlateList, 1, 0);
    EXPECT_EQ(job.s().secondScreens[1].setting, kCheckCellOff);
    job.document = false;
    e.send(kDlgEventRefresh);
    EXPECT_TRUE(e.state(EpsColourPage::kPlateList) & kItemHidden);
}

// Each column of the plate lists is headed by a label item of its page.
TEST_F(ColourOutputPagesTest, ThePlateListsColumnsHaveTheirHeadings) {
    PlateJob job;
    const std::vector<std::string> headings = {"Print", "Plate", "Screen", "Frequency", "Angle", "Function"};
    OpenedPage<C> o(new ColourOutputPage(&job));
    {
        DlgPaneScope scope(o.page);
        for (int32_t column = 0; column < 6; ++column) {
            EXPECT_EQ(DlgListColumnHeader(C::kPlateList, column), 9 + column);
            EXPECT_EQ(DlgGetItemText(int16_t(9 + column)), headings[size_t(column)]);
        }
        EXPECT_EQ(DlgListColumnHeader(C::kPlateList, 6), 0) << "no seventh column";
        EXPECT_FALSE(DlgListSetColumnHeader(C::kPlateList, 6, 9));
        EXPECT_FALSE(DlgListSetColumnHeader(C::kPlateList, 0, C::kSetUpPopup)) << "a heading is a label";
        EXPECT_FALSE(DlgListSetColumnHeader(C::kSetUpPopup + 100, 0, 9)) << "no such list";
        EXPECT_TRUE(DlgListSetColumnHeader(C::kPlateList, 5, 0));
        EXPECT_EQ(DlgListColumnHeader(C::kPlateList, 5), 0);
    }
    OpenedPage<EpsColourPage> e(new EpsColourPage(&job));
    DlgPaneScope scope(e.page);
    EXPECT_EQ(DlgListColumnHeader(EpsColourPage::kPlateList, 0), 4);
    EXPECT_EQ(DlgListColumnHeader(EpsColourPage::kPlateList, 1), 5);
    EXPECT_EQ(DlgGetItemText(5), "Plate");
}

TEST_F(ColourOutputPagesTest, ASpotListCountingMoreThanItHoldsAndAResetOfEveryScreen) {
    PlateJob job;
    job.s().outputFlags = 2 | 0x8000;
    job.s().generalFlags = 1;
    const uint32_t claimed = 0x7FFFFFFF;
    std::memcpy(*job.device()->spotScreens, &claimed, 4);
    EXPECT_EQ(spotPlateCount(job.device()), 2);
    OpenedPage<C> o(new ColourOutputPage(&job));
    EXPECT_EQ(o.rows(C::kPlateList), 6);
    EXPECT_TRUE(edit(o, 3, C::kAngleColumn, "12"));
    EXPECT_TRUE(edit(o, 5, C::kFrequencyColumn, "99"));
    // Every screen back to its default: the angles are the preferences', both sets.
    setPreferenceAngle(3, 30);
    o.send(kDlgEventRefresh + 1, 1);
    EXPECT_EQ(job.s().firstScreens[3].angleMode, 0);
    EXPECT_EQ(job.s().firstScreens[3].angle, 30 << 16);
    EXPECT_EQ(job.s().secondScreens[3].angle, 30 << 16);
    EXPECT_EQ(job.s().firstScreens[0].angle, 105 << 16);
    EXPECT_EQ(cell(o, 3, C::kAngleColumn), "30");
    const PlateScreen spot = plateScreen(job, 5);
    EXPECT_EQ(spot.frequencyMode, 0);
    EXPECT_EQ(spot.screenId, kSpotB);
    EXPECT_EQ(cell(o, 5, C::kFrequencyColumn), printDialogText(40));  // follows process magenta
    int32_t answer = 0;
    plateScreen(job, 6, &answer);
    EXPECT_EQ(answer, kPlateScreenRefused);
}

// The printer's screens in the halftoning popup: the sample description names Dot and
// Line, and a further description one screen whose name the settings cannot hold.
class ColourOutputScreensTest : public DescriptionHomeFixture {
protected:
    void SetUp() override {
        DescriptionHomeFixture::SetUp();
        startHookBus();
        writePpd(programPpd, "sample.ppd", kSamplePpd);
        writePpd(programPpd, "long.ppd",
                 "*PPD-Adobe: \"4.3\"\n*ModelName: \"Long Screens\"\n*LanguageLevel: \"2\"\n*ScreenProc Round: \"{}\"\n"
                 "*ScreenProc " + std::string(85, 'S') + ": \"{pop}\"\n*ScreenProc " + std::string(80, 'T') +
                     ": \"{pop}\"\n*ScreenProc " + std::string(79, 'U') + ": \"{pop}\"\n");
        // Separation screens of all four inks at 60 lpi and 600 dpi.
        std::string four = "*PPD-Adobe: \"4.3\"\n*ModelName: \"Four Screens\"\n*LanguageLevel: \"2\"\n";
        const char* const inks[4][3] = {{"Cyan", "61", "15"}, {"Magenta", "62", "75"}, {"Yellow", "63", "0"}, {"Black", "64", "45"}};
        for (const auto& ink : inks) {
            four += std::string("*ColorSepScreenFreq Process") + ink[0] + ".60lpi.600dpi/60 lpi: \"" + ink[1] + "\"\n";
            four += std::string("*ColorSepScreenAngle Process") + ink[0] + ".60lpi.600dpi/60 lpi: \"" + ink[2] + "\"\n";
        }
        writePpd(programPpd, "four.ppd", four);
        ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    }
    void TearDown() override {
        stopHookBus();
        DescriptionHomeFixture::TearDown();
    }
};

TEST_F(ColourOutputScreensTest, ThePrintersScreensAreListedAndChosenByName) {
    PlateJob job;
    ASSERT_TRUE(loadDeviceDescription("Galley Test 600", job.device()));
    job.s().outputFlags = 2u << 16;  // mode 2: the screen of the settings' name
    setRecordText(job.s().screenName, std::string("line"));
    OpenedPage<C> o(new ColourOutputPage(&job));
    ASSERT_EQ(o.rows(C::kHalftonePopup), 4);
    EXPECT_EQ(o.rowText(C::kHalftonePopup, 2), "Dot");
    EXPECT_EQ(o.rowText(C::kHalftonePopup, 3), "Line");
    EXPECT_EQ(o.value(C::kHalftonePopup), 3);  // named without regard to case
    o.choose(C::kHalftonePopup, 2);
    EXPECT_STREQ(job.s().screenName, "Dot");
    EXPECT_EQ((job.s().outputFlags >> 16) & 3u, 2u);
    {
        DlgPaneScope scope(o.page);
        std::string frequency;
        MenuGetItemText(DlgListGetCell(C::kPlateList, 0, C::kFrequencyColumn), 1, &frequency);
        EXPECT_EQ(frequency, printDialogText(35));  // the printer's screen gives it
    }
    o.choose(C::kHalftonePopup, 0);
    EXPECT_EQ((job.s().outputFlags >> 16) & 3u, 0u);
    // A name no screen has selects the first row.
    job.s().outputFlags = 2u << 16;
    setRecordText(job.s().screenName, std::string("Cross"));
    o.send(kDlgEventRefresh + 2);
    EXPECT_EQ(o.value(C::kHalftonePopup), 0);

    // A name longer than the settings' 80 bytes is refused whole, not cut.
    PlateJob other;
    ASSERT_TRUE(loadDeviceDescription("Long Screens", other.device()));
    OpenedPage<C> p(new ColourOutputPage(&other));
    ASSERT_EQ(p.rows(C::kHalftonePopup), 6);
    EXPECT_EQ(p.rowText(C::kHalftonePopup, 3), std::string(85, 'S'));
    p.choose(C::kHalftonePopup, 3);
    EXPECT_EQ((other.s().outputFlags >> 16) & 3u, 0u);
    EXPECT_STREQ(other.s().screenName, "");
    EXPECT_EQ(p.value(C::kHalftonePopup), 0);
    p.choose(C::kHalftonePopup, 2);
    EXPECT_STREQ(other.s().screenName, "Round");
    // 80 characters leave no room for the ending zero: refused, the chosen screen kept;
    // 79 fit whole.
    p.choose(C::kHalftonePopup, 4);
    EXPECT_STREQ(other.s().screenName, "Round");
    EXPECT_EQ(p.value(C::kHalftonePopup), 2);
    p.choose(C::kHalftonePopup, 5);
    EXPECT_EQ(std::string(other.s().screenName), std::string(79, 'U'));
    EXPECT_EQ(other.s().screenName[79], 0);
    EXPECT_EQ(p.value(C::kHalftonePopup), 5);
    // Without a description's device there are no screens.
    PlateJob plain;
    OpenedPage<C> q(new ColourOutputPage(&plain));
    EXPECT_EQ(q.rows(C::kHalftonePopup), 2);
}

TEST_F(ColourOutputScreensTest, DefaultScreensAreThePrintersSeparationScreens) {
    PlateJob job;
    ASSERT_TRUE(loadDeviceDescription("Four Screens", job.device()));
    job.s().outputFlags = 2;
    job.s().generalFlags = 1;
    job.s().resolution = 600;
    job.s().halftoneFrequency = 60 << 16;
    job.s().secondScreens[0].angleMode = 2;  // separated: the separations' set
    job.s().secondScreens[0].angle = 33 << 16;
    OpenedPage<C> o(new ColourOutputPage(&job));
    auto cell = [&](int32_t row, int32_t column) {
        DlgPaneScope scope(o.page);
        std::string text;
        MenuGetItemText(DlgListGetCell(C::kPlateList, row, column), 1, &text);
        return text;
    };
    // The rows show what the plates print with: the printer's screens where they follow it.
    EXPECT_EQ(cell(0, C::kFrequencyColumn), "61");
    EXPECT_EQ(cell(0, C::kAngleColumn), "33*");
    EXPECT_EQ(cell(2, C::kAngleColumn), "0");
    EXPECT_EQ(cell(3, C::kFrequencyColumn), "64");
    o.send(kDlgEventRefresh + 1, 1);  // every screen back to its default
    EXPECT_EQ(job.s().firstScreens[0].angleMode, 0);
    EXPECT_EQ(job.s().firstScreens[0].angle, 15 << 16);
    EXPECT_EQ(job.s().firstScreens[1].frequency, 62 << 16);
    EXPECT_EQ(job.s().secondScreens[3].angle, 45 << 16);
    EXPECT_EQ(cell(0, C::kAngleColumn), "15");
    // Another frequency matches no screen set: the job's frequency, the preferences' angles.
    job.s().halftoneFrequency = 85 << 16;
    o.send(kDlgEventRefresh + 1, 1);
    EXPECT_EQ(job.s().firstScreens[1].frequency, 85 << 16);
    EXPECT_EQ(job.s().firstScreens[1].angle, 0);  // no preferences here
}

// The print command's job over a document with process colours and two spot colours of
// its own: the colour page lists the spot plates the job made from the document, and the
// information page counts the plates a separated job prints.
class DocumentPlatesTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        startHookBus();
        registerHookHandler(kHookColourSpaceModel, spaceModel, 1, 100, &spaceHandle_);
        gSixColour = false;
        ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
        ASSERT_NE(table, nullptr);
        colourListOf(table)->addColourDefinition(modelColour("Teal", kCmykModel, {0xC000, 0, 0x4000, 0}), &teal);
        colourListOf(table)->addColourDefinition(modelColour("Varnish", kCmykModel, {0, 0xFFFF, 0, 0}), &varnish);
        colourListOf(table)->addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0}), &gold);
        setColourProperty(table, teal, 1, 0);
        setColourProperty(table, varnish, 1, 1);
        setColourProperty(table, gold, 1, 1);
        // Messages only inform (a missing printer description among them).
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    }
    void TearDown() override {
        AlertLogClear();
        stopHookBus();
        ColourTest::TearDown();
    }
    ScopedTestDocument doc;
    int16_t teal = -1, varnish = -1, gold = -1;
    uint16_t spaceHandle_ = 0;
};

TEST_F(DocumentPlatesTest, TheDocumentsSpotColoursArePlatesOfTheJob) {
    PrintCommandJob job(doc.record().documentId);
    ASSERT_EQ(spotPlateCount(job.device()), 2);
    // Separated, every plate listed: the process plates, then the document's spot colours
    // in the order of its colour table (by name).
    job.settings()->outputFlags = kOutputSeparations | 0x8000;
    job.settings()->generalFlags = 1;
    {
        OpenedPage<C> o(new ColourOutputPage(&job));
        std::vector<std::string> plates;
        for (int32_t i = 0; i < o.rows(C::kPlateList); ++i) plates.push_back(o.rowText(C::kPlateList, i));
        EXPECT_EQ(plates, (std::vector<std::string>{kCyan, kMagenta, kYellow, kBlack, "Gold", "Varnish"}));
        // The process mix has no plate of its own.
        EXPECT_EQ(std::count(plates.begin(), plates.end(), "Teal"), 0);
    }
    // The information page: the process plates print without the colour check under bit
    // 15, which also puts the spot colours on them; with every spot plate asked for (extra
    // bit 18) and bit 15 clear, both spot plates print too.
    {
        OpenedPage<OutputInformationPane> info(new OutputInformationPane(&job));
        EXPECT_EQ(info.text(OutputInformationPane::kColourKind), "4");
    }
    job.settings()->outputFlags = kOutputSeparations;
    job.settings()->extraFlags |= 1u << 18;
    OpenedPage<OutputInformationPane> info(new OutputInformationPane(&job));
    EXPECT_EQ(info.text(OutputInformationPane::kColourKind), "6");
}

// A spot plate's screen set in the print dialog goes with the committed job to its colour's
// halftone, so the next job (the print that follows) takes it: the process plate it follows
// and its own frequency; the plate left alone keeps its colour's halftone as it was. The
// modules hear of the plates the commit stores (hook 304): the table's, then the process
// plates.
TEST_F(DocumentPlatesTest, ASpotPlatesScreenIsCommittedToItsColour) {
    PlateReportCapture capture;
    std::vector<int16_t>& reported = capture.ids;
    ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
    uint8_t before[24] = {};
    ASSERT_EQ(getColourHalftone(table, gold, before), 0);
    {
        PrintCommandJob job(doc.record().documentId);
        const int32_t plate = nextPlate(-1, varnish, kPlateWalkFind, nullptr, job.device(), job.settings());
        ASSERT_GE(plate, 4);
        JobSetupScope scope(job.device(), job.settings());
        PlateScreen given{};
        given.plateIndex = 1;
        ASSERT_EQ(scope.screens.setPlateScreenField(kScreenFieldPlateIndex, plate, false, given), 0);
        given.frequencyMode = 2;
        given.frequency = 85 << 16;
        ASSERT_EQ(scope.screens.setPlateScreenField(kScreenFieldFrequency, plate, false, given), 0);
        reported.clear();
        job.commit();
        ASSERT_TRUE(job.state & kPrintJobCommitted);
    }
    ASSERT_GE(reported.size(), 6u);
    EXPECT_EQ(std::vector<int16_t>(reported.end() - 4, reported.end()), (std::vector<int16_t>{5, 6, 7, 1}));
    EXPECT_NE(std::find(reported.begin(), reported.end() - 4, varnish), reported.end() - 4);
    EXPECT_NE(std::find(reported.begin(), reported.end() - 4, gold), reported.end() - 4);
    uint8_t bytes[24] = {};
    ASSERT_EQ(getColourHalftone(table, varnish, bytes), 0);
    ColourHalftone halftone;
    std::memcpy(&halftone, bytes, sizeof halftone);
    EXPECT_EQ(halftone.screen & 7, 2) << "magenta's screen";
    EXPECT_EQ(halftone.bytes4[0], 2);
    EXPECT_EQ(halftone.word8, 85 << 16);
    uint8_t after[24] = {};
    ASSERT_EQ(getColourHalftone(table, gold, after), 0);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    PrintCommandJob next(doc.record().documentId);
    PlateScreen found;
    ASSERT_GE(nextPlate(-1, varnish, kPlateWalkFind, &found, next.device(), next.settings()), 4);
    EXPECT_EQ(found.plateIndex, 1);
    EXPECT_EQ(found.frequency, 85 << 16);
}

// Six-colour output: the job's plate table leads with the model's inks, and the six-colour
// walk goes through the process plates and those inks, not the spot plates behind them.
TEST_F(DocumentPlatesTest, TheSixColourWalkTakesTheModelsInksAlone) {
    ColourTable* table = colourTableOfDocument(doc.record().documentIndex);
    std::vector<int16_t> inks;
    for (int32_t i = 0; i < callColourModel(kSixColourModel); ++i)
        inks.push_back(colourOfLibraryByIndex(table, kSixColourModel, i, 1));
    ASSERT_EQ(inks.size(), 6u);
    ASSERT_TRUE(std::none_of(inks.begin(), inks.end(), [](int16_t id) { return id < 0; }));
    const auto walk = [](PrintCommandJob& job, int32_t kind) {
        std::vector<int16_t> ids;
        PlateScreen r;
        for (int32_t plate = nextPlate(-1, 0, kind, &r, job.device(), job.settings()); plate != kPlateWalkEnd;
             plate = nextPlate(plate, 0, kind, &r, job.device(), job.settings())) {
            const int16_t id = r.screenId;
            if (plate >= 4) ids.push_back(id);
        }
        return ids;
    };
    gSixColour = true;
    {
        PrintCommandJob job(doc.record().documentId);
        job.settings()->generalFlags = 1;
        EXPECT_EQ(spotPlateCount(job.device()), 2);
        EXPECT_EQ(walk(job, kPlateWalkAllSix), inks);
        std::vector<int16_t> all = inks;
        all.push_back(gold);
        all.push_back(varnish);
        EXPECT_EQ(walk(job, kPlateWalkAll), all);
        // A spot plate is still found by its colour, behind the inks.
        EXPECT_EQ(nextPlate(-1, varnish, kPlateWalkFind, nullptr, job.device(), job.settings()), 4 + 6 + 1);
    }
    // Not six-colour: no inks lead, and the walk goes on to the spot plates as before.
    gSixColour = false;
    PrintCommandJob job(doc.record().documentId);
    EXPECT_EQ(walk(job, kPlateWalkAllSix), (std::vector<int16_t>{gold, varnish}));
}

}  // namespace
