// Sharing whole boxes from a description: each kind of box made with its member item (a
// hidden copy on no spread), its attribute sets and its content item; the share and a page
// item leaving the box undone and redone with the uses counted after each step; and a
// project with a box of each kind saved and read back.
#include "shared/shared_item_making.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shared/shared_content_file.h"

#include "attributes/attribute_dispatcher.h"
#include "fileformat/tests/program_resources.h"
#include "document/layout_view.h"
#include "items/current_item.h"
#include "modules/hook_bus.h"
#include "items/item_paste.h"
#include "items/item_registry.h"
#include "pictures/picture_registry.h"
#include "shared/shared_box_sets.h"
#include "shared/shared_kind_registry.h"
#include "shared/shared_module_entries.h"
#include "shared/shared_picture_contents.h"
#include "shared/sharing_operations.h"
#include "shared/tests/shared_fixture.h"
#include "shared/shared_content_tests.h"
#include "pictures/usage/picture_usage_list.h"
#include "undo/item_replace_records.h"
#include "toolbox/object_refs.h"
#include "undo/undo_entries.h"

namespace {

class SharedBoxSharingTest : public SharedContentTest {
protected:
    AttributeDispatcher& records() { return *dispatcherOfItem(SetFamily::record, spread().firstItem); }
    // The page item of the kind to share (a text box with text, a picture box with a
    // picture content of the layout's registry).
    ItemObject* pageItemOf(int32_t kind, int32_t id) {
        if (kind == kSharedTextBoxKind) return textBox(id, u"Opening hours");
        ItemObject* item = put(kind == kSharedPictureBoxKind ? kItemPictureBox : kItemPlain, id);
        if (kind == kSharedPictureBoxKind) layout().model->pictureRegistry->createContent(kReasonDocumentBox, item, nullptr);
        return item;
    }
    static SharedItemDescription boxOf(int32_t kind, ItemObject* item, uint32_t subkind) {
        SharedItemDescription d;
        d.kind = kind;
        d.object = ObjectRefOf(item);
        d.subkind = subkind;
        return d;
    }
    // Shares the description as the share dialog does, in one undo action.
    SharedBoxItem* share(const SharedItemDescription& d) {
        SharedContentItem* stored = nullptr;
        breakUndoMerge(1);
        beginUndoAction(43, 0);
        const int32_t code = shareItem(&manager(), d, nullptr, true, &stored);
        endUndoAction();
        EXPECT_EQ(code, 0);
        return dynamic_cast<SharedBoxItem*>(stored);
    }
    int32_t setUses(int32_t set) { return set < 0 ? -1 : records().useCount(uint32_t(set)); }
    // Saves the layout in either byte order and reads each back into a project of its own,
    // whose manager the check sees (the project is closed after).
    template <class Check>
    void eachReopen(Check check) {
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(int(order));
            DocumentIndex readIndex = -1;
            ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', order));
            ProjectObject* project = record(readIndex).project;
            check(*project->projectSharedContent());
            projectRegistry->closeProject(project);
        }
    }
};

struct KindCase {
    int32_t kind;
    uint32_t subkind;
    int32_t contentKind;  // of the linked content item, -1 none
    const char* why;
};
const KindCase kKinds[] = {
    {kSharedNoContentBoxKind, 0, -1, "a plain box"},
    {kSharedPictureBoxKind, 0, -1, "a picture box alone"},
    {kSharedPictureBoxKind, 1, kSharedPictureKind, "a picture box with its picture"},
    {kSharedPictureBoxKind, 2, kSharedPictureContentKind, "a picture box with its picture content"},
    {kSharedTextBoxKind, 0, -1, "a text box alone"},
    {kSharedTextBoxKind, 1, kSharedTextKind, "a text box with its text"},
    {kSharedTextBoxKind, 2, kSharedStoryKind, "a text box with its story"},
};

