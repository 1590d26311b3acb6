// The string library's stream form: a String written to a typed stream as its text (a
// 32-bit length, then the bytes) and read back into a StringBuffer.
#pragma once

#include "toolbox/text_string.h"

class TypedStream;

// Writes the text; a text holding a NUL byte, which the stream's text form cannot carry,
// fails with FileError -50 before anything is written.
void StringWriteToStream(const String& text, TypedStream& stream);
// Reads a text into the buffer. False, the buffer unchanged, when the text read is longer
// than the buffer's limit or holds a NUL byte: a stored text is never cut.
bool StringReadFromStream(TypedStream& stream, StringBuffer& text);
