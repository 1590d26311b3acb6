// Items drawn in doubles through render devices: a RenderDevice wraps one drawing surface
// of the graphics layer (toolbox/render_canvas.h) and owns one ItemDrawer per kind of
// visit; a drawer decides which parts of an item are drawn and in which order and asks
// its device back for each part. The factory makes the device of a surface's kind; the
// creator owns it and deletes it with deleteRenderDevice. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/layout_view.h"
#include "toolbox/object_refs.h"
#include "toolbox/render_canvas.h"

class DocumentRecord;
class GlyphDrawingContext;
class ItemObject;
class LayoutView;
class RenderDevice;
struct DeviceColour;

// Hook 66: raised before (phase 1) and after (phase 2) a drawer draws an item.
constexpr int16_t hookDrawItemPhase = 66;
#pragma pack(push, 1)
struct DrawItemPhaseBlock {
    uint32_t unused0, unused1;
    uint32_t item;    // object reference of the item being drawn
    int32_t phase;    // kDrawPhaseBefore or kDrawPhaseAfter
    uint32_t device;  // object reference of the drawer's device; 0 from drawItemInView
    uint32_t unused5;
};
#pragma pack(pop)
static_assert(sizeof(DrawItemPhaseBlock) == 24);
static_assert(offsetof(DrawItemPhaseBlock, item) == 8);
static_assert(offsetof(DrawItemPhaseBlock, device) == 16);
constexpr int32_t kDrawPhaseBefore = 1, kDrawPhaseAfter = 2;

// Item flags the drawers read: the first flag word's no-draw flag (the four box drawers
// skip the item) and outline-pen flag, and the second flag word's hidden flag.
constexpr uint16_t kItemNoDrawFlag = 0x800;
constexpr uint16_t kItemNoOutlinePenFlag = 0x20;
constexpr uint16_t kItemHiddenFlag = 0x20;

// Codes a device constructor throws (ApiError) when its canvas or a drawer cannot be had.
// String 149 of list 800 closes an item comment.
constexpr int16_t kPsItemCommentString = 149;
constexpr int32_t kDeviceNotMade = 74;
constexpr int32_t kOutputDeviceNotMade = 68;

// The mark operations that run on a drawer's device.
struct CanvasMarks {
    RenderDevice* device;
};

class ItemDrawer {
public:
    explicit ItemDrawer(RenderDevice* device) : device(device) {}
    virtual ~ItemDrawer() = default;
    ItemDrawer(const ItemDrawer&) = delete;
    ItemDrawer& operator=(const ItemDrawer&) = delete;
    // Hook 66 around the item (only when it has handlers); the canvas variant keeps the
    // canvas state around the hook, also when it throws. beginItem answers false when a
    // handler deleted the item, which is then not drawn.
    virtual bool beginItem(ItemObject* item);
    virtual void endItem(ItemObject* item);
    virtual void visit(ItemObject* item) = 0;
    bool beginItemOnCanvas(ItemObject* item);
    void endItemOnCanvas(ItemObject* item);

    RenderDevice* device;
};

// The item-part steps every drawer shares (frames, lines and fills on the device's
// canvas: items/item_canvas_drawing.h); visiting it draws nothing.
class DeviceItemDrawer : public ItemDrawer {
public:
    explicit DeviceItemDrawer(RenderDevice* device) : ItemDrawer(device), canvasMarks{device} {}
    void visit(ItemObject*) override {}
    CanvasMarks canvasMarks;
};

// The four box drawers: steps 1 to 9 of a visit (items/render_devices.cpp), with the
// parts each draws.
class BoxPartsDrawer : public DeviceItemDrawer {
public:
    using DeviceItemDrawer::DeviceItemDrawer;
    void visit(ItemObject* item) override;

protected:
    virtual void drawParts(ItemObject* item) = 0;
};
#define BOX_PARTS_DRAWER(Name)                              \
    class Name : public BoxPartsDrawer {                    \
    public:                                                 \
        using BoxPartsDrawer::BoxPartsDrawer;               \
                                                            \
    protected:                                              \
        void drawParts(ItemObject* item) override;          \
    };
