// The fixture of the item colour tests: the layout of the item undo tests with one item of
// every kind, a text story stand-in whose colour attributes undo, a picture access that
// keeps picture backgrounds, and the palette and hooks put back after each test.
#pragma once

#include <map>

#include "colour/colours_palette_state.h"
#include "colour/item_colour_targets.h"
#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "undo/box_contents.h"
#include "undo/tests/item_undo_fixture.h"

// A story whose attributes are one value per kind over the whole text; applying one is
// recorded as an undo step that puts the previous value back.
class ColourStory : public CommandStory {
public:
    // The text starts with colour 1 and both shades at 0x10000, which is 1.0 in 16.16 fixed point.
    // A kind missing from the map reads as 0.
    std::map<int16_t, int32_t> values{{kTextColourAttribute, 1}, {kTextShadeAttribute, 0x10000},
                                      {kTextSecondShadeAttribute, 0x10000}};
    // A test can turn this off to make the story refuse to record text undo.
    bool recordable = true;
    // Counts calls of applyAttribute only; undo and redo write the values directly and leave it
    // alone.
    int applied = 0;

    // The length and the selection agree: ten characters, all selected, so a command on the
    // selection covers the whole text.
    int32_t textLength() const override { return 10; }
    int32_t selectionStart() const override { return 0; }
    int32_t selectionEnd() const override { return 10; }
    void setSelection(int32_t, int32_t) override {}
    int32_t wordBoundaryBefore(int32_t) const override { return 0; }
    int32_t currentValue(int16_t kind) const override { return valueOf(kind); }
    int32_t characterValue(int32_t, int16_t kind) const override { return valueOf(kind); }
    // Defined below the undo record, because it creates one and the record in turn needs this
    // class complete.
    int32_t applyAttribute(int16_t kind, int32_t value) override;
    std::vector<CommandRun> selectionRuns() const override { return {}; }
    int32_t applyToRun(size_t, int16_t, int32_t) override { return 0; }
    Fixed typingShift() const override { return 0; }
    void setTypingShift(Fixed) override {}
    bool canRecordTextUndo(int16_t) const override { return recordable; }
    bool lastBoxEndsAtTextEnd() const override { return true; }
    void showSelection(bool) override {}
    void recompose() override {}

private:
    // Looks the kind up without adding it, so reading an unknown kind leaves the map as it was.
    int32_t valueOf(int16_t kind) const {
        const auto found = values.find(kind);
        return found == values.end() ? 0 : found->second;
    }
};

// Keeps the value from both sides of a change and writes it straight into the story's map. Going
// through applyAttribute instead would push a new record during an undo. The story is held by
// reference and must outlive any use of the record.
class AttributeUndoRecord : public UndoRecord {
public:
    AttributeUndoRecord(ColourStory& story, int16_t kind, int32_t before, int32_t after)
        : UndoRecord(kUndoTextChange), story_(story), kind_(kind), before_(before), after_(after) {}
    UndoHistory* history() const override { return currentUndoHistory(); }
    bool applyUndo(int16_t) override {
        story_.values[kind_] = before_;
        setDone(false);
        return true;
    }
    bool applyRedo() override {
        story_.values[kind_] = after_;
        setDone(true);
        return true;
    }

private:
    ColourStory& story_;
    int16_t kind_;
    int32_t before_, after_;
};

// The record has to be built before the map changes, since it reads the old value: going from
// colour 1 to 6 stores 1 and 6. Closing the group after the push makes each applied attribute a
// step of its own.
inline int32_t ColourStory::applyAttribute(int16_t kind, int32_t value) {
    UndoRecord* record = new AttributeUndoRecord(*this, kind, valueOf(kind), value);
    pushUndoRecord(record);
    endUndoGroup();
    values[kind] = value;
    ++applied;
    return 0;
}

// Picture backgrounds kept beside the boxes; the contents through the program's access.
class BackgroundKeepingAccess : public PictureColourAccess {
public:
    // Keyed by the address of the box; a box has an entry once a test or a write gave it one.
    std::map<const ItemObject*, PictureColourValues> backgrounds;
    bool read(ItemObject* box, bool background, PictureColourValues* out) override {
        if (!background) return PictureColourAccess::read(box, false, out);
        const auto found = backgrounds.find(box);
        // A box with no entry answers false and leaves the output untouched.
        if (found == backgrounds.end()) return false;
        *out = found->second;
        return true;
    }
    bool write(ItemObject* box, bool background, int32_t attribute, int32_t value) override {
        if (!background) return PictureColourAccess::write(box, false, attribute, value);
        // Creates the entry on the first write, so setting just one attribute is enough for later
        // reads to succeed.
        PictureColourValues& v = backgrounds[box];
        // The colour is narrowed to 16 bits. An attribute that is neither colour nor shade lands
        // in the second shade.
        if (attribute == kColourAttribute) v.colour = int16_t(value);
        else if (attribute == kShadeAttribute) v.shade = value;
        else v.secondShade = value;
        return true;
    }
};

