// The picture of a document's layout view: the view side that the picture renderer
// (fileformat/view_picture_renderer.h) asks, over the document table and the document's
// layout view, and the drawing of a spread's items into a render device. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "fileformat/view_picture_renderer.h"

class LayoutView;
class RenderDevice;
class SpreadRecord;

// How an item's box is drawn: text and other boxes on paper white, picture boxes in a
// light grey, each outlined one pixel wide.
constexpr RectStyle kItemBoxStyle{1, 0, 1, 1};
constexpr RectStyle kPictureBoxStyle{1, 0.15, 1, 1};

// Draws the boxes of a spread's items (chain order, each group's members after it) at the
// view's scale, in the view's local coordinates. Items without bounds draw nothing.
void drawSpreadItems(const SpreadRecord& spread, const LayoutView& view, RenderDevice& device);

// A document's view object: it finds the layout view of the document with its id, while
// that document is open and has one.
class DocumentViewObject : public PictureViewObject {
public:
    explicit DocumentViewObject(int32_t documentId);
    ~DocumentViewObject() override;
    PictureLayoutView* findLayoutView() override;

private:
    class Pages;
    int32_t documentId_;
    std::unique_ptr<Pages> pages_;
};
