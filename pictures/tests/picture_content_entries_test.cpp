/*
 * Drives the api... entries that let modules reach picture contents, their registries, their file
 * records and the boxes that show them. The fixture holds one document for a test; putFiled places
 * a picture box in it, pictureContentOf gives the content behind that box, and the entries are
 * then called on that content. Results are checked twice over: by the code an entry answers, and
 * by the state left in the content, its file record and the registry. Bad arguments come first in
 * many tests, so that the later good calls also show that the refused ones did no harm.
 */
#include <gtest/gtest.h>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/content/picture_content_entries.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/tests/usage_document.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/program_resources.h"
#include "toolbox/resources.h"
#include "toolbox/tests/new_resource_file.h"
#include "toolbox/tests/temp_folder.h"
#include "document/project_object.h"
#include "undo/undo_commands.h"
#include "undo/undo_entries.h"

#include <climits>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

class PictureContentEntriesTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so the document, its registry and its
    // use counts start afresh and no test depends on what another left behind.
    UsageDocument doc_{2};
    PictureRegistry* registry() { return doc_.layout->model->pictureRegistry; }
};

// The code tells which argument was refused: 3 plus its position. For apiFindPictureContent(id,
// registry, out) a bad id answers 4, a bad registry 5 and a null out 6. A new row has to follow
// the same count.
TEST_F(PictureContentEntriesTest, EachEntryRefusesItsBadArguments) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    // This box never goes into the document, so the test owns it and deletes it at the end. It is
    // a real item of the wrong kind, which is a different refusal from a null pointer.
    ItemObject* text = static_cast<ItemObject*>(newItemOfKind(kItemTextBox));
    PictureBoxItem loose;
    PictureBoxItem* gone = new PictureBoxItem;
    delete gone;  // a pointer a module kept after the box went
    // Built with no registry behind it. It is a readable object, so only a search of the open
    // documents' registries can tell it from a content a module may use.
    auto stray = std::make_unique<PictureContent>(nullptr, 0);
    PictureRegistry strayRegistry(nullptr, 0);
    int32_t id = 0;
    uint8_t flag = 0;
    uint32_t date = 0;
    PictureRegistry* reg = nullptr;
    PictureContent* found = nullptr;
    const int32_t documentId = doc_.layout->documentId;
    struct Case {
        const char* what;
        int32_t code;
        int32_t answer;
    };
    // The calls run here, from top to bottom, while the array is being filled; the loop below only
    // compares the stored answers. A row therefore sees whatever the rows above it did, and a
    // crash inside a call is not labelled with the row's name.
    const Case cases[] = {
        {"id: null content", 4, apiPictureContentId(nullptr, &id)},
        {"id: null out", 5, apiPictureContentId(content, nullptr)},
        {"reason: null content", 4, apiPictureContentHasReason(nullptr, kReasonDocumentBox, &flag)},
        {"reason: null out", 6, apiPictureContentHasReason(content, kReasonDocumentBox, nullptr)},
        {"set: null box", 4, apiSetBoxPictureContent(nullptr, content)},
        {"set: a text box", 4, apiSetBoxPictureContent(text, content)},
        {"set: a box in no document", 4, apiSetBoxPictureContent(&loose, content)},
        {"set: null content", 5, apiSetBoxPictureContent(box, nullptr)},
        {"set: the box's own content", 5, apiSetBoxPictureContent(box, content)},
        {"registry: no such document", 4, apiDocumentPictureRegistry(documentId + 50, &reg)},
        {"registry: null out", 5, apiDocumentPictureRegistry(documentId, nullptr)},
        {"content of box: a text box", 4, apiPictureContentOfBox(text, &found)},
        {"content of box: in no document", 4, apiPictureContentOfBox(&loose, &found)},
        {"content of box: null out", 5, apiPictureContentOfBox(box, nullptr)},
        {"date: null content", 4, apiPictureModificationDate(nullptr, &date)},
        {"date: null out", 5, apiPictureModificationDate(content, nullptr)},
        {"find: id -1", 4, apiFindPictureContent(-1, registry(), &found)},
        {"find: null registry", 5, apiFindPictureContent(0, nullptr, &found)},
        {"find: null out", 6, apiFindPictureContent(0, registry(), nullptr)},
        {"find: a registry of no document", 5, apiFindPictureContent(0, &strayRegistry, &found)},
        {"id: a content of no registry", 4, apiPictureContentId(stray.get(), &id)},
        {"reason: a content of no registry", 4, apiPictureContentHasReason(stray.get(), kReasonDocumentBox, &flag)},
        {"date: a content of no registry", 4, apiPictureModificationDate(stray.get(), &date)},
        {"set: a content of no registry", 5, apiSetBoxPictureContent(box, stray.get())},
        {"set: a freed box", 4, apiSetBoxPictureContent(gone, content)},
        {"content of box: a freed box", 4, apiPictureContentOfBox(gone, &found)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, c.code);
    }
    delete text;
}

TEST_F(PictureContentEntriesTest, ModulesReachContentsRegistriesAndBoxes) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    content->fileRecord()->modificationTime = 0xFFFFFFFF;  // the largest date
    PictureRegistry* reg = nullptr;
    ASSERT_EQ(apiDocumentPictureRegistry(doc_.layout->documentId, &reg), 0);
    EXPECT_EQ(reg, registry());
    PictureContent* shown = nullptr;
    ASSERT_EQ(apiPictureContentOfBox(box, &shown), 0);
    EXPECT_EQ(shown, content);
    int32_t id = -5;
    ASSERT_EQ(apiPictureContentId(content, &id), 0);
    // The id handed out is the content's own contentId, and the lookup below takes that same
    // number back to the same object.
    EXPECT_EQ(id, content->contentId);
    PictureContent* found = nullptr;
    ASSERT_EQ(apiFindPictureContent(id, reg, &found), 0);
    EXPECT_EQ(found, content);
    found = nullptr;
    // A miss is no failure: the call answers 0, so a caller has to look at the out pointer, not at
    // the code, to know whether a content was found.
    EXPECT_EQ(apiFindPictureContent(id + 100, reg, &found), 0);
    EXPECT_EQ(found, nullptr) << "an id not found leaves out as it was";
    // Starts at 9, which is neither answer, so the 1 below must have been written by the entry.
    uint8_t has = 9;
    ASSERT_EQ(apiPictureContentHasReason(content, kReasonDocumentBox, &has), 0);
    EXPECT_EQ(has, 1);
    ASSERT_EQ(apiPictureContentHasReason(content, kReasonUndo, &has), 0);
    EXPECT_EQ(has, 0);
    uint32_t date = 0;
    ASSERT_EQ(apiPictureModificationDate(content, &date), 0);
    EXPECT_EQ(date, 0xFFFFFFFFu);

    // A content the registry holds replaces the box's; one whose file is being updated is
    // refused as busy.
    PictureContent* held = reg->createContent(kReasonUndo, nullptr, nullptr);
    ASSERT_NE(held, nullptr);
    // The same call is made twice with only this flag changed in between, so the busy answer can
    // come from nothing else. After the refusal the box must still show its old content.
    held->fileRecord()->updating = 1;
    EXPECT_EQ(apiSetBoxPictureContent(box, held), kApiLocked);
    EXPECT_EQ(pictureContentOf(box), content);
    held->fileRecord()->updating = 0;
    EXPECT_EQ(apiSetBoxPictureContent(box, held), 0);
    EXPECT_EQ(pictureContentOf(box), held);
}

