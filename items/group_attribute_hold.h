// Holding a group's attribute-set links apart while the group is changed as a whole.
// When a group is moved, scaled or rotated every member changes on its own; members
// linked to each other would otherwise carry each change to their partners on top of the
// partners' own. The hold takes the partners out of the sets the members carry,
// remembering how they were bound, and puts them back when it is released. The sets are
// reached through the attribute framework's access, which it installs. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class ItemObject;

// A kind set: value kinds as 37 bits in two words, low word first.
struct KindSet {
    uint32_t words[2] = {};
    friend bool operator==(const KindSet&, const KindSet&) = default;
};

// What the hold needs of the attribute framework.
class GroupAttributeAccess {
public:
    struct Member {
        ItemObject* item;
        KindSet kinds;
    };
    virtual ~GroupAttributeAccess() = default;
    // The two collections of the set of the id; false when there is no such set.
    virtual bool collections(uint32_t setId, std::vector<Member>* first, std::vector<Member>* second) = 0;
    // Releases the item from the collection (first: the first collection) of the set.
    virtual void releaseMember(uint32_t setId, ItemObject* item, bool first) = 0;
    // Adds the item back into the collection with its kind set.
    virtual void addMember(uint32_t setId, ItemObject* item, const KindSet& kinds, bool first) = 0;
};
void setGroupAttributeAccess(GroupAttributeAccess* access);
GroupAttributeAccess* groupAttributeAccess();

// One partner taken out of a set: its kind set there, its collection and the events it
// had listeners for when it was taken out.
struct HeldMember {
    ItemObject* item;
    KindSet kinds;
    uint8_t firstCollection;
    std::set<uint32_t> eventIds;
};

class GroupAttributeHold {
public:
    // Collects the group's members depth first (a member group followed by its own) and
    // takes every member's partners among them out of the sets it carries.
    explicit GroupAttributeHold(ItemObject* group);
    // Releases the hold when that was not done.
    ~GroupAttributeHold();
    GroupAttributeHold(const GroupAttributeHold&) = delete;
    GroupAttributeHold& operator=(const GroupAttributeHold&) = delete;

    const std::vector<ItemObject*>& members() const { return members_; }
    const std::map<uint32_t, std::vector<HeldMember>>& held() const { return held_; }

private:
    friend void releaseGroupAttributeHold(GroupAttributeHold& hold);
    std::vector<ItemObject*> members_;
    std::map<uint32_t, std::vector<HeldMember>> held_;
    GroupAttributeAccess* access_;
};

// Puts every partner back, set by set in id order and in the order taken: into its
// collection with its kind set, marked with the id again, and without the listener
// entries of events it had no listeners for before. Then the hold is empty.
void releaseGroupAttributeHold(GroupAttributeHold& hold);
