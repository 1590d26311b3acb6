/*
 * Changes one colour value of one item and then announces it. Each setter refuses a null item,
 * records the undo step before it touches the item, writes the value, and ends in colourTail,
 * which sends the redraw the palette's current values with the changed one put in. Frame and
 * background setters work on a copy of the item's geometry and hand it back whole; contents and
 * picture setters first resolve the item with contentsItemOf. applyItemColour reaches the same
 * setters from a command record.
 */
#include "colour/item_colour_commands.h"

#include "colour/colour_books.h"
#include "colour/colours_palette_state.h"
#include "colour/item_colour_targets.h"
#include "colour/placed_item_links.h"
#include "fonts/text_commands.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "undo/undo_stack.h"

namespace {

// Undo details of the shade, angle and second shade changes of one item.
constexpr int16_t kShadeDetail = 16393;
constexpr int16_t kAngleDetail = 16394;
constexpr int16_t kSecondShadeDetail = 16399;
// The message box of a refusal.
constexpr int32_t kMessageKind = 512;
constexpr int32_t kMessageIcon = 48;

// A colour change has no detail of its own and gets 0, so a background colour step is recorded
// with 0, a shade step with 16393 and a second shade step with 16399.
int16_t undoDetailOf(int32_t attribute) {
    return attribute == kShadeAttribute ? kShadeDetail : attribute == kSecondShadeAttribute ? kSecondShadeDetail : 0;
}

// The palette's values with the changed attribute replaced, told to the redraw.
void colourTail(int16_t target, ItemObject* item, int32_t attribute, int32_t value) {
    // The values start from the palette's state, not from the item. If the palette holds shade A
    // and the attribute is colour, the redraw gets the new colour together with shade A. Attribute
    // 0, which the blend commands pass, matches no branch and sends the palette's values as they
    // are.
    const ColoursPaletteState& p = coloursPaletteState();
    ColourChange change{item, p.colourId, p.shade, p.secondShade};
    if (attribute == kColourAttribute) change.colour = int16_t(value);
    else if (attribute == kShadeAttribute) change.shade = value;
    else if (attribute == kSecondShadeAttribute) change.secondShade = value;
    redrawAfterColourChange(target, change);
}

void applyToFrameSet(FrameColourSet& set, int32_t attribute, int32_t value) {
    if (attribute == kColourAttribute) {
        // "None" is kept as a flag beside the colour, and the colour is then set to 0, so the id
        // kTargetColourNone never ends up in the set itself.
        set.none = value == kTargetColourNone;
        set.colour = set.none ? int16_t(0) : int16_t(value);
    } else if (attribute == kShadeAttribute) {
        set.shade = value;
    } else if (attribute == kSecondShadeAttribute) {
        set.secondShade = value;
    }
}

// Whatever is neither colour nor shade is taken as the second shade, so a new attribute needs a
// branch here before it may reach the text.
int16_t textAttributeOf(int32_t attribute) {
    return attribute == kColourAttribute ? kTextColourAttribute
           : attribute == kShadeAttribute ? kTextShadeAttribute
                                          : kTextSecondShadeAttribute;
}

// The picture (or its background) takes the value as one undo step; a picture whose
// file is missing or modified refuses, and the palette shows the picture's own colour.
int32_t setPictureValue(ItemObject* box, bool background, int32_t attribute, int32_t value) {
    PictureColourAccess& access = pictureColourAccess();
    // The link is tested before beginChange and the undo step, so a refusal leaves the picture and
    // the undo history as they were.
    const int16_t status = pictureLinkStatus(box, 1);
    if (status == 1 || status == 2) {
        showPictureRefusesColour();
        PictureColourValues own;
        if (attribute == kColourAttribute && access.read(box, background, &own))
            coloursPaletteState().colourId = own.colour;
        return kPictureRefusesColour;
    }
    // beginChange and endChange bracket the write. Keep early returns out of this stretch, or the
    // change stays open.
    access.beginChange(box);
    recordUndoStep(kUndoItemChange, 0, box);
    access.write(box, background, attribute, value);
    access.endChange(box);
    return 0;
}

}  // namespace

void showPictureRefusesColour() {
    char text[256];
    stringFromResourceList(text, sizeof text, kPictureMessageList, kPictureMessageIndex, kStringListType);
    // An empty string from the list is replaced by the built-in sentence, so the box still has
    // something to say.
    if (!text[0])
        snprintf(text, sizeof text, "%s",
                 "The colours of this picture cannot be changed while its file is missing or modified.");
    ShowMessageBox(kMessageKind, kMessageIcon, text, 0);
}

