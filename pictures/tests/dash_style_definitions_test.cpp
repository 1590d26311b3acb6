// Record handles of dash and stripe definitions: adding within the limit, finding by id,
// index and name, sorting, and the current list of the add-on entries.
#include "pictures/frames/dash_style_definitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/tests/program_resources.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"

namespace {

constexpr Fixed kOne = 0x10000;

DashStripeRecord named(const std::string& name, uint8_t kind = kDashPattern, Fixed extra = 0) {
    DashStripeRecord r{};
    std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
    r.kind = kind;
    r.relative = 1;
    r.elementCount = 2;
    r.elements[0] = kOne / 2;
    r.elements[1] = kOne / 2 + extra;
    r.patternLength = 4 * kOne;
    return r;
}

Handle handleOf(const std::vector<DashStripeRecord>& records) {
    Handle h = HandleNew(static_cast<int32_t>(records.size() * sizeof(DashStripeRecord)));
    if (!records.empty()) std::memcpy(*h, records.data(), records.size() * sizeof(DashStripeRecord));
    return h;
}

struct HandleOwner {
    Handle h;
    ~HandleOwner() { HandleDispose(h); }
};

TEST(DashRecordHandles, AddingChecksTheRecordAndTheLimit) {
    HandleOwner h{handleOf({named("Solid")})};
    const DashStripeRecord edge = named("A", kDashPattern, 16), past = named("B", kDashPattern, 17);
    EXPECT_EQ(addDashRecordToHandle(h.h, &edge), 0) << "1.0 + 16/65536";
    EXPECT_EQ(addDashRecordToHandle(h.h, &past), kInvalidDashRecord) << "1.0 + 17/65536";
    EXPECT_EQ(dashRecordCount(h.h), 2);
    EXPECT_EQ(addDashRecordToHandle(h.h, nullptr), kInvalidDashRecord);

    std::vector<DashStripeRecord> many;
    for (int i = 0; i < 1999; ++i) many.push_back(named("D" + std::to_string(i)));
    HandleOwner full{handleOf(many)};
    const DashStripeRecord oneMore = named("one more"), tooMany = named("too many");
    EXPECT_EQ(addDashRecordToHandle(full.h, &oneMore), 0) << "1,999 records take one more";
    EXPECT_EQ(dashRecordCount(full.h), 2000);
    EXPECT_EQ(addDashRecordToHandle(full.h, &tooMany), kDashListFull) << "2,000 take no more";
    EXPECT_EQ(dashRecordCount(full.h), 2000);
    EXPECT_EQ(apiAddDashRecord(&tooMany, full.h), kDashListFull);
}

TEST(DashRecordHandles, FindsByIdIndexAndName) {
    ScopedProgramResources resources;  // the reserved names give "Solid" its id 0
    HandleOwner h{handleOf({named("Solid"), named("Dotted"), named("Bands", kStripe)})};
    DashStripeRecord* first = recordInHandleById(h.h, 0);
    ASSERT_NE(first, nullptr) << "id 0 is the first record";
    EXPECT_EQ(reinterpret_cast<uint8_t*>(first), reinterpret_cast<uint8_t*>(*h.h));
    EXPECT_EQ(recordInHandleById(h.h, 999), nullptr);
    EXPECT_EQ(recordInHandleByIdOrSolid(h.h, 999), first);
    EXPECT_EQ(apiRecordInHandle(h.h, 0), first);
    EXPECT_EQ(recordInHandleById(nullptr, 0), nullptr);

    DashStripeRecord out{};
    EXPECT_TRUE(apiDashRecordAtIndex(2, &out, h.h));
    EXPECT_STREQ(out.name, "Bands");
    EXPECT_FALSE(apiDashRecordAtIndex(3, &out, h.h));
    EXPECT_FALSE(apiDashRecordAtIndex(-1, &out, h.h));
    EXPECT_FALSE(apiDashRecordAtIndex(0, nullptr, h.h));
    EXPECT_TRUE(apiDashRecordByName("dotted", &out, h.h)) << "names compare without case";
    EXPECT_STREQ(out.name, "Dotted");
    EXPECT_FALSE(apiDashRecordByName("Dashed", &out, h.h));
    EXPECT_FALSE(apiDashRecordByName(nullptr, &out, h.h));
    EXPECT_EQ(apiDashRecordCount(h.h), 3);
}

TEST(DashRecordHandles, SortingPutsDashesBeforeStripes) {
    HandleOwner h{handleOf({named("a stripe", kStripe), named("Zig"), named("A band", kStripe), named("Dots")})};
    sortDashRecords(h.h);
    std::vector<std::string> names;
    const auto* r = reinterpret_cast<const DashStripeRecord*>(*h.h);
    for (int i = 0; i < 4; ++i) names.emplace_back(r[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"Dots", "Zig", "A band", "a stripe"}));
}

TEST(DashRecordHandles, TheCurrentListIsTheDocuments) {
    ScopedTestDocument doc;
    DashStyleList* list = dashesOf(doc.record().model->resourceTables);
    ASSERT_NE(list, nullptr);
    const int32_t before = list->count();
    EXPECT_EQ(apiDashRecordCount(nullptr), before);
    const DashStripeRecord mine = named("Mine"), bad = named("Bad", kDashPattern, 17);
    EXPECT_EQ(apiAddDashRecord(&mine, nullptr), 0);
    EXPECT_EQ(list->count(), before + 1);
    DashStripeRecord out{};
    EXPECT_TRUE(apiDashRecordByName("MINE", &out, nullptr));
    EXPECT_EQ(out.elements[1], kOne / 2);
    EXPECT_EQ(apiAddDashRecord(&bad, nullptr), kInvalidDashRecord);
    EXPECT_EQ(list->count(), before + 1);
}

}  // namespace
