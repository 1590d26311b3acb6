/*
 * Makes, reads, changes and disposes of output requests on behalf of modules, and hands them on
 * with a document through hooks. The entries open an ApiCall, check their arguments in a fixed
 * order and fail with a code before they change anything. A request made by apiNewOutputRequest
 * lives until apiDisposeOutputRequest, with its object reference as the only handle the caller
 * gets; apiRunOutputJob uses one on the stack for a single run. A name used twice or a file that
 * cannot be resolved leaves as an exception, not as a result code.
 */
#include "output/output_requests.h"

#include "items/line_frame_geometry.h"
#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/output_settings_part.h"
#include "toolbox/api_error.h"

namespace {

// The unit reported in an OutputError; it has the value of kOutputRequestKind, which marks object
// references instead.
constexpr int32_t kUnitOutputRequest = 0x4F524551;  // 'OREQ'

void raiseRequestHook(int16_t hook, uint32_t value, int32_t documentId) {
    if (countHookHandlers(hook) <= 0) return;
    OutputRequestHookBlock block;
    block.request = value;
    block.document = documentId;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

// The id -1 is refused before any document is looked up.
bool knownDocument(int32_t documentId) { return documentId != -1 && openDocumentRecord(documentId) != nullptr; }

// A copy of a file the file layer can resolve; else ApiError with its code at the position.
FileSpec checkedCopy(const FileSpec& file, int32_t position) {
    char path[kFilePathMax];
    // The path itself is thrown away: converting is the test. The position comes from the caller,
    // so the error tells a failed copy out of a request from a refused new file.
    if (const int32_t code = FileSpecToPath(file, path); code != noErr) throw ApiError(code, __FILE__, position, nullptr);
    return file;
}

}  // namespace

OutputRequest::~OutputRequest() {
    // objectOf only lends a pointer; an object leaves the request's ownership through
    // detachObject, and the rest are deleted here.
    for (auto& [name, object] : objects_) delete object;
}

OutputSettingsPart* OutputRequest::objectOf(const std::string& name) const {
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second;
}

void OutputRequest::attachObject(const std::string& name, OutputSettingsPart* object) {
    // Thrown before the object is stored, so the caller still owns it after a refusal.
    if (objects_.count(name)) throw OutputError(kOutputNotAccepted, kUnitOutputHandle, __LINE__, 0);
    objects_.emplace(name, object);
}

OutputSettingsPart* OutputRequest::detachObject(const std::string& name) {
    auto it = objects_.find(name);
    if (it == objects_.end()) return nullptr;
    OutputSettingsPart* object = it->second;
    // Erased before it is handed over, or the destructor would delete an object that now belongs
    // to the caller.
    objects_.erase(it);
    return object;
}

void OutputRequest::copyFile(std::optional<FileSpec>* out) const {
    if (!out) return;
    // Emptied first, so neither a request without a file nor a failed check leaves an earlier
    // value in *out.
    out->reset();
    if (file) *out = checkedCopy(*file, kRequestFileCopyPosition);
}

void OutputRequest::setFile(const FileSpec* given) {
    // The checked copy is complete before file is touched, which is what preserves the old file
    // when the check throws. A null argument leaves the copy empty and so clears the file.
    std::optional<FileSpec> copy;
    if (given) copy = checkedCopy(*given, kRequestFileSetPosition);
    file = std::move(copy);
}

OutputRequest* outputRequestOf(ObjectRef request) {
    // Asking for the kind is what makes the cast valid: a reference to another sort of object
    // comes back as null.
    return static_cast<OutputRequest*>(ObjectFromRefOfKind(request, kOutputRequestKind));
}

namespace {

// The reading and changing entries: 4 without a request, 5 without an out.
template <class T, class Read>
int32_t readRequest(ObjectRef ref, T* out, Read read) {
    ApiCall call;
    const OutputRequest* request = outputRequestOf(ref);
    // The request is tested before the out pointer, so a call lacking both answers 4; *out is not
    // written on either failure.
    if (!request) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = read(*request);
    return 0;
}

template <class Change>
int32_t changeRequest(ObjectRef ref, Change change) {
    ApiCall call;
    OutputRequest* request = outputRequestOf(ref);
    if (!request) return call.fail(kApiNoObject);
    change(*request);
    return 0;
}

}  // namespace

int32_t apiNewOutputRequest(int32_t code, ObjectRef* out) {
    ApiCall call;
    if (code == 0) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    auto request = std::make_unique<OutputRequest>(uint32_t(code));
    const ObjectRef ref = ObjectRefOf(request.get(), kOutputRequestKind);
    // Until a reference exists the unique_ptr still owns the request and deletes it on this
    // return; release comes only after the check.
    if (ref == 0) return call.fail(kApiNoObject);
    request.release();
    *out = ref;
    // Raised after *out is set, when the reference already resolves, so handlers can attach their
    // settings objects to the request.
    raiseRequestHook(kHookOutputRequestMade, ref, 0);
    return 0;
}

int32_t apiOutputRequestCode(ObjectRef ref, int32_t* out) {
    return readRequest(ref, out, [](const OutputRequest& r) { return r.code; });
}

int32_t apiOutputRequestFlags(ObjectRef ref, uint32_t* out) {
    return readRequest(ref, out, [](const OutputRequest& r) { return r.flags; });
}

int32_t apiSetOutputRequestFlags(ObjectRef ref, uint32_t flags) {
    return changeRequest(ref, [flags](OutputRequest& r) { r.flags = flags; });
}

int32_t apiOutputRequestValue(ObjectRef ref, StringRef name, int32_t* out) {
    ApiCall call;
    const OutputRequest* request = outputRequestOf(ref);
    if (!request) return call.fail(kApiNoObject);
    if (!String::fromRef(name)) return call.fail(kApiOutOfRange);
    // A missing out is the third argument here and has its own code, which is why this entry does
    // not go through readRequest.
    if (!out) return call.fail(kApiMissingArgument1);
    // A name that was never set and a name set to 0 both answer 0 with success; the caller cannot
    // tell them apart.
    const auto found = request->values.find(std::string(StringRefText(name)));
    *out = found == request->values.end() ? 0 : found->second;
    return 0;
}

int32_t apiSetOutputRequestValue(ObjectRef ref, StringRef name, int32_t value) {
    ApiCall call;
    OutputRequest* request = outputRequestOf(ref);
    if (!request) return call.fail(kApiNoObject);
    if (!String::fromRef(name)) return call.fail(kApiOutOfRange);
    // emplace inserts only under a new name: after 5 has been stored, a call with 7 under the same
    // name throws and 5 stays.
    if (!request->values.emplace(std::string(StringRefText(name)), value).second)
        throw OutputError(kOutputNotAccepted, kUnitOutputRequest, kOutputRequestValueTaken, 0);
    return 0;
}

int32_t apiOutputRequestFile(ObjectRef ref, FileSpec** out) {
    return readRequest(ref, out, [](const OutputRequest& r) -> FileSpec* {
        std::optional<FileSpec> copy;
        r.copyFile(&copy);
        // Without a file the call still succeeds with a null pointer, so callers must test the
        // pointer as well as the result.
        return copy ? new FileSpec(std::move(*copy)) : nullptr;
    });
}

int32_t apiSetOutputRequestFile(ObjectRef ref, const FileSpec* file) {
    return changeRequest(ref, [file](OutputRequest& r) { r.setFile(file); });
}

int32_t apiDisposeOutputRequest(ObjectRef ref) {
    ApiCall call;
    OutputRequest* request = outputRequestOf(ref);
    if (!request) return call.fail(kApiNoObject);
    // Raised while the reference still resolves, so handlers can detach the objects they own
    // before the destructor would delete them.
    raiseRequestHook(kHookOutputRequestDisposed, ref, 0);
    // A handler may have disposed of it meanwhile: only what the reference still names goes.
    if (OutputRequest* still = outputRequestOf(ref)) {
        // Released before the delete, so the reference never names freed memory. If a handler has
        // already disposed of the request, this block is skipped and the call still answers 0.
        ObjectRefRelease(still);
        delete still;
    }
    return 0;
}

int32_t apiOutputRequestForDocument(ObjectRef ref, int32_t documentId) {
    ApiCall call;
    if (!outputRequestOf(ref)) return call.fail(kApiNoObject);
    if (!knownDocument(documentId)) return call.fail(kApiOutOfRange);
    raiseRequestHook(kHookOutputRequestForDocument, ref, documentId);
    return 0;
}

int32_t apiOutputForDocument(int32_t value, int32_t documentId) {
    ApiCall call;
    // The value is not resolved as a reference: any number but 0 is passed on to the handlers as
    // it is.
    if (value == 0) return call.fail(kApiNoObject);
    if (!knownDocument(documentId)) return call.fail(kApiOutOfRange);
    raiseRequestHook(kHookOutputForDocument, uint32_t(value), documentId);
    return 0;
}

int32_t apiRunOutputJob(int32_t documentId, const uint32_t* key) {
    ApiCall call;
    if (!knownDocument(documentId)) return call.fail(kApiNoObject);
    if (!key) return call.fail(kApiOutOfRange);
    // The key's first word names the kind; the job runs as the program's own would.
    OutputRequest request(*key);
    const int32_t result = runOutputKind(documentId, request);
    // A nonzero result of the run is reported through the call as its error code.
    return result == 0 ? 0 : call.fail(result);
}
