// The dashes-and-stripes dialog and its editor run on scripted answers: the stored
// defaults without a document, the document's list with one; New, Edit on the ruler,
// Duplicate, Delete, Save and Cancel; what was saved is read back field by field.
#include "pictures/ui/dash_styles_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_file_io.h"
#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/tests/story_fixtures.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "resources/style_text_services.h"
#include "text/stories/story_reasons.h"
#include "document/tests/scoped_test_document.h"
#include "document/tests/filled_layout.h"
#include "document/tests/project_test_support.h"
#include "document/save/document_writer.h"
#include "resources/resource_record_entries.h"
#include "toolbox/tests/temp_file.h"
#include "toolbox/ui/document_chooser.h"
#include <filesystem>
#include <fstream>
#include "document/document_pages.h"
#include "document/startup_stage.h"
#include "document/tests/layout_fixtures.h"
#include "fileformat/tests/program_resources.h"
#include "items/item_kinds.h"
#include "items/item_registry.h"
#include "items/line_frame_geometry.h"
#include "items/prototype_items.h"
#include "pictures/frames/dash_ruler.h"
#include "pictures/frames/dash_style_definitions.h"
#include "pictures/tests/dash_preferences_file.h"
#include "resources/default_lists.h"
#include "resources/edit_session.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "toolbox/alerts.h"
#include "toolbox/memory.h"
#include "toolbox/raster.h"
#include "toolbox/solid_fills.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/windows.h"
#include "undo/undo_history.h"
#include "toolbox/ui/tests/test_window.h"

