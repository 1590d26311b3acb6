// Fixtures of the story tests: text attribute tables without resource lists, stories
// made and destroyed through them, the runs of a story as plain lists, and the check of
// every invariant of the runs and the use counts of the records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"

// Every story of the tables: runs add up, paragraph runs end with their ends, no two
// neighbouring character runs share a record, and every record's use count is the
// number of run entries naming it.
inline void expectStoriesConsistent(TextAttributeTables& tables) {
    FormatRecords& records = tables.formatRecords();
    std::map<int32_t, int32_t> characterUses, paragraphUses;
    for (auto& [ref, uses] : tables.storyUses()) {
        Story* s = storyOf(ref);
        const int32_t count = s->characterCount();
        int64_t sum = 0;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            StoryRun run = s->characterRun(i);
            ASSERT_GE(run.record, 0);
            ASSERT_LT(run.record, records.characterRecordCount());
            ASSERT_TRUE(run.length > 0 || count == 0) << "an empty run in a text, run " << i;
            if (i > 0) {
                ASSERT_NE(run.record, s->characterRun(i - 1).record) << "neighbours " << i;
            }
            ++characterUses[run.record];
            sum += run.length;
        }
        ASSERT_EQ(sum, count);
        sum = 0;
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
            StoryRun run = s->paragraphRun(i);
            ASSERT_GE(run.record, 0);
            ASSERT_LT(run.record, records.paragraphRecordCount());
            sum += run.length;
            if (i < s->paragraphRunCount() - 1) {
                ASSERT_GT(run.length, 0) << "an empty paragraph before the last, " << i;
                ASSERT_TRUE(isParagraphEnd(s->characterAt(int32_t(sum) - 1))) << "paragraph " << i;
            } else {
                for (int64_t p = sum - run.length; p < sum - 1; ++p)
                    ASSERT_FALSE(isParagraphEnd(s->characterAt(int32_t(p)))) << "an end inside the last";
            }
            ++paragraphUses[run.record];
        }
        ASSERT_EQ(sum, count);
    }
    for (int32_t i = 0; i < records.characterRecordCount(); ++i)
        ASSERT_EQ(records.characterRecord(i).useCount, characterUses[i]) << "character record " << i;
    for (int32_t i = 0; i < records.paragraphRecordCount(); ++i)
        ASSERT_EQ(records.paragraphRecord(i).useCount, paragraphUses[i]) << "paragraph record " << i;
}

class StoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
        ownedTables = std::make_unique<TextAttributeTables>(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        tables = ownedTables.get();
    }
    void TearDown() override {
        ownedTables.reset();
        tables = nullptr;
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
    }

    Story* makeStory() { return storyOf(tables->createStory(false, kReasonBoxChain, nullptr, nullptr)); }
    void destroyStory(Story* s) { tables->detachStory(s->ref(), kReasonBoxChain, nullptr); }
    static void insert(Story* s, int32_t position, std::u16string_view text) {
        s->insertText(position, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
    }

    // The text (Returns as '|') and the paragraph lengths, for failure messages.
    static std::string describe(Story* s) {
        std::string out;
        for (int32_t p = 0; p < s->characterCount(); ++p) out += isParagraphEnd(s->characterAt(p)) ? '|' : char(s->characterAt(p));
        out += " /";
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) out += " " + std::to_string(s->paragraphRun(i).length);
        return out;
    }

    // (font, length) of every character run.
    std::vector<std::pair<int16_t, int32_t>> characterRunFonts(Story* s) const {
        std::vector<std::pair<int16_t, int32_t>> out;
        for (int32_t i = 0; i < s->characterRunCount(); ++i) {
            CharacterFormatRecord r;
            EXPECT_TRUE(s->characterFormatOfRun(i, &r));
            out.push_back({r.attributes.fontNumber, s->characterRun(i).length});
        }
        return out;
    }
    // The font of every character.
    std::vector<int16_t> characterFonts(Story* s) const {
        std::vector<int16_t> out;
        for (auto [font, length] : characterRunFonts(s)) out.insert(out.end(), size_t(length), font);
        return out;
    }
    // (style id, length) of every paragraph run.
    std::vector<std::pair<int32_t, int32_t>> paragraphRunStyles(Story* s) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < s->paragraphRunCount(); ++i) {
            StoryRun run = s->paragraphRun(i);
            out.push_back({tables->formatRecords().paragraphRecord(run.record).styleId, run.length});
        }
        return out;
    }
    // Gives a paragraph run the record of a style, as an attribute change would.
    void setParagraphStyle(Story* s, int32_t run, int32_t style) {
        ParagraphFormatRecord p;
        p.styleId = style;
        p.attributes.tabListRef = -1;
        int32_t old = s->paragraphRun(run).record;
        s->paragraphRunRecord(run) = tables->formatRecords().findOrAddParagraphFormat(p, nullptr);
        tables->formatRecords().releaseParagraphUses(&old, 1);
    }

    // The check below, over the fixture's tables.
    void expectStoriesConsistent() { ::expectStoriesConsistent(*tables); }

    // A stored story over a buffer with the text, with copies of the run tables.
    StoredStory storedStoryWithText(std::u16string_view text, const std::vector<StoryRun>& character,
                                    const std::vector<StoryRun>& paragraph) {
        StoredStory stored;
        stored.version = 70;
        stored.buffer = tables->textBufferRegistry()->newBuffer(nullptr);
        stored.buffer->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()),
                                  kUnitsAreCharacters);
        auto table = [](const std::vector<StoryRun>& runs) {
            Handle h = HandleNew(int32_t(runs.size() * sizeof(StoryRun)));
            if (!runs.empty()) std::memcpy(*h, runs.data(), runs.size() * sizeof(StoryRun));
            return h;
        };
        stored.characterRuns = table(character);
        stored.paragraphRuns = table(paragraph);
        return stored;
    }
    static void disposeStored(StoredStory& stored) {
        HandleDisposeClear(&stored.characterRuns);
        HandleDisposeClear(&stored.paragraphRuns);
        HandleDisposeClear(&stored.identity);
    }

    // The tables the stories are made in: the fixture's own, or a document's.
    std::unique_ptr<TextAttributeTables> ownedTables;
    TextAttributeTables* tables = nullptr;
};
