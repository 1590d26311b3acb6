// While a document of version 'C' is read, the stories that are shared content are split:
// every chain of text boxes that shows one gets a private copy, so that what the reader
// does to the text of a chain stays with that chain. finish() links the chains back to
// the shared story and drops the copies. The reader keeps the relinker on its stack for
// the read; both ends run with undo recording suspended.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "text/stories/story.h"

class ItemObject;
class TextAttributeTables;

// What the shared-content manager says of a story: whether it is shared content, with
// the kind of its entry (kind 1: every box of the story is split; another kind: only the
// boxes the item test accepts). Unset, a story held as shared content (its reason) is
// shared with kind 1, and every item is accepted.
struct SharedStoryTests {
    std::function<bool(TextAttributeTables& tables, StoryRef story, int16_t* kind)> sharedStory;
    std::function<bool(const ItemObject* item)> itemAccepted;
};

// The entry kind whose stories split all their boxes.
constexpr int16_t kSharedEntryAllBoxes = 1;

class SharedStoryRelinker {
public:
    // tables: of the content being read, or null; nothing is split unless the version
    // letter is 'C'.
    SharedStoryRelinker(TextAttributeTables* tables, uint8_t versionLetter, SharedStoryTests tests = {});
    // Finishes when finish() was not called (a read that failed).
    ~SharedStoryRelinker();
    SharedStoryRelinker(const SharedStoryRelinker&) = delete;
    SharedStoryRelinker& operator=(const SharedStoryRelinker&) = delete;

    // Links every split chain back to its shared story; the copies go.
    void finish();
    // Adds the accepted items to the chains of the story (every item when takeAll).
    void collectChains(StoryRef story, const std::set<ItemObject*>& items, bool takeAll);

    // The first boxes of the split chains, by shared story.
    const std::map<StoryRef, std::set<ItemObject*>, StoryRefLess>& chains() const { return chains_; }

private:
    void split();

    TextAttributeTables* tables_;
    SharedStoryTests tests_;
    std::map<StoryRef, std::set<ItemObject*>, StoryRefLess> chains_;
    bool finished_ = false;
};
