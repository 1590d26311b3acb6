// The parts of a layout that are its own print set-up: the print record (the print form,
// the layout's outputSettings) and the print settings (the EPS form, the layout's
// printSettings), each written in the file's byte order and read back from either.
// Writers throw FileError, readers FileErrorB.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class DocumentCodec;

// Format 'C' keeps the first bytes of the print record only.
constexpr int32_t kOlderPrintRecordSize = 376;
// The largest print record or print settings block read: far more than either holds.
constexpr int32_t kMaxPrintBlockBytes = 64 * 1024;

// A 4-byte block, the record (its printer index written as -1, for 'C' its first 376
// bytes), then an empty block. A null record is written as an empty one.
void writePrintRecord(DocumentCodec& codec, Handle record);
// Reads what writePrintRecord wrote into record (replacing it): a 376-byte record grows to
// the whole record with the mark setting and the preference's mark length, a shorter or
// missing one takes the default record (normalizeReadPrintForm).
void readPrintRecord(DocumentCodec& codec, Handle& record);
// Whether a print record holds what format 'C' cannot keep: a mark setting or mark length
// other than those a reader of the shorter record gives it.
bool printRecordLosesInOlderFormat(Handle record);

// The print settings block as it is.
void writePrintSettings(DocumentCodec& codec, Handle settings);
// Reads the print settings block into settings (replacing it); the tail's option at
// offset 20 is at most 1, and a block of another size takes the defaults.
void readPrintSettings(DocumentCodec& codec, Handle& settings);
