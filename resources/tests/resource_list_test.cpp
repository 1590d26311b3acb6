/*
 * Checks the lists that hold character and paragraph styles, colours, dashes, H&J sets, list
 * definitions and output styles, all through their common ResourceList interface. Two recording
 * handlers and a hook on the hook bus write each call they get as one line of text into a shared
 * log, and a test compares that log with the exact sequence it expects. The fixture starts the bus
 * and names the handlers before a test, and stops the bus after it. A table of kinds lets the same
 * steps run on each sort of list, while the later tests take single lists for ids, names, streams,
 * copies and ownership. In the results checked here 0 is success, 13 a refused or locked request,
 * and 5 an id that cannot be given.
 */
#include "resources/resource_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fileformat/handle_stream.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/output_styles.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/test_entries.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

// Shared by both handlers and the removal hook, so that one sequence shows their order relative to
// each other. Tests clear it just before the call they examine.
std::vector<std::string> gLog;
// The tables reference from the latest removal block, kept out of the log because its value
// differs from run to run. The output style test compares it with the reference of the tables it
// set.
uint32_t gHookTables = 0;

// Records every call and refuses at the step it is told to.
class RecordingHandler : public ResourceListHandler {
public:
    std::string name;
    std::string veto;  // "allowAdd", "allowChange" or "allowRemove"
    // Runs inside willChange, after the line is logged, so a test can call back into the list in
    // the middle of a store. Empty unless a test sets it.
    std::function<void(ResourceList&)> onWillChange;

    bool allowChange(ResourceList&, int32_t id) override { return say("allowChange", id); }
    bool allowAdd(ResourceList&) override { return say("allowAdd", -1); }
    bool allowRemove(ResourceList&, int32_t id) override { return say("allowRemove", id); }
    void willRemove(ResourceList&, int32_t id, int32_t r) override { log("willRemove " + std::to_string(id) + " " + std::to_string(r)); }
    void removed(ResourceList&, int32_t id, int32_t r) override { log("removed " + std::to_string(id) + " " + std::to_string(r)); }
    // The last argument is the third argument of storeResourceRecord, handed on unchanged: a store
    // with 1 on entry 20 logs "willChange 20 1".
    void willChange(ResourceList& list, int32_t id, const void*, uint8_t n) override {
        log("willChange " + std::to_string(id) + " " + std::to_string(n));
        if (onWillChange) onWillChange(list);
    }
    void changed(ResourceList&, int32_t id, uint8_t n) override { log("changed " + std::to_string(id) + " " + std::to_string(n)); }
    void added(ResourceList&, int32_t id) override { log("added " + std::to_string(id)); }

private:
    void log(const std::string& s) { gLog.push_back(name + " " + s); }
    // Logs before it answers, so a refused step still shows in the log. A negative id stands for
    // "no entry yet" and is left out: allowAdd logs "first allowAdd", allowRemove on 20 logs
    // "first allowRemove 20". A handler with no veto set agrees to each step.
    bool say(const std::string& step, int32_t id) {
        log(id < 0 ? step : step + " " + std::to_string(id));
        return step != veto;
    }
};

// Registered on the bus in SetUp. It writes the kind, the removed id and the replacement, as in
// "hook 4 20 0" for a dash with id 20.
int32_t logRemovalHook(void* block, void*) {
    const auto* b = static_cast<const ResourceRemovedBlock*>(block);
    gHookTables = b->tables;
    gLog.push_back("hook " + std::to_string(b->kind) + " " + std::to_string(b->removedId) + " " +
                   std::to_string(b->replacementId));
    return 0;
}

// One kind of list: how to make it, an entry of it and the data stored into an entry.
struct Kind {
    const char* name;
    // The number the list puts in its removal block, and also the kind an entry reports from
    // describeOwner.
    int32_t hookKind;
    std::function<std::unique_ptr<ResourceList>()> makeList;
    std::function<std::unique_ptr<ResourceObject>(const std::string&)> makeEntry;
    // Gives what storeResourceRecord expects for this kind: the address of the record for most
    // kinds, but the definition object for colours. The pointer leads into the entry, so the entry
    // must outlive its use.
    std::function<const void*(ResourceObject&)> dataOf;
};

// The cast is unchecked, so Entry has to be the real type of the object. The table below pairs
// each instantiation with the makeEntry that builds the same type.
template <class Entry>
const void* recordData(ResourceObject& e) {
    return &static_cast<Entry&>(e).record;
}

