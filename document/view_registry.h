// The registry of layout views: it makes, owns and destroys every view. Views are handed
// to add-on modules as 32-bit handles: a slot number in the low 24 bits and the slot's
// generation in the high 8, so a destroyed view's handle never names the view that takes
// its slot or its address. One program-wide instance (`viewRegistry`). Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/document_index.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;

using ViewHandle = uint32_t;

class ViewRegistry {
public:
    ViewRegistry();
    ~ViewRegistry();
    ViewRegistry(const ViewRegistry&) = delete;
    ViewRegistry& operator=(const ViewRegistry&) = delete;

    // A view of no document or of the document given (registered, not announced).
    LayoutView* create(int32_t documentId, DocumentRecord* document = nullptr);
    LayoutView* adopt(std::unique_ptr<LayoutView> view);
    // Destroys a view that this registry made; any other pointer is ignored.
    void destroy(LayoutView* view);
    bool holds(const LayoutView* view) const;
    // The view's handle (0 for a view not held), and the view a handle names (null).
    ViewHandle handleOf(const LayoutView* view) const;
    LayoutView* find(ViewHandle handle) const;
    // Every view whose current item is the item shows none: called before an item is
    // destroyed, since a switch to a view's document makes its current item the program's.
    void forgetItem(const ItemObject* item);
    size_t size() const;
    // The views as they are now, for a visitor that may make or destroy views meanwhile.
    std::vector<LayoutView*> views() const;

private:
    struct Slot {
        std::unique_ptr<LayoutView> view;
        uint8_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

ViewRegistry& viewRegistry();

// Hooks raised to all modules: a view was made (688) and a view is about to go (689).
constexpr int16_t kHookViewCreated = 688;
constexpr int16_t kHookViewDestroyed = 689;

// Null for id -1 or an id of no open document; otherwise the view of that document,
// registered and announced (hook 688).
LayoutView* createLayoutView(ViewRegistry& registry, int32_t documentId);
// The view of a record being initialised (it need not be findable by id yet).
LayoutView* createLayoutViewOf(ViewRegistry& registry, DocumentRecord& record);
LayoutView* createLayoutViewCopy(ViewRegistry& registry, const LayoutView& source);
void announceLayoutView(ViewRegistry& registry, LayoutView* view);
// Raises hook 689, then destroys; nothing for null or a view not registered.
void destroyLayoutView(ViewRegistry& registry, LayoutView* view);
LayoutView* lookupLayoutView(ViewRegistry& registry, ViewHandle handle);
// The same in the program's registry.
LayoutView* lookupLayoutView(ViewHandle handle);
ViewHandle viewHandle(const LayoutView* view);

// The view that shows a document: the record's own for the scrap document and windowless
// ones; else the view a project window shows for it (null when that is not registered);
// else the record's own when the layout is hidden from its project window; else null.
LayoutView* layoutViewOfDocument(DocumentRecord* record);

// Add-on entries (error pair); views are named by handle.
int32_t apiLayoutViewOfDocumentId(DocumentId id, ViewHandle* out);
int32_t apiViewCurrentItem(ViewHandle view, ItemObject** out);
int32_t apiViewDocumentId(ViewHandle view, int32_t* out);
int32_t apiViewZoom(ViewHandle view, Fixed* out);
int32_t apiSetViewZoom(ViewHandle view, Fixed zoom);
int32_t apiViewWindowHandle(ViewHandle view, uint32_t* out);
