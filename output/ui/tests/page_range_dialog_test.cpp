// The separator dialog run from scripts over a set-up in progress: keys a page name could
// hold are refused, a new character replaces the old one, the checks at leaving a field
// and at OK, and the page text and preferences after the edit.
#include "output/ui/page_range_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "colour/colour_space_stack.h"
#include "document/document_pages.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "modules/app_preferences.h"
#include "output/page_range.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

class SeparatorDialogTest : public ::testing::Test {
protected:
    // The logs and the script queue outlive a test, so they are emptied before the first dialog
    // runs. The zeroed preferences make an untouched separator byte read 0, which the cancel test
    // relies on.
    void SetUp() override {
        giveSpreads(document_.record(), {}, {1, 1, 1});
        saved_ = appPreferences();
        preferences_ = HandleNewClear(kAppPreferencesSize);
        setAppPreferences(preferences_);
        AlertLogClear();
        DialogScriptClear();
        DialogLogClear();
        pushOutputSetup(&setup_);
    }
    // The saved preferences go back before the test's own handle is disposed, so the current
    // preferences do not name a disposed handle.
    void TearDown() override {
        popOutputSetup(&setup_);
        setAppPreferences(saved_);
        HandleDispose(preferences_);
        AlertLogClear();
        DialogScriptClear();
    }
    // Queues one answer to the separator dialog: the actions run, then the item end is chosen, 1
    // for OK and 2 for cancel. When OK is refused the dialog stays open and the next queued answer
    // goes on in it.
    static void answer(std::function<void()> actions, int16_t end = 1) {
        DialogScriptPush({kPageRangeSeparatorDialog, std::move(actions), end});
    }
    static int32_t fieldMessages(int32_t message) {
        int32_t n = 0;
        for (const AlertRecord& r : AlertLog()) n += r.kind == AlertKind::fieldAlert && r.message == message;
        return n;
    }
    static int32_t beeps() {
        int32_t n = 0;
        for (const AlertRecord& r : AlertLog()) n += r.kind == AlertKind::beep;
        return n;
    }

    ScopedTestDocument document_;
    OutputSetup setup_;
    Handle saved_, preferences_;
};

TEST_F(SeparatorDialogTest, KeysOfPageNamesAreRefusedAndTheNewestCharacterStays) {
    char text[kPageRangeTextSize] = "1-3,2";
    answer([] {
        EXPECT_EQ(DlgGetItemText(kRangeSeparatorItem), "-");
        EXPECT_EQ(DlgGetItemText(kListSeparatorItem), ",");
        // A lower-case and an upper-case letter, a digit, a plus and a space: five refusals with
        // one beep each, the 5 counted after the dialog closes.
        for (char key : {'a', 'Z', '7', '+', ' '}) {
            SCOPED_TRACE(key);
            EXPECT_FALSE(DlgTypeKey(kRangeSeparatorItem, key));
            EXPECT_EQ(DlgGetItemText(kRangeSeparatorItem), "-");
        }
        EXPECT_TRUE(DlgTypeKey(kRangeSeparatorItem, '/'));
        EXPECT_EQ(DlgGetItemText(kRangeSeparatorItem), "/");
        EXPECT_TRUE(DlgTypeKey(kListSeparatorItem, ';'));
        EXPECT_EQ(DlgGetItemText(kListSeparatorItem), ";") << "a semicolon over a comma stays alone";
        EXPECT_TRUE(DlgTypeKey(kListSeparatorItem, ';'));
        EXPECT_EQ(DlgGetItemText(kListSeparatorItem), ";") << "the same character again keeps one";
        EXPECT_TRUE(DlgLeaveField(kListSeparatorItem));
    });
    // The text is rewritten in place: each old separator gives way to its new one, so 1-3,2
    // becomes 1/3;2.
    EXPECT_TRUE(editPageRangeSeparators('-', ',', text));
    EXPECT_EQ(beeps(), 5);
    EXPECT_STREQ(text, "1/3;2");
    EXPECT_EQ(setup_.rangeSeparator, '/');
    EXPECT_EQ(setup_.listSeparator, ';');
    EXPECT_EQ(appPreferenceByte(kPrefRangeSeparatorByte), '/');
    EXPECT_EQ(appPreferenceByte(kPrefListSeparatorByte), ';');
    Handle list;
    // parsePageRange is given no separators, so it must take them from the set-up in progress. The
    // list holds two ranges, 1/3 and 2, and is the test's to dispose.
    ASSERT_EQ(parsePageRange(text, &list), 0) << "the rewritten text reads with the new characters";
    EXPECT_EQ(pageRangeCount(list), 2);
    HandleDispose(list);
}

