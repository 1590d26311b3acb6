// The picture of a document's layout view: the view side that the picture renderer
// (fileformat/view_picture_renderer.h) asks, over the document table and the document's
// layout view; it draws each spread's items through items/item_box_drawing.h. Window
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "fileformat/view_picture_renderer.h"
#include "items/item_box_drawing.h"

class LayoutView;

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
