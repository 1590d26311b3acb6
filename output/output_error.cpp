/*
 * Builds the error data that both error classes hand to ApiError, and reduces a failed job's
 * category and status to one result number.
 */
#include "output/output_error.h"

ErrorInfo outputErrorInfo(int32_t code, int32_t unit, int32_t line) {
    ErrorInfo info(0, unit, nullptr, nullptr);
    info.set(code, "output", line, nullptr);
    return info;
}

OutputError::OutputError(int32_t code, int32_t unit, int32_t line, int32_t status)
    : ApiError(outputErrorInfo(code, unit, line)), status_(status) {}

SettingsFileError::SettingsFileError(int32_t code, int32_t line) : ApiError(outputErrorInfo(code, kUnitSettingsFile, line)) {}

int32_t outputErrorResultCode(int32_t category, int32_t status) {
    constexpr int32_t kGeneralFailure = 12, kNoMatch = 63, kBadValue = -50;
    switch (category) {
    case kOutputNotAccepted: return kBadValue;
    case kOutputNoMatch: return kNoMatch;
    case kOutputCancelledOrFailed:
        // The status counts in this category alone: category 6 with -4101 gives 63, while category
        // 4 with -4101 still gives -50.
        if (status == -27 || status == kOutputUserStop) return kOutputUserStop;
        if (status == 1 || status == -4101) return kNoMatch;
        return kGeneralFailure;
    default: return kGeneralFailure;
    }
}
