// The colour records: a colour's name, value and property put back by undo and the new
// ones by redo, the property of the set records, and a project that has gone.
#include "undo/colour_undo_records.h"

#include <cstring>
#include <string>

#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/output_colours.h"
#include "text/text_attribute_tables.h"
#include "text/stories/format_records.h"
#include "colour/item_colour_targets.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "items/picture_content.h"
#include "resources/resource_list.h"
#include "document/project_registry.h"
#include "resources/resource_tables.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"
#include "undo/tests/undo_test_support.h"

namespace {

// Each test starts from one project whose colour table holds colour 40, named Ochre, with an RGB
// value. The tests point a record at that colour or project, make the edit by hand through the
// table, then call applyUndo and applyRedo directly and compare what the table holds.
class ColourUndoTest : public UndoTest {
protected:
    // The resource file is opened and made current before the colour tables are loaded, and the
    // registry is started before it is asked for a project. The ASSERT checks end SetUp at the
    // first failure, so a test body does not run on a half-built fixture.
    void SetUp() override {
        UndoTest::SetUp();
        // Opens the application resources if no file is open yet, and notes that it did, so that
        // TearDown closes a file opened here and leaves one that was already open.
        if (appResourceFile < 0) {
            ASSERT_EQ(openApplicationResources(), noErr);
            openedResources_ = true;
        }
        ResourceUseFile(appResourceFile);
        ASSERT_EQ(loadColourTables(), noErr);
        ASSERT_EQ(startColourModelServices(), 1);
        ASSERT_EQ(initColourStateStack(), 0);
        startProjectRegistry();
        project_ = projectRegistry->createProject(nullptr, 1);
        ASSERT_NE(project_, nullptr);
        ASSERT_NE(project_->model.colourTable, nullptr);
        OrdinaryColour c;
        c.setName("Ochre");
        int32_t first = kColourValueFirst;
        uint32_t model = kRgbModel;
        const std::string value = rgb(0xC000, 0x8000, 0x1000);
        c.setValue(&first, &model, value.c_str());
        int32_t at = -1;
        ASSERT_EQ(project_->model.resourceTables->colours.addColourDefinition(c, 40, &at), 0);
    }
    // The undo records are cleared first, while the project registry and the colour services are
    // still up. The resource file is closed after them, and the base class goes last, the reverse
    // of SetUp.
    void TearDown() override {
        clearUndoAndHistory();
        stopProjectRegistry();
        stopColourModelServices();
        disposeColourCurves();
        disposeColourStateStack();
        takeColourModelError();
        if (openedResources_ && appResourceFile >= 0) ResourceCloseFile(appResourceFile);
        UndoTest::TearDown();
    }
    // Builds colour value text: the four bytes of the model number, then the three components
    // encoded from offset 4. The return converts a C string, so the copy ends at the first zero
    // byte, which the zero-filled buffer supplies after the encoded text.
    static std::string rgb(uint16_t r, uint16_t g, uint16_t b) {
        char text[kColourValueTextBytes] = {};
        uint32_t model = kRgbModel;
        std::memcpy(text, &model, 4);
        int32_t offset = 4;
        const uint16_t components[3] = {r, g, b};
        encodeTextValues16(text, &offset, 3, components);
        return text;
    }
    ColourTable* table() { return project_->model.colourTable; }
    // A layout of the project with one spread, the project's first.
    DocumentIndex openLayout(SpreadRecord** spread) {
        DocumentTable& documents = documentTable();
        const DocumentIndex index = documents.allocateDocumentSlot(project_, 0, 0);
        DocumentRecord& layout = *documents.documentAtIndex(index);
        layout.documentId = documents.assignDocumentId(index);
        initDocumentRecord(layout);
        // The layout is added to the project unless it is already the project's first, so it is
        // not put in the list twice.
        if (project_->firstLayoutOfProject() != &layout) project_->addLayoutToProject(index, false);
        EXPECT_EQ(project_->firstLayoutOfProject(), &layout);
        *spread = new SpreadRecord(layout.documentId);
        // The spread list is sized to exactly one pointer before it is written. The handle is
        // dereferenced after the resize, because resizing may move its block. The callers do not
        // delete the spread; they finish by closing the document.
        HandleSetSize(layout.spreads, static_cast<int32_t>(sizeof(ItemObject*)));
        HandleAs<ItemObject*>(layout.spreads)[0] = *spread;
        return index;
    }
    // Joins name, value and property 1 with bars, so that one string comparison covers all three.
    // The buffers start zeroed, so a part that is not filled in reads as empty.
    std::string state() {
        char name[256] = {};
        getColourInfo(table(), kId, 0, sizeof name, name);
        char value[kColourValueTextBytes] = {};
        uint32_t model = 0;
        getColourValue(table(), kId, kColourValueFirst, &model, value);
        return std::string(name) + "|" + value + "|" + std::to_string(colourHasProperty(table(), kId, 1));
    }

