// PPD texts for the description tests: written to a file of their own and opened, with the
// program's resources (for the keyword table) open while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "output/ppd/ppd_tokenizer.h"
#include "resources/tests/program_resources.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

class PpdFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceUseFile(appResourceFile);
        ASSERT_TRUE(loadPpdKeywords());
        clearPpdError();
    }
    void TearDown() override {
        for (int16_t ref : refs_) FileClose(ref);
    }
    // Writes text to a file of the test folder and opens it at its start.
    int16_t open(const std::string& text, const std::string& name = "test.ppd") {
        writeFile(name, text);
        int16_t ref = 0;
        EXPECT_EQ(FileOpenPath(folder.pathOf(name).c_str(), false, &ref), noErr);
        refs_.push_back(ref);
        return ref;
    }
    void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(folder.pathOf(name), std::ios::binary) << text;
    }
    int16_t create(const std::string& name) {
        int16_t ref = 0;
        EXPECT_EQ(FileOpenPath(folder.pathOf(name).c_str(), true, &ref), noErr);
        refs_.push_back(ref);
        return ref;
    }
    void close(int16_t ref) {
        FileClose(ref);
        std::erase(refs_, ref);
    }

    ProgramResources resources;
    TempFolder folder;

private:
    std::vector<int16_t> refs_;
};
