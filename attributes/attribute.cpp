/*
 * Turns stored ids and value kinds into objects and field calls through tables built at compile
 * time, one slot for each attribute number or value kind. AttributeMaker sorts an id into its
 * range and passes the kind to the matching make function, which answers null when nothing fits.
 * Attribute::read uses that path to build the value a stream names, and Attribute::write puts out
 * the same id and value. convertKindValue carries values between field types by the width, form
 * and sign tables kept here.
 */
#include "attributes/attribute.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "attributes/list_attribute.h"
#include "fileformat/file_error.h"
#include "items/item_geometry.h"
#include "items/item_structure.h"

// The error carries this line's position, whichever reader found the bad data.
void throwBadAttributeData() { throw FileErrorB(paramErr, __FILE__, __LINE__); }

namespace {

constexpr bool numberNamesClass(int32_t n) {
    AttributeKinds kinds{};
    return decodeAttributeId(kAttributeIdBase + static_cast<AttributeId>(n), &kinds);
}

// The decode result is dropped here, so the answer means something only for a number that
// numberNamesClass accepts.
constexpr AttributeKinds kindsOfNumber(int32_t n) {
    AttributeKinds kinds{};
    decodeAttributeId(kAttributeIdBase + static_cast<AttributeId>(n), &kinds);
    return kinds;
}

using AttributeFactory = Attribute* (*)(const AttributeMaker*, AttributeValue*);
using ApplierFactory = ItemFieldApplier* (*)();
using ValueFactory = AttributeValue* (*)();

template <int32_t N>
constexpr AttributeFactory attributeFactory() {
    // The test is made at compile time, so no AttributeClass is instantiated for a number that
    // names no class; its slot holds null instead.
    if constexpr (numberNamesClass(N)) {
        return [](const AttributeMaker* context, AttributeValue* value) -> Attribute* {
            constexpr AttributeKinds kinds = kindsOfNumber(N);
            // When memory runs out the answer is null and no constructor has run, so the value
            // still belongs to the caller.
            return new (std::nothrow) AttributeClass<kinds.own, kinds.column>(context, value);
        };
    } else {
        return nullptr;
    }
}

template <ValueKind K>
constexpr ValueFactory valueFactory() {
    if constexpr (hasValueClass(K)) {
        return []() -> AttributeValue* { return new (std::nothrow) AttributeValueOf<K>(); };
    } else {
        return nullptr;
    }
}

template <int32_t... N>
constexpr std::array<AttributeFactory, sizeof...(N)> attributeFactories(std::integer_sequence<int32_t, N...>) {
    return {{attributeFactory<N>()...}};
}
template <ValueKind... K>
constexpr std::array<ApplierFactory, sizeof...(K)> applierFactories(std::integer_sequence<ValueKind, K...>) {
    return {{[]() -> ItemFieldApplier* { return new (std::nothrow) ItemFieldApplierOf<K>(); }...}};
}
template <ValueKind... K>
constexpr std::array<ValueFactory, sizeof...(K)> valueFactories(std::integer_sequence<ValueKind, K...>) {
    return {{valueFactory<K>()...}};
}

using FieldSetter = int32_t (*)(ItemObject*, const void*, ItemChangeGroup*);
template <ValueKind... K>
constexpr std::array<FieldSetter, sizeof...(K)> fieldSetters(std::integer_sequence<ValueKind, K...>) {
    return {{[](ItemObject* item, const void* value, ItemChangeGroup* group) {
        return KindField<K>::set(item, static_cast<const typename KindField<K>::Type*>(value), group);
    }...}};
}

// Each sequence counts up from zero, so a kind or attribute number is itself the index of its slot
// in these four tables.
constexpr auto kFieldSetters = fieldSetters(std::make_integer_sequence<ValueKind, kValueKindCount>());
constexpr auto kAttributeFactories = attributeFactories(std::make_integer_sequence<int32_t, kAttributeNumberCount>());
constexpr auto kApplierFactories = applierFactories(std::make_integer_sequence<ValueKind, kValueKindCount>());
constexpr auto kValueFactories = valueFactories(std::make_integer_sequence<ValueKind, kValueKindCount>());

// Rows are found by kind, so the order of the rows in value_kinds.def has to be the order of the
// kinds.
constexpr std::array<ValueKindRow, kValueKindCount> kRows = {{
#define VALUE_KIND(k, form, type, owner, setter) {ValueForm::form, static_cast<uint8_t>(sizeof(type))},
#include "attributes/value_kinds.def"
}};

// Whether each kind's field type is a signed integer, for converting by value.
constexpr std::array<bool, kValueKindCount> kSigned = {{
#define VALUE_KIND(k, form, type, owner, setter) std::is_signed_v<type>,
#include "attributes/value_kinds.def"
}};

bool isIntegerForm(ValueForm form) {
    return form == ValueForm::byte || form == ValueForm::half || form == ValueForm::word;
}

}  // namespace

