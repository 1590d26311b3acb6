// What a spread shows around and over its items on a render canvas, in spread points:
// the spread's frame on the pasteboard, the page shadow, the page frames, and each page's
// margin and column guides with its ruler guides. The spread's visit
// (ClippedContentDrawer) draws them behind its items, or the frames and guides in front
// of them when the document puts guides in front. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

class DocumentRecord;
class Raster;
class SpreadRecord;
struct PageSetupValues;

// The document's display flags the spread drawing reads.
struct SpreadDisplayFlags {
    bool guidesInFront = false;   // page frames and page guides after the items
    bool noShadow = false;
    bool noSpreadFrame = false;
    bool noMargins = false;
    bool noPageFrames = false;
    bool frameEdgesOnly = false;  // page frames as their top and left edges alone
    bool edgeFill = false;        // one spread at a time with separator lines
};
// Bit 3 of the document's first settings byte: guides lie in front of the items (the
// document file takes the same bit as its filler-word flag, kItemFillerFlag).
constexpr uint8_t kGuidesInFrontFlag = 0x08;
// Of the merged layout-type settings: first byte bits 2 to 4, bit 7 of the second byte,
// and the tenth byte's frame style.
constexpr uint8_t kNoMarginsFlag = 0x04, kNoShadowFlag = 0x08, kNoSpreadFrameFlag = 0x10;
constexpr uint8_t kNoPageFramesFlag = 0x80;
// First byte bits 5 and 7, both set: a layout shown one spread at a time, with separator
// lines where its spreads' content ends.
constexpr uint8_t kEdgeFillFlags = 0xA0;
constexpr int kFrameStyleByte = 9;
constexpr uint8_t kFrameStyleEdges = 2;
SpreadDisplayFlags spreadDisplayFlags(DocumentRecord& document);

// Bit 1 of the merged settings' second byte: modules may give each page a background.
constexpr uint8_t kPageBackgroundsFlag = 0x02;

// Hook 358: a module's background colour of a page, asked at each drawing of the page
// while page backgrounds are on.
constexpr int16_t kHookPageBackgroundColour = 358;
constexpr int16_t kPresetBackgroundColour = -3;
#pragma pack(push, 1)
struct PageBackgroundColourBlock {
    uint8_t zero[8];
    uint32_t spread;    // object reference of the spread
    int16_t page;       // index of the page in its spread
    int16_t colour;     // answered colour id of the document's table; kPresetBackgroundColour
    Fixed shade;        // answered shade; 1.0 preset
    uint8_t answer;     // non-zero: the page is filled
    uint8_t pad[3];
};
#pragma pack(pop)
static_assert(sizeof(PageBackgroundColourBlock) == 24);
static_assert(offsetof(PageBackgroundColourBlock, spread) == 8);
static_assert(offsetof(PageBackgroundColourBlock, colour) == 14);
static_assert(offsetof(PageBackgroundColourBlock, answer) == 20);

// Hook 357: a module's background picture of a page, asked once a page while page
// backgrounds are on (the answer is kept: SpreadRecord::pageBackgrounds). A handler that
// sets answer either leaves byPath set and writes the picture file's path into the
// 260-byte buffer, or clears it and gives a picture data record (pictures/boxes/
// picture_data.h) in picture, which stays its own. A small picture is kept repeated into
// a tile some hundreds of pixels wide, so that a page is covered in a few copies. When the named file cannot be used
// the hook is raised again with failed set, and message 280 is shown.
constexpr int16_t kHookPageBackgroundPicture = 357;
constexpr int16_t kPresetBackgroundTiling = 3;
constexpr int32_t kBackgroundPathBytes = 260;
constexpr int32_t kBackgroundFileMessage = 280;
constexpr int16_t kBackgroundGivenStatus = 11, kBackgroundFileStatus = 21;
#pragma pack(push, 1)
struct PageBackgroundPictureBlock {
    uint8_t zero[8];
    uint32_t spread;  // object reference of the spread
    int16_t page;     // index of the page in its spread
    int16_t tiling;   // answered: 0 both ways, 1 across, 2 down; kPresetBackgroundTiling
    uint8_t answer;   // non-zero: a picture is given
    uint8_t byPath;   // 1 preset: the picture is the file named in the path buffer
    uint8_t failed;   // 1 in the second call: the named file could not be used
    uint8_t pad;
    uint32_t path;     // handle reference of the path buffer (a C string)
    uint32_t picture;  // handle reference of a picture data record
    uint8_t tail[8];
};
#pragma pack(pop)
static_assert(sizeof(PageBackgroundPictureBlock) == 36);
static_assert(offsetof(PageBackgroundPictureBlock, tiling) == 14);
static_assert(offsetof(PageBackgroundPictureBlock, answer) == 16);
static_assert(offsetof(PageBackgroundPictureBlock, failed) == 18);
static_assert(offsetof(PageBackgroundPictureBlock, path) == 20);
static_assert(offsetof(PageBackgroundPictureBlock, picture) == 24);

