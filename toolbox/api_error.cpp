#include "toolbox/api_error.h"

namespace {
int32_t gCode = 0;
int32_t gSecondary = 0;
ApiErrorReporter& reporter() {
    static ApiErrorReporter r;
    return r;
}
}  // namespace

int32_t lastErrorCode() { return gCode; }
int32_t lastErrorSecondary() { return gSecondary; }

void setLastError(int32_t code, int32_t secondary) {
    gCode = code;
    gSecondary = secondary;
}

void clearLastError() { setLastError(0, 0); }

void reportApiError() {
    if (reporter()) reporter()(gCode, gSecondary);
}

void setApiErrorReporter(ApiErrorReporter r) { reporter() = std::move(r); }