// shareItem makes a box of every kind: the member item is a copy that lies on no spread
// and is found by its id, the page item shared is the box's first page item through a set
// derived for it, and the stored box holds the member's use of the set.
TEST_F(SharedBoxSharingTest, EachKindOfBoxIsSharedWithAHiddenMemberItem) {
    ScopedProgramResources resources;
    sharedKindRegistry().refreshAllKindNames();
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.why);
        ItemObject* page = pageItemOf(c.kind, 40);
        SharedBoxItem* box = share(boxOf(c.kind, page, c.subkind));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(sharedKindOf(*box), c.kind);
        ItemObject* member = box->memberItem();
        ASSERT_NE(member, nullptr);
        EXPECT_NE(member, page);
        EXPECT_EQ(member->kind, page->kind);
        EXPECT_EQ(member->spreadLink, nullptr) << "on no spread";
        EXPECT_EQ(itemById(layout().documentId, member->itemId), member);
        EXPECT_EQ(boxMemberItemsOf(layout()).back(), member);
        for (ItemObject* item = spread().firstItem; item; item = item->next) EXPECT_NE(item, member);
        EXPECT_EQ(box->users(), std::vector<ItemObject*>{page});
        EXPECT_TRUE(box->uses(page));
        EXPECT_EQ(box->memberFlag, 1);
        EXPECT_EQ(setUses(box->attributeSet), 2) << "the page item's and the box's in place of its member";
        EXPECT_EQ(handlerSetMark(SetFamily::record, member, uint32_t(box->attributeSet)), -1);
        if (auto* text = dynamic_cast<SharedTextBoxItem*>(box)) {
            EXPECT_EQ(text->textMemberFlag, 1);
            EXPECT_EQ(sharedBoxSetOf(SetFamily::textBox, page), text->textAttributeSet);
        }
        SharedItemDescription d;
        box->describe(d);
        EXPECT_EQ(d.subkind, c.subkind);
        if (c.contentKind < 0) {
            EXPECT_EQ(box->contentItem(), nullptr);
            EXPECT_EQ(manager().items().size(), 1u);
        } else {
            ASSERT_NE(box->contentItem(), nullptr);
            EXPECT_EQ(sharedKindOf(*box->contentItem()), c.contentKind);
            EXPECT_TRUE(manager().holds(box->contentItem()));
            EXPECT_TRUE(box->contentShared());
            EXPECT_EQ(manager().items().size(), 2u);
            EXPECT_NE(box->contentItem()->name.view(), box->name.view()) << "each named for its own kind";
            EXPECT_FALSE(box->contentItem()->name.view().empty());
        }
        clearUndoAndHistory();
        manager().removeItem(box);
        clearUndoAndHistory();
        EXPECT_TRUE(manager().items().empty());
    }
}

// The share is one step: undone, the project holds no box and the page item left the set;
// redone, the same box comes back with its page item; and a page item that leaves the box
// (its own look kept) comes back to it on undo.
TEST_F(SharedBoxSharingTest, ShareAndUnshareAreUndoneAndRedoneWithTheUsesCounted) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.why);
        ItemObject* page = pageItemOf(c.kind, 40);
        SharedBoxItem* box = share(boxOf(c.kind, page, c.subkind));
        ASSERT_NE(box, nullptr);
        const int32_t set = box->attributeSet;
        const size_t stored = manager().items().size();
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_TRUE(manager().items().empty());
        EXPECT_FALSE(box->uses(page) && manager().holds(box));
        EXPECT_EQ(handlerSetMark(SetFamily::record, page, uint32_t(set)), -1) << "the page item left the box";
        ASSERT_TRUE(history().redoSteps(1));
        ASSERT_TRUE(manager().holds(box));
        EXPECT_EQ(manager().items().size(), stored);
        EXPECT_EQ(manager().useCount(box), 1);
        EXPECT_TRUE(box->uses(page));
        EXPECT_EQ(setUses(set), 2);

        // A second page item joins, then leaves again through the add-on entry.
        ItemObject* other = pageItemOf(c.kind, 41);
        ASSERT_EQ(box->shareWith(other), 0);
        EXPECT_EQ(setUses(set), 3);
        breakUndoMerge(1);
        ASSERT_EQ(apiUnshareItem(other, 0), 0);
        EXPECT_FALSE(box->uses(other));
        EXPECT_EQ(setUses(set), 2);
        EXPECT_EQ(box->users(), std::vector<ItemObject*>{page});
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_TRUE(box->uses(other));
        EXPECT_EQ(setUses(set), 3);
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_FALSE(box->uses(other));
        EXPECT_EQ(setUses(set), 2);
        EXPECT_EQ(manager().useCount(box), 1);
        clearUndoAndHistory();
        manager().removeItem(box);
        clearUndoAndHistory();
    }
}

// Subkind 3 (which no description the entries take asks for) makes the box's content
// item detached: a story item for a text box, a picture content item for a picture box.
TEST_F(SharedBoxSharingTest, SubkindThreeMakesADetachedContentItem) {
    struct Case { int32_t kind; int32_t contentKind; const char* why; };
    const Case cases[] = {
        {kSharedTextBoxKind, kSharedStoryKind, "a text box"},
        {kSharedPictureBoxKind, kSharedPictureContentKind, "a picture box"},
    };
    int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<SharedContentItem> made =
            createSharedItem(boxOf(c.kind, pageItemOf(c.kind, id++), 3), manager(), 0, "Detached");
        auto* box = dynamic_cast<SharedBoxItem*>(made.get());
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->contentItem(), nullptr);
        EXPECT_EQ(sharedKindOf(*box->contentItem()), c.contentKind);
        EXPECT_EQ(box->contentItem()->detached, 1);
        EXPECT_EQ(box->name.view(), "Detached");
    }
}

// A page item on no spread (a box's own member item) or one whose property record refuses
// sharing is no box to share; a box whose content cannot be made is not made.
TEST_F(SharedBoxSharingTest, WhatCannotBeMadeIsRefused) {
    ItemObject* picture = put(kItemPictureBox, 40);
    SharedContentItem* stored = nullptr;
    EXPECT_EQ(shareItem(&manager(), boxOf(kSharedPictureBoxKind, picture, 1), nullptr, false, &stored), kShareRefused)
        << "a picture box without a picture shares no picture";
    EXPECT_EQ(stored, nullptr);
    EXPECT_TRUE(manager().items().empty());
    EXPECT_TRUE(boxMemberItemsOf(layout()).empty()) << "no member item left behind";
    EXPECT_EQ(makeBoxMemberItem(nullptr), nullptr);
}

