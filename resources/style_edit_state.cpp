/*
 * Holds the logic behind editing style sheets: it prepares a working record for a new, edited or
 * duplicated style, checks names and keys, follows based-on links and stores the result in an edit
 * session. A character and a paragraph session stand side by side, and an isCharacter argument or
 * a flag in the record's header selects between them. The prepare functions copy a style into the
 * edit state, changeBasedOn alters such a record, and storeEditedParagraphStyle writes a paragraph
 * record back. Paragraph records refer to a separate tab handle, so copying one is followed by
 * duplicating its tabs wherever the copy is to own them.
 */
#include "resources/style_edit_state.h"

#include <cstring>

#include "resources/default_lists.h"
#include "resources/style_text_services.h"

// Starts at 0, which updateStyleEditUndoKind reads as not yet set; -1 stands for no pending
// changes.
int16_t styleEditUndoKind = 0;

namespace {
constexpr int32_t kNameMaximum = kResourceNameField;  // with its terminator
constexpr int32_t kDefaultNameKind = 2;

// Names are cut before they are compared or stored, so that a check is made on the name as it will
// be kept.
std::string cutName(const std::string& name) { return name.substr(0, std::min<size_t>(name.size(), kResourceNameMaximum)); }

// The object must be an IndirectRecordResource, since the cast is not checked. The header is
// handed out as const, so callers can read but not change a session's style through it.
const StyleSheetHeader& headerOf(const ResourceObject& style) {
    return const_cast<IndirectRecordResource&>(static_cast<const IndirectRecordResource&>(style)).styleHeader();
}

// The lowest default name "Style n" that no style of the session has.
std::string firstFreeDefaultName(const ResourceEditSession& session) {
    // Gaps are filled: with numbers 1 and 3 in use the result has number 2. The loop ends because
    // a session holds a finite number of names.
    for (int32_t n = 1;; ++n) {
        std::string name = makeDefaultName(kDefaultNameKind, n, kNameMaximum);
        if (session.indexOfName(name) < 0) return name;
    }
}

// The base of a duplicated style's name numbered on until the session has no style of it.
std::string nextNumberedName(const ResourceEditSession& session, const std::string& name) {
    std::string stem;
    int32_t number = 0;
    splitNumberedName(name, kNameMaximum, stem, number);
    for (int32_t n = number + 1;; ++n) {
        // The candidate is cut before the search; otherwise a long name could look free and then,
        // once cut, equal an existing one. Counting starts one above the number split off, so 3 is
        // followed by 4.
        std::string candidate = cutName(makeNumberedName(stem, n, kNameMaximum));
        if (session.indexOfName(candidate) < 0) return candidate;
    }
}

template <class Record>
void clearKeyEquivalent(Record& record) {
    record.header.keyEquivalentChar = 0;
    record.header.keyEquivalentModifiers = 0;
}
}  // namespace

StyleSheetEditState::StyleSheetEditState() = default;

// The state has its own copy of the tabs, made by prepareParagraphStyle, and frees it here.
StyleSheetEditState::~StyleSheetEditState() { releaseParagraphTabs(paragraphRecord); }

// Shortens the caller's name in place. A name that is taken or reserved is still accepted if it
// equals currentName without regard to case, so a style can keep its name or change only its
// capitals: "body" passes while "Body" is being edited.
bool isStyleNameAvailable(const StyleSheetSessions& sessions, bool isCharacter, std::string& name, const char* currentName) {
    name = cutName(name);
    const bool taken = sessions.session(isCharacter).indexOfName(name) >= 0;
    if (!taken && CStrCompareNoCase(name, reservedStyleName()) != 0) return true;
    return currentName && CStrCompareNoCase(name, currentName) == 0;
}

// A negative index means that no stored style is being edited, and then no existing name is
// excused.
bool isStyleNameAvailableAt(const StyleSheetSessions& sessions, bool isCharacter, std::string& name, int32_t index) {
    const ResourceObject* edited = index >= 0 ? styleAt(sessions, isCharacter, index) : nullptr;
    const std::string current = edited ? edited->name() : std::string();
    return isStyleNameAvailable(sessions, isCharacter, name, edited ? current.c_str() : nullptr);
}

