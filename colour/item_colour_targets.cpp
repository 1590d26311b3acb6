#include "colour/item_colour_targets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pictures/boxes/picture_box_changes.h"
#include "colour/colours_palette_state.h"
#include "document/document_listener.h"
#include "document/item_notification.h"
#include "fonts/text_commands.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_object.h"
#include "items/item_runaround.h"
#include "items/item_structure.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"

namespace {

// Byte offsets of the frame values in an ItemGeometry, per set.
struct FrameLayout {
    int noneBit;
    int colour, shade, secondShade;
};
constexpr int kFrameNoneByte = 4;
constexpr FrameLayout kFrameSets[2] = {{0x01, 16, 8, 12}, {0x02, 40, 32, 36}};

template <class T>
T geometryValue(const ItemGeometry& g, int offset) {
    T v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(g.words) + offset, sizeof v);
    return v;
}
template <class T>
void setGeometryValue(ItemGeometry& g, int offset, T v) {
    memcpy(reinterpret_cast<uint8_t*>(g.words) + offset, &v, sizeof v);
}

template <class T>
void put(T* out, T value) {
    if (out) *out = value;
}

PictureColourAccess& programPictureAccess() {
    static PictureColourAccess access;
    return access;
}
PictureColourAccess* installedPictureAccess = nullptr;

// The frame values as the frame target reads them.
void readFrame(const ItemObject* item, int16_t* colour, Fixed* shade, Fixed* secondShade) {
    const FrameColourSet set = frameColourSet(item->geometry, false);
    put(colour, set.none ? kTargetColourNone : set.colour);
    put(shade, set.shade);
    put(secondShade, set.secondShade);
}

// The descendants of a group that are no groups, in member order.
void leavesOf(ItemObject* group, std::vector<ItemObject*>& out) {
    for (ItemObject* m : group->members) {
        if (m->kind == kItemGroup) leavesOf(m, out);
        else out.push_back(m);
    }
}

bool allMarkersMixed(const TargetColourValues& v) {
    return v.colour == kTargetColourMixed && v.shade == kTargetValueMixed && v.secondShade == kTargetValueMixed &&
           v.angle == kTargetValueMixed && v.blendStyle == kBlendStyleMixed;
}

bool takesNoBlend(const ItemObject* item, int16_t blendStyle) {
    return (item->firstFlags & kItemNoBlendFlags) != 0 && blendStyle == 0;
}

template <class T>
void mergeOne(T* target, T value, T none, T mixed) {
    if (!target) return;
    if (*target == none) *target = value;
    else if (value != none && value != *target) *target = mixed;
}

}  // namespace

void markItemDocumentChanged(ItemObject* item) {
    if (DocumentRecord* d = documentOfItem(item)) broadcastDocumentChanged(*d);
}

bool itemBlendData(const ItemObject* item, ItemBlendData* out) {
    uint8_t bytes[kSlotDataSize];
    if (!itemSlotData(item, bytes)) return false;
    memcpy(out, bytes, sizeof *out);
    return true;
}

int32_t setItemField13WithFlag(ItemObject* item, const ItemBlendData& data, uint8_t present) {
    ItemSlotData slot{};
    memcpy(slot.bytes, &data, sizeof slot.bytes);
    slot.present = present;
    return item->setItemField13(&slot, nullptr);
}

FrameColourSet frameColourSet(const ItemGeometry& g, bool second) {
    const FrameLayout& l = kFrameSets[second ? 1 : 0];
    FrameColourSet set;
    set.none = (geometryValue<uint8_t>(g, kFrameNoneByte) & l.noneBit) != 0;
    set.colour = geometryValue<int16_t>(g, l.colour);
    set.shade = geometryValue<Fixed>(g, l.shade);
    set.secondShade = geometryValue<Fixed>(g, l.secondShade);
    return set;
}