// A project with a box of each kind (the text and picture boxes with their content items)
// saved and read back in both byte orders: every stored field of each box and content
// item, the hidden member items with their text, the page items and the set uses; and
// the layout read back saves and reads again the same.
TEST_F(SharedBoxSharingTest, BoxesOfEachKindSurviveASaveAndAReopen) {
    ScopedProgramResources resources;
    sharedKindRegistry().refreshAllKindNames();
    const KindCase kinds[] = {kKinds[0], kKinds[2], kKinds[3], kKinds[5], kKinds[6]};
    int32_t id = 40;
    for (const KindCase& c : kinds) {
        SharedBoxItem* box = share(boxOf(c.kind, pageItemOf(c.kind, id++), c.subkind));
        ASSERT_NE(box, nullptr) << c.why;
    }
    clearUndoAndHistory();
    // What a box and its content item store, and what the layout shows of them.
    auto describe = [](SharedContentManager& m) {
        std::vector<std::string> out;
        for (const auto& [item, count] : m.items()) {
            SharedItemDescription d;
            item->describe(d);
            std::string line = std::string(item->name.view()) + " id " + std::to_string(item->id) + " kind " +
                               std::to_string(d.kind) + " sub " + std::to_string(d.subkind) + " det " +
                               std::to_string(item->detached) + " uses " + std::to_string(count);
            if (auto* box = dynamic_cast<SharedBoxItem*>(item)) {
                ItemObject* member = box->memberItem();
                line += " set " + std::to_string(box->attributeSet) + " flag " + std::to_string(box->memberFlag) +
                        " with " + std::to_string(box->withContent) + " shared " + std::to_string(box->contentShared());
                line += member ? " member " + std::to_string(member->itemId) + "/" + std::to_string(member->kind) +
                                     (member->spreadLink ? " on a spread" : " hidden")
                               : " no member";
                if (member && member->kind == kItemTextBox) line += " text '" + [&] {
                    const Story* story = shown(member);
                    std::u16string t = story ? textOf(story) : u"";
                    return std::string(t.begin(), t.end());
                }() + "'";
                for (ItemObject* user : box->users()) line += " user " + std::to_string(user->itemId);
                if (box->contentItem()) line += " content " + std::to_string(box->contentItem()->id);
                if (auto* text = dynamic_cast<SharedTextBoxItem*>(box))
                    line += " text set " + std::to_string(text->textAttributeSet) + " tflag " +
                            std::to_string(text->textMemberFlag);
                if (box->attributeSet >= 0 && member)
                    line += " set uses " + std::to_string(dispatcherOfItem(SetFamily::record, member)->useCount(
                                               uint32_t(box->attributeSet)));
            }
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = describe(manager());
    ASSERT_EQ(before.size(), 9u) << "five boxes and four content items";
    for (const std::string& line : before) {
        EXPECT_TRUE(line.find("member") == std::string::npos || line.find("hidden") != std::string::npos) << line;
    }
    std::vector<ProjectObject*> read;
    ProjectObject* const first = project_;
    const DocumentIndex firstIndex = index_;
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder, kLittleEndianOrder}) {
        SCOPED_TRACE(read.size());
        std::vector<std::pair<int16_t, int32_t>> parts;
        DocumentIndex readIndex = -1;
        ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', order, &parts));
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](auto p) { return p.first == kSharedMembersPart; }));
        ProjectObject* project = record(readIndex).project;
        read.push_back(project);
        EXPECT_EQ(describe(*project->projectSharedContent()), before);
        // The layout just read is the one saved next.
        project_ = project;
        index_ = readIndex;
    }
    // A box read back holds its set as the one saved did: let go, its member item is an
    // ordinary member again and its page item keeps its own look.
    SharedContentManager& last = *project_->projectSharedContent();
    SharedBoxItem* plain = nullptr;
    for (const auto& [item, count] : last.items())
        if (sharedKindOf(*item) == kSharedNoContentBoxKind) plain = static_cast<SharedBoxItem*>(item);
    ASSERT_NE(plain, nullptr);
    ItemObject* member = plain->memberItem();
    ItemObject* user = plain->users().front();
    const int32_t set = plain->attributeSet;
    ASSERT_EQ(last.removeItem(plain), 0);
    EXPECT_EQ(handlerSetMark(SetFamily::record, member, uint32_t(set)), 1);
    EXPECT_EQ(handlerSetMark(SetFamily::record, user, uint32_t(set)), -1);
    EXPECT_EQ(dispatcherOfItem(SetFamily::record, member)->useCount(uint32_t(set)), 1);
    clearUndoAndHistory();
    project_ = first;
    index_ = firstIndex;
    for (ProjectObject* p : read) projectRegistry->closeProject(p);
}

// What hook 695 told: the document id and the objects its references named then.
int32_t placedDocument = 0;
void* placedItem = nullptr;
void* placedBox = nullptr;
int32_t placedHooks = 0;
int32_t notePlaced(void* block, void*) {
    SharedBoxPlacedBlock b;
    std::memcpy(&b, block, sizeof b);
    placedDocument = b.documentId;
    placedItem = ObjectFromRef(b.item);
    placedBox = ObjectFromRef(b.box);
    ++placedHooks;
    return 0;
}

