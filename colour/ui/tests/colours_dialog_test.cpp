// The Colours dialog run on scripted answers with no document open: the colour edit
// dialog's openers are stand-ins that change the working table as the real ones do; the
// application's colours and their stored 'CLST' form are checked after Save and Cancel.
#include "colour/ui/colours_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "colour/ui/colour_edit_dialog.h"
#include "colour/colour_list.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_replacement.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/multi_ink_colours.h"
#include "colour/tests/colour_test_support.h"
#include "colour/colour_usage.h"
#include "modules/hook_bus.h"
#include "colour/ui/trap_dialog.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/default_lists.h"
#include "resources/ui/dialog_frames.h"
#include "resources/resource_edit_batch.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "colour/output_colours.h"
#include "toolbox/alerts.h"
#include "toolbox/display.h"
#include "toolbox/drawing_port.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/raster.h"
#include "toolbox/resources.h"
#include "toolbox/ui/windows.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/document_chooser.h"

namespace {

// Mix takes Teal as its ink in SetUp, so the two ids are tied together: deleting Teal always
// concerns Mix as well.
enum : int16_t { kTeal = 20, kMix = 21, kGold = 22 };

// Copies the bytes out, so the result stays good after the handle is gone. A null handle gives an
// empty vector, the same as a handle of size 0.
std::vector<uint8_t> bytesOf(Handle h) {
    if (!h) return {};
    return std::vector<uint8_t>(*h, *h + HandleSize(h));
}

// The stored form of a table's colour list.
std::vector<uint8_t> clstOf(ColourTable* table) {
    // The form is a handle made for the caller, so it is disposed of here once copied. A handle
    // from ResourceGet1, as in the next function, is given back with ResourceRelease instead.
    Handle form = colourListOf(table)->resourceForm();
    std::vector<uint8_t> bytes = bytesOf(form);
    if (form) HandleDispose(form);
    return bytes;
}

// An empty result means that no defaults are stored, which the tests use to show that a run wrote
// nothing.
std::vector<uint8_t> storedDefaultColours() {
    Handle h = ResourceGet1(kResourceDefaultColours, kDefaultColoursResourceId);
    std::vector<uint8_t> bytes = bytesOf(h);
    if (h) ResourceRelease(h);
    return bytes;
}

// The colours of list 9 in row order.
std::vector<int16_t> listedColours() {
    std::vector<int16_t> ids;
    for (int32_t row = 0; row < DlgListRowCount(kColoursList); ++row) ids.push_back(listRowColourId(kColoursList, row));
    return ids;
}

// Returns -1 when the colour is not in the list, whether it was deleted or the present filter
// hides it.
int32_t rowOf(int16_t list, int16_t colourId) {
    for (int32_t row = 0; row < DlgListRowCount(list); ++row)
        if (listRowColourId(list, row) == colourId) return row;
    return -1;
}

// Selects the colours' rows as a click and shift-clicks would.
void select(std::initializer_list<int16_t> ids) {
    // Row -1 clears the old selection, then the rows are added one by one. The colours must be
    // listed under the present filter, or rowOf gives no row for them.
    DlgListSelectRow(kColoursList, -1);
    for (int16_t id : ids) DlgListSetRowSelected(kColoursList, rowOf(kColoursList, id), true);
    // One hit is sent after the whole selection is in place, so the dialog sets its buttons for
    // the final state and not for a half-made one.
    DlgCallItemHit(kColoursList, kHitRowChosen, 0);
}

std::string nameOf(ColourTable* table, int16_t id) {
    // The buffer starts zeroed, so if no name is written the result is an empty string.
    char name[256] = {};
    getColourInfo(table, id, 0, sizeof name, name);
    return name;
}

// Draws the open dialog onto the screen through a port: buttons, labels and the popup with
// their texts (disabled ones grey), the list's rows with each colour's swatch and name
// (selected rows shaded) and the description below.
void drawColoursDialog(DialogRecord* dialog) {
    HDC screen = GetDC(0);
    DrawingPort* port = PortNew(screen);
    PortSetCurrent(port);
    PortSetTextSize(12);
    const auto fill = [](const IntRect& r, ColorRef c) {
        PortSetForeColor(c);
        PaintPenRect(&r);
    };
    const auto frame = [](const IntRect& r, ColorRef c) {
        PortSetForeColor(c);
        FramePenRect(&r);
    };
    const auto text = [](int16_t h, int16_t v, const std::string& t, ColorRef c) {
        PortSetForeColor(c);
        PenMoveTo(h, v);
        PortDrawText(t.c_str(), int16_t(t.size()));
    };
    const ColorRef black = ColorRefOf(0, 0, 0), grey = ColorRefOf(0x99, 0x99, 0x99), white = ColorRefOf(0xFF, 0xFF, 0xFF);
    fill(dialog->bounds, ColorRefOf(0xEC, 0xEC, 0xEC));
    frame(dialog->bounds, black);
    // Goes through the item numbers in order and skips a number that has no item or no rectangle,
    // so gaps in the numbering do no harm.
    for (int16_t n = 1; n <= kColoursTrappingButton; ++n) {
        DialogItem* item = dialog->item(n);
        IntRect r{};
        if (!item || !DlgGetItemRect(n, &r)) continue;
        const ColorRef ink = item->state & kItemDisabled ? grey : black;
        switch (item->kind) {
        case DlgItemKind::button:
            fill(r, white);
            frame(r, ink);
            text(int16_t(r.left + 6), int16_t(r.bottom - 6), item->text, ink);
            break;
        case DlgItemKind::popup:
            fill(r, white);
            frame(r, ink);
            // The value serves as an index into the rows, so one that is negative or past the end
            // draws the frame without a text.
            if (item->value >= 0 && size_t(item->value) < item->rows.size())
                text(int16_t(r.left + 6), int16_t(r.bottom - 6), item->rows[size_t(item->value)].text + "  v", ink);
            break;
        case DlgItemKind::list: {
            fill(r, white);
            frame(r, black);
            // The picture test works out where Teal's swatch lies from this height and the margin
            // of 2, so a change here must be made there too.
            constexpr int16_t rowHeight = 16;
            // A row is drawn only if it fits whole. In a list 50 high, row 2 ends at 2 + 3 * 16 =
            // 50 and is drawn, while row 3 would end at 66 and stops the loop.
            for (int32_t row = 0; row < DlgListRowCount(n) && r.top + 2 + (row + 1) * rowHeight <= r.bottom; ++row) {
                const int16_t top = int16_t(r.top + 2 + row * rowHeight);
                const IntRect band{int16_t(r.left + 1), top, int16_t(r.right - 1), int16_t(top + rowHeight)};
                // The shading goes down before the swatch and the name, or it would cover them.
                if (item->rows[size_t(row)].selected) fill(band, ColorRefOf(0xB8, 0xD0, 0xF0));
                uint16_t rgb[3] = {};
                displayColourOf(coloursDialogTable(), listRowColourId(n, row), 0x10000, rgb);
                const IntRect swatch{int16_t(r.left + 4), int16_t(top + 2), int16_t(r.left + 24), int16_t(top + 14)};
                // The channels have 16 bits and the screen takes 8, so the upper byte is used:
                // 0xC000 becomes 0xC0.
                fill(swatch, ColorRefOf(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8)));
                frame(swatch, black);
                std::string name;
                MenuGetItemText(DlgListGetCell(n, row, 0), 2, &name);
                text(int16_t(r.left + 32), int16_t(top + 12), name, black);
            }
            break;
        }
        default: text(r.left, int16_t(r.bottom - 6), item->text, ink); break;
        }
    }
    // The port draws through the screen's device context, so it goes before the context is
    // released.
    PortDispose(port);
    ReleaseDC(0, screen);
}

