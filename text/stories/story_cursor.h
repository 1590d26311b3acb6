// Walks over the stories of a document's text attribute tables. A cursor hands out
// iterators that hold the current story, not a place in the map, and find it again at
// every step, so that stories may come and go during a walk. The tables make cursors
// (TextAttributeTables::newCursor); the caller deletes cursors and iterators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "resources/root_classes.h"
#include "text/stories/story.h"

using StoryUseMap = std::map<StoryRef, int32_t, StoryRefLess>;

class StoryIterator : public SecondaryRoot {
public:
    StoryIterator(const StoryUseMap* map, StoryRef current) : map_(map), current_(current) {}
    // The current story; null at the end.
    StoryRef current() const { return current_; }
    bool atEnd() const { return !current_; }
    // True unless both the map and the current story are the same.
    bool differs(const StoryIterator& other) const { return map_ != other.map_ || current_ != other.current_; }
    // To the next story; the end when the current story left the map.
    void advance();
    // To the previous story; the end from the first story or one that left the map.
    void stepBack();

private:
    const StoryUseMap* map_;
    StoryRef current_;
};

class StoryCursor : public SecondaryRoot {
public:
    explicit StoryCursor(const StoryUseMap* map) : map_(map) {}
    StoryIterator* first() const;
    StoryIterator* end() const;
    // At the story when it is registered, else the end.
    StoryIterator* at(StoryRef story) const;
    size_t count() const { return map_->size(); }

private:
    const StoryUseMap* map_;
};
