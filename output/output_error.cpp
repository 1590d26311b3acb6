#include "output/output_error.h"

ErrorInfo outputErrorInfo(int32_t code, int32_t unit, int32_t line) {
    ErrorInfo info(0, unit, nullptr, nullptr);
    info.set(code, "output", line, nullptr);
    return info;
}

OutputError::OutputError(int32_t code, int32_t unit, int32_t line, int32_t status)
    : ApiError(outputErrorInfo(code, unit, line)), status_(status) {}

SettingsFileError::SettingsFileError(int32_t code, int32_t line) : ApiError(outputErrorInfo(code, kUnitSettingsFile, line)) {}
