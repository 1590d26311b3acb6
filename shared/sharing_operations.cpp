/*
 * Carries out sharing and unsharing for both the interface and the add-on modules, and lets
 * modules read and insert story text. A share runs from apiShareText through apiShareDescribed,
 * which checks that the object belongs to the project, to shareItem, which asks the modules, makes
 * the item and stores it in the manager. Unsharing and removal ask first, through hooks, mayRemove
 * or an alert, and change things only when nobody objects. Lookups by content build a temporary
 * item and let the manager find its stored equivalent. Text insertions end in insertStoryText.
 */
#include "shared/sharing_operations.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "modules/app_preferences.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "shared/shared_item_making.h"
#include "shared/shared_item_queries.h"
#include "shared/shared_kind_registry.h"
#include "shared/shared_module_entries.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "text/editing/text_box_chains.h"
#include "text/editing/text_selection.h"
#include "text/text_attribute_tables.h"
#include "toolbox/object_refs.h"
#include "undo/undo_stack.h"
#include "text/stories/story.h"
#include "text/stories/box_stories.h"
#include "text/story_module_entries.h"
#include "items/current_item.h"
#include "document/current_document.h"
#include "text/stories/text_buffer.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_requests.h"
#include "toolbox/resources.h"

namespace {

constexpr int32_t kRefreshCurrentItem = 1;
// A name cut to 32 characters leaves the message at least 255 - 32 = 223 characters, so the
// subtraction in the alert code cannot go below zero.
constexpr size_t kAlertNameLimit = 32;
constexpr size_t kAlertTextLimit = 255;
// The system's warning icon.
constexpr int32_t kWarningIcon = 32515;

SharedContentManager* managerOfPageItem(const ItemObject* pageItem) {
    ProjectObject* project = pageItem ? projectOfItem(pageItem) : nullptr;
    return project ? project->projectSharedContent() : nullptr;
}

bool preferenceSet(int bit) { return appPreferences() && preferenceBit(appPreferences(), kPrefSharingQuestions, bit); }

// Looks for the stored item equivalent to a temporary one of each kind in turn.
template <class Make>
int32_t findByKinds(SharedContentManager& manager, uint8_t* out, SharedContentItem** found, Make make) {
    SharedContentItem* hit = nullptr;
    // The `!hit` condition gives the first kind precedence: once probe 0 has an equivalent, probe
    // 1 is not made. Each probe is destroyed at the end of its round, while hit points to a stored
    // item and outlives it.
    for (int which = 0; which < 2 && !hit; ++which) {
        const auto probe = make(which);
        manager.findEquivalent(*probe, &hit);
    }
    *out = hit ? 1 : 0;
    if (found) *found = hit;
    return 0;
}

#pragma pack(push, 1)
// Modules read the answer at byte 37: 8 reserved bytes, a description of 24, the manager at 32 and
// the interactive byte at 36. A change in the size of SharedItemDescription would shift all that
// follows it, which the assertions below catch.
struct ShareDescriptionBlock {
    uint8_t zero[8];
    SharedItemDescription description;
    uint32_t manager;
    uint8_t interactive;
    uint8_t answer;
    uint8_t fill[2];
};
struct ShareObjectBlock {
    uint8_t zero[8];
    uint32_t object;
    uint8_t interactive;
    uint8_t answer;
    uint8_t fill[2];
};
#pragma pack(pop)
static_assert(offsetof(ShareDescriptionBlock, manager) == 32);
static_assert(offsetof(ShareDescriptionBlock, answer) == 37);
static_assert(offsetof(ShareObjectBlock, answer) == 13);

bool isTextKindNumber(int32_t kind) { return kind == kSharedTextKind || kind == kSharedStoryKind; }


// Whether one of the project's layouts keeps its text or pictures in the model part.
template <class Part>
bool projectModelHolds(const ProjectObject& project, Part DocumentModel::*part, const Part value) {
    // A null value must not be searched for, because a model whose own member is null would match
    // it and pass for the owner.
    if (!value) return false;
    for (const DocumentRecord* layout : project.layoutRecords())
        if (layout && layout->model && layout->model->*part == value) return true;
    return false;
}

// One step of the share told to the modules: the description hook, then the text or text
// box hook; answers whether they let it go on.
bool tellShare(int16_t hook, int16_t textHook, int16_t boxHook, const SharedItemDescription& d,
               const SharedContentManager& manager, bool interactive) {
    // The answer starts at 0 and is looked at in the kHookMayShare round alone. In the later
    // rounds the function returns true whatever modules write, which is why shareItem ignores its
    // result there.
    if (countHookHandlers(hook) > 0) {
        LentObjectRef managerRef(&manager);
        ShareDescriptionBlock block{};
        block.description = d;
        block.manager = managerRef.ref();
        block.interactive = interactive ? 1 : 0;
        callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
        if (hook == kHookMayShare && block.answer) return false;
    }
    // Text and story kinds get the text hook, text boxes the box hook. For other kinds `second` is
    // 0 and the description hook is all that modules hear. A refusal above returns before this
    // second hook is called.
    const int16_t second = isTextKindNumber(d.kind) ? textHook : d.kind == kSharedTextBoxKind ? boxHook : 0;
    if (second && countHookHandlers(second) > 0) {
        ShareObjectBlock block{};
        block.object = d.object;
        block.interactive = interactive ? 1 : 0;
        callHookHandlers(kHookAllModules, second, &block, 0, nullptr);
        if (hook == kHookMayShare && block.answer) return false;
    }
    return true;
}

}  // namespace

