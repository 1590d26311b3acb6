/*
 * Exercises the folder databases from creation to reopening, with a real preferences file and real
 * files in a temporary folder. Two recording clients sit on the hook bus, and each notice sent to
 * them is copied into a list that the tests compare in order, while an optional callback plays the
 * module's reply. The fixture puts its own preferences file in the global ref, and a simulated
 * restart drops the in-memory table and opens that file again. The later tests work directly on
 * stored records, to build damaged lists and stores of the other byte order.
 */
#include "modules/folder_databases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "modules/preferences_file.h"
#include "toolbox/api_error.h"
#include "toolbox/block_store.h"
#include "toolbox/files.h"
#include "toolbox/find_files.h"
#include "toolbox/resource_locations.h"
#include "toolbox/resources.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/tests/temp_file.h"

namespace {

constexpr uint32_t kCode = fourCC("TSdb");
// Two hook numbers give two separate event lists, so a test can tell which client a notice was
// sent to.
constexpr int16_t kHookA = 1500;
constexpr int16_t kHookB = 1501;

// A copy of the notice's fields as they were when the handler was called. It owns its name, so it
// stays valid after the notice is gone, and the defaulted comparison lets a whole sequence be
// checked at once.
struct Seen {
    uint32_t event;
    uint32_t clientValue;
    uint16_t group;
    std::string name;
    uint32_t value;
    friend bool operator==(const Seen&, const Seen&) = default;
};
// Lets a failed comparison print the events in readable form. It has to be in the namespace of
// Seen for the test framework to find it.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.event << ", " << s.clientValue << ", " << s.group << ", " << s.name << ", " << s.value << "}";
}

// What one hook handler works with: the notices received so far and an optional reply. With no
// reply set, the notice goes back as it came.
struct Client {
    std::vector<Seen> events;
    std::function<void(FolderDatabaseNotice&)> answer;
};

// The bus hands back the data pointer given at registration, which is the fixture's Client. One
// function therefore serves both hooks without globals.
int32_t clientHandler(void* block, void* data) {
    auto* notice = static_cast<FolderDatabaseNotice*>(block);
    auto* client = static_cast<Client*>(data);
    const uint32_t event = notice->event, clientValue = notice->clientValue, value = notice->value;
    const uint16_t group = notice->group;
    // The name is read up to 72 bytes at most, so a name that fills its field without a terminator
    // is not read past.
    client->events.push_back({event, clientValue, group, std::string(notice->name, strnlen(notice->name, 72)), value});
    // The reply runs after the recording, so the list shows what was sent and not what the reply
    // wrote. A confirm notice is listed with value 0 even when the reply then sets 77.
    if (client->answer) client->answer(*notice);
    return 0;
}

// A failed read marks the test as failed but does not end it. The caller then gets the zeroed
// record.
FldbHeaderRecord headerOf(Handle copy) {
    FldbHeaderRecord h{};
    EXPECT_EQ(BlockStoreRead(copy, kFldbHeaderId, 0, sizeof h, &h), noErr);
    return h;
}

// A client's number is its place among the open copies, counted from 1.
int16_t clientOf(Handle copy) { return headerOf(copy).client; }
int latestOf(Handle copy) { return headerOf(copy).latest; }
int createdOf(Handle copy) { return headerOf(copy).created; }

// One entry of the item list. Each side holds a client number, or -1 when no client has registered
// or released it: (1, -1, 5) is item 5 held by client 1, and (-1, 2, 9) is a release by client 2
// with no registration.
struct ItemValues {
    int16_t registeredBy, releasedBy;
    uint32_t value;
    friend bool operator==(const ItemValues&, const ItemValues&) = default;
};
std::ostream& operator<<(std::ostream& out, const ItemValues& i) {
    return out << "(" << i.registeredBy << ", " << i.releasedBy << ", " << i.value << ")";
}

// Walks the indices upwards until the first one is refused, so the result keeps the list's order
// and an empty list gives an empty vector.
std::vector<ItemValues> itemsOf(int32_t entry) {
    std::vector<ItemValues> out;
    FolderDatabaseItem item;
    for (int32_t i = 0; folderDatabaseItem(entry, i, &item); ++i) out.push_back({item.registeredBy, item.releasedBy, item.value});
    return out;
}

class FolderDatabaseTest : public ::testing::Test {
protected:
    // The bus has to run before handlers can be registered on it. An assertion that fails here
    // keeps the test body from running.
    void SetUp() override {
        startHookBus();
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookA, clientHandler, kHookModeInTurn, 100, nullptr, &a), 0);
        ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookB, clientHandler, kHookModeInTurn, 100, nullptr, &b), 0);
        folder = tempPath("fldb");
        // An earlier run that ended early may have left its folder behind, and old preferences in
        // it would look like a stored database.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/files");
        openPreferences();
    }
    // The table goes first, while the preferences file and the bus are still there. The folder is
    // removed last, after the file inside it has been closed.
    void TearDown() override {
        disposeFolderDatabaseTable();
        closePreferences();
        stopHookBus();
        std::filesystem::remove_all(folder);
    }
    void openPreferences() {
        // The global ref is remembered and replaced, so that the code under test works on this
        // fixture's file. closePreferences puts the old one back.
        savedRef = preferencesFileRef;
        FileSpec location;
        ASSERT_EQ(FileSpecFromPath((folder + "/prefs").c_str(), &location), noErr);
        // The file is made just when it is missing. On a restart the existing file is opened again
        // with the resources that were stored in it.
        if (!FileSpecExists(location)) ResourceCreateFileSpec(location);
        ref = ResourceOpenFileSpec(location, kFilePermissionReadWrite);
        ASSERT_GT(ref, 0);
        preferencesFileRef = ref;
    }
    void closePreferences() {
        if (ref > 0) ResourceCloseFile(ref);
        // With ref at -1 a second call closes nothing.
        ref = -1;
        preferencesFileRef = savedRef;
    }
    // What a later run sees: the table and the preferences file read anew.
    void restart() {
        // Without this the entry still in memory would answer, and the test would not show what
        // was stored in the file.
        disposeFolderDatabaseTable();
        closePreferences();
        openPreferences();
    }
    // Makes the preferences file current for the count and then puts the earlier current file
    // back, so that checking leaves the resource state as it was.
    int16_t storedCount() {
        const int16_t current = ResourceCurrentFile();
        ResourceUseFile(ref);
        const int16_t count = ResourceCount(kFolderDatabaseType);
        ResourceUseFile(current);
        return count;
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before a following scan looks for it. Its content is its own name.
    void writeFile(const std::string& name) { std::ofstream(folder + "/files/" + name) << name; }
    // Gives a file's time in the 32-bit form that file records hold: the low 24 bits of the write
    // time are dropped and the next 32 kept. The name serves as the search pattern and must match
    // one file; if none is found the result is 0 and the test is marked as failed.
    uint32_t stampOf(const std::string& name) {
        std::vector<MatchedFile> found;
        FindMatchingFiles(folder + "/files", name, &found);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? 0 : uint32_t(found[0].writeTime >> 24);
    }

    // The bus holds the addresses of these two clients, so they have to live until stopHookBus in
    // TearDown.
    Client a, b;
    std::string folder;
    int16_t ref = -1, savedRef = -1;
};

