/*
 * Answers requests that reach the program as raw content, registry and box pointers or as document
 * and project ids. An entry first matches what it was given against the registries of the open
 * documents, and goes on to the content, its file record or its registry only after a match. A
 * failure goes back through the entry's ApiCall as a code, and results come through out pointers.
 * The simple values share one getter and one setter template, which a macro table expands into
 * entries. Snapshots pack a content's parameters and tags into one handle that matchesSnapshot
 * later takes apart and compares with the content as it then is.
 */
#include "pictures/content/picture_content_entries.h"

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/project_object.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "items/item_pool.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/stored_picture_contents.h"
#include "document/tag_container.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"
#include "toolbox/files.h"
#include "toolbox/api_error.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <set>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Null at either step, no document or a document without a model, gives null, so callers test one
// result instead of three pointers.
PictureRegistry* registryOfDocument(DocumentRecord* document) {
    return document && document->model ? document->model->pictureRegistry : nullptr;
}

// The registries of the open documents, the scrap's too.
template <class Visit>
PictureRegistry* findRegistry(Visit&& visit) {
    // Before the document table is built there is nothing to search, and the answer is the same
    // null as for a search without a match.
    if (!documentTableBuilt()) return nullptr;
    DocumentTable& table = documentTable();
    // Indexes may have gaps: a slot has to be both valid and in use before documentAtIndex is
    // asked for its document.
    for (DocumentIndex i = 0; i < table.documentIndexLimit(); ++i) {
        if (!table.isValidDocumentIndex(i) || !table.isDocumentSlotInUse(i)) continue;
        // The visitor runs only on a registry that exists, and the search stops at the first one
        // it accepts.
        if (PictureRegistry* registry = registryOfDocument(table.documentAtIndex(i)); registry && visit(*registry))
            return registry;
    }
    return nullptr;
}

// The module's change code: a use under it alone does not make a box the content's.
constexpr uint32_t kModuleChangeReason = 0x4F4F5401;

// A content refuses a module's change while its listener registry is locked (its box's or
// document's lock holds through the attachment) or while its file is read again.
bool contentBusy(const PictureContent& content) {
    // The lock is tested before the file record, so a content without a file is still busy while
    // its registry forbids changes. With the registry open, only a file record that is being
    // updated makes it busy.
    if (!registryPermits(content.registry, kRegistryModeChange)) return true;
    const PictureFileRecord* file = content.fileRecord();
    return file && file->updating;
}

}  // namespace

// This is the liveness test the content entries start with. The pointer is handed to the
// registries as an address to look up and is not dereferenced here, so one that no open document's
// registry holds gives null. Call it before reading any member of a content that came from
// outside.
PictureRegistry* registryHoldingContent(const PictureContent* content) {
    if (!content) return nullptr;
    return findRegistry([content](PictureRegistry& registry) { return registry.holdsContentAt(content); });
}

int32_t apiPictureContentId(PictureContent* content, int32_t* out) {
    ApiCall call;
    // The preset comes before the checks, so a caller that ignores the returned code still reads
    // -1 rather than an old id.
    if (out) *out = -1;
    // The content is judged before the out pointer: with both of them bad, the answer is
    // kApiNoObject.
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = content->contentId;
    return 0;
}

int32_t apiPictureContentHasReason(PictureContent* content, uint32_t reason, uint8_t* out) {
    ApiCall call;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = registry->hasReason(*content, reason) ? 1 : 0;
    return 0;
}

int32_t apiSetBoxPictureContent(ItemObject* box, PictureContent* content) {
    ApiCall call;
    // The box must pass as a live item block before its kind is read, so the order of the two
    // tests matters.
    if (!isLiveItemBlock(box) || box->kind != kItemPictureBox) return call.fail(kApiNoObject);
    PictureRegistry* registry = registryOfDocument(documentOfItem(box));
    if (!registry) return call.fail(kApiNoObject);
    // The content must belong to the registry of the box's own document. A live content of another
    // open document is refused with kApiOutOfRange, the same code as for a null or unknown one.
    if (!content || registryHoldingContent(content) != registry) return call.fail(kApiOutOfRange);
    // Only the file's update state is tested here, not the registry lock that contentBusy also
    // looks at.
    if (const PictureFileRecord* file = content->fileRecord(); file && file->updating) return call.fail(kApiLocked);
    // A registry that declines the replacement is reported as kApiOutOfRange, so that code does
    // not by itself tell a foreign content from a declined one.
    if (!registry->replaceBoxContent(content, box)) return call.fail(kApiOutOfRange);
    return 0;
}

