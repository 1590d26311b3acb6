/*
 * Translates QuickDraw picture data into a Windows metafile, or into a plain bitmap when the
 * picture is a single bitmap, and plays the result. The translator reads the frame, writes an
 * opening state and then handles opcodes until the end opcode; most opcodes only change remembered
 * state, and a drawing opcode settles clip, colours and objects, in that order, before it writes
 * its record. Caches of what the output already has selected suppress repeated records, and they
 * have to be dropped whenever a restore record is written. The functions at the end supply the
 * font table, carry the input in and the output out through files or handles, and turn failure
 * codes into messages.
 */
#include "fileformat/pict_translator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "fileformat/code_page.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/files.h"
#include "toolbox/regions.h"
#include "toolbox/resources.h"

namespace {

constexpr size_t kMemoryHeaderSize = sizeof(PictureBlock) + sizeof(PlaceableMetafileHeader) + sizeof(MetafileHeader);
// finishMetafile reserves this many bytes in front of the records and writes the three headers
// into them one behind the other, so a padded or changed structure would shift the layout.
static_assert(kMemoryHeaderSize == 86);
constexpr size_t kBitmapFileHeaderSize = 14;
constexpr size_t kFontRecordSize = sizeof(LogicalFont);
// Places in the metafile's object table. A slot keeps one object, and its replacement is created
// before the old one is deleted, so the seven slots need at most eight places at once.
constexpr int kMaxObjects = 12;
// Resolutions in a picture are 16.16 fixed-point numbers: 72 dots per inch is stored as 72 *
// 0x10000.
constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t kScreenResolution = 72;
constexpr ColorRef kSystemHighlightColour = ColorRefOf(0x00, 0x78, 0xD7);
constexpr int16_t kMapModeAnisotropic = 8;
constexpr int16_t kTextAlignBaseline = 24;
constexpr int16_t kRop2Not = 6, kRop2CopyPen = 13;
constexpr int16_t kBkModeTransparent = 1, kBkModeOpaque = 2, kBkModeMaskedCopy = 3;
// The largest bitmap a picture may hold (pixels a side).
constexpr int32_t kMaxBitmapSide = 0x4000;
// Needed besides the side limit: a map of 0x4000 by 0x4000 passes that one but has sixteen times
// this many pixels. At full width, 1024 rows are the most.
constexpr int64_t kMaxBitmapPixels = 0x1000000;

struct Rgb {
    uint16_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};
// Keeps the high byte of each 16-bit component, with red in the low byte of the result. Colours
// that differ only in their low bytes become equal here, and the caches compare these reduced
// values.
ColorRef refOf(Rgb c) { return ColorRef(c.r >> 8 | (c.g >> 8) << 8 | (c.b >> 8) << 16); }
Rgb rgbOfRef(ColorRef c) {
    // Multiplying by 257 repeats the byte, 0x78 becoming 0x7878, so refOf gives back the same
    // colour.
    return {uint16_t(ColorRefRed(c) * 257), uint16_t(ColorRefGreen(c) * 257), uint16_t(ColorRefBlue(c) * 257)};
}

// The eight old-style QuickDraw colours.
struct OldColour {
    int32_t code;
    Rgb rgb;
};
// The codes are matched exactly; an old-style colour opcode with another value ends the
// translation with kPictBadColour.
constexpr OldColour kOldColours[] = {
    {30, {0xFFFF, 0xFFFF, 0xFFFF}}, {33, {0, 0, 0}},           {69, {0xFC00, 0xF37D, 0x052F}},
    {137, {0xF2D7, 0x0856, 0x84EC}}, {205, {0xDD6B, 0x08C2, 0x06A2}}, {273, {0x0241, 0xAB54, 0xEAFF}},
    {341, {0x0000, 0x8000, 0x11B0}}, {409, {0x0000, 0x0000, 0xD400}},
};

// Pattern transfer modes 8 to 15 to binary raster operations.
constexpr int16_t kRop2OfMode[8] = {13, 9, 10, 12, 4, 3, 7, 15};
// No value means the mode has no raster operation here, and selectSlot then gives up with
// kPictBadTransferMode. Modes 44 to 50 of a pattern are brought down to 8 to 14 before they get
// here.
std::optional<int16_t> rop2OfMode(int32_t mode) {
    if (mode < 8 || mode > 15) return std::nullopt;
    return kRop2OfMode[mode - 8];
}

// Source transfer modes to ternary raster operations.
std::optional<uint32_t> rop3OfMode(int32_t mode) {
    static constexpr uint32_t kLow[16] = {0x00CC0020, 0x008800C6, 0x00990066, 0x00BB0226, 0x00330008, 0x00220326,
                                          0x00660046, 0x00EE0086, 0x00F00021, 0x00A000C9, 0x00A50065, 0x00AF0229,
                                          0x000F0001, 0x000A0329, 0x005A0049, 0x00FC008A};
    if (mode >= 0 && mode <= 15) return kLow[mode];
    // The modes above 15 are folded onto the operations of the basic ones: 32 and 64 copy, and 36,
    // QuickDraw's transparent mode, becomes an AND. A mode that is not listed makes bitmap()
    // refuse the picture.
    switch (mode) {
        case 32: case 64: return 0x00CC0020;
        case 33: case 35: case 36: case 39: return 0x008800C6;
        case 34: case 38: return 0x00990066;
        case 37: return 0x00BB0226;
        default: return std::nullopt;
    }
}
constexpr uint32_t kRopSourceCopy = 0x00CC0020, kRopSourceAnd = 0x008800C6;

struct QdRect {
    // The fields stand in stream order, top before left. The differences are computed in int, so a
    // box from -32768 to 32767 has width 65535 and does not wrap.
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

struct QdPoint {
    // Vertical comes first, as in the stream, so a braced pair {a, b} is v, h. Swapping the two in
    // an initialiser compiles without complaint and mirrors the drawing.
    int16_t v = 0, h = 0;
    friend bool operator==(const QdPoint&, const QdPoint&) = default;
};

// A decoded pixel map: its bounds, rectangles and mode, and the pixels as a DIB.
struct PixelMap {
    // The rectangles src and dst, the mode and the mask are filled only for bitmap opcodes; the
    // pixel map of a pattern has none of them in the stream.
    QdRect bounds, src, dst;
    int16_t mode = 0;
    bool oneBit = false;              // a plain bitmap: two colours
    std::vector<int16_t> mask;        // region variants
    std::vector<uint8_t> dib;         // header, colour table and bottom-up rows
    uint32_t colours[2] = {0, 0};     // of a one-bit bitmap: background, foreground
};

// Object slots.
enum Slot : int { kSlotBackPat, kSlotPenPat, kSlotFillPat, kSlotHollow, kSlotPen, kSlotNullPen, kSlotFont, kSlotCount };
enum ObjectKind : int { kKindBrush, kKindPen, kKindFont };
// Depends on the order of Slot: brushes up to kSlotHollow, then pens up to kSlotNullPen, then the
// font. A new slot has to be inserted within its own group.
constexpr ObjectKind kindOfSlot(int slot) {
    return slot <= kSlotHollow ? kKindBrush : slot <= kSlotNullPen ? kKindPen : kKindFont;
}

struct ObjectSlot {
    // Set when the object must be created anew at its next selection. It starts true so that the
    // first use creates the object, and no object is written for a slot that is never used.
    bool changed = true;
    // The object's place in the metafile's object table, -1 until it has been created once.
    int16_t index = -1;
    // Pattern brushes: the 8 x 8 two-colour pattern and its colours (background, foreground),
    // a solid colour, or an 8 x 8 colour pattern as a DIB.
    std::array<uint8_t, 8> pattern{};
    ColorRef patternColours[2] = {0, 0};
    bool solid = false;
    // In the pen slot this remembers the colour the pen was created with, which followColours
    // compares with the current one.
    ColorRef solidColour = 0;
    std::vector<uint8_t> colourDib;
};

// Holds the state of one translation and is run once. The int16_t methods answer 0 to carry on and
// another value to stop; kPictDone is one of these stopping values and marks the regular end. The
// data and the options are only referred to, so both must outlive the object.
class Translator {
public:
    Translator(const uint8_t* data, size_t size, const PictTranslation& options)
        : data_(data), size_(size), options_(options) {}
    int16_t run(std::vector<uint8_t>* out);

private:
    // Input.
    int16_t read(void* out, size_t n) {
        // Compared with the bytes left and not as pos_ + n, which could wrap for a large n. pos_
        // is never beyond size_, so the subtraction cannot go below zero.
        if (n > size_ - pos_) return kPictReadFailed;
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        // Runs after every successful read, so the callback can report progress or stop the
        // translation between any two fields. Skipped bytes don't call it.
        if (options_.afterRead && !options_.afterRead(pos_, size_)) return kPictCancelled;
        return 0;
    }
    int16_t skip(size_t n) {
        if (n > size_ - pos_) return kPictReadFailed;
        pos_ += n;
        return 0;
    }
    int16_t u8(uint8_t* v) { return read(v, 1); }
    int16_t be16(int16_t* v) {
        uint8_t b[2];
        int16_t e = read(b, 2);
        *v = int16_t(b[0] << 8 | b[1]);
        return e;
    }
    int16_t be32(int32_t* v) {
        uint8_t b[4];
        int16_t e = read(b, 4);
        *v = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
        return e;
    }
    int16_t rect(QdRect* r) {
        int16_t e;
        if ((e = be16(&r->top)) || (e = be16(&r->left)) || (e = be16(&r->bottom)) || (e = be16(&r->right))) return e;
        return 0;
    }
    int16_t point(QdPoint* p) {
        int16_t e;
        if ((e = be16(&p->v)) || (e = be16(&p->h))) return e;
        return 0;
    }
    int16_t rgb(Rgb* c) {
        int16_t r, g, b, e;
        if ((e = be16(&r)) || (e = be16(&g)) || (e = be16(&b))) return e;
        *c = {uint16_t(r), uint16_t(g), uint16_t(b)};
        return 0;
    }
    // A region or polygon: its 16-bit size (which counts itself) and the words after it,
    // in host order.
    int16_t sizedWords(std::vector<int16_t>* words, size_t minimum) {
        int16_t size;
        if (int16_t e = be16(&size)) return e;
        // The whole size is checked against the data left before any word is read, so the loop
        // below cannot run short. A minimum of 10 assures callers of the four box words at indexes
        // 1 to 4.
        if (uint16_t(size) < minimum || uint16_t(size) - 2u > size_ - pos_) return kPictReadFailed;
        size_t count = (uint16_t(size) - 2u) / 2;
        words->assign(1, size);
        for (size_t i = 0; i < count; ++i) {
            int16_t w;
            be16(&w);
            words->push_back(w);
        }
        // An odd size leaves one byte behind the last whole word. Size 11 gives four words and one
        // skipped byte, and reading goes on exactly behind the structure.
        return skip((uint16_t(size) - 2u) & 1);
    }

