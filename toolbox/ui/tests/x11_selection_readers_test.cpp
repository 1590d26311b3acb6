// The readers of what other X clients hand the program, without a display: UTF-8 text both
// ways, file lists of drags, TARGETS answers, pictures as PNG and packed bitmaps, dropped
// file blocks and the drag protocol's messages, each against the crafted input it must refuse.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/bitmaps.h"
#include "toolbox/clipboard.h"
#include "toolbox/drop_data.h"
#include "toolbox/raster.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_selection.h"
#include "toolbox/ui/x11_windows.h"
#include "toolbox/ui/tests/test_window.h"

namespace {
// The length goes along with the pointer, so a NUL inside the string is passed to the reader too
// and it is the reader that decides what follows it.
std::u16string fromUtf8(const std::string& s) {
    return textOfUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(X11SelectionReaders, Utf8TextBecomesUnicodeTextAndBack) {
    // A std::string rather than a plain C string, so that the case with a NUL inside can carry all
    // its 8 bytes.
    struct Case {
        std::string utf8;
        std::u16string text;
    };
    // Every line end comes out as CR LF, and a CR LF already there is not doubled. A lead byte
    // with no continuation costs one U+FFFD and leaves the next byte alone, so C3 CR LF keeps its
    // line end. Replacements are not counted per byte: the three bytes of the surrogate and the
    // four beyond the range give one each, while C0 AF and FF 80 give two, as neither C0 nor FF
    // can start a sequence and the byte after is then a stray of its own.
    const Case cases[] = {
        {"plain", u"plain"},
        {"a\nb\r\nc", u"a\r\nb\r\nc"},
        {"a\rb\r", u"a\r\nb\r\n"},                   // lone CRs, the older line end
        {"\xC3\r\n", u"\uFFFD\r\n"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
        {std::string("cut\0here", 8), u"cut"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                  // an overlong slash
        {"\xED\xA0\x80", u"\uFFFD"},                    // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},                // beyond U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                        // cut short at the end
        {"\xE2(x", u"\uFFFD(x"},                        // cut short before another
        {"\xFF\x80", u"\uFFFD\uFFFD"},
        {"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(fromUtf8(c.utf8), c.text) << c.utf8;
    // The way back folds CR LF, a lone CR and a lone LF into one LF each, so text with mixed line
    // ends does not return byte for byte.
    EXPECT_EQ(utf8OfText(u"a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(utf8OfText(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8OfText(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(utf8OfText(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    // A null pointer gives empty text even when the length claims 5 bytes.
    EXPECT_EQ(textOfUtf8(nullptr, 5), u"");
}

TEST(X11SelectionReaders, OnlyLocalFileUrisOfADropAreTaken) {
    const std::string list =
        "file:///home/a/notes.txt\r\n"
        "# file:///commented/out\r\n"
        "FILE:///upper/Case%C3%A9.png\n"
        "file://localhost/srv/x%2Ey\r\n"
        "file:///srv/x%2Fy\r\n"
        "file:///a/%2e%2e/b%3F%23\r\n"
        "file://otherhost/etc/passwd\r\n"
        "file:relative/path\r\n"
        "http://example.com/a.png\r\n"
        "file:///bad%g0\r\n"
        "file:///cut%00short\r\n"
        "file:///query?x=1\r\n"
        "file:///end%2\r\n"
        "\r\n"
        "file:///last";
    // Five of the entries survive. The scheme is matched in any case, an empty host and localhost
    // both count as local, and the last line needs no line end. Escapes are decoded once: %3F and
    // %23 become part of the name, whereas a bare ? refuses the line. An escaped slash or NUL and
    // a broken escape (%g0, or %2 at the end) refuse it as well. The /../ made from %2e%2e is
    // handed on unresolved, so callers must not take these paths as normalised.
    const std::vector<std::string> want = {"/home/a/notes.txt", "/upper/Case\xC3\xA9.png", "/srv/x.y", "/a/../b?#", "/last"};
    EXPECT_EQ(localPathsOfUriList(reinterpret_cast<const uint8_t*>(list.data()), list.size()), want);
    // At most the bound of paths, each at most the bound long.
    std::string many;
    // Ten entries more than the bound: the surplus is dropped and the paths before it are kept,
    // rather than the whole list refused.
    for (size_t i = 0; i < kMaxDroppedFiles + 10; ++i) many += "file:///f" + std::to_string(i) + "\n";
    EXPECT_EQ(localPathsOfUriList(reinterpret_cast<const uint8_t*>(many.data()), many.size()).size(), kMaxDroppedFiles);
    const std::string longest = "file:///" + std::string(kMaxDroppedPathBytes - 1, 'a');
    const std::string tooLong = longest + "a";
    EXPECT_EQ(localPathsOfUriList(reinterpret_cast<const uint8_t*>(longest.data()), longest.size()).size(), 1u);
    EXPECT_TRUE(localPathsOfUriList(reinterpret_cast<const uint8_t*>(tooLong.data()), tooLong.size()).empty());
    EXPECT_TRUE(localPathsOfUriList(nullptr, 10).empty());
}

TEST(X11SelectionReaders, TargetsAreAtomsOfFormat32Only) {
    // Xlib hands out format 32 data as an array of C longs, whatever their size, so the crafted
    // input is unsigned long and the count is of items, not bytes.
    const unsigned long atoms[3] = {4, 5, 6};
    const auto* bytes = reinterpret_cast<const unsigned char*>(atoms);
    EXPECT_EQ(atomsOfProperty(bytes, 3, 32), (std::vector<unsigned long>{4, 5, 6}));
    EXPECT_TRUE(atomsOfProperty(bytes, 3, 8).empty());
    std::vector<unsigned long> large(2000, 7);
    // A longer list is cut at 1024 atoms instead of being refused.
    EXPECT_EQ(atomsOfProperty(reinterpret_cast<const unsigned char*>(large.data()), 2000, 32).size(), 1024u);
}

TEST(X11SelectionReaders, PicturesGoBetweenPngAndPackedBitmaps) {
    Raster r(3, 2, 32);
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0};
    // Pixel i lies at column i % 3 and row i / 3, so colours[3], 0x123456, opens the second and
    // lowest row.
    for (int i = 0; i < 6; ++i) r.setRaw(i % 3, i / 3, colours[i]);
    std::vector<uint8_t> png;
    ASSERT_EQ(RasterEncodePng(r, &png), noErr);
    Handle dib = dibOfPng(png.data(), png.size());
    ASSERT_TRUE(dib);
    const DibHeader h = readRecord<DibHeader>(HandleAs<uint8_t>(dib), false);
    const int32_t width = h.width, height = h.height;
    const uint16_t bits = h.bitCount;
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);  // bottom-up
    EXPECT_EQ(bits, 32);
    // A 40-byte header and 24 bytes of pixels make 64: at 32 bits there is no colour table, and
    // rows need no padding.
    EXPECT_EQ(HandleSize(dib), 40 + 3 * 2 * 4);
    uint32_t firstOfBottomRow;
    std::memcpy(&firstOfBottomRow, HandleAs<uint8_t>(dib) + 40, 4);
    // Rows are stored from the bottom up, so the first pixel after the header is colours[3] and
    // not colours[0].
    EXPECT_EQ(firstOfBottomRow, 0x123456u);
    std::vector<uint8_t> again;
    ASSERT_TRUE(pngOfDib(dib, &again));
    Raster back;
    ASSERT_EQ(RasterDecodePng(again.data(), again.size(), &back), noErr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back.rgb(i % 3, i / 3), colours[i]);
    HandleDispose(dib);

    // A one-bit bitmap in the colours of its own table.
    const uint8_t oneBit[40 + 8 + 8] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0,
                                        0xFF, 0x00, 0x00, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0};
    // The block is exactly header, table and rows, 40 + 8 + 8 = 56 bytes, with nothing to spare
    // for the claim of more rows made further down.
    Handle small = HandleNew(sizeof oneBit);
    std::memcpy(*small, oneBit, sizeof oneBit);
    ASSERT_TRUE(pngOfDib(small, &again));
    ASSERT_EQ(RasterDecodePng(again.data(), again.size(), &back), noErr);
    // Bottom row (stored first) 1 0, top row 0 1: entry 0 red, entry 1 blue.
    EXPECT_EQ(back.rgb(0, 1), 0x0000FFu);
    EXPECT_EQ(back.rgb(1, 1), 0xFF0000u);
    EXPECT_EQ(back.rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(back.rgb(1, 0), 0x0000FFu);
    // A header claiming more rows than the block holds is no bitmap.
    HandleAs<uint8_t>(small)[8] = 200;
    // Byte 8 is the low byte of the height, so 2 rows became 200. At 4 bytes a row that asks for
    // 800 bytes where the block has 8.
    EXPECT_FALSE(pngOfDib(small, &again));
    HandleDispose(small);

    // A PNG whose header claims sides beyond the bound is refused before decoding; bytes
    // that are no PNG, or cut short, are refused.
    std::vector<uint8_t> huge = png;
    // The width of a PNG starts at byte 16, after the 8-byte signature and the length and type of
    // the first chunk, with its high byte first: 3 becomes 0x7F000003.
    huge[16] = 0x7F;
    EXPECT_FALSE(dibOfPng(huge.data(), huge.size()));
    // Twenty bytes end between the width and the height, so the sides cannot even be read.
    EXPECT_FALSE(dibOfPng(png.data(), 20));
    EXPECT_FALSE(dibOfPng(png.data(), png.size() / 2));
    // The 24 bytes are enough to reach past both sides, so this input is not simply too short like
    // the one of 20 bytes.
    const uint8_t notPng[24] = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_FALSE(dibOfPng(notPng, sizeof notPng));
}

TEST(X11SelectionReaders, DroppedFileBlocksAreReadWithinTheirBytes) {
    Handle block = dropFilesBlock({"/a/one.txt", "/b/two.png"});
    ASSERT_TRUE(block);
    EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFF, nullptr, 0), 2u);
    char name[8];
    // The answer is the full length of the name, 10, and not the 7 characters that fit beside the
    // NUL in a buffer of 8. A caller can tell from it that the name was cut.
    EXPECT_EQ(DragQueryFileA(block, 1, name, sizeof name), 10u);
    EXPECT_STREQ(name, "/b/two.");  // cut to the buffer
    EXPECT_EQ(DragQueryFileA(block, 2, name, sizeof name), 0u);
    // Names that run past the block's end, an offset outside it, wide names: none.
    const int32_t size = HandleSize(block);
    HandleAs<uint8_t>(block)[size - 1] = 'x';
    HandleAs<uint8_t>(block)[size - 2] = 'x';
    // The two bytes overwritten were the NUL of the second name and the one closing the list. The
    // second name now has no end inside the block and is not counted, while the first still is.
    EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFF, nullptr, 0), 1u);
    // An offset equal to the size is the smallest one that lies outside the block.
    const uint32_t outside = static_cast<uint32_t>(size);
    std::memcpy(*block, &outside, 4);
    EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFF, nullptr, 0), 0u);
    // The names start at 20, right after the header, and the flag for wide names is at byte 16.
    // The offset is put right first so that the flag alone is left to cause the refusal, and name
    // 0 is asked for because its ending is still whole.
    const uint32_t offset = 20, wide = 1;
    std::memcpy(*block, &offset, 4);
    std::memcpy(HandleAs<uint8_t>(block) + 16, &wide, 4);
    EXPECT_EQ(DragQueryFileA(block, 0, name, sizeof name), 0u);
    HandleDispose(block);
    // An empty name would read as the end of the list, and a NUL within a name would split it in
    // two, so one such path refuses the whole block, good names included.
    EXPECT_FALSE(dropFilesBlock({"/ok", ""}));
    EXPECT_FALSE(dropFilesBlock({std::string("/n\0ul", 5)}));
    // Ten bytes are fewer than the 20 of the header, so its fields must not be read.
    Handle tiny = HandleNewClear(10);
    EXPECT_EQ(DragQueryFileA(tiny, 0xFFFFFFFF, nullptr, 0), 0u);
    HandleDispose(tiny);
}

