// Output requests: a request code, a flag word, an output file and named values that
// describe one output, made and disposed by a module (or by the program for its own runs)
// and handed with a document to whatever handles hooks 895 to 898 and to the kind's run. Requests reach modules as
// object references of their own kind; a disposed one names nothing (4). The entries follow
// the error pair's rules (toolbox/api_error.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"

class OutputSettingsPart;

// Hooks raised to all modules with a 16-byte block {0, 0, request or value, document id}:
// a request made (895), about to be disposed (896), handed on for a document (897), and a
// module's value for a document (898). The output kinds attach their settings objects to a
// request on 895, take them back on 896, and load them from (897) or store them into (898)
// the document.
constexpr int16_t kHookOutputRequestMade = 895, kHookOutputRequestDisposed = 896;
constexpr int16_t kHookOutputRequestForDocument = 897, kHookOutputForDocument = 898;
#define OUTPUT_REQUEST_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(request, 8, uint32_t, swap)           \
    FIELD(document, 12, int32_t, swap)
GALLEY_RECORD(OutputRequestHookBlock, 16, OUTPUT_REQUEST_HOOK_BLOCK_FIELDS)
// The kind of the requests' object references.
constexpr uint32_t kOutputRequestKind = 0x4F524551;  // 'OREQ'
// The line of the OutputError (category 4) of a value name set twice.
constexpr int32_t kOutputRequestValueTaken = 106;
// The positions of the ApiError of a file the file layer cannot resolve: copied out of a
// request, and given to one.
constexpr int32_t kRequestFileCopyPosition = 137, kRequestFileSetPosition = 172;

// One output request: the kind code it runs (its first word), its flag word (the second),
// the output file chosen for it, a module's named values, and the settings objects that the
// output kinds attach to it by their names while it lives.
class OutputRequest {
public:
    explicit OutputRequest(uint32_t kindCode) : code(int32_t(kindCode)) {}
    // An object that no kind took back (its kind had stopped) goes with the request.
    ~OutputRequest();
    OutputRequest(const OutputRequest&) = delete;
    OutputRequest& operator=(const OutputRequest&) = delete;

    // The object registered under the name, or null.
    OutputSettingsPart* objectOf(const std::string& name) const;
    // Registers the object under the name; a name registered already throws OutputError
    // code 4 and changes nothing.
    void attachObject(const std::string& name, OutputSettingsPart* object);
    // Takes the object of the name off the request and answers it (null for none).
    OutputSettingsPart* detachObject(const std::string& name);
    // A copy of the request's file into *out (none: empty). A file that names no place the
    // file layer can resolve throws ApiError with the layer's code.
    void copyFile(std::optional<FileSpec>* out) const;
    // The given file (null: none) becomes the request's; one the file layer cannot resolve
    // throws ApiError with its code and leaves the old file.
    void setFile(const FileSpec* given);

    int32_t code = 0;
    uint32_t flags = 0;
    std::optional<FileSpec> file;
    std::map<std::string, int32_t> values;

private:
    std::map<std::string, OutputSettingsPart*> objects_;
};
// The request of a reference; null for a reference of another kind or one disposed.
OutputRequest* outputRequestOf(ObjectRef request);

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
