// Kinds of add-on modules (a module played by code handlers of the hook bus under its own
// id answers the item's messages), the queries about the shared items of a page item, and
// the add-on entries of shared content with their bad arguments.
#include "shared/shared_content_item.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "document/document_file_io.h"
#include "fileformat/block_document_file.h"
#include "fileformat/document_codec.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "shared/shared_content_block.h"
#include "shared/shared_item_queries.h"
#include "shared/shared_kind_registry.h"
#include "shared/shared_module_entries.h"
#include "shared/tests/shared_fixture.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// Only kKindA is registered by the fixture below. kKindB stays unregistered and gives a test two
// items of one owner that differ in nothing but the code.
constexpr uint32_t kKindA = 0x4D6F4B41;  // MoKA
constexpr uint32_t kKindB = 0x4D6F4B42;  // MoKB

// Message blocks are handled as raw bytes with fields at fixed byte offsets. Copying through
// memcpy reads a field at any offset without asking for alignment, in the machine's own byte
// order.
uint32_t word(const void* block, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + at, 4);
    return v;
}
// The writing side of word, in the same byte order. Inside the test bodies the plain name put
// means the fixture's member that makes page items, which hides this function, so only free
// functions such as onMessage reach it.
void put(void* block, size_t at, uint32_t v) { std::memcpy(static_cast<uint8_t*>(block) + at, &v, 4); }
uint8_t& byteAt(void* block, size_t at) { return static_cast<uint8_t*>(block)[at]; }

// The module: what it answers to each message, and the messages it heard.
struct FakeModule {
    // Filled in order of arrival, so back() is the latest message. A message that may be followed
    // by others has to be searched for instead.
    std::vector<int16_t> heard;
    uint32_t madeValue = 41;       // 699 gives a new item this value
    // With the value 41 a clone gets 141. When this is false the field at +20 is left as the
    // sender prepared it, and the clone is expected to keep 41.
    bool answersClone = true;      // 702 sets +20 to value + 100
    // Copied into the block unchanged, so a test can also try an answer such as 2 that is neither
    // yes nor no.
    uint8_t equivalentAnswer = 1;  // 744
    uint8_t shareAnswer = 1;       // 700/701
    // Also the single user that 832 lists. While it is null, 832 leaves the list handle as it
    // came.
    const ItemObject* usedBy = nullptr;  // 745 answers 1 for this page item
    std::string stored = "bytes";  // 703 fills the handle with these
    std::string readBack;          // what 704 received
    // Differs from madeValue and from any value + 100 made out of it, so an item read from a file
    // shows that its value came from 704.
    uint32_t readValue = 77;       // 704 answers this value
    // Read by moduleAccepts, the kind's own test, and not by the message handler.
    bool accepts = true;
    // While null, the page item field at +24 is left untouched, which stands for a module that
    // places nothing.
    const ItemObject* places = nullptr;  // 739 answers this page item
    // Any failure here must win over places: a test sets both and expects no page item to come
    // out.
    int16_t placeResult = 0;             // and this result at +4
};
// The handler and the kind's callbacks are plain functions with no way to carry the fixture, so
// they find the module here. onMessage uses it without a null check, so it must be set for as long
// as items of the module can still send messages.
FakeModule* gModule = nullptr;

// One function serves all the messages. The answers travel back in the block, at an offset that
// depends on the message, and the return value is 0 throughout.
int32_t onMessage(void* block, void* data) {
    // The data pointer is no address: SetUp widened the message number into it at registration,
    // and the two casts here undo that.
    const auto message = static_cast<int16_t>(reinterpret_cast<intptr_t>(data));
    FakeModule& m = *gModule;
    // Recorded before the switch, so messages without a case of their own, such as 705, 707 and
    // 870, are heard too.
    m.heard.push_back(message);
    switch (message) {
    case 699: put(block, 12, m.madeValue); break;
    case 702:
        // The source's value is read at +12 and the clone's is written at +20, so the source item
        // itself keeps its value.
        if (m.answersClone) put(block, 20, word(block, 12) + 100);
        break;
    case 700:
    case 701: byteAt(block, 24) = m.shareAnswer; break;
    case 744: byteAt(block, 20) = m.equivalentAnswer; break;
    // The page item asked about comes as an object reference at +8 and has to be turned back into
    // a pointer before the comparison.
    case 745: byteAt(block, 20) = ObjectFromRef(word(block, 8)) == m.usedBy ? 1 : 0; break;
    case 703: {
        Handle h = Handle::fromRef(word(block, 12));
        // The sender's handle is resized first and dereferenced only afterwards, so the copy goes
        // into the block as it is after the resize and exactly fills it.
        HandleSetSize(h, static_cast<int32_t>(m.stored.size()));
        std::memcpy(*h, m.stored.data(), m.stored.size());
        break;
    }
    case 704: {
        Handle h = Handle::fromRef(word(block, 16));
        // The length is taken from the handle and not from a terminator, so zero bytes inside the
        // stored data are kept.
        m.readBack.assign(reinterpret_cast<const char*>(*h), static_cast<size_t>(HandleSize(h)));
        // For this message the bytes arrive at +16 and +12 is the answer; in 703 the handle itself
        // sits at +12.
        put(block, 12, m.readValue);
        break;
    }
    case 739:
        if (m.places) put(block, 24, ObjectRefOf(m.places));
        // Exactly two bytes are written, because the result is a 16-bit field; a put of four bytes
        // would also overwrite +6 and +7.
        std::memcpy(static_cast<uint8_t*>(block) + 4, &m.placeResult, 2);
        break;
    case 832: {
        Handle h = Handle::fromRef(word(block, 12));
        if (m.usedBy) {
            // One user is one object reference of four bytes, so a handle of size 4 means a count
            // of 1.
            HandleSetSize(h, 4);
            put(*h, 0, ObjectRefOf(m.usedBy));
        }
        break;
    }
    default: break;
    }
    return 0;
}

