// The current drawing port: the port that drawing calls go to. The port type belongs to
// the drawing layer; code that only selects ports keeps it opaque. Window thread only.
#pragma once

struct GrafPort;

GrafPort* PortCurrent();
// Makes the port current; null leaves no port current.
void PortSetCurrent(GrafPort* port);
