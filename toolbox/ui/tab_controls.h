// The layer's tab control: a strip of labelled tabs along a window's bottom, one selected.
// A click on another tab tells of the change through notifications to the control itself
// (selection changing, then changed), which a procedure that replaced the control's own
// hears. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

constexpr const char* kTabControlClassName = "SysTabControl32";

enum : uint32_t {
    TCM_SETIMAGELIST = 4867, TCM_GETITEMCOUNT = 4868, TCM_DELETEITEM = 4872, TCM_GETCURSEL = 4875,
    TCM_SETCURSEL = 4876, TCM_HITTEST = 4877, TCM_GETITEMW = 4924, TCM_SETITEMW = 4925, TCM_INSERTITEMW = 4926,
};
enum : int32_t { TCN_SELCHANGE = -551, TCN_SELCHANGING = -552 };
enum : uint32_t { TCIF_TEXT = 1, TCIF_IMAGE = 2 };

struct TabItem {
    uint32_t mask = 0;
    const char* text = nullptr;  // the program's code page
    int32_t image = -1;
};
struct NotifyHeader {
    HWND from;
    uintptr_t id;
    int32_t code;
};
struct TabHitTest {
    SysPoint point;
    uint32_t flags;
};

void TabControlRegisterClass();
// A tab's label ("" for none).
const char* TabControlLabel(HWND tabs, int32_t index);
