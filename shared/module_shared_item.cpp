// Shared items of kinds that add-on modules register: every kind-specific step is a
// message to the owning module with a zeroed block it reads and answers in.
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fileformat/typed_stream.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_item.h"

#include "document/document_record.h"
#include "toolbox/interface_requests.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

namespace {

// Messages to the owning module.
enum : int16_t {
    kMessageMade = 699,
    kMessageMayShare = 700,
    kMessageShare = 701,
    kMessageClone = 702,
    kMessageWrite = 703,
    kMessageRead = 704,
    kMessageAttached = 705,
    kMessageDetached = 706,
    kMessageEnd = 707,
    kMessagePlace = 739,
    kMessageUnshare = 742,
    kMessageEquivalent = 744,
    kMessageUses = 745,
    kMessageListUsers = 832,
    kMessageDuplicate = 870,
};
// The first word of the share questions.
constexpr uint32_t kShareQuestion = 12;
// The word at +12 of a share question tells the module how to read the word at +16: 0 for a page
// item's reference, 1 for a document id.
constexpr uint32_t kSubjectPageItem = 0;
constexpr uint32_t kSubjectDocument = 1;
// The interface refresh after a page item leaves an item.
constexpr int32_t kRefreshCurrentItem = 1;

// A message block: 32 zeroed bytes, words and bytes at their offsets.
class MessageBlock {
public:
    // Offsets are not checked: a word has to start at 28 or lower to stay inside the block.
    void put(size_t at, uint32_t v) { std::memcpy(bytes_ + at, &v, 4); }
    void putByte(size_t at, uint8_t v) { bytes_[at] = v; }
    uint32_t word(size_t at) const {
        uint32_t v = 0;
        std::memcpy(&v, bytes_ + at, 4);
        return v;
    }
    uint8_t byte(size_t at) const { return bytes_[at]; }
    int16_t half(size_t at) const {
        int16_t v = 0;
        std::memcpy(&v, bytes_ + at, 2);
        return v;
    }
    int32_t send(uint32_t owner, int16_t message) { return moduleSend(owner, message, bytes_, 0, 0); }

private:
    // Zeroed, so an answer byte the module does not write reads as no.
    uint8_t bytes_[32] = {};
};

// The notices of the item's birth and end: {+8 the item, +12 its value, +16 its code,
// +20 detached}.
MessageBlock notice(const ModuleSharedItem& item, int16_t message) {
    LentObjectRef self(&item);
    MessageBlock block;
    block.put(8, self.ref());
    block.put(12, item.moduleValue);
    block.put(16, item.kindCode);
    block.putByte(20, item.detached);
    block.send(item.owner, message);
    return block;
}

}  // namespace

ModuleSharedItem::ModuleSharedItem(const ModuleItemCreation& creation, bool detachedFlag, const char* itemName,
                                   uint32_t code)
    : owner(creation.owner), moduleValue(creation.moduleValue), kindCode(code) {
    detached = detachedFlag ? 1 : 0;
    // The block goes out holding the creation values and the module may replace them, so both are
    // read back; left alone, they come back as they were. The detached flag must be set before
    // this, as the notice sends it, while the name is set only afterwards.
    MessageBlock block = notice(*this, kMessageMade);
    moduleValue = block.word(12);
    kindCode = block.word(16);
    name.assign(itemName ? itemName : kDefaultModuleItemName);
}

ModuleSharedItem::~ModuleSharedItem() {
    // The end message names the item by reference, so it goes out while the object still exists,
    // and the reference is released after it.
    notice(*this, kMessageEnd);
    ObjectRefRelease(this);
}


std::unique_ptr<ModuleSharedItem> ModuleSharedItem::copyWith(int16_t message) const {
    // Building the copy already sends kMessageMade, so the module may have given it a new value
    // before the copy message goes out. The block then carries the source's value at +12 and the
    // copy's own at +20, where the answer is read.
    auto copy = std::make_unique<ModuleSharedItem>(ModuleItemCreation{owner, moduleValue}, detached != 0,
                                                   name.c_str(), kindCode);
    LentObjectRef source(this);
    LentObjectRef made(copy.get());
    MessageBlock block;
    block.put(8, source.ref());
    block.put(12, moduleValue);
    block.put(16, made.ref());
    block.put(20, copy->moduleValue);
    block.send(owner, message);
    // A module that leaves the value alone leaves the clone its own.
    copy->moduleValue = block.word(20);
    return copy;
}

