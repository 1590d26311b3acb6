#include <gtest/gtest.h>

#include <memory>

#include "toolbox/object_refs.h"

namespace {

// A reference lent for a call goes with the call; one the object had before stays; an
// object destroyed during the call, and another that takes its address, are left alone.
TEST(LentObjectRef, LivesForTheCallAndNeverReleasesAnotherObjectsReference) {
    int onStack = 0;
    ObjectRef lent = 0;
    {
        const LentObjectRef ref(&onStack);
        lent = ref.ref();
        EXPECT_NE(lent, 0u);
        EXPECT_EQ(ObjectFromRef(lent), &onStack);
    }
    EXPECT_FALSE(ObjectHasRef(&onStack)) << "made for the call, released after it";
    EXPECT_EQ(ObjectFromRef(lent), nullptr);

    int kept = 0;
    const ObjectRef own = ObjectRefOf(&kept);
    { const LentObjectRef ref(&kept); EXPECT_EQ(ref.ref(), own); }
    EXPECT_EQ(ObjectFromRef(own), &kept) << "a reference the object had before stays";
    ObjectRefRelease(&kept);

    // The object goes during the call (releasing its own reference) and a new object with
    // a reference of its own takes the same address before the lender goes.
    alignas(int) unsigned char slot[sizeof(int)];
    ObjectRef other = 0;
    {
        const LentObjectRef ref(slot);
        ObjectRefRelease(slot);  // as the object's destructor does
        other = ObjectRefOf(slot);
        EXPECT_NE(other, ref.ref());
    }
    EXPECT_EQ(ObjectFromRef(other), slot) << "the newer object's reference is not the lender's to release";
    ObjectRefRelease(slot);

    EXPECT_EQ(LentObjectRef(nullptr).ref(), 0u);
}

// A reference kept while its slot is given to one object after another, far past the 255
// generations a reference can tell apart, never names any of them.
TEST(ObjectRefs, AKeptReferenceNeverNamesALaterObject) {
    constexpr uint32_t kKind = 0x54455354;  // 'TEST'
    int first = 0;
    const ObjectRef kept = ObjectRefOf(&first, kKind);
    ASSERT_NE(kept, 0u);
    ObjectRefRelease(&first);
    int objects[2] = {};
    for (int i = 0; i < 1000; ++i) {
        int* object = &objects[i % 2];
        const ObjectRef ref = ObjectRefOf(object, kKind);
        ASSERT_NE(ref, 0u);
        ASSERT_NE(ref, kept) << "reuse " << i;
        EXPECT_EQ(ObjectFromRef(kept), nullptr) << "reuse " << i;
        EXPECT_EQ(ObjectFromRefOfKind(kept, kKind), nullptr) << "reuse " << i;
        EXPECT_EQ(ObjectFromRefOfKind(ref, kKind), object);
        ObjectRefRelease(object);
    }
}

// An address whose earlier reference is still there: a new object asking for a reference
// of its kind gets one that resolves for that kind. A reference made without a kind takes
// the kind; one of another kind, left by an object that went, is retired and names
// nothing from then on.
TEST(ObjectRefOf, AStaleReferenceAtTheAddressResolvesForTheNewObjectsKind) {
    constexpr uint32_t kFirstKind = 0x41, kSecondKind = 0x42;
    alignas(int) unsigned char slot[sizeof(int)];
    struct Case {
        const char* what;
        uint32_t leftKind;
        bool kept;
    };
    const Case cases[] = {{"left without a kind", 0, true}, {"left of another kind", kFirstKind, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectRef left = ObjectRefOf(slot, c.leftKind);
        const ObjectRef ref = ObjectRefOf(slot, kSecondKind);
        EXPECT_EQ(ObjectFromRefOfKind(ref, kSecondKind), slot);
        EXPECT_EQ(ref == left, c.kept);
        EXPECT_EQ(ObjectFromRef(left), c.kept ? slot : nullptr);
        // Asking without a kind keeps the kind the reference has.
        EXPECT_EQ(ObjectRefOf(slot), ref);
        EXPECT_EQ(ObjectFromRefOfKind(ref, kSecondKind), slot);
        ObjectRefRelease(slot);
    }
}

}  // namespace
