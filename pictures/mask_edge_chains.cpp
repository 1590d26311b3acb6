// Edge chains of a 1-bit mask: runs of set bits matched row by row.
#include "pictures/mask_edge_chains.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/tiff_clip_source.h"
#include "pictures/trace_progress.h"
#include "toolbox/resources.h"

namespace {

constexpr OSErr kNoMemory = -108;
constexpr int32_t kInitialChains = 1024;
constexpr int32_t kInitialPoolBlocks = 1024;
constexpr uint32_t kPositionMask = 0x7F;

OSErr reportedMemoryError() {
    const OSErr e = MemoryLastError();
    return e ? e : kNoMemory;
}

int16_t* blockValues(int32_t block) {
    return reinterpret_cast<int16_t*>(*traceBlockPool().blocks + int64_t(block) * kTraceBlockBytes + 4);
}

// Takes a block for a chain that has filled its last one: a spare tail first, else a
// fresh block. Answers the block and the position of its first free value.
OSErr takeBlock(int32_t* block, int32_t* position) {
    TraceBlockPool& pool = traceBlockPool();
    if (pool.freeHead) {
        *block = int32_t(pool.freeHead >> 8);
        *position = int32_t(pool.freeHead & kPositionMask);
        pool.freeHead = traceBlockLink(*block);
    } else {
        *block = pool.nextUnused;
        *position = 0;
        // A chain names its blocks in 16 bits: a mask needing more is too complex to
        // trace (the caller falls back to another outline), not out of memory.
        if (*block > 0xFFFF) return kTraceTooComplex;
        if (*block + 1 >= pool.capacity) {
            if (OSErr e = growChainPool()) return e;
        }
        pool.nextUnused = *block + 1;
    }
    setTraceBlockLink(*block, 0);
    return noErr;
}

// A new chain starting at row with its first value x.
OSErr startChain(TraceRecordList* chains, int32_t* index, int16_t x, int16_t row) {
    if (OSErr e = newEdgeChain(chains, row)) return e;
    *index = chains->count - 1;
    TraceRecord* c = edgeChain(*chains, *index);
    c->first = 0;
    c->second = 0;
    return appendChainValue(chains, *index, x, row);
}

inline bool runsTouch(const MaskRun& a, const MaskRun& b) { return a.start <= b.end && b.start <= a.end; }

struct Locked {
    OffscreenBitmap h;
    OffscreenBitmapRecord* record;
    explicit Locked(OffscreenBitmap b) : h(b), record(b ? lockOffscreenBitmap(b) : nullptr) {}
    ~Locked() {
        if (h) unlockOffscreenBitmap(h);
    }
};

// The image row j of a bitmap (rows are stored bottom-up).
const uint8_t* bitmapRow(const uint8_t* bits, int32_t rowBytes, int32_t height, int32_t j) {
    return bits + int64_t(height - 1 - j) * rowBytes;
}

// Matches the runs of row j with those of the row before. Runs of both rows that touch
// form groups; a group of previous runs a..b and current runs c..d continues its outer
// edges, closes the gaps between its previous runs and opens those between its current
// runs. A previous run with no current run ends its area; a current run with none begins one.
OSErr matchRuns(TraceRecordList* chains, std::vector<MaskRun>& previous, std::vector<MaskRun>& current, int16_t j) {
    size_t p = 0, c = 0;
    while (p < previous.size() || c < current.size()) {
        if (c == current.size() || (p < previous.size() && !runsTouch(previous[p], current[c]) &&
                                    previous[p].end < current[c].start)) {
            // An area ends.
            MaskRun& r = previous[p++];
            if (OSErr e = appendChainValue(chains, r.leftChain, int16_t(r.start), j)) return e;
            if (OSErr e = appendChainValue(chains, r.rightChain, int16_t(r.end), j)) return e;
            finishChain(chains, r.leftChain);
            finishChain(chains, r.rightChain);
            joinChains(chains, r.leftChain, r.rightChain);
            continue;
        }
        if (p == previous.size() || !runsTouch(previous[p], current[c])) {
            // An area begins.
            MaskRun& r = current[c++];
            if (OSErr e = startChain(chains, &r.leftChain, int16_t(r.start), j)) return e;
            if (OSErr e = startChain(chains, &r.rightChain, int16_t(r.end), j)) return e;
            edgeChain(*chains, r.leftChain)->first = uint32_t(r.rightChain);
            edgeChain(*chains, r.rightChain)->first = uint32_t(r.leftChain);
            continue;
        }
        // A group: extend it while a next run of either row touches the other row's last.
        size_t pa = p, pb = p, ca = c, cd = c;
        for (;;) {
            if (pb + 1 < previous.size() && runsTouch(previous[pb + 1], current[cd])) ++pb;
            else if (cd + 1 < current.size() && runsTouch(previous[pb], current[cd + 1])) ++cd;
            else break;
        }
        current[ca].leftChain = previous[pa].leftChain;
        if (OSErr e = appendChainValue(chains, current[ca].leftChain, int16_t(current[ca].start), j)) return e;
        for (size_t k = pa; k < pb; ++k) {
            MaskRun& l = previous[k];
            MaskRun& r = previous[k + 1];
            if (OSErr e = appendChainValue(chains, l.rightChain, int16_t(l.end), j)) return e;
            if (OSErr e = appendChainValue(chains, r.leftChain, int16_t(r.start), j)) return e;
            finishChain(chains, l.rightChain);
            finishChain(chains, r.leftChain);
            joinChains(chains, l.rightChain, r.leftChain);
        }
        for (size_t k = ca; k < cd; ++k) {
            MaskRun& l = current[k];
            MaskRun& r = current[k + 1];
            if (OSErr e = startChain(chains, &l.rightChain, int16_t(l.end), j)) return e;
            if (OSErr e = startChain(chains, &r.leftChain, int16_t(r.start), j)) return e;
            edgeChain(*chains, l.rightChain)->first = uint32_t(r.leftChain);
            edgeChain(*chains, r.leftChain)->first = uint32_t(l.rightChain);
        }
        current[cd].rightChain = previous[pb].rightChain;
        if (OSErr e = appendChainValue(chains, current[cd].rightChain, int16_t(current[cd].end), j)) return e;
        p = pb + 1;
        c = cd + 1;
    }
    return noErr;
}

}  // namespace

