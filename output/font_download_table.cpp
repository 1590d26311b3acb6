/*
 * Keeps font resources under their font keys and turns text and glyph runs into calls on the
 * writer. Resources have to be registered first, since the define and glyph run methods look only
 * at what resources_ holds by then. Whichever way a font is reached, it ends as an entry of
 * instances_, whose position is the index the writer receives in defineFont and again in
 * showCharacters. Direct mode runs bypass the instances and pass -1 as the index. The position of
 * a resource within its font's list is part of an instance's identity.
 */
#include "output/font_download_table.h"

#include <algorithm>
#include <cmath>

#include "fonts/font_families.h"
#include "output/output_error.h"
#include "output/ps_stream.h"
#include "resources/resource_list.h"

const char* const kDefaultDownloadFontName = "Courier";

namespace {

// The longest style list rangeOf accepts; an eleventh style makes registerFontResource return
// paramErr.
constexpr size_t kRangeStyles = 10;
// The name of a one-font resource that is not downloaded whole: its name, the type of
// the resource and the resource file's suffix text.
constexpr const char* kTypeSeparator = "-";
constexpr const char* kSuffixSeparator = "-";
constexpr const char* kTypeNames[] = {"Type1", "TrueType", "Type3", "Type42", "CID", "OpenType"};
constexpr int16_t kSuffixList = 800, kSuffixIndex = 191;

// Instances are compared field by field, so two spellings of one style would otherwise get two
// indices.
FontKey normalized(FontKey key) { return {key.font, normalizeGlyphStyle(key.style)}; }

bool rangeOf(const std::vector<int16_t>& styles, int16_t subFont, FontRange* out) {
    if (styles.size() > kRangeStyles) return false;
    *out = FontRange{};
    std::copy(styles.begin(), styles.end(), out->styles);
    out->count = int16_t(styles.size());
    out->subFont = subFont;
    return true;
}

// Halves away from zero.
int32_t roundedUnits(double value) {
    // The clamp precedes the cast because converting a double outside the int32_t range is
    // undefined: 2.5 gives 3, -2.5 gives -3, and 3e9 gives 2147483647.
    const double r = std::round(value);
    return int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

// The first resource that covers the start of the characters (how many, with which
// sub-font); the number of resources when none does.
size_t findResourceForGlyphs(std::vector<FontResourceEntry>& entries, const uint16_t* characters, int32_t count,
                             int32_t* covered, int16_t* subFont) {
    // Registration order decides, not the longest cover: if entry 0 covers two characters and
    // entry 1 covers five, entry 0 is returned with covered at 2. A resource that reports success
    // but covers nothing is passed over.
    for (size_t i = 0; i < entries.size(); ++i) {
        *covered = 0;
        if (entries[i].resource->covers(characters, count, covered, subFont) && *covered > 0) return i;
    }
    return entries.size();
}

}  // namespace

FontDownloadTable::FontDownloadTable(WriterFontState* writerState, FontDownloadWriter* writer, DownloadFontSource* fonts)
    : writerState_(writerState), writer_(writer), fonts_(fonts) {}

// The ranges are built completely before resources_ is touched, so a refused resource leaves the
// table as it was. New entries go only at the end, because defineFontResources and writeGlyphRun
// use an entry's position as the instance's writerWord.
OSErr FontDownloadTable::registerFontResource(FontKey key, std::unique_ptr<FontResource> resource) {
    if (!resource) return paramErr;
    FontResourceEntry entry;
    entry.name = resource->name;
    entry.whole = resource->wholeWords[0] != 0 && resource->wholeWords[1] != 0;
    FontRange range;
    if (resource->kind != kSplitResource) {
        if (!rangeOf(resource->singleRangeStyles(), 0, &range)) return paramErr;
        entry.ranges.push_back(range);
    } else {
        // A missing sub-font leaves a gap instead of shifting the numbers: sub-fonts 0 and 2 give
        // two ranges that still carry 0 and 2.
        for (int16_t i = 0; i < resource->subFontCount(); ++i) {
            if (!resource->hasSubFont(i)) continue;
            if (!rangeOf(resource->subFontStyles(i), i, &range)) return paramErr;
            entry.ranges.push_back(range);
        }
    }
    // Moved last, since the name, the whole flag and the ranges are all read through the pointer.
    entry.resource = std::move(resource);
    resources_[key].push_back(std::move(entry));
    return noErr;
}

// Looks under the font's own key, unlike resourceEntry, which takes the key as given. On false the
// caller's vector is unchanged; on true its old content is replaced by pointers the table still
// owns.
bool FontDownloadTable::resourcesOfFont(FontKey key, std::vector<FontResource*>* out) {
    auto found = resources_.find(fonts_->ownKey(key));
    if (found == resources_.end() || found->second.empty()) return false;
    if (out) {
        out->clear();
        for (FontResourceEntry& entry : found->second) out->push_back(entry.resource.get());
    }
    return true;
}

// The pointer leads into a vector, so registering another resource for the same key can invalidate
// it.
FontResourceEntry* FontDownloadTable::resourceEntry(FontKey key, size_t i) {
    auto found = resources_.find(key);
    return found == resources_.end() || i >= found->second.size() ? nullptr : &found->second[i];
}

// Compares the font's name with the entries of every registered key, so a match may come from a
// resource registered under another font.
bool FontDownloadTable::fontHasResourceNamed(FontKey key) {
    const std::string name = fonts_->name(key);
    for (auto& [k, entries] : resources_)
        for (const FontResourceEntry& entry : entries)
            if (entry.name == name) return true;
    return false;
}

bool FontDownloadTable::isFontEmitted(FontKey key) const {
    return std::find(emitted_.begin(), emitted_.end(), key) != emitted_.end();
}

// All five fields must agree. The key is compared as it stands, so callers normalize it first.
int32_t FontDownloadTable::findInstance(FontKey key, int16_t subFont, int32_t writerValue, int16_t writerWord) const {
    const FontInstance wanted{key.font, key.style, subFont, writerWord, writerValue};
    auto found = std::find(instances_.begin(), instances_.end(), wanted);
    return found == instances_.end() ? -1 : int32_t(found - instances_.begin());
}

// The index is the position in instances_, so removing or reordering entries would break the
// numbers the writer already holds.
int32_t FontDownloadTable::addInstance(FontKey key, int16_t subFont, int32_t writerValue, int16_t writerWord) {
    instances_.push_back({key.font, key.style, subFont, writerWord, writerValue});
    return int32_t(instances_.size()) - 1;
}

// The lookup comes first, so a repeated request returns the old index without defining the font at
// the writer again.
int32_t FontDownloadTable::instanceIndex(FontKey key, FontResourceEntry* entry, int16_t subFont, int32_t writerValue,
                                         int16_t writerWord) {
    key = normalized(key);
    const int32_t found = findInstance(key, subFont, writerValue, writerWord);
    if (found >= 0) return found;
    const int32_t index = addInstance(key, subFont, writerValue, writerWord);
    defineFontInstance(key, entry, subFont, writerValue, index);
    return index;
}

// Adds one instance for each style of each range: a range with styles 0 and 1 plus a range with
// style 0 gives three. A hit on sub-font 0 in the key's own style ends the call before the ranges
// are walked.
void FontDownloadTable::defineAllSubFonts(FontKey key, FontResourceEntry& entry, int32_t writerValue, int16_t writerWord) {
    key = normalized(key);
    if (findInstance(key, 0, writerValue, writerWord) >= 0) return;
    for (const FontRange& range : entry.ranges)
        for (int16_t i = 0; i < range.count; ++i) {
            const FontKey styled{key.font, range.styles[i]};
            const int32_t index = addInstance(styled, range.subFont, writerValue, writerWord);
            defineFontInstance(styled, &entry, range.subFont, writerValue, index);
        }
}

void FontDownloadTable::defineFontInstance(FontKey key, FontResourceEntry* entry, int16_t subFont, int32_t writerValue,
                                           int32_t index) {
    std::string name, data;
    if (entry && entry->resource) {
        FontResource& resource = *entry->resource;
        if (resource.kind == kSplitResource) {
            if ((entry->whole || resource.isSingleFont()) && subFont < 1 && resource.namedAsResource) {
                name = entry->name;
            } else {
                // Only this branch hands the writer sub-font data. The number joins the name from
                // 1 up: sub-font 2 of "Foo" becomes "Foo2", while sub-font 0 stays "Foo".
                data = resource.subFontData(subFont);
                name = entry->name + (subFont >= 1 ? std::to_string(subFont) : "");
            }
        } else {
            const int16_t technology = fonts_->technology(key);
            if (entry->whole || (technology != 1 && technology != 2)) {
                name = entry->name;
            } else {
                const std::string type = resource.typeText();
                // The first byte is used as a number, not as a letter: 1 selects "TrueType". An
                // empty text becomes 0xFF, which lies past the table, so the type is left blank
                // between the two separators.
                const uint8_t code = type.empty() ? 0xFF : uint8_t(type[0]);
                name = entry->name + kTypeSeparator + (code < std::size(kTypeNames) ? kTypeNames[code] : "") +
                       kSuffixSeparator + std::string(psListString(kSuffixList, kSuffixIndex));
            }
        }
    } else {
        name = kDefaultDownloadFontName;
    }
    writer_->defineFont(key, index, name, writerValue, data, entry ? entry->name : std::string());
}

void FontDownloadTable::defineFontResources(FontKey key, std::vector<FontResourceEntry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        // A whole resource is emitted before its instances are defined, so the writer has received
        // it when definitions refer to it.
        if (entries[i].whole) {
            emitted_.push_back(key);
            writer_->emitWholeResource(key, *entries[i].resource);
        }
        defineAllSubFonts(key, entries[i], 0, int16_t(i));
    }
}

