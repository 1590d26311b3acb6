#include "output/ps_job_fonts.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "fonts/font_service.h"
#include "modules/hook_bus.h"
#include "output/font_download_table.h"
#include "output/font_programs.h"
#include "output/output_error.h"
#include "output/ps_stream.h"
#include "output/ps_text_state.h"
#include "text/drawing/glyph_runs.h"
#include "toolbox/font_registry.h"
#include "toolbox/font_subset.h"
#include "toolbox/text_string.h"

namespace {
// Strings of list 804.
constexpr int16_t kArrayOpen = 12, kArrayClose = 13, kType42Define = 16, kNamedFontDefine = 17, kCffDataBegin = 18,
                  kCffStartData = 19, kNameOfString = 20;
constexpr size_t kMaxSfntsString = 65534;
// OS/2 embedding bits beside the licence kind.
constexpr uint16_t kEmbedNoSubsetting = 0x0100, kEmbedBitmapOnly = 0x0200;

uint16_t word(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? uint16_t((b[at] << 8) | b[at + 1]) : 0;
}
uint32_t longWord(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? (uint32_t(word(b, at)) << 16) | word(b, at + 2) : 0;
}

// Bytes as hexadecimal digits, 32 bytes a line, and ">": a hexadecimal string when it
// opens with "<", else the data of a hexadecimal decoding filter up to its end mark.
void appendHexString(const uint8_t* bytes, size_t length, std::string* out, bool open = true) {
    if (open) *out += '<';
    appendHexLines(bytes, length, out);
    *out += ">\n";
}
}  // namespace

std::string psFontNameOf(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool delimiter = std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
        out += (u <= 0x20 || u >= 0x7F || delimiter) ? '-' : c;
    }
    // At most 100 characters: with the suffixes the job adds, within a PostScript name's 127.
    if (out.size() > 100) out.resize(100);
    return out.empty() ? "GalleyFont" : out;
}

int32_t findFontByPostScriptName(const std::string& name, int16_t* font, int16_t* style) {
    if (name.empty()) return 0;
    FontService& fonts = fontService();
    int16_t styledFont = 0, styledStyle = 0;
    const int32_t count = std::min<int32_t>(fonts.fontCount(), 0x7FFF);
    for (int32_t f = 1; f <= count; ++f) {
        char family[256];
        const std::string first = fonts.fontName(f, family) ? family : "";
        const std::string second = fonts.postScriptName(f, 0);
        for (const std::string* own : {&first, &second}) {
            // The font's name as it stands, then made a font name, against the name as given.
            if (own->empty() || (*own != name && psFontNameOf(*own) != name)) continue;
            if (font) *font = int16_t(f);
            if (style) *style = 0;
            return 1;
        }
        if (styledFont != 0) continue;
        for (int16_t s = 1; s <= 3; ++s)
            if (const std::string styled = fonts.postScriptName(f, s); !styled.empty() && styled == name) {
                styledFont = int16_t(f), styledStyle = s;
                break;
            }
    }
    if (styledFont == 0) return 0;
    if (font) *font = styledFont;
    if (style) *style = styledStyle;
    return 1;
}

bool fontCanBeEmbedded(const std::vector<uint8_t>& os2Table) {
    if (os2Table.size() < 10) return true;
    const uint16_t bits = word(os2Table, 8);
    // Bitmap embedding only: there are no outlines it allows to send.
    if (bits & kEmbedBitmapOnly) return false;
    // The restricted licence, unless a less restrictive one (preview and print, editable)
    // is set beside it: the least restrictive bit holds.
    return !(bits & 0x0002) || (bits & 0x000C) != 0;
}

bool fontMayBeSubset(const std::vector<uint8_t>& os2Table) {
    return os2Table.size() < 10 || !(word(os2Table, 8) & kEmbedNoSubsetting);
}

