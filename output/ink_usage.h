// What one page of a job needs of the output, as the page's collection finds it: the plates
// its colours put ink on, its colour ids, fonts and font names, the custom colours of its
// EPS pictures and what those pictures ask of the job (their data kinds, language level and
// plate files). The job's set-up holds one record; each page's collection resets it.
#pragma once

#include <cstdint>
#include <string>

#include "output/page_resources.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ColourTable;

// Usage flags: process cyan, magenta, yellow, black used (0x8 also: the page carries ink on
// a job that does not separate), something needs every plate, a colour's plates could not
// be listed (or an EPS picture needs separating), plates 0 to 7 of the output model carry
// ink, a module answered for a picture, a picture marks every plate. 0x10: something needs
// the plate the output model names.
constexpr uint32_t kUsageCyan = 0x1, kUsageMagenta = 0x2, kUsageYellow = 0x4, kUsageBlack = 0x8, kUsageInk = 0x8;
constexpr uint32_t kUsageNamedPlate = 0x10, kUsageAllPlates = 0x20, kUsageUnlistedPlates = 0x40;
constexpr uint32_t kUsagePlateShift = 7, kUsagePlateBits = 0x7F80;
constexpr uint32_t kUsageModuleAnswered = 0x10000, kUsagePictureAllPlates = 0x20000;
// Data-kind bit of an EPS picture that carries plate comments.
constexpr uint16_t kDataKindPlateComments = 0x10;

struct InkUsageRecord {
    uint16_t dataKinds = 0;      // OR of the data kinds of the page's EPS pictures
    uint16_t languageLevel = 2;  // the highest level a picture asks for
    std::string unfitPlatePicture;   // first plate-file picture whose plates do not fit
    std::string missingPlatePicture; // first picture whose plate files are not all found
    std::string missingPlateFile;    // its first plate file not found
    uint32_t outputModel = 0;        // the output colour space's model; 0 when not separating
    PageUsage usage;                 // usage flags, font uses and names, colour ids, custom colours
    bool complete = true;            // false once an EPS picture without plate comments was met
};
// The texts of the record are C texts of 256 bytes: longer names are cut to 255.
constexpr size_t kInkRecordTextRoom = 255;
void setInkRecordText(std::string* field, const std::string& text);

// What the recording of a page reads of the job: whether it separates (and so plates and
// colour ids are listed), the output colour space and its model, the document's colours.
struct InkRecordSettings {
    bool detailed = false;         // separating: plates and colour lists are kept
    bool convertToProcess = false; // spot colours are converted to process
    uint32_t space = 0;            // the output colour space
    uint32_t spaceModel = 0;       // its model
    ColourTable* colours = nullptr;
};

// Forces nearly-empty and nearly-full components of a value of the model to their limits;
// the model's component count.
int32_t clampPlateComponents(uint32_t model, uint16_t* values);
bool isPaperWhite(uint32_t model, const uint16_t* values);
// ORs into mask the plates (bit i: component i) a value of the model puts ink on.
void plateMaskOfValue(const uint16_t* values, uint32_t model, uint32_t* mask);

// Kinds of a colour use: a colour at a shade and opacity; the custom colour texts of an EPS
// picture; the end of the page.
enum : int16_t { kInkColour = 0, kInkCustomTexts = 1, kInkPageEnd = 2 };
// Records one use: 0, or the code of a failed allocation (the colour is then not recorded).
int16_t recordInkUse(InkUsageRecord& record, const InkRecordSettings& settings, int16_t kind, int16_t colour = 0,
                     Fixed shade = 0, Fixed secondValue = 0, Handle texts = Handle());
// The colours of a blend as they count: nothing when both are transparent; when neither is
// "no colour" (-3) both count as opaque; "no colour" itself is not counted.
template <class Fn>
void forEachBlendColour(int16_t c1, Fixed s1, Fixed o1, int16_t c2, Fixed s2, Fixed o2, Fn fn) {
    constexpr int16_t kNoColour = -3;
    if (o1 <= 0 && o2 <= 0) return;
    if (c1 != kNoColour && c2 != kNoColour) o1 = o2 = 0x10000;
    if (c1 != kNoColour) fn(c1, s1, o1);
    if (c2 != kNoColour) fn(c2, s2, o2);
}
// The two colours of a blend: nothing when both are transparent; when neither is "no
// colour" (-3) both count in full. 0, or the code of the first failed allocation.
int16_t recordBlendInk(InkUsageRecord& record, const InkRecordSettings& settings, int16_t firstColour, Fixed firstShade,
                    Fixed firstSecondValue, int16_t secondColour, Fixed secondShade, Fixed secondSecondValue);

// Font uses: mode 0 adds (font, style) once; mode 1 merges the names of a handle of packed
// C texts; mode 2 ends the page: each named font the font list knows becomes a font use and
// every font use's name is listed.
enum : int16_t { kFontUsePair = 0, kFontUseNames = 1, kFontUseResolve = 2 };
void recordFontUse(int16_t mode, int16_t font, int16_t style, Handle names, InkUsageRecord& record);
