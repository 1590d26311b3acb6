/*
 * Builds whole projects and libraries in memory with the program's own writer, opens them again
 * and compares what comes back with what went in. writeImage is the hub: it fills layouts,
 * resources and stories, writes them through a block file, converts the result for big-endian
 * cases and stamps the header last. The tests then pass that image, sometimes damaged on purpose,
 * to openDocumentFromMemory, or to openDocument by way of a temporary file. Hook handlers report
 * through the globals hooksSeen and cancelAtHook, which the fixture resets before a test. Many
 * tests also compare MemoryBytesInUse around an open, so a helper that keeps memory makes them
 * fail.
 */
#include "document/open/document_file_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/open/open_document.h"
#include "document/open/open_fixups.h"
#include "document/open/older_documents.h"
#include "document/document_listener.h"
#include "document/document_table.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/project_test_support.h"
#include "document/tests/scoped_test_document.h"
#include "document/tests/story_fixtures.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/big_endian_container.h"
#include "fileformat/tests/zeros_stream.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_kinds.h"
#include "items/item_list.h"
#include "items/item_owner_block.h"
#include "items/text_box_item.h"
#include "toolbox/fuzz/seed_files.h"
#include "attributes/document_id_table.h"
#include "colour/colour_objects.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_curves.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "resources/colour_table_access.h"
#include "text/text_resource_copy.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"
#include "toolbox/tests/special_files.h"
#include "toolbox/tests/temp_file.h"
#include "output/print_settings.h"
#include "text/composition/recomposition_queue.h"

