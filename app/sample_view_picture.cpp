/*
 * Measures how far a layout's items reach and records its pages into a metafile through the
 * layout's own view. The fitting function turns that reach and a box size into a scale, which the
 * recording function accepts as its picture scale. Recording borrows the view: its scale and
 * master page setting are saved, changed and put back, and an off-screen port is attached only
 * while the renderer runs.
 */
#include "app/sample_view_picture.h"

#include <algorithm>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "fileformat/picture_device.h"
#include "fileformat/view_picture_renderer.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "document/layout_view.h"
#include "view/layout_view_picture.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"

namespace {

int32_t roundUpToPoint(Fixed f) { return (f + 0xFFFF) >> 16; }

// An off-screen port the layout view draws through while its pages are recorded; the
// view has no window of its own here.
class ViewPortScope {
public:
    ViewPortScope(LayoutView& view, int32_t width, int32_t height) : view_(view) {
        dc_ = CreateCompatibleDC(0);
        bitmap_ = CreateCompatibleBitmap(0, width, height);
        // An early return leaves port_ null, so ready() is false; the destructor still frees
        // whichever handle was made.
        if (!dc_ || !bitmap_) return;
        oldBitmap_ = SelectObject(dc_, bitmap_);
        port_ = PortNew(dc_);
        if (port_) view_.setPort(port_);
    }
    ~ViewPortScope() {
        if (port_) {
            // The view lets go of the port before it is disposed, so it never holds a dangling
            // pointer.
            view_.setPort(nullptr);
            PortDispose(port_);
        }
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        if (dc_ && oldBitmap_) SelectObject(dc_, oldBitmap_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    ViewPortScope(const ViewPortScope&) = delete;
    ViewPortScope& operator=(const ViewPortScope&) = delete;
    bool ready() const { return port_ != nullptr; }

private:
    LayoutView& view_;
    HDC dc_ = 0;
    HBITMAP bitmap_ = 0;
    HGDIOBJ oldBitmap_ = 0;
    DrawingPort* port_ = nullptr;
};

}  // namespace

namespace {

// The farthest right and bottom edge of any item of the layout's spreads.
bool layoutItemExtent(const DocumentRecord& layout, Fixed* right, Fixed* bottom) {
    *right = 0, *bottom = 0;
    // Spreads count from 1, and the first null record ends the walk.
    for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(layout, s); ++s)
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            FixedRect b;
            itemBounds(*item, &b);
            *right = std::max(*right, b.right);
            *bottom = std::max(*bottom, b.bottom);
        }
    // Both edges start at 0, so a layout whose items all lie left of or above the origin counts as
    // having no extent.
    return *right > 0 && *bottom > 0;
}

}  // namespace

Fixed layoutPictureScaleToFit(const DocumentRecord& layout, int32_t width, int32_t height) {
    Fixed right = 0, bottom = 0;
    if (width <= 0 || height <= 0 || !layoutItemExtent(layout, &right, &bottom)) return 0;
    const double w = (right + layout.settings.spreadMargin) / 65536.0;
    const double h = (bottom + layout.settings.spreadMargin) / 65536.0;
    // The tighter side decides, and 1.0 prevents enlarging: 1224 points across into a width of 612
    // gives 0.5, returned as 0x8000 if the height allows it.
    const double fit = std::min({1.0, width / w, height / h});
    // At least 1, because 0 is the answer for no fit and recordLayoutPicture refuses it.
    return std::max<Fixed>(1, static_cast<Fixed>(fit * 65536.0));
}

bool recordLayoutPicture(DocumentRecord& layout, RecordedLayoutPicture* out, Fixed pictureScale) {
    LayoutView* view = layout.layoutView;
    if (!view || pictureScale <= 0) return false;
    // The spreads lie over one another in the view's coordinates: the picture covers the
    // farthest item of any of them.
    Fixed right = 0, bottom = 0;
    if (!layoutItemExtent(layout, &right, &bottom)) return false;
    // These sizes serve the off-screen bitmap only; the reported size comes from the finished
    // picture's bounds.
    const int32_t width = roundUpToPoint(FixedMultiply(right + layout.settings.spreadMargin, pictureScale));
    const int32_t height = roundUpToPoint(FixedMultiply(bottom + layout.settings.spreadMargin, pictureScale));

    const Fixed scale = view->viewScale();
    const bool masters = view->showsMasterPages();
    view->setViewScale(pictureScale);
    view->setShowsMasterPages(false);
    std::unique_ptr<RecordedPicture> picture;
    {
        // Declared before the renderer, so it is destroyed after it and the port outlasts the
        // recording.
        ViewPortScope port(*view, width, height);
        if (port.ready()) {
            DocumentViewObject viewObject(layout.documentId);
            // Recording alone: the renderer draws into no target.
            ViewPictureRenderer renderer(nullptr, &viewObject);
            picture = renderer.recordPages(nullptr);
        }
    }
    // Restored before the result is tested, so a failed recording also leaves the view's settings
    // as they were.
    view->setViewScale(scale);
    view->setShowsMasterPages(masters);
    if (!picture) return false;
    out->metafile = std::move(picture->metafile);
    out->pages = documentPageCount(layout);
    out->width = static_cast<int32_t>(picture->bounds.width());
    out->height = static_cast<int32_t>(picture->bounds.height());
    return true;
}
