// The frame lists of dialogs and panes: every frame style an item can take (its document's
// dash patterns and stripes by name, module frame styles the modules offer, built-in
// frames), one row a style. Each row holds the frame code as its two-byte value and a
// one-byte mark (1: a solid style, shown apart). Window thread only.
#pragma once

#include <cstdint>

class ItemObject;

// The row's frame code split into value and kind: 0, 1 when the row holds no two-byte
// value, or 4 for a missing list or row.
int32_t frameCodeOfRow(int16_t list, int32_t row, int16_t* code, int16_t* kind);  // slot 295
// Adds a row at the end for the value of the kind (1 adds 8000, 2 adds 16000), mark 0.
int32_t addFrameRow(int16_t list, int16_t code, int16_t kind);                     // slot 296
// Adds a row for every frame style the item can take, in the order dash patterns, stripes
// (each by name), module styles that apply, built-in frames, module styles offered; the
// first list error stops the filling and is the answer.
int32_t fillFrameStyleList(int16_t list, ItemObject* item);                       // slot 297
// The row's mark (0 for a row without a frame code).
uint8_t frameRowMark(int16_t list, int32_t row);
