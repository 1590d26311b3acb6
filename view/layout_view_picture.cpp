#include "view/layout_view_picture.h"

#include <algorithm>

#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "fileformat/picture_device.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/item_queries.h"
#include "view/layout_view_geometry.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"

namespace {

DocumentRecord* openDocumentOfId(int32_t documentId) {
    if (!documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    const DocumentIndex slot = table.documentIndexOfId(documentId);
    return table.isValidDocumentIndex(slot) ? table.documentAtIndex(slot) : nullptr;
}

}  // namespace

// The layout view of an open document as the renderer sees it. The window origin is the
// origin of the view's port; the page drawn is kept here, so that the view's scroll
// position stays where the person put it.
class DocumentViewObject::Pages : public PictureLayoutView {
public:
    Pages(DocumentRecord& document, LayoutView& view) : document_(&document), view_(&view) {}
    bool shows(const DocumentRecord& document) const { return &document == document_ && document.layoutView == view_; }

    ViewOriginAndFlags getViewOriginAndFlags() const override { return viewOriginAndFlagsIn(*view_, view_->port()); }
    void setViewOriginAndFlags(const ViewOriginAndFlags& state) override {
        applyViewOriginAndFlags(*view_, view_->port(), state);
    }
    void setViewObjectPage(int16_t page) override { page_ = page; }

    DrawingPort* viewWindow() const override { return view_->port(); }
    // Every page of the kind the view shows.
    int16_t firstPageNumber() const override { return 1; }
    int16_t lastPageNumber() const override {
        const int32_t last = view_->showsMasterPages() ? masterPageCount(*document_) : documentPageCount(*document_);
        return int16_t(std::min<int32_t>(last, INT16_MAX));
    }
    // The document record keeps no single-page setting.
    uint8_t pageSettingFlags() const override { return 0; }
    void setViewPage(int16_t page) override { page_ = page; }
    void drawCurrentSpread(PictureDevice& device) override {
        const PageLocation at = locatePage(*document_, page_, false, view_->showsMasterPages());
        if (at.spread == kPageNotFound) return;
        if (const SpreadRecord* spread = viewSpreadRecord(view_, at.spread)) drawSpreadItems(*spread, *view_, device);
    }

private:
    DocumentRecord* document_;
    LayoutView* view_;
    int32_t page_ = 1;
};

DocumentViewObject::DocumentViewObject(int32_t documentId) : documentId_(documentId) {}
DocumentViewObject::~DocumentViewObject() = default;

PictureLayoutView* DocumentViewObject::findLayoutView() {
    DocumentRecord* document = openDocumentOfId(documentId_);
    if (!document || !document->layoutView) {
        pages_.reset();
        return nullptr;
    }
    if (!pages_ || !pages_->shows(*document)) pages_ = std::make_unique<Pages>(*document, *document->layoutView);
    return pages_.get();
}
