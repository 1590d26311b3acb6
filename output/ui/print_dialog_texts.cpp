/*
 * Holds the words of the print dialog's pages in one table and looks them up by number, so that
 * labels, popup rows and summary values share the same texts. It also formats Fixed numbers for
 * display and fills popups from lists of text numbers.
 */
#include "output/ui/print_dialog_texts.h"

#include <cstdio>
#include <map>

#include "toolbox/types.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

// The table is built on the first call and kept from then on; callers get a reference to it, not a
// copy.
const std::map<int32_t, const char*>& texts() {
    // The order of the entries is free, since the map sorts by number, but a number must appear
    // only once: a map keeps one of two equal keys and reports nothing. Some numbers are
    // calculated: the summary adds a two-bit value to 96 for pictures and to 99 for quality, so 96
    // to 98 and 99 to 101 must stay together in this order.
    static const std::map<int32_t, const char*> table = {
        {1, "Printer description"}, {17, "New Print Style..."}, {18, "All"},
        {20, "Import an output style"}, {21, "Export the output style as"}, {126, "Document settings"},
        {160, "New EPS Style..."}, {161, "Changed settings"}, {5, "Defined by printer"}, {6, "Custom"}, {14, "Normal"},
        {15, "Optimised"}, {19, "Automatic"}, {24, "Cyan"}, {25, "Magenta"}, {26, "Yellow"}, {27, "Black"},
        {28, "Default"}, {30, "Dot"}, {31, "Line"}, {32, "Ellipse"}, {33, "Square"}, {34, "Tri-dot"},
        {35, "n/a"}, {36, "Frequency"}, {39, "Process cyan"}, {40, "Process magenta"}, {41, "Process yellow"},
        {42, "Process black"},
        {53, "Off"}, {54, "Manual"}, {55, "Automatic"}, {57, "Print blank pages"},
        {58, "Print blank plates"}, {62, "Composite"}, {68, "Separations"}, {69, "Portrait"},
        {70, "Landscape"}, {71, "Off"}, {72, "Centred"}, {73, "Off centre"},
        {74, "None"}, {75, "Centre"}, {76, "Centre horizontally"}, {77, "Centre vertically"},
        {78, "Yes"}, {79, "No"}, {82, "None"}, {83, "Horizontal"},
        {84, "Vertical"}, {85, "Horizontal and vertical"}, {88, "Custom paper"},
        {89, "Paper"}, {90, "Page"}, {96, "Proxies"}, {97, "Full resolution"},
        {98, "None"}, {99, "Normal"}, {100, "Low resolution"}, {101, "Rough"},
        {102, "All fonts"}, {103, "Fonts in use"}, {104, "Normal"}, {105, "Fast"},
        {106, "Imageable area"}, {107, "Width"}, {108, "Height"}, {109, "Page"},
        {110, "Width"}, {111, "Height"}, {114, "Tiling"}, {116, "Paper offset"},
        {117, "Layout"}, {118, "Page gap"}, {119, "Paper"}, {123, "Negative"},
        {125, "Flip"}, {127, "Sizes"}, {128, "Printer"}, {129, "Page position"},
        {130, "Resolution"}, {131, "Emulsion down"}, {132, "Orientation"}, {133, "Thumbnails"},
        {134, "Blank pages"}, {135, "Output options"}, {136, "Pictures"}, {137, "Quality"},
        {139, "Full-resolution TIFF output"}, {140, "Overprint black"}, {141, "Fonts"},
        {142, "Downloaded fonts"}, {143, "Second download option"}, {144, "Colour"},
        {145, "Mode"}, {146, "Colour output"}, {147, "Halftoning"}, {148, "Marks"},
        {149, "Line width"}, {150, "Length"}, {151, "Offset"}, {152, "PostScript"},
        {153, "Output"}, {154, "Data format"}, {155, "Binary"},
        {156, "ASCII"}, {157, "Spreads"}, {158, "Second EPS option"}, {159, "Clean 8-bit"}, {162, "Summary"}, {163, "All Pages"},
        {164, "Odd Pages"}, {165, "Even Pages"}, {166, "Print to the PostScript file"}, {167, "Export the page as EPS"},
        {56, "Fit in print area"}, {63, "Printer's colours"}, {64, "Black plate"}, {65, "Black plate with spot colours"},
        {66, "Process plates"}, {67, "Process and spot plates"}, {93, "Process plates, spot colours as process"},
        {94, "Every plate"}, {80, "Right reading"}, {81, "Wrong reading"}, {86, "Bleed"}, {87, "All sides"},
        {168, "Information"},
    };
    return table;
}

}  // namespace

std::string printDialogText(int32_t index) {
    // Looks up without adding, so an unknown number gives an empty string and the caller needs no
    // check.
    const auto it = texts().find(index);
    return it == texts().end() ? std::string() : it->second;
}

std::string printDialogNumber(Fixed value) {
    char text[32];
    // Dividing by 65536.0 makes the value a double and keeps the fraction. The longest result,
    // such as -32768.00, fits well within the 32 bytes.
    std::snprintf(text, sizeof text, "%.2f", value / 65536.0);
    std::string s = text;
    // Two decimals at most, without trailing zeros.
    while (s.back() == '0') s.pop_back();
    // 1.5 is printed as 1.50 and ends as 1.5; 100 is printed as 100.00, loses both zeros and then
    // the point. The loop stops at the point, so the zeros of 100 itself remain.
    if (s.back() == '.') s.pop_back();
    return s;
}

// Row i gets the text of texts[i], so a caller can use the chosen row as an index into its own
// list. A count of 0 leaves the popup empty.
void fillPopupWithTexts(int16_t item, const int32_t* texts, size_t count) {
    DlgListClear(item);
    for (size_t i = 0; i < count; ++i) {
        int32_t row = 0;
        DlgListAddRow(item, kDlgRowEnd, &row);
        DlgListSetRowText(item, row, printDialogText(texts[i]));
    }
}
