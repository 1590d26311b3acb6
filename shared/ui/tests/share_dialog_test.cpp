// The share dialog run scripted: each kind of page item with its pane and the remembered
// choices, a chained text box offered only the content, names refused, an existing item
// shown as it is shared and renamed, a cancelled run leaving no undo step, and the share
// command reaching the dialog.
#include "shared/ui/share_dialog.h"

#include <cstring>
#include <memory>

#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "items/item_predicates.h"
#include "pictures/picture_registry.h"
#include "shared/sharing_operations.h"
#include "shared/shared_kind_registry.h"
#include "fileformat/tests/program_resources.h"
#include "shared/tests/shared_fixture.h"
#include "shared/ui/tests/share_dialog_fixture.h"
#include "shared/ui/shared_content_palette_observer.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

namespace {

// Runs the share dialog with scripted actions standing in for the user, then checks what it
// showed, described, stored and recorded for undo. The actions given to runNew are queued first
// and run while the dialog is up, so seen and click belong inside them; what must be checked
// afterwards is copied out through captured variables. Results are read from the manager and the
// undo history once the run has returned. Both are shared by the runs within a test, so a test
// that confirms several shares clears them between passes.
class ShareDialogTest : public ShareDialogFixture {
protected:
    // What the first pane shows, read inside a scripted run.
    struct Shown {
        bool box, content, objectRadio, contentRadio;
        int32_t boxState, contentState, radioState;
        std::string name;
        int32_t confirmState;
    };
    static ShareOptionsPane* firstPane() {
        // The cast is unchecked: it relies on the panes in this area being ShareOptionsPane
        // objects. Null means that no pane is there, which seen allows for.
        return DlgGetPaneCount(kSharePaneArea) ? static_cast<ShareOptionsPane*>(DlgGetPaneAt(kSharePaneArea, 0)) : nullptr;
    }
    static Shown seen() {
        // Zeroed first, because without a pane the function returns early and the checks must then
        // read false. The name and the confirm button belong to the dialog itself, so they are
        // read before the pane becomes current.
        Shown s{};
        s.name = DlgGetItemText(kShareNameItem);
        s.confirmState = DlgGetItemState(kShareConfirmItem);
        ShareOptionsPane* pane = firstPane();
        if (!pane) return s;
        // From here to the return the item numbers are looked up in the pane, not in the dialog
        // around it.
        DlgPaneScope scope(pane);
        s.box = DlgGetCheck(kShareBoxCheck);
        s.content = DlgGetCheck(kShareContentCheck);
        s.objectRadio = DlgGetCheck(kShareObjectRadio);
        s.contentRadio = DlgGetCheck(kShareContentRadio);
        s.boxState = DlgGetItemState(kShareBoxCheck);
        s.contentState = DlgGetItemState(kShareContentCheck);
        s.radioState = DlgGetItemState(kShareContentRadio);
        return s;
    }
    static void click(int16_t paneItem) {
        // Needs a pane to be there; unlike seen, it has no early return for a dialog without one.
        DlgPaneScope scope(firstPane());
        DlgClickItem(paneItem);
    }
    // Runs the dialog for a new share with the actions, ending with the item.
    void runNew(ItemObject* item, std::function<void()> actions, int16_t end = kShareConfirmItem) {
        // The script has to be queued before the dialog starts, since the run takes its actions
        // from there. The item in end closes the dialog: by default the confirm button, so a
        // caller that wants nothing stored must pass the cancel button.
        DialogScriptPush({kShareDialogId, std::move(actions), end});
        runShareDialog(item, 1, nullptr, nullptr, 0);
    }
    // Null both for an empty manager and for more than one item, so a non-null result also proves
    // that exactly one item was stored. A box shared with its content makes two items and gives
    // null here.
    SharedContentItem* onlyItem() { return manager().items().size() == 1 ? manager().items().begin()->first : nullptr; }
};

// The choice each pane describes, by the clicks made; the description the dialog hands on.
TEST_F(ShareDialogTest, EachKindOfBoxDescribesWhatItsPaneOffers) {
    // Each case starts from the pane's opening state, both checks on and the content radio chosen,
    // and the clicks toggle from there. For example, the story alone takes two clicks: the box
    // check goes off, which leaves the text kind, then the object radio turns that into the story
    // kind. Where the box is shared, subkind is 0 for the box alone, 1 with content only and 2
    // with the content object.
    struct Case {
        const char* why;
        uint8_t itemKind;
        int16_t clicks[2];  // pane items clicked in turn (0: none)
        int32_t kind;
        uint32_t subkind;
        bool object;  // the object is the page item (else its story or picture)
    } cases[] = {
        {"a text box: box and content, content only", kItemTextBox, {0, 0}, kSharedTextBoxKind, 1, true},
        {"a text box: box and the story", kItemTextBox, {kShareObjectRadio, 0}, kSharedTextBoxKind, 2, true},
        {"a text box: box alone", kItemTextBox, {kShareContentCheck, 0}, kSharedTextBoxKind, 0, true},
        {"a text box: its text alone", kItemTextBox, {kShareBoxCheck, 0}, kSharedTextKind, 0, false},
        {"a text box: its story alone", kItemTextBox, {kShareBoxCheck, kShareObjectRadio}, kSharedStoryKind, 0, false},
        {"a picture box: box and content", kItemPictureBox, {0, 0}, kSharedPictureBoxKind, 1, true},
        {"a picture box: its picture alone", kItemPictureBox, {kShareBoxCheck, 0}, kSharedPictureKind, 0, false},
        {"a picture box: its content object", kItemPictureBox, {kShareBoxCheck, kShareObjectRadio},
         kSharedPictureContentKind, 0, false},
        {"a plain box", kItemPlain, {0, 0}, kSharedNoContentBoxKind, 0, true},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = c.itemKind == kItemTextBox      ? textBox(id, u"Herbs")
                           : c.itemKind == kItemPictureBox ? pictureBox(id)
                                                           : put(kItemPlain, id);
        ++id;
        // Declared outside the actions because the pane fills it through its address while the
        // dialog is up, and it is checked after the run.
        SharedItemDescription d;
        runNew(item, [&] {
            ASSERT_EQ(DlgGetPaneCount(kSharePaneArea), 1) << "one pane for each box";
            // The loop variable hides the helper of the same name, hence the qualified call below.
            for (int16_t click : c.clicks)
                if (click) ShareDialogTest::click(click);
            EXPECT_FALSE(seen().name.empty()) << "a default name of the kind";
            EXPECT_EQ(seen().confirmState, kItemEnabled);
            // Asks the pane for its description directly, so the run can be cancelled and the
            // manager stays empty for the next case.
            DlgSendToPanes(kSharePaneArea, kShareDescribeCommand, 0, reinterpret_cast<intptr_t>(&d));
        }, kShareCancelItem);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.subkind, c.subkind);
        EXPECT_EQ(d.size, 24u);
        if (c.object) {
            EXPECT_EQ(d.object, ObjectRefOf(item));
        } else {
            EXPECT_NE(d.object, ObjectRefOf(item));
            // An unfilled description would also differ from the page item, so the reference must
            // be shown to be set as well.
            EXPECT_NE(d.object, 0u);
        }
    }
}

