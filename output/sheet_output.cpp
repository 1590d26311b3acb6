/*
 * Writes a sheet of document pages to the PostScript stream, one page section for each plate and
 * tile. documentSheet and documentSheetOfPages gather page sizes and labels, and the constructor
 * turns them into a page rectangle, offsets and a TileLayout. Callers then add the pages' items,
 * build the item lists and call runSheet, which passes through writeSheet and the plates down to
 * the tiles. A section is the page's beginning, its items, its marks and its end. The offsets, the
 * plate and the ordinal are members that change from section to section, so the drawing code must
 * read them while its own section is open.
 */
#include "output/sheet_output.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "colour/colour_books.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/plate_list.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "toolbox/interface_texts.h"
#include "document/document_record.h"
#include "items/item_listeners.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "output/font_download_table.h"
#include "output/halftone_screens.h"
#include "output/output_error.h"
#include "output/output_job.h"
#include "output/output_kinds.h"
#include "output/page_information.h"
#include "output/plate_screens.h"
#include "output/postscript_job.h"
#include "output/print_settings.h"
#include "output/progress_tracker.h"
#include "output/printer_description_state.h"
#include "output/ps_colour.h"
#include "output/ps_device_page.h"
#include "output/ps_render_device.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"
#include "output/sheet_placement.h"
#include "toolbox/fixed_math.h"
#include "toolbox/path_object.h"
#include "toolbox/text_string.h"

