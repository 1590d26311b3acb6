// The style ids that stories keep: the visitor that finds or rewrites them through the
// first box of each chain, and the text usage test of a style that asks it.
#include "resources/resource_usage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "items/item_kinds.h"
#include "items/item_part_stream.h"
#include "items/item_registry.h"
#include "items/line_frame_geometry.h"
#include "items/prototype_items.h"
#include "resources/default_lists.h"
#include "resources/resource_tables.h"
#include "resources/style_text_services.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A chain of two boxes showing a story that keeps paragraph style 7 and character style
// 9, and a picture box.
struct ChainedStory {
    // The order matters: the spread must exist before boxes are appended, and both boxes must be
    // joined before the story is made. The story is created on the first box, and the second is
    // then linked to the same reference.
    explicit ChainedStory(DocumentRecord& layout) {
        giveSpreads(layout, {}, {1});
        SpreadRecord& spread = *spreadRecordAt(layout, 1);
        for (ItemObject** box : {&first, &second}) {
            *box = createItem(&layout, kItemTextBox, 0);
            spread.appendItem(*box);
        }
        // A chain is linked in both directions; the missing previousBox is what makes the other
        // box the first.
        first->nextBox = second;
        second->previousBox = first;
        picture = createItem(&layout, kItemPictureBox, 0);
        spread.appendItem(picture);
        TextAttributeTables& tables = *layout.model->textAttributeTables;
        // The reference is what gets linked to the second box; the Story pointer is taken from it
        // only to set the ids and to check them later.
        StoryRef ref = tables.createStory(false, kReasonBoxChain, first, nullptr);
        tables.linkItem(second, ref);
        story = storyOf(ref);
        story->setParagraphStyleId(7);
        story->setCharacterStyleId(9);
    }
    ItemObject* first = nullptr;
    ItemObject* second = nullptr;
    ItemObject* picture = nullptr;
    Story* story = nullptr;
};