TraceRecord* edgeChain(const TraceRecordList& chains, int32_t i) {
    return reinterpret_cast<TraceRecord*>(*chains.records + int64_t(i) * int64_t(sizeof(TraceRecord)));
}

OSErr initChainPool(int32_t blockCount) {
    freeChainPool();
    TraceBlockPool& pool = traceBlockPool();
    pool.blocks = HandleNewClear(blockCount * kTraceBlockBytes);
    if (!pool.blocks) return reportedMemoryError();
    HandleLock(pool.blocks);
    pool.capacity = blockCount;
    return noErr;
}

void freeChainPool() { releaseTraceBlockPool(); }

OSErr appendChainValue(TraceRecordList* chains, int32_t chain, int16_t x, int16_t row) {
    TraceRecord* c = edgeChain(*chains, chain);
    if (c->slotsLeft == 0) {
        int32_t block, position;
        const int32_t previous = c->lastBlock;
        if (OSErr e = takeBlock(&block, &position)) return e;
        c = edgeChain(*chains, chain);
        setTraceBlockLink(previous, uint32_t(block) << 8 | uint32_t(position));
        c->lastBlock = uint16_t(block);
        c->slotsLeft = uint16_t(kTraceValuesPerBlock - position);
    }
    blockValues(c->lastBlock)[kTraceValuesPerBlock - c->slotsLeft] = x;
    c->slotsLeft = uint16_t(c->slotsLeft - 1);
    c->nextValue = row;
    return noErr;
}

