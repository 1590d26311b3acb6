/*
 * Counts how often each story is held under each reason, in a map by story of maps by reason.
 * Queries go through find, so asking about an unknown story makes no entry, while addReason makes
 * both levels as it counts. dropReason erases a reason at its last count, which lets the queries
 * take the size of a story's map as its number of live reasons.
 */
#include "text/stories/story_reasons.h"

#include <cstring>
#include <vector>

const std::map<uint32_t, int32_t>* StoryReasons::find(uint32_t story) const {
    auto it = reasons_.find(story);
    return it == reasons_.end() ? nullptr : &it->second;
}

void StoryReasons::addReason(uint32_t story, uint32_t reason) { ++reasons_[story][reason]; }

bool StoryReasons::dropReason(uint32_t story, uint32_t reason) {
    auto it = reasons_.find(story);
    if (it == reasons_.end()) return false;
    auto r = it->second.find(reason);
    if (r == it->second.end()) return false;
    if (r->second <= 1)
        it->second.erase(r);
    else
        --r->second;
    return true;
}

int32_t StoryReasons::count(uint32_t story, uint32_t reason) const {
    const auto* map = find(story);
    if (!map) return 0;
    auto r = map->find(reason);
    return r == map->end() ? 0 : r->second;
}

bool StoryReasons::storyHasReason(uint32_t story, uint32_t reason) const { return count(story, reason) > 0; }

bool StoryReasons::storyHasOnlyReason(uint32_t story, uint32_t reason) const {
    const auto* map = find(story);
    return map && map->size() == 1 && map->count(reason);
}

bool StoryReasons::reasonRemovalLeavesBase(uint32_t story, uint32_t reason) const {
    const auto* map = find(story);
    if (!map) return false;
    // A reason held once beside a temporary hold held three times passes; the same reason held
    // twice does not.
    bool fewEnough = map->size() == 1 || (map->size() == 2 && map->count(kReasonTemporaryHold));
    return fewEnough && count(story, reason) == 1;
}

bool StoryReasons::heldBeyondBase(uint32_t story) const {
    const auto* map = find(story);
    // dropReason can leave an empty map behind, so an entry alone does not show that the story is
    // held.
    return map && !map->empty() && !(map->size() == 1 && map->count(kReasonTemporaryHold));
}

Handle StoryReasons::attachmentKeys(uint32_t story) const {
    std::vector<uint32_t> keys;
    if (const auto* map = find(story))
        for (auto [reason, n] : *map)
            if (reason < kReasonTemporaryHold || reason > kReasonItemCopy) keys.push_back(reason);
    Handle h = HandleNew(int32_t(keys.size() * sizeof(uint32_t)));
    if (h && !keys.empty()) std::memcpy(*h, keys.data(), keys.size() * sizeof(uint32_t));
    return h;
}
