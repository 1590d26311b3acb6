// The two end colours of a blend written for the output in progress: which colour form the
// output colour space asks for (its family, given by the colour-management module through
// hook 786, as a kind), the two colours' values in that form (plate-aware: a plate's ink on
// separated plates), and the writers of a pair in grey, RGB, CMYK, Lab or as a set of named
// inks. A pair that holds a named ink (in the named-ink form) or the registration colour
// writes each colour as "[ components ] tint mark": mark false for a plain colour, true for
// a colour written by its tint alone, its name for a named ink; otherwise the components of
// both colours stand bare. The prolog's blend procedures take either form. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ColourTable;

// A colour's value in an output model: up to four 16-bit components.
struct PairColourValue {
    uint16_t c[4] = {};
};

// A 16.16 shade as a colour word: below 1.0 the shade (less one above 0x7FFF), else 0xFFFF.
uint16_t shadeToColourWord(Fixed shade);
// The colour-space family of the output space (1 to 7) as a blend colour kind (1 to 12), by
// the job's printFlags (0x8000 named inks as process) and outputOptions (0x1, 0x8000,
// 0x40000); 0 for an unlisted family.
int32_t blendColourSpaceKind(int32_t family);
// The family of the current output colour space as the colour-management module gives it
// (hook 786); 0 when no module gives one.
int32_t outputColourSpaceFamily();
// The kind of a blend of the two colours: the family's kind; without a module's family, the
// form the job's other colours take: 1 grey inks (plates, grey output), 3 or 4 CMYK (by
// printFlags 0x8000), RGB 2, or 5 (by their inks) for a pair with a named ink, as the RGB
// job's other colours keep named inks on their own plates. Plates always take kind 1.
int32_t blendKindOfOutput(int16_t idA, int16_t idB);
// Whether either colour is a named ink, the registration colour (written by its tint), or a
// colour of several inks.
bool hasNamedInkColour(int16_t idA, int16_t idB);
// Whether the colour at the shade puts down no ink in the output space (never for a named
// ink kept as its own plate, nor for the registration colour).
bool colourPrintsNoInk(int16_t colourId, ColourTable* table, Fixed shade);

// A named ink's ending: its tint (3 decimals) and its name as a string.
void psWriteNamedColour(int16_t colourId, Fixed tint);
// A colour written by its tint alone: the tint and true.
void psWriteTintOnly(Fixed tint);
// The RGB and CMYK pairs (A, then B); the named-ink form marks named inks by name, both
// forms the registration colour by its tint; the forms with space end with the space.
void psWriteRgbColourPair(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA, Fixed tintB,
                          const uint16_t* valueB);
void psWriteCmykColourPair(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA, Fixed tintB,
                           const uint16_t* valueB);
void psWriteRgbColourPairWithSpace(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA,
                                   Fixed tintB, const uint16_t* valueB);
void psWriteCmykColourPairWithSpace(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA,
                                    Fixed tintB, const uint16_t* valueB);
void psWriteLabColourPairWithSpace(const uint16_t* valueA, const uint16_t* valueB);
// Grey words (the ink: 0 paper, 0xFFFF full) written as levels, 1.0 less the word.
void psWriteGreyColourPair(uint16_t valueA, uint16_t valueB);
// The two colours as the set of inks they put down (a colour below 0 is the paper).
void psWriteDeviceNColourPair(int16_t idA, int16_t idB, Fixed tintA, Fixed tintB, uint32_t model);
// The pair writers by model (JCMK, JRGB, JLAB, JDVN, JGRY; others write nothing).
void psWriteColourPairByModel(uint32_t model, bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB,
                              Fixed tintA, Fixed tintB, const uint16_t* valueB);
void psWriteColourPairWithSpaceByModel(uint32_t model, bool namedForm, const uint16_t* valueA, int16_t idA,
                                       int16_t idB, Fixed tintA, Fixed tintB, const uint16_t* valueB);

// The colour's value at the shade in the model: its value for the output space (plate -4,
// named inks in full), converted into the model when it is in another (from the output space
// when spaceFlag is set, else from none). A null table is the current document's. 1, or 0
// when the colour cannot be had (the value is then the paper's).
int32_t convertBlendColour(ColourTable* table, Fixed shade, uint32_t model, int16_t colourId, uint16_t* valueOut,
                           bool spaceFlag);
// The plate-aware values of two colours in the model (a colour below 0 is the paper): grey
// words are the plate's ink on separated plates and the colour's grey elsewhere; RGB and CMYK
// the colours' values as the page's fills take them.
void blendColourValues(int16_t idA, int16_t idB, Fixed shadeA, Fixed shadeB, uint32_t model, uint16_t* valueA,
                       uint16_t* valueB);