BOX_PARTS_DRAWER(BoxContentDrawer)
BOX_PARTS_DRAWER(FrameOnlyDrawer)
BOX_PARTS_DRAWER(PlainContentDrawer)
BOX_PARTS_DRAWER(PictureBoxDrawer)
#undef BOX_PARTS_DRAWER
// Spreads: clipped to the spread, its background, then its items in chain order.
// Bit 11 of an item's first flag word: the chain's walk for neighbours stops at it.
constexpr uint16_t kItemNoNeighbourMark = 0x800;
// The other boxes of the text box's chain that stand on the same page of its spread get
// their overlay (deviceOverlay), in chain order, until one that is skipped or marked
// kItemNoNeighbourMark. Nothing for an item that is no text box, nor while the view shows
// guides (every item then has its overlay).
void drawChainNeighbours(RenderDevice& device, ItemObject* textBox, int16_t page);
// Whether the item can draw inside the clip bounds (canvas units, the item's page points):
// its bounds with its frame, turned as it is, a point wider. Items drawn where their
// host's text or a module puts them, and text on a path, always can.
bool itemMayMeetClip(const ItemObject* item, const CanvasRect& clip);

// The items anchored in the text the box shows (from its first line's start to its last
// line's end), in the order of their anchors; none for an item that is no composed text box.
std::vector<ItemObject*> collectAnchoredItemsOfBox(ItemObject* textBox);
// Puts after each text box of the list the items anchored in its shown text, in their
// order; inserted entries are visited too (an anchored box's own anchored items follow
// it). An item already listed is not listed again.
void insertAnchoredItems(std::vector<ItemObject*>& list);

class ClippedContentDrawer : public DeviceItemDrawer {
public:
    using DeviceItemDrawer::DeviceItemDrawer;
    void visit(ItemObject* item) override;
    // The spread's visit: clipped to the spread, its edge fill, background, spread frame and
    // what lies behind its items on screen, its contents, its front layer.
    void drawSpreadVisit(ItemObject* spread);
    void drawSpreadContents(ItemObject* spread);
};
// Groups: each member drawn through the device.
class DelegatingItemDrawer : public DeviceItemDrawer {
public:
    using DeviceItemDrawer::DeviceItemDrawer;
    void visit(ItemObject* item) override;
};
// Highlights of the kind-0 device.
class HighlightDrawer : public DeviceItemDrawer {
public:
    using DeviceItemDrawer::DeviceItemDrawer;
};
// Draws a ruler control; the rulers are drawn by the view's controls, so nothing here.
class RulerDrawer {
public:
    explicit RulerDrawer(RenderDevice* device) : device(device) {}
    RenderDevice* device;
};

// The output drawers of the kind-1 device: boxes, lines and module items as output calls.
// A visit: the item's comment with its drawer's code (under marker output), its parts, the
// empty comment that closes it, hook 66 around them.
class OutputItemDrawer : public ItemDrawer {
public:
    using ItemDrawer::ItemDrawer;
    void visit(ItemObject* item) override;

protected:
    // The code of the item's comment (0: the comment carries no bounds).
    virtual int32_t markerCode(ItemObject* item) const;
    // A line's line when its frame is visible; a box's background when it has one and
    // its frame when visible.
    virtual void drawParts(ItemObject* item);
};
class OutputShapeDrawer : public OutputItemDrawer {
public:
    using OutputItemDrawer::OutputItemDrawer;

protected:
    int32_t markerCode(ItemObject* item) const override;
};
// As the shape drawer, then the box's composed lines and the text box's closing call.
class OutputTextBoxDrawer : public OutputItemDrawer {
public:
    using OutputItemDrawer::OutputItemDrawer;

protected:
    int32_t markerCode(ItemObject* item) const override;
    void drawParts(ItemObject* item) override;
};
// The background, the picture (unless its sources are missing), the frame.
class OutputPictureBoxDrawer : public OutputItemDrawer {
public:
    using OutputItemDrawer::OutputItemDrawer;

protected:
    int32_t markerCode(ItemObject*) const override { return 4; }
    void drawParts(ItemObject* item) override;
};
// The background, the frame, then what the item's module draws (hook 111).
class OutputModuleItemDrawer : public OutputItemDrawer {
public:
    using OutputItemDrawer::OutputItemDrawer;

protected:
    void drawParts(ItemObject* item) override;
};

