/*
 * Keeps a table of fixed-size entries in one static vector and answers questions about it by
 * linear search. Three registration forms take their texts in different string types and meet in
 * appendEntry, which builds the entry on the stack and copies it into the vector. The lookups pass
 * a small predicate and a key to findEntry and read what they need from the entry it points to.
 * copyModuleFormatTable hands out the raw bytes of the whole vector, so an entry must have all its
 * bytes set when it is built.
 */
#include "items/module_formats.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "toolbox/api_error.h"

namespace {

enum : int32_t { kNoSuffix = 7, kNoName = 9, kBadFlags = 10 };

// Cuts the text to N - 1 bytes and fills the rest with zeros, so the field always ends in a
// terminator. With the 4-byte suffix field, "tiff" is stored as "tif" and a zero, and "ai" as "ai"
// and two zeros.
template <size_t N>
void copyField(char (&field)[N], std::string_view text) {
    const size_t length = std::min(text.size(), N - 1);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length) std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, N - length);
}

// The pointer leads into the vector's own storage: use it at once, since a later push_back may
// move the entries.
const ModuleFormatEntry* findEntry(bool (*matches)(const ModuleFormatEntry&, uint32_t), uint32_t key) {
    for (const ModuleFormatEntry& entry : moduleFormatRegistry())
        if (matches(entry, key)) return &entry;
    return nullptr;
}
bool ofModule(const ModuleFormatEntry& entry, uint32_t key) { return entry.moduleId == key; }
bool ofCode(const ModuleFormatEntry& entry, uint32_t key) { return entry.formatCode == key; }
// Rows travel through the unsigned key and back, so a negative row still compares as itself.
bool ofRow(const ModuleFormatEntry& entry, uint32_t key) { return entry.listRow == static_cast<int32_t>(key); }