TEST_F(FolderDatabaseTest, TwoClientsShareADatabaseKeptInThePreferencesFile) {
    EXPECT_FALSE(apiFolderDatabaseExists(kCode));
    // The last argument is the client's own value, which comes back in the notices sent to it. The
    // new copy belongs to client 1 and is marked both created and latest.
    Handle first = apiCreateFolderDatabase(kCode, kHookA, 11);
    ASSERT_TRUE(first);
    EXPECT_EQ(clientOf(first), 1);
    EXPECT_EQ(createdOf(first), 1);
    EXPECT_EQ(latestOf(first), 1);
    EXPECT_FALSE(apiCreateFolderDatabase(kCode, kHookA, 11)) << "the code is taken";
    EXPECT_TRUE(apiFolderDatabaseExists(kCode));
    ASSERT_TRUE(apiAddFolder(first, kFolderGivenPath, "/srv/pictures"));

    // A second client gets a copy of its own under the same code. The two headers differ in the
    // client number and in the latest mark, which moves to the new copy.
    Handle second = apiOpenFolderDatabase(kCode, kHookB, 22);
    ASSERT_TRUE(second);
    EXPECT_EQ(clientOf(second), 2);
    EXPECT_EQ(latestOf(second), 1);
    EXPECT_EQ(createdOf(second), 1) << "the database was made in this run";
    EXPECT_EQ(latestOf(first), 0) << "the older copy is no longer the latest";
    EXPECT_EQ(apiNewestFolderDatabaseCopy(kCode), second);
    EXPECT_TRUE(apiFirstFolder(second)) << "the second copy starts from the first";

    // Copies close in the reverse of the order they were opened. This call comes out of turn, so
    // it changes nothing and nothing is stored.
    apiCloseFolderDatabase(first, 1);
    EXPECT_EQ(apiNewestFolderDatabaseCopy(kCode), second) << "only the newest client closes";
    EXPECT_EQ(storedCount(), 0);

    // Closing the newest copy passes the latest mark back to the one before it.
    apiCloseFolderDatabase(second, 1);
    EXPECT_EQ(apiNewestFolderDatabaseCopy(kCode), first);
    EXPECT_EQ(latestOf(first), 1);
    apiCloseFolderDatabase(first, 1);
    EXPECT_EQ(apiNewestFolderDatabaseCopy(kCode), Handle());
    EXPECT_EQ(storedCount(), 1) << "the first client's close writes the database back";

    restart();
    EXPECT_TRUE(apiFolderDatabaseExists(kCode));
    FolderDatabaseEntry entry;
    // The entry is there before a client has opened the database: it has a resource id from the
    // file and a client count of 0.
    ASSERT_TRUE(folderDatabaseEntry(findFolderDatabase(kCode), &entry));
    const int16_t resourceId = entry.resourceId;
    const uint32_t clients = entry.clientCount;
    EXPECT_GE(resourceId, 0);
    EXPECT_EQ(clients, 0u);

    // Clients 1 to 8 fill the slots. The created mark is 0 this time because the database came
    // from the file and was not made in this run.
    std::vector<Handle> copies;
    for (int i = 1; i <= 8; ++i) {
        copies.push_back(apiOpenFolderDatabase(kCode, kHookA, uint32_t(i)));
        ASSERT_TRUE(copies.back()) << "client " << i;
        EXPECT_EQ(clientOf(copies.back()), i);
        EXPECT_EQ(createdOf(copies.back()), 0);
    }
    EXPECT_FALSE(apiOpenFolderDatabase(kCode, kHookA, 9)) << "an entry has eight client slots";
    char path[64];
    // This folder was added to the first copy before the restart, so reading it here shows that it
    // was saved. The path comes back with a closing slash that was not in the text given.
    ASSERT_TRUE(apiFolderPath(copies[0], apiFirstFolder(copies[0]), path, sizeof path));
    EXPECT_STREQ(path, "/srv/pictures/");
    // The loop runs from client 8 down to client 1, since an older copy cannot close before a
    // newer one.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) apiCloseFolderDatabase(*it, 0);
    EXPECT_EQ(apiNewestFolderDatabaseCopy(kCode), Handle());
    EXPECT_TRUE(apiFolderDatabaseExists(kCode)) << "a stored database stays in the table";
}

