// Pictures in boxes for tests: a white 24-bit packed bitmap at 72 per inch (one point a
// pixel) pasted into a box, a box showing a picture of a new file record, a cached screen
// preview given to a box, and the outline that text wraps round a box.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/offscreen_bitmap.h"
#include "geometry/region_ref.h"
#include "geometry/shape_bounds.h"
#include "items/item_runaround.h"
#include "items/item_record_forms.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_import.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/stored_picture_contents.h"
#include "toolbox/clipboard.h"
#include "toolbox/metafile.h"
#include "toolbox/memory.h"

inline std::vector<uint8_t> whiteBitmap(int32_t width, int32_t height) {
    std::vector<uint8_t> b(40, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, 40, 4), put(4, uint32_t(width), 4), put(8, uint32_t(height), 4), put(12, 1, 2), put(14, 24, 2);
    put(24, 2835, 4), put(28, 2835, 4);
    const size_t row = (size_t(width) * 3 + 3) / 4 * 4;
    b.resize(b.size() + row * size_t(height), 0xFF);
    return b;
}

// Puts the packed bitmap alone on the clipboard; false when the clipboard does not open.
inline bool putBitmapOnClipboard(const std::vector<uint8_t>& dib) {
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    if (!OpenClipboard(0)) {
        HandleDispose(data);
        return false;
    }
    EmptyClipboard();
    SetClipboardData(kClipDib, data);
    CloseClipboard();
    return true;
}

// The runaround outline that text wraps round the item, as a shape on the page (the
// caller's), or null.
inline ShapeHandle runaroundWrapShape(ItemObject* item) {
    RunaroundRequest request;
    request.item = item;
    request.wanted = kRegionFlagShape;
    RegionRef r = itemRunaroundRegion(request);
    return r.kind == kRegionShape ? regionRefShape(r) : nullptr;
}
// The bounds of that outline on the page; an empty rectangle without one.
inline FixedRect runaroundWrapBounds(ItemObject* item) {
    FixedRect bounds{};
    if (ShapeHandle wrap = runaroundWrapShape(item)) {
        shapeBounds(wrap, &bounds);
        HandleDispose(wrap);
    }
    return bounds;
}

// Pastes a packed 24-bit bitmap (whiteBitmap's layout, one point a pixel) into the box,
// at 100 % and offsets 0; answers the box's content (null when the paste failed).
inline PictureContent* pasteBitmapPicture(ItemObject* box, const std::vector<uint8_t>& dib) {
    Handle data = HandleNew(int32_t(dib.size()));
    std::memcpy(*data, dib.data(), dib.size());
    const bool pasted = pastePictureIntoBox(box, kClipDib, data, false, true) == kPastePictureDone;
    HandleDispose(data);
    PictureContent* c = pasted ? pictureContentOf(box) : nullptr;
    if (!c) return nullptr;
    c->sizeFactorAcross = c->sizeFactorDown = 0x10000;
    c->scaleAcross = c->scaleDown = 0x10000;
    c->offsetAcross = c->offsetDown = 0;
    return c;
}
// A white picture of width x height points.
inline PictureContent* pasteWhitePicture(ItemObject* box, int32_t width, int32_t height) {
    return pasteBitmapPicture(box, whiteBitmap(width, height));
}

// The box placed at (100, 200), 40 by 30 points, filled by a white picture of that size
// whose rectangle is the box's; false when the paste failed.
inline bool fillWithWhitePicture40x30(PictureBoxItem* box) {
    const int32_t outline[5] = {200 << 16, 100 << 16, 230 << 16, 140 << 16, 0};
    std::copy_n(outline, 5, box->outline);
    if (!pasteWhitePicture(box, 40, 30)) return false;
    box->pictureRect = {0, 0, 30, 40};
    return true;
}

