/*
 * Lets the user make a page item shared, or rename one that is shared already, through a modal
 * dialog whose options come from panes added by hook handlers. runShareDialog opens the dialog
 * inside an undo action; on set-up the dialog raises the share options hook, and the handlers put
 * their panes into its pane area. The panes turn check boxes and radios into a
 * SharedItemDescription and keep the name field and the confirm button in step with the choice. On
 * OK the dialog asks the first pane for that description and hands it to shareItem, or renames the
 * edited item instead. installShareOptionHandlers must have run before the dialog opens, or these
 * panes are missing. Pane and dialog items share numbers, so code that crosses between them has to
 * enter the right pane scope first.
 */
#include "shared/ui/share_dialog.h"

#include <algorithm>
#include <string>

#include "document/item_notification.h"
#include "document/project_object.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/picture_content.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "shared/shared_content_manager.h"
#include "shared/shared_kind_registry.h"
#include "shared/sharing_operations.h"
#include "shared/ui/shared_content_palette_observer.h"
#include "text/composition/line_phase.h"
#include "text/stories/box_stories.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "items/item_accessors.h"

namespace {

// Holds the palette flag of the dialog from its construction until its close event, which sets it
// back to 0. Code elsewhere reads it through shareDialogEditingFlag().
uint8_t gEditingFlag = 0;

// Gives null for a null item as well as for an item without a project, so callers test the result
// before using it.
SharedContentManager* managerOfPageItem(const ItemObject* pageItem) {
    ProjectObject* project = pageItem ? projectOfItem(pageItem) : nullptr;
    return project ? project->projectSharedContent() : nullptr;
}

bool isTextBox(const ItemObject* item) { return item && item->kind == kItemTextBox; }
bool isPictureBox(const ItemObject* item) { return item && item->kind == kItemPictureBox; }
// A text path is a text box whose shape is a line; only the low byte of shapeCode takes part in
// the test. isTextBox() is therefore true for a text path too.
bool isTextPath(const ItemObject* item) { return isTextBox(item) && isLineShape(static_cast<int16_t>(item->shapeCode & 0xFF)); }

// The word of the preference record that remembers the choices for the page item's kind
// of box (0: none), and the interface text of its box check box.
int32_t rememberedWordOf(const ItemObject* item) {
    // Has to come before the text box test: a text path would pass that one as well and share its
    // remembered word.
    if (isTextPath(item)) return kShareRememberTextPath;
    if (isTextBox(item)) return kShareRememberTextBox;
    if (isPictureBox(item)) return kShareRememberPictureBox;
    return 0;
}

// Whether the page item can be shared as a box: not a box of a text chain or with items
// anchored in its text, not in a constrained group, not refused by its property record.
bool mayShareAsBox(ItemObject* item) {
    if (!item || itemRefusesSharing(item)) return false;
    SharedItemDescription d;
    // Anything that is neither a text box nor a picture box is tried as a box without content, and
    // isValidSharedItemDescription has the last word.
    d.kind = isTextBox(item) ? kSharedTextBoxKind : isPictureBox(item) ? kSharedPictureBoxKind : kSharedNoContentBoxKind;
    d.object = ObjectRefOf(item);
    return isValidSharedItemDescription(d);
}

// Runs with the dialog's own items reachable (its confirm button shares number 1 with the
// pane's box check box).
template <class F>
void inDialog(DialogPane* pane, F f) {
    DialogRecord* dialog = pane->dialog();
    // A pane that is not in a dialog skips f altogether, so values that f would set keep what the
    // caller gave them.
    if (!dialog) return;
    DlgPaneScope scope(dialog->main());
    f();
}

void setNameField(const std::string_view name) {
    // Cuts the name to kShareNameLimit chars, then selects the whole field so that typing replaces
    // the proposed name.
    DlgSetItemText(kShareNameItem, std::string(name.substr(0, kShareNameLimit)));
    DlgSelectItemText(kShareNameItem, 0, -1);
}

// A radio of the group 5 and 6 chosen, the other cleared.
void chooseRadio(int16_t radio) {
    DlgSetCheck(kShareObjectRadio, radio == kShareObjectRadio);
    DlgSetCheck(kShareContentRadio, radio == kShareContentRadio);
}

constexpr int16_t kRowHeight = 16;
constexpr int16_t kRowGap = 8;
// Rows start 24 units apart, 16 for the row and 8 for the gap: row 2 runs from 48 to 64.
void placeRow(int16_t item, int16_t row) {
    IntRect r{};
    r.left = 0;
    r.right = 240;
    r.top = static_cast<int16_t>(row * (kRowHeight + kRowGap));
    r.bottom = static_cast<int16_t>(r.top + kRowHeight);
    DlgSetItemRect(item, r);
}
int16_t itemTop(int16_t item) {
    IntRect r{};
    if (!DlgGetItemRect(item, &r)) return 0;
    const int16_t top = r.top;
    return top;
}
// Shifts top and bottom alike, so the height stays the same; a negative dv moves the item up. An
// item without a rectangle is left alone.
void moveItemBy(int16_t item, int16_t dv) {
    IntRect r{};
    if (!DlgGetItemRect(item, &r)) return;
    const int16_t top = r.top, bottom = r.bottom;
    r.top = static_cast<int16_t>(top + dv);
    r.bottom = static_cast<int16_t>(bottom + dv);
    DlgSetItemRect(item, r);
}

}  // namespace

