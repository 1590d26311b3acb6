// Value kinds (the item fields that attributes change, with the form of their values),
// the root of attributes and field appliers, and the numbering of attribute classes.
#pragma once

#include <cstdint>

#include "fileformat/typed_stream.h"
#include "resources/root_classes.h"

class ItemObject;
class ItemChangeGroup;

// 0 to 36: kinds 0 to 20 are fields of an item's record, 21 to 36 fields of a text box.
using ValueKind = int32_t;
using AttributeId = uint32_t;

constexpr ValueKind kValueKindCount = 37;
// The id that names no handler set, attribute set or map.
constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr ValueKind kFirstTextBoxKind = 21;
constexpr ValueKind kRecordKindCount = 21, kTextBoxKindCount = 16;

// How a kind's value is held: an integer of 1, 2 or 4 bytes, two 32-bit words, or a
// structure in the setter's own type (no value class).
enum class ValueForm : uint8_t { byte, half, word, pair, structured };

struct ValueKindRow {
    ValueForm form;
    uint8_t width;  // bytes of the field's value
};

constexpr ValueForm kValueForms[kValueKindCount] = {
#define VALUE_KIND(k, form, type, owner, setter) ValueForm::form,
#include "attributes/value_kinds.def"
};
constexpr bool isValueKind(int64_t kind) { return kind >= 0 && kind < kValueKindCount; }
// Whether values of the kind have a value class (28 kinds do).
constexpr bool hasValueClass(ValueKind kind) { return kValueForms[kind] != ValueForm::structured; }
// The row of a kind; kind must be 0 to 36.
const ValueKindRow& valueKindRow(ValueKind kind);
constexpr bool isTextBoxKind(ValueKind kind) { return kind >= kFirstTextBoxKind; }

// Attribute classes: one per ordered pair (own kind, column kind) within a group. The
// own kind is the kind of the value the class holds, the column kind the field it writes.
constexpr AttributeId kAttributeIdBase = 0x41425200;  // "ABR" + number
constexpr AttributeId kValueIdBase = 0x4F424600;      // "OBF" + kind
constexpr AttributeId kApplierIdBase = 0x44425200;    // "DBR" + kind
constexpr int32_t kAttributeNumberCount = 761;        // numbers 0 to 760, 697 of them used

struct AttributeKinds {
    ValueKind own;
    ValueKind column;
};

// Whether own and column kinds form a class (both valid, in the same group).
constexpr bool isAttributePair(ValueKind own, ValueKind column) {
    return isValueKind(own) && isValueKind(column) && isTextBoxKind(own) == isTextBoxKind(column);
}
// The class number of a pair (valid pairs only).
constexpr int32_t attributeNumber(ValueKind own, ValueKind column) {
    return 37 * (isTextBoxKind(own) ? own - kFirstTextBoxKind : own) + column;
}
constexpr AttributeId attributeIdOf(ValueKind own, ValueKind column) {
    return kAttributeIdBase + static_cast<AttributeId>(attributeNumber(own, column));
}
constexpr AttributeId diagonalAttributeId(ValueKind kind) { return attributeIdOf(kind, kind); }
// Decodes an id; false for a number that names no class.
constexpr bool decodeAttributeId(AttributeId id, AttributeKinds* out) {
    if (id < kAttributeIdBase || id - kAttributeIdBase >= static_cast<AttributeId>(kAttributeNumberCount)) return false;
    const int32_t n = static_cast<int32_t>(id - kAttributeIdBase);
    const int32_t row = n / 37, column = n % 37;
    const bool textBox = column >= kFirstTextBoxKind;
    if (row >= (textBox ? kTextBoxKindCount : kRecordKindCount)) return false;
    *out = {textBox ? kFirstTextBoxKind + row : row, column};
    return true;
}

// The root of every attribute class and field applier: its kind, its stream form and
// the operations an attribute map calls on either.
class ValueKindBase : public RootObject, public Streamable {
public:
    ValueKind kind;

    virtual AttributeId getId() const = 0;
    // A heap copy; null when memory runs out.
    virtual ValueKindBase* clone() const = 0;
    // Stores a value into the column field of item through the field's setter and answers
    // the setter's result (0, or 13 for a locked item). Context is the item the value
    // comes from; base points to a value of the entry's own kind.
    virtual int32_t applyToItem(ItemObject* context, ItemObject* item, const void* base, ItemChangeGroup* group) = 0;

protected:
    explicit ValueKindBase(ValueKind kind) : kind(kind) {}
    ValueKindBase(const ValueKindBase&) = default;
};

// The base of kind K over one of the roots (Attribute or ItemFieldApplier): stores K.
template <ValueKind K, class Root = ValueKindBase>
class ValueKindBaseOf : public Root {
public:
    static constexpr ValueKind kKind = K;
    template <class... Args>
    explicit ValueKindBaseOf(Args&&... args) : Root(K, static_cast<Args&&>(args)...) {}
};

#define VALUE_KIND(k, form, type, owner, setter) using ValueKind##k##Base = ValueKindBaseOf<k>;
#include "attributes/value_kinds.def"

// Thrown by the readers of attributes, values and maps for stored data that names no
// class, a kind out of range or a value of the wrong kind: a FileErrorB of paramErr.
[[noreturn]] void throwBadAttributeData();
