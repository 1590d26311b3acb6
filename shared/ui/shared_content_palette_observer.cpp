/*
 * Relays a manager's item changes to the palette's refresh callback and passes removals and
 * renames on to that manager. Attaching registers it with one manager at a time, and destruction
 * unregisters it.
 */
#include "shared/ui/shared_content_palette_observer.h"

namespace {
constexpr int16_t kNoManager = 4;
}

SharedContentPaletteObserver::SharedContentPaletteObserver(SharedContentManager* manager) { attach(manager); }

SharedContentPaletteObserver::~SharedContentPaletteObserver() {
    if (manager_) manager_->removeObserver(this);
}

// Leaves the old manager before taking the new one; null just detaches. No change is reported, so
// the caller refreshes the list itself.
void SharedContentPaletteObserver::attach(SharedContentManager* manager) {
    if (manager_) manager_->removeObserver(this);
    manager_ = manager;
    watched_.clear();
    if (!manager_) return;
    manager_->addObserver(this);
    for (const auto& [item, count] : manager_->items()) watched_.insert(item);
}

int16_t SharedContentPaletteObserver::removeItem(SharedContentItem* item) {
    return manager_ ? manager_->removeItem(item) : kNoManager;
}

int16_t SharedContentPaletteObserver::rename(SharedContentItem* item, const String& name) {
    return manager_ ? manager_->rename(item, name) : kNoManager;
}

bool SharedContentPaletteObserver::mayRemove(const SharedContentItem* item, bool interactive) const {
    return manager_ && manager_->mayRemove(item, interactive);
}

// The pointer is cleared before the report, so the refresh it triggers finds no manager and lists
// nothing, and the destructor later skips unregistering.
void SharedContentPaletteObserver::managerClosing() {
    manager_ = nullptr;
    watched_.clear();
    tellChanged();
}

void SharedContentPaletteObserver::itemAdded(SharedContentItem* item) {
    watched_.insert(item);
    tellChanged();
}

void SharedContentPaletteObserver::itemRemoved(SharedContentItem* item) {
    watched_.erase(item);
    tellChanged();
}

void SharedContentPaletteObserver::itemRenamed(SharedContentItem*, const String&) { tellChanged(); }
