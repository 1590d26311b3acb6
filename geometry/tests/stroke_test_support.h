// Dash-and-stripe records for the stroke tests.
#pragma once

#include <cstring>
#include <initializer_list>

#include "geometry/dash_stripe_record.h"

// kind 0 dashes (lengths in points) or 1 stripes (fractions of the width).
inline DashStripeRecord styleRecord(uint8_t kind, std::initializer_list<double> elements, int16_t cap = 0) {
    DashStripeRecord r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.kind = kind;
    r.capStyle = cap;
    int i = 0;
    Fixed sum = 0;
    for (double e : elements) sum += r.elements[i++] = static_cast<Fixed>(e * 65536);
    r.elementCount = static_cast<int16_t>(i);
    r.patternLength = sum;
    return r;
}
