// The raster reader's state and the opening of a picture file.
#include "pictures/raster/tiff_reader.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/display_palette.h"
#include "fileformat/file_backend.h"
#include "modules/hook_bus.h"
#include "pictures/raster/ccitt_fax.h"
#include "pictures/raster/scitex_pictures.h"
#include "pictures/raster/tiff_directory.h"
#include "pictures/raster/tiff_import.h"
#include "toolbox/fixed_math.h"
#include "undo/undo_stack.h"

namespace {

// Opens a raster picture and prepares the shared state from which its rows are read.
// openTiffPicture resets that state and runs openSteps, which fills the tag table from a TIFF
// directory, a Scitex header or a module, then fills gaps, splits off extra samples, expands
// palettes, checks the tags and sizes the buffers. That order matters, since later steps compute
// from values the earlier ones have bounded or rewritten. A failing step returns an error with the
// tag at fault, which is recorded before the reader closes. Closing respects the nesting count;
// releaseTiffReader frees everything regardless of it.
constexpr uint16_t kByteOrderII = 0x4949, kByteOrderMM = 0x4D4D;
constexpr int32_t kMaxReadBuffer = 0x180000;
constexpr int32_t kMinReadBuffer = 0x10000;
constexpr int32_t kProgramBufferLimit = 0x180000;
constexpr int16_t kTagsReadHook = 244;
constexpr int16_t kCompressionOfferHook = 21;
constexpr int16_t kModuleFileTypeHook = 72;
constexpr int16_t kAlphaMaskHook = 631;
constexpr int16_t kPostScriptDestination = 3;
constexpr uint32_t kBoxOwnerCode = bigEndianCode("JBOX");
// Limit for the colour and extra samples together in a planar picture.
constexpr int32_t kMaxPlanes = 8;

enum TagForm : uint8_t { kEither = 0, kSingle = 1, kArray = 3 };

// The form TIFF 6.0 gives each tag from 253 to 320: a count of 1 is a single value, a
// count of N (or one that only SamplesPerPixel or the strip count fixes) may be either,
// fixed counts above 1 are arrays. Resolutions may be either: some writers store them as
// a pair of numbers.
constexpr TagForm formOf(uint16_t tag) {
    switch (tag) {
    case 254: case 255: case 256: case 257: case 259: case 262: case 263: case 264: case 265:
    case 266: case 274: case 277: case 278: case 284: case 290: case 292: case 293: case 296:
    case 300: case 317:
        return kSingle;
    case 291: case 297: case 318: case 319: case 320:
        return kArray;
    default:
        return kEither;
    }
}

// Allocated by the first open and reused by later ones; null until then and after
// releaseTiffReader.
TiffImportState* gState = nullptr;
TiffReaderGlobals gGlobals;

// The tag counts only with kTiffBadTag or kTiffLzwRefused, the two errors for which
// openTiffPicture records it.
struct OpenFailure {
    OSErr error;
    int32_t tag;
};

int32_t tag(int32_t t) { return tiffTagValue(t); }
void set(int32_t t, int32_t v) { setTiffTagValue(t, v); }

// For a of 0 or more and b above 0: ceilDiv(30, 8) is 37 / 8 = 4.
int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Negative values become 0 and values too large for a Fixed become the largest one.
Fixed saturatedFixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, 0, 0x7FFFFFFF)); }

// Has to run before the tags are read, so that values from the file replace these. Some entries
// are markers: kByteCountsNotGiven makes sizeRows work out the strip size, and a Threshholding of
// -1 is replaced in openSteps according to the sample depth.
void setDefaults() {
    set(kTagCompression, kCompressionNone);
    set(kTagBitsPerSample, 1);
    set(kTagPlanarConfiguration, 1);
    set(kTagSamplesPerPixel, 1);
    set(kTagOrientation, 1);
    set(kTagCellLength, 1);
    set(kTagPredictor, 1);
    set(kTagCellWidth, 1);
    set(kTagFillOrder, 1);
    set(kTagSubfileType, 1);
    set(kTagColorResponseUnit, 2);
    set(kTagGrayResponseUnit, 2);
    set(kTagResolutionUnit, 2);
    set(kTagStripByteCounts, kByteCountsNotGiven);
    set(kTagMaxSampleValue, -1);
    set(kTagThreshholding, -1);
}

// Describes an 8-bit RGB picture in a single strip, which the Scitex header or the module then
// adjusts. The strip offset is 1 because openSteps takes 0 for a tag that was not given.
void setOtherFormatDefaults() {
    set(kTagByteOrder, 0);
    set(kTagSubfileType, 1);
    set(kTagBitsPerSample, 8);
    set(kTagMinSampleValue, 0);
    set(kTagMaxSampleValue, 255);
    set(kTagCompression, kCompressionNone);
    set(kTagPhotometric, 2);
    set(kTagThreshholding, 2);
    set(kTagStripOffsets, 1);
    set(kTagSamplesPerPixel, 3);
    set(kTagPlanarConfiguration, 1);
}

