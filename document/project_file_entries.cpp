#include "document/project_file_entries.h"

#include <cstring>
#include <memory>
#include <new>

#include "document/document_file_io.h"
#include "document/document_record.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"

namespace {

// The first block of a new file's directory.
constexpr int32_t kDirectoryFirstBlock = 2;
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

// Runs a step of the writer: its result, or the code of what it threw.
template <class Step>
int16_t writerResult(Step step) {
    try {
        step();
        return noErr;
    } catch (const ApiError& e) {
        return static_cast<int16_t>(e.code());
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

}  // namespace

bool isValidFileSpec(Handle fileSpec) {
    std::string path;
    if (!pathOf(fileSpec, &path) || path.size() >= kFileSpecPathLimit) return false;
    FileSpec normalised;
    if (FileSpecFromPath(path.c_str(), &normalised) != noErr) return false;
    char full[kFilePathMax] = {};
    if (FileSpecToPath(normalised, full) != noErr) return false;
    return std::strlen(full) < kFileSpecNormalisedLimit;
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
    const std::string path = fileSpecPath(given);
    int16_t ref = 0;
    int16_t result = FileOpenPath(path.c_str(), true, &ref);
    if (result == noErr) {
        result = FileSetLength(ref, 0);
        if (result == noErr) {
            result = writerResult([&] {
                BlockDocumentFile file(nullptr, ref, false, newFormatHandler(char(kLayoutFileVersion)),
                                       kDirectoryFirstBlock, kLittleEndianOrder);
                writeLayoutFile(*layout, file, kLayoutFileVersion);
            });
        }
        if (result == noErr) result = FileFlush(ref);
        const OSErr closed = FileClose(ref);
        if (result == noErr) result = closed;
    }
    setLastError(errorCodeOfResult(result));
    return lastErrorCode();
}

int32_t saveProjectToHandle(int32_t projectId, Handle* out, uint8_t version) {
    ApiCall call;
    ProjectObject* project = projectId == -1 ? nullptr : openProjectOfId(projectId);
    DocumentRecord* layout = project ? project->firstLayoutOfProject() : nullptr;
    if (!layout) return call.fail(kApiNoObject);
    if (!out || !*out) return call.fail(kApiOutOfRange);
    if (version < kOldestWrittenVersion) return call.fail(kApiMissingArgument1);
    // A file image in memory: the handle holds the whole file when the writer is done.
    const Handle image = *out;
    HandleSetSize(image, 0);
    std::unique_ptr<FormatHandler> handler = newFormatHandler(static_cast<char>(version));
    if (!handler) return call.fail(kApiMissingArgument1);  // a letter the writer does not know
    const int16_t result = writerResult([&] {
        BlockDocumentFile file(nullptr, image, false, std::move(handler), kDirectoryFirstBlock, kLittleEndianOrder);
        writeLayoutFile(*layout, file, version);
        if (OSErr err = file.flush()) throw FileError(err, __FILE__, __LINE__);
    });
    setLastError(errorCodeOfResult(result));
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
