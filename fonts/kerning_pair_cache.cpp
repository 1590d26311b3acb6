/*
 * Remembers which pair table and tracking reference serve a font use, and holds the pair tables
 * under numeric ids. A lookup fills the use map and copies the matching section of the kerning
 * table; the pairs are parsed when a user acquires the id and thrown away at the last release.
 * Purging and dropping erase use entries first, then delete the tables that thereby lost their
 * last name, while a table still acquired waits among the orphans for its release.
 */
#include "fonts/kerning_pair_cache.h"

#include <algorithm>
#include <cstring>

#include "document/document_record.h"
#include "document/document_table.h"
#include "fonts/kerning_tables.h"
#include "toolbox/resources.h"

KerningPairTable::KerningPairTable(int32_t documentId, int32_t font, int32_t style, std::vector<uint8_t> section)
    : font_(font), style_(style), documentId_(documentId), section_(std::move(section)) {}

KerningPairTable::~KerningPairTable() = default;

// Empties the sorted pairs but keeps the section bytes, from which load() can build them again.
void KerningPairTable::unload() {
    first_.clear();
    second_.clear();
    loaded_ = false;
}

void KerningPairTable::load() {
    if (loaded_) return;
    std::vector<GlyphKern> pairs;
    readFormat70Section(section_.data(), int64_t(section_.size()), &pairs);
    for (const GlyphKern& g : pairs) {
        std::vector<KerningPair>& v = g.kind == 1 ? second_ : first_;
        KerningPair p{uint16_t(g.first), uint16_t(g.second), g.value, g.secondValue};
        // The ordering compares glyphs and leaves the values out, so this finds an equal pair or
        // the place to insert one, and keeps the vector sorted as find() needs it. Pairs (5,9),
        // (5,2), (5,9) end as (5,2), (5,9) with the first value of (5,9).
        auto at = std::lower_bound(v.begin(), v.end(), p);
        if (at != v.end() && at->first == p.first && at->second == p.second) continue;  // first one stands
        v.insert(at, p);
    }
    loaded_ = true;
}

// A binary search over loaded pairs; before load() both lists are empty and the answer is false.
// On false the outputs keep what they held, and either may be null.
bool KerningPairTable::find(bool kindOne, uint16_t first, uint16_t second, int16_t* value, int16_t* secondValue) const {
    const std::vector<KerningPair>& v = pairs(kindOne);
    KerningPair key{first, second, 0, 0};
    auto at = std::lower_bound(v.begin(), v.end(), key);
    if (at == v.end() || at->first != first || at->second != second) return false;
    if (value) *value = at->value;
    if (secondValue) *secondValue = at->secondValue;
    return true;
}

KerningPairCache::KerningPairCache() : hook_(this) {}

KerningPairCache::~KerningPairCache() {
    uses_.clear();
    tables_.clear();
}

int32_t KerningPairCache::PurgeHook::handleHook(void* block) {
    int16_t index = -1;
    if (block) std::memcpy(&index, static_cast<uint8_t*>(block) + 12, 2);
    int32_t id = 0;
    // Without a block, or with an index that has no record, id stays 0, which differs from the -1
    // that clears every use entry.
    if (index != -1) {
        if (documentTableBuilt())
            if (const DocumentRecord* d = documentTable().documentAtIndex(index)) id = d->documentId;
    }
    cache->purgeDocumentKerning(id);
    return 0;
}

namespace {

// The kerning table a tracking record's word names in a set, or null.
Handle kerningTableOfWord(int32_t documentId, bool application, int32_t word) {
    if (application) {
        // Checked before the narrowing: 0x10005 would otherwise turn into resource 5.
        if (word <= 0 || word > 0x7FFF) return Handle();
        return ResourceGet1(kKerningResourceType, int16_t(word));
    }
    Handle t;
    return getKerningTable(documentId, word, &t) == 0 ? t : Handle();
}

}  // namespace

int32_t KerningPairCache::makeTable(const Key& key, Handle kerningTable) {
    std::vector<uint8_t> section;
    if (!kerningTable || !format70Section(*kerningTable, HandleSize(kerningTable), uint16_t(key.style), &section))
        return 0;
    int32_t id = nextId_++;
    tables_[id].table = std::make_unique<KerningPairTable>(key.documentId, key.font, key.style, std::move(section));
    return id;
}