// The entries that make, release, batch and walk contents: a pointer no open document's
// registry holds is refused before anything is read through it.
TEST_F(PictureContentEntriesTest, ContentsAreMadeReleasedBatchedAndWalked) {
    ItemObject* first = doc_.putFiled(1, "/pics/a.tif", 0);
    ItemObject* second = doc_.putFiled(1, "/pics/b.tif", 0);
    PictureContent* content = pictureContentOf(first);
    // The second box shows another content of the first one's file record.
    PictureContent* sharing = registry()->createContent(kReasonDocumentBox, second, content->fileRecord());
    // Making a content for a box also makes the box show it. From here on two contents share one
    // file record, one behind each box, and the whole-file listing further down counts on that.
    ASSERT_EQ(pictureContentOf(second), sharing);
    PictureRegistry* reg = registry();
    auto stray = std::make_unique<PictureContent>(nullptr, 0);  // in no registry
    PictureRegistry other(nullptr, 0);
    // A pointer into the middle of a live content is no content.
    auto* inside = reinterpret_cast<PictureContent*>(reinterpret_cast<char*>(content) + 8);
    // These out values start null and are checked again after the table: a refused call must not
    // leave an object in them.
    PictureContent* made = nullptr;
    PictureRegistry* of = nullptr;
    ItemObject* boxOut = nullptr;
    uint8_t flag = 7;
    // Starts with no bytes, and the refused rows of the table must leave it so: the first good
    // listing below expects exactly one pointer in it.
    HandleGuard boxes(HandleNew(0));
    struct Case {
        const char* what;
        int32_t code, answer;
    };
    // As in the test above, the calls run while the table is filled. The row that releases a
    // reason the content lacks runs on the live content, which must come through unharmed because
    // the rest of the test uses it. When both arguments are null the first one decides, hence 4
    // and not 5.
    const Case cases[] = {
        {"new: null registry", 4, apiNewPictureContent(nullptr, kReasonUndo, &made)},
        {"new: a registry of no document", 4, apiNewPictureContent(&other, kReasonUndo, &made)},
        {"new: null out", 6, apiNewPictureContent(reg, kReasonUndo, nullptr)},
        {"release: null", 4, apiReleasePictureContent(nullptr, kReasonUndo)},
        {"release: a stray content", 4, apiReleasePictureContent(stray.get(), kReasonUndo)},
        {"release: a reason it lacks", 5, apiReleasePictureContent(content, kReasonUndo)},
        {"registry of: null out", 5, apiRegistryOfContent(content, nullptr)},
        {"registry of: both null", 4, apiRegistryOfContent(nullptr, nullptr)},
        {"registry of: inside a live content", 4, apiRegistryOfContent(inside, &of)},
        {"boxes: inside a live content", 4, apiBoxesOfContent(inside, false, boxes.h)},
        {"registry of: a stray content", 4, apiRegistryOfContent(stray.get(), &of)},
        {"first box: null", 4, apiFirstBoxOfContent(nullptr, &boxOut)},
        {"first box: null out", 5, apiFirstBoxOfContent(content, nullptr)},
        {"boxes: a stray content", 4, apiBoxesOfContent(stray.get(), false, boxes.h)},
        {"boxes: null handle", 6, apiBoxesOfContent(content, false, Handle())},
        {"no data: a stray content", 4, apiPictureHasNoData(stray.get(), &flag)},
        {"no data: null out", 5, apiPictureHasNoData(content, nullptr)},
        {"adjustment: null", 4, apiPictureHasColourAdjustment(nullptr, &flag)},
        {"adjustment: null out", 5, apiPictureHasColourAdjustment(content, nullptr)},
        {"begin: a stray content", 4, apiBeginPictureChange(stray.get())},
        {"end: null", 4, apiEndPictureChange(nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, c.code);
    }
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(of, nullptr);

    // A new content of no file, held by the registry under the reason, then released.
    ASSERT_EQ(apiNewPictureContent(reg, kReasonUndo, &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(apiRegistryOfContent(made, &of), 0);
    EXPECT_EQ(of, reg);
    // A content made without a file record to read from counts as having no data, so the flag
    // turns from 7 to 1.
    EXPECT_EQ(apiPictureHasNoData(made, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(apiFirstBoxOfContent(made, &boxOut), 0);
    EXPECT_EQ(boxOut, nullptr) << "no box shows it";
    // The reason given at its making is all that holds this content, since no box shows it.
    // Releasing that reason frees it, and from here on the pointer is good only for comparing with
    // the addresses a registry holds.
    EXPECT_EQ(apiReleasePictureContent(made, kReasonUndo), 0);
    EXPECT_EQ(registryHoldingContent(made), nullptr) << "its last use went";
    EXPECT_EQ(apiRegistryOfContent(made, &of), kApiNoObject) << "a freed content is refused unread";

    // Boxes: the content's own, or every box of its file.
    EXPECT_EQ(apiFirstBoxOfContent(content, &boxOut), 0);
    EXPECT_EQ(boxOut, first);
    // The entry appends to the handle and does not empty it first. This call adds one pointer; the
    // next one adds two, one for each box of the file, which makes three. A caller who wants a
    // fresh list must empty the handle between calls.
    ASSERT_EQ(apiBoxesOfContent(content, false, boxes.h), 0);
    ASSERT_EQ(HandleSize(boxes.h), int32_t(sizeof(ItemObject*)));
    ASSERT_EQ(apiBoxesOfContent(content, true, boxes.h), 0);
    ASSERT_EQ(HandleSize(boxes.h), int32_t(sizeof(ItemObject*)) * 3) << "appended, with the file's other box";
    // The list is copied out of the handle before it is looked at. Entry 0 comes from the first
    // call; the second call's two boxes may stand in either order, so the other box is searched
    // for in both remaining places.
    std::vector<ItemObject*> listed(3);
    std::memcpy(listed.data(), *boxes.h, 3 * sizeof(ItemObject*));
    EXPECT_EQ(listed[0], first);
    EXPECT_NE(std::find(listed.begin() + 1, listed.end(), second), listed.end());
    EXPECT_EQ(apiPictureHasColourAdjustment(content, &flag), 0);
    // The entry hands out a byte that is exactly 0 or 1, whatever the content's own method
    // answers, so the expected value is brought to the same form.
    EXPECT_EQ(flag, content->hasColourAdjustment() ? 1 : 0);

    // A batch: boxes hear of the changes once, at its end; a busy file refuses it.
    ASSERT_EQ(apiBeginPictureChange(content), 0);
    EXPECT_EQ(content->batchDepth, 1);
    ASSERT_EQ(apiEndPictureChange(content), 0);
    EXPECT_EQ(content->batchDepth, 0);
    // The depth stays at 0 and does not fall to -1. Were it to go negative, the next begin would
    // only bring it back to 0 and its batch would count as closed.
    EXPECT_EQ(apiEndPictureChange(content), 0) << "an end without a begin changes nothing";
    EXPECT_EQ(content->batchDepth, 0);
    // A refused begin must not raise the depth: the caller was told no and so has no end to call.
    content->fileRecord()->updating = 1;
    EXPECT_EQ(apiBeginPictureChange(content), kApiLocked);
    EXPECT_EQ(content->batchDepth, 0);
    content->fileRecord()->updating = 0;
}

// Copies keep the settings; the plain copy has a file record of its own, the other shows
// the source's. Registries of projects, and the colour batch, with their bad arguments.
TEST_F(PictureContentEntriesTest, CopiesProjectRegistriesAndColourBatches) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    // Fixed values carry 16 fraction bits, so this is 45. The angle and the scale are set by hand
    // to values that are easy to recognise in both copies below.
    content->pictureAngle = 0x2D0000;
    content->scaleAcross = 0x7FFFFFFF;  // full scale
    auto stray = std::make_unique<PictureContent>(nullptr, 0);
    // An address that is not null and is never read through. Finding null here after the table
    // proves that an entry wrote to it even though it refused the call.
    PictureContent* made = reinterpret_cast<PictureContent*>(1);
    PictureRegistry* reg = nullptr;
    const int32_t documentId = doc_.layout->documentId;
    // A null handle asks for all colours, but a handle that exists must hold at least one whole
    // two-byte id. Sizes 0 and 1 are therefore refused with 5, and a list that merely came out
    // empty is not taken for all colours. The third handle holds 4 bytes, room for two ids.
    HandleGuard empty(HandleNew(0)), odd(HandleNew(1)), ids(HandleNew(2 * sizeof(int16_t)));
    struct Case {
        const char* what;
        int32_t code, answer;
    };
    const Case cases[] = {
        {"copy: null content", 4, apiCopyPictureContent(nullptr, kReasonUndo, &made)},
        {"copy: a stray content", 4, apiCopyPictureContent(stray.get(), kReasonUndo, &made)},
        {"copy: null out", 6, apiCopyPictureContent(content, kReasonUndo, nullptr)},
        {"sharing: null content", 4, apiCopyPictureContentSharingFile(nullptr, kReasonUndo, &made)},
        {"sharing: null out", 6, apiCopyPictureContentSharingFile(content, kReasonUndo, nullptr)},
        {"project: id -1", 4, apiProjectPictureRegistry(-1, &reg)},
        {"project: no such project", 4, apiProjectPictureRegistry(INT32_MAX, &reg)},
        {"colours: id -1", 4, apiColourBatch(-1, Handle())},
        {"colours: no such document", 4, apiColourBatch(documentId + 50, Handle())},
        {"colours: an empty handle", 5, apiColourBatch(documentId, empty.h)},
        {"colours: less than one id", 5, apiColourBatch(documentId, odd.h)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, c.code);
    }
    EXPECT_EQ(made, nullptr) << "out is cleared before the checks";
    EXPECT_EQ(reg, nullptr);

    PictureContent* copy = nullptr;
    PictureContent* sharing = nullptr;
    PictureFileRecord* record = content->fileRecord();
    ASSERT_NE(record, nullptr);
    // The largest values are put in the source record so that a field dropped or cut short on the
    // way to the copied record makes the comparison below fail.
    record->modificationTime = 0xFFFFFFFF;
    record->directoryId = INT32_MAX;
    PictureFileTable& files = *record->table;
    // The count is taken before the copies are made, and the later checks are relative to it: one
    // more while the sharing copy lives, the same again once it is released. The plain copy never
    // touches this count, as it uses a record of its own.
    const int32_t uses = files.useCounts.at(record);
    ASSERT_EQ(apiCopyPictureContent(content, kReasonUndo, &copy), 0);
    ASSERT_EQ(apiCopyPictureContentSharingFile(content, kReasonUndo, &sharing), 0);
    EXPECT_EQ(files.useCounts.at(record), uses + 1) << "the sharing copy is one more use of the record";
    ASSERT_NE(copy->fileRecord(), nullptr);
    EXPECT_TRUE(copy->fileRecord()->equals(*record)) << "the copied record holds every value of the source's";
    // The ids differ although equals() has just held, so equals() leaves the id out of what it
    // compares.
    EXPECT_NE(copy->fileRecord()->id, record->id);
    // What both ways of copying have in common: the registry holds the copy under the given
    // reason, it has a new id, it carries the settings over, and no box shows it yet.
    for (PictureContent* c : {copy, sharing}) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(registryHoldingContent(c), registry());
        EXPECT_NE(c->contentId, content->contentId);
        EXPECT_EQ(c->pictureAngle, 0x2D0000);
        EXPECT_EQ(c->scaleAcross, 0x7FFFFFFF);
        EXPECT_TRUE(registry()->hasReason(*c, kReasonUndo));
        EXPECT_TRUE(registry()->boxesOf(*c).empty());
    }
    EXPECT_EQ(sharing->fileRecord(), content->fileRecord());
    ASSERT_NE(copy->fileRecord(), nullptr);
    EXPECT_NE(copy->fileRecord(), content->fileRecord());
    EXPECT_STREQ(copy->fileRecord()->path, content->fileRecord()->path);
    // The undo reason is the only use of either copy, so these two calls free them. The pointers
    // are kept only to show below that a freed content is refused as a source.
    EXPECT_EQ(apiReleasePictureContent(copy, kReasonUndo), 0);
    EXPECT_EQ(apiReleasePictureContent(sharing, kReasonUndo), 0);
    EXPECT_EQ(pictureContentOf(box), content) << "the source stays";
    EXPECT_EQ(files.useCounts.at(record), uses) << "the released copy no longer uses the record";
    EXPECT_EQ(apiCopyPictureContent(copy, kReasonUndo, &made), 4) << "a released content";
    EXPECT_EQ(apiCopyPictureContentSharingFile(sharing, kReasonUndo, &made), 4) << "a released content";
    EXPECT_EQ(made, nullptr);

    // The document's registry as that of a project, as an opened project's is.
    ASSERT_EQ(registry()->project(), nullptr);
    // A local object, while the registry belongs to the fixture and lives longer. The registry
    // must be unbound before this test ends, or it would be left pointing at a project that is
    // gone.
    ProjectObject project(nullptr, INT32_MAX - 1);
    registry()->bindProject(&project);
    // The lookup goes by the project's id, one below the id the table used for a project that does
    // not exist. Before the binding the registry belonged to no project.
    EXPECT_EQ(apiProjectPictureRegistry(INT32_MAX - 1, &reg), 0);
    EXPECT_EQ(reg, registry());
    EXPECT_EQ(apiProjectPictureRegistry(INT32_MAX - 1, nullptr), 5);
    registry()->bindProject(nullptr);
    HandleAs<int16_t>(ids.h)[0] = 1;
    HandleAs<int16_t>(ids.h)[1] = INT16_MAX;
    EXPECT_EQ(apiColourBatch(documentId, ids.h), 0);
    EXPECT_EQ(apiColourBatch(documentId, Handle()), 0) << "all colours";
    EXPECT_EQ(lastErrorCode(), 0);
}

}  // namespace

namespace {

// A getter and a setter of one value, with the values the setter must refuse.
struct ValueEntry {
    const char* what;
    int32_t (*get)(PictureContent*, int32_t*);
    int32_t (*set)(PictureContent*, int32_t);
    bool colourKindOnly;  // refused (4) for a picture that is not two-colour or grey
    bool getNeedsData;    // the getter answers 4 for a content without data
    // Values the setter must answer with kApiOutOfRange. The list may be empty when no value of
    // the type is refused.
    std::vector<int32_t> refused;
    // Must not be empty, and its order matters. The first value is the one tried where a call
    // ought to fail, and the last is what the content holds after the run through the list. They
    // have to differ, or a refused call that stored its value all the same would go unnoticed.
    std::vector<int32_t> accepted;
};

// Adapts an entry of any value type to 32-bit values.
template <class T, int32_t (*Get)(PictureContent*, T*)>
int32_t getAs32(PictureContent* c, int32_t* out) {
    // The entry writes to a local of its own type, which is then widened: an int16_t of -3 comes
    // back as -3 and a uint8_t of 255 as 255. A null out is passed on as null, so the entry's own
    // test of it gives the answer and not this adapter.
    T value{};
    const int32_t code = Get(c, out ? &value : nullptr);
    if (out) *out = int32_t(value);
    return code;
}
template <class T, int32_t (*Set)(PictureContent*, T)>
int32_t setAs32(PictureContent* c, int32_t v) {
    // The cast narrows without a check, so the values listed for an entry must fit its type. For a
    // uint8_t entry 255 is the largest; 256 would arrive as 0 and test something else.
    return Set(c, T(v));
}

// Fills the get and set members together, as two initialisers with a comma between.
// VALUE_ENTRY(Angle, Fixed) becomes getAs32<Fixed, apiContentAngle>, setAs32<Fixed,
// apiSetContentAngle>, so getter and setter must be named alike and share one value type.
#define VALUE_ENTRY(name, type) getAs32<type, apiContent##name>, setAs32<type, apiSetContent##name>

}  // namespace

// Every value entry: its bad arguments, its refused and accepted values at the edges, a
// busy content, the kind rule; the stored value read back through the getter.
TEST_F(PictureContentEntriesTest, ValueEntriesCheckTheirArgumentsAndStoreWhatTheyAccept) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    // The first name is the picture's own channel and the other two are masks, so mask indexes 0
    // to 2 are taken and 3 is the first one refused.
    content->fileRecord()->setChannelNames({"picture", "mask one", "mask two"});
    auto stray = std::make_unique<PictureContent>(nullptr, 0);
    // The limits are not alike between neighbours. The background colour takes -3 but refuses -1,
    // -2 and -4, while the picture colour is refused at -1. The picture shade must be at least 1,
    // but the background shade may be 0.
    const ValueEntry entries[] = {
        {"kind", VALUE_ENTRY(PictureKind, uint8_t), false, false, {}, {0, 5, 255}},
        {"picture colour", VALUE_ENTRY(PictureColourId, int16_t), true, true, {-1, INT16_MIN}, {0, 7, INT16_MAX}},
        {"picture shade", VALUE_ENTRY(PictureShade, Fixed), true, true, {0, -1, INT32_MIN}, {1, kFixedOne, INT32_MAX}},
        {"background colour", VALUE_ENTRY(BackgroundColourId, int16_t), true, false, {-1, -2, -4, INT16_MIN},
         {-3, 0, INT16_MAX}},
        {"background shade", VALUE_ENTRY(BackgroundShade, Fixed), true, false, {}, {0, kFixedOne, INT32_MAX}},
        {"picture opacity", VALUE_ENTRY(PictureOpacity, Fixed), false, false, {-1, INT32_MIN}, {0, kFixedOne}},
        {"background opacity", VALUE_ENTRY(BackgroundOpacity, Fixed), true, false, {}, {0, kFixedOne}},
        {"option", VALUE_ENTRY(PictureOption, uint8_t), false, false, {}, {1, 0, 255}},
        {"data format", VALUE_ENTRY(DataFormat, uint8_t), false, false, {}, {3, 0, 255}},
        {"mask", VALUE_ENTRY(MaskIndex, int32_t), false, false, {3, -1, INT32_MAX}, {2, 1, 0}},
        {"angle", VALUE_ENTRY(Angle, Fixed), false, false, {}, {0x2D0000, INT32_MIN, 0}},
        {"skew", VALUE_ENTRY(Skew, Fixed), false, false, {}, {0x10000, 0}},
        {"offset across", VALUE_ENTRY(OffsetAcross, Fixed), false, false, {}, {INT32_MAX, -5, 0}},
        {"offset down", VALUE_ENTRY(OffsetDown, Fixed), false, false, {}, {INT32_MIN, 5, 0}},
        {"scale across", VALUE_ENTRY(ScaleAcross, Fixed), false, false, {}, {INT32_MAX, kFixedOne}},
        {"scale down", VALUE_ENTRY(ScaleDown, Fixed), false, false, {}, {0, kFixedOne}},
        {"factor across", VALUE_ENTRY(FactorAcross, Fixed), false, false, {}, {0x20000, kFixedOne}},
        {"factor down", VALUE_ENTRY(FactorDown, Fixed), false, false, {}, {0x8000, kFixedOne}},
    };
    for (const ValueEntry& e : entries) {
        SCOPED_TRACE(e.what);
        // Set again on each turn, because the entry for the kind changes it and every other entry
        // needs a known start. With kind 1 the colour entries are open, so a refusal in this part
        // comes from the value or the pointer and not from the kind.
        content->colourKind = 1;
        int32_t value = 99;
        EXPECT_EQ(e.get(nullptr, &value), kApiNoObject);
        EXPECT_EQ(value, 0) << "out preset";
        EXPECT_EQ(e.get(nullptr, nullptr), kApiNoObject) << "both null";
        EXPECT_EQ(e.get(stray.get(), &value), kApiNoObject);
        EXPECT_EQ(e.get(content, nullptr), kApiOutOfRange);
        EXPECT_EQ(e.set(nullptr, e.accepted[0]), kApiNoObject);
        EXPECT_EQ(e.set(stray.get(), e.accepted[0]), kApiNoObject);
        for (int32_t refused : e.refused) {
            // Read just before the refused call, so the comparison afterwards holds whatever value
            // the content has at that moment.
            ASSERT_EQ(e.get(content, &value), 0);
            EXPECT_EQ(e.set(content, refused), kApiOutOfRange) << refused;
            int32_t after = 0;
            ASSERT_EQ(e.get(content, &after), 0);
            EXPECT_EQ(after, value) << "a refused value changes nothing";
        }
        for (int32_t accepted : e.accepted) {
            EXPECT_EQ(e.set(content, accepted), 0) << accepted;
            ASSERT_EQ(e.get(content, &value), 0);
            EXPECT_EQ(value, accepted);
        }
        // Busy while its file is read again: refused, the value kept.
        const int32_t kept = e.accepted.back();
        content->fileRecord()->updating = 1;
        // Tries the first accepted value while the last one is stored, so a setter that stored
        // first and answered busy afterwards would be caught by the read that follows.
        EXPECT_EQ(e.set(content, e.accepted[0]), kApiLocked);
        content->fileRecord()->updating = 0;
        ASSERT_EQ(e.get(content, &value), 0);
        EXPECT_EQ(value, kept);
        // A colour picture (kind 3) takes no colours.
        content->colourKind = 3;
        // Only the colour entries are closed to kind 3. The others accept the value here and so
        // change the content, which is why the kept value is put back two lines further down.
        EXPECT_EQ(e.set(content, e.accepted[0]), e.colourKindOnly ? kApiNoObject : 0);
        content->colourKind = 1;
        // The kind entry is passed over, as writing its kept value would replace the kind 1 that
        // was just put back. The name is made a std::string so that the characters are compared
        // and not two addresses.
        if (e.what != std::string("kind")) e.set(content, kept);
    }
    // Without data the picture colour and shade are neither read nor set.
    content->colourKind = 2;
    // The kind was set to 2 first, which takes colours as 1 does. The refusals below share their
    // code with the kind rule, so with a kind that is closed to colours they would not show that
    // missing data is the cause.
    HandleDisposeClear(&content->data);
    ASSERT_TRUE(content->hasNoData());
    for (const ValueEntry& e : entries) {
        SCOPED_TRACE(e.what);
        int32_t value = 0;
        // Most getters still answer without data, because the settings live in the content itself.
        // The picture colour and the picture shade are the two that do not.
        EXPECT_EQ(e.get(content, &value), e.getNeedsData ? kApiNoObject : 0);
        if (e.getNeedsData) {
            EXPECT_EQ(e.set(content, e.accepted[0]), kApiNoObject);
        }
    }
}

// A setter stores through the content's tracked setter (an undo step and the change
// notice) only when the value differs; the option is stored each time.
TEST_F(PictureContentEntriesTest, ValueSettersStoreOnlyAChangeExceptTheAlwaysOnes) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    ASSERT_EQ(apiSetContentAngle(content, 0x2D0000), 0);
    const uint32_t bits = content->changeBits;
    // Cleared by hand so that a second store would show up as a bit set again. The copy taken
    // before is checked too: if the first call had set no bits, finding none after the second
    // would prove nothing.
    content->changeBits = 0;
    ASSERT_EQ(apiSetContentAngle(content, 0x2D0000), 0);
    EXPECT_EQ(content->changeBits, 0u) << "an equal angle is not stored again";
    EXPECT_NE(bits, 0u);
    EXPECT_EQ(content->pictureAngle, 0x2D0000);
    content->pictureOption = 1;
    ASSERT_EQ(apiSetContentPictureOption(content, 1), 0);
    EXPECT_EQ(content->pictureOption, 1);
}

