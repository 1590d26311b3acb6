#include "document/default_layout_settings.h"

const LayoutTypeSettings& defaultLayoutTypeSettings() {
    static const LayoutTypeSettings settings = [] {
        LayoutTypeSettings s{};
        s.labelLengthLimit = 92;
        return s;
    }();
    return settings;
}
