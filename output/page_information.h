// The page information line that a sheet prints above its page while marks are on or the
// page is cut into tiles: the document's title, the date and time of the output, the page,
// the tile and the plate. Modules may change the line (hook 92).
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

class PathObject;

// Hook 92: the line as a length-prefixed buffer of 256 bytes, which handlers may change.
constexpr int16_t kHookPageInformation = 92;

// The interface text the line's page part begins with ("Page ").
constexpr int32_t kPageInformationPageText = 312;

// The current date (the clock's form 0), a blank and the current time (form 0); false
// when either cannot be shown.
bool dateTimeText(std::string& out);

// What the line tells of one tile of a sheet.
struct PageInformation {
    std::string title;       // the document's display title
    std::string pageLabel;   // the sheet's first page's label
    int32_t tile = 0;
    int32_t columns = 1, tiles = 1;
    bool separations = false;
    std::string plateName;   // the plate's colour, with separations
    std::string plateLocalName;  // a process plate's name in the program's base language, or empty
};
// The line, given to hook 92's handlers when there are any and it fits their buffer.
std::string pageInformationText(const PageInformation& facts);

// The font the line is drawn in: the marks font, or the program's default font when no font
// of its name is installed; false when there is no font service.
bool pageInformationFont(int16_t* font);
// The outlines of the line in the font at the size, its baseline starting at the point (in
// points), appended to the path, and where the line ends (its advance from the point) when
// asked; false when the font cannot draw it.
bool pageInformationOutlines(int16_t font, const std::string& text, const FixedPoint& origin, Fixed size,
                             PathObject& path, Fixed* endH = nullptr);