// The application's colours: the built-in ones, Teal, Gold (a spot colour with the highest
// id) and Mix, a multi-ink colour with Teal as its ink.
class ColoursDialogTest : public ApplicationColoursTest {
protected:
    void SetUp() override {
        ApplicationColoursTest::SetUp();
        AlertLogClear();
        DialogScriptClear();
        DialogLogClear();
        PrefsClearValues();
        OrdinaryColour teal = modelColour("Teal", kCmykModel, {0xFFFF, 0, 0x6000, 0});
        // Teal's spot flag is cleared outright, while Gold below keeps what modelColour gives it.
        const uint32_t spot = 1;
        const int32_t off = 0;
        teal.setProperty(&spot, &off);
        add(kTeal, teal);
        add(kGold, modelColour("Gold", kCmykModel, {0, 0x4000, 0xFFFF, 0}));
        MultiInkColour mix;
        mix.setName("Mix");
        add(kMix, mix);
        // Links Mix to Teal: colourId names the colour that is mixed and inkColourId the ink in
        // it. The share is a byte field of the record, so the number is copied in with memcpy.
        InkSourceRecord ink{};
        ink.colourId = kMix;
        ink.inkColourId = kTeal;
        const int32_t share = 0x8000;
        std::memcpy(ink.shareData, &share, sizeof share);
        ASSERT_NE(addComponent(application, &ink), 0);
        // The warning about inks in the deletion tests depends on this link, so SetUp stops here
        // if it cannot be found.
        ASSERT_NE(firstComponentUsingInk(application, kTeal), 0);
        installOpeners();
    }
    void TearDown() override {
        // The openers, the append source and the first row are globals. The openers also hold a
        // pointer to this fixture, so they must be gone before it is destroyed.
        setColourEditOpeners({});
        setColourAppendSource(nullptr);
        setColoursDialogFirstRow(0);
        PrefsClearValues();
        InputScriptClear();
        AlertLogClear();
        DialogScriptClear();
        DialogLogClear();
        ApplicationColoursTest::TearDown();
    }
    void add(int16_t id, const ColourDefinition& colour) {
        int32_t out = 0;
        ASSERT_EQ(listOf(application).addColourDefinition(colour, id, &out), kResourceDone);
    }

