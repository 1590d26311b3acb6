/*
 * Runs the Colours palette: it shows the colour, shades and blend of the current item and turns
 * the user's edits into requests to the selected items. Events enter at coloursPaletteEvent;
 * updateColoursPalette computes a fresh state from the document, compares it with the state
 * attached to the palette, writes what differs to the window and attaches the result. Edits go the
 * other way, through applyValue and sendRequest, inside an undo action, and end in another update.
 * A press in the list is merely remembered at first: idle polls may turn it into a drag, and
 * otherwise the end of the press applies the colour or opens the Colours dialog.
 */
#include "colour/ui/colours_palette.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/ui/colour_dialog_routines.h"
#include "colour/ui/colour_drag_tracker.h"
#include "colour/ui/colour_edit_dialog.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_objects.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_replacement.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_usage_of_documents.h"
#include "colour/ui/colours_dialog.h"
#include "colour/item_colour_marks.h"
#include "colour/item_colour_commands.h"
#include "colour/item_colour_targets.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "colour/standard_colours.h"
#include "colour/working_colour_tables.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "fonts/text_commands.h"
#include "items/document_switch.h"
#include "items/current_item.h"
#include "items/item_accessors.h"
#include "items/item_attributes.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "items/picture_content.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/listener_registry.h"
#include "resources/resource_list.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/resources.h"
#include "undo/box_contents.h"
#include "undo/colour_undo_records.h"
#include "undo/undo_stack.h"

namespace {

// The interface refresh the palette asks for after a change.
constexpr int32_t kRefreshColours = 2;
// The request kinds of one value (the item colour commands).
enum : int32_t {
    kRequestColour = kColourCommandColour,
    kRequestShade = kColourCommandShade,
    kRequestBlendStyle = kColourCommandBlendStyle,
    kRequestAngle = kColourCommandBlendAngle,
    kRequestSecondShade = kColourCommandSecondShade,
};
// The usage mark that add-on modules claim for the deletion's questions.
constexpr uint16_t kUsedByModules = 0x80;
constexpr int16_t kDeletionTexts = 507;
enum : int16_t { kAskColourInPicture = 72, kAskInkInUse = 68, kAskUnreadableNames = 73 };
constexpr int32_t kAskBoxKind = 513, kAskBoxIcon = 48;
// The texts of the context menu (strings 197).
constexpr int16_t kMenuTexts = 197;
enum : int16_t { kMenuTextNew = 1, kMenuTextEdit = 2, kMenuTextDuplicate = 3, kMenuTextDelete = 4,
                 kMenuTextMakeSpot = 5, kMenuTextMakeProcess = 6 };
// The first name bytes that the signature mixes.
constexpr int32_t kSignatureNameBytes = 64;
// What a picture's kind setting says: kinds 1 and 2 keep a background of their own.
constexpr uint8_t kPictureKindFirstBackground = 1, kPictureKindLastBackground = 2;

// Set when the palette handles its before-set-up event and cleared when it handles its close
// event; a null pointer means that no palette is open.
ColoursPalette* openPalette = nullptr;
// Built on demand by colourDialogState. It keeps the saved window rectangle, the move counter of a
// press and the item states that an update collects.
std::unique_ptr<ColourDialogState> dialogObject;
Handle blendTable = nullptr;
ColoursPaletteCommands paletteCommands;

// The commands in force: one left unset is the colour dialogs' own.
ColoursPaletteCommands commandsInForce() {
    // Works on a copy, so the defaults filled in here do not end up in the installed set and a
    // command left unset stays recognisable as such.
    ColoursPaletteCommands c = paletteCommands;
    if (!c.newColour) c.newColour = [] { newColourCommand(); };
    if (!c.editColour) c.editColour = [](int16_t id) { editColourCommand(id); };
    if (!c.duplicateColour) c.duplicateColour = [](int16_t id) { duplicateColourCommand(id); };
    if (!c.openColoursDialog)
        c.openColoursDialog = [](int32_t position) {
            setColoursDialogFirstRow(position);
            runColoursDialog();
            return true;
        };
    return c;
}

// The leaves of an item: a group's members depth first, else the item.
std::vector<ItemObject*> leavesOf(ItemObject* item) {
    // The leaves are gathered into a vector before the caller touches them, which also lets
    // sendRequest look ahead to the next member.
    std::vector<ItemObject*> out;
    for (ItemObject* at = firstGroupMemberOrSelf(item); at; at = nextGroupMember(at, item)) out.push_back(at);
    return out;
}

// Such a setting takes two bits, one for on and one for mixed, and counts as on when the first is
// set and the second clear. With on 0x100000 and mixed 0x80000, the word 0x100000 gives true,
// while 0x180000 and 0x80000 give false.
bool pairOn(uint32_t word, uint32_t on, uint32_t mixed) { return (word & on) && !(word & mixed); }

struct TargetLocks {
    bool background = false, frame = false, text = false;
};
TargetLocks locksOf(const ItemObject* item) {
    // No item, or an item without a property record, counts as unlocked. The text lock is looked
    // up for text boxes alone, in a record of their own.
    TargetLocks locks;
    if (!item) return locks;
    if (const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(item))) {
        const uint32_t word = r->firstWord;
        locks.background = pairOn(word, 0x100000, 0x80000);
        locks.frame = pairOn(word & 0xFFFF, 0x80, 0x100);
    }
    if (item->kind == kItemTextBox)
        if (const TextBoxPropertyRecord* t = textBoxPropertyRecord(textBoxPropertyIndex(item)))
            locks.text = pairOn(t->words[0], 4, 8);
    return locks;
}

// Whether an item is a line: a constrained member asks the modules first.
bool isLineItem(ItemObject* item) {
    // The handlers are counted first, so no block is built when nobody listens. A module's word
    // counts only if it set answered; otherwise the item's shape decides, as for an ordinary item.
    if (isMemberOfConstrainedGroup(item) && countHookHandlers(kHookConstrainedMemberKind) > 0) {
        ConstrainedMemberKindBlock block{};
        block.item = ObjectRefOf(item);
        callHookHandlers(kHookAllModules, kHookConstrainedMemberKind, &block, 0, nullptr);
        if (block.answered) return block.isLine != 0;
    }
    return hasLineShape(item);
}

// The kind setting of a picture box's content.
uint8_t pictureKind(ItemObject* box) {
    // Full picture content is asked before the plain kind; a box with neither answers 0, which is
    // outside the range that has a background of its own.
    if (PictureContent* c = pictureContentOf(box)) return c->byteSetting;
    if (PlainPictureContent* c = plainContentOf(box)) return c->kindSetting;
    return 0;
}
bool pictureHasOwnBackground(ItemObject* box) {
    const uint8_t kind = pictureKind(box);
    return kind >= kPictureKindFirstBackground && kind <= kPictureKindLastBackground;
}

bool hasContents(ItemObject* item) {
    if (item->kind == kItemTextBox) return true;
    return item->kind == kItemPictureBox && pictureContentAccepts(item);
}

int16_t selectionKindOf(ItemObject* item) {
    // The order of the tests decides. A constrained group is recognised before an ordinary one,
    // and a line before a picture, so a picture box with a line's shape counts as a line.
    if (!currentDocument()) return kPaletteNoDocument;
    if (!item) return kPaletteNoItem;
    if (isConstrainedGroup(item)) return kPaletteConstrainedGroup;
    if (item->kind == kItemGroup) {
        const std::vector<ItemObject*> members = leavesOf(item);
        const auto framed = std::count_if(members.begin(), members.end(), [](ItemObject* m) { return !isLineItem(m); });
        // A group of three with one line has two framed members and is mixed; with no lines it is
        // framed and with three lines frameless. A group without members counts as framed, which
        // flagsOf relies on when it offers the frame for one.
        if (members.empty() || framed == int(members.size())) return kPaletteFramedGroup;
        return framed == 0 ? kPaletteFramelessGroup : kPaletteMixedGroup;
    }
    if (isLineItem(item)) return kPaletteLine;
    if (item->kind == kItemPictureBox && pictureContentAccepts(item)) return kPalettePicture;
    return kPaletteBox;
}

bool textSelectionNotEmpty(ItemObject* item) {
    // The story lookup is an installed function that may be unset, in which case there is no
    // selection. A mere insertion point, with start and end equal, does not count either.
    if (!item || item->kind != kItemTextBox || !textCommandSettings().storyOfTextBox) return false;
    const CommandStory* story = textCommandSettings().storyOfTextBox(item);
    return story && story->selectionEnd() > story->selectionStart();
}

