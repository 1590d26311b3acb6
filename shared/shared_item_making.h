// Making a shared item of a description: the text and picture kinds over their content,
// module kinds through their module, and whole boxes with a member item of their own (a
// copy of the shared page item that lies on no spread) and the attribute sets that every
// page item of the box carries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class DocumentRecord;
class ItemObject;
class SharedContentItem;
class SharedContentManager;
struct SharedItemDescription;

// The member item of a new box: a copy of the page item in its document, taken off its
// spread so that no spread, list or tool shows it; the layout holds it (and deletes it
// when it closes) and finds it by its id. Made with undo suspended: a share undone leaves
// the member for its redo. Null when no copy can be made.
ItemObject* makeBoxMemberItem(ItemObject* source);
// The same copy of a member item (or of any page item) into a layout, which may be one of
// another project: its resources are mapped to that layout's. Null when no copy can be
// made (a layout without spreads, a source without a document).
ItemObject* makeBoxMemberItemIn(ItemObject* source, DocumentRecord& layout);
// The box objects (stored, kept by undo records, or made for a moment) that name a member
// item, counted by its document and id: when the last one goes for good, a hidden member
// goes with it (a member on a spread stays).
void retainBoxMember(int32_t documentId, int32_t itemId);
void releaseBoxMember(int32_t documentId, int32_t itemId);
// The hidden member items that the layout holds, in the order they were made.
const std::vector<ItemObject*>& boxMemberItemsOf(DocumentRecord& layout);
// Takes a member item read from a file into the layout: it joins the layout's item
// container under its stored id and lies on no spread.
void adoptBoxMemberItem(DocumentRecord& layout, ItemObject* member);

// A new shared item of the description, not yet stored. Kinds 0 and 1 over the story, 2
// and 3 over the picture content, 4 to 6 a box of the page item: its sets found or (flag 1) derived, its member
// item, for subkinds 1 to 3 its content item (3: detached); with flag 1 the page item is
// a page item of the new box. Other kinds through the kind registry. Null for what cannot
// be made.
std::unique_ptr<SharedContentItem> createSharedItem(const SharedItemDescription& description,
                                                    SharedContentManager& manager, int32_t flag, const char* name);