namespace {

// A file of its own under /tmp, removed again.
class TempFile {
public:
    // The range begin() to end() leaves out the string's terminator, so a zero is added by hand.
    // The vector gives makeTempFile a buffer it may write the final name into, and path_ is taken
    // from it only after the call.
    explicit TempFile(const std::string& stem) {
        std::string pattern = "/tmp/galley_" + stem + "_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        makeTempFile(buffer.data());
        path_ = buffer.data();
    }
    // Works on the path, not on an open file, so a test may put something else there in the
    // meantime, as the fifo test does.
    ~TempFile() { removeTempFile(path_); }
    const std::string& path() const { return path_; }
    // trunc replaces what the file held, so an empty vector leaves a file of 0 bytes. The stream
    // closes when it goes out of scope, so the bytes are written out before the caller opens the
    // path.
    void write(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Binary mode and the streambuf iterator take bytes as they are, white space included. The {}
    // is the end-of-stream iterator, so an empty file gives an empty vector.
    std::vector<uint8_t> read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};

// Hooks in the order they were raised, with what their blocks said.
struct HookNote {
    // value is the document id for kHookDocumentOpened and the block's own value field for the
    // other hooks. The open test compares that field with the project id for the two project
    // hooks. version is compared with the format letter.
    int16_t hook;
    uint32_t value;
    int16_t version;
};
// Global because the handlers are plain functions that get nothing but the block. SetUp clears it,
// and a test that opens several images in a row must clear it again before each one, or the notes
// of two opens run together.
std::vector<HookNote> hooksSeen;
// The hook at which noteHook answers kCancelledCode; 0 lets every open go through. It acts on
// whatever open runs next, so a test that sets it must clear it before an open that should
// succeed.
int32_t cancelAtHook = 0;

// The hook number is a template argument because the handler's signature has no place for it. The
// note is stored before the answer is given, so a hook that cancels the open is in hooksSeen as
// well.
template <int16_t Hook>
int32_t noteHook(void* block) {
    // The block's type depends on the hook: a wrong cast would read other fields as the id and
    // version. Both branches compile for every hook, since this is a plain if.
    if (Hook == kHookDocumentOpened) {
        const auto* b = static_cast<const LayoutOpenedBlock*>(block);
        hooksSeen.push_back({Hook, b->documentId, b->version});
    } else {
        const auto* b = static_cast<const ProjectReadBlock*>(block);
        hooksSeen.push_back({Hook, b->value, b->version});
    }
    return cancelAtHook == Hook ? kCancelledCode : 0;
}

// Both arrays are indexed by the layout's position. A library has one layout and uses entry 0
// alone. An empty text means that the layout gets no text box, so storyTextOf answers "(none)" for
// "Inside" instead of an empty string.
const char* const kLayoutNames[] = {"Cover", "Inside", "Order form"};
const char16_t* const kStoryTexts[] = {u"Spring seeds", u"", u"Order by May"};

// A text box on the layout's only document spread, showing a story of the text.
void giveTextBox(DocumentRecord& layout, int32_t id, const char16_t* text) {
    // Spread 1 has to exist already, so giveSpreads must run first. The box is given its ids and
    // put on the spread before its story is made with it as owner; readers later get from the box
    // to the text through storyOfItem.
    SpreadRecord& spread = *spreadRecordAt(layout, 1);
    auto* box = static_cast<TextBoxItem*>(newItemOfKind(kItemTextBox));
    box->itemId = id;
    box->documentId = layout.documentId;
    box->shapeCode = 5;
    spread.appendItem(box);
    StoryRef ref = layout.model->textAttributeTables->createStory(false, kReasonBoxChain, box, nullptr);
    appendStoryText(storyOf(ref), text);
}

// Answers the text of the first text box that has a story. The third layout holds two boxes,
// "Order by May" and then "Sold out", and the first is the one the open test expects. A missing
// spread gives "(none)", not a crash.
std::u16string storyTextOf(DocumentRecord& layout) {
    TextAttributeTables* tables = layout.model->textAttributeTables;
    SpreadRecord* spread = spreadRecordAt(layout, 1);
    for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next)
        if (item->kind == kItemTextBox)
            if (Story* story = storyOf(tables->storyOfItem(item))) {
                // The string is made at full length first, because copyStoryText writes into
                // existing characters. The spaces are all overwritten when the copy delivers
                // characterCount characters.
                std::u16string text(static_cast<size_t>(story->characterCount()), u' ');
                copyStoryText(story->buffer(), 0, story->characterCount(), reinterpret_cast<uint16_t*>(text.data()));
                return text;
            }
    return u"(none)";
}

// The H&J set of the first paragraph run of the layout's story: what its format record
// names (-1 without a story).
int32_t paragraphHjSetOf(DocumentRecord& layout) {
    // The set is found in two steps: a paragraph run holds the index of a format record, and the
    // record's attributes hold the set's id. Unlike storyTextOf, this takes spread 1 for granted.
    TextAttributeTables* tables = layout.model->textAttributeTables;
    for (ItemObject* item = spreadRecordAt(layout, 1)->firstItem; item; item = item->next)
        if (Story* story = item->kind == kItemTextBox ? storyOf(tables->storyOfItem(item)) : nullptr)
            if (story->paragraphRunCount() > 0)
                return tables->formatRecords().paragraphRecord(story->paragraphRun(0).record).attributes.hjSetId;
    return -1;
}
// Changes the runs of every text box with a story on spread 1, where paragraphHjSetOf reads just
// the first run. The format record itself is rewritten, so runs that share a record change
// together.
void setParagraphHjSet(DocumentRecord& layout, int16_t id) {
    TextAttributeTables* tables = layout.model->textAttributeTables;
    for (ItemObject* item = spreadRecordAt(layout, 1)->firstItem; item; item = item->next)
        if (Story* story = item->kind == kItemTextBox ? storyOf(tables->storyOfItem(item)) : nullptr)
            for (int32_t i = 0; i < story->paragraphRunCount(); ++i) {
                FormatRecords& records = tables->formatRecords();
                const int32_t at = story->paragraphRun(i).record;
                ParagraphFormatRecord r = records.paragraphRecord(at);
                r.attributes.hjSetId = id;
                // The record is read as a copy, changed, and written back whole to its place in
                // the handle's block. The place is a byte offset, index times record size: record
                // 3 starts at 3 * sizeof r.
                writeRecord(r, *records.paragraphRecords() + at * int32_t(sizeof r), false);
            }
}

// One combination of file properties. Two letters, two byte orders, plain or enciphered, and
// project or library make the 16 images of the big open test.
struct Case {
    uint8_t letter;
    ByteOrderWord order;
    bool enciphered;
    bool library;
};

// Labels a failing case in the test log: {'D', kLittleEndianOrder, true, false} reads "D II
// enciphered project".
std::string nameOf(const Case& c) {
    return std::string(1, char(c.letter)) + (c.order == kLittleEndianOrder ? " II" : " MM") +
           (c.enciphered ? " enciphered" : " plain") + (c.library ? " library" : " project");
}

// The images the open tests read are seeds of the open's fuzz target (see
// writeSeedIfAsked).
void writeOpenSeed(Handle image, const Case& c) {
    // Much like nameOf but with dashes, as this becomes a file name: "D-II-enciphered-project".
    // The ending matters, since the seed test expects one layout of a project whose name ends in
    // "project1" and three of the others; these names must not end that way.
    const std::string name = std::string(1, char(c.letter)) + (c.order == kLittleEndianOrder ? "-II" : "-MM") +
                             (c.enciphered ? "-enciphered" : "-plain") + (c.library ? "-library" : "-project");
    const uint8_t* bytes = *image;
    EXPECT_TRUE(writeSeedIfAsked("document/fuzz/seeds", "open_document_fuzz", name,
                                 std::vector<uint8_t>(bytes, bytes + HandleSize(image))));
}

// The places of the stored handles of every layout part, for turning the image into a
// big-endian container.
std::vector<StoredHandlePlace> handlePlaces(Handle image, const Case& c, const DocumentCipherContext* cipher) {
    // The places are gathered as a side effect of reading: the file notes where stored handles lie
    // while the parts below are read through it. A part that is not read here leaves its handles
    // out of the list. The flag and byte order match those writeImage used to write a big-endian
    // image.
    HandleLoggingFile file(cipher, image, true, newFormatHandler(char(c.letter)), kDocumentDirectoryBlock,
                           kBigEndianOrder);
    const PartDirectory directory = readLayoutDirectory(file, c.letter);
    // Part 0 is the root and is read for any image. partOf answers 0 for a key that is not there,
    // so without a layout directory the list stays at that one part.
    std::vector<int32_t> parts{0};
    if (const int32_t part = directory.partOf(kLayoutDirectoryPart)) {
        DocumentCodec codec(&file, nullptr, nullptr, c.letter, 0, false);
        codec.selectPart(part, false);
        PartDirectory layouts;
        layouts.read(codec);
        for (const auto& [code, at] : layouts.entries) parts.push_back(at);
    }
    // The project's own handle: its version stamps.
    if (const int32_t part = directory.partOf(kProjectStampsPart)) {
        DocumentCodec codec(&file, nullptr, nullptr, c.letter, 0, false);
        codec.selectPart(part, false);
        // What is read is of no interest, just the fact that it was read. The guard releases the
        // handle at the end of the block.
        HandleGuard stamps;
        codec.read(stamps.h);
    }
    // And its module data.
    if (const int32_t part = directory.partOf(kProjectModuleDataPart)) {
        DocumentCodec codec(&file, nullptr, nullptr, c.letter, 0, false);
        TagContainer blocks;
        readModuleDataPart(codec, part, blocks);
    }
    for (int32_t part : parts) {
        // A fresh record for each part, so that what one layout read, or left half read, does not
        // get in the way of the next.
        ScopedTestDocument scratch;
        DocumentReadOptions options;
        options.layoutPart = part;
        // The model's parts are shared by the layouts, so they are read once, along with the root
        // part. Reading them again for a later layout would meet the same stored handles a second
        // time.
        options.modelParts = part == 0;
        // The later layouts name stories that the scratch records lack: their handles
        // are all read before that is found.
        try {
            // Only FileError is swallowed. Another kind of exception leaves the function and fails
            // the test that asked for the image.
            readLayoutFile(scratch.record(), file, c.letter, options);
        } catch (const FileError&) {
        }
    }
    return file.places;
}

// A new layout of the format's letter in a fresh slot of the document table, in the project
// when given.
DocumentRecord& newLayout(ProjectObject* project, uint8_t letter) {
    // The slot comes first, then the id for that slot, then the record's contents; the letter is
    // set after initDocumentRecord so that it stands over whatever the set-up put there. With a
    // null project nothing else closes the layout, so the caller must keep its documentIndex and
    // close it.
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
    DocumentRecord& layout = *table.documentAtIndex(index);
    layout.documentId = table.assignDocumentId(index);
    initDocumentRecord(layout);
    layout.versionLetter = letter;
    return layout;
}

// A project of three layouts (or a library of one), written through the codec; the first
// layout's print settings, and the format handler, when given.
Handle writeImage(const Case& c, Handle printSettings = nullptr, std::unique_ptr<FormatHandler> handler = nullptr) {
    // The returned image belongs to the caller, who passes it to an open or disposes of it. The
    // project and layouts made here are closed before the return, so the image is what remains of
    // them. printSettings goes over to the first layout, and handler to the file, so neither may
    // be used again by the caller.
    const String name("Seed catalogue");
    ProjectObject* project = c.library ? nullptr : projectRegistry->createProject(&name, 1);
    if (project) {
        // A version stamp of the project's own.
        ProjectVersionStamp stamp{{0x12, 0x34, 0x56, 0x00}};
        EXPECT_EQ(project->recordProjectVersion(&stamp, 4), 0);
        // A module's data of the project's own.
        Handle data = HandleNew(5);
        // Five bytes without a terminator. The handle passes to moduleData and is not disposed of
        // here; the open test compares the same five bytes, 50 4D 4F 44 21.
        std::memcpy(*data, "PMOD!", 5);
        EXPECT_EQ(project->moduleData.set(fourCC("Pmod"), 2, data), noErr);
    }
    std::vector<DocumentRecord*> layouts;
    // A library's layout is in no project, so closing a project would not release it. Its index is
    // kept here for the loop at the end.
    std::vector<DocumentIndex> own;
    for (int i = 0; i < (c.library ? 1 : 3); ++i) {
        DocumentRecord& layout = newLayout(project, c.letter);
        const DocumentIndex index = layout.documentIndex;
        layout.name.assign(kLayoutNames[i]);
        if (project) {
            project->addLayoutToProject(index, true);
            project->assignLayoutKey(index);
        } else {
            own.push_back(index);
        }
        // Gives layout i a count of i + 1 pages: 1, 2 and 3. The differing counts let the open
        // test notice layouts that come back in the wrong order. This has to come before
        // giveTextBox, which needs spread 1.
        giveSpreads(layout, {}, {static_cast<int16_t>(i + 1)});
        if (i == 0 && printSettings) {
            // The record already has a settings handle from its set-up. It is disposed of before
            // the pointer is replaced, or it would be lost and upset the memory counts.
            HandleDispose(layout.printSettings);
            layout.printSettings = printSettings;
        }
        // Item ids are 10 for the first layout's box and 12 for the third's; the extra box further
        // down takes 20, so ids within a layout stay distinct.
        if (*kStoryTexts[i]) giveTextBox(layout, 10 + i, kStoryTexts[i]);
        if (i == 2) {
            // The last layout's own parts: an item list of its box and a second one, and a
            // page tag.
            giveTextBox(layout, 20, u"Sold out");
            SpreadRecord& spread = *spreadRecordAt(layout, 1);
            // Links the box 12 with the box 20, so both must be on the spread by now. The open
            // test looks for a list of two members whose keyB is the 7 given here.
            EXPECT_EQ(linkItems(spread.firstItem, spread.firstItem->next, 0x4C4B5400, 7), 0);
            Handle tag = HandleNew(2);
            // Two bytes: the digit and its terminator.
            std::memcpy(*tag, "3", 2);
            EXPECT_EQ(layout.pageTags[1].set(fourCC("Vtag"), 0, tag), noErr);
        }
        // These pointers are kept while further layouts are allocated, so the code counts on the
        // document table leaving its records where they are.
        layouts.push_back(&layout);
    }
    // Resources are added through the first layout's model alone, and the open test reads them
    // back through the first layout as well.
    ResourceTables& resources = *layouts[0]->model->resourceTables;
    EXPECT_TRUE(addBuiltInColours(resources.colours));
    OrdinaryColour moss;
    moss.setName("Moss");
    int32_t id = 0;
    EXPECT_EQ(resources.colours.addColourDefinition(moss, 30, &id), kResourceDone);

    // Style sheets that name each other: 'C' stores them packed, by position.
    {
        // The braces zero the whole record, so fields that are not set below have a known value.
        // The size holds 11 in the upper 16 bits, which is 720,896. The heading's own 9 differs
        // from it, so the open test can tell which of the two sizes survived.
        CharacterStyleRecord emphasis{};
        setRecordName(emphasis.header.name, "Emphasis");
        emphasis.character.fontSize = 11 << 16;
        int32_t at = 0;
        EXPECT_EQ(resources.characterStyles.addRawRecord(&emphasis, 60, &at), kResourceDone);
        // addRawRecord answers a position, while styles refer to each other by id. The id
        // therefore has to be fetched from the entry at that position.
        const int32_t emphasisId = resources.characterStyles.resourceAtIndex(at)->id;
        ParagraphStyleRecord heading{};
        setRecordName(heading.header.name, "Heading");
        // Takes the real id of the first paragraph style instead of a fixed number. This needs a
        // fresh table to hold at least one style.
        heading.header.basedOnId = resources.paragraphStyles.resourceAtIndex(0)->id;
        heading.characterStyleId = emphasisId;
        heading.measures118[1] = 0x48000;
        // Its own size, which a 'C' file gives up for the size of the style it names.
        heading.character.fontSize = 9 << 16;
        // An H&J set past a gap in the ids, named by the heading; 'C' names it by place.
        HjSetRecord tight{};
        setRecordName(tight.name, "Tight");
        tight.values16[2] = 0x30000;
        EXPECT_EQ(resources.hyphenationSets.addRawRecord(&tight, 41, nullptr), kResourceDone);
        heading.hjSetId = 41;
        EXPECT_EQ(resources.paragraphStyles.addRawRecord(&heading, 70, nullptr), kResourceDone);
        DashStripeRecord dash{};
        setRecordName(dash.name, "Long gaps");
        // Four elements are in use, so index 3 is the last one. A value there shows that the whole
        // run of elements travels, not just its beginning.
        dash.elementCount = 4;
        dash.elements[3] = 0x8000;
        EXPECT_EQ(resources.dashes.addRawRecord(&dash, 57, nullptr), kResourceDone);
    }
    // The first story's paragraphs are set with that H&J set too.
    setParagraphHjSet(*layouts[0], 41);

    // The model's id table travels from format 'D' on.
    DocumentIdTable& ids = layouts[0]->model->documentIdTable();
    // One record is allocated, so the open test expects one from a 'D' file and none from a 'C'
    // file.
    ids.records[ids.allocateId()] = {1, 2, 0x30000, 4};

    // Zeroed, so a plain case passes a context that enciphers nothing. The key is drawn anew for
    // each enciphered image, so such images differ from run to run. The open gets no key from the
    // tests: whatever it needs must be in the file, put there by writeDocumentFile.
    DocumentCipherContext cipher{};
    if (c.enciphered) {
        cipher.enciphers = 1;
        const std::vector<uint32_t> key = randomWords(4);
        for (int i = 0; i < 4; ++i) cipher.key[i] = key[static_cast<size_t>(i)];
    }
    Handle image = HandleNew(0);
    {
        // The block ends the writer's file object before handlePlaces opens the same image through
        // a file of its own. A handler passed in replaces the normal one for the letter, which is
        // how a test gets chosen bytes into one part.
        BlockDocumentFile file(&cipher, image, c.order != kLittleEndianOrder,
                               handler ? std::move(handler) : newFormatHandler(char(c.letter)),
                               kDocumentDirectoryBlock, c.order);
        writeDocumentFile(file, layouts, project, c.letter, &cipher, c.library);
    }
    if (c.order != kLittleEndianOrder) {
        // The writer already used the file's byte order for its own fields; this step deals with
        // the contents of stored handles, for which it needs their places. It runs before the
        // header is stamped.
        EXPECT_EQ(convertContainerToBigEndian(image, handlePlaces(image, c, &cipher), char(c.letter), &cipher), noErr);
    }
    // Copied over the start of the image as the last change to it, so the conversion above does
    // not touch it. The header carries the letter, the byte order and whether this is a library.
    const DocumentFileHeader header = documentFileHeaderOf(c.letter, c.order, c.library);
    std::memcpy(*image, &header, sizeof header);
    // Closing the project releases its layouts, and the loop after it does the same for a
    // library's layout. The pointers in layouts are dead from here on.
    if (project) projectRegistry->closeProject(project);
    for (DocumentIndex index : own) documentTable().closeDocument(index);
    return image;
}

// Gives a test the four noting hooks, clean globals and the program's resources. The order
// matters: the base class sets up first and tears down last, around what is done here.
class DocumentFileJobTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        hooksSeen.clear();
        cancelAtHook = 0;
        for (int16_t hook : {kHookDocumentOpened, kHookResourceTablesRead, kHookProjectPartsRead, kHookProjectRead}) {
            uint16_t handle = 0;
            // The loop's hook is a run-time value, but noteHook needs it at compile time, so this
            // chain picks the matching instance. A hook added to the list above must be added here
            // too, or it falls through to the kHookProjectRead handler and is noted under the
            // wrong number.
            HookHandler handler = hook == kHookDocumentOpened        ? noteHook<kHookDocumentOpened>
                                  : hook == kHookResourceTablesRead ? noteHook<kHookResourceTablesRead>
                                  : hook == kHookProjectPartsRead   ? noteHook<kHookProjectPartsRead>
                                                                    : noteHook<kHookProjectRead>;
            ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        }
    }
    void TearDown() override {
        // These globals outlive a test. GoogleTest runs TearDown even after a failed ASSERT has
        // left the test body early, so the held keys or silent mode of one test do not reach the
        // next.
        fileOperationFlags = 0;
        keyModifierState = 0;
        silentOpenMode = 0;
        ProjectTest::TearDown();
    }
    // As a member it is made before SetUp and destroyed after TearDown, so the resources are there
    // during both.
    ScopedProgramResources resources_;
};