int32_t enabledIf(bool on) { return on ? kItemEnabled : kItemDisabled; }
int32_t shownIf(bool on, bool enabled = true) { return on ? enabledIf(enabled) : kItemHidden; }

// Shades show as percentages: 0x10000 is 100.
Fixed percentOfShade(Fixed shade) { return shade * 100; }
// The inverse of percentOfShade, with half the divisor added to round to the nearest unit. For 50
// percent, (3276800 + 50) / 100 gives 32768, half of 0x10000. The 64-bit sum cannot overflow.
Fixed shadeOfPercent(Fixed percent) { return Fixed((int64_t(percent) + 50) / 100); }

// The value of a shade combo, kTargetValueMixed when it holds none.
Fixed shadeField(int16_t item) {
    Fixed percent = 0;
    // Any result but 0 means that the field holds no usable number. The callers take the mixed
    // value as the sign to restore the field instead of applying it.
    if (DlgGetItemFixed(item, &percent) != 0) return kTargetValueMixed;
    return shadeOfPercent(percent);
}

// A mixed shade and a missing one both show as an empty field, which shadeField then reads back as
// mixed.
void writeShadeField(int16_t item, Fixed shade) {
    if (shade == kTargetValueMixed || shade == kTargetValueNoValue) DlgSetItemText(item, "");
    else DlgSetItemFixed(item, percentOfShade(shade));
}

void writeAngleField(Fixed angle) {
    if (angle == kTargetValueMixed) DlgSetItemText(kPaletteBlendAngleItem, "");
    else DlgSetItemFixed(kPaletteBlendAngleItem, angle);
}

// The None row of the list follows the flag.
void followNoneRow(uint32_t flags) {
    // The row is looked for at row 0 and nowhere else. When row and flag already agree nothing
    // happens, so the call can be repeated at every update.
    const bool hasRow = DlgListRowCount(kPaletteColourListItem) > 0 &&
                        listRowColourId(kPaletteColourListItem, 0) == kColourRowNone;
    if ((flags & kPaletteNoneRowFlag) && !hasRow) {
        const std::string text = interfaceString(kTextNoneRow);
        setColourListRow(kPaletteColourListItem, -2, nullptr, kColourRowNone, 0, text.c_str());
    } else if (!(flags & kPaletteNoneRowFlag) && hasRow) {
        DlgListDeleteRow(kPaletteColourListItem, 0);
    }
}

// The id and name of each registered blend style.
struct BlendStyle {
    int16_t id;
    std::string name;
};
std::vector<BlendStyle> blendStyles() {
    std::vector<BlendStyle> out;
    if (!blendTable || !HandleIsValid(blendTable)) return out;
    // The table is a run of entries of equal size; the division drops an incomplete entry at the
    // end.
    const int32_t count = HandleSize(blendTable) / kPaletteEntryBytes;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = *blendTable + i * kPaletteEntryBytes;
        int16_t id = 0;
        // The id is copied out bytewise because the entry need not be aligned for a 16-bit read.
        memcpy(&id, entry, sizeof id);
        // One byte longer than the name field and zeroed, so a name that fills the whole field
        // still ends in a zero.
        char name[kBlendNameBytes + 1] = {};
        memcpy(name, entry + kBlendNameOffset, kBlendNameBytes);
        out.push_back({id, name});
    }
    return out;
}

// Row 0 stands for no blend, and row n for the style whose id is blendStyleCodes[n - 1]. Popup and
// codes have to be rebuilt together, since state.blendStyle holds the row and not the id.
void fillBlendStylePopup(ColoursPaletteState& state) {
    DlgListClear(kPaletteBlendStyleItem);
    state.blendStyleCodes.clear();
    int32_t row = 0;
    DlgListAddRow(kPaletteBlendStyleItem, kDlgRowEnd, &row);
    DlgListSetRowText(kPaletteBlendStyleItem, row, interfaceString(kTextNoBlend));
    for (const BlendStyle& style : blendStyles()) {
        DlgListAddRow(kPaletteBlendStyleItem, kDlgRowEnd, &row);
        DlgListSetRowText(kPaletteBlendStyleItem, row, style.name);
        state.blendStyleCodes.push_back(style.id);
    }
}

void followExtraBlendRow(const ColoursPaletteState& state) {
    const int32_t rows = DlgListRowCount(kPaletteBlendStyleItem);
    // With 7 styles the popup has 8 regular rows, 0 to 7. A blend style of 8 makes blendFlagsOf
    // set the extra-row flag, and the ninth row added here is the one it selects.
    const auto regular = int32_t(state.blendStyleCodes.size() + 1);
    if ((state.flags & kPaletteBlendExtraRow) && rows == regular) {
        int32_t row = 0;
        DlgListAddRow(kPaletteBlendStyleItem, kDlgRowEnd, &row);
        DlgListSetRowText(kPaletteBlendStyleItem, row, interfaceString(kTextBlendExtraRow));
    } else if (!(state.flags & kPaletteBlendExtraRow) && rows > regular) {
        DlgListDeleteRow(kPaletteBlendStyleItem, rows - 1);
    }
}

// The target chosen afresh (the state was reset).
int32_t resetTarget(const ColoursPaletteState& attached, int16_t kind, ItemObject* item, const TargetLocks& locks) {
    // Picks a target when the earlier choice no longer means anything. Without an item the old
    // target stays unless everything is redrawn. A text box starts at its contents only under the
    // content tool and with unlocked text, and a picture also stays at its contents if that was
    // the target before.
    const bool contentTool = pendingTool == kContentTool;
    switch (kind) {
    case kPaletteNoDocument:
    case kPaletteNoItem: return (attached.flags & kPaletteRedrawAll) ? kPaletteTargetBackground : attached.target;
    case kPaletteLine:
    case kPaletteBox:
        if (kind == kPaletteLine) return kPaletteTargetFrame;
        return contentTool && item->kind == kItemTextBox && !locks.text ? kPaletteTargetContents
                                                                       : kPaletteTargetBackground;
    case kPaletteFramedGroup: return kPaletteTargetFrame;
    case kPalettePicture:
        return contentTool || attached.target == kPaletteTargetContents ? kPaletteTargetContents
                                                                        : kPaletteTargetBackground;
    default: return kPaletteTargetBackground;
    }
}

// The blend's flags: only the background has a blend.
constexpr uint32_t kPaletteBlendFlags = kPaletteBlendStyleInUse | kPaletteBlendStyleEnabled | kPaletteAngleApplies |
                                        kPaletteSecondShadeApplies | kPaletteBlendExtraRow;
uint32_t blendFlagsOf(const ColoursPaletteState& s) {
    // Row 0 is no blend, so angle and second shade apply from row 1 on; a row beyond the known
    // styles, such as 8 with 7 styles, also calls for the extra row.
    if (s.target != kPaletteTargetBackground) return 0;
    uint32_t f = kPaletteBlendStyleInUse | kPaletteBlendStyleEnabled;
    if (s.blendStyle != 0) f |= kPaletteAngleApplies | kPaletteSecondShadeApplies;
    if (s.blendStyle > int32_t(s.blendStyleCodes.size())) f |= kPaletteBlendExtraRow;
    return f;
}