int32_t apiDocumentPictureRegistry(int32_t documentId, PictureRegistry** out) {
    ApiCall call;
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(documentId);
    // An unknown id gives a negative index. It becomes a null registry here and shares
    // kApiNoObject with a document that has no registry.
    PictureRegistry* registry = index >= 0 ? registryOfDocument(table.documentAtIndex(index)) : nullptr;
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = registry;
    return 0;
}

int32_t apiPictureContentOfBox(ItemObject* box, PictureContent** out) {
    ApiCall call;
    // A picture box that belongs to no document is answered like a dead box, before
    // pictureContentOf is asked.
    if (!isLiveItemBlock(box) || box->kind != kItemPictureBox || !documentOfItem(box)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = pictureContentOf(box);
    // By now the box is known to be a live picture box, so a null content counts as a storage
    // failure, not as a missing object. The out value has been set to null by then.
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiPictureModificationDate(PictureContent* content, uint32_t* out) {
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    // A content without a file record succeeds with 0, so 0 has to be read as "no file" as well as
    // a stored time of 0.
    const PictureFileRecord* file = content->fileRecord();
    *out = file ? file->modificationTime : 0;
    return 0;
}

int32_t apiFindPictureContent(int32_t contentId, PictureRegistry* registry, PictureContent** out) {
    ApiCall call;
    // -1 is what apiPictureContentId leaves in its out value on failure, so an id from a failed
    // call is turned away before any search.
    if (contentId == -1) return call.fail(kApiNoObject);
    // The given registry is only compared by address with those of the open documents. Its members
    // are used after it has matched one of them, so a stale pointer ends here.
    if (!registry || !findRegistry([registry](PictureRegistry& r) { return &r == registry; }))
        return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    // A miss returns 0 and leaves the out value as the caller had it. Callers have to preset it to
    // tell a miss from a hit.
    if (PictureContent* found = registry->findContent(contentId)) *out = found;
    return 0;
}

int32_t apiNewPictureContent(PictureRegistry* registry, uint32_t reason, PictureContent** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!registry || !findRegistry([registry](PictureRegistry& r) { return &r == registry; }))
        return call.fail(kApiNoObject);
    // Tested before createContent, so no content is made under the reason when there is nowhere to
    // return it.
    if (!out) return call.fail(kApiMissingArgument1);
    *out = registry->createContent(reason, nullptr, nullptr);
    if (!*out) return call.fail(kApiStorageFailure);
    return 0;
}

int32_t apiReleasePictureContent(PictureContent* content, uint32_t reason) {
    ApiCall call;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    // A use the content does not have under the reason is not the module's to release.
    if (!registry->hasReason(*content, reason)) return call.fail(kApiOutOfRange);
    // The content is not touched after this call, since the use given up may have been its last.
    registry->releaseReference(*content, reason, nullptr);
    return 0;
}

int32_t apiProjectPictureRegistry(int32_t projectId, PictureRegistry** out) {
    ApiCall call;
    // -1 skips the search altogether, so a project whose own id is -1 cannot be found by it.
    // Registries without a project are passed over.
    PictureRegistry* registry = projectId == -1 ? nullptr : findRegistry([projectId](PictureRegistry& r) {
        return r.project() && r.project()->projectId == projectId;
    });
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = registry;
    return 0;
}

int32_t apiColourBatch(int32_t documentId, Handle colourIds) {
    ApiCall call;
    DocumentTable& table = documentTable();
    const DocumentIndex index = documentId == -1 ? -1 : table.documentIndexOfId(documentId);
    PictureRegistry* registry = index >= 0 ? registryOfDocument(table.documentAtIndex(index)) : nullptr;
    if (!registry) return call.fail(kApiNoObject);
    std::set<int16_t> ids;
    // No handle and an empty handle differ: null leaves the set empty and passes true as the
    // second argument of colourBatch, while a handle too small for one id is refused.
    if (colourIds) {
        // Only whole ids the handle holds are read.
        const int32_t count = HandleSize(colourIds) / int32_t(sizeof(int16_t));
        if (count < 1) return call.fail(kApiOutOfRange);
        // The division drops a trailing odd byte: a handle of 5 bytes gives 2 ids, and its last
        // byte is ignored. The ids are copied out before the registry is called, so nothing later
        // depends on the handle's block staying in place, and the set folds duplicates together.
        std::vector<int16_t> held(static_cast<size_t>(count));
        std::memcpy(held.data(), *colourIds, held.size() * sizeof(int16_t));
        ids.insert(held.begin(), held.end());
    }
    registry->colourBatch(ids, !colourIds);
    return 0;
}

namespace {

// A pointer answered of a live content's registry: out preset null; no content 4 (also
// with no out), no out 5 (or the entry's own code); a required answer that is null 12.
template <class Out, class Answer>
int32_t answerOfRegistry(PictureContent* content, Out** out, Answer&& answer, int32_t noOut = kApiOutOfRange,
                         bool required = false) {
    // The answer runs only after both the content and the out pointer have passed, so the copying
    // entries make no copy that could not be handed back. Without the required flag, null is a
    // valid answer and returns 0.
    ApiCall call;
    if (out) *out = nullptr;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    if (!out) return call.fail(noOut);
    *out = answer(*registry);
    if (required && !*out) return call.fail(kApiStorageFailure);
    return 0;
}

}  // namespace

int32_t apiCopyPictureContent(PictureContent* content, uint32_t reason, PictureContent** out) {
    // A null copy is an error here, unlike a null box in apiFirstBoxOfContent, hence the required
    // flag.
    return answerOfRegistry(
        content, out, [&](PictureRegistry& r) { return r.createCopy(*content, reason); }, kApiMissingArgument1, true);
}

int32_t apiCopyPictureContentSharingFile(PictureContent* content, uint32_t reason, PictureContent** out) {
    return answerOfRegistry(
        content, out, [&](PictureRegistry& r) { return r.createSharingFile(*content, reason); }, kApiMissingArgument1,
        true);
}

int32_t apiRegistryOfContent(PictureContent* content, PictureRegistry** out) {
    return answerOfRegistry(content, out, [](PictureRegistry& registry) { return &registry; });
}

int32_t apiFirstBoxOfContent(PictureContent* content, ItemObject** out) {
    // Null with a return of 0 means the content is live but has no box to show.
    return answerOfRegistry(content, out, [content](PictureRegistry& registry) -> ItemObject* {
        // A content held only for a module's change shows in no box of its own.
        const std::set<ItemObject*>& boxes = registry.boxesOf(*content);
        if (boxes.empty() || registry.isOnlyReason(*content, kModuleChangeReason)) return nullptr;
        // The set is ordered by pointer value, so the first box is the one at the lowest address.
        // That says nothing about its place in the document.
        return *boxes.begin();
    });
}

// Adds the box pointers behind whatever the handle already holds, so a caller can gather several
// contents in one handle. The boxes are collected before the handle is resized, and a failure up
// to then leaves it unchanged.
int32_t apiBoxesOfContent(PictureContent* content, bool all, Handle boxes) {
    ApiCall call;
    PictureRegistry* registry = registryHoldingContent(content);
    if (!registry) return call.fail(kApiNoObject);
    if (!boxes) return call.fail(kApiMissingArgument1);
    std::vector<ItemObject*> found;
    const PictureFileRecord* file = content->fileRecord();
    // With the flag set, the registry's contents are searched for those that share this content's
    // file record. A content without a file matches only itself, because two missing files do not
    // count as a shared one.
    for (PictureContent* other : all ? registry->contents() : std::vector<PictureContent*>{content}) {
        if (other != content && (!file || other->fileRecord() != file)) continue;
        for (ItemObject* box : registry->boxesOf(*other)) found.push_back(box);
    }
    const int32_t size = HandleSize(boxes);
    const size_t add = found.size() * sizeof(ItemObject*);
    // Comparing with the room left avoids a sum that could overflow int32_t. With 8-byte pointers,
    // a handle of 16 bytes and 3 boxes found, 24 is added and the new size is 40.
    if (add > size_t(INT32_MAX - size)) return call.fail(kApiOutOfRange);
    if (HandleSetSizeChecked(boxes, size + int32_t(add)) != noErr) return call.fail(kApiStorageFailure);
    // The handle is dereferenced again after the resize, which may have moved its block. The old
    // size is the offset at which the new pointers start.
    if (add) std::memcpy(*boxes + size, found.data(), add);
    return 0;
}

namespace {

// A yes/no question of a live content, answered 1 or 0.
int32_t answerContentQuestion(PictureContent* content, uint8_t* out, bool (*question)(const PictureContent&)) {
    // The question is a plain function pointer, so the lambdas passed in must capture nothing; the
    // content reaches them as their argument.
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = question(*content) ? 1 : 0;
    return 0;
}

// The content's change batch, opened or closed; refused while its file is read again.
int32_t changeBatch(PictureContent* content, void (PictureContent::*step)()) {
    // Opening and closing go through the same busy test. A close refused with kApiLocked has not
    // run endChange, so the batch is still open and the caller has to close it again later.
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (contentBusy(*content)) return call.fail(kApiLocked);
    (content->*step)();
    return 0;
}

}  // namespace

int32_t apiPictureHasNoData(PictureContent* content, uint8_t* out) {
    return answerContentQuestion(content, out, [](const PictureContent& c) { return c.hasNoData(); });
}

int32_t apiPictureHasColourAdjustment(PictureContent* content, uint8_t* out) {
    return answerContentQuestion(content, out, [](const PictureContent& c) { return c.hasColourAdjustment(); });
}

int32_t apiBeginPictureChange(PictureContent* content) { return changeBatch(content, &PictureContent::beginChange); }
int32_t apiEndPictureChange(PictureContent* content) { return changeBatch(content, &PictureContent::endChange); }

namespace {

// What a value entry asks of the content before it reads or stores.
enum : uint8_t {
    // The flags combine with "or". checkValueRules reads the first two, and setValue itself reads
    // the last two.
    kNeedsData = 0x01,        // a content without picture data answers 4
    kNeedsColourKind = 0x02,  // only two-colour and grey pictures (kinds 1 and 2); else 4
    kAlwaysStore = 0x04,      // the setter stores without comparing first
    kNoBusyTest = 0x08,       // the setter stores while the file is read again too
};

// A background colour id that stands for no background colour.
constexpr int16_t kNoBackgroundColourId = -3;

// Kinds other than 1 and 2 make the colour setters answer kApiNoObject, as if the content did not
// exist.
bool takesColour(const PictureContent& content) { return content.pictureKind() == 1 || content.pictureKind() == 2; }

// The rules of a value entry, after the content was found live.
int32_t checkValueRules(ApiCall& call, PictureContent* content, uint8_t rules) {
    // Reads the content directly, so callers must have found it live first. The data rule comes
    // before the kind rule, though both give the same code.
    if ((rules & kNeedsData) && content->hasNoData()) return call.fail(kApiNoObject);
    if ((rules & kNeedsColourKind) && !takesColour(*content)) return call.fail(kApiNoObject);
    return 0;
}

// A getter: out preset 0; no content 4 (also with no out), no out 5.
template <class T, class Get>
int32_t getValue(PictureContent* content, T* out, Get&& get, uint8_t rules = 0) {
    ApiCall call;
    // The preset also covers the later failures: an entry refused by its rules leaves T{}, which
    // is 0 for a number and four zeros for a rectangle.
    if (out) *out = T{};
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    if (const int32_t code = checkValueRules(call, content, rules)) return code;
    *out = get(*content);
    return 0;
}

// A setter: no content 4, a locked content or one whose file is read again 13, then the
// rules, a value the entry refuses 5; a value equal to the current one is not stored again.
template <class T, class Get, class Set, class Valid>
int32_t setValue(PictureContent* content, T value, Get&& get, Set&& set, uint8_t rules, Valid&& valid) {
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!(rules & kNoBusyTest) && contentBusy(*content)) return call.fail(kApiLocked);
    if (const int32_t code = checkValueRules(call, content, rules)) return code;
    // The value is judged before it is compared, so an unacceptable value is refused even when it
    // equals the current one.
    if (!valid(*content, value)) return call.fail(kApiOutOfRange);
    // An equal value returns success without calling the setter, so whatever else the setter does
    // is skipped too. Entries that need the setter to run every time carry kAlwaysStore.
    if (!(rules & kAlwaysStore) && get(*content) == value) return 0;
    set(*content, value);
    return 0;
}

template <class T, class Get, class Set>
int32_t setValue(PictureContent* content, T value, Get&& get, Set&& set, uint8_t rules = 0) {
    return setValue(content, value, get, set, rules, [](const PictureContent&, T) { return true; });
}

// The masks a content's file holds: the file record's names less the first (the picture
// itself).
int32_t maskCount(const PictureContent& content) {
    // The first name is not counted: 4 names mean 3 masks, while 1 name, no names or no file all
    // mean 0. The size is tested before 1 is taken off, so an empty list cannot give -1.
    const PictureFileRecord* file = content.fileRecord();
    return file && file->channelNames.size() > 1 ? int32_t(file->channelNames.size()) - 1 : 0;
}

bool sameRect(const FixedRect& a, const FixedRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

}  // namespace

// The values of a content, each a getter and a setter over the content's own accessors.
#define CONTENT_VALUE_ENTRIES(X)                                                                                   \
    X(PictureKind, uint8_t, c.pictureKind(), c.setPictureKind(v), 0, true)                                         \
    X(PictureColourId, int16_t, c.pictureColourId(), c.setPictureColourId(v), kNeedsData | kNeedsColourKind,       \
      (uint16_t(v) & 0x8000) == 0)                                                                                 \
    X(PictureShade, Fixed, c.pictureShade(), c.setPictureShade(v), kNeedsData | kNeedsColourKind, v > 0)           \
    X(BackgroundColourId, int16_t, c.backgroundColourId(), c.setBackgroundColourId(v), kNeedsColourKind,           \
      v >= 0 || v == kNoBackgroundColourId)                                                                        \
    X(BackgroundShade, Fixed, c.backgroundShade(), c.setBackgroundShade(v), kNeedsColourKind, true)                \
    X(PictureOpacity, Fixed, c.pictureOpacity, c.setPictureOpacity(v), 0, v >= 0)                                  \
    X(BackgroundOpacity, Fixed, c.backgroundOpacity(), c.setBackgroundOpacity(v), kNeedsColourKind, true)          \
    X(PictureOption, uint8_t, c.pictureOption, c.setPictureOption(v), kAlwaysStore, true)                          \
    X(DataFormat, uint8_t, c.dataFormat, c.setDataFormat(v), kAlwaysStore, true)                                   \
    X(MaskIndex, int32_t, c.maskIndex, c.setMaskIndex(v), 0, v >= 0 && v <= maskCount(c))                          \
    X(Angle, Fixed, c.angle(), c.setAngle(v), 0, true)                                                             \
    X(Skew, Fixed, c.skew(), c.setSkew(v), 0, true)                                                                \
    X(OffsetAcross, Fixed, c.offsetAcross, c.setOffsetAcross(v), 0, true)                                          \
    X(OffsetDown, Fixed, c.offsetDown, c.setOffsetDown(v), 0, true)                                                \
    X(ScaleAcross, Fixed, c.scaleAcross, c.setScaleAcross(v), 0, true)                                             \
    X(ScaleDown, Fixed, c.scaleDown, c.setScaleDown(v), 0, true)                                                   \
    X(FactorAcross, Fixed, c.factorAcross(), c.setFactorAcross(v), 0, true)                                        \
    X(FactorDown, Fixed, c.factorDown(), c.setFactorDown(v), 0, true)

// A table row becomes two functions: PictureShade gives apiContentPictureShade and
// apiSetContentPictureShade. The getter keeps only the kNeedsData rule, so the shade of a content
// of kind 3 that has data can be read, while setting it answers kApiNoObject. The row's
// expressions rely on the lambda parameters being named c and v.
#define DEFINE_CONTENT_VALUE_ENTRY(name, type, getExpr, setExpr, rules, validExpr)                                 \
    int32_t apiContent##name(PictureContent* content, type* out) {                                                 \
        return getValue(content, out, [](const PictureContent& c) -> type { return getExpr; },                     \
                        uint8_t((rules) & kNeedsData));                                                             \
    }                                                                                                              \
    int32_t apiSetContent##name(PictureContent* content, type value) {                                             \
        return setValue(                                                                                           \
            content, value, [](const PictureContent& c) -> type { return getExpr; },                               \
            [](PictureContent& c, type v) { setExpr; }, uint8_t(rules),                                            \
            [](const PictureContent& c, type v) {                                                                  \
                (void)c;                                                                                           \
                (void)v;                                                                                           \
                return bool(validExpr);                                                                            \
            });                                                                                                    \
    }
