#include "output/postscript_job.h"
#include "output/opi_comments.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/plate_list.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "modules/hook_bus.h"
#include "modules/startup_resources.h"
#include "output/colour_comments.h"
#include "output/device_sheet_output.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/output_pass_pieces.h"
#include "output/output_requests.h"
#include "output/output_passes.h"
#include "output/page_geometry.h"
#include "output/page_list.h"
#include "output/eps_job.h"
#include "output/job_colours.h"
#include "output/job_plates.h"
#include "output/plate_screen_set.h"
#include "output/plate_screens.h"
#include "output/print_command_job.h"
#include "output/printer_connection.h"
#include "output/print_settings_objects.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_list.h"
#include "output/ppd/printer_description_table.h"
#include "output/printer_description_state.h"
#include "output/sheet_builder.h"
#include "output/sheet_placement.h"
#include "output/ps_colour.h"
#include "output/ps_draw_procs.h"
#include "output/ps_device_page.h"
#include "output/ps_render_device.h"
#include "output/ps_job_fonts.h"
#include "output/progress_tracker.h"
#include "output/ps_stream.h"
#include "items/item_object.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/print_device.h"
#include "toolbox/printer_service.h"
#include "toolbox/text_string.h"

namespace {

// Hooks of the document's two ends.
constexpr int16_t kHookPrologResources = 145, kHookPrologEnds = 146, kHookPrologFirstPage = 122;
constexpr int16_t kHookPrologProcedures = 261, kHookPrologProceduresEnd = 262;
constexpr int16_t kHookSetupBegins = 263, kHookSetupBody = 264, kHookSetupEnds = 147, kHookSetupDone = 148;
constexpr int16_t kHookTrailer = 149;
// List 998: the procedure-set names (1 the base, 2 to 4 the extra sets, 5 the version).
constexpr int16_t kProcSetList = 998;

constexpr char kRangeSeparator[] = "-";

OutputActivityBlock gActivity;

void raise(int16_t hook, void* block = nullptr) {
    if (countHookHandlers(hook) > 0) callHookHandlers(kHookAllModules, hook, block, 0, nullptr);
}

void raiseActivity(bool writing) {
    gActivity.writing = writing ? 1 : 0;
    raise(kHookOutputActivity, &gActivity);
}

// A list string with its flags; shorter at the many call sites.
void ls(int16_t list, int16_t index, uint32_t flags = 0) { psWriteListString(list, index, flags); }
constexpr Fixed kSheetPoint = 0x10000;
constexpr uint32_t kNl = kPsLineEndAfter, kBl = kPsSpaceAfter, kBlBefore = kPsSpaceBefore;

void prologPieces(std::initializer_list<int16_t> ids) {
    for (int16_t id : ids) psWritePrologPiece(int16_t(-id));
}

// An entry of a counted list of the program's resource file ("" past its end).
std::string listEntry(int16_t list, int16_t index) {
    const std::vector<std::string> strings = psCountedList(list);
    return index >= 1 && size_t(index) <= strings.size() ? strings[size_t(index) - 1] : std::string();
}

DocumentRecord* documentOfId(int32_t id) {
    if (!documentTableBuilt()) return nullptr;
    const DocumentIndex index = documentTable().documentIndexOfId(id);
    return index < 0 ? nullptr : documentTable().documentAtIndex(index);
}

std::string decimal(int64_t value) { return std::to_string(value); }

}  // namespace

const OutputActivityBlock& outputActivityBlock() { return gActivity; }

std::string procSetName(bool withSecondPart, bool withVersion) {
    std::string name = listEntry(kProcSetList, 1);
    if (withSecondPart) name += " Procs";
    if (withVersion) name += " " + listEntry(kProcSetList, 5);
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] == ' ') name[i] = '_';
    if (withVersion) name += " 0";
    return name;
}

void procSetNameString(String* out, bool withSecondPart, bool withVersion) {
    if (out) *out = String(procSetName(withSecondPart, withVersion));
}

void PostScriptJob::buildPageRangeText() {
    int16_t lowest = 1, highest = 1;
    const int32_t count = pageEntryCount(pageList_);
    for (int32_t i = 0; i < count; ++i) {
        PageRef ref;
        std::memcpy(&ref, *pageList_ + size_t(i) * sizeof ref, sizeof ref);
        if (ref.documentId != documentId_) continue;
        lowest = std::min(lowest, ref.page);
        highest = std::max(highest, ref.page);
    }
    pageRangeText_ = decimal(lowest) + kRangeSeparator + decimal(highest);
}

void PostScriptJob::writePageRangeComment() {
    if (pageRangeText_.empty()) return;
    ls(kPsLineParts, 42, kBl);
    psWriteLine(pageRangeText_);
}

void PostScriptJob::beginPostScriptDocument() {
    PsStream* stream = pushPsStream();
    // What the job asks its font downloads to send (the page information's font).
    psJobResources().setJobPrintFlags(setup_.printFlags);
    psJobResources().keepFontProgramsForJob(true);
    if (!setup_.leadingBytes.empty()) stream->append(setup_.leadingBytes.data(), setup_.leadingBytes.size());
    gActivity.words[2] = 0;
    raiseActivity(true);
    try {
        buildPageRangeText();
        if (setup_.outputKind == 3 && setup_.encapsulated) {
            if (setup_.epsPrologue) setup_.epsPrologue();
        } else if (setup_.outputKind == 3) {
            writeDocumentPreamble();
        }
        if (setup_.documentBegun) setup_.documentBegun();
    } catch (...) {
        psJobResources().keepFontProgramsForJob(false);
        raiseActivity(false);
        popPsStream();
        throw;
    }
}

void PostScriptJob::writeDocumentPreamble() {
    if (setup_.shortHeader) writeShortHeader();
    else writeHeaderComments();
    writeDocumentProlog();
    writeDocumentSetup();
}

void PostScriptJob::writeShortHeader() {
    psWriteInsertion(1);
    ls(kPsLineParts, 38, kNl);
    prologPieces({1032, 1006});
    ls(kPsPieces, 130, kNl);
    ls(kPsLineParts, 39, kNl);
}

void PostScriptJob::writeHeaderComments() {
    PsStream* stream = currentPsStream();
    if (!stream || outputErrorWord() != 0) return;
    auto put = [&](std::string_view text) { stream->append(text.data(), text.size()); };
    put("%!PS-Adobe-3.0\n");
    // The creator with the program's version text (from its 'vers' 1, made at start-up).
    put("%%Creator: Galley");
    if (!programVersion().text.empty()) {
        put(" ");
        put(programVersion().text);
    }
    put("\n");
    put("%%Title: ");
    // The title as a comment: a line break in it would start PostScript of its own.
    std::string title;
    if (DocumentRecord* record = documentOfId(documentId_)) {
        String text;
        documentDisplayTitle(*record, text);
        title = psCommentText(text.view(), 200);
    }
    put(title);
    put("\n");
    put("%%LanguageLevel: 2\n");
    put("%%Pages: ");
    // The sections the file holds (each sheet once per copy), as a reader of it counts them.
    if (setup_.pagesAtEnd) put("(atend)");
    else put(decimal(setup_.pageSections >= 0 ? setup_.pageSections : pageEntryCount(pageList_)));
    put("\n");
    put("%%PageOrder: Special");
    put("\n");
    // The procedure sets the prolog supplies, named once here: the prolog itself repeats no
    // header comment.
    put("%%DocumentSuppliedResources: procset ");
    put(procSetName(false, true));
    put("\n");
    if (setup_.jobNeeds & kJobNeedsRichBlack) put("%%+ procset "), put(listEntry(kProcSetList, 2)), put("\n");
    if (setup_.printFlags & kPrintMarksMask) put("%%+ procset "), put(listEntry(kProcSetList, 3)), put("\n");
    if (setup_.printFlags & kPrintTiles) put("%%+ procset "), put(listEntry(kProcSetList, 4)), put("\n");
    struct {
        uint32_t words[3] = {};
        uint8_t flag = 0;
        uint8_t spare[3] = {};
    } block;
    block.flag = 1;
    raise(kHookPrologResources, &block);
    block.flag = 0;
    raise(kHookPrologResources, &block);
    ColourCommentJob colours;
    colours.outputOptions = setup_.outputOptions;
    colours.printFlags = setup_.printFlags;
    colours.extraFlags = setup_.printSettings ? setup_.printSettings->extraFlags : 0;
    colours.usageFlags = setup_.colourUsage;
    colours.colourIds = setup_.colourIds;
    if (DocumentRecord* record = documentOfId(documentId_)) colours.table = colourTableOfDocument(record->documentIndex);
    writeDocumentColourComments(colours, true);
    put("%%EndComments");
    put("\n");
}

