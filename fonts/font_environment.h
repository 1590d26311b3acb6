// The two program-wide values that describe the installed fonts; a document keeps a copy
// taken when its font tables were built, and the save code compares it with these to see
// whether the tables must be rebuilt. Window thread only.
#pragma once

#include <cstdint>

struct FontEnvironmentStamp {
    int32_t first = 0;
    int32_t second = 0;
};

FontEnvironmentStamp& fontEnvironment();
