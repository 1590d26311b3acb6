// Colour setting while PostScript is written: the colour service hands each change of the
// drawing colour (a colour id and its shade) to psSetColour, which writes it as a grey
// level on a plate, or as the composite job's CMYK, RGB or grey value, remembering the
// colour last set and whether a registration colour's state is open. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct PsColourState {
    int16_t colourId = 0;
    Fixed shade = -1;        // -1: no colour set since the page began
    int16_t spotState = 0;   // 0 none, 1 after a registration colour, 2 after a named spot colour
    int16_t textColourMark = 0;
    // The job's output-mode words (outputOptions, printFlags).
    uint32_t outputOptions = 0, printFlags = 0;
    // The job's output colour space (0 none), in which plates are separated while the
    // current space is the display's.
    uint32_t colourSpace = 0;
};
PsColourState& psColourState();
// The start of a page: no colour set.
void resetPsColourState();
// The end of a job: its output-mode words and colour go with it, so that what is drawn
// after it (another job, a picture written on its own) is not taken for a plate of it.
void clearPsColourJob();

// Whether colours go out as grey inks: on plates (separations or spot plates) and in grey
// output. A colour's ink there: on the plate being written its ink on it, in grey output
// the complement of its grey; full for the registration colour.
bool psWritesGreyInks();
// Whether a separated plate is being written (its colours go out as that plate's inks).
bool psWritesSeparatedPlate();
uint16_t psGreyInkOf(int16_t colourId, Fixed shade);

// The colour at the shade (1.0 = 100 %); the last write's result (the writer's error word).
int16_t psSetColour(int16_t colourId, Fixed shade);
void psWriteRegistrationColour(Fixed shade);
