// The comment scanner of placed EPS files: it reads a file's header comments once (the
// fonts it needs and supplies, its process and custom colours, its plates, bounding box,
// language level and data kind, where its PostScript section lies) into the 652-byte
// colour-information block and its lists, following a value deferred to the trailer. Every
// count, offset and length the file gives is checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolbox/memory.h"
#include "toolbox/types.h"

// The block as the picture cache stores it (its layout is fixed). The list words at 616
// say only whether the list is there; the lists themselves are the scan's Handles.
struct EpsColourInfo {
    uint32_t flags;
    int16_t neededFontIndex;  // -1: none
    int16_t zero1;
    int16_t languageLevel;
    int16_t dataKind;
    uint32_t postScriptStart;
    uint32_t postScriptEnd;
    uint32_t headerBytes;  // header lines read before the end of the comments
    char title[256];
    char creationDate[256];
    Fixed boundingBox[4];  // second, first, fourth, third number of the comment
    uint8_t dosHeader[32];
    int16_t zero2;
    int16_t imageColumns;
    int16_t imageRows;
    int16_t imageBlockSize;
    int16_t imageBits;
    char imageText[20];
    int16_t zero3;
    uint32_t listPresent[9];
};
static_assert(sizeof(EpsColourInfo) == 652);
static_assert(offsetof(EpsColourInfo, title) == 24 && offsetof(EpsColourInfo, boundingBox) == 536);
static_assert(offsetof(EpsColourInfo, dosHeader) == 552 && offsetof(EpsColourInfo, imageText) == 594);
static_assert(offsetof(EpsColourInfo, listPresent) == 616);

// The lists in their stored order.
enum EpsInfoList : int32_t {
    kEpsNeededFonts = 0,     // packed C texts
    kEpsCustomNames = 1,     // packed C texts
    kEpsCustomColours = 2,   // packed C texts: "c m y k (Name)", "r g b (Name)", "l a b (Name)#"
    kEpsSpareList1 = 3,
    kEpsSpareList2 = 4,
    kEpsPlateFiles = 5,      // EpsPlateFileRecord array
    kEpsFirstHex = 6,        // bytes
    kEpsSuppliedFonts = 7,   // packed C texts
    kEpsSecondHex = 8,       // bytes
    kEpsInfoListCount = 9,
};

// Flags of the block.
constexpr uint32_t kEpsOwnProcSet = 0x1, kEpsListedProcSet = 0x2, kEpsCreatorIllustrator = 0x4;
constexpr uint32_t kEpsExtensionsSeen = 0x8, kEpsSeparationRequirement = 0x10, kEpsCommentsEnded = 0x20;
constexpr uint32_t kEpsSinglePlates = 0x40, kEpsPlateFileComment = 0x80, kEpsPlatesInFile = 0x100;
constexpr uint32_t kEpsOtherPlateKind = 0x200;
constexpr uint32_t kEpsCyan = 0x400, kEpsMagenta = 0x800, kEpsYellow = 0x1000, kEpsBlack = 0x2000;
constexpr uint32_t kEpsProcessMask = 0x3C00;
constexpr uint32_t kEpsPlateCreatorPlates = 0x4000, kEpsPlateCreator = 0x8000;
constexpr uint32_t kEpsSeparationOrder = 0x10000, kEpsSeparationColour = 0x20000;
constexpr uint32_t kEpsPositionComment = 0x100000, kEpsCreatorIllustrator7 = 0x200000;

// A plate of the picture: in a file of its own or a section of this file.
struct EpsPlateFileRecord {
    int16_t lookupError;
    int16_t volume;
    int32_t folder;
    uint32_t start;  // the plate's data in this file, or 0
    uint32_t end;
    char fileName[256];
    char colourName[256];
};
static_assert(sizeof(EpsPlateFileRecord) == 528);

// What to scan for (bits may be combined).
constexpr uint16_t kEpsScanFonts = 0x1, kEpsScanColours = 0x2, kEpsScanPlates = 0x4, kEpsScanAll = 0x8;
constexpr uint16_t kEpsScanFirstHex = 0x10, kEpsScanPositionFlag = 0x20, kEpsScanSecondHex = 0x40;
// How the bytes are given.
constexpr uint16_t kEpsReadAlways = 0x1, kEpsReadDocumentData = 0x2, kEpsReadBoxFlag = 0x4;
constexpr uint16_t kEpsReadWithItem = 0x8, kEpsReadInMemory = 0x10;

