// The item entries of modules against their error pair, and the item operations that
// modules hear of through hooks: state fields, byte-setting requests, new items and the
// names of change codes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_module_hooks.h"
#include "items/output_names.h"
#include "items/item_property_tables.h"
#include "items/item_utilities.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

namespace {

// Runs the item entries with a started hook bus and three property tables in place, and compares
// what they return with what they leave behind. Some tests call setters directly and read the
// error pair, the returned code and lastErrorCode(). Others register a handler through listen(),
// trigger the operation, and check both the block the handler saw and what became of its answer.
// The handlers are plain functions, so the counts and copies they keep sit in variables outside
// the fixture, and a test resets a count before using it.
class ItemModuleHooks : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        initItemPropertyTable();
        initTextBoxPropertyTable();
        initPicturePropertyTable();
    }
    void TearDown() override {
        // Removal goes by hook number and handle together, which is why listen() keeps the pair.
        // The handlers are taken off while the bus still runs, so stopHookBus() comes last.
        for (auto [hook, handle] : handles) unregisterHookHandler(hook, handle);
        freeItemPropertyTable();
        freeTextBoxPropertyTable();
        freePicturePropertyTable();
        stopHookBus();
    }
    void listen(int16_t hook, HookHandler handler) {
        uint16_t handle = 0;
        // A fatal assertion leaves this helper but not the test that called it. A registration
        // that fails therefore stores no handle, and TearDown() has nothing to take back for it.
        ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
        handles.push_back({hook, handle});
    }
    std::vector<std::pair<int16_t, uint16_t>> handles;
};

using Setter = int32_t (*)(ItemObject*, int16_t);

