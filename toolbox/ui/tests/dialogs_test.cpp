// Dialogs, alerts, popup menus and interface requests, driven by scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/interface_requests.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/script_exhausted.h"

namespace {
// A small dialog: a name field that may not be empty, a numeric field of 1 to 72 points,
// a check box that hides the name, a popup of kinds and a pane area with one pane per kind.
struct KindPane : DialogPane {
    explicit KindPane(int kind) : DialogPane(600), kind(kind) {}
    // Pane 0 defines check box 20 and pane 1 check box 21, so the two panes' items can be
    // addressed apart. Pane 1 refuses OK until its box is ticked, and does so through the event's
    // result rather than the return value.
    int32_t handleEvent(DialogEvent& e) override {
        events.push_back(e.code);
        if (e.code == kDlgEventDefineItems) DlgDefineItem(static_cast<int16_t>(20 + kind), DlgItemKind::checkBox);
        if (e.code == kDlgEventCheckOk && kind == 1 && !DlgGetCheck(21)) e.result = kDlgRefuse;
        return 0;
    }
    int kind;
    std::vector<uint32_t> events;
};

// Exercises most kinds of item in one dialog. The trace records the events in order, while name,
// size and kind are filled by the OK event alone, so after a cancelled run they still hold their
// initial values.
struct NameDialog : DialogPane {
    NameDialog() : DialogPane(548) {}
    int32_t handleEvent(DialogEvent& e) override {
        trace.push_back(e.code);
        switch (e.code) {
        case kDlgEventTitle: dialog()->title = "New Layout"; break;
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(4, DlgItemKind::popup);
            DlgDefineItem(5, DlgItemKind::paneArea);
            DlgDefineItem(7, DlgItemKind::text);
            DlgDefineItem(8, DlgItemKind::checkBox);
            // The limits are 16.16 fixed-point numbers: 0x10000 is 1 and 72 << 16 is 72.
            DlgDefineNumericItem(9, 0x10000, 72 << 16, 0);
            break;
        case kDlgEventSetUp:
            // Pane k and popup row k are added in the same pass, so a row's index is also its
            // pane's index. The item-hit branch relies on this when it passes the chosen row
            // straight to DlgSetPane.
            for (int k = 0; k < 2; ++k) {
                DlgAddPane(5, new KindPane(k));
                int32_t row;
                DlgListAddRow(4, kDlgRowEnd, &row);
                DlgListSetRowText(4, row, k ? "web" : "print");
            }
            DlgListSelectRow(4, 0);
            DlgSetTextLimit(7, 12);
            DlgSetItemText(7, "Layout 1");
            DlgSetItemFixed(9, 12 << 16);
            break;
        case kDlgEventItemHit:
            // The detail is tested as well as the item, so other kinds of hit on the popup do not
            // switch the pane.
            if (e.item == 4 && e.detail == kHitRowChosen) DlgSetPane(5, DlgGetItemInt(4));
            // A ticked box hides the name field and an unticked one shows it again.
            if (e.item == 8) DlgShowItem(7, !DlgGetCheck(8));
            break;
        case kDlgEventCheckOk: {
            // This local hides the member of the same name, so checking a value does not yet store
            // it; the member changes in the OK event.
            Fixed size;
            // The name is checked first and the size in the else branch, so one refused answer
            // raises at most one message from this pane.
            if (DlgGetItemText(7).empty()) {
                DlgSelectItemText(7, 0, -1);
                AlertFieldMessage(148, 548, 7);
                e.result = kDlgRefuse;
            } else if (DlgGetItemFixed(9, &size) != 0) {
                // The parameters have to be set before the message that uses them. The limits go
                // in as fixed-point numbers and come out in the text as 1 and 72.
                AlertParamText(110, 0, 0x10000, 72 << 16, 0);
                AlertFieldMessage(26, 548, 9);
                e.result = kDlgRefuse;
            }
            break;
        }
        case kDlgEventOk:
            name = DlgGetItemText(7);
            DlgGetItemFixed(9, &size);
            kind = DlgGetItemInt(4);
            break;
        default: break;
        }
        return 0;
    }
    std::vector<uint32_t> trace;
    std::string name;
    Fixed size = 0;
    int32_t kind = -1;
};

// Scripts, logs, text sources and responders are shared by the process. They are reset after each
// test, so an answer left over from a failing test cannot be taken by the next one.
class DialogsTest : public ::testing::Test {
protected:
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
        InterfaceTextsSetSources(nullptr, nullptr);
        InterfaceRequestLogClear();
        MenuSetResponder(nullptr);
    }
};
}  // namespace

// Follows one dialog through four answers. Refusals keep the same dialog open, so what was typed
// for one answer is still there for the next, and the last one needs to add just the missing tick.
TEST_F(DialogsTest, ScriptedModalRunRefusesBadInputUntilAnAnswerPasses) {
    // Message 26 gets a template with two parameters, so that the filled-in text can be checked;
    // other messages are told apart by their number.
    InterfaceTextsSetSources([](int32_t m) { return m == 26 ? std::string("From ^0 to ^1 pt") : "message " + std::to_string(m); },
                             nullptr);
    NameDialog d;
    // An answer names the dialog it is meant for, the action to perform in it and the item that
    // ends it: 1 is OK and 2 is Cancel.
    DialogScriptPush({548, [] { DlgTypeText(7, ""); }, 1});                  // empty name: refused
    // The name now passes, and 100 is above the limit of 72, so the refusal moves on to the size.
    DialogScriptPush({548, [] { DlgTypeText(7, "A much too long name"); DlgTypeText(9, "100"); }, 1});  // size refused
    DialogScriptPush({548, [] {
                          DlgTypeText(9, "10.5");
                          DlgChooseRow(4, 1);
                      }, 1});  // the web pane refuses without its box
    DialogScriptPush({548, [] { DlgClickItem(21); }, 1});
    EXPECT_EQ(DlgRunModal(&d), 1);
    EXPECT_EQ(d.name, "A much too l");  // cut to the field's limit of 12
    // 10.5 in 16.16: 10 * 65536 is 0xA0000, and the half adds 0x8000.
    EXPECT_EQ(d.size, 0xA8000);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.trace.front(), kDlgEventTitle);
    EXPECT_EQ(d.trace.back(), kDlgEventClose);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].dialogId, 548);
    EXPECT_EQ(DialogLog()[0].endItem, 1);
    // The empty name, the size of 100 and the unticked web box. The last is refused by the pane
    // without a message, which is why the alert log holds two entries and not three.
    EXPECT_EQ(DialogLog()[0].refusals, 3);
    EXPECT_EQ(DialogLog()[0].title, "New Layout");
    ASSERT_EQ(AlertLog().size(), 2u);
    EXPECT_EQ(AlertLog()[0].message, 148);
    EXPECT_EQ(AlertLog()[0].help, 7);
    // The template of message 26 with both limits filled in from fixed point.
    EXPECT_EQ(AlertLog()[1].text, "From 1 to 72 pt");
    EXPECT_EQ(DialogScriptPending(), 0u);
}

