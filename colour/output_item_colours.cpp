/*
 * Works out, for PostScript output, the colour space a colour is written in and the model its
 * values are given in. outputColourInfo builds the record of one colour, itemColourSpaces weighs
 * the records of an item's two colours and names the one that rules, and the two picture queries
 * read the record of a single deciding colour. The answers rest on the colour-space stack and the
 * output set-up at the moment of the call, so both must be in place first. The picture queries ask
 * for the separation state themselves, while itemColourSpaces takes it from its caller.
 */
#include "colour/output_item_colours.h"

#include "colour/colour_list.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/item_colour_marks.h"
#include "colour/item_colour_usage.h"
#include "colour/output_colours.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"

namespace {

// While this is null, outputWritesSeparations asks the current set-up instead.
OutputSeparationsQuery separationsQuery = nullptr;

// The colour, second-colour code and shades of a picture box's content.
struct PictureColours {
    int16_t colour = 0, secondCode = 0;
    Fixed shade = 0x10000, secondShade = 0x10000;
};
PictureColours pictureColoursOf(ItemObject* box) {
    PictureColours out;
    PictureBoxItem* b = asPictureBox(resolvePrototypeItem(box));
    if (!b) return out;
    // This kind of content sets no second shade, so secondShade keeps full strength, 0x10000.
    if (const auto* c = dynamic_cast<const PictureContent*>(b->content())) {
        out.colour = c->colourSub.colour;
        out.secondCode = c->colourSub.second;
        out.shade = c->colourSub.shade;
    } else if (const PlainPictureContent* p = b->plainContent()) {
        out.colour = p->colour;
        out.secondCode = p->colourSecondValue;
        out.shade = p->shade;
        out.secondShade = p->secondScale;
    }
    return out;
}

}  // namespace

void outputColourInfo(ColourTable* table, uint8_t separations, int16_t colourId, Fixed shade,
                      OutputColourRecord* out) {
    *out = {};
    if (!table) table = currentColourTable();
    out->spot = colourHasProperty(table, colourId, kSpotColourProperty) ? 1 : 0;
    out->registration = colourHasProperty(table, colourId, kRegistrationColourProperty) ? 1 : 0;
    out->multiInk = colourKind(table, colourId) == kColourKindMultiInk ? 1 : 0;
    uint32_t own = 0;
    char value[256] = {};
    colourValueForModel(table, colourId, 0, &own, value);
    out->ownModel = own;
    // With flag 0x4000 the set-up takes the space's model from the colour's own value for it.
    uint32_t space = currentColourSpaceModel();
    const OutputSetup* setup = currentOutputSetup();
    if (setup && (setup->flagWord & kSetupValuesThroughSpace)) {
        FourCharCode code = 0;
        currentColourSpace(&code);
        uint16_t components[kMaxColourComponents] = {};
        const uint32_t flags = (setup->flagWord & kSetupNoSeparations) ? 2 : 0;
        // The call writes into space, so a failure has to put the stack's model back.
        if (!colourValueForSpace(table, colourId, shade, code, kNoColour, &space, components, nullptr, flags))
            space = currentColourSpaceModel();
    }
    out->space = space;
    out->valueModel = space;
    // The order of the cases matters: while plates are written, a spot is settled here before the
    // multi-ink case is looked at. In a Lab space a tint such as 0x8000 is written in the output's
    // current space with CMYK values; at full shade, 0x10000, the next case leaves both space and
    // values in Lab.
    if (separations && out->spot && shade >= 1 && shade <= 0xFFFF && space == kLabModel) {
        out->space = currentColourSpaceModel();
        out->spaceFromOutput = 1;
        out->valueModel = kCmykModel;
        out->deviceN = 1;
    } else if (separations && out->spot) {
        out->valueModel = space == kSixColourModel ? kCmykModel : space;
        out->deviceN = 1;
    } else if (out->multiInk || out->registration) {
        out->space = kCmykModel;
        out->valueModel = kCmykModel;
        out->deviceN = 1;
    }
}

