/*
 * Builds whole legacy document files in memory from LegacyTestDocument descriptions, and supplies
 * sample descriptions to build them from. writeLegacyDocument writes the header and settings, then
 * runs writeStream twice over one Out buffer: first with zero story blocks to learn where the
 * stream ends, then with the real block numbers once the stories are placed behind it. Items of
 * versions 64 to 66 become ItemObjects and pass through an ItemPartStream and ItemSink into that
 * buffer; for other versions fixed-offset records are assembled here. The scramble key runs on
 * from item to item, so spreads and items must be written in file order. The fill functions read
 * the description's version and order, so set these first.
 */
#include "document/tests/legacy_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "document/open/legacy_reader.h"
#include "document/open/legacy_settings.h"
#include "document/open/older_documents.h"
#include "fileformat/byte_swap.h"
#include "fileformat/code_page.h"
#include "fileformat/document_cipher.h"
#include "fileformat/layout_swap.h"
#include "fileformat/legacy_document_file.h"
#include "geometry/shape_handle.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/line_frame_geometry.h"
#include "items/text_box_item.h"
#include "resources/stored_record_forms.h"

namespace {

std::vector<uint8_t> oldPolygonBlock(const std::vector<std::pair<Fixed, Fixed>>& points, bool big);
uint8_t oldHeadTypeCode(uint8_t recordType, uint8_t subType);

// Collects output in call order. `big` has no default, so it must be set before the first number
// is written.
struct Out {
    std::vector<uint8_t> bytes;
    bool big;
    DocumentCipherContext cipher{};
    void raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Callers pass host-order values; swapping them beforehand would swap them twice in a
    // big-endian file.
    void u16(uint16_t v) {
        v = legacyOrder16(v, big);
        raw(&v, 2);
    }
    void u32(uint32_t v) {
        v = legacyOrder32(v, big);
        raw(&v, 4);
    }
    // Writes a length and then the data. `encipher` takes effect only when the document's cipher
    // is active, so callers can pass true for stories and handles without testing for encryption
    // themselves.
    void block(const std::vector<uint8_t>& data, bool encipher = false) {
        if (encipher && cipher.enciphers) {
            // Both words start as the same unpadded length, so 12 data bytes give the pair 12, 12
            // before enciphering. The body is padded to 16, which means this pair is what tells a
            // reader how many of those bytes are data.
            uint32_t w[2] = {uint32_t(data.size()), uint32_t(data.size())};
            encipherPair(&cipher, &w[0], &w[1]);
            u32(w[0]);
            u32(w[1]);
            std::vector<uint8_t> padded(data);
            // Rounds up to a multiple of 8: 12 becomes 16, 16 stays 16. Empty data stays empty, so
            // just the two enciphered length words are written for it.
            padded.resize((data.size() + 7) & ~size_t(7), 0);
            if (!padded.empty()) cipherBuffer(&cipher, padded.data(), int32_t(padded.size()), 1, big ? kBigEndianOrder : kLittleEndianOrder);
            raw(padded.data(), padded.size());
            return;
        }
        u32(uint32_t(data.size()));
        raw(data.data(), data.size());
    }
    void empty() { block({}); }
};

// Builds the settings block in the current layout in `r`, then brings it into the layout of the
// document's version. It also fills `*cipher`, which the later blocks depend on.
std::vector<uint8_t> settingsBlock(const LegacyTestDocument& d, DocumentCipherContext* cipher) {
    const int32_t size = olderHeaderBlockSize(d.version, d.order);
    std::vector<uint8_t> out(static_cast<size_t>(size), 0);
    // A version with no settings block returns here, leaving the caller's cipher context as it
    // was.
    if (size == 0) return out;
    uint8_t r[kLegacySettingsSize] = {};
    auto put16 = [&](int at, uint16_t v) { std::memcpy(r + at, &v, 2); };
    // The free settings go in first, so the flag byte, the seeds and the flag word below win where
    // offsets overlap.
    for (auto [at, value] : d.settings) std::memcpy(r + at, &value, 4);
    r[0] = d.firstFlagByte;
    put16(108, d.seeds[0]);
    put16(110, d.seeds[1]);
    // The word is read back from `r` so that bits put there through d.settings survive; the two
    // flags are added with OR.
    uint16_t w264 = 0;
    std::memcpy(&w264, r + 264, 2);
    if (d.longBlocks) w264 |= kLongBlockNumbers;
    if (d.encrypted) w264 |= 0x1000;
    put16(264, w264);
    *cipher = makeCipherContext(d.encrypted && d.version >= 66);
    if (d.version >= 64) {
        // The four seeds are stored in the block and XORed into the key as well, so a reader can
        // rebuild the same key from the file. They are 0x11111111, 0x22222222, 0x33333333 and
        // 0x44444444, at offsets 368, 372, 376 and 380.
        if (cipher->enciphers)
            for (int i = 0; i < 4; ++i) {
                const uint32_t seed = 0x11111111u * uint32_t(i + 1);
                std::memcpy(r + 368 + 4 * i, &seed, 4);
                cipher->key[i] ^= seed;
            }
        // Mixing has to follow the last change to `r`, the seeds included. The copy takes
        // kLegacySettingsSize bytes, so the block size from version 64 on must be at least that.
        mixSettingsFields(r);
        std::memcpy(out.data(), r, kLegacySettingsSize);
    } else {
        // The table describes moves from the old layout to the current one, so it is used
        // backwards here: `to` is the source and `from` the target. Fields that would run past a
        // shorter old block are left out.
        for (const LegacySettingsField& f : legacySettingsFields())
            if (f.from + f.width <= size) std::memcpy(out.data() + f.from, r + f.to, static_cast<size_t>(f.width));
        // Raw values for the old layout come after the table's fields and overwrite them at the
        // same offsets.
        for (auto [at, value] : d.oldSettings)
            if (at + 4 <= size) std::memcpy(out.data() + at, &value, 4);
    }
    // Fields are in host order up to this point; the template swaps the whole block in one go. The
    // swap follows the mixing, so reading has to undo them in the opposite order.
    if (d.order != kLittleEndianOrder) swapBytesByTemplate(out.data(), olderHeaderTemplate(d.version), size, 0);
    // XORs each byte with the low 8 bits of its own position: byte 5 with 5, byte 256 with 0, byte
    // 257 with 1. It is the last step, after the byte swap, so it must be the first one undone.
    if (headerScrambleFlag)
        for (int32_t i = 0; i < size; ++i) out[static_cast<size_t>(i)] ^= static_cast<uint8_t>(i);
    return out;
}

// The item stream's file: what it writes goes to the output, handles as stored blocks
// (enciphered in an enciphered document).
class ItemSink : public LegacyDocumentFile {
public:
    explicit ItemSink(Out& out) : LegacyDocumentFile(nullptr, nullptr, 3, 2, out.big ? kBigEndianOrder : kLittleEndianOrder, 0, 0), out_(out) {}
    // The position arguments are ignored and the bytes are appended, so the result is right only
    // if the stream writes strictly in file order.
    OSErr writeBytes(int32_t, int32_t n, const void* source, int32_t) override {
        out_.raw(source, static_cast<size_t>(n));
        return noErr;
    }
    // A null handle still gives a block, one of length zero, so the count of blocks in the file
    // does not change.
    OSErr writeHandle(int32_t, Handle h, int32_t, int) override {
        std::vector<uint8_t> data;
        if (h) data.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + HandleSize(h));
        out_.block(data, true);
        return noErr;
    }

private:
    // Held by reference: the Out must outlive the sink, and bytes written directly to it
    // interleave with the stream's own.
    Out& out_;
};