std::vector<Kind> kinds() {
    // The order matters: BuiltInNamesTakeTheirReservedIds picks rows by position, with 2 for
    // colours and 4 for H&J sets.
    return {
        {"character styles", 1, [] { return std::make_unique<CharacterStyleList>(); }, recordEntry<CharacterStyleResource>,
         recordData<CharacterStyleResource>},
        {"paragraph styles", 2, [] { return std::make_unique<ParagraphStyleList>(); }, recordEntry<ParagraphStyleResource>,
         recordData<ParagraphStyleResource>},
        {"colours", 3, [] { return std::make_unique<ColourResourceList>(); },
         [](const std::string& n) { return std::make_unique<ColourResource>(std::make_unique<TestColour>(n)); },
         [](ResourceObject& e) -> const void* { return static_cast<ColourResource&>(e).definition.get(); }},
        {"dashes", 4, [] { return std::make_unique<DashStyleList>(); }, recordEntry<DashResource>, recordData<DashResource>},
        {"H&J sets", 5, [] { return std::make_unique<HyphenationSetList>(); }, recordEntry<HyphenationSetResource>,
         recordData<HyphenationSetResource>},
        {"list definitions", 6, [] { return std::make_unique<ListDefinitionList>(); }, recordEntry<ListDefinitionResource>,
         recordData<ListDefinitionResource>},
        {"output styles", 7, [] { return std::make_unique<OutputStyleList>(); },
         [](const std::string& n) {
             // An output style has no fixed name field to fill in. Its name is an attribute of the
             // settings, so it is set through the attribute call.
             auto set = std::make_unique<OutputSettingsDocument>();
             setSettingsAttribute(*set, kOutputSettingNameKey, n);
             return set;
         },
         [](ResourceObject& e) -> const void* { return &static_cast<OutputSettingsDocument&>(e).record; }},
    };
}

class ResourceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        startHookBus();
        // The bus has to be running before the hook is registered with it. A failed assertion here
        // ends SetUp and keeps the test body from running.
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kResourceRemovedHook, logRemovalHook, kHookModeInTurn,
                                      kHookPriorityProgram, nullptr, nullptr),
                  0);
        // The resource file is shared by the whole process, so it is opened only when nobody has
        // done so yet.
        if (appResourceFile == -1) {
            ASSERT_EQ(openApplicationResources(), noErr);
            // Set only once the open has succeeded, so TearDown closes the file just when this
            // fixture opened it.
            openedResources = true;
        }
        // The names follow the array order. Since handlers[0] has the lower address, it is also
        // the one called first, and the expected logs rely on that.
        handlers[0].name = "first";
        handlers[1].name = "second";
    }
    void TearDown() override {
        stopHookBus();
        // Closing the file frees the strings loaded from it.
        if (openedResources) {
            ResourceCloseFile(appResourceFile);
            appResourceFile = -1;
        }
    }

    bool openedResources = false;
    // Two handlers, called in ascending address order.
    RecordingHandler handlers[2];
    using Log = std::vector<std::string>;
};

