// The shared content palette's watch on the front project's manager: the items it knows,
// attached to one manager at a time, and the palette's requests passed on to that manager.
#pragma once

#include <functional>
#include <set>

#include "shared/shared_content_manager.h"

class SharedContentPaletteObserver : public SharedContentObserver {
public:
    // Attaches to the manager (none: watches nothing) and takes its items.
    explicit SharedContentPaletteObserver(SharedContentManager* manager);
    ~SharedContentPaletteObserver() override;
    SharedContentPaletteObserver(const SharedContentPaletteObserver&) = delete;
    SharedContentPaletteObserver& operator=(const SharedContentPaletteObserver&) = delete;

    // Leaves the manager it watches for another (or none).
    void attach(SharedContentManager* manager);
    SharedContentManager* manager() const { return manager_; }
    const std::set<SharedContentItem*>& watched() const { return watched_; }

    // Requests passed on: 4 without a manager.
    int16_t removeItem(SharedContentItem* item);
    int16_t rename(SharedContentItem* item, const String& name);
    bool mayRemove(const SharedContentItem* item, bool interactive) const;

    // Called after each change the manager tells (the palette refreshes).
    std::function<void()> changed;

    void managerClosing() override;
    void itemAdded(SharedContentItem* item) override;
    void itemRemoved(SharedContentItem* item) override;
    void itemRenamed(SharedContentItem* item, const String& oldName) override;

private:
    void tellChanged() {
        if (changed) changed();
    }
    SharedContentManager* manager_ = nullptr;
    std::set<SharedContentItem*> watched_;
};