std::unique_ptr<SharedContentItem> ModuleSharedItem::clone() const { return copyWith(kMessageClone); }
// The document is not passed on; the module tells a duplicate from a clone by the message number
// alone (870 against 702).
std::unique_ptr<SharedContentItem> ModuleSharedItem::duplicate(DocumentRecord&) const { return copyWith(kMessageDuplicate); }

namespace {
// The share questions about a page item: {+8 12, +12 0, +16 the page item, +20 the value,
// +24 answer byte}; true when the module says yes.
bool askShare(const ModuleSharedItem& item, ItemObject* pageItem, int16_t message) {
    LentObjectRef page(pageItem);
    MessageBlock block;
    block.put(8, kShareQuestion);
    block.put(12, kSubjectPageItem);
    block.put(16, page.ref());
    block.put(20, item.moduleValue);
    block.send(item.owner, message);
    return block.byte(24) != 0;
}
}  // namespace

bool ModuleSharedItem::canShareWith(ItemObject* pageItem, int32_t* code) const {
    const bool yes = askShare(*this, pageItem, kMessageMayShare);
    if (code) *code = yes ? 0 : kShareRefused;
    return yes;
}

int16_t ModuleSharedItem::shareWith(ItemObject* pageItem) {
    return askShare(*this, pageItem, kMessageShare) ? 0 : kShareWrongItem;
}

void ModuleSharedItem::unshareFrom(ItemObject* pageItem) {
    LentObjectRef item(pageItem);
    LentObjectRef self(this);
    MessageBlock block;
    block.put(8, item.ref());
    block.put(12, self.ref());
    block.put(16, moduleValue);
    block.put(20, kindCode);
    block.send(owner, kMessageUnshare);
    RequestUiUpdate(kRefreshCurrentItem);
}

bool ModuleSharedItem::equivalent(const SharedContentItem& other) const {
    const auto* m = dynamic_cast<const ModuleSharedItem*>(&other);
    // A module value is read by the module that owns it, so items of another owner or kind are
    // unequal without a message being sent.
    if (!m || m->owner != owner || m->kindCode != kindCode) return false;
    MessageBlock block;
    block.put(8, moduleValue);
    block.put(12, m->moduleValue);
    block.put(16, kindCode);
    block.send(owner, kMessageEquivalent);
    // Exactly 1 means yes here and in uses; another nonzero byte counts as no, while the share
    // questions take a nonzero byte as yes.
    return block.byte(20) == 1;
}

bool ModuleSharedItem::uses(const ItemObject* pageItem) const {
    if (!pageItem) return false;
    LentObjectRef item(pageItem);
    MessageBlock block;
    block.put(8, item.ref());
    block.put(12, moduleValue);
    block.put(16, kindCode);
    block.send(owner, kMessageUses);
    return block.byte(20) == 1;
}

void ModuleSharedItem::describe(SharedItemDescription& out) const {
    out = SharedItemDescription{};
    out.kind = static_cast<int32_t>(kindCode);
    out.object = owner;
    out.subkind = moduleValue;
    out.detached = detached;
}

void ModuleSharedItem::attachedToManager() {
    // The base class does its part first, here and on detaching, and the module is told after it.
    SharedContentItem::attachedToManager();
    LentObjectRef self(this);
    MessageBlock block;
    block.put(8, self.ref());
    block.put(12, moduleValue);
    block.send(owner, kMessageAttached);
}

void ModuleSharedItem::detachedFromManager() {
    SharedContentItem::detachedFromManager();
    LentObjectRef self(this);
    MessageBlock block;
    block.put(8, self.ref());
    block.put(12, moduleValue);
    block.send(owner, kMessageDetached);
}

void ModuleSharedItem::writeFields(TypedStream& stream) const {
    Handle bytes = HandleNew(0);
    MessageBlock block;
    block.put(8, moduleValue);
    // The module fills the empty handle through its reference, which is why the size is taken only
    // after the send.
    block.put(12, bytes.ref());
    block.send(owner, kMessageWrite);
    // Without a handle the length is written as 0, so the field is still there for readFields. An
    // answer of three bytes gives the length 3 and then those bytes one by one.
    const int32_t size = bytes ? HandleSize(bytes) : 0;
    stream.write(static_cast<uint32_t>(size));
    for (int32_t i = 0; i < size; ++i) stream.write((*bytes)[i]);
    if (bytes) HandleDispose(bytes);
}

