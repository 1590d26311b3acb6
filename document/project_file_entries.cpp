#include "document/project_file_entries.h"

#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "document/document_file_info.h"
#include "document/document_file_io.h"
#include "document/document_record.h"
#include "document/layout_creation.h"
#include "document/layout_set.h"
#include "document/open/document_file_job.h"
#include "document/open/open_document.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/document_writer.h"
#include "document/save/save_entries.h"
#include "document/save/save_facts.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"

namespace {

// The version letter that saving a single layout writes.
constexpr uint8_t kLayoutFileVersion = 'D';

const FileSpecHeader* headerOf(Handle fileSpec) {
    if (!fileSpec || HandleSize(fileSpec) < static_cast<int32_t>(sizeof(FileSpecHeader))) return nullptr;
    return HandleAs<FileSpecHeader>(fileSpec);
}

// The path bytes after the header, when they end within the handle.
bool pathOf(Handle fileSpec, std::string* out) {
    if (!headerOf(fileSpec)) return false;
    const char* path = reinterpret_cast<const char*>(*fileSpec) + sizeof(FileSpecHeader);
    const size_t room = static_cast<size_t>(HandleSize(fileSpec)) - sizeof(FileSpecHeader);
    const void* end = std::memchr(path, 0, room);
    if (!end) return false;
    out->assign(path, static_cast<const char*>(end));
    return true;
}

bool kindAccepted(Handle fileSpec) {
    const FileSpecHeader* h = headerOf(fileSpec);
    return h && (h->kind == 0 || h->kind == 1);
}

// The full path the file layer makes of a path; false when it makes none.
bool normalisedPath(const std::string& path, std::string* out) {
    FileSpec location;
    if (FileSpecFromPath(path.c_str(), &location) != noErr) return false;
    char full[kFilePathMax] = {};
    if (FileSpecToPath(location, full) != noErr) return false;
    out->assign(full);
    return true;
}

// Whether an open project reads from the file: writing it anew beside the project's own
// open file would pull its blocks from under it, so only the project's own save may.
bool heldByProject(const std::string& path, const ProjectObject* project) {
    std::string wanted, held;
    if (!project->model.documentFile || !normalisedPath(path, &wanted)) return false;
    return normalisedPath(project->model.documentFile->fileSpec(), &held) && held == wanted;
}

// The writer's saving of chosen layouts of one project as a project file: into a
// temporary beside the file that replaces it only when whole (document/save/), so a failed
// write never leaves the file cut short. A file another project has open is busy (-47).
int16_t saveLayoutSet(const LayoutSet& set, const std::string& path, uint8_t version) {
    if (set.empty()) return paramErr;
    for (DocumentRecord* layout : set)
        if (!layout || layout->project != set.front()->project) return paramErr;
    return saveLayoutsToPath(std::vector<DocumentRecord*>(set.begin(), set.end()), path, version);
}

// The end of a save: the writer's result in the result out, converted in the error pair.
int32_t finishSave(int16_t result, int16_t* resultOut) {
    if (resultOut) *resultOut = result;
    setLastError(errorCodeOfResult(result));
    return lastErrorCode();
}

ProjectObject* projectWithLayouts(int32_t projectId) {
    ProjectObject* project = projectId == -1 ? nullptr : openProjectOfId(projectId);
    return project && project->firstLayoutOfProject() ? project : nullptr;
}

// The version letter of the variable arguments, passed as a promoted byte.
uint8_t versionArgument(va_list& args) { return static_cast<uint8_t>(va_arg(args, int)); }

// The variable arguments of the project saves: a file location, the version letter and
// the result out.
struct SaveArguments {
    const Handle* fileSpec;
    uint8_t version;
    int16_t* resultOut;
};
SaveArguments saveArgumentsOf(va_list& args) {
    SaveArguments a{};
    a.fileSpec = va_arg(args, const Handle*);
    a.version = versionArgument(args);
    a.resultOut = va_arg(args, int16_t*);
    return a;
}

// The file services' comparison with a project's linked file: B = the linked file and
// *first = 1 when A names that same file; -43 when the linked file is not there.
int16_t compareWithLinkedFile(const std::string& linked, const FileSpec& a, FileSpec* b, uint8_t* first) {
    std::string linkedPath, given;
    FileSpec linkedFile;
    if (!normalisedPath(linked, &linkedPath) || FileSpecFromPath(linkedPath.c_str(), &linkedFile) != noErr ||
        !FileSpecExists(linkedFile))
        return fnfErr;
    char path[kFilePathMax] = {};
    *first = FileSpecToPath(a, path) == noErr && normalisedPath(path, &given) && given == linkedPath;
    *b = linkedFile;
    return noErr;
}

bool fileGiven(const FileSpec* file) { return file && FileSpecExists(*file); }

// Reads a file's header; a file too short for one reads as all zeros.
OSErr readFileHeader(const FileSpec& file, DocumentFileHeader* header) {
    *header = DocumentFileHeader{};
    int16_t ref = 0;
    if (OSErr err = FileOpenSpec(file, kFilePermissionRead, &ref, nullptr)) return err;
    int32_t count = sizeof *header;
    OSErr err = FileReadAt(ref, 0, &count, header);
    if (err == eofErr || count != static_cast<int32_t>(sizeof *header)) {
        *header = DocumentFileHeader{};
        err = noErr;
    }
    FileClose(ref);
    return err;
}

}  // namespace

