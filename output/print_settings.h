// The print settings of a layout in its two forms: the 384-byte PrintSettings of the print
// kind ('VKTR', a document's outputSettings handle) and the 424-byte EpsSettings of the EPS
// kind ('VEPS', a PrintSettings followed by EpsOptions; a document's printSettings handle).
// Stored as they lie in documents and 'PJOB' preference records, so the layouts are formats.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

// The halftone screen of one plate: the process plates' in the settings, the further
// plates' in a job's plate table.
#define SCREEN_RECORD_FIELDS(FIELD)       \
    FIELD(screenId, 0, int16_t, swap)     \
    FIELD(reserved1, 2, uint8_t[2], keep) \
    FIELD(setting, 4, uint8_t, keep)      \
    FIELD(plateIndex, 5, uint8_t, keep)   \
    FIELD(frequencyMode, 6, uint8_t, keep) \
    FIELD(angleMode, 7, uint8_t, keep)    \
    FIELD(screenFunction, 8, uint8_t, keep) \
    FIELD(reserved2, 9, uint8_t[3], keep) \
    FIELD(frequency, 12, Fixed, swap)     \
    FIELD(angle, 16, Fixed, swap)
GALLEY_RECORD(PlateScreen, 20, SCREEN_RECORD_FIELDS)

constexpr int32_t kPrinterDescriptionNameSize = 80;

#define PRINT_SETTINGS_FIELDS(FIELD)                                        \
    FIELD(generalFlags, 0, uint32_t, swap)                                  \
    FIELD(index, 4, int16_t, swap)                                          \
    FIELD(printerDescriptionIndex, 6, int16_t, swap)                        \
    FIELD(outputFlags, 8, uint32_t, swap)                                   \
    FIELD(extraFlags, 12, uint32_t, swap)                                   \
    FIELD(paperSizeId, 16, int16_t, swap)                                   \
    FIELD(resolution, 18, int16_t, swap)                                    \
    FIELD(halftoneFrequency, 20, Fixed, swap)                               \
    FIELD(defaultBleed, 24, Fixed, swap)                                    \
    FIELD(tileOverlap, 28, Fixed, swap)                                     \
    FIELD(customPaperWidth, 32, Fixed, swap)                                \
    FIELD(customPaperLength, 36, Fixed, swap)                               \
    FIELD(paperOffset, 40, Fixed, swap)                                     \
    FIELD(pageGap, 44, Fixed, swap)                                         \
    FIELD(inverseScale, 48, Fixed, swap)                                    \
    FIELD(firstScreens, 52, PlateScreen[4], swap)                          \
    FIELD(secondScreens, 132, PlateScreen[4], swap)                        \
    FIELD(printerDescriptionName, 212, char[kPrinterDescriptionNameSize], keep) \
    FIELD(screenName, 292, char[80], keep)                                  \
    FIELD(markOffset, 372, Fixed, swap)                                     \
    FIELD(markSetting, 376, Fixed, swap)                                    \
    FIELD(markLength, 380, Fixed, swap)
GALLEY_RECORD(PrintSettings, 384, PRINT_SETTINGS_FIELDS)

#define EPS_OPTIONS_FIELDS(FIELD)           \
    FIELD(area, 0, FixedRect, swap)         \
    FIELD(sections, 16, int16_t, swap)      \
    FIELD(option18, 18, int16_t, swap)      \
    FIELD(option20, 20, int16_t, swap)      \
    FIELD(option22, 22, int16_t, swap)      \
    FIELD(reserved2, 24, uint8_t[12], keep) \
    FIELD(epsFlags, 36, uint32_t, swap)
GALLEY_RECORD(EpsOptions, 40, EPS_OPTIONS_FIELDS)

#define EPS_SETTINGS_FIELDS(FIELD)          \
    FIELD(settings, 0, PrintSettings, swap) \
    FIELD(options, 384, EpsOptions, swap)
GALLEY_RECORD(EpsSettings, 424, EPS_SETTINGS_FIELDS)

constexpr int32_t kOutputSettingsSize = 384;  // the print form
constexpr int32_t kPrintSettingsSize = 424;   // the EPS form

// The kinds' codes.
constexpr FourCharCode kPrintKindCode = fourCC("VKTR");
constexpr FourCharCode kEpsKindCode = fourCC("VEPS");

