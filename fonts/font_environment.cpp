/*
 * Keeps one program-wide stamp, zero at first, which callers change by reference.
 */
#include "fonts/font_environment.h"

FontEnvironmentStamp& fontEnvironment() {
    static FontEnvironmentStamp stamp;
    return stamp;
}
