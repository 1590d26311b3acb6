// One sheet of a PostScript job: where its page lands on the paper, the tiles it is cut
// into when it is larger than the paper, and the page set-up, crop and registration marks
// and tile marks written around each tile's page section.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/types.h"

class DocumentRecord;
class ProgressTracker;
struct PrintSettings;

// What a sheet reads of its job's set-up. Lengths are Fixed points; the paper rectangle
// is in document units (the paper's size times the scale), top-left at (0, 0).
struct SheetSetup {
    Fixed scale = 0x10000;
    uint32_t printFlags = 0;     // bit 1 separations, bits 9-10 marks, 11-12 tiling, 13 absolute overlap
    uint32_t outputOptions = 0;  // bit 0 colour output (four process screens when composite)
    uint32_t colourSpace = 0;    // the job's output colour space (0: the current one)
    uint32_t pagePosition = 0;   // 0 none, 1 centred, 2 across, 3 down
    Fixed tileOverlap = 0;
    Fixed pageOffset = 0;        // the print settings' horizontal page offset
    Fixed markLength = 0, markLineWidth = 0x4000, markOffset = 0;
    Fixed marksOffsetPreference = 0;  // whole points
    FixedRect paper{};
    bool usesPageRectangle = false;
    int16_t pageRect[4] = {};    // whole points, top, left, bottom, right
    bool placesSinglePage = false;
    bool encapsulated = false;   // an EPS file: no tile marks
    bool masterPages = false;    // the page numbers are master pages'
    bool shortHeader = false;    // the printer's driver writes the page comments
    Fixed rulerH = 0, rulerV = 0;  // the document's origin point, for manual tiling
    std::string documentTitle;     // the title the page information line begins with
    // The sheet's document, whose plate list names the spot plates of the colour legend.
    const DocumentRecord* document = nullptr;
    // Around each tile's page section: a printer's page begins and ends (none for a file).
    std::function<void()> beginDevicePage, endDevicePage;
    // The page's items, drawn into the page section with the page's top-left corner at the
    // placed page rectangle's (none: the section carries no items), in pageGroups groups;
    // groups, when the sheet counts its progress, takes a step as each group is drawn.
    std::function<void(const FixedRect& placedPage, ProgressTracker* groups)> drawPageItems;
    int32_t pageGroups = 1;
};
constexpr uint32_t kSheetSeparations = 0x2;
constexpr uint32_t kSheetMarksMask = 0x600, kSheetMarksShifted = 0x400;
constexpr uint32_t kSheetTilingMask = 0x1800, kSheetManualTiling = 0x800, kSheetAutomaticTiling = 0x1000;
constexpr uint32_t kSheetAbsoluteOverlap = 0x2000;
constexpr int16_t kMaxTiles = 128;
constexpr int16_t kCompositePlate = -4;
constexpr int32_t kMaxSheetPages = 256;

// The set-up of a print job's sheets from its print settings and paper (Fixed points).
SheetSetup sheetSetupOf(const PrintSettings& settings, uint32_t printFlags, Fixed paperWidth, Fixed paperHeight,
                        Fixed scale);

struct TileLayout {
    TileLayout(const FixedRect& paperRect, const FixedRect& extent, const SheetSetup& setup);
    // Where tile t's origin moves the sheet.
    FixedPoint tileOrigin(int32_t tile) const;
    int32_t tileCount() const { return int32_t(columns) * rows; }

    FixedRect paper{};
    int16_t columns = 1, rows = 1;
    Fixed originH = 0, originV = 0, stepH = 0, stepV = 0;
    Fixed overlapH = 0, overlapV = 0;
    Fixed cropLength = 0, overlapMarkLength = 0;
};

// The tile count along one direction: the ceiling of (extent - overlap) / (paper - overlap)
// as a 16.16 quotient; 1 when that is not 1 to 128 (or the paper leaves no room).
int16_t tileCountAlong(Fixed extent, Fixed paper, Fixed overlap);

// What a sheet's page sections say of its pages.
struct SheetPage {
    int16_t pageNumber = 0;
    std::string label;   // the page's label (its number when it has none)
};

class SheetOutput {
public:
    // pageWidth and pageHeight: the sheet's page (or spread) in document units. A page or
    // paper too large for the sheet's coordinates throws OutputError (kOutputCannotBuild).
    SheetOutput(const SheetSetup& setup, Fixed pageWidth, Fixed pageHeight, std::vector<SheetPage> pages);
    virtual ~SheetOutput() = default;