bool currentItems(const LegacyTestDocument& d) { return d.version >= 64 && d.version <= 66; }

// Whether a test item stores a story: text boxes, except the later boxes of a chain.
bool storesStory(const LegacyTestDocument& d, const LegacyTestItem& item) {
    if (item.kind != 3) return false;
    if (!currentItems(d)) return true;
    for (const LegacyTestSpread& s : d.spreads)
        for (const LegacyTestItem& other : s.items)
            if (other.nextBoxId != 0 && other.nextBoxId == item.id) return false;
    return true;
}

// The picture part an old picture item stores, made from the record's fields (in the
// file's order) as the reader moves them back.
std::vector<uint8_t> oldPicturePartOf(const uint8_t* old, int32_t size, bool big) {
    std::vector<uint8_t> sub(static_cast<size_t>(size));
    // {record offset, part offset, length}; the last two only in the longer parts.
    constexpr int kFields[][3] = {{132, 0, 24}, {156, 24, 2}, {158, 26, 8},   {36, 34, 4},  {167, 39, 1},
                                  {168, 40, 1}, {172, 44, 4}, {176, 48, 4},   {180, 52, 2}, {182, 54, 36},
                                  {218, 90, 4}, {222, 94, 4}, {226, 98, 4},   {232, 104, 4}, {236, 108, 4}};
    // Skips fields that would end beyond a shorter part; the field at 108, for example, needs a
    // part of at least 112 bytes.
    for (const auto& f : kFields)
        if (f[1] + f[2] <= size) std::memcpy(sub.data() + f[1], old + f[0], size_t(f[2]));
    uint16_t flagWord, pictureWord;
    std::memcpy(&flagWord, old + 32, 2);
    std::memcpy(&pictureWord, old + 230, 2);
    flagWord = legacyOrder16(flagWord, big);
    pictureWord = legacyOrder16(pictureWord, big);
    // With a flag word of 0x1200, bits 9 and 10 give 1 for byte 38, and bit 12 becomes bit 14 of
    // the word at 102. A picture word of 0x0201 is then stored as 0x4201. The word at 102 has no
    // size check, so a part must be at least 104 bytes long.
    sub[38] = static_cast<uint8_t>((flagWord >> 9) & 3);
    const uint16_t stored = legacyOrder16(uint16_t((pictureWord & 0x3FFF) | ((flagWord >> 12) & 1) << 14), big);
    std::memcpy(sub.data() + 102, &stored, 2);
    return sub;
}

// The items of versions 64 to 66 as the item stream writes them: each spread's chain with
// its groups and their members, the text chains linked, stories at the blocks given.
std::vector<std::unique_ptr<SpreadRecord>> currentItemSpreads(const LegacyTestDocument& d,
                                                              const std::vector<int32_t>& storyBlocks) {
    std::vector<std::unique_ptr<SpreadRecord>> spreads;
    std::map<int32_t, ItemObject*> byId;
    std::vector<std::pair<ItemObject*, int32_t>> links;
    size_t story = 0;
    for (const LegacyTestSpread& s : d.spreads) {
        spreads.push_back(std::make_unique<SpreadRecord>(-1));
        std::vector<ItemObject*> made;
        for (const LegacyTestItem& item : s.items) {
            made.push_back(makeLegacyTestItem(item));
            // Slot 0 carries the story's block number, with 0 for items that store no story, later
            // boxes of a chain included.
            made.back()->auxValues[0] = storesStory(d, item) ? storyBlocks.at(story++) : 0;
            byId[item.id] = made.back();
            if (item.nextBoxId != 0) links.emplace_back(made.back(), item.nextBoxId);
        }
        // `members` holds positions within the same spread's item list, not ids. An item claimed
        // by a group is reached through the group, so it is not appended to the spread's own chain
        // as well.
        std::vector<bool> member(made.size());
        for (size_t i = 0; i < made.size(); ++i)
            for (int32_t p : s.items[i].members) {
                made[i]->members.push_back(made.at(static_cast<size_t>(p)));
                made[static_cast<size_t>(p)]->parent = made[i];
                member[static_cast<size_t>(p)] = true;
            }
        for (size_t i = 0; i < made.size(); ++i)
            if (!member[i]) spreads.back()->appendItem(made[i]);
    }
    // Links are joined after the last spread is built, because a box may continue in one that
    // comes later. A nextBoxId that belongs to no item makes at() throw.
    for (auto [box, nextId] : links) {
        ItemObject* next = byId.at(nextId);
        box->nextBox = next;
        next->previousBox = box;
    }
    return spreads;
}

