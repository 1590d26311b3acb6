// The plates the modules hear of on hook 304, for the tests of what a job and a committed
// print dialog report: the colour ids of each report's entries, in order, while it lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/hook_bus.h"
#include "output/plate_screen_set.h"
#include "toolbox/memory.h"

class PlateReportCapture {
public:
    PlateReportCapture() {
        current() = this;
        EXPECT_EQ(registerHookHandler(kHookJobPlates, &heard, 1, 100, &handle_), 0);
    }
    ~PlateReportCapture() {
        unregisterHookHandler(kHookJobPlates, handle_);
        current() = nullptr;
    }
    PlateReportCapture(const PlateReportCapture&) = delete;
    PlateReportCapture& operator=(const PlateReportCapture&) = delete;

    std::vector<int16_t> ids;

private:
    static PlateReportCapture*& current() {
        static PlateReportCapture* capture = nullptr;
        return capture;
    }
    static int32_t heard(void* block) {
        uint32_t count = 0, ref = 0;
        std::memcpy(&count, static_cast<uint8_t*>(block) + 8, 4);
        std::memcpy(&ref, static_cast<uint8_t*>(block) + 12, 4);
        for (uint32_t i = 0; i < count && current(); ++i) {
            PlateReportEntry e;
            std::memcpy(&e, *Handle::fromRef(ref) + i * sizeof e, sizeof e);
            current()->ids.push_back(e.colourId);
        }
        return 0;
    }
    uint16_t handle_ = 0;
};
