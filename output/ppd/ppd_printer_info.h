// The printer information that the PPD reader of the printer list keeps from one file,
// the keyword handlers that fill it statement by statement, and the writers that turn it
// into printer data ('SALJ', output/printer_data.h). Every node and text lives in arena 2
// of the reader's pool (output/ppd/ppd_reader.h) and goes with the parse state.
#pragma once

#include <cstdint>

#include "output/ppd/ppd_reader.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

struct PpdInfoVersion {
    int16_t present;
    int16_t major;
    int16_t minor;  // 1/10,000 units
    char suffix[10];
};

struct PpdInfoText {
    PpdInfoText* next;
    char* text;
};

struct PpdInfoPageSize {
    PpdInfoPageSize* next;
    char* name;
    char* baseName;
    char* translation;
    int16_t numericSuffix;
    int16_t suffixFlags;  // bit 0 a suffix word, bit 1 one that is not the Transverse word
    char* pageSizeCode;
    char* pageRegionCode;
    Fixed imageableArea[4];   // lower-left x, y, upper-right x, y
    Fixed paperDimension[2];  // width, height
};

struct PpdInfoOption {
    PpdInfoOption* next;
    char* name;
    char* translation;
    int16_t position;
    char* code;
    int16_t reserved;
};

struct PpdInfoOptionList {
    PpdInfoOption* first;
    PpdInfoOption* defaultOption;
    char* text;
    int16_t present;
    int16_t wordTable;
    int16_t limit;
};

struct PpdInfoCustomParameter {
    Fixed minimum, maximum;
    int16_t valid, type, order;
};

struct PpdInfoInkScreen {
    Fixed angle, frequency;
    char* spotFunction;
    char* reserved;
    char* inkName;
    PpdInfoInkScreen* next;
    int16_t defined;
};

struct PpdInfoScreenSet {
    PpdInfoScreenSet* next;
    Fixed linesPerInch, dotsPerInch;
    PpdInfoInkScreen* process[4];  // cyan, magenta, yellow, black
    PpdInfoInkScreen* inks;        // newest first
};

enum { kPpdDefaultPageSize, kPpdDefaultPageRegion, kPpdDefaultImageableArea, kPpdDefaultPaperDimension };

struct PpdPrinterInfo {
    PpdInfoVersion fileVersion, formatVersion;
    int16_t languageEncoding;
    char* modelName;  // finally the display name
    char* nickName;
    char* pcFileName;
    char* firstProduct;
    PpdInfoText* products;
    char* shortNickName;
    uint8_t colourDevice;
    int16_t defaultColourSpace;
    int16_t languageFeatures;
    char* featuresText;
    int16_t languageLevel;
    PpdInfoVersion identification;
    PpdInfoPageSize* pageSizes;
    PpdInfoPageSize* pageDefaults[4];
    uint8_t variablePaperSize, customPageSize, customWithoutMargins;
    PpdInfoCustomParameter parameters[5];
    char* customPageSizeCode;
    Fixed maxMediaWidth, maxMediaHeight;
    Fixed hardwareMargins[4];
    uint8_t marginsGiven;
    PpdInfoOptionList resolutions;
    PpdInfoOptionList blackSubstitution;  // keyword 83
    uint8_t accurateScreens;              // keyword 84
    Fixed screenFrequency, screenAngle;
    PpdInfoOptionList screenProcedures;
    PpdInfoOptionList colourModels;       // keyword 90
    PpdInfoOptionList ownScreens;         // keyword 117
    PpdInfoScreenSet* screenSets;
    PpdInfoScreenSet* defaultScreenSet;
    uint8_t ownBoolean;                   // keyword 116
    PpdInfoOptionList ownOptions;         // keyword 115
    int16_t ownNumber;                    // keyword 118
    uint8_t ownNumberPresent;
};

// Value parsers. parsePpdNumbers answers how many of up to n numbers it read.
int parsePpdNumbers(const char* text, int n, Fixed* out);
void readPpdVersionValue(const char* text, PpdInfoVersion* out);
uint8_t readPpdBooleanValue(const char* text);
uint16_t readPpdUnsignedValue(const char* text);

// Hands a recognised statement to the handler of its keyword index; failures go to the
// reader's error word.
void handlePpdStatement(const PpdEntry& entry, PpdPrinterInfo* info);

// The display name: the first present, non-empty one of the model name, nick name, short
// nick name, first product and PC file name; null for none.
const char* ppdDisplayName(const PpdPrinterInfo& info);

// Builds the printer data of the state's description into the state (code 12 when the
// store cannot be made).
int16_t buildPrinterData();
void writePpdPrinterRecord(Handle store, const PpdPrinterInfo& info);
void writePpdPaperRecords(Handle store, const PpdPrinterInfo& info);
void writePpdScreenRecords(Handle store, PpdPrinterInfo& info);
void writePpdOptionRecords(Handle store, const PpdPrinterInfo& info);
