// A module on hooks 799 and 801 for the tests of a run: it notes each call's hook, the
// block's address and its 32 bytes, and writes into the copy it gets at 799 (which must
// not become the run's result). Made and ended within one test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/hook_bus.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"

class OutputCallWatch {
public:
    struct Call {
        int16_t hook;
        const void* block;
        std::array<uint8_t, sizeof(OutputCallBlock)> bytes;
    };

    OutputCallWatch() {
        calls().clear();
        EXPECT_EQ(registerHookHandler(kOutputCallBeginsHook, begins, kHookModeInTurn, kHookPriorityFirst, &begin_), 0);
        EXPECT_EQ(registerHookHandler(kOutputCallEndsHook, ends, kHookModeInTurn, kHookPriorityFirst, &end_), 0);
    }
    ~OutputCallWatch() {
        unregisterHookHandler(kOutputCallBeginsHook, begin_);
        unregisterHookHandler(kOutputCallEndsHook, end_);
    }
    OutputCallWatch(const OutputCallWatch&) = delete;
    OutputCallWatch& operator=(const OutputCallWatch&) = delete;

    static std::vector<Call>& calls() {
        static std::vector<Call> noted;
        return noted;
    }

    // One 799 and one 801, both with the same 32-byte copy of the run block: the layout at
    // 8, the kind at 12, 0 beyond the block.
    static void expectOneRunOf(int32_t document, uint32_t kind) {
        const std::vector<Call>& c = calls();
        ASSERT_EQ(c.size(), 2u) << "one pair per run";
        EXPECT_EQ(c[0].hook, kOutputCallBeginsHook);
        EXPECT_EQ(c[1].hook, kOutputCallEndsHook);
        ASSERT_NE(c[0].block, nullptr);
        EXPECT_EQ(c[1].block, c[0].block) << "801 gets the same copy";
        int32_t layout = 0;
        uint32_t code = 0;
        std::memcpy(&layout, c[0].bytes.data() + 8, 4);
        std::memcpy(&code, c[0].bytes.data() + 12, 4);
        EXPECT_EQ(layout, document);
        EXPECT_EQ(code, kind);
        for (size_t i = sizeof(RunKindBlock); i < c[0].bytes.size(); ++i) EXPECT_EQ(c[0].bytes[i], 0) << i;
    }

private:
    static int32_t note(int16_t hook, void* block) {
        Call call{hook, block, {}};
        if (block) std::memcpy(call.bytes.data(), block, call.bytes.size());
        calls().push_back(call);
        return 0;
    }
    static int32_t begins(void* block) {
        note(kOutputCallBeginsHook, block);
        if (block) static_cast<OutputCallBlock*>(block)->run.result = 1234;
        return 0;
    }
    static int32_t ends(void* block) { return note(kOutputCallEndsHook, block); }

    uint16_t begin_ = 0, end_ = 0;
};
