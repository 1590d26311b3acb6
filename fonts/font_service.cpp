/*
 * Keeps one program-wide font service with a use-counted cache of font entries, and copies the
 * chosen entry's metrics into the composition's text state. Selecting a font acquires its entry,
 * makes it current and then drops the use held for the previous one, so the current entry holds
 * one use. When the cache outgrows its limit it deletes unused entries, the least recently
 * acquired first. The cache is created by initFontService; until then the entry functions return
 * null or do nothing.
 */
#include "fonts/font_service.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fonts/fallback_fonts.h"
#include "fonts/font_cache_entry.h"
#include "fonts/kerning_pair_cache.h"
#include "fonts/text_state_cache.h"

FontCacheEntry* currentFontEntry = nullptr;

namespace {

// A function-local static is constructed on the first call, so code that runs during static
// initialisation can use it too.
std::unique_ptr<FontService>& serviceSlot() {
    static std::unique_ptr<FontService> service;
    return service;
}

std::string& configurationSlot() {
    static std::string file;
    return file;
}

}  // namespace

// ---- FontCache

FontCache::FontCache(FontService* service, int32_t limit, bool keepFailed)
    : service_(service), limit_(limit), keepFailed_(keepFailed) {}

FontCache::~FontCache() {
    for (Node& n : list_) delete n.entry;
    list_.clear();
    map_.clear();
}

FontCacheEntry* FontCache::acquire(const FontStyleRecord& key) {
    FontCacheEntry* entry = nullptr;
    auto found = map_.find(key);
    if (found == map_.end()) {
        // A FontError or a lack of memory becomes a null entry; other exceptions pass through
        // before the map or the list is touched.
        try {
            entry = new FontCacheEntry(key, service_);
        } catch (const FontError&) {
            entry = nullptr;
        } catch (const std::bad_alloc&) {
            entry = nullptr;
        }
        // With keepFailed_ the null is stored under the key, so the next acquire finds it and
        // returns null without trying the build again.
        if (!entry && !keepFailed_) return nullptr;
        map_.emplace(key, entry);
        list_.push_front({key, 1, entry});
    } else {
        entry = found->second;
        // Repeated requests for the newest key are answered here without the linear search below.
        if (!list_.empty() && list_.front().key == key) {
            ++list_.front().uses;
        } else {
            auto it = std::find_if(list_.begin(), list_.end(), [&](const Node& n) { return n.key == key; });
            if (it != list_.end()) {
                ++it->uses;
                list_.splice(list_.begin(), list_, it);
            }
        }
    }
    // Runs after the use is counted, so the entry about to be returned cannot be the one deleted.
    evict();
    return entry;
}

// Walks from the least recently used end and stops once the size is within the limit. Entries in
// use are passed over, so the cache can stay above the limit. With limit 32, 33 entries and the
// last node in use, the nearest unused node before it is deleted instead.
void FontCache::evict() {
    if (int32_t(map_.size()) <= limit_) return;
    for (auto it = list_.end(); it != list_.begin() && int32_t(map_.size()) > limit_;) {
        --it;
        if (it->uses != 0) continue;
        delete it->entry;
        map_.erase(it->key);
        // erase answers the node after the deleted one, so the next step back reaches the node
        // before it.
        it = list_.erase(it);
    }
}

void FontCache::purgeUnused() {
    for (auto it = list_.begin(); it != list_.end();) {
        if (it->uses != 0) {
            ++it;
            continue;
        }
        delete it->entry;
        map_.erase(it->key);
        it = list_.erase(it);
    }
}

// The node stays in the cache at zero uses, ready to be acquired again or evicted, and the count
// does not go below zero.
void FontCache::release(const FontStyleRecord& key) {
    auto it = std::find_if(list_.begin(), list_.end(), [&](const Node& n) { return n.key == key; });
    if (it != list_.end() && it->uses > 0) --it->uses;
}

bool FontCache::releaseEntry(const FontCacheEntry* entry) {
    // Failed keys are stored with a null entry, so a null argument would otherwise match one of
    // them.
    if (!entry) return false;
    auto it = std::find_if(list_.begin(), list_.end(), [&](const Node& n) { return n.entry == entry; });
    if (it == list_.end()) return false;
    if (it->uses > 0) --it->uses;
    return true;
}