// Spread 0: boxes 10, 11, 12; text box 20; picture box 30; group 40 [41 42]; line 50.
class ItemColourTest : public ItemUndoTest {
protected:
    // The spread must exist before items are put on it, and the hooks are set last, over a
    // finished layout.
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(1);
        for (int32_t id : {10, 11, 12}) put(0, kItemPlain, id);
        put(0, kItemTextBox, 20);
        put(0, kItemPictureBox, 30);
        putGroup(0, 40, {41, 42});
        put(0, kItemPlain, 50)->shapeCode = 1;
        TextCommandSettings settings;
        // Looks box 20 up by its id on every call instead of keeping a pointer. Every other box
        // has no story. The capture of the fixture is why TearDown has to replace these settings.
        settings.storyOfTextBox = [this](ItemObject* box) -> CommandStory* {
            return box == item(20) ? &story : nullptr;
        };
        setTextCommandSettings(settings);
        setPictureColourAccess(&pictures);
        resetColoursPaletteState();
        pendingTool = 0;
    }
    // The access and the settings point into this fixture, so they are taken back while it is
    // still whole, before the base class clears the layout.
    void TearDown() override {
        setPictureColourAccess(nullptr);
        setTextCommandSettings({});
        resetColoursPaletteState();
        storeCurrentItem(nullptr);
        pendingTool = 0;
        ItemUndoTest::TearDown();
    }

    // Sets the frame's first set.
    static void setFrame(ItemObject* item, bool none, int16_t colour, Fixed shade, Fixed secondShade) {
        FrameColourSet set{none, colour, shade, secondShade};
        setFrameColourSet(item->geometry, false, set);
    }
    // The two shades are fixed at different values, 0x6000 (0.375) and 0x7000 (0.4375), so a test
    // can tell them apart. The structure is stored as raw bytes and replaces a blend given
    // earlier.
    static void giveBlend(ItemObject* item, int16_t style, int16_t colour, Fixed angle) {
        ItemBlendData blend;
        blend.style = style;
        blend.colour = colour;
        blend.angle = angle;
        blend.shade = 0x6000;
        blend.secondShade = 0x7000;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&blend);
        item->moduleData[kSlotDataKey].assign(bytes, bytes + sizeof blend);
    }
    static TargetColourValues read(ItemObject* item, int32_t kind, int32_t layer) {
        // The 99s mark fields that the call left unwritten.
        TargetColourValues v{99, 99, 99, 99, 99};
        itemTargetColour(item, kind, layer, &v.colour, &v.shade, &v.secondShade, &v.angle, &v.blendStyle);
        return v;
    }

    // The layout with every item's colour values, which the stored form leaves out.
    std::string colourLayout() {
        std::string out = serialise();
        std::vector<ItemObject*> all;
        for (SpreadRecord* s : spreadList())
            for (ItemObject* at : spreadItemsInOrder(*s)) all.push_back(at);
        for (ItemObject* at : all) {
            out += "|" + std::to_string(at->itemId) + ":";
            for (int k = kColourTargetFrame; k <= kColourTargetPictureBackground; ++k) {
                for (int layer = 0; layer <= 2; ++layer) {
                    // Targets that an item lacks are read as well: their markers, or the 99s, come
                    // out the same each time, so the strings stay comparable.
                    const TargetColourValues v = read(at, k, layer);
                    out += " " + std::to_string(v.colour) + "/" + std::to_string(v.shade) + "/" +
                           std::to_string(v.secondShade) + "/" + std::to_string(v.angle) + "/" +
                           std::to_string(v.blendStyle);
                }
            }
            out += " n" + std::to_string(at->field18Flag);
        }
        return out;
    }
    // Undoes and redoes the newest step three times, comparing the colours each time.
    void expectColourUndoRedo(const std::string& before) {
        const std::string after = colourLayout();
        // Without a visible change, the comparisons below would pass even if undo did nothing.
        ASSERT_NE(before, after) << "the change changed nothing";
        // Repeating the round catches a step that restores the colours once but loses a value on
        // the way.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(colourLayout(), before) << "undo " << i;
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(colourLayout(), after) << "redo " << i;
        }
    }

    ColourStory story;
    BackgroundKeepingAccess pictures;
};