std::vector<std::pair<size_t, size_t>> sfntsPieces(const std::vector<uint8_t>& font) {
    // The table starts inside the file, in order: the places a piece may end.
    std::vector<size_t> breaks;
    auto canBreak = [&](uint64_t at) { return at > 0 && at < font.size() && at % 2 == 0; };
    const uint16_t tables = word(font, 4);
    // The glyph table may also break between glyphs: where its loca table says they start.
    uint64_t glyf = 0, glyfLength = 0, loca = 0, locaLength = 0;
    bool longOffsets = false;
    for (uint16_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + size_t(i) * 16;
        if (entry + 16 > font.size()) break;
        const uint32_t offset = longWord(font, entry + 8), length = longWord(font, entry + 12);
        const std::string_view tag(reinterpret_cast<const char*>(font.data() + entry), 4);
        if (canBreak(offset)) breaks.push_back(offset);
        if (tag == "glyf") glyf = offset, glyfLength = length;
        if (tag == "loca") loca = offset, locaLength = length;
        if (tag == "head") longOffsets = word(font, size_t(offset) + 50) != 0;
    }
    if (glyf > 0 && loca > 0 && loca + locaLength <= font.size()) {
        const uint64_t step = longOffsets ? 4 : 2;
        for (uint64_t at = loca; at + step <= loca + locaLength; at += step) {
            const uint64_t inside = longOffsets ? longWord(font, size_t(at)) : uint64_t(word(font, size_t(at))) * 2;
            if (inside < glyfLength && canBreak(glyf + inside)) breaks.push_back(size_t(glyf + inside));
        }
    }
    std::sort(breaks.begin(), breaks.end());
    breaks.push_back(font.size());
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t start = 0;
    for (const size_t at : breaks) {
        // A table longer than one string is cut at even places.
        while (at - start > kMaxSfntsString) {
            pieces.emplace_back(start, kMaxSfntsString);
            start += kMaxSfntsString;
        }
        if (!pieces.empty() && pieces.back().first + pieces.back().second == start &&
            pieces.back().second + (at - start) <= kMaxSfntsString)
            pieces.back().second += at - start;
        else if (at > start)
            pieces.emplace_back(start, at - start);
        start = at;
    }
    return pieces;
}

namespace {

// A face downloaded on the page as a font resource of one font: sent whole (its program
// holds every glyph it was sent with), covering the glyphs it was sent with.
class DownloadedFace : public FontResource {
public:
    DownloadedFace(const std::string& faceName, const std::set<uint16_t>& glyphs, int16_t style, uint8_t typeCode)
        : glyphs_(glyphs), style_(style), typeCode_(typeCode) {
        name = faceName;
        kind = kSingleFontResource;
        wholeWords[0] = wholeWords[1] = 1;
    }
    bool covers(const uint16_t* characters, int32_t count, int32_t* covered, int16_t* subFont) override {
        int32_t n = 0;
        while (n < count && glyphs_.count(characters[n])) ++n;
        *covered = n;
        *subFont = 0;
        return n > 0;
    }
    std::string subFontData(int16_t) override { return {}; }
    std::vector<int16_t> subFontStyles(int16_t) override { return {style_}; }
    std::vector<int16_t> singleRangeStyles() override { return {style_}; }
    int16_t subFontCount() override { return 1; }
    bool isSingleFont() override { return true; }
    bool hasSubFont(int16_t subFont) override { return subFont == 0; }
    std::string typeText() override { return std::string(1, char(typeCode_)); }

private:
    std::set<uint16_t> glyphs_;
    int16_t style_;
    uint8_t typeCode_;
};
// Type codes of the resources: Type 1, Type 42, OpenType.
constexpr uint8_t kType1Resource = 0, kType42Resource = 3, kOpenTypeResource = 5;

FontKey keyOfObject(const registry::FontObject& object) {
    return {int16_t(object.specFont()), normalizeGlyphStyle(int16_t(object.specStyle()))};
}

}  // namespace

