// What happens at the end of a full text box with no next box: whether automatic page
// insertion lets the text go on, where the mark of an overflowing end goes, and the
// growing of auto-fitting boxes. The driver calls the entries of box_ends.h; the rules
// themselves are here as functions of their inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/document_index.h"
#include "toolbox/types.h"
#include "undo/undo_stack.h"

class ColumnGeometry;
class ItemObject;

// Automatic page insertion modes of a document: after the box's page, at the end of its
// section, at the end of the document.
enum : uint8_t {
    kInsertPagesNever = 0,
    kInsertPagesAfterBoxPage = 1,
    kInsertPagesAtSectionEnd = 2,
    kInsertPagesAtDocumentEnd = 3,
};
constexpr int32_t kMaximumDocumentPages = 2000;
constexpr int16_t kLinkTool = 30, kUnlinkTool = 31;
constexpr int32_t kReservedDocumentSlot = 25;
// Master pages up to this number hold no automatic text box to continue in.
constexpr int16_t kHighestPlainMaster = 2;

// One document page as page insertion sees it.
struct InsertionPage {
    int16_t spreadPages = 1;       // pages of the page's spread
    bool startsSection = false;
    int16_t masterPage = 0;        // the master page it uses
    bool masterHasAutomaticBox = false;
    bool endsSpread = true;        // the last page of its spread
};

// What the document and the box say about automatic page insertion.
struct PageInsertionFacts {
    bool documentInserts = false;  // the document's automatic page insertion flag
    uint8_t mode = kInsertPagesNever;
    int16_t currentTool = 0;
    bool boxOnMasterPage = false;
    int32_t documentSlot = 0;
    int32_t boxFirstPosition = 0;
    bool anchored = false;         // the box, or a group it lies in, is anchored
    bool lineShape = false;
    bool automaticChain = false;   // the box or one before it is an automatic text box
    bool facingPages = false;
    int32_t boxPage = 0;           // index into pages
    std::vector<InsertionPage> pages;  // the document pages
};

// Whether insertion may be tried for a box whose text reached positionReached.
bool pageInsertionAllowed(const PageInsertionFacts& facts, int32_t positionReached);
// The index of the page after which pages are added, or -1 when the mode finds none or a
// spread on the way does not allow it.
int32_t insertionPageIndex(const PageInsertionFacts& facts);
// The master page whose pages are inserted (stored in the document), or 0 for none: then
// the box overflows.
int16_t masterPageToInsert(const PageInsertionFacts& facts, int32_t positionReached);

// Where the facts come from: the document layer installs the query; without one no page
// is ever inserted.
using PageInsertionQuery = bool (*)(const ItemObject* box, PageInsertionFacts* out);
void setPageInsertionQuery(PageInsertionQuery query);
// The document takes the master page to insert pages of.
using MasterPageStore = void (*)(const ItemObject* box, int16_t masterPage);
void setMasterPageStore(MasterPageStore store);

// The page after which the driver last decided to add pages (a page number from 1), 0
// before any decision.
extern int16_t overflowPageNumber;

// The mode pages are added in for overflowing text: 140; in a layout with facing pages
// 204, or 136 when the page after `afterPage` ends a spread of at most two pages and
// the layout.
constexpr int16_t kOverflowInsertPlain = 140, kOverflowInsertFacing = 204, kOverflowInsertAtEnd = 136;
constexpr int16_t kOverflowInsertForBox = 256;
int16_t overflowInsertionMode(const PageInsertionFacts& facts, int32_t afterPage);

// The page code's part of page insertion, installed by the document layer: whether the
// box's layout may take `count` more pages, and the insertion itself (count pages after
// page afterPage, in the mode, for the box: the new page's automatic text box goes on
// the box's chain). Without them no page is added.
struct OverflowPageInserter {
    bool (*canInsertPages)(const ItemObject* box, int32_t count) = nullptr;
    bool (*insertPagesForText)(ItemObject* box, int32_t afterPage, int32_t count, int16_t mode) = nullptr;
};
void setOverflowPageInserter(const OverflowPageInserter& inserter);

// The undo action that holds the pages one composition adds, opened (inside an
// UndoNestingSuspender) at its first page and closed when the scope ends: the job keeps
// it while it runs, so that one undo takes all of them away.
// The action is opened and closed with the box's document current, so that it goes to
// that document's history whichever document is current around the job.
class OverflowUndoScope {
public:
    explicit OverflowUndoScope(DocumentIndex documentIndex);
    ~OverflowUndoScope();
    OverflowUndoScope(const OverflowUndoScope&) = delete;
    OverflowUndoScope& operator=(const OverflowUndoScope&) = delete;
    // False inside a group that records outside an open action: pages added there could
    // not be undone, so none are.
    bool records() const { return suspend_.suspended(); }

private:
    DocumentIndex documentIndex_;
    UndoNestingSuspender suspend_;
};

// Adds one page after overflowPageNumber for the box whose text the driver decided goes
// on: true when a page was added. Never while drawing for output, nor while undo or redo
// runs or the box's history can redo with no action open (the composition an undo causes
// must not make the step again), nor inside a group that records with no action open
// (the page could not be undone). The page is
// recorded in *undo (made at the first page), or in an action of its own without one.
bool insertPagesForOverflow(ItemObject* box, std::unique_ptr<OverflowUndoScope>* undo = nullptr);

// The overflow mark's place: tried in each column once, from the current one to the
// last and then back from the one before it, with lines of 8, 4, 2 and 1 point.
constexpr Fixed kOverflowTrialHeight = 8 * kFixedOne;
constexpr Fixed kOverflowLeastHalvedHeight = 2 * kFixedOne;
class OverflowPlaceProbe {
public:
    virtual ~OverflowPlaceProbe() = default;
    // Whether a line of `height` fits in the column from `top` down; *foundTop gets the
    // top of the place.
    virtual bool fits(int16_t column, Fixed top, Fixed height, Fixed* foundTop) = 0;
};
struct OverflowPlace {
    bool found = false;
    int16_t column = 0;
    Fixed top = 0, height = 0;
};
// The edges of column `column` of the box's text area, held within the 16.16 range (a
// damaged box's pitch may pass it).
struct ColumnEdges {
    Fixed left = 0, right = 0;
};
ColumnEdges columnEdgesOf(const ColumnGeometry& geometry, int16_t column);

// startTop: where the search starts in the current column; columnTop: in the others.
OverflowPlace findOverflowPlace(OverflowPlaceProbe& probe, int16_t currentColumn, int16_t columnCount,
                                Fixed startTop, Fixed columnTop);

// Auto-fitting: modes 1 width, 2 height, 3 both.
struct AutoFitGrowth {
    bool grew = false;
    Fixed width = 0, height = 0;
};
struct AutoFitLines {
    Fixed lastBottom = 0;     // of the last text line
    Fixed widestRight = 0;    // the largest right edge of a text line
    Fixed columnLeft = 0;
};
struct AutoFitInsets {
    Fixed top = 0, left = 0, bottom = 0, right = 0;
};
AutoFitGrowth autoFitGrowth(int16_t mode, Fixed width, Fixed height, const AutoFitLines& lines,
                            const AutoFitInsets& insets);
// Hook 35 is raised for a grown box when a trigger kind asks for it.
constexpr int16_t kHookAutoFit = 35;
constexpr int16_t kAutoFitKindGrown = 2;
constexpr int16_t kAutoFitTriggerResize = 3;
bool autoFitRaisesHook(const int16_t triggers[2], bool hiddenView);