// DlgRunModal2 returns an error code and gives its answer through the pointer, with numbers that
// differ from the ending item: item 1 becomes 2 and item 2 becomes 1.
TEST_F(DialogsTest, TheSecondModalRunAnswersTwoForTheDefaultButtonAndOneForCancel) {
    struct Case {
        int16_t endItem;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {{1, 2, "the default button"}, {2, 1, "the cancel button"}, {21, -7, "another item keeps the preset"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NameDialog d;
        // The script fills in a valid name and size and ticks the web pane's box, so that the OK
        // case passes the checks at its first answer.
        DialogScriptPush({548, [] {
                              DlgTypeText(7, "Name");
                              DlgTypeText(9, "10.5");
                              DlgChooseRow(4, 1);
                              DlgClickItem(21);
                          }, c.endItem});
        // A value that neither button produces, so an untouched result can be told from a written
        // one.
        int32_t result = -7;
        EXPECT_EQ(DlgRunModal2(&d, &result), noErr);
        EXPECT_EQ(result, c.want);
    }
    int32_t result = 0;
    EXPECT_EQ(DlgRunModal2(nullptr, &result), paramErr);
    // A non-null start value that is not dereferenced; it lets the test see that the call really
    // writes null.
    DialogRecord* context = reinterpret_cast<DialogRecord*>(1);
    EXPECT_EQ(DlgGetContext(0, &context), noErr);
    EXPECT_EQ(context, nullptr) << "outside a dialog";
}

// A dialog whose set-up finds nothing to show ends its run there: no answer is taken and
// no window would be shown; the OK checks and the close event still come.
struct EmptyDialog : DialogPane {
    explicit EmptyDialog(int16_t end) : DialogPane(549), end(end) {}
    int32_t handleEvent(DialogEvent& e) override {
        events.push_back(e.code);
        // Ends the run from inside the set-up event, before the dialog would ask for an answer.
        if (e.code == kDlgEventSetUp) DlgEndRunAsItem(end);
        return 0;
    }
    int16_t end;
    std::vector<uint32_t> events;
};

TEST_F(DialogsTest, ARunEndedAsTheDialogSetsUpTakesNoAnswer) {
    for (const int16_t end : {int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(end);
        DialogLogClear();
        EmptyDialog d(end);
        // An answer for another dialog makes a run throw if it is asked for, so a normal return
        // with one answer still pending shows that the queue was not consulted.
        DialogScriptPush({550, [] {}, 1});  // another dialog's, left for it
        EXPECT_EQ(DlgRunModal(&d), end);
        EXPECT_EQ(DialogScriptPending(), 1u);
        const uint32_t last = end == 1 ? kDlgEventOk : kDlgEventCancel;
        // Guards the index size() - 2 below, which would wrap round on a shorter list.
        ASSERT_GE(d.events.size(), 2u);
        EXPECT_EQ(d.events[d.events.size() - 2], last);
        EXPECT_EQ(d.events.back(), kDlgEventClose);
        DialogScriptClear();
    }
}

// Item 1 is the default button until a handler names another item, or none.
TEST_F(DialogsTest, TheDefaultButtonIsItemOneUntilSetOtherwise) {
    NameDialog d;
    // The calls are made inside the script because they act on the current dialog. The run ends
    // with Cancel, so the empty web box and the altered default button do not matter to the
    // result.
    DialogScriptPush({548, [] {
                          EXPECT_EQ(DlgDefaultItem(), 1);
                          EXPECT_TRUE(DlgSetDefaultItem(0));
                          EXPECT_EQ(DlgDefaultItem(), 0);
                          EXPECT_FALSE(DlgSetDefaultItem(99)) << "no such item";
                          // A refused item leaves the earlier setting in place, here 0 for no
                          // default button.
                          EXPECT_EQ(DlgDefaultItem(), 0);
                          // Item 21 is defined by the second pane and not by the dialog itself; it
                          // is accepted all the same.
                          EXPECT_TRUE(DlgSetDefaultItem(21));
                          EXPECT_EQ(DlgDefaultItem(), 21);
                      }, 2});
    DlgRunModal(&d);
    EXPECT_FALSE(DlgSetDefaultItem(1)) << "outside a dialog";
    EXPECT_EQ(DlgDefaultItem(), 0);
}

TEST_F(DialogsTest, CancelHiddenItemsAndMissingAnswers) {
    NameDialog d;
    DialogScriptPush({548, [] {
                          // The click reaches NameDialog as an item hit, and its handler hides
                          // field 7 before the next line types into it.
                          DlgClickItem(8);            // hides the name
                          DlgTypeText(7, "ignored");  // a hidden field takes no typing
                      }, 2});
    EXPECT_EQ(DlgRunModal(&d), 2);
    // The name is copied out in the OK event, which a cancelled run does not send.
    EXPECT_TRUE(d.name.empty());
    EXPECT_NE(std::find(d.trace.begin(), d.trace.end(), kDlgEventCancel), d.trace.end());
    EXPECT_EQ(std::find(d.trace.begin(), d.trace.end(), kDlgEventOk), d.trace.end());
    // No answer, or the answer of another dialog, fails the run instead of blocking.
    NameDialog e;
    EXPECT_THROW(DlgRunModal(&e), ScriptExhausted);
    // The queue is not empty this time, but its answer is for 549 while the dialog is 548.
    DialogScriptPush({549, nullptr, 1});
    EXPECT_THROW(DlgRunModal(&e), ScriptExhausted);
    // The exception must not leave the failed dialog behind as the current one, or later calls
    // would act on it.
    EXPECT_EQ(DlgGetCurrentRecord(), nullptr);
}

namespace {
// A pane's user item: counts the events in which it reached its own data block.
int32_t userItemSawItsData = 0;
int32_t paneUserItem(int16_t item, const DialogEvent& e) {
    // The comparison is made before the addition, so this adds 1 when the data is found and 0 when
    // it is not.
    if (e.code == kUserItemDispose || e.code == kUserItemDraw) userItemSawItsData += DlgUserItemData(item) != nullptr;
    return 1;
}
}  // namespace

TEST_F(DialogsTest, PanesNumberTheirItemsOnTheirOwn) {
    // A pane whose item 3 is a text field inside a dialog whose item 3 is a check box.
    struct Holder : DialogPane {
        Holder() : DialogPane(700) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems) {
                DlgDefineItem(3, DlgItemKind::checkBox);
                DlgDefineItem(5, DlgItemKind::paneArea);
            }
            return 0;
        }
    };
    struct Inner : DialogPane {
        Inner() : DialogPane(701) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems) {
                DlgDefineItem(3, DlgItemKind::text);
                DlgDefineItem(5, DlgItemKind::user);
                // The pane's item 5 is a user item with data, while the dialog's item 5 is a pane
                // area without any. A lookup in the wrong set of items would therefore show up as
                // missing data.
                DlgInstallUserItem(5, paneUserItem, 4);
            }
            if (e.code == kDlgEventSetUp) DlgSetItemText(3, "inner");
            if (e.code == kDlgEventItemHit) hits.push_back(DlgGetItemText(e.item));
            return 0;
        }
        std::vector<std::string> hits;
    };
    // The counter outlives the test that uses it, so it starts from 0 here.
    userItemSawItsData = 0;
    DialogRecord* d = DlgOpenModeless(new Holder);
    // The Dlg calls take item numbers and no dialog, so the dialog has to be made current first.
    // The previous one is kept and put back before the close.
    DialogRecord* previous = DlgSetCurrent(d);
    auto* inner = new Inner;
    ASSERT_EQ(DlgAddPane(5, inner), noErr);
    EXPECT_EQ(d->item(3)->kind, DlgItemKind::checkBox) << "outside any pane: the dialog's own item";
    // With no pane scope in force, 3 means the dialog's check box: it gets ticked and the pane
    // hears nothing.
    DlgClickItem(3);
    EXPECT_TRUE(DlgGetCheck(3));
    EXPECT_TRUE(inner->hits.empty());
    {
        // While this object lives, item numbers mean the pane's items. The braces end that at a
        // definite point, so the checks after them are made for the dialog again.
        DlgPaneScope scope(inner);
        EXPECT_EQ(DlgGetItemText(3), "inner");
        DlgCallItemHit(3, kHitClick, 0);
    }
    EXPECT_EQ(inner->hits, (std::vector<std::string>{"inner"})) << "the pane's own item reaches the pane";
    EXPECT_EQ(DlgGetCurrentRecord(), d);
    {
        DlgPaneScope scope(inner);
        // The first of the two counted events; the close below brings the second, the dispose
        // event.
        DlgSendUserItemEvent(5, kUserItemDraw);
    }
    DlgSetCurrent(previous);
    DlgClose(d);
    EXPECT_EQ(userItemSawItsData, 2) << "drawn and disposed with its own data, though the dialog's item 5 is the pane area";
}