namespace {

constexpr Fixed kOne = 0x10000;

std::string nameOf(const DashStripeRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

// The stored default list as bytes ('LNDF' 1 of the preferences).
std::vector<uint8_t> storedDefaults() {
    Handle h = apiNewDashHandle(1);
    std::vector<uint8_t> bytes(*h, *h + HandleSize(h));
    HandleDispose(h);
    return bytes;
}

// The rows' names of list 8 in order.
std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    for (int32_t row = 0; row < DlgListRowCount(kDashList); ++row) {
        ListCellRequest r;
        r.request = kCellText;
        r.list = kDashList;
        r.row = row;
        EXPECT_EQ(dashListCellCallback(&r), 0);
        names.push_back(r.text);
    }
    return names;
}

int32_t rowNamed(const std::string& name) {
    const std::vector<std::string> names = listedNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int32_t(i);
    return -1;
}

void selectNamed(const std::string& name) {
    ASSERT_GE(rowNamed(name), 0) << name;
    DlgChooseRow(kDashList, rowNamed(name));
}

// The editor's answer: its actions run with the editor current, then OK (1) or Cancel (2).
DialogAnswer editor(std::function<void()> actions, int16_t end = 1, int16_t id = kDashEditorDialog) {
    return {id, std::move(actions), end};
}

// In the replacement dialog, chooses the row of the style with the id.
void chooseReplacementId(int32_t id) {
    for (int32_t row = 0; row < DlgListRowCount(kDashReplacementList); ++row) {
        int64_t index = -1;
        DlgListGetRowData(kDashReplacementList, row, &index);
        if (openDashEditList()->resourceAt(int32_t(index))->id == id) DlgChooseRow(kDashReplacementList, row);
    }
}

// The document's styles "Used" (id 40) and "Other" (41).
void addUsedAndOther(ResourceTables& tables) {
    const DashStripeRecord used = halvesNamed("Used"), other = halvesNamed("Other", kDashPattern, kOne / 4);
    ASSERT_EQ(tables.dashes.addRawRecord(&used, 40, nullptr), 0);
    ASSERT_EQ(tables.dashes.addRawRecord(&other, 41, nullptr), 0);
}

struct DashDialogTest : ::testing::Test {
    ScopedProgramResources resources;
    ScopedPreferencesFile preferences;
    std::vector<int32_t> messages;
    std::vector<std::string> texts;
    void SetUp() override {
        DialogScriptClear();
        DialogLogClear();
        ClockSetVirtual(true);
        InputScriptClear();
        AlertSetResponder([this](const AlertRecord& r) {
            messages.push_back(r.message != 0 ? r.message : r.alertId);
            texts.push_back(r.text);
            return int16_t(1);
        });
    }
    void TearDown() override {
        AlertSetResponder(nullptr);
        InputScriptClear();
        EXPECT_EQ(DialogScriptPending(), 0u);
        DialogScriptClear();
        DialogLogClear();
    }
    // The stored defaults read back from disk: the record and id of the style named so
    // (false when none is).
    bool savedStyle(const std::string& name, DashStripeRecord* out, int32_t* id = nullptr) {
        preferences.reopen();
        DashEditList reread;
        if (loadEditableDashList(reread) != 0) return false;
        const int32_t at = reread.indexOfName(name);
        if (at < 0) return false;
        *out = static_cast<const DashResource*>(reread.resourceAt(at))->record;
        if (id) *id = reread.resourceAt(at)->id;
        return true;
    }
    // Runs dialog 236 with the actions, ended by the item (3 Save, 2 Cancel).
    int16_t run(std::function<void()> actions, int16_t endItem) {
        DialogScriptPush({kDashStylesDialog, [actions, endItem] {
                              actions();
                              DlgClickItem(endItem);
                          },
                          endItem});
        return runDashStylesDialog();
    }
};

// New twice names the styles 1 and 2; a cancelled new gives its number back; Save stores
// the defaults, which read back every field as the working list held it.
TEST_F(DashDialogTest, NewStylesAreNumberedAndSavedAsTheDefaults) {
    ASSERT_EQ(currentDocument(), nullptr);
    std::vector<std::string> seen;
    std::vector<std::pair<int32_t, DashStripeRecord>> working;
    run([&] {
            for (int i = 0; i < 3; ++i) {
                const int16_t end = i == 1 ? 2 : 1;
                DialogScriptPush(editor([&seen] { seen.push_back(DlgGetItemText(kDashEditorName)); }, end));
                DlgClickItem(kDashNewButton);
            }
            EXPECT_EQ(DlgGetItemState(kDashSaveButton), kItemEnabled);
            DashEditList* list = openDashEditList();
            ASSERT_NE(list, nullptr);
            for (int32_t i = 0; i < list->count(); ++i)
                working.emplace_back(list->resourceAt(i)->id,
                                     static_cast<const DashResource*>(list->resourceAt(i))->record);
        },
        kDashSaveButton);
    EXPECT_EQ(seen, (std::vector<std::string>{"Dash 1", "Dash 2", "Dash 2"}));
    preferences.reopen();
    DashEditList reread;
    ASSERT_EQ(loadEditableDashList(reread), 0);
    ASSERT_EQ(reread.count(), int32_t(working.size()));
    EXPECT_GE(reread.indexOfName("Dash 1"), 0);
    EXPECT_GE(reread.indexOfName("Dash 2"), 0);
    for (const auto& [id, record] : working) {
        const int32_t at = reread.indexOfId(id);
        ASSERT_GE(at, 0) << id;
        EXPECT_EQ(std::memcmp(&static_cast<const DashResource*>(reread.resourceAt(at))->record, &record, sizeof record), 0)
            << nameOf(record);
    }
    EXPECT_EQ(openDashEditList(), nullptr);
}

// Cancel after New, Edit, Duplicate and Delete leaves the stored list byte for byte.
TEST_F(DashDialogTest, CancelLeavesTheDefaultsAsTheyWere) {
    const std::vector<uint8_t> before = storedDefaults();
    run([&] {
            DialogScriptPush(editor([] {}));
            DlgClickItem(kDashNewButton);
            selectNamed("Default 1");
            DialogScriptPush(editor([] { DlgTypeText(kDashEditorName, "Renamed"); }));
            DlgClickItem(kDashEditButton);
            EXPECT_GE(rowNamed("Renamed"), 0);
            selectNamed("Default 2");
            DlgClickItem(kDashDeleteButton);
            EXPECT_EQ(rowNamed("Default 2"), -1);
        },
        kDashCancelButton);
    preferences.reopen();
    EXPECT_EQ(storedDefaults(), before);
}

// The editor on the ruler: every marker removed, then one marker pressed at 49.6 %, which
// snaps to 50 %, makes two halves; a blank name is refused with 148, another style's name
// with 149, and the dialog stays until a free name is typed; Save keeps the edit.
TEST_F(DashDialogTest, EditingOnTheRulerAndRefusedNames) {
    run([&] {
            selectNamed("Default 3");
            DialogScriptPush(editor([] {
                RulerState* ruler = openDashRuler();
                ASSERT_NE(ruler, nullptr);
                ruler->press(SysPoint{0, 0}, true);
                EXPECT_EQ(ruler->record().elementCount, 0);
                // 49.6 % of the ruler's 500 pixels.
                const SysPoint at = ruler->rulerPoint(kOne * 496 / 1000);
                EXPECT_EQ(at.x, 12 + 10 + 248);
                EXPECT_EQ(ruler->press(at, false), RulerPress::added);
                ruler->release();
                DlgTypeText(kDashEditorName, "   ");
            }));
            DialogScriptPush(editor([] { DlgTypeText(kDashEditorName, "Default 1"); }));
            DialogScriptPush(editor([] { DlgTypeText(kDashEditorName, " Halves "); }));
            DlgClickItem(kDashEditButton);
            EXPECT_GE(rowNamed("Halves"), 0);
            EXPECT_EQ(rowNamed("Default 3"), -1);
        },
        kDashSaveButton);
    EXPECT_EQ(messages, (std::vector<int32_t>{kDashNameMissing, kDashNameTaken}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Please enter a name.");
    EXPECT_EQ(texts[1], "This name is already used by another Dash & Stripe or is reserved.");
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_EQ(DialogLog()[0].dialogId, kDashEditorDialog);
    EXPECT_EQ(DialogLog()[0].refusals, 2);
    EXPECT_EQ(DialogLog()[1].title, "Default Dashes & Stripes");
    DashStripeRecord r{};
    int32_t id = -1;
    ASSERT_TRUE(savedStyle("Halves", &r, &id));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(r.elementCount, 2);
    EXPECT_EQ(r.elements[0], kOne / 2);
    EXPECT_EQ(r.elements[1], kOne / 2);
    EXPECT_EQ(r.originMark, 1);
}

// Duplicate takes the first free number; Delete of a style nothing uses goes at once; the
// solid style cannot be deleted. Saved, the defaults hold exactly that.
TEST_F(DashDialogTest, DuplicateAndDelete) {
    DashStripeRecord source{};
    run([&] {
            selectNamed("Default 2");
            source = static_cast<const DashResource*>(
                         openDashEditList()->resourceAt(openDashEditList()->indexOfName("Default 2")))->record;
            DialogScriptPush(editor([] { EXPECT_EQ(DlgGetItemText(kDashEditorName), "Default 5"); }));
            DlgClickItem(kDashDuplicateButton);
            selectNamed("Solid");
            EXPECT_EQ(DlgGetItemState(kDashDeleteButton), kItemDisabled);
            selectNamed("Default 4");
            DlgClickItem(kDashDeleteButton);
            EXPECT_EQ(rowNamed("Default 4"), -1);
        },
        kDashSaveButton);
    preferences.reopen();
    DashEditList reread;
    ASSERT_EQ(loadEditableDashList(reread), 0);
    EXPECT_EQ(reread.indexOfName("Default 4"), -1);
    const int32_t at = reread.indexOfName("Default 5");
    ASSERT_GE(at, 0);
    DashStripeRecord copy = static_cast<const DashResource*>(reread.resourceAt(at))->record;
    EXPECT_NE(reread.resourceAt(at)->id, 2);
    std::memcpy(copy.name, source.name, sizeof copy.name);
    EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0) << "the duplicate differs only in its name";
}

// Three rows deleted at once, not side by side: exactly those styles go, each row left
// still names its own style, and the saved defaults lack the three.
TEST_F(DashDialogTest, DeletingSeveralRowsRemovesExactlyTheirStyles) {
    std::vector<std::string> before, after;
    run([&] {
            before = listedNames();
            selectNamed("Default 1");
            for (const char* name : {"Default 3", "Default 4"}) DlgListSetRowSelected(kDashList, rowNamed(name), true);
            DlgClickItem(kDashDeleteButton);
            after = listedNames();
            for (int32_t row = 0; row < DlgListRowCount(kDashList); ++row) {
                int64_t index = -1;
                ASSERT_TRUE(DlgListGetRowData(kDashList, row, &index));
                const auto* entry = static_cast<const DashResource*>(openDashEditList()->resourceAt(int32_t(index)));
                ASSERT_NE(entry, nullptr) << "row " << row;
                EXPECT_EQ(nameOf(entry->record), after[size_t(row)]) << "row " << row;
            }
        },
        kDashSaveButton);
    std::vector<std::string> kept;
    for (const std::string& name : before)
        if (name != "Default 1" && name != "Default 3" && name != "Default 4") kept.push_back(name);
    EXPECT_EQ(after, kept);
    DashStripeRecord record{};
    EXPECT_TRUE(savedStyle("Default 2", &record));
    for (const char* gone : {"Default 1", "Default 3", "Default 4"}) EXPECT_FALSE(savedStyle(gone, &record)) << gone;
}

// The buttons follow the rows selected: one row may be edited, duplicated and deleted
// (not the solid style); several only deleted, while one of them may go.
TEST_F(DashDialogTest, TheButtonsFollowTheRowsSelected) {
    struct Case {
        std::vector<const char*> rows;
        int32_t edit, duplicate, remove;
    };
    const Case cases[] = {
        {{"Default 1"}, kItemEnabled, kItemEnabled, kItemEnabled},
        {{"Solid"}, kItemEnabled, kItemEnabled, kItemDisabled},
        {{"Default 1", "Default 2"}, kItemDisabled, kItemDisabled, kItemEnabled},
        {{"Solid", "Default 3"}, kItemDisabled, kItemDisabled, kItemEnabled},
        {{}, kItemDisabled, kItemDisabled, kItemDisabled},
    };
    run([&] {
            for (const Case& c : cases) {
                for (int32_t row = 0; row < DlgListRowCount(kDashList); ++row)
                    DlgListSetRowSelected(kDashList, row, false);
                for (const char* name : c.rows) DlgListSetRowSelected(kDashList, rowNamed(name), true);
                DlgClickItem(kDashList);
                const std::string what = c.rows.empty() ? "none" : c.rows.front();
                EXPECT_EQ(DlgGetItemState(kDashEditButton), c.edit) << what << " of " << c.rows.size();
                EXPECT_EQ(DlgGetItemState(kDashDuplicateButton), c.duplicate) << what << " of " << c.rows.size();
                EXPECT_EQ(DlgGetItemState(kDashDeleteButton), c.remove) << what << " of " << c.rows.size();
            }
            // Solid with another deletes only the other.
            selectNamed("Solid");
            DlgListSetRowSelected(kDashList, rowNamed("Default 3"), true);
            DlgClickItem(kDashList);
            DlgClickItem(kDashDeleteButton);
            EXPECT_GE(rowNamed("Solid"), 0);
            EXPECT_EQ(rowNamed("Default 3"), -1);
        },
        kDashCancelButton);
}

// A double click on a row edits its style, as Edit does; with a modifier key held it only
// selects the row.
TEST_F(DashDialogTest, APlainDoubleClickEditsTheRow) {
    for (const uint8_t modifiers : {uint8_t(0), uint8_t(kModShift), uint8_t(kModControl), uint8_t(kModAlt)}) {
        SCOPED_TRACE(int(modifiers));
        bool edited = false;
        run([&] {
                selectNamed("Default 2");
                ClockAdvanceMillis(1000);
                InputEvent held;
                held.atMillis = TickCountMillis();
                held.modifiers = modifiers;
                InputScriptSet({held});
                if (modifiers == 0)
                    DialogScriptPush(editor([&] {
                        edited = true;
                        EXPECT_EQ(DlgGetItemText(kDashEditorName), "Default 2");
                    }, 2));
                DlgCallItemHit(kDashList, kHitRowDoubleClicked, rowNamed("Default 2"));
                InputScriptClear();
            },
            kDashCancelButton);
        EXPECT_EQ(edited, modifiers == 0);
    }
}

// With a document the dialog edits the document's list and leaves the defaults.
TEST_F(DashDialogTest, WithADocumentSaveChangesTheDocumentsList) {
    const std::vector<uint8_t> before = storedDefaults();
    ScopedTestDocument doc;
    DashStyleList* list = dashesOf(doc.record().model->resourceTables);
    const int32_t countBefore = list->count();
    // The document's listeners hear of the change once Save has applied it.
    struct Refreshes : DocumentListener {
        int count = 0;
        void documentRefresh() override { ++count; }
    } listener;
    doc.record().listeners.insert(&listener);
    run([&] {
            DialogScriptPush(editor([] {}));
            DlgClickItem(kDashNewButton);
            EXPECT_EQ(listener.count, 0);
        },
        kDashSaveButton);
    EXPECT_GE(listener.count, 1);
    EXPECT_EQ(list->count(), countBefore + 1);
    EXPECT_GE(dashIndexByName(*list, "Dash 1"), 0);
    EXPECT_EQ(storedDefaults(), before);
    // Cancel leaves the document's list.
    run([&] {
            DialogScriptPush(editor([] {}));
            DlgClickItem(kDashNewButton);
        },
        kDashCancelButton);
    EXPECT_EQ(list->count(), countBefore + 1);
    doc.record().listeners.erase(&listener);
}

// Deleting a style in use asks for the style that takes its place (dialog 238): Cancel
// there deletes nothing; OK deletes it, and after Save the style sheet that used it names
// the chosen style.
TEST_F(DashDialogTest, DeletingAStyleInUseAsksForItsReplacement) {
    ScopedTestDocument doc;
    ResourceTables& tables = *doc.record().model->resourceTables;
    addUsedAndOther(tables);
    ParagraphStyleRecord style{};
    style.firstRule.dashId = 40;
    ASSERT_EQ(tables.paragraphStyles.addResource(ParagraphStyleResource(style), -1, nullptr), kResourceDone);
    const int32_t styleId = tables.paragraphStyles.resourceAtIndex(tables.paragraphStyles.count() - 1)->id;
    run([&] {
            // The Show popup's in-use row lists the used styles (the solid one is the items').
            DlgChooseRow(kDashShowPopup, kShowDashesInUse);
            EXPECT_EQ(listedNames(), (std::vector<std::string>{"Solid", "Used"}));
            DlgChooseRow(kDashShowPopup, kShowAllDashes);
            selectNamed("Used");
            DialogScriptPush({kDashReplacementDialog, {}, 2});
            DlgClickItem(kDashDeleteButton);
            EXPECT_GE(rowNamed("Used"), 0) << "cancelled: nothing deleted";
            DialogScriptPush({kDashReplacementDialog, [&] {
                                  int32_t otherRow = -1;
                                  for (int32_t row = 0; row < DlgListRowCount(kDashReplacementList); ++row) {
                                      int64_t index = -1;
                                      DlgListGetRowData(kDashReplacementList, row, &index);
                                      if (openDashEditList()->resourceAt(int32_t(index))->id == 41) otherRow = row;
                                  }
                                  ASSERT_GE(otherRow, 0);
                                  DlgChooseRow(kDashReplacementList, otherRow);
                              },
                              1});
            DlgClickItem(kDashDeleteButton);
            EXPECT_EQ(rowNamed("Used"), -1);
        },
        kDashSaveButton);
    EXPECT_EQ(dashIndexByName(tables.dashes, "Used"), -1);
    EXPECT_GE(dashIndexByName(tables.dashes, "Other"), 0);
    const auto* after = dynamic_cast<const ParagraphStyleResource*>(tables.paragraphStyles.resourceAtIndex(tables.paragraphStyles.resourceIndexOfId(styleId)));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(firstRuleDashId(after->record), 41);
}

// New with the button's value 1 makes a stripe in the stripe editor (234), whose vertical
// ruler takes 41 markers and refuses a 42nd; saved, the stripe holds 42 elements.
TEST_F(DashDialogTest, ANewStripeHoldsFortyOneMarkers) {
    run([&] {
            DlgSetItemValue(kDashNewButton, 1);
            DialogScriptPush(editor(
                [] {
                    RulerState* ruler = openDashRuler();
                    ASSERT_NE(ruler, nullptr);
                    EXPECT_FALSE(ruler->horizontal());
                    EXPECT_EQ(DlgGetItemText(kDashEditorName), "Stripe 1");
                    for (int i = 1; i <= kDashRulerFullStripe; ++i) EXPECT_TRUE(ruler->add(kOne * i / 42)) << i;
                    EXPECT_FALSE(ruler->add(kOne / 84));
                },
                1, kStripeEditorDialog));
            DlgClickItem(kDashNewButton);
        },
        kDashSaveButton);
    DashStripeRecord r{};
    ASSERT_TRUE(savedStyle("Stripe 1", &r));
    EXPECT_EQ(r.kind, kStripe);
    EXPECT_EQ(r.elementCount, 42);
}

// The list's cell callback draws a row as the style's dash row with its name: the same
// pixels as the row drawn directly, and a selected row's focus frame after it.
TEST_F(DashDialogTest, TheCellCallbackDrawsTheRowsStyle) {
    run([&] {
            const int32_t row = rowNamed("Default 1");
            ASSERT_GE(row, 0);
            int64_t index = -1;
            ASSERT_TRUE(DlgListGetRowData(kDashList, row, &index));
            const DashStripeRecord record =
                static_cast<const DashResource*>(openDashEditList()->resourceAt(int32_t(index)))->record;
            const auto pixels = [](MemoryCanvas& canvas) {
                std::vector<uint32_t> out;
                for (int32_t y = 0; y < 22; ++y)
                    for (int32_t x = 0; x < 220; ++x) out.push_back(canvas.raster().rgb(x, y));
                return out;
            };
            MemoryCanvas byCallback(220, 22), direct(220, 22);
            ListCellRequest r;
            r.request = kCellAskMode;
            ASSERT_EQ(dashListCellCallback(&r), 0);
            EXPECT_EQ(r.cellKind, 2);
            r.request = kCellDraw;
            r.list = kDashList;
            r.row = row;
            r.cellState = kCellDrawBit;
            r.rect = {0, 0, 220, 22};
            r.dc = byCallback.dc;
            ASSERT_EQ(dashListCellCallback(&r), 0);
            // The owner draws the whole row: on white, or on the highlight when selected.
            FillRectWithColour(direct.dc, r.rect, ColorRefOf(0xFF, 0xFF, 0xFF));
            drawDashListCell(direct.dc, r.rect, record, true);
            EXPECT_EQ(pixels(byCallback), pixels(direct));
            const std::vector<uint32_t> plain = pixels(byCallback);
            r.cellState = kCellDrawBit | kCellSelected;
            ASSERT_EQ(dashListCellCallback(&r), 0);
            EXPECT_EQ(byCallback.raster().rgb(218, 1), 0xA8D8FFu) << "a selected row on the highlight";
            const std::vector<uint32_t> selected = pixels(byCallback);
            for (int32_t y = 0; y < 22; ++y)
                for (int32_t x = 0; x < 100; ++x)
                    ASSERT_EQ(selected[size_t(y * 220 + x)], plain[size_t(y * 220 + x)]) << "the same sample " << x << "," << y;
            r.cellState = kCellDrawBit;
            ASSERT_EQ(dashListCellCallback(&r), 0);
            r.cellState = kCellFocusOnly;
            ASSERT_EQ(dashListCellCallback(&r), 0);
            EXPECT_NE(pixels(byCallback), plain) << "the focus frame";
            EXPECT_NE(dashListCellCallback(nullptr), 0);
        },
        kDashCancelButton);
}

// At 2,000 styles New and Duplicate stop with message 151 before the editor; Edit still
// opens it.
TEST_F(DashDialogTest, TheLimitStopsNewAndDuplicate) {
    run([&] {
            DashEditList* list = openDashEditList();
            for (int32_t n = list->count(); n < kDashStyleLimit; ++n) {
                const DashStripeRecord r = halvesNamed("Filler " + std::to_string(n));
                list->addEntry(list->makeEntryFromRaw(&r, nullptr));
            }
            ASSERT_EQ(list->count(), kDashStyleLimit);
            selectNamed("Default 1");
            // A full list offers no Duplicate; New says why it makes nothing.
            EXPECT_EQ(DlgGetItemState(kDashDuplicateButton), kItemDisabled);
            EXPECT_EQ(DlgGetItemState(kDashEditButton), kItemEnabled);
            DlgClickItem(kDashNewButton);
            EXPECT_EQ(messages, (std::vector<int32_t>{kDashListFull}));
            EXPECT_EQ(texts.back(), "No more styles can be made: a list holds at most 2,000 dashes and stripes.");
            DialogScriptPush(editor({}, 2));
            DlgClickItem(kDashEditButton);
            EXPECT_EQ(list->count(), kDashStyleLimit);
        },
        kDashCancelButton);
}

// A style in use on an item of a spread and on a default item, deleted in favour of
// another: after Save both name the replacement. Cancel before that leaves the document's
// list, its ids and records, byte for byte, and the items as they were.
TEST_F(DashDialogTest, ADeletedStyleGivesWayOnItemsAndDefaultItems) {
    // Changes are recorded for undo once the program has started.
    const int16_t stage = std::exchange(startupStage, kStartupFinished);
    ScopedTestDocument doc;
    ResourceTables& tables = *doc.record().model->resourceTables;
    addUsedAndOther(tables);
    giveSpreads(doc.record(), {}, {1});
    ItemObject* box = createItem(&doc.record(), kItemPictureBox, 0);
    spreadRecordAt(doc.record(), 1)->appendItem(box);
    const auto setStyle = [](ItemObject* item, uint8_t kind, int16_t id) {
        FrameFields f = frameFieldsOf(*item);
        f.lineStyleKind = kind;
        f.lineStyleId = id;
        putFrameFields(item->geometry, f);
    };
    setStyle(box, kLineStyleStripe, 40);
    ItemObject* line = createItem(&doc.record(), kItemLine, 0);
    spreadRecordAt(doc.record(), 1)->appendItem(line);
    setStyle(line, kLineStyleDash, 40);
    ParagraphStyleRecord ruled{};
    ruled.firstRule.dashId = 40;
    ruled.secondRule.dashId = 40;
    ASSERT_EQ(tables.paragraphStyles.addResource(ParagraphStyleResource(ruled), -1, nullptr), kResourceDone);
    const int32_t styleId = tables.paragraphStyles.resourceAtIndex(tables.paragraphStyles.count() - 1)->id;
    const auto styleRecord = [&] {
        return static_cast<const ParagraphStyleResource*>(
                   tables.paragraphStyles.resourceAtIndex(tables.paragraphStyles.resourceIndexOfId(styleId)))
            ->record;
    };
    ItemObject& prototype = prototypeItems().textBox;
    const ItemGeometry savedPrototype = prototype.geometry;
    setStyle(&prototype, kLineStyleDash, 40);

    const auto listBytes = [&] {
        std::vector<uint8_t> out;
        for (int32_t i = 0; i < tables.dashes.count(); ++i) {
            const auto* r = static_cast<const DashResource*>(tables.dashes.resourceAtIndex(i));
            const auto* b = reinterpret_cast<const uint8_t*>(&r->id);
            out.insert(out.end(), b, b + sizeof r->id);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&r->record);
            out.insert(out.end(), bytes, bytes + sizeof r->record);
        }
        return out;
    };
    const std::vector<uint8_t> before = listBytes();
    const auto chooseOther = [] { chooseReplacementId(41); };
    const auto changeEverything = [&] {
        DialogScriptPush(editor({}));
        DlgClickItem(kDashNewButton);
        selectNamed("Other");
        DialogScriptPush(editor([] { DlgTypeText(kDashEditorName, "Other renamed"); }));
        DlgClickItem(kDashEditButton);
        selectNamed("Other renamed");
        DialogScriptPush(editor({}));
        DlgClickItem(kDashDuplicateButton);
        selectNamed("Used");
        DialogScriptPush({kDashReplacementDialog, chooseOther, 1});
        DlgClickItem(kDashDeleteButton);
        EXPECT_EQ(rowNamed("Used"), -1);
    };
    run(changeEverything, kDashCancelButton);
    EXPECT_EQ(listBytes(), before) << "Cancel after every kind of change";
    EXPECT_EQ(frameFieldsOf(*box).lineStyleId, 40);
    EXPECT_EQ(frameFieldsOf(prototype).lineStyleId, 40);

    const ItemGeometry boxBefore = box->geometry;
    const ItemGeometry lineBefore = line->geometry;
    const ItemGeometry prototypeBefore = prototype.geometry;
    const ParagraphStyleRecord styleBefore = styleRecord();
    run(changeEverything, kDashSaveButton);
    EXPECT_EQ(dashIndexByName(tables.dashes, "Used"), -1);
    EXPECT_EQ(frameFieldsOf(*line).lineStyleId, 41) << "the line";
    EXPECT_EQ(styleRecord().firstRule.dashId, 41) << "the style sheet's rule above";
    EXPECT_EQ(styleRecord().secondRule.dashId, 41) << "the style sheet's rule below";
    const ParagraphStyleRecord styleSaved = styleRecord();
    EXPECT_EQ(frameFieldsOf(*box).lineStyleId, 41) << "the item on the spread";
    EXPECT_EQ(frameFieldsOf(*box).lineStyleKind, kLineStyleStripe);
    EXPECT_EQ(frameFieldsOf(prototype).lineStyleId, 41) << "the default item";
    // The Save is one undo step: undo brings back every style with its id and record, in
    // order, redo the saved list; the item names a style the list holds throughout.
    const std::vector<uint8_t> saved = listBytes();
    UndoHistory* history = doc.record().undoHistory;
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->canUndo());
    ASSERT_TRUE(history->undoSteps(1, 1));
    EXPECT_EQ(listBytes(), before) << "undo";
    EXPECT_GE(tables.dashes.resourceIndexOfId(frameFieldsOf(*box).lineStyleId), 0) << "undo";
    // Every reference that took the replacement names the deleted style again, byte for byte.
    EXPECT_EQ(frameFieldsOf(*box).lineStyleId, 40) << "undo: the item on the spread";
    EXPECT_EQ(frameFieldsOf(*box).lineStyleKind, kLineStyleStripe) << "undo";
    EXPECT_EQ(std::memcmp(&box->geometry, &boxBefore, sizeof boxBefore), 0) << "undo: the item's geometry";
    EXPECT_EQ(std::memcmp(&line->geometry, &lineBefore, sizeof lineBefore), 0) << "undo: the line";
    EXPECT_EQ(std::memcmp(&prototype.geometry, &prototypeBefore, sizeof prototypeBefore), 0)
        << "undo: the default item";
    const ParagraphStyleRecord styleUndone = styleRecord();
    EXPECT_EQ(std::memcmp(&styleUndone, &styleBefore, sizeof styleBefore), 0) << "undo: the style sheet";
    EXPECT_FALSE(history->canUndo()) << "one step";
    ASSERT_TRUE(history->redoSteps(1));
    EXPECT_EQ(listBytes(), saved) << "redo";
    EXPECT_EQ(frameFieldsOf(*box).lineStyleId, 41) << "redo";
    EXPECT_EQ(frameFieldsOf(prototype).lineStyleId, 41) << "redo: the default item";
    EXPECT_EQ(frameFieldsOf(*line).lineStyleId, 41) << "redo: the line";
    const ParagraphStyleRecord styleRedone = styleRecord();
    EXPECT_EQ(std::memcmp(&styleRedone, &styleSaved, sizeof styleSaved), 0) << "redo: the style sheet";