// What the page's table asks of the writer and of the fonts: an instance defined is the
// page's font of that number at the size its writer value names.
class PsJobResources::PageFontWriter : public FontDownloadWriter, public DownloadFontSource {
public:
    explicit PageFontWriter(PsJobResources& owner) : owner_(owner) {}
    void defineFont(FontKey, int32_t index, const std::string& name, int32_t writerValue, const std::string&,
                    const std::string&) override {
        if (!owner_.state_ || writerValue < 0 || size_t(writerValue) >= owner_.sizes_.size()) return;
        const auto [face, h, v] = owner_.sizes_[size_t(writerValue)];
        owner_.state_->defineFont(index + 1, name, h, v);
    }
    void emitWholeResource(FontKey, FontResource&) override {}
    void showCharacters(int32_t, const uint16_t*, int32_t) override {}
    void showFallbackCharacter(uint16_t, int32_t, int32_t) override {}
    bool hasOutputResource() override { return true; }
    FontKey ownKey(FontKey key) override { return key; }
    int16_t technology(FontKey) override { return 0; }
    std::string name(FontKey) override { return {}; }
    uint16_t mapCharacter(FontKey, uint16_t) override { return 0; }

private:
    PsJobResources& owner_;
};

PsJobResources::PsJobResources() : writer_(std::make_unique<PageFontWriter>(*this)) { resetPsJobResources(); }

PsJobResources::~PsJobResources() = default;

void PsJobResources::resetPsJobResources() {
    faces_.clear();
    faceIndex_.clear();
    sizes_.clear();
    // Outside a job a page's fonts are made afresh: the faces may not outlive it.
    if (!keepPrograms_) programs_.clear();
    table_ = std::make_unique<FontDownloadTable>(nullptr, writer_.get(), writer_.get());
}

void PsJobResources::recordGlyphs(const registry::FontObject* object, const uint16_t* glyphs, int32_t count) {
    // Made-up bold or italic is drawn as outlines: the face's own font would lose it.
    if (!object || !object->face() || object->synthesisedStyle() != 0) return;
    const auto [at, added] = faceIndex_.emplace(object->face(), faces_.size());
    if (added) faces_.emplace_back();
    Face& face = faces_[at->second];
    if (!face.object)
        face.object = std::make_unique<registry::FontObject>(object->face(), object->fontSpec(),
                                                             object->synthesisedStyle());
    for (int32_t i = 0; i < count; ++i) face.glyphs.insert(glyphs[i]);
}

