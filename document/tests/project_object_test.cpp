/*
 * Checks how a project, its shared model and its layouts stay in step as layouts come and go,
 * names and keys change, and edits are marked, pushed and popped. Most tests get a project from
 * newProject, add layouts with addLayout and reach a layout's record by its index, so indices in
 * the project, the document table and the listener strings compare directly. Layouts point to the
 * one model inside the project, which is why a change in its tables shows in the project's folded
 * state and reaches listeners on two layouts. The model test and the last test build their objects
 * directly, because they choose the model kind themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "attributes/attribute_registry.h"
#include "document/document_listener.h"
#include "document/document_model.h"
#include "items/keyed_registry.h"
#include "document/modified_state.h"
#include "document/tests/project_test_support.h"
#include "pictures/picture_registry.h"
#include "resources/resource_tables.h"
#include "shared/shared_content_manager.h"
#include "text/text_attribute_tables.h"

namespace {

// The cast to one access interface chooses the part that read or replace works on. The two
// dispatchers have the same value type, so the argument alone could not tell them apart.
TEST(DocumentModelTest, KindsAndAccessorsOfTheModel) {
    // The models take the address of this pointer, so it is declared before them and outlives
    // them.
    UndoHistory* history = nullptr;
    DocumentModel empty(&history, 2);
    DocumentModel defaults(&history, 1);
    EXPECT_TRUE(empty.resourceTables->hyphenationSets.isEmpty()) << "kind 2: empty lists";
    EXPECT_FALSE(defaults.colourTable->entries.empty()) << "other kinds: the default colours";

    // The handle that read gives back belongs to the caller. The variable is filled twice in this
    // test and disposed after each use.
    Handle records;
    static_cast<HyphenationSetsAccess&>(empty).read(&records);
    ASSERT_TRUE(records) << "an empty list reads as an empty handle, not null";
    EXPECT_EQ(HandleSize(records), 0);
    HandleDispose(records);

    // A list replaced through its accessor takes the records of the handle.
    defaults.resourceTables->dashes.removeAll(1);
    DashStripeRecord dash{};
    setRecordName(dash.name, "Rail");
    ASSERT_EQ(defaults.resourceTables->dashes.addRawRecord(&dash, -1, nullptr), 0);
    // With one record in the list the handle is exactly kDashRecordSize long: the form is bare
    // records with no count or header, and the number of records has to come from the size.
    static_cast<DashStylesAccess&>(defaults).read(&records);
    EXPECT_EQ(HandleSize(records), kDashRecordSize);
    // Replacing copies the records out and leaves the handle with the caller, who still disposes
    // it below.
    EXPECT_EQ(static_cast<DashStylesAccess&>(empty).replace(&records), 0);
    ASSERT_EQ(empty.resourceTables->dashes.count(), 1);
    EXPECT_EQ(empty.resourceTables->dashes.resourceAtIndex(0)->name(), "Rail");
    HandleDispose(records);

    // Parts that cannot be replaced stay as they are.
    ResourceTables* otherTables = defaults.resourceTables;
    // If the pointer were taken over, two models would share one set of tables and an edit in one
    // would show in the other.
    static_cast<ResourceTablesAccess&>(empty).replace(&otherTables);
    EXPECT_NE(empty.resourceTables, defaults.resourceTables);
    // The second reader gives the address of the store inside the text tables, not a copy, so what
    // is changed through it changes the model.
    TextStore* store = nullptr;
    static_cast<TextStoreAccess&>(empty).read2(&store);
    EXPECT_EQ(store, &empty.textAttributeTables->textStore);
    // Null beforehand lets the check see that nothing was written. A caller has to set its
    // variable first, since after such a call it holds whatever it held before.
    TextAttributeTables* tables = nullptr;
    static_cast<TextAttributeTablesAccess&>(empty).read2(&tables);
    EXPECT_EQ(tables, nullptr) << "a part without a second reader leaves the value alone";

    // Two parts of one value type keep their own operations.
    AttributeDispatcher* first = nullptr;
    AttributeDispatcher* second = nullptr;
    static_cast<AttributeDispatcherAccess&>(empty).read(&first);
    static_cast<SecondAttributeDispatcherAccess&>(empty).read(&second);
    EXPECT_EQ(first, empty.dispatcher1);
    EXPECT_EQ(second, empty.dispatcher2);
    EXPECT_NE(first, second);

    // No length is passed, so the source has to hold at least kModelBlockSize bytes. The last byte
    // is the one checked because it shows that the copy ran to the end.
    std::vector<uint8_t> block(kModelBlockSize, 0x5A);
    uint8_t* in = block.data();
    static_cast<ModelBlockAccess&>(empty).replace(&in);
    EXPECT_EQ(empty.modelBlock[kModelBlockSize - 1], 0x5A);

    EXPECT_EQ(empty.modelExtraPart(), empty.modelExtraPart()) << "made once";
    // Destroying the model from any of its interfaces destroys all of it.
    auto* model = new DocumentModel(&history, 1);
    // Deleting through a base pointer needs a virtual destructor in that interface, as the base
    // may not even lie at the start of the object. There is nothing to compare afterwards; the
    // step passes by running through.
    delete static_cast<PictureRegistryAccess*>(model);
}

// Hears every project event.
struct ProjectProbe : ProjectListener {
    // Events are kept as text in order of arrival, so one comparison covers kind, index, order and
    // number. A layout added at index 3 would leave "added 3" and then "key 3".
    std::vector<std::string> heard;
    void layoutAdded(DocumentIndex i) override { heard.push_back("added " + std::to_string(i)); }
    void layoutRemoved(DocumentIndex i) override { heard.push_back("removed " + std::to_string(i)); }
    void layoutKeyAssigned(DocumentIndex i) override { heard.push_back("key " + std::to_string(i)); }
    void projectNameChanged() override { heard.push_back("name"); }
    void singleLayoutModeChanged() override { heard.push_back("single"); }
};

// The sections share one project and depend on their order: the events are compared while only the
// three additions have happened, the changed states are back at 0 before a layout is closed, and
// the closing comes last.
TEST_F(ProjectTest, AProjectOfThreeLayouts) {
    ProjectObject* project = newProject("Catalogue");
    // The probe is a local while the project is still open when this function returns, so it is
    // registered before the first layout and removed at the end; otherwise the project would keep
    // a pointer to a dead listener.
    ProjectProbe probe;
    project->addProjectListener(&probe);
    const DocumentIndex cover = addLayout(project, "Cover");
    const DocumentIndex inside = addLayout(project, "Inside");
    const DocumentIndex back = addLayout(project, "Back");

    // In order, with unique keys, sharing the model.
    EXPECT_EQ(project->layouts, (std::vector<DocumentIndex>{cover, inside, back}));
    // False as the second argument counts hidden layouts too. Going forward from the last layout
    // gives null, whereas null as the starting point of the backward walk means begin at the end.
    EXPECT_EQ(project->firstLayoutOfProject(), &record(cover));
    EXPECT_EQ(project->nextLayoutOfProject(&record(cover), false), &record(inside));
    EXPECT_EQ(project->nextLayoutOfProject(&record(back), false), nullptr);
    EXPECT_EQ(project->previousLayoutOfProject(nullptr, false), &record(back));
    // A set drops duplicates, so three entries after three layouts prove the keys distinct.
    std::set<int32_t> keys;
    for (DocumentIndex i : project->layouts) {
        keys.insert(record(i).layoutKey);
        EXPECT_EQ(project->layoutByKey(record(i).layoutKey), &record(i));
        EXPECT_EQ(record(i).model, &project->model);
        EXPECT_EQ(record(i).project, project);
    }
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(project->findLayoutByName(String("Inside")), inside);
    EXPECT_EQ(project->projectFormatVersion(), 'D');

    // Listeners were told of every step once.
    const std::vector<std::string> want = {
        "added " + std::to_string(cover), "key " + std::to_string(cover),
        "added " + std::to_string(inside), "key " + std::to_string(inside),
        "added " + std::to_string(back), "key " + std::to_string(back)};
    // The key event follows the added event of the same layout, so a listener that needs the key
    // should wait for layoutKeyAssigned.
    EXPECT_EQ(probe.heard, want);

    // The changed state of every part is folded, and cleared together.
    EXPECT_EQ(project->projectModifiedState(), 0);
    struct Part { const char* name; ChangeState* state; };
    const Part parts[] = {
        {"text tables", &project->model.textAttributeTables->changeState},
        {"text store", &project->model.textAttributeTables->textStore.changeState},
        {"shared content", &project->sharedContent->changeState},
        {"resource tables", &project->model.resourceTables->changeState},
        {"picture registry", &project->model.pictureRegistry->changeState},
    };
    // The table points at the live states, so setChanged writes into the project itself. Each part
    // goes back to 0 before the next is tried, or an earlier mark could hide a part that is not
    // folded in.
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        p.state->setChanged(1);
        EXPECT_EQ(project->projectModifiedState(), 1);
        p.state->setChanged(0);
    }
    // With the five parts at 0 and this layout at 3 the project answers 3: the layout's value
    // comes through as it is, not reduced to a plain 1.
    setDocumentModifiedState(record(back), 3);
    EXPECT_EQ(project->projectModifiedState(), 3) << "a layout's edit";
    for (const Part& p : parts) p.state->setChanged(1);
    project->setProjectModifiedState(0);
    EXPECT_EQ(project->projectModifiedState(), 0);
    EXPECT_EQ(record(back).modifiedState, 0);
    for (const Part& p : parts) EXPECT_EQ(p.state->changed(), 0) << p.name;

    // Removing a layout keeps the order of the others and frees its key.
    const int32_t insideKey = record(inside).layoutKey;
    // The key was copied out beforehand because closing frees the slot, after which the record can
    // no longer be asked for it.
    projectRegistry->closeLayout(project, inside);
    EXPECT_EQ(project->layouts, (std::vector<DocumentIndex>{cover, back}));
    EXPECT_EQ(project->layoutByKey(insideKey), nullptr);
    EXPECT_FALSE(documentTable().isDocumentSlotInUse(inside));
    EXPECT_EQ(probe.heard.back(), "removed " + std::to_string(inside));
    project->removeProjectListener(&probe);
}

// Pushing a marker saves the states of the project, its layouts and its parts under a token, and
// popping brings them back. Odd markers save 1 or 3 and even ones 0, so the newest, 51, holds
// values that differ from the zeros written before the pop.
TEST_F(ProjectTest, MarkersAreFiftyDeepAcrossAllParts) {
    ProjectObject* project = newProject("Markers");
    const DocumentIndex a = addLayout(project, "A");
    addLayout(project, "B");
    for (int32_t marker = 1; marker <= 51; ++marker) {
        project->modifiedState = static_cast<uint8_t>(marker % 2);
        record(a).modifiedState = static_cast<uint8_t>(marker % 2 ? 3 : 0);
        project->sharedContent->changeState.setChanged(static_cast<uint8_t>(marker % 2));
        project->model.pictureRegistry->changeState.setChanged(static_cast<uint8_t>(marker % 2 ? 3 : 0));
        project->pushProjectMarker(marker);
    }
    EXPECT_EQ(project->markerStack.size(), 50u);
    EXPECT_EQ(project->markerStack.oldest().token, 2) << "the 51st marker dropped the oldest";
    // The separate histories have to drop their oldest entry together with the marker stack. If
    // one kept more, a pop would give that part the state of another marker.
    EXPECT_EQ(record(a).modifiedHistory.size(), 50u);
    EXPECT_EQ(project->sharedContent->changeState.history().size(), 50u);

    project->modifiedState = 0;
    record(a).modifiedState = 0;
    project->sharedContent->changeState.setChanged(0);
    project->model.pictureRegistry->changeState.setChanged(0);
    // Markers come off newest first: with 51 on top, asking for 50 answers 12, and 51 can still be
    // popped afterwards.
    EXPECT_EQ(project->popProjectMarker(50), 12) << "not the newest marker: nothing changes";
    EXPECT_EQ(project->modifiedState, 0);
    EXPECT_EQ(project->popProjectMarker(51), 0);
    EXPECT_EQ(project->modifiedState, 1);
    EXPECT_EQ(record(a).modifiedState, 3);
    EXPECT_EQ(project->sharedContent->changeState.changed(), 1);
    EXPECT_EQ(project->model.pictureRegistry->modifiedState(), 3);
}

// While the mode is on, the layout's own name is kept aside. The name goes from "Layout 1" to
// "Flyer", follows the project to "Leaflet", and returns to "Layout 1" when the mode ends.
TEST_F(ProjectTest, LayoutNamesKeysAndSingleLayoutMode) {
    ProjectObject* project = newProject("Flyer");
    const DocumentIndex first = addLayout(project, "Layout 1");
    project->setSingleLayoutMode(true, true);
    EXPECT_EQ(record(first).name.str(), "Flyer") << "the only layout carries the project's name";
    project->setProjectName(String("Leaflet"));
    EXPECT_EQ(record(first).name.str(), "Leaflet");

    const DocumentIndex second = addLayout(project, "Layout 2");
    EXPECT_EQ(project->singleLayoutMode, 0) << "a second visible layout ends the mode";
    EXPECT_EQ(record(first).name.str(), "Layout 1") << "and the first layout has its own name back";
    project->setSingleLayoutMode(true, true);
    EXPECT_EQ(project->singleLayoutMode, 0) << "refused with two visible layouts";

    String name;
    // Null asks for the default base; 1 and 2 are taken, so 3 is next. The name is only proposed,
    // not reserved, which is why the second call can give "Layout 3" again.
    project->makeUniqueLayoutName(name, nullptr);
    EXPECT_EQ(name.str(), "Layout 3");
    const String base("Layout 1");
    project->makeUniqueLayoutName(name, &base);
    EXPECT_EQ(name.str(), "Layout 3") << "the base's number counts up past the names in use";

    // A hidden layout stays in the project, but it is not counted as visible and a walk with true
    // as its second argument passes over it.
    project->setLayoutVisible(&record(second), false);
    EXPECT_EQ(project->visibleLayoutCount(), 1);
    EXPECT_EQ(project->nextLayoutOfProject(&record(first), true), nullptr);
    EXPECT_EQ(project->lastVisibleLayout(), &record(first));

    // A layout whose stored key another layout holds gets a fresh one.
    record(second).layoutKey = record(first).layoutKey;
    // Only the layout passed in is changed. The one already holding the key keeps it, so a lookup
    // by that key still finds the first layout.
    project->assignLayoutKey(second);
    EXPECT_NE(record(second).layoutKey, record(first).layoutKey);
    EXPECT_EQ(project->layoutByKey(record(first).layoutKey), &record(first));
}

// The stamp is marked in place, 0x80 becoming 0x81, so the second stamp starts again from unmarked
// bytes and must still match the stored one. The history grows by 4 bytes for a new stamp: 4 after
// two equal ones, 8 after a different one.
TEST_F(ProjectTest, VersionStampsAreKeptOnce) {
    ProjectObject* project = newProject("Stamps");
    ProjectVersionStamp stamp{{0x01, 0x00, 0x80, 0x00}};
    EXPECT_EQ(project->recordProjectVersion(&stamp, 4), 0);
    EXPECT_EQ(stamp.bytes[2], 0x81) << "the stored form marks the stage byte";
    ProjectVersionStamp again{{0x01, 0x00, 0x80, 0x00}};
    EXPECT_EQ(project->recordProjectVersion(&again, 4), 0);
    EXPECT_EQ(HandleSize(project->versionHistory), 4);
    ProjectVersionStamp earlier{};
    project->recordProjectVersion(&earlier, 0);
    EXPECT_EQ(HandleSize(project->versionHistory), 8);
}

TEST_F(ProjectTest, AProjectWithoutLayouts) {
    ProjectObject* project = projectRegistry->createProject(nullptr, 1);
    EXPECT_EQ(project->name.str(), "Project 1") << "an untitled project is numbered";
    EXPECT_EQ(project->projectFormatVersion(), 'D');
    EXPECT_EQ(project->firstLayoutOfProject(), nullptr);
    EXPECT_EQ(project->nextLayoutOfProject(nullptr, false), nullptr);
    EXPECT_EQ(project->projectLayoutCount(), 0);
    FileSpec fileSpec;
    // Both questions answer 12 here, so a caller has to look at the code before using the file
    // spec.
    EXPECT_EQ(project->projectLayoutFileSpec(&fileSpec, 0), 12);
    EXPECT_EQ(project->projectFileSpec(&fileSpec), 12);
}

}  // namespace

namespace {

// Counts calls rather than setting a flag, so that a change passed on twice is noticed.
struct RefreshProbe : DocumentListener {
    int32_t refreshes = 0;
    void documentRefresh() override { ++refreshes; }
};

TEST_F(ProjectTest, PartsOfTheProjectOutsideItsLayouts) {
    ProjectObject* project = newProject("Parts");
    const DocumentIndex a = addLayout(project, "A");
    const DocumentIndex b = addLayout(project, "B");

    // A change of the colour or dash list reaches every layout's listeners once.
    RefreshProbe probeA, probeB;
    addDocumentListener(record(a), &probeA);
    addDocumentListener(record(b), &probeB);
    ResourceTables* tables = project->model.resourceTables;
    // The listeners are already attached at this point, yet the count is 1 after the addition that
    // follows, so clearing the list must not be passed on as a refresh.
    tables->dashes.removeAll(1);
    DashStripeRecord dash{};
    setRecordName(dash.name, "Rail");
    ASSERT_EQ(tables->dashes.addResource(DashResource(dash), -1, nullptr), 0);
    EXPECT_EQ(probeA.refreshes, 1) << "an addition is passed on";
    ResourceObject& entry = *tables->dashes.resourceAtIndex(0);
    dash.patternLength = 7;
    tables->dashes.storeResourceRecord(entry, &dash, 0);
    EXPECT_EQ(probeA.refreshes, 1) << "a change without notification is not passed on";
    // The record is the same one stored a moment ago and listeners are still told: the last
    // argument decides, not a comparison of old and new contents.
    tables->dashes.storeResourceRecord(entry, &dash, 1);
    EXPECT_EQ(probeA.refreshes, 2);
    EXPECT_EQ(probeB.refreshes, 2);
    removeDocumentListener(record(a), &probeA);
    removeDocumentListener(record(b), &probeB);

    // The result tells whether a helper was there before, so it is false and then true. The test
    // keeps no pointer to either helper; both are handed over to the project.
    EXPECT_FALSE(project->setProjectFileHelper(new ProjectFileHelper(0, project, 0)));
    EXPECT_TRUE(project->setProjectFileHelper(new ProjectFileHelper(1, project, 0)))
        << "replacing one helper by another";
    project->projectValueAccessor()->set(77);
    EXPECT_EQ(project->projectValue, 77);
    EXPECT_EQ(project->registry.key(), std::make_pair(13, project->projectId));

    // A layout that leaves its project takes its keyed entries along.
    documentKeyedRegistry().add(record(b).documentId, 1, 5);
    // Copied before the close, as the record is gone afterwards while the keyed registry is still
    // asked about the old id.
    const DocumentId bId = record(b).documentId;
    projectRegistry->closeLayout(project, b);
    EXPECT_EQ(documentKeyedRegistry().count(bId, 1), 0u);

    EXPECT_FALSE(project->projectHasPictureTrouble());
}

}  // namespace

namespace {

// The layout that is not current closes first, so the unchanged index shows that closing leaves
// the current document alone unless it is the one going.
TEST_F(ProjectTest, ClosingALayoutKeepsAnotherCurrentOne) {
    ProjectObject* project = newProject("Current");
    const DocumentIndex a = addLayout(project, "A");
    const DocumentIndex b = addLayout(project, "B");
    setCurrentDocumentIndex(a);
    projectRegistry->closeLayout(project, b);
    EXPECT_EQ(currentDocumentIndex, a);
    projectRegistry->closeLayout(project, a);
    EXPECT_EQ(currentDocumentIndex, kNoDocument) << "the current layout itself closed";
}

}  // namespace

namespace {

TEST_F(ProjectTest, AnEditAfterReadingTheResourcesMarksTheProjectChanged) {
    // Kind 2: empty tables about to be read from a document.
    ProjectObject project(nullptr, 4242, 2);
    // The tables of a new project of this kind count as being loaded, so an addition before the
    // calls below leaves the changed state at 0.
    ResourceTables* tables = project.model.resourceTables;
    HjSetRecord hj{};
    setRecordName(hj.name, "Read");
    ASSERT_EQ(tables->hyphenationSets.addResource(HyphenationSetResource(hj), -1, nullptr), 0);
    EXPECT_EQ(project.projectModifiedState(), 0) << "what the read adds is no change";

    // These three calls end the reading, in this order. The same kind of addition that went
    // unnoticed before them marks the project afterwards; if they were left out, a user's edits
    // would look like part of the read.
    setResourceTablesLoading(tables, 0);
    resourceTablesReadDone(tables);
    resourceTablesAfterRead(tables);
    setRecordName(hj.name, "Edited");
    ASSERT_EQ(tables->hyphenationSets.addResource(HyphenationSetResource(hj), -1, nullptr), 0);
    EXPECT_NE(project.projectModifiedState(), 0);
}

}  // namespace
