#include "toolbox/opentype_service.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <optional>

#include "toolbox/font_registry.h"

using registry::FontObject;

namespace {

// Four-character codes keep their first character in the low byte; HarfBuzz's tags in the
// high byte.
hb_tag_t hbTag(FourCharCode code) { return __builtin_bswap32(code); }

// A glyph that no character of the font maps to is handed to the shaper as a code point
// of the private planes 15 and 16, which the shaping font maps back to the glyph. Private
// use characters have no case, no decomposition and no mark class, so they pass through
// shaping as the glyph they carry.
constexpr hb_codepoint_t kCarrierPlane15 = 0xF0000, kCarrierPlane15Last = 0xFFFFD;
constexpr hb_codepoint_t kCarrierPlane16 = 0x100000;
constexpr uint32_t kLastPlane15Glyph = kCarrierPlane15Last - kCarrierPlane15;

hb_codepoint_t carrierOf(uint16_t glyph) {
    return glyph <= kLastPlane15Glyph ? kCarrierPlane15 + glyph : kCarrierPlane16 + (glyph - kLastPlane15Glyph - 1);
}

hb_bool_t carrierNominalGlyph(hb_font_t* font, void*, hb_codepoint_t code, hb_codepoint_t* glyph, void*) {
    if (code >= kCarrierPlane15 && code <= kCarrierPlane15Last) {
        *glyph = code - kCarrierPlane15;
        return true;
    }
    if (code >= kCarrierPlane16 && code < kCarrierPlane16 + 2) {
        *glyph = code - kCarrierPlane16 + kLastPlane15Glyph + 1;
        return true;
    }
    return hb_font_get_nominal_glyph(hb_font_get_parent(font), code, glyph);
}

// The features that HarfBuzz applies to Latin text unless told otherwise; a call applies
// only the features it names, so these are switched off unless named.
constexpr hb_tag_t kDefaultFeatures[] = {
    HB_TAG('a', 'b', 'v', 'm'), HB_TAG('b', 'l', 'w', 'm'), HB_TAG('c', 'c', 'm', 'p'), HB_TAG('l', 'o', 'c', 'l'),
    HB_TAG('m', 'a', 'r', 'k'), HB_TAG('m', 'k', 'm', 'k'), HB_TAG('r', 'l', 'i', 'g'), HB_TAG('c', 'a', 'l', 't'),
    HB_TAG('c', 'l', 'i', 'g'), HB_TAG('c', 'u', 'r', 's'), HB_TAG('d', 'i', 's', 't'), HB_TAG('k', 'e', 'r', 'n'),
    HB_TAG('l', 'i', 'g', 'a'), HB_TAG('r', 'c', 'l', 't'), HB_TAG('f', 'r', 'a', 'c'), HB_TAG('n', 'u', 'm', 'r'),
    HB_TAG('d', 'n', 'o', 'm'), HB_TAG('r', 'a', 'n', 'd'), HB_TAG('t', 'r', 'a', 'k'), HB_TAG('l', 't', 'r', 'a'),
    HB_TAG('l', 't', 'r', 'm'),
};

hb_feature_t featureOf(hb_tag_t tag, uint32_t value, unsigned start = HB_FEATURE_GLOBAL_START,
                       unsigned end = HB_FEATURE_GLOBAL_END) {
    return hb_feature_t{tag, value, start, end};
}

// The defaults switched off, then the features named switched on.
std::vector<hb_feature_t> onlyFeatures(const std::vector<FourCharCode>& features) {
    std::vector<hb_feature_t> out;
    std::vector<hb_tag_t> wanted;
    for (FourCharCode f : features) wanted.push_back(hbTag(f));
    for (hb_tag_t tag : kDefaultFeatures)
        if (std::find(wanted.begin(), wanted.end(), tag) == wanted.end()) out.push_back(featureOf(tag, 0));
    for (hb_tag_t tag : wanted) out.push_back(featureOf(tag, 1));
    return out;
}

// The script, language system and feature indexes of a feature in one table.
bool findFeature(hb_face_t* face, hb_tag_t table, FourCharCode script, FourCharCode language, FourCharCode feature,
                 unsigned* featureIndex) {
    unsigned scriptIndex = 0, languageIndex = HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX;
    if (!hb_ot_layout_table_find_script(face, table, hbTag(script), &scriptIndex) &&
        !hb_ot_layout_table_find_script(face, table, HB_OT_TAG_DEFAULT_SCRIPT, &scriptIndex))
        return false;
    hb_tag_t lang = hbTag(language);
    // 'DFLT' as a language means the script's default language system.
    if (lang != HB_TAG('D', 'F', 'L', 'T') && lang != HB_OT_TAG_DEFAULT_LANGUAGE)
        hb_ot_layout_script_select_language(face, table, scriptIndex, 1, &lang, &languageIndex);
    return hb_ot_layout_language_find_feature(face, table, scriptIndex, languageIndex, hbTag(feature), featureIndex);
}

bool objectHasFeature(const FontObject* font, hb_tag_t table, FourCharCode script, FourCharCode language,
                      FourCharCode feature) {
    unsigned index = 0;
    hb_face_t* face = font ? font->layoutFace() : nullptr;
    return face && findFeature(face, table, script, language, feature, &index);
}

std::vector<unsigned> substitutionLookups(hb_face_t* face, FourCharCode script, FourCharCode language,
                                          FourCharCode feature) {
    std::vector<unsigned> lookups;
    unsigned featureIndex = 0;
    if (!findFeature(face, HB_OT_TAG_GSUB, script, language, feature, &featureIndex)) return lookups;
    unsigned buffer[32];
    for (unsigned start = 0;;) {
        unsigned n = 32;
        unsigned total = hb_ot_layout_feature_get_lookups(face, HB_OT_TAG_GSUB, featureIndex, start, &n, buffer);
        lookups.insert(lookups.end(), buffer, buffer + n);
        start += n;
        if (n == 0 || start >= total) break;
    }
    return lookups;
}

std::vector<uint16_t> glyphAlternates(hb_face_t* face, const std::vector<unsigned>& lookups, uint16_t glyph) {
    std::vector<uint16_t> out;
    for (unsigned lookup : lookups) {
        hb_codepoint_t buffer[32];
        for (unsigned start = 0;;) {
            unsigned n = 32;
            unsigned total = hb_ot_layout_lookup_get_glyph_alternates(face, lookup, glyph, start, &n, buffer);
            for (unsigned i = 0; i < n; ++i)
                if (std::find(out.begin(), out.end(), uint16_t(buffer[i])) == out.end()) out.push_back(uint16_t(buffer[i]));
            start += n;
            if (n == 0 || start >= total) break;
        }
    }
    return out;
}

// The glyphs of a set, ascending.
std::vector<uint16_t> setGlyphs(hb_set_t* set) {
    std::vector<uint16_t> out;
    for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(set, &g);)
        if (g <= 0xFFFF) out.push_back(uint16_t(g));
    return out;
}