void PostScriptJob::writeDocumentProlog() {
    ls(kPsPieces, 22, kNl);
    const std::string a = procSetName(false, true);
    const bool richBlack = setup_.jobNeeds & kJobNeedsRichBlack;
    const bool marks = setup_.printFlags & kPrintMarksMask;
    const bool tiles = setup_.printFlags & kPrintTiles;
    ls(kPsLineParts, 7, kBl);
    psWriteLine(a);
    ls(kPsOperators, 4);
    psWriteCString(procSetName(false, false));
    ls(kPsOperators, 3);
    prologPieces({1010, 1001});
    raise(kHookPrologProcedures);
    psWriteInsertion(2);
    prologPieces({1011, 1012, 1013, 1014, 1015, 1016, 1018, 1019, 1020, 1021, 1022, 1041, 1009, 1026, 1042, 1043, 1024});
    psWriteInsertion(3);
    raise(kHookPrologProceduresEnd);
    ls(kPsPieces, 129, kNl);
    ls(kPsProcedures, 11, kNl);
    ls(kPsLineParts, 23, kNl);
    if (richBlack) {
        ls(kPsLineParts, 7, kBl), psWriteLine(listEntry(kProcSetList, 2));
        prologPieces({1007});
        ls(kPsLineParts, 23, kNl);
    }
    // The marks' procedures also show the page information line that tiled pages print.
    if (marks || tiles || (setup_.printFlags & kSheetTilingMask)) {
        ls(kPsLineParts, 7, kBl), psWriteLine(listEntry(kProcSetList, 3));
        prologPieces({1029});
        ls(kPsLineParts, 23, kNl);
    }
    if (tiles) {
        if (((setup_.thirdOptions >> 22) & 7) == 1) prologPieces({1040});
        ls(kPsLineParts, 7, kBl), psWriteLine(listEntry(kProcSetList, 4));
        prologPieces({1034});
        ls(kPsLineParts, 23, kNl);
    }
    struct {
        uint32_t words[4] = {};
    } first;
    if (pageEntryCount(pageList_) > 0) {
        PageRef ref;
        std::memcpy(&ref, *pageList_, sizeof ref);
        first.words[2] = uint32_t(ref.page);
    }
    raise(kHookPrologFirstPage, &first);
    raise(kHookPrologEnds);
}

namespace {

// A plate of the colour-name lists: its colour and whether it prints (omit code 0).
struct NamedPlate {
    int16_t colour;
    bool prints;
};

// The set-up's plates: the process plates in their table's order, then the spot plates of
// its list (none without a current set-up).
std::vector<NamedPlate> namedPlates(const PrintSettings* settings) {
    std::vector<NamedPlate> plates;
    const OutputSetup* setup = currentOutputSetup();
    PlateScreens screens;
    const bool second = settings && walkReadsSecondSet(kPlateWalkAll, *settings);
    for (int32_t i = 0; i < kProcessPlates; ++i) {
        PlateScreen screen;
        const bool found = setup && screens.getPlateScreen(i, second, &screen) >= 0;
        plates.push_back({kProcessPlateColours[i], found && screen.setting == kPlatePrints});
    }
    const Handle spots = setup ? setup->spotScreens : nullptr;
    const int32_t count = plateTableRecords(spots);
    for (int32_t i = 0; i < count; ++i) {
        const PlateScreen screen =
            readRecord<PlateScreen>(*spots + kSpotScreenListHeader + size_t(i) * sizeof(PlateScreen), false);
        plates.push_back({screen.screenId, screen.setting == kPlatePrints});
    }
    return plates;
}

bool isProcessPlate(int16_t colour) {
    return std::find(std::begin(kProcessPlateColours), std::end(kProcessPlateColours), colour) !=
           std::end(kProcessPlateColours);
}

// A plate's name as a PostScript string: a process colour's PostScript name, a spot
// colour's ink name.
std::string plateNameString(int16_t colour) {
    char name[256] = {};
    if (isProcessPlate(colour)) psColourName(colour, int32_t(sizeof name), name);
    else getColourName(nullptr, colour, 2, name);
    return escapePsString(name, true);
}

}  // namespace

void PostScriptJob::writeColourNameLists() {
    ls(kPsProcedures, 117, kNl);
    ls(kPsProcedures, 135, kNl);
    ls(kPsProcedures, 108);
    ls(kPsProcedures, 106, kBl);
    ls(kPsOperators, (setup_.outputOptions & kOptionsColourNamesAlternate) ? 21 : 22, kNl);
    ls(kPsProcedures, 105, kBl);
    ls(kPsOperators, kPsArrayOpen);
    // The document's plate list as the job stored it; a document without one (or with one
    // whose counts run past its data) lists no spot plates and no plates that print.
    const DocumentRecord* document = documentOfId(documentId_);
    const ColourUsageTable listed = documentPlateList(document);
    auto onList = [listed](int16_t colour) { return handleTableEntry(listed, colour) != 0; };
    const std::vector<NamedPlate> plates = namedPlates(setup_.printSettings);
    for (const int16_t colour : kProcessPlateColours) psWriteCString(plateNameString(colour));
    for (size_t i = kProcessPlates; i < plates.size(); ++i)
        if (onList(plates[i].colour)) psWriteCString(plateNameString(plates[i].colour));
    ls(kPsOperators, kPsArrayClose, kNl);
    ls(kPsProcedures, 104, kBl);
    ls(kPsOperators, kPsArrayOpen);
    if (listed)
        for (const NamedPlate& plate : plates)
            if (plate.prints && onList(plate.colour)) psWriteCString(plateNameString(plate.colour));
    ls(kPsOperators, kPsArrayClose, kNl);
    ls(kPsProcedures, 109);
    for (int16_t i : {107, 137, 138, 118}) ls(kPsProcedures, i, kNl);
}

void PostScriptJob::writeDocumentSetup() {
    ls(kPsLineParts, 8, kNl);
    if (setup_.outputOptions & kPsSpotPlateOutput) writeColourNameLists();
    const std::string b = procSetName(false, false);
    psWriteCString(b);
    ls(kPsProcedures, 10, kBlBefore | kNl);
    ls(kPsPieces, 18, kNl);
    raise(kHookSetupBegins);
    psWriteInsertion(4);
    const bool negative = setup_.printFlags & kPrintNegative;
    const Fixed scale = setup_.scale > 0 ? setup_.scale : 0x10000;
    // 1 / scale and 0.24 x scale in 16.16, by integer arithmetic.
    const Fixed inverse = Fixed((int64_t(1) << 32) / scale);
    const Fixed lineUnit = Fixed((int64_t(0x3D70) * scale) >> 16);
    ls(kPsPieces, 53, kBl);
    ls(kPsProcedures, negative ? 82 : 83, kBl);
    ls(kPsProcedures, 7, kBl);
    psWriteNumber(lineUnit, 3);
    ls(kPsPieces, 104, kNl);
    psWriteNumber(inverse, 3);
    ls(kPsPieces, 119, kNl);
    prologPieces({1004});
    const bool separations = setup_.printFlags & kPrintSeparations;
    const bool rgb = (setup_.outputOptions & kOptionsColourOutput) && (setup_.outputOptions & kOptionsRgb);
    ls(kPsPieces, !separations && rgb ? 163 : 162, kNl);
    ls(kPsSetupParts, 4, kNl);
    for (int16_t i : {164, 165, 166, 167}) ls(kPsPieces, i, kNl);
    if (setup_.compatibility & 2) prologPieces({1036});
    else {
        const uint32_t mode = (setup_.printFlags >> 24) & 3;
        prologPieces({int16_t(mode == 0 ? 1037 : mode == 2 ? 1038 : 1039)});
    }
    if (setup_.outputOptions & kOptionsColourOutput) prologPieces({1000, 1003, 1035});
    if (!separations) prologPieces({1027});
    prologPieces({1028, 1030});
    if (negative) ls(kPsProcedures, 86, kNl);
    ls(kPsPieces, 118, kNl);
    // Bit 31 set: the page stands upright on the paper; a page turned across it takes a
    // quarter turn more.
    const bool upright = setup_.printFlags & kOutputPortrait;
    const int32_t turns = int32_t(((setup_.deviceWord >> 6) & 3) + (upright ? 0 : 1)) % 4;
    prologPieces({1023});
    const bool flipX = setup_.printFlags & kPrintFlipX, flipY = setup_.printFlags & kPrintFlipY;
    if (negative || turns != 0 || flipX || flipY) {
        prologPieces({1008});
        ls(kPsPieces, 75);
        if (turns) psWriteInteger(turns * 90), ls(kPsProcedures, 8);
        ls(kPsPieces, 65, kNl);
        ls(kPsPieces, 76);
        if (turns) psWriteInteger(turns * 90), ls(kPsProcedures, 9);
        ls(kPsPieces, 65, kNl);
        ls(kPsPieces, 77);
        if (flipX) ls(kPsProcedures, 66, kBl);
        if (flipY) ls(kPsProcedures, 4, kBl);
        ls(kPsPieces, 65, kNl);
    }
    const Fixed width = Fixed((int64_t(setup_.paperWidth) * scale) >> 16);
    const Fixed height = Fixed((int64_t(setup_.paperHeight) * scale) >> 16);
    const bool noPageSize = setup_.deviceWord & kDeviceNoPageSize;
    if (noPageSize) {
        ls(kPsProcedures, 76, kNl);
    } else if (!psWritePageDeviceBlock(setup_.paperWidth, setup_.paperHeight)) {
        // Without the printer description's own request, the page-size request of the paper
        // as it lies (the page is turned on it, never the paper) in points, whatever the
        // scale the pages are drawn at.
        psWriteNumberPair(setup_.paperWidth, setup_.paperHeight, 3);
        ls(kPsProcedures, 77, kNl);
    }
    if (setup_.pageRectangle) {
        psWriteIntegerPair(setup_.pageRect[1], setup_.pageRect[0]);
        psWriteIntegerPair(setup_.pageRect[3], setup_.pageRect[2]);
    } else {
        psWriteIntegerPair(0, 0);
        // The frame of the page as it stands: across the paper when turned.
        if (upright) psWriteNumberPair(width, height, 3);
        else psWriteNumberPair(height, width, 3);
    }
    psWriteNumberPair(inverse, inverse, 3);
    ls(kPsProcedures, 51, kNl);
    if (upright) ls(kPsOperators, 21, kBl);
    else ls(kPsOperators, 40, kBl), ls(kPsOperators, 22, kBl);
    prologPieces({1002});
    if (flipX || flipY) {
        ls(kPsProcedures, 85, kNl);
        ls(kPsPieces, 114, kNl);
        if (flipX) ls(kPsPieces, 108, kNl);
        if (flipY) ls(kPsPieces, 109, kNl);
        ls(kPsPieces, 122, kNl);
    }
    if (!noPageSize) ls(kPsPieces, 131, kNl);
    if (negative && !noPageSize) ls(kPsPieces, 113, kBl), ls(kPsProcedures, 84, kNl);
    ls(kPsPieces, 146, kNl);
    psWriteInsertion(5);
    raise(kHookSetupBody);
    ls(kPsPieces, 46, kNl);
    ls(kPsProcedures, 11, kNl);
    raise(kHookSetupEnds);
    raise(kHookSetupDone);
    if ((setup_.jobNeeds & kJobNeedsRichBlack) && (setup_.printFlags & kPrintRichBlack)) ls(kPsPieces, 31, kNl);
    psWriteCString(b);
    ls(kPsPieces, 157, kBlBefore | kNl);
    if (!noPageSize) {
        psWriteCString(b);
        ls(kPsProcedures, 10, kBlBefore | kNl);
        ls(kPsPieces, 132, kNl);
        ls(kPsProcedures, 11, kNl);
    }
    ls(kPsLineParts, 25, kNl);
}

