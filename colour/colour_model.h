// The colour-model protocol's shared records: model codes, the 64-byte call block that
// every model handler answers, reference colours and the component and space descriptors
// that models keep as their data records. Add-on modules build and read these by layout.
#pragma once

#include <cstdint>

#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

using ColourModelCode = uint32_t;

constexpr ColourModelCode kGreyModel = fourCC("JGRY");
constexpr ColourModelCode kRgbModel = fourCC("JRGB");
constexpr ColourModelCode kHsbModel = fourCC("JHSB");
constexpr ColourModelCode kLabModel = fourCC("JLAB");
constexpr ColourModelCode kXyzModel = fourCC("JXYZ");
constexpr ColourModelCode kCmykModel = fourCC("JCMK");
constexpr ColourModelCode kSixColourModel = fourCC("PnHx");

// Answers of message 6 (the model's class).
constexpr uint32_t kColourSpaceClass = fourCC("Spac");
constexpr uint32_t kColourBookClass = fourCC("Book");

// Components of the largest model; buffers of value texts hold 256 bytes.
constexpr int kMaxColourComponents = 6;
constexpr int kColourValueTextBytes = 256;

// The call block. Pointer fields hold object references (toolbox/object_refs.h); the
// arguments are message-specific words, pointers among them as references too.
#define COLOUR_MODEL_CALL_FIELDS(FIELD)    \
    FIELD(hook, 0, int32_t, swap)          \
    FIELD(error, 4, int32_t, swap)         \
    FIELD(callback, 8, ObjectRef, swap)    \
    FIELD(handled, 12, int32_t, swap)      \
    FIELD(result, 16, int32_t, swap)       \
    FIELD(message, 20, int32_t, swap)      \
    FIELD(model, 24, uint32_t, keep)       \
    FIELD(value, 28, ObjectRef, swap)      \
    FIELD(args, 32, uint32_t[8], swap)
GALLEY_RECORD(ColourModelCall, 64, COLOUR_MODEL_CALL_FIELDS)

// A model handler, called with the ColourModelCall; hook handlers have the same type.
using ColourModelProc = int32_t (*)(void* call);

// The device-independent colour of messages 9 and 308: kind 1 XYZ, 2 Lab.
constexpr uint16_t kReferenceXyz = 1;
constexpr uint16_t kReferenceLab = 2;
#define REFERENCE_COLOUR_FIELDS(FIELD) \
    FIELD(kind, 0, uint16_t, swap)     \
    FIELD(c, 2, uint16_t[3], swap)
GALLEY_RECORD(ReferenceColour, 8, REFERENCE_COLOUR_FIELDS)

// Number formats of shown values.
constexpr uint16_t kShownPlain = 100;
constexpr uint16_t kShownPercent = 101;
constexpr uint16_t kShownDegrees = 105;

#define COLOUR_COMPONENT_INFO_FIELDS(FIELD) \
    FIELD(inkNumber, 0, int32_t, swap)      \
    FIELD(low16, 4, uint16_t, swap)         \
    FIELD(high16, 6, uint16_t, swap)        \
    FIELD(lowShown, 8, int32_t, swap)       \
    FIELD(highShown, 12, int32_t, swap)     \
    FIELD(reserved1, 16, int32_t, swap)     \
    FIELD(format, 20, uint16_t, swap)       \
    FIELD(reserved2, 22, uint16_t, swap)    \
    FIELD(steps, 24, int32_t, swap)         \
    FIELD(reserved3, 28, uint8_t[16], keep)
GALLEY_RECORD(ColourComponentInfo, 44, COLOUR_COMPONENT_INFO_FIELDS)

#define COLOUR_SPACE_DESCRIPTOR_FIELDS(FIELD)              \
    FIELD(code, 0, uint32_t, keep)                         \
    FIELD(stringList, 4, uint16_t, swap)                   \
    FIELD(inkList, 6, uint16_t, swap)                      \
    FIELD(longestInkName, 8, int16_t, swap)                \
    FIELD(componentCount, 10, int16_t, swap)               \
    FIELD(reserved1, 12, uint8_t[4], keep)                 \
    FIELD(components, 16, ColourComponentInfo[6], swap)    \
    FIELD(reserved2, 280, uint8_t[88], keep)
GALLEY_RECORD(ColourSpaceDescriptor, 368, COLOUR_SPACE_DESCRIPTOR_FIELDS)

#define COLOUR_BOOK_DESCRIPTOR_FIELDS(FIELD) \
    FIELD(name, 0, char[256], keep)          \
    FIELD(bookId, 256, uint8_t, keep)        \
    FIELD(reserved, 257, uint8_t, keep)      \
    FIELD(headerWord10, 258, int16_t, swap)
GALLEY_RECORD(ColourBookDescriptor, 260, COLOUR_BOOK_DESCRIPTOR_FIELDS)

// Pointers carried in a call block. A pointer that had no reference is lent one until the
// outermost send of a call returns, so that buffers of a call (mostly on the stack) do not
// keep their references when the memory later holds other objects.
uint32_t colourCallRef(const void* p);
template <class T>
T* colourCallPointer(uint32_t ref) { return static_cast<T*>(ObjectFromRef(ref)); }
