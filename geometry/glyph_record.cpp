/*
 * Turns one composed character into shapes, from the glyph's contours to the finished outline,
 * shadow and rules in page coordinates. Glyph contours come from the installed outline source and
 * are scaled in scaledGlyphOutline. The metric setters store the tops, thicknesses and lengths of
 * the rules in the record, and the shape functions read them from there, so metrics have to be set
 * before a shape with rules is asked for. Shapes change hands by ownership, which ShapeHold tracks
 * inside the functions and gives up on return.
 */
#include "geometry/glyph_record.h"

#include <algorithm>
#include <new>

#include "geometry/path_conversion.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_normalise.h"
#include "geometry/shape_transform.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/path_object.h"

namespace {

// Answers 0 units per em and 0 glyphs, so glyphOutlineSource has something to refer to when
// nothing is installed.
GlyphOutlineSource noFonts;
GlyphOutlineSource* installed = nullptr;

// Divisor for the glyph shadow: it moves by a twentieth of the scaled size, so 24 points at scale
// 1.0 give 1.2 points.
constexpr Fixed kTwenty = 20 * kFixedOne;

// Owns a shape until it is handed out.
class ShapeHold {
public:
    explicit ShapeHold(ShapeHandle s = nullptr) : s_(s) {}
    ~ShapeHold() { disposeHandleRef(&s_); }
    ShapeHold(const ShapeHold&) = delete;
    ShapeHold& operator=(const ShapeHold&) = delete;
    ShapeHandle get() const { return s_; }
    ShapeHandle release() {
        ShapeHandle s = s_;
        s_ = nullptr;
        return s;
    }
    // The held shape is disposed before s is stored, so s must not be the shape already held; call
    // release first when passing it through another function.
    void reset(ShapeHandle s) {
        disposeHandleRef(&s_);
        s_ = s;
    }

private:
    ShapeHandle s_;
};

ShapeHandle copyOf(ShapeHandle s) {
    if (!s || !*s) return nullptr;
    ShapeHandle copy = newEmptyShape();
    if (copy) copyShapeData(s, copy);
    return copy;
}

// a united with b (kept in a); b is consumed.
void uniteInto(ShapeHold& a, ShapeHandle b) {
    // Held at once, so b is freed on the early returns too. When a is still empty, b itself moves
    // into a and no union is computed.
    ShapeHold part(b);
    if (!part.get()) return;
    if (!a.get()) {
        a.reset(part.release());
        return;
    }
    unionShapes(a.get(), part.get(), a.get());
}

// The rule and, when asked, its shadow: joined with the rule (both wanted) or only the
// part of the shadow the rule leaves visible.
ShapeHandle ruleWithShadow(ShapeHandle rule, bool shadow, bool withRule, Fixed dh, Fixed dv) {
    if (!rule || !shadow) return rule;
    // Takes over the rule, so it is disposed on leaving when just its shadow is answered.
    ShapeHold kept(rule);
    ShapeHold copy(copyOf(rule));
    if (!copy.get()) return kept.release();
    offsetShape(copy.get(), dh, dv);
    if (withRule) {
        unionShapes(kept.get(), copy.get(), kept.get());
        return kept.release();
    }
    // The copy loses the area the rule covers, which leaves the strip of shadow that sticks out
    // beside it.
    subtractShapes(copy.get(), kept.get(), copy.get());
    return copy.release();
}

// The glyph's outline made into a shape at the sizes; null when the font cannot be had, an
// empty shape for a glyph without contours. The design units are scaled while they are
// still doubles: a size over the units per em as a 16.16 factor would lose up to a
// sixth of a percent of the size.
ShapeHandle scaledGlyphOutline(const GlyphFont& font, uint16_t glyph) {
    PathObject* path = PathObjectNew(1);
    if (!path) return nullptr;
    const int32_t unitsPerEm = glyphOutlineSource().appendGlyphOutline(font, glyph, path);
    ShapeHandle shape = nullptr;
    if (unitsPerEm > 0) {
        DoubleMatrix m;
        // The sizes are 16.16, hence the division by 65536. At 12 points and 2048 units per em, a
        // contour 1024 units high becomes 6 points high.
        m.a = font.hSize / 65536.0 / unitsPerEm;
        m.d = font.vSize / 65536.0 / unitsPerEm;
        path->transform(&m);
        shape = pathToShape(path);
        if (!shape) shape = newEmptyShape();
    }
    ShapeDispose(path);
    return shape;
}

GlyphFont fontOf(const GlyphRecord& r) { return {r.font, r.style, r.hSize, r.vSize}; }

}  // namespace