TEST(X11SelectionReaders, DragMessagesAreReadOnlyFromWellFormedClientMessages) {
    const X11DragAtoms atoms{10, 11, 12, 13};
    // The event starts zeroed, so words left out read as 0. At most five may be given, the number
    // of longs a client message holds.
    auto message = [](unsigned long type, int format, std::vector<long> words) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.message_type = type;
        e.xclient.format = format;
        for (size_t i = 0; i < words.size(); ++i) e.xclient.data.l[i] = words[i];
        return e;
    };
    // The second word carries the version in its top byte and the type list flag in bit 0, so (5
    // << 24) | 1 is version 5 with a list. The types follow from the third word, which makes
    // types[1] the 101.
    X11DragMessage m = readDragMessage(message(10, 32, {77, (5L << 24) | 1, 100, 101, 0}), atoms);
    EXPECT_EQ(m.kind, X11DragMessage::kEnter);
    EXPECT_EQ(m.source, 77u);
    EXPECT_EQ(m.version, 5);
    EXPECT_TRUE(m.typeList);
    EXPECT_EQ(m.types[1], 101u);
    // The third word packs the point, x in the upper 16 bits and y in the lower: (300 << 16) | 40
    // is 300, 40. The time is the fourth word here.
    m = readDragMessage(message(11, 32, {77, 0, (300L << 16) | 40, 1234, 9}), atoms);
    EXPECT_EQ(m.kind, X11DragMessage::kPosition);
    EXPECT_EQ(m.root.x, 300);
    EXPECT_EQ(m.root.y, 40);
    EXPECT_EQ(m.time, 1234u);
    // The coordinates are 16 bits each, whatever else the word holds.
    m = readDragMessage(message(11, 32, {77, 0, static_cast<long>(0xFFFFFFFFFFFFFFFFul), 0, 0}), atoms);
    // Each half is taken as a signed 16-bit number, so 0xFFFF is -1 and not 65535.
    EXPECT_EQ(m.root.x, -1);
    EXPECT_EQ(m.root.y, -1);
    EXPECT_EQ(readDragMessage(message(12, 32, {77}), atoms).kind, X11DragMessage::kLeave);
    // A drop has its time in the third word, one earlier than a position message.
    EXPECT_EQ(readDragMessage(message(13, 32, {77, 0, 55}), atoms).time, 55u);
    // Another format, another type, no source, or another event: nothing.
    EXPECT_EQ(readDragMessage(message(10, 8, {77}), atoms).kind, X11DragMessage::kNone);
    EXPECT_EQ(readDragMessage(message(99, 32, {77}), atoms).kind, X11DragMessage::kNone);
    EXPECT_EQ(readDragMessage(message(10, 32, {0}), atoms).kind, X11DragMessage::kNone);
    XEvent other{};
    other.type = KeyPress;
    EXPECT_EQ(readDragMessage(other, atoms).kind, X11DragMessage::kNone);
}

