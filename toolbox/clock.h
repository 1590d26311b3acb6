// The tick clock: ticks of 1/60 second and milliseconds since start-up. Tests can make it
// virtual, so that time passes only when they advance it.
#pragma once

#include <cstdint>
#include <string>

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

// A moment (seconds since 1970) as the user's local date ("2026-12-30") and time of day
// ("09:05"); empty for a moment the system cannot show.
std::string LocalDateText(int64_t seconds);
std::string LocalTimeText(int64_t seconds);

// The current moment (seconds since 1970); a test may hold it at a moment of its own (0
// lets it run again).
int64_t ClockNow();
void ClockHoldNow(int64_t seconds);
// A moment as text in a form: form 0 is the short form, the local date and time of day
// above; other forms are not kept and give the same.
std::string DateToText(int64_t seconds, int16_t form);
std::string TimeToText(int64_t seconds, int16_t form);
