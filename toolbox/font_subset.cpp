/*
 * Cuts a font's HarfBuzz face down to chosen glyphs and hands the result back as plain byte
 * vectors. Both cutters share one subsetting helper and differ in flags and output: one keeps
 * glyph ids and returns the whole font with its metrics, the other returns just the CFF table.
 * Blobs and subset faces are released before they return, while the face from layoutFace() is only
 * borrowed.
 */
#include "toolbox/font_subset.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>

#include "toolbox/font_registry.h"

namespace {
// Copies the bytes, so the result outlives the blob, which the caller must still destroy.
std::vector<uint8_t> blobBytes(hb_blob_t* blob) {
    unsigned int length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>();
}

// The face cut to the glyphs (and glyph 0); null when it cannot be.
hb_face_t* subsetFace(const registry::FontObject& object, const std::set<uint16_t>& glyphs, unsigned flags) {
    hb_face_t* source = object.layoutFace();
    if (!source) return nullptr;
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) return nullptr;
    hb_set_t* set = hb_subset_input_glyph_set(input);
    hb_set_add(set, 0);
    for (const uint16_t g : glyphs) hb_set_add(set, g);
    hb_subset_input_set_flags(input, flags);
    // The caller owns the new face and must destroy it.
    hb_face_t* subset = hb_subset_or_fail(source, input);
    hb_subset_input_destroy(input);
    return subset;
}
}  // namespace

bool subsetFontGlyphs(const registry::FontObject& object, const std::set<uint16_t>& glyphs, FontSubset* out) {
    if (!out) return false;
    hb_face_t* subset = subsetFace(object, glyphs, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    if (!subset) return false;
    hb_blob_t* blob = hb_face_reference_blob(subset);
    out->bytes = blobBytes(blob);
    hb_blob_destroy(blob);
    out->glyphCount = hb_face_get_glyph_count(subset);
    out->unitsPerEm = std::max(hb_face_get_upem(subset), 1u);
    hb_blob_t* headBlob = hb_face_reference_table(subset, HB_TAG('h', 'e', 'a', 'd'));
    const std::vector<uint8_t> head = blobBytes(headBlob);
    hb_blob_destroy(headBlob);
    hb_face_destroy(subset);
    for (int i = 0; i < 4; ++i) {
        // The bounds are big-endian 16-bit values from byte 36 on: bytes FF 38 make 0xFF38, stored
        // as -200. A value past the table's end becomes 0.
        const size_t at = 36 + size_t(i) * 2;
        out->bounds[i] = at + 2 <= head.size() ? int16_t(uint16_t((head[at] << 8) | head[at + 1])) : 0;
    }
    return out->bytes.size() >= 12;
}

bool subsetCffGlyphs(const registry::FontObject& object, const std::set<uint16_t>& glyphs,
                     std::vector<uint8_t>* cff) {
    if (!cff || !object.layoutFace()) return false;
    constexpr hb_tag_t kCff = HB_TAG('C', 'F', 'F', ' ');
    // A missing table comes back as an empty blob, so its length tells whether the face has one.
    hb_blob_t* own = hb_face_reference_table(object.layoutFace(), kCff);
    const bool hasCff = hb_blob_get_length(own) > 0;
    hb_blob_destroy(own);
    if (!hasCff) return false;
    hb_face_t* subset = subsetFace(object, glyphs, HB_SUBSET_FLAGS_NO_HINTING);
    if (!subset) return false;
    hb_blob_t* table = hb_face_reference_table(subset, kCff);
    *cff = blobBytes(table);
    hb_blob_destroy(table);
    hb_face_destroy(subset);
    // By now *cff has been replaced, even when the answer is false.
    return cff->size() >= 4;
}

std::string postScriptNameOfFace(const registry::FontObject& object) {
    if (hb_face_t* face = object.layoutFace()) {
        char buffer[128];
        // Passes in the buffer's capacity; a longer name is cut to fit with its terminating NUL.
        unsigned int size = sizeof buffer;
        if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buffer) > 0)
            return buffer;
    }
    if (std::string own = object.postScriptName(); !own.empty()) return own;
    return object.fullName();
}
