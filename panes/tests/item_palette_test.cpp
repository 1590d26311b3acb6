// The palette without a window: refresh codes, the layout and tabs chosen for each kind of
// item and tool, the tab remembered per category, the strip's 'MTSL' 500 in a scratch
// preferences file, and the change bits of a switch of document.
#include "panes/item_pane.h"

#include <cstring>
#include <set>

#include "modules/hook_bus.h"
#include "panes/palette_tab_strip.h"
#include "panes/item_palette.h"
#include "modules/preferences_file.h"
#include "panes/tests/pane_test_support.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

class ItemPaletteTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
    }
    // The rectangle is 40 points high and 80 wide whatever the kind, a line included; kind and
    // shape code are written over what box() set. Numbers start at 10 and the tests number their
    // groups from 90, so a test can make 80 items before the two ranges meet.
    ItemObject* item(uint8_t kind, uint16_t shape) {
        ItemObject* i = box(0, nextId_++, kPasteboard + 10 * kPt, pageLeft(0) + 10 * kPt, kPasteboard + 50 * kPt,
                            pageLeft(0) + 90 * kPt);
        i->kind = kind;
        i->shapeCode = shape;
        return i;
    }
    // The position in the mask is the pane index, so a mask with true at 0 and 6 gives {0, 6}. An
    // empty mask and one that is all false both give the empty set.
    static std::set<int16_t> enabled(const PaletteTabStrip& strip) {
        std::set<int16_t> out;
        const std::vector<bool>& m = strip.tabMask();
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i]) out.insert(static_cast<int16_t>(i));
        return out;
    }
    int32_t nextId_ = 10;
};

