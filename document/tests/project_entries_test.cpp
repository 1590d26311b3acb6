// The add-on entries on projects and layouts: argument checks in order, with the codes and
// the error pair, and the changes the entries make.
#include "document/project_entries.h"

#include <functional>
#include <vector>

#include "document/document_operations.h"
#include "document/project_object.h"
#include "document/tests/project_test_support.h"
#include "modules/app_preferences.h"
#include "toolbox/api_error.h"

namespace {

// Collects the codes in the order the reporter receives them. An empty list after a failed call
// means the error was stored but not reported.
struct Reported {
    std::vector<int32_t> codes;
};

// The refusal travels in the block's answer field, not in the return value, which is 0. The cast
// holds only for hooks that pass a ProjectValueBlock, so register it for no other kind.
int32_t refuseChange(void* block) {
    static_cast<ProjectValueBlock*>(block)->answer = 0;
    return 0;
}

class ProjectEntriesTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // The callback captures the fixture, so TearDown has to remove it before the fixture goes
        // away. The secondary value is dropped here; the tests read it through lastErrorSecondary.
        setApiErrorReporter([this](int32_t code, int32_t) { reported.codes.push_back(code); });
        project = newProject("Book");
        // Ids are kept rather than table indexes. The tests turn an id into an index with
        // documentIndexOfId each time they need the record.
        a = record(addLayout(project, "Cover")).documentId;
        b = record(addLayout(project, "Inside")).documentId;
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        ProjectTest::TearDown();
    }
    // The reference points to a String held in the fixture's vector. A later call may make the
    // vector grow and move its elements, so use the reference at once or reserve room first.
    StringRef text(const char* s) {
        strings.emplace_back(s);
        return strings.back().ref();
    }
    // Copies the text and deletes the String behind the reference, as the getters hand theirs to
    // the caller. Use it once per returned reference, and never on one made by text(), whose
    // String belongs to the vector. A reference without a String gives "".
    static std::string take(StringRef ref) {
        const String* s = String::fromRef(ref);
        std::string out = s ? s->str() : "";
        delete s;
        return out;
    }

    Reported reported;
    ProjectObject* project = nullptr;
    DocumentId a = -1, b = -1;
    std::vector<String> strings;
};

