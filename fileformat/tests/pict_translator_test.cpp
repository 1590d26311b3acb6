// PICT pictures translated into metafiles and bitmaps: the records written for each kind
// of opcode, the headers, bounded operands, and pictures made by netpbm and ImageMagick
// played into a raster and compared with their source image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fileformat/pict_translator.h"
#include "fileformat/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/bitmaps.h"
#include "toolbox/files.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/metafile.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/run_program.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A PICT built opcode by opcode, big-endian.
struct Pict {
    // Starts with the two-byte size field and the frame, so opcodes begin at offset 10, which is
    // even.
    std::vector<uint8_t> bytes;
    int version;
    // The frame is top, left, bottom, right, so the default one is 200 wide and 100 high. A
    // version 2 picture gets its version opcode here; a version 1 picture goes straight on to its
    // opcodes.
    explicit Pict(int version = 1, std::initializer_list<int16_t> frame = {0, 0, 100, 200}) : version(version) {
        w(0);
        for (int16_t v : frame) w(v);
        if (version == 2) w(0x0011), w(0x02FF);
    }
    Pict& b(uint8_t v) { bytes.push_back(v); return *this; }
    // Goes through an unsigned value so that the high byte of a negative number comes out right:
    // -2 becomes 0xFF, 0xFE.
    Pict& w(int16_t v) { b(uint8_t(uint16_t(v) >> 8)); return b(uint8_t(v)); }
    Pict& l(int32_t v) { w(int16_t(v >> 16)); return w(int16_t(v)); }
    // A version 1 opcode is one byte, so the high byte of the code is dropped. A version 2 opcode
    // is a word at an even offset, so a zero byte is added after odd data; without it the reader
    // would take the opcode's two halves from different words.
    Pict& op(uint16_t code) {
        if (version == 1) return b(uint8_t(code));
        if (bytes.size() & 1) b(0);
        return w(int16_t(code));
    }
    Pict& words(std::initializer_list<int16_t> vs) {
        for (int16_t v : vs) w(v);
        return *this;
    }
    Pict& end() { return op(0xFF); }
};

// A metafile record reduced to what the tests compare: its function and at most the first 16
// parameter words.
struct Record {
    uint16_t function;
    std::vector<int16_t> params;
};

class PictTranslator : public ::testing::Test {
protected:
    // Runs before each test, as translate fetches the font table from the program's resources.
    void SetUp() override { useProgramResources(); }

    // Runs one translation with the real font table. The table is copied into a member because the
    // options only point at it, and the resource is released before the translation starts.
    int16_t translate(const std::vector<uint8_t>& pict, std::vector<uint8_t>* out, int32_t extra = 0) {
        Handle fonts = ResourceGet1(fourCC("P2MF"), 1);
        EXPECT_TRUE(fonts);
        fonts_.assign(*fonts, *fonts + HandleSize(fonts));
        ResourceRelease(fonts);
        PictTranslation options;
        options.fontTable = fonts_.data();
        options.fontTableSize = fonts_.size();
        options.extraBytes = extra;
        const int16_t result = translatePictData(pict.data(), pict.size(), options, out);
        // The pictures these tests build are the pict_translation_fuzzer seeds (not those
        // that other programs made).
        if (result == 0 && ownPictures_) {
            EXPECT_TRUE(writeSeedIfAsked("fileformat/fuzz/seeds", "pict_translation_fuzzer", seedNameOf("pict", pict), pict));
        }
        return result;
    }

    // The records of a translated metafile after the opening ones (which are checked once).
    std::vector<Record> records(const std::vector<uint8_t>& out, bool skipOpening = true) {
        std::vector<Record> rs;
        EXPECT_GE(out.size(), sizeof(PictureBlock));
        // The metafile begins right behind the picture block, so the walk gets the pointer and the
        // length without that block.
        int e = MetafileWalk(out.data() + sizeof(PictureBlock), out.size() - sizeof(PictureBlock), nullptr,
                             [&](const MetafileRecord& r) {
                                 Record rec{r.function, {}};
                                 // The limit of 16 words keeps records that carry a whole bitmap
                                 // short; the comparisons here need no more.
                                 for (uint32_t i = 0; 2 * i < r.paramBytes && i < 16; ++i) rec.params.push_back(r.word(i));
                                 rs.push_back(rec);
                                 return true;
                             });
        EXPECT_EQ(e, 0);
        // Drops map mode, window origin, window extent, text alignment and the saving of the
        // context. What the picture draws is left, with the closing restore at the end.
        if (skipOpening && rs.size() >= 5) rs.erase(rs.begin(), rs.begin() + 5);
        return rs;
    }
    static std::vector<uint16_t> functions(const std::vector<Record>& rs) {
        std::vector<uint16_t> f;
        for (const Record& r : rs) f.push_back(r.function);
        return f;
    }