// A name as the band stores it: a C string, or a length-prefixed text in 'MM' files.
void putName(std::vector<uint8_t>& b, const std::string& name, bool big) {
    if (big) b.push_back(static_cast<uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (!big) b.push_back(0);
}

// `width` is 2 or 4. A width of 2 keeps the low 16 bits, so 0x12345 is written as 0x2345 and
// negative 16-bit values keep their bit pattern.
void putNumber(std::vector<uint8_t>& b, uint32_t v, int width, bool big) {
    uint8_t bytes[4];
    if (width == 2) {
        const uint16_t v16 = legacyOrder16(static_cast<uint16_t>(v), big);
        std::memcpy(bytes, &v16, 2);
    } else {
        v = legacyOrder32(v, big);
        std::memcpy(bytes, &v, 4);
    }
    b.insert(b.end(), bytes, bytes + width);
}

// Font list 1: the count, then per font its id (from 64 with a kind byte and a zero
// byte) and two names; font list 2: a 12-byte head, then entries of 14 bytes and three
// names.
void writeFontLists(const LegacyTestDocument& d, Out& o) {
    // The sample fonts from version 64 on make 51 bytes: 2 for the count, 4 + 8 + 8 for Courier, 4
    // + 10 + 15 for Helvetica. An empty list is still written, as an empty block without a count.
    std::vector<uint8_t> list;
    if (!d.fonts.empty()) {
        putNumber(list, static_cast<uint32_t>(d.fonts.size()), 2, o.big);
        for (const LegacyTestFont& f : d.fonts) {
            putNumber(list, static_cast<uint16_t>(f.id), 2, o.big);
            if (d.version >= 64) list.insert(list.end(), {0, 0});
            putName(list, f.family, o.big);
            putName(list, f.second, o.big);
        }
    }
    o.block(list);
    // Versions below 63 have no second list, not even an empty block for it.
    if (d.version < 63) return;
    list.clear();
    if (!d.fontEntries.empty()) {
        for (uint32_t v : d.fontEntriesHead) putNumber(list, v, 4, o.big);
        for (const LegacyTestFontEntry& e : d.fontEntries) {
            putNumber(list, e.kind, 2, o.big);
            putNumber(list, e.first, 4, o.big);
            putNumber(list, e.second, 4, o.big);
            list.insert(list.end(), 4, 0);
            // An empty name still takes one byte. The names "Helvetica", "" and "Bold" add 10 + 1
            // + 5 bytes to the 14 before them, giving an entry of 30.
            for (const std::string& name : e.names) putName(list, name, o.big);
        }
    }
    o.block(list);
}

// The parts behind the lists, later versions laid out as 'B'.
void writeTextParts(const LegacyTestDocument& d, Out& o) {
    const uint8_t version = std::min<uint8_t>(d.version, 66);
    // Number of empty blocks that lead these parts: 66 gives one, the variant adds two from 64 on
    // or one below it. A 66 variant file therefore starts with three, a plain 65 file with none.
    for (int blocks = (version >= 66 ? 1 : 0) + (d.variant ? (version >= 64 ? 2 : 1) : 0); blocks > 0; --blocks) o.empty();
    std::vector<uint8_t> table;
    if (version >= 64 && !d.itemRecords.empty()) {
        // A 4-byte count and 8 zero bytes per record, so two records make a table of 20 bytes. The
        // table block is written in each version reaching this function, empty below 64; the
        // records follow as blocks of their own from 64.
        putNumber(table, static_cast<uint32_t>(d.itemRecords.size()), 4, o.big);
        table.resize(4 + 8 * d.itemRecords.size(), 0);
    }
    o.block(table);
    if (version >= 64)
        for (const std::vector<uint8_t>& record : d.itemRecords) o.block(record);
    if (version >= 66) {
        table.clear();
        // One 8-byte entry per data block, in the same order as the blocks that follow the table.
        for (size_t i = 0; i < d.textData.size(); ++i) {
            putNumber(table, 1, 2, o.big);
            putNumber(table, 1, 2, o.big);
            table.insert(table.end(), 4, 0);
        }
        o.block(table);
        for (const std::vector<uint8_t>& data : d.textData) o.block(data);
    }
    o.block(d.characterFormats);
    if (version >= 64) {
        table.clear();
        // An 8-byte entry per tab list, with the number of stops taken from the 8 bytes a stop
        // occupies: 16 bytes of stops give 2. A list without stops gets a zero last word, yet its
        // empty block is still written below, so entries and blocks stay paired.
        for (const std::vector<uint8_t>& stops : d.tabLists) {
            putNumber(table, 1, 2, o.big);
            putNumber(table, static_cast<uint32_t>(stops.size() / 8), 2, o.big);
            putNumber(table, stops.empty() ? 0 : 0x1000, 4, o.big);
        }
        o.block(table);
        for (const std::vector<uint8_t>& stops : d.tabLists) o.block(stops);
    }
    o.block(d.paragraphFormats);
    if (version >= 56) o.block(d.documentChunks);
}

// The stream behind the header area; story blocks as given.
void writeStream(const LegacyTestDocument& d, Out& o, const std::vector<int32_t>& storyBlocks) {
    const bool big = o.big;
    if (d.version >= 56) {
        // The version sits in the upper half of a 32-bit word: 65 gives 0x00410000.
        const uint32_t stamp = legacyOrder32(uint32_t(d.version) << 16, big);
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &stamp, 4);
        o.block(b);
    }
    int16_t masterPlusDocument = static_cast<int16_t>(d.spreads.size());
    if (d.version >= 48) {
        o.empty();
        std::vector<uint8_t> job(static_cast<size_t>(d.version >= 64 ? d.printJobSize : 8), 0);
        // A short print job has no byte 100, so printJobByte is dropped for sizes up to 100.
        if (job.size() > 100) job[100] = d.printJobByte;
        if (d.version < 64) {
            // A C string, or a length-prefixed text in 'MM' files.
            job.assign(d.jobText.begin(), d.jobText.end());
            if (big) job.insert(job.begin(), static_cast<uint8_t>(d.jobText.size()));
            else job.push_back(0);
        }
        o.block(job);
        if (d.version >= 64) o.empty();
        LegacyLayoutRecord rec{};
        // d.spreads holds master and document spreads together; three spreads with one master
        // leave two document spreads.
        rec.documentSpreads = static_cast<int16_t>(masterPlusDocument - d.masterSpreads);
        rec.masterSpreads = d.masterSpreads;
        rec.pageWidth = d.pageWidth;
        rec.spreadMargin = d.spreadMargin;
        std::vector<uint8_t> b(sizeof rec);
        writeRecord(rec, b.data(), big);
        o.block(b);
        writeFontLists(d, o);
        o.block(d.colours);
        o.empty();
    }
    if (d.version >= 48 && d.version < 64) {
        o.block(d.paragraphStyles);
        o.block(d.hyphenation);
    }
    if (d.version >= 64) {
        // The 'VKWa' variant stores each H&J set in 148 bytes: its pieces apart, the name at 84.
        std::vector<uint8_t> hyphenation = d.hyphenation;
        if (d.variant) {
            // Each entry is {packed offset, wide offset, length}. The five pieces cover packed
            // bytes 0 to 111, and the last ends exactly at 84 + 64 = 148; the gaps between them in
            // the wide record stay zero.
            constexpr size_t kPieces[][3] = {{0, 0, 24}, {24, 36, 8}, {32, 56, 8}, {40, 76, 8}, {48, 84, 64}};
            hyphenation.clear();
            // Takes whole packed records only, so leftover bytes at the end that do not fill one
            // are dropped in the variant.
            for (size_t at = 0; at + kPackedHyphenationRecordSize <= d.hyphenation.size(); at += kPackedHyphenationRecordSize) {
                std::vector<uint8_t> wide(148, 0);
                for (const auto& [from, to, size] : kPieces)
                    std::memcpy(wide.data() + to, d.hyphenation.data() + at + from, size);
                hyphenation.insert(hyphenation.end(), wide.begin(), wide.end());
            }
        }
        for (const std::vector<uint8_t>* part :
             std::initializer_list<const std::vector<uint8_t>*>{&d.paragraphStyles, &d.characterStyles, &hyphenation, &d.dashes, &d.lists})
            o.block(*part);
    }
    if (d.version >= 48) writeTextParts(d, o);
    // The running key for the old records written below. The item stream receives its own copy, so
    // from its creation on the two advance separately.
    ItemScrambleKeys keys{d.seeds[0], d.seeds[1]};
    if (d.version < 48) keys = ItemScrambleKeys{};
    ItemSink sink(o);
    ItemPartStream stream(sink, 'C', d.order);
    stream.keys = keys;
    // Only version 66 with bit 0x08 in the first flag byte turns these on. settingsBlock stores
    // that same byte in the file, which keeps the header and the items in agreement.
    stream.fillerWords = d.version == 66 && (d.firstFlagByte & 0x08);
    stream.handleForm = o.cipher.enciphers != 0;
    size_t story = 0;
    std::vector<std::unique_ptr<SpreadRecord>> built;
    if (currentItems(d)) {
        built = currentItemSpreads(d, storyBlocks);
        // The spreads are numbered together before the first item is written, as a chain may name
        // a box in a spread still to come. `built` keeps the records alive until the last item has
        // been written.
        std::vector<SpreadRecord*> numbered;
        for (auto& spread : built) numbered.push_back(spread.get());
        stream.numberItems(numbered);
    }
    // Bytes per page entry: 60 below 64, 64 for 64 and 65, and 100 from 66.
    const int32_t entrySize = d.version < 64 ? 60 : d.version < 66 ? 64 : 100;
    for (size_t spreadIndex = 0; spreadIndex < d.spreads.size(); ++spreadIndex) {
        const LegacyTestSpread& s = d.spreads[spreadIndex];
        o.u16(0);
        // A 4-byte head with the page count in its first two bytes, then the entries. Two pages in
        // version 65 give 4 + 2 * 64 = 132 bytes.
        std::vector<uint8_t> pages(4 + size_t(s.pages) * size_t(entrySize), 0);
        const uint16_t count = legacyOrder16(uint16_t(s.pages), big);
        std::memcpy(pages.data(), &count, 2);
        for (int16_t p = 0; p < s.pages; ++p) {
            uint8_t* entry = pages.data() + 4 + size_t(p) * size_t(entrySize);
            const uint16_t master = legacyOrder16(uint16_t(s.masterPage), big);
            const uint16_t numbering = legacyOrder16(uint16_t(s.numberingCode), big);
            std::memcpy(entry + 24, &master, 2);
            std::memcpy(entry + 32, &numbering, 2);
            entry[26] = 0x80;  // a page run's flag, which reading clears
        }
        o.block(pages);
        // Each page gets an elements and a chunks block before the spread's own, here filled with
        // the same data. Two pages therefore mean two such pairs ahead of the spread's elements.
        for (int16_t p = 0; p < s.pages; ++p) {
            o.block(s.elements);
            o.block(s.chunks);
        }
        o.block(s.elements);
        // Only little-endian files hold guide blocks. The handles follow only when the guides
        // block has content; otherwise they are left out entirely.
        if (!big) {
            o.block(s.guides);
            if (!s.guides.empty())
                for (const std::vector<uint8_t>& h : s.guideHandles) o.block(h);
        }
        o.block(s.chunks);
        o.block(std::vector<uint8_t>(s.name.begin(), s.name.end()));
        uint32_t n = uint32_t(s.items.size());
        // From 64 on the count is scrambled with the key as it stands after the preceding spreads'
        // items, hence the choice of whichever copy has been moving on. Using the starting key
        // would break the count from the second spread onwards.
        if (d.version >= 64)
            n = static_cast<uint32_t>(scrambleItemCount(static_cast<int32_t>(n), currentItems(d) ? stream.keys : keys));
        o.u32(n);
        if (currentItems(d)) {
            // The count above comes from the flat test list, group members included, so this walk
            // has to give the same number of items.
            for (ItemObject* item : spreadItemsInOrder(*built[spreadIndex])) stream.writeItem(*item, 0);
            continue;
        }
        for (const LegacyTestItem& item : s.items) {
            // Each text box uses up one block number here, matching storesStory, which says yes to
            // each of them outside versions 64 to 66. Other kinds store the value the test gives.
            const int32_t block = item.kind == 3 ? storyBlocks.at(story++) : item.oldBlock;
            {
                // The record is filled at its full-record offsets first; the head and the part
                // from 132 on are then written separately. Fields that do not apply to the type
                // stay zero.
                uint8_t old[kOldItemRecordSize] = {};
                // An oldType of 0 means none was given and the type is derived from kind and
                // shape.
                const uint8_t type = item.oldType ? item.oldType : oldTypeOfItem(item);
                old[0] = type;
                old[35] = item.oldSubType;
                {
                    // A box's corners in bits 9 and 10 of the flag word.
                    uint16_t word = item.oldFlagWord;
                    // Shapes 5 to 8 share type 6, so the shape is kept in these two bits as 0 to
                    // 3: shape 7 gives 2 << 9 = 0x0400. Whatever the test put in those bits is
                    // cleared first.
                    if (type == 6) word = static_cast<uint16_t>((word & ~0x0600) | ((item.shape - 5) << 9));
                    word = legacyOrder16(word, big);
                    std::memcpy(old + 32, &word, 2);
                    const uint16_t anchor = legacyOrder16(uint16_t(item.anchorNumber), big),
                                   related = legacyOrder16(item.relatedNumber, big);
                    std::memcpy(old + 28, &anchor, 2);
                    std::memcpy(old + 30, &related, 2);
                }
                old[1] = static_cast<uint8_t>(item.colour);
                old[10] = item.flags0;
                const uint32_t id = legacyOrder32(uint32_t(item.id), big), b = legacyOrder32(uint32_t(block), big);
                std::memcpy(old + 2, &id, 4);
                std::memcpy(old + 6, &b, 4);
                auto put = [&](int at, int32_t value) {
                    const uint32_t v = legacyOrder32(uint32_t(value), big);
                    std::memcpy(old + at, &v, 4);
                };
                put(12, item.rotation);
                put(16, item.skew);
                for (int i = 0; i < 4; ++i) put(132 + 4 * i, item.outline[i]);
                // The outline ends at 148, so the frame fields are filled in only for types whose
                // record reaches beyond it.
                if (oldItemRecordSizeOfType(type) > 148) {
                    put(148, item.frameWidth);
                    put(152, item.frameShade);
                    old[156] = static_cast<uint8_t>(item.frameColour);
                    old[157] = item.frameStyle;
                }
                if (type == 3) {
                    // The text box's settings in the order of the settings record; the
                    // composer word came with 63, where 'II' files put the anchored count.
                    const LegacyTestTextSettings& t = item.textSettings;
                    auto put16 = [&](int at, uint16_t value) {
                        const uint16_t v = legacyOrder16(value, big);
                        std::memcpy(old + at, &v, 2);
                    };
                    put(166, t.textStart);
                    old[170] = t.lineListState;
                    old[171] = t.linesMovedBack;
                    // One byte shared by two settings: bits 3 to 5 come from columnFlags and the
                    // rest from chainFlags. makeLegacyTestItem takes the same three bits apart
                    // into separate flags.
                    old[172] = static_cast<uint8_t>(item.chainFlags | (t.columnFlags & 0x38));
                    put(174, t.gutter);
                    for (int i = 0; i < 4; ++i) put(178 + 4 * i, t.insets[i]);
                    put(194, t.angle);
                    put(198, t.field24);
                    old[202] = t.columns;
                    old[203] = t.field25;
                    put(204, t.field26);
                    put(208, t.field27);
                    put(212, t.storedLinks[0]);
                    put(216, t.storedLinks[1]);
                    put16(230, t.compositionFlags);
                    old[236] = t.keepCounts[0];
                    old[237] = t.keepCounts[1];
                    // Offset 220 changes meaning with the byte order: big-endian files hold the
                    // composer word there and the anchored count at 222, little-endian ones the
                    // anchored count at 220.
                    if (d.version >= 63) {
                        if (big) put16(220, uint16_t(t.composerValue));
                        else put16(220, t.anchoredCount);
                    }
                    if (big) put16(222, t.anchoredCount);
                }
                // These are offsets in the full record. When a version stores the shorter picture
                // part, oldPicturePartOf moves them: the scale at 182, for instance, ends up at
                // 54.
                if (type == 4) {
                    const LegacyTestPictureSettings& p = item.pictureSettings;
                    old[181] = p.colour;
                    put(198, p.shade);
                    put(182, p.scales[0]);
                    put(186, p.scales[1]);
                    put(190, p.factors[0]);
                    put(194, p.factors[1]);
                    put(202, p.offsets[0]);
                    put(206, p.offsets[1]);
                    put(210, p.pictureSkew);
                    put(214, p.pictureAngle);
                    old[220] = p.screen;
                    old[221] = p.screenFlag;
                    put(222, p.screenAngle);
                    put(226, p.screenFrequency);
                    const uint16_t flags = legacyOrder16(p.flags, big);
                    std::memcpy(old + 230, &flags, 2);
                }
                std::vector<uint8_t> chunks;
                if (!item.oldName.empty()) {
                    // One old chunk: a 16-bit size, the tag, the data padded to even.
                    const uint16_t size = static_cast<uint16_t>(item.oldName.size());
                    chunks.resize(2);
                    std::memcpy(chunks.data(), &size, 2);
                    chunks.insert(chunks.end(), {'n', 'E', 'A', 'X'});
                    chunks.insert(chunks.end(), item.oldName.begin(), item.oldName.end());
                    if (chunks.size() % 2) chunks.push_back(0);
                    const uint32_t flag = 1;
                    std::memcpy(old + 24, &flag, 4);
                }
                if (!item.pictureFile.empty()) {
                    const uint32_t flag = legacyOrder32(1, big);
                    std::memcpy(old + 20, &flag, 4);
                }
                // The short head stores one code for type and sub-type together. It replaces only
                // the byte in the record; the code below goes on testing `type`, which keeps the
                // real type. It has to come before the scrambling, which works on the finished
                // head.
                if (oldItemHeadSize(d.version) < 40) old[0] = oldHeadTypeCode(type, item.oldSubType);
                if (d.version >= 56) scrambleOldItemHead(old, keys);
                o.raw(old, static_cast<size_t>(oldItemHeadSize(d.version)));
                if (!chunks.empty()) o.block(chunks);
                // A nonzero size selects the separate picture part; otherwise the record's bytes
                // from 132 to the type's end follow. Bytes between the head's end and 132 are not
                // written in that second case.
                if (const int32_t part = oldPicturePartSize(type, d.version, big)) {
                    const std::vector<uint8_t> picture = oldPicturePartOf(old, part, big);
                    o.raw(picture.data(), picture.size());
                } else {
                    o.raw(old + 132, static_cast<size_t>(oldItemRecordSizeOfType(type) - 132));
                }
                if (!item.pictureFile.empty()) o.block(item.pictureFile);
                // Only shapes that own a shape handle have this block. A polygonBlock given by the
                // test goes out byte for byte, in place of one built from the points.
                if (ownsShapeHandleCode(item.shape))
                    o.block(item.polygonBlock.empty() ? oldPolygonBlock(item.polygon, big) : item.polygonBlock);
                // The runaround block of lines, text boxes and picture boxes with a
                // runaround, and of every picture box of 'II' files up to 61; each moves the
                // running key on by one.
                const bool runaround = ((item.flags0 >> 5) & 3) != 0;
                bool storesRunaround = false;
                if (item.kind == 3) storesRunaround = runaround;
                if (item.kind == 4) storesRunaround = runaround || (!big && d.version <= 61);
                if (item.kind <= 1) storesRunaround = runaround && (item.shape == 1 || item.shape == 2);
                if (storesRunaround) {
                    o.block(oldPolygonBlock(item.runaroundPolygon, big));
                    // The key changes after this item's head has been scrambled, so the step
                    // affects later heads and, from 64 on, later item counts. It wraps from 0xFFFF
                    // to 0.
                    keys.itemScrambleKey = static_cast<uint16_t>(keys.itemScrambleKey + 1);
                }
            }
        }
    }
}



