// The platform's picture container, the Windows metafile: its record functions, a writer
// that appends records, a walker that checks and visits the records of a metafile image,
// and a player that draws them through a device context. The writer's and walker's
// callers own the bytes; window thread only for the player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// Record functions: the low byte names the call, the high byte counts its parameter words
// (as the system writes them).
enum MetafileFunction : uint16_t {
    kMetaEof = 0x0000,
    kMetaSaveDc = 0x001E,
    kMetaSetBkMode = 0x0102,
    kMetaSetMapMode = 0x0103,
    kMetaSetRop2 = 0x0104,
    kMetaSetPolyFillMode = 0x0106,
    kMetaSetStretchBltMode = 0x0107,
    kMetaSetTextCharExtra = 0x0108,
    kMetaRestoreDc = 0x0127,
    kMetaSelectObject = 0x012D,
    kMetaSetTextAlign = 0x012E,
    kMetaDibCreatePatternBrush = 0x0142,
    kMetaDeleteObject = 0x01F0,
    kMetaSetBkColor = 0x0201,
    kMetaSetTextColor = 0x0209,
    kMetaSetWindowOrg = 0x020B,
    kMetaSetWindowExt = 0x020C,
    kMetaLineTo = 0x0213,
    kMetaMoveTo = 0x0214,
    kMetaCreatePenIndirect = 0x02FA,
    kMetaCreateFontIndirect = 0x02FB,
    kMetaCreateBrushIndirect = 0x02FC,
    kMetaPolygon = 0x0324,
    kMetaPolyline = 0x0325,
    kMetaExcludeClipRect = 0x0415,
    kMetaIntersectClipRect = 0x0416,
    kMetaEllipse = 0x0418,
    kMetaRectangle = 0x041B,
    kMetaTextOut = 0x0521,
    kMetaRoundRect = 0x061C,
    kMetaArc = 0x0817,
    kMetaPie = 0x081A,
    kMetaDibBitBlt = 0x0940,
    kMetaDibStretchBlt = 0x0B41,
    kMetaSelectClipRegion = 0x012C,
    kMetaSetPixel = 0x041F,
    kMetaFloodFill = 0x0419,
    kMetaPolyPolygon = 0x0538,
    kMetaPatBlt = 0x061D,
    kMetaEscape = 0x0626,
    kMetaChord = 0x0830,
    kMetaBitBlt = 0x0922,
    kMetaExtTextOut = 0x0A32,
    kMetaStretchBlt = 0x0B23,
    kMetaSetDibToDev = 0x0D33,
    kMetaStretchDib = 0x0F43,
};

// The key of the placeable header that may stand before a metafile.
constexpr uint32_t kPlaceableMetafileKey = 0x9AC6CDD7;

#define PLACEABLE_METAFILE_HEADER_FIELDS(FIELD) \
    FIELD(key, 0, uint32_t, swap)               \
    FIELD(handle, 4, uint16_t, swap)            \
    FIELD(left, 6, int16_t, swap)               \
    FIELD(top, 8, int16_t, swap)                \
    FIELD(right, 10, int16_t, swap)             \
    FIELD(bottom, 12, int16_t, swap)            \
    FIELD(unitsPerInch, 14, uint16_t, swap)     \
    FIELD(reserved, 16, uint32_t, swap)         \
    FIELD(checksum, 20, uint16_t, swap)
GALLEY_RECORD(PlaceableMetafileHeader, 22, PLACEABLE_METAFILE_HEADER_FIELDS)

#define METAFILE_HEADER_FIELDS(FIELD)     \
    FIELD(type, 0, uint16_t, swap)        \
    FIELD(headerWords, 2, uint16_t, swap) \
    FIELD(version, 4, uint16_t, swap)     \
    FIELD(sizeWords, 6, uint32_t, swap)   \
    FIELD(objects, 10, uint16_t, swap)    \
    FIELD(largestRecordWords, 12, uint32_t, swap) \
    FIELD(parameters, 16, uint16_t, swap)
GALLEY_RECORD(MetafileHeader, 18, METAFILE_HEADER_FIELDS)

