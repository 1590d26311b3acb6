// A story of the test's own for the text commands: what each applies and over which range.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "fonts/text_commands.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "toolbox/interface_requests.h"
#include "undo/undo_stack.h"

namespace {

// Converts to 16.16 fixed point, dropping any finer fraction: pt(1.5) is 98304.
constexpr Fixed pt(double v) { return Fixed(v * 65536.0); }

struct Applied {
    int16_t kind;
    int32_t value, from, to;
    friend bool operator==(const Applied&, const Applied&) = default;
};

// Stands in for a real story by logging each change instead of making it. Tests set the public
// fields first, run a command, then compare applied with the kinds, values and ranges they expect.
class TestStory : public CommandStory {
public:
    int32_t length = 10, start = 0, end = 0, boundary = -1;
    std::map<int16_t, int32_t> values;           // in force over the selection
    std::map<int32_t, int32_t> characterKerning;  // kind 8 of each character
    std::vector<CommandRun> runs;
    Fixed typing = 0;
    bool canRecord = true, lastBoxAtEnd = false;
    std::vector<Applied> applied;
    int hidden = 0, recomposed = 0;

    int32_t textLength() const override { return length; }
    int32_t selectionStart() const override { return start; }
    int32_t selectionEnd() const override { return end; }
    void setSelection(int32_t from, int32_t to) override { start = from, end = to; }
    int32_t wordBoundaryBefore(int32_t) const override { return boundary; }
    int32_t currentValue(int16_t kind) const override {
        auto it = values.find(kind);
        return it == values.end() ? 0 : it->second;
    }
    int32_t characterValue(int32_t at, int16_t) const override {
        auto it = characterKerning.find(at);
        return it == characterKerning.end() ? 0 : it->second;
    }
    // The logged range is the selection at the moment of the call, so a command that moves the
    // selection before applying shows up with the moved range.
    int32_t applyAttribute(int16_t kind, int32_t value) override {
        EXPECT_GT(hidden, 0) << "the selection is hidden while the text changes";
        applied.push_back({kind, value, start, end});
        return 0;
    }
    std::vector<CommandRun> selectionRuns() const override { return runs; }
    int32_t applyToRun(size_t run, int16_t kind, int32_t value) override {
        // The end is exclusive: a run starting at 3 with length 4 is logged as 3 to 7. The index
        // must lie within runs, since nothing checks it here.
        applied.push_back({kind, value, runs[run].start, runs[run].start + runs[run].length});
        return 0;
    }
    Fixed typingShift() const override { return typing; }
    void setTypingShift(Fixed shift) override { typing = shift; }
    bool canRecordTextUndo(int16_t) const override { return canRecord; }
    bool lastBoxEndsAtTextEnd() const override { return lastBoxAtEnd; }
    // Counts hides minus shows, so nested calls add up and a command that restores the selection
    // leaves the count where it was.
    void showSelection(bool shown) override { hidden += shown ? -1 : 1; }
    void recompose() override { ++recomposed; }
};

class TextCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callbacks capture this fixture and the current item points to box_, so TearDown must
        // clear both before the members are destroyed. Items other than box_ get a null story.
        TextCommandSettings s;
        s.markDocumentChanged = [this] { ++changed_; };
        s.storyOfTextBox = [this](ItemObject* item) { return item == &box_ ? &story_ : nullptr; };
        setTextCommandSettings(std::move(s));
        storeCurrentItem(&box_);
        InterfaceRequestLogClear();
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        setTextCommandSettings({});
        InterfaceRequestLogClear();
        clearUndoAndHistory();
        resetUndo();
    }
    // Searches all requests logged since the last clear, so a test that runs several commands
    // learns only that at least one asked for the menus.
    static bool refreshed() {
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == InterfaceRequestKind::refresh && r.value == kUiRefreshMenus) return true;
        return false;
    }
    // Changes a copy of the settings in force and stores it whole, so the callbacks from SetUp
    // survive unless the change replaces them.
    void settingsWith(std::function<void(TextCommandSettings&)> change) {
        TextCommandSettings s = textCommandSettings();
        change(s);
        setTextCommandSettings(std::move(s));
    }
    ItemObject box_{kItemTextBox};
    TestStory story_;
    int changed_ = 0;
};

}  // namespace
