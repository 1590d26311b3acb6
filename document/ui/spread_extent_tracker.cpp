/*
 * Works out which bands of a view to redraw when a spread's right or bottom extent changes and,
 * apart from that, answers hook 38 with texts from a fixed list. The two meet in the tracker's
 * constructor: the first tracker registers the two handlers, and gRegistered keeps later ones from
 * doing so again until forgetHook38Handlers clears it.
 */
#include "document/ui/spread_extent_tracker.h"

#include <algorithm>
#include <cstring>

#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "toolbox/drawing_port.h"
#include "toolbox/text_string.h"
#include "toolbox/ui/windows.h"

namespace {

constexpr HookMode kHook38Mode = 5;
constexpr HookPriority kHook38Priority = 200;
constexpr const char* kFixedWords[2] = {"Untitled", "Sample"};
// Zero-separated, as the list is walked.
constexpr char kWordList[] =
    "Untitled\0Sample\0"
    "Untitled 1\0Sample 1\0Untitled 2\0Sample 2\0Untitled 3\0Sample 3\0"
    "Untitled 4\0Sample 4\0Untitled 5\0Sample 5\0";
constexpr int32_t kWordListEntries = 12;

bool gRegistered = false;
// One cycle per handler: a shared one would be reset by the other handler of the same
// hook call, and the texts would never advance.
int32_t gCycle[2] = {0, 0};
std::vector<uint16_t> gHandles;

void copyEntry(ResourceDialogTextBlock* block, int32_t n) {
    const char* entry = nthListString(n);
    std::strncpy(block->buffer, entry, sizeof block->buffer - 1);
    // strncpy writes no terminator when the text fills its limit, so the last byte is set by hand.
    block->buffer[sizeof block->buffer - 1] = 0;
}

}  // namespace

const char* nthListString(int32_t n) {
    if (n < 0 || n >= kWordListEntries) return "";
    const char* p = kWordList;
    // Each step skips one text and its zero: n = 3 passes three entries and lands on "Sample 1".
    for (int32_t i = 0; i < n; ++i) p += std::strlen(p) + 1;
    return p;
}

int32_t hook38TextHandler(void* block, void* parameter) {
    auto* b = static_cast<ResourceDialogTextBlock*>(block);
    // The parameter given at registration tells the two handlers apart: 0 serves "Untitled",
    // anything else "Sample".
    const auto which = static_cast<int32_t>(reinterpret_cast<intptr_t>(parameter)) ? 1 : 0;
    if (!b) return 0;
    if (!b->text) {
        copyEntry(b, which);
        return 0;
    }
    int32_t& cycle = gCycle[which];
    if (!TextEqualIgnoringCase(b->text, kFixedWords[which])) {
        // Any other text ends the run, so the next match starts again at the first numbered text.
        cycle = 0;
        return 0;
    }
    ++cycle;
    // For "Sample" the first match gives entry 3 and the fifth entry 11, the last of the list;
    // after that the cycle wraps to 0.
    copyEntry(b, which + 2 * cycle);
    if (cycle >= 5) cycle = 0;
    return 0;
}

void registerHook38Handlers() {
    for (intptr_t parameter : {0, 1}) {
        uint16_t handle = 0;
        if (registerCodeHandler(kProgramOwnerCode, kHookResourceDialogText, hook38TextHandler, kHook38Mode,
                                kHook38Priority, &handle, reinterpret_cast<void*>(parameter)) == 0)
            gHandles.push_back(handle);
    }
}

bool hook38HandlersRegistered() { return gRegistered; }

void forgetHook38Handlers() {
    for (uint16_t handle : gHandles) unregisterHookHandler(kHookResourceDialogText, handle);
    gHandles.clear();
    gRegistered = false;
    gCycle[0] = gCycle[1] = 0;
}

SpreadExtentTracker::SpreadExtentTracker() {
    if (gRegistered) return;
    gRegistered = true;
    registerHook38Handlers();
}

std::vector<IntRect> SpreadExtentTracker::update(const LayoutView* view, int32_t right, int32_t bottom,
                                                 const IntRect& spread) {
    std::vector<IntRect> bands;
    if (right == right_ && bottom == bottom_) return bands;
    auto s16 = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
    // The band covers old and new edge with one pixel to spare on both sides: from 100 to 140 it
    // runs from 99 to 141. Values are clamped to the 16 bits of a coordinate.
    if (right != right_)
        bands.push_back({s16(std::min(right, right_) - 1), spread.top, s16(std::max(right, right_) + 1), spread.bottom});
    if (bottom != bottom_)
        bands.push_back({spread.left, s16(std::min(bottom, bottom_) - 1), spread.right, s16(std::max(bottom, bottom_) + 1)});
    if (const DrawingPort* port = view ? view->port() : nullptr; port && port->window)
        for (const IntRect& band : bands) {
            const SysRect r{band.left, band.top, band.right, band.bottom};
            InvalidateRect(port->window, &r, false);
        }
    // The old extents are needed for the bands above, so they are replaced last.
    right_ = right;
    bottom_ = bottom;
    return bands;
}