SheetOutput PostScriptJob::makeSheet(int16_t firstPage, int32_t pageCount, std::function<void()> beginDevicePage,
                                     std::function<void()> endDevicePage, const SheetEntries* entries) const {
    PrintSettings settings{};
    if (setup_.printSettings) settings = *setup_.printSettings;
    SheetSetup sheet = sheetSetupOf(settings, setup_.printFlags, setup_.paperWidth, setup_.paperHeight, setup_.scale);
    sheet.outputOptions = setup_.outputOptions;
    sheet.colourSpace = setup_.colourSpace;
    sheet.usesPageRectangle = setup_.pageRectangle;
    std::copy(std::begin(setup_.pageRect), std::end(setup_.pageRect), sheet.pageRect);
    sheet.placesSinglePage = setup_.encapsulated;
    // An EPS file holds one page: it is never cut into tiles.
    if (setup_.encapsulated) sheet.printFlags &= ~kSheetTilingMask;
    sheet.encapsulated = setup_.encapsulated;
    sheet.shortHeader = setup_.shortHeader;
    sheet.beginDevicePage = std::move(beginDevicePage);
    sheet.endDevicePage = std::move(endDevicePage);
    sheet.masterPages = setup_.masterPages;
    if (entries) {
        const SheetEntries range = *entries;
        sheet.drawPageItems = [this, range](SheetOutput& on, const FixedRect& placed, ProgressTracker* groups) {
            writeEntryItems(on, range, placed, groups);
        };
        sheet.pageGroups = 0;
        forEachEntryGroup(range, [&sheet](int32_t, const PageRef&, int32_t) { ++sheet.pageGroups; });
        return documentSheetOfPages(documentOfId(documentId_), sheet, entryPages(range), 1);
    }
    sheet.drawPageItems = [this, firstPage](SheetOutput& on, const FixedRect& placed, ProgressTracker* groups) {
        writePageItems(on, firstPage, placed, groups);
    };
    return documentSheet(documentOfId(documentId_), sheet, firstPage, pageCount);
}

std::vector<int16_t> PostScriptJob::sheetPageNumbers(int16_t firstPage, int32_t pageCount,
                                                     const SheetEntries* entries) const {
    if (entries) return entryPages(*entries);
    std::vector<int16_t> numbers;
    for (int32_t i = 0; i < pageCount; ++i) numbers.push_back(int16_t(firstPage + i));
    return numbers;
}

void PostScriptJob::listPageItems(SheetOutput& sheet, const std::vector<int16_t>& pageNumbers) const {
    // Each page's items go to the list of the spread that owns its chain, built once all
    // the sheet's pages are in.
    if (documentOfId(documentId_))
        for (int16_t number : pageNumbers) {
            SpreadRecord* spread = nullptr;
            locateJobPage(number, &spread);
            FixedRect area{};
            if (!spread) continue;
            if (setup_.sheetRect) sheet.addPageItems(spread, *setup_.sheetRect);
            else if (pageRectOfRef(&area, jobPageRef(number))) sheet.addPageItems(spread, area);
        }
    sheet.buildItemLists();
}

PageRef PostScriptJob::jobPageRef(int16_t pageNumber) const {
    PageRef ref;
    ref.documentId = documentId_;
    ref.page = pageNumber;
    ref.master = setup_.masterPages ? 1 : 0;
    ref.reserved = 0;
    return ref;
}

PageLocation PostScriptJob::locateJobPage(int16_t pageNumber, SpreadRecord** spread) const {
    *spread = nullptr;
    const PageRef ref = jobPageRef(pageNumber);
    PageLocation at{};
    if (locatePageRef(ref, &at)) *spread = spreadOfPageRef(ref, at);
    return at;
}

std::vector<int16_t> PostScriptJob::entryPages(const SheetEntries& entries) const {
    std::vector<int16_t> pages;
    const int32_t count = pageEntryCount(pageList_);
    for (int32_t i = std::max(0, entries.first); i <= entries.last && i < count; ++i) {
        PageRef ref;
        std::memcpy(&ref, *pageList_ + size_t(i) * sizeof ref, sizeof ref);
        pages.push_back(ref.page);
    }
    return pages;
}

int32_t PostScriptJob::entryOfPage(int16_t pageNumber) const {
    const int32_t count = pageEntryCount(pageList_);
    const int32_t start = entryCursor_ >= 0 && entryCursor_ < count ? entryCursor_ : 0;
    // From the cursor to the end, then from the start up to the cursor.
    for (int32_t n = 0; n < count; ++n) {
        const int32_t i = (start + n) % count;
        PageRef ref;
        std::memcpy(&ref, *pageList_ + size_t(i) * sizeof ref, sizeof ref);
        if (ref.page == pageNumber && (ref.master != 0) == setup_.masterPages) {
            entryCursor_ = i + 1 < count ? i + 1 : 0;
            return i;
        }
    }
    return -1;
}

void PostScriptJob::writePageItems(SheetOutput& sheet, int16_t pageNumber, const FixedRect& placed,
                                   ProgressTracker* groups) const {
    writeGroupItems(sheet, entryOfPage(pageNumber), pageNumber, placed, nullptr, groups);
}

void PostScriptJob::forEachEntryGroup(const SheetEntries& entries,
                                      const std::function<void(int32_t, const PageRef&, int32_t)>& fn) const {
    const int32_t count = pageEntryCount(pageList_);
    const bool spreads = setup_.printFlags & kPrintSpreadsAsSheets;
    for (int32_t i = std::max(0, entries.first); i <= entries.last && i < count && outputErrorWord() == 0;) {
        PageRef ref;
        std::memcpy(&ref, *pageList_ + size_t(i) * sizeof ref, sizeof ref);
        // The pages of a spread are drawn with its first: the group covers them all.
        const int32_t pages = spreads ? std::max(1, pagesInGroup(pageList_, i, false)) : 1;
        fn(i, ref, pages);
        i += pages;
    }
}

