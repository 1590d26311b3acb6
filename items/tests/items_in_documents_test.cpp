/*
 * Runs item operations inside an open document supplied by the fixture, where an item's document
 * id leads to the record with its lock and its listeners. Refusals are checked twice, as the
 * returned code and as the last error, and must leave the document as it was. A field change is
 * written through a change group and reaches the listeners by the time the group has been
 * committed.
 */
#include <gtest/gtest.h>

#include "document/document_listener.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "geometry/shape_bounds.h"
#include "items/item_entries.h"
#include "items/item_object.h"
#include "items/stacking_order.h"
#include "items/tests/one_open_document.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/api_error.h"

namespace {

// Items of an open document: its id reaches the document's record.
using ItemsInDocument = OneOpenDocument;

TEST_F(ItemsInDocument, TheOutlineEntryChecksItsArgumentsInOrder) {
    ItemObject box(kItemPictureBox, record().documentId);
    box.shapeCode = 5;
    box.outline[2] = 0x20000;
    box.outline[3] = 0x30000;
    ShapeHandle shape;
    struct Case {
        DocumentId id;
        ItemObject* item;
        ShapeHandle* out;
        int32_t want;
    };
    // The first row has all three arguments wrong and still yields 4, so the document id is
    // checked before the rest. The last row has a good item and output but an unknown id, which
    // gives the same code.
    const Case cases[] = {
        {-1, nullptr, nullptr, 4},
        {record().documentId, nullptr, &shape, 5},
        {record().documentId, &box, nullptr, 8},
        {record().documentId + 100, &box, &shape, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(itemOutlineShapeForModules(c.id, c.item, 0, 0, 0, c.out), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
    }
    ASSERT_EQ(itemOutlineShapeForModules(record().documentId, &box, 1, 2, 3, &shape), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    FixedRect bounds;
    shapeBounds(shape, &bounds);
    EXPECT_EQ(bounds.bottom, 0x20000);
    EXPECT_EQ(bounds.right, 0x30000);
    // The shape is handed over to the caller, who has to dispose it.
    disposeHandleRef(&shape);
}

TEST_F(ItemsInDocument, ALockedDocumentRefusesStackingMoves) {
    SpreadRecord spread(record().documentId);
    for (int i = 0; i < 2; ++i) spread.appendItem(new ItemObject(kItemPictureBox, record().documentId));
    ItemObject* second = spread.firstItem->next;
    record().lockRegistry.setLocked(true);
    // The same move is tried twice. While the document is locked it returns 13 and the order
    // stays; once unlocked it brings the second item to the head.
    EXPECT_EQ(moveItemTowardHead(second, false, nullptr, nullptr), 13);
    EXPECT_EQ(lastErrorCode(), 13);
    EXPECT_EQ(spread.firstItem->next, second);
    record().lockRegistry.setLocked(false);
    EXPECT_EQ(moveItemTowardHead(second, false, nullptr, nullptr), 0);
    EXPECT_EQ(spread.firstItem, second);
}

// Counts only event 16, the one a changed text-box field is expected to send, so other item events
// do not disturb the totals.
struct ChangeCounter : DocumentListener {
    int textFieldChanges = 0;
    void itemChanged(ItemObject*, int32_t event, int32_t) override {
        if (event == 16) ++textFieldChanges;
    }
};

TEST_F(ItemsInDocument, ATextFieldChangeTellsTheDocument) {
    ChangeCounter counter;
    addDocumentListener(record(), &counter);
    SpreadRecord spread(record().documentId);
    auto* box = new TextBoxItem(record().documentId);
    spread.appendItem(box);
    ItemChangeGroup group(box);
    const uint8_t columns = 2;
    ASSERT_EQ(box->setTextBoxColumns(&columns, &group), 0);
    group.commit();
    EXPECT_EQ(counter.textFieldChanges, 1);
    ItemChangeGroup other(box);
    const Fixed skew = 0x10000;
    ASSERT_EQ(box->setItemField1(&skew, &other), 0);
    other.commit();
    EXPECT_EQ(counter.textFieldChanges, 1) << "a common field is not a text-box field";
    // The document was given the address of a local object, so the listener has to be removed
    // before the counter goes out of scope.
    removeDocumentListener(record(), &counter);
}

}  // namespace