uint8_t shareDialogEditingFlag() { return gEditingFlag; }

// ---- ShareOptionsPane ----

SharedContentManager* ShareOptionsPane::manager() const { return managerOfPageItem(pageItem_); }

// Common event handling for the option panes; what differs between them sits in setControls,
// fillDefaultNames, itemHit, confirmed and describeShareChoice. A return of 1 means the event was
// handled.
int32_t ShareOptionsPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventDefineItems:
        DlgDefineItem(kShareBoxCheck, DlgItemKind::checkBox);
        DlgDefineItem(kShareContentCheck, DlgItemKind::checkBox);
        DlgDefineItem(kShareObjectRadio, DlgItemKind::checkBox);
        DlgDefineItem(kShareContentRadio, DlgItemKind::checkBox);
        chooseRadio(kShareContentRadio);
        placeRow(kShareBoxCheck, 0);
        placeRow(kShareContentCheck, 1);
        placeRow(kShareObjectRadio, 2);
        placeRow(kShareContentRadio, 3);
        return 1;
    case kDlgEventSetUp:
        // The order matters: followChoiceWithName reads the checks that setControls sets and
        // compares the name field with the defaults that fillDefaultNames makes.
        setControls();
        if (!edited_) fillDefaultNames();
        followChoiceWithName();
        return 1;
    case kDlgEventItemHit:
        return itemHit(event.item);
    case kDlgEventOk:
        if (!edited_) confirmed();
        return 1;
    case kShareDescribeCommand:
        // The two commands carry an address in event.value: here of a SharedItemDescription to
        // fill, in the next one of a byte that receives 1 or 0. A value of 0 is answered without
        // writing anything.
        if (event.value) describeShareChoice(*reinterpret_cast<SharedItemDescription*>(event.value));
        return 1;
    case kShareValidCommand:
        if (event.value) *reinterpret_cast<uint8_t*>(event.value) = choiceValid() ? 1 : 0;
        return 1;
    default:
        return 0;
    }
}

// Keeps the proposed name in line with the choice without overwriting one the user typed. If the
// field holds the box default and the box check is cleared while content stays checked, the choice
// goes from 1 to 2 and the content default replaces it; any other text stays.
void ShareOptionsPane::followChoiceWithName() {
    // Read before inDialog switches scope, because inside it number 1 is the confirm button and no
    // longer the box check box.
    const int32_t choice = defaultNameChoice();
    bool any = false;
    inDialog(this, [&] {
        const std::string name = DlgGetItemText(kShareNameItem);
        if (name.empty() || name == boxDefaultName.str() || name == contentDefaultName.str()) {
            if (edited_)
                setNameField(edited_->name.view());
            else if (choice == 1)
                setNameField(boxDefaultName.view());
            else if (choice == 2)
                setNameField(contentDefaultName.view());
        }
        any = choice != 0;
        // Confirming takes both a choice and a name. The same result is kept in any, so that the
        // pane's valid field agrees with the button.
        const bool ok = any && !DlgGetItemText(kShareNameItem).empty();
        DlgSetItemState(kShareConfirmItem, ok ? kItemEnabled : kItemDisabled);
        any = ok;
    });
    if (auto* box = dynamic_cast<BoxOptionsPane*>(this)) box->valid = any ? 1 : 0;
}