    // Every tile of the sheet, composite.
    void writeSheet(int32_t* ordinal);
    // The page comment of a page section (none when the printer's driver writes it).
    void writePageBeginComments();
    void writeTiles(int16_t plate, int32_t* ordinal);
    // The page set-up and end of one tile's page section.
    virtual void beginPage(int16_t plate, int32_t tile);
    virtual void endPage(int16_t plate, int32_t tile);
    // Whether the sheet's pages use the colour; a sheet that knows nothing of its pages
    // answers no (the print job's sheets know them).
    virtual bool hasPlateColour(int16_t) const { return false; }
    void writeMarks(int32_t tile);
    void writeTileMarks(int32_t tile);
    // The page information line of a tile on a plate (kCompositePlate: composite), and
    // where its baseline starts for a page placed there: above the page's left edge in the
    // mark area, or near the paper's top-left corner when the page is cut into tiles. The
    // PostScript and the device paths draw it there.
    std::string pageInformationText(int32_t tile, int16_t plate) const;
    FixedPoint pageInformationOrigin(const FixedRect& placed) const;
    Fixed pageInformationSize() const { return points8_; }
    void drawPageInformation(const std::string& text);
    // The colour-name legend that follows the information line of a composite whose printer
    // makes the plates itself (spot plates kept, output option bit 15): the four process
    // colours and the spot plates of the job's set-up that the document's plate list holds,
    // each with the name (after a separator) that is drawn in its own colour, so that each
    // plate shows its own name; empty for other output.
    std::vector<std::pair<int16_t, std::string>> legendColours() const;
    void writeMarkLine(Fixed x, Fixed y, Fixed dx, Fixed dy);

    FixedRect placedPageRect() const;
    FixedRect marksRect() const;
    FixedRect registrationRect() const;
    int32_t countOutputSheets() const { return tiles_.tileCount(); }
    bool marksOn() const { return (setup_.printFlags & kSheetMarksMask) != 0; }

    const TileLayout& tileLayout() const { return tiles_; }
    Fixed horizontalOffset() const { return offsetH_; }
    Fixed verticalOffset() const { return offsetV_; }
    const FixedRect& pageRect() const { return pageRect_; }
    const FixedRect& extentRect() const { return extentRect_; }
    Fixed markArea() const { return markArea_; }
    int16_t currentPlateColour() const { return plate_; }
    // Run below a parent counter, the sheet counts a step for each page section it writes
    // (plates: the plates it is written on, 0 when composite); each section's items are
    // counted by their page groups on the display's first bar. Without a parent (or
    // without sections) nothing is counted. The count ends with the sheet.
    void countProgress(ProgressTracker* parent, size_t plates);
    ProgressTracker* progress() const { return progress_.get(); }

private:
    void drawSheetItems();
    void endDevicePageAfterFailure() noexcept;
    static FixedRect makePageRect(const SheetSetup& setup, Fixed width, Fixed height);

    SheetSetup setup_;
    std::vector<SheetPage> pages_;
    Fixed scale_, preferenceOffset_, markArea_, points18_, points12_, points6_, points8_;
    Fixed lineWidth_, markOffset_, markLength_;
    FixedRect pageRect_, outsetRect_, extentRect_;
    Fixed offsetV_ = 0, offsetH_ = 0;
    TileLayout tiles_;
    int16_t plate_ = kCompositePlate;
    int32_t ordinal_ = 0;
    std::shared_ptr<ProgressTracker> progress_;
};

// The sheet of count pages from firstPage of the document (a spread's side by side, with
// their labels), on the set-up's paper; letter pages without a document.
SheetOutput documentSheet(DocumentRecord* record, SheetSetup setup, int16_t firstPage, int32_t pageCount);
// The sheet of the pages named (their labels in its page comments), pagesAcross pages wide.
SheetOutput documentSheetOfPages(DocumentRecord* record, SheetSetup setup, const std::vector<int16_t>& numbers,
                                 int32_t pagesAcross);
// A master page's label: its name, after the left or right master text on a two-page
// master spread; its number when it has no name.
std::string masterPageLabel(const DocumentRecord& record, int16_t master);

// A rectangle outset by d on all four sides, and moved by (h, v).
FixedRect outsetRect(FixedRect rect, Fixed d);
FixedRect offsetRect(FixedRect rect, Fixed h, Fixed v);
