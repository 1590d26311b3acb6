// Record handles of dash and stripe definitions: adding within the limit, finding by id,
// index and name, sorting, and the current list of the add-on entries.
#include "pictures/frames/dash_style_definitions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/tests/scoped_test_document.h"
#include "fileformat/tests/program_resources.h"
#include "resources/edit_session.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"
#include "pictures/tests/dash_preferences_file.h"
#include "resources/default_lists.h"

namespace {

// Fixed carries its fraction in the low 16 bits, so 0x10000 is 1.0, kOne / 2 is 0x8000 and one raw
// unit is 1/65536.
constexpr Fixed kOne = 0x10000;

// The third argument is a raw Fixed amount on top of a total of 1.0. With 16 the elements add up
// to 0x10010, with 17 to 0x10011, which lets a test stand on either side of the tolerance.
DashStripeRecord named(const std::string& name, uint8_t kind = kDashPattern, Fixed extra = 0) {
    return halvesNamed(name, kind, extra);
}

// Lays the records end to end with no header, so record i starts at i * sizeof(DashStripeRecord)
// and the count follows from the handle's size. An empty vector gives a handle of size 0 and skips
// the copy, since data() may then be null. The caller must dispose of the result.
Handle handleOf(const std::vector<DashStripeRecord>& records) {
    Handle h = HandleNew(static_cast<int32_t>(records.size() * sizeof(DashStripeRecord)));
    if (!records.empty()) std::memcpy(*h, records.data(), records.size() * sizeof(DashStripeRecord));
    return h;
}

// Disposes of the handle when the scope ends, also when a failed ASSERT returns early from the
// test. A copy of the owner would dispose of the same handle twice, so build it in place and pass
// on only its h.
struct HandleOwner {
    Handle h;
    ~HandleOwner() { HandleDispose(h); }
};

// Returns a copy, which stays valid when the handle is later resized or disposed of. The index is
// not checked and must be below the record count.
DashStripeRecord recordAt(Handle h, int32_t index) {
    DashStripeRecord r;
    std::memcpy(static_cast<void*>(&r), *h + static_cast<size_t>(index) * sizeof r, sizeof r);
    return r;
}

// The id a list built from the handle gives its record at the index.
int32_t recordIdAt(Handle h, int32_t index) {
    // The records carry no id of their own; an id exists once a list has been read from the
    // handle. The list dies with this call, so only the number leaves it. The entry is
    // dereferenced unchecked, so the index must exist.
    DashStyleList list;
    readDashStylesFromHandle(list, h);
    return list.resourceAtIndex(index)->id;
}

TEST(DashRecordHandles, AddingChecksTheRecordAndTheLimit) {
    HandleOwner h{handleOf({named("Solid")})};
    // The tolerance is tried at its exact edge: 16 units over 1.0 are still accepted and 17 are
    // not.
    const DashStripeRecord edge = named("A", kDashPattern, 16), past = named("B", kDashPattern, 17);
    EXPECT_EQ(addDashRecordToHandle(h.h, &edge), 0) << "1.0 + 16/65536";
    EXPECT_EQ(addDashRecordToHandle(h.h, &past), kInvalidDashRecord) << "1.0 + 17/65536";
    // Two records, "Solid" and the accepted edge case: the refused one left nothing behind in the
    // handle.
    EXPECT_EQ(dashRecordCount(h.h), 2);
    EXPECT_EQ(addDashRecordToHandle(h.h, nullptr), kInvalidDashRecord);

    std::vector<DashStripeRecord> many;
    // The names run from D0 to D1998, so no two of the 1,999 records share one.
    for (int i = 0; i < 1999; ++i) many.push_back(named("D" + std::to_string(i)));
    HandleOwner full{handleOf(many)};
    const DashStripeRecord oneMore = named("one more"), tooMany = named("too many");
    EXPECT_EQ(addDashRecordToHandle(full.h, &oneMore), 0) << "1,999 records take one more";
    EXPECT_EQ(dashRecordCount(full.h), 2000);
    EXPECT_EQ(addDashRecordToHandle(full.h, &tooMany), kDashListFull) << "2,000 take no more";
    EXPECT_EQ(dashRecordCount(full.h), 2000);
    // The add-on entry takes the record first and the handle second, the reverse of
    // addDashRecordToHandle, but reports a full list with the same code.
    EXPECT_EQ(apiAddDashRecord(&tooMany, full.h), kDashListFull);
}

TEST(DashRecordHandles, FindsByIdIndexAndName) {
    ScopedProgramResources resources;  // the reserved names give "Solid" its id 0
    HandleOwner h{handleOf({named("Solid"), named("Dotted"), named("Bands", kStripe)})};
    DashStripeRecord* first = recordInHandleById(h.h, 0);
    ASSERT_NE(first, nullptr) << "id 0 is the first record";
    // The result points into the handle's own block and is no copy, so it must not be kept across
    // a change that resizes or disposes of the handle.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(first), reinterpret_cast<uint8_t*>(*h.h));
    EXPECT_EQ(recordInHandleById(h.h, 999), nullptr);
    // The same absent id that gives null one line earlier falls back to the solid line here.
    EXPECT_EQ(recordInHandleByIdOrSolid(h.h, 999), first);
    EXPECT_EQ(apiRecordInHandle(h.h, 0), first);
    // A null handle simply finds nothing in this function. The api entries differ: for them null
    // stands for the current list.
    EXPECT_EQ(recordInHandleById(nullptr, 0), nullptr);

    DashStripeRecord out{};
    // Indexes start at 0, so with three records 2 is the last and 3, equal to the count, is
    // already refused.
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
    // The kind outranks the name. By name alone "A band" and "a stripe" would come before "Dots";
    // sorted by kind first, the two dashes lead and each group is then in name order. The handle
    // is sorted in place.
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
    // The document's list may already hold styles, so later counts are measured against this one
    // and not against a fixed number.
    const int32_t before = list->count();
    EXPECT_EQ(apiDashRecordCount(nullptr), before);
    const DashStripeRecord mine = named("Mine"), bad = named("Bad", kDashPattern, 17);
    EXPECT_EQ(apiAddDashRecord(&mine, nullptr), 0);
    EXPECT_EQ(list->count(), before + 1);
    DashStripeRecord out{};
    EXPECT_TRUE(apiDashRecordByName("MINE", &out, nullptr));
    // The style read back still has its second element at one half, 0x8000, so the pattern was
    // stored along with the name.
    EXPECT_EQ(out.elements[1], kOne / 2);
    EXPECT_EQ(apiAddDashRecord(&bad, nullptr), kInvalidDashRecord);
    EXPECT_EQ(list->count(), before + 1);
    // The pointer starts out filled on purpose: currentDashList must empty it when the list
    // belongs to a document, or the caller would take itself for the owner.
    std::unique_ptr<DashStyleList> loaded = std::make_unique<DashStyleList>();
    EXPECT_EQ(currentDashList(loaded), list);
    EXPECT_EQ(loaded, nullptr) << "a document's list is not the caller's";
}

// Without a document the current list is the default list, loaded for the caller.
TEST(DashRecordHandles, WithoutADocumentTheCurrentListIsTheDefaults) {
    ScopedProgramResources resources;
    ASSERT_EQ(currentDocument(), nullptr);
    std::unique_ptr<DashStyleList> loaded;
    DashStyleList* list = currentDashList(loaded);
    ASSERT_NE(loaded, nullptr);
    // Here the caller owns the list through loaded, and the returned pointer is good only as long
    // as loaded keeps it.
    EXPECT_EQ(list, loaded.get());
    HandleOwner defaults{apiNewDashHandle(1)};
    // An empty default list would let the loop below pass without comparing a single record.
    ASSERT_GT(dashRecordCount(defaults.h), 0);
    ASSERT_EQ(list->count(), dashRecordCount(defaults.h));
    for (int32_t i = 0; i < list->count(); ++i)
        EXPECT_EQ(std::memcmp(&static_cast<const DashResource*>(list->resourceAtIndex(i))->record,
                              *defaults.h + static_cast<size_t>(i) * sizeof(DashStripeRecord), sizeof(DashStripeRecord)),
                  0)
            << i;
}

}  // namespace

