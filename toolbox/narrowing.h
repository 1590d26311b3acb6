// Checked narrowing of a value into a stored field of a smaller integer type: a value the
// field cannot hold is an error the caller sees, never a cut value.
#pragma once

#include <limits>
#include <optional>
#include <utility>

// True when the field type To holds v exactly.
template <class To, class From>
constexpr bool fitsIn(From v) {
    return std::in_range<To>(v);
}

// v as a To, or nothing when it does not fit.
template <class To, class From>
constexpr std::optional<To> narrowed(From v) {
    if (!fitsIn<To>(v)) return std::nullopt;
    return static_cast<To>(v);
}

// Stores v into field when it fits and answers true; leaves field as it was otherwise.
template <class To, class From>
constexpr bool storeNarrowed(To& field, From v) {
    if (!fitsIn<To>(v)) return false;
    field = static_cast<To>(v);
    return true;
}

// v brought into To's range (for settings a person typed, where the nearest value is
// wanted); *clamped says whether it had to be moved.
template <class To, class From>
constexpr To clampedTo(From v, bool* clamped = nullptr) {
    To out;
    bool moved = false;
    if (std::cmp_less(v, std::numeric_limits<To>::min())) {
        out = std::numeric_limits<To>::min();
        moved = true;
    } else if (std::cmp_greater(v, std::numeric_limits<To>::max())) {
        out = std::numeric_limits<To>::max();
        moved = true;
    } else {
        out = static_cast<To>(v);
    }
    if (clamped) *clamped = moved;
    return out;
}
