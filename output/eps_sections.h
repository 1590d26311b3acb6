// The sections of an EPS file that each pass of an EPS export writes around its page: the
// comment header (with the plate lines of a DCS file), the prolog and setup, the placing
// of the exported area on the file's coordinates, and the font comments of the trailer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "output/colour_comments.h"
#include "output/page_resources.h"
#include "toolbox/types.h"

// Where a DCS file that holds its plates keeps each plate: the place of the plate's
// offset text in the comments and the start of the plate's data.
struct EpsPlateOffset {
    uint64_t position = 0;
    uint64_t start = 0;
};
using EpsPlateOffsets = std::map<int16_t, EpsPlateOffset>;

// What the sections read of the export in progress.
struct EpsSectionsJob {
    int32_t documentId = 0;
    int16_t firstPage = 1, lastPage = 1;  // the numbers of the pass's first and last page
    FixedRect pageRect{};                 // the writer's page rectangle
    bool hasClip = false;                 // the set-up's clipping shape, by its bounds
    FixedRect clipBounds{};
    Fixed jobScale = 0x10000;             // document size per EPS size
    Fixed outputScale = 0x10000;          // the print settings' scale
    uint32_t outputOptions = 0, printFlags = 0;
    uint8_t dataEncoding = 0;             // 0 hexadecimal, 2 escaped binary, 1 and 3 binary
    bool runLength = false;
    uint32_t extraProcSets = 0;           // bits 7 (rich black), 8 and 10 (marks, tiles)
    uint16_t usageBits = 0;               // the data-usage bits of the job's pictures
    uint16_t languageLevel = 2;
    uint16_t sections = 0;                // 0 or bit 0: prolog and setup; bit 2: the trailer comment
    int16_t plateMode = 0;                // 0 composite; 1 DCS plate files; 2 DCS plates inside
    int16_t pass = 1;                     // 1 the composite pass
    std::vector<FontUse> fonts;           // the (font, style) pairs the job uses
    std::vector<std::string> fontNames;   // and the fonts it names
    std::vector<int16_t> plates;          // a DCS export's plates (colour ids)
    ColourCommentJob colours;
    EpsPlateOffsets* plateOffsets = nullptr;
    // The name of a DCS plate's own file (plateMode 1).
    std::function<std::string(int16_t plate)> plateFileName;
    // Downloads the job's fonts in the setup; and whether the job supplied a font (by name).
    std::function<void()> downloadFonts;
    std::function<bool(const std::string& name)> isFontInJobSet;
    // The PostScript name of a (font, style) pair; the default font's for a missing one.
    std::function<std::string(FontUse use)> fontName;
    // The set-up's two mode words, for the sections and their colour comments alike.
    void setModes(uint32_t options, uint32_t flags) {
        outputOptions = colours.outputOptions = options;
        printFlags = colours.printFlags = flags;
    }
};

// The area of the output: the clipping shape's bounds, else the page rectangle.
FixedRect epsPageArea(const EpsSectionsJob& job);
// The area in y-up coordinates from its bottom left (top 0, left 0, bottom its height,
// right its width) at the EPS size (divided by the job scale).
FixedRect epsBoundingBox(const EpsSectionsJob& job);
// The box in whole points, left and top rounded down, right and bottom up: left, top,
// right, bottom. False, with nothing written, for a box past 16 bits.
struct EpsIntegerBox {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};
bool epsIntegerBoundingBox(const EpsSectionsJob& job, EpsIntegerBox* out);

// The whole start of a pass: header, prolog and setup as the sections flags say, hook 148,
// and the area placed on the file's coordinates.
void writeEpsDocumentPrologue(const EpsSectionsJob& job);
void writePostScriptJobHeader(const EpsSectionsJob& job);
void writeEpsPrologSection(const EpsSectionsJob& job);
void writeEpsSetupSection(const EpsSectionsJob& job);
// The plates of a DCS export: with plate files each file's name, with the plates inside a
// placeholder that the plate's pass fills with its offset and length.
void writeEpsPlateComments(const EpsSectionsJob& job);
// The resource comments of the trailer that the header defers: the procedure sets and
// fonts the file supplies and those it needs.
void writeEpsFontComments(const EpsSectionsJob& job);
// Appends the name unless the names hold it already.
void addUniqueName(std::vector<std::string>& names, const std::string& name);

// The placeholder of a DCS plate's offset and length: room for two 20-digit numbers and the
// blank between them.
constexpr size_t kEpsPlatePlaceholderSize = 41;
// The text that fills the placeholder: the start, a blank and the length, padded with
// blanks. Empty when the two do not fit.
std::string epsPlateOffsetText(uint64_t start, uint64_t length);

class ColourTable;
// The file of a DCS plate beside the EPS file: the plate's part (".C", ".M", ".Y", ".K" for
// the process plates, else "." and the colour's name without '/', control characters or a
// leading '.') before the last period of the EPS file's name, or after a name without one;
// the name cut to 255 bytes on a character boundary, its stem giving way (the plate's part
// stays). Empty when the EPS path names no file.
std::string plateFileReference(const std::string& epsPath, int16_t plate, ColourTable* table);
// Text as a part of a file name: without '/', control characters or leading '.'.
std::string fileNameText(std::string_view text);
// The ink of a plate as DCS names it: Cyan, Magenta, Yellow, Black for the process plates,
// else its colour's name (its number when the colour has none).
std::string plateInkName(ColourTable* table, int16_t plate);
// The end-of-file line of an EPS file and of each DCS plate.
void writeEpsEndOfFile();
