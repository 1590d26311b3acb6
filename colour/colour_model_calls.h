// The family of calls that send one colour-model message each: the internal members
// report through colourModelErrorWord, the members offered to add-on modules (9, 11, 303,
// 305, 308, 313, 314, 401, 501, 504, 505) through the error pair.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"

// Internal members.
int32_t callColourModel3(uint32_t code, int32_t selector, int32_t capacity, char* out);
int32_t callColourModel6(uint32_t code);
int32_t callColourModel7(uint32_t code, const char* value);
int32_t callColourModel8(uint32_t code, const char* value, const char* second);
int32_t callColourModel10(uint32_t code, const char* value);
int32_t callColourModel13(uint32_t code, const char* value);
int32_t callColourModel14(uint32_t code, int32_t selector);
int32_t callColourModel15(uint32_t code, int32_t selector);
int32_t callColourModel16(uint32_t code, const char* value, uint32_t* modelOut, char* valueOut);
int32_t callColourModel17(uint32_t code, const char* stored, char* valueOut);
int32_t callColourModel18(uint32_t code);
int32_t callColourModel100(uint32_t code);
int32_t callColourModel101(uint32_t code, const char* name, int32_t flags, char* valueOut);
int32_t callColourModel200(uint32_t code);
int32_t callColourModel201(uint32_t code);
int32_t callColourModel202(uint32_t code, char* valueOut);
int32_t callColourModel203(uint32_t code, const char* value, char* valueOut);
// OrdinaryColour::setValue asks this before it stores a second value. When a registered model
// answers 0, it returns kColourErrorNoSecondValue and leaves the colour as it was.
int32_t callColourModel300(uint32_t code);
// Goes from components to value text. A 0 answer makes OrdinaryColour's constructor encode its
// white itself. For a reference colour the getValue methods pass the three words that follow the
// kind word, so a caller's array may hold no more than three elements.
int32_t callColourModel301(uint32_t code, const uint16_t* components, char* valueOut);
// The opposite direction, from value text to components. The setValue methods hand in a zeroed
// array of kMaxColourComponents elements, keep the first three and don't test the answer, so
// whatever the call leaves unwritten is stored as 0.
int32_t callColourModel302(uint32_t code, const char* value, uint16_t* componentsOut);
// Message 304: the model's component count, 0 for an unknown model.
int32_t callColourModel(uint32_t code);
int32_t callColourModel306(uint32_t code, int32_t index, ColourComponentInfo* out);
int32_t callColourModel309(uint32_t code);
int32_t callColourModel310(uint32_t code, int32_t photometric);
int32_t callColourModel311(uint32_t code, int32_t inkCount, int32_t inkSet);
int32_t callColourModel312(uint32_t code, uint16_t* componentsOut);
int32_t callColourModel400(uint32_t code);
int32_t callColourModel402(uint32_t code, const char* value);
int32_t callColourModel403(uint32_t code);
int32_t callColourModel404(uint32_t code, int32_t index);
int32_t callColourModel405(uint32_t code, const char* name, int32_t argument2);
// OrdinaryColour::setValue takes a nonzero answer as the first of two conditions for deriving a
// Lab reference from a first value; message 801 gives the second.
int32_t callColourModel500(uint32_t code);
int32_t callColourModel502(uint32_t code, int16_t page, char* valueOut);
int32_t callColourModel503(uint32_t code, const char* value, char* valueOut);
int32_t callColourModel700(uint32_t code);
int32_t callColourModel701(uint32_t code);
int32_t callColourModel702(uint32_t code);
int32_t callColourModel703(uint32_t code, const void* legacyRecord, char* valueOut);
int32_t callColourModel704(uint32_t code, const char* value, void* legacyRecordOut);
int32_t callColourModel800(uint32_t code);
// Asked with kLabModel before message 802 is sent, so that 802 goes only to a model that has
// agreed to the target model.
int32_t callColourModel801(uint32_t code, uint32_t model);
// The components written are those of the target `model`, not of `code`: setValue passes them on
// to message 301 under kLabModel to get a Lab text.
int32_t callColourModel802(uint32_t code, const char* value, uint32_t model, uint16_t* componentsOut);
int32_t callColourModel900(uint32_t code);
int32_t callColourModel901(uint32_t code, uint16_t* components, Fixed tint);

// Members for add-on modules (error pair).
int32_t callColourModel9(uint32_t code, const char* value, ReferenceColour* out);
int32_t callColourModel11(uint32_t code, const char* value, int32_t format, int32_t capacity, char* out);
int32_t callColourModel303(uint32_t code, uint32_t signature, uint8_t* out);
int32_t callColourModel305(uint32_t code, int32_t index, int32_t kind, int32_t capacity, char* out,
                           int32_t* resultOut);
int32_t callColourModel308(uint32_t code, const ReferenceColour* reference, uint16_t* componentsOut);
int32_t callColourModel313(uint32_t code, uint16_t* componentsOut, int32_t* countOut);
int32_t callColourModel314(uint32_t code, uint8_t* kindsOut, int32_t* countOut);
int32_t callColourModel401(uint32_t code, int32_t index, char* valueOut);
int32_t callColourModel501(uint32_t code, const char* value, int32_t* pageOut, int32_t* positionOut);
int32_t callColourModel504(uint32_t code, int32_t page, int32_t position, char* valueOut);
int32_t callColourModel505(uint32_t code, int32_t* pageCountOut, int32_t* perPageOut);