namespace {

constexpr Fixed kPoint = 0x10000;
// Hooks around a tile's page section.
constexpr int16_t kHookPageBegins = 921, kHookPageEnds = 922, kHookPagePlate = 150;
constexpr int16_t kHookPageEndAsk = 151;
constexpr int32_t kUnitSheet = 0x53484554;  // 'SHET'
constexpr int32_t kPageEndRefused = 782;
// The procedure that shows the page information line (list 800).
constexpr int16_t kPageInformationProcedure = 5, kPageInformationLegendProcedure = 62;
// What goes before each name of the colour legend.
constexpr const char* kLegendSeparator = "  ";
// The largest page extent and paper a sheet takes: what the offsets, tile origins and
// marks then add to a coordinate still fits a Fixed value.
constexpr int64_t kLargestExtent = kFixedMax / 4;

// Refuses a length that is negative or above a quarter of the Fixed range, so that the 32-bit sums
// made later from these extents have room.
Fixed checkedExtent(int64_t length) {
    if (length < 0 || length > kLargestExtent) throw OutputError(kOutputCannotBuild, kUnitSheet, __LINE__, 0);
    return Fixed(length);
}

// Comment lines of a key and words, as many as keep each line within the comment room.
void writeCommentWords(std::string_view key, const std::vector<std::string>& words) {
    constexpr size_t kLineRoom = 255;
    std::string line(key);
    for (const std::string& word : words) {
        // The first test keeps a line with nothing but the key from being written when one word
        // alone is too long; such a word goes out on an overlong line. With a key of 10 and words
        // of 64, three words make 205 characters, and a fourth would make 270, so it starts a new
        // line.
        if (line.size() > key.size() && line.size() + 1 + word.size() > kLineRoom) {
            psWriteLine(line);
            line.assign(key);
        }
        line += " " + word;
    }
    psWriteLine(line);
}

constexpr uint32_t kNl = kPsLineEndAfter, kBl = kPsSpaceAfter, kBlBefore = kPsSpaceBefore;
void ls(int16_t list, int16_t index, uint32_t flags = 0) { psWriteListString(list, index, flags); }

Fixed mul(Fixed a, Fixed b) { return FixedMultiply(a, b); }
Fixed larger(Fixed a, Fixed b) { return a > b ? a : b; }

void raiseToAll(int16_t hook, void* block) {
    if (countHookHandlers(hook) > 0) callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}

// The block of the hooks around a tile's page section: ten words, the plate in word 7, the
// tile in word 8 and the sheet's tile count in word 9.
struct PageHookBlock {
    uint32_t words[7] = {};
    int32_t plate = 0;
    int32_t tile = 0;
    int32_t tiles = 0;
};
static_assert(sizeof(PageHookBlock) == 40);

void raisePageHook(int16_t hook, int16_t plate, int32_t tile, int32_t tiles) {
    if (countHookHandlers(hook) == 0) return;
    // The block is made for this call and not read afterwards, so what a handler writes into it
    // does not change the sheet.
    PageHookBlock block;
    block.plate = plate;
    block.tile = tile;
    block.tiles = tiles;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

}  // namespace

// A negative d shrinks the rectangle, which TileLayout uses to take the crop marks' room off the
// paper.
FixedRect outsetRect(FixedRect rect, Fixed d) {
    rect.top -= d;
    rect.left -= d;
    rect.bottom += d;
    rect.right += d;
    return rect;
}

FixedRect offsetRect(FixedRect rect, Fixed h, Fixed v) {
    rect.top += v;
    rect.bottom += v;
    rect.left += h;
    rect.right += h;
    return rect;
}

SheetSetup sheetSetupOf(const PrintSettings& settings, uint32_t printFlags, Fixed paperWidth, Fixed paperHeight,
                        Fixed scale) {
    SheetSetup setup;
    // A scale of zero or less counts as 1. The mark settings below work alike: a value that is not
    // above zero falls back to the preference or the default.
    setup.scale = scale > 0 ? scale : kPoint;
    setup.printFlags = printFlags;
    setup.pagePosition = settings.extraFlags & 7;
    setup.tileOverlap = settings.tileOverlap;
    setup.pageOffset = settings.paperOffset;
    setup.marksOffsetPreference = preferenceMarkPoints(kPrefMarkOffsetByte);
    const Fixed lengthPreference = preferenceMarkPoints(kPrefMarkLengthByte);
    setup.markLength = settings.markLength > 0 ? settings.markLength : lengthPreference;
    setup.markLineWidth = settings.markSetting > 0 ? settings.markSetting : kDefaultMarkSetting;
    setup.markOffset = settings.markOffset > 0 ? settings.markOffset : setup.marksOffsetPreference;
    // The paper is held in document units: 612 points at a scale of 2 become 1224, so it can be
    // compared with the page directly.
    setup.paper = FixedRect{0, 0, mul(paperHeight, setup.scale), mul(paperWidth, setup.scale)};
    return setup;
}

// n tiles cover n x (paper - overlap) + overlap, and this finds the smallest n that reaches the
// extent. An extent of 1300 on paper of 588 with an overlap of 18 gives 1282 / 570 = 2.25, and
// adding 0xFFFF before the shift rounds it up to 3. An overlap as large as the paper, or a count
// outside 1 to kMaxTiles, gives one tile.
int16_t tileCountAlong(Fixed extent, Fixed paper, Fixed overlap) {
    const int64_t room = int64_t(paper) - overlap;
    if (room <= 0) return 1;
    const int64_t quotient = ((int64_t(extent) - overlap) << 16) / room;
    const int64_t count = (quotient + 0xFFFF) >> 16;
    return count <= 0 || count > kMaxTiles ? 1 : int16_t(count);
}

TileLayout::TileLayout(const FixedRect& paperRect, const FixedRect& extent, const SheetSetup& setup)
    : paper(paperRect) {
    Fixed paperWidth = paper.right - paper.left, paperHeight = paper.bottom - paper.top;
    overlapH = paperWidth;
    overlapV = paperHeight;
    cropLength = mul(12 * kPoint, setup.scale);
    overlapMarkLength = mul(6 * kPoint, setup.scale);
    const uint32_t mode = setup.printFlags & kSheetTilingMask;
    if (mode == kSheetManualTiling) {
        originH = setup.rulerH;
        originV = setup.rulerV;
    } else if (mode == kSheetAutomaticTiling) {
        overlapH = overlapV = mul(setup.tileOverlap, setup.scale);
        const Fixed extentWidth = extent.right - extent.left, extentHeight = extent.bottom - extent.top;
        // Too large an extent in one direction takes the crop marks' room off all four sides, and
        // the counts below use the smaller paper. So 600 x 900 on 612 x 792 at scale 1 leaves 588
        // x 768, and the width, which fitted before, now needs two columns.
        if (extentWidth > paperWidth || extentHeight > paperHeight) {
            paper = outsetRect(paper, -cropLength);
            paperWidth -= 2 * cropLength;
            paperHeight -= 2 * cropLength;
        }
        if (extentWidth > paperWidth) columns = tileCountAlong(extentWidth, paperWidth, overlapH);
        if (extentHeight > paperHeight) rows = tileCountAlong(extentHeight, paperHeight, overlapV);
        if (!(setup.printFlags & kSheetAbsoluteOverlap)) {
            overlapH = Fixed(int64_t(columns - 1) * paperWidth / (columns + 1));
            overlapV = Fixed(int64_t(rows - 1) * paperHeight / (rows + 1));
        }
        stepH = paperWidth - overlapH;
        stepV = paperHeight - overlapV;
    }
}

// Tiles are numbered row by row: with three columns, tile 4 is row 1, column 1. The origin is
// negative because the page moves back under a paper that stays in place.
FixedPoint TileLayout::tileOrigin(int32_t tile) const {
    FixedPoint point{};
    point.v = Fixed(-int64_t(tile / columns) * stepV - originV);
    point.h = Fixed(-int64_t(tile % columns) * stepH - originH);
    return point;
}

// The mark room is counted whether or not marks are printed. A mark length of 18 and an offset of
// 6 at scale 1 add 2 x (1 + 24) = 50 points to each side length checked. The page itself starts at
// (1, 1), so 612 x 792 runs to 613 across and 793 down.
FixedRect SheetOutput::makePageRect(const SheetSetup& setup, Fixed width, Fixed height) {
    // The page with its mark room, and the paper, must fit.
    const int64_t room = 2 * (int64_t(kPoint) + std::max<int64_t>(0, FixedMultiply(setup.markLength +
        larger(setup.marksOffsetPreference, setup.markOffset), setup.scale)));
    checkedExtent(int64_t(width) + room);
    checkedExtent(int64_t(height) + room);
    checkedExtent(int64_t(setup.paper.right) - setup.paper.left);
    checkedExtent(int64_t(setup.paper.bottom) - setup.paper.top);
    return offsetRect(FixedRect{0, 0, height, width}, kPoint, kPoint);
}

// Members are initialised in the order the class declares them, not in the order listed here.
// extentRect_ reads pageRect_ and markArea_, and tiles_ reads extentRect_, so the declarations
// must keep that order.
SheetOutput::SheetOutput(const SheetSetup& setup, Fixed pageWidth, Fixed pageHeight, std::vector<SheetPage> pages)
    : setup_(setup),
      pages_(std::move(pages)),
      scale_(setup.scale),
      preferenceOffset_(mul(setup.marksOffsetPreference, setup.scale)),
      markArea_(mul(setup.markLength + larger(setup.marksOffsetPreference, setup.markOffset), setup.scale)),
      points18_(mul(18 * kPoint, setup.scale)),
      points12_(mul(12 * kPoint, setup.scale)),
      points6_(mul(6 * kPoint, setup.scale)),
      points8_(mul(8 * kPoint, setup.scale)),
      lineWidth_(mul(setup.markLineWidth, setup.scale)),
      markOffset_(mul(setup.markOffset, setup.scale)),
      markLength_(mul(setup.markLength, setup.scale)),
      pageRect_(makePageRect(setup, pageWidth, pageHeight)),
      outsetRect_(pageRect_),
      extentRect_(marksOn() ? outsetRect(pageRect_, markArea_) : pageRect_),
      tiles_(setup.paper, extentRect_, setup) {
    if (!setup_.placesSinglePage) {
        const Fixed m = marksOn() ? markArea_ : 0;
        const Fixed dh = pageRect_.left - outsetRect_.left, dv = pageRect_.top - outsetRect_.top;
        offsetH_ = larger(m, setup_.usesPageRectangle ? 0 : dh);
        offsetV_ = larger(m, setup_.usesPageRectangle ? 0 : dv);
        const Fixed width = pageRect_.right - pageRect_.left, height = pageRect_.bottom - pageRect_.top;
        // Position 1 centres both ways, 2 across and 3 down. The tiles together cover columns x
        // step + overlap, so one automatic tile on paper 792 wide puts a page of 612 at (792 -
        // 612) / 2 = 90.
        const uint32_t position = setup_.pagePosition;
        if (position == 1 || position == 2)
            offsetH_ = Fixed((int64_t(tiles_.columns) * tiles_.stepH - width + tiles_.overlapH) / 2);
        if (position == 1 || position == 3)
            offsetV_ = Fixed((int64_t(tiles_.rows) * tiles_.stepV - height + tiles_.overlapV) / 2);
        if ((position < 1 || position > 3) && setup_.usesPageRectangle && !marksOn() && tiles_.tileCount() == 1) {
            offsetH_ += Fixed(setup_.pageRect[0]) << 16;
            offsetV_ += Fixed(setup_.pageRect[1]) << 16;
        }
        // With several tiles the paper was drawn in by the crop length, also 12 points at the
        // scale, so the page moves in by as much.
        if (tiles_.tileCount() > 1) {
            offsetH_ += points12_;
            offsetV_ += points12_;
        }
        if (!setup_.usesPageRectangle && setup_.pageOffset > 0) offsetH_ += mul(setup_.pageOffset, scale_);
    }
    // So far the offsets say where the page's corner is to stand. Since the page rectangle starts
    // at one point, its corner is subtracted: for a place of 90 the offset becomes 89, and 1 + 89
    // is 90 again.
    offsetH_ -= pageRect_.left;
    offsetV_ -= pageRect_.top;
}

// Follows the offsets, so while writeTiles runs it gives the page's place relative to the current
// tile.
FixedRect SheetOutput::placedPageRect() const { return offsetRect(pageRect_, offsetH_, offsetV_); }
FixedRect SheetOutput::marksRect() const { return outsetRect(placedPageRect(), markArea_); }
FixedRect SheetOutput::registrationRect() const {
    return outsetRect(placedPageRect(), mul(setup_.markLength + setup_.marksOffsetPreference / 2, scale_));
}

// The count is held so that the last number still fits 16 bits: from page 32766 at most two pages
// follow, 32766 and 32767. A count below one is taken as one.
SheetOutput documentSheet(DocumentRecord* record, SheetSetup sheet, int16_t firstPage, int32_t pageCount) {
    // The pages of a spread stand side by side.
    const int32_t count = std::clamp(pageCount, int32_t(1), std::min(kMaxSheetPages, 32768 - int32_t(firstPage)));
    std::vector<int16_t> numbers;
    for (int32_t i = 0; i < count; ++i) numbers.push_back(int16_t(firstPage + i));
    return documentSheetOfPages(record, std::move(sheet), numbers, count);
}

// The left or right word is put before the name only on a facing master spread, where position 0
// is the left page. The number stands in when this leaves no text.
std::string masterPageLabel(const DocumentRecord& record, int16_t master) {
    constexpr int32_t kLeftMasterText = 317, kRightMasterText = 318;
    std::string label = masterPageName(record, master);
    const PageLocation at = locatePage(record, master, false, true);
    if (at.spread != kPageNotFound && isFacingMasterSpread(record, at.spread))
        label = InterfaceStringText(at.position == 0 ? kLeftMasterText : kRightMasterText) + label;
    return label.empty() ? std::to_string(master) : label;
}

SheetOutput documentSheetOfPages(DocumentRecord* record, SheetSetup sheet, const std::vector<int16_t>& numbers,
                                 int32_t pagesAcross) {
    // This size holds when there is no document, or when either of its page sides is not above
    // zero.
    Fixed width = 612 * kPoint, height = 792 * kPoint;
    sheet.document = record;
    if (record) {
        const SheetDocument facts = sheetDocumentOf(record);
        if (facts.pageWidth > 0 && facts.pageHeight > 0) width = facts.pageWidth, height = facts.pageHeight;
        sheet.rulerH = facts.rulerH;
        sheet.rulerV = facts.rulerV;
        // A title the caller has already set is kept.
        if (sheet.documentTitle.empty()) {
            String title;
            documentDisplayTitle(*record, title);
            sheet.documentTitle = std::string(title.view());
        }
    }
    std::vector<SheetPage> pages;
    for (int16_t number : numbers) {
        SheetPage page;
        page.pageNumber = number;
        String label;
        if (sheet.masterPages) page.label = record ? masterPageLabel(*record, number) : std::string();
        else if (record && pageLabelText(*record, page.pageNumber, label, false) == 0) page.label = std::string(label.view());
        if (page.label.empty()) page.label = std::to_string(page.pageNumber);
        pages.push_back(std::move(page));
    }
    // The sheet is as wide as its pages side by side, two of 612 giving 1224. The product is made
    // in 64 bits so that checkedExtent sees it whole.
    const Fixed spreadWidth = checkedExtent(int64_t(width) * std::max<int32_t>(pagesAcross, 1));
    return SheetOutput(sheet, spreadWidth, height, std::move(pages));
}

void SheetOutput::writePageBeginComments() {
    const std::string label = pages_.empty() ? std::string("0") : psCommentText(pages_.front().label, 64);
    // A label with a blank would read as two words: the label goes in parentheses then.
    const bool plain = !label.empty() && label.find_first_of(" ()") == std::string::npos;
    psWriteLine("%%Page: " + (plain ? label : escapePsString(label, true)) + " " + std::to_string(ordinal_));
    // The set-up that follows closes with %%EndPageSetup.
    psWriteLine("%%BeginPageSetup");
}

namespace {
// Goes down through groups, so that members nested in groups are muted too. guards[e] collects the
// mutes for the event kEvents[e], so the two arrays must stay in step.
void muteItem(ItemObject* item, std::array<std::vector<std::unique_ptr<ItemListenerMute>>, 11>& guards) {
    for (size_t e = 0; e < guards.size(); ++e)
        guards[e].push_back(std::make_unique<ItemListenerMute>(item, MuteGuardSet::kEvents[e]));
    if (item->kind == kItemGroup)
        for (ItemObject* member : item->members) muteItem(member, guards);
}
}  // namespace

MuteGuardSet::MuteGuardSet(const SpreadRecord* key) : key_(key) {
    if (key)
        for (ItemObject* item = key->firstItem; item; item = item->next) muteItem(item, guards_);
}

void SheetOutput::muteItemListeners(const SpreadRecord* key) {
    // Several pages of a sheet can share one key; the later ones find its set here and do not mute
    // the items again.
    if (key && !muteGuards_.count(key)) muteGuards_.emplace(key, std::make_shared<MuteGuardSet>(key));
}

// Must come before buildItemLists: a list is built from the items gathered so far, and once it has
// its Handle a further build does nothing.
void SheetOutput::addPageItems(const SpreadRecord* key, const FixedRect& pageRect) {
    if (!key) return;
    auto& list = itemLists_[key];
    if (!list) list = std::make_shared<SheetItemList>(key);
    list->addPageItems(pageRect);
    muteItemListeners(key);
}

void SheetOutput::buildItemLists() {
    for (auto& [key, list] : itemLists_) list->build(setup_.firstRangeItem, setup_.lastRangeItem);
}

const SheetItemList* SheetOutput::itemList(const SpreadRecord* key) const {
    const auto found = itemLists_.find(key);
    return found == itemLists_.end() ? nullptr : found->second.get();
}

std::vector<SheetDrawnItem> SheetOutput::pageItemsMeeting(const SpreadRecord* key, const FixedRect& rect) const {
    const SheetItemList* list = itemList(key);
    return list ? list->entriesMeeting(rect) : std::vector<SheetDrawnItem>{};
}

// An empty list still makes the sheet separated: it then counts no sections and writes no plates.
void SheetOutput::setPlateList(std::vector<int16_t> plates) {
    plates_ = std::move(plates);
    separated_ = true;
}

// Six tiles on four plates give 24. Plates that writePlates later skips are counted as well, and a
// blank sheet counts as none even when the flags have it written.
int64_t SheetOutput::countOutputSheets() const {
    if (isBlank()) return 0;
    return int64_t(tiles_.tileCount()) * int64_t(separated_ ? plates_.size() : 1);
}

// The current plate is state shared beyond this sheet. It is saved here, and runSheet has
// finishSheet put it back after success and failure alike.
void SheetOutput::prepareSheet() { plateBefore_ = currentPlate(); }

void SheetOutput::finishSheet() { setCurrentPlate(plateBefore_); }

void SheetOutput::runSheet(ProgressTracker* parent, int32_t* ordinal) {
    prepareSheet();
    // Lets go of a counter left from an earlier run before a new one is made. The counter made
    // below stays in progress_ after this function returns.
    progress_.reset();
    // The count a print job's header gives is checked by the job; the display's steps are
    // held within its counter.
    const int64_t sections = std::min<int64_t>(countOutputSheets(), UINT32_MAX);
    if (parent && sections > 0) {
        // The sheet's count ends with its last holder: completed (its parent a step on) and
        // taken off the display first.
        progress_ = std::shared_ptr<ProgressTracker>(new ProgressTracker(parent, uint32_t(sections)),
                                                     [](ProgressTracker* counter) {
                                                         forgetPassCounter(counter);
                                                         // A shared pointer's deleter must not throw, and the
                                                         // counter must be deleted even when finishing it
                                                         // fails.
                                                         try {
                                                             counter->finishProgress();
                                                         } catch (...) {
                                                             // A module's handler failing leaves the count.
                                                         }
                                                         delete counter;
                                                     });
    } else if (parent) {
        // A sheet that writes no page section counts at once.
        parent->stepProgress();
    }
    try {
        writeSheet(ordinal);
    } catch (...) {
        finishSheet();
        throw;
    }
    finishSheet();
}

void SheetOutput::writeSheet(int32_t* ordinal) {
    if (isBlank() && !(setup_.printFlags & kSheetBlankSheets)) return;
    if (separated_) writePlates(ordinal);
    else writeCompositeTiles(ordinal);
}

void SheetOutput::writePlates(int32_t* ordinal) {
    for (const int16_t listed : plates_) {
        if (outputErrorWord() != 0) break;
        // A copy, because handlers get a reference to it: a colour id they change is the plate
        // written below, while plates_ keeps its own.
        int16_t plate = listed;
        // Tested before the hook is raised, so handlers are not asked about an id with bit 15 set.
        if (uint16_t(plate) & 0x8000) continue;
        if (countHookHandlers(kHookSheetPlate) > 0) {
            const LentObjectRef colourId(&plate);
            SheetPlateHookBlock block;
            block.plate = colourId.ref();
            callHookHandlers(kHookAllModules, kHookSheetPlate, &block, 0, nullptr);
            // A colour id a handler gave bit 15 is no plate either.
            if (!block.prints || (uint16_t(plate) & 0x8000)) continue;
        }
        // The plate is the current one while its items are written.
        setCurrentPlate(plate);
        if (progress_) {
            char name[256] = {};
            getColourName(nullptr, plate, 0, name);
            showPassStageDetail(name);
        }
        writeTiles(plate, ordinal);
    }
}

std::unique_ptr<PostScriptDevicePage> SheetOutput::makeDrawingPass(SpreadRecord* spread, int16_t pageNumber,
                                                                   std::vector<SheetDrawnItem> items,
                                                                   const SheetDrawBlock& record) {
    // Made at the first pass and then shared by the later ones.
    if (!renderCallback_) renderCallback_ = newPostScriptRenderCallback();
    auto page = std::make_unique<PostScriptDevicePage>(record, spread, pageNumber, std::move(items), renderCallback_);
    const OutputSetup* job = currentOutputSetup();
    page->setFrameSetup({job ? job->clipShape : nullptr, setup_.skipsPageStartString()});
    return page;
}

void SheetOutput::writePlateScreens() {
    psWritePlateScreens({setup_.outputOptions, setup_.printFlags, plate_, setup_.colourSpace},
                        [this](int16_t colour) { return hasPlateColour(colour); });
}

// Each tile's origin is added to the offsets for its section and taken off again, also when
// drawing fails, so the next tile starts from the page's own offsets. With a step of 570, tile 1
// of a row is drawn with the page 570 further left.
void SheetOutput::writeTiles(int16_t plate, int32_t* ordinal) {
    plate_ = plate;
    const int32_t count = tiles_.tileCount();
    for (int32_t t = 0; t < count && outputErrorWord() == 0; ++t) {
        const FixedPoint origin = tiles_.tileOrigin(t);
        offsetH_ += origin.h;
        offsetV_ += origin.v;
        // Each tile is a page section of its own.
        ordinal_ = ++*ordinal;
        if (setup_.beginDevicePage) setup_.beginDevicePage();
        try {
            beginPage(plate, t);
            if (setup_.drawPageItems && outputErrorWord() == 0) drawSheetItems();
            // Several tiles bring the information line and the tile marks even when page marks are
            // off. Encapsulated output leaves out the tile marks.
            if (marksOn() || count > 1) {
                beforeMarks();
                if (const std::string text = pageInformationText(t, plate); !text.empty()) drawPageInformation(text);
                if (count > 1 && !setup_.encapsulated) writeTileMarks(t);
                if (marksOn()) writeMarks(t);
            }
            endPage(plate, t);
        } catch (...) {
            offsetH_ -= origin.h;
            offsetV_ -= origin.v;
            endDevicePageAfterFailure();
            throw;
        }
        if (setup_.endDevicePage) setup_.endDevicePage();
        offsetH_ -= origin.h;
        offsetV_ -= origin.v;
    }
}

void SheetOutput::drawSheetItems() {
    std::unique_ptr<ProgressTracker> groups;
    if (progress_) {
        // At least one step, so that a page group count of zero or less does not become an empty
        // or huge unsigned total.
        groups = std::make_unique<ProgressTracker>(progress_.get(), uint32_t(std::max(1, setup_.pageGroups)));
        showPassCounter(groups.get());
        beforeItems();
    }
    try {
        setup_.drawPageItems(*this, placedPageRect(), groups.get());
    } catch (...) {
        // The display was given a plain pointer, and the unwinding is about to delete the counter,
        // so it is taken off first.
        forgetPassCounter(groups.get());
        throw;
    }
    if (!groups) return;
    // The section's items are drawn: its step of the sheet.
    forgetPassCounter(groups.get());
    groups->finishProgress();
}

// Called from a catch block that rethrows. A second exception from the callback is swallowed here,
// so it cannot replace the first.
void SheetOutput::endDevicePageAfterFailure() noexcept {
    // The failure that ends the job is the one its caller hears of.
    try {
        if (setup_.endDevicePage) setup_.endDevicePage();
    } catch (...) {
    }
}

void SheetOutput::beginPage(int16_t plate, int32_t tile) {
    raisePageHook(kHookPageBegins, plate, tile, tiles_.tileCount());
    if (!setup_.shortHeader) writePageBeginComments();
    // The labels and the numbers of the sheet's pages, as comments: a label is the
    // document's text, so it cannot end its line.
    std::vector<std::string> labels, numbers;
    for (const SheetPage& page : pages_) {
        labels.push_back(psCommentText(page.label, 64));
        numbers.push_back(std::to_string(page.pageNumber));
    }
    writeCommentWords(psListString(kPsLineParts, 36), labels);
    writeCommentWords(psListString(kPsLineParts, 41), numbers);
    if ((setup_.printFlags & kSheetSeparations) && plate != kCompositePlate) {
        // These plates take their names from the operator list: plate 1 is entry 25, and plates 5,
        // 6 and 7 are entries 28, 29 and 30.
        if (plate == 1 || (plate >= 5 && plate <= 7)) {
            ls(kPsLineParts, 26);
            ls(kPsOperators, plate == 1 ? 25 : int16_t(plate + 23), kBlBefore | kNl);
        } else {
            // Any other plate by its colour's name, which the comment line holds as text.
            char name[1024] = {};
            getColourInfo(nullptr, plate, 0, int32_t(sizeof name) - 1, name);
            // A colour without a name is written as its number.
            const std::string text = name[0] ? std::string(name) : std::to_string(plate);
            psWriteComment(std::string(psListString(kPsLineParts, 26)) + " ", text);
        }
    }
    struct {
        uint32_t words[4] = {};
    } plateBlock;
    // The plate goes in the high half and the first page's number in the low half: plate 5 with
    // page 12 gives 0x0005000C. A sheet without pages puts 0 there.
    plateBlock.words[2] = uint32_t(int32_t(plate) * 65536 + (pages_.empty() ? 0 : pages_.front().pageNumber));
    raiseToAll(kHookPagePlate, &plateBlock);
    psWriteCString(procSetName(false, false));
    ls(kPsProcedures, 10, kBlBefore | kNl);
    ls(kPsPieces, 99, kNl);
    psWriteInsertion(6);
    flushCurrentPsStream();
    // The sheet's extent: the paper in document units.
    ls(kPsProcedures, 83, kBl);
    ls(kPsPieces, 29, kBl);
    // Whole units, with the fraction dropped: 595.28 is written as 595. On several automatic tiles
    // this is the paper already drawn in by the crop length.
    psWriteIntegerPair((tiles_.paper.right - tiles_.paper.left) >> 16, (tiles_.paper.bottom - tiles_.paper.top) >> 16);
    ls(kPsPieces, 107, kNl);
    ls(kPsPieces, 137, kNl);
    // The page's halftone screens: the plate's during separations, every plate's when the
    // device separates composite output.
    psPageScreens({setup_.outputOptions, setup_.printFlags, plate, setup_.colourSpace},
                  [this](int16_t colour) { return hasPlateColour(colour); }, [this] { writePlateScreens(); });
    ls(kPsPieces, 61, kNl);
}

void SheetOutput::endPage(int16_t plate, int32_t tile) {
    psWriteInsertion(7);
    ls(kPsPieces, 158, kNl);
    ls(kPsProcedures, 11, kNl);
    struct {
        uint32_t words[3] = {};
        uint8_t ask = 0;
        uint8_t spare[3] = {};
    } ask;
    raiseToAll(kHookPageEndAsk, &ask);
    // Stopping takes both a handler that sets bit 0 and modules that refuse output. The exception
    // leaves before the closing line and the end hook, and writeTiles then ends the device page.
    if ((ask.ask & 1) && modulesRefuseOutput()) throw OutputError(kOutputNotAccepted, kUnitSheet, kPageEndRefused, 0);
    ls(kPsLineParts, 37, kNl);
    flushCurrentPsStream();
    raisePageHook(kHookPageEnds, plate, tile, tiles_.tileCount());
}

// PostScript procedures take operands from the stack by place, so the order and number of values
// here must match pieces 124 and 125. The first group of values is the page's rectangle with its
// mark length and offset, the second the registration rectangle with its offset and shift.
void SheetOutput::writeMarks(int32_t) {
    const FixedRect r1 = placedPageRect(), r3 = registrationRect();
    const Fixed e = (setup_.printFlags & kSheetMarksMask) == kSheetMarksShifted ? points18_ : 0;
    ls(kPsPieces, 123, kNl);
    psWriteNumber(lineWidth_, 3);
    psWriteNumberPair(r1.top, r1.left, 3);
    psWriteNumberPair(r1.bottom, r1.right, 3);
    psWriteNumber(markLength_, 3);
    psWriteNumber(markOffset_, 3);
    ls(kPsPieces, 124, kNl);
    psWriteNumber(lineWidth_, 3);
    psWriteNumberPair(r3.top, r3.left, 3);
    psWriteNumberPair(r3.bottom, r3.right, 3);
    psWriteNumberPair(preferenceOffset_, e, 3);
    ls(kPsPieces, 125, kNl);
    ls(kPsProcedures, 11, kNl);
}

std::string SheetOutput::pageInformationText(int32_t tile, int16_t plate) const {
    PageInformation facts;
    facts.title = setup_.documentTitle;
    facts.pageLabel = pages_.empty() ? std::string() : pages_.front().label;
    facts.tile = tile;
    facts.columns = tiles_.columns;
    facts.tiles = tiles_.tileCount();
    // The composite plate has no name of its own, so the plate names are filled in for real
    // separations only.
    facts.separations = (setup_.printFlags & kSheetSeparations) && plate != kCompositePlate;
    if (facts.separations) {
        char name[256] = {};
        getColourName(nullptr, plate, 0, name);
        facts.plateName = name;
        // While the interface speaks another language, a process plate is named in the
        // program's own too.
        String local;
        facts.plateLocalName = std::string(baseLabelText(local, plate).view());
    }
    // The leading colons are needed: the member's own name hides the free function.
    return ::pageInformationText(facts);
}

// On one tile the line follows the page: with the page's top at 24 and a mark area of 24, it
// stands at 24 - 24 + 9 = 9 at scale 1. On several tiles it keeps the same place on each of them,
// wherever the page has moved.
FixedPoint SheetOutput::pageInformationOrigin(const FixedRect& placed) const {
    // Inside the mark area above the page; on tiles, where every tile has room.
    FixedPoint at;
    if (tiles_.tileCount() > 1) {
        at.v = mul(9 * kPoint, scale_);
        at.h = mul(15 * kPoint, scale_);
    } else {
        at.v = outsetRect(placed, markArea_).top + mul(9 * kPoint, scale_);
        at.h = placed.left + mul(3 * kPoint, scale_);
    }
    return at;
}

namespace {
// A filled path in the marks' black, which prints on every plate as the other marks do; or,
// given a colour, in that colour at full.
void writeMarksFill(PathObject& path, int16_t colourId = -1) {
    PathElementList list;
    int32_t count = 0;
    path.getElements(&list, &count);
    // Path coordinates are floating point numbers, rounded here to the nearest 1/65536: 1.5
    // becomes 98304.
    const auto pair = [](const PathElement& e) { psWriteNumberPair(Fixed(std::lround(e.x * 65536.0)), Fixed(std::lround(e.y * 65536.0)), 3); };
    const std::vector<PathElement>& e = list.elements;
    if (colourId < 0) {
        psWriteCString(" gsave 0 setgray newpath\n");
    } else {
        psWriteCString(" gsave\n");
        psSetColour(colourId, kFixedOne);
        psWriteCString("newpath\n");
    }
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].kind & kPathStart) {
            pair(e[i]);
            psWriteCString(" moveto\n");
        } else if ((e[i].kind & kPathCurve) && i + 2 < e.size()) {
            pair(e[i]), pair(e[i + 1]), pair(e[i + 2]);
            psWriteCString(" curveto\n");
            // Leaves i on the curve's last element, so the closing test below looks at that
            // element's flag, and the loop then steps past the curve.
            i += 2;
        } else {
            pair(e[i]);
            psWriteCString(" lineto\n");
        }
        if (e[i].kind & kPathClose) psWriteCString("closepath\n");
    }
    psWriteCString("fill grestore\n");
}
}  // namespace

