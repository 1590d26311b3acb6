// What modules hear of guide lists in the tests: the hooks of an inserted guide (its
// index within its kind) and of a cleared kind (the kind), each with the positions of
// the list copy the hook was given, registered for the program while a log lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "document/ruler_guides.h"
#include "modules/hook_bus.h"
#include "toolbox/memory.h"

struct GuideHookLog {
    GuideHookLog() {
        EXPECT_EQ(registerCodeHandler(kProgramOwnerCode, kHookGuideInserted, inserted, kHookModeInTurn,
                                      kHookPriorityFirst, &insertedHandle, this),
                  0);
        EXPECT_EQ(registerCodeHandler(kProgramOwnerCode, kHookGuidesCleared, cleared, kHookModeInTurn,
                                      kHookPriorityFirst, &clearedHandle, this),
                  0);
    }
    ~GuideHookLog() {
        unregisterHookHandler(kHookGuideInserted, insertedHandle);
        unregisterHookHandler(kHookGuidesCleared, clearedHandle);
    }
    GuideHookLog(const GuideHookLog&) = delete;
    GuideHookLog& operator=(const GuideHookLog&) = delete;
    static int32_t inserted(void* block, void* self) {
        auto* log = static_cast<GuideHookLog*>(self);
        const auto* words = static_cast<const uint32_t*>(block);
        log->values.push_back(static_cast<int32_t>(words[2]));
        log->take(Handle::fromRef(words[3]));
        return 0;
    }
    static int32_t cleared(void* block, void* self) {
        auto* log = static_cast<GuideHookLog*>(self);
        int16_t kind;
        std::memcpy(&kind, static_cast<const uint8_t*>(block) + 8, 2);
        log->values.push_back(kind);
        log->take(Handle::fromRef(static_cast<const uint32_t*>(block)[4]));
        return 0;
    }
    void take(Handle list) {
        std::vector<Fixed> out;
        GuideCounts c;
        if (guideListCounts(list, &c))
            for (int32_t i = 0; i < c.total(); ++i) out.push_back(guideRecordAt(list, i).position);
        lists.push_back(out);
    }
    std::vector<std::vector<Fixed>> lists;
    std::vector<int32_t> values;
    uint16_t insertedHandle = 0, clearedHandle = 0;
};
