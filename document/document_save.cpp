#include "document/document_save.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/modified_state.h"
#include "document/project_object.h"

namespace {
ProjectSaver gSaver = nullptr;
}

ProjectSaver setProjectSaver(ProjectSaver saver) {
    ProjectSaver previous = gSaver;
    gSaver = saver;
    return previous;
}

int32_t saveProject(ProjectObject* project) {
    if (!gSaver) return kNoProjectSaver;
    const int32_t error = gSaver(project);
    if (error == 0 && project) project->setProjectModifiedState(kStateClean);
    return error;
}

int32_t saveDocument(int32_t, int32_t, int32_t) {
    DocumentRecord* record = currentDocument();
    if (!record) return kNoProjectSaver;
    if (record->project) return saveProject(record->project);
    if (!gSaver) return kNoProjectSaver;
    const int32_t error = gSaver(nullptr);
    if (error == 0) setDocumentModifiedState(*record, kStateClean);
    return error;
}
