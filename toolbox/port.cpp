/*
 * Holds one shared port pointer, not owned, null until first set.
 */
#include "toolbox/port.h"

namespace {
GrafPort* gCurrentPort = nullptr;
}

GrafPort* PortCurrent() { return gCurrentPort; }

void PortSetCurrent(GrafPort* port) { gCurrentPort = port; }