    std::vector<uint8_t> fonts_;
    // ToolPictures turns this off, so that only pictures built in these tests are kept as seeds.
    bool ownPictures_ = true;
};

TEST_F(PictTranslator, EndOnlyPictureGivesTheHeadersAndOpeningRecords) {
    std::vector<uint8_t> out;
    ASSERT_EQ(translate(Pict(1).end().bytes, &out), 0);
    // The picture block takes 46 bytes, the placeable header 22, the metafile header 18 and the
    // records 56, the end record included: 46 + 22 + 18 + 56 = 142. Other tests use 142 as the
    // sign that nothing was drawn.
    ASSERT_EQ(out.size(), 142u);
    PictureBlock block = readRecord<PictureBlock>(out.data(), false);
    EXPECT_EQ(+block.totalSize, 142u);
    EXPECT_EQ(+block.width, 200);
    EXPECT_EQ(+block.height, 100);
    EXPECT_EQ(+block.isMetafile, 1);
    MetafileImage image;
    ASSERT_EQ(MetafileWalk(out.data() + 46, out.size() - 46, &image, nullptr), 0);
    EXPECT_TRUE(image.placeable);
    EXPECT_EQ(+image.placeableHeader.checksum, placeableChecksum(image.placeableHeader));
    // The checksum is the exclusive or of the header's first ten little-endian words. It is worked
    // out here from the raw bytes as well, so a mistake in placeableChecksum cannot hide by being
    // used on both sides.
    uint16_t xorOfWords = 0;
    for (int i = 0; i < 10; ++i) xorOfWords ^= uint16_t(out[46 + 2 * i] | out[47 + 2 * i] << 8);
    EXPECT_EQ(+image.placeableHeader.checksum, xorOfWords);
    EXPECT_EQ(+image.header.objects, 1);
    EXPECT_EQ(+image.header.sizeWords, 71u);
    EXPECT_EQ(+image.header.type, 1);
    std::vector<Record> rs = records(out, false);
    EXPECT_EQ(functions(rs), (std::vector<uint16_t>{kMetaSetMapMode, kMetaSetWindowOrg, kMetaSetWindowExt,
                                                    kMetaSetTextAlign, kMetaSaveDc, kMetaRestoreDc}));
    // Metafile parameters are stored last argument first, so the height of 100 comes before the
    // width of 200.
    EXPECT_EQ(rs[2].params, (std::vector<int16_t>{100, 200}));
    // -1 restores the context that was saved last, which undoes the save among the opening
    // records.
    EXPECT_EQ(rs[5].params, (std::vector<int16_t>{-1}));
}

TEST_F(PictTranslator, HeaderFailures) {
    std::vector<uint8_t> out;
    // Top and bottom are both 10, so the frame has no height.
    EXPECT_EQ(translate(Pict(1, {10, 10, 10, 50}).end().bytes, &out), kPictEmptyFrame);
    EXPECT_TRUE(out.empty());
    // Three bytes cannot hold the size and the frame. The result combines the kind of failure with
    // the step at which it happened.
    EXPECT_EQ(translate({0, 0, 0}, &out), kPictReadFailed | kPictStepHeader);
    // A picture that never ends.
    EXPECT_EQ(translate(Pict(1).op(0).bytes, &out), kPictReadFailed | kPictStepOpcode);
    EXPECT_TRUE(out.empty());
    // The extra bytes must be there.
    EXPECT_EQ(translate(Pict(1).end().b(1).b(2).bytes, &out, 3), kPictReadFailed | kPictStepExtraBytes);
    // The two bytes behind the end opcode are copied to the end of the output and counted in its
    // total: 142 + 2 = 144, with the last one at index 143.
    ASSERT_EQ(translate(Pict(1).end().b(1).b(2).bytes, &out, 2), 0);
    EXPECT_EQ(out.size(), 144u);
    EXPECT_EQ(+readRecord<PictureBlock>(out.data(), false).totalSize, 144u);
    EXPECT_EQ(out[143], 2);
}

TEST_F(PictTranslator, ExtendedHeaderScalesTheBoundingBox) {
    Pict p(2, {0, 0, 200, 100});
    // The resolutions are 16.16 fixed-point numbers, here 144 dots per inch. The frame of 100 by
    // 200 is halved to 72 dots per inch, which gives the 50 by 100 expected below.
    p.op(0x0C00).words({-2, 0}).l(144 << 16).l(144 << 16).words({0, 0, 200, 100}).l(0).end();
    std::vector<uint8_t> out;
    ASSERT_EQ(translate(p.bytes, &out), 0);
    PlaceableMetafileHeader h = readRecord<PlaceableMetafileHeader>(out.data() + 46, false);
    EXPECT_EQ(+h.left, 0);
    EXPECT_EQ(+h.top, 0);
    EXPECT_EQ(+h.right, 50);
    EXPECT_EQ(+h.bottom, 100);
}

