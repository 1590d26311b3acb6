// Which arithmetic the geometry follows: a document keeps the rounded rules of the format
// level it was made with, newer documents and the no-document case use exact 64-bit rules.
#pragma once

#include <cstdint>

#include "geometry/geometry_context.h"

// The format level of the current document, or kExactFormatLevel when none is current.
int16_t geometryFormatLevel();

// True once start-up has finished and a document is current: the distance rule follows
// the document only then.
bool geometryFollowsDocument();
