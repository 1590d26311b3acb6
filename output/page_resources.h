// What each page of a PostScript job uses, by index into the job's lists: the fonts (font
// number and style), the font names, the colour ids and the custom colours of placed EPS
// pictures. The job's lists hold each entry once, in first-use order; a page's resource
// record lists the indexes of its entries (and the byte offsets of its font names).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_model.h"

class SpreadRecord;

struct FontUse {
    int16_t font = 0;
    int16_t style = 0;
    auto operator<=>(const FontUse&) const = default;
};

// A custom colour of a placed EPS picture: 140 bytes, the 16-bit id of the document colour
// of the same name (negative when none), a zero word, four 16-bit CMYK components (zero for
// an RGB colour), then its name (a C text). Two records are the same colour when their
// names are equal byte for byte.
constexpr size_t kCustomColourRecordSize = 140, kCustomColourNameOffset = 12;
struct CustomColourRecord {
    std::array<uint8_t, kCustomColourRecordSize> bytes{};
    std::string name() const;
    void setColour(int16_t documentColour, const uint16_t* cmyk);
    int16_t documentColour() const;
    uint16_t component(int32_t index) const;
    // The name is cut at its room less the ending zero.
    void setName(const std::string& name);
};

// What one page uses, as the colour and font collection lists it; the record building
// empties the lists.
struct PageUsage {
    uint32_t usageFlags = 0;
    std::vector<FontUse> fontUses;
    std::vector<std::string> fontNames;
    std::vector<int16_t> colourIds;
    std::vector<CustomColourRecord> customColours;
};

// The usage bits a page hands on to the job: plates 0-3, bit 6 and the picture bits.
constexpr uint32_t kPageUsageJobBits = 0x4F | 0x7F80;

// The page resource record: five 32-bit words (usage flags, F, N, C, K), then F font-use
// indexes, N name offsets, C colour indexes and K custom-colour indexes, all big-endian.
constexpr size_t kPageResourceHeaderSize = 20;
using PageResourceRecord = std::vector<uint8_t>;

class PageResourceLists {
public:
    PageResourceLists();
    // The record of the page; its usage bits go into *jobUsageFlags and the usage's lists
    // are emptied.
    PageResourceRecord buildPageResourceRecord(PageUsage& usage, uint32_t* jobUsageFlags);

    const std::vector<FontUse>& fontUses() const { return fontUses_; }
    // A 16-bit count, then the names as C texts one after another (the first at offset 2).
    const std::vector<uint8_t>& fontNames() const { return fontNames_; }
    const std::vector<int16_t>& colourIds() const { return colourIds_; }
    const std::vector<CustomColourRecord>& customColours() const { return customColours_; }
    // The name at a byte offset of the name list; empty when none starts there.
    std::string fontNameAt(uint32_t offset) const;

private:
    uint32_t fontNameOffset(const std::string& name);
    std::vector<FontUse> fontUses_;
    std::vector<uint8_t> fontNames_;
    std::vector<int16_t> colourIds_;
    std::vector<CustomColourRecord> customColours_;
};

// The fields of a record read back (its counts held to its length): nothing when the
// record is shorter than its header says.
struct PageResourceFields {
    uint32_t usageFlags = 0;
    std::vector<uint32_t> fontUses, fontNames, colourIds, customColours;
};
bool readPageResourceRecord(const PageResourceRecord& record, PageResourceFields* out);

// The missing-font warning of a job: the font's name, then, for a positive style, the
// separator and the bold and italic marks of style bits 0 and 1.
std::string missingFontText(const std::string& fontName, int16_t style);
// The pictures of the missing-picture warning: the first four numbers joined by commas,
// then an ellipsis when there are five or more.
std::string missingPicturesText(const std::vector<int32_t>& numbers);
// The checks of the job's fonts and pictures before output: warns once per job about each
// font the output cannot have (alert 513), then once about the pictures whose files are
// missing (alert 516, their numbers); nothing with quiet set. Cancelling (answer 2) throws
// OutputError (cancelled, at 234 for a font, 237 for the pictures) carrying the user's stop.
void checkFontsAndPictures(const std::vector<std::pair<std::string, int16_t>>& missing,
                           const std::vector<int32_t>& missingPictures, bool quiet);

// What the warnings before a job's first byte read of a page and of its job.
struct PageWarningInputs {
    uint32_t usageFlags = 0;   // extended by an answer of the hexachrome warning
    uint32_t outputModel = 0;  // the page's output colour model code
    uint16_t flagWord = 0, levelWord = 0;
    uint8_t extraByte = 0;
    std::string firstText, secondText, thirdText;
};
struct PageWarningJob {
    bool separations = false;
    uint32_t outputModel = 0;     // the output colour model of the job's pages
    uint32_t outputSpace = 0;     // the job's output colour space (0: the current one)
    bool convertToProcess = false;  // spot colours print as process colours
    uint32_t kindFlags = 0;       // the job kind's flag word: its bits switch warnings off
    uint32_t outputOptions = 0;
    uint32_t setupMode = 0;       // the set-up's 2-bit mode
    uint32_t thirdOptionField = 0;
    bool* compatibility = nullptr;  // the set-up's compatibility bit 0x100; cleared by answer 3
    uint32_t pictureMode = 0;       // how pictures go out (printFlags bits 22-23)
    bool noPictureAlert = false;    // the request asks for no missing-picture alert
    // The spreads of the job's pages, whose fonts and pictures the missing-font and
    // missing-picture alerts name (null: all).
    const std::vector<const SpreadRecord*>* printedSpreads = nullptr;
};
// The picture mode under which pictures are printed from their files: a missing file is
// warned about.
constexpr uint32_t kPictureModeFromFiles = 1;
// The output colour model whose separations the first warning concerns.
constexpr uint32_t kHexachromeModel = kSixColourModel;
// Bits of the per-job warned flags word, one per warning (each is shown once a job).
constexpr uint32_t kWarnedHexachrome = 0x10, kWarnedSecondText = 0x01, kWarnedFirstText = 0x02,
                   kWarnedFlagWord = 0x20, kWarnedPlates = 0x04, kWarnedLevel = 0x08, kWarnedThirdField = 0x40;
constexpr int16_t kWarningsCancelled = 0x7FFF;
// The page's warnings, each shown once while its warned bit is clear and the job kind
// leaves it on: 0, or 0x7FFF when the user stopped the job at one (answer 2).
int16_t checkPageWarnings(uint32_t* warned, PageWarningInputs& page, const PageWarningJob& job);