int32_t FontCache::useCount(const FontStyleRecord& key) const {
    auto it = std::find_if(list_.begin(), list_.end(), [&](const Node& n) { return n.key == key; });
    return it == list_.end() ? -1 : it->uses;
}

void FontCache::clear() {
    for (Node& n : list_) delete n.entry;
    list_.clear();
    map_.clear();
}

// ---- FontService

FontService::FontService(const std::string& configFile) : FontRegistry(configFile) {}

FontService::~FontService() {
    // The entries were built with a pointer to this service, so they are deleted while it is still
    // whole.
    if (cache_) cache_->clear();
    cache_.reset();
    kerningPairs_.reset();
    scripts_.clear();
}

// When the registry's step lands on the private font, one more step passes over it. fontCount
// subtracts one to agree with this.
int32_t FontService::nextFont(int32_t* enumeration, int16_t* font) {
    int32_t status = FontRegistry::nextFont(enumeration, font);
    if (status == 0 && privateFontIndex_ >= 0 && *enumeration == privateFontIndex_)
        status = FontRegistry::nextFont(enumeration, font);
    return status;
}

int32_t FontService::fontCount() { return FontRegistry::fontCount() - (privateFontIndex_ >= 0 ? 1 : 0); }

int16_t FontService::fontScript(int16_t font) {
    auto it = scripts_.find(font);
    if (it != scripts_.end()) return it->second;
    // Every face the registry reads is set in the Roman script.
    int16_t script = 0;
    scripts_.emplace(font, script);
    return script;
}

void FontService::locatePrivateFont() {
    privateFontIndex_ = -1;
    if (privateFontName_.empty()) return;
    int32_t e = beginFontEnumeration();
    int16_t font = 0;
    char name[256];
    // Calls the registry's own nextFont, since the override hides the font being looked for. The
    // enumeration value kept is the one the override compares later.
    while (FontRegistry::nextFont(&e, &font) == 0) {
        if (fontName(font, name) && privateFontName_ == name) {
            privateFontIndex_ = e;
            break;
        }
    }
    endFontEnumeration(e);
}

FontDocumentSettings FontService::documentSettings(int16_t documentIndex) const {
    return documentSettings_ ? documentSettings_(documentIndex) : FontDocumentSettings{};
}

FontService& fontService() {
    auto& slot = serviceSlot();
    if (!slot) slot = std::make_unique<FontService>(configurationSlot());
    return *slot;
}

bool fontServiceExists() { return serviceSlot() != nullptr; }

// An empty name is answered without building the service.
int16_t FontServiceFindFont(const std::string& name) { return name.empty() ? 0 : fontService().fontNumberOfName(name); }

void setFontServiceConfiguration(const std::string& configFile) { configurationSlot() = configFile; }

void initFontService() {
    FontService& s = fontService();
    s.initialise();
    s.cache_ = std::make_unique<FontCache>(&s, 32, true);
    s.kerningPairs_ = std::make_unique<KerningPairCache>();
    // Enumerates the registry's fonts, so it comes after initialise.
    s.locatePrivateFont();
    loadFallbackFonts(fontIdCache());
}

void resetFontService() {
    if (!fontServiceExists()) return;
    FontService& s = fontService();
    // Forgotten first, because the clear below deletes the entry it points to.
    currentFontEntry = nullptr;
    if (s.cache_) s.cache_->clear();
    s.reset();
    s.locatePrivateFont();
    s.scripts_.clear();
}

void destroyFontService() {
    currentFontEntry = nullptr;
    serviceSlot().reset();
    invalidateTextCaches();
}

void clearFontCache() {
    if (fontServiceExists() && fontService().cache()) fontService().cache()->clear();
}

// ---- entries and the text state

FontCacheEntry* acquireFontEntry(const FontStyleRecord& record) {
    FontCache* cache = fontServiceExists() ? fontService().cache() : nullptr;
    if (!cache) return nullptr;
    FontCacheEntry* entry = cache->acquire(record);
    if (!entry) {
        // acquire counted a use on the failed key's node as well; giving it back lets evict drop
        // that node.
        cache->release(record);  // a failed key stays cached, unused
        return nullptr;
    }
    applyFontEntry(entry);
    return entry;
}

