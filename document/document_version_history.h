// The history of the program and system versions that have read a document, oldest
// first, at most 50 entries, stored as the document's coded data block 'DOCH' 4. The
// document record owns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document_index.h"

struct VersionHistoryEntry {
    // An entry describing the running program and system, now.
    static VersionHistoryEntry now();

    int32_t kind = 0;  // 1 for entries made by this program; 0 and 2 occur in stored ones
    int32_t reserved = 0;
    int32_t systemMajor = 0, systemMinor = 0, systemBuild = 0;
    int32_t recordedAt = 0;  // seconds since 1970, UTC
    std::vector<std::string> texts;
};

// True when all but the time are equal.
bool entriesEqual(const VersionHistoryEntry& a, const VersionHistoryEntry& b);

class DocumentVersionHistory {
public:
    static constexpr size_t kMaxEntries = 50;
    const std::vector<VersionHistoryEntry>& entries() const { return entries_; }
    std::vector<VersionHistoryEntry>& entries() { return entries_; }

private:
    std::vector<VersionHistoryEntry> entries_;
};

constexpr int16_t kHookLayoutRead = 609;
constexpr int16_t kVersionHistoryBlockIndex = 4;

// Reads the current document's 'DOCH' 4 block into the history; answers the number of
// entries read. A damaged entry ends the reading and is dropped.
int32_t readDocumentVersionHistory(DocumentVersionHistory& history);
// Adds an entry for now (replacing an equal last entry), keeps the first and the 49
// newest entries, and stores the block.
void recordDocumentOpen(DocumentVersionHistory& history);
// Hook 609: recordDocumentOpen on the current document's history, when it has one.
int32_t onLayoutRead(void* block);
void registerVersionHistoryHook();

// The stored form of a history.
std::vector<uint8_t> encodeVersionHistory(const DocumentVersionHistory& history);

std::string versionHistoryEntryText(const VersionHistoryEntry& entry);
// The text of the whole history, built in one program-wide buffer that the next call
// overwrites.
const char* versionHistoryText(const DocumentVersionHistory& history);
// Add-on slot 2895: the history text of a document, or null (the error pair is left
// alone).
const char* documentVersionHistoryText(DocumentIndex index);
