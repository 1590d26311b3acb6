// The 108-byte stored parameter record of a picture content: what a document keeps of a
// content's colours, mask, placement and kind, written in the writer's byte order and
// read back by the byte-order word of the document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class PictureContent;

// Format version from which the record is written; older versions keep no record.
constexpr int16_t kFirstStoredParametersVersion = 4;

#pragma pack(push, 1)
struct StoredPictureRecord {
    int32_t fileRecordBlock;  // block id of the file record; -1 none
    int32_t dataBlock;        // block id of the picture data; -1 none
    int32_t contentId;        // -1: the reader gives the content a fresh id
    Fixed pictureShade;
    Fixed pictureOpacity;
    int16_t pictureColourId;
    int16_t pictureColourWord;
    uint8_t reserved1[12];
    Fixed backgroundShade;
    Fixed backgroundOpacity;
    int16_t backgroundColourId;
    int16_t backgroundColourWord;
    uint8_t reserved2[12];
    int32_t maskIndex;
    int32_t maskOrigin[2];
    // The eight geometry words, in the order every copy keeps.
    Fixed angle;
    Fixed skew;
    Fixed offsetAcross;
    Fixed offsetDown;
    Fixed scaleAcross;
    Fixed scaleDown;
    Fixed factorAcross;
    Fixed factorDown;
    uint8_t dataFormat;
    uint8_t pictureKind;
    uint8_t pictureOption;
    uint8_t reserved3;
};
#pragma pack(pop)
static_assert(sizeof(StoredPictureRecord) == 108);
static_assert(offsetof(StoredPictureRecord, pictureColourId) == 20);
static_assert(offsetof(StoredPictureRecord, backgroundShade) == 36);
static_assert(offsetof(StoredPictureRecord, backgroundColourWord) == 46);
static_assert(offsetof(StoredPictureRecord, maskIndex) == 60);
static_assert(offsetof(StoredPictureRecord, angle) == 72);
static_assert(offsetof(StoredPictureRecord, factorDown) == 100);
static_assert(offsetof(StoredPictureRecord, dataFormat) == 104);

// Block ids and content id -1, every other byte 0.
StoredPictureRecord defaultStoredRecord();

// Turns every 32-bit and 16-bit field of the record around; the bytes and the reserved
// ranges stay as they are.
void swapStoredRecord(StoredPictureRecord& record);

// The content's record in the host's order. A colour kind that its byte cannot hold
// throws ApiError (-50).
StoredPictureRecord storedRecordOf(const PictureContent& content);

// A new 108-byte handle with the content's record in the given byte order; null below
// version 4 or when memory fails. A colour kind that its byte cannot hold throws
// ApiError (-50): the record never keeps a cut value.
Handle storeParameters(const PictureContent& content, int16_t formatVersion, ByteOrderWord byteOrder = kLittleEndianOrder);

// The record a stored handle holds, turned into the host's order when the document's
// word is not 'II'. A handle that is missing or shorter than 108 bytes reads as the
// default record. The record is read whatever the version that wrote it: every version
// from 4 on writes it.
StoredPictureRecord readStoredRecord(Handle stored, int16_t formatVersion, ByteOrderWord byteOrder);

// The content's parameters from a record; the block ids and the content id are the
// reader's to use.
void applyStoredRecord(PictureContent& content, const StoredPictureRecord& record);
