// What a print or EPS job learns of its document's colours before it writes: the colour
// uses of its items and texts (ItemColourScan, JobColours), the plates those uses need
// (markPlates), and the fonts its texts and EPS pictures need (JobFonts). The job owns
// both summaries; each walks every item of every page and master page once when made.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "colour/colour_usage.h"
#include "output/ink_usage.h"
#include "output/page_resources.h"
#include "output/picture_output.h"
#include "text/stories/story.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ColourTable;
class ItemObject;
class SpreadRecord;

// A colour a job puts on its output, at a shade; each pair is held once.
struct ColourUse {
    int16_t colour = 0;
    Fixed shade = 0;
    auto operator<=>(const ColourUse&) const = default;
};
using ColourUseSet = std::set<ColourUse>;
using StorySet = std::set<StoryRef, StoryRefLess>;

// Colour id -3 in a blend: no colour.
constexpr int16_t kNoBlendColour = -3;
// Process colours: cyan, magenta, yellow, black.
constexpr int16_t kCyanColour = 5, kMagentaColour = 6, kYellowColour = 7, kBlackColour = 1;
// The mark of a plate in the job's colour usage table.
constexpr uint16_t kPlateMark = 0x40;
// Marks the colour's plate in the job's table (the usage table's OR of the bits).
inline int16_t setColourTableFlags(ColourUsageTable plateTable, int16_t colour, uint16_t bits = kPlateMark) {
    return markColourUsage(plateTable, colour, bits);
}
// A spot component above this value needs its plate.
constexpr uint16_t kSpotPlateThreshold = 65;

void addColourUse(ColourUseSet& set, int16_t colour, Fixed shade, Fixed opacity);

// The hook blocks of the scan, as modules read and fill them.
// Hook 307: a module lists a picture's colours (or fonts) in the handle.
#define PICTURE_COLOURS_HOOK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint8_t[8], keep)    \
    FIELD(request, 8, int16_t, swap)        \
    FIELD(item, 10, uint32_t, swap)         \
    FIELD(list, 14, uint32_t, swap)         \
    FIELD(handled, 18, uint8_t, keep)       \
    FIELD(processValid, 19, uint8_t, keep)  \
    FIELD(processBits, 20, uint32_t, swap)
GALLEY_RECORD(PictureColoursHookBlock, 24, PICTURE_COLOURS_HOOK_FIELDS)

// Hook 651: what hook 307 listed, told to every module.
#define PICTURE_COLOURS_LISTED_FIELDS(FIELD) \
    FIELD(reserved, 0, uint8_t[8], keep)     \
    FIELD(item, 8, uint32_t, swap)           \
    FIELD(list, 12, uint32_t, swap)          \
    FIELD(processBits, 16, uint32_t, swap)   \
    FIELD(spare, 20, uint32_t, swap)
GALLEY_RECORD(PictureColoursListedBlock, 24, PICTURE_COLOURS_LISTED_FIELDS)

// Hook 795: whether a blend picture prints on every process plate.
#define BLEND_PICTURE_HOOK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint8_t[8], keep)  \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(allProcess, 12, uint8_t, keep)  \
    FIELD(spare, 13, uint8_t[3], keep)
GALLEY_RECORD(BlendPictureHookBlock, 16, BLEND_PICTURE_HOOK_FIELDS)

// Hook 918: a module may keep an item of a page out of the page's collection (answer set).
#define PAGE_ITEM_OFFER_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint8_t[8], keep) \
    FIELD(item, 8, uint32_t, swap)       \
    FIELD(skip, 12, uint8_t, keep)       \
    FIELD(spare, 13, uint8_t[3], keep)
GALLEY_RECORD(PageItemOfferBlock, 16, PAGE_ITEM_OFFER_FIELDS)
constexpr int16_t kHookPageItemOffered = 918;

// Hooks of the scan.
constexpr int16_t kHookKind5ItemColours = 17;
constexpr int16_t kHookPictureColoursListed = 651;
constexpr int16_t kHookBlendPicturePlates = 795;