namespace {

// One value of the frame's first colour set, or of the second that paints its gaps.
int32_t setFrameSetValue(ItemObject* item, bool gaps, int32_t value, int32_t attribute) {
    if (!item) return kColourCommandRefused;
    ItemGeometry g = item->geometry;
    recordUndoStep(kUndoItemChange, 0, item);
    // The set is read back from the geometry first, so the attributes that are not being changed
    // keep their values when the set is stored again.
    FrameColourSet set = frameColourSet(g, gaps);
    applyToFrameSet(set, attribute, value);
    setFrameColourSet(g, gaps, set);
    item->setItemGeometry(&g, nullptr);
    if (attribute == kSecondShadeAttribute) refreshPlacedItemLink(item);
    colourTail(kPaletteTargetFrame, item, attribute, value);
    return 0;
}

}  // namespace

int32_t setFrameColourValue(ItemObject* item, int32_t value, int32_t attribute) {
    return setFrameSetValue(item, false, value, attribute);
}

int32_t setFrameGapColourValue(ItemObject* item, int32_t value, int32_t attribute) {
    return setFrameSetValue(item, true, value, attribute);
}

int32_t setContentsColourValue(ItemObject* target, int32_t value, int32_t attribute) {
    if (!target) return kColourCommandRefused;
    ItemObject* item = contentsItemOf(target);
    if (item->kind == kItemTextBox) {
        // The focus switch lasts to the end of this block, so the story is looked up, changed and
        // recomposed while it is in force.
        ItemFocusSwitch focus(item);
        CommandStory* story = storyOfTextBox(item);
        if (story && story->canRecordTextUndo(kUndoTextChange)) {
            beginUndoAction(kUndoTextChange, 0);
            // The selection is hidden before the text changes and shown again after it is
            // recomposed, so it is not drawn against the old line layout.
            story->showSelection(false);
            story->applyAttribute(textAttributeOf(attribute), value);
            story->recompose();
            story->showSelection(true);
            endUndoAction();
        }
    } else if (item->kind == kItemPictureBox) {
        // A refusal returns before the link refresh and the redraw, as nothing has changed.
        if (setPictureValue(item, false, attribute, value) != 0) return kPictureRefusesColour;
    }
    if (attribute == kSecondShadeAttribute) refreshPlacedItemLink(item);
    colourTail(kPaletteTargetContents, item, attribute, value);
    return 0;
}

int32_t setBackgroundColourValue(ItemObject* item, int32_t layer, int32_t value, int32_t attribute) {
    if (!item) return kColourCommandRefused;
    if (layer == kBackgroundLayerColour || layer == kBackgroundLayerWithBlend) {
        ItemGeometry g = item->geometry;
        recordUndoStep(kUndoItemChange, undoDetailOf(attribute), item);
        // An item with a line shape takes its background colour in its first frame set, the one
        // setFrameColourValue changes too. Other items keep the background in fields of their own,
        // and for them the geometry goes back unaltered below.
        if (hasLineShape(item)) {
            FrameColourSet set = frameColourSet(g, false);
            applyToFrameSet(set, attribute, value);
            setFrameColourSet(g, false, set);
        } else if (attribute == kColourAttribute) {
            const uint8_t none = value == kTargetColourNone ? 1 : 0;
            const auto colour = int16_t(value);
            item->setItemField18(&none, nullptr);
            item->setItemField3(&colour, nullptr);
        } else if (attribute == kShadeAttribute) {
            item->setItemField4(&value, nullptr);
        } else if (attribute == kSecondShadeAttribute) {
            item->setItemField11(&value, nullptr);
        }
        item->setItemGeometry(&g, nullptr);
    } else if (layer == kBackgroundLayerBlendColour) {
        ItemBlendData blend;
        // An item without blend data records no undo step and stays as it is; the redraw still
        // follows and the answer is 0.
        if (itemBlendData(item, &blend)) {
            recordUndoStep(kUndoItemChange, undoDetailOf(attribute), item);
            if (attribute == kColourAttribute) blend.colour = int16_t(value);
            else if (attribute == kShadeAttribute) blend.shade = value;
            else if (attribute == kSecondShadeAttribute) blend.secondShade = value;
            setItemField13WithFlag(item, blend, 1);
        }
    }
    colourTail(kPaletteTargetBackground, item, attribute, value);
    // A shade change, or a negative layer, does not refresh the placed item link.
    if (layer >= 0 && (attribute == kColourAttribute || attribute == kSecondShadeAttribute))
        refreshPlacedItemLink(item);
    return 0;
}