// Confirmed, a share of the text or the picture is stored under the name shown, as one
// undo step that undo takes back.
TEST_F(ShareDialogTest, AConfirmedContentShareIsStoredAndUndone) {
    ItemObject* text = textBox(15, u"Rosemary");
    ItemObject* picture = pictureBox(16);
    for (ItemObject* item : {text, picture}) {
        SCOPED_TRACE(item == text ? "text" : "picture");
        std::string name;
        runNew(item, [&] {
            // Unticking the box leaves the content alone, with the content radio still chosen: the
            // text or picture kind, stored as a single item.
            click(kShareBoxCheck);
            name = seen().name;
        });
        SharedContentItem* stored = onlyItem();
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->name.str(), name);
        EXPECT_EQ(sharedKindOf(*stored), item == text ? kSharedTextKind : kSharedPictureKind);
        EXPECT_TRUE(stored->uses(item));
        ASSERT_TRUE(history().canUndo());
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_TRUE(manager().items().empty());
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(manager().items().size(), 1u);
        clearUndoAndHistory();
        // The redo has just put the item back; left there, it would make onlyItem return null in
        // the second pass.
        manager().clear();
    }
}

TEST_F(ShareDialogTest, RememberedChoicesOpenANewShareAndAreSavedOnConfirm) {
    ItemObject* picture = pictureBox(20);
    // Content shared and content only are remembered and nothing for the box, so the pane opens
    // with the box unticked. A word of 0 would instead open with both checks on, as the text box
    // below shows.
    setPreferenceWord(appPreferences(), kShareRememberPictureBox, kRememberContentShared | kRememberContentOnly);
    runNew(picture, [] {
        const Shown s = seen();
        EXPECT_FALSE(s.box);
        EXPECT_TRUE(s.content);
        EXPECT_TRUE(s.contentRadio);
        EXPECT_FALSE(s.objectRadio);
        // Changes the choice after opening, so that the word saved on confirm differs from the one
        // read: only the content shared bit is left.
        click(kShareObjectRadio);
    });
    SharedItemDescription d;
    ASSERT_NE(onlyItem(), nullptr);
    onlyItem()->describe(d);
    EXPECT_EQ(d.kind, kSharedPictureContentKind);
    EXPECT_EQ(preferenceWord(appPreferences(), kShareRememberPictureBox), kRememberContentShared)
        << "the radio 5 chosen clears 0x1";
    // The text box words are their own: nothing remembered there, so both checks and 6.
    ItemObject* text = textBox(21, u"Thyme");
    runNew(text, [] {
        const Shown s = seen();
        EXPECT_TRUE(s.box && s.content && s.contentRadio);
    }, kShareCancelItem);
    EXPECT_EQ(preferenceWord(appPreferences(), kShareRememberTextBox), 0) << "a cancelled run saves nothing";
}

