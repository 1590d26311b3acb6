// The toolbox's result codes in words, from one table, for messages that a person reads:
// "cannot open resource file /x/galley.rsrc: file not found (-43)".
#pragma once

#include <string>

#include "toolbox/types.h"

// A short phrase for the code ("file not found"); "unknown error" for a code not in the table.
const char* ResultCodePhrase(OSErr code);
// The phrase and the code: "file not found (-43)".
std::string ResultCodeText(OSErr code);
