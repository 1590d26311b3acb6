#include "items/picture_content.h"

void PlainPictureContent::copySettingsFrom(const PictureContentBase& other) {
    if (&other == this) return;
    if (const auto* plain = dynamic_cast<const PlainPictureContent*>(&other)) {
        // The data reference is the other content's own file record.
        const Handle own = dataRef;
        colour = plain->colour;
        colourSecondValue = plain->colourSecondValue;
        shade = plain->shade;
        secondScale = plain->secondScale;
        firstValue = plain->firstValue;
        firstScale = plain->firstScale;
        firstShort = plain->firstShort;
        firstSecondShort = plain->firstSecondShort;
        flag = plain->flag;
        pair[0] = plain->pair[0];
        pair[1] = plain->pair[1];
        for (int i = 0; i < 8; ++i) values[i] = plain->values[i];
        byte = plain->byte;
        kindSetting = plain->kindSetting;
        value32 = plain->value32;
        shortValue = plain->shortValue;
        dataRef = own;
        secondValue = plain->secondValue;
        secondShort = plain->secondShort;
        source = plain->source;
        bytes[0] = plain->bytes[0];
        bytes[1] = plain->bytes[1];
        lastValue = plain->lastValue;
    }
}
