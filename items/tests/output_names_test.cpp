// Output names: records read only within their bounds, compared, upgraded from kinds 1
// and 2, stored in either byte order, names kept unique after a paste, folder-name uses
// counted, and names that would leave their folder refused by the entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/document_pages.h"
#include "items/document_items.h"
#include "items/tests/one_open_document.h"
#include "items/spread_item.h"
#include "modules/hook_bus.h"
#include "items/item_object.h"
#include "items/module_formats.h"
#include "items/output_names.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "toolbox/resources.h"
#include "items/item_registry.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/text_string.h"
namespace {

// Builds names of the current kind with a built-in format choice. Nothing is cut or checked here;
// limits apply when makeOutputNameRecord turns the result into a record, so tests can pass texts
// that are too long and change header bits first.
OutputNames names(std::string file, std::string description, std::string folder, uint32_t module = 0) {
    OutputNames n;
    n.header.recordKind = kOutputNameKind;
    n.header.choiceWord = kFormatChoiceBuiltIn;
    n.header.moduleId = module;
    n.fileName = std::move(file);
    n.description = std::move(description);
    n.folder = std::move(folder);
    return n;
}

// Leaves the record with the caller, who still has to dispose it. A failed read is noted by EXPECT
// and the test goes on, because ASSERT cannot be used in a function that returns a value.
OutputNames read(Handle record) {
    OutputNames n;
    EXPECT_TRUE(readOutputNames(record, &n));
    return n;
}

// A record of an older kind: the 8-byte header, then zeros with strings at offsets.
Handle oldRecord(uint16_t kind, int32_t size, std::vector<std::pair<int32_t, std::string>> strings) {
    // The cleared block supplies the terminating zeros, as the strings are copied without theirs.
    // A string that fills its whole field therefore runs straight into the next one, which the
    // upgrade test relies on.
    Handle h = HandleNewClear(size);
    std::memcpy(*h, &kind, 2);
    const uint16_t choice = kFormatChoiceModule;
    const uint32_t module = 0x41424300;
    std::memcpy(*h + 2, &choice, 2);
    std::memcpy(*h + 4, &module, 4);
    for (const auto& [offset, text] : strings) std::memcpy(*h + offset, text.data(), text.size());
    return h;
}

// The limits are 27 characters for the file name, 63 for the description and 31 for the folder.
// The inputs of 30, 70 and 40 characters each pass one of them.
TEST(OutputNames, RecordsAreReadWithinTheirBoundsAndCutToTheirLimits) {
    Handle r = makeOutputNameRecord(names(std::string(30, 'f'), std::string(70, 'd'), std::string(40, 'o')));
    ASSERT_TRUE(r);
    const OutputNames n = read(r);
    EXPECT_EQ(n.fileName, std::string(27, 'f'));
    EXPECT_EQ(n.description, std::string(63, 'd'));
    EXPECT_EQ(n.folder, std::string(31, 'o'));
    EXPECT_EQ(HandleSize(r), outputNameRecordSize(n.fileName, n.description, n.folder));
    EXPECT_STREQ(outputNameSecond(r), n.description.c_str());
    EXPECT_STREQ(outputNameThird(r), n.folder.c_str());

    // Index 1 is the description. Shortening it from 63 characters to 3 moves the folder down and
    // shrinks the same handle by 60 bytes, so pointers from outputNameSecond or outputNameThird
    // must not be kept across this call.
    ASSERT_TRUE(setOutputNameString(r, "new", 1));
    EXPECT_EQ(read(r).description, "new");
    EXPECT_EQ(read(r).folder, n.folder) << "the other strings stay";
    EXPECT_EQ(HandleSize(r), outputNameRecordSize(n.fileName, "new", n.folder));
    EXPECT_FALSE(setOutputNameString(r, "x", 3));

    // The last string loses its terminating zero: the record is refused, never overrun.
    HandleSetSize(r, HandleSize(r) - 1);
    OutputNames damaged;
    EXPECT_FALSE(readOutputNames(r, &damaged));
    // The description itself is still intact, yet it is not handed out: a record is checked as a
    // whole before a pointer to any one string is given.
    EXPECT_EQ(outputNameSecond(r), nullptr);
    EXPECT_FALSE(setOutputNameString(r, "x", 0));
    HandleDispose(r);
    EXPECT_FALSE(readOutputNames(Handle(), &damaged));
}

TEST(OutputNames, RecordsCompareByWhatTheUserSees) {
    Handle a = makeOutputNameRecord(names("Cover", "Front Page", "Pics"));
    struct Case { OutputNames b; bool equal; const char* why; };
    OutputNames suffix = names("Cover", "Front Page", "Pics");
    std::memcpy(suffix.header.suffix, "tif", 4);
    OutputNames folderEdited = names("Cover", "Front Page", "Pics");
    // The bit is added with an or, so the format choice in the same word stays equal and the case
    // tests this bit alone.
    folderEdited.header.choiceWord |= kChoiceFolderEdited;
    OutputNames nameEdited = names("Cover", "Front Page", "Pics");
    nameEdited.header.choiceWord |= kChoiceFileNameEdited;
    const Case cases[] = {
        {suffix, true, "the suffix does not count"},
        {folderEdited, true, "nor the folder-edited bit"},
        {names("COVER", "Front Page", "pics"), true, "file and folder names ignore case"},
        {names("Cover", "front page", "Pics"), false, "the description's case counts"},
        {nameEdited, false, "the file-name-edited bit counts"},
        {names("Cover", "Front Page", "Pics", 7), false, "another module"},
    };
    // Record a stays the left side throughout; each b is made, compared and disposed within its
    // own turn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle b = makeOutputNameRecord(c.b);
        EXPECT_EQ(outputNameRecordsEqual(a, b), c.equal);
        HandleDispose(b);
    }
    HandleDispose(a);
}

