#include "pictures/stored_picture_contents.h"

#include <cstring>

#include "fileformat/byte_order.h"
#include "items/picture_content.h"
#include "toolbox/api_error.h"

namespace {

const char kSource[] = "stored_picture_contents.cpp";

void swapWord(int32_t& v) { v = int32_t(reverseBytes32(uint32_t(v))); }
void swapHalf(int16_t& v) { v = int16_t(__builtin_bswap16(uint16_t(v))); }

}  // namespace

StoredPictureRecord defaultStoredRecord() {
    StoredPictureRecord record;
    std::memset(&record, 0, sizeof record);
    record.fileRecordBlock = record.dataBlock = record.contentId = -1;
    return record;
}

void swapStoredRecord(StoredPictureRecord& r) {
    for (int32_t* w : {&r.fileRecordBlock, &r.dataBlock, &r.contentId, &r.pictureShade, &r.pictureOpacity,
                       &r.backgroundShade, &r.backgroundOpacity, &r.maskIndex, &r.maskOrigin[0], &r.maskOrigin[1],
                       &r.angle, &r.skew, &r.offsetAcross, &r.offsetDown, &r.scaleAcross, &r.scaleDown,
                       &r.factorAcross, &r.factorDown})
        swapWord(*w);
    for (int16_t* h : {&r.pictureColourId, &r.pictureColourWord, &r.backgroundColourId, &r.backgroundColourWord})
        swapHalf(*h);
}

Handle storeParameters(const PictureContent& c, int16_t formatVersion, ByteOrderWord byteOrder) {
    if (formatVersion < kFirstStoredParametersVersion) return nullptr;
    if (c.colourKind < 0 || c.colourKind > 0xFF) {
        static const int32_t code = -50, line = __LINE__;
        throw ApiError(code, kSource, line, "The picture's colour kind does not fit its stored byte.");
    }
    StoredPictureRecord r = defaultStoredRecord();
    r.fileRecordBlock = c.fileRecordBlock;
    r.dataBlock = c.dataBlock;
    r.contentId = c.contentId;
    r.pictureShade = c.colourSub.shade;
    r.pictureOpacity = c.pictureOpacity;
    r.pictureColourId = c.colourSub.colour;
    r.pictureColourWord = c.colourSub.second;
    r.backgroundShade = c.backgroundColour.shade;
    r.backgroundOpacity = c.backgroundColour.opacity;
    r.backgroundColourId = c.backgroundColour.colourId;
    r.backgroundColourWord = c.backgroundColour.colourWord;
    r.maskIndex = c.maskIndex;
    r.maskOrigin[0] = c.maskOrigin[0];
    r.maskOrigin[1] = c.maskOrigin[1];
    r.angle = c.pictureAngle;
    r.skew = c.pictureSkew;
    r.offsetAcross = c.offsetAcross;
    r.offsetDown = c.offsetDown;
    r.scaleAcross = c.scaleAcross;
    r.scaleDown = c.scaleDown;
    r.factorAcross = c.sizeFactorAcross;
    r.factorDown = c.sizeFactorDown;
    r.dataFormat = c.dataFormat;
    r.pictureKind = uint8_t(c.colourKind);
    r.pictureOption = c.pictureOption;
    if (byteOrder != kLittleEndianOrder) swapStoredRecord(r);
    Handle h = HandleNew(sizeof r);
    if (!h) return nullptr;
    std::memcpy(*h, &r, sizeof r);
    return h;
}

StoredPictureRecord readStoredRecord(Handle stored, int16_t, ByteOrderWord byteOrder) {
    StoredPictureRecord r = defaultStoredRecord();
    if (!stored || HandleSize(stored) < int32_t(sizeof r)) return r;
    std::memcpy(&r, *stored, sizeof r);
    if (byteOrder != kLittleEndianOrder) swapStoredRecord(r);
    return r;
}

void applyStoredRecord(PictureContent& c, const StoredPictureRecord& r) {
    c.colourSub.colour = r.pictureColourId;
    c.colourSub.second = r.pictureColourWord;
    c.colourSub.shade = r.pictureShade;
    c.pictureOpacity = r.pictureOpacity;
    c.backgroundColour = {r.backgroundShade, r.backgroundOpacity, r.backgroundColourId, r.backgroundColourWord};
    c.maskIndex = r.maskIndex;
    c.maskOrigin[0] = r.maskOrigin[0];
    c.maskOrigin[1] = r.maskOrigin[1];
    c.pictureAngle = r.angle;
    c.pictureSkew = r.skew;
    c.offsetAcross = r.offsetAcross;
    c.offsetDown = r.offsetDown;
    c.scaleAcross = r.scaleAcross;
    c.scaleDown = r.scaleDown;
    c.sizeFactorAcross = r.factorAcross;
    c.sizeFactorDown = r.factorDown;
    c.dataFormat = r.dataFormat;
    c.colourKind = r.pictureKind;
    c.pictureOption = r.pictureOption;
}
