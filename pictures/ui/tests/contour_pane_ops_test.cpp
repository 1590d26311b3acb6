// The operations of the Clipping and Runaround tabs: types and popup rows both ways on
// each tab, the type popup of a box without a picture, the path popup from an embedded
// path list with the named clipping path, the point count, the outset limits and the
// module question.
#include "pictures/ui/contour_pane_ops.h"

#include <gtest/gtest.h>

#include <fstream>

#include <cstring>
#include <memory>
#include <string>

#include "geometry/shape_handle.h"
#include "items/current_item.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/dialog_item_kind.h"

namespace {

// A bare pane with the items the tab operations address by id, so they can run without the real
// dialog.
struct TabPane : DialogPane {
    TabPane() : DialogPane(240) {}
    int32_t handleEvent(DialogEvent& e) override {
        // Other events are left unhandled with 0; 1 reports that the items were defined.
        if (e.code != kDlgEventDefineItems) return 0;
        DlgDefineItem(kSourceLabel, DlgItemKind::label);
        DlgDefineItem(kSourcePopup, DlgItemKind::popup);
        // Starts with the widest limits on both sides. The outset test narrows the lower one.
        DlgDefineNumericItem(kOutsetField, -kContourFieldLimit, kContourFieldLimit, 113);
        DlgDefineItem(kContourTypePopup, DlgItemKind::popup);
        DlgDefineItem(kContourDeriveButton, DlgItemKind::button);
        DlgDefineItem(kContourInfoLine, DlgItemKind::text);
        return 1;
    }
};

struct ItemDeleter {
    void operator()(ItemObject* item) const { delete item; }
};
using ItemPtr = std::unique_ptr<ItemObject, ItemDeleter>;

// Each test runs with an open dialog and the clipping tab current. The current item, the clip
// source, the module types and the front flag outlive a test, so they are put back afterwards.
class ContourPaneOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = DlgOpenModeless(new TabPane);
        // The item calls name no dialog and work on the current one, so the pane has to be current
        // before a test touches an item.
        previous = DlgSetCurrent(dialog);
        clippingTabCurrent() = 1;
    }
    void TearDown() override {
        // The tests own their items through local pointers that are gone by now, so the current
        // item must not keep pointing at one.
        storeCurrentItem(nullptr);
        resetClipPathState(true, &clipSourceState());
        moduleClipTypes().clear();
        setClipPaneFront(false);
        // The earlier dialog becomes current again before this one is closed.
        DlgSetCurrent(previous);
        DlgClose(dialog);
    }
    // An item with nothing but its kind and shape code set, owned by the caller.
    static ItemPtr item(uint8_t kind, uint16_t shapeCode) {
        ItemPtr made(newItemOfKind(kind));
        made->shapeCode = shapeCode;
        return made;
    }
    // The operations select, rename and enable rows that exist already, so a test has to add as
    // many as its tab uses.
    static void addRows(int16_t popup, int n) {
        for (int i = 0; i < n; ++i) {
            int32_t row = 0;
            DlgListAddRow(popup, kDlgRowEnd, &row);
            DlgListSetRowText(popup, row, "row " + std::to_string(i));
        }
    }
    // The dialog manager's answer for a typed value against the field's limits.
    static int32_t limitAnswer(Fixed value) {
        DlgSetItemFixed(kOutsetField, value);
        Fixed read = 0;
        return DlgGetItemFixedBeyondLimits(kOutsetField, &read);
    }
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
};

TEST_F(ContourPaneOpsTest, TypesAndRowsMapBothWaysOnEachTab) {
    // Columns: clipping tab, runaround of a picture box, of a rectangle, of a line.
    const int16_t rows[10][4] = {
        {0, 0, 0, 0}, {0, 1, 1, 1}, {4, 7, 6, 6}, {1, 3, 3, 3}, {2, 4, 4, 4},
        {3, 5, 5, 5}, {0, 2, 2, 2}, {0, 6, 6, 6}, {0, 2, 2, 2}, {5, 8, 2, 3},
    };
    // Indexed by row and then column, where 9 also stands for a row that has no type. The two
    // tables are not exact inverses: on the clipping tab types 0, 1, 6, 7 and 8 all show as row 0,
    // and row 0 reads back as type 1.
    const uint8_t types[9][4] = {
        {1, 0, 0, 0}, {3, 1, 1, 1}, {4, 8, 9, 6}, {5, 3, 9, 9}, {2, 4, 9, 9},
        {9, 5, 9, 9}, {9, 7, 9, 9}, {9, 2, 9, 9}, {9, 9, 9, 9},
    };
    ItemPtr box = item(4, 5), rectangle = item(0, 5), line = item(0, 1);
    // The picture box appears twice, once for each tab, as column 0 is the only one that asks for
    // the clipping tab.
    ItemObject* currents[4] = {box.get(), box.get(), rectangle.get(), line.get()};
    for (int c = 0; c < 4; ++c) {
        storeCurrentItem(currents[c]);
        const bool clipping = c == 0;
        for (uint8_t type = 0; type < 10; ++type)
            EXPECT_EQ(clipTypeMenuIndex(type, clipping), rows[type][c]) << "type " << int(type) << " column " << c;
        // Types past the table fall back to row 0, while a row of -1 reads back as type 9.
        EXPECT_EQ(clipTypeMenuIndex(10, clipping), 0);
        EXPECT_EQ(clipTypeMenuIndex(255, clipping), 0);
        for (int16_t row = 0; row < 9; ++row)
            EXPECT_EQ(menuIndexToClipType(row, clipping), types[row][c]) << "row " << row << " column " << c;
        EXPECT_EQ(menuIndexToClipType(-1, clipping), 9);
    }
}

