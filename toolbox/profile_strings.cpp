#include "toolbox/profile_strings.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>

namespace {

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int32_t copyOut(const std::string& value, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t n = std::min(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = 0;
    return int32_t(n);
}

}  // namespace

int32_t GetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* out,
                                 size_t size, const char* path) {
    std::string value = fallback ? fallback : "";
    std::ifstream in(path ? path : "");
    std::string line;
    bool inSection = false;
    while (in && std::getline(in, line)) {
        std::string t = trimmed(line);
        if (t.empty() || t[0] == ';') continue;
        if (t.front() == '[') {
            size_t close = t.find(']');
            inSection = close != std::string::npos && strcasecmp(trimmed(t.substr(1, close - 1)).c_str(), section) == 0;
            continue;
        }
        size_t eq = t.find('=');
        if (inSection && eq != std::string::npos && strcasecmp(trimmed(t.substr(0, eq)).c_str(), key) == 0) {
            value = trimmed(t.substr(eq + 1));
            break;
        }
    }
    return copyOut(value, out, size);
}