namespace {

// Names run from D0 to D(n-1). With n = 0 the vector is empty, and handleOf turns it into a handle
// without records.
std::vector<DashStripeRecord> manyRecords(int n) {
    std::vector<DashStripeRecord> records;
    records.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) records.push_back(named("D" + std::to_string(i)));
    return records;
}

TEST(DashRecordHandles, DeletingAndReplacingInAHandle) {
    ScopedProgramResources resources;
    HandleOwner h{handleOf({named("Solid"), named("Dotted"), named("Bands", kStripe)})};
    const DashStripeRecord longer = named("Longer"), invalid = named("Bad", kDashPattern, 17);
    const int32_t dotted = recordIdAt(h.h, 1);
    // Id 0 is refused for deletion and replacement, so the checks below mean something only if
    // "Dotted" has another id.
    ASSERT_NE(dotted, 0);
    // Bad arguments first: none of them changes the handle.
    EXPECT_FALSE(apiDeleteDashRecord(0, h.h)) << "the solid line stays";
    EXPECT_TRUE(apiDeleteDashRecord(999, h.h)) << "an absent id is no refusal";
    EXPECT_EQ(dashRecordCount(h.h), 3);
    EXPECT_FALSE(apiReplaceDashRecord(0, &longer, h.h));
    // An absent id is a failure for a replacement, although the deletion of the same id above
    // answers true.
    EXPECT_FALSE(apiReplaceDashRecord(999, &longer, h.h));
    EXPECT_FALSE(apiReplaceDashRecord(dotted, &invalid, h.h)) << "an invalid record is not stored";
    EXPECT_FALSE(apiReplaceDashRecord(dotted, nullptr, h.h));
    // Four refused replacements and two deletions without effect have gone before; the old name
    // shows that none of them wrote to the record.
    EXPECT_STREQ(recordInHandleById(h.h, dotted)->name, "Dotted");

    EXPECT_TRUE(apiReplaceDashRecord(dotted, &longer, h.h));
    EXPECT_STREQ(recordAt(h.h, 1).name, "Longer") << "in its place";
    EXPECT_EQ(dashRecordCount(h.h), 3);
    // A handle's ids come from a list built from it (reserved names keep theirs).
    EXPECT_TRUE(apiDeleteDashRecord(recordIdAt(h.h, 1), h.h));
    ASSERT_EQ(dashRecordCount(h.h), 2);
    EXPECT_STREQ(recordAt(h.h, 0).name, "Solid");
    EXPECT_STREQ(recordAt(h.h, 1).name, "Bands");
}

