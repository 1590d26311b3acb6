/*
 * Turns a document's version history from its stored block into entries and back, and into
 * readable text. When a layout has been read, the hook handler builds an entry from the program's
 * version resource, the system version and the clock, puts it at the end of the record's history
 * and stores the whole list again. The stored form holds neither an entry count nor entry sizes,
 * so the reader and the encoder must agree on the order of the fields and on two texts per entry.
 */
#include "document/document_version_history.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/tag_container.h"
#include "toolbox/system_version.h"
#include "modules/hook_bus.h"
#include "toolbox/resources.h"

namespace {

constexpr FourCharCode kHistoryTag = fourCC("DOCH");
constexpr FourCharCode kVersionType = fourCC("vers");
// Six 32-bit fields, 6 * 4 = 24 bytes, ahead of the texts.
constexpr int32_t kEntryHeadSize = 24;
constexpr int32_t kMaxSecondTextLength = 4;
constexpr int32_t kTextsPerEntry = 2;

const char* const kKindTexts[] = {"Earlier program", "Galley", "Other program"};
const char* const kHistoryHeading = "Version history, entries: ";

// The version record's short and long texts follow its 6-byte head as Pascal strings.
std::vector<std::string> programVersionTexts() {
    // Both texts are present even when empty: the encoder writes no count of texts, and the reader
    // would take the next entry's head for a missing one.
    std::vector<std::string> texts{"", ""};
    Handle vers = ResourceGet1(kVersionType, 1);
    if (!vers) return texts;
    const int32_t size = HandleSize(vers);
    const uint8_t* data = *vers;
    int32_t at = 6;
    std::string shortText, longText;
    // The length byte and its text must both lie inside the resource: with size 12 and a length
    // byte of 5 at offset 6, 6 + 1 + 5 = 12 just fits.
    if (at < size && at + 1 + data[at] <= size) {
        shortText.assign(reinterpret_cast<const char*>(data + at + 1), data[at]);
        at += 1 + data[at];
        if (at < size && at + 1 + data[at] <= size)
            longText.assign(reinterpret_cast<const char*>(data + at + 1), data[at]);
    }
    // The release number, BCD in byte 3, as digits.
    char release[8] = {};
    // 0x12 gives 1 * 10 + 2 = 12. The largest byte, 0xFF, gives 165, so the text stays within the
    // four digits the reader accepts.
    if (size >= 4) std::snprintf(release, sizeof release, "%d", (data[3] >> 4) * 10 + (data[3] & 0x0F));
    ResourceRelease(vers);
    return {longText.empty() ? shortText : longText, release};
}

// Copied bytewise because a text of odd length leaves the fields after it unaligned.
int32_t readInt32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// True for n = 0, so an empty release text reads back as valid.
bool allDigits(const uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

void appendInt32(std::vector<uint8_t>& out, int32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

std::string formatTime(int32_t at, const char* format) {
    const std::time_t t = at;
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace

VersionHistoryEntry VersionHistoryEntry::now() {
    VersionHistoryEntry entry;
    entry.kind = 1;
    SystemVersionNumbers(&entry.systemMajor, &entry.systemMinor, &entry.systemBuild);
    entry.texts = programVersionTexts();
    const std::time_t t = std::time(nullptr);
    // Clamped, since a later time would not fit the 32-bit field.
    entry.recordedAt = t > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                : static_cast<int32_t>(t);
    return entry;
}

bool entriesEqual(const VersionHistoryEntry& a, const VersionHistoryEntry& b) {
    return a.kind == b.kind && a.reserved == b.reserved && a.systemMajor == b.systemMajor &&
           a.systemMinor == b.systemMinor && a.systemBuild == b.systemBuild && a.texts == b.texts;
}

// Appends to the entries already there and does not clear them; without a block the history stays
// as it was.
int32_t readDocumentVersionHistory(DocumentVersionHistory& history) {
    Handle block = TagListGet(kHistoryTag, kVersionHistoryBlockIndex);
    if (!block) return 0;
    const int32_t size = HandleSize(block);
    const uint8_t* data = *block;
    int32_t at = 0, read = 0;
    while (size - at >= kEntryHeadSize) {
        VersionHistoryEntry entry;
        const uint8_t* p = data + at;
        entry.kind = readInt32(p);
        entry.reserved = readInt32(p + 4);
        entry.systemMajor = readInt32(p + 8);
        entry.systemMinor = readInt32(p + 12);
        entry.systemBuild = readInt32(p + 16);
        entry.recordedAt = readInt32(p + 20);
        int32_t next = at + kEntryHeadSize;
        bool damaged = false;
        while (static_cast<int32_t>(entry.texts.size()) < kTextsPerEntry && size - next >= 4) {
            // The room left is found by subtraction, so a huge length cannot overflow a sum. With
            // size 40 and next 24, 40 - 24 - 4 = 12 bytes remain: 12 passes, 13 is damage.
            const int32_t length = readInt32(data + next);
            const bool second = !entry.texts.empty();
            // A length is checked against the bytes that are there, never trusted.
            if (length < 0 || length > size || length > size - next - 4 ||
                (second && (length > kMaxSecondTextLength || !allDigits(data + next + 4, length)))) {
                damaged = true;
                break;
            }
            entry.texts.emplace_back(reinterpret_cast<const char*>(data + next + 4), static_cast<size_t>(length));
            next += 4 + length;
        }
        // Without a sound length the start of the next entry is unknown, so reading cannot resume
        // further on.
        if (damaged) break;
        history.entries().push_back(std::move(entry));
        ++read;
        at = next;
    }
    return read;
}

std::vector<uint8_t> encodeVersionHistory(const DocumentVersionHistory& history) {
    std::vector<uint8_t> out;
    for (const VersionHistoryEntry& e : history.entries()) {
        for (int32_t v : {e.kind, e.reserved, e.systemMajor, e.systemMinor, e.systemBuild, e.recordedAt})
            appendInt32(out, v);
        for (const std::string& text : e.texts) {
            appendInt32(out, static_cast<int32_t>(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        }
    }
    return out;
}

void recordDocumentOpen(DocumentVersionHistory& history) {
    VersionHistoryEntry entry = VersionHistoryEntry::now();
    auto& entries = history.entries();
    // Opening again under the same versions thus only renews the time of the last entry.
    if (!entries.empty() && entriesEqual(entries.back(), entry)) entries.pop_back();
    entries.push_back(std::move(entry));
    // The cut starts at index 1 to spare the oldest entry: with 51 entries one goes, with 60 those
    // at 1 to 10.
    if (entries.size() > DocumentVersionHistory::kMaxEntries)
        entries.erase(entries.begin() + 1,
                      entries.begin() + 1 + static_cast<std::ptrdiff_t>(entries.size() - DocumentVersionHistory::kMaxEntries));
    const std::vector<uint8_t> bytes = encodeVersionHistory(history);
    Handle block = HandleNew(static_cast<int32_t>(bytes.size()));
    // The history in memory keeps the new entry although the stored block is unchanged.
    if (!block) return;
    if (!bytes.empty()) std::memcpy(*block, bytes.data(), bytes.size());
    // The handle is disposed of here only when storing it failed.
    if (TagListSet(kHistoryTag, kVersionHistoryBlockIndex, block) != noErr) HandleDispose(block);
}

int32_t onLayoutRead(void*) {
    if (DocumentRecord* record = currentDocument(); record && record->versionHistory)
        recordDocumentOpen(*record->versionHistory);
    return 0;
}

void registerVersionHistoryHook() {
    registerHookHandler(kHookLayoutRead, onLayoutRead, kHookModeInTurn, kHookPriorityProgram, nullptr);
}

std::string versionHistoryEntryText(const VersionHistoryEntry& e) {
    // Any kind but 0 and 1 takes the third text, so an odd stored value such as -1 or 7 cannot
    // index outside the array.
    std::string text = kKindTexts[e.kind == 0 ? 0 : e.kind == 1 ? 1 : 2];
    text += " on system " + std::to_string(e.systemMajor) + "." + std::to_string(e.systemMinor) + "." +
            std::to_string(e.systemBuild);
    text += ", date " + formatTime(e.recordedAt, "%Y-%m-%d");
    text += ", time " + formatTime(e.recordedAt, "%H:%M:%S");
    for (const std::string& t : e.texts) text += ", " + t;
    return text;
}

const char* versionHistoryText(const DocumentVersionHistory& history) {
    static std::string buffer;
    buffer = kHistoryHeading + std::to_string(history.entries().size());
    for (const VersionHistoryEntry& e : history.entries()) buffer += "\n" + versionHistoryEntryText(e);
    return buffer.c_str();
}

const char* documentVersionHistoryText(DocumentIndex index) {
    // These tests come first because documentTable() needs a built table and documentAtIndex
    // checks nothing itself.
    if ((static_cast<uint16_t>(index) & kNoDocumentBit) || !documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    if (index >= table.documentIndexLimit() || !table.isValidDocumentIndex(index)) return nullptr;
    const DocumentRecord* record = table.documentAtIndex(index);
    return record->versionHistory ? versionHistoryText(*record->versionHistory) : nullptr;
}