TEST_F(ItemPaletteTest, RefreshCodesFoldAndOutOfRangeCodesAreRefused) {
    struct Case {
        int16_t code;
        // The first is the answer of refreshItemPane, the second that of apiRefreshPalettePane.
        // They part at 5, 8, 11 and 1005: the pane takes these codes, while the API call answers
        // kApiNoObject.
        int32_t want, wantApi;
    };
    const Case cases[] = {
        {-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {998, 0, 0}, {1000, 0, 0}, {1005, 0, kApiNoObject}, {5, 0, kApiNoObject},
        {8, 0, kApiNoObject}, {11, 0, kApiNoObject}, {12, kApiNoObject, kApiNoObject}, {-3, kApiNoObject, kApiNoObject},
        {1012, kApiNoObject, kApiNoObject}, {901, kApiNoObject, kApiNoObject}, {999, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Accepted refreshes stay pending from one pass to the next, so the count is compared by
        // difference: one more for an accepted code, no more for a refused one.
        const int32_t before = pendingItemPaneRefreshes();
        EXPECT_EQ(refreshItemPane(c.code, 0), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
        EXPECT_EQ(pendingItemPaneRefreshes(), before + (c.want == 0 ? 1 : 0));
        if (c.want == 0) {
            EXPECT_EQ(lastItemPaneRefreshCode(), c.code) << "the unfolded code is what the layouts get";
        }
        // This call comes last because it may itself change the error code, the pending count and
        // the last code, which the checks above read for refreshItemPane alone.
        EXPECT_EQ(apiRefreshPalettePane(c.code), c.wantApi);
    }
    bool forced = false;
    EXPECT_EQ(foldRefreshCode(1005, &forced), 5);
    EXPECT_TRUE(forced);
    // The flag is still true from folding 1005, so this call has to write false as well: a fold
    // that touched the flag just for forced codes would fail here.
    EXPECT_EQ(foldRefreshCode(900, &forced), 900);
    EXPECT_FALSE(forced);
}

// Each kind of item with the item tool (0), the content tool (1) and a creation tool (4):
// the layout shown and the tabs that apply.
TEST_F(ItemPaletteTest, LayoutAndTabsByItemAndTool) {
    struct Case {
        uint8_t kind;
        uint16_t shape;
        int16_t tool;
        int16_t layout;
        // Pane indexes, as enabled() gives them. Tabs and layout are chosen apart: a creation tool
        // turns the picture box's layout into the group one but leaves its tabs at {0, 7, 8, 9,
        // 13}. A text box of shape 1 loses 6 and 7 and gains 12 against shape 5 with the same
        // content tool.
        std::set<int16_t> tabs;
        const char* why;
    };
    const Case cases[] = {
        {kItemTextBox, 5, 0, kLayoutTextBox, {0, 6, 7, 8, 13}, "text box"},
        {kItemTextBox, 5, 1, kLayoutTextBox, {0, 6, 7, 8, 10, 11, 13, 14}, "text box, content tool"},
        {kItemTextBox, 1, 1, kLayoutTextBox, {0, 8, 10, 11, 12, 13, 14}, "text on a line"},
        {kItemPictureBox, 5, 0, kLayoutPictureBox, {0, 7, 8, 9, 13}, "picture box"},
        {kItemPlain, 1, 0, kLayoutLine, {0, 8, 13}, "line"},
        {kItemPlain, 5, 0, kLayoutGroup, {0, 7, 8, 13}, "plain box"},
        {kItemLine, 2, 1, kLayoutLine, {0, 8, 13}, "kind 5 line"},
        {kItemPictureBox, 5, 4, kLayoutGroup, {0, 7, 8, 9, 13}, "creation tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A strip remembers tabs, and a remembered tab can decide the layout, so each case starts
        // with a new one.
        PaletteTabStrip strip;
        ItemObject* i = item(c.kind, c.shape);
        EXPECT_EQ(paletteLayoutForItem(i, c.tool, &strip, false, false), c.layout);
        strip.updateTabsForItem(i, c.tool);
        EXPECT_EQ(enabled(strip), c.tabs);
        // The mask and the enabled flag in each tab hold the same fact twice; an update that
        // changed one without the other would fail here.
        for (const PaletteTab& t : strip.tabs()) EXPECT_EQ(t.enabled, c.tabs.count(t.paneIndex) == 1) << t.paneIndex;
    }
    // One strip serves all the checks below, so every update must also take away the tabs that the
    // item before it had.
    PaletteTabStrip strip;
    EXPECT_EQ(paletteLayoutForItem(nullptr, 0, &strip, false, false), kLayoutEmpty);
    // The last argument outranks the item: the same kind, shape and tool gave the text box layout
    // above.
    EXPECT_EQ(paletteLayoutForItem(item(kItemTextBox, 5), 0, &strip, false, true), kLayoutShapePoints);

    GroupItem* g = putGroup(0, 90, {91, 92});
    EXPECT_EQ(paletteLayoutForItem(g, 0, &strip, false, false), kLayoutGroup);
    strip.updateTabsForItem(g, 1);
    EXPECT_EQ(enabled(strip), (std::set<int16_t>{0, 13})) << "a group: the home tab and space and align";

    ItemObject* anchored = item(kItemTextBox, 5);
    anchored->anchorNumber = 3;
    strip.updateTabsForItem(anchored, 0);
    EXPECT_EQ(enabled(strip).count(13), 1u) << "an item of its own has the tab, anchored or not";
    // The member's own anchor number is not touched. Tab 13 goes when its group's number becomes 4
    // and returns when it is 0 again, so the update has to look at the group each time.
    g->anchorNumber = 4;
    strip.updateTabsForItem(g->members[0], 0);
    EXPECT_EQ(enabled(strip).count(13), 0u) << "a member of an anchored group has not";
    g->anchorNumber = 0;
    strip.updateTabsForItem(g->members[0], 0);
    EXPECT_EQ(enabled(strip).count(13), 1u);
    // With no item even the home tab goes, which every item above kept.
    strip.updateTabsForItem(nullptr, 0);
    EXPECT_TRUE(enabled(strip).empty());
}

// Members of a constrained group show the group layout, unless the group holds them (a
// constrained member of their own); an item of a module's kind alone shows none.
TEST_F(ItemPaletteTest, MembersOfAConstrainedGroupAreGroupLike) {
    // This kind is not group-like by itself, so the answers for the two members come from the
    // constrained flags alone.
    constexpr uint8_t kModuleKind = 7;
    GroupItem* group = putGroup(0, 90, {91, 92});
    group->constrained = 1;
    ItemObject* free = group->members[0];
    ItemObject* held = group->members[1];
    free->kind = held->kind = kModuleKind;
    held->constrained = 1;
    EXPECT_TRUE(isGroupLikeItem(free)) << "a member the group does not hold";
    EXPECT_FALSE(isGroupLikeItem(held)) << "a member the group holds";
    // Constrained belongs to two levels: group 1 and member 0 gives true, 1 and 1 gives false, 0
    // and 0 gives false. The group itself stays group-like with its flag at 0.
    group->constrained = 0;
    EXPECT_FALSE(isGroupLikeItem(free)) << "a member of a plain group";
    EXPECT_TRUE(isGroupLikeItem(group));
}

TEST_F(ItemPaletteTest, TheExportTabAppliesWhenAModuleSaysSo) {
    // Static, because a lambda passed as a plain function pointer cannot capture; the test changes
    // the module's answer through this variable.
    static uint8_t answer = 0;
    registerCodeHandler(kProgramOwnerCode, kHookExportTabQuery,
                        [](void* block, void*) -> int32_t {
                            // The answer goes back in byte 12 of the query block, not in the
                            // return value, which is 0 whether the tab applies or not.
                            static_cast<uint8_t*>(block)[12] = answer;
                            return 0;
                        },
                        kHookModeInTurn, kHookPriorityFirst, nullptr, nullptr);
    PaletteTabStrip strip;
    ItemObject* box = item(kItemPictureBox, 5);
    answer = 1;
    EXPECT_TRUE(strip.updateTabsForItem(box, 0));
    EXPECT_EQ(enabled(strip).count(kExportPane), 1u);
    EXPECT_FALSE(strip.updateTabsForItem(box, 0)) << "the same tabs again: nothing changed";
    answer = 0;
    // Item and tool are the same as before and just the module's answer differs, so the strip has
    // to ask again at each update and may not keep the answer with the item.
    EXPECT_TRUE(strip.updateTabsForItem(box, 0));
    EXPECT_EQ(enabled(strip).count(kExportPane), 0u);
}

TEST_F(ItemPaletteTest, TheTabChosenLastIsRememberedPerCategory) {
    PaletteTabStrip strip;
    ItemObject* text = item(kItemTextBox, 5);
    ItemObject* other = item(kItemTextBox, 5);
    ItemObject* picture = item(kItemPictureBox, 5);
    EXPECT_EQ(strip.chooseTabForItem(text, 1, false), kHomePane);
    EXPECT_EQ(strip.selectTabByPane(10), 10);
    EXPECT_EQ(strip.rememberTabForItem(text, strip.currentTabPaneIndex()), 0);
    // The setting holds the pane index, not the tab's position in the strip.
    EXPECT_EQ(strip.settings.textBoxes, 10);
    EXPECT_EQ(strip.chooseTabForItem(other, 1, false), 10) << "another text box shows the same tab";
    EXPECT_EQ(paletteLayoutForItem(other, 1, &strip, false, false), 10);
    EXPECT_EQ(strip.chooseTabForItem(picture, 1, false), kHomePane) << "picture boxes remember their own";
    // The remembered 10 is not among the tabs of a text box with the item tool, so the choice
    // falls back to the home tab.
    EXPECT_EQ(strip.chooseTabForItem(other, 0, false), kHomePane) << "the character tab needs the content tool";
    EXPECT_EQ(strip.chooseTabForItem(other, 1, true), kHomePane) << "reset";
    // A reset also clears the stored choice; it does not merely pass over it for this one call.
    EXPECT_EQ(strip.settings.textBoxes, 0);
    strip.settings.textBoxes = 99;
    EXPECT_EQ(strip.chooseTabForItem(other, 1, false), kHomePane) << "a remembered pane without a tab is the home tab";

    // Stepping through the enabled tabs of a text box with the content tool.
    strip.chooseTabForItem(other, 1, true);
    const int16_t order[] = {6, 7, 8, 10, 11, 13, 14, 0, 6};
    for (int16_t want : order) EXPECT_EQ(strip.nextPaletteTab(), want);
    EXPECT_EQ(strip.previousPaletteTab(), 0);
    EXPECT_EQ(strip.previousPaletteTab(), 14) << "from the start, the last enabled tab";

    // With every tab off the search must end and say -1 instead of circling for an enabled one.
    // Remembering then answers 2 although pane 6 is named and the item is a valid one.
    PaletteTabStrip none;
    for (int16_t p = 0; p <= kLastBuiltInPane; ++p) none.setTabEnabledForPane(p, false);
    EXPECT_EQ(none.previousPaletteTab(), -1);
    EXPECT_EQ(none.rememberTabForItem(text, 6), 2) << "no current tab";
}

TEST_F(ItemPaletteTest, TabStripSettingsRoundTripThroughAPreferencesFile) {
    TempFolder folder;
    ResourceCreateFile(0, folder.folder(), "prefs");
    const int16_t prefs = ResourceOpenFile(0, folder.folder(), "prefs", kFilePermissionReadWrite);
    ASSERT_GT(prefs, 0);

    PaletteTabStrip fresh;
    fresh.loadTabStripSettings(prefs);
    EXPECT_TRUE(fresh.stripEnabled) << "the program's default: the strip slides out";
    EXPECT_FALSE(fresh.stripFixed);

    PaletteTabStrip a;
    // Both flags are set against the defaults checked above, so a load that fell back to the
    // defaults could not pass for a true round trip.
    a.stripFixed = true;
    a.stripEnabled = false;
    // The values all differ, so two words exchanged on the way to the file or back would show in
    // the comparison.
    a.settings.textBoxes = 10, a.settings.pictureBoxes = 9, a.settings.otherLines = 8, a.settings.lineTextBoxes = 12;
    a.settings.otherItems = 13, a.settings.shapedBoxes = 0x7FFF;
    // The unused bytes are part of the record too: filled with a pattern, they show up a save or
    // load that drops or zeroes them.
    std::memset(a.settings.unused18, 0xA5, sizeof a.settings.unused18);
    ASSERT_EQ(a.saveTabStripSettings(prefs), 0);
    PaletteTabStrip b;
    b.loadTabStripSettings(prefs);
    EXPECT_EQ(std::memcmp(&a.settings, &b.settings, sizeof a.settings), 0) << "every word comes back";
    EXPECT_TRUE(b.stripFixed);
    EXPECT_FALSE(b.stripEnabled);
    // The mode comes from both flags: fixed without enabled is 1, fixed and enabled is 0, enabled
    // without fixed is 2.
    EXPECT_EQ(tabStripDisplayMode(b), 1);
    b.stripEnabled = true;
    EXPECT_EQ(tabStripDisplayMode(b), 0);
    b.stripFixed = false;
    EXPECT_EQ(tabStripDisplayMode(b), 2);

    // A short resource reads as the defaults.
    {
        // ResourceGet1 looks in the current resource file, so the scratch file is made current for
        // this step and the former one put back afterwards.
        const int16_t previous = ResourceCurrentFile();
        ResourceUseFile(prefs);
        Handle h = ResourceGet1(kTabStripSettingsType, kTabStripSettingsId);
        ASSERT_TRUE(h);
        ASSERT_EQ(HandleResize(h, 6), 0);
        // The mark must come before the write: ResourceWrite writes out a resource that is marked
        // as changed, and without it the file would keep the full length.
        ResourceMarkChanged(h);
        ResourceWrite(h);
        ResourceRelease(h);
        ResourceUseFile(previous);
    }
    PaletteTabStrip shortRead;
    shortRead.loadTabStripSettings(prefs);
    EXPECT_TRUE(shortRead.stripEnabled);
    // The 10 saved earlier is not taken from what is left of the record; a short one is dropped as
    // a whole.
    EXPECT_EQ(shortRead.settings.textBoxes, 0);
    ASSERT_EQ(a.saveTabStripSettings(prefs), 0) << "a short resource is written whole again";
    b.loadTabStripSettings(prefs);
    // Had the resource stayed short, this load would have put b back to the defaults and the word
    // would read 0, as for shortRead.
    EXPECT_EQ(b.settings.textBoxes, 10);
    ResourceCloseFile(prefs);
}

// The palette's place in 'WLOC' 500 of a scratch preferences file: stored, read back and
// copied into the tab strip's 'WLOC' 606 when the command closes the palette; a place its
// words cannot hold is refused, not cut.
TEST_F(ItemPaletteTest, ThePalettesPlaceIsKeptInThePreferencesFile) {
    TempFolder folder;
    ResourceCreateFile(0, folder.folder(), "prefs");
    const int16_t prefs = ResourceOpenFile(0, folder.folder(), "prefs", kFilePermissionReadWrite);
    ASSERT_GT(prefs, 0);
    const int16_t savedPrefs = preferencesFileRef;
    preferencesFileRef = prefs;
    // A failed ASSERT returns from the test at once, so a destructor does the cleaning up. It puts
    // the global back before closing the file, and being declared after the folder it runs before
    // the folder goes.
    struct Restore {
        int16_t prefs, saved;
        ~Restore() {
            preferencesFileRef = saved;
            ResourceCloseFile(prefs);
        }
    } restore{prefs, savedPrefs};

    SysPoint at{};
    EXPECT_FALSE(loadItemPaletteLocation(&at)) << "none kept yet";
    EXPECT_EQ(saveItemPaletteLocation(), 0) << "nothing to copy";
    // The answer is the number of bytes read, so 0 shows that the save above made no record for
    // the strip; the point serves merely as a buffer.
    EXPECT_EQ(readPreferencesResource(prefs, kWindowLocationType, kTabStripDialogId, &at, sizeof at), 0);
    // The state words of both records are the records' own: a place stored or copied keeps them.
    WindowLocation kept{};
    // The two records get different state words, 0x1234 and -2, so copying the whole palette
    // record over the strip's would be noticed at the end.
    kept.state = 0x1234;
    kept.top = kept.left = kNoWindowPlace;
    ASSERT_EQ(writePreferencesResource(prefs, kWindowLocationType, kItemPaletteDialogId, &kept, sizeof kept), 0);
    kept.state = -2;
    ASSERT_EQ(writePreferencesResource(prefs, kWindowLocationType, kTabStripDialogId, &kept, sizeof kept), 0);
    struct Case {
        // The point is x, then y: x is stored as left and y as top. Cut to a signed 16-bit word,
        // 32768 would become -32768, the value that stands for no place.
        SysPoint place;
        bool kept;
        const char* why;
    };
    const Case cases[] = {
        {{700, 44}, true, "a place on the screen"},
        {{-120, 0}, true, "left of the screen, at its top"},
        {{32767, -32767}, true, "the words' ends"},
        {{32768, 10}, false, "too far right for the word"},
        {{10, -32768}, false, "the word that says no place"},
    };
    // Follows the last accepted place. After the five cases it is {32767, -32767}, which both
    // records must still hold when the palette has been closed.
    SysPoint last{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(storeItemPaletteLocation(c.place), c.kept);
        if (c.kept) last = c.place;
        ASSERT_TRUE(loadItemPaletteLocation(&at));
        EXPECT_EQ(at, last) << "a refused place leaves the kept one";
    }
    // The command that closes the palette gives the tab strip the palette's place.
    ASSERT_EQ(toggleItemPalette(), 0);
    ASSERT_NE(itemPaletteDialog, nullptr);
    // The first call opened the palette and this one closes it; the copy into the strip's record
    // belongs to the closing.
    ASSERT_EQ(toggleItemPalette(), 0);
    EXPECT_EQ(itemPaletteDialog, nullptr);
    WindowLocation strip{};
    ASSERT_EQ(readPreferencesResource(prefs, kWindowLocationType, kTabStripDialogId, &strip, sizeof strip),
              int32_t{sizeof strip});
    EXPECT_EQ(strip.left, last.x);
    EXPECT_EQ(strip.top, last.y);
    EXPECT_EQ(strip.state, -2);
    WindowLocation palette{};
    ASSERT_EQ(readPreferencesResource(prefs, kWindowLocationType, kItemPaletteDialogId, &palette, sizeof palette),
              int32_t{sizeof palette});
    EXPECT_EQ(palette.state, 0x1234);
    EXPECT_EQ(palette.left, last.x);
    EXPECT_EQ(palette.top, last.y);
}

TEST_F(ItemPaletteTest, ASwitchOfDocumentGivesChangeBits) {
    // Gives the two documents different measurement settings; without it the switches below would
    // show neither 8 nor 16.
    record(b_).typeSettings.flags2[0] |= 0x02;
    // The state carries the document and setting of the call before, and each call both compares
    // with it and updates it, so the order of these checks matters.
    PaletteDocumentState state;
    EXPECT_EQ(paletteDocumentChangeBits(state, a_), 3 | 16 | 4 * (static_cast<uint8_t>(record(a_).fileKind) != 1));
    EXPECT_EQ(paletteDocumentChangeBits(state, a_), 0) << "the same document";
    // 11 is 1 + 2 + 8 and 19 is 1 + 2 + 16: 8 comes with a switch to the document that has the
    // setting's bit, 16 with one to the document without it. The 4 depends on the file kind and is
    // masked out.
    EXPECT_EQ(paletteDocumentChangeBits(state, b_) & ~4, 11) << "to the other measurement setting";
    EXPECT_EQ(paletteDocumentChangeBits(state, a_) & ~4, 19);
    // Cleared while the other document is the current one, so the next switch finds the same
    // setting on both sides and leaves 3, without 8 or 16.
    record(b_).typeSettings.flags2[0] = 0;
    EXPECT_EQ(paletteDocumentChangeBits(state, b_) & ~4, 3) << "two documents of one setting";
    EXPECT_EQ(paletteDocumentChangeBits(state, -1), 1) << "no document";
}

// The hide timer's event: the strip's own timer is stopped (its second word cleared) and
// forgotten, whether or not the strip is still out for the mouse; another timer is left.
TEST(PaletteTabStripTimer, TheHideTimerIsForgottenOnceItFired) {
    struct Case {
        bool autoShown;
        // Timer numbers are unsigned 16-bit. 0xFFFE has to match as 65534; with one side read as
        // signed it would be -2 and the strip's own timer would pass for another.
        uint16_t timer, fired;
        int32_t word, handled;
        uint16_t after;
    } cases[] = {
        {true, 7, 7, 0, 1, kNoDialogTimer},
        {false, 7, 7, 0, 1, kNoDialogTimer},  // the mouse took it in meanwhile
        {true, 7, 8, 1, 0, 7},                // another dialog timer
        {false, 0xFFFE, 0xFFFE, 0, 1, kNoDialogTimer},
    };
    for (const Case& c : cases) {
        PaletteTabStrip strip;
        strip.autoShown = c.autoShown;
        strip.stripFixed = true;  // no window work: only the timer's bookkeeping
        strip.hideTimer = c.timer;
        // The event hands over a pointer to these words: the timer's number, then a 1 that the
        // strip clears to stop the timer. For another dialog's timer the 1 must stay, and the
        // event is answered 0 as not handled.
        int32_t words[2] = {c.fired, 1};
        DialogEvent e;
        e.code = kDlgEventTimer;
        e.detail = c.fired;
        e.value = reinterpret_cast<intptr_t>(words);
        EXPECT_EQ(strip.handleEvent(e), c.handled) << c.fired;
        EXPECT_EQ(words[1], c.word) << c.fired;
        EXPECT_EQ(strip.hideTimer, c.after) << c.autoShown << " " << c.fired;
    }
}

}  // namespace
