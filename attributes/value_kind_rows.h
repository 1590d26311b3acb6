// The field type and setter of each value kind, as compile-time rows: what the value,
// attribute and applier templates are instantiated over.
#pragma once

#include <cstring>
#include <type_traits>

#include "attributes/value_kind.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "toolbox/api_error.h"

template <ValueKind K>
struct KindField;

#define VALUE_KIND_SET_item(setter) return item ? item->setter(value, group) : kApiNoObject;
#define VALUE_KIND_SET_textBox(setter)          \
    TextBoxItem* box = asTextBox(item);         \
    return box ? box->setter(value, group) : kApiNoObject;
#define VALUE_KIND(k, form_, type, owner, setter)                                         \
    template <>                                                                           \
    struct KindField<k> {                                                                 \
        using Type = type;                                                                \
        static constexpr ValueForm form = ValueForm::form_;                               \
        static int32_t set(ItemObject* item, const Type* value, ItemChangeGroup* group) { \
            VALUE_KIND_SET_##owner(setter)                                                \
        }                                                                                 \
    };
#include "attributes/value_kinds.def"
#undef VALUE_KIND_SET_item
#undef VALUE_KIND_SET_textBox

namespace value_kind_detail {
constexpr size_t formWidth(ValueForm form) {
    switch (form) {
        case ValueForm::byte: return 1;
        case ValueForm::half: return 2;
        case ValueForm::word: return 4;
        case ValueForm::pair: return 8;
        case ValueForm::structured: return 0;
    }
    return 0;
}
template <ValueKind K>
constexpr bool rowIsConsistent() {
    using F = KindField<K>;
    if (!std::is_trivially_copyable_v<typename F::Type>) return false;
    if (F::form == ValueForm::structured) return true;
    if (F::form == ValueForm::pair) return sizeof(typename F::Type) == 8;
    return std::is_integral_v<typename F::Type> && sizeof(typename F::Type) == formWidth(F::form);
}
}  // namespace value_kind_detail

#define VALUE_KIND(k, form_, type, owner, setter) \
    static_assert(value_kind_detail::rowIsConsistent<k>() && KindField<k>::form == kValueForms[k], "row " #k);
#include "attributes/value_kinds.def"

// A value of one field type in the form of another: integers convert by value (wrapping
// to the field's width); any other pair copies the bytes both hold into a zeroed value,
// so no byte beyond either value is read or written.
template <class To, class From>
To convertFieldValue(const From& from) {
    if constexpr (std::is_same_v<To, From>) {
        return from;
    } else if constexpr (std::is_integral_v<To> && std::is_integral_v<From>) {
        return static_cast<To>(from);
    } else {
        To to{};
        std::memcpy(static_cast<void*>(&to), &from, sizeof(To) < sizeof(From) ? sizeof(To) : sizeof(From));
        return to;
    }
}