TEST_F(PictTranslator, ShapesSelectTheirObjectsOnce) {
    std::vector<uint8_t> out;
    Pict p;
    // Two framed rectangles one after the other: pen and brush are created and selected before the
    // first, and the second adds just its own record.
    p.op(0x30).words({10, 20, 30, 40}).op(0x30).words({11, 21, 31, 41}).end();
    ASSERT_EQ(translate(p.bytes, &out), 0);
    std::vector<Record> rs = records(out);
    EXPECT_EQ(functions(rs),
              (std::vector<uint16_t>{kMetaSetRop2, kMetaCreatePenIndirect, kMetaSelectObject, kMetaCreateBrushIndirect,
                                     kMetaSelectObject, kMetaRectangle, kMetaRectangle, kMetaRestoreDc}));
    // The opcode gives top, left, bottom, right; the record holds bottom, right, top, left.
    EXPECT_EQ(rs[5].params, (std::vector<int16_t>{30, 40, 10, 20}));
    // One more than the pen and the brush that were created, just as the empty picture has a count
    // of 1.
    EXPECT_EQ(+readRecord<MetafileHeader>(out.data() + 68, false).objects, 3);

    // A new fill pattern is created at the next fill: creation, selection, then the old
    // brush goes.
    Pict q;
    // Opcode 0x3C has no operand and fills the rectangle of the 0x34 before it, so the pattern is
    // all that changes between the two fills.
    q.op(0x34).words({0, 0, 5, 5}).op(0x0A).words({0x55AA, 0x55AA, 0x55AA, 0x55AA}).op(0x3C).end();
    ASSERT_EQ(translate(q.bytes, &out), 0);
    rs = records(out);
    auto f = functions(rs);
    auto firstFill = std::find(f.begin(), f.end(), kMetaRectangle);
    ASSERT_NE(firstFill, f.end());
    // Only what follows the first rectangle is compared, which leaves out the objects set up for
    // the first fill. The old brush may go only after the new one is selected, as a selected
    // object must not be deleted.
    std::vector<uint16_t> after(firstFill + 1, f.end());
    EXPECT_EQ(after, (std::vector<uint16_t>{kMetaDibCreatePatternBrush, kMetaSelectObject, kMetaDeleteObject,
                                            kMetaRectangle, kMetaRestoreDc}));
}

TEST_F(PictTranslator, ThickLinesBecomePolygons) {
    std::vector<uint8_t> out;
    Pict p;
    // A pen of 3 by 3 moves from (0, 0) to (10, 0). The area it sweeps has the corners (0, 0), (3,
    // 0), (13, 0), (13, 3), (10, 3) and (0, 3), which the polygon lists as x, y behind the count
    // of 6.
    p.op(0x07).words({3, 3}).op(0x20).words({0, 0, 0, 10}).end();
    ASSERT_EQ(translate(p.bytes, &out), 0);
    std::vector<Record> rs = records(out);
    auto polygon = std::find_if(rs.begin(), rs.end(), [](const Record& r) { return r.function == kMetaPolygon; });
    ASSERT_NE(polygon, rs.end());
    EXPECT_EQ(polygon->params, (std::vector<int16_t>{6, 0, 0, 3, 0, 13, 0, 13, 3, 10, 3, 0, 3}));
    // A thin line is a LINETO.
    Pict q;
    // The second line names only its end point and goes on from the end of the first, so one move
    // serves both lines.
    q.op(0x20).words({1, 2, 3, 4}).op(0x21).words({5, 6}).end();
    ASSERT_EQ(translate(q.bytes, &out), 0);
    rs = records(out);
    auto f = functions(rs);
    EXPECT_EQ(std::count(f.begin(), f.end(), kMetaMoveTo), 1);
    EXPECT_EQ(std::count(f.begin(), f.end(), kMetaLineTo), 2);
}

TEST_F(PictTranslator, ClosedPolygonDropsItsLastPoint) {
    std::vector<uint8_t> out;
    Pict p;
    p.op(0x71).words({22, 0, 0, 10, 10, 0, 0, 0, 10, 10, 10, 0, 0}).end();
    ASSERT_EQ(translate(p.bytes, &out), 0);
    std::vector<Record> rs = records(out);
    auto polygon = std::find_if(rs.begin(), rs.end(), [](const Record& r) { return r.function == kMetaPolygon; });
    ASSERT_NE(polygon, rs.end());
    // The picture gives points as vertical, horizontal and the metafile as x, y, so the point 0,
    // 10 comes out as 10, 0.
    EXPECT_EQ(polygon->params, (std::vector<int16_t>{3, 0, 0, 10, 0, 10, 10}));
    // An open frame polygon is a polyline.
    Pict q;
    q.op(0x70).words({22, 0, 0, 10, 10, 0, 0, 0, 10, 10, 10, 5, 5}).end();
    ASSERT_EQ(translate(q.bytes, &out), 0);
    auto f = functions(records(out));
    EXPECT_NE(std::find(f.begin(), f.end(), kMetaPolyline), f.end());
}

