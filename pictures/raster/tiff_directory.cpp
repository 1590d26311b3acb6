// TIFF directory entries, colour space and channel names.
#include "pictures/raster/tiff_directory.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "fileformat/file_backend.h"
#include "pictures/raster/tiff_reader.h"
#include "toolbox/fixed_math.h"

namespace {

constexpr uint16_t kByteOrderMM = 0x4D4D;
constexpr int32_t kMaxTextBytes = 255;
constexpr uint16_t kAlphaNamesResource = 1006;
// Image resources whose name is stored in full (paths).
constexpr uint16_t kFirstNamedResource = 2000, kLastNamedResource = 2998;
// The prefix of an extra channel that the image resources do not name.
constexpr const char* kDefaultChannelPrefix = "Alpha ";

// The byte-order tag must be in the tag table before the first tiffWord or tiffLong, since both
// ask here on each call. Any value other than 0x4D4D reads as little-endian.
bool bigEndianFile() { return uint16_t(tiffTagValue(kTagByteOrder)) == kByteOrderMM; }

// Bytes of one value of each field type (index by type, 0 unused).
constexpr int32_t kTypeBytes[11] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8};

// Reads big-endian whatever the byte order of the TIFF: the image resources keep their own order,
// so tiffLong would turn their sizes round in a little-endian file.
uint32_t readBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A rational as a Fixed; unsigned ones with a top bit set are halved first.
int32_t rationalValue(const uint8_t* p, bool isSigned) {
    uint32_t num = tiffLong(p), den = tiffLong(p + 4);
    // Fixed is signed, so a top bit would make the value negative. Halving both parts keeps the
    // ratio: 3000000000/10000000 becomes 1500000000/5000000, still 300.
    if (!isSigned && ((num | den) & 0x80000000u)) {
        num >>= 1;
        den >>= 1;
    }
    return FixedDivide(Fixed(num), Fixed(den));
}

// Brings one value of any field type to the 32 bits of a tag slot: signed types are sign-extended,
// unsigned ones zero-extended, and rationals become Fixed. The default takes the two 32-bit
// integer types, so the caller must have refused unknown types already.
int32_t widen(uint16_t type, const uint8_t* p) {
    switch (type) {
    case kTiffSByte: return int8_t(*p);
    case kTiffByte:
    case kTiffUndefined:
    case kTiffAscii: return *p;
    case kTiffShort: return tiffWord(p);
    case kTiffSShort: return int16_t(tiffWord(p));
    case kTiffRational: return rationalValue(p, false);
    case kTiffSRational: return rationalValue(p, true);
    default: return int32_t(tiffLong(p));
    }
}

bool keepsRawBytes(uint16_t tag, uint16_t type) {
    return type == kTiffUndefined || tag == kTagIptcResources || tag == kTagPhotoshopResources ||
           tag == kTagIccProfile;
}

// A tag given twice keeps its later value; the earlier Handle goes.
void storeHandle(int32_t slot, Handle h) {
    // The slot owns its Handle, so overwriting it without this would leak the earlier value.
    if (*tiffTagIsHandle(slot)) HandleDispose(Handle::fromRef(uint32_t(*tiffTagSlot(slot))));
    *tiffTagSlot(slot) = int32_t(h.ref());
    *tiffTagIsHandle(slot) = 1;
}

// The image-resource bytes of the picture: tag 681, else tag 34377.
Handle resourceBytes() {
    // The order matters: when a picture has both tags, the first one that holds a Handle wins.
    for (int32_t tag : {int32_t(kTagIptcResources), int32_t(kTagPhotoshopResources)})
        if (Handle h = tiffTagHandle(tag)) return h;
    return nullptr;
}

// For use after a failed allocation: it falls back to memFullErr, so a missing Handle is not
// reported as success when the memory manager has no error to give.
OSErr allocationError() {
    const OSErr e = MemoryLastError();
    return e != noErr ? e : OSErr(memFullErr);
}

}  // namespace

OSErr readTiffBytes(int64_t offset, int32_t count, void* out) {
    const TiffReaderGlobals& g = tiffReaderGlobals();
    TiffImportState* state = tiffImportState();
    // The sum is made in 64 bits, so a large offset cannot wrap round and pass the length check.
    if (!g.file || !state || count < 0 || offset < 0 || offset + count > g.fileLength) return eofErr;
    // Offsets in a TIFF count from the picture's own start, which fileBase places within the open
    // file.
    if (OSErr e = g.file->setPosition(1, int32_t(state->fileBase + offset))) return e;
    int32_t n = count;
    OSErr e = g.file->read(&n, out);
    // A read that succeeds but comes back short counts as the end of the file, so callers need to
    // look only at the error.
    if (e == noErr && n != count) e = eofErr;
    return e;
}