// Each round makes a fresh list and lets at most one handler refuse at one step, then runs add,
// store, remove and remove all in turn. The steps other than the refused one must behave as if
// nobody refused.
TEST_F(ResourceListTest, EveryKindAsksItsHandlersAndTellsThemInOrder) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // The empty name matches neither handler, so those rounds have no refusal and give the
        // full sequences.
        for (const char* vetoer : {"", "first", "second"}) {
            for (const char* step : {"allowAdd", "allowChange", "allowRemove"}) {
                SCOPED_TRACE(std::string(vetoer) + " refuses at " + step);
                const bool refused = *vetoer != 0;
                std::unique_ptr<ResourceList> list = kind.makeList();
                for (RecordingHandler& h : handlers) {
                    h.veto = h.name == vetoer ? step : "";
                    list->addHandler(&h);
                }
                const std::string answer1 = std::string(vetoer) == "first" ? "" : "second ";
                // The calls a step makes up to the refusal.
                auto asked = [&](const std::string& call, const std::string& refusing) {
                    Log out{"first " + call};
                    if (!(refused && refusing == step && std::string(vetoer) == "first")) out.push_back("second " + call);
                    return out;
                };
                (void)answer1;

                // Add.
                gLog.clear();
                auto source = kind.makeEntry("Twenty");
                // A value no list would give, so the check below proves that a refused add does
                // write the position, as end().
                int32_t at = -7;
                const bool addRefused = refused && std::string(step) == "allowAdd";
                EXPECT_EQ(list->addResource(*source, 20, &at), addRefused ? 13 : 0);
                Log want = asked("allowAdd", "allowAdd");
                if (!addRefused) want.insert(want.end(), {"first added 20", "second added 20"});
                EXPECT_EQ(gLog, want);
                if (addRefused) {
                    EXPECT_EQ(at, list->end());
                    EXPECT_TRUE(list->isEmpty());
                    // Without an entry there is nothing to store into or remove, so the round ends
                    // here.
                    continue;
                }
                ASSERT_EQ(list->resourceAtIndex(at)->id, 20);

                // Store.
                gLog.clear();
                // This is the list's own object, not source: source stays with the test and serves
                // below as the data to store.
                ResourceObject& entry = *list->resourceAtIndex(at);
                const bool storeRefused = refused && std::string(step) == "allowChange";
                EXPECT_EQ(list->storeResourceRecord(entry, kind.dataOf(*source), 1), storeRefused ? 13 : 0);
                want = asked("allowChange 20", "allowChange");
                if (!storeRefused)
                    want.insert(want.end(), {"first willChange 20 1", "second willChange 20 1", "first changed 20 1",
                                             "second changed 20 1"});
                EXPECT_EQ(gLog, want);

                // Remove one, replacement -1 announced as 0.
                gLog.clear();
                const bool removeRefused = refused && std::string(step) == "allowRemove";
                // The removal takes the pointer by reference and sets it to null on success, while
                // a refusal leaves it as it was. It is a separate variable so that both outcomes
                // can be checked afterwards.
                ResourceObject* ref = &entry;
                EXPECT_EQ(list->removeResource(ref, -1), removeRefused ? 13 : 0);
                want = asked("allowRemove 20", "allowRemove");
                const std::string k = std::to_string(kind.hookKind);
                if (!removeRefused)
                    want.insert(want.end(), {"first willRemove 20 0", "second willRemove 20 0", "hook " + k + " 20 0",
                                             "first removed 20 0", "second removed 20 0"});
                EXPECT_EQ(gLog, want);
                EXPECT_EQ(ref == nullptr, !removeRefused);
                EXPECT_EQ(list->containsId(20), removeRefused);

                // Remove all: every entry is asked first, then each goes with replacement 0.
                list->removeAll(1);
                // The silent clearing just above takes out entry 20, which is still there when its
                // removal was refused. The counts below therefore start from an empty list.
                ASSERT_EQ(list->addResource(*kind.makeEntry("A"), 30, nullptr), 0);
                ASSERT_EQ(list->addResource(*kind.makeEntry("B"), 31, nullptr), 0);
                gLog.clear();
                EXPECT_EQ(list->removeAll(0), removeRefused ? 13 : 0);
                // The first refusal stops everything: nobody is asked about 31, and 30 stays as
                // well, so a refused removeAll takes out nothing.
                if (removeRefused) {
                    EXPECT_EQ(gLog, asked("allowRemove 30", "allowRemove"));
                    EXPECT_EQ(list->count(), 2);
                } else {
                    // All questions come before the first willRemove. If asking and removing
                    // alternated, a refusal at 31 would come after 30 had already gone.
                    want = {"first allowRemove 30", "second allowRemove 30", "first allowRemove 31", "second allowRemove 31"};
                    for (const char* id : {"30", "31"})
                        want.insert(want.end(), {std::string("first willRemove ") + id + " 0",
                                                 std::string("second willRemove ") + id + " 0",
                                                 "hook " + k + " " + id + " 0", std::string("first removed ") + id + " 0",
                                                 std::string("second removed ") + id + " 0"});
                    EXPECT_EQ(gLog, want);
                    EXPECT_TRUE(list->isEmpty());
                }
                // With 1 the handlers are not even asked, so the clearing goes through in the
                // rounds where one of them would refuse allowRemove.
                gLog.clear();
                list->removeAll(1);
                EXPECT_TRUE(gLog.empty()) << "a silent removal tells no one";
            }
        }
    }
}

TEST_F(ResourceListTest, LocksRefuseAndABusyListDropsNestedRequests) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<ResourceList> list = kind.makeList();
        PlainListenerRegistry tables;
        // Builds a chain of three registries: tables above the list, and the list above its entry.
        // A lock set at one level counts for the levels below it.
        attachRegistry(list->listeners(), tables, kRegistryModeChange);
        auto source = kind.makeEntry("Entry");
        int32_t at = 0;
        ASSERT_EQ(list->addResource(*source, 40, &at), 0);
        ResourceObject* entry = list->resourceAtIndex(at);
        EXPECT_EQ(entry->listeners.parents.count(&list->listeners()), 1u) << "attached under its list";

        tables.lockedFlag = 1;  // one level above the list
        EXPECT_TRUE(list->listeners().isLocked());
        EXPECT_EQ(list->addResource(*source, -1, &at), 13);
        EXPECT_EQ(at, list->end());
        EXPECT_EQ(list->storeResourceRecord(*entry, kind.dataOf(*source), 0), 13);
        EXPECT_EQ(list->removeAll(0), 13);
        // Unlocked again so that the 13 results that follow can come only from the entry's
        // removable flag.
        tables.lockedFlag = 0;

        // One entry that may not be removed blocks its own removal and also removeAll for the
        // whole list.
        entry->removable = 0;
        EXPECT_EQ(list->removeResource(entry, 0), 13);
        EXPECT_EQ(list->removeAll(0), 13);
        entry->removable = 1;

        // A handler that stores into the same list while told of a change.
        RecordingHandler& h = handlers[0];
        int32_t nested = -1;
        // The nested store answers 0 although it is dropped, so a handler cannot tell from the
        // result that its data was not stored. If it were carried out, it would announce a change
        // again and call this function without end.
        h.onWillChange = [&](ResourceList& l) { nested = l.storeResourceRecord(*entry, kind.dataOf(*source), 0); };
        list->addHandler(&h);
        gLog.clear();
        EXPECT_EQ(list->storeResourceRecord(*entry, kind.dataOf(*source), 0), 0);
        EXPECT_EQ(nested, 0);
        EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "first willChange 40 0"), 1) << "the nested store did nothing";
        // The function holds references to variables of this loop round, while the handler lives
        // on into the next one, so it is taken out here.
        h.onWillChange = nullptr;

        OwnerDescription d;
        entry->listeners.describeOwner(d);
        EXPECT_EQ(d.ownerKind, 11);
        EXPECT_EQ(d.kind, kind.hookKind);
        EXPECT_EQ(d.id, 40);
        // Locks the list itself this time, with tables unlocked, to show that an entry also takes
        // its lock from its direct parent.
        list->listeners().lockedFlag = 1;
        EXPECT_TRUE(entry->listeners.isLocked());
    }
}

