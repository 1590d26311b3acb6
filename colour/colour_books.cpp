/*
 * Builds, checks, caches and searches colour books, each a block store with a header as record 1,
 * text and entry records, a page table and an index of name keys. Most queries open the book
 * through OpenBook, which acquires the store and releases it when the query ends, and then follow
 * 16-bit record ids through checked lookups. acquireColourBook loads a store on first use; open
 * counts and the recent list live in the shared colour model table. Registration walks the book
 * ids and ties each usable book's code to colourBookModelProc and a descriptor.
 */
#include "colour/colour_books.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "colour/builtin_colour_models.h"
#include "colour/colour_conversion.h"
#include "colour/colour_list.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "modules/hook_bus.h"
#include "toolbox/block_store.h"
#include "toolbox/files.h"
#include "toolbox/locale_text.h"
#include "toolbox/resource_locations.h"
#include "toolbox/resources.h"

namespace {

// ---------------------------------------------------------------------------------------
// Raw fields of store records (machine order, any alignment).

uint16_t get16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
uint32_t get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// A record's bytes and size inside a store, checked against the store's directory.
struct Record {
    // Points into the store's block. Adding a record may move that block, so a Record is looked up
    // again afterwards rather than kept.
    uint8_t* data = nullptr;
    int32_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

Record recordOf(Handle store, uint16_t id, uint16_t kind) {
    // Id 0 stands for no record in links and header fields alike, so it ends chains without a
    // lookup.
    if (!store || !*store || id == 0) return {};
    int32_t offset = BlockStoreLocate(store, id, kind);
    if (offset <= 0) return {};
    int32_t size = BlockStoreRecordSize(store, id);
    // Summed in 64 bits, so a damaged size cannot wrap past the comparison with the handle's size.
    if (size < 0 || int64_t(offset) + size > HandleSize(store)) return {};
    return {*store + offset, size};
}

Record headerOf(Handle store) {
    Record r = recordOf(store, 1, kBookHeaderKind);
    // Fixed header offsets are read without further checks, so a record shorter than the full
    // header counts as none.
    return r.size >= kBookHeaderBytes ? r : Record{};
}

int16_t headerWord(const Record& h, int offset) { return int16_t(get16(h.data + offset)); }

// An entry whose name lies inside it (checked when the store is opened, again here).
Record entryOf(Handle store, uint16_t id) {
    Record r = recordOf(store, id, kBookEntryKind);
    // The zero must lie inside the record, since entryName hands out a plain pointer that callers
    // read to its end.
    if (r.size < kBookEntryFixedBytes || !memchr(r.data + book_entry::kName, 0, size_t(r.size - book_entry::kName)))
        return {};
    return r;
}

const char* entryName(const Record& e) { return reinterpret_cast<const char*>(e.data + book_entry::kName); }

// The short name: at most 7 characters, ended at the end of its field when the file is not.
std::string entryShortName(const Record& e) {
    const char* p = reinterpret_cast<const char*>(e.data + book_entry::kShortName);
    return std::string(p, strnlen(p, 8));
}

// A text record's text (kind 0), empty when missing.
std::string storeText(Handle store, uint16_t id) {
    Record r = recordOf(store, id, kBookTextKind);
    if (!r) return "";
    const char* p = reinterpret_cast<const char*>(r.data);
    return std::string(p, strnlen(p, size_t(r.size)));
}

int32_t copyOut(const std::string& text, int32_t capacity, char* out) { return copyTextOut(text.c_str(), capacity, out); }

// The chain walks of a store never take more steps than the book has colours.
int32_t stepLimit(const Record& h) { return std::max<int32_t>(headerWord(h, book_header::kColours), 0) + 1; }

// Case is ignored, and a length of -1 means a zero-ended text. The builder orders keys and chains
// with this comparison and the search relies on that order, so both must keep using the same one.
int32_t compareNames(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    return LocaleCompareText(kLocaleStringSort | kLocaleIgnoreCase, a, aLength, b, bLength);
}
int32_t compareNames(const char* a, const char* b) { return compareNames(a, -1, b, -1); }

// ---------------------------------------------------------------------------------------
// The book builder.

constexpr int32_t kBuilderGrowth = 32;
// Leading characters of a name that form its index key; it must stay below 6, the size of
// IndexKey::key with its ending zero.
constexpr int32_t kBuiltKeyLength = 2;
constexpr const char* kFixedPatternText = "%n";
constexpr int32_t kPntnHeaderBytes = 152;
constexpr int32_t kPntnFixedBytes = 31;
constexpr uint8_t kPntnEmptySlot = 0xF8;
// Pages times colours per page of a built book: beyond this the data is not a book.
constexpr int64_t kMaxBuiltSlots = 65000;

// A page's chain while it is built: first goes into the page table, and last lets a new colour be
// linked without walking the page.
struct PageSlots {
    uint16_t first = 0, last = 0;
};
// A key and the entry that starts its chain. The key is zero-filled, so after a copy of up to five
// characters it is still ended.
struct IndexKey {
    char key[6] = {};
    uint16_t first = 0;
};

// State of one build. Once failed is set, addText and addBookColour do nothing, so the caller can
// make a run of calls and test it afterwards.
struct BookBuilder {
    Handle store;
    std::vector<PageSlots> pages;
    std::vector<IndexKey> index;
    int32_t keyLength = kBuiltKeyLength;
    int32_t pageCount = 0;
    int32_t colours = 0;
    bool failed = false;
};

uint16_t addText(BookBuilder& b, const std::string& text) {
    if (b.failed) return 0;
    uint16_t id = 0;
    if (BlockStoreNewRecord(b.store, int32_t(text.size() + 1), kBookTextKind, &id) != noErr) {
        b.failed = true;
        return 0;
    }
    BlockStoreWrite(b.store, id, text.c_str(), 0);
    return id;
}

uint16_t addBookColour(BookBuilder& b, int16_t page, const uint8_t* entry, int32_t entrySize) {
    if (b.failed) return 0;
    if (page < 0) return b.failed = true, 0;
    // Rounds up to a multiple of 32: page 40 makes room for 64 pages.
    if (size_t(page) >= b.pages.size())
        b.pages.resize((size_t(page) / kBuilderGrowth + 1) * kBuilderGrowth);
    b.pageCount = std::max(b.pageCount, page + 1);
    uint16_t id = 0;
    if (BlockStoreNewRecord(b.store, entrySize, kBookEntryKind, &id) != noErr) return b.failed = true, 0;
    std::vector<uint8_t> bytes(entry, entry + entrySize);
    // The page number and both links belong to the builder and replace whatever the caller's bytes
    // held.
    put16(bytes.data() + book_entry::kPage, uint16_t(page));
    put16(bytes.data() + book_entry::kNextSameKey, 0);
    put16(bytes.data() + book_entry::kNextOnPage, 0);
    // Written before linking, because the steps below read the entry back from the store.
    BlockStoreWrite(b.store, id, bytes.data(), 0);
    const char* name = reinterpret_cast<const char*>(bytes.data() + book_entry::kName);
    IndexKey key;
    // With a key length of 2, a colour named Blue is filed under Bl, together with names that
    // begin bl or BL.
    strncpy(key.key, name, size_t(b.keyLength));
    int32_t keyLength = int32_t(strlen(key.key));
    auto at = std::lower_bound(b.index.begin(), b.index.end(), key, [](const IndexKey& x, const IndexKey& y) {
        return compareNames(x.key, y.key) < 0;
    });
    if (at != b.index.end() && compareNames(at->key, -1, key.key, keyLength) == 0) {
        // Chain in ascending order of full names, after colours of an equal name.
        uint16_t previous = 0, current = at->first;
        for (int32_t steps = 0; current && steps <= b.colours; ++steps) {
            // Stops at the first name above the new one, leaving previous and current as its
            // neighbours: with Black and Blue chained, Blond goes between them.
            Record e = entryOf(b.store, current);
            if (!e || compareNames(entryName(e), name) > 0) break;
            previous = current;
            current = get16(e.data + book_entry::kNextSameKey);
        }
        Record self = entryOf(b.store, id);
        put16(self.data + book_entry::kNextSameKey, current);
        // Without a previous entry the new one heads the chain, so the index key must point to it.
        if (previous) put16(entryOf(b.store, previous).data + book_entry::kNextSameKey, id);
        else at->first = id;
    } else {
        key.first = id;
        b.index.insert(at, key);
    }
    PageSlots& slots = b.pages[size_t(page)];
    // A page keeps its colours in the order they were added, which is the order colourAt counts
    // in.
    if (slots.last) {
        Record last = entryOf(b.store, slots.last);
        if (last) put16(last.data + book_entry::kNextOnPage, id);
    } else {
        slots.first = id;
    }
    slots.last = id;
    ++b.colours;
    return id;
}

struct BuiltBook {
    uint8_t number;
    uint32_t code;
    int16_t printingClass;
};

// Ids 3 to 10 have fixed numbers and codes. Another id gets the base number plus itself as its
// code, so that these codes differ from id to id: id 12 gives 0x306B6E61.
BuiltBook builtBookOf(int32_t id) {
    switch (id) {
    case 3: return {66, fourCC("PnCo"), 1};
    case 4: return {78, fourCC("Toy0"), 1};
    case 5: return {31, fourCC("Dic0"), 1};
    case 6: return {82, fourCC("Tru0"), -1};
    case 7: return {37, fourCC("Foc0"), -1};
    case 8: return {69, fourCC("PnPr"), -1};
    case 9: return {72, fourCC("PnPS"), -1};
    case 10: return {63, fourCC("PnUn"), 1};
    default: return {uint8_t(id), 0x306B6E55u + uint32_t(id), 1};
    }
}

// Counts from 1 and gives an empty text for an entry the list lacks, so an incomplete list still
// builds a book.
std::string listEntry(const BookBuildTexts& t, size_t n) { return n >= 1 && n <= t.list.size() ? t.list[n - 1] : ""; }

}  // namespace

// Reserves the header record, adds the texts and colours, then writes the page table and the name
// index, and fills in the header last, when their ids and counts are known. A failure on the way
// disposes the store and gives a null handle; on success the caller receives the store.
Handle buildColourBookStore(const uint8_t* pntn, int32_t size, int32_t id, const BookBuildTexts& texts) {
    if (!pntn || size < kPntnHeaderBytes) return Handle();
    int16_t pages = int16_t(get16(pntn)), perPage = int16_t(get16(pntn + 2));
    if (pages < 0 || perPage < 0 || int64_t(pages) * perPage > kMaxBuiltSlots) return Handle();
    BookBuilder b;
    b.store = BlockStoreNew(kBookStoreType);
    if (!b.store) return Handle();
    uint16_t headerId = 0;
    // Readers look for the header as record 1, so it has to be the first record created.
    if (BlockStoreNewRecord(b.store, kBookHeaderBytes, kBookHeaderKind, &headerId) != noErr || headerId != 1) {
        BlockStoreDispose(b.store);
        return Handle();
    }
    uint8_t header[kBookHeaderBytes] = {};
    namespace h = book_header;
    // One short and one long pattern are set; the zeros left in the other slots end the pattern
    // search. List texts A and B around the mark give the long pattern A%nB.
    put16(header + h::kShortPatterns, addText(b, kFixedPatternText));
    put16(header + h::kLongPatterns, addText(b, listEntry(texts, 1) + kFixedPatternText + listEntry(texts, 2)));
    // These four fields are texts 0 to 3 of bookHeaderText; they take list entries 6, 5, 3 and 4
    // in that order.
    put16(header + h::kTexts + 0, addText(b, listEntry(texts, 6)));
    put16(header + h::kTexts + 2, addText(b, listEntry(texts, 5)));
    put16(header + h::kTexts + 4, addText(b, listEntry(texts, 3)));
    put16(header + h::kTexts + 6, addText(b, listEntry(texts, 4)));
    put16(header + h::kText5, addText(b, texts.text5));
    std::string seventh = listEntry(texts, 7);
    // Kept as a single byte, not as a text record; bookHeaderText answers it for selector 4.
    header[h::kOneChar] = seventh.empty() ? 0 : uint8_t(seventh[0]);
    BuiltBook built = builtBookOf(id);
    put16(header + h::kPerPage, uint16_t(perPage));
    put32(header + h::kVersion, uint32_t(kBookFormatVersion));
    header[h::kNumber] = built.number;
    put32(header + h::kCode, built.code);
    put16(header + h::kClass, uint16_t(built.printingClass));
    put32(header + h::kSignature, fourCC("CMYK"));
    put32(header + h::kBase, kCmykModel);

    // The records, each checked against the data before it is read.
    int64_t at = kPntnHeaderBytes;
    int64_t total = int64_t(pages) * perPage;
    std::vector<uint8_t> entry;
    for (int64_t k = 0; k < total && !b.failed; ++k) {
        // Requires the fixed part and at least one byte of name, so the search for the name's end
        // has something to read.
        if (at + kPntnFixedBytes >= size) {
            b.failed = true;
            break;
        }
        const uint8_t* r = pntn + at;
        const void* end = memchr(r + kPntnFixedBytes, 0, size_t(size - at - kPntnFixedBytes));
        if (!end) {
            b.failed = true;
            break;
        }
        const char* name = reinterpret_cast<const char*>(r + kPntnFixedBytes);
        size_t length = size_t(static_cast<const uint8_t*>(end) - (r + kPntnFixedBytes));
        // The step to the next colour is even: names of 4 and 5 characters both advance 38 bytes.
        at += 34 + int64_t(length) - int64_t(length & 1);
        bool empty = r[30] == kPntnEmptySlot ||
                     (!texts.emptySlotName.empty() && texts.emptySlotName == std::string(name, length));
        // The offset has already moved on and k still counts the slot, so the colours after it
        // keep their page.
        if (empty) continue;
        // Zero-filled, so fields not set below read as zero, among them the last four of the eight
        // components.
        entry.assign(size_t(kBookEntryFixedBytes) + length, 0);
        uint8_t* e = entry.data();
        // Tells bookEntryValues and bookColourReference that the three reference words are XYZ;
        // without the flag they would be taken for Lab.
        put16(e + book_entry::kFlags, kBookEntryXyz);
        uint16_t rgb[3], xyz[3];
        for (int i = 0; i < 3; ++i) rgb[i] = get16(r + 2 * i);
        rgbToXyz(rgb, xyz);
        for (int i = 0; i < 3; ++i) put16(e + book_entry::kReference + 2 * i, xyz[i]);
        for (int i = 0; i < 4; ++i) put16(e + book_entry::kComponents + 2 * i, get16(r + 6 + 2 * i));
        memcpy(e + book_entry::kShortName, r + 22, 6);
        memcpy(e + book_entry::kName, name, length);
        // The slot number gives the page: with 7 colours to a page, slot 15 goes to page 2.
        addBookColour(b, int16_t(k / std::max<int16_t>(perPage, 1)), e, int32_t(entry.size()));
    }

    uint16_t pageId = 0, indexId = 0;
    if (!b.failed && b.pageCount > 0) {
        std::vector<uint8_t> table(size_t(b.pageCount) * 2);
        for (int32_t p = 0; p < b.pageCount; ++p) put16(table.data() + 2 * p, b.pages[size_t(p)].first);
        if (BlockStoreNewRecord(b.store, int32_t(table.size()), kBookPageKind, &pageId) != noErr) b.failed = true;
        else BlockStoreWrite(b.store, pageId, table.data(), 0);
    }
    if (!b.failed && !b.index.empty()) {
        std::vector<uint8_t> table(b.index.size() * 8);
        for (size_t i = 0; i < b.index.size(); ++i) {
            // Eight bytes to a key: six for the ended key text, two for the entry that starts its
            // chain.
            memcpy(table.data() + 8 * i, b.index[i].key, 6);
            put16(table.data() + 8 * i + 6, b.index[i].first);
        }
        if (BlockStoreNewRecord(b.store, int32_t(table.size()), kBookIndexKind, &indexId) != noErr) b.failed = true;
        else BlockStoreWrite(b.store, indexId, table.data(), 0);
    }
    if (b.failed) {
        BlockStoreDispose(b.store);
        return Handle();
    }
    put16(header + h::kPageTable, pageId);
    put16(header + h::kIndex, indexId);
    // Counts up to the last page that received a colour, so empty pages at the end of the data are
    // dropped.
    put16(header + h::kPages, uint16_t(b.pageCount));
    put16(header + h::kKeys, uint16_t(b.index.size()));
    put16(header + h::kColours, uint16_t(b.colours));
    put16(header + h::kWord10, 0);
    BlockStoreWrite(b.store, 1, header, 0);
    return b.store;
}

// The data is a 16-bit count followed by zero-ended texts. Reading ends with the data even when
// the count promises more, and a last text without its zero is cut there; a negative count yields
// nothing.
std::vector<std::string> stringsOfList(const uint8_t* data, int32_t size) {
    std::vector<std::string> out;
    if (!data || size < 2) return out;
    int32_t count = int16_t(get16(data));
    int32_t at = 2;
    for (int32_t i = 0; i < count && at < size; ++i) {
        const char* p = reinterpret_cast<const char*>(data + at);
        size_t n = strnlen(p, size_t(size - at));
        out.emplace_back(p, n);
        at += int32_t(n) + 1;
    }
    return out;
}

void stringFromResourceList(char* out, int32_t capacity, int16_t resourceId, int16_t index, FourCharCode type) {
    if (!out || capacity <= 0) return;
    out[0] = 0;
    Handle h = ResourceGet1(type, resourceId);
    if (ResourceLastError() || !h || index < 1) return;
    std::vector<std::string> list = stringsOfList(*h, HandleSize(h));
    if (size_t(index) > list.size()) return;
    copyOut(list[size_t(index) - 1], capacity, out);
}

String& baseLabelText(String& out, int16_t labelKind) {
    constexpr int16_t kLabelList = 519;
    int16_t index = 0;
    switch (labelKind) {
    case 1: index = 27; break;
    case 5: index = 24; break;
    case 6: index = 25; break;
    case 7: index = 26; break;
    default: break;
    }
    out = String();
    if (!index || appResourceFile < 0) return out;
    // The list found in a file other than the base one means another language's file is in use.
    Handle list = ResourceGet(fourCC("STRJ"), kLabelList);
    // When the list comes from the base file, the label in use is already the base one and the
    // answer stays empty.
    if (!list || ResourceHomeFile(list) == appResourceFile) return out;
    const int16_t current = ResourceCurrentFile();
    // ResourceGet1 is to find the base file's list, so that file is made current, and the earlier
    // one is put back right after for the callers that rely on it.
    ResourceUseFile(appResourceFile);
    char text[256];
    stringFromResourceList(text, sizeof text, kLabelList, index, fourCC("STRJ"));
    ResourceUseFile(current);
    out = String(text);
    return out;
}

namespace {
constexpr int16_t kBookStringList = 546;
constexpr int16_t kNameEscapeList = 551;
}  // namespace

// Both resources are looked up by an offset from the id in the current file, which loadStore has
// set to the book's home file. Without a text list the long pattern is the bare %n.
Handle buildColourBookFromPntn(int32_t id) {
    Handle data = ResourceGet1(fourCC("PNTN"), int16_t(id + kPantoneIdOffset));
    if (!data || !*data) return Handle();
    BookBuildTexts texts;
    if (Handle list = ResourceGet1(fourCC("PNTN"), int16_t(id + kBookTextListOffset)))
        texts.list = stringsOfList(*list, HandleSize(list));
    char buffer[256];
    LoadIndexedCString(buffer, kBookStringList, 1);
    texts.text5 = buffer;
    LoadIndexedCString(buffer, kBookStringList, 2);
    texts.emptySlotName = buffer;
    return buildColourBookStore(*data, HandleSize(data), id, texts);
}

namespace {
// Books are never read in the other byte order.
int32_t refuseForeignBook(BlockStoreSwapRequest*) { return 1; }
}  // namespace

// Run on a store read from a resource, so that the queries may index its tables and follow its
// links. It checks that links lead to entries, not that chains end; the loops over chains carry
// their own step bound for that.
bool checkBookStore(Handle store) {
    if (!store || !BlockStoreCheckType(store, kBookStoreType, refuseForeignBook, 0)) return false;
    Record h = headerOf(store);
    if (!h) return false;
    namespace hd = book_header;
    int16_t colours = headerWord(h, hd::kColours), pages = headerWord(h, hd::kPages),
            perPage = headerWord(h, hd::kPerPage), keys = headerWord(h, hd::kKeys);
    if (colours < 0 || pages < 0 || perPage < 0 || keys < 0) return false;
    // Every entry: its name inside it, its links to entries.
    const BlockStoreHeader sh = readRecord<BlockStoreHeader>(*store, false);
    const uint8_t* directory = *store + sizeof(BlockStoreHeader);
    auto linkOk = [&](uint16_t id) { return id == 0 || bool(entryOf(store, id)); };
    for (uint32_t i = 0; i < sh.count; ++i) {
        BlockStoreEntry d = readRecord<BlockStoreEntry>(directory + i * sizeof(BlockStoreEntry), false);
        if (d.kind != kBookEntryKind) continue;
        Record e = entryOf(store, d.id);
        if (!e) return false;
        if (!linkOk(get16(e.data + book_entry::kNextSameKey)) || !linkOk(get16(e.data + book_entry::kNextOnPage)))
            return false;
    }
    if (pages > 0) {
        Record t = recordOf(store, get16(h.data + hd::kPageTable), kBookPageKind);
        // Two bytes to a page: 10 pages need a table of at least 20 bytes.
        if (!t || t.size < 2 * pages) return false;
        for (int p = 0; p < pages; ++p)
            if (!linkOk(get16(t.data + 2 * p))) return false;
    }
    if (keys > 0) {
        Record t = recordOf(store, get16(h.data + hd::kIndex), kBookIndexKind);
        if (!t || t.size < 8 * keys) return false;
        for (int k = 0; k < keys; ++k) {
            // The zero within the first six bytes keeps the key readable as a text; the last two
            // hold its first entry.
            if (!memchr(t.data + 8 * k, 0, 6) || !linkOk(get16(t.data + 8 * k + 6))) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Name texts.

void expandNameEscapes(char* text) {
    if (!text) return;
    static const char* const kCodes[] = {"CPRT", "REGD", "TDMK", "OPDQ", "CLDQ"};
    // Output is written over the input. A code takes 6 characters and yields at most 6, so out
    // does not pass in.
    char* out = text;
    for (const char* in = text; *in;) {
        if (*in == '\\' && strnlen(in + 1, 5) == 5 && in[5] == '\\') {
            char replacement[256] = {};
            for (int i = 0; i < 5; ++i)
                if (memcmp(in + 1, kCodes[i], 4) == 0) LoadIndexedCString(replacement, kNameEscapeList, int16_t(i + 1));
            // A code that matches none of the five leaves the replacement empty, so it vanishes
            // from the text.
            size_t n = strnlen(replacement, 6);
            memmove(out, replacement, n);
            out += n;
            in += 6;
            continue;
        }
        *out++ = *in++;
    }
    *out = 0;
}

// Replaces each %n and answers the length written, the ending zero not counted. Format %n C with
// replacement 185 and size 5 gives 185 and a blank, length 4, as the C no longer fits.
int32_t substitutePercentN(const char* format, const char* replacement, int32_t size, char* out) {
    if (!out || size <= 0) return 0;
    int32_t n = 0;
    size_t rlen = replacement ? strlen(replacement) : 0;
    for (const char* p = format ? format : ""; *p && n < size - 1; ++p) {
        if (p[0] == '%' && p[1] == 'n') {
            size_t take = std::min(rlen, size_t(size - 1 - n));
            memcpy(out + n, replacement, take);
            n += int32_t(take);
            ++p;
            continue;
        }
        out[n++] = *p;
    }
    out[n] = 0;
    return n;
}

int32_t appendTextLimited(int32_t size, char* buffer, const char* text) {
    if (!buffer || size <= 0) return 0;
    // Stops at size - 1 so that a buffer without an ending zero gets one. With size 8, Warm and
    // Red 2 give WarmRed and the answer 7.
    size_t have = strnlen(buffer, size_t(size - 1));
    size_t add = std::min(text ? strlen(text) : 0, size_t(size - 1) - have);
    memcpy(buffer + have, text, add);
    buffer[have + add] = 0;
    return int32_t(have + add);
}

// The first argument is the beginning, the second the whole text; the comparison covers the length
// of the first and ignores case.
bool bookNameStartsWith(const char* name, const char* colourName) {
    if (!name || !colourName) return false;
    size_t n = strlen(name);
    if (n >= 256 || n > strlen(colourName)) return false;
    return compareNames(name, int32_t(n), colourName, int32_t(n)) == 0;
}

// Finds what stands for %n in a name. Pattern X %n C and name x 185 C give the core 185: head X
// and tail C are compared without regard to case, and blanks beside the mark and around the core
// are dropped.
bool matchNamePattern(const char* name, const char* pattern, char* coreOut, int32_t coreSize) {
    if (!name || !pattern || !coreOut || coreSize <= 0) return false;
    const char* mark = strstr(pattern, "%n");
    if (!mark) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::string head(pattern, mark), tail(mark + 2);
    while (!head.empty() && blank(head.back())) head.pop_back();
    size_t t = 0;
    while (t < tail.size() && blank(tail[t])) ++t;
    tail.erase(0, t);
    size_t n = strlen(name);
    if (head.size() + tail.size() > n) return false;
    if (!head.empty() && compareNames(head.c_str(), int32_t(head.size()), name, int32_t(head.size())) != 0) return false;
    // A name that is nothing but the tail has no core and is refused.
    if (!tail.empty() && (tail.size() >= n ||
                          compareNames(tail.c_str(), int32_t(tail.size()), name + n - tail.size(), int32_t(tail.size())) != 0))
        return false;
    size_t from = head.size(), to = n - tail.size();
    while (from < to && blank(name[from])) ++from;
    // Leaves a byte for the ending zero; trailing blanks still count here, as they are dropped on
    // the next line.
    if (int64_t(to - from) >= coreSize) return false;
    while (to > from && blank(name[to - 1])) --to;
    memcpy(coreOut, name + from, to - from);
    coreOut[to - from] = 0;
    return true;
}

bool isValidColourName(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p)
        if (*p != ' ') return true;
    return false;
}

// Looks a name up through the sorted key index and then along the chosen key's chain. Value 1 in
// mode accepts a colour whose name merely begins with the given one; a negative variant accepts
// all variants.
uint16_t findBookColourInIndex(Handle store, const char* name, int32_t mode, int32_t variant) {
    Record h = headerOf(store);
    if (!h || !name) return 0;
    int32_t e = headerWord(h, book_header::kKeys);
    Record index = recordOf(store, get16(h.data + book_header::kIndex), kBookIndexKind);
    if (e <= 0 || !index || index.size < 8 * e) return 0;
    bool prefix = mode & 1;
    auto key = [&](int32_t i) {
        const char* k = reinterpret_cast<const char*>(index.data + 8 * i);
        return std::string(k, strnlen(k, 6));
    };
    auto startsWith = [&](const std::string& k) { return bookNameStartsWith(name, k.c_str()); };
    // The last key not above the name (-1 when the name sorts before every key).
    int32_t low = 0, high = e;
    bool equal = false;
    // Halves the range until low is the number of keys below the name. With keys Bl, Gr, Re and
    // the name Green, low ends at 2 and the key before it, Gr, is chosen.
    while (low < high) {
        int32_t mid = (low + high) / 2;
        int32_t c = compareNames(name, key(mid).c_str());
        if (c == 0) {
            low = mid;
            equal = true;
            break;
        }
        if (c > 0) low = mid + 1;
        else high = mid;
    }
    int32_t chosen;
    bool keyMatch = false;
    if (equal) {
        chosen = low;
        keyMatch = prefix;
    } else {
        int32_t next = low;  // the first key above the name
        // A beginning shorter than the keys sorts before them: G comes before Gr, so the key above
        // is the one to take.
        if (prefix && next < e && startsWith(key(next))) {
            chosen = next;
            keyMatch = true;
        } else {
            chosen = next - 1;
        }
    }
    if (chosen < 0) return 0;
    uint16_t first = get16(index.data + 8 * chosen + 6);
    // The names in the chain begin with the key, and the key begins with the given name, so the
    // chain's first entry already matches.
    if (keyMatch && variant < 0) return first;
    uint16_t current = first;
    for (int32_t steps = 0, limit = stepLimit(h); current && steps < limit; ++steps) {
        Record c = entryOf(store, current);
        if (!c) return 0;
        const char* full = entryName(c);
        bool variantFits = variant < 0 || variant == c.data[book_entry::kVariant];
        int32_t order = compareNames(full, name);
        if (order == 0 && variantFits) return current;
        // Chains run in ascending order, so the search ends at the first name above the wanted
        // one, which either begins with it, in prefix mode, or means no match.
        if (order > 0) return prefix && variantFits && bookNameStartsWith(name, full) ? current : 0;
        current = get16(c.data + book_entry::kNextSameKey);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// The book file list and the one-book cache.

namespace {

Handle gBookFiles;  // i32 count, then one i16 file reference per opened book file
constexpr const char* kColourBookFolder = "colour books";
constexpr const char* kColourBookExtension = ".books";

constexpr int32_t kTableHeaderBytes = sizeof(ColourModelTableHeader);
constexpr int32_t kTableEntryBytes = sizeof(ColourModelTableEntry);

Handle& table() { return colourModelTable(); }
ColourModelTableHeader tableHeader() { return readRecord<ColourModelTableHeader>(*table(), false); }
void putTableHeader(const ColourModelTableHeader& h) { writeRecord(h, *table(), false); }
// Worked out from the handle on each use, so no pointer into the table is held while it may move.
// Valid for ids that pass idInRange: with lowestId 3, id 5 is the third entry.
uint8_t* entryAt(int id) { return *table() + kTableHeaderBytes + (id - tableHeader().lowestId) * kTableEntryBytes; }
ColourModelTableEntry tableEntry(int id) { return readRecord<ColourModelTableEntry>(entryAt(id), false); }
void putTableEntry(int id, const ColourModelTableEntry& e) { writeRecord(e, entryAt(id), false); }

bool idInRange(int id) {
    if (!table()) return false;
    ColourModelTableHeader h = tableHeader();
    return h.lowestId != 0 && id >= h.lowestId && id <= h.highestId;
}

// Takes the id out of the recent list; the later ids move one place forward.
void removeRecent(ColourModelTableHeader& h, int position) {
    // h is the caller's copy of the table header, and the caller has to write it back; the moved
    // ids' positions go straight into their entries. Removing the first of 7, 4, 9 leaves 4 and 9
    // at positions 0 and 1.
    if (position < 0 || position >= h.recentCount) return;
    for (int i = position; i + 1 < h.recentCount; ++i) {
        h.recentIds[i] = h.recentIds[i + 1];
        ColourModelTableEntry e = tableEntry(h.recentIds[i]);
        e.recentPosition = int16_t(i);
        putTableEntry(h.recentIds[i], e);
    }
    --h.recentCount;
}

// Puts the id at the front; the ids before its old place (or all) move one place back.
void moveToFront(ColourModelTableHeader& h, uint8_t id, int from) {
    // A negative from means the id is not in the list yet, so the whole list shifts. Moving 9 from
    // position 2 in 7, 4, 9 gives 9, 7, 4.
    int end = from < 0 ? std::min<int>(h.recentCount, 255) : from;
    for (int i = end; i > 0; --i) {
        h.recentIds[i] = h.recentIds[i - 1];
        ColourModelTableEntry e = tableEntry(h.recentIds[i]);
        e.recentPosition = int16_t(i);
        putTableEntry(h.recentIds[i], e);
    }
    // Stays at 256 or below; in a full list the last id falls off.
    if (from < 0) h.recentCount = int16_t(std::min<int>(h.recentCount + 1, 256));
    h.recentIds[0] = id;
    ColourModelTableEntry e = tableEntry(id);
    e.recentPosition = 0;
    putTableEntry(id, e);
}

Handle loadStore(uint8_t id, const ColourModelTableEntry& e) {
    int16_t current = ResourceCurrentFile();
    // The book's resources are sought from its home file; the earlier current file is put back on
    // both paths.
    ResourceUseFile(e.homeFile);
    if (e.kind == kBookFromData) {
        Handle built = buildColourBookFromPntn(id);
        ResourceUseFile(current);
        return built;
    }
    Handle h = ResourceGet(fourCC("CMOD"), int16_t(id));
    ResourceUseFile(current);
    if (!h) return Handle();
    // Detached, the handle belongs to the cache, which disposes it itself; cleared of the
    // purgeable bit, its data stays in memory between uses.
    ResourceDetach(h);
    HandleSetState(h, uint8_t(HandleGetState(h) & ~kHandlePurgeable));
    if (!checkBookStore(h)) {
        HandleDispose(h);
        return Handle();
    }
    return h;
}

// Keeps a book open for the time of one operation.
class OpenBook {
public:
    // An id outside 0 to 255 becomes 0, which opens nothing, instead of being cut to some other
    // book's id.
    explicit OpenBook(int32_t id) : id_(id >= 0 && id <= 255 ? uint8_t(id) : 0) {
        if (id_) store_ = acquireColourBook(id_);
        if (store_) header_ = headerOf(store_);
        // A store without a usable header is released at once, so an OpenBook that tests true has
        // a header to read.
        if (store_ && !header_) {
            releaseColourBook(id_);
            store_ = Handle();
        }
    }
    ~OpenBook() {
        if (store_) releaseColourBook(id_);
    }
    // A copy would release the same book a second time.
    OpenBook(const OpenBook&) = delete;
    OpenBook& operator=(const OpenBook&) = delete;
    explicit operator bool() const { return bool(store_); }
    Handle store() const { return store_; }
    int16_t word(int offset) const { return headerWord(header_, offset); }
    uint16_t u16(int offset) const { return get16(header_.data + offset); }
    uint32_t u32(int offset) const { return get32(header_.data + offset); }
    Record entry(uint16_t id) const { return entryOf(store_, id); }
    int32_t limit() const { return stepLimit(header_); }
    Record pageTable() const {
        Record t = recordOf(store_, u16(book_header::kPageTable), kBookPageKind);
        // A table too short for the page count is treated as missing, so users may index it by a
        // page below that count.
        return t.size >= 2 * std::max<int16_t>(word(book_header::kPages), 0) ? t : Record{};
    }

private:
    uint8_t id_;
    Handle store_;
    Record header_;
};

}  // namespace

namespace {

// The names of the folder's files of the type (their extension), in name order; none for
// a folder that cannot be read.
std::vector<std::string> enumerateFolderFiles(const std::string& folderPath, const char* extension) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folderPath, error)) {
        if (item.is_regular_file(error) && item.path().extension() == extension)
            names.push_back(item.path().filename().string());
    }
    // The file system gives no fixed order; sorting makes the books open in the same order on each
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

// The full path of a folder of the program's installation, beside its resource file;
// empty when the program's resource file is not found.
std::string programFolderPath(const char* folderName) {
    const std::string resources = findApplicationResourceFile();
    if (resources.empty()) return {};
    return (std::filesystem::path(resources).parent_path() / folderName).string();
}

}  // namespace

// Opens the folder's book files for reading and adds them to gBookFiles, after those already
// there. A file that cannot be opened is skipped, and the answer is 1 on each path.
int32_t openColourBookFilesIn(const std::string& folderPath) {
    std::vector<std::string> names = enumerateFolderFiles(folderPath, kColourBookExtension);
    int32_t folder = 0;
    if (!names.empty() && FileFolderId(folderPath.c_str(), &folder) != noErr) names.clear();
    // The list grows with the folder: a folder of many books overruns nothing.
    if (!gBookFiles) {
        gBookFiles = HandleNewClear(4);
        if (!gBookFiles) return 1;
    }
    for (const std::string& name : names) {
        int16_t ref = ResourceOpenFile(0, folder, name.c_str(), kFilePermissionRead);
        if (ref <= 0) continue;
        int32_t count = int32_t(get32(*gBookFiles));
        // Four bytes of count and two per file: going from 3 files to 4 needs 12 bytes, and the
        // new reference lies at offset 10.
        if (HandleResize(gBookFiles, 4 + 2 * (count + 1)) != noErr) {
            // A file that the list cannot hold would not be closed by closeColourBooks, so it is
            // closed here.
            ResourceCloseFile(ref);
            break;
        }
        put16(*gBookFiles + 4 + 2 * count, uint16_t(ref));
        put32(*gBookFiles, uint32_t(count + 1));
    }
    return 1;
}

int32_t openColourBookFiles() {
    const std::string folder = programFolderPath(kColourBookFolder);
    if (folder.empty()) return 1;
    return openColourBookFilesIn(folder);
}

int16_t colourBookFileCount() { return gBookFiles ? int16_t(get32(*gBookFiles)) : 0; }

int32_t closeColourBooks() {
    if (gBookFiles) {
        for (int32_t i = int32_t(get32(*gBookFiles)) - 1; i >= 0; --i)
            ResourceCloseFile(int16_t(get16(*gBookFiles + 4 + 2 * i)));
        HandleDisposeClear(&gBookFiles);
    }
    if (table()) {
        ColourModelTableHeader h = tableHeader();
        for (int id = h.lowestId; h.lowestId && id <= h.highestId; ++id) {
            Handle s = Handle::fromRef(tableEntry(id).store);
            if (s && HandleIsValid(s)) HandleDispose(s);
        }
        HandleDisposeClear(&table());
    }
    return 1;
}

int32_t closeColourBooksAndReturn() { return closeColourBooks(); }

// Gives the book's store with its open count raised, loading it when needed; a non-null answer
// must be matched by one releaseColourBook. The open count and recent place live in the colour
// model table, whose entries are handled as copies and written back.
Handle acquireColourBook(uint8_t id) {
    if (!ensureColourModelTable() || !idInRange(id)) return Handle();
    ColourModelTableEntry e = tableEntry(id);
    ColourModelTableHeader h = tableHeader();
    if (Handle s = Handle::fromRef(e.store)) {
        if (!HandleIsValid(s) || !*s) return Handle();
        e.openCount = int16_t(e.openCount + 1);
        // Has to precede moveToFront, which reads this entry again and writes it back.
        putTableEntry(id, e);
        if (e.recentPosition != 0) {
            moveToFront(h, id, e.recentPosition);
            putTableHeader(h);
        }
        return s;
    }
    if (e.kind == 0) return Handle();
    // Before a load, the least recently used store that nobody has open is disposed, at most one;
    // books in use are passed over.
    for (int i = h.recentCount - 1; i >= 0; --i) {
        uint8_t other = h.recentIds[i];
        ColourModelTableEntry o = tableEntry(other);
        if (o.openCount != 0) continue;
        if (Handle s = Handle::fromRef(o.store)) HandleDispose(s);
        o.store = 0;
        putTableEntry(other, o);
        removeRecent(h, i);
        break;
    }
    moveToFront(h, id, -1);
    putTableHeader(h);
    Handle store = loadStore(id, tableEntry(id));
    // moveToFront has changed the entry since it was first read, so the old copy must not be
    // written back.
    e = tableEntry(id);
    h = tableHeader();
    if (!store) {
        // Nothing loaded: the entry stays empty and out of the list, tried again next time.
        removeRecent(h, e.recentPosition);
        putTableHeader(h);
        return Handle();
    }
    e.store = store.ref();
    e.openCount = 1;
    putTableEntry(id, e);
    return store;
}

int32_t releaseColourBook(uint8_t id) {
    if (!idInRange(id)) return 0;
    ColourModelTableEntry e = tableEntry(id);
    if (e.openCount <= 0) return 1;
    e.openCount = int16_t(e.openCount - 1);
    putTableEntry(id, e);
    // An idle book stays loaded only in front of the recent list. If B is acquired while A is
    // open, A moves to position 1 and its last release disposes it, while B remains after its own.
    if (e.openCount == 0 && e.recentPosition != 0 && e.store) {
        ColourModelTableHeader h = tableHeader();
        removeRecent(h, e.recentPosition);
        putTableHeader(h);
        e = tableEntry(id);
        if (Handle s = Handle::fromRef(e.store)) HandleDispose(s);
        e.store = 0;
        putTableEntry(id, e);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Book operations.

uint32_t bookHeaderCode(int32_t id, int32_t selector) {
    // In the order of selectors 1 to 4; selector 4 is the code of the base model, in whose terms
    // the entries' components are stored.
    static constexpr int kOffsets[] = {book_header::kOrigin, book_header::kSignature, book_header::kCode,
                                       book_header::kBase};
    if (selector < 1 || selector > 4) return 0;
    OpenBook b(id);
    return b ? b.u32(kOffsets[selector - 1]) : 0;
}

int32_t bookHeaderText(int32_t id, int32_t selector, int32_t capacity, char* out) {
    if (capacity <= 1 || !out || selector < 0 || selector > 5) return 0;
    OpenBook b(id);
    if (!b) return 0;
    // From here on a text that the book lacks answers 1 with an empty out; 0 means a bad argument
    // or no book.
    out[0] = 0;
    if (selector == 4) {
        char one[2] = {char(*(*b.store() + BlockStoreLocate(b.store(), 1, kBookHeaderKind) + book_header::kOneChar)), 0};
        copyTextOut(one, capacity, out);
        return 1;
    }
    int offset = selector == 5 ? book_header::kText5 : book_header::kTexts + 2 * selector;
    uint16_t textId = b.u16(offset);
    if (textId == 0) return 1;
    std::string text = storeText(b.store(), textId);
    if (text.size() >= size_t(capacity)) text.resize(size_t(capacity - 1));
    copyOut(text, capacity, out);
    // Works in place in out, which is enough since expanding does not lengthen a text.
    expandNameEscapes(out);
    return 1;
}

int16_t bookHeaderWord10(int32_t id) {
    OpenBook b(id);
    return b ? b.word(book_header::kWord10) : 0;
}

int16_t bookColourCount(int32_t id) {
    OpenBook b(id);
    return b ? b.word(book_header::kColours) : 0;
}

int32_t bookGrid(int32_t id, int32_t* pagesOut, int32_t* perPageOut) {
    OpenBook b(id);
    if (!b) return 0;
    if (pagesOut) *pagesOut = b.word(book_header::kPages);
    if (perPageOut) *perPageOut = b.word(book_header::kPerPage);
    return 1;
}

namespace {

uint16_t colourAt(const OpenBook& b, int32_t page, int32_t position) {
    if (page < 0 || page >= b.word(book_header::kPages) || position < 0 || position >= b.word(book_header::kPerPage))
        return 0;
    Record t = b.pageTable();
    if (!t) return 0;
    // The table gives the page's first colour, and position says how many links to follow; a page
    // with fewer colours runs out and gives 0.
    uint16_t current = get16(t.data + 2 * page);
    for (int32_t i = 0; i < position && current; ++i) {
        Record e = b.entry(current);
        current = e ? get16(e.data + book_entry::kNextOnPage) : 0;
    }
    return current;
}

// Whether the entry carries its own place and that place is the one asked for. An unplaced entry
// does not match, whatever its place fields hold.
bool storedAt(const Record& e, int32_t page, int32_t position) {
    return e && (get16(e.data + book_entry::kFlags) & kBookEntryPlaced) &&
           int16_t(get16(e.data + book_entry::kStoredPage)) == page &&
           int16_t(get16(e.data + book_entry::kStoredPosition)) == position;
}

uint16_t findColour(const OpenBook& b, int32_t page, int32_t position) {
    if (page < 0 || position < 0) return 0;
    // With the flag set, a place means the order along the page's chain.
    if (b.word(book_header::kFlags) & kBookDirectPositions) return colourAt(b, page, position);
    // Without it, the place stored in the entries decides. The colour at the same spot in the
    // chain is tried first; if its stored place differs, the chains of all pages are searched.
    uint16_t direct = colourAt(b, page, position);
    if (direct && storedAt(b.entry(direct), page, position)) return direct;
    Record t = b.pageTable();
    if (!t) return 0;
    for (int32_t p = 0; p < b.word(book_header::kPages); ++p) {
        uint16_t current = get16(t.data + 2 * p);
        for (int32_t steps = 0; current && steps < b.limit(); ++steps) {
            Record e = b.entry(current);
            if (storedAt(e, page, position)) return current;
            current = e ? get16(e.data + book_entry::kNextOnPage) : 0;
        }
    }
    return 0;
}

}  // namespace

uint16_t bookColourAt(int32_t id, int32_t page, int32_t position) {
    OpenBook b(id);
    return b ? colourAt(b, page, position) : 0;
}

uint16_t findBookColour(int32_t id, int32_t page, int32_t position) {
    OpenBook b(id);
    return b ? findColour(b, page, position) : 0;
}

uint16_t bookColourAtIndex(int32_t id, int32_t index) {
    OpenBook b(id);
    if (!b || index < 0) return 0;
    int32_t perPage = b.word(book_header::kPerPage);
    if (perPage < 1) return 0;
    // Counts in full pages: with 7 to a page, index 16 is page 2, position 2. On a page with fewer
    // colours the indexes past its last give 0.
    return colourAt(b, index / perPage, index % perPage);
}

uint16_t nextBookColour(int32_t id, uint16_t colour) {
    OpenBook b(id);
    Record e = b ? b.entry(colour) : Record{};
    return e ? get16(e.data + book_entry::kNextOnPage) : 0;
}

uint16_t findBookColourByName(int32_t id, const char* name, int32_t mode) {
    OpenBook b(id);
    if (!b || !name) return 0;
    // Value 2 looks the whole name up in the index before patterns are tried, in entries of any
    // variant.
    if (mode & 2) {
        if (uint16_t hit = findBookColourInIndex(b.store(), name, mode, -1)) return hit;
    }
    for (int pass = 0; pass < 2; ++pass) {
        // Value 4 in mode turns on the pass with the short patterns, value 8 the one with the
        // long.
        if (!(mode & (pass == 0 ? 4 : 8))) continue;
        int base = pass == 0 ? book_header::kShortPatterns : book_header::kLongPatterns;
        for (int i = 0; i < 8; ++i) {
            uint16_t textId = b.u16(base + 2 * i);
            // A zero slot ends the list, so patterns must fill the slots without gaps.
            if (textId == 0) break;
            std::string pattern = storeText(b.store(), textId);
            char core[128];
            if (!matchNamePattern(name, pattern.c_str(), core, sizeof core)) continue;
            // The slot number is also the variant an entry must have, so a core found through
            // pattern 1 does not hit an entry written with pattern 0.
            if (uint16_t hit = findBookColourInIndex(b.store(), core, mode, i)) return hit;
        }
    }
    return 0;
}

int16_t bookPrintingClass(int32_t id) {
    OpenBook b(id);
    return b ? b.word(book_header::kClass) : 0;
}

int32_t bookColourPosition(int32_t id, uint16_t colour, int32_t* pageOut, int32_t* positionOut) {
    OpenBook b(id);
    Record e = b ? b.entry(colour) : Record{};
    if (!e) return 0;
    int16_t page = int16_t(get16(e.data + book_entry::kPage));
    Record t = b.pageTable();
    int32_t position = 0;
    if (t && page >= 0 && page < b.word(book_header::kPages)) {
        uint16_t current = get16(t.data + 2 * page);
        while (current && current != colour && position < b.limit()) {
            Record c = b.entry(current);
            current = c ? get16(c.data + book_entry::kNextOnPage) : 0;
            ++position;
        }
        // The entry names a page whose chain does not contain it, so no position can be given.
        if (current != colour) return 0;
    }
    if (pageOut) *pageOut = page;
    if (positionOut) *positionOut = position;
    return 1;
}

namespace {
int32_t entryTextOut(int32_t id, uint16_t colour, int32_t capacity, char* out, bool shortName) {
    OpenBook b(id);
    Record e = b ? b.entry(colour) : Record{};
    if (!e || !out || capacity <= 0) return 0;
    copyOut(shortName ? entryShortName(e) : std::string(entryName(e)), capacity, out);
    return 1;
}
}  // namespace

int32_t bookColourName(int32_t id, uint16_t colour, int32_t capacity, char* out) {
    return entryTextOut(id, colour, capacity, out, false);
}

int32_t bookColourShortName(int32_t id, uint16_t colour, int32_t capacity, char* out) {
    return entryTextOut(id, colour, capacity, out, true);
}

// The colour comes before the book id here, the reverse of bookColourName and bookEntryValues.
int32_t bookColourReference(uint16_t colour, int32_t id, ReferenceColour* out) {
    OpenBook b(id);
    Record e = b ? b.entry(colour) : Record{};
    if (!e || !out) return 0;
    out->kind = (get16(e.data + book_entry::kFlags) & kBookEntryXyz) ? kReferenceXyz : kReferenceLab;
    for (int i = 0; i < 3; ++i) out->c[i] = get16(e.data + book_entry::kReference + 2 * i);
    return 1;
}

int32_t bookNamePattern(int32_t id, int32_t shortFlag, int32_t index, int32_t capacity, char* out) {
    if (!out || capacity <= 0 || (index != 0 && index != 1)) return 0;
    OpenBook b(id);
    if (!b) return 0;
    // Tests the low byte alone: 1 selects the short patterns, 0 and 256 the long ones.
    int base = (shortFlag & 0xFF) ? book_header::kShortPatterns : book_header::kLongPatterns;
    uint16_t textId = b.u16(base + 2 * index);
    if (!textId) return 0;
    copyOut(storeText(b.store(), textId), capacity, out);
    return 1;
}

// Message 15 is answered by colourBookModelProc from bookHeaderCode, so selector 1 is the first
// header code and selector 4 the base model.
bool isPntnBook(uint32_t code) { return uint32_t(callColourModel15(code, 1)) == fourCC("PNTN"); }
bool isSixColourBook(uint32_t code) { return uint32_t(callColourModel15(code, 4)) == kSixColourModel; }

namespace {
// The texts that stand for each other when suffixes are compared.
constexpr const char* kSuffixAlias = "CVC";
constexpr const char* kSuffixAliasOf = "C";
}  // namespace

bool bookSuffixMatches(uint32_t code, const char* text) {
    std::string t = text ? text : "";
    char answer[10] = {};
    callColourModel3(code, 4, sizeof answer, answer);
    std::string bb = answer;
    if (t == kSuffixAlias) {
        t = kSuffixAliasOf;
        bb = kSuffixAliasOf;
    }
    // Texts of equal length must be the same, case included; otherwise one character of each is
    // compared, picked by the two lengths. CVU against U compares the last character of the first
    // with the U and matches.
    size_t b = t.size(), d = bb.size();
    if (b == d) return t == bb;
    if (d == 1 && b == 3) return t[2] == bb[0];
    if (d == 2 && (b == 1 || b == 3)) return t[b - 1] == bb[0];
    if (d == 3 && b == 1) return bb[2] == t[0];
    if (b == 2 && (d == 1 || d == 3)) return bb[d - 1] == t[0];
    // When one side is empty, the other has to show a P in the place that the lengths pick: the
    // first of two characters or the third of three.
    if (b == 0 && d == 2) return bb[0] == 'P';
    if (b == 0 && d == 3) return bb[2] == 'P';
    if (d == 0 && b == 2) return t[0] == 'P';
    if (d == 0 && b == 3) return t[2] == 'P';
    return false;
}

// ---------------------------------------------------------------------------------------
// Entry access.

bool bookEntryValues(int32_t id, uint16_t entry, int32_t flags, BookColourValues* out) {
    if (!entry || !out) return false;
    OpenBook b(id);
    Record e = b ? b.entry(entry) : Record{};
    if (!e) return false;
    // The entry stores a single reference, XYZ or Lab; the other forms are derived from it, and a
    // Lab entry reaches RGB by way of XYZ.
    uint16_t value[3], rgb[3], lab[3], xyz[3];
    for (int i = 0; i < 3; ++i) value[i] = get16(e.data + book_entry::kReference + 2 * i);
    if (get16(e.data + book_entry::kFlags) & kBookEntryXyz) {
        memcpy(xyz, value, 6);
        xyzToRgb(xyz, rgb);
        xyzToLab(xyz, lab);
    } else {
        memcpy(lab, value, 6);
        labToXyz(lab, xyz);
        xyzToRgb(xyz, rgb);
    }
    if (flags & (kBookValueRgb | kBookValueHsb)) memcpy(out->rgb, rgb, 6);
    if (flags & kBookValueLab) memcpy(out->lab, lab, 6);
    if (flags & kBookValueXyz) memcpy(out->xyz, xyz, 6);
    // The components are stored as the book gives them, not derived from the reference colour.
    if (flags & kBookValueComponents)
        for (int i = 0; i < 8; ++i) out->components[i] = get16(e.data + book_entry::kComponents + 2 * i);
    if (flags & kBookValueHsb) rgbToHsb(rgb, out->hsb);
    return true;
}

bool bookEntryPagePosition(uint16_t entry, int32_t id, int32_t* pageOut, int32_t* positionOut) {
    if (!entry) return false;
    OpenBook b(id);
    Record e = b ? b.entry(entry) : Record{};
    if (!e) return false;
    if (b.word(book_header::kFlags) & kBookDirectPositions) return bookColourPosition(id, entry, pageOut, positionOut);
    // An unplaced entry fails here; findBookEntryByName then falls back to its place in the chain.
    if (!(get16(e.data + book_entry::kFlags) & kBookEntryPlaced)) return false;
    if (pageOut) *pageOut = int16_t(get16(e.data + book_entry::kStoredPage));
    if (positionOut) *positionOut = int16_t(get16(e.data + book_entry::kStoredPosition));
    return true;
}

namespace {

bool entryNameWithPattern(int32_t id, uint16_t entry, int32_t capacity, char* out, bool shortPattern) {
    if (out && capacity > 0) out[0] = 0;
    if (!entry || !out || capacity <= 0) return false;
    OpenBook b(id);
    Record e = b ? b.entry(entry) : Record{};
    if (!e) return false;
    // Masked to 0 to 7, the eight pattern slots; the same slot number is demanded by
    // findBookColourByName when it reads the name back.
    int variant = e.data[book_entry::kVariant] & 7;
    int base = shortPattern ? book_header::kShortPatterns : book_header::kLongPatterns;
    std::string pattern = storeText(b.store(), b.u16(base + 2 * variant));
    if (pattern.size() > 127) pattern.resize(127);
    char name[64];
    copyTextOut(entryName(e), sizeof name, name);
    substitutePercentN(pattern.c_str(), name, capacity, out);
    return true;
}

}  // namespace

bool bookEntryNameWithPrefix(int32_t id, uint16_t entry, int32_t capacity, char* out) {
    return entryNameWithPattern(id, entry, capacity, out, false);
}

// Uses the short patterns, so the result can be looked up again by findBookColourByName with mode
// 4, as the NAM= references are.
bool bookEntryNameWithSuffix(int32_t id, uint16_t entry, int32_t capacity, char* out) {
    return entryNameWithPattern(id, entry, capacity, out, true);
}

bool bookEntryDescription(int32_t id, uint16_t entry, BookEntryDescription* out) {
    if (!out || !entry) return false;
    *out = BookEntryDescription{};
    if (!bookEntryValues(id, entry, 0xFF, &out->values)) return false;
    bookEntryNameWithSuffix(id, entry, sizeof out->shortName, out->shortName);
    out->entryClass = bookPrintingClass(id);
    return true;
}

bool findBookEntryByName(const char* name, int32_t id, BookEntryDescription* out, int32_t* pageOut,
                         int32_t* positionOut) {
    // Mode 4 takes a name in the short form and in full; a mere beginning does not match.
    const uint16_t entry = name ? findBookColourByName(id, name, 4) : 0;
    if (!entry) return false;
    int32_t page = 0, position = 0;
    // An entry without a stored place is where the book's pages put it.
    if (!bookEntryPagePosition(entry, id, &page, &position)) bookColourPosition(id, entry, &page, &position);
    if (pageOut) *pageOut = page;
    if (positionOut) *positionOut = position;
    if (out) bookEntryDescription(id, entry, out);
    return true;
}

namespace {
template <class Answer, class TextForm>
Answer asString(StringRef* out, TextForm form) {
    char text[256] = {};
    const Answer answer = form(text);
    if (out) *out = (new String(text))->ref();
    return answer;
}
}  // namespace

bool bookEntryNameWithPrefixString(int32_t id, uint16_t entry, StringRef* out) {
    return asString<bool>(out, [&](char* t) { return bookEntryNameWithPrefix(id, entry, 256, t); });
}
bool bookEntryNameWithSuffixString(int32_t id, uint16_t entry, StringRef* out) {
    return asString<bool>(out, [&](char* t) { return bookEntryNameWithSuffix(id, entry, 256, t); });
}
int32_t bookColourNameString(int32_t id, uint16_t colour, StringRef* out) {
    return asString<int32_t>(out, [&](char* t) { return bookColourName(id, colour, 256, t); });
}
int32_t bookNamePatternString(int32_t id, int32_t shortFlag, int32_t index, int32_t capacity, StringRef* out) {
    // The capacity is held to 256, the size of the buffer in asString.
    return asString<int32_t>(out, [&](char* t) { return bookNamePattern(id, shortFlag, index, std::min(capacity, 256), t); });
}

namespace {
constexpr const char* kNamedRefPrefix = "NAM=";
constexpr int32_t kNamedRefPrefixLength = 4;
}  // namespace

bool readNamedColourRef(NamedColourRef* out, int32_t id, const char* text) {
    if (!out) return false;
    *out = NamedColourRef{};
    if (!text || !*text) return false;
    // Text without the prefix is an error and is recorded as one, while an empty text above is
    // simply no reference.
    if (strlen(text) <= 3 || strncmp(text, kNamedRefPrefix, kNamedRefPrefixLength) != 0) {
        setColourModelError(kColourModelBadValue);
        return false;
    }
    copyTextOut(text + kNamedRefPrefixLength, sizeof out->name, out->name);
    // Mode 4 reads the short form that writeNamedColourRef writes. For an unknown name the answer
    // is false, but out->name keeps the text.
    out->entry = findBookColourByName(id, out->name, 4);
    return out->entry != 0;
}

bool writeNamedColourRef(int32_t id, uint16_t entry, char* buffer) {
    // Without a buffer the answer only says whether there is a colour.
    if (!buffer) return entry != 0;
    buffer[0] = 0;
    if (!entry) return false;
    char name[kNamedRefNameBytes];
    if (!bookEntryNameWithSuffix(id, entry, sizeof name, name)) return false;
    // The buffer needs room for the four characters of the prefix and kNamedRefNameBytes more, the
    // ending zero included.
    strcpy(buffer, kNamedRefPrefix);
    strcat(buffer, name);
    return true;
}

// ---------------------------------------------------------------------------------------
// Registration.

bool registerColourBookModels() {
    if (!ensureColourModelTable()) return false;
    for (uint8_t id = firstColourBookId(); id; id = nextColourBookId(id)) {
        OpenBook b(id);
        if (!b) continue;
        int32_t version = int32_t(b.u32(book_header::kVersion));
        // Versions from 402 up to kBookFormatVersion are taken; a book of another version is
        // passed over and gets no model.
        if (version <= 401 || version > kBookFormatVersion) continue;
        ColourBookDescriptor d;
        bookHeaderText(id, 0, sizeof d.name, d.name);
        d.bookId = id;
        d.headerWord10 = b.word(book_header::kWord10);
        uint32_t code = b.u32(book_header::kCode);
        // The descriptor is what leads colourBookModelProc from a model code to its book; without
        // it the handler leaves calls unhandled.
        if (registerColourModelCallback(code, colourBookModelProc) == 1) setColourModelData(code, sizeof d, &d);
    }
    return true;
}

int32_t registerColourBooks() {
    // One hook runs before the books are registered and one after; the second is left out when
    // there is no colour model table.
    if (hookBusUp()) callHookHandlers(kHookAllModules, kColourBooksRegisteringHook, nullptr, 0, nullptr);
    if (registerColourBookModels() && hookBusUp())
        callHookHandlers(kHookAllModules, kColourBooksRegisteredHook, nullptr, 0, nullptr);
    return 1;
}

namespace {
int32_t trapGroupHook(void* block) { return swapTrapGroupData(static_cast<GroupDataSwapBlock*>(block)); }
}  // namespace

int32_t installColourHooks() {
    registerHookHandler(kGroupDataSwapHook, trapGroupHook, 1, 200, nullptr);
    return 1;
}
