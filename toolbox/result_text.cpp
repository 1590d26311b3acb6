/*
 * Puts result codes into words from one fixed table. ResultCodePhrase searches it, and
 * ResultCodeText adds the number, so that a code without a row can still be told from others.
 */
#include "toolbox/result_text.h"

#include "toolbox/files.h"
#include "toolbox/resource_image.h"
#include "toolbox/resources.h"

namespace {

struct ResultPhrase {
    OSErr code;
    const char* phrase;
};

// A code without a row here reads as "unknown error".
constexpr ResultPhrase kResultPhrases[] = {
    {noErr, "no error"},
    {dskFulErr, "disk full"},
    {ioErr, "input or output error"},
    {fnOpnErr, "file not open"},
    {eofErr, "end of file"},
    {positionErr, "position before the start of the file"},
    {fnfErr, "file not found"},
    {fBsyErr, "file busy"},
    {dupFNErr, "file already exists"},
    {paramErr, "invalid argument"},
    {permErr, "permission denied"},
    {memFullErr, "out of memory"},
    {resNotFound, "resource not found"},
    {resFNotFound, "resource file not open"},
    {addResFailed, "resource cannot be added"},
    {rmvResFailed, "resource cannot be removed"},
    {resAttrErr, "resource file is read-only"},
    {mapReadErr, "damaged resource file"},
    {userCanceledErr, "cancelled"},
};

}  // namespace

const char* ResultCodePhrase(OSErr code) {
    // The answer points at a string literal, so it stays valid and the caller must not free it.
    for (const ResultPhrase& p : kResultPhrases)
        if (p.code == code) return p.phrase;
    return "unknown error";
}

std::string ResultCodeText(OSErr code) {
    return std::string(ResultCodePhrase(code)) + " (" + std::to_string(code) + ")";
}
