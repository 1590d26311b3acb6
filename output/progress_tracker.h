// Nested progress trackers of long output work: each counts finished units of a total,
// tells add-on modules of every change that moves it on (hook 917) and moves its parent by
// one unit when it completes, so the outermost tracker covers the whole job.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

constexpr int16_t kProgressHook = 917;
// tracker is the object reference (toolbox/object_refs.h) of the ProgressTracker; fraction
// the bits of the 32-bit float of the finished share.
#define PROGRESS_HOOK_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(tracker, 8, uint32_t, swap)       \
    FIELD(fraction, 12, uint32_t, swap)
GALLEY_RECORD(ProgressHookBlock, 16, PROGRESS_HOOK_BLOCK_FIELDS)

// The kind every tracker's object reference is made with, so that a reference modules
// pass in is taken for a tracker only when it names one.
constexpr uint32_t kProgressTrackerKind = fourCC("PTrk");

class ProgressTracker {
public:
    // A total of 0 throws OutputError code 4. The parent is held by its reference: one
    // destroyed first is no longer moved.
    ProgressTracker(ProgressTracker* parent, uint32_t total);
    ~ProgressTracker();
    ProgressTracker(const ProgressTracker&) = delete;
    ProgressTracker& operator=(const ProgressTracker&) = delete;

    void advanceProgress(float value, bool fromChild);
    void stepProgress() { advanceProgress(done_ + kUnit, false); }
    void finishProgress() { advanceProgress(total_, false); }
    void setProgress(uint32_t n) { advanceProgress(static_cast<float>(n), false); }

    ProgressTracker* parent() const;
    static ProgressTracker* fromRef(uint32_t ref);
    float total() const { return total_; }
    float done() const { return done_; }

    // The unit step and the fraction above which a change is reported.
    static constexpr float kUnit = 1.0f;
    static constexpr float kThreshold = 0.0f;

private:
    uint32_t parent_;
    float total_;
    float done_ = 0;
};
// A counter of the output progress tree as modules make and move it (the job's, a sheet's
// and a page group's are counters too).
using ProgressCounter = ProgressTracker;
