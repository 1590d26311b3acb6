/*
 * Turns the typed blocks of a printer description into little-endian bytes and back, and keeps
 * them one after another in an open file. Writing goes from writeDescriptionFile through
 * encodeDescriptionBlock, which fills a BlockWriter, to one FileWrite for a block. Reading goes
 * from readDescriptionFile through readPpdBlock to decodeBlock, where a BlockReader checks bounds
 * as fields are taken. A block is a fixed part followed by a variable part of texts and entry
 * arrays with no offsets, so an encoder and its decoder must visit fields in exactly the same
 * order. Errors travel back as return codes, and a failed file read empties the description.
 */
#include "output/ppd/printer_description.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "toolbox/files.h"

namespace {

// --- writing ---

// Little-endian bytes of a block. A text or array slot is 1 when it follows in the
// variable part, never an address.
struct BlockWriter {
    // The block from its first head byte on, so an index here is also an offset in the block.
    std::vector<uint8_t> bytes;
    bool tooLarge = false;  // a text or a list beyond its 16-bit size or count
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    // The low half goes first: 0x00018000 is written as 00 80 01 00.
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void fixed(Fixed v) { u32(uint32_t(v)); }
    void rect(const FixedRect& r) {
        fixed(r.top);
        fixed(r.left);
        fixed(r.bottom);
        fixed(r.right);
    }
    // Presence is kept apart from length, so an absent text and a present empty one remain
    // different after reading.
    void slot(bool present) { u32(present ? 1 : 0); }
    void slot(const PpdText& text) { slot(text.has_value()); }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // A counted text: its size (length + 1) and its bytes with the terminator.
    void writePpdCountedText(const PpdText& text) {
        // An absent text writes nothing, not even a zero size; its zero slot tells the reader to
        // skip it.
        if (!text) return;
        // The terminator counts, so the longest text that fits has 65534 characters. A longer one
        // sets the flag and the whole block is later dropped.
        if (text->size() + 1 > UINT16_MAX) {
            tooLarge = true;
            return;
        }
        // For "A4" the size is 3 and the bytes are 03 00 41 34 00; a present empty text gives 01
        // 00 00.
        u16(uint16_t(text->size() + 1));
        bytes.insert(bytes.end(), text->begin(), text->end());
        u8(0);
    }
    void head(const DescriptionBlockHead& head) {
        u16(head.type);
        u16(head.version);
        u32(0);  // the byte count, filled in at the end
    }
};

// Writes the 24-byte fixed part of a list: 4 + 2 + 2 + 2 + 2 + 4 + 4 + 2 + 1 + 1. The kFixedSize
// values of the blocks with lists include it, so a change here changes them too.
template <class Entry>
void writeListRecord(BlockWriter& w, const DescriptionList<Entry>& list) {
    // count() cuts the size to 16 bits, so 65536 entries would be written as 0; the flag keeps
    // such a block from being used.
    if (list.entries.size() > UINT16_MAX) w.tooLarge = true;
    w.slot(!list.entries.empty());
    w.u16(Entry::kEntrySize);
    w.u16(list.capacity);
    w.u16(list.count());
    w.u16(0);
    w.slot(list.spare);
    w.slot(list.defaultName);
    w.u16(list.defaultIndex);
    w.u8(list.defaultFound);
    w.u8(0);
}

// The default name comes before the spare text, the reverse of their slots in the record;
// readListTexts relies on this order.
template <class Entry>
void writeListTexts(BlockWriter& w, const DescriptionList<Entry>& list) {
    w.writePpdCountedText(list.defaultName);
    w.writePpdCountedText(list.spare);
}

// The bytes written by a writeEntry overload must add up to kEntrySize, here 4 + 4 + 4 + 4 = 16,
// because the reader uses that size to judge whether an array fits.
void writeEntry(BlockWriter& w, const DescriptionOption& e) {
    w.slot(e.name);
    w.slot(e.translation);
    w.u32(e.spare);
    w.slot(e.value);
}
void writeEntryTexts(BlockWriter& w, const DescriptionOption& e) {
    w.writePpdCountedText(e.name);
    w.writePpdCountedText(e.translation);
    w.writePpdCountedText(e.value);
}
// Three slots or words of 4, a kind of 2, four fixed values of 4 and two slots of 4 make the 38
// bytes of an entry; there is no padding after the 2-byte kind.
void writeEntry(BlockWriter& w, const DescriptionSeparation& e) {
    w.slot(e.name);
    w.slot(e.translation);
    w.u32(e.spare);
    w.u16(e.colourKind);
    w.fixed(e.lineScreen);
    w.fixed(e.resolution);
    w.fixed(e.angle);
    w.fixed(e.frequency);
    w.slot(e.screenProcedure);
    w.slot(e.transfer);
}
void writeEntryTexts(BlockWriter& w, const DescriptionSeparation& e) {
    w.writePpdCountedText(e.name);
    w.writePpdCountedText(e.translation);
    w.writePpdCountedText(e.screenProcedure);
    w.writePpdCountedText(e.transfer);
}
// Five slots or words (20), width and height (8), the rectangle (16), the flags (4), the number
// (2) and 2 bytes of padding make 52.
void writeEntry(BlockWriter& w, const DescriptionPaperSize& e) {
    w.slot(e.name);
    w.slot(e.translation);
    w.u32(e.spare);
    w.slot(e.pageSizeCode);
    w.slot(e.pageRegionCode);
    w.fixed(e.width);
    w.fixed(e.height);
    w.rect(e.imageableArea);
    w.u32(e.variantFlags);
    w.u16(e.variantNumber);
    w.u16(0);
}
void writeEntryTexts(BlockWriter& w, const DescriptionPaperSize& e) {
    w.writePpdCountedText(e.name);
    w.writePpdCountedText(e.translation);
    w.writePpdCountedText(e.pageSizeCode);
    w.writePpdCountedText(e.pageRegionCode);
}

// The entry overloads must be declared above this template. The entry types live in the global
// namespace, and the argument-dependent lookup done at instantiation does not look into this
// unnamed namespace, so an overload added further down would not be found.
template <class Entry>
void writeListArray(BlockWriter& w, const DescriptionList<Entry>& list) {
    for (const Entry& e : list.entries) writeEntry(w, e);
}
// Entry texts follow after the whole array rather than after their own entry, which keeps the
// array a plain run of kEntrySize records.
template <class Entry>
void writeListEntryTexts(BlockWriter& w, const DescriptionList<Entry>& list) {
    for (const Entry& e : list.entries) writeEntryTexts(w, e);
}

// A list is written with as much room as it holds.
template <class Entry>
void trimList(DescriptionList<Entry>& list) {
    // Encoding therefore changes the caller's description: capacity becomes the entry count, which
    // also meets the reader's rule that capacity is not below the count.
    list.entries.shrink_to_fit();
    list.capacity = list.count();
}

// One parameter takes 16 bytes, 4 + 4 + 2 + 2 + 2 + 2, and the paper block holds five of them in
// its fixed part.
void writeParameter(BlockWriter& w, const DescriptionCustomParameter& p) {
    w.fixed(p.minimum);
    w.fixed(p.maximum);
    w.u16(p.valid);
    w.u16(p.type);
    w.u16(uint16_t(p.order));
    w.u16(0);
}

void encodeHeader(BlockWriter& w, const DescriptionHeaderBlock& b) {
    w.head(b.head);
    for (const PpdVersion& v : {b.formatVersion, b.ppdVersion, b.fileVersion}) {
        w.u16(v.major);
        w.u16(v.minor);
    }
    // The slots belong to the fixed part and the texts come after the encoding word, so both loops
    // must name the five texts in the same order; otherwise a text would be read into another
    // field.
    for (const PpdText* t : {&b.modelName, &b.product, &b.pcFileName, &b.nickname, &b.shortNickname}) {
        w.slot(*t);
    }
    w.u32(b.languageEncoding);
    for (const PpdText* t : {&b.modelName, &b.product, &b.pcFileName, &b.nickname, &b.shortNickname}) {
        w.writePpdCountedText(*t);
    }
}

void encodeDevice(BlockWriter& w, const DescriptionDeviceBlock& b) {
    w.head(b.head);
    w.u32(b.features);
    w.u32(b.defaultColourSpace);
    w.u8(b.colourDevice);
    // The padding byte here and the closing two bytes bring the block to its fixed 22 bytes: 8 + 4
    // + 4 + 1 + 1 + 2 + 2.
    w.u8(0);
    w.u16(uint16_t(b.languageLevel));
    w.u16(0);
}

// Goes over the three lists in passes: records, then list texts, then arrays, then entry texts.
// With a single resolution named "600dpi" with value "x" and no other texts, the block has 92 + 16
// + 9 + 4 = 121 bytes.
void encodeScreen(BlockWriter& w, DescriptionScreenBlock& b) {
    DescriptionOptionList* lists[] = {&b.resolutions, &b.secondOptions, &b.screenProcedures};
    for (DescriptionOptionList* l : lists) trimList(*l);
    w.head(b.head);
    for (DescriptionOptionList* l : lists) writeListRecord(w, *l);
    w.fixed(b.screenFrequency);
    w.fixed(b.screenAngle);
    w.u8(b.screensAccurate);
    w.zeros(3);
    for (DescriptionOptionList* l : lists) writeListTexts(w, *l);
    for (DescriptionOptionList* l : lists) writeListArray(w, *l);
    for (DescriptionOptionList* l : lists) writeListEntryTexts(w, *l);
}

void encodeSeparation(BlockWriter& w, DescriptionSeparationBlock& b) {
    trimList(b.separations);
    trimList(b.options);
    w.head(b.head);
    writeListRecord(w, b.separations);
    writeListRecord(w, b.options);
    // From here on the options precede the separations, although their records stand the other way
    // round; decodeSeparation follows the same switch.
    writeListTexts(w, b.options);
    writeListTexts(w, b.separations);
    writeListArray(w, b.options);
    writeListArray(w, b.separations);
    writeListEntryTexts(w, b.options);
    writeListEntryTexts(w, b.separations);
}

void encodePaper(BlockWriter& w, DescriptionPaperBlock& b) {
    trimList(b.pageSizes);
    w.head(b.head);
    writeListRecord(w, b.pageSizes);
    w.fixed(b.maxMediaWidth);
    w.fixed(b.maxMediaHeight);
    w.rect(b.hardwareMargins);
    w.slot(b.customPageSizeCode);
    // The head (8), list record (24), two sizes (8), margins (16), code slot (4), five parameters
    // (80) and the four closing bytes make the fixed 144.
    for (const DescriptionCustomParameter& p : b.custom) writeParameter(w, p);
    w.u8(0);
    w.u8(b.marginsGiven);
    w.u8(b.customAfterMargins);
    w.u8(0);
    // The custom page size code is the first text of the variable part, ahead of the list's own
    // texts.
    w.writePpdCountedText(b.customPageSizeCode);
    writeListTexts(w, b.pageSizes);
    writeListArray(w, b.pageSizes);
    writeListEntryTexts(w, b.pageSizes);
}

// --- reading ---

// Reads within one block's bytes; any read past them marks the block damaged. The bytes
// are either all in memory or read from the file as the fields are taken, never more than
// one text or a small window at a time, so a block that claims much of a huge file costs
// no more memory than what it really holds.
struct BlockReader {
    const uint8_t* bytes = nullptr;  // the block in memory; null when it is read from file
    size_t size = 0;                 // the block's byte count
    // Offset of the next byte to take. It never exceeds size, so size - at cannot wrap around.
    size_t at = 0;
    // Once set it stays set and later reads give zero, so the decoders run straight through and
    // the flag is tested at the end.
    bool bad = false;
    int16_t fileRef = 0;
    int32_t fileError = 0;           // a read error of the file, or a block cut short
    std::vector<uint8_t> window;     // bytes windowStart onward of the block, from the file
    size_t windowStart = 0;

