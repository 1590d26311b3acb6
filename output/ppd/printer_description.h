// A compiled printer description: six typed blocks with the versions and names of a
// printer, its colour and language capabilities, its resolutions and screens, its colour
// separations and its paper sizes, and the description file that stores them. The
// description owns its blocks, each block its texts and lists, each list its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/ppd/ppd_tokenizer.h"
#include "toolbox/types.h"

constexpr uint16_t kDescriptionBlockVersion = 1;

enum : uint16_t {
    kHeaderBlockType = 1,
    kDeviceBlockType = 2,
    kScreenBlockType = 3,
    kSeparationBlockType = 4,
    kPaperBlockType = 5,
    kSpareBlockType = 6,
};

// Head of every block; the byte count is meaningful in the file only.
struct DescriptionBlockHead {
    uint16_t type = 0;
    uint16_t version = kDescriptionBlockVersion;
    uint32_t byteCount = 0;
    bool operator==(const DescriptionBlockHead&) const = default;
};

// An option with its invocation (16 bytes in the file).
struct DescriptionOption {
    static constexpr uint16_t kEntrySize = 16;
    PpdText name, translation;
    uint32_t spare = 0;
    PpdText value;
    bool operator==(const DescriptionOption&) const = default;
};

// Colour kinds of a separation.
enum : uint16_t {
    kSeparationBlack = 1,
    kSeparationCyan = 5,
    kSeparationMagenta = 6,
    kSeparationYellow = 7,
    kSeparationOther = 8,
};

// A separation screen (38 bytes in the file); line screen and resolution come from the
// option name.
struct DescriptionSeparation {
    static constexpr uint16_t kEntrySize = 38;
    PpdText name, translation;
    uint32_t spare = 0;
    uint16_t colourKind = 0;
    Fixed lineScreen = 0, resolution = 0, angle = 0, frequency = 0;
    PpdText screenProcedure, transfer;
    bool operator==(const DescriptionSeparation&) const = default;
};

// Variant flags of a page size name.
enum : uint32_t {
    kPaperWordSuffix = 1u << 0,   // the name has a word after a point
    kPaperOtherSuffix = 1u << 1,  // that word is not the keyword table's suffix word
};

// A page size (52 bytes in the file), in points.
struct DescriptionPaperSize {
    static constexpr uint16_t kEntrySize = 52;
    PpdText name, translation;
    uint32_t spare = 0;
    PpdText pageSizeCode, pageRegionCode;
    Fixed width = 0, height = 0;
    FixedRect imageableArea{};  // top = lower-left y, left = lower-left x, ...
    uint32_t variantFlags = 0;
    uint16_t variantNumber = 0;
    bool operator==(const DescriptionPaperSize&) const = default;
};

// An option list; the capacity is kept as the file keeps it (the count after writing).
template <class Entry>
struct DescriptionList {
    std::vector<Entry> entries;
    uint16_t entrySize = Entry::kEntrySize;
    uint16_t capacity = 0;
    PpdText spare;
    PpdText defaultName;  // set by the first default keyword
    uint16_t defaultIndex = 0;
    uint8_t defaultFound = 0;

    uint16_t count() const { return uint16_t(entries.size()); }
    bool operator==(const DescriptionList&) const = default;
};
using DescriptionOptionList = DescriptionList<DescriptionOption>;
using DescriptionSeparationList = DescriptionList<DescriptionSeparation>;
using DescriptionPaperList = DescriptionList<DescriptionPaperSize>;

// Stores a copy of text as the list's default name unless it has one: the first default
// keyword wins.
template <class Entry>
void setPpdListDefault(DescriptionList<Entry>* list, const char* text) {
    if (!list->defaultName) storePpdString(&list->defaultName, text);
}

struct PpdVersion {
    uint16_t major = 0, minor = 0;
    bool operator==(const PpdVersion&) const = default;
};

struct DescriptionHeaderBlock {
    static constexpr uint32_t kFixedSize = 44;
    DescriptionBlockHead head{kHeaderBlockType};
    PpdVersion formatVersion, ppdVersion, fileVersion;
    PpdText modelName, product, pcFileName, nickname, shortNickname;
    uint32_t languageEncoding = 0;  // keyword number 42 to 47, 0 when none
    bool operator==(const DescriptionHeaderBlock&) const = default;
};