ResourceObject* styleAt(const StyleSheetSessions& sessions, bool isCharacter, int32_t index) {
    return sessions.session(isCharacter).resourceAt(index);
}

// Returns 1, with the record untouched, when the style to edit or duplicate isn't found, and 0
// otherwise. An edit keeps the style's index, while new and duplicated styles get a marker index
// in its place.
int32_t prepareCharacterStyle(StyleSheetEditState& state, int32_t action, const std::string& name, uint8_t modeByte) {
    state.mode = modeByte;
    CharacterStyleEditSession& session = state.sessions.characterSession;
    CharacterStyleRecord& record = state.characterRecord;
    if (action == kPrepareEdit || action == kPrepareDuplicate) {
        const int32_t at = session.indexOfName(name);
        state.characterIndex = static_cast<int16_t>(at);
        if (at < 0) return 1;
        record = static_cast<CharacterStyleResource*>(session.resourceAt(at))->record;
        if (action == kPrepareDuplicate) {
            state.sourceIndex = static_cast<int16_t>(at);
            state.characterIndex = kDuplicateStyleIndex;
            record.header.styleFlags = kStyleFlagCharacterStyle;
            // Two styles must not answer to the same key, so the duplicate starts without one.
            clearKeyEquivalent(record);
            setRecordName(record.header.name, nextNumberedName(session, recordName(record.header.name)));
            // For character styles any next style becomes the self marker; the paragraph version
            // below does this only for a style that named itself.
            if (record.header.nextStyleId != 0) record.header.nextStyleId = kSelfStyleId;
        } else {
            record.header.styleFlags = record.header.styleFlags | kStyleFlagCharacterStyle;
        }
        return 0;
    }
    state.characterIndex = kNewStyleIndex;
    record = CharacterStyleRecord{};
    record.header.styleFlags = kStyleFlagCharacterStyle;
    record.header.nextStyleId = kSelfStyleId;
    record.header.basedOnId = 0;
    record.header.byteOrder = kStyleByteOrderII;
    setRecordName(record.header.name, firstFreeDefaultName(session));
    // The typing attributes of a current text box come with the stories; until then a
    // new style starts from the session's first style.
    if (const ResourceObject* first = session.resourceAt(0))
        record.character = static_cast<const CharacterStyleResource*>(first)->record.character;
    return 0;
}

int32_t prepareParagraphStyle(StyleSheetEditState& state, int32_t action, const std::string& name, uint8_t modeByte) {
    state.mode = modeByte;
    // Must come before the record is overwritten, since the record holds the only reference to the
    // state's previous tabs.
    releaseParagraphTabs(state.paragraphRecord);
    ParagraphStyleEditSession& session = state.sessions.paragraphSession;
    ParagraphStyleRecord& record = state.paragraphRecord;
    if (action == kPrepareEdit || action == kPrepareDuplicate) {
        const int32_t at = session.indexOfName(name);
        state.paragraphIndex = static_cast<int16_t>(at);
        if (at < 0) return 1;
        const auto* source = static_cast<ParagraphStyleResource*>(session.resourceAt(at));
        // From here until the tabs are duplicated at the end, the record refers to the session's
        // tab handle and must not release it.
        record = source->record;
        if (action == kPrepareDuplicate) {
            state.sourceIndex = static_cast<int16_t>(at);
            state.paragraphIndex = kDuplicateStyleIndex;
            record.header.styleFlags = 0;
            clearKeyEquivalent(record);
            setRecordName(record.header.name, nextNumberedName(session, recordName(record.header.name)));
            // A style that leads to itself should give a copy that leads to itself and not back to
            // the source. A link to another style is kept.
            if (record.header.nextStyleId == source->id) record.header.nextStyleId = kSelfStyleId;
        } else {
            record.header.styleFlags = record.header.styleFlags & ~kStyleFlagCharacterStyle;
        }
    } else {
        state.paragraphIndex = kNewStyleIndex;
        record = ParagraphStyleRecord{};
        record.header.nextStyleId = kSelfStyleId;
        record.header.byteOrder = kStyleByteOrderII;
        setRecordName(record.header.name, firstFreeDefaultName(session));
        record.characterStyleId = kOwnCharacterAttributes;
        if (const ResourceObject* first = session.resourceAt(0)) {
            const ParagraphStyleRecord& from = static_cast<const ParagraphStyleResource*>(first)->record;
            // Copies bytes 106 to 241 of the record as one block, so this depends on the record's
            // exact layout: moving or resizing a field changes what a new style inherits.
            std::memcpy(reinterpret_cast<uint8_t*>(&record) + 106, reinterpret_cast<const uint8_t*>(&from) + 106, 136);
            record.tabCount = from.tabCount;
            record.tabs = from.tabs;
        }
        if (const ResourceObject* first = state.sessions.characterSession.resourceAt(0))
            record.character = static_cast<const CharacterStyleResource*>(first)->record.character;
        record.words234[0] = -1;
    }
    // The state owns its tabs.
    duplicateParagraphTabs(record);
    return 0;
}

