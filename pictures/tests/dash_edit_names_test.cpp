// The names the dashes-and-stripes dialog gives new and duplicated styles: numbered per
// kind, a cancelled new style giving its number back, names the working list holds passed
// over, duplicates numbered from the first free number, all within the name field.
#include "pictures/frames/dash_edit_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "geometry/dash_stripe_record.h"
#include "resources/edit_session.h"

namespace {

void addStyle(DashEditList& list, const std::string& name, uint8_t kind = kDashPattern) {
    DashStripeRecord r{};
    r.kind = kind;
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name - 1));
    list.addEntry(list.makeEntryFromRaw(&r, nullptr));
}

TEST(DashEditNamesTest, NewStylesAreNumberedPerKindAndACancelGivesTheNumberBack) {
    DashEditList list;
    DashNameCounters counters;
    const std::string first = newDashStyleName(list, kDashPattern, "New Dash", counters);
    EXPECT_EQ(first, "New Dash 1");
    addStyle(list, first);
    EXPECT_EQ(newDashStyleName(list, kDashPattern, "New Dash", counters), "New Dash 2");
    cancelNewDashStyle(kDashPattern, counters);
    EXPECT_EQ(newDashStyleName(list, kDashPattern, "New Dash", counters), "New Dash 2") << "the cancelled number again";
    EXPECT_EQ(newDashStyleName(list, kStripe, "New Stripe", counters), "New Stripe 1") << "stripes count apart";

    // A name the list holds already is passed over.
    addStyle(list, "New Stripe 2", kStripe);
    EXPECT_EQ(newDashStyleName(list, kStripe, "New Stripe", counters), "New Stripe 3");
    // Within the field.
    EXPECT_EQ(newDashStyleName(list, kDashPattern, std::string(80, 'x'), counters).size(), 63u);
    DashNameCounters fresh;
    cancelNewDashStyle(kDashPattern, fresh);
    EXPECT_EQ(fresh.next[0], 1) << "never below 1";
}

TEST(DashEditNamesTest, ADuplicateTakesTheFirstFreeNumber) {
    DashEditList list;
    for (const char* name : {"Dash 1", "Dash 3", "Dash 4", "Dotted"}) addStyle(list, name);
    struct Case {
        const char* source;
        const char* want;
    };
    const Case cases[] = {
        {"Dash 3", "Dash 2"},   // not 4, nor 5
        {"Dash 4", "Dash 2"},
        {"Dotted", "Dotted 1"},
        {"Fresh 9", "Fresh 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(duplicateDashStyleName(list, c.source), c.want);
    }
    addStyle(list, "Dash 2");
    EXPECT_EQ(duplicateDashStyleName(list, "Dash 1"), "Dash 5");
    const std::string longName = duplicateDashStyleName(list, std::string(70, 'y') + " 3");
    EXPECT_EQ(longName.size(), 63u);
    EXPECT_EQ(longName.substr(61), " 1");
}

}  // namespace
