/*
 * Runs the printer list against two resource files in a temporary folder: a program file holding
 * the built-in printers and a preferences file that receives the stored list and the printers'
 * data. Tests open a scope, change the list by a rescan or a setter, then commit or discard, and
 * compare entries, flags, resources and the stored bytes. The list lives in shared state behind
 * the calls, so entry ids are used only while a scope is open. Search results are made by hand
 * with found(), except where the rescan itself is tested.
 */
#include "output/ppd/printer_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/ppd/description_folder.h"
#include "output/ppd/printer_description_table.h"
#include "output/printer_data.h"
#include "resources/tests/program_resources.h"
#include "toolbox/block_store.h"
#include "toolbox/clock.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A printer data store whose record A holds the resolution, to tell stores apart.
Handle printerDataOf(uint16_t resolution) {
    Handle store = newPrinterData();
    PrinterRecordA a;
    uint16_t id = 0;
    readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a, &id);
    a.defaultResolution = resolution;
    writePrinterRecord(store, id, a);
    return store;
}

// Gives 0 for a null handle or a store without record A, so a missing resource fails a comparison
// with 300 or 600 instead of crashing the test.
uint16_t resolutionOf(Handle data) {
    PrinterRecordA a;
    return data && readPrinterRecordAt(data, printerSelector(kPrinterRecordA), &a) ? a.defaultResolution : 0;
}

// Each test starts with Alpha (id 200, resolution 111) and Beta (id 201, resolution 222) in the
// program file and an empty preferences file, hence no stored list. The distinct resolutions show
// later whose printer data a resource holds.
class PrinterListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceCreateFileSpec(folder.fileSpec("program.rsrc"));
        program = ResourceOpenFileSpec(folder.fileSpec("program.rsrc"), 3);
        ASSERT_GE(program, 0);
        addResource(program, 200, "Alpha", 111);
        addResource(program, 201, "Beta", 222);
        ResourceUpdateFile(program);
        ResourceCreateFileSpec(folder.fileSpec("prefs.rsrc"));
        prefs = ResourceOpenFileSpec(folder.fileSpec("prefs.rsrc"), 3);
        ASSERT_GE(prefs, 0);
        setPrinterListFiles(prefs, program);
        std::filesystem::create_directory(ppdFolder());
    }
    // A test that stops at an ASSERT, or ends without closing, leaves scopes open. They are
    // discarded first, while both files are still open, because a discard may delete resources;
    // only then is the list detached and are the files closed.
    void TearDown() override {
        while (printerListScopeDepth() > 0) closePrinterListScope(false);
        setPrinterListFiles(-1, -1);
        ResourceCloseFile(prefs);
        ResourceCloseFile(program);
        ResourceUseFile(appResourceFile);
    }
    // ResourceAdd() puts the resource into the current resource file, so that file is switched for
    // the call and put back afterwards.
    void addResource(int16_t file, int16_t id, const char* name, uint16_t resolution) {
        const int16_t saved = ResourceCurrentFile();
        ResourceUseFile(file);
        Handle data = printerDataOf(resolution);
        ResourceAdd(data, kPrinterDataResourceType, id, name);
        ResourceWrite(data);
        ResourceUseFile(saved);
    }
    std::string ppdFolder() const { return folder.pathOf("ppd"); }
    // The model name decides which printer the file joins, the version its rank there, and the
    // resolution shows up in the printer data made from it.
    void writePpd(const std::string& name, const std::string& model, const std::string& version, int dpi) {
        std::ofstream(ppdFolder() + "/" + name, std::ios::binary)
            << "*PPD-Adobe: \"4.3\"\r\n*FileVersion: \"" << version << "\"\r\n*ModelName: \"" << model
            << "\"\r\n*DefaultResolution: " << dpi << "dpi\r\n";
    }
    FileSearchResult found(const std::vector<FoundFile>& files) {
        FileSearchResult r;
        r.entries = files;
        r.folders = {ppdFolder()};
        return r;
    }
    // The names of the current scope's entries (all of them) with their flags.
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        // The argument 3 takes in printers that are turned off or marked deleted, while a walk
        // with 0 skips those turned off. Entry 0 ends the walk. Only the low four flag bits are
        // shown.
        for (uint16_t e = firstPrinterEntry(3); e; e = nextPrinterEntry(e, 3)) {
            char name[64];
            printerEntryName(e, sizeof name, name);
            out.push_back(std::string(name) + ":" + std::to_string(printerEntryFlags(e) & 0xF));
        }
        return out;
    }
    // ResourceGet1() looks in the current file only. With the preferences file made current, the
    // program file's resource of the same id, such as 201, cannot be mistaken for the copy. The
    // name is written only if the resource exists; otherwise the caller's earlier value stays.
    Handle preferencesResource(FourCharCode type, int16_t id, std::string* name = nullptr) {
        const int16_t saved = ResourceCurrentFile();
        ResourceUseFile(prefs);
        Handle r = ResourceGet1(type, id);
        if (r && name) {
            char text[256] = {};
            ResourceGetInfo(r, nullptr, nullptr, text);
            *name = text;
        }
        ResourceUseFile(saved);
        return r;
    }
    // The printer "Lone" of one.ppd (300 dpi) rescanned into the list and committed; the
    // stored list.
    std::vector<uint8_t> storeOnePrinter() {
        writePpd("one.ppd", "Lone", "1.0", 300);
        uint32_t flags = 0;
        EXPECT_TRUE(openPrinterListScope(&flags));
        synchronizePrinterList(found({{5, 1, "one.ppd"}}));
        EXPECT_TRUE(closePrinterListScope(true));
        return storedList();
    }
    // Returns a copy of the bytes, so a list kept for comparison does not change with the
    // resource; empty if there is no stored list.
    std::vector<uint8_t> storedList() {
        Handle r = preferencesResource(kPrinterListType, kPrinterListResourceId);
        if (!r) return {};
        return std::vector<uint8_t>(*r, *r + HandleSize(r));
    }

    ProgramResources resources;
    TempFolder folder;
    int16_t program = -1, prefs = -1;
};

