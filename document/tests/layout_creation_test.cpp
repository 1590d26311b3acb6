// Creating, duplicating and changing layouts through the add-on entries, with the messages
// to the type's module, and the change undone and redone.
#include "document/layout_creation.h"

#include <cstring>
#include <memory>
#include <vector>

#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/tag_container.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/story_fixtures.h"
#include "items/group_item.h"
#include "items/item_part_stream.h"
#include "items/item_reference.h"
#include "items/item_registry.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "undo/undo_history.h"
#include "document/new_layout_defaults.h"
#include "document/tests/scoped_layout_defaults.h"
#include "document/print_layout_type.h"
#include "document/project_entries.h"
#include "document/tests/project_test_support.h"
#include "document/layout_type_table.h"
#include "document/layout_view.h"
#include "toolbox/api_error.h"

namespace {

// A second layout type beside the print type, so that tests can change or duplicate a layout
// across types. SetUp gives it a table entry but installs no module for it.
constexpr FourCharCode kOtherType = fourCC("VTXT");

struct Sent {
    int16_t message;
    int32_t id;
};
// Global because the hook handler is a plain function without access to the fixture; SetUp empties
// it so that no test sees the messages of the one before.
std::vector<Sent> gSent;
// The second parameter is the context given at registration, not something the bus works out:
// SetUp registers this one function for two messages and passes each message number cast to a
// pointer, which is turned back here.
int32_t logSettings(void* block, void* message) {
    gSent.push_back({static_cast<int16_t>(reinterpret_cast<intptr_t>(message)),
                     static_cast<LayoutSettingsBlock*>(block)->documentId});
    return 0;
}
// Says no by writing 0 into byte 12 of the hook's block. The return value stays 0, so the refusal
// lies in the block alone.
int32_t refuse(void* block) {
    static_cast<uint8_t*>(block)[12] = 0;
    return 0;
}

// Gives each test a project named "Book", the print type with its module, a second type known only
// by its table entry, and a log of the settings messages. The scoped members are built before
// SetUp and destroyed after TearDown, so they cover both.
class LayoutCreationTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        installPrintLayoutType();
        // Value-initialised, so everything but the type id is zero; the entry is enough for the
        // type to be found.
        LayoutTypeRecord other{};
        other.typeId = kOtherType;
        presetTable().push_back(other);
        gSent.clear();
        for (int16_t m : {kMessageLayoutSettings, kMessageReleaseSettings}) {
            uint16_t h = 0;
            registerCodeHandler(kProgramOwnerCode, m, logSettings, kHookModeInTurn, kHookPriorityFirst, &h,
                                reinterpret_cast<void*>(static_cast<intptr_t>(m)));
            // The handle is kept with its message because unregistering needs both.
            logHandles_.push_back({m, h});
        }
        project = newProject("Book");
    }
    void TearDown() override {
        // Projects close first: their recorded changes give their settings back to the type.
        stopProjectRegistry();
        // The log's handlers, the type's module and the tables go only after the registry has
        // stopped, since closing projects still sends release messages that the module has to
        // answer.
        for (auto [m, h] : logHandles_) unregisterHookHandler(m, h);
        removePrintLayoutType();
        presetTable().clear();
        // Drops the converter pair that the bad-call test registers, which would otherwise make a
        // second registration of that pair fail.
        removeLayoutConverters();
        ProjectTest::TearDown();
    }
    // With settings left at 0 the entry takes the defaults. The named String keeps the reference
    // valid during the call, and EXPECT is used because gtest's ASSERT macros cannot return from a
    // function that gives a value.
    DocumentId create(const char* name, FourCharCode type = kPrintLayoutType, int32_t settings = 0) {
        const String text(name);
        DocumentId id = -1;
        EXPECT_EQ(createLayout(project->projectId, text.ref(), type, settings, &id), 0);
        return id;
    }
    // Looks the record up anew on each call and gives null once the layout is gone, so use it
    // again after a change instead of keeping the pointer.
    DocumentRecord* layout(DocumentId id) { return layoutRecordOfId(id); }
    // Builds settings for a page 792 high, in 16.16 fixed point: a width of 700 becomes 700 *
    // 65536, the same as 700 << 16. The caller has to give the result back with
    // finishLayoutSettings, as changeLayout does not do so.
    int32_t pageOf(double width, bool facing) {
        PageSetupValues v;
        v.width = static_cast<Fixed>(width * 65536);
        v.height = 792 << 16;
        v.facing = facing;
        return makeLayoutSettings(v);
    }

    ProjectObject* project = nullptr;
    ScopedLayoutDefaults defaults_;
    ScopedStartupFinished started_;
    std::vector<std::pair<int16_t, uint16_t>> logHandles_;
};