void PostScriptJob::writeEntryItems(SheetOutput& sheet, const SheetEntries& entries, const FixedRect& placed,
                                    ProgressTracker* groups) const {
    forEachEntryGroup(entries, [&](int32_t i, const PageRef& ref, int32_t pages) {
        FixedRect area{};
        if (pageRectOfRef(&area, ref))
            area.right = Fixed(std::min<int64_t>(kFixedMax, area.left + int64_t(pages) * (int64_t(area.right) - area.left)));
        // A group whose items were counted has moved the groups' count on as it ended.
        if (!writeGroupItems(sheet, i, ref.page, placed, &area, groups) && groups) groups->stepProgress();
    });
}

bool PostScriptJob::writeGroupItems(SheetOutput& sheet, int32_t entry, int16_t pageNumber, const FixedRect& placed,
                                    const FixedRect* groupArea, ProgressTracker* groups) const {
    DocumentRecord* record = documentOfId(documentId_);
    if (!record) return false;
    SpreadRecord* spread = nullptr;
    const PageLocation at = locateJobPage(pageNumber, &spread);
    const PageEntry* page = spread ? spreadPageEntry(*spread, at.position) : nullptr;
    if (!page) return false;
    DrawProcState& state = drawProcState();
    state.outputOptions = setup_.outputOptions;
    state.printFlags = setup_.printFlags;
    resetPageDrawState();
    PsColourState& colour = psColourState();
    colour.outputOptions = setup_.outputOptions;
    colour.printFlags = setup_.printFlags;
    colour.colourSpace = setup_.colourSpace;
    resetPsColourState();
    // The group's placing in the sheet's units, where the page's rectangle lies one point
    // in from the items' coordinates (the first page's top lies firstPageV down its spread):
    // a point p of the group lands at (p + offset) x scale, cut to B.
    SheetDrawBlock block;
    block.pageEntries = pageList_.ref();
    block.index = entry;
    block.offsetH = placed.left - kSheetPoint - page->leftEdge;
    block.offsetV = placed.top - kSheetPoint - record->rulerOrigins.firstPageV;
    block.clipA = block.clipB = offsetRect(placed, -block.offsetH, -block.offsetV);
    // The sheet's listed items that meet the group's pages; a group without one draws
    // nothing: no module hears of it.
    const FixedRect pageArea = setup_.sheetRect ? *setup_.sheetRect : offsetRect(block.clipA, -kSheetPoint, -kSheetPoint);
    std::vector<SheetDrawnItem> items = sheet.pageItemsMeeting(spread, groupArea ? *groupArea : pageArea);
    if (items.empty()) return false;
    raise(kHookPlaceGroup, &block);
    // The block is the group's sheet record: its device page places the items by it, each
    // a step of a count below the groups' when the sheet counts its progress.
    sheet.makeDrawingPass(spread, pageNumber, std::move(items), block)->drawDeviceSheetItems(groups);
    return groups != nullptr;
}

PostScriptSheet PostScriptJob::makePostScriptSheet(int16_t pageNumber, int32_t pageCount,
                                                  std::function<void()> beginDevicePage,
                                                  std::function<void()> endDevicePage,
                                                  const SheetEntries* entries) const {
    // The records of the sheet's own pages, each once.
    std::vector<const PageResourceRecord*> records;
    const JobPageResources* resources = setup_.pageResources;
    DocumentRecord* record = documentOfId(documentId_);
    const std::vector<int16_t> numbers = sheetPageNumbers(pageNumber, pageCount, entries);
    std::vector<const SpreadRecord*> spreads;
    for (int16_t number : numbers) {
        if (!record) break;
        SpreadRecord* spread = nullptr;
        const PageLocation at = locateJobPage(number, &spread);
        spreads.push_back(spread);
        if (!resources) continue;
        const PageResourceRecord* page = resources->recordOfPage(spread, int16_t(at.position));
        if (page && std::find(records.begin(), records.end(), page) == records.end()) records.push_back(page);
    }
    PostScriptSheet sheet(makeSheet(pageNumber, pageCount, std::move(beginDevicePage), std::move(endDevicePage), entries),
                          resources ? &resources->lists : nullptr, records);
    return sheet;
}

std::vector<int16_t> PostScriptJob::sheetPlates(int32_t firstEntry, int32_t lastEntry, int16_t pageNumber,
                                                int32_t pageCount, const SheetEntries* entries) const {
    PostScriptSheet sheet = makePostScriptSheet(pageNumber, pageCount, {}, {}, entries);
    SheetPlateJob job = setup_.sheetPlates;
    job.printFlags = setup_.printFlags;
    job.pageEntries = pageList_;
    job.firstEntry = firstEntry;
    job.lastEntry = lastEntry;
    sheet.collectSheetPlates(job);
    return sheet.plates();
}

void PostScriptJob::writePage(int32_t* ordinal, int16_t pageNumber, int32_t pageCount,
                              std::function<void()> beginDevicePage, std::function<void()> endDevicePage,
                              const std::vector<int16_t>* plates, const SheetEntries* entries,
                              ProgressTracker* progress) {
    // The sheet knows the colours its pages use: its page set-up writes their screens.
    PostScriptSheet sheet =
        makePostScriptSheet(pageNumber, pageCount, std::move(beginDevicePage), std::move(endDevicePage), entries);
    // Only a sheet that is drawn lists its items (and modules hear of the lists): the sheets
    // made to count the job's sections or choose its plates list none.
    listPageItems(sheet, sheetPageNumbers(pageNumber, pageCount, entries));
    // A separated sheet: its tiles on each plate in turn, the plate the current one while
    // its items are written.
    if (plates || !setup_.plates.empty()) sheet.setPlateList(plates ? *plates : setup_.plates);
    sheet.runSheet(progress, ordinal);
    sectionsWritten_ = *ordinal;
}

void PostScriptJob::writePageList(const std::vector<int16_t>* plates) {
    const int32_t count = pageEntryCount(pageList_);
    int32_t ordinal = 0;
    // An EPS file is one page: the pages of its spread side by side on one sheet.
    const int32_t perSheet = setup_.encapsulated ? std::max(count, 1) : 1;
    for (int32_t i = 0; i < count && outputErrorWord() == 0; i += perSheet) {
        PageRef ref;
        std::memcpy(&ref, *pageList_ + size_t(i) * sizeof ref, sizeof ref);
        writePage(&ordinal, ref.page, perSheet, {}, {}, plates);
    }
    if (setup_.encapsulated && setup_.epsPassEnd) setup_.epsPassEnd();
}

void PostScriptJob::writePlatePages(int16_t plate) {
    // Each sheet is run separated on the one plate, as a separated print's sheets are: the
    // plate hook may skip or change it, and the plate before the sheet comes back after it.
    const std::vector<int16_t> plates{plate};
    writePageList(&plates);
}

void PostScriptJob::writeDocumentTrailer() {
    raise(kHookTrailer);
    psWriteInsertion(8);
    if (!setup_.shortHeader) {
        if (PsStream* stream = currentPsStream(); stream && outputErrorWord() == 0) {
            std::string trailer = "%%Trailer\n";
            if (setup_.pagesAtEnd) trailer += "%%Pages: " + decimal(sectionsWritten_) + "\n";
            trailer += "end\n%%EOF\n";
            stream->append(trailer.data(), trailer.size());
        }
    }
    flushCurrentPsStream();
}

int32_t PostScriptJob::endPostScriptDocument(bool keep) {
    // The fonts made for the job's pages are not another job's.
    psJobResources().keepFontProgramsForJob(false);
    try {
        if (keep && setup_.outputKind == 3 && !setup_.encapsulated) writeDocumentTrailer();
        if (setup_.documentEnding) setup_.documentEnding(keep);
        if (PsStream* stream = currentPsStream()) stream->close(keep);
    } catch (...) {
        raiseActivity(false);
        popPsStream();
        throw;
    }
    raiseActivity(false);
    return popPsStream();
}

