/*
 * Moves a picture content's settings into the fixed stored record and back. One list of field
 * pairs, eachStoredField, drives both directions, and byte swapping happens only at the edge: last
 * before the handle is written and first after it is read. Everything in between works in the
 * host's order. The block ids and content id are stored, but applying a record leaves them alone.
 */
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

// Clearing the whole record first keeps stray memory out of the reserved bytes that go into the
// document.
StoredPictureRecord defaultStoredRecord() {
    StoredPictureRecord record;
    std::memset(&record, 0, sizeof record);
    record.fileRecordBlock = record.dataBlock = record.contentId = -1;
    return record;
}

// Swapping twice restores the record, so writing and reading share this function. The 18 words and
// 4 half-words make 72 + 8 bytes; the other 28 of the 108 are single bytes and reserved ranges. A
// new wider field must join one of the lists.
void swapStoredRecord(StoredPictureRecord& r) {
    for (int32_t* w : {&r.fileRecordBlock, &r.dataBlock, &r.contentId, &r.pictureShade, &r.pictureOpacity,
                       &r.backgroundShade, &r.backgroundOpacity, &r.maskIndex, &r.maskOrigin[0], &r.maskOrigin[1],
                       &r.angle, &r.skew, &r.offsetAcross, &r.offsetDown, &r.scaleAcross, &r.scaleDown,
                       &r.factorAcross, &r.factorDown})
        swapWord(*w);
    for (int16_t* h : {&r.pictureColourId, &r.pictureColourWord, &r.backgroundColourId, &r.backgroundColourWord})
        swapHalf(*h);
}

namespace {

// Each field of the record with the content field it stores, so that the store and the
// read cannot drift apart. The colour kind, wider in the content, is not among them.
template <class Record, class Content, class Visit>
void eachStoredField(Record& r, Content& c, Visit visit) {
    // The visitor gets the record's field first and the content's second; which of the two it
    // assigns to sets the direction.
    visit(r.pictureShade, c.colourSub.shade);
    visit(r.pictureOpacity, c.pictureOpacity);
    visit(r.pictureColourId, c.colourSub.colour);
    visit(r.pictureColourWord, c.colourSub.second);
    visit(r.backgroundShade, c.backgroundColour.shade);
    visit(r.backgroundOpacity, c.backgroundColour.opacity);
    visit(r.backgroundColourId, c.backgroundColour.colourId);
    visit(r.backgroundColourWord, c.backgroundColour.colourWord);
    visit(r.maskIndex, c.maskIndex);
    visit(r.maskOrigin[0], c.maskOrigin[0]);
    visit(r.maskOrigin[1], c.maskOrigin[1]);
    visit(r.angle, c.pictureAngle);
    visit(r.skew, c.pictureSkew);
    visit(r.offsetAcross, c.offsetAcross);
    visit(r.offsetDown, c.offsetDown);
    visit(r.scaleAcross, c.scaleAcross);
    visit(r.scaleDown, c.scaleDown);
    visit(r.factorAcross, c.sizeFactorAcross);
    visit(r.factorDown, c.sizeFactorDown);
    visit(r.dataFormat, c.dataFormat);
    visit(r.pictureOption, c.pictureOption);
}

}  // namespace

StoredPictureRecord storedRecordOf(const PictureContent& c) {
    // Refused before anything is stored: a kind of 300 would be cut to 44 in its byte.
    if (c.colourKind < 0 || c.colourKind > 0xFF) {
        static const int32_t code = -50, line = __LINE__;
        throw ApiError(code, kSource, line, "The picture's colour kind does not fit its stored byte.");
    }
    StoredPictureRecord r = defaultStoredRecord();
    r.fileRecordBlock = c.fileRecordBlock;
    r.dataBlock = c.dataBlock;
    r.contentId = c.contentId;
    eachStoredField(r, c, [](auto& to, const auto& from) { to = from; });
    r.pictureKind = uint8_t(c.colourKind);
    return r;
}

Handle storeParameters(const PictureContent& c, int16_t formatVersion, ByteOrderWord byteOrder) {
    // Tested before the record is built, so an older version answers null even for a colour kind
    // that would throw.
    if (formatVersion < kFirstStoredParametersVersion) return nullptr;
    StoredPictureRecord r = storedRecordOf(c);
    if (byteOrder != kLittleEndianOrder) swapStoredRecord(r);
    Handle h = HandleNew(sizeof r);
    if (!h) return nullptr;
    std::memcpy(*h, &r, sizeof r);
    return h;
}

StoredPictureRecord readStoredRecord(Handle stored, int16_t, ByteOrderWord byteOrder) {
    StoredPictureRecord r = defaultStoredRecord();
    // A longer handle is accepted, and just its first 108 bytes are read.
    if (!stored || HandleSize(stored) < int32_t(sizeof r)) return r;
    std::memcpy(&r, *stored, sizeof r);
    if (byteOrder != kLittleEndianOrder) swapStoredRecord(r);
    return r;
}

void applyStoredRecord(PictureContent& c, const StoredPictureRecord& r) {
    eachStoredField(r, c, [](const auto& from, auto& to) { to = from; });
    // Set apart from the list because the kind widens here from one byte to the content's integer.
    c.colourKind = r.pictureKind;
}
