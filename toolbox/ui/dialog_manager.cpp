/*
 * Keeps dialogs as records of numbered items and panes, and drives them by events. Opening a
 * dialog tells its panes the title, define and set-up events; later input reaches them through
 * DialogRecord::deliver. The item functions work on the record in gCurrent, which deliver sets for
 * the length of a delivery and then puts back, so handlers need not name their dialog. A modal run
 * takes its answers from a scripted queue, or from a presenter when the queue is empty. A modeless
 * dialog lasts until DlgClose, which puts off the delete while a delivery to it is running.
 */
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/dialog_item_kind.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>

#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/resources.h"
#include "toolbox/script_exhausted.h"

namespace {
// The dialog that itemOf and the item functions work on, or null. It is borrowed: a modal record
// lives on the stack of DlgRunModal, and a modeless one is deleted by DlgClose or deliver, which
// clear this pointer when it still names the record.
DialogRecord* gCurrent = nullptr;
// Dialogs whose events are being delivered (with the depth), and those of them closed by
// one of their own handlers: such a dialog goes once its last delivery has returned.
std::map<const DialogRecord*, int> gDelivering;
std::set<const DialogRecord*> gClosePending;

// One for the process, made on first use. Answers are taken from the front, one for each pass of
// the modal loop, so an OK that is refused uses up its answer and the next pass needs another.
struct Script {
    std::deque<DialogAnswer> answers;
    DialogPresenter presenter;
    ModelessPresenter modeless;
    std::vector<DialogLogEntry> log;
};
Script& script() {
    static Script s;
    return s;
}

// Null covers both no current dialog and a number that the dialog lacks, so callers have one
// pointer to test.
DialogItem* itemOf(int16_t number) { return gCurrent ? gCurrent->item(number) : nullptr; }

// Running dialog timers by their 16-bit id: the dialog and the message queue's timer.
struct DialogTimer {
    DialogRecord* dialog = nullptr;
    uintptr_t queueTimer = 0;
};
std::map<uint16_t, DialogTimer> gTimers;
uint16_t gLastTimer = 0;

// Erasing gives the next iterator, so the loop steps by hand only past entries it keeps. DlgClose
// calls this after the close event, so timers started while that event is handled are stopped too.
void stopTimersOf(const DialogRecord* dialog) {
    for (auto it = gTimers.begin(); it != gTimers.end();) {
        if (it->second.dialog != dialog) {
            ++it;
            continue;
        }
        KillTimer(0, it->second.queueTimer);
        it = gTimers.erase(it);
    }
}

// The queue's callback for dialog timers. The queue passes its own number, not the dialog's 16-bit
// id, so the entry is searched by value.
void dialogTimerFired(HWND, uint32_t, uintptr_t queueTimer, uint32_t) {
    auto it = std::find_if(gTimers.begin(), gTimers.end(), [&](const auto& t) { return t.second.queueTimer == queueTimer; });
    // A timer without an entry belongs to no dialog now; killing it stops it from firing again.
    if (it == gTimers.end()) {
        KillTimer(0, queueTimer);
        return;
    }
    // The id and the dialog are copied out before the delivery, because a handler may stop this
    // timer and so erase the entry that the iterator points at.
    const uint16_t id = it->first;
    DialogRecord* dialog = it->second.dialog;
    // The handler gets the address of these two words in the event's value: the id, and a flag
    // preset to 1 that it sets to 0 to stop the timer. They live only for this call.
    int32_t words[2] = {id, 1};
    DialogEvent e;
    e.code = kDlgEventTimer;
    e.detail = id;
    e.value = reinterpret_cast<intptr_t>(words);
    dialog->deliver(e);
    // A handler may have stopped it, or closed its dialog, meanwhile.
    if (words[1] == 0) DlgStopTimer(id);
}

// The result points into the item's row vector, so adding, deleting or sorting rows leaves it
// stale; use it before any of these. Null stands for a missing item and for a row outside 0 to
// size - 1.
DialogRow* rowOf(int16_t item, int32_t row) {
    DialogItem* it = itemOf(item);
    if (!it || row < 0 || row >= static_cast<int32_t>(it->rows.size())) return nullptr;
    return &it->rows[static_cast<size_t>(row)];
}

// The cells are menu handles that the row owns, with 0 for an empty slot. DlgListClear,
// DlgListDeleteRow and the record's destructor call this before the row goes.
void disposeCells(DialogRow& row) {
    for (HMENU cell : row.cells)
        if (cell) MenuDispose(cell);
    row.cells.clear();
}

// Numeric and text items count as having rows only once offerChoices has set their choices flag. A
// null item gives false, so itemOf's result can be passed straight in.
bool hasRows(const DialogItem* it) {
    return it && (it->kind == DlgItemKind::popup || it->kind == DlgItemKind::list ||
                  ((it->kind == DlgItemKind::numeric || it->kind == DlgItemKind::text) && it->choices));
}

// Makes a dialog current for a scope, also when an exception passes.
class CurrentScope {
public:
    // Scopes nest: when a handler runs another dialog, its own dialog is current again once the
    // inner scope ends.
    explicit CurrentScope(DialogRecord* d) : previous_(DlgSetCurrent(d)) {}
    ~CurrentScope() { DlgRestoreCurrent(previous_); }

private:
    DialogRecord* previous_;
};

// Tells a dialog's panes (or the one page added) the opening events; false, with nothing
// told after the describe event, when the pane answered it with no dialog id: its items
// cannot be found, so it cannot be shown. A pane that does not answer the describe event
// is told the rest as before.
bool openEvents(DialogRecord& d, DialogPane* only) {
    // A page added to a dialog hears the same events as the dialog's own panes.
    for (uint32_t code : {kDlgEventTitle, kDlgEventDefineItems, kDlgEventBeforeSetUp, kDlgEventSetUp}) {
        // Each step gets a new event, so a result or value left by one handler does not leak into
        // the next step.
        DialogEvent e;
        e.code = code;
        DialogPaneDescription description;
        const intptr_t asked = reinterpret_cast<intptr_t>(&description);
        // The title event carries the address of the description. A handler either fills the
        // description, as DialogPane::describe does, or replaces the value with the dialog id
        // itself.
        if (code == kDlgEventTitle) e.value = asked;
        const int32_t answered = d.deliver(e, only);
        // Only the title event's answer decides anything; answers to the other three are ignored.
        if (code != kDlgEventTitle) continue;
        // The id comes in the description, as the answer in place of it, or from the class.
        DialogPane* pane = only ? only : d.main();
        // If the description holds 1712, that wins. If it holds 0 and the handler set the value to
        // 1712, the value is the id. A value still equal to the address was not touched, so the
        // pane's own dialogId() is used.
        const intptr_t id = description.dialogId ? description.dialogId : e.value != asked ? e.value : pane->dialogId();
        if (id == 0 && answered) return false;
        // A whole dialog's title is the dialog's; a page's names it among the pages.
        if (!only && description.topLevel && description.title[0]) d.title = description.title;
        if (!only) {
            d.windowKind = description.windowKind;
            d.windowEvents = description.windowEvents != 0;
        }
        // Titles are kept by pane address. A page without a title erases the entry, so a name left
        // by an earlier pane at the same address is not shown for this one.
        if (only && description.title[0]) d.pageTitles[only] = description.title;
        else if (only) d.pageTitles.erase(only);
    }
    return true;
}

// Writes four decimals, then cuts the zeros at the end and a point left bare: 0x18000 gives 1.5,
// and 0x10000 goes from 1.0000 to 1. Four decimals are coarser than 1/65536, so a value read back
// from the text can differ in its low bits: 0x10001 also shows as 1.
std::string fixedText(Fixed v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v / 65536.0);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

// A null pane answers 0, the same as a pane that did not handle the event.
int32_t paneDispatcher(DialogPane* pane, DialogEvent& event) { return pane ? pane->handleEvent(event) : 0; }

// Releases the resource context that describe fetched; a pane that was never described holds none.
DialogPane::~DialogPane() {
    if (resourceContext_) ResourceContextRelease(resourceContext_);
}

// Helper for a pane's title handler: fills the description whose address openEvents put in the
// event's value. It answers 1 even when it fills nothing, and openEvents takes that as an answer,
// so a pane whose id is 0 is then refused.
int32_t DialogPane::describe(const DialogEvent& event, const std::string& title, bool topLevel) {
    auto* description = reinterpret_cast<DialogPaneDescription*>(event.value);
    if (event.code != kDlgEventTitle || !description) return 1;
    // Fetched on the first call and kept, so describing the pane again reuses the same context.
    if (!resourceContext_) ResourceContextGet(0, 0, &resourceContext_);
    description->dialogId = dialogId_;
    description->resourceContext = resourceContext_;
    // One byte is kept back for the closing zero; a longer title is cut.
    const size_t n = std::min(title.size(), sizeof description->title - 1);
    std::memcpy(description->title, title.data(), n);
    description->title[n] = 0;
    if (topLevel) description->topLevel = 1;
    return 1;
}

// The main pane must not be null, since it is written to at once; both DlgOpenModeless and
// DlgRunModal test it first. ownsMain settles whether the destructor deletes the pane or only
// detaches it.
DialogRecord::DialogRecord(DialogPane* main, bool ownsMain) : main_(main), ownsMain_(ownsMain) {
    main_->dialog_ = this;
}

DialogRecord::~DialogRecord() {
    // This comes first because the user items' handlers are called with their owner pane active
    // and may look items up, so panes and items must still exist.
    disposeUserItems();
    for (auto& [number, item] : items_) {
        for (DialogRow& row : item.rows) disposeCells(row);
        if (item.popupMenu) MenuDispose(item.popupMenu);
    }
    owned_.clear();
    if (ownsMain_) delete main_;
    else main_->dialog_ = nullptr;
}

// Sends the event to one pane or, without a target, to the main pane and then the adopted pages.
// The last nonzero answer wins: answers of 3, 0, 5 and 0 give 5. All panes get the same event
// object, so what one writes in it the next one sees.
int32_t DialogRecord::deliver(DialogEvent& event, DialogPane* target) {
    int32_t answer = 0;
    ++gDelivering[this];
    {
        CurrentScope scope(this);
        // The list of panes is a copy, so a handler can add a page while it is walked; that page
        // does not hear this event.
        std::vector<DialogPane*> to = target ? std::vector<DialogPane*>{target} : panes();
        for (DialogPane* p : to) {
            // While a pane is called, item() looks among its items first and define() makes it the
            // owner of new ones. The old value is put back because deliveries nest.
            DialogPane* saved = defining_;
            defining_ = p;
            if (int32_t r = paneDispatcher(p, event)) answer = r;
            defining_ = saved;
        }
    }
    // Only the outermost delivery brings the depth to 0. If DlgClose was called meanwhile, the
    // record is deleted here, so nothing after this block may touch a member; the answer is a
    // local.
    if (--gDelivering[this] == 0) {
        gDelivering.erase(this);
        if (gClosePending.erase(this)) {
            // The scope has already restored the record that was current before, and that may be
            // this one.
            if (gCurrent == this) gCurrent = nullptr;
            delete this;
        }
    }
    return answer;
}

DialogItem* DialogRecord::item(int16_t number) {
    // Panes number their items on their own: the active pane's item first, else the
    // first item of the number in the order of definition.
    if (defining_)
        for (auto& [n, it] : items_)
            if (n == number && it.owner == defining_) return &it;
    for (auto& [n, it] : items_)
        if (n == number) return &it;
    return nullptr;
}

// For code that calls a handler directly instead of through deliver. The caller must pass the
// returned pane back in afterwards, or later lookups would prefer the wrong pane's items.
DialogPane* DialogRecord::enterPane(DialogPane* pane) {
    DialogPane* saved = defining_;
    defining_ = pane;
    return saved;
}

// An item is known by its number and owner together, so two panes can both have an item 4.
// Defining the same one again keeps its record: the text, rows and flags stay, and only the kind,
// the owner and a popup's value are set.
DialogItem& DialogRecord::define(int16_t number, DlgItemKind kind) {
    DialogPane* owner = defining_ ? defining_ : main_;
    DialogItem* it = nullptr;
    for (auto& [n, existing] : items_)
        if (n == number && existing.owner == owner) it = &existing;
    if (!it) {
        items_.emplace_back(number, DialogItem{});
        it = &items_.back().second;
    }
    it->kind = kind;
    it->owner = owner;
    // No row is chosen yet; 0 would mean the first row.
    if (kind == DlgItemKind::popup) it->value = -1;
    return *it;
}

// From here the record owns the pane: it is deleted with the record, or earlier by disown.
void DialogRecord::adopt(DialogPane* pane) {
    pane->dialog_ = this;
    owned_.emplace_back(pane);
}

// Dropping the owning pointer deletes the pane, so the caller's pointer is dead afterwards.
void DialogRecord::disown(DialogPane* pane) {
    std::erase_if(owned_, [pane](const auto& owned) { return owned.get() == pane; });
}

// The main pane comes first and the pages follow in the order they were added; in deliver this
// order settles whose answer wins.
std::vector<DialogPane*> DialogRecord::panes() const {
    std::vector<DialogPane*> all{main_};
    for (const auto& p : owned_) all.push_back(p.get());
    return all;
}

DialogRecord* DlgGetCurrentRecord() { return gCurrent; }

DialogRecord* DlgSetCurrent(DialogRecord* dialog) {
    DialogRecord* old = gCurrent;
    gCurrent = dialog;
    return old;
}

void DlgRestoreCurrent(DialogRecord* previous) { gCurrent = previous; }

// The record lives until DlgClose. If its pane cannot be opened, it is deleted here and null is
// answered; with ownsPane set, the pane goes with it. The new dialog is not left current, since
// each delivery makes it so for its own length.
DialogRecord* DlgOpenModeless(DialogPane* pane, bool ownsPane) {
    if (!pane) return nullptr;
    auto* d = new DialogRecord(pane, ownsPane);
    if (!openEvents(*d, nullptr)) {
        delete d;
        return nullptr;
    }
    if (script().modeless.show) script().modeless.show(*d);
    return d;
}

// Takes only records made with new, as DlgOpenModeless makes them, because the record ends in a
// delete here or in deliver. A second call while the close is pending does nothing, so a handler
// that closes its dialog twice does not send the close event twice.
void DlgClose(DialogRecord* dialog) {
    if (!dialog || gClosePending.count(dialog)) return;
    // Closed by a handler of its own: it hears the close now and goes when that handler's
    // delivery returns, so that nothing below it touches a freed dialog.
    const bool delivering = gDelivering.count(dialog) != 0;
    // Marked before the close event goes out. That delivery runs inside the one already under way,
    // so the depth stays above 0 and the delete waits for the outermost one to return.
    if (delivering) gClosePending.insert(dialog);
    DialogEvent e;
    e.code = kDlgEventClose;
    dialog->deliver(e);
    stopTimersOf(dialog);
    // Its window goes with it (a window that is handling a message goes once it has).
    if (script().modeless.hide) script().modeless.hide(*dialog);
    if (gCurrent == dialog) gCurrent = nullptr;
    // With a delivery under way, deliver does the delete instead.
    if (!delivering) delete dialog;
}

uint16_t DlgStartTimer(uint32_t millis) {
    // The timer belongs to the current dialog, so one is needed. The limit on the count leaves an
    // id free; without it the search below could run for ever.
    if (!gCurrent || gTimers.size() >= kNoDialogTimer - 1) return kNoDialogTimer;
    // The next id not in use, never the no-timer word.
    do gLastTimer = static_cast<uint16_t>(gLastTimer + 1 == kNoDialogTimer ? 1 : gLastTimer + 1);
    while (gTimers.count(gLastTimer));
    // This number is the queue's and goes only to KillTimer and the callback; the dialog gets the
    // 16-bit id.
    const uintptr_t queueTimer = SetTimer(0, 0, millis, dialogTimerFired);
    if (!queueTimer) return kNoDialogTimer;
    // A queue emptied between runs may give a number again that a forgotten entry holds.
    std::erase_if(gTimers, [&](const auto& t) { return t.second.queueTimer == queueTimer; });
    gTimers[gLastTimer] = DialogTimer{gCurrent, queueTimer};
    return gLastTimer;
}

// An id that is unknown or already stopped just answers false. dialogTimerFired counts on this
// when the handler cleared the flag and also stopped the timer itself.
bool DlgStopTimer(uint16_t id) {
    auto it = gTimers.find(id);
    if (it == gTimers.end()) return false;
    KillTimer(0, it->second.queueTimer);
    gTimers.erase(it);
    return true;
}

// One above the highest number used by any pane of the dialog: items 1, 2 and 7 give 8. It answers
// 0 without a current dialog or when INT16_MAX is taken. The number is not reserved, so a second
// call before the item is defined gives the same one.
int16_t DlgNewItemNumber() {
    if (!gCurrent) return 0;
    int16_t highest = 0;
    for (const auto& [number, item] : gCurrent->items()) highest = std::max(highest, number);
    return highest == INT16_MAX ? 0 : static_cast<int16_t>(highest + 1);
}

// Takes over the pane whatever it answers: on an error the pane has been deleted and the caller
// must not use it again.
int32_t DlgAddPane(int16_t holderItem, DialogPane* pane) {
    DialogItem* holder = itemOf(holderItem);
    if (!pane) return paramErr;
    if (!holder || holder->kind != DlgItemKind::paneArea) {
        delete pane;  // the dialog manager owns what it is given
        return paramErr;
    }
    // The page is adopted and listed before its opening events, so that its handlers already find
    // it in the area. When openEvents refuses it, the steps are undone, ending with disown, which
    // deletes it.
    gCurrent->adopt(pane);
    holder->panes.push_back(pane);
    // A shownPane below 0 means that no page is in sight yet.
    const bool first = holder->shownPane < 0;
    if (first) holder->shownPane = 0;
    if (!openEvents(*gCurrent, pane)) {
        holder->panes.pop_back();
        if (first) holder->shownPane = -1;
        gCurrent->disown(pane);
        return paramErr;
    }
    // The first page of an area is the one in sight, and is told so once it is set up.
    if (first) {
        DialogEvent shown;
        shown.code = kDlgEventPaneShown;
        gCurrent->deliver(shown, pane);
    }
    return noErr;
}

namespace {
// A count, not a flag, because a handler can run a second modal dialog inside the first.
// ModalRunCount lowers it in its destructor, so a run that ends by ScriptExhausted is counted out
// too.
int32_t gModalRuns = 0;
struct ModalRunCount {
    ModalRunCount() { ++gModalRuns; }
    ~ModalRunCount() { --gModalRuns; }
};
}  // namespace

bool DlgModalRunning() { return gModalRuns > 0; }

// Runs the dialog to its end and answers the item that ended it: 1 is OK, and any other item is
// told to the panes as a cancel. It answers 0 when the pane is null or could not be opened. The
// pane stays the caller's, who can read its state afterwards, as PickColour does.
int16_t DlgRunModal(DialogPane* pane) {
    if (!pane) return 0;
    Script& s = script();
    // The record is on the stack, so handlers end the run through DlgEndRunAsItem; DlgClose would
    // delete what was not made with new.
    DialogRecord d(pane, false);
    // Declared after the record, so it is undone first and the record that was current before is
    // back when this one is destroyed.
    CurrentScope scope(&d);
    ModalRunCount counted;
    if (!openEvents(d, nullptr)) return 0;
    int32_t refusals = 0;
    int16_t end = 0;
    // The dialog takes its own input: what is done in it reads the keys held as it is done,
    // not those of the message that opened it.
    LiveKeyState liveKeys;
    for (;;) {
        int16_t answered = 0;
        if (d.endRequest) {
            // A handler ended the run as the dialog opened (it has nothing to show): it is
            // neither shown nor answered.
        } else if (s.answers.empty() && s.presenter) {
            // No scripted answer: the person answers, in the dialog's window.
            answered = s.presenter(d);
            // A presenter must name a real item. Zero or less counts as a dialog that could not be
            // shown and ends the run with an exception, where looping would only ask again.
            if (answered <= 0)
                throw ScriptExhausted("modal dialog " + std::to_string(d.id()) + " could not be shown");
        } else {
            if (s.answers.empty())
                throw ScriptExhausted("modal dialog " + std::to_string(d.id()) + " has no scripted answer");
            // The answer is taken off the queue before its actions run, because the actions may
            // open a further dialog that takes the next answer.
            DialogAnswer a = std::move(s.answers.front());
            s.answers.pop_front();
            // Answers are matched by dialog id, so a script that has got out of step stops here
            // and does not feed its answers to the wrong dialogs.
            if (a.dialogId != d.id())
                throw ScriptExhausted("modal dialog " + std::to_string(d.id()) + " met the answer for dialog " +
                                      std::to_string(a.dialogId));
            if (a.actions) a.actions();
            answered = a.endItem;
        }
        // A handler that ended the run decides how it ends, in place of the script.
        end = d.endRequest ? d.endRequest : answered;
        DialogEvent e;
        if (end == 1) {
            e.code = kDlgEventCheckOk;
            d.deliver(e);
            if (e.result == kDlgRefuse) {
                ++refusals;
                // Without this a handler's earlier request would end each later pass in the same
                // way, and nobody would be asked again.
                d.endRequest = 0;
                continue;
            }
            // A new event, so that what the check left in the old one does not travel with the OK
            // event.
            e = DialogEvent{};
            e.code = kDlgEventOk;
        } else {
            e.code = kDlgEventCancel;
        }
        d.deliver(e);
        break;
    }
    // Told after OK or Cancel, when the end is settled. The log entry follows, so a run that
    // throws or is not opened leaves none.
    DialogEvent close;
    close.code = kDlgEventClose;
    d.deliver(close);
    s.log.push_back({d.id(), end, refusals, d.title});
    return end;
}

// Only notes the wish; the modal loop reads it once the presenter or the script's actions have
// returned. Item 0 is refused because 0 in endRequest means that nothing was asked.
bool DlgEndRunAsItem(int16_t item) {
    if (!gCurrent || item <= 0) return false;
    gCurrent->endRequest = item;
    return true;
}

bool DlgDefineItem(int16_t item, DlgItemKind kind) {
    if (!gCurrent) return false;
    gCurrent->define(item, kind);
    return true;
}

// The limits do not stop text outside them from being entered; they are applied when the number is
// read, by DlgGetItemFixed and DlgGetItemFixedBeyondLimits.
bool DlgDefineNumericItem(int16_t item, Fixed minimum, Fixed maximum, int16_t format) {
    if (!gCurrent || minimum > maximum) return false;
    DialogItem& it = gCurrent->define(item, DlgItemKind::numeric);
    it.minimum = minimum;
    it.maximum = maximum;
    it.format = format;
    return true;
}

// A field just defined (defined: whether that succeeded) takes choice rows, none chosen.
static bool offerChoices(int16_t item, bool defined) {
    DialogItem* it = defined ? itemOf(item) : nullptr;
    if (!it) return false;
    it->choices = true;
    it->value = -1;
    return true;
}

bool DlgDefineNumericChoiceItem(int16_t item, Fixed minimum, Fixed maximum, int16_t format) {
    return offerChoices(item, DlgDefineNumericItem(item, minimum, maximum, format));
}

bool DlgDefineTextChoiceItem(int16_t item) { return offerChoices(item, DlgDefineItem(item, DlgItemKind::text)); }

bool DlgSetItemHelp(int16_t item, int32_t helpId) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    it->helpId = helpId;
    return true;
}

