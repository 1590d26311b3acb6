/*
 * Checks which output pass an item gets and what glyphs and fonts a print job collects, by running
 * the real pass code against stub pictures, stub jobs and recording hook handlers. Handlers are
 * plain functions without a context pointer, so they talk to the tests through the global record
 * `seen`: a test fills in what a handler should answer or do, runs the job, then compares what the
 * handler wrote there. The base fixture restarts the module system and owns the items made through
 * it; the font fixture adds a font service, a font list and a fake reader of EPS font names on
 * top. Tests that hang items on a document's spreads unlink them again before they end, because
 * the document does not own them.
 */
#include "output/output_passes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <set>
#include <vector>

#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "fonts/font_families.h"
#include "fonts/font_list.h"
#include "fonts/tests/test_fonts.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "modules/module_loader.h"
#include "output/font_options.h"
#include "output/job_colours.h"
#include "output/ps_job_fonts.h"
#include "output/output_kinds.h"
#include "output/picture_output.h"
#include "output/tests/glyph_collection_fields.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "text/stories/format_records.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"

namespace {

// Coordinates are 16.16 fixed point, so one point is 65536 and 36 points are 36 * 65536 = 2359296.
constexpr Fixed kPoint = 0x10000;

// Gives the same answers for whatever item is asked about, so a test sets the fields once and they
// hold for all its pictures. Nothing is suppressed and the colours are default ones, which leaves
// class, EPS flag and file type as the inputs a test varies.
class TestPictures : public PictureOutputQueries {
public:
    int32_t pictureClass_ = 0;
    bool eps = false;
    uint32_t type = 0;
    bool outputSuppressed(ItemObject*) override { return false; }
    int32_t pictureClass(ItemObject*) override { return pictureClass_; }
    PictureOutputColour pictureColour(ItemObject*) override { return {}; }
    PictureOutputColour backgroundColour(ItemObject*) override { return {}; }
    bool isEps(ItemObject*) override { return eps; }
    uint32_t fileType(ItemObject*) override { return type; }
};

class TestJob : public KindJob {
public:
    // Handed out by address, so a test may still change flags or scale after the job is
    // constructed, as long as it does so before the run.
    PrintSettings record;
    const PrintSettings* settings() const override { return &record; }
};

// What the test modules saw, reset by each test.
struct Seen {
    std::vector<uint32_t> items;  // hook 810's item words, 0 for the job-level call
    std::vector<const KindJob*> marksJobs;
    Fixed margin = 0;
    uint8_t marginFlags = 0;
    // Thrown only after the page marks job has been recorded, so a test can still see which job
    // the failed run belonged to.
    bool failAtEnd = false;  // the job-level call throws
    Story* cutFrom = nullptr;  // a story whose second character the item-level call deletes
} seen;

// Records the order of the hook calls. The item word is an object reference, and 0 marks the call
// made for the job as a whole.
int32_t onItemGlyphs(void* block) {
    seen.items.push_back(static_cast<ItemGlyphsHookBlock*>(block)->item);
    // The job-level call sees the run's own page marks pass.
    if (static_cast<ItemGlyphsHookBlock*>(block)->item == 0) {
        // Both lookups may come back empty: without a factory, or without a page marks pass built
        // in this run, nothing is recorded. An empty marksJobs therefore means that the run had no
        // such pass.
        if (OutputPassFactory* factory = outputPassFactory())
            if (auto* marks = dynamic_cast<PageInformationPass*>(factory->builtPass(kPageInformationPass)))
                seen.marksJobs.push_back(&marks->job());
        if (seen.failAtEnd) throw std::runtime_error("a module failed");
    }
    return 0;
}
// A module that edits a story while the job collects its glyphs.
int32_t onItemGlyphsEditing(void* block) {
    // Cuts one character at offset 1 on each item-level call, so \"aЖb\" becomes \"ab\" after one
    // call and would lose the b as well after a second. A test must arrange for exactly as many
    // item-level calls as it wants cuts.
    if (static_cast<ItemGlyphsHookBlock*>(block)->item != 0 && seen.cutFrom) seen.cutFrom->deleteText(1, 1);
    return 0;
}
int32_t onPageMargins(void* block) {
    auto* b = static_cast<PageMarginsHookBlock*>(block);
    // The same width goes on all four sides; the flags tell the caller in which units the numbers
    // are.
    b->margins = {seen.margin, seen.margin, seen.margin, seen.margin};
    b->flags = seen.marginFlags;
    return 0;
}

// Counts the metafile pictures handed to it.
class TestMetafiles : public MetafileGlyphCollector {
public:
    std::vector<ItemObject*> pictures;
    void collectGlyphs(ItemObject* picture, GlyphCollection&) override { pictures.push_back(picture); }
};

// Holds the set-up shared by the tests. Items come from make() and handlers from hook(), and both
// are remembered so that TearDown can remove them even when a test stops early at a failed
// assertion.
class OutputPassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen = Seen{};
        // Stopping first clears away a module system that may still be running, so the test starts
        // with one of its own.
        stopModuleSystem();
        startModuleSystem();
        setPictureOutputQueries(&pictures);
    }
    void TearDown() override {
        // Handlers are taken off while the module system is still running, and the picture queries
        // are reset because they point at a member of this fixture, which is about to be
        // destroyed.
        for (auto [hook, handle] : hooks_) unregisterHookHandler(hook, handle);
        for (ItemObject* item : items_) delete item;
        setPictureOutputQueries(nullptr);
        stopModuleSystem();
    }
    // A failed assertion here leaves only this helper, not the test that called it; the failure is
    // still reported, but the handle is then not remembered.
    void hook(int16_t number, HookHandler handler) {
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(number, handler, 1, 100, &handle), 0);
        hooks_.push_back({number, handle});
    }
    // Makes an item 100 points high and 50 wide. The outline runs top, left, bottom, right, so the
    // default left of 100 gives a box from 100 to 150 across. The fixture keeps ownership: callers
    // may link the item into a spread but must not delete it.
    ItemObject* make(uint8_t kind, SpreadRecord* spread = nullptr, Fixed left = 100 * kPoint) {
        ItemObject* item = newItemOfKind(kind);
        item->shapeCode = 5;
        item->outline[0] = 100 * kPoint;
        item->outline[1] = left;
        item->outline[2] = 200 * kPoint;
        item->outline[3] = left + 50 * kPoint;
        item->spreadLink = spread;
        items_.push_back(item);
        return item;
    }
    // Builds the packed array of page references a job reads. Records lie back to back, so entry i
    // starts i * sizeof(PageRef) bytes into the block, and the number of pages follows from the
    // block's size.
    static Handle pageRefs(int32_t documentId, std::vector<int16_t> pages) {
        Handle refs = HandleNewClear(int32_t(pages.size() * sizeof(PageRef)));
        for (size_t i = 0; i < pages.size(); ++i) {
            PageRef ref;
            ref.documentId = documentId;
            ref.page = pages[i];
            writeRecord(ref, *refs + i * sizeof ref, false);
        }
        return refs;
    }

    TestPictures pictures;

