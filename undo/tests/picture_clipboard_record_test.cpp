// The private picture record: the checks of a record from outside, and the upgrade of the
// older layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "undo/picture_clipboard_record.h"

namespace {

// An older-layout record: the 88-byte header with the five part lengths, then the parts
// (each filled with its part number), then `slack` further bytes. Lengths too large for
// memory give the header alone.
Handle oldRecord(const std::vector<int32_t>& lengths, int32_t slack = 0, int32_t firstWord = 3) {
    // Summed in 64 bits because one case has two lengths of 0x7FFFFFFF, whose sum 4294967294 does
    // not fit an int32_t. Negative lengths add no bytes but are still written to the header as
    // given.
    int64_t parts = 0;
    for (int32_t l : lengths) parts += l > 0 ? l : 0;
    // From 1 MiB of parts upwards no room is made for them, and the header alone carries the
    // lengths.
    const bool fill = parts < (1 << 20);
    if (!fill) parts = 0;
    Handle h = HandleNewClear(static_cast<int32_t>(kOldPictureRecordHeaderSize + parts + slack));
    std::memcpy(*h, &firstWord, 4);
    std::memcpy(*h + 4, kPictureRecordType, 4);
    // Parts lie end to end after the header. A length of zero or less takes no room, so the next
    // part follows directly.
    int32_t at = kOldPictureRecordHeaderSize;
    for (size_t i = 0; i < lengths.size(); ++i) {
        std::memcpy(*h + offsetof(PictureClipboardHeader, partLength1) + 4 * i, &lengths[i], 4);
        if (fill && lengths[i] > 0) {
            std::memset(*h + at, static_cast<int>(i + 1), static_cast<size_t>(lengths[i]));
            at += lengths[i];
        }
    }
    const int16_t preview = 0x1234;
    std::memcpy(*h + offsetof(PictureClipboardHeader, previewValue), &preview, 2);
    return h;
}

TEST(PictureClipboardRecord, AnOldRecordGetsThePresentHeaderAndKeepsItsParts) {
    // Ten part bytes follow the 88-byte header. The upgrade puts a 136-byte header before the same
    // ten, giving 146, and parts 2 and 4 stay empty.
    Handle old = oldRecord({3, 0, 2, 0, 5});
    Handle upgraded;
    ASSERT_EQ(upgradePictureRecord(old, &upgraded), noErr);
    ASSERT_EQ(HandleSize(upgraded), 136 + 10);
    EXPECT_EQ(checkPictureRecord(upgraded), noErr);

    PictureClipboardHeader h;
    std::memcpy(&h, *upgraded, sizeof h);
    EXPECT_EQ(h.layout, kPictureRecordLayout);
    EXPECT_EQ(std::memcmp(h.type, kPictureRecordType, 4), 0);
    EXPECT_EQ(h.previewValue, 0x1234) << "the old header is kept";
    EXPECT_EQ(h.partLength5, 5);
    for (Fixed s : h.contentScales) EXPECT_EQ(s, 0x10000);
    EXPECT_EQ(h.contentValue108, -1);
    EXPECT_EQ(h.partLength6, 0);
    EXPECT_EQ(h.partLength7, 0);
    const std::vector<uint8_t> parts(*upgraded + 136, *upgraded + 146);
    EXPECT_EQ(parts, (std::vector<uint8_t>{1, 1, 1, 3, 3, 5, 5, 5, 5, 5}));
    // The upgrade made a separate record and left the old one with the caller, so both are
    // disposed of.
    HandleDispose(old);
    HandleDispose(upgraded);
}

TEST(PictureClipboardRecord, RecordsWhoseLengthsDoNotFitAreRefused) {
    struct Case {
        std::vector<int32_t> lengths;
        int32_t slack;
        OSErr want;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0, noErr, "a header alone"},
        {{1, 2, 3, 4, 5}, 7, noErr, "bytes after the parts are allowed"},
        {{1, 2, 3, 4, -5}, 20, paramErr, "a negative length"},
        {{0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0}, 0, paramErr, "lengths that overflow a 32-bit sum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = oldRecord(c.lengths, c.slack);
        EXPECT_EQ(checkPictureRecord(h), c.want);
        // Starts null and must still be null after a refusal, so the result code and the handle
        // have to agree.
        Handle upgraded;
        EXPECT_EQ(upgradePictureRecord(h, &upgraded), c.want);
        EXPECT_EQ(upgraded != nullptr, c.want == noErr);
        HandleDispose(h);
        HandleDisposeClear(&upgraded);
    }

    Handle cut = oldRecord({4, 0, 0, 0, 0});
    // Part 1 claims 4 bytes, but the block now ends after 3 of them.
    HandleSetSize(cut, kOldPictureRecordHeaderSize + 3);
    EXPECT_EQ(checkPictureRecord(cut), paramErr) << "a part that runs past the block";
    HandleSetSize(cut, 40);
    EXPECT_EQ(checkPictureRecord(cut), paramErr) << "a block shorter than the header";
    HandleDispose(cut);

    // A present-layout record is checked with its seven parts and its longer header.
    Handle present = oldRecord({0, 0, 0, 0, 0}, 136 - kOldPictureRecordHeaderSize, kPictureRecordLayout);
    // The 48 slack bytes extend the 88-byte header to the present 136. The block was created
    // cleared, so lengths 6 and 7 are zero and the record passes.
    EXPECT_EQ(checkPictureRecord(present), noErr);
    const int32_t seventh = 9;
    std::memcpy(*present + offsetof(PictureClipboardHeader, partLength7), &seventh, 4);
    EXPECT_EQ(checkPictureRecord(present), paramErr);
    // Part 7 claims 9 bytes that the block did not have; growing it to 145 makes the same header
    // valid.
    HandleSetSize(present, 136 + 9);
    EXPECT_EQ(checkPictureRecord(present), noErr);
    Handle upgraded;
    EXPECT_EQ(upgradePictureRecord(present, &upgraded), paramErr) << "already of the present layout";
    HandleDispose(present);
}

}  // namespace