// The file type and bounds go to the file record, an undo step each; mask names come in
// blocks of 256 bytes.
TEST_F(PictureContentEntriesTest, FileTypeBoundsAndMaskNames) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0x54494646);
    PictureContent* content = pictureContentOf(box);
    PictureFileRecord* file = content->fileRecord();
    uint32_t type = 0;
    ASSERT_EQ(apiPictureFileType(content, &type), 0);
    EXPECT_EQ(type, 0x54494646u);
    EXPECT_EQ(apiPictureFileType(content, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiSetPictureFileType(nullptr, 1), kApiNoObject);
    // All 32 bits set, to show that the type is kept whole and that no value of it is held back as
    // a mark.
    ASSERT_EQ(apiSetPictureFileType(content, 0xFFFFFFFF), 0);
    EXPECT_EQ(file->fileType, 0xFFFFFFFFu);
    file->updating = 1;
    EXPECT_EQ(apiSetPictureFileType(content, 1), kApiLocked);
    // The members run top, left, bottom, right, as the reads below show: the third value comes
    // back as the bottom, the fourth as the right, which is 16 in Fixed.
    const FixedRect rect{0, 0, kFixedMax, 0x100000};
    EXPECT_EQ(apiSetPictureBounds(content, rect), 0) << "bounds are set while the file is read again too";
    file->updating = 0;
    FixedRect read{};
    ASSERT_EQ(apiPictureBounds(content, &read), 0);
    EXPECT_EQ(read.bottom, kFixedMax);
    EXPECT_EQ(read.right, 0x100000);
    EXPECT_EQ(apiPictureBounds(content, nullptr), kApiOutOfRange);
    EXPECT_EQ(apiSetPictureBounds(nullptr, rect), kApiNoObject);

    // Neither starting value could be a real result, so null and 0 after the refused call show
    // that the outs are cleared before the arguments are judged.
    char* names = reinterpret_cast<char*>(1);
    int32_t count = -1;
    EXPECT_EQ(apiPictureMaskNames(nullptr, &names, &count), kApiNoObject);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(apiPictureMaskNames(content, nullptr, &count), kApiOutOfRange);
    EXPECT_EQ(apiPictureMaskNames(content, &names, nullptr), kApiMissingArgument1);
    ASSERT_EQ(apiPictureMaskNames(content, &names, &count), 0);
    EXPECT_EQ(count, 0) << "a file of no masks";
    // After a successful call the block of names belongs to the caller, who gives it back with
    // PtrDispose. The same is done below for the block with two names.
    PtrDispose(names);
    // 255 characters and the closing zero fill a block of 256 exactly, which makes this the
    // longest name that fits.
    const std::string longest(255, 'm');
    file->setChannelNames({"picture", "alpha", longest});
    ASSERT_EQ(apiPictureMaskNames(content, &names, &count), 0);
    ASSERT_EQ(count, 2);
    // Three channel names give two masks, because the first channel is the picture itself. The
    // block is 2 * 256 = 512 bytes and name n, counted from 0, starts at byte n * 256 whatever the
    // length of the names before it.
    ASSERT_EQ(PtrSize(names), 2 * 256);
    EXPECT_STREQ(names, "alpha");
    EXPECT_EQ(std::string(names + 256), longest) << "a name of 255 characters keeps its zero";
    PtrDispose(names);
    HandleDisposeClear(&content->data);
    EXPECT_EQ(apiPictureMaskNames(content, &names, &count), kApiNoObject) << "no data";
}

