// One sheet of a PostScript job: where its page lands on the paper, the tiles it is cut
// into when it is larger than the paper, and the page set-up, crop and registration marks
// and tile marks written around each tile's page section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/sheet_item_list.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class ItemListenerMute;
class PostScriptDevicePage;
class PostScriptRenderCallback;
class ProgressTracker;
class SheetOutput;
class SpreadRecord;
struct PrintSettings;
struct SheetDrawBlock;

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
    // An EPS file has no page start of its own: its page groups' frames leave the page
    // start string out.
    bool skipsPageStartString() const { return encapsulated; }
    bool masterPages = false;    // the page numbers are master pages'
    bool shortHeader = false;    // the printer's driver writes the page comments
    Fixed rulerH = 0, rulerV = 0;  // the document's origin point, for manual tiling
    std::string documentTitle;     // the title the page information line begins with
    // The sheet's document, whose plate list names the spot plates of the colour legend.
    const DocumentRecord* document = nullptr;
    // Around each tile's page section: a printer's page begins and ends (none for a file).
    std::function<void()> beginDevicePage, endDevicePage;
    // The page's items, drawn into the page section with the page's top-left corner at the
    // placed page rectangle's (none: the section carries no items), in pageGroups groups,
    // each through a drawing pass the sheet makes (makeDrawingPass); groups, when the sheet
    // counts its progress, takes a step as each group is drawn.
    std::function<void(SheetOutput& sheet, const FixedRect& placedPage, ProgressTracker* groups)> drawPageItems;
    int32_t pageGroups = 1;
    // The range of items to output: the first and the last item of the pages' chains
    // (none: from the first item, to the end).
    const ItemObject* firstRangeItem = nullptr;
    const ItemObject* lastRangeItem = nullptr;
};
constexpr uint32_t kSheetSeparations = 0x2, kSheetBlankSheets = 0x4;
constexpr uint32_t kSheetMarksMask = 0x600, kSheetMarksShifted = 0x400;
constexpr uint32_t kSheetTilingMask = 0x1800, kSheetManualTiling = 0x800, kSheetAutomaticTiling = 0x1000;
constexpr uint32_t kSheetAbsoluteOverlap = 0x2000;
constexpr int16_t kMaxTiles = 128;
constexpr int16_t kCompositePlate = -4;
constexpr int32_t kMaxSheetPages = 256;

// Hook 48: a plate of a separated sheet is about to be written. Word 2 is a reference
// (lent for the call) to the plate's 16-bit colour id, which handlers may change; byte 12
// is 1, and a handler clears it to skip the plate.
constexpr int16_t kHookSheetPlate = 48;
struct SheetPlateHookBlock {
    uint32_t words[2] = {};
    ObjectRef plate = 0;
    uint8_t prints = 1;
    uint8_t spare[3] = {};
};
static_assert(sizeof(SheetPlateHookBlock) == 16 && offsetof(SheetPlateHookBlock, prints) == 12);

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

// The listeners of the items of a page group's spread, muted while its sheet is written:
// for every item (group members too) one guard per event, events 18, 11, 2, 5, 6, 19, 0,
// 1, 12, 13 and 8; they come back when the set ends.
class MuteGuardSet {
public:
    static constexpr uint32_t kEvents[11] = {18, 11, 2, 5, 6, 19, 0, 1, 12, 13, 8};
    explicit MuteGuardSet(const SpreadRecord* key);
    MuteGuardSet(const MuteGuardSet&) = delete;
    MuteGuardSet& operator=(const MuteGuardSet&) = delete;
    const SpreadRecord* key() const { return key_; }

private:
    const SpreadRecord* key_;
    std::array<std::vector<std::unique_ptr<ItemListenerMute>>, 11> guards_;
};

class SheetOutput {
public:
    // pageWidth and pageHeight: the sheet's page (or spread) in document units. A page or
    // paper too large for the sheet's coordinates throws OutputError (kOutputCannotBuild).
    SheetOutput(const SheetSetup& setup, Fixed pageWidth, Fixed pageHeight, std::vector<SheetPage> pages);
    virtual ~SheetOutput() = default;

