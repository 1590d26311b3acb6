/*
 * Defines the out-of-line members of the small base classes and containers.
 */
#include "resources/root_classes.h"

RootObject::~RootObject() = default;
SecondaryRoot::~SecondaryRoot() = default;
PointerVector::~PointerVector() = default;

int32_t PointerVector::append(Entry entry) {
    entries_.push_back(entry);
    return size() - 1;
}

void BoundedDeque::push(Entry entry) {
    // With a limit of 0 or less the first push finds nothing to drop, so one entry is still held.
    if (static_cast<int32_t>(entries_.size()) >= maxDepth_ && !entries_.empty()) entries_.pop_front();
    entries_.push_back(entry);
}

int32_t BoundedDeque::popMatching(uint32_t key, uint8_t& flag) {
    if (entries_.empty() || entries_.back().key != key) return kNoMatchingEntry;
    flag = entries_.back().savedFlag;
    entries_.pop_back();
    return 0;
}