TEST_F(ResourceListTest, RawRecordsAreNotAnnounced) {
    DashStyleList list;
    list.addHandler(&handlers[0]);
    DashStripeRecord r;
    setRecordName(r.name, "Raw");
    int32_t at = -1;
    ASSERT_EQ(list.addRawRecord(&r, -1, &at), 0);
    // A raw record still needs the handlers' consent, but no "added" line follows it.
    EXPECT_EQ(gLog, (Log{"first allowAdd"}));
    EXPECT_EQ(list.resourceAtIndex(at)->id, 11) << "the lowest id above the reserved ones";
    // Neither 5 nor 6 is in the list, so the result is null. In the next call 5 is again absent
    // and the fallback 11 finds the entry.
    EXPECT_EQ(list.findResourceByIdOrFallback(5, 6), nullptr);
    EXPECT_EQ(list.findResourceByIdOrFallback(5, 11), list.resourceAtIndex(0));
    DashResource other;
    EXPECT_EQ(list.addResource(*std::make_unique<ColourResource>(std::make_unique<TestColour>("x")), -1, nullptr), 13)
        << "an entry of another kind";
    (void)other;
}

TEST_F(ResourceListTest, BuiltInNamesTakeTheirReservedIds) {
    struct Case {
        std::function<std::unique_ptr<ResourceList>()> make;
        std::function<std::unique_ptr<ResourceObject>(const std::string&)> entry;
        std::string name;
        // Each entry is added twice under the same name. The first takes the reserved id if the
        // name has one, and the second falls back to the lowest free id above the reserved range:
        // "Dotted" gets 1, then 11. An equal name does not make the add fail.
        int32_t wantFirst, wantSecond;
        const char* why;
    };
    // Rows are chosen by position in kinds(), so a new kind belongs at the end of that table, or
    // the indexes below must change with it.
    const std::vector<Kind> k = kinds();
    const Case cases[] = {
        {k[2].makeList, k[2].makeEntry, "Red", 2, 9, "colour 2; then the lowest free id above 8"},
        {k[2].makeList, k[2].makeEntry, "Registration", 8, 9, "the last reserved colour"},
        {k[2].makeList, k[2].makeEntry, "red", 9, 10, "names compare exactly"},
        {k[3].makeList, k[3].makeEntry, "Dotted", 1, 11, "a built-in dash"},
        {k[4].makeList, k[4].makeEntry, "Standard", 0, 6, "a built-in H&J set"},
        {k[0].makeList, k[0].makeEntry, "Normal", 1, 2, "the default character style"},
        {k[1].makeList, k[1].makeEntry, "Normal", 1, 2, "the default paragraph style"},
        {k[5].makeList, k[5].makeEntry, "Standard", 0, 1, "list definitions reserve nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<ResourceList> list = c.make();
        int32_t at = 0;
        ASSERT_EQ(list->addResource(*c.entry(c.name), -1, &at), 0);
        EXPECT_EQ(list->resourceAtIndex(at)->id, c.wantFirst);
        ASSERT_EQ(list->addResource(*c.entry(c.name), -1, &at), 0);
        EXPECT_EQ(list->resourceAtIndex(at)->id, c.wantSecond);
    }
}

TEST_F(ResourceListTest, RequestedIdsAreKeptWhenFree) {
    struct Case {
        int32_t requested;
        int32_t wantResult;
        // Looked at only when the add succeeds; the failing rows carry -1 as a filler.
        int32_t wantId;
        const char* why;
    };
    // The list already holds 3 (reserved) and 500.
    const Case cases[] = {
        {500, 5, -1, "an ordinary id taken"},
        {3, 0, 11, "a reserved id taken: a fresh id"},
        {4, 0, 4, "a free reserved id"},
        {600, 0, 600, "a free ordinary id"},
        {-5, 5, -1, "a negative id"},
        {-1, 0, 11, "any id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DashStyleList list;
        ASSERT_EQ(list.addResource(*recordEntry<DashResource>("a"), 3, nullptr), 0);
        ASSERT_EQ(list.addResource(*recordEntry<DashResource>("b"), 500, nullptr), 0);
        int32_t at = 0;
        EXPECT_EQ(list.addResource(*recordEntry<DashResource>("c"), c.requested, &at), c.wantResult);
        // The two entries added first remain in either case, so a failed request leaves 2 and a
        // good one makes 3.
        EXPECT_EQ(list.count(), c.wantResult == 0 ? 3 : 2);
        if (c.wantResult == 0) {
            EXPECT_EQ(list.resourceAtIndex(at)->id, c.wantId);
        }
    }
}

TEST_F(ResourceListTest, AFullColourListGivesNoIdAndStaysAsItWas) {
    ColourResourceList list;
    // Ids 0 to 4000 are 4001 entries, which uses up each id the colour list can give.
    for (int32_t id = 0; id <= 4000; ++id)
        ASSERT_EQ(list.addColourDefinition(TestColour("c" + std::to_string(id)), id, nullptr), 0);
    EXPECT_EQ(list.addColourDefinition(TestColour("more"), -1, nullptr), 5);
    EXPECT_EQ(list.addColourDefinition(TestColour("Red"), -1, nullptr), 5) << "its reserved id is taken too";
    EXPECT_EQ(list.count(), 4001);
    // The refused colour must not have reached the name lookup either, or a name would lead to an
    // id that has no entry.
    EXPECT_FALSE(list.exchange().findColourIdByName("more", 0) != kNoColourId);
}

// Colour ids travel in 16-bit fields (the name index, ink uses, text and frame colours):
// the list gives none past its last id, so none is ever cut.
TEST_F(ResourceListTest, AColourIdPastTheListsLastIsRefused) {
    struct Case {
        int32_t id;
        int32_t want;
    };
    // The large values show what cutting would do: 70000 reduced to 16 bits is 70000 - 65536 =
    // 4464, a different and plausible-looking id. Each of them must be refused with 5 instead,
    // leaving the list empty.
    const Case cases[] = {{0, 0}, {4000, 0}, {4001, 5}, {32767, 5}, {40000, 5}, {70000, 5}, {0x7FFFFFFF, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ColourResourceList list;
        EXPECT_EQ(list.addColourDefinition(TestColour("Edge"), c.id, nullptr), c.want);
        EXPECT_EQ(list.count(), c.want == 0 ? 1 : 0);
        EXPECT_EQ(list.exchange().findColourIdByName("Edge", 0), c.want == 0 ? c.id : kNoColourId);
    }
}

// A stream form behind the byte that picks its reader seeds the resource stream fuzz
// target (see writeSeedIfAsked).
bool writeStreamSeed(uint8_t reader, const char* name, Handle bytes) {
    // The reader byte comes first, then the handle's bytes unchanged. The callers here pass 2 for
    // a dash list and 4 for a paragraph style list.
    std::vector<uint8_t> input{reader};
    input.insert(input.end(), *bytes, *bytes + HandleSize(bytes));
    return writeSeedIfAsked("resources/fuzz/seeds", "resource_stream_fuzzer", name, input);
}

TEST_F(ResourceListTest, AStreamKeepsTheIdsItWasWrittenWith) {
    DashStyleList list;
    DashStripeRecord r;
    for (int32_t id : {3, 12, 40}) {
        r.elementCount = static_cast<int16_t>(id);
        setRecordName(r.name, "d" + std::to_string(id));
        ASSERT_EQ(list.addRawRecord(&r, id, nullptr), 0);
    }
    // The record still bears the name "d40" from the last turn of the loop. A reserved id that is
    // taken is replaced by a fresh one, as with addResource, so the list now has four entries.
    ASSERT_EQ(list.addRawRecord(&r, 3, nullptr), 0) << "a second 3 gets a fresh id";
    HandleStream out(64, 64);
    list.writeToStream(out);
    Handle bytes = out.fitHandleToData();
    EXPECT_TRUE(writeStreamSeed(2, "dash_list", bytes));
    {
        // With false the handle stays with the test, which disposes it after this block has ended
        // the stream.
        HandleStream in(bytes, false);
        DashStyleList read;
        read.addHandler(&handlers[0]);
        read.readFromStream(in);
        ASSERT_EQ(read.count(), 4);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(read.resourceAtIndex(i)->id, list.resourceAtIndex(i)->id);
            // Ids are compared separately above; this compares the record contents, including the
            // element count that differs between entries.
            EXPECT_TRUE(read.resourceAtIndex(i)->recordEquals(*list.resourceAtIndex(i)));
        }
        read.removeHandler(&handlers[0]);
    }
    HandleDispose(bytes);

    // A stream with the reserved id 3 twice and the ordinary id 40 twice.
    HandleStream dup(64, 64);
    // Writes the list's stream form by hand, a 32-bit entry count and then each entry's record,
    // because addResource would not let a list hold such duplicates.
    dup.write(int32_t(4));
    for (int32_t id : {3, 3, 40, 40}) {
        DashResource e;
        e.id = id;
        e.writeRecordToStream(dup);
    }
    Handle dupBytes = dup.fitHandleToData();
    HandleStream in(dupBytes, true);
    DashStyleList read;
    read.readFromStream(in);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < read.count(); ++i) ids.push_back(read.resourceAtIndex(i)->id);
    // The first 3 and the first 40 keep their ids. The second 3 becomes 11 and the second 40 is
    // left out, so three entries come from a stream that announces four.
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 11, 40})) << "the reserved id renumbered, the ordinary one dropped";
}