// Range examples from the table: picture colour ids must not be negative, so -1 is refused; a
// background id may be 0 or more, or exactly -3; a shade of 0 is refused but an opacity of 0 is
// accepted. With 4 channel names the mask index may run from 0 to 3, where 0 lies outside the
// numbering of the masks.
CONTENT_VALUE_ENTRIES(DEFINE_CONTENT_VALUE_ENTRY)
#undef DEFINE_CONTENT_VALUE_ENTRY

int32_t apiPictureFileType(PictureContent* content, uint32_t* out) {
    // A content without a file answers type 0 and success, whereas the setter refuses such a
    // content.
    return getValue(content, out, [](const PictureContent& c) {
        const PictureFileRecord* file = c.fileRecord();
        return file ? file->fileType : 0u;
    });
}

int32_t apiSetPictureFileType(PictureContent* content, uint32_t value) {
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (contentBusy(*content)) return call.fail(kApiLocked);
    PictureFileRecord* file = content->fileRecord();
    // A content without a file has no type to set.
    if (!file) return call.fail(kApiNoObject);
    // An unchanged type returns before the undo record, so setting the same value twice leaves no
    // second undo step.
    if (file->fileType == value) return 0;
    // The undo has to be recorded while the record still holds the old type. The record can be
    // shared, so the change shows in every content that uses the same file.
    file->recordFileRecordUndo();
    file->fileType = value;
    return 0;
}