// The checks run from left to right: a missing module or a null item ends the test before anything
// is dereferenced. Of the page items only kItemPlain passes.
bool moduleAccepts(ItemObject* item) { return gModule && gModule->accepts && item && item->kind == kItemPlain; }
// Lives for the whole run, because moduleNameProvider hands out a reference to it and not a copy;
// a local string would be gone when the provider returns.
String gProvidedName("Fresh name");
void moduleNameProvider(StringRef* out) { *out = gProvidedName.ref(); }

// Plays the module "MoDa" on top of the base project. SetUp goes from the module object to its
// handlers and then to the kind kKindA, so that whatever the registry or an item asks already has
// someone to answer. TearDown removes the items first, then the kinds, then the project, and lets
// go of the module object last.
class SharedModuleKindTest : public SharedContentTest {
protected:
    void SetUp() override {
        SharedContentTest::SetUp();
        // Set before any handler is registered, since onMessage dereferences it at once.
        gModule = &module_;
        moduleTable().add(fourCC("MoDa"), kModuleApiLevel);
        // 705, 706, 707, 742 and 870 have no case in onMessage; they are registered so that their
        // arrival is recorded. The message number goes in as the data pointer, which is how the
        // shared function tells them apart.
        for (int16_t m : {699, 700, 701, 702, 703, 704, 705, 706, 707, 739, 742, 744, 745, 832, 870})
            ASSERT_EQ(registerCodeHandler(fourCC("MoDa"), m, onMessage, 1, 900, nullptr,
                                          reinterpret_cast<void*>(static_cast<intptr_t>(m))),
                      0);
        // The record holds references to the name and to the two callbacks, not the things
        // themselves. name_ is a member for that reason and lives as long as the fixture.
        registration_ = {owner(), name_.ref(), kKindA, 8820, ObjectRefOf(reinterpret_cast<const void*>(&moduleAccepts)),
                         ObjectRefOf(reinterpret_cast<const void*>(&moduleNameProvider))};
        ASSERT_EQ(registerSharedKind(&registration_), 0);
    }
    void TearDown() override {
        // The undo history and the manager are emptied while gModule is still set, because the end
        // of a module item is told to the module with 707. Clearing gModule earlier would make
        // onMessage dereference null.
        clearUndoAndHistory();
        manager().clear();
        sharedKindRegistry().unregisterKind(static_cast<int32_t>(kKindA));
        sharedKindRegistry().unregisterKind(static_cast<int32_t>(kKindB));
        SharedContentTest::TearDown();
        gModule = nullptr;
    }
    static uint32_t owner() { return moduleIdOf("MoDa"); }
    // Constructing the item sends 699, so it starts with the module's madeValue, 41 unless a test
    // changes it first.
    ModuleSharedItem made(uint32_t code = kKindA) { return ModuleSharedItem({owner(), 5}, false, "Gadget", code); }

    FakeModule module_;
    String name_{"Gadgets"};
    SharedKindRegistration registration_{};
};

// Follows one code through two registrations: first with the fixture's test and name provider,
// then with a record that has neither and another owner.
TEST_F(SharedModuleKindTest, ARegisteredKindAnswersThroughItsModule) {
    SharedKindRegistry& registry = sharedKindRegistry();
    const auto key = static_cast<int32_t>(kKindA);
    EXPECT_TRUE(registry.isRegisteredModuleKind(key));
    EXPECT_EQ(registry.kindName(key), String("Gadgets"));
    EXPECT_EQ(registry.kindOwner(key), owner());
    EXPECT_EQ(registry.kindIcon(key), 8820u);
    EXPECT_TRUE(registry.anyKindAccepts(put(kItemPlain, 20))) << "the module's own test";
    // Until this call the name is the one in the record, "Gadgets". Refreshing asks the provider,
    // which answers "Fresh name".
    registry.refreshKindNames();
    EXPECT_EQ(registry.kindName(key), String("Fresh name"));

    // A second registration replaces the first.
    String other("Widgets");
    // The two zeros at the end mean that this record brings no acceptance test and no name
    // provider.
    SharedKindRegistration again{owner() + 1, other.ref(), kKindA, 8821, 0, 0};
    EXPECT_EQ(registerSharedKind(&again), 0);
    EXPECT_EQ(registry.kindName(key), String("Widgets"));
    EXPECT_EQ(registry.kindOwner(key), owner() + 1);
    EXPECT_EQ(registry.kindIcon(key), 8821u);
    module_.accepts = true;
    EXPECT_FALSE(registry.anyKindAccepts(put(kItemLine, 21))) << "the new record has no test";
}