// ---- BoxOptionsPane ----

void BoxOptionsPane::setControls() {
    bool boxCheck = true, contentCheck = true;
    int16_t radio = kShareContentRadio;
    int32_t boxState = kItemEnabled, contentState = kItemEnabled, radioState = kItemEnabled;
    if (edited_) {
        SharedItemDescription d;
        edited_->describe(d);
        DlgSetItemText(kShareBoxCheck, InterfaceStringText(isTextPath(pageItem_) ? kShareTextPathText : kShareBoxText));
        // Reverses the mapping of describeShareChoice: content kinds show no box check, and box
        // kinds tell by subkind what is shared with the box.
        switch (d.kind) {
        case kSharedStoryKind:
        case kSharedPictureContentKind:
            boxCheck = false;
            radio = kShareObjectRadio;
            break;
        case kSharedTextBoxKind:
        case kSharedPictureBoxKind:
            // Subkind 1 is a box with content only, 2 a box with the whole content object, and any
            // other value a box without shared content.
            if (d.subkind == 1) {
                radio = kShareContentRadio;
            } else if (d.subkind == 2) {
                radio = kShareObjectRadio;
            } else {
                contentCheck = false;
                radio = kShareObjectRadio;
            }
            break;
        default:
            boxCheck = false;
            radio = kShareContentRadio;
            break;
        }
        boxState = contentState = radioState = kItemDisabled;
    } else {
        const int32_t word = rememberedWordOf(pageItem_);
        if (isTextPath(pageItem_)) DlgSetItemText(kShareBoxCheck, InterfaceStringText(kShareTextPathText));
        // Remembered choices replace the defaults only when the pane was made with kUseRemembered,
        // the kind of box has a word and the preferences exist.
        if ((flags & kUseRemembered) && word && appPreferences()) {
            const uint16_t remembered = preferenceWord(appPreferences(), word);
            boxCheck = (remembered & kRememberBoxShared) != 0;
            contentCheck = (remembered & kRememberContentShared) != 0;
            radio = (remembered & kRememberContentOnly) ? kShareContentRadio : kShareObjectRadio;
        }
        // An item that can't be shared as a box still needs something to share, so content is
        // checked even if the remembered word had it off.
        if (!mayShareAsBox(pageItem_)) {
            boxCheck = false;
            boxState = kItemDisabled;
            contentCheck = true;
        }
        // The radios only say how content is shared, so they can be used only while the content
        // check is on.
        radioState = contentCheck ? kItemEnabled : kItemDisabled;
    }
    // Hiding comes after the enabled and disabled states so that it overrides them. A hidden box
    // check may still be set, which is why defaultNameChoice and describeShareChoice test for
    // hidden before they trust the check.
    if (!(flags & kOfferBox)) boxState = kItemHidden;
    if (!(flags & kOfferContent)) contentState = radioState = kItemHidden;
    flags = static_cast<uint8_t>(flags & ~kControlsPending);
    DlgSetItemState(kShareBoxCheck, boxState);
    DlgSetItemState(kShareContentCheck, contentState);
    DlgSetItemState(kShareObjectRadio, radioState);
    DlgSetItemState(kShareContentRadio, radioState);
    DlgSetCheck(kShareBoxCheck, boxCheck);
    DlgSetCheck(kShareContentCheck, contentCheck);
    chooseRadio(radio);
}

// Makes one default for the box and one for its content; an item that is not a text box gets the
// picture names. Without a manager both names stay as they were.
void BoxOptionsPane::fillDefaultNames() {
    SharedContentManager* m = manager();
    if (!m) return;
    String name;
    m->makeKindName(isTextBox(pageItem_) ? kSharedTextBoxKind : kSharedPictureBoxKind, name);
    boxDefaultName.assign(name.view());
    m->makeKindName(isTextBox(pageItem_) ? kSharedTextKind : kSharedPictureKind, name);
    contentDefaultName.assign(name.view());
}