    // Stand-ins of the edit dialog's openers: New makes Blue, Edit renames the selected
    // colour "Golden", Duplicate adds "<name> copy"; each is accepted.
    void installOpeners() {
        ColourEditOpeners openers;
        // Each opener notes its name in calls, so a test can tell which buttons really got
        // through, and returns 1 as an accepted edit dialog does.
        openers.newColour = [this] {
            calls.push_back("new");
            return made(modelColour("Blue", kCmykModel, {0xFFFF, 0x8000, 0, 0}));
        };
        openers.editColour = [this] {
            calls.push_back("edit");
            const int16_t id = firstSelectedColour();
            // The change goes to the working table; the application's colours must not see it
            // before Save.
            setColourName(coloursDialogWorkingTable(), id, 0, "Golden");
            accept(id);
            return 1;
        };
        openers.duplicateColour = [this] {
            calls.push_back("duplicate");
            ColourTable* table = coloursDialogWorkingTable();
            // The source is looked up from the selection, so a colour must be selected before
            // Duplicate is clicked.
            ColourResource* source = colourListOf(table)->colourById(firstSelectedColour());
            std::unique_ptr<ColourDefinition> copy = source->definition->copyColourDefinition();
            copy->setColourDefinitionName(source->name() + " copy");
            return made(*copy);
        };
        setColourEditOpeners(openers);
    }
    int32_t made(const ColourDefinition& colour) {
        // The id goes in as kNoColour and comes back as the one the list gave the new colour,
        // which accept then needs.
        int16_t id = kNoColour;
        EXPECT_EQ(colourListOf(coloursDialogWorkingTable())->addColourDefinition(colour, &id), kResourceDone);
        accept(id);
        return 1;
    }
    static void accept(int16_t id) {
        // The state is a copy, so accepted and currentColourId count only once writeRecord has put
        // them back through the handle. Showing the colour afterwards selects it and enables Save,
        // which is why a test can act on a new colour without selecting it.
        ColourListDialogState s = colourListDialogState();
        s.accepted = 1;
        s.currentColourId = id;
        writeRecord(s, *colourListDialogStateHandle(), false);
        showColourInColoursDialog(id);
    }
    // Runs the dialog on the answer; the answers of the dialogs it opens follow.
    int16_t run(std::function<void()> actions, int16_t endItem, std::vector<DialogAnswer> inner = {}) {
        // Answers are used in the order they are pushed. The Colours dialog opens first, so its
        // answer goes in before those of the dialogs that its actions open.
        DialogScriptPush({kColoursDialog, std::move(actions), endItem});
        for (DialogAnswer& a : inner) DialogScriptPush(std::move(a));
        return runColoursDialog();
    }
    // Answers the questions: 1 goes on, 2 cancels; the texts asked are kept.
    void answerQuestions(int16_t answer) {
        // The same answer is given to every question until the next call. The texts are gathered
        // in the order asked, and the deletion cases compare that order.
        AlertSetResponder([this, answer](const AlertRecord& r) {
            asked.push_back(r.text);
            return answer;
        });
    }

    std::vector<std::string> calls;
    std::vector<std::string> asked;
};

// Follows the number of colours through the run: 9 at the start, 10 with Blue, still 10 after Gold
// is renamed, and 11 with the copy.
TEST_F(ColoursDialogTest, NewEditAndDuplicateReachTheColoursOnlyWithSave) {
    const std::vector<uint8_t> before = clstOf(application);
    EXPECT_EQ(run(
                  [&] {
                      EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemDisabled);
                      EXPECT_EQ(listedColours().size(), 9u);
                      DlgClickItem(kColoursNewButton);
                      // New has left Blue selected, so Gold must be chosen again before Edit. Edit
                      // then leaves Gold selected under its new name, which is why Duplicate makes
                      // "Golden copy" without another selection.
                      select({kGold});
                      DlgClickItem(kColoursEditButton);
                      DlgClickItem(kColoursDuplicateButton);
                      EXPECT_EQ(listedColours().size(), 11u);
                      EXPECT_EQ(nameOf(coloursDialogWorkingTable(), firstSelectedColour()), "Golden copy");
                      EXPECT_EQ(clstOf(application), before) << "nothing reaches the colours before Save";
                      EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemEnabled);
                  },
                  kColoursSaveButton),
              kColoursSaveButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "edit", "duplicate"}));
    EXPECT_EQ(nameOf(application, kGold), "Golden");
    for (const char* name : {"Blue", "Golden copy"}) EXPECT_NE(colourIdOfName(application, name, 0), kNoColour) << name;
    EXPECT_EQ(colourIdOfName(application, "Gold", kColourFlagExactCase), kNoColour);
    // With no document open the colours are the application's defaults: 'CEST' 1000.
    EXPECT_EQ(storedDefaultColours(), clstOf(application));
    EXPECT_EQ(DialogLog().back().title, InterfaceStringText(kTextColoursTitle));
    EXPECT_EQ(colourListDialogStateHandle(), nullptr);
    EXPECT_EQ(coloursDialogSession(), nullptr);
    // A depth of 0 shows that the batch of resource edits was closed again; one left open would
    // reach into whatever runs next.
    EXPECT_EQ(resourceEditDepth(), 0);
}