TEST_F(DocumentFileJobTest, ProjectsAndLibrariesOpenWithEveryPartInItsStore) {
    // A first open makes the program-wide tables that stay (made on first use), so that
    // each open below is measured alone.
    {
        int32_t projectId = -1;
        ASSERT_EQ(openDocumentFromMemory(writeImage({'C', kLittleEndianOrder, false, false}), 0, "warm", 0,
                                         &projectId, nullptr),
                  0);
        projectRegistry->closeProject(projectRegistry->projectById(projectId));
    }
    for (uint8_t letter : {uint8_t{'C'}, uint8_t{'D'}})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder})
            for (bool enciphered : {false, true})
                for (bool library : {false, true}) {
                    const Case c{letter, order, enciphered, library};
                    SCOPED_TRACE(nameOf(c));
                    hooksSeen.clear();
                    Handle image = writeImage(c);
                    // Has to come before the open, which takes the image over; its bytes cannot be
                    // read afterwards.
                    writeOpenSeed(image, c);
                    int32_t projectId = -1;
                    DocumentId documentId = -1;
                    // The image is counted in the bytes in use now but is gone once the open has
                    // consumed it, so its size is taken off. With 900,000 bytes in use and an
                    // image of 60,000, the count after closing must be 840,000.
                    const int64_t inUse = MemoryBytesInUse() - HandleSize(image);
                    ASSERT_EQ(openDocumentFromMemory(image, 0, "Seeds", 0, &projectId, &documentId), 0);
                    DocumentTable& table = documentTable();
                    const DocumentIndex index = table.documentIndexOfId(documentId);
                    ASSERT_TRUE(table.isValidDocumentIndex(index));
                    DocumentRecord& current = *table.documentAtIndex(index);
                    std::vector<DocumentRecord*> layouts;
                    ProjectObject* project = library ? nullptr : projectRegistry->projectById(projectId);
                    if (library) {
                        EXPECT_EQ(current.project, nullptr);
                        layouts.push_back(&current);
                    } else {
                        ASSERT_NE(project, nullptr);
                        layouts = project->layoutRecords();
                        ASSERT_EQ(layouts.size(), 3u);
                        EXPECT_EQ(&current, layouts[0]) << "the current layout is the first";
                    }
                    if (!library) {
                        SpreadRecord& spread = *spreadRecordAt(*layouts[2], 1);
                        ASSERT_NE(spread.firstItem, nullptr);
                        ItemOwnerBlock* list = spread.firstItem->ownerBlock;
                        ASSERT_NE(list, nullptr) << "the last layout keeps its item list";
                        EXPECT_EQ(list->members.size(), 2u);
                        // EXPECT_EQ takes its arguments by reference. The unary plus turns the
                        // field into a plain value first, which a field of a packed record needs;
                        // the same is done for other record fields below.
                        EXPECT_EQ(+list->keyB, 7u);
                        EXPECT_TRUE(layouts[2]->pageTags[1].get(fourCC("Vtag"))) << "and its page tag";
                        ASSERT_EQ(HandleSize(project->versionHistory), 4) << "the project's version stamp";
                        // writeImage recorded 12 34 56 00. The third byte comes back one higher,
                        // 57, while the others and the length of four stay as they were.
                        EXPECT_EQ(std::memcmp(*project->versionHistory, "\x12\x34\x57\x00", 4), 0);
                        // The project's module data, kept from 'D' on.
                        if (letter >= 'D') {
                            const Handle data = project->moduleData.get(fourCC("Pmod"), 2);
                            ASSERT_NE(data, nullptr) << "the project's module data";
                            EXPECT_EQ(std::vector<uint8_t>(*data, *data + HandleSize(data)),
                                      (std::vector<uint8_t>{0x50, 0x4D, 0x4F, 0x44, 0x21}));
                            EXPECT_EQ(project->moduleData.entries().size(), 1u);
                        } else {
                            EXPECT_TRUE(project->moduleData.empty()) << "a 'C' file keeps none";
                        }
                    }
                    for (size_t i = 0; i < layouts.size(); ++i) {
                        EXPECT_EQ(layouts[i]->name.str(), kLayoutNames[i]);
                        EXPECT_EQ(documentPageCount(*layouts[i]), static_cast<int32_t>(i + 1));
                        // For "Inside" the expected text is "(none)": no box was written, and none
                        // may appear.
                        EXPECT_EQ(storyTextOf(*layouts[i]), *kStoryTexts[i] ? kStoryTexts[i] : u"(none)");
                        EXPECT_EQ(layouts[i]->versionLetter, letter);
                        // The open composed the text it read.
                        SpreadRecord* spread = spreadRecordAt(*layouts[i], 1);
                        for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next) {
                            TextBoxItem* box = asTextBox(item);
                            if (box && *kStoryTexts[i]) {
                                EXPECT_EQ(box->lines.state, 1) << "composed when the open ended";
                            }
                        }
                    }
                    // Together with the line states above, this shows that no text is left waiting
                    // for composition after the open.
                    EXPECT_TRUE(recompositionQueueEmpty());
                    ResourceTables& resources = *current.model->resourceTables;
                    EXPECT_FALSE(resources.colours.isColourNameFree("Moss"));
                    {
                        // findResourceByName answers a position, and a missing name shows as a
                        // position not below count(). resourceIndexOfId, used further down, shows
                        // a missing id as a negative number, hence the different checks before
                        // resourceAtIndex.
                        const int32_t heading = resources.paragraphStyles.findResourceByName("Heading");
                        const int32_t emphasis = resources.characterStyles.findResourceByName("Emphasis");
                        ASSERT_LT(heading, resources.paragraphStyles.count());
                        ASSERT_LT(emphasis, resources.characterStyles.count());
                        const auto& record = *static_cast<const ParagraphStyleRecord*>(
                            resources.paragraphStyles.resourceAtIndex(heading)->recordData());
                        // References are compared with the ids the reopened tables hold, not with
                        // the numbers used for writing, since a 'C' file names styles by position
                        // and need not bring the same ids back.
                        EXPECT_EQ(+record.header.basedOnId, resources.paragraphStyles.resourceAtIndex(0)->id);
                        EXPECT_EQ(+record.characterStyleId, resources.characterStyles.resourceAtIndex(emphasis)->id);
                        EXPECT_EQ(+record.measures118[1], 0x48000);
                        // The heading was written with size 9 and names "Emphasis" of size 11. A
                        // 'D' file returns 9, a 'C' file 11.
                        EXPECT_EQ(+record.character.fontSize, letter == 'C' ? 11 << 16 : 9 << 16);
                        // The set is looked up through the heading's reference and then recognised
                        // by its name and a value. Comparing with 41 would be too strict, because
                        // 'C' stores the set's place. The dash below, in contrast, must still have
                        // id 57 in both formats.
                        const int32_t tight = resources.hyphenationSets.resourceIndexOfId(record.hjSetId);
                        ASSERT_GE(tight, 0);
                        const auto& hj = *static_cast<const HjSetRecord*>(
                            resources.hyphenationSets.resourceAtIndex(tight)->recordData());
                        EXPECT_EQ(recordName(hj.name), "Tight");
                        EXPECT_EQ(+hj.values16[2], 0x30000);
                        const int32_t dash = resources.dashes.resourceIndexOfId(57);
                        ASSERT_GE(dash, 0) << "a dash keeps its id";
                        const auto& d = *static_cast<const DashStripeRecord*>(resources.dashes.resourceAtIndex(dash)->recordData());
                        EXPECT_EQ(recordName(d.name), "Long gaps");
                        EXPECT_EQ(+d.elementCount, 4);
                        EXPECT_EQ(+d.elements[3], 0x8000);
                        EXPECT_EQ(paragraphHjSetOf(*layouts[0]), +record.hjSetId)
                            << "the text's paragraphs name the same set as the heading";
                    }
                    const DocumentIdTable& ids = current.model->documentIdTable();
                    EXPECT_EQ(ids.records.size(), letter >= 'D' ? 1u : 0u);

                    // Hooks: 730 after the model's parts, 911 after the project's own,
                    // 46 for each layout, 975 last; a library tells only 730.
                    std::vector<int16_t> order;
                    for (const HookNote& n : hooksSeen) {
                        order.push_back(n.hook);
                        EXPECT_EQ(n.version, letter);
                    }
                    const std::vector<int16_t> want =
                        library ? std::vector<int16_t>{kHookResourceTablesRead}
                                : std::vector<int16_t>{kHookResourceTablesRead, kHookProjectPartsRead,
                                                       kHookDocumentOpened,     kHookDocumentOpened,
                                                       kHookDocumentOpened,     kHookProjectRead};
                    EXPECT_EQ(order, want);
                    if (!library) {
                        // The positions follow from the order checked just before: 0 the resource
                        // tables, 1 the project's parts, 2 to 4 the layouts in their order, 5 the
                        // finished project.
                        EXPECT_EQ(hooksSeen[1].value, static_cast<uint32_t>(projectId));
                        for (int i = 0; i < 3; ++i)
                            EXPECT_EQ(hooksSeen[2 + i].value, static_cast<uint32_t>(layouts[size_t(i)]->documentId));
                        EXPECT_EQ(hooksSeen[5].value, static_cast<uint32_t>(projectId));
                        projectRegistry->closeProject(project);
                    } else {
                        table.closeDocument(index);
                    }
                    // Stands after the close in both branches. project, layouts and current must
                    // not be used any more at this point.
                    EXPECT_EQ(MemoryBytesInUse(), inUse) << "closing what was opened releases it all";
                }
}

