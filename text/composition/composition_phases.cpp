#include "text/composition/composition_phases.h"

#include <array>

#include "text/composition/composition_job.h"
#include "text/composition/line_phases.h"
#include "text/composition/opentype_phases.h"

namespace {

// The program's state table, with every phase of the program from the start. It is
// built on first use, so that registrations made during static initialisation find it.
std::array<CompositionPhaseAccessor, kJobStateCount>& stateTable() {
    static std::array<CompositionPhaseAccessor, kJobStateCount> table = [] {
        std::array<CompositionPhaseAccessor, kJobStateCount> t{};
        t[kJobStateGlyphMapping] = &phaseAccessor<GlyphMappingPhase>;
        t[kJobStateAdvanceWidth] = &phaseAccessor<AdvanceWidthPhase>;
        t[kJobStatePairKerning] = &phaseAccessor<PairKerningPhase>;
        t[kJobStateOpenTypeSubstitution] = &phaseAccessor<OpenTypeSubstitutionPhase>;
        t[kJobStateOpenTypePositioning] = &phaseAccessor<OpenTypePositioningPhase>;
        t[kJobStateSpacing] = &phaseAccessor<SpacingPhase>;
        t[kJobStateLineComposition] = &phaseAccessor<LineCompositionPhase>;
        t[kJobStateBoxResult] = &phaseAccessor<BoxResultPhase>;
        t[kJobStateLineListFinish] = &phaseAccessor<LineListFinishPhase>;
        t[kJobStateBoxFlag] = &phaseAccessor<BoxFlagPhase>;
        t[kJobStateRecomposeRange] = &phaseAccessor<RecomposeRangePhase>;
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
