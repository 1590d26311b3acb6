/*
 * Steps through the story map by looking up the current story's key at each move instead of
 * keeping a map iterator, so an entry erased between moves leaves nothing dangling.
 */
#include "text/stories/story_cursor.h"

#include <new>

#include "text/text_attribute_tables.h"

void StoryIterator::advance() {
    auto it = map_->find(current_);
    if (it == map_->end()) {
        current_ = nullptr;
        return;
    }
    ++it;
    current_ = it == map_->end() ? StoryRef() : it->first;
}

void StoryIterator::stepBack() {
    auto it = map_->find(current_);
    if (it == map_->end() || it == map_->begin()) {
        current_ = nullptr;
        return;
    }
    current_ = std::prev(it)->first;
}

// Null means that memory ran out, not the end; an empty map gives an iterator already at its end.
StoryIterator* StoryCursor::first() const {
    return new (std::nothrow) StoryIterator(map_, map_->empty() ? StoryRef() : map_->begin()->first);
}

StoryIterator* StoryCursor::end() const { return new (std::nothrow) StoryIterator(map_, nullptr); }

StoryIterator* StoryCursor::at(StoryRef story) const {
    return new (std::nothrow) StoryIterator(map_, map_->count(story) ? story : StoryRef());
}
