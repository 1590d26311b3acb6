// Font changes and document fonts: the refresh that re-checks every open document after
// the installed fonts changed, the activation of a document's fonts by name (matched
// among the installed fonts, never opened as a file), the font numbers the program keeps
// at hand, and the question to add-on modules for a font (hook 13). Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/missing_fonts.h"

class DocumentRecord;
struct FontTableSet;

constexpr int16_t kHookAskFont = 13;
constexpr int16_t kHookFontsRefreshed = 212;
constexpr uint8_t kDocumentFontCheck = 0x40;     // option byte: check the fonts
constexpr uint8_t kDocumentFontsChanged = 0x10;  // option byte: the fonts changed
constexpr uint8_t kDocumentFlagFontsMissing = 0x08;

// An open document as the font code sees it.
struct OpenFontDocument {
    FontUseContext* fonts = nullptr;
    uint8_t options = kDocumentFontCheck;
    uint8_t flags = 0;
    bool changedOrOpening = true;
    int32_t recompositions = 0;
    FontTableSet* fontTables = nullptr;  // the document's own font tables, when it keeps them
    DocumentRecord* document = nullptr;  // the open document whose text is recomposed
};
// Recomposes every story of a document after the installed fonts changed (the fonts its
// runs name may now measure otherwise). The text code installs it; with none installed,
// nothing is recomposed.
using FontChangeRecomposer = void (*)(DocumentRecord* document);
void setFontChangeRecomposer(FontChangeRecomposer recomposer);
void registerOpenFontDocument(OpenFontDocument* document);
void unregisterOpenFontDocument(OpenFontDocument* document);

bool fontExists(int32_t font);
// After a change of the installed fonts: rebuilds the font list (which ends in the
// documents' refresh) or, without a font list, refreshes the documents.
void refreshAfterFontChange(int32_t flag);
// Re-checks the open documents with the font check against the installed fonts, and
// brings the family table and the application's kerning tables up to date.
void refreshDocumentsAfterFontChange(int32_t flag);
// The interface refresh asked for when a document's fonts changed the installed ones.
constexpr int32_t kUiRefreshFonts = 29;

// The font numbers kept at hand: the built-in names (-2 when not installed, the first
// -1), and the font named by 'STRJ' 503 (0 when not installed).
constexpr int kProgramFontNames = 13;
void lookupProgramFontNumbers();
const std::array<int16_t, kProgramFontNames>& programFontNumbers();
int16_t resourceFontNumber();

// True when an installed font carries the name and one of its four faces the face name
// (an empty face name takes any).
bool activateFontByName(const std::string& name, const std::string& faceName);
// The installed font of a text: its family name, or the second name between '{' and ','.
int16_t fontNumberOfText(const std::string& text);
// Activates every font of a name list (mode 1: a name list of the family table's form;
// otherwise an i16 count and NUL-terminated names); refreshes when the fonts changed.
void resolveDocumentFonts(Handle fontList, int32_t mode);

// Hook 13: answers the modules' result (0 without handlers); *zero is always 0.
int32_t askModulesForFont(int16_t font, int32_t value, uint16_t style, int32_t* answer, int16_t* inOut,
                          int32_t reserved, int32_t* zero);

// Add-on entries kept for modules that call them; they have no work here.
void fontEntryWithoutWork();
bool fontEntryAnsweringFalse();
int32_t fontEntryAnswering1040();