    // Output.
    void put(uint16_t function, std::initializer_list<int16_t> params) { writer_.record(function, params); }
    void invalidateCaches() {
        // After a restore record the playing device is back in its saved state, so nothing
        // remembered about it holds. The objects themselves survive a restore; only the record of
        // which are selected is cleared, and selectSlot selects them again when needed.
        textColour_.reset(), bkColour_.reset(), bkMode_.reset(), rop2_.reset(), polyFill_.reset(),
            stretchMode_.reset(), position_.reset(), charExtraSet_ = false;
        selected_.fill(-1);
    }
    void putColour(uint16_t function, std::optional<ColorRef>& cache, ColorRef c) {
        // An emptied cache equals no colour, so the first use after invalidateCaches writes the
        // record.
        if (cache == c) return;
        put(function, {int16_t(c & 0xFFFF), int16_t(c >> 16)});
        cache = c;
    }
    void putMode(uint16_t function, std::optional<int16_t>& cache, int16_t v) {
        if (cache == v) return;
        put(function, {v});
        cache = v;
    }

    // Drawing state.
    void setUp();
    int16_t selectSlot(int slot);
    int16_t writeCreation(int slot);
    void followColours();
    int16_t applyClip(const std::vector<int16_t>& region);
    int16_t verb(int verbCode, int opcode, bool regionClip);
    int16_t shape(int opcode);
    int16_t polygon(const std::vector<int16_t>& words, bool frame);
    int16_t writePolygon(const std::vector<QdPoint>& points, bool frame);
    int16_t line(QdPoint from, QdPoint to, bool moveFirst);
    int16_t text(QdPoint at);
    int16_t fontFromEntry(int32_t number);
    int16_t pattern(int slot, bool pixelPattern);
    int16_t bitmap(int opcode);
    int16_t readPixelMap(int opcode, PixelMap* map);
    int16_t opcode(uint16_t op);
    QdRect pictureRect() const { return extendedHeader_ ? srcRect_ : frame_; }
    void finishMetafile(std::vector<uint8_t>* out);
    void finishBitmap(std::vector<uint8_t>* out);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    const PictTranslation& options_;
    MetafileWriter writer_;

    // Picture state.
    QdRect frame_, srcRect_, lastRect_;
    bool extendedHeader_ = false;
    int version_ = 1;
    QdPoint penLoc_, textLoc_;
    // Mode 8 is the pattern copy.
    int16_t penW_ = 1, penH_ = 1, penMode_ = 8;
    int16_t ovalW_ = 1, ovalH_ = 1;
    int32_t fontNumber_ = 1;
    QdPoint ratioNum_{1, 1}, ratioDen_{1, 1};
    // fore_ is what the next drawing uses, lastFore_ what the colour opcodes last set. A highlight
    // opcode changes only fore_, and the drawing that follows puts lastFore_ back.
    Rgb fore_ = kBlack, back_ = kWhite, hilite_, lastFore_ = kBlack;
    int16_t charExtra_ = 0;
    bool charExtraSet_ = false;
    int32_t hRes_ = -1, vRes_ = -1;
    QdPoint origin_;

    // Output state.
    std::array<ObjectSlot, kSlotCount> slots_;
    LogicalFont font_{};
    // Mirrors the object table that playback builds. A metafile player puts a new object into the
    // lowest free place, so the places chosen here have to follow the same rule or later
    // selections would name the wrong object.
    std::array<bool, kMaxObjects> used_{};
    // Stays one above the number of live objects, which covers the moment when a replacement
    // exists beside the object it replaces. The metafile header takes this value.
    int32_t objectCount_ = 1;
    std::array<int, 3> selected_{-1, -1, -1};
    std::optional<ColorRef> textColour_, bkColour_;
    std::optional<int16_t> bkMode_, rop2_, polyFill_, stretchMode_;
    // The current position as playback will have it, empty when it is unknown.
    std::optional<QdPoint> position_;
    // clip_ is the picture's latest clip region, regionOperand_ the region being drawn, and
    // appliedClip_ the one now in force in the output. Their first word is the region's size and
    // the next four its box.
    std::vector<int16_t> clip_, regionOperand_, appliedClip_;
    bool clipApplied_ = false;