// A ligature's components are searched among the lookup's input glyphs, as sequences of
// two to four; no more than this many sequences are tried for one length.
constexpr int32_t kLongestInputSequence = 4;
constexpr int64_t kSequenceBudget = 1 << 16;

// 16.16 points at a size from font units, rounded to nearest like the registry's advances.
Fixed scaledUnits(int64_t units, Fixed size, int32_t upem) {
    int64_t v = units * int64_t(size), e = upem > 0 ? upem : 1000;
    return Fixed(v >= 0 ? (v + e / 2) / e : -((-v + e / 2) / e));
}

bool isWordCharacter(hb_codepoint_t code) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), code)) {
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE:  // a glyph carried without character
            return true;
        default: return false;
    }
}

}  // namespace

struct OpenTypeService::State {
    hb_font_funcs_t* carrierFuncs = nullptr;
};

namespace {

// One call's shaping of a run of glyphs: each glyph goes in as its character (the lowest
// code point that the font maps to it) or as its carrier, with its index as cluster.
class GlyphShaper {
public:
    GlyphShaper(hb_font_funcs_t* funcs, const FontObject* object, const uint16_t* glyphs, int32_t count,
                FourCharCode script, FourCharCode language) {
        hb_face_t* face = object ? object->layoutFace() : nullptr;
        if (!face || !glyphs || count <= 0) return;
        face_ = face;
        hb_font_t* parent = hb_font_create(face);
        const int upem = int(hb_face_get_upem(face));
        hb_font_set_scale(parent, upem, upem);
        font_ = hb_font_create_sub_font(parent);
        hb_font_destroy(parent);
        hb_font_set_funcs(font_, funcs, nullptr, nullptr);
        buffer_ = hb_buffer_create();
        hb_buffer_set_content_type(buffer_, HB_BUFFER_CONTENT_TYPE_UNICODE);
        hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer_, hb_ot_tag_to_script(hbTag(script)));
        hb_buffer_set_language(buffer_, hb_ot_tag_to_language(hbTag(language)));
        hb_buffer_set_cluster_level(buffer_, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_buffer_set_flags(buffer_, hb_buffer_flags_t(HB_BUFFER_FLAG_PRESERVE_DEFAULT_IGNORABLES |
                                                       HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE));
        codes_.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t c = object->characterOfGlyph(glyphs[i]);
            hb_codepoint_t code =
                c > 0 && object->glyphOfCharacter(uint32_t(c)) == glyphs[i] ? hb_codepoint_t(c) : carrierOf(glyphs[i]);
            codes_.push_back(code);
            hb_buffer_add(buffer_, code, unsigned(i));
        }
        count_ = count;
    }
    ~GlyphShaper() {
        if (buffer_) hb_buffer_destroy(buffer_);
        if (font_) hb_font_destroy(font_);
    }
    GlyphShaper(const GlyphShaper&) = delete;
    GlyphShaper& operator=(const GlyphShaper&) = delete;