    // Must equal the id SetUp gives to addColourDefinition, or the tests would look up a colour
    // that is not in the table.
    static constexpr int16_t kId = 40;
    // Made by the project registry and not deleted here; it must not be used once TearDown has
    // stopped the registry.
    ProjectObject* project_ = nullptr;
    bool openedResources_ = false;
};

// The record is told of the colour before the edits and nothing about them afterwards, so redo can
// match the later state only if undo takes in the current name, value and property before it
// overwrites them.
TEST_F(ColourUndoTest, ADataRecordPutsTheOldNameValueAndPropertyBackAndRedoTheNewOnes) {
    const std::string before = state();
    ColourDataRecord record(kColourDataKind, 0);
    // Has to come before the edits: this is where the record learns the state that undo will put
    // back.
    record.setColour(project_->projectId, kId);
    setColourName(table(), kId, 0, "Umber");
    const std::string value = rgb(0x4000, 0x2000, 0x1000);
    ASSERT_EQ(setColourValue(table(), kId, 1, kRgbModel, value.c_str()), 1);
    // Shows that the property is 1 at this point, so that clearing it on the next line is a real
    // change.
    ASSERT_EQ(colourHasProperty(table(), kId, 1), 1);
    setColourProperty(table(), kId, 1, 0);
    const std::string after = state();
    // Without a difference between the two states the undo and redo checks below would pass even
    // if the record did nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(record.history(), project_->projectUndoHistory());
    // Emptied here so that the first entry seen below is the first request made by the undo, not
    // one left by the edits.
    InterfaceRequestLogClear();
    // The second pass shows that a redo leaves the record ready to undo again.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(record.applyUndo(1));
        EXPECT_EQ(state(), before);
        // Looked at in the first pass only: the log is not cleared again, so by the second pass it
        // can also hold requests from the redo.
        if (i == 0) {
            const auto& log = InterfaceRequestLog();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front().kind, InterfaceRequestKind::invalidateViews);
            EXPECT_EQ(log.front().value, -1) << "a project without layouts";
            EXPECT_EQ(log.back().kind, InterfaceRequestKind::refresh);
        }
        ASSERT_TRUE(record.applyRedo());
        EXPECT_EQ(state(), after);
    }
}

// The colour is in one place at a time: undo takes it out of the table and the record holds it,
// and redo hands it back under id 40 and leaves the record empty. The colour added in SetUp plays
// the newly added one, so no edit is needed first.
TEST_F(ColourUndoTest, AnAddedColourGoesOnUndoAndComesBackUnderItsIdOnRedo) {
    const std::string before = state();
    ColourEditUndoRecord record(kColourNewKind, 0);
    record.setColour(project_->projectId, kId);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(record.applyUndo(1));
        EXPECT_FALSE(colourIdExists(table(), kId));
        EXPECT_TRUE(record.holdsColour());
        ASSERT_TRUE(record.applyRedo());
        ASSERT_TRUE(colourIdExists(table(), kId));
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(record.holdsColour());
    }
}

TEST_F(ColourUndoTest, ARedoWhoseIdWasTakenKeepsTheColourRatherThanReplaceAnother) {
    ColourEditUndoRecord record(kColourDuplicateKind, 0);
    record.setColour(project_->projectId, kId);
    ASSERT_TRUE(record.applyUndo(1));
    OrdinaryColour other;
    other.setName("Slate");
    int32_t at = -1;
    // Succeeds because the undo has just freed id 40.
    ASSERT_EQ(project_->model.resourceTables->colours.addColourDefinition(other, kId, &at), 0);
    ASSERT_TRUE(record.applyRedo());
    char name[256] = {};
    getColourInfo(table(), kId, 0, sizeof name, name);
    EXPECT_STREQ(name, "Slate");
    // The redo still returns true, but the record goes on holding Ochre, since the table could not
    // take it back without losing Slate.
    EXPECT_TRUE(record.holdsColour());
}