    // The least a refill asks for, unless the block ends sooner; a longer text makes the window as
    // large as that text.
    static constexpr size_t kWindowSize = 16384;

    BlockReader(const uint8_t* memory, size_t byteCount) : bytes(memory), size(byteCount) {}
    // From a file: head holds the 8 bytes read already; the rest follow at the position.
    BlockReader(int16_t ref, const uint8_t* head, size_t headSize, size_t byteCount)
        : size(byteCount), fileRef(ref), window(head, head + headSize) {}

    // Gives n contiguous bytes at the current offset, refilling from the file if the window has
    // too few. The pointer holds only until the next refill. The caller must have checked that n
    // bytes remain in the block, which makes want at least n.
    const uint8_t* fetch(size_t n) {
        const size_t have = windowStart + window.size() - at;
        if (have < n) {
            // The bytes already taken are dropped and the unread tail moves to the front, so a
            // value that straddles two refills still lies in one piece.
            window.erase(window.begin(), window.begin() + long(at - windowStart));
            windowStart = at;
            const size_t held = window.size();
            // Never asks beyond the block's end, so once a block is fully taken the file stands at
            // the next one. In a 121-byte block with just the 8 head bytes taken, want is min(113,
            // 16384) = 113 and held is 0.
            const size_t want = std::min(size - at, std::max(n, kWindowSize));
            try {
                window.resize(want);
            } catch (const std::bad_alloc&) {
                fileError = memFullErr;
                return nullptr;
            }
            int32_t count = int32_t(want - held);
            const OSErr err = FileRead(fileRef, &count, window.data() + held);
            if (err != noErr || size_t(count) != want - held) {
                // A file that ends too early counts as damage, while a real read error is passed
                // on unchanged.
                fileError = err == noErr || err == eofErr ? int32_t(kPpdDamagedFile) : int32_t(err);
                return nullptr;
            }
        }
        return window.data() + (at - windowStart);
    }
    const uint8_t* take(size_t n) {
        // Compares with what remains instead of adding n to the offset, which could overflow for a
        // large n.
        if (bad || n > size - at) {
            bad = true;
            return nullptr;
        }
        const uint8_t* p = bytes ? bytes + at : fetch(n);
        if (!p) {
            bad = true;
            return nullptr;
        }
        // The offset moves only after a successful read.
        at += n;
        return p;
    }
    // Whether n bytes can still follow in the block.
    bool holds(size_t n) const { return n <= size - at; }
    uint8_t u8() {
        const uint8_t* p = take(1);
        // After a failure the value is 0, which callers cannot tell from a real 0 without looking
        // at the bad flag.
        return p ? p[0] : 0;
    }
    uint16_t u16() {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] | p[1] << 8) : 0;
    }
    uint32_t u32() {
        // The low half is read in its own statement because the operands of | have no fixed order
        // of evaluation, and each read moves the offset.
        const uint32_t low = u16();
        return low | uint32_t(u16()) << 16;
    }
    Fixed fixed() { return Fixed(u32()); }
    FixedRect rect() {
        FixedRect r;
        r.top = fixed();
        r.left = fixed();
        r.bottom = fixed();
        r.right = fixed();
        return r;
    }
    // A slot: present when non-zero; the text itself follows in the variable part.
    void slot(PpdText* text) {
        // An empty string stands as a marker that a text is due; the later call of text() replaces
        // it with the real characters.
        if (u32() != 0) *text = std::string();
        else text->reset();
    }
    // A counted text, for a slot that was non-zero; its terminator is required and it
    // holds no other zero.
    void text(PpdText* text) {
        if (!text->has_value()) return;
        const uint16_t count = u16();
        // A size of 0 is refused, since even an empty text has its terminator and so a size of 1.
        const char* start = count == 0 ? nullptr : reinterpret_cast<const char*>(take(count));
        if (!start) {
            bad = true;
            return;
        }
        // The search leaves out the last byte, which was just found to be the terminator; for a
        // size of 1 it looks at nothing.
        if (start[count - 1] != 0 || std::memchr(start, 0, count - 1)) {
            bad = true;
            return;
        }
        text->emplace(start, count - 1);
    }
};