TEST(DashRecordHandles, AModuleNameWithoutItsEndIsEndedInItsField) {
    HandleOwner h{handleOf({named("Solid")})};
    DashStripeRecord unended = named("");
    // Fills the whole field, its last byte included, so the name has no terminating zero when it
    // is handed over.
    std::memset(unended.name, 'x', sizeof unended.name);
    ASSERT_EQ(addDashRecordToHandle(h.h, &unended), 0);
    ASSERT_EQ(dashRecordCount(h.h), 2);
    // The stored name is one character shorter than the field, because the last byte has become
    // the zero. Without that zero, building the string would read on past the name into the fields
    // behind it.
    EXPECT_EQ(std::string(recordAt(h.h, 1).name), std::string(sizeof unended.name - 1, 'x'));
    // The source record is still unended, so the replacement has to end the name by itself, just
    // as the addition did.
    EXPECT_TRUE(apiReplaceDashRecord(recordIdAt(h.h, 1), &unended, h.h));
    EXPECT_EQ(recordAt(h.h, 1).name[sizeof unended.name - 1], 0);
}

TEST(DashRecordHandles, EveryEntryOnListsOf1999And2000Styles) {
    for (const int n : {1999, 2000}) {
        SCOPED_TRACE(n);
        HandleOwner h{handleOf(manyRecords(n))};
        const DashStripeRecord extra = named("extra");
        DashStripeRecord out{};
        EXPECT_EQ(apiDashRecordCount(h.h), n);
        EXPECT_TRUE(apiDashRecordAtIndex(n - 1, &out, h.h));
        EXPECT_FALSE(apiDashRecordAtIndex(n, &out, h.h));
        // For n = 1999 this looks for "d1998" and finds "D1998", the last record, so the search
        // reaches the end of the list and ignores case.
        EXPECT_TRUE(apiDashRecordByName(("d" + std::to_string(n - 1)).c_str(), &out, h.h));
        const int32_t lastId = recordIdAt(h.h, n - 1);
        EXPECT_NE(apiRecordInHandle(h.h, lastId), nullptr);
        EXPECT_TRUE(apiDashRecordById(lastId, &out, h.h));
        // A replacement leaves the count alone and therefore works on a full list too.
        EXPECT_TRUE(apiReplaceDashRecord(lastId, &extra, h.h));
        // From 1,999 the addition succeeds, from 2,000 it is refused, so both rounds hold 2,000
        // records at the next check. In the first round two records are now named "extra": a
        // duplicate name is no reason for refusal.
        EXPECT_EQ(apiAddDashRecord(&extra, h.h), n == 1999 ? 0 : kDashListFull);
        EXPECT_EQ(dashRecordCount(h.h), 2000);
        // The id was taken before the replacement and still finds a record, so replacing a style
        // under another name did not make its id invalid.
        EXPECT_TRUE(apiDeleteDashRecord(lastId, h.h));
        EXPECT_EQ(dashRecordCount(h.h), 1999);
    }
}

