#include "fonts/text_state_cache.h"

TextStateFontKey& textStateFontKey() {
    static TextStateFontKey key;
    return key;
}

void invalidateTextCaches() { textStateFontKey().documentIndex = -1; }