TEST_F(ShareDialogTest, AChainedTextBoxIsOfferedOnlyItsContent) {
    ItemObject* first = textBox(30, u"Long story");
    ItemObject* second = put(kItemTextBox, 31);
    // The link is set in both directions by hand, and the dialog is then run on the second box of
    // the chain.
    first->nextBox = second;
    second->previousBox = first;
    runNew(second, [] {
        const Shown s = seen();
        EXPECT_FALSE(s.box);
        EXPECT_EQ(s.boxState, kItemDisabled);
        EXPECT_TRUE(s.content);
        EXPECT_EQ(s.radioState, kItemEnabled);
    }, kShareCancelItem);
    // Linked by hand, the boxes are also unlinked by hand before the fixture tears them down.
    first->nextBox = nullptr;
    second->previousBox = nullptr;
}

TEST_F(ShareDialogTest, ATypedNameStaysWhenTheChoiceChanges) {
    ItemObject* box = textBox(40, u"Sage");
    runNew(box, [] {
        const std::string boxName = seen().name;
        // The clicks in this run take box and content from on/on to off/on, on/on, off/on, off/off
        // and back to off/on. The name is typed at the second state, so each later change would
        // replace it if the default still followed the choice.
        click(kShareBoxCheck);
        const std::string contentName = seen().name;
        EXPECT_NE(contentName, boxName) << "the default name follows the choice";
        DlgTypeText(kShareNameItem, "Kitchen herbs");
        click(kShareBoxCheck);
        EXPECT_EQ(seen().name, "Kitchen herbs");
        // Neither check: nothing to confirm.
        click(kShareBoxCheck);
        click(kShareContentCheck);
        EXPECT_EQ(seen().confirmState, kItemDisabled);
        EXPECT_EQ(seen().radioState, kItemDisabled);
        click(kShareContentCheck);
        EXPECT_EQ(seen().confirmState, kItemEnabled);
        EXPECT_EQ(seen().name, "Kitchen herbs");
    });
    // The run ended with the content alone ticked, so one item is expected; with the box ticked
    // too there would be two and onlyItem would give null.
    ASSERT_NE(onlyItem(), nullptr);
    EXPECT_EQ(onlyItem()->name.str(), "Kitchen herbs");
}

