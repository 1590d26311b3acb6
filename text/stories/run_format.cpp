/*
 * Finds the character run holding a position without moving the story's lookup cache, and fills
 * the caller's struct only after the run and its record are both found.
 */
#include "text/stories/run_format.h"

#include "text/stories/format_records.h"
#include "text/stories/story.h"

bool runFormatAt(const Story* story, int32_t position, RunFormat* out) {
    if (!story) return false;
    int32_t start = 0;
    const int32_t run = story->runAtPosition(position, &start, true);
    CharacterFormatRecord record;
    if (run < 0 || !story->characterFormatOfRun(run, &record)) return false;
    out->attributes = record.attributes;
    out->start = start;
    out->end = start + story->characterRun(run).length;
    out->runIndex = run;
    out->classWord = runClassWord(record);
    return true;
}
