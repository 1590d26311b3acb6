#include "document/open/layout_font_parts.h"

#include <cstring>
#include <functional>

#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "fonts/font_lists.h"
#include "fonts/font_tables.h"
#include "fonts/kerning_tables.h"

namespace {

const char kSource[] = "layout_font_parts";
constexpr int32_t kWriteLine = 40;
constexpr int32_t kReadLine = 56;

[[noreturn]] void refused() { throw FileError(paramErr, kSource, kWriteLine); }
[[noreturn]] void damaged() { throw FileErrorB(eofErr, kSource, kReadLine); }

// Which of the tables the part holds, in the order they follow.
enum : uint8_t {
    kHasNames = 0x01,
    kHasFontRecords = 0x02,
    kHasKerning = 0x04,
    kHasStyleSlots = 0x08,
    kHasFrameRuns = 0x10,
    kHasFrameCopies = 0x20,
};

// The entries of a table; refused when its size is not a whole number of them.
template <class Entry>
std::vector<Entry> entriesOf(Handle h) {
    std::vector<Entry> out;
    if (!h) return out;
    const int32_t size = HandleSize(h);
    if (size % static_cast<int32_t>(sizeof(Entry))) refused();
    out.resize(static_cast<size_t>(size) / sizeof(Entry));
    if (size) std::memcpy(out.data(), *h, static_cast<size_t>(size));
    return out;
}

Handle newTable(const void* bytes, size_t size) {
    Handle h = HandleNew(static_cast<int32_t>(size));
    if (!h) throw FileErrorB(memFullErr, kSource, kReadLine);
    if (size) std::memcpy(*h, bytes, size);
    return h;
}

// A block as the file holds it: a big-endian file takes a swapped copy when swap is given
// (answering false for bytes that are not what they should be). Bytes that the swap
// refuses are refused in either order: the reader would refuse the file.
using BlockSwap = std::function<bool(uint8_t*, int64_t, bool fromSwapped)>;

void writeBlock(DocumentCodec& codec, Handle h, const BlockSwap& swap = nullptr) {
    HandleGuard copy;
    if (swap && h) {
        copy.h = h;
        if (HandleDuplicate(&copy.h) != noErr) {
            copy.h = nullptr;
            throw FileError(memFullErr, kSource, kWriteLine);
        }
        if (!swap(reinterpret_cast<uint8_t*>(*copy.h), HandleSize(copy.h), false)) refused();
        if (!codec.littleEndian()) h = copy.h;
    }
    HandleGuard empty;
    if (!h) {
        empty.h = HandleNew(0);
        if (!empty.h) throw FileError(memFullErr, kSource, kWriteLine);
        h = empty.h;
    }
    codec.writeWholeHandle(h);
}

// A block read into host order; check, when given, refuses bytes in host order that are not
// sound. The caller owns the answer.
Handle readBlock(DocumentCodec& codec, const BlockSwap& swap = nullptr) {
    HandleGuard h;
    codec.read(h.h);
    if (!h.h) h.h = HandleNew(0);
    if (!h.h) throw FileErrorB(memFullErr, kSource, kReadLine);
    if (swap) {
        auto* data = reinterpret_cast<uint8_t*>(*h.h);
        const int64_t size = HandleSize(h.h);
        if (!codec.littleEndian()) {
            if (!swap(data, size, true)) damaged();
        } else {
            // Checked on a scratch copy: the swap walks the counts as a read would.
            std::vector<uint8_t> scratch(data, data + size);
            if (!swap(scratch.data(), size, false)) damaged();
        }
    }
    return h.release();
}

bool swapNameList(uint8_t* data, int64_t size, bool) {
    if (size < kFontNameListHeader) return false;
    RecordLayout<FontNameListHeader>::swapBytes(data, kFontNameListHeader);
    return true;
}
bool swapKerning(uint8_t* data, int64_t size, bool fromSwapped) { return swapKerningTable(data, size, fromSwapped); }

// A count written before entries; read, it is not trusted: the part's end stops one larger
// than the part holds, as each entry is read from it.
void writeCount(DocumentCodec& codec, size_t count) { codec.write(static_cast<uint32_t>(count)); }
uint32_t readCount(DocumentCodec& codec) {
    uint32_t count = 0;
    codec.read(count);
    return count;
}

// Values after their count, each read by readOne.
template <class Value, class ReadOne>
std::vector<Value> readCounted(DocumentCodec& codec, ReadOne readOne) {
    std::vector<Value> out;
    for (uint32_t i = 0, n = readCount(codec); i < n; ++i) {
        Value v{};
        readOne(codec, v);
        out.push_back(v);
    }
    return out;
}

// A table of entries, each read by readFields with the byte that says whether its handle
// follows; the handles follow from the last entry to the first. The table keeps the
// handles as they are read, so that a failure releases them. Answers the entry count.
template <class Entry, class ReadFields>
size_t readEntriesWithBlocks(DocumentCodec& codec, Handle& table, PackedHandle Entry::*kept, ReadFields readFields,
                             const BlockSwap& swap = nullptr) {
    std::vector<Entry> entries;
    std::vector<uint8_t> stored;
    for (uint32_t i = 0, n = readCount(codec); i < n; ++i) {
        Entry e{};
        uint8_t has = 0;
        readFields(codec, e, has);
        if (has > 1) damaged();
        entries.push_back(e);
        stored.push_back(has);
    }
    table = newTable(entries.data(), entries.size() * sizeof(Entry));
    for (size_t i = entries.size(); i-- > 0;)
        if (stored[i]) HandleAs<Entry>(table)[i].*kept = readBlock(codec, swap);
    return entries.size();
}

}  // namespace

