// Names of the styles the dashes-and-stripes dialog makes: a new style's name from its
// kind's template and the kind's counter, and a duplicate's from the source's name and the
// first number no style of the working list has. Window thread only.
#pragma once

#include <cstdint>
#include <string>

class ResourceEditSession;

// The two counters of one dialog (dash patterns, stripes); both start at 1.
struct DashNameCounters {
    uint16_t next[2] = {1, 1};
};

// The template, a space and the kind's next number, the counter moving on until no style
// of the list has the name (the name within the 63 characters of the field).
std::string newDashStyleName(const ResourceEditSession& list, uint8_t kind, const std::string& nameTemplate,
                             DashNameCounters& counters);
// A new style that was cancelled gives its number back.
void cancelNewDashStyle(uint8_t kind, DashNameCounters& counters);
// The source's name without its trailing number, a space and the first number from 1 that
// no style of the list has, within 63 characters.
std::string duplicateDashStyleName(const ResourceEditSession& list, const std::string& source);