namespace {

constexpr int32_t kUnitPrintJob = 0x50524A42;  // 'PRJB'
// A module cancelled the print before anything was written.
constexpr int32_t kCancelledByModule = 252;
constexpr int32_t kNoCurrentDocument = 82;
constexpr int32_t kFileNotConfirmed = 1263;
constexpr int32_t kFileNotMade = 1221;
constexpr int32_t kDocumentNotStarted = 1400;
constexpr int32_t kDeviceNotMade = 1582, kNoSuchDevice = 63;
constexpr int32_t kPageNotOpened = 1874;
constexpr int32_t kTooManySections = 1875;
constexpr int32_t kPaperTooLong = 1876;

struct PrintTarget {
    std::string path;
    PrintDevice* device = nullptr;
    int16_t copies = 1;
    uint32_t printFlags = 0;
    uint32_t outputOptions = 0;  // colour output and its model, with the settings' own
    std::vector<PageRangeEntry> ranges;  // none: all pages
    bool withoutInterface = false;       // no user to answer the job's questions
};
PrintTarget gTarget;
PrintSetUpRunner gSetUpRunner = nullptr;
PrintToFileAsker gFileAsker = nullptr;
// Put after the document's title to make the name a print to file offers.
constexpr const char* kPrintFileSuffix = ".ps";


// The print kind's job: the document's print settings copied, its target and choices
// taken from what the print set-up gave for it.
class PrintJob : public KindJob {
public:
    explicit PrintJob(const OutputJobRequest& request) : documentId_(request.documentId), target_(gTarget) {
        readSettings();
        setup.printSettings = &settings_;
        // The document's printer record, when it has one, gives the job its pages, copies,
        // scale, orientation and collation; without one the printer's defaults take the
        // job's own.
        DocumentRecord* record = documentOfId(documentId_);
        const PrintRecordHolder* held = record && record->printerRecord.record ? &record->printerRecord : nullptr;
        connection_ = std::make_unique<PrinterConnection>(held, target_.device);
        if (held) readPrinterRecord();
        else applyToPrinterRecord();
        pageSetUp_ = connection_->pageSetUp();
        // The file of the request the job is made for is where its PostScript goes.
        if (request.outputFile) outputFileSlot = request.outputFile;
        if (std::string file = outputFilePath(); !file.empty()) target_.path = std::move(file);
        // A job given its target needs no dialog; one without asks the print dialog.
        if (!gSetUpRunner || !target_.path.empty() || target_.device) flags |= kJobNoSetUpDialog;
        if (target_.withoutInterface) flags |= kJobWithoutInterface;
    }
    // What the print dialog chose: its settings (which it also stored into the document),
    // the target, the copies and the pages.
    void takeChoices(PrintCommandJob& choices) {
        settings_ = *choices.settings();
        target_.path = choices.outputPath;
        target_.device = choices.outputPath.empty() ? choices.targetDevice : nullptr;
        // A printer of the system chosen in the dialog is opened for the job, which owns it.
        if (choices.outputPath.empty() && !choices.targetDevice) openDevice(choices.printer().name);
        target_.copies = choices.copies > 0 ? choices.copies : 1;
        target_.printFlags = settings_.outputFlags;
        target_.ranges = choices.pageRanges();
        prepare();
        // The dialog keeps the document's printer record in step with what it chose: a
        // printer of the system is named in it.
        if (printer_) connection_->selectPrinterNamed(choices.printer().name, printer_.get());
        else connection_->setDevice(target_.device);
        applyToPrinterRecord();
        pageSetUp_ = connection_->pageSetUp();
        if (DocumentRecord* record = documentOfId(documentId_)) connection_->storeInDocument(*record);
    }
    // The system's printer of the name, opened for the job as its target; the
    // print-to-file printer has none. OutputError 6 / 1582 when it cannot be opened (63: the
    // system has no printer at all, or none of that name any more).
    void openDevice(const std::string& name) {
        if (name == kPrintToFilePrinter) return;
        std::unique_ptr<PrintDevice> opened = openPrinter(name);
        if (!opened) throw OutputError(kOutputCancelledOrFailed, kUnitPrintJob, kDeviceNotMade, kNoSuchDevice);
        printer_ = std::move(opened);
        target_.device = printer_.get();
    }
    // Lets the printer the job opened go, at the job's end.
    void closeDevice() {
        if (!printer_) return;
        if (target_.device == printer_.get()) target_.device = nullptr;
        printer_.reset();
    }
    PrinterConnection* printerConnection() override { return connection_.get(); }
    // The job takes the record's values.
    void readPrinterRecord() override {
        const PrinterRecordValues own = recordValues();
        PrinterRecordValues values = own;
        connection_->readInto(values, (flags & kJobWithoutInterface) != 0 || target_.withoutInterface);
        settings_.outputFlags = values.settingsFlags;
        target_.printFlags = values.printFlags;
        settings_.inverseScale = values.scale;
        target_.copies = values.copies;
        pageSetUp_ = values.pageSetUp;
        std::copy(values.pageRect, values.pageRect + 4, pageRect_);
        std::copy(values.paperRect, values.paperRect + 4, paperRect_);
        // Without ranges of its own the job prints the record's pages; ranges of its own
        // give way when the record names other first and last pages.
        const int16_t first = values.firstPage, last = values.lastPage;
        const bool allPages = first == 1 && last == kPrintRecordAllPages;
        if (target_.ranges.empty() ? !allPages : (first != own.firstPage && last != own.lastPage)) {
            target_.ranges.clear();
            if (!allPages) target_.ranges.push_back(PageRangeEntry{first, last});
        }
        prepare();
    }
    // The record takes the job's values (a scale it cannot hold stays the record's own).
    void applyToPrinterRecord() { connection_->applyFrom(recordValues()); }
    const PrintSettings* settings() const override { return &settings_; }
    // The target's colour output joins the settings' flags.
    uint32_t outputOptionWord() const override { return KindJob::outputOptionWord() | target_.outputOptions; }
    OutputDeviceRecord* jobDevice() override { return &device_; }
    // A printer that takes no PostScript is drawn on (the plain pass), with no fonts to send.
    bool isPostScriptOutput() override { return outputToFile() || (pageSetUp_.flags & kPageSetUpPostScript) != 0; }
    // The PostScript goes into a file: one was chosen, or the printer's port is a file port
    // (as without a printer), which asks for one.
    bool outputToFile() const { return !target_.path.empty() || (pageSetUp_.flags & kPageSetUpFilePort) != 0; }
    // What the page set-up took from the printer: its resolution, page size and paper.
    const PrinterPageSetUp& pageSetUp() const { return pageSetUp_; }
    // The job's file, asked for with the print-to-file dialog (the document's title and
    // ".ps" offered): ApiError 1263 with 32,767 when the user did not confirm one, or
    // there is no dialog to ask.
    void printToFileDialog() {
        std::string chosen;
        if (!gFileAsker || !gFileAsker(printToFileName(documentId_), &chosen) || chosen.empty()) {
            ErrorInfo info;
            info.set(kFileNotConfirmed, __FILE__, __LINE__, nullptr);
            info.value = kOutputUserStop;
            throw ApiError(info);
        }
        // The chosen file becomes the output file of the job's request too.
        FileSpec file;
        if (const OSErr err = FileSpecFromPath(chosen.c_str(), &file); err != noErr) {
            ErrorInfo info;
            info.set(kFileNotMade, __FILE__, __LINE__, nullptr);
            info.value = err;
            throw ApiError(info);
        }
        setOutputFile(&file);
        target_.path = chosen;
    }
    // The printer the PostScript goes through: none when it goes into a file.
    PrintDevice* outputDevice() const { return outputToFile() ? nullptr : target_.device; }
    // The PostScript reaches a printer in its pass-through packets (a printer drawn on
    // gets no PostScript).
    bool usesPassThrough() { return outputDevice() && isPostScriptOutput(); }
    // The printer's driver writes the header of what it prints; a file, even one a
    // printer's file port asked for, gets the whole header.
    bool usesShortHeader() const { return outputDevice() != nullptr; }
    // Once the document's header waits in the stream: the file is opened (asked for first
    // when none was chosen), or the printed document is begun and the stream bound to the
    // printer.
    void openOutput() {
        PsStream* stream = currentPsStream();
        if (!stream) return;
        if (usesPassThrough()) {
            beginPrintedDocument();
            stream->openPrinter(outputDevice());
            return;
        }
        if (target_.path.empty()) printToFileDialog();
        stream->open(target_.path);
    }
    // OutputError 6 / 1400 with the printer's answer when it did not start the document.
    void beginPrintedDocument() {
        const int32_t result = beginPrintJob();
        if (result < 0) throw OutputError(kOutputCancelledOrFailed, kUnitPrintJob, kDocumentNotStarted, result);
    }
    // Starts the printed document under the document's title, unless a module takes its
    // start over (hook 299): the printer's answer, negative when it refused.
    int32_t beginPrintJob() {
        documentStarted_ = false;
        outputAbortByte() = 0;
        String title;
        if (DocumentRecord* record = documentOfId(documentId_)) documentDisplayTitle(*record, title);
        const PrintedDocumentStart start = startPrintedDocument(*outputDevice(), std::string(title.view()), "");
        documentStarted_ = start.started;
        return start.result;
    }
    // Each tile of a sheet is a page of the printer: OutputError 6 / 1874 with the
    // printer's answer when it opens none.
    void beginDevicePage() {
        PrintDevice* device = outputDevice();
        if (!device) return;
        if (const int32_t result = device->startPage(); result <= 0)
            throw OutputError(kOutputCancelledOrFailed, kUnitPrintJob, kPageNotOpened, result);
    }
    void endDevicePage() {
        PrintDevice* device = outputDevice();
        if (!device) return;
        flushCurrentPsStream();
        device->endPage();
    }
    // A document the job started is ended only when whole and neither cancelled nor
    // stopped: ending it hands it to the printer. A printer that does not take the ended
    // document has printed nothing: reported as the failed close of the output (628).
    void endPrintedDocument(bool whole) {
        PrintDevice* device = outputDevice();
        const bool started = std::exchange(documentStarted_, false);
        if (!device || !started || !whole || outputAborted() || outputErrorWord() != 0) return;
        endPrintedDocumentOn(*device);
    }
    // After the trailer: a printed document is ended (the file is closed with the stream).
    void closeOutput(bool whole) {
        if (outputDevice()) endPrintedDocument(whole);
    }
    // The job's target around the PostScript document: opened once the header is written,
    // closed after the trailer.
    void bindOutput(PostScriptJobSetup& document) {
        document.shortHeader = usesShortHeader();
        document.documentBegun = [this] { openOutput(); };
        document.documentEnding = [this](bool whole) { closeOutput(whole); };
    }
    // Cancel in the progress dialog: the writer writes nothing more and the page loop stops
    // at its next sheet, so the printed document is never ended.
    static void cancelOutput() {
        outputErrorWord() = kPostScriptCancelled;
        outputAbortByte() = 1;
    }
    static bool outputAborted() { return outputErrorWord() == kPostScriptCancelled; }
    ~PrintJob() override {
        closeDevice();
        sheetBuilder_.reset();
        HandleDisposeClear(&sheetList_);
        clearOpiJobState();
        clearPsColourJob();
        HandleDisposeClear(&device_.paperSizes);
        HandleDisposeClear(&device_.resolutions);
        HandleDisposeClear(&device_.extra);
        HandleDisposeClear(&device_.spotScreens);
    }
    // A job whose settings name a printer description of the table prints with it: its
    // paper sizes and page-size requests, its insertions and its screens. One the table
    // does not hold (the print dialog warned of it) prints as without a description.
    void start() override {
        KindJob::start();
        // Once output has begun the job's printer record is no longer replaced.
        connection_->holder().locked = 1;
        uint16_t position = 0;
        const std::string name(settings_.printerDescriptionName,
                               strnlen(settings_.printerDescriptionName, sizeof settings_.printerDescriptionName));
        if (!name.empty() && findDescriptionByName(name.c_str(), &position) &&
            preparePrinterDescription(settings_.printerDescriptionName, settings_, device_)) {
            setup.printerData = currentPrinterData();
            setup.device = &device_;
        }
        // The plates of the document's spot colours; the modules give each plate its
        // setting and hear of the job's plates.
        if (const DocumentRecord* record = documentOfId(documentId_))
            psColourPlates(kPlateListSpots | kPlateListModel, colourTableOfDocument(record->documentIndex),
                           kPrintKindCode, &device_);
        setup.spotScreens = device_.spotScreens;
        // Modules map their clip paths onto the job's paper.
        IntRect paper{};
        if (describedPaper(&paper)) opiJobState().paper = paper;
        plateScreenTable().askModuleSettings();
        plateScreenTable().reportPlates();
    }
    // The plates a separated job writes each sheet on.
    std::vector<int16_t> separatedPlates() { return ::separatedPlates(&device_, &settings_, plates); }
    // What a separated sheet's plate choice reads of the job: its plates and screens, the
    // model of its colour space and the plates its colours mark.
    SheetPlateJob sheetPlateJob() {
        const ColourUsageTable marked = plates;
        const DocumentRecord* record = documentOfId(documentId_);
        ColourTable* colours = record ? colourTableOfDocument(record->documentIndex) : nullptr;
        return sheetPlateJobOf(&device_, &settings_, kPrintKindCode, colours, [marked](int16_t colour) {
            return marked && (handleTableEntry(marked, colour) & kPlateMark) != 0;
        });
    }
    // The chosen paper of the description (none without one, or with custom paper).
    bool describedPaper(IntRect* paper) const {
        return setup.device && describedPaperSize(device_, settings_, paper);
    }
    void prepare() override {
        HandleDisposeClear(&pageReferences);
        // A module may give the job its pages; else they are the document's, in the ranges.
        pageReferences = modulePageList(documentId_);
        if (!pageReferences) {
            pageReferences = buildPageEntries(documentId_, 1, kAllPagesLast, false);
            if (!target_.ranges.empty()) keepRanges();
        }
        filterPageEntries(pageReferences, target_.printFlags);
        validatePageList(pageReferences, nullptr);
    }
    int32_t documentId() const { return documentId_; }
    const PrintTarget& target() const { return target_; }
    // The print flags the job prints with: the choices', but the marks, the tiling and the
    // orientation (bit 31 set: upright, as the print dialog and the page layout panes store
    // it) are the print settings' own, whatever the choices say.
    uint32_t printFlags() const {
        constexpr uint32_t kSheetFlags = kSheetMarksMask | kSheetTilingMask | kSheetAbsoluteOverlap | kOutputPortrait;
        return (target_.printFlags & ~kSheetFlags) | (settings_.outputFlags & kSheetFlags);
    }
    // The page geometry the job prints with: the scale that fits the widest spread on the
    // paper when fit to paper is on, then, on custom paper of automatic length, the paper
    // length of the largest listed page at that scale.
    void applyPageSettings() {
        DocumentRecord* record = documentOfId(documentId_);
        if (!record) return;
        const SheetDocument document = sheetDocumentOf(record);
        const uint32_t flags = printFlags();
        const OutputDeviceRecord* device = setup.device ? &device_ : nullptr;
        if (flags & kOutputFitToPaper) {
            const Fixed fitted =
                fittedScaleOf(document, device, settings_, flags, pageSetUp_.pageKnown ? pageSetUp_.pageSize : nullptr);
            if (fitted > 0) settings_.inverseScale = fitted;
        }
        // Only a description that takes custom paper feeds a roll whose length the job
        // chooses; without one the job's paper is the printer's.
        paperLength_ = 0;
        const int16_t paperSizeId = settings_.paperSizeId;
        const bool customPaper = device && (device_.stateFlags & kDeviceCustomPaper);
        if (!customPaper || paperSizeId != 0 || !(settings_.extraFlags & kExtraAutomaticPaperLength)) {
            storePaperRectangles();
            return;
        }
        PageExtentRequest extent;
        extent.pageWidth = document.pageWidth, extent.pageHeight = document.pageHeight;
        extent.spreadPages = listedSpreadPages(document);
        extent.printFlags = flags;
        const Fixed inverseScale = settings_.inverseScale;
        extent.scale = inverseScale > 0 ? inverseScale : kFixedOne;
        pageOutsets(extent.scale, flags, pageMarkMargin(settings_), extent.outsets);
        extent.paperWidth = settings_.customPaperWidth;
        extent.lengthLimit = setup.device ? device_.maxPaperLength : 0;
        const int64_t length = largestPageExtent(extent);
        // A length the paper's Fixed cannot hold is the user's to mend, never a cut paper.
        if (length > kFixedMax) throw OutputError(kOutputCannotBuild, kUnitPrintJob, kPaperTooLong, 0);
        paperLength_ = Fixed(length);
        storePaperRectangles();
    }
    // The paper and page rectangles of a description's paper, at the job's orientation and
    // scale, become the job's and the page rectangle its printer record's; without a
    // description the record keeps its own.
    void storePaperRectangles() {
        if (!setup.device || !isPostScriptOutput()) return;
        PaperRectanglesRequest request;
        request.described = true;
        request.customPaper = settings_.paperSizeId == 0 && (device_.stateFlags & kDeviceCustomPaper);
        if (!request.customPaper && !lookUpPaperSize(sheetDeviceOf(&device_), settings_.paperSizeId, &request.paper, &request.page))
            return;
        request.customWidth = settings_.customPaperWidth;
        request.customLength = paperLength_ > 0 ? paperLength_ : Fixed(settings_.customPaperLength);
        request.upright = (printFlags() & kOutputPortrait) != 0;
        request.scale = settings_.inverseScale > 0 ? Fixed(settings_.inverseScale) : kFixedOne;
        // A module's clip shape sizes the page it clips; an empty shape has inverted bounds
        // and sizes nothing.
        if (setup.clipShape && HandleSize(setup.clipShape) >= kShapeHeaderSize) {
            shapeBounds(setup.clipShape, &request.clipBounds);
            request.clipped = request.clipBounds.right >= request.clipBounds.left &&
                              request.clipBounds.bottom >= request.clipBounds.top;
        }
        int16_t paper[4], page[4];
        FixedPoint move{};
        if (!computePaperRectangles(request, paper, page, &move)) return;
        if (move.h || move.v) offsetShape(setup.clipShape, move.h, move.v);
        std::copy(paper, paper + 4, paperRect_);
        std::copy(page, page + 4, pageRect_);
        connection_->holder().setPageRect(page[0], page[1], page[2], page[3]);
    }
    // The paper length of custom paper of automatic length; 0 otherwise.
    Fixed paperLength() const { return paperLength_; }
    // The job's paper in points from (0, 0), as it lies before the page is turned on it:
    // the description's paper size, the custom paper (of the job's length when automatic),
    // or without a description the paper the printer feeds. False when none is known.
    bool paperRectangle(FixedRect* paper) const {
        IntRect described{};
        Fixed width = 0, height = 0;
        if (describedPaper(&described)) {
            width = Fixed(int32_t(described.right - described.left) << 16);
            height = Fixed(int32_t(described.bottom - described.top) << 16);
        } else if (settings_.customPaperWidth > 0 && paperLength_ > 0) {
            width = settings_.customPaperWidth, height = paperLength_;
        } else if (settings_.customPaperWidth > 0 && settings_.customPaperLength > 0) {
            width = settings_.customPaperWidth, height = settings_.customPaperLength;
        } else if (pageSetUp_.pageKnown) {
            const int16_t* r = pageSetUp_.paperRect;
            width = Fixed((int32_t(r[3]) - r[1]) << 16), height = Fixed((int32_t(r[2]) - r[0]) << 16);
        } else {
            return false;
        }
        *paper = FixedRect{0, 0, height, width};
        return true;
    }
    // Several pages to a sheet: the builder lays the page groups out on the job's paper at
    // its scale (known once the job has started) and gives the sheet list, which is then
    // checked with the page list. Nothing otherwise.
    void layOutReducedPages(const PostScriptJobSetup& sheet) {
        sheetBuilder_.reset();
        HandleDisposeClear(&sheetList_);
        if (!(sheet.printFlags & kOutputThumbnails)) return;
        const int64_t width = (int64_t(sheet.paperWidth) + 0x8000) >> 16, height = (int64_t(sheet.paperHeight) + 0x8000) >> 16;
        // The paper's whole points are 16-bit: a larger paper is refused, never cut.
        if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX)
            throw OutputError(kOutputNotAccepted, kUnitSheetBuilder, kSheetPageWithoutSize, 0);
        SheetBuilderSetup builder;
        builder.paper = IntRect{0, 0, int16_t(width), int16_t(height)};
        builder.pageRect = builder.paper;
        builder.scale = sheet.scale;
        builder.printFlags = sheet.printFlags;
        sheetBuilder_ = std::make_unique<SheetBuilder>(builder);
        sheetList_ = sheetBuilder_->buildSheets(pageReferences);
        validatePageList(pageReferences, sheetList_);
    }
    Handle sheetList() const { return sheetList_; }