void writeLayoutFontTables(DocumentCodec& codec, const DocumentFontTables& t) {
    const auto records = entriesOf<KerningFontEntry>(t.kernFontList);
    const auto kerning = entriesOf<KernHandleEntry>(t.kernHandleList);
    const auto slots = entriesOf<FontStyleSlotEntry>(t.fontStyleTables);
    const auto runs = entriesOf<int16_t>(t.frameIndex);
    const auto frames = entriesOf<FrameHandleEntry>(t.frameHandles);
    if (t.fontStyleTables && slots.size() != size_t(kFontStyleTableCount)) refused();
    const uint8_t present = (t.fontSlotTable ? kHasNames : 0) | (t.kernFontList ? kHasFontRecords : 0) |
                            (t.kernHandleList ? kHasKerning : 0) | (t.fontStyleTables ? kHasStyleSlots : 0) |
                            (t.frameIndex ? kHasFrameRuns : 0) | (t.frameHandles ? kHasFrameCopies : 0);
    codec.write(present);
    if (t.fontSlotTable) writeBlock(codec, t.fontSlotTable, swapNameList);
    if (t.kernFontList) {
        writeCount(codec, records.size());
        for (const KerningFontEntry& e : records)
            for (int32_t w : e.words) codec.write(w);
    }
    // Each entry says whether its table follows; the tables follow from the last entry to
    // the first, those of free entries left out.
    if (t.kernHandleList) {
        writeCount(codec, kerning.size());
        for (const KernHandleEntry& e : kerning) {
            const bool stored = e.data && !(e.flags & kKernHandleFree);
            codec.write(e.flags).write(uint8_t{stored}).write(e.reserved);
        }
        for (size_t i = kerning.size(); i-- > 0;)
            if (kerning[i].data && !(kerning[i].flags & kKernHandleFree)) writeBlock(codec, kerning[i].data, swapKerning);
    }
    if (t.fontStyleTables) {
        writeCount(codec, slots.size());
        for (const FontStyleSlotEntry& e : slots) {
            codec.write(e.flags);
            for (uint8_t b : e.fill) codec.write(b);
            codec.write(uint8_t{e.table != nullptr}).write(e.word8).write(e.value);
        }
        for (size_t i = slots.size(); i-- > 0;)
            if (slots[i].table) writeBlock(codec, slots[i].table);
    }
    if (t.frameIndex) {
        writeCount(codec, runs.size());
        for (int16_t v : runs) codec.write(v);
    }
    if (t.frameHandles) {
        writeCount(codec, frames.size());
        for (const FrameHandleEntry& e : frames)
            codec.write(e.resourceId).write(uint8_t{e.copy != nullptr}).write(e.reserved);
        for (size_t i = frames.size(); i-- > 0;)
            if (frames[i].copy) writeBlock(codec, frames[i].copy);
    }
}