// The flags a kind of selection sets for the state's target and values.
uint32_t flagsOf(const ColoursPaletteState& s, ItemObject* item, int16_t kind, int32_t& contentsIcon) {
    // Builds the flags from nothing, so a flag that has to survive an update must be carried over
    // by the caller. The contents icon is set on every path, even where the contents are not on
    // offer.
    uint32_t f = kPaletteAllColours;
    contentsIcon = kIconPictureContents;
    if (kind <= kPaletteNoItem) return f;
    f |= kPaletteListApplies;
    // The colour None has no shade.
    if (s.colourId != kTargetColourNone) f |= kPaletteShadeApplies;
    if (kind == kPaletteLine) {
        if (item->kind == kItemTextBox) contentsIcon = kIconTextContents;
        // A line offers its frame alone, so this return skips the background, contents and blend
        // flags below.
        return f | kPaletteFrameAvailable | kPaletteLineFrameIcon;
    }
    const std::vector<ItemObject*> members = leavesOf(item);
    // all_of is true for an empty range, so the test for members keeps an empty group from
    // offering contents.
    const bool allContents =
        !members.empty() && std::all_of(members.begin(), members.end(), [](ItemObject* m) { return hasContents(m); });
    // One leaf with a frame is enough for the frame target, whereas the contents need every leaf
    // to have some.
    const bool anyFrame = std::any_of(members.begin(), members.end(), [&](ItemObject* m) {
        return !isLineItem(m) && !isConstrainedMember(m);
    });
    if (kind == kPaletteFramedGroup) contentsIcon = kIconTextContents;
    else if (item->kind == kItemTextBox)
        contentsIcon = isInConstrainedGroup(item) ? kIconConstrainedText : kIconTextContents;
    f |= kPaletteBackgroundAvailable;
    if (anyFrame || (kind == kPaletteFramedGroup && members.empty())) f |= kPaletteFrameAvailable;
    if (allContents) f |= kPaletteContentsAvailable;
    if (kind == kPalettePicture && pictureHasOwnBackground(item)) f |= kPaletteHasFourthTarget;
    return f | blendFlagsOf(s);
}

ColourTable* paletteTable() { return currentColourTable(); }

// Gives a row of the list, or -1. The None row and the choice of listed colours shift rows against
// the table, so this is not the number that positionOfColour gives: below a None row, the colour
// at position 0 sits in row 1.
int32_t rowOfColour(int16_t colourId) {
    for (int32_t row = 0; row < DlgListRowCount(kPaletteColourListItem); ++row)
        if (listRowColourId(kPaletteColourListItem, row) == colourId) return row;
    return -1;
}

// The position of a colour among the table's colours, -1 when it is not there.
int32_t positionOfColour(ColourTable* table, int16_t colourId) {
    // Counts in table order and stops at the first negative id, which ends the table's walk.
    int32_t position = 0;
    for (int16_t id = firstColourId(table, 0); id >= 0; id = nextColourId(table, 0, id), ++position)
        if (id == colourId) return position;
    return -1;
}

bool colourInTable(ColourTable* table, int16_t colourId) { return positionOfColour(table, colourId) >= 0; }

// The state's value of a request kind.
int32_t stateValue(const ColoursPaletteState& s, int32_t kind) {
    // Second shade is the default case here and in setStateValue, so a new request kind needs a
    // case of its own in both or it would be taken for that shade.
    switch (kind) {
    case kRequestColour: return s.colourId;
    case kRequestShade: return s.shade;
    case kRequestBlendStyle: return s.blendStyle;
    case kRequestAngle: return s.angle;
    default: return s.secondShade;
    }
}
void setStateValue(ColoursPaletteState& s, int32_t kind, int32_t value) {
    switch (kind) {
    case kRequestColour: s.colourId = int16_t(value); break;
    case kRequestShade: s.shade = value; break;
    case kRequestBlendStyle: s.blendStyle = value; break;
    case kRequestAngle: s.angle = value; break;
    default: s.secondShade = value; break;
    }
}

// Writes the state's value back into the field of the kind.
void writeField(const ColoursPaletteState& s, int32_t kind) {
    switch (kind) {
    case kRequestShade: writeShadeField(kPaletteShadeItem, s.shade); break;
    case kRequestSecondShade: writeShadeField(kPaletteSecondShadeItem, s.secondShade); break;
    case kRequestAngle: writeAngleField(s.angle); break;
    // The popup's value is a row number, which is the form the state keeps.
    case kRequestBlendStyle: DlgSetItemValue(kPaletteBlendStyleItem, s.blendStyle); break;
    case kRequestColour: selectColourInList(kPaletteColourListItem, s.colourId, 0); break;
    default: break;
    }
}

// Sends one request to every selected item (the members of a group); a module may take
// the request for a whole constrained group. True when every item took it.
bool sendRequest(const ColoursPaletteState& s, int32_t kind, int32_t itemValue) {
    // The request goes to the leaves one by one. A refusal by one item makes the answer false but
    // does not stop the loop, so later items still get the request.
    ItemObject* current = currentItem();
    if (!current) return false;
    int32_t target = 0, layer = 0;
    colourTargetIndexes(s, target, layer);
    bool ok = true;
    const std::vector<ItemObject*> items = leavesOf(current);
    for (size_t i = 0; i < items.size(); ++i) {
        ItemObject* item = items[i];
        PaletteColourRequest request{};
        request.command = kind;
        request.target = target;
        request.layer = layer;
        request.value = itemValue;
        if (isInConstrainedGroup(item) && countHookHandlers(kHookConstrainedColourRequest) > 0) {
            ItemObject* group = groupOfItem(item);
            request.group = ObjectRefOf(group);
            callHookHandlers(kHookAllModules, kHookConstrainedColourRequest, &request, 0, nullptr);
            // One handled request covers the whole constrained group, so its remaining leaves are
            // skipped. If leaves 2 to 4 belong to it, i moves from 2 to 4 and the loop goes on
            // with 5. Without the skip the module would be asked again for each member.
            if (request.handled) {
                while (i + 1 < items.size() && isDescendantOf(items[i + 1], group)) ++i;
                continue;
            }
        }
        // Filled from the request and not from the parameters, so what a module changed in an
        // unhandled request reaches the item.
        ItemColourCommand command;
        command.command = request.command;
        command.target = request.target;
        command.layer = request.layer;
        command.value = request.value;
        if (applyItemColour(item, &command) != 0) ok = false;
    }
    return ok;
}

// Applies one value (kind: the request kind; value: the state's form; itemValue: the
// form the items take) as one undoable action unless a drag keeps one open.
bool applyValue(ColoursPalette& palette, int32_t kind, int32_t value, int32_t itemValue) {
    ColoursPaletteState& s = palette.coloursPaletteState();
    // An unchanged value, or a selection that takes none, sends nothing. The field is written
    // again all the same, so that text typed in another form returns to the state's value.
    if (value == stateValue(s, kind) || s.selectionKind <= kPaletteNoItem || !(s.flags & kPaletteListApplies)) {
        writeField(s, kind);
        return false;
    }
    // When an action is already open, as during a drag, the change joins it and the opener ends
    // it; beginning and ending one here would split the drag into many undo steps.
    const bool ownAction = !isUndoActionOpen();
    if (ownAction) beginUndoAction(kUndoItemChange, 0);
    const bool ok = sendRequest(s, kind, itemValue);
    if (ok) {
        // The state takes the value before the update, which then finds no difference and leaves
        // the field the user is working in alone.
        setStateValue(s, kind, value);
        updateColoursPalette(palette, 0);
        RequestUiUpdate(kRefreshColours);
    } else {
        // A refused value is replaced in the field by the one still in force.
        writeField(s, kind);
    }
    if (ownAction) endUndoAction();
    return ok;
}

void defineItems() {
    // The limits are 16.16 fixed-point numbers: 100 << 16 is 100 percent, and the angle runs from
    // -360 to 360 degrees.
    DlgDefineNumericItem(kPaletteShadeItem, 0, 100 << 16, 0);
    DlgDefineNumericItem(kPaletteSecondShadeItem, 0, 100 << 16, 0);
    DlgDefineNumericItem(kPaletteBlendAngleItem, -360 << 16, 360 << 16, 0);
    DlgDefineItem(kPaletteBlendStyleItem, DlgItemKind::popup);
    DlgDefineItem(kPaletteColourListItem, DlgItemKind::list);
    for (int16_t item : {kPaletteFrameTarget, kPaletteContentsTarget, kPaletteBackgroundTarget, kPaletteFourthTarget,
                         kPaletteFirstStyleRadio, kPaletteSecondStyleRadio})
        DlgDefineItem(item, DlgItemKind::checkBox);
    for (int16_t item : {int16_t(kPaletteSpacerItem), int16_t(kPaletteLabelItem), kPaletteAngleLabelItem,
                         int16_t(kPaletteSecondLabelItem)})
        DlgDefineItem(item, DlgItemKind::label);
    DlgDefineItem(kPaletteContextMenuItem, DlgItemKind::popup);
    // The palette's first layout: the targets and the style radios, the blend row, the
    // shade row, then the list.
    struct Place {
        int16_t item;
        IntRect r;
    };
    const Place places[] = {
        {kPaletteFrameTarget, {4, 4, 46, 28}},         {kPaletteContentsTarget, {46, 4, 88, 28}},
        {kPaletteBackgroundTarget, {88, 4, 130, 28}},  {kPaletteFourthTarget, {130, 4, 172, 28}},
        {kPaletteFirstStyleRadio, {176, 4, 196, 16}},  {kPaletteSecondStyleRadio, {176, 16, 196, 28}},
        {kPaletteBlendStyleItem, {4, 32, 110, 50}},    {kPaletteSecondLabelItem, {114, 32, 130, 50}},
        {kPaletteBlendAngleItem, {130, 32, 196, 50}},  {kPaletteAngleLabelItem, {4, 54, 24, 72}},
        {kPaletteShadeItem, {24, 54, 96, 72}},         {kPaletteLabelItem, {104, 54, 124, 72}},
        {kPaletteSecondShadeItem, {124, 54, 196, 72}}, {kPaletteColourListItem, {4, 76, 196, 296}},
        {kPaletteSpacerItem, {180, 296, 196, 300}},
    };
    for (const Place& p : places) DlgSetItemRect(p.item, p.r);
    // The names do not tell which field a label goes with: kPaletteAngleLabelItem is the percent
    // sign of the shade, kPaletteLabelItem that of the second shade, and kPaletteSecondLabelItem
    // the degree sign of the angle. The flag rules and the lock rules pair them in the same way.
    DlgSetItemText(kPaletteAngleLabelItem, "%");
    DlgSetItemText(kPaletteLabelItem, "%");
    DlgSetItemText(kPaletteSecondLabelItem, "\xB0");
}