TEST_F(ProjectEntriesTest, BadArgumentsGiveTheirCodesInOrder) {
    const int32_t pid = project->projectId;
    // The fixture makes a single project, so no project has this id.
    const int32_t unknown = pid + 77;
    int32_t i32 = 0;
    uint8_t u8 = 0;
    StringRef ref = 0;
    // Room for the three strings below, so adding the later ones doesn't move the earlier ones
    // while their references are in use.
    strings.reserve(8);
    const StringRef good = text("Name"), empty = text(""), control = text("bad\tname");
    // In these rows an argument error is 3 plus the position of the argument: for
    // getProjectLayoutId a bad project gives 4, a bad index 5 and a null output 6. Many rows pass
    // two bad arguments at once, so the code also shows which check runs first:
    // getProjectLayoutCount with an unknown id and a null output answers 5,
    // getProjectFormatVersion answers 4.
    struct Case {
        const char* call;
        std::function<int32_t()> run;
        int32_t code;
        // False in the rows with code 12, where the arguments pass but the request can't be met:
        // that code is stored as the last error without a call to the reporter.
        bool reportedToo;
    };
    const std::vector<Case> cases = {
        // Null outputs come before the id check where the entry says so.
        {"getProjectLayoutCount null out, bad id", [&] { return getProjectLayoutCount(unknown, nullptr); }, 5, true},
        {"getProjectLayoutCount unknown", [&] { return getProjectLayoutCount(unknown, &i32); }, 4, true},
        {"getProjectName null out", [&] { return getProjectName(-1, nullptr); }, 5, true},
        {"getProjectName -1", [&] { return getProjectName(-1, &ref); }, 4, true},
        {"setProjectNameById empty name", [&] { return setProjectNameById(unknown, empty); }, 5, true},
        {"setProjectNameById no name", [&] { return setProjectNameById(pid, 0); }, 5, true},
        {"setProjectNameById unknown", [&] { return setProjectNameById(unknown, good); }, 4, true},
        {"getProjectLayoutId index < 0", [&] { return getProjectLayoutId(unknown, -1, nullptr); }, 5, true},
        {"getProjectLayoutId null out", [&] { return getProjectLayoutId(unknown, 0, nullptr); }, 6, true},
        {"getProjectLayoutId unknown", [&] { return getProjectLayoutId(unknown, 0, &i32); }, 4, true},
        {"getProjectLayoutId index = count", [&] { return getProjectLayoutId(pid, 2, &i32); }, 5, true},
        {"getProjectCount null out", [&] { return getProjectCount(nullptr); }, 4, true},
        {"getProjectIdAt null out", [&] { return getProjectIdAt(9, nullptr); }, 5, true},
        {"getProjectIdAt index < 0", [&] { return getProjectIdAt(-1, &i32); }, 4, true},
        {"getProjectIdAt index = count", [&] { return getProjectIdAt(1, &i32); }, 4, true},
        {"getCurrentProjectAndLayout null layout", [&] { return getCurrentProjectAndLayout(nullptr, nullptr); }, 5, true},
        {"getCurrentProjectAndLayout null project", [&] { return getCurrentProjectAndLayout(nullptr, &i32); }, 4, true},
        {"currentProjectId null out", [&] { return currentProjectId(nullptr); }, 4, true},
        {"setProjectModified -1", [&] { return setProjectModified(-1, 1); }, 4, true},
        {"getProjectModified -1 before null out", [&] { return getProjectModified(-1, nullptr); }, 4, true},
        {"getProjectModified null out", [&] { return getProjectModified(unknown, nullptr); }, 5, true},
        {"getProjectModified unknown", [&] { return getProjectModified(unknown, &u8); }, 4, true},
        {"isProjectClosing null out", [&] { return isProjectClosing(-1, nullptr); }, 5, true},
        {"isProjectClosing unknown", [&] { return isProjectClosing(unknown, &u8); }, 4, true},
        {"getProjectCompositionOption null out", [&] { return getProjectCompositionOption(pid, nullptr); }, 5, true},
        {"getProjectCompositionOption unknown", [&] { return getProjectCompositionOption(unknown, &u8); }, 12, false},
        {"getProjectCompositionOption no preferences", [&] { return getProjectCompositionOption(-1, &u8); }, 12, false},
        {"getProjectFormatVersion unknown before null", [&] { return getProjectFormatVersion(unknown, nullptr); }, 4, true},
        {"getProjectFormatVersion null out", [&] { return getProjectFormatVersion(pid, nullptr); }, 5, true},
        {"getSingleLayoutMode -1", [&] { return getSingleLayoutMode(-1, nullptr); }, 4, true},
        {"getSingleLayoutMode null out", [&] { return getSingleLayoutMode(unknown, nullptr); }, 5, true},
        {"setSingleLayoutModeById unknown", [&] { return setSingleLayoutModeById(unknown, 1); }, 4, true},
        {"setSingleLayoutModeById two shown", [&] { return setSingleLayoutModeById(pid, 1); }, 5, true},
        {"queryMayChangeProject -1", [&] { return queryMayChangeProject(-1, nullptr); }, 4, true},
        {"queryMayChangeProject null out", [&] { return queryMayChangeProject(unknown, nullptr); }, 5, true},
        {"pushProjectChangeMarker -1", [&] { return pushProjectChangeMarker(-1, 0); }, 4, true},
        {"pushProjectChangeMarker key 0", [&] { return pushProjectChangeMarker(unknown, 0); }, 5, true},
        {"pushProjectChangeMarker unknown", [&] { return pushProjectChangeMarker(unknown, 7); }, 4, true},
        {"popProjectChangeMarker key 0", [&] { return popProjectChangeMarker(pid, 0); }, 5, true},
        {"popProjectChangeMarker not pushed", [&] { return popProjectChangeMarker(pid, 7); }, 12, false},
        {"clearProjectUndo unknown", [&] { return clearProjectUndo(unknown); }, 4, true},
        // Layouts.
        {"getLayoutProjectId -1", [&] { return getLayoutProjectId(-1, nullptr); }, 4, true},
        {"getLayoutProjectId null out", [&] { return getLayoutProjectId(a, nullptr); }, 5, true},
        {"getDocumentName unknown", [&] { return getDocumentName(9999, &ref); }, 4, true},
        {"getDocumentName null out", [&] { return getDocumentName(a, nullptr); }, 5, true},
        {"setLayoutName -1", [&] { return setLayoutName(-1, good); }, 4, true},
        {"setLayoutName no name", [&] { return setLayoutName(a, 0); }, 5, true},
        {"setLayoutName control character", [&] { return setLayoutName(a, control); }, 5, true},
        {"getLayoutType null out", [&] { return getLayoutType(a, nullptr); }, 5, true},
        {"getLayoutKey unknown", [&] { return getLayoutKey(9999, &i32); }, 4, true},
        {"findLayoutByKey unknown project", [&] { return findLayoutByKey(unknown, -1, nullptr); }, 4, true},
        {"findLayoutByKey key -1", [&] { return findLayoutByKey(pid, -1, nullptr); }, 5, true},
        {"findLayoutByKey null out", [&] { return findLayoutByKey(pid, 1, nullptr); }, 6, true},
        {"setLayoutShown -1", [&] { return setLayoutShown(-1, 1); }, 4, true},
        {"queryLayoutListeners -1", [&] { return queryLayoutListeners(-1, nullptr); }, 4, true},
        {"queryLayoutListeners null out", [&] { return queryLayoutListeners(9999, nullptr); }, 5, true},
        {"getLayoutIncluded null out", [&] { return getLayoutIncluded(9999, nullptr); }, 5, true},
        {"incrementLayoutIncluded unknown", [&] { return incrementLayoutIncluded(9999); }, 4, true},
        {"deleteLayout -1", [&] { return deleteLayout(-1); }, 4, true},
    };
    // The row without preferences depends on this: with a preference record set,
    // getProjectCompositionOption(-1) succeeds.
    setAppPreferences(nullptr);
    for (const Case& c : cases) {
        reported.codes.clear();
        // Neither 99 is an expected value, so a call that returns its code but forgets to store
        // the pair fails the checks below, as does one that leaves the secondary value alone.
        setLastError(99, 99);
        EXPECT_EQ(c.run(), c.code) << c.call;
        EXPECT_EQ(lastErrorCode(), c.code) << c.call;
        EXPECT_EQ(lastErrorSecondary(), 0) << c.call;
        // Compares the whole list, so a code reported twice fails as well as one not reported.
        EXPECT_EQ(reported.codes, c.reportedToo ? std::vector<int32_t>{c.code} : std::vector<int32_t>{}) << c.call;
    }
    // Failures leave outputs at their first values.
    i32 = 5;
    // With two layouts, index 2 is the first one out of range. The 5 put in before must become -1,
    // so the output is set even though the call fails.
    getProjectLayoutId(pid, 2, &i32);
    EXPECT_EQ(i32, -1);
    i32 = 5;
    getProjectIdAt(3, &i32);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(project->projectLayoutCount(), 2) << "no failure changed the project";
}