void SheetOutput::drawPageInformation(const std::string& text) {
    const FixedPoint at = pageInformationOrigin(placedPageRect());
    // The line goes as the outlines of the font the printers drawn on show it in: the
    // printer's own font of the marks font's name need not be that font (none of the name
    // may be installed here, a stand-in then drawing it), and a face of that name that the
    // job downloads takes its codes as glyph ids, not as the line's characters. By name only
    // when no font can draw it.
    int16_t font = 0;
    PathObject outlines;
    Fixed end = at.h;
    const std::vector<std::pair<int16_t, std::string>> legend = legendColours();
    // The call also sets end to where the line stops, which is where the legend begins.
    if (pageInformationFont(&font) && pageInformationOutlines(font, text, at, points8_, outlines, &end)) {
        writeMarksFill(outlines);
        // The legend's names follow the line, each in its colour.
        FixedPoint next{at.v, end};
        for (const auto& [colour, name] : legend) {
            PathObject nameOutlines;
            // A name that gives no outlines is left out, and the others are still drawn.
            if (!pageInformationOutlines(font, name, next, points8_, nameOutlines, &next.h)) continue;
            writeMarksFill(nameOutlines, colour);
        }
        return;
    }
    ls(kPsPieces, 123, kNl);
    if (!legend.empty()) {
        // The legend by name: each colour as a procedure, then the name shown in it.
        psWriteCString("[\n");
        // The braces delay the colour: PostScript stores the operators as a procedure, to be run
        // when the name is shown. The array thus holds a procedure and a string for each colour.
        for (const auto& [colour, name] : legend) {
            psWriteCString("{\n");
            psSetColour(colour, kFixedOne);
            psWriteCString("} " + escapePsString(name, true) + "\n");
        }
        psWriteCString("] ");
    }
    psWriteCString(escapePsString(text, true));
    psWriteCString(" /" + std::string(kDefaultDownloadFontName) + " ");
    psWriteNumberPair(at.h, at.v, 3);
    psWriteNumber(points8_, 3);
    // The legend's array lies on the stack below the other operands, so a line with a legend needs
    // the procedure that takes one operand more.
    ls(kPsPieces, legend.empty() ? kPageInformationProcedure : kPageInformationLegendProcedure, kNl);
    ls(kPsProcedures, 11, kNl);
}