// Items whose state follows a flag.
struct FlagRule {
    uint32_t flag;
    std::vector<int16_t> items;
    // True hides the items when the flag is clear, false shows them disabled.
    bool hideWhenClear;
};

// Keeps the icon, the help number and the help text together, so a button whose icon follows the
// selection also gets the matching help.
void setButtonFace(ColoursPalette& palette, int16_t item, int32_t icon, int16_t help) {
    palette.faces[item] = {icon, help};
    char text[256] = {};
    LoadIndexedCString(text, kPaletteHelpList, help);
    palette.helpTexts[item] = text;
}

// The lock rules for the item the palette colours.
void applyLockRules(ColoursPaletteState& s, ColourDialogState& object) {
    // Runs after the flag rules and tightens their result: it disables items or lets the colour
    // decide, and works on the collected states, which take effect with applyStates.
    ItemObject* item = s.item;
    if (!item) return;
    // A constrained group is judged by its first leaf.
    if (isConstrainedGroup(item) && !isConstrainedMember(item)) item = firstGroupMemberOrSelf(item);
    if (!item) return;
    const bool l = item->editLock.locked();
    bool p = false, q = false;
    if (const ItemPropertyRecord* r = itemPropertyRecord(itemPropertyIndex(item))) {
        p = (r->firstWord & 0x200000) != 0;
        // The same pair of bits that locksOf reads as the background lock.
        q = pairOn(r->firstWord, 0x100000, 0x80000);
    }
    const bool c = item->kind == kItemPictureBox && pictureContentLocked(item);
    // The item's own lock covers the frame and the background, and the lock of a picture's content
    // covers the contents and the fourth target. A locked picture can therefore still change its
    // box's background.
    const bool targetLock = (l && (s.target == kPaletteTargetFrame || s.target == kPaletteTargetBackground)) ||
                            (c && (s.target == kPaletteTargetContents || s.target == kPaletteFourthTarget));
    if (s.target == kPaletteTargetBackground && l) {
        object.state(kPaletteBlendStyleItem) = kItemDisabled;
        // Hidden items are passed over, because the disabled state would replace the hidden one
        // and bring them back into view.
        for (int16_t i : {kPaletteFirstStyleRadio, kPaletteBlendAngleItem, kPaletteSecondLabelItem})
            if (object.state(i) != kItemHidden) object.state(i) = kItemDisabled;
    }
    // The 0x200000 bit blocks the second shade just while there is no blend; with a blend style
    // chosen the target's lock alone decides.
    const bool secondLock = (p && s.blendStyle == 0) || targetLock;
    if (secondLock) {
        for (int16_t i : {kPaletteLabelItem, kPaletteSecondShadeItem})
            if (object.state(i) != kItemHidden) object.state(i) = kItemDisabled;
    } else if (object.state(kPaletteSecondShadeItem) != kItemDisabled) {
        // For an item not yet disabled the colour decides whether it takes a shade, and the
        // percent sign copies the result so that field and label stay alike.
        stateFromColourLoose(kPaletteColourListItem, kPaletteSecondShadeItem, s.colourId, s.colourId, object);
        object.state(kPaletteLabelItem) = object.state(kPaletteSecondShadeItem);
    }
    if (q || targetLock) {
        object.state(kPaletteAngleLabelItem) = kItemDisabled;
        object.state(kPaletteShadeItem) = kItemDisabled;
    } else if (object.state(kPaletteShadeItem) != kItemDisabled) {
        stateFromColourLoose(kPaletteColourListItem, kPaletteShadeItem, s.colourId, s.colourId, object);
        object.state(kPaletteAngleLabelItem) = object.state(kPaletteShadeItem);
    }
    // With the target locked the list is disabled as well, so no new colour can be picked for it.
    if (targetLock) object.state(kPaletteColourListItem) = kItemDisabled;
}

// A picture that takes no colour leaves nothing to apply to its contents unless its kind
// keeps a colour of its own.
void pictureListRule(const ColoursPaletteState& s, ColourDialogState& object) {
    ItemObject* item = s.item;
    if (!item || item->kind != kItemPictureBox || pictureContentAccepts(item) || s.target != kPaletteTargetContents)
        return;
    // Kinds 1 and 2 keep the list in use; kind 0 and those from 3 up disable it.
    const uint8_t kind = pictureKind(item);
    if (kind == 0 || kind > kPictureKindLastBackground) object.state(kPaletteColourListItem) = kItemDisabled;
}

}  // namespace

void setBlendStyleTable(Handle table) { blendTable = table; }
Handle blendStyleTable() { return blendTable; }

ColourDialogState& colourDialogState() {
    // Built at the first call with the blend table set by then, and built anew after
    // disposeColourDialogState, which also loses the saved rectangle. References obtained before
    // the disposal are dead after it.
    if (!dialogObject) dialogObject = std::make_unique<ColourDialogState>(blendTable);
    return *dialogObject;
}
void disposeColourDialogState() { dialogObject.reset(); }

void savedColourDialogRect(IntRect* out) {
    if (out) *out = colourDialogState().savedRect;
}

void saveColourDialogRect(const IntRect* rect) {
    if (rect) colourDialogState().savedRect = *rect;
}

void setColoursPaletteCommands(ColoursPaletteCommands commands) { paletteCommands = std::move(commands); }

int32_t ColoursPalette::handleEvent(DialogEvent& event) { return coloursPaletteEvent(event); }

ColoursPalette* openColoursPalette() {
    // One palette at a time: a second call returns the open one. A new palette is not stored here
    // but when its before-set-up event arrives.
    if (openPalette) return openPalette;
    auto* palette = new ColoursPalette;
    DlgOpenModeless(palette);
    return palette;
}

void closeColoursPalette() {
    if (openPalette && openPalette->dialog()) DlgClose(openPalette->dialog());
}

ColoursPalette* coloursPalette() { return openPalette; }

int32_t paletteModifiers() {
    const uint8_t keys = InputStateOfMessage().modifiers;
    // The values are combined, so the callers' comparison with kPaletteDialogModifier holds for
    // Control alone, and 0 means none of the three keys. Control with Shift matches neither.
    int32_t state = 0;
    if (keys & kModShift) state |= 1;
    if (keys & kModAlt) state |= 4;
    if (keys & kModControl) state |= kPaletteDialogModifier;
    return state;
}