// A negative index adds a new entry; any other replaces the data of that entry. The work is done
// on a copy, so the caller's record stays as it is.
void storeEditedParagraphStyle(StyleSheetSessions& sessions, const ParagraphStyleRecord& record, int32_t index) {
    ParagraphStyleEditSession& session = sessions.paragraphSession;
    SessionEntryBase* entry = nullptr;
    ParagraphStyleRecord copy = record;
    if (index < 0) {
        session.addEntry(session.makeEntryFromRaw(&record, nullptr));
        entry = session.entryAt(session.count() - 1);
        // The new style's id exists only once the entry has been made, so the self marker is
        // resolved now and the data is written a second time through setData below.
        if (entry && copy.header.nextStyleId == kSelfStyleId) copy.header.nextStyleId = entry->resource().id;
    } else {
        entry = session.entryAt(index);
        if (entry && !isResourceReference(entry->resource().id)) entry->resource().id = 0;
    }
    if (entry) entry->setData(&copy);
}

// Follows the parents of fromId and tells whether targetId is among them. If C is based on B and B
// on A, asking from C for A reads B in the first step and A in the second, and answers true. A
// style is not counted as its own ancestor, so callers check that case themselves.
bool basedOnChainReaches(const StyleSheetSessions& sessions, bool isCharacter, int32_t fromId, int32_t targetId) {
    const ResourceEditSession& session = sessions.session(isCharacter);
    const int32_t n = session.count();
    int32_t steps = 0, id = fromId, b = 0;
    for (;;) {
        ++steps;
        const int32_t at = session.indexOfId(id);
        if (at < 0) return false;
        b = headerOf(*session.resourceAt(at)).basedOnId;
        if (b == kSelfStyleId || b == kOwnCharacterAttributes) return false;
        // The step limit ends the walk on a circular chain. Such a chain then counts as reaching
        // the target, so its styles are not offered as parents.
        if (b == 0 || b == kReservedReferenceId || b == targetId || steps >= n) break;
        id = b;
    }
    return b != kOwnCharacterAttributes && b != 0 && b != kReservedReferenceId;
}

// Takes out the edited style and all styles that descend from it, because choosing one as parent
// would close a circle. With C based on B and B on A, editing A removes all three. Rows that name
// no style of the session stay.
void removeInvalidBasedOnChoices(const StyleSheetSessions& sessions, bool isCharacter, int32_t editedId,
                                 std::vector<std::string>& popupRows) {
    const ResourceEditSession& session = sessions.session(isCharacter);
    for (int32_t i = 0; i < session.count(); ++i) {
        const ResourceObject* style = session.resourceAt(i);
        if (style->id != editedId && !basedOnChainReaches(sessions, isCharacter, style->id, editedId)) continue;
        const std::string name = style->name();
        for (auto row = popupRows.begin(); row != popupRows.end(); ++row)
            if (*row == name) {
                popupRows.erase(row);
                break;
            }
    }
}