TEST_F(ResourceListTest, StyleSheetsKeepNamingThemselvesAsTheirNextStyle) {
    CharacterStyleList list;
    CharacterStyleRecord r;
    setRecordName(r.header.name, "Self");
    // In a style being added, -1 means "itself": the list puts in the id it gives the entry, here
    // 7.
    r.header.nextStyleId = -1;
    int32_t at = 0;
    ASSERT_EQ(list.addRawRecord(&r, 7, &at), 0);
    auto& added = static_cast<CharacterStyleResource&>(*list.resourceAtIndex(at));
    EXPECT_EQ(int32_t{added.record.header.nextStyleId}, 7);
    EXPECT_EQ(int32_t{static_cast<IndirectRecordResource&>(added).styleHeader().nextStyleId}, 7);

    // A source naming its own id moves to the new id.
    ASSERT_EQ(list.addResource(added, 9, &at), 0);
    // The source has id 7 and names 7 as its next style. Copied unchanged, the new entry 9 would
    // lead to the old style, so the reference follows the new id.
    EXPECT_EQ(int32_t{static_cast<CharacterStyleResource&>(*list.resourceAtIndex(at)).record.header.nextStyleId}, 9);

    ParagraphStyleList paragraphs;
    ParagraphStyleRecord p;
    setRecordName(p.header.name, "Body");
    p.header.nextStyleId = -1;
    // Sixteen bytes for the two tab stops counted below, eight for each.
    Handle tabs = HandleNewClear(16);
    // The record holds a numeric reference, not the handle itself. The block still belongs to the
    // test, which disposes it once the list has made its own copy.
    p.tabs = tabs.ref();
    p.tabCount = 2;
    ASSERT_EQ(paragraphs.addRawRecord(&p, -1, &at), 0);
    auto& para = static_cast<ParagraphStyleResource&>(*paragraphs.resourceAtIndex(at));
    EXPECT_EQ(int32_t{para.record.header.nextStyleId}, para.id);
    EXPECT_NE(uint32_t{para.record.tabs}, tabs.ref()) << "the entry owns its own tabs";
    ASSERT_EQ(paragraphs.addResource(para, -1, &at), 0);
    // A copy made from another entry gets its own tab block too. With a shared block, changing the
    // tabs of one style would change the other.
    EXPECT_NE(uint32_t{static_cast<ParagraphStyleResource&>(*paragraphs.resourceAtIndex(at)).record.tabs}, uint32_t{para.record.tabs});
    HandleDispose(tabs);

    // The tab stops travel with the stream form.
    HandleAs<TabStop>(Handle::fromRef(para.record.tabs))[1].position = 72 << 16;
    HandleStream out(64, 64);
    paragraphs.writeToStream(out);
    Handle bytes = out.fitHandleToData();
    EXPECT_TRUE(writeStreamSeed(4, "paragraph_list_with_tabs", bytes));
    HandleStream in(bytes, true);
    ParagraphStyleList read;
    read.readFromStream(in);
    ASSERT_EQ(read.count(), 2);
    // Entry 0 is the one whose second tab was changed after it had been copied, so the new
    // position is expected here and not in entry 1.
    const auto& back = static_cast<ParagraphStyleResource&>(*read.resourceAtIndex(0));
    const Handle backTabs = Handle::fromRef(back.record.tabs);
    ASSERT_TRUE(backTabs);
    ASSERT_EQ(HandleSize(backTabs), 16);
    EXPECT_EQ(int32_t{HandleAs<TabStop>(backTabs)[1].position}, 72 << 16);
}

