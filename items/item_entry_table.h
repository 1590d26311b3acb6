// The table of 48-byte entries that an item or a spread may carry (made on first request,
// owned by the item's interface block), with the pool its entry ids come from. What an
// entry means lies with the code that fills it; the document part writer and reader keep
// the table in documents of format version 68 and later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "resources/id_pool.h"

class ItemEntryTable {
public:
    using Entry = std::array<uint8_t, 48>;
    static constexpr uint32_t kLastEntryId = 0xFFFFFFFE;

    size_t entryCount() const { return entries.size(); }
    bool isEmpty() const { return entries.empty(); }

    // Walks the entries one at a time, forward or back.
    class Iterator {
    public:
        Iterator(const std::vector<Entry>& entries, size_t at) : entries_(&entries), at_(at) {}
        const Entry* current() const { return at_ < entries_->size() ? &(*entries_)[at_] : nullptr; }
        void forward() { ++at_; }
        void back() { at_ = at_ ? at_ - 1 : entries_->size(); }

    private:
        const std::vector<Entry>* entries_;
        size_t at_;
    };
    Iterator first() const { return Iterator(entries, 0); }
    Iterator last() const { return Iterator(entries, entries.empty() ? 0 : entries.size() - 1); }

    IdPool ids{0, kLastEntryId};
    std::vector<Entry> entries;
};
