// The trapping preferences of a document, and the program-wide ones that stand in when no
// document is open: colour pairs without a trap record of their own trap by these.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// Flag bit: a pair without a trap record gets a trap of 0 instead of the automatic one.
constexpr uint8_t kTrapUnrecordedPairsKnockOut = 0x10;

struct TrapSettings {
    uint8_t flags = 0;
    Fixed defaultAmount = 0x24DD;            // 0.144 pt
    Fixed unknownBackgroundAmount = 0x24DD;  // against a background that is not known
    Fixed reserved[2] = {};
};

// The settings of the program's default document.
TrapSettings& applicationTrapSettings();
// The current document's settings when one is open, else the program's.
const TrapSettings& currentTrapSettings();
