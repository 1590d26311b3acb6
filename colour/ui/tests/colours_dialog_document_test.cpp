// The Colours dialog over the colours of an open project: Save merges the working list into
// the project's colours, moves the uses of a deleted colour to its replacement and marks
// the project changed; the application's defaults are left alone.
#include "colour/ui/colours_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_test_support.h"
#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/modified_history.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/startup_stage.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "pictures/picture_steps.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/default_lists.h"
#include "resources/ui/dialog_frames.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "toolbox/interface_requests.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/resources.h"

namespace {

// SetUp asks addColourDefinition for these very ids, so the checks can look a colour up by id
// without going through its name.
enum : int16_t { kTeal = 30, kGold = 31 };

// Searches the rows as they stand now and returns -1 for a colour that is not listed, which is how
// the tests prove a deletion. Rows move up when a colour goes, so a row number is looked up anew
// before each use and not kept.
int32_t rowOf(int16_t list, int16_t colourId) {
    for (int32_t row = 0; row < DlgListRowCount(list); ++row)
        if (listRowColourId(list, row) == colourId) return row;
    return -1;
}

// The handler is registered without a pointer of its own, so its count lives at file scope and the
// test must set it to zero before registering.
int32_t pictureChanges = 0;
int32_t countPictureChanges(void*) {
    ++pictureChanges;
    return 0;
}

// The last argument of registerCodeHandler comes back as user; it must point to an int32_t, as it
// is used unchecked.
int32_t countCall(void*, void* user) {
    ++*static_cast<int32_t*>(user);
    return 0;
}

// A project "Brochure" of one layout, current, whose colours hold Teal and Gold and whose
// character style "Gold text" uses Gold.
class ColoursDialogDocumentTest : public ApplicationColoursTest {
protected:
    // The hook bus, the document table and the project registry are started in this order after
    // the base fixture, and TearDown stops them in the reverse one.
    void SetUp() override {
        ApplicationColoursTest::SetUp();
        AlertLogClear();
        DialogScriptClear();
        DialogLogClear();
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        startProjectRegistry();
        // The startup stage is a global, so the old value is kept here and put back in TearDown
        // for the tests that follow.
        savedStage_ = startupStage;
        startupStage = kStartupFinished;
        const String name("Brochure");
        project = projectRegistry->createProject(&name, 1);
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
        document = table.documentAtIndex(index);
        document->documentId = table.assignDocumentId(index);
        initDocumentRecord(*document);
        project->addLayoutToProject(index, true);
        // The switch returns the index that was current before, which TearDown needs. It must come
        // before currentColourTable, whose answer depends on the current document.
        savedIndex_ = switchToDocumentIndex(index);
        colours = currentColourTable();
        // These two checks keep the tests honest: if the project shared the application's table, a
        // Save into the wrong colours would look right.
        ASSERT_NE(colours, nullptr);
        ASSERT_NE(colours, application);
        int32_t out = 0;
        ColourResourceList& list = colourListOf(colours)->list();
        ASSERT_EQ(list.addColourDefinition(modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x6000, 0}), kTeal, &out),
                  kResourceDone);
        ASSERT_EQ(list.addColourDefinition(modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0}), kGold, &out),
                  kResourceDone);
        // styleColour reads the last record of the list, so this style has to remain the last one
        // added.
        const CharacterStyleRecord style = characterStyle("Gold text", kGold);
        ASSERT_EQ(documentCharacterStyleList(*document)->addRawRecord(&style, -1, nullptr), 0);
        // Cleared at the very end, after the colours and the style are in, so that a later value
        // other than 0 can only come from the dialog.
        project->modifiedState = 0;
    }
    void TearDown() override {
        // The former document is made current again while the table that holds this one is still
        // running.
        switchToDocumentIndex(savedIndex_);
        startupStage = savedStage_;
        stopProjectRegistry();
        stopDocumentTable();
        stopHookBus();
        PrefsClearValues();
        AlertLogClear();
        DialogScriptClear();
        DialogLogClear();
        ApplicationColoursTest::TearDown();
    }
    // Reads the record from the list at each call, so it shows the colour before and after Save
    // without a stale pointer. The list must not be empty, since the index is count() - 1.
    int16_t styleColour() {
        ResourceList* styles = documentCharacterStyleList(*document);
        return static_cast<const CharacterStyleRecord*>(styles->resourceAtIndex(styles->count() - 1)->recordData())
            ->character.colourId;
    }

    // The Colours dialog deletes the colour and closes with the button.
    static void scriptDeletion(int16_t colourId, int16_t button) {
        DialogScriptPush({kColoursDialog,
                          [colourId] {
                              // Selecting a row from code is followed by the hit that a user's
                              // click would bring, so the dialog takes note of the selection
                              // before Delete is clicked.
                              DlgListSelectRow(kColoursList, rowOf(kColoursList, colourId));
                              DlgCallItemHit(kColoursList, kHitRowChosen, 0);
                              DlgClickItem(kColoursDeleteButton);
                          },
                          button});
    }

    // These three pointers are borrowed: the fixture frees none of them, and they are good only
    // until TearDown stops the registry and the table.
    ProjectObject* project = nullptr;
    DocumentRecord* document = nullptr;
    ColourTable* colours = nullptr;

private:
    int16_t savedStage_ = 0;
    DocumentIndex savedIndex_ = -1;
};

// Picks the redraw requests out of the interface log in the order they were made. An empty result
// means that no view was asked to redraw, and a value of -1 stands for every layout.
std::vector<int32_t> viewRedraws() {
    std::vector<int32_t> out;
    for (const InterfaceRequest& r : InterfaceRequestLog())
        if (r.kind == InterfaceRequestKind::invalidateViews) out.push_back(r.value);
    return out;
}