std::vector<std::pair<int16_t, std::string>> SheetOutput::legendColours() const {
    std::vector<std::pair<int16_t, std::string>> legend;
    if (!(setup_.outputOptions & kPsSpotPlateOutput)) return legend;
    std::vector<int16_t> colours(std::begin(kProcessPlateColours), std::end(kProcessPlateColours));
    // The plate list holds the spots that take plates of their own (none when named inks
    // print as process colours): a document without one adds no spot.
    const ColourUsageTable listed = documentPlateList(setup_.document);
    // Spots join after the process colours, and only when the plate list has an entry for them and
    // they are not in the legend yet. Without a current setup the legend keeps to the process
    // colours.
    if (const OutputSetup* setup = currentOutputSetup(); setup && listed)
        for (const int16_t spot : spotPlateColours(setup->spotScreens))
            if (std::find(colours.begin(), colours.end(), spot) == colours.end() && handleTableEntry(listed, spot) != 0)
                colours.push_back(spot);
    for (const int16_t colour : colours) {
        char name[256] = {};
        getColourName(nullptr, colour, 0, name);
        // Names are drawn end to end, so the separator in front gives the space between them. A
        // colour without a name is left out.
        if (name[0]) legend.emplace_back(colour, std::string(kLegendSeparator) + name);
    }
    return legend;
}

