// The errors of the output code: OutputError, thrown when a job cannot go on, with the
// category code, the throwing unit and line, and the status of the call that failed; and
// SettingsFileError, thrown when a set file cannot be read or written.
#pragma once

#include <cstdint>

#include "toolbox/api_error.h"

// Categories of OutputError.
enum : int32_t {
    kOutputMissingObject = 1,
    kOutputCannotBuild = 2,
    kOutputBadPageList = 3,
    kOutputNotAccepted = 4,
    kOutputNoMatch = 5,
    kOutputCancelledOrFailed = 6,
};
// The status of a stop the user chose.
constexpr int32_t kOutputUserStop = 0x7FFF;

// The units that throw: one constant per code unit, the same for each of its throws.
enum : int32_t {
    kUnitProgressTracker = 0x50524F47,  // 'PROG'
    kUnitSettingsFile = 0x53455453,     // 'SETS'
    kUnitOutputHandle = 0x4F484E44,     // 'OHND'
    kUnitFontDownload = 0x46444C54,     // 'FDLT'
};

// The code, the unit as the error's value and the line as its line; no text at
// construction, so building one needs no memory. A copy owns a copy of the text.
class OutputError : public ApiError {
public:
    OutputError(int32_t code, int32_t unit, int32_t line, int32_t status);
    int32_t status() const { return status_; }

private:
    int32_t status_;
};

// Codes of SettingsFileError.
enum : int32_t {
    kSettingsNoImplementation = 0,  // no XML document or writer can be had
    kSettingsNoPath = 1,            // the file reference yields no path
    kSettingsNotASet = 2,           // the file is no set (no root, another root, a bad name)
};

class SettingsFileError : public ApiError {
public:
    SettingsFileError(int32_t code, int32_t line);
};

ErrorInfo outputErrorInfo(int32_t code, int32_t unit, int32_t line);

// What a module hears of a job that failed with an OutputError of the category: -50 for a
// value not accepted, 63 for no match or a device that failed (1, -4101), 32767 for a
// cancel (-27 or 32767), else 12.
int32_t outputErrorResultCode(int32_t category, int32_t status);