// Checks the same facts twice: inside the script, where the project must still hold Gold, and
// after the run, where Save has carried the deletion over.
TEST_F(ColoursDialogDocumentTest, SaveMovesTheUsesOfADeletedColourToItsReplacement) {
    int32_t saved = 0;
    registerCodeHandler(kProgramOwnerCode, kHookColoursSaved, &countCall, kHookModeInTurn, kHookPriorityFirst, nullptr,
                        &saved);
    DialogScriptPush({kColoursDialog,
                      [&] {
                          DlgListSelectRow(kColoursList, rowOf(kColoursList, kGold));
                          DlgCallItemHit(kColoursList, kHitRowChosen, 0);
                          DlgClickItem(kColoursDeleteButton);
                          EXPECT_EQ(rowOf(kColoursList, kGold), -1);
                          EXPECT_TRUE(colourIdExists(colours, kGold)) << "not before Save";
                          EXPECT_EQ(styleColour(), kGold);
                      },
                      kColoursSaveButton});
    // Queued after the answer of the Colours dialog because this dialog opens while that one's
    // actions run, at the click on Delete.
    DialogScriptPush({kReplacementDialog, [] { DlgChooseRow(kReplacementList, rowOf(kReplacementList, kTeal)); }, 1});
    // Cleared right before the run, so the single redraw counted below cannot come from SetUp.
    InterfaceRequestLogClear();
    EXPECT_EQ(runColoursDialog(), kColoursSaveButton);
    EXPECT_EQ(viewRedraws(), std::vector<int32_t>{-1}) << "every layout is drawn again once";

    // The replacement dialog closes first and is logged first, so the Colours dialog is the last
    // entry.
    EXPECT_EQ(DialogLog().back().title, ReplaceParamInText(InterfaceStringText(kTextColoursOfProject), "Brochure", ""));
    EXPECT_FALSE(colourIdExists(colours, kGold));
    EXPECT_TRUE(colourIdExists(colours, kTeal));
    EXPECT_EQ(styleColour(), kTeal);
    EXPECT_EQ(project->modifiedState, 3);
    EXPECT_EQ(saved, 1) << "told once that the colours were saved";
    EXPECT_TRUE(colourIdExists(application, 1));
    // The handle is released only if one was found, so a failed check does not also leave a
    // resource held.
    Handle stored = ResourceGet1(kResourceDefaultColours, kDefaultColoursResourceId);
    EXPECT_FALSE(stored) << "the application's defaults stay as they were";
    if (stored) ResourceRelease(stored);
}

// Saved colours reach the pictures they colour as every kept colour change does: each
// picture coloured by a document colour takes its colouring again and is reported once.
TEST_F(ColoursDialogDocumentTest, SaveRefreshesThePicturesTheColoursColour) {
    auto* box = static_cast<ItemObject*>(newItemOfKind(kItemPictureBox));
    auto* other = static_cast<ItemObject*>(newItemOfKind(kItemPictureBox));
    box->documentId = other->documentId = document->documentId;
    // The reason and the box together name the holder of the reference, so the releases at the end
    // must pass the same pair for each picture.
    PictureContent* tinted = document->model->pictureRegistry->createContent(kReasonDocumentBox, box, nullptr);
    tinted->data = HandleNewClear(8);
    tinted->colourKind = 2;
    tinted->colourSub.colour = kTeal;
    // The keys start at values other than 0, so a reset shows: the tinted picture must fall from
    // 42 to 0, while the other, which has no document colour, must keep 43.
    tinted->shownImageKey = 42;
    PictureContent* own = document->model->pictureRegistry->createContent(kReasonDocumentBox, other, nullptr);
    own->data = HandleNewClear(8);
    own->colourKind = 5;
    own->shownImageKey = 43;
    pictureChanges = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPictureContentChanged, countPictureChanges, kHookModeInTurn, 500, &handle), 0);
    // Gold goes, Teal takes its uses.
    scriptDeletion(kGold, kColoursSaveButton);
    DialogScriptPush({kReplacementDialog, [] { DlgChooseRow(kReplacementList, rowOf(kReplacementList, kTeal)); }, 1});
    EXPECT_EQ(runColoursDialog(), kColoursSaveButton);
    // The picture uses Teal, which is neither deleted nor changed here, so the refresh is not
    // limited to pictures that used the deleted Gold.
    EXPECT_NE(tinted->stepList().findStep(kColouringStep), nullptr);
    EXPECT_EQ(tinted->shownImageKey, 0u);
    EXPECT_EQ(own->shownImageKey, 43u);
    EXPECT_EQ(pictureChanges, 1) << "the coloured picture, once";
    EXPECT_EQ(document->modifiedState, kStateEdited);
    // The boxes are on no page: they and their pictures go with the test.
    unregisterHookHandler(kHookPictureContentChanged, handle);
    document->model->pictureRegistry->releaseReference(*tinted, kReasonDocumentBox, box);
    document->model->pictureRegistry->releaseReference(*own, kReasonDocumentBox, other);
    destroyItem(box);
    destroyItem(other);
}

TEST_F(ColoursDialogDocumentTest, CancelLeavesTheProjectAlone) {
    // Nothing set up here uses Teal, so no replacement is asked for and the one scripted answer is
    // enough.
    scriptDeletion(kTeal, kColoursCancelButton);
    InterfaceRequestLogClear();
    runColoursDialog();
    EXPECT_TRUE(viewRedraws().empty());
    EXPECT_TRUE(colourIdExists(colours, kTeal));
    EXPECT_EQ(project->modifiedState, 0);
}

}  // namespace