// Text that arrives whole (pasted) passes no key check: a character of page names in it
// never becomes a separator.
TEST_F(SeparatorDialogTest, PastedCharactersOfPageNamesAreNotTaken) {
    char text[kPageRangeTextSize] = "1-3";
    answer([] {
        // Neither character may separate, so the hyphen stays. In the next text the x is dropped
        // and the slash before it is taken.
        DlgTypeText(kRangeSeparatorItem, "a7");
        EXPECT_EQ(DlgGetItemText(kRangeSeparatorItem), "-");
        DlgTypeText(kRangeSeparatorItem, "/x");
        EXPECT_EQ(DlgGetItemText(kRangeSeparatorItem), "/") << "the newest character that may separate";
        DlgTypeText(kListSeparatorItem, " ");
        EXPECT_EQ(DlgGetItemText(kListSeparatorItem), ",");
    });
    EXPECT_TRUE(editPageRangeSeparators('-', ',', text));
    EXPECT_EQ(setup_.rangeSeparator, '/');
    EXPECT_EQ(setup_.listSeparator, ',');
    EXPECT_STREQ(text, "1/3");
}

TEST_F(SeparatorDialogTest, FieldAndOkChecks) {
    // Puts a slash into a page name, which makes the slash unusable as a separator in this
    // document.
    ASSERT_EQ(setPageLabel(document_.record(), 2, "B/2"), 0);
    char text[kPageRangeTextSize] = "1-3";
    // This answer ends with OK while the slash is still in the field, so the same message is
    // raised a second time there, hence the count of 2 below.
    answer([] {
        DlgSetItemText(kRangeSeparatorItem, "");
        EXPECT_FALSE(DlgLeaveField(kRangeSeparatorItem)) << "empty";
        EXPECT_EQ(fieldMessages(kSeparatorEmpty), 1);
        DlgSetItemText(kRangeSeparatorItem, "/");
        EXPECT_FALSE(DlgLeaveField(kRangeSeparatorItem)) << "in a page prefix";
        EXPECT_EQ(fieldMessages(kSeparatorInPageName), 1);
    });  // OK refused: the range character is in a prefix
    answer([] { DlgTypeKey(kRangeSeparatorItem, ','); });  // OK refused: both equal
    answer({}, 2);
    EXPECT_FALSE(editPageRangeSeparators('-', ',', text)) << "cancelled";
    // Three answers but one log record: both refused OKs kept the same dialog open until the
    // cancel.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].refusals, 2);
    EXPECT_EQ(fieldMessages(kSeparatorInPageName), 2);
    EXPECT_EQ(fieldMessages(kSeparatorsEqual), 1);
    EXPECT_STREQ(text, "1-3");
    EXPECT_EQ(setup_.rangeSeparator, '-');
    EXPECT_EQ(appPreferenceByte(kPrefRangeSeparatorByte), 0) << "a cancel keeps nothing";
}

TEST_F(SeparatorDialogTest, AddOnEntry) {
    // The call puts a new string's reference into ref and keeps the old string alive, so the test
    // owns both and deletes both.
    StringRef ref = (new String("2-3,1"))->ref();
    const StringRef old = ref;
    answer([] { DlgTypeKey(kRangeSeparatorItem, ':'); });
    EXPECT_EQ(apiEditPageRangeSeparators('-', ',', &ref), 0);
    EXPECT_NE(ref, old);
    EXPECT_EQ(StringRefText(ref), "2:3,1");
    EXPECT_EQ(StringRefText(old), "2-3,1") << "the caller's string is left as it was";
    delete String::fromRef(old);
    delete String::fromRef(ref);

    // No answer is queued from here on, as the calls below have to return before a dialog would
    // run.
    EXPECT_EQ(apiEditPageRangeSeparators('-', ',', nullptr), kApiMissingArgument1);
    EXPECT_EQ(lastErrorCode(), kApiMissingArgument1);
    StringRef none = 0;
    EXPECT_EQ(apiEditPageRangeSeparators('-', ',', &none), kApiMissingArgument1) << "a null reference too";
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(DialogScriptPending(), 0u);
    StringRef tooLong = (new String(std::string(256, '1')))->ref();
    EXPECT_EQ(apiEditPageRangeSeparators('-', ',', &tooLong), kPageRangeMalformed);
    delete String::fromRef(tooLong);
    // Takes the set-up away for the two calls below; it is pushed again at the end because
    // TearDown pops it.
    popOutputSetup(&setup_);
    StringRef plain = (new String("1"))->ref();
    EXPECT_EQ(apiEditPageRangeSeparators('-', ',', &plain), 12) << "no set-up in progress";
    EXPECT_FALSE(editPageRangeSeparators('-', ',', nullptr));
    EXPECT_EQ(DialogScriptPending(), 0u);
    delete String::fromRef(plain);
    pushOutputSetup(&setup_);
}

}  // namespace