    // The sheet's run: prepareSheet; below a parent counter (none: nothing counted) the
    // sheet's own counter of countOutputSheets steps, unless it has none, when the parent
    // takes its step at once; writeSheet; finishSheet, also when writing fails. Page
    // sections are numbered from *ordinal on.
    void runSheet(ProgressTracker* parent, int32_t* ordinal);
    // Before and after a run: the plate being written is saved and given back.
    virtual void prepareSheet();
    virtual void finishSheet();
    // Whether the sheet has nothing to print (a PostScript sheet prints its pages blank or
    // not).
    virtual bool isBlank() const { return false; }
    // A separated sheet (its plate list set) on each of its plates, else every tile
    // composite; nothing for a blank sheet.
    void writeSheet(int32_t* ordinal);
    // Each plate of the list: one whose colour id has bit 15 set, or that a hook-48 handler
    // skips, writes nothing; else it becomes the plate being written, its name the detail
    // of the progress stage when the sheet counts, and its tiles are written.
    void writePlates(int32_t* ordinal);
    void writeCompositeTiles(int32_t* ordinal) { writeTiles(kCompositePlate, ordinal); }
    // The plates of a separated sheet (colour ids in order); setting it separates the sheet.
    void setPlateList(std::vector<int16_t> plates);
    const std::vector<int16_t>& plateList() const { return plates_; }
    bool separated() const { return separated_; }
    // The page comment of a page section (none when the printer's driver writes it).
    void writePageBeginComments();
    void writeTiles(int16_t plate, int32_t* ordinal);
    // The page set-up and end of one tile's page section.
    virtual void beginPage(int16_t plate, int32_t tile);
    virtual void endPage(int16_t plate, int32_t tile);
    // Whether the sheet's pages use the colour; a sheet that knows nothing of its pages
    // answers no (the print job's sheets know them).
    virtual bool hasPlateColour(int16_t) const { return false; }
    // The plate screens of the page set-up (output option bit 15): the process plates' and
    // the spot plates' the sheet uses (hasPlateColour).
    virtual void writePlateScreens();
    // Just before a tile's page information and marks, and before the items of a sheet that
    // counts its progress: nothing more for the job's sheets.
    virtual void beforeMarks() {}
    virtual void beforeItems() {}
    // The drawing pass of one page group of the sheet: the items of its spread listed,
    // placed by the group's sheet record (the hook-683 block after its handlers), their
    // render devices made through the sheet's render callback.
    virtual std::unique_ptr<PostScriptDevicePage> makeDrawingPass(SpreadRecord* spread, int16_t pageNumber,
                                                                  std::vector<SheetDrawnItem> items,
                                                                  const SheetDrawBlock& record);
    // The items of a page of the key's (the spread owning its chain of items) that meet the
    // page's rectangle are the sheet's to draw: its item list takes them, and the listeners
    // of the key's items are muted.
    void addPageItems(const SpreadRecord* key, const FixedRect& pageRect);
    // Every item list builds its Handle (and modules hear of it); once all pages are added.
    void buildItemLists();
    // The key's listed items whose outline bounds meet the rectangle, in drawing order
    // (none without a list).
    std::vector<SheetDrawnItem> pageItemsMeeting(const SpreadRecord* key, const FixedRect& rect) const;
    const SheetItemList* itemList(const SpreadRecord* key) const;
    const std::shared_ptr<PostScriptRenderCallback>& renderCallback() const { return renderCallback_; }
    // Mutes the listeners of the items of a page group's spread (once a spread) until the
    // sheet ends: no listener of its items hears what writing the sheet changes.
    void muteItemListeners(const SpreadRecord* key);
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
    // The page sections the sheet writes: none when blank, else each tile, on each plate of
    // a separated sheet (in 64 bits: a job's count of them is checked where it is stored).
    int64_t countOutputSheets() const;
    bool marksOn() const { return (setup_.printFlags & kSheetMarksMask) != 0; }

    const TileLayout& tileLayout() const { return tiles_; }
    Fixed horizontalOffset() const { return offsetH_; }
    Fixed verticalOffset() const { return offsetV_; }
    const FixedRect& pageRect() const { return pageRect_; }
    const FixedRect& extentRect() const { return extentRect_; }
    Fixed markArea() const { return markArea_; }
    int16_t currentPlateColour() const { return plate_; }
    // The sheet's counter while it runs below a parent: a step for each page section it
    // writes; each section's items are counted by their page groups on the display's first
    // bar. The count ends with the sheet.
    ProgressTracker* progress() const { return progress_.get(); }

protected:
    void setRenderCallback(std::shared_ptr<PostScriptRenderCallback> callback) { renderCallback_ = std::move(callback); }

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
    std::shared_ptr<PostScriptRenderCallback> renderCallback_;
    std::map<const SpreadRecord*, std::shared_ptr<MuteGuardSet>> muteGuards_;
    // After the mute guards: the lists are released before the listeners come back.
    std::map<const SpreadRecord*, std::shared_ptr<SheetItemList>> itemLists_;
    std::vector<int16_t> plates_;
    bool separated_ = false;
    int16_t plateBefore_ = 0;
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
