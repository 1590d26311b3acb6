// The program-wide start-up stage: 0 before start-up, 1 while it runs, 2 once it has
// finished. Some results (the geometry's older document rules) apply only after it.
#pragma once

#include <cstdint>

enum : int16_t { kStartupNotStarted = 0, kStartupRunning = 1, kStartupFinished = 2 };

extern int16_t startupStage;