void readLayoutFontTables(DocumentCodec& codec, DocumentFontTables& t) {
    uint8_t present = 0;
    codec.read(present);
    if (present & ~(kHasNames | kHasFontRecords | kHasKerning | kHasStyleSlots | kHasFrameRuns | kHasFrameCopies))
        damaged();
    if (present & kHasNames) {
        t.fontSlotTable = readBlock(codec, swapNameList);
        if (fontNameCount(t.fontSlotTable) < 0) damaged();
    }
    std::vector<KerningFontEntry> records;
    if (present & kHasFontRecords) {
        records = readCounted<KerningFontEntry>(codec, [](DocumentCodec& c, KerningFontEntry& e) {
            for (int32_t& w : e.words) c.read(w);
        });
        t.kernFontList = newTable(records.data(), records.size() * sizeof(KerningFontEntry));
    }
    size_t kerningCount = 0;
    if (present & kHasKerning)
        kerningCount = readEntriesWithBlocks<KernHandleEntry>(
            codec, t.kernHandleList, &KernHandleEntry::data,
            [](DocumentCodec& c, KernHandleEntry& e, uint8_t& has) {
                // Read into aligned values: the entry's fields lie packed.
                uint16_t flags = 0;
                int32_t reserved = 0;
                c.read(flags).read(has).read(reserved);
                e.flags = flags, e.reserved = reserved;
            },
            swapKerning);
    // A kerning font names its kerning entry from 1 (0: none).
    for (const KerningFontEntry& e : records)
        if (e.words[kKerningIdWord] < 0 || e.words[kKerningIdWord] > static_cast<int32_t>(kerningCount)) damaged();
    if (present & kHasStyleSlots) {
        const uint32_t n = readCount(codec);
        // Fewer slots than the table holds grow it with empty ones.
        if (n > uint32_t(kFontStyleTableCount)) damaged();
        std::vector<FontStyleSlotEntry> slots(kFontStyleTableCount, FontStyleSlotEntry{});
        std::vector<uint8_t> stored(kFontStyleTableCount, 0);
        for (uint32_t i = 0; i < n; ++i) {
            FontStyleSlotEntry& e = slots[i];
            codec.read(e.flags);
            for (uint8_t& b : e.fill) codec.read(b);
            codec.read(stored[i]).read(e.word8).read(e.value);
            if (stored[i] > 1) damaged();
        }
        t.fontStyleTables = newTable(slots.data(), slots.size() * sizeof(FontStyleSlotEntry));
        for (size_t i = n; i-- > 0;)
            if (stored[i]) HandleAs<FontStyleSlotEntry>(t.fontStyleTables)[i].table = readBlock(codec);
    }
    std::vector<int16_t> runs;
    if (present & kHasFrameRuns) {
        runs = readCounted<int16_t>(codec, [](DocumentCodec& c, int16_t& v) { c.read(v); });
        t.frameIndex = newTable(runs.data(), runs.size() * sizeof(int16_t));
    }
    size_t frameCount = 0;
    if (present & kHasFrameCopies)
        frameCount = readEntriesWithBlocks<FrameHandleEntry>(
            codec, t.frameHandles, &FrameHandleEntry::copy,
            [](DocumentCodec& c, FrameHandleEntry& e, uint8_t& has) {
                int16_t resourceId = 0;
                int32_t reserved = 0;
                c.read(resourceId).read(has).read(reserved);
                e.resourceId = resourceId, e.reserved = reserved;
            });
    // Each run is a style, a count and that many frame ids; together they name every copy.
    size_t at = 0, named = 0;
    while (at < runs.size()) {
        if (at + 2 > runs.size() || runs[at + 1] < 0) damaged();
        named += static_cast<size_t>(runs[at + 1]);
        at += 2 + static_cast<size_t>(runs[at + 1]);
    }
    if (at != runs.size() || named != frameCount) damaged();
}

