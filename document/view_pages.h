// Which page a layout view shows and where: the page under its scroll position, a page
// located in the page set the view shows, and the switch between the layout's document
// pages and one master page, which keeps the document-page position for the way back.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document_pages.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;

// The status byte's page-number bit (without it there are no page numbers to report)
// and the bit a switch of page sets clears.
constexpr uint8_t kStatusPageNumbers = 0x40;
constexpr uint8_t kStatusPageSetBit = 0x02;

// locatePage on the view's document in the page set the view shows.
PageLocation* locatePageInView(const LayoutView& view, PageLocation* out, int32_t page, bool documentFlag);
// The spread under the scroll position: the master page's while one is shown, else the
// document spread of the row (the last for a row past them); null when there is none.
SpreadRecord* spreadAtScroll(const LayoutView& view);
// The page under the scroll position: the row's spread (the master's while one is shown),
// then its first page whose left edge is not left of the horizontal scroll (else its
// last). 0 without page numbers or without such a spread.
int16_t pageNumberAtScroll(const LayoutView& view);
// The page's index among all pages, masters first.
int16_t absolutePageAtScroll(const LayoutView& view);
// The numbers of the pages, over the document spreads in order, that use the master
// spread; empty when none does.
std::vector<int16_t> pagesUsingMaster(const DocumentRecord& record, int32_t master);
// Hooks 543 and 544, raised around carrying a master spread's changes to its pages when a
// view leaves it: the document, the pages (an object reference to count numbers, i16
// each, lent for the call; 0 when there are none) and the master spread's number.
constexpr int16_t kHookMasterChangesBefore = 543, kHookMasterChangesAfter = 544;
#define MASTER_CHANGES_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)       \
    FIELD(documentId, 8, uint32_t, swap)        \
    FIELD(pages, 12, uint32_t, swap)            \
    FIELD(count, 16, int16_t, swap)             \
    FIELD(master, 18, int16_t, swap)            \
    FIELD(last, 20, uint32_t, swap)
GALLEY_RECORD(MasterChangesHookBlock, 24, MASTER_CHANGES_HOOK_BLOCK_FIELDS)

// Shows master page m (1-based), or the document pages again for 0; answers 0, or the
// non-zero code of leaving the master page (checkMasterTextChains, the view staying on
// the master; redraw also reports it). Never marks the document changed.
int16_t showMasterPage(LayoutView& view, int32_t m, bool redraw);
// Sends a view that shows a master page back to the document pages without the check of
// checkMasterTextChains: for a master that is being taken away, which no view may keep
// showing.
void leaveMasterUnchecked(LayoutView& view);

// Why a master spread cannot be left: 48, an automatic text box or a text chain crosses
// from one page to another (the item: the box on the other page); 49, a group's members
// lie on more than one page (the item: the outermost group of the last such group). An
// item's page is the one its middle lies on.
constexpr int16_t kMasterChainCrossesPages = 48, kMasterGroupCrossesPages = 49;
struct MasterSpreadCheck {
    int16_t error = 0;
    ItemObject* item = nullptr;
};
MasterSpreadCheck findMasterCrossing(const DocumentRecord& record, int32_t master);
// The check of the master spread the view shows before it is left: on a crossing the
// item tool is chosen for a group, the item becomes the view's current one and is
// scrolled into view, the message of the error is shown when report is set, and the
// error answered; 0 when nothing crosses (nothing changes).
int16_t checkMasterTextChains(LayoutView& view, bool report);

// What showing a master page asks of the window layer: the zoom (with its scroll anchor)
// and the scroll to a page (a negative number: a page of the master set shown). The view
// layer installs them (shell/interface_seams.cpp); without them the scale is set alone
// and a master page is shown from the top-left corner.
struct ViewScrollSeams {
    int32_t (*scrollViewToRect)(LayoutView& view, Fixed scale, int32_t mode, const IntRect* rect) = nullptr;
    int16_t (*scrollViewToPage)(LayoutView& view, int32_t page) = nullptr;
    // Scrolls an item that lies outside the visible area into view.
    void (*revealItem)(LayoutView& view, ItemObject* item) = nullptr;
    // Chooses the item tool (tool 0) where the tools allow it.
    void (*chooseItemTool)(LayoutView& view) = nullptr;
};
void setViewScrollSeams(const ViewScrollSeams& seams);
const ViewScrollSeams& viewScrollSeams();
