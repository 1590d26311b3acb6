// The colour targets of a page item (frame, contents, background with its blend, picture
// background): where each keeps its colour, shade, second shade, angle and blend style,
// the reader of one item, the merge of several items (groups, selections) into one state
// with mixed markers, the Colours palette's reader of the current item, and the redraw
// after a target's colour changed. Window thread only.
#pragma once

#include <cstdint>

#include "items/item_attributes.h"
#include "items/item_fields.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;
struct ColoursPaletteState;

// Colour ids and the markers of the target values.
constexpr int16_t kTargetColourNone = -3;     // a transparent frame or background
constexpr int16_t kTargetColourNoValue = -4;
constexpr int16_t kTargetColourMixed = -2;
constexpr Fixed kTargetValueNoValue = Fixed(0x80000001);
constexpr Fixed kTargetValueMixed = Fixed(0x80000000);
constexpr int16_t kBlendStyleNoValue = -2;
constexpr int16_t kBlendStyleMixed = -1;
constexpr Fixed kFullShade = 0x10000;
// The standard white and black.
constexpr int16_t kWhiteColourId = 0;
constexpr int16_t kBlackColourId = 1;
// The kind of add-on items.
constexpr uint8_t kAddOnItemKind = 5;

enum : int32_t {
    kColourTargetFrame = 1,
    kColourTargetContents = 2,
    kColourTargetBackground = 3,
    kColourTargetPictureBackground = 4,
};
// Background layers: the colour, the colour with the blend's angle and style, the blend's
// second colour.
enum : int32_t { kBackgroundLayerColour = 0, kBackgroundLayerWithBlend = 1, kBackgroundLayerBlendColour = 2 };

// The palette's target codes (the current colour state's target).
enum : int16_t {
    kPaletteTargetFrame = 15,
    kPaletteTargetContents = 16,
    kPaletteTargetBackground = 17,
    kPaletteStyleRadioPlain = 18,
    kPaletteStyleRadioBlend = 19,
    kPaletteTargetPictureBackground = 25,
};

// The 42 bytes of blend data an item keeps as its slot data ('VJBK').
#define ITEM_BLEND_DATA_FIELDS(FIELD)      \
    FIELD(head, 0, uint8_t[4], keep)       \
    FIELD(style, 4, int16_t, swap)         \
    FIELD(bytes6, 6, uint8_t[4], keep)     \
    FIELD(angle, 10, int32_t, swap)        \
    FIELD(bytes14, 14, uint8_t[4], keep)   \
    FIELD(shade, 18, int32_t, swap)        \
    FIELD(secondShade, 22, int32_t, swap)  \
    FIELD(colour, 26, int16_t, swap)       \
    FIELD(rest, 28, uint8_t[14], keep)
GALLEY_RECORD(ItemBlendData, 42, ITEM_BLEND_DATA_FIELDS)

// The blend kind of the item's slot data: 0 without any; the program's own ('JVCB') is the
// two-colour blend, whose data the program reads.
inline uint32_t itemBlendKind(const ItemObject* item) { return itemSlotDataOwner(item); }
constexpr uint32_t kTwoColourBlend = kProgramSlotOwner;
// The item's blend data; false (out untouched) without any.
bool itemBlendData(const ItemObject* item, ItemBlendData* out);
// Writes the blend data through item field 13: present 1 stores it, 0 removes it. The
// field setter's answer (13 when the item refuses).
int32_t setItemField13WithFlag(ItemObject* item, const ItemBlendData& data, uint8_t present);

// The frame values of an ItemGeometry. The first set: the none bit (bit 0 of byte 4), the
// shade at 8, the second shade at 12, the colour at 16. The second set: the none bit
// (bit 1 of byte 4), the colour at 40, the shade at 32 and the second shade at 36.
struct FrameColourSet {
    bool none = false;
    int16_t colour = 0;
    Fixed shade = kFullShade;
    Fixed secondShade = kFullShade;
};
FrameColourSet frameColourSet(const ItemGeometry& geometry, bool second);
void setFrameColourSet(ItemGeometry& geometry, bool second, const FrameColourSet& set);
// The set's colour as a target shows it: -3 when the none bit is set and the colour is 0.
int16_t frameTargetColour(const FrameColourSet& set);

// The colour values of a picture and of its background, reached through the picture's
// content. The program's own access works on the content's colour fields; a picture
// layer that keeps more (the background values) installs its own.
struct PictureColourValues {
    int16_t colour = kTargetColourNoValue;
    Fixed shade = kTargetValueNoValue;
    Fixed secondShade = kTargetValueNoValue;
};
// The value attributes of the colour commands.
enum : int32_t { kColourAttribute = 1, kShadeAttribute = 2, kSecondShadeAttribute = 5 };
class PictureColourAccess {
public:
    virtual ~PictureColourAccess() = default;
    // False when the box keeps no such values.
    virtual bool read(ItemObject* box, bool background, PictureColourValues* out);
    // Sets one attribute; false when the box keeps no such value.
    virtual bool write(ItemObject* box, bool background, int32_t attribute, int32_t value);
    // Bracket a change (the picture is drawn again after it).
    virtual void beginChange(ItemObject*) {}
    virtual void endChange(ItemObject*) {}
    // The picture is told its colours changed (flags: 2 contents or background of the
    // picture, 16 the box background, 64 the runaround follows): the box drops what the
    // change made stale (pictures/boxes/picture_box_changes.h).
    virtual void changed(ItemObject* box, int32_t flags);
};
// Null puts the program's own access back.
void setPictureColourAccess(PictureColourAccess* access);
PictureColourAccess& pictureColourAccess();
// The link status of a picture box's file: 0 in use; 1 (missing) and 2 (modified) refuse
// colour changes.
int16_t pictureLinkStatus(const ItemObject* box, int32_t flags);

