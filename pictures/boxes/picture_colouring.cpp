#include "pictures/boxes/picture_colouring.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/colour_list.h"
#include "colour/output_colours.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/boxes/picture_type_tests.h"

ColouringState pictureColouring;

namespace {

PictureBoxItem* asPictureBox(ItemObject* item) {
    return item && item->kind == kItemPictureBox ? static_cast<PictureBoxItem*>(item) : nullptr;
}

bool directColour(int16_t kind) { return kind == kPictureColour16 || kind == kPictureColourDirect; }

// The colour table's bytes (4 x 2^bits) of the described record, copied out.
Handle saveTable(Handle record) {
    const PictureReaderState& s = pictureReader;
    if (s.bitsPerPixel > 8 || s.tableEntries <= 0) return Handle();
    const int32_t bytes = 4 * s.tableEntries;
    if (int64_t(s.tableOffset) + bytes > HandleSize(record)) return Handle();
    Handle copy = HandleNew(bytes);
    if (copy) std::memcpy(*copy, *record + s.tableOffset, size_t(bytes));
    return copy;
}

void restoreTable(Handle record, Handle table) {
    describePictureData(record, kDescribePicture, 0, nullptr);
    const PictureReaderState& s = pictureReader;
    const int32_t bytes = HandleSize(table);
    if (bytes == 4 * s.tableEntries && int64_t(s.tableOffset) + bytes <= HandleSize(record))
        std::memcpy(*record + s.tableOffset, *table, size_t(bytes));
    describePictureData(record, kDescribeAgain, 0, nullptr);
}

// Every row of every bitmap of the record, from the top, through `change`.
template <class Change>
void eachRow(Handle record, Change change) {
    describePictureData(record, kDescribePicture, 0, nullptr);
    const bool metafile = HandleSize(record) > 12 && (*record)[12] == kPictureDataMetafile;
    int32_t bitmap = 0;
    if (metafile) describePictureData(record, kDescribeBitmaps, 0, &bitmap);
    do {
        const int32_t width = pictureReader.width;
        if (width <= 0 || pictureReader.rowBytes <= 0) break;
        std::vector<uint8_t> row(3 * size_t(width));
        int32_t pos = 0;
        if (metafile) describeDibPicture(0, bitmap, record, kDescribeTopRow, &pos);
        else describePictureData(record, kDescribeTopRow, 0, &pos);
        for (int32_t y = 0; y < pictureReader.height && pos; ++y) {
            const int32_t at = pos;
            if (readPictureRow(record, &pos, 0, -1, row.data()) != width) break;
            change(row.data(), width);
            writePictureRow(row.data(), record, at);
        }
        if (metafile) describePictureData(record, kDescribeBitmaps, 0, &bitmap);
    } while (metafile && bitmap);
}

Handle copyOf(Handle h) {
    Handle copy;
    return HandleDuplicateInto(h, &copy) == noErr ? copy : Handle();
}

uint32_t luminance(uint32_t r, uint32_t g, uint32_t b) { return (2 * r + 5 * g + b) / 8; }

}  // namespace

uint16_t rgbGreyLevel(const uint16_t rgb[3]) { return uint16_t(luminance(rgb[0], rgb[1], rgb[2])); }

int16_t pictureDisplayKind(PictureBoxItem& box) {
    if (!(box.displayState & kDisplayKindKnown)) {
        int16_t kind = kPictureColourUnknown;
        bool known = false;
        if (auto* content = dynamic_cast<PictureContent*>(box.content())) {
            if (content->colourKind == kPictureColourBilevel || content->colourKind == kPictureColourGrey)
                box.pictureFlags &= uint16_t(~kPictureFlag14);
            if (content->colourKind) {
                kind = box.pictureFlags & kPictureFlag14 ? int16_t(kPictureColourUnknown) : content->colourKind;
                known = true;
            } else if (content->data) {
                pictureReader.lastPictureWasEps = isEpsPicture(&box) ? 1 : 0;
                describePictureData(content->data, kDescribePicture, 0, nullptr);
                kind = pictureReader.colourKind;
                known = true;
            }
        }
        if (known)
            box.displayState = uint16_t((box.displayState & ~kDisplayKindMask) | kDisplayKindKnown |
                                        (kind << kDisplayKindShift));
    }
    return int16_t((box.displayState & kDisplayKindMask) >> kDisplayKindShift);
}

