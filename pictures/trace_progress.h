// The progress display of long shape operations and its cancel word, as the tracing code
// keeps them; the shape engine reports its steps through them.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// Bit 2 of the tracing flags: the progress display is on.
constexpr uint32_t kTraceShowsProgress = 0x0004;

uint32_t traceFlags();
void setTraceFlags(uint32_t flags);
bool traceProgressEnabled();

// -27 once the cancel word is set; 0 while progress is not shown; otherwise the display
// follows done of total and a cancel by the user answers -27 and sets the cancel word.
OSErr traceProgressAndCancel(int32_t done, int32_t total);
// The program-wide cancel word (0, or -27 after a cancel); cleared by the tracing code
// when a new operation starts.
int16_t traceCancelWord();
void setTraceCancelWord(int16_t word);
// The last step shown, for tests and the display.
int32_t traceProgressShown();