int32_t DlgGetItemHelp(int16_t item) {
    DialogItem* it = itemOf(item);
    return it ? it->helpId : 0;
}

// Changes the limits only. Text already in the field stays, and the next read judges it by the new
// range.
bool DlgSetItemFixedRange(int16_t item, Fixed minimum, Fixed maximum) {
    DialogItem* it = itemOf(item);
    if (!it || minimum > maximum) return false;
    it->minimum = minimum;
    it->maximum = maximum;
    return true;
}

// Gives the end in another numbering: item 1 becomes result 2, and item 2 becomes 1. Any other
// ending item leaves *result as the caller preset it and still answers noErr.
int32_t DlgRunModal2(DialogPane* pane, int32_t* result) {
    if (!pane || !result) return paramErr;
    const int16_t end = DlgRunModal(pane);
    if (end == 0) return paramErr;  // the pane could not be shown: the result stays as preset
    if (end == 1) *result = 2;
    else if (end == 2) *result = 1;
    return noErr;
}

// noErr does not mean that there is a dialog: *out is null when none is current.
OSErr DlgGetContext(int32_t, DialogRecord** out) {
    if (!out) return paramErr;
    *out = DlgGetCurrentRecord();
    return noErr;
}

bool DlgSetItemFlags(int16_t item, uint32_t flags) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    it->attributes = flags;
    return true;
}

