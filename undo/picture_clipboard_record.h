// The private picture record that the copy of a picture box puts on the clipboard: a
// 136-byte header, then up to seven parts whose lengths the header gives. A record may come
// from another process, so its lengths are checked before they are used; records of the
// older layout (an 88-byte header and five parts) are turned into the present one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

#pragma pack(push, 1)
struct PictureClipboardHeader {
    int32_t layout;            // kPictureRecordLayout
    char type[4];              // "VKW3"
    uint8_t pictureType;
    uint8_t fill1;
    int16_t colourMode;
    int32_t contentValue;
    int32_t contentValues[4];
    Fixed scaleH, scaleV;
    Fixed scale3, scale4;
    uint8_t contentFlags[2];
    uint8_t boxBytes[2];
    int32_t boxValues[2];
    uint8_t boxByte;
    uint8_t fill2;
    uint16_t flags;
    int32_t partLength1;       // picture content data
    int32_t partLength2;       // colours and profiles the picture uses
    int32_t partLength3;       // picture content data
    int32_t partLength4;       // clipping record and shape
    int32_t partLength5;       // table of 256 or 1,024 bytes
    int16_t previewValue;      // the end of the older layout's header is at +86
    int16_t contentValue86;
    Fixed contentScales[3];
    int16_t contentValue100;
    uint8_t contentValue102;
    uint8_t fill3;
    int32_t partLength6;       // picture content data
    int16_t contentValue108;
    int16_t fill4;
    int32_t contentValue112;
    int32_t contentPair[2];
    int32_t partLength7;       // picture file data
    int32_t pictureOffsets[2];
};
#pragma pack(pop)
static_assert(sizeof(PictureClipboardHeader) == 136);
static_assert(offsetof(PictureClipboardHeader, pictureType) == 8);
static_assert(offsetof(PictureClipboardHeader, colourMode) == 10);
static_assert(offsetof(PictureClipboardHeader, scaleH) == 32);
static_assert(offsetof(PictureClipboardHeader, contentFlags) == 48);
static_assert(offsetof(PictureClipboardHeader, boxValues) == 52);
static_assert(offsetof(PictureClipboardHeader, boxByte) == 60);
static_assert(offsetof(PictureClipboardHeader, flags) == 62);
static_assert(offsetof(PictureClipboardHeader, partLength1) == 64);
static_assert(offsetof(PictureClipboardHeader, partLength5) == 80);
static_assert(offsetof(PictureClipboardHeader, previewValue) == 84);
static_assert(offsetof(PictureClipboardHeader, contentScales) == 88);
static_assert(offsetof(PictureClipboardHeader, contentValue100) == 100);
static_assert(offsetof(PictureClipboardHeader, partLength6) == 104);
static_assert(offsetof(PictureClipboardHeader, contentValue108) == 108);
static_assert(offsetof(PictureClipboardHeader, contentPair) == 116);
static_assert(offsetof(PictureClipboardHeader, partLength7) == 124);
static_assert(offsetof(PictureClipboardHeader, pictureOffsets) == 128);

constexpr int32_t kPictureRecordLayout = -7;
constexpr int32_t kOldPictureRecordHeaderSize = 88;
constexpr char kPictureRecordType[4] = {'V', 'K', 'W', '3'};

// 0 when the record's header and parts fit in its block: the present layout (+0 is -7)
// with seven parts, any other with the older header and five parts. paramErr for a record
// too short for its header, a negative part length or parts that run past the block.
OSErr checkPictureRecord(Handle record);
// A new record of the present layout from one of the older layout; the caller owns it.
// The checks of checkPictureRecord come first (result null on error); memFullErr when the
// new block cannot be had.
OSErr upgradePictureRecord(Handle record, Handle* result);
