// The runaround and clipping tabs of the open palette on a picture box with a picture,
// driven as a user works them: a type chosen, offsets and the outset typed and left, check
// boxes clicked. Each change is written at once as one undo step: the box's clipping path
// or its runaround (what text wraps) is rebuilt, and every stored field of both set-ups
// and both paths is compared after the change, its undo and redo, and after the spread is
// saved and read again.
#include "panes/contour_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "document/document_listener.h"
#include "document/document_operations.h"
#include "fileformat/tests/program_resources.h"
#include "geometry/point_in_shape.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "items/item_runaround.h"
#include "modules/hook_bus.h"
#include "pictures/contour_item_regeneration.h"
#include "items/picture_box_item.h"
#include "panes/item_palette.h"
#include "panes/item_pane.h"
#include "panes/palette_layouts.h"
#include "panes/palette_tab_strip.h"
#include "panes/tests/pane_test_support.h"
#include "text/editing/text_positions.h"
#include "text/stories/story_operations.h"
#include "text/text_composition.h"
#include "items/stacking_order.h"
#include "panes/tests/story_pane_fixture.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/boxes/picture_outlines.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/tests/eps_fixtures.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/ui/contour_tabs.h"
#include "pictures/ui/tests/contour_test_support.h"
#include "toolbox/alerts.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/interface_requests.h"

namespace {

Fixed pt(int32_t v) { return v << 16; }

// What the box keeps of its contours: both set-ups, the runaround path it owns, its
// clipping path, and the no-colour byte a type following the picture may set.
struct StoredContours {
    std::vector<uint8_t> runaround, clipping, runaroundPath, clippingPath;
    uint8_t noColour = 0;
    bool operator==(const StoredContours&) const = default;
};
StoredContours storedContours(ItemObject* box) {
    StoredContours s;
    const ContourSpec runaround = itemRunaroundContour(*box);
    s.runaround = contourSpecBytes(runaround);
    s.clipping = contourSpecBytes(pictureClippingContour(*box));
    s.runaroundPath = shapeBytes(Handle::fromRef(runaround.auxData[0]));
    if (const PictureBoxParts* parts = pictureBoxParts(box)) s.clippingPath = shapeBytes(parts->pictureBlock);
    s.noColour = box->field18Flag;
    return s;
}

class ContourPaneTest : public PaletteTest {
protected:
    ScopedProgramResources resources_;
    RasterRunScope raster_;

    void SetUp() override {
        ASSERT_TRUE(raster_.ready);
        PaletteTest::SetUp();
        AlertLogClear();
        // A 200 x 100 point box on the page filled by a 40 x 30 point picture.
        auto* b = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, kBoxId));
        b->rotation = 0;
        const Fixed outline[5] = {top(), left(), top() + pt(100), left() + pt(200), 0};
        std::copy_n(outline, 5, b->outline);
        b->shapeCode = 5;
        ASSERT_NE(pasteWhitePicture(b, 40, 30), nullptr);
        b->pictureRect = {0, 0, 30, 40};
        resetClipPathState(true, &clipSourceState());
    }
    void TearDown() override {
        closeItemPalette();
        resetClipPathState(true, &clipSourceState());
        AlertLogClear();
        PaletteTest::TearDown();
    }
    static Fixed top() { return kPasteboard + pt(100); }
    static Fixed left() { return pageLeft(0) + pt(50); }
    // The box found again by id: undo and redo put back copies.
    PictureBoxItem* box() { return static_cast<PictureBoxItem*>(item(kBoxId)); }

    // The palette open on the box with the tab of the pane index in front.
    void showTab(int16_t paneIndex) { showTabOf(box(), paneIndex); }
    void showTabOf(ItemObject* shown, int16_t paneIndex) {
        storeCurrentItem(shown);
        if (!itemPalette) {
            ASSERT_EQ(toggleItemPalette(), 0);
        }
        ASSERT_TRUE(itemPalette && itemPalette->tabStrip);
        PaletteTabStrip& strip = *itemPalette->tabStrip;
        strip.updateTabsForItem(shown, 0);
        ASSERT_EQ(strip.selectTabByPane(paneIndex), paneIndex);
        strip.rememberTabForItem(shown, paneIndex);
        refreshItemPane(kRefreshCurrentItem + kRefreshForced, 0);
        ASSERT_EQ(shownPaletteLayout(), paneIndex);
        ASSERT_NE(pane(), nullptr);
    }
    // The box selected again (undo leaves nothing selected) and shown.
    void refresh() {
        storeCurrentItem(box());
        refreshItemPane(kRefreshCurrentItem + kRefreshForced, 0);
    }
    ContourPane* pane() {
        DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
        auto* l = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, DlgGetPane(kPaletteLayoutHolder)));
        DlgRestoreCurrent(previous);
        if (!l) return nullptr;
        DlgPaneScope scope(l);
        const int32_t index = DlgGetPane(1);
        return index < 0 ? nullptr : dynamic_cast<ContourPane*>(DlgGetPaneAt(1, index));
    }
    void choose(uint8_t type) {
        ContourPane* shown = pane();
        chooseContourType(shown, kPaneTypePopup, type, shown->clippingMode != 0);
    }
    // Types a value, leaves the field (a preview only) and applies the pending edits, as
    // Return does.
    void type(int16_t field, const std::string& text) {
        typeAndLeave(pane(), field, text);
        commitCurrentPane();
    }
    void click(int16_t item) {
        DlgPaneScope scope(pane());
        DlgClickItem(item);
    }
    // The clipping path edited by hand to the picture's middle, 10 points in on every
    // side, with a 2-point speck near the corner and a noise of 4 points when asked.
    void editClippingPathByHand(bool speck) {
        choose(kContourPictureBounds);
        ContourSpec edited = pictureClippingContour(*box());
        for (Fixed& v : edited.values) v = pt(-10);
        setPictureClippingContour(*box(), edited);
        PictureBoxParts* parts = pictureBoxParts(box());
        ASSERT_NE(parts, nullptr);
        HandleDisposeClear(&parts->pictureBlock);
        ShapeHandle path = pictureBoundsShape(box(), true);
        ASSERT_NE(path, nullptr);
        if (speck) {
            ShapeHandle dot = newEmptyShape(), both = newEmptyShape();
            ASSERT_TRUE(dot && both);
            setRectShapeFromCoords(dot, pt(1), pt(1), pt(3), pt(3));
            ASSERT_TRUE(unionShapes(path, dot, both));
            HandleDispose(dot);
            HandleDispose(path);
            path = both;
            edited.pruneFlag = 1;
            setContourNoise(&edited, pt(4));
        }
        parts->pictureBlock = path;
        for (Fixed& v : edited.values) v = 0;
        edited.flags |= kContourHandEdited;
        setPictureClippingContour(*box(), edited);
    }
    int32_t steps() { return history(a_).undoStepCount(); }
    // The box's picture: a red disc of radius 10 points centred on the 40 x 30 point picture.
    void pasteDiscPicture() {
        ASSERT_NE(pasteBitmapPicture(box(), discBitmap()), nullptr);
        box()->pictureRect = {0, 0, 30, 40};
    }
    // The limits the pane's field takes now.
    std::pair<Fixed, Fixed> fieldLimits(int16_t field) {
        DlgPaneScope scope(pane());
        const DialogItem* it = DlgGetCurrentRecord()->item(field);
        return it ? std::pair{it->minimum, it->maximum} : std::pair{Fixed(0), Fixed(0)};
    }
    void typeOnly(int16_t field, const std::string& text) {
        DlgPaneScope scope(pane());
        DlgTypeText(field, text);
    }
    // One change, one undo step: undo gives back what the box had, redo the change,
    // every stored field compared; the palette shows the box again after each.
    void expectOneStep(const StoredContours& before, int32_t stepsBefore) {
        const StoredContours after = storedContours(box());
        ASSERT_FALSE(after == before) << "the change changed nothing";
        EXPECT_EQ(steps(), stepsBefore + 1);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_TRUE(storedContours(box()) == before) << "undo " << round;
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_TRUE(storedContours(box()) == after) << "redo " << round;
        }
        refresh();
    }
    // The spread saved and read again: the box's set-ups and both paths as they were.
    void expectSavedAndReadAgain() {
        const ReopenedSpread read = saveAndReadAgain(spread(0), kItemPictureBox);
        ItemObject* reopened = read.item;
        ASSERT_NE(reopened, nullptr);
        const StoredContours again = storedContours(reopened), now = storedContours(box());
        EXPECT_EQ(again.runaround, now.runaround);
        EXPECT_EQ(again.clipping, now.clipping);
        EXPECT_EQ(again.runaroundPath, now.runaroundPath);
        EXPECT_EQ(again.clippingPath, now.clippingPath);
        EXPECT_EQ(again.noColour, now.noColour);
    }
    bool wrapHolds(int32_t h, int32_t v) {
        ShapeHandle wrap = runaroundWrapShape(box());
        if (!wrap) return false;
        const bool in = pointInShape(v << 16, h << 16, wrap, nullptr, nullptr, false);
        HandleDispose(wrap);
        return in;
    }
    static constexpr int32_t kBoxId = 10;
};

