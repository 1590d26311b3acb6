// The text tables as the document writer writes them for some layouts of a project: the
// record tables restricted to the stories those layouts show, renumbered, while each kept
// story shows run tables with the new numbers. Everything changed in the source comes
// back when the subset goes; it lives only while one document is written.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "text/stories/format_records.h"
#include "text/stories/story.h"

class ItemObject;
class TextAttributeTables;
class TextBuffer;

class TextTablesSubset {
public:
    // documentIds: the layouts written; empty keeps every story that is not held only by
    // undo records. freeUnusedBlocks: the file blocks of the buffers that no kept story
    // uses go back to the document file; the left-out stories still live (other layouts,
    // undo records), so their buffers move off the file first and a buffer that cannot
    // move keeps its blocks.
    TextTablesSubset(TextAttributeTables& source, const std::vector<int32_t>& documentIds,
                     bool freeUnusedBlocks = false);
    ~TextTablesSubset();
    TextTablesSubset(const TextTablesSubset&) = delete;
    TextTablesSubset& operator=(const TextTablesSubset&) = delete;

    // False when the record tables could not be duplicated (nothing of the source changed).
    bool built() const { return built_; }
    FormatRecords& formatRecords() { return records_; }
    const std::map<StoryRef, int32_t, StoryRefLess>& storyUses() const { return storyUses_; }
    bool keeps(StoryRef story) const { return storyUses_.count(story) != 0; }
    // Enters a story with use count 1.
    void registerStory(StoryRef story) { storyUses_.emplace(story, 1); }
    // The new number of a record of the source.
    int32_t characterIndex(int32_t index) const { return translate(characterTranslation_, index); }
    int32_t paragraphIndex(int32_t index) const { return translate(paragraphTranslation_, index); }

    // Buffers of left-out stories that still name blocks of the document file because
    // their text could not move off it.
    int32_t buffersLeftInFile() const { return buffersLeftInFile_; }

private:
    static int32_t translate(const std::map<int32_t, int32_t>& moves, int32_t index);
    void releaseStoryRecords(const Story& story);
    void installTranslatedRuns();
    bool anyDocumentShowsStory(const Story* story, const std::set<int32_t>& documents) const;
    // The box belongs to no document's items and lies in no spread: an undo record keeps it.
    static bool setAsideForUndo(const ItemObject* box);
    void freeBlocksOfLeftOutBuffers(const std::set<const TextBuffer*>& kept);

    TextAttributeTables& source_;
    FormatRecords records_;
    std::map<int32_t, int32_t> characterTranslation_;
    std::map<int32_t, int32_t> paragraphTranslation_;
    std::map<StoryRef, int32_t, StoryRefLess> storyUses_;
    // The kept stories with their own run tables, given back at the end.
    struct SavedRuns {
        Story* story;
        Handle character, paragraph;
    };
    std::vector<SavedRuns> savedRunTables_;
    int32_t buffersLeftInFile_ = 0;
    bool built_ = false;
};