// A page added to a dialog hears describe, created, define items and set up in that
// order, as the dialog's own pane does; its description keeps the dialog's title.
TEST_F(DialogsTest, APageHearsEveryOpeningEventOfThePane) {
    // One type serves as both dialog and page, told apart by the ids 700 and 701. The describe
    // event is noted in a flag and left out of the list, which therefore starts with the item
    // definitions.
    struct Recorder : DialogPane {
        Recorder(int16_t id, bool topLevel) : DialogPane(id), topLevel(topLevel) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems && dialogId() == 700) DlgDefineItem(5, DlgItemKind::paneArea);
            // Asks for the state of item 5 while the event is being handled; an answer other than
            // 0 shows that the item already exists.
            if (e.code == kDlgEventBeforeSetUp && dialogId() == 700) itemsWhenCreated = DlgGetItemState(5) != 0;
            if (e.code == kDlgEventTitle) {
                described = e.value != 0;
                return describe(e, topLevel ? "Holder" : "Page", topLevel);
            }
            heard.push_back(e.code);
            return 0;
        }
        bool topLevel;
        bool described = false;
        bool itemsWhenCreated = false;
        std::vector<uint32_t> heard;
    };
    auto* holder = new Recorder(700, true);
    DialogRecord* d = DlgOpenModeless(holder);
    DialogRecord* previous = DlgSetCurrent(d);
    auto* page = new Recorder(701, true);
    ASSERT_EQ(DlgAddPane(5, page), noErr);
    // What lives as long as the dialog is made once the items exist, before they are filled.
    const std::vector<uint32_t> opening{kDlgEventDefineItems, kDlgEventBeforeSetUp, kDlgEventSetUp};
    EXPECT_TRUE(holder->described);
    EXPECT_TRUE(holder->itemsWhenCreated) << "0x80000001 comes after the items are made";
    EXPECT_TRUE(page->described) << "the page is described";
    EXPECT_NE(page->resourceContext(), nullptr);
    // Compares the first three events. The min keeps the range inside a shorter list, so missing
    // events fail the comparison instead of reading past the end.
    EXPECT_EQ(std::vector<uint32_t>(page->heard.begin(), page->heard.begin() + std::min<size_t>(3, page->heard.size())), opening);
    EXPECT_EQ(d->title, "Holder") << "a page does not name the dialog";
    DlgSetCurrent(previous);
    DlgClose(d);
}

// A pane that describes itself with no dialog id has no items to show: it hears nothing
// after the describe event and goes, whether it is a whole dialog or a page.
TEST_F(DialogsTest, APaneDescribedWithoutADialogIdIsRefused) {
    struct Pane : DialogPane {
        // The counters are references to the test's locals because the dialog manager may delete
        // the pane, after which its own fields could not be read.
        Pane(int16_t id, int& heard, int& gone, int16_t area = 0) : DialogPane(id), heard(heard), gone(gone), area(area) {}
        ~Pane() override { ++gone; }
        int32_t handleEvent(DialogEvent& e) override {
            // Returns before the count, so heard covers what comes after the describe event.
            if (e.code == kDlgEventTitle) return describe(e);
            if (e.code == kDlgEventDefineItems && area) DlgDefineItem(area, DlgItemKind::paneArea);
            ++heard;
            return 0;
        }
        int& heard;
        int& gone;
        int16_t area;
    };
    int heard = 0, gone = 0;
    EXPECT_EQ(DlgOpenModeless(new Pane(0, heard, gone)), nullptr);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(gone, 1) << "the dialog manager owned it";
    {
        // This pane lives on the stack and stays the test's own, unlike those handed over with
        // new. Its destructor runs at the closing brace and adds to gone.
        Pane modal(0, heard, gone);
        // No answer is scripted, so a run that got as far as asking for one would throw instead of
        // answering 0.
        EXPECT_EQ(DlgRunModal(&modal), 0) << "not shown, and no scripted answer taken";
        EXPECT_EQ(heard, 0);
        int32_t result = 7;
        EXPECT_EQ(DlgRunModal2(&modal, &result), paramErr) << "a dialog not shown is no success";
        EXPECT_EQ(result, 7) << "the preset result stays";
        EXPECT_EQ(heard, 0);
    }

    int holderHeard = 0;
    DialogRecord* d = DlgOpenModeless(new Pane(710, holderHeard, gone, 5));
    ASSERT_NE(d, nullptr);
    DialogRecord* previous = DlgSetCurrent(d);
    // Starts afresh after the stack pane above was counted, so the 1 expected below belongs to the
    // refused page.
    gone = 0;
    EXPECT_EQ(DlgAddPane(5, new Pane(0, heard, gone)), paramErr);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(gone, 1);
    int pageHeard = 0;
    EXPECT_EQ(DlgAddPane(5, new Pane(711, pageHeard, gone)), noErr) << "the area still takes a page";
    EXPECT_GT(pageHeard, 0);
    // A page that does not answer the describe event is shown as before.
    struct Silent : DialogPane {
        explicit Silent(int& heard) : DialogPane(0), heard(heard) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code != kDlgEventTitle) ++heard;
            return 0;
        }
        int& heard;
    };
    int silentHeard = 0;
    EXPECT_EQ(DlgAddPane(5, new Silent(silentHeard)), noErr);
    EXPECT_GT(silentHeard, 0);
    DlgSetCurrent(previous);
    // Closes the dialog while the counters its panes refer to are still in scope.
    DlgClose(d);
}

