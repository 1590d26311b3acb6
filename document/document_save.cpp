/*
 * Runs one save, through the installed saver if there is one and else through the document writer,
 * and marks the project clean only when the answer is 0.
 */
#include "document/document_save.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/modified_state.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/document_writer.h"

namespace {
ProjectSaver gSaver = nullptr;
}

ProjectSaver setProjectSaver(ProjectSaver saver) {
    ProjectSaver previous = gSaver;
    gSaver = saver;
    return previous;
}

int32_t saveProject(ProjectObject* project) {
    // A close asked for during the save waits until the project is marked clean.
    ProjectSaveHold hold(project);
    // An installed saver is also handed a null project.
    const int32_t error = gSaver ? gSaver(project) : project ? saveProjectAsCommanded(project) : kNoProjectSaver;
    if (error == 0 && project) project->setProjectModifiedState(kStateClean);
    return error;
}