// The transfer table: the data's last bytes for format 3 by the colour kind, zeros for
// data too short, none for format 0, for a format with no table of its own and without data.
TEST_F(PictureContentEntriesTest, TransferTablesComeFromTheDataEnd) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    uint8_t model = 0, option = 0;
    HandleGuard table;
    EXPECT_EQ(apiPictureTransferTable(nullptr, &model, &option, &table.h), kApiNoObject);
    EXPECT_EQ(apiPictureTransferTable(content, &model, &option, nullptr), kApiMissingArgument2);
    struct Case {
        const char* what;
        uint8_t format, kind;
        int32_t dataBytes;
        int32_t tableBytes;  // -1: no table
        bool fromData;
    };
    // For format 3 the kind decides the size: 256 bytes for kinds 0 and 1, 768 for kind 5, 1024
    // for kind 3. The rows stand on both sides of the limit: data of exactly the table's size is
    // used, while 1023 bytes for a table of 1024 give zeros throughout and not a partial copy.
    const Case cases[] = {
        {"format 3, kind 1", 3, 1, 300, 256, true},
        {"format 3, kind 0, data exactly a table", 3, 0, 256, 256, true},
        {"format 3, kind 3", 3, 3, 2000, 1024, true},
        {"format 3, kind 3, data a byte short", 3, 3, 1023, 1024, false},
        {"format 3, kind 5", 3, 5, 768, 768, true},
        {"format 0", 0, 1, 300, -1, false},
        {"format 200, no table of the program's", 200, 1, 300, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandleDisposeClear(&content->data);
        content->data = HandleNew(c.dataBytes);
        // The step of 7 gives neighbouring bytes different values, so a table taken from one byte
        // too early or too late fails at its first byte.
        for (int32_t i = 0; i < c.dataBytes; ++i) (*content->data)[i] = uint8_t(i * 7 + 1);
        content->dataFormat = c.format;
        content->colourKind = c.kind;
        content->pictureOption = 1;
        model = option = 99;
        // Emptied before each call, since some rows expect no table at all and a handle left from
        // the row before would look like one.
        HandleDisposeClear(&table.h);
        ASSERT_EQ(apiPictureTransferTable(content, &model, &option, &table.h), 0);
        EXPECT_EQ(model, c.kind);
        EXPECT_EQ(option, 1);
        // Having no table is not an error: the call answers 0 and still fills in the model and the
        // option, and only the handle stays null.
        if (c.tableBytes < 0) {
            EXPECT_FALSE(table.h);
            continue;
        }
        ASSERT_TRUE(table.h);
        ASSERT_EQ(HandleSize(table.h), c.tableBytes);
        for (int32_t i = 0; i < c.tableBytes; ++i) {
            // The table is the tail of the data. With 300 bytes and a table of 256 it starts at
            // byte 44, whose value is 44 * 7 + 1 = 309, stored as 53. In the row that is a byte
            // short the offset would be -1, but there zeros are expected and the formula is not
            // used.
            const uint8_t want = c.fromData ? uint8_t((c.dataBytes - c.tableBytes + i) * 7 + 1) : 0;
            ASSERT_EQ((*table.h)[i], want) << i;
        }
    }
    // A table of another format is the program's: a resource file current at the call (a
    // module's) does not lend it one.
    {
        ScopedProgramResources program;
        TempFolder folder;
        const int16_t moduleFile = openNewResourceFile(folder.pathOf("transfer-tables.rsrc"));
        ASSERT_GT(moduleFile, 0);
        Handle foreign = HandleNewClear(256);
        ResourceAdd(foreign, fourCC("XFER"), 5, "");
        // Shows that a search of the current file would find this table. Without that, getting no
        // table from the entry would say nothing about where it looked.
        ASSERT_EQ(ResourceGet1(fourCC("XFER"), 5), foreign);
        content->dataFormat = 5;
        HandleDisposeClear(&table.h);
        ASSERT_EQ(apiPictureTransferTable(content, &model, &option, &table.h), 0);
        EXPECT_FALSE(table.h) << "the program holds no table 5";
        EXPECT_EQ(ResourceCurrentFile(), moduleFile) << "the caller's current file stays";
        // Closed while the temporary folder still exists, and with the program's resources still
        // in place: the locals above are taken down only at the end of the block.
        ResourceCloseFile(moduleFile);
    }

    HandleDisposeClear(&content->data);
    // Without data the entry answers 0 but writes nothing, so the model keeps its 99. That differs
    // from a format without a table, where the model and the option are filled in.
    model = 99;
    HandleDisposeClear(&table.h);
    EXPECT_EQ(apiPictureTransferTable(content, &model, &option, &table.h), 0) << "no data: nothing to give";
    EXPECT_FALSE(table.h);
    EXPECT_EQ(model, 99);
}

