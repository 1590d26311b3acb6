/*
 * Checks the placement picture of the print dialog by opening it in a small host pane, drawing it
 * into memory and comparing single pixels with the rectangles the preview computed.
 * DocumentPreview supplies a made-up document, and PlacementHost passes dialog events on to the
 * preview. The geometry is read back from the picture item's own data. A test that changes the job
 * after the dialog has opened must call setModuleButton(-1) before it draws or reads again. Later
 * tests add hook handlers for the module buttons, a one-bit display, a preview font and the
 * legend.
 */
#include "output/ui/placement_preview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fonts/tests/test_fonts.h"
#include "modules/hook_bus.h"
#include "output/ui/tests/print_page_fixture.h"
#include "toolbox/display.h"
#include "toolbox/drawing_port.h"
#include "toolbox/raster.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/temp_file.h"

namespace {

// Whole points to 16.16 fixed point: pt(1) is 0x10000. The shift is done unsigned so that a
// negative count does not shift a signed value.
constexpr Fixed pt(int32_t whole) { return static_cast<Fixed>(static_cast<uint32_t>(whole) << 16); }
constexpr int16_t kPictureWidth = 240, kPictureHeight = 300;

// A 400 x 600 document of three single-page spreads (2,000 x 1,000 when it is wide).
class DocumentPreview : public PlacementPreview {
public:
    using PlacementPreview::PlacementPreview;
    bool wide = false;
    Fixed rulerH = 0;

protected:
    SheetDocument documentOfJob() override {
        SheetDocument doc;
        doc.pageWidth = pt(wide ? 2000 : 400);
        doc.pageHeight = pt(wide ? 1000 : 600);
        doc.spreadPages = {1, 1, 1};
        doc.rulerH = rulerH;
        return doc;
    }
};

// The print dialog's placement pane as far as the preview needs it: it gives the preview
// its items and passes their hits on.
class PlacementHost : public DialogPane {
public:
    explicit PlacementHost(OutputJob* job) : DialogPane(4002), preview(job) {}
    int32_t handleEvent(DialogEvent& event) override {
        // The picture's rectangle is set only after definePlacementItems has made the item.
        // kDlgCommandPlacement is just counted, for the check that at least one came.
        switch (event.code) {
        case kDlgEventDefineItems:
            preview.definePlacementItems();
            DlgSetItemRect(PlacementPreview::kPicture, IntRect{0, 0, kPictureWidth, kPictureHeight});
            return 1;
        case kDlgEventSetUp: preview.setUpPlacementPane(); return 1;
        case kDlgEventItemHit: return preview.placementItemHit(event);
        case kDlgCommandPlacement: ++announcements; return 0;
        default: return 0;
        }
    }
    DocumentPreview preview;
    int announcements = 0;
};

// A letter-size job whose device record gives the sheet.
struct PreviewJob : SettingsJob {
    // The margins are 18 points on all sides (612 - 594 and 792 - 774). Portrait, centred and
    // unscaled is the start; the cases change single settings from it.
    PreviewJob() {
        s().outputFlags = kOutputPortrait;
        s().extraFlags = kPositionCentred;
        s().inverseScale = pt(1);
        device()->paper = IntRect{0, 0, 612, 792};
        device()->imageable = IntRect{18, 18, 594, 774};
    }
};

// Keeps a host dialog open and current for a test's Dlg calls. The destructor makes the previous
// dialog current before it closes this one. The preview works from the job it was given, so the
// job has to be declared before the Picture and outlive it.
struct Picture {
    explicit Picture(PreviewJob& job) {
        host = new PlacementHost(&job);
        dialog = DlgOpenModeless(host);
        previous = DlgSetCurrent(dialog);
    }
    ~Picture() {
        DlgRestoreCurrent(previous);
        DlgClose(dialog);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    PreviewGeometry geometry() {
        PreviewGeometry g{};
        std::memcpy(&g, DlgUserItemData(PlacementPreview::kPicture), sizeof g);
        return g;
    }
    // The thumbnail rectangles lie directly behind the geometry in the item's data, 8 bytes each,
    // so three take 24 bytes. With none the copy is skipped, since data() of an empty vector may
    // be null.
    std::vector<IntRect> thumbnails() {
        const PreviewGeometry g = geometry();
        std::vector<IntRect> t(static_cast<size_t>(g.placement.thumbnailCount));
        if (!t.empty()) std::memcpy(t.data(), DlgUserItemData(PlacementPreview::kPicture) + sizeof g, t.size() * 8);
        return t;
    }
    // Draws the picture into a raster, writes it as a PNG beside the tests and answers it.
    Raster draw(const std::string& name) {
        // The draw event paints into the current port, so the canvas's port is made current first,
        // and current is cleared before the port is disposed.
        MemoryCanvas canvas(kPictureWidth, kPictureHeight);
        DrawingPort* port = PortNew(canvas.dc);
        PortSetCurrent(port);
        EXPECT_EQ(DlgSendUserItemEvent(PlacementPreview::kPicture, kUserItemDraw), 0);
        PortSetCurrent(nullptr);
        PortDispose(port);
        const std::string path = tempPath("placement_" + name + ".png");
        EXPECT_EQ(RasterWritePng(canvas.raster(), path.c_str()), noErr);
        Raster copy = canvas.raster();
        removeTempFile(path);
        return copy;
    }
    PlacementHost* host;
    DialogRecord* dialog;
    DialogRecord* previous;
};

uint32_t colour(int32_t c) { return previewColour(c) & 0xFFFFFF; }
// ColorRef keeps red in the low byte; rasters answer 0x00RRGGBB.
uint32_t rgbOf(int32_t c) {
    // Swaps the outer two bytes: 0x112233 becomes 0x332211.
    const uint32_t ref = colour(c);
    return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}
// Right and bottom lie just outside a rectangle, so the last pixel column of the 240 wide item is
// 239.
void expectCorners(const Raster& r, const IntRect& rect, int32_t c, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(r.rgb(rect.left, rect.top), rgbOf(c));
    EXPECT_EQ(r.rgb(rect.right - 1, rect.top), rgbOf(c));
    EXPECT_EQ(r.rgb(rect.left, rect.bottom - 1), rgbOf(c));
    EXPECT_EQ(r.rgb(rect.right - 1, rect.bottom - 1), rgbOf(c));
}

struct PictureCase {
    const char* name;
    std::function<void(PreviewJob&)> set;
    std::function<void(const PreviewGeometry&, const std::vector<IntRect>&, const Raster&)> check;
};

const PictureCase kPictures[] = {
    {"portrait", [](PreviewJob&) {},
     [](const PreviewGeometry& g, const std::vector<IntRect>&, const Raster& r) {
         EXPECT_LT(g.paper.right - g.paper.left, g.paper.bottom - g.paper.top);
         expectCorners(r, g.paper, kPreviewOuter, "paper frame");
         expectCorners(r, g.page, kPreviewFrames, "page frame");
         // Inside the imageable area beside the page the paper shows.
         EXPECT_EQ(r.rgb(g.imageable.left + 1, g.imageable.top + 1), rgbOf(kPreviewPaper));
         // The orientation letter in the page's middle: its upright stroke on the left.
         const int cx = (g.page.left + g.page.right) / 2, cy = (g.page.top + g.page.bottom) / 2;
         // The probes sit at fixed offsets from the page's middle: 6 to its left hits the stroke,
         // 8 right and 8 up has to be blank.
         EXPECT_EQ(r.rgb(cx - 6, cy), rgbOf(kPreviewOuter));
         EXPECT_EQ(r.rgb(cx + 8, cy - 8), rgbOf(kPreviewPaper));
     }},
    {"landscape", [](PreviewJob& j) { j.s().outputFlags = 0; },
     [](const PreviewGeometry& g, const std::vector<IntRect>&, const Raster& r) {
         EXPECT_GT(g.paper.right - g.paper.left, g.paper.bottom - g.paper.top);
         expectCorners(r, g.paper, kPreviewOuter, "paper frame");
         expectCorners(r, g.page, kPreviewFrames, "page frame");
     }},
    {"flips", [](PreviewJob& j) {
         j.s().outputFlags |= kOutputFlipHorizontal | kOutputFlipVertical;
         // The default bleed counts only when the papers come from the description. 36 points are
         // 36 * 288 / 792, about 13 pixels, so a probe 2 pixels outside the page falls on it.
         j.device()->flags[0] = kDevicePapersFromDescription | 0;
         j.device()->stateFlags = kDeviceNoPaperChoice;
         j.s().defaultBleed = pt(36);
     },
     [](const PreviewGeometry& g, const std::vector<IntRect>&, const Raster& r) {
         EXPECT_GT(g.bleedLeft, 0);
         expectCorners(r, g.page, kPreviewFrames, "page frame");
         // Both flips turn the letter half round: its upright stroke on the right.
         const int cx = (g.page.left + g.page.right) / 2, cy = (g.page.top + g.page.bottom) / 2;
         // A half turn swaps the columns x and -1 - x about the middle, so the stroke moves from
         // -6 to 5.
         EXPECT_EQ(r.rgb(cx + 5, cy), rgbOf(kPreviewOuter));
         EXPECT_EQ(r.rgb(cx - 6, cy), rgbOf(kPreviewPaper));
         // The bleed beyond the page's corner, inside the imageable area.
         EXPECT_EQ(r.rgb(g.page.left - 2, g.page.top - 2), rgbOf(kPreviewInnerBleed));
     }},
    {"marks", [](PreviewJob& j) {
         j.s().outputFlags |= 1u << kOutputMarkStyleShift;
         j.s().markOffset = pt(6);
         j.s().markLength = pt(4);  // 4 points are under 2 pixels here
     },
     [](const PreviewGeometry& g, const std::vector<IntRect>&, const Raster& r) {
         // 4 points would be 4 * 288 / 792, about 1.5 pixels; the expected 7 is the same as for
         // the 4-pixel marks of the next case.
         EXPECT_EQ(g.markLength, 7);
         EXPECT_TRUE(g.placement.placementFlags & kPlacementMarksDrawable);
         // The top-left crop marks: the vertical one above the page's left edge.
         EXPECT_EQ(r.rgb(g.marked.left + g.markReach, g.marked.top), rgbOf(kPreviewOuter));
         EXPECT_EQ(r.rgb(g.marked.left, g.marked.top + g.markReach), rgbOf(kPreviewOuter));
         expectCorners(r, g.page, kPreviewFrames, "page frame");
     }},
    {"marks of 4 pixels", [](PreviewJob& j) {
         // The sheet maps at 288/792: an 11-point mark is 4 pixels, a 17-point reach 6.
         j.s().outputFlags |= 2u << kOutputMarkStyleShift;
         j.s().markOffset = pt(6);
         j.s().markLength = pt(11);
     },
     [](const PreviewGeometry& g, const std::vector<IntRect>&, const Raster& r) {
         EXPECT_EQ(g.markLength, 7);
         // Stretching the mark from 4 to 7 pixels adds 3 to the reach as well, 9 in all.
         EXPECT_EQ(g.markReach, 6 + 3);
         // The page gives 3 pixels on each side to the longer marks: 145 wide scaled.
         EXPECT_EQ(g.page.right - g.page.left, 145 - 6);
         // 18 * 288 / 792 is 6.55 and rounds up to 7, where the reach's 17 points, 6.18 pixels,
         // round down to 6.
         EXPECT_EQ(g.markShift, 7);  // 18 points, 6.5 pixels
         EXPECT_EQ(r.rgb(g.marked.left + g.markReach, g.marked.top), rgbOf(kPreviewOuter));
     }},
    {"manual tiling", [](PreviewJob& j) {
         j.s().outputFlags |= kOutputManualTiling;
         j.s().extraFlags = 0;
     },
     [](const PreviewGeometry& g, const std::vector<IntRect>&, const Raster& r) {
         EXPECT_EQ(g.placement.tilesAcross, 1);
         EXPECT_EQ(r.rgb(g.tiledImageable.left, g.tiledImageable.top), rgbOf(kPreviewTileLines));
         expectCorners(r, g.tileArea, kPreviewOuter, "sheet frame");
     }},
    {"automatic tiling", [](PreviewJob& j) {
         // An absolute overlap of 0 points: drawn 1 pixel wide.
         j.s().outputFlags |= kOutputAutomaticTiling | kOutputAbsoluteOverlap;
         j.s().tileOverlap = 0;
         j.s().extraFlags = 0;
         // A sheet without margins: 2,000 / 576 is 3.5, so 4 tiles across, and 1,000 / 792 is 1.3,
         // so 2 down.
         j.device()->paper = IntRect{0, 0, 576, 792};
         j.device()->imageable = IntRect{0, 0, 576, 792};
     },
     [](const PreviewGeometry& g, const std::vector<IntRect>&, const Raster& r) {
         // 2,000 x 1,000 points: four tiles across and two down.
         EXPECT_EQ(g.placement.tilesAcross, 4);
         EXPECT_EQ(g.placement.tilesDown, 2);
         // The placement keeps the true overlap of 0; only the drawn geometry has the 1 pixel,
         // which also takes the imageable area one pixel past the paper.
         EXPECT_EQ(g.placement.overlapAcross, 0);
         EXPECT_EQ(g.overlapAcross, 1);
         EXPECT_EQ(g.imageable.right, g.paper.right + 1);
         EXPECT_GT(g.tileArea.right - g.tileArea.left, 2 * (g.paper.right - g.paper.left) - 1);
         EXPECT_EQ(r.rgb(g.tiledImageable.left, g.tiledImageable.top + 3), rgbOf(kPreviewTileLines));
         // Without margins the last tile's frame lies on the sheet's.
         EXPECT_EQ(r.rgb(g.tileArea.right - 1, g.tileArea.bottom - 1), rgbOf(kPreviewTileLines));
     }},
    {"thumbnails", [](PreviewJob& j) { j.s().outputFlags |= kOutputThumbnails; },
     [](const PreviewGeometry& g, const std::vector<IntRect>& t, const Raster& r) {
         // Has to stop here on a wrong count, as t[0] and t[1] are read below.
         ASSERT_EQ(t.size(), 3u);
         for (const IntRect& rect : t) expectCorners(r, rect, kPreviewFrames, "thumbnail frame");
         EXPECT_LT(t[0].right, t[1].left);
     }},
};

TEST(PlacementPreview, PicturesShowEachRectangleAtItsCorners) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.name);
        PreviewJob job;
        Picture picture(job);
        DocumentPreview& preview = picture.host->preview;
        // The wide document hangs on the case's name, so renaming that case in the table changes
        // its document too.
        preview.wide = std::string(c.name) == "automatic tiling";
        c.set(job);
        // Makes the preview compute again from the job that c.set has just changed. The geometry
        // read below is then the one drawn.
        preview.setModuleButton(-1);
        const Raster r = picture.draw(c.name);
        const PreviewGeometry g = picture.geometry();
        expectCorners(r, IntRect{0, 0, kPictureWidth, kPictureHeight}, kPreviewOuter, "item frame");
        c.check(g, picture.thumbnails(), r);
        EXPECT_GT(picture.host->announcements, 0);
    }
}

}  // namespace

