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

namespace {
// A system clipboard that counts what the store asks of it and, when it holds another
// program's text, hands it over.
struct CountingLink : ClipboardSystemLink {
    int claims = 0, asks = 0;
    bool foreign = false;
    void claim() override { ++claims; }
    void bringIn() override {
        ++asks;
        if (!foreign) return;
        Handle h = HandleNewClear(4);
        HandleAs<char16_t>(h)[0] = u'x';
        if (!ClipboardTakeForeign({{kClipUnicodeText, h}})) HandleDispose(h);
    }
};

TEST_F(ClipboardTest, TheSystemClipboardIsOfferedNewDataAndAskedBeforeEachRead) {
    CountingLink link;
    SetClipboardSystemLink(&link);
    // A copy offers the data once it is closed, and asks nothing of the system.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    SetClipboardData(kClipText, HandleNewClear(2));
    EXPECT_TRUE(GetClipboardData(kClipText));
    EXPECT_EQ(link.claims, 0);
    CloseClipboard();
    EXPECT_EQ(link.claims, 1);
    EXPECT_EQ(link.asks, 0);
    // An opening that only reads asks once, and offers nothing when it closes.
    ASSERT_TRUE(OpenClipboard(0));
    EXPECT_TRUE(GetClipboardData(kClipText));
    EXPECT_EQ(CountClipboardFormats(), 1);
    CloseClipboard();
    EXPECT_EQ(link.asks, 1);
    EXPECT_EQ(link.claims, 1);
    // Another program's data replace the store's, whose owner then stands for it; a read
    // without an opening asks each time.
    link.foreign = true;
    EXPECT_FALSE(IsClipboardFormatAvailable(kClipText));
    EXPECT_EQ(GetClipboardOwner(), kForeignClipboardOwner);
    EXPECT_EQ(HandleAs<char16_t>(GetClipboardData(kClipUnicodeText))[0], u'x');
    EXPECT_EQ(link.asks, 3);
    // Data brought in while the program copies are refused: its own come first.
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    Handle h = HandleNewClear(4);
    EXPECT_FALSE(ClipboardTakeForeign({{kClipUnicodeText, h}}));
    HandleDispose(h);
    EXPECT_FALSE(GetClipboardData(kClipUnicodeText));
    CloseClipboard();
    EXPECT_EQ(link.claims, 2);
    SetClipboardSystemLink(nullptr);
}
}  // namespace
