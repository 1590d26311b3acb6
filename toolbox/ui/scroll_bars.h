// Scroll bars: the range, page and position of a window's own bars and of scroll-bar
// controls (windows of the class kScrollBarClassName, which the layer registers).
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

constexpr const char* kScrollBarClassName = "ScrollBar";

enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2 };
enum : uint32_t { SIF_RANGE = 0x01, SIF_PAGE = 0x02, SIF_POS = 0x04, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };

struct ScrollInfo {
    uint32_t size = sizeof(ScrollInfo);
    uint32_t mask = SIF_ALL;
    int32_t min = 0, max = 0;
    uint32_t page = 0;
    int32_t pos = 0, trackPos = 0;
};

// Sets the parts named by the mask; the position is kept within min to max - page + 1.
// Answers the position. A window that is gone answers 0.
int32_t SetScrollInfo(HWND w, int bar, const ScrollInfo* info, bool redraw);
bool GetScrollInfo(HWND w, int bar, ScrollInfo* info);
int32_t SetScrollPos(HWND w, int bar, int32_t pos, bool redraw);  // answers the previous position
int32_t GetScrollPos(HWND w, int bar);

// Registers the scroll-bar control class (the window code does it on first use).
void ScrollBarRegisterClass();
// Drops the bars of a window that is destroyed.
void ScrollBarsForgetWindow(HWND w);
