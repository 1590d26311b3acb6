// A composition job over character runs that a test or benchmark gives instead of a story:
// each run's positions and attributes, the font of a run from its font number, style and
// size alone, and word 19 of the box's text property record.
#pragma once

#include <vector>

#include "fonts/font_style_record.h"
#include "text/composition/composition_job.h"

class RunJob : public CompositionJob {
public:
    explicit RunJob(TextBoxItem* box) : CompositionJob(box) {}
    bool runAt(int32_t position, CompositionRun* out) const override {
        for (const CompositionRun& r : runs)
            if (position >= r.start && position < r.end) return *out = r, true;
        return false;
    }
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& a, int32_t) const override {
        FontStyleRecord r(a.fontNumber, a.typeStyle);
        r.size = a.fontSize;
        r.formatLevel = compositionVersion;
        return r;
    }
    uint32_t textPropertyWord(int32_t n) const override { return n == 19 ? word19 : 0; }
    std::vector<CompositionRun> runs;
    uint32_t word19 = 0;
};
