/*
 * Checks an error record that holds its own copy of a message and the exception that carries such
 * a record. Text goes in through set, a constructor or an assignment and comes out through text(),
 * where null means no message and "" means an empty one. The tests change the caller's buffer
 * after handing it over and compare addresses, since equal text alone would not show who owns the
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolbox/api_error.h"

TEST(ErrorInfo, SetKeepsOneOwnedMessageAndTellsNullFromEmpty) {
    ErrorInfo info;
    EXPECT_EQ(info.text(), nullptr) << "a new record holds no message";
    const int32_t code = -108, line = 40;
    char message[] = "out of memory";
    info.set(code, "writer.cpp", line, message);
    // A record that had kept the caller's pointer would now read "Xut of memory".
    message[0] = 'X';
    EXPECT_STREQ(info.text(), "out of memory") << "the record keeps its own copy";
    EXPECT_EQ(info.code, -108);
    EXPECT_EQ(info.line, 40);
    EXPECT_STREQ(info.source, "writer.cpp");
    // The argument points into the record's own storage, so set has to take the new copy before it
    // lets the old text go.
    info.set(code, "writer.cpp", line, info.text());
    EXPECT_STREQ(info.text(), "out of memory") << "its own message given again";
    info.set(code, "writer.cpp", line, "");
    ASSERT_NE(info.text(), nullptr) << "an empty message is a message";
    EXPECT_STREQ(info.text(), "");
    info.set(code, nullptr, line, nullptr);
    EXPECT_EQ(info.text(), nullptr) << "null drops the message held";
    EXPECT_EQ(info.source, nullptr);
}

TEST(ErrorInfo, CopiesOwnTheirMessagesAndThrownErrorsCarryThem) {
    ErrorInfo a(12, 3, nullptr, "no record");
    ErrorInfo b(a);
    EXPECT_STREQ(b.text(), "no record");
    EXPECT_NE(b.text(), a.text());
    EXPECT_EQ(b.value, 3);
    ErrorInfo none(4, 0, nullptr, nullptr);
    ErrorInfo copyOfNone(none);
    EXPECT_EQ(copyOfNone.text(), nullptr);
    // Here b already holds "no record", so assigning from a record without a message must drop
    // that text, not keep it.
    b = none;
    EXPECT_EQ(b.text(), nullptr);
    try {
        throw ApiError(a);
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), 12);
        EXPECT_STREQ(e.info().text(), "no record");
        EXPECT_STREQ(e.what(), "no record");
    }
    try {
        // Without a message, what() is made from the code, so 4 gives "error 4".
        throw ApiError(none);
    } catch (const ApiError& e) {
        EXPECT_STREQ(e.what(), "error 4");
    }
}

TEST(ErrorInfo, AnErrorBuiltAtItsFailurePointOwnsItsMessage) {
    static const char kSource[] = "print_job";
    const int32_t code = 0x7FFF, line = 812;
    std::string message = "cancelled";
    ApiError first(code, kSource, line, message.c_str());
    ApiError second(code, kSource, line, message.c_str());
    message[0] = 'X';
    EXPECT_STREQ(first.info().text(), "cancelled") << "a copy, not the caller's text";
    EXPECT_NE(first.info().text(), second.info().text()) << "two objects, two copies";
    // EXPECT_EQ on two char pointers compares addresses, not letters. The source name is not
    // copied, so it must outlive the error.
    EXPECT_EQ(first.info().source, kSource) << "the static name, kept by address";
    EXPECT_EQ(first.info().line, 812);
    try {
        throw ApiError(code, kSource, line, nullptr);
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), 0x7FFF);
        EXPECT_EQ(e.info().text(), nullptr) << "no message";
    }
}
