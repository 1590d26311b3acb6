// The list box control: rows of text with one or several selected (LBS_MULTIPLESEL), a top
// row, and the row under a point. Drawn by the layer. Window thread only.
#pragma once

#include <cstdint>

constexpr const char* kListBoxClassName = "ListBox";

enum : uint32_t {
    LB_ADDSTRING = 0x0180, LB_GETSEL = 0x0187, LB_SETSEL = 0x0185, LB_GETCOUNT = 0x018B,
    LB_GETTEXT = 0x0189, LB_GETTOPINDEX = 0x018E, LB_SETTOPINDEX = 0x0197, LB_GETITEMHEIGHT = 0x01A1,
    LB_ITEMFROMPOINT = 0x01A9,
};
constexpr uint32_t LBS_MULTIPLESEL = 0x0008;
// The height of a row, in pixels.
constexpr int32_t kListBoxRowHeight = 16;

// Registers the class unless it is.
void ListBoxRegisterClass();
