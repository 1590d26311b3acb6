/*
 * Takes the members of a group that are linked through attribute sets out of those sets, and puts
 * them back when the hold ends. The first member found carrying a set stays in it, while the other
 * members in either collection are recorded, released and unmarked. Release replays these records
 * to restore both membership and mark.
 */
#include "items/group_attribute_hold.h"

#include <algorithm>

#include "items/item_attributes.h"
#include "items/item_object.h"

namespace {

GroupAttributeAccess* installedAccess = nullptr;

// With members B and D, and B holding C, the list is B, C, D; the starting group itself is not in
// it.
void collectDepthFirst(ItemObject* group, std::vector<ItemObject*>& out) {
    for (ItemObject* member : group->members) {
        out.push_back(member);
        collectDepthFirst(member, out);
    }
}

const GroupAttributeAccess::Member* find(const std::vector<GroupAttributeAccess::Member>& in, const ItemObject* item) {
    auto at = std::find_if(in.begin(), in.end(), [&](const auto& m) { return m.item == item; });
    return at == in.end() ? nullptr : &*at;
}

std::set<uint32_t> eventIdsOf(const ItemObject* item) {
    std::set<uint32_t> ids;
    for (const auto& [event, listeners] : item->listeners) ids.insert(event);
    return ids;
}

}  // namespace

void setGroupAttributeAccess(GroupAttributeAccess* access) { installedAccess = access; }
GroupAttributeAccess* groupAttributeAccess() { return installedAccess; }

// The access is picked up once here, so installing another later does not change where release
// returns the partners. This one must outlive the hold.
GroupAttributeHold::GroupAttributeHold(ItemObject* group) : access_(installedAccess) {
    if (!group) return;
    collectDepthFirst(group, members_);
    if (!access_) return;
    for (ItemObject* m : members_) {
        // A copy: taking partners out changes the marks of the members walked.
        const std::map<uint32_t, uint8_t> marks = m->attributeMarks;
        for (const auto& [setId, flag] : marks) {
            if (held_.count(setId)) continue;
            std::vector<GroupAttributeAccess::Member> first, second;
            if (!access_->collections(setId, &first, &second)) continue;
            std::vector<HeldMember> taken;
            for (ItemObject* g : members_) {
                if (g == m) continue;
                const GroupAttributeAccess::Member* in = find(first, g);
                const bool isFirst = in != nullptr;
                if (!in) in = find(second, g);
                if (!in) continue;
                // The record is made before the release, so the event ids are those the item had
                // while still bound.
                taken.push_back({g, in->kinds, static_cast<uint8_t>(isFirst), eventIdsOf(g)});
                access_->releaseMember(setId, g, isFirst);
                removeItemAttributeMark(g, setId);
            }
            // A set without partners is not entered, so a later member carrying it looks again.
            if (!taken.empty()) held_.emplace(setId, std::move(taken));
        }
    }
}

GroupAttributeHold::~GroupAttributeHold() { releaseGroupAttributeHold(*this); }

void releaseGroupAttributeHold(GroupAttributeHold& hold) {
    for (auto& [setId, taken] : hold.held_) {
        for (HeldMember& h : taken) {
            if (hold.access_) hold.access_->addMember(setId, h.item, h.kinds, h.firstCollection != 0);
            addItemAttributeMark(h.item, setId, h.firstCollection);
            // Listener entries that coming back made for events it had none for go again.
            for (auto at = h.item->listeners.begin(); at != h.item->listeners.end();)
                at = h.eventIds.count(at->first) ? std::next(at) : h.item->listeners.erase(at);
        }
    }
    // With the records gone, the destructor's call after an explicit release does nothing.
    hold.held_.clear();
    std::vector<ItemObject*>().swap(hold.members_);
}
