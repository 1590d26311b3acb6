// The tick clock: ticks of 1/60 second and milliseconds since start-up. Tests can make it
// virtual, so that time passes only when they advance it.
#pragma once

#include <cstdint>

uint32_t TickCount();          // 1/60 second
uint32_t TickCountMillis();    // milliseconds
void ClockSetVirtual(bool on); // a virtual clock starts at 0
bool ClockIsVirtual();
void ClockAdvanceMillis(uint32_t ms);
// Waits a number of ticks; a virtual clock is moved on instead of slept on.
void ClockWaitTicks(uint32_t ticks);

// The time the caret stays on or off, in milliseconds (530 unless set).
uint32_t GetCaretBlinkTime();
bool SetCaretBlinkTime(uint32_t millis);
