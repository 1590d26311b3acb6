#include "fileformat/file_error.h"

#include <gtest/gtest.h>

// The codec throws an error that is both a read and a write failure.
struct BothErrors : virtual FileError, virtual FileErrorB {
    BothErrors(int32_t code)
        : ApiError(makeInfo(code, "both", 7)), FileError(code, "w", 1), FileErrorB(code, "r", 2) {}
};

TEST(FileError, ZeroCodeNeverThrows) {
    EXPECT_EQ(throwIfFileError(0), 0);
    EXPECT_EQ(throwIfFileErrorB(0), 0);
}

TEST(FileError, ThrowsCarryTheCodeAndTheThrowingRoutine) {
    for (int32_t code : {-36, -39, -50, -108, 1}) {
        SCOPED_TRACE(code);
        try {
            throwIfFileError(code);
            FAIL() << "no throw";
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), code);
            ASSERT_NE(e.source(), nullptr);
            EXPECT_GT(e.line(), 0);
        }
        try {
            throwIfFileErrorB(code);
            FAIL() << "no throw";
        } catch (const FileErrorB& e) {
            EXPECT_EQ(e.code(), code);
        }
        // Both are caught with every other error of the program through the common base.
        try {
            throwIfFileErrorB(code);
        } catch (const ApiError& e) {
            EXPECT_EQ(e.code(), code);
        }
    }
}

TEST(FileError, WriteErrorsAreNotReadErrors) {
    bool caughtAsRead = false;
    try {
        throwIfFileError(-36);
    } catch (const FileErrorB&) {
        caughtAsRead = true;
    } catch (const FileError&) {
    }
    EXPECT_FALSE(caughtAsRead);
    // A read failure is seen by a handler of FileError too.
    EXPECT_THROW(throwIfFileErrorB(-39), FileError);
}

TEST(FileError, ErrorOfBothClassesHoldsOneInfo) {
    try {
        throw BothErrors(-36);
    } catch (const FileErrorB& e) {
        EXPECT_EQ(e.code(), -36);
        EXPECT_STREQ(e.source(), "both");
        const FileError& w = dynamic_cast<const FileError&>(e);
        EXPECT_EQ(&w.info(), &e.info());
    }
    // Copies keep the info.
    BothErrors a(-50);
    BothErrors b = a;
    EXPECT_EQ(static_cast<FileError&>(b).code(), -50);
}