// Feature bits of the language features keyword.
enum : uint32_t {
    kFeatureFirst = 1u << 0,  // keyword 48; 49, 50 and 51 give the next bits
};

struct DescriptionDeviceBlock {
    static constexpr uint32_t kFixedSize = 22;
    DescriptionBlockHead head{kDeviceBlockType};
    uint32_t features = 0;
    uint32_t defaultColourSpace = 0;  // keyword number 38 to 41, 0 when none
    uint8_t colourDevice = 0;
    int16_t languageLevel = 0;
    bool operator==(const DescriptionDeviceBlock&) const = default;
};

struct DescriptionScreenBlock {
    static constexpr uint32_t kFixedSize = 92;
    DescriptionBlockHead head{kScreenBlockType};
    DescriptionOptionList resolutions, secondOptions, screenProcedures;
    Fixed screenFrequency = 0, screenAngle = 0;
    uint8_t screensAccurate = 0;
    bool operator==(const DescriptionScreenBlock&) const = default;
};

struct DescriptionSeparationBlock {
    static constexpr uint32_t kFixedSize = 56;
    DescriptionBlockHead head{kSeparationBlockType};
    DescriptionSeparationList separations;
    DescriptionOptionList options;
    bool operator==(const DescriptionSeparationBlock&) const = default;
};

// Parameter types of the custom page size.
enum : uint16_t { kCustomInteger = 1, kCustomReal = 2, kCustomPoints = 3 };

struct DescriptionCustomParameter {
    Fixed minimum = 0, maximum = 0;
    uint16_t valid = 0;
    uint16_t type = 0;
    int16_t order = 0;
    bool operator==(const DescriptionCustomParameter&) const = default;
};
constexpr int kCustomParameterCount = 5;

struct DescriptionPaperBlock {
    static constexpr uint32_t kFixedSize = 144;
    DescriptionBlockHead head{kPaperBlockType};
    DescriptionPaperList pageSizes;
    Fixed maxMediaWidth = 0, maxMediaHeight = 0;
    FixedRect hardwareMargins{};
    PpdText customPageSizeCode;
    DescriptionCustomParameter custom[kCustomParameterCount]{};
    uint8_t marginsGiven = 0;
    uint8_t customAfterMargins = 0;
    bool operator==(const DescriptionPaperBlock&) const = default;
};

// Made and freed with the others, never filled, written or read.
struct DescriptionSpareBlock {
    static constexpr uint32_t kFixedSize = 12;
    DescriptionBlockHead head{kSpareBlockType};
    uint32_t reserved = 0;
};

struct PrinterDescription {
    std::unique_ptr<DescriptionHeaderBlock> header;
    std::unique_ptr<DescriptionDeviceBlock> device;
    std::unique_ptr<DescriptionScreenBlock> screen;
    std::unique_ptr<DescriptionSeparationBlock> separation;
    std::unique_ptr<DescriptionPaperBlock> paper;
    std::unique_ptr<DescriptionSpareBlock> spare;
};

// Makes the six blocks cleared; 0, or the memory error (stored) with nothing made.
int32_t newPrinterDescription(PrinterDescription* description);
void freePrinterDescription(PrinterDescription* description);

// Writes blocks 1 to 5 at the file's position; 0, kPpdTooLarge for a block its fields
// cannot describe, or the first write error (stored).
int32_t writeDescriptionFile(PrinterDescription* description, int16_t fileRef);
// Reads blocks from the file's position until the end of the file (-39 in the error word)
// and answers 0. A block that does not hold together, a repeated block, a block of an
// unknown type or one cut short frees the whole description and answers (and stores)
// kPpdDamagedFile or the read error.
int32_t readDescriptionFile(PrinterDescription* description, int16_t fileRef);

// The bytes of one block as the file holds them (trimming its lists first); empty when the
// block is absent or a text or list of it is beyond its 16-bit size or count.
std::vector<uint8_t> encodeDescriptionBlock(PrinterDescription* description, uint16_t type);
// Reads the block at bytes (its whole byte count) into the description's slot of its
// type; 0 or kPpdDamagedFile.
int32_t decodeDescriptionBlock(PrinterDescription* description, const uint8_t* bytes, size_t size);
