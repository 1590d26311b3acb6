// The ruler guides of a spread drawn on a canvas in spread points, as the layout view
// shows them: each page's guides across its page, the pasteboard's across the spread.
// Window thread only.
#pragma once

#include "toolbox/types.h"

class DocumentRecord;
class RenderCanvas;
class SpreadRecord;

// The colour of ruler guides where the preferences give none (components 0 to 255).
struct GuideColour {
    double red = 0, green = 153, blue = 230;
};
// Draws every guide that shows at the view scale: not hidden (flag 0x08), and not made
// for a larger scale than it (Shift); a width code of 3 to 7 draws that many points,
// others one device pixel.
void drawSpreadRulerGuides(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread,
                           Fixed viewScale);