void finishChain(TraceRecordList* chains, int32_t chain) {
    TraceRecord* c = edgeChain(*chains, chain);
    if (c->slotsLeft == 0) return;
    TraceBlockPool& pool = traceBlockPool();
    const int32_t block = c->lastBlock;
    setTraceBlockLink(block, pool.freeHead);
    pool.freeHead = uint32_t(block) << 8 | uint32_t(kTraceValuesPerBlock - c->slotsLeft);
    c->slotsLeft = 0;
}

void joinChains(TraceRecordList* chains, int32_t a, int32_t b) {
    edgeChain(*chains, a)->second = uint32_t(b);
    edgeChain(*chains, b)->second = uint32_t(a);
}

void orientChainRing(TraceRecordList* chains, int32_t i) {
    // Leaving i by its top, the ring alternates top and bottom meetings; each chain reached
    // from p gets p as its second link and the chain beyond as its first.
    int32_t p = i;
    int32_t k = int32_t(edgeChain(*chains, i)->first);
    while (k > 0 && k != i) {
        TraceRecord* c = edgeChain(*chains, k);
        if (int32_t(c->second) != p) {
            const uint32_t old = c->second;
            c->second = uint32_t(p);
            c->first = old;
        }
        p = k;
        k = int32_t(c->first);
    }
    edgeChain(*chains, i)->second = uint32_t(p);
}

ChainReader::ChainReader(const TraceRecordList& chains, int32_t chain) {
    const TraceRecord* c = edgeChain(chains, chain);
    block_ = c->firstBlock;
    position_ = c->firstPos;
}

int16_t ChainReader::next() {
    if (position_ >= kTraceValuesPerBlock) {
        const uint32_t link = traceBlockLink(block_);
        block_ = int32_t(link >> 8);
        position_ = int32_t(link & kPositionMask);
    }
    return blockValues(block_)[position_++];
}

int16_t chainValueBeforeLast(const TraceRecordList& chains, int32_t chain) {
    const TraceRecord* c = edgeChain(chains, chain);
    const int32_t n = chainLastRow(c) - chainFirstRow(c);
    ChainReader reader(chains, chain);
    int16_t x = reader.next();
    for (int32_t k = 1; k < n; ++k) x = reader.next();
    return x;
}

void scanRowRuns(std::vector<MaskRun>* runs, const uint8_t* row, int32_t width) {
    runs->clear();
    const int32_t bytes = (width + 7) / 8;
    const uint8_t lastMask = (width & 7) ? uint8_t(0xFF << (8 - (width & 7))) : uint8_t(0xFF);
    int32_t open = -1;
    for (int32_t b = 0; b < bytes; ++b) {
        const uint8_t v = b == bytes - 1 ? uint8_t(row[b] & lastMask) : row[b];
        if (v == 0 || v == 0xFF) {
            if (v == 0 && open >= 0) {
                runs->push_back({uint16_t(open), uint16_t(b * 8), 0, 0});
                open = -1;
            } else if (v == 0xFF && open < 0) {
                open = b * 8;
            }
            continue;
        }
        for (int bit = 0; bit < 8; ++bit) {
            const bool set = v & (0x80 >> bit);
            if (set && open < 0) open = b * 8 + bit;
            else if (!set && open >= 0) {
                runs->push_back({uint16_t(open), uint16_t(b * 8 + bit), 0, 0});
                open = -1;
            }
        }
    }
    // Bits past the width are clear, so a run open at the end ends at the width.
    if (open >= 0) runs->push_back({uint16_t(open), uint16_t(width), 0, 0});
}

