// The program-wide FontService: the font registry, the cache of use-counted font entries
// with their most-recently-used order, the kerning-pair cache, and the current entry whose
// metrics the composition's text state holds. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "fonts/font_style_record.h"
#include "toolbox/font_registry.h"

class FontCacheEntry;
class FontService;
class KerningPairCache;

class FontCache {
public:
    explicit FontCache(FontService* service, int32_t limit = 32, bool keepFailed = true);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The entry of a key, one use more; null when it cannot be built.
    FontCacheEntry* acquire(const FontStyleRecord& key);
    // One use less of the first node with an equal key; nothing for an unknown key.
    void release(const FontStyleRecord& key);
    // One use less of the first node holding the entry; false when none holds it.
    bool releaseEntry(const FontCacheEntry* entry);
    // Deletes every entry whatever its use count.
    void clear();
    // Deletes the entries no one uses, failed records among them (memory is short, or a
    // failed record is to be tried again).
    void purgeUnused();

    int32_t entryCount() const { return int32_t(map_.size()); }
    bool holds(const FontStyleRecord& key) const { return map_.count(key) != 0; }
    // The use count of a key's node, -1 when none.
    int32_t useCount(const FontStyleRecord& key) const;
    int32_t limit() const { return limit_; }

private:
    struct Node {
        FontStyleRecord key;
        int32_t uses;
        FontCacheEntry* entry;
    };
    void evict();

    FontService* service_;
    int32_t limit_;
    std::list<Node> list_;  // front: most recently used
    std::map<FontStyleRecord, FontCacheEntry*> map_;
    bool keepFailed_;
};

class FontService : public FontRegistry {
public:
    explicit FontService(const std::string& configFile = {});
    ~FontService() override;

    int32_t nextFont(int32_t* enumeration, int16_t* font) override;
    int32_t fontCount() override;

    FontCache* cache() const { return cache_.get(); }
    KerningPairCache* kerningPairs() const { return kerningPairs_.get(); }
    int32_t privateFontIndex() const { return privateFontIndex_; }
    int16_t fontScript(int16_t font);

    // The name of the program's own font, found among the registry's fonts at start-up.
    void setPrivateFontName(const std::string& name) { privateFontName_ = name; }
    void locatePrivateFont();

    // Where the records built from a text state key find their document's settings (by
    // document index); unset, every index has the default settings.
    using DocumentSettingsLookup = std::function<FontDocumentSettings(int16_t documentIndex)>;
    void setDocumentSettingsLookup(DocumentSettingsLookup lookup) { documentSettings_ = std::move(lookup); }
    FontDocumentSettings documentSettings(int16_t documentIndex) const;

private:
    friend void initFontService();
    friend void resetFontService();
    friend void destroyFontService();
    std::unique_ptr<FontCache> cache_;
    std::unique_ptr<KerningPairCache> kerningPairs_;
    int32_t privateFontIndex_ = -1;
    std::string privateFontName_;
    std::map<int16_t, int16_t> scripts_;
    DocumentSettingsLookup documentSettings_;
};

// The program-wide service, built on first use with the configuration set before.
FontService& fontService();
bool fontServiceExists();
// The number of the named font (its family, in any case) in the service; 0 when the
// system has no font of that name.
int16_t FontServiceFindFont(const std::string& name);
// The fontconfig configuration file of the service built next (empty: the system's).
void setFontServiceConfiguration(const std::string& configFile);
// Builds the cache and the kerning-pair cache and finds the private font; once.
void initFontService();
// After the system's fonts changed: forgets the current entry and every cached entry.
void resetFontService();
// Destroys the service (at exit, and between tests).
void destroyFontService();
void clearFontCache();

// The entry whose metrics the composition's text state holds; it holds one use.
extern FontCacheEntry* currentFontEntry;

// The entry of a record, counted as one use, its metrics loaded into the text state;
// null when it cannot be built. The current entry's record answers the current entry,
// counted too, so that a caller that keeps it past a change of the current entry still
// holds it.
FontCacheEntry* acquireFontEntry(const FontStyleRecord& record);
// One use less of the record's entry; the text state is reloaded from the current entry.
void releaseFontEntry(const FontStyleRecord& record);
void releaseFontEntryObject(FontCacheEntry* entry);
// Makes the entry of the composition's current character attributes current.
void selectTextStateFont();
// Loads an entry into the composition's text state.
void applyFontEntry(FontCacheEntry* entry);
void setTextStateFontKey(const FontStyleRecord& record);
// Makes the record's entry current again and answers it (composition leaving the scope
// of an acquired entry).
FontCacheEntry* selectFontEntry(const FontStyleRecord& record);

// What composition keeps while it measures with a font of its own: the entry of a record
// (the default font's when the record's cannot be had), released once.
class FontEntryHolder {
public:
    explicit FontEntryHolder(const FontStyleRecord& record);
    ~FontEntryHolder();
    FontEntryHolder(const FontEntryHolder&) = delete;
    FontEntryHolder& operator=(const FontEntryHolder&) = delete;
    void release();
    FontCacheEntry* entry() const { return entry_; }
    const FontStyleRecord& record() const { return record_; }
    bool released() const { return released_; }

private:
    FontCacheEntry* entry_;
    FontStyleRecord record_;
    uint8_t released_ = 0;
};
