// The program-wide display toggles (keys 0, 4, 6 and 7) that select between the view's
// alternative drawing and tracking paths. Every toggle starts on and nothing is saved.
// Toggle 0 on: items are drawn, invalidated and tracked through the view's controls and
// render devices, and geometry scales about the origin; off: the direct paths. The menu
// part (submenu and command ids) is filled by the interface when the menus are built
// (view/display_toggles_menu.h).
#pragma once

#include <cstdint>
#include <map>

class DisplayToggles {
public:
    // Built on first use, kept until the process ends.
    static DisplayToggles& instance();
    // 1 on, 0 off; keys other than 0, 4, 6 and 7 answer 0.
    uint8_t state(int32_t key) const;
    // Keys other than 0, 4, 6 and 7 are ignored.
    void setState(int32_t key, uint8_t state);

    uint32_t submenu = 0;  // a menu handle; 0 until the menus were built
    uint16_t submenuCommandId = 0;
    std::map<int32_t, uint8_t> toggleStates;
    std::map<int32_t, uint16_t> toggleCommandIds;

private:
    DisplayToggles();
};

constexpr int32_t kDisplayToggleKeys[] = {0, 4, 6, 7};

uint8_t displayToggle(int32_t key);