// A command sent to one pane area reaches its pages and no other pane; a refresh sent to
// the dialog reaches every pane, pages never shown included.
TEST_F(DialogsTest, CommandsReachThePagesOfOneAreaOrTheWholeDialog) {
    struct Page : DialogPane {
        explicit Page(int16_t id, int16_t area = 0) : DialogPane(id), area(area) {}
        int32_t handleEvent(DialogEvent& e) override {
            // The main pane is given area 5 and so defines 5 and 6. The pages keep area 0 and
            // define nothing.
            if (e.code == kDlgEventDefineItems && area) {
                DlgDefineItem(area, DlgItemKind::paneArea);
                DlgDefineItem(int16_t(area + 1), DlgItemKind::paneArea);
            }
            if (e.code == kDlgEventRefreshPart) {
                parts.push_back(int32_t(e.value));
                // The non-zero return is the answer to the command, and it comes back through
                // DlgSendToPanes and paneDispatcher below.
                return 1;
            }
            return 0;
        }
        int16_t area;
        std::vector<int32_t> parts;
    };
    auto* main = new Page(700, 5);
    DialogRecord* d = DlgOpenModeless(main);
    DialogRecord* previous = DlgSetCurrent(d);
    // Gives the dialog a known rectangle for the check of DlgGetAreaRect near the end.
    d->bounds = IntRect{10, 20, 310, 220};
    auto* first = new Page(701);
    auto* second = new Page(702);
    auto* other = new Page(703);
    ASSERT_EQ(DlgAddPane(5, first), noErr);
    ASSERT_EQ(DlgAddPane(5, second), noErr);
    ASSERT_EQ(DlgAddPane(6, other), noErr);
    // The last argument arrives as the event's value, so the 8 ends up in the page's list.
    EXPECT_EQ(DlgSendToPanes(5, kDlgEventRefreshPart, 0, 8), 1);
    EXPECT_EQ(first->parts, std::vector<int32_t>{8});
    EXPECT_EQ(second->parts, std::vector<int32_t>{8}) << "a page that is not shown hears it too";
    EXPECT_TRUE(other->parts.empty() && main->parts.empty()) << "only the pages of that area";
    // The dialog defines areas 5 and 6, so nothing handles this command and the answer is 0.
    EXPECT_EQ(DlgSendToPanes(7, kDlgEventRefreshPart, 0, 8), 0) << "no such area";
    // The 11 differs from the 8 sent earlier, so the lists show which of the two sends a pane
    // heard.
    DlgSendCommand(nullptr, kDlgEventRefreshPart, 0, 11);
    EXPECT_EQ(other->parts, std::vector<int32_t>{11});
    EXPECT_EQ(main->parts, std::vector<int32_t>{11}) << "the sender's own pane hears it";
    DialogEvent e;
    e.code = kDlgEventRefreshPart;
    e.value = 4;
    // Calls the pane's handler directly, with no search for an area; a null pane answers 0.
    EXPECT_EQ(paneDispatcher(first, e), 1);
    EXPECT_EQ(paneDispatcher(nullptr, e), 0);
    IntRect area{};
    ASSERT_TRUE(DlgGetAreaRect(&area));
    EXPECT_EQ(area.right, 310);
    DlgSetCurrent(previous);
    DlgClose(d);
    EXPECT_FALSE(DlgGetAreaRect(&area)) << "outside a dialog";
}

// The pages of an area hear when they come into sight and go out of it: the first page
// once it is set up, then each change of page, the page that goes first.
TEST_F(DialogsTest, PagesHearWhenTheyAreShownOrHidden) {
    struct Holder : DialogPane {
        Holder() : DialogPane(700) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems) DlgDefineItem(5, DlgItemKind::paneArea);
            return 0;
        }
    };
    // Both pages write to this one list together with their ids, so the order of events between
    // pages can be checked, not just the order within a page.
    std::vector<std::pair<int16_t, uint32_t>> heard;
    struct Page : DialogPane {
        Page(int16_t id, std::vector<std::pair<int16_t, uint32_t>>& heard) : DialogPane(id), heard(heard) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventSetUp || e.code == kDlgEventPaneShown || e.code == kDlgEventPaneHidden)
                heard.emplace_back(static_cast<int16_t>(dialogId()), e.code);
            return 0;
        }
        std::vector<std::pair<int16_t, uint32_t>>& heard;
    };
    DialogRecord* d = DlgOpenModeless(new Holder);
    DialogRecord* previous = DlgSetCurrent(d);
    ASSERT_EQ(DlgAddPane(5, new Page(701, heard)), noErr);
    ASSERT_EQ(DlgAddPane(5, new Page(702, heard)), noErr);
    using Heard = std::vector<std::pair<int16_t, uint32_t>>;
    // Adding the second page sets it up but does not show it: the first one stays in sight.
    EXPECT_EQ(heard, (Heard{{701, kDlgEventSetUp}, {701, kDlgEventPaneShown}, {702, kDlgEventSetUp}}));
    heard.clear();
    EXPECT_TRUE(DlgSetPane(5, 0));
    EXPECT_TRUE(heard.empty()) << "the page in sight stays so without a word";
    EXPECT_TRUE(DlgSetPane(5, 1));
    // The old page is told first, so it can put things away before the new one appears.
    EXPECT_EQ(heard, (Heard{{701, kDlgEventPaneHidden}, {702, kDlgEventPaneShown}}));
    DlgSetCurrent(previous);
    DlgClose(d);
}

TEST_F(DialogsTest, ListsKeepRowDataAndSelections) {
    struct ListPane : DialogPane {
        ListPane() : DialogPane(700) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems) {
                DlgDefineItem(11, DlgItemKind::list);
                DlgDefineItem(12, DlgItemKind::text);
            }
            return 0;
        }
    };
    DialogRecord* d = DlgOpenModeless(new ListPane);
    DialogRecord* previous = DlgSetCurrent(d);
    // Row i starts with the data 1000 + i, a value that cannot be mistaken for a row index.
    for (int i = 0; i < 4; ++i) {
        int32_t row;
        ASSERT_TRUE(DlgListAddRow(11, kDlgRowEnd, &row));
        DlgListSetRowText(11, row, "row " + std::to_string(i));
        DlgListSetRowData(11, row, 1000 + i);
    }
    int32_t row;
    DlgListAddRow(11, 0, &row);  // inserting moves the rows after it
    int64_t data;
    // The new row 0 pushed the old first row to index 1, and its data 1000 went with it.
    ASSERT_TRUE(DlgListGetRowData(11, 1, &data));
    EXPECT_EQ(data, 1000);
    // Five rows have the indexes 0 to 4, so 5 is just past the end.
    EXPECT_FALSE(DlgListGetRowData(11, 5, &data));
    DlgListSetRowSelected(11, 1, true);
    DlgListSetRowSelected(11, 3, true);
    EXPECT_EQ(DlgListSelectedRows(11), (std::vector<int32_t>{3}));  // single selection
    // Switching to multiple selection keeps row 3 selected. Rows 1 and 4 then join it, and the
    // answer lists them in ascending order.
    DlgListSetMultiple(11, true);
    DlgListSetRowSelected(11, 1, true);
    DlgListSetRowSelected(11, 4, true);
    EXPECT_EQ(DlgListSelectedRows(11), (std::vector<int32_t>{1, 3, 4}));
    DlgListSetRowEnabled(11, 2, false);
    DlgChooseRow(11, 2);  // a disabled row cannot be chosen
    EXPECT_EQ(DlgListSelectedRows(11), (std::vector<int32_t>{1, 3, 4}));
    // A text selection stays inside the text.
    DlgSetItemText(12, "abcdef");
    DlgSelectItemText(12, 9, -1);
    // The text has 6 characters, so a start of 9 is brought back to 6.
    EXPECT_EQ(d->item(12)->selectionStart, 6);
    DlgSelectItemText(12, 2, 4);
    EXPECT_EQ(d->item(12)->selectionEnd, 4);
    DlgRestoreCurrent(previous);
    DlgClose(d);
}