// Reads what writeListRecord wrote and makes the entries empty, to be filled later by
// readListArray and readListEntryTexts.
template <class Entry>
void readListRecord(BlockReader& r, DescriptionList<Entry>* list, bool* hasArray) {
    *hasArray = r.u32() != 0;
    list->entrySize = r.u16();
    list->capacity = r.u16();
    const uint16_t count = r.u16();
    r.u16();
    r.slot(&list->spare);
    r.slot(&list->defaultName);
    list->defaultIndex = r.u16();
    list->defaultFound = r.u8();
    r.u8();
    // A list is taken only with its kind's entry size, an array exactly when it has
    // entries, and a found default that lies among them.
    if (list->entrySize != Entry::kEntrySize || *hasArray != (count != 0) || list->capacity < count ||
        (list->defaultFound && list->defaultIndex >= count) || !r.holds(size_t(count) * Entry::kEntrySize)) {
        // After a short read the entry size is 0 and fails the comparison too, so a record that
        // was cut off also ends here.
        r.bad = true;
        return;
    }
    // Reached only when the rest of the block could hold the array: 100 options need 1600 bytes
    // still to come. A false count thus cannot make the vector larger than the block's claimed
    // size allows.
    list->entries.assign(count, Entry{});
}

template <class Entry>
void readListTexts(BlockReader& r, DescriptionList<Entry>* list) {
    r.text(&list->defaultName);
    r.text(&list->spare);
}

