// The picture of a document's layout view, drawn into a device context, against the
// view's spreads drawn straight into one.
#include <gtest/gtest.h>

#include <initializer_list>

#include "document/document_pages.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "fileformat/picture_device.h"
#include "fileformat/view_picture_renderer.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/tests/memory_canvas.h"
#include "view/layout_view_picture.h"

namespace {

constexpr int kWidth = 90, kHeight = 60;
constexpr uint32_t kGrey = 0x808080;

class LayoutViewPicture : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        // One master spread and two document spreads, one page each.
        giveSpreads(doc(), {1}, {1, 1});
        addBox(spreadRecordAt(doc(), 1), kItemTextBox, 30, 30, 60, 50);
        addBox(spreadRecordAt(doc(), 2), kItemTextBox, 10, 10, 90, 60);
        addBox(spreadRecordAt(doc(), 2), kItemPictureBox, 70, 40, 150, 100);
        addBox(spreadRecordAt(doc(), 3), kItemPictureBox, 20, 80, 120, 110);
        view().setViewScale(kFixedOne / 2);
        view().setScrollPage(2);
        port = PortNew(canvas.dc);
        view().setPort(port);
    }
    void TearDown() override {
        view().setPort(nullptr);
        PortSetCurrent(nullptr);
        PortDispose(port);
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    // A box with its outline in points: left, top, right, bottom.
    void addBox(SpreadRecord* spread, uint8_t kind, int left, int top, int right, int bottom) {
        auto* item = new ItemObject(kind, doc().documentId);
        item->shapeCode = 5;
        item->outline[0] = top << 16, item->outline[1] = left << 16;
        item->outline[2] = bottom << 16, item->outline[3] = right << 16;
        // A clear box with a black frame 2 points wide: one pixel at half size.
        item->backgroundOpacity = 0;
        FrameFields f = frameFieldsOf(*item);
        f.frameWidth = 2 << 16, f.frameShade = kFixedOne, f.frameValue = kFixedOne;
        putFrameFields(item->geometry, f);
        spread->appendItem(item);
    }
    // The picture drawn by a renderer into a canvas filled grey.
    void drawPicture(MemoryCanvas& into, bool background) {
        fill(into, HBRUSH(GetStockObject(kGrayBrush)));
        DcPictureDevice target(into.dc);
        DocumentViewObject object(doc().documentId);
        ViewPictureRenderer renderer(&target, &object);
        renderer.drawBackground = background;
        renderer.draw(0);
    }
    // The spreads drawn one after another straight into a canvas filled grey.
    void drawDirectly(MemoryCanvas& into, std::initializer_list<int> spreads) {
        fill(into, HBRUSH(GetStockObject(kGrayBrush)));
        DcPictureDevice device(into.dc);
        for (int s : spreads) drawSpreadItems(*spreadRecordAt(doc(), s), view(), device);
    }
    static void fill(MemoryCanvas& c, HBRUSH brush) {
        SysRect all{0, 0, kWidth, kHeight};
        FillRect(c.dc, &all, brush);
    }
    static int differing(const Raster& a, const Raster& b) {
        int n = 0;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x) n += a.rgb(x, y) != b.rgb(x, y);
        return n;
    }

    DocumentIndex index = kNoDocument;
    MemoryCanvas canvas{kWidth, kHeight};
    DrawingPort* port = nullptr;
};

TEST_F(LayoutViewPicture, ThePictureShowsTheViewsPagesAsTheyDrawDirectly) {
    // Off screen the items alone are drawn, without the pages' marks, so that the target shows
    // around them.
    const DrawingTargetScope offscreen(kDrawOffscreen);
    MemoryCanvas picture(kWidth, kHeight), direct(kWidth, kHeight);
    drawPicture(picture, false);
    drawDirectly(direct, {2, 3});
    EXPECT_EQ(differing(picture.raster(), direct.raster()), 0);
    EXPECT_EQ(picture.raster().rgb(30, 20), 0xFFFFFFu) << "inside the text box, at half size";
    EXPECT_EQ(picture.raster().rgb(45, 40), 0u) << "the second page's frame over the first page's box";
    EXPECT_EQ(picture.raster().rgb(2, 2), kGrey) << "without a background the target shows through";
    EXPECT_EQ(view().scrollPage(), 2) << "the view stays where it was scrolled";
    EXPECT_EQ(port->portRect, (IntRect{0, 0, kWidth, kHeight}));

    drawPicture(picture, true);
    EXPECT_EQ(picture.raster().rgb(2, 2), 0xFFFFFFu) << "the background lies under the whole picture";
    EXPECT_EQ(picture.raster().rgb(30, 20), 0xFFFFFFu);

    // A view of the master pages draws the master spread alone.
    view().setShowsMasterPages(true);
    drawPicture(picture, false);
    drawDirectly(direct, {1});
    EXPECT_EQ(differing(picture.raster(), direct.raster()), 0);
    EXPECT_EQ(picture.raster().rgb(20, 20), 0xFFFFFFu);
    EXPECT_EQ(picture.raster().rgb(50, 52), kGrey);
}

TEST_F(LayoutViewPicture, AScrolledViewIsDrawnFromItsOrigin) {
    PortSetCurrent(port);
    PortSetOrigin(20, 10);
    MemoryCanvas picture(kWidth, kHeight), direct(kWidth, kHeight);
    drawPicture(picture, false);
    drawDirectly(direct, {2, 3});
    // The picture covers the port rectangle, so it lies in the target where the port's
    // local coordinates put it.
    SetWindowOrgEx(direct.dc, 0, 0, nullptr);
    EXPECT_EQ(picture.raster().rgb(25, 15), direct.raster().rgb(25, 15));
    EXPECT_EQ(picture.raster().rgb(19, 9), kGrey) << "outside the picture's box";
    EXPECT_EQ(port->portRect.left, 20);
}

TEST_F(LayoutViewPicture, NoLayoutViewNoPicture) {
    LayoutView* kept = doc().layoutView;
    doc().layoutView = nullptr;
    DocumentViewObject object(doc().documentId);
    EXPECT_EQ(object.findLayoutView(), nullptr);
    doc().layoutView = kept;
    EXPECT_NE(object.findLayoutView(), nullptr);
    DocumentViewObject closed(-5);
    EXPECT_EQ(closed.findLayoutView(), nullptr);
}

}  // namespace