TEST_F(LayoutCreationTest, CreatingTakesAndGivesBackTheDefaultSettings) {
    const DocumentId id = create("Cover");
    ASSERT_GT(id, 0);
    EXPECT_EQ(layout(id)->name.str(), "Cover");
    EXPECT_EQ(layout(id)->project, project);
    EXPECT_EQ(printLayoutPage(id)->width, 612 << 16) << "the defaults' page";
    // One creation costs exactly one request and one release. The request carries -1 because there
    // is no source layout whose settings could be asked for.
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].message, kMessageLayoutSettings);
    EXPECT_EQ(gSent[0].id, -1);
    EXPECT_EQ(gSent[1].message, kMessageReleaseSettings);
    EXPECT_EQ(defaultsLong(kDefaultsLastLayoutType), 0) << "the last-used type is put back";

    // Duplicating to the same type asks for the source's own settings and gives them back.
    gSent.clear();
    const String copyName("Cover copy");
    DocumentId copy = -1;
    ASSERT_EQ(duplicateLayout(id, copyName.ref(), kPrintLayoutType, 0, &copy), 0);
    EXPECT_NE(copy, id);
    EXPECT_EQ(layout(copy)->name.str(), "Cover copy");
    EXPECT_EQ(project->projectLayoutCount(), 2);
    // Looks through the log instead of checking positions, so the test fixes which messages are
    // sent and how many releases there are, but not their order.
    bool askedForSource = false;
    int releases = 0;
    for (const Sent& s : gSent) {
        askedForSource |= s.message == kMessageLayoutSettings && s.id == id;
        releases += s.message == kMessageReleaseSettings;
    }
    EXPECT_TRUE(askedForSource);
    EXPECT_EQ(releases, 2) << "the defaults made for the entry and the source's settings";
}