GlyphOutlineSource& glyphOutlineSource() { return installed ? *installed : noFonts; }
GlyphOutlineSource* installedGlyphOutlineSource() { return installed; }

GlyphOutlineSource* setGlyphOutlineSource(GlyphOutlineSource* source) {
    GlyphOutlineSource* previous = installed;
    installed = source;
    return previous;
}

void resetGlyphRecord(GlyphRecord* r, int32_t font, int32_t style, Fixed size) {
    if (!r) return;
    // Has to come before the record is overwritten, or the handle of the owned shape would be
    // lost.
    disposeHandleRef(&r->anchoredShape);
    *r = GlyphRecord{};
    r->font = font;
    r->style = style;
    r->hSize = r->vSize = size;
    identityMatrix(&r->glyphMatrix);
    identityMatrix(&r->placement);
}

GlyphRecord* makeGlyphRecord(int32_t font, int32_t style, Fixed size) {
    // The braces matter: resetGlyphRecord reads anchoredShape to dispose it, so the field must not
    // hold leftover memory.
    auto* r = new (std::nothrow) GlyphRecord{};
    resetGlyphRecord(r, font, style, size);
    return r;
}

void deleteGlyphRecord(GlyphRecord* r) {
    if (!r) return;
    disposeHandleRef(&r->anchoredShape);
    delete r;
}

// The two underline styles stop at different characters. A space (0x0004) keeps the plain
// underline but breaks the word underline, while line ends and control characters carry neither.
bool hasUnderlineStyle(const GlyphRecord& r) {
    const int32_t flags = r.lineEntry[1];
    return ((r.style & kGlyphStyleWordUnderline) && !entryHasNoOutline(flags)) ||
           ((r.style & kGlyphStyleUnderline) && !(flags & kEntryNoRules));
}

bool hasStrikeStyle(const GlyphRecord& r) { return (r.style & kGlyphStyleStrike) && !(r.lineEntry[1] & kEntryNoRules); }

void setUnderlineMetrics(GlyphRecord* r, const TextRuleSettings& rules, Fixed length, Fixed f) {
    // Dividing by f takes the small-caps reduction out of the measure: a vSize of 9 with scale 1.0
    // and f 0.75 gives 12, so rules match those of full-size text. f must not be 0.
    const Fixed a = FixedMulDiv(r->vSize, r->glyphMatrix.d, f);
    Fixed thickness, offset;
    if (rules.underlineFlags & kRulesAutomatic) {
        thickness = FixedMultiply(a, FixedDivide(kFixedOne, 15 * kFixedOne));
        offset = FixedMultiply(a, FixedDivide(kFixedOne, 10 * kFixedOne));
    } else if (rules.underlineFlags & kRulesAbsoluteUnderline) {
        thickness = rules.underlineThickness;
        offset = rules.underlineOffset;
    } else {
        thickness = FixedMultiply(a, rules.underlineThickness);
        offset = FixedMultiply(a, rules.underlineOffset);
    }
    // Both limits are one point. For a measure of 12 the automatic thickness of 0.8 is raised to
    // 1, and the offset of 1.2 less half the thickness gives 0.7, also raised to 1. For 30 the
    // thickness is about 2 and the top lies about 2 below ty.
    thickness = std::max(thickness, kFixedOne);
    r->underlineTop = r->glyphMatrix.ty + std::max(offset - thickness / 2, kFixedOne);
    r->underlineThickness = thickness;
    r->underlineLength = length;
}

