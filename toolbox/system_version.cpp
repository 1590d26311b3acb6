/*
 * Reads the kernel release that uname reports; numbers it lacks stay 0, so "6.1-rc2" gives 6, 1,
 * 0.
 */
#include "toolbox/system_version.h"

#include <sys/utsname.h>

#include <cstdio>

bool SystemVersionNumbers(int32_t* major, int32_t* minor, int32_t* build) {
    utsname system{};
    if (uname(&system) != 0) return false;
    int a = 0, b = 0, c = 0;
    if (std::sscanf(system.release, "%d.%d.%d", &a, &b, &c) < 1) return false;
    *major = a, *minor = b, *build = c;
    return true;
}
