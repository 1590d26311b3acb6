/*
 * Keeps dialog rectangles in one map for the whole program, which dialogs read before set-up and
 * write on closing through followKeptFrame.
 */
#include "resources/ui/dialog_frames.h"

#include <map>

#include "toolbox/ui/dialog_manager.h"

namespace {
std::map<int32_t, IntRect>& frames() {
    static std::map<int32_t, IntRect> kept;
    return kept;
}
}  // namespace

bool PrefsGetValue(int32_t key, IntRect* out) {
    auto it = frames().find(key);
    if (it == frames().end() || !out) return false;
    *out = it->second;
    return true;
}

void PrefsSetValue(int32_t key, const IntRect& frame) { frames()[key] = frame; }

void PrefsClearValues() { frames().clear(); }

void followKeptFrame(const DialogEvent& event, DialogRecord* dialog, int32_t key) {
    if (!dialog) return;
    // With nothing kept yet, bounds stay as they are and the dialog opens at its own frame.
    if (event.code == kDlgEventBeforeSetUp) PrefsGetValue(key, &dialog->bounds);
    else if (event.code == kDlgEventClose) PrefsSetValue(key, dialog->bounds);
}