    // The single-bitmap picture: the first bitmap opcode may make the whole picture.
    bool bitmapSeen_ = false;
    // The output size just behind the candidate bitmap's record. At the end it shows whether
    // anything was written after it.
    std::optional<size_t> afterCandidate_;
    std::vector<uint8_t> candidateDib_;
    bool candidateMode64_ = false;
    size_t openingSize_ = 0;
};

void Translator::setUp() {
    hilite_ = rgbOfRef(kSystemHighlightColour);
    srcRect_ = frame_;
    put(kMetaSetMapMode, {kMapModeAnisotropic});
    // Metafile records take the parameters of the call last first, so y stands before x here and
    // bottom, right, top, left in the shapes.
    put(kMetaSetWindowOrg, {frame_.top, frame_.left});
    put(kMetaSetWindowExt, {int16_t(frame_.height()), int16_t(frame_.width())});
    put(kMetaSetTextAlign, {kTextAlignBaseline});
    // The mapping and alignment above are set before this save, so every later restore comes back
    // to them. Clip changes pop this state and push it again, which keeps one saved state open
    // until the end opcode pops it.
    put(kMetaSaveDc, {});
    // An output still of this size means that no record has been written for the picture's own
    // opcodes, which bitmap() tests.
    openingSize_ = writer_.size();
    invalidateCaches();
    for (int s = kSlotBackPat; s <= kSlotFillPat; ++s) {
        slots_[s].patternColours[0] = refOf(back_);
        slots_[s].patternColours[1] = refOf(fore_);
        // With all bits set, painting and filling start out in the foreground colour. The
        // background pattern keeps its zero bits and so erases in the background colour.
        if (s != kSlotBackPat) slots_[s].pattern.fill(0xFF);
    }
    // The font starts as entry 1, the application font (entry 0 when the table has one).
    size_t first = options_.fontTableSize >= 2 * kFontRecordSize ? 1 : 0;
    font_ = readRecord<LogicalFont>(options_.fontTable + first * kFontRecordSize, false);
}

// The lowest free place of the object table.
int16_t Translator::writeCreation(int slot) {
    // Writes only the creation record. selectSlot finds the place beforehand and afterwards marks
    // it used and selects the object.
    ObjectSlot& s = slots_[slot];
    switch (slot) {
        case kSlotBackPat:
        case kSlotPenPat:
        case kSlotFillPat:
            // A solid colour goes before a colour bitmap, and that before the 8 x 8 bits.
            // pattern() clears the other kinds when it stores one, so the order does not hide a
            // newer pattern.
            if (s.solid) {
                put(kMetaCreateBrushIndirect, {kBrushSolid, int16_t(s.solidColour & 0xFFFF), int16_t(s.solidColour >> 16), 0});
            } else if (!s.colourDib.empty()) {
                const int16_t params[] = {5, 0};
                writer_.record(kMetaDibCreatePatternBrush, params, 2, s.colourDib.data(), s.colourDib.size());
            } else {
                // Windows draws the 0 bits of a two-colour pattern in the text colour and the 1
                // bits in the background colour, so the picture's background goes to the text
                // colour. Going through the caches lets text() see that its own colours must be
                // written again.
                putColour(kMetaSetTextColor, textColour_, s.patternColours[0]);
                putColour(kMetaSetBkColor, bkColour_, s.patternColours[1]);
                // The header is followed by two four-byte colours and eight rows; a row is one
                // byte of pattern padded to four.
                std::vector<uint8_t> dib(sizeof(DibHeader) + 8 + 32, 0);
                DibHeader h{};
                h.size = sizeof(DibHeader), h.width = 8, h.height = 8, h.planes = 1, h.bitCount = 1;
                h.sizeImage = 32, h.xPelsPerMeter = 2834, h.yPelsPerMeter = 2834, h.clrUsed = 2;
                writeRecord(h, dib.data(), false);
                for (int i = 0; i < 2; ++i) {
                    ColorRef c = s.patternColours[i];
                    uint8_t* q = dib.data() + sizeof(DibHeader) + 4 * i;
                    q[0] = ColorRefBlue(c), q[1] = ColorRefGreen(c), q[2] = ColorRefRed(c);
                }
                // Rows bottom-up; a set bit is the foreground, colour 1.
                for (int row = 0; row < 8; ++row) dib[sizeof(DibHeader) + 8 + 4 * row] = s.pattern[7 - row];
                const int16_t params[] = {5, 0};
                writer_.record(kMetaDibCreatePatternBrush, params, 2, dib.data(), dib.size());
            }
            break;
        case kSlotHollow: put(kMetaCreateBrushIndirect, {kBrushNull, 0, 0, 0}); break;
        case kSlotPen: {
            ColorRef c = refOf(fore_);
            put(kMetaCreatePenIndirect, {kPenSolid, penW_, penH_, int16_t(c & 0xFFFF), int16_t(c >> 16)});
            // Remembered so that followColours can tell when the pen no longer matches the
            // foreground.
            s.solidColour = c;
            break;
        }
        case kSlotNullPen: put(kMetaCreatePenIndirect, {kPenNull, 0, 0, 0, 0}); break;
        case kSlotFont: {
            auto clamp16 = [](int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); };
            // The 16-bit font record: five words, eight style bytes, then the face name. The name
            // is copied from byte 18 with at most 31 characters, which leaves the zero in the last
            // byte as its terminator.
            uint8_t bytes[50] = {};
            const int16_t words[5] = {clamp16(font_.height), clamp16(font_.width), clamp16(font_.escapement),
                                      clamp16(font_.orientation), clamp16(font_.weight)};
            for (int i = 0; i < 5; ++i) bytes[2 * i] = uint8_t(words[i]), bytes[2 * i + 1] = uint8_t(words[i] >> 8);
            const uint8_t style[8] = {font_.italic,       font_.underline,     font_.strikeOut, font_.charSet,
                                      font_.outPrecision, font_.clipPrecision, font_.quality,   font_.pitchAndFamily};
            std::memcpy(bytes + 10, style, 8);
            std::memcpy(bytes + 18, font_.faceName, 31);
            writer_.record(kMetaCreateFontIndirect, nullptr, 0, bytes, sizeof bytes);
            break;
        }
        default: return kPictBadObjectSlot;
    }
    ++objectCount_;
    return 0;
}

int16_t Translator::selectSlot(int slot) {
    // A pen without width or height draws nothing. This comes before the raster state is chosen,
    // so the current pen mode is not looked at for such a pen.
    if (slot == kSlotPen && (penW_ < 1 || penH_ < 1)) slot = kSlotNullPen;
    if (slot < 0 || slot >= kSlotCount) return kPictBadObjectSlot;
    // The raster state the slot draws with.
    if (slot == kSlotPenPat || slot == kSlotPen) {
        int32_t mode = penMode_;
        // A pattern in one of the modes 44 to 50 is drawn like the mode 36 lower, 44 becoming 8,
        // with the background mode changed so that the background is treated differently. This
        // holds for the pattern brush only.
        if (slot == kSlotPenPat && mode >= 44 && mode <= 50) {
            putMode(kMetaSetBkMode, bkMode_, kBkModeMaskedCopy);
            mode -= 36;
        }
        std::optional<int16_t> rop = rop2OfMode(mode);
        if (!rop) return kPictBadTransferMode;
        putMode(kMetaSetRop2, rop2_, *rop);
    } else if (slot == kSlotBackPat || slot == kSlotFillPat) {
        // Erasing and filling copy the pattern.
        putMode(kMetaSetRop2, rop2_, kRop2CopyPen);
    }
    ObjectSlot& s = slots_[slot];
    ObjectKind kind = kindOfSlot(slot);
    if (s.changed) {
        // The lowest free place is what playback will give the object. It is marked used only
        // after the creation record has been written.
        auto free = std::find(used_.begin(), used_.end(), false);
        if (free == used_.end()) return kPictTooManyObjects;
        if (int16_t e = writeCreation(slot)) return e;
        int16_t index = int16_t(free - used_.begin());
        used_[index] = true;
        s.changed = false;
        // The new object is selected before the old one is deleted, because a device must not lose
        // an object that is still selected. The old place therefore stays occupied for a moment,
        // and the new object cannot land in it.
        put(kMetaSelectObject, {index});
        if (s.index >= 0) {
            put(kMetaDeleteObject, {s.index});
            used_[s.index] = false;
            --objectCount_;
        }
        s.index = index;
        selected_[kind] = slot;
    } else if (selected_[kind] != slot) {
        // The object is still good but another slot of its kind, or none after a restore, is
        // selected, so a selection record is enough.
        put(kMetaSelectObject, {s.index});
        selected_[kind] = slot;
    }
    return 0;
}

// The pattern brushes and the pen follow the current colours.
void Translator::followColours() {
    ColorRef fore = refOf(fore_), back = refOf(back_);
    for (int s = kSlotBackPat; s <= kSlotFillPat; ++s) {
        ObjectSlot& slot = slots_[s];
        // Solid colours and colour bitmaps carry their own colours and don't depend on the
        // foreground and background.
        if (slot.solid || !slot.colourDib.empty()) continue;
        if (slot.patternColours[0] != back || slot.patternColours[1] != fore) {
            slot.patternColours[0] = back, slot.patternColours[1] = fore;
            slot.changed = true;
        }
    }
    // A pen that has not been created yet is already marked as changed, so only an existing one is
    // compared.
    if (slots_[kSlotPen].index >= 0 && slots_[kSlotPen].solidColour != fore) slots_[kSlotPen].changed = true;
}

int16_t Translator::applyClip(const std::vector<int16_t>& region) {
    // The whole region is compared, its inner lines included, so repeating the same clip writes
    // nothing and keeps the caches.
    if (clipApplied_ && region == appliedClip_) return 0;
    if (region.empty() && !clipApplied_) return 0;
    // Intersecting and excluding can only shrink a clip. To get a different one, the saved state
    // is brought back and saved again, and the new clip is cut from there.
    put(kMetaRestoreDc, {-1});
    put(kMetaSaveDc, {});
    invalidateCaches();
    appliedClip_ = region;
    clipApplied_ = true;
    if (region.size() < 5) return 0;  // no clip: the whole picture
    std::vector<int16_t> rgn = region;
    // A box too wide for 16-bit arithmetic is narrowed around its centre.
    auto narrow = [](int16_t& lo, int16_t& hi) {
        // Boxes up to 0x7FFF wide stay as they are. From -32767 to 32767, half is 32767, so the
        // box becomes -16383 to 16384, which is 32767 wide.
        int32_t half = (int32_t(hi) - lo) / 2;
        if (half < 0x4000) return;
        int32_t l = (int32_t(lo) + hi) / 2 - half / 2;
        lo = int16_t(l), hi = int16_t(std::min(l + 0x7FFF, 0x7FFF));
    };
    narrow(rgn[2], rgn[4]);
    narrow(rgn[1], rgn[3]);
    int16_t top = rgn[1], left = rgn[2], bottom = rgn[3], right = rgn[4];
    // A region of 10 bytes is just its box, and one intersection describes it.
    if (uint16_t(rgn[0]) <= 10) {
        put(kMetaIntersectClipRect, {bottom, right, top, left});
        return 0;
    }
    // The parts of the box outside the region: band by band between its lines, the runs
    // that the accumulated x transitions leave out.
    auto exclude = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        if (l < r && t < b) put(kMetaExcludeClipRect, {int16_t(b), int16_t(r), int16_t(t), int16_t(l)});
    };
    // Each line lists the x positions where inside and outside change places compared with the
    // line above; a position met a second time cancels. A line with 20, 40 makes 20..40 inside,
    // and a following line with 40, 60 leaves 20, 60, so the inside then runs from 20 to 60.
    std::vector<int16_t> inside;  // sorted transition points in effect
    size_t i = 5;
    int32_t bandTop = top;
    bool first = true;
    // 0x7FFF ends a line, and where a y is expected it ends the region. The size check also stops
    // a region that lacks its end marks.
    while (i < rgn.size() && rgn[i] != 0x7FFF) {
        int16_t y = rgn[i++];
        // Lines are held within the box, which may have been narrowed above and so be smaller than
        // the one the lines were written for.
        int32_t lineY = std::clamp<int32_t>(y, top, bottom);
        if (first) {
            // Nothing above the first line belongs to the region.
            exclude(left, top, right, lineY);
            first = false;
        } else {
            // Excludes the gaps of the band that ends at this line, using the transitions in
            // effect before the line's own are applied. With left 0, right 100 and inside 20, 60,
            // the gaps are 0..20 and 60..100.
            int32_t x = left;
            for (size_t k = 0; k + 1 < inside.size(); k += 2) {
                exclude(x, bandTop, std::clamp<int32_t>(inside[k], left, right), lineY);
                x = std::clamp<int32_t>(inside[k + 1], left, right);
            }
            exclude(x, bandTop, right, lineY);
        }
        bandTop = lineY;
        while (i < rgn.size() && rgn[i] != 0x7FFF) {
            int16_t x = rgn[i++];
            auto at = std::lower_bound(inside.begin(), inside.end(), x);
            if (at != inside.end() && *at == x) inside.erase(at);
            else inside.insert(at, x);
        }
        ++i;  // the line's end
    }
    // Below the last line the rest of the box is outside.
    exclude(left, bandTop, right, bottom);
    return 0;
}

// The verbs: 0 frame, 1 paint, 2 erase, 3 invert, 4 fill.
int16_t Translator::verb(int verbCode, int opcode, bool regionClip) {
    // The clip has to come first: it may restore the device and drop selections and modes made
    // before it. A region verb clips to the region being drawn in place of the picture's own clip.
    if (int16_t e = applyClip(regionClip ? regionOperand_ : clip_)) return e;
    followColours();
    int16_t e = 0;
    switch (verbCode) {
        case 0:
            e = selectSlot(penW_ <= 0 || penH_ <= 0 ? kSlotNullPen : kSlotPen);
            // An arc is only an outline, so framing one needs no hollow brush. The other framed
            // shapes would otherwise be filled with whatever brush is selected.
            if (!e && opcode != 0x60) e = selectSlot(kSlotHollow);
            break;
        // The null pen keeps an outline from being added to the painted area, as it does in the
        // erase, invert and fill cases. It is selected first so that the raster mode set with the
        // brush is the one in force for the shape.
        case 1: (e = selectSlot(kSlotNullPen)) || (e = selectSlot(kSlotPenPat)); break;
        case 2: (e = selectSlot(kSlotNullPen)) || (e = selectSlot(kSlotBackPat)); break;
        case 3:
            e = selectSlot(kSlotNullPen);
            // Inverting ignores the brush colour, so no brush is chosen; the mode is set after the
            // pen.
            if (!e) putMode(kMetaSetRop2, rop2_, kRop2Not);
            break;
        case 4: (e = selectSlot(kSlotNullPen)) || (e = selectSlot(kSlotFillPat)); break;
        default: break;
    }
    return e;
}

