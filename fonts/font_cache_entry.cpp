/*
 * Turns one font style record into ready measurements: sizes, line measures, widths, fixed spaces
 * and pair kerning. The constructor works in a fixed order: computeMetrics derives the sizes and,
 * on the old route, fills widths_ from the family record or the port; takeKerningTables indexes
 * the family's pairs; then the font object is acquired and takeSpecialSpaces derives the spaces
 * from the widths. Later queries read these results, and objectAdvance adds to a small cache as
 * codes are asked. The old route measures through byte codes and widths_, the other through the
 * font object's glyphs.
 */
#include "fonts/font_cache_entry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "fonts/font_reference.h"
#include "fonts/font_service.h"
#include "fonts/font_tables.h"
#include "fonts/kerning_pair_cache.h"
#include "modules/hook_bus.h"
#include "toolbox/fixed_math.h"
#include "toolbox/font_registry.h"
#include "toolbox/windows_charset.h"

using registry::FontObject;

namespace {

// The special table: the spaces of fixed width that composition sizes itself, which a
// font may lack.
constexpr uint32_t kSpecialCodes[16] = {15,     16,     0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                        0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x00A0, 0x200B, 0x202F};

// The position is also the offset of the code's extra glyph after the font's own glyphs, so the
// order of the table fixes those glyph ids. U+2003 is at position 5.
int32_t positionInSpecialTable(uint32_t code) {
    for (int32_t i = 0; i < 16; ++i)
        if (kSpecialCodes[i] == code) return i;
    return -1;
}

}  // namespace

namespace {

constexpr Fixed kOne = 0x10000;
constexpr int16_t kHookTarget = kHookModuleOrder;
constexpr int16_t kHookSizes = 212;
constexpr int16_t kHookPairKerning = 213;
constexpr int16_t kHookSpecialSpaces = 217;

Fixed mul(Fixed a, Fixed b) { return FixedMultiply(a, b); }
// A zero divisor gives the dividend back unchanged, so a record with a device scale of 0 leaves
// its measures unscaled.
Fixed dvd(Fixed a, Fixed b) { return b ? FixedDivide(a, b) : a; }
// The result is a plain integer, no longer 16.16: 12.5 (0xC8000) gives 13.
Fixed wholeRound(Fixed v) { return (v + 0x8000) >> 16; }

// Hook blocks: zeroed whole, the fields the hook names filled.
#pragma pack(push, 1)
struct SizesHookBlock {
    uint8_t head[20];
    Fixed sizeH, sizeV;
    int32_t zero1, zero2;
    uint8_t zero3;
};
struct PairHookBlock {
    uint8_t head[8];
    int16_t first, second;
    int32_t horizontal, vertical;
};
// Unlike the two other blocks' inputs, hookValue and specialSpaces go both ways: computeMetrics
// fills them in and takes them back after the call.
struct SpacesHookBlock {
    uint8_t head[8];
    int16_t font, style, hookValue;
    uint8_t specialSpaces;
};
#pragma pack(pop)
// Handlers find the fields by byte offset, so the packing and the order of the fields must not
// change.
static_assert(offsetof(SizesHookBlock, sizeH) == 20 && offsetof(SizesHookBlock, zero3) == 36);
static_assert(offsetof(PairHookBlock, horizontal) == 12 && offsetof(PairHookBlock, vertical) == 16);
static_assert(offsetof(SpacesHookBlock, hookValue) == 12 && offsetof(SpacesHookBlock, specialSpaces) == 14);

bool hasHandlers(int16_t hook) { return countHookHandlers(hook) > 0; }

// Characters that take no room whatever the font says.
bool zeroWidthCharacter(uint32_t c) {
    return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF || (c >= 0x0300 && c <= 0x036F);
}

// A 16-bit word whose two top bits are 10 is a sign and magnitude; others are signed.
int32_t signMagnitude(uint16_t w) {
    // 0x8005 gives -5 by magnitude, while 0xFFFB, whose top bits are 11, gives -5 as an ordinary
    // signed word.
    if ((w & 0xC000) == 0x8000) return -int32_t(w & 0x3FFF);
    return int16_t(w);
}

template <class T>
bool readAt(Handle h, int64_t offset, T* out) {
    // A null handle, a negative offset or a value that would run past the end gives false and
    // leaves out untouched. Offsets come from the font's data, so they are added in 64 bits; the
    // copy by memcpy allows odd addresses.
    if (!h || offset < 0 || offset + int64_t(sizeof(T)) > HandleSize(h)) return false;
    std::memcpy(out, *h + offset, sizeof(T));
    return true;
}

// The spec is taken by value, so whatever the call does to it stays in this copy. Releases use the
// object's own fontSpec(), since the object may be that of a default font and not the one asked
// for.
FontObject* acquireWithDefault(FontService* s, FontSpec fontSpec) { return acquireFontObjectOrDefault(*s, &fontSpec); }

}  // namespace

FontError::FontError(int32_t status, const FontObject* object)
    : ApiError(ErrorInfo(status, 0, object, "font cannot be had")), status_(status), object_(object) {}