namespace {
// The longest name a PostScript interpreter need take.
constexpr size_t kMaxPsName = 127;
// A Type 1 font file larger than this is not sent.
constexpr size_t kMaxType1File = size_t(16) << 20;

bool usableName(const std::string& name) { return !name.empty() && name.size() <= kMaxPsName; }

void writeLiteral(std::string_view text) { psWriteBytes(text.data(), -int32_t(text.size())); }

// A Type 42 CID font of a subset: its name, glyph count and bounds, then its sfnts strings
// (made before, as appendHexString writes them).
void writeType42(const std::string& name, uint32_t glyphCount, uint32_t unitsPerEm, const int16_t bounds[4],
                 const std::string& sfnts) {
    const std::string cidName = name + "-CIDFont";
    writeLiteral(cidName);
    writeLiteral(name);
    psWriteText(" ", 0);
    psWriteInteger(int32_t(glyphCount));
    psWriteText("[", 0);
    for (int i = 0; i < 4; ++i) psWriteNumber(fixedOfPoints(double(bounds[i]) / unitsPerEm), 4);
    psWriteText("]", kPsLineEndAfter);
    psWriteText("[", kPsLineEndAfter);
    psWriteRawBytes(sfnts.data(), int32_t(sfnts.size()));
    psWriteText("]", 0);
    psWriteString(kPsTextPieces, kType42Define, kPsSpaceBefore | kPsLineEndAfter);
}

// The glyph names of a face's glyphs by 256-glyph block (glyph id = block * 256 + code);
// false when a glyph has no name a PostScript name can hold.
bool glyphNameBlocks(const registry::FontObject& object, const std::set<uint16_t>& glyphs,
                     std::vector<std::vector<std::pair<uint8_t, std::string>>>* blocks) {
    blocks->clear();
    for (const uint16_t g : glyphs) {
        std::string name;
        if (!object.glyphName(g, &name) || !usableName(name)) return false;
        if (blocks->size() <= size_t(g >> 8)) blocks->resize(size_t(g >> 8) + 1);
        (*blocks)[g >> 8].emplace_back(uint8_t(g & 0xFF), std::move(name));
    }
    return !blocks->empty();
}

// A composite font over a name-keyed font already defined: glyph id's high byte chooses a
// copy of the font whose encoding gives the low byte's glyph its name, so that the page's
// text shows two-byte glyph ids as it does with the Type 42 fonts.
void writeNamedComposite(const std::string& name, const std::string& base,
                         const std::vector<std::vector<std::pair<uint8_t, std::string>>>& blocks) {
    writeLiteral(name);
    writeLiteral(base);
    psWriteString(kPsTextPieces, kArrayOpen, kPsLineEndAfter);
    for (size_t b = 0; b < blocks.size(); ++b) {
        writeLiteral(name + "-" + std::to_string(b));
        psWriteString(kPsTextPieces, kArrayOpen, 0);
        for (const auto& [code, glyph] : blocks[b]) {
            psWriteInteger(code);
            writeLiteral(glyph);
        }
        psWriteString(kPsTextPieces, kArrayClose, kPsLineEndAfter);
    }
    psWriteString(kPsTextPieces, kArrayClose, 0);
    psWriteString(kPsTextPieces, kNamedFontDefine, kPsSpaceBefore | kPsLineEndAfter);
}

}  // namespace

// What the job knows of a face (its kind of program and its embedding bits) and the font
// program last made of it: the glyphs sent and the bytes that do not depend on the name the
// page gives the font. Every page still sends its fonts, so that a page taken out of the job
// alone renders; only the cutting and encoding is done once.
struct PsJobResources::FaceProgram {
    // Kept while one job runs, in which no face goes: the face is its key.
    const FontFace* face = nullptr;
    std::string faceName;
    bool trueType = false, cff = false, type1 = false, hasOs2 = false, canEmbed = true, maySubset = true;
    // The glyphs the program was made for; made false when the face could not go with them.
    bool tried = false, made = false;
    std::set<uint16_t> asked;
    std::set<uint16_t> glyphs;  // the glyphs it holds
    std::string base;           // the name its program defines itself under (CFF, Type 1)
    std::vector<std::vector<std::pair<uint8_t, std::string>>> blocks;
    uint32_t subsetGlyphs = 0, unitsPerEm = 1000;  // Type 42
    int16_t bounds[4] = {};
    // Type 42: the sfnts strings; CFF: the hexadecimal data of the font set; Type 1: the font's text.
    std::string text;
};

void PsJobResources::keepFontProgramsForJob(bool keep) {
    programs_.clear();
    keepPrograms_ = keep;
}

PsJobResources::FaceProgram& PsJobResources::faceProgram(const registry::FontObject& object) {
    for (const auto& program : programs_)
        if (program->face == object.face()) return *program;
    auto program = std::make_unique<FaceProgram>();
    program->face = object.face();
    program->faceName = postScriptNameOfFace(object);
    std::vector<uint8_t> table;
    program->trueType = object.tableData(fourCC("glyf"), &table);
    program->cff = !program->trueType && object.tableData(fourCC("CFF "), &table);
    program->type1 = object.technologyKind() == kFontTechnologyType1;
    program->hasOs2 = object.tableData(fourCC("OS/2"), &table);
    program->canEmbed = !program->hasOs2 || fontCanBeEmbedded(table);
    program->maySubset = !program->hasOs2 || fontMayBeSubset(table);
    programs_.push_back(std::move(program));
    return *programs_.back();
}

