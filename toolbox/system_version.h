// The version of the operating system the program runs on.
#pragma once

#include <cstdint>

// The release's first three numbers (5.10.0 gives 5, 10, 0); false when the system does
// not say, with the numbers left as they were.
bool SystemVersionNumbers(int32_t* major, int32_t* minor, int32_t* build);
