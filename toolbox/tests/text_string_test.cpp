/*
 * Checks that a text reference resolves only while its String lives, and that a StringBuffer cuts
 * text at its capacity.
 */
#include <gtest/gtest.h>

#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

namespace {

TEST(StringRefs, NameOnlyLiveStrings) {
    StringRef ref = 0;
    {
        String s("caption");
        ref = s.ref();
        EXPECT_EQ(s.ref(), ref) << "a String keeps its reference";
        EXPECT_EQ(StringRefText(ref), "caption");
        EXPECT_EQ(String::fromRef(ref), &s);
    }
    EXPECT_EQ(StringRefText(ref), "") << "the String is gone";

    // Other objects share the reference table; their references are not texts.
    static int callback = 0;
    // The table resolves this reference, yet the String lookups must give null and empty text for
    // it.
    ObjectRef other = ObjectRefOf(&callback);
    EXPECT_EQ(ObjectFromRef(other), &callback);
    EXPECT_EQ(String::fromRef(other), nullptr);
    EXPECT_EQ(StringRefText(other), "");
    EXPECT_EQ(StringRefText(0), "");
    EXPECT_EQ(StringRefText(0x7FFFFFFF), "") << "a reference never made";
    ObjectRefRelease(&callback);
}

TEST(StringBuffers, KeepTheirLimit) {
    StringBuffer b("abcdef", 4);
    EXPECT_EQ(b.str(), "abcd");
    b.truncate(2);
    // Two of the four places are free, so only "xy" fits.
    b.append("xyz");
    EXPECT_EQ(b.str(), "abxy");
    char out[3];
    // Three bytes hold two characters and the terminating zero.
    CopyStringToCString(b, out, sizeof out);
    EXPECT_STREQ(out, "ab");
}

}  // namespace
