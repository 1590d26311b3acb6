// Font-mapping rules: their 'MSFT' records in a preferences file, the sorted list and the
// import with its conflict alert and missing-replacement dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/font_list.h"
#include "fonts/font_mapping_rules.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/record_census.h"

namespace {

// The number is the record's stored size in bytes, the unit in which the saved resource is
// measured below: four rules come to 4 * 516 = 2064 bytes.
#define MAPPING_RECORDS(RECORD) RECORD(FontMappingRecord, 516)
GALLEY_RECORD_CENSUS(FontMappingRecordsFollowTheirFieldList, MAPPING_RECORDS)

class FontMappingTest : public FontPreferencesTest {
protected:
    // Builds the resource by hand instead of through saveFontMappingRules, so loading is tested on
    // bytes the saver did not make. Names must fit their fields with the closing zero, since
    // strcpy does not check; `extraBytes` adds a tail that belongs to no record.
    void storeRecords(const std::vector<FontMappingRule>& rules, int32_t extraBytes) {
        int32_t size = int32_t(rules.size() * sizeof(FontMappingRecord)) + extraBytes;
        Handle h = HandleNewClear(size);
        for (size_t i = 0; i < rules.size(); ++i) {
            auto* r = reinterpret_cast<FontMappingRecord*>(*h + i * sizeof(FontMappingRecord));
            std::strcpy(r->requested, rules[i].requested.c_str());
            std::strcpy(r->replacement, rules[i].replacement.c_str());
            r->flags = 7;
        }
        // The resource calls that follow work on the current file, so the preferences file is
        // selected first.
        ResourceUseFile(prefs_);
        ResourceAdd(h, kFontMappingResource, kFontMappingResourceId, "");
        ResourceWrite(h);
    }
    // Answers -1 when the resource is absent, which keeps that case apart from a resource that
    // exists with 0 bytes.
    int32_t storedSize() {
        ResourceUseFile(prefs_);
        Handle h = ResourceGet1(kFontMappingResource, kFontMappingResourceId);
        return h ? HandleSize(h) : -1;
    }
};

TEST_F(FontMappingTest, RulesLoadSortedAndSaveResized) {
    // Three records and 8 stray bytes make 1556 bytes: the tail is ignored, and of the two rules
    // for Times the first stored one wins.
    storeRecords({{"Times", "Liberation Serif"}, {"Arial", "Liberation Sans"}, {"Times", "DejaVu Serif"}}, 8);
    FontMappingRuleList list = loadFontMappingRules(prefs_);
    EXPECT_EQ(requestedNames(list),
              (std::vector<std::string>{"Arial>Liberation Sans", "Times>Liberation Serif"}));
    // insertSorted answers the position taken: Helvetica lands between Arial and Times at 1, a
    // name already listed is refused with -1, and Zapf goes to the end at 3.
    EXPECT_EQ(list.insertSorted({"Helvetica", "Nimbus Sans"}), 1);
    EXPECT_EQ(list.insertSorted({"Arial", "X"}), -1);
    EXPECT_EQ(list.insertSorted({"Zapf", "Z003"}), 3);
    ASSERT_EQ(saveFontMappingRules(list, prefs_), 0);
    EXPECT_EQ(storedSize(), 4 * 516);
    // The saved records are a font_names_fuzz seed.
    ResourceUseFile(prefs_);
    Handle saved = ResourceGet1(kFontMappingResource, kFontMappingResourceId);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(writeSeedIfAsked("fonts/fuzz/seeds", "font_names_fuzz", "mapping-rules",
                                 std::vector<uint8_t>(*saved, *saved + HandleSize(saved))));
    EXPECT_EQ(requestedNames(loadFontMappingRules(prefs_)), requestedNames(list));
    // Saving an empty list shrinks the resource to nothing but keeps it; a removed resource would
    // give -1 here.
    ASSERT_EQ(saveFontMappingRules(FontMappingRuleList{}, prefs_), 0);
    EXPECT_EQ(storedSize(), 0);
}

TEST_F(FontMappingTest, SavingIntoAFileWithoutRulesAddsTheResource) {
    EXPECT_EQ(loadFontMappingRules(prefs_).count(), 0);
    FontMappingRuleList list;
    list.insertSorted({"Arial", "Liberation Sans"});
    ASSERT_EQ(saveFontMappingRules(list, prefs_), 0);
    EXPECT_EQ(storedSize(), 516);
    EXPECT_EQ(requestedNames(loadFontMappingRules(prefs_)), requestedNames(list));
}

TEST_F(FontMappingTest, StoredNamesAreReadWithinTheirFields) {
    FontMappingRecord record;
    // Both fields are filled to the last byte with no closing zero, so the reader has to stop by
    // itself, at 255 characters.
    std::memset(record.requested, 'A', sizeof record.requested);
    std::memset(record.replacement, 'A', sizeof record.replacement);
    EXPECT_EQ(storedRuleName(record.requested), std::string(255, 'A'));
    record.replacement[3] = 0;
    EXPECT_EQ(storedRuleName(record.replacement), "AAA");
}

TEST_F(FontMappingTest, ReplacementTemplateMarks) {
    // The first mark takes the last argument and the second mark takes the middle one. When the
    // last argument is empty, the middle one moves up to the first mark and the second mark stays
    // as it is.
    EXPECT_EQ(fillReplacementTemplate("^ for ^ is missing", "Times", "Tms"), "Tms for Times is missing");
    EXPECT_EQ(fillReplacementTemplate("^ for ^ is missing", "Times", ""), "Times for ^ is missing");
    EXPECT_EQ(fillReplacementTemplate("none", "Times", "Tms"), "none");
}

}  // namespace