TEST_F(PrinterListTest, AFirstStartBuildsTheListFromTheBuiltInPrinters) {
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    // Without a stored list all three flags are set; a list that exists but is damaged gives the
    // last two only.
    EXPECT_EQ(flags, kPrinterListWasMissing | kPrinterListRebuilt | kPrinterListReplaced);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha:3", "Beta:3"}));
    const uint16_t beta = findPrinterEntryByName("Beta");
    ASSERT_NE(beta, 0);
    EXPECT_EQ(printerEntryResourceId(beta), 201);
    EXPECT_EQ(findPrinterEntryByResource(201), beta);
    int16_t kind = 0;
    ASSERT_TRUE(printerFileInfo(firstPrinterFile(beta), &kind, nullptr, nullptr, nullptr));
    EXPECT_EQ(kind, kBuiltInFolderKind);
    std::string name;
    // Building the list has copied Beta's data into the preferences file, under the id it has in
    // the program file.
    Handle copy = preferencesResource(kPrinterDataResourceType, 201, &name);
    ASSERT_TRUE(copy);
    EXPECT_EQ(name, "Beta");
    EXPECT_EQ(resolutionOf(copy), 222);
    EXPECT_FALSE(setPrinterEntryOffered(beta, false)) << "a built-in printer stays offered";
    EXPECT_TRUE(closePrinterListScope(true));
    ASSERT_FALSE(storedList().empty());

    ASSERT_TRUE(openPrinterListScope(&flags));
    EXPECT_EQ(flags, 0u) << "the stored list is taken";
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha:3", "Beta:3"}));
    closePrinterListScope(false);
}