// Without stand-ins the buttons open the colour edit dialog itself.
TEST_F(ColoursDialogTest, NewOpensTheColourEditDialogWhenNoOpenerIsInstalled) {
    setColourEditOpeners({});
    EXPECT_EQ(run([&] { DlgClickItem(kColoursNewButton); }, kColoursSaveButton,
                  {{kColourEditDialog, [] { DlgSetItemText(kEditNameField, "Ocean"); }, 1}}),
              kColoursSaveButton);
    EXPECT_NE(colourIdOfName(application, "Ocean", 0), kNoColour);
    // No answer is left over, so the edit dialog really did open and took its own.
    EXPECT_EQ(DialogScriptPending(), 0u);
}

TEST_F(ColoursDialogTest, CancelAndAnUnchangedSaveLeaveTheColoursAsTheyWere) {
    const std::vector<uint8_t> before = clstOf(application);
    struct Case {
        const char* what;
        bool change;
        int16_t endItem;
    } const cases[] = {
        {"cancel after changes", true, kColoursCancelButton},
        {"save without a change", false, kColoursSaveButton},
    };
    // The first case ends with Cancel and leaves the colours as they were, so the second starts
    // from the same state and can be compared with the same bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(
            [&] {
                if (!c.change) return;
                DlgClickItem(kColoursNewButton);
                select({kTeal});
                DlgClickItem(kColoursEditButton);
                // Teal is the ink of Mix, so deleting it raises a question; the answer 1 lets the
                // deletion go ahead, so that Cancel has something to undo.
                answerQuestions(1);
                DlgClickItem(kColoursDeleteButton);
            },
            c.endItem);
        EXPECT_EQ(clstOf(application), before);
        // Even an unchanged Save must not write the defaults, so nothing may be stored in either
        // case.
        EXPECT_TRUE(storedDefaultColours().empty());
        EXPECT_EQ(colourListDialogStateHandle(), nullptr);
        EXPECT_EQ(resourceEditDepth(), 0);
    }
}

TEST_F(ColoursDialogTest, DeletingAColourInUseMovesItsUsesToTheReplacement) {
    // The style is stored among the application's defaults, which makes Gold a colour in use; that
    // is what brings up the replacement dialog.
    CharacterStyleList styles;
    const CharacterStyleRecord gold = characterStyle("Gold text", kGold);
    ASSERT_EQ(styles.addRawRecord(&gold, -1, nullptr), 0);
    ASSERT_EQ(storeListAsDefault(styles, kResourceCharacterStyles), 0);

    run(
        [&] {
            select({kGold});
            // The row has to be taken before the deletion, as afterwards Gold has none.
            const int32_t goldRow = rowOf(kColoursList, kGold);
            DlgClickItem(kColoursDeleteButton);
            EXPECT_EQ(rowOf(kColoursList, kGold), -1);
            // The selection stays at the same row number, where the next colour has moved up. If
            // Gold was the last of 9 rows, its row 8 no longer exists and the last row left is
            // taken: min(8, 7) = 7.
            EXPECT_EQ(DlgListSelectedRows(kColoursList), std::vector<int32_t>{std::min(goldRow, DlgListRowCount(kColoursList) - 1)});
            EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemEnabled);
            EXPECT_TRUE(colourIdExists(application, kGold)) << "not before Save";
        },
        kColoursSaveButton,
        {{kReplacementDialog,
          [] {
              EXPECT_EQ(rowOf(kReplacementList, kGold), -1) << "the deleted colour is no replacement";
              DlgChooseRow(kReplacementList, rowOf(kReplacementList, kTeal));
          },
          1}});
    // The replacement dialog closes first, so it is entry 0 and the Colours dialog entry 1.
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_EQ(DialogLog()[0].dialogId, kReplacementDialog);
    EXPECT_FALSE(colourIdExists(application, kGold));
    // Read again from the stored defaults, since the list above is a separate copy that a Save
    // does not touch.
    CharacterStyleList reloaded;
    loadResourceList(reloaded, kResourceCharacterStyles, 1);
    ASSERT_EQ(reloaded.count(), 1);
    EXPECT_EQ(int32_t(static_cast<const CharacterStyleRecord*>(reloaded.resourceAtIndex(0)->recordData())->character.colourId),
              kTeal)
        << "the deleted colour had the highest id";
    EXPECT_EQ(storedDefaultColours(), clstOf(application));
}

// A module that answers hook 616 with a message.
int32_t objectToDeletion(void* block, void*) {
    // The message is written 16 bytes into the block; the dialog then puts this text to the user
    // as its question.
    std::strcpy(static_cast<char*>(block) + 16, "A module uses this colour.");
    return 0;
}

