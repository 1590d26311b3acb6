/*
 * Turns the operations of the mouse tracking loop into messages to one add-on module and reads the
 * module's decisions back from the message block. The three api functions make, run and dispose of
 * a tracker; during a run the loop reaches the overrides, which all go through send except
 * pollEnd. Questions preset a word of the block, so a module that leaves the block alone gets the
 * default. The running byte is set around the loop and refuses a second run or a disposal from
 * inside a message.
 */
#include "colour/ui/module_mouse_tracker.h"

#include "document/layout_view.h"
#include "document/view_registry.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/drawing_port.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/input_timeline.h"

namespace {
uint32_t handleOfView(const LayoutView* view) { return view ? viewHandle(view) : 0; }
}  // namespace

// The casts through uint16_t keep a negative h from spreading its sign bits over v: h -1 and v 2
// give 0x0002FFFF.
uint32_t packedTrackerPoint(TrackerPoint p) { return uint32_t(uint16_t(p.h)) | (uint32_t(uint16_t(p.v)) << 16); }

ModuleMouseTracker::ModuleMouseTracker(LayoutView* view, HWND window, int16_t endMessage, int16_t movementThreshold,
                                       uint32_t moduleId)
    : MouseTracker(view, window, endMessage, movementThreshold), moduleId(moduleId) {}

ModuleMouseTracker::~ModuleMouseTracker() { ObjectRefRelease(this); }

int32_t ModuleMouseTracker::send(int16_t message, uint32_t first, uint32_t second, uint32_t third,
                                 ModuleTrackerBlock* out) {
    ModuleTrackerBlock block{};
    block.tracker = ObjectRefOf(this);
    block.first = first;
    block.second = second;
    block.third = third;
    const int32_t answer = moduleSend(moduleId, message, &block, 0, 0);
    if (out) *out = block;
    return answer;
}

int16_t ModuleMouseTracker::pollEnd() {
    const int16_t state = MouseButtonDown() ? kEndWhenButtonDown : kEndWhenButtonUp;
    return state == endMessage ? state : 0;
}

bool ModuleMouseTracker::probeWindow(HWND candidate) {
    ModuleTrackerBlock block{};
    // The second word goes out as 1, meaning accept, and only its low byte is read back: a module
    // that writes 0x100 refuses.
    send(kTrackerProbeWindow, candidate, 1, 0, &block);
    return (block.second & 0xFF) != 0;
}

bool ModuleMouseTracker::begin() {
    ModuleTrackerBlock block{};
    // Here the answer word starts at 0 and a nonzero low byte refuses, so tracking goes ahead
    // unless the module objects.
    send(kTrackerBegin, handleOfView(currentView), packedTrackerPoint(startPoint), 0, &block);
    return (block.third & 0xFF) == 0;
}

int32_t ModuleMouseTracker::end() {
    // Sent even when begin refused; trackMouse keeps only the high 16 bits of the module's answer,
    // and track drops those too.
    return send(kTrackerEnd, handleOfView(currentView), packedTrackerPoint(passPoint), 0);
}

void ModuleMouseTracker::enterWindow() { send(kTrackerEnterWindow, currentWindow, previousWindow, 0); }
void ModuleMouseTracker::leaveWindow() { send(kTrackerLeaveWindow, currentWindow, previousWindow, 0); }

bool ModuleMouseTracker::acceptView(LayoutView* view) {
    ModuleTrackerBlock block{};
    send(kTrackerAcceptView, handleOfView(view), 1, 0, &block);
    return (block.second & 0xFF) != 0;
}

void ModuleMouseTracker::enterView() {
    lastAnswer = send(kTrackerEnterView, handleOfView(currentView), handleOfView(previousView), 0);
}
// step has already moved currentView on, so the view being left is the second word and the first
// is 0 when no view follows.
void ModuleMouseTracker::leaveView() {
    lastAnswer = send(kTrackerLeaveView, handleOfView(currentView), handleOfView(previousView), 0);
}
void ModuleMouseTracker::moveInView() {
    lastAnswer = send(kTrackerMoveInView, handleOfView(currentView), packedTrackerPoint(passPoint),
                      packedTrackerPoint(lastStepPoint));
}

int32_t apiNewModuleTracker(uint32_t view, HWND window, int16_t endMessage, int16_t movementThreshold,
                            uint32_t moduleId, ModuleMouseTracker** out) {
    ApiCall call;
    if (endMessage != kEndWhenButtonDown && endMessage != kEndWhenButtonUp) return call.fail(6);
    if (moduleId == 0) return call.fail(8);
    if (!out) return call.fail(9);
    LayoutView* registered = lookupLayoutView(view);
    // A known view overrides the window passed in, even with 0 when it has no port, and the call
    // then fails with 5.
    if (registered) window = registered->port() ? registered->port()->window : 0;
    if (!window) return call.fail(5);
    *out = new ModuleMouseTracker(registered, window, endMessage, movementThreshold, moduleId);
    return 0;
}

int32_t apiTrackModuleTracker(ModuleMouseTracker* tracker, int16_t* endCode) {
    ApiCall call;
    if (!tracker) return call.fail(kApiNoObject);
    if (tracker->running) return call.fail(kApiLocked);
    // Cleared however the run ends: a module that throws from a message still gets its
    // tracker back to run again or dispose of.
    struct Running {
        ModuleMouseTracker* tracker;
        ~Running() { tracker->running = 0; }
    } running{tracker};
    tracker->running = 1;
    // A refused begin gives code 0, which is still a successful call.
    const int16_t code = tracker->track();
    if (endCode) *endCode = code;
    return 0;
}

int32_t apiDisposeModuleTracker(ModuleMouseTracker* tracker) {
    ApiCall call;
    if (!tracker) return call.fail(kApiNoObject);
    if (tracker->running) return call.fail(kApiLocked);
    delete tracker;
    return 0;
}
