// The bytes of a resource file: building a file image from a list of resources and
// reading one back without trusting any of its counts, offsets or lengths. Used by the
// resource chain and by the resource compiler.
//
// All numbers are little-endian. A type code is stored as its four characters in order.
//
//   header, 32 bytes
//     0  4  magic "GRSF"
//     4  2  format version (1)
//     6  2  0
//     8  4  number of resources n
//    12  4  offset of the entry table
//    16  4  offset of the name table
//    20  4  size of the name table
//    24  4  size of the whole file
//    28  4  CRC-32 (zlib) of every byte after the header
//   data area: from offset 32 up to the entry table, the resources' data back to back
//   entry table: n entries of 20 bytes, sorted by type and id
//     0  4  type code
//     4  2  id (signed)
//     6  1  attribute byte
//     7  1  0
//     8  4  offset of the name in the name table, or 0xFFFFFFFF for no name
//    12  4  offset of the data from the start of the file
//    16  4  length of the data
//   name table: each name a length byte and that many characters; it ends the file
//
// A reader accepts a file only when every range lies inside its area, no two entries' data
// or names overlap, the sizes add up to the file's size, the checksum matches and no type
// and id appear twice: what it reads is never more than the file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

// The map of the resource file could not be read: the file is not a resource file, or is
// cut short or damaged.
enum : OSErr {
    mapReadErr = -199,
};

struct ResourceImageEntry {
    FourCharCode type = 0;
    int16_t id = 0;
    uint8_t attrs = 0;
    std::string name;           // at most 255 characters
    std::vector<uint8_t> data;
};

constexpr uint32_t kResourceImageMagic = 0x46535247;  // "GRSF" as it lies in the file
constexpr uint16_t kResourceImageVersion = 1;
constexpr size_t kResourceImageHeaderSize = 32;
constexpr size_t kResourceImageEntrySize = 20;

// The file image of the resources, in type and id order; -50 when a name is longer than
// 255 characters or a type and id appear twice, -108 when the image would not fit in a
// 32-bit size.
OSErr ResourceImageBuild(const std::vector<ResourceImageEntry>& resources,
                         std::vector<uint8_t>* image);
// Checks the 32-byte header against the file's size (magic, version, total, the entry
// and name areas); noErr or mapReadErr. Readers check it before reading the rest.
OSErr ResourceImageCheckHeader(const uint8_t* header, uint64_t size);
// The resources of a file image, in the file's order; mapReadErr for any damage,
// memFullErr when there is no memory for them.
OSErr ResourceImageParse(const uint8_t* bytes, size_t size,
                         std::vector<ResourceImageEntry>* resources);
