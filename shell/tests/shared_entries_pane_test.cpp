// Pane 572 in the project's setting panes (command 116): the shared texts and pictures
// listed by kind, with their used marks and the remove button's state; a text and a
// picture added from files through the share dialog, the temporary box gone and no undo
// step left naming it; cancelled and unreadable files adding nothing; removal keeping the
// row number; a locked project.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileformat/tests/program_resources.h"
#include "items/item_predicates.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "shared/shared_kind_registry.h"
#include "shared/sharing_operations.h"
#include "shared/tests/shared_fixture.h"
#include "shared/ui/tests/share_dialog_fixture.h"
#include "shared/ui/share_dialog.h"
#include "shell/commands/run_command.h"
#include "shell/layout_window/item_copy_holder.h"
#include "shell/layout_window/project_setting_panes.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/tests/temp_folder.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/file_dialogs.h"
#include "undo/tests/undo_test_support.h"

namespace {

constexpr int32_t kEntriesPaneIndex = 1;  // after the timed-update pane

// Tests drive the pane from inside a running command: inEntriesPane queues a dialog script,
// chooseCommand runs it, and the test's lambda acts while the pane is open. Whatever the lambda
// clicks or reads therefore goes through the dialog calls, and the manager, spread and undo
// history are checked once the command has returned.
class SharedEntriesPaneTest : public ShareDialogFixture {
protected:
    void SetUp() override {
        ShareDialogFixture::SetUp();
        AlertLogClear();
    }
    // The responders and the dialog log are set outside this object, so they are cleared here to
    // keep a lambda or log entry of one test from reaching the next. This comes before the base
    // teardown, the reverse of SetUp.
    void TearDown() override {
        FileDialogSetResponder(nullptr);
        AlertSetResponder(nullptr);
        DialogLogClear();
        ShareDialogFixture::TearDown();
    }
    // No share choices remembered.
    void freshPreferences() {
        // The reset must come first. Assigning alone would build the new scope while the old one
        // still lived, and the old destructor would then run last, over the new scope's state.
        prefs_.reset();
        prefs_ = std::make_unique<ScopedFreshPreferences>();
    }
    // The removal question is not asked.
    void skipRemoveQuestion() { HandleAs<uint8_t>(prefs_->record())[280] |= 2; }
    // The item built here is a local that ends with the call. Callers get the pointer addItem
    // returns, never the address of this local.
    SharedContentItem* shareText(ItemObject* box, const char* name) {
        SharedTextItem item(&tables(), storyRefOfTextBox(box), false, name);
        return manager().addItem(&item);
    }
    SharedContentItem* sharePicture(ItemObject* box, const char* name) {
        SharedPictureItem item(pictureRegistryOfItem(box), pictureContentOf(box), false, name);
        return manager().addItem(&item);
    }
    // The file dialogs answer with the file of the test's folder (empty: cancelled).
    void answerFile(const std::string& name) {
        // An empty name gives an empty path, which the responder reports as a cancelled dialog. A
        // name is not checked for existence, so a missing file still counts as chosen and fails
        // only when it is read.
        const std::string path = name.empty() ? std::string() : folder_.pathOf(name);
        // The path is captured by value because the responder is called long after answerFile has
        // returned. It answers every file dialog the same way until it is replaced.
        FileDialogSetResponder([path](FileDialogKind, const std::string&, const std::string&, std::string* chosen) {
            if (path.empty()) return false;
            *chosen = path;
            return true;
        });
    }
    void writeFile(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read straight away. Binary mode keeps line ends such as \r\n byte
        // for byte.
        std::ofstream(folder_.pathOf(name), std::ios::binary) << bytes;
    }
    // Runs command 116 with the actions inside pane 572.
    void inEntriesPane(std::function<void()> actions) {
        // The script has to be queued before the command is chosen, since the dialog opens and
        // closes within that call. A failed ASSERT in here leaves only this lambda: the actions
        // are skipped, but the command still ends and its result is checked.
        DialogScriptPush({kProjectSettingsPaneId, [this, actions] {
                              ASSERT_EQ(DlgGetPaneCount(2), 2);
                              DialogPane* pane = DlgGetPaneAt(2, kEntriesPaneIndex);
                              ASSERT_NE(pane, nullptr);
                              ASSERT_EQ(pane->dialogId(), kSharedEntriesPaneId);
                              DlgSetPane(2, kEntriesPaneIndex);
                              // The cast is unchecked and relies on the dialog id compared just
                              // above.
                              pane_ = static_cast<SharedEntriesPane*>(pane);
                              // Within this scope item numbers mean the pane's own items, which is
                              // what lets the actions use the kEntries constants directly. A
                              // script for a dialog opened from the pane needs a scope of its own.
                              DlgPaneScope scope(pane);
                              actions();
                          },
                          2});
        EXPECT_EQ(chooseCommand(116), 0);
    }
    // Reads column 0 of the list as displayed, not the pane's row data, so a test can compare the
    // two. It needs the pane's item scope and so belongs inside the actions.
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int32_t row = 0; row < DlgListRowCount(kEntriesListItem); ++row) {
            std::string name;
            DlgListGetCellText(kEntriesListItem, row, 0, &name);
            out.push_back(name);
        }
        return out;
    }
    // The pane in sight while the actions run (item 2 is then its own popup).
    SharedEntriesPane& pane() { return *pane_; }
    // Set by inEntriesPane on each run and not cleared afterwards, so it is meaningful only while
    // the actions run.
    SharedEntriesPane* pane_ = nullptr;
    size_t itemsOnSpread() {
        size_t count = 0;
        for (ItemObject* item = spread().firstItem; item; item = item->next) ++count;
        return count;
    }

    TempFolder folder_;
};

