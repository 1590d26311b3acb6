// Fuzz target: arbitrary bytes cut into statements by the printer list reader's scanner.
// Every statement's texts stay within their buffers and its value within its limit, and the
// scan ends (a bounded number of calls for the input's size).
#include <cstdlib>
#include <cstring>

#include "output/fuzz/ppd_reader_fuzz_file.h"
#include "output/ppd/ppd_reader.h"
#include "toolbox/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18) || !writePpdReaderFuzzInput(data, size)) return 0;
    if (acquirePpdParseState() != 0) return 0;
    static Handle keywords = ResourceGet(kPpdKeywordResourceType, kPpdKeywordResourceId);
    ppdParseState->keywords = keywords;
    const std::string path = ppdReaderFuzzFolder() + "/main.ppd";
    std::snprintf(ppdParseState->folder.data(), ppdParseState->folder.size(), "%s", path.c_str());
    int16_t ref = 0;
    if (FileOpenRegularForReading(path.c_str(), &ref) == noErr) {
        startPpdEntryReader(ref);
        // Each statement takes at least one byte of one of the (at most four) files.
        const size_t bound = 4 * (size + 2) + 8;
        size_t calls = 0;
        for (;; ++calls) {
            if (calls > bound) std::abort();
            PpdEntry e;
            const int16_t code = readPpdEntry(&e);
            for (const char* text : {e.keyword, e.option, e.keywordTranslation, e.optionTranslation, e.valueTranslation}) {
                if (text && std::strlen(text) >= kPpdTokenSize) std::abort();
            }
            if (e.valueLength < 0 || e.valueLength > kPpdValueLimit) std::abort();
            if (e.value && std::strlen(e.value) > size_t(kPpdValueLimit)) std::abort();
            matchPpdKeyword(&e);
            if (code != 0 && code != kPpdReadValueTooLong) break;
        }
        for (int level = ppdParseState->includeDepth; level >= 1; --level) FileClose(ppdParseState->includes[size_t(level)].file);
        FileClose(ref);
    }
    releasePpdParseState();
    return 0;
}
