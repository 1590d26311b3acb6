// The PostScript code's print job: the job object of the print kind, which chooses and
// orders its pages, opens its target (a printer or a PostScript file) and writes the
// document through the writer: the header, prolog and setup, one page section per sheet
// and copy, and the trailer. installPostScriptJobParts makes it the kind's job at output
// start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "document/document_pages.h"
#include "output/output_kinds.h"
#include "output/postscript_sheet.h"
#include "output/print_settings.h"
#include "output/ps_colour.h"
#include "output/sheet_output.h"
#include "toolbox/types.h"

struct PageRef;

class DocumentRecord;
class PrintDevice;
class SpreadRecord;
struct JobPageResources;

// What the prolog and setup read of the job, as its set-up gives it.
struct PostScriptJobSetup {
    int32_t outputKind = 3;      // 3: PostScript with prolog and setup sections
    bool shortHeader = false;    // the printer's driver writes the header
    bool pageRectangle = false;  // the page frame is the page rectangle in whole points
    int16_t pageRect[4] = {};    // top, left, bottom, right
    uint32_t outputOptions = 0;
    uint32_t printFlags = 0;
    // The job's output colour space (0 none): plates are separated in it while the current
    // space is the display's.
    uint32_t colourSpace = 0;
    // A separated job's plates (colour ids, in order): each sheet is written once on each.
    std::vector<int16_t> plates;
    uint32_t thirdOptions = 0;   // bits 22-24: the tiling piece
    Fixed scale = 0x10000;       // document size per printed size
    Fixed paperWidth = 612 << 16, paperHeight = 792 << 16;
    uint32_t deviceWord = 0;     // bit 0 no page-size request; bits 6-7 extra quarter turns
    uint8_t compatibility = 0;   // bit 1: the compatible picture piece
    uint32_t jobNeeds = 0;       // bit 7: rich black or pictures that need it
    int32_t pageSections = -1;   // the page sections the job writes; -1: one per page entry
    // Modules may skip plates as they are written (hook 48): the header defers its count of
    // page sections to the trailer, which gives the sections written.
    bool pagesAtEnd = false;
    // An EPS file: its job writes the sections that open and end each pass.
    bool encapsulated = false;
    // The page list names master pages (an EPS file of the master page a view shows).
    bool masterPages = false;
    std::function<void()> epsPrologue, epsPassEnd;
    // What the job's own target does around the document: documentBegun once the header,
    // prolog and setup wait in the stream (a print opens its file or printer there),
    // documentEnding after the trailer, told whether the document is whole (a print ends
    // its printed document there). None: nothing.
    std::function<void()> documentBegun;
    std::function<void(bool whole)> documentEnding;
    std::string leadingBytes;        // written before the header (an EPS file's DOS header)
    const PrintSettings* printSettings = nullptr;  // marks and tiling; none: the defaults
    // What the pre-scan found the pages use: the header names their inks (none: no names).
    const std::vector<int16_t>* colourIds = nullptr;
    uint32_t colourUsage = 0;
    // The pre-scan's records, from which a separated sheet learns the plates it uses, and
    // what its plate choice reads of the job (printFlags of a job that separates).
    const JobPageResources* pageResources = nullptr;
    SheetPlateJob sheetPlates;
    // The sheet's rectangle in its spread when a module's clip shape gives it: the items of
    // each sheet are those within it. None: each page's own rectangle.
    std::optional<FixedRect> sheetRect;
};
// What the pre-scan of a job's pages gives its set-up: the rich-black piece for a separated
// job with a colour full on all four plates, and the colours the header names.
void takePageResources(PostScriptJobSetup& setup, const JobPageResources* resources);
// Bits of the set-up words that the prolog and setup read.
// outputOptions bit 0 asks for colour output (without it everything prints in grey); bit 12
// writes the colours as CMYK, bit 13 as RGB; bit 14 converts document colours for the job's
// output colour space, in its model (CMYK, RGB or Lab).
constexpr uint32_t kOptionsColourOutput = 1u << 0, kOptionsCmyk = 1u << 12, kOptionsRgb = 1u << 13;
constexpr uint32_t kOptionsColourManaged = 1u << 14;
// What a job takes of the print settings' first word: the colour output and its model, and
// (with colour management) whether modules give colours their spaces.
constexpr uint32_t kOptionsColourBits =
    kOptionsColourOutput | kOptionsCmyk | kOptionsRgb | kOptionsColourManaged | kOptionsColourByIndex;
