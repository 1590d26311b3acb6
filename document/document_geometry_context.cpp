/*
 * Answers geometry's questions at the moment they are asked, from the current document, the
 * display toggles and the tracing code. The one context object keeps no state of its own, so a
 * switch of document shows in the next answer without any notice to it.
 */
#include "document/document_geometry_context.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/startup_stage.h"
#include "geometry/geometry_context.h"
#include "pictures/mask_tracing.h"
#include "pictures/picture_silhouette.h"
#include "pictures/trace_progress.h"
#include "document/layout_view.h"
#include "document/display_toggles.h"

namespace {

class DocumentGeometryContext : public GeometryContext {
public:
    int16_t formatLevel() const override {
        const DocumentRecord* document = currentDocument();
        // Without a current document the level falls back to kExactFormatLevel.
        return document ? document->settings.formatRevision : kExactFormatLevel;
    }
    // Both tests must hold: a current document that exists while start-up is still running does
    // not count yet.
    bool followsDocument() const override { return startupStage > kStartupRunning && currentDocument() != nullptr; }
    Fixed viewScale() const override {
        const DocumentRecord* document = currentDocument();
        // A document may have no layout view; its scale is then kFixedOne, the same as with no
        // document.
        return document && document->layoutView ? document->layoutView->viewScale() : kFixedOne;
    }
    bool scalesAboutOrigin() const override { return displayToggle(0) != 0; }
    OSErr progressAndCancel(int32_t done, int32_t total) override { return traceProgressAndCancel(done, total); }
    int16_t cancelWord() const override { return traceCancelWord(); }
    void setCancelWord(int16_t word) override { setTraceCancelWord(word); }
    Handle traceBitmapOutline(Handle bitmap, Fixed tolerance, Fixed minimumSize, bool fitCurves,
                              bool keepInner) override {
        return traceBitmapMask(bitmap, tolerance, minimumSize, fitCurves, keepInner);
    }
    // The outline of what the item's picture draws; only its shape is asked for.
    Handle pictureItemOutline(ItemObject* item, uint16_t mode) override {
        RegionRef region = pictureSilhouette(item, mode);
        // Returns without disposing the region, because the handle handed back comes from it. A
        // region of another kind has no shape to give, so it is disposed here and the caller gets
        // null.
        if (region.kind == kRegionShape) return regionRefShape(region);
        disposeRegionRef(&region);
        return nullptr;
    }
};

}  // namespace

GeometryContext& documentGeometryContext() {
    // Built on the first call; later calls return the same object.
    static DocumentGeometryContext context;
    return context;
}