TEST(OutputNames, OlderKindsAreUpgradedToKindThree) {
    ItemObject item(kItemPictureBox, -1);
    // The id matters for the long names: its two digits leave 27 - 2 = 25 characters of the
    // original.
    item.itemId = 12;
    struct Case { Handle record; std::string file, description, folder; const char* why; };
    // The offsets follow from fixed fields after the 8-byte header. Kind 1 is 8 + 32 + 64 = 104
    // bytes or 8 + 256 + 64 = 328, with the description at 40 or 264. Kind 2 is the longer form
    // with 32 bytes more for a folder at 328, which makes 360. The size is what tells the two
    // forms of kind 1 apart.
    const Case cases[] = {
        {oldRecord(1, 104, {{8, "Short"}, {40, "Described"}}), "Short", "Described", "", "kind 1 of 104 bytes"},
        {oldRecord(1, 328, {{8, std::string(40, 'n')}, {264, "Long form"}}), std::string(25, 'n') + "12", "Long form",
         "", "kind 1 of 328 bytes: a long name ends in the id"},
        {oldRecord(2, 360, {{8, "Two"}, {264, "Second"}, {328, "Folder"}}), "Two", "Second", "Folder", "kind 2"},
        {makeOutputNameRecord(names("Three", "Third", "Dir")), "Three", "Third", "Dir", "kind 3 as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle up = upgradeOutputNameRecord(&item, c.record);
        ASSERT_TRUE(up);
        const OutputNames n = read(up);
        EXPECT_EQ(n.header.recordKind, kOutputNameKind);
        EXPECT_EQ(n.fileName, c.file);
        EXPECT_EQ(n.description, c.description);
        EXPECT_EQ(n.folder, c.folder);
        // The upgraded record is a separate handle even when the input was already kind 3, so both
        // are disposed.
        HandleDispose(up);
        HandleDispose(c.record);
    }
    // A kind-1 string that fills its field to the next one ends there, not past it.
    Handle full = oldRecord(1, 104, {{8, std::string(32, 'x')}, {40, std::string(64, 'y')}});
    Handle up = upgradeOutputNameRecord(&item, full);
    // The field holds 64 characters without a zero, and the limit of 63 cuts one. The name's 32
    // characters are cut to 25 and followed by the id.
    EXPECT_EQ(read(up).description, std::string(63, 'y'));
    EXPECT_EQ(read(up).fileName, std::string(25, 'x') + "12");
    HandleDispose(up);
    HandleDispose(full);
    // In turn: a kind 1 size that is neither 104 nor 328, an unknown kind, and a kind 3 record
    // that ends after 8 bytes. Each gives a null handle, so there is nothing to dispose but the
    // input.
    for (Handle bad : {oldRecord(1, 200, {}), oldRecord(9, 104, {}), oldRecord(3, 8, {})}) {
        EXPECT_FALSE(upgradeOutputNameRecord(&item, bad)) << "a kind or size that cannot be read";
        HandleDispose(bad);
    }
}

TEST(OutputNames, BlocksOfTheOtherByteOrderAreConvertedWhenRead) {
    ItemObject item(kItemTextBox, -1);
    Handle r = makeOutputNameRecord(names("Swapped", "Text", "Out", 0x41424344));
    ASSERT_EQ(storeOutputName(&item, r), noErr);
    // A reference into the item's own data, so the byte swaps below change what loadOutputName
    // reads.
    std::vector<uint8_t>& block = item.moduleData[kOutputNameCode];
    ASSERT_EQ(block[0], kOutputNameHostMarker);
    // The stored block, in both orders, seeds the names' fuzz target (first byte 0).
    auto seed = [&](const char* name) {
        std::vector<uint8_t> input{0};
        input.insert(input.end(), block.begin(), block.end());
        EXPECT_TRUE(writeSeedIfAsked("items/fuzz/seeds", "output_names_fuzz", name, input));
    };
    seed("host");
    // The block as the other byte order writes it.
    block[0] = 1;
    // The block has a 4-byte prefix whose first byte tells the byte order, then the record. Its
    // numbers are the kind in bytes 4 and 5, the choice word in 6 and 7 and the module id in 8 to
    // 11. The strings after them are single bytes and need no swap.
    std::swap(block[4], block[5]);
    std::swap(block[6], block[7]);
    // Swapping the outer pair and then the inner pair reverses the four bytes of the module id. On
    // a little-endian host 0x41424344 is stored as 44 43 42 41 and becomes 41 42 43 44.
    std::swap(block[8], block[11]);
    std::swap(block[9], block[10]);
    seed("other-order");
    Handle loaded = loadOutputName(&item);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(outputNameRecordsEqual(loaded, r));
    EXPECT_EQ(read(loaded).header.moduleId, 0x41424344u);
    HandleDispose(loaded);
    HandleDispose(r);

    // Three bytes are less than the prefix alone, so the converter has to look at the size before
    // it looks at any field.
    uint8_t tiny[3] = {1, 0, 3};
    EXPECT_EQ(convertOutputNameBlock(3, tiny), paramErr);
    // Marked as the other byte order, but only two bytes follow the prefix: enough for a kind and
    // for nothing after it.
    item.moduleData[kOutputNameCode] = {1, 0, 0, 0, 3, 0};
    EXPECT_FALSE(loadOutputName(&item)) << "a block too short for its record";
}

TEST(OutputNames, SuffixesAndIdsKeepNamesWithinTwentySevenCharacters) {
    struct Case { std::string name; int32_t id; std::string want; const char* why; };
    const std::string n27(27, 'a');
    // An id is put in by cutting the name to 27 minus its digits. For 345 that is 24, so thirty
    // b's become 24 and the id. The second case already has 27 characters and ends in 12; cutting
    // it to 25 and adding 12 gives the same name again.
    const Case cases[] = {
        {"Picture", 12, "Picture12", "a short name"},
        {std::string(25, 'a') + "12", 12, std::string(25, 'a') + "12", "a full name ending in the id keeps it once"},
        {n27, 12, std::string(25, 'a') + "12", "a full name is cut before the id"},
        {std::string(30, 'b'), 345, std::string(24, 'b') + "345", "a long name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string name = c.name;
        appendItemIdToName(name, c.id);
        EXPECT_EQ(name, c.want);
        EXPECT_LE(name.size(), kOutputFileNameLimit);
    }
    // A suffix is fitted the same way: 26 + 4 is over the limit, so the name is cut to 27 - 4 = 23
    // characters.
    std::string name = std::string(26, 'c');
    appendNameSuffix(name, ".tif");
    EXPECT_EQ(name, std::string(23, 'c') + ".tif");
}

TEST(OutputNames, NamesThatWouldLeaveTheirFolderAreRefused) {
    struct Case { const char* name; bool safe; };
    const Case cases[] = {
        {"Cover", true}, {"cover.tif", true}, {"a/b", false}, {"a\\b", false}, {"..", false},
        {"up..", false}, {"c:", false}, {"", false}, {"tab\there", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeOutputName(c.name), c.safe) << c.name;
    // The check refuses 28 characters outright, while setOutputFileName below accepts 40 and cuts
    // them. Length is a reason for refusal in the check but not in the setter.
    EXPECT_FALSE(isSafeOutputName(std::string(28, 'x')));

    DocumentItems items(nullptr, nullptr, 0);
    ItemObject box(kItemTextBox, 0);
    // The item has to be registered for the entries to accept it, and unregistered before the test
    // ends, because box is destroyed before items and the registry would be left with a pointer to
    // it.
    items.registerItem(&box);
    char out[64];
    EXPECT_EQ(setOutputFileName(&box, "Plain"), 0);
    EXPECT_EQ(getOutputFileName(&box, out), 0);
    EXPECT_STREQ(out, "Plain");
    EXPECT_EQ(setOutputFileName(&box, "../../etc/passwd"), apiStatusNoOutput);
    EXPECT_EQ(setOutputFileName(&box, "sub/name"), apiStatusNoOutput);
    EXPECT_EQ(getOutputFileName(&box, out), 0);
    EXPECT_STREQ(out, "Plain") << "a refused name changes nothing";
    EXPECT_EQ(setOutputFileName(&box, std::string(40, 'L').c_str()), 0);
    EXPECT_EQ(getOutputFileName(&box, out), 0);
    EXPECT_EQ(std::strlen(out), kOutputFileNameLimit) << "a long name is cut to its field";

    struct Null { int32_t result; const char* why; };
    // The calls run while the array is built, in the order written, so the loop only compares
    // results. They are all refused, and the name stored above stays.
    const Null nulls[] = {
        {getOutputFileName(nullptr, out), "no item"},
        {getOutputFileName(&box, nullptr), "no buffer"},
        {setOutputFileName(&box, nullptr), "no name"},
        {setOutputDescription(nullptr, "d"), "no item"},
        {getOutputDescription(&box, nullptr), "no buffer"},
    };
    for (const Null& n : nulls) EXPECT_EQ(n.result, apiStatusNoOutput) << n.why;

    EXPECT_EQ(setOutputDescription(&box, std::string(70, 'd').c_str()), 0);
    EXPECT_EQ(getOutputDescription(&box, out), 0);
    EXPECT_EQ(std::string(out), std::string(63, 'd'));
    Handle stored = loadOutputName(&box);
    // Each setter marks its own text as edited in the choice word. Masking keeps the format
    // choice, which this test does not set, out of the comparison.
    EXPECT_EQ(read(stored).header.choiceWord & (kChoiceDescriptionBits | kChoiceFileNameEdited),
              kChoiceDescriptionEdited | kChoiceFileNameEdited);
    HandleDispose(stored);
    items.unregisterItem(&box);
}

TEST(OutputNames, APastedNameIsMadeUniqueInItsDocument) {
    DocumentItems items(nullptr, nullptr, 0);
    ItemObject first(kItemPictureBox, 0), pasted(kItemPictureBox, 0), elsewhere(kItemPictureBox, 0),
        quiet(kItemPictureBox, 0);
    for (ItemObject* item : {&first, &pasted, &elsewhere, &quiet}) items.registerItem(item);
    // Storing copies the record into the item's data, so the handle is still the test's to
    // dispose. ASSERT works here because the lambda returns nothing.
    auto give = [](ItemObject& item, OutputNames n) {
        Handle r = makeOutputNameRecord(n);
        ASSERT_EQ(storeOutputName(&item, r), noErr);
        HandleDispose(r);
    };
    give(first, names("Cover", "", "Pics", 5));
    give(elsewhere, names("Back", "", "Other", 5));
    give(pasted, names("COVER", "", "pics", 5));

    // A clash needs the same module, the same folder and the same file name, with case ignored in
    // both texts. The calls below change one part at a time.
    EXPECT_TRUE(outputNameClashes(&pasted, "cover", 5, "PICS"));
    EXPECT_FALSE(outputNameClashes(&pasted, "Cover", 6, "Pics")) << "another module";
    EXPECT_FALSE(outputNameClashes(&pasted, "Back", 5, "Pics")) << "another folder";
    EXPECT_FALSE(outputNameClashes(&elsewhere, "Back", 5, "Other")) << "the item itself does not count";

    // The pasted name COVER meets Cover of the first item, in the same module and folder, so the
    // pasted item's id is added. The spelling of the pasted name is kept.
    ASSERT_EQ(makePastedOutputNameUnique(&pasted), 0);
    Handle r = loadOutputName(&pasted);
    const std::string unique = read(r).fileName;
    HandleDispose(r);
    EXPECT_EQ(unique, "COVER" + std::to_string(pasted.itemId));
    EXPECT_FALSE(outputNameClashes(&pasted, unique, 5, "pics"));

    // The id suffix is taken too: numbers follow.
    give(quiet, names(unique, "", "Pics", 5));
    // Cover is taken by the first item, and Cover with the id differs only in case from the name
    // just given to quiet. The search therefore goes on to a counter, which starts at 2.
    give(pasted, names("Cover", "", "Pics", 5));
    ASSERT_EQ(makePastedOutputNameUnique(&pasted), 0);
    r = loadOutputName(&pasted);
    EXPECT_EQ(read(r).fileName, "Cover" + std::to_string(pasted.itemId) + "_2");
    HandleDispose(r);

    // A pasted name with a path in it does not survive.
    give(pasted, names("../x", "", "a/b", 5));
    // Both parts are handled here: the file name is changed into one that passes the check, and
    // the folder, which holds a path, is dropped.
    ASSERT_EQ(makePastedOutputNameUnique(&pasted), 0);
    r = loadOutputName(&pasted);
    const OutputNames cleaned = read(r);
    EXPECT_TRUE(isSafeOutputName(cleaned.fileName));
    EXPECT_EQ(cleaned.folder, "");
    HandleDispose(r);
    for (ItemObject* item : {&first, &pasted, &elsewhere, &quiet}) items.unregisterItem(item);
}

TEST(OutputNames, FolderNameUsesFollowRenames) {
    // The list is shared by the whole program, so the test starts from an empty one and empties it
    // again at the end.
    usedFolderNames().clear();
    // The first argument is the folder that gains a use and the second the one that loses it. An
    // empty name stands for no folder and is not counted.
    renameUsedFolderName("Pics", "");
    renameUsedFolderName("Pics", "");
    renameUsedFolderName("Art", "");
    ASSERT_EQ(usedFolderNames().size(), 2u);
    EXPECT_EQ(usedFolderNames()[0].useCount, 2);
    renameUsedFolderName("Web", "Art");
    ASSERT_EQ(usedFolderNames().size(), 2u) << "the last use of Art goes, Web comes with one";
    EXPECT_EQ(usedFolderNames()[1].name, "Web");
    // Both names are the same folder when case is ignored, so the gain and the loss cancel out and
    // the count stays at 2.
    renameUsedFolderName("pics", "Pics");
    EXPECT_EQ(usedFolderNames()[0].useCount, 2) << "a change of case only";

    // Storing a record in the followed document moves its folder's use.
    setUsedFolderDocument(0);
    // Its document index is the one being followed, so each store adjusts the counts. The first
    // store adds a use of Web, 1 to 2; the second replaces that folder, so Web falls back to 1 and
    // Pics rises from 2 to 3.
    ItemObject item(kItemTextBox, 0);
    Handle r = makeOutputNameRecord(names("N", "", "Web"));
    storeOutputName(&item, r);
    EXPECT_EQ(usedFolderNames()[1].useCount, 2);
    HandleDispose(r);
    r = makeOutputNameRecord(names("N", "", "Pics"));
    storeOutputName(&item, r);
    HandleDispose(r);
    EXPECT_EQ(usedFolderNames()[0].useCount, 3);
    EXPECT_EQ(usedFolderNames()[1].useCount, 1);
    // Following has to be switched off again, or later tests that store names for document 0 would
    // change the shared counts.
    setUsedFolderDocument(kNoFolderDocument);
    usedFolderNames().clear();
}

TEST(OutputNames, PlainNamesAreReadWithinTheirBlock) {
    ItemObject item(kItemPictureBox, -1);
    char out[kPlainNameRoom];
    EXPECT_EQ(itemPlainName(&item, out), 1) << "no block";
    // A plain-name block is a 4-byte length in host order and then the text, with no terminating
    // zero. The length is a separate argument so that it can disagree with the text.
    auto block = [](uint32_t length, std::string text) {
        std::vector<uint8_t> b(4 + text.size());
        std::memcpy(b.data(), &length, 4);
        std::memcpy(b.data() + 4, text.data(), text.size());
        return b;
    };
    item.moduleData[kPlainNameCode] = block(5, "Cover");
    {
        // The first byte is 1 for a plain-name block, where the output-name blocks above put 0
        // before theirs.
        std::vector<uint8_t> input{1};
        input.insert(input.end(), item.moduleData[kPlainNameCode].begin(), item.moduleData[kPlainNameCode].end());
        EXPECT_TRUE(writeSeedIfAsked("items/fuzz/seeds", "output_names_fuzz", "plain-name", input));
    }
    EXPECT_EQ(itemPlainName(&item, out), 0);
    EXPECT_STREQ(out, "Cover");
    // Only five bytes follow the length word. Trusting the stated length would read far beyond the
    // block, so the result is 1, as when there is no block.
    item.moduleData[kPlainNameCode] = block(0x7FFFFFF0, "Cover");
    EXPECT_EQ(itemPlainName(&item, out), 1) << "a length past the block is not believed";
    item.moduleData[kPlainNameCode] = block(300, std::string(300, 'p'));
    EXPECT_EQ(itemPlainName(&item, out), 0);
    EXPECT_EQ(std::strlen(out), kPlainNameRoom - 1) << "cut to the caller's room";
    item.moduleData[kPlainNameCode] = {1, 2};
    EXPECT_EQ(itemPlainName(&item, out), 1) << "too short for its length word";
}

TEST(OutputNames, TheNamesOfSeveralItemsMergeIntoOneRecord) {
    ItemObject a(kItemTextBox, -1), b(kItemTextBox, -1), c(kItemTextBox, -1);
    auto give = [](ItemObject& item, OutputNames n) {
        Handle r = makeOutputNameRecord(n);
        storeOutputName(&item, r);
        HandleDispose(r);
    };
    give(a, names("Same", "Words", "Dir", 4));
    give(b, names("SAME", "words", "dir", 4));
    give(c, names("Other", "Words", "Dir", 9));
    {
        // Where the items agree, the merged text takes the first item's spelling: Same, not SAME.
        // Where they do not, it is left empty. File and folder names ignore case here, but
        // descriptions do not, so Words and words count as different.
        ItemOutputNameSet set({&a, &b});
        ASSERT_TRUE(set.merge());
        // The merged record is read without being disposed, unlike the handles that loadOutputName
        // returns.
        const OutputNames m = read(set.merged());
        EXPECT_EQ(m.fileName, "Same") << "names that differ in case only agree";
        EXPECT_EQ(m.folder, "Dir");
        EXPECT_EQ(m.description, "") << "descriptions differ in case";
        EXPECT_FALSE(set.sameDescription);
        EXPECT_TRUE(set.sameFormat);
    }
    ItemOutputNameSet set({&a, &b, &c});
    ASSERT_TRUE(set.merge());
    const OutputNames m = read(set.merged());
    EXPECT_EQ(m.fileName, "");
    // The third item uses module 9 and the others module 4, so no single format describes them and
    // the choice becomes the mixed one.
    EXPECT_EQ(m.header.choiceWord & kChoiceFormatMask, kFormatChoiceMixed);
    EXPECT_FALSE(set.sameFormat);
    // With no items there is nothing to merge, and the result is false.
    EXPECT_FALSE(ItemOutputNameSet({}).merge());
}

TEST(OutputNames, OutputInformationForModules) {
    ItemObject box(kItemTextBox, -1);
    box.itemId = 4;
    // The starting value 9 differs from the expected 1, so the checks below prove that both
    // outputs were written.
    uint8_t a = 9, b = 9;
    char file[32], suffix[4], description[64];
    int32_t code = 0, module = -1;
    EXPECT_EQ(getItemOutputInfo(nullptr, &a, &b, file, &code, suffix, description, &module), apiStatusNoOutput);
    ItemObject spread(kItemSpread, -1);
    EXPECT_EQ(getItemOutputInfo(&spread, &a, &b, file, &code, suffix, description, &module), apiStatusRefused);
    ASSERT_EQ(getItemOutputInfo(&box, &a, &b, file, &code, suffix, description, &module), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // The item has no stored names, so the answer is the default built for it. Asking for
    // information does not need a record to exist.
    EXPECT_EQ(std::string(file), defaultOutputFileName(&box));
    EXPECT_EQ(getItemOutputInfo(&box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0)
        << "every out may be null";

    ItemOutputInfoBlock block{};
    // The block states its own size, and a size that does not fit is refused before the item is
    // looked at.
    block.size = 35;
    EXPECT_EQ(getItemOutputInfoBlock(&block), paramErr);
    EXPECT_EQ(getItemOutputInfoBlock(nullptr), paramErr);

    // The target comes first and the source second. The source has no stored name, so its default
    // is what gets copied, and the target then holds the name made for the other item.
    ItemObject copy(kItemTextBox, -1);
    EXPECT_EQ(copyOutputFileName(&copy, &box), 0);
    EXPECT_EQ(getOutputFileName(&copy, file), 0);
    EXPECT_EQ(std::string(file), defaultOutputFileName(&box));
}

// The String forms hand out new Strings that the caller deletes.
std::string takeString(StringRef ref) {
    // The String is deleted here, so each reference may be passed once. A reference to nothing
    // gives a text of its own, which keeps a missing String apart from an empty one in a failed
    // comparison.
    const String* text = String::fromRef(ref);
    if (!text) return "<none>";
    std::string out = text->str();
    delete text;
    return out;
}

TEST(OutputNames, OutputInformationAsStrings) {
    ItemObject box(kItemTextBox, -1);
    box.itemId = 4;
    uint8_t a = 9, b = 9;
    int32_t code = 0, module = -1;
    // They start at zero so that the check after the refusal can tell that no String was handed
    // out and none has to be deleted.
    StringRef file = 0, suffix = 0, description = 0;
    EXPECT_EQ(getItemOutputInfoStrings(nullptr, &a, &b, &file, &code, &suffix, &description, &module), kApiNoObject);
    EXPECT_EQ(lastErrorCode(), kApiNoObject);
    ItemObject spread(kItemSpread, -1);
    EXPECT_EQ(getItemOutputInfoStrings(&spread, &a, &b, &file, &code, &suffix, &description, &module),
              apiStatusRefused);
    EXPECT_EQ(lastErrorCode(), apiStatusRefused) << "the result stays in the error word";
    EXPECT_EQ(file, 0u) << "nothing is handed out for a refusal";
    ASSERT_EQ(getItemOutputInfoStrings(&box, &a, &b, &file, &code, &suffix, &description, &module), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(takeString(file), defaultOutputFileName(&box));
    // Called for its delete alone; the texts are not checked, but the test owns both Strings.
    takeString(suffix);
    takeString(description);
    EXPECT_EQ(getItemOutputInfoStrings(&box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    ASSERT_EQ(setOutputFileName(&box, "Cover"), 0);
    StringRef name = 0;
    EXPECT_EQ(getOutputFileNameString(&box, &name), 0);
    EXPECT_EQ(takeString(name), "Cover");
    // The test keeps this String and the setter reads it by reference, while the name that comes
    // back is a new String which takeString deletes.
    const String renamed("Back");
    EXPECT_EQ(setOutputFileNameFromString(&box, renamed.ref()), 0);
    EXPECT_EQ(getOutputFileNameString(&box, &name), 0);
    EXPECT_EQ(takeString(name), "Back");
    const String escaping("../Back");
    EXPECT_NE(setOutputFileNameFromString(&box, escaping.ref()), 0) << "the same checks as a C string";
    EXPECT_EQ(setOutputFileNameFromString(&box, 0), apiStatusNoOutput);
    EXPECT_EQ(getOutputFileNameString(&box, nullptr), apiStatusNoOutput);
    EXPECT_EQ(getOutputDescriptionString(&box, nullptr), apiStatusNoOutput);
    EXPECT_EQ(suffixOfModuleString(5, nullptr), apiStatusNoOutput);

    StringRef plain = 0;
    // No block gives 1 and leaves the reference at zero, so there is no String to delete in this
    // case.
    EXPECT_EQ(itemPlainNameAsString(&box, &plain), 1);
    EXPECT_EQ(plain, 0u);
    std::vector<uint8_t> block(4 + 5);
    const uint32_t length = 5;
    std::memcpy(block.data(), &length, 4);
    std::memcpy(block.data() + 4, "Cover", 5);
    box.moduleData[kPlainNameCode] = block;
    EXPECT_EQ(itemPlainNameAsString(&box, &plain), 0);
    EXPECT_EQ(takeString(plain), "Cover");
}

TEST(OutputNames, VersionBBlocksBecomeKindOneRecordsThroughTheHook) {
    // A version-B block: the prefix, then a record laid out as kind 3.
    Handle record = makeOutputNameRecord(names("Old file", "Old words", "ignored", 0x51525354));
    // In binary 0x03F2 has bits 8 and 9 set above a low byte of F2. The conversion keeps bit 8 and
    // drops bit 9, which gives the 0x01F2 expected below.
    HandleAs<OutputNameHeader>(record)->choiceWord = 0x03F2;
    std::vector<uint8_t> bytes(4 + static_cast<size_t>(HandleSize(record)), 0);
    bytes[0] = kOutputNameHostMarker;
    std::memcpy(bytes.data() + 4, *record, static_cast<size_t>(HandleSize(record)));
    HandleDispose(record);
    // A fresh handle is made for each conversion, because the converter may resize or replace the
    // block it is given.
    auto blockOf = [](const std::vector<uint8_t>& b) {
        Handle h = HandleNew(static_cast<int32_t>(b.size()));
        std::memcpy(*h, b.data(), b.size());
        return h;
    };

    // The bus has to run before the converter is registered, since the registration adds a handler
    // to it.
    startHookBus();
    ASSERT_EQ(registerOutputNameConverter(), 0);
    TaggedBlockConversion c{};
    c.versionLetter = 'B';
    c.code = kOutputNameCode;
    c.block = blockOf(bytes);
    callHookHandlers(-1, kHookTaggedBlockConversion, &c, 0, nullptr);
    // The 4-byte prefix and the 328-byte form of kind 1 make 332. That form has no folder field,
    // so the folder text of the old block is lost.
    ASSERT_EQ(HandleSize(c.block), 332);
    ItemObject item(kItemTextBox, -1);
    item.moduleData[kOutputNameCode].assign(*c.block, *c.block + 332);
    // Loading also upgrades the kind 1 record to kind 3, so the values below have passed through
    // both conversions.
    Handle loaded = loadOutputName(&item);
    ASSERT_TRUE(loaded);
    const OutputNames n = read(loaded);
    EXPECT_EQ(n.fileName, "Old file");
    EXPECT_EQ(n.description, "Old words");
    EXPECT_EQ(n.folder, "") << "kind 1 has no folder";
    EXPECT_EQ(n.header.moduleId, 0x51525354u);
    EXPECT_EQ(n.header.choiceWord, 0x01F2) << "the flag byte and bit 8 are kept, bits 9 to 15 cleared";
    HandleDispose(loaded);
    HandleDispose(c.block);

    // Other versions and codes are not the converter's; a damaged block is left.
    for (auto [letter, code] : {std::pair<int16_t, FourCharCode>{'C', kOutputNameCode}, {'B', kPlainNameCode}}) {
        // Exactly one of the two conditions is met in each turn, version or code, which shows that
        // the converter needs both.
        TaggedBlockConversion other{};
        other.versionLetter = letter;
        other.code = code;
        other.block = blockOf(bytes);
        callHookHandlers(-1, kHookTaggedBlockConversion, &other, 0, nullptr);
        EXPECT_EQ(HandleSize(other.block), static_cast<int32_t>(bytes.size()));
        HandleDispose(other.block);
    }
    stopHookBus();
    // The sum is the 4-byte prefix, 13 bytes before the strings, 9 for the file name with its
    // zero, and 3 characters of the description. The file name is whole, but the description has
    // no end.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 4 + 13 + 9 + 3);  // inside the description
    Handle damaged = blockOf(cut);
    // Called directly, as the bus is stopped. It takes the address of the handle because a
    // successful conversion can put another handle in its place.
    EXPECT_EQ(convertVersionBOutputNames(&damaged), paramErr);
    EXPECT_EQ(HandleSize(damaged), static_cast<int32_t>(cut.size()));
    HandleDispose(damaged);
}

TEST(OutputNames, VersionCPlainNamesBecomeTheirThirtyTwoByteForm) {
    struct Case {
        std::vector<uint8_t> block;
        int16_t result;
        std::string name;  // read back from the converted block; "" when it is left
        const char* why;
    };
    std::vector<uint8_t> longName = {40, 0, 0, 0};
    // The letters start again after z, so the first 27 characters are the alphabet and one more a,
    // which is the name expected below.
    for (int i = 0; i < 40; ++i) longName.push_back(static_cast<uint8_t>('a' + i % 26));
    const Case cases[] = {
        {{3, 0, 0, 0, 'T', 0x8A, 'p'}, noErr, "T\xE4p", "Mac a-umlaut in the program's code page"},
        {{3, 0, 0, 0, 'a', '\t', 'b'}, noErr, "a b", "a control character becomes a space"},
        {longName, noErr, std::string("abcdefghijklmnopqrstuvwxyza"), "cut to 27 characters"},
        {{0, 0, 0, 0}, noErr, "", "an empty name"},
        {{9, 0, 0, 0, 'a', 'b'}, paramErr, "", "a length past the block"},
        {{1, 0}, paramErr, "", "no room for the length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle h = HandleNew(static_cast<int32_t>(c.block.size()));
        std::memcpy(*h, c.block.data(), c.block.size());
        ASSERT_EQ(convertVersionCPlainName(h), c.result);
        if (c.result != noErr) {
            EXPECT_EQ(HandleSize(h), static_cast<int32_t>(c.block.size())) << "left as it was";
        } else {
            // The converted block is the 4-byte length, room for 27 characters and a zero: 4 + 27
            // + 1 = 32. The size is the same for each name, an empty one included.
            ASSERT_EQ(HandleSize(h), 32);
            EXPECT_EQ((*h)[31], 0) << "it ends in a zero";
            ItemObject item(kItemTextBox, -1);
            // The converted block is read back through itemPlainName, so the test also proves that
            // the new form is one the reader accepts.
            item.moduleData[kPlainNameCode].assign(*h, *h + 32);
            char name[kPlainNameRoom] = {};
            EXPECT_EQ(itemPlainName(&item, name), 0);
            EXPECT_EQ(std::string(name), c.name);
        }
        HandleDispose(h);
    }
}

TEST(OutputNames, TheFolderPopupShowsTheDefaultThenTheLastSevenOthers) {
    usedFolderNames().clear();
    for (int i = 0; i < 10; ++i) usedFolderNames().push_back({"F" + std::to_string(i), 1});
    // The walk starts at the newest folder and visits seven: F9, F8, F7, F6, F5, F4 and F3. F8
    // equals the default without regard to case and is skipped, so six rows follow the default,
    // which keeps the spelling it was asked with.
    const std::vector<std::string> rows = usedFolderPopupRows("f8");
    EXPECT_EQ(rows, (std::vector<std::string>{"f8", "F9", "F7", "F6", "F5", "F4", "F3"}))
        << "the default counts among the seven visited";
    // Without a default there is no first row and nothing is skipped, so each visited folder gives
    // a row.
    EXPECT_EQ(usedFolderPopupRows("").size(), kFolderPopupVisits);
    usedFolderNames().clear();
    // The default is not shown on its own: an empty list gives no rows at all.
    EXPECT_TRUE(usedFolderPopupRows("Default").empty()) << "no folder in use";
}

// Adds nothing to its base; it gives these tests a suite name of their own and a base for the next
// fixture.
class OutputNamesInDocument : public OneOpenDocument {};

TEST_F(OutputNamesInDocument, FolderNamesAreCountedOverTheDocumentsItems) {
    auto* spread = new SpreadRecord(record().documentId);
    setSpreadPages(*spread, 1, 0, 0x10000);
    // The spread count and the handle of spread pointers describe the same list, so they are set
    // together: one spread and room for one pointer.
    record().settings.documentSpreadCount = 1;
    HandleSetSize(record().spreads, static_cast<int32_t>(sizeof(ItemObject*)));
    HandleAs<ItemObject*>(record().spreads)[0] = spread;
    const char* folders[] = {"Pics", "pics", "Web", "", "Hidden"};
    for (const char* folder : folders) {
        auto* item = new ItemObject(kItemPictureBox, record().documentId);
        spread->appendItem(item);
        Handle r = makeOutputNameRecord(names("n", "", folder));
        storeOutputName(item, r);
        HandleDispose(r);
        // The flag is set after the names are stored, so the item does have a folder and is left
        // out of the count because of the flag alone.
        if (std::string(folder) == "Hidden") item->firstFlags |= 0x0800;
    }
    // Cleared so that the counts below come from the rebuild. Of the five items, two share Pics,
    // one has Web, one has no folder and one is flagged, which leaves two names.
    usedFolderNames().clear();
    rebuildUsedFolderNames(record());
    ASSERT_EQ(usedFolderNames().size(), 2u);
    EXPECT_EQ(usedFolderNames()[0].name, "Pics");
    EXPECT_EQ(usedFolderNames()[0].useCount, 2) << "names that differ in case are one folder";
    EXPECT_EQ(usedFolderNames()[1].name, "Web");
    // The document is followed from now on: a store moves a use.
    Handle r = makeOutputNameRecord(names("n", "", "Web"));
    // The first item moves from Pics to Web, so one count falls from 2 to 1 and the other rises
    // from 1 to 2 without another rebuild.
    storeOutputName(spread->firstItem, r);
    HandleDispose(r);
    EXPECT_EQ(usedFolderNames()[0].useCount, 1);
    EXPECT_EQ(usedFolderNames()[1].useCount, 2);
    setUsedFolderDocument(kNoFolderDocument);
    usedFolderNames().clear();
}

// Items of the open document with stored names, on its one spread.
class OutputNameEntries : public OutputNamesInDocument {
protected:
    void SetUp() override {
        // The base opens the document, so it has to run before record() is used here.
        OutputNamesInDocument::SetUp();
        fillModuleCallbackTable(&table);
        spread = new SpreadRecord(record().documentId);
        setSpreadPages(*spread, 1, 0, 0x10000);
        record().settings.documentSpreadCount = 1;
        HandleSetSize(record().spreads, static_cast<int32_t>(sizeof(ItemObject*)));
        HandleAs<ItemObject*>(record().spreads)[0] = spread;
    }
    ItemObject* add(const OutputNames* stored) {
        // An item made by createItem is known to the registry, unlike the stray ones the tests
        // build directly. With a null argument it stays without stored names, a case the entries
        // treat differently.
        ItemObject* item = createItem(&record(), kItemPictureBox, 0);
        spread->appendItem(item);
        if (stored) {
            Handle r = makeOutputNameRecord(*stored);
            storeOutputName(item, r);
            HandleDispose(r);
        }
        return item;
    }
    OutputNames namesOf(ItemObject* item) {
        // Expects an item with stored names; without them the read is reported as a test failure.
        Handle r = loadOutputName(item);
        const OutputNames n = read(r);
        HandleDispose(r);
        return n;
    }
    // The slot number selects both the entry in the table and its function type at compile time,
    // so the tests call the functions through the table that modules are given.
    template <uint16_t Slot>
    ModuleSlotFunction<Slot> slot() const {
        return moduleSlotFunction<Slot>(table);
    }
    ModuleCallbackTable table{};
    SpreadRecord* spread = nullptr;
};

TEST_F(OutputNameEntries, NamesAreComparedByWhatTheFlagsAsk) {
    OutputNames front = names("Cover", "Front", "Pics", 0x4D4F4431);
    ItemObject* p = add(&front);
    OutputNames back = names("cover", "Back", "pics", 0x4D4F4431);
    ItemObject* q = add(&back);
    OutputNames other = names("Other", "Front", "Web", 0x4D4F4432);
    // Marks the third item's file name as edited. Comparing file names depends on this bit in the
    // first argument, so p with r gives 1 although Cover and Other differ, and r with p gives 0.
    other.header.choiceWord |= kChoiceFileNameEdited;
    ItemObject* r = add(&other);
    ItemObject* unnamed = add(nullptr);
    ItemObject stray(kItemPictureBox, -1);
    uint8_t out = 9;
    struct Case {
        ItemObject *item, *other;
        int32_t flags;
        uint8_t* out;
        int32_t code;
        uint8_t want;
        const char* why;
    };
    // When several parts are asked for, each has to match: p and r share a description but not a
    // folder, so together they give 0. A bad first item and a bad second one have different codes,
    // and a second item without stored names gets the same code as an unregistered one.
    const Case cases[] = {
        {p, r, kCompareFileNames, &out, 0, 1, "file names count only once the first one was edited"},
        {r, p, kCompareFileNames, &out, 0, 0, "an edited name that differs"},
        {r, q, kCompareDescriptions, &out, 0, 0, "descriptions differ"},
        {p, r, kCompareDescriptions, &out, 0, 1, "equal descriptions"},
        {p, q, kCompareFolders, &out, 0, 1, "folders compare without case"},
        {p, r, kCompareFolders | kCompareDescriptions, &out, 0, 0, "one asked part differs"},
        {p, q, kCompareModules, &out, 0, 1, "one module"},
        {p, r, kCompareModules, &out, 0, 0, "two modules"},
        {nullptr, q, kCompareFileNames, &out, kApiNoObject, 9, "no item"},
        {&stray, q, kCompareFileNames, &out, kApiNoObject, 9, "an unregistered item"},
        {p, q, kCompareFileNames, nullptr, kApiMissingArgument2, 9, "no out"},
        {p, &stray, kCompareFileNames, &out, kApiOutOfRange, 9, "an unregistered other"},
        {p, unnamed, kCompareFileNames, &out, kApiOutOfRange, 9, "no stored names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Set again for each case, so a 9 afterwards shows that a refused call did not write its
        // result.
        out = 9;
        EXPECT_EQ(slot<moduleSlot::compareOutputNames>()(c.item, c.other, c.flags, c.out), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_EQ(out, c.want);
    }
}

TEST_F(OutputNameEntries, AFolderGoesToTheItemsThatDidNotChooseOne) {
    OutputNames chosen = names("a", "", "Web", 0);
    // This bit records that the folder was chosen for the item, and it is what protects Web from
    // being replaced below.
    chosen.header.choiceWord |= kChoiceFolderEdited;
    ItemObject* kept = add(&chosen);
    OutputNames plain = names("b", "", "Pics", 0);
    ItemObject* moved = add(&plain);
    ItemObject* unnamed = add(nullptr);

    // The call writes as well as looks: it stores the given folder in each item that has names but
    // did not choose a folder. Items without names are passed over.
    EXPECT_EQ(slot<moduleSlot::findItemsInOutputFolder>()(record().documentId, "Out"), 0);
    EXPECT_EQ(namesOf(moved).folder, "Out");
    EXPECT_EQ(namesOf(kept).folder, "Web") << "a folder the user chose stays";
    EXPECT_FALSE(unnamed->moduleData.count(kOutputNameCode)) << "no names are made for it";
    struct Case { DocumentId document; const char* folder; int32_t code; const char* why; };
    const Case cases[] = {
        {record().documentId, nullptr, kApiOutOfRange, "no folder name"},
        {record().documentId, "../up", kApiOutOfRange, "a folder that leaves its folder"},
        {record().documentId, "a/b", kApiOutOfRange, "a path"},
        {record().documentId + 100, "Out", kApiNoObject, "no open document"},
    };
    // The folder cases use the open document and the last one a valid folder, so each refusal has
    // a single cause. One check after the loop then covers them all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(slot<moduleSlot::findItemsInOutputFolder>()(c.document, c.folder), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(namesOf(moved).folder, "Out") << "nothing changed";

    // The items that chose the folder are collected (without regard to case).
    std::vector<ItemObject*> collected;
    // The same call also gives the folder to the items that did not choose one, in the spelling
    // passed in, so the second item moves from Out to web.
    EXPECT_EQ(collectItemsInOutputFolder(record(), "web", &collected), 0);
    EXPECT_EQ(collected, std::vector<ItemObject*>{kept});
    EXPECT_EQ(namesOf(moved).folder, "web");
}

TEST_F(OutputNameEntries, ADescriptionIsSetFromAString) {
    OutputNames plain = names("a", "old", "", 0x4D4F4433);
    ItemObject* item = add(&plain);
    String text("New words");
    // Done before the module's entry is added below, because that entry makes the same call fail.
    EXPECT_EQ(slot<moduleSlot::setItemOutputDescription>()(item, text.ref()), 0);
    EXPECT_EQ(namesOf(item).description, "New words");
    EXPECT_TRUE(namesOf(item).header.choiceWord & kChoiceDescriptionEdited);

    ItemObject stray(kItemPictureBox, -1);
    moduleFormatRegistry().emplace_back();
    // The last argument is the entry's flags; with 1 the module takes no description, and the
    // item's names carry this module id. The entry goes into the shared registry, which this
    // fixture does not empty, so the test takes it off again.
    constructModuleFormatEntry(moduleFormatRegistry().back(), 0x4D4F4433, 0, 0, "", 0, "", 1);
    struct Case { ItemObject* item; StringRef text; int32_t code; const char* why; };
    const Case cases[] = {
        {nullptr, text.ref(), kApiNoObject, "no item"},
        {&stray, text.ref(), kApiNoObject, "an unregistered item"},
        {item, 0, kApiOutOfRange, "no String"},
        {item, text.ref(), kApiStorageFailure, "the format's module takes no description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(slot<moduleSlot::setItemOutputDescription>()(c.item, c.text), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    moduleFormatRegistry().pop_back();
    // Four refused calls have left the text from the first one in place.
    EXPECT_EQ(namesOf(item).description, "New words");
}

}  // namespace

namespace {

// A picture box's default output name starts from its picture file's name.
TEST(OutputNames, APictureBoxIsNamedAfterItsPictureFile) {
    PictureFileTable table(nullptr);
    struct Case {
        const char* path;
        std::string want;
        const char* why;
    };
    char fallback[256];
    // The default name comes from the program's resources, so the expected text is loaded from
    // there and not written out here.
    LoadIndexedCString(fallback, 555, 1);
    // Each wanted name ends in 7, the item's id. The suffix is cut at the last dot, so a.b.c gives
    // a.b, but a dot in first place is kept, or .hidden would leave an empty name.
    const Case cases[] = {
        {"/pictures/Spring garden.tif", "Spring garden7", "the name without its suffix"},
        {"/pictures/.hidden", ".hidden7", "a leading dot stays"},
        {"/pictures/a.b.c", "a.b7", "cut before the last dot"},
        {"", std::string(fallback) + "7", "no file: the default name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The box is made anew in each turn and is gone before the table's records are deleted at
        // the end.
        PictureBoxItem box;
        box.itemId = 7;
        showPictureOfNewRecord(box, table)->setPath(c.path);
        EXPECT_EQ(defaultOutputFileName(&box), c.want);
    }
    deleteTableRecords(table);
}

// A picture's file type chooses its output format: an EPS picture takes the default
// format, not JPEG, and a type a module registered starts on that module's row. Modules
// register their codes as picture records hold file types, high byte first, so the
// module that writes JPEG is found for the JPEG row.
TEST(OutputNames, APicturesFileTypeChoosesItsOutputFormat) {
    PictureFileTable table(nullptr);
    constexpr uint32_t kModule = 0x4D4F4439, kJpegModule = 0x4A504731;
    const uint32_t tiff = 0x54494646, eps = 0x45505346, epsp = 0x45505350, pict = 0x50494354;
    const uint32_t jpeg = 0x4A504547;  // 'JPEG'
    // Two modules are registered, one for each type, so the expected module id shows which entry
    // was chosen and not just that one was found.
    moduleFormatRegistry().emplace_back();
    constructModuleFormatEntry(moduleFormatRegistry().back(), kModule, tiff, 0, "tif", 0, "TIFF", 0);
    moduleFormatRegistry().emplace_back();
    constructModuleFormatEntry(moduleFormatRegistry().back(), kJpegModule, jpeg, 0, "jpg", 0, "JPEG", 0);
    struct Case {
        uint32_t type;
        uint32_t code;
        uint16_t choice;
        uint32_t module;
        const char* why;
    };
    // For the third type no module is registered, so it falls back to JPEG: the choice stays
    // built-in, but the id is that of the module registered for JPEG. The last type has an entry
    // of its own, so the choice becomes a module's, although itemOutputFormatCode still answers
    // JPEG.
    const Case cases[] = {
        {eps, defaultOutputFormatCode, kFormatChoiceBuiltIn, 0, "EPSF takes the default format"},
        {epsp, defaultOutputFormatCode, kFormatChoiceBuiltIn, 0, "so does EPSP"},
        {pict, jpeg, kFormatChoiceBuiltIn, kJpegModule, "another picture JPEG, by the module that writes it"},
        {tiff, jpeg, kFormatChoiceModule, kModule, "a registered type its module's row"},
    };
    EXPECT_EQ(defaultOutputFormatCode, 0x50444620u) << "'PDF ' high byte first";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureBoxItem box;
        box.itemId = 4;
        showPictureOfNewRecord(box, table)->fileType = c.type;
        uint32_t code = 0;
        itemOutputFormatCode(&box, nullptr, nullptr, &code);
        EXPECT_EQ(code, c.code);
        // Builds the record from the item without storing it, so the handle belongs to the test
        // and is disposed once it has been read.
        Handle made = buildDefaultOutputName(&box);
        const OutputNames names = read(made);
        HandleDispose(made);
        // The format choice shares its word with the edited bits, so it is masked out before it is
        // compared.
        EXPECT_EQ(names.header.choiceWord & kChoiceFormatMask, c.choice);
        EXPECT_EQ(names.header.moduleId, c.module);
    }
    // One removal for each entry added above, taken from the end where they were put, so the
    // shared registry is left as it was found.
    moduleFormatRegistry().pop_back();
    moduleFormatRegistry().pop_back();
    deleteTableRecords(table);
}

}  // namespace