void buildShadeRamp(const uint16_t first[3], const uint16_t second[3], bool invert, int16_t colourKind,
                    uint8_t* ramp) {
    const int levels = colourKind == kPictureColourBilevel ? 2 : 256;
    const uint32_t step = levels == 2 ? 0xFFFF : 257;
    for (int i = 0; i < levels; ++i) {
        uint32_t c = 0xFFFF - step * uint32_t(i);
        if (invert) c ^= 0xFFFF;
        for (int k = 0; k < 3; ++k)
            ramp[3 * i + k] = uint8_t((uint64_t(c) * first[k] + uint64_t(0xFFFF - c) * second[k]) >> 24);
    }
}

int16_t preparePictureColouring(ItemObject* item, Handle record, int32_t flags, bool convert) {
    ColouringState& st = pictureColouring;
    // While a preparation runs its box and saved table stay: its finish puts the data back.
    if (st.running) return 0;
    st.box = nullptr;
    HandleDisposeClear(&st.savedTable);
    st.applied = 0;
    PictureBoxItem* box = asPictureBox(item);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!record && content) record = content->data;
    if (!record) return 0;
    pictureReader.lastPictureWasEps = box && isEpsPicture(box) ? 1 : 0;
    st.running = 1;
    describePictureData(record, kDescribePicture, 0, nullptr);
    const int16_t kind = pictureReader.colourKind;
    if (kind == kPictureColourUnknown) return 0;
    st.box = item;
    st.kind = kind;
    const PictureColourSub colour = content ? content->colourSub : PictureColourSub{};
    if (kind == kPictureColourBilevel) {
        const bool noInk = (flags & kColourNoneAsTransparent) && (colour.colour == kNoColour || colour.shade == 0);
        describePictureData(record, kDescribeSetModeWord, noInk ? 3 : 1, nullptr);
        st.applied = !(flags & kColourNoneAsTransparent) ? 1 : 0;
        return 0;
    }
    int16_t result = 0;
    if (directColour(kind)) {
        // The data is changed row by row, so a full copy is kept to put it back.
        HandleDisposeClear(&st.savedData);
        st.savedData = copyOf(record);
        st.savedFor = record;
        if (!st.savedData) result = -108;
        if (convert && st.savedData) eachRow(record, [](uint8_t*, int32_t) {});
        return result;
    }
    st.savedTable = saveTable(record);
    if (!st.savedTable) return -108;
    const int32_t n = pictureReader.tableEntries;
    std::vector<uint8_t> rgb(3 * 256, 0);
    if (kind == kPictureColourGrey) {
        uint16_t first[3] = {0, 0, 0}, second[3] = {0xFFFF, 0xFFFF, 0xFFFF};
        if (!(flags & kColourGreyAsBlackWhite) && colour.colour != kNoColour) {
            const RgbValue ink = displayRgbOfColour(colour.colour, colour.shade);
            std::copy(ink.c, ink.c + 3, first);
            if (box && !isEpsPicture(box) && box->backgroundColour != kNoColour) {
                const RgbValue paper = displayRgbOfColour(box->backgroundColour, box->backgroundShade);
                std::copy(paper.c, paper.c + 3, second);
            }
        }
        uint8_t ramp[768];
        buildShadeRamp(first, second, true, kind, ramp);
        std::vector<uint8_t> grey(256, 0);
        readPaletteInvertedGrey(record, grey.data());
        for (int32_t i = 0; i < n; ++i) std::memcpy(&rgb[3 * i], ramp + 3 * grey[i], 3);
    } else {
        readPaletteRgb(record, rgb.data());
    }
    if (convert || kind == kPictureColourGrey) writePaletteRgb(record, rgb.data());
    describePictureData(record, kDescribeAgain, 0, nullptr);
    return result;
}

