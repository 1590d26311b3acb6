// The working state of the style-sheet dialogs: the two edit sessions of paragraph and
// character style sheets, the one record being edited, and the checks and conversions
// the dialogs apply to them (new, edited and duplicated styles, names, key equivalents,
// based-on rules, pending changes and the dialog's undo kind). One state per open dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/edit_session.h"

class DashStyleList;

struct StyleSheetSessions {
    CharacterStyleEditSession characterSession;
    ParagraphStyleEditSession paragraphSession;
    ResourceEditSession& session(bool isCharacter) {
        return isCharacter ? static_cast<ResourceEditSession&>(characterSession) : paragraphSession;
    }
    const ResourceEditSession& session(bool isCharacter) const {
        return const_cast<StyleSheetSessions*>(this)->session(isCharacter);
    }
};

// What the prepare operations do with the named style.
constexpr int32_t kPrepareEdit = 4;
constexpr int32_t kPrepareDuplicate = 5;
// Positions of a style that is not yet in its session.
constexpr int16_t kNewStyleIndex = -1;
constexpr int16_t kDuplicateStyleIndex = -2;
// The undo kind of a style-sheet edit.
constexpr int16_t kStyleEditUndoKind = 32;
// The usage marks of a style-sheet record (styleFlags bits 8 to 10).
constexpr uint16_t kStyleUsageMarks = 0x0700;

class StyleSheetEditState {
public:
    StyleSheetEditState();
    ~StyleSheetEditState();
    StyleSheetEditState(const StyleSheetEditState&) = delete;
    StyleSheetEditState& operator=(const StyleSheetEditState&) = delete;

    StyleSheetSessions sessions;
    CharacterStyleRecord characterRecord;
    // Its tab handle is the state's.
    ParagraphStyleRecord paragraphRecord;
    int16_t characterIndex = kNewStyleIndex;
    int16_t paragraphIndex = kNewStyleIndex;
    int16_t sourceIndex = -1;
    uint8_t mode = 0;
};

// The program-wide undo kind of the style-sheet dialog: -1 without pending changes.
extern int16_t styleEditUndoKind;

// The name (cut to 63 characters first, and written back) may name a style of that kind:
// no style of the session has it and it is not the reserved name, or it is the style's
// current name. Comparisons with the reserved and the current name ignore case.
bool isStyleNameAvailable(const StyleSheetSessions& sessions, bool isCharacter, std::string& name,
                          const char* currentName);
// The same with the edited style's position (negative: a style not in the session).
bool isStyleNameAvailableAt(const StyleSheetSessions& sessions, bool isCharacter, std::string& name, int32_t index);
ResourceObject* styleAt(const StyleSheetSessions& sessions, bool isCharacter, int32_t index);

// Prepare the working record: action 4 edits the named style, 5 duplicates it, any other
// makes a new style. 1 when the style to edit or duplicate is not in its session.
int32_t prepareCharacterStyle(StyleSheetEditState& state, int32_t action, const std::string& name, uint8_t modeByte);
int32_t prepareParagraphStyle(StyleSheetEditState& state, int32_t action, const std::string& name, uint8_t modeByte);
// Stores the edited paragraph style into its session: a negative index adds it.
void storeEditedParagraphStyle(StyleSheetSessions& sessions, const ParagraphStyleRecord& record, int32_t index);

// Whether the based-on chain from fromId reaches targetId (or loops).
bool basedOnChainReaches(const StyleSheetSessions& sessions, bool isCharacter, int32_t fromId, int32_t targetId);
// Takes out of the based-on popup's rows the edited style and every style based on it,
// directly or through others.
void removeInvalidBasedOnChoices(const StyleSheetSessions& sessions, bool isCharacter, int32_t editedId,
                                 std::vector<std::string>& popupRows);
// Whether other styles or the session's own usage test refer to the style.
bool isStyleReferenced(const StyleSheetSessions& sessions, bool isCharacter, int32_t id);
// Per style of the session, how many styles of the session are based on it.
std::vector<int16_t> basedOnCounts(const StyleSheetSessions& sessions, bool isCharacter);
bool keyEquivalentInUse(const StyleSheetSessions& sessions, int16_t keyChar, int16_t keyModifiers);
bool keyEquivalentInUse(const ResourceEditSession& session, int16_t keyChar, int16_t keyModifiers);
// False, with its position, when a dash at another position than exceptIndex has the name.
bool isDashNameFree(const DashStyleList& list, const std::string& name, int32_t exceptIndex, int32_t* outIndex);

bool hasPendingStyleChanges(const StyleSheetEditState& state);
void updateStyleEditUndoKind(const StyleSheetEditState& state);

// Gives a working record (either kind, told apart by the character-style marker) the style
// of that name as its parent; an empty name means none.
void changeBasedOn(const StyleSheetSessions& sessions, const std::string& basedOnName, void* record);

// The default style sheets ("STYT" 1, "STYP" 1 with tab stops) into both sessions.
void resetStyleSheetsToDefaults(StyleSheetSessions& sessions);

// Clears the usage marks of a style-sheet record; every other bit stays.
void clearStyleUsageMarks(IndirectRecordResource& style);