// A small BMP file: the 14-byte file header, then a packed 2 by 2 bitmap of 24 bits.
std::string bmpFile() {
    std::string bits(2 * 8, '\x7f');  // two rows of 6 bytes padded to 8
    // Zero filling settles the fields not written below; a compression field of 0 means plain
    // uncompressed pixels.
    std::string info(40, '\0');
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        // BMP numbers are stored low byte first: 70 (0x46) becomes 46 00 00 00.
        for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // The info header starts with its own size, 40, followed by width and height.
    put32(info, 0, 40);
    put32(info, 4, 2);
    put32(info, 8, 2);
    // Planes and bits per pixel are 16-bit fields, so writing the low byte is enough while the
    // high byte stays zero.
    info[12] = 1;
    info[14] = 24;
    std::string header(14, '\0');
    header[0] = 'B';
    header[1] = 'M';
    // The whole file is 14 + 40 + 16 = 70 bytes, and the pixels start at offset 14 + 40 = 54.
    put32(header, 2, uint32_t(14 + info.size() + bits.size()));
    put32(header, 10, uint32_t(14 + info.size()));
    return header + info + bits;
}

TEST_F(SharedEntriesPaneTest, EntriesAreListedByKindWithTheirMarks) {
    shareText(textBox(11, u"Basil"), "Herbs");
    sharePicture(pictureBox(12), "Logo");
    // A text box shared with its text: the box entry holds the text entry.
    DialogScriptPush({kShareDialogId, [] {}, kShareConfirmItem});
    // This adds two entries, the box and its text, which with Herbs and Logo makes four. The box
    // is not listed, so the pane shows three.
    runShareDialog(textBox(13, u"Thyme"), 1, nullptr, nullptr, 0);
    ASSERT_EQ(manager().items().size(), 4u);
    // Only the entry with a content item, here the box, leads to the text it holds. That text is
    // the one row expected to be marked as used.
    const SharedContentItem* held = nullptr;
    for (const auto& [item, count] : manager().items())
        if (item->contentItem()) held = item->contentItem();
    ASSERT_NE(held, nullptr);

    inEntriesPane([&] {
        ASSERT_EQ(DlgListRowCount(kEntriesChoiceItem), 3);
        EXPECT_EQ(DlgListSelectedRows(kEntriesChoiceItem), std::vector<int32_t>{0});
        // The rows' texts are the program's: strings of lists 519 and 513, and interface
        // texts for the columns of an entry without a picture file.
        EXPECT_EQ(DlgListGetRowText(kEntriesChoiceItem, 0), "All");
        EXPECT_EQ(DlgListGetRowText(kEntriesChoiceItem, 1), "Text");
        EXPECT_EQ(DlgListGetRowText(kEntriesChoiceItem, 2), "Pictures");
        for (int32_t text : {kEntryNoFileText, kEntryNoTypeText})
            EXPECT_EQ(InterfaceStringText(text), "-") << "not the stand-in that names " << text;
        EXPECT_EQ(DlgListColumnCount(kEntriesListItem), 3);
        EXPECT_EQ(DlgGetItemFlags(kEntriesListItem), kEntriesListFlags);
        EXPECT_EQ(names().size(), 3u) << "texts and pictures, not the box";
        // Texts gives Herbs and the text from the shared box, Pictures gives Logo. All comes last
        // on purpose: the selection loop further down needs the three rows it leaves in the list.
        struct Case {
            int32_t choice;
            size_t rows;
        } cases[] = {{kEntriesTexts, 2}, {kEntriesPictures, 1}, {kEntriesAll, 3}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.choice);
            DlgChooseRow(kEntriesChoiceItem, c.choice);
            // Both counts are asserted before the loop indexes the two lists side by side.
            ASSERT_EQ(names().size(), c.rows);
            ASSERT_EQ(pane().rows().size(), c.rows);
            for (size_t row = 0; row < c.rows; ++row) {
                const SharedRowData& data = pane().rows()[row];
                EXPECT_EQ(names()[row], data.entry->name.str());
                EXPECT_EQ(data.used != 0, data.entry == held);
                if (c.choice == kEntriesTexts) {
                    EXPECT_TRUE(isTextKind(*data.entry));
                }
                if (c.choice == kEntriesPictures) {
                    EXPECT_TRUE(isPictureKind(*data.entry));
                }
                std::string file, type;
                DlgListGetCellText(kEntriesListItem, int32_t(row), 1, &file);
                DlgListGetCellText(kEntriesListItem, int32_t(row), 2, &type);
                EXPECT_EQ(file, InterfaceStringText(kEntryNoFileText)) << "no entry has a file";
                EXPECT_EQ(type, InterfaceStringText(kEntryNoTypeText));
            }
        }
        EXPECT_EQ(DlgGetItemState(kEntriesRemoveItem), kItemDisabled) << "nothing selected";
        for (int32_t row = 0; row < 3; ++row) {
            DlgChooseRow(kEntriesListItem, row);
            const bool used = pane().rows()[row].used != 0;
            EXPECT_EQ(DlgGetItemState(kEntriesRemoveItem), used ? kItemDisabled : kItemEnabled) << row;
            // Remove is offered exactly for the entries the manager lets go.
            EXPECT_EQ(manager().mayRemove(pane().rows()[row].entry, true), !used) << row;
        }
        EXPECT_EQ(DlgGetItemState(kEntriesAddTextItem), kItemEnabled);
        EXPECT_EQ(DlgGetItemState(kEntriesAddPictureItem), kItemEnabled);
    });
}