// The displacement is pushed before the starting point, so the procedure finds the point on top of
// the stack.
void SheetOutput::writeMarkLine(Fixed x, Fixed y, Fixed dx, Fixed dy) {
    psWriteNumberPair(dx, dy, 3);
    psWriteNumberPair(x, y, 3);
    ls(kPsProcedures, 17, kNl);
}

void SheetOutput::writeTileMarks(int32_t t) {
    ls(kPsProcedures, 23, kBl);
    // A quarter of a point in print, widened by the scale because the drawing is in document
    // units.
    psWriteNumber(scale_ / 4, 4);
    ls(kPsProcedures, 36, kNl);
    const FixedRect p = tiles_.paper;
    const Fixed l = tiles_.cropLength, s = tiles_.overlapMarkLength;
    const int32_t c = t % tiles_.columns, r = t / tiles_.columns;
    // Two lines at each corner run outwards from the paper's rectangle, into the room TileLayout
    // left by drawing the paper in by this same length.
    writeMarkLine(p.left, p.top, -l, 0), writeMarkLine(p.left, p.top, 0, -l);
    writeMarkLine(p.right, p.top, l, 0), writeMarkLine(p.right, p.top, 0, -l);
    writeMarkLine(p.left, p.bottom, -l, 0), writeMarkLine(p.left, p.bottom, 0, l);
    writeMarkLine(p.right, p.bottom, l, 0), writeMarkLine(p.right, p.bottom, 0, l);
    // Marks where the neighbour's paper ends. With paper of 588 and an overlap of 18 the tiles
    // step by 570, so the left neighbour's right edge falls at 588 - 570 = 18 on this tile. The
    // outer tiles have no neighbour on that side and get no mark there.
    if (c > 0) {
        const Fixed x = p.left + tiles_.overlapH;
        writeMarkLine(x, p.top, s, 0), writeMarkLine(x, p.top, 0, -s);
        writeMarkLine(x, p.bottom, s, 0), writeMarkLine(x, p.bottom, 0, s);
    }
    if (c + 1 < tiles_.columns) {
        const Fixed x = p.right - tiles_.overlapH;
        writeMarkLine(x, p.top, -s, 0), writeMarkLine(x, p.top, 0, -s);
        writeMarkLine(x, p.bottom, -s, 0), writeMarkLine(x, p.bottom, 0, s);
    }
    // The same for the rows above and below, with the marks at the left and right edges of the
    // paper.
    if (r > 0) {
        const Fixed y = p.top + tiles_.overlapV;
        writeMarkLine(p.left, y, -s, 0), writeMarkLine(p.left, y, 0, s);
        writeMarkLine(p.right, y, s, 0), writeMarkLine(p.right, y, 0, s);
    }
    if (r + 1 < tiles_.rows) {
        const Fixed y = p.bottom - tiles_.overlapV;
        writeMarkLine(p.left, y, -s, 0), writeMarkLine(p.left, y, 0, -s);
        writeMarkLine(p.right, y, s, 0), writeMarkLine(p.right, y, 0, -s);
    }
    ls(kPsProcedures, 24, kNl);
}