TEST_F(ContourPaneOpsTest, ModuleQuestionCopiesTheOwnersAnswersAndAnUnownedKeyLeavesThem) {
    // Static, because a handler without captures is needed to pass as a plain function and it
    // still has to report the key.
    static uint32_t askedKey = 0;
    uint16_t handle = 0;
    startHookBus();
    ASSERT_EQ(registerHookHandler(
                  kModuleClipTypeMessage,
                  [](void* block) -> int32_t {
                      auto* b = static_cast<uint8_t*>(block);
                      // The key is read at offset 8 of the block. Bytes 13 and 15 are the answers
                      // that must come back as a2 and a4; 7 and 9 differ so that a swap would
                      // show.
                      std::memcpy(&askedKey, b + 8, 4);
                      b[13] = 7;
                      b[15] = 9;
                      return 0;
                  },
                  kHookModeInTurn, kHookPriorityProgram, &handle),
              0);
    // Each entry pairs a type key with its owner. The first belongs to module 0, the second
    // carries the mark for no owner.
    moduleClipTypes() = {{0x54494646, 0}, {0x45505346, 0xFFFF}};
    // All start at 5, so an output that was not written can be told from one set to 0 or 1.
    uint8_t a1 = 5, a2 = 5, a3 = 5, a4 = 5;
    EXPECT_TRUE(moduleClipTypeInfo(0x54494646, &a1, &a2, &a3, &a4));
    EXPECT_EQ(askedKey, 0x54494646u);
    EXPECT_EQ(a1, 1);
    EXPECT_EQ(a2, 7);
    EXPECT_EQ(a3, 0);
    EXPECT_EQ(a4, 9);
    a1 = a2 = a3 = a4 = 5;
    EXPECT_FALSE(moduleClipTypeInfo(0x45505346, &a1, &a2, &a3, &a4));  // owned by no module
    EXPECT_FALSE(moduleClipTypeInfo(0x1234, &a1, &a2, &a3, &a4));
    // Four untouched fives add up to 20.
    EXPECT_EQ(a1 + a2 + a3 + a4, 20);
    unregisterHookHandler(kModuleClipTypeMessage, handle);
    stopHookBus();
}

TEST_F(ContourPaneOpsTest, PathPopupListsTheEmbeddedPathsAndSelectsTheNamedClippingPath) {
    ClipSourceState& source = clipSourceState();
    // "odd" + NUL (4 bytes) and "Even" + NUL + pad (6 bytes), then the clipping path's
    // name, in another case.
    const uint8_t list[] = {'o', 'd', 'd', 0, 'E', 'v', 'e', 'n', 0, 0, 'e', 'v', 'e', 'n', 0, 0};
    source.pathList = HandleNew(int32_t(sizeof list));
    std::memcpy(*source.pathList, list, sizeof list);
    source.pathCount = 2;
    // The two names take 4 and 6 bytes, so the clipping path's name begins at 10.
    source.clippingNameOffset = 10;
    ContourPaneState state;
    // The answer is the row of the match. \"even\" finds \"Even\" in row 1, so the comparison has
    // to ignore case.
    EXPECT_EQ(fillSourceIndexPopup(state, kContourEmbeddedPath), 1);
    ASSERT_EQ(DlgListRowCount(kSourcePopup), 2);
    EXPECT_EQ(DlgListGetRowText(kSourcePopup, 0), "odd");
    EXPECT_EQ(DlgListGetRowText(kSourcePopup, 1), "Even");
    EXPECT_EQ(DlgListSelectedRows(kSourcePopup), std::vector<int32_t>{1});
    EXPECT_EQ(state.namedPathRow, 1);
    EXPECT_EQ(DlgGetItemState(kSourcePopup), kItemEnabled);

    // Another type hides the popup; a picture with no paths gets the one disabled row.
    EXPECT_EQ(fillSourceIndexPopup(state, kContourTraced), 0);
    EXPECT_TRUE(DlgGetItemState(kSourcePopup) & kItemHidden);
    EXPECT_TRUE(DlgGetItemState(kSourceLabel) & kItemHidden);
    // After the reset the source has no paths, which is the case the single placeholder row stands
    // for.
    resetClipPathState(true, &source);
    EXPECT_EQ(fillSourceIndexPopup(state, kContourEmbeddedPath), 0);
    ASSERT_EQ(DlgListRowCount(kSourcePopup), 1);
    EXPECT_EQ(DlgListGetRowText(kSourcePopup, 0), contourInterfaceText(181));
    // The hidden bit is masked out, so this line checks the disabling alone; the label's
    // visibility has its own check below.
    EXPECT_EQ(DlgGetItemState(kSourcePopup) & ~kItemHidden, kItemDisabled);
    EXPECT_FALSE(DlgGetItemState(kSourceLabel) & kItemHidden);
}