void setFrameColourSet(ItemGeometry& g, bool second, const FrameColourSet& set) {
    const FrameLayout& l = kFrameSets[second ? 1 : 0];
    uint8_t flags = geometryValue<uint8_t>(g, kFrameNoneByte);
    flags = set.none ? uint8_t(flags | l.noneBit) : uint8_t(flags & ~l.noneBit);
    setGeometryValue(g, kFrameNoneByte, flags);
    setGeometryValue(g, l.colour, set.colour);
    setGeometryValue(g, l.shade, set.shade);
    setGeometryValue(g, l.secondShade, set.secondShade);
}

int16_t frameTargetColour(const FrameColourSet& set) {
    return set.colour == 0 && set.none ? kTargetColourNone : set.colour;
}

bool PictureColourAccess::read(ItemObject* box, bool background, PictureColourValues* out) {
    // An imported picture has a background colour of its own; the second shade of each
    // colour is its opacity.
    if (PictureContent* c = pictureContentOf(box)) {
        out->colour = background ? c->backgroundColour.colourId : c->colourSub.colour;
        out->shade = background ? c->backgroundColour.shade : c->colourSub.shade;
        out->secondShade = background ? c->backgroundColour.opacity : c->pictureOpacity;
        return true;
    }
    if (background) return false;
    if (PlainPictureContent* c = plainContentOf(box)) {
        out->colour = c->colour;
        out->shade = c->shade;
        out->secondShade = c->secondScale;
        return true;
    }
    return false;
}

bool PictureColourAccess::write(ItemObject* box, bool background, int32_t attribute, int32_t value) {
    // A colour id is 16 bits: a wider one is refused, never cut to another colour.
    if (attribute == kColourAttribute && (value < INT16_MIN || value > INT16_MAX)) return false;
    if (PictureContent* c = pictureContentOf(box)) {
        if (attribute != kColourAttribute && attribute != kShadeAttribute && attribute != kSecondShadeAttribute)
            return false;
        // One batch: the boxes hear of the colours once, when it ends.
        c->beginChange();
        if (attribute == kColourAttribute) {
            if (background) c->setBackgroundColourId(int16_t(value));
            else c->setPictureColourId(int16_t(value));
        } else if (attribute == kShadeAttribute) {
            if (background) c->setBackgroundShade(value);
            else c->setPictureShade(value);
        } else if (background) {
            c->setBackgroundOpacity(value);
        } else {
            c->setPictureOpacity(value);
        }
        c->coloursChanged();
        c->endChange();
        return true;
    }
    if (background) return false;
    if (PlainPictureContent* c = plainContentOf(box)) {
        if (attribute == kColourAttribute) c->colour = int16_t(value);
        else if (attribute == kShadeAttribute) c->shade = value;
        else if (attribute == kSecondShadeAttribute) c->secondScale = value;
        else return false;
        return true;
    }
    return false;
}

void PictureColourAccess::changed(ItemObject* box, int32_t flags) {
    if (box) updatePictureOnChange(box, uint32_t(flags));
}

void setPictureColourAccess(PictureColourAccess* access) { installedPictureAccess = access; }

PictureColourAccess& pictureColourAccess() {
    return installedPictureAccess ? *installedPictureAccess : programPictureAccess();
}

ItemObject* contentsItemOf(ItemObject* item) {
    if (!item || !isPrototypeItem(prototypeItems(), item)) return item;
    if (item->kind == kItemTextBox) return &prototypeItems().textBox;
    if (item->kind == kItemPictureBox) return &prototypeItems().pictureBox;
    return item;
}

int16_t pictureLinkStatus(const ItemObject* box, int32_t) {
    return box && box->kind == kItemPictureBox ? int16_t(box->pictureStatus) : 0;
}

