/*
 * Gives text boxes private copies of shared stories for the time between construction and
 * finish(). The constructor walks the story table and gathers the boxes in chains_ by shared
 * story, and split() then links each box to its own copy. finish() uses the same map to link the
 * boxes back and to release the hold on the shared story; the destructor calls it when nobody did.
 * Undo is suspended from the constructor's first statement until the end of finish().
 */
#include "text/shared_story_relinker.h"

#include <memory>
#include <utility>

#include "items/item_object.h"
#include "text/stories/box_stories.h"
#include "text/stories/story_cursor.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint8_t kSplitVersion = 'C';

}  // namespace

SharedStoryRelinker::SharedStoryRelinker(TextAttributeTables* tables, uint8_t versionLetter, SharedStoryTests tests)
    : tables_(tables), tests_(std::move(tests)) {
    // Comes before the early return, since finish() lifts the suspension whether or not there was
    // something to split.
    suspendUndo(1);
    if (!tables_ || versionLetter != kSplitVersion) return;
    if (!tests_.sharedStory)
        tests_.sharedStory = [](TextAttributeTables& t, StoryRef story, int16_t* kind) {
            *kind = kSharedEntryAllBoxes;
            return t.storyHasReason(story, kReasonSharedContent);
        };
    if (!tests_.itemAccepted) tests_.itemAccepted = [](const ItemObject*) { return true; };
    std::unique_ptr<StoryCursor> cursor(tables_->newCursor());
    std::unique_ptr<StoryIterator> at(cursor->first());
    for (; !at->atEnd(); at->advance()) {
        int16_t kind = 0;
        const StoryRef story = at->current();
        if (tests_.sharedStory(*tables_, story, &kind))
            collectChains(story, tables_->attachedItems(storyOf(story)), kind == kSharedEntryAllBoxes);
    }
    // The copies are made after the walk, so the cursor does not move over a table that is being
    // added to.
    split();
}

SharedStoryRelinker::~SharedStoryRelinker() {
    if (!finished_) finish();
}

void SharedStoryRelinker::collectChains(StoryRef story, const std::set<ItemObject*>& items, bool takeAll) {
    for (ItemObject* item : items)
        // Only a text box shows the story through a chain; other holders stay as they are.
        if (item && item->kind == kItemTextBox && (takeAll || tests_.itemAccepted(item))) chains_[story].insert(item);
}

void SharedStoryRelinker::split() {
    for (auto it = chains_.begin(); it != chains_.end();) {
        const StoryRef story = it->first;
        std::set<ItemObject*>& boxes = it->second;
        // A story that cannot be copied (it holds anchored items) is not split: its
        // chains keep showing it, and finish() has nothing to do for it.
        if (boxes.empty() || tables_->storyHasAnchoredRuns(storyOf(story))) {
            it = chains_.erase(it);
            continue;
        }
        // Keeps a holder on the shared story while its boxes show copies; finish() takes this hold
        // away.
        tables_->attachStory(story, kReasonTemporaryHold, nullptr);
        for (auto box = boxes.begin(); box != boxes.end();) {
            const StoryRef copy = tables_->copyStory(story, kReasonReadWithDocument, nullptr);
            if (!copy) {
                box = boxes.erase(box);
                continue;
            }
            const bool linked = linkBoxToStory(&copy, *box);
            // Drops the hold that copyStory gave. A box that could not be linked then leaves the
            // set, so that finish() does not touch it.
            tables_->detachStory(copy, kReasonReadWithDocument, nullptr);
            box = linked ? std::next(box) : boxes.erase(box);
        }
        ++it;
    }
}

void SharedStoryRelinker::finish() {
    finished_ = true;
    if (tables_) {
        for (auto& [shared, boxes] : chains_) {
            for (ItemObject* box : boxes) {
                const StoryRef copy = storyRefOfTextBox(box);
                if (!copy) continue;
                // Holds the copy while the box moves to the shared story, so that it is not
                // released in the middle of the link.
                tables_->attachStory(copy, kReasonReadWithDocument, nullptr);
                StoryRef back = shared;
                linkBoxToStory(&back, box);
                tables_->detachStory(copy, kReasonReadWithDocument, nullptr);
            }
            tables_->detachStory(shared, kReasonTemporaryHold, nullptr);
        }
    }
    chains_.clear();
    suspendUndo(0);
}