TEST_F(ContourPaneOpsTest, TypePopupOfABoxWithoutAPictureOffersNoPictureTypes) {
    ItemPtr box = item(4, 5);
    storeCurrentItem(box.get());
    // Six rows, 0 to 5, cover what the clipping tab maps types to.
    addRows(kContourTypePopup, 6);
    ContourPaneState state;
    // The item's shape is the type in use, so row 0 is selected and takes text 437.
    updateClipTypePopup(state, kContourItemShape, box.get());
    EXPECT_EQ(DlgListSelectedRows(kContourTypePopup), std::vector<int32_t>{0});
    EXPECT_EQ(DlgListGetRowText(kContourTypePopup, 0), contourInterfaceText(437));
    // These types all need a picture, which this box lacks, so each one's row must be off.
    for (uint8_t type : {kContourPictureBounds, kContourEmbeddedPath, kContourAlphaChannel, kContourTraced})
        EXPECT_FALSE(DlgListRowEnabled(kContourTypePopup, clipTypeMenuIndex(type, true))) << int(type);
    EXPECT_TRUE(DlgListRowEnabled(kContourTypePopup, 0));

    // A runaround of type 8 makes the clipping path: the popup shows it and is disabled.
    ContourSpec runaround = itemRunaroundContour(*box);
    // The same box is then updated with another type. Row 0 changes its text and is now disabled,
    // though it was enabled a moment ago.
    runaround.type = kContourTracedWithClipping;
    setItemRunaroundContour(*box, runaround);
    updateClipTypePopup(state, kContourPictureBounds, box.get());
    EXPECT_EQ(DlgListGetRowText(kContourTypePopup, 0), contourInterfaceText(433));
    EXPECT_FALSE(DlgListRowEnabled(kContourTypePopup, 0));
    EXPECT_EQ(DlgGetItemState(kContourTypePopup), kItemDisabled);
}

// A Windows metafile offers no preview to trace for the clipping path; a TIFF does.
TEST_F(ContourPaneOpsTest, TracingIsOfferedForPicturesOtherThanMetafiles) {
    // Declared ahead of the boxes, so it is destroyed after them and their picture records stay
    // valid.
    PictureFileTable table(nullptr);
    for (const uint32_t type : {kMetafileFileType, kTiffFileType}) {
        SCOPED_TRACE(type);
        ItemPtr box = item(kItemPictureBox, 5);
        showPictureOfNewRecord(*static_cast<PictureBoxItem*>(box.get()), table)->fileType = type;
        storeCurrentItem(box.get());
        // The dialog lasts through both passes, so the rows of the first one are removed before
        // new ones are added.
        DlgListClear(kContourTypePopup);
        addRows(kContourTypePopup, 6);
        ContourPaneState state;
        updateClipTypePopup(state, kContourPictureBounds, box.get());
        EXPECT_EQ(DlgListRowEnabled(kContourTypePopup, clipTypeMenuIndex(kContourTraced, true)),
                  type != kMetafileFileType);
        // The box is destroyed at the end of this pass, so it must stop being the current item
        // first.
        storeCurrentItem(nullptr);
    }
}

