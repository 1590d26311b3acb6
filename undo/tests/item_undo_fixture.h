// A fixture for the records that snapshot page items: the current layout of UndoTest is
// given spreads and items under fixed ids, and the whole layout can be serialised (the
// spread-and-item part as the document writer stores it, then every item's id, parent
// and chain neighbours) so that a test compares the layout after undo or redo with the
// bytes taken before.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "items/fuzz/flat_part_file.h"
#include "items/group_item.h"
#include "items/group_structure.h"
#include "items/item_kinds.h"
#include "items/item_part_stream.h"
#include "items/item_reference.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "undo/tests/undo_test_support.h"

// A picture box's imported picture: its source and its data.
inline std::string spreadItemPicture(ItemObject* at) {
    const PictureContent* content = at->kind == kItemPictureBox ? pictureContentOf(at) : nullptr;
    if (!content) return "";
    std::string data = content->data ? std::string(reinterpret_cast<const char*>(*content->data),
                                                   static_cast<size_t>(HandleSize(content->data)))
                                     : std::string("-");
    return " pic" + std::to_string(content->sourceValue) + ":" + data;
}
// The spreads of a layout as bytes: what the writer stores, then the structure by id.
inline std::string serialiseSpreads(const std::vector<SpreadRecord*>& spreads, int32_t documentId) {
    FlatPartFile file;
    ItemPartStream stream(file, 'D', kLittleEndianOrder);
    {
        // Whether a box's lines are current is the composition's to say: undo leaves
        // the boxes it changes to be composed again, so their line-list states, and the
        // bookkeeping each composition of a box renews (the lines it moved back and the
        // list flag), are not compared.
        struct Kept {
            TextBoxItem* box;
            int16_t state;
            uint8_t movedBack, flag;
        };
        std::vector<Kept> states;
        std::function<void(ItemObject*)> keep = [&](ItemObject* at) {
            if (TextBoxItem* box = asTextBox(at)) {
                states.push_back({box, box->lines.state, box->lines.linesMovedBack, box->lines.flag});
                box->lines.state = 0;
                box->lines.linesMovedBack = box->lines.flag = 0;
            }
            for (ItemObject* member : at->members) keep(member);
        };
        for (SpreadRecord* s : spreads)
            for (ItemObject* at : spreadItemsInOrder(*s)) keep(at);
        stream.writeSpreadsAndItems(2, spreads);
        for (const Kept& k : states) {
            k.box->lines.state = k.state;
            k.box->lines.linesMovedBack = k.movedBack;
            k.box->lines.flag = k.flag;
        }
    }
    // The stored bytes by their digest, so that a difference reads as the structure.
    const std::string bytes(file.bytes.begin(), file.bytes.end());
    std::string out = "bytes " + std::to_string(std::hash<std::string>{}(bytes));
    for (SpreadRecord* s : spreads) {
        out += "|spread";
        for (ItemObject* at : spreadItemsInOrder(*s)) {
            out += " " + std::to_string(at->itemId) + "(p" + std::to_string(at->parent ? at->parent->itemId : 0) +
                   " <" + std::to_string(at->previousBox ? at->previousBox->itemId : 0) + " >" +
                   std::to_string(at->nextBox ? at->nextBox->itemId : 0) + " r" +
                   std::to_string(itemById(documentId, at->itemId) == at) + " s" + std::to_string(at->spreadLink == s) + " m" +
                   std::to_string(at->attributeMarks.size()) + spreadItemPicture(at) + ")";
        }
    }
    return out;
}

class ItemUndoTest : public UndoTest {
protected:
    DocumentRecord& layout() { return record(a_); }
    int32_t layoutId() { return layout().documentId; }