TEST(StoryStyleVisitor, FindsAndRewritesTheStyleIdsAStoryKeeps) {
    ScopedTestDocument document;
    ChainedStory chain(document.record());
    struct Case {
        int32_t styleId;
        bool first;
        bool atFirstBox;
        const char* why;
    };
    const Case cases[] = {
        {7, true, true, "the paragraph style"},
        {9, false, true, "the character style"},
        {7, false, false, "the other field"},
        {5, true, false, "another id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new visitor for each case, so found cannot carry over from the case before.
        StoryStyleVisitor visitor;
        visitor.styleId = c.styleId;
        visitor.useFirstField = c.first;
        // useFirstField picks the paragraph style id, otherwise the character style id is
        // compared. Looking for 7 finds the story with the flag and misses it without, as the
        // other field holds 9.
        EXPECT_EQ(visitor.visit(chain.first), c.atFirstBox);
        EXPECT_EQ(visitor.found, c.atFirstBox);
        EXPECT_FALSE(visitor.visit(chain.second)) << "the story is visited through its first box only";
        EXPECT_FALSE(visitor.visit(chain.picture));
    }
    // Not a real id: the map rewrites the selected field, and every answer is false.
    for (int32_t notReal : {0, -1, -2, -3}) {
        StoryStyleVisitor visitor;
        visitor.styleId = notReal;
        // With no real id to look for, the visitor rewrites instead of searching, so false here
        // does not mean that nothing was done.
        EXPECT_FALSE(visitor.visit(chain.first)) << "an empty map changes nothing";
        visitor.useFirstField = 1;
        // The map covers both ids, yet only the paragraph field is selected: 7 becomes 70, while 9
        // stays although the map has 90 for it.
        visitor.idMap = {{7, 70}, {9, 90}};
        EXPECT_EQ(visitor.mapCount(), 2u);
        EXPECT_FALSE(visitor.visit(chain.first));
        EXPECT_EQ(chain.story->paragraphStyleId(), 70);
        EXPECT_EQ(chain.story->characterStyleId(), 9) << "only the selected field";
        // Puts the 7 back for the next round, whose map would find nothing to replace in 70.
        chain.story->setParagraphStyleId(7);
    }
}

// The text usage test of a style sees a story that keeps it, not only formatted runs.
TEST(StoryStyleVisitor, AStyleAStoryKeepsIsInUse) {
    ScopedTestDocument document;
    ChainedStory chain(document.record());
    // The second argument chooses the kind: 1 asks about paragraph styles, 0 about character
    // styles. The ids 7 and 9 come from the story alone, as no format record has been added yet.
    EXPECT_EQ(isStyleUsedInText(7, 1, 0), 1);
    EXPECT_EQ(isStyleUsedInText(9, 0, 0), 1);
    EXPECT_EQ(isStyleUsedInText(9, 1, 0), 0) << "9 is no paragraph style of the story";
    EXPECT_EQ(isStyleUsedInText(12, 0, 0), 0);
    EXPECT_EQ(isStyleUsedInText(0, 0, 0), 0) << "no style";

    // Paragraphs formatted with an H&J set use it; a free record does not.
    FormatRecords& records = document.record().model->textAttributeTables->formatRecords();
    ParagraphFormatRecord paragraph{};
    paragraph.attributes.hjSetId = 4;
    paragraph.styleId = 11;
    // The record is added directly, without any text of the story using it, so the answers for set
    // 4 and style 11 rest on the format records alone.
    const int32_t index = records.findOrAddParagraphFormat(paragraph, nullptr);
    ASSERT_GE(index, 0);
    EXPECT_EQ(isHjSetUsedInText(4), 1);
    EXPECT_EQ(isHjSetUsedInText(5), 0);
    EXPECT_EQ(isStyleUsedInText(11, 1, 0), 1) << "a style of formatted paragraphs";
}

// A dash is in use where an item's frame or line, a style sheet's rule or a formatted
// paragraph's rule names it.
TEST(DashUsage, ItemsStyleSheetsAndFormattedTextUseADash) {
    ScopedTestDocument document;
    ChainedStory chain(document.record());
    // Reads the whole frame, changes two fields and writes it back, so the width and other frame
    // fields keep their values.
    auto setLineStyle = [](ItemObject* item, uint8_t kind, int16_t id) {
        FrameFields frame = frameFieldsOf(*item);
        frame.lineStyleKind = kind;
        frame.lineStyleId = id;
        putFrameFields(item->geometry, frame);
    };
    // Each place that can name a dash gets its own number, 12 to 18, so a wrong answer points to
    // the one place that was missed.
    setLineStyle(chain.picture, kLineStyleDash, 12);
    setLineStyle(chain.second, kLineStyleStripe, 13);
    // The id counts only together with its kind: dash and stripe both name an entry of the dash
    // list, and kind 1 does not.
    setLineStyle(chain.first, 1, 14);

    ParagraphStyleRecord style{};
    style.firstRule.dashId = 15;
    style.secondRule.dashId = 16;
    ResourceTables& resources = *document.record().model->resourceTables;
    ASSERT_EQ(resources.paragraphStyles.addResource(ParagraphStyleResource(style), -1, nullptr), kResourceDone);

    FormatRecords& records = document.record().model->textAttributeTables->formatRecords();
    ParagraphFormatRecord paragraph{};
    paragraph.attributes.firstRuleDashId = 17;
    paragraph.attributes.secondRuleDashId = 18;
    ASSERT_GE(records.findOrAddParagraphFormat(paragraph, nullptr), 0);

    struct Case {
        int32_t dash;
        bool used;
        // True where only a style sheet names the dash, so the answer must turn to false when
        // style sheets are left out.
        bool byStyleSheet;
        const char* why;
    };
    const Case cases[] = {
        {12, true, false, "a picture box's frame dash"},
        {13, true, false, "a text box's frame stripe"},
        {14, false, false, "a line style of another kind names no dash"},
        {15, true, true, "a style sheet's first rule"},
        {16, true, true, "a style sheet's second rule"},
        {17, true, false, "a formatted paragraph's first rule"},
        {18, true, false, "a formatted paragraph's second rule"},
        {19, false, false, "a dash nothing names"},
        {0x7FFF, false, false, "the largest id"},
        {0x10000 + 12, false, false, "an id wider than the frame's field is never cut to it"},
        {0x10000 + 15, false, false, "nor to a style sheet rule's field"},
        {0x10000 + 17, false, false, "nor to a formatted paragraph rule's field"},
    };
    // The wide ids are built from dashes that are in use: 0x10000 + 12 is 65548, whose low 16 bits
    // are 12. Comparing after a cut to 16 bits would wrongly find the picture box's frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isDashStyleInUse(-1, c.dash, true), c.used);
        // Dash 12 is still found without the flag, while 15 is not, since its only user is the
        // style sheet.
        EXPECT_EQ(isDashStyleInUse(-1, c.dash, false), c.used && !c.byStyleSheet)
            << "style sheets are asked only with the flag";
        EXPECT_FALSE(isDashStyleInUse(0x7FFFFFFF, c.dash, true)) << "a project that is not open uses nothing";
        EXPECT_EQ(apiIsDashStyleInUse(c.dash), c.used) << "slot 292 asks with style sheets";
    }
}

