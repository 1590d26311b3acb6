// A picture box of 40 by 30 points at (100, 200) with a white picture of that size, and
// the item dialog's frame that shows one contour tab of it at a time: what the tests of
// the tabs on a picture box share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fileformat/tests/program_resources.h"
#include "items/current_item.h"
#include "items/picture_box_item.h"
#include "pictures/clip_source_state.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/ui/contour_tabs.h"
#include "pictures/ui/tests/contour_test_support.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/tests/item_undo_fixture.h"

// The item dialog's frame: a pane area whose pages are the tabs.
struct ContourHostPane : DialogPane {
    static constexpr int16_t kArea = 3;
    ContourHostPane() : DialogPane(200) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) DlgDefineItem(kArea, DlgItemKind::paneArea);
        return 0;
    }
};

class ContourPictureTabsTest : public ItemUndoTest {
protected:
    ScopedProgramResources resources_;
    void SetUp() override {
        ASSERT_TRUE(raster_.ready);
        ItemUndoTest::SetUp();
        makeSpreads(1);
        box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 7));
        // The box stands at (100, 200) and is 40 by 30 points.
        const int32_t outline[5] = {200 << 16, 100 << 16, 230 << 16, 140 << 16, 0};
        std::copy_n(outline, 5, box->outline);
        ASSERT_NE(pasteWhitePicture(box, 40, 30), nullptr);
        box->pictureRect = {0, 0, 30, 40};
        resetClipPathState(true, &clipSourceState());
    }
    void TearDown() override {
        if (dialog) DlgClose(dialog);
        DlgSetCurrent(previous);
        storeCurrentItem(nullptr);
        resetClipPathState(true, &clipSourceState());
        ItemUndoTest::TearDown();
    }
    void open(bool clipping) {
        dialog = DlgOpenModeless(new ContourHostPane);
        DialogRecord* before = DlgSetCurrent(dialog);
        if (!opened) previous = before;
        opened = true;
        tab = newContourTab(box, clipping);
        ASSERT_EQ(DlgAddPane(ContourHostPane::kArea, tab), 0);
    }
    void close(uint32_t button) {
        DlgSendCommand(dialog, button, 0, 0);
        DlgClose(dialog);
        dialog = nullptr;
    }
    void choose(uint8_t type, bool clipping) { chooseContourType(tab, kContourTypePopup, type, clipping); }
    void type(int16_t field, const std::string& text) { typeAndLeave(shownContourSubPane(), field, text); }

    RasterRunScope raster_;
    PictureBoxItem* box = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
    bool opened = false;
    DialogPane* tab = nullptr;
};