// The type code a 34-byte head stores for the record's type byte and sub-type: the code
// the reader's tables take back to both, else the first that gives the type byte (a
// sub-type no code has); a type byte no code gives is no test's.
uint8_t oldHeadTypeCode(uint8_t recordType, uint8_t subType) {
    // -1 means no code has matched the type byte yet. The loop cannot stop at the first such
    // match, because a later code may fit the sub-type too; the lowest one is kept in case none
    // does.
    int fallback = -1;
    for (int code = 0; code < kOldHeadTypeCodes; ++code) {
        const OldHeadType t = oldHeadTypeOfCode(static_cast<uint8_t>(code));
        if (t.recordType != recordType) continue;
        if (t.subType == subType) return static_cast<uint8_t>(code);
        if (fallback < 0) fallback = code;
    }
    if (fallback < 0) throw std::invalid_argument("no 34-byte head code gives old type " + std::to_string(recordType));
    return static_cast<uint8_t>(fallback);
}

// A polygon block of an old record: one contour of the points, in the file's byte order.
std::vector<uint8_t> oldPolygonBlock(const std::vector<std::pair<Fixed, Fixed>>& points, bool big) {
    // No points give no bytes, which callers write as an empty block.
    if (points.empty()) return {};
    Handle shape = newOneContourShape(static_cast<int16_t>(points.size()));
    for (size_t k = 0; k < points.size(); ++k)
        setShapeVertexPoint(shape, 0, static_cast<int16_t>(k), points[k].first, points[k].second);
    // Points are set in host order, so the swap must follow the last of them and precede the copy.
    // The handle is disposed of once its bytes are in the vector.
    if (big) swapShapeHandleToBigEndian(shape);
    std::vector<uint8_t> block(*shape, *shape + HandleSize(shape));
    HandleDispose(shape);
    return block;
}

}  // namespace