// Hashes what the list shows of each colour: id, display colour, spot state, name and, when just
// the used colours are listed, whether it is in use. updateColoursPalette refills the list when
// the value differs from the one last shown, so anything new that a row displays has to be mixed
// in here too.
int32_t colourListSignature(bool allColours) {
    ColourTable* table = currentColourTable();
    if (!table) return 0;
    uint32_t h = 0;
    const auto mix = [&](uint32_t v) {
        // Feeds the four bytes lowest first.
        for (int shift = 0; shift < 32; shift += 8) hashStep(h, uint8_t(v >> shift));
    };
    // Built only for a list of used colours; the all-colours list does not depend on usage.
    ColourUsageTable usage = allColours ? nullptr : documentColourUsage(currentDocument(), false);
    for (int16_t id = firstColourId(table, 0); id >= 0; id = nextColourId(table, 0, id)) {
        mix(uint32_t(id));
        uint16_t rgb[3] = {};
        displayColourOf(table, id, kFullShade, rgb);
        mix(rgb[0] | uint32_t(rgb[1]) << 16);
        mix(rgb[2]);
        mix(uint32_t(colourHasProperty(table, id, kSpotColourProperty)));
        // Unused colours are mixed in as well, so a colour that comes into use changes the
        // signature although no colour was added.
        if (!allColours) mix(handleTableEntry(usage, id) != 0);
        // Zeroed for every colour because all 64 bytes are hashed; leftovers behind a short name
        // would change the result from call to call.
        char name[kSignatureNameBytes] = {};
        getColourInfo(table, id, 0, kSignatureNameBytes, name);
        for (char c : name) hashStep(h, uint8_t(c));
    }
    // Switching between all colours and used ones changes the signature even when both give the
    // same rows.
    mix(allColours);
    if (usage) disposeHandleAt(usage);
    // 0 stands for "no table".
    return h ? int32_t(h) : 1;
}

void fillPaletteColourList(ColoursPalette& palette, ColoursPaletteState& state) {
    DlgListClear(kPaletteColourListItem);
    ++palette.listFills;
    ColourTable* table = paletteTable();
    // A signature of 0 means no table, and the list stays empty.
    if (state.listSignature && table) {
        const bool all = (state.flags & kPaletteAllColours) != 0;
        ColourUsageTable usage = all ? nullptr : documentColourUsage(currentDocument(), false);
        for (int16_t id = firstColourId(table, 0); id >= 0; id = nextColourId(table, 0, id))
            if (all || handleTableEntry(usage, id))
                setColourListRow(kPaletteColourListItem, kDlgRowEnd, table, id, 0, nullptr);
        if (usage) disposeHandleAt(usage);
        followNoneRow(state.flags);
    }
    // Recorded once the rows are in place: later updates compare against this value, not against
    // the last signature computed.
    state.listSignatureShown = state.listSignature;
}

int32_t computePaletteState(ColoursPalette& palette, ColoursPaletteState& state) {
    // Computes into state and leaves the attached state alone, so the caller can still compare old
    // and new. The order matters: the target is settled first, then its values are read, then the
    // flags follow from the values, and the signature comes last because it depends on the flags.
    const ColoursPaletteState& attached = palette.coloursPaletteState();
    state = attached;
    ItemObject* item = currentDocument() ? currentItem() : nullptr;
    const bool contentTool = pendingTool == kContentTool;
    // The user's choice of target holds while document and item stay the same. It is dropped on a
    // full redraw, on a new document or item, after a state without an item, and when the contents
    // were the target but the content tool was put down.
    const bool reset = (attached.flags & kPaletteRedrawAll) || attached.documentIndex != currentDocumentIndex ||
                       attached.item != item || attached.selectionKind <= kPaletteNoItem ||
                       (!contentTool && attached.target == kPaletteTargetContents);
    const TargetLocks locks = locksOf(item);
    const int16_t kind = selectionKindOf(item);
    state.selectionKind = kind;
    state.documentIndex = currentDocument() ? currentDocumentIndex : kNoDocument;
    state.item = item;
    if (reset) {
        state.target = resetTarget(attached, kind, item, locks);
    } else if (kind == kPaletteLine || kind == kPaletteBox) {
        // Under the content tool a text box moves on to its contents when text is selected, or
        // when its background is locked and could not be coloured anyway.
        if (contentTool && item->kind == kItemTextBox && !locks.text &&
            (textSelectionNotEmpty(item) || locks.background))
            state.target = kPaletteTargetContents;
        if (state.target == kPaletteTargetContents && item->kind == kItemPictureBox && !pictureContentAccepts(item))
            state.target = kPaletteTargetBackground;
    }
    if (kind > kPaletteNoItem) {
        // Any value other than the two radios, such as the -1 of a palette without an item,
        // becomes the plain style before the target is read.
        if (state.styleRadio != kPaletteStyleRadioPlain && state.styleRadio != kPaletteStyleRadioBlend)
            state.styleRadio = kPaletteStyleRadioPlain;
        // Reads for the target chosen above; updateColoursPalette reads again if it has to move
        // the target.
        readPaletteTargetColour(state, item);
    } else {
        state.styleRadio = -1;
        state.colourId = kTargetColourNoValue;
    }
    // flagsOf starts from nothing, so the pending redraw and the None row are carried across it.
    const uint32_t kept = state.flags & (kPaletteRedrawAll | kPaletteNoneRowFlag);
    state.flags = flagsOf(state, item, kind, state.contentsIcon) | kept;
    if (kind <= kPaletteNoItem) state.flags &= ~kPaletteNoneRowFlag;
    if (textSelectionNotEmpty(item)) state.flags |= kPaletteTextSelection;
    // The locks come last because they withdraw targets that flagsOf has just offered.
    if (locks.text) state.flags &= ~kPaletteContentsAvailable;
    if (locks.frame) state.flags &= ~kPaletteFrameAvailable;
    if (locks.background) state.flags &= ~kPaletteBackgroundAvailable;
    // With no document the application's colours are listed (and nothing applies).
    state.listSignature = colourListSignature((state.flags & kPaletteAllColours) != 0);
    return state.listSignature;
}