TEST_F(ContourPaneTest, TheRunaroundTabTypesPictureBoundsOffsetsEachAsOneStep) {
    showTab(kRunaroundTabPane);
    EXPECT_EQ(pane()->clippingMode, 0);
    {
        DlgPaneScope scope(pane());
        EXPECT_EQ(DlgListRowCount(kPaneTypePopup), 8) << "seven types and Auto Image for a picture box";
        EXPECT_EQ(DlgListGetRowText(kPaneTypePopup, 6), contourInterfaceText(452));
    }
    StoredContours before = storedContours(box());
    int32_t n = steps();
    choose(kContourPictureBounds);
    EXPECT_EQ(itemRunaroundContour(*box()).type, kContourPictureBounds);
    expectOneStep(before, n);
    {
        DlgPaneScope scope(pane());
        EXPECT_EQ(DlgGetItemState(kPaneFourthOffset), kItemEnabled) << "four offsets for the picture's bounds";
        EXPECT_TRUE(DlgGetItemState(kPaneNoise) & kItemHidden);
    }
    // The fields are the first, second, third and fourth offset: top, left, bottom, right.
    const int16_t fields[4] = {kPaneFirstOffset, kPaneSecondOffset, kPaneThirdOffset, kPaneFourthOffset};
    const int32_t typed[4] = {2, 4, 6, 8};
    for (int i = 0; i < 4; ++i) {
        before = storedContours(box());
        n = steps();
        type(fields[i], std::to_string(typed[i]));
        EXPECT_EQ(itemRunaroundContour(*box()).values[i], pt(typed[i])) << i;
        expectOneStep(before, n);
    }
    // Leaving a field unchanged stores nothing.
    n = steps();
    type(kPaneFirstOffset, "2");
    EXPECT_EQ(steps(), n);

    const ContourSpec stored = itemRunaroundContour(*box());
    EXPECT_EQ(stored.type, kContourPictureBounds);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stored.values[i], pt(typed[i])) << i;
    EXPECT_NE(stored.auxData[0], 0u) << "the contour the box owns";
    // Text wraps the picture's area grown by 2 up, 4 left, 6 down and 8 right.
    const int32_t boxTop = top() >> 16, boxLeft = left() >> 16;
    EXPECT_TRUE(wrapHolds(boxLeft - 3, boxTop + 15));
    EXPECT_FALSE(wrapHolds(boxLeft - 6, boxTop + 15));
    expectSavedAndReadAgain();
}

TEST_F(ContourPaneTest, TheClippingTabMakesTheClippingPathAndItsCheckBoxesAreStepsToo) {
    showTab(kClippingTabPane);
    EXPECT_EQ(pane()->clippingMode, 1);
    StoredContours before = storedContours(box());
    int32_t n = steps();
    // The change marks the document changed.
    struct ChangeCount : DocumentListener {
        int changes = 0;
        void documentChanged() override { ++changes; }
    } listener;
    addDocumentListener(layout(), &listener);
    choose(kContourPictureBounds);
    removeDocumentListener(layout(), &listener);
    EXPECT_GT(listener.changes, 0);
    expectOneStep(before, n);
    before = storedContours(box());
    n = steps();
    type(kPaneFirstOffset, "-5");
    ContourSpec stored = pictureClippingContour(*box());
    EXPECT_EQ(stored.type, kContourPictureBounds);
    EXPECT_EQ(stored.values[0], pt(-5));
    PictureBoxParts* parts = pictureBoxParts(box());
    ASSERT_TRUE(parts && parts->pictureBlock);
    FixedRect bounds{};
    shapeBounds(parts->pictureBlock, &bounds);
    EXPECT_NEAR(bounds.top / 65536.0, 5, 0.5) << "in the picture's own points, 5 in from the top";
    expectOneStep(before, n);

    // The flag 4 box of the picture's bounds: checked clears the set-up's flag 0x4.
    {
        DlgPaneScope scope(pane());
        ASSERT_EQ(DlgGetItemState(kPaneFlag4Check), kItemEnabled);
        EXPECT_TRUE(DlgGetCheck(kPaneFlag4Check));
    }
    before = storedContours(box());
    n = steps();
    click(kPaneFlag4Check);
    EXPECT_EQ(pictureClippingContour(*box()).flags & 0x4, 0x4);
    expectOneStep(before, n);
    {
        DlgPaneScope scope(pane());
        EXPECT_FALSE(DlgGetCheck(kPaneFlag4Check)) << "shown again from the box";
    }
    // The runaround tab of the same box shows the runaround set-up, not the clipping one.
    showTab(kRunaroundTabPane);
    EXPECT_EQ(pane()->clippingMode, 0);
    {
        DlgPaneScope scope(pane());
        EXPECT_EQ(DlgListSelectedRows(kPaneTypePopup),
                  std::vector<int32_t>{clipTypeMenuIndex(itemRunaroundContour(*box()).type, false)});
    }
    expectSavedAndReadAgain();
}

// A traced runaround (type 5) shows the outset group: the outset, noise, smoothness and
// threshold typed are stored with it, the invert box inverts it; each one step.
TEST_F(ContourPaneTest, TracedRunaroundValuesAndInvert) {
    showTab(kRunaroundTabPane);
    StoredContours before = storedContours(box());
    int32_t n = steps();
    choose(kContourTraced);
    EXPECT_EQ(itemRunaroundContour(*box()).type, kContourTraced);
    expectOneStep(before, n);
    {
        DlgPaneScope scope(pane());
        EXPECT_EQ(DlgGetItemState(kPaneNoise), kItemEnabled);
        EXPECT_EQ(DlgGetItemState(kPaneThreshold), kItemEnabled);
        EXPECT_EQ(DlgGetItemState(kPaneSecondOffset), kItemDisabled);
    }
    const struct {
        int16_t field;
        const char* text;
        Fixed want;
        Fixed (*read)(const ContourSpec&);
    } cases[] = {
        {kPaneNoise, "3", pt(3), contourNoise},
        {kPaneSmoothness, "7", pt(7), contourSmoothness},
        {kPaneThreshold, "0.25", 0x4000, contourThreshold},
        {kPaneFirstOffset, "4", pt(4), [](const ContourSpec& s) { return s.values[0]; }},
    };
    for (const auto& c : cases) {
        before = storedContours(box());
        n = steps();
        type(c.field, c.text);
        EXPECT_EQ(c.read(itemRunaroundContour(*box())), c.want) << c.field;
        expectOneStep(before, n);
    }
    before = storedContours(box());
    n = steps();
    click(kPaneInvertCheck);
    EXPECT_TRUE(contourInvert(itemRunaroundContour(*box())));
    expectOneStep(before, n);
    expectSavedAndReadAgain();
}