// Each layout's listeners hear that it was opened once, and only once its completion has
// run (its style fonts checked); a listener a module attaches when hook 46 announces the
// layout hears it too.
struct OpenedProbe : DocumentListener {
    // Notes the layout's font check stage at the moment the notice arrives. The length of
    // fontCheckStages thus counts the notices, and its values tell how far the layout's completion
    // had come.
    DocumentRecord* layout = nullptr;
    std::vector<uint8_t> fontCheckStages;
    void applyNotification(const DocumentNotification& notification) override {
        if (dynamic_cast<const DocumentOpenedNotice*>(&notification)) fontCheckStages.push_back(layout->fontCheckStage);
    }
};
// Holds the probes by pointer because the layouts keep their raw addresses: the vector may move
// its elements when it grows, but the probes themselves stay put.
std::vector<std::unique_ptr<OpenedProbe>> openedProbes;

int32_t attachOpenedProbe(void* block) {
    const auto* b = static_cast<const LayoutOpenedBlock*>(block);
    DocumentTable& table = documentTable();
    // The block names the layout by id, which is turned into a table index and then into the
    // record. An id without a record attaches nothing, and the 0 lets the open go on.
    DocumentRecord* layout = table.documentAtIndex(table.documentIndexOfId(static_cast<DocumentId>(b->documentId)));
    if (!layout) return 0;
    auto probe = std::make_unique<OpenedProbe>();
    probe->layout = layout;
    addDocumentListener(*layout, probe.get());
    openedProbes.push_back(std::move(probe));
    return 0;
}

