#include "output/ps_job_fonts.h"

#include <algorithm>

#include "fonts/font_service.h"
#include "output/ps_stream.h"
#include "output/ps_text_state.h"
#include "text/drawing/glyph_runs.h"
#include "toolbox/font_registry.h"
#include "toolbox/font_subset.h"

namespace {
constexpr int16_t kType42Define = 16;  // list 804
constexpr size_t kMaxSfntsString = 65534;
constexpr size_t kHexLine = 32;
// OS/2 embedding bits beside the licence kind.
constexpr uint16_t kEmbedNoSubsetting = 0x0100, kEmbedBitmapOnly = 0x0200;

uint16_t word(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? uint16_t((b[at] << 8) | b[at + 1]) : 0;
}
uint32_t longWord(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? (uint32_t(word(b, at)) << 16) | word(b, at + 2) : 0;
}

void writeHexString(const uint8_t* bytes, size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    for (size_t i = 0; i < length; ++i) {
        if (i && i % kHexLine == 0) text += '\n';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    text += ">\n";
    psWriteRawBytes(text.data(), int32_t(text.size()));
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

void PsJobResources::beginPage() {
    faces_.clear();
    faceIndex_.clear();
    defined_.clear();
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

bool PsJobResources::download(Face& face) {
    const registry::FontObject& object = *face.object;
    std::vector<uint8_t> table;
    // Only TrueType outlines go as Type 42.
    if (!object.tableData(fourCC("glyf"), &table)) return false;
    std::set<uint16_t> glyphs = face.glyphs;
    if (object.tableData(fourCC("OS/2"), &table)) {
        if (!fontCanBeEmbedded(table)) return false;
        // A face that may not be subset goes whole: every glyph its maxp table counts.
        if (!fontMayBeSubset(table) && object.tableData(fourCC("maxp"), &table))
            for (uint32_t g = 0, n = word(table, 4); g < n; ++g) glyphs.insert(uint16_t(g));
    }
    FontSubset subset;
    if (!subsetFontGlyphs(object, glyphs, &subset)) return false;
    std::vector<uint8_t>& bytes = subset.bytes;

    // A name the page has not used yet.
    std::string name = psFontNameOf(postScriptNameOfFace(object));
    for (int32_t n = 2;; ++n) {
        const bool taken = std::any_of(faces_.begin(), faces_.end(),
                                       [&](const Face& f) { return f.downloaded && f.name == name; });
        if (!taken) break;
        name = psFontNameOf(postScriptNameOfFace(object)) + "-" + std::to_string(n);
    }
    face.name = name;
    psWriteComment("%%BeginResource: font ", name);
    const std::string cidName = name + "-CIDFont";
    psWriteBytes(cidName.data(), -int32_t(cidName.size()));
    psWriteBytes(name.data(), -int32_t(name.size()));
    psWriteText(" ", 0);
    psWriteInteger(int32_t(subset.glyphCount));
    psWriteText("[", 0);
    for (const int16_t edge : subset.bounds) psWriteNumber(fixedOfPoints(double(edge) / subset.unitsPerEm), 4);
    psWriteText("]", kPsLineEndAfter);
    psWriteText("[", kPsLineEndAfter);
    // An sfnts string has an even length: a file of an odd length gets a zero after it.
    if (bytes.size() % 2) bytes.push_back(0);
    for (const auto& [start, length] : sfntsPieces(bytes)) writeHexString(bytes.data() + start, length);
    psWriteText("]", 0);
    psWriteString(kPsTextPieces, kType42Define, kPsSpaceBefore | kPsLineEndAfter);
    psWriteComment("%%EndResource", "");
    return true;
}

void PsJobResources::downloadPageFonts() {
    for (Face& face : faces_)
        if (!face.downloaded && postScriptErrorWord() == 0) face.downloaded = download(face);
}

int32_t PsJobResources::fontNumberFor(const registry::FontObject* object, PsTextState& state,
                                      const uint16_t* glyphs, int32_t count) {
    if (!object || !object->face() || object->synthesisedStyle() != 0) return -1;
    const auto index = faceIndex_.find(object->face());
    if (index == faceIndex_.end() || !faces_[index->second].downloaded) return -1;
    const Face& face = faces_[index->second];
    // A glyph the page's font was not sent with would show as nothing.
    for (int32_t i = 0; glyphs && i < count; ++i)
        if (!face.glyphs.count(glyphs[i])) return -1;
    const auto key = std::make_tuple(object->face(), object->specSizeH(), object->specSizeV());
    if (const auto found = defined_.find(key); found != defined_.end()) return found->second;
    const int32_t number = int32_t(defined_.size()) + 1;
    defined_.emplace(key, number);
    state.defineFont(number, face.name, object->specSizeH(), object->specSizeV());
    return number;
}

std::vector<std::string> PsJobResources::downloadedNames() const {
    std::vector<std::string> names;
    for (const Face& face : faces_)
        if (face.downloaded) names.push_back(face.name);
    return names;
}

PsJobResources& psJobResources() {
    static PsJobResources resources;
    return resources;
}