// An owner-drawn list hands each row's draw item message to its drawer: the rectangle,
// the device context, the action, the state from the row's selection (and the focus) and
// the row's data; a height out of range or an item that is no list is refused.
TEST_F(DialogsTest, AnOwnerDrawnListSendsEachRowsDrawItemMessage) {
    struct ListPane : DialogPane {
        ListPane() : DialogPane(701) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems) {
                DlgDefineItem(11, DlgItemKind::list);
                DlgDefineItem(12, DlgItemKind::popup);
            }
            return 0;
        }
    };
    DialogRecord* d = DlgOpenModeless(new ListPane);
    DialogRecord* previous = DlgSetCurrent(d);
    for (int i = 0; i < 3; ++i) {
        int32_t row;
        ASSERT_TRUE(DlgListAddRow(11, kDlgRowEnd, &row));
        // The largest 64-bit value in the last row shows whether the row's data passes through
        // without being cut.
        DlgListSetRowData(11, row, i == 2 ? INT64_MAX : 40 + i);
    }
    DlgListSetMultiple(11, true);
    DlgListSetRowSelected(11, 0, true);
    DlgListSetRowSelected(11, 2, true);
    // Keeps a copy of each message, because the drawer is handed a reference and the checks come
    // after all the calls.
    struct Heard {
        int16_t item;
        int32_t row;
        OwnerDrawItem draw;
    };
    std::vector<Heard> heard;
    const DlgListRowDrawer drawer = [&](int16_t item, int32_t row, const OwnerDrawItem& draw) {
        heard.push_back({item, row, draw});
    };
    EXPECT_FALSE(DlgListDrawRow(11, 0, 0, SysRect{}, kOwnerDrawEntire, false)) << "no drawer yet";
    // Just outside the accepted range on either side; the greatest height itself is accepted
    // below.
    for (const int32_t height : {0, -1, kMaxOwnerDrawnRowHeight + 1}) EXPECT_FALSE(DlgListSetRowDrawer(11, drawer, height)) << height;
    EXPECT_FALSE(DlgListSetRowDrawer(12, drawer, 22)) << "a popup draws its own rows";
    EXPECT_FALSE(DlgListOwnerDrawn(11));
    ASSERT_TRUE(DlgListSetRowDrawer(11, drawer, kMaxOwnerDrawnRowHeight));
    // Setting a drawer again replaces the height, which is why the messages report 22.
    ASSERT_TRUE(DlgListSetRowDrawer(11, drawer, 22));
    EXPECT_TRUE(DlgListOwnerDrawn(11));
    // An arbitrary handle: the drawer records it and draws nothing, so it needs no real device
    // context behind it.
    const HDC dc = 0x1234;
    const SysRect rects[] = {{2, 2, 200, 24}, {2, 24, 200, 46}, {2, 46, 200, 68}};
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_TRUE(DlgListDrawRow(11, row, dc, rects[row], kOwnerDrawEntire, row == 1));
    EXPECT_FALSE(DlgListDrawRow(11, 3, dc, rects[0], kOwnerDrawEntire, false)) << "past the last row";
    ASSERT_EQ(heard.size(), 3u);
    // Rows 0 and 2 are selected without the focus and row 1 has the focus without being selected,
    // so neither state can stand in for the other.
    const uint32_t states[] = {kOwnerStateSelected, kOwnerStateFocus, kOwnerStateSelected};
    const int64_t data[] = {40, 41, INT64_MAX};
    for (int32_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const Heard& h = heard[size_t(row)];
        EXPECT_EQ(h.item, 11);
        EXPECT_EQ(h.row, row);
        EXPECT_EQ(h.draw.dc, dc);
        EXPECT_EQ(h.draw.rect.top, rects[row].top);
        EXPECT_EQ(h.draw.rect.bottom, rects[row].bottom);
        EXPECT_EQ(h.draw.action, kOwnerDrawEntire);
        EXPECT_EQ(h.draw.state, states[row]);
        EXPECT_EQ(h.draw.itemData, data[row]);
        EXPECT_EQ(h.draw.itemHeight, 22);
        // The rectangle runs from 2 to 200, which makes 198; its height, 24 - 2, matches the 22
        // set above.
        EXPECT_EQ(h.draw.itemWidth, 198);
    }
    // An empty drawer makes the rows text again.
    EXPECT_TRUE(DlgListSetRowDrawer(11, nullptr, 0));
    EXPECT_FALSE(DlgListOwnerDrawn(11));
    EXPECT_FALSE(DlgListDrawRow(11, 0, dc, rects[0], kOwnerDrawEntire, false));
    DlgRestoreCurrent(previous);
    DlgClose(d);
}

TEST_F(DialogsTest, ANumberFieldWithChoicesTakesAChosenRowAsTypedText) {
    struct FieldPane : DialogPane {
        FieldPane() : DialogPane(701) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems) {
                // Takes numbers from 72 to 5000, held as 16.16, and can have a list of rows
                // besides. Item 17 below is the same kind of field without rows.
                DlgDefineNumericChoiceItem(16, 72 << 16, 5000 << 16, 100);
                DlgDefineNumericItem(17, 0, 0x10000, 100);
            }
            // Reads the text while the hit is handled, which shows that the field already holds
            // the new text when the pane hears of it.
            if (e.code == kDlgEventItemHit && e.item == 16) hits.push_back({e.detail, DlgGetItemText(16)});
            return 0;
        }
        std::vector<std::pair<int32_t, std::string>> hits;
    };
    auto* pane = new FieldPane;
    DialogRecord* d = DlgOpenModeless(pane);
    DialogRecord* previous = DlgSetCurrent(d);
    for (const char* text : {"1200", "2400"}) {
        int32_t row;
        ASSERT_TRUE(DlgListAddRow(16, kDlgRowEnd, &row));
        DlgListSetRowText(16, row, text);
    }
    EXPECT_FALSE(DlgListAddRow(17, kDlgRowEnd, nullptr));  // a plain number field has no rows
    // Setting the value from code brings no text-changed hit: the two hits counted below come from
    // the chosen row and from the typing.
    DlgSetItemFixed(16, 300 << 16);
    DlgChooseRow(16, 1);
    Fixed value = 0;
    EXPECT_EQ(DlgGetItemFixed(16, &value), 0);
    // Row 1 reads "2400", and its text is read back as a number just as typed text would be.
    EXPECT_EQ(value, 2400 << 16);
    EXPECT_EQ(DlgListSelectedRows(16), (std::vector<int32_t>{1}));
    DlgTypeText(16, "600");
    ASSERT_EQ(pane->hits.size(), 2u);
    // Choosing a row is reported as a change of text, so a handler needs no separate case for it.
    EXPECT_EQ(pane->hits[0], (std::pair<int32_t, std::string>{kHitTextChanged, "2400"}));
    EXPECT_EQ(pane->hits[1], (std::pair<int32_t, std::string>{kHitTextChanged, "600"}));
    DlgListClear(16);
    EXPECT_EQ(DlgListRowCount(16), 0);
    EXPECT_EQ(DlgGetItemText(16), "600");  // the field keeps its number
    // Help ids and row styles stay with their item and row.
    EXPECT_EQ(DlgGetItemHelp(16), 0);
    EXPECT_TRUE(DlgSetItemHelp(16, 170));
    EXPECT_EQ(DlgGetItemHelp(16), 170);
    EXPECT_FALSE(DlgSetItemHelp(99, 1));
    DlgListAddRow(16, kDlgRowEnd, nullptr);
    EXPECT_TRUE(DlgListSetRowStyle(16, 0, 2));
    EXPECT_EQ(DlgListGetRowStyle(16, 0), 2);
    // There is no row 1 after the clear and a single addition; a missing row answers style 0.
    EXPECT_EQ(DlgListGetRowStyle(16, 1), 0);
    DlgRestoreCurrent(previous);
    DlgClose(d);
}

