// Start-up and shut-down of the program: its resource file, the module system with the
// built-in module, and the document table with its scrap document, in that order.
#pragma once

#include "toolbox/types.h"

// Opens the program's resources, brings up the hook bus and the document table. Answers 0
// or the code of the step that failed (the steps done so far are undone).
OSErr startProgram();
// Closes the documents still open, brings the module system down and closes the
// program's resource file.
void stopProgram();