private:
    std::vector<ItemObject*> items_;
    std::vector<std::pair<int16_t, uint16_t>> hooks_;
};

TEST_F(OutputPassesTest, ItemsGetThePassOfTheirKind) {
    struct Case {
        uint8_t kind;
        int32_t pictureClass;
        bool eps;
        uint32_t type;
        int32_t want;
        const char* why;
    } cases[] = {
        {kItemTextBox, 0, false, 0, kTextGlyphPass, "a text box"},
        {kItemPictureBox, 0, true, 0, kEpsFontPass, "an EPS picture"},
        {kItemPictureBox, 1, true, kMetafileFileType, kMetafileFontPass, "an EPS file shown as class 1 is no EPS"},
        {kItemPictureBox, 0, false, kMetafileFileType, kMetafileFontPass, "a metafile"},
        {kItemPictureBox, 0, false, kSpreadsheetFileType, kMetafileFontPass, "a spreadsheet picture"},
        {kItemPictureBox, 0, false, bigEndianCode("TIFF"), kItemHookPass, "another picture: modules only"},
        {kItemLine, 0, false, 0, kItemHookPass, "an item only modules know"},
        {kItemPlain, 0, false, 0, kNoPass, "a plain box"},
        {kItemGroup, 0, false, 0, kNoPass, "a group"},
    };
    // The stub answers are set before the item's kind is asked for, since outputPassKind takes
    // class, EPS flag and file type from them at that moment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pictures.pictureClass_ = c.pictureClass;
        pictures.eps = c.eps;
        pictures.type = c.type;
        EXPECT_EQ(outputPassKind(make(c.kind)), c.want);
    }
    // No item at all is treated like a plain box: it has no pass. The factory function in turn
    // answers kNoPass with a null pointer, so callers have to check its result.
    EXPECT_EQ(outputPassKind(nullptr), kNoPass);
    TestJob job;
    EXPECT_EQ(createOutputPass(nullptr, kNoPass, make(kItemPlain), job), nullptr);
}