// Makes one item without its surroundings: parent, members, box links and story block are left to
// currentItemSpreads. The returned object is a raw pointer the caller must place or dispose of.
ItemObject* makeLegacyTestItem(const LegacyTestItem& item) {
    ItemObject* made = newItemOfKind(programKindOf(item.kind));
    made->itemId = item.id;
    made->shapeCode = item.shape;
    made->rotation = item.rotation;
    made->skew = item.skew;
    made->backgroundColour = item.colour;
    made->backgroundShade = 1 << 16;
    std::copy_n(item.outline, 4, made->outline);
    if (TextBoxItem* box = asTextBox(made)) {
        const LegacyTestTextSettings& t = item.textSettings;
        box->textBoxFlags = item.chainFlags;
        box->lines.settingWord = t.textStart;
        box->lines.state = t.lineListState;
        box->lines.linesMovedBack = t.linesMovedBack;
        // Splits bits 3, 4 and 5 of columnFlags. A value of 0x28 sets the first and third flag and
        // clears the second.
        box->field31Flag = (t.columnFlags >> 3) & 1;
        box->field32Flag = (t.columnFlags >> 4) & 1;
        box->lines.flag = (t.columnFlags >> 5) & 1;
        box->gutterWidth = t.gutter;
        std::copy_n(t.insets, 4, box->textInsets.inset);
        // Compares each inset with the one before it, so the result is 0 only when all four are
        // equal. The sample's insets of 1, 1, 3 and 3 give 1.
        box->individualInsets = std::equal(t.insets + 1, t.insets + 4, t.insets) ? 0 : 1;
        box->textAngle = t.angle;
        box->field24Value = t.field24;
        box->columnCount = t.columns;
        box->field25Value = t.field25;
        box->field26Value = t.field26;
        box->field27Value = t.field27;
        box->lines.composerValue = t.composerValue;
        box->anchoredCount = t.anchoredCount;
        box->field33Value = t.lastFour[0];
        box->field34Value = t.lastFour[1];
        box->field35Value = t.lastFour[2];
        box->field36Value = t.lastFour[3];
    }
    // Groups are left without frame fields. For other kinds the fields are read out, changed and
    // put back, so those not named here keep what newItemOfKind gave them.
    if (made->kind != kItemGroup) {
        FrameFields frame = frameFieldsOf(made->geometry);
        frame.frameWidth = item.frameWidth;
        frame.frameShade = item.frameShade;
        frame.frameColour = item.frameColour;
        frame.lineStyleId = item.frameStyle;
        frame.frameValue = frame.gapValue = 1 << 16;
        putFrameFields(made->geometry, frame);
    }
    return made;
}

