// A program folder and a second PPD folder of the test's own, with the description state
// reset around each test, so that no PPD file outside the test is ever read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "output/ppd/description_folder.h"
#include "output/ppd/ppd_folder_list.h"
#include "output/ppd/ppd_tokenizer.h"
#include "output/ppd/printer_description_table.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

// Gives each test private folders by pointing XDG_CONFIG_HOME at a temporary directory and naming
// another as the second PPD folder. SetUp clears the description and folder-list state before
// loading the keywords and the folder, and TearDown clears it again, so tests can run in sequence
// within one process.
class DescriptionHomeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("XDG_CONFIG_HOME");
        // A std::string cannot be built from a null pointer, so an unset variable is kept as empty
        // text.
        saved_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        ResourceUseFile(appResourceFile);
        resetPrinterDescriptionState();
        destroyPpdFolderList();
        // A failed assertion here leaves SetUp at once and the test body is skipped, but TearDown
        // still runs.
        ASSERT_TRUE(loadPpdKeywords());
        ASSERT_EQ(initDescriptionFolder(), 0);
        ASSERT_TRUE(setTableSecondPpdFolder(second.path()));
        programPpd = home.path() + "/galley/PPD";
        std::filesystem::create_directories(programPpd);
        AlertLogClear();
        AlertSetResponder([](const AlertRecord&) { return int16_t(1); });
    }
    void TearDown() override {
        resetPrinterDescriptionState();
        destroyPpdFolderList();
        AlertLogClear();
        setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    }
    void writePpd(const std::string& folder, const std::string& name, const std::string& body) {
        // Binary mode keeps the line endings as given.
        std::ofstream(folder + "/" + name, std::ios::binary) << body;
    }

    ProgramResources resources;
    TempFolder home;
    TempFolder second;
    std::string programPpd;

private:
    std::string saved_;
};
