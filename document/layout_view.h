// What the document model keeps of the view of one layout: the document it shows, its
// current item, its scale and its drawing port; the window that shows it is the
// interface's. The view registry (document/view_registry.h) owns it.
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
    // The page at the view's scroll position, and whether it shows master pages.
    int32_t scrollPage() const { return scrollPage_; }
    void setScrollPage(int32_t page) { scrollPage_ = page; }
    bool showsMasterPages() const { return showsMasterPages_; }
    void setShowsMasterPages(bool on) { showsMasterPages_ = on; }
    // The two words of display flags the view draws by.
    uint16_t displayFlags() const { return displayFlags_; }
    uint16_t moreDisplayFlags() const { return moreDisplayFlags_; }
    void setDisplayFlags(uint16_t flags, uint16_t more) { displayFlags_ = flags, moreDisplayFlags_ = more; }

private:
    int32_t documentId_;
    ItemObject* currentItem_ = nullptr;
    Fixed viewScale_ = kFixedOne;
    DrawingPort* port_ = nullptr;  // the window's port; null while the view has no window
    int32_t scrollPage_ = 1;
    bool showsMasterPages_ = false;
    uint16_t displayFlags_ = 0, moreDisplayFlags_ = 0;
};

class SpreadRecord;
// The two extents of the items on a spread that the page-size limits follow (0 while
// items have no geometry of their own).
void spreadItemExtents(const SpreadRecord& spread, int32_t value, int32_t flag, Fixed* first,
                       Fixed* second);

// The drawing port of the view's window.
inline DrawingPort* viewPort(const LayoutView* view) { return view ? view->port() : nullptr; }