int32_t apiPictureBounds(PictureContent* content, FixedRect* out) {
    return getValue(content, out, [](const PictureContent& c) {
        const PictureFileRecord* file = c.fileRecord();
        return file ? file->bounds : FixedRect{};
    });
}

int32_t apiSetPictureBounds(PictureContent* content, FixedRect bounds) {
    ApiCall call;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    PictureFileRecord* file = content->fileRecord();
    if (!file) return call.fail(kApiNoObject);
    // All four sides must be equal to count as unchanged. One differing side records an undo and
    // replaces the whole rectangle.
    if (sameRect(file->bounds, bounds)) return 0;
    file->recordFileRecordUndo();
    file->bounds = bounds;
    return 0;
}

// Returns one block of fixed 256-byte slots, so mask i starts at i * 256. The block passes to the
// caller, and the count tells how many slots are filled.
int32_t apiPictureMaskNames(PictureContent* content, char** out, int32_t* count) {
    ApiCall call;
    if (out) *out = nullptr;
    if (count) *count = 0;
    if (!registryHoldingContent(content) || content->hasNoData()) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    if (!count) return call.fail(kApiMissingArgument1);
    const int32_t masks = maskCount(*content);
    constexpr int32_t kNameBytes = 256;
    // At least one slot is allocated, so a picture without masks gives a count of 0 and still a
    // valid block of 256 bytes. The cleared memory also supplies the zero that ends each name.
    char* names = static_cast<char*>(PtrNewClear(std::max(masks, 1) * kNameBytes));
    if (!names) return call.fail(kApiStorageFailure, MemoryLastError());
    std::string name;
    for (int32_t i = 0; i < masks; ++i) {
        // Channel 0 is the picture itself, so mask i is read from channel i + 1. With 4 channel
        // names, channels 1 to 3 fill the slots at 0, 256 and 512. The file record exists here,
        // since a content without one has no masks and never enters the loop.
        content->fileRecord()->channelNameAt(i + 1, name);
        // Each name keeps its zero within its 256 bytes.
        std::memcpy(names + i * kNameBytes, name.data(), std::min<size_t>(name.size(), kNameBytes - 1));
    }
    *out = names;
    *count = masks;
    return 0;
}

