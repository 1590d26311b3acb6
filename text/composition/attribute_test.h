// The yes-or-no questions that line composition asks of a character format: 44 numbered
// attribute kinds, answered by an AttributeTest. CharacterPropertySet answers them from a
// copy of the 88-byte character block; MaskedAttributeTest answers as if some kinds were
// switched off.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

#include "resources/resource_records.h"

constexpr int32_t kAttributeKindCount = 44;

class AttributeTest {
public:
    virtual ~AttributeTest() = default;
    // Whether the kind applies, with every condition of the kind.
    virtual bool test(int32_t kind) const = 0;
    // The kind's bit as it stands, without conditions.
    virtual bool testBit(int32_t kind) const = 0;
    virtual std::unique_ptr<AttributeTest> clone() const = 0;
};

// Kinds of the character block: 0 plain text, 1 to 13 style bits, 14 the two low bits of
// byte 60, 15 a non-zero word at byte 24, 16 to 40 OpenType features 0 to 24 of the word at
// byte 52, 41 to 43 always on.
enum : int32_t {
    kPropertyPlain = 0,
    kPropertySizeEffect = 14,
    kPropertyShiftWord = 15,
    kPropertyFirstFeature = 16,
    kPropertyLastFeature = 40,
    kPropertyAlwaysFirst = 41,
};

class CharacterPropertySet : public AttributeTest {
public:
    // Cleared format, no properties, format level 13.
    CharacterPropertySet() = default;
    CharacterPropertySet(const StyleCharacterAttributes& format, int32_t sizeBase, int32_t sizeLimit,
                         int16_t formatLevel);
    // A copy computes its properties again from the copied block.
    CharacterPropertySet(const CharacterPropertySet& other);
    CharacterPropertySet& operator=(const CharacterPropertySet& other);
    void set(const StyleCharacterAttributes& format, int32_t sizeBase, int32_t sizeLimit, int16_t formatLevel);

    bool hasProperty(int32_t kind) const;
    // Throws std::out_of_range for a kind of 44 or more.
    bool testPropertyBit(int32_t kind) const { return properties_.test(size_t(kind)); }

    bool test(int32_t kind) const override { return hasProperty(kind); }
    bool testBit(int32_t kind) const override { return kind >= 0 && kind < kAttributeKindCount && testPropertyBit(kind); }
    std::unique_ptr<AttributeTest> clone() const override { return std::make_unique<CharacterPropertySet>(*this); }

    const StyleCharacterAttributes& format() const { return format_; }

private:
    void computeProperties();
    void addFeatureProperties() const;
    int32_t sizeMeasure() const;

    StyleCharacterAttributes format_{};
    mutable std::bitset<kAttributeKindCount> properties_;
    mutable uint8_t featuresAdded_ = 0;
    int16_t formatLevel_ = 13;
    int32_t sizeLimit_ = 0;
    int32_t sizeBase_ = 0;
};

class MaskedAttributeTest : public AttributeTest {
public:
    // Takes the object; every kind on.
    explicit MaskedAttributeTest(std::unique_ptr<AttributeTest> wrapped);
    MaskedAttributeTest(const MaskedAttributeTest& other);
    MaskedAttributeTest& operator=(const MaskedAttributeTest& other);

    // False when the kind is masked off, else the wrapped object's answer.
    bool test(int32_t kind) const override;
    bool testBit(int32_t kind) const override { return wrapped_ ? wrapped_->testBit(kind) : false; }
    std::unique_ptr<AttributeTest> clone() const override { return std::make_unique<MaskedAttributeTest>(*this); }

    bool maskBit(int32_t kind) const;
    // Kinds outside 0 to 43 change nothing.
    void setMaskBit(int32_t kind, bool on);
    const AttributeTest* wrapped() const { return wrapped_.get(); }

private:
    std::unique_ptr<AttributeTest> wrapped_;
    std::bitset<kAttributeKindCount> mask_;
};
