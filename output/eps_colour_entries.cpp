/*
 * Wraps the comment scanner's results in plain C forms: a block whose list words hold Handle
 * references, and names copied into fixed buffers. The two read entries share readBlock, and a
 * block it fills must go back through apiFreeEpsColourInfo, since its lists then belong to the
 * caller.
 */
#include "output/eps_colour_entries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

// A parser's name into the caller's buffer (the parsers never give more than it holds).
void giveName(const std::string& name, char* out) {
    if (!out) return;
    // A longer name is cut to 239 bytes, which leaves room for the zero.
    const size_t length = std::min(name.size(), size_t(kEpsColourNameSize - 1));
    std::memcpy(out, name.data(), length);
    out[length] = 0;
}

// A CMYK or RGB parser on the caller's buffers.
bool parseWith(bool (*reader)(const char*, uint16_t*, std::string*, bool), const char* text, uint16_t* values,
               char* name, uint8_t decode) {
    ApiCall call;
    std::string parsed;
    if (!reader(text, values, &parsed, decode != 0)) return false;
    giveName(parsed, name);
    return true;
}

}  // namespace

namespace {

int32_t readBlock(ItemObject* item, uint16_t scanMode, bool embedded, EpsColourInfo* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = EpsColourInfo{};
    EpsCommentScan scan;
    const int16_t error = readEpsColourInfoOfBox(item, scanMode, &scan, embedded);
    // out was zeroed before the read, so a failed one leaves no list words to free.
    if (error) return call.fail(error);
    *out = scan.info;
    // The lists go to the caller, their references in the block's list words.
    for (int32_t i = 0; i < kEpsInfoListCount; ++i) {
        // Replaces the scan's 1 or 0 with the reference; the scan's own Handle is then cleared so
        // that the list has one owner.
        out->listPresent[i] = scan.lists[i].ref();
        scan.lists[i] = Handle();
    }
    return 0;
}

}  // namespace

int32_t readEpsColourInfo(ItemObject* item, uint16_t scanMode, EpsColourInfo* out) {
    return readBlock(item, scanMode, false, out);
}

int32_t readEpsColourInfoEx(EpsColourInfoRequest* request) {
    if (!request) {
        ApiCall call;
        return call.fail(kApiNoObject);
    }
    return readBlock(request->item, request->scanMode, request->embedded != 0, request->block);
}

int32_t apiFreeEpsColourInfo(EpsColourInfo* block) {
    ApiCall call;
    if (!block) return 0;
    for (uint32_t& word : block->listPresent) {
        Handle list = Handle::fromRef(word);
        if (list && HandleIsValid(list)) HandleDispose(list);
        // A zeroed word makes a second call on the same block find nothing to dispose.
        word = 0;
    }
    return 0;
}

bool parseCmykCustomColour(const char* text, uint16_t* cmyk, char* name, uint8_t decode) {
    return parseWith(readCmykCustomColour, text, cmyk, name, decode);
}

bool parseRgbCustomColour(const char* text, uint16_t* rgb, char* name, uint8_t decode) {
    return parseWith(readRgbCustomColour, text, rgb, name, decode);
}

int32_t parseLabCustomColour(const char* text, uint16_t* lab, char* name, uint8_t decode, uint8_t* found) {
    ApiCall call;
    std::string parsed;
    bool isLab = false;
    // A null name or found is passed on as null for the reader to refuse with 6 or 8, so found can
    // be written once the error check is past.
    const int16_t error = readLabCustomColour(text, lab, name ? &parsed : nullptr, decode != 0, found ? &isLab : nullptr);
    if (error) return call.fail(error);
    *found = isLab ? 1 : 0;
    if (isLab) giveName(parsed, name);
    return 0;
}