TEST_F(DocumentFileJobTest, LayoutsHearTheyOpenedOnceCompleted) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookDocumentOpened, attachOpenedProbe, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    int32_t projectId = -1;
    ASSERT_EQ(openDocumentFromMemory(writeImage({'D', kLittleEndianOrder, false, false}), 0, "told", 0, &projectId,
                                     nullptr),
              0);
    // Taken off straight after the open, so that a later open does not attach probes of its own.
    // The fixture's noteHook on the same hook stays.
    unregisterHookHandler(kHookDocumentOpened, handle);
    ASSERT_EQ(openedProbes.size(), 3u);
    for (const auto& probe : openedProbes) {
        // A vector of exactly one kFontCheckDone covers both rules: two notices would make it
        // longer, and a notice sent too early would hold another stage.
        EXPECT_EQ(probe->fontCheckStages, (std::vector<uint8_t>{kFontCheckDone}));
        // The layout must forget the probe before clear() destroys it, and both must happen before
        // the project is closed, while probe->layout is still valid.
        removeDocumentListener(*probe->layout, probe.get());
    }
    openedProbes.clear();
    projectRegistry->closeProject(projectRegistry->projectById(projectId));
}

// The failures of an open: each answers its code and leaves no project or layout behind.
TEST_F(DocumentFileJobTest, FailedOpensAnswerTheirCodeAndLeaveNothing) {
    // One way to make an open fail. spoil changes the finished image before it is opened, silent
    // goes into silentOpenMode and cancelAt into cancelAtHook. The spoil lambdas capture nothing,
    // so they convert to plain function pointers.
    struct Failure {
        const char* why;
        int16_t code;
        void (*spoil)(Handle image);
        uint8_t silent;
        int32_t cancelAt;
    };
    const Failure failures[] = {
        // Format 'B' and files without the signature belong to the legacy reader, for which
        // the rest of a 'D' file is damage.
        {"format 'B'", eofErr, [](Handle h) { (*h)[0] = 'B'; }, 0, 0},
        {"another signature", eofErr, [](Handle h) { (*h)[4] = 'X'; }, 0, 0},
        {"'MM' while nothing may be asked", kOtherByteOrderCode, [](Handle) {}, 1, 0},
        {"a module cancels after the project's parts", kCancelledCode, [](Handle) {}, 0, kHookProjectPartsRead},
        {"a module cancels after the whole project", kCancelledCode, [](Handle) {}, 0, kHookProjectRead},
        {"cut to 2,048 bytes", eofErr, [](Handle h) { HandleSetSize(h, 2048); }, 0, 0},
        {"cut to 16 bytes", eofErr, [](Handle h) { HandleSetSize(h, 16); }, 0, 0},
    };
    // The job over a file that is not there: -43, and nothing is made.
    FileSpec missing;
    // Making a FileSpec succeeds for a path with no file behind it, so the failure has to come
    // from the job itself.
    ASSERT_EQ(FileSpecFromPath("/tmp/galley_no_such_document_81", &missing), noErr);
    try {
        // The constructor is expected to throw, so no job exists afterwards and the next line runs
        // only if it did not.
        DocumentFileJob job(&missing, 0, 0, nullptr, nullptr, 0);
        ADD_FAILURE() << "a job over a missing file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), fnfErr);
    }
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.why);
        // Only the byte order case needs a big-endian image, and that one is plain. The other
        // cases use an enciphered little-endian image, so their failures also take the deciphering
        // path.
        const bool bigEndian = f.code == kOtherByteOrderCode;
        Handle image = writeImage({'D', bigEndian ? kBigEndianOrder : kLittleEndianOrder, !bigEndian, false});
        f.spoil(image);
        const std::vector<uint8_t> before(*image, *image + HandleSize(image));
        HandleGuard copy(HandleNew(HandleSize(image)));
        std::memcpy(*copy.h, *image, before.size());
        silentOpenMode = f.silent;
        cancelAtHook = f.cancelAt;
        int32_t projectId = -1;
        DocumentId documentId = -1;
        // Measured after the spoiling, which may have shrunk the image: for the 2,048-byte case
        // exactly 2,048 bytes are taken off. The copy above exists by now and is counted both
        // before and after.
        const int64_t inUse = MemoryBytesInUse() - HandleSize(image);
        EXPECT_EQ(openDocumentFromMemory(image, 0, "Seeds", 0, &projectId, &documentId), f.code);
        EXPECT_EQ(projectRegistry->firstProject(), nullptr) << "the half-read project is disposed of";
        EXPECT_EQ(MemoryBytesInUse(), inUse) << "what the read made is all released";
        // The caller's variable still holds the value it had before the call, so a failed open
        // gives out no id.
        EXPECT_EQ(projectId, -1);
        silentOpenMode = 0;
        cancelAtHook = 0;
    }
}

// Opening a file never writes to it: a file too short to be a document is refused as
// damaged and left as it was; a file of the other format is refused before anything is made.
TEST_F(DocumentFileJobTest, FilesOpenReadOnlyAndShortOnesStayAsTheyWere) {
    for (int32_t size : {0, 16, 2048}) {
        SCOPED_TRACE(size);
        TempFile file("short-document");
        std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
        if (size >= 16) {
            // Copied into a vector that may be just 16 bytes long, so the header must not be
            // larger than that. The 16 and 2,048 byte files thus begin like a 'D' document and
            // fail for what is missing after it, while the empty file has no header at all.
            const DocumentFileHeader header = documentFileHeaderOf('D', kLittleEndianOrder, false);
            std::memcpy(bytes.data(), &header, sizeof header);
        }
        file.write(bytes);
        FileSpec fileSpec;
        ASSERT_EQ(FileSpecFromPath(file.path().c_str(), &fileSpec), noErr);
        EXPECT_EQ(openDocument(&fileSpec, 0, 0, 0, nullptr, nullptr, 0), eofErr);
        EXPECT_EQ(file.read(), bytes);
        EXPECT_EQ(projectRegistry->firstProject(), nullptr);
    }
    // The real thing opens from a file too.
    Handle image = writeImage({'D', kLittleEndianOrder, true, false});
    TempFile file("project");
    file.write(std::vector<uint8_t>(*image, *image + HandleSize(image)));
    // Here the image is not handed to an open, so the test must dispose of it. What follows can
    // draw on the file alone.
    HandleDispose(image);
    FileSpec fileSpec;
    ASSERT_EQ(FileSpecFromPath(file.path().c_str(), &fileSpec), noErr);
    int32_t projectId = -1;
    ASSERT_EQ(openDocument(&fileSpec, 0, 0, 0, &projectId, nullptr, 0), 0);
    ProjectObject* project = projectRegistry->projectById(projectId);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->projectLayoutCount(), 3);
    projectRegistry->closeProject(project);
}

