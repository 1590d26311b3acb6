// The fixture of the conflict-resolution tests: two tables, a context of the function
// table between them, and the append of an H&J set with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "resources/append_entries.h"
#include "resources/conflict_context.h"
#include "resources/tests/append_fixture.h"
#include "toolbox/alerts.h"

inline constexpr int32_t kChar = 1, kPara = 2, kHj = 5, kOutput = 7;

class ConflictResolutionTest : public TwoTablesTest {
protected:
    void TearDown() override {
        AlertLogClear();
        TwoTablesTest::TearDown();
    }
    // A context of the function table from src to dst.
    ConflictContext* newContext(int32_t preset) {
        ConflictContext* context = nullptr;
        EXPECT_EQ(apiNewConflictContext(src(), dst(), preset, &context), 0);
        return context;
    }
    // Appends the H&J set of the name from src to dst with the context; the id it has there.
    int32_t appendHj(ConflictContext* context, const char* name) {
        int32_t wanted = -1;
        EXPECT_EQ(apiAppendResourceWithContext(src(), dst(), kHj, idOf(src()->hyphenationSets, name), &wanted, context), 0);
        return wanted;
    }
};