    bool ready() const { return buffer_ != nullptr; }
    const std::vector<hb_codepoint_t>& codes() const { return codes_; }

    void shape(const std::vector<hb_feature_t>& features) {
        hb_shape(font_, buffer_, features.data(), unsigned(features.size()));
        infos_ = hb_buffer_get_glyph_infos(buffer_, &outCount_);
        positions_ = hb_buffer_get_glyph_positions(buffer_, nullptr);
    }

    // The output glyphs with their sources and component counts. Output glyphs come in
    // cluster order; the glyphs of one cluster stand for the inputs from that cluster to
    // the next one.
    void glyphsOut(std::vector<OpenTypeGlyph>* out) const {
        out->clear();
        for (unsigned j = 0; j < outCount_;) {
            unsigned groupEnd = j + 1;
            while (groupEnd < outCount_ && infos_[groupEnd].cluster == infos_[j].cluster) ++groupEnd;
            const int32_t first = j == 0 ? 0 : int32_t(infos_[j].cluster);
            const int32_t next = groupEnd < outCount_ ? int32_t(infos_[groupEnd].cluster) : count_;
            const int32_t inputs = std::max(next - first, int32_t(1)), outputs = int32_t(groupEnd - j);
            for (int32_t k = 0; k < outputs; ++k) {
                OpenTypeGlyph g;
                g.glyph = uint16_t(infos_[j + unsigned(k)].codepoint);
                if (outputs == inputs) {
                    g.source = first + k;
                } else if (outputs < inputs) {  // a ligature takes the inputs that the rest do not
                    const int32_t extra = inputs - outputs;
                    g.components = uint16_t(k == 0 ? extra + 1 : 1);
                    g.source = k == 0 ? first : first + extra + k;
                } else {  // a one-to-many substitution: the further glyphs stand for nothing
                    g.components = k < inputs ? 1 : 0;
                    g.source = first + std::min(k, inputs - 1);
                }
                out->push_back(g);
            }
            j = groupEnd;
        }
    }

