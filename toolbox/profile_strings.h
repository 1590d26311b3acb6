// Private profile files: settings kept as "key=value" lines under "[section]" headings in
// a text file of the user's, read the way the system reads them.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the value of the key in the section (names compared without regard to case,
// blanks around names and values dropped) into the buffer, cut to fit and zero-terminated;
// the default when the file, the section or the key is missing. Answers the characters
// copied.
int32_t GetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* out,
                                 size_t size, const char* path);
