#include "fileformat/string_stream.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "fileformat/file_error.h"
#include "fileformat/typed_stream.h"
#include "toolbox/types.h"

namespace {
const char kSource[] = "string_stream";
}

void StringWriteToStream(const String& text, TypedStream& stream) {
    if (text.view().find('\0') != std::string_view::npos) throw FileError(-50, kSource, __LINE__);
    stream.write(text.c_str());
}

bool StringReadFromStream(TypedStream& stream, StringBuffer& text) {
    // The length and the bytes are read as they lie, so that a NUL byte among them is seen
    // rather than ending the text early; a length beyond the stream fails at its end.
    int32_t n = 0;
    stream.read(n);
    if (n < 0) throw FileErrorB(eofErr, kSource, __LINE__);
    std::string value;
    value.reserve(static_cast<size_t>(std::min<int32_t>(n, 256)));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t byte = 0;
        stream.read(byte);
        value.push_back(static_cast<char>(byte));
    }
    // A NUL byte is never written: a text holding one is damaged, and cutting it there
    // would give back another text.
    if (value.find('\0') != std::string::npos || value.size() > text.maxLength()) return false;
    text.assign(value);
    return true;
}