// A box placed anew (the palette's drag, slot 3308) is a copy of its hidden member item on
// the reference item's spread, at the point, a page item of the box; a text box with the
// story item shows the shared story itself. The placing is one step.
// Placed, it is told to the modules (hook 695: the document, the page item, the box) and
// becomes the current item of the layout's view and of the program.
TEST_F(SharedBoxSharingTest, APlacedBoxIsACopyOfItsMemberThatJoinsTheBox) {
    ASSERT_NE(layout().layoutView, nullptr);
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookSharedBoxPlaced, notePlaced, 1, 900, &handle, nullptr), 0);
    for (const KindCase& c : {kKinds[0], kKinds[3], kKinds[6]}) {
        SCOPED_TRACE(c.why);
        ItemObject* page = pageItemOf(c.kind, 40);
        SharedBoxItem* box = share(boxOf(c.kind, page, c.subkind));
        ASSERT_NE(box, nullptr);
        clearUndoAndHistory();
        const int32_t set = box->attributeSet;
        FixedPoint point{};
        point.v = 100 << 16;
        point.h = 50 << 16;
        ItemObject* placed = nullptr;
        apiSelectItemInView(layout().layoutView, page);
        placedHooks = 0;
        ASSERT_EQ(placeSharedItem(page, box, &point, &placed), 0);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placedHooks, 1);
        EXPECT_EQ(placedDocument, layout().documentId);
        EXPECT_EQ(placedItem, placed);
        EXPECT_EQ(placedBox, static_cast<void*>(box));
        EXPECT_EQ(layout().layoutView->currentItem(), placed);
        EXPECT_EQ(currentItem(), placed);
        EXPECT_NE(placed, box->memberItem());
        EXPECT_EQ(placed->spreadLink, &spread());
        EXPECT_EQ(placed->kind, page->kind);
        EXPECT_TRUE(box->uses(placed));
        EXPECT_EQ(box->users().size(), 2u);
        EXPECT_EQ(setUses(set), 3);
        EXPECT_TRUE(c.kind != kSharedTextBoxKind || shown(placed) == shown(page)) << "the one shared story";
        auto onSpread = [&](const ItemObject* item) {
            for (ItemObject* i = spread().firstItem; i; i = i->next)
                if (i == item) return true;
            return false;
        };
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle);
            ASSERT_TRUE(history().undoSteps(1, 1));
            EXPECT_FALSE(onSpread(placed)) << "the placed item went with the step";
            EXPECT_NE(layout().layoutView->currentItem(), placed);
            EXPECT_NE(currentItem(), placed);
            EXPECT_EQ(box->users(), std::vector<ItemObject*>{page});
            EXPECT_EQ(setUses(set), 2);
            ASSERT_TRUE(history().redoSteps(1));
            EXPECT_TRUE(onSpread(placed));
            EXPECT_TRUE(box->uses(placed));
            EXPECT_EQ(box->users().size(), 2u);
            EXPECT_EQ(setUses(set), 3);
        }
        clearUndoAndHistory();
        manager().removeItem(box);
        clearUndoAndHistory();
    }
    unregisterHookHandler(kHookSharedBoxPlaced, handle);
}

// A share undone leaves its member item, which the undo step keeps for its redo, an
// ordinary member of the set: the layout still saves and reads back, member included.
TEST_F(SharedBoxSharingTest, ALayoutWithAShareUndoneSavesAndReopens) {
    ScopedProgramResources resources;
    ItemObject* page = pageItemOf(kSharedTextBoxKind, 40);
    SharedBoxItem* box = share(boxOf(kSharedTextBoxKind, page, 2));
    ASSERT_NE(box, nullptr);
    const int32_t memberId = box->memberItem()->itemId;
    ASSERT_TRUE(history().undoSteps(1, 1));
    ASSERT_TRUE(manager().items().empty());
    DocumentIndex readIndex = -1;
    ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', kLittleEndianOrder));
    ProjectObject* read = record(readIndex).project;
    EXPECT_TRUE(read->projectSharedContent()->items().empty());
    ItemObject* member = itemById(record(readIndex).documentId, memberId);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->spreadLink, nullptr);
    EXPECT_EQ(textOf(shown(member)), u"Opening hours");
    projectRegistry->closeProject(read);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_TRUE(box->uses(page));
}

// A box's hidden member lives while a box object names it: through its removal while
// undo keeps the box, and not after the history lets the box go for good.
TEST_F(SharedBoxSharingTest, AHiddenMemberGoesWithTheLastBoxThatNamesIt) {
    ItemObject* page = pageItemOf(kSharedNoContentBoxKind, 40);
    SharedBoxItem* box = share(boxOf(kSharedNoContentBoxKind, page, 0));
    ASSERT_NE(box, nullptr);
    const int32_t memberId = box->memberItem()->itemId;
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(box), 0);
    EXPECT_NE(itemById(layout().documentId, memberId), nullptr) << "undo keeps the box and its member";
    ASSERT_TRUE(history().undoSteps(1, 1));
    ASSERT_TRUE(manager().holds(box));
    ASSERT_TRUE(history().redoSteps(1));
    clearUndoAndHistory();
    EXPECT_EQ(itemById(layout().documentId, memberId), nullptr);
    EXPECT_TRUE(boxMemberItemsOf(layout()).empty());
}