// The dialogs' warning: none below 2,000 styles, one message naming the limit from 2,000.
TEST(DashRecordHandles, AFullListIsReportedOnceWithItsLimit) {
    ScopedProgramResources resources;
    // 2001 lies past the limit on purpose. Reading from a handle does not cut the list at 2,000,
    // so the warning has to test for "at least" and not for "equal".
    for (const int n : {0, 1999, 2000, 2001}) {
        SCOPED_TRACE(n);
        HandleOwner h{handleOf(manyRecords(n))};
        DashStyleList list;
        readDashStylesFromHandle(list, h.h);
        ASSERT_EQ(list.count(), n);
        // The log gathers alerts across rounds; without clearing it the one from 2,000 would be
        // counted again at 2,001.
        AlertLogClear();
        EXPECT_EQ(dashListFull(list), n >= 2000);
        ASSERT_EQ(AlertLog().size(), n >= 2000 ? 1u : 0u);
        // Below the limit the log is empty and has no entry 0 to look at.
        if (n < 2000) continue;
        EXPECT_EQ(AlertLog()[0].alertId, 512);
        EXPECT_EQ(AlertLog()[0].iconFlags, 48);
        EXPECT_NE(AlertLog()[0].text.find("2,000"), std::string::npos) << AlertLog()[0].text;
        EXPECT_EQ(AlertLog()[0].text.find('^'), std::string::npos) << AlertLog()[0].text;
    }
}

TEST(DashRecordHandles, TheDocumentsListTakesDeletionsReplacementsAndItsLimit) {
    ScopedProgramResources resources;
    ScopedTestDocument doc;
    DashStyleList* list = dashesOf(doc.record().model->resourceTables);
    ASSERT_NE(list, nullptr);
    const DashStripeRecord mine = named("Mine"), other = named("Other");
    ASSERT_EQ(apiAddDashRecord(&mine, nullptr), 0);
    const int32_t at = dashIndexByName(*list, "Mine");
    ASSERT_GE(at, 0);
    // This search tells upper from lower case, unlike apiDashRecordByName, and answers -1 when
    // nothing matches.
    EXPECT_EQ(dashIndexByName(*list, "mine"), -1) << "names are compared exactly";
    const int32_t id = list->resourceAtIndex(at)->id;
    EXPECT_TRUE(apiReplaceDashRecord(id, &other, nullptr));
    EXPECT_EQ(dashIndexByName(*list, "Other"), at);
    const int32_t before = list->count();
    EXPECT_FALSE(apiDeleteDashRecord(0, nullptr));
    // The id read before the replacement still names the entry, now called "Other", and removes
    // it.
    EXPECT_TRUE(apiDeleteDashRecord(id, nullptr));
    EXPECT_EQ(list->count(), before - 1);
    // An index outside the list, below 0 or equal to the count, answers 0 and removes nothing. A
    // result of 0 is therefore no proof that an entry has gone.
    EXPECT_EQ(deleteDashAtIndex(*list, -1), 0);
    EXPECT_EQ(deleteDashAtIndex(*list, list->count()), 0);
    EXPECT_EQ(list->count(), before - 1);

    // Style 0 alone in a new handle; the list filled to 1,999, then 2,000.
    {
        HandleOwner solid{apiNewDashHandle(0)};
        // A list without a style 0 gives a handle with no records, not a null one that the count
        // could not be checked on.
        ASSERT_EQ(dashRecordCount(solid.h), list->containsId(0) ? 1 : 0);
    }
    // Counting starts at the present size, so the loop ends at exactly 1,999 entries however many
    // the document began with.
    for (int i = list->count(); i < 1999; ++i) {
        const DashStripeRecord r = named("F" + std::to_string(i));
        ASSERT_EQ(list->addRawRecord(&r, -1, nullptr), 0);
    }
    EXPECT_EQ(apiDashRecordCount(nullptr), 1999);
    EXPECT_EQ(apiAddDashRecord(&mine, nullptr), 0) << "1,999 styles take one more";
    EXPECT_EQ(apiAddDashRecord(&other, nullptr), kDashListFull);
    EXPECT_EQ(list->count(), 2000);
    DashStripeRecord out{};
    // With 2,000 styles the last valid index is 1999.
    EXPECT_TRUE(apiDashRecordAtIndex(1999, &out, nullptr));
    EXPECT_FALSE(apiDashRecordAtIndex(2000, &out, nullptr));
}

}  // namespace

