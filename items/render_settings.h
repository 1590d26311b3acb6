// What an add-on module has drawn into an image instead of a window: the items, the size,
// resolution and scale of the image, its background and the options of the drawing, held
// in a RenderSettings that the module makes, fills and frees through the add-on entries
// declared here (each clears and sets the error pair). The module owns what it makes.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;
class PathObject;

// The resolution of a new image, the same across and down.
constexpr double kDefaultRenderResolution = 72.0;
constexpr int32_t kDefaultRenderDeviceValue = 72;

// The record of a rendering. Made by its constructor all zero; a copy holds a copy of
// the path of its own, and ending releases it.
struct RenderSettingsRecord {
    RenderSettingsRecord() = default;
    RenderSettingsRecord(const RenderSettingsRecord& other);
    RenderSettingsRecord& operator=(const RenderSettingsRecord& other);
    ~RenderSettingsRecord();

    double offsetX = 0, offsetY = 0;  // added to the content's translation, in image units
    double canvasWidth = 0, canvasHeight = 0;
    double resolutionX = 0, resolutionY = 0;
    double scaleX = 0, scaleY = 0;  // page points to image units
    PathObject* pathObject = nullptr;  // owned
    int32_t deviceValue = 0;           // the image device's resolution limit under option bit 19
    Fixed backgroundShade = 0, backgroundOpacity = 0;
    int16_t backgroundColourId = 0;
    int16_t backgroundHalfWord = 0;  // kept and copied
    int32_t furtherWords[3] = {};    // kept and copied
};

// One item to draw and its drawing flags; 8 bytes a pair in the Handles of slots 4355 and
// 4356, in the machine's byte order, the item as its object reference.
struct RenderSettingsEntry {
    ItemObject* item = nullptr;
    uint32_t flags = 0;
};
constexpr int32_t kRenderEntryBytes = 8;

// Option bits 0 to 23 and a second word passed to the drawing as it stands.
struct RenderOptions {
    uint32_t bits = 0;
    uint32_t second = 0;
};
static_assert(sizeof(RenderOptions) == 8);
constexpr int kRenderOptionBitCount = 24;

class RenderSettings {
public:
    RenderSettings();  // the defaults of a new rendering
    RenderSettings(const RenderSettings& other);
    RenderSettings& operator=(const RenderSettings& other);
    virtual ~RenderSettings();

    RenderSettingsRecord record;
    std::vector<RenderSettingsEntry*> entries;  // owned
    FourCharCode colourSpaceCode;               // never 0 nor VNON
    RenderOptions options;

    void clearEntries();
};

// Slots 4351 to 4362: the object, its record, entries, colour space and options.
int32_t newRenderSettings(RenderSettings** out);
int32_t deleteRenderSettings(RenderSettings* settings);
int32_t renderSettingsRecordOf(RenderSettings* settings, RenderSettingsRecord** out);
int32_t setRenderSettingsRecord(RenderSettings* settings, const RenderSettingsRecord* record);
int32_t renderSettingsEntries(RenderSettings* settings, Handle* out);
int32_t setRenderSettingsEntries(RenderSettings* settings, Handle entries);
int32_t renderSettingsColourSpace(RenderSettings* settings, uint32_t* out);
int32_t setRenderSettingsColourSpace(RenderSettings* settings, uint32_t code);
int32_t renderSettingsOptionsOf(RenderSettings* settings, RenderOptions** out);
int32_t setRenderSettingsOptions(RenderSettings* settings, const RenderOptions* options);
int32_t newRenderSettingsRecord(RenderSettingsRecord** out);
int32_t deleteRenderSettingsRecord(RenderSettingsRecord* record);

// Slots 4363 to 4382: the record's fields. A double setter refuses a negative value (or
// one that does not compare) with 5 and keeps the field.
int32_t renderOffset(RenderSettingsRecord* record, double* out);
int32_t setRenderOffset(RenderSettingsRecord* record, double x, double y);
#define RENDER_DOUBLE_FIELDS(FIELD)                                     \
    FIELD(canvasWidth, renderCanvasWidth, setRenderCanvasWidth)         \
    FIELD(canvasHeight, renderCanvasHeight, setRenderCanvasHeight)      \
    FIELD(resolutionX, renderResolutionX, setRenderResolutionX)         \
    FIELD(resolutionY, renderResolutionY, setRenderResolutionY)         \
    FIELD(scaleX, renderScaleX, setRenderScaleX)                        \
    FIELD(scaleY, renderScaleY, setRenderScaleY)
#define RENDER_DECLARE_DOUBLE(field, getter, setter)     \
    int32_t getter(RenderSettingsRecord* record, double* out); \
    int32_t setter(RenderSettingsRecord* record, double value);
RENDER_DOUBLE_FIELDS(RENDER_DECLARE_DOUBLE)
#undef RENDER_DECLARE_DOUBLE
int32_t renderPath(RenderSettingsRecord* record, PathObject** out);
int32_t setRenderPath(RenderSettingsRecord* record, PathObject* path);
// The six words from the background shade on: shade, opacity, the colour id with its
// half-word (colour id in the low half), the three further words.
int32_t renderBackground(RenderSettingsRecord* record, int32_t* out);
int32_t setRenderBackground(RenderSettingsRecord* record, int32_t shade, int32_t opacity, int32_t colourWord,
                            int32_t word1, int32_t word2, int32_t word3);
int32_t renderDeviceValue(RenderSettingsRecord* record, int32_t* out);
int32_t setRenderDeviceValue(RenderSettingsRecord* record, int32_t value);

// Slots 4383, 4384 and 4427: blank options blocks.
int32_t newRenderOptions(RenderOptions** out);
int32_t deleteRenderOptions(RenderOptions* options);
int32_t clearRenderOptions(RenderOptions* options);

// The option bits, one getter and setter a bit (the setter takes bit 0 of the value).
int32_t renderOptionBit(RenderOptions* options, int bit, uint8_t* out);
int32_t setRenderOptionBit(RenderOptions* options, int bit, int32_t value);
#define RENDER_OPTION_BITS(BIT)                                                                       \
    BIT(0) BIT(1) BIT(2) BIT(3) BIT(4) BIT(5) BIT(6) BIT(7) BIT(8) BIT(9) BIT(10) BIT(11) BIT(12) \
    BIT(13) BIT(14) BIT(15) BIT(16) BIT(17) BIT(18) BIT(19) BIT(20) BIT(21) BIT(22) BIT(23)
#define RENDER_DECLARE_BIT(n)                                                                                   \
    inline int32_t renderOptionBit##n(RenderOptions* options, uint8_t* out) { return renderOptionBit(options, n, out); } \
    inline int32_t setRenderOptionBit##n(RenderOptions* options, int32_t value) {                              \
        return setRenderOptionBit(options, n, value);                                                          \
    }
RENDER_OPTION_BITS(RENDER_DECLARE_BIT)
#undef RENDER_DECLARE_BIT
