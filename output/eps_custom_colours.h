// The custom colours that EPS pictures define (CMYK, RGB or Lab values with a name) made
// into colours of a document: one colour from one definition, the colours of a scanned
// picture's comments, and the program-wide record of the colours made from RGB values
// (which a later Lab definition of the same name replaces). Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/text_string.h"

class ColourTable;
struct EpsCommentScan;

// Hook 894: a module may give the colour model of a picture being imported; its 24-byte
// block holds the file type 'EPSF' at +8 and the file's reference at +12, the answer at +16.
constexpr int16_t kHookEpsColourModel = 894;
// The answer of an import whose definitions do not parse.
constexpr int16_t kEpsCustomColourMalformed = 69;
// The import's alert when the colour list is busy, and its text (string 119 of list 507).
constexpr int16_t kColourListBusyAlert = 512, kColourListBusyList = 507, kColourListBusyText = 119;

// Makes a colour of the name in the table (null: the current document's) from the values
// given, CMYK before Lab before RGB (16-bit fractions; null for a form not given); false
// for a name that is no colour name, a table that is missing or busy, or a name that is
// there already. True when the list changed.
bool newColourFromCustomColour(ColourTable* table, const char* name, const uint16_t* cmyk, const uint16_t* rgb,
                               const uint16_t* lab);
// The error-pair form: 5 no name, 4 no table, 13 the list is busy; *changed whether the
// list changed. Without changed nothing is done.
int32_t apiNewColourFromCustomColour(ColourTable* table, StringRef name, const uint16_t* cmyk, const uint16_t* rgb,
                                     const uint16_t* lab, uint8_t* changed);
// Whether the colour was made from RGB values since the last import ended: 4 negative id,
// 5 no out.
int32_t apiWasRgbCustomColourCreated(int16_t colourId, uint8_t* out);

// The custom colours of a scanned picture into the table (null: the current document's),
// as an import adds them: each definition parsed as CMYK, else Lab, else RGB (69 when none
// fits); a name not there is made; a Lab definition replaces a colour of its name made from
// RGB values. Only with names and definitions, and only with plate comments unless
// answeredModel (hook 894's answer) names a model other than none, RGB, CMYK or grey. 0,
// 69, 13 (busy: alert 512 is shown) or the making's error; the RGB record is emptied.
int16_t importEpsCustomColours(const EpsCommentScan& scan, ColourTable* table, uint32_t answeredModel);