void readEntry(BlockReader& r, DescriptionOption* e) {
    r.slot(&e->name);
    r.slot(&e->translation);
    e->spare = r.u32();
    r.slot(&e->value);
}
void readEntryTexts(BlockReader& r, DescriptionOption* e) {
    r.text(&e->name);
    r.text(&e->translation);
    r.text(&e->value);
}
void readEntry(BlockReader& r, DescriptionSeparation* e) {
    r.slot(&e->name);
    r.slot(&e->translation);
    e->spare = r.u32();
    e->colourKind = r.u16();
    e->lineScreen = r.fixed();
    e->resolution = r.fixed();
    e->angle = r.fixed();
    e->frequency = r.fixed();
    r.slot(&e->screenProcedure);
    r.slot(&e->transfer);
}
void readEntryTexts(BlockReader& r, DescriptionSeparation* e) {
    r.text(&e->name);
    r.text(&e->translation);
    r.text(&e->screenProcedure);
    r.text(&e->transfer);
}
void readEntry(BlockReader& r, DescriptionPaperSize* e) {
    r.slot(&e->name);
    r.slot(&e->translation);
    e->spare = r.u32();
    r.slot(&e->pageSizeCode);
    r.slot(&e->pageRegionCode);
    e->width = r.fixed();
    e->height = r.fixed();
    e->imageableArea = r.rect();
    e->variantFlags = r.u32();
    e->variantNumber = r.u16();
    r.u16();
}
void readEntryTexts(BlockReader& r, DescriptionPaperSize* e) {
    r.text(&e->name);
    r.text(&e->translation);
    r.text(&e->pageSizeCode);
    r.text(&e->pageRegionCode);
}

