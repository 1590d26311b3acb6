/*
 * Composes candidate names and tests each against the working list, numbering new styles from a
 * running counter but duplicates from 1 each time.
 */
#include "pictures/frames/dash_edit_names.h"

#include "resources/edit_session.h"
#include "resources/unique_names.h"

namespace {
constexpr int32_t kNameLimit = 63;
// Past the 16-bit counters there is no number left to try.
constexpr int32_t kLastNumber = 0xFFFF;
}  // namespace

std::string newDashStyleName(const ResourceEditSession& list, uint8_t kind, const std::string& nameTemplate,
                             DashNameCounters& counters) {
    uint16_t& next = counters.next[kind ? 1 : 0];
    std::string name;
    do {
        name = composeNumberedName(nameTemplate, next, kNameLimit);
        // Moves on before the test, so the counter already stands past the number handed out.
        if (next < kLastNumber) ++next;
    } while (list.indexOfName(name) >= 0 && next < kLastNumber);
    return name;
}

void cancelNewDashStyle(uint8_t kind, DashNameCounters& counters) {
    uint16_t& next = counters.next[kind ? 1 : 0];
    // Steps back once: after 3 was given, next goes from 4 to 3, and 1 stays 1.
    if (next > 1) --next;
}

std::string duplicateDashStyleName(const ResourceEditSession& list, const std::string& source) {
    const std::string stem = splitTrailingNumber(source).stem;
    std::string name;
    for (int32_t n = 1; n <= kLastNumber; ++n) {
        name = composeNumberedName(stem, n, kNameLimit);
        if (list.indexOfName(name) < 0) break;
    }
    return name;
}