TEST_F(FolderDatabaseTest, ADatabaseNeverSavedGoesWithItsLastClient) {
    Handle copy = apiCreateFolderDatabase(kCode, kHookA, 1);
    ASSERT_TRUE(copy);
    // Closed with 0, nothing is written to the preferences file. With no stored resource behind
    // it, the table entry has nothing to stand for once its one client leaves.
    apiCloseFolderDatabase(copy, 0);
    EXPECT_FALSE(apiFolderDatabaseExists(kCode));
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(FolderDatabaseTest, ItemsAreRegisteredAndReleasedInBothModes) {
    Handle first = apiCreateFolderDatabase(kCode, kHookA, 11);
    ASSERT_TRUE(first);
    const int32_t entry = findFolderDatabase(kCode);

    // The last argument is the mode, 1 to register and 2 to release. Value 5 goes from (1, -1) to
    // (1, 2) and stays in the list, since the two clients differ. Value 7 is registered and
    // released by the same client 1, so it is removed and that client is told. Value 9 has no
    // registration and is kept as (-1, 2).
    EXPECT_TRUE(addDatabaseItem(entry, 1, 5, 1));
    EXPECT_TRUE(addDatabaseItem(entry, 2, 5, 2)) << "another client releases it";
    EXPECT_TRUE(addDatabaseItem(entry, 1, 7, 1));
    EXPECT_TRUE(addDatabaseItem(entry, 1, 7, 2)) << "its own client removes it";
    EXPECT_TRUE(addDatabaseItem(entry, 2, 9, 2)) << "no item yet: one released by the client";
    EXPECT_EQ(itemsOf(entry), (std::vector<ItemValues>{{1, 2, 5}, {-1, 2, 9}}));
    EXPECT_EQ(a.events, (std::vector<Seen>{{kFldbItemReleased, 11, 0, "", 7}}));

    struct Case {
        int16_t client;
        uint32_t value;
        bool taken;
    };
    // The limits from both sides: clients 0 and 10 are accepted while -1 and 11 are refused, and
    // values 0 and 2000 are accepted while 2001 is refused.
    for (const Case& c : {Case{0, 2000, true}, Case{10, 0, true}, Case{1, 2001, false}, Case{11, 1, false},
                          Case{-1, 1, false}}) {
        EXPECT_EQ(addDatabaseItem(entry, c.client, c.value, 1), c.taken) << c.client << " " << c.value;
    }
    EXPECT_FALSE(addDatabaseItem(entry + 1, 1, 1, 1)) << "no such entry";
    for (uint32_t v = 100; v < 140; ++v) ASSERT_TRUE(addDatabaseItem(entry, 3, v, 1));
    // Two items were left from the first part, two came from the accepted cases and forty from the
    // loop, which makes 44.
    EXPECT_EQ(itemsOf(entry).size(), 44u) << "the list grows past 32 items";
    EXPECT_EQ(itemsOf(entry).back(), (ItemValues{3, -1, 139}));
}

TEST_F(FolderDatabaseTest, AClientCannotOpenOrCloseCopiesWhileItIsTold) {
    Handle copy = apiCreateFolderDatabase(kCode, kHookA, 11);
    ASSERT_TRUE(copy);
    // The refresh sends a check notice for this group. Without a group there would be no call in
    // which to try the three requests.
    ASSERT_TRUE(addFolderDatabaseGroup(copy, "G", nullptr, 0));
    std::vector<int32_t> errors;
    // Runs inside the notice. Each of the three requests must fail with the locked error, and the
    // code is read straight after its call because the next one may replace it.
    a.answer = [&](FolderDatabaseNotice&) {
        apiCloseFolderDatabase(copy, 1);
        errors.push_back(lastErrorCode());
        EXPECT_FALSE(apiOpenFolderDatabase(kCode, kHookB, 1));
        errors.push_back(lastErrorCode());
        EXPECT_FALSE(apiCreateFolderDatabase(fourCC("TSdc"), kHookB, 1));
        errors.push_back(lastErrorCode());
    };
    ASSERT_TRUE(refreshFolderDatabase(copy));
    // With no notice received, the comparison below would match two empty lists and prove nothing.
    ASSERT_FALSE(a.events.empty());
    // Three errors for each notice, built with the count and value constructor in round brackets.
    EXPECT_EQ(errors, (std::vector<int32_t>(3 * a.events.size(), kApiLocked)));
    EXPECT_EQ(apiNewestFolderDatabaseCopy(kCode), copy) << "the copy stayed open";
}

TEST_F(FolderDatabaseTest, ClosingWithSaveHandsTheItemsDown) {
    Handle first = apiCreateFolderDatabase(kCode, kHookA, 11);
    Handle second = apiOpenFolderDatabase(kCode, kHookB, 22);
    ASSERT_TRUE(first && second);
    const int32_t entry = findFolderDatabase(kCode);
    ASSERT_TRUE(addDatabaseItem(entry, 2, 100, 1));  // becomes client 1's
    ASSERT_TRUE(addDatabaseItem(entry, 1, 101, 1));
    ASSERT_TRUE(addDatabaseItem(entry, 2, 101, 2));  // (1, 2): both 1, released
    ASSERT_TRUE(addDatabaseItem(entry, 1, 102, 2));  // (-1, 1): untouched by client 2
    // Saving client 2's copy turns each 2 in the list into 1. (2, -1, 100) becomes (1, -1, 100),
    // while (1, 2, 101) becomes (1, 1, 101), which is registered and released by the same client
    // and so leaves the list.
    apiCloseFolderDatabase(second, 1);
    EXPECT_EQ(itemsOf(entry), (std::vector<ItemValues>{{1, -1, 100}, {-1, 1, 102}}));
    // The release is reported to the client that is closing, on its own hook and with its own
    // value 22.
    EXPECT_EQ(b.events, (std::vector<Seen>{{kFldbItemReleased, 22, 0, "", 101}}));
    // The first client hands its items down to number 0 in the same way, which leaves 0 as the
    // holder of what was saved.
    apiCloseFolderDatabase(first, 1);
    EXPECT_EQ(itemsOf(entry), (std::vector<ItemValues>{{0, -1, 100}}))
        << "(-1, 1) is released by 0 and goes; (1, -1) becomes (0, -1)";
}

TEST_F(FolderDatabaseTest, ACatalogueIsSynchronisedWithItsFolder) {
    // Three names match the .txt pattern added below. The .dat file is there to be left out of the
    // catalogue.
    for (const char* name : {"one.txt", "two.txt", "keep.txt", "three.dat"}) writeFile(name);
    Handle copy = apiCreateFolderDatabase(kCode, kHookA, 11);
    ASSERT_TRUE(copy);
    const int32_t entry = findFolderDatabase(kCode);
    const uint16_t files = apiAddFolder(copy, kFolderGivenPath, (folder + "/files").c_str());
    ASSERT_TRUE(files);
    ASSERT_TRUE(addFolderDatabasePattern(copy, ".txt", 1, 2));

    Handle catalogue = buildFileCatalogue(copy);
    ASSERT_TRUE(catalogue);
    FileCatalogueHeader head;
    std::memcpy(&head, *catalogue, sizeof head);
    // A bucket is chosen by the low five bits of a name's first character: 'o' is 0x6F, which
    // gives 15. Upper and lower case letters fall into the same bucket, as with 'K' 0x4B and 'k'
    // 0x6B, which both give 11.
    const uint32_t count = head.count, capacity = head.capacity, used = head.used, bucket = head.buckets['o' & 0x1F];
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(capacity, used);
    EXPECT_EQ(uint32_t(HandleSize(catalogue)), used);
    // The header takes 140 bytes. A name of 7 characters gives (23 | 3) + 1 = 24 and one of 8
    // gives (24 | 3) + 1 = 28. The sum is a multiple of four and leaves at least one byte after
    // the name for its terminator.
    EXPECT_EQ(used, 140u + 24u + 24u + 28u) << "each entry takes ((length + 16) | 3) + 1 bytes";
    // A bucket holds an offset from the start of the catalogue, where the header lies, so 0 can
    // mean an empty bucket. The name starts 16 bytes into its entry.
    ASSERT_NE(bucket, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(*catalogue + bucket + 16), "one.txt");
    HandleDispose(catalogue);

    // Groups keep name order; a new one waits.
    const uint16_t beta = addFolderDatabaseGroup(copy, "Beta", nullptr, 0);
    // Added after Beta but sorted before it. The walk below gives Alpha, Beta, Gamma and then 0 as
    // its end.
    const uint16_t alpha = addFolderDatabaseGroup(copy, "Alpha", "second", 0);
    const uint16_t gamma = addFolderDatabaseGroup(copy, "Gamma", nullptr, 0);
    ASSERT_TRUE(alpha && beta && gamma);
    EXPECT_EQ(apiFirstGroup(copy), alpha);
    EXPECT_EQ(apiNextGroup(copy, alpha), beta);
    EXPECT_EQ(apiNextGroup(copy, beta), gamma);
    EXPECT_EQ(apiNextGroup(copy, gamma), 0);

    // Alpha waits with a file gone and one there; Beta holds item 42 with a file there;
    // Gamma has only a file gone; the loose two.txt has the wrong time.
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, alpha, "one.txt", stampOf("one.txt")));
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, alpha, "gone.txt", 5));
    // The name is in upper case while the file on disk is keep.txt. The refresh still takes it as
    // present, so names are matched without regard to case.
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, beta, "KEEP.TXT", stampOf("keep.txt")));
    FldbGroupRecord g;
    ASSERT_EQ(BlockStoreRead(copy, beta, 0, sizeof g, &g), noErr);
    // Clearing the flags takes the group out of the waiting state it was created in, and the value
    // names the item it holds. Item 42 is then registered too, so that there is something to
    // release.
    g.value = 42;
    g.flags = 0;
    ASSERT_EQ(BlockStoreWrite(copy, beta, &g, 0), noErr);
    ASSERT_TRUE(addDatabaseItem(entry, 1, 42, 1));
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, gamma, "missing.txt", 6));
    // One more than the real stamp: a file with another time counts as gone under its old record
    // and is then found again as a new one.
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, 0, "two.txt", stampOf("two.txt") + 1));

    a.answer = [&](FolderDatabaseNotice& n) {
        const std::string name(n.name);
        const uint32_t event = n.event;
        const uint16_t group = n.group;
        // The answer 2 makes the refresh release Beta's item and treat the group as waiting. Its
        // file is then offered, and since that offer gets no answer, the group ends up empty.
        if (event == kFldbCheckGroup && group == beta) n.answer = 2;
        if ((event == kFldbOfferFile || event == kFldbConfirmFile) && name == "one.txt") n.answer = 1;
        if (event == kFldbOfferFile) {
            EXPECT_EQ(std::string(n.path), folder + "/files/" + name);
        }
        // The value written into the confirm notice becomes the group's value and is registered as
        // an item for this client.
        if (event == kFldbConfirmFile) n.value = 77;
    };
    ASSERT_TRUE(refreshFolderDatabase(copy));
    // The order matters. The groups are checked by name, with their missing files reported as each
    // one is reached, then the loose files. After that the waiting groups have their files
    // offered, and the groups left with nothing are reported last.
    EXPECT_EQ(a.events, (std::vector<Seen>{
                            {kFldbCheckGroup, 11, alpha, "", 0},
                            {kFldbFileGone, 11, alpha, "gone.txt", 0},
                            {kFldbCheckGroup, 11, beta, "", 42},
                            {kFldbItemReleased, 11, 0, "", 42},
                            {kFldbCheckGroup, 11, gamma, "", 0},
                            {kFldbFileGone, 11, gamma, "missing.txt", 0},
                            {kFldbFileGone, 11, 0, "two.txt", 0},
                            {kFldbOfferFile, 11, alpha, "one.txt", 0},
                            {kFldbConfirmFile, 11, alpha, "one.txt", 0},
                            {kFldbOfferFile, 11, beta, "KEEP.TXT", 0},
                            {kFldbGroupEmpty, 11, beta, "", 0},
                            {kFldbGroupEmpty, 11, gamma, "", 0},
                        }));
    EXPECT_EQ(apiFirstGroup(copy), alpha);
    EXPECT_EQ(apiNextGroup(copy, alpha), 0) << "the empty groups went";
    EXPECT_EQ(apiRecordWord(copy, alpha), 77u) << "the confirmed value";
    // Item 42 went with Beta. What remains is 77, registered when one.txt was confirmed.
    EXPECT_EQ(itemsOf(entry), (std::vector<ItemValues>{{1, -1, 77}}));
    const uint16_t kept = apiFirstFileOfGroup(copy, alpha);
    char name[80];
    // The third argument chooses the form: 1 gives the full path and 0 the bare name.
    ASSERT_TRUE(apiFileName(copy, kept, 1, name, sizeof name));
    EXPECT_EQ(std::string(name), folder + "/files/one.txt");
    // The list of Alpha ends here, since the record of gone.txt was removed.
    EXPECT_EQ(apiNextFileOfGroup(copy, kept), 0);
    const uint16_t loose = apiFirstLooseFile(copy);
    ASSERT_TRUE(apiFileName(copy, loose, 0, name, sizeof name));
    EXPECT_STREQ(name, "two.txt") << "the file found again is new";
    uint32_t values[5];
    uint16_t ids[2];
    ASSERT_TRUE(apiFileValues(copy, loose, values, ids));
    // The fourth value is the file's stamp. It now agrees with the disk, where the record added
    // above was one too high. The ids are the folder and the group, with 0 for a file in no group.
    EXPECT_EQ(values[3], stampOf("two.txt"));
    EXPECT_EQ(ids[0], files);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(apiNextFileOfGroup(copy, loose), 0) << "keep.txt was there: it is not new";
}

