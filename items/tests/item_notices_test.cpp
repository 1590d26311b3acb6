// The notices that the item code hands to a document's listeners.
#include "items/item_notices.h"

#include <gtest/gtest.h>

#include <vector>

#include "items/item_object.h"
#include "items/tests/one_open_document.h"

namespace {

// Checks that a notice reaches the listeners of the document it names and no others, with a
// listener that sorts what it hears into two lists by the notice's dynamic type.
struct NoticeListener : DocumentListener {
    std::vector<int32_t> documentValues;
    std::vector<int32_t> itemFlags;
    void applyNotification(const DocumentNotification& n) override {
        if (auto* d = dynamic_cast<const DocumentNotice*>(&n)) documentValues.push_back(d->value);
        if (auto* i = dynamic_cast<const ItemNotice*>(&n)) itemFlags.push_back(i->flag);
    }
};

using ItemNotices = OneOpenDocument;

TEST_F(ItemNotices, ReachTheListenersOfTheirDocumentOnly) {
    NoticeListener listener;
    addDocumentListener(record(), &listener);

    DocumentNotice(&record(), 42).announce();
    // A notice without a document goes nowhere: 43 does not show up in the list below.
    DocumentNotice(nullptr, 43).announce();
    EXPECT_EQ(listener.documentValues, std::vector<int32_t>{42});

    ItemNotice notice(1, 2);
    EXPECT_EQ(notice.flag, 0);
    ItemObject elsewhere(kItemPlain, -1);
    EXPECT_FALSE(announceToDocument(notice, elsewhere));
    // This id lies well past the record's own.
    ItemObject closed(kItemPlain, record().documentId + 1000);
    EXPECT_FALSE(announceToDocument(notice, closed)) << "an id that names no open document";
    EXPECT_EQ(notice.flag, 0) << "not announced, not flagged";
    EXPECT_TRUE(listener.itemFlags.empty());

    ItemObject inside(kItemPlain, record().documentId);
    EXPECT_TRUE(announceToDocument(notice, inside));
    EXPECT_EQ(listener.itemFlags, std::vector<int32_t>{1}) << "flagged before the listeners see it";
    // The listener is a local object, so it is taken off the record before it goes out of scope.
    removeDocumentListener(record(), &listener);
}

}  // namespace