// A snapshot holds the parameters and the tags; a content matches it while the asked parts
// stay; a snapshot whose lengths do not add up is refused.
TEST_F(PictureContentEntriesTest, SnapshotsMatchWhileTheAskedPartsStay) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    content->colourKind = 1;
    Handle tag = HandleNew(3);
    std::memcpy(*tag, "abc", 3);
    ASSERT_EQ(content->contentTags.set(fourCC("TSTt"), 2, tag), noErr);
    HandleGuard snap;
    EXPECT_EQ(apiPictureSnapshot(nullptr, &snap.h), kApiNoObject);
    EXPECT_EQ(apiPictureSnapshot(content, nullptr), kApiOutOfRange);
    ASSERT_EQ(apiPictureSnapshot(content, &snap.h), 0);
    // One stored tag: 4 bytes of type, 2 of id, 4 of length and the 3 data bytes, 13 in all.
    const int32_t tagBytes = 4 + 2 + 4 + 3;
    // 108 bytes of parameters, a 4-byte length and the 13 bytes of the content's tags, then a
    // 4-byte length for the file's tags, of which there are none: 129 bytes.
    ASSERT_EQ(HandleSize(snap.h), 108 + 4 + tagBytes + 4);
    uint8_t same = 0;
    EXPECT_EQ(apiPictureMatchesSnapshot(nullptr, snap.h, 15, &same), kApiNoObject);
    EXPECT_EQ(apiPictureMatchesSnapshot(content, Handle(), 15, &same), kApiOutOfRange);
    EXPECT_EQ(apiPictureMatchesSnapshot(content, snap.h, 15, nullptr), kApiMissingArgument2);
    ASSERT_EQ(apiPictureMatchesSnapshot(content, snap.h, 15, &same), 0);
    EXPECT_EQ(same, 1);

    // Unlike the tables of calls above, these are functions that wait until the loop runs them,
    // because each change has to fall between a snapshot and its comparison. The last one writes
    // into the tag directly, past any setter, so a match has to come from comparing the bytes and
    // not from a change mark.
    const struct {
        const char* what;
        std::function<void()> change;
        uint32_t stillSame;  // the parts that still match after the change
    } changes[] = {
        {"angle", [&] { apiSetContentAngle(content, 0x5A0000); }, kSnapshotColours | kSnapshotContentTags | kSnapshotFileTags},
        {"factor down", [&] { apiSetContentFactorDown(content, INT32_MAX); }, kSnapshotColours | kSnapshotContentTags},
        {"background shade", [&] { apiSetContentBackgroundShade(content, 0); }, kSnapshotGeometry | kSnapshotContentTags},
        {"a tag's bytes", [&] { (*content->contentTags.get(fourCC("TSTt"), 2))[0] = 'z'; }, kSnapshotGeometry | kSnapshotColours},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        for (uint32_t part : {kSnapshotGeometry, kSnapshotColours, kSnapshotContentTags, kSnapshotFileTags}) {
            ASSERT_EQ(apiPictureMatchesSnapshot(content, snap.h, part, &same), 0);
            // No change here touches the file's tags, so that part is expected to match in each
            // row, whether the row lists it or not. For the background shade only the colours
            // answer 0; the other three parts answer 1.
            EXPECT_EQ(same, (c.stillSame & part) || part == kSnapshotFileTags ? 1 : 0) << part;
        }
        HandleDisposeClear(&snap.h);
        ASSERT_EQ(apiPictureSnapshot(content, &snap.h), 0);  // the next change starts from here
    }

    // Lengths that do not add up: short, claiming more than is there, or trailing bytes.
    const int32_t whole = HandleSize(snap.h);
    // With a whole of 129 bytes the sizes are 0, one short of the parameters (107), one short of
    // the first length (111), one short of the end (128) and one too many (130). The copy takes
    // the smaller of the two sizes, so the extra byte at 130 is the zero the handle was cleared
    // to.
    for (int32_t size : {0, 107, 111, whole - 1, whole + 1}) {
        SCOPED_TRACE(size);
        HandleGuard bad(HandleNewClear(size));
        std::memcpy(*bad.h, *snap.h, size_t(std::min(size, whole)));
        same = 7;
        EXPECT_EQ(apiPictureMatchesSnapshot(content, bad.h, 15, &same), kApiOutOfRange);
        EXPECT_EQ(same, 0);
    }
    // 108 + 4 + 4 bytes is the size of a snapshot without tags, so only the length written at byte
    // 108 is wrong. Added to 112 in 32 bits, 0xFFFFFFFF wraps round to 111, which looks as if it
    // fitted; the length has to be held against the bytes that are left.
    HandleGuard huge(HandleNewClear(116));
    const uint32_t claim = 0xFFFFFFFF;
    std::memcpy(*huge.h + 108, &claim, sizeof claim);
    EXPECT_EQ(apiPictureMatchesSnapshot(content, huge.h, 15, &same), kApiOutOfRange);

    // No memory for the snapshot: code 1, nothing handed out.
    HandleDisposeClear(&snap.h);
    // The failure is switched on for this one call and off again straight after it, before
    // anything else needs memory. The handle was emptied first, so a null handle afterwards means
    // that nothing was handed out.
    MemoryFailAllocation(1, false);
    EXPECT_EQ(apiPictureSnapshot(content, &snap.h), 1);
    MemoryFailAllocation(0, false);
    EXPECT_FALSE(snap.h);
    EXPECT_NE(lastErrorSecondary(), 0) << "the memory error beside the code";
}