    // The replacement dialog's first row taken as it stands: the item names a style that
    // the list still holds.
    setStyle(box, kLineStyleDash, 41);
    run([&] {
            selectNamed("Other renamed");
            DialogScriptPush({kDashReplacementDialog, {}, 1});
            DlgClickItem(kDashDeleteButton);
        },
        kDashSaveButton);
    EXPECT_EQ(tables.dashes.resourceIndexOfId(41), -1);
    EXPECT_NE(frameFieldsOf(*box).lineStyleId, 41);
    EXPECT_GE(tables.dashes.resourceIndexOfId(frameFieldsOf(*box).lineStyleId), 0);
    prototype.geometry = savedPrototype;
    startupStage = stage;
}

// Without a document a default style sheet's rule and a default item that used a deleted
// style name the chosen replacement in the stored defaults after Save.
TEST_F(DashDialogTest, WithoutADocumentTheDefaultsTakeTheReplacement) {
    ASSERT_EQ(currentDocument(), nullptr);
    ParagraphStyleList styles;
    loadDefaultParagraphStyles(styles, true, false);
    ParagraphStyleRecord style{};
    std::strncpy(style.header.name, "Ruled", sizeof style.header.name - 1);
    style.firstRule.dashId = 3;
    style.secondRule.dashId = 3;
    ASSERT_EQ(styles.addResource(ParagraphStyleResource(style), -1, nullptr), kResourceDone);
    const int32_t styleId = styles.resourceAtIndex(styles.count() - 1)->id;
    ASSERT_EQ(storeListAsDefault(styles, kResourceParagraphStyles), 0);
    ItemObject& prototype = prototypeItems().pictureBox;
    const ItemGeometry savedPrototype = prototype.geometry;
    FrameFields f = frameFieldsOf(prototype);
    f.lineStyleKind = kLineStyleDash;
    f.lineStyleId = 3;
    putFrameFields(prototype.geometry, f);
    run([&] {
            selectNamed("Default 3");
            DialogScriptPush({kDashReplacementDialog, [] { chooseReplacementId(1); },
                              1});
            DlgClickItem(kDashDeleteButton);
        },
        kDashSaveButton);
    EXPECT_EQ(frameFieldsOf(prototype).lineStyleId, 1);
    prototype.geometry = savedPrototype;
    preferences.reopen();
    ParagraphStyleList reread;
    loadDefaultParagraphStyles(reread, true, false);
    const auto* after =
        dynamic_cast<const ParagraphStyleResource*>(reread.resourceAtIndex(reread.resourceIndexOfId(styleId)));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(firstRuleDashId(after->record), 1);
    EXPECT_EQ(secondRuleDashId(after->record), 1);
    DashStripeRecord gone{};
    EXPECT_FALSE(savedStyle("Default 3", &gone));
}

}  // namespace