    // Hook 765: a set of the print kind lays its settings over the job's, which is then
    // worked out again; a set of another kind changes nothing. Answers 0.
    int32_t handleSettingsHook(void* block) override {
        const auto* set = block ? ObjectFromRefAs<OutputSettingsDocument>(static_cast<OutputSettingsHookBlock*>(block)->settings) : nullptr;
        if (!set || settingsTypeCode(*set) != kPrintKindCode) return 0;
        PrintFormSettingsObject form;
        form.settings = settings_;
        form.loadFromSet(nullptr, set);
        settings_ = form.settings;
        disposeScreenPresets(setup);
        prepare();
        return 0;
    }

private:
    // The print form of the document (the EPS form begins with a print form of its own,
    // which is not what prints).
    void readSettings() {
        const DocumentRecord* record = documentOfId(documentId_);
        if (!record) throw OutputError(kOutputCannotBuild, kUnitPrintJob, kNoCurrentDocument, 0);
        if (record->outputSettings && HandleSize(record->outputSettings) >= int32_t(sizeof settings_))
            std::memcpy(&settings_, *record->outputSettings, sizeof settings_);
    }
    // Keeps the entries of the pages the ranges name, in the ranges' order.
    void keepRanges() {
        const int32_t count = pageEntryCount(pageReferences);
        std::vector<PageRef> all(static_cast<size_t>(count));
        std::vector<PageRef> kept;
        if (count > 0) std::memcpy(all.data(), *pageReferences, all.size() * sizeof(PageRef));
        // A range typed last page first ("3-1") names the same pages as "1-3".
        for (const PageRangeEntry& range : target_.ranges) {
            const int16_t first = range.first, last = range.last;
            const int16_t low = first < last ? first : last, high = first < last ? last : first;
            for (const PageRef& ref : all)
                if (ref.page >= low && ref.page <= high) kept.push_back(ref);
        }
        HandleSetSize(pageReferences, int32_t(kept.size() * sizeof(PageRef)));
        if (!kept.empty()) std::memcpy(*pageReferences, kept.data(), kept.size() * sizeof(PageRef));
    }