int32_t setBlendAngle(ItemObject* item, Fixed angle) {
    if (!item) return kColourCommandRefused;
    ItemBlendData blend;
    if (!itemBlendData(item, &blend)) return 0;
    // The group stays open across the redraw. The early returns come before it is opened, so each
    // beginUndoGroup meets its endUndoGroup.
    beginUndoGroup(kUndoItemChange, kAngleDetail, item);
    blend.angle = angle;
    setItemField13WithFlag(item, blend, 1);
    colourTail(kPaletteTargetBackground, item, 0, 0);
    endUndoGroup();
    return 0;
}

int32_t setBlendStyle(ItemObject* item, int32_t value) {
    if (!item) return kColourCommandRefused;
    // The cut to 16 bits decides the style: 65535 becomes -1, and 65539 becomes 3.
    const auto style = int16_t(value);
    // The flag overrides the stored colour, so "none" can be compared below like any other colour
    // id.
    const int16_t background = item->field18Flag ? kTargetColourNone : item->backgroundColour;
    ItemBlendData blend;
    const bool had = itemBlendData(item, &blend);
    // Without blend data the three values are copied from the background, which makes `untouched`
    // true below.
    if (!had) {
        blend = ItemBlendData{};
        blend.colour = background;
        blend.shade = item->backgroundShade;
        blend.secondShade = item->backgroundOpacity;
    }
    const int16_t current = blend.style;
    // Choosing the current style again, or the mixed one, records nothing and goes straight to the
    // redraw.
    if (style != kBlendStyleMixed && style != current) {
        if (style != 0) {
            const bool untouched = blend.colour == background && blend.shade == item->backgroundShade &&
                                   blend.secondShade == item->backgroundOpacity;
            // An untouched blend would run from the background colour to itself and show nothing,
            // so a contrasting second colour is chosen: black on white or on none, white on
            // anything else. A blend whose colour or shades were already set keeps its colour.
            if (current == 0 && untouched)
                blend.colour = background == kTargetColourNone || background == kWhiteColourId ? kBlackColourId
                                                                                             : kWhiteColourId;
            if (current == 0) blend.secondShade = item->backgroundOpacity;
            blend.style = style;
            recordUndoStep(kUndoItemChange, 0, item);
            setItemField13WithFlag(item, blend, 1);
            if (background == kTargetColourNone || blend.colour == kTargetColourNone) refreshPlacedItemLink(item);
        } else {
            ColoursPaletteState& p = coloursPaletteState();
            p.styleRadio = kPaletteStyleRadioPlain;
            p.selectedRadio = kPaletteStyleRadioPlain;
            // The palette's radios go to plain in either case, but an undo step is worth recording
            // just when there is blend data to switch off. Flag 0 does that, where the other calls
            // pass 1.
            if (had) {
                recordUndoStep(kUndoItemChange, 0, item);
                setItemField13WithFlag(item, blend, 0);
            }
        }
    }
    colourTail(kPaletteTargetBackground, item, 0, 0);
    return 0;
}

// Attribute and value stand in the opposite order to the other setters. Both are int32_t, so the
// compiler does not notice a swap.
int32_t setPictureBackgroundColourValue(ItemObject* target, int32_t attribute, int32_t value) {
    if (!target) return kColourCommandRefused;
    ItemObject* item = contentsItemOf(target);
    if (item->kind == kItemPictureBox && setPictureValue(item, true, attribute, value) != 0)
        return kPictureRefusesColour;
    colourTail(kPaletteTargetPictureBackground, item, attribute, value);
    return 0;
}

int32_t applyItemColour(ItemObject* item, const ItemColourCommand* command) {
    if (!item || !command) return kColourCommandRefused;
    const ItemColourCommand& c = *command;
    // For colour, shade and second shade the command number is itself the attribute and is passed
    // on unchanged. The layer counts for the background target alone, and the gap colours of a
    // frame have no target here.
    switch (c.command) {
        case kColourCommandBlendStyle: return setBlendStyle(item, c.value);
        case kColourCommandBlendAngle: return setBlendAngle(item, c.value);
        case kColourCommandColour:
        case kColourCommandShade:
        case kColourCommandSecondShade:
            switch (c.target) {
                case kColourTargetFrame: return setFrameColourValue(item, c.value, c.command);
                case kColourTargetContents: return setContentsColourValue(item, c.value, c.command);
                case kColourTargetBackground: return setBackgroundColourValue(item, c.layer, c.value, c.command);
                case kColourTargetPictureBackground: return setPictureBackgroundColourValue(item, c.command, c.value);
                default: return kColourCommandRefused;
            }
        default: return kColourCommandRefused;
    }
}