// Hook 111: the module of an item of kind 5 draws it on the device. The block (24 bytes,
// zeroed): the item at 8, the device view's scale at 12, at 16 the item's 8-byte hook area
// (kind5HookArea, filled just before the hook), the device at 20; all object references.
constexpr int16_t kHookDrawModuleItem = 111;
struct DrawModuleItemBlock {
    uint32_t reserved[2];
    uint32_t item;
    Fixed scale;
    uint32_t hookArea;
    uint32_t device;
};
static_assert(sizeof(DrawModuleItemBlock) == 24);
static_assert(offsetof(DrawModuleItemBlock, hookArea) == 16);
// The 16-bit module slot of an item of kind 5 (negative: no module draws it); -1 for any
// other item.
int16_t kind5ModuleSlot(const ItemObject* item);
// The item's hook area: the two words its module keeps in the item.
void kind5HookArea(const ItemObject* item, uint32_t out[2]);
// Raises hook 111 for an item of kind 5 whose module slot is set; nothing without handlers.
void drawModuleItem(RenderDevice& device, ItemObject* item);
// The same with the canvas state kept around the hook, also when a handler throws.
void drawModuleItemSaved(RenderDevice& device, ItemObject* item);

// What a fill takes: four values passed to the canvas, an owned colour value and a shape.
struct FillWithColourRecord {
    int32_t values[4] = {};
    uint32_t* colourValue = nullptr;  // owned: deleted by the fill
    PathObject* shape = nullptr;
};

class RenderDevice {
public:
    explicit RenderDevice(void* viewRef) : viewRef(viewRef) {}
    virtual ~RenderDevice() = default;
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    virtual void deviceContents(ItemObject* item) = 0;
    virtual void deviceFrame(ItemObject* item) = 0;
    // The line of a line item (and of a paragraph rule drawn as one), as the item drawing
    // draws it unless the device writes lines its own way.
    virtual void deviceLine(ItemObject* item);
    virtual void deviceBackground(ItemObject* item) = 0;
    virtual void deviceOverlay(ItemObject*) {}
    virtual void deviceMarks(ItemObject*) {}
    virtual void deviceHighlight(ItemObject*) {}
    virtual void deviceOverrideContents(ItemObject* item);
    // A text box's column rules inside its inset clip; nothing but on kind-0 devices.
    virtual void drawTextBoxGuides(ItemObject*) {}
    // A range [first, last) of a text box's story shown highlighted (flag and mode as the
    // view's controls take them); nothing but on kind-0 devices.
    virtual void deviceTextLines(ItemObject*, int32_t, int32_t, int32_t, int32_t) {}
    // Whether a text box's selection is left to the view (a window's paints draw each
    // spread's selections after its items) rather than drawn with the box's lines.
    virtual bool defersTextSelection() const { return true; }
    // Told before a group's members are drawn, and after them with the group's reference
    // (held across its drawing: a group a module deleted meanwhile is named by one that
    // names nothing): a device that writes a page description marks where the group lies;
    // others do nothing. False when a module deleted the group: nothing more of it is drawn.
    virtual bool deviceGroupBegins(ItemObject*) { return true; }
    virtual bool deviceGroupEnds(ObjectRef group) { return ObjectFromRef(group) != nullptr; }
    virtual RenderCanvas* deviceCanvas() const = 0;
    // The view of viewRef, whose first word is the LayoutView pointer; null for none.
    LayoutView* deviceView() const;
    virtual DrawingSurface* deviceSurface() const = 0;

    // The visit operations, one per kind of drawing.
    virtual void visitSpread(ItemObject* item) = 0;
    virtual void visitFrameOnly(ItemObject* item) = 0;
    virtual void visitTextBox(ItemObject* item) = 0;
    virtual void visitPictureBox(ItemObject* item) = 0;
    virtual void visitGroup(ItemObject* item) = 0;
    virtual void visitPlain(ItemObject* item) = 0;
    // The visit that follows the overlay (the after-draw of a render pass).
    virtual void visitAfterOverlay(ItemObject*) {}

    // The item's own outline with its highlight pen.
    virtual void deviceOutlinePen(ItemObject* item);
    // Fills the record's shape with colour 0 of the current document's table at the
    // value it holds; deletes the colour value.
    void fillWithColour(FillWithColourRecord* record);

    void* viewRef;
    // What a spread's visit draws: the parts under its items (background, shadow, frames
    // and guides behind), the parts over them (guides in front), and the items the filter
    // passes (every item without one). Typing's redraw cache draws a spread in two layers so.
    static constexpr uint8_t kSpreadPartsUnder = 1, kSpreadPartsOver = 2, kSpreadPartsAll = 3;
    uint8_t spreadParts = kSpreadPartsAll;
    std::function<bool(const ItemObject*)> spreadItemFilter;

protected:
    // The shared item-part steps (frames, lines, fills, outline pens).
    DeviceItemDrawer* partsDrawer_ = nullptr;
};

