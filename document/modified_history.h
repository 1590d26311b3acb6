// The saved modified states of a document: a bounded stack of {state, undo marker}
// entries, so that an operation can put the modified state back as it found it. The
// document record owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

struct ModifiedHistoryEntry {
    uint8_t state;
    const void* marker;
};

class ModifiedHistory {
public:
    explicit ModifiedHistory(size_t depth) : depth_(depth) {}

    size_t depth() const { return depth_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // A push onto a full history drops its oldest entry.
    void push(ModifiedHistoryEntry entry) {
        if (depth_ == 0) return;
        if (entries_.size() == depth_) entries_.pop_front();
        entries_.push_back(entry);
    }
    const ModifiedHistoryEntry& newest() const { return entries_.back(); }
    void pop() { entries_.pop_back(); }

private:
    size_t depth_;
    std::deque<ModifiedHistoryEntry> entries_;
};

constexpr size_t kModifiedHistoryDepth = 50;
