/*
 * Holds one process-wide text state, whose font key documentIndex -1 marks as stale.
 */
#include "fonts/text_state_cache.h"

CompositionTextState& compositionTextState() {
    static CompositionTextState state;
    return state;
}

TextStateFontKey& textStateFontKey() { return compositionTextState().key; }

void invalidateTextCaches() { textStateFontKey().documentIndex = -1; }
