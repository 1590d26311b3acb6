// The fixture of the colour tests: the program's resources, the colour curves and the
// colour-model services with the seven built-in spaces, taken down after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"

class ColourTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    bool openedResources_ = false;
};

// A value text of a model from components.
std::string colourValue(uint32_t model, std::vector<uint16_t> components);

// A module's handler that takes every colour query: answer 42, error 9.
int32_t handleEveryColourQuery(void* block);
// A named colour whose first value is in the model.
OrdinaryColour modelColour(const char* name, uint32_t model, std::vector<uint16_t> components, uint32_t flags = 0);