void notifySharedPageItemChanged(ItemObject* page) {
    if (!page) return;
    if (page->kind != kItemTextBox) {
        notifyItemChange(page, kItemChangedEvent, 0);
        return;
    }
    // A change may start at any box of the chain, so the walk first goes back to the head and then
    // forward. For a chain A, B, C and a change at B, the notices go to A, B, C in that order.
    ItemObject* box = page;
    while (box->previousBox) box = box->previousBox;
    for (; box; box = box->nextBox) notifyItemChange(box, kItemChangedEvent, 0);
}

// The question of list 507 with the item's name (at most 32 characters) for ^0; answers
// the alert's flags. A chosen "do not ask again" sets the bit.
bool askSharingQuestion(int16_t message, const SharedContentItem& item, int skipBit) {
    char text[256] = {};
    LoadIndexedCString(text, kSharingMessageList, message);
    std::string name(item.name.view().substr(0, kAlertNameLimit));
    // The alert fills ^0 itself, once: a caret in the name stays as it is. The message is
    // cut so that the text with the name stays within 255 characters.
    std::string question(text);
    // With a message of 240 characters and a name of 32, the sum 272 exceeds 255 and the message
    // is cut to 223. The name is never shortened here, only the message.
    if (question.size() + name.size() > kAlertTextLimit) question.resize(kAlertTextLimit - name.size());
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
    const int16_t flags = ShowAlertWithText(question.c_str(), message, -1, kSharingQuestionAlert, kWarningIcon);
    // Cancel is tested first, so a "do not ask again" ticked together with Cancel is not stored
    // and the question will appear next time.
    if (flags & kQuestionCancelled) return false;
    if ((flags & kQuestionDoNotAskAgain) && appPreferences())
        setPreferenceBit(appPreferences(), kPrefSharingQuestions, skipBit, true);
    return true;
}

// True means that linking may go on, also when there was nothing to unshare; false comes only from
// the user's Cancel. The first text box item with shared content settles the matter, and further
// items of the box are not examined.
bool unshareBoxBeforeLink(ItemObject* box) {
    SharedContentManager* manager = managerOfPageItem(box);
    if (!manager) return true;
    for (SharedContentItem* item : manager->collectUsers(box)) {
        if (item->typeCode() != kSharedTextBoxCode || !item->contentShared()) continue;
        char text[256] = {};
        LoadIndexedCString(text, kSharingMessageList, kLinkUnshareMessage);
        std::string name(item->name.view().substr(0, kAlertNameLimit));
        std::string question(text);
        if (question.size() + name.size() > kAlertTextLimit) question.resize(kAlertTextLimit - name.size());
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        if (ShowAlertWithText(question.c_str(), kLinkUnshareMessage, -1, kLinkUnshareAlert, kWarningIcon) ==
            kLinkUnshareCancel)
            return false;
        // The item was collected before the alert was shown, so the manager is asked again whether
        // it still holds it before it is used.
        if (manager->holds(item)) item->unshareFrom(box);
        RequestUiUpdate(kRefreshCurrentItem);
        return true;
    }
    return true;
}

