// The error that the attribute-set code throws when it meets a set id that is not
// registered: the code of what it was doing, the framework's source text and the line
// of the throw site.
#pragma once

#include <cstdint>

#include "toolbox/api_error.h"

// The codes, by what the throw site was doing with the unregistered id.
enum : int32_t {
    kAttributeSetApplyCode = 1016,    // applying the set
    kAttributeSetReleaseCode = 1050,  // releasing one use
    kAttributeSetRetainCode = 1110,   // retaining one use
    kAttributeSetValueCode = 1230,    // looking up its registered value
};

extern const char kAttributeFrameworkSource[];

// The line defaults to the throw site's (a builtin of GCC and Clang: the Clang this project
// builds with has no std::source_location).
// ApiError is a virtual base, as in the document file errors, so handlers of the error
// family see it as one of theirs.
class AttributeFrameworkError : public virtual ApiError {
public:
    explicit AttributeFrameworkError(int32_t code, int32_t line = __builtin_LINE());
    const char* source() const { return info().source; }
};

// Its twin, which the page-item code throws when a text box's set is released or left
// without being registered; the same record, so handlers of either see it.
class PageItemError : public AttributeFrameworkError {
public:
    explicit PageItemError(int32_t code, int32_t line = __builtin_LINE());
};