namespace {

// Counts the logged requests that are both of the refresh kind and of value 17; each comparison
// adds 0 or 1. The sum runs since the log was last cleared.
int refreshesOf17() {
    int n = 0;
    for (const InterfaceRequest& r : InterfaceRequestLog())
        n += r.kind == InterfaceRequestKind::refresh && r.value == 17;
    return n;
}

// A change of the current list, the document's or the defaults', is shown again; a
// refusal or a change of a caller's handle is not.
TEST(DashRecordHandles, AChangeOfTheCurrentListIsShown) {
    ScopedProgramResources resources;
    const DashStripeRecord mine = named("Mine"), bad = named("Bad", kDashPattern, 17);
    {
        ScopedTestDocument doc;
        // Clearing after the document exists keeps requests made while it was set up out of the
        // counts.
        InterfaceRequestLogClear();
        ASSERT_EQ(apiAddDashRecord(&bad, nullptr), kInvalidDashRecord);
        EXPECT_FALSE(apiDeleteDashRecord(0, nullptr));
        EXPECT_EQ(refreshesOf17(), 0);
        ASSERT_EQ(apiAddDashRecord(&mine, nullptr), 0);
        EXPECT_EQ(refreshesOf17(), 1);
        DashStyleList* list = dashesOf(doc.record().model->resourceTables);
        const int32_t id = list->resourceAtIndex(dashIndexByName(*list, "Mine"))->id;
        EXPECT_TRUE(apiReplaceDashRecord(id, &mine, nullptr));
        EXPECT_TRUE(apiDeleteDashRecord(id, nullptr));
        // The log was not cleared in between: one refresh from the addition, one from the
        // replacement and one from the deletion make 3. The replacement counts although it stores
        // the same content again.
        EXPECT_EQ(refreshesOf17(), 3);
    }
    HandleOwner h{handleOf({named("Solid")})};
    InterfaceRequestLogClear();
    ASSERT_EQ(apiAddDashRecord(&mine, h.h), 0);
    EXPECT_EQ(refreshesOf17(), 0) << "the caller's handle";
    // The third argument asks for the refresh, which a change of a caller's handle does not bring
    // by itself.
    ASSERT_EQ(addDashRecordToHandle(h.h, &mine, true), 0);
    EXPECT_EQ(refreshesOf17(), 1) << "asked for";
}

}  // namespace

namespace {

// An entry the list may not remove stays: 13 from the index, false from the add-on entry.
TEST(DashRecordHandles, AnEntryThatMayNotGoStays) {
    ScopedProgramResources resources;
    ScopedTestDocument doc;
    DashStyleList* list = dashesOf(doc.record().model->resourceTables);
    const DashStripeRecord kept = named("Kept");
    int32_t at = -1;
    // The third argument receives the index of the new entry, which the next line uses to reach
    // it.
    ASSERT_EQ(list->addRawRecord(&kept, -1, &at), 0);
    ResourceObject* entry = list->resourceAtIndex(at);
    entry->removable = false;
    const int32_t count = list->count();
    EXPECT_EQ(deleteDashAtIndex(*list, at), 13);
    // Reading entry->id is valid here because the deletion just before was refused; after a
    // successful one the pointer could no longer be relied on.
    EXPECT_FALSE(apiDeleteDashRecord(entry->id, nullptr));
    EXPECT_EQ(list->count(), count);
    EXPECT_EQ(dashIndexByName(*list, "Kept"), at);
}

}  // namespace

