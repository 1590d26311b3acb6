// A holder that keeps a story alive while something (an undo record) may still need it:
// one use of the story and one count of the temporary-hold reason, without hooks. It
// names the story by id and finds it again through the tables, and it asks whether the
// tables' buffer registry still lives before it touches them, so a hold that outlives
// its document lets go of nothing.
#pragma once

#include <cstdint>
#include <utility>

#include "text/stories/story.h"

class StoryHold {
public:
    StoryHold() = default;
    StoryHold(TextAttributeTables* tables, const Story* story);
    // The story in its own tables.
    explicit StoryHold(const Story* story);
    ~StoryHold() { release(); }
    StoryHold(const StoryHold&) = delete;
    StoryHold& operator=(const StoryHold&) = delete;
    StoryHold(StoryHold&& other) noexcept { *this = std::move(other); }
    StoryHold& operator=(StoryHold&& other) noexcept;

    // The held story, null once it or its tables are gone.
    Story* story() const;
    TextAttributeTables* tables() const { return live() ? tables_ : nullptr; }
    uint32_t storyId() const { return storyId_; }
    // Gives back the use and the reason; the last use destroys the story.
    void release();
    // Releases what the hold held and holds the story instead.
    void take(TextAttributeTables* tables, const Story* story);

private:
    bool live() const;

    TextAttributeTables* tables_ = nullptr;
    const TextBufferRegistry* registry_ = nullptr;
    uint64_t serial_ = 0;
    uint32_t storyId_ = 0;
    bool held_ = false;
};
