// The EPS comment scanner over files made here: black only without colour comments, the
// bounding box (also deferred to the trailer, and a deferral inside the trailer refused),
// fonts and custom colours, DOS headers and plates inside the file (offsets outside it
// refused), the first hex section held to its bytes, the custom-colour parsers, the cache
// of the block and its lists, and the installed reader a picture box's colours go through.
#include "output/tests/eps_picture_box.h"
#include "output/eps_comments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_objects.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_usage.h"
#include "colour/item_colour_marks.h"
#include "items/item_part_stream.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "output/eps_colour_entries.h"
#include "output/eps_header.h"
#include "output/page_list.h"
#include "output/picture_output.h"
#include "output/postscript_job.h"
#include "output/ps_colour.h"
#include "pictures/boxes/picture_type_tests.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/api_error.h"
#include "toolbox/tests/temp_folder.h"

namespace {

struct Scan {
    EpsCommentScan scan;
    int16_t error = 0;
    ~Scan() { freeEpsColourInfo(&scan); }
};

std::unique_ptr<Scan> scanText(const std::string& bytes, uint16_t mode = kEpsScanFonts | kEpsScanColours | kEpsScanPlates,
                               uint16_t reading = kEpsReadAlways) {
    auto out = std::make_unique<Scan>();
    auto source = epsMemorySource(bytes.data(), bytes.size());
    out->error = scanEpsComments(reading, *source, mode, &out->scan);
    return out;
}

std::vector<std::string> textsOf(Handle h) {
    std::vector<std::string> out;
    forEachPackedText(h, [&](const std::string& text) { out.push_back(text); });
    return out;
}

bool isZeroed(const EpsCommentScan& s) {
    const EpsColourInfo zero{};
    for (Handle h : s.lists)
        if (h) return false;
    return std::memcmp(&s.info, &zero, sizeof zero) == 0;
}

const std::string kPlain =
    "%!PS-Adobe-3.0 EPSF-3.0\r\n"
    "%%BoundingBox: 10 20 300 400\n"
    "%%LanguageLevel: 2\n"
    "%%Title: A page\n"
    "%%EndComments\n"
    "0 0 moveto\n";

TEST(EpsComments, AFileWithoutColourCommentsIsBlackOnly) {
    const auto s = scanText(kPlain);
    ASSERT_EQ(s->error, 0);
    const EpsColourInfo& info = s->scan.info;
    EXPECT_EQ(info.flags & kEpsProcessMask, kEpsBlack);
    EXPECT_EQ(info.boundingBox[1], 10 << 16);  // the first number
    EXPECT_EQ(info.boundingBox[0], 20 << 16);
    EXPECT_EQ(info.boundingBox[3], 300 << 16);
    EXPECT_EQ(info.boundingBox[2], 400 << 16);
    EXPECT_EQ(info.languageLevel, 2);
    EXPECT_EQ(info.dataKind, 1);
    EXPECT_EQ(info.neededFontIndex, -1);
    EXPECT_STREQ(info.title, "A page");
    EXPECT_EQ(info.postScriptStart, 0u);
    EXPECT_EQ(info.postScriptEnd, kPlain.size());
    EXPECT_EQ(info.headerBytes, kPlain.find("%%EndComments")) << "the bytes of the lines before the end of the comments";
}

// The bounding box deferred to the trailer is read there; the preferred box wins over a
// later plain one; a bad number or a deferral inside the trailer fails with 69 and a
// zeroed block; a section that ends before its comments do gives -39.
TEST(EpsComments, BoundingBoxesTheTrailerAndTheirFailures) {
    struct Case {
        const char* why;
        std::string text;
        int16_t error;
        Fixed right;  // the third number
    };
    const Case cases[] = {
        {"deferred", "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\nshow\n%%Trailer\n%%BoundingBox: 0 0 55 66\n%%EOF\n",
         0, 55 << 16},
        {"preferred first", "%!PS-Adobe-3.0\n%%HiResBoundingBox: 0 0 12.5 20\n%%BoundingBox: 0 0 13 20\n%%EndComments\nx\n",
         0, 12 * 65536 + 32768},
        {"deferral in the trailer",
         "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\nshow\n%%Trailer\n%%BoundingBox: (atend)\n", 69, 0},
        {"resources deferred inside the trailer",
         "%!PS-Adobe-3.0\n%%DocumentNeededResources: (atend)\n%%EndComments\nshow\n%%Trailer\n"
         "%%DocumentNeededResources: (atend)\n",
         69, 0},
        {"bad number", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 x 1\n%%EndComments\n", 69, 0},
        {"comments never end", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n", -39, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto s = scanText(c.text);
        EXPECT_EQ(s->error, c.error);
        if (c.error) EXPECT_TRUE(isZeroed(s->scan));
        else EXPECT_EQ(s->scan.info.boundingBox[3], c.right);
    }
}

TEST(EpsComments, FontsAndCustomColoursAreListedOnce) {
    const std::string text =
        "%!PS-Adobe-3.0 EPSF-3.0\n"
        "%%DocumentNeededResources: font Times-Roman Helvetica\n"
        "%%+ font Times-Roman Courier\n"
        "%%DocumentSuppliedResources: font Courier\n"
        "%%DocumentSuppliedResources:   \n"
        "%%DocumentCustomColors: (Sky Blue) (Leaf)\n"
        "%%CMYKCustomColor: 0 0.5 1 0 (Sky Blue)\n"
        "%%+ 1 0 0 0 (Other)\n"
        "%%RGBCustomColor: 0 1 0 (Leaf)\n"
        "%%DocumentProcessColors: Cyan Black\n"
        "%%EndComments\n";
    const auto s = scanText(text);
    ASSERT_EQ(s->error, 0);
    EXPECT_EQ(textsOf(s->scan.lists[kEpsNeededFonts]), (std::vector<std::string>{"Times-Roman", "Helvetica"}))
        << "a supplied font is not needed; each name once";
    EXPECT_EQ(textsOf(s->scan.lists[kEpsSuppliedFonts]), std::vector<std::string>{"Courier"});
    EXPECT_EQ(textsOf(s->scan.lists[kEpsCustomNames]), (std::vector<std::string>{"Sky Blue", "Leaf"}));
    EXPECT_EQ(textsOf(s->scan.lists[kEpsCustomColours]),
              (std::vector<std::string>{"0 0.5 1 0 (Sky Blue)", "0 1 0 (Leaf)"}))
        << "a definition of a colour the names list lacks is dropped";
    EXPECT_EQ(s->scan.info.flags & kEpsProcessMask, kEpsProcessMask);
    EXPECT_EQ(s->scan.info.listPresent[kEpsCustomColours], 1u);
    EXPECT_EQ(s->scan.info.listPresent[kEpsPlateFiles], 0u);
}

// A DOS header frames the section it names; one whose section lies past the file's end is
// no header (the whole file is scanned, the copy zeroed). Plates inside the file take
// their offsets and lengths; a plate outside the file is not taken.
TEST(EpsComments, DosHeadersAndPlatesStayInsideTheFile) {
    const std::string body =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n"
        "%%PlateFile: (Cyan) EPS #PPPPPP 10\n"
        "%%PlateFile: (Magenta) EPS #4000000000 10\n"
        "%%EndComments\nshow\n";
    std::string postScript = body + "%!PS cyan plate\n";
    const size_t plateAt = 32 + body.size();
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06zu", plateAt);
    postScript.replace(postScript.find("PPPPPP"), 6, digits);
    DosEpsHeader header;
    ASSERT_TRUE(setDosEpsPostScriptLength(header, postScript.size()));
    header.tiffOffset = uint32_t(32 + postScript.size());
    const auto bytes = dosEpsHeaderBytes(header);
    const std::string file = std::string(bytes.begin(), bytes.end()) + postScript;

    const auto s = scanText(file);
    ASSERT_EQ(s->error, 0);
    EXPECT_EQ(s->scan.info.postScriptStart, 32u);
    EXPECT_EQ(s->scan.info.postScriptEnd, plateAt) << "the section ends where the first plate starts";
    EXPECT_EQ(std::memcmp(s->scan.info.dosHeader, bytes.data(), 32), 0);
    EXPECT_TRUE(s->scan.info.flags & kEpsPlatesInFile);
    ASSERT_EQ(HandleSize(s->scan.lists[kEpsPlateFiles]), int32_t(2 * sizeof(EpsPlateFileRecord)));
    const auto* plates = reinterpret_cast<const EpsPlateFileRecord*>(*s->scan.lists[kEpsPlateFiles]);
    EXPECT_STREQ(plates[0].colourName, "Cyan");
    EXPECT_EQ(plates[0].start, plateAt);
    EXPECT_EQ(plates[0].end, plateAt + 10);
    EXPECT_STREQ(plates[1].colourName, "Magenta");
    EXPECT_EQ(plates[1].start, 0u) << "an offset past the file is not taken";

    std::string bad = file;
    bad[8] = char(0xFF), bad[9] = char(0xFF), bad[10] = char(0xFF);  // a length past the end
    const auto b = scanText(bad);
    EXPECT_EQ(b->scan.info.postScriptStart, 0u);
    EXPECT_EQ(b->scan.info.dosHeader[0], 0);
}

// The first hex section holds no more than its declared count, nor more than the lines
// can give: a count of a billion allocates only what the rest of the file could hold.
TEST(EpsComments, TheFirstHexSectionIsHeldToItsBytes) {
    for (const char* count : {"3", "1000000000"}) {
        SCOPED_TRACE(count);
        const std::string text = std::string("%!PS-Adobe-3.0\n%BeginPhotoshop: ") + count +
                                 "\n% 0A0B0C0D\n% 0E\n%EndPhotoshop\n%%EndComments\n";
        const auto s = scanText(text, kEpsScanFirstHex);
        ASSERT_EQ(s->error, 0);
        Handle h = s->scan.lists[kEpsFirstHex];
        ASSERT_TRUE(h);
        const std::vector<uint8_t> want = std::string(count) == "3" ? std::vector<uint8_t>{10, 11, 12}
                                                                   : std::vector<uint8_t>{10, 11, 12, 13, 14};
        ASSERT_EQ(HandleSize(h), int32_t(want.size()));
        EXPECT_EQ(std::memcmp(*h, want.data(), want.size()), 0);
    }
}

// A line ends at CR, LF or CR LF (also across a 64 KB block), keeps 254 characters
// whatever its length, and the comment after it is still read.
TEST(EpsComments, LinesEndAtCrOrLfAndKeep254Characters) {
    for (const char* end : {"\n", "\r", "\r\n"}) {
        for (size_t length : {size_t(0), size_t(240), size_t(254), size_t(255), size_t(65536), size_t(65536 * 2 + 7)}) {
            SCOPED_TRACE(std::to_string(length) + (end[0] == '\n' ? " LF" : end[1] ? " CRLF" : " CR"));
            const std::string nl = end;
            const std::string text = "%!PS-Adobe-3.0" + nl + "%%Title: " + std::string(length, 'T') + nl +
                                     "%%BoundingBox: 1 2 3 4" + nl + "%%DocumentNeededResources: font A" + nl +
                                     "%%+ font B" + nl + "%%EndComments" + nl + "x" + nl;
            const auto s = scanText(text);
            ASSERT_EQ(s->error, 0);
            EXPECT_EQ(std::strlen(s->scan.info.title), std::min<size_t>(length, 254 - 9));
            EXPECT_EQ(s->scan.info.boundingBox[3], 3 << 16);
            EXPECT_EQ(textsOf(s->scan.lists[kEpsNeededFonts]), (std::vector<std::string>{"A", "B"}));
            EXPECT_EQ(s->scan.info.headerBytes, text.find("%%EndComments"));
        }
    }
    // A CR that ends one block and the LF that starts the next are one line end.
    std::string text = "%!PS-Adobe-3.0\n%%Title: ";
    text += std::string(65536 - text.size() - 1, 'a') + "\r\n%%BoundingBox: 1 2 3 4\n%%EndComments\nx\n";
    const auto s = scanText(text);
    ASSERT_EQ(s->error, 0);
    EXPECT_EQ(s->scan.info.boundingBox[3], 3 << 16);
}

// How a scan ends: inside a continuation line with or without the end of the comments, a
// deferred value with no trailer (not an error; the value stays unread).
TEST(EpsComments, ScansThatEndEarly) {
    const auto inList = scanText("%!PS-Adobe-3.0\n%%EndComments\n%%DocumentNeededResources: font A\n%%+ font B");
    ASSERT_EQ(inList->error, 0);
    EXPECT_TRUE(inList->scan.info.flags & kEpsCommentsEnded);
    EXPECT_EQ(textsOf(inList->scan.lists[kEpsNeededFonts]), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(scanText("%!PS-Adobe-3.0\n%%DocumentNeededResources: font A\n%%+ font B")->error, -39);
    const auto noTrailer = scanText("%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\nshow\n");
    ASSERT_EQ(noTrailer->error, 0);
    EXPECT_EQ(noTrailer->scan.info.boundingBox[3], 0);
    EXPECT_EQ(noTrailer->scan.info.flags & kEpsProcessMask, kEpsBlack);
}

// A source of 4 GiB or more is refused: the block's 32-bit offsets could not describe it.
TEST(EpsComments, ASourceOf4GiBIsRefused) {
    class Huge : public EpsByteSource {
    public:
        uint64_t size() const override { return uint64_t(UINT32_MAX) + 1; }
        int64_t read(uint64_t offset, void* into, size_t length) override {
            const std::string_view start = "%!PS-Adobe-3.0\n%%EndComments\n";
            if (offset >= start.size()) return 0;
            const size_t n = std::min(length, start.size() - size_t(offset));
            std::memcpy(into, start.data() + offset, n);
            return int64_t(n);
        }
    } huge;
    EpsCommentScan scan;
    EXPECT_EQ(scanEpsComments(kEpsReadAlways, huge, kEpsScanColours, &scan), -36);
    EXPECT_TRUE(isZeroed(scan));
}

// A read that fails is the scan's error (-36), wherever it comes: not taken for the end of
// the section, which would give the comments read so far as the whole.
TEST(EpsComments, AReadErrorIsTheScansError) {
    class Failing : public EpsByteSource {
    public:
        explicit Failing(uint64_t from) : from_(from) {}
        uint64_t size() const override { return text_.size(); }
        int64_t read(uint64_t offset, void* into, size_t length) override {
            if (offset + length > from_) return -1;
            std::memcpy(into, text_.data() + offset, length);
            return int64_t(length);
        }

    private:
        std::string text_ = "%!PS-Adobe-3.0\n%%EndComments\n" + std::string(70000, ' ') + "\n";
        uint64_t from_;
    };
    for (const uint64_t from : {uint64_t(0), uint64_t(40)}) {
        SCOPED_TRACE(from);
        for (const uint16_t reading : {kEpsReadAlways, uint16_t(kEpsReadAlways | kEpsReadDocumentData)}) {
            Failing source(from);
            EpsCommentScan scan;
            EXPECT_EQ(scanEpsComments(reading, source, kEpsScanColours | kEpsScanFirstHex, &scan), -36);
            EXPECT_TRUE(isZeroed(scan));
        }
    }
}

// A DOS header is taken only when its section lies inside the file, summed in 64 bits
// (an offset near 4 GiB whose 32-bit sum wraps is no header), and when its checksum holds:
// the XOR of its first 28 bytes, unless the checksum is 0xFFFF or the TIFF offset is 32.
TEST(EpsComments, DosHeaderSectionsAndChecksums) {
    const std::string ps = "%!PS-Adobe-3.0\n%%BoundingBox: 1 2 3 4\n%%EndComments\nx\n";
    struct Case {
        const char* why;
        uint32_t offset, length, tiff;
        int checksum;  // -1: the XOR of the first 28 bytes
        bool taken;
    };
    const Case cases[] = {
        {"framed", 32, uint32_t(ps.size()), 0, 0xFFFF, true},
        {"wraps in 32 bits", 0xFFFFFFF0u, 0x20, 0, 0xFFFF, false},
        {"longer than the file", 32, 0xFFFFFFFFu, 0, 0xFFFF, false},
        {"inside the header", 16, 8, 0, 0xFFFF, false},
        {"bad checksum", 32, uint32_t(ps.size()), 100, 0x1234, false},
        {"good checksum", 32, uint32_t(ps.size()), 100, -1, true},
        {"checksum not checked", 32, uint32_t(ps.size()), 32, 0x1234, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DosEpsHeader header;
        header.postScriptOffset = c.offset;
        header.postScriptLength = c.length;
        header.tiffOffset = c.tiff;
        header.checksum = uint16_t(c.checksum < 0 ? 0 : c.checksum);
        const auto bytes = dosEpsHeaderBytes(header);
        std::string file = std::string(bytes.begin(), bytes.end()) + ps;
        if (c.checksum < 0) {
            uint8_t x = 0;
            for (int i = 0; i < 28; ++i) x ^= uint8_t(file[size_t(i)]);
            file[28] = char(x), file[29] = 0;
        }
        const auto s = scanText(file);
        ASSERT_EQ(s->error, 0);
        EXPECT_EQ(s->scan.info.postScriptStart, c.taken ? 32u : 0u);
        EXPECT_EQ(s->scan.info.postScriptEnd, file.size());
        EXPECT_EQ(s->scan.info.dosHeader[0], c.taken ? 0xC5 : 0);
        EXPECT_EQ(s->scan.info.boundingBox[3], c.taken ? 3 << 16 : 0) << "a file with no header starts with no comment";
    }
}

// Plate offsets and lengths past 32 bits, or whose sum passes the file's end, are not
// taken; one inside the file is, relative to the PostScript start behind a DOS header.
TEST(EpsComments, PlateOffsetsThatOverflowAreNotTaken) {
    const std::string ps =
        "%!PS-Adobe-3.0\n%%PlateFile: (Cyan) EPS #4294967295 4294967295\n"
        "%%PlateFile: (Magenta) EPS #18446744073709551615 1\n%%PlateFile: (Yellow) EPS #10 18446744073709551610\n"
        "%%PlateFile: (Black) EPS #10 5\n%%EndComments\nxxxxxxxxxxxxxxxxxxxxxxxx\n";
    DosEpsHeader header;
    header.postScriptLength = uint32_t(ps.size());
    const auto bytes = dosEpsHeaderBytes(header);
    for (const bool dos : {false, true}) {
        SCOPED_TRACE(dos);
        const auto s = scanText(dos ? std::string(bytes.begin(), bytes.end()) + ps : ps);
        ASSERT_EQ(s->error, 0);
        ASSERT_EQ(HandleSize(s->scan.lists[kEpsPlateFiles]), int32_t(4 * sizeof(EpsPlateFileRecord)));
        const auto* plates = reinterpret_cast<const EpsPlateFileRecord*>(*s->scan.lists[kEpsPlateFiles]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(plates[i].start | plates[i].end, 0u) << plates[i].colourName;
        const uint32_t at = dos ? 42 : 10;
        EXPECT_EQ(plates[3].start, at);
        EXPECT_EQ(plates[3].end, at + 5);
        EXPECT_EQ(s->scan.info.postScriptEnd, at);
    }
}

// A later image-data comment's text replaces an earlier longer one whole; a picture box
// marked for its own separations counts as a separating creator's picture (0x8000).
TEST(EpsComments, TheImageDataTextAndTheBoxFlag) {
    const auto s = scanText("%!PS-Adobe-3.0\n%%Creator: Adobe Photoshop\n%ImageData: 10 20 8 4 1 10 1 \"ABCDEFGHIJ\"\n"
                            "%ImageData: 10 20 8 4 1 10 1 \"XY\"\n%%EndComments\nx\n");
    ASSERT_EQ(s->error, 0);
    EXPECT_STREQ(s->scan.info.imageText, "XY");
    EXPECT_EQ(s->scan.info.imageColumns, 10);
    EXPECT_EQ(s->scan.info.imageBlockSize, 10);
    EXPECT_TRUE(s->scan.info.flags & kEpsPlateCreator);
    for (const uint16_t reading : {kEpsReadAlways, uint16_t(kEpsReadAlways | kEpsReadBoxFlag)}) {
        const auto plain = scanText(kPlain, kEpsScanColours, reading);
        ASSERT_EQ(plain->error, 0);
        EXPECT_EQ(bool(plain->scan.info.flags & kEpsPlateCreator), bool(reading & kEpsReadBoxFlag));
    }
}

TEST(EpsComments, CustomColourTexts) {
    struct Case {
        const char* text;
        int count;  // 4 CMYK, 3 RGB, -3 Lab
        bool ok;
        std::vector<uint16_t> values;
        const char* name;
    };
    const std::string longName = "0 0 0 0 (" + std::string(250, 'n') + ")";
    const std::string longNumber = "0." + std::string(250, '5') + " 0 0 0 (N)";
    const Case cases[] = {
        {"0 0.5 1 0 (Name)", 4, true, {0, 32767, 65535, 0}, "Name"},
        {"0 0.5 1 0", 4, false, {}, ""},
        {"0.25 2 0 (A \\(b\\))", 3, true, {16384, 65535, 0}, "A (b)"},
        {"1 0.5 0 (Lab one)#", -3, true, {65535, 32767, 0}, "Lab one"},
        {"1 0.5 0 (No hash)", -3, false, {}, ""},
        {"x 0 0 0 (N)", 4, false, {}, ""},
        {longName.c_str(), 4, false, {}, ""},
        {longNumber.c_str(), 4, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 40));
        uint16_t v[4] = {};
        std::string name;
        bool ok = false;
        if (c.count == 4) ok = readCmykCustomColour(c.text, v, &name, true);
        else if (c.count == 3) ok = readRgbCustomColour(c.text, v, &name, true);
        else EXPECT_EQ(readLabCustomColour(c.text, v, &name, true, &ok), 0);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(std::vector<uint16_t>(v, v + c.values.size()), c.values);
        EXPECT_EQ(name, c.name);
    }
    uint16_t v[3];
    std::string name;
    bool found;
    EXPECT_EQ(readLabCustomColour(nullptr, v, &name, true, &found), 4);
    EXPECT_EQ(readLabCustomColour("1 1 1 (a)#", nullptr, &name, true, &found), 5);
    EXPECT_EQ(readLabCustomColour("1 1 1 (a)#", v, nullptr, true, &found), 6);
    EXPECT_EQ(readLabCustomColour("1 1 1 (a)#", v, &name, true, nullptr), 8);
}

// The cache keeps every byte of the block and of each list, and serves only a mode its
// stored mode covers.
TEST(EpsComments, TheCacheKeepsTheBlockAndItsLists) {
    const std::string text = "%!PS-Adobe-3.0\n%%DocumentNeededFonts: Times\n%%DocumentCustomColors: (A)\n"
                             "%%CMYKCustomColor: 0 0 0 1 (A)\n%BeginPhotoshop: 2\n% 0102\n%EndPhotoshop\n%%EndComments\n";
    const auto s = scanText(text, kEpsScanFonts | kEpsScanColours | kEpsScanFirstHex);
    ASSERT_EQ(s->error, 0);
    Handle cache = writeEpsInfoCache(s->scan, kEpsScanFonts | kEpsScanColours | kEpsScanFirstHex);
    ASSERT_TRUE(cache);
    EpsCommentScan back;
    ASSERT_TRUE(readEpsInfoCache(cache, kEpsScanColours, &back));
    EXPECT_EQ(std::memcmp(&back.info, &s->scan.info, sizeof back.info), 0);
    for (int i = 0; i < kEpsInfoListCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(bool(back.lists[i]), bool(s->scan.lists[i]));
        if (!back.lists[i]) continue;
        ASSERT_EQ(HandleSize(back.lists[i]), HandleSize(s->scan.lists[i]));
        EXPECT_EQ(std::memcmp(*back.lists[i], *s->scan.lists[i], size_t(HandleSize(back.lists[i]))), 0);
    }
    EXPECT_FALSE(readEpsInfoCache(cache, kEpsScanPlates, &back)) << "a mode the cache was not made for";
    EXPECT_TRUE(isZeroed(back));
    HandleSetSize(cache, 20);
    EXPECT_FALSE(readEpsInfoCache(cache, kEpsScanColours, &back)) << "a cut cache";
    freeEpsColourInfo(&back);
    HandleDispose(cache);
}

// Every byte of the block and every one of the nine lists survives the cache: the three
// leading words, the block as it lies, then each list that is there, in the stored order.
TEST(EpsComments, TheCacheKeepsEveryFieldAndList) {
    EpsCommentScan scan;
    auto* bytes = reinterpret_cast<uint8_t*>(&scan.info);
    for (size_t i = 0; i < sizeof scan.info; ++i) bytes[i] = uint8_t(i * 7 + 1);
    for (int i = 0; i < kEpsInfoListCount; ++i) {
        if (i == kEpsSpareList2) continue;  // one list absent
        scan.lists[i] = HandleNewClear(i + 1);
        std::memset(*scan.lists[i], 'a' + i, size_t(i + 1));
    }
    Handle cache = writeEpsInfoCache(scan, 0x7F);
    ASSERT_TRUE(cache);
    uint32_t lead[3];
    std::memcpy(lead, *cache, sizeof lead);
    EXPECT_EQ(lead[0], 18761u);
    EXPECT_EQ(lead[1], 1u);
    EXPECT_EQ(lead[2], 0x7Fu);
    EpsColourInfo stored;
    std::memcpy(&stored, *cache + 12, sizeof stored);
    for (int i = 0; i < kEpsInfoListCount; ++i)
        EXPECT_EQ(stored.listPresent[i], i == kEpsSpareList2 ? 0u : 1u) << "a list is kept as a flag only";
    EXPECT_EQ(std::memcmp(&stored, &scan.info, offsetof(EpsColourInfo, listPresent)), 0);

    EpsCommentScan back;
    ASSERT_TRUE(readEpsInfoCache(cache, 0x7F, &back));
    EXPECT_EQ(std::memcmp(&back.info, &stored, sizeof stored), 0);
    for (int i = 0; i < kEpsInfoListCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(bool(back.lists[i]), i != kEpsSpareList2);
        if (!back.lists[i]) continue;
        ASSERT_EQ(HandleSize(back.lists[i]), i + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(*back.lists[i]), size_t(i + 1)), std::string(size_t(i + 1), char('a' + i)));
    }
    freeEpsColourInfo(&back);
    freeEpsColourInfo(&scan);
    HandleDispose(cache);
}

// The cache goes into the document file with the picture's content and comes back whole,
// in either byte order of the file (its words are the machine's, and a cache whose lead
// words read otherwise is scanned again).
TEST(EpsComments, TheCacheComesBackThroughTheDocumentFileInBothByteOrders) {
    EpsCommentScan scan;
    auto* bytes = reinterpret_cast<uint8_t*>(&scan.info);
    for (size_t i = 0; i < sizeof scan.info; ++i) bytes[i] = uint8_t(i * 5 + 3);
    for (int i : {int(kEpsCustomColours), int(kEpsPlateFiles)}) {
        scan.lists[i] = HandleNewClear(i + 3);
        std::memset(*scan.lists[i], 'A' + i, size_t(i + 3));
    }
    PictureContent content(nullptr, 0);
    ASSERT_EQ(content.contentTags.set(kEpsInfoCacheTag, 0, writeEpsInfoCache(scan, 0x3F)), noErr);
    EpsCommentScan written;
    ASSERT_TRUE(readEpsInfoCache(content.contentTags.get(kEpsInfoCacheTag), 0x3F, &written));
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kBigEndianOrder ? "MM" : "II");
        Handle record = storedPictureContent(content, 1, order);
        ASSERT_TRUE(record);
        const std::unique_ptr<PictureContent> read = pictureContentFromStored(record, 1, order, nullptr);
        HandleDispose(record);
        ASSERT_TRUE(read);
        EpsCommentScan back;
        ASSERT_TRUE(readEpsInfoCache(read->contentTags.get(kEpsInfoCacheTag), 0x3F, &back));
        EXPECT_EQ(std::memcmp(&back.info, &written.info, sizeof back.info), 0);
        for (int i = 0; i < kEpsInfoListCount; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(bool(back.lists[i]), bool(scan.lists[i]));
            if (!back.lists[i]) continue;
            ASSERT_EQ(HandleSize(back.lists[i]), HandleSize(scan.lists[i]));
            EXPECT_EQ(std::memcmp(*back.lists[i], *scan.lists[i], size_t(HandleSize(scan.lists[i]))), 0);
        }
        EXPECT_FALSE(readEpsInfoCache(read->contentTags.get(kEpsInfoCacheTag), 0x7F, &back))
            << "a wider scan than the cache holds is not taken from it";
        freeEpsColourInfo(&back);
    }
    freeEpsColourInfo(&written);
    freeEpsColourInfo(&scan);
}

// The installed reader scans a picture box's EPS file once (the content keeps the block)
// and gives the colour code the custom colours; a box of another type is no EPS.
TEST(EpsComments, ThePictureBoxesEpsColoursComeThroughTheInstalledReader) {
    TempFolder dir;
    const std::string path = dir.pathOf("art.eps");
    std::ofstream(path, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%DocumentCustomColors: (Spot)\n"
                                             "%%CMYKCustomColor: 0 1 0 0 (Spot)\n%%EndComments\n";
    PictureFileTable table{nullptr};
    auto boxOf = [&](uint32_t type) {
        auto box = std::make_unique<PictureBoxItem>();
        givePictureFile(box.get(), table, path, type);
        return box;
    };
    installEpsCommentReader();
    auto eps = boxOf(kEpsfFileType);
    auto tiff = boxOf(0x54494646);
    EpsPictureInfo info;
    ASSERT_EQ(readEpsPictureInfo(eps.get(), kEpsReadColours, &info), 0);
    EXPECT_EQ(textsOf(info.customColours), std::vector<std::string>{"0 1 0 0 (Spot)"});
    freeEpsPictureInfo(&info);
    EXPECT_NE(readEpsPictureInfo(tiff.get(), kEpsReadColours, &info), 0);
    // The colour code's in-use questions go through the same reader: the EPS box is
    // examined, the TIFF box is no EPS, and an EPS file that cannot be read says so.
    auto usageFlagsOf = [](ItemObject* box) {
        ColourUsageTable usage = newColourUsageTable();
        markPictureColours(box, usage, true);
        const uint32_t flags = usageTableFlags(usage);
        disposeHandleAt(usage);
        return flags;
    };
    EXPECT_EQ(usageFlagsOf(eps.get()), kUsageEpsExamined);
    EXPECT_EQ(usageFlagsOf(tiff.get()), 0u);
    // The second read comes from the content's cache: it holds though the file is gone.
    std::remove(path.c_str());
    ASSERT_EQ(readEpsPictureInfo(eps.get(), kEpsReadColours, &info), 0);
    EXPECT_EQ(textsOf(info.customColours), std::vector<std::string>{"0 1 0 0 (Spot)"});
    freeEpsPictureInfo(&info);
    clearEpsInfoCache(eps.get());
    EXPECT_NE(readEpsPictureInfo(eps.get(), kEpsReadColours, &info), 0) << "no cache and no file";
    EXPECT_EQ(usageFlagsOf(eps.get()), kUsageUnreadableColourNames);
    setEpsPictureInfoReader(nullptr);
    setEpsColourInfoReader(nullptr);
    eps.reset();
    tiff.reset();
    deleteTableRecords(table);
}

// A picture's image plate text while a job runs: a composite in colour drops it for a
// picture without plate comments, from the scan and from the cache alike; a separated
// job, grey output, a picture with plate comments and reads outside a job keep it.
TEST(EpsComments, ACompositeInColourHasNoImagePlateText) {
    TempFolder dir;
    PictureFileTable table{nullptr};
    const std::string image = "%ImageData: 10 20 8 4 1 10 1 \"XY\"\n";
    const std::string plain = "%!PS-Adobe-3.0\n%%Creator: Adobe Photoshop\n" + image + "%%EndComments\nx\n";
    const std::string plates = "%!PS-Adobe-3.0\n%%Creator: Adobe Photoshop\n" + image +
                               "%%CyanPlate: c.eps\n%%EndComments\nx\n";
    struct Case {
        const std::string* file;
        bool inJob;
        uint32_t options, flags;
        bool kept;
        const char* why;
    } cases[] = {
        {&plain, false, kOptionsColourOutput, 0, true, "no job"},
        {&plain, true, kOptionsColourOutput, 0, false, "a composite in colour"},
        {&plain, true, kOptionsColourOutput, kPrintSeparations, true, "separations"},
        {&plain, true, 0, 0, true, "grey output"},
        {&plates, true, kOptionsColourOutput, 0, true, "plate comments"},
    };
    OutputSetup setup;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.pathOf("image" + std::to_string(n++) + ".eps");
        std::ofstream(path, std::ios::binary) << *c.file;
        auto box = std::make_unique<PictureBoxItem>();
        givePictureFile(box.get(), table, path, kEpsfFileType);
        const PsColourState before = psColourState();
        psColourState().outputOptions = c.options;
        psColourState().printFlags = c.flags;
        if (c.inJob) pushOutputSetup(&setup);
        // The first read scans the file, the second comes from the cache.
        for (int read = 0; read < 2; ++read) {
            EpsCommentScan scan;
            ASSERT_EQ(readEpsColourInfoOfBox(box.get(), kEpsScanColours, &scan), 0);
            EXPECT_STREQ(scan.info.imageText, c.kept ? "XY" : "") << "read " << read;
            EXPECT_EQ(scan.info.imageColumns, 10) << "the rest of the comment stays";
            freeEpsColourInfo(&scan);
        }
        if (c.inJob) popOutputSetup(&setup);
        psColourState() = before;
        EpsCommentScan outside;
        ASSERT_EQ(readEpsColourInfoOfBox(box.get(), kEpsScanColours, &outside), 0);
        EXPECT_STREQ(outside.info.imageText, "XY") << "the cache keeps the text";
        freeEpsColourInfo(&outside);
        box.reset();
    }
    deleteTableRecords(table);
}

// A module reads a box's block through the function table: the block as scanned, each
// list's Handle in its word (the module's to free through slot 4317); an item that is no
// EPS picture, and no block to fill, are errors of the pair. The parsers give their names
// as C texts in the 240 bytes a name can take.
TEST(EpsComments, ModulesReadTheBlockAndParseItsTextsThroughTheTable) {
    auto slots = std::make_unique<ModuleCallbackTable>();
    fillModuleCallbackTable(slots.get());
    const auto read = moduleSlotFunction<moduleSlot::readEpsColourInfo>(*slots);
    const auto release = moduleSlotFunction<moduleSlot::apiFreeEpsColourInfo>(*slots);
    const auto cmyk = moduleSlotFunction<moduleSlot::parseCmykCustomColour>(*slots);
    const auto rgb = moduleSlotFunction<moduleSlot::parseRgbCustomColour>(*slots);
    const auto lab = moduleSlotFunction<moduleSlot::parseLabCustomColour>(*slots);
    ASSERT_EQ(read, &readEpsColourInfo);
    ASSERT_EQ(release, &apiFreeEpsColourInfo);
    ASSERT_EQ(cmyk, &parseCmykCustomColour);
    ASSERT_EQ(rgb, &parseRgbCustomColour);
    ASSERT_EQ(lab, &parseLabCustomColour);

    TempFolder dir;
    PictureFileTable table{nullptr};
    const std::string path = dir.pathOf("spot.eps");
    std::ofstream(path, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 30 40\n"
                                             "%%DocumentNeededFonts: Courier\n%%DocumentCustomColors: (Spot)\n"
                                             "%%CMYKCustomColor: 0 1 0 0 (Spot)\n%%EndComments\n";
    auto box = std::make_unique<PictureBoxItem>();
    givePictureFile(box.get(), table, path, kEpsfFileType);
    EpsColourInfo block;
    std::memset(&block, 0xA5, sizeof block);
    ASSERT_EQ(read(box.get(), kEpsScanFonts | kEpsScanColours, &block), 0);
    EXPECT_EQ(lastErrorCode(), 0);
    EXPECT_EQ(block.boundingBox[1], 1 << 16);
    EXPECT_EQ(block.boundingBox[2], 40 << 16);
    const Handle names = Handle::fromRef(block.listPresent[kEpsCustomNames]);
    const Handle definitions = Handle::fromRef(block.listPresent[kEpsCustomColours]);
    EXPECT_EQ(textsOf(Handle::fromRef(block.listPresent[kEpsNeededFonts])), std::vector<std::string>{"Courier"});
    EXPECT_EQ(textsOf(names), std::vector<std::string>{"Spot"});
    EXPECT_EQ(textsOf(definitions), std::vector<std::string>{"0 1 0 0 (Spot)"});
    EXPECT_EQ(block.listPresent[kEpsPlateFiles], 0u) << "no plates, no list";
    EXPECT_EQ(release(&block), 0);
    EXPECT_FALSE(HandleIsValid(names)) << "the module's free disposes the lists";
    EXPECT_FALSE(HandleIsValid(definitions));
    for (uint32_t word : block.listPresent) EXPECT_EQ(word, 0u);
    EXPECT_EQ(release(&block), 0) << "a second free finds nothing";

    auto tiff = std::make_unique<PictureBoxItem>();
    givePictureFile(tiff.get(), table, path, 0x54494646);
    std::memset(&block, 0xA5, sizeof block);
    EXPECT_EQ(read(tiff.get(), kEpsScanColours, &block), -43);
    EXPECT_EQ(lastErrorCode(), -43);
    EXPECT_TRUE(std::all_of(reinterpret_cast<const uint8_t*>(&block), reinterpret_cast<const uint8_t*>(&block + 1),
                            [](uint8_t b) { return b == 0; }))
        << "a failed read leaves the block zeroed";
    EXPECT_EQ(read(nullptr, kEpsScanColours, &block), -43);
    EXPECT_EQ(read(box.get(), kEpsScanColours, nullptr), kApiOutOfRange);

    // Slot 3196 reads as 397 does, and with embedded finds the PostScript inside data of the
    // program's own by its header text (a DOS header is not looked for).
    const auto readEx = moduleSlotFunction<moduleSlot::readEpsColourInfoEx>(*slots);
    ASSERT_EQ(readEx, &readEpsColourInfoEx);
    const std::string lead = "data of our own before the PostScript\n";
    const std::string inside = dir.pathOf("inside.eps");
    std::ofstream(inside, std::ios::binary) << lead << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 30 40\n%%EndComments\n";
    for (const uint16_t embedded : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(embedded);
        auto held = std::make_unique<PictureBoxItem>();
        givePictureFile(held.get(), table, embedded ? inside : path, kEpsfFileType);
        EpsColourInfoRequest request{held.get(), uint16_t(kEpsScanFonts | kEpsScanColours), embedded, &block};
        std::memset(&block, 0xA5, sizeof block);
        ASSERT_EQ(readEx(&request), 0);
        EXPECT_EQ(block.boundingBox[2], 40 << 16);
        EXPECT_EQ(block.postScriptStart, embedded ? lead.size() : 0u);
        EXPECT_EQ(release(&block), 0);
    }
    EpsColourInfoRequest noBlock{box.get(), kEpsScanColours, 0, nullptr};
    EXPECT_EQ(readEx(&noBlock), kApiOutOfRange);
    EXPECT_EQ(readEx(nullptr), kApiNoObject);
    EXPECT_EQ(lastErrorCode(), kApiNoObject);

    uint16_t values[4] = {};
    char name[kEpsColourNameSize];
    EXPECT_TRUE(cmyk("0 .5 1 0 (Deep\\051Blue)", values, name, 1));
    EXPECT_EQ(values[1], 32767);
    EXPECT_EQ(values[2], 65535);
    EXPECT_STREQ(name, "Deep)Blue");
    EXPECT_TRUE(cmyk("0 .5 1 0 (Deep\\051Blue)", nullptr, name, 0));
    EXPECT_STREQ(name, "(Deep\\051Blue)") << "undecoded";
    EXPECT_FALSE(cmyk("0 .5 1 0", values, name, 1)) << "a name is needed";
    EXPECT_TRUE(rgb("1 0 0 (Red)", values, nullptr, 1));
    EXPECT_EQ(values[0], 65535);
    // A name at the parsers' limit fits the buffer with its zero; one longer is refused.
    const std::string longest(239, 'n');
    EXPECT_TRUE(rgb(("1 0 0 " + longest).c_str(), values, name, 0));
    EXPECT_EQ(std::string(name), longest);
    EXPECT_FALSE(rgb(("1 0 0 " + longest + "n").c_str(), values, name, 0));
    uint8_t found = 9;
    EXPECT_EQ(lab("50 .5 .25 (Lab)#", values, name, 1, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(name, "Lab");
    EXPECT_EQ(lab("50 .5 .25 (Lab)", values, name, 1, &found), 0);
    EXPECT_EQ(found, 0) << "no \"#\": no Lab text";
    EXPECT_EQ(lab("", values, name, 1, &found), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    EXPECT_EQ(lab("1 2 3 (L)#", nullptr, name, 1, &found), 5);
    EXPECT_EQ(lab("1 2 3 (L)#", values, nullptr, 1, &found), 6);
    EXPECT_EQ(lab("1 2 3 (L)#", values, name, 1, nullptr), 8);
    box.reset();
    tiff.reset();
    deleteTableRecords(table);
}

}  // namespace