int32_t strikeLineBands(const TextRuleSettings& rules, Fixed b, Fixed y, RuleBand bands[2]) {
    // The automatic switch for strike lines is read from the underline flags; strikeFlags just say
    // which thicknesses are absolute.
    const bool automatic = rules.underlineFlags & kRulesAutomatic;
    const Fixed position = automatic ? 0x5555 : rules.strikePosition;
    const Fixed position2 = automatic ? 0 : rules.strikePosition2;
    const Fixed thickness = automatic                                         ? kFixedOne
                            : (rules.strikeFlags & kStrikeAbsoluteThickness) ? rules.strikeThickness
                                                                             : FixedMultiply(b, rules.strikeThickness);
    // The position gives the middle of the line and y grows downward. With automatic rules, b = 9
    // and y = 0, the middle is about 3 above the baseline, so the band runs from about -3.5 to
    // -2.5.
    bands[0] = {y - thickness / 2 - FixedMultiply(b, position), thickness};
    // bands[1] is left untouched here, so callers must go by the returned count.
    if (position2 <= 0) return 1;
    const Fixed thickness2 = (rules.strikeFlags & kStrikeAbsoluteThickness2) ? rules.strikeThickness2
                                                                            : FixedMultiply(b, rules.strikeThickness2);
    bands[1] = {y - thickness2 / 2 - FixedMultiply(b, position2), thickness2};
    return 2;
}

void underlineMeasures(const TextRuleSettings& rules, Fixed size, Fixed* offset, Fixed* thickness) {
    // About a tenth and a fifteenth in 16.16: text of 24 points gets an offset near 2.4 and a
    // thickness near 1.6. No one-point minimum is applied here, unlike in setUnderlineMetrics.
    constexpr Fixed kAutomaticOffset = 0x1999, kAutomaticThickness = 0x1111;
    const bool automatic = rules.underlineFlags & kRulesAutomatic;
    const Fixed o = automatic ? kAutomaticOffset : rules.underlineOffset;
    const Fixed t = automatic ? kAutomaticThickness : rules.underlineThickness;
    *offset = !automatic && (rules.underlineFlags & kRulesAbsoluteUnderline) ? o : FixedMultiply(o, size);
    *thickness = !automatic && (rules.underlineFlags & kRulesAbsoluteUnderlineThickness) ? t : FixedMultiply(t, size);
}

void setStrikeMetrics(GlyphRecord* r, const TextRuleSettings& rules, Fixed length, Fixed f) {
    const Fixed a = FixedMulDiv(r->vSize, r->glyphMatrix.d, f);
    RuleBand bands[2];
    // a less a quarter of itself is the strike measure: 12 gives 9.
    const int32_t n = strikeLineBands(rules, a - (a >> 2), r->glyphMatrix.ty, bands);
    r->strikeThickness = bands[0].thickness;
    r->strikeTop = bands[0].top;
    r->strikeLength = length;
    // Cleared first because strikeShape draws a second line whenever its thickness is above 0, and
    // a value from earlier settings would otherwise stay.
    r->strike2Top = r->strike2Thickness = 0;
    if (n > 1) {
        r->strike2Thickness = bands[1].thickness;
        r->strike2Top = bands[1].top;
    }
}

int32_t glyphOutlineShape(const GlyphRecord* r, ShapeHandle* out) {
    ApiCall call;
    if (!r || !out) return 0;
    // An anchored shape wins over the character code and the entry flags.
    if (r->anchoredShape) {
        *out = copyOf(r->anchoredShape);
        return 0;
    }
    // *out is not written on this path, so the caller sets it to null beforehand, as
    // glyphRecordShape does.
    if (entryHasNoOutline(r->lineEntry[1])) return 0;
    *out = scaledGlyphOutline(fontOf(*r), r->charCode);
    return 0;
}

ShapeHandle glyphOutlineFor(uint16_t glyph, const GlyphFontSize& font) {
    return scaledGlyphOutline({font.font, font.style, font.size, font.size}, glyph);
}