int16_t finishPictureColouring(Handle record) {
    ColouringState& st = pictureColouring;
    st.running = 0;
    st.applied = 0;
    if (!st.box) return 0;
    PictureBoxItem* box = asPictureBox(st.box);
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    if (!record && content) record = content->data;
    if (record) {
        if (st.savedData && st.savedFor == record) {
            const int32_t size = HandleSize(st.savedData);
            if (HandleSize(record) == size || HandleResize(record, size) == noErr)
                std::memcpy(*record, *st.savedData, size_t(size));
            else if (box)
                releasePictureContent(box);
        } else if (st.savedTable) {
            restoreTable(record, st.savedTable);
        } else if (st.kind == kPictureColourBilevel) {
            describePictureData(record, kDescribeSetModeWord, 1, nullptr);
        }
    }
    HandleDisposeClear(&st.savedData);
    HandleDisposeClear(&st.savedTable);
    st.savedFor = Handle();
    st.box = nullptr;
    st.kind = 0;
    return 0;
}

void thresholdRgbRow(uint8_t* t, int32_t count, uint32_t low, uint32_t high) {
    for (int32_t i = 0; i < count; ++i, t += 3) {
        bool white;
        if (low == 0xFFFF && high == 0xFFFF) white = t[0] == 255 && t[1] == 255 && t[2] == 255;
        else {
            const uint32_t l = luminance(t[0], t[1], t[2]) * 257;
            white = l >= low && l <= high;
        }
        t[0] = t[1] = t[2] = white ? 255 : 0;
    }
}

int16_t thresholdPictureColours(Handle record, const uint16_t* colour, int32_t tolerance, bool begin) {
    ColouringState& st = pictureColouring;
    if (!record) return 0;
    describePictureData(record, kDescribePicture, 0, nullptr);
    const int16_t kind = pictureReader.colourKind;
    if (kind < kPictureColourGrey || kind > kPictureColourDirect) return 0;
    const uint32_t level = colour ? luminance(colour[0], colour[1], colour[2]) : 0xFFFF;
    const uint32_t tol = uint32_t(std::max(tolerance, 0));
    const uint32_t low = tol > level ? 0 : level - tol;
    const uint32_t high = std::min<uint32_t>(level + tol, 0xFFFF);
    if (!begin) {
        if (st.savedThresholdTable) {
            restoreTable(record, st.savedThresholdTable);
            HandleDisposeClear(&st.savedThresholdTable);
        } else if (!st.running && st.savedData && st.savedFor == record) {
            const int32_t size = HandleSize(st.savedData);
            if (HandleSize(record) == size || HandleResize(record, size) == noErr)
                std::memcpy(*record, *st.savedData, size_t(size));
            HandleDisposeClear(&st.savedData);
            st.savedFor = Handle();
        }
        describePictureData(record, kDescribeAgain, 0, nullptr);
        return 0;
    }
    if (!directColour(kind)) {
        HandleDisposeClear(&st.savedThresholdTable);
        st.savedThresholdTable = saveTable(record);
        if (!st.savedThresholdTable) {
            describePictureData(record, kDescribeAgain, 0, nullptr);
            return -108;
        }
        std::vector<uint8_t> rgb(3 * 256, 0);
        readPaletteRgb(record, rgb.data());
        thresholdRgbRow(rgb.data(), pictureReader.tableEntries, low, high);
        writePaletteRgb(record, rgb.data());
        return 0;
    }
    if (!(st.running && st.savedData && st.savedFor == record)) {
        HandleDisposeClear(&st.savedData);
        st.savedData = copyOf(record);
        st.savedFor = record;
        if (!st.savedData) return -108;
    }
    eachRow(record, [&](uint8_t* row, int32_t n) { thresholdRgbRow(row, n, low, high); });
    return 0;
}
