// The fixture of the style dialog tests: an edit state whose sessions hold the styles a
// test adds, the dialog script and the alert log emptied before and after, and the
// program's resource file open for the strings the dialogs show.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "resources/ui/dialog_frames.h"
#include "resources/style_edit_state.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/dialog_manager.h"

// Holds the edit state that the tests hand to the dialogs. A derived fixture calls this SetUp
// before its own steps and this TearDown after them.
class StyleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script, the logs and the preference values are reached through free functions and
        // belong to no test object, so they would outlast a test. Emptying them on both sides
        // keeps one test's answers and alerts out of the next.
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
        PrefsClearValues();
    }
    void TearDown() override {
        DialogScriptClear();
        DialogLogClear();
        AlertLogClear();
        PrefsClearValues();
    }

    // Builds a style on the stack, enters it in the character session and returns the record held
    // by the session, so that a test can go on changing the style the dialogs will see.
    CharacterStyleRecord& addCharacterStyle(const char* name, int32_t id, int32_t basedOn, int32_t fontSize,
                                            int16_t key = 0, int16_t modifiers = 0) {
        CharacterStyleResource style;
        setRecordName(style.record.header.name, name);
        style.record.header.basedOnId = basedOn;
        style.record.header.keyEquivalentChar = key;
        style.record.header.keyEquivalentModifiers = modifiers;
        style.record.header.styleFlags = kStyleFlagCharacterStyle;
        style.record.character.fontSize = fontSize;
        style.id = id;
        CharacterStyleEditSession& session = state.sessions.characterSession;
        // The test picks the id itself instead of drawing one from the pool, so the pool is told
        // that it is taken.
        session.pool.reserve(static_cast<uint32_t>(id));
        session.addEntry(session.makeEntry(style));
        // The new entry is the last one, hence count() - 1.
        return static_cast<CharacterStyleResource*>(session.resourceAt(session.count() - 1))->record;
    }
    // Works like addCharacterStyle, on the paragraph session. The leading goes into the first of
    // the measures, and without a characterStyle argument the paragraph style carries its own
    // character attributes.
    ParagraphStyleRecord& addParagraphStyle(const char* name, int32_t id, int32_t basedOn, int32_t leading,
                                            int32_t characterStyle = kOwnCharacterAttributes) {
        ParagraphStyleResource style;
        setRecordName(style.record.header.name, name);
        style.record.header.basedOnId = basedOn;
        style.record.measures118[0] = leading;
        style.record.characterStyleId = characterStyle;
        style.id = id;
        ParagraphStyleEditSession& session = state.sessions.paragraphSession;
        session.pool.reserve(static_cast<uint32_t>(id));
        session.addEntry(session.makeEntry(style));
        return static_cast<ParagraphStyleResource*>(session.resourceAt(session.count() - 1))->record;
    }
    // The index found goes straight into resourceAt, so the name must be that of a style in the
    // session.
    const CharacterStyleRecord& characterStyle(const char* name) const {
        const CharacterStyleEditSession& session = state.sessions.characterSession;
        return static_cast<const CharacterStyleResource*>(session.resourceAt(session.indexOfName(name)))->record;
    }
    const ParagraphStyleRecord& paragraphStyle(const char* name) const {
        const ParagraphStyleEditSession& session = state.sessions.paragraphSession;
        return static_cast<const ParagraphStyleResource*>(session.resourceAt(session.indexOfName(name)))->record;
    }
    // The scripted answer of a modal dialog: the actions, then OK (1) or Cancel (2).
    static void answer(int16_t dialogId, std::function<void()> actions, int16_t endItem = 1) {
        DialogScriptPush({dialogId, std::move(actions), endItem});
    }
    // The field messages shown, as (message, item).
    static std::vector<std::pair<int32_t, int32_t>> fieldMessages() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const AlertRecord& r : AlertLog())
            if (r.kind == AlertKind::fieldAlert) out.emplace_back(r.message, r.help);
        return out;
    }

    StyleSheetEditState state;

private:
    // A member of the base fixture, so the file is open before SetUp runs and stays open until
    // after TearDown.
    ProgramResources resources_;
};