// A kind out of range makes at() throw std::out_of_range; the make functions below test the kind
// and answer null instead.
const ValueKindRow& valueKindRow(ValueKind kind) { return kRows.at(static_cast<size_t>(kind)); }

// Needs `in` readable for the whole width of `from`, and `out` apart from `in`, because `out` is
// cleared before `in` is read.
void convertKindValue(ValueKind to, void* out, ValueKind from, const void* in) {
    const ValueKindRow& target = valueKindRow(to);
    const ValueKindRow& source = valueKindRow(from);
    std::memset(out, 0, target.width);
    if (isIntegerForm(target.form) && isIntegerForm(source.form)) {
        // Little-endian host: the low bytes of the widened value are the narrower field.
        uint64_t bits = 0;
        std::memcpy(&bits, in, source.width);
        const unsigned shift = 64 - 8 * source.width;
        // Moves the field's top bit up to bit 63 and shifts back to spread the sign. For a signed
        // two-byte FFFE the shift is 48 and the result is -2, which fills four bytes as FFFFFFFE;
        // unsigned, it stays 65534. An eight-byte field has shift 0 and nothing to extend.
        if (kSigned[static_cast<size_t>(from)] && shift > 0)
            bits = static_cast<uint64_t>(static_cast<int64_t>(bits << shift) >> shift);
        std::memcpy(out, &bits, target.width);
        return;
    }
    // With a non-integer form on either side the leading bytes go over unchanged: from eight bytes
    // to four, the first four are kept.
    std::memcpy(out, in, std::min(target.width, source.width));
}

Attribute* makeAttribute(AttributeId id, const AttributeMaker* context, AttributeValue* value) {
    AttributeKinds kinds{};
    if (!decodeAttributeId(id, &kinds)) return nullptr;
    // The slot was filled by the same decoding, so an id that passed the test above has a factory
    // here.
    return kAttributeFactories[id - kAttributeIdBase](context, value);
}

ItemFieldApplier* makeItemFieldApplier(ValueKind kind) {
    return isValueKind(kind) ? kApplierFactories[static_cast<size_t>(kind)]() : nullptr;
}

// The kind is tested first, so a bad kind answers out of range even without an item. The value is
// not converted: its bytes are read as the field's own type.
int32_t setFieldOfKind(ValueKind kind, ItemObject* item, const void* value, ItemChangeGroup* group) {
    if (!isValueKind(kind)) return kApiOutOfRange;
    if (!item || !value) return kApiNoObject;
    return kFieldSetters[static_cast<size_t>(kind)](item, value, group);
}

AttributeValue* makeAttributeValue(ValueKind kind) {
    // Kinds without a value class have a null slot, which must not be called.
    if (!isValueKind(kind) || !hasValueClass(kind)) return nullptr;
    return kValueFactories[static_cast<size_t>(kind)]();
}

