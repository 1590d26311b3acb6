// Module item bars: a horizontal strip inside a window where add-on modules place small
// items of their own. The bar keeps the geometry and the items; each item is drawn,
// clicked and told of changes through message 594 to the module that owns it.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

constexpr int16_t kMessageBarItem = 594;
constexpr int32_t kBarFull = 254;

// Kinds of message 594.
enum : int16_t {
    kBarPlaced = 0, kBarNoticeA = 1, kBarNoticeB = 2, kBarNoticeTwoValues = 3, kBarNoticeC = 4,
    kBarMouse = 5, kBarButtonPress = 6, kBarViewNoticeA = 7, kBarViewNoticeB = 8, kBarNoticeOneValue = 9,
    kBarNoticeD = 13,
};

#pragma pack(push, 1)
struct BarItemBlock {
    uint8_t zero[8];
    int32_t data;
    int32_t value1;
    int32_t value2;
    uint32_t window;
    IntRect rect;
    int32_t itemId;
    int16_t kind;
    int16_t answer;
};
#pragma pack(pop)
static_assert(sizeof(BarItemBlock) == 40);

struct BarItem {
    uint32_t module;  // the module id that message 594 goes to
    int16_t x;        // offset from the bar's left edge
    int16_t width;
    int32_t id;
    int32_t data;
};

class ModuleItemBar {
public:
    ModuleItemBar(HWND window, int16_t widthLimit = 500) : widthLimit_(widthLimit), window_(window) {}
    virtual ~ModuleItemBar();
    ModuleItemBar(const ModuleItemBar&) = delete;
    ModuleItemBar& operator=(const ModuleItemBar&) = delete;

    virtual IntRect barItemRect(int32_t index) const;
    int16_t width() const { return static_cast<int16_t>(rect_.right - rect_.left); }
    virtual uint8_t dispatchBarMessage(int16_t kind, int32_t value1, int32_t value2, bool all);
    // Drawing belongs to the bar's maker.
    virtual void draw() {}

    int32_t setBarRect(const IntRect& rect);
    int32_t addBarItem(uint32_t module, int32_t data, int16_t width, int32_t* idOut, IntRect* rectOut);
    void removeBarItems(uint32_t module, int32_t id);
    int32_t hitTestBar(int16_t x, int16_t y) const;
    bool barContains(int16_t x, int16_t y) const;
    // The item under the point gets the mouse event; answers its answer byte.
    uint8_t mouseEvent(int16_t kind, int16_t x, int16_t y, int32_t keys);
    // Subclasses the bar's window: paint draws the items, a button press goes to the item.
    void attachToWindow();

    const std::vector<BarItem*>& items() const { return items_; }
    int32_t count() const { return count_; }
    const IntRect& rect() const { return rect_; }
    HWND window() const { return window_; }

private:
    std::vector<BarItem*> items_;
    int32_t count_ = 0;
    IntRect rect_{};
    int16_t widthLimit_;
    HWND window_;
    int32_t lastId_ = 0;
};

class WideModuleItemBar : public ModuleItemBar {
public:
    explicit WideModuleItemBar(HWND window) : ModuleItemBar(window, 400) {}
};
class NarrowModuleItemBar : public ModuleItemBar {
public:
    explicit NarrowModuleItemBar(HWND window) : ModuleItemBar(window, 200) {}
};

LRESULT barWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
