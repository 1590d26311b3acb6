#include "toolbox/glyph_masks.h"

#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "toolbox/cairo_path_trace.h"
#include "toolbox/font_registry.h"

GlyphPhase glyphPhaseOf(double device) {
    const double whole = std::floor(device);
    const int32_t quarter = int32_t(std::lround((device - whole) * 4));
    // A fraction of 7/8 or more rounds up to the next pixel's first phase.
    return quarter == 4 ? GlyphPhase{int64_t(whole) + 1, 0} : GlyphPhase{int64_t(whole), quarter};
}

GlyphMaskCache& GlyphMaskCache::screen() {
    // Never destroyed: faces closing at exit still tell it that their outlines went.
    static GlyphMaskCache* const cache = [] {
        auto* made = new GlyphMaskCache;
        registry::setOutlinesDroppedListener([](uint64_t identity) { GlyphMaskCache::screen().dropOutlines(identity); });
        return made;
    }();
    cache->checkThread();
    return *cache;
}

void GlyphMaskCache::checkThread() {
    static const std::thread::id owner = std::this_thread::get_id();
    assert(std::this_thread::get_id() == owner && "glyph masks are drawn on the window thread only");
    (void)owner;
}

size_t GlyphMaskCache::KeyHash::operator()(const Key& k) const {
    uint64_t sx, sy;
    std::memcpy(&sx, &k.scaleX, sizeof sx);
    std::memcpy(&sy, &k.scaleY, sizeof sy);
    uint64_t h = k.outlines * 0x9E3779B97F4A7C15ull;
    for (const uint64_t part : {sx, sy, uint64_t(k.glyph) << 16 | uint64_t(k.quarterX) << 8 | k.quarterY})
        h = (h ^ part) * 0xBF58476D1CE4E5B9ull, h ^= h >> 31;
    return size_t(h);
}

GlyphMaskCache::Fit GlyphMaskCache::boxOf(const registry::FontObject& font, uint16_t glyph, double scaleX,
                                          double scaleY, int32_t quarterX, int32_t quarterY, GlyphMaskBox* box) {
    GlyphBounds b;
    if (!font.glyphBounds(glyph, &b)) return kDrawsNothing;
    // The outline's box placed at the phase, as the trace places its points; Cairo's
    // coverage never reaches past the pixels the outline's extents touch.
    const double x0 = quarterX / 4.0 + b.left * scaleX, x1 = quarterX / 4.0 + b.right * scaleX;
    const double y0 = quarterY / 4.0 - b.top * scaleY, y1 = quarterY / 4.0 - b.bottom * scaleY;
    const double left = std::floor(std::min(x0, x1)), right = std::ceil(std::max(x0, x1));
    const double top = std::floor(std::min(y0, y1)), bottom = std::ceil(std::max(y0, y1));
    // Far-off boxes go to the path fill too (a flat glyph at a huge scale).
    constexpr double kFar = double(1 << 24);
    if (!(right - left <= kLargestSide && bottom - top <= kLargestSide) || !(std::abs(left) < kFar) ||
        !(std::abs(top) < kFar))
        return kTooLarge;
    if (right <= left || bottom <= top) return kDrawsNothing;
    *box = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    return kFits;
}

bool GlyphMaskCache::draw(const registry::FontObject& font, uint16_t glyph, double scaleX, double scaleY,
                          int32_t quarterX, int32_t quarterY, GlyphMask* out) {
    if (boxOf(font, glyph, scaleX, scaleY, quarterX, quarterY, &out->box) != kFits) return false;
    const GlyphMaskBox& box = out->box;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, box.width, box.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // The screen canvas's fill: its antialiasing, the non-zero rule, full coverage.
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    CairoGlyphSink(cr).trace(font, glyph, quarterX / 4.0 - box.left, quarterY / 4.0 - box.top, scaleX, scaleY);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t* bits = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    out->coverage.resize(size_t(box.width) * size_t(box.height));
    for (int32_t y = 0; y < box.height; ++y)
        std::memcpy(out->coverage.data() + size_t(y) * size_t(box.width), bits + size_t(y) * size_t(stride),
                    size_t(box.width));
    cairo_surface_destroy(surface);
    return true;
}

const GlyphMask* GlyphMaskCache::mask(const registry::FontObject& font, uint16_t glyph, double scaleX, double scaleY,
                                      int32_t quarterX, int32_t quarterY) {
    // Adding 0 makes a scale of -0 the 0 it equals, so equal keys hash alike.
    const Key key{font.outlineIdentity(), scaleX + 0.0, scaleY + 0.0, glyph, uint8_t(quarterX), uint8_t(quarterY)};
    if (auto it = masks_.find(key); it != masks_.end()) return it->second.coverage.empty() ? nullptr : &it->second;
    GlyphMask drawn;
    const bool inked = draw(font, glyph, scaleX, scaleY, quarterX, quarterY, &drawn);
    if (!inked) drawn = {};
    // Reading the outline may have made the face drop its outlines: the mask is good for
    // this paint but kept under no identity.
    if (font.outlineIdentity() != key.outlines) {
        passing_ = std::move(drawn);
        return inked ? &passing_ : nullptr;
    }
    // A glyph that draws nothing is kept too (as an empty mask), so it is not looked at again.
    const size_t cost = costOf(drawn);
    if (bytes_ + cost > kByteBound) clear();
    bytes_ += cost;
    GlyphMask& kept = masks_.emplace(key, std::move(drawn)).first->second;
    return inked ? &kept : nullptr;
}

void GlyphMaskCache::dropOutlines(uint64_t outlineIdentity) {
    if (masks_.empty()) return;
    std::erase_if(masks_, [&](const auto& entry) {
        if (entry.first.outlines != outlineIdentity) return false;
        bytes_ -= costOf(entry.second);
        return true;
    });
}

void GlyphMaskCache::clear() {
    std::unordered_map<Key, GlyphMask, KeyHash>().swap(masks_);
    bytes_ = 0;
}