TEST_F(DocumentFileJobTest, WhatIsNoRegularFileIsRefusedAtOnce) {
    TempFile fifo("fifo");
    // TempFile is used for its unique name. Its regular file has to go first, because a fifo
    // cannot be made at a path that is taken.
    std::filesystem::remove(fifo.path());
    ASSERT_TRUE(makeFifo(fifo.path()));
    const std::string folder = fifo.path() + ".d";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const std::string& path : {fifo.path(), folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        FileSpec fileSpec;
        ASSERT_EQ(FileSpecFromPath(path.c_str(), &fileSpec), noErr);
        // Opening a fifo for reading normally waits for a writer, and /dev/zero has no end. The
        // refusal therefore has to rest on what kind of file it is, not on reading it, and the
        // time limit watches for that.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(openDocument(&fileSpec, 0, 0, 0, nullptr, nullptr, 0), paramErr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(projectRegistry->firstProject(), nullptr);
    }
    // TempFile knows only its own path, so the folder is removed here. The call removes an empty
    // directory.
    std::filesystem::remove(folder);
}

// Exactly four combinations of held keys set one option each, and the options are clear
// after every open, failures included.
TEST_F(DocumentFileJobTest, HeldKeysSetOneOptionAndAreClearAfterEveryOpen) {
    // Three bits count: 0x20, 0x08 and 0x04, together 0x2C. One alone gives its option and all
    // three give kOpenAllHeld, but two of them, 0x24 or 0x28, give none. 0xFF counts as all three,
    // since the other bits are ignored: 0xFF & 0x2C is 0x2C.
    const struct {
        uint8_t keys;
        uint32_t option;
    } table[] = {{0x20, kOpenAltHeld}, {0x08, kOpenCtrlHeld}, {0x04, kOpenShiftHeld},
                 {0x2C, kOpenAllHeld}, {0x24, 0},             {0x00, 0},
                 {0xFF, kOpenAllHeld}, {0x28, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(int(row.keys));
        EXPECT_EQ(modifierOptions(row.keys), row.option);
        keyModifierState = row.keys;
        // Ten bytes are too short to be a document and give eofErr. The 4,096 zeros below are long
        // enough to be looked at and fail with kBadHeaderCode, so two different early exits are
        // checked for leaving the options clear.
        EXPECT_EQ(openDocumentFromMemory(HandleNew(10), 0, "short", 0, nullptr, nullptr), eofErr);
        HandleGuard other(HandleNewClear(4096));
        EXPECT_EQ(openDocumentFromMemory(other.release(), 0, "other", 0, nullptr, nullptr), kBadHeaderCode);
        // The mask limits the check to the key options; other bits of fileOperationFlags may be
        // set.
        EXPECT_EQ(fileOperationFlags & kOpenKeyOptions, 0u);
        FileSpec missing;
        ASSERT_EQ(FileSpecFromPath("/tmp/galley_no_such_document_81", &missing), noErr);
        // A missing file gives paramErr here, while the job built directly over the same path
        // throws fnfErr.
        EXPECT_EQ(openDocument(&missing, 0, 0, 0, nullptr, nullptr, 0), paramErr);
        EXPECT_EQ(fileOperationFlags & kOpenKeyOptions, 0u);
    }
}

// Damage found by hand: a box naming a story the file lacks, and a directory whose keys
// name the layout's own part, answer eofErr instead of an empty layout.
TEST_F(DocumentFileJobTest, ALostStoryOrASelfNamingDirectoryIsDamage) {
    // Plain and little-endian on purpose: the search below looks for the directory entry's bytes
    // in the image, which enciphering would hide and another byte order would turn round.
    Handle image = writeImage({'D', kLittleEndianOrder, false, true});
    // The library's text tables part: its directory entry now names the root part.
    {
        BlockDocumentFile file(nullptr, image, false, newFormatHandler('D'), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        PartDirectory directory = readLayoutDirectory(file, 'D');
        ASSERT_NE(directory.partOf(kTextTablesKey), 0);
    }
    HandleGuard copy(HandleNew(HandleSize(image)));
    std::memcpy(*copy.h, *image, static_cast<size_t>(HandleSize(image)));
    // Turning the stored key 12 into key 99 loses the text tables: the box's story is gone.
    bool changed = false;
    const int32_t size = HandleSize(image);
    // Reads a copy because probe lives to the end of the test, past the open that takes image
    // over.
    BlockDocumentFile probe(nullptr, copy.h, false, newFormatHandler('D'), kDocumentDirectoryBlock, kLittleEndianOrder);
    const int32_t textPart = readLayoutDirectory(probe, 'D').partOf(kTextTablesKey);
    // A directory entry is a 2-byte key followed at once by a 4-byte part number. Its position is
    // not known to be aligned, so the loop moves byte by byte and uses memcpy. For part 5 it would
    // look for 0C 00 05 00 00 00. Asking for key and part together keeps a chance 12 elsewhere
    // from matching, and at + 6 <= size keeps the last read inside the image.
    for (int32_t at = 0; at + 6 <= size && !changed; ++at) {
        int16_t key;
        int32_t part;
        std::memcpy(&key, *image + at, 2);
        std::memcpy(&part, *image + at + 2, 4);
        if (key == kTextTablesKey && part == textPart) {
            const int16_t other = 99;
            // Two bytes replace two, 0C 00 becoming 63 00, so the directory keeps its length and
            // its other entries. The text tables are still in the file, but nothing names them.
            std::memcpy(*image + at, &other, 2);
            changed = true;
        }
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(openDocumentFromMemory(image, 0, "lost", 0, nullptr, nullptr), eofErr);
}

// A file of the earlier single-layout form (settings before the directory, no layout
// list), as the program wrote its sample before projects were saved: it still opens whole.
TEST_F(DocumentFileJobTest, FilesOfTheEarlierSingleLayoutFormStillOpen) {
    const std::string path = std::string(GALLEY_DOCUMENT_TEST_DATA) + "/leaflet-single-layout-form.gdoc";
    FileSpec fileSpec;
    ASSERT_EQ(FileSpecFromPath(path.c_str(), &fileSpec), noErr);
    int32_t projectId = -1;
    DocumentId documentId = -1;
    ASSERT_EQ(openDocument(&fileSpec, 0, 0, 0, &projectId, &documentId, 0), noErr);
    ProjectObject* project = projectRegistry->projectById(projectId);
    ASSERT_NE(project, nullptr);
    // The earlier form has no list of layouts, yet it opens as a project with a single layout, and
    // the document id handed out is that layout's.
    ASSERT_EQ(project->layoutRecords().size(), 1u);
    DocumentRecord& layout = *project->layoutRecords()[0];
    EXPECT_EQ(layout.documentId, documentId);
    EXPECT_EQ(layout.name.str(), "Leaflet");
    EXPECT_EQ(layout.settings.documentSpreadCount, 2);
    EXPECT_EQ(documentPageCount(layout), 3);
    TextAttributeTables& tables = *layout.model->textAttributeTables;
    ASSERT_EQ(tables.storyCount(), 1u);
    EXPECT_EQ(storyOf(tables.storyAtIndex(0))->characterCount(), 86);
    EXPECT_EQ(layout.model->resourceTables->paragraphStyles.count(), 1);
    EXPECT_EQ(layout.model->resourceTables->characterStyles.count(), 1);
    // Opened and not touched, it is not changed: closing it asks nothing.
    EXPECT_EQ(project->projectModifiedState(), 0);
    projectRegistry->closeProject(project);

    // And from a memory image of the same bytes.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    Handle image = HandleNew(static_cast<int32_t>(bytes.size()));
    std::memcpy(*image, bytes.data(), bytes.size());
    // The open takes the image over; the same two id variables are used again, as the first
    // project is closed already.
    EXPECT_EQ(openDocumentFromMemory(image, 0, "leaflet", 0, &projectId, &documentId), noErr);
    ProjectObject* again = projectRegistry->projectById(projectId);
    ASSERT_NE(again, nullptr);
    // Read from memory it has no file that holds it: it stays changed.
    EXPECT_NE(again->projectModifiedState(), 0);
    projectRegistry->closeProject(again);
}

// A compressing handler that stores one marked handle as given stored bytes: a writer
// that left a compressed stream of any length it liked.
class StoringHandler : public CompressingFormatHandler {
public:
    explicit StoringHandler(std::vector<uint8_t> stored) : stored_(std::move(stored)) {}
    OSErr compress(Handle* handle, int32_t* storedSize, int mode, bool* compressed) override {
        // Only a handle that begins with "BOMB" is treated specially. The rest of the file goes
        // through the normal compression, so the image is sound apart from the one part. The size
        // is tested first, so that memcmp does not read past a shorter handle.
        if (!handle || !*handle || HandleSize(*handle) < 4 || std::memcmp(**handle, "BOMB", 4) != 0)
            return CompressingFormatHandler::compress(handle, storedSize, mode, compressed);
        // The result is left in work_, which the base class provides, and the caller's handle is
        // not changed. The former contents are disposed of before a new block is made, and a
        // failed allocation is returned before the size and the flag are set.
        HandleDisposeClear(&work_);
        if (OSErr err = HandleNewInto(&work_, static_cast<int32_t>(stored_.size()))) return err;
        std::memcpy(*work_, stored_.data(), stored_.size());
        *storedSize = static_cast<int32_t>(stored_.size());
        *compressed = true;
        return noErr;
    }

private:
    std::vector<uint8_t> stored_;
};

// Print settings stored as a compressed stream of 2,000,000,000 zeros (a file of about
// 2 MB) are refused as damage at once, before anything near that size is made.
TEST_F(DocumentFileJobTest, ASettingsPartThatWouldUnpackPastItsBoundIsRefused) {
    // Below 2,147,483,647, so the size still fits a signed 32-bit number and cannot be refused
    // merely for overflowing. It has to be caught by comparison with a bound.
    constexpr uint64_t kZeros = 2000000000;
    std::vector<uint8_t> stored = zerosStream(kZeros);
    // The first mebibytes inflate to zeros: the stream is a true one.
    EXPECT_TRUE(beginsWithZeros(stored, 3 << 20));
    // The trailer states the true unpacked length and follows directly after the stream. The part
    // is thus consistent in itself, and its size is what is wrong with it.
    CompressionTrailer trailer{kLittleEndianOrder, 0, kCompressionMagic, static_cast<uint32_t>(kZeros), 0};
    uint8_t trailerBytes[sizeof trailer];
    writeRecord(trailer, trailerBytes, false);
    stored.insert(stored.end(), trailerBytes, trailerBytes + sizeof trailerBytes);
    // The limit is 2,097,152 bytes, which means that the stream stands for more than 950 times its
    // own length.
    EXPECT_LT(stored.size(), 2u << 20);

    Handle marker = HandleNew(600);
    std::memset(*marker, 0, 600);
    // The first four bytes are what StoringHandler looks for; the handle serves as the first
    // layout's print settings until the writer compresses it.
    std::memcpy(*marker, "BOMB", 4);
    Handle image = writeImage({'D', kLittleEndianOrder, false, true}, marker, std::make_unique<StoringHandler>(stored));
    // Without this check the test could pass for the wrong reason, if the marked handle had never
    // reached the handler.
    ASSERT_GT(static_cast<size_t>(HandleSize(image)), stored.size()) << "the stream is in the file";
    const int64_t inUse = MemoryBytesInUse() - HandleSize(image);
    EXPECT_EQ(openDocumentFromMemory(image, 0, "bomb", 0, nullptr, nullptr), eofErr);
    EXPECT_EQ(MemoryBytesInUse(), inUse);
}

// The EPS form of the print settings lies in the file's byte order and opens as written;
// a block too short for the form opens as the form's defaults.
TEST_F(DocumentFileJobTest, PrintSettingsTravelInTheFilesByteOrder) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        Handle settings = HandleNewClear(kPrintSettingsSize);
        defaultPrintSettings(settings);
        // Four different bytes, so the two orders cannot be confused: DF 9B 57 13 in a
        // little-endian file and 13 57 9B DF in a big-endian one. The other fields keep their
        // defaults.
        HandleAs<EpsSettings>(settings)->options.epsFlags = 0x13579BDF;
        Handle image = writeImage({'D', order, false, false}, settings);
        const uint8_t little[4] = {0xDF, 0x9B, 0x57, 0x13}, big[4] = {0x13, 0x57, 0x9B, 0xDF};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*image);
        const uint8_t* end = bytes + HandleSize(image);
        const uint8_t* want = order == kLittleEndianOrder ? little : big;
        const uint8_t* other = order == kLittleEndianOrder ? big : little;
        // The wanted sequence must occur and its reverse must not. The image is written plain,
        // since enciphered settings could not be found by their bytes.
        EXPECT_NE(std::search(bytes, end, want, want + 4), end);
        EXPECT_EQ(std::search(bytes, end, other, other + 4), end);
        int32_t projectId = -1;
        DocumentId documentId = -1;
        ASSERT_EQ(openDocumentFromMemory(image, 0, "Seeds", 0, &projectId, &documentId), 0);
        ProjectObject* project = projectRegistry->projectById(projectId);
        ASSERT_NE(project, nullptr);
        DocumentRecord& first = *project->layoutRecords().at(0);
        // The size is checked with ASSERT before the handle is read as a structure, so a short
        // block ends the test instead of being read past its end.
        ASSERT_EQ(HandleSize(first.printSettings), kPrintSettingsSize);
        EXPECT_EQ(HandleAs<EpsSettings>(first.printSettings)->options.epsFlags, 0x13579BDFu);
        EXPECT_EQ(HandleAs<EpsSettings>(first.printSettings)->settings.resolution, 300);
        ASSERT_EQ(HandleSize(first.outputSettings), kOutputSettingsSize);
        EXPECT_EQ(HandleAs<PrintSettings>(first.outputSettings)->outputFlags, 0x82402000u);
        projectRegistry->closeProject(project);
    }
}