bool PsJobResources::makeFontProgram(const registry::FontObject& object, FaceProgram& p,
                                     const std::set<uint16_t>& asked) {
    if (p.tried && p.asked == asked) return p.made;
    p.tried = true, p.made = false;
    p.asked = asked;
    p.glyphs = asked;
    p.base.clear(), p.blocks.clear(), p.text.clear();
    // A face that may not be subset goes whole: every glyph it has.
    if (!p.maySubset)
        for (int32_t g = 0, n = std::min(object.glyphCount(), 0x10000); g < n; ++g) p.glyphs.insert(uint16_t(g));
    if (p.trueType) {
        FontSubset subset;
        if (!subsetFontGlyphs(object, p.glyphs, &subset)) return false;
        std::vector<uint8_t>& bytes = subset.bytes;
        // An sfnts string has an even length: a file of an odd length gets a zero after it.
        if (bytes.size() % 2) bytes.push_back(0);
        for (const auto& [start, length] : sfntsPieces(bytes)) appendHexString(bytes.data() + start, length, &p.text);
        p.subsetGlyphs = subset.glyphCount;
        p.unitsPerEm = subset.unitsPerEm;
        std::copy(std::begin(subset.bounds), std::end(subset.bounds), p.bounds);
        return p.made = true;
    }
    p.glyphs.insert(0);
    if (!glyphNameBlocks(object, p.glyphs, &p.blocks)) return false;
    std::vector<uint8_t> program;
    if (p.cff) {
        if (!subsetCffGlyphs(object, p.glyphs, &program)) return false;
        p.base = cffFontName(program);
        if (!usableName(p.base)) return false;
        std::string data = escapePsString(p.base, true);
        data += ' ';
        data += psListString(kPsTextPieces, kNameOfString);
        data += ' ';
        data += std::to_string(program.size());
        data += ' ';
        data += psListString(kPsTextPieces, kCffStartData);
        data += ' ';
        data.append(reinterpret_cast<const char*>(program.data()), program.size());
        appendHexString(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &p.text, false);
        return p.made = true;
    }
    std::set<std::string> names;
    for (const auto& block : p.blocks)
        for (const auto& entry : block) names.insert(entry.second);
    if (!object.fontFileBytes(&program, kMaxType1File) || !type1FontText(program, &p.text, &names)) return false;
    p.base = object.postScriptName();
    return p.made = usableName(p.base);
}