namespace {

// A press on the editor's ruler at the first point, the mouse through the others with the
// button held, released at the last: the dialog's own path for the ruler item.
void pressRuler(const std::vector<SysPoint>& points) {
    const uint32_t t = TickCountMillis();
    std::vector<InputEvent> events;
    for (size_t i = 0; i < points.size(); ++i) events.push_back({t + uint32_t(i) * 40, points[i], kButtonLeft, 0, {}});
    events.push_back({t + uint32_t(points.size()) * 40, points.back(), 0, 0, {}});
    InputScriptSet(events);
    DlgPressUserItem(kDashEditorRuler);
    InputScriptClear();
}

// The editor's user item drawn into a canvas through a port, as a window draws it.
void drawItem(MemoryCanvas& canvas, int16_t item) {
    DrawingPort* port = PortNew(canvas.dc);
    DrawingPort* before = PortCurrent();
    PortSetCurrent(port);
    EXPECT_EQ(DlgSendUserItemEvent(item, kUserItemDraw), 1);
    PortSetCurrent(before);
    PortDispose(port);
}

}  // namespace

// The editor's items on a new dash pattern: the ruler pressed at 48.7 % keeps the marker
// there, at 49.6 % snaps it to 50 %; a marker dragged off the ruler and back stays, dragged
// off and released goes; a typed position is added with Add; the unit switched to points
// converts the elements; the corner, end and stretch settings, a blank preview while the
// repeat length is invalid, and the ruler's band and scale as drawn. Saved and read back.
TEST_F(DashDialogTest, TheEditorsItemsAndRulerThroughTheDialog) {
    run([&] {
            DialogScriptPush(editor([&] {
                RulerState* ruler = openDashRuler();
                ASSERT_NE(ruler, nullptr);
                EXPECT_EQ(DlgGetItemText(kDashEditorRepeat), "5");
                EXPECT_EQ(DlgGetItemValue(kDashEditorUnit), 0);
                EXPECT_EQ(DlgListGetRowText(kDashEditorUnit, 0), "times width");
                EXPECT_EQ(DlgGetItemState(kDashEditorAdd), kItemDisabled);
                EXPECT_EQ(ruler->record().elementCount, 0);
                EXPECT_EQ(+ruler->record().patternLength, 5 * kOne);
                const int32_t y = ruler->rulerPoint(0).y;
                // 48.7 % of the 500 pixels is kept (to the pixel), 49.6 % snaps to 50 %.
                pressRuler({ruler->rulerPoint(kOne * 487 / 1000)});
                ASSERT_EQ(ruler->markers().size(), 1u);
                EXPECT_NEAR(ruler->markers()[0].position / 65536.0, 0.487, 0.002);
                // Dragged off (above the item) and back: it stays.
                const SysPoint on = ruler->rulerPoint(ruler->markers()[0].position);
                pressRuler({on, {on.x, 10}, {on.x, 20}, on});
                ASSERT_EQ(ruler->markers().size(), 1u);
                // Dragged off and released there: it goes.
                pressRuler({on, {on.x, 10}, {on.x, 5}});
                EXPECT_TRUE(ruler->markers().empty());
                pressRuler({{ruler->rulerPoint(kOne * 496 / 1000).x, y}});
                ASSERT_EQ(ruler->markers().size(), 1u);
                EXPECT_EQ(ruler->markers()[0].position, kOne / 2);
                EXPECT_EQ(ruler->record().elementCount, 2);
                // A typed position: Add enabled for a free place only, then the marker.
                DlgTypeText(kDashEditorPosition, "50");
                EXPECT_EQ(DlgGetItemState(kDashEditorAdd), kItemDisabled);
                DlgTypeText(kDashEditorPosition, "75");
                EXPECT_EQ(DlgGetItemState(kDashEditorAdd), kItemEnabled);
                DlgClickItem(kDashEditorAdd);
                EXPECT_EQ(DlgGetItemText(kDashEditorPosition), "");
                EXPECT_EQ(DlgGetItemState(kDashEditorAdd), kItemDisabled);
                ASSERT_EQ(ruler->record().elementCount, 3);
                EXPECT_EQ(ruler->record().elements[1], kOne / 4);
                // The band: black over the first dash, white over the gap; the scale's ticks.
                MemoryCanvas canvas(560, 200);
                drawItem(canvas, kDashEditorRuler);
                const auto at = [&](double f, int32_t dy) {
                    const SysPoint p = ruler->rulerPoint(Fixed(f * 65536));
                    return canvas.raster().rgb(p.x, ruler->rect().top + dy);
                };
                EXPECT_EQ(at(0.25, 15), 0x000000u);
                EXPECT_EQ(at(0.6, 15), 0xFFFFFFu);
                EXPECT_EQ(at(0.9, 15), 0x000000u);
                EXPECT_EQ(at(0.5, 79), 0x000000u) << "a long tick at 50 %";
                EXPECT_EQ(at(0.475, 78), 0xFFFFFFu) << "no tick between divisions";
                Raster png(560, 200, 32);
                for (int32_t py = 0; py < 200; ++py)
                    for (int32_t px = 0; px < 560; ++px) png.setRaw(px, py, png.rawOfRgb(canvas.raster().rgb(px, py)));
                const std::string out = ::testing::TempDir() + "dash_editor_ruler.png";
                ASSERT_EQ(RasterWritePng(png, out.c_str()), noErr);
                std::printf("dash editor ruler: %s\n", out.c_str());
                // An invalid repeat length blanks the preview and the band; a valid one is taken.
                MemoryCanvas preview(560, 200);
                DlgTypeText(kDashEditorRepeat, "0.05");
                drawItem(preview, kDashEditorPreview);
                IntRect r{};
                ASSERT_TRUE(DlgGetItemRect(kDashEditorPreview, &r));
                bool blank = true;
                for (int32_t px = r.left; px < r.right; ++px) blank &= preview.raster().rgb(px, (r.top + r.bottom) / 2) == 0xFFFFFFu;
                EXPECT_TRUE(blank);
                EXPECT_EQ(+ruler->record().patternLength, 5 * kOne);
                DlgTypeText(kDashEditorRepeat, "8");
                drawItem(preview, kDashEditorPreview);
                bool inked = false;
                for (int32_t px = r.left; px < r.right; ++px) inked |= preview.raster().rgb(px, (r.top + r.bottom) / 2) != 0xFFFFFFu;
                EXPECT_TRUE(inked);
                EXPECT_EQ(+ruler->record().patternLength, 8 * kOne);
                EXPECT_EQ(DlgGetItemText(kDashEditorRepeat), "8") << "the typed text stays";
                // Points: the elements become lengths of the 8-point repeat.
                DlgChooseRow(kDashEditorUnit, 1);
                EXPECT_EQ(ruler->record().relative, 0);
                EXPECT_EQ(ruler->record().elements[0], 4 * kOne);
                EXPECT_EQ(ruler->record().elements[1], 2 * kOne);
                DlgChooseRow(kDashEditorCap, 3);
                DlgChooseRow(kDashEditorJoin, 2);
                DlgClickItem(kDashEditorStretch);
                DlgTypeText(kDashEditorWidth, "4");
                DlgTypeText(kDashEditorName, "Edited");
            }));
            DlgClickItem(kDashNewButton);
        },
        kDashSaveButton);
    DashStripeRecord r{};
    ASSERT_TRUE(savedStyle("Edited", &r));
    EXPECT_EQ(r.kind, kDashPattern);
    EXPECT_EQ(r.relative, 0);
    EXPECT_EQ(+r.patternLength, 8 * kOne);
    EXPECT_EQ(r.capStyle, 3);
    EXPECT_EQ(r.joinStyle, 2);
    EXPECT_EQ(r.stretchToCorners, 1);
    ASSERT_EQ(r.elementCount, 3);
    EXPECT_EQ(r.elements[0], 4 * kOne);
    EXPECT_EQ(r.elements[1], 2 * kOne);
    EXPECT_EQ(r.elements[2], 2 * kOne);
}

