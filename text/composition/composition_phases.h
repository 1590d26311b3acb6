// The phase handlers of a composition job: CompositionPhaseHandler is the base of the
// stateless handlers, each made once on first use (phaseInstance) and kept until the
// program ends. The program's state table holds, for each state number, the accessor of
// the handler registered for it; a job takes its handlers from there when it is made
// (CompositionJob::phase). The glyph phases of states 4, 5 and 7 are declared here;
// the phases of the other states register themselves with registerCompositionPhase.
// Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class CompositionJob;

class CompositionPhaseHandler {
public:
    virtual ~CompositionPhaseHandler() = default;
    // Does the phase's work on the job.
    virtual void run(CompositionJob& job) = 0;
};

// The one instance of a handler class, built under a once-flag on first use and destroyed
// at program exit.
template <class Phase>
Phase& phaseInstance() {
    static std::once_flag once;
    static std::unique_ptr<Phase> instance;
    std::call_once(once, [] { instance = std::make_unique<Phase>(); });
    return *instance;
}

using CompositionPhaseAccessor = CompositionPhaseHandler& (*)();
template <class Phase>
CompositionPhaseHandler& phaseAccessor() {
    return phaseInstance<Phase>();
}

// Puts the handler of a state (1 to 23) in the program's state table, taking the place of
// the one registered before; jobs made afterwards run it. False for another state number
// or a null accessor. Register at start-up (or from a namespace-scope
// CompositionPhaseRegistration in a source file that the program links anyway).
bool registerCompositionPhase(int32_t state, CompositionPhaseAccessor accessor);
template <class Phase>
bool registerCompositionPhase(int32_t state) {
    return registerCompositionPhase(state, &phaseAccessor<Phase>);
}
struct CompositionPhaseRegistration {
    CompositionPhaseRegistration(int32_t state, CompositionPhaseAccessor accessor) {
        registerCompositionPhase(state, accessor);
    }
};
// The handler the program's table holds for a state (made now when needed); null for none.
CompositionPhaseHandler* registeredCompositionPhase(int32_t state);

// State 4: the characters of the range to glyph items.
class GlyphMappingPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
// State 5: the offset and advance of each glyph item.
class AdvanceWidthPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
// State 7: the kerning pairs of the font.
class PairKerningPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
