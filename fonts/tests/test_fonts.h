// The fonts the font tests run on: a fontconfig configuration of their own holding DejaVu,
// Liberation and the URW Type 1 faces, and a font service built on it for one test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_service.h"
#include "fonts/font_tables.h"
#include "fonts/font_list.h"
#include "fonts/font_mapping_rules.h"
#include "fonts/text_state_cache.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

inline constexpr const char* kTestFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/type1/urw-base35",
};

// The Noto faces, for tests of features that the others lack (small capitals, figures).
inline constexpr const char* kNotoFontFolder = "/usr/share/fonts/truetype/noto";

// Writes the configuration (with the extra folders) into a folder and answers its path.
inline std::string writeTestFontConfig(const TempFolder& folder, const std::vector<const char*>& extra = {}) {
    std::string path = folder.pathOf("fonts.conf");
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const char* dir : kTestFontFolders) out << "  <dir>" << dir << "</dir>\n";
    for (const char* dir : extra) out << "  <dir>" << dir << "</dir>\n";
    out << "  <cachedir>" << folder.pathOf("cache") << "</cachedir>\n</fontconfig>\n";
    return path;
}

// The font service on the test fonts while it lives (its configuration in the folder).
class TestFontService {
public:
    explicit TestFontService(const TempFolder& folder, const std::vector<const char*>& extra = {}) {
        destroyFontService();
        setFontServiceConfiguration(writeTestFontConfig(folder, extra));
        initFontService();
    }
    ~TestFontService() {
        destroyFontService();
        clearAppFontTables();
        setFontServiceConfiguration({});
        compositionTextState() = CompositionTextState{};
    }
    TestFontService(const TestFontService&) = delete;
    TestFontService& operator=(const TestFontService&) = delete;
};

// A font service on the test fonts for the length of one test.
class FontServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service_.emplace(folder_);
        ASSERT_GT(fontService().fontCount(), 0);
    }
    void TearDown() override { service_.reset(); }
    static int16_t font(const char* name) { return fontService().fontNumberOfName(name); }

    TempFolder folder_;
    std::optional<TestFontService> service_;
};

// The font list on the test fonts, with a preferences file of its own and the alert
// script cleared after each test.
class FontPreferencesTest : public FontServiceTest {
protected:
    void SetUp() override {
        FontServiceTest::SetUp();
        startFontList();
        ResourceCreateFile(0, folder_.folder(), "prefs");
        prefs_ = ResourceOpenFile(0, folder_.folder(), "prefs", kFilePermissionReadWrite);
        ASSERT_GT(prefs_, 0);
    }
    void TearDown() override {
        ResourceCloseFile(prefs_);
        AlertLogClear();
        destroyFontList();
        FontServiceTest::TearDown();
    }
    int16_t prefs_ = -1;
};

// A name list of the family table's form: {font, names} entries with empty second names.
inline Handle testNameList(const std::vector<std::pair<int16_t, std::string>>& fonts) {
    std::vector<char> bytes(2);
    int16_t count = int16_t(fonts.size());
    std::memcpy(bytes.data(), &count, 2);
    for (auto& [font, name] : fonts) {
        char head[4] = {};
        std::memcpy(head, &font, 2);
        bytes.insert(bytes.end(), head, head + 4);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        bytes.push_back(0);
    }
    Handle h = HandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Starts the font list again on a service that knows DejaVu only, so that fonts of other
// folders can be added.
inline void restartFontListOnDejaVu(const TempFolder& folder) {
    destroyFontList();
    destroyFontService();
    std::string conf = folder.pathOf("dejavu.conf");
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << kTestFontFolders[0]
                        << "</dir><cachedir>" << folder.pathOf("cache2") << "</cachedir></fontconfig>\n";
    setFontServiceConfiguration(conf);
    startFontList();
}

// The rules as "requested>replacement" texts, in order.
inline std::vector<std::string> requestedNames(const FontMappingRuleList& list) {
    std::vector<std::string> out;
    for (const FontMappingRule& r : list.rules()) out.push_back(r.requested + ">" + r.replacement);
    return out;
}