// The block and its lists; the owner frees the lists with freeEpsColourInfo.
struct EpsCommentScan {
    EpsColourInfo info{};
    Handle lists[kEpsInfoListCount] = {};
};
void freeEpsColourInfo(EpsCommentScan* scan);

// The bytes a scan reads: a file or memory.
class EpsByteSource {
public:
    virtual ~EpsByteSource() = default;
    virtual uint64_t size() const = 0;
    // Up to length bytes at offset; the count read, or -1 on a read error.
    virtual int64_t read(uint64_t offset, void* into, size_t length) = 0;
};
std::unique_ptr<EpsByteSource> epsMemorySource(const void* bytes, size_t size);
// Null when the file cannot be opened.
std::unique_ptr<EpsByteSource> epsFileSource(const std::string& path);
// The PostScript section that a file's first count bytes give as a DOS EPS binary header:
// 1 with start and end set, 0 for bytes that are no such header, -1 for a header whose
// checksum fails or whose section does not lie inside a file of fileSize bytes.
int16_t epsDosSection(const uint8_t* header, int64_t count, uint64_t fileSize, uint64_t* start, uint64_t* end);

// Scans the source: 0, or -1 (no PostScript start found by search), -39 (the section ended
// before its comments), 69 (a bad bounding box number, or a deferral inside the trailer),
// -108 (no memory) or -36 (a read error, or a source of 4 GiB or more, whose offsets the
// block cannot hold). A failure leaves the block zeroed with no lists.
int16_t scanEpsComments(uint16_t readingMode, EpsByteSource& source, uint16_t scanMode, EpsCommentScan* out);

// Custom-colour texts: numbers, then the name (decoded from its string form with decode).
// Components are 16-bit fractions (1.0 or more gives 65535). A text without a name fails.
bool readCmykCustomColour(const char* text, uint16_t* cmyk, std::string* name, bool decode);
bool readRgbCustomColour(const char* text, uint16_t* rgb, std::string* name, bool decode);
// Only a text ending in "#" is a Lab entry (*found false otherwise, error 0); errors 4 (no
// text), 5, 6, 8 (an output missing).
int16_t readLabCustomColour(const char* text, uint16_t* lab, std::string* name, bool decode, bool* found);

// The picture cache: the block and its lists as one Handle ('JEPI' picture data).
constexpr FourCharCode kEpsInfoCacheTag = fourCC("JEPI");
Handle writeEpsInfoCache(const EpsCommentScan& scan, uint16_t scanMode);
// True with the block and lists when the stored mode covers the wanted one.
bool readEpsInfoCache(Handle cache, uint16_t wantedMode, EpsCommentScan* out);

// The block of a picture box's EPS file: from the picture content's cache when its mode
// covers scanMode, else scanned (and cached). With embedded the PostScript lies inside data
// of the program's own, found by its header text. 0, -43 for a box with no EPS file, or the
// scan's error (the block then zeroed).
class ItemObject;
int16_t readEpsColourInfoOfBox(ItemObject* box, uint16_t scanMode, EpsCommentScan* out, bool embedded = false);
// Whether a box's cached block may stand for a scan of scanMode: a box, and a mode asking
// for fonts, colours, plates or the section.
bool mayUseEpsInfoCache(ItemObject* box, uint16_t scanMode);
// The block of the file at path for a box (or none): the box's cache first when it may be
// used, else the file scanned (-43 when it cannot be opened) and, for a box, cached. While
// a composite job in colour runs, a block without plate comments has no image plate text.
int16_t readEpsColourInfoFromFile(const std::string& path, ItemObject* box, uint16_t scanMode, EpsCommentScan* out,
                                  uint16_t readingMode);
// The picture changed: its cached block goes.
void clearEpsInfoCache(ItemObject* box);

// Installs the scanner as the EPS reader the picture and colour code ask (output start-up).
void installEpsCommentReader();
