// The fonts of a PostScript page: the faces its text uses with the glyphs of each (noted by
// a collecting pass over the page before anything is written), each face downloaded once on
// the page with only those glyphs, and the faces at their sizes defined as fonts of the page.
// A face's font program is made once a job for the glyphs it is cut to, and sent again as it
// stands on each page that uses those glyphs: every page carries its own fonts.
// TrueType faces go as Type 42 CID fonts (glyph ids shown as two-byte codes, the ids kept by
// the subset); OpenType CFF faces as compact font programs and Type 1 faces as their font
// programs, both cut to the glyphs and each under a composite font that shows the same
// two-byte glyph ids by glyph name. Faces whose embedding bits forbid it, faces without glyph names and
// faces drawn with a made-up style are not downloaded, and their text is drawn as outlines.
// Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "toolbox/types.h"

namespace registry {
class FontObject;
}
struct FontFace;
class PsTextState;

// The PostScript name of a face as a font name: trailing blanks removed, other blanks and
// the characters PostScript names cannot hold turned into "-"; "GalleyFont" when nothing stays.
std::string psFontNameOf(std::string_view name);

// The installed font whose names hold a PostScript font name (a placed picture's, a
// module's): the family name or the plain face's PostScript name, as they stand or made
// into font names, give style 0 at once; else the first font whose bold, italic or
// bold italic face has the name gives style 1, 2 or 3. 1 when found, 0 otherwise.
int32_t findFontByPostScriptName(const std::string& name, int16_t* font, int16_t* style);

// Whether a face's OS/2 embedding bits allow its outlines to be embedded (restricted licence
// alone or bitmaps only: no).
bool fontCanBeEmbedded(const std::vector<uint8_t>& os2Table);
// Whether its embedding bits allow sending only the glyphs used (else the face goes whole).
bool fontMayBeSubset(const std::vector<uint8_t>& os2Table);

// The pieces of an sfnt for the sfnts array: strings of at most 65534 bytes, each of even
// length, broken at table starts or, inside the glyph table, at glyph starts (as Type 42
// readers need), and only where neither allows it at even places between.
std::vector<std::pair<size_t, size_t>> sfntsPieces(const std::vector<uint8_t>& font);

// How a font reaches the printer: never (0), referred to by name (1), downloaded (2 and 3;
// 3 in its own font format), or embedded as the face's program with its format code kept (5).
constexpr int16_t kFontNeverSent = 0, kFontByName = 1, kFontDownloaded = 2, kFontDownloadedOwnForm = 3,
                  kFontEmbedded = 5;
// The kind by the face's technology (1 and 2 outline faces with names of their own, 3, 4, 5),
// whether the job asks for the font (shouldDownloadFont), the job kind's option byte (never
// during an EPS export) and whether the face's embedding bits allow it.
int16_t fontDownloadKind(int16_t technology, bool asked, bool option, bool canEmbed);
// The format code of a face by its font table answer: 1 gives 1, 2 gives 4, 3 gives 3,
// 25 gives 5, anything else 0.
int16_t fontFormatCode(int16_t tableAnswer);
// The encoding name a downloaded font of a technology is defined with (0, 1 or 2; others as 0).
const char* psEncodingNameOf(int16_t technology);
// The font of the job's default name (the page information's font), style 0: true when the
// name was found, else the program-wide default font.
bool defaultPsFont(int16_t* font, int16_t* style);
// Whether the job asks for the font: the page information's font when the print settings
// print page information (printFlags bits 9 or 10, or bits 11-12 equal to 2).
bool shouldDownloadFont(int16_t font, uint32_t printFlags);
// The face's PostScript name for a font number and style (bits 0 bold, 1 italic), made a
// font name as the job sends it (psFontNameOf); *flags gets 2 when bold was asked and the
// face is not bold, 4 when italic was asked and it is not italic. An unknown font (or no
// font service) gives the default name and -192.
int16_t psFontNameOfStyle(int32_t font, int16_t style, std::string* name, int32_t* flags);