// The seeds of the open's fuzz target are files of our writers (writeOpenSeed and the
// seed writer), and each of them opens.
TEST_F(DocumentFileJobTest, TheFuzzSeedsAreFilesOfTheWriterThatOpen) {
    int32_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(GALLEY_OPEN_DOCUMENT_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++seeds;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(bytes.empty());
        Handle image = HandleNew(static_cast<int32_t>(bytes.size()));
        std::memcpy(*image, bytes.data(), bytes.size());
        int32_t projectId = -1;
        DocumentId documentId = -1;
        ASSERT_EQ(openDocumentFromMemory(image, 0, "Seed", 0, &projectId, &documentId), 0)
            << "write the seeds again (writeSeedIfAsked)";
        // A library has no project, so projectId still finds none and the layout is closed through
        // the document table by its id.
        if (ProjectObject* project = projectRegistry->projectById(projectId)) {
            const std::string name = entry.path().filename().string();
            const size_t layouts = name.ends_with("project1") ? 1u : 3u;
            EXPECT_EQ(project->layoutRecords().size(), layouts);
            projectRegistry->closeProject(project);
        } else {
            DocumentTable& table = documentTable();
            table.closeDocument(table.documentIndexOfId(documentId));
        }
    }
    // 16 + 12 + 2 make 30. A test that adds or drops a seed must change this number too.
    EXPECT_EQ(seeds, 30) << "the open tests' 16 ('C' and 'D', both byte orders, plain and enciphered, projects "
                            "and libraries), the writer's 12 (projects of one and three layouts, libraries) and "
                            "the shared content tests' two projects (a shared picture and a shared box; a box "
                            "of each kind with its hidden member item)";
}

}  // namespace