uint32_t DlgGetItemFlags(int16_t item) {
    const DialogItem* it = itemOf(item);
    return it ? it->attributes : 0;
}

// A property has at most one entry, so setting it again overwrites the value.
bool DlgSetListProperty(int16_t item, uint32_t property, int32_t value) {
    DialogItem* it = itemOf(item);
    if (!it || (it->kind != DlgItemKind::list && it->kind != DlgItemKind::popup)) return false;
    for (auto& [p, v] : it->listProperties)
        if (p == property) {
            v = value;
            return true;
        }
    it->listProperties.emplace_back(property, value);
    return true;
}

// out may be null, to ask only whether the property was set.
bool DlgGetListProperty(int16_t item, uint32_t property, int32_t* out) {
    const DialogItem* it = itemOf(item);
    if (!it) return false;
    for (const auto& [p, v] : it->listProperties)
        if (p == property) {
            if (out) *out = v;
            return true;
        }
    return false;
}

// Counted in bytes. Text already held is cut at once, and DlgSetItemText cuts whatever comes
// later.
bool DlgSetTextLimit(int16_t item, int16_t limit) {
    DialogItem* it = itemOf(item);
    if (!it || limit < 0) return false;
    it->textLimit = limit;
    if (it->text.size() > static_cast<size_t>(limit)) it->text.resize(static_cast<size_t>(limit));
    return true;
}