int16_t Translator::writePolygon(const std::vector<QdPoint>& points, bool frame) {
    if (points.empty()) return 0;
    putMode(kMetaSetPolyFillMode, polyFill_, kFillAlternate);
    size_t n = points.size();
    // A polygon record closes itself, so the repeated last point is dropped: a square given as
    // five points is written with four. An open outline stays open only when it is framed, and
    // becomes a polyline.
    bool closed = n >= 2 && points.front() == points.back();
    if (closed) --n;
    std::vector<int16_t> params;
    params.push_back(int16_t(n));
    // Point lists are stored x before y, unlike the reversed parameters of the other records.
    for (size_t i = 0; i < n; ++i) params.push_back(points[i].h), params.push_back(points[i].v);
    writer_.record(closed || !frame ? kMetaPolygon : kMetaPolyline, params.data(), params.size(), nullptr, 0);
    return 0;
}

int16_t Translator::polygon(const std::vector<int16_t>& words, bool frame) {
    std::vector<QdPoint> points;
    // The first five words are the size and the box; the points follow as v, h pairs.
    for (size_t i = 5; i + 1 < words.size(); i += 2) points.push_back({words[i], words[i + 1]});
    return writePolygon(points, frame);
}

int16_t Translator::shape(int op) {
    // The high digit of the opcode gives the shape and the low one the verb, with 8 added to use
    // the last rectangle again. 0x41 paints a new round rectangle, and 0x4A erases the last one.
    int group = op >> 4, low = op & 0xF;
    // Reserved opcodes of the shape groups.
    if (low >= 5 && low <= 7) {
        switch (group) {
            // Reserved opcodes draw nothing, but their operands must be stepped over to keep the
            // stream in step: 8 bytes for a rectangle, 12 for a rectangle with two angles, and a
            // sized block for polygons and regions.
            case 3: case 4: case 5: return skip(8) ? kPictReadFailed | kPictStepOperand : 0;
            case 6: return skip(12) ? kPictReadFailed | kPictStepOperand : 0;
            default: {
                std::vector<int16_t> w;
                int16_t e = sizedWords(&w, 2);
                return e ? e | kPictStepOperand : 0;
            }
        }
    }
    if (low >= 13) {
        if (group == 6) return skip(4) ? kPictReadFailed | kPictStepOperand : 0;
        return 0;
    }
    bool last = low >= 8;
    int verbCode = low & 7;
    int16_t e = 0;
    switch (group) {
        case 3: case 4: case 5: {
            if (!last && (e = rect(&lastRect_))) return e | kPictStepOperand;
            if ((e = verb(verbCode, op, false))) return e;
            const QdRect& r = lastRect_;
            if (group == 3) put(kMetaRectangle, {r.bottom, r.right, r.top, r.left});
            else if (group == 4) put(kMetaRoundRect, {ovalH_, ovalW_, r.bottom, r.right, r.top, r.left});
            else put(kMetaEllipse, {r.bottom, r.right, r.top, r.left});
            break;
        }
        case 6: {
            int16_t start, arc;
            if (!last && (e = rect(&lastRect_))) return e | kPictStepOperand;
            if ((e = be16(&start)) || (e = be16(&arc))) return e | kPictStepOperand;
            // Clearing the bit for the repeated rectangle makes 0x68 look like 0x60 to verb(), so
            // both forms of a framed arc are treated alike.
            if ((e = verb(verbCode, op & 0xF7, false))) return e;
            const QdRect& r = lastRect_;
            double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
            double hw = r.width() / 2.0, hh = r.height() / 2.0;
            auto at = [&](double degrees) {
                // QuickDraw measures degrees clockwise from the top, the sine and cosine
                // anticlockwise from the right. 0 degrees gives the top centre of the box, 90 the
                // middle of its right side.
                double a = (90.0 - degrees) * 6.2832 / 360.0;
                return QdPoint{int16_t(std::lround(cy - hh * std::sin(a))), int16_t(std::lround(cx + hw * std::cos(a)))};
            };
            // Windows draws arcs anticlockwise, so the end with the smaller anticlockwise angle
            // must come first. Start 0 with arc 90 gives c1 = 90 and c2 = 0: the record runs from
            // the right side up to the top.
            double c1 = 90.0 - start, c2 = 90.0 - (double(start) + arc);
            QdPoint p1 = at(start), p2 = at(double(start) + arc);
            QdPoint from = c1 <= c2 ? p1 : p2, to = c1 <= c2 ? p2 : p1;
            put(verbCode == 0 ? kMetaArc : kMetaPie,
                {to.v, to.h, from.v, from.h, r.bottom, r.right, r.top, r.left});
            break;
        }
        case 7: {
            std::vector<int16_t> words;
            if ((e = sizedWords(&words, 10))) return e | kPictStepOperand;
            if ((e = verb(verbCode, op, false))) return e;
            e = polygon(words, verbCode == 0);
            break;
        }
        case 8: {
            if ((e = sizedWords(&regionOperand_, 10))) return e | kPictStepOperand;
            // Framing a region writes nothing, but its data has been read and kept.
            if (verbCode == 0) return 0;
            if ((e = verb(verbCode, op, true))) return e;
            // The region's box is drawn, and the clip set by verb() cuts it down to the region's
            // shape.
            put(kMetaRectangle, {regionOperand_[3], regionOperand_[4], regionOperand_[1], regionOperand_[2]});
            break;
        }
        default: return 7992;
    }
    // Ends the effect of a highlight opcode, which holds for one drawing.
    fore_ = lastFore_;
    return e;
}

int16_t Translator::line(QdPoint from, QdPoint to, bool moveFirst) {
    if (int16_t e = applyClip(clip_)) return e;
    followColours();
    putMode(kMetaSetBkMode, bkMode_, kBkModeOpaque);
    // An unknown position differs from any point, so a move is also written after a restore. The
    // forms that name their own start write it regardless.
    if (moveFirst || position_ != from) {
        put(kMetaMoveTo, {from.v, from.h});
        position_ = from;
    }
    int16_t e = 0;
    // A pen larger than one pixel is a rectangle hanging right and down from the pen position, and
    // the line is the area it sweeps. From h 0, v 0 to h 10, v 5 with a pen 2 wide and 3 high, the
    // corners are (0,0), (2,0), (12,5), (12,8), (10,8), (0,3). The four cases differ in which
    // corners lie on the outside.
    if (penW_ > 1 || penH_ > 1) {
        if ((e = selectSlot(kSlotNullPen)) || (e = selectSlot(kSlotPenPat))) return e;
        int32_t sh = from.h, sv = from.v, eh = to.h, ev = to.v, pw = penW_, ph = penH_;
        std::array<std::pair<int32_t, int32_t>, 6> c;
        if (eh >= sh && ev >= sv)
            c = {{{sh, sv}, {sh + pw, sv}, {eh + pw, ev}, {eh + pw, ev + ph}, {eh, ev + ph}, {sh, sv + ph}}};
        else if (eh < sh && ev >= sv)
            c = {{{sh + pw, sv}, {sh + pw, sv + ph}, {eh + pw, ev + ph}, {eh, ev + ph}, {eh, ev}, {sh, sv}}};
        else if (eh < sh && ev < sv)
            c = {{{sh + pw, sv + ph}, {sh, sv + ph}, {eh, ev + ph}, {eh, ev}, {eh + pw, ev}, {sh + pw, sv}}};
        else
            c = {{{sh, sv + ph}, {sh, sv}, {eh, ev}, {eh + pw, ev}, {eh + pw, ev + ph}, {sh + pw, sv + ph}}};
        std::vector<QdPoint> points;
        for (auto [h, v] : c) points.push_back({int16_t(v), int16_t(h)});
        // The repeated first point marks the outline as closed; writePolygon leaves it out of the
        // record again.
        points.push_back(points.front());
        e = writePolygon(points, false);
    } else {
        if ((e = selectSlot(kSlotPen))) return e;
        put(kMetaLineTo, {to.v, to.h});
        // Only LineTo moves the device's position. After a wide line, drawn as a polygon,
        // position_ still names the start, and the next line from the new pen position therefore
        // writes a move.
        position_ = to;
    }
    penLoc_ = to;
    fore_ = lastFore_;
    return e;
}

int16_t Translator::text(QdPoint at) {
    uint8_t count;
    if (int16_t e = u8(&count)) return e | kPictStepOperand;
    std::string chars(count, '\0');
    if (int16_t e = read(chars.data(), count)) return e | kPictStepOperand;
    if (int16_t e = applyClip(clip_)) return e;
    followColours();
    if (int16_t e = selectSlot(kSlotFont)) return e;
    putMode(kMetaSetBkMode, bkMode_, kBkModeTransparent);
    ColorRef colour = refOf(fore_);
    if (penMode_ == 49) colour = ((refOf(fore_) & 0xFFFFFF) + (refOf(back_) & 0xFFFFFF)) / 2;
    putColour(kMetaSetTextColor, textColour_, colour);
    putColour(kMetaSetBkColor, bkColour_, refOf(back_));
    if (penMode_ >= 36 && penMode_ <= 51) putMode(kMetaSetBkMode, bkMode_, kBkModeMaskedCopy);
    const uint8_t* table = macToWindowsTable();
    if (!table) return 3896;
    std::vector<int16_t> params{int16_t(count)};
    // The string in a text record fills whole words, so an odd length gets one zero byte. "abc"
    // takes two words while the count stays 3.
    std::string translated(chars.size() + (chars.size() & 1), '\0');
    for (size_t i = 0; i < chars.size(); ++i) translated[i] = char(table[uint8_t(chars[i])]);
    for (size_t i = 0; i < translated.size(); i += 2)
        params.push_back(int16_t(uint8_t(translated[i]) | uint8_t(translated[i + 1]) << 8));
    params.push_back(at.v);
    params.push_back(at.h);
    writer_.record(kMetaTextOut, params.data(), params.size(), nullptr, 0);
    // The start of this text, not its end: the relative text opcodes add their offsets to it.
    textLoc_ = at;
    fore_ = lastFore_;
    return 0;
}