// The stripe editor hides the dash-only items; a full ruler refuses Add with alert 69.
TEST_F(DashDialogTest, TheStripeEditorHidesTheDashItems) {
    run([&] {
            DlgSetItemValue(kDashNewButton, 1);
            DialogScriptPush(editor(
                [] {
                    for (int16_t item : {kDashEditorRepeat, kDashEditorUnit, kDashEditorStretch, kDashEditorCap})
                        EXPECT_TRUE(DlgGetItemState(item) & kItemHidden) << item;
                    EXPECT_FALSE(DlgGetItemState(kDashEditorJoin) & kItemHidden);
                    RulerState* ruler = openDashRuler();
                    for (int i = 1; i <= kDashRulerFullStripe; ++i) ruler->add(kOne * i / 42);
                    DlgTypeText(kDashEditorPosition, "1");
                    DlgClickItem(kDashEditorAdd);
                },
                2, kStripeEditorDialog));
            DlgClickItem(kDashNewButton);
        },
        kDashCancelButton);
    EXPECT_EQ(messages, (std::vector<int32_t>{kRulerFullAlert}));
}

namespace {

// The paragraph run's format record in the story.
ParagraphFormatRecord runFormat(TextAttributeTables& tables, Story* story, int32_t run) {
    return tables.formatRecords().paragraphRecord(story->paragraphRun(run).record);
}

// Each paragraph run of the story takes its format with the two rules naming the dash ids.
void giveRules(TextAttributeTables& tables, Story* story, const std::vector<std::pair<int16_t, int16_t>>& rules) {
    for (int32_t run = 0; run < story->paragraphRunCount() && run < int32_t(rules.size()); ++run) {
        ParagraphFormatRecord p = tables.formatRecords().paragraphRecord(story->paragraphRun(run).record);
        p.useCount = 0;
        p.styleId = run + 1;
        // The rules' shades (at 52 and 96): half and none, none and full, full and half.
        const int32_t shades[3][2] = {{0x8000, 0}, {0, 0x10000}, {0x10000, 0x8000}};
        std::memcpy(p.attributes.bytes46 + 6, &shades[run % 3][0], 4);
        std::memcpy(p.attributes.bytes90 + 6, &shades[run % 3][1], 4);
        p.attributes.firstRuleDashId = rules[size_t(run)].first;
        p.attributes.secondRuleDashId = rules[size_t(run)].second;
        int32_t old = story->paragraphRun(run).record;
        story->paragraphRunRecord(run) = tables.formatRecords().findOrAddParagraphFormat(p, nullptr);
        if (old >= 0 && old < tables.formatRecords().paragraphRecordCount())
            tables.formatRecords().releaseParagraphUses(&old, 1);
    }
}

}  // namespace

