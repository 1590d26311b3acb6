// The print information page over a document's job: the numbers beside the picture, the
// plates a separated job prints, the module rows of hook 340 and the picture with the
// page's own rules (a black sheet for every negative output, the icon turned in landscape).
#include "output/ui/output_information_pane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/tests/document_test_support.h"
#include "output/job_plates.h"
#include "output/ui/list_check_cells.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/summary_rows.h"
#include "output/ui/tests/print_page_fixture.h"
#include "toolbox/drawing_port.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"

namespace {

// Builds a 16.16 fixed-point number: the whole part goes into the upper 16 bits, so pt(2) is
// 0x20000. The cast to unsigned keeps the shift well defined for a negative argument.
constexpr Fixed pt(int32_t whole) { return Fixed(uint32_t(whole) << 16); }
constexpr int16_t kPictureWidth = 200, kPictureHeight = 260;
using P = OutputInformationPane;

// A letter-size job with two spot plates; the document's plate list holds the process
// kinds and kSpotA, not kSpotB.
class InformationJob : public SettingsJob {
public:
    InformationJob() {
        document = true;
        s().outputFlags = kOutputPortrait;
        // The setting holds the reciprocal of the scale: pt(1) is 100 %, and pt(2) in a later test
        // is 50 %.
        s().inverseScale = pt(1);
        device()->paper = IntRect{0, 0, 612, 792};
        // The area is 594 - 18 = 576 points wide and 774 - 18 = 756 high, the figures that the
        // placement test expects as text.
        device()->imageable = IntRect{18, 18, 594, 774};
        device()->spotScreens = twoSpotScreens();
    }
    // kSpotB is refused whatever refusedKind says. Its default repeats kSpotB, so a job refuses no
    // second kind until a test names one.
    bool acceptsPlate(int32_t kind) override { return kind != kSpotB && kind != refusedKind; }
    int32_t refusedKind = kSpotB;  // a further kind missing from the document's list
};

class OutputInformationPaneTest : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        const DocumentIndex index = openDocument();
        // The page is as high as the 792-point paper but 612 - 540 = 72 points narrower. Centred,
        // it leaves a strip of bare paper at each side, which the picture test samples.
        record(index).settings.pageWidth = pt(540);  // 540 x 792 pages
        previous_ = setCurrentDocumentIndex(index);
    }
    void TearDown() override {
        // The former document becomes current again before the base class takes its tables down.
        setCurrentDocumentIndex(previous_);
        DocumentTableTest::TearDown();
    }
    // Opens the page with a picture of the test's size, set up again for it.
    struct Opened {
        explicit Opened(InformationJob& job) : page(new P(&job)) {
            {
                DlgPaneScope scope(page.page);
                DlgSetItemRect(P::kPicture, IntRect{0, 0, kPictureWidth, kPictureHeight});
            }
            // Changing the item's rectangle does not by itself fit the preview to it, so a refresh
            // follows and the geometry is worked out for 200 x 260. The scope above has ended by
            // then, so the event is sent from outside the page.
            page.send(kDlgEventRefresh + 1);
        }
        OpenedPage<P> page;
        std::string text(int16_t item) { return page.text(item); }
        bool shown(int16_t item) { return !(page.state(item) & kItemHidden); }
        PreviewGeometry geometry() {
            DlgPaneScope scope(page.page);
            PreviewGeometry g{};
            // The geometry lies at the start of the picture item's data. It is copied out, so a
            // test can go on using it after the page refreshes.
            std::memcpy(&g, DlgUserItemData(P::kPicture), sizeof g);
            return g;
        }
        Raster draw() {
            DlgPaneScope scope(page.page);
            MemoryCanvas canvas(kPictureWidth, kPictureHeight);
            DrawingPort* port = PortNew(canvas.dc);
            // The draw event is given no port, so the one over the memory canvas must be current
            // when it is sent. It is taken out of use again before it is disposed of.
            PortSetCurrent(port);
            DlgSendUserItemEvent(P::kPicture, kUserItemDraw);
            PortSetCurrent(nullptr);
            PortDispose(port);
            return canvas.raster();
        }
    };
    DocumentIndex previous_ = kNoDocument;
};