// Loads the text from the warning list itself, so the cases below still hold when the wording
// changes.
std::string warning(int16_t entry) {
    char text[256] = {};
    LoadIndexedCString(text, kColourWarningList, entry);
    return text;
}

TEST_F(ColoursDialogTest, EachQuestionOfADeletionMayStopIt) {
    // The fields after answer are what is expected: the questions in the order asked, whether the
    // replacement dialog comes up, and whether the colour is gone from the working list.
    struct Case {
        const char* what;
        int16_t colour;
        uint16_t usage;       // marks given to the colour in the usage table
        uint32_t usageFlags;  // of the whole table
        int16_t answer;
        std::vector<std::string> asked;
        bool replacementAsked;  // cancelled when asked
        bool deleted;
    };
    // Every case closes with Cancel, so a colour deleted in one case is back for the next. In the
    // last case both questions are answered with 1 and come in a fixed order, special use before
    // module; the replacement dialog then follows and is cancelled, so Mix stays.
    const Case cases[] = {
        {"an ink of a multi-ink colour, cancelled", kTeal, 0, 0, 2, {warning(kTextInkInUse)}, false, false},
        {"an ink of a multi-ink colour, confirmed", kTeal, 0, 0, 1, {warning(kTextInkInUse)}, false, true},
        {"a colour in use, the replacement cancelled", kGold, 0, 0, 1, {}, true, false},
        {"a colour that may not be deleted", 1, 0, 0, 1, {}, false, false},
        {"a special colour, cancelled", kMix, kUsedAsSpecialColour, 0, 2, {warning(kTextColourInUse)}, false, false},
        {"a module's colour, cancelled", kMix, kUsedByModule, 0, 2, {"A module uses this colour."}, false, false},
        {"a document that needs colours, confirmed", kMix, 0, kUsageNeedsColours, 1,
         {warning(kTextDocumentNeedsColours)}, false, true},
        {"both marks: both questions and the replacement", kMix, kUsedAsSpecialColour | kUsedByModule, 0, 1,
         {warning(kTextColourInUse), "A module uses this colour."}, true, false},
    };
    // This style is the use that makes Gold ask for a replacement; the other cases get their uses
    // from marks set by hand.
    CharacterStyleList styles;
    const CharacterStyleRecord gold = characterStyle("Gold text", kGold);
    ASSERT_EQ(styles.addRawRecord(&gold, -1, nullptr), 0);
    ASSERT_EQ(storeListAsDefault(styles, kResourceCharacterStyles), 0);
    startHookBus();
    uint16_t module = 0;
    // The handler is there for the whole loop, yet its message is expected only where the colour
    // carries kUsedByModule, so the cases also check that the hook is not called without need.
    registerCodeHandler(kProgramOwnerCode, kHookDeleteColourInUse, &objectToDeletion, kHookModeInTurn,
                        kHookPriorityFirst, &module, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        DialogLogClear();
        answerQuestions(c.answer);
        std::vector<DialogAnswer> inner;
        // No actions are needed here: the dialog is simply closed with item 2, its Cancel.
        if (c.replacementAsked) inner.push_back({kReplacementDialog, nullptr, 2});
        run(
            [&] {
                // The usage table belongs to the running session, so the marks must be set from
                // inside the dialog and are made anew for each case.
                ColourUsageTable usage = coloursDialogUsage();
                if (c.usage) {
                    ASSERT_EQ(markColourUsage(usage, c.colour, c.usage), 0);
                }
                if (c.usageFlags) setUsageTableFlags(usage, c.usageFlags);
                select({c.colour});
                // The hit goes straight to the button whatever its state, so the deletion itself
                // must refuse a colour that may not go.
                DlgCallItemHit(kColoursDeleteButton, kHitClick, 0);
                EXPECT_EQ(rowOf(kColoursList, c.colour) == -1, c.deleted);
                EXPECT_EQ(DlgGetItemState(kColoursSaveButton) == kItemEnabled, c.deleted);
                // A replacement entry exists exactly when the colour was deleted. Pending
                // deletions must be gone either way: a confirmed one has been committed and a
                // refused one dropped.
                EXPECT_TRUE(coloursDialogSession()->editor->replacements().empty() != c.deleted);
                EXPECT_TRUE(coloursDialogSession()->editor->pendingDeletions().empty());
            },
            kColoursCancelButton, inner);
        EXPECT_EQ(DialogLog().size(), c.replacementAsked ? 2u : 1u);
        EXPECT_EQ(asked, c.asked);
    }
    // The handler is taken off while the bus is still running.
    unregisterHookHandler(kHookDeleteColourInUse, module);
    stopHookBus();
}