// Informing alerts return without an answer, asking alerts need a responder, and each kind leaves
// its own entry in the log.
TEST_F(DialogsTest, AlertsTakeParametersAndAnswersAndAreLogged) {
    InterfaceTextsSetSources([](int32_t m) { return "Save changes to \"^0\"? (" + std::to_string(m) + ")"; }, nullptr);
    // Without a responder an alert that asks fails the test; one that informs does not.
    AlertPrepareMessage(0, 544, 0, 0);
    // The failed alert leaves no log entry, as the first one checked below is the error message.
    EXPECT_THROW(ShowAlert(544), ScriptExhausted);
    ShowErrorMessage(106);
    std::vector<std::string> asked;
    // Answers 2 for alert 544 and 1 for the rest, so the results show which alert was asked.
    AlertSetResponder([&](const AlertRecord& r) {
        asked.push_back(r.text);
        return static_cast<int16_t>(r.alertId == 544 ? 2 : 1);
    });
    // Sets the text for ^0. The first alert shown uses it up, and the message box that follows
    // finds ^0 empty.
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>("Brochure"), 0, 0);
    AlertPrepareMessage(0, 544, 0, 0);
    EXPECT_EQ(ShowAlert(544), 2);
    EXPECT_EQ(ShowMessageBox(513, 48, "Continue with ^0?", 72), 1);  // parameters went with the last alert
    AlertBeep();
    // The beep is logged but asks nothing, so the responder is called twice while the log has four
    // entries.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Save changes to \"Brochure\"? (544)");
    EXPECT_EQ(asked[1], "Continue with ?");
    const auto& log = AlertLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, AlertKind::error);
    EXPECT_EQ(log[1].answer, 2);
    EXPECT_EQ(log[2].kind, AlertKind::messageBox);
    EXPECT_EQ(log[2].help, 72);
    EXPECT_EQ(log[3].kind, AlertKind::beep);
}

TEST_F(DialogsTest, PopupMenusAnswerThroughTheResponder) {
    HMENU m = MenuNew();
    // Items are numbered from 1 and separators count: Lock is 1, the separator 2, the string 3 and
    // the data item 4.
    EXPECT_EQ(MenuAppendItem(m, "Lock"), 1);
    MenuAppendItem(m, "-");
    EXPECT_EQ(MenuAppendStringId(m, 8834), 3);
    MenuAppendDataItem(m, "Data", 77);
    MenuEnableCommand(m, 3, false);
    std::string text;
    MenuGetItemText(m, 3, &text);
    // No text source is set in this test, and the item then reads as the word "string" and its id.
    EXPECT_EQ(text, "string 8834");
    // A menu waits for a choice, so without a responder it throws, as a dialog without an answer
    // does.
    EXPECT_THROW(MenuPopUp(m, {0, 0}), ScriptExhausted);
    // One choice for each of the four calls below, taken from the front: a usable item, the
    // disabled one, the separator and a number past the end.
    std::vector<int32_t> choices{4, 3, 2, 9};
    MenuSetResponder([&](HMENU, SysPoint) {
        int32_t c = choices.front();
        choices.erase(choices.begin());
        return c;
    });
    EXPECT_EQ(MenuPopUp(m, {5, 5}), 4);
    EXPECT_EQ(MenuPopUp(m, {5, 5}), 0);  // disabled
    EXPECT_EQ(MenuPopUp(m, {5, 5}), 0);  // separator
    EXPECT_EQ(MenuPopUp(m, {5, 5}), 0);  // no such item
    int64_t data;
    ASSERT_TRUE(MenuGetItemData(m, 4, &data));
    EXPECT_EQ(data, 77);
    MenuDispose(m);
    // The disposed handle can still be asked and counts no items.
    EXPECT_EQ(MenuCount(m), 0);
}

TEST_F(DialogsTest, CursorAndRefreshRequestsAreRecorded) {
    SetCursorById(3);
    CursorSave();
    SetCursorById(-1);
    RequestUiUpdate(1);
    CursorRestore();
    EXPECT_EQ(CursorCurrentId(), 3);
    const auto& log = InterfaceRequestLog();
    // The two cursor settings, the refresh and the restore. CursorSave changes nothing on screen
    // and leaves no entry.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].value, -1);
    EXPECT_EQ(log[2].kind, InterfaceRequestKind::refresh);
    // The restore is logged with the cursor it brings back, 3, which was current when CursorSave
    // was called.
    EXPECT_EQ(log[3].value, 3);
}

TEST_F(DialogsTest, AModalRunInsideAMessageReadsTheKeysHeldAsItIsUsed) {
    // Shift was held with the message that opens the dialog; Control is held now.
    InputScriptSet({{0, {0, 0}, 0, kModControl, {}}});
    InputEvent withMessage;
    withMessage.modifiers = kModShift;
    // While this object lives, key queries answer from the message's modifiers, here Shift, and
    // not from the input script.
    MessageKeyState message(withMessage);
    uint8_t inDialog = 0;
    bool controlInDialog = false;
    NameDialog d;
    // The keys are read inside the script because the answer differs there: a modal run sees the
    // keys held now.
    DialogScriptPush({548, [&] {
                          inDialog = EventModifierByte();
                          controlInDialog = GetKeyState(VK_CONTROL) & 0x8000;
                          DlgTypeText(7, "Name");
                      }, 2});
    EXPECT_EQ(DlgRunModal(&d), 2);
    EXPECT_EQ(inDialog, kEventControl);
    EXPECT_TRUE(controlInDialog);
    EXPECT_EQ(EventModifierByte(), kEventShift) << "the message's keys come back after the run";
    // A run that fails comes back to them too.
    NameDialog e;
    EXPECT_THROW(DlgRunModal(&e), ScriptExhausted);
    EXPECT_EQ(EventModifierByte(), kEventShift);
    // Control is still held in the input script, so a false answer here shows that the message's
    // keys are in force again after the exception.
    EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
    InputScriptClear();
}

