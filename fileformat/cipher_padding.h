// The filler behind the bytes of an enciphered stored handle, which pads them to a
// multiple of 8.
#pragma once

#include "toolbox/memory.h"

// Copies paddedSize - size filler bytes behind the first size bytes of the handle.
OSErr fillCipherPadding(Handle handle, int32_t size, int32_t paddedSize);
