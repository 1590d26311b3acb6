// A test fixture whose PostScript goes to a stream of its own, taken as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "output/ps_stream.h"
#include "resources/tests/program_resources.h"

class PsStreamCapture : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentPsStream(&stream);
        outputErrorWord() = 0;
    }
    void TearDown() override { setCurrentPsStream(nullptr); }
    std::string take() { return std::exchange(stream.bytes, std::string()); }
    ProgramResources resources;
    PsStream stream;
};
