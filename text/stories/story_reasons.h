// The attachment reasons under which the holders of a document's stories keep them:
// per story (by its StoryRef) a count for every reason. The text attribute tables own
// one; the reason counts are kept apart from the stories' use counts.
#pragma once

#include <cstdint>
#include <map>

#include "toolbox/memory.h"

// The reasons the program itself attaches stories under (modules use their own codes).
constexpr uint32_t kReasonTemporaryHold = 0x4F4F5401;  // undo records and other temporary holders
constexpr uint32_t kReasonBoxChain = 0x4F4F5402;       // the chain of text boxes showing the story
constexpr uint32_t kReasonSharedContent = 0x4F4F5403;
constexpr uint32_t kReasonReadWithDocument = 0x4F4F5404;
constexpr uint32_t kReasonItemCopy = 0x4F4F5405;

class StoryReasons {
public:
    // One count more, making the story's and the reason's entries as needed.
    void addReason(uint32_t story, uint32_t reason);
    // One count less, erasing the reason's entry at its last count (the story's entry
    // stays); false when the story or the reason has no entry.
    bool dropReason(uint32_t story, uint32_t reason);
    bool eraseStoryReasons(uint32_t story) { return reasons_.erase(story) != 0; }

    bool storyHasReason(uint32_t story, uint32_t reason) const;
    // The story's map holds that reason and nothing else.
    bool storyHasOnlyReason(uint32_t story, uint32_t reason) const;
    // Dropping the reason leaves the story held at most temporarily: the map has one
    // entry, or two of which one is the temporary hold, and the reason has count 1.
    bool reasonRemovalLeavesBase(uint32_t story, uint32_t reason) const;
    // The story is held under something besides the temporary hold alone.
    bool heldBeyondBase(uint32_t story) const;
    int32_t count(uint32_t story, uint32_t reason) const;
    // The number of reasons the story's map holds (0 without an entry).
    int32_t reasonCount(uint32_t story) const {
        const auto* m = find(story);
        return m ? int32_t(m->size()) : 0;
    }
    // A new Handle of the story's reasons in ascending order, without the program's own
    // (null when memory ran out).
    Handle attachmentKeys(uint32_t story) const;
    // Gives story the whole reason map that another holder keeps for fromStory (none
    // when it has none).
    void copyStoryReasons(const StoryReasons& from, uint32_t fromStory, uint32_t story) {
        const std::map<uint32_t, int32_t>* map = from.find(fromStory);
        if (!map) {
            reasons_.erase(story);
            return;
        }
        const std::map<uint32_t, int32_t> copy = *map;
        reasons_[story] = copy;
    }

private:
    const std::map<uint32_t, int32_t>* find(uint32_t story) const;
    std::map<uint32_t, std::map<uint32_t, int32_t>> reasons_;
};