// Any other value is offered to the modules by checkTags.
bool knownCompression(int32_t c) {
    switch (c) {
    case kCompressionNone: case kCompressionHuffman: case kCompressionGroup3: case kCompressionGroup4:
    case kCompressionWordAligned: case kCompressionPackBits: case kCompressionThunderScan:
    case kCompressionPlanesPackBits: case kCompressionPlanesThunder: case kCompressionGreyThunder:
        return true;
    default:
        return false;
    }
}

// Reads the header and the first directory of a TIFF.
OpenFailure readTiffDirectory(bool* bitsEqual) {
    uint8_t header[8];
    if (OSErr e = readTiffBytes(0, 8, header)) return {e, 0};
    // Put together byte by byte, so the comparison does not depend on the machine's own order. The
    // tag is set before tiffLong and tiffWord are called, as they are given no byte order.
    const uint16_t order = uint16_t(header[0] << 8 | header[1]);
    set(kTagByteOrder, order);
    if (order != kByteOrderII && order != kByteOrderMM) return {kTiffBadTag, kTagByteOrder};
    const int64_t ifd = tiffLong(header + 4);
    uint8_t countBytes[2];
    if (OSErr e = readTiffBytes(ifd, 2, countBytes)) return {e, 0};
    // The count is 16 bits, so the entries take at most 65535 * 12 = 786420 bytes and the size
    // fits an int32_t.
    const int32_t count = tiffWord(countBytes);
    // The entries must lie in the file; the next-directory offset after them is not read.
    std::vector<uint8_t> entries(size_t(count) * 12);
    if (OSErr e = readTiffBytes(ifd + 2, int32_t(entries.size()), entries.data())) return {e, 0};
    for (int32_t i = 0; i < count; ++i)
        if (OSErr e = parseTiffDirectoryEntry(entries.data() + size_t(i) * 12)) return {e, 0};

    // Modules are called once the whole directory is parsed but before the checks, so a tag they
    // change is checked as well.
    if (countHookHandlers(kTagsReadHook) > 0) {
        uint8_t block[12] = {};
        callHookHandlers(kHookAllModules, kTagsReadHook, block, 0, nullptr);
    }

    // A handle means that several values were stored. That is refused for a single-value tag, and
    // a lone non-zero value is refused for an array tag; zero passes as not given.
    for (uint16_t t = kFirstTableTag; t <= kLastTableTag; ++t) {
        const TagForm form = formOf(t);
        if (tiffTagHoldsHandle(t) && form == kSingle) return {kTiffBadTag, t};
        if (!tiffTagHoldsHandle(t) && tag(t) != 0 && form == kArray) return {kTiffBadTag, t};
    }
    for (int32_t t : {int32_t(kTagXResolution), int32_t(kTagYResolution)}) {
        // A pair such as 300 and 1 becomes the Fixed quotient 300.0.
        if (tiffTagHoldsHandle(t) && tiffTagCount(t) == 2) {
            const int32_t q = FixedDivide(tiffTagElement(t, 0), tiffTagElement(t, 1));
            set(t, q);
        }
    }
    // Reduces the array to one depth. Only colour samples have to agree: with 4 samples of which 1
    // is extra, the first three are compared. A mismatch is noted in bitsEqual and refused later
    // by checkTags.
    if (tiffTagHoldsHandle(kTagBitsPerSample)) {
        const int32_t extra = tiffTagHoldsHandle(kTagExtraSamples) ? tiffTagCount(kTagExtraSamples)
                              : tiffExtraTagSlot(kTagExtraSamples)  ? 1
                                                                    : 0;
        const int32_t colour = tag(kTagSamplesPerPixel) - extra;
        const int32_t first = tiffTagElement(kTagBitsPerSample, 0);
        for (int32_t i = 1; i < colour && i < tiffTagCount(kTagBitsPerSample); ++i)
            if (tiffTagElement(kTagBitsPerSample, i) != first) *bitsEqual = false;
        set(kTagBitsPerSample, first);
    }
    const int32_t bits = tag(kTagBitsPerSample);
    if (bits == 16) {
        gState->maxSample = 255;
        if (Handle dots = tiffTagHandle(kTagDotRange); dots && HandleSize(dots) == 8) {
            int32_t* v = HandleAs<int32_t>(dots);
            // A dot range given in 8-bit terms is widened to 16 bits: 255 * 257 = 65535. Ranges
            // with a value outside 0 to 255 stay as they are.
            if (std::max(v[0], v[1]) < 256 && std::min(v[0], v[1]) >= 0) {
                v[0] *= 257;
                v[1] *= 257;
            }
        }
    } else {
        // 4 bits give 15, and 15 bits give 32767, the most an int16_t holds. Depths out of range
        // get 255 here and are refused by checkTags.
        gState->maxSample = bits >= 1 && bits <= 15 ? int16_t((1 << bits) - 1) : 255;
    }
    const int32_t compression = tag(kTagCompression);
    if (compression == kCompressionThunderScan || compression == kCompressionPlanesPackBits ||
        compression == kCompressionPlanesThunder || compression == kCompressionGreyThunder) {
        set(kTagBitsPerSample, 8);
        // ThunderScan keeps the maximum worked out from the file's own depth, which is why that
        // came before the depth was set to 8; the other three use 63.
        gState->maxSample = compression == kCompressionThunderScan ? std::min<int16_t>(gState->maxSample, 255) : 63;
    }
    return {noErr, 0};
}