void updateColoursPalette(ColoursPalette& palette, int16_t) {
    // Holds the old state until the new one replaces it near the end; the comparisons in between
    // decide which fields are rewritten.
    ColoursPaletteState& attached = palette.coloursPaletteState();
    ColoursPaletteState s;
    computePaletteState(palette, s);
    const bool full = (attached.flags & kPaletteRedrawAll) != 0;
    // A first display without an item shows neutral values: background, picture icon and both
    // shades at 100 percent.
    if (full && s.selectionKind <= kPaletteNoItem) {
        s.target = kPaletteTargetBackground;
        s.contentsIcon = kIconPictureContents;
        s.shade = s.secondShade = kFullShade;
        s.flags &= ~kPaletteLineFrameIcon;
    }
    // A target that is gone falls back to the background, and the background to what is
    // there.
    if ((s.target == kPaletteTargetFrame && !(s.flags & kPaletteFrameAvailable)) ||
        (s.target == kPaletteTargetContents && !(s.flags & kPaletteContentsAvailable)) ||
        (s.target == kPaletteTargetPictureBackground && !(s.flags & kPaletteHasFourthTarget)))
        s.target = kPaletteTargetBackground;
    if (!(s.flags & kPaletteBackgroundAvailable)) {
        // With the background locked or absent, the target moves to the contents, else to the
        // frame. If neither is there nor a fourth target, nothing is left to colour and the list
        // stops applying.
        if (s.target == kPaletteTargetBackground && (s.flags & kPaletteListApplies)) {
            if (s.flags & kPaletteContentsAvailable) s.target = kPaletteTargetContents;
            else if (s.flags & kPaletteFrameAvailable) s.target = kPaletteTargetFrame;
            else if (!(s.flags & kPaletteHasFourthTarget)) s.flags &= ~kPaletteListApplies;
        }
        // Without a background there is no blend, so style and angle return to zero and the extra
        // popup row goes.
        s.blendStyle = 0;
        s.angle = 0;
        s.flags = (s.target == kPaletteTargetBackground ? s.flags | kPaletteBlendStyleInUse
                                                        : s.flags & ~kPaletteBlendStyleInUse) &
                  ~kPaletteBlendExtraRow;
    }
    // Read the target's values again when the target moved.
    if (s.target != palette.coloursPaletteState().target && s.selectionKind > kPaletteNoItem) {
        const uint32_t saved = s.flags;
        // Read into a copy, so that values and the None row flag are taken over one by one and the
        // availability flags worked out above survive.
        ColoursPaletteState read = s;
        readPaletteTargetColour(read, s.item);
        s.colourId = read.colourId;
        s.shade = read.shade;
        s.secondShade = read.secondShade;
        s.angle = read.angle;
        s.blendStyle = read.blendStyle;
        s.styleRadio = read.styleRadio;
        // The None row follows the new reading, while the blend flags are cleared and worked out
        // again for the new target and style.
        s.flags = (saved & ~(kPaletteNoneRowFlag | kPaletteBlendFlags)) | (read.flags & kPaletteNoneRowFlag);
        if (s.flags & kPaletteBackgroundAvailable) s.flags |= blendFlagsOf(s);
    }

    ColourDialogState& object = colourDialogState();
    // Each rule names the items that follow one flag; the states are collected in object and reach
    // the window with applyStates.
    const FlagRule rules[] = {
        {kPaletteFrameAvailable, {kPaletteFrameTarget}, false},
        {kPaletteContentsAvailable, {kPaletteContentsTarget}, false},
        {kPaletteBackgroundAvailable, {kPaletteBackgroundTarget}, false},
        {kPaletteHasFourthTarget, {kPaletteFourthTarget}, true},
        {kPaletteShadeApplies, {kPaletteShadeItem, kPaletteAngleLabelItem}, false},
        {kPaletteSecondShadeApplies, {kPaletteSecondShadeItem, kPaletteLabelItem}, false},
        {kPaletteAngleApplies, {kPaletteBlendAngleItem, kPaletteSecondLabelItem, kPaletteFirstStyleRadio,
                                kPaletteSecondStyleRadio}, true},
    };
    for (const FlagRule& rule : rules)
        for (int16_t item : rule.items)
            object.state(item) = rule.hideWhenClear ? shownIf(s.flags & rule.flag) : enabledIf(s.flags & rule.flag);
    object.state(kPaletteBlendStyleItem) =
        shownIf(s.flags & kPaletteBlendStyleInUse, (s.flags & kPaletteBlendStyleEnabled) != 0);
    object.state(kPaletteColourListItem) = enabledIf(s.flags & kPaletteListApplies);

    // Frame and contents faces depend on the selection and are set at every update, while the
    // other two do not change and are set on a full redraw.
    const int32_t frameIcon = (s.flags & kPaletteLineFrameIcon) ? kIconLineFrame : kIconFrame;
    setButtonFace(palette, kPaletteFrameTarget, frameIcon,
                  (s.flags & kPaletteLineFrameIcon) ? kHelpLineFrame : kHelpFrame);
    setButtonFace(palette, kPaletteContentsTarget, s.contentsIcon, kHelpContents);
    if (full) {
        setButtonFace(palette, kPaletteBackgroundTarget, kIconBackground, kHelpBackground);
        setButtonFace(palette, kPaletteFourthTarget, kIconFourthTarget, kHelpFourth);
    }
    // The target value is compared with the buttons' item numbers, so the target constants have to
    // equal the items' numbers.
    for (int16_t target : {kPaletteFrameTarget, kPaletteContentsTarget, kPaletteBackgroundTarget, kPaletteFourthTarget})
        DlgSetCheck(target, s.target == target);
    // A field is written when its value changed or on a full redraw, so an update leaves a
    // half-typed entry in an unaffected field alone.
    if (full || s.shade != attached.shade) writeShadeField(kPaletteShadeItem, s.shade);
    if (full || s.secondShade != attached.secondShade) writeShadeField(kPaletteSecondShadeItem, s.secondShade);
    // Comes before the popup's value is set, because the extra row has to exist before it can be
    // selected.
    followExtraBlendRow(s);
    if (full || s.blendStyle != attached.blendStyle) DlgSetItemValue(kPaletteBlendStyleItem, s.blendStyle);
    if (full || s.angle != attached.angle) writeAngleField(s.angle);
    DlgSetCheck(kPaletteFirstStyleRadio, s.styleRadio == kPaletteStyleRadioPlain);
    DlgSetCheck(kPaletteSecondStyleRadio, s.styleRadio == kPaletteStyleRadioBlend);

    // A refill is due when the document or the shown signature differs. Otherwise the rows stay
    // and just the None row is added or removed.
    if (full || s.documentIndex != attached.documentIndex || s.listSignature != attached.listSignatureShown)
        fillPaletteColourList(palette, s);
    else
        followNoneRow(s.flags);
    // Selected after the rows are final, since a refill begins by clearing the list.
    selectColourInList(kPaletteColourListItem, s.colourId, 0);

    // The full redraw is done; with the flag left set each later update would reset the target and
    // fill the list again.
    s.flags &= ~kPaletteRedrawAll;
    // Attached before the lock rules run, which read the target, colour and blend style just
    // settled.
    attached = s;
    applyLockRules(attached, object);
    pictureListRule(attached, object);
    object.applyStates();
}

bool applyShade(ColoursPalette& palette) {
    const Fixed shade = shadeField(kPaletteShadeItem);
    if (shade == kTargetValueMixed) {
        writeField(palette.coloursPaletteState(), kRequestShade);
        return false;
    }
    return applyValue(palette, kRequestShade, shade, shade);
}

bool applySecondShade(ColoursPalette& palette) {
    const Fixed shade = shadeField(kPaletteSecondShadeItem);
    if (shade == kTargetValueMixed) {
        writeField(palette.coloursPaletteState(), kRequestSecondShade);
        return false;
    }
    return applyValue(palette, kRequestSecondShade, shade, shade);
}

bool applyBlendAngle(ColoursPalette& palette) {
    Fixed angle = 0;
    if (DlgGetItemFixed(kPaletteBlendAngleItem, &angle) != 0) {
        writeField(palette.coloursPaletteState(), kRequestAngle);
        return false;
    }
    return applyValue(palette, kRequestAngle, angle, angle);
}

bool applyBlendStyle(ColoursPalette& palette) {
    const ColoursPaletteState& s = palette.coloursPaletteState();
    const int32_t row = DlgGetItemValue(kPaletteBlendStyleItem);
    // Accepts row 0 and the rows of the known styles. The extra row is refused, since no id
    // belongs to it, and the popup returns to the state's row.
    if (row < 0 || row > int32_t(s.blendStyleCodes.size())) {
        writeField(s, kRequestBlendStyle);
        return false;
    }
    // Row 3 sends the id blendStyleCodes[2]. The state keeps the row while the items get the id,
    // which is why applyValue takes both forms.
    const int32_t id = row == 0 ? 0 : s.blendStyleCodes[size_t(row - 1)];
    return applyValue(palette, kRequestBlendStyle, row, id);
}

bool applyPaletteColour(ColoursPalette& palette, int16_t colourId) {
    // The id may come from an earlier press or a drag, so it is looked up again in the current
    // table; None is no table entry and passes without it.
    if (colourId != kTargetColourNone && !colourInTable(paletteTable(), colourId)) return false;
    // White and None have no shade to set. The second shade is closed for None alone.
    DlgSetItemState(kPaletteShadeItem, enabledIf(colourId != kTargetColourNone && colourId != kWhiteColourId));
    DlgSetItemState(kPaletteSecondShadeItem, enabledIf(colourId != kTargetColourNone));
    return applyValue(palette, kRequestColour, colourId, colourId);
}

bool applyPaletteField(ColoursPalette& palette, int16_t item) {
    switch (item) {
    case kPaletteShadeItem: return applyShade(palette);
    case kPaletteBlendAngleItem: return applyBlendAngle(palette);
    case kPaletteSecondShadeItem: return applySecondShade(palette);
    default: return false;
    }
}