// The scan of one item, run when made: its background (plain or blended), its frame and
// gaps, its picture's colours, and what modules list for the pictures and items only they
// know. A text box's story goes into the story set; a picture whose colours cannot be
// listed raises the job's all-process flag.
class ItemColourScan {
public:
    // With a record, the EPS pictures also tell the page's record what they ask of the job
    // (data kinds, level, plate files, custom colours).
    // With a record, blends are recorded into it and stay out of the set.
    ItemColourScan(ItemObject* item, StorySet& stories, uint8_t* allProcess, ColourUseSet& set,
                   InkUsageRecord* record = nullptr, const InkRecordSettings* settings = nullptr);
    // The code of a failed allocation while recording, else 0.
    int16_t error() const { return error_; }

private:
    void scanPictureColours(ItemObject* box);
    bool epsPictureColours(ItemObject* box);
    bool hookPictureColours(ItemObject* box);
    void hookItemColours();
    void addProcessColours(uint32_t cyan, uint32_t magenta, uint32_t yellow, uint32_t black, uint32_t bits);
    void recordEpsPicture(ItemObject* box, const EpsPictureInfo& info);
    void addBlend(int16_t c1, Fixed s1, Fixed o1, int16_t c2, Fixed s2, Fixed o2);

    InkUsageRecord* record_;
    const InkRecordSettings* settings_;
    ItemObject* item_;
    uint8_t* allProcess_;
    StorySet& stories_;
    ColourUseSet& set_;
    int16_t error_ = 0;
};

// Forces nearly-empty and nearly-full components of a value of the model to their limits, as
// the plate decision does; the six-colour model's nearly-empty components are empty as well.
void clampColourComponents(uint32_t model, uint16_t* values);
// Marks the process plates that a value of the model needs.
void markPlatesOfModel(uint32_t model, const uint16_t* values, ColourUsageTable plateTable);
// Marks the plate a spot colour prints on.
void markSpotPlate(ColourTable* table, int16_t colour, ColourUsageTable plateTable);

class JobColours {
public:
    explicit JobColours(int32_t documentId);
    // Marks the plates the collected colours need; separated: the job prints separations.
    void markPlates(bool separated, ColourUsageTable plateTable) const;

    int32_t document() const { return document_; }
    const ColourUseSet& colours() const { return colours_; }
    bool allProcess() const { return allProcess_ != 0; }

private:
    int32_t document_;
    ColourUseSet colours_;
    uint8_t allProcess_ = 0;
};

class JobFonts {
public:
    explicit JobFonts(int32_t documentId);

    int32_t document() const { return document_; }
    const std::set<int32_t>& fonts() const { return fonts_; }
    const std::set<int32_t>& missingFonts() const { return missingFonts_; }

private:
    int32_t document_;
    std::set<int32_t> fonts_;
    std::set<int32_t> missingFonts_;
};

// The fonts of one item: a text box's story goes into the story set; an imported picture
// that reaches the output adds the fonts its EPS information or the modules name.
void ItemFontScan(ItemObject* item, StorySet& stories, std::set<int32_t>& fonts, std::set<int32_t>& missingFonts);
// The font names a picture box's picture needs: an EPS picture's own information, else
// what a module gives on hook 307. False when neither names them (the list is empty).
bool pictureFontNames(ItemObject* box, std::vector<std::string>* names);

// Message 669: a module lists the colours of a run it owns.
constexpr int16_t kModuleRunColoursMessage = 669;
// The block of message 669; the module lists the run's colours as 16-byte records.
#define MODULE_RUN_COLOURS_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint8_t[8], keep)  \
    FIELD(module, 8, uint32_t, swap)      \
    FIELD(offset, 12, int32_t, swap)      \
    FIELD(zero, 16, int16_t, swap)        \
    FIELD(spare18, 18, uint8_t[2], keep)  \
    FIELD(story, 20, uint32_t, swap)      \
    FIELD(handled, 24, uint8_t, keep)     \
    FIELD(spare25, 25, uint8_t[3], keep)  \
    FIELD(list, 28, uint32_t, swap)
GALLEY_RECORD(ModuleRunColoursBlock, 32, MODULE_RUN_COLOURS_FIELDS)
#define MODULE_RUN_COLOUR_FIELDS(FIELD)   \
    FIELD(shade, 0, Fixed, swap)          \
    FIELD(opacity, 4, Fixed, swap)        \
    FIELD(colour, 8, int16_t, swap)       \
    FIELD(spare, 10, uint8_t[6], keep)
GALLEY_RECORD(ModuleRunColour, 16, MODULE_RUN_COLOUR_FIELDS)
// Owner codes of a character format: 128 keeps the run out of the job's collecting.
constexpr uint32_t kRunSkippedByJob = 128;

