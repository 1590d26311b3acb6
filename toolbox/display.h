// The main display: its pixel depth (32-bit unless a caller such as a test chooses
// another), the seed of its colour table, its device type, and the screen raster that
// GetDC(0) draws into. At depths up to 8 the screen's pixels are palette indices and a
// realised palette sets the screen's colour table. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"

class Raster;

constexpr int32_t kDisplayWidth = 1024;
constexpr int32_t kDisplayHeight = 768;

int16_t DisplayPixelDepth();
// 1, 4, 8, 16, 24 or 32 (others are refused with false). A new depth gives a fresh
// screen raster and a new colour-table seed.
bool DisplaySetPixelDepth(int16_t depth);
// Changes whenever the screen's colour table or depth changes.
uint32_t DisplayColourTableSeed();
// The display device's type word (0 unless set).
int16_t DisplayDeviceType();
void DisplaySetDeviceType(int16_t type);
// The screen's pixels, made on first use.
Raster* DisplayRaster();
// Whether a device context draws into the screen.
bool DisplayOwnsContext(HDC dc);
// Puts a palette's entries into the screen's colour table (depths up to 8); answers how
// many entries changed.
uint32_t DisplayTakePalette(HPALETTE palette);
// The palette realised on the screen last, or 0.
HPALETTE DisplayRealisedPalette();
// Back to a fresh 32-bit display (between tests).
void DisplayReset();