FontCacheEntry::FontCacheEntry(const FontStyleRecord& record, FontService* service)
    : service_(service), record_(record) {
    // The font is replaced in the record itself, before anything is read, so that metrics, kerning
    // and the font object all speak of the same font.
    if (!service_->fontExists(record_.font)) record_.font = service_->ResolveDefaultObject();
    Handle family = oldRoute() ? service_->fontWidthTable(record_.font, record_.script) : Handle();
    FontInfoRecord info{};
    bool hasInfo = fontInfoRecordOf(int16_t(record_.font), &info);
    try {
        computeMetrics(family, hasInfo ? &info : nullptr);
        takeKerningTables(family);
        FontSpec fontSpec{record_.font, record_.style, metrics_.sizeH, metrics_.sizeV};
        // Superior text is drawn at its own reduced size, which computeSizes keeps apart from
        // sizeH and sizeV. Sizes of zero or less, as a tiny scale can yield, become 1.0 before the
        // object is requested.
        if (record_.style & kStyleSuperior) fontSpec.sizeH = metrics_.superiorSizeH, fontSpec.sizeV = metrics_.superiorSizeV;
        if (fontSpec.sizeH <= 0) fontSpec.sizeH = kOne;
        if (fontSpec.sizeV <= 0) fontSpec.sizeV = kOne;
        fontObject_ = acquireWithDefault(service_, fontSpec);
        if (!fontObject_) throw FontError(kFontErrorNoFont, nullptr);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the handles are disposed
        // of here. Once takeKerningTables has taken the family as kerningData, only the second
        // test may dispose of it; the comparison prevents a double disposal.
        if (family && metrics_.kerningData != family) HandleDispose(family);
        if (metrics_.kerningData && metrics_.kerningData != kNoKerningData && !kerningDataBorrowed_)
            HandleDispose(metrics_.kerningData);
        throw;
    }
    objectValue_ = fontObject_->objectValue();
    // Must be set before takeSpecialSpaces: that calls objectAdvance, which stores widths with
    // advanceAdd_ already in them.
    advanceAdd_ = metrics_.extraWidth;
    takeSpecialSpaces();
    // Kerning of the old route is computed from the nominal size, so horizontal scale and small
    // caps are gathered here for pairKerning. 0 stands for no scaling: a scale of 0.5 with small
    // caps of 0.75 gives 0.375, while 1.0 is stored as 0.
    kernScale_ = (record_.scale != kOne && !record_.scaleIsVertical) ? record_.scale : kOne;
    if (record_.style & kStyleSmallCaps) kernScale_ = mul(kernScale_, record_.smallCapsScaleH);
    if (kernScale_ == kOne) kernScale_ = 0;
    struct Lig {
        uint32_t code;
        int16_t bit;
        bool old;
    };
    // The old route accepts only the fi and fl ligatures; the other three need the newer route.
    // Each bit is set only when the font has the glyph.
    for (Lig l : {Lig{0xFB01, kLigatureFi, true}, Lig{0xFB02, kLigatureFl, true}, Lig{0xFB00, kLigatureFf, false},
                  Lig{0xFB03, kLigatureFfi, false}, Lig{0xFB04, kLigatureFfl, false}})
        if ((!oldRoute() || l.old) && fontObject_->glyphOfCharacter(l.code)) ligatures_ |= l.bit;
    // The widths have been copied to widths_ by now, so the family record is needed no longer,
    // unless it was kept for its kerning pairs; then the destructor disposes of it.
    if (family && metrics_.kerningData != family) HandleDispose(family);
    // Rounded measures.
    metrics_.ascentRounded = int16_t(wholeRound(metrics_.charAscent));
    metrics_.descentRounded = int16_t(wholeRound(metrics_.charDescent));
    metrics_.maxWidth16 = int16_t(metrics_.maxWidth >> 16);
    // The new route sets maxWidth to 0 and so always comes through here: its ascent and descent
    // stay as they are unless negative, and its width stays 0. A width of 0x7FFF counts as unknown
    // and becomes 0 too.
    if (metrics_.ascentRounded + metrics_.descentRounded <= 0 || metrics_.maxWidth16 <= 0 ||
        metrics_.maxWidth16 == 0x7FFF) {
        metrics_.ascentRounded = std::max<int16_t>(metrics_.ascentRounded, 0);
        metrics_.descentRounded = std::max<int16_t>(metrics_.descentRounded, 0);
        if (metrics_.maxWidth16 < 0 || metrics_.maxWidth16 == 0x7FFF) metrics_.maxWidth16 = 0;
    }
    // Documents of level 13 and above map codes to the font's glyphs: the codes of the
    // special table it lacks get glyphs of their own, after the font's, when all 16 of
    // them fit in a 16-bit glyph id.
    if (!oldRoute() && fontObject_->glyphCount() + int32_t(std::size(kSpecialCodes)) <= 0x10000)
        for (uint32_t code : kSpecialCodes)
            if (!fontObject_->glyphOfCharacter(code)) extraCodes_ = true;
    // On the new route pairKerning is given glyph ids, so it needs the glyph of the space to
    // recognise one.
    spaceGlyph_ = int16_t(glyphOfCharacter(0x20));
    // Automatic kerning applies strictly above the document's threshold.
    kerningOn_ = (record_.documentFlags & kDocFlagAutoKern) && metrics_.nominalSize > record_.autoKernAbove;
    // Kerning stays on only when there is a source of pairs, either the record's kerning table or
    // the font itself. Otherwise pairKerning can return at its first test.
    if (kerningOn_) {
        if (record_.kerningTable && service_->kerningPairs())
            kerningTable_ = service_->kerningPairs()->acquirePairTable(record_.kerningTable);
        bool fontPairs;
        if (!oldRoute()) {
            int32_t has = 0;
            fontObject_->hasKerningPairs(0, 0, &has);
            fontPairs = has != 0;
        } else {
            fontPairs = metrics_.pairListCount && metrics_.kerningData && metrics_.kerningData != kNoKerningData &&
                        HandleSize(metrics_.kerningData) > 0;
        }
        kerningOn_ = kerningTable_ || fontPairs;
    }
}