// A traced type on a white or shade-0 background takes the background away with it (one
// step, saved), a real colour keeps it, and going back to the item's shape gives back a
// background the type took away but never a no colour the user chose.
TEST_F(ContourPaneTest, ATracedTypeTakesAWhiteOrShadeZeroBackgroundAway) {
    for (const auto& c : kTracedBackgroundCases) {
        SCOPED_TRACE(c.name);
        box()->backgroundColour = c.colour;
        box()->backgroundShade = c.shade;
        box()->field18Flag = c.noColour;
        showTab(kRunaroundTabPane);
        StoredContours before = storedContours(box());
        int32_t n = steps();
        choose(kContourTraced);
        ASSERT_EQ(itemRunaroundContour(*box()).type, kContourTraced);
        EXPECT_EQ(box()->field18Flag, c.traced);
        expectOneStep(before, n);
        expectSavedAndReadAgain();
        before = storedContours(box());
        n = steps();
        choose(kContourItemShape);
        EXPECT_EQ(box()->field18Flag, c.itemShapeAgain);
        expectOneStep(before, n);
    }
}

// A value typed and not yet left is stored when the palette applies pending edits, as one
// step; applying again with nothing changed records nothing.
TEST_F(ContourPaneTest, PendingValuesAreStoredWhenThePaletteCommits) {
    showTab(kRunaroundTabPane);
    choose(kContourPictureBounds);
    refresh();
    const StoredContours before = storedContours(box());
    const int32_t n = steps();
    {
        DlgPaneScope scope(pane());
        DlgTypeText(kPaneThirdOffset, "12");
    }
    EXPECT_TRUE(storedContours(box()) == before) << "typing alone stores nothing";
    commitCurrentPane();
    EXPECT_EQ(itemRunaroundContour(*box()).values[2], pt(12));
    expectOneStep(before, n);
    commitCurrentPane();
    EXPECT_EQ(steps(), n + 1);
}

// A locked box shows its set-up with every control disabled.
TEST_F(ContourPaneTest, ALockedBoxDisablesThePane) {
    showTab(kRunaroundTabPane);
    choose(kContourPictureBounds);
    box()->editLock.registry.lockedFlag = 1;
    refresh();
    DlgPaneScope scope(pane());
    for (int16_t item : {kPaneTypePopup, kPaneFirstOffset, kPaneSecondOffset, kPaneThirdOffset, kPaneFourthOffset,
                         kPaneFlag4Check, kPaneInnerCheck})
        EXPECT_EQ(DlgGetItemState(item) & kItemEnabled, 0) << item;
    EXPECT_EQ(DlgGetItemText(kPaneFirstOffset), "0");
}

// A runaround chosen for a member of a constrained group goes to the group's first member.
TEST_F(ContourPaneTest, AConstrainedGroupsRunaroundIsItsFirstMembers) {
    GroupItem* group = selection(0, 20, {{top(), left(), top() + pt(50), left() + pt(50)},
                                         {top(), left() + pt(100), top() + pt(50), left() + pt(150)}});
    ASSERT_EQ(group->members.size(), 2u);
    ItemObject* first = group->members[0];
    ItemObject* second = group->members[1];
    group->groupFlags = 0;
    group->constrained = 1;
    first->constrained = second->constrained = 1;
    const std::vector<uint8_t> secondBefore = contourSpecBytes(itemRunaroundContour(*second));
    ASSERT_EQ(itemRunaroundContour(*first).type, kContourNone);
    showTabOf(second, kRunaroundTabPane);
    {
        DlgPaneScope scope(pane());
        EXPECT_EQ(DlgListRowCount(kPaneTypePopup), 2) << "None and Item for a plain box";
    }
    const int32_t n = steps();
    choose(kContourItemShape);
    EXPECT_EQ(itemRunaroundContour(*first).type, kContourItemShape);
    EXPECT_EQ(contourSpecBytes(itemRunaroundContour(*second)), secondBefore);
    EXPECT_EQ(steps(), n + 1);
}

// The path popup of an embedded path lists the picture's saved paths with its clipping
// path chosen first; choosing a row stores it as the source, the named path marked, each
// one step.
TEST_F(ContourPaneTest, ThePathPopupChoosesTheEmbeddedPath) {
    // The picture's two saved paths, the second its clipping path, as its analysis finds
    // them (again after each change, which lets go of them).
    auto analysed = [] {
        ClipSourceState& source = clipSourceState();
        resetClipPathState(true, &source);
        const uint8_t list[] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 't', 'w', 'o', 0};
        source.pathList = HandleNew(int32_t(sizeof list));
        std::memcpy(*source.pathList, list, sizeof list);
        source.pathCount = 2;
        source.clippingNameOffset = 8;
        source.flags |= kClipSourceAnalysed;
    };
    analysed();
    showTab(kClippingTabPane);
    choose(kContourEmbeddedPath);
    ContourSpec stored = pictureClippingContour(*box());
    EXPECT_EQ(stored.type, kContourEmbeddedPath);
    EXPECT_EQ(contourSourceIndex(stored), 1) << "the named clipping path first";
    const struct {
        int32_t row;
        uint16_t namedFlag;
    } rows[] = {{0, 0}, {1, 0x10}};
    for (const auto& r : rows) {
        analysed();
        refresh();
        EXPECT_EQ(pane()->clippingState.namedPathRow, 1);
        {
            DlgPaneScope scope(pane());
            EXPECT_FALSE(DlgGetItemState(kPaneSourcePopup) & kItemHidden);
            ASSERT_EQ(DlgListRowCount(kPaneSourcePopup), 2);
            EXPECT_EQ(DlgListGetRowText(kPaneSourcePopup, 0), "one");
        }
        const StoredContours before = storedContours(box());
        const int32_t n = steps();
        {
            DlgPaneScope scope(pane());
            DlgChooseRow(kPaneSourcePopup, r.row);
        }
        stored = pictureClippingContour(*box());
        EXPECT_EQ(contourSourceIndex(stored), r.row);
        EXPECT_EQ(stored.flags & 0x10, r.namedFlag) << r.row;
        EXPECT_EQ(sourceRowRegenerated(), 1) << "typed tracing values are previewed from now on";
        expectOneStep(before, n);
    }
}