    // The positions' changes, per input glyph, in font units: advance, horizontal and
    // vertical placement. The adjustments of the glyphs of one cluster go to its first input.
    struct Adjustment {
        int32_t advance = 0, placeX = 0, placeY = 0;
    };
    std::vector<Adjustment> adjustments() const {
        std::vector<Adjustment> out(static_cast<size_t>(count_));
        const bool gdefClasses = hb_ot_layout_has_glyph_classes(face_);
        for (unsigned j = 0; j < outCount_; ++j) {
            const hb_codepoint_t glyph = infos_[j].codepoint;
            const unsigned source = std::min(infos_[j].cluster, unsigned(count_ - 1));
            // The shaper gives marks no advance of their own; the composition measured
            // them before and keeps its measure.
            bool mark = gdefClasses ? hb_ot_layout_get_glyph_class(face_, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK
                                    : hb_unicode_general_category(hb_unicode_funcs_get_default(), codes_[source]) ==
                                          HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK;
            const int32_t nominal = mark ? 0 : hb_font_get_glyph_h_advance(font_, glyph);
            Adjustment& a = out[source];
            a.advance += positions_[j].x_advance - nominal;
            a.placeX += positions_[j].x_offset;
            a.placeY += positions_[j].y_offset;
        }
        return out;
    }

    int32_t upem() const { return int32_t(hb_face_get_upem(face_)); }

private:
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
    std::vector<hb_codepoint_t> codes_;
    int32_t count_ = 0;
    hb_glyph_info_t* infos_ = nullptr;
    hb_glyph_position_t* positions_ = nullptr;
    unsigned outCount_ = 0;
};

}  // namespace

OpenTypeService::OpenTypeService() : state_(new State) {
    state_->carrierFuncs = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(state_->carrierFuncs, carrierNominalGlyph, nullptr, nullptr);
    hb_font_funcs_make_immutable(state_->carrierFuncs);
}

OpenTypeService::~OpenTypeService() {
    hb_font_funcs_destroy(state_->carrierFuncs);
    delete state_;
}

bool OpenTypeService::HasSubstitutionTable(const FontObject* font) const {
    hb_face_t* face = font ? font->layoutFace() : nullptr;
    return face && hb_ot_layout_has_substitution(face);
}

bool OpenTypeService::HasPositioningTable(const FontObject* font) const {
    hb_face_t* face = font ? font->layoutFace() : nullptr;
    return face && hb_ot_layout_has_positioning(face);
}

bool OpenTypeService::HasSubstitutionFeature(const FontObject* font, FourCharCode script, FourCharCode language,
                                             FourCharCode feature) const {
    return objectHasFeature(font, HB_OT_TAG_GSUB, script, language, feature);
}

bool OpenTypeService::HasPositioningFeature(const FontObject* font, FourCharCode script, FourCharCode language,
                                            FourCharCode feature) const {
    return objectHasFeature(font, HB_OT_TAG_GPOS, script, language, feature);
}

bool OpenTypeService::HasFeature(const FontObject* font, FourCharCode script, FourCharCode language,
                                 FourCharCode feature) const {
    return HasPositioningFeature(font, script, language, feature) ||
           HasSubstitutionFeature(font, script, language, feature);
}

bool OpenTypeService::ApplySubstitutionFeatures(const FontObject* font, const uint16_t* glyphs, int32_t count,
                                                FourCharCode script, FourCharCode language,
                                                const std::vector<FourCharCode>& features,
                                                std::vector<OpenTypeGlyph>* out) const {
    return substitute(font, glyphs, count, script, language, features, false, out);
}

bool OpenTypeService::ApplyPositionalSubstitution(const FontObject* font, const uint16_t* glyphs, int32_t count,
                                                  FourCharCode script, FourCharCode language,
                                                  const std::vector<FourCharCode>& features,
                                                  std::vector<OpenTypeGlyph>* out) const {
    return substitute(font, glyphs, count, script, language, features, true, out);
}