template <class Entry>
void readListArray(BlockReader& r, DescriptionList<Entry>* list) {
    for (Entry& e : list->entries) {
        // Stops at the first failure instead of running through up to 65535 entries that would
        // just be filled with zeros.
        if (r.bad) return;
        readEntry(r, &e);
    }
}
template <class Entry>
void readListEntryTexts(BlockReader& r, DescriptionList<Entry>* list) {
    for (Entry& e : list->entries) {
        if (r.bad) return;
        readEntryTexts(r, &e);
    }
}

DescriptionBlockHead readHead(BlockReader& r) {
    DescriptionBlockHead head;
    head.type = r.u16();
    head.version = r.u16();
    head.byteCount = r.u32();
    return head;
}

void decodeHeader(BlockReader& r, DescriptionHeaderBlock* b) {
    b->head = readHead(r);
    for (PpdVersion* v : {&b->formatVersion, &b->ppdVersion, &b->fileVersion}) {
        v->major = r.u16();
        v->minor = r.u16();
    }
    PpdText* texts[] = {&b->modelName, &b->product, &b->pcFileName, &b->nickname, &b->shortNickname};
    for (PpdText* t : texts) r.slot(t);
    b->languageEncoding = r.u32();
    for (PpdText* t : texts) r.text(t);
}