// Answers true when the table without the colour was committed. Questions and the choice of a
// replacement come before anything is changed, so a refusal leaves document and undo stack alone.
bool deleteColourFromPalette(ColoursPalette& palette, int16_t colourId) {
    ColourTable* table = paletteTable();
    if (!table || !colourInTable(table, colourId)) return false;
    ColourUsageTable usage = documentColourUsage(currentDocument(), false);
    const uint16_t used = handleTableEntry(usage, colourId);
    // An answer of 1 goes on; any other stops the deletion, and the questions after it are not
    // asked.
    const auto ask = [](int16_t entry) {
        char text[256] = {};
        LoadIndexedCString(text, kDeletionTexts, entry);
        return ShowMessageBox(kAskBoxKind, kAskBoxIcon, text, 0) == 1;
    };
    bool go = true;
    if (go && (used & kUsedInEpsPicture)) go = ask(kAskColourInPicture);
    if (go && firstComponentUsingInk(table, colourId) != 0) go = ask(kAskInkInUse);
    // Skipped when the picture question was already asked, so the user does not get both.
    if (go && !(used & kUsedInEpsPicture) && (usageTableFlags(usage) & kUsageUnreadableColourNames))
        go = ask(kAskUnreadableNames);
    int16_t replacement = kTargetColourNoValue;
    // A colour that is unused, or whose single mark is the picture one or the modules' one, needs
    // no replacement. Two marks together do: 0x80 alone asks nothing, but 0x80 with any other bit
    // asks.
    if (go && used != 0 && used != kUsedInEpsPicture && used != kUsedByModules) {
        replacement = askReplacementColour(table, {colourId}, usage);
        // The replacement value NoValue means that none was chosen and ends the deletion.
        go = replacement != kTargetColourNoValue;
    }
    // Released after askReplacementColour has used it and before the return, so both ways out free
    // it.
    disposeHandleAt(usage);
    if (!go) return false;

    // The removal is made on a copy, so the current table stays whole until the commit. A failed
    // copy returns before any undo action is open.
    ColourTable* copy = nullptr;
    if (duplicateColourTable(table, 1, &copy) != 0 || !copy) return false;
    beginUndoAction(kDeleteColourUndoKind, 0);
    beginUndoGroup(kDeleteColourUndoKind, 0, nullptr);
    // The row is taken out at once and the one above it selected; the deletion of row 0 leaves no
    // row to select above it.
    if (const int32_t row = rowOfColour(colourId); row >= 0) {
        DlgListDeleteRow(kPaletteColourListItem, row);
        DlgListSelectRow(kPaletteColourListItem, row > 0 ? row - 1 : -1);
    }
    // The colour's uses move to the replacement while the old colour is still in the table; the
    // removal is committed after that, within the same undo action.
    if (replacement != kTargetColourNoValue) replaceColour(colourId, replacement);
    endUndoGroup();
    RequestUiUpdate(kRefreshColours);
    markColourForRemoval(copy, colourId);
    removeMarkedColours(copy);
    const bool committed = commitWorkingColourTable(copy, nullptr) == 0;
    endUndoAction();
    updateColoursPalette(palette, 0);
    return committed;
}

void paletteMenuCommand(ColoursPalette& palette, int32_t row) {
    // Taken from the state, where the context menu's handler stored it before the menu opened.
    const int16_t colourId = palette.coloursPaletteState().menuColourId;
    switch (row) {
    case kMenuNew:
        commandsInForce().newColour();
        RequestUiUpdate(kRefreshColours);
        break;
    case kMenuEdit:
        commandsInForce().editColour(colourId);
        break;
    case kMenuDuplicate:
        commandsInForce().duplicateColour(colourId);
        break;
    case kMenuDelete: deleteColourFromPalette(palette, colourId); break;
    case kMenuSpotOrProcess: {
        ColourTable* table = paletteTable();
        if (!table || !colourInTable(table, colourId)) break;
        const bool spot = colourHasProperty(table, colourId, kSpotColourProperty) != 0;
        beginUndoGroup(spot ? kMakeProcessUndoKind : kMakeSpotUndoKind, 0, nullptr);
        // The current record can be absent or of another type, and the cast then gives null and
        // nothing is noted in it. Without a project the id is -1.
        if (auto* record = dynamic_cast<ColourUndoRecord*>(currentUndoRecord())) {
            const DocumentRecord* document = currentDocument();
            record->setColour(document && document->project ? document->project->projectId : -1, colourId);
        }
        const int32_t answer = setSpotWithInkCheck(table, spot ? 0 : 1, colourId);
        // The low 16 bits tell the state the colour ended up in. Turning a spot colour into a
        // process colour asks for 0, and the change is kept only if 0 comes back.
        if ((answer & 0xFFFF) == (spot ? 0 : 1)) keepColourTableChange();
        endUndoGroup();
        updateColoursPalette(palette, 0);
        RequestUiUpdate(kRefreshColours);
        break;
    }
    default: break;
    }
}

// The standard colours: white, black, registration, cyan, magenta, yellow, none (0 to 8).
bool standardColour(int16_t id) { return id >= 0 && id <= kLastStandardColour; }
// The standard colours whose definitions cannot be edited (none and registration can).
bool fixedDefinition(int16_t id) { return id == 0 || id == 1 || (id >= 5 && id <= 7); }
constexpr int16_t kNoneColour = 8;
// Colour-model message 10's answers that keep a colour's spot state as it is.
constexpr int32_t kSpotStateFixed[] = {-2, 2};

void paletteListHit(ColoursPalette& palette, const DialogEvent& event, int32_t modifiers) {
    const auto row = int32_t(event.value);
    const bool onRow = row >= 0 && row < DlgListRowCount(kPaletteColourListItem);
    // A press only stores the colour and the point and resets the move counter. Whether it is a
    // click or a drag shows later, in paletteIdle and paletteDelayedApply.
    if (event.detail == kHitListPress) {
        if (onRow) {
            palette.pressedColour = listRowColourId(kPaletteColourListItem, row);
            colourDialogState().moveCounter = 0;
            MouseLocation(&palette.pressPoint);
        } else if (modifiers == kPaletteDialogModifier) {
            if (!commandsInForce().openColoursDialog(-1)) AlertBeep();
        }
    } else if (event.detail == kHitContextMenu && onRow) {
        ColourTable* table = paletteTable();
        palette.coloursPaletteState().menuColourId = listRowColourId(kPaletteColourListItem, row);
        const int16_t colourId = palette.coloursPaletteState().menuColourId;
        HMENU menu = MenuNew();
        showPaletteColourRow(menu, table, colourId);
        SysPoint at{0, 0};
        MouseLocation(&at);
        const int32_t chosen = MenuPopUp(menu, at);
        MenuDispose(menu);
        // The menu answers from 1, with 0 for nothing chosen, while the commands count from 0.
        if (chosen > 0) paletteMenuCommand(palette, chosen - 1);
    }
}

void paletteDelayedApply(ColoursPalette& palette, int32_t modifiers) {
    const int16_t colourId = palette.pressedColour;
    // Cleared before use, so a second press-ended event finds nothing to apply.
    palette.pressedColour = kTargetColourNoValue;
    // More moves than kPaletteDragMoves make the press a drag, which must not also colour the
    // current item.
    if (colourId == kTargetColourNoValue || colourDialogState().moveCounter > kPaletteDragMoves) return;
    if (modifiers == 0) {
        applyPaletteColour(palette, colourId);
        // If the colour was refused the list still highlights the pressed row; this puts the
        // selection back to the state's colour.
        selectColourInList(kPaletteColourListItem, palette.coloursPaletteState().colourId, 0);
    } else if (modifiers == kPaletteDialogModifier) {
        if (palette.refusesDialog) {
            AlertBeep();
            return;
        }
        // The dialog wants the position in the table, not the row in the palette's list, which may
        // have a None row or leave colours out.
        palette.dialogColourPosition = positionOfColour(paletteTable(), colourId);
        if (!commandsInForce().openColoursDialog(palette.dialogColourPosition)) AlertBeep();
    }
}