// Lines of shape 1 and 2 become types 0 and 1, shapes 5 to 8 type 6, and shape 11 type 7. Type 6
// alone does not tell its four shapes apart; writeStream adds the difference in the flag word.
uint8_t oldTypeOfItem(const LegacyTestItem& item) {
    switch (item.kind) {
    case 0:
    case 1:  // a plain item, as the program reads kind 1
        if (item.shape == 1 || item.shape == 2) return static_cast<uint8_t>(item.shape - 1);
        if (item.shape >= 5 && item.shape <= 8) return 6;
        if (item.shape == 11) return 7;
        return 0;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    default: return 0;  // an old record holds no module's item
    }
}

// Lays the file out as header area, stream, stories on 256-byte boundaries, and optionally the
// chain index block. Block numbers in the file count from 1, so block n starts at (n - 1) * 256.
std::vector<uint8_t> writeLegacyDocument(const LegacyTestDocument& d) {
    const bool big = d.order != kLittleEndianOrder;
    Out o;
    o.big = big;
    const uint16_t versionCode = legacyOrder16(d.version, big);
    o.raw(&versionCode, 2);
    const uint16_t order = d.order;
    o.raw(&order, 2);
    const char* signature = d.variant ? "VKWa" : "VKW3";
    o.raw(signature, 4);
    o.raw("\0\0\0\0\0\0\0\0", 8);
    // This also sets o.cipher, so it has to run before writeStream and before the context is
    // copied to `tail`.
    const std::vector<uint8_t> settings = settingsBlock(d, &o.cipher);
    o.raw(settings.data(), settings.size());
    const int16_t headerBlocks = legacyHeaderBlocks(d.version);
    const size_t streamStart = size_t(headerBlocks) * 256;
    o.bytes.resize(streamStart, 0);
    // Kept so that the second pass can start again from the same header.
    const std::vector<uint8_t> head = o.bytes;
    // The first pass finds where the stream ends; the stories follow it, a block each.
    size_t stories = 0;
    for (const LegacyTestSpread& s : d.spreads)
        for (const LegacyTestItem& item : s.items) stories += storesStory(d, item);
    // The block numbers are placeholders here, but there must be one for each story, since
    // writeStream fetches them with at().
    writeStream(d, o, std::vector<int32_t>(stories, 0));
    std::vector<int32_t> blocks;
    Out tail;
    tail.big = big;
    tail.cipher = o.cipher;
    tail.bytes = o.bytes;
    for (const LegacyTestSpread& s : d.spreads)
        for (const LegacyTestItem& item : s.items) {
            if (!storesStory(d, item)) continue;
            // Each story starts on a block boundary. With 1000 bytes so far the buffer grows to
            // 1024, and the story's number is 1024 / 256 + 1 = 5.
            tail.bytes.resize((tail.bytes.size() + 255) & ~size_t(255), 0);
            blocks.push_back(int32_t(tail.bytes.size() / 256) + 1);
            tail.u32(uint32_t(item.text.size()));
            // From 66 on a text length that is a multiple of 32 is followed by one extra byte.
            // Lengths 0 and 32 get it, 12 does not.
            if (d.version >= 66 && (item.text.size() & 0x1F) == 0) tail.raw("\0", 1);
            const bool wide = d.longBlocks && d.version >= 64;
            // Bytes given by the test replace the runs entirely. Otherwise each run is a format
            // and a length, 4 bytes for the pair or 8 with long block numbers.
            auto runBlock = [&](const std::vector<std::pair<int32_t, int32_t>>& runs, const std::vector<uint8_t>& bytes) {
                if (!bytes.empty()) return bytes;
                std::vector<uint8_t> b;
                for (auto [format, length] : runs) {
                    putNumber(b, uint32_t(format), wide ? 4 : 2, big);
                    putNumber(b, uint32_t(length), wide ? 4 : 2, big);
                }
                return b;
            };
            tail.block(runBlock(item.characterRuns, item.characterRunBlock));
            tail.block(runBlock(item.paragraphRuns, item.paragraphRunBlock));
            // Only the text is enciphered; its length and the two run blocks before it stay plain.
            tail.block(std::vector<uint8_t>(item.text.begin(), item.text.end()), true);
        }
    // Every box then points to the first story, while the other stories remain in the file with
    // nothing pointing to them.
    if (d.boxesShareFirstStory && !blocks.empty()) blocks.assign(blocks.size(), blocks[0]);
    o.bytes = head;
    // Rewrites the stream with the real numbers. `tail` was laid out behind the first pass, so
    // both passes must give the same length or the numbers would miss their stories.
    writeStream(d, o, blocks);
    std::vector<uint8_t> file = o.bytes;
    // `tail` begins with a copy of the first pass, so only what lies beyond the stream is taken:
    // the padding and the stories.
    file.insert(file.end(), tail.bytes.begin() + static_cast<std::ptrdiff_t>(o.bytes.size()), tail.bytes.end());
    if (!d.chain.empty()) {
        file.resize((file.size() + 255) & ~size_t(255), 0);
        const int32_t at = int32_t(file.size() / 256) + 1;
        const int w = d.longBlocks && d.version >= 64 ? 4 : 2;
        Out index;
        index.big = big;
        for (int32_t n : d.chain) w == 4 ? index.u32(uint32_t(n)) : index.u16(uint16_t(n));
        // The index takes exactly one block, zero-filled after the last entry. It has room for 128
        // numbers of 2 bytes or 64 of 4; entries beyond that are cut off.
        index.bytes.resize(256, 0);
        file.insert(file.end(), index.bytes.begin(), index.bytes.end());
        Out number;
        number.big = big;
        w == 4 ? number.u32(uint32_t(at)) : number.u16(uint16_t(at));
        // The index block's number goes into the last bytes of the header block before the final
        // one. With 4 header blocks and 2-byte numbers that is offset 1024 - 256 - 2 = 766, so
        // there must be at least two header blocks.
        std::memcpy(file.data() + size_t(headerBlocks) * 256 - 256 - size_t(w), number.bytes.data(), size_t(w));
    }
    return file;
}