// A style that only a story's paragraph rules use is deleted with its replacement: the
// rules of the story's formats name the replacement, in the Save's one undo step. Saved and
// reopened, the layout's dash list holds every field of every record as the dialog left it,
// and the story's rules name the replacement.
TEST_F(DashDialogTest, AStorysRulesTakeTheReplacementOfADeletedStyle) {
    // Changes are recorded for undo once the program has started.
    const int16_t stage = std::exchange(startupStage, kStartupFinished);
    ScopedTestDocument doc;
    ResourceTables& resources = *doc.record().model->resourceTables;
    addUsedAndOther(resources);
    TextAttributeTables& text = *documentTextAttributeTables(doc.record());
    const StoryRef ref = text.createStory(false, kReasonTemporaryHold, nullptr, nullptr);
    Story* story = storyOf(ref);
    appendStoryText(story, u"Ruled\rOther\rPlain");
    ASSERT_EQ(story->paragraphRunCount(), 3);
    giveRules(text, story, {{40, 40}, {41, 0}, {0, 0}});
    EXPECT_TRUE(isDashStyleInUse(-1, 40, true));
    run([&] {
            selectNamed("Used");
            DialogScriptPush({kDashReplacementDialog, [] { chooseReplacementId(41); }, 1});
            DlgClickItem(kDashDeleteButton);
            EXPECT_EQ(rowNamed("Used"), -1);
            EXPECT_EQ(runFormat(text, story, 0).attributes.firstRuleDashId, 40) << "nothing before Save";
        },
        kDashSaveButton);
    const std::vector<std::pair<int16_t, int16_t>> after{{41, 41}, {41, 0}, {0, 0}};
    for (int32_t run = 0; run < 3; ++run) {
        const ParagraphFormatRecord p = runFormat(text, story, run);
        EXPECT_EQ(p.attributes.firstRuleDashId, after[size_t(run)].first) << run;
        EXPECT_EQ(p.attributes.secondRuleDashId, after[size_t(run)].second) << run;
    }
    EXPECT_FALSE(isDashStyleInUse(-1, 40, true));
    // Undo puts the deleted style back on the rules, redo the replacement again.
    UndoHistory* history = doc.record().undoHistory;
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->undoSteps(1, 1));
    const std::vector<std::pair<int16_t, int16_t>> before{{40, 40}, {41, 0}, {0, 0}};
    for (int32_t run = 0; run < 3; ++run) {
        const ParagraphFormatRecord p = runFormat(text, story, run);
        EXPECT_EQ(p.attributes.firstRuleDashId, before[size_t(run)].first) << "undo " << run;
        EXPECT_EQ(p.attributes.secondRuleDashId, before[size_t(run)].second) << "undo " << run;
    }
    ASSERT_TRUE(history->redoSteps(1));
    for (int32_t run = 0; run < 3; ++run)
        EXPECT_EQ(runFormat(text, story, run).attributes.firstRuleDashId, after[size_t(run)].first) << "redo " << run;
    startupStage = stage;

    HandleGuard image(HandleNew(0));
    {
        BlockDocumentFile file(nullptr, image.h, false, newFormatHandler('C'), 2, kLittleEndianOrder);
        ASSERT_NO_THROW(writeLayoutFile(doc.record(), file, 'C'));
    }
    ScopedTestDocument read;
    {
        BlockDocumentFile file(nullptr, image.h, false, newFormatHandler('C'), 2, kLittleEndianOrder);
        ASSERT_NO_THROW(readLayoutFile(read.record(), file, 'C'));
    }
    const DashStyleList& wrote = *dashesOf(doc.record().model->resourceTables);
    const DashStyleList& back = *dashesOf(read.record().model->resourceTables);
    ASSERT_EQ(back.count(), wrote.count());
    EXPECT_EQ(dashIndexByName(back, "Used"), -1);
    for (int32_t i = 0; i < wrote.count(); ++i) {
        const auto* a = static_cast<const DashResource*>(wrote.resourceAtIndex(i));
        const auto* b = static_cast<const DashResource*>(back.resourceAtIndex(i));
        SCOPED_TRACE(nameOf(a->record));
        EXPECT_EQ(b->id, a->id);
        EXPECT_EQ(std::memcmp(&a->record, &b->record, sizeof(DashStripeRecord)), 0);
    }
    TextAttributeTables& readText = *documentTextAttributeTables(read.record());
    const StoryRef readRef = readText.storyById(story->storyId());
    Story* readStory = storyOf(readRef);
    ASSERT_NE(readStory, nullptr);
    ASSERT_EQ(readStory->paragraphRunCount(), 3);
    for (int32_t run = 0; run < 3; ++run) {
        const ParagraphFormatRecord p = runFormat(readText, readStory, run);
        EXPECT_EQ(p.attributes.firstRuleDashId, after[size_t(run)].first) << run;
        EXPECT_EQ(p.attributes.secondRuleDashId, after[size_t(run)].second) << run;
        const ParagraphFormatRecord written = runFormat(text, story, run);
        EXPECT_EQ(std::memcmp(&p.attributes, &written.attributes, sizeof p.attributes), 0) << run;
    }
}

