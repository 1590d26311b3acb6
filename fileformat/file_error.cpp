/*
 * Turns non-zero toolbox result codes into thrown errors, so that code after a helper's call runs
 * only when the operation succeeded.
 */
#include "fileformat/file_error.h"

ErrorInfo DocumentFileError::makeInfo(int32_t code, const char* source, int32_t line) {
    ErrorInfo info;
    info.set(code, source, line, nullptr);
    return info;
}

int throwIfFileError(int32_t code) {
    if (code != 0) throw FileError(code, __FILE__, __LINE__);
    return 0;
}

int throwIfFileErrorB(int32_t code) {
    if (code != 0) throw FileErrorB(code, __FILE__, __LINE__);
    return 0;
}