// Sizes the picture's rows and buffers in 64 bits against the reader's limits.
OpenFailure sizeRows() {
    TiffImportState& s = *gState;
    const int64_t width = tag(kTagImageWidth);
    const int64_t rowsPerStrip = tag(kTagRowsPerStrip);
    const int64_t bits = tag(kTagBitsPerSample);
    const int64_t samples = tag(kTagSamplesPerPixel) + gGlobals.extraCount;
    // lineBytes measures a decoded line with all its samples, rowBytes a row as it is stored in
    // the file.
    const int64_t line = ceilDiv(width * samples * bits, 8);
    int64_t row = line;
    // preparePalette has already raised the sample count to 3, but the file holds one index a
    // pixel. At 8 bits, a width of 100 without extra samples gives a line of 300 bytes and a row
    // of 100.
    if (tag(kTagPhotometric) == 3) row = ceilDiv(width * (gGlobals.extraCount + 1) * bits, 8);
    // A plane of a planar picture holds one sample of each pixel.
    if (tag(kTagPlanarConfiguration) == 2) row = ceilDiv(width * bits, 8);
    // The stored row is never longer than the line, so this one test covers both casts below.
    if (line > kMaxRasterBytes) return {kTiffBadTag, kTagImageWidth};
    s.lineBytes = int32_t(line);
    s.rowBytes = int32_t(row);

    if (tag(kTagCompression) == kCompressionPlanesPackBits || tag(kTagCompression) == kCompressionPlanesThunder) {
        if (OSErr e = HandleNewClearInto(&s.rgbPlaneLine, s.lineBytes)) return {e, 0};
    }
    if (tag(kTagPlanarConfiguration) == 2) {
        // Room for one strip of every plane but one. checkTags lets planar pictures through at 8
        // bits only, so a sample is a byte.
        const int64_t planes = width * rowsPerStrip * (samples - 1);
        if (planes > kMaxRasterBytes) return {kTiffBadTag, kTagImageLength};
        if (OSErr e = HandleNewClearInto(&s.planeBuffer, int32_t(std::max<int64_t>(planes, 1)))) return {e, 0};
    }
    // A lone byte count can be corrected here; an array is taken as given, its length already
    // checked against the strip count.
    if (!tiffTagHoldsHandle(kTagStripByteCounts)) {
        const int32_t compression = tag(kTagCompression);
        int64_t expected = 0;
        if (compression == kCompressionNone) expected = rowsPerStrip * row;
        // Rows are padded to an even length: 13 bytes take 14.
        if (compression == kCompressionWordAligned) expected = rowsPerStrip * ((row + 1) & ~int64_t(1));
        const int32_t given = tag(kTagStripByteCounts);
        // Without compression the size is known exactly, so a count that disagrees is replaced.
        // For other compressions expected is 0 and a given count stands.
        if (given == kByteCountsNotGiven || (expected && expected != given)) {
            if (compression == kCompressionPackBits) {
                const int64_t b = ceilDiv(samples * bits * width, 8);
                // An upper bound for PackBits, which adds a control byte for every run of
                // literals: 300 bytes a row give 300 + 2 + 1 = 303. It is reached only when no
                // count was given.
                expected = rowsPerStrip * (b + b / 127 + 1);
            }
            if (expected > 0x7FFFFFFF) return {kTiffBadTag, kTagImageLength};
            // For the remaining compressions the count stays marked as not given.
            if (expected) set(kTagStripByteCounts, int32_t(expected));
        }
    }
    return {noErr, 0};
}