// The placing and sharing tests: a box goes into a free document only, and a layout that
// refuses shared content takes no shared box, text or picture; a text item is never placed.
TEST_F(SharedBoxSharingTest, ABoxIsPlacedOnlyIntoAFreeDocument) {
    SharedBoxItem* box = share(boxOf(kSharedNoContentBoxKind, pageItemOf(kSharedNoContentBoxKind, 40), 0));
    ASSERT_NE(box, nullptr);
    const SharedTextItem text(&tables(), shown(textBox(41, u"Beans"))->ref(), false, "Beans");
    ItemObject* plain = put(kItemPlain, 42);
    ItemObject* other = textBox(43, u"Peas");
    struct Case {
        const SharedContentItem* item;
        const DocumentRecord* document;
        bool busy, refuses;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {box, &layout(), false, false, 0, "a free layout"},
        {box, &layout(), true, false, kShareLocked, "a busy layout"},
        {box, &layout(), false, true, kShareRefused, "a layout that refuses shared content"},
        {box, &layout(), true, true, kShareLocked, "busy comes first"},
        {box, nullptr, false, false, kShareRefused, "no document"},
        {&text, &layout(), false, false, kShareRefused, "a text item alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        layout().lockRegistry.setLocked(c.busy);
        layout().sharingFlags = c.refuses ? kRefusesSharedContent : 0;
        int32_t code = -1;
        EXPECT_EQ(c.item->canPlaceIn(c.document, &code), c.want == 0);
        EXPECT_EQ(code, c.want);
        // The same layout's page items take the box and the text on the same terms.
        const int32_t share = c.busy ? kShareLocked : c.refuses ? kShareRefused : 0;
        if (c.item != box || !c.document) continue;
        code = -1;
        EXPECT_EQ(box->canShareWith(plain, &code), share == 0);
        EXPECT_EQ(code, share);
        if (c.busy) continue;
        code = -1;
        EXPECT_EQ(text.canShareWith(other, &code), share == 0);
        EXPECT_EQ(code, share);
    }
    layout().lockRegistry.setLocked(false);
    layout().sharingFlags = 0;
}

// A member item stored under an id that a page item of the layout holds, or under no id,
// is damage: the read is refused rather than give the box a page item for its member.
TEST_F(SharedBoxSharingTest, AStoredMemberUnderAnIdOfThePageIsRefused) {
    ScopedProgramResources resources;
    ItemObject* page = pageItemOf(kSharedNoContentBoxKind, 40);
    SharedBoxItem* box = share(boxOf(kSharedNoContentBoxKind, page, 0));
    ASSERT_NE(box, nullptr);
    ItemObject* member = box->memberItem();
    const int32_t own = member->itemId;
    struct Case { int32_t id; const char* why; };
    const Case cases[] = {{page->itemId, "the page item's id"}, {0, "no id"}, {-1, "a negative id"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        member->itemId = c.id;
        EXPECT_THROW(writeAndReadLayout('D', kLittleEndianOrder), FileErrorB);
    }
    member->itemId = own;
}

}  // namespace

namespace {

class SharedBoxContentTest : public SharedBoxSharingTest {
protected:
    // A picture box showing a picture of the bytes, from a file record of its own.
    ItemObject* pictureBox(int32_t id, const std::string& bytes) {
        ItemObject* box = put(kItemPictureBox, id);
        PictureContent* content = layout().model->pictureRegistry->createContent(kReasonDocumentBox, box, nullptr);
        EXPECT_EQ(HandleNewInto(&content->data, static_cast<int32_t>(bytes.size())), noErr);
        std::memcpy(*content->data, bytes.data(), bytes.size());
        return box;
    }
    static std::string pictureBytes(ItemObject* box) {
        const PictureContent* content = pictureContentOf(box);
        if (!content || !content->data) return {};
        return std::string(reinterpret_cast<const char*>(*content->data), size_t(HandleSize(content->data)));
    }
    // What the page item shows: its text, or its picture's bytes.
    static std::u16string shownContent(ItemObject* item) {
        if (item->kind == kItemTextBox) return textOf(shown(item));
        const std::string bytes = pictureBytes(item);
        return std::u16string(bytes.begin(), bytes.end());
    }
};

// A page item added to a box (the palette's "add to") shows what the box shows: the
// content item's one story or its picture, or without one a copy of the member item's;
// undone it shows its own again, redone the box's, with the set's uses counted each time.
TEST_F(SharedBoxContentTest, APageItemAddedToABoxShowsTheBoxsContent) {
    const KindCase cases[] = {kKinds[1], kKinds[2], kKinds[3], kKinds[4], kKinds[5], kKinds[6]};
    int32_t id = 40;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.why);
        const bool text = c.kind == kSharedTextBoxKind;
        ItemObject* page = text ? textBox(id, u"Opening hours") : pictureBox(id, "ROSES");
        ItemObject* other = text ? textBox(id + 1, u"Closed") : pictureBox(id + 1, "TULIPS");
        id += 2;
        SharedBoxItem* box = share(boxOf(c.kind, page, c.subkind));
        ASSERT_NE(box, nullptr);
        clearUndoAndHistory();
        const int32_t set = box->attributeSet;
        const std::u16string own = shownContent(other), boxs = shownContent(page);
        breakUndoMerge(1);
        ASSERT_EQ(sharePageItem(other, box), 0);
        for (int cycle = 0; cycle < 3; ++cycle) {
            SCOPED_TRACE(cycle);
            EXPECT_TRUE(box->uses(other));
            EXPECT_EQ(shownContent(other), boxs);
            EXPECT_EQ(setUses(set), 3);
            EXPECT_TRUE(!box->contentItem() || box->contentItem()->uses(other)) << "the content item's users";
            EXPECT_TRUE(c.contentKind != kSharedStoryKind || shown(other) == shown(page)) << "the one story";
            EXPECT_TRUE(c.contentKind >= 0 || !text || shown(other) != shown(page)) << "a copy of the member's";
            if (cycle == 2) break;
            ASSERT_TRUE(history().undoSteps(1, 1));
            EXPECT_FALSE(box->uses(other));
            EXPECT_EQ(shownContent(other), own);
            EXPECT_EQ(setUses(set), 2);
            EXPECT_TRUE(!box->contentItem() || !box->contentItem()->uses(other));
            ASSERT_TRUE(history().redoSteps(1));
        }
        EXPECT_EQ(manager().useCount(box), 1);
        // Text typed through one page item shows in the other while they share a text.
        if (text) {
            appendStoryText(shown(other), u", daily");
            const bool oneText = c.contentKind >= 0;
            EXPECT_EQ(textOf(shown(page)), oneText ? u"Opening hours, daily" : u"Opening hours");
        }
        clearUndoAndHistory();
        manager().removeItem(box);
        clearUndoAndHistory();
    }
}

}  // namespace