namespace {

// Hook handlers get nothing but the block, so what they see is left in globals. These outlive a
// test; one that counts sets buttonCalls back first.
int buttonCalls = 0;
int16_t lastChosen = -99;

// Shows the first and third of the buttons, items 7 and 9. initialButton counts from 1, so 1 is
// item 7, and 0 means none.
int32_t offerButtons(void* block) {
    auto* b = static_cast<PlacementModulesBlock*>(block);
    b->showButton[0] = 1;
    b->showButton[2] = 1;
    b->initialButton = 1;
    return 0;
}
int32_t offerNoInitialButton(void* block) {
    auto* b = static_cast<PlacementModulesBlock*>(block);
    b->showButton[0] = b->showButton[1] = 1;
    b->initialButton = 0;
    return 0;
}
int32_t answerButton(void* block) {
    auto* b = static_cast<PlacementButtonBlock*>(block);
    ++buttonCalls;
    lastChosen = b->chosenButton;
    std::strcpy(b->titles[0], "Sheet A");
    b->bleed[kBleedTop] = pt(9);
    b->bleed[kBleedBottom] = pt(9);
    b->bleed[kBleedLeft] = pt(9);
    b->bleed[kBleedRight] = pt(9);
    return 0;
}

// Declared first in a test, so that it is destroyed last and the bus still runs while the dialog
// closes.
struct HookBus {
    HookBus() { startHookBus(); }
    ~HookBus() { stopHookBus(); }
};

TEST(PlacementPreview, AOneBitDisplayDrawsThroughPatterns) {
    // before is read when the member is initialised, ahead of the constructor's body changing the
    // depth; the destructor puts it back however the test ends.
    struct OneBit {
        const int16_t before = DisplayPixelDepth();
        OneBit() { EXPECT_TRUE(DisplaySetPixelDepth(1)); }
        ~OneBit() { DisplaySetPixelDepth(before); }
    } oneBit;
    {
        PreviewJob job;
        job.device()->flags[0] = kDevicePapersFromDescription;
        job.device()->stateFlags = kDeviceNoPaperChoice;
        job.s().defaultBleed = pt(36);
        Picture picture(job);
        const Raster r = picture.draw("one_bit");
        const PreviewGeometry g = picture.geometry();
        expectCorners(r, IntRect{0, 0, kPictureWidth, kPictureHeight}, kPreviewOuter, "item frame");
        expectCorners(r, g.paper, kPreviewOuter, "paper frame");
        // The bleed is light grey: a pattern of black and white pixels side by side.
        const int y = g.page.top - 3;
        int black = 0;
        // Counts the black ones among 16 pixels in a row 3 above the page. Solid white would give
        // 0 and solid black 16, so both bounds together prove a mixture.
        for (int x = g.page.left + 10; x < g.page.left + 26; ++x) black += r.rgb(x, y) == 0;
        EXPECT_GT(black, 0);
        EXPECT_LT(black, 16);
    }
}

// With the preview font the page shows its letter "R" drawn from the font's outline,
// mirrored by the flips and turned a quarter clockwise in landscape. Read through the ink
// of the letter's box: its left column is its stem, its top row its top bar.
TEST(PlacementPreview, ThePreviewFontsLetterIsMirroredAndTurned) {
    TempFolder folder;
    TestFontService fonts(folder);
    constexpr uint32_t kPortraitNegative = kOutputPortrait | kOutputNegative;
    struct Case {
        const char* name;
        uint32_t outputFlags;
        bool leftHeavier, topHeavier;
    };
    // The last case tells the order of the two steps apart. Mirrored, the stem is on the right and
    // the bar on top; a clockwise turn takes them to the bottom and the right, so neither left nor
    // top is heavier. Turning first would bring them to the top and the left.
    const Case cases[] = {
        {"upright", kOutputPortrait, true, true},
        {"flipped horizontally", kOutputPortrait | kOutputFlipHorizontal, false, true},
        {"flipped vertically", kOutputPortrait | kOutputFlipVertical, true, false},
        {"landscape", 0, false, true},
        {"negative: light on the black sheet", kPortraitNegative, true, true},
        // Mirrored first, then turned, as the orientation icons are.
        {"landscape flipped horizontally", kOutputFlipHorizontal, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewJob job;
        job.s().outputFlags = c.outputFlags;
        Picture picture(job);
        const Raster r = picture.draw("letter");
        const PreviewGeometry g = picture.geometry();
        const uint32_t ink = rgbOf(c.outputFlags & kOutputNegative ? kPreviewPaper : kPreviewOuter);
        // The letter's box: the black pixels inside the page's frame.
        int left = 10000, top = 10000, right = -1, bottom = -1;
        // Starts 2 pixels inside the page so that its frame is not taken for ink.
        for (int y = g.page.top + 2; y < g.page.bottom - 2; ++y)
            for (int x = g.page.left + 2; x < g.page.right - 2; ++x)
                if (r.rgb(x, y) == ink) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // Without ink right - left is -1 - 10000, so the test stops here before it uses an empty
        // box.
        ASSERT_GT(right - left, 10);
        // Two fifths of the page's smaller side is the letter's size: its box is near it.
        const int size = std::min(g.page.right - g.page.left, g.page.bottom - g.page.top) * 2 / 5;
        // For a page 145 pixels wide the size is 145 * 2 / 5 = 58, so the box's longer side has to
        // be from 30 to 58.
        EXPECT_LE(std::max(right - left, bottom - top), size);
        EXPECT_GT(std::max(right - left, bottom - top), size / 2);
        // Centred in the page.
        EXPECT_NEAR((left + right) / 2.0, (g.page.left + g.page.right) / 2.0, 1.5);
        EXPECT_NEAR((top + bottom) / 2.0, (g.page.top + g.page.bottom) / 2.0, 1.5);
        auto column = [&](int x) {
            int n = 0;
            for (int y = top; y <= bottom; ++y) n += r.rgb(x, y) == ink;
            return n;
        };
        auto row = [&](int y) {
            int n = 0;
            for (int x = left; x <= right; ++x) n += r.rgb(x, y) == ink;
            return n;
        };
        // Compares lines a tenth of the box in from opposite edges, at least one pixel: a box 40
        // wide compares the columns left + 4 and right - 4.
        const int dx = std::max(1, (right - left) / 10), dy = std::max(1, (bottom - top) / 10);
        EXPECT_EQ(column(left + dx) > column(right - dx), c.leftHeavier);
        EXPECT_EQ(row(top + dy) > row(bottom - dy), c.topHeavier);
    }
}

TEST(PlacementPreview, OrientationIconsFollowFlipsNegativeAndSize) {
    PreviewGeometry g{};
    g.page = IntRect{0, 0, 100, 100};
    struct Icon { uint32_t flags; bool negative; int16_t side; int32_t want; };
    // The wanted numbers follow one pattern: from 2004, a horizontal flip toggles 1, a vertical
    // one 5, negative 16, and a small page adds 8. Both flips give 1 ^ 5 = 4, so 2008; the last
    // row gives 21 + 8, so 2033.
    const Icon icons[] = {
        {0, false, 100, 2004}, {kOutputFlipHorizontal, false, 100, 2005}, {kOutputFlipVertical, false, 100, 2009},
        {kOutputFlipHorizontal | kOutputFlipVertical, false, 100, 2008}, {0, true, 100, 2020}, {0, false, 35, 2012},
        {kOutputFlipVertical, true, 20, 2004 + (16 ^ 5) + 8},
    };
    for (const Icon& i : icons) {
        // Only the width changes; the height stays 100, so a narrow page alone gives the small
        // icon.
        g.page.right = i.side;
        EXPECT_EQ(orientationIcon(g, i.negative, i.flags), i.want) << i.flags << " " << i.side;
    }
}

TEST(PlacementPreview, WithoutModulesTheButtonsHideAndTheBleedIsTheDefault) {
    PreviewJob job;
    job.s().defaultBleed = pt(18);
    job.device()->flags[0] = kDevicePapersFromDescription;
    job.device()->stateFlags = kDeviceNoPaperChoice;
    Picture picture(job);
    for (int16_t item = PlacementPreview::kFirstModuleButton; item <= PlacementPreview::kLastModuleButton; ++item)
        EXPECT_TRUE(DlgGetItemState(item) & kItemHidden) << item;
    EXPECT_EQ(picture.host->preview.selectedModuleButton(), 0);
    EXPECT_GT(picture.geometry().bleedTop, 0);
    // Paper sizes not from the description: no bleed.
    job.device()->flags[0] = 0;
    picture.host->preview.setModuleButton(-1);
    EXPECT_EQ(picture.geometry().bleedTop, 0);
}

TEST(PlacementPreview, ModuleButtonsComeFromHook340AndTheBleedFromHook341) {
    HookBus bus;
    uint16_t h340 = 0, h341 = 0;
    // The handlers are registered before the dialog opens, since it asks for the buttons while it
    // sets up its items.
    ASSERT_EQ(registerHookHandler(kHookPlacementModules, offerButtons, 1, 100, &h340), 0);
    ASSERT_EQ(registerHookHandler(kHookPlacementButton, answerButton, 1, 100, &h341), 0);
    buttonCalls = 0;
    PreviewJob job;
    Picture picture(job);
    EXPECT_TRUE(DlgGetItemState(7) & kItemEnabled);
    EXPECT_TRUE(DlgGetItemState(8) & kItemHidden);
    EXPECT_TRUE(DlgGetItemState(9) & kItemEnabled);
    EXPECT_EQ(picture.host->preview.selectedModuleButton(), 7);
    EXPECT_EQ(lastChosen, 1);
    EXPECT_EQ(DlgGetItemText(7), "Sheet A");
    EXPECT_GT(picture.geometry().bleedTop, 0);
    EXPECT_EQ(picture.geometry().bleedTop, picture.geometry().bleedLeft);  // 9 points each side
    // How often opening the dialog called the handler is left open; only the calls after it are
    // compared.
    const int calls = buttonCalls;
    DlgClickItem(7);  // the button already chosen
    EXPECT_EQ(buttonCalls, calls);
    DlgClickItem(9);
    EXPECT_EQ(buttonCalls, calls + 1);
    EXPECT_EQ(lastChosen, 3);
    EXPECT_EQ(picture.host->preview.selectedModuleButton(), 9);
    unregisterHookHandler(kHookPlacementModules, h340);
    unregisterHookHandler(kHookPlacementButton, h341);
}

TEST(PlacementPreview, AModuleWithoutAnInitialButtonHidesAllFour) {
    HookBus bus;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPlacementModules, offerNoInitialButton, 1, 100, &handle), 0);
    PreviewJob job;
    Picture picture(job);
    for (int16_t item = PlacementPreview::kFirstModuleButton; item <= PlacementPreview::kLastModuleButton; ++item)
        EXPECT_TRUE(DlgGetItemState(item) & kItemHidden) << item;
    unregisterHookHandler(kHookPlacementModules, handle);
}

