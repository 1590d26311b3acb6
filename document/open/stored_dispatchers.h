// The attribute dispatchers of a model as a document file stores them. A save of only
// some layouts of a model writes a copy whose handler sets keep the members that lie in
// the layouts written (and those that name no layout); a set left without members goes,
// and the model's own dispatcher is not touched. Each member is stored as its item's id
// and the place of its layout in the file's list of layouts, so that the members of a
// project's layouts find their own items again, whatever ids the layouts' items share.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_set_core.h"
#include "items/item_object.h"

// A full copy of source whose sets lose the members of every layout not among layouts
// (DocumentIds). The copy keeps no listener on any item.
std::unique_ptr<AttributeDispatcher> filteredDispatcherCopy(const AttributeDispatcher& source,
                                                            const std::vector<int32_t>& layouts);

// Takes out of the collection every member whose item lies in a layout not among
// layouts; answers how many went. Members whose item is not found, or that lie in no
// layout, stay.
int32_t filterItemList(SetFamily family, AttributeItemCollection& collection, const std::vector<int32_t>& layouts);

// Members as the item's id (i32) and its layout's place (i32) among the layouts of the
// file, in file order; -1 for an owner of none of them (or none at all). Reading
// names a stand-in owner for each place (one that finds no item), so that nothing read
// reaches an item until bindMembers gives the members their layouts' owners.
class LayoutMemberCodec final : public MemberKeyCodec {
public:
    explicit LayoutMemberCodec(std::vector<int32_t> layouts);
    void write(TypedStream& stream, const MemberKey& key) const override;
    MemberKey read(TypedStream& stream) const override;

    // Every member of the dispatcher read names its layout's owner of the family (the
    // layout's items, or the owner of their text); one whose place names no layout of
    // the file names the owner given (the layout read's).
    void bindMembers(AttributeDispatcher& dispatcher, ItemOwner* unplaced) const;

private:
    class StandIn final : public ItemOwner {
    public:
        ItemObject* itemOfId(int32_t) const override { return nullptr; }
    };
    std::vector<int32_t> layouts_;
    std::vector<std::unique_ptr<StandIn>> standIns_;  // one per place, the last for none
};

// The owner of the family's members in the layout: its items, or the owner of their text.
ItemOwner* memberOwnerOf(SetFamily family, int32_t documentId);