void releaseFontEntry(const FontStyleRecord& record) {
    FontCache* cache = fontServiceExists() ? fontService().cache() : nullptr;
    if (!cache) return;
    cache->release(record);
    // The text state may still hold the released entry's metrics, so the current entry's are
    // loaded again.
    if (currentFontEntry) applyFontEntry(currentFontEntry);
}

void releaseFontEntryObject(FontCacheEntry* entry) {
    FontCache* cache = fontServiceExists() ? fontService().cache() : nullptr;
    if (!cache || !entry) return;
    cache->releaseEntry(entry);
    if (currentFontEntry) applyFontEntry(currentFontEntry);
}

// acquireFontEntry adds a use in either case. If the entry is already current its count goes from
// 1 to 2 and back to 1; otherwise the new use becomes the current entry's hold and the old entry
// loses its own.
FontCacheEntry* selectFontEntry(const FontStyleRecord& record) {
    FontCacheEntry* entry = acquireFontEntry(record);
    if (!entry) return nullptr;
    if (entry == currentFontEntry) {
        fontService().cache()->releaseEntry(entry);  // the current entry's own use stands
    } else {
        FontCacheEntry* old = currentFontEntry;
        currentFontEntry = entry;
        if (old) fontService().cache()->releaseEntry(old);
    }
    applyFontEntry(entry);
    return entry;
}

void selectTextStateFont() {
    CompositionTextState& ts = compositionTextState();
    if (ts.nesting == 0) return;
    const FontCharacterAttributes& a = ts.attributes;
    TextStateFontKey& key = ts.key;
    key.font = a.font;
    // Bits outside the mask do not reach the cache key. Underline (0x04) is one of them, so bold
    // underlined text, style 0x05, becomes 0x01 and shares the entry of plain bold.
    key.style = uint16_t(a.style & kTextStateStyleMask);
    key.verticalScale = a.scaleDirection & 1;
    key.size = a.size;
    key.magnification = ts.magnification;
    key.scale = a.scale;
    key.deviceScale = 0x10000;
    FontStyleRecord record(key, a.explicitScript, a.language1, a.language2);
    FontCacheEntry* entry = acquireFontEntry(record);
    if (!entry) return;
    if (entry == currentFontEntry) {
        fontService().cache()->releaseEntry(entry);  // the current entry holds its one use
        return;
    }
    FontCacheEntry* old = currentFontEntry;
    currentFontEntry = entry;
    if (old) fontService().cache()->releaseEntry(old);
}

void setTextStateFontKey(const FontStyleRecord& r) {
    TextStateFontKey& key = textStateFontKey();
    key.font = int16_t(r.font);
    key.style = uint16_t(r.style);
    key.size = r.size;
    key.magnification = r.magnification;
    key.scale = r.scale;
    key.verticalScale = r.scaleIsVertical;
    key.deviceScale = r.deviceScale;
}

void applyFontEntry(FontCacheEntry* entry) {
    if (!entry) return;
    CompositionTextState& ts = compositionTextState();
    ts.runValueA = 0;
    ts.runValueB = 0;
    ts.runFlag = 0;
    setTextStateFontKey(entry->record());
    // The metrics are copied by value, so the text state keeps no pointer into the entry, and a
    // later change to the entry shows only after it is applied again.
    std::memcpy(&ts.metrics, &entry->metrics(), sizeof ts.metrics);
}

// ---- FontEntryHolder

FontEntryHolder::FontEntryHolder(const FontStyleRecord& record) : entry_(nullptr), record_(record) {
    entry_ = acquireFontEntry(record_);
    if (!entry_ && fontServiceExists()) {
        // record_ takes the default font's number, so that release gives back the entry really
        // held.
        record_.font = fontService().ResolveDefaultObject();
        entry_ = acquireFontEntry(record_);
    }
}

FontEntryHolder::~FontEntryHolder() { release(); }

void FontEntryHolder::release() {
    if (released_) return;
    // Set before the release, so the destructor does nothing after an explicit call.
    released_ = 1;
    if (entry_) releaseFontEntry(record_);
}
