#include "document/document_save_state.h"

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "fileformat/document_file.h"
#include "resources/document_lookups.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"

void setProjectFile(ProjectObject* project, DocumentFile* file) {
    if (!project || project->model.documentFile == file) return;
    delete project->model.documentFile;
    project->model.setDocumentFile(file);
}

void DocumentSaveState::replaceWriterObject(SaveAuxiliary* object) {
    if (object) auxiliary.reset(object);
}

void DocumentSaveState::attachSavedFile() {
    setProjectFile(project, savedFile);
    fileDetached = 0;
}

int16_t DocumentSaveState::discardSaveTarget(int16_t targetFileRef) {
    targetPending = 0;
    count = 0;
    // The file the project held was the one being saved over: it goes with the target.
    if (project && project->model.documentFile == savedFile) savedFile = nullptr;
    setProjectFile(project, nullptr);
    return FileSetLength(targetFileRef, 0);
}

int32_t documentIsWindowless(DocumentId documentId, uint8_t* result) {
    ApiCall call;
    if (documentId == -1) return call.fail(kApiNoObject);
    if (!result) return call.fail(kApiOutOfRange);
    *result = 0;
    if (documentId == 0) return 0;
    const DocumentRecord* record = documentById(documentTable(), documentId);
    if (!record) return call.fail(kApiNoObject);
    // A windowless document carries its stand-alone view state and is shown through its
    // own view.
    *result = record->standaloneView ? 1 : 0;
    return 0;
}
