// The style-sheets dialog run headless with a document (new, edited, duplicated, deleted
// with a replacement and imported styles committed as one undo step of kind 32, undone and
// redone; nothing committed without a change; hook 38) and without one (the defaults
// stored into a scratch resource file).
#include "resources/ui/style_sheet_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/modified_state.h"
#include "fonts/tests/test_fonts.h"
#include "modules/hook_bus.h"
#include "resources/ui/character_style_dialog.h"
#include "resources/default_lists.h"
#include "resources/resource_tables.h"
#include "resources/style_text_services.h"
#include "resources/ui/tests/style_dialog_fixture.h"
#include "text/stories/format_records.h"
#include "text/tests/undo_document_scope.h"
#include "text/text_attribute_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"
#include "undo/undo_commands.h"

namespace {

// What the hook handler saw during its call. The counts start at -1, so that a handler that did
// not run differs from one that was given no records.
struct HookSeen {
    const ResourceList* characterStyles = nullptr;
    int32_t characterStylesAtCall = -1;
    int32_t calls = 0;
    int32_t paragraphs = -1, characters = -1;
    uint32_t paragraphRef = 0, characterRef = 0;
};
// The handler is a free function, so its findings go into a global, which the fixture's SetUp
// resets.
HookSeen gHook;

// Measures the handles during the call, because they are gone once the hook has returned. The
// references are kept so that the test can check exactly that. The number of styles is the
// handle's size divided by the size of one record.
int32_t seeStyleSheets(void* block, void*) {
    const auto* b = static_cast<const StyleSheetsHookBlock*>(block);
    ++gHook.calls;
    // Set by a test that wants to know how far the document's list had changed when the hook was
    // called.
    if (gHook.characterStyles) gHook.characterStylesAtCall = gHook.characterStyles->count();
    gHook.paragraphRef = b->paragraphRecords;
    gHook.characterRef = b->characterRecords;
    gHook.paragraphs = HandleSize(Handle::fromRef(b->paragraphRecords)) / kParagraphStyleRecordSize;
    gHook.characters = HandleSize(Handle::fromRef(b->characterRecords)) / kCharacterStyleRecordSize;
    return 0;
}

// Joins the names in list order, so one string comparison covers the number, order and names of
// the styles. The closing semicolon marks the end of a name: a search for "Alpha 1;" does not
// match "Alpha 10;".
template <class List>
std::string namesOf(const List& list) {
    std::string out;
    for (int32_t i = 0; i < list.count(); ++i) out += list.resourceAtIndex(i)->name() + ";";
    return out;
}

// Opens a document with a character style Alpha, the paragraph styles Body and Gone, and a list
// definition Steps whose first entry uses Gone. Deleting Gone in the dialog therefore has a
// reference to move.
class StyleSheetDialogTest : public StyleDialogTest {
protected:
    void SetUp() override {
        StyleDialogTest::SetUp();
        gHook = {};
        document_ = scope_.open();
        ASSERT_NE(document_, nullptr);
        tables_ = document_->model->resourceTables;
        ASSERT_NE(tables_, nullptr);
        alpha_ = addTo(tables_->characterStyles, "Alpha", 10);
        addTo(tables_->paragraphStyles, "Body", 100);
        gone_ = addTo(tables_->paragraphStyles, "Gone", 120);
        body_ = tables_->paragraphStyles.resourceAtIndex(tables_->paragraphStyles.findResourceByName("Body"))->id;
        ListDefinitionRecord list{};
        setRecordName(list.name, "Steps");
        list.entries[0].styleId = gone_;
        list.entries[0].styleKind = kListEntryParagraphStyle;
        // Ends the entries after the first one.
        list.entries[1].styleId = kListEntriesEnd;
        tables_->listDefinitions.addRawRecord(&list, -1, nullptr);
        // Done last, after the styles are added, so that a modified state seen later comes from
        // the dialog.
        setDocumentModifiedState(*document_, 0);
    }
    void TearDown() override {
        scope_.close();
        StyleDialogTest::TearDown();
    }
    // The list takes raw bytes, so the record type has to be chosen from the list's kind. The size
    // becomes the font size of a character style or the first measure of a paragraph style. The
    // record carries no id; the one returned is read back from the list after adding.
    static int32_t addTo(ResourceList& list, const char* name, int32_t size) {
        int32_t at = -1;
        if (list.kind() == static_cast<int32_t>(ResourceKind::characterStyles)) {
            CharacterStyleRecord r{};
            setRecordName(r.header.name, name);
            r.header.styleFlags = kStyleFlagCharacterStyle;
            r.character.fontSize = size;
            list.addRawRecord(&r, -1, &at);
        } else {
            ParagraphStyleRecord r{};
            setRecordName(r.header.name, name);
            r.characterStyleId = kOwnCharacterAttributes;
            r.measures118[0] = size;
            list.addRawRecord(&r, -1, &at);
        }
        return list.resourceAtIndex(at)->id;
    }
    // Finds the list by name on each call, so the answer also holds after an undo or redo has
    // changed the tables.
    int32_t listStyle() const {
        const auto* steps = static_cast<const ListDefinitionResource*>(
            tables_->listDefinitions.resourceAtIndex(tables_->listDefinitions.findResourceByName("Steps")));
        const int32_t id = steps->record.entries[0].styleId;
        return id;
    }
    FormatRecords& formats() const { return document_->model->textAttributeTables->formatRecords(); }
    int32_t formatStyle(int32_t index) const {
        const int32_t id = formats().paragraphRecord(index).styleId;
        return id;
    }
    // Looks Alpha up by id, so its place in the list does not matter.
    int32_t alphaSize() const {
        const ResourceList& list = tables_->characterStyles;
        const int32_t size = static_cast<const CharacterStyleResource*>(list.resourceAtIndex(list.findResourceById(alpha_)))
                                 ->record.character.fontSize;
        return size;
    }
    // Runs one character style dialog to its OK button. The style is prepared in the state and the
    // answer pushed before the dialog is built and run. Action 0 with an empty name starts a new
    // style. A failed assertion here ends this helper but not the test that called it.
    void runCharacterDialog(int32_t action, const char* name, std::function<void()> actions) {
        prepareCharacterStyle(state, action, name, 0);
        answer(kCharacterStyleDialogId, std::move(actions));
        CharacterStyleDialog dialog(state, 0);
        ASSERT_EQ(DlgRunModal(&dialog), 1);
    }