// A refusal by a module in the first round returns 0 with out null, so a caller must look at out,
// and not at the code alone, to learn whether something was shared. Failures to make or store the
// item are set in the error pair here, but the early argument errors are only returned.
int32_t shareItem(SharedContentManager* manager, const SharedItemDescription& d, const String* name, bool interactive,
                  SharedContentItem** out) {
    clearLastError();
    if (out) *out = nullptr;
    if (!manager || !manager->project()) return kApiNoObject;
    if (manager->locked()) return kApiLocked;
    if (d.kind >= kSharedTextBoxKind && d.kind <= kSharedNoContentBoxKind) {
        // For box kinds the object reference must resolve to a page item that some registered kind
        // accepts. This is tested before any module hears of the share.
        auto* page = static_cast<ItemObject*>(ObjectFromRef(d.object));
        if (!page || !sharedKindRegistry().anyKindAccepts(page)) return kApiNoObject;
    }
    if (!tellShare(kHookMayShare, kHookMayShareText, kHookMayShareTextBox, d, *manager, interactive)) return 0;
    tellShare(kHookShareBegins, kHookShareTextBegins, kHookShareTextBoxBegins, d, *manager, interactive);
    std::unique_ptr<SharedContentItem> made = createSharedItem(d, *manager, 1, nullptr);
    if (!made) {
        setLastError(kShareRefused);
        return kShareRefused;
    }
    // The naming step is kept out of the undo record. The two suspendUndo calls form a pair, so no
    // return may be placed between them.
    suspendUndo(1);
    resetSharedItemNames(*manager, *made, name);
    suspendUndo(0);
    // The manager gets a plain pointer and answers with the stored item. The temporary one is
    // destroyed right after, so from here on only `stored` may be used.
    SharedContentItem* stored = manager->addItem(made.get());
    made.reset();
    if (!stored) {
        setLastError(kApiLocked);
        return kApiLocked;
    }
    if (out) *out = stored;
    // The final hooks get a fresh description taken from the stored item, not the caller's `d`,
    // which describes the object as it was before the share.
    SharedItemDescription now;
    stored->describe(now);
    tellShare(kHookShareDone, kHookShareTextDone, kHookShareTextBoxDone, now, *manager, interactive);
    // The page item of a box shows what it now shares: a text box through its whole chain.
    if (d.kind >= kSharedTextBoxKind && d.kind <= kSharedNoContentBoxKind)
        if (auto* page = static_cast<ItemObject*>(ObjectFromRef(d.object))) notifySharedPageItemChanged(page);
    return 0;
}

int32_t apiShareDescribed(SharedContentManager* manager, const SharedItemDescription* description,
                          SharedContentItem** out) {
    ApiCall call;
    if (out) *out = nullptr;
    if (!manager || !manager->project()) return call.fail(kApiNoObject);
    if (!description || !isValidSharedItemDescription(*description)) return call.fail(kApiOutOfRange);
    const SharedItemDescription& d = *description;
    if (isTextKindNumber(d.kind)) {
        // No box that shows the story may share its page with another box of its chain.
        Story* s = storyOf(Handle::fromRef(d.object));
        // The null test of the story must stay first, since its tables are read in the same
        // condition. A story whose tables belong to no layout of this project is refused.
        if (!s || !projectModelHolds(*manager->project(), &DocumentModel::textAttributeTables, s->tables()))
            return call.fail(kApiOutOfRange);
        for (ItemObject* box : s->tables()->attachedItems(s)) {
            bool samePage = false;
            // The chain test and clearLastError run before the decision, so an error that the test
            // may leave behind does not remain in the pair when the box passes.
            chainHasBoxOnSamePage(box, &samePage);
            clearLastError();
            if (samePage || projectOfItem(box) != manager->project()) return call.fail(kApiOutOfRange);
        }
    } else if (d.kind == kSharedPictureKind || d.kind == kSharedPictureContentKind) {
        const auto* content = static_cast<const PictureContent*>(ObjectFromRef(d.object));
        // A picture content proves that it belongs to the project by its registry: one of the
        // project's layouts must have that very registry in its model. A content with a null
        // registry is refused by projectModelHolds.
        if (!content || !projectModelHolds(*manager->project(), &DocumentModel::pictureRegistry, content->pictureRegistry))
            return call.fail(kApiOutOfRange);
    } else if (d.kind >= kSharedTextBoxKind && d.kind <= kSharedNoContentBoxKind) {
        auto* page = static_cast<ItemObject*>(ObjectFromRef(d.object));
        bool samePage = false;
        if (page) chainHasBoxOnSamePage(page, &samePage);
        clearLastError();
        if (!page || samePage || projectOfItem(page) != manager->project()) return call.fail(kApiOutOfRange);
    }
    const int32_t code = shareItem(manager, d, nullptr, false, out);
    return code ? call.fail(code) : 0;
}