TEST_F(PictTranslator, TextIsTranslatedToTheWindowsCharacterSet) {
    std::vector<uint8_t> out;
    Pict p;
    p.op(0x28).words({50, 20}).b(2).b('A').b(0x8E).end();  // Mac e-acute
    ASSERT_EQ(translate(p.bytes, &out), 0);
    std::vector<Record> rs = records(out);
    auto t = std::find_if(rs.begin(), rs.end(), [](const Record& r) { return r.function == kMetaTextOut; });
    ASSERT_NE(t, rs.end());
    // The parameters are the count, the text packed two characters to a word with the first in the
    // low byte, then y and x. 0x8E has become 0xE9, the same letter in the Windows set.
    EXPECT_EQ(t->params, (std::vector<int16_t>{2, int16_t('A' | 0xE9 << 8), 50, 20}));
    auto f = functions(rs);
    EXPECT_NE(std::find(f.begin(), f.end(), kMetaCreateFontIndirect), f.end());
}

TEST_F(PictTranslator, SkippedOpcodesConsumeTheirData) {
    std::vector<uint8_t> out;
    // 0x5D has no data, 0x55 eight bytes; then a version 2 picture aligns its opcodes.
    Pict p;
    // The comment opcode 0xA1 carries a kind, a length of 3 and three bytes. If any length were
    // misjudged, data bytes would be read as opcodes and the end would be missed or something
    // drawn.
    p.op(0x5D).op(0x55).words({1, 2, 3, 4}).op(0xA1).words({0, 3}).b(1).b(2).b(3).end();
    ASSERT_EQ(translate(p.bytes, &out), 0);
    EXPECT_EQ(out.size(), 142u);
    Pict q(2);
    // The expression comes to 0x8100, an opcode followed by a four-byte length. Its three data
    // bytes leave an odd offset, so the end opcode is found only if the padding byte is skipped as
    // well.
    q.op(0x00A0).w(7).op(0x0022 - 0x22 + 0x8100).l(3).b(1).b(2).b(3).end();  // a long opcode, odd data
    ASSERT_EQ(translate(q.bytes, &out), 0);
    EXPECT_EQ(out.size(), 142u);
}

