// The codes that add-on entries report while one of these lives: the tests' view of the
// error pair's reporter.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/api_error.h"

struct ApiReports {
    std::vector<int32_t> codes;
    ApiReports() {
        setApiErrorReporter([this](int32_t code, int32_t) { codes.push_back(code); });
    }
    ~ApiReports() { setApiErrorReporter(nullptr); }
    ApiReports(const ApiReports&) = delete;
    ApiReports& operator=(const ApiReports&) = delete;
};
