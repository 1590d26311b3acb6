// The content object that a picture box owns. Until a picture is imported it is a
// PlainPictureContent, which keeps the box's picture settings in plain fields; its
// registry is attached under the box's registry while the box holds it.
#pragma once

#include <cstdint>

#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class PictureContentBase {
public:
    virtual ~PictureContentBase() = default;
    // Takes another content's settings (the plain fields, or those a picture content
    // copies out).
    virtual void copySettingsFrom(const PictureContentBase& other) = 0;
    // The second copy operation of the interface: the assignment of settings.
    virtual void assignSettingsFrom(const PictureContentBase& other) { copySettingsFrom(other); }
    // Whether a picture is present; a plain content has none.
    virtual bool hasPicture() const { return false; }

    PlainListenerRegistry registry;
};

class PlainPictureContent : public PictureContentBase {
public:
    void copySettingsFrom(const PictureContentBase& other) override;

    // The colour sub-record and the second sub-record (the shade).
    int16_t colour = 0;  // -3: the old form's colour of the box
    int16_t colourSecondValue = 0;
    Fixed shade = 0;
    Fixed secondScale = 0x10000;
    // The first sub-record.
    int32_t firstValue = 0;
    Fixed firstScale = 0x10000;
    int16_t firstShort = 0;
    int16_t firstSecondShort = 0;
    uint8_t flag = 0;  // stored as bit 9 of the box's picture flags
    int32_t pair[2] = {};
    int32_t values[8] = {};
    uint8_t byte = 0;
    uint8_t kindSetting = 0;
    int32_t value32 = 0;
    int16_t shortValue = 0;
    // The picture file record; a handle, so the stored forms never carry it.
    Handle dataRef;
    int32_t secondValue = 0;
    int16_t secondShort = -1;
    const void* source = nullptr;
    uint8_t bytes[2] = {};
    int32_t lastValue = 0;
};
