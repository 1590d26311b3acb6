// The clipboard store: handles by format, owners and format names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "toolbox/clipboard.h"
#include "toolbox/memory.h"

namespace {
class ClipboardTest : public ::testing::Test {
protected:
    void TearDown() override { ClipboardReset(); }
};
}  // namespace

TEST_F(ClipboardTest, ClipboardHoldsHandlesByFormat) {
    uint32_t mine = RegisterClipboardFormatA("VKW3");
    EXPECT_EQ(RegisterClipboardFormatA("vkw3"), mine);
    EXPECT_GE(mine, 0xC000u);
    char name[8];
    EXPECT_EQ(GetClipboardFormatNameA(mine, name, sizeof name), 4);
    EXPECT_STREQ(name, "VKW3");
    Handle text = HandleNew(6);
    std::memcpy(*text, "hello", 6);
    EXPECT_FALSE(SetClipboardData(kClipText, text));  // not open
    ASSERT_TRUE(OpenClipboard(7));
    EXPECT_FALSE(OpenClipboard(8));
    EmptyClipboard();
    EXPECT_EQ(SetClipboardData(kClipText, text), text);
    Handle record = HandleNewClear(16);
    SetClipboardData(mine, record);
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), 7u);
    EXPECT_STREQ(reinterpret_cast<const char*>(*GetClipboardData(kClipText)), "hello");
    uint32_t wanted[] = {kClipDib, mine, kClipText};
    EXPECT_EQ(GetPriorityClipboardFormat(wanted, 3), static_cast<int32_t>(mine));
    EXPECT_EQ(EnumClipboardFormats(0), kClipText);
    EXPECT_EQ(EnumClipboardFormats(kClipText), mine);
    EXPECT_EQ(EnumClipboardFormats(mine), 0u);
    // Emptying disposes what the clipboard held.
    int32_t live = MemoryLiveHandleCount();
    OpenClipboard(0);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(MemoryLiveHandleCount(), live - 2);
    EXPECT_EQ(GetPriorityClipboardFormat(wanted, 3), 0);
}

TEST_F(ClipboardTest, ClipboardKeepsAHandleSetUnderTwoFormatsUntilBothLetGo) {
    Handle shared = HandleNew(4);
    Handle other = HandleNew(4);
    int32_t live = MemoryLiveHandleCount();
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipText, shared);
    SetClipboardData(kClipDib, shared);
    SetClipboardData(kClipText, other);
    EXPECT_TRUE(HandleIsValid(GetClipboardData(kClipDib))) << "replacing one format keeps the other's data";
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(MemoryLiveHandleCount(), live - 2) << "each handle disposed once";
    EXPECT_EQ(MemoryLastError(), noErr);
}