// The content's own answers: the file type of the picture's record, high byte first as
// records hold it, chooses the metafile pass; the same letters low byte first are another
// type.
TEST_F(OutputPassesTest, ThePictureRecordsFileTypeChoosesThePass) {
    // With the stub removed, the answer has to come from the picture record itself.
    setPictureOutputQueries(nullptr);
    PictureFileTable table(nullptr);
    const struct Case {
        uint32_t type;
        int32_t want;
        const char* why;
    } cases[] = {
        {kMetafileFileType, kMetafileFontPass, "a metafile, 'W','M','F',0"},
        {kSpreadsheetFileType, kMetafileFontPass, "a spreadsheet picture"},
        {kEpsfFileType, kEpsFontPass, "an EPS picture"},
        {bigEndianCode("TIFF"), kItemHookPass, "another picture: modules only"},
        {fourCC("WMF "), kItemHookPass, "'WMF ' low byte first is no metafile type"},
        {fourCC("XLS3"), kItemHookPass, "nor is 'XLS3' low byte first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The box lives for one round only, so no box is left showing a record when the table's
        // records are deleted after the loop.
        PictureBoxItem box;
        showPictureOfNewRecord(box, table)->fileType = c.type;
        EXPECT_EQ(outputPassKind(&box), c.want);
    }
    deleteTableRecords(table);
}

TEST_F(OutputPassesTest, ItemsOnTheJobsPagesGetTheirPasses) {
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1, 1});
    SpreadRecord* page1 = documentSpreadAt(doc.record(), 1);
    SpreadRecord* page2 = documentSpreadAt(doc.record(), 2);
    ASSERT_TRUE(page1 && page2);
    // TIFF is a type that only modules handle, so a visit to the picture box shows up in the
    // hook's list just like a visit to a line.
    pictures.type = bigEndianCode("TIFF");
    // The page is 612 points wide from 36: items right of 648 lie off it.
    ItemObject* on = make(kItemLine, page1);
    // This item and the next two lie on the page in the same place as the first one, so the flag
    // set on each is the only thing that can keep it out of the job.
    ItemObject* excluded = make(kItemLine, page1);
    excluded->field8Flag = 1;
    ItemObject* firstByte = make(kItemLine, page1);
    firstByte->firstFlags = 0x80;
    ItemObject* thirdFlags = make(kItemLine, page1);
    thirdFlags->thirdFlags = 0x400;
    // Hangs in page 1's chain but names page 2 as its spread, so being reachable from the page is
    // not enough to be collected with it.
    ItemObject* otherSpread = make(kItemLine, page2);
    // Starts at 660, 12 points beyond the page's right edge at 648. A margin of 36 reaches to 684
    // and takes it in; scaled by a quarter it is 9, reaches only to 657 and misses it.
    ItemObject* justOff = make(kItemPictureBox, page1, 660 * kPoint);
    // Lies on the page with no flag set, yet never reaches the hook because its kind has no pass.
    ItemObject* plain = make(kItemPlain, page1);
    std::vector<ItemObject*> chain = {on, excluded, firstByte, thirdFlags, otherSpread, justOff, plain};
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->next = chain[i + 1];
    page1->firstItem = chain.front();

    hook(kHookItemGlyphs, onItemGlyphs);
    hook(kHookPageMargins, onPageMargins);
    struct Case {
        Fixed margin;
        uint8_t flags;
        Fixed inverseScale;
        std::vector<ItemObject*> want;
        const char* why;
    } cases[] = {
        {0, 0, kPoint, {on}, "no margins: only the item on the page"},
        {36 * kPoint, 0, kPoint, {on, justOff}, "36-point margins reach the item just off the edge"},
        {36 * kPoint, 0, kPoint / 4, {on}, "margins scaled by the inverse scale fall short"},
        {36 * kPoint, kMarginsInOutputCoordinates, kPoint / 4, {on, justOff}, "margins already in output units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        seen.items.clear();
        seen.margin = c.margin;
        seen.marginFlags = c.flags;
        TestJob job;
        job.record.inverseScale = c.inverseScale;
        // Page 99 does not exist in this document. The reference is skipped and the run still
        // succeeds.
        job.pageReferences = pageRefs(doc.id(), {1, 99});
        GlyphCollection collection;
        EXPECT_EQ(collectJobGlyphs(collection, job), 0);
        std::vector<uint32_t> want;
        for (ItemObject* item : c.want) want.push_back(ObjectRefOf(item));
        want.push_back(0);  // the job-level call comes last
        EXPECT_EQ(seen.items, want);
    }
    // A metafile on the page goes to the metafile collector while pictures are output.
    TestMetafiles metafiles;
    setMetafileGlyphCollector(&metafiles);
    pictures.type = kMetafileFileType;
    seen.margin = 36 * kPoint;
    seen.marginFlags = kMarginsInOutputCoordinates;
    // The value in bits 22 and up decides whether pictures are output: 0 means they are not, and
    // the metafile is then not collected although the margins still reach it. Both 1 and 2 hand it
    // over.
    for (uint32_t mode : {0u, 1u << 22, 2u << 22}) {
        SCOPED_TRACE(mode);
        metafiles.pictures.clear();
        TestJob job;
        job.record.outputFlags = mode;
        job.pageReferences = pageRefs(doc.id(), {1});
        GlyphCollection collection;
        collectJobGlyphs(collection, job);
        EXPECT_EQ(metafiles.pictures, mode ? std::vector<ItemObject*>{justOff} : std::vector<ItemObject*>{});
    }
    // The collector is a local of this test, so the global pointer to it must be cleared before it
    // goes out of scope.
    setMetafileGlyphCollector(nullptr);
    // The document goes away at the end of this function, while the items live until TearDown.
    // Unlinking them here keeps either side from holding pointers into the other.
    page1->firstItem = nullptr;
    for (ItemObject* item : chain) item->next = nullptr;
}