TEST_F(ColoursDialogTest, NewDuplicateAndAppendStopAtTheColourLimit) {
    // Adds colours until the count reaches the limit exactly. The ids start at 30, clear of the
    // fixture's 20 to 22, and the blue channel takes the id so that no two of the new colours are
    // alike.
    for (int16_t id = 30; countColours(application, 0) < kColoursDialogLimit; ++id)
        add(id, modelColour(("Colour " + std::to_string(id)).c_str(), kRgbModel, {0, 0, uint16_t(id)}));
    bool asked = false;
    // The source only notes that it was asked. Append must check the limit before it looks for
    // colours, so the note has to stay false.
    setColourAppendSource([&]() -> const ColourResourceList* {
        asked = true;
        return nullptr;
    });
    run(
        [&] {
            select({kGold});
            EXPECT_EQ(DlgGetItemState(kColoursDuplicateButton), kItemDisabled) << "the list is full";
            // A hit that reaches the buttons anyway is refused with the warning.
            for (int16_t button : std::initializer_list<int16_t>{kColoursNewButton, kColoursDuplicateButton, kColoursAppendButton})
                DlgCallItemHit(button, kHitClick, 0);
            EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemDisabled);
        },
        kColoursCancelButton);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(asked);
    // Counts the message boxes that name the limit: one for each of the three refused buttons.
    int32_t warnings = 0;
    for (const AlertRecord& r : AlertLog())
        if (r.kind == AlertKind::messageBox && r.text.find("2,000") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 3);
}

// Of the colours offered, Sky and Sea are new and Teal is matched by name, so the 9 listed colours
// become 11 and not 12.
TEST_F(ColoursDialogTest, AppendAddsAndUpdatesColoursByName) {
    ColourResourceList source;
    ASSERT_TRUE(addBuiltInColours(source));
    int32_t out = 0;
    // Sky takes the id that Gold has in the application, 22, so the append cannot keep the id and
    // has to give Sky another.
    ASSERT_EQ(source.addColourDefinition(modelColour("Sky", kRgbModel, {0x8000, 0xC000, 0xFFFF}), kGold, &out),
              kResourceDone);
    // Here the name matches but the id does not, 40 against 20: the new definition must land on
    // the Teal that is there.
    ASSERT_EQ(source.addColourDefinition(modelColour("Teal", kRgbModel, {0, 0x8000, 0x8000}), 40, &out),
              kResourceDone);
    // A multi-ink colour of Sky: its ink is the target's Sky, which gets another id.
    MultiInkColour sea;
    sea.setName("Sea");
    InkSourceRecord ink{};
    ink.colourId = 41;
    // In the source, id 22 means Sky. Copied as it is, it would make Gold the ink of Sea, so the
    // id has to be changed to the one Sky receives.
    ink.inkColourId = kGold;
    const int32_t share = 0x4000;
    std::memcpy(ink.shareData, &share, sizeof share);
    sea.addInkSourceRecord(1, ink);
    ASSERT_EQ(source.addColourDefinition(sea, 41, &out), kResourceDone);
    setColourAppendSource([&] { return &source; });
    run(
        [&] {
            select({kTeal});
            DlgClickItem(kColoursAppendButton);
            EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemEnabled);
            EXPECT_EQ(firstSelectedColour(), kTeal) << "the selection stays";
            EXPECT_EQ(listedColours().size(), 11u);
        },
        kColoursSaveButton);
    const int16_t sky = colourIdOfName(application, "Sky", 0);
    ASSERT_NE(sky, kNoColour);
    EXPECT_NE(sky, kGold) << "the source's id is taken: the colour gets another";
    EXPECT_EQ(nameOf(application, kGold), "Gold");
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    ASSERT_EQ(getColourValue(application, kTeal, 1, &model, value), 1);
    EXPECT_EQ(model, kRgbModel) << "Teal takes the appended definition";
    const int16_t seaId = colourIdOfName(application, "Sea", 0);
    ASSERT_NE(seaId, kNoColour);
    const int32_t component = firstComponentUsingInk(application, sky);
    ASSERT_NE(component, 0) << "Sea's ink is the appended Sky";
    InkSourceRecord r{};
    ASSERT_EQ(componentById(application, component, &r), 1);
    EXPECT_EQ(r.colourId, seaId);
    // The other half of the ink check: nothing may use Gold, which is what the source's id would
    // have pointed to.
    EXPECT_EQ(firstComponentUsingInk(application, kGold), 0);
}