// Returns 1 for the box name, 2 for the content name and 0 when nothing is chosen. The box wins
// when both are checked.
int32_t BoxOptionsPane::defaultNameChoice() const {
    if (DlgGetItemState(kShareBoxCheck) != kItemHidden && DlgGetCheck(kShareBoxCheck)) return 1;
    return DlgGetCheck(kShareContentCheck) ? 2 : 0;
}

int32_t BoxOptionsPane::itemHit(int16_t item) {
    switch (item) {
    case kShareContentCheck: {
        const int32_t state = DlgGetCheck(kShareContentCheck) ? kItemEnabled : kItemDisabled;
        DlgSetItemState(kShareObjectRadio, state);
        DlgSetItemState(kShareContentRadio, state);
        followChoiceWithName();
        return 1;
    }
    case kShareBoxCheck:
        followChoiceWithName();
        return 1;
    case kShareObjectRadio:
    case kShareContentRadio:
        // The name is not touched here, because both radios belong to the content choice and lead
        // to the same default name.
        chooseRadio(item);
        return 1;
    default:
        return 0;
    }
}

// Turns the controls into what shareItem receives. For a text box with both checks on, the content
// radio gives kSharedTextBoxKind with subkind 1 and the object radio subkind 2. With the box check
// off, the same radios give kSharedTextKind or kSharedStoryKind, and the object is the story
// instead of the box. An edit or an empty choice leaves a fresh description, which the dialog
// validates before sharing.
void BoxOptionsPane::describeShareChoice(SharedItemDescription& out) {
    out = SharedItemDescription{};
    if (edited_) return;
    const bool box = DlgGetItemState(kShareBoxCheck) != kItemHidden && DlgGetCheck(kShareBoxCheck);
    const bool content = DlgGetCheck(kShareContentCheck);
    const bool contentOnly = content && DlgGetCheck(kShareContentRadio);
    if (box) {
        out.kind = isTextBox(pageItem_) ? kSharedTextBoxKind : isPictureBox(pageItem_) ? kSharedPictureBoxKind : kSharedNoKind;
        out.object = out.kind == kSharedNoKind ? 0 : ObjectRefOf(pageItem_);
        out.subkind = !content ? 0 : contentOnly ? 1 : 2;
    } else if (content && isTextBox(pageItem_)) {
        out.kind = contentOnly ? kSharedTextKind : kSharedStoryKind;
        out.object = storyRefOfTextBox(pageItem_).ref();
    } else if (content && isPictureBox(pageItem_)) {
        // A picture box may have no picture content; the description then names no kind and object
        // 0.
        PictureContent* picture = pictureContentOf(pageItem_);
        out.kind = picture ? (contentOnly ? kSharedPictureKind : kSharedPictureContentKind) : kSharedNoKind;
        out.object = picture ? ObjectRefOf(picture) : 0;
    }
}

void BoxOptionsPane::confirmed() { saveRememberedChoices(); }

// Reached through confirmed() when a new share is accepted; an edit, a missing item or an item
// without a remembered word writes nothing.
void BoxOptionsPane::saveRememberedChoices() {
    const int32_t word = rememberedWordOf(pageItem_);
    if (edited_ || !pageItem_ || !word || !appPreferences()) return;
    // Starts from the stored word and changes just the three bits below, so its other bits
    // survive.
    uint16_t value = preferenceWord(appPreferences(), word);
    auto put = [&value](uint16_t bit, bool on) { value = static_cast<uint16_t>(on ? value | bit : value & ~bit); };
    put(kRememberBoxShared, DlgGetCheck(kShareBoxCheck));
    put(kRememberContentShared, DlgGetCheck(kShareContentCheck));
    put(kRememberContentOnly, DlgGetCheck(kShareContentRadio));
    setPreferenceWord(appPreferences(), word, value);
}