// Enabled and disabled replace each other and leave the hidden bit alone; enabled wins when both
// are passed. Hidden can only be added here, and DlgShowItem takes it away. Passing kItemEnabled
// for a hidden, disabled item therefore leaves it enabled but still hidden.
bool DlgSetItemState(int16_t item, int32_t state) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    if (state & kItemEnabled) it->state = (it->state & kItemHidden) | kItemEnabled;
    else if (state & kItemDisabled) it->state = (it->state & kItemHidden) | kItemDisabled;
    if (state & kItemHidden) it->state |= kItemHidden;
    return true;
}

int32_t DlgGetItemState(int16_t item) {
    DialogItem* it = itemOf(item);
    return it ? it->state : 0;
}

DlgItemKind DlgGetItemKind(int16_t item) {
    const DialogItem* it = itemOf(item);
    return it ? it->kind : DlgItemKind::none;
}

bool DlgShowItem(int16_t item, bool show) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    it->state = show ? (it->state & ~kItemHidden) : (it->state | kItemHidden);
    return true;
}

bool DlgSetItemText(int16_t item, const std::string& text) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    // A negative limit counts as 0; cast to size_t as it is, it would turn into a huge length and
    // cut nothing.
    it->text = text.substr(0, static_cast<size_t>(std::max<int16_t>(it->textLimit, 0)));
    return true;
}

std::string DlgGetItemText(int16_t item) {
    DialogItem* it = itemOf(item);
    return it ? it->text : std::string();
}

// For an item with rows the value is the chosen row, so it goes through DlgListSelectRow, which
// keeps the row marks in step and refuses a row that does not exist. -1 clears the choice.
bool DlgSetItemValue(int16_t item, int32_t value) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    if (hasRows(it)) return DlgListSelectRow(item, value);
    it->value = value;
    return true;
}

int32_t DlgGetItemValue(int16_t item) {
    DialogItem* it = itemOf(item);
    return it ? it->value : 0;
}

int32_t DlgGetItemInt(int16_t item) { return DlgGetItemValue(item); }
bool DlgSetCheck(int16_t item, bool on) { return DlgSetItemValue(item, on ? 1 : 0); }
bool DlgGetCheck(int16_t item) { return DlgGetItemValue(item) != 0; }

// The number is kept only as the item's text, so the text limit applies to it and a later read
// parses it again.
bool DlgSetItemFixed(int16_t item, Fixed value) { return DlgSetItemText(item, fixedText(value)); }

// Blanks may follow the number. An empty field, other text after the number or a value that is not
// finite answers paramErr and leaves *out alone. A number below the item's range answers -1 and
// one above it 1, with the value stored in both cases.
int32_t DlgGetItemFixedBeyondLimits(int16_t item, Fixed* out) {
    DialogItem* it = itemOf(item);
    if (!it || !out) return paramErr;
    const char* begin = it->text.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    if (end == begin || (end && *end) || !std::isfinite(v)) return paramErr;
    // Scaled as a double and clamped before the cast, which is undefined beyond 32 bits. The
    // limits are compared with the unclamped number: 40000 scales to 2621440000, is stored as
    // kFixedMax and answers 1.
    const double scaled = std::round(v * 65536.0);
    *out = static_cast<Fixed>(std::clamp<double>(scaled, kFixedMin, kFixedMax));
    if (scaled < it->minimum) return -1;
    if (scaled > it->maximum) return 1;
    return noErr;
}

