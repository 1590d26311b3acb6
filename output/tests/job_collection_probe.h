// A module on hook 810 that notes what the running job had collected when its glyph
// passes ran: the items the passes reached, and at the job-level call whether the job held
// its colours, its fonts and the collection it was filling. Shows that a print or EPS
// job reaches its colour, font and glyph collection.
#pragma once

#include <cstdint>
#include <vector>

#include "modules/hook_bus.h"
#include "output/job_colours.h"
#include "output/output_kinds.h"
#include "output/output_passes.h"
#include "toolbox/object_refs.h"

struct JobCollectionProbe {
    std::vector<uint32_t> items;
    int32_t jobLevelCalls = 0;
    bool sawColours = false, sawFonts = false, sawItsCollection = false;
    int32_t document = 0;
    ColourUseSet colours;
};

inline JobCollectionProbe& jobCollectionProbe() {
    static JobCollectionProbe probe;
    return probe;
}

inline int32_t onJobGlyphs(void* block) {
    const auto* b = static_cast<const ItemGlyphsHookBlock*>(block);
    JobCollectionProbe& probe = jobCollectionProbe();
    if (b->item) {
        probe.items.push_back(b->item);
        return 0;
    }
    ++probe.jobLevelCalls;
    const KindJob* job = runningJob();
    if (!job) return 0;
    probe.sawColours = job->colours != nullptr;
    probe.sawFonts = job->fonts != nullptr;
    probe.sawItsCollection = job->glyphs && ObjectRefOf(job->glyphs.get()) == b->collection;
    if (job->colours) {
        probe.document = job->colours->document();
        probe.colours = job->colours->colours();
    }
    return 0;
}

// Registers the probe (cleared) on hook 810 for the scope.
class ScopedJobCollectionProbe {
public:
    ScopedJobCollectionProbe() {
        jobCollectionProbe() = JobCollectionProbe{};
        registerHookHandler(kHookItemGlyphs, onJobGlyphs, 1, 100, &handle_);
    }
    ~ScopedJobCollectionProbe() { unregisterHookHandler(kHookItemGlyphs, handle_); }
    ScopedJobCollectionProbe(const ScopedJobCollectionProbe&) = delete;
    ScopedJobCollectionProbe& operator=(const ScopedJobCollectionProbe&) = delete;
    const JobCollectionProbe& seen() const { return jobCollectionProbe(); }

private:
    uint16_t handle_ = 0;
};
