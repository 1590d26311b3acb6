// The import steps of the raster reader, the line accumulator and the tone table.
#include "pictures/raster/tiff_import.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <utility>

#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_state_stack.h"
#include "colour/display_palette.h"
#include "colour/pixel_conversion.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "pictures/raster/scitex_pictures.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/tiff_rows.h"

namespace {

constexpr OSErr kNoMemory = -108;
constexpr int16_t kCompressionEndHook = 21;
constexpr int16_t kModuleReaderEndMessage = 73;
constexpr int16_t kPostScriptDestination = 3;
constexpr int32_t kImportColourState = 3;
constexpr int32_t kPreferenceFlagsByte = 28;
constexpr uint8_t kPrefGrayResponse = 0x40;
constexpr uint8_t kPrefFirstRowOfLargeCells = 0x02;
// The bytes past a cell's first row from which its other rows are not read at all.
constexpr int64_t kSampledRowGap = 32768;
constexpr int32_t kSumLimit = 65536;  // a cell's sum must stay below this
// Keeps the tone table to 512 entries at most; larger sums are shifted down before the lookup.
constexpr int32_t kLargestToneIndex = 511;
constexpr int32_t kPhotometricLab = 8;

// The one import in progress, shared by all steps. Set-up fills it in step order, and later steps
// trust what earlier ones left. Band A receives the sums and, after conversion, holds the finished
// lines; band B is the other buffer, and the two change places at each conversion.
TiffImport gImport;

int32_t tag(int32_t t) { return tiffTagValue(t); }

TiffReaderGlobals& globals() { return tiffReaderGlobals(); }

// The step protocol: offered to modules first; a step a module did is announced at once
// and its own work skipped; otherwise the work runs and, on success, is announced.
template <class Work>
OSErr runStep(int32_t step, void* argument, Work work) {
    if (countHookHandlers(kImportStepHook) > 0) {
        TiffImportStepBlock block{};
        block.step = step;
        block.argument = argument;
        callHookHandlers(kHookAllModules, kImportStepHook, &block, 0, nullptr);
        // An error counts only together with done: a module that sets an error without claiming
        // the step does not stop it, and the work below runs.
        if (block.done) {
            if (block.error) return block.error;
            TiffImportStepBlock done{};
            done.step = step;
            if (countHookHandlers(kImportStepDoneHook) > 0)
                callHookHandlers(kHookAllModules, kImportStepDoneHook, &done, 0, nullptr);
            return done.error;
        }
    }
    if (OSErr e = work()) return e;
    // Handlers of the done hook can still fail a step whose work succeeded, as their error becomes
    // the result.
    if (countHookHandlers(kImportStepDoneHook) <= 0) return noErr;
    TiffImportStepBlock done{};
    done.step = step;
    callHookHandlers(kHookAllModules, kImportStepDoneHook, &done, 0, nullptr);
    return done.error;
}

// The colour model a colour space's pixels are in.
uint32_t modelOfSpace(uint32_t space) {
    // Takes either a model code, known by its positive channel count, or a colour space, whose
    // record names the model. 0 counts as grey, and a space without a model as RGB.
    if (space == 0) return kGreyModel;
    if (callColourModel(space) > 0) return space;
    ColourSpaceModel record;
    colourSpaceModel(space, &record);
    return record.model ? record.model : kRgbModel;
}

int32_t channelsOfSpace(uint32_t space) { return std::max<int32_t>(callColourModel(modelOfSpace(space)), 1); }

uint32_t spaceInEffect() {
    FourCharCode code = 0;
    currentColourSpace(&code);
    return code ? code : kDisplayColourSpace;
}

// Step 4: the output colour space and its format.
OSErr fillOutputFormat() {
    TiffImportParameters& p = gImport.parameters;
    // The output falls back to the input space here, ahead of every later step that derives a
    // model from it: the tone table, the chain and the band conversion.
    if (p.outputColourSpace == 0) p.outputColourSpace = p.colourSpace;
    p.format.model = modelOfSpace(p.outputColourSpace);
    p.format.channels = uint8_t(std::clamp(channelsOfSpace(p.outputColourSpace), 1, 8));
    if (p.format.depth == 0) p.format.depth = 8;
    p.format.tableKind = p.format.tableShift = 0;
    return noErr;
}

// Step 5: a fresh chain with the output format as its destination.
void clearStepChain() {
    const StepTable fresh;
    gImport.chain = fresh;
}

OSErr makeStepChain() {
    clearStepChain();
    // Needs step 4 done, as the destination is a copy of the format and does not follow later
    // changes to it.
    gImport.chain.destination = gImport.parameters.format;
    return noErr;
}

// Step 6.
OSErr bilevelCells() {
    const int16_t kind = gImport.parameters.outputKind;
    // The wanted output overrides what the picture says of itself: 2 for grey, 1 for bilevel.
    // Colour output leaves the tag as it is. With 1 the cell starts from a single pixel, so
    // chooseCells may then take any whole multiple.
    if (kind == kImportGrey) setTiffTagValue(kTagThreshholding, 2);
    if (kind == kImportBilevel) setTiffTagValue(kTagThreshholding, 1);
    if (tag(kTagThreshholding) == 1) {
        setTiffTagValue(kTagCellWidth, 1);
        setTiffTagValue(kTagCellLength, 1);
    }
    return noErr;
}

// A mask read sums no samples whole: a channel's cell takes the high byte of deep samples,
// so only the byte sums below limit its cells.
bool gMaskCells = false;

// Step 7.
OSErr chooseCells() {
    const TiffImportParameters& p = gImport.parameters;
    const bool atOrAbove = p.options & kImportAtOrAbove;
    // A cell is the block of source pixels summed into one output pixel. The image size is passed
    // as the limit so that growing a cell cannot take it past the picture.
    int32_t w = chooseTiffCellSize(tag(kTagCellWidth), tag(kTagXResolution), p.xResolution, atOrAbove,
                                   tag(kTagImageWidth));
    int32_t l = chooseTiffCellSize(tag(kTagCellLength), tag(kTagYResolution), p.yResolution, atOrAbove,
                                   tag(kTagImageLength));
    // Cells of bilevel output are held to 16 pixels a side, so a 1-bit picture gives ink counts of
    // at most 256.
    if (p.outputKind == kImportBilevel) {
        w = std::min(w, 16);
        l = std::min(l, 16);
    } else if (!gMaskCells) {
        const int64_t levels = (int64_t(1) << std::clamp(tag(kTagBitsPerSample), 1, 16)) - 1;
        while (w > 1 && l >= 2 && int64_t(w) * l * levels >= kSumLimit) --w, --l;
    }
    // Whatever the cells, a sum of summed values (the high byte of deep samples) must fit
    // its 16-bit word.
    const int64_t top = std::max<int32_t>(tiffImportState()->maxSample, 1);
    while (int64_t(w) * l * top >= kSumLimit && (w > 1 || l > 1)) (w >= l ? w : l) -= 1;
    // The chosen cell replaces the picture's own tags, so code that reads the tags and code that
    // reads gImport agree.
    setTiffTagValue(kTagCellWidth, w);
    setTiffTagValue(kTagCellLength, l);
    gImport.cellWidth = w;
    gImport.cellLength = l;
    return noErr;
}

// Entry k: 256 x 10^(-k/100), rounded.
uint8_t densityFraction(int32_t k) { return uint8_t(std::min(255.0, std::round(256.0 * std::pow(10.0, -k / 100.0)))); }

// Step 8.
OSErr greyResponse() {
    // Turns the picture's density curve into a table from sample value to ink level, which addRow
    // applies to each sample. An empty table means that samples are summed as they are.
    gImport.grayCurve.clear();
    constexpr int32_t kGrayResponseCurve = 291;
    const int32_t bits = tag(kTagBitsPerSample);
    const bool wanted = appPreferenceByte(kPreferenceFlagsByte) & kPrefGrayResponse;
    const int64_t entries = bits >= 1 && bits <= 16 ? int64_t(1) << bits : 0;
    // A curve serves only with exactly one entry for each sample value, 256 for 8 bits, since it
    // is indexed by the sample itself.
    if (wanted && tiffTagHoldsHandle(kGrayResponseCurve) && tiffTagCount(kGrayResponseCurve) == entries) {
        const int32_t unit = tag(kTagGrayResponseUnit);
        const int32_t top = tiffImportState()->maxSample;
        gImport.grayCurve.resize(size_t(entries));
        for (int64_t i = 0; i < entries; ++i) {
            int64_t v = uint16_t(tiffTagElement(kGrayResponseCurve, int32_t(i)));
            int64_t hundredths = v * 10;
            // Densities are brought to hundredths: unit 1 (tenths) is multiplied by 10, unit 2 is
            // taken as it is, and each further unit divides by another 10, with rounding. At unit
            // 3, 1300 becomes 130.
            if (unit >= 2) {
                int64_t d = 1;
                for (int32_t u = 2; u < std::min(unit, 7); ++u) d *= 10;
                hundredths = (v + d / 2) / d;
            }
            const int64_t h = hundredths / 100, k = hundredths % 100;
            int32_t level = top;
            // Splits the density into whole units h and hundredths k. For 130, h is 1 and k is 30:
            // f = 128 / 10 = 12, and with a top of 255 the level is 255 - 255 x 12 / 256 = 244.
            // From density 3 on the level is full ink.
            if (h < 3) {
                int64_t f = k ? densityFraction(int32_t(k)) : 256;
                for (int64_t j = 0; j < h; ++j) f /= 10;
                level = int32_t(top - top * f / 256);
            }
            gImport.grayCurve[size_t(i)] = level;
        }
        return noErr;
    }
    // A curve that is not wanted or does not fit is cleared from the tags, and the empty grayCurve
    // leaves the samples unmapped.
    if (tiffTagHoldsHandle(kGrayResponseCurve)) setTiffTagAny(kGrayResponseCurve, 0, 0);
    return noErr;
}

// Step 9.
OSErr inversionMask() {
    const TiffImportState& s = *tiffImportState();
    const int32_t bits = tag(kTagBitsPerSample);
    // For 1-bit pictures the width of the cell takes the place of the bit depth. ThunderScan data
    // marked as 8 bits holds 4-bit values, hence 15. The maximum also serves addRow as the mask
    // for packed samples.
    int32_t n = bits == 1 ? gImport.cellWidth : bits;
    int32_t maximum = tag(kTagCompression) == kCompressionThunderScan && bits == 8 ? 15 : (1 << std::min(n, 16)) - 1;
    gImport.cellMaximum = maximum;
    // Samples are inverted by XOR with this mask: for 4 bits it is 15, so 5 becomes 10. It is cut
    // to a byte, so for 1- and 16-bit samples addRow asks only whether it is zero.
    gImport.inversionMask = (s.flags & kTiffInvert) ? uint8_t(maximum) : 0;
    return noErr;
}

// Step 10. An uncompressed TIFF of one strip whose cells span more than 32 KB of rows
// beyond their first is read one row a cell when only first rows are decoded (step 12):
// the buffer is then filled row by row at this stride.
OSErr decodeBuffers() {
    const TiffImportState& s = *tiffImportState();
    TiffReaderGlobals& g = globals();
    g.rowStride = 0;
    // A single offset lies in the tag slot itself, so a tag without a Handle also means one strip.
    const bool oneStrip = !tiffTagHoldsHandle(kTagStripOffsets) || tiffTagCount(kTagStripOffsets) == 1;
    // Scitex pictures read the same buffer byte by byte: only a TIFF is read so.
    if (s.fileType == kTiffFileType && tag(kTagPlanarConfiguration) != 2 &&
        tag(kTagCompression) == kCompressionNone && oneStrip) {
        const int64_t stride = int64_t(gImport.cellLength) * s.rowBytes;
        // For example, cells of 20 rows of 2000 bytes give a stride of 40000, and the 38000 bytes
        // beyond the first row exceed the gap. The buffer must hold at least one whole stride.
        if (stride - s.rowBytes > kSampledRowGap && stride <= s.bufferSize) g.rowStride = int32_t(stride);
    }
    // The spare bytes past the line are relied on: importGeometrySound refuses a line buffer with
    // fewer than 3 of them.
    gImport.decodeLine.assign(size_t(s.lineBytes) + 8, 0);
    return noErr;
}

// Step 11.
OSErr outputGeometry() {
    TiffImportState& s = *tiffImportState();
    // Whole cells only: a picture 1003 pixels wide with cells of 4 gives 250 output pixels, and
    // the last 3 columns are dropped. A picture smaller than its cell still counts as one.
    gImport.outputWidth = std::max(tag(kTagImageWidth) / gImport.cellWidth, 1);
    gImport.outputHeight = std::max(tag(kTagImageLength) / gImport.cellLength, 1);
    // The default is to decode all rows of a cell. Step 12 may take the flag back, so it must run
    // after this.
    s.flags |= kTiffEveryCellRow;
    // At most one extra channel is carried into the sums, however many the file has. addRow
    // therefore steps through source and sums with different pixel sizes.
    gImport.samplesPerPixel = tag(kTagSamplesPerPixel) + (globals().alphaIndex ? 1 : 0);
    gImport.samplesPerLine = gImport.samplesPerPixel * gImport.outputWidth;
    // The window starts as the whole output; setTiffImportWindow narrows it later.
    gImport.firstColumn = gImport.firstLine = 0;
    gImport.columns = gImport.outputWidth;
    gImport.endLine = gImport.outputHeight;
    return noErr;
}

// Step 12: the format of the sums and the tone table.
OSErr inputFormatAndToneTable() {
    TiffImportState& s = *tiffImportState();
    const TiffImportParameters& p = gImport.parameters;
    PixelFormat& f = gImport.inputFormat;
    f = PixelFormat{};
    f.depth = 16;
    f.model = modelOfSpace(s.colourSpace);
    f.width = gImport.columns;
    f.height = 1;
    if (globals().alphaIndex) {
        f.extraChannels = 1;
        f.extraPlacement = kExtraAfterColour;
        if (globals().alphaMask) f.extraKinds[0] = kSampleTwoState;
    }
    preparePixelFormat(&f);
    gImport.displayOutput = p.outputColourSpace == kDisplayColourSpace;
    // The largest sum a cell can reach. It fixes the size of the tone table, so cell size and
    // maxSample must be final by now.
    int64_t c = int64_t(gImport.cellWidth) * s.maxSample * gImport.cellLength;
    std::vector<uint16_t>& table = gImport.toneTable;
    if (p.outputKind == kImportBilevel) {
        // A cell becomes ink from half its largest sum, rounded up: with 4 x 4 cells of 1-bit
        // pixels c is 16, and sums of 8 to 16 give 255. On the display a sum of 1 is enough.
        const int64_t t = gImport.displayOutput ? 1 : (c + 1) / 2;
        s.flags &= ~kTiffDirectGrey;
        table.assign(size_t(c + 1), 0);
        for (int64_t i = t; i <= c; ++i) table[size_t(i)] = 255;
        gImport.toneEntryBytes = 1;
        gImport.toneShift = 0;
    } else {
        const int32_t bits = tag(kTagBitsPerSample);
        // Marks pictures whose bytes can be copied straight into the sums. The conditions rule out
        // whatever addRow would have to do besides inverting: summing across, unpacking, the grey
        // curve, Lab offsets and extra channels.
        if (gImport.cellWidth == 1 && tag(kTagSamplesPerPixel) <= 3 && globals().extraCount == 0 && bits == 8 &&
            gImport.grayCurve.empty() && s.fileType == kTiffFileType && tag(kTagPhotometric) != kPhotometricLab)
            s.flags |= kTiffDirectGrey;
        else
            s.flags &= ~kTiffDirectGrey;
        const bool deepOutput = p.format.depth == 16;
        // When one row of a cell alone can give a sum above 63, the preference lets the other rows
        // go undecoded. The largest sum then shrinks to that of one row: 8-bit cells of 4 x 4 go
        // from 4080 to 1020.
        if (!deepOutput && (appPreferenceByte(kPreferenceFlagsByte) & kPrefFirstRowOfLargeCells) &&
            c / gImport.cellLength > 63) {
            s.flags &= ~kTiffEveryCellRow;
            c /= gImport.cellLength;
        }
        uint8_t shift = 0;
        // Finds the smallest shift that brings the largest sum within the table: 4080 needs a
        // shift of 3, giving 510 and a table of 511 entries. Lookups must shift by the same
        // amount, so it is kept in toneShift and in the format.
        if (c > kLargestToneIndex) {
            shift = 1;
            while ((c >> shift) > kLargestToneIndex) ++shift;
            c >>= shift;
        }
        // l and m are the table indices at or below which the result is 0 and from which it is
        // full.
        int64_t l = 0, m = c;
        const int64_t range = (int64_t(1) << std::clamp(bits, 1, 16)) - 1;
        if (tiffTagHoldsHandle(kTagDotRange) && tiffTagCount(kTagDotRange) == 2) {
            const int64_t low = tiffTagElement(kTagDotRange, 0), high = tiffTagElement(kTagDotRange, 1);
            // The dot range is used only when its two values are in order and within the sample
            // range. With 8 bits, c = 510 and a range of 12 to 242, l is 24 and m is 484.
            if (low >= 0 && high > low && high <= range) {
                l = c * low / range;
                m = c * high / range;
            }
        }
        const int64_t top = deepOutput ? 0xFFFF : 255;
        const bool greyDisplay = p.outputKind == kImportGrey && gImport.displayOutput && !deepOutput;
        table.assign(size_t(c + 1), 0);
        for (int64_t i = 0; i <= c; ++i) {
            // With l = 24 and m = 484, index 254 gives 230 x 255 / 460 = 127. The division is
            // reached only for indices between l and m, so m - l cannot be 0 there even if both
            // round to the same index.
            int64_t v = i >= m ? top : i <= l ? 0 : (i - l) * top / (m - l);
            // Grey display output leaves value 0 unused: the lightest entry becomes 1.
            if (greyDisplay && v == 0) v = 1;
            table[size_t(i)] = uint16_t(v);
        }
        gImport.toneEntryBytes = deepOutput ? 2 : 1;
        gImport.toneShift = shift;
    }
    // Set last, so that the input format tells converters the entry width and shift of the table
    // just built.
    f.tableKind = gImport.toneEntryBytes == 2 ? kWordTable : kByteTable;
    f.tableShift = gImport.toneShift;
    return noErr;
}

// Two bytes for each summed sample and one spare word at the end of the line. directConversion has
// to close up that gap before it lends the band out.
int32_t sumLineBytes() { return gImport.samplesPerLine * 2 + 2; }

// Step 13.
OSErr allocateBands() {
    const int32_t lineBytes = sumLineBytes();
    const int32_t budget = gImport.parameters.bandBudget;
    // The budget gives the number of lines: with 750 samples a line takes 1502 bytes, and a budget
    // of 100000 allows 66. A budget of 0 or less, or one smaller than a line, gives one line.
    int32_t lines = budget > 0 ? std::max(budget / lineBytes, 1) : 1;
    // Bands a module kept from being freed (it took step 2) go before new ones are made.
    HandleDisposeClear(&gImport.bandA);
    HandleDisposeClear(&gImport.bandB);
    lines = std::min(lines, std::max(gImport.outputHeight, 1));
    OSErr e = noErr;
    // Halves the band until it can be allocated, so that short memory means more and smaller bands
    // and not a failed import. Only a single line that does not fit is an error.
    for (;;) {
        const int64_t bytes = int64_t(lines) * lineBytes;
        if (bytes <= 0x7FFFFFFF) {
            e = HandleNewClearInto(&gImport.bandA, int32_t(bytes));
            if (!e) break;
        }
        if (lines == 1) break;
        lines /= 2;
    }
    // Band B gets the size of A because the two are exchanged after each conversion.
    if (!e && gImport.bandA) e = HandleNewClearInto(&gImport.bandB, HandleSize(gImport.bandA));
    if (!e && (gImport.parameters.options & kImportWindow)) gImport.windowLine.assign(size_t(lineBytes), 0);
    // All or nothing: after a failure neither band is left, and deliverTiffBand refuses to run
    // without band A.
    if (e || !gImport.bandA || !gImport.bandB) {
        HandleDisposeClear(&gImport.bandA);
        HandleDisposeClear(&gImport.bandB);
        gImport.windowLine.clear();
        return e ? e : kNoMemory;
    }
    gImport.linesPerBand = lines;
    return noErr;
}

// Step 14.
OSErr prepareChain() {
    TiffImportState& s = *tiffImportState();
    StepTable& chain = gImport.chain;
    // The chain starts as one conversion to the output space. Entries added later go in front of
    // it, so it stays last.
    chain.entries[0] = StepChainEntry{};
    chain.entries[0].kind = kStepConvert;
    chain.entries[0].colourSpace = gImport.parameters.outputColourSpace;
    chain.entries[0].model = modelOfSpace(gImport.parameters.outputColourSpace);
    chain.count = 1;
    ColourStateRecord state{};
    const int32_t kind = kImportColourState;
    std::memcpy(state.head, &kind, 4);
    std::memcpy(state.head + 4, &s.ownerCode, 4);
    // Only a push that succeeded is counted, as popImportColourStates pops exactly as many states
    // as were counted.
    if (colourStateStack(kColourStatePush, &state) == 1) ++s.pushedColourStates;
    return noErr;
}

// Set-up steps without an argument, run in table order by runSetUpSteps. The numbers are what
// modules see through the hooks, so a step's number must stay with its work.
struct SetUpStep {
    int32_t number;
    OSErr (*work)();
};
constexpr SetUpStep kFirstSetUp[] = {{4, fillOutputFormat}, {5, makeStepChain}};
constexpr SetUpStep kCellSetUp[] = {
    {6, bilevelCells}, {7, chooseCells}, {8, greyResponse}, {9, inversionMask}, {10, decodeBuffers}};
constexpr SetUpStep kLineSetUp[] = {{11, outputGeometry}, {12, inputFormatAndToneTable}, {13, allocateBands}};

template <size_t N>
OSErr runSetUpSteps(const SetUpStep (&steps)[N]) {
    // The first error ends the run, and later steps are not offered to modules either.
    for (const SetUpStep& step : steps) {
        if (OSErr e = runStep(step.number, nullptr, step.work)) return e;
    }
    return noErr;
}

OSErr runSetUp() {
    TiffImportState* s = tiffImportState();
    if (!s) return kNoMemory;
    // The steps come in three groups. The format must be known before cells are chosen, and the
    // cells before the geometry, tone table and bands that are sized by them. Between the last two
    // groups the reader is set back to its first row, after step 10 has settled how rows are read.
    if (OSErr e = runSetUpSteps(kFirstSetUp)) return e;
    s->bufferFill = s->bufferSize;
    s->ccittFlags |= kCcittFirstRow;
    s->linesDelivered = 0;
    if (OSErr e = runSetUpSteps(kCellSetUp)) return e;
    resetTiffReadCounters();
    // Scitex rows are one run from the data on, not strips: an import starts at the first.
    if (s->fileType == kLineworkFileType || s->fileType == kContinuousToneFileType) rewindScitexRows();
    if (OSErr e = runSetUpSteps(kLineSetUp)) return e;
    // A caller that skips this step starts with an empty chain, and no colour state is pushed for
    // it.
    if (!gImport.parameters.skipChainSetUp) return runStep(14, nullptr, prepareChain);
    return noErr;
}

}  // namespace

