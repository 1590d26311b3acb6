// Scitex continuous-tone (..CT) and linework (LIN) pictures: the header that describes them
// to the raster reader as a TIFF would, and their row readers.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// Offsets of the Scitex layout.
constexpr int32_t kScitexParameterOffset = 1024;
constexpr int32_t kScitexParameterBytes = 256;
constexpr int32_t kScitexDataOffset = 2048;
constexpr int32_t kScitexColourEntryBytes = 18;

OSErr readScitexHeader(bool continuousTone);
// Rows of 1 to 4 bytes a pixel (..CT) or of 32-bit pixels (linework), in place of readTiffRow.
OSErr readContinuousToneRow(uint8_t* row);
OSErr readLineworkRow(uint8_t* row);
int16_t scitexSeparationCount();
// Puts the reader back at the first row of the open Scitex picture.
void rewindScitexRows();
void freeScitexBuffers();
// A length in units as the header writes it (sign, point, eight digits, exponent letter,
// signed two-digit exponent), as a Fixed; 0 when the text is not of that form.
Fixed scitexLength(const uint8_t* text14);
