// The PostScript stream that a job writes into, as far as the printer data and the job's
// collecting need it: raw bytes, the writer's spacing flags and numbers with decimals.
// The job that writes owns its stream and names it current while it writes.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

class PsStream {
public:
    std::string bytes;
};

// The stream written to; null when no job writes (then the writes below do nothing).
PsStream* currentPsStream();
void setCurrentPsStream(PsStream* stream);

// Spacing flags of the writer: a line end before wins over a space before, a line end
// after over a space after.
constexpr uint32_t kPsSpaceBefore = 1;
constexpr uint32_t kPsSpaceAfter = 2;
constexpr uint32_t kPsLineEndBefore = 4;
constexpr uint32_t kPsLineEndAfter = 8;
void psWriteSpacingBefore(uint32_t flags);
void psWriteSpacingAfter(uint32_t flags);

void psWriteRawBytes(const void* bytes, int32_t length);
// The 16.16 value as a decimal number with `decimals` places (rounded, halves away from
// zero), followed by a space.
void psWriteFixedDecimals(Fixed value, int32_t decimals);