// The record is given the colour while property 1 is still set. Clearing it makes the current
// value 0, so undo must bring back 1 and redo 0.
TEST_F(ColourUndoTest, ASetRecordKeepsTheColoursProperty) {
    ColourSetRecord record(kColourSetKind, 0);
    record.setColour(project_->projectId, kId);
    setColourProperty(table(), kId, 1, 0);
    ASSERT_TRUE(record.applyUndo(1));
    EXPECT_EQ(colourHasProperty(table(), kId, 1), 1);
    ASSERT_TRUE(record.applyRedo());
    EXPECT_EQ(colourHasProperty(table(), kId, 1), 0);
}

TEST_F(ColourUndoTest, ARecordOfAProjectThatIsGoneDoesNothingButItsStep) {
    ColourDataRecord record(kColourDataKind, 0);
    // The fixture has a single project, so an id 1000 above its own matches none in the registry.
    record.setColour(project_->projectId + 1000, kId);
    const std::string before = state();
    EXPECT_EQ(record.history(), nullptr);
    ASSERT_TRUE(record.applyUndo(1));
    EXPECT_EQ(state(), before);
    // The step is still counted and applyUndo still returns true, so a missing project does not
    // stop the undo sequence.
    EXPECT_EQ(record.stepDone(), 1);
}

TEST_F(ColourUndoTest, UndoingAReplacementGivesEveryUseItsColourBack) {
    DocumentTable& documents = documentTable();
    SpreadRecord* spread = nullptr;
    const DocumentIndex index = openLayout(&spread);
    DocumentRecord& layout = *documents.documentAtIndex(index);
    ItemObject* frame = newItemOfKind(kItemPlain);
    frame->backgroundColour = kId;
    ItemObject* box = newItemOfKind(kItemPictureBox);
    box->backgroundColour = kId;
    plainContentOf(box)->colour = kId;
    ItemObject* other = newItemOfKind(kItemPlain);
    // A colour that is neither the old one, 40, nor the new one, 5, to show that the undo leaves
    // unrelated uses alone.
    other->backgroundColour = 3;
    int32_t id = 1;
    for (ItemObject* item : {frame, box, other}) {
        item->documentId = layout.documentId;
        registerItemId(item, layout.documentId, id++);
        spread->appendItem(item);
    }
    CharacterStyleList& styles = project_->model.resourceTables->characterStyles;
    CharacterStyleRecord style{};
    std::strncpy(style.header.name, "Signal", sizeof style.header.name - 1);
    style.character.colourId = kId;
    int32_t at = -1;
    ASSERT_EQ(styles.addRawRecord(&style, 50, &at), 0);
    // Finds the style by its id on each call, so it reads what the list holds now rather than a
    // copy taken before the undo.
    const auto styleColour = [&] {
        const int16_t colour = static_cast<CharacterStyleResource*>(styles.resourceAtIndex(styles.findResourceById(50)))
                                   ->record.character.colourId;  // a packed field, read by value
        return colour;
    };

    ColourReplaceRecord record(kColourReplaceKind, 0);
    // Collects the uses of colour 40 as they stand, so it must run before any of them is changed
    // to 5.
    record.setReplacement(project_->projectId, kId, 5);
    ASSERT_EQ(record.useCount(), 4u) << "the frame, both colours of the box and the style";
    // The replacement itself.
    for (ItemObject* item : {frame, box}) item->backgroundColour = 5;
    plainContentOf(box)->colour = 5;
    ASSERT_TRUE(record.applyUndo(1));
    EXPECT_EQ(frame->backgroundColour, kId);
    EXPECT_EQ(box->backgroundColour, kId);
    EXPECT_EQ(plainContentOf(box)->colour, kId);
    EXPECT_EQ(styleColour(), kId);
    EXPECT_EQ(other->backgroundColour, 3);
    ASSERT_TRUE(record.applyRedo());
    EXPECT_EQ(frame->backgroundColour, 5);
    EXPECT_EQ(plainContentOf(box)->colour, 5);
    // The style was not changed by hand above and still had 40 at the undo, so this check shows
    // that the record itself writes the new colour to it.
    EXPECT_EQ(styleColour(), 5);

    // Three of the four uses, one in the frame and two in the box, belong to the layout, so 4 - 3
    // leaves 1. This has to happen before the document is closed, as it needs the layout's
    // history.
    EXPECT_TRUE(record.forgetHistory(layout.undoHistory));
    EXPECT_EQ(record.useCount(), 1u) << "the layout's uses go with its history; the style stays";
    documents.closeDocument(index);
}