// Operands that claim more data than the picture holds fail without reading past it.
TEST_F(PictTranslator, OperandsAreBoundedByTheirData) {
    struct Case { std::vector<uint8_t> pict; const char* why; };
    auto cut = [](Pict p) { return p.bytes; };
    // The sizes contradict the data in different ways. The first polygon claims 400 bytes and has
    // 14, the second claims 4 where size and box alone need 10, and a bitmap row of 2 bytes cannot
    // hold 64 one-bit pixels, which take 8.
    const Case cases[] = {
        {cut(Pict().op(0x71).words({400, 0, 0, 10, 10, 0, 0})), "polygon size past the end"},
        {cut(Pict().op(0x71).words({4, 0})), "polygon smaller than its box"},
        {cut(Pict().op(0x01).words({30, 0, 0, 10, 10})), "clip region past the end"},
        {cut(Pict().op(0x81).words({5000, 0, 0, 10, 10, 0})), "region past the end"},
        {cut(Pict().op(0x28).words({1, 1}).b(200).b('x')), "text count past the end"},
        {cut(Pict().op(0x98).words({int16_t(0x8010), 0, 0, 0x4000, 0x4000})), "pixel map too large"},
        {cut(Pict().op(0x98).words({2, 0, 0, 2, 64, 0, 0, 2, 64, 0, 0, 2, 64, 0})), "bitmap row too short"},
        {cut(Pict().op(0x90).words({2, 0, 0, 4, 16, 0, 0, 4, 16, 0, 0, 4, 16, 0}).w(0)), "bitmap pixels missing"},
        {cut(Pict().op(0xA1).words({0, 100}).b(0)), "comment past the end"},
        {cut(Pict().op(0x0E).l(12345)), "old colour unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> pict = c.pict;
        // The end opcode is added because a picture without one fails anyway. Without it a case
        // could pass although its operand had been accepted.
        pict.push_back(0xFF);
        std::vector<uint8_t> out;
        EXPECT_NE(translate(pict, &out), 0);
        EXPECT_TRUE(out.empty());
    }
}

// A one-bit bitmap covering the frame becomes a bitmap image; drawn after anything else,
// it is a blit in the metafile.
TEST_F(PictTranslator, SingleBitmapPictureBecomesABitmap) {
    auto withBitmap = [](bool drawFirst) {
        Pict p(1, {0, 0, 2, 8});
        if (drawFirst) p.op(0x16).w(1);  // character extra: one record
        // The rows are two bytes long but the bitmap is 8 pixels wide, so the second byte of each
        // row is filler. Bounds, source and destination are all the same 2 by 8 rectangle as the
        // frame, which is why the bitmap alone can stand for the picture.
        p.op(0x90).words({2, 0, 0, 2, 8, 0, 0, 2, 8, 0, 0, 2, 8, 0}).b(0xF0).b(0).b(0x0F).b(0);
        return p.end().bytes;
    };
    std::vector<uint8_t> out;
    ASSERT_EQ(translate(withBitmap(false), &out), 0);
    PictureBlock block = readRecord<PictureBlock>(out.data(), false);
    EXPECT_EQ(+block.isMetafile, 0);
    // With a bitmap image, a BMP file starts behind the block where a metafile would otherwise be.
    EXPECT_EQ(out[46], 'B');
    EXPECT_EQ(out[47], 'M');
    EXPECT_EQ(+block.totalSize, out.size());
    ASSERT_EQ(translate(withBitmap(true), &out), 0);
    EXPECT_EQ(+readRecord<PictureBlock>(out.data(), false).isMetafile, 1);
    auto f = functions(records(out));
    EXPECT_NE(std::find(f.begin(), f.end(), kMetaDibBitBlt), f.end());
    // Both play to the same pixels.
    std::vector<uint8_t> bitmapOut;
    // Translated again because out now holds the metafile, and both results are needed at once.
    ASSERT_EQ(translate(withBitmap(false), &bitmapOut), 0);
    MemoryCanvas a(8, 2), b(8, 2);
    ASSERT_EQ(playTranslatedPicture(a.dc, bitmapOut.data(), bitmapOut.size(), {0, 0, 8, 2}), 0);
    ASSERT_EQ(playTranslatedPicture(b.dc, out.data(), out.size(), {0, 0, 8, 2}), 0);
    // A set bit is black: 0xF0 blackens the left four pixels of the first row and 0x0F the right
    // four of the second. Rows in the wrong order or swapped colours would show at once.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(a.raster().rgb(x, 0), x < 4 ? 0u : 0xFFFFFFu) << x;
        EXPECT_EQ(a.raster().rgb(x, 1), x < 4 ? 0xFFFFFFu : 0u) << x;
        EXPECT_EQ(a.raster().rgb(x, 0), b.raster().rgb(x, 0));
        EXPECT_EQ(a.raster().rgb(x, 1), b.raster().rgb(x, 1));
    }
}

