// The format of the character run that holds a story position, with the run's extent,
// index and class word: what the line drawing and the bounds of composed text read run by
// run.
#pragma once

#include <cstdint>

#include "resources/resource_records.h"

class Story;

struct RunFormat {
    StyleCharacterAttributes attributes{};
    int32_t start = 0, end = 0;
    int32_t runIndex = -1;
    uint32_t classWord = 0;
};

// False (out untouched) without a story, a run or its record.
bool runFormatAt(const Story* story, int32_t position, RunFormat* out);