// With kPsSpotPlateOutput (bit 15) the setup holds the colour-name lists; bit 16 gives
// them the other of their two forms.
constexpr uint32_t kOptionsColourNamesAlternate = 1u << 16;
constexpr uint32_t kPrintMarksMask = kSheetMarksMask, kPrintTiles = 1u << 18, kPrintFlipX = 1u << 19, kPrintFlipY = 1u << 20;
constexpr uint32_t kPrintNegative = 1u << 21, kPrintRichBlack = 1u << 28;
constexpr uint32_t kDeviceNoPageSize = 1u << 0;
constexpr uint32_t kJobNeedsRichBlack = 1u << 7;

// Hook 156: PostScript is being written (byte 12 is 1 from a document's begin to its end).
constexpr int16_t kHookOutputActivity = 156;
struct OutputActivityBlock {
    uint32_t words[3] = {};
    uint8_t writing = 0;
    uint8_t spare[3] = {};
};
static_assert(sizeof(OutputActivityBlock) == 16);
const OutputActivityBlock& outputActivityBlock();

// A sheet of reduced pages: the page list's entries first to last, each group placed on
// the sheet by the hook of its drawing.
struct SheetEntries {
    int32_t first = 0, last = -1;
};

// The document begin and end and the page sections of one PostScript document.
class PostScriptJob {
public:
    PostScriptJob(int32_t documentId, Handle pageList, const PostScriptJobSetup& setup)
        : documentId_(documentId), pageList_(pageList), setup_(setup) {}
    // Pushes the job's stream and writes the header, prolog and setup (output kind 3).
    void beginPostScriptDocument();
    // One sheet: pageCount pages from pageNumber (a spread's side by side), written as a
    // page section per tile, each numbered from *ordinal on.
    // The sheet of pageCount pages from pageNumber, each of its tiles a page section; a
    // printer's page begins and ends around each section through the two calls when given.
    // The items of the page (and the pages beside it on its spread), placed on the sheet.
    void writePageItems(SheetOutput& sheet, int16_t pageNumber, const FixedRect& placed,
                        ProgressTracker* groups = nullptr) const;
    // One page group's items (the entry's page, and with its spread the pages beside it):
    // placed by hook 683 from the sheet's placing of the page, hook 155 after them; a group
    // none of whose items meets its pages raises neither. groupArea: the group's pages in spread coordinates (none: the placed rectangle's).
    // The sheet makes the group's drawing pass; its items are counted below groups when
    // given. Whether they were (the count moved groups on as it ended).
    bool writeGroupItems(SheetOutput& sheet, int32_t entry, int16_t pageNumber, const FixedRect& placed,
                         const FixedRect* groupArea = nullptr, ProgressTracker* groups = nullptr) const;
    // The groups of the entries, each placed by hook 683.
    // groups, when given, takes a step as each group is drawn.
    void writeEntryItems(SheetOutput& sheet, const SheetEntries& entries, const FixedRect& placed,
                         ProgressTracker* groups = nullptr) const;
    // With plates given, the sheet is written on each of them (none: nothing written).
    // Below a progress counter the sheet counts its page sections, and a separated one
    // shows each plate's name as the stage's detail.
    void writePage(int32_t* ordinal, int16_t pageNumber, int32_t pageCount = 1,
                   std::function<void()> beginDevicePage = {}, std::function<void()> endDevicePage = {},
                   const std::vector<int16_t>* plates = nullptr, const SheetEntries* entries = nullptr,
                   ProgressTracker* progress = nullptr);
    // The plates of a separated sheet of pageCount pages from pageNumber, the page list's
    // entries first to last: those its pages use (its PostScriptSheet's collectSheetPlates).
    std::vector<int16_t> sheetPlates(int32_t firstEntry, int32_t lastEntry, int16_t pageNumber,
                                     int32_t pageCount, const SheetEntries* entries = nullptr) const;
    // The sheet of those pages with what they use, from the pre-scan's records of them.
    PostScriptSheet makePostScriptSheet(int16_t pageNumber, int32_t pageCount, std::function<void()> beginDevicePage = {},
                                        std::function<void()> endDevicePage = {},
                                        const SheetEntries* entries = nullptr) const;
    // The sheet of those pages, and how many page sections each sheet of the job writes.
    // With entries, a sheet of reduced pages: one page's size, its groups drawn on it.
    SheetOutput makeSheet(int16_t firstPage, int32_t pageCount, std::function<void()> beginDevicePage = {},
                          std::function<void()> endDevicePage = {}, const SheetEntries* entries = nullptr) const;
    // The sheet's pages' items listed by the spreads that own them (a sheet that is drawn).
    void listPageItems(SheetOutput& sheet, const std::vector<int16_t>& pageNumbers) const;
    // The page numbers of a sheet of pageCount pages from firstPage, or of the entries.
    std::vector<int16_t> sheetPageNumbers(int16_t firstPage, int32_t pageCount, const SheetEntries* entries) const;
    void setPageSections(int32_t sections) { setup_.pageSections = sections; }
    // A page section for each entry of the page list, in order (until the writer stops);
    // an EPS file's trailer then follows, short of the end of file that its kind writes.
    // With plates given, each sheet is separated on those plates.
    void writePageList(const std::vector<int16_t>* plates = nullptr);
    // The pages of the page list again, each sheet separated on the one plate (a DCS
    // plate's pass).
    void writePlatePages(int16_t plate);
    uint32_t printFlags() const { return setup_.printFlags; }
    void setPrintFlags(uint32_t flags) { setup_.printFlags = flags; }
    uint32_t outputOptions() const { return setup_.outputOptions; }
    void setOutputOptions(uint32_t options) { setup_.outputOptions = options; }
    // The trailer (output kind 3); the stream is then closed, kept when the job went
    // well, and popped. The streams left.
    int32_t endPostScriptDocument(bool keep);
    const std::string& pageRangeText() const { return pageRangeText_; }
    void writePageRangeComment();

private:
    void buildPageRangeText();
    // The page numbers of the entries.
    std::vector<int16_t> entryPages(const SheetEntries& entries) const;
    // The document entry of the page, -1 when the list has none. The search starts after
    // the entry found last and wraps round: pages asked for in the list's order are found
    // in one pass over it, and a page listed twice gives its entries in turn.
    int32_t entryOfPage(int16_t pageNumber) const;
    // Each page group of the entries in order: its first entry, its reference and its pages
    // (a spread's with spreads as sheets, else one), until the writer stops.
    void forEachEntryGroup(const SheetEntries& entries,
                           const std::function<void(int32_t, const PageRef&, int32_t)>& fn) const;
    // Where the page of the job's page set lies (a master page when the list names master
    // pages), and its spread (none when it has none).
    PageLocation locateJobPage(int16_t pageNumber, SpreadRecord** spread) const;
    PageRef jobPageRef(int16_t pageNumber) const;
    // The header (the short one when the printer's driver writes its own), prolog and setup.
    void writeDocumentPreamble();
    void writeShortHeader();
    void writeHeaderComments();
    void writeDocumentProlog();
    void writeDocumentSetup();
    // The job's colours by name: every process colour and the listed spot plates, then the
    // listed plates that print (within the setup, with the colour-name option).
    void writeColourNameLists();
    void writeDocumentTrailer();