TEST_F(SharedEntriesPaneTest, RemovingKeepsTheRowNumberAndTheLastRowLeavesNoSelection) {
    // Without this each click on Remove would raise the question that
    // ADeclinedQuestionRemovesNothing answers.
    skipRemoveQuestion();
    shareText(textBox(11, u"Basil"), "A");
    shareText(textBox(12, u"Chives"), "B");
    shareText(textBox(13, u"Dill"), "C");
    inEntriesPane([&] {
        ASSERT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
        // Removing row 1 of A, B, C moves C into row 1, and the selection stays on that number.
        // The second click thus removes C without choosing a row again; row 1 then no longer
        // exists, so nothing is selected and A must be chosen explicitly.
        DlgChooseRow(kEntriesListItem, 1);
        DlgClickItem(kEntriesRemoveItem);
        EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(DlgListSelectedRows(kEntriesListItem), std::vector<int32_t>{1}) << "the next row takes its place";
        EXPECT_EQ(DlgGetItemState(kEntriesRemoveItem), kItemEnabled);
        DlgClickItem(kEntriesRemoveItem);
        EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
        EXPECT_TRUE(DlgListSelectedRows(kEntriesListItem).empty()) << "the last row went";
        EXPECT_EQ(DlgGetItemState(kEntriesRemoveItem), kItemDisabled);
        DlgChooseRow(kEntriesListItem, 0);
        DlgClickItem(kEntriesRemoveItem);
        EXPECT_TRUE(names().empty());
        EXPECT_EQ(DlgGetItemState(kEntriesRemoveItem), kItemDisabled);
    });
    EXPECT_TRUE(manager().items().empty());
}

TEST_F(SharedEntriesPaneTest, ADeclinedQuestionRemovesNothing) {
    shareText(textBox(11, u"Basil"), "A");
    AlertSetResponder([](const AlertRecord&) -> int16_t { return kQuestionCancelled; });
    inEntriesPane([&] {
        DlgChooseRow(kEntriesListItem, 0);
        DlgClickItem(kEntriesRemoveItem);
        EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    });
    // The list could keep its row while the entry was gone, so the manager is checked as well.
    EXPECT_EQ(manager().items().size(), 1u);
}

