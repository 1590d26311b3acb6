#include "shell/commands/text_case.h"

#include <algorithm>

#include "text/composition/recomposition_queue.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_selection.h"
#include "text/stories/character_tables.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/story_module_entries.h"
#include "toolbox/api_error.h"
#include "toolbox/text_converter.h"
#include "undo/undo_stack.h"

namespace {

// Whether the story holds the characters at a position.
bool storyHolds(const Story* story, int32_t position, const std::vector<uint16_t>& want, int32_t count) {
    if (position < 0 || count < 0 || position + count > story->characterCount()) return false;
    std::vector<uint16_t> have(static_cast<size_t>(count));
    if (count) story->copyCharacters(position, count, have.data());
    return std::equal(have.begin(), have.end(), want.begin());
}

}  // namespace

CaseChanger::CaseChanger(Story* story)
    : story_(story), selectionStart_(story->selectionStart()), selectionEnd_(story->selectionEnd()) {
    count = std::max(0, selectionEnd_ - selectionStart_);
    buffer_.resize(static_cast<size_t>(count));
}

int32_t CaseChanger::convertCase(int16_t mode, uint8_t* capitaliseNext) {
    ApiCall call;
    if (!capitaliseNext) return call.fail(kApiMissingArgument1);
    const int32_t n = std::min(count, int32_t(buffer_.size()));
    for (int32_t i = 0; i < n; ++i) {
        uint16_t& c = buffer_[size_t(i)];
        if (mode == kCaseUpper) {
            c = CharUpperCase(c);
        } else if (mode == kCaseLower) {
            c = CharLowerCase(c);
        } else if (mode == kCaseCapitalisedWords) {
            c = *capitaliseNext ? CharUpperCase(c) : CharLowerCase(c);
            *capitaliseNext = isWordSeparator(c) ? 1 : 0;
        }
    }
    return 0;
}

int32_t CaseChanger::convertPiece(int16_t mode, int32_t start, int32_t end, int32_t run, uint8_t* capitaliseNext) {
    CharacterFormatRecord record;
    if (!story_->characterFormatOfRun(run, &record)) return kApiOutOfRange;
    const CharacterAttributeBlock attributes{record.attributes, int16_t(record.styleId)};
    count = end - start;
    story_->copyCharacters(start, count, buffer_.data());
    convertCase(mode, capitaliseNext);

    // What follows the piece, to see that the deletion took the old characters and no
    // others (handlers of hooks 366 and 367 may move or shrink it).
    const int32_t length = story_->characterCount();
    const int32_t afterCount = std::min(count, length - end);
    std::vector<uint16_t> after(static_cast<size_t>(afterCount));
    if (afterCount) story_->copyCharacters(end, afterCount, after.data());

    const Handle ref = story_->ref();
    // A handler of hook 737 may replace the inserted text: the old characters are deleted by
    // position only when exactly the converted piece went in before them.
    if (const int32_t code = insertStoryText(ref, start, count, buffer_.data(), &attributes)) return code;
    if (story_->characterCount() != length + count || !storyHolds(story_, start, buffer_, count))
        return kCaseChangeRefused;
    if (const int32_t code = deleteStoryRange(ref, end, end + count, 1)) return code;
    if (story_->characterCount() != length || !storyHolds(story_, start, buffer_, count) ||
        !storyHolds(story_, end, after, afterCount))
        return kCaseChangeRefused;
    return 0;
}

int32_t CaseChanger::changeTextCase(int16_t mode) {
    uint8_t capitaliseNext = 0;
    if (mode == kCaseCapitalisedWords) {
        const int32_t before = selectionStart_ > 0 ? story_->previousCaretPosition(selectionStart_) : -1;
        capitaliseNext = before < 0 || isWordSeparator(story_->characterAt(before)) ? 1 : 0;
    }
    // The change is taken back whole only from an action of its own.
    const bool ownAction = !openUndoAction();
    const bool recording = beginUndoAction(kCaseChangeUndoKind, 0) == 1;
    int32_t result = 0;
    const int32_t end = std::min(selectionEnd_, story_->characterCount());
    // Piece by piece, one character run at a time: each piece keeps its run's format. The
    // run is looked up again by position, as the replacement may renumber the runs.
    for (int32_t start = std::max(0, selectionStart_); start < end;) {
        int32_t runStart = 0;
        const int32_t run = story_->runAtPosition(start, &runStart);
        const int32_t runLength = story_->characterRun(run).length;
        if (runLength <= 0) break;
        const int32_t pieceEnd = std::min(runStart + runLength, end);
        // Special runs (anchored items, markers, module runs) are neither converted nor
        // counted as separators.
        if ((story_->runClass(run) & kClassSpecialBits) == 0) {
            result = convertPiece(mode, start, pieceEnd, run, &capitaliseNext);
            if (result) break;
        }
        start = pieceEnd;
    }
    if (result) {
        // The pieces already changed go back with the action; without an action of its own
        // the change stops where it failed.
        if (recording && ownAction) undoLastChange(false);
        else endUndoAction();
        return result;
    }
    setStorySelection(story_->ref(), selectionStart_, selectionEnd_, 0);
    flushPendingRecomposition(1);
    endUndoAction();
    return 0;
}
