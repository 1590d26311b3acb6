// The history of the program and system versions that have read a document, oldest
// first, at most 50 entries. The document record owns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VersionHistoryEntry {
    int32_t kind;  // 1 for entries made by this program
    int32_t reserved;
    int32_t systemMajor, systemMinor, systemBuild;
    int32_t recordedAt;  // toolbox date-time value
    std::vector<std::string> texts;
};

class DocumentVersionHistory {
public:
    static constexpr size_t kMaxEntries = 50;
    const std::vector<VersionHistoryEntry>& entries() const { return entries_; }

private:
    std::vector<VersionHistoryEntry> entries_;
};
