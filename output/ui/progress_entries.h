// The output progress entries of add-on modules: progress counters that modules make,
// move and end, and what the output manager's progress display shows (its texts, its two
// counters, its count and value). Counters go by object reference, checked for their
// kind; one that was ended names nothing. Without a display the entries answer 12.
#pragma once

#include <cstdint>

#include "modules/slot_types.h"
#include "toolbox/text_string.h"

// A new counter of steps below the parent (0: none) into *counter; 5 for 0 steps (no
// counter made), 4 for a parent that names no counter, 6 without an out.
int32_t apiNewProgressCounter(uint32_t parent, uint32_t steps, uint32_t* counter);
// The counter moved to value steps (5 for 0), one step on, or completed and (when a module
// made it) deleted; 4 for a reference that names no counter. A counter the program's job
// made is completed but stays its job's.
int32_t apiSetProgressCounter(uint32_t counter, uint32_t value);
int32_t apiStepProgressCounter(uint32_t counter);
int32_t apiEndProgressCounter(uint32_t counter);
// The display's first or second bar follows the counter (4 for none; 12 without a
// display, the counter kept for the bar while the progress record exists).
int32_t apiShowProgressCounter(uint32_t counter);
int32_t apiShowSecondProgressCounter(uint32_t counter);
// The display's texts: 0 the title, 1 the document line, 2 the stage (0 clears it and the
// value), 3 the document's note (0 clears it), 4 the stage's detail. 4 for a text that
// must be given and is not.
int32_t apiSetProgressText0(StringRef text);
int32_t apiSetProgressText1(StringRef text);
int32_t apiSetProgressText2(StringRef text);
int32_t apiSetProgressText3(StringRef text);
int32_t apiSetProgressText4(StringRef text);
// The routine the progress record calls when the user presses Cancel (the job stops all
// the same); 4 for none, nothing kept without a record.
int32_t apiSetProgressCallback(ProgressCancelRoutine routine);
// The value (total) shown after the stage, its count back to 0; the count one on.
int32_t apiSetProgressValue(int32_t value);
int32_t apiAdvanceProgress();
// 0 while the progress display is shown, else 12.
int32_t apiProgressDisplayShown();

// Deletes the counters modules made and did not end (at the end of the program).
void endModuleProgressCounters();
