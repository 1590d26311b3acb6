// The dashes-and-stripes dialog and its editor run on scripted answers: the stored
// defaults without a document, the document's list with one; New, Edit on the ruler,
// Duplicate, Delete, Save and Cancel; what was saved is read back field by field.
#include "pictures/ui/dash_styles_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_model.h"
#include "document/tests/scoped_test_document.h"
#include "document/document_pages.h"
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
#include "toolbox/tests/memory_canvas.h"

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
    void SetUp() override {
        DialogScriptClear();
        DialogLogClear();
        AlertSetResponder([this](const AlertRecord& r) {
            messages.push_back(r.message);
            return int16_t(1);
        });
    }
    void TearDown() override {
        AlertSetResponder(nullptr);
        EXPECT_EQ(DialogScriptPending(), 0u);
        DialogScriptClear();
        DialogLogClear();
    }
    // The stored defaults read back from disk: the record and id of the style named so
    // (false when none is).
    bool savedStyle(const std::string& name, DashStripeRecord* out, int32_t* id = nullptr) {
        preferences.reopen();
        DashEditSession reread;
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
            DashEditSession* list = openDashEditList();
            ASSERT_NE(list, nullptr);
            for (int32_t i = 0; i < list->count(); ++i)
                working.emplace_back(list->resourceAt(i)->id,
                                     static_cast<const DashResource*>(list->resourceAt(i))->record);
        },
        kDashSaveButton);
    EXPECT_EQ(seen, (std::vector<std::string>{"Dash 1", "Dash 2", "Dash 2"}));
    preferences.reopen();
    DashEditSession reread;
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
                DashRuler* ruler = openDashRuler();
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
    DashEditSession reread;
    ASSERT_EQ(loadEditableDashList(reread), 0);
    EXPECT_EQ(reread.indexOfName("Default 4"), -1);
    const int32_t at = reread.indexOfName("Default 5");
    ASSERT_GE(at, 0);
    DashStripeRecord copy = static_cast<const DashResource*>(reread.resourceAt(at))->record;
    EXPECT_NE(reread.resourceAt(at)->id, 2);
    std::memcpy(copy.name, source.name, sizeof copy.name);
    EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0) << "the duplicate differs only in its name";
}

// With a document the dialog edits the document's list and leaves the defaults.
TEST_F(DashDialogTest, WithADocumentSaveChangesTheDocumentsList) {
    const std::vector<uint8_t> before = storedDefaults();
    ScopedTestDocument doc;
    DashStyleList* list = dashesOf(doc.record().model->resourceTables);
    const int32_t countBefore = list->count();
    run([&] {
            DialogScriptPush(editor([] {}));
            DlgClickItem(kDashNewButton);
        },
        kDashSaveButton);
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
                    DashRuler* ruler = openDashRuler();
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
            drawDashListCell(direct.dc, r.rect, record, true);
            EXPECT_EQ(pixels(byCallback), pixels(direct));
            const std::vector<uint32_t> plain = pixels(byCallback);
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
            DashEditSession* list = openDashEditList();
            for (int32_t n = list->count(); n < kDashStyleLimit; ++n) {
                const DashStripeRecord r = halvesNamed("Filler " + std::to_string(n));
                list->addEntry(list->makeEntryFromRaw(&r, nullptr));
            }
            ASSERT_EQ(list->count(), kDashStyleLimit);
            selectNamed("Default 1");
            DlgClickItem(kDashNewButton);
            DlgClickItem(kDashDuplicateButton);
            EXPECT_EQ(messages, (std::vector<int32_t>{kDashListFull, kDashListFull}));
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

    run(changeEverything, kDashSaveButton);
    EXPECT_EQ(dashIndexByName(tables.dashes, "Used"), -1);
    EXPECT_EQ(frameFieldsOf(*box).lineStyleId, 41) << "the item on the spread";
    EXPECT_EQ(frameFieldsOf(*box).lineStyleKind, kLineStyleStripe);
    EXPECT_EQ(frameFieldsOf(prototype).lineStyleId, 41) << "the default item";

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
