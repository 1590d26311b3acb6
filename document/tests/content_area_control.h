// A view control that gives its layout view a content rectangle, for tests of what is
// drawn or captured within it.
#pragma once

#include "document/view_control.h"
#include "toolbox/types.h"

class ContentAreaControl final : public ViewControl {
public:
    explicit ContentAreaControl(IntRect r) : rect(r) {}
    void contentRect(IntRect* out) override { *out = rect; }
    IntRect rect;
};