// An item's width is set from its left edge; a width that would carry the right edge past
// the 16-bit coordinates, a negative width or a missing item is refused and changes nothing.
TEST_F(DialogsTest, AnItemsExtentIsRefusedRatherThanCut) {
    struct Pane : DialogPane {
        Pane() : DialogPane(702) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code == kDlgEventDefineItems) DlgDefineItem(5, DlgItemKind::label);
            return 0;
        }
    };
    DialogRecord* d = DlgOpenModeless(new Pane);
    DialogRecord* previous = DlgSetCurrent(d);
    struct Case {
        int16_t left;
        int16_t item;
        int32_t width;
        bool taken;
        int16_t right;  // the right edge afterwards
    };
    // The edge is left + width and must not pass 32767. From -20, a width of 32788 gives 32768 and
    // is refused, while 32787 gives exactly 32767 and is taken.
    const Case cases[] = {
        {10, 5, 324, true, 334},             // the font download page's detail
        {10, 5, 0, true, 10},                // empty
        {0, 5, INT16_MAX, true, INT16_MAX},  // full scale
        {1, 5, INT16_MAX, false, 40},        // one past the widest edge
        {-20, 5, INT16_MAX + 21, false, 40}, // a left edge below zero: still past the edge
        {-20, 5, INT16_MAX + 20, true, INT16_MAX},
        {10, 5, INT32_MAX, false, 40},       // huge
        {10, 5, -1, false, 40},              // negative
        {10, 9, 100, false, 40},             // no such item
    };
    for (const Case& c : cases) {
        // The rectangle is set anew for each case with its right edge at 40, so a 40 afterwards
        // means that the refused width changed nothing.
        IntRect r{};
        r.left = c.left;
        r.top = 3;
        r.right = 40;
        r.bottom = 17;
        ASSERT_TRUE(DlgSetItemRect(5, r));
        EXPECT_EQ(DlgSetItemExtent(c.item, c.width), c.taken) << c.left << " + " << c.width;
        IntRect after{};
        ASSERT_TRUE(DlgGetItemRect(5, &after));
        const int16_t left = after.left, top = after.top, right = after.right, bottom = after.bottom;
        EXPECT_EQ(right, c.right) << c.left << " + " << c.width;
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, 3);
        EXPECT_EQ(bottom, 17);
    }
    DlgSetCurrent(previous);
    DlgClose(d);
}

namespace {
// A dialog that counts its timers' events and stops one after a number of them.
struct TimedDialog : DialogPane {
    TimedDialog() : DialogPane(40) {}
    std::vector<int32_t> heard;
    // With this initial value no timer is stopped by the handler; the test puts a timer's id here.
    uint16_t stopAfterThird = kNoDialogTimer;
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code != kDlgEventTimer) return 0;
        heard.push_back(e.detail);
        // The event's value is the address of two words: the timer's id, and a flag that is 1 on
        // arrival and stops the timer when the handler sets it to 0.
        auto* words = reinterpret_cast<int32_t*>(e.value);
        EXPECT_EQ(words[0], e.detail);
        EXPECT_EQ(words[1], 1);
        // The current event is already in the list, so the count reaches 3 during the third event
        // and no fourth one follows.
        if (static_cast<uint16_t>(e.detail) == stopAfterThird &&
            std::count(heard.begin(), heard.end(), e.detail) == 3)
            words[1] = 0;
        return 1;
    }
};
}  // namespace

TEST_F(DialogsTest, DialogTimersRepeatUntilStoppedByTheCallerTheHandlerOrTheClose) {
    // With the virtual clock the pumped times are exact and the test does not wait for them.
    ClockSetVirtual(true);
    auto* pane = new TimedDialog;
    DialogRecord* dialog = DlgOpenModeless(pane);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(DlgStartTimer(100), kNoDialogTimer);  // no dialog is current
    DialogRecord* was = DlgSetCurrent(dialog);
    // A timer belongs to the dialog that is current when it starts. The dialog is no longer
    // current once the timers run, and they still reach it.
    const uint16_t slow = DlgStartTimer(1000), fast = DlgStartTimer(100);
    DlgRestoreCurrent(was);
    ASSERT_NE(slow, kNoDialogTimer);
    ASSERT_NE(fast, kNoDialogTimer);
    EXPECT_NE(slow, fast);
    pane->stopAfterThird = fast;

    // The fast timer is due at 100, 200 and 300 and is then stopped by the handler. The slow one
    // is due at 1000, one millisecond after this ends.
    PumpFor(999);
    EXPECT_EQ(std::count(pane->heard.begin(), pane->heard.end(), fast), 3);  // the handler stopped it
    EXPECT_EQ(std::count(pane->heard.begin(), pane->heard.end(), slow), 0);
    // The handler already stopped it, so there is nothing left to stop and the answer is false.
    EXPECT_FALSE(DlgStopTimer(fast));
    // Brings the time to 3000, so the slow timer fires at 1000, 2000 and 3000.
    PumpFor(2001);
    EXPECT_EQ(std::count(pane->heard.begin(), pane->heard.end(), slow), 3);
    EXPECT_TRUE(DlgStopTimer(slow));
    EXPECT_FALSE(DlgStopTimer(slow));
    PumpFor(3000);
    // Three events from each timer, and none in the 3000 milliseconds after the second was
    // stopped.
    EXPECT_EQ(pane->heard.size(), 6u);

    // Closing the dialog stops what still runs: nothing reaches a dialog that is gone.
    was = DlgSetCurrent(dialog);
    const uint16_t left = DlgStartTimer(50);
    DlgRestoreCurrent(was);
    DlgClose(dialog);
    EXPECT_FALSE(DlgStopTimer(left));
    // Long enough for ten events of a 50 millisecond timer, had it outlived its dialog.
    PumpFor(500);
    MessageQueueReset();
    ClockSetVirtual(false);
}

TEST_F(DialogsTest, ANewItemNumberIsOnePastTheHighest) {
    EXPECT_EQ(DlgNewItemNumber(), 0);  // outside a dialog
    struct Items : DialogPane {
        Items() : DialogPane(41) {}
        int32_t handleEvent(DialogEvent& e) override {
            if (e.code != kDlgEventDefineItems) return 0;
            // These checks run while DlgOpenModeless defines the items. With none defined the
            // first number is 1; after item 7 it is 8, and the gap from 1 to 6 is not filled.
            EXPECT_EQ(DlgNewItemNumber(), 1);
            DlgDefineItem(7, DlgItemKind::button);
            EXPECT_EQ(DlgNewItemNumber(), 8);
            // The highest 16-bit number leaves no room for one more, and 0 says so.
            DlgDefineItem(INT16_MAX, DlgItemKind::button);
            EXPECT_EQ(DlgNewItemNumber(), 0);  // none left
            return 1;
        }
    };
    DialogRecord* dialog = DlgOpenModeless(new Items);
    ASSERT_NE(dialog, nullptr);
    DlgClose(dialog);
}

