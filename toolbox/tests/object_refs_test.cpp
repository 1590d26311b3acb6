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

// An address whose earlier object left its reference behind: a new object there asking
// for a reference of its kind gets one that resolves for that kind.
TEST(ObjectRefOf, AStaleReferenceAtTheAddressResolvesForTheNewObjectsKind) {
    constexpr uint32_t kFirstKind = 0x41, kSecondKind = 0x42;
    alignas(int) unsigned char slot[sizeof(int)];
    struct Case {
        const char* what;
        uint32_t leftKind;
    };
    const Case cases[] = {{"left without a kind", 0}, {"left of another kind", kFirstKind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectRef left = ObjectRefOf(slot, c.leftKind);
        const ObjectRef ref = ObjectRefOf(slot, kSecondKind);
        EXPECT_EQ(ObjectFromRefOfKind(ref, kSecondKind), slot);
        EXPECT_EQ(ObjectFromRef(left), slot);
        // Asking without a kind keeps the kind the reference has.
        EXPECT_EQ(ObjectRefOf(slot), ref);
        EXPECT_EQ(ObjectFromRefOfKind(ref, kSecondKind), slot);
        ObjectRefRelease(slot);
    }
}

}  // namespace