namespace {

// The palette idles while a row is pressed: once the mouse has left the press point each
// poll is a move report, and after enough of them the colour is dragged out of the list.
void paletteIdle(ColoursPalette& palette) {
    if (palette.pressedColour == kTargetColourNoValue || !MouseStillDown()) return;
    SysPoint now{0, 0};
    MouseLocation(&now);
    // A mouse resting on the press point is not a move, so a long still press remains a click.
    if (now.x == palette.pressPoint.x && now.y == palette.pressPoint.y) return;
    ColourDialogState& object = colourDialogState();
    PaletteDragState drag;
    drag.colourId = uint16_t(palette.pressedColour);
    drag.moveCounter = object.moveCounter;
    const int32_t row = rowOfColour(palette.pressedColour);
    // Once the drag has started the pressed colour is forgotten, so the end of the press does not
    // apply it as well.
    if (startPaletteDrag(drag, 0, int16_t(row))) palette.pressedColour = kTargetColourNoValue;
    // The count goes back to the shared object, so the next poll continues from it and
    // paletteDelayedApply can judge the press by it.
    object.moveCounter = drag.moveCounter;
}

int32_t paletteItemHit(ColoursPalette& palette, DialogEvent& event) {
    switch (event.item) {
    case kPaletteShadeItem:
    case kPaletteSecondShadeItem:
        switch (event.detail) {
        case kHitDragBegins:
            // One undo action spans the drag: each value change below finds it open and joins it,
            // so the whole drag is undone in one step.
            if (!isUndoActionOpen()) beginUndoAction(kUndoItemChange, 0);
            palette.dragging = true;
            break;
        case kHitDragEnds:
            // The last value is applied before the action ends, so it belongs to the same undo
            // step.
            applyPaletteField(palette, event.item);
            if (palette.dragging && isUndoActionOpen()) endUndoAction();
            palette.dragging = false;
            break;
        case kHitValueChanged: applyPaletteField(palette, event.item); break;
        case kHitValueFinal:
            applyPaletteField(palette, event.item);
            if (event.value) updateColoursPalette(palette, event.item);
            break;
        default: break;
        }
        return 1;
    case kPaletteBlendStyleItem:
        if (event.detail == kHitRowChosen) applyBlendStyle(palette);
        return 1;
    case kPaletteColourListItem: paletteListHit(palette, event, paletteModifiers()); return 1;
    case kPaletteFrameTarget:
    case kPaletteContentsTarget:
    case kPaletteBackgroundTarget:
    case kPaletteFourthTarget:
    case kPaletteFirstStyleRadio:
    case kPaletteSecondStyleRadio: {
        // Recorded before the update, which reads colour, shades and blend for the target it finds
        // in the state.
        recordColourTarget(event);
        updateColoursPalette(palette, event.item);
        return 1;
    }
    case kPaletteContextMenuItem: paletteMenuCommand(palette, int32_t(event.value)); return 1;
    default: return 0;
    }
}

}  // namespace

int32_t coloursPaletteEvent(DialogEvent& event) {
    DialogRecord* dialog = DlgGetCurrentRecord();
    // The handler works on the current dialog and answers 0 when that is not a Colours palette.
    auto* palette = dialog ? dynamic_cast<ColoursPalette*>(dialog->main()) : nullptr;
    if (!palette) return 0;
    switch (event.code) {
    case kDlgEventTitle: return 1;
    case kDlgEventBeforeSetUp: {
        ColoursPaletteState& s = palette->coloursPaletteState();
        s = ColoursPaletteState{};
        // The state starts from scratch, with no document, no item and signature 0, so the first
        // update picks its own target and fills the list.
        s.flags = kPaletteStartFlags;
        s.target = kPaletteTargetBackground;
        s.styleRadio = -1;
        s.colourId = kTargetColourNoValue;
        s.listSignatureShown = s.listSignature = 0;
        IntRect saved;
        savedColourDialogRect(&saved);
        // A rectangle without width or height counts as not saved, and the default size is used.
        if (saved.bottom > saved.top && saved.right > saved.left) dialog->bounds = saved;
        else dialog->bounds = IntRect{0, 0, 200, 300};
        openPalette = palette;
        return 1;
    }
    case kDlgEventDefineItems: defineItems(); return 1;
    case kDlgEventSetUp:
        // The styles come before the first update, which counts blendStyleCodes to decide on the
        // extra row.
        fillBlendStylePopup(palette->coloursPaletteState());
        DlgShowItem(kPaletteSpacerItem, false);
        registerColourCellDrawer();
        updateColoursPalette(*palette, 0);
        return 1;
    case kDlgEventItemHit: return paletteItemHit(*palette, event);
    case kPaletteEventFieldCommitted:
        if (event.item == kPaletteShadeItem || event.item == kPaletteBlendAngleItem ||
            event.item == kPaletteSecondShadeItem) {
            const DocumentIndex index = palette->coloursPaletteState().documentIndex;
            // An entry left in a field belongs to the document the palette was showing. If another
            // one has become current meanwhile, the value is applied under a temporary switch
            // back, or it would colour an item of the wrong document.
            if (index >= 0 && index != currentDocumentIndex) {
                DocumentSwitch there(index);
                applyPaletteField(*palette, event.item);
            } else {
                applyPaletteField(*palette, event.item);
            }
        }
        return 1;
    case kPaletteEventIdle: paletteIdle(*palette); return 1;
    case kPaletteEventPressEnded: paletteDelayedApply(*palette, paletteModifiers()); return 1;
    case kPaletteEventMoved:
    case kPaletteEventResized:
    case kPaletteEventSized:
    case kPaletteEventFrameSaved:
        // Only the resized event carries a size change in its value; for the other three just the
        // bounds are saved.
        if (event.code == kPaletteEventResized && event.value)
            layoutColoursPaletteItems(*reinterpret_cast<const PaletteSizeChange*>(event.value));
        saveColourDialogRect(&dialog->bounds);
        return 1;
    case kPaletteEventWriteFields: {
        const ColoursPaletteState& s = palette->coloursPaletteState();
        // Puts the state's values back into the fields, discarding what was typed but not applied.
        for (int32_t kind : {kRequestShade, kRequestSecondShade, kRequestAngle, kRequestBlendStyle})
            writeField(s, kind);
        return 1;
    }
    case kPaletteEventClosing: return 1;
    case kPaletteEventDocumentChange:
        if (event.detail) {
            // Forces a full redraw, because the attached state describes the earlier document.
            palette->coloursPaletteState().flags |= kPaletteRedrawAll;
            updateColoursPalette(*palette, 0);
        }
        return 1;
    case kPaletteEventListDrag: {
        // A drag out of the list at once (no press to wait for), while the list applies.
        // The right button's popup request (its point with it) starts no drag.
        if (event.extra) return 1;
        const auto row = int32_t(event.value);
        if (!(DlgGetItemState(kPaletteColourListItem) & kItemEnabled) || row < 0 ||
            row >= DlgListRowCount(kPaletteColourListItem))
            return 1;
        PaletteDragState drag;
        drag.colourId = uint16_t(listRowColourId(kPaletteColourListItem, row));
        // One past the limit, so the drag starts with this call and needs no further moves.
        drag.moveCounter = kPaletteDragMoves + 1;
        startPaletteDrag(drag, 0, int16_t(row));
        return 1;
    }
    case kDlgEventClose:
        // The check keeps the closing of one palette from clearing the pointer to another.
        if (openPalette == palette) openPalette = nullptr;
        palette->coloursPaletteState() = ColoursPaletteState{};
        return 1;
    default: return 0;
    }
}

void showPaletteColourRow(HMENU menu, ColourTable* table, int16_t colourId) {
    // Every call adds a row, including those with text 0, which are disabled. The row numbers that
    // reach paletteMenuCommand rest on the order of these calls.
    const auto add = [&](int16_t text, bool enabled) {
        char name[256] = {};
        LoadIndexedCString(name, kMenuTexts, text);
        const int32_t item = MenuAppendItem(menu, name);
        MenuEnableCommand(menu, item, enabled);
    };
    ColourListExchange* list = table ? colourListOf(table) : nullptr;
    ColourResource* entry = colourId >= 0 ? colourEntryOf(table, colourId) : nullptr;
    // For the None row or an id missing from the table every command but New is disabled.
    const bool real = entry != nullptr;
    const bool locked = real && colourRecordLocked(*entry);
    const bool inUse = real && entry->registry().busy != 0;
    const bool spot = real && !standardColour(colourId) && colourHasProperty(table, colourId, kSpotColourProperty);
    // The tests that need no model come first; the colour model is asked only about an unlocked,
    // non-standard colour that is not a multi-ink.
    bool spotChangeable = real && !locked && !standardColour(colourId) &&
                          colourKind(table, colourId) != kColourKindMultiInk;
    if (spotChangeable) {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        getColourValue(table, colourId, kColourValueFirst, &model, value);
        const int32_t answer = callColourModel10(model, value);
        // An answer of -2 or 2 keeps the spot state as it is, so the command is disabled.
        for (int32_t fixed : kSpotStateFixed)
            if (answer == fixed) spotChangeable = false;
    }
    add(kMenuTextNew, list && !list->isLocked());
    add(0, false);
    add(kMenuTextEdit, real && !fixedDefinition(colourId));
    add(kMenuTextDuplicate, real && colourId != kNoneColour && !inUse);
    add(kMenuTextDelete, real && !standardColour(colourId) && !locked);
    add(0, false);
    // The text names the state the command leads to: a spot colour offers to become a process
    // colour.
    add(spot ? kMenuTextMakeProcess : kMenuTextMakeSpot, spotChangeable);
}
