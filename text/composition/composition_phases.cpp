#include "text/composition/composition_phases.h"

#include <array>

#include "text/composition/composition_job.h"

namespace {

// The program's state table. The glyph phases are there from the start; it is built on
// first use, so that registrations made during static initialisation find it.
std::array<CompositionPhaseAccessor, kJobStateCount>& stateTable() {
    static std::array<CompositionPhaseAccessor, kJobStateCount> table = [] {
        std::array<CompositionPhaseAccessor, kJobStateCount> t{};
        t[kJobStateGlyphMapping] = &phaseAccessor<GlyphMappingPhase>;
        t[kJobStateAdvanceWidth] = &phaseAccessor<AdvanceWidthPhase>;
        t[kJobStatePairKerning] = &phaseAccessor<PairKerningPhase>;
        return t;
    }();
    return table;
}

}  // namespace

bool registerCompositionPhase(int32_t state, CompositionPhaseAccessor accessor) {
    if (state < 1 || state >= kJobStateCount || !accessor) return false;
    stateTable()[size_t(state)] = accessor;
    return true;
}

CompositionPhaseHandler* registeredCompositionPhase(int32_t state) {
    if (state < 1 || state >= kJobStateCount) return nullptr;
    const CompositionPhaseAccessor accessor = stateTable()[size_t(state)];
    return accessor ? &accessor() : nullptr;
}
