// The program-wide display toggles (keys 0, 4, 6 and 7) that select between the view's
// alternative drawing and tracking paths; every toggle starts on.
#pragma once

#include <cstdint>

class DisplayToggles {
public:
    static DisplayToggles& instance();
    // 1 on, 0 off; keys other than 0, 4, 6 and 7 answer 0.
    uint8_t state(int32_t key) const;
    void setState(int32_t key, uint8_t state);

private:
    DisplayToggles() = default;
    static int slot(int32_t key);
    uint8_t states_[4] = {1, 1, 1, 1};
};

uint8_t displayToggle(int32_t key);
