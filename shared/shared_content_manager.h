// The store of a project's shared content: items whose content several boxes share. The
// project owns it.
#pragma once

#include <set>

#include "document/modified_history.h"

class ItemObject;
class ProjectObject;

class SharedContentManager {
public:
    explicit SharedContentManager(ProjectObject* project) : project_(project) {}
    virtual ~SharedContentManager() = default;
    SharedContentManager(const SharedContentManager&) = delete;
    SharedContentManager& operator=(const SharedContentManager&) = delete;

    ChangeState changeState;

    // The project releases its contents.
    void clear() { entries_.clear(); }
    void bindProject(ProjectObject* project) { project_ = project; }
    void unbindProject() { project_ = nullptr; }
    ProjectObject* project() const { return project_; }
    void addEntry(const ItemObject* item) { entries_.insert(item); }
    bool holdsEntryFor(const ItemObject* item) const { return entries_.count(item) != 0; }

private:
    ProjectObject* project_;
    std::set<const ItemObject*> entries_;
};