TEST_F(FolderDatabaseTest, AHeldGroupWaitsOnlyWhenItsFirstFileHasGone) {
    writeFile("here.txt");
    writeFile("there.txt");
    Handle copy = apiCreateFolderDatabase(kCode, kHookA, 11);
    ASSERT_TRUE(copy);
    const int32_t entry = findFolderDatabase(kCode);
    const uint16_t files = apiAddFolder(copy, kFolderGivenPath, (folder + "/files").c_str());
    ASSERT_TRUE(files && addFolderDatabasePattern(copy, "*.txt", 0, 0));
    // Held groups (not waiting, with an item): First's first file is gone, Second's later one.
    const uint16_t first = addFolderDatabaseGroup(copy, "First", nullptr, 0);
    const uint16_t second = addFolderDatabaseGroup(copy, "Second", nullptr, 0);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, first, "here.txt", stampOf("here.txt")));
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, first, "lost.txt", 1));  // now its first file
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, second, "later.txt", 2));
    ASSERT_TRUE(addFolderDatabaseFile(copy, files, second, "there.txt", stampOf("there.txt")));
    // Gives both groups an item and clears their flags, so that they start out held and the
    // refresh has to decide whether to release them.
    for (const auto& [group, value] : {std::pair{first, 50u}, std::pair{second, 60u}}) {
        FldbGroupRecord g;
        ASSERT_EQ(BlockStoreRead(copy, group, 0, sizeof g, &g), noErr);
        g.value = value;
        g.flags = 0;
        ASSERT_EQ(BlockStoreWrite(copy, group, &g, 0), noErr);
        ASSERT_TRUE(addDatabaseItem(entry, 1, value, 1));
    }
    // Accepts offers and confirmations and answers 0 to the other notices. It leaves the notice's
    // value alone, so First is confirmed with value 0.
    a.answer = [](FolderDatabaseNotice& n) { n.answer = n.event == kFldbOfferFile || n.event == kFldbConfirmFile; };
    ASSERT_TRUE(refreshFolderDatabase(copy));
    // First loses item 50, waits and has its remaining file offered. Second has its missing file
    // reported, but no release or offer follows.
    EXPECT_EQ(a.events, (std::vector<Seen>{
                            {kFldbCheckGroup, 11, first, "", 50},
                            {kFldbFileGone, 11, first, "lost.txt", 0},
                            {kFldbItemReleased, 11, 0, "", 50},
                            {kFldbCheckGroup, 11, second, "", 60},
                            {kFldbFileGone, 11, second, "later.txt", 0},
                            {kFldbOfferFile, 11, first, "here.txt", 0},
                            {kFldbConfirmFile, 11, first, "here.txt", 0},
                        }));
    EXPECT_EQ(apiRecordWord(copy, second), 60u) << "a later file gone leaves the group held";
    // Item 60 was kept. Item 50 is gone, and the 0 at the end is the new item from the
    // confirmation of here.txt.
    EXPECT_EQ(itemsOf(entry), (std::vector<ItemValues>{{1, -1, 60}, {1, -1, 0}}));
}