TEST_F(SharedModuleKindTest, ClonesAndValuesComeFromTheModule) {
    {
        // The inner block ends the item and its copies before the last message is looked at after
        // it; there 707 has to be the latest one heard.
        ModuleSharedItem item = made();
        EXPECT_EQ(item.moduleValue, 41u) << "699 answered the value";
        EXPECT_EQ(std::string(item.name.view()), "Gadget");
        auto copy = item.clone();
        auto* m = dynamic_cast<ModuleSharedItem*>(copy.get());
        ASSERT_NE(m, nullptr);
        // 702 read 41 from the source and answered 41 + 100.
        EXPECT_EQ(m->moduleValue, 141u) << "702 changed the clone's value";
        EXPECT_EQ(m->owner, owner());
        EXPECT_EQ(m->kindCode, kKindA);
        EXPECT_EQ(std::string(m->name.view()), "Gadget");

        module_.answersClone = false;
        auto plain = item.clone();
        EXPECT_EQ(static_cast<ModuleSharedItem*>(plain.get())->moduleValue, 41u) << "unanswered 702 keeps the value";
        // answersClone is still false here, so the duplicate keeps 41. 870 is the last message of
        // a duplication, after whatever the copying itself sends.
        auto dup = item.duplicate(layout());
        EXPECT_EQ(static_cast<ModuleSharedItem*>(dup.get())->moduleValue, 41u);
        EXPECT_EQ(module_.heard.back(), 870);

        // The value belongs to the owner: a call under another owner id answers false and leaves
        // the 9 just set.
        EXPECT_TRUE(item.setModuleValue(owner(), 9));
        EXPECT_FALSE(item.setModuleValue(owner() + 1, 10));
        EXPECT_EQ(item.moduleValue, 9u);
    }
    EXPECT_EQ(module_.heard.back(), 707) << "the end of each item is told";
    // A null name is allowed and is replaced by the default name, not by an empty one.
    ModuleSharedItem unnamed({owner(), 0}, false, nullptr, kKindA);
    EXPECT_EQ(std::string(unnamed.name.view()), kDefaultModuleItemName);
}

// The owner and the code are compared apart from the module's answer. With the answer fixed at 1,
// the items of another code or owner still differ, so the module's word counts only between items
// of one owner and one code.
TEST_F(SharedModuleKindTest, EquivalenceNeedsTheSameOwnerAndCode) {
    ModuleSharedItem a = made(), sameKind = made(), otherKind = made(kKindB);
    ModuleSharedItem otherOwner({owner() + 1, 5}, false, "Gadget", kKindA);
    module_.equivalentAnswer = 1;
    EXPECT_TRUE(a.equivalent(sameKind));
    EXPECT_FALSE(a.equivalent(otherKind)) << "whatever the module would answer";
    EXPECT_FALSE(a.equivalent(otherOwner));
    module_.equivalentAnswer = 0;
    EXPECT_FALSE(a.equivalent(sameKind));
    module_.equivalentAnswer = 2;
    EXPECT_FALSE(a.equivalent(sameKind)) << "only the answer 1 is equivalent";
}