// The strict form: *out is written only for a number within the limits, so a value preset by the
// caller survives any other answer.
int32_t DlgGetItemFixed(int16_t item, Fixed* out) {
    Fixed v = 0;
    const int32_t result = out ? DlgGetItemFixedBeyondLimits(item, &v) : paramErr;
    if (result == noErr) *out = v;
    return result;
}

// An end that is negative or past the text means the end of the text, and the start is then held
// between 0 and that end. In a text of 5 bytes, 2 and -1 select 2 to 5, while 9 and 3 give the
// empty selection at 3.
bool DlgSelectItemText(int16_t item, int32_t start, int32_t end) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    auto length = static_cast<int32_t>(it->text.size());
    if (end < 0 || end > length) end = length;
    it->selectionStart = std::clamp(start, 0, end);
    it->selectionEnd = end;
    return true;
}

bool DlgSetItemRect(int16_t item, const IntRect& r) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    it->rect = r;
    return true;
}

bool DlgSetItemExtent(int16_t item, int32_t width) {
    DialogItem* it = itemOf(item);
    if (!it || width < 0) return false;
    // The rectangle's edges are 16-bit: a right edge beyond them is refused, never cut.
    const int16_t left = it->rect.left;
    // Added in 64 bits so that the sum cannot overflow: left 100 and width 32700 make 32800, above
    // 32767, and are refused.
    const int64_t right = static_cast<int64_t>(left) + width;
    if (right > INT16_MAX) return false;
    it->rect.right = static_cast<int16_t>(right);
    return true;
}

bool DlgGetItemRect(int16_t item, IntRect* out) {
    DialogItem* it = itemOf(item);
    if (!it || !out) return false;
    *out = it->rect;
    return true;
}

// kDlgRowEnd or a position past the last row appends; any other negative position is refused.
// *rowOut gets the place really used.
bool DlgListAddRow(int16_t item, int32_t at, int32_t* rowOut) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it)) return false;
    auto n = static_cast<int32_t>(it->rows.size());
    if (at == kDlgRowEnd || at > n) at = n;
    if (at < 0) return false;
    it->rows.insert(it->rows.begin() + at, DialogRow{});
    // A popup's value is a row number, so it moves down with its row: with row 2 chosen, a row put
    // in at 1 makes it 3. With none chosen, -1 is below every position and stays.
    if (it->kind == DlgItemKind::popup && it->value >= at) ++it->value;
    if (rowOut) *rowOut = at;
    return true;
}

bool DlgListSetRowText(int16_t item, int32_t row, const std::string& text) {
    DialogRow* r = rowOf(item, row);
    if (!r) return false;
    r->text = text;
    return true;
}

std::string DlgListGetRowText(int16_t item, int32_t row) {
    DialogRow* r = rowOf(item, row);
    return r ? r->text : std::string();
}

bool DlgListSetRowData(int16_t item, int32_t row, int64_t data) {
    DialogRow* r = rowOf(item, row);
    if (!r) return false;
    r->data = data;
    return true;
}

bool DlgListGetRowData(int16_t item, int32_t row, int64_t* out) {
    DialogRow* r = rowOf(item, row);
    if (!r || !out) return false;
    *out = r->data;
    return true;
}

bool DlgListSetRowEnabled(int16_t item, int32_t row, bool enabled) {
    DialogRow* r = rowOf(item, row);
    if (!r) return false;
    r->enabled = enabled;
    return true;
}

bool DlgListRowEnabled(int16_t item, int32_t row) {
    DialogRow* r = rowOf(item, row);
    return r && r->enabled;
}

bool DlgListSetRowStyle(int16_t item, int32_t row, int32_t style) {
    DialogRow* r = rowOf(item, row);
    if (!r) return false;
    r->style = style;
    return true;
}

int32_t DlgListGetRowStyle(int16_t item, int32_t row) {
    DialogRow* r = rowOf(item, row);
    return r ? r->style : 0;
}

bool DlgListSetMultiple(int16_t item, bool multiple) {
    DialogItem* it = itemOf(item);
    if (!it || it->kind != DlgItemKind::list) return false;
    it->multiple = multiple;
    return true;
}

// Leaves this row as the only selected one, or none for -1, and sets the value to match. Disabled
// rows are accepted here; DlgChooseRow is the one that turns them away.
bool DlgListSelectRow(int16_t item, int32_t row) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || row < -1 || row >= static_cast<int32_t>(it->rows.size())) return false;
    for (DialogRow& r : it->rows) r.selected = false;
    if (row >= 0) it->rows[static_cast<size_t>(row)].selected = true;
    it->value = row;
    return true;
}

// In a list of single choice, selecting goes through DlgListSelectRow, which clears the other
// marks. Otherwise one mark changes and the value becomes the first selected row: with rows 1 and
// 4 selected, clearing 1 leaves the value 4.
bool DlgListSetRowSelected(int16_t item, int32_t row, bool selected) {
    DialogItem* it = itemOf(item);
    DialogRow* r = rowOf(item, row);
    if (!r) return false;
    if (!it->multiple && selected) return DlgListSelectRow(item, row);
    r->selected = selected;
    std::vector<int32_t> rows = DlgListSelectedRows(item);
    it->value = rows.empty() ? -1 : rows.front();
    return true;
}

std::vector<int32_t> DlgListSelectedRows(int16_t item) {
    std::vector<int32_t> out;
    DialogItem* it = itemOf(item);
    if (!hasRows(it)) return out;
    for (size_t i = 0; i < it->rows.size(); ++i)
        if (it->rows[i].selected) out.push_back(static_cast<int32_t>(i));
    return out;
}

int32_t DlgListRowCount(int16_t item) {
    DialogItem* it = itemOf(item);
    return hasRows(it) ? static_cast<int32_t>(it->rows.size()) : 0;
}

bool DlgListClear(int16_t item) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it)) return false;
    // The cell menus must be disposed of while the rows still hold their handles.
    for (DialogRow& row : it->rows) disposeCells(row);
    it->rows.clear();
    it->value = -1;
    return true;
}

bool DlgListDeleteRow(int16_t item, int32_t row) {
    DialogItem* it = itemOf(item);
    DialogRow* r = rowOf(item, row);
    if (!r) return false;
    disposeCells(*r);
    it->rows.erase(it->rows.begin() + row);
    // Keeps the value on the same row: with row 3 chosen, deleting row 1 makes it 2, and deleting
    // row 3 itself leaves -1.
    if (it->value == row) it->value = -1;
    else if (it->value > row) --it->value;
    return true;
}

bool DlgListSetColumnCount(int16_t item, int32_t columns) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || columns < 1) return false;
    it->columns = columns;
    return true;
}

int32_t DlgListColumnCount(int16_t item) {
    DialogItem* it = itemOf(item);
    return hasRows(it) ? it->columns : 0;
}

// Column 0 is the row's own text. The others are stored one place lower, so column 2 is
// cellTexts[1] and needs a vector of at least 2. A column count below 1 is read as one column.
bool DlgListSetCellText(int16_t item, int32_t row, int32_t column, const std::string& text) {
    DialogItem* it = itemOf(item);
    DialogRow* r = rowOf(item, row);
    if (!r || column < 0 || column >= std::max(1, it->columns)) return false;
    if (column == 0) {
        r->text = text;
        return true;
    }
    if (r->cellTexts.size() < size_t(column)) r->cellTexts.resize(size_t(column));
    r->cellTexts[size_t(column) - 1] = text;
    return true;
}

