// Test colour books: 'PNTN' colour records and string lists as resource bytes, and a book
// file of resources opened on top of the resource chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_books.h"
#include "toolbox/resource_image.h"
#include "toolbox/types.h"

// One 'PNTN' colour record: RGB, CMYK, a 6-byte short name, the empty-slot mark, the name.
struct PntnColour {
    std::string name;
    std::string shortName;
    uint16_t rgb[3] = {0, 0, 0};
    uint16_t cmyk[4] = {0, 0, 0, 0};
    bool empty = false;
};

std::vector<uint8_t> pntnData(int16_t pages, int16_t perPage, const std::vector<PntnColour>& colours);
std::vector<uint8_t> stringList(const std::vector<std::string>& list);
ResourceImageEntry resource(FourCharCode type, int16_t id, std::vector<uint8_t> data);

// A ready-made 'CMOD' store built from the colours with the texts, its header's origin
// and base model set: the bytes of a 'CMOD' resource.
std::vector<uint8_t> readyMadeBook(int32_t id, const std::vector<PntnColour>& colours, const BookBuildTexts& texts,
                                   FourCharCode origin, uint32_t baseModel);

// Writes the resources as the file path (of folder) and opens it on top of the chain: its
// file reference, 0 when it failed.
int16_t openBookFile(int32_t folder, const std::string& path, const char* name,
                     const std::vector<ResourceImageEntry>& entries);