// An item outside the document's own changes (first flag 0x20) offers no type past the
// item's shape; on the Runaround tab it may still follow its clipping path.
TEST_F(ContourPaneOpsTest, AnItemLeftAloneOffersNoTypeFromItsPicture) {
    PictureFileTable table(nullptr);
    // All four pairings of tab and flag are tried. The passes without the flag show that the rows
    // go off because of it and not because of the picture.
    for (const bool clipping : {true, false})
    for (const bool leftAlone : {false, true}) {
        SCOPED_TRACE(testing::Message() << (clipping ? "clipping" : "runaround") << (leftAlone ? ", left alone" : ""));
        clippingTabCurrent() = clipping ? 1 : 0;
        ItemPtr box = item(kItemPictureBox, 5);
        showPictureOfNewRecord(*static_cast<PictureBoxItem*>(box.get()), table)->fileType = kTiffFileType;
        if (leftAlone) box->firstFlags |= kItemRecordsNoUndo;
        storeCurrentItem(box.get());
        DlgListClear(kContourTypePopup);
        // The clipping tab uses rows 0 to 5 and the runaround tab rows 0 to 8.
        addRows(kContourTypePopup, clipping ? 6 : 9);
        ContourPaneState state;
        updateClipTypePopup(state, kContourItemShape, box.get());
        // The item's shape sits in a different row on each tab, so its row is looked up and not
        // assumed.
        const int32_t r1 = clipTypeMenuIndex(kContourItemShape, clipping);
        EXPECT_TRUE(DlgListRowEnabled(kContourTypePopup, r1));
        EXPECT_EQ(DlgListRowEnabled(kContourTypePopup, clipTypeMenuIndex(kContourTraced, clipping)), !leftAlone);
        EXPECT_EQ(DlgListRowEnabled(kContourTypePopup, clipTypeMenuIndex(kContourPictureBounds, clipping)), !leftAlone);
        if (!clipping) {
            EXPECT_TRUE(DlgListRowEnabled(kContourTypePopup, clipTypeMenuIndex(kContourFromClipping, false)));
            if (leftAlone) {
                // Every row below the item's shape is checked, so a type left on by mistake is
                // caught even if no other line names it.
                for (int32_t row = r1 + 1; row < DlgListRowCount(kContourTypePopup); ++row) {
                    EXPECT_EQ(DlgListRowEnabled(kContourTypePopup, row),
                              row == clipTypeMenuIndex(kContourFromClipping, false))
                        << row;
                }
            }
        }
        storeCurrentItem(nullptr);
    }
    clippingTabCurrent() = 1;
}

// A TIFF that no module owns offers its channels: the type popup's alpha-channel row and
// the info line's channel count.
TEST_F(ContourPaneOpsTest, ATiffOwnedByNoModuleOffersItsChannels) {
    TempFolder folder;
    const std::string file = folder.pathOf("picture.tif");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is used. The channel comes from the record, which is given one by hand
    // below.
    std::ofstream(file) << "II";
    PictureFileTable table(nullptr);
    ItemPtr box = item(kItemPictureBox, 5);
    PictureFileRecord* record = showPictureOfNewRecord(*static_cast<PictureBoxItem*>(box.get()), table);
    record->fileType = kTiffFileType;
    record->setPath(file.c_str());
    ASSERT_TRUE(record->addChannelName("Alpha 1"));
    storeCurrentItem(box.get());
    ClipSourceState source;
    // A local source with its flags set by hand, handed to showPictureInfo directly; the shared
    // one is left alone.
    source.flags = kClipSourceTiff | kClipSourceReadable;
    addRows(kContourTypePopup, 6);
    ContourPaneState state;
    updateClipTypePopup(state, kContourItemShape, box.get());
    EXPECT_TRUE(DlgListRowEnabled(kContourTypePopup, clipTypeMenuIndex(kContourAlphaChannel, true)));
    showPictureInfo(box.get(), source);
    // The first character is the channel count, 1 for the single name added above.
    EXPECT_EQ(DlgGetItemText(kContourInfoLine).substr(0, 1), "1");
    storeCurrentItem(nullptr);
}

