#include "fileformat/tagged_chunk.h"

#include <algorithm>
#include <cstring>

#include "fileformat/byte_order.h"
#include "fileformat/byte_swap.h"
#include "fileformat/code_page.h"
#include "fileformat/jhyf_records.h"
#include "toolbox/narrowing.h"

namespace {

constexpr int32_t kVJRJRecordSize = 40;
constexpr int32_t kJFR3EntrySize = 8;
constexpr int32_t kNameFieldSize = 32;

bool longHead(int version) { return version >= kLongChunkHeaderVersion; }
int32_t headerSize(int version) { return longHead(version) ? sizeof(LongChunkHead) : sizeof(ShortChunkHead); }
int64_t roundUpEven(int64_t n) { return n + (n & 1); }

// Stores the length into the head; a length the head's field cannot hold stores nothing
// and answers false.
template <class Head>
bool storeHeadLength(uint8_t* chunk, bool bigEndian, int64_t length) {
    Head head = readRecord<Head>(chunk, bigEndian);
    if (!storeNarrowed(head.length, length)) return false;
    writeRecord(head, chunk, bigEndian);
    return true;
}

// Whether the chunk head of the version can hold the length.
bool lengthFits(int version, int64_t length) {
    return longHead(version) ? fitsIn<decltype(LongChunkHead::length)>(length)
                             : fitsIn<decltype(ShortChunkHead::length)>(length);
}

// The chunk's data length in the given byte order (an unsigned count).
int64_t loadLength(const uint8_t* chunk, int version, bool bigEndian) {
    return longHead(version) ? int64_t(readRecord<LongChunkHead>(chunk, bigEndian).length)
                             : int64_t(readRecord<ShortChunkHead>(chunk, bigEndian).length);
}

bool storeLength(uint8_t* chunk, int version, bool bigEndian, int64_t length) {
    return longHead(version) ? storeHeadLength<LongChunkHead>(chunk, bigEndian, length)
                             : storeHeadLength<ShortChunkHead>(chunk, bigEndian, length);
}

FourCharCode tagOf(const uint8_t* chunk, int version) {
    return longHead(version) ? readRecord<LongChunkHead>(chunk, false).tag
                             : readRecord<ShortChunkHead>(chunk, false).tag;
}

// Replaces `removed` bytes at `at` by `inserted` bytes (their contents left as they were
// or unset), moving the bytes behind. The block's address changes.
OSErr spliceBytes(Handle h, int32_t at, int32_t removed, int32_t inserted) {
    int32_t size = HandleSize(h);
    int32_t tail = size - at - removed;
    if (inserted > removed) {
        if (OSErr err = HandleResize(h, size - removed + inserted)) return err;
        memmove(*h + at + inserted, *h + at + removed, static_cast<size_t>(tail));
        return noErr;
    }
    memmove(*h + at + inserted, *h + at + removed, static_cast<size_t>(tail));
    return HandleResize(h, size - removed + inserted);
}

// A name field turned into the wanted form without translating its characters.
void normalizeName(uint8_t* name, int form) {
    if (form == kLengthPrefixedForm && name[0] > 31) {
        clampString(name, kNameFieldSize, kNulTerminatedForm);
        convertStringListForm(name, static_cast<int32_t>(strlen(reinterpret_cast<char*>(name))) + 1, false);
    } else if (form == kNulTerminatedForm && name[0] <= 31) {
        convertStringListForm(name, name[0] + 1, true);
    }
}

// JHYF chunk at pos: names in the wanted form, 44-byte records widened to 48. Answers the
// chunk's new data length; records whose widened length the head cannot hold stay as they
// were and set *tooLong.
int64_t normalizeJHYF(Handle h, int32_t pos, int version, bool bigEndian, int form, int64_t length, bool* tooLong) {
    int32_t hs = headerSize(version);
    int32_t recordSize =
        version < 66 || length % kJHYFRecordSize != 0 ? kOldJHYFRecordSize : kJHYFRecordSize;
    int32_t records = static_cast<int32_t>(length / recordSize);
    for (int32_t r = 0; r < records; ++r)
        normalizeName(*h + pos + hs + r * recordSize + offsetof(HyphenationMethodEntry, methodName), form);
    if (recordSize == kJHYFRecordSize || records == 0) return length;
    if (!lengthFits(version, int64_t{records} * kJHYFRecordSize)) {
        *tooLong = true;
        return length;
    }

    Handle wide = HandleNew(records * kOldJHYFRecordSize);
    if (!wide) return length;
    memcpy(*wide, *h + pos + hs, static_cast<size_t>(records) * kOldJHYFRecordSize);
    int64_t newLength = int64_t{records} * kJHYFRecordSize;
    if (widenJHYFRecords(wide) != noErr ||
        spliceBytes(h, pos + hs, static_cast<int32_t>(roundUpEven(length)), static_cast<int32_t>(newLength)) != noErr) {
        HandleDispose(wide);
        return length;
    }
    memcpy(*h + pos + hs, *wide, static_cast<size_t>(newLength));
    HandleDispose(wide);
    if (bigEndian)
        for (int32_t r = 0; r < records; ++r) swapField16(*h + pos + hs + r * kJHYFRecordSize + kOldJHYFRecordSize);
    storeLength(*h + pos, version, bigEndian, newLength);
    return newLength;
}

// VJAA chunk at pos, NUL-terminated form: the last data byte made a NUL (growing the chunk
// when the length is even) and the text at + 14 clamped. Answers the new length; a chunk
// whose head cannot hold one more byte keeps its length (the clamp still ends the text)
// and sets *tooLong.
int64_t normalizeVJAA(Handle h, int32_t pos, int version, int64_t length, bool* tooLong) {
    int32_t hs = headerSize(version);
    const bool unterminated = length > 0 && (*h)[pos + hs + length - 1] != 0;
    if (unterminated && !lengthFits(version, length + 1)) {
        *tooLong = true;
    } else if (unterminated) {
        if (!(length & 1)) {
            if (spliceBytes(h, static_cast<int32_t>(pos + hs + length), 0, 2) != noErr) return length;
            (*h)[pos + hs + length + 1] = 0;
        }
        (*h)[pos + hs + length] = 0;
        ++length;
        storeLength(*h + pos, version, false, length);
    }
    if (length > 14) clampString(*h + pos + hs + 14, static_cast<int32_t>(length - 14), kNulTerminatedForm);
    return length;
}

int16_t vjbkTemplate(int version) { return version < 64 ? 30 : version < 68 ? 53 : 90; }
int32_t vjbkSize(int version) { return version < 68 ? 24 : 42; }

}  // namespace

