// Render passes: a list of page items drawn into an image. A pass takes a RenderSettings,
// makes an image canvas of the requested size and resolution with an image render
// device and an off-screen view, lets add-on modules adjust the settings (hook 825),
// draws the items' spread and then every entry, and hands the image back. Modules start
// passes through apiRenderItems and apiRenderItemsToTarget. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "items/render_settings.h"
#include "toolbox/render_canvas.h"

class DocumentRecord;
class ImageRenderDevice;
class ItemObject;
class LayoutView;
class RenderDevice;

// Hook 825: raised before a pass draws; handlers read and change the pass's settings.
constexpr int16_t hookBeforeRenderPass = 825;
#pragma pack(push, 1)
struct BeforeRenderPassBlock {
    uint32_t zero0, zero1;
    uint32_t pass;  // object reference of the RenderPass
    uint32_t zero3;
};
#pragma pack(pop)
static_assert(sizeof(BeforeRenderPassBlock) == 16);

// Entry flags: the item's frame, contents and background are drawn.
constexpr uint32_t kEntryDrawsFrame = 4, kEntryDrawsContents = 2, kEntryDrawsBackground = 8;
// What a pass reports when its canvas lies beyond one raster's bound.
constexpr int32_t kRenderCanvasTooLarge = 12;

// The image surface, its image device and the off-screen view a pass draws through.
class RenderImageView {
public:
    // Null when the image cannot be made (no size, or beyond one raster's bound).
    static std::unique_ptr<RenderImageView> create(double width, double height, double resolutionX,
                                                   double resolutionY, int32_t documentId);
    ~RenderImageView();
    RenderImageView(const RenderImageView&) = delete;
    RenderImageView& operator=(const RenderImageView&) = delete;

    ImageSurface* image() const { return image_.get(); }
    std::unique_ptr<ImageSurface> takeImage() { return std::move(image_); }
    ImageRenderDevice* device() const { return device_; }
    LayoutView* view() const { return view_.get(); }
    // Image pixels per image unit (the resolution over 72).
    double pixelsPerUnitX = 1, pixelsPerUnitY = 1;

private:
    RenderImageView() = default;
    std::unique_ptr<ImageSurface> image_;
    std::unique_ptr<LayoutView> view_;
    LayoutView* viewPointer_ = nullptr;  // the device's view reference points here
    ImageRenderDevice* device_ = nullptr;
};

// A pass's view takes, from the view that shows its document (the scrap document's for
// that document itself and for one shown without a window), the current item and which
// master page it shows, so that items draw as they are seen there.
void takeSettingsOfShownView(LayoutView& view, int32_t documentId);

// The pass's image handed out of its view (the view keeps none after).
std::unique_ptr<ImageSurface> imageOfRenderImageView(RenderImageView& view);

class RenderPass : public RenderSettings {
public:
    // Draws the entries (the first entry's item gives the document and spread).
    RenderPass(const std::vector<RenderSettingsEntry*>& list, const RenderSettingsRecord& record,
               FourCharCode colourSpace, const RenderOptions& options);
    // Draws one item (a spread draws no extra spread entry).
    RenderPass(ItemObject* item, const RenderSettingsRecord& record, FourCharCode colourSpace,
               const RenderOptions& options);
    ~RenderPass() override;

    // Hands the image to the caller (greyed with option bit 17); null when the canvas
    // could not be made.
    std::unique_ptr<ImageSurface> passResultImage();
    // 0, or kRenderCanvasTooLarge when the canvas could not be made.
    int32_t result() const { return result_; }

    std::unique_ptr<RenderImageView> canvas;
    DocumentRecord* document = nullptr;
    ItemObject* ownerPage = nullptr;
    uint8_t isSpread = 0;

private:
    void run();
    void setUp();
    void draw();
    void afterDraw();
    // The document id of the first entry's item; 0 for none.
    int32_t first() const;
    int32_t result_ = 0;
};

// An entry's item: an item anchored in text drawn within its outermost host's scope, any
// other by its own drawing entry.
void drawAnchoredItemInHost(RenderDevice& device, ItemObject* item);

// After a pass with option bit 10: a text box's composed lines drawn again through the
// pass's device, over what the entries drew; other kinds draw nothing.
void drawTextBoxTextOnState(RenderDevice& device, ItemObject* item);

// After a pass with option bit 16: three lines of placeholder text centred in the item's
// bounds, the widest three quarters of its width (at most a ninth of two thirds of its
// height per line, in device pixels), in colour 0 of the current table; nothing when the
// lines would be 2 pixels or less.
inline constexpr const char* kPlaceholderLines[] = {"Item", "contents", "not shown"};
inline constexpr const char* kPlaceholderFontName = "DejaVu Sans";
constexpr Fixed kPlaceholderMeasuringSize = 0xA8000;  // 10.5 points
constexpr int16_t kPlaceholderColourId = 0;
void drawPlaceholderText(RenderDevice& device, ItemObject* item);

// Replaces a pixel's colour by one luminance weighting of its red, green and blue.
class GreyscalePixelOperation : public PixelOperation {
public:
    static constexpr double kRed = 0.299, kGreen = 0.587, kBlue = 0.114;
    uint32_t operator()(uint32_t rgb) const override;
};

// Flips one bit of the first 16-bit word of a document's merged change flags to a wanted
// value for its life, and back at its end when it flipped it.
class DocumentFlagBitGuard {
public:
    DocumentFlagBitGuard(DocumentRecord* document, int bit, bool wanted);
    ~DocumentFlagBitGuard();
    DocumentFlagBitGuard(const DocumentFlagBitGuard&) = delete;
    DocumentFlagBitGuard& operator=(const DocumentFlagBitGuard&) = delete;

private:
    DocumentRecord* document_;
    int bit_;
    bool flipped_ = false;
};

// The renderer of apiRenderItemsToTarget: the entries drawn in order through the device of
// the target's kind, under an off-screen view of the first entry's document. The record,
// colour space and argument are kept as the caller gave them; the target's device draws in
// the colour space drawing is set to.
class TargetRenderPass {
public:
    TargetRenderPass(const std::vector<RenderSettingsEntry*>& entries, const RenderSettingsRecord& record,
                     FourCharCode colourSpace, int32_t argument)
        : entries(entries), record(record), colourSpace(colourSpace), argument(argument) {}
    // Draws nothing on a target of a kind no device draws.
    void run(DrawingSurface* target);

    const std::vector<RenderSettingsEntry*>& entries;
    RenderSettingsRecord record;
    FourCharCode colourSpace;
    int32_t argument;
};

// Add-on entries (error pair). apiRenderItems: 5 null settings, 4 no item and no entries,
// 5 colour space 0 or VNON, 6 null out, 12 a canvas beyond one raster's bound. The image
// answered is the caller's. apiRenderItemsToTarget: 4 null settings or no entries, 4 a
// colour space 0 or VNON, 6 null target; the entries are drawn through the device of the
// target's kind. Both leave the settings without entries.
int32_t apiRenderItems(ItemObject* item, RenderSettings* settings, ImageSurface** out);
int32_t apiRenderItemsToTarget(RenderSettings* settings, int32_t argument, DrawingSurface* target);