// Turns the colour map into packed colours, unused entries white.
OpenFailure preparePalette() {
    Handle map = tiffTagHandle(kTagColorMap);
    const int32_t bits = tag(kTagBitsPerSample);
    if (!map) return {kTiffBadTag, kTagColorMap};
    if (bits != 1 && bits != 4 && bits != 8) return {kTiffBadTag, kTagBitsPerSample};
    const int32_t length = tiffTagCount(kTagColorMap);
    // A shorter map is accepted; the entries it lacks become white.
    if (length > 3 * (1 << bits)) return {kTiffBadTag, kTagColorMap};
    if (tag(kTagSamplesPerPixel) != 1) return {kTiffBadTag, kTagSamplesPerPixel};
    // The map holds all the reds, then all the greens, then all the blues.
    const int32_t n = length / 3;
    std::vector<int32_t> v(static_cast<size_t>(length));
    // Works from a copy, because the map's own handle is resized and overwritten below.
    std::memcpy(v.data(), *map, v.size() * 4);
    // With n = 256, green entry 5 is v[261]. Indexes from n on read as 0xFFFF.
    auto value = [&](int32_t block, int32_t i) { return i < n ? uint32_t(v[size_t(block * n + i)]) & 0xFFFF : 0xFFFFu; };
    // Two colours need no palette: the picture becomes grey, with Photometric 1 when entry 0 has
    // less red than entry 1. It returns early, so the map and the sample count stay unchanged.
    if (bits == 1) {
        set(kTagPhotometric, value(0, 0) < value(0, 1) ? 1 : 0);
        gState->colourSpace = kGreyModel;
        gState->channels = 1;
        return {noErr, 0};
    }
    const int32_t entries = 1 << bits;
    std::vector<int32_t> packed(static_cast<size_t>(entries));
    bool wide = false;
    // If no red entry uses its high byte, an 8-bit map is taken to hold values from 0 to 255, and
    // these are widened below, 0x80 to 0x8080. The white filler entries are full width already.
    for (int32_t i = 0; i < n; ++i) wide |= (value(0, i) & 0xFF00) != 0;
    for (int32_t i = 0; i < entries; ++i) {
        uint32_t r = value(0, i), g = value(1, i), b = value(2, i);
        if (bits == 8 && !wide && i < n) {
            r |= r << 8;
            g |= g << 8;
            b |= b << 8;
        }
        // Red 0xFFFF, green 0x8080 and blue 0 pack to 0xF80 in a 4-bit picture and to 0xFF8000 in
        // an 8-bit one.
        if (bits == 4) packed[size_t(i)] = int32_t((r & 0xF000) >> 4 | (g & 0xF000) >> 8 | (b & 0xF000) >> 12);
        else packed[size_t(i)] = int32_t((r & 0xFF00) << 8 | (g & 0xFF00) | (b & 0xFF00) >> 8);
    }
    // From here on the colour map tag holds one packed colour per index instead of the file's
    // three blocks.
    if (OSErr e = HandleResize(map, entries * 4)) return {e, 0};
    std::memcpy(*map, packed.data(), packed.size() * 4);
    set(kTagSamplesPerPixel, 3);
    set(kTagPlanarConfiguration, 1);
    // The colour samples went from 1 to 3, so an alpha sample at index 1 is now at 3. Zero means
    // that there is none and must stay zero.
    if (gGlobals.alphaIndex) gGlobals.alphaIndex += 2;
    return {noErr, 0};
}

OpenFailure checkTags(bool bitsEqual) {
    const int32_t spp = tag(kTagSamplesPerPixel);
    // Extra samples have already been taken off, so this is the number of colour samples.
    if (spp != 1 && spp != 3 && spp != 4) return {kTiffBadTag, kTagSamplesPerPixel};
    if (spp == 1) set(kTagPlanarConfiguration, 1);
    const int32_t bits = tag(kTagBitsPerSample);
    if (!bitsEqual || bits < 1 || bits > 16) return {kTiffBadTag, kTagBitsPerSample};
    const int32_t planar = tag(kTagPlanarConfiguration);
    if (planar != 1 && (planar != 2 || bits != 8)) return {kTiffBadTag, kTagPlanarConfiguration};
    if (planar == 2 && spp + gGlobals.extraCount > kMaxPlanes) return {kTiffBadTag, kTagSamplesPerPixel};

    const int32_t compression = tag(kTagCompression);
    if (knownCompression(compression)) {
        gState->flags &= ~kTiffModuleCompression;
    } else {
        gState->flags |= kTiffModuleCompression;
        // Passed to the modules as raw memory, so its layout must match what the handlers expect.
        // A decompressor still at -1 afterwards means that none took the compression.
        struct {
            uint8_t reserved[8];
            int32_t compression, tagOrError;
            int32_t decompressor;
            uint8_t end;
        } block{};
        block.compression = compression;
        block.tagOrError = kTagCompression;
        block.decompressor = -1;
        if (countHookHandlers(kCompressionOfferHook) > 0)
            callHookHandlers(kHookAllModules, kCompressionOfferHook, &block, 0, nullptr);
        gGlobals.moduleDecompressor = int16_t(block.decompressor);
        if (block.decompressor == -1)
            return {compression == kCompressionLzw ? kTiffLzwRefused : kTiffBadTag, kTagCompression};
        // A handler reports failure by putting an error code in this field; zero or the untouched
        // tag number means success.
        if (block.tagOrError != 0 && block.tagOrError != kTagCompression) return {OSErr(block.tagOrError), 0};
    }
    // Bit 1 of either options tag asks for the uncompressed mode, which is refused.
    if (tag(kTagT4Options) & 2) return {kTiffBadTag, kTagT4Options};
    if (tag(kTagT6Options) & 2) return {kTiffBadTag, kTagT6Options};
    const bool ccitt = compression >= kCompressionHuffman && compression <= kCompressionGroup4;
    // Reversed bit order is accepted for the CCITT compressions alone, for which openSteps sets up
    // a reversal table.
    if (!ccitt && tag(kTagFillOrder) != 1) return {kTiffBadTag, kTagFillOrder};
    if (tag(kTagThreshholding) < 1 || tag(kTagThreshholding) > 3) return {kTiffBadTag, kTagThreshholding};
    if (tag(kTagCellWidth) < 1 || tag(kTagCellWidth) > 16) return {kTiffBadTag, kTagCellWidth};
    if (tag(kTagCellLength) < 1 || tag(kTagCellLength) > 16) return {kTiffBadTag, kTagCellLength};
    if (spp == 4 && bits != 8 && bits != 16) return {kTiffBadTag, kTagSamplesPerPixel};
    if (tag(kTagXResolution) <= 0) return {kTiffBadTag, kTagXResolution};
    if (tag(kTagYResolution) <= 0) return {kTiffBadTag, kTagYResolution};
    if (tag(kTagResolutionUnit) < 1 || tag(kTagResolutionUnit) > 3) return {kTiffBadTag, kTagResolutionUnit};
    if (tag(kTagRowsPerStrip) <= 0) return {kTiffBadTag, kTagRowsPerStrip};

    // 1000 rows in strips of 300 make 4 strips; a planar picture has that many for each plane, so
    // 12 with three samples.
    int64_t strips = ceilDiv(tag(kTagImageLength), tag(kTagRowsPerStrip));
    if (planar == 2) strips *= spp + gGlobals.extraCount;
    if (tiffTagHoldsHandle(kTagStripByteCounts) && tiffTagCount(kTagStripByteCounts) != strips)
        return {kTiffBadTag, kTagStripByteCounts};
    // Without an array there is a single offset, which suits a picture of exactly one strip.
    if (tiffTagHoldsHandle(kTagStripOffsets) ? tiffTagCount(kTagStripOffsets) != strips : strips != 1)
        return {kTiffBadTag, kTagStripOffsets};
    return {noErr, 0};
}

