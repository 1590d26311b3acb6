// The program-wide undo stack's recording state. Window thread only.
#pragma once

#include <cstdint>

// 1 suspends recording (counted), 0 resumes one level; nothing is recorded while
// suspended. Document closing brackets its work with it.
void suspendUndo(int16_t flag);
bool isUndoSuspended();
