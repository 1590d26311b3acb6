// The system's cryptographic random source (getrandom): bytes that no one can predict,
// for the keys of saved documents.
#pragma once

#include <cstddef>

#include "toolbox/types.h"

// Fills count bytes; ioErr when the source fails or cannot give them all. A failed draw
// never leaves zeros that look like a key.
OSErr RandomBytes(void* destination, size_t count);