// The pair table is released by the same record_.kerningTable it was acquired with, so that field
// must not change during the entry's life. kNoKerningData is a marker and not a handle, and must
// never be disposed of.
FontCacheEntry::~FontCacheEntry() {
    if (fontObject_) service_->releaseFontObject(fontObject_->fontSpec());
    if (metrics_.kerningData && metrics_.kerningData != kNoKerningData && !kerningDataBorrowed_)
        HandleDispose(metrics_.kerningData);
    if (kerningTable_ && service_->kerningPairs()) service_->kerningPairs()->releasePairTable(record_.kerningTable);
    if (secondObject_) service_->releaseFontObject(secondObject_->fontSpec());
}

// The factors multiply up: a size of 12 with a horizontal scale of 0.5 and a superscript scale of
// 0.5 gives a sizeH of 3. Superscript wins when both it and subscript are set. nominalSize keeps
// the magnified size without any of these.
void FontCacheEntry::computeSizes() {
    const FontStyleRecord& r = record_;
    FontMetrics& m = metrics_;
    m.nominalSize = magnifiedSize(r.size, r.magnification);
    m.verticalSize = m.sizeV = m.sizeH = m.nominalSize;
    if (r.scale != kOne) {
        if (r.scaleIsVertical) {
            m.sizeV = mul(m.nominalSize, r.scale);
            // verticalSize drives ascent, descent and leading. Above level 7, unless the document
            // flag is set, vertical scaling changes the height of the characters but leaves the
            // line measures at the nominal size.
            if (r.formatLevel <= 7 || (r.documentFlags & kDocFlagVerticalScaleSizes)) m.verticalSize = m.sizeV;
        } else {
            m.sizeH = mul(m.nominalSize, r.scale);
        }
    }
    if (r.style & kStyleSuperscript) {
        m.sizeH = mul(m.sizeH, r.superscriptScaleH);
        m.sizeV = mul(m.sizeV, r.superscriptScaleV);
    } else if (r.style & kStyleSubscript) {
        m.sizeH = mul(m.sizeH, r.subscriptScaleH);
        m.sizeV = mul(m.sizeV, r.subscriptScaleV);
    }
    if (r.style & kStyleSmallCaps) {
        m.sizeH = mul(m.sizeH, r.smallCapsScaleH);
        m.sizeV = mul(m.sizeV, r.smallCapsScaleV);
    }
    // Kept beside sizeH and sizeV rather than replacing them, so each later user has to choose the
    // superior pair by the style bit.
    if (r.style & kStyleSuperior) {
        m.superiorSizeH = mul(m.sizeH, r.superiorScaleH);
        m.superiorSizeV = mul(m.sizeV, r.superiorScaleV);
    }
    m.deviceSizeH = mul(m.sizeH, r.deviceScale);
    m.deviceSizeV = mul(m.sizeV, r.deviceScale);
}

// The family ascent, descent and first-line value as fractions of the size (16.16).
bool FontCacheEntry::familyAscentDescent(Handle family, Fixed* a, Fixed* d, Fixed* third) const {
    FontFamilyHeader h;
    // The words hold 4.12 fractions, and times 16 makes them 16.16: 3072 becomes 49152, which is
    // 0.75. When there is no family record the outputs are not written.
    if (!readAt(family, 0, &h)) return false;
    *a = signMagnitude(uint16_t(h.ascent)) * 16;
    *d = signMagnitude(uint16_t(h.descent)) * 16;
    *third = 0;
    return true;
}

void FontCacheEntry::portMetrics(int16_t size, Fixed ratio) {
    PortTextMetrics pm;
    // On failure the metrics and widths of an earlier call remain, so computeMetrics can call this
    // twice and keep what the first call gave.
    if (!service_->portMetrics(record_.font, record_.style, size, ratio, &pm)) return;
    // The sixteenth is a whole-number division: an ascent of 32 becomes 34, one below 16 gains
    // nothing.
    metrics_.ascent = Fixed(pm.ascent + pm.ascent / 16) << 16;
    metrics_.descent = Fixed(pm.descent) << 16;
    metrics_.maxWidth = Fixed(pm.maxWidth + pm.overhang) << 16;
    // A slanted font that reports no overhang has its lean added to the widest character.
    // slantTenths is in tenths of a degree: 120 with a height of 50 gives 50 * tan 12°, rounded to
    // 11.
    if (pm.overhang == 0 && (record_.style & kStyleItalic) && pm.slantTenths) {
        double angle = std::abs(pm.slantTenths) * 3.14159265358979 / 1800.0;
        int32_t extra = int32_t(std::lround((pm.ascent + pm.descent) * std::tan(angle)));
        if (extra > 0) metrics_.maxWidth += Fixed(extra) << 16;
    }
    std::copy(std::begin(pm.widths), std::end(pm.widths), portWidths_);
    hasPortWidths_ = true;
    metrics_.portWidths = 1;
    // Holds the size the port really answered for, which computeMetrics prefers to the size it
    // asked for when it scales these widths.
    metrics_.portWidthTable = uint32_t(pm.size);
}