bool PsJobResources::downloadFont(Face& face) {
    const registry::FontObject& object = *face.object;
    FaceProgram& p = faceProgram(object);
    if (!p.trueType && !p.cff && !p.type1) return false;
    // A font sent by name only is not on this printer: its text goes as outlines instead.
    const int16_t font = int16_t(std::clamp<int32_t>(object.fontSpec().font, INT16_MIN, INT16_MAX));
    int16_t kind = fontDownloadKind(object.technologyKind(), shouldDownloadFont(font, printFlags_), false, p.canEmbed);
    // A module may send the face otherwise.
    if (countHookHandlers(kHookFontDownload) > 0) {
        const int16_t format = kind >= kFontDownloadedOwnForm ? fontFormatCode(p.trueType ? 1 : p.cff ? 3 : 2) : 0;
        const String name(p.faceName), formatText(kind >= kFontDownloadedOwnForm ? fontFormatText(format) : "");
        FontDownloadHookBlock block;
        block.name = name.ref();
        block.font = font;
        block.style = int16_t(std::clamp<int32_t>(object.fontSpec().style, INT16_MIN, INT16_MAX));
        block.format = formatText.ref();
        block.kind = kind;
        // The first handler that answers 1 decides.
        const HookAfterEach answered = [](int16_t, int16_t, void*, int32_t result) {
            return result == 1 ? kHookStopStatus : 0;
        };
        callHookHandlers(kHookAllModules, kHookFontDownload, &block, 0, answered);
        // Only a kind that exists replaces the one chosen; any other value leaves it.
        const int32_t changed = block.kind;
        if (changed == kFontNeverSent || changed == kFontByName || changed == kFontDownloaded ||
            changed == kFontDownloadedOwnForm || changed == kFontEmbedded)
            kind = int16_t(changed);
    }
    // A face whose embedding bits forbid it never goes, whatever a module asked.
    if (kind < kFontDownloaded || kind > kFontEmbedded || !p.canEmbed) return false;

    // Everything is made before anything is written: a face that cannot go leaves no trace.
    if (!makeFontProgram(object, p, face.glyphs)) return false;
    // The program goes in one write, whose length is a 32-bit count.
    if (p.text.size() > size_t(std::numeric_limits<int32_t>::max())) return false;
    const std::string& base = p.base;
    // Every name a font sent on the page defines: its own and the one its program keeps.
    const auto taken = [&](const std::string& name) {
        return std::any_of(faces_.begin(), faces_.end(), [&](const Face& f) {
            return f.downloaded && (f.name == name || (!f.base.empty() && f.base == name));
        });
    };
    // A font program whose own name the page already gave another font would replace that
    // font, and the earlier face's text would find this one: the face keeps its outlines.
    if (!base.empty() && taken(base)) return false;

    // A name the page has not used yet.
    const std::string own = psFontNameOf(p.faceName);
    std::string name = own;
    // The name-keyed font keeps its own name; the composite over it takes another.
    for (int32_t n = 2; taken(name) || name == base; ++n) name = own + "-" + std::to_string(n);
    face.name = name;
    face.base = base;
    psWriteComment("%%BeginResource: font ", name);
    if (p.trueType) {
        writeType42(name, p.subsetGlyphs, p.unitsPerEm, p.bounds, p.text);
    } else if (p.cff) {
        // The compact font program through the font set procedures, which read it from the
        // job as bytes: here from a hexadecimal filter, so that the job stays text.
        psWriteString(kPsTextPieces, kCffDataBegin, kPsLineEndAfter);
        psWriteRawBytes(p.text.data(), int32_t(p.text.size()));
        writeNamedComposite(name, base, p.blocks);
    } else {
        psWriteRawBytes(p.text.data(), int32_t(p.text.size()));
        if (!p.text.empty() && p.text.back() != '\n') psWriteText("", kPsLineEndAfter);
        writeNamedComposite(name, base, p.blocks);
    }
    psWriteComment("%%EndResource", "");
    const FontKey key = keyOfObject(object);
    const uint8_t type = p.trueType ? kType42Resource : p.cff ? kOpenTypeResource : kType1Resource;
    table_->registerFontResource(key, std::make_unique<DownloadedFace>(name, p.glyphs, key.style, type));
    return true;
}

void PsJobResources::downloadJobFonts() {
    for (Face& face : faces_)
        if (!face.downloaded && outputErrorWord() == 0) face.downloaded = downloadFont(face);
}

bool PsJobResources::isFontInJobSet(const registry::FontObject* object) const {
    if (!object || !object->face()) return false;
    const auto index = faceIndex_.find(object->face());
    return index != faceIndex_.end() && faces_[index->second].downloaded;
}

int32_t PsJobResources::fontNumberFor(const registry::FontObject* object, PsTextState& state,
                                      const uint16_t* glyphs, int32_t count) {
    if (!object || object->synthesisedStyle() != 0 || !isFontInJobSet(object)) return -1;
    const Face& face = faces_[faceIndex_.at(object->face())];
    // A glyph the page's font was not sent with would show as nothing.
    for (int32_t i = 0; glyphs && i < count; ++i)
        if (!face.glyphs.count(glyphs[i])) return -1;
    // The face's own resource, at the object's size.
    const FontKey key = keyOfObject(*face.object);
    FontResourceEntry* entry = nullptr;
    for (size_t i = 0; (entry = table_->resourceEntry(key, i)) && entry->name != face.name; ++i) {
    }
    if (!entry) return -1;
    // Faces reached through one font key stay apart: the writer value names face and size.
    const std::tuple<const FontFace*, Fixed, Fixed> size{object->face(), object->specSizeH(), object->specSizeV()};
    auto at = std::find(sizes_.begin(), sizes_.end(), size);
    if (at == sizes_.end()) at = sizes_.insert(sizes_.end(), size);
    state_ = &state;
    const int32_t instance = table_->instanceIndex(key, entry, 0, int32_t(at - sizes_.begin()), 0);
    state_ = nullptr;
    return instance + 1;
}