namespace {

// A list of names (column 0) and numbers (column 1, also the row data); label 3 heads
// column 1.
struct SortedListDialog : DialogPane {
    SortedListDialog() : DialogPane(551) {}
    int32_t handleEvent(DialogEvent& e) override {
        if (e.code == kDlgEventDefineItems) {
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::list);
            DlgDefineItem(3, DlgItemKind::label);
            DlgListSetMultiple(2, true);
            DlgListSetColumnCount(2, 2);
            // Ties label 3 to column 1 of list 2, which makes a click on the label sort by that
            // column.
            DlgListSetColumnHeader(2, 1, 3);
        }
        if (e.code == kDlgEventSetUp) {
            // Two rows share the number 3, with b before c, so the sort's treatment of equal rows
            // can be seen.
            const struct { const char* name; int64_t number; } rows[] = {{"b", 3}, {"a", 1}, {"c", 3}, {"d", 2}};
            for (const auto& r : rows) {
                int32_t row = 0;
                DlgListAddRow(2, kDlgRowEnd, &row);
                DlgListSetCellText(2, row, 0, r.name);
                DlgListSetCellText(2, row, 1, std::to_string(r.number));
                DlgListSetRowData(2, row, r.number);
            }
        }
        return 0;
    }
};

// Joins the one-letter names from top to bottom, so a whole row order can be compared as a short
// string such as "adbc".
std::string listNames() {
    std::string names;
    for (int32_t row = 0; row < DlgListRowCount(2); ++row) names += DlgListGetRowText(2, row);
    return names;
}

// Answers through the pointer whether row a goes before row b; the return value is an error code,
// 0 for none. For equal data the pointer's target is left as the caller set it.
int32_t byData(int16_t list, int32_t a, int32_t b, int32_t, uint8_t* before) {
    int64_t da = 0, db = 0;
    DlgListGetRowData(list, a, &da);
    DlgListGetRowData(list, b, &db);
    if (da != db) *before = da < db;
    return 0;
}
// Any pair is answered with an error, which has to stop the sort.
int32_t refuses(int16_t, int32_t, int32_t, int32_t, uint8_t*) { return 0x51000C02; }

}  // namespace

// A column's order sorts the rows, stable for equal ones, the selection moving with its
// rows; a click on the column's heading sorts; an order's error leaves the rows alone.
TEST_F(DialogsTest, AColumnsOrderSortsTheRowsWithTheirSelection) {
    SortedListDialog d;
    DialogScriptPush({551, [] {
                          EXPECT_FALSE(DlgListSortByColumn(2, 1)) << "no order yet";
                          EXPECT_FALSE(DlgListSetColumnSort(2, 2, &byData)) << "no such column";
                          DlgListSetRowSelected(2, 2, true);  // "c"
                          ASSERT_TRUE(DlgListSetColumnSort(2, 1, &byData));
                          DlgClickItem(3);
                          // The numbers 3, 1, 3, 2 of b, a, c, d sort to 1, 2, 3, 3, which reads
                          // a, d, b, c.
                          EXPECT_EQ(listNames(), "adbc") << "equal numbers keep their order";
                          // Row "c" was selected at index 2 and is now at index 3, still selected.
                          EXPECT_EQ(DlgListSelectedRows(2), std::vector<int32_t>{3});
                          EXPECT_EQ(DlgGetItemValue(2), 3);
                          std::string cell;
                          DlgListGetCellText(2, 1, 1, &cell);
                          // Row 1 is now "d", whose number is 2.
                          EXPECT_EQ(cell, "2") << "cells move with their rows";
                          ASSERT_TRUE(DlgListSetColumnSort(2, 0, &refuses));
                          EXPECT_FALSE(DlgListSortByColumn(2, 0));
                          // The order from the earlier sort is still there, so the failed one
                          // moved nothing.
                          EXPECT_EQ(listNames(), "adbc");
                          ASSERT_TRUE(DlgListSetColumnSort(2, 1, nullptr));
                          EXPECT_FALSE(DlgListSortByColumn(2, 1)) << "the order taken away";
                      }, 1});
    EXPECT_EQ(DlgRunModal(&d), 1);
}

namespace {

// An order that takes the list's last row away the first time it is asked.
int32_t deletesARow(int16_t list, int32_t a, int32_t b, int32_t column, uint8_t* before) {
    // The flag is static, so the row goes at the first comparison and later calls just compare.
    static bool deleted = false;
    if (!deleted) {
        deleted = true;
        DlgListDeleteRow(list, DlgListRowCount(list) - 1);
    }
    return byData(list, a, b, column, before);
}

// Rows numbered from the count down, so that an ascending sort turns them round.
void fillDescending(int32_t count) {
    while (DlgListRowCount(2) > 0) DlgListDeleteRow(2, 0);
    // For a count of 4 the data runs 4, 3, 2, 1, so an ascending sort has to move rows at both
    // ends.
    for (int32_t i = 0; i < count; ++i) {
        int32_t row = 0;
        DlgListAddRow(2, kDlgRowEnd, &row);
        DlgListSetCellText(2, row, 0, "r");
        DlgListSetRowData(2, row, count - i);
    }
}

}  // namespace

// Empty, one-row and large lists sort; an order that changes the rows while the sort
// runs leaves the list as the order left it instead of moving rows that are gone.
TEST_F(DialogsTest, SortingCopesWithAnySizeAndRowsChangedByTheOrder) {
    SortedListDialog d;
    DialogScriptPush({551, [] {
                          ASSERT_TRUE(DlgListSetColumnSort(2, 1, &byData));
                          // Nothing to compare, a single row, and a list large enough to show
                          // trouble with many rows.
                          for (const int32_t count : {0, 1, 10000}) {
                              SCOPED_TRACE(count);
                              fillDescending(count);
                              if (count) DlgListSetRowSelected(2, 0, true);  // the highest number
                              EXPECT_TRUE(DlgListSortByColumn(2, 1));
                              ASSERT_EQ(DlgListRowCount(2), count);
                              for (int32_t row = 0; row < count; ++row) {
                                  int64_t data = 0;
                                  DlgListGetRowData(2, row, &data);
                                  // The data was count down to 1, so after an ascending sort row 0
                                  // holds 1 and the last row holds count.
                                  ASSERT_EQ(data, row + 1);
                              }
                              if (count) {
                                  // The selected row held the highest number and therefore ends up
                                  // last, taking its selection along.
                                  EXPECT_EQ(DlgListSelectedRows(2), std::vector<int32_t>{count - 1});
                              }
                          }
                          fillDescending(4);
                          ASSERT_TRUE(DlgListSetColumnSort(2, 1, &deletesARow));
                          // The first comparison removes the row with data 1. The sort then
                          // reports failure, and the other three keep their unsorted order 4, 3,
                          // 2.
                          EXPECT_FALSE(DlgListSortByColumn(2, 1));
                          ASSERT_EQ(DlgListRowCount(2), 3);
                          for (int32_t row = 0; row < 3; ++row) {
                              int64_t data = 0;
                              DlgListGetRowData(2, row, &data);
                              EXPECT_EQ(data, 4 - row) << "the rows that are left stay where they were";
                          }
                      }, 1});
    EXPECT_EQ(DlgRunModal(&d), 1);
}