// The converters measure an item as its position and size fields hold it: the top-left
// corner and the extent of its bounds, whatever its shape code (a shape handle's bounds
// for codes 3, 4, 10 and 11). An item without an outline measures zero.
template <>
void CoordinateConverter<5>::measure(const ItemObject* item, uint32_t words[2]) {
    // Each early return leaves `words` as the caller set it, so the zero measure depends on the
    // caller clearing it first.
    if (!item) return;
    FixedRect bounds;
    FixedPoint origin;
    itemPositionOnPage(*item, &bounds, &origin);
    if (!hasBounds(bounds)) return;
    std::memcpy(words, &origin, 8);
}

template <>
void CoordinateConverter<6>::measure(const ItemObject* item, uint32_t words[2]) {
    if (!item) return;
    FixedRect bounds;
    itemPositionOnPage(*item, &bounds, nullptr);
    if (!hasBounds(bounds)) return;
    // The vertical extent comes first: bounds with top 10, left 20, bottom 40 and right 100 give
    // 30, then 80.
    const ItemSize size{bounds.bottom - bounds.top, bounds.right - bounds.left};
    std::memcpy(words, &size, 8);
}

AttributeValue* makeCoordinateConverter(ValueKind kind) {
    if (kind == 5) return new (std::nothrow) PositionConverter();
    if (kind == 6) return new (std::nothrow) SizeConverter();
    return nullptr;
}

AttributeValue* AttributeMaker::makeValue(AttributeId valueId) const {
    // An id in the converter range ends here: for a kind other than 5 or 6 the answer is null, and
    // the plain value range is not tried.
    if (valueId >= kConverterIdBase && valueId - kConverterIdBase < static_cast<AttributeId>(kValueKindCount))
        return makeCoordinateConverter(static_cast<ValueKind>(valueId - kConverterIdBase));
    if (valueId < kValueIdBase || valueId - kValueIdBase >= static_cast<AttributeId>(kValueKindCount)) return nullptr;
    return makeAttributeValue(static_cast<ValueKind>(valueId - kValueIdBase));
}

ValueKindBase* AttributeMaker::makeEntry(AttributeId entryId) const {
    if (entryId >= kApplierIdBase && entryId - kApplierIdBase < static_cast<AttributeId>(kValueKindCount))
        return makeItemFieldApplier(static_cast<ValueKind>(entryId - kApplierIdBase));
    if (entryId >= kListIdBase && entryId - kListIdBase < static_cast<AttributeId>(kValueKindCount))
        return makeListAttribute(static_cast<ValueKind>(entryId - kListIdBase), this);
    // An id in neither range above is tried as an attribute id, and is null if it does not decode.
    return makeAttribute(entryId, this, nullptr);
}

const AttributeMaker& standardAttributeMaker() {
    // Built on the first call and kept until the program ends, so attributes may hold its address
    // as their context.
    static const AttributeMaker maker;
    return maker;
}

Attribute::~Attribute() { delete value; }

TypedStream& Attribute::read(TypedStream& stream) {
    uint32_t valueId = 0;
    stream.read(valueId);
    const AttributeMaker& maker = context ? *context : standardAttributeMaker();
    std::unique_ptr<AttributeValue> made(maker.makeValue(valueId));
    if (!made) throwBadAttributeData();
    stream.read(*made);
    // The old value goes only after the new one has been read in full; if the stream throws before
    // this, the attribute keeps what it had and the new object is freed.
    delete value;
    value = made.release();
    return stream;
}

TypedStream& Attribute::write(TypedStream& stream) {
    // A value-less attribute has no stream form; writing nothing would leave the reader
    // out of step.
    if (!value) throw FileError(paramErr, __FILE__, __LINE__);
    // The id has to come first, since the reader picks the class from it before it can read the
    // value.
    stream.write(static_cast<uint32_t>(value->getId()));
    return stream.write(*value);
}
