// A document file that lives at a path: what a layout's own file tells of where it is,
// for tests of pictures sought beside the document.
#pragma once

#include <string>
#include <utility>

#include "items/fuzz/flat_part_file.h"

class PlacedFile : public FlatPartFile {
public:
    explicit PlacedFile(std::string path) : path_(std::move(path)) {}
    std::string fileSpec() override { return path_; }

private:
    std::string path_;
};