void FontDownloadTable::defineAllFonts() {
    for (auto& [key, entries] : resources_) defineFontResources(key, entries);
}

int32_t FontDownloadTable::defineFont(FontKey key) {
    auto found = resources_.find(key);
    if (found != resources_.end() && !found->second.empty()) {
        defineFontResources(key, found->second);
        return 0;
    }
    if (!writer_->hasOutputResource()) throw OutputError(kOutputMissingObject, kUnitFontDownload, __LINE__, 0);
    int16_t font = 0, which = 0;
    findFontByName(kDefaultDownloadFontName, &font, &which);
    instanceIndex({font, 0}, nullptr, -1, 0, 0);
    return 12;
}

int32_t FontDownloadTable::writeTextRun(const TextRun& run) {
    // Without positions only direct mode can go on; other runs return 6 with nothing written.
    if (!run.positions && run.mode != kRunDirectMode) return 6;
    const auto* characters = reinterpret_cast<const uint16_t*>(run.text.data());
    const int32_t count = int32_t(run.text.size());
    if (run.mode == kRunDirectMode) {
        writer_->showCharacters(-1, characters, count);
        return 0;
    }
    // With no entry, a newly added instance is defined under the default font's name. Sub-font -1
    // keeps it apart from the instances of registered ranges, which count from 0.
    writer_->showCharacters(instanceIndex(run.font, nullptr, -1, run.targetValue, 0), characters, count);
    return 0;
}

