/*
 * Forwards both questions to whichever geometry context is installed at the call.
 */
#include "geometry/format_rules.h"

int16_t geometryFormatLevel() { return geometryContext().formatLevel(); }

bool geometryFollowsDocument() { return geometryContext().followsDocument(); }