constexpr uint16_t kMetafileVersion = 0x0300;
constexpr uint16_t kMetafileHeaderWords = 9;
// The XOR of the ten words before the checksum.
uint16_t placeableChecksum(const PlaceableMetafileHeader& header);

// Appends records (size in words, function, parameters), little-endian, and keeps the
// size of the longest one.
class MetafileWriter {
public:
    // Parameters in the order they lie in the record.
    void record(uint16_t function, std::initializer_list<int16_t> params) {
        record(function, params.begin(), params.size(), nullptr, 0);
    }
    // Parameter words followed by bytes (padded to an even length).
    void record(uint16_t function, const int16_t* params, size_t count, const uint8_t* bytes, size_t byteCount);
    void endRecord() { record(kMetaEof, {}); }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }
    uint32_t largestRecordWords() const { return largest_; }
    void truncate(size_t size) { bytes_.resize(size); }

private:
    std::vector<uint8_t> bytes_;
    uint32_t largest_ = 0;
};

// One record of a metafile image: its parameter words (and any bytes behind them).
struct MetafileRecord {
    uint16_t function = 0;
    const uint8_t* params = nullptr;
    uint32_t paramBytes = 0;
    int16_t word(uint32_t i) const;  // 0 past the end
    size_t offset = 0;               // of the record in the image
};

struct MetafileImage {
    bool placeable = false;
    PlaceableMetafileHeader placeableHeader{};
    MetafileHeader header{};
    size_t recordsAt = 0;  // offset of the first record
};

// Reads the headers of a metafile image (with or without a placeable header) and visits
// each record up to the end record; a visitor that answers false stops the walk. Answers
// 0, or 1 for a bad header, a record that does not fit, or a missing end record.
int MetafileWalk(const uint8_t* data, size_t size, MetafileImage* image,
                 const std::function<bool(const MetafileRecord&)>& visit);

// What a record filter is given while a metafile plays: the context it plays into, the
// picture's mapping of logical coordinates onto device ones, and the pen position (device
// coordinates) that lines start from.
class MetafilePlayback {
public:
    virtual ~MetafilePlayback() = default;
    virtual HDC dc() const = 0;
    virtual SysPoint devicePoint(int32_t x, int32_t y) const = 0;
    // A logical length across and down, in device units (signs kept).
    virtual int32_t deviceWidth(int32_t width) const = 0;
    virtual int32_t deviceHeight(int32_t height) const = 0;
    virtual SysPoint penPosition() const = 0;
    virtual void setPenPosition(SysPoint at) = 0;
    // Plays a record as the player would, without offering it to the filter.
    virtual void playRecord(const MetafileRecord& record) = 0;
};
// Draws a record itself, answering true; false lets the player play the record.
using MetafileRecordFilter = std::function<bool(MetafilePlayback&, const MetafileRecord&)>;

// Draws a metafile image into the rectangle of a device context (device coordinates): the
// picture's window (its SETWINDOWORG and SETWINDOWEXT, or the placeable box) is mapped onto
// the rectangle. The context's state is kept. Each record is first offered to the filter,
// when one is given. Answers 0, or 1 for an image that the walk refuses (records before the
// bad one are drawn).
int MetafilePlay(HDC dc, const uint8_t* data, size_t size, const SysRect& dest,
                 const MetafileRecordFilter& filter = {});

// A device-independent bitmap (its 40-byte header, colour table and pixels) checked
// against the bytes that hold it: the size of the header, colour table and pixels, or 0
// when they do not fit or the format is not one the player draws.
size_t dibImageSize(const uint8_t* dib, size_t available);
// The entries of a bitmap's colour table (0 above 8 bits).
uint32_t dibColourCount(const DibHeader& header);
// Draws the rectangle sx, sy, sw, sh of a device-independent bitmap (rows counted from
// its top) onto x, y, w, h of a device context in device coordinates, through a ternary
// raster operation; an indexed bitmap is drawn in the colours of its own table. False
// when the bitmap does not fit its bytes.
bool drawDib(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
             const uint8_t* dib, size_t available, uint32_t rop);