// A new layout's colours hold the built-in ones, so that a colour brought in from another
// project's text saves and reads back, every colour as it was.
TEST_F(DocumentFileJobTest, ANewLayoutSavesAColourPastedFromAnotherProject) {
    // The colour models run, as they do once the program has started.
    ASSERT_EQ(loadColourTables(), noErr);
    // The colour tables are loaded before the models are started and the state stack is made. The
    // matching calls stand at the end of the test, after the last use of a colour.
    ASSERT_EQ(startColourModelServices(), 1);
    ASSERT_EQ(initColourStateStack(), 0);
    const Case c{'D', kLittleEndianOrder, false, true};
    DocumentTable& table = documentTable();
    DocumentRecord& layout = newLayout(nullptr, c.letter);
    // The layout is in no project, so this index is needed to close it at the end.
    const DocumentIndex index = layout.documentIndex;
    giveSpreads(layout, {}, {1});
    ResourceTables& colours = *layout.model->resourceTables;
    for (int16_t process : {1, 5, 6, 7}) {
        EXPECT_NE(colours.colours.store().colourById(process), nullptr) << "process colour " << process;
    }

    // The other project's text is coloured "Gold"; pasting it brings the colour along.
    ResourceTables* other = apiNewDefaultResourceTables();
    ColourTable* otherColours = nullptr;
    ASSERT_EQ(colourTableOfTables(other, &otherColours), 0);
    OrdinaryColour gold;
    gold.setName("Gold");
    const uint16_t goldRgb[3] = {0xFFFF, 0xC000, 0};
    char goldValue[kColourValueTextBytes] = {};
    // Turns the RGB triple into the model's value text. That text is given to the colour here and
    // compared with what the reopened file answers near the end.
    ASSERT_NE(callColourModel301(kRgbModel, goldRgb, goldValue), 0);
    int32_t which = kColourValueFirst;
    uint32_t model = kRgbModel;
    gold.setValue(&which, &model, goldValue);
    int16_t goldId = kNoColour;
    colourListOf(otherColours)->addColourDefinition(gold, &goldId);
    ASSERT_GE(goldId, 0);
    TextResourceCopy paste({other, otherColours, nullptr, nullptr},
                           {layout.model->resourceTables, layout.model->colourTable, nullptr, nullptr});
    // The answer is the colour's id in the layout's own tables, which need not equal goldId, so
    // the later lookups use pasted.
    const int16_t pasted = paste.colourFor(goldId);
    ASSERT_GE(pasted, 0);
    ASSERT_NE(colours.colours.store().colourById(pasted), nullptr);

    // The layout as a library file.
    const auto layoutFile = [&] {
        Handle image = HandleNew(0);
        DocumentCipherContext cipher{};
        BlockDocumentFile file(&cipher, image, false, newFormatHandler(char(c.letter)), kDocumentDirectoryBlock,
                               c.order);
        std::vector<DocumentRecord*> layouts{&layout};
        EXPECT_NO_THROW(writeDocumentFile(file, layouts, nullptr, c.letter, &cipher, true));
        const DocumentFileHeader header = documentFileHeaderOf(c.letter, c.order, true);
        std::memcpy(*image, &header, sizeof header);
        return image;
    };
    Handle image = layoutFile();

    int32_t projectId = -1;
    DocumentId documentId = -1;
    ASSERT_EQ(openDocumentFromMemory(image, 0, "Pasted", 0, &projectId, &documentId), 0);
    DocumentRecord& reopened = *table.documentAtIndex(table.documentIndexOfId(documentId));
    const ColourStore& saved = colours.colours.store();
    const ColourStore& read = reopened.model->resourceTables->colours.store();
    // Equal counts, together with each saved id being found in the loop, mean that both stores
    // hold the same ids: none lost and none added.
    ASSERT_EQ(read.colours.size(), saved.colours.size());
    for (const auto& [id, entry] : saved.colours) {
        SCOPED_TRACE(id);
        const auto found = read.colours.find(id);
        ASSERT_NE(found, read.colours.end());
        EXPECT_EQ(found->second->name(), entry->name());
        ASSERT_NE(entry->definition, nullptr);
        ASSERT_NE(found->second->definition, nullptr);
        const auto* wasObject = dynamic_cast<const ColourObject*>(entry->definition.get());
        const auto* isObject = dynamic_cast<const ColourObject*>(found->second->definition.get());
        ASSERT_NE(wasObject, nullptr);
        ASSERT_NE(isObject, nullptr);
        const ColourObject& was = *wasObject;
        const ColourObject& is = *isObject;
        EXPECT_EQ(is.colourDefinitionType(), was.colourDefinitionType());
        EXPECT_EQ(is.kind(), was.kind());
        EXPECT_EQ(is.flags(), was.flags());
        EXPECT_EQ(is.marks(), was.marks());
        int32_t wasSettings[6] = {}, isSettings[6] = {};
        was.settings(wasSettings);
        is.settings(isSettings);
        EXPECT_TRUE(std::equal(std::begin(isSettings), std::end(isSettings), std::begin(wasSettings)));
        char wasName[256] = {}, isName[256] = {};
        was.name(wasName);
        is.name(isName);
        EXPECT_STREQ(isName, wasName);
        // Two separate cursors, because getValue takes the selector by pointer; with a shared one
        // the first call could influence the second.
        int32_t first = kColourValueFirst, again = kColourValueFirst;
        uint32_t wasModel = 0, isModel = 0;
        char wasValue[kColourValueTextBytes] = {}, isValue[kColourValueTextBytes] = {};
        was.getValue(&first, &wasModel, wasValue);
        is.getValue(&again, &isModel, isValue);
        EXPECT_EQ(isModel, wasModel);
        EXPECT_STREQ(isValue, wasValue);
        // isEqual comes after the single comparisons, so that a failure also shows which property
        // differs.
        EXPECT_TRUE(is.isEqual(was));
    }
    EXPECT_EQ(read.colours.at(pasted)->name(), "Gold");
    char value[kColourValueTextBytes] = {};
    which = kColourValueFirst;
    // The cast to a reference throws if the definition is of another type, where the pointer casts
    // above answer null.
    dynamic_cast<const ColourObject&>(*read.colours.at(pasted)->definition).getValue(&which, &model, value);
    EXPECT_EQ(model, kRgbModel);
    EXPECT_STREQ(value, goldValue);
    projectRegistry->closeProject(projectRegistry->projectById(projectId));

    // A file whose layout keeps no colours of its own, as older ones may, still opens, with
    // the process colours that its next save needs.
    colours.colours.removeAll(1);
    ASSERT_EQ(openDocumentFromMemory(layoutFile(), 0, "Bare", 0, &projectId, &documentId), 0);
    const ColourResourceList& bare = table.documentAtIndex(table.documentIndexOfId(documentId))
                                         ->model->resourceTables->colours;
    for (int16_t process : {1, 5, 6, 7}) {
        EXPECT_NE(bare.store().colourById(process), nullptr) << "process colour " << process;
    }
    HandleGuard again(exportColourList(bare));
    EXPECT_NE(again.h, nullptr) << "its list makes a block that passes the check";
    projectRegistry->closeProject(projectRegistry->projectById(projectId));
    // The other project's tables were made by hand in this test and belong to no layout, so they
    // are released here, before the colour services stop.
    apiDisposeResourceTables(other);
    table.closeDocument(index);
    stopColourModelServices();
    disposeColourCurves();
    disposeColourStateStack();
}