// The header is the number of a label item of the dialog, and 0 takes the heading away.
// sortByHeading later finds the column by this number.
bool DlgListSetColumnHeader(int16_t item, int32_t column, int16_t header) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || column < 0 || column >= it->columns) return false;
    const DialogItem* label = header ? itemOf(header) : nullptr;
    if (header && (!label || label->kind != DlgItemKind::label)) return false;
    if (it->columnHeaders.size() < size_t(it->columns)) it->columnHeaders.resize(size_t(it->columns));
    it->columnHeaders[size_t(column)] = header;
    return true;
}

int16_t DlgListColumnHeader(int16_t item, int32_t column) {
    const DialogItem* it = itemOf(item);
    if (!hasRows(it) || column < 0 || column >= it->columns || size_t(column) >= it->columnHeaders.size()) return 0;
    return it->columnHeaders[size_t(column)];
}

// An empty compare takes the sort away: both DlgListSortByColumn and sortByHeading test for one.
bool DlgListSetColumnSort(int16_t item, int32_t column, DlgListRowCompare compare) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || column < 0 || column >= it->columns) return false;
    if (it->columnSorts.size() < size_t(it->columns)) it->columnSorts.resize(size_t(it->columns));
    it->columnSorts[size_t(column)] = compare;
    return true;
}

bool DlgListSortByColumn(int16_t item, int32_t column) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || column < 0 || size_t(column) >= it->columnSorts.size() || !it->columnSorts[size_t(column)])
        return false;
    // A copy, so that the sort keeps its function even if the callback changes the list's column
    // sorts.
    const DlgListRowCompare compare = it->columnSorts[size_t(column)];
    std::vector<int32_t> order(it->rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
    // The order reads the rows where they stand, so the rows move only once it is known.
    int32_t error = 0;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        // After the first error every pair counts as equal, so the sort finishes without calling
        // back again; its order is then thrown away.
        if (error) return false;
        uint8_t before = 0;
        error = compare(item, a, b, column, &before);
        return error == 0 && before != 0;
    });
    // The order may have changed the dialog's items or the list's rows; the order found
    // then no longer fits them, and the rows stay as they are.
    it = itemOf(item);
    if (error || !hasRows(it) || it->rows.size() != order.size()) return false;
    std::vector<DialogRow> sorted;
    sorted.reserve(order.size());
    // The order lists old row numbers by new place: 2, 0, 1 puts the old row 2 first. Equal rows
    // keep their order, as the sort is stable.
    for (const int32_t row : order) sorted.push_back(std::move(it->rows[size_t(row)]));
    it->rows = std::move(sorted);
    // The selected marks moved with their rows, but the value is a row number, so it is found
    // again from the marks.
    if (it->value >= 0) {
        const std::vector<int32_t> selected = DlgListSelectedRows(item);
        it->value = selected.empty() ? -1 : selected.front();
    }
    return true;
}

// An empty drawer turns owner drawing off and resets the height, whatever rowHeight was passed.
// With a drawer, the height must be from 1 to kMaxOwnerDrawnRowHeight.
bool DlgListSetRowDrawer(int16_t item, DlgListRowDrawer drawer, int32_t rowHeight) {
    DialogItem* it = itemOf(item);
    if (!it || it->kind != DlgItemKind::list) return false;
    if (drawer && (rowHeight < 1 || rowHeight > kMaxOwnerDrawnRowHeight)) return false;
    it->rowHeight = drawer ? rowHeight : 0;
    it->rowDrawer = std::move(drawer);
    return true;
}

bool DlgListOwnerDrawn(int16_t item) {
    const DialogItem* it = itemOf(item);
    return it && it->kind == DlgItemKind::list && it->rowDrawer;
}

bool DlgListDrawRow(int16_t item, int32_t row, HDC dc, const SysRect& rect, uint32_t action, bool focused) {
    const DialogItem* it = itemOf(item);
    const DialogRow* r = rowOf(item, row);
    if (!it || !r || it->kind != DlgItemKind::list || !it->rowDrawer) return false;
    OwnerDrawItem draw;
    draw.action = action;
    // What the drawer needs from the row is copied into the draw record before the call, because a
    // drawer that changes the rows can leave this row pointer stale.
    draw.state = (r->selected ? kOwnerStateSelected : 0u) | (focused ? kOwnerStateFocus : 0u);
    draw.dc = dc;
    draw.rect = rect;
    draw.itemHeight = it->rowHeight;
    draw.itemWidth = rect.right - rect.left;
    draw.itemData = r->data;
    // The drawer may change the list (a row's text, say): it has its own copy.
    const DlgListRowDrawer drawer = it->rowDrawer;
    drawer(item, row, draw);
    return true;
}

// A column in range whose text was not set answers true with an empty string; false is kept for a
// missing row, a column out of range or a null output.
bool DlgListGetCellText(int16_t item, int32_t row, int32_t column, std::string* out) {
    DialogItem* it = itemOf(item);
    DialogRow* r = rowOf(item, row);
    if (!r || !out || column < 0 || column >= std::max(1, it->columns)) return false;
    *out = column == 0 ? r->text : size_t(column) <= r->cellTexts.size() ? r->cellTexts[size_t(column) - 1] : std::string();
    return true;
}

// The row takes over the menu, and the one it replaces is disposed of unless it is the same
// handle. Passing 0 empties the slot. Unlike the cell texts, cells are not shifted: column 0 is
// cells[0].
bool DlgListSetCell(int16_t item, int32_t row, int32_t column, HMENU cell) {
    DialogItem* it = itemOf(item);
    DialogRow* r = rowOf(item, row);
    if (!r || column < 0 || column >= it->columns) return false;
    if (r->cells.size() <= size_t(column)) r->cells.resize(size_t(column) + 1, 0);
    HMENU& at = r->cells[size_t(column)];
    if (at && at != cell) MenuDispose(at);
    at = cell;
    return true;
}

// Lists answer from the row marks, giving the first selected row when there are several; popups
// and choice fields answer from the value.
int32_t DlgChosenRow(int16_t item) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it)) return -1;
    if (it->kind != DlgItemKind::list) return it->value;
    for (size_t r = 0; r < it->rows.size(); ++r)
        if (it->rows[r].selected) return int32_t(r);
    return -1;
}

// Gives a menu apart from the row's own: a duplicate of the menu in column 0 or, without one, a
// new menu of one item with the row's text and data.
HMENU DlgMenuForRow(int16_t item, int32_t row) {
    if (!hasRows(itemOf(item))) return 0;
    DialogRow* r = rowOf(item, row);
    if (!r) return 0;
    if (!r->cells.empty() && r->cells.front()) return MenuDuplicate(r->cells.front());
    HMENU menu = MenuNew();
    MenuAppendDataItem(menu, r->text, r->data);
    return menu;
}

// The item takes over the menu, and the record's destructor disposes of it. Attaching the same
// menu again must not dispose of it, hence the comparison; attaching 0 drops the old one.
bool DlgAttachPopupMenu(int16_t item, HMENU menu) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it)) return false;
    if (it->popupMenu && it->popupMenu != menu) MenuDispose(it->popupMenu);
    it->popupMenu = menu;
    return true;
}

HMENU DlgGetPopupMenu(int16_t item) {
    DialogItem* it = itemOf(item);
    return it ? it->popupMenu : 0;
}

// The menu still belongs to the row, so the caller must not dispose of it.
HMENU DlgListGetCell(int16_t item, int32_t row, int32_t column) {
    DialogRow* r = rowOf(item, row);
    if (!r || column < 0 || size_t(column) >= r->cells.size()) return 0;
    return r->cells[size_t(column)];
}

