/*
 * Answers numbered yes-or-no questions about a character format from a set of bits computed out of
 * a copied block. Setting the block fills the bits for kinds 0 to 15 at once, while the 25 feature
 * bits wait until hasProperty is first asked about one of them. Some kinds also depend on a size
 * limit or on other kinds, and MaskedAttributeTest can sit in front of another test to turn chosen
 * kinds off.
 */
#include "text/composition/attribute_test.h"

#include <cstring>

namespace {

// Kinds 1 to 13: the style word holds every bit of the kind's mask.
constexpr uint16_t kStyleKindMasks[] = {0x0001, 0x0002, 0x0004, 0x1000, 0x0200, 0x0008, 0x0010,
                                        0x0400, 0x0800, 0x0020, 0x0040, 0x0100, 0x0080};
constexpr int32_t kFeatureCount = kPropertyLastFeature - kPropertyFirstFeature + 1;
// Size effects (kinds 14, 16, 17, 24) give way to kinds 8 and 9 (both outline forms).
constexpr int32_t kSizeKindsBlocking[] = {8, 9};

uint8_t formatByte(const StyleCharacterAttributes& f, size_t offset) {
    uint8_t bytes[sizeof f];
    std::memcpy(bytes, &f, sizeof f);
    return bytes[offset];
}

}  // namespace

CharacterPropertySet::CharacterPropertySet(const StyleCharacterAttributes& format, int32_t sizeBase,
                                           int32_t sizeLimit, int16_t formatLevel) {
    set(format, sizeBase, sizeLimit, formatLevel);
}

CharacterPropertySet::CharacterPropertySet(const CharacterPropertySet& other)
    : AttributeTest(other),
      format_(other.format_),
      formatLevel_(other.formatLevel_),
      sizeLimit_(other.sizeLimit_),
      sizeBase_(other.sizeBase_) {
    // The bits and the features flag are not copied above, so they must be worked out here.
    computeProperties();
}

CharacterPropertySet& CharacterPropertySet::operator=(const CharacterPropertySet& other) {
    if (this != &other) set(other.format_, other.sizeBase_, other.sizeLimit_, other.formatLevel_);
    return *this;
}

void CharacterPropertySet::set(const StyleCharacterAttributes& format, int32_t sizeBase, int32_t sizeLimit,
                               int16_t formatLevel) {
    format_ = format;
    sizeBase_ = sizeBase;
    sizeLimit_ = sizeLimit;
    formatLevel_ = formatLevel;
    computeProperties();
}

void CharacterPropertySet::computeProperties() {
    properties_.reset();
    // Clearing the flag along with the bits makes the next feature question read the new block.
    featuresAdded_ = 0;
    const uint16_t style = format_.typeStyle;
    if (style == 0) {
        properties_.set(kPropertyPlain);
    } else {
        // Index i stands for kind i + 1, so a style of 0x1001 sets kinds 1 and 4. A style with
        // only 0x2000 matches no mask and is not plain either.
        for (size_t i = 0; i < std::size(kStyleKindMasks); ++i)
            if ((style & kStyleKindMasks[i]) == kStyleKindMasks[i]) properties_.set(i + 1);
    }
    if (formatByte(format_, 60) & 0x03) properties_.set(kPropertySizeEffect);
    if (format_.values16[2] != 0) properties_.set(kPropertyShiftWord);
}

void CharacterPropertySet::addFeatureProperties() const {
    for (int32_t i = 0; i < kFeatureCount; ++i)
        if (format_.openTypeFeatures & (1u << i)) properties_.set(size_t(kPropertyFirstFeature + i));
    featuresAdded_ = 1;
}

int32_t CharacterPropertySet::sizeMeasure() const {
    // With a base of 12 and words of 5 and 3 the measure is 1208, so a limit of 1200 fails and one
    // of 1208 passes.
    return int32_t(int64_t(format_.values16[1]) + format_.values16[0] + 100 * int64_t(sizeBase_));
}

bool CharacterPropertySet::hasProperty(int32_t kind) const {
    if (kind < 0 || kind >= kAttributeKindCount) return false;
    if (!featuresAdded_ && kind >= kPropertyFirstFeature && kind <= kPropertyLastFeature) addFeatureProperties();
    const bool withinSize = sizeMeasure() <= sizeLimit_;
    switch (kind) {
    // Kind 14 needs its own bit, a measure within the limit, and both kinds 8 and 9 off.
    case kPropertySizeEffect:
        return properties_.test(size_t(kind)) && withinSize && !properties_.test(kSizeKindsBlocking[0]) &&
               !properties_.test(kSizeKindsBlocking[1]);
    case 16:
    case 17:
    case 24:
        return properties_.test(size_t(kind)) && withinSize;
    default:
        return kind >= kPropertyAlwaysFirst || properties_.test(size_t(kind));
    }
}

MaskedAttributeTest::MaskedAttributeTest(std::unique_ptr<AttributeTest> wrapped) : wrapped_(std::move(wrapped)) {
    mask_.set();
}

MaskedAttributeTest::MaskedAttributeTest(const MaskedAttributeTest& other)
    : AttributeTest(other), wrapped_(other.wrapped_ ? other.wrapped_->clone() : nullptr), mask_(other.mask_) {}

MaskedAttributeTest& MaskedAttributeTest::operator=(const MaskedAttributeTest& other) {
    if (this == &other) return *this;
    // The clone keeps each wrapper the owner of its own object, so changing or destroying one
    // leaves the other alone.
    wrapped_ = other.wrapped_ ? other.wrapped_->clone() : nullptr;
    mask_ = other.mask_;
    return *this;
}

bool MaskedAttributeTest::test(int32_t kind) const {
    if (!maskBit(kind)) return false;
    // A wrapper without an object answers false even for kinds whose mask bit is on.
    return wrapped_ && wrapped_->test(kind);
}

bool MaskedAttributeTest::maskBit(int32_t kind) const {
    return kind >= 0 && kind < kAttributeKindCount && mask_.test(size_t(kind));
}

void MaskedAttributeTest::setMaskBit(int32_t kind, bool on) {
    if (kind >= 0 && kind < kAttributeKindCount) mask_.set(size_t(kind), on);
}
