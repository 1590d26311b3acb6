// Two open layouts and the scrap document, each a text box with a story on a spread of its
// own: the fixture of the cut, copy, paste and delete tests. The layouts' models hold their
// own resource lists, colours and text tables, so text that moves between them is mapped.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/tests/colour_test_support.h"
#include "document/current_document.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "items/stacking_order.h"
#include "items/item_stories.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "resources/colour_table_access.h"
#include "resources/resource_tables.h"
#include "text/editing/text_clipboard.h"
#include "text/editing/text_markers.h"
#include "text/stories/story.h"
#include "text/stories/story_operations.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/clipboard.h"
#include "undo/undo_history.h"
#include "undo/undo_kinds.h"
#include "undo/undo_stack.h"

// Starts the hook bus and the document table, opens two documents and makes the first one current,
// then lets tests build pages by hand and read the text back. addTextBox comes before the other
// text helpers, as they work on the story that it creates for the box. Text enters through type at
// the story's end and is read by textOf as raw characters or by shown with one sign for each
// marker. TearDown empties undo and the stories while the documents still exist, then stops the
// table and the hook bus.
class ClipboardFixture : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        savedStage_ = startupStage;
        startupStage = kStartupFinished;
        first = openLayout();
        second = openLayout();
        switchToDocumentIndex(first);
        AlertLogClear();
        ClipboardReset();
    }
    void TearDown() override {
        clearUndoAndHistory();
        resetUndo();
        undoSuspendCount = 0;
        clearRegisteredUndoKinds();
        // Tests put boxes into the scrap document too, so its stories are cleared with the others,
        // before stopDocumentTable takes the records away. A slot without a record, a model or
        // text tables is passed over.
        for (DocumentIndex index : {first, second, scrapDocumentIndex})
            if (DocumentRecord* r = documentTable().documentAtIndex(index))
                if (r->model && r->model->textAttributeTables) r->model->textAttributeTables->clearStories();
        stopDocumentTable();
        stopHookBus();
        startupStage = savedStage_;
        AlertLogClear();
        ClipboardReset();
        markerKinds() = {};
        // Pasted paragraph ends loaded their formats as the current one.
        clearCurrentParagraphFormat();
        ColourTest::TearDown();
    }

    static DocumentIndex openLayout() {
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord* record = table.documentAtIndex(index);
        record->documentId = table.assignDocumentId(index);
        initDocumentRecord(*record);
        return index;
    }
    static DocumentRecord& record(DocumentIndex index) { return *documentTable().documentAtIndex(index); }
    static TextAttributeTables* tablesOf(DocumentIndex index) { return record(index).model->textAttributeTables; }

    // A new spread of one page at the end of the document's spreads, holding a text box with a
    // story.
    TextBoxItem* addTextBox(DocumentIndex index, int32_t id) {
        DocumentRecord& r = record(index);
        auto* spread = new SpreadRecord(r.documentId);
        // The handle's size gives the count of spreads: with two pointers in it n is 2, the new
        // spread goes to index 2 and its first page is 3. That page number holds as long as each
        // spread has one page.
        const int32_t n = HandleSize(r.spreads) / int32_t(sizeof(ItemObject*));
        // A spread of one page each.
        setSpreadPages(*spread, 1, 0, 0x10000);
        spread->firstPageNumber = int16_t(n + 1);
        // The handle grows before the pointer is stored, and HandleAs is called afterwards because
        // resizing may move the block.
        HandleSetSize(r.spreads, (n + 1) * int32_t(sizeof(ItemObject*)));
        HandleAs<ItemObject*>(r.spreads)[n] = spread;
        r.settings.documentSpreadCount = int16_t(n + 1);
        auto* box = new TextBoxItem(r.documentId);
        registerItemId(box, r.documentId, id);
        spread->appendItem(box);
        // This is an EXPECT since gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns one.
        EXPECT_TRUE(tablesOf(index)->createStory(false, kReasonBoxChain, box, nullptr));
        return box;
    }
    // A picture box anchored in the box's text with the number: it stands before the box.
    PictureBoxItem* anchorPicture(TextBoxItem* box, int16_t number, int32_t id) {
        auto* picture = new PictureBoxItem;
        picture->documentId = box->documentId;
        registerItemId(picture, box->documentId, id);
        auto* spread = static_cast<SpreadRecord*>(spreadOfItem(box));
        // Directly before the box.
        ItemObject** link = &spread->firstItem;
        while (*link != box) link = &(*link)->next;
        picture->next = box;
        *link = picture;
        picture->spreadLink = spread;
        picture->anchorNumber = number;
        ++box->anchoredCount;
        // An anchor takes three positions, the number and two zeros: number 5 gives 5, 0, 0. The
        // view is given its length, as the zeros would otherwise end the text after the first
        // character.
        const char16_t run[3] = {char16_t(number), 0, 0};
        type(box, std::u16string_view(run, 3), kRunClassAnchoredItem);
        return picture;
    }
    static Story* story(const ItemObject* box) { return storyOfTextBox(box); }
    // Types text at the end of the box's story with a run class (0: plain).
    static void type(ItemObject* box, std::u16string_view text, uint32_t runClass = 0) {
        Story* s = story(box);
        // The class is set for this one insertion and put back to 0 below, so later text is plain
        // again. The other typing attributes, such as colour and font size, stay as the test left
        // them.
        s->typingAttributes().values16[3] = int32_t(runClass);
        s->insertText(s->characterCount(), int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        s->typingAttributes().values16[3] = 0;
    }
    static std::u16string textOf(ItemObject* box) {
        Story* s = story(box);
        std::u16string out(size_t(s->characterCount()), u'\0');
        if (!out.empty()) s->buffer()->copyText(0, s->characterCount(), reinterpret_cast<uint16_t*>(out.data()));
        return out;
    }
    // The text with special characters shown: '<' opening, '>' closing, '*' a point
    // marker, '@' an anchor (its three characters as one), payload as '~'.
    static std::string shown(ItemObject* box) {
        Story* s = story(box);
        std::string out;
        for (int32_t p = 0; p < s->characterCount();) {
            int32_t start;
            const uint32_t c = s->runClass(s->runAtPosition(p, &start, true));
            // The anchor class is compared whole before the special bits are looked at, and p then
            // steps over all three characters. A story of x, an anchor and y has 5 characters and
            // comes out as x@y.
            if (c == kRunClassAnchoredItem) {
                out += '@';
                p += 3;
                continue;
            }
            switch (c & kClassSpecialBits) {
            case kClassOpeningMarker: out += '<'; break;
            case kClassClosingMarker: out += '>'; break;
            case kClassObject: out += '*'; break;
            case 0: out += char(s->characterAt(p)); break;
            default: out += '~';
            }
            ++p;
        }
        return out;
    }
    static void select(ItemObject* box, int32_t start, int32_t end) {
        Story* s = story(box);
        s->textStore()->setSelection(s->buffer(), start, end, false);
    }

    DocumentIndex first = kNoDocument;
    DocumentIndex second = kNoDocument;

private:
    int16_t savedStage_ = 0;
};