    UndoDocumentScope scope_;
    DocumentRecord* document_ = nullptr;
    ResourceTables* tables_ = nullptr;
    int32_t alpha_ = 0, body_ = 0, gone_ = 0;
};

// Meant for scripted actions, which run while the character dialog is the current one. The cast is
// unchecked, so another dialog must not be current.
CharacterStyleDialog& currentCharacterDialog() {
    return *static_cast<CharacterStyleDialog*>(DlgGetCurrentRecord()->main());
}

TEST_F(StyleSheetDialogTest, AScriptedEditIsOneUndoStepThatUndoAndRedoRestore) {
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookStyleSheetsConfirmed, seeStyleSheets, kHookModeInTurn,
                                  kHookPriorityProgram, nullptr, nullptr),
              0);
    // Text in the style that goes.
    ParagraphFormatRecord text{};
    // A paragraph format that uses Gone stands for the text; its index is kept to see which style
    // it refers to after each step.
    text.styleId = gone_;
    const int32_t format = formats().findOrAddParagraphFormat(text, Handle());
    ASSERT_GE(format, 0);
    gHook.characterStyles = &tables_->characterStyles;
    const std::string charactersBefore = namesOf(tables_->characterStyles);
    const std::string paragraphsBefore = namesOf(tables_->paragraphStyles);
    // Opening fills the sessions from the document's lists. The edits below work on the sessions,
    // and the document's tables stay as they are until the confirmation.
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogOpening), 0);
    EXPECT_EQ(state.sessions.characterSession.count(), tables_->characterStyles.count());

    runCharacterDialog(0, "", [] { DlgTypeText(kCharacterPaneNameItem, "Fresh"); });
    // Changes the dialog's record directly instead of typing into an item; OK then takes it over
    // into the session.
    runCharacterDialog(kPrepareEdit, "Alpha", [] { currentCharacterDialog().record.character.fontSize = 14; });
    runCharacterDialog(kPrepareDuplicate, "Alpha", [] {});
    // Gone goes, and Body takes its place.
    ParagraphStyleEditSession& paragraphs = state.sessions.paragraphSession;
    // Body has to take over from Gone while Gone is still in the session, so the removal comes
    // last. Indexes are looked up by id each time, because they shift when entries go.
    paragraphs.markEntry(paragraphs.indexOfId(gone_));
    paragraphs.mergeMarkedInto(paragraphs.indexOfId(body_));
    paragraphs.clearMarked();
    paragraphs.removeEntryAt(paragraphs.indexOfId(gone_));
    // A list of its own, outside the document, plays the source of the import. The character list
    // handed over is empty, so one paragraph style is all that comes in.
    ParagraphStyleList other;
    addTo(other, "Imported", 90);
    importStyleSheets(state.sessions, other, CharacterStyleList());

    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogConfirmed), 0);
    EXPECT_EQ(gHook.calls, 1);
    // The 2 is Alpha and one style the document had already. Fresh and Alpha 1 are in the session
    // by now but not yet in the document's list.
    EXPECT_EQ(gHook.characterStylesAtCall, 2) << "the hook comes before anything is applied";
    // The hook's handles hold the edited sessions, not the document's older lists.
    EXPECT_EQ(gHook.characters, state.sessions.characterSession.count());
    EXPECT_EQ(gHook.paragraphs, state.sessions.paragraphSession.count());
    EXPECT_FALSE(HandleIsValid(Handle::fromRef(gHook.paragraphRef))) << "the hook's handles are gone after it";
    EXPECT_FALSE(HandleIsValid(Handle::fromRef(gHook.characterRef)));
    // The kind is set back once the step has been recorded.
    EXPECT_EQ(styleEditUndoKind, 0);
    // Closing empties the sessions, so it comes after the confirmation that reads them.
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogClosing), 0);
    EXPECT_EQ(state.sessions.characterSession.count(), 0);

    const std::string charactersAfter = namesOf(tables_->characterStyles);
    const std::string paragraphsAfter = namesOf(tables_->paragraphStyles);
    EXPECT_NE(charactersAfter.find("Fresh;"), std::string::npos);
    // The duplicate was confirmed without typing a name, so it has the one made from the
    // original's.
    EXPECT_NE(charactersAfter.find("Alpha 1;"), std::string::npos) << charactersAfter;
    EXPECT_EQ(paragraphsAfter.find("Gone;"), std::string::npos);
    EXPECT_NE(paragraphsAfter.find("Imported;"), std::string::npos);
    EXPECT_EQ(alphaSize(), 14);
    EXPECT_EQ(listStyle(), body_) << "the list follows the replaced style";
    EXPECT_EQ(formatStyle(format), body_) << "and so does the text";
    EXPECT_EQ(documentModifiedState(*document_), kStateEdited);

    LinkedUndoHistory& history = scope_.history();
    // Both style lists, the list definition and the text format changed, yet they share a single
    // step.
    ASSERT_EQ(history.undoStepCount(), 1);
    EXPECT_EQ(history.topEntry(false)->undoKind(), kStyleEditUndoKind);

    // The second round shows that a redo leaves a state that can be undone and redone again with
    // the same result.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undoCommand(1);
        EXPECT_EQ(namesOf(tables_->characterStyles), charactersBefore);
        EXPECT_EQ(namesOf(tables_->paragraphStyles), paragraphsBefore);
        EXPECT_EQ(alphaSize(), 10);
        // Undo has to bring back the references as well as the style, or Steps and the text would
        // still point to Body.
        EXPECT_EQ(listStyle(), gone_);
        EXPECT_EQ(formatStyle(format), gone_);
        redoCommand();
        EXPECT_EQ(namesOf(tables_->characterStyles), charactersAfter);
        EXPECT_EQ(namesOf(tables_->paragraphStyles), paragraphsAfter);
        EXPECT_EQ(alphaSize(), 14);
        EXPECT_EQ(listStyle(), body_);
        EXPECT_EQ(formatStyle(format), body_);
    }
}