int16_t Translator::fontFromEntry(int32_t number) {
    size_t count = options_.fontTableSize / kFontRecordSize;
    // A number outside the table leaves the current font in use without an error.
    if (number < 0 || size_t(number) >= count || number == fontNumber_) return 0;
    LogicalFont entry = readRecord<LogicalFont>(options_.fontTable + kFontRecordSize * number, false);
    // The size and style set so far stay with the new face.
    entry.height = font_.height, entry.width = font_.width, entry.weight = font_.weight;
    entry.italic = font_.italic, entry.underline = font_.underline, entry.strikeOut = font_.strikeOut;
    font_ = entry;
    fontNumber_ = number;
    slots_[kSlotFont].changed = true;
    return 0;
}

int16_t Translator::pattern(int slot, bool pixelPattern) {
    ObjectSlot& s = slots_[slot];
    int16_t kind = 0, e;
    // The plain pattern opcodes have no kind word, so kind stays 0 and the eight bytes follow
    // directly.
    if (pixelPattern && (e = be16(&kind))) return e | kPictStepOperand;
    if (kind == 0) {
        if ((e = read(s.pattern.data(), 8))) return e | kPictStepOperand;
        s.solid = false;
        s.colourDib.clear();
        s.changed = true;
        return 0;
    }
    if (kind == 2) {
        Rgb c;
        // The eight bytes passed over are the two-colour pattern stored ahead of the colour; the
        // colour alone makes the brush.
        if ((e = skip(8)) || (e = rgb(&c))) return e | kPictStepOperand;
        s.solid = true;
        s.solidColour = refOf(c);
        s.colourDib.clear();
        s.changed = true;
        return 0;
    }
    if (kind == 1) {
        if ((e = skip(8))) return e | kPictStepOperand;
        PixelMap map;
        // 0x14 is given for all three slots: to readPixelMap it means a pattern's map, one without
        // rectangles and transfer mode.
        if ((e = readPixelMap(0x14, &map))) return e;
        s.solid = false;
        s.colourDib = std::move(map.dib);
        s.changed = true;
        return 0;
    }
    return kPictBadPatternKind;
}

// PackBits: runs and literals into exactly `out.size()` bytes (1-byte units) or
// 2-byte units.
bool unpackBits(const uint8_t* in, size_t n, std::vector<uint8_t>& out, size_t unit) {
    // A control byte c of 0 or more is followed by c + 1 literal units; a negative one repeats the
    // next unit 1 - c times, so -3 gives four copies; -128 does nothing. With two-byte units a
    // repeat copies whole 16-bit pixels.
    size_t at = 0, o = 0;
    while (at < n && o < out.size()) {
        int8_t c = int8_t(in[at++]);
        if (c >= 0) {
            size_t len = (size_t(c) + 1) * unit;
            if (len > n - at || len > out.size() - o) return false;
            std::memcpy(out.data() + o, in + at, len);
            at += len, o += len;
        } else if (c != -128) {
            size_t times = size_t(1 - c);
            if (unit > n - at || times * unit > out.size() - o) return false;
            for (size_t k = 0; k < times; ++k) std::memcpy(out.data() + o + k * unit, in + at, unit);
            at += unit, o += times * unit;
        }
    }
    // A row that ends short is a failure. Input left over once the row is full is not looked at.
    return o == out.size();
}

int16_t Translator::readPixelMap(int op, PixelMap* map) {
    constexpr int16_t kFail = kPictReadFailed | kPictStepOperand;
    bool direct = op == 0x9A || op == 0x9B;
    bool packed = op == 0x98 || op == 0x99 || op == 0x14;
    if (direct && skip(4)) return kFail;  // base address
    int16_t rowWord;
    if (be16(&rowWord)) return kFail;
    // The top bit of the row word tells a pixel map from a plain bitmap; direct opcodes carry
    // pixel maps in any case. The mask below removes the flag bits from the row length.
    bool pixmap = direct || (rowWord & 0x8000);
    int32_t rowBytes = rowWord & 0x3FFF;
    if (rect(&map->bounds)) return kFail;
    // These values stand for a plain bitmap, which has no such fields in the stream.
    int16_t packType = 0, pixelSize = 1, cmpCount = 1;
    if (pixmap) {
        int16_t version, pixelType, cmpSize;
        int32_t packSize, h, v, planeBytes, table, reserved;
        if (be16(&version) || be16(&packType) || be32(&packSize) || be32(&h) || be32(&v) || be16(&pixelType) ||
            be16(&pixelSize) || be16(&cmpCount) || be16(&cmpSize) || be32(&planeBytes) || be32(&table) ||
            be32(&reserved))
            return kFail;
    }
    int32_t width = map->bounds.width(), height = map->bounds.height();
    // Checked before any buffer is sized from the bounds, which also keeps the products below
    // within range.
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        int64_t(width) * height > kMaxBitmapPixels)
        return kPictBadPixelMap;
    bool indexed = !pixmap || pixelSize <= 8;
    if (indexed && pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8) return kPictBadPixelMap;
    if (!indexed && pixelSize != 16 && pixelSize != 32) return kPictBadPixelMap;
    // A row has to hold its pixels, or the conversion loop would read past it. The exception is
    // 32-bit data stored without its unused byte: its row length is taken from the width further
    // down.
    if (int64_t(width) * pixelSize > int64_t(rowBytes) * 8 && !(pixelSize == 32 && packType == 2))
        return kPictBadPixelMap;
    // The colour table of an indexed pixel map; a bitmap has the background and foreground.
    std::vector<uint32_t> palette(size_t(1) << (indexed ? pixelSize : 0), 0);
    if (pixmap && indexed) {
        int32_t seed;
        int16_t flags, last;
        if (be32(&seed) || be16(&flags) || be16(&last)) return kFail;
        // The field holds the number of entries less one, so -1 is an empty table and 255 a full
        // one.
        if (last < -1 || last > 255) return kPictBadPixelMap;
        for (int32_t i = 0; i <= last; ++i) {
            int16_t value;
            Rgb c;
            if (be16(&value) || rgb(&c)) return kFail;
            // With the flag set, entries count by position; otherwise each names its own index.
            // Indexes beyond the palette are read past, and colours that were not given stay
            // black.
            size_t index = (flags & 0x8000) ? size_t(i) : size_t(uint16_t(value));
            if (index < palette.size()) palette[index] = c.r >> 8 << 16 | (c.g >> 8) << 8 | c.b >> 8;
        }
    } else if (!pixmap) {
        map->oneBit = true;
        map->colours[0] = refOf(back_), map->colours[1] = refOf(fore_);
        for (int i = 0; i < 2; ++i) {
            ColorRef c = map->colours[i];
            // The palette keeps red in the high byte, while a ColorRef has it in the low one.
            palette[i] = uint32_t(ColorRefRed(c)) << 16 | uint32_t(ColorRefGreen(c)) << 8 | ColorRefBlue(c);
        }
    }
    if (op != 0x14) {
        if (rect(&map->src) || rect(&map->dst) || be16(&map->mode)) return kFail;
        if (op == 0x91 || op == 0x99 || op == 0x9B)
            if (int16_t e = sizedWords(&map->mask, 10)) return e | kPictStepOperand;
    }
    // The rows as stored: unpacked below 8 bytes a row, else each behind its byte count.
    int32_t storedRow = (pixelSize == 32 && packType == 2) ? width * 3 : rowBytes;
    if (pixelSize == 32 && packType == 4) {
        if (cmpCount != 3 && cmpCount != 4) return kPictBadPixelMap;
        // In this form a row holds one run of bytes per component, so 100 pixels with three
        // components take 300 bytes.
        storedRow = width * cmpCount;
    }
    if (storedRow <= 0) return kPictBadPixelMap;
    // Packed rows grow at most 64 times (a two-byte run gives 128 bytes): a map larger than
    // its data can give is refused before any room is made for it.
    if (int64_t(storedRow) * height > int64_t(size_ - pos_) * 64 + 1024) return kPictBadPixelMap;
    std::vector<uint8_t> rows(size_t(storedRow) * height);
    // Short rows are stored unpacked whatever the opcode, and so are the rows of the unpacked
    // opcodes and of pack types 1 and 2. These have no byte count in front.
    bool plain = rowBytes < 8 || (!packed && !direct) || packType == 1 || packType == 2;
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(storedRow);
        if (plain) {
            if (read(row.data(), row.size())) return kFail;
        } else {
            int32_t count;
            // The packed length takes two bytes when rowBytes is over 250 and one otherwise. A
            // wrong choice here would put every later row out of step.
            if (rowBytes > 250) {
                int16_t c;
                if (be16(&c)) return kFail;
                count = uint16_t(c);
            } else {
                uint8_t c;
                if (u8(&c)) return kFail;
                count = c;
            }
            if (size_t(count) > size_ - pos_) return kFail;
            // Unpacks straight from the input, since the count has just been checked against the
            // data left; the skip below then moves the position. Only 16-bit pixels are packed in
            // two-byte units.
            if (!unpackBits(data_ + pos_, count, row, pixelSize == 16 ? 2 : 1)) return kPictBadPixelMap;
            if (skip(count)) return kFail;
        }
        std::memcpy(rows.data() + size_t(y) * storedRow, row.data(), row.size());
    }
    // The DIB: one bit for a bitmap, else 24 bits, rows bottom-up.
    int bits = map->oneBit ? 1 : 24;
    // DIB rows are padded to four bytes: 10 pixels of 24 bits are 30 bytes and take 32.
    size_t dibRow = (size_t(width) * bits + 31) / 32 * 4;
    size_t colours = map->oneBit ? 2 : 0;
    DibHeader h{};
    h.size = sizeof(DibHeader), h.width = width, h.height = height, h.planes = 1, h.bitCount = uint16_t(bits);
    h.sizeImage = uint32_t(dibRow * height), h.xPelsPerMeter = 2834, h.yPelsPerMeter = 2834;
    h.clrUsed = uint32_t(colours);
    map->dib.assign(sizeof(DibHeader) + 4 * colours + dibRow * height, 0);
    writeRecord(h, map->dib.data(), false);
    uint8_t* pixels = map->dib.data() + sizeof(DibHeader) + 4 * colours;
    for (size_t i = 0; i < colours; ++i) {
        uint8_t* q = map->dib.data() + sizeof(DibHeader) + 4 * i;
        q[0] = uint8_t(palette[i]), q[1] = uint8_t(palette[i] >> 8), q[2] = uint8_t(palette[i] >> 16);
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = rows.data() + size_t(y) * storedRow;
        // The input runs from the top row down, the DIB from the bottom row up.
        uint8_t* out = pixels + size_t(height - 1 - y) * dibRow;
        if (map->oneBit) {
            std::memcpy(out, in, std::min<size_t>(dibRow, (width + 7) / 8));
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            uint32_t rgbValue;
            if (indexed) {
                // Pixels fill a byte from its high bits down. With two bits a pixel, x = 5 lies in
                // byte 1, and its shift is 8 - 2 * 2 = 4.
                int per = 8 / pixelSize;
                uint8_t byte = in[x / per];
                int shift = 8 - pixelSize * (x % per + 1);
                rgbValue = palette[(byte >> shift) & ((1 << pixelSize) - 1)];
            } else if (pixelSize == 16) {
                uint16_t p = uint16_t(in[2 * x] << 8 | in[2 * x + 1]);
                // Repeats the high bits in the low ones so that the full range is reached: 31
                // becomes 255 and 16 becomes 132.
                auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
                rgbValue = five((p >> 10) & 31) << 16 | five((p >> 5) & 31) << 8 | five(p & 31);
            } else if (packType == 4) {
                // With four components the first run of the row is the alpha, which is passed
                // over.
                int skipAlpha = cmpCount == 4 ? 1 : 0;
                rgbValue = uint32_t(in[(skipAlpha + 0) * width + x]) << 16 | uint32_t(in[(skipAlpha + 1) * width + x]) << 8 |
                           in[(skipAlpha + 2) * width + x];
            } else if (packType == 2) {
                rgbValue = uint32_t(in[3 * x]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x + 2];
            } else {
                rgbValue = uint32_t(in[4 * x + 1]) << 16 | uint32_t(in[4 * x + 2]) << 8 | in[4 * x + 3];
            }
            out[3 * x] = uint8_t(rgbValue), out[3 * x + 1] = uint8_t(rgbValue >> 8), out[3 * x + 2] = uint8_t(rgbValue >> 16);
        }
    }
    return 0;
}

