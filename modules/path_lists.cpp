#include "modules/path_lists.h"

#include <cstring>
#include <string>

#include "toolbox/api_error.h"
#include "toolbox/resource_locations.h"

namespace {

// The items of the text with the program's folder in front of each relative one.
std::string pathsOf(const char* text, const std::string& folder, int32_t* itemsOut) {
    std::string out, item;
    bool quoted = false, started = false, any = false;
    int32_t items = 0;
    auto finish = [&] {
        if (item.empty() || item[0] != '/') out += folder;
        out += item;
        out += '|';
        item.clear();
        started = false;
        ++items;
    };
    for (const char* c = text; *c; ++c) {
        any = true;
        if (*c == '|') {
            finish();
            any = false;
        } else if (*c == '"') {
            quoted = !quoted;
            started = true;
        } else if (!started && !quoted && (*c == ' ' || *c == '\t')) {
            continue;
        } else {
            item += *c;
            started = true;
        }
    }
    if (any) finish();
    *itemsOut = items;
    return out;
}

}  // namespace

int32_t appendPathList(Handle list, const char* text, int16_t* firstOut, int16_t* countOut) {
    ApiCall call;
    if (!list || !HandleIsValid(list) || HandleSize(list) < 4) return call.fail(kApiNoObject);
    if (!text) return call.fail(kApiOutOfRange);
    if (!firstOut) return call.fail(kApiMissingArgument1);
    if (!countOut) return call.fail(kApiMissingArgument2);
    uint32_t count = 0;
    std::memcpy(&count, *list, 4);
    const std::string folder = ExecutableFolderPath() + "/";
    int32_t items = 0;
    const std::string paths = pathsOf(text, folder, &items);
    if (count > 0x7FFF || int64_t(count) + items > 0x7FFF) return call.fail(kApiOutOfRange);
    const int32_t size = HandleSize(list);
    if (int64_t(size) + int64_t(paths.size()) > INT32_MAX || HandleSetSizeChecked(list, size + int32_t(paths.size())) != noErr) {
        *firstOut = 0;
        *countOut = 0;
        return call.fail(kApiStorageFailure);
    }
    const uint32_t total = count + uint32_t(items);
    std::memcpy(*list, &total, 4);
    std::memcpy(*list + size, paths.data(), paths.size());
    *firstOut = int16_t(count + 1);
    *countOut = int16_t(total);
    return 0;
}

int32_t apiAppendPathList(Handle list, StringRef text, int16_t* firstOut, int16_t* countOut) {
    const String* string = String::fromRef(text);
    if (!string) {
        ApiCall call;
        return call.fail(kApiOutOfRange);
    }
    return appendPathList(list, std::string(StringRefText(text)).c_str(), firstOut, countOut);
}
