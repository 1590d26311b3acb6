/*
 * Supplies elapsed time, the current moment and local date and time texts, with the caret's blink
 * time kept alongside. Tick and millisecond counts come from the steady clock or, in virtual mode,
 * from a counter that only advances and waits move. The held moment of ClockNow is separate from
 * that mode, so a test that needs both sets both.
 */
#include "toolbox/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace {
bool gVirtual = false;
uint64_t gVirtualMillis = 0;
const auto gStart = std::chrono::steady_clock::now();
}  // namespace

uint32_t TickCountMillis() {
    // The 32-bit result wraps to 0 after about 49.7 days.
    if (gVirtual) return static_cast<uint32_t>(gVirtualMillis);
    auto d = std::chrono::steady_clock::now() - gStart;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

uint32_t TickCount() {
    if (gVirtual) return static_cast<uint32_t>(gVirtualMillis * 60 / 1000);
    // The product needs 64 bits: 32 would overflow after about 20 hours. 50 ms make 3 ticks.
    return static_cast<uint32_t>(static_cast<uint64_t>(TickCountMillis()) * 60 / 1000);
}

void ClockSetVirtual(bool on) {
    gVirtual = on;
    // Switching in either direction sets the virtual time back to 0.
    gVirtualMillis = 0;
}

bool ClockIsVirtual() { return gVirtual; }

void ClockAdvanceMillis(uint32_t ms) { gVirtualMillis += ms; }

void ClockWaitTicks(uint32_t ticks) {
    if (ticks == 0) return;
    // Rounded down: 1 tick waits 16 ms, 3 ticks wait 50.
    const uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 1000 / 60);
    if (gVirtual) ClockAdvanceMillis(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
constexpr uint32_t kDefaultCaretBlinkMillis = 530;
uint32_t caretBlinkMillis = kDefaultCaretBlinkMillis;
}  // namespace

uint32_t GetCaretBlinkTime() { return caretBlinkMillis; }
bool SetCaretBlinkTime(uint32_t millis) {
    caretBlinkMillis = millis;
    return true;
}

namespace {
std::string localText(int64_t seconds, const char* format) {
    const time_t moment = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!localtime_r(&moment, &parts)) return {};
    char text[64];
    const size_t n = strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}
}  // namespace

std::string LocalDateText(int64_t seconds) { return localText(seconds, "%Y-%m-%d"); }
std::string LocalTimeText(int64_t seconds) { return localText(seconds, "%H:%M"); }

namespace {
int64_t heldNow = 0;
}  // namespace

int64_t ClockNow() { return heldNow ? heldNow : int64_t(time(nullptr)); }
void ClockHoldNow(int64_t seconds) { heldNow = seconds; }
std::string DateToText(int64_t seconds, int16_t) { return LocalDateText(seconds); }
std::string TimeToText(int64_t seconds, int16_t) { return LocalTimeText(seconds); }