bool OpenTypeService::substitute(const FontObject* font, const uint16_t* glyphs, int32_t count, FourCharCode script,
                                 FourCharCode language, const std::vector<FourCharCode>& features, bool positional,
                                 std::vector<OpenTypeGlyph>* out) const {
    if (!out) return false;
    out->clear();
    GlyphShaper shaper(state_->carrierFuncs, font, glyphs, count, script, language);
    if (!shaper.ready()) return false;
    std::vector<hb_feature_t> list = onlyFeatures(features);
    // Positional forms: each word (a stretch of letters and marks) gets 'isol' when it is
    // one glyph, else 'init', 'medi' and 'fina' by place.
    const std::vector<hb_codepoint_t>& codes = shaper.codes();
    for (int32_t i = 0; positional && i < count;) {
        if (!isWordCharacter(codes[size_t(i)])) {
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < count && isWordCharacter(codes[size_t(end)])) ++end;
        const unsigned s = unsigned(i), e = unsigned(end);
        if (end - i == 1) {
            list.push_back(featureOf(HB_TAG('i', 's', 'o', 'l'), 1, s, e));
        } else {
            list.push_back(featureOf(HB_TAG('i', 'n', 'i', 't'), 1, s, s + 1));
            if (e - s > 2) list.push_back(featureOf(HB_TAG('m', 'e', 'd', 'i'), 1, s + 1, e - 1));
            list.push_back(featureOf(HB_TAG('f', 'i', 'n', 'a'), 1, e - 1, e));
        }
        i = end;
    }
    shaper.shape(list);
    shaper.glyphsOut(out);
    return true;
}

bool OpenTypeService::ApplyPositioningFeatures(const FontObject* font, const uint16_t* glyphs, int32_t count,
                                               const OpenTypePosition* in, OpenTypePosition* out, FourCharCode script,
                                               FourCharCode language, const std::vector<FourCharCode>& features) const {
    if (!in || !out || count <= 0) return false;
    const std::vector<OpenTypePosition> before(in, in + count);
    std::copy(before.begin(), before.end(), out);
    // Only the features of the positioning table: shaping applies a feature's substitutions
    // too, and those are the substitution phase's.
    std::vector<FourCharCode> positioning;
    for (FourCharCode f : features)
        if (HasPositioningFeature(font, script, language, f)) positioning.push_back(f);
    if (positioning.empty()) return false;
    GlyphShaper shaper(state_->carrierFuncs, font, glyphs, count, script, language);
    if (!shaper.ready()) return false;
    shaper.shape(onlyFeatures(positioning));
    const auto adjustments = shaper.adjustments();
    const Fixed sizeH = font->specSizeH(), sizeV = font->specSizeV();
    const int32_t upem = shaper.upem();
    for (int32_t i = 0; i < count; ++i) {
        const auto& a = adjustments[size_t(i)];
        out[i].advance += scaledUnits(a.advance, sizeH, upem);
        out[i].offset -= scaledUnits(a.placeY, sizeV, upem);
        // A glyph placed to the side moves the pen before it, and the pen after it back.
        if (a.placeX && i > 0) {
            const Fixed dx = scaledUnits(a.placeX, sizeH, upem);
            out[i - 1].advance += dx;
            out[i].advance -= dx;
        }
    }
    return !std::equal(before.begin(), before.end(), out);
}

std::vector<uint16_t> OpenTypeService::ApplySingleFeature(const FontObject* font, const uint16_t* glyphs,
                                                          int32_t count, FourCharCode script, FourCharCode language,
                                                          FourCharCode feature) const {
    std::vector<OpenTypeGlyph> shaped;
    if (!ApplySubstitutionFeatures(font, glyphs, count, script, language, {feature}, &shaped)) return {};
    std::vector<uint16_t> out;
    for (const OpenTypeGlyph& g : shaped) out.push_back(g.glyph);
    return std::equal(out.begin(), out.end(), glyphs, glyphs + count) ? std::vector<uint16_t>{} : out;
}