// The devices that draw on a canvas of their surface (kinds 0 and 4): the canvas and the six
// drawers both kinds visit with. A drawer or canvas that cannot be had throws 74.
class CanvasRenderDevice : public RenderDevice {
public:
    CanvasRenderDevice(DrawingSurface* surface, void* viewRef);
    // Over a canvas the device owns from here on (released with it, also when a drawer
    // cannot be had); null throws 74.
    CanvasRenderDevice(RenderCanvas* ownCanvas, void* viewRef);
    ~CanvasRenderDevice() override;
    CanvasRenderDevice(const CanvasRenderDevice&) = delete;
    CanvasRenderDevice& operator=(const CanvasRenderDevice&) = delete;
    RenderCanvas* deviceCanvas() const override { return canvas; }
    void visitSpread(ItemObject* item) override { clipped->visit(item); }
    void visitFrameOnly(ItemObject* item) override { frameOnly->visit(item); }
    void visitTextBox(ItemObject* item) override { boxContent->visit(item); }
    void visitPictureBox(ItemObject* item) override { pictureBox->visit(item); }
    void visitGroup(ItemObject* item) override { delegating->visit(item); }
    void visitPlain(ItemObject* item) override { plainContent->visit(item); }

    RenderCanvas* canvas = nullptr;
    ClippedContentDrawer* clipped = nullptr;
    BoxContentDrawer* boxContent = nullptr;
    PictureBoxDrawer* pictureBox = nullptr;
    FrameOnlyDrawer* frameOnly = nullptr;
    PlainContentDrawer* plainContent = nullptr;
    DelegatingItemDrawer* delegating = nullptr;
};

// Kind 4: a recording; its six drawers.
class Kind4RenderDevice : public CanvasRenderDevice {
public:
    Kind4RenderDevice(DrawingSurface* surface, void* viewRef);
    void deviceContents(ItemObject* item) override;
    void deviceFrame(ItemObject* item) override;
    void deviceBackground(ItemObject* item) override;
    DrawingSurface* deviceSurface() const override { return surfaceBase(); }
    DrawingSurface* surfaceBase() const { return dynamic_cast<DrawingSurface*>(surface4); }
    // A text run drawn (by draw) in a drawing sequence of the recording: the recorder, when
    // active, then gets the item's text transform (where its text lies on the page: its text
    // angle and skew, then its transform), moved by the run's offsets.
    void drawTextRun(ItemObject* item, double offsetX, double offsetY, const std::function<void()>& draw = {});

    RecordingInterface* surface4 = nullptr;
};

// Kind 0: windows and off-screen images.
class Kind0RenderDevice : public CanvasRenderDevice {
public:
    Kind0RenderDevice(DrawingSurface* surface, void* viewRef);
    // Over a canvas of no surface, which the device owns (a page-description writer's).
    Kind0RenderDevice(RenderCanvas* ownCanvas, void* viewRef);
    ~Kind0RenderDevice() override;
    void deviceContents(ItemObject* item) override;
    void deviceFrame(ItemObject* item) override;
    void deviceBackground(ItemObject* item) override;
    void deviceOverrideContents(ItemObject* item) override;
    void drawTextBoxGuides(ItemObject* item) override;
    // Offered to the view's controls, which draw the highlight in the window.
    void deviceTextLines(ItemObject* item, int32_t first, int32_t last, int32_t flag, int32_t mode) override;
    // The item's selection marks on the canvas (items/canvas_marks.h).
    void deviceMarks(ItemObject* item) override;
    DrawingSurface* deviceSurface() const override { return surface; }

    RulerDrawer* rulerDrawer = nullptr;
    DeviceItemDrawer* itemParts = nullptr;
    HighlightDrawer* highlight = nullptr;
    DrawingSurface* surface = nullptr;

protected:
    // The empty-box cross of a picture box: its two diagonals.
    virtual void drawEmptyBoxCross(ItemObject* item);
};