// A document of two spreads, with a text box, picture, line, plain item and empty group on the
// first. fillLegacyFormattedStory relies on the text box being the very first item.
LegacyTestDocument legacySampleDocument(uint8_t version, ByteOrderWord order) {
    LegacyTestDocument d;
    d.version = version;
    d.order = order;
    LegacyTestSpread first;
    first.pages = 2;
    first.masterPage = 1;
    first.numberingCode = 3;
    LegacyTestItem box;
    box.id = 7;
    box.text = "Spring seeds";
    box.textSettings.columns = 2;
    box.textSettings.gutter = 12 << 16;
    box.textSettings.insets[0] = box.textSettings.insets[1] = 1 << 16;
    box.textSettings.insets[2] = box.textSettings.insets[3] = 3 << 16;
    LegacyTestItem picture;
    picture.kind = 4;
    picture.id = 8;
    picture.outline[0] = 200 << 16;
    picture.pictureSettings.screen = 4;
    picture.pictureSettings.screenAngle = 15 << 16;
    picture.pictureSettings.screenFrequency = 85 << 16;
    picture.pictureSettings.flags = 0x0201;
    LegacyTestItem line;
    line.kind = 0;
    line.shape = 1;
    line.id = 9;
    line.rotation = 45 << 16;
    line.frameWidth = 2 << 16;
    line.frameStyle = 2;
    picture.frameWidth = 1 << 16;
    picture.frameColour = 5;
    LegacyTestItem plain;
    plain.kind = 1;
    plain.id = 11;
    plain.colour = 3;
    LegacyTestItem group;
    group.kind = 2;
    group.id = 12;
    group.shape = 0;
    first.items = {box, picture, line, plain, group};
    LegacyTestSpread second;
    second.pages = 1;
    LegacyTestItem other;
    other.id = 10;
    // A length of 32 reaches the extra-byte case for stories from version 66 on, which the
    // 12-character text above does not.
    other.text = std::string(32, 'x');
    second.items = {other};
    d.spreads = {first, second};
    d.fonts = {{2, "Courier", "Courier"}, {21, "Helvetica", "Helvetica Bold"}};
    d.fontEntries = {{1, 2, 3, {"Helvetica", "", "Bold"}}};
    return d;
}

// Keeps the sample's fonts and spread settings but replaces its items, so the first item is now a
// group and not a text box.
LegacyTestDocument legacyLinkedDocument(uint8_t version, ByteOrderWord order) {
    LegacyTestDocument d = legacySampleDocument(version, order);
    LegacyTestItem group, first, plain, later, last;
    group.kind = 2;
    group.shape = 0;
    group.id = 20;
    // Positions in the item list below, not ids: 1 is the box with id 21 and 2 the plain item with
    // id 22. Reordering the list changes the group's contents.
    group.members = {1, 2};
    first.id = 21;
    first.text = "Linked story";
    // The chain runs from the first spread to a box on the second. In versions 64 to 66 box 23
    // then stores no story of its own.
    first.nextBoxId = 23;
    plain.kind = 1;
    plain.id = 22;
    later.id = 23;
    last.kind = 1;
    last.id = 24;
    d.spreads[0].items = {group, first, plain};
    d.spreads[1].items = {later, last};
    return d;
}

// The parts behind the lists of a band, each holding something: two item records, a
// text-data entry of one record, two character formats, a tab list with stops and one
// without, one paragraph format and two chunks of one tag in the band's chunk layout.
void fillLegacyTextParts(LegacyTestDocument& d) {
    d.itemRecords = {std::vector<uint8_t>(148, 1), std::vector<uint8_t>(12, 2)};
    // The entry comes to 27 bytes: a count of 1, 16 filler bytes, then the length 3 and three
    // letters.
    std::vector<uint8_t> data = {1, 0, 0, 0};
    data.resize(4 + 16, 7);
    data.insert(data.end(), {3, 0, 0, 0, 'a', 'b', 'c'});
    d.textData = {data};
    // Filler records, their sizes, indents, leading and spaces within their fields' limits.
    const size_t characterHead = d.version >= 64 ? 8 : 2, paragraphHead = d.version >= 64 ? 8 : 2;
    const size_t characterSize = d.version >= 64 ? 64 : 46;
    d.characterFormats.assign(2 * characterSize, 5);
    // Clears four bytes in each record behind its head and the first four attribute bytes: offset
    // 12 from version 64 on, 6 below. Head and size must match the layouts
    // fillLegacyFormattedStory writes.
    for (size_t record = 0; record < 2; ++record)
        std::fill_n(d.characterFormats.begin() + record * characterSize + characterHead + 4, 4, 0);
    d.tabLists = {std::vector<uint8_t>(16, 9), {}};
    d.paragraphFormats.assign(d.version >= 64 ? 100 : 256, 6);
    std::fill_n(d.paragraphFormats.begin() + paragraphHead + 12, 24, 0);
    d.documentChunks.clear();
    for (const char* text : {"abc", "defg"}) {
        const uint32_t length = static_cast<uint32_t>(std::strlen(text));
        std::vector<uint8_t> chunk;
        // From 64 on a chunk has a 12-byte head, below it a 16-bit size and the tag. In both the
        // size excludes the padding byte, so "abc" takes 16 bytes or 10 and still says 3.
        if (d.version >= 64) {
            const uint32_t head[3] = {length, fourCC("dTAG"), 3};
            chunk.assign(reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 12);
        } else {
            const uint16_t size = static_cast<uint16_t>(length);
            const FourCharCode tag = fourCC("dTAG");
            chunk.assign(reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 2);
            chunk.insert(chunk.end(), reinterpret_cast<const uint8_t*>(&tag), reinterpret_cast<const uint8_t*>(&tag) + 4);
        }
        chunk.insert(chunk.end(), text, text + length);
        if (length % 2) chunk.push_back(0);
        d.documentChunks.insert(d.documentChunks.end(), chunk.begin(), chunk.end());
    }
}

std::vector<uint8_t> legacyTestTabStops() {
    std::vector<uint8_t> stops;
    for (uint32_t position : {36u << 16, 144u << 16}) {
        // The position is spelled out low byte first, whatever the host: 36 << 16 gives 00 00 24
        // 00. Big-endian users have to swap the result themselves, as fillLegacyFormattedStory
        // does.
        const uint8_t stop[8] = {uint8_t(position), uint8_t(position >> 8), uint8_t(position >> 16),
                                 uint8_t(position >> 24), 1, 0, '.', 0};
        stops.insert(stops.end(), stop, stop + 8);
    }
    return stops;
}