// Closes the gap that a hidden box check leaves and returns the height gained. With the box row at
// 0 and the content row at 24, step is 24 and the rows move to 0, 24 and 48. A second call finds
// step 0 and moves nothing further.
int16_t BoxOptionsPane::layOut() {
    if (DlgGetItemState(kShareBoxCheck) != kItemHidden) return extraHeight;
    const int16_t step = static_cast<int16_t>(itemTop(kShareContentCheck) - itemTop(kShareBoxCheck));
    extraHeight = static_cast<int16_t>(extraHeight + step);
    for (int16_t item : {kShareContentCheck, kShareObjectRadio, kShareContentRadio}) moveItemBy(item, static_cast<int16_t>(-step));
    return extraHeight;
}

// ---- NoContentBoxPane ----

void NoContentBoxPane::setControls() {
    DlgSetItemText(kShareBoxCheck, InterfaceStringText(kShareNoContentBoxText));
    DlgSetCheck(kShareBoxCheck, true);
    DlgSetItemState(kShareBoxCheck, kItemDisabled);
    for (int16_t item : {kShareContentCheck, kShareObjectRadio, kShareContentRadio}) DlgSetItemState(item, kItemHidden);
}

void NoContentBoxPane::fillDefaultNames() {
    SharedContentManager* m = manager();
    if (!m) return;
    String name;
    m->makeKindName(pageItem_ && pageItem_->kind == kItemPlain ? kSharedNoContentBoxKind : kSharedNoKind, name);
    boxDefaultName.assign(name.view());
}

void NoContentBoxPane::describeShareChoice(SharedItemDescription& out) {
    out = SharedItemDescription{};
    // Only a plain item of a new share is described; otherwise the caller gets the fresh
    // description.
    if (edited_ || !pageItem_ || pageItem_->kind != kItemPlain) return;
    out.kind = kSharedNoContentBoxKind;
    out.object = ObjectRefOf(pageItem_);
}

// ---- hook 750 ----

SharedItemDescription shareOptionsDescription(ItemObject* pageItem, SharedContentItem* edited) {
    SharedItemDescription d;
    if (edited) {
        edited->describe(d);
        return d;
    }
    if (!pageItem) return d;
    switch (pageItem->kind) {
    case kItemPlain: d.kind = kSharedNoContentBoxKind; break;
    case kItemTextBox: d.kind = kSharedTextBoxKind; break;
    case kItemPictureBox: d.kind = kSharedPictureBoxKind; break;
    default: return d;
    }
    d.object = ObjectRefOf(pageItem);
    return d;
}

// Asks the handlers for panes, takes over the title and name they left in the block, then fits the
// area to the panes. It expects the dialog's own items to be in scope, since it sets the name
// field and moves the two items below the area.
int32_t raiseShareOptions(const SharedItemDescription& description, SharedContentItem* edited, int16_t paneArea,
                          int16_t below1, int16_t below2, int32_t mode, uint8_t paletteFlag) {
    if (countHookHandlers(kHookShareOptions) == 0) return 0;
    IntRect bounds{};
    DlgGetItemRect(paneArea, &bounds);
    // Noted before the handlers run, because the change in height further down is measured from
    // the area as it was then.
    const int16_t areaTop = bounds.top, areaBottom = bounds.bottom;
    // The block carries references, not pointers. These two objects stay in scope until after the
    // send, so the handlers can resolve them while they run.
    const LentObjectRef boundsRef(&bounds);
    const LentObjectRef editedRef(edited);
    ShareOptionsBlock block{};
    block.paneArea = paneArea;
    block.description = description;
    block.bounds = boundsRef.ref();
    block.mode = mode;
    block.editedItem = editedRef.ref();
    block.paletteFlag = paletteFlag;
    SharedKindRegistry& registry = sharedKindRegistry();
    // A valid description of a kind registered by a module goes to the owner of that kind alone;
    // everything else is offered to all handlers.
    int32_t result = 0;
    if (isValidSharedItemDescription(description) && registry.isRegisteredModuleKind(description.kind))
        result = moduleSend(registry.kindOwner(description.kind), kHookShareOptions, &block, 0, 0);
    else
        result = callHookHandlers(kHookAllModules, kHookShareOptions, &block, 0, nullptr);
    const std::string_view title = StringRefText(block.title);
    if (!title.empty() && DlgGetCurrentRecord()) DlgGetCurrentRecord()->title = std::string(title);
    // A name supplied by a handler takes precedence over the edited item's present name.
    const std::string_view name = StringRefText(block.name);
    if (!name.empty())
        setNameField(name);
    else if (edited)
        setNameField(edited->name.view());
    // Every pane in sight once, then the area fits its panes and the items below follow.
    int16_t freed = 0;
    const int32_t count = DlgGetPaneCount(paneArea);
    for (int32_t i = 0; i < count; ++i) DlgSetPane(paneArea, i);
    for (int32_t i = 0; i < count; ++i)
        if (auto* pane = dynamic_cast<ShareOptionsPane*>(DlgGetPaneAt(paneArea, i))) {
            // layOut works with pane item numbers, which would reach the dialog's own items
            // without this scope.
            DlgPaneScope scope(pane);
            freed = std::max(freed, pane->layOut());
        }
    if (count > 0) {
        // If the panes freed 24 and the area had the full kPaneHeight, change is -24 and both
        // items below move up by 24.
        const int16_t height = static_cast<int16_t>(ShareOptionsPane::kPaneHeight - freed);
        const int16_t change = static_cast<int16_t>(height - (areaBottom - areaTop));
        IntRect r{};
        DlgGetItemRect(paneArea, &r);
        r.bottom = static_cast<int16_t>(areaTop + height);
        DlgSetItemRect(paneArea, r);
        moveItemBy(below1, change);
        moveItemBy(below2, change);
    }
    return result;
}