bool isValidFileSpec(Handle fileSpec) {
    std::string path, full;
    if (!pathOf(fileSpec, &path) || path.size() >= kFileSpecPathLimit) return false;
    return normalisedPath(path, &full) && full.size() < kFileSpecNormalisedLimit;
}

std::string fileSpecPath(Handle fileSpec) {
    std::string path;
    return isValidFileSpec(fileSpec) && pathOf(fileSpec, &path) ? path : std::string();
}

int32_t errorCodeOfResult(int16_t result) { return errorCodeOfStatus(result); }

int32_t saveLayoutAs(DocumentId id, const Handle* fileSpec) {
    ApiCall call;
    DocumentRecord* layout = layoutRecordOfId(id);
    if (!layout || layout->documentIndex == scrapDocumentIndex || !layout->project) return call.fail(kApiNoObject);
    const Handle given = fileSpec ? *fileSpec : Handle();
    if (!isValidFileSpec(given) || !kindAccepted(given)) return call.fail(kApiOutOfRange);
    return finishSave(saveLayoutSet({layout}, fileSpecPath(given), kLayoutFileVersion), nullptr);
}

int32_t saveLayoutsAs(int32_t projectId, ...) {
    ApiCall call;
    va_list args;
    va_start(args, projectId);
    const Handle* fileSpec = va_arg(args, const Handle*);
    // A handle goes through the argument list as its 32-bit reference.
    const Handle ids = Handle::fromRef(va_arg(args, uint32_t));
    const uint8_t version = versionArgument(args);
    auto* resultOut = va_arg(args, int16_t*);
    va_end(args);
    ProjectObject* project = projectWithLayouts(projectId);
    if (!project) return call.fail(kApiNoObject);
    const Handle given = fileSpec ? *fileSpec : Handle();
    if (!isValidFileSpec(given)) return call.fail(kApiOutOfRange);
    if (!ids) return call.fail(kApiMissingArgument1);
    if (version < kOldestWrittenVersion) return call.fail(kApiMissingArgument2);
    if (!kindAccepted(given)) return call.fail(kApiOutOfRange);
    const LayoutSet set = layoutSetFromIds(ids);
    if (set.empty() || set.front()->project != project) return call.fail(kApiMissingArgument1);
    return finishSave(saveLayoutSet(set, fileSpecPath(given), version), resultOut);
}

int32_t saveIncludedLayoutsAs(int32_t projectId, ...) {
    ApiCall call;
    va_list args;
    va_start(args, projectId);
    const auto [fileSpec, version, resultOut] = saveArgumentsOf(args);
    va_end(args);
    if (!isValidFileSpec(fileSpec ? *fileSpec : Handle())) return call.fail(kApiOutOfRange);
    if (version < kOldestWrittenVersion) return call.fail(kApiMissingArgument1);
    ProjectObject* project = projectId == -1 ? nullptr : openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    Handle ids = layoutIdsOfSet(includedLayoutsOfProject(project));
    if (!ids) return call.fail(kApiStorageFailure);
    const int32_t result = saveLayoutsAs(projectId, fileSpec, ids.ref(), int{version}, resultOut);
    HandleDispose(ids);
    return result;
}