TEST_F(SharedModuleKindTest, SharingAndUsesAskTheModule) {
    ModuleSharedItem item = made();
    ItemObject* plain = put(kItemPlain, 20);
    // Starts at a value that is not expected back, so the 0 below proves that the call wrote it.
    int32_t code = -1;
    EXPECT_TRUE(item.canShareWith(plain, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(item.shareWith(plain), 0);
    // One refusal by the module shows up as two codes: canShareWith reports kShareRefused through
    // its out argument, while shareWith returns kShareWrongItem.
    module_.shareAnswer = 0;
    EXPECT_FALSE(item.canShareWith(plain, &code));
    EXPECT_EQ(code, kShareRefused);
    EXPECT_EQ(item.shareWith(plain), kShareWrongItem);
    // This test needs no shared item: it asks the module by owner id about a document, and the
    // same shareAnswer decides it.
    EXPECT_EQ(moduleKindDocumentTest(owner(), 0, layout().documentId), kShareRefused);
    module_.shareAnswer = 1;
    EXPECT_EQ(moduleKindDocumentTest(owner(), 0, layout().documentId), 0);
    // Use is decided per page item by 745, so the second plain item, which usedBy does not name,
    // is not in use.
    module_.usedBy = plain;
    EXPECT_TRUE(item.uses(plain));
    EXPECT_FALSE(item.uses(put(kItemPlain, 21)));
}

// Takes an item through writing and reading with the module supplying the bytes (703) and taking
// them back (704). The item's id, owner, code, name and detached flag must survive; its value is
// whatever the module answers on reading.
TEST_F(SharedModuleKindTest, TheModulesBytesGoThroughASavedAndOpenedLayout) {
    ScopedProgramResources resources;
    ModuleSharedItem item = made();
    const SharedContentItem* stored = manager().addItem(&item);
    ASSERT_NE(stored, nullptr);
    // Searched for in the whole list, because 705 need not be the last message that adding an item
    // causes.
    EXPECT_NE(std::find(module_.heard.begin(), module_.heard.end(), 705), module_.heard.end());
    // The length 8 is given outright: one zero byte, the six letters and the byte 0xFF. Without it
    // the string would end at the leading zero and be empty.
    module_.stored = std::string("\0gadget\xff", 8);
    DocumentIndex readIndex = -1;
    ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', kLittleEndianOrder));
    ProjectObject* other = record(readIndex).project;
    ASSERT_EQ(other->projectSharedContent()->items().size(), 1u);
    auto* read = dynamic_cast<ModuleSharedItem*>(other->projectSharedContent()->items().begin()->first);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(module_.readBack, module_.stored);
    // The written item held 41, so 77 can only come from the answer to 704.
    EXPECT_EQ(read->moduleValue, 77u) << "the value the module answered, not the stored bytes";
    EXPECT_EQ(read->owner, owner());
    EXPECT_EQ(read->kindCode, kKindA);
    EXPECT_EQ(std::string(read->name.view()), "Gadget");
    EXPECT_EQ(read->id, stored->id);
    EXPECT_EQ(read->detached, stored->detached);
    // TearDown closes project_ alone, so the project made for reading is closed here, while the
    // module can still hear the end of its item.
    projectRegistry->closeProject(other);
}

// ---- queries ----

class SharedQueriesTest : public SharedContentTest {
protected:
    // A text box shared as a ShTB of the subkind with (for subkind 2) a ShSs content item.
    SharedBoxItem* sharedTextBox(ItemObject* box, bool withContent) {
        // The item is given the address of this source, so the source is declared first and
        // outlives it.
        LayoutSharedSource src = source();
        SharedTextBoxItem item(&src, box, 7, false, "Label");
        if (withContent) item.setContentItem(new SharedStoryItem(&tables(), shown(box)->ref(), false, "Label text"));
        // The answer is the item the manager holds, and the tests must work with that one; the
        // local item ends with this function.
        auto* stored = static_cast<SharedBoxItem*>(manager().addItem(&item));
        // Storing the item and entering the page item as its user are separate steps. The second
        // is skipped when the manager answers null.
        if (stored) stored->addSharedBoxUser(box);
        return stored;
    }
};

// The hooks do not agree on how to say no. For 670 a refusal is a 1 written at +16, while 859 and
// 852 are refused by clearing a byte. The return value is 0 in each handler and carries no
// refusal.
int32_t refuse670(void* block, void*) {
    byteAt(block, 16) = 1;
    return 0;
}
int32_t clear859(void* block, void*) {
    byteAt(block, 12) = 0;
    return 0;
}

// One text box is used twice at once, by the stored box item and by that item's content item, and
// each query has to say which of the two it counts.
TEST_F(SharedQueriesTest, ABoxAndItsContentItemUsingOneTextBox) {
    ItemObject* box = textBox(10, u"Carrots");
    SharedBoxItem* shared = sharedTextBox(box, true);
    ASSERT_NE(shared, nullptr);
    SharedContentItem* content = shared->contentItem();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->uses(box));

    ItemSet set;
    // With true only the box item is listed; with false the content item inside it is listed as
    // well.
    EXPECT_TRUE(itemsUsing(manager(), box, set, true));
    EXPECT_EQ(set, ItemSet({shared}));
    EXPECT_TRUE(itemsUsing(manager(), box, set, false));
    EXPECT_EQ(set, ItemSet({shared, content}));
    EXPECT_TRUE(isSharedAsBox(manager(), box));
    // The set still holds both items from the query before, and the box item must be gone
    // afterwards: the query replaces the set and does not add to it.
    EXPECT_TRUE(itemsUsingBesidesBox(manager(), box, set));
    EXPECT_EQ(set, ItemSet({content}));

    // The subkind is taken from the item's own description, so the two calls below can ask once
    // for the right subkind and once for a wrong one.
    SharedItemDescription d;
    shared->describe(d);
    SharedContentItem* found = nullptr;
    EXPECT_EQ(classifyPageItem(manager(), box, kSharedTextBoxKind, d.subkind, &found), 1);
    EXPECT_EQ(found, shared);
    // The three answers are 1 for a use with this kind and subkind, 2 for a use under the kind but
    // another subkind, and 0 for none. In case 2 no item is handed out, so the pointer found by
    // the call before must be cleared.
    EXPECT_EQ(classifyPageItem(manager(), box, kSharedTextBoxKind, d.subkind == 1 ? 2 : 1, &found), 2);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(classifyPageItem(manager(), textBox(11, u"x"), kSharedTextBoxKind, 0, &found), 0);

    // A box that shares a content item takes no further item.
    SharedTextItem text(&tables(), shown(textBox(12, u"Beans"))->ref(), false, "Beans");
    SharedContentItem* storedText = manager().addItem(&text);
    int32_t code = -1;
    // Looked at only when the kind itself would take the box, so that the refusal below comes from
    // the content item the box already shares.
    if (storedText->canShareWith(box, nullptr)) {
        EXPECT_FALSE(canAdd(manager(), box, storedText, &code));
        EXPECT_EQ(code, kShareRefused);
    }
    EXPECT_FALSE(canAdd(manager(), nullptr, storedText, &code));
    EXPECT_EQ(code, kShareRefused);
}

TEST_F(SharedQueriesTest, CanAddFollowsTheBoxSubkindAndHook670) {
    ItemObject* box = textBox(10, u"Carrots");
    // Stored without a content item, so the box still has room for one; that is the difference
    // from the test above.
    ASSERT_NE(sharedTextBox(box, false), nullptr);
    SharedTextItem text(&tables(), shown(textBox(12, u"Beans"))->ref(), false, "Beans");
    SharedContentItem* storedText = manager().addItem(&text);
    ASSERT_NE(storedText, nullptr);
    int32_t code = -1;
    ASSERT_TRUE(storedText->canShareWith(box, &code)) << code;
    EXPECT_TRUE(canAdd(manager(), box, storedText, &code)) << "a box of subkind 0 takes content";
    EXPECT_EQ(code, 0);

    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookMayUseSharedItem, refuse670, 1, 900, &handle, nullptr), 0);
    // Set to -1 again because the last call left 0, which is also the code expected after the
    // refusal.
    code = -1;
    EXPECT_FALSE(canAdd(manager(), box, storedText, &code));
    // A caller must go by the returned bool: here canAdd answers false and the code is 0 all the
    // same.
    EXPECT_EQ(code, 0) << "a module's refusal keeps the code of the kind's test";
    // The return value is 0 for this refusal and for the successful call further down, so only
    // uses() tells the two apart.
    EXPECT_EQ(sharePageItem(box, storedText), 0) << "refused by a module: 0 and nothing changes";
    EXPECT_FALSE(storedText->uses(box));
    unregisterHookHandler(kHookMayUseSharedItem, handle);
    // The same call with the same arguments succeeds once the handler is gone, which shows that
    // nothing else stood in the way.
    EXPECT_EQ(sharePageItem(box, storedText), 0);
    EXPECT_TRUE(storedText->uses(box));
}

