// The PostScript stream that a job writes into, as far as the printer data and the job's
// collecting need it: raw bytes, the writer's spacing flags and numbers with decimals.
// The job that writes owns its stream and names it current while it writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The writer's error word: while it is not 0 the writer writes nothing (the output stops
// there, what was written stays). Cancel of an EPS export sets kPostScriptCancelled.
int16_t& postScriptErrorWord();
constexpr int16_t kPostScriptCancelled = -27;

void psWriteRawBytes(const void* bytes, int32_t length);
// The PostScript pieces of the program's string lists 800 to 803, with the spacing flags.
constexpr int16_t kPsPieces = 800, kPsOperators = 802, kPsLineParts = 803;
void psWriteString(int16_t list, int16_t index, uint32_t flags);
// The integer in decimal, followed by a space.
void psWriteInteger(int32_t value);
// A text as it stands, with the spacing flags.
void psWriteText(std::string_view text, uint32_t flags);
// The 16.16 value as a decimal number with `decimals` places (rounded, halves away from
// zero), followed by a space.
void psWriteFixedDecimals(Fixed value, int32_t decimals);
