// The highlight of a range of a text chain on the screen: the boxes and composed lines
// that hold the range and the area of each line between its two positions. On plain
// devices the area is inverted (drawing a part twice leaves the raster as it was); with
// display toggle 0 on, the highlighter keeps a normal and a highlighted image of the view
// and copies from them, so that highlighting never damages what is drawn. Window thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "text/stories/story.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class TextBoxItem;
struct LineRecord;

// One part of a highlight: its range and which image shows it (1 the range drawn, 2 the
// selection around it).
struct HighlightPart {
    int32_t start, end;
    int16_t mode;
    friend bool operator==(const HighlightPart&, const HighlightPart&) = default;
};
// The parts of the range [a, b] against the selection [s, e].
std::vector<HighlightPart> splitHighlightRange(int32_t a, int32_t b, int32_t s, int32_t e);

// Where the highlight of story positions [start, end) of a box's chain begins and ends:
// the box and line of each end and its distance from its box's left edge. A range that
// takes a line's end covers that line to its edge, as a range running on past it does.
struct HighlightEnds {
    TextBoxItem* firstBox = nullptr;
    TextBoxItem* lastBox = nullptr;
    int32_t firstLine = -1, lastLine = -1;
    Fixed startX = 0, endX = 0;
};
// 0, 6 when the start and 7 when the end lies outside the composed text.
int32_t locateHighlightEnds(TextBoxItem* box, int32_t start, int32_t end, HighlightEnds* out);
// The areas a highlight fills, box by box from the first end's to the last end's, line by
// line, in page points before the view's scale: the band of each line, kept from its
// neighbours' bands (an inverted overlap would show as unhighlighted). A band of a plain
// unturned box is its area (plain set, the corners its four); a turned or irregular box's
// is widened and goes through its text matrix, text on a path's runs along the path. A box
// for which shown answers false is passed over.
using HighlightBandFunction =
    std::function<void(const TextBoxItem& box, const FixedRect& area, const std::vector<FixedPoint>& corners, bool plain)>;
void forEachHighlightBand(const HighlightEnds& ends, const std::function<bool(TextBoxItem&)>& shown,
                          const HighlightBandFunction& band);

// The override of the highlight mode that add-on modules set.
int32_t setHighlightModeOverride(int16_t mode);
int32_t clearHighlightModeOverride();
// While on, the two images outlive their highlighter and serve the next one; turning it
// off frees them.
void keepHighlightImages(bool on);
// Draws what the view's port shows into image (a device of the port's size, its origin at
// the port's), as a fresh drawing of the visible pages would show it; false when it
// cannot. The view installs it; without one, or when it cannot, the normal image is a copy
// of the port.
using HighlightNormalImageDrawer = bool (*)(LayoutView& view, HDC image);
void setHighlightNormalImageDrawer(HighlightNormalImageDrawer drawer);

class TextHighlighter {
public:
    // mode 0 compares the range with the selection; 1 and 2 force the image shown.
    TextHighlighter(LayoutView* view, ItemObject* item, int32_t rangeStart, int32_t rangeEnd, bool checkRange,
                    int16_t mode);
    ~TextHighlighter();
    TextHighlighter(const TextHighlighter&) = delete;
    TextHighlighter& operator=(const TextHighlighter&) = delete;

    // 0, or 4 no view or port, 5 no text box, 6 and 7 a range end outside the text or not
    // composed, 12 a reversed range or images that could not be made.
    int32_t draw();
    // With both images and a text box current in the view, the images are made again for
    // the scrolled view; 4 without a current text box; 0 without images.
    int32_t scroll(int32_t dx, int32_t dy);
    // Draws for another view from now on.
    void rebind(LayoutView* view);

    bool usesImages() const { return usesImages_; }
    bool followCurrentItem = false;

private:
    int32_t validate() const;
    int32_t locate();
    int32_t makeImages();
    void freeImages();
    void adoptKeptImages();
    int32_t drawBoxes();
    // Without images: the spreads of the visible rows drawn again over the range.
    void redrawVisibleSpreads();
    void drawRect(const FixedRect& pageRect, int16_t style);
    // The port's pixels in box painted from the images (within the port's clip).
    void paintFromImages(const SysRect& box, int16_t style);
    void paintPolygon(const std::vector<FixedPoint>& corners, int16_t style);
    int16_t styleOfPart() const;
    Story* story() const;

    LayoutView* view_;
    ItemObject* item_;
    int32_t rangeStart_, rangeEnd_;
    bool checkRange_;
    int16_t mode_;
    int16_t partMode_ = 0;
    bool usesImages_;
    HighlightEnds ends_;
    // Where the view shows the spread of the box being drawn, in window pixels.
    int32_t originH_ = 0, originV_ = 0;
    HDC normalImage_ = 0, highlightImage_ = 0;
    HBITMAP normalBitmap_ = 0, highlightBitmap_ = 0;
    bool adopted_ = false;  // the images are the kept pair
    uint32_t generation_ = 0;
};

// Saves a story's selection, sets another and puts the saved one back when it ends.
class TemporarySelection {
public:
    TemporarySelection(Story* story, int32_t start, int32_t end);
    ~TemporarySelection();
    TemporarySelection(const TemporarySelection&) = delete;
    TemporarySelection& operator=(const TemporarySelection&) = delete;

private:
    Story* story_;
    int32_t start_, end_;
};