// Without a document the program's default style sheets and default items are asked; a
// default line or group never counts.
TEST(DashUsage, WithoutADocumentTheDefaultsAreAsked) {
    // With a document open, project -1 would be answered from that document and the defaults would
    // not be asked.
    ASSERT_EQ(currentDocument(), nullptr);
    // These items are shared by the whole program, not copies, which is why each case saves what
    // it changes and puts it back.
    PrototypeItems& defaults = prototypeItems();
    struct Case {
        ItemObject* item;
        uint16_t shapeCode;
        bool used;
        const char* why;
    };
    const Case cases[] = {
        {&defaults.textBox, 0, true, "the default text box's frame"},
        {&defaults.pictureBox, 0, true, "the default picture box's frame"},
        {&defaults.plain, 1, false, "a default of a line shape"},
        {&defaults.group, 0, false, "the default group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Saved by value before the frame is changed, so the whole geometry can be put back, not
        // just the two fields.
        const ItemGeometry savedGeometry = c.item->geometry;
        const uint16_t savedShape = c.item->shapeCode;
        FrameFields frame = frameFieldsOf(*c.item);
        frame.lineStyleKind = kLineStyleDash;
        frame.lineStyleId = 41;
        putFrameFields(c.item->geometry, frame);
        // The plain item counts as a line through its shape code, so its dash must be ignored even
        // though its frame names 41. The group keeps code 0 and is left out for what it is.
        c.item->shapeCode = c.shapeCode;
        EXPECT_EQ(isDashFrameOnDefaultItem(41), c.used);
        EXPECT_EQ(isDashStyleInUse(-1, 41, false), c.used);
        EXPECT_EQ(apiIsDashStyleInUse(41), c.used);
        // Without this, the text box would go on naming dash 41, and the line and group cases
        // would find it in use.
        c.item->geometry = savedGeometry;
        c.item->shapeCode = savedShape;
    }
    // With the items restored nothing names 41, even when the default style sheets are asked too.
    EXPECT_FALSE(isDashStyleInUse(-1, 41, true));
}

// A rule of one of the program's default style sheets (in the program's resource file)
// uses its dash while no document is open.
TEST(DashUsage, WithoutADocumentADefaultStyleSheetsRuleUsesItsDash) {
    ASSERT_EQ(currentDocument(), nullptr);
    // The current resource file is shared state: it is noted here and made current again at the
    // end, so later tests do not look in the temporary file.
    const int16_t saved = ResourceCurrentFile();
    TempFolder folder;
    ResourceCreateFile(0, folder.folder(), "defaults");
    const int16_t file = ResourceOpenFile(0, folder.folder(), "defaults", kFilePermissionReadWrite);
    ASSERT_GT(file, 0);
    ParagraphStyleList styles;
    ParagraphStyleRecord style{};
    style.secondRule.dashId = 42;
    ASSERT_EQ(styles.addResource(ParagraphStyleResource(style), -1, nullptr), kResourceDone);
    // The list itself is local. What the usage test reads is the copy stored as a default in the
    // open resource file.
    ASSERT_EQ(storeListAsDefault(styles, kResourceParagraphStyles), 0);
    EXPECT_TRUE(isDashStyleInUse(-1, 42, true));
    EXPECT_TRUE(apiIsDashStyleInUse(42));
    // Dash 42 is named by a style sheet only, so it drops out without the flag; 43 is named
    // nowhere and is not found even with it.
    EXPECT_FALSE(isDashStyleInUse(-1, 42, false));
    EXPECT_FALSE(isDashStyleInUse(-1, 43, true));
    // Closed while the temporary folder still exists, as the folder object goes only at the end of
    // the test.
    ResourceCloseFile(file);
    ResourceUseFile(saved);
}

// A font table counts its fonts in 16 bits: one font more than that is an error, and the
// table is left as it was, never written with a cut count.
TEST(StyleFontTables, AFontCountPastSixteenBitsIsAnError) {
    struct Case {
        int32_t fonts;
        OSErr want;
    };
    // 0x7FFF (32767) is the largest count a signed 16-bit field holds; 0x8000 is the first that
    // would turn negative.
    const Case cases[] = {{0, noErr}, {1, noErr}, {0x7FFF, noErr}, {0x8000, paramErr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fonts);
        CharacterStyleList characters;
        ParagraphStyleList paragraphs;
        CharacterStyleRecord style{};
        for (int32_t i = 0; i < c.fonts; ++i) {
            // Each style needs a font of its own, or the table would count fewer fonts than
            // styles. For i from 0 to 0x7FFF the numbers run from -16384 to 16383, all different
            // and all within 16 bits.
            style.character.fontNumber = static_cast<int16_t>(i - 0x4000);
            setRecordName(style.header.name, ("S" + std::to_string(i)).c_str());
            ASSERT_EQ(characters.addResource(CharacterStyleResource(style), -1, nullptr), kResourceDone);
        }
        // Three bytes starting with 9 make a recognisable old content, so a failed rebuild can be
        // seen to have changed neither size nor data.
        Handle first = HandleNew(3);
        Handle second = HandleNew(0);
        (*first)[0] = 9;
        EXPECT_EQ(rebuildStyleFontTables(paragraphs, characters, first, second), c.want);
        if (c.want == noErr) {
            int16_t count = -1;
            // The table begins with its 16-bit count; copying the bytes avoids reading an int16_t
            // through a char pointer.
            std::memcpy(&count, *first, 2);
            EXPECT_EQ(count, c.fonts);
        } else {
            EXPECT_EQ(HandleSize(first), 3) << "left as it was";
            EXPECT_EQ((*first)[0], 9);
        }
        int16_t none = -1;
        // This handle started empty, so its size is checked before two bytes are read. It must
        // hold a count of 0 even in the case where the character table is refused.
        ASSERT_GE(HandleSize(second), 2);
        std::memcpy(&none, *second, 2);
        EXPECT_EQ(none, 0) << "no paragraph styles";
        // The rebuild fills the caller's handles in place, so both still belong to the test.
        HandleDispose(first);
        HandleDispose(second);
    }
}

}  // namespace
