// Copy and paste of items through the scrap document (the reserved document index 25)
// and step-and-repeat duplication. Copying puts a copy of the item on a spread of the
// scrap document, which it empties first; pasting copies a scrap item (or any item) onto
// a spread of the current document at a point; duplicating makes a number of copies,
// each offset from the one before by the duplicate offsets. Every operation is one undo
// step in its target document (none in the scrap document). Window thread only.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class SpreadRecord;

// The program-wide offsets of each duplicate from the one before (modules may change
// them through hook 95), the top-left an item had before it was copied to the scrap (a
// paste in place puts it back there) and the point where a paste without one goes.
struct DuplicateOffset {
    Fixed h = 0x120000;  // 18 points
    Fixed v = 0x120000;
};
extern DuplicateOffset duplicateOffset;
extern FixedPoint scrapOrigin;
extern FixedPoint defaultPastePoint;

enum : int16_t {
    kHookCopyToScrapVeto = 915,
    kHookCopyingToScrap = 94,
    kHookCopiedToScrap = 442,
    kHookPasteItem = 713,
    kHookDuplicateVeto = 916,
    kHookDuplicateOffsets = 95,
    kHookDuplicateConstrained = 88,
    kHookDuplicateKind5 = 127,
    kHookDuplicateCopy = 441,
    kHookDuplicateDone = 89,
};

// The spread of the document by its number, 1 for the first; null for none.
SpreadRecord* spreadOfDocument(int32_t documentId, int32_t spreadNumber);
// The first top-level item of the spread; null for none.
ItemObject* firstTopLevelItem(const SpreadRecord* spread);

// Add-on slot 1320: replaces what the spread of the target document holds by a copy of
// the item. 5 for source id -1, 6 for target id -1, 4 when there is no item (from the
// scrap, its spread 1's first item is taken) or it is not of the source document, 7 when
// the target has no such spread, 12 for a veto (hook 915) or a failed copy. A copy into
// the scrap document stands with its top-left at (0, 0); scrapOrigin keeps where it was.
int32_t copyItemToScrap(ItemObject* item, int32_t sourceDocumentId, int32_t targetDocumentId, int32_t spreadNumber);

// Copies the item (null: the first top-level item of the source spread) onto the target
// spread, in front, as one undo step: with inPlace at its own top-left (scrapOrigin for
// an item of the scrap), else at the point (defaultPastePoint when null). Hook 713 may
// veto (nothing is left then) or replace the copy. With select the copy becomes the
// current item. Given the view that shows the target, a plain paste from the scrap (no
// point, not in place) is centred on the spread, or on the part of it the view shows.
// The copy, or null.
ItemObject* pasteItemOntoSpread(DocumentIndex sourceIndex, int32_t sourceSpreadNumber, ItemObject* item,
                                SpreadRecord* target, const FixedPoint* point, bool inPlace, bool select,
                                const LayoutView* view = nullptr);

// The top-left that centres a source rectangle on a reference rectangle.
FixedPoint centredPastePosition(const FixedRect& source, const FixedRect& reference);
// Where a paste into a partly visible reference goes: the source centred on the visible
// part (within the reference); while that misses the reference, the search goes back
// towards the centred place in halving steps down to half a point.
FixedPoint searchPastePosition(const FixedRect& source, const FixedRect& reference, const FixedRect& visible);

// The messages of a copy larger than the spread it is pasted onto: from another document,
// from the scrap.
constexpr int32_t kMessageCopyLargerThanSpread = 33;
constexpr int32_t kMessagePasteLargerThanSpread = 34;

// Pastes onto the spread under the view's scroll position (the master page's while the
// view shows one), as pasteItemOntoSpread does; null without a view or such a spread, and
// null with message 33 or 34 for a copy wider or taller than the spread.
ItemObject* pasteItemIntoView(DocumentIndex sourceIndex, int32_t sourceSpreadNumber, ItemObject* item, bool select,
                              LayoutView* view, const FixedPoint* point, bool inPlace);

// Add-on slots 1321 and 1322: pastes into the current document's view (onto its first
// spread when the document has no view). 4 for id -1 or an id that names no open
// document; 5 for a spread number that names no spread; 6 for an item that does not
// exist there, a flagged group of the current document or no item on the spread; 12 when
// the paste fails.
int32_t pasteFromDocument(int32_t documentId, int32_t spreadNumber, ItemObject* item, const FixedPoint* point);

// Add-on slot 2850: anchors a copy of the scrap's first item in the current text box at
// its text selection, as one undo step. 4 when the document is not the scrap, 5 for a
// mode other than 1, 12 when the current item is no text box or the item may not be
// anchored there (anchorRefusal), 13 when the box's text is locked.
int32_t pasteScrapIntoTextBox(int32_t documentId, int32_t mode);

// Step and repeat: count copies (0 tries one), each offset by duplicateOffset from the
// one before and standing in front of it; the last becomes the current item. 0; 12 for a
// veto (hooks 916, 127), for a line whose count is not 0 to 65,535 (hook 127's count
// word), or when no copy was made; 13 when its document is locked. A
// member of a constrained group stands for its group.
int32_t duplicateItem(ItemObject* item, int32_t count);
// The copies of duplicateItem; the last copy, or null when none was made.
ItemObject* duplicateRepeat(ItemObject* item, int32_t count);