// Damaged stored lists: bytes of the root changed, and records that each read well but do
// not hold together (a record in two chains, a saved version that is another chain's
// record, entries out of name order).
TEST_F(PrinterListTest, DamagedStoredListsAreRebuilt) {
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    ASSERT_TRUE(closePrinterListScope(true));
    const std::vector<uint8_t> good = storedList();
    using Change = void (*)(PrinterListRoot&, PrinterEntry& alpha, uint16_t betaId, PrinterEntry& beta);
    // Each case gets the root, the entries Alpha and Beta and Beta's id, and spoils one link or
    // value. Swapping the two name ids, for example, leaves each record readable but makes the
    // chain run Beta, Alpha.
    const struct {
        const char* why;
        Change change;
    } cases[] = {
        {"a root mark", [](PrinterListRoot& r, PrinterEntry&, uint16_t, PrinterEntry&) { r.mark1 = 13; }},
        {"the first entry", [](PrinterListRoot& r, PrinterEntry&, uint16_t, PrinterEntry&) { r.firstEntry = 0xEE; }},
        {"the unreadable list", [](PrinterListRoot& r, PrinterEntry&, uint16_t, PrinterEntry&) { r.firstUnreadable = 0x7F; }},
        {"two entries with one file record",
         [](PrinterListRoot&, PrinterEntry& a, uint16_t, PrinterEntry& b) { b.firstFile = a.firstFile; }},
        {"the unreadable list starting in an entry's files",
         [](PrinterListRoot& r, PrinterEntry& a, uint16_t, PrinterEntry&) { r.firstUnreadable = a.firstFile; }},
        {"a saved version that is the next entry",
         [](PrinterListRoot&, PrinterEntry& a, uint16_t bId, PrinterEntry&) { a.savedVersion = bId; }},
        {"a saved version that is a file record",
         [](PrinterListRoot&, PrinterEntry& a, uint16_t, PrinterEntry& b) { a.savedVersion = b.firstFile; }},
        {"names out of order",
         [](PrinterListRoot&, PrinterEntry& a, uint16_t, PrinterEntry& b) {
             const uint16_t name = a.nameText;
             a.nameText = b.nameText;
             b.nameText = name;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The discard at the end of a round does not store the rebuilt list, so the good bytes are
        // put back before the next damage. The handle is dereferenced only after the resize, which
        // may move its block.
        Handle stored = preferencesResource(kPrinterListType, kPrinterListResourceId);
        ASSERT_TRUE(stored);
        HandleSetSize(stored, int32_t(good.size()));
        std::memcpy(*stored, good.data(), good.size());
        PrinterListRoot root;
        PrinterEntry alpha, beta;
        // Record 1 is the root. It leads to Alpha, and Alpha's next to Beta, since the chain is
        // sorted by name.
        ASSERT_TRUE(readPrinterRecord(stored, 1, &root));
        const uint16_t alphaId = root.firstEntry;
        ASSERT_TRUE(readPrinterRecord(stored, alphaId, &alpha));
        const uint16_t betaId = alpha.next;
        ASSERT_TRUE(readPrinterRecord(stored, betaId, &beta));
        c.change(root, alpha, betaId, beta);
        writePrinterRecord(stored, 1, root);
        writePrinterRecord(stored, alphaId, alpha);
        writePrinterRecord(stored, betaId, beta);
        EXPECT_FALSE(printerListValid(stored));
        ResourceSaveChanges(stored);
        ASSERT_TRUE(openPrinterListScope(&flags));
        EXPECT_EQ(flags, kPrinterListRebuilt | kPrinterListReplaced);
        EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha:3", "Beta:3"}));
        closePrinterListScope(false);
    }
}

TEST_F(PrinterListTest, PpdFilesOfOnePrinterAreOrderedByVersionAndKey) {
    writePpd("old.ppd", "Shared", "1.0", 300);
    writePpd("new.ppd", "Shared", "2.0", 600);
    writePpd("same.ppd", "Shared", "2.0", 1200);
    writePpd("alpha.ppd", "Alpha", "9.0", 900);
    std::ofstream(ppdFolder() + "/bad.ppd") << "not a PPD file";
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    EXPECT_EQ(synchronizePrinterList(found({{5, 1, "old.ppd"}, {7, 1, "new.ppd"}, {3, 1, "same.ppd"},
                                            {1, 1, "alpha.ppd"}, {2, 1, "bad.ppd"}})),
              kPrinterListChanged);
    // The flags read 3 for a built-in printer and 2 for Shared, which has PPD files only.
    // alpha.ppd joins Alpha without an entry of its own, and bad.ppd makes none at all.
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha:3", "Beta:3", "Shared:2"}));
    const uint16_t shared = findPrinterEntryByName("Shared");
    std::vector<std::string> files;
    for (uint16_t f = firstPrinterFile(shared); f; f = nextPrinterFile(f)) {
        char name[64];
        printerFilePath(f, false, sizeof name, name);
        files.push_back(name);
    }
    // Version 2.0 comes before 1.0. Of the two files with 2.0, new.ppd with key 7 stands before
    // same.ppd with key 3.
    EXPECT_EQ(files, (std::vector<std::string>{"new.ppd", "same.ppd", "old.ppd"}));
    Handle data = preferencesResource(kPrinterDataResourceType, printerEntryResourceId(shared));
    EXPECT_EQ(resolutionOf(data), 600) << "the first file's printer data";
    // The PPD of a built-in printer joins it behind its built-in file.
    const uint16_t alpha = findPrinterEntryByName("Alpha");
    int16_t kind = 0;
    printerFileInfo(firstPrinterFile(alpha), &kind, nullptr, nullptr, nullptr);
    EXPECT_EQ(kind, kBuiltInFolderKind);
    EXPECT_NE(nextPrinterFile(firstPrinterFile(alpha)), 0);
    // The file that is no PPD file waits in the unreadable list with its code.
    int16_t error = 0;
    ASSERT_TRUE(printerFileInfo(firstUnreadableFile(), nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error, 1);

    // A rescan with nothing new changes nothing.
    EXPECT_EQ(synchronizePrinterList(found({{5, 1, "old.ppd"}, {7, 1, "new.ppd"}, {3, 1, "same.ppd"},
                                            {1, 1, "alpha.ppd"}, {2, 1, "bad.ppd"}})),
              0u);
    // bad.ppd counted as known this time, although no printer came of it, or the second rescan
    // would have reported a change.
    EXPECT_TRUE(closePrinterListScope(true));
}

// Reading new files shows its progress, kept up at least 90 ticks; files already known
// show none.
TEST_F(PrinterListTest, NewFilesAreReadWithTheirProgressShown) {
    writePpd("one.ppd", "One", "1.0", 300);
    writePpd("two.ppd", "Two", "1.0", 600);
    static std::vector<std::string> shown;
    shown.clear();
    static int dialog = 0;
    PpdProgressDialogCalls calls;
    calls.open = [](const std::string& t) -> void* {
        shown.push_back("open " + t);
        return &dialog;
    };
    calls.update = [](void*, int32_t total, int32_t done) {
        shown.push_back(std::to_string(done) + "/" + std::to_string(total));
    };
    calls.close = [](void*) { shown.push_back("close at " + std::to_string(TickCount())); };
    setPpdProgressDialogCalls(calls);
    // With the virtual clock the tick at closing is exact, so 90 can be compared as a number; on
    // the real clock it would depend on the run.
    ClockSetVirtual(true);
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    const FileSearchResult both = found({{5, 1, "one.ppd"}, {6, 1, "two.ppd"}});
    EXPECT_EQ(synchronizePrinterList(both), kPrinterListChanged);
    EXPECT_EQ(shown, (std::vector<std::string>{"open Reading new printer descriptions: ", "1/2", "2/2",
                                               "close at 90"}));
    shown.clear();
    EXPECT_EQ(synchronizePrinterList(both), 0u);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(closePrinterListScope(true));
    // Clock and dialog calls are shared state; left set, they would carry over into later tests.
    ClockSetVirtual(false);
    setPpdProgressDialogCalls({});
}

TEST_F(PrinterListTest, RemovedFilesDeleteTheirEntryAtTheOutermostCommit) {
    writePpd("one.ppd", "Lone", "1.0", 300);
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    synchronizePrinterList(found({{5, 1, "one.ppd"}}));
    // Kept as a number, because the entry that leads to it is gone after the second commit.
    const int16_t resource = printerEntryResourceId(findPrinterEntryByName("Lone"));
    ASSERT_NE(resource, -1);
    ASSERT_TRUE(closePrinterListScope(true));

    ASSERT_TRUE(openPrinterListScope(&flags));
    EXPECT_EQ(synchronizePrinterList(found({})), kPrinterListChanged);
    // 10 is the earlier 2 plus a bit of 8 for the deletion: the entry stays listed until the
    // outermost commit removes it.
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha:3", "Beta:3", "Lone:10"})) << "deleted, not yet gone";
    EXPECT_TRUE(preferencesResource(kPrinterDataResourceType, resource)) << "the committed list still names it";
    ASSERT_TRUE(closePrinterListScope(true));
    EXPECT_FALSE(preferencesResource(kPrinterDataResourceType, resource));
    ASSERT_TRUE(openPrinterListScope(&flags));
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha:3", "Beta:3"}));
    closePrinterListScope(false);
}

TEST_F(PrinterListTest, APrinterTurnedOffKeepsItsResourceWithAnEmptyName) {
    writePpd("one.ppd", "Lone", "1.0", 300);
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    synchronizePrinterList(found({{5, 1, "one.ppd"}}));
    ASSERT_TRUE(closePrinterListScope(true));
    ASSERT_TRUE(openPrinterListScope(&flags));
    const uint16_t lone = findPrinterEntryByName("Lone");
    EXPECT_TRUE(setPrinterEntryOffered(lone, false));
    // Both calls pass 0, which limits the walk to offered printers. Lone would follow Beta by
    // name, so 0 after Beta means it was skipped.
    EXPECT_EQ(firstPrinterEntry(0), findPrinterEntryByName("Alpha"));
    EXPECT_EQ(nextPrinterEntry(findPrinterEntryByName("Beta"), 0), 0) << "not offered";
    const int16_t resource = printerEntryResourceId(lone);
    ASSERT_TRUE(closePrinterListScope(true));
    // Preset to a name the resource does not have, so the empty string found below must have come
    // from the resource itself.
    std::string name = "?";
    Handle data = preferencesResource(kPrinterDataResourceType, resource, &name);
    ASSERT_TRUE(data);
    EXPECT_EQ(name, "");
    EXPECT_EQ(resolutionOf(data), 300);
}

// A printer name longer than a resource name holds: its resource keeps the first 255
// bytes, through turning it off and on again.
TEST_F(PrinterListTest, ALongPrinterNameIsCutForItsResource) {
    // 300 bytes are 45 more than a resource name can hold, yet the list keeps the name whole: the
    // lookup by all 300 succeeds, and only the resource's name is cut.
    const std::string longName(300, 'L');
    writePpd("long.ppd", longName, "1.0", 300);
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    synchronizePrinterList(found({{5, 1, "long.ppd"}}));
    const uint16_t entry = findPrinterEntryByName(longName.c_str());
    ASSERT_NE(entry, 0);
    const int16_t resource = printerEntryResourceId(entry);
    std::string name;
    ASSERT_TRUE(preferencesResource(kPrinterDataResourceType, resource, &name));
    EXPECT_EQ(name, longName.substr(0, 255));
    ASSERT_TRUE(closePrinterListScope(true));
    // The resource id taken before is used in both rounds, so turning the printer off and on only
    // renames the resource and does not make a new one.
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        ASSERT_TRUE(openPrinterListScope(&flags));
        ASSERT_TRUE(setPrinterEntryOffered(findPrinterEntryByName(longName.c_str()), offered));
        ASSERT_TRUE(closePrinterListScope(true));
        name = "?";
        ASSERT_TRUE(preferencesResource(kPrinterDataResourceType, resource, &name));
        EXPECT_EQ(name, offered ? longName.substr(0, 255) : "");
    }
}

// A printer turned off in a scope shares its resource with its saved version until the
// commit: new printer data then goes to a resource of its own, so a discard keeps the old.
TEST_F(PrinterListTest, ATurnedOffPrinterUpdatedAndDiscardedKeepsItsStoredData) {
    const std::vector<uint8_t> stored = storeOnePrinter();
    uint32_t flags = 0;

    ASSERT_TRUE(openPrinterListScope(&flags));
    const uint16_t lone = findPrinterEntryByName("Lone");
    const int16_t resource = printerEntryResourceId(lone);
    // From here the entry has a saved version, and both name the same resource. The update below
    // therefore may not overwrite that resource: it still belongs to the version a discard brings
    // back.
    ASSERT_TRUE(setPrinterEntryOffered(lone, false));
    writePpd("two.ppd", "Lone", "2.0", 600);
    EXPECT_EQ(synchronizePrinterList(found({{5, 1, "one.ppd"}, {6, 1, "two.ppd"}})), kPrinterListChanged);
    const int16_t updated = printerEntryResourceId(lone);
    EXPECT_NE(updated, resource);
    EXPECT_EQ(resolutionOf(preferencesResource(kPrinterDataResourceType, updated)), 600);
    EXPECT_EQ(resolutionOf(preferencesResource(kPrinterDataResourceType, resource)), 300);
    // The printer's only file goes too: the stored resource stays for the saved version.
    EXPECT_EQ(synchronizePrinterList(found({})), kPrinterListChanged);
    EXPECT_TRUE(preferencesResource(kPrinterDataResourceType, resource));
    EXPECT_TRUE(closePrinterListScope(false));
    // No commit took place, so the stored list is unchanged byte for byte and still leads to the
    // resource with 300.
    EXPECT_EQ(storedList(), stored);
    EXPECT_EQ(resolutionOf(preferencesResource(kPrinterDataResourceType, resource)), 300);
}

TEST_F(PrinterListTest, NestedScopesCommitIntoTheirParentOrAreDiscarded) {
    const std::vector<uint8_t> stored = storeOnePrinter();
    uint32_t flags = 0;

    ASSERT_TRUE(openPrinterListScope(&flags));
    ASSERT_TRUE(openPrinterListScope(&flags));
    EXPECT_EQ(printerListScopeDepth(), 2);
    setPrinterEntryOffered(findPrinterEntryByName("Lone"), false);
    // With false the result tells whether the discarded scope held changes, not whether closing
    // worked.
    EXPECT_TRUE(closePrinterListScope(false)) << "it was changed";
    EXPECT_EQ(printerEntryFlags(findPrinterEntryByName("Lone")) & kPrinterOffered, kPrinterOffered);

    // A second nested scope, this time committed: its changes must show up in the parent while the
    // stored list stays as it was.
    ASSERT_TRUE(openPrinterListScope(&flags));
    setPrinterEntryOffered(findPrinterEntryByName("Lone"), false);
    writePpd("two.ppd", "Second", "1.0", 600);
    synchronizePrinterList(found({{5, 1, "one.ppd"}, {6, 1, "two.ppd"}}));
    const int16_t secondResource = printerEntryResourceId(findPrinterEntryByName("Second"));
    EXPECT_TRUE(closePrinterListScope(true));
    EXPECT_EQ(printerEntryFlags(findPrinterEntryByName("Lone")) & kPrinterOffered, 0u);
    EXPECT_NE(findPrinterEntryByName("Second"), 0);
    EXPECT_EQ(storedList(), stored) << "only the outermost commit writes the file";
    // Scopes nest 16 deep at most; a refused one leaves the stack as it was.
    while (printerListScopeDepth() < kPrinterListScopesMax) ASSERT_TRUE(openPrinterListScope(&flags));
    // At depth 16 a further open returns false and pushes nothing, so such a call must not be
    // paired with a close.
    EXPECT_FALSE(openPrinterListScope(&flags));
    EXPECT_EQ(printerListScopeDepth(), kPrinterListScopesMax);
    while (printerListScopeDepth() > 1) closePrinterListScope(false);
    // Discarding the outermost scope drops the resource its nested scope made.
    EXPECT_TRUE(closePrinterListScope(false));
    // Printer data goes into the preferences file as soon as a rescan makes it, even in a nested
    // scope. The discard of the outermost scope has to delete it again, or it would remain with no
    // list naming it.
    EXPECT_FALSE(preferencesResource(kPrinterDataResourceType, secondResource));
    EXPECT_EQ(storedList(), stored);
}

// A rescan searches the list's own second PPD folder; its files keep folder kind 2.
TEST_F(PrinterListTest, ARescanReadsTheListsSecondFolder) {
    writePpd("second.ppd", "Second", "1.0", 600);
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    // The folder is kept with the list, so it is set inside the scope and before the rescan that
    // searches it.
    setSecondPpdFolder(ppdFolder());
    EXPECT_EQ(secondPpdFolder(), ppdFolder());
    EXPECT_EQ(rescanPrinterDescriptions() & kPrinterListChanged, kPrinterListChanged);
    const uint16_t second = findPrinterEntryByName("Second");
    ASSERT_NE(second, 0);
    int16_t kind = 0;
    ASSERT_TRUE(printerFileInfo(firstPrinterFile(second), &kind, nullptr, nullptr, nullptr));
    EXPECT_EQ(kind, 2);
    char path[512];
    // With true the path includes the folder; with false, as in the test of the file order, it is
    // the bare file name.
    ASSERT_TRUE(printerFilePath(firstPrinterFile(second), true, sizeof path, path));
    EXPECT_EQ(std::string(path), ppdFolder() + "/second.ppd");
    EXPECT_EQ(resolutionOf(preferencesResource(kPrinterDataResourceType, printerEntryResourceId(second))), 600);
    closePrinterListScope(false);
}

TEST_F(PrinterListTest, ModulesReadTheListWithoutChangingIt) {
    uint32_t flags = 0;
    ASSERT_TRUE(openPrinterListScope(&flags));
    ASSERT_TRUE(closePrinterListScope(true));
    const std::vector<uint8_t> stored = storedList();
    uint8_t opened = 0;
    // No scope is open here, so the call opens one and reports 1 in opened. That value has to go
    // back to closePrinterForModules(), which closes a scope only if the module's call opened it.
    const uint16_t first = firstPrinterForModules(&opened);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(first, findPrinterEntryByName("Alpha"));
    // This change is made in the module's own scope and is lost with it: the stored bytes below
    // are the same as before.
    setPrinterEntryFlags(first, 0);
    closePrinterForModules(opened);
    EXPECT_EQ(printerListScopeDepth(), 0);
    EXPECT_EQ(storedList(), stored);

    // Inside an open scope the module's calls neither open nor close one.
    ASSERT_TRUE(openPrinterListScope(&flags));
    EXPECT_NE(firstPrinterForModules(&opened), 0);
    EXPECT_EQ(opened, 0);
    closePrinterForModules(opened);
    EXPECT_EQ(printerListScopeDepth(), 1);
    // Slot 2478 walks the description table's names, cut to the buffer.
    clearDescriptionTable(printerDescriptions());
    for (const char* n : {"Alpha Description", "Beta Description"}) {
        PrinterDescriptionRecord r{};
        std::snprintf(r.displayName, sizeof r.displayName, "%s", n);
        ASSERT_EQ(insertDescriptionRecord(r, printerDescriptions()), 0);
    }
    char name[8] = "x";
    std::vector<std::string> names;
    // The index returned by one call is the argument of the next; 0 starts the walk and also ends
    // it. A buffer of 8 holds 7 characters and the zero, so the first name comes out as "Alpha D".
    for (int16_t i = 0; (i = nextPrinterDescriptionName(i, sizeof name, name)) != 0;) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha D", "Beta De"}));
    clearDescriptionTable(printerDescriptions());
    // An index below zero or past the end gives 0, the same answer as the end of the walk, and the
    // buffer ends up empty.
    EXPECT_EQ(nextPrinterDescriptionName(-1, sizeof name, name), 0);
    EXPECT_EQ(nextPrinterDescriptionName(30000, sizeof name, name), 0);
    EXPECT_STREQ(name, "");
}

}  // namespace
