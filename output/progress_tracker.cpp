/*
 * Counts finished units and passes the news upward: a call updates the tracker's count, tells the
 * hook handlers the finished share, then calls the parent with that share. The climb ends at a
 * parent that is gone or already full. Parents are held by object reference, not pointer, so a
 * handler may destroy a tracker in mid-climb.
 */
#include "output/progress_tracker.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "modules/hook_bus.h"
#include "output/output_error.h"
#include "toolbox/object_refs.h"

ProgressTracker::ProgressTracker(ProgressTracker* parent, uint32_t total)
    : parent_(parent ? ObjectRefOf(parent, kProgressTrackerKind) : 0), total_(static_cast<float>(total)) {
    if (total == 0) throw OutputError(kOutputNotAccepted, kUnitProgressTracker, __LINE__, 0);
    ObjectRefOf(this, kProgressTrackerKind);
}

ProgressTracker* ProgressTracker::parent() const { return fromRef(parent_); }

ProgressTracker* ProgressTracker::fromRef(uint32_t ref) {
    return static_cast<ProgressTracker*>(ObjectFromRefOfKind(ref, kProgressTrackerKind));
}

ProgressTracker::~ProgressTracker() { ObjectRefRelease(this); }

void ProgressTracker::advanceProgress(float value, bool fromChild) {
    // A full tracker ignores further calls, so finishing it twice does not move its parent twice.
    if (!(done_ < total_)) return;
    if (fromChild) {
        // A child moves its parent by one unit exactly when it has finished.
        done_ += std::min(1.0f, std::trunc(value));
    } else {
        done_ = std::max(done_, value);
    }
    done_ = std::min(done_, total_);
    // A child's unfinished share shows in the fraction but is not counted: with 2 of 4 units done,
    // a child at 0.5 gives 2.5 / 4 = 0.625 and done_ stays 2.
    const float partial = value < kUnit ? value : 0.0f;
    const float fraction = (partial + done_) / total_;
    if (!(fraction > kThreshold)) return;
    ProgressHookBlock block;
    const uint32_t self = ObjectRefOf(this, kProgressTrackerKind), parent = parent_;
    block.tracker = self;
    block.fraction = std::bit_cast<uint32_t>(fraction);
    callHookHandlers(kHookModuleOrder, kProgressHook, &block, 0, nullptr);
    // A handler may have ended this tracker (a module's own) or its parent.
    if (!fromRef(self)) return;
    if (ProgressTracker* above = fromRef(parent)) above->advanceProgress(fraction, true);
}