int32_t itemTargetColour(ItemObject* item, int32_t kind, int32_t layer, int16_t* colour, Fixed* shade,
                         Fixed* secondShade, Fixed* angle, int16_t* blendStyle) {
    if (!item) return 0;
    ItemBlendData blend;
    const bool hasBlend = itemBlendData(item, &blend);
    switch (kind) {
        case kColourTargetFrame: readFrame(item, colour, shade, secondShade); break;
        case kColourTargetContents: {
            item = contentsItemOf(item);
            if (item->kind == kItemTextBox) {
                if (CommandStory* story = storyOfTextBox(item)) {
                    put(colour, int16_t(story->characterValue(0, kTextColourAttribute)));
                    put(shade, Fixed(story->characterValue(0, kTextShadeAttribute)));
                    put(secondShade, Fixed(story->characterValue(0, kTextSecondShadeAttribute)));
                    break;
                }
            } else if (item->kind == kItemPictureBox) {
                PictureColourValues v;
                pictureColourAccess().read(item, false, &v);
                put(colour, v.colour);
                put(shade, v.shade);
                put(secondShade, v.secondShade);
                break;
            }
            put(colour, kTargetColourNoValue);
            put(shade, kTargetValueNoValue);
            put(secondShade, kTargetValueNoValue);
            break;
        }
        case kColourTargetBackground:
            if (layer == kBackgroundLayerBlendColour) {
                if (!hasBlend) {
                    put(colour, kTargetColourNoValue);
                    put(shade, kTargetValueNoValue);
                    put(secondShade, kTargetValueNoValue);
                    put(angle, kTargetValueNoValue);
                    put(blendStyle, int16_t(0));
                    return 0;
                }
                put(colour, blend.colour);
                put(shade, Fixed(blend.shade));
                put(secondShade, Fixed(blend.secondShade));
            } else if (layer == kBackgroundLayerColour || layer == kBackgroundLayerWithBlend) {
                if (hasLineShape(item)) {
                    readFrame(item, colour, shade, secondShade);
                } else {
                    put(colour, item->field18Flag ? kTargetColourNone : item->backgroundColour);
                    put(shade, item->backgroundShade);
                    put(secondShade, item->backgroundOpacity);
                }
            } else {
                return 0;
            }
            if (layer != kBackgroundLayerColour) {
                put(angle, hasBlend ? Fixed(blend.angle) : kTargetValueNoValue);
                put(blendStyle, hasBlend ? blend.style : int16_t(0));
                return 0;
            }
            break;
        case kColourTargetPictureBackground: {
            PictureColourValues v;
            item = contentsItemOf(item);
            if (item->kind == kItemPictureBox) pictureColourAccess().read(item, true, &v);
            put(colour, v.colour);
            put(shade, v.shade);
            put(secondShade, v.secondShade);
            break;
        }
        default: return 0;
    }
    put(angle, kTargetValueNoValue);
    put(blendStyle, kBlendStyleNoValue);
    return 0;
}

int32_t mergeTargetColours(int16_t* colour, int16_t newColour, Fixed* shade, Fixed newShade, Fixed* secondShade,
                           Fixed newSecondShade, Fixed* angle, Fixed newAngle, int16_t* blendStyle,
                           int16_t newBlendStyle) {
    mergeOne(colour, newColour, kTargetColourNoValue, kTargetColourMixed);
    mergeOne(shade, newShade, kTargetValueNoValue, kTargetValueMixed);
    mergeOne(secondShade, newSecondShade, kTargetValueNoValue, kTargetValueMixed);
    mergeOne(angle, newAngle, kTargetValueNoValue, kTargetValueMixed);
    mergeOne(blendStyle, newBlendStyle, kBlendStyleNoValue, kBlendStyleMixed);
    return 0;
}

