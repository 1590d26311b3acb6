/*
 * Marks an output state as prepared; a null state is ignored.
 */
#include "output/output_state.h"

OutputState::~OutputState() = default;

void prepareOutputState(OutputState* state) {
    if (state) state->prepared_ = true;
}