// Looks for uses in three places: the session's own reference mark, the parent and next links of
// other styles, and, for a character style, the paragraph styles that name it. A style's link to
// itself doesn't count as a use.
bool isStyleReferenced(const StyleSheetSessions& sessions, bool isCharacter, int32_t id) {
    const ResourceEditSession& session = sessions.session(isCharacter);
    const int32_t at = session.indexOfId(id);
    if (at >= 0 && session.isEntryReferenced(*session.entryAt(at))) return true;
    for (int32_t i = 0; i < session.count(); ++i) {
        const ResourceObject* style = session.resourceAt(i);
        if (style->id == id) continue;
        const StyleSheetHeader& h = headerOf(*style);
        if (h.basedOnId == id || h.nextStyleId == id) return true;
    }
    if (!isCharacter) return false;
    const ResourceEditSession& paragraphs = sessions.paragraphSession;
    for (int32_t i = 0; i < paragraphs.count(); ++i)
        if (static_cast<const ParagraphStyleResource*>(paragraphs.resourceAt(i))->record.characterStyleId == id) return true;
    return false;
}

// Counts direct children only, in the order of the session's entries. If B and C are based on A
// and D on B, then A has 2, B has 1 and the others 0.
std::vector<int16_t> basedOnCounts(const StyleSheetSessions& sessions, bool isCharacter) {
    const ResourceEditSession& session = sessions.session(isCharacter);
    std::vector<int16_t> counts(static_cast<size_t>(session.count()), 0);
    for (int32_t i = 0; i < session.count(); ++i) {
        const int32_t parent = headerOf(*session.resourceAt(i)).basedOnId;
        if (!isResourceReference(parent)) continue;
        const int32_t at = session.indexOfId(parent);
        if (at >= 0) ++counts[static_cast<size_t>(at)];
    }
    return counts;
}

// Both the key and its modifiers must match. A style whose key was cleared holds 0 for both, so a
// search for 0 and 0 finds such styles; ask only for a real key.
bool keyEquivalentInUse(const ResourceEditSession& session, int16_t keyChar, int16_t keyModifiers) {
    for (int32_t i = 0; i < session.count(); ++i) {
        const StyleSheetHeader& h = headerOf(*session.resourceAt(i));
        if (h.keyEquivalentChar == keyChar && h.keyEquivalentModifiers == keyModifiers) return true;
    }
    return false;
}

// The two kinds share one set of keys, so a key is checked against both sessions.
bool keyEquivalentInUse(const StyleSheetSessions& sessions, int16_t keyChar, int16_t keyModifiers) {
    return keyEquivalentInUse(sessions.paragraphSession, keyChar, keyModifiers) ||
           keyEquivalentInUse(sessions.characterSession, keyChar, keyModifiers);
}

// Compares exactly, including case, unlike the check for style names. exceptIndex leaves out the
// style being renamed, and outIndex is written only when the name is taken.
bool isDashNameFree(const DashStyleList& list, const std::string& name, int32_t exceptIndex, int32_t* outIndex) {
    const std::string wanted = name.substr(0, std::min<size_t>(name.size(), 255));
    for (int32_t i = 0; i < list.count(); ++i) {
        if (i == exceptIndex || list.resourceAtIndex(i)->name() != wanted) continue;
        if (outIndex) *outIndex = i;
        return false;
    }
    return true;
}

namespace {
bool sessionHasChanges(const ResourceEditSession& session) {
    return session.hasAddedEntry() || session.hasChangedEntry() || !session.deletedEntries.empty();
}
}  // namespace

bool hasPendingStyleChanges(const StyleSheetEditState& state) {
    return sessionHasChanges(state.sessions.characterSession) || sessionHasChanges(state.sessions.paragraphSession);
}

void updateStyleEditUndoKind(const StyleSheetEditState& state) {
    if (!hasPendingStyleChanges(state)) {
        styleEditUndoKind = -1;
        return;
    }
    // A changed entry sets the kind whatever it was before; an added or deleted entry alone sets
    // it only while it is still 0.
    if (styleEditUndoKind == 0 || state.sessions.characterSession.hasChangedEntry() ||
        state.sessions.paragraphSession.hasChangedEntry())
        styleEditUndoKind = kStyleEditUndoKind;
}

