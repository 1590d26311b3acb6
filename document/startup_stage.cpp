/*
 * Holds the single shared definition of the stage, initially not started.
 */
#include "document/startup_stage.h"

int16_t startupStage = kStartupNotStarted;
