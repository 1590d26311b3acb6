// Where the program finds its own resource file, galley.rsrc, in a build folder or in an
// installation.
#pragma once

#include <string>
#include <vector>

// The name of the program's resource file.
constexpr const char* kApplicationResourceName = "galley.rsrc";

// The paths to try, in order: the path in GALLEY_RESOURCE_FILE alone when it is set;
// otherwise galley.rsrc beside the executable (a build folder), in share/galley beside
// the executable's bin folder (an installation under any prefix), and in galley/ under
// each folder of XDG_DATA_DIRS (by default /usr/local/share and /usr/share).
std::vector<std::string> applicationResourceCandidates();
// The first candidate that is a file; the GALLEY_RESOURCE_FILE path even when it is not;
// empty when no candidate is a file.
std::string findApplicationResourceFile();
// The folder of the running executable, without its final slash; empty when unknown.
std::string ExecutableFolderPath();
