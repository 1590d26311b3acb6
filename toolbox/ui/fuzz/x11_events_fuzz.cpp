// Fuzz target of the X events the program's windows receive: the input is a run of records,
// each a window rectangle, two key symbols and the bytes of one event (any type, any fields,
// as a hostile client could send). Every outcome keeps to the toolbox's bounds: points and
// sizes in range, at most the held keys the translator allows, wheel turns of one notch.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolbox/ui/x11_windows.h"

namespace {
constexpr size_t kRecord = 16 + 2 * sizeof(uint32_t) + sizeof(XEvent);

int32_t word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<int32_t>(v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * kRecord) return 0;
    X11EventTranslator t(300, 301);
    for (size_t at = 0; at + kRecord <= size; at += kRecord) {
        const uint8_t* p = data + at;
        // A rectangle the toolbox could hold: its sides within the message points' range.
        auto side = [](int32_t v) { return v % 32768; };
        SysRect screen{side(word(p)), side(word(p + 4)), 0, 0};
        screen.right = screen.left + std::abs(side(word(p + 8)));
        screen.bottom = screen.top + std::abs(side(word(p + 12)));
        const auto base = static_cast<uint32_t>(word(p + 16)), typed = static_cast<uint32_t>(word(p + 20));
        XEvent e;
        std::memcpy(&e, p + 24, sizeof e);
        const X11Outcome o = t.translate(e, screen, base, typed);
        const InputEvent& s = t.state();
        if (s.keys.size() > X11EventTranslator::kMaxHeldKeys) abort();
        if (s.point.x < -32767 || s.point.x > 32767 || s.point.y < -32767 || s.point.y > 32767) abort();
        if (s.wheel != 0 && s.wheel != 120 && s.wheel != -120) abort();
        if (s.typed > 0x10FFFF) abort();
        if (o.kind == X11Outcome::kResize) {
            const int64_t w = int64_t{o.screen.right} - o.screen.left, h = int64_t{o.screen.bottom} - o.screen.top;
            if (w < 1 || w > 16384 || h < 1 || h > 16384) abort();
        }
    }
    return 0;
}