void itemColourSpaces(ColourTable* table, ItemObject* item, uint8_t mode, ItemColourSpaces* spaces) {
    *spaces = {};
    spaces->valueModel = kCmykModel;
    if (!item) return;
    if (!table) table = currentColourTable();
    ItemColourOverride o;
    int16_t a = item->backgroundColour, b = 0;
    if (itemColourOverride(item, &o)) {
        a = o.colour;
        b = o.secondColour;
    }
    OutputColourRecord records[2];
    outputColourInfo(table, mode, a, 0x10000, &records[0]);
    outputColourInfo(table, mode, b, 0x10000, &records[1]);
    int32_t pi = 0, qi = 1;
    bool second = b != 0;
    // With a first colour of 0 the second colour's record leads, and the item counts as having one
    // colour.
    if (a == 0) {
        pi = 1;
        qi = 0;
        second = false;
    }
    // These are references, so the changes below reach the records copied out at the end.
    OutputColourRecord& p = records[pi];
    OutputColourRecord& q = records[qi];
    const uint32_t s = currentColourSpaceModel();
    // p must come first, because q takes over p's flag as this loop has left it.
    for (OutputColourRecord* r : {&p, &q}) {
        if (r->ownModel != kLabModel) continue;
        r->space = s;
        r->spaceFromOutput = r == &q ? p.spaceFromOutput : 1;
        if (s != kCmykModel && callColourModel400(s)) {
            r->deviceN = 1;
            r->valueModel = kCmykModel;
        }
    }
    int32_t ruling = pi;
    uint32_t space = p.space, valueModel = kCmykModel;
    // A device-N leader settles the space. When two colours agree on a value model it is kept,
    // except for a spot blended with a different colour, which stays with the CMYK set above.
    if (p.deviceN) {
        space = kDeviceNSpace;
        if (!second)
            valueModel = p.valueModel;
        else if (p.valueModel != q.valueModel)
            valueModel = kCmykModel;
        else if (p.spot == 0 || a == b)
            valueModel = p.valueModel;
    } else if (q.deviceN) {
        ruling = qi;
        space = kDeviceNSpace;
        valueModel = p.valueModel == q.valueModel ? p.valueModel : kCmykModel;
    } else if (p.ownModel == kLabModel && second && q.ownModel != kLabModel) {
        // Neither colour goes out as device-N here, so the one not defined in Lab rules.
        p.spaceFromOutput = 0;
        ruling = qi;
        space = q.space;
    }
    spaces->records[0] = records[0];
    spaces->records[1] = records[1];
    spaces->ruling = ruling;
    spaces->space = space;
    spaces->valueModel = valueModel;
}

void setOutputSeparationsQuery(OutputSeparationsQuery query) { separationsQuery = query; }
bool outputWritesSeparations() {
    return separationsQuery ? separationsQuery() : setupSeparates(currentOutputSetup());
}

namespace {

// The output record of the colour that decides how the box's picture colours are
// written: the picture colour alone, or the second colour (the override's, else the box's
// background) when the picture has one. False without a box.
bool pictureDecidingColour(ColourTable* table, ItemObject* pictureBox, OutputColourRecord* out) {
    if (!pictureBox) return false;
    if (!table) table = currentColourTable();
    // The content comes from the resolved prototype, but the override and the background below are
    // read from the box itself.
    const PictureColours c = pictureColoursOf(pictureBox);
    const uint8_t mode = outputWritesSeparations() ? 1 : 0;
    OutputColourRecord first;
    outputColourInfo(table, mode, c.colour, c.shade, &first);
    *out = first;
    if (c.secondCode == -3) return true;
    ItemColourOverride o;
    if (itemColourOverride(pictureBox, &o)) {
        // The second code picks a case and is not used as a colour id. Code 0 takes the override's
        // first colour at that colour's own shade, unless it is 0; other codes take the second
        // colour at the picture's second shade.
        if (c.secondCode == 0) {
            if (o.colour != 0) outputColourInfo(table, mode, o.colour, o.shade, out);
        } else {
            outputColourInfo(table, mode, o.secondColour, c.secondShade, out);
        }
    } else if (c.secondCode != 0) {
        // The picture's second colour is the box's background.
        outputColourInfo(table, mode, pictureBox->backgroundColour, c.secondShade, out);
    }
    return true;
}

}  // namespace

int32_t pictureColourSpace(ColourTable* table, ItemObject* pictureBox) {
    OutputColourRecord decider;
    // This is the record's plain space even for a device-N colour; kDeviceNSpace is not put in its
    // place as itemColourSpaces does.
    return pictureDecidingColour(table, pictureBox, &decider) ? int32_t(decider.space) : 0;
}

uint32_t pictureColourModel(ColourTable* table, ItemObject* pictureBox) {
    OutputColourRecord decider;
    return pictureDecidingColour(table, pictureBox, &decider) ? decider.valueModel : 0;
}