// The item whose contents (text or picture) a target means: for one of the prototype
// items the prototype text box or picture box of its kind, else the item itself.
ItemObject* contentsItemOf(ItemObject* item);

// The text attribute kinds of the contents colour of a text box.
enum : int16_t { kTextColourAttribute = 5, kTextShadeAttribute = 7, kTextSecondShadeAttribute = 25 };

// Bits 11 and 12 of the first flag word: the item takes no blend of its own.
constexpr uint16_t kItemNoBlendFlags = 0x1800;

// The values of one target.
struct TargetColourValues {
    int16_t colour = kTargetColourMixed;
    Fixed shade = kTargetValueMixed;
    Fixed secondShade = kTargetValueMixed;
    Fixed angle = kTargetValueMixed;
    int16_t blendStyle = kBlendStyleMixed;
};

// Add-on slot 2859: the values of one target of one item; nothing is written for an
// unknown kind or layer. Answers 0.
int32_t itemTargetColour(ItemObject* item, int32_t kind, int32_t layer, int16_t* colour, Fixed* shade,
                         Fixed* secondShade, Fixed* angle, int16_t* blendStyle);
// Add-on slot 2860: merges one item's values into the outs (a marker of no value takes
// the value; a different value makes the out mixed). Answers 0.
int32_t mergeTargetColours(int16_t* colour, int16_t newColour, Fixed* shade, Fixed newShade, Fixed* secondShade,
                           Fixed newSecondShade, Fixed* angle, Fixed newAngle, int16_t* blendStyle,
                           int16_t newBlendStyle);
// Merges the values of an item, or of every member of a group (recursively), into out.
void gatherItemTargetColour(ItemObject* item, int32_t kind, int32_t layer, TargetColourValues& out,
                            uint8_t* allMixed);

// The values of an item or group as the palette and modules read them.
struct TargetColourQuery {
    ItemObject* item = nullptr;
    int32_t kind = 0;
    int32_t layer = 0;
    int16_t* colour = nullptr;
    Fixed* shade = nullptr;
    Fixed* secondShade = nullptr;
    Fixed* angle = nullptr;
    int16_t* blendStyle = nullptr;
    uint8_t* flag = nullptr;
};
void itemTargetColourState(const TargetColourQuery& query);

// Hook 451: modules answer the values of a constrained group's target.
constexpr int16_t kHookConstrainedTargetColour = 451;
#define CONSTRAINED_COLOUR_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, int32_t[2], swap)       \
    FIELD(firstMember, 8, uint32_t, swap)      \
    FIELD(kind, 12, int32_t, swap)             \
    FIELD(layer, 16, int32_t, swap)            \
    FIELD(colour, 20, int16_t, swap)           \
    FIELD(blendStyle, 22, int16_t, swap)       \
    FIELD(angle, 24, int32_t, swap)            \
    FIELD(shade, 28, int32_t, swap)            \
    FIELD(answered, 32, uint8_t, keep)         \
    FIELD(fill33, 33, uint8_t[3], keep)        \
    FIELD(secondShade, 36, int32_t, swap)      \
    FIELD(flag, 40, uint8_t, keep)             \
    FIELD(fill41, 41, uint8_t[3], keep)
GALLEY_RECORD(ConstrainedColourBlock, 44, CONSTRAINED_COLOUR_BLOCK_FIELDS)

// The palette's None row: bit 0x400 of its flags.
constexpr uint32_t kPaletteNoneRowFlag = 0x400;
// Fills the palette's colour fields from the current item (null: nothing is read); the
// state's target and style radio choose what is read (colourTargetIndexes).
void readPaletteTargetColour(ColoursPaletteState& state, ItemObject* current);
// The indexes by which requests to items name the palette's target (1 frame, 2 contents,
// 3 background, 4 picture background) and style (0 none, 1 or 2).
void colourTargetIndexes(const ColoursPaletteState& state, int32_t& target, int32_t& subTarget);

// Output of the item is suppressed: the none bit of its second set of frame values.
bool isOutputSuppressed(const ItemObject* item);

// Marks the item's document changed (nothing for an item of no open document).
void markItemDocumentChanged(ItemObject* item);

// What changed, for the redraw.
struct ColourChange {
    ItemObject* item = nullptr;
    int16_t colour = 0;
    Fixed shade = kFullShade;
    Fixed secondShade = kFullShade;
};
// Tells the view and the picture of a change of the target's colour (target: the palette
// code of the target) and recomputes the runaround when it depends on the colour.
void redrawAfterColourChange(int16_t target, const ColourChange& change);
