// The program-wide default layout type settings, used for layouts of no registered type
// and for the scrap document. Built on first use.
#pragma once

#include "document/layout_type_settings.h"

const LayoutTypeSettings& defaultLayoutTypeSettings();