TEST_F(PictTranslator, DrawingPlaysIntoARaster) {
    // A filled black rectangle and an erased hole in it.
    Pict p(1, {0, 0, 20, 20});
    p.op(0x31).words({2, 2, 18, 18}).op(0x32).words({8, 8, 12, 12}).end();
    std::vector<uint8_t> out;
    ASSERT_EQ(translate(p.bytes, &out), 0);
    // The 20 by 20 frame is played at twice its size, so the painted square covers 4 to 36 and the
    // hole 16 to 24. The four pixels read below lie outside, in the paint, in the hole and outside
    // again.
    MemoryCanvas canvas(40, 40);
    SysRect all{0, 0, 40, 40};
    // The picture does not paint its margin, so the canvas gets a known colour first.
    FillRect(canvas.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
    ASSERT_EQ(playTranslatedPicture(canvas.dc, out.data(), out.size(), {0, 0, 40, 40}), 0);
    EXPECT_EQ(canvas.raster().rgb(1, 1), 0xFFFFFFu);
    EXPECT_EQ(canvas.raster().rgb(10, 10), 0u);      // painted, scaled by two
    EXPECT_EQ(canvas.raster().rgb(20, 20), 0xFFFFFFu);  // erased
    EXPECT_EQ(canvas.raster().rgb(38, 38), 0xFFFFFFu);
}

// The entry points: a handle in memory and a file with its 512-byte header.
TEST_F(PictTranslator, EntryPointsTranslateHandlesAndFiles) {
    std::vector<AlertRecord> shown;
    // Records each alert and answers it with 1, so that a failure can be checked by its message
    // number.
    AlertSetResponder([&](const AlertRecord& r) {
        shown.push_back(r);
        return int16_t(1);
    });
    std::vector<uint8_t> pict = Pict().op(0x31).words({1, 2, 3, 4}).end().bytes, want;
    ASSERT_EQ(translate(pict, &want), 0);
    Handle h = HandleNew(int32_t(pict.size()));
    std::copy(pict.begin(), pict.end(), *h);
    // With true the test does not touch the handle again. With false, as for the bad picture
    // below, it goes on using the handle and disposes of it itself.
    Handle out = translatePictHandle(h, true, 0, nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::vector<uint8_t>(*out, *out + HandleSize(out)), want);
    HandleDispose(out);
    // A bad picture shows message 106 and gives nothing; the add-on function checks its
    // arguments first.
    Handle bad = HandleNew(4);
    // Four bytes are fewer than the size and frame need, so the translation fails at the header.
    std::fill(*bad, *bad + 4, 0);
    EXPECT_FALSE(translatePictHandle(bad, false, 0, nullptr));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().message, kPictMessageHandleFailure);
    Handle result;
    // Results 4 and 5 tell a missing picture from a missing place for the result.
    EXPECT_EQ(translatePictForModule(nullptr, &result, false, 0), 4);
    EXPECT_EQ(translatePictForModule(bad, nullptr, false, 0), 5);
    HandleDispose(bad);

    TempFolder folder;
    std::string path = folder.path() + "/picture.pict";
    {
        std::ofstream f(path, std::ios::binary);
        // The file header is all zeros: the translation must step over it and give the same bytes
        // as the picture in memory.
        f << std::string(kPictFileHeaderSize, '\0');
        f.write(reinterpret_cast<const char*>(pict.data()), std::streamsize(pict.size()));
    }
    int16_t ref;
    ASSERT_EQ(FileOpenPath(path.c_str(), false, &ref), 0);
    // After a success the ref is still open and the caller closes it. After a cancel or a failure
    // it is already closed, so those cases below must not close it again.
    ASSERT_EQ(translatePictFile(ref, &result, 0, nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(*result, *result + HandleSize(result)), want);
    HandleDispose(result);
    FileClose(ref);
    // Cancelled on the first read, and failed: either way the file is closed.
    PictFileMonitor cancel;
    cancel.cancelRequested = [] { return true; };
    ASSERT_EQ(FileOpenPath(path.c_str(), false, &ref), 0);
    EXPECT_EQ(translatePictFile(ref, &result, 0, nullptr, &cancel), kPictFileCancelled);
    EXPECT_FALSE(FileRefIsOpen(ref));
    std::vector<size_t> progress;
    PictFileMonitor report;
    report.progress = [&](size_t at, size_t) { progress.push_back(at); };
    ASSERT_EQ(FileOpenPath(path.c_str(), false, &ref), 0);
    ASSERT_EQ(translatePictFile(ref, &result, kPictFileShowsProgress, nullptr, &report), 0);
    HandleDispose(result);
    FileClose(ref);
    ASSERT_FALSE(progress.empty());
    // Progress counts from the start of the file, so the last report is the 512 header bytes plus
    // the picture.
    EXPECT_EQ(progress.back(), kPictFileHeaderSize + pict.size());
    // The temporary stream is closed at the end of the statement, so the five bytes are in the
    // file before it is opened. They do not even fill the file header.
    std::ofstream(path, std::ios::binary) << "short";
    ASSERT_EQ(FileOpenPath(path.c_str(), false, &ref), 0);
    EXPECT_EQ(translatePictFile(ref, &result, 0, nullptr), kPictFileFailed);
    EXPECT_FALSE(FileRefIsOpen(ref));
    // The responder writes to a vector of this test, so it is removed before that vector goes.
    AlertSetResponder(nullptr);
}

// Three bytes a pixel in the order red, green, blue, rows from the top with no padding between
// them, as in a binary PPM.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Image testImage() {
    // At most 216 colours, which ppmtopict needs.
    static const uint8_t levels[] = {0, 51, 102, 153, 204, 255};
    Image im{38, 24, {}};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            // Red changes with every column and green with every row, by 51 levels or more. A
            // picture that is off by a single pixel therefore differs by far more than
            // kChannelTolerance.
            im.rgb.push_back(levels[x % 6]);
            im.rgb.push_back(levels[y % 6]);
            im.rgb.push_back(levels[(x / 6 + y / 4) % 6]);
        }
    return im;
}

void writePpm(const Image& im, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6 " << im.width << " " << im.height << " 255\n";
    f.write(reinterpret_cast<const char*>(im.rgb.data()), std::streamsize(im.rgb.size()));
}

bool readPpm(const std::string& path, Image* im) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxValue;
    if (!(f >> magic >> im->width >> im->height >> maxValue) || magic != "P6" || maxValue != 255) return false;
    // Exactly one whitespace character separates the header from the pixels, and the extraction
    // above leaves it unread. If it stayed, all samples would be shifted by one byte.
    f.get();
    im->rgb.resize(size_t(im->width) * im->height * 3);
    // False if the file ends before the last pixel.
    return bool(f.read(reinterpret_cast<char*>(im->rgb.data()), std::streamsize(im->rgb.size())));
}

