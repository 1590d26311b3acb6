// A story fixture inside an open, current layout whose history records undo, with the
// helpers of the attribute tests: a field of a kind set on a block, and the runs of a
// story by content (record contents and lengths), which survive compaction.
#pragma once

#include <cstring>
#include <vector>

#include "text/stories/story_attributes.h"
#include "text/tests/story_test_support.h"
#include "text/tests/undo_document_scope.h"

class DocumentStoryFixture : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        DocumentRecord* record = document_.open();
        ASSERT_NE(record, nullptr);
        tables = record->model->textAttributeTables;
    }
    void TearDown() override {
        clearUndoAndHistory();
        if (tables) tables->clearStories();
        document_.close();
        StoryFixture::TearDown();
    }
    LinkedUndoHistory& history() { return document_.history(); }

    // One run as its record says it (use count left out) and its length.
    struct RunContent {
        std::vector<uint8_t> bytes;
        int32_t length;
        bool operator==(const RunContent&) const = default;
    };
    template <class Record>
    static RunContent content(const Record& r, int32_t length) {
        RunContent c{std::vector<uint8_t>(sizeof(Record) - 4), length};
        std::memcpy(c.bytes.data(), reinterpret_cast<const uint8_t*>(&r) + 4, c.bytes.size());
        return c;
    }
    std::vector<RunContent> characterRuns(Story* s) const {
        std::vector<RunContent> out;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord r;
            EXPECT_TRUE(s->characterFormatOfRun(i, &r));
            out.push_back(content(r, s->characterRun(i).length));
        }
        return out;
    }
    std::vector<RunContent> paragraphRuns(Story* s) const {
        std::vector<RunContent> out;
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
            const StoryRun run = s->paragraphRun(i);
            ParagraphFormatRecord r = tables->formatRecords().paragraphRecord(run.record);
            r.attributes.tabListRef = int16_t(tables->formatRecords().tabLists().entry(r.attributes.tabListRef).stopCount);
            out.push_back(content(r, run.length));
        }
        return out;
    }

    UndoDocumentScope document_;
};

// Sets the character attribute of a kind in a block (and its style id), as the tests
// build runs that differ in one kind.
inline void setCharacterKindValue(CharacterAttributes& a, int32_t* styleId, int16_t kind, int32_t value) {
    if (kind == kCharacterStyleId) {
        *styleId = value;
    } else if (kind == kCharacterValue8 || kind == kCharacterValue8Flagged) {
        a.blockValue8 = value;
        a.charFlags = uint16_t(kind == kCharacterValue8Flagged ? a.charFlags | 1 : a.charFlags & ~1);
    } else {
        writeField(&a, characterField(kind), value);
    }
}