    // Gives the layout n spreads of one page each.
    void makeSpreads(int n) {
        HandleSetSize(layout().spreads, n * static_cast<int32_t>(sizeof(ItemObject*)));
        for (int i = 0; i < n; ++i) {
            auto* spread = new SpreadRecord(layoutId());
            setSpreadPages(*spread, 1, 0, 0x10000);
            spread->firstPageNumber = static_cast<int16_t>(i + 1);
            HandleAs<ItemObject*>(layout().spreads)[i] = spread;
        }
        layout().settings.documentSpreadCount = static_cast<int16_t>(n);
    }
    SpreadRecord& spread(int i) { return *static_cast<SpreadRecord*>(HandleAs<ItemObject*>(layout().spreads)[i]); }
    std::vector<SpreadRecord*> spreadList() {
        std::vector<SpreadRecord*> out;
        const int32_t n = HandleSize(layout().spreads) / static_cast<int32_t>(sizeof(ItemObject*));
        for (int32_t i = 0; i < n; ++i) out.push_back(&spread(i));
        return out;
    }

    // A new item of the kind under the id, with values that tell it apart.
    template <class T = ItemObject>
    T* make(uint8_t kind, int32_t id) {
        auto* item = static_cast<T*>(newItemOfKind(kind));
        item->documentId = layoutId();
        item->rotation = id * 0x10000;
        item->backgroundColour = static_cast<int16_t>(id);
        // A rectangle of its own: top, left, bottom, right.
        const int32_t outline[5] = {id << 16, 0, (id + 1) << 16, 1 << 16, 0};
        std::copy_n(outline, 5, item->outline);
        item->shapeCode = 5;  // a plain rectangle
        item->attributeMarks[0x100 + static_cast<uint32_t>(id)] = 1;
        registerItemId(item, layoutId(), id);
        return item;
    }
    ItemObject* put(int s, uint8_t kind, int32_t id) {
        ItemObject* item = make(kind, id);
        spread(s).appendItem(item);
        return item;
    }
    // A picture box holding an imported picture whose data are the six bytes "pixels".
    PictureBoxItem* putPicture(int s, int32_t id) {
        auto* box = static_cast<PictureBoxItem*>(put(s, kItemPictureBox, id));
        auto content = std::make_unique<PictureContent>(nullptr, 77);
        content->data = HandleNewClear(6);
        std::memcpy(*content->data, "pixels", 6);
        content->value32 = 9;
        setPictureContent(box, std::move(content), true);
        return box;
    }
    GroupItem* putGroup(int s, int32_t id, std::initializer_list<int32_t> memberIds) {
        auto* group = make<GroupItem>(kItemGroup, id);
        group->backgroundOpacity = 0x8000 + id;
        spread(s).appendItem(group);
        for (int32_t m : memberIds) {
            ItemObject* member = make(kItemPlain, m);
            member->spreadLink = &spread(s);
            addMember(*group, member, false);
        }
        // A group's bounds are its members' (undo that puts a member back recomputes them).
        recalcGroupBounds(group, true, false);
        return group;
    }
    static void link(ItemObject* a, ItemObject* b) {
        a->nextBox = b;
        b->previousBox = a;
    }
    ItemObject* item(int32_t id) { return itemById(layoutId(), id); }

    // The layout as bytes: what the writer stores, then the structure by id.
    std::string serialise() { return serialiseSpreads(spreadList(), layoutId()); }
    // The item ids of a spread in list order, members in brackets.
    std::string order(int s) {
        std::string out;
        for (ItemObject* at = spread(s).firstItem; at; at = at->next) {
            out += (out.empty() ? "" : " ") + std::to_string(at->itemId);
            if (!at->members.empty()) {
                out += "[";
                for (size_t i = 0; i < at->members.size(); ++i)
                    out += (i ? " " : "") + std::to_string(at->members[i]->itemId);
                out += "]";
            }
        }
        return out;
    }

    // Undoes and redoes the newest step n times, comparing the layout each time with the
    // states before and after the change.
    void expectUndoRedoCycles(const std::string& before, int n = 3) {
        const std::string after = serialise();
        ASSERT_NE(before, after) << "the change changed nothing";
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(serialise(), before) << "undo " << i;
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(serialise(), after) << "redo " << i;
        }
    }
};