// Replaces the formats, tab lists and, where the version allows, the style sheets, then gives the
// first item a story whose runs use them. The formats refer to styles, H&J sets and tab lists by
// number, so these lists must be changed together.
void fillLegacyFormattedStory(LegacyTestDocument& d) {
    const bool big = d.order == kBigEndianOrder;
    // Packs an array of records end to end in the file's byte order, at sizeof(R) bytes apiece.
    auto bytesOf = [&](const auto& records) {
        using R = typename std::decay_t<decltype(records)>::value_type;
        std::vector<uint8_t> out(records.size() * sizeof(R));
        for (size_t i = 0; i < records.size(); ++i) writeRecord(records[i], out.data() + i * sizeof(R), big);
        return out;
    };
    // Style sheets as 65 and 66 store them (64's records are shorter).
    if (!big && d.version >= 65) {
        PackedCharacterStyle emphasis{};
        std::strcpy(emphasis.header.name, "Seed Emphasis");
        d.characterStyles = bytesOf(std::vector<PackedCharacterStyle>{emphasis});
        PackedParagraphStyle body{};
        std::strcpy(body.header.name, "Seed Body");
        d.paragraphStyles = bytesOf(std::vector<PackedParagraphStyle>{body});
        PackedHjSet sets[2] = {};
        std::strcpy(sets[0].name, "Open Set");
        std::strcpy(sets[1].name, "Snug Set");
        d.hyphenation = bytesOf(std::vector<PackedHjSet>{sets[0], sets[1]});
    }
    // Below 64 (from 48) the old style records.
    if (d.version >= 48 && d.version < 64) {
        LegacyTestOldStyle body{"Seed Body", 0, 0, 2, 0, 1, 3, 12 << 16, 14 << 16};
        LegacyTestOldStyle note{"Seed Note", 0x0003, 1, 1, 0x31, 2, 32767, 9 << 16, 11 << 16};
        d.paragraphStyles = legacyOldStyleSheets({body, note}, big);
    }
    struct CharacterCase {
        int16_t style, font;
        uint16_t typeStyle;
        int32_t size;
        int16_t colour;
    };
    // The run formats refer to these by position: 0, 1 and 2. The last case takes extreme values,
    // with 32767 as the largest 16-bit font number.
    const CharacterCase characters[] = {{1, 3, 0, 12 << 16, 2}, {0, 3, 1, 24 << 16, 0}, {-3, 32767, 0x7F, 720 << 16, 5}};
    std::vector<PackedCharacterFormatRecord> c;
    for (const CharacterCase& k : characters) {
        PackedCharacterFormatRecord r{};
        r.useCount = 99;
        r.styleId = k.style;
        r.attributes.fontNumber = k.font;
        r.attributes.typeStyle = k.typeStyle;
        r.attributes.fontSize = k.size;
        r.attributes.colourId = k.colour;
        c.push_back(r);
    }
    d.characterFormats = bytesOf(c);
    if (d.version < 64) {
        // Old records: a 16-bit use count, then the first 44 bytes of the packed attributes.
        d.characterFormats.clear();
        // Each old record is 2 + 44 = 46 bytes, the size fillLegacyTextParts uses below 64 too.
        for (const PackedCharacterFormatRecord& r : c) {
            uint8_t packed[sizeof(PackedCharacterAttributes)];
            writeRecord(r.attributes, packed, big);
            putNumber(d.characterFormats, 99, 2, big);
            d.characterFormats.insert(d.characterFormats.end(), packed, packed + 44);
        }
    }
    std::vector<PackedParagraphFormatRecord> p(2);
    p[0].useCount = p[1].useCount = 99;
    p[0].styleId = 1;
    p[0].attributes.word8 = 1;    // the H&J set at position 1
    p[0].attributes.word88 = 0;   // the first tab list
    p[0].attributes.values12[0] = 18 << 16;
    p[1].attributes.word8 = 0;
    p[1].attributes.word88 = -1;  // none
    p[1].attributes.values12[1] = 6 << 16;
    d.paragraphFormats = bytesOf(p);
    if (d.version < 64) {
        // Old records: a 16-bit use count, the first 88 bytes of the packed attributes in
        // 248 bytes, the style's position at 250; no tab lists.
        d.paragraphFormats.clear();
        for (const PackedParagraphFormatRecord& r : p) {
            std::vector<uint8_t> record(256, 0);
            const uint16_t count = legacyOrder16(99, big);
            std::memcpy(record.data(), &count, 2);
            uint8_t packed[sizeof(PackedParagraphAttributes)];
            writeRecord(r.attributes, packed, big);
            std::memcpy(record.data() + 2, packed, 88);
            record[250] = static_cast<uint8_t>(r.styleId);
            d.paragraphFormats.insert(d.paragraphFormats.end(), record.begin(), record.end());
        }
    }
    std::vector<uint8_t> stops = legacyTestTabStops();
    if (big) {
        // The stops are made in little-endian form, so big-endian documents pass them through a
        // temporary handle that the template swaps in place; the length does not change.
        Handle h = HandleNew(int32_t(stops.size()));
        std::memcpy(*h, stops.data(), stops.size());
        swapHandleByTemplateWidths(h, 62, kToMacForm);
        std::memcpy(stops.data(), *h, stops.size());
        HandleDispose(h);
    }
    if (d.version >= 64) d.tabLists = {stops, {}};
    // The first item must exist, or at() throws, and must be a text box for the story to be
    // written.
    LegacyTestItem& box = d.spreads.at(0).items.at(0);
    box.text = "Spring seeds\rgrow tall\rin May";
    // The lengths in each list add up to the 29 characters of the text: 7 + 5 + 17 and 13 + 16.
    // The first paragraph's run includes its return, which is why it is 13 and not 12.
    box.characterRuns = {{0, 7}, {1, 5}, {2, int32_t(box.text.size()) - 12}};
    box.paragraphRuns = {{0, 13}, {1, int32_t(box.text.size()) - 13}};
}

std::vector<uint8_t> legacyOldStyleSheets(const std::vector<LegacyTestOldStyle>& styles, bool big) {
    std::vector<uint8_t> out;
    for (const LegacyTestOldStyle& style : styles) {
        // A fixed part of 306 bytes, then the name, its zero byte and padding to even. "Seed Body"
        // gives 306 + 9 + 1 = 316.
        std::vector<uint8_t> record(306, 0);
        auto put16 = [&](size_t at, uint16_t v) {
            v = legacyOrder16(v, big);
            std::memcpy(record.data() + at, &v, 2);
        };
        put16(0, uint16_t(style.key));
        put16(4, style.flags);
        put16(6, uint16_t(style.basedOn));
        put16(8, uint16_t(style.next));
        put16(298, uint16_t(style.position));
        PackedCharacterAttributes character{};
        character.fontNumber = style.font;
        character.fontSize = style.size;
        // The buffer serves the character attributes first and the paragraph attributes after, so
        // it must be large enough for either; each is copied out before the next is written.
        uint8_t bytes[sizeof(PackedParagraphAttributes)];
        writeRecord(character, bytes, big);
        std::memcpy(record.data() + 14, bytes, 44);
        PackedParagraphAttributes paragraph{};
        paragraph.values12[0] = style.leading;
        writeRecord(paragraph, bytes, big);
        std::memcpy(record.data() + 60, bytes, 88);
        // The old program's own settings behind them, which the reader does not take.
        std::fill(record.begin() + 148, record.begin() + 298, uint8_t(0xA5));
        record.insert(record.end(), style.name.begin(), style.name.end());
        record.push_back(0);
        if (record.size() % 2) record.push_back(0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// An older colour list (format 1: 48-byte heads) of the named colours.
std::vector<uint8_t> legacyOlderColourList(const std::vector<std::string>& names) {
    // A 34-byte head with the format in byte 0 and the number of colours in byte 1, so a list
    // holds at most 255.
    std::vector<uint8_t> list(34, 0);
    list[0] = 1;
    list[1] = static_cast<uint8_t>(names.size());
    for (const std::string& name : names) {
        std::vector<uint8_t> head(48);
        // Filler runs from 0x20 to 0x4F, a different value in each position, before bytes 35 and
        // 36 are set.
        for (size_t i = 0; i < head.size(); ++i) head[i] = static_cast<uint8_t>(0x20 + i);
        head[35] = 2;
        head[36] = 7;
        list.insert(list.end(), head.begin(), head.end());
        list.insert(list.end(), name.begin(), name.end());
        list.push_back(0);
        // The head sizes are even, so padding the whole list also pads each entry: "Red" takes 48
        // + 3 + 1 = 52 bytes, "Blue" 53 and one more to reach 54.
        if (list.size() % 2) list.push_back(0);
    }
    return list;
}
