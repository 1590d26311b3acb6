#include "document/default_layout_settings.h"

const LayoutTypeSettings& defaultLayoutTypeSettings() {
    static const LayoutTypeSettings settings = [] {
        LayoutTypeSettings s{};
        // The 16-bit fields are kept in the program's own byte order (low byte first).
        s.flags2[2] = 0x00;  // third 16-bit field: 0x6000
        s.flags2[3] = 0x60;
        s.labelLengthLimit = 92;
        s.flags12[0] = 6;    // the 16-bit field after the label limit: 6
        s.flags12[1] = 0;
        return s;
    }();
    return settings;
}