// Both routes end in the common tail, which needs ascent, descent and the sizes settled. Those
// sizes come from computeSizes, so it has to run first. A null info counts as heights of 0 and no
// flags.
void FontCacheEntry::computeMetrics(Handle family, const FontInfoRecord* info) {
    const FontStyleRecord& r = record_;
    FontMetrics& m = metrics_;
    m.flags = 0;
    computeSizes();
    if (hasHandlers(kHookSizes)) {
        // The block is not read back after the call, so handlers learn the sizes but cannot change
        // them through it.
        SizesHookBlock block{};
        block.sizeH = m.sizeH;
        block.sizeV = m.sizeV;
        callHookHandlers(kHookTarget, kHookSizes, &block, 0, nullptr);
    }
    m.tracking = r.tracking;
    m.extraWidth = 0;
    m.spaceWidth = 0;
    // Family widths (old formats): the style entry of the record's style & 3.
    const uint8_t* styleEntry = nullptr;
    FontFamilyHeader fh{};
    bool familyWidths = false;
    int32_t synthesised = 0;
    if (oldRoute()) {
        if (r.familyWidthsFlag && readAt(family, 0, &fh) && fh.widthTableOffset > 0 && !(fh.flags & 0x4000) &&
            fh.lastChar >= fh.firstChar) {
            // An entry is a style word, one width per character and a last width for missing
            // characters. For characters 32 to 255 that is 2 + 2 * 225 = 452 bytes.
            int64_t entrySize = 2 + 2 * (int64_t(fh.lastChar) - fh.firstChar + 2);
            int16_t entries = -1;
            if (readAt(family, fh.widthTableOffset, &entries) && entries >= 0) {
                const uint8_t* found[4] = {};
                // The stored number is the count less one, hence the <= and the -1 that stands for
                // no entries.
                for (int i = 0; i <= entries; ++i) {
                    int64_t at = fh.widthTableOffset + 2 + i * entrySize;
                    int16_t style = 0;
                    // Only entries that lie wholly within the handle are taken, which is what lets
                    // widthAt read without checks of its own. The first entry of a style wins. The
                    // pointers go into the handle's block, so they hold only while it does not
                    // move.
                    if (at + entrySize > HandleSize(family) || !readAt(family, at, &style)) break;
                    if (style >= 0 && style < 4 && !found[style]) found[style] = *family + at;
                }
                int want = r.style & 3;
                // For each wanted style, the order in which the others replace it. If 3 is wanted
                // and only 0 and 2 exist, 2 is taken and synthesised becomes 1, the style bit the
                // widths do not account for.
                static const int prefer[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
                for (int s : prefer[want])
                    if (found[s]) {
                        styleEntry = found[s];
                        synthesised = want & ~s;
                        break;
                    }
                familyWidths = styleEntry != nullptr;
            }
        }
        if ((synthesised & kStyleBold) && (fh.flags & 0x2000)) m.extraWidth += kOne;
    } else {
        synthesised = service_->synthesisedStyle(r.font, r.style);
    }
    // Outline and shadow widen every character.
    bool big = m.nominalSize > (20 << 16);
    if ((r.style & kStyleOutline) && (r.style & kStyleShadow))
        m.extraWidth += big ? Fixed(int64_t(m.sizeH) * 12 / 2000) : 7864;
    else if (r.style & kStyleOutline)
        m.extraWidth += big ? Fixed(int64_t(m.sizeH) * 24 / 2000) : 15728;
    if (r.style & kStyleShadow) m.extraWidth += m.sizeH / 20;

    int16_t h1 = info ? info->height1 : 0, h2 = info ? info->height2 : 0, h3 = info ? info->height3 : 0;
    if (!oldRoute()) {
        // Two objects are needed: line measures follow verticalSize, while the characters' own
        // ascent and descent follow the scaled sizes. Both are released once the numbers are
        // copied, and if just one was had it is released before the throw.
        FontObject* v = acquireWithDefault(service_, {r.font, r.style, m.verticalSize, m.verticalSize});
        FontObject* s = acquireWithDefault(service_, {r.font, r.style, m.sizeH, m.sizeV});
        if (!v || !s) {
            if (v) service_->releaseFontObject(v->fontSpec());
            if (s) service_->releaseFontObject(s->fontSpec());
            throw FontError(kFontErrorNoFont, nullptr);
        }
        m.ascent = v->ascent();
        m.descent = v->descent();
        m.firstLineAscent = m.ascent;
        m.charAscent = s->ascent();
        m.charDescent = s->descent();
        m.maxWidth = 0;
        service_->releaseFontObject(v->fontSpec());
        service_->releaseFontObject(s->fontSpec());
    } else {
        Fixed fa = 0, fd = 0, third = 0;
        bool familyMeasures = familyAscentDescent(family, &fa, &fd, &third);
        Fixed ratio = m.sizeV ? dvd(m.sizeH, m.sizeV) : kOne;
        if (familyWidths) {
            m.portSize = int16_t(std::max<Fixed>(wholeRound(m.sizeV), 1));
            portMetrics(m.portSize, ratio);
            Fixed size = (r.style & kStyleSuperior) ? m.superiorSizeH : m.sizeH;
            auto widthAt = [&](int i) {
                uint16_t w;
                std::memcpy(&w, styleEntry + 2 + 2 * i, 2);
                return w;
            };
            // The index just past the last character is that of the missing-character width. A
            // stored 0x0800 is 0.5 in 4.12, so at size 12 it gives 6 plus extraWidth. Characters
            // outside the range, or stored as 0xFFFF, take the missing width.
            int span = fh.lastChar - fh.firstChar + 1;
            Fixed missing = mul(Fixed(widthAt(span)) << 4, size) + m.extraWidth;
            for (int c = 0; c < 256; ++c) {
                if (c < fh.firstChar || c > fh.lastChar) {
                    widths_[c] = missing;
                    continue;
                }
                uint16_t w = widthAt(c - fh.firstChar);
                widths_[c] = w == 0xFFFF ? missing : mul(Fixed(w) << 4, size) + m.extraWidth;
            }
        } else {
            // Widths come from the port at the record's unscaled whole size and are then
            // multiplied: size 12 with a sizeH of 6 has a factor of 0.5, and a width of 8 becomes
            // 4. widths_ must be filled before the second portMetrics call, which replaces
            // portWidths_ with those of the scaled height.
            m.portSize = int16_t(std::max<Fixed>(r.size >> 16, 1));
            portMetrics(m.portSize, ratio);
            int16_t portSize = int16_t(metrics_.portWidthTable ? metrics_.portWidthTable : m.portSize);
            m.widthFactor = m.sizeH / portSize;
            if (r.style & kStyleSuperior) m.superiorWidthFactor = mul(m.widthFactor, r.superiorScaleH);
            Fixed factor = (r.style & kStyleSuperior) ? m.superiorWidthFactor : m.widthFactor;
            for (int c = 0; c < 256; ++c) widths_[c] = mul(portWidths_[c], factor) + m.extraWidth;
            m.portSize = int16_t(std::max<Fixed>(wholeRound(m.sizeV), 1));
            portMetrics(m.portSize, ratio);
        }
        // Taken before the branches below, which overwrite ascent and descent with line measures.
        m.charAscent = dvd(m.ascent, r.deviceScale);
        m.charDescent = dvd(m.descent, r.deviceScale);
        if (familyMeasures) {
            m.descent = mul(fd, m.verticalSize);
            m.ascent = mul(fa, m.verticalSize);
        } else {
            // Without family measures the descent is what the ascent leaves of verticalSize: a
            // height of 3072 (0.75) at size 12 gives 9 and 3.
            int16_t v = h2 ? h2 : h1;
            if (v) {
                m.ascent = mul(Fixed(v) << 4, m.verticalSize);
                m.descent = m.verticalSize - m.ascent;
            } else {
                m.ascent = dvd(m.ascent, r.deviceScale);
                m.descent = m.verticalSize - m.ascent;
            }
        }
        if (r.formatLevel >= 11 && third)
            m.firstLineAscent = mul(third, m.verticalSize);
        else if (h3)
            m.firstLineAscent = mul(Fixed(h3) << 4, m.verticalSize);
        else
            m.firstLineAscent = m.ascent;
    }
    // Common tail: caps, height and leading.
    m.caps = (r.style & kStyleAllCaps) && !r.capsFlag;
    m.height = m.ascent + m.descent;
    m.leading = r.autoLeading;
    bool scaledSizes = (r.formatLevel <= 7 || (r.documentFlags & kDocFlagVerticalScaleSizes)) && r.scaleIsVertical &&
                       r.scale != kOne;
    // Leading is worked out without the vertical scale, so the scale is divided out of the height
    // first. The gap is what the height falls short of the size, negative when it exceeds it.
    Fixed base = scaledSizes ? dvd(m.height, r.scale) : m.height;
    Fixed gap = (scaledSizes ? m.nominalSize : m.verticalSize) - base;
    // With a factor of 0.2 at size 12, a height of 10 has a gap of 2 and gets 2.4 + 2 = 4.4,
    // making 14.4 in all. A height of 14 has a negative gap, so the factor applies to 14 and gives
    // 2.8.
    if (r.leadingFactorFlag) m.leading = mul(gap >= 0 ? m.verticalSize : base, m.leading);
    if (gap > 0) m.leading += gap;
    m.reservedMinus1 = -1;
    Fixed a16 = h1 ? mul(Fixed(h1) << 4, m.verticalSize) : m.ascent;
    // Sixteenths of a unit, rounded to nearest: 9.5 is stored as 152. Shifting left by 12 turns it
    // back into 16.16, as the small-caps drop does.
    m.ascent16 = int16_t((a16 + 0x800) >> 12);
    m.xHeightLike = h2 ? mul(Fixed(h2) << 4, m.verticalSize) : m.ascent;
    m.slanted = (r.style & kStyleItalic) || (info && (info->flags & kFontInfoOblique));
    // When there is an info record, its confirming bit has the last word, even over the italic
    // style. Without one, the italic style alone decides.
    if (info && !(info->flagByte2 & kFontInfoSlantConfirmed)) m.slanted = 0;
    // How much lower small capitals stand than full ones: an ascent of 9.5 with a vertical scale
    // of 0.75 gives 2.375.
    if (r.style & kStyleSmallCaps) m.smallCapsDrop = mul(Fixed(m.ascent16) << 12, kOne - r.smallCapsScaleV);
    m.hookValue = 0;
    m.specialSpaces = (info && (info->flags & kFontInfoSpecialSpaces)) ? 1 : 0;
    if (hasHandlers(kHookSpecialSpaces)) {
        SpacesHookBlock block{};
        block.font = int16_t(r.font);
        block.style = int16_t(r.style);
        block.hookValue = m.hookValue;
        block.specialSpaces = m.specialSpaces;
        callHookHandlers(kHookTarget, kHookSpecialSpaces, &block, 0, nullptr);
        // takeSpecialSpaces reads these bits on the old route, so a handler can decide here which
        // spaces come from the font's own characters.
        m.hookValue = block.hookValue;
        m.specialSpaces = block.specialSpaces;
    }
    m.fontInfoFlag = (info && (info->flagByte2 & kFontInfoFlag)) ? 1 : 0;
    if (r.style & kStyleSuperscript) {
        // The offset keeps the sign the record gives it, for subscript as well, so the direction
        // of the shift has to be taken from the style.
        m.baselineShift = mul(m.verticalSize, r.superscriptOffset);
        if ((r.style & kStyleSmallCaps) && r.formatLevel >= 6) m.smallCapsDrop = mul(m.smallCapsDrop, r.superscriptScaleV);
    } else if (r.style & kStyleSubscript) {
        m.baselineShift = mul(m.verticalSize, r.subscriptOffset);
        if ((r.style & kStyleSmallCaps) && r.formatLevel >= 6) m.smallCapsDrop = mul(m.smallCapsDrop, r.subscriptScaleV);
    }
}

void FontCacheEntry::takeKerningTables(Handle family) {
    FontMetrics& m = metrics_;
    m.pairListCount = 0;
    m.firstKernedCode = (record_.documentFlags & kDocFlagKernSpace) ? 32 : 33;
    FontFamilyHeader fh;
    // Kerning pairs of the family record apply from the document's kerning threshold up.
    if (!readAt(family, 0, &fh) || !(record_.documentFlags & kDocFlagAutoKern) ||
        m.nominalSize <= record_.autoKernAbove)
        return;
    if (!oldRoute() || fh.kernTableOffset <= 0) return;
    // From here the family belongs to the entry, even if one of the returns below leaves it
    // without pairs. The constructor compares the two handles to know this.
    m.kerningData = family;
    // An exact match on style bits 0, 1, 3 and 4 is sought first; an entry for bits 0 and 1 alone
    // is the substitute.
    styleMask_ = 0x1B;
    int16_t entries = -1;
    if (!readAt(family, fh.kernTableOffset, &entries) || entries < 0) return;
    int64_t at = fh.kernTableOffset + 2, chosen = -1;
    int32_t want = record_.style & styleMask_;
    // Entries vary in length, so each must be read to find the next: 100 pairs take 404 bytes. An
    // entry that runs past the handle ends the search with no pairs, even if a substitute had been
    // found.
    for (int i = 0; i <= entries; ++i) {
        int16_t style = 0, count = 0;
        if (!readAt(family, at, &style) || !readAt(family, at + 2, &count) || count < 0) return;
        if (at + 4 + int64_t(count) * 4 > HandleSize(family)) return;
        if (style == want) {
            chosen = at;
            break;
        }
        if (style == (record_.style & 3)) chosen = at;
        at += 4 + int64_t(count) * 4;
    }
    if (chosen < 0) return;
    int16_t count = 0;
    readAt(family, chosen + 2, &count);
    m.pairListCount = uint16_t(count);
    m.pairListOffset = int32_t(chosen + 4);
    uint8_t current = 0;
    const uint8_t* pairs = *family + m.pairListOffset;
    // Indexes start at 1, so 0 means no pairs, and pairCount_ counts the pairs of a run after its
    // first. With the first characters A A T A, A gets index 1 and, on its return, the top bit,
    // which means search to the end of the list; T gets index 3.
    for (int i = 0; i < count; ++i) {
        uint8_t first = pairs[4 * i];
        if (first == current) {
            ++pairCount_[first];
            continue;
        }
        if (pairIndex_[first])
            pairIndex_[first] |= 0x8000;
        else
            pairIndex_[first] = uint16_t(i + 1 > 0x7FFF ? 0xFFFF : i + 1);
        current = first;
    }
    // The last run has no later one to end it, so it too is searched to the end.
    if (current) pairIndex_[current] |= 0x8000;
    // Clearing the index turns off kerning after character 0 and, unless the document kerns
    // spaces, after the space.
    pairIndex_[0] = 0;
    if (!(record_.documentFlags & kDocFlagKernSpace)) pairIndex_[32] = 0;
}

// Asks the font object itself rather than this class's glyphOfCharacter, whose extra glyph ids
// mean nothing to the object. A code the font lacks therefore measures as glyph 0, plus
// advanceAdd_.
Fixed FontCacheEntry::objectAdvance(uint32_t code) const {
    if (code < 256 && objectWidthKnown_[code]) return objectWidths_[code];
    Fixed w = fontObject_->advanceWidth(fontObject_->glyphOfCharacter(code)) + advanceAdd_;
    if (code < 256) {
        objectWidths_[code] = w;
        objectWidthKnown_[code] = true;
    }
    return w;
}

void FontCacheEntry::takeSpecialSpaces() {
    const FontStyleRecord& r = record_;
    FontMetrics& m = metrics_;
    Fixed space, zero, dot;
    if (!oldRoute()) {
        space = objectAdvance(' ');
        zero = objectAdvance('0');
        dot = objectAdvance('.');
    } else {
        space = widths_[32];
        zero = widths_[48];
        dot = widths_[46];
    }
    m.spaceWidth = space;
    m.enBasis = zero;
    // With the flag, the en is half the size instead of the width of the zero: 6 at size 12, or 3
    // with a horizontal scale of 0.5.
    if (r.halfSizeEnSpaceFlag)
        m.enBasis = ((r.scale != kOne && !r.scaleIsVertical) ? mul(r.size, r.scale) : r.size) / 2;
    if (!oldRoute()) {
        enSpace_ = m.enBasis;
        flexSpace_ = mul(m.enBasis, r.flexSpaceWidth);
        punctuationSpace_ = dot;
    } else {
        // The bits choose the font's own characters 160, 15 and 16 over derived widths. The em
        // below is twice the en, so bits 1 and 2 alter it and its fractions as well.
        enSpace_ = (m.specialSpaces & 3) ? widths_[160] : m.enBasis;
        flexSpace_ = (m.specialSpaces & 8) ? widths_[15] : mul(m.enBasis, r.flexSpaceWidth);
        punctuationSpace_ = (m.specialSpaces & 4) ? widths_[16] : dot;
    }
    emSpace_ = 2 * enSpace_;
}

bool FontCacheEntry::byteCode(uint32_t code, uint8_t* out) const {
    if (code < 0x80) {
        *out = uint8_t(code);
        return true;
    }
    return windowsCharOfCodePoint(code, out);
}


// The font's own glyph comes first. A font of 500 glyphs without U+2003 answers 505, that is 500 +
// position 5; other missing codes stay 0.
uint16_t FontCacheEntry::glyphOfCharacter(uint32_t code) const {
    const uint16_t glyph = fontObject_->glyphOfCharacter(code);
    if (glyph || !extraCodes_) return glyph;
    const int32_t position = positionInSpecialTable(code);
    return position < 0 ? glyph : uint16_t(fontObject_->glyphCount() + position);
}

int32_t FontCacheEntry::characterOfGlyph(uint16_t glyph) const {
    if (isExtraGlyph(glyph)) return int32_t(kSpecialCodes[glyph - fontObject_->glyphCount()]);
    return fontObject_->characterOfGlyph(glyph);
}

int32_t FontCacheEntry::specialCodePosition(uint32_t code) const {
    return extraCodes_ ? positionInSpecialTable(code) : -1;
}

// characterWidth sends U+00A0, U+200B and U+202F back here when the font lacks them, so these
// three need their own cases or the two methods would call each other without end. The remaining
// codes are answered by its first switch. position must be 0 to 15.
Fixed FontCacheEntry::extraGlyphWidth(int32_t position) const {
    switch (kSpecialCodes[position]) {
        case 0x00A0: return metrics_.spaceWidth;
        case 0x200B: return 0;
        case 0x202F: return emSpace_ / 8;  // narrow as a thin space
        default: return characterWidth(kSpecialCodes[position]);
    }
}

bool FontCacheEntry::hasGlyph(uint16_t glyph) const { return glyph < fontObject_->glyphCount() || isExtraGlyph(glyph); }

// All 16 ids are reserved even when the font has some of the codes: 500 to 515 for a font of 500
// glyphs.
bool FontCacheEntry::isExtraGlyph(uint16_t glyph) const {
    return extraCodes_ && glyph >= fontObject_->glyphCount() && glyph < fontObject_->glyphCount() + 16;
}

Fixed FontCacheEntry::glyphWidth(uint16_t glyph) const {
    // Extra glyphs have to be caught first, as the font object has no such ids. The old route then
    // goes back from glyph to character to byte, so that the family or port widths apply.
    if (isExtraGlyph(glyph)) return extraGlyphWidth(glyph - fontObject_->glyphCount());
    if (oldRoute()) {
        int32_t c = characterOfGlyph(glyph);
        uint8_t b;
        if (c >= 0 && byteCode(uint32_t(c), &b)) return widths_[b];
    }
    return fontObject_->advanceWidth(glyph) + advanceAdd_;
}

// The fixed spaces are answered first, so the computed width wins even when the font has a glyph
// for them. With an em of 12, U+2004 is 4, U+2005 is 3, U+2006 is 2, U+2009 is 1.5 and U+200A is
// 0.5.
Fixed FontCacheEntry::characterWidth(uint32_t code) const {
    switch (code) {
        case 15: return flexSpace_;
        case 16: return punctuationSpace_;
        case 0x2000: case 0x2002: return enSpace_;
        case 0x2001: case 0x2003: return emSpace_;
        case 0x2004: return emSpace_ / 3;
        case 0x2005: return emSpace_ / 4;
        case 0x2006: return emSpace_ / 6;
        case 0x2007: case 0x2008: return punctuationSpace_;
        case 0x2009: return emSpace_ / 8;
        case 0x200A: return emSpace_ / 24;
        default: break;
    }
    if (oldRoute()) {
        // 63 is the question mark, which also serves here as the sign of a code with no byte. It
        // is believed only when the code itself is 63; other codes that end up as 63 are measured
        // by the font object below.
        uint8_t b = 63;
        if (!byteCode(code, &b)) b = 63;
        if (code == 63 || b != 63) return widths_[b];
    }
    // A code of the special table that the font lacks measures as its extra glyph.
    if (const int32_t position = specialCodePosition(code); position >= 0 && !fontObject_->glyphOfCharacter(code))
        return extraGlyphWidth(position);
    if (zeroWidthCharacter(code)) return 0;
    return objectAdvance(code);
}

// True means that something is missing, not success. The whole array is filled either way, with 0
// for the missing ones; U+FFFD without a glyph is not counted.
bool FontCacheEntry::glyphsOfCharacters(const uint32_t* codes, int32_t count, uint16_t* glyphs) const {
    bool missing = false;
    for (int32_t i = 0; i < count; ++i) {
        glyphs[i] = glyphOfCharacter(codes[i]);
        if (!glyphs[i] && codes[i] != 0xFFFD) missing = true;
    }
    return missing;
}

bool FontCacheEntry::charactersOfGlyphs(const uint16_t* glyphs, int32_t count, int32_t* codes) const {
    bool missing = false;
    for (int32_t i = 0; i < count; ++i) {
        codes[i] = characterOfGlyph(glyphs[i]);
        // Glyph 0 is not counted as missing, whatever character it gives.
        if (glyphs[i] && codes[i] == -3) missing = true;
    }
    return missing;
}

bool FontCacheEntry::familyPairKerning(uint32_t first, uint32_t second, int32_t* h) const {
    uint8_t a, b;
    // A pairListOffset of 0 means takeKerningTables chose no list. Characters without a byte code
    // cannot be in the list.
    if (!byteCode(first, &a) || !byteCode(second, &b) || !metrics_.pairListOffset) return false;
    uint16_t index = pairIndex_[a];
    if (!index) return false;
    Handle data = metrics_.kerningData;
    int64_t listEnd = metrics_.pairListOffset + int64_t(metrics_.pairListCount) * 4;
    if (!data || data == kNoKerningData || listEnd > HandleSize(data)) return false;
    int32_t start = (index & 0x7FFF) - 1;
    // Without the top bit the search covers just the one run: index 3 with a count of 0 looks at
    // pair 2 alone. With the bit it goes on to the end, since the character's pairs are scattered
    // or in the last run.
    int32_t stop = (index & 0x8000) ? metrics_.pairListCount : std::min<int32_t>(start + pairCount_[a] + 1, metrics_.pairListCount);
    // Each pair is stored as first byte, second byte, value. Read as a little-endian word, A
    // (0x41) and V (0x56) are 0x5641.
    uint16_t key = uint16_t(b << 8 | a);
    const uint8_t* pairs = *data + metrics_.pairListOffset;
    for (int32_t i = start; i < stop; ++i) {
        uint16_t k, v;
        std::memcpy(&k, pairs + 4 * i, 2);
        if (k != key) continue;
        std::memcpy(&v, pairs + 4 * i + 2, 2);
        *h = signMagnitude(v);
        return true;
    }
    return false;
}

bool FontCacheEntry::pairKerning(uint32_t first, uint32_t second, int32_t vertical, Fixed* horizontal,
                                 Fixed* verticalOut, bool useTable) const {
    // The outputs are cleared before any return, so a caller that ignores a false answer adds
    // nothing. first and second are characters on the old route and glyph ids on the new one, as
    // the two space tests show.
    if (horizontal) *horizontal = 0;
    if (verticalOut) *verticalOut = 0;
    if (!kerningOn_) return false;
    if (first == uint32_t(spaceGlyph_) && !oldRoute() && !(record_.documentFlags & kDocFlagKernSpace)) return false;
    if (oldRoute() && first == ' ' && !(record_.documentFlags & kDocFlagKernSpace)) return false;
    int32_t h = 0, v = 0;
    bool found = false;
    if (metrics_.flags & kMetricsModuleKerning) {
        if (hasHandlers(kHookPairKerning)) {
            PairHookBlock block{};
            block.first = int16_t(first);
            block.second = int16_t(second);
            callHookHandlers(kHookTarget, kHookPairKerning, &block, 0, nullptr);
            h = block.horizontal;
            v = block.vertical;
            // Handlers have no other way to report a pair, so two zeros count as not found.
            found = h || v;
        }
    } else if (kerningTable_ && useTable) {
        int16_t a = 0, b = 0;
        found = kerningTable_->find(vertical != 0, uint16_t(first), uint16_t(second), &a, &b);
        h = a;
        v = b;
    }
    // The font's own pairs are used when the kerning table lacks the pair or was not wanted, but
    // never behind the module's answer.
    if (!found && !(metrics_.flags & kMetricsModuleKerning)) {
        if (oldRoute())
            found = familyPairKerning(first, second, &h);
        else
            found = fontObject_->pairKerning(uint16_t(first), uint16_t(second), vertical, &h, &v);
    }
    if (!found) return false;
    if (oldRoute()) {
        // Values are 1/4096 of the size, and the split shift keeps most of the precision: size 12
        // is 786432, >> 11 gives 384, times -256 and >> 1 gives -49152, or -0.75. The new route
        // needs no further scaling, because the size in its object's spec already includes it.
        h = int32_t((int64_t(metrics_.nominalSize >> 11) * h) >> 1);
        if (record_.style & kStyleSuperior) h = mul(h, record_.superiorScaleH);
        if (kernScale_) h = mul(h, kernScale_);
    } else {
        h = int32_t((int64_t(fontObject_->specSizeH() >> 11) * h) >> 1);
    }
    v = int32_t((int64_t(fontObject_->specSizeV() >> 11) * v) >> 1);
    if (horizontal) *horizontal = h;
    if (verticalOut) *verticalOut = v;
    return true;
}
