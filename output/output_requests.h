// Output requests of add-on modules: a request code, a flag word, an output file and named
// values that a module describes an output of its own with, made and disposed by the module
// and handed with a document to whatever handles hooks 895 to 898. Requests reach modules as
// object references of their own kind; a disposed one names nothing (4). The entries follow
// the error pair's rules (toolbox/api_error.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

// Hooks raised to all modules with a 16-byte block {0, 0, request or value, document id}:
// a request made (895), about to be disposed (896), handed on for a document (897), and a
// module's value for a document (898).
constexpr int16_t kHookOutputRequestMade = 895, kHookOutputRequestDisposed = 896;
constexpr int16_t kHookOutputRequestForDocument = 897, kHookOutputForDocument = 898;
// The kind of the requests' object references.
constexpr uint32_t kOutputRequestKind = 0x4F524551;  // 'OREQ'
// The line of the OutputError (category 4) of a value name set twice.
constexpr int32_t kOutputRequestValueTaken = 106;

struct OutputRequest {
    int32_t code = 0;
    uint32_t flags = 0;
    std::unique_ptr<FileSpec> file;
    std::map<std::string, int32_t> values;
};
// The request of a reference; null for a reference of another kind or one disposed.
OutputRequest* outputRequestOf(ObjectRef request);
// The request being run for a document: the next job of its kind that starts takes its
// flags (and so runs without set-up dialog, progress or missing-picture alert as it asks).
// A scope sets it; the job that takes it clears it, so a job inside that one takes none.
class OutputRequestInRun {
public:
    explicit OutputRequestInRun(const OutputRequest* request);
    ~OutputRequestInRun();
    OutputRequestInRun(const OutputRequestInRun&) = delete;
    OutputRequestInRun& operator=(const OutputRequestInRun&) = delete;
};
// The flags of the request in run when it is of the kind (then it is taken), else 0.
uint32_t takeRequestFlags(uint32_t kindCode);

// *out = a new request {code, flags 0, no file, no values}; 4 code 0, 5 no out.
int32_t apiNewOutputRequest(int32_t code, ObjectRef* out);
int32_t apiOutputRequestCode(ObjectRef request, int32_t* out);
int32_t apiOutputRequestFlags(ObjectRef request, uint32_t* out);
int32_t apiSetOutputRequestFlags(ObjectRef request, uint32_t flags);
// The value under the name (0 when none): 4 no request, 5 no name, 6 no out.
int32_t apiOutputRequestValue(ObjectRef request, StringRef name, int32_t* out);
// Stores the value under the name: 4, 5; a name already there throws OutputError 4 / 106
// and keeps the first value.
int32_t apiSetOutputRequestValue(ObjectRef request, StringRef name, int32_t value);
// *out = a new copy of the request's file, which the caller owns; none without a file.
int32_t apiOutputRequestFile(ObjectRef request, FileSpec** out);
// The request's file becomes a copy of the given one (none: no file).
int32_t apiSetOutputRequestFile(ObjectRef request, const FileSpec* file);
// Hook 896, then the request goes with its file and values: 4 without one.
int32_t apiDisposeOutputRequest(ObjectRef request);
// Hook 897 with the request and the document: 4 no request, 5 id -1 or no such document.
int32_t apiOutputRequestForDocument(ObjectRef request, int32_t documentId);
// Hook 898 with the value and the document: 4 value 0, 5 id -1 or no such document.
int32_t apiOutputForDocument(int32_t value, int32_t documentId);
// Runs the output-job kind that the key names for the document; its result is the error
// code: 4 id -1 or no such document, 5 no key.
int32_t apiRunOutputJob(int32_t documentId, const uint32_t* key);
