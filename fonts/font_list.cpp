/*
 * Answers questions about fonts and keeps the font list current, through one process-wide state
 * that the functions here share. startFontList must have made the list before a rebuild or an
 * add-on enumeration does anything. A change of the system's fonts enters through
 * requestFontListRebuild, waits for readiness or for the idle hook, and ends in rebuildFontList,
 * which rescans the service and then tells documents, the listener and add-on modules. Queries for
 * a font's kind or name borrow a font object from the service and release it before they return.
 */
#include "fonts/font_list.h"

#include <cstring>
#include <memory>

#include "fonts/font_changes.h"
#include "fonts/font_families.h"
#include "fonts/font_service.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"

namespace {

struct FontListState {
    std::unique_ptr<FontList> list;
    uint16_t rebuildHandle = 0;  // the pending one-time hook handler, 0 when none
    // Until markFontListReady sets this, a rebuild request is only noted in rebuildPending and no
    // hook handler is registered.
    uint8_t ready = 0;
    uint8_t rebuildPending = 0;
    // Where the next search for a free number starts; it moves downwards and goes back to -2 at a
    // rebuild.
    int32_t nextMissing = -2;
    // Holds the numbers handed out here together with those noted for documents, so that the
    // search passes over both.
    std::set<int32_t> missingKnown;
    FontChangeListener listener;
    std::string privatePath;
};

FontListState& state() {
    static FontListState s;
    return s;
}

// Unregisters itself first, so it runs once per registration. The handle is zeroed before the
// rebuild as well, so that a request raised by a hook handler or the listener during the rebuild
// can register a new handler.
int32_t rebuildFromHook(void*, void*) {
    FontListState& s = state();
    if (s.rebuildHandle) unregisterHookHandler(kHookIdle, s.rebuildHandle);
    s.rebuildHandle = 0;
    rebuildFontList();
    return 0;
}

}  // namespace

const char* const kUnknownFontText = "Unknown font";

FontList::FontList() { enumeration_ = fontService().beginFontEnumeration(); }
FontList::~FontList() { fontService().endFontEnumeration(enumeration_); }

int32_t FontList::next(int16_t* font) { return fontService().nextFont(&enumeration_, font); }

void FontList::restart() {
    fontService().endFontEnumeration(enumeration_);
    enumeration_ = fontService().beginFontEnumeration();
}

FontList* fontList() { return state().list.get(); }

void startFontList() {
    FontListState& s = state();
    if (s.list) return;
    try {
        fontService();
        s.list = std::make_unique<FontList>();
        initFontService();
        rebuildFamilyTable();
    } catch (const std::exception&) {
        // Start-up goes on without fonts; the list answers none.
    }
}

void destroyFontList() {
    FontListState& s = state();
    if (s.rebuildHandle) unregisterHookHandler(kHookIdle, s.rebuildHandle);
    s.list.reset();
    destroyFamilyTable();
    s.rebuildHandle = 0;
    s.ready = s.rebuildPending = 0;
    s.nextMissing = -2;
    s.missingKnown.clear();
    s.listener = nullptr;
}

void requestFontListRebuild() {
    FontListState& s = state();
    if (!s.list) return;
    // While a handler is registered, further requests add no second one; the coming rebuild serves
    // them too.
    if (!s.ready || s.rebuildHandle) {
        s.rebuildPending = 1;
        return;
    }
    uint16_t handle = 0;
    if (registerCodeHandler(kProgramOwnerCode, kHookIdle, rebuildFromHook, 5, 200, &handle, nullptr) == 0)
        s.rebuildHandle = handle;
    else
        rebuildFontList();  // no hook bus: serve the request now
}

void markFontListReady() {
    FontListState& s = state();
    s.ready = 1;
    if (s.rebuildPending) {
        s.rebuildPending = 0;
        rebuildFontList();
    }
}

bool fontListRebuildPending() { return state().rebuildPending || state().rebuildHandle; }

void setFontChangeListener(FontChangeListener listener) { state().listener = std::move(listener); }

void rebuildFontList() {
    FontListState& s = state();
    if (!s.list) return;
    uint8_t block[16] = {};
    // Handlers are told while the old fonts and family table still stand and before moduleNextFont
    // is shut off.
    callHookHandlers(kHookAllModules, kHookFontListWillRebuild, block, 0, nullptr);
    // Until the flag is lowered again moduleNextFont answers -1, because the enumeration belongs
    // to the fonts being replaced.
    s.list->setRebuilding(true);
    destroyFamilyTable();
    s.nextMissing = -2;
    s.missingKnown.clear();
    fontService().rescan();
    resetFontService();
    // The old enumeration was begun before the rescan, so a new one has to take its place.
    s.list->restart();
    s.list->setRebuilding(false);
    refreshDocumentsAfterFontChange(0);
    if (s.listener) s.listener(0);
    // The handlers of the first hook received this block by pointer and may have written to it, so
    // it is zeroed again.
    std::memset(block, 0, sizeof block);
    callHookHandlers(kHookAllModules, kHookFontListRebuilt, block, 0, nullptr);
}

void noteMissingFontNumber(int32_t font) { state().missingKnown.insert(font); }

// Without a font service the noted numbers alone decide.
bool missingFontNumberKnown(int32_t font) {
    return state().missingKnown.count(font) || (fontServiceExists() && fontService().fontExists(font));
}

// Without a font service the answer is true, whatever the number.
bool fontObjectIsMissing(int32_t font) { return !(fontServiceExists() && fontService().fontExists(font)); }

