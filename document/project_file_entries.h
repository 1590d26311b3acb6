// The add-on entries that write a project's layouts to a file or into memory, the file
// locations that modules pass them, and the entries of the family that only answer
// that they are not available. The entries follow the error-pair convention; the codes
// of the writer are converted and stored without a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/document_index.h"
#include "toolbox/memory.h"

// A file location as modules give it: a Handle holding this header and then the
// path as a C string.
#pragma pack(push, 1)
struct FileSpecHeader {
    int16_t kind;    // 0 or 1
    int16_t volume;  // a volume reference
    int32_t folder;  // a directory id
};
#pragma pack(pop)
static_assert(sizeof(FileSpecHeader) == 8);
static_assert(offsetof(FileSpecHeader, folder) == 4);
// Paths shorter than this are accepted, before and after normalisation.
constexpr size_t kFileSpecPathLimit = 260;
constexpr size_t kFileSpecNormalisedLimit = 256;

// A handle long enough for its header, whose path ends within it, is shorter than 260
// characters, normalises, and is shorter than 256 characters once normalised.
bool isValidFileSpec(Handle fileSpec);
// The path of a valid file location; empty otherwise.
std::string fileSpecPath(Handle fileSpec);

// The oldest version letter that the entries write.
constexpr uint8_t kOldestWrittenVersion = 'C';

// The add-on error code of a 16-bit result of the writer (0 stays 0).
int32_t errorCodeOfResult(int16_t result);

// Slot 3053: writes the layout to the file of the location in format 'D'. 4 for no
// such layout (or the scrap document or a layout of no project), 5 for an invalid
// location or one of a kind other than 0 and 1; a failure of the writer is stored
// converted.
int32_t saveLayoutAs(DocumentId id, const Handle* fileSpec);
// Slot 3237: writes the project's first layout into the handle (resized to the file image)
// in that version. 4 for id -1, no such project or one without layouts; 5 for a null
// pointer or handle; 6 for a version below 'C'.
int32_t saveProjectToHandle(int32_t projectId, Handle* out, uint8_t version);
// Slots 3042, 3043 and 3045: not available. A answers the code of apiStatusNotReady (after
// its argument checks: 4 a null, 6 c null); B the same without touching the error pair; C
// answers 12.
int32_t unsupportedEntryA(void* a, int32_t ignored, void* c);
int32_t unsupportedEntryB();
int32_t unsupportedEntryC();