    int32_t documentId_;
    Handle pageList_;
    PostScriptJobSetup setup_;
    std::string pageRangeText_;
    mutable int32_t entryCursor_ = 0;
    int32_t sectionsWritten_ = 0;
};

// The program's procedure-set name: the base, the second part when asked, the version
// text with blanks after the first character made underscores, and with version the
// separator and the version number.
std::string procSetName(bool withSecondPart, bool withVersion);
// The same name as a String, for the callers that compare or pass texts in that form.
class String;
void procSetNameString(String* out, bool withSecondPart, bool withVersion);

// Where the next print job goes: a PostScript file (print to file) or a printer; neither,
// and the job has no target (ApiError 1263 as the print-to-file dialog not confirmed).
void setPrintToFileTarget(const std::string& path);
void setPrintTargetDevice(PrintDevice* device);
// Copies and the print flags the next print job takes (the print dialog's answers).
void setPrintJobChoices(int16_t copies, uint32_t printFlags);

// The print dialog that sets up a print job that was given no target: it edits the job
// and answers true to print, after committing the job. Installed by the interface; without
// it a job without a target fails as an unconfirmed print to file.
class PrintCommandJob;
using PrintSetUpRunner = bool (*)(PrintCommandJob& job);
void setPrintSetUpRunner(PrintSetUpRunner runner);
PrintSetUpRunner installedPrintSetUpRunner();

// The print-to-file dialog: asks where the PostScript of a print without a file goes (no
// printer, or a printer whose port is a file port), offering the default name; true with
// the chosen path when the user confirmed. Installed by the interface; without it such a
// print fails as the dialog left unconfirmed. Answers the asker installed before.
using PrintToFileAsker = bool (*)(const std::string& defaultName, std::string* path);
PrintToFileAsker setPrintToFileAsker(PrintToFileAsker asker);
// The name a print to file offers: the document's display title and ".ps".
std::string printToFileName(int32_t documentId);

// Makes the print kind's job the PostScript code's print job and its pass the PostScript
// page loop (output start-up calls it).
void installPostScriptJobParts();

// Prints the layout in composite RGB colour to a PostScript file through the print kind,
// asking nothing (no user answers it): 0, or the job's error.
int32_t printDocumentToFile(int32_t documentId, const std::string& path);
