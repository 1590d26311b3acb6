// The stored form of a document's picture file records and picture entries, one handle in
// the document's byte order: the record count, then each record's use count, block
// length and packed block; the entry count, then each entry's id, reference count and
// packed entry. The document file keeps it as one part of the model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class PictureEntryMap;
class PictureFileTable;
class PictureRegistry;

// Null when memory fails, or when a record does not fit its stored form (a path of more
// than 255 characters in the big-endian form): *error says which (-108 or -50).
Handle packStoredPictures(PictureFileTable& table, const PictureEntryMap& entries, ByteOrderWord byteOrder,
                          OSErr* error);

// Reads a stored form into an empty table and map. Nothing is trusted: a count, length or
// use count that the bytes do not hold, a damaged record, or two records or entries with
// one id (or an id outside the pool) answer 69 and leave the table and map empty; memory
// failures answer -108.
OSErr unpackStoredPictures(const uint8_t* bytes, int32_t size, int16_t version, ByteOrderWord byteOrder,
                           PictureFileTable& table, PictureEntryMap& entries);

// Whether the registry holds anything to store.
bool registryHasStoredPictures(PictureRegistry& registry);

// What differs between two registries' stored pictures, one line each: every record by
// id (each field, its names and its use count) and every entry by id (kind, block and
// references).
std::vector<std::string> storedPictureDifferences(PictureRegistry& wrote, PictureRegistry& read);