// Real files on the clipping tab: a TIFF's alpha channel (a disc of radius 10 about
// (12, 15)) and an EPS file's named clipping path (the square from a quarter to three
// quarters of the picture each way). The channel is listed and traced, with the outset
// open; the named path is chosen, with the outset and the invert box closed, as the path
// is the file's own. Each choice is one undo step.
TEST_F(ContourPaneTest, TheClippingTabTakesATiffsAlphaChannelAndAnEpsFilesNamedPath) {
    TempFolder folder;
    const std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    ASSERT_FALSE(convert.empty()) << "ImageMagick (scripts/install-deps.sh) is needed";
    const std::string tiff = folder.pathOf("circle.tif");
    const ProgramRun made = runProgram({convert,
                                        {"-size", "40x30", "xc:none", "-fill", "red", "-draw", "circle 12,15 12,5",
                                         "-alpha", "on", "-density", "72", "-units", "PixelsPerInch", "-compress", "none",
                                         "tiff:" + tiff},
                                        folder.path(),
                                        {}});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string eps = folder.pathOf("square.eps");
    const std::vector<uint8_t> epsBytes = dosEps(clippingPathBlock(), squarePreview());
    std::ofstream(eps, std::ios::binary)
        .write(reinterpret_cast<const char*>(epsBytes.data()), std::streamsize(epsBytes.size()));
    struct Case {
        const std::string& file;
        uint32_t fileType;
        uint8_t type;
        double inH, inV, outH, outV;  // in the picture's points
        bool namedPath;
    };
    const Case cases[] = {{tiff, kTiffFileType, kContourAlphaChannel, 12, 15, 30, 5, false},
                          {eps, kEpsfFileType, kContourEmbeddedPath, 20, 15, 5, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The box's picture, linked to the file as a placed picture is.
        PictureContent* content = pictureContentOf(box());
        ASSERT_NE(content, nullptr);
        if (!content->fileRecord()) {
            PictureFileTable& table = documentPictureRegistry(layout())->fileTable();
            PictureFileRecord* record = table.addNewRecord(nullptr);
            content->useFileRecord(record);
            table.removeUser(record, nullptr);
        }
        content->fileRecord()->setPath(c.file.c_str());
        content->fileRecord()->referenceKind = 1;
        content->fileRecord()->fileType = c.fileType;
        // The channels' names, as a placement reads them.
        ASSERT_TRUE(refreshPictureFileRecord(*content->fileRecord()));
        box()->pictureRect = {0, 0, 30, 40};
        resetClipPathState(true, &clipSourceState());
        showTab(kClippingTabPane);
        const StoredContours before = storedContours(box());
        const int32_t n = steps();
        choose(c.type);
        const ContourSpec stored = pictureClippingContour(*box());
        EXPECT_EQ(stored.type, c.type);
        const ShapeHandle path = pictureBoxParts(box())->pictureBlock;
        ASSERT_TRUE(path);
        EXPECT_TRUE(pointInShape(pt(c.inV), pt(c.inH), path, nullptr, nullptr, false));
        EXPECT_FALSE(pointInShape(pt(c.outV), pt(c.outH), path, nullptr, nullptr, false));
        refresh();
        {
            DlgPaneScope scope(pane());
            EXPECT_FALSE(DlgGetItemState(kPaneSourcePopup) & kItemHidden);
            ASSERT_EQ(DlgListRowCount(kPaneSourcePopup), 1);
            if (c.namedPath) {
                EXPECT_EQ(DlgListGetRowText(kPaneSourcePopup, 0), "Clip");
            }
            EXPECT_EQ(DlgGetItemState(kPaneFirstOffset) == kItemEnabled, !c.namedPath);
            EXPECT_EQ(DlgGetItemState(kPaneInvertCheck) == kItemEnabled, !c.namedPath);
        }
        expectOneStep(before, n);
    }
}

// Under an Auto Image runaround the flag 4 box sets the word of both set-ups, in one step.
TEST_F(ContourPaneTest, AutoImagesFlag4BoxGoesToTheClippingSetUpToo) {
    showTab(kRunaroundTabPane);
    choose(kContourTracedWithClipping);
    ASSERT_EQ(itemRunaroundContour(*box()).type, kContourTracedWithClipping);
    {
        DlgPaneScope scope(pane());
        ASSERT_EQ(DlgGetItemState(kPaneFlag4Check), kItemEnabled);
    }
    const StoredContours before = storedContours(box());
    const int32_t n = steps();
    click(kPaneFlag4Check);
    EXPECT_EQ(itemRunaroundContour(*box()).flags & 0x4, 0x4);
    EXPECT_EQ(pictureClippingContour(*box()).flags, itemRunaroundContour(*box()).flags);
    expectOneStep(before, n);
}

// A hand-edited clipping path shows the extra row, selected; choosing a type, even the
// one it was derived by, derives it again and the row goes.
TEST_F(ContourPaneTest, AHandEditedClippingPathIsDerivedAgainByAType) {
    showTab(kClippingTabPane);
    choose(kContourPictureBounds);
    ContourSpec edited = pictureClippingContour(*box());
    edited.flags |= kContourHandEdited;
    setPictureClippingContour(*box(), edited);
    refresh();
    int32_t rows = 0;
    {
        DlgPaneScope scope(pane());
        rows = DlgListRowCount(kPaneTypePopup);
        EXPECT_EQ(DlgListGetRowText(kPaneTypePopup, rows - 1), contourInterfaceText(439));
        EXPECT_EQ(DlgListSelectedRows(kPaneTypePopup), std::vector<int32_t>{rows - 1});
    }
    const StoredContours before = storedContours(box());
    const int32_t n = steps();
    choose(kContourPictureBounds);
    EXPECT_EQ(pictureClippingContour(*box()).flags & kContourHandEdited, 0);
    EXPECT_EQ(pictureClippingContour(*box()).type, kContourPictureBounds);
    expectOneStep(before, n);
    DlgPaneScope scope(pane());
    EXPECT_EQ(DlgListRowCount(kPaneTypePopup), rows - 1);
}

// A change to a hand-edited clipping path keeps the path as edited; the invert box turns
// it inside out within the picture's bounds. Each is one step.
TEST_F(ContourPaneTest, AHandEditedClippingPathIsKeptByItsCheckBoxes) {
    showTab(kClippingTabPane);
    ASSERT_NO_FATAL_FAILURE(editClippingPathByHand(false));
    refresh();
    StoredContours before = storedContours(box());
    ASSERT_FALSE(before.clippingPath.empty());
    int32_t n = steps();
    click(kPaneFlag4Check);
    EXPECT_EQ(pictureClippingContour(*box()).flags & (0x4 | kContourHandEdited), 0x4 | kContourHandEdited);
    EXPECT_EQ(storedContours(box()).clippingPath, before.clippingPath) << "the edited path is kept";
    expectOneStep(before, n);

    before = storedContours(box());
    n = steps();
    click(kPaneInvertCheck);
    EXPECT_TRUE(contourInvert(pictureClippingContour(*box())));
    PictureBoxParts* parts = pictureBoxParts(box());
    ASSERT_TRUE(parts && parts->pictureBlock);
    // The picture's bounds less the edited path: near the corner is inside now, the
    // middle outside.
    EXPECT_TRUE(pointInShape(pt(2), pt(2), parts->pictureBlock, nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(pt(15), pt(20), parts->pictureBlock, nullptr, nullptr, false));
    expectOneStep(before, n);
}

// A hand-edited clipping path of two parts (the picture's bounds 10 points in, and a
// 2-point speck) turned inside out and back, and its inner contours dropped and taken
// back: the palette takes the path as edited from the snapshot it made when it first
// showed it, byte for byte, each change one step; showing another item frees it.
TEST_F(ContourPaneTest, AHandEditedPathComesBackAsEditedFromThePalettesSnapshot) {
    showTab(kClippingTabPane);
    ASSERT_NO_FATAL_FAILURE(editClippingPathByHand(true));
    EXPECT_EQ(paletteContourSnapshot(), nullptr);
    refresh();
    ASSERT_NE(paletteContourSnapshot(), nullptr) << "taken when a hand-edited contour is shown";
    const StoredContours original = storedContours(box());
    ASSERT_EQ(contourCount(pictureBlockOfItem(box())), 2);

    // Inside out: the picture's bounds less the path; near the corner (outside both parts)
    // is inside now.
    int32_t n = steps();
    click(kPaneInvertCheck);
    ASSERT_TRUE(contourInvert(pictureClippingContour(*box())));
    EXPECT_TRUE(pointInShape(pt(28), pt(38), pictureBlockOfItem(box()), nullptr, nullptr, false));
    EXPECT_FALSE(pointInShape(pt(15), pt(20), pictureBlockOfItem(box()), nullptr, nullptr, false));
    SCOPED_TRACE("step 1");
    expectOneStep(original, n);
    // And back: the path as edited, not the bounds less the bounds less it.
    StoredContours before = storedContours(box());
    n = steps();
    click(kPaneInvertCheck);
    EXPECT_EQ(storedContours(box()), original);
    SCOPED_TRACE("step 2");
    expectOneStep(before, n);

    // Inner contours: the speck, smaller than the noise, is dropped; then taken back.
    ASSERT_NE(paletteContourSnapshot(), nullptr);
    before = storedContours(box());
    n = steps();
    click(kPaneInnerCheck);
    EXPECT_EQ(pictureClippingContour(*box()).pruneFlag & 1, 0);
    EXPECT_EQ(contourCount(pictureBlockOfItem(box())), 1);
    EXPECT_FALSE(pointInShape(pt(2), pt(2), pictureBlockOfItem(box()), nullptr, nullptr, false));
    SCOPED_TRACE("step 3");
    expectOneStep(before, n);
    before = storedContours(box());
    n = steps();
    click(kPaneInnerCheck);
    EXPECT_EQ(storedContours(box()), original);
    SCOPED_TRACE("step 4");
    expectOneStep(before, n);
    expectSavedAndReadAgain();

    // Another item shown: the snapshot is freed.
    ItemObject* other = put(0, kItemPictureBox, kBoxId + 1);
    showTabOf(other, kRunaroundTabPane);
    EXPECT_EQ(paletteContourSnapshot(), nullptr);
}

// Turning invert on for a traced clipping path that is not hand-edited subtracts the path
// from the picture's bounds as it stands.
TEST_F(ContourPaneTest, InvertSubtractsTheClippingPathFromThePicturesBounds) {
    showTab(kClippingTabPane);
    choose(kContourTraced);
    ShapeHandle traced = pictureBlockOfItem(box());
    ASSERT_NE(traced, nullptr);
    ShapeHandle want = traced;
    ASSERT_EQ(HandleDuplicateInto(traced, &want), noErr);
    invertContour(box(), &want, true);
    const StoredContours before = storedContours(box());
    const int32_t n = steps();
    click(kPaneInvertCheck);
    ASSERT_TRUE(contourInvert(pictureClippingContour(*box())));
    ShapeHandle now = pictureBlockOfItem(box());
    ASSERT_NE(now, nullptr);
    for (const auto& [h, v] : {std::pair{pt(1), pt(1)}, std::pair{pt(20), pt(15)}, std::pair{pt(39), pt(29)}})
        EXPECT_EQ(pointInShape(v, h, now, nullptr, nullptr, false), pointInShape(v, h, want, nullptr, nullptr, false))
            << (h >> 16) << "," << (v >> 16);
    HandleDispose(want);
    expectOneStep(before, n);
}

// An outset that leaves nothing of the clipping path is refused at the field, whether the
// field is left or the value is applied straight away: the message, the box as it was,
// the field showing the old outset and no undo step.
TEST_F(ContourPaneTest, AnOutsetThatLeavesNothingIsRefusedAtTheField) {
    for (const auto& [tab, leave] : {std::pair{kClippingTabPane, true}, std::pair{kRunaroundTabPane, true},
                                     std::pair{kClippingTabPane, false}, std::pair{kRunaroundTabPane, false}}) {
        SCOPED_TRACE(tab);
        SCOPED_TRACE(leave ? "left" : "applied");
        showTab(tab);
        choose(kContourTraced);
        type(kPaneFirstOffset, "2");
        const StoredContours before = storedContours(box());
        ASSERT_FALSE((tab == kClippingTabPane ? before.clippingPath : before.runaroundPath).empty());
        const int32_t n = steps();
        AlertLogClear();
        // As far in as the field takes: nothing of the contour is left.
        typeOnly(kPaneFirstOffset, "-");
        const Fixed deepest = fieldLimits(kPaneFirstOffset).first;
        ASSERT_GT(deepest, -kContourFieldLimit) << "limited by the contour";
        if (leave) {
            type(kPaneFirstOffset, std::to_string(deepest / 65536.0));
        } else {
            typeOnly(kPaneFirstOffset, std::to_string(deepest / 65536.0));
            commitCurrentPane();
        }
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].kind, AlertKind::fieldAlert);
        EXPECT_EQ(AlertLog()[0].message, 286);
        EXPECT_EQ(AlertLog()[0].alertId, kContourPaneDialogId);
        EXPECT_EQ(AlertLog()[0].help, kPaneFirstOffset) << "shown at the outset field";
        EXPECT_EQ(storedContours(box()), before);
        EXPECT_EQ(steps(), n);
        const ContourSpec held = tab == kClippingTabPane ? pictureClippingContour(*box()) : itemRunaroundContour(*box());
        EXPECT_EQ(held.values[0], pt(2));
        DlgPaneScope scope(pane());
        Fixed shown = 0;
        ASSERT_EQ(DlgGetItemFixed(kPaneFirstOffset, &shown), noErr);
        EXPECT_EQ(shown, pt(2));
    }
}

