// The print settings of a document and the output settings beside them: records that a
// new document gets in handles of its own, filled with the defaults here.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

constexpr int32_t kPrintSettingsSize = 424;
constexpr int32_t kOutputSettingsSize = 384;

// Fill a zero-filled record of a new document (a Handle of the size above) with the
// defaults. A null handle or one of another size is left alone.
void defaultPrintSettings(Handle printSettings);
void defaultOutputSettings(Handle outputSettings);