void decodeDevice(BlockReader& r, DescriptionDeviceBlock* b) {
    b->head = readHead(r);
    b->features = r.u32();
    b->defaultColourSpace = r.u32();
    b->colourDevice = r.u8();
    r.u8();
    b->languageLevel = int16_t(r.u16());
    r.u16();
}

void decodeScreen(BlockReader& r, DescriptionScreenBlock* b) {
    b->head = readHead(r);
    DescriptionOptionList* lists[] = {&b->resolutions, &b->secondOptions, &b->screenProcedures};
    bool hasArray = false;
    for (DescriptionOptionList* l : lists) readListRecord(r, l, &hasArray);
    b->screenFrequency = r.fixed();
    b->screenAngle = r.fixed();
    b->screensAccurate = r.u8();
    // Padding is skipped without a look at its value, but it still has to lie within the block.
    r.take(3);
    for (DescriptionOptionList* l : lists) readListTexts(r, l);
    for (DescriptionOptionList* l : lists) readListArray(r, l);
    for (DescriptionOptionList* l : lists) readListEntryTexts(r, l);
}

void decodeSeparation(BlockReader& r, DescriptionSeparationBlock* b) {
    b->head = readHead(r);
    bool hasArray = false;
    readListRecord(r, &b->separations, &hasArray);
    readListRecord(r, &b->options, &hasArray);
    // The options come first in the variable part, matching encodeSeparation.
    readListTexts(r, &b->options);
    readListTexts(r, &b->separations);
    readListArray(r, &b->options);
    readListArray(r, &b->separations);
    readListEntryTexts(r, &b->options);
    readListEntryTexts(r, &b->separations);
}

void decodePaper(BlockReader& r, DescriptionPaperBlock* b) {
    b->head = readHead(r);
    bool hasArray = false;
    readListRecord(r, &b->pageSizes, &hasArray);
    b->maxMediaWidth = r.fixed();
    b->maxMediaHeight = r.fixed();
    b->hardwareMargins = r.rect();
    r.slot(&b->customPageSizeCode);
    for (DescriptionCustomParameter& p : b->custom) {
        p.minimum = r.fixed();
        p.maximum = r.fixed();
        p.valid = r.u16();
        p.type = r.u16();
        p.order = int16_t(r.u16());
        r.u16();
    }
    r.u8();
    b->marginsGiven = r.u8();
    b->customAfterMargins = r.u8();
    r.u8();
    r.text(&b->customPageSizeCode);
    readListTexts(r, &b->pageSizes);
    readListArray(r, &b->pageSizes);
    readListEntryTexts(r, &b->pageSizes);
}

// The smallest valid size of a block type, that is, one with no texts and no entries. An unknown
// type gives 0 and is turned away later by the switch in decodeBlock.
uint32_t fixedSizeOf(uint16_t type) {
    switch (type) {
    case kHeaderBlockType: return DescriptionHeaderBlock::kFixedSize;
    case kDeviceBlockType: return DescriptionDeviceBlock::kFixedSize;
    case kScreenBlockType: return DescriptionScreenBlock::kFixedSize;
    case kSeparationBlockType: return DescriptionSeparationBlock::kFixedSize;
    case kPaperBlockType: return DescriptionPaperBlock::kFixedSize;
    default: return 0;
    }
}

// Makes a fresh block in the slot; false when the slot is taken (a repeated block).
template <class Block>
Block* freshBlock(std::unique_ptr<Block>* slot, bool* repeated) {
    // The slots must be empty before reading: a description just made by newPrinterDescription has
    // them filled, and its first block would count as repeated. The block already in the slot is
    // left as it is.
    if (*slot) {
        *repeated = true;
        return nullptr;
    }
    *slot = std::make_unique<Block>();
    // The block is in the slot before its fields are decoded, so a failed decode leaves it there
    // partly filled.
    return slot->get();
}

}  // namespace

int32_t newPrinterDescription(PrinterDescription* d) {
    try {
        d->header = std::make_unique<DescriptionHeaderBlock>();
        d->device = std::make_unique<DescriptionDeviceBlock>();
        d->screen = std::make_unique<DescriptionScreenBlock>();
        d->separation = std::make_unique<DescriptionSeparationBlock>();
        d->paper = std::make_unique<DescriptionPaperBlock>();
        d->spare = std::make_unique<DescriptionSpareBlock>();
    } catch (const std::bad_alloc&) {
        // Drops the blocks made before the allocation failed, so the caller never sees a partial
        // set.
        freePrinterDescription(d);
        return setPpdError(memFullErr);
    }
    return 0;
}