KerningLookup KerningPairCache::lookupFontKerning(int32_t documentId, int32_t font, int32_t style) {
    Key key{documentId, font, style & 3};
    auto it = uses_.find(key);
    if (it != uses_.end()) return it->second.lookup;
    bool application = true;
    int32_t word = 0;
    Use use;
    use.lookup.tracking.record = trackingRecordOfFont(documentId, int16_t(font), &application, &word, nullptr);
    use.lookup.tracking.applicationSet = application;
    use.kerningTable = word;
    if (word != 0) {
        if (application) {
            // Documents that use the application's tables share one pair table through an entry
            // keyed by document -1. If documents 7 and 9 both ask for font 3, style 1, the map
            // holds {7,3,1}, {9,3,1} and {-1,3,1}, all naming one id.
            Key shared{-1, font, key.style};
            auto s = uses_.find(shared);
            if (s == uses_.end()) {
                Use sharedUse = use;
                sharedUse.lookup.pairTable = makeTable(shared, kerningTableOfWord(documentId, true, word));
                s = uses_.emplace(shared, sharedUse).first;
            }
            use = s->second;
        } else {
            use.lookup.pairTable = makeTable(key, kerningTableOfWord(documentId, false, word));
        }
    }
    // Stored even when no pair table came out, so that answer stands until a purge or drop erases
    // the entry.
    uses_[key] = use;
    return use.lookup;
}

// Each call that returns a table has to be matched by releasePairTable(), since the count keeps
// the table alive and its pairs loaded.
KerningPairTable* KerningPairCache::acquirePairTable(int32_t id) {
    auto it = tables_.find(id);
    if (it == tables_.end()) return nullptr;
    ++it->second.uses;
    it->second.table->load();
    return it->second.table.get();
}

void KerningPairCache::releasePairTable(int32_t id) {
    if (id == 0) return;
    auto it = tables_.find(id);
    if (it == tables_.end() || it->second.uses <= 0) return;
    if (--it->second.uses > 0) return;
    if (orphans_.erase(id))
        tables_.erase(it);  // dropped while in use: nothing names it any more
    else
        it->second.table->unload();
}

int32_t KerningPairCache::useCount(int32_t id) const {
    auto it = tables_.find(id);
    return it == tables_.end() ? -1 : it->second.uses;
}

// Deletes the candidate pair tables that are not in use and that no use entry names any
// more; a table that another document still names stays.
void KerningPairCache::deleteUnnamed(const std::set<int32_t>& candidates) {
    std::set<int32_t> named;
    for (auto& [k, u] : uses_)
        if (u.lookup.pairTable) named.insert(u.lookup.pairTable);
    for (auto it = tables_.begin(); it != tables_.end();) {
        bool unnamed = candidates.count(it->first) && !named.count(it->first);
        if (unnamed && it->second.uses == 0) {
            it = tables_.erase(it);
            continue;
        }
        if (unnamed) orphans_.insert(it->first);
        ++it;
    }
}

void KerningPairCache::purgeDocumentKerning(int32_t documentId) {
    std::set<int32_t> scratch;
    if (documentId == -1) {
        uses_.clear();  // the pair tables stay, unnamed, until the cache goes
    } else {
        for (auto it = uses_.begin(); it != uses_.end();) {
            if (it->first.documentId == documentId) {
                if (it->second.lookup.pairTable) scratch.insert(it->second.lookup.pairTable);
                it = uses_.erase(it);
            } else {
                ++it;
            }
        }
    }
    deleteUnnamed(scratch);
}

void KerningPairCache::dropKerningTable(int32_t documentId, int32_t kerningTable) {
    std::set<int32_t> scratch;
    bool application = documentId == -1;
    for (auto it = uses_.begin(); it != uses_.end();) {
        const Use& u = it->second;
        // A match on the application's set ignores the document, since one such table can be
        // reached from several documents and from the shared -1 entries. A document's own table is
        // matched within that document, because list ids repeat between documents.
        bool match = u.kerningTable == kerningTable && bool(u.lookup.tracking.applicationSet) == application &&
                     (application || it->first.documentId == documentId);
        if (match) {
            if (u.lookup.pairTable) scratch.insert(u.lookup.pairTable);
            it = uses_.erase(it);
        } else {
            ++it;
        }
    }
    deleteUnnamed(scratch);
}