// The largest difference of a channel between the played raster and the image.
int largestDifference(Raster& raster, const Image& im) {
    // Looks only at the area of the image, counted from the top-left corner, so the raster may be
    // larger.
    int worst = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            uint32_t c = raster.rgb(x, y);
            // Three bytes for each pixel before this one: at a width of 38, pixel (1, 2) starts at
            // (2 * 38 + 1) * 3 = 231.
            const uint8_t* p = &im.rgb[(size_t(y) * im.width + x) * 3];
            int d[3] = {int(c >> 16 & 0xFF) - p[0], int(c >> 8 & 0xFF) - p[1], int(c & 0xFF) - p[2]};
            for (int v : d) worst = std::max(worst, std::abs(v));
        }
    return worst;
}

// The pictures are copies of the image, so they must come back within this many levels a
// channel (the one-level slack covers a rounding of the 16-bit colour table).
constexpr int kChannelTolerance = 1;

class ToolPictures : public PictTranslator {
protected:
    ToolPictures() { ownPictures_ = false; }
    std::vector<uint8_t> pictFromFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        // The inner parentheses are needed, as without them the line could be read as the
        // declaration of a function. The empty braces make the end iterator.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        if (bytes.size() <= size_t(kPictFileHeaderSize)) return {};
        return std::vector<uint8_t>(bytes.begin() + kPictFileHeaderSize, bytes.end());
    }
    // What picttoppm makes of the file when it is there; else the source image, of which
    // the picture is a lossless copy.
    Image reference(const std::string& pict, const Image& source) {
        std::string picttoppm = findTool({"picttoppm"});
        if (picttoppm.empty()) return source;
        ProgramRun run = runProgram({picttoppm, {pict}, ".", {}});
        EXPECT_EQ(run.status, 0) << run.err;
        std::string ppm = folder_.path() + "/reference.ppm";
        // The stream is a temporary, so the file is written out and closed before readPpm opens
        // it.
        std::ofstream(ppm, std::ios::binary) << run.out;
        Image im;
        EXPECT_TRUE(readPpm(ppm, &im));
        return im;
    }
    // Played into a raster `scale` times the picture's frame, the picture's top-left
    // corner must show the image pixel for pixel.
    void expectPlaysLike(const std::vector<uint8_t>& out, const Image& want, int scale = 1) {
        MemoryCanvas canvas(want.width * scale, want.height * scale);
        ASSERT_EQ(playTranslatedPicture(canvas.dc, out.data(), out.size(),
                                        {0, 0, want.width * scale, want.height * scale}), 0);
        EXPECT_LE(largestDifference(canvas.raster(), want), kChannelTolerance);
    }
    // libwmf reads the metafile behind the picture block.
    void expectWmf2gdReads(const std::vector<uint8_t>& out, const char* name) {
        std::string wmf2gd = findTool({"wmf2gd"});
        // Without the tool this check passes without doing anything, so the tests that call it
        // still compare pixels where it is not installed.
        if (wmf2gd.empty()) return;
        // A bitmap result has a BMP behind the block, which the tool could not read, so callers
        // must pass a metafile.
        ASSERT_EQ(+readRecord<PictureBlock>(out.data(), false).isMetafile, 1);
        std::string wmf = folder_.path() + "/" + name + ".wmf", png = folder_.path() + "/" + name + ".png";
        std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(out.data() + 46),
                                                    std::streamsize(out.size() - 46));
        ProgramRun run = runProgram({wmf2gd, {"-t", "png", "-o", png, wmf}, ".", {}});
        EXPECT_EQ(run.status, 0) << run.err;
        // The size of a file that does not exist would throw, so its existence is asked first and
        // a missing file counts as 0 bytes.
        EXPECT_GT(std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0u, 0u) << run.err;
    }
    TempFolder folder_;
};

