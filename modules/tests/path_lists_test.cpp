/*
 * Appends path lists, written as text with '|' between the items, to a list kept in a memory
 * handle. The handle holds a 4-byte count followed by the paths, each ended by '|'. Relative items
 * are placed below the program's folder. The tests compare count and text after good calls and
 * check that refused calls leave the count alone.
 */
#include "modules/path_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolbox/api_error.h"
#include "toolbox/resource_locations.h"

namespace {

// Owns a handle that starts as four zero bytes, the empty list. The destructor disposes of it, so
// an object of this type must not be copied.
struct PathList {
    Handle list = HandleNewClear(4);
    ~PathList() { HandleDispose(list); }
    uint32_t count() const {
        uint32_t n = 0;
        std::memcpy(&n, *list, 4);
        return n;
    }
    std::string paths() const {
        return std::string(reinterpret_cast<const char*>(*list + 4), size_t(HandleSize(list) - 4));
    }
};

// Leading blanks are dropped unless the text is quoted, and a '|' inside quotes still separates.
// One '|' at the end adds no item, but a second one makes an empty item that stands for the folder
// itself.
TEST(PathLists, ItemsAreAppendedBelowTheProgramsFolderUnlessAbsolute) {
    const std::string folder = ExecutableFolderPath() + "/";
    struct Case {
        const char* text;
        std::string paths;
        int16_t count;
    };
    for (const Case& c : {
             Case{"fonts|pictures", folder + "fonts|" + folder + "pictures|", 2},
             Case{"  \tfonts|/usr/share/x|", folder + "fonts|/usr/share/x|", 2},
             Case{"\"  spaced\"", folder + "  spaced|", 1},
             Case{"\"a|b\"", folder + "a|" + folder + "b|", 2},
             Case{"a||", folder + "a|" + folder + "|", 2},
             Case{"", "", 0},
         }) {
        SCOPED_TRACE(c.text);
        PathList l;
        int16_t first = -1, count = -1;
        EXPECT_EQ(appendPathList(l.list, c.text, &first, &count), 0);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(l.count(), uint32_t(c.count));
        EXPECT_EQ(l.paths(), c.paths);
    }
}

TEST(PathLists, AppendingNumbersTheNewPathsAfterTheOldOnes) {
    PathList l;
    int16_t first = 0, count = 0;
    ASSERT_EQ(appendPathList(l.list, "/a|/b|/c", &first, &count), 0);
    ASSERT_EQ(appendPathList(l.list, "/d", &first, &count), 0);
    // The number of the first new path, counted from 1: three were there, so the new one is 4. The
    // count is the total and not the number added.
    EXPECT_EQ(first, 4);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(l.paths(), "/a|/b|/c|/d|");
    String text("/e");
    EXPECT_EQ(apiAppendPathList(l.list, text.ref(), &first, &count), 0);
    EXPECT_EQ(count, 5);

    struct Case {
        Handle list;
        const char* text;
        bool first, count;
        int32_t error;
    };
    // Each case breaks one argument, so each error code points to one cause.
    for (const Case& c : {Case{Handle(), "/x", true, true, kApiNoObject}, Case{l.list, nullptr, true, true, kApiOutOfRange},
                          Case{l.list, "/x", false, true, kApiMissingArgument1},
                          Case{l.list, "/x", true, false, kApiMissingArgument2}}) {
        EXPECT_EQ(appendPathList(c.list, c.text, c.first ? &first : nullptr, c.count ? &count : nullptr), c.error);
        EXPECT_EQ(lastErrorCode(), c.error);
    }
    EXPECT_EQ(l.count(), 5u) << "refused calls leave the list";
    EXPECT_EQ(apiAppendPathList(l.list, 0, &first, &count), kApiOutOfRange);

    // A count that would pass 32,767 is refused, not cut.
    const uint32_t full = 0x7FFF;
    // Only the count is raised to the limit, without the paths to match. One more would make
    // 32,768, which a signed 16-bit count cannot hold.
    std::memcpy(*l.list, &full, 4);
    EXPECT_EQ(appendPathList(l.list, "/y", &first, &count), kApiOutOfRange);
    EXPECT_EQ(l.count(), full);
}

}  // namespace