// A file reference to the content's file: by its record's folder, by its path when the
// folder is not known, none without a path; 12 when neither names a place.
TEST_F(PictureContentEntriesTest, FileReferencesNameTheRecordedFile) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    PictureFileRecord* file = content->fileRecord();
    FileSpec* reference = reinterpret_cast<FileSpec*>(1);
    EXPECT_EQ(apiPictureFileReference(nullptr, &reference), kApiNoObject);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(apiPictureFileReference(content, nullptr), kApiOutOfRange);
    // The lowest 16-bit value, to show that the record's volume number reaches the reference
    // unchanged, both by the folder and by the path.
    file->volumeRef = INT16_MIN;
    ASSERT_EQ(apiPictureFileReference(content, &reference), 0);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->name, "/pics/a.tif");
    EXPECT_EQ(reference->folder, kDefaultFolder);
    EXPECT_EQ(reference->volume, INT16_MIN);
    // The caller owns a reference it was given and disposes of it before the pointer is used for
    // the next call.
    FileRefDispose(reference);

    // A folder the file layer does not know: the path's own folder, when it is there.
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The folder must really exist for this step, so the system's temporary folder is used. The
    // test makes no a.tif in it: the folder is what has to be found, not the file.
    const std::string path = folder + "/a.tif";
    ASSERT_TRUE(file->setPath(path.c_str()));
    file->directoryId = INT32_MAX;
    ASSERT_EQ(apiPictureFileReference(content, &reference), 0);
    ASSERT_NE(reference, nullptr);
    // When the path has to supply the folder, the name is its last part alone, whereas the
    // reference made above carried the whole path as its name.
    EXPECT_EQ(FileSpecName(*reference), "a.tif");
    EXPECT_EQ(reference->volume, INT16_MIN);
    FileRefDispose(reference);
    // Now neither the recorded folder nor the path's folder can be found. The out pointer is
    // cleared as well, so the reference disposed of above is not left in the caller's hands.
    ASSERT_TRUE(file->setPath("/no such folder/a.tif"));
    EXPECT_EQ(apiPictureFileReference(content, &reference), kApiStorageFailure);
    EXPECT_EQ(reference, nullptr);

    ASSERT_TRUE(file->setPath(""));
    // No path is no failure, so a code of 0 does not promise a reference; callers have to test the
    // pointer too.
    ASSERT_EQ(apiPictureFileReference(content, &reference), 0);
    EXPECT_EQ(reference, nullptr) << "no path, no reference";
}

