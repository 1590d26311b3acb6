/*
 * Finds a document's resource tables by its path and hands them to a callback. A project that is
 * already open lends its own tables, and nothing is opened or closed. Otherwise the file is
 * opened, and a local object whose destructor runs on each later exit closes it and makes the
 * earlier layout current again. A failure answers false with the reason in *why, and the callback
 * is not run.
 */
#include "document/open/document_file_tables.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/open/open_document_path.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "resources/resource_record_entries.h"

bool withDocumentFileTables(const std::string& path, const std::function<void(ResourceTables& tables)>& use,
                            std::string* why) {
    std::string ignored;
    // Later writes to *why then need no null check.
    if (!why) why = &ignored;
    if (ProjectObject* open = openProjectOfPath(path)) {
        int32_t projectId = -1;
        open->getProjectId(&projectId);
        ResourceTables* tables = resourceTablesOfProject(projectId);
        if (!tables) {
            *why = "the document has no resources";
            return false;
        }
        use(*tables);
        return true;
    }
    // Opening the file makes its layout current; closing it leaves none.
    DocumentRecord* const before = currentDocument();
    FileSpec file;
    int32_t projectId = -1;
    DocumentId documentId = -1;
    if (!openDocumentPath(path, &file, &projectId, &documentId, why)) return false;
    struct Close {
        int32_t projectId;
        DocumentId documentId;
        DocumentRecord* before;
        ~Close() {
            // Found again by id, as the callback may have changed what is open; when no project
            // answers to it, the document itself is closed.
            if (ProjectObject* project = projectRegistry ? projectRegistry->projectById(projectId) : nullptr) {
                projectRegistry->closeProject(project);
            } else {
                DocumentTable& table = documentTable();
                if (DocumentRecord* library = table.documentAtIndex(table.documentIndexOfId(documentId)))
                    table.closeDocument(library->documentIndex);
            }
            if (before && currentDocument() != before) setCurrentDocumentIndex(before->documentIndex);
        }
    } close{projectId, documentId, before};
    ResourceTables* tables = projectId != -1 ? resourceTablesOfProject(projectId) : resourceTablesOfDocument(documentId);
    if (!tables) {
        *why = "the document has no resources";
        return false;
    }
    use(*tables);
    return true;
}
