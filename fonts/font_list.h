// The program's view of the installed fonts: the FontList with its enumeration of the
// font service, its rebuild when the system's fonts change (announced to add-on modules
// on hooks 871 and 872), the numbers given to fonts that documents name and the system
// lacks, the names and technology of a font, and the program's private font. Window
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class FontList {
public:
    FontList();
    virtual ~FontList();
    FontList(const FontList&) = delete;
    FontList& operator=(const FontList&) = delete;

    int32_t enumeration() const { return enumeration_; }
    bool rebuilding() const { return rebuilding_ != 0; }
    // Ends the current enumeration and begins a new one.
    void restart();
    // The next font of the enumeration: 0, or kFontEnumerationDone.
    int32_t next(int16_t* font);
    void setRebuilding(bool on) { rebuilding_ = on; }

private:
    int32_t enumeration_ = 0;
    uint8_t rebuilding_ = 0;
};

// The list made at start-up; null before and after.
FontList* fontList();
// Start-up: builds the font service, the list and its first enumeration, and the family
// table. Destroying ends them (at exit, and between tests).
void startFontList();
void destroyFontList();

// When the system announces a change of its fonts: the rebuild runs once from hook 10
// (or when the program becomes ready, for a request during start-up).
void requestFontListRebuild();
void markFontListReady();
bool fontListRebuildPending();
void rebuildFontList();
// Called by every rebuild after the fonts are read again (open documents refresh).
using FontChangeListener = std::function<void(int32_t)>;
void setFontChangeListener(FontChangeListener listener);

constexpr int16_t kHookFontListWillRebuild = 871;
constexpr int16_t kHookFontListRebuilt = 872;
constexpr int16_t kHookIdle = 10;

// Numbers for fonts that documents name and the system lacks: the first number from -2
// downwards that the font service does not know and that is not handed out since the
// last rebuild; -32760 when every number is taken.
int32_t nextFreeMissingFontNumber();
constexpr int32_t kLastMissingFontNumber = -32760;
// Marks a number as known (a document's missing font that holds it).
void noteMissingFontNumber(int32_t font);
bool missingFontNumberKnown(int32_t font);
// A font the font list names that the font service has no face for (a document's missing
// font).
bool fontObjectIsMissing(int32_t font);

// Technology of a font as a four-character code: 'ATM ', 'true', 'OTTO', 'bitm', 'typ1',
// or 0 for another kind or no font.
FourCharCode technologyCodeOfKind(int16_t kind);
FourCharCode fontTechnologyCode(int32_t font, int32_t style);
// The kind and its interface text.
int16_t fontTechnologyText(int32_t font, int32_t style, std::string& text);
// The face name of (font, style) into a buffer of size bytes; answers its kind, 0xFFFF
// when the font cannot be had.
int32_t fontObjectName(int32_t font, int32_t style, char* buffer, int32_t size);
// The full name, or the text of an unknown font.
std::string fontFullName(int32_t font);
extern const char* const kUnknownFontText;

// What add-on modules are told of a font.
#define FONT_DESCRIPTION_FIELDS(FIELD)     \
    FIELD(font, 0, int16_t, swap)          \
    FIELD(unused, 2, uint8_t[2], keep)     \
    FIELD(value, 4, int32_t, swap)         \
    FIELD(name, 8, char[256], keep)
GALLEY_RECORD(FontDescription, 264, FONT_DESCRIPTION_FIELDS)

// Add-on entries: the visible font count (0 before the list exists); restart of the
// list's enumeration; the next font (-1 when none is left); a font's description (-1 for
// an unknown font).
int32_t moduleFontCount();
int32_t moduleRestartFontEnumeration();
int32_t moduleNextFont(FontDescription* out);
int32_t moduleFontDescription(FontDescription* out, int32_t font);

// The program's own font file: a file added for this process only. Install and remove
// answer 0, or -43 when the file is missing or holds no font.
void setPrivateFontPath(const std::string& path);
std::string privateFontPath();
int32_t installPrivateFont();
int32_t removePrivateFont();
// The first folder that the system reads fonts from; false (and empty) when none.
bool systemFontsFolder(std::string& out);
