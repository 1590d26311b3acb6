#include "document/collect/collect_copy_list.h"

#include <climits>
#include <cstdio>
#include <algorithm>
#include <cctype>

#include "toolbox/file_facts.h"

namespace {

// The text before a counted copy's number.
constexpr const char* kCounterPrefix = "Copy";

bool sameFile(const std::string& a, const std::string& b) { return a == b || FilePathsSameFile(a.c_str(), b.c_str()); }

// The included entry (before last) whose name in the folder is the name, or null.
const CollectCopyEntry* holderOfName(const CollectCopyList& list, const std::string& name) {
    for (size_t i = 0; i + 1 < list.entries.size(); ++i) {
        const CollectCopyEntry& e = list.entries[i];
        if (e.included && !e.error && copyNamesEqual(e.folderName(), name)) return &e;
    }
    return nullptr;
}

}  // namespace

bool copyNamesEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string copyNameOfPath(const std::string& path) {
    const size_t cut = path.find_last_of("/\\:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name)
        if (c == '\0' || static_cast<unsigned char>(c) < 0x20) c = '_';
    if (name.empty() || name == "." || name == "..") name = "picture";
    return name;
}

int16_t addPictureToCopyList(CollectCopyList& list, ItemObject* item, const std::string& path, bool useCounter,
                             int32_t* counter, int32_t* count) {
    CollectCopyEntry entry;
    entry.item = item;
    entry.path = path;
    entry.copyName = copyNameOfPath(path);
    list.entries.push_back(entry);
    CollectCopyEntry& added = list.entries.back();
    // The same file met before is copied once, under the name it got then.
    for (size_t i = 0; i + 1 < list.entries.size(); ++i) {
        const CollectCopyEntry& e = list.entries[i];
        if (e.included && !e.error && sameFile(e.path, path)) {
            added.prefix = e.prefix;
            added.copyName = e.copyName;
            return 0;
        }
    }
    const std::string base = added.copyName;
    // Renamed until the name is free: a number prefix may meet a file of that very name.
    while (holderOfName(list, added.folderName())) {
        if (useCounter) {
            if (!counter || *counter == INT32_MAX) {
                added.error = true;
                return -48;
            }
            added.prefix = kCounterPrefix + std::to_string(++*counter) + "_";
            continue;
        }
        if (list.numberedNames >= kMaxNumberedCopies) {
            added.error = true;
            return -48;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%02d_", static_cast<int>(++list.numberedNames));
        added.copyName = number + base.substr(0, kNumberedNameLength);
    }
    added.included = true;
    if (count) ++*count;
    return 0;
}