TEST_F(ResourceListTest, KeyedHandlersAreOwnedByTheList) {
    HyphenationSetList list;
    list.addKeyedHandler(5);
    // Key 5 is removed below, but 6 stays attached until the list itself is destroyed. The test
    // has no pointer to either handler and frees neither.
    list.addKeyedHandler(6);
    ASSERT_EQ(list.addResource(*recordEntry<HyphenationSetResource>("x"), -1, nullptr), 0);
    list.removeKeyedHandler(5);
    EXPECT_EQ(list.constant2000(), 2000);
}

TEST_F(ResourceListTest, RawRecordHandlesAddEveryWholeRecord) {
    CharacterStyleList list;
    // A character style record takes 180 bytes. The handle has 377, which makes two whole records
    // with 17 bytes left over.
    Handle h = HandleNewClear(2 * 180 + 17);
    for (int i = 0; i < 2; ++i) {
        auto* r = reinterpret_cast<CharacterStyleRecord*>(*h + i * 180);
        setRecordName(r->header.name, "s" + std::to_string(i));
    }
    EXPECT_EQ(list.addRawRecordsFromHandle(h), 0);
    EXPECT_EQ(list.count(), 2) << "the trailing part is ignored";
    // A locked list refuses the whole handle with 13. The handle remains the test's in both cases
    // and is disposed below.
    list.listeners().lockedFlag = 1;
    EXPECT_EQ(list.addRawRecordsFromHandle(h), 13);
    HandleDispose(h);
}

