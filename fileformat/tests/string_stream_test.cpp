/*
 * Checks how texts are written to and read from a stream as a four-byte length, low byte first,
 * followed by the bytes without a terminator. The tests write into one HandleStream, fit its
 * handle to the data and, where they read back, open a second stream on that handle. A text the
 * buffer can't take gives false and leaves the buffer alone, while a text that can't be stored or
 * a stream that ends early throws.
 */
#include "fileformat/string_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"

TEST(StringStream, TextsRoundTripAsLengthAndBytes) {
    const std::string huge(70000, 'x');
    struct Case {
        std::string text;
        size_t limit;
    };
    // "Text" with limit 4 fills its buffer exactly. The length 70000 is 0x11170, stored as 70 11
    // 01 00, so it needs more than two length bytes.
    const std::vector<Case> cases = {{"", 10}, {"Text", 4}, {"Text2", 255}, {"\xE9t\xE9", 3}, {huge, SIZE_MAX}};
    for (const Case& c : cases) {
        HandleStream out(0, 64);
        StringWriteToStream(String(c.text), out);
        Handle data = out.fitHandleToData();
        ASSERT_EQ(HandleSize(data), int32_t(4 + c.text.size()));
        const uint32_t n = uint32_t(c.text.size());
        EXPECT_EQ(std::vector<uint8_t>(*data, *data + 4),
                  (std::vector<uint8_t>{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}));
        HandleStream in(data, true);
        StringBuffer back(c.limit);
        EXPECT_TRUE(StringReadFromStream(in, back)) << c.text.size();
        EXPECT_EQ(back.str(), c.text);
        EXPECT_EQ(in.count(), HandleSize(data));
    }
}

TEST(StringStream, ATextLongerThanTheBufferIsRefusedNotCut) {
    HandleStream out(0, 64);
    StringWriteToStream(String("Shared text"), out);
    HandleStream in(out.fitHandleToData(), true);
    // The limit is one less than the eleven characters stored.
    StringBuffer back("kept", 10);
    EXPECT_FALSE(StringReadFromStream(in, back));
    EXPECT_EQ(back.str(), "kept");
}

TEST(StringStream, AStoredTextHoldingANulByteIsRefusedNotCut) {
    HandleStream out(0, 64);
    out.write(uint32_t{5});
    for (uint8_t b : {'a', 'b', '\0', 'c', 'd'}) out.write(b);
    // A marker after the text, which reads back correctly only if the refused text was consumed in
    // full.
    out.write(uint32_t{77});
    HandleStream in(out.fitHandleToData(), true);
    StringBuffer back("kept", 255);
    EXPECT_FALSE(StringReadFromStream(in, back));
    EXPECT_EQ(back.str(), "kept");
    uint32_t after = 0;
    in.read(after);
    EXPECT_EQ(after, 77u) << "the whole text is read past";
}

TEST(StringStream, ATextWithANulByteIsNotWritten) {
    HandleStream out(0, 64);
    // The explicit length 3 keeps the constructor from stopping at the zero byte. The refusal must
    // come before the length is written, so the stream stays empty.
    EXPECT_THROW(StringWriteToStream(String(std::string_view("a\0b", 3)), out), FileError);
    Handle written = out.fitHandleToData();
    EXPECT_EQ(HandleSize(written), 0);
    HandleDispose(written);
}

TEST(StringStream, AShortStreamThrowsTheReadError) {
    HandleStream out(0, 64);
    // The length promises nine bytes and none follow.
    out.write(uint32_t{9});
    HandleStream in(out.fitHandleToData(), true);
    StringBuffer back;
    EXPECT_THROW(StringReadFromStream(in, back), FileErrorB);
}
