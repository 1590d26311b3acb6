// The error thrown when a test's script (input timeline, dialog answers, alert answers)
// has no answer for what the program asks: a test fails instead of hanging.
#pragma once

#include <stdexcept>

struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};
