// Tooltips: a window's rectangle (client coordinates) with a routine that answers the tip's
// text when it is asked for. The layer shows no tip window; the interface and tests ask
// TooltipText for the text at a point. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "toolbox/platform_types.h"

using TooltipTextRoutine = std::function<std::string(HWND window)>;
void TooltipAdd(HWND window, const SysRect& rect, TooltipTextRoutine text);
// A tip kept for an owner (a control drawn in the window): set again where the owner
// moves, removed when it goes; other tips of the window stay.
void TooltipSet(HWND window, const void* owner, const SysRect& rect, TooltipTextRoutine text);
void TooltipRemove(HWND window, const void* owner);
// Whether the window holds a tip of the owner.
bool TooltipFind(HWND window, const void* owner);
// The tip of the window at a client point; empty without one. A window's tips go with it.
std::string TooltipText(HWND window, SysPoint point);
void TooltipRemoveAll(HWND window);
