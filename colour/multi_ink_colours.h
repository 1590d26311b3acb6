// The components of a colour table's multi-ink colours: found, added, changed and removed by
// component id, walked per colour and per ink; colours prepared for removal; and the spot
// switch of an ink colour that multi-ink colours use. Queries offer their call to add-on
// modules first (colour_query.h).
#pragma once

#include <cstdint>

#include "resources/colour_definition.h"

class ColourTable;

enum : int16_t {
    kHookMarkColourForRemoval = 175,
    kHookComponentCount = 176,
    kHookComponentById = 191,
    kHookSetComponent = 192,
    kHookAddComponent = 193,
    kHookRemoveComponent = 194,
    kHookFirstComponentUsingInk = 196,
    kHookNextComponentUsingInk = 197,
};

// Takes the colour's components out (of a multi-ink colour, or those of other colours that
// use it as an ink) and marks it deletable for removeMarkedColours: 1, or 0 (error word 24).
int32_t markColourForRemoval(ColourTable* table, int16_t colourId);
// 1 with the record when a multi-ink colour holds the component; 0 (23 for a null out).
int32_t componentById(ColourTable* table, int32_t componentId, InkSourceRecord* out);
// Changes a component within its own multi-ink colour, to an ink that is a model colour: 1.
int32_t setComponent(ColourTable* table, int32_t componentId, const InkSourceRecord* record);
// The new component's id, 0 when it could not be added.
int32_t addComponent(ColourTable* table, const InkSourceRecord* record);
// Error pair: 4 no table, 5 no such component.
int32_t removeComponent(ColourTable* table, int32_t componentId);
int32_t componentCount(ColourTable* table, int16_t colourId);
int32_t firstComponentId(ColourTable* table, int16_t colourId);
// The next component of the same colour, 0 after the last.
int32_t nextComponentIdOf(ColourTable* table, int32_t componentId);
// The components of the multi-ink colours that use an ink, colour by colour; 0 at the end.
int32_t firstComponentUsingInk(ColourTable* table, int16_t inkColourId);
int32_t nextComponentUsingInk(ColourTable* table, int32_t componentId);
// Sets whether the colour is a spot colour (property 1). Making an ink in use a process
// colour asks first; answered 2 the colour stays a spot colour, else its components go.
// The property answer in the high half, the final value in the low 16 bits.
int32_t setSpotWithInkCheck(ColourTable* table, int32_t value, int16_t colourId);
