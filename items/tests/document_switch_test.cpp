// The scoped switches of the current document, the current item and the view's item.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/current_item.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "document/layout_view.h"
#include "document/view_registry.h"

namespace {

// Answers items by id from a plain map. An id with no entry gives null, which is how a deleted
// item shows itself to code that looks it up.
class TestOwner : public ItemOwner {
public:
    std::map<int32_t, ItemObject*> items;
    ItemObject* itemOfId(int32_t id) const override {
        auto it = items.find(id);
        return it == items.end() ? nullptr : it->second;
    }
};

// Enters itself in its owner's map while it lives and takes itself out on destruction, so the map
// keeps no pointer to a dead item. The owner must outlive it, as it is held by reference.
class TestItem : public ItemObject {
public:
    TestItem(TestOwner& owner, int32_t id) : owner_(owner) {
        itemId = id;
        owner_.items[id] = this;
    }
    ~TestItem() override { owner_.items.erase(itemId); }
    ItemOwner* itemOwner() const override { return &owner_; }

private:
    TestOwner& owner_;
};

class SwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        a_ = open();
        b_ = open();
        view_ = createLayoutView(viewRegistry(), record(a_).documentId);
        record(a_).layoutView = view_;
    }
    void TearDown() override {
        // The record lets go of the view before the view is destroyed, and the current item is
        // cleared because the test's own items are gone by now.
        record(a_).layoutView = nullptr;
        destroyLayoutView(viewRegistry(), view_);
        storeCurrentItem(nullptr);
        stopDocumentTable();
        stopHookBus();
    }
    DocumentIndex open() {
        DocumentTable& t = documentTable();
        const DocumentIndex i = t.allocateDocumentSlot(nullptr, 0, 0);
        t.documentAtIndex(i)->documentId = t.assignDocumentId(i);
        initDocumentRecord(*t.documentAtIndex(i));
        return i;
    }
    DocumentRecord& record(DocumentIndex i) { return *documentTable().documentAtIndex(i); }

    TestOwner owner_;
    DocumentIndex a_ = -1, b_ = -1;
    LayoutView* view_ = nullptr;
};

TEST_F(SwitchTest, ASwitchToTheCurrentDocumentChangesNothing) {
    switchToDocumentIndex(a_);
    TestItem item(owner_, 1);
    storeCurrentItem(&item);
    {
        DocumentSwitch same(a_);
        EXPECT_EQ(currentItem(), &item);
    }
    EXPECT_EQ(currentDocumentIndex, a_);
    EXPECT_EQ(currentItem(), &item);
}

TEST_F(SwitchTest, WithoutACurrentDocumentNoneIsCurrentAgainAfterwards) {
    switchToDocumentIndex(kNoDocument);
    const DocumentIndex before = currentDocumentIndex;
    {
        DocumentSwitch to(b_);
        EXPECT_EQ(currentDocumentIndex, b_);
    }
    EXPECT_EQ(currentDocumentIndex, before);
    EXPECT_TRUE(static_cast<uint16_t>(currentDocumentIndex) & kNoDocumentBit);
    {
        // Relies on 30000 being no open document's id: the switch then has nowhere to go, and the
        // state of no document stays.
        DocumentSwitch unknown = DocumentSwitch::forId(30000);
        EXPECT_TRUE(static_cast<uint16_t>(currentDocumentIndex) & kNoDocumentBit);
    }
}

TEST_F(SwitchTest, TheCurrentItemComesBackWhenItDifferedFromTheViewsItem) {
    struct Case { bool viewHoldsIt; const char* why; };
    const Case cases[] = {
        {false, "the old current item is made current again"},
        {true, "the item agreed with the view: the switch back restores it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        switchToDocumentIndex(a_);
        TestItem item(owner_, 2);
        // With false the view holds null while the item is current, so the two differ and the item
        // must come back. With true they agree, and null is expected after the scope.
        view_->setCurrentItem(c.viewHoldsIt ? &item : nullptr);
        storeCurrentItem(&item);
        {
            DocumentSwitch to(b_);
            EXPECT_EQ(currentDocumentIndex, b_);
        }
        EXPECT_EQ(currentDocumentIndex, a_);
        EXPECT_EQ(currentItem(), c.viewHoldsIt ? nullptr : &item)
            << "a light switch back leaves the view's item to the view's own code";
        view_->setCurrentItem(nullptr);
    }
}

TEST_F(SwitchTest, AnItemDeletedInsideTheScopeLeavesNoCurrentItem) {
    auto item = std::make_unique<TestItem>(owner_, 3);
    storeCurrentItem(item.get());
    {
        CurrentItemSwitch other(nullptr);
        EXPECT_EQ(currentItem(), nullptr);
        // The destructor takes id 3 out of the owner's map before the scope ends, so the switch
        // must find the old item gone instead of storing its stale address again.
        item.reset();
    }
    EXPECT_EQ(currentItem(), nullptr);
}

TEST_F(SwitchTest, NestedSwitchesRestoreInReverseOrderAlsoThroughAnException) {
    switchToDocumentIndex(a_);
    TestItem outer(owner_, 4), inner(owner_, 5);
    storeCurrentItem(&outer);
    try {
        DocumentSwitch to(b_);
        CurrentItemSwitch item(&inner);
        // Unwinding destroys the locals in reverse order, first the item switch and then the
        // document switch, before the handler runs, so both restores are done by destructors
        // alone.
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(currentDocumentIndex, a_);
    EXPECT_EQ(currentItem(), &outer);
}

TEST_F(SwitchTest, TheViewsItemIsRestoredOnlyWhileTheViewExists) {
    switchToDocumentIndex(a_);
    TestItem was(owner_, 6), focus(owner_, 7);
    view_->setCurrentItem(&was);
    storeCurrentItem(&was);
    {
        ItemFocusSwitch both(&focus);
        EXPECT_EQ(view_->currentItem(), &focus);
        EXPECT_EQ(currentItem(), &focus);
    }
    EXPECT_EQ(view_->currentItem(), &was);
    EXPECT_EQ(currentItem(), &was);

    // A second view takes the place of view_ in the record, so the switch below works on one that
    // can be destroyed while TearDown still has view_ to destroy.
    LayoutView* closing = createLayoutView(viewRegistry(), record(a_).documentId);
    record(a_).layoutView = closing;
    {
        ViewItemSwitch item(&focus);
        // The record is pointed back at view_ first, so it holds no destroyed view. When the scope
        // ends the switched view is gone, and view_ must keep its own item rather than receive a
        // restore.
        record(a_).layoutView = view_;
        destroyLayoutView(viewRegistry(), closing);  // the window closes inside the scope
    }
    EXPECT_EQ(view_->currentItem(), &was);
}

}  // namespace
