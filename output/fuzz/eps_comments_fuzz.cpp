// Fuzz target: arbitrary bytes scanned as a placed EPS file, in each reading form (a file
// with or without a DOS header, data searched for its header, bytes in memory) and with
// every scan bit. A scan either fails with its block zeroed and no lists, or gives lists
// whose sizes and offsets lie inside what there is; the block then survives its cache.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "output/eps_comments.h"
#include "toolbox/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    for (uint16_t reading : {uint16_t(kEpsReadAlways), uint16_t(kEpsReadAlways | kEpsReadDocumentData),
                             uint16_t(kEpsReadAlways | kEpsReadInMemory)}) {
        auto source = epsMemorySource(data, size);
        EpsCommentScan scan;
        const int16_t error = scanEpsComments(reading, *source, 0x7F, &scan);
        if (error) {
            const EpsColourInfo zero{};
            if (std::memcmp(&scan.info, &zero, sizeof zero) != 0) std::abort();
            for (Handle h : scan.lists)
                if (h) std::abort();
            continue;
        }
        if (scan.info.postScriptStart > scan.info.postScriptEnd || scan.info.postScriptEnd > size) std::abort();
        if (scan.lists[kEpsFirstHex] && size_t(HandleSize(scan.lists[kEpsFirstHex])) > size / 2) std::abort();
        if (Handle plates = scan.lists[kEpsPlateFiles]) {
            if (HandleSize(plates) % int32_t(sizeof(EpsPlateFileRecord)) != 0) std::abort();
            const auto* r = reinterpret_cast<const EpsPlateFileRecord*>(*plates);
            for (int32_t i = 0; i < HandleSize(plates) / int32_t(sizeof *r); ++i) {
                if (r[i].end > size || r[i].start > r[i].end) std::abort();
                if (!std::memchr(r[i].fileName, 0, sizeof r[i].fileName)) std::abort();
                if (!std::memchr(r[i].colourName, 0, sizeof r[i].colourName)) std::abort();
            }
        }
        if (Handle cache = writeEpsInfoCache(scan, 0x7F)) {
            EpsCommentScan back;
            if (!readEpsInfoCache(cache, 0x7F, &back) || std::memcmp(&back.info, &scan.info, sizeof back.info) != 0)
                std::abort();
            freeEpsColourInfo(&back);
            HandleDispose(cache);
        }
        freeEpsColourInfo(&scan);
    }
    return 0;
}
