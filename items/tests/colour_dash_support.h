// Colours and dash styles for the item drawing tests: an RGB colour added to the current
// table, and a dash or stripe style added to a document's resource tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/tests/colour_test_support.h"
#include "geometry/dash_stripe_record.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"

inline int16_t addRgbColour(std::vector<uint16_t> rgb) {
    int16_t id = -1;
    EXPECT_EQ(addColourObject(nullptr, 0, &id), 0);
    EXPECT_EQ(setColourValue(nullptr, id, kColourValueFirst, kRgbModel, colourValue(kRgbModel, rgb).c_str()), 1);
    return id;
}

inline int16_t addDashStyle(ResourceTables* tables, const char* name, std::vector<Fixed> elements, int16_t cap,
                            bool isStripe = false, int16_t join = 0) {
    DashStripeRecord r{};
    r.joinStyle = join;
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.kind = isStripe ? kStripe : kDashPattern;
    r.elementCount = static_cast<int16_t>(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) r.elements[i] = elements[i];
    // A repeat as long as its elements (for a stripe, the whole width).
    int64_t length = 0;
    for (Fixed e : elements) length += e;
    r.patternLength = Fixed(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
    r.capStyle = cap;
    int32_t id = -1;
    EXPECT_EQ(addDash(tables, &r, &id), 0);
    return static_cast<int16_t>(id);
}