TEST_F(OutputPassesTest, JobLevelPassesAndAFreshFactoryPerRun) {
    hook(kHookItemGlyphs, onItemGlyphs);
    // Tiling is a two-bit number in bits 11 and 12, so 0x0800 is mode 1, 0x1000 mode 2 and 0x1800
    // mode 3. It has to be compared as a whole: testing the 0x1000 bit alone would also accept
    // mode 3. Either of the bits 0x0200 and 0x0400 asks for registration marks.
    struct Case {
        uint32_t outputFlags;
        bool marks;
        const char* why;
    } cases[] = {
        {0, false, "no marks, no tiling"},
        {0x1000, true, "automatic tiling (mode 2) runs the page marks pass"},
        {0x0800, false, "manual tiling (mode 1) does not"},
        {0x1800, false, "tiling mode 3 does not"},
        {0x0200, true, "registration marks"},
        {0x0400, true, "registration marks, the other mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Resets the whole record, since both the item list and the job list are compared from
        // empty in each round.
        seen = Seen{};
        TestJob job;
        job.record.outputFlags = c.outputFlags;
        GlyphCollection collection;
        EXPECT_EQ(collectJobGlyphs(collection, job), 0);
        EXPECT_EQ(seen.items, std::vector<uint32_t>{0});  // no pages: only the job-level call
        ASSERT_EQ(seen.marksJobs.size(), c.marks ? 1u : 0u);
        if (c.marks) {
            EXPECT_EQ(seen.marksJobs[0], &job);
        }
    }
    // Two runs in a row: the second run's page marks pass holds the second job.
    seen = Seen{};
    TestJob first, second;
    first.record.outputFlags = second.record.outputFlags = 0x1000;
    GlyphCollection a, b;
    collectJobGlyphs(a, first);
    collectJobGlyphs(b, second);
    // Were the passes of the first run kept, the second entry would be the first job again.
    ASSERT_EQ(seen.marksJobs.size(), 2u);
    EXPECT_EQ(seen.marksJobs[0], &first);
    EXPECT_EQ(seen.marksJobs[1], &second);
}

TEST_F(OutputPassesTest, ARunThatFailsPartWayLeavesNoPassOfItsJob) {
    hook(kHookItemGlyphs, onItemGlyphs);
    seen = Seen{};
    // Held on the heap so that it can be destroyed before the second run; a pass left over from
    // the failed run would then refer to a job that is gone.
    auto first = std::make_unique<TestJob>();
    TestJob second;
    first->record.outputFlags = second.record.outputFlags = 0x1000;
    {
        GlyphCollection collection;
        seen.failAtEnd = true;
        // The exception of the module passes through collectJobGlyphs to the caller; it is not
        // turned into an error code.
        EXPECT_THROW(collectJobGlyphs(collection, *first), std::runtime_error);
        seen.failAtEnd = false;
    }
    // Kept for comparing addresses only and never dereferenced after the reset. The second job
    // already exists by now, so it cannot have been given the same address.
    const KindJob* gone = first.get();
    first.reset();
    GlyphCollection collection;
    EXPECT_EQ(collectJobGlyphs(collection, second), 0);
    ASSERT_EQ(seen.marksJobs.size(), 2u);
    EXPECT_EQ(seen.marksJobs[0], gone);
    EXPECT_EQ(seen.marksJobs[1], &second) << "the next run builds its own passes";
}

}  // namespace