// Without a source of its own, Append asks the document chooser for a document of the
// program's kind; a cancelled chooser, or a file that is no document, adds nothing.
TEST_F(ColoursDialogTest, AppendAsksTheDocumentChooser) {
    setColourAppendSource(nullptr);
    const std::string plain = tempPath("colours-plain.gly");
    if (FILE* f = std::fopen(plain.c_str(), "w")) {
        std::fputs("no document", f);
        std::fclose(f);
    }
    // One answer for each click on Append: the empty one stands for a cancelled chooser, the other
    // is the path of the plain text file.
    std::vector<std::string> answers{"", plain};
    std::vector<std::vector<std::string>> offered;
    // Each call takes the first answer off the list, so the chooser may open no more than twice
    // here. The return value tells whether a file was chosen.
    DocumentChooserSetResponder([&](const DocumentChooserSetup& setup, std::string* chosen) {
        offered.push_back(setup.suffixes);
        *chosen = answers.front();
        answers.erase(answers.begin());
        return !chosen->empty();
    });
    const std::vector<uint8_t> before = clstOf(application);
    run(
        [&] {
            // With one colour selected the button is Append; with two it would compare them
            // instead and the chooser would not open.
            select({kTeal});
            DlgClickItem(kColoursAppendButton);
            DlgClickItem(kColoursAppendButton);
            EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemDisabled);
        },
        kColoursCancelButton);
    DocumentChooserSetResponder(nullptr);
    std::remove(plain.c_str());
    // Two entries prove that the chooser opened for both clicks, and that the suffix was the only
    // one offered each time.
    EXPECT_EQ(offered, (std::vector<std::vector<std::string>>(2, {".gly"})));
    EXPECT_EQ(clstOf(application), before);
}

TEST_F(ColoursDialogTest, TwoSelectedColoursAreComparedAndNothingChanges) {
    const std::vector<uint8_t> before = clstOf(application);
    run(
        [&] {
            EXPECT_EQ(DlgGetItemText(kColoursAppendButton), InterfaceStringText(kTextAppendColours));
            select({kTeal, kGold});
            EXPECT_EQ(DlgGetItemText(kColoursAppendButton), InterfaceStringText(kTextCompareColours));
            EXPECT_EQ(DlgGetItemState(kColoursEditButton), kItemDisabled);
            EXPECT_EQ(DlgGetItemState(kColoursDuplicateButton), kItemDisabled);
            EXPECT_EQ(DlgGetItemState(kColoursDeleteButton), kItemEnabled);
            // Earlier alerts are cleared, so the single one found after the click must be the
            // comparison.
            AlertLogClear();
            DlgClickItem(kColoursAppendButton);
            ASSERT_EQ(AlertLog().size(), 1u);
            EXPECT_NE(AlertLog()[0].text.find("Teal"), std::string::npos);
            EXPECT_NE(AlertLog()[0].text.find("Gold"), std::string::npos);
            EXPECT_EQ(DlgGetItemState(kColoursSaveButton), kItemDisabled);
            // Going back to one colour must also turn the button back, as its text and its action
            // both follow the selection.
            select({kTeal});
            EXPECT_EQ(DlgGetItemText(kColoursAppendButton), InterfaceStringText(kTextAppendColours));
        },
        kColoursSaveButton);
    EXPECT_EQ(clstOf(application), before);
    EXPECT_TRUE(storedDefaultColours().empty());
}

TEST_F(ColoursDialogTest, TheShowPopupFiltersAndADoubleClickEdits) {
    // A global that the dialog reads when it opens; TearDown sets it back to 0.
    setColoursDialogFirstRow(2);
    run(
        [&] {
            EXPECT_EQ(DlgListSelectedRows(kColoursList), std::vector<int32_t>{2}) << "the palette's row";
            DlgChooseRow(kColoursShowPopup, kShowMultiInkColours);
            EXPECT_EQ(listedColours(), std::vector<int16_t>{kMix});
            DlgChooseRow(kColoursShowPopup, kShowColoursNotUsed);
            // The filter is still on the colours not used, so the new colour has to pass it to be
            // listed at all.
            DlgClickItem(kColoursNewButton);
            const int16_t blue = colourIdOfName(coloursDialogWorkingTable(), "Blue", 0);
            EXPECT_NE(rowOf(kColoursList, blue), -1) << "a new colour is not used yet";
            EXPECT_EQ(firstSelectedColour(), blue);

            select({kTeal});
            // The scripted input holds Shift down until it is cleared. The first double-click must
            // therefore leave calls at "new" alone, and the second, after InputScriptClear, adds
            // "edit".
            InputScriptSet({{0, {0, 0}, 0, kModShift, {}}});
            DlgCallItemHit(kColoursList, kHitRowDoubleClicked, 0);
            EXPECT_EQ(calls.size(), 1u) << "with Shift held the double-click only selects";
            InputScriptClear();
            DlgCallItemHit(kColoursList, kHitRowDoubleClicked, 0);
            EXPECT_EQ(calls.size(), 2u);
        },
        kColoursCancelButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "edit"}));
}

