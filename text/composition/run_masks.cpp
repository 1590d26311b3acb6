/*
 * Compares neighbouring character runs after blanking out the attributes a composition state
 * ignores, so that a walk can take several runs as one stretch. A walker is made by picking one of
 * the shared masks for a state. Extending it reads each run into a private copy, writes the mask's
 * neutral values over that copy and compares the bytes with the first run's. Masks that depend on
 * the font ask the OpenType service which features count before the copy is changed. The story's
 * own records are only read.
 */
#include "text/composition/run_masks.h"

#include <algorithm>
#include <cstring>

#include "fonts/font_reference.h"
#include "fonts/font_service.h"
#include "text/composition/composition_job.h"
#include "text/composition/opentype_features.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "toolbox/opentype_service.h"

namespace {

// Bit 0 of the byte at 14 says which of the two scales (bytes 8 to 11) is vertical.
constexpr uint16_t kScaleIsVerticalBit = 0x0001;

// The mask of the substitution state asks the substitution table, that of the
// positioning state the positioning table.
using FeatureTest = bool (OpenTypeService::*)(const registry::FontObject*, FourCharCode, FourCharCode,
                                               FourCharCode) const;
// Features are passed to the base as 0 because neutralFeatures is overridden to work them out from
// the font, so featureSet plays no part here. The member pointer is the one difference between
// masks E and F.
class ServiceCheckedMask : public FeatureCheckedMask {
public:
    ServiceCheckedMask(std::initializer_list<int32_t> codes, uint16_t style, FeatureTest test)
        : FeatureCheckedMask(codes, style, 0), test_(test) {}
    bool featureQuery(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                      FourCharCode feature) const override {
        return (GetTypeService().*test_)(font, script, language, feature);
    }

private:
    FeatureTest test_;
};

// The offset counts bytes from the start of the block, so these writers depend on the layout of
// StyleCharacterAttributes. memcpy lets them write at any offset without regard to alignment or to
// the field's declared type.
void put16(StyleCharacterAttributes* b, size_t at, uint16_t v) { std::memcpy(reinterpret_cast<uint8_t*>(b) + at, &v, 2); }
void put32(StyleCharacterAttributes* b, size_t at, uint32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(b) + at, &v, 4); }
void put8(StyleCharacterAttributes* b, size_t at, uint8_t v) { reinterpret_cast<uint8_t*>(b)[at] = v; }

// A run's block and value as the walker compares them.
struct MaskedRun {
    StyleCharacterAttributes block{};
    uint16_t value = 0;
    int32_t length = 0;
    // The length stays out of the comparison, as runs of different lengths may still join. The
    // whole block is compared, so a difference in any byte the mask leaves alone separates two
    // runs.
    bool operator==(const MaskedRun& o) const {
        return std::memcmp(&block, &o.block, sizeof block) == 0 && value == o.value;
    }
};

// Fills a neutralised copy of one run. The style id travels beside the block as the value, and
// only code 20 blanks it, so masks without that code keep runs of different styles apart. An index
// out of range, an unreadable format or an empty run gives false, which ends a stretch in
// extendRun.
bool maskedRun(const Story& story, int32_t index, const RunAttributeMask& mask, MaskedRun* out) {
    CharacterFormatRecord record;
    if (index < 0 || index >= story.characterRunCount() || !story.characterFormatOfRun(index, &record)) return false;
    out->block = record.attributes;
    out->value = uint16_t(record.styleId);
    out->length = story.characterRun(index).length;
    neutraliseAttributes(mask, &out->block, &out->value);
    return out->length > 0;
}

}  // namespace

RunAttributeMask::RunAttributeMask(std::initializer_list<int32_t> list, uint16_t style, uint32_t features)
    : styleBits(style), featureSet(features & kOpenTypeFeatureMask) {
    // Codes beyond kMaxCodes are dropped silently, so a longer list would leave its last
    // attributes compared.
    for (int32_t c : list)
        if (count < kMaxCodes) codes[count++] = c;
}

uint32_t RunAttributeMask::neutralFeatures(const StyleCharacterAttributes&) const { return featureSet; }

bool RunAttributeMask::featureQuery(const registry::FontObject*, FourCharCode, FourCharCode, FourCharCode) const {
    return false;
}