int16_t normalizeTextChunks(int formatVersion, ByteOrderWord order, Handle* chunks) {
    if (!chunks || !*chunks) return 0;
    Handle h = *chunks;
    bool bigEndian = order != kLittleEndianOrder;
    int form = bigEndian ? kLengthPrefixedForm : kNulTerminatedForm;
    int32_t hs = headerSize(formatVersion);
    int16_t result = 0;
    bool tooLong = false;
    for (int32_t pos = 0; pos < HandleSize(h);) {
        int32_t left = HandleSize(h) - pos;
        int64_t length = left < hs ? 0 : loadLength(*h + pos, formatVersion, bigEndian);
        if (left < hs || hs + roundUpEven(length) > left) {
            // A chunk that claims more than the block holds: the block ends before it.
            HandleResize(h, pos);
            result = -1;
            break;
        }
        FourCharCode tag = tagOf(*h + pos, formatVersion);
        uint8_t* data = *h + pos + hs;
        if (tag == fourCC("VJAA")) {
            if (!bigEndian) length = normalizeVJAA(h, pos, formatVersion, length, &tooLong);
        } else if (tag == fourCC("JHYF")) {
            length = normalizeJHYF(h, pos, formatVersion, bigEndian, form, length, &tooLong);
        } else if (tag == fourCC("VJBK")) {
            clampStringsByTemplate(data, vjbkTemplate(formatVersion),
                                   static_cast<int32_t>(std::min<int64_t>(vjbkSize(formatVersion), length)), form);
        } else if (tag == fourCC("VJDP")) {
            if (length > 15) clampString(data + 12, static_cast<int32_t>(length - 15), form);
        } else if (tag == fourCC("VJRJ")) {
            for (int64_t r = 0; (r + 1) * kVJRJRecordSize <= length; ++r)
                clampString(data + r * kVJRJRecordSize + 4, kNameFieldSize, form);
        } else if (tag == fourCC("ZZZY")) {
            clampStringsByTemplate(data, 45, static_cast<int32_t>(length), form);
        } else if (tag == fourCC("Vpgn")) {
            clampString(data, static_cast<int32_t>(length), form);
        }
        pos += static_cast<int32_t>(hs + roundUpEven(length));
    }
    if (HandleSize(h) == 0) HandleDisposeClear(chunks);
    if (result == 0 && tooLong) result = kChunkLengthTooLong;
    return result;
}