int16_t Translator::bitmap(int op) {
    PixelMap map;
    if (int16_t e = readPixelMap(op, &map)) return e;
    std::optional<uint32_t> rop = rop3OfMode(map.mode);
    if (!rop) return kPictBadTransferMode;
    bool resolutionGiven = hRes_ != -1 && vRes_ != -1;
    // A resolution given in the header decides alone: only 72 dots per inch both ways counts as
    // unscaled. Without one, the two rectangles must be equal in size.
    bool unscaled = resolutionGiven ? hRes_ == kScreenResolution * kFixedOne && vRes_ == kScreenResolution * kFixedOne
                                    : map.src.width() == map.dst.width() && map.src.height() == map.dst.height();
    // Only the first bitmap of a picture may be the whole picture.
    if (!bitmapSeen_) {
        bitmapSeen_ = true;
        QdRect pict = pictureRect();
        bool lowResolution = (hRes_ == -1 || hRes_ <= kScreenResolution * kFixedOne) &&
                             (vRes_ == -1 || vRes_ <= kScreenResolution * kFixedOne);
        // A black and white bitmap combined by AND gives the same picture as a copy on an empty
        // page, so it may also stand for the whole picture.
        bool plainCopy = *rop == kRopSourceCopy ||
                         (*rop == kRopSourceAnd && map.oneBit && map.colours[0] == 0xFFFFFF && map.colours[1] == 0);
        // The bitmap's own corner, not just that of the copied part, must fall on the picture's
        // corner.
        bool placed = map.dst.left + map.bounds.left - map.src.left == pict.left &&
                      map.dst.top + map.bounds.top - map.src.top == pict.top;
        bool whole = map.src.bottom >= map.bounds.bottom && map.src.right >= map.bounds.right;
        // Nothing may have been written before it either, or replacing the picture by the bitmap
        // would lose that output.
        if (writer_.size() == openingSize_ && lowResolution && plainCopy && placed && whole) {
            candidateDib_ = map.dib;
            candidateMode64_ = map.mode == 64;
        }
    }
    // True only for the record that made the candidate: once afterCandidate_ is set, a later
    // bitmap leaves it alone and its record makes the output longer.
    bool candidate = !candidateDib_.empty() && !afterCandidate_;
    int16_t sy = int16_t(map.src.top - map.bounds.top), sx = int16_t(map.src.left - map.bounds.left);
    // A mask region in the opcode takes the place of the picture's clip; the two are not combined.
    if (int16_t e = applyClip(map.mask.empty() ? clip_ : map.mask)) return e;
    std::vector<int16_t> params{int16_t(*rop & 0xFFFF), int16_t(*rop >> 16)};
    if (unscaled) {
        params.insert(params.end(), {sy, sx, int16_t(map.src.height()), int16_t(map.src.width()), map.dst.top, map.dst.left});
        writer_.record(kMetaDibBitBlt, params.data(), params.size(), map.dib.data(), map.dib.size());
    } else {
        auto scale = [](int32_t v, int32_t res) {
            // Sizes go back to 72 dots per inch: 200 at 144 becomes 100. A missing or zero
            // resolution leaves them alone, which also avoids dividing by zero.
            if (res == -1 || res == kScreenResolution * kFixedOne || res == 0) return int16_t(v);
            return int16_t(std::clamp<int64_t>(std::llround(double(v) * kScreenResolution * kFixedOne / res), -32768, 32767));
        };
        putMode(kMetaSetStretchBltMode, stretchMode_, map.oneBit ? 1 : 3);
        params.insert(params.end(), {int16_t(map.src.height()), int16_t(map.src.width()), sy, sx,
                                     scale(map.dst.height(), vRes_), scale(map.dst.width(), hRes_), map.dst.top,
                                     map.dst.left});
        writer_.record(kMetaDibStretchBlt, params.data(), params.size(), map.dib.data(), map.dib.size());
    }
    if (candidate) afterCandidate_ = writer_.size();
    return 0;
}