uint16_t tiffWord(const uint8_t* p) {
    return bigEndianFile() ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t tiffLong(const uint8_t* p) {
    return bigEndianFile() ? readBig32(p) : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool isIgnoredTiffTag(uint16_t tag) { return tag == kTagPhotoshopLayers; }

// The entry holds the tag (2 bytes), type (2), count (4) and a 4-byte field with either the value
// itself or its offset. Text goes into a zero-terminated Handle, a single value directly into the
// slot, and several values into a Handle of 32-bit elements or raw bytes. Unknown types and empty
// entries are passed over without an error, so one odd entry does not stop the directory.
OSErr parseTiffDirectoryEntry(const uint8_t* entry) {
    const uint16_t tag = tiffWord(entry);
    const uint16_t type = tiffWord(entry + 2);
    const uint32_t count = tiffLong(entry + 4);
    const uint8_t* field = entry + 8;
    const uint32_t offset = tiffLong(field);
    if (type == 0 || type > kTiffSRational || isIgnoredTiffTag(tag) || count == 0) return noErr;

    int32_t slot = tag;
    // Tags outside the table's range take the slots after it: the first extra tag lands at
    // kLastTableTag + 1. A tag that cannot be pushed is skipped.
    if (tag < kFirstTableTag || tag > kLastTableTag) {
        if (!pushTiffExtraTag(tag)) return noErr;
        slot = kLastTableTag + tiffExtraTagCount();
    }
    // Made in 64 bits because count comes straight from the file: 0xFFFFFFFF rationals would
    // overflow 32 bits. Values of 4 bytes or fewer lie in the field itself, and offset then has no
    // meaning.
    const int64_t valueBytes = int64_t(count) * kTypeBytes[type];
    const bool inField = valueBytes <= 4;
    // Values behind the entry must lie in the file; a count that no file could hold is
    // refused before anything is sized by it.
    if (!inField && int64_t(offset) + valueBytes > tiffReaderGlobals().fileLength) return eofErr;

    if (type == kTiffAscii) {
        // The limit includes the terminating zero: a text with a count of 300 gets 255 bytes and
        // keeps its first 254 characters.
        const int32_t n = int32_t(count > kMaxTextBytes ? kMaxTextBytes : count);
        Handle h = HandleNewClear(n);
        if (!h) return allocationError();
        // Stored before the read, so that a failed read leaves the Handle owned by the tag table
        // and not leaked.
        storeHandle(slot, h);
        // At most count - 1 characters; the last byte stays the terminating zero.
        if (n > 1) {
            if (inField) std::memcpy(*h, field, size_t(n - 1));
            else if (OSErr e = readTiffBytes(offset, n - 1, *h)) return e;
        }
        (*h)[n - 1] = 0;
        return noErr;
    }

    if (count == 1) {
        // The slot changes from a Handle to a plain number, so the Handle of an earlier tag of the
        // same number is freed first.
        if (*tiffTagIsHandle(slot)) {
            HandleDispose(Handle::fromRef(uint32_t(*tiffTagSlot(slot))));
            *tiffTagIsHandle(slot) = 0;
        }
        // A rational takes 8 bytes and so cannot lie in the 4-byte field. It is the one single
        // value that needs a read.
        if (type == kTiffRational || type == kTiffSRational) {
            uint8_t pair[8];
            if (OSErr e = readTiffBytes(offset, 8, pair)) return e;
            *tiffTagSlot(slot) = widen(type, pair);
        } else {
            *tiffTagSlot(slot) = widen(type, field);
        }
        return noErr;
    }

    // Raw bytes are kept only for one-byte types. A resource tag written with a wider type is
    // widened to 32-bit elements like the others.
    const bool raw = keepsRawBytes(tag, type) && kTypeBytes[type] == 1;
    const int64_t handleBytes = raw ? int64_t(count) : int64_t(count) * 4;
    if (handleBytes > kMaxRasterBytes) return memFullErr;
    Handle h = HandleNew(int32_t(handleBytes));
    if (!h) return allocationError();
    storeHandle(slot, h);
    HandleLockToolbox(h);
    std::vector<uint8_t> bytes(static_cast<size_t>(valueBytes));
    OSErr e = noErr;
    if (inField) std::memcpy(bytes.data(), field, size_t(valueBytes));
    else e = readTiffBytes(offset, int32_t(valueBytes), bytes.data());
    // After a failed read the Handle stays in the slot with its contents unset, so the caller must
    // heed the error and not use the tag.
    if (e == noErr) {
        if (raw) {
            std::memcpy(*h, bytes.data(), bytes.size());
        } else {
            int32_t* out = HandleAs<int32_t>(h);
            const int32_t step = kTypeBytes[type];
            for (uint32_t i = 0; i < count; ++i) {
                const int32_t v = widen(type, bytes.data() + size_t(i) * size_t(step));
                std::memcpy(out + i, &v, 4);
            }
        }
    }
    HandleUnlockToolbox(h);
    return e;
}

// Gives the colour model the photometric tag stands for, or 0 when there is none. Separated
// pictures are CMYK when the ink set is absent or 1. For other ink sets the registered models are
// asked by ink names, four inks being assumed when the count is missing. Unlisted photometric
// values are offered to the models too, and the first to accept wins.
uint32_t tiffColourSpace() {
    const int32_t photometric = tiffTagValue(kTagPhotometric);
    switch (photometric) {
    case 0:
    case 1: return kGreyModel;
    case 2:
    case 3: return kRgbModel;
    case 8: return kLabModel;
    case 4: return 0;
    case 5: {
        const int32_t inkSet = tiffTagValue(kTagInkSet);
        if (inkSet == 0 || inkSet == 1) return kCmykModel;
        Handle names = tiffTagHandle(kTagInkNames);
        if (!names) return 0;
        int32_t inks = tiffTagValue(kTagNumberOfInks);
        if (inks == 0) inks = 4;
        for (uint32_t m = firstColourModel(); m; m = nextColourModel(m))
            if (callColourModel311(m, inks, int32_t(names.ref()))) return m;
        return 0;
    }
    default:
        for (uint32_t m = firstColourModel(); m; m = nextColourModel(m))
            if (callColourModel310(m, photometric)) return m;
        return 0;
    }
}

// Walks the image resources for the one with the channel names and gives its start and end as
// offsets into the resource bytes. Both results are left untouched when it returns false.
bool findAlphaChannelNames(int32_t* startOut, int32_t* endOut) {
    if (tiffReaderGlobals().extraCount <= 0) return false;
    Handle h = resourceBytes();
    if (!h) return false;
    const uint8_t* p = *h;
    const int64_t size = HandleSize(h);
    int64_t i = 0;
    while (i < size) {
        // A resource takes at least 12 bytes: signature 4, id 2, empty name 2, size 4. Stepping on
        // by one byte until the next '8' also passes the pad byte that follows data of odd size.
        if (p[i] != '8' || size - i < 12) {
            ++i;
            continue;
        }
        const uint16_t id = uint16_t(p[i + 4] << 8 | p[i + 5]);
        // The name (a length byte and its characters, padded to even) lies before the size.
        int64_t sizeAt = i + 8;
        if (id >= kFirstNamedResource && id <= kLastNamedResource) {
            // The length byte and the characters are rounded up to even: a name of 3 characters
            // takes 4 bytes, one of 4 takes 6.
            const int64_t nameBytes = (1 + int64_t(p[i + 6]) + 1) & ~int64_t(1);
            sizeAt = i + 6 + nameBytes;
            if (sizeAt + 4 > size) return false;
        }
        const int64_t dataSize = readBig32(p + sizeAt);
        const int64_t data = sizeAt + 4;
        if (id == kAlphaNamesResource) {
            if (data + dataSize > size) return false;
            *startOut = int32_t(data);
            *endOut = int32_t(data + dataSize);
            return true;
        }
        // The walk stays within the bytes: a size past them ends it.
        if (data + dataSize > size) return false;
        i = data + dataSize;
    }
    return false;
}

// Falls back to a numbered name when the resources lack one for this channel or it is empty or cut
// short. It returns false only when the picture has no extra channels or no resources.
bool alphaChannelName(int32_t channel, char* text256) {
    if (tiffReaderGlobals().extraCount <= 0 || !resourceBytes()) return false;
    int32_t start = 0, end = 0;
    if (findAlphaChannelNames(&start, &end)) {
        const uint8_t* p = *resourceBytes();
        int32_t at = start;
        // The names are length-prefixed strings laid end to end, so the way to a channel's name is
        // over all those before it.
        for (int32_t skip = 0; skip < channel && at < end; ++skip) at += 1 + p[at];
        if (at < end && p[at] > 0 && at + 1 + p[at] <= end) {
            std::memcpy(text256, p + at + 1, p[at]);
            text256[p[at]] = 0;
            return true;
        }
    }
    // Numbering goes on after the colour samples: the first extra channel of a three-sample
    // picture is "Alpha 4".
    std::snprintf(text256, 256, "%s%d", kDefaultChannelPrefix, int(tiffTagValue(kTagSamplesPerPixel) + channel + 1));
    return true;
}
