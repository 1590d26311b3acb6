/*
 * Checks how a registry's own lockedFlag and the flags of the registries it is attached to combine
 * into isLocked(), and how both sides of an attachment record it. Tests join registries with
 * attachRegistry(child, parent, mode), set a flag on one level and ask the levels below it. Others
 * follow the attachments through destruction, copying and assignment, and show that open holds are
 * counted apart from the lock.
 */
#include "resources/listener_registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ListenerRegistry, AFreshRegistryIsNotLocked) {
    PlainListenerRegistry plain;
    EXPECT_FALSE(plain.isLocked());
    EXPECT_EQ(plain.notifyOwner(1, 2), 12);
    EditSessionRegistry session;
    EXPECT_FALSE(session.isLocked());
    session.lockedFlag = 1;
    EXPECT_TRUE(session.isLocked());
}

// Three levels as the resource code joins them: a resource under its list, the list under
// its tables.
TEST(ListenerRegistry, ALockHoldsOnEveryLevelBelowIt) {
    struct Case {
        int lockedLevel;  // 0 none, 1 resource, 2 list, 3 tables
        bool resource, list, tables;
    };
    const Case cases[] = {
        {0, false, false, false},
        {1, true, false, false},
        {2, true, true, false},
        {3, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lockedLevel);
        int owner = 0;
        PlainListenerRegistry tables;
        OwnerBoundRegistry list(&owner, RegistryOwnerKind::resourceList);
        OwnerBoundRegistry resource(&owner, RegistryOwnerKind::resource);
        ASSERT_TRUE(attachRegistry(list, tables, kRegistryModeChange));
        ASSERT_TRUE(attachRegistry(resource, list, kRegistryModeChange));
        // Index 0 is a null placeholder, so that lockedLevel indexes the array directly. The
        // condition on the next line keeps level 0 from being dereferenced.
        ListenerRegistry* levels[] = {nullptr, &resource, &list, &tables};
        if (c.lockedLevel) levels[c.lockedLevel]->lockedFlag = 1;
        EXPECT_EQ(resource.isLocked(), c.resource);
        EXPECT_EQ(list.isLocked(), c.list);
        EXPECT_EQ(tables.isLocked(), c.tables);
        detachRegistry(list, tables);
        // With the link from the list to the tables gone, the lock of level 3 no longer reaches
        // the resource, while a lock on the resource or the list still holds.
        EXPECT_EQ(resource.isLocked(), c.lockedLevel == 1 || c.lockedLevel == 2) << "detached from the tables";
    }
}

TEST(ListenerRegistry, AttachmentsGoWithEitherRegistry) {
    PlainListenerRegistry parent;
    parent.lockedFlag = 1;
    int owner = 0;
    {
        ItemRegistry child(&owner);
        attachRegistry(child, parent, kRegistryModeChange);
        EXPECT_TRUE(child.isLocked());
        EXPECT_EQ(parent.children.size(), 1u);
    }
    EXPECT_TRUE(parent.children.empty()) << "a destroyed child leaves its parent";
    auto top = std::make_unique<PlainListenerRegistry>();
    ItemRegistry child(&owner);
    attachRegistry(child, *top, kRegistryModeChange);
    top.reset();
    EXPECT_TRUE(child.parents.empty()) << "a destroyed parent leaves its children";
    EXPECT_FALSE(child.isLocked());
}

TEST(ListenerRegistry, AttachingIntoACycleIsRefused) {
    PlainListenerRegistry a, b, c;
    ASSERT_TRUE(attachRegistry(b, a, 2));
    ASSERT_TRUE(attachRegistry(c, b, 2));
    // a already stands above c through b, so c as its parent would close a ring. The next line is
    // the ring of a single registry.
    EXPECT_FALSE(attachRegistry(a, c, 2));
    EXPECT_FALSE(attachRegistry(a, a, 2));
    c.lockedFlag = 1;
    EXPECT_FALSE(a.isLocked()) << "and the test still ends";
}

TEST(ListenerRegistry, CopiesCarryTheStateAndAssignmentsTheAttachments) {
    int first = 0, second = 0;
    PlainListenerRegistry list;
    OwnerBoundRegistry source(&first, RegistryOwnerKind::resource);
    attachRegistry(source, list, 2);
    source.lockedFlag = 1;
    OwnerBoundRegistry copy(&second, source);
    EXPECT_EQ(copy.owner(), &second);
    EXPECT_EQ(copy.ownerKind(), 11);
    EXPECT_TRUE(copy.isLocked());
    EXPECT_TRUE(copy.parents.empty()) << "a copy is attached where its owner is placed";
    ValueCopy(source, copy, 0);
    EXPECT_EQ(copy.parents.count(&list), 1u);

    PlainListenerRegistry target;
    ListenerRegistryAssign(target, source);
    EXPECT_EQ(target.parents.count(&list), 1u);
    // The assignment moves the link: list now stands under target and no longer under source,
    // whereas ValueCopy above left source attached.
    EXPECT_TRUE(source.parents.empty());
    OwnerDescription d;
    copy.describeOwner(d);
    EXPECT_EQ(d.ownerKind, 11);
}

TEST(ListenerRegistry, HoldsNestAndDoNotLock) {
    DocumentRegistry r(nullptr);
    int a = 0, b = 0;
    ScopedValueOpen(r, &a);
    ScopedValueOpen(r, &b);
    EXPECT_EQ(r.busy, 2);
    EXPECT_FALSE(r.isLocked());
    ScopedValueClose(r, &b);
    ScopedValueClose(r, &a);
    EXPECT_EQ(r.busy, 0);
    EXPECT_TRUE(r.holders.empty());
}

}  // namespace