int32_t apiShareText(int32_t projectId, Handle story, SharedContentItem** out) {
    ApiCall call;
    if (!out) return call.fail(kApiMissingArgument1);
    *out = nullptr;
    if (!story || !storyOf(story)) return call.fail(kApiOutOfRange);
    ProjectObject* project = projectId == -1 || !projectRegistry ? nullptr : projectRegistry->projectById(projectId);
    if (!project || !project->projectSharedContent()) return call.fail(kApiNoObject);
    if (!project->isProjectFree()) return call.fail(kApiLocked);
    // Only kind and object are filled in; the other fields keep their defaults. The reference
    // stands for the handle, which apiShareDescribed turns back into a story with Handle::fromRef
    // before it checks the story against the project.
    SharedItemDescription d;
    d.kind = kSharedTextKind;
    d.object = story.ref();
    return apiShareDescribed(project->projectSharedContent(), &d, out);
}

int32_t apiSharedTextTest(SharedContentManager* manager, Handle story, uint8_t* out, SharedContentItem** found) {
    ApiCall call;
    if (found) *found = nullptr;
    if (!out) return call.fail(kApiMissingArgument1);
    *out = 0;
    if (!manager) return call.fail(kApiNoObject);
    Story* s = story ? storyOf(story) : nullptr;
    if (!s) return call.fail(kApiOutOfRange);
    // The story item first: a story shared whole answers with that item even when its
    // text buffer is shared as well.
    return findByKinds(*manager, out, found, [&](int which) -> std::unique_ptr<SharedContentItem> {
        if (which == 0) return std::make_unique<SharedStoryItem>(s->tables(), story, false, nullptr);
        return std::make_unique<SharedTextItem>(s->tables(), story, false, nullptr);
    });
}

int32_t apiSharedPictureTest(SharedContentManager* manager, PictureContent* content, uint8_t* out,
                             SharedContentItem** found) {
    ApiCall call;
    // Both outputs are reset before the remaining arguments are tested, so after a failure found
    // is null and out is 0. The content item is probed before the plain picture item and therefore
    // wins when both have an equivalent.
    if (found) *found = nullptr;
    if (!out) return call.fail(kApiMissingArgument1);
    *out = 0;
    if (!manager) return call.fail(kApiNoObject);
    if (!content) return call.fail(kApiOutOfRange);
    return findByKinds(*manager, out, found, [&](int which) -> std::unique_ptr<SharedContentItem> {
        if (which == 0) return std::make_unique<SharedPictureContentItem>(nullptr, content, false, nullptr);
        return std::make_unique<SharedPictureItem>(nullptr, content, false, nullptr);
    });
}

int32_t apiShareItemInto(ItemObject* pageItem, SharedContentItem* item) {
    ApiCall call;
    SharedContentManager* manager = managerOfPageItem(pageItem);
    if (!manager) return call.fail(kApiNoObject);
    if (!item || !manager->holds(item)) return call.fail(kApiOutOfRange);
    // A page item that the shared item cannot take is passed over with 0, so 0 does not prove that
    // anything changed.
    if (!item->canShareWith(pageItem, nullptr)) return 0;
    const int32_t code = sharePageItem(pageItem, item);
    // sharePageItem returns its code without storing it, so it is stored here; a 0 leaves the pair
    // cleared.
    setLastError(code);
    return code;
}