namespace {

// A text shared from a page item's story (shareItem, kind 0) holds a story of its own on
// the same text: the page item's story stays its chain's alone, the two show one text, and
// the item keeps the text when the page item leaves it, through a save and a reopen in
// either byte order.
TEST_F(SharedBoxSharingTest, ATextSharedFromAPageItemHoldsAStoryOfItsOwnOnTheSameText) {
    ItemObject* page = textBox(40, u"Opening hours");
    Story* pageStory = shown(page);
    const int32_t chainUses = tables().storyUses().at(pageStory->ref());
    SharedItemDescription d;
    d.kind = kSharedTextKind;
    d.object = storyRefOfTextBox(page).ref();
    SharedContentItem* stored = nullptr;
    ASSERT_EQ(shareItem(&manager(), d, nullptr, false, &stored), 0);
    auto* text = dynamic_cast<SharedTextItem*>(stored);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->story(), nullptr);
    EXPECT_NE(text->story(), pageStory) << "a story of its own";
    EXPECT_EQ(text->story()->buffer(), pageStory->buffer()) << "on the page item's text";
    EXPECT_EQ(tables().storyUses().at(pageStory->ref()), chainUses) << "the page item's story is not held";
    EXPECT_EQ(tables().storyUses().at(text->content), 1) << "the stored item's one hold";
    EXPECT_TRUE(text->uses(page));
    appendStoryText(pageStory, u", daily");
    EXPECT_EQ(textOf(text->story()), u"Opening hours, daily");
    clearUndoAndHistory();

    ASSERT_EQ(apiUnshareItem(page, 0), 0);
    EXPECT_FALSE(text->uses(page));
    appendStoryText(shown(page), u" but Sunday");
    EXPECT_EQ(textOf(text->story()), u"Opening hours, daily") << "the item keeps the text";
    clearUndoAndHistory();

    eachReopen([&](SharedContentManager& back) {
        ASSERT_EQ(back.items().size(), 1u);
        auto* readText = dynamic_cast<SharedTextItem*>(back.items().begin()->first);
        ASSERT_NE(readText, nullptr);
        EXPECT_EQ(readText->id, text->id);
        EXPECT_EQ(readText->name.view(), text->name.view());
        EXPECT_EQ(readText->detached, 0);
        EXPECT_EQ(back.items().begin()->second, 1);
        ASSERT_NE(readText->story(), nullptr);
        EXPECT_EQ(textOf(readText->story()), u"Opening hours, daily");
    });
}

}  // namespace