TEST_F(ShareDialogTest, EmptyAndTakenNamesAreRefused) {
    ItemObject* held = textBox(50, u"Basil");
    SharedTextItem item(&tables(), shown(held)->ref(), false, "Taken");
    ASSERT_NE(manager().addItem(&item), nullptr);
    ItemObject* box = textBox(51, u"Mint");
    // Three scripts serve one dialog: a refused confirm keeps it open and the next script carries
    // on in it. The box is unticked in the first, and that choice holds for the later attempts.
    DialogScriptPush({kShareDialogId, [] {
        click(kShareBoxCheck);
        DlgTypeText(kShareNameItem, "");
    }, kShareConfirmItem});
    DialogScriptPush({kShareDialogId, [] { DlgTypeText(kShareNameItem, "Taken"); }, kShareConfirmItem});
    DialogScriptPush({kShareDialogId, [] { DlgTypeText(kShareNameItem, "Fresh"); }, kShareConfirmItem});
    runShareDialog(box, 1, nullptr, nullptr, 0);
    // One record with two refusals shows that the dialog stayed open, rather than being closed and
    // run again.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 2);
    std::vector<int32_t> messages;
    for (const AlertRecord& r : AlertLog()) messages.push_back(r.message);
    EXPECT_EQ(messages, (std::vector<int32_t>{kShareNameEmptyMessage, kShareNameTakenMessage}));
    SharedContentItem* fresh = nullptr;
    EXPECT_TRUE(manager().findByName(String("Fresh"), &fresh));
}

TEST_F(ShareDialogTest, AnExistingBoxItemShowsItsSharingAndIsRenamed) {
    ItemObject* box = pictureBox(60);
    LayoutSharedSource src = source();
    SharedPictureBoxItem made(&src, box, -1, false, "Logo");
    // A picture content item, not a plain picture item, is what makes the box's subkind 2, and so
    // the object radio is the one found chosen below.
    made.setContentItem(new SharedPictureContentItem(pictureRegistryOfItem(box), pictureContentOf(box), false, "Logo picture"));
    SharedContentItem* stored = manager().addItem(&made);
    ASSERT_NE(stored, nullptr);
    SharedItemDescription d;
    stored->describe(d);
    ASSERT_EQ(d.kind, kSharedPictureBoxKind);
    ASSERT_EQ(d.subkind, 2u);
    // Counted after the setup, because the box's content item may be held beside it; only a change
    // during the edit matters.
    const size_t count = manager().items().size();
    clearUndoAndHistory();
    // Attached to the manager before the first run and alive until the test ends, so it outlasts
    // both runs that are given it.
    SharedContentPaletteObserver observer(&manager());
    DialogScriptPush({kShareDialogId, [] {
        const Shown s = seen();
        EXPECT_TRUE(s.box && s.content && s.objectRadio && !s.contentRadio);
        EXPECT_EQ(s.boxState, kItemDisabled);
        EXPECT_EQ(s.contentState, kItemDisabled);
        EXPECT_EQ(s.radioState, kItemDisabled);
        EXPECT_EQ(s.name, "Logo");
        SharedItemDescription none;
        DlgSendToPanes(kSharePaneArea, kShareDescribeCommand, 0, reinterpret_cast<intptr_t>(&none));
        EXPECT_EQ(none.kind, kSharedNoKind) << "an existing item describes no new share";
        DlgTypeText(kShareNameItem, "Logo 2");
    }, kShareConfirmItem});
    // Where a new share passes null, null and 0, the observer, the stored item and 1 make this an
    // edit of that item.
    runShareDialog(box, 1, &observer, stored, 1);
    EXPECT_EQ(stored->name.str(), "Logo 2");
    EXPECT_EQ(manager().items().size(), count) << "editing shares nothing new";
    ASSERT_TRUE(history().canUndo());
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(stored->name.str(), "Logo");
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(stored->name.str(), "Logo 2");
    // Unchanged, the name is accepted at once and nothing is recorded.
    clearUndoAndHistory();
    DialogScriptPush({kShareDialogId, [] {}, kShareConfirmItem});
    runShareDialog(box, 1, &observer, stored, 1);
    EXPECT_EQ(DialogLog().back().refusals, 0);
    EXPECT_FALSE(history().canUndo());
}

