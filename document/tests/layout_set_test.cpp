/*
 * Checks how a set of layouts is built from a list of document ids and how a module may change it.
 * The test makes two projects, runs id lists through layoutSetFromIds, and then registers
 * replaceList on two hooks in turn. Each confirm or save call takes its new ids from gNextIds, so
 * that list has to be filled before the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/layout_set.h"
#include "document/tests/project_test_support.h"

namespace {

// Packs the ids as 4-byte values into a new handle, which the caller disposes. An empty list gives
// a handle of size 0, and the copy is skipped because an empty vector may have no data pointer.
Handle idList(const std::vector<int32_t>& ids) {
    Handle h = HandleNew(static_cast<int32_t>(ids.size() * 4));
    if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * 4);
    return h;
}

// What replaceList answers with next.
std::vector<int32_t> gNextIds;
int32_t replaceList(void* block) {
    auto* b = static_cast<LayoutSetBlock*>(block);
    // The handle is resized before the copy, since the answer may be longer or shorter than the
    // list that was offered.
    HandleSetSize(b->ids, static_cast<int32_t>(gNextIds.size() * 4));
    if (!gNextIds.empty()) std::memcpy(*b->ids, gNextIds.data(), gNextIds.size() * 4);
    return 0;
}

TEST_F(ProjectTest, LayoutSetsHoldTheLayoutsOfOneProject) {
    ProjectObject* a = newProject("A");
    ProjectObject* b = newProject("B");
    DocumentRecord& a1 = record(addLayout(a, "a1"));
    DocumentRecord& a2 = record(addLayout(a, "a2"));
    DocumentRecord& b1 = record(addLayout(b, "b1"));

    struct Case { std::vector<int32_t> ids; LayoutSet want; const char* why; };
    const Case cases[] = {
        {{a2.documentId, b1.documentId, a1.documentId}, {&a2, &a1}, "the first id's project decides"},
        {{a1.documentId, a1.documentId, a2.documentId}, {&a1, &a2}, "a repeated id gives the layout once"},
        {{-1, a1.documentId}, {}, "a first id of no document gives nothing"},
        {{}, {}, "an empty list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle ids = idList(c.ids);
        EXPECT_EQ(layoutSetFromIds(ids), c.want);
        HandleDispose(ids);
    }
    EXPECT_TRUE(layoutSetFromIds(Handle()).empty());

    // With a2 left out, the project's set shrinks to a1 alone.
    a2.included = 0;
    EXPECT_EQ(includedLayoutsOfProject(a), LayoutSet{&a1});
    EXPECT_EQ(projectLayoutIndex(a->projectId, a1.documentId), a1.documentIndex);
    // A document is looked up within one project only, so a1 has no index in project B.
    EXPECT_EQ(projectLayoutIndex(b->projectId, a1.documentId), kNoDocument);

    // Modules change the set through hook 761; one that empties it leaves it empty.
    uint16_t handle = 0;
    registerHookHandler(kHookConfirmLayoutSet, replaceList, kHookModeInTurn, kHookPriorityFirst, &handle);
    LayoutSet set{&a1, &a2};
    gNextIds = {a2.documentId};
    confirmLayoutSet(set, 0);
    EXPECT_EQ(set, LayoutSet{&a2});
    gNextIds = {};
    confirmLayoutSet(set, 0);
    EXPECT_TRUE(set.empty());
    unregisterHookHandler(kHookConfirmLayoutSet, handle);

    registerHookHandler(kHookLayoutSetForSave, replaceList, kHookModeInTurn, kHookPriorityFirst, &handle);
    set = {&a1, &a2};
    gNextIds = {a1.documentId};
    offerLayoutSetForSave(set, 'D');
    EXPECT_EQ(set.size(), 2u) << "only format 'C' is offered";
    offerLayoutSetForSave(set, 'C');
    EXPECT_EQ(set, LayoutSet{&a1});
    unregisterHookHandler(kHookLayoutSetForSave, handle);
}

}  // namespace