    // The most pages of a document spread that the page list names.
    int32_t listedSpreadPages(const SheetDocument& document) const {
        int32_t most = 1;
        const int32_t count = pageEntryCount(pageReferences);
        for (int32_t i = 0; i < count; ++i) {
            PageRef ref;
            std::memcpy(&ref, *pageReferences + size_t(i) * sizeof ref, sizeof ref);
            PageLocation at{};
            if (ref.documentId != documentId_ || ref.master || !locatePageRef(ref, &at)) continue;
            if (at.spread >= 1 && size_t(at.spread) <= document.spreadPages.size())
                most = std::max<int32_t>(most, document.spreadPages[size_t(at.spread) - 1]);
        }
        return most;
    }

    // The job's values as the printer record keeps them: the pages are the lowest and
    // highest of its ranges.
    PrinterRecordValues recordValues() const {
        PrinterRecordValues values;
        values.settingsFlags = settings_.outputFlags;
        values.printFlags = target_.printFlags;
        values.scale = settings_.inverseScale > 0 ? Fixed(settings_.inverseScale) : kFixedOne;
        values.copies = target_.copies;
        for (size_t i = 0; i < target_.ranges.size(); ++i) {
            const PageRangeEntry& range = target_.ranges[i];
            const int16_t low = std::min(range.first, range.last), high = std::max(range.first, range.last);
            values.firstPage = i == 0 ? low : std::min(values.firstPage, low);
            values.lastPage = i == 0 ? high : std::max(values.lastPage, high);
        }
        std::copy(pageRect_, pageRect_ + 4, values.pageRect);
        std::copy(paperRect_, paperRect_ + 4, values.paperRect);
        return values;
    }

    int32_t documentId_;
    // The printer the job opened (the connection and the target point to it).
    std::unique_ptr<PrintDevice> printer_;
    PrintTarget target_;
    std::unique_ptr<PrinterConnection> connection_;
    // The job started the printed document (a module that took its start over ends it).
    bool documentStarted_ = false;
    int16_t pageRect_[4] = {}, paperRect_[4] = {};
    PrinterPageSetUp pageSetUp_;
    PrintSettings settings_{};
    OutputDeviceRecord device_;
    Fixed paperLength_ = 0;
    std::unique_ptr<SheetBuilder> sheetBuilder_;
    Handle sheetList_;
};

}  // namespace

void takePageResources(PostScriptJobSetup& setup, const JobPageResources* resources) {
    if (!resources) return;
    // A separated job that uses a colour full on all four plates needs the rich-black piece.
    if (resources->allPlatesColour && runningJobWritesSeparations()) setup.jobNeeds |= kJobNeedsRichBlack;
    setup.jobNeeds |= resources->jobNeeds;
    setup.colourIds = &resources->lists.colourIds();
    setup.colourUsage = resources->jobUsageFlags;
    setup.pageResources = resources;
}