namespace {

// Every value the entries set, of the content and of its file record, compared as a whole.
struct EntryValues {
    uint8_t kind, option, format;
    int16_t colour, background;
    Fixed shade, backgroundShade, opacity, backgroundOpacity;
    Fixed angle, skew, offsetAcross, offsetDown, scaleAcross, scaleDown, factorAcross, factorDown;
    int32_t mask;
    uint32_t fileType;
    FixedRect bounds;

    // Takes a copy of the values, which stays good when undo or redo changes the content. The
    // initialisers go by position and must keep the order of the members above; a new value needs
    // a place in the members, here and in the comparison. The content must have a file record, as
    // it is read without a test.
    static EntryValues of(const PictureContent& c) {
        return {c.pictureKind(),  c.pictureOption,      c.dataFormat,    c.pictureColourId(), c.backgroundColourId(),
                c.pictureShade(), c.backgroundShade(),  c.pictureOpacity, c.backgroundOpacity(), c.angle(),
                c.skew(),         c.offsetAcross,       c.offsetDown,    c.scaleAcross,       c.scaleDown,
                c.factorAcross(), c.factorDown(),       c.maskIndex,     c.fileRecord()->fileType,
                c.fileRecord()->bounds};
    }
    bool operator==(const EntryValues& o) const {
        // Both lists must name the members in the same order, since they are compared pair by
        // pair. The four sides of the bounds are compared one by one after them.
        return std::tie(kind, option, format, colour, background, shade, backgroundShade, opacity, backgroundOpacity,
                        angle, skew, offsetAcross, offsetDown, scaleAcross, scaleDown, factorAcross, factorDown, mask,
                        fileType) == std::tie(o.kind, o.option, o.format, o.colour, o.background, o.shade,
                                              o.backgroundShade, o.opacity, o.backgroundOpacity, o.angle, o.skew,
                                              o.offsetAcross, o.offsetDown, o.scaleAcross, o.scaleDown,
                                              o.factorAcross, o.factorDown, o.mask, o.fileType) &&
               bounds.top == o.bounds.top && bounds.left == o.bounds.left && bounds.bottom == o.bounds.bottom &&
               bounds.right == o.bounds.right;
    }
};

class PictureContentEntriesUndoTest : public PictureContentEntriesTest {
protected:
    // As a member of the derived class it is built after the document and taken down before it, so
    // the document is there for the whole life of the undo scope.
    UsageUndoScope undo_{doc_};
};

}  // namespace