// The file's literal is split after \xBF because the B of Basil is a hex digit and would be read
// into the escape. Both kinds of line end in the file, \n and \r\n, are expected as a single \r in
// the story.
TEST_F(SharedEntriesPaneTest, ATextFromAFileIsSharedAndItsBoxGoes) {
    // The byte order mark in front is not taken into the text.
    writeFile("herbs.txt", "\xEF\xBB\xBF" "Basil\nThyme\r\nSage");
    answerFile("herbs.txt");
    const size_t before = itemsOnSpread();
    struct Case {
        const char* why;
        int16_t click;  // in the share pane (0: box and text)
        size_t stored;
        bool used;
    } cases[] = {
        {"the text alone", kShareBoxCheck, 1, false},
        {"a box with the text", 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Share choices are remembered in the preferences, so a box check switched off in the
        // first round would otherwise change what the second starts from.
        freshPreferences();
        inEntriesPane([&] {
            DialogScriptPush({kShareDialogId, [&] {
                                  if (!c.click) return;
                                  // The click is meant for the share pane, while the scope around
                                  // it is still that of the entries pane.
                                  DlgPaneScope scope(DlgGetPaneAt(kSharePaneArea, 0));
                                  DlgClickItem(c.click);
                              },
                              kShareConfirmItem});
            DlgClickItem(kEntriesAddTextItem);
            // One row in both cases: a box stored with its text adds to the manager's count but
            // not to the list.
            ASSERT_EQ(pane().rows().size(), 1u);
            EXPECT_EQ(pane().rows()[0].used != 0, c.used);
            DlgChooseRow(kEntriesListItem, 0);
            EXPECT_EQ(DlgGetItemState(kEntriesRemoveItem), c.used ? kItemDisabled : kItemEnabled);
        });
        ASSERT_EQ(manager().items().size(), c.stored);
        const SharedTextItem* text = nullptr;
        for (const auto& [item, count] : manager().items())
            if (auto* t = dynamic_cast<const SharedTextItem*>(item)) text = t;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(textOf(text->story()), u"Basil\rThyme\rSage");
        EXPECT_EQ(itemsOnSpread(), before) << "the temporary box went";
        EXPECT_FALSE(history().canUndo()) << "no step names the box that went";
        // The counts in the table are absolute, so each round has to start with an empty manager
        // and history.
        clearUndoAndHistory();
        manager().clear();
    }
}

TEST_F(SharedEntriesPaneTest, APictureFromAFileIsListedUnlessOnlyTextsAreShown) {
    writeFile("leaf.bmp", bmpFile());
    answerFile("leaf.bmp");
    // Stored and listed counts differ on purpose: with Texts shown the picture is stored but gets
    // no row, and with the box shared too, two entries give one row.
    struct Case {
        int32_t choice;
        int16_t click;  // in the share pane (0: box and picture)
        size_t stored, rows;
    } cases[] = {
        {kEntriesPictures, kShareBoxCheck, 1, 1},
        {kEntriesTexts, kShareBoxCheck, 1, 0},
        {kEntriesAll, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        freshPreferences();
        inEntriesPane([&] {
            DlgChooseRow(kEntriesChoiceItem, c.choice);
            DialogScriptPush({kShareDialogId, [&] {
                                  if (!c.click) return;
                                  DlgPaneScope scope(DlgGetPaneAt(kSharePaneArea, 0));
                                  DlgClickItem(c.click);
                              },
                              kShareConfirmItem});
            DlgClickItem(kEntriesAddPictureItem);
            EXPECT_EQ(pane().rows().size(), c.rows);
        });
        ASSERT_EQ(manager().items().size(), c.stored);
        const SharedPictureItem* picture = nullptr;
        for (const auto& [item, count] : manager().items())
            if (auto* p = dynamic_cast<const SharedPictureItem*>(item)) picture = p;
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->content, nullptr);
        EXPECT_TRUE(picture->content->data) << "the picture's data came from the file";
        EXPECT_FALSE(history().canUndo());
        clearUndoAndHistory();
        manager().clear();
    }
}

TEST_F(SharedEntriesPaneTest, NothingIsAddedWithoutAReadFileOrAShare) {
    writeFile("empty.bmp", "BM");
    writeFile("herbs.txt", "Basil");
    // The second file holds just the two signature bytes and ends before any header. In the last
    // case the file is read, so the share dialog does open and is then cancelled.
    struct Case {
        const char* why;
        const char* file;
        int16_t item;
        bool shareAsked;
    } cases[] = {
        {"no file chosen", "", kEntriesAddTextItem, false},
        {"a picture file that is none", "empty.bmp", kEntriesAddPictureItem, false},
        {"a file that is not there", "gone.txt", kEntriesAddTextItem, false},
        {"the share cancelled", "herbs.txt", kEntriesAddTextItem, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        answerFile(c.file);
        // Cleared each round so that the size below counts this round alone: the settings dialog
        // makes one, the share dialog two. File dialogs are answered by the responder and do not
        // count.
        DialogLogClear();
        inEntriesPane([&] {
            if (c.shareAsked) DialogScriptPush({kShareDialogId, [] {}, kShareCancelItem});
            DlgClickItem(c.item);
            EXPECT_TRUE(pane().rows().empty());
        });
        EXPECT_TRUE(manager().items().empty());
        EXPECT_EQ(DialogLog().size(), c.shareAsked ? 2u : 1u) << "the share dialog only for a read file";
        EXPECT_FALSE(history().canUndo());
    }
}

TEST_F(SharedEntriesPaneTest, ALockedProjectOffersNoButton) {
    shareText(textBox(11, u"Basil"), "A");
    project_->registry.setLocked(true);
    inEntriesPane([&] {
        // A selected, unused entry would normally enable Remove, so its disabled state here comes
        // from the lock and not from a missing selection.
        DlgChooseRow(kEntriesListItem, 0);
        for (int16_t item : {kEntriesAddTextItem, kEntriesAddPictureItem, kEntriesRemoveItem})
            EXPECT_EQ(DlgGetItemState(item), kItemDisabled) << item;
    });
    project_->registry.setLocked(false);
}

// The holder on its own: a holder without a file only lets go; one with a read file holds
// a box on its layout's first page spread until it is released.
TEST_F(SharedEntriesPaneTest, TheHolderKeepsItsBoxUntilReleased) {
    answerFile("");
    {
        ItemCopyHolder holder(kItemTextBox);
        EXPECT_FALSE(holder.isReady());
        EXPECT_EQ(holder.item, nullptr);
        EXPECT_EQ(holder.file, nullptr);
        // Releasing a holder that holds nothing must be harmless.
        holder.release();
    }
    writeFile("a.txt", "");
    answerFile("a.txt");
    ItemCopyHolder holder(kItemTextBox);
    ASSERT_TRUE(holder.isReady()) << "an empty text is read too";
    ASSERT_NE(holder.item, nullptr);
    EXPECT_EQ(holder.item->documentId, layout().documentId);
    EXPECT_EQ(holder.item->spreadLink, &spread());
    // Counted while the box is held, so the count after release is one lower.
    const size_t held = itemsOnSpread();
    ASSERT_NE(holder.file, nullptr);
    EXPECT_EQ(FileSpecName(*holder.file), "a.txt");
    holder.release();
    EXPECT_EQ(itemsOnSpread(), held - 1);
    EXPECT_EQ(holder.item, nullptr);
    EXPECT_EQ(holder.file, nullptr);
    EXPECT_FALSE(history().canUndo());
}

// A command run inside an action of its caller's: sharing a file records nothing that names
// the temporary box, and the caller's changes stay in its action.
TEST_F(SharedEntriesPaneTest, ASharedFileInsideAnOpenActionKeepsThatActionsChanges) {
    writeFile("herbs.txt", "Basil");
    answerFile("herbs.txt");
    freshPreferences();
    ScriptModel model;
    // The action opened here stays open across the whole command and is closed by endUndoAction
    // below; endUndoGroup closes only the group with the outer record.
    ASSERT_EQ(beginUndoAction(14, 0), 1);
    UndoRecord* outer = new ScriptRecord(model, "outer", currentUndoHistory());
    EXPECT_EQ(pushUndoRecord(outer), 1);
    endUndoGroup();
    inEntriesPane([&] {
        DialogScriptPush({kShareDialogId, [&] {}, kShareConfirmItem});
        DlgClickItem(kEntriesAddTextItem);
    });
    EXPECT_FALSE(manager().items().empty()) << "the text is shared";
    endUndoAction();
    // The count covers this model's script records, so 1 means that dropping the temporary box's
    // steps did not take the caller's record along.
    EXPECT_EQ(model.live, 1) << "the caller's change is still recorded";
    ASSERT_TRUE(history().canUndo());
    EXPECT_EQ(undoLastChange(false), 0);
    EXPECT_EQ(model.marks.count("outer"), 0u) << "and is undone with its action";
    clearUndoAndHistory();
    manager().clear();
}

}  // namespace
