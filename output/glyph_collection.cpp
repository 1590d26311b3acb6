/*
 * Gathers glyph uses under the font that a request resolves to, then counts them and hands out
 * flat lists of glyph ids. A use passes from addGlyph or addGlyphUses through the glyph source's
 * facts to a font entry, then to the requested style and to the list of its encoding. Lists append
 * cheaply, hold repeats as counts and sort only when read. finalizeGlyphCollection belongs after
 * the last added use and before glyphListOfFont, since until then an id stands in its list once
 * per use. Each style's total has to match its list sizes, because glyphListOfFont sizes its block
 * by it.
 */
#include "output/glyph_collection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fonts/font_service.h"
#include "toolbox/font_registry.h"

// Bit 0x10 without 0x08 is dropped, while 0x08 stays with or without it: 0x13 becomes 0x03, and
// 0x1B and 0x08 stay as they are. Bits outside 0x1B are cleared, so 0x24 becomes 0.
int16_t normalizeGlyphStyle(int16_t style) {
    constexpr int16_t kGlyphStyleBits = 0x1B, kPairBits = 0x18, kLoneBit = 0x10, kWithoutPair = 0x0B;
    if ((style & kPairBits) == kLoneBit) return static_cast<int16_t>(style & kWithoutPair);
    return static_cast<int16_t>(style & kGlyphStyleBits);
}

// 0x41 gives {0, 0x41} and 0x20AC gives {1, 0x20AC}. Negative answers of a glyph source fall under
// 1 too, as their unsigned value.
EncodingKey encodingKeyOfCharacter(int32_t code) {
    if (code >= 0 && code <= 0xFF) return {0, static_cast<uint32_t>(code)};
    return {1, static_cast<uint32_t>(code)};
}

bool GlyphList::add(GlyphUse use) {
    dirty_ = true;
    if (appendMode_) {
        entries_.push_back(use);
        return true;
    }
    // Only the first half is compared, so in sorted mode an entry with the same first half but
    // another second half is refused as well.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), use,
                               [](const GlyphUse& a, const GlyphUse& b) { return a.first < b.first; });
    if (at != entries_.end() && at->first == use.first) return false;
    entries_.insert(at, use);
    return true;
}

void GlyphList::add(GlyphUse use, uint32_t times) {
    // In sorted mode a second add of the same use would be refused anyway, so one add stands for
    // them all. A single use in append mode needs no repeat record either.
    if (!appendMode_ || times == 1) {
        if (times > 0) add(use);
        return;
    }
    if (times == 0) return;
    dirty_ = true;
    // A repeat whose count would pass 32 bits is followed by another, never wrapped.
    if (!repeats_.empty() && repeats_.back().use == use && repeats_.back().times <= UINT32_MAX - times)
        repeats_.back().times += times;
    else
        repeats_.push_back({use, times});
    // Keeps size() right while repeats are still folded: {1, 7} added 3 times and then 2 times is
    // one repeat of 5, and the size grows by 5.
    repeated_ += times;
}

void GlyphList::normalize() {
    if (!dirty_) return;
    // Repeats are laid out before the sort so that they take their place in the order, and cleared
    // so that a later call does not lay them out again.
    if (!repeats_.empty()) {
        entries_.reserve(entries_.size() + repeated_);
        for (const Repeat& r : repeats_) entries_.insert(entries_.end(), r.times, r.use);
        repeats_.clear();
        repeated_ = 0;
    }
    if (appendMode_)
        std::sort(entries_.begin(), entries_.end(), [](const GlyphUse& a, const GlyphUse& b) { return a.first < b.first; });
    entries_.shrink_to_fit();
    dirty_ = false;
}

// The new entries are the whole content, so pending repeats are dropped. Marking the list dirty
// makes an append-mode list sort by first half at its next read: condensed {5, 10}, {2, 11} reads
// back as {2, 11}, {5, 10}.
void GlyphList::replace(std::vector<GlyphUse> entries) {
    entries_ = std::move(entries);
    repeats_.clear();
    repeated_ = 0;
    dirty_ = true;
}