// Splits the run wherever the covering resource changes. If ten characters are covered for four,
// then not for one, then for five, the writer gets a stretch of four, possibly a fallback
// character, and a stretch of five.
int32_t FontDownloadTable::writeGlyphRun(const GlyphRun& run) {
    const FontKey own = fonts_->ownKey(run.font);
    auto found = resources_.find(own);
    std::vector<FontResourceEntry>* entries = found == resources_.end() ? nullptr : &found->second;
    const int32_t count = int32_t(run.characters.size());
    for (int32_t at = 0; at < count;) {
        const uint16_t* rest = run.characters.data() + at;
        int32_t covered = 0;
        int16_t subFont = 0;
        const size_t covering = entries ? findResourceForGlyphs(*entries, rest, count - at, &covered, &subFont) : 0;
        if (entries && covering < entries->size()) {
            // Keeps the stretch inside the run even if the resource reports more than was asked.
            covered = std::min(covered, count - at);
            // The resources come from the font's own key, but the style stays the run's.
            const int32_t index = run.mode == kRunDirectMode
                                      ? -1
                                      : instanceIndex({own.font, run.font.style}, &(*entries)[covering], subFont,
                                                      run.targetValue, int16_t(covering));
            writer_->showCharacters(index, rest, covered);
            at += covered;
            continue;
        }
        // A fallback is shown only for a character that maps to 0, and not in direct mode.
        if (fonts_->mapCharacter(own, *rest) == 0 && run.mode != kRunDirectMode) {
            // Positions may be fewer than the characters; one without a position is placed at 0,
            // 0.
            const auto position = size_t(at) < run.positions.size() ? run.positions[size_t(at)] : std::pair{0.0, 0.0};
            writer_->showFallbackCharacter(*rest, roundedUnits(position.first * run.scale),
                                           roundedUnits(position.second * run.scale));
        }
        // Steps on whether or not a fallback was shown, so an uncovered character cannot stall the
        // loop.
        ++at;
    }
    return 0;
}

// Puts the shared state back to its default values; a table made without a state does nothing
// here.
void FontDownloadTable::resetWriterFont() {
    if (writerState_) *writerState_ = WriterFontState{};
}