// Goes through the refusals one at a time: a locked layout, a locked project, then a module's
// veto. Each obstacle is removed before the next is set up, so every code has one possible cause.
TEST_F(ProjectEntriesTest, LockedProjectsLayoutsAndRefusals) {
    const int32_t pid = project->projectId;
    const StringRef name = text("New");
    record(documentTable().documentIndexOfId(a)).lockRegistry.setLocked(true);
    EXPECT_EQ(setLayoutName(a, name), 13);
    EXPECT_EQ(record(documentTable().documentIndexOfId(a)).name.str(), "Cover");
    // Unlocked again so that the next setLayoutName is refused because of the project's lock and
    // not the layout's.
    record(documentTable().documentIndexOfId(a)).lockRegistry.setLocked(false);

    project->registry.setLocked(true);
    // The same lock gives different codes: 13 when the project itself is renamed, but 4 when a
    // layout of it is renamed or deleted.
    EXPECT_EQ(setProjectNameById(pid, name), 13);
    EXPECT_EQ(setLayoutName(a, name), 4) << "a locked project is no project to rename in";
    EXPECT_EQ(deleteLayout(b), 4);
    uint8_t may = 9;
    // For a query the lock is an answer and not an error: the call returns 0 and overwrites the 9
    // with 0.
    EXPECT_EQ(queryMayChangeProject(pid, &may), 0);
    EXPECT_EQ(may, 0);
    project->registry.setLocked(false);
    EXPECT_EQ(project->name.str(), "Book");

    // A module that refuses the removal: 12, stored but not reported; the layout stays.
    uint16_t handle = 0;
    registerHookHandler(kHookMayChangeProjectValue, refuseChange, kHookModeInTurn, kHookPriorityFirst, &handle);
    reported.codes.clear();
    // The layout is unlocked and known, so only refuseChange can stop the deletion. It does so
    // before anything changes, as the count of 2 below confirms.
    EXPECT_EQ(deleteLayout(b), 12);
    EXPECT_EQ(lastErrorCode(), 12);
    EXPECT_TRUE(reported.codes.empty());
    EXPECT_EQ(project->projectLayoutCount(), 2);
    // Must come before the next deleteLayout, which would otherwise be refused with 12 again. The
    // handle filled in at registration names the handler to remove.
    unregisterHookHandler(kHookMayChangeProjectValue, handle);

    EXPECT_EQ(deleteLayout(b), 0);
    EXPECT_EQ(project->projectLayoutCount(), 1);
    // The mask asks for both low bits and ignores any others in the state.
    EXPECT_EQ(project->projectModifiedState() & 3, 3);
    // The id no longer leads to a layout, so the call fails on its first argument.
    EXPECT_EQ(deleteLayout(b), 4) << "the removed layout is gone";
}