uint32_t FeatureCheckedMask::neutralFeatures(const StyleCharacterAttributes& block) const {
    // Forcing on the features the font has would keep apart runs that differ only in
    // one it lacks; the features it lacks are the ones that make no difference.
    StyleCharacterAttributes every = block;
    // All features are switched on in the copy so that the answer covers what the font has, not
    // just what this run enables. If the font has only bits 0 and 2, supported is 0x5 and every
    // other feature bit is neutral. Without a font service supported is 0 and all of them are
    // neutral.
    every.openTypeFeatures = kOpenTypeFeatureMask;
    uint32_t supported = 0;
    supportedFeatureSet(*this, &supported, every);
    return kOpenTypeFeatureMask & ~supported;
}

void supportedFeatureSet(const RunAttributeMask& mask, uint32_t* out, const StyleCharacterAttributes& block) {
    *out = 0;
    // Without a font service no font has a feature; asking would make the service.
    if (!fontServiceExists()) return;
    FontReference font(FontSpec{block.fontNumber, int32_t(block.typeStyle & (kFontStyleBold | kFontStyleItalic)),
                                kFixedOne, kFixedOne});
    const OpenTypeFeatureSet enabled(block.openTypeFeatures);
    OpenTypeFeatureSet supported;
    // A missing font object leaves the set empty. A plain RunAttributeMask gives an empty set too,
    // since its featureQuery answers false.
    for (int32_t bit = 0; bit < kOpenTypeFeatureCount; ++bit)
        if (enabled.test(bit) && font.fontObject() &&
            mask.featureQuery(font.fontObject(), kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, openTypeFeatureTag(bit)))
            supported.set(bit);
    *out = supported.bits();
}

void neutraliseAttributes(const RunAttributeMask& mask, StyleCharacterAttributes* b, uint16_t* value) {
    // Must come before the loop: a font-checked mask picks the font from the block's type style,
    // which code 2 alters, and masks E and F list 2 ahead of 27.
    const uint32_t features = mask.neutralFeatures(*b);
    const bool scaleVertical = (b->charFlags & kScaleIsVerticalBit) != 0;
    for (uint16_t i = 0; i < mask.count; ++i) {
        switch (mask.codes[size_t(i)]) {
            case 1: put16(b, 0, 0xFFFF); break;
            case 2: b->typeStyle = uint16_t(b->typeStyle | mask.styleBits); break;
            case 3: put32(b, 4, 0x80000000u); break;
            // Codes 4 and 13 share the scale at byte 8, and the direction bit decides which of
            // them acts. A mask with both, such as F, blanks the scale either way, yet the
            // direction bit itself is still compared.
            case 4: if (!scaleVertical) put32(b, 8, 0x80000000u); break;
            case 5: put16(b, 72, 0xFFFC); break;
            // Clears one flag and sets two, whatever they were: 0x11 becomes 0x0D, and so does
            // 0x05.
            case 6: b->charFlags = uint16_t((b->charFlags & ~0x10u) | 0x0Cu); break;
            case 7: put32(b, 64, 0x80000000u); break;
            case 8: put32(b, 16, 0x80000000u); break;
            case 9: put32(b, 20, 0x80000000u); break;
            case 10: put32(b, 24, 0x80000000u); break;
            case 11: put32(b, 28, 0xFFFFFFFFu); break;
            case 12: put32(b, 32, 0xFFFFFFFFu); break;
            case 13: if (scaleVertical) put32(b, 8, 0x80000000u); break;
            case 19: put8(b, 38, 0xFF); break;
            case 20: *value = 0xFFFF; break;
            case 21: put16(b, 48, 0xFFFF); break;
            case 25: put32(b, 68, 0x80000000u); break;
            case 26: put8(b, 37, 0xFF); break;
            case 27: b->openTypeFeatures = b->openTypeFeatures | features; break;
            case 28: b->charFlags2 = uint16_t(b->charFlags2 | 0x03u); break;
            case 29: put16(b, 74, 0xFFFF); break;
            default: break;  // codes 14 to 18 and 22 to 24 change nothing
        }
    }
}