namespace {

PostScriptJobSetup setupOf(const PrintJob& job) {
    PostScriptJobSetup setup;
    const PrintSettings& settings = *job.settings();
    setup.printFlags = job.printFlags();
    setup.colourSpace = kPrintKindCode;
    const Fixed inverseScale = settings.inverseScale;
    setup.scale = inverseScale > 0 ? inverseScale : kFixedOne;
    // The colour bits of the settings' first word, and its colour-name lists (bit 15).
    setup.outputOptions = (settings.generalFlags & (kOptionsColourBits | kPsSpotPlateOutput)) | job.target().outputOptions;
    FixedRect paper{};
    if (job.paperRectangle(&paper)) setup.paperWidth = paper.right, setup.paperHeight = paper.bottom;
    takePageResources(setup, job.pageResources.get());
    setup.shortHeader = job.usesShortHeader();
    return setup;
}

// The page loop of a print job on a printer not driven with PostScript: each sheet once
// per copy, in order, drawn on the printer.
void writeDevicePrintJob(KindJob& kindJob, ProgressTracker* progress) {
    auto* job = dynamic_cast<PrintJob*>(&kindJob);
    if (!job || !job->target().device) return;
    askModulesToCancelOutput(kUnitPrintJob, kCancelledByModule);
    job->applyPageSettings();
    const PostScriptJobSetup setup = setupOf(*job);
    const std::vector<SheetRun> sheets = sheetOrder(job->pageReferences, nullptr, setup.printFlags, job->target().copies);
    DevicePrintJob deviceJob;
    deviceJob.documentId = job->documentId();
    deviceJob.pageList = job->pageReferences;
    deviceJob.printFlags = setup.printFlags;
    // A printer drawn on prints in colour as far as it can: a colour printer in colour, a
    // printer of black alone in grey.
    const bool colourPrinter = job->pageSetUp().flags & kPageSetUpColourPrinter;
    deviceJob.outputOptions = (setup.outputOptions & ~kOptionsColourOutput) | (colourPrinter ? kOptionsColourOutput : 0);
    deviceJob.scale = setup.scale;
    deviceJob.paperWidth = setup.paperWidth, deviceJob.paperHeight = setup.paperHeight;
    deviceJob.resolution = job->pageSetUp().resolution;
    deviceJob.printSettings = job->settings();
    deviceJob.progress = progress;
    if (FixedRect clip; job->sheetRectFromClip(&clip)) deviceJob.sheetRect = clip;
    String title;
    if (DocumentRecord* record = documentOfId(job->documentId())) documentDisplayTitle(*record, title);
    deviceJob.title = std::string(title.view());
    writeDeviceSheets(deviceJob, *job->target().device, sheets);
}

// The page loop of a print job: each sheet once per copy, in order, to the job's target.
void writePrintJob(KindJob& kindJob, ProgressTracker* progress) {
    auto* job = dynamic_cast<PrintJob*>(&kindJob);
    if (!job) return;
    const PrintTarget& target = job->target();
    askModulesToCancelOutput(kUnitPrintJob, kCancelledByModule);
    job->applyPageSettings();
    PostScriptJobSetup setup = setupOf(*job);
    setup.printFlags = queryPictureOutputMode(setup.printFlags);
    const bool separated = setup.printFlags & kPrintSeparations;
    if (separated) setup.plates = job->separatedPlates(), setup.sheetPlates = job->sheetPlateJob();
    // A plate a module skips as it is written is not a section the header can count.
    setup.pagesAtEnd = separated && countHookHandlers(kHookSheetPlate) > 0;
    job->layOutReducedPages(setup);
    const Handle sheetList = job->sheetList();
    const std::vector<SheetRun> sheets = sheetOrder(job->pageReferences, sheetList, setup.printFlags, target.copies);
    // A sheet of reduced pages is one page's size, its groups placed on it.
    auto entriesOf = [sheetList](const SheetRun& sheet, SheetEntries* entries) -> const SheetEntries* {
        if (!sheetList) return nullptr;
        *entries = SheetEntries{sheet.first, sheet.last};
        return entries;
    };
    setup.printSettings = job->settings();
    job->bindOutput(setup);
    // A module's clip shape, as the page's set-up left it, may be the sheets' rectangle.
    if (FixedRect clip; job->sheetRectFromClip(&clip)) setup.sheetRect = clip;
    PostScriptJob document(job->documentId(), job->pageReferences, setup);
    // The header counts every tile of every sheet; a count the header cannot hold stops the job.
    // A separated sheet prints on the plates its pages use, chosen once for the count and
    // the output alike.
    int64_t sections = 0;
    std::vector<std::vector<int16_t>> sheetPlates(sheets.size());
    for (size_t n = 0; n < sheets.size(); ++n) {
        const SheetRun& sheet = sheets[n];
        PageRef first;
        std::memcpy(&first, *job->pageReferences + size_t(sheet.first) * sizeof first, sizeof first);
        SheetEntries range;
        const SheetEntries* entries = entriesOf(sheet, &range);
        const int32_t pages = entries ? 1 : sheet.last - sheet.first + 1;
        if (separated) sheetPlates[n] = document.sheetPlates(sheet.first, sheet.last, first.page, pages, entries);
        SheetOutput counted = document.makeSheet(first.page, pages, {}, {}, entries);
        if (separated) counted.setPlateList(sheetPlates[n]);
        sections += int64_t(counted.countOutputSheets());
        if (sections > INT32_MAX) throw OutputError(kOutputCannotBuild, kUnitPrintJob, kTooManySections, 0);
    }
    document.setPageSections(int32_t(sections));
    // A print into a file without one chosen (no printer, or a printer's file port) asks
    // for it before any byte is written.
    if (!job->outputDevice() && target.path.empty()) job->printToFileDialog();
    // The job's file or printed document is opened once the header is written.
    document.beginPostScriptDocument();
    try {
        // Below the job's own counter, one that takes a step for each sheet printed (each
        // copy of a sheet counts), its stage on the display.
        std::unique_ptr<ProgressTracker> sheetCounter;
        if (progress && !sheets.empty() && sheets.size() <= INT32_MAX) {
            sheetCounter = std::make_unique<ProgressTracker>(progress, uint32_t(sheets.size()));
            showPassStage(programListString(kOutputTitleList, separated ? kSeparatedSheetsStage : kSheetsStage));
        }
        // Each tile of a sheet is a page of the printer.
        std::function<void()> beginDevicePage, endDevicePage;
        if (job->usesPassThrough()) {
            beginDevicePage = [job] { job->beginDevicePage(); };
            endDevicePage = [job] { job->endDevicePage(); };
        }
        int32_t ordinal = 0;
        for (size_t n = 0; n < sheets.size(); ++n) {
            const SheetRun& sheet = sheets[n];
            if (outputErrorWord() != 0) break;
            PageRef first;
            std::memcpy(&first, *job->pageReferences + size_t(sheet.first) * sizeof first, sizeof first);
            SheetEntries range;
            const SheetEntries* entries = entriesOf(sheet, &range);
            document.writePage(&ordinal, first.page, entries ? 1 : sheet.last - sheet.first + 1, beginDevicePage,
                               endDevicePage, separated ? &sheetPlates[n] : nullptr, entries, sheetCounter.get());
        }
    } catch (...) {
        // A printed document that failed is not ended: ending it hands it to the printer.
        document.endPostScriptDocument(false);
        throw;
    }
    // Only a whole document is ended; a cancelled one is left unended like a failed one. The
    // error word says which it was: a failed write is no stop the user chose.
    const int16_t stopped = outputErrorWord();
    document.endPostScriptDocument(stopped == 0);
    if (stopped != 0) throw OutputError(kOutputCancelledOrFailed, kUnitPrintJob, kPageLoopStopped, stopped);
}

}  // namespace

void setPrintToFileTarget(const std::string& path) { gTarget.path = path; }
void setPrintTargetDevice(PrintDevice* device) { gTarget.device = device; }
void setPrintJobChoices(int16_t copies, uint32_t printFlags) {
    gTarget.copies = copies;
    gTarget.printFlags = printFlags;
}

void setPrintSetUpRunner(PrintSetUpRunner runner) { gSetUpRunner = runner; }
PrintToFileAsker setPrintToFileAsker(PrintToFileAsker asker) { return std::exchange(gFileAsker, asker); }
std::string printToFileName(int32_t documentId) {
    String title;
    if (DocumentRecord* record = documentOfId(documentId)) documentDisplayTitle(*record, title);
    return std::string(title.view()) + kPrintFileSuffix;
}
PrintSetUpRunner installedPrintSetUpRunner() { return gSetUpRunner; }

void installPostScriptJobParts() {
    setPostScriptColourWriter(psSetColour);
    // Cancel in the progress dialog stops a print, whichever pass writes it.
    setPrintCodeCalls({PrintJob::cancelOutput, PrintJob::outputAborted});
    OutputJobParts parts;
    parts.setUp = [](uint32_t kindCode, KindJob& kindJob) {
        if (isEpsJob(kindJob)) return setUpEpsJob(kindJob);
        auto* job = dynamic_cast<PrintJob*>(&kindJob);
        if (kindCode != kPrintKindCode || !job || !gSetUpRunner) return true;
        PrintCommandJob choices(job->documentId());
        if (!gSetUpRunner(choices)) return false;
        job->takeChoices(choices);
        return true;
    };
    parts.makeJob = [](uint32_t kindCode, const OutputJobRequest& request) -> std::unique_ptr<KindJob> {
        if (kindCode == kEpsKindCode) return makeEpsJob(request);
        if (kindCode != kPrintKindCode) return nullptr;
        return std::make_unique<PrintJob>(request);
    };
    parts.postScriptPass = [](KindJob& job, ProgressTracker* progress) {
        if (isEpsJob(job)) writeEpsJob(job);
        else writePrintJob(job, progress);
    };
    parts.plainPass = writeDevicePrintJob;
    setOutputJobParts(std::move(parts));
}

int32_t printDocumentToFile(int32_t documentId, const std::string& path) {
    const PrintTarget saved = gTarget;
    gTarget.path = path;
    // A file printed from the command line has no user to answer a warning.
    gTarget.withoutInterface = true;
    // A PostScript file is printed in composite colour, as the RGB colours the items are
    // drawn with (the table's CMYK of a drawn RGB colour is not the colour's own CMYK).
    gTarget.outputOptions = kOptionsColourOutput | kOptionsRgb;
    OutputRequest request(kPrintKindCode);
    const int32_t result = runOutputKind(documentId, request);
    gTarget = saved;
    return result;
}