OSErr readTiffSourceRow(bool decode, bool* supplied) {
    const TiffImportState& s = *tiffImportState();
    uint8_t* row = gImport.decodeLine.data();
    *supplied = false;
    // Fetches the next source row into the shared decode line. The Scitex readers have no way to
    // pass over a row and ignore the decode argument. Rows come strictly in order, so a caller
    // must read even those it does not use.
    if (s.fileType == kLineworkFileType) return readLineworkRow(row);
    if (s.fileType == kContinuousToneFileType) return readContinuousToneRow(row);
    return readTiffRow(row, decode, supplied);
}

namespace {

uint16_t machineWord(const uint8_t* p) {
    uint16_t v;
    // Copied byte by byte because the row and band pointers need not be aligned for 16-bit access.
    std::memcpy(&v, p, 2);
    return v;
}

// The sample of `bits` bits at a sample index of a row, most significant bits first.
uint32_t packedSample(const uint8_t* row, int64_t index, int32_t bits) {
    // Works bit by bit, so samples may cross byte boundaries. With 4 bits, index 3 starts at bit
    // 12, the low half of the second byte.
    uint32_t v = 0;
    int64_t bit = index * bits;
    for (int32_t i = 0; i < bits; ++i, ++bit) v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
}

uint8_t onesIn(uint8_t b) { return uint8_t(__builtin_popcount(b)); }

// Adds one decoded row to the sums.
void addRow(const uint8_t* row, uint16_t* sums) {
    // The row is added to what the sums already hold, so the caller clears them before the first
    // row of a cell. Source pixels are perPixel samples apart and output pixels samplesPerPixel
    // apart; the two differ when the file has more than one extra channel or extras that are not
    // kept.
    const int32_t colours = tag(kTagSamplesPerPixel);
    const int32_t bits = tag(kTagBitsPerSample);
    const int32_t extra = globals().extraCount;
    const int32_t alpha = globals().alphaIndex;
    const int32_t perPixel = colours + extra;
    const int32_t cw = gImport.cellWidth, width = gImport.outputWidth;
    const int32_t out = gImport.samplesPerPixel;
    const uint8_t mask = gImport.inversionMask;
    const bool lab = modelOfSpace(tiffImportState()->colourSpace) == kLabModel;
    const std::vector<int32_t>& curve = gImport.grayCurve;
    // Values past the end of the curve take its last entry.
    auto through = [&](uint32_t v) { return curve.empty() ? v : uint32_t(curve[std::min<size_t>(v, curve.size() - 1)]); };
    if (colours >= 5) return;
    if (colours >= 3) {
        for (int32_t x = 0; x < width; ++x) {
            uint16_t* o = sums + int64_t(x) * out;
            for (int32_t k = 0; k < cw; ++k) {
                const int64_t px = int64_t(x) * cw + k;
                for (int32_t c = 0; c < colours; ++c) {
                    uint32_t v;
                    // Deep samples give their high byte, so sums of 8- and 16-bit pictures have
                    // the same range. Other depths are unpacked and masked to the cell maximum.
                    if (bits == 8) v = row[px * perPixel + c];
                    else if (bits == 16) v = machineWord(row + (px * perPixel + c) * 2) >> 8;
                    else v = packedSample(row, px * perPixel + c, bits) & uint32_t(gImport.cellMaximum);
                    // The a and b channels of Lab are signed. Adding 128 makes them unsigned, so
                    // that they can be summed: -128 becomes 0, 0 becomes 128, and -5 (0xFB)
                    // becomes 123.
                    if (lab && c > 0 && (bits == 8 || bits == 16)) v = uint8_t(v + 128);
                    o[c] = uint16_t(o[c] + v);
                }
                if (alpha) {
                    uint32_t a = bits == 8 ? row[px * perPixel + alpha]
                                 : bits == 16 ? machineWord(row + (px * perPixel + alpha) * 2) >> 8
                                              : 0;
                    // Alpha is combined by OR and not summed: it stays within a byte whatever the
                    // cell size, and one set pixel is enough to mark the whole cell.
                    o[colours] = uint16_t(o[colours] | a);
                }
            }
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        uint16_t* o = sums + int64_t(x) * out;
        // One-bit pictures count ink pixels. Cells of 8 or 16 start on a byte boundary, so whole
        // bytes are counted: for cell 3 of width 8, byte 3 holding 0xB0 gives 3, or 5 when
        // inverted.
        if (bits == 1 && perPixel == 1) {
            int32_t ink = 0;
            const int64_t first = int64_t(x) * cw;
            if ((cw == 8 || cw == 16) && (first & 7) == 0) {
                for (int32_t b = 0; b < cw / 8; ++b) ink += onesIn(uint8_t(row[(first >> 3) + b] ^ (mask ? 0xFF : 0)));
            } else {
                for (int32_t k = 0; k < cw; ++k) ink += int32_t(packedSample(row, first + k, 1) ^ (mask ? 1 : 0));
            }
            o[0] = uint16_t(o[0] + ink);
            continue;
        }
        for (int32_t k = 0; k < cw; ++k) {
            const int64_t px = int64_t(x) * cw + k;
            uint32_t v;
            if (bits == 8) {
                const uint8_t b = row[px * perPixel];
                v = curve.empty() ? uint32_t(b ^ mask) : (through(b) & 0xFF) ^ mask;
            } else if (bits == 16) {
                const uint16_t w = machineWord(row + px * perPixel * 2);
                // Inverts all 16 bits before taking the high byte; the byte-sized mask says only
                // whether to do so.
                v = curve.empty() ? uint32_t(uint16_t(w ^ (mask ? 0xFFFF : 0)) >> 8) : through(w);
            } else {
                const uint32_t raw = packedSample(row, px * perPixel, bits) & uint32_t(gImport.cellMaximum);
                v = curve.empty() ? raw ^ mask : through(raw) ^ mask;
            }
            o[0] = uint16_t(o[0] + v);
            // alphaIndex is the place of the sample within the pixel. 0 can mean "none" because
            // sample 0 is a colour. The second test keeps the read within the pixel.
            if (alpha && perPixel > alpha) {
                uint32_t a = bits == 8 ? row[px * perPixel + alpha]
                             : bits == 16 ? machineWord(row + (px * perPixel + alpha) * 2) >> 8
                                          : 0;
                o[1] = uint16_t(o[1] | a);
            }
        }
    }
}

// Converts the sums of `lines` lines into `out` laid out by `format` (its model the
// output's), through the tone table and the chain's model conversions.
bool sumsToFormat(const uint8_t* sums, int32_t sumLineBytes, int32_t columns, int32_t lines,
                  const PixelFormat& format, uint8_t* out) {
    const TiffImportState& s = *tiffImportState();
    const int32_t colours = tag(kTagSamplesPerPixel);
    const int32_t perPixel = gImport.samplesPerPixel;
    const bool hasAlpha = perPixel > colours;
    const uint32_t from = modelOfSpace(s.colourSpace);
    const uint32_t to = format.model;
    const int32_t toColours = std::max<int32_t>(callColourModel(to), 1);
    // A picture whose samples are fewer than its colour space's channels cannot be converted.
    if (colours < callColourModel(from) || (from == to && colours < toColours)) return false;
    const std::vector<uint16_t>& table = gImport.toneTable;
    const bool wide = gImport.toneEntryBytes == 2;
    std::vector<uint16_t> source(size_t(columns) * size_t(colours)), converted(size_t(columns) * size_t(toColours));
    for (int32_t y = 0; y < lines; ++y) {
        const uint8_t* line = sums + int64_t(y) * sumLineBytes;
        for (int32_t x = 0; x < columns; ++x)
            for (int32_t c = 0; c < colours; ++c) {
                const uint16_t sum = machineWord(line + (int64_t(x) * perPixel + c) * 2);
                // A sum beyond the table takes its last entry, so the lookup stays within bounds.
                const uint16_t v = table[std::min<size_t>(sum >> gImport.toneShift, table.size() - 1)];
                // Multiplying by 257 repeats the byte in both halves: 255 becomes 65535 and 128
                // becomes 0x8080. Full and zero thus stay exact in 16 bits.
                source[size_t(x) * colours + size_t(c)] = wide ? v : uint16_t(v * 257);
            }
        const uint16_t* colour = source.data();
        if (from != to && (colours != 1 || from != kGreyModel || to != kGreyModel)) {
            if (!convertPixelModels(source.data(), 0, from, to, converted.data(), kExtraAfterColour, columns, 1))
                return false;
            colour = converted.data();
        }
        uint8_t* o = out + int64_t(y) * format.rowBytes;
        if (format.depth == 1) {
            std::memset(o, 0, size_t(format.rowBytes));
            for (int32_t x = 0; x < columns; ++x) {
                // The first channel alone decides, with ink from half up. In an inverted format
                // the bits are set where there is no ink. The row was cleared first, since bits
                // are only ever set here.
                const bool ink = colour[size_t(x) * toColours] >= 0x8000;
                if (ink != bool(format.inverted)) o[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
            continue;
        }
        const int32_t sampleBytes = format.depth == 16 ? 2 : 1;
        // Inversion at 8 and 16 bits applies to grey alone; other models are written as they are.
        const bool complement = format.inverted && to == kGreyModel;
        for (int32_t x = 0; x < columns; ++x) {
            uint8_t* px = o + int64_t(x) * format.bytesPerPixel;
            std::memset(px, 0, size_t(format.bytesPerPixel));
            uint8_t* c = px + format.colourOffset;
            for (int32_t k = 0; k < std::min<int32_t>(format.channels, toColours); ++k) {
                uint16_t v = colour[size_t(x) * toColours + size_t(k)];
                if (complement) v = uint16_t(~v);
                if (sampleBytes == 2) std::memcpy(c + 2 * k, &v, 2);
                else c[k] = uint8_t(v >> 8);
            }
            if (format.extraChannels && format.extraPlacement <= kExtraAfterColour) {
                // A format that wants an extra channel from a picture without one gets full
                // coverage.
                const uint16_t a = hasAlpha ? machineWord(line + (int64_t(x) * perPixel + colours) * 2) : 0xFFFF;
                uint8_t* e = format.extraPlacement == kExtraBeforeColour ? px + format.leadBytes
                                                                         : c + format.channels * sampleBytes;
                // Summed alpha is a byte value held in a 16-bit word, so it is limited to 255 and
                // widened like the colours.
                const uint16_t wideAlpha = uint16_t(std::min<int32_t>(a, 255) * 257);
                if (sampleBytes == 2) std::memcpy(e, &wideAlpha, 2);
                else e[0] = uint8_t(std::min<int32_t>(a, 255));
            }
        }
    }
    return true;
}

// The direct converters of the pixel pipeline work on its strip: the band of sums is lent
// to them as that strip, with the tone table widened to cover every 16-bit sample.
class LentStrip {
public:
    // Puts the reader's global state aside for the lifetime of the object, so the converter sees
    // the sums as its strip. The tone table must not be empty, as its last entry is read here;
    // convertTiffBand checks that beforehand.
    LentStrip(Handle band, int32_t columns, int32_t lines) : saved_(std::move(tiffReaderState())) {
        TiffReaderState& r = tiffReaderState();
        r = TiffReaderState{};
        r.strip = band;
        r.rowWidth = columns;
        r.rows = lines;
        r.sampleMode = kTiffTableMapped;
        r.extraSamples = gImport.samplesPerPixel > tag(kTagSamplesPerPixel);
        r.tableShift = gImport.toneShift;
        // One entry for each value a shifted 16-bit word can take: with a shift of 3 that is 8192.
        // Entries past the tone table repeat its last value.
        const size_t covered = size_t(0xFFFF >> std::min<int>(gImport.toneShift, 16)) + 1;
        r.table.assign(covered, gImport.toneTable.back());
        std::copy_n(gImport.toneTable.begin(), std::min(covered, gImport.toneTable.size()), r.table.begin());
    }
    ~LentStrip() {
        // The band still belongs to gImport, so it is taken out of the lent state before the saved
        // state returns.
        tiffReaderState().strip = Handle();
        tiffReaderState() = std::move(saved_);
    }
    LentStrip(const LentStrip&) = delete;
    LentStrip& operator=(const LentStrip&) = delete;

private:
    TiffReaderState saved_;
};

// The direct converters: 1-bit output of bilevel pictures by the cell threshold, grey
// display rows, and 16-bit grey mapped in place. True when one of them made the band;
// *sumStride is the stride of the sums in band A afterwards (the converters take them
// packed, so a band lent to one that declines is read at the packed stride).
bool directConversion(int32_t columns, int32_t lines, const PixelFormat& destination, int32_t* sumStride) {
    const TiffImportParameters& p = gImport.parameters;
    const int32_t colours = tag(kTagSamplesPerPixel);
    const bool onePerPixel = gImport.samplesPerPixel == 1;
    const int32_t packedStride = columns * gImport.samplesPerPixel * 2;
    *sumStride = packedStride + 2;
    // This option sends all pictures through sumsToFormat, even those a direct converter could
    // take.
    if (p.options & kImportGeneralSteps) return false;
    if (colours != 1 || modelOfSpace(tiffImportState()->colourSpace) != kGreyModel) return false;
    // Display output is left out because its bilevel tone table marks a cell from a sum of 1, not
    // from half the cell.
    const bool bilevel = destination.depth == 1 && tag(kTagBitsPerSample) == 1 && !gImport.displayOutput && onePerPixel;
    const bool display = destination.depth == 8 && gImport.displayOutput && onePerPixel && destination.model == kGreyModel;
    const bool deepGrey = destination.depth == 16 && destination.model == kGreyModel && !destination.extraChannels;
    if (!bilevel && !display && !deepGrey) return false;
    // The converters take rows of exactly the pixels they convert.
    if (lines > 1) {
        // Closes up the spare word at the end of each line. Once the band has been rewritten,
        // sumStride must change with it, because sumsToFormat reads the same band if the converter
        // declines. A single line has no gap before it and needs no packing.
        std::vector<uint8_t> packed(size_t(packedStride) * size_t(lines));
        HandleLockScope lock(gImport.bandA);
        HandleLock(gImport.bandA);
        for (int32_t y = 0; y < lines; ++y)
            std::memcpy(packed.data() + size_t(y) * packedStride, *gImport.bandA + int64_t(y) * *sumStride,
                        size_t(packedStride));
        std::memcpy(*gImport.bandA, packed.data(), packed.size());
        *sumStride = packedStride;
    }
    PixelFormat current{};
    current.width = columns;
    current.height = lines;
    current.model = kGreyModel;
    current.depth = 16;
    current.tableKind = gImport.toneEntryBytes == 2 ? kWordTable : kByteTable;
    current.tableShift = gImport.toneShift;
    current.extraChannels = onePerPixel ? 0 : 1;
    current.extraPlacement = kExtraAfterColour;
    preparePixelFormat(&current);
    if (bilevel || display) {
        LentStrip lent(gImport.bandA, columns, lines);
        TiffStepContext step;
        step.channels = 1;
        if (display) step.codes = {kDisplayTarget, kGreyModel};
        step.current = current;
        step.final = destination;
        step.buffers[0] = gImport.bandB;
        const bool done = bilevel ? thresholdGreyRows(&step) : convertSixteenBitRows(&step);
        // The converter may have replaced the buffer it was given, so band B is taken back from
        // the step. A second buffer it made is not wanted here and is freed.
        gImport.bandB = step.buffers[0];
        if (step.buffers[1]) HandleDispose(step.buffers[1]);
        return done;
    }
    // The destination is sized first: the sums are mapped in place only once they can be
    // delivered.
    if (HandleSetSizeChecked(gImport.bandB, std::max(destination.totalBytes, 1)) != noErr) return false;
    LentStrip lent(gImport.bandA, columns, 1);
    HandleLockScope lock(gImport.bandA);
    HandleLock(gImport.bandA);
    for (int32_t y = 0; y < lines; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(*gImport.bandA + int64_t(y) * packedStride);
        if (!mapSixteenBitSamples(row, false)) return false;
    }
    for (int32_t y = 0; y < lines; ++y)
        std::memcpy(*gImport.bandB + int64_t(y) * destination.rowBytes, *gImport.bandA + int64_t(y) * packedStride,
                    size_t(columns) * 2);
    return true;
}

}  // namespace

TiffImport& tiffImport() { return gImport; }

// The colour states an import pushed, taken off again.
static void popImportColourStates(TiffImportState* s) {
    // Pops exactly the states counted in prepareChain, leaving those that others pushed below
    // them.
    while (s && s->pushedColourStates > 0) {
        ColourStateRecord top{};
        colourStateStack(kColourStatePop, &top);
        --s->pushedColourStates;
    }
}

// Drops an import at once, without offering steps 2 or 21 to modules. It is harmless when no
// import is open, as the Handles and tables are then already empty.
void discardTiffImport() {
    popImportColourStates(tiffImportState());
    HandleDisposeClear(&gImport.bandA);
    HandleDisposeClear(&gImport.bandB);
    gImport.active = false;
    gImport.windowLine.clear();
    gImport.decodeLine.clear();
    gImport.toneTable.clear();
    gImport.grayCurve.clear();
    clearStepChain();
}

// Picks a multiple of the picture's own cell. At 300 dpi with a target of 80, sizes 3 and 4 give
// 100 and 75 dpi: atOrAbove takes 3, the coarsest that still reaches the target, and the other
// mode takes 4, the nearest. A resolution of 0 leaves the cell as it was when the target is above
// 0.
int32_t chooseTiffCellSize(int32_t tagCell, Fixed resolution, Fixed target, bool atOrAbove, int32_t limit) {
    const int64_t c = std::max(tagCell, 1);
    const int64_t top = std::clamp<int64_t>(limit, c, 0xFFFF);
    if (atOrAbove) {
        int64_t s = 2 * c;
        while (s <= top && resolution / s >= target) s += c;
        // The loop stops one step beyond the last size that met the target, hence s - c.
        return int32_t(std::clamp<int64_t>(s - c, c, top));
    }
    int64_t best = c, bestDistance = std::llabs(int64_t(target) - resolution / c);
    for (int64_t s = 2 * c; s <= top; s += c) {
        const int64_t d = std::llabs(int64_t(target) - resolution / s);
        // The distance falls to one lowest point and then grows, so the search can end at the
        // first size that is no better. Ties keep the smaller cell.
        if (d >= bestDistance) break;
        best = s;
        bestDistance = d;
    }
    return int32_t(best);
}

OSErr tiffImportStep2() {
    return runStep(2, nullptr, [] {
        gImport.decodeLine.clear();
        // clear alone keeps the memory; this asks for it to be given back as well.
        gImport.decodeLine.shrink_to_fit();
        HandleDisposeClear(&gImport.bandA);
        HandleDisposeClear(&gImport.bandB);
        gImport.windowLine.clear();
        clearStepChain();
        gImport.toneTable.clear();
        gImport.grayCurve.clear();
        // A buffer filled one row a cell holds nothing between those rows: no later read
        // may take it for the file's bytes.
        if (globals().rowStride) {
            globals().rowStride = 0;
            if (TiffImportState* state = tiffImportState()) state->bufferFill = 0;
        }
        return OSErr(noErr);
    });
}

OSErr runTiffImport(const TiffImportParameters* parameters) {
    // Starts an import: frees what the last one left, copies the parameters, so that the caller's
    // need not outlive the call, and runs the set-up. Bands are then fetched with deliverTiffBand
    // until it reports 0 lines, and endTiffImport closes it. Null parameters mean defaults.
    return runStep(3, const_cast<TiffImportParameters*>(parameters), [parameters] {
        // A picture that failed to open, or was closed, leaves its state without a file:
        // its tags are not to be read from.
        if (!tiffImportState() || !tiffTagTable().block || !tiffReaderGlobals().file) return kNoMemory;
        if (OSErr e = tiffImportStep2()) return e;
        gImport.parameters = parameters ? *parameters : TiffImportParameters{};
        gImport.active = true;
        gImport.nextLine = 0;
        return runSetUp();
    });
}

OSErr insertTiffConversionEntry(const StepChainEntry* entry) {
    return runStep(15, const_cast<StepChainEntry*>(entry), [entry] {
        StepTable& chain = gImport.chain;
        if (!entry || chain.count >= kStepChainCapacity) return OSErr(paramErr);
        // The new entry goes just before the last one, so the conversion to the output stays at
        // the end: with three entries it takes index 2 and the old last moves to 3. An empty chain
        // takes it at 0.
        const int16_t at = std::max<int16_t>(chain.count - 1, 0);
        for (int16_t i = chain.count; i > at; --i) chain.entries[i] = chain.entries[i - 1];
        chain.entries[at] = *entry;
        ++chain.count;
        return OSErr(noErr);
    });
}

OSErr setTiffImportWindow(const TiffImportWindow* window) {
    return runStep(16, const_cast<TiffImportWindow*>(window), [window] {
        if (!window) return OSErr(paramErr);
        int32_t first = window->firstColumn, top = window->firstLine;
        // A start outside the output falls back to 0, and the size is then cut to what remains: in
        // an output 250 wide, a start of 200 with 100 columns gives 50. Rows are read forward
        // only, so a window must be set after the set-up and before the first band.
        if (first < 0 || first >= gImport.outputWidth) first = 0;
        if (top < 0 || top >= gImport.outputHeight) top = 0;
        const int32_t columns = std::clamp(window->columns, 0, gImport.outputWidth - first);
        const int32_t lines = std::clamp(window->lines, 0, gImport.outputHeight - top);
        gImport.firstColumn = first;
        gImport.firstLine = top;
        gImport.columns = columns;
        gImport.endLine = top + lines;
        if (columns != gImport.outputWidth && gImport.windowLine.empty())
            gImport.windowLine.assign(size_t(sumLineBytes()), 0);
        return OSErr(noErr);
    });
}

OSErr addTiffGreyConversion() {
    return runStep(17, nullptr, [] {
        TiffImportState& s = *tiffImportState();
        StepTable& chain = gImport.chain;
        // A colour picture wanted as grey gets a grey conversion at the front of the chain, unless
        // one is already there. A full chain is left as it is.
        if (gImport.parameters.outputKind == kImportGrey && s.colourSpace != kGreyModel &&
            !(chain.count > 0 && chain.entries[0].kind == kStepConvert && chain.entries[0].model == kGreyModel) &&
            chain.count < kStepChainCapacity) {
            for (int16_t i = chain.count; i > 0; --i) chain.entries[i] = chain.entries[i - 1];
            chain.entries[0] = StepChainEntry{};
            chain.entries[0].kind = kStepConvert;
            chain.entries[0].colourSpace = kGreyModel;
            chain.entries[0].model = kGreyModel;
            ++chain.count;
        }
        // Set even when nothing was inserted, so that deliverTiffBand runs this step once an
        // import.
        s.flags |= kTiffGreyDone;
        return OSErr(noErr);
    });
}

OSErr keepTiffBandChannel() {
    return runStep(18, nullptr, [] {
        PixelFormat& f = gImport.chain.destination;
        const int32_t channels = f.channels + f.extraChannels;
        const int32_t kept = gImport.parameters.keptChannel;
        // The kept channel is numbered from 0 through the colour channels and on into the extra
        // ones.
        if (kept < 0 || kept >= channels) return kNoMemory;
        PixelFormat eight = f;
        eight.depth = 8;
        preparePixelFormat(&eight);
        // The picking below moves single bytes, so a band of another depth is first converted to 8
        // bits in band B, which then becomes band A.
        if (pixelFormatsDiffer(&eight, &f)) {
            if (!convertPixelRows(&f, gImport.bandA, &eight, gImport.bandB)) return kNoMemory;
            std::swap(gImport.bandA, gImport.bandB);
        }
        PixelFormat one{};
        one.width = eight.width;
        one.height = eight.height;
        one.model = kGreyModel;
        one.depth = 8;
        preparePixelFormat(&one);
        HandleLockScope lock(gImport.bandA);
        HandleLock(gImport.bandA);
        uint8_t* data = *gImport.bandA;
        const int32_t at = kept < eight.channels ? eight.colourOffset + kept
                                                 : eight.colourOffset + eight.channels + (kept - eight.channels);
        // Works in place from front to back: a pixel shrinks to one byte, so the write position
        // does not overtake the read position.
        for (int32_t y = 0; y < eight.height; ++y)
            for (int32_t x = 0; x < eight.width; ++x)
                data[int64_t(y) * one.rowBytes + x] = data[int64_t(y) * eight.rowBytes + int64_t(x) * eight.bytesPerPixel + at];
        // f refers to the chain's destination, so this tells later readers of the band its new
        // layout. The byte count goes with it, as readTiffBand copies that many.
        f = one;
        gImport.chain.bandBytes = one.totalBytes;
        return OSErr(noErr);
    });
}

OSErr convertTiffBand() {
    return runStep(19, nullptr, [] {
        StepTable& chain = gImport.chain;
        const int32_t lines = gImport.bandLines, columns = gImport.columns;
        chain.pictureColourSpace = tiffImportState()->colourSpace;
        chain.colourSpace = gImport.parameters.colourSpace;
        // Step 12 prepared the input format for one line of the full width; the band's own size is
        // filled in here.
        chain.source = gImport.inputFormat;
        chain.source.width = columns;
        chain.source.height = lines;
        preparePixelFormat(&chain.source);
        PixelFormat destination = gImport.parameters.format;
        destination.width = columns;
        destination.height = std::max(lines, 1);
        // The model the chain's last conversion reaches.
        for (int16_t i = 0; i < chain.count; ++i)
            if (chain.entries[i].kind == kStepConvert) destination.model = chain.entries[i].model;
        preparePixelFormat(&destination);
        if (pixelFormatRefused(destination) || destination.totalBytes <= 0) return kNoMemory;
        // A tone table or band a module kept from being made is not read.
        if (gImport.toneTable.empty() || !gImport.bandB) return kNoMemory;
        int32_t sumStride = 0;
        // The general path runs when no direct converter took the band. It reads the sums at the
        // stride reported back, since the band may have been packed in the meantime.
        if (!directConversion(columns, lines, destination, &sumStride)) {
            if (OSErr e = HandleSetSizeChecked(gImport.bandB, destination.totalBytes)) return e;
            HandleLockScope a(gImport.bandA), b(gImport.bandB);
            HandleLock(gImport.bandA);
            HandleLock(gImport.bandB);
            if (!sumsToFormat(*gImport.bandA, sumStride, columns, lines, destination, *gImport.bandB))
                return OSErr(paramErr);
        }
        // The result is always handed on in band A, and the old sums buffer becomes band B, to be
        // written over next time.
        std::swap(gImport.bandA, gImport.bandB);
        chain.destination = destination;
        chain.bandBytes = destination.totalBytes;
        if (gImport.parameters.options & kImportOneChannel) return keepTiffBandChannel();
        return OSErr(noErr);
    });
}

// Whether the geometry the set-up left fits the open picture: a module may take a set-up
// step without doing its work, and the accumulator reads no row by stale sizes.
bool importGeometrySound() {
    const TiffImport& im = gImport;
    const int32_t perPixel = tag(kTagSamplesPerPixel) + (globals().alphaIndex ? 1 : 0);
    return im.cellWidth >= 1 && im.cellLength >= 1 && im.outputWidth >= 1 && im.outputHeight >= 1 &&
           int64_t(im.outputWidth) * im.cellWidth <= tag(kTagImageWidth) && im.samplesPerPixel == perPixel &&
           int64_t(im.samplesPerLine) == int64_t(perPixel) * im.outputWidth && im.firstColumn >= 0 &&
           im.columns >= 0 && int64_t(im.firstColumn) + im.columns <= im.outputWidth &&
           im.decodeLine.size() >= size_t(tiffImportState()->lineBytes) + 3;
}

// Adds up one output line from the cellLength source rows under it. Null sums pass over the line:
// its rows are still read, to move the reader on, but not decoded. sums needs room for
// samplesPerLine words.
OSErr accumulateTiffLine(uint16_t* sums) {
    TiffImportState* s = tiffImportState();
    if (!s || gImport.decodeLine.empty()) return kNoMemory;
    if (!importGeometrySound()) return paramErr;
    ++s->linesDelivered;
    const int32_t rows = gImport.cellLength;
    int32_t first = 0;
    // The direct path assigns the first row to the sums, so they need no clearing; any further
    // rows of the cell are added by the loop below.
    if (sums && (s->flags & kTiffDirectGrey)) {
        bool supplied = false;
        if (OSErr e = readTiffSourceRow(true, &supplied)) return e;
        const uint8_t* row = gImport.decodeLine.data();
        // One sum a byte: cells one pixel wide of 8-bit samples without extras.
        for (int32_t i = 0; i < gImport.samplesPerLine; ++i) sums[i] = uint8_t(row[i] ^ gImport.inversionMask);
        first = 1;
    } else if (sums) {
        std::fill_n(sums, gImport.samplesPerLine, uint16_t(0));
    }
    for (int32_t r = first; r < rows; ++r) {
        // When only first rows count, the other rows of the cell are read undecoded, and the tone
        // table was sized for a single row to match.
        const bool decode = sums && (r == 0 || (s->flags & kTiffEveryCellRow));
        bool supplied = false;
        if (OSErr e = readTiffSourceRow(decode, &supplied)) return e;
        if (decode) addRow(gImport.decodeLine.data(), sums);
    }
    return noErr;
}

OSErr deliverTiffBand(TiffBandRequest* request) {
    return runStep(20, request, [request] {
        TiffImportState* s = tiffImportState();
        if (!request || !s || !gImport.active || !gImport.bandA) return kNoMemory;
        // Done on the first delivery and not in the set-up, so callers can still add chain entries
        // in between.
        if (!(s->flags & kTiffGreyDone)) {
            if (OSErr e = addTiffGreyConversion()) return e;
        }
        request->band = Handle();
        request->lines = 0;
        if (request->options & kBandPassOverLine) {
            // Past the end nothing is read, yet one line is still reported as passed over.
            if (gImport.nextLine < gImport.outputHeight) {
                if (OSErr e = accumulateTiffLine(nullptr)) return e;
                ++gImport.nextLine;
            }
            request->lines = 1;
            return OSErr(noErr);
        }
        // The end of the window is not an error: the caller gets noErr with 0 lines and no band.
        if (gImport.nextLine >= gImport.endLine) return OSErr(noErr);
        while (gImport.nextLine < gImport.firstLine) {
            s->flags |= kTiffSkippingRows;
            if (OSErr e = accumulateTiffLine(nullptr)) return e;
            ++gImport.nextLine;
        }
        s->flags &= ~kTiffSkippingRows;
        // The last band may be shorter than the others: with 66 lines a band and 100 in the
        // window, the second has 34.
        const int32_t e = std::min(gImport.linesPerBand, gImport.endLine - gImport.nextLine);
        // Lines lie in the band at the width of the window, with the same spare word that
        // directConversion expects at the end of each.
        const int32_t windowBytes = gImport.columns * gImport.samplesPerPixel * 2 + 2;
        const int64_t needed = int64_t(std::max(e, 1)) * std::max(windowBytes, sumLineBytes());
        if (needed > 0x7FFFFFFF) return kNoMemory;
        // Band A may be the buffer that was band B before the last exchange, so its size is
        // checked anew for each band.
        if (HandleSize(gImport.bandA) < needed) {
            if (OSErr err = HandleSetSizeChecked(gImport.bandA, int32_t(needed))) return err;
        }
        // Each line is summed at full width, and only the window's columns are copied into the
        // band.
        std::vector<uint16_t> full(size_t(gImport.samplesPerLine) + 1);
        for (int32_t i = 0; i < e; ++i) {
            if (OSErr err = accumulateTiffLine(full.data())) return err;
            ++gImport.nextLine;
            HandleLockScope lock(gImport.bandA);
            HandleLock(gImport.bandA);
            std::memcpy(*gImport.bandA + int64_t(i) * windowBytes,
                        full.data() + int64_t(gImport.firstColumn) * gImport.samplesPerPixel, size_t(windowBytes - 2));
        }
        gImport.bandLines = e;
        if (OSErr err = convertTiffBand()) return err;
        // The band remains the import's own: the caller must not free it, and the next delivery or
        // step 2 replaces or frees it.
        request->band = gImport.bandA;
        request->lines = e;
        return OSErr(noErr);
    });
}

OSErr endTiffImport() {
    return runStep(21, nullptr, [] {
        TiffImportState* s = tiffImportState();
        TiffReaderGlobals& g = globals();
        // A module that took part in decompressing is told that the rows are at an end, by its
        // hook number when one is known. Otherwise the compression is named and the hook is -1.
        if (s && g.moduleDecompressor >= 0 && countHookHandlers(kCompressionEndHook) > 0) {
            struct {
                uint8_t reserved[8];
                int32_t compression, tag, hook;
                uint8_t end;
            } block{};
            block.hook = g.moduleDecompressor;
            block.end = 1;
            callHookHandlers(kHookAllModules, kCompressionEndHook, &block, 0, nullptr);
            g.moduleAnswer = int16_t(block.tag);
        } else if (s && (s->flags & kTiffModuleCompression) && countHookHandlers(kCompressionEndHook) > 0) {
            struct {
                uint8_t reserved[8];
                int32_t compression, tag, hook;
                uint8_t end;
            } block{};
            block.compression = tag(kTagCompression);
            block.tag = kTagCompression;
            block.hook = -1;
            callHookHandlers(kHookAllModules, kCompressionEndHook, &block, 0, nullptr);
        }
        if (OSErr e = tiffImportStep2()) return e;
        gImport.windowLine.clear();
        if (s) {
            popImportColourStates(s);
            // The plane and Scitex buffers stay with the open picture, which a later import
            // may read again; closing the reader frees them.
            if (s->fileType != kTiffFileType && s->fileType != kLineworkFileType &&
                s->fileType != kContinuousToneFileType && s->moduleIndex >= 0) {
                // Pictures read by a module have that module end its reading. The index is then
                // cleared, so a second end does not send the message again.
                uint8_t block[16] = {};
                callHookHandlers(s->moduleIndex, kModuleReaderEndMessage, block, 0, nullptr);
                s->moduleIndex = -1;
            }
            // Lets the next import of the same picture add its own grey conversion.
            s->flags &= ~kTiffGreyDone;
        }
        gImport.active = false;
        return OSErr(noErr);
    });
}

OSErr beginTiffMaskCellImport(Fixed xResolution, Fixed yResolution, int16_t kind) {
    // The flag holds for the set-up alone and is put back even when that fails, so later imports
    // limit their cells as usual.
    const bool was = std::exchange(gMaskCells, true);
    const OSErr e = beginTiffImport(xResolution, yResolution, kind, 0);
    gMaskCells = was;
    return e;
}

OSErr beginTiffImport(Fixed xResolution, Fixed yResolution, int16_t kind, int16_t deep) {
    TiffImportState* s = tiffImportState();
    if (!s) return kNoMemory;
    TiffImportParameters p{};
    p.xResolution = xResolution;
    p.yResolution = yResolution;
    p.options = drawingDestination() == kPostScriptDestination ? 3 : 2;
    p.colourSpace = spaceInEffect();
    // Deep output keeps the picture's own model when it is grey or RGB and turns all others into
    // CMYK. Output of 8 bits or less depends on the kind alone.
    if (deep) p.outputColourSpace = s->colourSpace == kGreyModel || s->colourSpace == kRgbModel ? s->colourSpace : kCmykModel;
    else p.outputColourSpace = kind < kImportColour ? kGreyModel : kRgbModel;
    // Bilevel wins over deep: such output has 1 bit in either case.
    p.format.depth = kind == kImportBilevel ? 1 : deep ? 16 : 8;
    p.format.channels = uint8_t(std::clamp(channelsOfSpace(p.outputColourSpace), 1, 8));
    p.format.inverted = kind == kImportBilevel || kind == kImportGrey;
    const bool mask = kind == kImportGrey && globals().alphaMask;
    // A grey import of a picture with a mask carries the mask as an extra channel beside the grey.
    if (mask) p.format.extraChannels = p.format.maskChannel = 1;
    // Plain 8-bit RGB pixels get one byte ahead of the colours, which sumsToFormat leaves at 0.
    p.format.leadBytes = p.outputColourSpace == kRgbModel && !deep && !mask;
    p.outputKind = kind;
    p.deep = deep;
    return runTiffImport(&p);
}

OSErr readTiffBand(uint8_t* destination) {
    TiffBandRequest request;
    // Without a destination one output line is passed over, not a whole band.
    if (!destination) request.options = kBandPassOverLine;
    if (OSErr e = deliverTiffBand(&request)) return e;
    if (destination && request.band) {
        // Never copies more than the band holds. The caller must have room for a full band, and at
        // the end of the picture gets noErr with its buffer untouched.
        const int32_t bytes = std::min(gImport.chain.bandBytes, HandleSize(request.band));
        std::memcpy(destination, *request.band, size_t(std::max(bytes, 0)));
    }
    return noErr;
}

uint32_t tiffPictureColourSpace() { return tiffImportState() ? tiffImportState()->colourSpace : 0; }

int32_t tiffNestingHandler(void* block, void*) {
    const auto* b = static_cast<const TiffImportStepBlock*>(block);
    if (!b) return 0;
    // Counts an import when step 3 is offered, before its work runs, so one that fails counts too
    // until step 21 takes it off. done is left unset, so the steps go on as usual.
    if (b->step == 3) adjustTiffReaderNesting(true);
    // A caller may end an import that never began (its set-up refused early); the count
    // stays at 0 so that a later import is still seen as nested.
    if (b->step == 21 && tiffReaderNested()) adjustTiffReaderNesting(false);
    return 0;
}

int32_t installTiffNestingHandler() {
    return registerCodeHandler(kProgramOwnerCode, kImportStepHook, tiffNestingHandler, kHookModeInTurn,
                               kHookPriorityProgram, nullptr, nullptr);
}