// The set is never deleted, so the mask pointers held by walkers stay valid until exit.
RunMaskSet& runMaskSet() {
    static RunMaskSet* set = [] {
        auto* s = new RunMaskSet;
        constexpr uint32_t all = kOpenTypeFeatureMask;
        s->masks[kRunMaskA] = std::make_unique<RunAttributeMask>(std::initializer_list<int32_t>{26, 2, 19, 12, 6, 11, 21}, 0x80, 0);
        s->masks[kRunMaskB] = std::make_unique<RunAttributeMask>(
            std::initializer_list<int32_t>{8, 9, 26, 19, 5, 7, 11, 12, 21, 2, 25, 6, 27, 20, 28, 29}, 0x1284, all);
        // C and D hold the same codes in a different order, which has no effect as no two of them
        // write the same bits. They differ in the style bits: C also forces 0x1014, so a
        // difference there splits a stretch under D but not under C.
        s->masks[kRunMaskC] = std::make_unique<RunAttributeMask>(
            std::initializer_list<int32_t>{5, 7, 11, 8, 9, 12, 26, 19, 21, 25, 6, 10, 2, 20, 28, 29}, 0x1694, 0);
        s->masks[kRunMaskD] = std::make_unique<RunAttributeMask>(
            std::initializer_list<int32_t>{5, 7, 11, 8, 9, 12, 26, 19, 21, 10, 25, 6, 2, 20, 28, 29}, 0x680, 0);
        s->masks[kRunMaskE] = std::make_unique<ServiceCheckedMask>(std::initializer_list<int32_t>{12, 2, 6, 27, 11, 21}, 0x80,
                                                                 &OpenTypeService::HasSubstitutionFeature);
        s->masks[kRunMaskF] = std::make_unique<ServiceCheckedMask>(
            std::initializer_list<int32_t>{4, 5, 7, 11, 10, 12, 13, 21, 2, 25, 6, 27, 20, 28, 29}, 0x1FFC,
            &OpenTypeService::HasPositioningFeature);
        s->masks[kRunMaskG] = std::make_unique<RunAttributeMask>(
            std::initializer_list<int32_t>{2, 5, 6, 7, 12, 19, 21, 25, 27}, 0x200, all);
        return s;
    }();
    return *set;
}

std::unique_ptr<RunWalker> newRunWalker(RunMaskSet& set, Story* story, int32_t limit, int32_t state,
                                        int32_t documentValue) {
    int32_t index = -1;
    switch (state) {
        // The narrowing to 16 bits decides large values: 65549 becomes 13 and picks C, while 40000
        // turns negative and picks D.
        case 4: index = kRunMaskA; break;
        case 5: index = kRunMaskB; break;
        case 7: index = int16_t(documentValue) >= 13 ? kRunMaskC : kRunMaskD; break;
        case 18: index = kRunMaskE; break;
        case 19: index = kRunMaskF; break;
        case 20: index = kRunMaskG; break;
        default: return nullptr;
    }
    auto walker = std::make_unique<RunWalker>();
    walker->story = story;
    walker->limit = limit;
    // The walker borrows both the mask and the story, so the set and the story must outlive it.
    walker->mask = set.masks[size_t(index)].get();
    return walker;
}

int32_t extendRun(const RunWalker& walker, int32_t p, int32_t* runIndex, int32_t* runCount, int32_t* endPosition) {
    int32_t index = -1, count = 0;
    // Kept in 64 bits so that adding run lengths cannot overflow before the cut to the limit.
    int64_t end = p;
    if (walker.story && walker.mask) {
        const Story& story = *walker.story;
        int32_t start = 0;
        index = story.runAtPosition(p, &start, true);
        int32_t paragraph = -1;
        const int32_t paragraphStart = story.readRunAt(p, &paragraph);
        const int64_t paragraphEnd = int64_t(paragraphStart) + std::max(0, story.paragraphRun(paragraph).length);
        MaskedRun first;
        if (index >= 0 && maskedRun(story, index, *walker.mask, &first)) {
            end = int64_t(start) + first.length;
            // A first run that crosses the paragraph's end is not whole, so the count stays 0.
            if (paragraphEnd < end) {
                end = paragraphEnd;
            } else {
                count = 1;
                for (int32_t next = index + 1; end <= walker.limit; ++next) {
                    MaskedRun other;
                    if (!maskedRun(story, next, *walker.mask, &other) || !(other == first)) break;
                    // A run that crosses the paragraph's end gives only its part up to there and
                    // is not counted. With equal runs at 10 (length 5) and 15 (length 10) and a
                    // paragraph ending at 22, the end goes from 15 to 22 and the count stays 1.
                    if (paragraphEnd < end + other.length) {
                        end = paragraphEnd;
                        break;
                    }
                    end += other.length;
                    ++count;
                }
            }
        }
    }
    // Without a story, a mask or a readable first run the end is still p here. The cut changes the
    // end alone: a run taken across the limit remains in the count.
    end = std::min<int64_t>(end, walker.limit);
    if (runIndex) *runIndex = index;
    if (runCount) *runCount = count;
    if (endPosition) *endPosition = int32_t(end);
    return int32_t(end);
}

std::unique_ptr<RunWalker> CompositionFacet::runWalker(int32_t limit, int32_t state) const {
    // Tested first, so a job without a story does not cause the mask set to be built.
    if (!job_.story()) return nullptr;
    return newRunWalker(runMaskSet(), job_.story(), limit, state, job_.compositionVersion);
}