namespace {

void swapAt(uint8_t* data, int64_t length, int64_t offset, int width) {
    if (offset + width > length) return;
    width == 2 ? swapField16(data + offset) : swapField32(data + offset);
}

void convertAt(uint8_t* data, int64_t length, int64_t offset, int64_t size, int direction) {
    size = std::min(size, length - offset);
    if (size > 0) convertStringField(data + offset, static_cast<int32_t>(size), direction);
}

UnknownChunkHandler& unknownChunkHandler() {
    static UnknownChunkHandler handler = nullptr;
    return handler;
}

// A chunk of a tag the program does not know goes to the add-on modules that know it.
void offerToModules(uint8_t* data, int64_t length, FourCharCode tag, int version) {
    UnknownChunkHandler handler = unknownChunkHandler();
    if (!handler) return;
    SwapChunkHookBlock block{};
    block.length = static_cast<int32_t>(length);
    block.tag = tag;
    block.data = data;
    block.formatVersion = static_cast<int16_t>(version);
    handler(block);
}

void swapChunkData(uint8_t* data, int64_t length, FourCharCode tag, int version, int direction) {
    auto is = [tag](const char(&code)[5]) { return tag == fourCC(code); };
    if (is("VKV0") || is("Vtbs") || is("Vbst")) {
        swapAt(data, length, 0, 2);
    } else if (is("VKT1") || is("VKT2") || is("VKT3") || is("VKT6") || is("VKT7") || is("VKT8") || is("VKT9") ||
               is("VKT:")) {
        swapAt(data, length, 0, 4);
    } else if (is("JFR3")) {
        for (int64_t k = 0; (k + 1) * kJFR3EntrySize <= length; ++k) swapAt(data, length, 4 + kJFR3EntrySize * k, 2);
    } else if (is("VJAA")) {
        swapAt(data, length, 4, 4);
        swapAt(data, length, 8, 2);
        swapAt(data, length, 10, 4);
        convertAt(data, length, 14, length, direction);
    } else if (is("JHYF")) {
        for (int64_t r = 0; (r + 1) * kJHYFRecordSize <= length; ++r) {
            uint8_t* rec = data + r * kJHYFRecordSize;
            RecordLayout<HyphenationMethodEntry>::swapBytes(rec, kJHYFRecordSize);
            convertStringField(rec + offsetof(HyphenationMethodEntry, methodName), kNameFieldSize, direction);
        }
    } else if (is("VJBK")) {
        swapBytesByTemplate(data, vjbkTemplate(version), static_cast<int32_t>(std::min<int64_t>(vjbkSize(version), length)),
                            direction);
    } else if (is("VJDP")) {
        convertAt(data, length, 12, length, direction);
    } else if (is("VJRJ")) {
        for (int64_t r = 0; (r + 1) * kVJRJRecordSize <= length; ++r) {
            uint8_t* rec = data + r * kVJRJRecordSize;
            swapField16(rec + 36);
            convertStringField(rec + 4, kNameFieldSize, direction);
        }
    } else if (is("VJSS")) {
        swapAt(data, length, 4, 2);
    } else if (is("ZZZY")) {
        swapBytesByTemplate(data, 45, static_cast<int32_t>(length), direction);
    } else if (is("Vnam") && version >= 68) {
        if (length < 4) return;
        uint32_t stored;
        memcpy(&stored, data, 4);
        swapField32(data);
        uint32_t count = direction == kFromMacForm ? reverseBytes32(stored) : stored;
        // The characters the chunk holds, whatever its count claims.
        int64_t chars = std::min<int64_t>(count, (length - 4) / 2);
        for (int64_t i = 0; i < chars; ++i) swapField16(data + 4 + 2 * i);
    } else if (is("Vpgn")) {
        convertAt(data, length, 0, length, direction);
    } else if (is("Vtyp") || is("Beos")) {
        // Vtyp holds nothing to swap; the Beos record's layouts belong to its kinds.
    } else {
        offerToModules(data, length, tag, version);
    }
}

}  // namespace

int16_t swapTextChunks(int formatVersion, Handle chunks, int direction) {
    if (!chunks) return 1;
    // Locked: add-on modules get the address of a chunk's data.
    HandleLockScope lock(chunks);
    int32_t hs = headerSize(formatVersion);
    int32_t size = HandleSize(chunks);
    for (int32_t pos = 0; pos + hs <= size;) {
        uint8_t* chunk = *chunks + pos;
        int64_t stored = loadLength(chunk, formatVersion, false);
        storeLength(chunk, formatVersion, true, stored);
        int64_t length = loadLength(chunk, formatVersion, direction != kFromMacForm);
        if (length > size - pos - hs) break;
        swapChunkData(chunk + hs, length, tagOf(chunk, formatVersion), formatVersion, direction);
        pos += static_cast<int32_t>(hs + roundUpEven(length));
    }
    return 1;
}

void setUnknownChunkHandler(UnknownChunkHandler handler) { unknownChunkHandler() = handler; }