bool glyphInFont(const GlyphRecord* r) {
    return r && int32_t(r->charCode) < glyphOutlineSource().glyphCount(fontOf(*r));
}

ShapeHandle underlineShape(const GlyphRecord* r) {
    if (!r || r->underlineThickness <= 0) return nullptr;
    // The rectangle is given as top, left, bottom, right: top 2, thickness 2 and length 50 make
    // {2, 0, 4, 50}.
    return newRectShape({r->underlineTop, 0, r->underlineTop + r->underlineThickness, r->underlineLength});
}

ShapeHandle strikeShape(const GlyphRecord* r) {
    if (!r || r->strikeThickness <= 0) return nullptr;
    ShapeHold rule(newRectShape({r->strikeTop, 0, r->strikeTop + r->strikeThickness, r->strikeLength}));
    if (rule.get() && r->strike2Thickness > 0)
        uniteInto(rule, newRectShape({r->strike2Top, 0, r->strike2Top + r->strike2Thickness, r->strikeLength}));
    return rule.release();
}

ShapeHandle offsetShapeCopy(const GlyphRecord*, ShapeHandle shape, const Fixed* dh, const Fixed* dv) {
    ShapeHandle copy = copyOf(shape);
    if (copy) offsetShape(copy, dh ? *dh : 0, dv ? *dv : 0);
    return copy;
}

ShapeHandle anchoredShapeCopy(const GlyphRecord* r) { return r ? copyOf(r->anchoredShape) : nullptr; }

int32_t glyphRecordShape(const GlyphRecord* r, ShapeHandle* out, int16_t flags) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!r || !out) return 0;
    if (flags < 1 || flags > kGlyphShapeAll) return paramErr;
    const bool shadowStyle = r->style & kGlyphStyleShadow;
    ShapeHold result;
    // The shadow is derived from the outline, so the outline is built even when the shadow alone
    // is wanted.
    if ((flags & kGlyphShapeOutline) || ((flags & kGlyphShapeShadow) && shadowStyle)) {
        ShapeHandle outline = nullptr;
        glyphOutlineShape(r, &outline);
        result.reset(outline);
    }
    if (result.get()) {
        // Applied before the shadow is made, so the shadow distance is not scaled by this matrix;
        // dh and dv include its a and d instead.
        transformShape(result.get(), &r->glyphMatrix);
        if (!isShapeSimple(result.get())) {
            // normaliseShape gets the handle by address, so the hold lets go of it and then takes
            // back whatever s contains afterwards.
            ShapeHandle s = result.release();
            normaliseShape({&s, 0, 0, 1});
            result.reset(s);
        }
        if ((flags & kGlyphShapeShadow) && shadowStyle && !r->anchoredShape) {
            const Fixed dh = FixedMulDiv(r->hSize, r->glyphMatrix.a, kTwenty);
            const Fixed dv = FixedMulDiv(r->vSize, r->glyphMatrix.d, kTwenty);
            result.reset(ruleWithShadow(result.release(), true, flags & kGlyphShapeOutline, dh, dv));
        }
    }
    // Rules depend on the request and on a stored thickness above 0. hasUnderlineStyle and
    // hasStrikeStyle are not consulted here, so a thickness of 0 is how a record says it has no
    // rule.
    if ((flags & (kGlyphShapeUnderline | kGlyphShapeUnderlineShadow)) && r->underlineThickness > 0) {
        const Fixed half = r->underlineThickness / 2;
        uniteInto(result, ruleWithShadow(underlineShape(r), (flags & kGlyphShapeUnderlineShadow) && shadowStyle,
                                         flags & kGlyphShapeUnderline, half, half));
    }
    if ((flags & kGlyphShapeStrike) && r->strikeThickness > 0) uniteInto(result, strikeShape(r));
    if (result.get()) {
        // Outline and rules are united by now and move as one. The origin is added before
        // placement, so placement acts on the shifted coordinates.
        offsetShape(result.get(), r->origin.h, r->origin.v);
        transformShape(result.get(), &r->placement);
    }
    *out = result.release();
    return 0;
}