// The notice keeps a file's full path in 256 bytes: one that needs more is offered with
// the path left empty (the module can refuse it), never cut to a path of another file.
TEST_F(FolderDatabaseTest, AnOfferedPathTooLongForTheNoticeIsLeftEmpty) {
    struct Case {
        size_t pathLength;  // the folder's path with its '/' and the file's name
        bool fits;
    };
    const std::string name = "pic.txt";
    // The terminator takes one byte of the 256, so 255 characters are the longest path that fits
    // and 256 are the first that do not.
    for (const Case& c : {Case{255, true}, Case{256, false}, Case{300, false}}) {
        SCOPED_TRACE(c.pathLength);
        // Drops the database of the round before, so that the same code can be created again.
        disposeFolderDatabaseTable();
        a.events.clear();
        // The length of the path without the characters of the deep part. What is left to reach
        // the case's length is made up by folder names and the slashes between them.
        const size_t base = folder.size() + 1 + name.size() + 1;  // "<folder>/" + "<deep>/" + name
        ASSERT_LT(base, c.pathLength);
        // Folders of at most 100 characters each, as long as the case needs.
        std::string deep = folder;
        for (size_t left = c.pathLength - base; left > 0;) {
            // The slash before a further name is taken off as well: 250 becomes 100 + 1 + 100 + 1
            // + 48. A rest of exactly 101 is used whole, since 100 and a slash would leave no
            // character for another name.
            const size_t part = left > 101 ? 100 : left;
            deep += "/" + std::string(part, 'd');
            left -= part + (left > part ? 1 : 0);
        }
        std::filesystem::create_directories(deep);
        std::ofstream(deep + "/" + name) << name;
        // stampOf looks in the files folder alone, so the stamp for this folder is worked out here
        // with the same shift.
        std::vector<MatchedFile> found;
        FindMatchingFiles(deep, name, &found);
        ASSERT_EQ(found.size(), 1u);

        Handle copy = apiCreateFolderDatabase(kCode, kHookA, 11);
        ASSERT_TRUE(copy);
        const uint16_t files = apiAddFolder(copy, kFolderGivenPath, deep.c_str());
        ASSERT_TRUE(files && addFolderDatabasePattern(copy, ".txt", 0, 0));
        // A new group waits, so the refresh offers its file without the flags being changed first.
        const uint16_t group = addFolderDatabaseGroup(copy, "Deep", nullptr, 0);
        ASSERT_TRUE(group);
        ASSERT_TRUE(addFolderDatabaseFile(copy, files, group, name.c_str(), uint32_t(found[0].writeTime >> 24)));
        std::vector<std::string> offered;
        a.answer = [&](FolderDatabaseNotice& n) {
            if (n.event == kFldbOfferFile) offered.push_back(std::string(n.path, strnlen(n.path, sizeof n.path)));
        };
        ASSERT_TRUE(refreshFolderDatabase(copy));
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0], c.fits ? deep + "/" + name : "");
        char path[512];
        // The folder's path is 7 characters shorter than the file's. In the 256 case it has 249
        // and still fits, though the file's path did not; in the 300 case it has 293 and is
        // refused.
        EXPECT_EQ(apiFolderPath(copy, files, path, 256), c.pathLength - name.size() < 256);
        apiCloseFolderDatabase(copy, 0);
    }
}