namespace {

// The page items of a box deleted one by one, in either order, each an undoable step: the
// box keeps the others and its member item, undo brings each back into the box, and once
// the steps are gone for good the box has no page items but still its hidden member, which
// no walk of the layout's picture boxes lists.
TEST_F(SharedBoxContentTest, PageItemsOfABoxAreDeletedInEitherOrder) {
    installSharedContentTests();
    const KindCase cases[] = {kKinds[0], kKinds[3], kKinds[6]};
    int32_t id = 40;
    for (const KindCase& c : cases) {
        for (bool firstGoesFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.why) + (firstGoesFirst ? ", the first first" : ", the second first"));
            const bool text = c.kind == kSharedTextBoxKind;
            auto make = [&](int32_t at) -> ItemObject* {
                if (text) return textBox(at, u"Opening hours");
                return c.kind == kSharedPictureBoxKind ? pictureBox(at, "ROSES") : put(kItemPlain, at);
            };
            ItemObject* page = make(id);
            ItemObject* other = make(id + 1);
            id += 2;
            SharedBoxItem* box = share(boxOf(c.kind, page, c.subkind));
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(sharePageItem(other, box), 0);
            clearUndoAndHistory();
            const int32_t set = box->attributeSet;
            ItemObject* member = box->memberItem();
            // The set's uses, asked of the member's dispatcher (the spread may be empty).
            AttributeDispatcher& sets = *dispatcherOfItem(SetFamily::record, member);
            auto setUses = [&](int32_t s) { return sets.useCount(uint32_t(s)); };
            ItemObject* gone[2] = {firstGoesFirst ? page : other, firstGoesFirst ? other : page};
            breakUndoMerge(1);
            deleteItemWithUndo(gone[0], 0);
            EXPECT_EQ(box->users(), std::vector<ItemObject*>{gone[1]});
            EXPECT_EQ(setUses(set), 2);
            breakUndoMerge(1);
            deleteItemWithUndo(gone[1], 0);
            EXPECT_TRUE(box->users().empty());
            EXPECT_EQ(setUses(set), 1) << "the box's own use";
            ASSERT_TRUE(history().undoSteps(2, 1));
            EXPECT_EQ(box->users().size(), 2u);
            EXPECT_EQ(setUses(set), 3);
            ASSERT_TRUE(history().redoSteps(2));
            EXPECT_TRUE(box->users().empty());
            clearUndoAndHistory();
            ASSERT_TRUE(manager().holds(box));
            EXPECT_EQ(box->memberItem(), member) << "the member stays with the box";
            EXPECT_EQ(setUses(set), 1);
            for (const SpreadPictureBox& shownBox : documentPictureBoxes(layout())) EXPECT_NE(shownBox.box, member);
            manager().removeItem(box);
            clearUndoAndHistory();
        }
    }
    removeSharedContentTests();
}

}  // namespace

namespace {

// A page item of a box duplicated (Item > Duplicate) is an item of its own: it carries no
// mark of the box's set and is none of its page items, the box keeps its page item, its
// set's uses and its one hidden member; undone, the copy goes and nothing else changes.
TEST_F(SharedBoxContentTest, ADuplicateOfAPageItemOfABoxIsAnItemOfItsOwn) {
    int32_t id = 40;
    for (const KindCase& c : {kKinds[0], kKinds[3], kKinds[6]}) {
        SCOPED_TRACE(c.why);
        const bool text = c.kind == kSharedTextBoxKind;
        ItemObject* page = text ? textBox(id, u"Opening hours")
                                : c.kind == kSharedPictureBoxKind ? pictureBox(id, "ROSES") : put(kItemPlain, id);
        id += 5;
        SharedBoxItem* box = share(boxOf(c.kind, page, c.subkind));
        ASSERT_NE(box, nullptr);
        clearUndoAndHistory();
        const int32_t set = box->attributeSet;
        const size_t members = boxMemberItemsOf(layout()).size();
        breakUndoMerge(1);
        ASSERT_EQ(duplicateItem(page, 1), 0);
        ItemObject* copy = spread().firstItem;
        while (copy && copy->next) copy = copy->next;
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, page);
        EXPECT_EQ(copy->attributeMarks.count(uint32_t(set)), 0u);
        EXPECT_FALSE(box->uses(copy));
        EXPECT_EQ(box->users(), std::vector<ItemObject*>{page});
        EXPECT_EQ(setUses(set), 2);
        EXPECT_EQ(boxMemberItemsOf(layout()).size(), members) << "no second member";
        EXPECT_TRUE(!text || textOf(shown(copy)) == u"Opening hours");
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_EQ(box->users(), std::vector<ItemObject*>{page});
        EXPECT_EQ(setUses(set), 2);
        clearUndoAndHistory();
        manager().removeItem(box);
        clearUndoAndHistory();
    }
}

}  // namespace

