// Missing-font replacement: the fonts a document's text uses that the system lacks are
// found and replaced, by the font-mapping rules, by an add-on module that takes the
// decision over, or by the user (alert 529, and the interface's dialog 131), and the
// document's format records, style sheets and story runs are rewritten. Window thread.
//
// FontUseContext is what one document (or the preferences' default styles) gives this
// code for one operation: the fonts of its format records in use, its style sheets, its
// stories' runs and its font lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_mapping_rules.h"
#include "toolbox/memory.h"

struct FormatFont {
    int16_t font = -1;
    int16_t style = 0;
};
struct StyleSheetFont {
    int16_t font = -1;
    int16_t style = 0;
    int16_t characterStyle = -2;  // of a paragraph style: -2 when it has attributes of its own
};
struct StoryFontRun {
    int32_t start = 0, end = 0;
    int16_t font = -1, style = 0;
};
struct StoryFonts {
    std::vector<StoryFontRun> runs;
    int16_t typingFont = -1, typingStyle = 0;
};

struct FontUseContext {
    std::string documentName;
    std::vector<FormatFont> formats;
    std::vector<StyleSheetFont> paragraphStyles, characterStyles;
    std::vector<StoryFonts> stories;
    Handle fontList = nullptr;       // name list of the fonts the document names (owned)
    Handle fontStyleList = nullptr;  // member table of the same (owned)
    uint8_t version = 'D';
    bool hasDocument = true;
    int32_t changeBroadcasts = 0;    // listener events sent
    ~FontUseContext();
};

// One missing font's replacement: a font for every style (replacement -1), or one font.
#pragma pack(push, 1)
struct FontReplacement {
    int16_t missing;
    int16_t replacement;  // -1: by style
    struct {
        int16_t font;
        int16_t addStyle;
    } styles[4];
};
#pragma pack(pop)
static_assert(sizeof(FontReplacement) == 20);

// Preference bits of missing fonts.
constexpr uint8_t kMissingUseDefault = 0x01;
constexpr uint8_t kMissingAutomatic = 0x02;
constexpr uint8_t kMissingDialogWhenUncovered = 0x04;
struct MissingFontSettings {
    uint8_t preferences = 0;
    int16_t defaultReplacement = 0;   // 0: the font service's default font
    int16_t preferencesFile = -1;     // where the rules live (-1: none)
};
void setMissingFontSettings(const MissingFontSettings& settings);
const MissingFontSettings& missingFontSettings();
int16_t defaultReplacementFont();

constexpr int32_t kMissingFontsCancelled = 0x7FFF;
constexpr int32_t kMissingFontsNoDocument = 32766;
constexpr int16_t kMissingFontsAlert = 529;
constexpr int16_t kMissingFontsDialog = 131;
constexpr int16_t kReplacementChooserDialog = 155;
extern int32_t missingFontResult;

// An add-on module's own handler: it gets the missing fonts (or the used ones) and the
// context, and decides alone.
using MissingFontHandler = std::function<void(const std::vector<int16_t>& fonts, FontUseContext& context)>;
void setMissingFontHandler(MissingFontHandler handler);

// The dialog that lets the user choose the replacements (dialog 131), installed by the
// interface; null: none, and the fonts are replaced as it would propose them.
using MissingFontsDialogRunner = void (*)(FontUseContext& context, const std::vector<int16_t>& missing,
                                          FontMappingRuleList& rules);
// Answers the runner installed before.
MissingFontsDialogRunner setMissingFontsDialog(MissingFontsDialogRunner runner);

// The installed font of a name, found by the font service or among the families (0:
// none), and the name of an installed font.
int16_t installedFontMatching(const std::string& name);
std::string installedFontName(int16_t font);
// A replacement of the missing font by one font for every style.
FontReplacement fontToFont(int16_t missing, int16_t replacement);

std::vector<int16_t> usedFontNumbers(const FontUseContext& context);
bool fontIsUsedInFormats(const FontUseContext& context, int16_t font);
// The entries of the document's font list that are missing and used by a format record.
std::vector<int16_t> documentMissingFonts(const FontUseContext& context);
// The name a document's font list gives a font (its first name, else its second).
std::string documentFontName(const FontUseContext& context, int16_t font);

bool mappingRuleFor(const FontMappingRuleList& rules, const std::string& name, std::string* replacement);
bool allMissingFontsHaveRules(const FontUseContext& context, const std::vector<int16_t>& missing,
                              const FontMappingRuleList& rules);

// The font and style a replacement gives (font, style).
std::pair<int16_t, int16_t> replacedFontAndStyle(const FontReplacement& r, int16_t style);
void applyFontReplacements(FontUseContext& context, const std::vector<FontReplacement>& replacements, bool byStory);
// (document font, installed font) pairs; -1 as the installed font leaves it.
void applyFontNumberMap(FontUseContext& context, const std::vector<std::pair<int16_t, int16_t>>& map);

// Replacement by rules: a rule's installed replacement, else (with useDefault or the
// preference) the default replacement font; a font left without either stays missing.
void replaceByRules(bool useDefault, const std::vector<int16_t>& missing, FontUseContext& context,
                    const FontMappingRuleList& rules);

// Asks how the missing fonts are replaced and replaces them; answers 0, or
// kMissingFontsCancelled when the user cancelled.
int32_t askMissingFonts(const std::vector<int16_t>& missing, FontUseContext& context);
// The whole check of a context: the fonts it uses merged with the installed ones, those
// missing handed to askMissingFonts.
int32_t resolveContextFonts(FontUseContext& context);