// Leaving a field previews the value (the item and the undo history untouched); the
// pending edits are applied together as one step, which modules hear of through hook 931.
TEST_F(ContourPaneTest, LeavingFieldsPreviewsAndApplyingStoresThemAsOneStep) {
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kContourCommittedHook, takeContourNotice, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    for (const int16_t tab : {kRunaroundTabPane, kClippingTabPane}) {
        SCOPED_TRACE(tab);
        showTab(tab);
        choose(kContourPictureBounds);
        const StoredContours before = storedContours(box());
        const int32_t n = steps();
        contourNoticeCount() = 0;
        typeAndLeave(pane(), kPaneFirstOffset, "3");
        typeAndLeave(pane(), kPaneFourthOffset, "-6");
        EXPECT_EQ(storedContours(box()), before) << "a preview only";
        EXPECT_EQ(steps(), n);
        EXPECT_EQ(contourNoticeCount(), 0);
        struct ItemChanges : DocumentListener {
            ItemObject* watched = nullptr;
            int changes = 0, documentChanges = 0;
            int32_t cursor = 0;
            void itemChanged(ItemObject* item, int32_t event, int32_t) override {
                changes += item == watched && event == 2;
                cursor = CursorCurrentId();
            }
            void documentChanged() override { ++documentChanges; }
        } listener;
        listener.watched = box();
        addDocumentListener(layout(), &listener);
        commitCurrentPane();
        removeDocumentListener(layout(), &listener);
        EXPECT_GT(listener.changes, 0) << "the views hear of the box";
        EXPECT_GT(listener.documentChanges, 0);
        EXPECT_EQ(listener.cursor, -1) << "the busy cursor while the change is made";
        EXPECT_EQ(CursorCurrentId(), 0);
        const ContourSpec stored = tab == kClippingTabPane ? pictureClippingContour(*box()) : itemRunaroundContour(*box());
        EXPECT_EQ(stored.values[0], pt(3));
        EXPECT_EQ(stored.values[3], pt(-6));
        EXPECT_EQ(contourNoticeCount(), 1);
        EXPECT_EQ(lastContourNotice().item, box());
        EXPECT_EQ(lastContourNotice().clipping, tab == kClippingTabPane ? 1 : 0);
        expectOneStep(before, n);
        // The contour stored is the one the box derives for the set-up itself.
        const StoredContours applied = storedContours(box());
        ContourSpec again = tab == kClippingTabPane ? pictureClippingContour(*box()) : itemRunaroundContour(*box());
        ASSERT_EQ(applyContourSpecToItem(box(), &clipSourceState(), again, tab == kClippingTabPane, true, false), 0);
        {
            const bool clipping = tab == kClippingTabPane;
            const ShapeHandle made = clipping ? ShapeHandle(pictureBoxParts(box())->pictureBlock) : box()->ownedRunaroundPath;
            FixedRect derived{}, previewed{};
            shapeBounds(made, &derived);
            const std::vector<uint8_t>& kept = clipping ? applied.clippingPath : applied.runaroundPath;
            ASSERT_FALSE(kept.empty());
            ShapeHandle copy = newEmptyShape();
            ASSERT_EQ(HandleSetSizeChecked(copy, int32_t(kept.size())), noErr);
            std::memcpy(*copy, kept.data(), kept.size());
            shapeBounds(copy, &previewed);
            EXPECT_EQ(contourCount(copy), contourCount(made));
            HandleDispose(copy);
            EXPECT_EQ(std::tuple(previewed.top, previewed.left, previewed.bottom, previewed.right),
                      std::tuple(derived.top, derived.left, derived.bottom, derived.right)) << clipping;
        }
        refresh();
        commitCurrentPane();
        EXPECT_EQ(steps(), n + 1) << "nothing pending: nothing stored";
        expectSavedAndReadAgain();
    }
    unregisterHookHandler(kContourCommittedHook, handle);
    stopHookBus();
}

// Typed noise, threshold and smoothness are previewed only once a path or channel change
// was derived; before that they wait for the pending edits to be applied.
TEST_F(ContourPaneTest, TracingValuesArePreviewedOnceASourceRowWasDerived) {
    showTab(kRunaroundTabPane);
    choose(kContourTraced);
    const struct {
        uint8_t regenerated;
        const char* threshold;
        bool derives;
    } cases[] = {{0, "0.3", false}, {1, "0.4", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.regenerated));
        sourceRowRegenerated() = c.regenerated;
        const StoredContours before = storedContours(box());
        const int32_t n = steps();
        const uint32_t built = pictureContourBuildCount();
        typeAndLeave(pane(), kPaneThreshold, c.threshold);
        EXPECT_EQ(pictureContourBuildCount() > built, c.derives);
        EXPECT_EQ(storedContours(box()), before);
        commitCurrentPane();
        EXPECT_EQ(contourThreshold(itemRunaroundContour(*box())), Fixed(std::lround(std::stod(c.threshold) * 65536.0)));
        expectOneStep(before, n);
    }
    sourceRowRegenerated() = 0;
}

