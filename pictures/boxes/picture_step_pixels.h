// A picture's processing steps applied to the pixels of a picture data record on its way
// to the screen or the output: the steps build their two step tables (colour curves, and
// images and values), the curve table recolours a grey picture's levels, and the image
// table scales each pixel's coverage (a second file's sample, an opacity), the picture
// showing the paper where it covers less. The record given is never changed: a record
// the steps change comes back as a new one the caller owns. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class PictureStepList;

// Where a record lies in the whole picture the steps read their images for: its first
// column and line, and the whole picture's size (0: the record is the whole picture).
struct StepWindow {
    int32_t firstColumn = 0, firstLine = 0;
    int32_t fullWidth = 0, fullHeight = 0;
};

// The steps applied to a bitmap record: a new record when a step changes its pixels,
// null when none does (no step, no entry, a record that holds no bitmap), and then the
// record is used as it is.
Handle applySteps(const PictureStepList& steps, Handle record, const StepWindow& window = {});
// The colour table's curves applied to a copy's grey levels (the record described as a
// grey picture): each ink level becomes its curve's level. False when nothing applies.
bool applyCurveToGreyLevels(Handle colourTable, Handle record);
// The image table applied to the record's pixels: a new 24-bit record, or null when the
// table holds no entry that applies or memory fails.
Handle applyImageTable(Handle record, Handle imageTable, const StepWindow& window);
// A key that changes whenever a step is added, removed or set to another parameter, for
// the caches of what steps make.
uint64_t pictureStepsKey(const PictureStepList& steps);
