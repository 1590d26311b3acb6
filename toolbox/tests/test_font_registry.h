// A font registry for toolbox tests: DejaVu (TrueType, quadratic outlines) and the URW
// Type 1 faces (cubic outlines) alone, its fontconfig files in the test's folder.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "toolbox/font_registry.h"
#include "toolbox/tests/temp_folder.h"

inline std::unique_ptr<FontRegistry> makeTestFontRegistry(TempFolder& folder) {
    const std::string conf = folder.pathOf("fonts.conf");
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>"
                        << "<dir>/usr/share/fonts/truetype/dejavu</dir>"
                        << "<dir>/usr/share/fonts/type1/urw-base35</dir>"
                        << "<cachedir>" << folder.pathOf("cache") << "</cachedir></fontconfig>\n";
    auto registry = std::make_unique<FontRegistry>(conf);
    registry->initialise();
    return registry;
}
