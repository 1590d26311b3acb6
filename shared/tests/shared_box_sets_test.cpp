// The attribute sets of shared boxes: finding and deriving a page item's set, page items
// joining and leaving a box through its set with undo, and the set's members through the
// layout file.
#include "shared/shared_box_sets.h"

#include "attributes/attribute_dispatcher.h"
#include "fileformat/tests/program_resources.h"
#include "shared/shared_module_entries.h"
#include "shared/tests/shared_fixture.h"
#include "toolbox/api_error.h"
#include "undo/undo_entries.h"

namespace {

class SharedBoxSetTest : public SharedContentTest {
protected:
    AttributeDispatcher& dispatcher() { return *dispatcherOfItem(SetFamily::record, spread().firstItem); }
    // A stored box "Rule" on member 20 with users 30 and 31; answers its set (-1 when the
    // box was not stored).
    int32_t boxWithTwoUsers() {
        ItemObject* member = put(kItemPlain, 20);
        const int32_t set = deriveSharedBoxSet(SetFamily::record, member, -1);
        SharedBoxItem* box = addPlainBox(member, set, "Rule");
        if (!box) return -1;
        for (int32_t id : {30, 31})
            if (box->shareWith(put(kItemPlain, id)) != 0) return -1;
        return set;
    }
};

TEST_F(SharedBoxSetTest, ASetIsGivenFoundOrDerived) {
    ItemObject* item = put(kItemPlain, 20);
    // A set of another tag among the marks is passed over.
    const uint32_t other = linkItemToNewHandlerSet(SetFamily::record, -1, -1, item, 0x1234, AttributeKindBits{}, true);
    ASSERT_NE(other, kNoSetId);
    EXPECT_EQ(sharedSetOf(SetFamily::record, item, -1, false, false, -1), -1) << "no box set yet";
    const int32_t made = sharedSetOf(SetFamily::record, item, -1, true, false, -1);
    ASSERT_GE(made, 0);
    EXPECT_EQ(dispatcher().handlerSetTag(uint32_t(made)), kSharedBoxSetTag);
    EXPECT_EQ(dispatcher().useCount(uint32_t(made)), 1);
    EXPECT_EQ(handlerSetMark(SetFamily::record, item, uint32_t(made)), 1);
    struct Case {
        bool create, given;
        int32_t id, want;
        const char* why;
    };
    const Case cases[] = {
        {false, false, -1, made, "found among the marks"},
        {false, false, 7, 7, "an id is taken as it is"},
        {true, false, 9, 9, "an id is not derived again"},
        {false, true, -1, -1, "given: the id, even none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(sharedSetOf(SetFamily::record, item, -1, c.create, c.given, c.id), c.want);
    }
    EXPECT_EQ(dispatcher().useCount(uint32_t(made)), 1) << "nothing derived twice";
    EXPECT_FALSE(isSharedBoxSet(SetFamily::record, item, int32_t(other)));
    EXPECT_FALSE(isSharedBoxSet(SetFamily::record, item, 0x7FFFFFFF)) << "a set the dispatcher lacks";
}

// Page items join through the set (a use each), leave it keeping what they show, and
// undo makes a page item that left a member again.
TEST_F(SharedBoxSetTest, PageItemsJoinAndLeaveTheBoxThroughItsSet) {
    ItemObject* member = put(kItemPlain, 20);
    const int32_t set = deriveSharedBoxSet(SetFamily::record, member, -1);
    ASSERT_GE(set, 0);
    SharedBoxItem* box = addPlainBox(member, set, "Rule");
    ASSERT_NE(box, nullptr);
    ItemObject* a = put(kItemPlain, 30);
    ItemObject* b = put(kItemPlain, 31);
    for (ItemObject* user : {a, b}) ASSERT_EQ(box->shareWith(user), 0);
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 3) << "the box's and its page items'";
    EXPECT_EQ(sharedBoxSetOf(SetFamily::record, a), set);
    EXPECT_EQ(box->shareWith(a), 0) << "a member joins once";
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 3);
    breakUndoMerge(1);
    box->unshareFrom(a);
    EXPECT_FALSE(box->uses(a));
    EXPECT_EQ(handlerSetMark(SetFamily::record, a, uint32_t(set)), -1);
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 2);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_TRUE(box->uses(a));
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 3);
    ASSERT_TRUE(history().redoSteps(1));
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 2);
    EXPECT_EQ(box->users(), std::vector<ItemObject*>{b});
}