// Every other place a colour can be used: the two frame colours of an item's geometry,
// a line's colour, the blend of an item on a spread, a paragraph style's rule and text
// colours, and the colour words of the story format records.
TEST_F(ColourUndoTest, UndoingAReplacementGivesFramesBlendsParagraphStylesAndFormatRecordsTheirColourBack) {
    DocumentTable& documents = documentTable();
    SpreadRecord* spread = nullptr;
    const DocumentIndex index = openLayout(&spread);
    DocumentRecord& layout = *documents.documentAtIndex(index);
    ItemObject* framed = newItemOfKind(kItemPlain);
    ItemObject* line = newItemOfKind(kItemLine);
    ItemObject* blended = newItemOfKind(kItemPlain);
    int32_t id = 1;
    for (ItemObject* item : {framed, line, blended}) {
        item->documentId = layout.documentId;
        registerItemId(item, layout.documentId, id++);
        spread->appendItem(item);
    }
    // Reads both colour sets from a copy of the geometry, changes just their colours and writes
    // the copy back, so the other frame settings stay as they were. The false set takes the first
    // colour and the true set the second.
    const auto setFrames = [](ItemObject* item, int16_t first, int16_t second) {
        ItemGeometry g = item->geometry;
        FrameColourSet a = frameColourSet(g, false), b = frameColourSet(g, true);
        a.colour = first;
        b.colour = second;
        setFrameColourSet(g, false, a);
        setFrameColourSet(g, true, b);
        item->geometry = g;
    };
    setFrames(framed, kId, kId);
    // The second frame colour is 2, which the replacement does not touch; it must still be 2 after
    // the undo.
    setFrames(line, kId, 2);
    ItemBlendData blend{};
    blend.colour = kId;
    ASSERT_EQ(setItemField13WithFlag(blended, blend, 1), 0);

    ParagraphStyleList& paragraphs = project_->model.resourceTables->paragraphStyles;
    ParagraphStyleRecord style{};
    std::strncpy(style.header.name, "Ruled", sizeof style.header.name - 1);
    style.firstRule.colourId = kId;
    // Colour 3 is outside the replacement, so the middle number of paragraphColours stays 3
    // throughout.
    style.secondRule.colourId = 3;
    style.character.colourId = kId;
    int32_t at = -1;
    ASSERT_EQ(paragraphs.addRawRecord(&style, 60, &at), 0);
    const auto paragraphColours = [&] {
        const ParagraphStyleRecord r = static_cast<ParagraphStyleResource*>(paragraphs.resourceAtIndex(paragraphs.findResourceById(60)))->record;
        return std::vector<int>{r.firstRule.colourId, r.secondRule.colourId, r.character.colourId};
    };

    TextAttributeTables* tables = project_->model.textAttributeTables;
    ASSERT_NE(tables, nullptr);
    FormatRecords& records = tables->formatRecords();
    CharacterFormatRecord character{};
    character.attributes.colourId = kId;
    character.attributes.fontSize = 12 << 16;
    int32_t found = 0;
    const int32_t characterIndex = records.findOrAddCharacterFormat(character, nullptr, &found);
    ASSERT_GE(characterIndex, 0);
    ParagraphFormatRecord paragraph{};
    paragraph.attributes.secondRuleColour = kId;
    paragraph.attributes.hjSetId = 7;
    const int32_t paragraphIndex = records.findOrAddParagraphFormat(paragraph, nullptr);
    ASSERT_GE(paragraphIndex, 0);
    // Keeps indexes, not pointers, and dereferences the record blocks anew on each call, so a
    // block that has moved in the meantime does no harm.
    const auto formatColours = [&] {
        const auto* c = reinterpret_cast<const CharacterFormatRecord*>(*records.characterRecords()) + characterIndex;
        const auto* q = reinterpret_cast<const ParagraphFormatRecord*>(*records.paragraphRecords()) + paragraphIndex;
        return std::vector<int>{c->attributes.colourId, q->attributes.secondRuleColour};
    };

    ColourReplaceRecord record(kColourReplaceKind, 0);
    // Has to precede the changes below, while the uses still carry colour 40.
    record.setReplacement(project_->projectId, kId, 5);
    // The replacement itself, as the colour code makes it.
    setFrames(framed, 5, 5);
    setFrames(line, 5, 2);
    blend.colour = 5;
    ASSERT_EQ(setItemField13WithFlag(blended, blend, 1), 0);
    ParagraphStyleRecord changed = style;
    changed.firstRule.colourId = 5;
    changed.character.colourId = 5;
    paragraphs.storeParagraphStyle(*paragraphs.resourceAtIndex(paragraphs.findResourceById(60)), changed, 1);
    // Written in place, so the record keeps the index that formatColours reads through.
    auto* c = reinterpret_cast<CharacterFormatRecord*>(*records.characterRecords()) + characterIndex;
    c->attributes.colourId = 5;
    auto* q = reinterpret_cast<ParagraphFormatRecord*>(*records.paragraphRecords()) + paragraphIndex;
    q->attributes.secondRuleColour = 5;

    // Two rounds, so that the second undo starts from what the redo wrote and not from the changes
    // made by hand.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(record.applyUndo(1));
        EXPECT_EQ(frameColourSet(framed->geometry, false).colour, kId);
        EXPECT_EQ(frameColourSet(framed->geometry, true).colour, kId);
        EXPECT_EQ(frameColourSet(line->geometry, false).colour, kId);
        EXPECT_EQ(frameColourSet(line->geometry, true).colour, 2);
        ItemBlendData now{};
        ASSERT_TRUE(itemBlendData(blended, &now));
        EXPECT_EQ(int(now.colour), kId);
        EXPECT_EQ(paragraphColours(), (std::vector<int>{kId, 3, kId}));
        EXPECT_EQ(formatColours(), (std::vector<int>{kId, kId}));
        ASSERT_TRUE(record.applyRedo());
        EXPECT_EQ(frameColourSet(framed->geometry, true).colour, 5);
        EXPECT_EQ(frameColourSet(line->geometry, false).colour, 5);
        ASSERT_TRUE(itemBlendData(blended, &now));
        EXPECT_EQ(int(now.colour), 5);
        EXPECT_EQ(paragraphColours(), (std::vector<int>{5, 3, 5}));
        EXPECT_EQ(formatColours(), (std::vector<int>{5, 5}));
    }
    documents.closeDocument(index);
}

