// A fixture of the item colour tests: an item container of its own with items made under
// fixed ids and colours, and text attribute tables whose stories text boxes show. The
// application's colours are put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "colour/item_colour_usage.h"
#include "colour/tests/colour_test_support.h"
#include "items/document_items.h"
#include "items/item_kinds.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"

class ItemColourFixture : public ApplicationColoursTest {
protected:
    static constexpr int32_t kDocumentId = 77;

    void TearDown() override {
        tables.reset();
        for (ItemObject* item : made_) {
            items.unregisterItem(item);
            delete item;
        }
        made_.clear();
        ApplicationColoursTest::TearDown();
    }

    // An item of the kind under the id, with its background and frame colours.
    ItemObject* make(uint8_t kind, int32_t id, int16_t background, int16_t frame, int16_t second) {
        ItemObject* item = newItemOfKind(kind);
        item->documentId = kDocumentId;
        item->itemId = id;
        item->backgroundColour = background;
        setFrameColours(&item->geometry, frame, second);
        EXPECT_EQ(items.registerItem(item), id);
        made_.push_back(item);
        return item;
    }

    // A story with the text, shown by the box.
    Story* storyFor(ItemObject* box, std::u16string_view text) {
        if (!tables) tables = std::make_unique<TextAttributeTables>(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        Story* story = storyOf(tables->createStory(false, kReasonBoxChain, box, nullptr));
        if (!text.empty()) story->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        return story;
    }
    // Gives character run `run` a record with the colour.
    void setCharacterColour(Story* story, int32_t run, int16_t colour) {
        FormatRecords& records = tables->formatRecords();
        int32_t& index = story->characterRunRecord(run);
        CharacterFormatRecord r = records.characterRecord(index);
        r.attributes.colourId = colour;
        int32_t found = 0;
        const int32_t added = records.findOrAddCharacterFormat(r, nullptr, &found);
        ASSERT_GE(added, 0);
        records.dropCharacterUse(index);
        index = added;
    }
    // Gives paragraph run `run` a record with the two rule colours.
    void setParagraphRules(Story* story, int32_t run, int16_t first, int16_t second) {
        FormatRecords& records = tables->formatRecords();
        int32_t& index = story->paragraphRunRecord(run);
        ParagraphFormatRecord r = records.paragraphRecord(index);
        r.attributes.firstRuleColour = first;
        r.attributes.secondRuleColour = second;
        const int32_t added = records.findOrAddParagraphFormat(r, nullptr);
        ASSERT_GE(added, 0);
        records.dropParagraphUse(index);
        index = added;
    }

    DocumentItems items{nullptr, nullptr, kDocumentId};
    std::unique_ptr<TextAttributeTables> tables;

private:
    std::vector<ItemObject*> made_;
};