namespace {

// A stored stripe with every field that the list stores set to a value of its own.
DashStripeRecord everyFieldSet() {
    // Starting from zeros gives the bytes that no line below sets a known value, which matters
    // because the record is later compared with memcmp.
    DashStripeRecord r{};
    r.kind = kStripe;
    r.originMark = 2;
    r.elementCount = 3;
    // The three elements add up to 1/4 + 1/4 + 1/2 = 1.0, as the record must still pass
    // isValidDashRecord.
    r.elements[0] = kOne / 4;
    r.elements[1] = kOne / 4;
    r.elements[2] = kOne / 2;
    r.relative = 1;
    r.stretchToCorners = 1;
    // The name fills its field up to the byte before the last, which stays 0 from the
    // initialisation: the longest name that is still ended.
    std::memset(r.name, 'n', sizeof r.name - 1);
    // Four different bytes, so a swapped byte order or a lost half would show in the comparison.
    r.reserved238 = 0x01020304;
    // The 3 in the lowest bits gives 0x70003, which would not survive rounding to a whole number.
    r.patternLength = 7 * kOne + 3;
    r.joinStyle = 2;
    r.capStyle = 3;
    return r;
}

// The reference points into the session's entry, so it holds only while that entry stays in the
// session. The cast is unchecked and relies on the session holding dash resources.
const DashStripeRecord& recordOfEntry(const ResourceEditSession& session, int32_t index) {
    return static_cast<const DashResource*>(session.resourceAt(index))->record;
}

}  // namespace