std::vector<std::vector<uint16_t>> OpenTypeService::FeatureAlternates(const FontObject* font, const uint16_t* glyphs,
                                                                      int32_t count, FourCharCode script,
                                                                      FourCharCode language,
                                                                      FourCharCode feature) const {
    if (!glyphs || count <= 0) return {};
    std::vector<std::vector<uint16_t>> ring{std::vector<uint16_t>(glyphs, glyphs + count)};
    hb_face_t* face = font ? font->layoutFace() : nullptr;
    if (!face) return ring;
    // One glyph: the alternates that the feature's lookups offer for it, in lookup order.
    if (count == 1)
        for (uint16_t g : glyphAlternates(face, substitutionLookups(face, script, language, feature), glyphs[0]))
            if (g != glyphs[0]) ring.push_back({g});
    // Several glyphs, or lookups of other kinds (ligatures, single substitutions): what the
    // feature makes of the glyphs.
    if (ring.size() == 1) {
        std::vector<uint16_t> result = ApplySingleFeature(font, glyphs, count, script, language, feature);
        if (!result.empty()) ring.push_back(std::move(result));
    }
    return ring;
}

bool OpenTypeService::FindFeatureInput(const FontObject* font, FourCharCode script, FourCharCode language,
                                       FourCharCode feature, uint16_t glyph, OpenTypeFeatureInput* out) const {
    hb_face_t* face = font ? font->layoutFace() : nullptr;
    if (!face || !out) return false;
    // What switching the feature on makes of the glyphs: the check that a candidate input
    // really gives the glyph, whatever kind of lookup offered it.
    auto gives = [&](const std::vector<uint16_t>& input) {
        const std::vector<uint16_t> result =
            ApplySingleFeature(font, input.data(), int32_t(input.size()), script, language, feature);
        return result.size() == 1 && result[0] == glyph;
    };
    std::optional<OpenTypeFeatureInput> alternate;
    for (unsigned lookup : substitutionLookups(face, script, language, feature)) {
        hb_set_t* input = hb_set_create();
        hb_set_t* output = hb_set_create();
        hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GSUB, lookup, nullptr, input, nullptr, output);
        const bool offers = hb_set_has(output, glyph);
        const std::vector<uint16_t> inputs = setGlyphs(input);
        hb_set_destroy(input);
        hb_set_destroy(output);
        if (!offers) continue;
        for (uint16_t g : inputs) {
            const hb_codepoint_t one = g;
            if (!hb_ot_layout_lookup_would_substitute(face, lookup, &one, 1, true)) continue;
            if (gives({g})) {
                *out = {{g}, 0};
                return true;
            }
            if (alternate) continue;
            const std::vector<uint16_t> ring = glyphAlternates(face, {lookup}, g);
            const auto at = std::find(ring.begin(), ring.end(), glyph);
            if (at != ring.end()) alternate = OpenTypeFeatureInput{{g}, int32_t(at - ring.begin()) + 1};
        }
        // Ligatures: sequences of the lookup's input glyphs that it would join.
        const int64_t n = int64_t(inputs.size());
        std::vector<size_t> index;
        std::vector<hb_codepoint_t> sequence;
        for (int32_t length = 2; length <= kLongestInputSequence && n > 0; ++length) {
            int64_t total = 1;
            for (int32_t i = 0; i < length && total <= kSequenceBudget; ++i) total *= n;
            if (total > kSequenceBudget) break;
            index.assign(size_t(length), 0);
            sequence.assign(size_t(length), 0);
            for (int64_t k = 0; k < total; ++k) {
                for (int32_t i = 0; i < length; ++i) sequence[size_t(i)] = inputs[index[size_t(i)]];
                if (hb_ot_layout_lookup_would_substitute(face, lookup, sequence.data(), unsigned(length), true)) {
                    std::vector<uint16_t> candidate(sequence.begin(), sequence.end());
                    if (gives(candidate)) {
                        *out = {std::move(candidate), 0};
                        return true;
                    }
                }
                // The next sequence, the last glyph counting fastest.
                for (int32_t i = length - 1; i >= 0 && ++index[size_t(i)] == inputs.size(); --i) index[size_t(i)] = 0;
            }
        }
    }
    if (!alternate) return false;
    *out = *alternate;
    return true;
}

OpenTypeService& GetTypeService() {
    static OpenTypeService service;
    return service;
}