bool DlgSetPane(int16_t item, int32_t index) {
    DialogItem* it = itemOf(item);
    if (!it || it->kind != DlgItemKind::paneArea || index < 0 || index >= static_cast<int32_t>(it->panes.size()))
        return false;
    // The page is already in sight, so no pane is told anything.
    if (it->shownPane == index) return true;
    const int32_t before = it->shownPane;
    // Set before the events go out, so a handler that calls DlgGetPane already gets the new index.
    it->shownPane = index;
    // The pane that goes and the one that comes are told, in that order.
    DialogEvent hidden;
    hidden.code = kDlgEventPaneHidden;
    if (before >= 0 && before < static_cast<int32_t>(it->panes.size())) gCurrent->deliver(hidden, it->panes[size_t(before)]);
    DialogEvent shown;
    shown.code = kDlgEventPaneShown;
    gCurrent->deliver(shown, it->panes[size_t(index)]);
    return true;
}

int32_t DlgGetPane(int16_t item) {
    DialogItem* it = itemOf(item);
    return it ? it->shownPane : -1;
}

int32_t DlgGetPaneCount(int16_t item) {
    DialogItem* it = itemOf(item);
    return it ? static_cast<int32_t>(it->panes.size()) : 0;
}

DialogPane* DlgGetPaneAt(int16_t item, int32_t index) {
    DialogItem* it = itemOf(item);
    if (!it || index < 0 || index >= static_cast<int32_t>(it->panes.size())) return nullptr;
    return it->panes[static_cast<size_t>(index)];
}

// A null dialog means the current one. The command goes to all its panes, and the last nonzero
// answer is returned.
int32_t DlgSendCommand(DialogRecord* dialog, uint32_t command, int16_t item, intptr_t value) {
    DialogRecord* d = dialog ? dialog : gCurrent;
    if (!d) return 0;
    DialogEvent e;
    e.code = command;
    e.item = item;
    e.value = value;
    return d->deliver(e);
}

// Reaches the pages of one area but not the main pane. Each page gets an event of its own, so what
// one page writes in it does not reach the next, unlike a delivery to the whole dialog.
int32_t DlgSendToPanes(int16_t paneArea, uint32_t command, int16_t item, intptr_t value) {
    DialogItem* area = itemOf(paneArea);
    if (!area || area->kind != DlgItemKind::paneArea) return 0;
    int32_t answer = 0;
    // A page may add pages to the area while it answers: walk a copy.
    const std::vector<DialogPane*> pages = area->panes;
    // Read once, so that the remaining pages are still told through the same record if a page
    // changes the current dialog.
    DialogRecord* dialog = gCurrent;
    for (DialogPane* page : pages) {
        DialogEvent e;
        e.code = command;
        e.item = item;
        e.value = value;
        if (int32_t r = dialog->deliver(e, page)) answer = r;
    }
    return answer;
}

bool DlgGetAreaRect(IntRect* out) {
    if (!gCurrent || !out) return false;
    *out = gCurrent->bounds;
    return true;
}

// An item hit delivered to the item's pane; the event keeps the handler's result.
static int32_t deliverItemHit(DialogItem* it, DialogEvent& e, int16_t item, int32_t detail, intptr_t value,
                              intptr_t extra = 0) {
    e.code = kDlgEventItemHit;
    e.item = item;
    e.detail = detail;
    e.value = value;
    e.extra = extra;
    // Sent to the item's owner alone, since another pane may use the same number for a different
    // item. The item must belong to the current dialog, as those from itemOf do.
    return gCurrent->deliver(e, it->owner);
}

int32_t DlgCallItemHit(int16_t item, int32_t detail, intptr_t value) {
    DialogItem* it = itemOf(item);
    if (!it) return 0;
    DialogEvent e;
    return deliverItemHit(it, e, item, detail, value);
}

// Turns an existing item into a user item, or defines a new one. Each call starts again with a
// zeroed data block of the given size, so what the handler kept there is lost.
bool DlgInstallUserItem(int16_t item, DlgUserItemHandler handler, int32_t dataSize) {
    if (!gCurrent || !handler || dataSize < 0) return false;
    DialogItem* it = itemOf(item);
    if (!it) it = &gCurrent->define(item, DlgItemKind::user);
    it->kind = DlgItemKind::user;
    it->userHandler = handler;
    it->userData.assign(size_t(dataSize), 0);
    return true;
}

// Item 0 clears the focus. The owner is stored with the number because panes can share numbers,
// and the request count rises even when the same item is asked for again.
bool DlgSetFocusItem(int16_t item) {
    const DialogItem* it = item != 0 ? itemOf(item) : nullptr;
    if (!gCurrent || (item != 0 && !it)) return false;
    gCurrent->focusItem = item;
    gCurrent->focusOwner = it ? it->owner : nullptr;
    ++gCurrent->focusRequests;
    return true;
}

int16_t DlgFocusItem() { return gCurrent ? gCurrent->focusItem : 0; }

bool DlgSetDefaultItem(int16_t item) {
    if (!gCurrent || (item != 0 && !itemOf(item))) return false;
    gCurrent->defaultItem = item;
    return true;
}

int16_t DlgDefaultItem() { return gCurrent ? gCurrent->defaultItem : 0; }

// The bytes belong to the item, and installing it again replaces them. Null is answered for a
// missing item or one of another kind.
uint8_t* DlgUserItemData(int16_t item) {
    DialogItem* it = itemOf(item);
    return it && it->kind == DlgItemKind::user ? it->userData.data() : nullptr;
}

// y goes in the upper 32 bits and x in the lower, which takes a 64-bit intptr_t. Going through
// uint32_t stops a negative x from spreading its sign over y: x -1 and y 2 pack to 0x2FFFFFFFF.
intptr_t DlgPointValue(SysPoint point) {
    return intptr_t((uint64_t(uint32_t(point.y)) << 32) | uint32_t(point.x));
}

SysPoint DlgValuePoint(intptr_t value) {
    const auto v = uint64_t(value);
    return SysPoint{int32_t(uint32_t(v)), int32_t(uint32_t(v >> 32))};
}

int32_t DlgSendUserItemEvent(int16_t item, uint32_t code, SysPoint point, int32_t detail) {
    DialogItem* it = itemOf(item);
    if (!it || it->kind != DlgItemKind::user || !it->userHandler) return 0;
    DialogEvent e;
    e.code = code;
    e.item = item;
    e.detail = detail;
    e.value = DlgPointValue(point);
    // The handler is called directly and not through deliver, so its pane is made active by hand;
    // otherwise the numbers it uses could find another pane's items.
    DialogPane* saved = gCurrent->enterPane(it->owner);
    const int32_t answer = it->userHandler(item, e);
    gCurrent->enterPane(saved);
    return answer;
}

// Calls the handler again and again until the button is up. The first event is a track; later ones
// are drags if drags is set, and tracks otherwise. A button already released sends nothing.
void DlgTrackUserItem(int16_t item, bool drags) {
    bool first = true;
    while (MouseStillDown()) {
        SysPoint at{};
        MouseLocation(&at);
        DlgSendUserItemEvent(item, !drags || first ? kUserItemTrack : kUserItemDrag, at);
        first = false;
    }
}

void DlgPressUserItem(int16_t item) {
    SysPoint at{};
    MouseLocation(&at);
    DlgSendUserItemEvent(item, kUserItemMouseDown, at);
}

