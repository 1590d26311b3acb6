// A picture box of 40 by 30 points at (100, 200) on the first spread, filled by a white
// picture of that size, with the program's clip source emptied before and after: what the
// tests of contours set up on a picture box share.
#pragma once

#include <gtest/gtest.h>

#include "fileformat/tests/program_resources.h"
#include "items/current_item.h"
#include "items/picture_box_item.h"
#include "pictures/clip_source_state.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "pictures/tests/raster_fixtures.h"
#include "undo/tests/item_undo_fixture.h"

class WhitePictureBoxTest : public ItemUndoTest {
protected:
    ScopedProgramResources resources_;
    void SetUp() override {
        ASSERT_TRUE(raster_.ready);
        ItemUndoTest::SetUp();
        makeSpreads(1);
        box = static_cast<PictureBoxItem*>(put(0, kItemPictureBox, 7));
        ASSERT_TRUE(fillWithWhitePicture40x30(box));
        resetClipPathState(true, &clipSourceState());
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        resetClipPathState(true, &clipSourceState());
        ItemUndoTest::TearDown();
    }

    RasterRunScope raster_;
    PictureBoxItem* box = nullptr;
};
