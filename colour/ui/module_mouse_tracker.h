// The tracker of add-on modules: a MouseTracker whose operations are messages to the
// module that made it (moduleSend, messages 776 to 784, each with a zeroed 24-byte
// block), and the three add-on entries that make, run and dispose of one. A module
// tracker lives from apiNewModuleTracker to apiDisposeModuleTracker and may run more than
// once. Window thread only.
#pragma once

#include <cstdint>

#include "colour/ui/mouse_tracker.h"
#include "toolbox/record_layout.h"

// The messages a module tracker sends to its module.
enum : int16_t {
    kTrackerProbeWindow = 776,
    kTrackerEnterWindow = 777,
    kTrackerLeaveWindow = 778,
    kTrackerBegin = 779,
    kTrackerEnd = 780,
    kTrackerAcceptView = 781,
    kTrackerEnterView = 782,
    kTrackerLeaveView = 783,
    kTrackerMoveInView = 784,
};
// The block of every message: the tracker's object reference at 8 and three words whose
// meaning the message gives (a window or view handle, a point h low, or a byte preset).
#define MODULE_TRACKER_BLOCK_FIELDS(FIELD) \
    FIELD(zero, 0, uint32_t[2], swap)      \
    FIELD(tracker, 8, uint32_t, swap)      \
    FIELD(first, 12, uint32_t, swap)       \
    FIELD(second, 16, uint32_t, swap)      \
    FIELD(third, 20, uint32_t, swap)
GALLEY_RECORD(ModuleTrackerBlock, 24, MODULE_TRACKER_BLOCK_FIELDS)

class ModuleMouseTracker : public MouseTracker {
public:
    ModuleMouseTracker(LayoutView* view, HWND window, int16_t endMessage, int16_t movementThreshold, uint32_t moduleId);
    ~ModuleMouseTracker() override;

    // 513 while the button is held, 514 when it is up: the code ends tracking when it is
    // the tracker's end message.
    int16_t pollEnd() override;
    bool probeWindow(HWND candidate) override;
    bool begin() override;
    int32_t end() override;
    void enterWindow() override;
    void leaveWindow() override;
    bool acceptView(LayoutView* view) override;
    void enterView() override;
    void leaveView() override;
    void moveInView() override;

    uint32_t moduleId;
    // What the module answered to the last view notice.
    int32_t lastAnswer = 0;
    // Set while the tracker runs: a module cannot dispose of it from one of its messages.
    uint8_t running = 0;

private:
    int32_t send(int16_t message, uint32_t first, uint32_t second, uint32_t third, ModuleTrackerBlock* out = nullptr);
};

// A tracker point packed in 32 bits, h in the low half.
uint32_t packedTrackerPoint(TrackerPoint p);

// Add-on slot 3802: a new module tracker over the view's own window (a view handle the
// registry does not know leaves the window given, and no views). Error pair: 6 an end
// message other than 513 or 514, 8 no module id, 9 no out, 5 no window.
int32_t apiNewModuleTracker(uint32_t view, HWND window, int16_t endMessage, int16_t movementThreshold,
                            uint32_t moduleId, ModuleMouseTracker** out);
// Add-on slot 3803: runs the tracker; the end code out (may be null). 4 without tracker,
// 13 when it runs already.
int32_t apiTrackModuleTracker(ModuleMouseTracker* tracker, int16_t* endCode);
// Add-on slot 3804: deletes the tracker. 4 without tracker, 13 while it runs (asked from
// one of its own messages) or it would be deleted under its loop.
int32_t apiDisposeModuleTracker(ModuleMouseTracker* tracker);