// Bits of the flag words.
constexpr uint32_t kGeneralNewRecord = 1u << 5;
constexpr uint32_t kGeneralAdoptedRecord = 1u << 10;  // the 'PJOB' record documents adopt
constexpr uint32_t kGeneralPrintForm = 1u << 12;
constexpr uint32_t kGeneralSecondScreensFromFirst = 1u << 14;
// The general flags under which a job lists the plates its colours use, as separations
// do: colours as CMYK (12), colours managed for the job's space (14), colour names (15).
constexpr uint32_t kGeneralPlateListBits = (1u << 12) | (1u << 14) | (1u << 15);
constexpr uint32_t kOutputSeparations = 1u << 1;
// Blank pages are printed; with separations, each sheet on every plate (blank plates too).
constexpr uint32_t kOutputBlankPages = 1u << 2;
// Spot colours print as process colours: on the process plates, no spot plate of their own.
constexpr uint32_t kOutputSpotsAsProcess = 1u << 15;
// Spot colours become process inks in a job that separates or lists its plates
// (kGeneralPlateListBits) and prints spot colours as process colours.
bool settingsConvertToProcess(uint32_t generalFlags, uint32_t outputFlags);
bool settingsConvertToProcess(const PrintSettings& settings);
// The halftoning of outputFlags: 0 the screens of the job's plates, 1 the printer's
// optimised screens (nothing written), 2 the printer description's screen named by
// screenName.
constexpr uint32_t kOutputHalftoneMask = 3u << 16;
constexpr int kOutputHalftoneShift = 16;
constexpr uint32_t kHalftonePlateScreens = 0, kHalftoneNamedScreen = 2;
// outputFlags bits 22-23: how pictures go out; 1 through proxies made for the device.
constexpr uint32_t kOutputPictureModeMask = 0xC00000;
constexpr uint32_t kOutputPictureProxies = 1u << 22;
constexpr uint32_t kExtraAutomaticPaperLength = 1u << 3;
// Every plate of the job prints whether or not the document lists its colour.
constexpr uint32_t kExtraEverySpotPlate = 1u << 18;
// extraFlags bits 22-24: the PostScript option; 1 by default.
constexpr uint32_t kExtraPostScriptOptionShift = 22;
constexpr uint32_t kExtraPostScriptOptionMask = 7u << kExtraPostScriptOptionShift;
constexpr uint32_t kExtraOptionDefault = 1u << kExtraPostScriptOptionShift;
// epsFlags bits: bit 2 goes with outputFlags' spreads bit, bit 3 is the EPS page's other box.
constexpr uint32_t kEpsSpreadsFlag = 1u << 2;
constexpr uint32_t kEpsFlag3 = 1u << 3;

// The preference record's words at these bytes give the mark offset and length in points.
constexpr int32_t kPrefMarkOffsetByte = 156;
constexpr int32_t kPrefMarkLengthByte = 158;
// The preference word at the byte, as whole points (Fixed).
Fixed preferenceMarkPoints(int32_t byte);
// The mark setting of a new or grown record.
constexpr Fixed kDefaultMarkSetting = 0x4000;
// String 2 of this list names the default printer description.
constexpr int16_t kBuiltInDescriptionNames = 8005;

// The defaults of each form, overlaid with the stored default set of its kind when there
// is one (unless overlay is false). Never fail.
void defaultPrinterSettings(PrintSettings& record, bool overlay = true);
void defaultPrintSettings(EpsSettings& record, bool overlay = true);
// The same on a new document's handles (of the sizes above); another size is left alone.
void defaultPrinterSettings(Handle outputSettings);
void defaultPrintSettings(Handle printSettings);

// The screen record of a plate (0 to 3) of a set (0 first, 1 second); a request from the
// second set while generalFlags bit 14 is set is served from the first. Null for a plate
// or set out of range.
const PlateScreen* plateScreen(const PrintSettings& record, int set, int plate);
PlateScreen* plateScreen(PrintSettings& record, int set, int plate);

// 'PJOB' resource 1: a word, the record count at offset 2, then 452-byte records, each a
// word, a PrintSettings at offset 4 and 64 further bytes.
constexpr FourCharCode kPrintJobResourceType = fourCC("PJOB");
constexpr int32_t kPrintJobRecordSize = 452;
// The settings of the first record with generalFlags bit 10, that bit cleared and offset
// 4 set to -1; false when there is none. The records are never read past the handle's end.
bool adoptedPrintJobSettings(Handle printJobs, PrintSettings* out);

// What a document file's print-form block becomes when read: a block missing or shorter
// than 384 bytes but for 372 and 376 adopts the 'PJOB' record (else the defaults); one of
// 372 or 376 bytes is grown to 384. The EPS-form block of another size than 424 gets the EPS defaults. The
// handles are replaced or resized in place; a new handle when given null.
void normalizeReadPrintForm(Handle& outputSettings);
void normalizeReadEpsForm(Handle& printSettings);
// Reverses the byte order of a block of either form in place, field by field within the
// block's bytes (a block of an older, shorter form too).
void swapPrintFormBlock(Handle outputSettings);
void swapEpsFormBlock(Handle printSettings);

// Whether the document's print form writes separations (outputFlags bit 1).
bool printFormWritesSeparations(Handle outputSettings);