namespace {
constexpr FourCharCode kTransferTableType = fourCC("XFER");
// The snapshot's answer when memory fails (the memory error goes with it).
constexpr int32_t kSnapshotNoMemory = 1;
}  // namespace

int32_t apiPictureTransferTable(PictureContent* content, uint8_t* model, uint8_t* option, Handle* table) {
    ApiCall call;
    if (table) *table = Handle();
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!model) return call.fail(kApiOutOfRange);
    if (!option) return call.fail(kApiMissingArgument1);
    if (!table) return call.fail(kApiMissingArgument2);
    // The format is read before the data are loaded, and this earlier value decides below where
    // the table comes from.
    const uint8_t format = content->dataFormat;
    // Data that cannot be loaded are not an error: the call returns 0 with a null table, and model
    // and option keep what the caller put there.
    if (loadContentData(*content) != noErr || !content->data) return 0;
    // The colour kind stands for the data's model: a colour table of 1,024 bytes for four
    // channels, 768 for three, 256 for one.
    const uint8_t kind = content->pictureKind();
    *model = kind;
    *option = content->pictureOption;
    // Format 0 has no table; model and option are already filled in, and the table stays null.
    if (format == 0) return 0;
    if (format != 3) {
        // Tables of other formats are resources of the program, detached for the caller;
        // a module's or document's file current at the call hands in none of its own.
        const ProgramResourcesScope program;
        // A missing resource leaves the table null and still returns 0, so callers have to test
        // the handle as well as the code. Once detached, the handle no longer belongs to the
        // resource file and is the caller's to dispose of.
        if (Handle resource = ResourceGet1(kTransferTableType, format)) {
            ResourceDetach(resource);
            *table = resource;
        }
        return 0;
    }
    const int32_t size = kind < 3 ? 256 : kind == 3 ? 1024 : 768;
    // The handle starts cleared, so data shorter than the table give a table of zeros rather than
    // a partial copy. For kind 3 with 5,000 bytes of data, the 1,024 bytes from offset 3,976 are
    // copied; with 1,000 bytes nothing is.
    Handle made = HandleNewClear(size);
    if (!made) return call.fail(kApiStorageFailure, MemoryLastError());
    // The table is the data's last bytes when the data hold that many.
    if (const int32_t held = HandleSize(content->data); held >= size)
        std::memcpy(*made, *content->data + (held - size), size_t(size));
    *table = made;
    return 0;
}