TEST_F(ContourPaneOpsTest, PointCountCountsVerticesLessOnePerContourAndShowsNoneBeyondTheLimit) {
    ItemPtr box = item(4, 5);
    storeCurrentItem(box.get());
    // The point count is written only while the tab is in front, so this has to come before the
    // first call.
    setClipPaneFront(true);
    ShapeHandle square = newOneContourShape(5);  // a closed polygon of five points
    // Twelve points at three to a vertex make four vertices, and taking off one for the contour
    // leaves 3. The points need no coordinates, since they are counted and not measured.
    ShapeHandle curve = newOneContourShape(12);  // four Bezier vertices
    shapeContour(curve, 0)->flags |= kContourBezier;
    EXPECT_EQ(contourPointTotal(square), 4);
    EXPECT_EQ(contourPointTotal(curve), 3);
    EXPECT_EQ(contourPointTotal(ShapeHandle()), 0);
    ContourPaneState state;
    showContourPointCount(square, state);
    EXPECT_EQ(DlgGetItemText(kContourInfoLine), std::string("0") + kContourSeparator + "0" + kContourSeparator + "4");
    // Two contours of 20,000 points: 39,998 in all, beyond what the line shows.
    ShapeHandle huge = newOneContourShape(20000);
    // The shape is appended to itself, which gives two contours and 2 * 20000 - 2 points.
    copyContourToBuilder(huge, huge, 0);
    ASSERT_EQ(contourCount(huge), 2);
    EXPECT_EQ(contourPointTotal(huge), 39998);
    showContourPointCount(huge, state);
    // Past the limit the separators stay and the number after the last one is left out.
    EXPECT_EQ(DlgGetItemText(kContourInfoLine), std::string("0") + kContourSeparator + "0" + kContourSeparator);
    // Not on the Runaround tab, and not while the tab is not in front.
    DlgSetItemText(kContourInfoLine, "kept");
    clippingTabCurrent() = 0;
    showContourPointCount(square, state);
    clippingTabCurrent() = 1;
    setClipPaneFront(false);
    showContourPointCount(square, state);
    EXPECT_EQ(DlgGetItemText(kContourInfoLine), "kept");
    disposeHandleRef(&square);
    disposeHandleRef(&curve);
    disposeHandleRef(&huge);
}

TEST_F(ContourPaneOpsTest, OutsetLimitIsHalfTheContoursNarrowerSideUpTo288Points) {
    struct Case {
        int32_t width, height;
        uint16_t flags;
        Fixed lower;
    };
    // For 100 by 300 the narrower side gives -50, and for 300 by 101 it gives -50.5, hence the
    // extra half. Half of 1000 is past the limit, so the limit holds. The next two rows have other
    // control flags and get the full range, and an empty contour allows no negative outset.
    const Case cases[] = {
        {100, 300, kControlFirstOffset, -50 << 16},
        {300, 101, kControlFirstOffset, -(50 << 16) - 0x8000},
        {1000, 2000, kControlFirstOffset, -kContourFieldLimit},
        {100, 300, kControlFirstOffset | kControlOffset2, -kContourFieldLimit},  // the four offsets
        {100, 300, 0, -kContourFieldLimit},
        {0, 0, kControlFirstOffset, 0},
    };
    for (const Case& c : cases) {
        ContourPaneState state;
        state.controlFlags = c.flags;
        ShapeHandle contour = newOneContourShape(5);
        FixedPoint* p = contourPoints(shapeContour(contour, 0));
        // Points are vertical first, so the width goes into the second value. The fifth point
        // repeats the first and closes the outline.
        const FixedPoint corners[5] = {{0, 0}, {0, c.width << 16}, {c.height << 16, c.width << 16}, {c.height << 16, 0}, {0, 0}};
        std::memcpy(p, corners, sizeof corners);
        // The range is taken from the contour in this slot, so it has to be filled before the
        // call.
        state.contourSetUp.auxData[0] = contour.ref();
        setOutsetFieldRange(false, state);
        // One point below the limit is refused and the limit itself accepted, which pins the bound
        // from both sides.
        EXPECT_EQ(limitAnswer(c.lower - kFixedOne), -1) << c.width << "x" << c.height;
        EXPECT_EQ(limitAnswer(c.lower), 0) << c.width << "x" << c.height;
        EXPECT_EQ(limitAnswer(kContourFieldLimit), 0);
        EXPECT_NE(limitAnswer(kContourFieldLimit + kFixedOne), 0);
        disposeHandleRef(&contour);
    }
}

TEST_F(ContourPaneOpsTest, ItemStatesSkipButtons) {
    // Both items are given the same state, so the button staying enabled comes from its kind and
    // not from the value.
    setItemStateUnlessKind1(kContourDeriveButton, kItemDisabled);
    setItemStateUnlessKind1(kContourTypePopup, kItemDisabled);
    EXPECT_EQ(DlgGetItemState(kContourDeriveButton), kItemEnabled);
    EXPECT_EQ(DlgGetItemState(kContourTypePopup), kItemDisabled);
    EXPECT_EQ(DlgGetItemKind(kContourDeriveButton), DlgItemKind::button);
    // An id the pane never defined answers none instead of failing.
    EXPECT_EQ(DlgGetItemKind(99), DlgItemKind::none);
}

}  // namespace