// A file type that a module reads: the module fills the tag table (hook 72).
OpenFailure openModuleType(void* item, uint32_t fileType, int16_t flags) {
    TiffImportState& s = *gState;
    TiffReaderGlobals& g = gGlobals;
    g.moduleDecompressor = -1;
    // If several modules registered the same type, the last one in the list is used.
    const ModuleRasterType* type = nullptr;
    for (const ModuleRasterType& t : moduleRasterTypes())
        if (t.fileType == fileType) type = &t;
    // Not an error at this point: the tags keep their defaults and the checks in openSteps decide.
    if (!type) return {noErr, 0};
    s.moduleIndex = type->moduleIndex;
    // The handler reads and answers through this raw block, so the order and size of its fields
    // are part of the module interface.
    struct {
        uint8_t reserved[8];
        uint32_t fileType;
        void* item;
        uint8_t* buffer;
        int32_t bufferSize;
        int32_t decompressor;
        int16_t volume, error, page;
        uint8_t setting, flagBit3;
        FileBackend* file;
        int32_t flags;
    } block{};
    block.fileType = fileType;
    block.item = item;
    block.buffer = g.buffer;
    block.bufferSize = s.bufferSize;
    block.decompressor = -1;
    // The page in progress of separated output: the output code keeps none for the
    // reader yet, so -1, as when no output runs.
    block.page = -1;
    block.flagBit3 = (flags & 8) ? 1 : 0;
    block.file = g.file;
    block.flags = flags;
    // Undo is suspended just for the module's call; both calls are needed, whatever the handler
    // answers.
    suspendUndo(1);
    callHookHandlers(s.moduleIndex, kModuleFileTypeHook, &block, 0, nullptr);
    suspendUndo(0);
    g.moduleDecompressor = int16_t(block.decompressor);
    return {block.error, 0};
}

