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

}  // namespace