// Random additions (any id, reserved, taken, free) and removals: no list ever holds an id
// twice, and no id of an entry is free in the list's pool.
TEST_F(ResourceListTest, RandomChangesNeverHoldAnIdTwice) {
    // Keeps the thousands of removals from reaching the logging hook. TearDown stops the bus
    // again, so stopHookBus has to accept a second call.
    stopHookBus();
    for (uint32_t seed : {7u, 8u}) {
        SCOPED_TRACE(seed);
        // Fixed seeds make a failing run repeatable, and the trace names the seed.
        std::mt19937 random(seed);
        DashStyleList dashes;
        ColourResourceList colours;
        ResourceList* lists[] = {&dashes, &colours};
        for (int step = 0; step < 3000; ++step) {
            ResourceList& list = *lists[random() % 2];
            // Values 0 to 5 add and 6 to 9 remove. Among the adds, 0 and 1 ask for any id, 2 and 3
            // for one from 0 to 11, around the reserved ids, and 4 and 5 for one from 0 to 59,
            // where many are soon taken. Refused adds are expected, so their result is not
            // checked.
            const int choice = static_cast<int>(random() % 10);
            if (choice < 6) {
                const int32_t requested =
                    choice < 2 ? -1 : (choice < 4 ? static_cast<int32_t>(random() % 12) : static_cast<int32_t>(random() % 60));
                if (&list == &colours)
                    colours.addColourDefinition(TestColour("c" + std::to_string(step)), requested, nullptr);
                else
                    list.addResource(*recordEntry<DashResource>("d" + std::to_string(step)), requested, nullptr);
            } else if (!list.isEmpty()) {
                // Takes a position, not an id. The emptiness check before it is needed, since a
                // remainder by a count of 0 is undefined.
                list.removeRecord(static_cast<int32_t>(random() % list.count()), -1, random() % 2);
            }
            // Checked after each step and over the whole list, so a failure points to the change
            // that caused it.
            std::set<int32_t> ids;
            for (int32_t i = 0; i < list.count(); ++i) {
                const int32_t id = list.resourceAtIndex(i)->id;
                ASSERT_TRUE(ids.insert(id).second) << "id " << id << " held twice";
                ASSERT_FALSE(list.idAllocator().pool.isFree(static_cast<uint32_t>(id))) << "id " << id << " also free";
            }
        }
    }
}

}  // namespace