TEST(PlacementPreview, APageLeftOfTheSheetMovesThePictureAndTheLegendFollowsTheButton) {
    PreviewJob job;
    job.s().outputFlags |= kOutputManualTiling;
    job.s().extraFlags = 0;
    Picture picture(job);
    DocumentPreview& preview = picture.host->preview;
    // Set after the dialog opened, hence the call that follows. The page then starts 100 points
    // left of the imageable area's edge at 18, at -82.
    preview.rulerH = pt(100);
    preview.setModuleButton(-1);
    SheetPlacement p;
    std::memcpy(&p, *preview.placement(), kSheetPlacementSize);
    ASSERT_EQ(p.pageRect.left, 18 - 100);
    // The picture starts at the page, left of the sheet, inside the item's frame.
    const PreviewGeometry g = picture.geometry();
    EXPECT_LT(g.page.left, g.paper.left);
    EXPECT_GE(g.page.left, PlacementPreview::kFrameInset);
    EXPECT_LE(g.page.left, PlacementPreview::kFrameInset + 1);

    EXPECT_EQ(preview.openLegend(), nullptr);
    // The legend opens with hit code 3 and is gone after code 5. The picture's dialog has to stay
    // current throughout, or the second hit would go to another dialog.
    DlgCallItemHit(PlacementPreview::kLegendButton, 3, 0);
    ASSERT_NE(preview.openLegend(), nullptr);
    EXPECT_EQ(preview.openLegend()->id(), PlacementLegendPane::kDialogId);
    EXPECT_EQ(DlgGetCurrentRecord(), picture.dialog);
    DlgCallItemHit(PlacementPreview::kLegendButton, 5, 0);
    EXPECT_EQ(preview.openLegend(), nullptr);
    EXPECT_EQ(DlgGetCurrentRecord(), picture.dialog);
}

}  // namespace