// The clipping tab limits an outset to half the smaller side of the clipping path, when
// shown and again while typing; a value beyond the limit is refused with the range
// message at the field.
TEST_F(ContourPaneTest, TheClippingOutsetIsLimitedByTheClippingPath) {
    showTab(kClippingTabPane);
    choose(kContourTraced);
    const PictureBoxParts* parts = pictureBoxParts(box());
    ASSERT_TRUE(parts && parts->pictureBlock);
    FixedRect b{};
    shapeBounds(parts->pictureBlock, &b);
    const Fixed limit = std::min(b.bottom - b.top, b.right - b.left) / 2;
    ASSERT_LT(limit, kContourFieldLimit);
    EXPECT_EQ(fieldLimits(kPaneFirstOffset), std::pair(-limit, kContourFieldLimit)) << "shown";
    {
        DlgPaneScope scope(pane());
        DlgSetItemFixedRange(kPaneFirstOffset, -kContourFieldLimit, kContourFieldLimit);
    }
    typeOnly(kPaneFirstOffset, "-");
    EXPECT_EQ(fieldLimits(kPaneFirstOffset), std::pair(-limit, kContourFieldLimit)) << "typing";
    const StoredContours before = storedContours(box());
    const int32_t n = steps();
    AlertLogClear();
    typeAndLeave(pane(), kPaneFirstOffset, std::to_string(-(limit >> 16) - 1));
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].kind, AlertKind::fieldAlert);
    EXPECT_EQ(AlertLog()[0].message, 26);
    EXPECT_EQ(AlertLog()[0].help, kPaneFirstOffset);
    {
        DlgPaneScope scope(pane());
        Fixed shown = 1;
        ASSERT_EQ(DlgGetItemFixed(kPaneFirstOffset, &shown), noErr);
        EXPECT_EQ(shown, 0) << "the set-up's outset again";
    }
    commitCurrentPane();
    EXPECT_EQ(storedContours(box()), before);
    EXPECT_EQ(steps(), n);
}

// The same change made in the palette's clipping tab and in the item dialog's Clipping
// tab leaves the box with the same set-up and the same clipping path.
TEST_F(ContourPaneTest, ThePaletteAndTheItemDialogGiveTheSameClippingSetUp) {
    const std::vector<uint8_t> original = contourSpecBytes(pictureClippingContour(*box()));
    showTab(kClippingTabPane);
    const int32_t n = steps();
    choose(kContourTraced);
    type(kPaneFirstOffset, "2");
    type(kPaneNoise, "1");
    const std::vector<uint8_t> paletteSetUp = contourSpecBytes(pictureClippingContour(*box()));
    ShapeHandle palettePath = pictureBoxParts(box())->pictureBlock;
    ASSERT_NE(palettePath, nullptr);
    ASSERT_EQ(HandleDuplicateInto(pictureBoxParts(box())->pictureBlock, &palettePath), noErr);
    closeItemPalette();
    for (int32_t i = steps(); i > n; --i) ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_EQ(contourSpecBytes(pictureClippingContour(*box())), original);

    storeCurrentItem(box());
    DialogRecord* dialog = DlgOpenModeless(new ContourHostPane);
    DialogRecord* previous = DlgSetCurrent(dialog);
    DialogPane* tab = newContourTab(box(), true);
    ASSERT_EQ(DlgAddPane(ContourHostPane::kArea, tab), 0);
    chooseContourType(tab, kContourTypePopup, kContourTraced, true);
    typeAndLeave(shownContourSubPane(), kOutsetField, "2");
    typeAndLeave(shownContourSubPane(), kNoiseField, "1");
    DlgSendCommand(dialog, kDlgEventOk, 0, 0);
    DlgClose(dialog);
    DlgSetCurrent(previous);
    EXPECT_EQ(contourSpecBytes(pictureClippingContour(*box())), paletteSetUp);
    ASSERT_NE(pictureBoxParts(box())->pictureBlock, nullptr);
    EXPECT_TRUE(shapesEqual(pictureBoxParts(box())->pictureBlock, palettePath));
    HandleDispose(palettePath);
}

// Auto Image over a box's clipping path asks first; a refusal keeps the type and records
// nothing.
TEST_F(ContourPaneTest, AutoImageOverAClippingPathAsksFirst) {
    showTab(kClippingTabPane);
    choose(kContourPictureBounds);
    showTab(kRunaroundTabPane);
    const StoredContours before = storedContours(box());
    const int32_t n = steps();
    AlertSetResponder([](const AlertRecord&) { return 2; });
    choose(kContourTracedWithClipping);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].alertId, 513);
    EXPECT_TRUE(storedContours(box()) == before);
    EXPECT_EQ(steps(), n);
    DlgPaneScope scope(pane());
    EXPECT_EQ(DlgListSelectedRows(kPaneTypePopup),
              std::vector<int32_t>{clipTypeMenuIndex(itemRunaroundContour(*box()).type, false)});
}

// A linked picture file that cannot be found is reported (alert 512, message 6) when a
// type that needs the picture is chosen, and the change goes on; the item's own shape, or
// a pasted picture without a file, asks nothing.
TEST_F(ContourPaneTest, AMissingPictureFileIsReportedAndTheTypeChangeGoesOn) {
    AlertSetResponder([](const AlertRecord&) { return 1; });
    showTab(kRunaroundTabPane);
    choose(kContourPictureBounds);
    EXPECT_TRUE(AlertLog().empty()) << "a pasted picture has no file to miss";
    PictureContent* content = pictureContentOf(box());
    ASSERT_TRUE(content && content->pictureRegistry);
    content->useFileRecord(content->pictureRegistry->fileTable().addNewRecord(content));
    PictureFileRecord* file = content->fileRecord();
    ASSERT_NE(file, nullptr);
    file->setPath("/nonexistent/galley-missing-picture.tif");
    const struct {
        uint8_t type;
        bool reported;
    } cases[] = {{kContourItemShape, false}, {kContourTraced, true}, {kContourTraced, false}, {kContourPictureBounds, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        AlertLogClear();
        AlertSetResponder([](const AlertRecord&) { return 1; });
        choose(c.type);
        EXPECT_EQ(itemRunaroundContour(*box()).type, c.type) << "the change goes on";
        ASSERT_EQ(AlertLog().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(AlertLog()[0].alertId, 512);
            EXPECT_EQ(AlertLog()[0].message, 6);
        }
    }
    AlertLogClear();
}

// A runaround of the clipping path shows the clipping set-up's invert, inner contours and
// flag 4 in its check boxes, all three disabled.
TEST_F(ContourPaneTest, TheSameAsClippingRunaroundShowsTheClippingSetUpsCheckBoxes) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ContourSpec clip = pictureClippingContour(*box());
        setContourInvert(&clip, on);
        clip.pruneFlag = on ? 0 : 1;
        clip.flags = uint16_t(on ? clip.flags & ~0x4 : clip.flags | 0x4);
        setPictureClippingContour(*box(), clip);
        ContourSpec runaround = itemRunaroundContour(*box());
        runaround.type = kContourFromClipping;
        setItemRunaroundContour(*box(), runaround);
        showTab(kRunaroundTabPane);
        DlgPaneScope scope(pane());
        for (const int16_t check : {kPaneInvertCheck, kPaneInnerCheck, kPaneFlag4Check}) {
            EXPECT_EQ(DlgGetCheck(check), on) << check;
            EXPECT_EQ(DlgGetItemState(check), kItemDisabled) << check;
        }
    }
}

// A line's runaround outset takes 0 to 288 points: a negative one is refused and the
// set-up keeps its outset; a picture box's picture bounds take negative offsets.
TEST_F(ContourPaneTest, ALinesOutsetIsNeverNegative) {
    ItemObject* line = put(0, kItemPlain, 30);
    line->shapeCode = 1;
    showTabOf(line, kRunaroundTabPane);
    choose(kContourLineShape);
    ASSERT_EQ(itemRunaroundContour(*line).type, kContourLineShape);
    type(kPaneFirstOffset, "5");
    EXPECT_EQ(itemRunaroundContour(*line).values[0], pt(5));
    const int32_t n = steps();
    type(kPaneFirstOffset, "-5");
    EXPECT_EQ(itemRunaroundContour(*line).values[0], pt(5)) << "refused";
    EXPECT_EQ(steps(), n);
    AlertLogClear();
    showTab(kRunaroundTabPane);
    choose(kContourPictureBounds);
    type(kPaneFirstOffset, "-5");
    EXPECT_EQ(itemRunaroundContour(*box()).values[0], pt(-5));
}

