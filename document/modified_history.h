// Changed state: the byte that says whether a part of a document (a layout, a project,
// the text tables, the picture registry, the resource tables, ...) has unsaved changes,
// and a bounded stack of {state, undo marker} entries, so that an operation can put the
// state back as it found it. Each part embeds its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

struct ModifiedHistoryEntry {
    uint8_t state;
    int32_t token;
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
    const ModifiedHistoryEntry& oldest() const { return entries_.front(); }
    void pop() { entries_.pop_back(); }

private:
    size_t depth_;
    std::deque<ModifiedHistoryEntry> entries_;
};

constexpr size_t kModifiedHistoryDepth = 50;

// Changed-state values: 0 clean, 3 edited; parts may OR in other bits.
constexpr uint8_t kStateClean = 0;
constexpr uint8_t kStateEdited = 3;

// The result of restoring for a marker that is not the last one pushed.
constexpr int32_t kMarkerMismatch = 12;

// The changed byte of one part with its own history of saved states.
class ChangeState {
public:
    uint8_t changed() const { return changed_; }
    // 0 clears.
    void setChanged(uint8_t state) { changed_ = state; }
    void push(int32_t token) { history_.push({changed_, token}); }
    // 0, or kMarkerMismatch (nothing changed) when the history is empty or its newest
    // entry holds another token.
    int32_t restore(int32_t token) {
        if (history_.empty() || history_.newest().token != token) return kMarkerMismatch;
        changed_ = history_.newest().state;
        history_.pop();
        return 0;
    }
    const ModifiedHistory& history() const { return history_; }

private:
    uint8_t changed_ = kStateClean;
    ModifiedHistory history_{kModifiedHistoryDepth};
};
