/*
 * Takes one use and one temporary-hold reason on a registered story and gives both back once. take
 * notes the registry's serial and the story's id; later calls test the registry before they look
 * the story up by that id. The held flag alone decides whether anything is owed.
 */
#include "text/stories/story_hold.h"

#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"

StoryHold::StoryHold(TextAttributeTables* tables, const Story* story) { take(tables, story); }

StoryHold::StoryHold(const Story* story) { take(story ? story->tables() : nullptr, story); }

StoryHold& StoryHold::operator=(StoryHold&& other) noexcept {
    if (this == &other) return *this;
    release();
    tables_ = other.tables_;
    registry_ = other.registry_;
    serial_ = other.serial_;
    storyId_ = other.storyId_;
    held_ = other.held_;
    // The source no longer owes anything, so its destructor leaves the moved use alone.
    other.held_ = false;
    other.tables_ = nullptr;
    return *this;
}

void StoryHold::take(TextAttributeTables* tables, const Story* story) {
    release();
    if (!tables || !story || !tables->isRegistered(story->ref())) return;
    tables_ = tables;
    registry_ = tables->textBufferRegistry();
    serial_ = registry_->serial();
    storyId_ = story->storyId();
    tables->addStoryUse(story->ref(), nullptr);
    tables->addReason(story->ref(), kReasonTemporaryHold);
    held_ = true;
}

bool StoryHold::live() const { return tables_ && textBufferRegistryIsLive(registry_, serial_); }

Story* StoryHold::story() const {
    if (!held_ || !live()) return nullptr;
    return storyOf(tables_->storyById(storyId_));
}

void StoryHold::release() {
    if (!held_) return;
    // Cleared before the tables are touched, so a repeated call does nothing.
    held_ = false;
    if (!live()) return;
    StoryRef ref = tables_->storyById(storyId_);
    if (!ref) return;
    // The reason goes first, because releasing the last use destroys the story.
    tables_->dropReason(ref, kReasonTemporaryHold);
    tables_->releaseStoryUse(ref, nullptr);
}