// A target that does nothing: the test only compares addresses to see which of two was found.
struct NamedTarget : DropTarget {
    HRESULT dragEnter(DropDataObject*, uint32_t, SysPoint, uint32_t*) override { return S_OK; }
    HRESULT dragOver(uint32_t, SysPoint, uint32_t*) override { return S_OK; }
    HRESULT dragLeave() override { return S_OK; }
    HRESULT drop(DropDataObject*, uint32_t, SysPoint, uint32_t*) override { return S_OK; }
};

TEST(DropTargets, TheTargetOfTheWindowUnderThePointOrOfItsAncestorAnswers) {
    // The top window covers 100 to 300 across and 100 to 200 down. The child sits near its corner,
    // so 120, 120 is over the child, 250, 180 over the top window alone and 5, 5 over neither.
    HWND top = makeTestWindow("DropTargetsTop", 100, 100, 200, 100);
    HWND child = CreateWindowExA(0, "DropTargetsTop", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, 0, 0, nullptr);
    NamedTarget outer, inner;
    EXPECT_EQ(RegisterDragDrop(0, &outer), E_POINTER);
    EXPECT_EQ(RegisterDragDrop(top, nullptr), E_POINTER);
    ASSERT_EQ(RegisterDragDrop(top, &outer), S_OK);
    // The second registration is refused and does not replace the first: the next lookup still
    // finds outer.
    EXPECT_EQ(RegisterDragDrop(top, &inner), kDragDropAlreadyRegistered);
    HWND at = 0;
    EXPECT_EQ(DropTargetAtPoint(SysPoint{120, 120}, &at), &outer);  // over the child: its parent's
    EXPECT_EQ(at, top);
    ASSERT_EQ(RegisterDragDrop(child, &inner), S_OK);
    EXPECT_EQ(DropTargetAtPoint(SysPoint{120, 120}, &at), &inner);
    EXPECT_EQ(at, child);
    EXPECT_EQ(DropTargetAtPoint(SysPoint{250, 180}, &at), &outer);
    EXPECT_EQ(DropTargetAtPoint(SysPoint{5, 5}, &at), nullptr);
    // A miss also clears the window handed back, so the handle of the lookup before does not
    // linger.
    EXPECT_EQ(at, 0);
    EXPECT_EQ(RevokeDragDrop(child), S_OK);
    EXPECT_EQ(RevokeDragDrop(child), kDragDropNotRegistered);
    DestroyWindow(top);
    EXPECT_EQ(DropTargetAtPoint(SysPoint{120, 120}, &at), nullptr);
    // A destroyed window's registration went with it.
    EXPECT_EQ(RevokeDragDrop(top), kDragDropNotRegistered);
    // The registrations and the windows are shared by the whole program, so both are emptied for
    // the tests that follow.
    DropTargetsReset();
    WindowsReset();
}
}  // namespace