TEST_F(ToolPictures, NetpbmPicturePlaysLikeItsSource) {
    std::string ppmtopict = findTool({"ppmtopict"});
    if (ppmtopict.empty()) GTEST_SKIP() << "netpbm's ppmtopict is not installed";
    Image source = testImage();
    std::string ppm = folder_.path() + "/source.ppm", pict = folder_.path() + "/netpbm.pict";
    writePpm(source, ppm);
    ProgramRun run = runProgram({ppmtopict, {ppm}, ".", {}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ofstream(pict, std::ios::binary) << run.out;
    Image want = reference(pict, source);
    std::vector<uint8_t> data = pictFromFile(pict), out;
    ASSERT_EQ(translate(data, &out), 0);
    EXPECT_EQ(+readRecord<PictureBlock>(out.data(), false).isMetafile, 0);  // one bitmap
    expectPlaysLike(out, want);
    // With a record written before it, the bitmap is a blit in a metafile.
    std::vector<uint8_t> spliced(data.begin(), data.begin() + 40);
    // The character extra opcode with the value 1, in the two-byte form of version 2. It changes
    // no pixel but is recorded ahead of the bitmap, which is then no longer the whole picture.
    const uint8_t charExtra[] = {0x00, 0x16, 0x00, 0x01};
    spliced.insert(spliced.end(), std::begin(charExtra), std::end(charExtra));
    spliced.insert(spliced.end(), data.begin() + 40, data.end());
    ASSERT_EQ(translate(spliced, &out), 0);
    EXPECT_EQ(+readRecord<PictureBlock>(out.data(), false).isMetafile, 1);
    expectPlaysLike(out, want);
    expectWmf2gdReads(out, "netpbm");
}

TEST_F(ToolPictures, ImageMagickPicturesPlayLikeTheirSource) {
    std::string convert = findTool({"convert-im6.q16", "magick", "convert"});
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    Image source = testImage();
    std::string ppm = folder_.path() + "/source.ppm";
    writePpm(source, ppm);
    for (int density : {72, 144}) {
        SCOPED_TRACE(density);
        std::string pict = folder_.path() + "/magick" + std::to_string(density) + ".pict";
        ProgramRun run = runProgram({convert, {"-density", std::to_string(density), "-units", "PixelsPerInch", ppm,
                                               "PICT:" + pict}, ".", {}});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<uint8_t> out;
        ASSERT_EQ(translate(pictFromFile(pict), &out), 0);
        // At 144 dots per inch the bitmap is drawn at half its pixel size into a frame
        // that ImageMagick gives in pixels.
        expectPlaysLike(out, reference(pict, source), density / 72);
        // At 144 the bitmap fills only a quarter of its frame, so the result is a metafile, which
        // the check requires. The scale of 2 plays the 38 by 24 frame at 76 by 48, and the halved
        // bitmap is back at its full 38 by 24 pixels in the corner.
        if (density == 144) expectWmf2gdReads(out, "magick");
    }
}

// Every kind of drawing record that we write is read by libwmf.
TEST_F(ToolPictures, DrawingRecordsAreReadByLibwmf) {
    if (findTool({"wmf2gd"}).empty()) GTEST_SKIP() << "libwmf's wmf2gd is not installed";
    Pict p(1, {0, 0, 100, 120});
    // A region of 10 bytes is its size and its box alone, that is, a plain rectangle.
    p.op(0x01).words({10, 5, 5, 95, 115});                       // clip
    p.op(0x1A).words({-1, 0, 0});
    p.op(0x31).words({10, 10, 40, 40}).op(0x40).words({50, 10, 90, 40}).op(0x51).words({10, 50, 40, 90});
    // The two words behind each box are the start angle and the extent of the arc, in degrees.
    p.op(0x61).words({50, 50, 90, 90}).words({30, 120}).op(0x60).words({50, 50, 90, 90}).words({200, 60});
    // The first line is drawn with a pen of 2 by 2 and becomes a polygon. The pen goes back to 1
    // by 1 before the second, so that thin lines are covered too.
    p.op(0x07).words({2, 2}).op(0x20).words({5, 5, 95, 100}).op(0x07).words({1, 1}).op(0x21).words({60, 5});
    p.op(0x73).words({22, 0, 0, 30, 30, 0, 0, 0, 30, 30, 30, 0, 0});
    // Font, size and style are set ahead of the text because it is drawn with the settings in
    // force at that point.
    p.op(0x03).w(22).op(0x0D).w(14).op(0x04).b(1).op(0x28).words({95, 10}).b(3).b('G').b('h').b('!');
    // A region with scan lines: 2 bytes of size, 8 of box and 18 of rows make 28. Row 60 switches
    // on from 60 to 80, row 80 switches the same span off, 0x7FFF ends each row and one more ends
    // the region, which leaves a square of 20 by 20.
    p.op(0x81).words({28, 60, 60, 80, 80, 60, 60, 80, 0x7FFF, 80, 60, 80, 0x7FFF, 0x7FFF});
    // Moves the origin and then frames the last rectangle again, so coordinates after a shift are
    // written as well.
    p.op(0x0C).words({5, 5}).op(0x38);
    p.end();
    std::vector<uint8_t> out;
    ASSERT_EQ(translate(p.bytes, &out), 0);
    expectWmf2gdReads(out, "drawing");
    MemoryCanvas canvas(120, 100);
    // Only the playing itself is checked here, not the pixels: each record must be accepted.
    EXPECT_EQ(playTranslatedPicture(canvas.dc, out.data(), out.size(), {0, 0, 120, 100}), 0);
}

}  // namespace
