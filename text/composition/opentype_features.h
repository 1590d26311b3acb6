// The OpenType feature bits of a run's character attributes and the feature-set routines
// over them: which tag each of the 25 bits stands for (opentype_features.def), tests and
// changes by bit number, and the list of the tags of the bits that are set.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

enum OpenTypeFeatureBit : int32_t {
#define OPENTYPE_FEATURE(bit, name, tag) kOpenTypeFeature##name = bit,
#include "text/composition/opentype_features.def"
#undef OPENTYPE_FEATURE
};

constexpr int32_t kOpenTypeFeatureCount = 25;
constexpr uint32_t kOpenTypeFeatureMask = (1u << kOpenTypeFeatureCount) - 1;

// The tag of a bit (0 for a number outside 0 to 24).
FourCharCode openTypeFeatureTag(int32_t bit);
// The bit of a tag, -1 when no bit stands for it.
int32_t openTypeFeatureBit(FourCharCode tag);

// A set of the 25 feature bits, as the word at byte 52 of the character attributes holds
// them (the bits above 24 are not part of the set).
class OpenTypeFeatureSet {
public:
    constexpr OpenTypeFeatureSet() = default;
    constexpr explicit OpenTypeFeatureSet(uint32_t word) : bits_(word & kOpenTypeFeatureMask) {}

    bool test(int32_t bit) const { return bit >= 0 && bit < kOpenTypeFeatureCount && (bits_ >> bit & 1u); }
    void set(int32_t bit) {
        if (bit >= 0 && bit < kOpenTypeFeatureCount) bits_ |= 1u << bit;
    }
    void clear(int32_t bit) {
        if (bit >= 0 && bit < kOpenTypeFeatureCount) bits_ &= ~(1u << bit);
    }
    bool empty() const { return bits_ == 0; }
    uint32_t bits() const { return bits_; }
    // The tags of the bits that are set, in bit order; the positional-forms bit gives none
    // (its forms are chosen per glyph).
    std::vector<FourCharCode> tags() const;
    bool operator==(const OpenTypeFeatureSet&) const = default;

private:
    uint32_t bits_ = 0;
};