int32_t apiUnshareItem(ItemObject* pageItem, uint8_t confirm) {
    ApiCall call;
    ProjectObject* project = pageItem ? projectOfItem(pageItem) : nullptr;
    SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
    if (!manager) return call.fail(kApiNoObject);
    const DocumentRecord* document = documentOfItem(pageItem);
    if (document && document->lockRegistry.isLocked()) return call.fail(kApiLocked);
    const std::vector<SharedContentItem*> users = manager->collectUsers(pageItem);
    if (users.empty()) return 0;
    // Every item is asked about before the first one is unshared. If modules accept the first of
    // two items and refuse the second, the page item keeps both. The refusal returns 0, as does an
    // item that uses nothing.
    for (SharedContentItem* item : users)
        if (!askUsersChange(project->projectId, item, pageItem, confirm != 0)) return 0;
    // The user sees one question however many items are in use, and it names the first of them.
    // Without `confirm` neither the preference nor the alert is consulted.
    if (confirm && !preferenceSet(kPrefSkipUnshareQuestionBit) &&
        !askSharingQuestion(kUnshareQuestionMessage, *users.front(), kPrefSkipUnshareQuestionBit))
        return 0;
    // The list dates from before the hooks and the question, and unsharing one item may affect the
    // next, so holds is asked again for each before it is touched.
    for (SharedContentItem* item : users)
        if (manager->holds(item)) item->unshareFrom(pageItem);
    RequestUiUpdate(kRefreshCurrentItem);
    return 0;
}

// Unlike apiUnshareItem, which answers 0 when the page item uses nothing, this entry reports an
// unshared page item as an error. The hooks about changing users are still called; only the
// question to the user is left out.
int32_t apiUnshareItemSilently(ItemObject* pageItem) {
    ApiCall call;
    SharedContentManager* manager = managerOfPageItem(pageItem);
    if (!manager || !sharedKindRegistry().anyKindAccepts(pageItem) || !manager->findItemUsing(pageItem, nullptr))
        return call.fail(kApiNoObject);
    return apiUnshareItem(pageItem, 0);
}

int32_t apiUnshareEverywhere(SharedContentManager* manager, SharedContentItem* item) {
    ApiCall call;
    ProjectObject* project = manager ? manager->project() : nullptr;
    if (!project) return call.fail(kApiNoObject);
    if (!item || !manager->holds(item)) return call.fail(kApiOutOfRange);
    if (manager->locked()) return call.fail(kApiLocked);
    // Null in place of a single page item makes askUsersChange list all users of the item, so
    // modules decide about the whole change at once.
    if (!askUsersChange(project->projectId, item, nullptr, false)) {
        setLastError(kShareRefused);
        return kShareRefused;
    }
    item->unshareAll();
    return 0;
}

int32_t apiRemoveSharedItem(SharedContentManager* manager, SharedContentItem* item) {
    ApiCall call;
    if (!manager) return call.fail(kApiNoObject);
    if (!item) return call.fail(kApiOutOfRange);
    // removeItem runs only after mayRemove agrees; otherwise the refusal code is returned. Storing
    // the code unconditionally also covers success, where it is 0.
    const int32_t code = manager->mayRemove(item, false) ? manager->removeItem(item) : kShareRefused;
    setLastError(code);
    return code;
}

bool removeSharedItemAfterConfirm(SharedContentManager* manager, SharedContentItem* item) {
    if (!manager || !item || !manager->mayRemove(item, true)) return false;
    // The skip bit is shared with askBeforeSharedItemChange, so "do not ask again" in either place
    // silences both. The question comes after mayRemove, so the user is not asked about a removal
    // that would be refused anyway.
    if (!preferenceSet(kPrefSkipRemoveQuestionBit) && !askSharingQuestion(kRemoveQuestionMessage, *item, kPrefSkipRemoveQuestionBit))
        return false;
    manager->removeItem(item);
    return true;
}

int32_t askBeforeSharedItemChange(SharedContentItem* item, uint8_t* out) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = 1;
    // With the skip bit set the answer stays at the 1 written above, which means go ahead. The
    // function only asks; the caller makes the change and has to respect a 0.
    if (preferenceSet(kPrefSkipRemoveQuestionBit)) return 0;
    *out = askSharingQuestion(kRemoveQuestionMessage, *item, kPrefSkipRemoveQuestionBit) ? 1 : 0;
    return 0;
}

