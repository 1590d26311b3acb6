// The thrown errors of the document file code: FileError for a failed write, FileErrorB
// for a failed read, and the helpers that turn a toolbox result code into a throw.
#pragma once

#include <cstdint>

#include "toolbox/api_error.h"
#include "toolbox/types.h"

// The family of document file errors. ApiError is a virtual base, so an error that
// derives from several classes of the family still holds exactly one ErrorInfo.
// The code is the toolbox result that failed; the source name and line say where the
// failure was thrown.
class DocumentFileError : public virtual ApiError {
public:
    int32_t code() const { return info().code; }
    const char* source() const { return info().source; }
    int32_t line() const { return info().line; }

protected:
    DocumentFileError() : ApiError(ErrorInfo{}) {}
    static ErrorInfo makeInfo(int32_t code, const char* source, int32_t line);
};

// A write of a document file failed.
class FileError : public virtual DocumentFileError {
public:
    FileError(int32_t code, const char* source, int32_t line)
        : ApiError(makeInfo(code, source, line)) {}
};

// A read of a document file failed. It is also a FileError, so that one handler of
// FileError sees every failure of the file code; a handler of FileErrorB sees reads only.
class FileErrorB : public virtual FileError {
public:
    FileErrorB(int32_t code, const char* source, int32_t line)
        : ApiError(makeInfo(code, source, line)), FileError(code, source, line) {}
};

// 0 for a zero code; otherwise throws the error, carrying the code with this routine's
// own source name and line. Never returns non-zero.
int throwIfFileError(int32_t code);
int throwIfFileErrorB(int32_t code);

