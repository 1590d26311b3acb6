// The registry of layout views: it makes, owns and destroys the view of every open
// layout. One program-wide instance (`viewRegistry`). Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ItemObject;
class LayoutView;

class ViewRegistry {
public:
    ViewRegistry();
    ~ViewRegistry();
    ViewRegistry(const ViewRegistry&) = delete;
    ViewRegistry& operator=(const ViewRegistry&) = delete;

    LayoutView* create(int32_t documentId);
    // Destroys a view that this registry made; any other pointer is ignored.
    void destroy(LayoutView* view);
    bool holds(const LayoutView* view) const;
    // Every view whose current item is the item shows none: called before an item is
    // destroyed, since a switch to a view's document makes its current item the program's.
    void forgetItem(const ItemObject* item);
    size_t size() const { return views_.size(); }
    // The views as they are now, for a visitor that may make or destroy views meanwhile.
    std::vector<LayoutView*> views() const;

private:
    std::vector<std::unique_ptr<LayoutView>> views_;
};

ViewRegistry& viewRegistry();
LayoutView* createLayoutView(ViewRegistry& registry, int32_t documentId);
void destroyLayoutView(ViewRegistry& registry, LayoutView* view);