TEST_F(SharedQueriesTest, NamesAreMadeForTheContentItemFirst) {
    ItemObject* box = textBox(10, u"Carrots");
    LayoutSharedSource src = source();
    SharedTextBoxItem item(&src, box, 7, false, nullptr);
    item.setContentItem(new SharedStoryItem(&tables(), shown(box)->ref(), false, nullptr));
    // A null name asks for made-up names for both the item and its content item.
    resetSharedItemNames(manager(), item, nullptr);
    String boxName, storyName;
    // The item was never added to the manager, so its names are not taken and makeKindName arrives
    // at the same ones again.
    manager().makeKindName(kSharedTextBoxKind, boxName);
    manager().makeKindName(kSharedStoryKind, storyName);
    EXPECT_EQ(std::string(item.name.view()), std::string(boxName.view()));
    EXPECT_EQ(std::string(item.contentItem()->name.view()), std::string(storyName.view()));
    const String given("Tag");
    // A given name goes to the outer item and replaces the one made before.
    resetSharedItemNames(manager(), item, &given);
    EXPECT_EQ(std::string(item.name.view()), "Tag");
}

TEST_F(SharedQueriesTest, SharingStateOfGroupsLinesAndConstrainedMembers) {
    // The outs start as true, so the false values below prove that they were written even for a
    // null page item.
    bool canShare = true, mayChange = true, isShared = true;
    sharingStateOf(nullptr, &canShare, &mayChange, &isShared);
    EXPECT_FALSE(canShare || mayChange || isShared);

    ItemObject* group = put(kItemGroup, 20);
    canShare = mayChange = isShared = true;
    sharingStateOf(group, &canShare, &mayChange, &isShared);
    EXPECT_FALSE(canShare || mayChange || isShared) << "no kind accepts groups";
    uint8_t shared = 1;
    // The last argument, where the shared item would be handed out, may be null when only the flag
    // is wanted.
    EXPECT_EQ(apiIsSharedItem(group, &shared, nullptr), 0);
    EXPECT_EQ(shared, 0);

    ItemObject* plain = put(kItemPlain, 21);
    sharingStateOf(plain, &canShare, &mayChange, &isShared);
    EXPECT_TRUE(canShare);
    EXPECT_FALSE(isShared);
    ItemObject* box = textBox(22, u"Leeks");
    sharingStateOf(box, &canShare, &mayChange, &isShared);
    EXPECT_TRUE(canShare);

    // A line is asked about through hook 859; a cleared answer refuses everything.
    ItemObject* line = put(kItemLine, 23);
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookMaySharePageItem, clear859, 1, 900, &handle, nullptr), 0);
    canShare = true;
    sharingStateOf(line, &canShare, &mayChange, &isShared);
    EXPECT_FALSE(canShare);
    // The handler for 859 is still registered and would refuse, so true here means that the hook
    // was not asked.
    sharingStateOf(plain, &canShare, &mayChange, &isShared);
    EXPECT_TRUE(canShare) << "a plain item that no group constrains is not asked";
    unregisterHookHandler(kHookMaySharePageItem, handle);

    // A shared page item can be shared no further; its users may change when no module refuses.
    SharedBoxItem* stored = addPlainBox(plain, 6, "Rule");
    ASSERT_NE(stored, nullptr);
    // The page item is entered as a user by hand; isShared below is answered from the item's
    // users.
    stored->addSharedBoxUser(plain);
    sharingStateOf(plain, &canShare, &mayChange, &isShared);
    EXPECT_TRUE(isShared);
    EXPECT_TRUE(mayChange);
    EXPECT_FALSE(canShare);
}

TEST_F(SharedQueriesTest, NoItemOfAConstrainedGroupIsOfferedForSharing) {
    // The group's first member constrains the others; neither kind of member is offered.
    ItemObject group(kItemGroup), first(kItemPlain), second(kItemPlain);
    group.constrained = first.constrained = second.constrained = 1;
    first.parent = second.parent = &group;
    group.members = {&first, &second};
    for (ItemObject* member : {&first, &second}) {
        SCOPED_TRACE(member == &first ? "the first member" : "a constrained member");
        bool canShare = true, mayChange = true, isShared = true;
        sharingStateOf(member, &canShare, &mayChange, &isShared);
        EXPECT_FALSE(canShare);
        EXPECT_FALSE(isShared);
    }
    group.members.clear();  // the members are not the group's to delete here
}

// ---- the entries' bad arguments ----

struct EntryCase {
    // Shown as the trace of a failing case: the number of the entry and the argument that is bad.
    const char* what;
    std::function<int32_t()> call;
    // Expected both as the return value and as the last error.
    int32_t code;
    // Whether the error reporter is called as well. The last error is set either way.
    bool reported;
};

