// Graphics devices: the screen and temporary devices of other depths, each with its
// depth, resolution and colour table, and the current device that new bitmaps and ports
// take their settings from. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

struct GraphicsDevice {
    int32_t depth = 32;
    int32_t dpi = 72;
    std::vector<uint32_t> colours;  // 0x00RRGGBB entries for depths up to 8
};

// The screen: 32 bits, 72 dots per inch; device-independent bitmaps of the screen are
// 32-bit too.
GraphicsDevice* DeviceScreen();
int32_t ScreenDepth();
int32_t ScreenDibDepth();

// A device of a depth, with a copy of the given colours, or for depths up to 8 without
// colours the system's standard table of that depth (grey ramp for 1, 2 and 4 bits, a
// colour cube with greys for 8).
GraphicsDevice* DeviceNew(int32_t depth, const uint32_t* colours, int32_t count);
// Frees a device made by DeviceNew; the screen stays. A current device goes back to the screen.
void DeviceDispose(GraphicsDevice* device);

GraphicsDevice* DeviceCurrent();
void DeviceSetCurrent(GraphicsDevice* device);  // null: the screen