// Without a document the dialog's working list comes from the stored defaults and goes
// back into them: an added style keeps every stored field, a deleted one is gone, and the
// others stay as they were, ids and all.
TEST(DefaultDashList, TheWorkingListIsStoredAsTheDefaultsFieldForField) {
    ScopedProgramResources resources;
    ScopedPreferencesFile preferences;
    ASSERT_EQ(currentDocument(), nullptr);
    DashEditList session;
    ASSERT_EQ(loadEditableDashList(session), 0);
    // One style is deleted below; with two or more at the start, at least one old style is left to
    // show that it came back unchanged.
    ASSERT_GE(session.count(), 2);
    std::vector<std::pair<int32_t, DashStripeRecord>> expected;
    // Ids and records are copied by value, since the session they come from is changed afterwards.
    for (int32_t i = 0; i < session.count(); ++i) expected.emplace_back(session.resourceAt(i)->id, recordOfEntry(session, i));

    const DashStripeRecord added = everyFieldSet();
    ASSERT_TRUE(isValidDashRecord(&added));
    session.addEntry(session.makeEntryFromRaw(&added, nullptr));
    const int32_t addedId = session.resourceAt(session.count() - 1)->id;
    // The new style sits at the end, so the last of the old ones is one place before it. With five
    // old styles the count is now 6, the new one has index 5 and this gives 4.
    const int32_t last = session.count() - 2;
    session.removeEntryAt(last);
    // The expected list repeats both steps: the old entry goes, then the new one follows at the
    // end with the id the session gave it.
    expected.erase(expected.begin() + last);
    expected.emplace_back(addedId, added);
    ASSERT_EQ(saveDefaultDashList(session), 0);
    preferences.reopen();

    DashEditList reread;
    ASSERT_EQ(loadEditableDashList(reread), 0);
    ASSERT_EQ(reread.count(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 0; i < reread.count(); ++i) {
        EXPECT_EQ(reread.resourceAt(i)->id, expected[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(std::memcmp(&recordOfEntry(reread, i), &expected[static_cast<size_t>(i)].second, sizeof(DashStripeRecord)), 0)
            << i;
    }
    // The add-on entries see the same defaults.
    HandleOwner defaults{apiNewDashHandle(1)};
    ASSERT_EQ(dashRecordCount(defaults.h), reread.count());
    // The added style is the last record of the handle, and every byte must match, the reserved
    // field included.
    EXPECT_EQ(std::memcmp(*defaults.h + static_cast<size_t>(reread.count() - 1) * sizeof(DashStripeRecord), &added,
                          sizeof added),
              0);
}

// With a document the working list is the document's, and saving leaves the defaults.
TEST(DefaultDashList, WithADocumentTheWorkingListIsTheDocuments) {
    ScopedProgramResources resources;
    ScopedPreferencesFile preferences;
    HandleOwner before{apiNewDashHandle(1)};
    ScopedTestDocument doc;
    DashStyleList* list = dashesOf(doc.record().model->resourceTables);
    const DashStripeRecord own = named("Own");
    ASSERT_EQ(list->addRawRecord(&own, -1, nullptr), 0);
    DashEditList session;
    ASSERT_EQ(loadEditableDashList(session), 0);
    ASSERT_EQ(session.count(), list->count());
    // "Own" was added to the document alone, so finding it shows where the working list came from.
    EXPECT_GE(session.indexOfName("Own"), 0);
    session.removeEntryAt(0);
    // The result is 0 although the defaults stay untouched, so 0 does not mean that something was
    // written to them.
    ASSERT_EQ(saveDefaultDashList(session), 0);
    HandleOwner after{apiNewDashHandle(1)};
    // The sizes must agree before the bytes are compared, because the comparison uses the first
    // handle's size for both.
    ASSERT_EQ(HandleSize(after.h), HandleSize(before.h));
    EXPECT_EQ(std::memcmp(*after.h, *before.h, static_cast<size_t>(HandleSize(before.h))), 0);
}

// The default list's handles are counted out and back; a document's are not counted.
TEST(DefaultDashList, HandlesOfTheDefaultsAreCountedOutAndBack) {
    ScopedProgramResources resources;
    ASSERT_EQ(defaultDashHandleUses(), 0);
    Handle first = nullptr, second = nullptr;
    // True means that the handle came from the defaults and was counted. The flag of
    // releaseDefaultDashHandle runs the other way: false for such a handle, true for a document's.
    EXPECT_TRUE(currentDashHandle(&first));
    EXPECT_TRUE(currentDashHandle(&second));
    EXPECT_EQ(defaultDashHandleUses(), 2);
    releaseDefaultDashHandle(false, first);
    EXPECT_EQ(defaultDashHandleUses(), 1);
    releaseDefaultDashHandle(false, second);
    EXPECT_EQ(defaultDashHandleUses(), 0);
    // A handle that was never counted does not count below zero.
    releaseDefaultDashHandle(false, HandleNew(0));
    EXPECT_EQ(defaultDashHandleUses(), 0);
    // Null moves the count the other way, from 0 up to 1. The release of a fresh handle below
    // brings it back to 0 for the checks that follow.
    releaseDefaultDashHandle(false, nullptr);
    EXPECT_EQ(defaultDashHandleUses(), 1);
    releaseDefaultDashHandle(false, HandleNew(0));
    // The entries that read the current list give its handle back before they answer.
    DashStripeRecord out{};
    // The answers are ignored, since only the use count matters here; it must be 0 again whether
    // or not a style was found.
    apiDashRecordById(0, &out, nullptr);
    apiDashRecordAtIndex(0, &out, nullptr);
    apiDashRecordByName("x", &out, nullptr);
    apiDashRecordCount(nullptr);
    EXPECT_EQ(defaultDashHandleUses(), 0);
    ScopedTestDocument doc;
    Handle ofDocument = nullptr;
    EXPECT_FALSE(currentDashHandle(&ofDocument));
    EXPECT_EQ(defaultDashHandleUses(), 0);
    releaseDefaultDashHandle(true, ofDocument);
    EXPECT_EQ(defaultDashHandleUses(), 0);
    // The release with true left the document's handle alone, so disposing of it remains the
    // caller's task.
    HandleDispose(ofDocument);
}

// Copies of the built-in default styles: added once under the suffixed name (found again
// without case), marked as copies, and removed again by the synchronisation when they
// were not there before, the original styles kept.
TEST(DefaultDashList, CopiesOfDefaultStylesAreAddedOnceAndSynchronised) {
    ScopedProgramResources resources;
    ScopedPreferencesFile preferences;
    DashStyleList defaults;
    loadResourceList(defaults, kResourceDashes, 1);
    // The code below uses the index of such an id without checking it, so a missing style has to
    // stop the test here.
    for (int32_t id = 1; id <= 4; ++id) ASSERT_GE(defaults.resourceIndexOfId(id), 0) << id;
    ScopedTestDocument doc;
    DashStyleList& list = *dashesOf(doc.record().model->resourceTables);
    std::string name;
    ASSERT_TRUE(defaultStyleCopyName(defaults, &name, 1));
    EXPECT_EQ(name, defaults.resourceAtIndex(defaults.resourceIndexOfId(1))->name() + kDefaultStyleCopySuffix);
    EXPECT_FALSE(defaultStyleCopyName(defaults, &name, 9999));
    // A failed call empties the string; the name from the successful call above does not linger.
    EXPECT_EQ(name, "");

    const int32_t before = list.count();
    const int32_t first = addDefaultStyleCopy(1, list);
    // The copy is a style of its own with a new id, and a second request returns that id without
    // adding anything.
    EXPECT_NE(first, 1);
    EXPECT_EQ(addDefaultStyleCopy(1, list), first);
    EXPECT_EQ(list.count(), before + 1);
    DashStripeRecord copy{};
    ASSERT_TRUE(findDefaultStyleCopy(1, &copy, list));
    EXPECT_EQ(copy.originMark, kDefaultStyleCopyMark);
    const DashStripeRecord& original = static_cast<const DashResource*>(defaults.resourceAtIndex(defaults.resourceIndexOfId(1)))->record;
    // Single fields are compared because the whole records must differ: the copy has another name
    // and its own origin mark.
    EXPECT_EQ(std::memcmp(copy.elements, original.elements, sizeof copy.elements), 0);
    EXPECT_EQ(copy.capStyle, original.capStyle);
    // An id that is not among the defaults comes back unchanged and adds nothing.
    EXPECT_EQ(addDefaultStyleCopy(9999, list), 9999);
    EXPECT_EQ(list.count(), before + 1);
    // Style 4's copy has the round extended cap.
    const int32_t fourth = addDefaultStyleCopy(4, list);
    ASSERT_TRUE(findDefaultStyleCopy(4, &copy, list));
    EXPECT_EQ(copy.capStyle, 3);
    // A style of the copy's name in other case is the copy.
    ASSERT_TRUE(defaultStyleCopyName(defaults, &name, 2));
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DashStripeRecord shouted = named(upper);
    int32_t at = -1;
    ASSERT_EQ(list.addRawRecord(&shouted, -1, &at), 0);
    // The shouted style is taken for the copy and its id returned, so no second one is made.
    EXPECT_EQ(addDefaultStyleCopy(2, list), list.resourceAtIndex(at)->id);

    // Recorded with copies 1 and 4; a copy of 3 added later goes at the restore.
    syncDefaultStyleCopies(&list, kRecordDefaultCopies);
    addDefaultStyleCopy(3, list);
    // Null for the record is allowed when the question is only whether the copy exists.
    ASSERT_TRUE(findDefaultStyleCopy(3, nullptr, list));
    const int32_t count = list.count();
    syncDefaultStyleCopies(&list, kRestoreDefaultCopies);
    EXPECT_FALSE(findDefaultStyleCopy(3, nullptr, list));
    // Exactly one entry goes. The copies of 1 and 4 and the shouted style were present at the
    // recording and stay.
    EXPECT_EQ(list.count(), count - 1);
    EXPECT_GE(list.resourceIndexOfId(3), 0) << "the original style stays";
    EXPECT_GE(list.resourceIndexOfId(first), 0);
    EXPECT_GE(list.resourceIndexOfId(fourth), 0);
    // The same mode again does nothing.
    addDefaultStyleCopy(3, list);
    syncDefaultStyleCopies(&list, kRestoreDefaultCopies);
    // No new recording came between the two restores, so the second has no effect and the copy of
    // 3 remains.
    EXPECT_TRUE(findDefaultStyleCopy(3, nullptr, list));
}

// However the memory of the default list's handle runs out, the entries that read the
// current list leave the use count where they found it.
TEST(DefaultDashList, EntriesLeaveTheUseCountAsTheyFoundItWhenMemoryFails) {
    ScopedProgramResources resources;
    ASSERT_EQ(defaultDashHandleUses(), 0);
    // Each round lets a later allocation fail, so the failure strikes at a different step of the
    // call. Rounds beyond the number of allocations the call makes run through undisturbed.
    for (int64_t nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE(nth);
        MemoryFailAllocation(nth, false);
        apiDashRecordCount(nullptr);
        // Turns the failure off again before anything else allocates, as the call may have ended
        // without reaching it.
        MemoryFailAllocation(0, false);
        EXPECT_EQ(defaultDashHandleUses(), 0);
    }
}