// The dialog for Alpha is opened and left with OK, but nothing in it is changed. Confirming must
// then add no undo step and leave the modified state at the 0 set by the fixture.
TEST_F(StyleSheetDialogTest, ConfirmingWithoutAChangeLeavesNoStep) {
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogOpening), 0);
    runCharacterDialog(kPrepareEdit, "Alpha", [] {});
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogConfirmed), 0);
    styleSheetDialogEvent(state, kStyleSheetDialogClosing);
    EXPECT_EQ(scope_.history().undoStepCount(), 0);
    EXPECT_EQ(documentModifiedState(*document_), 0);
    EXPECT_EQ(styleEditUndoKind, 0);
}

TEST_F(StyleSheetDialogTest, AnUnknownEventReportsTheErrorPair) {
    // The event is none of the known ones, so the last error set here comes back as the result.
    setLastError(7);
    EXPECT_EQ(styleSheetDialogEvent(state, 0x1234), 7);
}

TEST_F(StyleSheetDialogTest, DeletedStylesOfListDefinitionsGoToTheirReplacementOrToNothing) {
    ListDefinitionList lists;
    ListDefinitionRecord r{};
    setRecordName(r.name, "L");
    const int32_t ids[] = {21, 22, 23, 24};
    for (int32_t i = 0; i < 4; ++i) {
        r.entries[i].styleId = ids[i];
        // The first three entries refer to paragraph styles and the fourth to a character style.
        r.entries[i].styleKind = i == 3 ? kListEntryCharacterStyle : kListEntryParagraphStyle;
    }
    lists.addRawRecord(&r, -1, nullptr);
    // 21 goes for 30, 22 for nothing, 23 stays; the character style 24 is not touched.
    for (auto [name, id] : {std::pair{"a", 21}, {"b", 22}, {"c", 23}, {"d", 30}}) {
        ParagraphStyleResource style;
        setRecordName(style.record.header.name, name);
        style.id = id;
        state.sessions.paragraphSession.pool.reserve(static_cast<uint32_t>(id));
        state.sessions.paragraphSession.addEntry(state.sessions.paragraphSession.makeEntry(style));
    }
    ParagraphStyleEditSession& s = state.sessions.paragraphSession;
    // Index 3 is the style 30, which now stands in for 21. This comes before the removals, which
    // would move it to a lower index.
    s.entryAt(3)->addReplacedId(21);
    // The first removal takes 21, after which 22 has moved up to index 0 and goes with the second.
    s.removeEntryAt(0);
    s.removeEntryAt(0);
    updateListStyleReferences(state.sessions, lists, false);  // no deleted character style: nothing
    updateListStyleReferences(state.sessions, lists, true);
    const ListDefinitionRecord& out = static_cast<const ListDefinitionResource*>(lists.resourceAtIndex(0))->record;
    std::vector<int32_t> got;
    for (int32_t i = 0; i < 4; ++i) got.push_back(+out.entries[i].styleId);
    // Entry by entry: 21 becomes its replacement 30, 22 has none and becomes 0, 23 is still in the
    // session, and 24 is passed over because of its kind.
    EXPECT_EQ(got, (std::vector<int32_t>{30, 0, 23, 24}));
}