OpenFailure openSteps(void* item, int32_t widthHint, uint32_t fileType, int16_t flags) {
    TiffImportState& s = *gState;
    TiffReaderGlobals& g = gGlobals;
    int32_t length = 0;
    if (OSErr e = g.file->getSize(&length)) return {e, 0};
    // Negative when the picture's base lies beyond the end of the file.
    g.fileLength = limitedTiffFileLength(length);
    if (g.fileLength < 0) return {eofErr, 0};
    // A small picture gets a buffer of its own length, at least 1 byte: 40000 bytes need 40000,
    // while 5 MB is cut to 0x180000.
    int32_t size = int32_t(std::clamp<int64_t>(g.fileLength, 1, std::min(kMaxReadBuffer, kProgramBufferLimit)));
    freeTiffTagTable();
    // The tag table and the read buffer share one block. The size is passed by address, so the
    // value left there by the call is the one to keep.
    if (OSErr e = resizeTiffTagBlock(kTagTableBytes, &size, kMinReadBuffer)) return {e, 0};
    s.bufferSize = size;
    // Points into the shared block, so it has to be worked out again whenever that block is
    // reallocated.
    g.buffer = tiffTagTable().block + kTagTableBytes;

    setDefaults();
    bool bitsEqual = true;
    clearTiffExtraTags();
    if (fileType == kTiffFileType) {
        const OpenFailure f = readTiffDirectory(&bitsEqual);
        if (f.error) return f;
    } else {
        setOtherFormatDefaults();
        if (fileType == kLineworkFileType || fileType == kContinuousToneFileType) {
            if (OSErr e = readScitexHeader(fileType == kContinuousToneFileType)) return {e, g.failingTag};
        } else {
            const OpenFailure f = openModuleType(item, fileType, flags);
            if (f.error) return f;
        }
        // Other formats state their largest sample in a tag; for a TIFF it was derived from the
        // depth.
        s.maxSample = int16_t(tag(kTagMaxSampleValue));
    }

    // Sizes, tiles and strips before anything is computed from them.
    if (tag(kTagImageWidth) <= 0 || tag(kTagImageWidth) > kMaxRasterSide) return {kTiffBadTag, kTagImageWidth};
    if (tag(kTagImageLength) <= 0 || tag(kTagImageLength) > kMaxRasterSide) return {kTiffBadTag, kTagImageLength};
    if (tiffExtraTagSlot(kTagTileWidth) || tiffExtraTagSlot(kTagTileOffsets)) return {kTiffBadTag, kTagTileWidth};
    if (!tiffTagHoldsHandle(kTagStripOffsets) && tag(kTagStripOffsets) == 0) return {kTiffBadTag, kTagStripOffsets};

    if (tag(kTagThreshholding) < 1) set(kTagThreshholding, tag(kTagBitsPerSample) == 1 ? 1 : 2);
    // Converts from centimetres to inches: 100 a centimetre becomes 254 an inch.
    if (tag(kTagResolutionUnit) == 3) {
        for (int32_t t : {int32_t(kTagXResolution), int32_t(kTagYResolution)})
            set(t, FixedMulDiv(tag(t), 254 * kFixedOne, 100 * kFixedOne));
        set(kTagResolutionUnit, 2);
    }
    // Missing or too large a value is taken as the full image length, provided the offsets fit:
    // one strip in all, or one for each plane. The sample count still includes the extra samples
    // here, as the comparison with the offsets needs.
    if (tag(kTagRowsPerStrip) < 1 || tag(kTagRowsPerStrip) > tag(kTagImageLength)) {
        const bool oneStrip = !tiffTagHoldsHandle(kTagStripOffsets) && tag(kTagPlanarConfiguration) != 2;
        const bool onePerPlane = tiffTagHoldsHandle(kTagStripOffsets) && tag(kTagPlanarConfiguration) == 2 &&
                                 tiffTagCount(kTagStripOffsets) == tag(kTagSamplesPerPixel);
        if (!oneStrip && !onePerPlane) return {kTiffBadTag, kTagStripOffsets};
        set(kTagRowsPerStrip, tag(kTagImageLength));
    }
    // A single given resolution serves both directions. If neither is given, the unit becomes 1
    // and values are derived below.
    if (tag(kTagXResolution) == 0) set(kTagXResolution, tag(kTagYResolution));
    if (tag(kTagYResolution) == 0) set(kTagYResolution, tag(kTagXResolution));
    if (tag(kTagCellLength) == 0) set(kTagCellLength, 4);
    if (tag(kTagCellWidth) == 0) set(kTagCellWidth, 4);
    if (tag(kTagXResolution) == 0 || tag(kTagYResolution) == 0) set(kTagResolutionUnit, 1);
    if (tag(kTagCompression) == kCompressionHuffman && tag(kTagPhotometric) == 1) set(kTagPhotometric, 0);
    if (tag(kTagBitsPerSample) != 1) set(kTagThreshholding, 2);
    if (tag(kTagResolutionUnit) == 1) {
        const int64_t w = tag(kTagImageWidth), l = tag(kTagImageLength);
        // The hint is a Fixed width in points: 600 pixels over 144.0 points give 72 * 600 / 144 =
        // 300.0. Without a hint the longer side is spread over four inches, so 1200 pixels also
        // give 300.0.
        Fixed r = widthHint > 0 ? saturatedFixed(72 * w * kFixedOne * int64_t(kFixedOne) / widthHint)
                                : saturatedFixed(std::max(w, l) * kFixedOne / 4);
        set(kTagXResolution, r);
        set(kTagYResolution, r);
    }

    s.colourSpace = tiffColourSpace();
    if (s.colourSpace == 0) return {kTiffBadTag, kTagPhotometric};
    // The channel count the model expects; it serves below to spot an extra sample that the file
    // does not declare.
    s.channels = callColourModel(s.colourSpace);
    {
        const int32_t spp = tag(kTagSamplesPerPixel);
        const bool postScript = drawingDestination() == kPostScriptDestination;
        // In TIFF, 1 is associated and 2 unassociated alpha; the second is not used as alpha when
        // the output is PostScript.
        auto alphaValue = [&](int32_t v) { return v == 1 || (v == 2 && !postScript); };
        if (tiffTagHoldsHandle(kTagExtraSamples)) {
            const int32_t count = tiffTagCount(kTagExtraSamples);
            g.extraCount = int16_t(std::min(count, spp));
            for (int32_t i = 0; i < count; ++i) {
                if (alphaValue(tiffTagElement(kTagExtraSamples, i))) {
                    // Extra samples come last: with 5 samples of which 2 are extra, the second
                    // extra one has index 5 + 1 - 2 = 4. The first usable alpha is taken.
                    g.alphaIndex = int16_t(std::max(spp + i - count, 0));
                    break;
                }
            }
        } else if (tiffExtraTagSlot(kTagExtraSamples)) {
            g.extraCount = 1;
            if (alphaValue(tag(kTagExtraSamples))) g.alphaIndex = int16_t(std::max(spp - 1, 0));
        }
        g.alphaMask = g.alphaIndex != 0 && widthHint > 0;
        if (countHookHandlers(kAlphaMaskHook) > 0 && s.moduleIndex != -1) {
            uint8_t block[16] = {};
            callHookHandlers(s.moduleIndex, kAlphaMaskHook, block, 0, nullptr);
            // A module can turn the mask on by answering in byte 8, but only for a picture that
            // has an alpha sample.
            if (block[8] && g.alphaIndex) g.alphaMask = true;
        }
        // From here on SamplesPerPixel counts colour samples only, and code that needs all of them
        // adds extraCount.
        if (g.extraCount) set(kTagSamplesPerPixel, spp - g.extraCount);
        // A colour space whose model gives no channel count (none running for it) does not
        // turn a picture's only sample into an extra one.
        else if (s.channels > 0 && spp == s.channels + 1) {
            set(kTagSamplesPerPixel, s.channels);
            // One sample more than the model needs, such as 4 where it has 3 channels, counts as
            // an undeclared extra. It can be read as a channel, but alphaIndex stays 0.
            g.extraCount = 1;
        }
    }
    // Has to follow the split above, because preparePalette accepts a single colour sample only.
    if (tag(kTagPhotometric) == 3) {
        const OpenFailure f = preparePalette();
        if (f.error) return f;
    }
    // Clamped because the values are not checked until the next step. An expanded 8-bit palette
    // counts as 24 bits.
    g.pixelBits = uint8_t(std::clamp<int64_t>(int64_t(tag(kTagSamplesPerPixel)) * tag(kTagBitsPerSample), 0, 255));
    {
        const OpenFailure f = checkTags(bitsEqual);
        if (f.error) return f;
    }

    s.ccittFlags = 0;
    const int32_t compression = tag(kTagCompression);
    if (compression >= kCompressionHuffman && compression <= kCompressionGroup4) {
        // Owned by the state and deleted in freeTiffReaderState.
        s.referenceLine = new CcittLines;
        if (compression == kCompressionGroup3) {
            s.ccittFlags |= kCcittCompression3 | kCcittGroup3;
            const int32_t options = tag(kTagT4Options);
            if (options & 1) s.ccittFlags |= kCcittTwoDimensional;
            if (options & 4) s.ccittFlags |= kCcittFillBits;
            if (options & 2) s.ccittFlags |= kCcittUncompressed;
        } else if (compression == kCompressionGroup4) {
            // Group 4 is two-dimensional by definition, so no option is consulted.
            s.ccittFlags |= kCcittCompression4 | kCcittTwoDimensional;
            s.ccittFlags &= ~kCcittUncompressed;
        }
        if (tag(kTagPhotometric) == 1) s.ccittFlags |= kCcittMinIsBlack;
        s.ccittFlags |= kCcittFirstRow;
        // Fill order 2 stores the lowest bit first, so bytes are reversed through this table,
        // which the state does not own.
        if (tag(kTagFillOrder) == 2) s.bitReverseTable = bitReversalTable();
    }
    // A halftoned 1-bit picture without a cell size gets one from its resolution. 0x480000 is
    // 72.0, so 300 gives cells of 4 by 4, and anything below 144 stays at 1.
    if (tag(kTagThreshholding) == 2 && tag(kTagBitsPerSample) == 1 && tag(kTagCellWidth) == 1 &&
        tag(kTagCellLength) == 1) {
        const int32_t cell = std::max(tag(kTagXResolution) / 0x480000, 1);
        set(kTagCellWidth, cell);
        set(kTagCellLength, cell);
    }
    {
        // Relies on checkTags having bounded the sample count, the depth and the rows per strip.
        const OpenFailure f = sizeRows();
        if (f.error) return f;
    }
    // The Scitex header has set the ink sense of its separations already.
    if (tag(kTagPhotometric) == 1 && fileType == kTiffFileType) s.flags ^= kTiffInvert;
    // Counts the strips of one plane, also for planar pictures.
    g.stripsPerImage = int32_t(ceilDiv(tag(kTagImageLength), tag(kTagRowsPerStrip)));
    if (fileType == kLineworkFileType) {
        // Linework rows hold 32 bits a pixel whatever the separations, within the same
        // limit as every other row.
        const int64_t line = int64_t{tag(kTagImageWidth)} * 4;
        if (line > kMaxRasterBytes) return {kTiffBadTag, kTagImageWidth};
        // Replaces the sizes that sizeRows worked out from the samples.
        s.lineBytes = s.rowBytes = int32_t(line);
    }
    if (s.referenceLine) resetCcittLines(tag(kTagImageWidth));
    // Scitex rows are read from the data on, where the header left the reader.
    if (fileType == kTiffFileType) resetTiffReadCounters();
    return {noErr, 0};
}

}  // namespace

