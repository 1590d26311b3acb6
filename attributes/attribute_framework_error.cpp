#include "attributes/attribute_framework_error.h"

const char kAttributeFrameworkSource[] = "attribute sets";

namespace {
ErrorInfo frameworkInfo(int32_t code, const std::source_location& where) {
    ErrorInfo info;
    info.set(code, kAttributeFrameworkSource, static_cast<int32_t>(where.line()), nullptr);
    return info;
}
}  // namespace

AttributeFrameworkError::AttributeFrameworkError(int32_t code, std::source_location where)
    : ApiError(frameworkInfo(code, where)) {}

PageItemError::PageItemError(int32_t code, std::source_location where)
    : ApiError(frameworkInfo(code, where)), AttributeFrameworkError(code, where) {}