// Needed whenever lists were replaced; addGlyphUses keeps the total by addition and does without
// this walk.
void StyleGlyphs::recount() {
    total = 0;
    for (auto& [key, list] : encodings) total += static_cast<uint32_t>(list.size());
}

// ---------------------------------------------------------------------------------------
// The font service as the collection's source.

namespace {

// Each acquired font object is released within the same call, so no pointer to one leaves the
// class. Without a font service the methods answer as for a font that cannot be had.
class FontServiceGlyphSource : public GlyphFontSource {
public:
    bool fontExists(int16_t font) override { return fontServiceExists() && fontService().fontExists(font); }
    bool facts(FontKey key, Facts* out) override {
        if (!fontServiceExists()) return false;
        const FontSpec requested{key.font, key.style, 0x10000, 0x10000};
        registry::FontObject* object = fontService().acquireFontObject(requested);
        if (!object) return false;
        out->font = static_cast<int16_t>(object->specFont());
        out->style = static_cast<int16_t>(object->specStyle());
        out->technology = object->technologyKind();
        out->glyphCount = object->glyphCount();
        fontService().releaseFontObject(requested);
        return true;
    }
    int32_t characterOfGlyph(FontKey key, uint16_t glyph) override {
        // The -3 for a font that cannot be had is negative, so addAllFontGlyphs turns it into
        // character code 0.
        return withObject(key, -3, [&](registry::FontObject* o) { return o->characterOfGlyph(glyph); });
    }
    uint16_t glyphOfCharacter(FontKey key, uint32_t character) override {
        return static_cast<uint16_t>(withObject(key, 0, [&](registry::FontObject* o) { return o->glyphOfCharacter(character); }));
    }

private:
    template <class F>
    int32_t withObject(FontKey key, int32_t none, F f) {
        if (!fontServiceExists()) return none;
        const FontSpec requested{key.font, key.style, 0x10000, 0x10000};
        registry::FontObject* object = fontService().acquireFontObject(requested);
        if (!object) return none;
        const int32_t answer = f(object);
        fontService().releaseFontObject(requested);
        return answer;
    }
};

}  // namespace

GlyphFontSource& fontServiceGlyphSource() {
    static FontServiceGlyphSource source;
    return source;
}

// ---------------------------------------------------------------------------------------
// The collection.

FontGlyphEntry* GlyphCollection::find(FontKey key) const {
    auto it = byKey_.find({key.font, key.style});
    return it == byKey_.end() ? nullptr : it->second;
}

// Takes the key as it is; normalising or resolving it is up to the caller. The facts are asked
// only when the entry is made, which fixes its place in the order; a font without facts sorts
// among those of technology 0. byKey_ may keep a bare pointer because the entry lives in its own
// allocation.
FontGlyphEntry& GlyphCollection::insert(FontKey key) {
    if (FontGlyphEntry* entry = find(key)) return *entry;
    GlyphFontSource::Facts facts;
    const bool known = source_->facts(key, &facts);
    auto& slot = entries_[Order{known && facts.technology != 0, key}];
    slot = std::make_unique<FontGlyphEntry>();
    byKey_[{key.font, key.style}] = slot.get();
    return *slot;
}

// A font without facts counts as technology 0, as in GlyphCollection::insert, so both give the
// same order.
bool compareFontKeys(GlyphFontSource& source, FontKey a, FontKey b) {
    GlyphFontSource::Facts fa, fb;
    const bool ta = source.facts(a, &fa) && fa.technology != 0;
    const bool tb = source.facts(b, &fb) && fb.technology != 0;
    return GlyphCollection::Order{ta, a} < GlyphCollection::Order{tb, b};
}

