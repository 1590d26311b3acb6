// The ruler guides of a spread drawn on a canvas in spread points, as the layout view
// shows them: each page's guides across its page, the pasteboard's across the spread.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutView;
class RenderCanvas;
class SpreadRecord;

// The colour of ruler guides where the preferences give none (components 0 to 255).
struct GuideColour {
    double red = 0, green = 153, blue = 230;
};
// Hooks 335 and 336: raised before and after the guides of each list are drawn, while
// either has handlers, with a private copy of the list; a handler of hook 335 that clears
// the list word keeps that list's guides from being drawn.
constexpr int16_t kHookBeforeRulerGuides = 335, kHookAfterRulerGuides = 336;
#pragma pack(push, 1)
struct RulerGuidesDrawBlock {
    uint32_t zero[2];
    int32_t marker;  // -1
    uint32_t list;   // object reference of the copy
};
#pragma pack(pop)
static_assert(sizeof(RulerGuidesDrawBlock) == 16);
// Draws every guide that shows at the view scale: not hidden (flag 0x08), and not made
// for a larger scale than it (Shift); a width code of 3 to 7 draws that many points,
// others one point (at least a device pixel), each moved back by the pixels of its flag
// bits 6 and 7.
void drawSpreadRulerGuides(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread,
                           Fixed viewScale);
// Whether the view shows the guides of the spread's pages: not for the scrap document's
// spreads, and only for the kind of spread it shows (master spreads while it shows
// master pages, document spreads otherwise).
bool spreadPagesShownIn(const LayoutView& view, const DocumentRecord& document, const ItemObject* spread);
// The document's baseline grid over the spread: lines across the whole spread, the first
// the grid's start below the top of its pages, then one every increment to the spread's
// bottom. Nothing for an increment of 0 or less.
void drawBaselineGrid(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread,
                      Fixed viewScale);
// The mark of a master page shown as such, at its top-left corner: a chain whole when the
// master page has an automatic text box, broken when it has none.
void drawMasterPageMark(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread,
                        int16_t index, Fixed viewScale);
// What the view shows of a spread's guides by its flags, for a spread of the kind it shows:
// the baseline grid (kViewBaselineGrid) and then the guides (kViewGuidesShown).
void drawViewSpreadGuides(RenderCanvas& canvas, DocumentRecord& document, const SpreadRecord& spread,
                          const LayoutView& view, bool noMargins);
// Everything the view's guides show of a spread: each page's margin and column guides
// (margins left out with noMargins), then the ruler guides.
void drawSpreadGuides(RenderCanvas& canvas, DocumentRecord& document, const SpreadRecord& spread, Fixed viewScale,
                      bool noMargins);