// Assigning an empty description destroys the blocks with their lists and texts and leaves the
// slots null, ready for a read. Pointers into the old blocks are no longer valid.
void freePrinterDescription(PrinterDescription* d) { *d = PrinterDescription{}; }

std::vector<uint8_t> encodeDescriptionBlock(PrinterDescription* d, uint16_t type) {
    BlockWriter w;
    switch (type) {
    case kHeaderBlockType: if (d->header) encodeHeader(w, *d->header); break;
    case kDeviceBlockType: if (d->device) encodeDevice(w, *d->device); break;
    case kScreenBlockType: if (d->screen) encodeScreen(w, *d->screen); break;
    case kSeparationBlockType: if (d->separation) encodeSeparation(w, *d->separation); break;
    case kPaperBlockType: if (d->paper) encodePaper(w, *d->paper); break;
    default: break;
    }
    // A block that its fields cannot describe, or larger than a file position reaches, is
    // not written at all.
    if (w.tooLarge || w.bytes.size() > size_t(INT32_MAX)) return {};
    // An absent block has produced no bytes and has no head to complete.
    if (w.bytes.size() >= 8) {
        const uint32_t count = uint32_t(w.bytes.size());
        // Fills bytes 4 to 7, low byte first: a block of 300 bytes gets 2C 01 00 00.
        for (int i = 0; i < 4; ++i) w.bytes[size_t(4 + i)] = uint8_t(count >> (8 * i));
    }
    // A member of a local object is not moved on return by itself, so without std::move the bytes
    // would be copied.
    return std::move(w.bytes);
}

namespace {

// Writes the block of the type at the file's position (nothing for an absent block); 0 or
// the error, stored.
int32_t writePpdBlock(PrinterDescription* d, uint16_t type, int16_t fileRef) {
    // Tested before encoding because an absent block and one that is too large both encode to an
    // empty vector, and only the second is an error.
    const bool present = (type == kHeaderBlockType && d->header) || (type == kDeviceBlockType && d->device) ||
                         (type == kScreenBlockType && d->screen) ||
                         (type == kSeparationBlockType && d->separation) || (type == kPaperBlockType && d->paper);
    if (!present) return 0;
    const std::vector<uint8_t> bytes = encodeDescriptionBlock(d, type);
    if (bytes.empty()) return setPpdError(kPpdTooLarge);
    // The cast cannot overflow, as the encoder gives nothing back for a block above INT32_MAX.
    int32_t count = int32_t(bytes.size());
    const OSErr err = FileWrite(fileRef, &count, bytes.data());
    if (err != noErr) return setPpdError(err);
    // A write that reports success but stores fewer bytes is treated as an I/O error.
    if (count != int32_t(bytes.size())) return setPpdError(ioErr);
    return 0;
}

}  // namespace

int32_t writeDescriptionFile(PrinterDescription* d, int16_t fileRef) {
    for (uint16_t type = kHeaderBlockType; type <= kPaperBlockType; ++type) {
        // Stops at the first error; the blocks written before it stay in the file.
        if (const int32_t err = writePpdBlock(d, type, fileRef); err != 0) return err;
    }
    return 0;
}