namespace {

// The content tags as bytes, in the tags' order: per tag its code, index, length and data.
void appendTagBytes(const TagContainer& tags, std::string& out) {
    // A tag without data and one with an empty handle both write length 0 and compare as equal.
    // Writing code, index and length before the data keeps neighbouring tags apart, so different
    // tag lists cannot run together into the same bytes.
    for (const auto& [key, data] : tags.entries()) {
        const int32_t length = data ? HandleSize(data) : 0;
        out.append(reinterpret_cast<const char*>(&key.first), sizeof key.first);
        out.append(reinterpret_cast<const char*>(&key.second), sizeof key.second);
        out.append(reinterpret_cast<const char*>(&length), sizeof length);
        if (length > 0) out.append(reinterpret_cast<const char*>(*data), size_t(length));
    }
}

std::string contentTagBytes(const PictureContent& content) {
    std::string bytes;
    appendTagBytes(content.contentTags, bytes);
    return bytes;
}

// A snapshot taken apart: its parameter record, its content tags and its file tags, each
// within the snapshot's bytes; false for a snapshot whose lengths do not add up.
struct SnapshotParts {
    StoredPictureRecord record{};
    std::string contentTags, fileTags;
};
// The layout is the record, a 32-bit length with that many bytes of content tags, then another
// length with the file tags. The smallest readable snapshot is therefore the record plus 8 bytes.
bool readSnapshot(Handle snapshot, SnapshotParts& parts) {
    const int64_t size = HandleSize(snapshot);
    constexpr int64_t kRecord = sizeof(StoredPictureRecord);
    int64_t at = kRecord;
    // Takes one length and its bytes, moving the shared position forward. Both tests compare with
    // the bytes left in 64-bit arithmetic, so even a length of 0xFFFFFFFF cannot wrap round and
    // pass.
    auto part = [&](std::string& out) {
        uint32_t length = 0;
        if (size - at < int64_t(sizeof length)) return false;
        std::memcpy(&length, *snapshot + at, sizeof length);
        at += sizeof length;
        if (int64_t(length) > size - at) return false;
        out.assign(reinterpret_cast<const char*>(*snapshot + at), length);
        at += length;
        return true;
    };
    // The tests run from left to right: the size must cover the record before the first part is
    // read, and the second part starts where the first ended. Bytes left over at the end also make
    // the snapshot unreadable.
    if (size < kRecord || !part(parts.contentTags) || !part(parts.fileTags) || at != size) return false;
    // The record is decoded only after the lengths add up. Version and byte order must stay the
    // same as in apiPictureSnapshot, or the fields would be read differently from how they were
    // written.
    parts.record = readStoredRecord(snapshot, kPackedPictureVersion, kLittleEndianOrder);
    return true;
}

// The fields are compared exactly, without tolerance, so the smallest difference in an angle or
// offset counts as a change.
bool sameGeometry(const StoredPictureRecord& a, const StoredPictureRecord& b) {
    return a.angle == b.angle && a.skew == b.skew && a.offsetAcross == b.offsetAcross &&
           a.offsetDown == b.offsetDown && a.scaleAcross == b.scaleAcross && a.scaleDown == b.scaleDown &&
           a.factorAcross == b.factorAcross && a.factorDown == b.factorDown;
}

bool sameColourWords(const StoredPictureRecord& a, const StoredPictureRecord& b) {
    return a.pictureShade == b.pictureShade && a.pictureOpacity == b.pictureOpacity &&
           a.pictureColourId == b.pictureColourId && a.pictureColourWord == b.pictureColourWord &&
           a.backgroundShade == b.backgroundShade && a.backgroundOpacity == b.backgroundOpacity &&
           a.backgroundColourId == b.backgroundColourId && a.backgroundColourWord == b.backgroundColourWord;
}

}  // namespace

