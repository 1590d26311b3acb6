// The build's own resource file for its test, replay and benchmark programs: their mains
// (compiled with GALLEY_BUILD_RESOURCE_FILE) name it in GALLEY_RESOURCE_FILE unless that is
// set already, so that a program run by hand finds it as one run by ctest does.
#pragma once

#include <cstdlib>

inline void useBuildResourceFileUnlessSet() { setenv("GALLEY_RESOURCE_FILE", GALLEY_BUILD_RESOURCE_FILE, 0); }