namespace {

// The name test that renames and new entries go through: a name in any case is taken by
// the entry that bears it, except the entry skipped (a style keeping its own name).
TEST_F(ResourceListTest, NameTestIgnoresCaseAndSkipsTheEntryBeingRenamed) {
    OutputStyleList list;
    list.addHandler(&handlers[0]);
    int32_t at[2] = {};
    for (int i = 0; i < 2; ++i) {
        OutputSettingsDocument set;
        setSettingsAttribute(set, kOutputSettingNameKey, i == 0 ? "Proof" : "Press");
        ASSERT_EQ(list.addResource(set, -1, &at[i]), 0);
    }
    struct Case {
        const char* name;
        // A position in the list, as addResource reports it, not an id; -1 skips nothing.
        int32_t skip;
        bool free;
        int32_t holder;
    };
    const Case cases[] = {
        {"Proof", -1, false, at[0]}, {"PROOF", -1, false, at[0]}, {"press", -1, false, at[1]},
        {"Proof", at[0], true, -7},  {"proof", at[1], false, at[0]}, {"Proofs", -1, true, -7},
        {"", -1, true, -7},
    };
    for (const Case& c : cases) {
        // Starts at -7 so that the rows with a free name can show that the holder is left
        // untouched.
        int32_t holder = -7;
        EXPECT_EQ(list.isResourceNameFree(c.name, c.skip, &holder), c.free) << c.name << " skip " << c.skip;
        EXPECT_EQ(holder, c.holder) << c.name;
    }
    EXPECT_TRUE(OutputStyleList().isResourceNameFree("Proof"));
}

TEST_F(ResourceListTest, OutputStylesAreNamedByTheirNameAttribute) {
    OutputStyleList list;
    list.addHandler(&handlers[0]);
    OutputSettingsDocument set;
    setSettingsAttribute(set, kOutputSettingNameKey, "Proof");
    setSettingsAttribute(set, kOutputSettingTypeKey, "PDFx");
    // Reads the value through the record by its plain key text, which shows that both ways reach
    // the same attribute.
    EXPECT_EQ(set.record.attribute("name").value_or(""), "Proof");
    EXPECT_EQ(fourCharCodeOfText(settingsAttribute(set, kOutputSettingTypeKey)), fourCC("PDFx"));
    // A text shorter than four characters gives 0 and is not padded.
    EXPECT_EQ(fourCharCodeOfText("PDF"), 0u);
    int32_t at = 0;
    ASSERT_EQ(list.addResource(set, -1, &at), 0);
    EXPECT_EQ(list.resourceAtIndex(at)->name(), "Proof");
    EXPECT_EQ(list.findResourceByName("Proof"), at);
    // A separate copy: renaming it must leave the entry in the list as it is until the store
    // below.
    OutputSettingsDocument changed = set;
    setSettingsAttribute(changed, kOutputSettingNameKey, "Press");
    gLog.clear();
    EXPECT_EQ(list.storeResourceRecord(*list.resourceAtIndex(at), &changed.record, 0), 0);
    EXPECT_EQ(list.resourceAtIndex(at)->name(), "Press");
    // The 0 here is the entry's id: the first output style added without a requested id gets 0.
    EXPECT_EQ(gLog.front(), "first allowChange 0");

    HandleStream out(64, 64);
    list.writeToStream(out);
    Handle bytes = out.fitHandleToData();
    HandleStream in(bytes, true);
    OutputStyleList read;
    read.readFromStream(in);
    ASSERT_EQ(read.count(), 1);
    EXPECT_TRUE(read.resourceAtIndex(0)->recordEquals(*list.resourceAtIndex(0)));
    ResourceObject* entry = list.resourceAtIndex(0);
    int tables = 0;
    // The address of a local int stands in for the tables, as only its identity is compared. This
    // works just as long as the removal does not read through the pointer.
    list.setTables(reinterpret_cast<ResourceTables*>(&tables));
    gLog.clear();
    EXPECT_EQ(list.removeResource(entry, 4), 0);
    EXPECT_EQ(gHookTables, ObjectRefOf(&tables)) << "the block names the list's tables";
    // The reference would otherwise go on naming a local variable that ends with this test.
    ObjectRefRelease(&tables);
    // The replacement 4 is passed on as given although the list has no entry 4. Only the list's
    // handler and the hook appear, since the second handler was not added.
    EXPECT_EQ(gLog, (Log{"first allowRemove 0", "first willRemove 0 4", "hook 7 0 4", "first removed 0 4"}));
}

}  // namespace

namespace {

TEST_F(ResourceListTest, ACopiedDashListKeepsIdsAndPoolButNoHandlers) {
    DashStyleList list;
    list.addHandler(&handlers[0]);
    for (int32_t id : {2, 15, 30}) ASSERT_EQ(list.addResource(*recordEntry<DashResource>("d" + std::to_string(id)), id, nullptr), 0);
    // Set before the copy, so that the copy can show it takes over the lock.
    list.listeners().lockedFlag = 1;
    DashStyleList copy(list);
    ASSERT_EQ(copy.count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.resourceAtIndex(i)->id, list.resourceAtIndex(i)->id);
        // Each copied entry must point to the copy and have the copy's registry as parent.
        // Pointing back to the source would tie it to the wrong list's locks and lifetime.
        EXPECT_EQ(copy.resourceAtIndex(i)->list, &copy);
        EXPECT_EQ(copy.resourceAtIndex(i)->listeners.parents.count(&copy.listeners()), 1u);
    }
    EXPECT_TRUE(copy.listeners().isLocked()) << "the registry's state is copied";
    // The copied lock would make the adds below fail with 13.
    copy.listeners().lockedFlag = 0;
    gLog.clear();
    int32_t at = 0;
    ASSERT_EQ(copy.addResource(*recordEntry<DashResource>("next"), -1, &at), 0);
    EXPECT_TRUE(gLog.empty()) << "no handlers";
    EXPECT_EQ(copy.resourceAtIndex(at)->id, 11) << "the pool's state is cloned";
    // The ids in use were copied as well: 15 counts as taken in the copy, so asking for it gives
    // 5.
    EXPECT_EQ(copy.addResource(*recordEntry<DashResource>("again"), 15, nullptr), 5);
}

}  // namespace
