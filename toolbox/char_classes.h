// Character-class tests of the text-encoding service on 16-bit character codes.
#pragma once

#include <cstdint>

// The blank class: space, tab and the line and page breaks (9 to 13). The no-break space
// and the typographic spaces are not in it.
bool CharIsClassB(uint16_t c);