// A paragraph style record of its own attributes that names no other resource.
inline ParagraphStyleRecord plainParagraphStyleRecord(const char* name) {
    ParagraphStyleRecord r{};
    setRecordName(r.header.name, name);
    r.hjSetId = -1;
    r.characterStyleId = kOwnCharacterAttributes;
    // The {} above leaves zeros, and 0 could be read as an id, so the fields that refer to
    // something get -1.
    r.character.colourId = r.firstRule.colourId = r.secondRule.colourId = -1;
    r.firstRule.dashId = r.secondRule.dashId = -1;
    return r;
}

// Resources of a layout by name.
struct Resources {
    ResourceTables* tables;
    ColourTable* colours;

    int32_t characterStyle(const char* name, int16_t colour = -1) {
        CharacterStyleRecord r{};
        setRecordName(r.header.name, name);
        r.character.colourId = colour;
        int32_t at = -1;
        EXPECT_EQ(tables->characterStyles.addResource(CharacterStyleResource(r), -1, &at), 0);
        // addResource reports an index, while formats refer to styles by id, so the id is looked
        // up and returned.
        return tables->characterStyles.resourceAtIndex(at)->id;
    }
    int32_t paragraphStyle(const char* name) {
        const ParagraphStyleRecord r = plainParagraphStyleRecord(name);
        int32_t at = -1;
        EXPECT_EQ(tables->paragraphStyles.addResource(ParagraphStyleResource(r), -1, &at), 0);
        return tables->paragraphStyles.resourceAtIndex(at)->id;
    }
    int16_t colour(const char* name, std::vector<uint16_t> rgb) {
        int16_t id = -1;
        colourListOf(colours)->addColourDefinition(modelColour(name, kRgbModel, rgb), &id);
        return id;
    }
    std::string characterStyleName(int32_t id) const { return nameIn(tables->characterStyles, id); }
    std::string paragraphStyleName(int32_t id) const { return nameIn(tables->paragraphStyles, id); }
    std::string colourName(int16_t id) const {
        char name[256] = {};
        // A colour whose name is not filled in comes out as its number, for instance #7, which
        // keeps a failed mapping readable in the test output.
        getColourInfo(colours, id, 0, sizeof name, name);
        return *name ? std::string(name) : "#" + std::to_string(id);
    }
    static std::string nameIn(const ResourceList& list, int32_t id) {
        // An id that the list does not hold gives ? instead of an access outside the list, so a
        // comparison of names fails plainly.
        const int32_t at = list.resourceIndexOfId(id);
        if (at < 0 || at >= list.end()) return "?";
        return list.resourceAtIndex(at)->name();
    }
};