namespace {

// EPS pictures on the test fonts: the fonts they need are found by name.
class EpsFontsTest : public OutputPassesTest {
protected:
    // The font list is started after the font service it is built on, and TearDown takes the two
    // down in the opposite order. With the EPS flag set, picture boxes in these tests count as EPS
    // unless a test says otherwise.
    void SetUp() override {
        OutputPassesTest::SetUp();
        service_.emplace(folder_);
        startFontList();
        ASSERT_NE(fontList(), nullptr);
        setEpsPictureInfoReader(readFonts);
        pictures.eps = true;
    }
    void TearDown() override {
        setEpsPictureInfoReader(nullptr);
        destroyFontList();
        service_.reset();
        OutputPassesTest::TearDown();
    }
    // Stands in for reading an EPS file and answers only the request for font names. The names are
    // separated by zero bytes and the block is one byte shorter than the array: 12 + 13 + 12 = 37
    // bytes. The last name therefore ends with the block, and a reader has to stop at the block's
    // size instead of looking for a zero.
    static int32_t readFonts(ItemObject*, int32_t mode, EpsPictureInfo* out) {
        if (mode != kEpsReadFonts) return -1;
        static const char names[] = "DejaVu Sans\0No Such Font\0DejaVu Serif";  // the last without its zero
        out->neededFonts = HandleNew(sizeof names - 1);
        std::memcpy(*out->neededFonts, names, sizeof names - 1);
        return 0;
    }
    // A text box whose story holds the text in one run of the font and size.
    ItemObject* textBoxOf(TextAttributeTables& tables, const std::u16string& text, int16_t font, Fixed size = 0) {
        ItemObject* box = make(kItemTextBox);
        Story* story = storyOf(tables.createStory(false, kReasonBoxChain, box, nullptr));
        if (!story) return nullptr;
        story->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        FormatRecords& records = tables.formatRecords();
        // A reference into the story, so the assignment at the end is what moves the run to its
        // new record.
        int32_t& index = story->characterRunRecord(0);
        CharacterFormatRecord r = records.characterRecord(index);
        r.attributes.fontNumber = font;
        r.attributes.fontSize = size;
        int32_t found = 0;
        const int32_t added = records.findOrAddCharacterFormat(r, nullptr, &found);
        if (added < 0) return nullptr;
        // The old record is let go only after the new one was obtained; on failure the function
        // has already returned and the run still stands on a record it holds.
        records.dropCharacterUse(index);
        index = added;
        return box;
    }
    // Declared before the service that is built with it, so it is also destroyed after it.
    TempFolder folder_;
    std::optional<TestFontService> service_;
};

TEST_F(EpsFontsTest, NeededFontsAreFoundByName) {
    int16_t sans = 0, serif = 0, which = 0;
    ASSERT_EQ(findFontByName("DejaVu Sans", &sans, &which), 0);
    ASSERT_EQ(findFontByName("DejaVu Serif", &serif, &which), 0);
    ItemObject* picture = make(kItemPictureBox);
    std::set<int32_t> fonts, missing;
    StorySet stories;
    // The constructor does the whole scan and writes into the sets passed by reference, so the
    // temporary object itself is not needed afterwards.
    ItemFontScan(picture, stories, fonts, missing);
    EXPECT_EQ(fonts, (std::set<int32_t>{sans, serif}));
    // Of the three names, \"No Such Font\" matches no installed font. It is dropped without being
    // put into either set.
    EXPECT_TRUE(missing.empty());
    // The EPS pass downloads them whole while pictures are output, unless the options say no.
    for (uint32_t mode : {0u, 1u << 22}) {
        SCOPED_TRACE(mode);
        TestJob job;
        job.record.outputFlags = mode;
        GlyphCollection collection;
        std::unique_ptr<OutputPass> pass(createOutputPass(nullptr, kEpsFontPass, picture, job));
        ASSERT_TRUE(pass);
        pass->run(collection);
        EXPECT_EQ(collection.find({sans, 0}) != nullptr, mode != 0);
        EXPECT_EQ(collection.find({serif, 0}) != nullptr, mode != 0);
    }
    FontOptions options(kPrintKindCode);
    // The options split the two fonts, one off and one on, while picture output stays enabled, so
    // a missing serif entry can only come from its option.
    setFontDownloadFlag(options, serif, 0);
    setFontDownloadFlag(options, sans, 1);
    TestJob job;
    job.record.outputFlags = 1u << 22;
    job.fontOptions = &options;
    GlyphCollection collection;
    EpsFontPass(picture, job).run(collection);
    EXPECT_NE(collection.find({sans, 0}), nullptr);
    EXPECT_EQ(collection.find({serif, 0}), nullptr);
}

TEST_F(EpsFontsTest, TextBoxesGiveTheGlyphsOfTheirStories) {
    int16_t sans = 0, which = 0;
    ASSERT_EQ(findFontByName("DejaVu Sans", &sans, &which), 0);
    // The tables own the story and its format records, so they have to outlive the use of any box
    // linked to them.
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    ItemObject* box = textBoxOf(tables, u"Ab", sans);
    ASSERT_TRUE(box);
    TestJob job;
    GlyphCollection collection;
    std::unique_ptr<OutputPass> pass(createOutputPass(nullptr, kTextGlyphPass, box, job));
    ASSERT_TRUE(pass);
    pass->run(collection);
    const FontGlyphEntry* entry = collection.find({sans, 0});
    ASSERT_TRUE(entry);
    // The run's hyphen comes with it: a line of the run may end in one.
    EXPECT_EQ(entry->useCount, 3u);
    // Characters are compared as a set, since glyph numbers depend on the font file.
    std::set<uint16_t> characters;
    for (auto [glyph, character] : entry->glyphCharacters) characters.insert(character);
    EXPECT_EQ(characters, (std::set<uint16_t>{'A', 'b', '-'}));
    // A run in a font that is not installed gives its font alone.
    constexpr int16_t kNoSuchFont = 0x7FFF;
    // Makes sure the number really is free, otherwise the second half would be checking an
    // ordinary font.
    ASSERT_FALSE(fontServiceGlyphSource().fontExists(kNoSuchFont));
    ItemObject* missing = textBoxOf(tables, u"Cd", kNoSuchFont);
    ASSERT_TRUE(missing);
    GlyphCollection alone;
    std::unique_ptr<OutputPass>(createOutputPass(nullptr, kTextGlyphPass, missing, job))->run(alone);
    const FontGlyphEntry* font = alone.find({kNoSuchFont, 0});
    ASSERT_TRUE(font);
    // The entry's presence tells the job that the font is needed; with no face to look glyphs up
    // in, it holds neither uses nor characters.
    EXPECT_EQ(font->useCount, 0u);
    EXPECT_TRUE(font->glyphCharacters.empty());
}

// Every box of a chain shows its whole story: the job collects the story's glyphs once a
// box, exactly as walking its characters once a box would, past the 16-bit count too.
TEST_F(EpsFontsTest, EachBoxOfAChainCollectsItsWholeStory) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1, 1, 1});
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    // 'a' 22001 times a box: 66003 uses in three boxes, more than a count can say.
    const std::u16string chained = u"ab" + std::u16string(22000, u'a') + u"\u00e9.";
    ItemObject* first = textBoxOf(tables, chained, sans);
    ItemObject* other = textBoxOf(tables, u"b\u0528c", sans);
    ASSERT_TRUE(first && other);
    std::vector<ItemObject*> boxes = {first};
    for (int16_t page = 1; page <= 3; ++page) {
        SpreadRecord* spread = documentSpreadAt(doc.record(), page);
        ASSERT_TRUE(spread);
        ItemObject* box = page == 1 ? first : make(kItemTextBox);
        // Links the new box to the first box's story instead of making another, so the boxes share
        // one story.
        if (page > 1) tables.linkItem(box, tables.storyOfItem(first));
        box->spreadLink = spread;
        spread->firstItem = box;
        if (page > 1) boxes.push_back(box);
    }
    // The other story between the chain's boxes, on the second page.
    other->spreadLink = documentSpreadAt(doc.record(), 2);
    // The resulting order is chain, chain, other, chain. The other story comes between two visits
    // to the shared one, so whatever is remembered about a story must survive a different one in
    // between.
    boxes[1]->next = other;
    TestJob job;
    job.pageReferences = pageRefs(doc.id(), {1, 2, 3});
    GlyphCollection collected;
    EXPECT_EQ(collectJobGlyphs(collected, job), 0);
    GlyphCollection want;
    GlyphFontSource& source = want.source();
    const FontKey key{sans, 0};
    // Builds the expected collection the slow way, character by character in the order the job
    // visits the boxes. A hyphen is added once per text, because each story here is a single run.
    for (const std::u16string& text : {chained, chained, std::u16string(u"b\u0528c"), chained}) {
        for (char16_t c : text + u"-") addGlyph(key, source.glyphOfCharacter(key, c), encodingKeyOfCharacter(c), c, true, want);
    }
    // Finalizing this collection reports paramErr, whereas the short stories of the next test give
    // noErr. The job's run above nevertheless returned 0, so its result does not tell the two
    // cases apart.
    EXPECT_EQ(finalizeGlyphCollection(want), paramErr);
    EXPECT_EQ(collectionFields(collected), collectionFields(want));
    boxes[1]->next = nullptr;
    for (int16_t page = 1; page <= 3; ++page) documentSpreadAt(doc.record(), page)->firstItem = nullptr;
}

