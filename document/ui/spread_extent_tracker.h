// How far the current spread and its items reach to the right and downwards in a view,
// with the bands between old and new extents redrawn when they change; and the program's
// handler of hook 38, which offers sample texts in turn for two fixed words.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class LayoutView;

constexpr int16_t kHookResourceDialogText = 38;

#pragma pack(push, 1)
// Hook 38: the text typed (null allowed) and the buffer that receives a replacement.
struct ResourceDialogTextBlock {
    uint8_t zero[8];
    const char* text;
    char buffer[256];
};
#pragma pack(pop)

// The fixed word list: entries 0 and 1 stand for no text, the two words' replacements
// follow in turn from entry 2.
const char* nthListString(int32_t n);
int32_t hook38TextHandler(void* block, void* parameter);
void registerHook38Handlers();
// Whether the handlers were registered this run; clearing lets the next tracker do it again.
bool hook38HandlersRegistered();
void forgetHook38Handlers();

class SpreadExtentTracker {
public:
    SpreadExtentTracker();
    // The current spread's extents (view pixels) and its rectangle in the view: answers
    // the bands to redraw (also invalidated in the view's window) and keeps the extents.
    std::vector<IntRect> update(const LayoutView* view, int32_t right, int32_t bottom, const IntRect& spread);
    int32_t right() const { return right_; }
    int32_t bottom() const { return bottom_; }

private:
    int32_t right_ = 0;
    int32_t bottom_ = 0;
};