// The flags choose what is compared, and one chosen group that differs gives false. With no flags
// set, any readable snapshot matches. The readable answer lets a caller tell a real difference
// from a handle that could not be taken apart.
bool matchesSnapshot(const PictureContent& content, Handle snapshot, uint32_t flags, bool* readable) {
    SnapshotParts parts;
    const bool ok = snapshot && readSnapshot(snapshot, parts);
    if (readable) *readable = ok;
    if (!ok) return false;
    const StoredPictureRecord now = storedRecordOf(content);
    if ((flags & kSnapshotGeometry) && !sameGeometry(now, parts.record)) return false;
    if ((flags & kSnapshotColours) && !sameColourWords(now, parts.record)) return false;
    // Tags are compared as one run of bytes, so an added, removed, reordered or resized tag
    // differs just as changed data do.
    if ((flags & kSnapshotContentTags) && contentTagBytes(content) != parts.contentTags) return false;
    // File records keep no tags of their own.
    if ((flags & kSnapshotFileTags) && !parts.fileTags.empty()) return false;
    return true;
}

int32_t apiPictureSnapshot(PictureContent* content, Handle* out) {
    ApiCall call;
    if (out) *out = Handle();
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    Handle snapshot;
    try {
        snapshot = storeParameters(*content, kPackedPictureVersion, kLittleEndianOrder);
    } catch (const ApiError&) {
        return call.fail(kApiOutOfRange);  // a colour kind the record cannot hold
    }
    // Two kinds of failure stay apart: an ApiError from storeParameters means a bad value, while a
    // null handle means no memory and takes the memory error along.
    if (!snapshot) return call.fail(kSnapshotNoMemory, MemoryLastError());
    const std::string tags = contentTagBytes(*content);
    const uint32_t tagLength = uint32_t(tags.size()), fileTagLength = 0;
    // The sum is made in 64 bits and checked before it is narrowed. With 30 bytes of tags the
    // handle grows by 38: two lengths of 4 bytes and the tags.
    const int64_t size = int64_t(HandleSize(snapshot)) + 2 * int64_t(sizeof(uint32_t)) + int64_t(tags.size());
    if (size > INT32_MAX || HandleSetSizeChecked(snapshot, int32_t(size)) != noErr) {
        // The error is read before the handle is disposed of, because HandleDispose can replace
        // the last memory error.
        const OSErr error = MemoryLastError();
        HandleDispose(snapshot);
        return call.fail(kSnapshotNoMemory, error);
    }
    // The pointer is taken after the resize, which may have moved the block. The tags start right
    // behind the record, where readSnapshot expects them, so the handle from storeParameters has
    // to be exactly sizeof(StoredPictureRecord) long.
    uint8_t* at = *snapshot + sizeof(StoredPictureRecord);
    std::memcpy(at, &tagLength, sizeof tagLength);
    at += sizeof tagLength;
    if (!tags.empty()) std::memcpy(at, tags.data(), tags.size());
    at += tags.size();
    // The zero length is written although no file tags follow, because readSnapshot requires the
    // second length.
    std::memcpy(at, &fileTagLength, sizeof fileTagLength);
    *out = snapshot;
    return 0;
}