void ModuleSharedItem::readFields(TypedStream& stream, SharedDocumentSource&) {
    uint32_t n = 0;
    stream.read(n);
    // Read byte by byte: a length beyond the part fails at the part's end, before memory
    // is asked for it.
    std::string stored;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b = 0;
        stream.read(b);
        stored.push_back(static_cast<char>(b));
    }
    // HandleNew is given a signed 32-bit size, so longer data cannot be passed on. The bytes have
    // been consumed by now, so the stream stands past this field, both here and when no handle can
    // be made; moduleValue then stays as it was.
    if (stored.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
    Handle bytes = HandleNew(static_cast<int32_t>(stored.size()));
    if (!bytes) return;
    if (!stored.empty()) std::memcpy(*bytes, stored.data(), stored.size());
    LentObjectRef self(this);
    MessageBlock block;
    block.put(8, self.ref());
    block.put(16, bytes.ref());
    block.send(owner, kMessageRead);
    // Word +12 went out as 0 and is purely the answer, unlike the prefilled word in copyWith: a
    // module that writes nothing there leaves the value 0. The handle is disposed of right after,
    // so the module has to take what it needs during the message.
    moduleValue = block.word(12);
    HandleDispose(bytes);
}

bool ModuleSharedItem::setModuleValue(uint32_t caller, uint32_t value) {
    // Only the owning module may change the value; another caller is refused and nothing changes.
    if (caller != owner) return false;
    moduleValue = value;
    return true;
}

void ModuleSharedItem::appendUsers(Handle list) const {
    LentObjectRef self(this);
    MessageBlock block;
    block.put(8, self.ref());
    block.put(12, list.ref());
    block.send(owner, kMessageListUsers);
}

std::vector<ItemObject*> ModuleSharedItem::pageItemUsers() const {
    std::vector<ItemObject*> out;
    Handle list = HandleNew(0);
    if (!list) return out;
    appendUsers(list);
    // The list is packed four-byte references, so 10 bytes would give two users and the rest is
    // ignored. References that lead to no page item are skipped below.
    const int32_t count = HandleSize(list) / 4;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t ref = 0;
        std::memcpy(&ref, *list + 4 * i, 4);
        if (auto* item = ObjectFromRefAs<ItemObject>(ref)) out.push_back(item);
    }
    HandleDispose(list);
    return out;
}

int16_t ModuleSharedItem::placeAt(ItemObject* reference, Fixed vertical, Fixed horizontal, ItemObject** out) {
    if (out) *out = nullptr;
    LentObjectRef ref(reference);
    LentObjectRef self(this);
    MessageBlock block;
    block.put(8, ref.ref());
    block.put(12, static_cast<uint32_t>(vertical));
    block.put(16, static_cast<uint32_t>(horizontal));
    block.put(20, moduleValue);
    block.put(28, self.ref());
    block.send(owner, kMessagePlace);
    ItemObject* made = ObjectFromRefAs<ItemObject>(block.word(24));
    // An item the module made is handed out even when it also reports an error, so the caller has
    // to look at the result as well.
    if (out) *out = made;
    // A module that answers no error but makes nothing has not placed the item.
    const int16_t result = block.half(4);
    return result == 0 && !made ? kShareWrongItem : result;
}

std::unique_ptr<ModuleSharedItem> makeModuleSharedItem(const ModuleItemCreation& creation, bool detachedFlag,
                                                       const char* itemName, uint32_t kindCode) {
    return std::make_unique<ModuleSharedItem>(creation, detachedFlag, itemName, kindCode);
}

bool ModuleSharedItem::canPlaceIn(const DocumentRecord* document, int32_t* code) const {
    const int32_t answer = document ? moduleKindDocumentTest(owner, moduleValue, document->documentId) : kShareRefused;
    if (code) *code = answer;
    return answer == 0;
}

// Takes the owner and value in place of an item, so a kind can be tested with no item at hand. It
// sends the same message as canShareWith, with a document id as the subject.
int32_t moduleKindDocumentTest(uint32_t owner, uint32_t moduleValue, int32_t documentId) {
    MessageBlock block;
    block.put(8, kShareQuestion);
    block.put(12, kSubjectDocument);
    block.put(16, static_cast<uint32_t>(documentId));
    block.put(20, moduleValue);
    block.send(owner, kMessageMayShare);
    return block.byte(24) != 0 ? 0 : kShareRefused;
}
