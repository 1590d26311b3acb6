#include "document/open/open_document_path.h"

#include <filesystem>
#include <system_error>

#include "document/document_record.h"
#include "document/document_file_info.h"
#include "document/document_table.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/save_facts.h"
#include "toolbox/result_text.h"

namespace {
// Why an open failed, in words. The open answers paramErr before reading anything for
// what is no regular file; from a regular file the same code means a damaged one.
std::string openFailureText(OSErr err, const std::string& path) {
    std::error_code ignored;
    switch (err) {
    case paramErr:
        return std::filesystem::is_regular_file(path, ignored)
                   ? "the document file is damaged"
                   : "it is not a regular file (a folder, a device or a pipe)";
    case kBadHeaderCode: return "it is not a document file of format C or D";
    case eofErr: return "the document file is damaged";
    case kOtherByteOrderCode: return "the document is in the other byte order";
    case kCancelledCode: return "the open was cancelled";
    default: return ResultCodeText(err);
    }
}
}  // namespace

bool openDocumentPath(const std::string& path, FileSpec* file, int32_t* projectId, DocumentId* documentId,
                      std::string* why) {
    int32_t folder = 0;
    if (FileFolderId(path.c_str(), &folder) == noErr) {
        *why = "it is a folder, not a document";
        return false;
    }
    // A link to a file that is not there names no file either.
    std::error_code ignored;
    OSErr err = FilePathExists(path.c_str()) && std::filesystem::exists(path, ignored)
                    ? FileSpecFromPath(path.c_str(), file)
                    : OSErr(fnfErr);
    // A book is not opened yet, as the open command does not open one.
    uint16_t kind = 0;
    if (!err && FileSpecExists(*file) && readFileKindWord(*file, &kind) == noErr && kind == kBookFileKind) {
        *why = "it is a book, which the program does not open yet";
        return false;
    }
    // With every document slot taken the file is not read at all (a drop of many files
    // ends here rather than opening one past the table).
    if (!err && documentTableBuilt() && !documentTable().hasRoomForDocument()) {
        *why = "too many documents are open";
        return false;
    }
    if (!err) err = openDocument(file, 0, 0, 0, projectId, documentId, 0);
    if (err) *why = openFailureText(err, path);
    return err == noErr;
}

ProjectObject* openProjectFile(const std::string& path, std::string* why) {
    FileSpec file;
    int32_t projectId = -1;
    DocumentId documentId = -1;
    if (!openDocumentPath(path, &file, &projectId, &documentId, why)) return nullptr;
    if (ProjectObject* project = projectRegistry ? projectRegistry->projectById(projectId) : nullptr) return project;
    DocumentTable& table = documentTable();
    if (DocumentRecord* library = table.documentAtIndex(table.documentIndexOfId(documentId)))
        table.closeDocument(library->documentIndex);
    *why = "it is a library, not a project, and has no window";
    return nullptr;
}

ProjectObject* openProjectOfPath(const std::string& path) {
    if (!projectRegistry) return nullptr;
    for (ProjectObject* project = projectRegistry->firstProject(); project;
         project = projectRegistry->projectAfter(project)) {
        const std::string file = projectFilePath(*project);
        std::error_code failed;
        if (!file.empty() && std::filesystem::equivalent(file, path, failed) && !failed) return project;
    }
    return nullptr;
}