// A text box behind the picture box, composed: the palette's runaround changes where its
// lines start, each change recomposing the text around the picture.
// A box whose outline is a free contour of a ring (a 60-point square with a 20-point
// hole): the runaround tab's inner-contours box, there for the item's shape, keeps the
// hole free or lets text run over it, as one step.
TEST_F(ContourPaneTest, AFreeContoursInnerContoursBoxDecidesWhetherItsHoleIsKeptFree) {
    ItemObject* ring = put(0, kItemPictureBox, kBoxId + 2);
    ShapeHandle outer = newEmptyShape(), hole = newEmptyShape(), shape = newEmptyShape();
    ASSERT_TRUE(outer && hole && shape);
    const Fixed t = top() + pt(200), l = left();
    setRectShapeFromCoords(outer, l, t, l + pt(60), t + pt(60));
    setRectShapeFromCoords(hole, l + pt(20), t + pt(20), l + pt(40), t + pt(40));
    ASSERT_TRUE(subtractShapes(outer, hole, shape));
    HandleDispose(outer);
    HandleDispose(hole);
    ring->shapeCode = 11;
    ring->rotation = 0;
    ring->outline[0] = static_cast<int32_t>(shape.ref());
    ContourSpec itemShape = itemRunaroundContour(*ring);
    itemShape.type = kContourItemShape;
    itemShape.pruneFlag = 1;
    setItemRunaroundContour(*ring, itemShape);
    clearUndoAndHistory();
    showTabOf(ring, kRunaroundTabPane);
    {
        DlgPaneScope scope(pane());
        ASSERT_EQ(DlgGetItemState(kPaneInnerCheck), kItemEnabled) << "a free contour of two contours";
    }
    auto wrapAt = [&](int32_t h, int32_t v) {
        ShapeHandle wrap = runaroundWrapShape(item(kBoxId + 2));
        if (!wrap) return false;
        const bool in = pointInShape(v << 16, h << 16, wrap, nullptr, nullptr, false);
        HandleDispose(wrap);
        return in;
    };
    const int32_t h0 = l >> 16, v0 = t >> 16;
    EXPECT_TRUE(wrapAt(h0 + 5, v0 + 5));
    EXPECT_FALSE(wrapAt(h0 + 30, v0 + 30)) << "all contours: the hole is free for text";
    const int32_t n = steps();
    click(kPaneInnerCheck);
    EXPECT_EQ(itemRunaroundContour(*item(kBoxId + 2)).pruneFlag & 1, 0);
    EXPECT_EQ(steps(), n + 1);
    EXPECT_TRUE(wrapAt(h0 + 30, v0 + 30)) << "outer contours only: the hole is kept";
    EXPECT_TRUE(wrapAt(h0 + 5, v0 + 5));
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_FALSE(wrapAt(h0 + 30, v0 + 30));
}

class ContourPaneTextTest : public ContourPaneTest {
protected:
    void SetUp() override {
        ContourPaneTest::SetUp();
        fonts_.emplace(folder_);
        installStoryCommands();
        // The text box lies over the picture box's area, behind it in the stacking order.
        text_ = static_cast<TextBoxItem*>(put(0, kItemTextBox, kTextId));
        ASSERT_TRUE(layout().model->textAttributeTables->createStory(false, kReasonBoxChain, text_, nullptr));
        const Fixed outline[5] = {top(), left(), top() + pt(100), left() + pt(200), 0};
        std::copy_n(outline, 5, text_->outline);
        text_->rotation = 0;
        text_->shapeCode = 5;
        text_->columnCount = 1;
        text_->textInsets = {{0, 0, 0, 0}};
        ItemObject* previous = nullptr;
        ItemObject* last = nullptr;
        moveItemTowardHead(text_, true, &previous, &last);
        Story* story = storyOf(storyRefOfTextBox(text_));
        story->typingAttributes().fontNumber = fontService().fontNumberOfName("DejaVu Sans");
        story->typingAttributes().fontSize = 10 << 16;
        const std::u16string words = u"words that run around the picture in front of them ";
        std::u16string all;
        for (int i = 0; i < 8; ++i) all += words;
        story->insertText(0, int32_t(all.size()), reinterpret_cast<const uint16_t*>(all.data()));
        clearUndoAndHistory();
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        // The composition keeps the last paragraph's tab list for the next.
        clearCurrentParagraphFormat();
        ContourPaneTest::TearDown();
        fonts_.reset();
    }
    // Where the first character of the text stands once composed.
    FixedPoint firstCharacter() {
        TextBoxItem* box = static_cast<TextBoxItem*>(item(kTextId));
        recomposeBox(box);
        FixedPoint caret{};
        bool found = false;
        EXPECT_NE(caretLocation(box, 0, false, &caret, nullptr, &found), nullptr);
        EXPECT_TRUE(found);
        return caret;
    }
    static constexpr int32_t kTextId = 11;
    TempFolder folder_;
    std::optional<TestFontService> fonts_;
    TextBoxItem* text_ = nullptr;
};

TEST_F(ContourPaneTextTest, TheComposedTextFollowsTheRunaroundChosenInThePalette) {
    showTab(kRunaroundTabPane);
    choose(kContourNone);
    const FixedPoint free = firstCharacter();
    EXPECT_LT(free.h, left() + pt(5)) << "no runaround: the text starts at the box's left edge";
    EXPECT_LT(free.v, top() + pt(20));
    // The picture's bounds (40 x 30 points at the box's top left) push the first lines right.
    choose(kContourPictureBounds);
    const FixedPoint bounds = firstCharacter();
    EXPECT_GE(bounds.h, left() + pt(40)) << "the first line starts right of the picture";
    // A right offset of 20 points pushes them further.
    type(kPaneFourthOffset, "20");
    EXPECT_GE(firstCharacter().h, left() + pt(60));
    // Undo of the offset puts the text back where the picture's bounds left it.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(firstCharacter().h, bounds.h);
    // No runaround again: the text starts at the box's left edge again.
    refresh();
    choose(kContourNone);
    EXPECT_EQ(itemRunaroundContour(*box()).type, kContourNone);
    EXPECT_EQ(firstCharacter().h, free.h);
}

// A runaround that follows the clipping path: a new clipping path chosen on the clipping
// tab moves the text, and its undo moves it back.
TEST_F(ContourPaneTextTest, TheTextFollowsAClippingPathChangedUnderARunaroundOfIt) {
    showTab(kClippingTabPane);
    choose(kContourPictureBounds);
    showTab(kRunaroundTabPane);
    choose(kContourFromClipping);
    ASSERT_EQ(itemRunaroundContour(*box()).type, kContourFromClipping);
    const FixedPoint bounds = firstCharacter();
    EXPECT_GE(bounds.h, left() + pt(40)) << "right of the clipping path, the picture's bounds";
    EXPECT_LT(bounds.h, left() + pt(55));
    showTab(kClippingTabPane);
    type(kPaneFourthOffset, "-20");
    ASSERT_EQ(pictureClippingContour(*box()).values[3], pt(-20));
    const FixedPoint narrower = firstCharacter();
    EXPECT_GE(narrower.h, left() + pt(20)) << "right of the narrower clipping path";
    EXPECT_LT(narrower.h, left() + pt(35));
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(firstCharacter().h, bounds.h);
}