TEST_F(ItemModuleHooks, PropertyIndexSettersCheckKindLockAndRange) {
    auto held = std::make_unique<TextBoxItem>();
    auto heldPicture = std::make_unique<PictureBoxItem>();
    TextBoxItem& text = *held;
    PictureBoxItem& picture = *heldPicture;
    auto plainHeld = std::make_unique<ItemObject>(kItemPictureBox, 0);
    ItemObject& plain = *plainHeld;  // a picture-box kind without the box's fields
    auto detached = std::make_unique<TextBoxItem>(-1);
    TextBoxItem onStack;
    // The limits come from the tables as they stand, so the cases hold for a table of n records: n
    // itself is the first index refused and n - 1 the last one accepted.
    const int16_t items = static_cast<int16_t>(itemPropertyTable->size());
    const int16_t boxes = static_cast<int16_t>(textBoxPropertyTable->size());
    const int16_t pictures = static_cast<int16_t>(picturePropertyTable->size());
    struct Case { Setter set; ItemObject* item; int16_t index; bool locked; int32_t want; const char* why; };
    // A case that is wrong in two ways shows which check comes first. A locked text box given the
    // index boxes answers kApiLocked, so its lock is tested before the range. A locked picture box
    // given the index pictures answers kApiOutOfRange, so there the range comes first.
    const Case cases[] = {
        {setItemPropertyIndex, nullptr, 0, false, kApiNoObject, "no item"},
        {setItemPropertyIndex, detached.get(), 0, false, kApiNoObject, "an item of no document"},
        {setTextBoxPropertyIndex, &onStack, 0, false, kApiNoObject, "no live item block"},
        {setItemPropertyIndex, &text, -1, false, kApiOutOfRange, "negative"},
        {setItemPropertyIndex, &text, items, false, kApiOutOfRange, "the count itself"},
        {setItemPropertyIndex, &text, static_cast<int16_t>(items - 1), false, 0, "the last record"},
        {setItemPropertyIndex, &text, 0, true, kApiLocked, "locked"},
        {setTextBoxPropertyIndex, &picture, 0, false, kApiNoObject, "not a text box"},
        {setTextBoxPropertyIndex, &text, boxes, true, kApiLocked, "the lock is tested first"},
        {setTextBoxPropertyIndex, &text, boxes, false, kApiOutOfRange, "the count itself"},
        {setTextBoxPropertyIndex, &text, static_cast<int16_t>(boxes - 1), false, 0, "the last record"},
        {setPictureBoxPropertyIndex, &text, 0, false, kApiNoObject, "not a picture box"},
        {setPictureBoxPropertyIndex, &plain, 0, false, kApiNoObject, "no picture box object"},
        {setPictureBoxPropertyIndex, &picture, pictures, true, kApiOutOfRange, "the range is tested first"},
        {setPictureBoxPropertyIndex, &picture, 0, true, kApiLocked, "locked"},
        {setPictureBoxPropertyIndex, &picture, static_cast<int16_t>(pictures - 1), false, 0, "the last record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The lock is set for this call and cleared right after it, since several cases share the
        // same item. The case without an item has no lock to set.
        if (c.item) c.item->editLock.registry.setLocked(c.locked);
        EXPECT_EQ(c.set(c.item, c.index), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        if (c.item) c.item->editLock.registry.setLocked(false);
    }
    // After items - 1 is stored, a later case calls the same setter with 0 on the locked item. The
    // value found here shows that the refusal stored nothing.
    EXPECT_EQ(text.propertyIndex, items - 1);
    EXPECT_EQ(text.textBoxPropertyIndex, boxes - 1);
    EXPECT_EQ(picture.pictureBoxPropertyIndex, pictures - 1);
    EXPECT_EQ(presetItemPropertyIndex(), items - 1) << "start-up appends the preset record last";
    EXPECT_EQ((*itemPropertyTable)[presetItemPropertyIndex()].firstWord, 0x40000u);

    // With the table gone even index 0 is out of range. The table is built again at once because
    // TearDown() frees it once more.
    freeItemPropertyTable();
    EXPECT_EQ(setItemPropertyIndex(&text, 0), kApiOutOfRange) << "no table: no index fits";
    initItemPropertyTable();
}

TEST_F(ItemModuleHooks, AGroupBecomesALeadMemberGroupAndBack) {
    auto heldGroup = std::make_unique<GroupItem>();
    GroupItem& group = *heldGroup;
    group.documentId = 0;
    auto* back = new ItemObject(kItemPictureBox, -1);
    auto* middle = new ItemObject(kItemPictureBox, -1);
    auto* front = new ItemObject(kItemTextBox, -1);
    // Members are appended, so the list reads back, middle, front, and its last entry is the
    // member in front.
    for (ItemObject* member : {back, middle, front}) addMember(group, member, false);

    EXPECT_EQ(toggleLeadMemberGroup(nullptr), kApiNoObject);
    EXPECT_EQ(toggleLeadMemberGroup(back), kApiNoObject) << "not a group";
    group.groupEditLock.setLocked(true);
    EXPECT_EQ(toggleLeadMemberGroup(&group), kApiLocked);
    group.groupEditLock.setLocked(false);

    // Turning the flag on moves the last member to the head: {back, middle, front} becomes {front,
    // back, middle}. Turning it off clears the flag and leaves that order, so two calls do not
    // bring the first list back.
    EXPECT_EQ(toggleLeadMemberGroup(&group), 0);
    EXPECT_TRUE(group.groupFlags & kLeadMemberGroup);
    EXPECT_EQ(group.members, (std::vector<ItemObject*>{front, back, middle})) << "the front member leads";
    EXPECT_EQ(group.constrained, 0) << "the leader is in no constrained group";
    EXPECT_EQ(toggleLeadMemberGroup(&group), 0);
    EXPECT_FALSE(group.groupFlags & kLeadMemberGroup);
    EXPECT_EQ(group.members, (std::vector<ItemObject*>{front, back, middle})) << "the order stays";
    EXPECT_EQ(group.constrained, 0);

    // A constrained group whose leader is constrained stays constrained.
    group.constrained = 1;
    for (ItemObject* member : group.members) member->constrained = 1;
    // The toggle starts from {front, back, middle}, so middle is now the last member and becomes
    // the leader. Its own constrained field was just set to 1, which is what keeps the group's at
    // 1.
    EXPECT_EQ(toggleLeadMemberGroup(&group), 0);
    EXPECT_EQ(group.members.front(), middle);
    EXPECT_EQ(group.constrained, 1);
}

int32_t stateNotices = 0;
ItemStateNotice lastNotice;
int32_t countStateNotice(void* block) {
    ++stateNotices;
    // The contents are copied out so that the test can read them after the call that raised the
    // hook has returned.
    std::memcpy(&lastNotice, block, sizeof lastNotice);
    return 0;
}
bool platformSaysYes(const ItemObject*) { return true; }

TEST_F(ItemModuleHooks, StateBitsAreSetUnlessLockedAndModulesHearOfEachRequest) {
    listen(kHookItemState, countStateNotice);
    stateNotices = 0;
    ItemObject item(kItemPictureBox, 0);
    ItemObject detached(kItemPictureBox, -1);
    EXPECT_EQ(setItemStateBits(&detached, 1, 1, true), kApiStorageFailure);
    EXPECT_EQ(stateNotices, 0);

    EXPECT_EQ(setItemStateBits(&item, 0, 0, false), 0);
    EXPECT_EQ(stateNotices, 0) << "unchanged and not forced";
    EXPECT_EQ(setItemStateBits(&item, 0, 0, true), 0);
    EXPECT_EQ(stateNotices, 1) << "forced";

    // Six is 110 in binary and its two low bits, 10, are kept, giving 2. Of 3 the one low bit is
    // kept, giving 1. The notice carries the 6 uncut.
    EXPECT_EQ(setItemStateBits(&item, 6, 3, false), 0);
    EXPECT_EQ(twoBitStateOf(item), 2) << "two bits kept";
    EXPECT_EQ(oneBitStateOf(item), 1);
    EXPECT_EQ(lastNotice.item, ObjectRefOf(&item));
    EXPECT_EQ(lastNotice.twoBitState, 6) << "modules hear the values asked for";

    item.editLock.registry.setLocked(true);
    EXPECT_EQ(setItemStateBits(&item, 1, 0, false), kApiLocked);
    // The three notices are the forced call, the change to 6 and 3, and this refusal.
    EXPECT_EQ(stateNotices, 3) << "a refused change is announced too";
    EXPECT_EQ(twoBitStateOf(item), 2);
    item.editLock.registry.setLocked(false);

    // The move lock counts only where the platform says so and the item is not anchored.
    item.moveLock.registry.setLocked(true);
    // Three calls run with the move lock on. Without a platform query the lock is ignored, with a
    // query that says yes the change is refused, and with an anchor number set it goes through
    // again. The query is set without naming an item, so it is taken away before the test ends.
    EXPECT_EQ(setItemStateBits(&item, 1, 0, false), 0);
    setItemStatePlatformQuery(platformSaysYes);
    EXPECT_EQ(setItemStateBits(&item, 3, 0, false), kApiLocked);
    item.anchorNumber = 4;
    EXPECT_EQ(setItemStateBits(&item, 3, 0, false), 0);
    setItemStatePlatformQuery(nullptr);
    item.moveLock.registry.setLocked(false);
}

int32_t answerByte(void* block) {
    auto* query = static_cast<ByteSettingQuery*>(block);
    // The answer field arrives already holding the current byte. The handler adds the kind to it,
    // which makes the kind readable from the result: 40 becomes 41 for kind 1 and 42 for kind 2.
    EXPECT_EQ(query->answerByte, query->currentByte);
    query->answerByte = static_cast<int16_t>(query->currentByte + query->kind);
    query->answered = 1;
    return 0;
}

TEST_F(ItemModuleHooks, ByteSettingRequestsReachModulesOnlyWhenTheyCanAnswer) {
    uint8_t value = 40;
    // The request holds the address of a pointer to the byte, so an answer passes through two
    // levels before it lands in value.
    uint8_t* at = &value;
    ByteSettingRequest request{1, 67, 9, &at, fourCC("Vbst")};
    EXPECT_EQ(forwardByteSettingRequest(request), 0);
    EXPECT_EQ(value, 40) << "no handler";
    listen(kHookByteSetting, answerByte);
    forwardByteSettingRequest(request);
    EXPECT_EQ(value, 41);
    request.code = fourCC("Vtbs");
    forwardByteSettingRequest(request);
    EXPECT_EQ(value, 43) << "kind 2";
    // The one check below covers both calls: number 68 with a code that worked a moment ago, then
    // another number with a code that has no kind. If either got through, answerByte() would raise
    // value above 43.
    request.number = 68;
    forwardByteSettingRequest(request);
    request.number = 3;
    request.code = fourCC("Vxxx");
    forwardByteSettingRequest(request);
    EXPECT_EQ(value, 43) << "number 68 and other codes do nothing";
    request.byte = nullptr;
    request.code = fourCC("Vbst");
    forwardByteSettingRequest(request);  // nowhere to store: nothing is written
}

TEST_F(ItemModuleHooks, OldByteSettingBlocksTakeTheModulesAnswer) {
    listen(kHookByteSetting, answerByte);
    struct Case {
        FourCharCode code;
        int16_t version;
        std::vector<uint8_t> block;
        int32_t result;
        uint8_t first;  // the block's first byte after the call
        const char* why;
    };
    // The code picks the kind, and the version letter decides whether there is anything to
    // convert. Letters C and B give 40 + 1 = 41 for kind 1 and 40 + 2 = 42 for kind 2, while D
    // leaves the 40.
    const Case cases[] = {
        {fourCC("Vbst"), 'C', {40, 0}, 0, 41, "kind 1 answered"},
        {fourCC("Vtbs"), 'B', {40, 0}, 0, 42, "kind 2, an older version"},
        {fourCC("Vbst"), 'D', {40, 0}, 0, 40, "version D is read as it is"},
        {fourCC("Beos"), 'C', {40, 0}, 0, 40, "not its block"},
        {fourCC("Vbst"), 'C', {40}, paramErr, 40, "shorter than its value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TaggedBlockConversion conversion{};
        conversion.code = c.code;
        conversion.versionLetter = c.version;
        // The handle is made exactly as long as the case's bytes, so the block of one byte reaches
        // the converter at its true length and is refused with its 40 untouched.
        conversion.block = HandleNew(static_cast<int32_t>(c.block.size()));
        std::memcpy(*conversion.block, c.block.data(), c.block.size());
        EXPECT_EQ(convertByteSettingBlockHook(&conversion), c.result);
        EXPECT_EQ((*conversion.block)[0], c.first);
        HandleDispose(conversion.block);
    }
}

int32_t nameChange8410(void* block) {
    auto* query = static_cast<ChangeNameQuery*>(block);
    // For another code the query is left as it came, which counts as no answer: 8413 still gets
    // the program's index 605 with this handler registered.
    if (query->changeCode == 8410) {
        query->resourceFile = 7;
        query->listId = 900;
        query->index = 3;
    }
    return 0;
}

TEST_F(ItemModuleHooks, ChangeCodesAreNamedByTheProgramOrByModules) {
    struct Case { int32_t code; int32_t index; };
    const Case cases[] = {
        {8404, 609}, {8441, 609}, {8405, 608}, {8448, 608}, {8408, 606}, {8457, 606},
        {8458, 607}, {8462, 607}, {8449, 605}, {-1, 605}, {8410, 605}, {8413, 605},
    };
    // No handler is registered yet, so 8410 falls back to 605. Once the module answers, the same
    // code takes all three parts from it: file 7, list 900, index 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ChangeNameSource source = changeNameSource(c.code);
        EXPECT_EQ(source.listId, kChangeNameList);
        EXPECT_EQ(source.index, c.index);
    }
    listen(kHookChangeName, nameChange8410);
    const ChangeNameSource named = changeNameSource(8410);
    EXPECT_EQ(named.resourceFile, 7);
    EXPECT_EQ(named.listId, 900);
    EXPECT_EQ(named.index, 3);
    EXPECT_EQ(changeNameSource(8413).index, 605) << "the module did not answer";
    EXPECT_EQ(changeNameSource(8441).index, 609) << "codes the program names are not asked";
}

TEST_F(ItemModuleHooks, ChangeNamesComeFromTheProgramsResources) {
    // A negative number means that the resource file is not open. The test closes the file at the
    // end only if it opened it here, so a file that was already open stays open.
    const bool opened = appResourceFile < 0;
    if (opened) { ASSERT_EQ(openApplicationResources(), noErr); }
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {{8441, "Picture Box"}, {8405, "Text Box"}, {8411, "Line"}, {8460, "Text Path"},
                 {8449, "Item"}, {8410, "Item"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The buffer starts with a text that is none of the expected names, so a call that returns
        // 0 without writing fails the comparison.
        char name[256] = "unchanged";
        EXPECT_EQ(changeKindName(c.code, name), 0);
        EXPECT_STREQ(name, c.name);
    }
    if (opened) ResourceCloseFile(appResourceFile);
}

TEST_F(ItemModuleHooks, SmallEntries) {
    // The 5 makes sure that the -1 found afterwards was written by the call. With both pointers
    // null the code is kApiOutOfRange and not kApiNoObject: the missing output is noticed before
    // the missing item.
    int32_t out = 5;
    EXPECT_EQ(objectSecondWord(nullptr, &out), kApiNoObject);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(objectSecondWord(nullptr, nullptr), kApiOutOfRange);
    ItemObject item(kItemPictureBox, -1);
    EXPECT_EQ(objectSecondWord(&item, &out), 0);
    EXPECT_EQ(ObjectFromRefAs<ItemObject>(static_cast<ObjectRef>(out)), &item);

    // The bypass state is set without naming an item, so the old value is saved and put back for
    // whatever runs next.
    const uint8_t saved = ownerBlocksBypassedState();
    setOwnerBlocksBypassed(1);
    EXPECT_EQ(ownerBlocksBypassedState(), 1);
    setOwnerBlocksBypassed(saved);
    EXPECT_EQ(findAnchorPosition(Handle(), &item), 0);
}

}  // namespace