// Each tracked setter is one undo step: undo gives back every value of the content and its
// file record as it was, redo every value as the setter left it. While the content's
// registry is locked (its box's lock holds through it) every setter but the bounds answers
// busy and changes nothing.
TEST_F(PictureContentEntriesUndoTest, SettersUndoAndRedoAndRespectALockedContent) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0x54494646);
    PictureContent* content = pictureContentOf(box);
    content->fileRecord()->setChannelNames({"picture", "mask one", "mask two"});
    // Kind 1 opens the colour setters. The first case changes it to 2, and the redo leaves it so,
    // but that kind takes colours as well and the later cases still go through.
    content->colourKind = 1;
    struct Case {
        const char* what;
        std::function<int32_t(PictureContent*)> set;
    };
    // The option and the data format are plain values with no undo of their own.
    const Case cases[] = {
        {"kind", [](PictureContent* c) { return apiSetContentPictureKind(c, 2); }},
        {"picture colour", [](PictureContent* c) { return apiSetContentPictureColourId(c, INT16_MAX); }},
        {"picture shade", [](PictureContent* c) { return apiSetContentPictureShade(c, 1); }},
        {"background colour", [](PictureContent* c) { return apiSetContentBackgroundColourId(c, -3); }},
        {"background shade", [](PictureContent* c) { return apiSetContentBackgroundShade(c, 0); }},
        {"picture opacity", [](PictureContent* c) { return apiSetContentPictureOpacity(c, 0); }},
        {"background opacity", [](PictureContent* c) { return apiSetContentBackgroundOpacity(c, 0x8000); }},
        {"mask", [](PictureContent* c) { return apiSetContentMaskIndex(c, 2); }},
        {"angle", [](PictureContent* c) { return apiSetContentAngle(c, INT32_MIN); }},
        {"skew", [](PictureContent* c) { return apiSetContentSkew(c, 0x10000); }},
        {"offset across", [](PictureContent* c) { return apiSetContentOffsetAcross(c, INT32_MAX); }},
        {"offset down", [](PictureContent* c) { return apiSetContentOffsetDown(c, -1); }},
        {"scale across", [](PictureContent* c) { return apiSetContentScaleAcross(c, 0x20000); }},
        {"scale down", [](PictureContent* c) { return apiSetContentScaleDown(c, 0x8000); }},
        {"factor across", [](PictureContent* c) { return apiSetContentFactorAcross(c, 0x20000); }},
        {"factor down", [](PictureContent* c) { return apiSetContentFactorDown(c, 0x8000); }},
        {"file type", [](PictureContent* c) { return apiSetPictureFileType(c, 0xFFFFFFFF); }},
        {"bounds", [](PictureContent* c) { return apiSetPictureBounds(c, FixedRect{1, 2, kFixedMax, 4}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps this setter from joining the step of the case before. If two setters made one
        // step, a single undo would go back past the values taken in the next line.
        breakUndoMerge(1);
        const EntryValues before = EntryValues::of(*content);
        ASSERT_EQ(c.set(content), 0);
        const EntryValues after = EntryValues::of(*content);
        // The setter must have changed something; if it had not, the undo and redo checks below
        // would hold without testing anything. Each case starts from what the redo before it left,
        // so its value has to differ from that.
        EXPECT_FALSE(after == before);
        undoCommand(1);
        // The content is asked from the box again after undo and after redo, so the test does not
        // depend on the box still showing the same object.
        content = pictureContentOf(box);
        EXPECT_TRUE(EntryValues::of(*content) == before) << "undo";
        redoCommand();
        content = pictureContentOf(box);
        EXPECT_TRUE(EntryValues::of(*content) == after) << "redo";
    }

    clearUndoAndHistory();
    PlainListenerRegistry& boxLock = static_cast<PictureBoxItem*>(box)->pictureBoxRegistry();
    boxLock.setLocked(true);
    const EntryValues locked = EntryValues::of(*content);
    // Each value is already stored from the first loop, yet the answer is busy and not 0. The lock
    // is therefore tested before the setter looks whether the value differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.what == std::string("bounds")) continue;  // the bounds have no busy test
        EXPECT_EQ(c.set(content), kApiLocked);
    }
    // These two make no undo step, but they respect the lock like the others, and so does the
    // start of a batch.
    EXPECT_EQ(apiSetContentPictureOption(content, 1), kApiLocked);
    EXPECT_EQ(apiSetContentDataFormat(content, 3), kApiLocked);
    EXPECT_EQ(apiBeginPictureChange(content), kApiLocked);
    EXPECT_TRUE(EntryValues::of(*content) == locked) << "a locked box keeps its picture";
    boxLock.setLocked(false);
    // The box's lock was taken off first, so this refusal can come only from the lock on the
    // content's own registry. The same call goes through once that is off too.
    content->registry.setLocked(true);
    EXPECT_EQ(apiSetContentAngle(content, 0x10000), kApiLocked) << "the content's own lock";
    content->registry.setLocked(false);
    EXPECT_EQ(apiSetContentAngle(content, 0x10000), 0);
}
