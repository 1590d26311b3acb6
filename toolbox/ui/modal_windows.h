// Questions asked in a window of their own while a window system is installed
// (toolbox/ui/native_windows.h): a form of texts, text fields, check boxes, choices and
// buttons, shown in front of the program's windows and run modally until one of its buttons
// ends it. Alerts, modal dialog runs and the file dialogs answer through it once the window
// session installs its responders; headless (every other test) nothing here runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/alerts.h"
#include "toolbox/platform_types.h"

class DialogRecord;

struct ModalField {
    // A user field is drawn by the form's drawUser; a press on it is a change, at the point
    // the form keeps in pressedAt.
    // A list shows its choices as rows; a press on one chooses it (chosen), and the change
    // is heard while the button is still down, so that its hearer may follow a drag.
    enum Kind : uint8_t { kLabel, kTextField, kCheck, kChoice, kButton, kUser, kList } kind = kLabel;
    int16_t id = 0;  // the button's answer; the dialog item of other fields
    std::string text;  // a label's or button's words, a text field's contents
    bool checked = false;
    std::vector<std::string> choices;  // a choice's rows; a click shows the next one
    int32_t chosen = -1;
    // A list whose rows the form's drawRow draws, each rowHeight pixels high (0: a line).
    bool ownerDrawn = false;
    int32_t rowHeight = 0;
    // A list's first row shown: the wheel over the list scrolls its rows.
    int32_t firstRow = 0;
    // A choice's face when it shows a choice made elsewhere (empty: its chosen row).
    std::string face;
    bool enabled = true;
    // Where the field lies in the window; an empty one is laid out by the form (the fields
    // one under the other, the buttons along the bottom).
    SysRect place{};

    static ModalField of(Kind kind, int16_t id, std::string text) {
        ModalField f;
        f.kind = kind;
        f.id = id;
        f.text = std::move(text);
        return f;
    }
};

struct ModalForm {
    std::string title;
    std::vector<ModalField> fields;
    int16_t defaultButton = 1;  // Return
    int16_t cancelButton = 2;   // Escape, and the window's close box
    // The window's inner size when the fields have places of their own (0: the form's
    // width, and the height the laid-out fields need); it grows to hold every field.
    int32_t width = 0, height = 0;
    // Draws a user field, with a drawing port of the window current, after the others.
    std::function<void(size_t index)> drawUser;
    // Draws row `row` of an owner-drawn list field into its rectangle (window coordinates)
    // through the device context, after the list's background.
    std::function<void(size_t index, int32_t row, const SysRect& rect, HDC dc)> drawRow;
    // Where the last press on a user field was (window coordinates).
    SysPoint pressedAt{};
    // Where the window opens on the screen; none: over the active window.
    std::optional<SysPoint> at;
};

// Hears a change the person made to field `index` of the form (a button other than the
// default and the cancel one counts as a change); it may change the form. Answers the
// button that ends the run now, or 0 to go on.
using ModalFieldChanged = std::function<int16_t(ModalForm& form, size_t index)>;

// Shows the form until a button ends it and answers that button (the cancel button when the
// program is asked to end meanwhile); 0 when no window system is installed. The form holds
// what the person left in its fields.
int16_t RunModalForm(ModalForm& form, const ModalFieldChanged& changed = {});

// The alert responder that asks in a window: the alert's text and its buttons, by alert id
// (the button's answer is its place, from 1); an alert of another id asks OK (1) and
// Cancel (2), one that only informs shows OK.
AlertResponder ModalAlertResponder(std::map<int32_t, std::vector<std::string>> buttonsByAlert);

// The popup menu responder that shows the menu's rows as buttons in a window at the point
// (MenuSetResponder): the chosen row's item number, 0 when closed or Escape.
int32_t ModalPopupMenu(HMENU menu, SysPoint at);

// Shows a modal dialog run in a window: its labels, text and numeric fields, check boxes,
// popups and lists (as choices; an owner-drawn list's rows drawn by its drawer; one with a
// menu attached as a popup whose face the menu gives), buttons and user items (drawn by their handlers), each at
// the item's rectangle when it has one (the window then as large as the dialog's), each
// change going to the dialog's handlers as the item hit a person's action gives; answers
// the item that ended it. For DlgSetPresenter.
int16_t RunDialogWindow(DialogRecord& dialog);

// Shows a modeless dialog in a floating window of its own, drawn and fed as a modal run's
// window is but without a loop of its own: the main loop brings its input, Return tells the
// dialog kDlgEventEnter, and the close box closes it through its palette's close path (or
// tells it kDlgEventClosing and closes it), and the right button on a list asks for the
// popup of the row under the mouse (DlgPopUpListRow). HideDialogWindow takes the window down, keeping
// where it was for the next window of the dialog's id. For DlgSetModelessPresenter.
void ShowDialogWindow(DialogRecord& dialog);
void HideDialogWindow(DialogRecord& dialog);
// What a person does in such a window (a field typed, Return, a click, the close box, a
// user item drawn) reaches its dialog inside `scope`, which the program installs so that
// its palettes act on the document of the window they float over; empty: as it comes.
using DialogWindowScope = std::function<void(const std::function<void()>& run)>;
void SetDialogWindowScope(DialogWindowScope scope);
// Where the windows of some dialogs were last, kept beyond the session by the program: load
// answers the top-left of a dialog id's window (false: none kept, it opens where the first
// window of its id opens), save is told where one was when it went. Empty: the places are
// kept for the session only.
struct DialogWindowPlaces {
    std::function<bool(int16_t dialogId, SysPoint* at)> load;
    std::function<void(int16_t dialogId, SysPoint at)> save;
};
void SetDialogWindowPlaces(DialogWindowPlaces places);
// Takes down every such window (their dialogs stay open, as records), before the
// presenter is taken away.
void HideDialogWindows();
// The window of a modeless dialog shown so (0: none).
HWND DialogWindowOf(const DialogRecord* dialog);
// Moves and sizes such a window to a rectangle of the screen, without activating it (a
// window that floats over a place of another window follows that place); false when the
// dialog has no such window or the rectangle is empty.
bool MoveDialogWindow(const DialogRecord* dialog, const SysRect& screen);
// The modeless dialog shown in the window (null: none).
DialogRecord* DialogOfWindow(HWND window);

// While a window draws its user fields, the device context they draw through (0 at any
// other time), for items whose drawing code takes a device context of its own.
HDC DialogUserFieldDc();

// Where the window shows one of its dialog's items (client coordinates); false when the
// dialog has no such window or the window does not show the item.
bool DialogWindowItemRect(const DialogRecord* dialog, int16_t item, SysRect* out);

// The file dialogs' responder that asks for the path in a window, starting from `folder`.
bool ModalFileDialog(bool save, const std::string& prompt, const std::string& suffix, const std::string& folder,
                     std::string* chosen);
