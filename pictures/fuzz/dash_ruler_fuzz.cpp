// Fuzz target of the dash and stripe editor's ruler: the first 252 bytes are the record the
// editor opens (as a list, a file or a module gave it), the rest a script of five-byte
// steps (an operation byte, then x and y as 16-bit values): presses, drags, releases,
// typed positions, repeat lengths and units. The markers and the record must stay within
// their 42 slots and every step must end.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/frames/dash_ruler.h"

namespace {
int16_t wordAt(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void check(const RulerState& ruler) {
    if (ruler.markers().size() > size_t(kDashElementsMaximum)) abort();
    if (ruler.record().elementCount < 0 || ruler.record().elementCount > kDashElementsMaximum) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(DashStripeRecord)) return 0;
    DashStripeRecord record;
    std::memcpy(static_cast<void*>(&record), data, sizeof record);
    RulerState ruler(record, data[0] & 1 ? SysRect{0, 0, 220, 60} : SysRect{0, 0, 80, 420});
    check(ruler);
    for (size_t at = sizeof record; at + 5 <= size && at < sizeof record + 5 * 400; at += 5) {
        const SysPoint p{wordAt(data + at + 1), wordAt(data + at + 3)};
        switch (data[at] % 7) {
        case 0: (void)ruler.press(p, false); break;
        case 1: (void)ruler.press(p, true); break;
        case 2: ruler.drag(p); break;
        case 3: ruler.release(); break;
        case 4: (void)ruler.add(Fixed(p.x) * 0x10000 / 100 + p.y); break;
        case 5: ruler.setPatternLength(Fixed(p.x) << 12); break;
        default: ruler.setRelative(p.y & 1); break;
        }
        (void)ruler.cursorAt(p);
        check(ruler);
    }
    DashStripeRecord confirmed = ruler.confirmedRecord();
    if (confirmed.elementCount < 0 || confirmed.elementCount > kDashElementsMaximum) abort();
    cleanDashRecord(&record);
    if (record.elementCount < 0 || record.elementCount > kDashElementsMaximum) abort();
    return 0;
}