// Runs each entry with one bad argument at a time, the others being good, so the code can only
// stem from that argument.
TEST_F(SharedModuleKindTest, EveryEntryAnswersItsBadArguments) {
    std::vector<int32_t> reports;
    // The reporter keeps a reference to the local list, which is why it is taken out again at the
    // end of the test.
    setApiErrorReporter([&](int32_t code, int32_t) { reports.push_back(code); });
    ModuleSharedItem live = made();
    SharedContentItem* item = manager().addItem(&live);
    ASSERT_NE(item, nullptr);
    SharedContentManager* m = &manager();
    ItemObject* plain = put(kItemPlain, 30);
    // The outs start with real values, so an entry that clears them first can be told from one
    // that leaves them alone.
    SharedContentManager* outManager = m;
    SharedContentItem* outItem = item;
    ItemObject* outPage = plain;
    int32_t count = 9;
    uint8_t flag = 1;
    StringRef nameRef = 0;
    SharedItemDescription d;
    const FixedPoint point{};
    const String name("New name");
    HandleGuard list(HandleNew(0));
    // A proper module item that was never added to the manager, for the case where the item is
    // valid but not held.
    const ModuleSharedItem stranger = made();
    // The code names the bad argument by its place plus 3: the first is 4, the second 5, the third
    // 6 and the fourth 7. For placeSharedItem a missing point, the third argument, gives 6. The
    // exception is 3789 with another owner, which answers 4 although the owner is the third
    // argument; an owner of 0 does give 6.
    const EntryCase cases[] = {
        {"3519 no project", [&] { return getProjectSharedContent(-1, &outManager); }, 4, true},
        {"3519 unknown project", [&] { return getProjectSharedContent(123456, &outManager); }, 4, true},
        {"3519 no out", [&] { return getProjectSharedContent(project_->projectId, nullptr); }, 5, true},
        {"3308 no reference", [&] { return placeSharedItem(nullptr, item, &point, &outPage); }, 4, true},
        {"3308 no item", [&] { return placeSharedItem(plain, nullptr, &point, &outPage); }, 5, true},
        {"3308 no out", [&] { return placeSharedItem(plain, item, &point, nullptr); }, 7, true},
        {"3308 no point", [&] { return placeSharedItem(plain, item, nullptr, &outPage); }, 6, true},
        {"3696 no out", [&] { return apiIsSharedItem(plain, nullptr, &outItem); }, 5, true},
        {"3696 no page item", [&] { return apiIsSharedItem(nullptr, &flag, &outItem); }, 4, true},
        {"3697 no manager", [&] { return nextSharedItem(nullptr, nullptr, &outItem); }, 4, true},
        {"3697 no out", [&] { return nextSharedItem(m, nullptr, nullptr); }, 6, true},
        {"3699 no out", [&] { return countSharedItems(m, nullptr); }, 5, true},
        {"3699 no manager", [&] { return countSharedItems(nullptr, &count); }, 4, true},
        {"3700 no manager", [&] { return sharedItemAt(nullptr, 0, &outItem); }, 4, true},
        {"3700 no out", [&] { return sharedItemAt(m, 0, nullptr); }, 6, true},
        {"3700 index = count", [&] { return sharedItemAt(m, 1, &outItem); }, 5, true},
        {"3700 index below 0", [&] { return sharedItemAt(m, -1, &outItem); }, 5, true},
        {"3701 no item", [&] { return getSharedItemName(nullptr, &nameRef); }, 4, true},
        {"3701 no out", [&] { return getSharedItemName(item, nullptr); }, 5, true},
        {"3702 no manager", [&] { return renameSharedItem(nullptr, item, name.ref()); }, 4, true},
        {"3702 not held", [&] { return renameSharedItem(m, const_cast<ModuleSharedItem*>(&stranger), name.ref()); }, 5, true},
        {"3702 no name", [&] { return renameSharedItem(m, item, 0); }, 6, true},
        {"3703 no item", [&] { return describeSharedItem(nullptr, &d); }, 4, true},
        {"3703 no out", [&] { return describeSharedItem(item, nullptr); }, 5, true},
        {"3704 no manager", [&] { return getSharedItemUsers(nullptr, item, list.h, &count); }, 4, true},
        {"3704 no item", [&] { return getSharedItemUsers(m, nullptr, list.h, &count); }, 5, true},
        {"3704 no handle", [&] { return getSharedItemUsers(m, item, Handle(), &count); }, 6, true},
        {"3704 no count", [&] { return getSharedItemUsers(m, item, list.h, nullptr); }, 7, true},
        {"3786 no out", [&] { return pageItemUsesKind(plain, 0, 0, nullptr, &outItem); }, 7, true},
        {"3786 no page item", [&] { return pageItemUsesKind(nullptr, 0, 0, &flag, &outItem); }, 4, true},
        {"3786 kind unknown", [&] { return pageItemUsesKind(plain, 99, 0, &flag, &outItem); }, 5, true},
        {"3786 box subkind 3", [&] { return pageItemUsesKind(plain, 5, 3, &flag, &outItem); }, 6, true},
        {"3789 no manager", [&] { return setSharedItemModuleValue(nullptr, item->id, owner(), 1); }, 4, true},
        {"3789 id -1", [&] { return setSharedItemModuleValue(m, -1, owner(), 1); }, 5, true},
        {"3789 unknown id", [&] { return setSharedItemModuleValue(m, item->id + 1, owner(), 1); }, 5, true},
        {"3789 owner 0", [&] { return setSharedItemModuleValue(m, item->id, 0, 1); }, 6, true},
        {"3789 another owner", [&] { return setSharedItemModuleValue(m, item->id, owner() + 1, 1); }, 4, true},
        {"3790 no item", [&] { return getSharedItemId(nullptr, &count); }, 4, true},
        {"3790 no out", [&] { return getSharedItemId(item, nullptr); }, 5, true},
        {"3507 no record", [&] { return registerSharedKind(nullptr); }, 4, true},
        {"4063 no item", [&] { return getSharedContentItem(nullptr, &outItem); }, 4, true},
        {"4063 no out", [&] { return getSharedContentItem(item, nullptr); }, 5, true},
        {"4074 no manager", [&] { return sharedItemById(nullptr, 0, &outItem); }, 4, true},
        {"4074 id -1", [&] { return sharedItemById(m, -1, &outItem); }, 5, true},
        {"4074 no out", [&] { return sharedItemById(m, 0, nullptr); }, 6, true},
        {"4074 unknown id", [&] { return sharedItemById(m, item->id + 1, &outItem); }, 5, false},
        {"4092 no manager", [&] { return sharedItemNameExists(nullptr, name.ref(), &flag); }, 4, true},
        {"4092 no name", [&] { return sharedItemNameExists(m, 0, &flag); }, 5, true},
        {"4092 no out", [&] { return sharedItemNameExists(m, name.ref(), nullptr); }, 6, true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        // 99 is none of the expected codes, so a call that set no error would be noticed.
        setLastError(99, 99);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        // Exactly one report, or none at all. The one silent case is 4074 with an unknown id: a
        // lookup that finds nothing is an error to the caller but is not reported.
        EXPECT_EQ(reports, c.reported ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
    }
    // Outs cleared where the entry clears them first.
    outPage = plain;
    placeSharedItem(plain, nullptr, &point, &outPage);
    EXPECT_EQ(outPage, nullptr);
    count = 9;
    countSharedItems(nullptr, &count);
    EXPECT_EQ(count, 0);
    flag = 1;
    apiIsSharedItem(nullptr, &flag, &outItem);
    EXPECT_EQ(flag, 0);
    outItem = item;
    sharedItemById(m, item->id + 1, &outItem);
    EXPECT_EQ(outItem, nullptr);
    // A copy of the fixture's good record with only the owner taken away, so the code 4 is about
    // the owner.
    SharedKindRegistration noOwner = registration_;
    noOwner.owner = 0;
    EXPECT_EQ(registerSharedKind(&noOwner), 4);
    setApiErrorReporter(nullptr);
}

// The good paths of the same entries, on a manager that holds a single item.
TEST_F(SharedModuleKindTest, TheEntriesReadAndChangeTheManager) {
    ModuleSharedItem live = made();
    SharedContentItem* item = manager().addItem(&live);
    ASSERT_NE(item, nullptr);
    SharedContentManager* m = nullptr;
    EXPECT_EQ(getProjectSharedContent(project_->projectId, &m), 0);
    EXPECT_EQ(m, &manager());
    int32_t count = -1;
    EXPECT_EQ(countSharedItems(m, &count), 0);
    EXPECT_EQ(count, 1);
    SharedContentItem* out = nullptr;
    // A null previous item starts the walk. After the last item the answer is still 0 and the out
    // is null, so a loop ends on the null and not on an error.
    EXPECT_EQ(nextSharedItem(m, nullptr, &out), 0);
    EXPECT_EQ(out, item);
    EXPECT_EQ(nextSharedItem(m, item, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sharedItemAt(m, 0, &out), 0);
    EXPECT_EQ(out, item);
    EXPECT_EQ(sharedItemById(m, item->id, &out), 0);
    EXPECT_EQ(out, item);
    int32_t id = -2;
    EXPECT_EQ(getSharedItemId(item, &id), 0);
    EXPECT_EQ(id, item->id);

    StringRef nameRef = 0;
    EXPECT_EQ(getSharedItemName(item, &nameRef), 0);
    // The name handed out is a string of the caller's own, so it is deleted here; the item keeps
    // its name.
    const String* copy = String::fromRef(nameRef);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->view()), "Gadget");
    delete copy;
    const String renamed("Gizmo");
    EXPECT_EQ(renameSharedItem(m, item, renamed.ref()), 0);
    uint8_t exists = 0;
    EXPECT_EQ(sharedItemNameExists(m, renamed.ref(), &exists), 0);
    EXPECT_EQ(exists, 1);

    EXPECT_EQ(setSharedItemModuleValue(m, item->id, owner(), 1234), 0);
    EXPECT_EQ(static_cast<ModuleSharedItem*>(item)->moduleValue, 1234u);
    SharedItemDescription d;
    EXPECT_EQ(describeSharedItem(item, &d), 0);
    EXPECT_EQ(d.kind, static_cast<int32_t>(kKindA));
    EXPECT_EQ(d.object, owner());

    // The users come from the module (832), four bytes each.
    ItemObject* plain = put(kItemPlain, 30);
    // Sets two answers at once: the list from 832 and the yes to 745 on which apiIsSharedItem
    // depends.
    module_.usedBy = plain;
    // Starts empty and is sized by the module. Its 4 bytes are one reference, hence the count of
    // 1.
    HandleGuard list(HandleNew(0));
    EXPECT_EQ(getSharedItemUsers(m, item, list.h, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ObjectFromRef(word(*list.h, 0)), plain);
    uint8_t shared = 0;
    EXPECT_EQ(apiIsSharedItem(plain, &shared, &out), 0);
    EXPECT_EQ(shared, 1) << "the module's kind accepts plain items and its item uses this one";
    EXPECT_EQ(out, item);
    // A module's kind is asked for by its registered code, in the place where built-in kinds give
    // their small numbers.
    EXPECT_EQ(pageItemUsesKind(plain, static_cast<int32_t>(kKindA), 0, &shared, &out), 0);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(out, item);
}

// Clears the byte at +24, which refuses the placing.
int32_t refuse852(void* block, void*) {
    byteAt(block, 24) = 0;
    return 0;
}

// Goes through the obstacles one after the other: a refusing hook, a locked layout, a module that
// makes nothing, and a module that makes a page item but reports a failure.
TEST_F(SharedModuleKindTest, PlacingRefusesLockedLayoutsAndModules) {
    ModuleSharedItem live = made();
    SharedContentItem* item = manager().addItem(&live);
    ItemObject* reference = put(kItemPlain, 30);
    ItemObject* out = reference;
    const FixedPoint point{};
    uint16_t handle = 0;
    ASSERT_EQ(registerCodeHandler(kProgramOwnerCode, kHookMayPlaceSharedItem, refuse852, 1, 900, &handle, nullptr), 0);
    EXPECT_EQ(placeSharedItem(reference, item, &point, &out), kShareRefused);
    EXPECT_EQ(out, nullptr);
    unregisterHookHandler(kHookMayPlaceSharedItem, handle);
    // The module still places nothing here, so an unlocked layout would give kApiStorageFailure.
    // kApiLocked therefore shows that the lock is tested before the module's answer counts.
    layout().lockRegistry.lockedFlag = 1;
    EXPECT_EQ(placeSharedItem(reference, item, &point, &out), kApiLocked);
    layout().lockRegistry.lockedFlag = 0;
    EXPECT_EQ(placeSharedItem(reference, item, &point, &out), kApiStorageFailure)
        << "a module that makes nothing answers a failure";
    ItemObject* made = put(kItemPlain, 31);
    module_.places = made;
    EXPECT_EQ(placeSharedItem(reference, item, &point, &out), 0);
    EXPECT_EQ(out, made);
    // places is still set, so the module answers with a page item and a failure together. The
    // failure decides, and the out that held the page item from the call before is cleared.
    module_.placeResult = -108;
    EXPECT_EQ(placeSharedItem(reference, item, &point, &out), kApiStorageFailure);
    EXPECT_EQ(out, nullptr) << "a failed placing hands out no page item";
}

}  // namespace

namespace {

// Tries to register a module's record under codes of the built-in range and compares the registry
// before and after.
TEST_F(SharedModuleKindTest, AModuleCodeNeverReplacesABuiltInKind) {
    SharedKindRegistry& registry = sharedKindRegistry();
    for (int32_t code : {kSharedNoKind, kSharedTextKind, kSharedPictureContentKind, kSharedLastBuiltInKind}) {
        SCOPED_TRACE(code);
        // Not every code in the list needs to have a kind behind it, so the state before is noted,
        // and name and owner are compared only where there is one.
        const bool known = registry.isRegisteredKind(code);
        const String nameBefore = known ? registry.kindName(code) : String();
        const uint32_t ownerBefore = known ? registry.kindOwner(code) : 0;
        // Everything but the code is taken from the record that SetUp registered successfully, so
        // the refusal can only be about the code.
        SharedKindRegistration taken = registration_;
        taken.kindCode = static_cast<uint32_t>(code);
        setLastError(99, 99);
        EXPECT_EQ(registerSharedKind(&taken), kApiOutOfRange);
        EXPECT_EQ(lastErrorCode(), kApiOutOfRange);
        EXPECT_EQ(registry.isRegisteredKind(code), known);
        if (known) {
            EXPECT_EQ(registry.kindName(code), nameBefore);
            EXPECT_EQ(registry.kindOwner(code), ownerBefore);
        }
    }
}

}  // namespace

namespace {

// The description of a shared item: its kind's name, its own line (how a content kind
// shares), and what a module adds through hook 869, which the description releases.
TEST_F(SharedContentTest, TheDescriptionOfAnItemEndsWithWhatAModuleAdds) {
    ScopedProgramResources resources;
    SharedTextItem text(&tables(), shown(textBox(10, u"Beans"))->ref(), false, "Seeds");
    SharedContentItem* stored = manager().addItem(&text);
    ASSERT_NE(stored, nullptr);
    SharedStoryItem story(&tables(), shown(textBox(11, u"Peas"))->ref(), false, "Pods");
    SharedContentItem* storedStory = manager().addItem(&story);
    SharedBoxItem* box = addPlainBox(put(kItemPlain, 20), 3, "Rule");
    // The story item's description below starts with this name too; what sets it apart from the
    // text item is the line after the item's own name.
    const std::string textKind(sharedKindRegistry().kindName(kSharedTextKind).view());
    const std::string boxKind(sharedKindRegistry().kindName(kSharedNoContentBoxKind).view());
    EXPECT_EQ(sharedItemDescriptionText(*stored), textKind + " - Seeds: each box keeps its own copy");
    EXPECT_EQ(sharedItemDescriptionText(*storedStory), textKind + " - Pods: all boxes show the one object");
    EXPECT_EQ(sharedItemDescriptionText(*box), boxKind + " - Rule");
    // The handler is a lambda without captures, as a plain function pointer requires, so it can
    // reach only a static counter. The assignment that follows resets it when the test is run
    // again in one process.
    static int32_t asked = 0;
    asked = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookSharedItemDescription, [](void* block) -> int32_t {
        auto* words = static_cast<uint32_t*>(block);
        // Counted in 32-bit words: the item's reference is the word at +8, and the module's added
        // text goes into the word at +12.
        auto* item = static_cast<SharedContentItem*>(ObjectFromRef(words[2]));
        ++asked;
        // The module adds to the box's text alone.
        if (item && item->name.view() == "Rule") words[3] = (new String(" (ruled)"))->ref();
        return 0;
    }, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    EXPECT_EQ(sharedItemDescriptionText(*box), boxKind + " - Rule (ruled)");
    // The handler runs for this item too but leaves its word alone, so the text is the same as
    // before it was registered.
    EXPECT_EQ(sharedItemDescriptionText(*stored), textKind + " - Seeds: each box keeps its own copy");
    // One question for each of the two descriptions made while the handler was registered, whether
    // or not it added text.
    EXPECT_EQ(asked, 2);
    unregisterHookHandler(kHookSharedItemDescription, handle);
}

}  // namespace