void gatherItemTargetColour(ItemObject* item, int32_t kind, int32_t layer, TargetColourValues& out,
                            uint8_t* allMixed) {
    if (!item) return;
    if (allMixed && *allMixed && allMarkersMixed(out)) return;
    if (isMemberOfConstrainedGroup(item)) item = firstGroupMember(item);
    if (item->kind == kItemGroup) {
        for (ItemObject* m : item->members) gatherItemTargetColour(m, kind, layer, out, allMixed);
        return;
    }
    TargetColourValues v;
    itemTargetColour(item, kind, layer, &v.colour, &v.shade, &v.secondShade, &v.angle, &v.blendStyle);
    mergeTargetColours(&out.colour, v.colour, &out.shade, v.shade, &out.secondShade, v.secondShade, &out.angle,
                       v.angle, &out.blendStyle, v.blendStyle);
    if (allMixed && !*allMixed && takesNoBlend(item, v.blendStyle)) *allMixed = 1;
}

void itemTargetColourState(const TargetColourQuery& q) {
    ItemObject* item = q.item;
    if (!item) return;
    const bool group = item->kind == kItemGroup;
    ItemObject* source = item;
    if (isInConstrainedGroup(item)) {
        source = firstGroupMember(item);
    } else if (group) {
        std::vector<ItemObject*> leaves;
        leavesOf(item, leaves);
        source = leaves.empty() ? nullptr : leaves.front();
    }
    TargetColourValues v;
    v.colour = kTargetColourNoValue;
    uint8_t flag = 0;
    if (source) {
        itemTargetColour(source, q.kind, q.layer, &v.colour, &v.shade, &v.secondShade, &v.angle, &v.blendStyle);
        flag = takesNoBlend(source, v.blendStyle) ? 1 : 0;
    }
    if (group) {
        uint8_t allMixed = 0;
        gatherItemTargetColour(item, q.kind, q.layer, v, &allMixed);
    }
    put(q.colour, v.colour);
    put(q.shade, v.shade);
    put(q.secondShade, v.secondShade);
    put(q.angle, v.angle);
    put(q.blendStyle, v.blendStyle);
    put(q.flag, flag);
}

void colourTargetIndexes(const ColoursPaletteState& state, int32_t& target, int32_t& subTarget) {
    switch (state.target) {
    case kPaletteTargetFrame: target = 1; break;
    case kPaletteTargetContents: target = 2; break;
    case kPaletteTargetPictureBackground: target = 4; break;
    default: target = 3; break;
    }
    switch (state.styleRadio) {
    case kPaletteStyleRadioPlain: subTarget = 1; break;
    case kPaletteStyleRadioBlend:
        subTarget = (state.flags & kPaletteBlendStyleEnabled) && state.blendStyle != 0 ? 2 : 1;
        break;
    default: subTarget = 0; break;
    }
}