namespace {

// A page item added to a box with a content item still shows the box's content after a
// save and a reopen in either byte order: the one story of a text box, the picture of a
// picture box, each page item a page item of the box read back.
TEST_F(SharedBoxContentTest, AnAddedPageItemShowsTheBoxsContentAfterAReopen) {
    ScopedProgramResources resources;
    ItemObject* words = textBox(40, u"Opening hours");
    ItemObject* wordsToo = textBox(41, u"Closed");
    ItemObject* picture = pictureBox(42, "ROSES");
    ItemObject* pictureToo = pictureBox(43, "TULIPS");
    SharedBoxItem* textBoxItem = share(boxOf(kSharedTextBoxKind, words, 2));
    SharedBoxItem* pictureBoxItem = share(boxOf(kSharedPictureBoxKind, picture, 2));
    ASSERT_NE(textBoxItem, nullptr);
    ASSERT_NE(pictureBoxItem, nullptr);
    ASSERT_EQ(sharePageItem(wordsToo, textBoxItem), 0);
    ASSERT_EQ(sharePageItem(pictureToo, pictureBoxItem), 0);
    clearUndoAndHistory();
    eachReopen([&](SharedContentManager& back) {
        int32_t boxes = 0;
        for (const auto& [item, count] : back.items()) {
            auto* box = dynamic_cast<SharedBoxItem*>(item);
            if (!box) continue;
            ++boxes;
            SCOPED_TRACE(std::string(box->name.view()));
            const std::vector<ItemObject*> users = box->users();
            ASSERT_EQ(users.size(), 2u);
            ASSERT_NE(box->contentItem(), nullptr);
            for (ItemObject* user : users) EXPECT_TRUE(box->contentItem()->uses(user));
            if (users[0]->kind == kItemTextBox) {
                EXPECT_EQ(shown(users[0]), shown(users[1])) << "the one story";
                EXPECT_EQ(textOf(shown(users[1])), u"Opening hours");
            } else {
                ASSERT_NE(pictureContentOf(users[0]), nullptr);
                ASSERT_NE(pictureContentOf(users[1]), nullptr);
                EXPECT_TRUE(samePictureData(*pictureContentOf(users[0]), *pictureContentOf(users[1])));
                EXPECT_EQ(pictureBytes(users[0]), "ROSES") << "the picture's data bytes come back";
                EXPECT_EQ(pictureBytes(users[1]), "ROSES");
            }
        }
        EXPECT_EQ(boxes, 2);
    });
}

}  // namespace

namespace {

// A box made from a page item on a shared story keeps a text of its own in its hidden
// member item: the member (and a page item placed from the box) is no user of that story,
// which goes on showing in the page item alone.
TEST_F(SharedBoxSharingTest, TheMemberOfABoxMadeFromASharedStoryUserHasItsOwnText) {
    installSharedContentTests();
    ItemObject* page = textBox(40, u"Opening hours");
    SharedStoryItem story(&tables(), shown(page)->ref(), false, "Hours");
    SharedContentItem* stored = manager().addItem(&story);
    ASSERT_NE(stored, nullptr);
    SharedBoxItem* box = share(boxOf(kSharedTextBoxKind, page, 0));
    ASSERT_NE(box, nullptr);
    ItemObject* member = box->memberItem();
    ASSERT_NE(member, nullptr);
    ASSERT_NE(shown(member), nullptr);
    EXPECT_NE(shown(member), shown(page));
    EXPECT_EQ(textOf(shown(member)), u"Opening hours");
    EXPECT_FALSE(stored->uses(member));
    ItemObject* placed = nullptr;
    ASSERT_EQ(box->placeAt(page, 0, 0, &placed), 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_FALSE(stored->uses(placed));
    EXPECT_EQ(textOf(shown(placed)), u"Opening hours");
    EXPECT_EQ(stored->pageItemUsers(), std::vector<ItemObject*>{page});
    removeSharedContentTests();
}

}  // namespace

namespace {

// A box placed into another layout of the project has its page item there: the box lists
// it, takes it back with the box's removal and gives it back on undo, and lets it go when
// unshared from every page item; a page item of the first layout under the same id is
// never taken for it.
TEST_F(SharedBoxSharingTest, APageItemInAnotherLayoutIsOneOfTheBoxsOwn) {
    ItemObject* page = pageItemOf(kSharedNoContentBoxKind, 40);
    SharedBoxItem* box = share(boxOf(kSharedNoContentBoxKind, page, 0));
    ASSERT_NE(box, nullptr);
    const DocumentIndex second = addLayout(project_, "Paths");
    giveSpreads(record(second), {}, {1});
    ItemObject* far = putIn(record(second), kItemPlain, 60);
    ItemObject* placed = nullptr;
    ASSERT_EQ(box->placeAt(far, 0, 0, &placed), 0);
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->itemDocumentId(), record(second).documentId);
    // An item of the first layout under the placed item's id, marked with the box's set
    // by hand, is not one the box registered.
    ItemObject* twin = put(kItemPlain, placed->itemId);
    twin->attributeMarks.emplace(uint32_t(box->attributeSet), 0);
    auto sorted = [](std::vector<ItemObject*> items) {
        std::sort(items.begin(), items.end());
        return items;
    };
    const std::vector<ItemObject*> both = sorted({page, placed});
    EXPECT_EQ(sorted(box->users()), both);
    EXPECT_TRUE(box->uses(placed));

    clearUndoAndHistory();
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(box), 0);
    EXPECT_FALSE(box->uses(placed)) << "the removal takes the far page item off the box too";
    ASSERT_TRUE(history().undoSteps(1, 1));
    ASSERT_TRUE(manager().holds(box));
    EXPECT_TRUE(box->uses(placed)) << "undo gives the far page item back";
    EXPECT_EQ(sorted(box->users()), both);

    box->unshareAll();
    EXPECT_FALSE(box->uses(placed));
    EXPECT_FALSE(box->uses(page));
    EXPECT_TRUE(box->users().empty());
    twin->attributeMarks.clear();
    clearUndoAndHistory();
}

}  // namespace