namespace {

const ShareOptionsBlock* blockOf(void* block) { return static_cast<const ShareOptionsBlock*>(block); }

void addPane(const ShareOptionsBlock& b, ShareOptionsPane* pane) {
    const auto area = static_cast<int16_t>(b.paneArea);
    if (DlgAddPane(area, pane) != 0) return;
    // Goes back to the first pane after each addition, so the one in front does not depend on how
    // many handlers added panes.
    DlgSetPane(area, 0);
}

// Adds its pane only for a plain item. It returns 0 whether or not a pane was added, so success
// shows in the pane count and not in the result.
int32_t addNoContentBoxPane(void* block) {
    if (!block) return 0;
    const ShareOptionsBlock& b = *blockOf(block);
    const int32_t kind = b.description.kind;
    if (b.paletteFlag && kind != kSharedNoContentBoxKind) return 0;
    // Content kinds refer to a story or a picture, not to a page item, so the reference is cast to
    // ItemObject only for the built-in kinds above them.
    auto* item = kind >= kSharedNoKind && kind <= kSharedLastBuiltInKind && kind > kSharedPictureContentKind
                     ? static_cast<ItemObject*>(ObjectFromRef(b.description.object))
                     : nullptr;
    if (!item || item->kind != kItemPlain) return 0;
    addPane(b, new NoContentBoxPane(item, b.paletteFlag, static_cast<SharedContentItem*>(ObjectFromRef(b.editedItem))));
    return 0;
}

// Mode 0 is a new share and needs a real text or picture box. In the other mode, which the dialog
// uses for edits, content kinds are welcome too.
int32_t addBoxOptionsPane(void* block) {
    if (!block) return 0;
    const ShareOptionsBlock& b = *blockOf(block);
    const int32_t kind = b.description.kind;
    ItemObject* item = nullptr;
    if (b.mode == 0) {
        if (kind < kSharedTextBoxKind || kind > kSharedPictureBoxKind) return 0;
        item = static_cast<ItemObject*>(ObjectFromRef(b.description.object));
        if (!isTextBox(item) && !isPictureBox(item)) return 0;
    } else {
        if (kind < 0 || kind > kSharedPictureBoxKind) return 0;
        // For a content kind item stays null; the helpers accept that, and rememberedWordOf then
        // gives 0.
        if (kind >= kSharedTextBoxKind) item = static_cast<ItemObject*>(ObjectFromRef(b.description.object));
    }
    const uint8_t variant = b.paletteFlag ? 7 : kind < kSharedTextBoxKind ? 18 : 23;
    uint8_t flags = BoxOptionsPane::kOfferBox | BoxOptionsPane::kOfferContent | BoxOptionsPane::kControlsPending;
    // A remembered word always holds a check (nothing can be confirmed without one): a
    // word of 0 was never saved, and the pane starts with both checks.
    const int32_t word = rememberedWordOf(item);
    if (b.mode == 0 && word && appPreferences() && preferenceWord(appPreferences(), word) != 0)
        flags |= BoxOptionsPane::kUseRemembered;
    addPane(b, new BoxOptionsPane(item, 0, static_cast<SharedContentItem*>(ObjectFromRef(b.editedItem)), variant, flags,
                                  b.paletteFlag));
    return 0;
}

constexpr int16_t kHandlerMode = 1;
constexpr int16_t kHandlerPriority = 900;
// One handle for each registered handler; 0 means nothing is registered in that slot.
uint16_t gHandles[2] = {};
uint32_t gHandlesGeneration = 0;  // of the bus that gave the handles

}  // namespace