TEST_F(FolderDatabaseTest, FolderPathsOfEachKind) {
    Handle copy = apiCreateFolderDatabase(kCode, kHookA, 1);
    ASSERT_TRUE(copy);
    const std::string program = ExecutableFolderPath() + "/";
    struct Case {
        uint32_t kind;
        const char* stored;
        std::string path;
    };
    // A closing slash is added where it is missing and not doubled where it is there. Below the
    // program, a relative text is joined to the program's folder while an absolute one stands by
    // itself. For the program's own folder the stored text is not used.
    for (const Case& c : {Case{kFolderGivenPath, "/data/pics", "/data/pics/"}, Case{kFolderGivenPath, "/data/", "/data/"},
                          Case{kFolderBelowProgram, "Fonts", program + "Fonts/"},
                          Case{kFolderBelowProgram, "/opt/fonts", "/opt/fonts/"},
                          Case{kFolderOfProgram, "ignored", program}}) {
        const uint16_t id = apiAddFolder(copy, c.kind, c.stored);
        ASSERT_TRUE(id);
        char path[512];
        ASSERT_TRUE(apiFolderPath(copy, id, path, sizeof path));
        EXPECT_EQ(std::string(path), c.path) << c.stored;
        EXPECT_FALSE(apiFolderPath(copy, id, path, 4)) << "a path longer than the room is refused, not cut";
        // A refusal also empties the buffer, so the path of the call before does not stay in it.
        EXPECT_STREQ(path, "");
        ASSERT_TRUE(apiFolderPath(copy, id, path, int32_t(c.path.size() + 1))) << "exactly the room";
        EXPECT_EQ(std::string(path), c.path);
    }
    char path[16];
    EXPECT_FALSE(apiFolderPath(copy, 999, path, sizeof path));
    // Kind 4 is not accepted, and no record is made for it.
    EXPECT_FALSE(apiAddFolder(copy, 4, "/x"));
    EXPECT_FALSE(apiFolderPath(Handle(), 1, path, sizeof path));
    EXPECT_EQ(lastErrorCode(), kApiNoObject);
    const uint16_t first = apiFirstFolder(copy);
    // Replaces kind and text under the same id, so the first folder in the list is still the one
    // to ask for. The new path takes 12 of the 16 bytes with its terminator.
    ASSERT_TRUE(apiSetFolder(copy, first, kFolderGivenPath, "/elsewhere"));
    ASSERT_TRUE(apiFolderPath(copy, first, path, sizeof path));
    EXPECT_STREQ(path, "/elsewhere/");
    ASSERT_TRUE(apiRemoveFolder(copy, first));
    EXPECT_NE(apiFirstFolder(copy), first);
}

TEST_F(FolderDatabaseTest, RecordsAreCheckedAndDamagedListsEnd) {
    Handle copy = apiCreateFolderDatabase(kCode, kHookA, 1);
    ASSERT_TRUE(copy);
    const uint16_t f1 = apiAddFolder(copy, kFolderGivenPath, (folder + "/files").c_str());
    const uint16_t f2 = apiAddFolder(copy, kFolderGivenPath, (folder + "/files").c_str());
    const uint16_t group = addFolderDatabaseGroup(copy, "G", nullptr, 9);
    ASSERT_TRUE(f1 && f2 && group);
    // The value given when the group was made is stored at offset 8 of its record. Setting it
    // returns the value it had before.
    EXPECT_EQ(apiRecordValue8(copy, group), 9u);
    EXPECT_EQ(apiSetRecordValue8(copy, group, 10), 9u);
    // An id leads to a record of one kind, and these functions check that kind. The wrong kind
    // gives 0, the same as having no value or no further record.
    EXPECT_EQ(apiRecordValue8(copy, f1), 0u) << "a folder is no group";
    EXPECT_EQ(apiFirstFileOfGroup(copy, f1), 0);
    EXPECT_EQ(apiNextFolder(copy, group), 0);
    EXPECT_FALSE(apiRemoveRecord(copy, kFldbHeaderId)) << "the header stays";

    // A loop in the folder list and in the group list.
    FldbFolderRecord f;
    ASSERT_EQ(BlockStoreRead(copy, f2, 0, sizeof f, &f), noErr);
    f.next = f1;
    ASSERT_EQ(BlockStoreWrite(copy, f2, &f, 0), noErr);
    FldbGroupRecord g;
    ASSERT_EQ(BlockStoreRead(copy, group, 0, sizeof g, &g), noErr);
    g.next = group;
    ASSERT_EQ(BlockStoreWrite(copy, group, &g, 0), noErr);
    // The pattern takes in the file written next, so the refresh has a match to deal with as well
    // as the two looped lists to walk.
    ASSERT_TRUE(addFolderDatabasePattern(copy, "*", 0, 0));
    writeFile("a");
    ASSERT_TRUE(refreshFolderDatabase(copy)) << "the walks end";

    // A module's own record.
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    const uint16_t own = apiAddRecord(copy, 6, data);
    ASSERT_TRUE(own);
    uint8_t back[10] = {};
    // The result is the number of bytes copied, limited by the record as well as by the room: 6
    // with room for 10, and 2 when the room is 2.
    EXPECT_EQ(apiReadRecord(copy, own, back, sizeof back), 6);
    EXPECT_EQ(std::memcmp(back, data, 6), 0);
    // The first four bytes 1, 2, 3, 4 read as one word on a little-endian machine, which this
    // check relies on.
    EXPECT_EQ(apiRecordWord(copy, own), 0x04030201u);
    EXPECT_EQ(apiReadRecord(copy, own, back, 2), 2);
    EXPECT_TRUE(apiRemoveRecord(copy, own));
    // After removal the id leads to nothing and the read copies 0 bytes.
    EXPECT_EQ(apiReadRecord(copy, own, back, sizeof back), 0);
}