TEST_F(ProjectEntriesTest, ReadsAndSimpleChanges) {
    const int32_t pid = project->projectId;
    int32_t i32 = -5;
    EXPECT_EQ(getProjectLayoutCount(pid, &i32), 0);
    EXPECT_EQ(i32, 2);
    // Index 1 answers the layout added second, so the indexes follow the order of adding here.
    EXPECT_EQ(getProjectLayoutId(pid, 1, &i32), 0);
    EXPECT_EQ(i32, b);
    EXPECT_EQ(getProjectCount(&i32), 0);
    EXPECT_EQ(i32, 1);
    EXPECT_EQ(getProjectIdAt(0, &i32), 0);
    EXPECT_EQ(i32, pid);
    EXPECT_EQ(getLayoutProjectId(b, &i32), 0);
    EXPECT_EQ(i32, pid);
    int32_t key = 0;
    ASSERT_EQ(getLayoutKey(b, &key), 0);
    EXPECT_EQ(findLayoutByKey(pid, key, &i32), 0);
    EXPECT_EQ(i32, b);
    // A key that no layout has is no error: the call succeeds and answers -1. Only a key that is
    // invalid in itself, such as -1, gives code 5.
    EXPECT_EQ(findLayoutByKey(pid, key + 50, &i32), 0);
    EXPECT_EQ(i32, -1);
    int32_t type = 0;
    EXPECT_EQ(getLayoutType(a, &type), 0);
    EXPECT_EQ(type, static_cast<int32_t>(fourCC("VDOC")));
    int16_t version = 0;
    EXPECT_EQ(getProjectFormatVersion(pid, &version), 0);
    EXPECT_EQ(version, 'D');

    StringRef ref = 0;
    ASSERT_EQ(getProjectName(pid, &ref), 0);
    EXPECT_EQ(take(ref), "Book");
    ASSERT_EQ(setProjectNameById(pid, text("Atlas")), 0);
    EXPECT_EQ(project->name.str(), "Atlas");
    ASSERT_EQ(setLayoutName(a, text("Front")), 0);
    EXPECT_EQ(record(documentTable().documentIndexOfId(a)).name.str(), "Front");

    // Single-layout mode needs one shown layout; the shown layout then takes the project's
    // name, while getDocumentName still answers its own.
    EXPECT_EQ(setLayoutShown(b, 0), 0);
    // Works only because b was hidden just before; with both layouts shown the same call gives 5.
    // Hiding keeps b in the project.
    EXPECT_EQ(setSingleLayoutModeById(pid, 1), 0);
    uint8_t on = 0;
    EXPECT_EQ(getSingleLayoutMode(pid, &on), 0);
    EXPECT_EQ(on, 1);
    // In this mode the record's name field holds the project's name, so code that wants the
    // layout's own name has to ask getDocumentName.
    EXPECT_EQ(record(documentTable().documentIndexOfId(a)).name.str(), "Atlas");
    // Fatal on purpose: ref still holds the reference whose String was deleted by the earlier
    // take, and a failed call could lead to deleting it again.
    ASSERT_EQ(getDocumentName(a, &ref), 0);
    EXPECT_EQ(take(ref), "Front");
    EXPECT_EQ(setSingleLayoutModeById(pid, 0), 0);
    EXPECT_EQ(record(documentTable().documentIndexOfId(a)).name.str(), "Front");

    // Markers: only the newest pops, and it restores the state pushed with it.
    project->setProjectModifiedState(0);
    // Both markers are pushed while the state is 0, so either one would restore 0.
    ASSERT_EQ(pushProjectChangeMarker(pid, 41), 0);
    ASSERT_EQ(pushProjectChangeMarker(pid, 42), 0);
    EXPECT_EQ(setProjectModified(pid, 3), 0);
    uint8_t state = 0;
    EXPECT_EQ(getProjectModified(pid, &state), 0);
    EXPECT_EQ(state, 3);
    // 42 was pushed later and is still there, so 41 is refused with 12. Popping 42 then turns the
    // state from 3 back to the 0 it was pushed with.
    EXPECT_EQ(popProjectChangeMarker(pid, 41), 12);
    EXPECT_EQ(popProjectChangeMarker(pid, 42), 0);
    EXPECT_EQ(project->modifiedState, 0);

    // The included count: hook 930 only between 0 and non-zero, and never below 0.
    const DocumentRecord& ra = record(documentTable().documentIndexOfId(a));
    // A new layout starts with a count of 1, so the first decrement reaches 0. The second is
    // refused with 4 although the id is valid, and the count stays at 0.
    EXPECT_EQ(decrementLayoutIncluded(a), 0);
    EXPECT_EQ(ra.included, 0);
    EXPECT_EQ(decrementLayoutIncluded(a), 4);
    EXPECT_EQ(ra.included, 0);
    EXPECT_EQ(incrementLayoutIncluded(a), 0);
    EXPECT_EQ(getLayoutIncluded(a, &i32), 0);
    EXPECT_EQ(i32, 1);

    // The composition default comes from the preference record without a project.
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    (*prefs)[294] = 2;
    // The record is all zero except byte 294, so the 2 answered for project -1 can only have come
    // from that byte.
    setAppPreferences(prefs);
    uint8_t option = 0;
    EXPECT_EQ(getProjectCompositionOption(-1, &option), 0);
    EXPECT_EQ(option, 2);
    // Differs from the 2 in the preferences, so the answer 1 shows that a project's own option is
    // used when a project is given.
    project->compositionOption = 1;
    EXPECT_EQ(getProjectCompositionOption(pid, &option), 0);
    EXPECT_EQ(option, 1);
    // Clear the preferences before disposing the handle, or the application would keep a handle to
    // freed memory.
    setAppPreferences(nullptr);
    HandleDispose(prefs);
}

}  // namespace
