#include "geometry/format_rules.h"

// The document table is not part of the build yet: until it is, no document is current.
int16_t geometryFormatLevel() { return kExactFormatLevel; }

bool geometryFollowsDocument() { return false; }