TEST_F(ColoursDialogTest, TheDialogIsDrawnAsAPicture) {
    DisplayReset();
    // The test compares exact colours, so the display is set to 32 bits, where a channel keeps its
    // full 8 bits.
    ASSERT_TRUE(DisplaySetPixelDepth(32));
    const std::string path = tempPath("colours-dialog.png");
    run(
        [&] {
            select({kTeal, kGold});
            DialogRecord* dialog = DlgGetCurrentRecord();
            drawColoursDialog(dialog);
            // Teal's swatch in the list, and the list's frame.
            IntRect list{};
            ASSERT_TRUE(DlgGetItemRect(kColoursList, &list));
            // The same sum as in drawColoursDialog: the margin of 2 and 16 for each row above
            // Teal. In row 3 the swatch's band starts 2 + 48 = 50 below the top of the list.
            const int32_t tealTop = list.top + 2 + rowOf(kColoursList, kTeal) * 16;
            uint16_t rgb[3] = {};
            ASSERT_TRUE(displayColourOf(coloursDialogWorkingTable(), kTeal, 0x10000, rgb));
            // The point lies inside the swatch, which runs from 4 to 24 across and from 2 to 14
            // down in its row. It shows Teal and not the shading of the selected row, because the
            // swatch is drawn later. The channels are packed with red on top.
            EXPECT_EQ(DisplayRaster()->rgb(list.left + 10, tealTop + 8),
                      uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8));
            EXPECT_EQ(DisplayRaster()->rgb(list.left, list.top + 20), 0u);
            ASSERT_EQ(RasterWritePng(*DisplayRaster(), path.c_str()), noErr);
        },
        kColoursCancelButton);
    // Reading the file back shows that a whole picture was written, beyond the call having
    // reported no error.
    Raster back;
    ASSERT_EQ(RasterReadPng(path.c_str(), &back), noErr);
    EXPECT_EQ(back.width(), DisplayRaster()->width());
    DisplayReset();
}

TEST_F(ColoursDialogTest, TheTrappingButtonOpensTheTrapDialogOfTheSelectedColour) {
    struct Case {
        int16_t trapEnd;
        // Closing the trap dialog with 1 counts as a change and enables Save; closing it with 2
        // must leave Save disabled.
        int32_t save;
    } const cases[] = {{1, kItemEnabled}, {2, kItemDisabled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trapEnd);
        // Starts at kNoColour and is checked after the run, so the test also fails if the trap
        // dialog did not open and its actions were not run.
        int16_t shownFor = kNoColour;
        run(
            [&] {
                select({kGold});
                ASSERT_EQ(DlgGetItemState(kColoursTrappingButton), kItemEnabled);
                DlgClickItem(kColoursTrappingButton);
                EXPECT_EQ(DlgGetItemState(kColoursSaveButton), c.save);
            },
            kColoursCancelButton,
            {{kTrapDialog,
              [&] {
                  auto* trap = dynamic_cast<TrapDialog*>(DlgGetCurrentRecord()->main());
                  ASSERT_NE(trap, nullptr);
                  shownFor = trap->currentColour();
                  // The trap dialog must work on the session's table, or its changes would miss
                  // both Save and Cancel.
                  EXPECT_EQ(trap->table(), coloursDialogWorkingTable());
              },
              c.trapEnd}});
        EXPECT_EQ(shownFor, kGold);
    }
}

TEST_F(ColoursDialogTest, ADeletionOfSeveralColoursTakesOnlyThoseThatMayGo) {
    ASSERT_NE(colourHasProperty(application, 1, kColourDeletable), 1) << "Black stays";
    run(
        [&] {
            // Delete is enabled although colour 1 may not go, since Gold may. No style uses Gold
            // in this test, so no replacement is asked for and no inner answer is scripted.
            select({1, kGold});
            ASSERT_EQ(DlgGetItemState(kColoursDeleteButton), kItemEnabled);
            DlgClickItem(kColoursDeleteButton);
            EXPECT_EQ(rowOf(kColoursList, kGold), -1);
            // The row is looked up after the deletion, so the check holds even if the colour has
            // moved up.
            EXPECT_EQ(DlgListSelectedRows(kColoursList), std::vector<int32_t>{rowOf(kColoursList, 1)})
                << "Black is still selected";
            // Only Gold has an entry: the colour that was refused must not be noted as deleted, or
            // Save would treat it as gone.
            EXPECT_EQ(coloursDialogSession()->editor->replacements().size(), 1u);
            EXPECT_TRUE(coloursDialogSession()->editor->wasDeleted(kGold));
            EXPECT_FALSE(coloursDialogSession()->editor->wasDeleted(1));
        },
        kColoursSaveButton);
    EXPECT_FALSE(colourIdExists(application, kGold));
    EXPECT_TRUE(colourIdExists(application, 1));
}

TEST_F(ColoursDialogTest, TheDialogOpensWhereItWasClosed) {
    // The window's place is kept on Cancel too, as both runs end with it. Both size and position
    // are given, 488 by 290 at 40, 60, and the four sides are compared one by one.
    const IntRect moved{40, 60, 528, 350};
    run([&] { DlgGetCurrentRecord()->bounds = moved; }, kColoursCancelButton);
    IntRect shown{};
    run([&] { shown = DlgGetCurrentRecord()->bounds; }, kColoursCancelButton);
    EXPECT_EQ(shown.left, moved.left);
    EXPECT_EQ(shown.top, moved.top);
    EXPECT_EQ(shown.right, moved.right);
    EXPECT_EQ(shown.bottom, moved.bottom);
}

}  // namespace
