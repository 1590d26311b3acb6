/*
 * Expands the feature list into a constexpr tag table indexed by bit number, which both lookups
 * and the tag listing read.
 */
#include "text/composition/opentype_features.h"

#include <algorithm>

namespace {

constexpr FourCharCode kTags[] = {
#define OPENTYPE_FEATURE(bit, name, tag) fourCC(tag),
#include "text/composition/opentype_features.def"
#undef OPENTYPE_FEATURE
};
// The array takes its size from the rows, so this keeps every index below kOpenTypeFeatureCount
// inside it.
static_assert(std::size(kTags) == size_t(kOpenTypeFeatureCount), "one row per feature bit");

// Each row's bit is its place in the table.
#define OPENTYPE_FEATURE(bit, name, tag) \
    static_assert(kTags[bit] == fourCC(tag), "the rows of opentype_features.def are in bit order");
#include "text/composition/opentype_features.def"
#undef OPENTYPE_FEATURE

}  // namespace

FourCharCode openTypeFeatureTag(int32_t bit) {
    return bit >= 0 && bit < kOpenTypeFeatureCount ? kTags[bit] : 0;
}

int32_t openTypeFeatureBit(FourCharCode tag) {
    const auto* at = std::find(std::begin(kTags), std::end(kTags), tag);
    // The distance from the table's start is the bit number because rows are in bit order.
    return at == std::end(kTags) ? -1 : int32_t(at - std::begin(kTags));
}

std::vector<FourCharCode> OpenTypeFeatureSet::tags() const {
    std::vector<FourCharCode> out;
    for (int32_t bit = 0; bit < kOpenTypeFeatureCount; ++bit) {
        // With bits 0, 5 (positional forms) and 8 set, two tags result; with bit 5 alone the list
        // is empty although empty() is false.
        if (test(bit) && bit != kOpenTypeFeaturePositionalForms) out.push_back(kTags[bit]);
    }
    return out;
}