// Set by hand (no palette choice makes these): text runs round the runaround made of the
// clipping path where the picture is drawn, and round an outline traced from the
// picture's ink on first use.
TEST_F(ContourPaneTextTest, TheComposedTextRunsRoundTheClippingPathAndTheTracedPicture) {
    PictureBoxItem* b = box();
    PictureContent* content = pictureContentOf(b);
    ASSERT_NE(content, nullptr);
    // A clipping path 0 to 30 across the picture's points, drawn at half scale: 15 points.
    content->scaleAcross = content->scaleDown = 0x8000;
    ContourSpec clip = pictureClippingContour(*b);
    clip.type = kContourEmbeddedPath;
    setPictureClippingContour(*b, clip);
    pictureBoxParts(b)->pictureBlock = newRectShape(FixedRect{0, 0, pt(30), pt(30)});
    ContourSpec wrap = itemRunaroundContour(*b);
    wrap.type = kContourFromClipping;
    wrap.auxData[0] = 0;
    setItemRunaroundContour(*b, wrap);
    discardRunaroundOutline(b);
    const FixedPoint byClipping = firstCharacter();
    EXPECT_GE(byClipping.h, left() + pt(15)) << "right of the path as drawn";
    EXPECT_LT(byClipping.h, left() + pt(20)) << "not of the path at the picture's own size";
    EXPECT_LT(byClipping.v, top() + pt(20));

    // A picture whose left 24 columns are black, traced on first use: the lines start
    // right of the ink, well left of the picture's 40-point edge.
    std::vector<uint8_t> dib = whiteBitmap(40, 30);
    const size_t row = (40 * 3 + 3) / 4 * 4;
    for (size_t y = 0; y < 30; ++y) std::fill_n(dib.begin() + 40 + y * row, 24 * 3, uint8_t(0));
    content = pasteBitmapPicture(b, dib);
    ASSERT_NE(content, nullptr);
    b->pictureRect = {0, 0, 30, 40};
    wrap = itemRunaroundContour(*b);
    wrap.type = kContourTraced;
    wrap.flags = uint16_t(wrap.flags | 0x8);
    wrap.auxData[0] = 0;
    setItemRunaroundContour(*b, wrap);
    HandleDisposeClear(&b->ownedRunaroundPath);
    discardRunaroundOutline(b);
    const FixedPoint byInk = firstCharacter();
    EXPECT_GE(byInk.h, left() + pt(24));
    EXPECT_LT(byInk.h, left() + pt(32));
    EXPECT_TRUE(runaroundPathOfItem(b)) << "the traced path is kept";
}


// The pane's values belong to the item it shows. When the current item went away, or
// another one became current, before the palette showed it, leaving a field, clicking a
// check box or applying changes nothing (and never another item).
TEST_F(ContourPaneTest, ChangesWaitWhileThePaneShowsAnItemNoLongerCurrent) {
    auto* other = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, kBoxId + 1));
    other->rotation = 0;
    const Fixed outline[5] = {top() + pt(200), left(), top() + pt(300), left() + pt(200), 0};
    std::copy_n(outline, 5, other->outline);
    other->shapeCode = 5;
    ASSERT_NE(pasteWhitePicture(other, 40, 30), nullptr);
    other->pictureRect = {0, 0, 30, 40};
    for (const int16_t tab : {kRunaroundTabPane, kClippingTabPane}) {
        SCOPED_TRACE(tab);
        showTab(tab);
        choose(kContourTraced);
        const StoredContours boxBefore = storedContours(box()), otherBefore = storedContours(other);
        const int32_t n = steps();
        for (ItemObject* current : {static_cast<ItemObject*>(nullptr), static_cast<ItemObject*>(other)}) {
            storeCurrentItem(current);
            typeAndLeave(pane(), kPaneFirstOffset, "4");
            typeOnly(kPaneFirstOffset, "5");
            pane()->commitContourPane();
            click(kPaneInvertCheck);
        }
        EXPECT_EQ(storedContours(box()), boxBefore);
        EXPECT_EQ(storedContours(other), otherBefore);
        EXPECT_EQ(steps(), n);
        refresh();
    }
}


// A value typed and not yet applied is taken before a check box acts, as when its field
// is left: the invert box turns the traced clipping path made with the typed outset inside
// out, so the path stored is the one its set-up describes. A typed value beyond its
// field's limits cancels the click, with the range message at the field.
TEST_F(ContourPaneTest, ACheckBoxTakesTheValueBeingTypedFirst) {
    pasteDiscPicture();
    showTab(kClippingTabPane);
    choose(kContourTraced);
    auto clippingHolds = [&](int32_t h, int32_t v) {
        return pointInShape(pt(v), pt(h), pictureBoxParts(box())->pictureBlock, nullptr, nullptr, false);
    };
    ASSERT_TRUE(clippingHolds(20, 15));
    ASSERT_FALSE(clippingHolds(32, 15)) << "12 points from the disc's centre";

    StoredContours before = storedContours(box());
    int32_t n = steps();
    typeOnly(kPaneFirstOffset, "5");
    click(kPaneInvertCheck);
    const ContourSpec stored = pictureClippingContour(*box());
    EXPECT_EQ(stored.values[0], pt(5));
    EXPECT_TRUE(contourInvert(stored));
    EXPECT_FALSE(clippingHolds(20, 15));
    EXPECT_FALSE(clippingHolds(32, 15)) << "the disc grown by 5 points is cut out, not the disc";
    EXPECT_TRUE(clippingHolds(1, 1));
    expectOneStep(before, n);

    before = storedContours(box());
    n = steps();
    AlertLogClear();
    typeOnly(kPaneFirstOffset, "289");
    click(kPaneInvertCheck);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, 26);
    EXPECT_EQ(AlertLog()[0].help, kPaneFirstOffset);
    EXPECT_EQ(storedContours(box()), before) << "the click cancelled";
    EXPECT_EQ(steps(), n);
    DlgPaneScope scope(pane());
    EXPECT_TRUE(DlgGetCheck(kPaneInvertCheck)) << "the box as the set-up has it";
}


// The outset is measured from the contour the picture gives, not from the one the box
// holds with its outset: after an inset of 5 points a disc of radius 10 still takes an
// inset of 7, and the field's inward limit stays half the disc's smaller side.
TEST_F(ContourPaneTest, TheOutsetLimitIsThatOfThePicturesOwnContour) {
    pasteDiscPicture();
    showTab(kClippingTabPane);
    choose(kContourTraced);
    const std::pair<Fixed, Fixed> traced = fieldLimits(kPaneFirstOffset);
    EXPECT_LT(traced.first, -pt(9));
    type(kPaneFirstOffset, "-5");
    ASSERT_EQ(pictureClippingContour(*box()).values[0], -pt(5));
    EXPECT_EQ(fieldLimits(kPaneFirstOffset), traced) << "shown";
    typeOnly(kPaneFirstOffset, "-");
    EXPECT_EQ(fieldLimits(kPaneFirstOffset), traced) << "typing";
    AlertLogClear();
    type(kPaneFirstOffset, "-7");
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(pictureClippingContour(*box()).values[0], -pt(7));
}

}  // namespace

// A traced runaround chosen and set in the palette is the one the box's own rebuild makes
// for the same set-up, byte for byte, for a picture as placed, scaled unevenly and turned.
TEST_F(ContourPaneTest, ThePalettesRunaroundIsTheOneTheBoxRebuildsForTheSameSetUp) {
    ASSERT_NO_FATAL_FAILURE(pasteDiscPicture());
    showTab(kRunaroundTabPane);
    for (const PicturePlacement& at : kRunaroundPlacements)
        for (const int32_t outset : {0, 3, -2})
            for (const bool invert : {false, true}) {
                SCOPED_TRACE(testing::Message() << at.name << ", outset " << outset << (invert ? ", inverted" : ""));
                PictureContent* content = pictureContentOf(box());
                ASSERT_NE(content, nullptr);
                content->scaleAcross = at.across;
                content->scaleDown = at.down;
                content->pictureAngle = at.angle;
                choose(kContourItemShape);
                refresh();
                choose(kContourTraced);
                if (outset != 0) type(kPaneFirstOffset, std::to_string(outset));
                if (invert) click(kPaneInvertCheck);
                const ContourSpec committed = itemRunaroundContour(*box());
                ASSERT_EQ(committed.type, kContourTraced);
                ASSERT_EQ(committed.values[0], pt(outset));
                ASSERT_EQ(contourInvert(committed), invert);
                const std::vector<uint8_t> fromPalette = shapeBytes(box()->ownedRunaroundPath);
                ASSERT_FALSE(fromPalette.empty());
                resetClipPathState(true, &clipSourceState());
                EXPECT_EQ(rebuildPictureBoxContours(box(), &clipSourceState(), nullptr, nullptr), 0);
                EXPECT_EQ(shapeBytes(box()->ownedRunaroundPath), fromPalette);
                refresh();
            }
}