// The box shows a picture with a new record of the table; the record is returned to be
// filled (its file type, path). The table keeps the record: deleteTableRecords frees it.
inline PictureFileRecord* showPictureOfNewRecord(PictureBoxItem& box, PictureFileTable& table) {
    auto content = std::make_unique<PictureContent>(nullptr, 1);
    content->data = HandleNewClear(4);
    PictureFileRecord* record = table.addNewRecord(nullptr);
    content->useFileRecord(record);
    table.removeUser(record, nullptr);
    setPictureContent(&box, std::move(content), true);
    return record;
}

// A cached preview on the box: a small bitmap, marked as made at reduction 1, of the data
// colour kind given, with or without a mask. False when no bitmap could be made.
inline bool givePreview(PictureBoxItem& box, int16_t kind, bool masked) {
    const IntRect bounds{0, 0, 4, 4};
    box.screenPreview = newOffscreenBitmap(0x0401, &bounds, 0, nullptr, true, 0, nullptr);
    if (!box.screenPreview) return false;
    auto* record = HandleAs<OffscreenBitmapRecord>(box.screenPreview);
    const uint16_t flags = record->flags;
    record->flags = uint16_t(masked ? flags | kOffscreenHasMask : flags & ~kOffscreenHasMask);
    box.displayState = uint16_t((1 << kReductionShift) | kDisplayKindKnown | (kind << kDisplayKindShift));
    return true;
}

// What a document keeps of a picture box: its record image and its picture's stored
// parameters.
inline std::vector<uint8_t> storedBytesOf(const ItemObject* box) {
    ItemRecordImage image{};
    writeItemRecordImage(*box, image);
    std::vector<uint8_t> bytes(sizeof image + sizeof(StoredPictureRecord));
    std::memcpy(bytes.data(), &image, sizeof image);
    if (const PictureContent* content = pictureContentOf(const_cast<ItemObject*>(box))) {
        const StoredPictureRecord record = storedRecordOf(*content);
        std::memcpy(bytes.data() + sizeof image, &record, sizeof record);
    }
    return bytes;
}

// A picture data record of a placeable metafile at 72 per inch whose window is 40 x 20
// and that fills one rectangle (left, top to right, bottom of that window) with a solid
// brush whose colour words are given (red in the low byte of the first, then green and
// blue); null when the record cannot be made.
inline Handle rectangleMetafileRecord(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t red,
                                      int16_t blueGreen) {
    MetafileWriter w;
    w.record(kMetaSetWindowOrg, {0, 0});
    w.record(kMetaSetWindowExt, {20, 40});
    w.record(kMetaCreateBrushIndirect, {0, red, blueGreen, 0});
    w.record(kMetaSelectObject, {0});
    w.record(kMetaRectangle, {bottom, right, top, left});
    w.endRecord();
    std::vector<uint8_t> mf(18, 0);
    mf[0] = 1, mf[2] = 9, mf[5] = 3;
    const uint32_t words = uint32_t(9 + w.size() / 2);
    for (int i = 0; i < 4; ++i) mf[6 + size_t(i)] = uint8_t(words >> (8 * i));
    mf.insert(mf.end(), w.bytes().begin(), w.bytes().end());
    return pictureDataFromMetafile(mf.data(), mf.size(), 72, 40, 20);
}

// A box's background against a contour type that follows the picture: its colour, shade
// and no-colour byte, the byte after the traced type, and after the item's shape again
// (given back when the type took it, never when the user chose no colour, colour -3).
struct TracedBackgroundCase {
    const char* name;
    int16_t colour;
    Fixed shade;
    uint8_t noColour, traced, itemShapeAgain;
};
inline constexpr TracedBackgroundCase kTracedBackgroundCases[] = {
    {"white", 0, 0x10000, 0, 1, 0},
    {"shade 0", 5, 0, 0, 1, 0},
    {"a real colour", 5, 0x10000, 0, 0, 0},
    {"no colour chosen", -3, 0x10000, 1, 1, 1},
};