// Stored, the box holds the use of its member item, which leaves the set; removed (and
// its removal undone and redone), the member is an ordinary member again and the set lives.
TEST_F(SharedBoxSetTest, AStoredBoxHoldsItsSetInPlaceOfItsMemberItem) {
    ItemObject* member = put(kItemPlain, 20);
    const int32_t set = deriveSharedBoxSet(SetFamily::record, member, -1);
    SharedBoxItem* box = addPlainBox(member, set, "Rule");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->memberFlag, 1);
    EXPECT_EQ(handlerSetMark(SetFamily::record, member, uint32_t(set)), -1) << "the member left the set";
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 1) << "the box's use";
    EXPECT_TRUE(box->uses(member));
    ItemObject* user = put(kItemPlain, 30);
    ASSERT_EQ(box->shareWith(user), 0);
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 2);
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(box), 0);
    EXPECT_EQ(box->memberFlag, 0);
    EXPECT_EQ(handlerSetMark(SetFamily::record, member, uint32_t(set)), 1) << "an ordinary member again";
    EXPECT_EQ(handlerSetMark(SetFamily::record, user, uint32_t(set)), -1) << "its page item left it";
    EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 1);
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(history().undoSteps(1, 1));
        ASSERT_TRUE(manager().holds(box));
        EXPECT_EQ(box->memberFlag, 1);
        EXPECT_TRUE(box->uses(user));
        EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 2);
        ASSERT_TRUE(history().redoSteps(1));
        EXPECT_EQ(dispatcher().useCount(uint32_t(set)), 1);
    }
}

// A stored text box item does with the set of its member's text what every box does with
// the item's set; let go, the member's text is an ordinary member again.
TEST_F(SharedBoxSetTest, AStoredTextBoxHoldsItsTextSetInPlaceOfItsMemberText) {
    ItemObject* member = textBox(20, u"Label");
    const int32_t set = deriveSharedBoxSet(SetFamily::record, member, -1);
    const int32_t textSet = deriveSharedBoxSet(SetFamily::textBox, member, -1);
    ASSERT_GE(textSet, 0);
    AttributeDispatcher& texts = *dispatcherOfItem(SetFamily::textBox, handlerSetTarget(SetFamily::textBox, member));
    LayoutSharedSource src = source();
    SharedTextBoxItem item(&src, member, set, false, "Label");
    item.textAttributeSet = textSet;
    auto* box = static_cast<SharedTextBoxItem*>(manager().addItem(&item));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->memberFlag, 1);
    EXPECT_EQ(box->textMemberFlag, 1);
    EXPECT_EQ(handlerSetMark(SetFamily::textBox, member, uint32_t(textSet)), -1) << "the member's text left the set";
    EXPECT_EQ(texts.useCount(uint32_t(textSet)), 1) << "the box's use";
    breakUndoMerge(1);
    ASSERT_EQ(manager().removeItem(box), 0);
    EXPECT_EQ(box->textMemberFlag, 0);
    EXPECT_EQ(handlerSetMark(SetFamily::textBox, member, uint32_t(textSet)), 1) << "an ordinary member again";
    EXPECT_EQ(texts.useCount(uint32_t(textSet)), 1);
    ASSERT_TRUE(history().undoSteps(1, 1));
    EXPECT_EQ(box->textMemberFlag, 1);
    EXPECT_EQ(texts.useCount(uint32_t(textSet)), 1);
}

// A text box is a page item of a text box item only while its text carries the item's
// text set too; a detached item matches no page item, not even its member.
TEST_F(SharedBoxSetTest, ATextBoxUsesTheItemOnlyWhileItsTextCarriesTheTextSet) {
    ItemObject* member = textBox(20, u"Label");
    const int32_t set = deriveSharedBoxSet(SetFamily::record, member, -1);
    const int32_t textSet = deriveSharedBoxSet(SetFamily::textBox, member, -1);
    ASSERT_GE(textSet, 0);
    LayoutSharedSource src = source();
    SharedTextBoxItem item(&src, member, set, false, "Label");
    item.textAttributeSet = textSet;
    auto* box = static_cast<SharedTextBoxItem*>(manager().addItem(&item));
    ASSERT_NE(box, nullptr);
    ItemObject* user = textBox(21, u"Other");
    ASSERT_EQ(box->shareWith(user), 0);
    EXPECT_TRUE(box->uses(user));
    EXPECT_TRUE(box->uses(member));
    forgetHandlerSetMark(SetFamily::textBox, handlerSetTarget(SetFamily::textBox, user), uint32_t(textSet));
    EXPECT_FALSE(box->uses(user)) << "the item's set alone, without the text set";
    EXPECT_TRUE(box->matchesMember(member, -1, -1)) << "the member item itself";

    // Items on the same item set but another text set are not the same item.
    SharedTextBoxItem other(&src, textBox(22, u"Copy"), set, false, "Other");
    other.textAttributeSet = textSet + 1;
    EXPECT_FALSE(box->equivalent(other));
    other.textAttributeSet = textSet;
    EXPECT_TRUE(box->equivalent(other));

    SharedTextBoxItem loose(&src, member, set, true, "Loose");
    loose.textAttributeSet = textSet;
    EXPECT_FALSE(loose.uses(member));
    EXPECT_FALSE(loose.matchesMember(member, set, textSet));
}