void readPaletteTargetColour(ColoursPaletteState& state, ItemObject* current) {
    if (!current) return;
    std::vector<ItemObject*> items;
    if (current->kind == kItemGroup) leavesOf(current, items);
    else items.push_back(current);
    int16_t blend = kBlendStyleNoValue;
    for (;;) {
        int32_t kind = 0, layer = 0;
        colourTargetIndexes(state, kind, layer);
        bool first = true;
        for (size_t i = 0; i < items.size(); ++i) {
            ItemObject* item = items[i];
            TargetColourValues v{kTargetColourNoValue, kTargetValueNoValue, kTargetValueNoValue, kTargetValueNoValue,
                                 kBlendStyleNoValue};
            uint8_t flag = 1;
            bool answered = false;
            if ((isMemberOfConstrainedGroup(item) || isConstrainedGroup(item)) &&
                countHookHandlers(kHookConstrainedTargetColour) > 0) {
                ItemObject* group = groupOfItem(item);
                ConstrainedColourBlock block;
                block.firstMember = ObjectRefOf(firstGroupMember(item));
                block.kind = kind;
                block.layer = layer;
                block.colour = kTargetColourNoValue;
                block.blendStyle = kBlendStyleNoValue;
                block.angle = kTargetValueNoValue;
                block.shade = kTargetValueNoValue;
                block.secondShade = kTargetValueNoValue;
                block.flag = 1;
                callHookHandlers(kHookAllModules, kHookConstrainedTargetColour, &block, 0, nullptr);
                if (block.answered) {
                    answered = true;
                    v = {block.colour, block.shade, block.secondShade, block.angle, block.blendStyle};
                    flag = block.flag;
                    // The module answered for the whole group: its other members are passed.
                    while (i + 1 < items.size() && isDescendantOf(items[i + 1], group)) ++i;
                }
            }
            if (!answered)
                itemTargetColour(item, kind, layer, &v.colour, &v.shade, &v.secondShade, &v.angle, &v.blendStyle);
            if (first) {
                state.colourId = v.colour;
                state.shade = v.shade;
                state.secondShade = v.secondShade;
                state.angle = v.angle;
                blend = v.blendStyle;
                state.flags = flag ? state.flags | kPaletteNoneRowFlag : state.flags & ~kPaletteNoneRowFlag;
                first = false;
            } else {
                mergeTargetColours(&state.colourId, v.colour, &state.shade, v.shade, &state.secondShade,
                                   v.secondShade, &state.angle, v.angle, &blend, v.blendStyle);
            }
        }
        if (state.colourId == kTargetColourNoValue && state.styleRadio != kPaletteStyleRadioPlain) {
            state.styleRadio = kPaletteStyleRadioPlain;
            continue;
        }
        break;
    }
    const auto rows = int16_t(state.blendStyleCodes.size() + 1);
    if (blend == kBlendStyleNoValue || blend == 0) {
        state.blendStyle = 0;
    } else if (blend == kBlendStyleMixed) {
        state.blendStyle = rows;
    } else {
        const auto at = std::find(state.blendStyleCodes.begin(), state.blendStyleCodes.end(), blend);
        state.blendStyle = at == state.blendStyleCodes.end() ? rows : int16_t(at - state.blendStyleCodes.begin() + 1);
    }
    if (state.angle == kTargetValueNoValue) state.angle = 0;
    if (state.shade == kTargetValueNoValue) state.shade = kFullShade;
    if (state.secondShade == kTargetValueNoValue) state.secondShade = kFullShade;
}

bool isOutputSuppressed(const ItemObject* item) { return frameColourSet(item->geometry, true).none; }

void redrawAfterColourChange(int16_t target, const ColourChange& change) {
    ItemObject* item = change.item;
    if (!item) return;
    const bool line = hasLineShape(item);
    const bool a = !item->field18Flag &&
                   (item->backgroundColour == 0 || item->backgroundShade == 0 || item->backgroundOpacity == 0);
    const bool b = change.colour != kTargetColourNone &&
                   (change.colour == 0 || change.shade == 0 || change.secondShade == 0);
    const bool n = (item->field18Flag != 0) == (change.colour == kTargetColourNone);
    const auto frameRedraw = [&] {
        if (line) notifyItemChange(item, 18, 0);
        else broadcastItemToDocument(item);
        markItemDocumentChanged(item);
    };
    if (target == kPaletteTargetFrame || (line && target != kPaletteTargetContents)) {
        frameRedraw();
        return;
    }
    const uint8_t runaround = itemRunaroundContour(*item).type;
    const bool r = line || target == kPaletteTargetContents ||
                   (runaround >= 2 && runaround != kRunaroundPictureShape && !(a == b && n));
    if (item->kind == kItemPictureBox) {
        int32_t flags = target == kPaletteTargetContents || target == kPaletteTargetPictureBackground ? 2
                        : target == kPaletteTargetBackground                                          ? 16
                                                                                                      : 0;
        if (r) flags |= 64;
        pictureColourAccess().changed(item, flags);
    }
    int32_t event;
    if (isOutputSuppressed(item)) event = 2;
    else if (item->kind == kItemTextBox && pendingTool == kContentTool) event = 16;
    else event = (runaround == kRunaroundItem ? n : a == b) ? 16 : 2;
    notifyItemChange(item, event, 0);
    if (r) {
        discardRunaroundCache(*item);
        markItemDocumentChanged(item);
    }
}