int32_t saveProjectById(int32_t projectId, ...) {
    ApiCall call;
    va_list args;
    va_start(args, projectId);
    const auto [fileSpec, version, resultOut] = saveArgumentsOf(args);
    va_end(args);
    ProjectObject* project = projectWithLayouts(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (fileSpec && !isValidFileSpec(*fileSpec)) return call.fail(kApiOutOfRange);
    if (version < kOldestWrittenVersion) return call.fail(kApiMissingArgument1);
    if (fileSpec && !kindAccepted(*fileSpec)) return call.fail(kApiOutOfRange);
    if (version == kOldestWrittenVersion) return saveIncludedLayoutsAs(projectId, fileSpec, int{version}, resultOut);

    // The whole project, at the location or in the project's own file.
    const std::string path = fileSpec ? fileSpecPath(*fileSpec)
                             : project->model.documentFile ? project->model.documentFile->fileSpec()
                                                           : std::string();
    if (path.empty()) return call.fail(kApiOutOfRange);
    int16_t result = 0;
    if (!newFormatHandler(static_cast<char>(version))) {
        result = paramErr;  // the writer knows 'C' and 'D' only
    } else if (!fileSpec || heldByProject(path, project)) {
        // A save in place goes through the open file: the installed saver's work.
        result = static_cast<int16_t>(saveProject(project));
    } else {
        result = saveLayoutSet(project->layoutRecords(), path, version);
    }
    return finishSave(result, resultOut);
}

int32_t saveProjectToHandle(int32_t projectId, Handle* out, uint8_t version) {
    ApiCall call;
    ProjectObject* project = projectWithLayouts(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (!out || !*out) return call.fail(kApiOutOfRange);
    if (version < kOldestWrittenVersion) return call.fail(kApiMissingArgument1);
    if (!newFormatHandler(static_cast<char>(version))) return call.fail(kApiMissingArgument1);  // a letter the writer does not know
    // A file image in memory: the handle holds the whole file when the writer is done.
    const int16_t result = saveStepResult([&] { DocumentWriter().saveProjectVersionToHandle(project, *out, version); });
    setLastError(errorCodeOfResult(result));
    return lastErrorCode();
}

int32_t appendLayoutsToProject(int32_t sourceId, int32_t targetId, Handle ids, int32_t) {
    ApiCall call;
    if (sourceId == -1) return call.fail(kApiNoObject);
    if (targetId == -1) return call.fail(kApiOutOfRange);
    // Every id must be a layout of the source, each named once.
    const LayoutSet list = layoutSetFromIds(ids);
    const size_t given = ids && HandleIsValid(ids) ? static_cast<size_t>(HandleSize(ids) / 4) : 0;
    if (list.empty() || list.size() != given || list.front()->project->projectId != sourceId)
        return call.fail(kApiMissingArgument1);
    ProjectObject* source = openProjectOfId(sourceId);
    if (!source) return call.fail(kApiNoObject);
    ProjectObject* target = openProjectOfId(targetId);
    if (!target) return call.fail(kApiOutOfRange);
    if (!target->isProjectFree()) return call.fail(kApiLocked);
    // The target's modules may refuse to have layouts added.
    if (!target->mayChangeProject(true)) {
        setLastError(kApiStorageFailure);
        return lastErrorCode();
    }
    int32_t result = 0;
    const int16_t thrown = saveStepResult([&] {
        for (DocumentRecord* layout : list) {
            DocumentId made = -1;
            result = copyLayoutToProject(target, *layout, &made);
            if (result != 0) break;
        }
    });
    if (thrown != noErr) result = errorCodeOfResult(thrown);
    setLastError(result);
    return result;
}

int32_t openProjectFile(const FileSpec* file, int32_t, int32_t) {
    ApiCall call;
    if (!fileGiven(file)) return call.fail(kApiNoObject);
    // The document open service, as the user opens a file; the project's id stays its own.
    int32_t projectId = -1;
    setLastError(errorCodeOfStatus(openDocument(file, 0, 0, 0, &projectId, nullptr, 0)));
    return lastErrorCode();
}

int32_t saveFileOfKind(const FileSpec* folder, int32_t, uint32_t suffix, StringRef name, int32_t, int32_t) {
    ApiCall call;
    if (!folder) return call.fail(kApiNoObject);
    if (std::find(std::begin(kSavedFileSuffixes), std::end(kSavedFileSuffixes), suffix) == std::end(kSavedFileSuffixes))
        return call.fail(kApiMissingArgument1);
    const String* text = name ? String::fromRef(name) : nullptr;
    if (!text) return call.fail(kApiMissingArgument2);
    // The save service saves the current document there as Save As does.
    setLastError(errorCodeOfStatus(saveDocumentAsKind(*folder, suffix, text->str())));
    return lastErrorCode();
}

int32_t getFileLayoutValue(const FileSpec* file, int32_t, int32_t* out) {
    ApiCall call;
    if (!fileGiven(file)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = 0;
    DocumentFileHeader header;
    if (OSErr err = readFileHeader(*file, &header)) {
        setLastError(err);
        return lastErrorCode();
    }
    const int16_t version = headerFieldValue(header.versionCode, header.byteOrder);
    if (header.signature != kDocumentSignature || version <= 'B') {
        setLastError(kApiNoObject, kNotAProjectFile);
        return lastErrorCode();
    }
    // The header that the program writes holds no layout table: no index lies within it,
    // and the value stays 0 (as it does for a library).
    return lastErrorCode();
}

int32_t checkProjectFile(int32_t projectId, ...) {
    ApiCall call;
    va_list args;
    va_start(args, projectId);
    const auto* fileA = va_arg(args, const FileSpec*);
    auto* fileB = va_arg(args, FileSpec*);
    auto* first = va_arg(args, uint8_t*);
    auto* second = va_arg(args, uint8_t*);
    auto* third = va_arg(args, uint8_t*);
    va_end(args);
    ProjectObject* project = openProjectOfId(projectId);
    if (!project) return call.fail(kApiNoObject);
    if (!fileA) return call.fail(kApiOutOfRange);
    if (!fileB) return call.fail(kApiMissingArgument1);
    if (!first) return call.fail(kApiMissingArgument2);
    if (!second) return call.fail(8);
    if (!third) return call.fail(9);
    *first = *third = 0;
    const std::string linked = project->model.documentFile ? project->model.documentFile->linkedFileSpec() : std::string();
    *second = linked.empty() ? 0 : 1;
    if (!linked.empty()) {
        if (const int16_t err = compareWithLinkedFile(linked, *fileA, fileB, first)) {
            setLastError(kApiStorageFailure, err);
            return lastErrorCode();
        }
        // Whether the linked file holds the project as it is: every layout stored unchanged
        // and none waiting for a file of its own.
        const std::vector<DocumentRecord*> layouts = project->layoutRecords();
        *third = std::none_of(layouts.begin(), layouts.end(), [](const DocumentRecord* l) {
            return l->modifiedState != 0 || l->saveFacts.freshFile;
        });
        return lastErrorCode();
    }
    const int32_t result = project->projectFileSpec(fileB);
    if (result == 0) *first = 1;
    return result;
}

int32_t getFileType(const FileSpec* file, uint8_t* found, FourCharCode* type) {
    ApiCall call;
    if (!fileGiven(file)) return call.fail(kApiNoObject);
    if (!found) return call.fail(kApiOutOfRange);
    if (!type) return call.fail(kApiMissingArgument1);
    *found = 0;
    *type = 0;
    DocumentFileHeader header;
    if (OSErr err = readFileHeader(*file, &header)) {
        setLastError(errorCodeOfResult(err));
        return lastErrorCode();
    }
    FileKindWord kind = static_cast<FileKindWord>(headerFieldValue(static_cast<int16_t>(header.fileKind), header.byteOrder));
    if (kind != 0 && mapFileKind(&kind, nullptr, type)) *found = 1;
    return lastErrorCode();
}

int32_t unsupportedEntryA(void* a, int32_t, void* c) {
    auto refuse = [](int32_t code) {
        setLastError(code);
        reportApiError();
        return code;
    };
    if (!a) return refuse(kApiNoObject);
    if (!c) return refuse(kApiMissingArgument1);
    return errorCodeOfStatus(apiStatusNotReady);
}

int32_t unsupportedEntryB() { return errorCodeOfStatus(apiStatusNotReady); }

int32_t unsupportedEntryC() { return kApiStorageFailure; }