// Without a document the defaults of the current resource file are edited.
class DefaultStyleSheetsTest : public StyleDialogTest {
protected:
    void SetUp() override {
        StyleDialogTest::SetUp();
        // Kept before the scratch file is opened, so that TearDown can go back to the file that
        // was current.
        saved_ = ResourceCurrentFile();
        ResourceCreateFile(0, folder_.folder(), "defaults");
        file_ = ResourceOpenFile(0, folder_.folder(), "defaults", kFilePermissionReadWrite);
        ASSERT_GT(file_, 0);
        CharacterStyleList characters;
        CharacterStyleRecord c{};
        setRecordName(c.header.name, "Plain");
        // Font 3 here and font 5 in the paragraph styles differ, so the two font tables written
        // later can be told apart.
        c.character.fontNumber = 3;
        characters.addRawRecord(&c, -1, nullptr);
        storeListAsDefault(characters, kResourceCharacterStyles);
        ParagraphStyleList paragraphs;
        ParagraphStyleRecord p{};
        setRecordName(p.header.name, "Text");
        p.character.fontNumber = 5;
        int32_t at = -1;
        paragraphs.addRawRecord(&p, -1, &at);
        text_ = paragraphs.resourceAtIndex(at)->id;
        // The same record is added again under a new name, so Old differs from Text in its name
        // and id but has the same font.
        setRecordName(p.header.name, "Old");
        paragraphs.addRawRecord(&p, -1, &at);
        old_ = paragraphs.resourceAtIndex(at)->id;
        storeListAsDefault(paragraphs, kResourceParagraphStyles);
        ListDefinitionList lists;
        ListDefinitionRecord l{};
        setRecordName(l.name, "Numbers");
        // The list starts out with Old, the style that the first test replaces with Text.
        l.entries[0].styleId = old_;
        l.entries[0].styleKind = kListEntryParagraphStyle;
        lists.addRawRecord(&l, -1, nullptr);
        storeListAsDefault(lists, kResourceLists);
    }
    void TearDown() override {
        // The number is still -1 if the setup ended before the file was opened, and then there is
        // nothing to close.
        if (file_ > 0) ResourceCloseFile(file_);
        ResourceUseFile(saved_);
        StyleDialogTest::TearDown();
    }
    // Looks in the current resource file alone, so a resource of the same type and id in another
    // open file cannot pass for the stored one.
    static Handle stored(FourCharCode type, int16_t id) { return ResourceGet1(type, id); }