OSErr buildFontNumberMap(DocumentFontTables& t) {
    if (!t.fontNameIndex) {
        t.fontNameIndex = HandleNew(0);
        if (!t.fontNameIndex) return memFullErr;
    }
    HandleSetSize(t.fontNameIndex, 0);
    if (!t.fontSlotTable) return noErr;
    int32_t count = 0;
    for (const std::string& name : programFontLists().fonts) {
        const int32_t position = findFontName(t.fontSlotTable, name);
        if (position < 0) continue;
        if (HandleResize(t.fontNameIndex, (count + 1) * 4) != noErr) return MemoryLastError();
        ++count;
        recordFontInNameIndex(t.fontNameIndex, count, name, position);
    }
    return noErr;
}

std::vector<std::string> fontTableDifferences(const DocumentFontTables& wrote, const DocumentFontTables& read) {
    std::vector<std::string> out;
    auto bytes = [](Handle h) {
        return h ? std::vector<uint8_t>(*h, *h + HandleSize(h)) : std::vector<uint8_t>{};
    };
    auto same = [&](Handle a, Handle b) { return (a == nullptr) == (b == nullptr) && bytes(a) == bytes(b); };
    if (!same(wrote.fontSlotTable, read.fontSlotTable)) out.push_back("the font names differ");
    if (!same(wrote.kernFontList, read.kernFontList)) out.push_back("the kerning fonts differ");
    if (!same(wrote.fontNameIndex, read.fontNameIndex)) out.push_back("the font name index differs");
    if (!same(wrote.frameIndex, read.frameIndex)) out.push_back("the frame runs differ");
    // Entries field by field, with the bytes of the handles they keep.
    auto entryValues = [&](Handle table, size_t size, size_t handleAt) {
        std::vector<std::vector<uint8_t>> values;
        if (!table) return values;
        for (int32_t at = 0; at + int32_t(size) <= HandleSize(table); at += int32_t(size)) {
            std::vector<uint8_t> fields(*table + at, *table + at + size);
            Handle kept;
            std::memcpy(&kept, *table + at + handleAt, sizeof kept);
            std::memset(fields.data() + handleAt, 0, sizeof kept);
            values.push_back(fields);
            values.push_back(kept ? bytes(kept) : std::vector<uint8_t>{0xFF});
        }
        return values;
    };
    if (entryValues(wrote.kernHandleList, sizeof(KernHandleEntry), offsetof(KernHandleEntry, data)) !=
        entryValues(read.kernHandleList, sizeof(KernHandleEntry), offsetof(KernHandleEntry, data)))
        out.push_back("the kerning tables differ");
    if (entryValues(wrote.fontStyleTables, sizeof(FontStyleSlotEntry), offsetof(FontStyleSlotEntry, table)) !=
        entryValues(read.fontStyleTables, sizeof(FontStyleSlotEntry), offsetof(FontStyleSlotEntry, table)))
        out.push_back("the font-style slots differ");
    if (entryValues(wrote.frameHandles, sizeof(FrameHandleEntry), offsetof(FrameHandleEntry, copy)) !=
        entryValues(read.frameHandles, sizeof(FrameHandleEntry), offsetof(FrameHandleEntry, copy)))
        out.push_back("the frame copies differ");
    return out;
}
