/*
 * Asks isResourceRemovable about resources of several kinds in a fresh project, then with bad
 * arguments, then about a kind served by a test module. The fixture collects the codes sent to the
 * API error reporter, so a test can compare the returned code with the reported one. The function
 * returns a status and writes its 0 or 1 answer through a pointer, and the tests check both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/tests/project_test_support.h"
#include "resources/resource_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/test_entries.h"
#include "resources/tests/test_resource_module.h"
#include "toolbox/api_error.h"

namespace {

class ResourceRemovalTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // The lambda writes into this fixture, so TearDown has to take the reporter away before
        // the fixture is destroyed.
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
        project = newProject("Removal");
        project->getProjectId(&projectId);
        tables = project->model.resourceTables;
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        ProjectTest::TearDown();
    }
    template <class Entry, class Record>
    int32_t add(ResourceList& list, const Record& record, int32_t wanted = -1) {
        // addResource hands back a list index, not an id, so the id is read from the entry at that
        // index. A wanted id of -1 leaves the choice to the list.
        int32_t at = -1;
        EXPECT_EQ(list.addResource(Entry(record), wanted, &at), 0);
        return list.resourceAtIndex(at)->id;
    }

    ProjectObject* project = nullptr;
    int32_t projectId = -1;
    ResourceTables* tables = nullptr;
    std::vector<int32_t> reported;
};

TEST_F(ResourceRemovalTest, AResourceMayGoWhenNothingMarksOrUsesIt) {
    auto marked = named<CharacterStyleRecord>("Marked");
    marked.header.styleFlags = 0x0100;
    auto markedSet = named<HjSetRecord>("Marked");
    markedSet.word2 = 0x0200;
    auto free = named<ParagraphStyleRecord>("Free");
    // Dash 0 is added only when the new project lacks it, so the case below asks about a dash that
    // exists.
    if (!tables->dashes.containsId(0)) add<DashResource>(tables->dashes, named<DashStripeRecord>("Solid"), 0);
    struct Case {
        const char* what;
        int32_t kind, id;
        uint8_t removable;
    };
    // The initialisers add their resources as the array is built, top to bottom, so they are all
    // in the tables before the first question is asked.
    const Case cases[] = {
        {"a style marked in use", 1, add<CharacterStyleResource>(tables->characterStyles, marked), 0},
        {"a style no text uses", 2, add<ParagraphStyleResource>(tables->paragraphStyles, free), 1},
        {"an H&J set marked in use", 5, add<HyphenationSetResource>(tables->hyphenationSets, markedSet), 0},
        {"dash 0 always stays", 4, 0, 0},
        {"a dash no item uses", 4, add<DashResource>(tables->dashes, named<DashStripeRecord>("Rail")), 1},
        {"a dash a style sheet's rule names stays, or the rule would lose it", 4, [&] {
             const int32_t dash = add<DashResource>(tables->dashes, named<DashStripeRecord>("Ruled"));
             auto ruled = named<ParagraphStyleRecord>("Ruled");
             // The dash has to be added before the style, because its id goes into the rule's
             // 16-bit field.
             ruled.secondRule.dashId = static_cast<int16_t>(dash);
             add<ParagraphStyleResource>(tables->paragraphStyles, ruled);
             return dash;
         }(), 0},
        {"a list definition", 6, add<ListDefinitionResource>(tables->listDefinitions, named<ListDefinitionRecord>("L")), 1},
        {"a colour without the property", 3, [&] {
             int32_t at = -1;
             EXPECT_EQ(tables->colours.addColourDefinition(TestColour("Plain"), -1, &at), 0);
             return tables->colours.resourceAtIndex(at)->id;
         }(), 0},
        {"a resource that does not exist", 1, 3999, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 9 is neither answer, so a call that left out unwritten would fail the comparison.
        uint8_t out = 9;
        reported.clear();
        EXPECT_EQ(isResourceRemovable(projectId, c.kind, c.id, &out), 0);
        EXPECT_EQ(out, c.removable);
        EXPECT_EQ(lastErrorCode(), 0);
        EXPECT_TRUE(reported.empty());
    }
}

TEST_F(ResourceRemovalTest, ArgumentsAndTheModulesTwoQuestions) {
    uint8_t out = 9;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    // Each code must be both returned and reported exactly once. The first call has a null out and
    // project -1 together and gets 7, not 4, which fixes the order of the checks.
    const std::vector<Case> cases = {
        {"no out beats a bad project", [&] { return isResourceRemovable(-1, 1, 1, nullptr); }, 7},
        {"project -1", [&] { return isResourceRemovable(-1, 1, 1, &out); }, 4},
        {"id -1", [&] { return isResourceRemovable(projectId, 1, -1, &out); }, 6},
        {"no such project", [&] { return isResourceRemovable(projectId + 100, 1, 1, &out); }, 4},
        {"a kind the tables do not know", [&] { return isResourceRemovable(projectId, 99, 1, &out); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        out = 9;
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
        // Code 7 means the call got no out pointer, so out still holds 9; the other failures must
        // have overwritten it with 0.
        if (c.code != 7) {
            EXPECT_EQ(out, 0);
        }
    }

    TestResourceModule module;
    ASSERT_EQ(registerResourceKind(tables, TestResourceModule::kKind), 0);
    // Id 1 has neither mark, id 2 refuses removal and id 3 is in use: either mark alone turns the
    // answer to 0.
    module.of(tables) = {{1, "free"}, {2, "kept"}, {3, "used"}};
    module.of(tables)[1].mayRemove = false;
    module.of(tables)[2].inUse = true;
    for (const auto& [id, removable] : std::vector<std::pair<int32_t, uint8_t>>{{1, 1}, {2, 0}, {3, 0}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(isResourceRemovable(projectId, TestResourceModule::kKind, id, &out), 0);
        EXPECT_EQ(out, removable);
    }
}

}  // namespace