// A usage entry of a whole spread rather than one of its pages.
constexpr int16_t kWholeSpread = -1;
// What one spread of the document uses (its items, their texts and pictures): the fonts
// and their names, the colour ids, the process plates as usage bits 0-3, and the fonts the
// output cannot have. Empty: no plate and no colour id (a blank sheet).
struct SpreadUsage {
    int32_t spread = 0;
    int16_t position = kWholeSpread;  // the page of the spread the usage is limited to
    InkUsageRecord inks;  // its record: the usage lists and what its EPS pictures ask
    std::set<FontUse> missingFonts;
    bool empty = false;
    uint32_t jobNeeds = 0;  // what its items' shapes ask of the prolog (notePictureNeeds)
};
// Job-needs bits of the items' shape codes 9, 6, 7 and 8.
constexpr uint32_t kJobNeedsShape9 = 0x08, kJobNeedsShape6 = 0x10, kJobNeedsShape7 = 0x20, kJobNeedsShape8 = 0x40;
// The job-needs bits of one item (group members included) by its shape code.
void notePictureNeeds(const ItemObject* item, uint32_t* jobNeeds);
// The page's inks into the record (reset first): its items' colours, fonts and EPS pictures,
// then the end of the page. The items are those its sheet draws (sheetItemsWithin over the
// area): one kept from output, wholly off the area, or kept out by a module (hook 918) adds
// nothing.
struct InkCollectOptions {
    bool separating = false;       // the job writes separations: plates are listed
    bool convertToProcess = false;
    uint32_t outputModel = 0;      // the output colour model of a separated page
    uint32_t outputSpace = 0;      // the job's output colour space (0: the current one)
    // The page's area of its spread: the items whose outlines meet it count, those wholly
    // beside, above or below it do not (an item crossing the spine counts on both pages).
    // Not limited: the whole spread.
    bool limited = false;
    Fixed areaLeft = 0, areaRight = 0, areaTop = 0, areaBottom = 0;
};
int16_t collectPageInks(SpreadRecord* spread, const InkCollectOptions& options, InkUsageRecord& record,
                        std::set<FontUse>* missingFonts = nullptr, uint32_t* jobNeeds = nullptr);
// What the page warnings read of a page's record.
PageWarningInputs pageWarningInputs(const InkUsageRecord& inks);
// Every page of the document, master spreads first, in order, each limited to the page's
// column (a spread without pages as a whole).
std::vector<SpreadUsage> collectPageUsage(int32_t documentId, const InkCollectOptions& options = {});

// The pre-scan of a job before its first byte: each page's resource record (by index into
// the job's lists), which pages are blank, and the usage
// bits of the whole job.
// The fonts the output cannot have are warned about once each unless quiet; cancelling
// throws OutputError (cancelled) with the user's stop.
struct JobPageResources {
    PageResourceLists lists;
    uint32_t jobUsageFlags = 0;
    std::vector<int32_t> spreads;
    std::vector<const SpreadRecord*> spreadRecords;
    // The page of its spread each record is of (kWholeSpread: a spread without pages, scanned whole).
    std::vector<int16_t> positions;
    // The record of the page at that position of the spread; null when it was not scanned.
    const PageResourceRecord* recordOfPage(const SpreadRecord* spread, int16_t position) const;
    // What each spread's EPS pictures ask of the file's header: the OR of their data kinds
    // and the highest language level (the record's two words).
    struct PictureNeeds {
        uint16_t dataKinds = 0;
        uint16_t languageLevel = 2;
    };
    std::vector<PictureNeeds> pictureNeeds;
    // The needs of the spread, joined over a job that exports several; nothing asked when the
    // spread was not scanned.
    PictureNeeds pictureNeedsOf(const SpreadRecord* spread) const;
    std::vector<PageResourceRecord> records;
    std::vector<bool> empty;
    // A colour of the job prints 100 % on all four process plates (rich black when separated).
    bool allPlatesColour = false;
    uint32_t jobNeeds = 0;  // the job-needs bits of every page's items
};
// Unless quiet, each page's warnings (checkPageWarnings) are shown too; a stop at one throws
// OutputError (cancelled, at 212) carrying the user's answer.
JobPageResources preScanPages(int32_t documentId, bool quiet, const PageWarningJob& job = {});
// The numbers of the document's pictures whose files are missing: every picture box with a
// picture, group members too, is numbered from 1 in spread and item order; named are those
// whose picture goes to the output and that lie on one of the spreads given (null: any).
std::vector<int32_t> missingPictureNumbers(int32_t documentId, const std::vector<const SpreadRecord*>* printed = nullptr);
// Whether the colour, converted to CMYK, is full on all four process plates.
bool isAllPlatesColour(ColourTable* table, int16_t colourId);
