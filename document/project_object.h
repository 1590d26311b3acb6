// A project: its layouts share the content model that it embeds. The project registry
// owns projects.
#pragma once

#include "document/document_model.h"

class UndoHistory;

class ProjectObject {
public:
    explicit ProjectObject(int32_t modelArgument = 0) : model(&undoHistory, modelArgument) {}
    virtual ~ProjectObject() = default;
    ProjectObject(const ProjectObject&) = delete;
    ProjectObject& operator=(const ProjectObject&) = delete;

    UndoHistory* undoHistory = nullptr;
    DocumentModel model;
};