bool findFontEntry(const GlyphCollection& collection, FontKey key, FontGlyphEntry** entry) {
    FontGlyphEntry* found = collection.find(key);
    if (entry) *entry = found;
    return found != nullptr;
}

// An entry that is already there keeps its glyphs; a new one has useCount 0, which
// mergeGlyphCollection reads as a font recorded without glyphs.
void addFontEntry(FontKey key, GlyphCollection& collection) {
    key.style = normalizeGlyphStyle(key.style);
    collection.insert(key);
}

void addGlyph(FontKey key, uint16_t glyph, EncodingKey encoding, uint16_t charCode, bool primary, GlyphCollection& collection) {
    addGlyphUses(key, glyph, encoding, charCode, primary, 1, collection);
}

void addGlyphUses(FontKey key, uint16_t glyph, EncodingKey encoding, uint16_t charCode, bool primary, uint32_t times,
                  GlyphCollection& collection) {
    if (times == 0) return;
    GlyphFontSource::Facts facts;
    // The glyph is dropped here, but the font stays on record under the key that was asked for.
    if (!collection.source().fontExists(key.font) || !collection.source().facts(key, &facts)) {
        addFontEntry(key, collection);
        return;
    }
    // The entry goes by the resolved font and style, the style map inside it by the requested
    // style. If {5, 3} resolves to {5, 1}, the use lands in entry {5, 1} under style 3;
    // glyphListOfFont takes the same two steps.
    FontGlyphEntry& entry = collection.insert({facts.font, facts.style});
    auto& styles = primary ? entry.primaryStyles : entry.secondaryStyles;
    StyleGlyphs& style = styles[normalizeGlyphStyle(key.style)];
    auto [it, made] = style.encodings.try_emplace(encoding, true);
    it->second.uses += times;
    // Each use is entered with a count of 1, which finalizeGlyphCollection later sums per glyph.
    it->second.add({1, glyph}, times);
    style.total += times;  // the recount of the style after `times` more entries
    entry.glyphCharacters.emplace(glyph, charCode);
    entry.useCount += times;
}

void addAllFontGlyphs(FontKey key, GlyphCollection& collection, bool primary) {
    GlyphFontSource::Facts facts;
    if (!collection.source().facts(key, &facts)) return;
    // Glyph ids have 16 bits, so the walk ends at 0xFFFF even if the font reports more glyphs.
    for (int32_t i = 0; i < facts.glyphCount && i <= 0xFFFF; ++i) {
        const uint16_t glyph = static_cast<uint16_t>(i);
        const int32_t code = collection.source().characterOfGlyph(key, glyph);
        // A code beyond 16 bits is stored as 0 but stays whole in the encoding key: 0x1F600 gives
        // character 0 and key {1, 0x1F600}.
        const uint16_t charCode = code >= 0 && code <= 0xFFFF ? static_cast<uint16_t>(code) : 0;
        addGlyph(key, glyph, encodingKeyOfCharacter(code), charCode, primary, collection);
    }
}

void addFontGlyphs(FontKey key, GlyphCollection& collection, bool primary) {
    if (collection.source().fontExists(key.font)) addAllFontGlyphs(key, collection, primary);
    else addFontEntry(key, collection);
}

void psWriteStringGlyphs(const std::u16string& text, FontKey font, EncodingKey encoding, GlyphCollection& collection) {
    for (char16_t c : text)
        addGlyph(font, collection.source().glyphOfCharacter(font, c), encoding, static_cast<uint16_t>(c), true, collection);
}

