// Module item bars: the width limit, removing a module's items, dispatching message 594
// and clicks on items.
#include "document/ui/module_item_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/hook_bus.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/tests/test_window.h"

namespace {

constexpr uint32_t kProgram = moduleIdOf("VKVT");
constexpr uint32_t kOther = moduleIdOf("VKVU");  // the same module: the fourth character is free

struct Seen {
    int32_t data;
    int16_t kind;
    int32_t value2;
};
std::vector<Seen> gSeen;
// Items whose data is negative answer.
int32_t onBarMessage(void* block, void*) {
    auto* b = static_cast<BarItemBlock*>(block);
    gSeen.push_back({b->data, b->kind, b->value2});
    if (b->data < 0) b->answer = static_cast<int16_t>(-b->data);
    return 0;
}

class ModuleItemBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        registerCodeHandler(kProgramOwnerCode, kMessageBarItem, onBarMessage, kHookModeInTurn, kHookPriorityFirst, nullptr,
                            nullptr);
        gSeen.clear();
    }
    void TearDown() override {
        stopHookBus();
        WindowsReset();
        MessageQueueReset();
    }
};

TEST_F(ModuleItemBarTest, TheWidthLimitAndRemovingItems) {
    WideModuleItemBar bar(0);
    int32_t id = 0;
    IntRect r{};
    ASSERT_EQ(bar.addBarItem(kProgram, 1, 200, &id, &r), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(r.right - r.left, 200);
    ASSERT_EQ(bar.addBarItem(kOther, 2, 100, nullptr, nullptr), 0);
    ASSERT_EQ(bar.addBarItem(kProgram, 3, 80, &id, nullptr), 0);
    EXPECT_EQ(bar.width(), 380);
    EXPECT_EQ(bar.addBarItem(kOther, 4, 20, nullptr, nullptr), kBarFull) << "380 + 20 reaches 400";
    EXPECT_EQ(bar.addBarItem(kOther, 4, 19, nullptr, nullptr), 0);
    EXPECT_EQ(bar.count(), 4);

    bar.removeBarItems(kProgram, 0);
    ASSERT_EQ(bar.count(), 2);
    EXPECT_EQ(bar.items()[0]->data, 2);
    EXPECT_EQ(bar.items()[0]->x, 200) << "the others keep their offsets";
    EXPECT_EQ(bar.width(), 119);
    bar.removeBarItems(kOther, bar.items()[1]->id);
    EXPECT_EQ(bar.count(), 1);
}

TEST_F(ModuleItemBarTest, DispatchStopsAtTheFirstAnswerUnlessAllAreAsked) {
    ModuleItemBar bar(0);
    for (int32_t data : {1, -7, 3}) bar.addBarItem(kProgram, data, 30, nullptr, nullptr);
    EXPECT_EQ(bar.dispatchBarMessage(kBarNoticeA, 0, 0, false), 7);
    EXPECT_EQ(gSeen.size(), 2u) << "stopped at the second item";
    gSeen.clear();
    EXPECT_EQ(bar.dispatchBarMessage(kBarNoticeA, 0, 0, true), 0) << "the last answer";
    EXPECT_EQ(gSeen.size(), 3u);
}

TEST_F(ModuleItemBarTest, AButtonPressReachesTheItemUnderThePoint) {
    HWND window = makeTestWindow("BarHost", 0, 0, 300, 40);
    ModuleItemBar bar(window);
    bar.addBarItem(kProgram, 1, 30, nullptr, nullptr);
    bar.addBarItem(kProgram, -5, 30, nullptr, nullptr);
    bar.attachToWindow();
    const IntRect second = bar.barItemRect(1);
    EXPECT_EQ(second.left, bar.rect().left + 30);
    const int16_t x = static_cast<int16_t>(second.left + 3), y = static_cast<int16_t>(second.bottom - 1);
    EXPECT_EQ(bar.hitTestBar(x, y), 1);
    EXPECT_EQ(SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(y) << 16 | static_cast<uint16_t>(x)), 5);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kBarButtonPress);
    EXPECT_EQ(gSeen[0].value2, static_cast<int32_t>(x) << 16 | y) << "the point's halves swapped";
    EXPECT_EQ(SendMessageA(window, WM_LBUTTONDOWN, 0, 0), 0) << "no item under the point";
}

}  // namespace
