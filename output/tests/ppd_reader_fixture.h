// PPD texts for the printer list's reader: written to files of a test folder, read with
// buildPrinterDataFromPpd (the folder as folder 1) or scanned statement by statement, with
// the program's resources (the word tables) open while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "output/ppd/ppd_printer_info.h"
#include "output/ppd/ppd_reader.h"
#include "resources/tests/program_resources.h"
#include "toolbox/block_store.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

// A statement as the scanner gave it, its texts copied.
struct ScannedEntry {
    int16_t code = 0;
    std::string keyword, option, value, keywordTranslation, optionTranslation, valueTranslation;
    bool hasKeyword = false, hasOption = false, hasValue = false;
    int32_t valueLength = 0;
    uint8_t defaultPrefix = 0;
};

class PpdReaderFixture : public ::testing::Test {
protected:
    void SetUp() override { ResourceUseFile(appResourceFile); }
    void TearDown() override {
        while (ppdParseState) releasePpdParseState();
    }
    void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(folder.pathOf(name), std::ios::binary) << text;
    }

    // Reads the file of the folder into printer data; the store is kept for the test.
    int16_t read(const std::string& text, const std::string& name = "test.ppd") {
        writeFile(name, text);
        return readFile(name);
    }
    int16_t readFile(const std::string& name) {
        const std::vector<std::string> folders{folder.path()};
        BlockStoreDispose(store);
        store = nullptr;
        return buildPrinterDataFromPpd(&keywords, &folders, 1, name, &store, &versionOrLine, &error, &displayName);
    }

    // Scans the text's statements until the end or an error (its code closes the list).
    std::vector<ScannedEntry> scan(const std::string& text) {
        writeFile("scan.ppd", text);
        std::vector<ScannedEntry> out;
        EXPECT_EQ(acquirePpdParseState(), 0);
        loadKeywords();
        ppdParseState->keywords = keywords;
        std::string path = folder.pathOf("scan.ppd");
        std::snprintf(ppdParseState->folder.data(), ppdParseState->folder.size(), "%s", path.c_str());
        int16_t ref = 0;
        EXPECT_EQ(FileOpenRegularForReading(path.c_str(), &ref), noErr);
        startPpdEntryReader(ref);
        for (int guard = 0; guard < 10000; ++guard) {
            PpdEntry e;
            ScannedEntry s;
            s.code = readPpdEntry(&e);
            s.hasKeyword = e.keyword != nullptr;
            s.hasOption = e.option != nullptr;
            s.hasValue = e.value != nullptr;
            if (e.keyword) s.keyword = e.keyword;
            if (e.option) s.option = e.option;
            if (e.value) s.value = std::string(e.value, e.valueLength ? size_t(e.valueLength) : std::strlen(e.value));
            if (e.keywordTranslation) s.keywordTranslation = e.keywordTranslation;
            if (e.optionTranslation) s.optionTranslation = e.optionTranslation;
            if (e.valueTranslation) s.valueTranslation = e.valueTranslation;
            s.valueLength = e.valueLength;
            s.defaultPrefix = e.defaultPrefix;
            out.push_back(s);
            if (s.code != 0 && s.code != kPpdReadValueTooLong) break;
        }
        for (int level = ppdParseState->includeDepth; level >= 1; --level) FileClose(ppdParseState->includes[size_t(level)].file);
        FileClose(ref);
        releasePpdParseState();
        return out;
    }
    // Parses the text with the state kept until the test ends, so that the printer
    // information can be looked at.
    int16_t parse(const std::string& text, const std::string& name = "parse.ppd") {
        writeFile(name, text);
        if (!ppdParseState) {
            EXPECT_EQ(acquirePpdParseState(), 0);
        }
        loadKeywords();
        ppdParseState->keywords = keywords;
        return parsePpdFile(folder.pathOf(name).c_str());
    }
    PpdPrinterInfo& info() { return *ppdParseState->description; }
    void loadKeywords() {
        if (!keywords) keywords = ResourceGet(kPpdKeywordResourceType, kPpdKeywordResourceId);
        ASSERT_TRUE(keywords);
    }

    ProgramResources resources;
    TempFolder folder;
    Handle keywords = nullptr;
    Handle store = nullptr;
    int32_t versionOrLine = 0;
    int16_t error = 0;
    std::string displayName;

public:
    ~PpdReaderFixture() override { BlockStoreDispose(store); }
};

// The head every test PPD starts with.
inline const char* const kPpdHead = "*PPD-Adobe: \"4.3\"\r\n*FormatVersion: \"4.3\"\r\n*FileVersion: \"1.2\"\r\n";