TEST_F(LayoutCreationTest, BadCallsGiveTheirCodes) {
    const DocumentId id = create("Page");
    const int32_t pid = project->projectId;
    // Starts at a value that is neither an id in use here nor -1, so that the check after the loop
    // can see it being cleared.
    DocumentId out = 5;
    // Holds the call as a function so that it runs inside the loop, right before lastErrorCode is
    // read; calls made while the table is built would leave only the last code.
    struct Case {
        const char* why;
        std::function<int32_t()> run;
        int32_t code;
    };
    // In these cases 4 answers a project, layout or type that is not found, 5 a null destination
    // or settings of 0, and 6 a type of 0.
    const std::vector<Case> cases = {
        {"create in no project", [&] { return createLayout(-1, 0, kPrintLayoutType, 0, &out); }, 4},
        {"create of type 0", [&] { return createLayout(pid, 0, 0, 0, &out); }, 6},
        {"create of an unknown type", [&] { return createLayout(pid, 0, fourCC("NONE"), 0, &out); }, 4},
        {"settings of an unknown layout", [&] { return getLayoutSettings(999, &out); }, 4},
        {"settings into nothing", [&] { return getLayoutSettings(id, nullptr); }, 5},
        {"release settings 0", [&] { return releaseLayoutSettings(kPrintLayoutType, 0); }, 5},
        {"duplicate an unknown layout", [&] { return duplicateLayout(999, 0, kPrintLayoutType, 0, &out); }, 4},
        {"duplicate to type 0", [&] { return duplicateLayout(id, 0, 0, 0, &out); }, 6},
        {"change an unknown layout", [&] { return changeLayout(-1, 0, kPrintLayoutType, 0, &out); }, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.code) << c.why;
        EXPECT_EQ(lastErrorCode(), c.code) << c.why;
    }
    EXPECT_EQ(out, -1) << "createLayout clears its out first";

    // A lock gives a different code by level: 4 for the project, 13 for the layout. Each lock is
    // taken off at once, or the later calls would fail for the wrong reason.
    project->registry.setLocked(true);
    EXPECT_EQ(createLayout(pid, 0, kPrintLayoutType, 0, &out), 4) << "a locked project";
    project->registry.setLocked(false);
    layout(id)->lockRegistry.setLocked(true);
    EXPECT_EQ(changeLayout(id, 0, kPrintLayoutType, 0, &out), 13) << "a locked layout";
    layout(id)->lockRegistry.setLocked(false);

    // A module that refuses deleting the layout refuses its change of type: 12, unreported.
    uint16_t handle = 0;
    registerHookHandler(kHookMayDeleteDocument, refuse, kHookModeInTurn, kHookPriorityFirst, &handle);
    int32_t reported = 0;
    // The reporter captures a local counter by reference, so it has to be reset before the test
    // ends.
    setApiErrorReporter([&](int32_t, int32_t) { ++reported; });
    EXPECT_EQ(changeLayout(id, 0, kOtherType, 0, &out), 12);
    EXPECT_EQ(reported, 0);
    setApiErrorReporter(nullptr);
    unregisterHookHandler(kHookMayDeleteDocument, handle);

    // The view that shows master pages cannot be copied.
    LayoutView view(id);
    view.setShowsMasterPages(true);
    // The record now points to a view on this stack; the pointer is cleared again before the view
    // goes and TearDown closes the project.
    layout(id)->layoutView = &view;
    EXPECT_EQ(duplicateLayout(id, 0, kPrintLayoutType, 0, &out), 4);
    layout(id)->layoutView = nullptr;

    // This entry has codes of its own: layout 0 gives 4, but a type of 0 gives 5, where
    // createLayout gives 6.
    EXPECT_EQ(createLayoutWithParameters(0, kPrintLayoutType, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 4);
    EXPECT_EQ(createLayoutWithParameters(id, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 5);

    EXPECT_EQ(registerLayoutConverter(kPrintLayoutType, kOtherType, 3), 0);
    // The refused second registration must not replace the first, so the lookup still finds 3 and
    // not 4.
    EXPECT_EQ(registerLayoutConverter(kPrintLayoutType, kOtherType, 4), 4) << "the pair has its converter";
    EXPECT_EQ(findLayoutConverter(kPrintLayoutType, kOtherType), 3);
}

LayoutCreationRequest gRequest;
// Stands in for the layout builder: it keeps a copy of the request and answers kNoDocument, so no
// layout is made and only the filling of the request is tested.
DocumentIndex recordRequest(const LayoutCreationRequest& request, int32_t) {
    gRequest = request;
    return kNoDocument;
}

TEST_F(LayoutCreationTest, ParametersGoIntoARequestOutsideAnyProject) {
    const DocumentId id = create("Page");
    setLayoutBuilder(recordRequest);
    // The numbers 11 to 19 all differ, so each check shows which argument landed where: 13 is the
    // third module value, 14 the page record, 16 the second word and 19 the third flag. The entry
    // gives 0 even though the builder made nothing.
    EXPECT_EQ(createLayoutWithParameters(id, kOtherType, 3, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19), 0);
    setLayoutBuilder(nullptr);
    EXPECT_EQ(gRequest.project, nullptr);
    EXPECT_EQ(gRequest.typeId, kOtherType);
    // The flags passed are 3, binary 11; without bit 0 that leaves 2.
    EXPECT_EQ(gRequest.kind, 2) << "bit 0 of the flags cleared";
    EXPECT_EQ(gRequest.moduleValues[2], 13);
    EXPECT_EQ(gRequest.pageRecord, 14u);
    EXPECT_EQ(gRequest.moduleWords[1], 16);
    EXPECT_EQ(gRequest.moduleFlags[2], 19);
    EXPECT_EQ(gRequest.hidden, 0);
    EXPECT_EQ(gRequest.finalFlag, 1);
}

TEST_F(LayoutCreationTest, NoModuleToAskMeansNoTypeToTake) {
    const DocumentId id = create("Page");
    removePrintLayoutType();  // takes the answer to message 635 away
    // Puts the type back as a bare table entry. The type is therefore still known and the call
    // gets past the lookup, which would give 4; it fails with 7 because nobody answers for the
    // settings.
    LayoutTypeRecord print{};
    print.typeId = kPrintLayoutType;
    presetTable().push_back(print);
    DocumentId out = -1;
    EXPECT_EQ(duplicateLayout(id, 0, kPrintLayoutType, 1, &out), 7);
}

TEST_F(LayoutCreationTest, AChangeIsUndoneAndRedone) {
    const DocumentId id = create("Page");
    const String same("Page");

    // Within the type: the page changes, the layout stays.
    const int32_t wide = pageOf(700, false);
    DocumentId out = -1;
    ASSERT_EQ(changeLayout(id, same.ref(), kPrintLayoutType, wide, &out), 0);
    finishLayoutSettings(wide);
    // A change within the type keeps the id, unlike the change of type further down.
    EXPECT_EQ(out, id);
    EXPECT_EQ(printLayoutPage(id)->width, 700 << 16);
    EXPECT_EQ(projectUndoSteps(project), 1);
    ASSERT_TRUE(projectUndoCommand(project));
    EXPECT_EQ(printLayoutPage(id)->width, 612 << 16);
    // The second argument true makes the same command redo.
    ASSERT_TRUE(projectUndoCommand(project, true));
    EXPECT_EQ(printLayoutPage(id)->width, 700 << 16);

    // To another type: a new layout takes the old one's place; undo brings the old type
    // back on a new layout, redo applies the new type to the layout that undo made.
    const String renamed("Text");
    ASSERT_EQ(changeLayout(id, renamed.ref(), kOtherType, 0, &out), 0);
    EXPECT_NE(out, id);
    EXPECT_EQ(layout(id), nullptr) << "the old layout is gone";
    EXPECT_EQ(layout(out)->settings.fileTypeCode, static_cast<int32_t>(kOtherType));
    EXPECT_EQ(layout(out)->name.str(), "Text");
    EXPECT_EQ(project->projectLayoutCount(), 1);
    ASSERT_TRUE(projectUndoCommand(project));
    ASSERT_EQ(project->projectLayoutCount(), 1);
    // Undo builds a new layout, so neither id nor out can be relied on here; the project's only
    // layout is fetched instead.
    DocumentRecord* back = project->firstLayoutOfProject();
    EXPECT_EQ(back->settings.fileTypeCode, static_cast<int32_t>(kPrintLayoutType));
    EXPECT_EQ(back->name.str(), "Page");
    EXPECT_EQ(printLayoutPage(back->documentId)->width, 700 << 16) << "with the page it had";
    ASSERT_TRUE(projectUndoCommand(project, true));
    DocumentRecord* again = project->firstLayoutOfProject();
    EXPECT_EQ(again->settings.fileTypeCode, static_cast<int32_t>(kOtherType));
    EXPECT_EQ(again->name.str(), "Text");
    // The two steps are the wider page and the change of type; running them back and forth leaves
    // the count as it was.
    EXPECT_EQ(projectUndoSteps(project), 2) << "undo and redo record nothing themselves";
}

TEST_F(LayoutCreationTest, TurningFacingPagesOnClearsTheHistory) {
    const DocumentId id = create("Page");
    const int32_t wide = pageOf(700, false);
    // Neither a name nor an out pointer is needed for a change: 0 and null are accepted.
    ASSERT_EQ(changeLayout(id, 0, kPrintLayoutType, wide, nullptr), 0);
    finishLayoutSettings(wide);
    ASSERT_EQ(projectUndoSteps(project), 1);
    // Same width as before, so facing pages are the only difference and the cause of the cleared
    // history.
    const int32_t facing = pageOf(700, true);
    ASSERT_EQ(changeLayout(id, 0, kPrintLayoutType, facing, nullptr), 0);
    finishLayoutSettings(facing);
    EXPECT_EQ(layout(id)->settings.layoutFlags & 0x04, 0x04);
    // The earlier step for the width is gone too, and the facing change leaves none of its own.
    EXPECT_EQ(projectUndoSteps(project), 0);
}

}  // namespace

namespace {

// A layout of one master spread (an item on it) and two document spreads: a group of two,
// a picture box holding a picture, and a chain of two text boxes across the spreads
// showing a story; page 2 carries a label of its own.
struct FilledLayout {
    // Gives the item a shape code and a rotation of 45 << 16 before it joins the spread, so that a
    // copy falling back to default values would show up in the comparison.
    ItemObject* put(DocumentRecord& layout, int32_t spread, uint8_t kind) {
        ItemObject* item = createItem(&layout, kind, 0);
        item->shapeCode = 5;
        item->rotation = 0x2D0000;
        spreadRecordAt(layout, spread)->appendItem(item);
        return item;
    }
    explicit FilledLayout(DocumentRecord& layout) {
        // Spread indexes run through masters first: 1 is the master spread, 2 the document spread
        // with one page, 3 the one with two. That makes three document pages, and page 2 is the
        // first page of spread 3.
        giveSpreads(layout, {1}, {1, 2});
        spreadPageEntry(*spreadRecordAt(layout, 3), 1)->numberingCode = 2;
        spreadRecordAt(layout, 2)->text = HandleNewClear(3);
        put(layout, 1, kItemPlain)->backgroundColour = 4;
        // Built by hand instead of through put, so that its members are in place before the group
        // joins the spread.
        auto* group = static_cast<GroupItem*>(createItem(&layout, kItemGroup, 0));
        group->shapeCode = 5;
        for (int i = 0; i < 2; ++i) addMember(*group, createItem(&layout, kItemPlain, 0), false);
        spreadRecordAt(layout, 2)->appendItem(group);
        auto* picture = static_cast<PictureBoxItem*>(put(layout, 2, kItemPictureBox));
        auto content = std::make_unique<PictureContent>(nullptr, 77);
        content->data = HandleNewClear(6);
        // Copies six bytes without the terminating zero, matching the size of the handle; the copy
        // is compared over the same six.
        std::memcpy(*content->data, "pixels", 6);
        // Ownership passes to the box here, so content must not be used afterwards.
        setPictureContent(picture, std::move(content), true);
        box1 = put(layout, 2, kItemTextBox);
        box2 = put(layout, 3, kItemTextBox);
        // The chain needs both directions set, since nothing here links the boxes back by itself.
        box1->nextBox = box2;
        box2->previousBox = box1;
        TextAttributeTables& tables = *layout.model->textAttributeTables;
        StoryRef story = tables.createStory(false, kReasonBoxChain, box1, nullptr);
        appendStoryText(storyOf(story), u"Sow in spring.");
        // Links the second box to the story made for the first, so both show one story and not two
        // with equal text.
        tables.linkItem(box2, story);
        EXPECT_EQ(setPageLabel(layout, 2, "ii"), 0);
    }
    // These point at the source's items and are of use only while the source layout exists, which
    // it no longer does after a change.
    ItemObject* box1 = nullptr;
    ItemObject* box2 = nullptr;
};

std::vector<SpreadRecord*> spreadsOfLayout(const DocumentRecord& layout) {
    std::vector<SpreadRecord*> out;
    // Indexes start at 1 and the walk ends at the first null, so master spreads come before
    // document spreads.
    for (int32_t i = 1; SpreadRecord* spread = spreadRecordAt(layout, i); ++i) out.push_back(spread);
    return out;
}

}  // namespace

// Duplicating and changing a layout copy all of it: spreads, pages, labels, master
// items, groups, pictures and text chains with their story, all items of the copy's
// own, and no step of the copy in any history.
TEST_F(LayoutCreationTest, DuplicatingALayoutCopiesItsPagesItemsStoriesAndLabels) {
    struct Case {
        const char* why;
        FourCharCode type;
        bool change;
    };
    // The change first: the project then holds its layout alone.
    for (const Case& c : {Case{"change to another type", kOtherType, true}, Case{"duplicate", kPrintLayoutType, false},
                          Case{"duplicate to another type", kOtherType, false}}) {
        SCOPED_TRACE(c.why);
        // Each pass fills a fresh layout in the same project; the layouts of earlier passes stay
        // open beside it.
        const DocumentId id = create("Seeds");
        DocumentRecord& source = *layout(id);
        const FilledLayout filled(source);
        // Pointers into the source, read again only when duplicating, because a change removes the
        // source.
        const std::vector<SpreadRecord*> wrote = spreadsOfLayout(source);
        // A layout without a history counts as 0 steps, here and in the later check, so a missing
        // history and an empty one compare equal.
        const int32_t histories = documentUndoHistory(source) ? documentUndoHistory(source)->undoStepCount() : 0;
        DocumentId copy = -1;
        const String name("Seeds again");
        if (c.change) {
            ASSERT_EQ(changeLayout(id, name.ref(), c.type, 0, &copy), 0);
        } else {
            ASSERT_EQ(duplicateLayout(id, name.ref(), c.type, 0, &copy), 0);
        }
        DocumentRecord* made = layout(copy);
        ASSERT_NE(made, nullptr);
        if (!c.change) {
            const std::vector<SpreadRecord*> read = spreadsOfLayout(*made);
            std::vector<std::string> d = spreadDifferences(wrote, read, ItemForm::full);
            // The copies are items of their own, under ids of the copy's layout, and their
            // boxes are composed again (their line-list state says so).
            std::erase_if(d, [](const std::string& line) {
                return line.find("read as item") != std::string::npos || line.find("lineListState") != std::string::npos;
            });
            // Reports each remaining difference as a failure of its own, so one run shows all of
            // them.
            for (const std::string& line : d) ADD_FAILURE() << line;
            EXPECT_EQ(documentUndoHistory(source) ? documentUndoHistory(source)->undoStepCount() : 0, histories);
        }
        EXPECT_EQ(made->settings.masterSpreadCount, 1);
        EXPECT_EQ(made->settings.documentSpreadCount, 2);
        EXPECT_EQ(documentPageCount(*made), 3);
        String label;
        EXPECT_EQ(pageLabelText(*made, 2, label, false), 0);
        EXPECT_EQ(label.view(), "ii");
        int32_t items = 0;
        for (SpreadRecord* spread : spreadsOfLayout(*made))
            for (ItemObject* item : spreadItemsInOrder(*spread)) {
                ++items;
                EXPECT_EQ(item->documentId, copy);
                // Looking the item up by id must give the very same object, which proves that the
                // copy is registered and not just labelled with the new layout's id.
                EXPECT_EQ(itemById(copy, item->itemId), item) << "registered in the copy";
            }
        // One master item, the group with its two members, the picture box and two text boxes: 1 +
        // 3 + 1 + 2 = 7. Group members are therefore part of the walk.
        EXPECT_EQ(items, 7);
        // Follows the order in which the source was filled: the group first, then the picture box,
        // then the first text box. Changing that order in FilledLayout breaks this line and the
        // picture check below.
        ItemObject* copy1 = spreadRecordAt(*made, 2)->firstItem->next->next;
        ASSERT_EQ(copy1->kind, kItemTextBox);
        ASSERT_NE(copy1->nextBox, nullptr) << "the chain goes on to the next spread";
        EXPECT_EQ(copy1->nextBox, spreadRecordAt(*made, 3)->firstItem);
        TextAttributeTables& tables = *made->model->textAttributeTables;
        const Story* story = storyOf(tables.storyOfItem(copy1));
        ASSERT_NE(story, nullptr);
        // "Sow in spring." has 14 characters with its spaces and full stop.
        EXPECT_EQ(story->characterCount(), 14);
        EXPECT_EQ(storyOf(tables.storyOfItem(copy1->nextBox)), story) << "one story for the chain";
        // After a change the source and its first box are gone, so the comparison is made for
        // duplicates only.
        if (!c.change) {
            EXPECT_NE(story, storyOf(tables.storyOfItem(filled.box1))) << "a story of its own";
        }
        const PictureContent* picture = pictureContentOf(spreadRecordAt(*made, 2)->firstItem->next);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->data, nullptr);
        EXPECT_EQ(std::memcmp(*picture->data, "pixels", 6), 0);
        if (!c.change) {
            EXPECT_EQ(documentUndoHistory(*made) ? documentUndoHistory(*made)->undoStepCount() : 0, 0)
                << "the copy is no step of its own";
            continue;
        }
        // The change is one step, and undoing it brings the layout back with all it held.
        EXPECT_EQ(projectUndoSteps(project), 1);
        ASSERT_TRUE(projectUndoCommand(project));
        // Holds only because the change runs as the first case; layouts left by the duplicating
        // cases would raise the count and could be the first one found.
        ASSERT_EQ(project->projectLayoutCount(), 1);
        DocumentRecord* back = project->firstLayoutOfProject();
        EXPECT_EQ(back->settings.fileTypeCode, static_cast<int32_t>(kPrintLayoutType));
        int32_t backItems = 0;
        for (SpreadRecord* spread : spreadsOfLayout(*back)) backItems += static_cast<int32_t>(spreadItemsInOrder(*spread).size());
        // The same seven as in the copy, members included, so undo restores the contents and not
        // just an empty layout of the old type.
        EXPECT_EQ(backItems, 7);
        EXPECT_EQ(documentPageCount(*back), 3);
    }
}