std::vector<std::string> PsJobResources::downloadedNames() const {
    std::vector<std::string> names;
    for (const Face& face : faces_)
        if (face.downloaded) names.push_back(face.name);
    return names;
}

int16_t fontDownloadKind(int16_t technology, bool asked, bool option, bool canEmbed) {
    switch (technology) {
    case 1:
    case 2: return asked ? (option ? kFontDownloaded : kFontByName) : canEmbed ? kFontEmbedded : kFontByName;
    case 3: return asked ? (option ? kFontDownloadedOwnForm : kFontByName) : canEmbed ? kFontDownloadedOwnForm : kFontByName;
    case 4: return kFontNeverSent;
    case 5: return kFontDownloadedOwnForm;
    default: return kFontByName;
    }
}

const char* fontFormatText(int16_t formatCode) {
    static const char* const kTexts[6] = {"", "TrueType", "Type 42", "OpenType CFF", "Type 1", "OpenType"};
    return formatCode >= 0 && formatCode <= 5 ? kTexts[formatCode] : "";
}

int16_t fontFormatCode(int16_t tableAnswer) {
    switch (tableAnswer) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 3;
    case 25: return 5;
    default: return 0;
    }
}

const char* psEncodingNameOf(int16_t technology) {
    switch (technology) {
    case 1: return "GalleyStandardEncoding";
    case 2: return "GalleyGlyphEncoding";
    default: return "GalleyTextEncoding";
    }
}

bool defaultPsFont(int16_t* font, int16_t* style) {
    const int16_t found = fontService().fontNumberOfName(kDefaultDownloadFontName);
    if (font) *font = found != 0 ? found : fontService().ResolveDefaultObject();
    if (style) *style = 0;
    return found != 0;
}

bool shouldDownloadFont(int16_t font, uint32_t printFlags) {
    const bool pageInformation = (printFlags & (3u << 9)) || ((printFlags >> 11) & 3) == 2;
    int16_t information = 0;
    return pageInformation && defaultPsFont(&information, nullptr) && information == font;
}

int16_t psFontNameOfStyle(int32_t font, int16_t style, std::string* name, int32_t* flags) {
    if (flags) *flags = 0;
    if (!fontServiceExists()) {
        if (name) *name = kDefaultDownloadFontName;
        return -192;
    }
    FontService& fonts = fontService();
    const bool known = font > 0 && font <= fonts.fontCount();
    std::string face = known ? fonts.postScriptName(font, style & 3) : "";
    // A face the font does not have: the plain face stands in, and the flags say what it lacks.
    if (face.empty() && known && (style & 3)) {
        face = fonts.postScriptName(font, 0);
        if (flags && !face.empty()) *flags = ((style & 1) ? 2 : 0) | ((style & 2) ? 4 : 0);
    }
    if (face.empty()) {
        if (name) *name = kDefaultDownloadFontName;
        return -192;
    }
    if (name) *name = psFontNameOf(face);
    return 0;
}

PsJobResources& psJobResources() {
    static PsJobResources resources;
    return resources;
}

// The error code of resources asked for while no PostScript job runs.
constexpr int32_t kNoJobResources = 1003;

PsJobResources& requireOutputResource() {
    PsJobResources& resources = psJobResources();
    if (!resources.jobRunning()) throw OutputError(kOutputMissingObject, kUnitFontDownload, kNoJobResources, 0);
    return resources;
}
