#include "fileformat/string_stream.h"

#include <memory>
#include <string_view>

#include "fileformat/file_error.h"
#include "fileformat/typed_stream.h"

namespace {
const char kSource[] = "string_stream";
}

void StringWriteToStream(const String& text, TypedStream& stream) {
    if (text.view().find('\0') != std::string_view::npos) throw FileError(-50, kSource, __LINE__);
    stream.write(text.c_str());
}

bool StringReadFromStream(TypedStream& stream, StringBuffer& text) {
    char* read = nullptr;
    stream.read(read);
    std::unique_ptr<char[]> owned(read);
    const std::string_view value = read ? std::string_view(read) : std::string_view();
    if (value.size() > text.maxLength()) return false;
    text.assign(value);
    return true;
}
