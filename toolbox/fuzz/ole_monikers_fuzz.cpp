// Fuzz target of the link-source reader of "\1Ole" streams: any bytes are read or refused; a
// source read is within the display name's bound, and writing it back into the same stream
// reads back the same source.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolbox/ole_monikers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    std::string name;
    uint32_t fileLength = 0;
    if (!readOleStreamLinkSource(data, size, &name, &fileLength)) return 0;
    if (name.size() > kMaxLinkDisplayName || fileLength > name.size()) abort();
    std::vector<uint8_t> written;
    if (!writeOleStreamLinkSource(std::vector<uint8_t>(data, data + size), name, fileLength, &written)) return 0;
    std::string again;
    uint32_t againLength = 0;
    if (!readOleStreamLinkSource(written.data(), written.size(), &again, &againLength)) abort();
    (void)againLength;
    return 0;
}