// The dialog shares each kind of box with the choices as it opens (the box with its
// content item where it has content): one undo step that takes the box and its content
// item away and brings both back, the page item a page item of the box each time.
TEST_F(ShareDialogTest, ABoxOfEachKindIsSharedAsOneStep) {
    struct Case {
        const char* why;
        ItemObject* item;
        int32_t kind;
        size_t stored;  // the box and its content item
    } cases[] = {
        {"a text box with its content", textBox(90, u"Parsley"), kSharedTextBoxKind, 2},
        {"a picture box with its picture", pictureBox(91), kSharedPictureBoxKind, 2},
        {"a plain box", put(kItemPlain, 92), kSharedNoContentBoxKind, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        clearUndoAndHistory();
        runNew(c.item, [] {});
        // No alert means that the default name was accepted as it stood.
        EXPECT_TRUE(AlertLog().empty());
        ASSERT_EQ(manager().items().size(), c.stored);
        SharedBoxItem* box = nullptr;
        // The content item sits in the same collection, so the box is picked out by its type and
        // not by its position.
        for (const auto& [item, count] : manager().items())
            if (auto* b = dynamic_cast<SharedBoxItem*>(item)) box = b;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(sharedKindOf(*box), c.kind);
        EXPECT_TRUE(box->uses(c.item));
        // The shared box keeps a page item of its own, apart from the one on the page that uses
        // it.
        EXPECT_NE(box->memberItem(), c.item);
        ASSERT_TRUE(history().undoSteps(1, 1));
        EXPECT_TRUE(manager().items().empty());
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(manager().items().size(), c.stored);
        // The pointer found before the undo is used again here, so the step must bring back the
        // same object and not a rebuilt one.
        EXPECT_TRUE(box->uses(c.item));
        clearUndoAndHistory();
        manager().clear();
    }
}

// A module's handler of hook 750 that hands back a title, an over-long name and references
// that name nothing: the name is shown cut to 255 characters, the bad references are
// taken for nothing.
TEST_F(ShareDialogTest, AModulesAnswersInTheOptionsBlockAreCheckedAndCut) {
    static String longName(std::string(300, 'n'));
    static String title("Module title");
    // The handler captures nothing and reaches the answers through static storage, which also lets
    // the test change them between the two runs without registering again.
    static StringRef answers[2];
    answers[0] = title.ref();
    answers[1] = longName.ref();
    uint16_t handle = 0;
    auto handler = [](void* block) -> int32_t {
        auto* b = static_cast<ShareOptionsBlock*>(block);
        b->title = answers[0];
        b->name = answers[1];
        return 0;
    };
    ASSERT_EQ(registerHookHandler(kHookShareOptions, handler, 1, 100, &handle), 0);
    ItemObject* box = textBox(95, u"Oregano");
    std::string shown, titleShown;
    runNew(box, [&] {
        shown = DlgGetItemText(kShareNameItem);
        // Read during the run, while the dialog's record is the current one.
        titleShown = DlgGetCurrentRecord() ? DlgGetCurrentRecord()->title : "";
    }, kShareCancelItem);
    EXPECT_EQ(shown, std::string(255, 'n'));
    EXPECT_EQ(titleShown, "Module title");
    // References that name no text: the default name stays.
    answers[0] = 0xFFFFFFu;
    // A live reference, but to a page item and not a string: the dialog has to check what kind of
    // object it names, not just that it names one.
    answers[1] = ObjectRefOf(box);
    runNew(box, [&] { shown = DlgGetItemText(kShareNameItem); }, kShareCancelItem);
    EXPECT_FALSE(shown.empty());
    // A length of 255 would mean that the cut name of the first run had been shown again.
    EXPECT_NE(shown.size(), 255u);
    // Only EXPECT checks follow the registration, so this is reached even when one of them fails.
    unregisterHookHandler(kHookShareOptions, handle);
}

TEST_F(ShareDialogTest, ACancelledRunLeavesNoStepAndNoItem) {
    ItemObject* box = textBox(70, u"Chives");
    // Drops whatever making the text box recorded, so that a step found afterwards could only come
    // from the dialog.
    clearUndoAndHistory();
    runNew(box, [] {}, kShareCancelItem);
    EXPECT_TRUE(manager().items().empty());
    EXPECT_FALSE(history().canUndo());
}

TEST_F(ShareDialogTest, WithoutHandlersThereIsNoPaneAndNothingToConfirm) {
    // The fixture installed these handlers in SetUp and its TearDown removes them again, so the
    // removal has to bear being called twice.
    removeShareOptionHandlers();
    ItemObject* box = textBox(80, u"Dill");
    runNew(box, [] {
        EXPECT_EQ(DlgGetPaneCount(kSharePaneArea), 0);
        // With no pane, seen returns early, but it has read the confirm button by then, so this
        // state is a real one and not the zeroed default.
        EXPECT_EQ(seen().confirmState, kItemDisabled);
    }, kShareCancelItem);
}

}  // namespace