// A module may change a story between two boxes of its chain: the later box gives the
// story's glyphs as they are then, not as the earlier box found them.
TEST_F(EpsFontsTest, AStoryChangedByAModuleIsWalkedAgain) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    ScopedTestDocument doc;
    giveSpreads(doc.record(), {1}, {1, 1});
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    ItemObject* first = textBoxOf(tables, u"a\u0416b", sans);
    ASSERT_TRUE(first);
    ItemObject* second = make(kItemTextBox);
    tables.linkItem(second, tables.storyOfItem(first));
    SpreadRecord* page1 = documentSpreadAt(doc.record(), 1);
    SpreadRecord* page2 = documentSpreadAt(doc.record(), 2);
    ASSERT_TRUE(page1 && page2);
    // A line is an item that only modules know, so visiting it calls the hook. Placed after the
    // first box and before the second page, it makes the cut happen between the two visits to the
    // story.
    ItemObject* rule = make(kItemLine, page1);
    first->spreadLink = page1;
    first->next = rule;
    page1->firstItem = first;
    second->spreadLink = page2;
    page2->firstItem = second;
    seen.cutFrom = storyOf(tables.storyOfItem(first));
    hook(kHookItemGlyphs, onItemGlyphsEditing);
    TestJob job;
    job.pageReferences = pageRefs(doc.id(), {1, 2});
    GlyphCollection collected;
    EXPECT_EQ(collectJobGlyphs(collected, job), 0);
    GlyphCollection want;
    const FontKey key{sans, 0};
    // The first box is expected with the Ж and the second without it. Glyphs remembered from the
    // first visit would count the Ж twice.
    for (const std::u16string& text : {std::u16string(u"a\u0416b-"), std::u16string(u"ab-")})
        for (char16_t c : text) addGlyph(key, want.source().glyphOfCharacter(key, c), encodingKeyOfCharacter(c), c, true, want);
    EXPECT_EQ(finalizeGlyphCollection(want), noErr);
    EXPECT_EQ(collectionFields(collected), collectionFields(want));
    // The handler's record is global, while the story goes with the tables at the end of this
    // test.
    seen.cutFrom = nullptr;
    first->next = nullptr;
    page1->firstItem = page2->firstItem = nullptr;
}