// Does not look for duplicates: a second entry for the same module or code is appended, but the
// searches by those keys go on finding the earlier one.
OSErr appendEntry(uint32_t moduleId, uint32_t formatCode, uint32_t extraValue, const char* suffix,
                  int32_t messageNumber, const char* name, uint16_t flags) {
    ModuleFormatEntry entry;
    constructModuleFormatEntry(entry, moduleId, formatCode, extraValue, suffix, messageNumber, name, flags);
    try {
        moduleFormatRegistry().push_back(entry);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

}  // namespace

// Built on the first call, so code that runs during static initialization can already register.
std::vector<ModuleFormatEntry>& moduleFormatRegistry() {
    static std::vector<ModuleFormatEntry> registry;
    return registry;
}

void constructModuleFormatEntry(ModuleFormatEntry& entry, uint32_t moduleId, uint32_t formatCode,
                                uint32_t extraValue, const char* suffix, int32_t messageNumber,
                                const char* name, uint16_t flags) {
    // Clears the unused bytes as well, because copyModuleFormatTable copies entries out whole.
    std::memset(&entry, 0, sizeof entry);
    entry.moduleId = moduleId;
    entry.formatCode = formatCode;
    entry.extraValue = extraValue;
    entry.messageNumber = messageNumber;
    entry.listRow = -1;
    entry.paneIndex = -1;
    entry.entryFlags = flags;
    copyField(entry.suffix, suffix ? std::string_view(suffix) : std::string_view());
    copyField(entry.displayName, name ? std::string_view(name) : std::string_view());
}

int32_t registerModuleFormat(uint32_t moduleId, uint32_t formatCode, uint32_t extraValue, StringRef suffix,
                             int32_t messageNumber, StringRef name, uint16_t flags) {
    ApiCall call;
    // The checks run in this order and the first failure is the one reported: with neither suffix
    // nor name the answer is 7.
    if (!suffix) return call.fail(kNoSuffix);
    if (!name) return call.fail(kNoName);
    if (flags >= 2) return call.fail(kBadFlags);
    const std::string suffixText(StringRefText(suffix)), nameText(StringRefText(name));
    if (appendEntry(moduleId, formatCode, extraValue, suffixText.c_str(), messageNumber, nameText.c_str(), flags))
        return call.fail(kApiStorageFailure);
    return 0;
}

OSErr registerModuleFormatText(uint32_t moduleId, uint32_t formatCode, uint32_t extraValue, const char* suffix,
                               int32_t messageNumber, const char* name) {
    return appendEntry(moduleId, formatCode, extraValue, suffix, messageNumber, name, 0);
}

OSErr registerModuleFormatStrings(uint32_t moduleId, uint32_t formatCode, uint32_t extraValue, const String& suffix,
                                  int32_t messageNumber, const String& name, uint16_t flags) {
    char suffixText[sizeof(ModuleFormatEntry::suffix)], nameText[sizeof(ModuleFormatEntry::displayName)];
    CopyStringToCString(suffix, suffixText, sizeof suffixText);
    CopyStringToCString(name, nameText, sizeof nameText);
    return appendEntry(moduleId, formatCode, extraValue, suffixText, messageNumber, nameText, flags);
}

void moduleOfFormatRow(int32_t row, uint32_t* moduleId) {
    *moduleId = 0;
    if (const ModuleFormatEntry* entry = findEntry(ofRow, static_cast<uint32_t>(row))) *moduleId = entry->moduleId;
}

void formatCodeOfModule(uint32_t moduleId, uint32_t* formatCode) {
    if (const ModuleFormatEntry* entry = findEntry(ofModule, moduleId)) *formatCode = entry->formatCode;
}

int32_t moduleOfFormatCode(uint32_t formatCode, uint32_t* moduleId) {
    if (!moduleId) return apiStatusNoOutput;
    const ModuleFormatEntry* entry = findEntry(ofCode, formatCode);
    *moduleId = entry ? entry->moduleId : 0;
    return entry ? 0 : apiStatusNotReady;
}

void rowAndPaneOfFormatCode(uint32_t formatCode, int32_t* row, int32_t* pane) {
    if (const ModuleFormatEntry* entry = findEntry(ofCode, formatCode)) {
        *row = entry->listRow;
        *pane = entry->paneIndex;
    }
}

void rowAndPaneOfModule(uint32_t moduleId, int32_t* row, int32_t* pane) {
    if (moduleFormatRegistry().empty()) return;
    const ModuleFormatEntry* entry = findEntry(ofModule, moduleId);
    *row = entry ? entry->listRow : -1;
    *pane = entry ? entry->paneIndex : -1;
}

// A result of 0 may mean an entry whose flags are 0 as well as no entry.
uint16_t registryEntryByKey(uint32_t moduleId) {
    const ModuleFormatEntry* entry = findEntry(ofModule, moduleId);
    return entry ? entry->entryFlags : 0;
}

// out needs room for 4 bytes; the last of them is the terminator copyField left.
int32_t suffixOfModule(uint32_t moduleId, char* out) {
    if (!out) return apiStatusNoOutput;
    const ModuleFormatEntry* entry = findEntry(ofModule, moduleId);
    if (!entry) return apiStatusNotReady;
    std::memcpy(out, entry->suffix, sizeof entry->suffix);
    return 0;
}

bool isFormatCodeRegistered(uint32_t formatCode) { return findEntry(ofCode, formatCode) != nullptr; }

int32_t copyModuleFormatTable(int32_t* count, Handle* table) {
    if (!count || !table) return apiStatusNotReady;
    const auto& registry = moduleFormatRegistry();
    const auto n = static_cast<int32_t>(registry.size());
    if (n == 0) {
        *count = 0;
        return 0;
    }
    // Three entries, for example, need 3 * 48 = 144 bytes.
    const int32_t bytes = n * static_cast<int32_t>(sizeof(ModuleFormatEntry));
    if (*table) {
        // A larger block is not shrunk, so the caller must go by the count: bytes beyond the last
        // entry are left over from before. On an error the count stays untouched.
        if (HandleSize(*table) < bytes)
            if (OSErr error = HandleSetSizeChecked(*table, bytes)) return error;
    } else if (OSErr error = HandleNewClearInto(table, bytes)) {
        return error;
    }
    // The data pointer is fetched only now, since resizing may have moved the block.
    std::memcpy(**table, registry.data(), static_cast<size_t>(bytes));
    *count = n;
    return 0;
}