// A store written in the other byte order: header, directory and records swapped.
Handle swappedCopy(Handle copy) {
    Handle out;
    EXPECT_EQ(HandleDuplicateInto(copy, &out), noErr);
    uint8_t* base = *out;
    BlockStoreHeader head;
    std::memcpy(&head, base, sizeof head);
    // The count is read while the header is still in this machine's order. The header is swapped
    // last.
    const uint32_t count = head.count;
    for (uint32_t i = 0; i < count; ++i) {
        BlockStoreEntry e;
        // The directory entry is copied out before it is swapped, because the request needs the
        // record's kind, offset and size as readable numbers. Entries are 12 bytes each and start
        // after the 16-byte header.
        std::memcpy(&e, base + 16 + 12 * i, sizeof e);
        BlockStoreSwapRequest request{1, out, e.kind, e.offset, e.size};
        swapFolderDatabaseRecord(&request);
        RecordLayout<BlockStoreEntry>::swapBytes(base + 16 + 12 * i, 12);
    }
    RecordLayout<BlockStoreHeader>::swapBytes(base, 16);
    return out;
}

// Big-endian bytes of a record, put at the offsets and widths the stored layout gives.
struct BigEndianRecord {
    // Starts as zeros, so a field that is not set reads as 0 and a text shorter than its field is
    // terminated.
    std::vector<uint8_t> bytes;
    explicit BigEndianRecord(size_t size) : bytes(size, 0) {}
    // The high byte is written first by shifting, which gives the same bytes on any machine.
    // Returning the record lets the calls be chained.
    BigEndianRecord& u16(size_t at, uint16_t v) {
        bytes[at] = uint8_t(v >> 8);
        bytes[at + 1] = uint8_t(v);
        return *this;
    }
    // The high half goes first: 0x11223344 is stored as 11 22 33 44.
    BigEndianRecord& u32(size_t at, uint32_t v) { return u16(at, uint16_t(v >> 16)).u16(at + 2, uint16_t(v)); }
    // Copies the characters without a terminator; the zeros around them provide it.
    BigEndianRecord& text(size_t at, const char* t) {
        std::memcpy(bytes.data() + at, t, std::strlen(t));
        return *this;
    }
    // The record as this machine reads it after the swap of a foreign store.
    template <class R>
    R read(uint16_t kind) {
        Handle h = HandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        // The request describes the block as a single record of the given kind at offset 0, so the
        // swap can be tested without building a store around it.
        BlockStoreSwapRequest request{1, h, kind, 0, uint32_t(bytes.size())};
        EXPECT_EQ(swapFolderDatabaseRecord(&request), 0);
        R r;
        std::memcpy(&r, *h, sizeof r);
        HandleDispose(h);
        return r;
    }
};

// The fields of a record mostly get different numbers, so a field read from the wrong place or
// with the wrong width shows up as a wrong value. 0xFFFF and values with the top bit set show that
// the links and words are read as unsigned.
TEST(FolderDatabaseRecords, EachFieldAtItsOffsetInTheOtherByteOrder) {
    // The client is signed, so 0xFFFE reads as -2. The created and latest marks are one byte each
    // and share the two bytes at offset 6.
    const auto h = BigEndianRecord(16).text(0, "TSdb").u16(4, 0xFFFE).u16(6, 0x0101).u16(8, 0x1234).u16(10, 0x2345)
                       .u16(12, 0x3456).u16(14, 0xFFFF).read<FldbHeaderRecord>(kFldbHeaderKind);
    EXPECT_EQ(uint32_t(h.code), kCode);
    EXPECT_EQ(int16_t(h.client), -2);
    EXPECT_EQ(int(h.created), 1);
    EXPECT_EQ(int(h.latest), 1);
    EXPECT_EQ(std::vector<uint16_t>({h.firstLooseFile, h.firstGroup, h.firstPattern, h.firstFolder}),
              std::vector<uint16_t>({0x1234, 0x2345, 0x3456, 0xFFFF}));

    const auto fo = BigEndianRecord(12).u32(0, 2).u16(4, 0x0102).u16(6, 0x0203).u16(8, 0x0304).u16(10, 0xFFFF)
                        .read<FldbFolderRecord>(kFldbFolderKind);
    EXPECT_EQ(std::vector<uint32_t>({fo.kind, fo.pathText, fo.previous, fo.next, fo.firstFile}),
              std::vector<uint32_t>({2, 0x0102, 0x0203, 0x0304, 0xFFFF}));

    // The next link comes before the previous one here, the reverse of the folder and group
    // records. The text has 15 characters, the most that the 16-byte field takes with a
    // terminator.
    const auto p = BigEndianRecord(28).u16(0, 0x0A0B).u16(2, 0x0B0C).text(4, "*.fifteenchars.").u32(20, 0x80000001)
                       .u32(24, 0xFFFFFFFF).read<FldbPatternRecord>(kFldbPatternKind);
    EXPECT_EQ(std::vector<uint32_t>({p.next, p.previous, p.value1, p.value2}),
              std::vector<uint32_t>({0x0A0B, 0x0B0C, 0x80000001, 0xFFFFFFFF}));
    EXPECT_EQ(std::string(p.pattern, strnlen(p.pattern, 16)), "*.fifteenchars.");

    const auto g = BigEndianRecord(22).u32(0, 2000).u32(4, 1).u32(8, 0xDEADBEEF).u16(12, 7).u16(14, 8).u16(16, 9)
                       .u16(18, 10).u16(20, 0xFFFF).read<FldbGroupRecord>(kFldbGroupKind);
    EXPECT_EQ(std::vector<uint32_t>({g.value, g.flags, g.moduleValue, g.nameText, g.secondText, g.firstFile,
                                     g.previous, g.next}),
              std::vector<uint32_t>({2000, 1, 0xDEADBEEF, 7, 8, 9, 10, 0xFFFF}));

    // With its terminator this fills the 64 bytes of the name field.
    const std::string longest(63, 'n');
    const auto f = BigEndianRecord(104).text(0, longest.c_str()).u32(64, 0xC0FFEE01).u32(72, 1).u32(76, 2)
                       .u32(80, 3).u32(84, 0xFFFFFFFF).u16(88, 0x1111).u16(90, 0x2222).u32(92, 0x33333333)
                       .u16(96, 0x4444).u16(98, 0x5555).u16(100, 0x6666).u16(102, 0xFFFF)
                       .read<FldbFileRecord>(kFldbFileKind);
    EXPECT_EQ(std::string(f.name, strnlen(f.name, 64)), longest);
    // The bytes at offset 68 were not set, hence the 0 after the stamp. The links within the group
    // are stored previous then next, while those within the folder are stored next then previous.
    EXPECT_EQ(std::vector<uint32_t>({f.writeTime, f.zero, f.values[0], f.values[1], f.values[2], f.values[3], f.folder,
                                     f.group, f.value92, f.previousInGroup, f.nextInGroup, f.nextInFolder,
                                     f.previousInFolder}),
              std::vector<uint32_t>({0xC0FFEE01, 0, 1, 2, 3, 0xFFFFFFFF, 0x1111, 0x2222, 0x33333333, 0x4444, 0x5555,
                                     0x6666, 0xFFFF}));

    // A record of a known kind too short for its layout is refused.
    Handle shortCopy = HandleNew(103);
    // One byte less than the 104 of a file record.
    BlockStoreSwapRequest request{1, shortCopy, kFldbFileKind, 0, 103};
    EXPECT_NE(swapFolderDatabaseRecord(&request), 0);
    HandleDispose(shortCopy);
}

