// The fixture of the colour tests: the program's resources, the colour curves and the
// colour-model services with the seven built-in spaces, taken down after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "toolbox/tests/temp_folder.h"

class ColourResourceList;
struct CharacterStyleRecord;
class ColourTable;

class ColourTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    bool openedResources_ = false;
};

// The application's colours are the built-in ones while a test runs and what they were
// before afterwards; a scratch resource file is current, so stored defaults go there.
class ApplicationColoursTest : public ColourTest {
protected:
    ApplicationColoursTest();
    ~ApplicationColoursTest() override;
    void SetUp() override;
    void TearDown() override;
    // Whether the colours were stored as the defaults.
    bool storedDefaults();

    ColourTable* application = nullptr;

private:
    TempFolder folder_;
    int16_t file_ = -1;
    int16_t savedFile_ = -1;
    std::unique_ptr<ColourResourceList> saved_;
};

// The list of a table that keeps its colours in one.
ColourResourceList& listOf(ColourTable* table);

// A value text of a model from components.
std::string colourValue(uint32_t model, std::vector<uint16_t> components);

// A module's handler that takes every colour query: answer 42, error 9.
int32_t handleEveryColourQuery(void* block);
// A named colour whose first value is in the model.
OrdinaryColour modelColour(const char* name, uint32_t model, std::vector<uint16_t> components, uint32_t flags = 0);
// The spot colour "Gold" (CMYK 0 .25 .75 0) and "Gold and Cyan", a colour of all of Gold's
// ink and half of cyan's (the process colour 5); -1 for each that could not be made.
void addGoldAndItsMix(ColourTable* colours, int16_t* gold, int16_t* mixed);
// A character style based on none, of the name and text colour.
CharacterStyleRecord characterStyle(const char* name, int16_t colour);

// The colour models run as the program runs them while it lives (started here when no
// test before started them).
struct ColourModelsRunning {
    ColourModelsRunning() : started(!isColourModelRegistered(kCmykModel)) {
        if (started) {
            EXPECT_EQ(startColourModelServices(), 1);
        }
    }
    ~ColourModelsRunning() {
        if (started) stopColourModelServices();
    }
    ColourModelsRunning(const ColourModelsRunning&) = delete;
    ColourModelsRunning& operator=(const ColourModelsRunning&) = delete;
    const bool started;
};