// Hook 455: a module's outline of the current item while it lies in a constrained group,
// asked as the spread's front layer is drawn on screen. A handler that sets draw to 1 has
// the answered item's shape drawn with a pen of the answered colour (the device colour's
// components, 0 to 255, and the opacity, 0 to 1) and width, the distance (whole points)
// as the shape's width.
constexpr int16_t kHookGroupOutline = 455;
#pragma pack(push, 1)
struct GroupOutlineBlock {
    uint8_t zero[8];
    uint32_t current;   // object reference of the view's current item
    uint32_t outlined;  // answer: object reference of the item drawn
    double penWidth;    // answer
    int16_t distance;   // answer: whole points
    int16_t draw;       // answer: 1 draws
    uint8_t pad[4];
    double colour[4];   // answer: red, green, blue, opacity
    uint8_t tail[8];
};
#pragma pack(pop)
static_assert(sizeof(GroupOutlineBlock) == 72);
static_assert(offsetof(GroupOutlineBlock, outlined) == 12);
static_assert(offsetof(GroupOutlineBlock, penWidth) == 16);
static_assert(offsetof(GroupOutlineBlock, distance) == 24);
static_assert(offsetof(GroupOutlineBlock, draw) == 26);
static_assert(offsetof(GroupOutlineBlock, colour) == 32);

// The colours where the preferences give none: the pasteboard's (spread frame and
// shadow), the page frames', and the margin and column guides' (the ruler guides' own).
constexpr CanvasColour kPasteboardColour{128, 128, 128, 1.0};
constexpr CanvasColour kPageFrameColour{0, 0, 0, 1.0};
constexpr CanvasColour kMarginGuideColour{0, 153, 230, 1.0};
constexpr CanvasColour kBaselineGridColour{255, 77, 255, 1.0};
// The master-page marks: their colour, and how far in from the page's corner (device
// pixels) they lie; the sixth byte of the merged settings, bit 0, turns them off.
constexpr CanvasColour kMasterMarkColour{64, 64, 64, 1.0};
constexpr double kMasterMarkInset = 4;
constexpr int kMasterMarksByte = 5;
constexpr uint8_t kNoMasterMarksFlag = 0x01;
// The page shadow: this many device pixels wide, at most this opaque next to the page.
constexpr int kShadowPixels = 10;
constexpr double kShadowOpacity = 0.35;

// The rectangle a page's margins leave (points), by the layout's page values (none: no
// margins). On facing pages the left value is the inside margin: a left-hand page (one
// with a page to its right) keeps it on its right.
bool pageMarginRect(const DocumentRecord& document, const SpreadRecord& spread, int16_t index,
                    const PageSetupValues* values, FixedRect* out);
// The layout's page values; a layout without values of its own shows the values a new
// layout starts from (kept in storage).
const PageSetupValues* layoutPageValues(const DocumentRecord& document, PageSetupValues* storage);
// The union of the spread's pages (points); false for a spread without pages.
bool spreadPagesRect(const DocumentRecord& document, const SpreadRecord& spread, FixedRect* out);

// With page backgrounds on, before the items, each page within its rectangle: the
// background picture a module gives (hook 357, asked once a page), and, without one or
// when it is tiled one way only, the colour a module answers (hook 358: fully opaque,
// from the document's colour table), the picture tiled over it.
void drawPageBackgrounds(RenderCanvas& canvas, DocumentRecord& document, SpreadRecord& spread);
// The picture (one pixel a point) drawn from the rectangle's top-left corner, once more
// than the rectangle holds it whole across (tiling 0 or 1) and down (0 or 2). Copies that
// lie wholly outside the canvas's clip are passed over.
void tilePicture(RenderCanvas& canvas, const Raster& picture, const CanvasRect& rect, int16_t tiling);
// A background picture file: a BMP file or a placeable metafile, read into an image.
// Null when the file cannot be read or holds neither.
std::shared_ptr<Raster> readBackgroundPictureFile(const char* path);
// The pasteboard colour over the part of the clip rectangle right of and below the
// spread's scrollable extent (apiScrollExtent, from 0, at scale 1).
void drawSpreadEdgeFill(RenderCanvas& canvas, SpreadRecord& spread, const CanvasRect& clip);
// Two lines along the right and bottom of the clip rectangle, one device pixel inside it.
void drawSpreadFrame(RenderCanvas& canvas, const CanvasRect& clip, double pixel);
// A shadow falling off over kShadowPixels to the right of and below the spread's pages,
// in five zones: it fades in at the top-right and bottom-left corners and rounds the
// bottom-right one.
void drawPageShadow(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, double pixel);
// Each page's outline one device pixel wide, or its top and left edges alone; and the
// outline of the page at index (from 0) alone.
void drawPageFrame(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, int16_t index,
                   double pixel, bool edgesOnly);
void drawPageFrames(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, double pixel,
                    bool edgesOnly);
// A page's margin lines (unless noMargins) and the lines of its columns' gutters: one at
// each inner boundary, and one at the gutter's far side when the gutter is wider than 3
// pixels at the scale. The margins and columns are the page values' (none: one column).
void drawPageGuides(RenderCanvas& canvas, const DocumentRecord& document, const SpreadRecord& spread, int16_t index,
                    const PageSetupValues* values, Fixed viewScale, bool noMargins);
