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

// Sets the key of the section to the value: the key's line is replaced where the section
// has it, else added at the section's end, else the section is added at the file's end;
// every other line stays as it was, and the lines written end as the file's first line
// does (CRLF or LF). The file is replaced whole (a failure leaves it as it was); a file
// that is there but cannot be read whole is refused. A name or value with a line end, a
// name with '=' or ']' or starting with '[' or ';', or blanks around it (they would not
// read back), and an empty name are refused. True on success.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);
