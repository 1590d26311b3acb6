#include "attributes/attribute_framework_error.h"

const char kAttributeFrameworkSource[] = "attribute sets";

namespace {
ErrorInfo frameworkInfo(int32_t position) {
    ErrorInfo info;
    const int32_t code = 0;
    info.set(code, kAttributeFrameworkSource, position, nullptr);
    return info;
}
}  // namespace

AttributeFrameworkError::AttributeFrameworkError(int32_t position) : ApiError(frameworkInfo(position)) {}

PageItemError::PageItemError(int32_t position) : ApiError(frameworkInfo(position)), AttributeFrameworkError(position) {}