void filterRow(uint8_t* out, const uint8_t* above, const uint8_t* current, const uint8_t* below, int32_t width,
               const uint8_t* table) {
    auto bit = [width](const uint8_t* row, int32_t x) -> uint32_t {
        if (x < 0 || x >= width) return 0;
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    };
    std::memset(out, 0, size_t((width + 7) / 8));
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t index = bit(above, x - 1) << 8 | bit(above, x) << 7 | bit(above, x + 1) << 6 |
                               bit(current, x - 1) << 5 | bit(current, x) << 4 | bit(current, x + 1) << 3 |
                               bit(below, x - 1) << 2 | bit(below, x) << 1 | bit(below, x + 1);
        if ((table[index / 8] >> (7 - index % 8)) & 1) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

OSErr newFilterRows(FilterRows* rows, int32_t byteCount, const uint8_t* row0, const uint8_t* row1) {
    *rows = FilterRows{};
    const int32_t size = byteCount + 2;
    Handle made[3];
    for (Handle& h : made) {
        h = HandleNewClear(size);
        if (!h) {
            for (Handle& k : made) HandleDisposeClear(&k);
            return reportedMemoryError();
        }
        HandleLock(h);
    }
    if (row0) std::memcpy(*made[1] + 1, row0, size_t(byteCount));
    if (row1) std::memcpy(*made[2] + 1, row1, size_t(byteCount));
    rows->above = made[0];
    rows->current = made[1];
    rows->below = made[2];
    rows->byteCount = byteCount;
    return noErr;
}

void freeFilterRows(FilterRows* rows) {
    HandleDisposeClear(&rows->above);
    HandleDisposeClear(&rows->current);
    HandleDisposeClear(&rows->below);
    rows->byteCount = 0;
}

void filterAndAdvance(FilterRows* rows, uint8_t* out, int32_t width, const uint8_t* table, const uint8_t* next) {
    filterRow(out, *rows->above + 1, *rows->current + 1, *rows->below + 1, width, table);
    // The row above is not needed again: it takes the next row in.
    std::swap(rows->above, rows->current);
    std::swap(rows->current, rows->below);
    uint8_t* incoming = *rows->below;
    std::memset(incoming, 0, size_t(rows->byteCount) + 2);
    if (next) std::memcpy(incoming + 1, next, size_t(rows->byteCount));
}

namespace {

// The filter table 'DTFT' 259, held while a filter runs.
class FilterTable {
public:
    FilterTable() : table_(ResourceGet1(fourCC("DTFT"), 259)) {
        if (!table_) {
            const OSErr e = ResourceLastError();
            error_ = e ? e : OSErr(-192);
        } else if (HandleSize(table_) < 64) {
            error_ = -192;
        }
    }
    ~FilterTable() {
        if (table_) ResourceRelease(table_);
    }
    FilterTable(const FilterTable&) = delete;
    FilterTable& operator=(const FilterTable&) = delete;
    OSErr error() const { return error_; }
    const uint8_t* bits() const { return reinterpret_cast<const uint8_t*>(*table_); }

private:
    Handle table_;
    OSErr error_ = noErr;
};

}  // namespace

OSErr filterBitmap(OffscreenBitmap bitmap) {
    FilterTable table;
    if (table.error()) return table.error();
    Locked locked(bitmap);
    if (!locked.record) return -50;
    uint8_t* bits = offscreenBits(locked.record);
    const int32_t rowBytes = locked.record->rowBytes & 0x7FFF;
    const IntRect bounds = offscreenBounds(locked.record);
    const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (!bits || width <= 0 || height <= 0) return noErr;
    // Every output row comes from unfiltered rows: a row is written back only once the
    // rows below it that it needs are held.
    FilterRows rows;
    if (OSErr e = newFilterRows(&rows, rowBytes, bitmapRow(bits, rowBytes, height, 0),
                                height > 1 ? bitmapRow(bits, rowBytes, height, 1) : nullptr))
        return e;
    std::vector<uint8_t> out(size_t(rowBytes), 0);
    for (int32_t j = 0; j < height; ++j) {
        filterAndAdvance(&rows, out.data(), width, table.bits(),
                         j + 2 < height ? bitmapRow(bits, rowBytes, height, j + 2) : nullptr);
        std::memcpy(const_cast<uint8_t*>(bitmapRow(bits, rowBytes, height, j)), out.data(), size_t((width + 7) / 8));
    }
    freeFilterRows(&rows);
    return noErr;
}

void invertMaskBitmap(OffscreenBitmap bitmap) {
    invertOffscreenBits(bitmap);
    // The two colours swap too, so that the picture looks the same.
    Locked locked(bitmap);
    if (locked.record && locked.record->colourTable) {
        Handle table = Handle::fromRef(locked.record->colourTable);
        const int32_t n = std::min(colourTableCount(table), 2);
        for (int32_t k = 0; k < n; ++k) HandleAs<uint32_t>(table)[k] ^= 0x00FFFFFFu;
    }
}

namespace {

// Hands out a mask's rows from the top: a bitmap's from memory, or the open TIFF's as
// they are read, through the 3x3 filter when asked. The TIFF reader's row output, its
// cell tags and the filter table are put back when the feed ends.
class MaskRowFeed {
public:
    MaskRowFeed(const uint8_t* bits, int32_t rowBytes, int32_t height)
        : bits_(bits), rowBytes_(rowBytes), height_(height) {}
    MaskRowFeed() = default;
    ~MaskRowFeed() {
        freeFilterRows(&filter_);
        if (tiff_) {
            setTiffTagValue(kTagCellWidth, cellWidth_);
            setTiffTagValue(kTagCellLength, cellLength_);
            tiffReaderGlobals().alphaMask = alphaMask_;
            endTiffImport();
        }
    }
    MaskRowFeed(const MaskRowFeed&) = delete;
    MaskRowFeed& operator=(const MaskRowFeed&) = delete;

    // Starts the TIFF's rows: the first two are read, and filtered rows set up with a
    // filter table.
    OSErr openTiff(const TiffRowSource& source, int32_t width, int32_t height, bool filter,
                   ClipSourceState* state) {
        source_ = source;
        state_ = state;
        height_ = height;
        width_ = width;
        rowBytes_ = ((width + 31) >> 3) & ~3;
        if (filter) {
            table_.emplace();
            if (table_->error()) return table_->error();
        }
        cellWidth_ = tiffTagValue(kTagCellWidth);
        cellLength_ = tiffTagValue(kTagCellLength);
        alphaMask_ = tiffReaderGlobals().alphaMask;
        tiff_ = true;
        // The reader may write up to a word past the row.
        for (std::vector<uint8_t>* b : {&here_, &ahead_, &out_}) b->assign(size_t(rowBytes_) + 8, 0);
        if (OSErr e = read(0, here_.data())) return e;
        // The rows are those of the picture itself, no more and no fewer.
        if (tiffImport().outputWidth != width || tiffImport().outputHeight != height) return -50;
        if (height > 1) {
            if (OSErr e = read(1, ahead_.data())) return e;
        }
        if (table_) return newFilterRows(&filter_, rowBytes_, here_.data(), height > 1 ? ahead_.data() : nullptr);
        return noErr;
    }

    // Whether opening failed for want of the filter table.
    bool tableMissing() const { return table_ && table_->error(); }

    // Row j, for j from 0 up, one after the other.
    OSErr row(int32_t j, const uint8_t** out) {
        if (!tiff_) {
            *out = bitmapRow(bits_, rowBytes_, height_, j);
            return noErr;
        }
        if (table_) {
            // The filter holds rows j - 1 to j + 1: the one it takes in is row j + 2.
            const bool more = j + 2 < height_;
            if (more) {
                if (OSErr e = read(j + 2, ahead_.data())) return e;
            }
            filterAndAdvance(&filter_, out_.data(), width_, table_->bits(), more ? ahead_.data() : nullptr);
            *out = out_.data();
            return noErr;
        }
        if (j > 0) {
            here_.swap(ahead_);
            if (j + 1 < height_) {
                if (OSErr e = read(j + 1, ahead_.data())) return e;
            }
        }
        *out = here_.data();
        return noErr;
    }

private:
    OSErr read(int32_t j, uint8_t* into) {
        return readMaskRow(j, source_.channel, into, rowBytes_ / 4, source_.threshold, source_.invert, state_);
    }

    const uint8_t* bits_ = nullptr;
    int32_t rowBytes_ = 0, height_ = 0, width_ = 0;
    bool tiff_ = false;
    TiffRowSource source_;
    ClipSourceState* state_ = nullptr;
    std::optional<FilterTable> table_;
    FilterRows filter_;
    std::vector<uint8_t> here_, ahead_, out_;
    int32_t cellWidth_ = 0, cellLength_ = 0;
    bool alphaMask_ = false;
};

}  // namespace

OSErr buildEdgeChains(OffscreenBitmap mask, TraceParameters* parameters, ClipSourceState* state,
                      const TiffRowSource* tiffRows) {
    Locked locked(mask);
    int32_t width = 0, height = 0;
    MaskRowFeed feed;
    std::optional<MaskRowFeed> bitmapFeed;
    if (mask) {
        if (!locked.record) return -50;
        const uint8_t* bits = offscreenBits(locked.record);
        const int32_t rowBytes = locked.record->rowBytes & 0x7FFF;
        const IntRect bounds = offscreenBounds(locked.record);
        width = bounds.right - bounds.left;
        height = bounds.bottom - bounds.top;
        if (!bits || width <= 0 || height <= 0 || rowBytes * 8 < width) return -50;
        bitmapFeed.emplace(bits, rowBytes, height);
    } else {
        if (!tiffRows || !tiffImportState()) return -50;
        width = tiffTagElement(kTagImageWidth, 0);
        height = tiffTagElement(kTagImageLength, 0);
        if (width <= 0 || height <= 0) return -50;
    }
    // Chain values, rows and run ends are 16-bit: a larger mask would wrap.
    if (width > kLargestMaskSide || height > kLargestMaskSide) return kTraceTooComplex;
    if (OSErr e = initChainPool(kInitialPoolBlocks)) return e;
    if (!mask) {
        if (OSErr e = feed.openTiff(*tiffRows, width, height, parameters->tolerance != 0, state)) {
            // Without its filter table the pool stays until the state is reset; rows that
            // cannot be read or held keep nothing.
            if (!feed.tableMissing()) freeChainPool();
            return e;
        }
    }
    MaskRowFeed& rows = mask ? *bitmapFeed : feed;
    TraceRecordList& chains = state->chainTable;
    if (!chains.records) {
        chains.records = HandleNewClear(kInitialChains * int32_t(sizeof(TraceRecord)));
        if (!chains.records) {
            freeChainPool();
            return reportedMemoryError();
        }
        HandleLock(chains.records);
        chains.capacity = kInitialChains;
    }
    // Index 0 is never used.
    chains.count = 1;
    std::vector<MaskRun> previous, current;
    previous.reserve(size_t(width / 2 + 1));
    current.reserve(size_t(width / 2 + 1));
    const bool progress = traceProgressEnabled();
    OSErr error = noErr;
    // One clear row past the last closes the areas that reach the mask's bottom edge.
    for (int32_t j = 0; j <= height && !error; ++j) {
        if (progress && j > 0) {
            if (OSErr e = traceProgressAndCancel(j, 8 * height)) {
                error = e;
                break;
            }
        }
        if (j < height) {
            const uint8_t* row = nullptr;
            if ((error = rows.row(j, &row))) break;
            scanRowRuns(&current, row, width);
        } else {
            current.clear();
        }
        error = matchRuns(&chains, previous, current, int16_t(j));
        previous.swap(current);
    }
    parameters->chainCount = chains.count;
    // Nothing traced keeps no pool.
    if (error || chains.count <= 1) freeChainPool();
    return error;
}