// Two selected rows are compared (item 7 titled Compare): both names and descriptions are
// shown and nothing changes. Otherwise Append merges the chosen list by name: a new name
// is added with an id of its own, a style of the same name takes the other record, an equal
// one stays; saved, the defaults hold the merged records field by field.
TEST_F(DashDialogTest, AppendMergesByNameAndCompareShowsTwoStyles) {
    DashStyleList source;
    DashStripeRecord added = halvesNamed("Appended", kDashPattern, kOne / 4);
    added.capStyle = 2;
    DashStripeRecord changed = halvesNamed("Default 2", kDashPattern, kOne / 8);
    changed.joinStyle = 1;
    ASSERT_EQ(source.addRawRecord(&added, 7, nullptr), 0);
    ASSERT_EQ(source.addRawRecord(&changed, 2, nullptr), 0);
    setDashAppendSource([&] { return &source; });
    const std::vector<uint8_t> before = storedDefaults();
    run([&] {
            EXPECT_EQ(DlgGetItemText(kDashAppendButton), "Append...");
            DlgListSelectRow(kDashList, rowNamed("Default 1"));
            DlgListSetRowSelected(kDashList, rowNamed("Default 3"), true);
            DlgCallItemHit(kDashList, kHitRowChosen, 0);
            EXPECT_EQ(DlgGetItemText(kDashAppendButton), "Compare");
            AlertLogClear();
            DlgClickItem(kDashAppendButton);
            ASSERT_EQ(AlertLog().size(), 1u);
            EXPECT_NE(AlertLog()[0].text.find("Default 1"), std::string::npos);
            EXPECT_NE(AlertLog()[0].text.find("Default 3"), std::string::npos);
            EXPECT_EQ(DlgGetItemState(kDashSaveButton), kItemDisabled) << "a comparison changes nothing";
            selectNamed("Default 1");
            EXPECT_EQ(DlgGetItemText(kDashAppendButton), "Append...");
            DlgClickItem(kDashAppendButton);
            EXPECT_GE(rowNamed("Appended"), 0);
            EXPECT_EQ(DlgGetItemState(kDashSaveButton), kItemEnabled);
        },
        kDashSaveButton);
    setDashAppendSource(nullptr);
    EXPECT_NE(storedDefaults(), before);
    DashStripeRecord r{};
    int32_t id = -1;
    ASSERT_TRUE(savedStyle("Appended", &r, &id));
    EXPECT_EQ(std::memcmp(&r, &added, sizeof r), 0);
    EXPECT_GT(id, 4) << "a new id from the pool";
    ASSERT_TRUE(savedStyle("Default 2", &r, &id));
    EXPECT_EQ(std::memcmp(&r, &changed, sizeof r), 0);
    EXPECT_EQ(id, 2);
}

// Without a source of its own, Append asks the document chooser for a document of the
// program and brings in its styles from the file (opened for it and closed again); a
// cancelled chooser and a file that is no document bring in nothing.
TEST_F(DashDialogTest, AppendBringsInTheStylesOfTheDocumentChosen) {
    namespace fs = std::filesystem;
    startHookBus();
    ASSERT_TRUE(startDocumentTable());
    startProjectRegistry();
    const std::string folder = tempPath("dash-append");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = folder + "/Source.gly";
    DashStripeRecord added = halvesNamed("Appended", kDashPattern, kOne / 4);
    added.capStyle = 2;
    {
        const String name("Source");
        ProjectObject* project = projectRegistry->createProject(&name, 1);
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
        DocumentRecord& layout = *table.documentAtIndex(index);
        layout.documentId = table.assignDocumentId(index);
        initDocumentRecord(layout);
        project->addLayoutToProject(index, true);
        project->assignLayoutKey(index);
        fillLayout(layout);
        int32_t projectId = -1;
        project->getProjectId(&projectId);
        ASSERT_EQ(dashesOf(resourceTablesOfProject(projectId))->addRawRecord(&added, 70, nullptr), 0);
        ASSERT_EQ(saveProjectToPath(project, file, 'D'), noErr);
        projectRegistry->closeProject(project);
    }
    std::ofstream(folder + "/Plain.gly") << "no document";
    ASSERT_EQ(currentDocument(), nullptr);
    std::vector<std::string> answers{"", folder + "/Plain.gly", file};
    std::vector<std::vector<std::string>> offered;
    DocumentChooserSetResponder([&](const DocumentChooserSetup& setup, std::string* chosen) {
        offered.push_back(setup.suffixes);
        *chosen = answers.front();
        answers.erase(answers.begin());
        return !chosen->empty();
    });
    run([&] {
            selectNamed("Default 1");
            for (int i = 0; i < 2; ++i) {
                DlgClickItem(kDashAppendButton);
                EXPECT_EQ(rowNamed("Appended"), -1) << i;
                EXPECT_EQ(DlgGetItemState(kDashSaveButton), kItemDisabled) << i;
            }
            DlgClickItem(kDashAppendButton);
            ASSERT_GE(rowNamed("Appended"), 0);
            const DashEditList* list = openDashEditList();
            const auto* entry = static_cast<const DashResource*>(list->resourceAt(list->indexOfName("Appended")));
            EXPECT_EQ(std::memcmp(&entry->record, &added, sizeof added), 0);
            EXPECT_EQ(DlgGetItemState(kDashSaveButton), kItemEnabled);
        },
        kDashCancelButton);
    EXPECT_EQ(offered, (std::vector<std::vector<std::string>>(3, {".gly"})));
    EXPECT_EQ(projectRegistry->firstProject(), nullptr) << "the chosen document was closed again";
    DocumentChooserSetResponder(nullptr);
    fs::remove_all(folder);
    stopProjectRegistry();
    stopDocumentTable();
    stopHookBus();
}

// Two styles in use deleted at once: the replacement dialog is titled with its text, says
// that several styles go, and lists the styles that stay, each row named and drawn by the
// style lists' cell callback.
TEST_F(DashDialogTest, TheReplacementDialogForSeveralStyles) {
    ScopedTestDocument doc;
    ResourceTables& tables = *doc.record().model->resourceTables;
    addUsedAndOther(tables);
    ParagraphStyleRecord style{};
    style.firstRule.dashId = 40;
    style.secondRule.dashId = 41;
    ASSERT_EQ(tables.paragraphStyles.addResource(ParagraphStyleResource(style), -1, nullptr), kResourceDone);
    std::vector<std::string> rows;
    run([&] {
            selectNamed("Used");
            DlgListSetRowSelected(kDashList, rowNamed("Other"), true);
            DialogScriptPush({kDashReplacementDialog, [&] {
                                  EXPECT_EQ(DlgGetItemText(kDashReplacementText),
                                            "Each of the deleted styles is replaced by the style chosen below.");
                                  for (int32_t row = 0; row < DlgListRowCount(kDashReplacementList); ++row) {
                                      ListCellRequest r;
                                      r.request = kCellText;
                                      r.list = kDashReplacementList;
                                      r.row = row;
                                      EXPECT_EQ(dashListCellCallback(&r), 0);
                                      rows.push_back(r.text);
                                  }
                                  MemoryCanvas canvas(220, 22);
                                  ListCellRequest draw;
                                  draw.request = kCellDraw;
                                  draw.list = kDashReplacementList;
                                  draw.row = 1;
                                  draw.cellState = kCellDrawBit;
                                  draw.rect = {0, 0, 220, 22};
                                  draw.dc = canvas.dc;
                                  ASSERT_EQ(dashListCellCallback(&draw), 0);
                                  bool inked = false;
                                  for (int32_t x = 0; x < 100; ++x) inked |= canvas.raster().rgb(x, 11) == 0x000000u;
                                  EXPECT_TRUE(inked) << "the row's dash sample";
                              },
                              2});
            DlgClickItem(kDashDeleteButton);
            EXPECT_GE(rowNamed("Used"), 0);
        },
        kDashCancelButton);
    EXPECT_EQ(rows, (std::vector<std::string>{"Solid", "Default 1", "Default 2", "Default 3", "Default 4"}));
    ASSERT_GE(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].title, "Replace Dashes & Stripes");
}

