/*
 * Reads and writes one setting in a text file of sections, matching names without regard to case.
 * A read walks the lines until the first match and hands back the fallback when there is none. A
 * write first checks that its strings would read back, then loads all lines, changes or adds one,
 * and passes the whole text to FileWriteReplacing. Nothing is kept between calls, so each one
 * opens the file again.
 */
#include "toolbox/profile_strings.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "toolbox/files.h"

namespace {

// The carriage return counts as a blank, so a line of a CRLF file gives the same names and values
// as one of an LF file.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The answer leaves out the closing zero: "abcdef" into a buffer of 4 stores "abc" and answers 3.
// A size of 0 must leave first, because size - 1 would wrap round.
int32_t copyOut(const std::string& value, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t n = std::min(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = 0;
    return int32_t(n);
}

// A name or value that reads back as written from a line of its own.
bool storable(const std::string& text, bool isName) {
    if (text.find_first_of("\r\n") != std::string::npos) return false;
    if (text != trimmed(text)) return false;
    if (!isName) return true;
    // The reader splits at the first '=', so the key "a=b" would come back as the key "a". A value
    // may hold '=' for the same reason.
    return !text.empty() && text.find_first_of("=]") == std::string::npos && text[0] != '[' && text[0] != ';';
}

// The name of a "[section]" line, or false for another line.
bool sectionOf(const std::string& line, std::string* name) {
    const std::string t = trimmed(line);
    if (t.empty() || t.front() != '[') return false;
    // A heading without its bracket still ends the section before it. Its empty name matches no
    // section that can be written, since storable refuses empty names.
    const size_t close = t.find(']');
    *name = close == std::string::npos ? std::string() : trimmed(t.substr(1, close - 1));
    return true;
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
            // Set anew at each heading, so a section that appears twice is searched in both
            // places.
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

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path) {
    if (!section || !key || !value || !path) return false;
    if (!storable(section, true) || !storable(key, true) || !storable(value, false)) return false;
    std::vector<std::string> lines;
    bool crlf = false;  // lines written anew end as the file's first line does
    {
        // A file that is there but cannot be read whole is not replaced: its other lines
        // would be lost.
        std::ifstream in(path, std::ios::binary);
        if (!in && access(path, F_OK) == 0) return false;
        std::string line;
        while (in && std::getline(in, line)) {
            if (lines.empty()) crlf = !line.empty() && line.back() == '\r';
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        // Reaching the end also stops the loop; only bad() tells a read error from it.
        if (in.bad()) return false;
    }
    const std::string entry = std::string(key) + "=" + value;
    bool inSection = false, done = false;
    size_t sectionEnd = std::string::npos;  // the line after the section's last entry
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name;
        if (sectionOf(lines[i], &name)) {
            inSection = strcasecmp(name.c_str(), section) == 0;
            continue;
        }
        if (!inSection) continue;
        const std::string t = trimmed(lines[i]);
        // Blank lines and comments do not move the end. With "[A]", "x=1", an empty line and
        // "[B]", it is 2, and a new entry goes above the empty line.
        if (!t.empty() && t[0] != ';') sectionEnd = i + 1;
        const size_t eq = t.find('=');
        if (!t.empty() && t[0] != ';' && eq != std::string::npos &&
            strcasecmp(trimmed(t.substr(0, eq)).c_str(), key) == 0) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (sectionEnd == std::string::npos) {
            // A section with no entries yet: the entry goes right after its heading.
            for (size_t i = 0; i < lines.size(); ++i) {
                std::string name;
                if (sectionOf(lines[i], &name) && strcasecmp(name.c_str(), section) == 0) {
                    sectionEnd = i + 1;
                    break;
                }
            }
        }
        if (sectionEnd == std::string::npos) {
            lines.push_back(std::string("[") + section + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        }
    }
    std::string text;
    // The last line gets a line end too, even where the file had none.
    for (const std::string& line : lines) text += line + (crlf ? "\r\n" : "\n");
    if (text.size() > 0x7FFFFFFF) return false;
    return FileWriteReplacing(path, text.data(), static_cast<int32_t>(text.size())) == noErr;
}
