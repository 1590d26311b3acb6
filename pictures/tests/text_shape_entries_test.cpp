#include "pictures/boxes/text_shape_entries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "toolbox/api_error.h"

namespace {

TEST(TextShapeEntries, ErrorCodesAndValues) {
    EXPECT_EQ(apiNewTextShapeRecord(nullptr), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    TextShapeRecord* record = nullptr;
    ASSERT_EQ(apiNewTextShapeRecord(&record), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    ASSERT_NE(record, nullptr);

    TextShapeFont font;
    EXPECT_EQ(apiGetTextShapeFont(record, &font), 0);
    EXPECT_EQ(font.id1, -1);
    EXPECT_EQ(font.scale1, 0x10000);
    struct FontCase {
        TextShapeFont font;
        int32_t want;
        const char* why;
    };
    const FontCase fonts[] = {
        {{3, 4, 0x10000, 0x20000}, 0, "both ids and scales"},
        {{3, 4, 0, 0x10000}, 5, "a scale of 0"},
        {{-1, 4, 0x10000, 0x10000}, 5, "an id not set"},
        {{3, -1, 0x10000, -1}, 5, "a negative scale"},
    };
    for (const FontCase& c : fonts) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(apiSetTextShapeFont(record, &c.font), c.want);
        TextShapeFont now;
        apiGetTextShapeFont(record, &now);
        EXPECT_EQ(now.id1, 3) << "a refused font leaves the record as it was";
        EXPECT_EQ(now.scale2, 0x20000);
    }
    EXPECT_EQ(apiSetTextShapeFont(nullptr, &fonts[0].font), 4);
    EXPECT_EQ(apiSetTextShapeFont(record, nullptr), 5);

    // Each get and set pair: a null record gives 4, a null value 5, and values come back.
    const int32_t six[6] = {1, -2, 0x7FFFFFFF, int32_t(0x80000000), 5, 6};
    int32_t out[6] = {};
    EXPECT_EQ(apiSetTextShapeOrigin(record, six), 0);
    EXPECT_EQ(apiGetTextShapeOrigin(record, out), 0);
    EXPECT_EQ(std::memcmp(out, six, 8), 0);
    EXPECT_EQ(apiSetTextShapeBounds(record, six), 0);
    EXPECT_EQ(apiGetTextShapeBounds(record, out), 0);
    EXPECT_EQ(std::memcmp(out, six, 16), 0);
    EXPECT_EQ(apiSetTextShapeTransform(record, six), 0);
    EXPECT_EQ(apiGetTextShapeTransform(record, out), 0);
    EXPECT_EQ(std::memcmp(out, six, 24), 0);
    TextShapeStyle style;
    style.block[23] = 9;
    style.value = -3;
    EXPECT_EQ(apiSetTextShapeStyle(record, &style), 0);
    TextShapeStyle back;
    EXPECT_EQ(apiGetTextShapeStyle(record, &back), 0);
    EXPECT_EQ(back.block[23], 9);
    EXPECT_EQ(back.value, -3);
    uint16_t index = 7;
    EXPECT_EQ(apiGetInt16(record, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(apiGetInt16(nullptr, &index), 4);
    EXPECT_EQ(apiGetInt16(record, nullptr), 5);
    for (int32_t code : {apiGetTextShapeOrigin(nullptr, out), apiSetTextShapeBounds(nullptr, six),
                         apiGetTextShapeTransform(nullptr, out), apiSetTextShapeStyle(nullptr, &style)})
        EXPECT_EQ(code, 4);
    for (int32_t code : {apiGetTextShapeOrigin(record, nullptr), apiSetTextShapeBounds(record, nullptr),
                         apiGetTextShapeTransform(record, nullptr), apiGetTextShapeStyle(record, nullptr)})
        EXPECT_EQ(code, 5);

    record->shape = HandleNewClear(8);
    EXPECT_EQ(apiDisposeTextShapeRecord(record), 0);
    EXPECT_EQ(apiDisposeTextShapeRecord(nullptr), 4);
}

}  // namespace