void installShareOptionHandlers() {
    // Takes back earlier registrations first, so that installing twice does not add each pane
    // twice.
    removeShareOptionHandlers();
    if (!hookBusUp()) return;
    registerHookHandler(kHookShareOptions, &addBoxOptionsPane, kHandlerMode, kHandlerPriority, &gHandles[0]);
    registerHookHandler(kHookShareOptions, &addNoContentBoxPane, kHandlerMode, kHandlerPriority, &gHandles[1]);
    gHandlesGeneration = hookBusGeneration();
}

void removeShareOptionHandlers() {
    // A handle of an earlier bus names nothing now (or another's handler): only the
    // bus that gave it takes it back.
    const bool sameBus = hookBusUp() && hookBusGeneration() == gHandlesGeneration;
    for (uint16_t& handle : gHandles) {
        if (handle && sameBus) unregisterHookHandler(kHookShareOptions, handle);
        // Cleared even when nothing was unregistered, so a stale handle can't be given back to a
        // later bus.
        handle = 0;
    }
}

// ---- the dialog ----

ShareDialog::ShareDialog(ItemObject* pageItem, int32_t value, SharedContentPaletteObserver* observer,
                         SharedContentItem* edited, uint8_t paletteFlag)
    : DialogPane(kShareDialogId), pageItem_(pageItem), value_(value), editManager_(observer ? observer->manager() : nullptr),
      edited_(edited),
      paletteFlag_(paletteFlag) {
    gEditingFlag = paletteFlag;
}

// An edit uses the manager of the palette observer if there is one, as the item to rename belongs
// to that list; a new share uses the project of the page item.
SharedContentManager* ShareDialog::manager() const {
    if (edited_ && editManager_) return editManager_;
    return managerOfPageItem(pageItem_);
}

bool ShareDialog::nameAccepted() {
    const std::string name = DlgGetItemText(kShareNameItem);
    // An unchanged name passes without a lookup, so an edit can be confirmed as it stands.
    if (edited_ && name == edited_->name.str()) return true;
    SharedContentItem* other = nullptr;
    SharedContentManager* m = manager();
    if (name.empty()) {
        // Both refusals show a message and then select the name again, ready to be typed over. A
        // name found on the edited item itself does not count as taken.
        ShowErrorMessage(kShareNameEmptyMessage);
    } else if (m && m->findByName(String(name), &other) && other != edited_) {
        // The alert receives the address of the text, so name has to live until ShowErrorMessage
        // has returned.
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        ShowErrorMessage(kShareNameTakenMessage);
    } else {
        return true;
    }
    DlgSelectItemText(kShareNameItem, 0, -1);
    return false;
}

