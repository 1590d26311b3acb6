// The colour services that the colour fuzz targets need (the program's resource file, the
// colour curves, the model registry and the state stack), started once and taken down at
// exit so that nothing is left for the leak check.
#pragma once

#include <cstdlib>

#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "toolbox/resources.h"

inline bool startColourFuzzServices() {
    if (appResourceFile < 0 && openApplicationResources() != noErr) return false;
    ResourceUseFile(appResourceFile);
    if (loadColourTables() != noErr || startColourModelServices() != 1 || initColourStateStack() != 0) return false;
    atexit([] {
        stopColourModelServices();
        disposeColourCurves();
        disposeColourStateStack();
    });
    return true;
}
