// A project of one layout with a spread, text boxes that show stories of their own, and a
// picture box, for the tests of shared items; undo is recorded into the project's history.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_file_io.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_codec.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/project_test_support.h"
#include "document/tests/story_fixtures.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "text/stories/story_operations.h"
#include "items/picture_content.h"
#include "modules/app_preferences.h"
#include "shared/shared_content_file.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "text/stories/box_stories.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

// A zeroed preference record in place of the program's while it lives.
class ScopedFreshPreferences {
public:
    ScopedFreshPreferences() : saved_(appPreferences()), record_(HandleNewClear(kAppPreferencesSize)) {
        setAppPreferences(record_);
    }
    ~ScopedFreshPreferences() {
        setAppPreferences(saved_);
        HandleDispose(record_);
    }
    ScopedFreshPreferences(const ScopedFreshPreferences&) = delete;
    ScopedFreshPreferences& operator=(const ScopedFreshPreferences&) = delete;
    Handle record() const { return record_; }

private:
    Handle saved_;
    Handle record_;
};

class SharedContentTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        project_ = newProject("Garden");
        index_ = addLayout(project_, "Beds");
        giveSpreads(layout(), {}, {1});
        switchToDocumentIndex(index_);
    }
    void TearDown() override {
        clearUndoAndHistory();
        resetUndo();
        if (project_) projectRegistry->closeProject(project_);
        // A redo composes what it changed: the paragraph format it loaded goes too.
        clearCurrentParagraphFormat();
        ProjectTest::TearDown();
    }

    DocumentRecord& layout() { return record(index_); }
    SharedContentManager& manager() { return *project_->projectSharedContent(); }
    TextAttributeTables& tables() { return *layout().model->textAttributeTables; }
    SpreadRecord& spread() { return *HandleAs<SpreadRecord*>(layout().spreads)[0]; }
    UndoHistory& history() { return *currentUndoHistory(); }

    // A page item of the kind on the layout's first spread, under the id.
    ItemObject* put(uint8_t kind, int32_t id) { return putIn(layout(), kind, id); }
    static ItemObject* putIn(DocumentRecord& into, uint8_t kind, int32_t id) {
        ItemObject* item = newItemOfKind(kind);
        item->documentId = into.documentId;
        item->shapeCode = 5;
        const int32_t outline[5] = {id << 16, 0, (id + 1) << 16, 1 << 16, 0};
        std::copy_n(outline, 5, item->outline);
        registerItemId(item, into.documentId, id);
        HandleAs<SpreadRecord*>(into.spreads)[0]->appendItem(item);
        return item;
    }
    // A text box showing a story of its own with the text.
    ItemObject* textBox(int32_t id, std::u16string_view text) {
        ItemObject* box = put(kItemTextBox, id);
        StoryRef story = tables().createStory(false, kReasonBoxChain, box, nullptr);
        appendStoryText(storyOf(story), text);
        return box;
    }
    // A text box whose story holds "ab", "cd" and "ef" as three paragraphs in 12, 20 and
    // 12 points, the paragraphs marked 7, 8 and 9.
    ItemObject* formattedTextBox(int32_t id) {
        ItemObject* box = textBox(id, u"");
        appendSizedText(shown(box), {{12, u"ab\r"}, {20, u"cd\r"}, {12, u"ef"}});
        markParagraphs(shown(box), {7, 8, 9});
        return box;
    }
    static Story* shown(ItemObject* box) { return storyOf(storyRefOfTextBox(box)); }
    static std::u16string textOf(const Story* story) {
        std::u16string out(static_cast<size_t>(story->characterCount()), u' ');
        if (!out.empty()) story->copyCharacters(0, story->characterCount(), reinterpret_cast<uint16_t*>(out.data()));
        return out;
    }

    // The layout as the source of the block's references.
    LayoutSharedSource source() { return LayoutSharedSource(layout()); }
    // A stored box of kind 0 over the member item, its page items marked with the set.
    SharedBoxItem* addPlainBox(ItemObject* member, int32_t set, const char* name) {
        LayoutSharedSource src = source();
        SharedNoContentBoxItem item(&src, member, set, false, name);
        return static_cast<SharedBoxItem*>(manager().addItem(&item));
    }

    // Writes the layout in a layout file of the letter and byte order, with the project's
    // shared parts, and reads it into the first layout of a new project; answers that
    // layout's index (the project is its record's). The parts written are appended to
    // parts when given.
    DocumentIndex writeAndReadLayout(uint8_t letter, ByteOrderWord order,
                                     std::vector<std::pair<int16_t, int32_t>>* parts = nullptr) {
        return writeAndReadLayoutOf(*project_, layout(), letter, order, parts);
    }
    // The same for another project's layout.
    DocumentIndex writeAndReadLayoutOf(ProjectObject& project, DocumentRecord& written, uint8_t letter,
                                       ByteOrderWord order, std::vector<std::pair<int16_t, int32_t>>* parts = nullptr) {
        HandleGuard image(HandleNew(0));
        {
            BlockDocumentFile file(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
            DocumentCodec codec(&file, &project, &written, letter, 0, false);
            DocumentWriteOptions options;
            writeSharedContentParts(codec, project, options.extraParts);
            if (parts) *parts = options.extraParts;
            writeLayoutFile(written, file, letter, options);
        }
        ProjectObject* other = newProject("Read");
        const DocumentIndex readIndex = addLayout(other, "Beds");
        BlockDocumentFile file(nullptr, image.h, order != kLittleEndianOrder, newFormatHandler(letter), 2, order);
        readLayoutFile(record(readIndex), file, letter);
        return readIndex;
    }

    ScopedStartupFinished started_;
    ProjectObject* project_ = nullptr;
    DocumentIndex index_ = -1;
};