// Hook 551: a face is about to be sent. The block names the face (its PostScript name), its
// font number and style, the format it goes in (kinds 3 to 5; empty otherwise) and the kind;
// a handler may change the kind and answer 1, and the font then counts as not asked for.
constexpr int16_t kHookFontDownload = 551;
struct FontDownloadHookBlock {
    int32_t hook = kHookFontDownload;
    uint32_t name = 0;  // StringRef
    int16_t font = 0, style = 0;
    uint32_t format = 0;  // StringRef
    int32_t kind = 0;
    uint32_t spare[3] = {};
};
static_assert(sizeof(FontDownloadHookBlock) == 32);
// The format text of a format code (0 to 5) shown to hook 551.
const char* fontFormatText(int16_t formatCode);

class FontDownloadTable;
struct FontKey;

class PsJobResources {
public:
    PsJobResources();
    ~PsJobResources();
    PsJobResources(const PsJobResources&) = delete;
    PsJobResources& operator=(const PsJobResources&) = delete;
    // The page starts: nothing is downloaded or defined on it.
    void resetPsJobResources();
    // A job starts (true) or ends (false): the font programs made before are let go, and
    // while a job runs those made for a page are kept for its next pages.
    void keepFontProgramsForJob(bool keep);
    // Whether a PostScript job runs (between its start and its end above).
    bool jobRunning() const { return keepPrograms_; }
    // The print flags of the job (what it asks to be downloaded).
    void setJobPrintFlags(uint32_t printFlags) { printFlags_ = printFlags; }
    // While collecting, text runs note their glyphs here instead of writing.
    bool collecting() const { return collecting_; }
    void setCollecting(bool on) { collecting_ = on; }
    void recordGlyphs(const registry::FontObject* object, const uint16_t* glyphs, int32_t count);
    // Writes every noted face that can be downloaded, with its noted glyphs.
    void downloadJobFonts();
    // Whether the face of the object was downloaded on the page.
    bool isFontInJobSet(const registry::FontObject* object) const;
    // The page's font number of the object at its size, defined on first use; -1 when its
    // face was not downloaded or was downloaded without one of the glyphs given (the caller
    // draws the outlines).
    int32_t fontNumberFor(const registry::FontObject* object, PsTextState& state, const uint16_t* glyphs = nullptr,
                          int32_t count = 0);
    // How many faces were downloaded on the page, and their names.
    std::vector<std::string> downloadedNames() const;

private:
    struct Face {
        // A font object of its own on the face: the one drawn with may be gone by the download.
        std::unique_ptr<registry::FontObject> object;
        std::set<uint16_t> glyphs;
        std::string name;
        // The name the font program defines itself under (CFF and Type 1), which cannot be changed.
        std::string base;
        bool downloaded = false;
    };
    bool downloadFont(Face& face);
    struct FaceProgram;
    FaceProgram& faceProgram(const registry::FontObject& object);
    bool makeFontProgram(const registry::FontObject& object, FaceProgram& program, const std::set<uint16_t>& asked);
    bool collecting_ = false;
    uint32_t printFlags_ = 0;
    // In the order the page first used them, so that the same page writes the same.
    std::vector<Face> faces_;
    std::map<const FontFace*, size_t> faceIndex_;
    // The page's font download table: each face sent is a resource of its font, and each
    // face at a size an instance (its writer value the place of face and size in sizes_), defined as
    // the page's font number index + 1.
    class PageFontWriter;
    std::unique_ptr<PageFontWriter> writer_;
    std::unique_ptr<FontDownloadTable> table_;
    std::vector<std::tuple<const FontFace*, Fixed, Fixed>> sizes_;
    PsTextState* state_ = nullptr;
    // For the job, not the page: each face's font program as last made, sent again as it
    // stands by the next page that uses the same glyphs of the face.
    std::vector<std::unique_ptr<FaceProgram>> programs_;
    bool keepPrograms_ = false;
};

// The program-wide resources of the job being written (one job at a time).
PsJobResources& psJobResources();
// The resources of the PostScript job that runs; OutputError 1 / 1003 when none runs, so
// that a page's fonts are never written outside a job.
PsJobResources& requireOutputResource();