TiffImportState* tiffImportState() { return gState; }
TiffReaderGlobals& tiffReaderGlobals() { return gGlobals; }

// Needs an existing state. With a base of 1000 in a file of 5000 bytes, 4000 remain, and a limit
// of 3000 cuts that to 3000; a limit of 0 means none.
int64_t limitedTiffFileLength(int64_t fileSize) {
    const int64_t rest = fileSize - gState->fileBase;
    return gState->fileLengthLimit > 0 ? std::min(rest, gState->fileLengthLimit) : rest;
}

std::vector<ModuleRasterType>& moduleRasterTypes() {
    static std::vector<ModuleRasterType> types;
    return types;
}

OSErr openTiffPicture(void* item, int32_t fileBase, int32_t widthHint, int32_t, uint32_t fileType, int16_t flags,
                      FileBackend* file, int64_t lengthLimit) {
    // An earlier picture is closed first, because the reset below overwrites the pointers to its
    // buffers.
    if (gState) closeTiffReader();
    else gState = new TiffImportState;
    *gState = TiffImportState{};
    // The nesting count outlives the reset, since it belongs to the callers and not to one
    // picture.
    const int32_t nesting = gGlobals.tiffReaderNesting;
    gGlobals = TiffReaderGlobals{};
    gGlobals.tiffReaderNesting = nesting;
    gState->ownerItem = item;
    gState->ownerCode = item ? kBoxOwnerCode : 0;
    gState->flags &= ~kTiffOpenedFlag;
    gState->fileBase = fileBase;
    // Negative limits become 0, which means no limit.
    gState->fileLengthLimit = std::max<int64_t>(lengthLimit, 0);
    gState->fileType = fileType;
    gState->moduleIndex = fileType == kTiffFileType ? 0 : -1;
    // The picture's own file: the picture records that find it are not part of the reader.
    if (!file || !file->isOpen() || fileBase < 0) return fnfErr;
    gGlobals.file = file;

    const OpenFailure f = openSteps(item, widthHint, fileType, flags);
    // For these two errors the tag and its value are kept in the globals, where they can still be
    // read after the reader has closed.
    if (f.error == kTiffBadTag || f.error == kTiffLzwRefused) {
        gGlobals.failingTag = f.tag;
        uint8_t isHandle = 0;
        int32_t value = 0;
        readTiffTagAny(f.tag, &isHandle, &value);
        gGlobals.failingValue = value;
    }
    gGlobals.lastError = f.error;
    // A failed open leaves no picture behind, although the state object itself stays for the next
    // open.
    if (f.error) closeTiffReader();
    return f.error;
}