void DialogRecord::disposeUserItems() {
    // Handlers use the item functions, so the dialog must be current even while it is being
    // destroyed.
    CurrentScope scope(this);
    for (auto& [number, it] : items_)
        if (it.kind == DlgItemKind::user && it.userHandler) {
            DialogEvent e;
            e.code = kUserItemDispose;
            e.item = number;
            // The handler finds its item by number: in its own pane's items.
            DialogPane* saved = enterPane(it.owner);
            it.userHandler(number, e);
            enterPane(saved);
            // Cleared so that DlgSendUserItemEvent finds no handler to call after the dispose
            // event.
            it.userHandler = nullptr;
        }
}

// A click on a label that heads a sorted column of a list sorts that list.
static void sortByHeading(int16_t label) {
    if (!gCurrent) return;
    for (const auto& [number, it] : gCurrent->items())
        for (size_t column = 0; column < it.columnHeaders.size(); ++column)
            if (it.columnHeaders[column] == label && column < it.columnSorts.size() && it.columnSorts[column]) {
                // Returns at once, because the compare callback may have changed the items being
                // walked. A label that heads several sorted columns thus sorts only the first.
                DlgListSortByColumn(number, int32_t(column));
                return;
            }
}

void DlgClickItem(int16_t item) {
    DialogItem* it = itemOf(item);
    if (!it || (it->state & (kItemHidden | kItemDisabled))) return;  // a person cannot click it
    // Toggled before the hit is sent, so the handler gets the new state as the event's value.
    if (it->kind == DlgItemKind::checkBox) it->value = it->value ? 0 : 1;
    if (it->kind == DlgItemKind::label) sortByHeading(item);
    DlgCallItemHit(item, kHitClick, it->value);
}

// Unlike a click, a drag does not toggle the box; the handler is sent the value as it stands.
void DlgDragItem(int16_t item) {
    DialogItem* it = itemOf(item);
    if (!it || it->kind != DlgItemKind::checkBox || (it->state & (kItemHidden | kItemDisabled))) return;
    DlgCallItemHit(item, kHitRadioDragged, it->value);
}

// Replaces the whole text and then tells the handler, which therefore reads the new text, already
// cut to the item's limit.
void DlgTypeText(int16_t item, const std::string& text) {
    DialogItem* it = itemOf(item);
    if (!it || (it->state & (kItemHidden | kItemDisabled))) return;
    DlgSetItemText(item, text);
    DlgCallItemHit(item, kHitTextChanged, 0);
}

// An item hit that the handler may refuse through the event's result.
static bool itemHitAccepted(DialogItem* it, int16_t item, int32_t detail, intptr_t value) {
    DialogEvent e;
    deliverItemHit(it, e, item, detail, value);
    return e.result != kDlgRefuse;
}

// Asks the handler first, then adds the character at the end and reports the change. The key goes
// as an unsigned byte, so 0xE9 arrives as 233 and not as a negative number. At the text limit the
// added character is cut off again, yet the answer is still true.
bool DlgTypeKey(int16_t item, char key) {
    DialogItem* it = itemOf(item);
    if (!it || (it->state & (kItemHidden | kItemDisabled))) return false;
    if (!itemHitAccepted(it, item, kHitKeyTyped, static_cast<uint8_t>(key))) return false;
    DlgSetItemText(item, DlgGetItemText(item) + key);
    DlgCallItemHit(item, kHitTextChanged, 0);
    return true;
}

// False means that the handler refused, or that there is no such item.
bool DlgLeaveField(int16_t item) {
    DialogItem* it = itemOf(item);
    if (!it) return false;
    return itemHitAccepted(it, item, kHitFieldLeft, 0);
}

// The row travels in the event's detail and the column in its value. The click itself selects
// nothing.
void DlgClickCell(int16_t item, int32_t row, int32_t column) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || (it->state & (kItemHidden | kItemDisabled)) || row < 0 || row >= DlgListRowCount(item)) return;
    DialogEvent e;
    deliverItemHit(it, e, item, kHitCellClicked, row, column);
}

// Only offers the new text: the list is not changed here, so a handler that accepts the edit must
// store it. The edit record lives on this stack, so the handler must copy what it wants to keep.
bool DlgEditCell(int16_t item, int32_t row, int32_t column, const std::string& text) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || (it->state & (kItemHidden | kItemDisabled)) || row < 0 || row >= DlgListRowCount(item)) return false;
    DlgCellEdit edit{row, column, text};
    DialogEvent e;
    deliverItemHit(it, e, item, kHitCellEditEnded, row, reinterpret_cast<intptr_t>(&edit));
    return e.result != kDlgRefuse;
}

// The row is marked before the handler is called, so DlgChosenRow already gives the new choice.
// Disabled rows are passed over without an event.
void DlgChooseRow(int16_t item, int32_t row) {
    DialogItem* it = itemOf(item);
    if (!hasRows(it) || (it->state & (kItemHidden | kItemDisabled)) || !DlgListRowEnabled(item, row)) return;
    DlgListSelectRow(item, row);
    if (it->kind == DlgItemKind::numeric || it->kind == DlgItemKind::text) {
        // A field's choice goes in as its text, which the field's handler reads as typed.
        DlgSetItemText(item, DlgListGetRowText(item, row));
        DlgCallItemHit(item, kHitTextChanged, row);
        return;
    }
    DlgCallItemHit(item, kHitRowChosen, row);
}

// Chooses the row first, as a click would, then sends moved events while the button is down and
// one mouse-up at the end.
void DlgDragRow(int16_t item, int32_t row) {
    DialogItem* it = itemOf(item);
    if (!it || it->kind != DlgItemKind::list || (it->state & (kItemHidden | kItemDisabled)) ||
        !DlgListRowEnabled(item, row))
        return;
    DlgChooseRow(item, row);
    // The dialog's handler may run a loop of its own that takes the rest of the drag.
    DialogRecord* dialog = gCurrent;
    while (gCurrent == dialog && MouseStillDown()) DlgSendCommand(dialog, kDlgEventListMouseMoved, item, row);
    // A handler that closed the dialog has also cleared gCurrent, so this test keeps a deleted
    // record from being used.
    if (gCurrent == dialog) DlgSendCommand(dialog, kDlgEventListMouseUp, item, row);
}

void DlgPopUpListRow(int16_t item, int32_t row, SysPoint at) {
    DialogItem* it = itemOf(item);
    if (!it || it->kind != DlgItemKind::list || (it->state & (kItemHidden | kItemDisabled))) return;
    // A place outside the rows is still reported, as row -1.
    if (row < 0 || row >= static_cast<int32_t>(it->rows.size())) row = -1;
    DialogRecord* dialog = gCurrent;
    if (!dialog) return;
    DialogEvent e;
    e.code = kDlgEventListPopup;
    e.item = item;
    e.detail = row;
    e.value = 1;
    // The address of a local parameter, good only while the event is being delivered.
    e.extra = reinterpret_cast<intptr_t>(&at);
    dialog->deliver(e);
}

// Answers must be queued in the order in which the dialogs will run. Those left over stay for
// later runs until DialogScriptClear.
void DialogScriptPush(DialogAnswer answer) { script().answers.push_back(std::move(answer)); }
void DialogScriptClear() { script().answers.clear(); }
size_t DialogScriptPending() { return script().answers.size(); }
void DlgSetPresenter(DialogPresenter presenter) { script().presenter = std::move(presenter); }
void DlgSetModelessPresenter(ModelessPresenter presenter) { script().modeless = std::move(presenter); }
// Refers to the live log: later runs add to it and DialogLogClear empties it, so copy what must
// last.
const std::vector<DialogLogEntry>& DialogLog() { return script().log; }
void DialogLogClear() { script().log.clear(); }
