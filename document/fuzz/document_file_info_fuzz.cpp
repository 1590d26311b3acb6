// Fuzz target: the description of a document file (its header, information block and
// version texts) read from a file holding arbitrary bytes. The texts are always ended
// within their buffers.
#include <cstdint>
#include <cstring>

#include "document/document_file_info.h"
#include "fileformat/fuzz/scratch_file.h"
#include "toolbox/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // The version texts, when GALLEY_RESOURCE_FILE names the compiled resources.
    static const bool resources = openApplicationResources() == noErr;
    const int16_t ref = scratchFileWith(data, size);
    DocumentFileInfo info(FileSpec{}, ref);
    for (const char* text : {info.formatVersionText(), info.programVersionText(), info.creatorText(), info.sizeText(),
                             info.dateText()})
        if (std::memchr(text, 0, 256) == nullptr) __builtin_trap();
    // The version list stays loaded once read; give it back so that each run ends even.
    if (resources)
        if (Handle list = ResourceGet(fourCC("STR#"), kVersionStringList)) ResourceRelease(list);
    return 0;
}