// Kind 1: output to a page-description writer.
class Kind1RenderDevice : public RenderDevice {
public:
    Kind1RenderDevice(DrawingSurface* surface, void* viewRef);
    ~Kind1RenderDevice() override;
    void deviceContents(ItemObject*) override {}
    void deviceFrame(ItemObject* item) override;
    void deviceBackground(ItemObject* item) override;
    RenderCanvas* deviceCanvas() const override { return canvas; }
    DrawingSurface* deviceSurface() const override { return surface; }
    void visitSpread(ItemObject*) override {}
    void visitFrameOnly(ItemObject* item) override { shapes->visit(item); }
    void visitTextBox(ItemObject* item) override { textBoxes->visit(item); }
    void visitPictureBox(ItemObject* item) override { pictureBoxes->visit(item); }
    void visitGroup(ItemObject* item) override;
    void visitPlain(ItemObject* item) override { moduleItems->visit(item); }

    // One output call, kept in the output surface's calls in order.
    void writeOutputCall(const std::string& text);
    // The item comments: with a code other than 0 the item's outline bounds (two number
    // pairs) and the code; the empty comment after the item's parts. Both only while the
    // current output set-up asks for item comments (kSetupItemComments).
    void writeItemKindMarker(ItemObject* item, int32_t code);
    void writeEmptyItemMarker(ItemObject* item);
    // The box's composed lines between the text prologue and epilogue: nothing for a box
    // whose document is not ready, and nothing (not even the prologue) for a box of an
    // incomplete story whose last entry is not the overflow mark. Each column's lines go
    // in order, a paragraph's rule below after the line it follows.
    void writeTextBoxLines(ItemObject* box);
    // The calls around a box's lines and the one that opens each of its entries; the
    // prologue carries the item id and the matrix from the box's text frame to the page
    // (a b c d tx ty).
    void writeTextBoxPrologue(ItemObject* box);
    void writeTextBoxEpilogue(ItemObject* box);
    void writeComposedLine(int32_t index);
    // A picture box's picture: nothing for a 'MAPS' picture, a box not drawn (picture flag
    // 0x2000) or not drawn in output (0x400), or once the output has failed. EPS and PDF
    // pictures go between the picture brackets when the surface asks for them.
    void writePicturePostScript(ItemObject* box);
    // Set while a picture's PostScript is written.
    static inline uint8_t picturePostScriptWriting = 0;

    DrawingSurface* surface = nullptr;
    RenderCanvas* canvas = nullptr;
    OutputTextBoxDrawer* textBoxes = nullptr;
    OutputPictureBoxDrawer* pictureBoxes = nullptr;
    OutputShapeDrawer* shapes = nullptr;
    OutputModuleItemDrawer* moduleItems = nullptr;
};

// deviceOptions bits of the image device.
enum : uint32_t {
    kImageNoContents = 0x1,
    kImageNoBackgrounds = 0x2,
    kImageRedrawPictures = 0x4,
    kImageNoFrames = 0x8,
    kImageNoEmptyBoxCross = 0x10,
    kImageNoOutlinePen = 0x20,
    kImageStoryLines = 0x40,
    kImageNoColumnRules = 0x80,
};
constexpr int32_t kDefaultResolutionLimit = 576;

// The kind-0 device of an image canvas, whose option bits switch parts of the drawing off.
class ImageRenderDevice : public Kind0RenderDevice {
public:
    ImageRenderDevice(DrawingSurface* surface, void* viewRef);
    void deviceContents(ItemObject* item) override;
    void deviceBackground(ItemObject* item) override;
    void deviceFrame(ItemObject* item) override;
    void deviceOutlinePen(ItemObject* item) override;
    void drawTextBoxGuides(ItemObject* item) override;
    // With kImageStoryLines the highlight goes into the image through the story drawing
    // (text/drawing/story_lines_drawing.h), and a text box's selection is drawn with its
    // lines; else as on a kind-0 device.
    void deviceTextLines(ItemObject* item, int32_t first, int32_t last, int32_t flag, int32_t mode) override;
    bool defersTextSelection() const override { return !(deviceOptions & kImageStoryLines); }
    // redrawPictureForImage (items/picture_box_contents.h).
    void visitPictureBox(ItemObject* item) override;

    uint32_t deviceOptions = 0;
    int32_t resolutionLimit = kDefaultResolutionLimit;
    uint32_t deviceColourSpace;
    float imageWidth = 0, imageHeight = 0;

protected:
    void drawEmptyBoxCross(ItemObject* item) override;
};

