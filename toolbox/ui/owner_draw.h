// The owner-drawn items of combo boxes and lists: what the owner is asked to measure (the
// item's height and width) and to draw (what happened to the item, its state, where).
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

// Actions: the whole item, its selection changed, its focus changed.
enum : uint32_t { kOwnerDrawEntire = 1, kOwnerDrawSelect = 2, kOwnerDrawFocus = 4 };
// States: the item is selected, it has the focus.
enum : uint32_t { kOwnerStateSelected = 1, kOwnerStateFocus = 16 };

// The tallest owner-drawn row a list takes, in pixels.
constexpr int32_t kMaxOwnerDrawnRowHeight = 255;

struct OwnerDrawItem {
    int32_t itemHeight = 0, itemWidth = 0;  // measure: the owner's answer
    uint32_t action = 0, state = 0;         // draw
    HWND window = 0;
    HDC dc = 0;
    SysRect rect{};
    int64_t itemData = 0;                   // the item's value
};