int32_t ShareDialog::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event, {}, true);
    case kDlgEventDefineItems: {
        DlgDefineItem(kShareConfirmItem, DlgItemKind::button);
        DlgDefineItem(kShareCancelItem, DlgItemKind::button);
        DlgDefineItem(kShareLabelItem, DlgItemKind::label);
        DlgDefineItem(kShareNameItem, DlgItemKind::text);
        DlgSetTextLimit(kShareNameItem, static_cast<int16_t>(kShareNameLimit));
        DlgDefineItem(kSharePaneArea, DlgItemKind::paneArea);
        IntRect area{};
        area.left = 0;
        area.right = 240;
        area.top = 40;
        area.bottom = static_cast<int16_t>(40 + ShareOptionsPane::kPaneHeight);
        DlgSetItemRect(kSharePaneArea, area);
        // Places cancel from 80 to 150 and confirm from 160 to 230, 12 below the area;
        // raiseShareOptions moves both once the real pane height is known.
        for (int16_t item : {kShareConfirmItem, kShareCancelItem}) {
            IntRect r{};
            r.left = item == kShareConfirmItem ? 160 : 80;
            r.right = static_cast<int16_t>(r.left + 70);
            r.top = static_cast<int16_t>(area.bottom + 12);
            r.bottom = static_cast<int16_t>(r.top + 20);
            DlgSetItemRect(item, r);
        }
        return 1;
    }
    case kDlgEventBeforeSetUp:
        return 1;
    case kDlgEventSetUp: {
        const SharedItemDescription d = shareOptionsDescription(pageItem_, edited_);
        raiseShareOptions(d, edited_, kSharePaneArea, kShareConfirmItem, kShareCancelItem, edited_ ? 1 : 0, paletteFlag_);
        // With no pane there is nothing to describe, so the dialog can't be confirmed.
        if (DlgGetPaneCount(kSharePaneArea) == 0) DlgSetItemState(kShareConfirmItem, kItemDisabled);
        return 1;
    }
    case kDlgEventItemHit:
        if (event.item == kShareNameItem) {
            // Editing needs only a name. A new share also needs a valid choice in the first pane,
            // and counts as invalid while there is none.
            uint8_t valid = edited_ ? 1 : 0;
            if (!edited_ && DlgGetPaneCount(kSharePaneArea) > 0)
                if (auto* first = dynamic_cast<ShareOptionsPane*>(DlgGetPaneAt(kSharePaneArea, 0))) valid = first->choiceValid();
            const bool ok = !DlgGetItemText(kShareNameItem).empty() && valid;
            DlgSetItemState(kShareConfirmItem, ok ? kItemEnabled : kItemDisabled);
            return 1;
        }
        return 0;
    case kDlgEventCheckOk:
        if (!nameAccepted()) event.result = kDlgRefuse;
        return 1;
    case kDlgEventOk: {
        const String name(DlgGetItemText(kShareNameItem));
        if (edited_) {
            // Renames only when the text differs and an observer supplied a manager; otherwise an
            // edit ends without changes.
            if (name.str() != edited_->name.str() && editManager_) editManager_->rename(edited_, name);
            return 1;
        }
        auto* first = DlgGetPaneCount(kSharePaneArea) > 0 ? dynamic_cast<ShareOptionsPane*>(DlgGetPaneAt(kSharePaneArea, 0))
                                                           : nullptr;
        if (!first) return 1;
        SharedItemDescription d;
        {
            // The pane reads its checks by item number, so it must be in scope: in the dialog's
            // scope its box check number would hit the confirm button.
            DlgPaneScope scope(first);
            first->describeShareChoice(d);
        }
        if (!isValidSharedItemDescription(d)) return 1;
        // A share that cannot be made (a box kind, a locked project) is told, not dropped;
        // a module that refused has answered the user itself.
        if (const int32_t code = shareItem(managerOfPageItem(pageItem_), d, &name, true, nullptr)) {
            ShowErrorMessage(code);
            return 1;
        }
        // shareItem redraws the page item of a box share itself.
        if (d.kind < kSharedTextBoxKind || d.kind > kSharedNoContentBoxKind) notifySharedPageItemChanged(pageItem_);
        return 1;
    }
    case kDlgEventClose:
        gEditingFlag = 0;
        return 1;
    default:
        return 0;
    }
}

int32_t runShareDialog(ItemObject* pageItem, int32_t mode, SharedContentPaletteObserver* observer,
                       SharedContentItem* edited, uint8_t paletteFlag) {
    // The action closes however the run ends; a cancelled run leaves no step.
    UndoActionScope action(edited ? kShareEditUndoKind : kShareUndoKind);
    int32_t result = 0;
    ShareDialog dialog(pageItem, mode, observer, edited, paletteFlag);
    DlgRunModal2(&dialog, &result);
    action.discard = result == 1;
    // The return value is 0 for every run, so a caller can't tell from it whether anything was
    // shared.
    return 0;
}