    TempFolder folder_;
    // The installed fonts whose names the font tables carry.
    TempFolder fontFolder_;
    // Built from the folder declared above it, so the order of the two members matters: the folder
    // exists first and goes last.
    TestFontService fonts_{fontFolder_};
    int16_t file_ = -1, saved_ = -1;
    int32_t text_ = 0, old_ = 0;
};

TEST_F(DefaultStyleSheetsTest, ConfirmingWritesTheStyleListsTheirListsAndFontTables) {
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogOpening), 0);
    ASSERT_EQ(state.sessions.characterSession.count(), 1);
    ASSERT_EQ(state.sessions.paragraphSession.count(), 2);
    // Written out rather than through a helper, as this fixture has none: prepare the state, push
    // the answer, then build and run the dialog.
    prepareCharacterStyle(state, 0, "", 0);
    answer(kCharacterStyleDialogId, [] { DlgTypeText(kCharacterPaneNameItem, "Loud"); });
    CharacterStyleDialog dialog(state, 0);
    ASSERT_EQ(DlgRunModal(&dialog), 1);
    ParagraphStyleEditSession& paragraphs = state.sessions.paragraphSession;
    // Text takes over from Old before Old is removed, as the entry in Numbers has to find its
    // replacement.
    paragraphs.markEntry(paragraphs.indexOfId(old_));
    paragraphs.mergeMarkedInto(paragraphs.indexOfId(text_));
    paragraphs.removeEntryAt(paragraphs.indexOfId(old_));
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogConfirmed), 0);
    styleSheetDialogEvent(state, kStyleSheetDialogClosing);

    // The lists are loaded anew from the resources, so the checks see what was written and not
    // what the sessions held.
    CharacterStyleList characters;
    ASSERT_EQ(loadResourceList(characters, kResourceCharacterStyles, kDefaultListResourceId), 0);
    EXPECT_EQ(namesOf(characters), "Plain;Loud;");
    ParagraphStyleList paragraphList;
    ASSERT_EQ(loadResourceList(paragraphList, kResourceParagraphStyles, kDefaultListResourceId), 0);
    EXPECT_EQ(namesOf(paragraphList), "Text;");
    ListDefinitionList lists;
    ASSERT_EQ(loadResourceList(lists, kResourceLists, kDefaultListResourceId), 0);
    const int32_t listed = static_cast<ListDefinitionResource*>(lists.resourceAtIndex(0))->record.entries[0].styleId;
    // The entry named Old before; it must follow the replacement in the defaults just as it does
    // in a document.
    EXPECT_EQ(listed, text_);
    // One font each: the character styles', then the paragraph styles' own, each with
    // the installed font's name.
    for (auto [id, font] : {std::pair<int16_t, int16_t>{1, 3}, {2, 5}}) {
        Handle fonts = stored(fourCC("FHDL"), id);
        ASSERT_TRUE(fonts) << id;
        ASSERT_GE(HandleSize(fonts), 4);
        // The table begins with two 16-bit numbers, the count of fonts and the number of the first
        // font. Its name is read from byte 6 on.
        int16_t head[2];
        std::memcpy(head, *fonts, sizeof head);
        EXPECT_EQ(head[0], 1) << id;
        EXPECT_EQ(head[1], font) << id;
        char installed[256];
        ASSERT_TRUE(fontService().fontName(font, installed)) << font;
        const std::string name(reinterpret_cast<const char*>(*fonts) + 6,
                               strnlen(reinterpret_cast<const char*>(*fonts) + 6, static_cast<size_t>(HandleSize(fonts) - 6)));
        EXPECT_FALSE(name.empty()) << id;
        EXPECT_EQ(name, installed) << id;
        ResourceRelease(fonts);
    }
}

