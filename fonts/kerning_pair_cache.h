// KerningPairCache: turns a font use (document, font, style) into the id of a loaded pair
// table of its kerning table and its tracking reference, and keeps the pair tables while
// entries use them. Owned by the FontService. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "fonts/font_tables.h"
#include "modules/hook_registration.h"
#include "toolbox/memory.h"

struct KerningPair {
    uint16_t first, second;
    int16_t value, secondValue;
    bool operator<(const KerningPair& o) const { return std::tie(first, second) < std::tie(o.first, o.second); }
};

// One section of a format-70 kerning table, copied when the table is made: replacing,
// converting or purging the kerning table leaves it intact.
class KerningPairTable {
public:
    KerningPairTable(int32_t documentId, int32_t font, int32_t style, std::vector<uint8_t> section);
    virtual ~KerningPairTable();
    virtual void unload();
    void load();
    bool loaded() const { return loaded_; }
    // The pairs of subtable kind 1 (vertical) or of every other kind.
    const std::vector<KerningPair>& pairs(bool kindOne) const { return kindOne ? second_ : first_; }
    bool find(bool kindOne, uint16_t first, uint16_t second, int16_t* value, int16_t* secondValue) const;
    int32_t documentId() const { return documentId_; }
    int32_t font() const { return font_; }
    int32_t style() const { return style_; }

private:
    int32_t font_, style_, documentId_;
    std::vector<KerningPair> first_, second_;
    bool loaded_ = false;
    std::vector<uint8_t> section_;
};

struct KerningLookup {
    int32_t pairTable = 0;  // 0: no kerning table
    TrackingReference tracking;
};

class KerningPairCache {
public:
    KerningPairCache();
    ~KerningPairCache();
    KerningPairCache(const KerningPairCache&) = delete;
    KerningPairCache& operator=(const KerningPairCache&) = delete;

    KerningLookup lookupFontKerning(int32_t documentId, int32_t font, int32_t style);
    KerningPairTable* acquirePairTable(int32_t id);
    void releasePairTable(int32_t id);
    // Forgets one document's entries (-1: every use entry) and deletes the pair tables
    // that no entry names any more and none uses.
    void purgeDocumentKerning(int32_t documentId);
    // Forgets every entry that reaches a kerning table of a set (a document id, or -1
    // for the application's), so that the next lookup reads the table again.
    void dropKerningTable(int32_t documentId, int32_t kerningTable);

    int32_t pairTableCount() const { return int32_t(tables_.size()); }
    int32_t useCount(int32_t id) const;

private:
    struct Key {
        int32_t documentId, font, style;
        auto operator<=>(const Key&) const = default;
    };
    struct Use {
        KerningLookup lookup;
        int32_t kerningTable = 0;  // the tracking record's word the pair table came from
    };
    struct Table {
        std::unique_ptr<KerningPairTable> table;
        int16_t uses = 0;
    };
    struct PurgeHook : HookRegistration {
        explicit PurgeHook(KerningPairCache* cache) : HookRegistration(575, 5, 200), cache(cache) {}
        int32_t handleHook(void* block) override;
        KerningPairCache* cache;
    };
    int32_t makeTable(const Key& key, Handle kerningTable);
    void deleteUnnamed(const std::set<int32_t>& candidates);

    std::map<Key, Use> uses_;
    std::map<int32_t, Table> tables_;
    std::set<int32_t> orphans_;  // unnamed tables still in use, deleted at their last release
    int32_t nextId_ = 1;
    PurgeHook hook_;
};

// The hook that reports a document whose kerning changed.
constexpr int16_t kHookDocumentKerning = 575;