void mergeGlyphCollection(GlyphCollection& source, GlyphCollection& target) {
    for (auto& [order, entry] : source.entries()) {
        // Such an entry has no lists to walk, so without this branch the font would be missing
        // from the target.
        if (entry->useCount == 0) {
            addFontEntry(order.key, target);
            continue;
        }
        for (bool primary : {true, false})
            for (auto& [style, glyphs] : primary ? entry->primaryStyles : entry->secondaryStyles)
                for (auto& [encoding, list] : glyphs.encodings)
                    for (const GlyphUse& use : list.entries()) {
                        auto ch = entry->glyphCharacters.find(use.second);
                        // Each entry goes over as one use whatever its first half says, so merging
                        // belongs before finalizeGlyphCollection: a condensed {5, 40} would arrive
                        // as a single use.
                        addGlyph({order.key.font, style}, use.second, encoding,
                                 ch == entry->glyphCharacters.end() ? 0 : ch->second, primary, target);
                    }
    }
}

// Secondary styles keep their lists as added. Three uses of glyph 40 and one of 41 become {3, 40},
// {1, 41}, and the list's uses become 2. Since existing counts are summed, a second run gives the
// same counts.
OSErr finalizeGlyphCollection(GlyphCollection& collection) {
    OSErr answer = noErr;
    for (auto& [order, entry] : collection.entries())
        for (auto& [style, glyphs] : entry->primaryStyles) {
            for (auto& [encoding, list] : glyphs.encodings) {
                // The uses per glyph, ascending by glyph id: {glyph, uses} while counting; a
                // repeat counts as the entries it stands for, without laying them out.
                std::vector<std::pair<uint16_t, uint64_t>> byGlyph;
                list.forEachAdded([&](GlyphUse use, uint32_t times) { byGlyph.push_back({use.second, uint64_t(use.first) * times}); });
                std::sort(byGlyph.begin(), byGlyph.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
                std::vector<GlyphUse> counted;
                bool fits = true;
                for (size_t i = 0; i < byGlyph.size() && fits;) {
                    uint64_t count = 0;
                    size_t end = i;
                    for (; end < byGlyph.size() && byGlyph[end].first == byGlyph[i].first; ++end) count += byGlyph[end].second;
                    // The count is a 16-bit half: a glyph used more often is not cut to it.
                    fits = count <= 0xFFFF;
                    counted.push_back({static_cast<uint16_t>(count), byGlyph[i].first});
                    i = end;
                }
                // The list is left before anything in it is replaced, so 65536 uses of one glyph
                // keep all its entries; the recount below then adds its full size to the condensed
                // ones.
                if (!fits) {
                    answer = paramErr;
                    continue;
                }
                list.uses = static_cast<uint32_t>(counted.size());
                list.replace(std::move(counted));
            }
            glyphs.recount();
        }
    return answer;
}

int32_t glyphListOfFont(GlyphCollection& collection, FontKey requested, void** out, uint16_t* count) {
    *count = 0;
    GlyphFontSource::Facts facts;
    if (!collection.source().facts(requested, &facts)) return -1;
    FontGlyphEntry* entry = collection.find({facts.font, facts.style});
    if (!entry) return -1;
    auto style = entry->primaryStyles.find(static_cast<int16_t>(requested.style & 0x1B));
    // The total spans all encodings of the style, and a glyph used under two of them counts and
    // appears twice.
    if (style == entry->primaryStyles.end() || style->second.total > 0xFFFF) return -1;
    const uint32_t total = style->second.total;
    // Room for at least one id, so that an empty style still asks for a block of nonzero size. The
    // caller's pointer is set only once the list is filled.
    auto* glyphs = static_cast<uint16_t*>(PtrNew(static_cast<int32_t>(2 * std::max<uint32_t>(total, 1))));
    if (!glyphs) return -1;
    size_t at = 0;
    for (auto& [encoding, list] : style->second.encodings)
        for (const GlyphUse& use : list.entries())
            if (at < total) glyphs[at++] = use.second;
    *out = glyphs;
    *count = static_cast<uint16_t>(total);
    return 0;
}

// Destroys the entries, so pointers got from find or findFontEntry must not be used afterwards.
void freeGlyphCollectionEntries(GlyphCollection& collection) { collection.clear(); }