uint32_t rgbOf(int32_t c) {
    const uint32_t ref = previewColour(c) & 0xFFFFFF;
    // Swaps the first and third bytes, because previewColour keeps red in the lowest byte and
    // Raster::rgb gives it in the highest: 0x112233 becomes 0x332211.
    return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}

TEST_F(OutputInformationPaneTest, SeparationsCountThePlatesThatPrint) {
    struct Case {
        const char* name;
        uint32_t outputFlags, extraFlags;
        bool cyanLeftOut;
        int32_t plates;
        // Rows that leave this field out refuse just kSpotB, as the job does by default.
        int32_t refusedKind = kSpotB;
    };
    // The first row counts four process plates and kSpotA, which makes 5. Bit 18 of extraFlags
    // lets kSpotB in as well and gives 6; bit 15 of outputFlags drops the spot plates and gives 4,
    // or 3 with cyan left out. With either bit set, a black plate missing from the document's list
    // still counts, so those rows stay at 6 and 4.
    const Case cases[] = {
        {"process plates and the listed spot plate", 0, 0, false, 5},
        {"a plate marked left out", 0, 0, true, 4},
        {"every spot plate without the list", 0, 1u << 18, false, 6},
        {"spot colours on the process plates", 1u << 15, 0, false, 4},
        {"both: no spot plate at all", 1u << 15, 1u << 18, true, 3},
        // The process plates look up kinds 5, 6, 7 and 1 in the document's list.
        {"magenta not in the list", 0, 0, false, 4, 6},
        {"black not in the list", 0, 0, false, 4, 1},
        {"black not in the list, every spot plate", 0, 1u << 18, false, 6, 1},
        {"black not in the list, spots on the process plates", 1u << 15, 0, false, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InformationJob job;
        // The flags are added to those from the job's constructor, so the portrait flag stays set.
        job.s().outputFlags |= kOutputSeparations | c.outputFlags;
        job.s().extraFlags = c.extraFlags;
        job.refusedKind = c.refusedKind;
        // The first entry of secondScreens is the cyan plate's, and its check cell decides whether
        // that plate prints.
        job.s().secondScreens[0].setting = uint8_t(c.cyanLeftOut ? kCheckCellOff : kCheckCellOn);
        Opened o(job);
        EXPECT_EQ(o.text(P::kColourMode), printDialogText(68));
        // For separations this item holds a bare number of plates; for composite output, as in the
        // next test, it holds one of the dialog's texts.
        EXPECT_EQ(o.text(P::kColourKind), std::to_string(c.plates));
    }
}

TEST_F(OutputInformationPaneTest, CompositeKindsFollowTheDeviceAndTheSettings) {
    struct Case {
        bool described;
        uint32_t generalFlags, outputFlags;
        int32_t text;
    };
    // The value 0x4000 stands in two different fields: in outputFlags with generalFlags at 0 it
    // selects text 65, while in generalFlags beside bit 0 it selects 93. The first row shows that
    // without a described device the result is 63 even though 0x2000 is set.
    const Case cases[] = {
        {false, 1 | 0x2000, 0, 63}, {true, 0, 0, 64},           {true, 0, 0x4000, 65},      {true, 1 | 0x1000, 0, 66},
        {true, 1 | 0x3000, 0, 67},  {true, 1 | 0x4000, 0, 93},  {true, 1 | 0x8000, 0, 94},  {true, 1, 0, 62},
    };
    for (const Case& c : cases) {
        // Each row expects a different text number, so the number alone tells which row failed.
        SCOPED_TRACE(c.text);
        InformationJob job;
        job.s().generalFlags = c.generalFlags;
        job.s().outputFlags |= c.outputFlags;
        job.device()->flags[0] = c.described ? kDevicePapersFromDescription : 0;
        Opened o(job);
        EXPECT_EQ(o.text(P::kColourMode), printDialogText(62));
        EXPECT_EQ(o.text(P::kColourKind), printDialogText(c.text));
    }
}

TEST_F(OutputInformationPaneTest, NumbersOfThePlacement) {
    InformationJob job;
    job.s().inverseScale = pt(2);  // 50 %
    job.s().extraFlags = kPositionCentredAcross;
    // The mark style is a small number inside the flags word, so style 2 is shifted to its place
    // before it joins the single-bit flags.
    job.s().outputFlags |= (2u << kOutputMarkStyleShift) | kOutputFlipHorizontal;
    Opened o(job);
    EXPECT_EQ(o.text(P::kImageableWidth), "576 pt");
    EXPECT_EQ(o.text(P::kImageableHeight), "756 pt");
    EXPECT_EQ(o.text(P::kPageWidth), "540 pt");
    EXPECT_EQ(o.text(P::kPageHeight), "792 pt");
    // At 50 % the 540 x 792 page shrinks to 270 x 396 points, which fits the 576 x 756 imageable
    // area, so one tile is enough.
    EXPECT_EQ(o.text(P::kTiles), "1 x 1");
    EXPECT_EQ(o.text(P::kScale), "50%");
    EXPECT_EQ(o.text(P::kPaperOffset), printDialogText(35));
    EXPECT_EQ(o.text(P::kOrientation), printDialogText(69));
    EXPECT_EQ(o.text(P::kMarks), printDialogText(73));
    EXPECT_EQ(o.text(P::kPosition), printDialogText(76));
    // Negative, emulsion and flips only for a printer description's paper.
    EXPECT_EQ(o.text(P::kFlips), printDialogText(35));
    job.device()->flags[0] = kDevicePapersFromDescription;
    // With fit to paper on, the scale item shows a fixed text in place of a percentage, although
    // inverseScale is still 2.
    job.s().outputFlags |= kOutputFitToPaper | kOutputSpreads;
    o.page.send(kDlgEventRefresh + 3);
    EXPECT_EQ(o.text(P::kScale), printDialogText(56));
    EXPECT_EQ(o.text(P::kNegative), printDialogText(79));
    EXPECT_EQ(o.text(P::kEmulsion), printDialogText(81));
    EXPECT_EQ(o.text(P::kFlips), printDialogText(83));
    // Hidden, the page keeps what it showed.
    job.s().inverseScale = pt(4);
    // Both changes would put a percentage in the scale item at the next refresh. That the fit text
    // is still there afterwards proves that the hidden page ignored the refresh.
    job.s().outputFlags &= ~kOutputFitToPaper;
    o.page.send(kDlgEventPaneHidden);
    o.page.send(kDlgEventRefresh + 3);
    EXPECT_EQ(o.text(P::kScale), printDialogText(56));
}

// Fills in the second row and leaves the rest of the block as it came. The block is copied out,
// changed and copied back as a whole, so the fields it does not set keep the page's values.
int32_t secondRowOnly(void* block) {
    PlacementModulesBlock b{};
    std::memcpy(&b, block, sizeof b);
    std::strcpy(b.labels[1], "Trim");
    b.values[1] = pt(3);
    std::memcpy(block, &b, sizeof b);
    return 0;
}

TEST_F(OutputInformationPaneTest, ModuleRowsOfHook340OrTheBleed) {
    {
        InformationJob job;
        job.s().defaultBleed = pt(9);
        Opened o(job);
        EXPECT_EQ(o.text(P::kModuleTitle), printDialogText(86));
        EXPECT_EQ(o.text(P::kFirstModuleLabel), printDialogText(87));
        EXPECT_EQ(o.text(P::kFirstModuleValue), "0 pt");  // not a description's paper
        // Items 35 and 39 are missing from this list because the bleed takes the first label and
        // the first value. The other three rows and the four buttons have nothing to show.
        for (int16_t item : {36, 37, 38, 40, 41, 42, 46, 47, 48, 49}) EXPECT_FALSE(o.shown(item)) << item;
        job.device()->flags[0] = kDevicePapersFromDescription;
        o.page.send(kDlgEventRefresh + 1);
        EXPECT_EQ(o.text(P::kFirstModuleValue), "9 pt");
    }
    uint16_t handler = 0;
    // The handler has to be registered before the page opens, since the page asks for its rows
    // then. The number written to handler is needed to unregister it at the end; otherwise later
    // tests would get its rows too.
    registerHookHandler(kHookPlacementModules, secondRowOnly, 1, 100, &handler);
    InformationJob job;
    Opened o(job);
    EXPECT_FALSE(o.shown(P::kModuleTitle));
    EXPECT_TRUE(o.shown(36));
    EXPECT_TRUE(o.shown(40));
    // Labels are items 35 to 38 and values 39 to 42, so labels[1] appears in item 36 and values[1]
    // in item 40.
    EXPECT_EQ(o.text(36), "Trim");
    EXPECT_EQ(o.text(40), "3 pt");
    for (int16_t item : {35, 37, 38, 39, 41, 42}) EXPECT_FALSE(o.shown(item)) << item;
    unregisterHookHandler(kHookPlacementModules, handler);
}

// A module that fills every byte of its texts, with no ending zero, and names a button
// past the four.
int32_t overfullRows(void* block) {
    PlacementModulesBlock b{};
    std::memcpy(&b, block, sizeof b);
    std::memset(b.title, 'T', sizeof b.title);
    for (int k = 0; k < 4; ++k) std::memset(b.labels[k], 'a' + k, sizeof b.labels[k]);
    // Every flag is nonzero, yet the test below expects all four buttons to stay hidden in this
    // block.
    for (int k = 0; k < 4; ++k) b.showButton[k] = 0xFF;
    b.initialButton = 9;
    std::memcpy(block, &b, sizeof b);
    return 0;
}

TEST_F(OutputInformationPaneTest, ModuleTextsFillingTheirFieldsAndAButtonPastTheFour) {
    uint16_t handler = 0;
    registerHookHandler(kHookPlacementModules, overfullRows, 1, 100, &handler);
    InformationJob job;
    Opened o(job);
    // The text ends after the 64 bytes of its field. Reading on to a zero byte would run into
    // whatever follows the title in the block.
    EXPECT_EQ(o.text(P::kModuleTitle), std::string(64, 'T'));
    for (int16_t k = 0; k < 4; ++k) EXPECT_EQ(o.text(int16_t(35 + k)), std::string(64, char('a' + k))) << k;
    for (int16_t item : {46, 47, 48, 49}) EXPECT_FALSE(o.shown(item)) << item;
    EXPECT_EQ(static_cast<P*>(o.page.page)->preview().selectedModuleButton(), 0);  // none chosen
    unregisterHookHandler(kHookPlacementModules, handler);
}

// Hook handlers are plain functions without an object, so the chosen buttons are collected in a
// global, which the test clears before use.
std::vector<int16_t> gChosenButtons;
int32_t twoButtons(void* block) {
    PlacementModulesBlock b{};
    std::memcpy(&b, block, sizeof b);
    b.showButton[0] = b.showButton[1] = 1;
    // Buttons are numbered from 1 and button n is item 45 + n, so 2 is item 47.
    b.initialButton = 2;
    std::memcpy(block, &b, sizeof b);
    return 0;
}
int32_t chosenButton(void* block) {
    PlacementButtonBlock b{};
    std::memcpy(&b, block, sizeof b);
    // Notes each question in order, so the test can check both how often the hook ran and which
    // button it was last asked about.
    gChosenButtons.push_back(b.chosenButton);
    std::strcpy(b.titles[0], "Crop");
    std::memcpy(block, &b, sizeof b);
    return 0;
}

TEST_F(OutputInformationPaneTest, ModuleButtonsAreItems46To49) {
    gChosenButtons.clear();
    uint16_t modules = 0, buttons = 0;
    registerHookHandler(kHookPlacementModules, twoButtons, 1, 100, &modules);
    registerHookHandler(kHookPlacementButton, chosenButton, 1, 100, &buttons);
    InformationJob job;
    Opened o(job);
    EXPECT_TRUE(o.shown(46));
    EXPECT_TRUE(o.shown(47));
    EXPECT_FALSE(o.shown(48));
    EXPECT_FALSE(o.shown(49));
    // Opening the page already asks about the initial button, before any click.
    ASSERT_FALSE(gChosenButtons.empty());
    EXPECT_EQ(gChosenButtons.back(), 2);  // item 47
    EXPECT_EQ(o.text(46), "Crop");
    // The number of questions asked while opening is not fixed here, so the clicks are counted
    // from this point.
    const size_t asked = gChosenButtons.size();
    {
        DlgPaneScope scope(o.page.page);
        DlgCallItemHit(46, 2, 0);
        DlgCallItemHit(46, 2, 0);  // the chosen button again: not asked again
    }
    ASSERT_EQ(gChosenButtons.size(), asked + 1);
    EXPECT_EQ(gChosenButtons.back(), 1);
    unregisterHookHandler(kHookPlacementButton, buttons);
    unregisterHookHandler(kHookPlacementModules, modules);
}

TEST_F(OutputInformationPaneTest, ThePictureOfASeparatedNegativeJob) {
    InformationJob job;
    job.postScript = false;  // this page's sheet is black for every negative output
    job.s().outputFlags |= kOutputSeparations | kOutputNegative;
    job.s().extraFlags = kPositionCentred;
    Opened o(job);
    EXPECT_EQ(o.text(P::kColourKind), "5");
    const PreviewGeometry g = o.geometry();
    // An empty page rectangle would make the pixel checks below meaningless, so the test stops
    // here in that case.
    ASSERT_GT(g.page.right - g.page.left, 0);
    const Raster r = o.draw();
    ASSERT_GT(g.page.left, g.paper.left);
    // One pixel in from the paper's corner lies on the bare strip beside the page, and two pixels
    // in from the page's corner lies past its frame. Both must have the colour of the black sheet.
    EXPECT_EQ(r.rgb(g.paper.left + 1, g.paper.top + 1), rgbOf(kPreviewOuter));
    EXPECT_EQ(r.rgb(g.page.left + 2, g.page.top + 2), rgbOf(kPreviewOuter));
    // The page's frame at its sides (792-point pages fill the sheet's height).
    const int32_t middle = (g.page.top + g.page.bottom) / 2;
    EXPECT_EQ(r.rgb(g.page.left, middle), rgbOf(kPreviewFrames));
    // The right edge is exclusive, so the last column of the frame is at right - 1.
    EXPECT_EQ(r.rgb(g.page.right - 1, middle), rgbOf(kPreviewFrames));
    EXPECT_EQ(r.rgb(0, 0), rgbOf(kPreviewOuter));  // the item's frame
    // Landscape with both flips, not negative, on a large page: icon 2010.
    EXPECT_EQ(orientationIcon(g, false, kOutputFlipHorizontal | kOutputFlipVertical, true), 2010);
    // The legend follows its button, with the page's rule for the black sheet.
    {
        DlgPaneScope scope(o.page.page);
        PlacementPreview& preview = static_cast<P*>(o.page.page)->preview();
        // A hit with value 3 on the legend button opens the legend and one with value 1 closes it
        // again. The legend pointer is not used after the second hit.
        DlgCallItemHit(P::kLegendButton, 3, 0);
        ASSERT_NE(preview.openLegend(), nullptr);
        auto* legend = dynamic_cast<PlacementLegendPane*>(preview.openLegend()->main());
        ASSERT_NE(legend, nullptr);
        EXPECT_EQ(legend->swatchColour(7), kPreviewPaper);
        DlgCallItemHit(P::kLegendButton, 1, 0);
        EXPECT_EQ(preview.openLegend(), nullptr);
    }
    // The placement pane's picture is another; this page does not become it.
    EXPECT_NE(currentPlacementPreview(), &static_cast<P*>(o.page.page)->preview());
}

}  // namespace