TEST_F(FolderDatabaseTest, AStoreOfTheOtherByteOrderReadsAsWritten) {
    Handle copy = apiCreateFolderDatabase(kCode, kHookA, 1);
    ASSERT_TRUE(copy);
    // A settled group whose file is there, so that the first open's refresh keeps both.
    writeFile("x.tif");
    const uint16_t folderId = apiAddFolder(copy, kFolderGivenPath, (folder + "/files").c_str());
    const uint16_t pattern = addFolderDatabasePattern(copy, ".tif", 0x01020304, 0xA0B0C0D0);
    const uint16_t group = addFolderDatabaseGroup(copy, "Group", "Second", 0x11223344);
    const uint16_t file = addFolderDatabaseFile(copy, folderId, group, "x.tif", stampOf("x.tif"));
    ASSERT_TRUE(folderId && pattern && group && file);
    FldbGroupRecord settled;
    ASSERT_EQ(BlockStoreRead(copy, group, 0, sizeof settled, &settled), noErr);
    // With the flags at 0 the group counts as held and not as waiting, so the refresh on opening
    // leaves its file in place and does not offer it.
    settled.flags = 0;
    settled.value = 3;
    ASSERT_EQ(BlockStoreWrite(copy, group, &settled, 0), noErr);
    apiSetRecordValue92(copy, file, 0x55667788);
    FldbFileRecord stored;
    ASSERT_EQ(BlockStoreRead(copy, file, 0, sizeof stored, &stored), noErr);
    // These values cover the top bit, the low bit and four bytes that all differ, so a missed or
    // doubled swap would change them.
    const uint32_t moduleValues[4] = {0x0A0B0C0D, 1, 0x80000000, 0xFFFFFFFE};
    std::memcpy(stored.values, moduleValues, sizeof moduleValues);
    ASSERT_TRUE(apiWriteRecord(copy, file, &stored));
    // Every field of these records comes back as it was (the first open finds the file).
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
    for (uint16_t id : {folderId, pattern, group, file}) {
        std::vector<uint8_t> bytes(size_t(BlockStoreRecordSize(copy, id)));
        ASSERT_EQ(BlockStoreRead(copy, id, 0, int32_t(bytes.size()), bytes.data()), noErr);
        records.emplace_back(id, bytes);
    }
    // The swapped copy has to be made before the close, after which the original may no longer be
    // used.
    Handle swapped = swappedCopy(copy);
    // Closing with 0 stores nothing and removes the entry, so the resource added below is the one
    // database of this code that the restart finds.
    apiCloseFolderDatabase(copy, 0);
    ASSERT_FALSE(apiFolderDatabaseExists(kCode));

    ResourceUseFile(ref);
    // Once added, the handle belongs to the resource file, so the test does not dispose of it.
    ResourceAdd(swapped, kFolderDatabaseType, 300, "");
    ResourceWrite(swapped);
    restart();
    Handle back = apiOpenFolderDatabase(kCode, kHookA, 1);
    ASSERT_TRUE(back);
    char text[512];
    ASSERT_TRUE(apiFolderPath(back, apiFirstFolder(back), text, sizeof text));
    EXPECT_EQ(std::string(text), folder + "/files/");
    uint32_t v1 = 0, v2 = 0;
    ASSERT_TRUE(apiPatternInfo(back, apiFirstPattern(back), text, &v1, &v2));
    EXPECT_STREQ(text, ".tif");
    EXPECT_EQ(v1, 0x01020304u);
    EXPECT_EQ(v2, 0xA0B0C0D0u);
    const uint16_t g = apiFirstGroup(back);
    ASSERT_TRUE(apiGroupSecondText(back, g, text, sizeof text));
    EXPECT_STREQ(text, "Second");
    EXPECT_EQ(apiRecordValue8(back, g), 0x11223344u);
    StringRef name = 0;
    // The name comes back as a string reference that the caller has to delete. A null place for it
    // and an unknown id give two different error codes.
    EXPECT_EQ(apiGroupName(back, g, &name), 0);
    EXPECT_EQ(StringRefText(name), "Group");
    delete String::fromRef(name);
    EXPECT_EQ(apiGroupName(back, g, nullptr), kApiMissingArgument1);
    EXPECT_EQ(apiGroupName(back, 999, &name), kApiStorageFailure);
    const uint16_t f = apiFirstFileOfGroup(back, g);
    uint32_t values[5];
    uint16_t ids[2];
    ASSERT_TRUE(apiFileValues(back, f, values, ids));
    EXPECT_EQ(values[3], stampOf("x.tif"));
    EXPECT_EQ(apiRecordWord(back, g), 3u);
    EXPECT_EQ(apiRecordValue92(back, f), 0x55667788u);
    // The five values are not in the record's order: the stamp stands fourth, between the third
    // and the last of the module's four values.
    EXPECT_EQ(std::vector<uint32_t>(values, values + 5),
              (std::vector<uint32_t>{0x0A0B0C0D, 1, 0x80000000, stampOf("x.tif"), 0xFFFFFFFE}));
    EXPECT_EQ(ids[0], folderId);
    EXPECT_EQ(ids[1], group);
    for (const auto& [id, bytes] : records) {
        SCOPED_TRACE(id);
        // The buffer is 8 bytes longer than the record was. If the record had grown, the returned
        // size would show it instead of being cut to fit.
        std::vector<uint8_t> now(bytes.size() + 8);
        ASSERT_EQ(apiReadRecord(back, id, now.data(), int32_t(now.size())), int32_t(bytes.size()));
        now.resize(bytes.size());
        EXPECT_EQ(now, bytes);
    }
    apiCloseFolderDatabase(back, 0);
}

}  // namespace