namespace {

// Reads the block that r holds (its byte count checked against the head already) into the
// description's slot of its type; 0, kPpdDamagedFile or the file's read error.
int32_t decodeBlock(PrinterDescription* d, BlockReader& r, const DescriptionBlockHead& head) {
    // When the bytes come from memory, this also demands that the caller passed exactly one whole
    // block.
    if (head.byteCount != r.size || r.size < fixedSizeOf(head.type) || head.version != kDescriptionBlockVersion) {
        return kPpdDamagedFile;
    }
    bool repeated = false;
    switch (head.type) {
    case kHeaderBlockType:
        if (auto* b = freshBlock(&d->header, &repeated)) decodeHeader(r, b);
        break;
    case kDeviceBlockType:
        if (auto* b = freshBlock(&d->device, &repeated)) decodeDevice(r, b);
        break;
    case kScreenBlockType:
        if (auto* b = freshBlock(&d->screen, &repeated)) decodeScreen(r, b);
        break;
    case kSeparationBlockType:
        if (auto* b = freshBlock(&d->separation, &repeated)) decodeSeparation(r, b);
        break;
    case kPaperBlockType:
        if (auto* b = freshBlock(&d->paper, &repeated)) decodePaper(r, b);
        break;
    default: return kPpdDamagedFile;
    }
    // Tested first because a failed fetch sets the bad flag as well, and the damaged-file answer
    // would otherwise hide the cause.
    if (r.fileError != 0) return r.fileError;
    // The block's byte count is the whole of what it holds.
    if (repeated || r.bad || r.at != r.size) return kPpdDamagedFile;
    return 0;
}

}  // namespace

int32_t decodeDescriptionBlock(PrinterDescription* d, const uint8_t* bytes, size_t size) {
    // The pointer must not be null for a non-empty block, since a null pointer makes the reader
    // take its bytes from a file. On failure the new block stays in its slot; clearing it is up to
    // the caller.
    BlockReader r{bytes, size};
    const DescriptionBlockHead head = readHead(r);
    if (r.bad) return kPpdDamagedFile;
    // Goes back to the start because the decoder reads the head again, to store it in the block
    // and to count its 8 bytes towards the total.
    r.at = 0;
    return decodeBlock(d, r, head);
}

namespace {

// Reads the block at the file's position into its slot of the description, the file being
// length bytes long and the block at *position; 0, kPpdEndOfFile when the file ends before
// it (the error word then holds the end of the file), kPpdDamagedFile or the read error.
int32_t readPpdBlock(PrinterDescription* d, int16_t fileRef, int32_t* position, int32_t length) {
    uint8_t head[8];
    int32_t count = sizeof head;
    const OSErr err = FileRead(fileRef, &count, head);
    // Nothing read at all is the regular end between two blocks; 1 to 7 bytes left over are a
    // cut-off head and count as damage.
    if (err == eofErr && count == 0) {
        setPpdError(eofErr);
        return kPpdEndOfFile;
    }
    if (err != noErr) return err == eofErr ? int32_t(kPpdDamagedFile) : int32_t(err);
    // The top byte is widened before its shift so that it does not move into the sign bit of an
    // int. The count is compared in 64 bits, and once it is within the file's length it fits the
    // 32-bit position.
    const uint32_t byteCount = uint32_t(head[4] | head[5] << 8 | head[6] << 16) | uint32_t(head[7]) << 24;
    // The block must lie within the file; its bytes are read as its fields take them.
    if (byteCount < sizeof head || int64_t(byteCount) > int64_t(length) - int64_t(*position)) return kPpdDamagedFile;
    BlockReader r(fileRef, head, sizeof head, byteCount);
    const DescriptionBlockHead blockHead = readHead(r);
    // Going back works here because the 8 head bytes came with the reader and no refill has
    // happened yet; after a refill the offset would lie before the window.
    r.at = 0;
    *position += int32_t(byteCount);
    return decodeBlock(d, r, blockHead);
}

}  // namespace

int32_t readDescriptionFile(PrinterDescription* d, int16_t fileRef) {
    int32_t position = 0, length = 0;
    // A failure here or in the next call returns before any block is touched, so the description
    // stays as it was.
    if (OSErr err = FileGetPosition(fileRef, &position); err != noErr) return setPpdError(err);
    if (OSErr err = FileGetLength(fileRef, &length); err != noErr) return setPpdError(err);
    int32_t failure = 0;
    // Blocks may come in any order and some may be missing. The loop ends because an accepted
    // block moves the position on by at least its 8-byte head. An empty file ends it at once and
    // answers 0 with nothing read.
    while ((failure = readPpdBlock(d, fileRef, &position, length)) == 0) {}
    if (failure == kPpdEndOfFile) return 0;
    // Blocks that were read without error go too, so after a failed block the caller has an empty
    // description rather than a partial one.
    freePrinterDescription(d);
    return setPpdError(failure);
}