// The record may be of either kind, so its header is read first and the flag in it decides the
// cast; a wrong flag would treat the memory as the other type. An empty or unknown name means no
// parent: the link is cleared and the attributes stay.
void changeBasedOn(const StyleSheetSessions& sessions, const std::string& basedOnName, void* record) {
    StyleSheetHeader header;
    std::memcpy(&header, record, sizeof header);
    const bool isCharacter = (header.styleFlags & kStyleFlagCharacterStyle) != 0;
    const ResourceEditSession& session = sessions.session(isCharacter);
    int32_t parentId = 0;
    const ResourceObject* parent = nullptr;
    if (!basedOnName.empty()) {
        const int32_t at = session.indexOfName(basedOnName);
        if (at >= 0) {
            parent = session.resourceAt(at);
            parentId = parent->id;
        }
    }
    const int32_t oldId = header.basedOnId;
    if (parentId == oldId) return;
    const int32_t oldAt = session.indexOfId(oldId);
    const ResourceObject* oldParent = isResourceReference(oldId) && oldAt >= 0 ? session.resourceAt(oldAt) : nullptr;
    if (isCharacter) {
        auto& style = *static_cast<CharacterStyleRecord*>(record);
        if (parent) {
            const auto& to = static_cast<const CharacterStyleResource*>(parent)->record;
            // Without an earlier parent the style takes over the new parent's attributes entirely.
            // With one, old and new parent are both needed to rebase the style. If the old parent
            // is no longer in the session, only the link changes.
            if (oldId == 0) {
                style.character = to.character;
            } else if (oldParent) {
                StyleCharacterAttributes own = style.character;
                rebaseCharacterAttributes(static_cast<const CharacterStyleResource*>(oldParent)->record.character,
                                          to.character, own);
                style.character = own;
            }
        }
        style.header.basedOnId = parentId;
        return;
    }
    auto& style = *static_cast<ParagraphStyleRecord*>(record);
    if (parent) {
        const auto& to = static_cast<const ParagraphStyleResource*>(parent)->record;
        if (oldId == 0) {
            std::memcpy(reinterpret_cast<uint8_t*>(&style) + 106, reinterpret_cast<const uint8_t*>(&to) + 106, 136);
            releaseParagraphTabs(style);
            style.tabs = to.tabs;
            duplicateParagraphTabs(style);
            const Handle tabs = Handle::fromRef(style.tabs);
            // The count is derived from the handle, so the two agree: a handle with the bytes of
            // three TabStops gives 3, and no handle gives 0.
            style.tabCount = tabs ? static_cast<uint16_t>(HandleSize(tabs) / static_cast<int32_t>(sizeof(TabStop))) : 0;
            style.characterStyleId = to.characterStyleId;
            if (to.characterStyleId == kOwnCharacterAttributes) style.character = to.character;
        } else if (oldParent) {
            rebaseParagraphAttributes(static_cast<const ParagraphStyleResource*>(oldParent)->record, to, style);
            const Handle tabs = Handle::fromRef(style.tabs);
            style.tabCount = tabs ? static_cast<uint16_t>(HandleSize(tabs) / static_cast<int32_t>(sizeof(TabStop))) : 0;
            style.character = to.character;
            style.characterStyleId = to.characterStyleId;
        }
    }
    style.header.basedOnId = parentId;
}

void resetStyleSheetsToDefaults(StyleSheetSessions& sessions) {
    loadDefaultCharacterStyles(sessions.characterSession);
    loadDefaultParagraphStyles(sessions.paragraphSession);
}

// Clears the mark bits alone; other flags, such as the one that tells character styles apart, are
// kept.
void clearStyleUsageMarks(IndirectRecordResource& style) {
    StyleSheetHeader& header = style.styleHeader();
    header.styleFlags = header.styleFlags & ~kStyleUsageMarks;
}
