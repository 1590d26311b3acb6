// A placeable metafile of a writer's records over the box 0, 0, right, bottom at 72 units
// an inch, for tests that play or walk one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "toolbox/metafile.h"

inline std::vector<uint8_t> placeableMetafile(const MetafileWriter& w, int16_t right, int16_t bottom) {
    PlaceableMetafileHeader p{};
    p.key = kPlaceableMetafileKey, p.right = right, p.bottom = bottom, p.unitsPerInch = 72;
    p.checksum = placeableChecksum(p);
    MetafileHeader h{};
    h.type = 1, h.headerWords = kMetafileHeaderWords, h.version = kMetafileVersion;
    h.sizeWords = uint32_t((sizeof p + sizeof h + w.size()) / 2), h.largestRecordWords = w.largestRecordWords();
    std::vector<uint8_t> out(sizeof p + sizeof h + w.size());
    writeRecord(p, out.data(), false);
    writeRecord(h, out.data() + sizeof p, false);
    std::copy(w.bytes().begin(), w.bytes().end(), out.begin() + sizeof p + sizeof h);
    return out;
}
