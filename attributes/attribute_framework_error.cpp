/*
 * Fills one ErrorInfo with a code, the shared source text and a line for both error classes.
 */
#include "attributes/attribute_framework_error.h"

const char kAttributeFrameworkSource[] = "attribute sets";

namespace {
ErrorInfo frameworkInfo(int32_t code, int32_t line) {
    ErrorInfo info;
    info.set(code, kAttributeFrameworkSource, line, nullptr);
    return info;
}
}  // namespace

AttributeFrameworkError::AttributeFrameworkError(int32_t code, int32_t line)
    : ApiError(frameworkInfo(code, line)) {}

// A virtual base is initialised by the most derived class, hence ApiError here.
PageItemError::PageItemError(int32_t code, int32_t line)
    : ApiError(frameworkInfo(code, line)), AttributeFrameworkError(code, line) {}
