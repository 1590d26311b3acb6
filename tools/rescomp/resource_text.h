// The resource compiler's reader of resource texts (data/resources/*.rsrc.txt; the format
// is in data/resources/README.md): blocks of typed values and string lists, turned into
// the resources of a file image.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/resource_image.h"

// The most data that the resources of one text may hold together, string lists as stored.
constexpr size_t kResourceTextDataLimit = size_t{1} << 24;

struct ResourceTextError {
    std::string file;
    int line = 0;
    std::string message;
};

// Appends the resources of one text to out. The text is UTF-8; its texts, names and string
// lines are stored in the program's code page (Windows-1252), and a character that the
// code page lacks is an error. False with the first error, which names the
// file and line; a type and id that out already holds is an error too.
// Reads a file that an `include` statement names (a plain name, beside the text) into
// bytes; false when it cannot be read. Without one, an include is an error.
using ResourceIncludeReader = std::function<bool(const std::string& name, std::string* bytes)>;

bool ParseResourceText(const std::string& fileName, const std::string& text,
                       std::vector<ResourceImageEntry>* out, ResourceTextError* error,
                       const ResourceIncludeReader& include = {});