int32_t apiRemoveSharedText(int32_t projectId, Handle story) {
    ApiCall call;
    ProjectObject* project = projectId == -1 || !projectRegistry ? nullptr : projectRegistry->projectById(projectId);
    SharedContentManager* manager = project ? project->projectSharedContent() : nullptr;
    if (!manager) return call.fail(kApiNoObject);
    Story* s = story ? storyOf(story) : nullptr;
    if (!s) return call.fail(kApiOutOfRange);
    SharedContentItem* found = nullptr;
    {
        // Only a text item is probed for here, while apiSharedTextTest also tries a story item.
        // The inner block ends the probe's life before the removal begins.
        const SharedTextItem probe(s->tables(), story, false, nullptr);
        manager->findEquivalent(probe, &found);
    }
    if (!found) return call.fail(kApiOutOfRange);
    const int32_t code = manager->mayRemove(found, false) ? manager->removeItem(found) : kShareRefused;
    setLastError(code);
    return code;
}

int32_t apiGetStoryBytes(Handle story, int32_t position, int32_t count, uint8_t* out) {
    ApiCall call;
    Story* s = story ? storyOf(story) : nullptr;
    if (!s) return call.fail(kApiNoObject);
    const int32_t length = s->characterCount();
    if (position < 0 || position > length) return call.fail(kApiOutOfRange);
    // Comparing count with length - position avoids a sum that could overflow. With length 10 and
    // position 8, a count of 2 passes and 3 fails. Position 10 is allowed with a count of 0,
    // though out must still not be null.
    if (count < 0 || count > length - position) return call.fail(kApiMissingArgument1);
    if (!out) return call.fail(kApiMissingArgument2);
    std::vector<uint16_t> text(static_cast<size_t>(count));
    if (count > 0) s->copyCharacters(position, count, text.data());
    // Characters are 16 bits wide and only the low byte is handed out, so 0x0141 arrives as 0x41.
    // The caller's buffer needs room for count bytes, and no terminating zero is added.
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(text[static_cast<size_t>(i)] & 0xFF);
    return 0;
}

uint8_t storyByteAt(Handle story, int32_t position) {
    Story* s = story ? storyOf(story) : nullptr;
    if (!s) return 0;
    ensureTextStateAt(story, position);
    if (position < 0 || position >= s->characterCount()) return 0;
    uint16_t c = 0;
    // One character is copied and cut to its low byte. A result of 0 can therefore also come from
    // a real character such as 0x0100, and not only from a missing story or a position outside the
    // text.
    s->copyCharacters(position, 1, &c);
    return static_cast<uint8_t>(c & 0xFF);
}

int32_t apiInsertStoryChar(Handle story, int32_t position, uint16_t character) {
    return insertStoryText(story, position, 1, &character, nullptr);
}

// Despite the name, the text is passed as 16-bit units and count is a number of units. Arguments
// are not checked here; that is left to insertStoryText, whose code is returned unchanged.
int32_t apiInsertStoryBytes(Handle story, int32_t position, int32_t count, const uint16_t* bytes,
                            const CharacterAttributeBlock* format) {
    return insertStoryText(story, position, count, bytes, format);
}

namespace {
// The story of the current item when it is a text box of the current layout and the
// position lies within its text.
StoryRef currentStoryAt(int32_t position) {
    ItemObject* item = currentItem();
    const DocumentRecord* document = currentDocument();
    if (!item || item->kind != kItemTextBox || !document || documentOfItem(item) != document) return {};
    const StoryRef story = storyRefOfTextBox(item);
    const Story* s = storyOf(story);
    // A position equal to the character count is accepted, so text can be added at the end: in a
    // story of 5 characters, 0 to 5 pass and 6 gives an empty reference.
    if (!s || position < 0 || position > s->characterCount()) return {};
    return story;
}
}  // namespace

int32_t apiInsertCurrentStoryBytes(int32_t position, int32_t count, const uint16_t* bytes) {
    ApiCall call;
    const StoryRef story = currentStoryAt(position);
    // No text box, a box of another layout and a position outside the text all arrive as the same
    // empty reference, so they share one error code.
    if (!story) return call.fail(kApiNoObject);
    if (count < 0) return call.fail(kApiOutOfRange);
    // A null pointer is refused even when count is 0.
    if (!bytes) return call.fail(kApiMissingArgument1);
    return insertStoryText(story, position, count, bytes, nullptr);
}

int32_t apiInsertCurrentStoryChar(int32_t position, uint16_t character) {
    ApiCall call;
    const StoryRef story = currentStoryAt(position);
    if (!story) return call.fail(kApiNoObject);
    return insertStoryText(story, position, 1, &character, nullptr);
}