// A style edited in place and saved: the item framed with it is drawn again (its listeners
// hear of it), an item with another style is left alone.
TEST_F(DashDialogTest, AnEditedStyleRedrawsTheItemsThatShowIt) {
    ScopedTestDocument doc;
    ResourceTables& tables = *doc.record().model->resourceTables;
    addUsedAndOther(tables);
    giveSpreads(doc.record(), {}, {1});
    ItemObject* used = createItem(&doc.record(), kItemPictureBox, 0);
    ItemObject* other = createItem(&doc.record(), kItemPictureBox, 0);
    for (auto [item, id] : {std::pair{used, int16_t(40)}, std::pair{other, int16_t(41)}}) {
        spreadRecordAt(doc.record(), 1)->appendItem(item);
        FrameFields f = frameFieldsOf(*item);
        f.lineStyleKind = kLineStyleDash;
        f.lineStyleId = id;
        putFrameFields(item->geometry, f);
    }
    struct Touches : DocumentListener {
        std::vector<ItemObject*> items;
        void itemTouched(ItemObject* item) override { items.push_back(item); }
    } listener;
    doc.record().listeners.insert(&listener);
    run([&] {
            selectNamed("Used");
            DialogScriptPush(editor([] { DlgChooseRow(kDashEditorCap, 1); }));
            DlgClickItem(kDashEditButton);
            EXPECT_TRUE(listener.items.empty()) << "nothing before Save";
        },
        kDashSaveButton);
    doc.record().listeners.erase(&listener);
    EXPECT_NE(std::find(listener.items.begin(), listener.items.end(), used), listener.items.end());
    EXPECT_EQ(std::find(listener.items.begin(), listener.items.end(), other), listener.items.end());
    const auto* saved = static_cast<const DashResource*>(tables.dashes.resourceAtIndex(dashIndexByName(tables.dashes, "Used")));
    EXPECT_EQ(+saved->record.capStyle, 1);
}

// The unit switched at the edges of the repeat length's ranges: the elements convert both
// ways (a marker at the ruler's end too), and a length that the new unit's range lacks (0.1
// times the width is below 1 pt, 200 pt above 50 times) blanks the preview and the band as
// a typed one does, until a valid length is typed.
TEST_F(DashDialogTest, TheUnitSwitchAtTheEdgesOfTheRepeatLength) {
    run([&] {
            DialogScriptPush(editor([&] {
                RulerState* ruler = openDashRuler();
                for (const char* typed : {"50", "100"}) {
                    DlgTypeText(kDashEditorPosition, typed);
                    DlgClickItem(kDashEditorAdd);
                }
                ASSERT_EQ(ruler->record().elementCount, 2);
                IntRect r{};
                ASSERT_TRUE(DlgGetItemRect(kDashEditorPreview, &r));
                const auto blank = [&] {
                    MemoryCanvas preview(560, 200);
                    drawItem(preview, kDashEditorPreview);
                    bool white = true;
                    for (int32_t px = r.left; px < r.right; ++px)
                        white &= preview.raster().rgb(px, (r.top + r.bottom) / 2) == 0xFFFFFFu;
                    return white;
                };
                struct Step {
                    const char* repeat;
                    int row;
                    Fixed length, half;
                    bool invalid;
                    const char* why;
                };
                const Step steps[] = {
                    {"0.1", 1, 6554, 3277, true, "0.1 pt is below the points' range"},
                    {"1", 0, kOne, kOne / 2, false, "1 pt, the least, and back to 1 times"},
                    {"50", 1, 50 * kOne, 25 * kOne, false, "50 times, the most, to 50 pt"},
                    {"200", 0, 200 * kOne, kOne / 2, true, "200 pt, the most, is above 50 times"},
                };
                for (const Step& step : steps) {
                    SCOPED_TRACE(step.why);
                    DlgTypeText(kDashEditorRepeat, step.repeat);
                    EXPECT_FALSE(blank()) << "valid as typed";
                    DlgChooseRow(kDashEditorUnit, step.row);
                    EXPECT_EQ(ruler->record().relative, step.row == 0 ? 1 : 0);
                    EXPECT_EQ(+ruler->record().patternLength, step.length) << "the length stays";
                    EXPECT_EQ(ruler->record().elementCount, 2);
                    EXPECT_NEAR(ruler->record().elements[0], step.half, 1);
                    EXPECT_EQ(ruler->markers()[1].position, kOne) << "the marker at the end stays there";
                    EXPECT_EQ(blank(), step.invalid);
                }
                DlgTypeText(kDashEditorRepeat, "20");
                EXPECT_FALSE(blank()) << "a valid length typed again";
                EXPECT_EQ(+ruler->record().patternLength, 20 * kOne);
            }, 2));
            DlgClickItem(kDashNewButton);
        },
        kDashCancelButton);
}

// Save sets the hidden mode from the saved names: the first fixed name gives variant 0
// (winning over the second), the second alone variant 1, neither turns it off; a change
// draws every top-level window again, a Save that leaves the mode as it was does not.
TEST_F(DashDialogTest, SaveSetsTheHiddenModeFromTheSavedNames) {
    // Many windows besides the one watched, made before and after it: every one is drawn again.
    std::vector<HWND> others;
    for (int i = 0; i < 300; ++i) others.push_back(makeTestWindow("HiddenModeOther", 0, 0, 10, 10));
    HWND w = makeTestWindow("HiddenModeWindow", 0, 0, 40, 30);
    ASSERT_NE(w, HWND{});
    for (int i = 0; i < 300; ++i) others.push_back(makeTestWindow("HiddenModeOther", 0, 0, 10, 10));
    const auto renameTo = [&](const std::string& from, const std::string& to) {
        run([&] {
                selectNamed(from);
                DialogScriptPush(editor([to] { DlgTypeText(kDashEditorName, to); }));
                DlgClickItem(kDashEditButton);
                ASSERT_GE(rowNamed(to), 0);
            },
            kDashSaveButton);
    };
    const auto invalidated = [&] {
        SysRect r{};
        const bool needs = GetUpdateRect(w, &r, false);
        ValidateRect(w, nullptr);
        return needs;
    };
    ValidateRect(w, nullptr);
    struct Step {
        std::string from, to;
        DashHiddenMode mode;
        bool redrawn;
    };
    for (const Step& s : {Step{"Default 1", kDashHiddenNames[1], {true, 1}, true},
                          Step{"Default 2", kDashHiddenNames[0], {true, 0}, true},
                          Step{"Default 3", "Plain 3", {true, 0}, false},
                          Step{kDashHiddenNames[0], "Plain 2", {true, 1}, true},
                          Step{kDashHiddenNames[1], "Plain 1", {false, 0}, true}}) {
        SCOPED_TRACE(s.to);
        renameTo(s.from, s.to);
        EXPECT_EQ(dashHiddenMode().on, s.mode.on);
        EXPECT_EQ(dashHiddenMode().variant, s.mode.variant);
        EXPECT_EQ(invalidated(), s.redrawn);
    }
    DestroyWindow(w);
    for (HWND other : others) DestroyWindow(other);
}
