// The style-list listeners of the text tables: edited, replaced and deleted styles.
#include "text/style_list_listeners.h"

#include <gtest/gtest.h>

#include <cstring>

#include "resources/resource_tables.h"
#include "text/tests/story_attribute_fixture.h"

namespace {

class StyleListeners : public DocumentStoryFixture {
protected:
    ResourceList& characterStyles() {
        return documentTable().documentAtIndex(document_.index())->model->resourceTables->characterStyles;
    }
    int32_t addStyle(int16_t font, const char* name) {
        CharacterStyleRecord r{};
        std::strncpy(r.header.name, name, sizeof(r.header.name) - 1);
        r.header.styleFlags = 0x2000;
        r.character.fontNumber = font;
        r.character.fontSize = 12 << 16;
        int32_t position;
        EXPECT_EQ(characterStyles().addRawRecord(&r, -1, &position), 0);
        return characterStyles().resourceAtIndex(position)->id;
    }
    CharacterStyleRecord styleOf(int32_t id) {
        return static_cast<CharacterStyleResource*>(characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(id)))
            ->record;
    }
    // "aaaa" in style a, "bbbb" in style a with a size of its own.
    Story* storyInStyle(int32_t a) {
        Story* s = makeStory();
        s->typingAttributes() = styleOf(a).character;
        s->setCharacterStyleId(a);
        insert(s, 0, u"aaaa");
        s->typingAttributes().fontSize = 14 << 16;
        insert(s, 4, u"bbbb");
        return s;
    }
};

TEST_F(StyleListeners, AnEditedStyleChangesItsTextButKeepsLocalChanges) {
    const int32_t a = addStyle(10, "A");
    Story* s = storyInStyle(a);
    CharacterStyleRecord edited = styleOf(a);
    edited.character.fontNumber = 30;
    ResourceObject* entry = characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(a));
    ASSERT_EQ(characterStyles().storeResourceRecord(*entry, &edited, 1), 0);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterFont, nullptr, 0), 30) << "the style's change";
    EXPECT_EQ(s->rangeAttributes(4, 8, kCharacterSize, nullptr, 0), 14 << 16) << "the run's own size stays";
    EXPECT_EQ(s->rangeAttributes(0, 4, kCharacterSize, nullptr, 0), 12 << 16);
    expectStoriesConsistent();
}

TEST_F(StyleListeners, AReplacedStyleGivesItsTextTheReplacementsDifferences) {
    const int32_t a = addStyle(10, "A"), b = addStyle(20, "B");
    Story* s = storyInStyle(a);
    ResourceObject* entry = characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(a));
    ASSERT_EQ(characterStyles().removeResource(entry, b), 0);
    ASSERT_EQ(entry, nullptr);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterFont, nullptr, 0), 20);
    EXPECT_EQ(s->rangeAttributes(4, 8, kCharacterSize, nullptr, 0), 14 << 16);
    EXPECT_EQ(s->rangeAttributes(0, 8, kCharacterStyleId, nullptr, 0), b) << "the text names the replacement";
    EXPECT_EQ(s->characterStyleId(), b);
    expectStoriesConsistent();
}

TEST_F(StyleListeners, DeletingAnUnusedStyleChangesNoRecord) {
    const int32_t a = addStyle(10, "A"), unused = addStyle(40, "U");
    storyInStyle(a);
    tables->setState(0);
    ResourceObject* entry = characterStyles().resourceAtIndex(characterStyles().resourceIndexOfId(unused));
    characterStyles().removeResource(entry, 0);
    EXPECT_EQ(tables->state(), 0) << "no record named it";
}

}  // namespace