// Needs no project, so it runs without the fixture. Kind 26 gives a data record, 29 and 30 give
// set records, and 38 gives neither of the two.
TEST(ColourUndoKinds, TheKindsMakeTheirRecords) {
    struct Case {
        int16_t kind;
        bool data, set;
    };
    for (const Case& c : {Case{26, true, false}, Case{29, false, true}, Case{30, false, true}, Case{38, false, false}}) {
        SCOPED_TRACE(c.kind);
        UndoRecord* r = makeColourUndoRecord(c.kind, 0);
        EXPECT_EQ(dynamic_cast<ColourDataRecord*>(r) != nullptr, c.data) << c.kind;
        EXPECT_EQ(dynamic_cast<ColourSetRecord*>(r) != nullptr, c.set) << c.kind;
        // The caller owns the record that the factory returns. Deleting a null pointer does
        // nothing, so no check is needed for a kind that yields none.
        delete r;
    }
    // The records of added colours belong to a document's commands: none without one.
    const DocumentIndex saved = currentDocumentIndex;
    // The same two kinds are asked for with no current document and then with index 0; an edit
    // record is expected just in the second case.
    for (const DocumentIndex index : {kNoDocument, DocumentIndex(0)}) {
        currentDocumentIndex = index;
        for (int16_t kind : {kColourNewKind, kColourDuplicateKind}) {
            UndoRecord* r = makeColourUndoRecord(kind, 0);
            EXPECT_EQ(dynamic_cast<ColourEditUndoRecord*>(r) != nullptr, index != kNoDocument) << kind;
            delete r;
        }
    }
    // The index is a global, so it is put back for whatever test runs next.
    currentDocumentIndex = saved;
}

}  // namespace