// A text box's contents on a canvas device: its composed lines (text/drawing/text_box_lines.h),
// through the glyph output given or the canvas's own; nothing for another item.
void textBoxContents(RenderDevice& device, ItemObject* item, GlyphDrawingContext* context = nullptr);
// An item's contents on a canvas device (the window's, an image's, a recording's): a
// spread's items, a group's members, a text box's lines, a picture box's picture, a module's
// own drawing of its item.
void drawCanvasContents(CanvasRenderDevice& device, ItemObject* item);
// The item's own drawing entry: hands the item to the device's visit of its kind.
void drawItemOnDevice(ItemObject* item, RenderDevice& device);
// The gutter, in device pixels, above which a column rule is drawn on each side of it.
constexpr double kColumnRuleGutterPixels = 3.0;
// On and off lengths of the rules' dashes, in device pixels.
constexpr double kColumnRuleDashPixels = 3.0;
// A spread's front layer: with the document's guides in front and the view's guides shown,
// on the screen only, its page frames and guides over the items. A spread's visit draws it
// after the spread's items; a render pass draws it after its entries.
void drawSpreadFrontLayer(RenderDevice& device, ItemObject* spread);
// The rectangle (spread points) that a spread's drawing and each item drawn alone on it
// are clipped to: the spread's bounds grown by a device pixel (pixel: its size in points),
// or, for a spread of no bounds of its own, its pages' area (document given) with room for
// the page shadow. False when the spread has neither.
bool spreadClipRect(ItemObject* spread, DocumentRecord* document, double pixel, CanvasRect* out);

// The canvas cut to a text box's inset area: nothing for a line shape or a rectangle
// without insets, a rectangle's bounds, any other shape's outline.
void clipTextBoxInset(RenderDevice& device, ItemObject* box);
// A dashed rule in the item highlight colour at every inner column edge of the box, from
// its top to its bottom: at each column's right edge, and past a gutter wider than
// kColumnRuleGutterPixels at the next column's left edge too. A box of one column has none.
void drawTextBoxColumnRules(RenderDevice& device, ItemObject* box);
// Each listed item through its drawing entry, in order.
void drawItemsOnDevice(const std::vector<ItemObject*>& list, RenderDevice& device);
// A group's members: straight onto the device when the group is opaque (opacity 0x10000
// or more) or its property record keeps it from a layer, else through a layer of the
// canvas over the members' drawn bounds, put down with the group's opacity (nested
// groups nest their layers). A layer that cannot be made leaves the group undrawn.
void drawItemWithOpacityLayer(ItemObject* group, RenderDevice& device);

// The device of the surface's kind (0, 1 or 4); null for another kind or without memory.
// viewRef is the address of a LayoutView pointer. A constructor may throw (74 or 68).
RenderDevice* newRenderDeviceForPort(DrawingSurface* surface, void* viewRef);
// An image device on an image surface; null without memory.
ImageRenderDevice* newItemDrawerDevice(DrawingSurface* imageSurface, void* viewRef);
// Deletes the device when the pointer is set and clears the pointer.
void deleteRenderDevice(RenderDevice** device);
inline void deleteRenderDeviceRef(RenderDevice** device) { deleteRenderDevice(device); }

// Whether the drawers skip the item: hidden in the view's mode, hidden in the view, or
// with the hidden flag of its second flag word.
bool isItemSkipped(RenderDevice& device, const ItemObject* item);
// Bit 0x08 of an item's first flag word: the item is suppressed in the document's
// display mode 0 and shown alone in the modes above 1 (mode 1 shows every item); bit
// 0x10 hides a member of a constrained group in every mode.
constexpr uint16_t kItemDisplaySuppressed = 0x0008, kItemHiddenInConstrainedGroup = 0x0010;
constexpr uint8_t kDisplayModeNormal = 0, kDisplayModeAll = 1;
// Whether the item is shown in its document's display mode (spreads always; items of
// kinds the devices do not draw never).
bool itemVisibleInMode(const LayoutView* view, const ItemObject* item);

// Saves the canvas state for a visit and gives it back at the end, also on a throw.
class VisitDrawingGuard {
public:
    VisitDrawingGuard(RenderCanvas* canvas, ItemObject* item) : guard_(canvas), item_(item) {}
    ItemObject* item() const { return item_; }

private:
    CanvasStateGuard guard_;
    ItemObject* item_;
};