int32_t apiPictureMatchesSnapshot(PictureContent* content, Handle snapshot, uint32_t flags, uint8_t* out) {
    ApiCall call;
    if (out) *out = 0;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!snapshot) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument2);
    bool readable = false;
    bool same = false;
    // An ApiError raised while the records are built or read stops here and becomes a code. The
    // out value keeps its preset 0, so a failed comparison does not read as a match.
    try {
        same = matchesSnapshot(*content, snapshot, flags, &readable);
    } catch (const ApiError&) {
        return call.fail(kApiOutOfRange);
    }
    // A snapshot this entry did not make is refused unread past its own lengths.
    if (!readable) return call.fail(kApiOutOfRange);
    *out = same ? 1 : 0;
    return 0;
}

int32_t apiPictureFileReference(PictureContent* content, FileSpec** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!registryHoldingContent(content)) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const PictureFileRecord* file = content->fileRecord();
    // No file or an empty path is a normal state: the call returns 0 with a null reference.
    if (!file || !file->path[0]) return 0;
    // The length is bounded by the array, so a path that fills it without a closing zero is not
    // read past its end.
    const std::string path(file->path, strnlen(file->path, sizeof file->path));
    auto made = std::make_unique<FileSpec>();
    // The record's folder when the file layer knows it, else the place its path names.
    OSErr error = FileSpecMake(file->volumeRef, int32_t(file->directoryId), path.c_str(), made.get());
    if (error != noErr) {
        // The path is tried only when the folder lookup failed, and its error replaces the first
        // one, so a failure reports the second attempt.
        error = FileSpecFromPath(path.c_str(), made.get());
        // The volume from the record replaces the one the path lookup put in, so both ways give a
        // reference on the record's volume.
        made->volume = file->volumeRef;
    }
    // The unique_ptr frees the FileSpec on this return. Only a completed reference is released to
    // the caller, who then owns it.
    if (error != noErr) return call.fail(kApiStorageFailure, error);
    *out = made.release();
    return 0;
}