// A font number that names no installed font, or no font service at all, gives no name.
TEST(StyleFontNames, OnlyInstalledFontsHaveNames) {
    // Declared outside the block, so the folder outlives the service that uses it.
    TempFolder folder;
    {
        TestFontService service(folder);
        char installed[256];
        // Asks the service for a font it really has, so the test does not depend on a fixed
        // number.
        const int16_t font = fontService().ResolveDefaultObject();
        ASSERT_TRUE(fontService().fontName(font, installed));
        EXPECT_EQ(fontNameOfNumber(font), installed);
        // The largest number and a negative one stand for fonts that are not installed; both give
        // an empty name.
        EXPECT_EQ(fontNameOfNumber(INT16_MAX), "");
        EXPECT_EQ(fontNameOfNumber(-1), "");
    }
    // The service went out of scope with the block, so there is nobody to ask, and the result is
    // again an empty name.
    EXPECT_EQ(fontNameOfNumber(3), "") << "no font service";
}

// Plain is the only character style, so removing it leaves that session empty. The paragraph
// styles are still there with their font 5, yet their table is emptied too.
TEST_F(DefaultStyleSheetsTest, WithoutCharacterStylesBothFontTablesAreEmptied) {
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogOpening), 0);
    state.sessions.characterSession.removeEntryAt(0);
    ASSERT_EQ(styleSheetDialogEvent(state, kStyleSheetDialogConfirmed), 0);
    for (int16_t id : {1, 2}) {
        Handle fonts = stored(fourCC("FHDL"), id);
        // The resources must still exist: emptied means a handle of size 0, not a missing
        // resource.
        ASSERT_TRUE(fonts) << id;
        EXPECT_EQ(HandleSize(fonts), 0);
        ResourceRelease(fonts);
    }
    CharacterStyleList characters;
    loadResourceList(characters, kResourceCharacterStyles, kDefaultListResourceId);
    EXPECT_EQ(characters.count(), 0);
}

}  // namespace
