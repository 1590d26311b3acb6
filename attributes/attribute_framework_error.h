// The error that the attribute-set code throws when it meets a set id that is not
// registered: code 0, the framework's source text and the throw site's position number.
#pragma once

#include <cstdint>

#include "toolbox/api_error.h"

// The throw sites, by what they were doing with the unregistered id.
enum : int32_t {
    kAttributeSetApplyPosition = 1016,    // applying the set
    kAttributeSetReleasePosition = 1050,  // releasing one use
    kAttributeSetRetainPosition = 1110,   // retaining one use
    kAttributeSetValuePosition = 1230,    // looking up its registered value
};

extern const char kAttributeFrameworkSource[];

// ApiError is a virtual base, as in the document file errors, so handlers of the error
// family see it as one of theirs. The position number is kept in the record's line.
class AttributeFrameworkError : public virtual ApiError {
public:
    explicit AttributeFrameworkError(int32_t position);
    int32_t position() const { return info().line; }
    const char* source() const { return info().source; }
};

// Its twin, which the page-item code throws when a text box's set is released or left
// without being registered; the same record, so handlers of either see it.
class PageItemError : public AttributeFrameworkError {
public:
    explicit PageItemError(int32_t position);
};