// With -2 and -3 known, this answers -4, marks it known and stores -5 as the next start. Once the
// range is used up, the clamp answers -32760 repeatedly until a rebuild resets the search.
int32_t nextFreeMissingFontNumber() {
    FontListState& s = state();
    int32_t n = s.nextMissing;
    while (n > kLastMissingFontNumber && missingFontNumberKnown(n)) --n;
    if (n < kLastMissingFontNumber) n = kLastMissingFontNumber;
    s.nextMissing = n - 1;
    s.missingKnown.insert(n);
    return n;
}

FourCharCode technologyCodeOfKind(int16_t kind) {
    switch (kind) {
        case 0: return fourCC("ATM ");
        case 1:
        case 2: return fourCC("true");
        case 3: return fourCC("OTTO");
        case 4: return fourCC("bitm");
        case 5: return fourCC("typ1");
        default: return 0;
    }
}

namespace {

// The kind of (font, style) from its object at 1 pt; -1 when it cannot be had.
int16_t technologyKindOf(int32_t font, int32_t style) {
    if (!fontServiceExists()) return -1;
    FontSpec fontSpec{font, style, 0x10000, 0x10000};
    registry::FontObject* object = fontService().acquireFontObject(fontSpec);
    if (!object) return -1;
    // The kind is copied out while the object is held, since the pointer must not be used after
    // the release.
    int16_t kind = object->technologyKind();
    fontService().releaseFontObject(fontSpec);
    return kind;
}

}  // namespace

FourCharCode fontTechnologyCode(int32_t font, int32_t style) {
    int16_t kind = technologyKindOf(font, style);
    return kind < 0 ? 0 : technologyCodeOfKind(kind);
}

int16_t fontTechnologyText(int32_t font, int32_t style, std::string& text) {
    static const char* const texts[] = {"Adobe Type Manager", "TrueType", "TrueType", "OpenType", "Bitmap"};
    int16_t kind = technologyKindOf(font, style);
    // Kinds 0 to 4 index the array, and 5 is handled apart. A font that cannot be had gives kind
    // -1 and so the text "Other"; callers tell it from an unlisted kind by the returned value.
    text = kind >= 0 && kind <= 4 ? texts[kind] : kind == 5 ? "PostScript Type 1" : "Other";
    return kind;
}

// The buffer is emptied before the first early return, so a failure leaves an empty string in it.
// The failure value is 65535 in a 32-bit result, so a test for a negative answer does not catch
// it.
int32_t fontObjectName(int32_t font, int32_t style, char* buffer, int32_t size) {
    if (buffer && size > 0) buffer[0] = 0;
    if (!fontServiceExists()) return 0xFFFF;
    FontSpec fontSpec{font, style, 0x10000, 0x10000};
    registry::FontObject* object = fontService().acquireFontObject(fontSpec);
    if (!object) return 0xFFFF;
    int32_t kind = object->faceName(buffer, size);
    fontService().releaseFontObject(fontSpec);
    return kind;
}

std::string fontFullName(int32_t font) {
    if (!fontServiceExists()) return kUnknownFontText;
    FontSpec fontSpec{font, 0, 0x10000, 0x10000};
    registry::FontObject* object = fontService().acquireFontObject(fontSpec);
    if (!object) return kUnknownFontText;
    std::string name = object->fullName();
    fontService().releaseFontObject(fontSpec);
    return name;
}

namespace {

// Callers must have a font service and a non-null record. The record is left untouched when the
// service has no name for the font. The font field keeps the low 16 bits and value the whole
// number: 70000 gives 4464 and 70000.
int32_t describe(FontDescription* out, int32_t font) {
    char name[256] = {};
    if (!fontService().fontName(font, name)) return -1;
    out->font = int16_t(font);
    out->value = font;
    std::memcpy(out->name, name, sizeof out->name);
    return 0;
}

}  // namespace

int32_t moduleFontCount() { return fontList() ? fontService().fontCount() : 0; }

int32_t moduleRestartFontEnumeration() {
    if (!fontList()) return -1;
    fontList()->restart();
    return 0;
}

// Advances the list's own cursor, which moduleRestartFontEnumeration and a rebuild send back to
// the start.
int32_t moduleNextFont(FontDescription* out) {
    FontList* list = fontList();
    if (!list || !out || list->rebuilding()) return -1;
    int16_t font = 0;
    if (list->next(&font) != 0) return -1;
    return describe(out, font);
}

int32_t moduleFontDescription(FontDescription* out, int32_t font) {
    if (!out) {
        setLastError(4);
        return -1;
    }
    if (!fontServiceExists() || !fontService().fontExists(font)) return -1;
    return describe(out, font);
}

void setPrivateFontPath(const std::string& path) { state().privatePath = path; }
std::string privateFontPath() { return state().privatePath; }

int32_t installPrivateFont() {
    const std::string& path = state().privatePath;
    // The service reports success as 1; other answers become -43, as does an empty path, for which
    // the service is not called.
    if (path.empty() || fontService().addPrivateFontFile(path) != 1) return -43;
    return 0;
}

int32_t removePrivateFont() {
    const std::string& path = state().privatePath;
    if (path.empty() || fontService().removePrivateFontFile(path) != 1) return -43;
    return 0;
}

bool systemFontsFolder(std::string& out) {
    out.clear();
    if (!fontServiceExists()) return false;
    std::vector<std::string> folders = fontService().fontFolders();
    if (folders.empty()) return false;
    out = folders.front();
    return true;
}
