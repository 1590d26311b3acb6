// Colour setting while PostScript is written: the colour service hands each change of the
// drawing colour (a colour id and its shade) to psSetColour, which writes it as a grey
// level on a plate, or as the composite job's CMYK, RGB, Lab or grey value, a named colour
// with its alternate or a colour of named inks, remembering the colour last set, whether a
// registration or spot colour's state is open and whether the text's colour is current.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct PsColourState {
    int16_t colourId = 0;
    Fixed shade = -1;        // -1: no colour set since the page began
    int16_t spotState = 0;   // 0 none, 1 after a registration colour, 2 after a named spot colour
    // The text's colour id while the colour the text writer set last is current; -2 once
    // any other colour was set (or the page began).
    int16_t textColourMark = -2;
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
// The model a composite job in colour writes the document's colours in: the output colour
// space's when colours are managed, RGB when the job asks for RGB, else CMYK.
uint32_t psCompositeColourModel();

// The colour at the shade (1.0 = 100 %); the last write's result (the writer's error word).
int16_t psSetColour(int16_t colourId, Fixed shade);
// The same for text: nothing is written while the colour is the one the text set last and no
// other colour was set since, so that pieces of text in one colour set it once.
int16_t psSetTextColour(int16_t colourId, Fixed shade);
constexpr int16_t kTextColourNotCurrent = -2;
void psWriteRegistrationColour(Fixed shade);

// The colour's PostScript name into the buffer (zero-terminated): "All" for the registration
// colour, the process colours' names, else the colour's own. Its length plus one, or 0 when
// the buffer is too small (nothing is written then).
int32_t psColourName(int16_t colourId, int32_t size, char* buffer);
// The colour's Lab value for the colour space: L, a and b as fractions, and their operator.
void psWriteLabColour(int16_t colourId, Fixed shade, uint32_t colourSpace);
// A named colour with its alternate value (Lab or RGB components) at the shade as its tint.
void psWriteSpotWithAlternate(int16_t colourId, Fixed shade, uint32_t model, const uint16_t* components);
// A colour of named inks: the shade, each ink's value, each ink's CMYK equivalent and its
// name; a single colour (a spot colour printed as process) is its own one ink.
void psWriteInkColour(int16_t colourId, Fixed shade);
