// A full copy of a model's text tables that the document writer writes: the stories
// chosen for the transfer (and those add-on modules ask to carry with them) get copies in
// these tables, and their boxes show the copies while the copy exists; the other stories
// show duplicates of their own run tables. Everything changed in the source comes back
// when the copy goes; it lives only while one document is written.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "text/text_attribute_tables.h"

class TextBufferCopyRegistry;

// Hook 627, raised to all modules for each chosen story: +8 the story, +12 a handle into
// which an answering module puts the 32-bit ids of further stories to carry, +16 the
// target version, +18 the answer byte.
constexpr int16_t kHookStoryTransfer = 627;
// Message 628, sent to each module that asked for a story once the story is copied:
// +8 the copy, +12 the target version. A module that answers (not 0) is then asked for
// further stories through hook 627, as when the stories were collected, for the story
// itself.
constexpr int16_t kMessageStoryCopied = 628;

#define STORY_TRANSFER_BLOCK_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(story, 8, uint32_t, swap)            \
    FIELD(storyIds, 12, uint32_t, swap)        \
    FIELD(targetVersion, 16, int16_t, swap)    \
    FIELD(answered, 18, uint8_t, keep)         \
    FIELD(unused, 19, uint8_t[5], keep)
GALLEY_RECORD(StoryTransferBlock, 24, STORY_TRANSFER_BLOCK_FIELDS)

#define STORY_COPIED_BLOCK_FIELDS(FIELD)       \
    FIELD(reserved, 0, uint32_t[2], swap)      \
    FIELD(story, 8, uint32_t, swap)            \
    FIELD(targetVersion, 12, int16_t, swap)    \
    FIELD(unused, 14, uint8_t[2], keep)
GALLEY_RECORD(StoryCopiedBlock, 16, STORY_COPIED_BLOCK_FIELDS)

// The writer's code-page conversion of one byte: the byte for the target, with the
// conversion byte the copy was given.
using SavedByteConversion = uint8_t (*)(uint8_t value, uint8_t conversionByte);

class TextTablesCopy : public TextAttributeTables {
public:
    // The conversion (none: bytes stay as they are) and its byte carry each copied
    // paragraph's saved character byte over to the target.
    TextTablesCopy(TextAttributeTables& source, int16_t targetVersion, SavedByteConversion conversion = nullptr,
                   uint8_t conversionByte = 0);
    ~TextTablesCopy() override;

    // False when the tables could not be copied; nothing is then collected or committed.
    bool built() const { return copied(); }
    // Chooses the stories to carry over; true when at least one was chosen.
    bool collectStories();
    // Carries the chosen stories into these tables; false when a copy could not be made
    // (the stories handled so far stay handled and come back with the rest). In each
    // copy every paragraph's saved character byte is taken again, through the conversion,
    // from the character at the paragraph's start.
    bool commit();

    TextAttributeTables& source() const { return source_; }
    const std::set<uint32_t>& storyIds() const { return storyIds_; }
    // The copy made of a source story, null when it was not copied.
    StoryRef copyOf(StoryRef story) const;
    // The modules (by index) that asked for a story, for each chosen story.
    const std::map<StoryRef, std::vector<int16_t>, StoryRefLess>& transferSet() const { return transfer_; }

    bool releaseStoryUse(StoryRef story, ItemObject* item) override;
    void registerStory(StoryRef story) override;

private:
    static int32_t takeAnswer(int16_t module, int16_t hook, void* block, int32_t result);
    void askModules(StoryRef story, Handle ids, int16_t target);
    void addToTransfer(StoryRef story, int16_t module);
    // Enters the stories of the transfer set not entered yet, each buffer counted once a
    // story; true when there was one.
    bool registerTransferStories();
    // The source's stories not handled yet: those on counted buffers are copied, the
    // others (unless countedOnly) keep their own text with duplicated run tables.
    bool carryStories(bool countedOnly);
    bool copyStory(StoryRef story);
    bool keepOwnText(StoryRef story);
    // Sends message 628 for each copied story to the modules that asked for it, and
    // copies the stories that the answers add, until no module has anything to add.
    bool tellModulesOfCopies();
    bool bufferCounted(const Story* story) const;
    void leaveTransfer(StoryRef story);
    void releaseAll();

    TextAttributeTables& source_;
    TextBufferCopyRegistry* registry_;
    int16_t targetVersion_;
    // Each paragraph of a copied story takes its saved character byte from its first
    // character; false when a record could not be made.
    bool carrySavedBytes(Story* story);
    SavedByteConversion conversion_;
    uint8_t conversionByte_;
    std::map<StoryRef, std::vector<int16_t>, StoryRefLess> transfer_;
    std::set<uint32_t> storyIds_;
    // (story, module) pairs told of the story's copy.
    std::set<std::pair<uint32_t, int16_t>> told_;
    // copy -> the source story it copies.
    std::map<StoryRef, StoryRef, StoryRefLess> copies_;
    // buffer id -> the chosen stories on it.
    std::map<uint32_t, int32_t> bufferIds_;
    struct SavedRuns {
        Story* story;
        Handle character, paragraph;
    };
    std::vector<SavedRuns> savedRunTables_;
    static void giveBackRuns(SavedRuns& saved);
    // Boxes of copied stories with the story they showed.
    std::vector<std::pair<const ItemObject*, StoryRef>> relinked_;
    bool undoSuspended_ = false;
    // While stories are collected and carried, the recomposition hold is set: boxes show
    // the copies, which nothing may compose. What the hold was before, and where the
    // queue stood, are kept to be given back.
    bool holding_ = false;
    uint8_t savedRecompositionHold_ = 0;
    uint64_t queueMark_ = 0;
};