// A font number and style is named as its face is sent: by the face's PostScript name,
// the plain face's for a style without a face of its own.
TEST_F(EpsFontsTest, AFontIsNamedAsItsFaceIsSent) {
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(sans, 0);
    const auto sent = [](int16_t font, int16_t style) {
        std::string name;
        psFontNameOfStyle(font, style, &name, nullptr);
        return name;
    };
    EXPECT_EQ(sent(sans, 0), "DejaVuSans");
    // The installed fonts may or may not include a bold face, so the expected name is worked out
    // from what the service reports. An empty name means there is none and the plain face is sent.
    const std::string bold = fontService().postScriptName(sans, 1);
    EXPECT_EQ(sent(sans, 1), bold.empty() ? "DejaVuSans" : psFontNameOf(bold));
    EXPECT_EQ(sent(sans, 4), "DejaVuSans");
}

TEST_F(EpsFontsTest, ACharacterItsFontLacksIsCollectedInItsFallbackFont) {
    // Among these fonts only Noto Sans Mono has the Cyrillic Supplement letter U+0528.
    destroyFontList();
    service_.reset();
    service_.emplace(folder_, std::vector<const char*>{kNotoFontFolder});
    startFontList();
    const int16_t sans = fontService().fontNumberOfName("DejaVu Sans");
    const int16_t noto = fontService().fontNumberOfName("Noto Sans Mono");
    ASSERT_GT(sans, 0);
    ASSERT_GT(noto, 0);
    TextAttributeTables tables(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    ItemObject* box = textBoxOf(tables, u"A\u0528", sans, 12 * kPoint);
    ASSERT_TRUE(box);
    // An all-zero block has every preference bit off, which is the first state to be checked.
    Handle prefs = HandleNew(kAppPreferencesSize);
    std::memset(*prefs, 0, size_t(kAppPreferencesSize));
    setAppPreferences(prefs);
    // Uses a new pass and a new collection on each call, so a change of preference between calls
    // takes effect and nothing is carried over. A font without an entry gives an empty set.
    auto collected = [&](int16_t font) {
        TestJob job;
        GlyphCollection collection;
        std::unique_ptr<OutputPass> pass(createOutputPass(nullptr, kTextGlyphPass, box, job));
        pass->run(collection);
        std::set<uint16_t> characters;
        if (const FontGlyphEntry* entry = collection.find({font, 0}))
            for (auto [glyph, character] : entry->glyphCharacters) characters.insert(character);
        return characters;
    };
    EXPECT_EQ(collected(sans), (std::set<uint16_t>{'A', '-', 0x0528})) << "preference off: all in the run's font";
    EXPECT_TRUE(collected(noto).empty());
    // Changes the block that is already installed, so the next pass sees the bit without the
    // preferences being set again.
    setPreferenceBit(prefs, kPrefFlags28, 13, true);
    EXPECT_EQ(collected(sans), (std::set<uint16_t>{'A', '-'})) << "the run's hyphen in its font";
    EXPECT_EQ(collected(noto), (std::set<uint16_t>{0x0528})) << "the font it is drawn in";
    // Uninstalled before it is disposed, so the application preferences never refer to a freed
    // block.
    setAppPreferences(nullptr);
    HandleDispose(prefs);
}

}  // namespace
