// The screen's glyph masks: each glyph's outline filled once by Cairo into an 8-bit
// coverage image at one of sixteen quarter-pixel phases, and kept, so that a run of glyphs
// is put together from small images rather than scan-converted again on every paint.
// Only the window thread draws to the screen, and only it uses the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace registry {
class FontObject;
}

// Where a mask lies, in device pixels from the whole pixel of the glyph's origin.
struct GlyphMaskBox {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

struct GlyphMask {
    GlyphMaskBox box;
    std::vector<uint8_t> coverage;  // box.width × box.height, rows top down
};

// A device coordinate as its whole pixel and its fraction rounded to quarters (0 to 3): a
// glyph drawn at the phase lies at most 1/8 pixel from where it was asked for.
struct GlyphPhase {
    int64_t pixel = 0;
    int32_t quarter = 0;
};
GlyphPhase glyphPhaseOf(double device);

class GlyphMaskCache {
public:
    // The bound of the kept masks' bytes in all: reaching it drops them all.
    static constexpr size_t kByteBound = size_t(4) << 20;
    // A glyph larger on a side than this, in device pixels, is left to the path fill.
    static constexpr int32_t kLargestSide = 256;

    // The cache the screen's canvases share.
    static GlyphMaskCache& screen();

    enum Fit { kDrawsNothing, kFits, kTooLarge };
    // The box of the glyph's mask at a phase (scales in device pixels per design unit, y up
    // in design units and down on the device), without drawing it.
    static Fit boxOf(const registry::FontObject& font, uint16_t glyph, double scaleX, double scaleY,
                     int32_t quarterX, int32_t quarterY, GlyphMaskBox* box);
    // The glyph's mask at a phase, drawn now when it is not kept; null when it draws
    // nothing or is too large. Good until the next call.
    const GlyphMask* mask(const registry::FontObject& font, uint16_t glyph, double scaleX, double scaleY,
                          int32_t quarterX, int32_t quarterY);

    size_t bytes() const { return bytes_; }
    size_t count() const { return masks_.size(); }
    // Drops the masks of a face's outlines (the face dropped them).
    void dropOutlines(uint64_t outlineIdentity);
    void clear();

private:
    struct Key {
        uint64_t outlines;
        double scaleX, scaleY;
        uint16_t glyph;
        uint8_t quarterX, quarterY;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    static bool draw(const registry::FontObject& font, uint16_t glyph, double scaleX, double scaleY,
                     int32_t quarterX, int32_t quarterY, GlyphMask* out);
    void checkThread();
    // A kept mask's bytes with its entry's.
    static size_t costOf(const GlyphMask& m) { return m.coverage.size() + sizeof(Key) + sizeof(GlyphMask) + 32; }

    std::unordered_map<Key, GlyphMask, KeyHash> masks_;
    size_t bytes_ = 0;
    GlyphMask passing_;  // a mask drawn while its face dropped its outlines: used once, not kept
};