int16_t Translator::opcode(uint16_t op) {
    constexpr int16_t kFail = kPictReadFailed | kPictStepOperand;
    int16_t e = 0, v16 = 0;
    int32_t v32 = 0;
    uint8_t b = 0;
    if (op >= 0x0100) {
        if (op >= 0x0C00 && op <= 0x0CFF) {
            int16_t version, reserved;
            int32_t h, v, reserved2;
            QdRect src;
            if (be16(&version) || be16(&reserved) || be32(&h) || be32(&v) || rect(&src) || be32(&reserved2))
                return kFail;
            // Only the extended form with both resolutions present changes anything. Its 24
            // operand bytes have been read in either case, so the stream stays in step.
            if (version == -2 && h != 0 && v != 0) {
                hRes_ = h, vRes_ = v, srcRect_ = src;
                extendedHeader_ = true;
            }
            return 0;
        }
        // These opcodes have twice their high byte as data length: 0x0200 is followed by 4 bytes.
        // Those from 0x8000 to 0x80FF have none, and higher ones start with a 32-bit length.
        if (op <= 0x7FFF) return skip(2 * size_t(op >> 8)) ? kFail : 0;
        if (op <= 0x80FF) return 0;
        if ((e = be32(&v32))) return e | kPictStepLongOpcode;
        return skip(uint32_t(v32)) ? kPictReadFailed | kPictStepLongOpcode : 0;
    }
    switch (op) {
        case 0x00: return 0;
        // The region is only stored; applyClip writes it when something is drawn.
        case 0x01: return (e = sizedWords(&clip_, 10)) ? e | kPictStepOperand : 0;
        case 0x02: return pattern(kSlotBackPat, false);
        case 0x09: return pattern(kSlotPenPat, false);
        case 0x0A: return pattern(kSlotFillPat, false);
        case 0x12: return pattern(kSlotBackPat, true);
        case 0x13: return pattern(kSlotPenPat, true);
        case 0x14: return pattern(kSlotFillPat, true);
        case 0x03:
            if (be16(&v16)) return kFail;
            if (!options_.fontTable) return kPictNoFontTable;
            return fontFromEntry(v16);
        case 0x04: {
            if (u8(&b)) return kFail;
            size_t count = options_.fontTableSize / kFontRecordSize;
            // Bold is counted from the weight of the current font's table entry and not from the
            // weight now set, so repeated style opcodes don't add up: a 400 entry gives 700 each
            // time.
            int32_t base = size_t(fontNumber_) < count
                               ? readRecord<LogicalFont>(options_.fontTable + kFontRecordSize * fontNumber_, false).weight
                               : 400;
            int32_t weight = std::min(1000, base + ((b & 1) ? 300 : 0));
            uint8_t italic = (b >> 1) & 1, underline = (b >> 2) & 1, strike = (b >> 6) & 1;
            if (weight != font_.weight || italic != font_.italic || underline != font_.underline || strike != font_.strikeOut) {
                font_.weight = weight, font_.italic = italic, font_.underline = underline, font_.strikeOut = strike;
                slots_[kSlotFont].changed = true;
            }
            return 0;
        }
        case 0x05: return skip(2) ? kFail : 0;
        case 0x06: return skip(4) ? kFail : 0;
        case 0x07: return (be16(&penH_) || be16(&penW_)) ? kFail : (slots_[kSlotPen].changed = true, 0);
        case 0x08: return be16(&penMode_) ? kFail : 0;
        case 0x0B: return (be16(&ovalH_) || be16(&ovalW_)) ? kFail : 0;
        case 0x0C: {
            int16_t dh, dv;
            if (be16(&dh) || be16(&dv)) return kFail;
            if (dh == 0 && dv == 0) return 0;
            origin_.h = int16_t(origin_.h + dh), origin_.v = int16_t(origin_.v + dv);
            // The new origin is written between restore and save, so it becomes part of the saved
            // state. Set after the save, it would be lost at the next change of clip.
            put(kMetaRestoreDc, {-1});
            put(kMetaSetWindowOrg, {int16_t(frame_.top + origin_.v), int16_t(frame_.left + origin_.h)});
            put(kMetaSaveDc, {});
            invalidateCaches();
            // The restore has removed the clip from the output, so the next drawing has to write
            // it again.
            clipApplied_ = false;
            return 0;
        }
        case 0x0D: {
            if (be16(&v16)) return kFail;
            // A negative height asks Windows for the character height without the internal
            // leading, as a point size means it.
            int32_t height = -int32_t(v16);
            if (ratioDen_.h != 0) height *= ratioNum_.h / ratioDen_.h;
            if (height == font_.height) return 0;
            font_.height = height, font_.width = 0;
            slots_[kSlotFont].changed = true;
            return 0;
        }
        case 0x0E:
        case 0x0F: {
            if (be32(&v32)) return kFail;
            const OldColour* c = std::find_if(std::begin(kOldColours), std::end(kOldColours),
                                              [&](const OldColour& o) { return o.code == v32; });
            if (c == std::end(kOldColours)) return kPictBadColour;
            (op == 0x0E ? fore_ : back_) = c->rgb;
            if (op == 0x0E) lastFore_ = c->rgb;
            return 0;
        }
        case 0x10: return (point(&ratioNum_) || point(&ratioDen_)) ? kFail : 0;
        case 0x11:
            if (u8(&b)) return kFail;
            // A picture starts out as version 1 with one-byte opcodes. The bytes 00 11 02 FF are
            // then read as a no-op, this opcode, a version other than 1 and the second byte taken
            // here, after which opcodes are words.
            if (b != 1 || version_ == 2) {
                version_ = 2;
                if (u8(&b)) return kFail;
            }
            return 0;
        case 0x15: {
            if (be16(&v16)) return kFail;
            // The operand is a fraction of 65536: 0x8000 moves the pen by half a unit, and the sum
            // is rounded.
            penLoc_.h = int16_t(std::lround(penLoc_.h + uint16_t(v16) / 65536.0));
            return 0;
        }
        case 0x16:
            if (be16(&v16)) return kFail;
            if (!charExtraSet_ || v16 != charExtra_) {
                put(kMetaSetTextCharExtra, {v16});
                charExtra_ = v16, charExtraSet_ = true;
            }
            return 0;
        case 0x1A:
        case 0x1B: {
            Rgb c;
            if (rgb(&c)) return kFail;
            (op == 0x1A ? fore_ : back_) = c;
            if (op == 0x1A) lastFore_ = c;
            return 0;
        }
        case 0x1D:
            if (rgb(&hilite_)) return kFail;
            [[fallthrough]];
        case 0x1C:
            // A highlight equal to the background would be invisible, so its complement is used.
            // lastFore_ is left alone, which makes the change last for one drawing.
            fore_ = hilite_ == back_ ? Rgb{uint16_t(~hilite_.r), uint16_t(~hilite_.g), uint16_t(~hilite_.b)} : hilite_;
            return 0;
        case 0x1E: hilite_ = rgbOfRef(kSystemHighlightColour); return 0;
        case 0x1F: return skip(6) ? kFail : 0;
        case 0x20: {
            QdPoint from, to;
            if (point(&from) || point(&to)) return kFail;
            return line(from, to, true);
        }
        case 0x21: {
            QdPoint to;
            if (point(&to)) return kFail;
            return line(penLoc_, to, false);
        }
        case 0x22: {
            QdPoint from;
            int8_t d[2];
            if (point(&from) || read(d, 2)) return kFail;
            // The short form gives the horizontal offset first, as signed bytes, while a point has
            // the vertical first.
            return line(from, {int16_t(from.v + d[1]), int16_t(from.h + d[0])}, true);
        }
        case 0x23: {
            int8_t d[2];
            if (read(d, 2)) return kFail;
            return line(penLoc_, {int16_t(penLoc_.v + d[1]), int16_t(penLoc_.h + d[0])}, false);
        }
        case 0x28: {
            QdPoint at;
            if (point(&at)) return kFail;
            return text(at);
        }
        case 0x29:
        case 0x2A: {
            if (u8(&b)) return kFail;
            QdPoint at;
            at.h = op == 0x29 ? int16_t(textLoc_.h + b) : textLoc_.h;
            at.v = op == 0x2A ? int16_t(textLoc_.v + b) : textLoc_.v;
            return text(at);
        }
        case 0x2B: {
            uint8_t dh, dv;
            if (u8(&dh) || u8(&dv)) return kFail;
            return text({int16_t(textLoc_.v + dv), int16_t(textLoc_.h + dh)});
        }
        case 0x2C: {
            int16_t length, number;
            if (be16(&length) || uint16_t(length) > size_ - pos_) return kFail;
            // Fixes where the operand ends, so that reading resumes there however much of the name
            // was used.
            size_t end = pos_ + uint16_t(length);
            if (uint16_t(length) < 3 || be16(&number) || u8(&b)) return kFail;
            size_t count = options_.fontTableSize / kFontRecordSize;
            char face[32] = {};
            // A font number known to the table takes the face name from there; only for others
            // does the name in the picture count, translated from the Mac character set.
            if (number >= 0 && size_t(number) < count) {
                LogicalFont entry = readRecord<LogicalFont>(options_.fontTable + kFontRecordSize * number, false);
                std::memcpy(face, entry.faceName, 31);
            } else {
                size_t n = std::min<size_t>({b, 31, end - pos_});
                std::memcpy(face, data_ + pos_, n);
                const uint8_t* table = macToWindowsTable();
                for (size_t i = 0; i < n && table; ++i) face[i] = char(table[uint8_t(face[i])]);
            }
            std::memcpy(font_.faceName, face, 32);
            pos_ = end;
            return 0;
        }
        case 0xA0: return skip(2) ? kFail : 0;
        case 0xA1:
            if (skip(2) || be16(&v16)) return kFail;
            return skip(uint16_t(v16)) ? kFail : 0;
        case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B:
            return bitmap(op);
        case 0xFF:
            put(kMetaRestoreDc, {-1});
            // Together with the restore record this adds 8 + 6 bytes. run() expects exactly these
            // behind a candidate bitmap when nothing else was drawn.
            writer_.endRecord();
            return kPictDone;
        default: break;
    }
    if (op >= 0x30 && op <= 0x8F) return shape(op);
    // Opcodes without a meaning here that carry a 16-bit length; those from 0xD0 on carry a 32-bit
    // one. Passing over the data keeps later opcodes readable.
    if ((op >= 0x24 && op <= 0x27) || (op >= 0x2D && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
        (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
        if (be16(&v16)) return kFail;
        return skip(uint16_t(v16)) ? kFail : 0;
    }
    if (op >= 0xD0 && op <= 0xFE) {
        if (be32(&v32)) return kPictReadFailed | kPictStepLongOpcode;
        return skip(uint32_t(v32)) ? kPictReadFailed | kPictStepLongOpcode : 0;
    }
    return 0;  // 0x17 to 0x19, 0xB0 to 0xCF: no data
}

void Translator::finishMetafile(std::vector<uint8_t>* out) {
    QdRect box = pictureRect();
    auto scale = [](int16_t v, int32_t res) {
        // Brings the box to 72 dots per inch, the unit named in the placeable header: an edge at
        // 1440 with a resolution of 144 becomes 720.
        if (res == -1 || res == 0 || res == kScreenResolution * kFixedOne) return v;
        return int16_t(int64_t(v) * kScreenResolution * kFixedOne / res);
    };
    int16_t left = scale(box.left, hRes_), right = scale(box.right, hRes_);
    int16_t top = scale(box.top, vRes_), bottom = scale(box.bottom, vRes_);
    size_t metafileBytes = kMemoryHeaderSize + writer_.size();
    out->resize(kMemoryHeaderSize);
    out->insert(out->end(), writer_.bytes().begin(), writer_.bytes().end());
    // The caller's extra bytes follow the end opcode in the input and go behind the records
    // unchanged. run() has checked that they are there.
    out->insert(out->end(), data_ + pos_, data_ + pos_ + options_.extraBytes);
    PictureBlock block{};
    block.totalSize = uint32_t(out->size());
    block.width = int16_t(right - left), block.height = int16_t(bottom - top);
    block.isMetafile = 1;
    writeRecord(block, out->data(), false);
    PlaceableMetafileHeader placeable{};
    placeable.key = kPlaceableMetafileKey;
    placeable.left = left, placeable.top = top, placeable.right = right, placeable.bottom = bottom;
    placeable.unitsPerInch = kScreenResolution;
    // Computed from the other fields, so it has to be filled in last.
    placeable.checksum = placeableChecksum(placeable);
    writeRecord(placeable, out->data() + sizeof(PictureBlock), false);
    MetafileHeader header{};
    header.type = 1, header.headerWords = kMetafileHeaderWords, header.version = kMetafileVersion;
    header.sizeWords = uint32_t((metafileBytes + 1) / 2);
    header.objects = uint16_t(objectCount_);
    header.largestRecordWords = writer_.largestRecordWords();
    writeRecord(header, out->data() + sizeof(PictureBlock) + sizeof(PlaceableMetafileHeader), false);
}

void Translator::finishBitmap(std::vector<uint8_t>* out) {
    DibHeader h = readRecord<DibHeader>(candidateDib_.data(), false);
    // readPixelMap sets this to the number of colour entries really present, 2 for a one-bit map
    // and 0 for 24 bits, so it can be used to find the pixels.
    uint32_t colours = h.clrUsed;
    uint32_t pixels = uint32_t(candidateDib_.size() - sizeof(DibHeader) - 4 * colours);
    out->assign(sizeof(PictureBlock) + kBitmapFileHeaderSize, 0);
    uint8_t* f = out->data() + sizeof(PictureBlock);
    uint32_t fileSize = pixels + 54 + 4 * colours + uint32_t(sizeof(PictureBlock));
    // The pixels lie behind the 14-byte file header, the 40-byte DIB header and the colours: at 54
    // for 24 bits and at 62 for one bit.
    uint32_t offset = 54 + 4 * colours;
    f[0] = 'B', f[1] = 'M';
    for (int i = 0; i < 4; ++i) f[2 + i] = uint8_t(fileSize >> (8 * i)), f[10 + i] = uint8_t(offset >> (8 * i));
    out->insert(out->end(), candidateDib_.begin(), candidateDib_.end());
    out->insert(out->end(), data_ + pos_, data_ + pos_ + options_.extraBytes);
    QdRect box = pictureRect();
    PictureBlock block{};
    block.totalSize = uint32_t(out->size());
    block.width = int16_t(box.width()), block.height = int16_t(box.height());
    block.isMetafile = 0;
    block.flags = candidateMode64_ ? kPictureBlockSourceMode64 : 0;
    writeRecord(block, out->data(), false);
}

int16_t Translator::run(std::vector<uint8_t>* out) {
    out->clear();
    int16_t pictSize;
    // The size word in front of the frame is read past and not used; the end opcode ends the
    // picture.
    if (int16_t e = be16(&pictSize)) return e | kPictStepHeader;
    if (int16_t e = rect(&frame_)) return e | kPictStepHeader;
    if (frame_.right == frame_.left || frame_.bottom == frame_.top) return kPictEmptyFrame;
    // setUp reads one font entry without a check of its own, so the table must hold at least one.
    if (!options_.fontTable || options_.fontTableSize < kFontRecordSize) return kPictFontTableMissing;
    setUp();
    int16_t result = 0;
    while (result == 0) {
        uint16_t op;
        if (version_ == 1) {
            uint8_t b;
            if (int16_t e = u8(&b)) return e | kPictStepOpcode;
            op = b;
        } else {
            // Version 2 opcodes start at even offsets, counted from the size word, so an odd
            // operand is followed by a filler byte.
            if ((pos_ & 1) && skip(1)) return kPictReadFailed | kPictStepOpcode;
            int16_t w;
            if (int16_t e = be16(&w)) return e | kPictStepOpcode;
            op = uint16_t(w);
        }
        result = opcode(op);
    }
    // The loop also ends on an error, which goes out here without any output having been built.
    if (result != kPictDone) return result;
    if (options_.extraBytes < 0 || size_t(options_.extraBytes) > size_ - pos_)
        return kPictReadFailed | kPictStepExtraBytes;
    // A picture that is one bitmap and nothing drawn after it becomes that bitmap.
    if (afterCandidate_ && writer_.size() == *afterCandidate_ + 8 + 6) finishBitmap(out);
    else finishMetafile(out);
    return 0;
}

int16_t translateWithProgramFonts(const uint8_t* data, size_t size, PictTranslation options,
                                  std::vector<uint8_t>* out) {
    Handle fonts = ResourceGet1(fourCC("P2MF"), 1);
    if (!fonts || HandleSize(fonts) < int32_t(kFontRecordSize)) return kPictFontTableMissing;
    // The copy lets the resource go at once. It lives until translatePictData returns, which is as
    // long as the options point into it.
    std::vector<uint8_t> table(*fonts, *fonts + HandleSize(fonts));
    ResourceRelease(fonts);
    options.fontTable = table.data();
    options.fontTableSize = table.size();
    return translatePictData(data, size, options, out);
}

Handle handleOf(const std::vector<uint8_t>& bytes) {
    Handle h = HandleNew(int32_t(bytes.size()));
    if (h) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The failure code becomes the number of the next message.
void setFailureText(int16_t code) { AlertParamText(0, 0, code, 0, 0); }

}  // namespace

int16_t translatePictData(const uint8_t* data, size_t size, const PictTranslation& options,
                          std::vector<uint8_t>* out) {
    Translator t(data, size, options);
    int16_t e = t.run(out);
    // A failed translation leaves no partial output for the caller.
    if (e) out->clear();
    return e;
}

int16_t translatePictFile(int16_t fileRef, Handle* result, int16_t flags, Handle* shape,
                          const PictFileMonitor* monitor) {
    // The failing exits go through here: the file is closed and the caller's shape disposed of. An
    // alert is prepared only for a real failure, so a cancelled translation stays silent.
    auto fail = [&](int16_t code, int16_t answer) {
        if (answer == kPictFileFailed) AlertPrepareMessage(0, kPictAlertFileFailure, code, 0);
        FileClose(fileRef);
        if (shape && *shape) HandleDisposeClear(shape);
        return answer;
    };
    int32_t length = 0;
    if (FileGetLength(fileRef, &length) != 0 || length < 0) return fail(kPictNoInputSize, kPictFileFailed);
    if (length < kPictFileHeaderSize) return fail(kPictNoFileHeader, kPictFileFailed);
    // The picture file begins with a header that is not part of the picture data, so only what
    // lies behind it is read.
    std::vector<uint8_t> bytes(size_t(length - kPictFileHeaderSize));
    int32_t count = int32_t(bytes.size());
    if (FileReadAt(fileRef, kPictFileHeaderSize, &count, bytes.data()) != 0 || count != int32_t(bytes.size()))
        return fail(kPictReadFailed | kPictStepHeader, kPictFileFailed);
    PictTranslation options;
    bool cancelled = false;
    if (monitor) {
        bool progress = flags & kPictFileShowsProgress;
        options.afterRead = [monitor, progress, &cancelled](size_t at, size_t size) {
            // With the progress flag set the callback only reports, in file positions that count
            // the header, and the translation cannot be cancelled. Without it, the cancel request
            // is asked for after each read.
            if (progress) {
                if (monitor->progress) monitor->progress(at + kPictFileHeaderSize, size + kPictFileHeaderSize);
                return true;
            }
            cancelled = monitor->cancelRequested && monitor->cancelRequested();
            return !cancelled;
        };
    }
    std::vector<uint8_t> out;
    int16_t e = translateWithProgramFonts(bytes.data(), bytes.size(), options, &out);
    // Tested before the error code, since a cancelled read also comes back as one and would be
    // reported as a failure.
    if (cancelled) return fail(e, kPictFileCancelled);
    if (e) return fail(e, kPictFileFailed);
    *result = handleOf(out);
    if (!*result) return fail(kPictNoOutputMemory, kPictFileFailed);
    return 0;
}

Handle translatePictHandle(Handle pict, bool disposeInput, int32_t extraBytes, Handle* shape) {
    (void)shape;  // bitmaps are read in full here; nothing is kept for the caller's shape
    std::vector<uint8_t> out;
    int16_t e = kPictNoInputSize;
    if (pict && *pict) {
        // Working on a copy keeps the data in place while other handles are allocated.
        std::vector<uint8_t> bytes(*pict, *pict + HandleSize(pict));
        PictTranslation options;
        options.extraBytes = extraBytes;
        e = translateWithProgramFonts(bytes.data(), bytes.size(), options, &out);
    }
    // The input is disposed of whether or not the translation succeeded, so a caller that asks for
    // this must not use the handle again.
    if (disposeInput && pict) HandleDispose(pict);
    if (e) {
        setFailureText(e);
        ShowErrorMessage(kPictMessageHandleFailure);
        return nullptr;
    }
    return handleOf(out);
}

int32_t translatePictForModule(Handle pict, Handle* result, bool disposeInput, int32_t extraBytes) {
    ApiCall call;
    if (!pict || !HandleIsValid(pict) || !*pict) return call.fail(4);
    if (!result) return call.fail(5);
    *result = translatePictHandle(pict, disposeInput, extraBytes, nullptr);
    // The translation's own code is not passed on: translatePictHandle has shown its message by
    // then, and *result is null.
    return MemoryLastError();
}

int playTranslatedPicture(HDC dc, const uint8_t* data, size_t size, const SysRect& dest) {
    if (size < sizeof(PictureBlock)) return 1;
    // The block in front tells which of the two forms follows: the metafile with its placeable
    // header, or a bitmap file.
    PictureBlock block = readRecord<PictureBlock>(data, false);
    const uint8_t* body = data + sizeof(PictureBlock);
    size_t rest = std::min<size_t>(size, block.totalSize) - sizeof(PictureBlock);
    if (block.isMetafile) return MetafilePlay(dc, body, rest, dest);
    if (rest < kBitmapFileHeaderSize || body[0] != 'B' || body[1] != 'M') return 1;
    const uint8_t* dib = body + kBitmapFileHeaderSize;
    size_t available = rest - kBitmapFileHeaderSize;
    // Checks the DIB against the bytes at hand before its header is used for drawing.
    if (!dibImageSize(dib, available)) return 1;
    DibHeader h = readRecord<DibHeader>(dib, false);
    // A DIB stored from the top row down has a negative height, so its absolute value gives the
    // number of rows to draw.
    drawDib(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, h.width, std::abs(h.height),
            dib, available, kRopSourceCopy);
    return 0;
}