void closeTiffReader() {
    // Closing during an import ends it first (which takes the nesting back down).
    if (gGlobals.tiffReaderNesting > 0 && tiffImport().active) endTiffImport();
    // While a caller still holds the reader nested, the state is kept.
    if (gGlobals.tiffReaderNesting <= 0) freeTiffReaderState();
}

void freeTiffReaderState() {
    // An active import is discarded before the buffers it reads through are freed.
    if (tiffImport().active) discardTiffImport();
    if (!gState) return;
    // Forgotten but not deleted, as the table is not owned here.
    gState->bitReverseTable = nullptr;
    delete gState->referenceLine;
    gState->referenceLine = nullptr;
    if (gState->fileType == kLineworkFileType || gState->fileType == kContinuousToneFileType) freeScitexBuffers();
    if (gState->rgbPlaneLine) HandleDisposeClear(&gState->rgbPlaneLine);
    if (gState->planeBuffer) HandleDisposeClear(&gState->planeBuffer);
    // The file is not closed here. A null file marks the reader as having no picture, which
    // tiffColourModel tests.
    gGlobals.file = nullptr;
}

uint32_t tiffColourModel() { return gState && gGlobals.file ? gState->colourSpace : 0; }

void releaseTiffReader() {
    // Must come before the delete, because it frees the buffers through gState. The nesting count
    // is not consulted.
    freeTiffReaderState();
    freeTiffTagTable();
    delete gState;
    gState = nullptr;
}

// The number of extra samples, or 0 when there is no state or no tag table.
int16_t activeTiffReaderValue() { return gState && tiffTagTable().block ? gGlobals.extraCount : 0; }

int16_t tiffExtraChannelCount() {
    const int16_t n = activeTiffReaderValue();
    // The alpha sample is left out: 2 extra samples of which one is alpha give 1.
    return gGlobals.alphaIndex && n > 0 ? int16_t(n - 1) : n;
}

int32_t adjustTiffReaderNesting(bool increase) {
    const int32_t step = increase ? 1 : -1;
    gGlobals.tiffReaderNesting += step;
    // Returns the step that was applied, 1 or -1, and not the new count.
    return step;
}

bool tiffReaderNested() { return gGlobals.tiffReaderNesting > 0; }

bool handleIsSet(const Handle* h) { return h && *h; }
