// The view of one layout window: the document it shows, its current item, its scale and
// its drawing port. The view registry (shell/view_registry.h) owns it.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ItemObject;
struct DrawingPort;

class LayoutView {
public:
    explicit LayoutView(int32_t documentId) : documentId_(documentId) {}
    virtual ~LayoutView();
    LayoutView(const LayoutView&) = delete;
    LayoutView& operator=(const LayoutView&) = delete;

    int32_t documentId() const { return documentId_; }
    ItemObject* currentItem() const { return currentItem_; }
    void setCurrentItem(ItemObject* item) { currentItem_ = item; }
    Fixed viewScale() const { return viewScale_; }
    void setViewScale(Fixed scale) { viewScale_ = scale; }
    DrawingPort* port() const { return port_; }
    void setPort(DrawingPort* port) { port_ = port; }

private:
    int32_t documentId_;
    ItemObject* currentItem_ = nullptr;
    Fixed viewScale_ = kFixedOne;
    DrawingPort* port_ = nullptr;  // the window's port; null while the view has no window
};

// The drawing port of the view's window.
inline DrawingPort* viewPort(const LayoutView* view) { return view ? view->port() : nullptr; }
