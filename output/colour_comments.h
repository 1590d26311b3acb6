// The header comments that name a job's inks: the process colours that carry ink, the
// custom colours by name with their CMYK, RGB and Lab values, and the registration colour
// of an EPS file. The text written is also what add-on modules fetch as the document's
// colour comments.
#pragma once

#include <cstdint>
#include <vector>

class ColourTable;

// What the comments are written from: the job's mode words, its usage flags (plate bits
// 7 to 10 cyan, magenta, yellow, black) and the colours its pages use.
struct ColourCommentJob {
    uint32_t outputOptions = 0;  // bit 0 colour output; bits 12 and 15 CMYK, 13 and 14 RGB
    uint32_t printFlags = 0;     // bit 1 separations, bit 15 spot colours as process
    uint32_t extraFlags = 0;     // the settings' fourth word: bit 19 names the inks of separations too
    uint32_t usageFlags = 0;
    const std::vector<int16_t>* colourIds = nullptr;
    ColourTable* table = nullptr;
};

// Writes the comments to the current PostScript stream; collect also makes them the
// document's colour comments (emptied first).
void writeDocumentColourComments(const ColourCommentJob& job, bool collect);
// Add-on entry: points out at the collected text's characters; the text's length.
int32_t apiDocumentColourComments(const char** out);
