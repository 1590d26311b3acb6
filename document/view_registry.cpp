#include "document/view_registry.h"

#include <algorithm>

#include "document/layout_view.h"

LayoutView::~LayoutView() = default;

void spreadItemExtents(const SpreadRecord&, int32_t, int32_t, Fixed* first, Fixed* second) {
    *first = 0;
    *second = 0;
}

ViewRegistry::ViewRegistry() = default;
ViewRegistry::~ViewRegistry() = default;

LayoutView* ViewRegistry::create(int32_t documentId) {
    views_.push_back(std::make_unique<LayoutView>(documentId));
    return views_.back().get();
}

void ViewRegistry::destroy(LayoutView* view) {
    auto it = std::find_if(views_.begin(), views_.end(),
                           [view](const std::unique_ptr<LayoutView>& v) { return v.get() == view; });
    if (it != views_.end()) views_.erase(it);
}

bool ViewRegistry::holds(const LayoutView* view) const {
    return std::any_of(views_.begin(), views_.end(),
                       [view](const std::unique_ptr<LayoutView>& v) { return v.get() == view; });
}

std::vector<LayoutView*> ViewRegistry::views() const {
    std::vector<LayoutView*> out;
    out.reserve(views_.size());
    for (const std::unique_ptr<LayoutView>& v : views_) out.push_back(v.get());
    return out;
}

void ViewRegistry::forgetItem(const ItemObject* item) {
    if (!item) return;
    for (const std::unique_ptr<LayoutView>& view : views_)
        if (view->currentItem() == item) view->setCurrentItem(nullptr);
}

ViewRegistry& viewRegistry() {
    static ViewRegistry registry;
    return registry;
}

LayoutView* createLayoutView(ViewRegistry& registry, int32_t documentId) {
    return registry.create(documentId);
}

void destroyLayoutView(ViewRegistry& registry, LayoutView* view) { registry.destroy(view); }
