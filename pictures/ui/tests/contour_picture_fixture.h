// The white picture box and the item dialog's frame that shows one contour tab of it at a
// time: what the tests of the tabs on a picture box share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fileformat/tests/program_resources.h"
#include "items/current_item.h"
#include "items/picture_box_item.h"
#include "pictures/clip_source_state.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tests/white_picture_box_fixture.h"
#include "pictures/ui/contour_tabs.h"
#include "pictures/ui/tests/contour_test_support.h"
#include "toolbox/ui/dialog_manager.h"
#include "undo/tests/item_undo_fixture.h"


// Hosts one contour tab of the white picture box in a modeless dialog. A test calls open, edits
// through choose and type, then ends with close, and may repeat that round. TearDown closes a
// dialog left open and makes current again the one found at the first open.
class ContourPictureTabsTest : public WhitePictureBoxTest {
protected:
    void TearDown() override {
        if (dialog) DlgClose(dialog);
        DlgSetCurrent(previous);
        WhitePictureBoxTest::TearDown();
    }
    // Only the first call fills previous, so later rounds cannot replace it. A failed assertion
    // here leaves open, not the calling test.
    void open(bool clipping) {
        dialog = DlgOpenModeless(new ContourHostPane);
        DialogRecord* before = DlgSetCurrent(dialog);
        if (!opened) previous = before;
        opened = true;
        tab = newContourTab(box, clipping);
        ASSERT_EQ(DlgAddPane(ContourHostPane::kArea, tab), 0);
    }
    // The command needs the dialog still open; the null pointer then stops TearDown closing it
    // twice.
    void close(uint32_t button) {
        DlgSendCommand(dialog, button, 0, 0);
        DlgClose(dialog);
        dialog = nullptr;
    }
    void choose(uint8_t type, bool clipping) { chooseContourType(tab, kContourTypePopup, type, clipping); }
    void type(int16_t field, const std::string& text) { typeAndLeave(shownContourSubPane(), field, text); }

    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
    bool opened = false;
    DialogPane* tab = nullptr;
};