// The members of a box's set are the dispatcher's, which the layout file keeps: read back,
// the box has its users and the set its uses, in both byte orders.
TEST_F(SharedBoxSetTest, TheSetsMembersSurviveTheLayoutFile) {
    ScopedProgramResources resources;
    const int32_t set = boxWithTwoUsers();
    ASSERT_GE(set, 0);
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        DocumentIndex readIndex = -1;
        ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', order));
        ProjectObject* read = record(readIndex).project;
        auto* readBox = dynamic_cast<SharedBoxItem*>(read->projectSharedContent()->items().begin()->first);
        ASSERT_NE(readBox, nullptr);
        ASSERT_EQ(readBox->users().size(), 2u);
        ItemObject* user = readBox->users().front();
        EXPECT_TRUE(isSharedBoxSet(SetFamily::record, user, set));
        EXPECT_EQ(dispatcherOfItem(SetFamily::record, user)->useCount(uint32_t(set)), 3);
        EXPECT_EQ(handlerSetMark(SetFamily::record, user, uint32_t(set)), 1);
        projectRegistry->closeProject(read);
    }
}

// A layout read back and saved again keeps the box, its users and the set's uses.
TEST_F(SharedBoxSetTest, TheSetsMembersSurviveASecondSave) {
    ScopedProgramResources resources;
    const int32_t set = boxWithTwoUsers();
    ASSERT_GE(set, 0);
    ProjectObject* const first = project_;
    const DocumentIndex firstIndex = index_;
    std::vector<ProjectObject*> read;
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(read.size());
        DocumentIndex readIndex = -1;
        ASSERT_NO_THROW(readIndex = writeAndReadLayout('D', order));
        // The layout just read is the one saved next.
        project_ = record(readIndex).project;
        index_ = readIndex;
        read.push_back(project_);
        auto* readBox = dynamic_cast<SharedBoxItem*>(project_->projectSharedContent()->items().begin()->first);
        ASSERT_NE(readBox, nullptr);
        EXPECT_EQ(std::string(readBox->name.view()), "Rule");
        EXPECT_EQ(readBox->attributeSet, set);
        EXPECT_EQ(readBox->memberItem()->itemId, 20);
        ASSERT_EQ(readBox->users().size(), 2u);
        EXPECT_EQ(dispatcherOfItem(SetFamily::record, readBox->users().front())->useCount(uint32_t(set)), 3);
    }
    project_ = first;
    index_ = firstIndex;
    for (ProjectObject* p : read) projectRegistry->closeProject(p);
}

// The add-on entry of the set of the box a page item uses first: bad arguments and the
// page items that use no box, or a box whose set the dispatcher lacks, answer their codes.
TEST_F(SharedBoxSetTest, TheBoxSetEntryAnswersTheSetOfTheBoxAPageItemUses) {
    ItemObject* member = put(kItemPlain, 20);
    const int32_t set = deriveSharedBoxSet(SetFamily::record, member, -1);
    SharedBoxItem* box = addPlainBox(member, set, "Rule");
    ASSERT_NE(box, nullptr);
    ItemObject* user = put(kItemPlain, 30);
    ASSERT_EQ(box->shareWith(user), 0);
    SharedBoxItem* older = addPlainBox(put(kItemPlain, 21), 0x7FFFFFF0, "Older");
    ASSERT_NE(older, nullptr);
    ItemObject* olderUser = put(kItemPlain, 31);
    ASSERT_EQ(older->shareWith(olderUser), 0);
    ItemObject* text = textBox(12, u"Peas");
    SharedTextItem words(&tables(), shown(text)->ref(), false, "Words");
    ASSERT_NE(manager().addItem(&words), nullptr);
    AttributeSetCore* const unset = reinterpret_cast<AttributeSetCore*>(uintptr_t{8});
    struct Case {
        ItemObject* item;
        bool withOut;
        int32_t code;
        const char* why;
    };
    const Case cases[] = {
        {user, false, kApiOutOfRange, "no out"},
        {nullptr, true, kApiNoObject, "no page item"},
        {put(kItemPlain, 32), true, kApiNoObject, "a page item of no shared item"},
        {text, true, kApiNoObject, "a first shared item of no box kind"},
        {olderUser, true, kApiNoObject, "a set the dispatcher does not hold"},
        {user, true, 0, "the box's set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AttributeSetCore* out = unset;
        EXPECT_EQ(getSharedBoxAttributeSet(c.item, c.withOut ? &out : nullptr), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        if (!c.withOut) continue;
        EXPECT_EQ(out, c.code ? nullptr : &dispatcher().handlerSetOfId(uint32_t(set))->core);
    }
}

}  // namespace
