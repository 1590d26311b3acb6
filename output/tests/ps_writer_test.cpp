// The PostScript writer: its primitives (numbers whatever the locale, spacing flags, string
// literals both ways, hex words, image rows that Ghostscript decodes back), its streams
// (buffering, pass-through packets, 64-bit offsets) and its faults, which are reported and
// leave a file that was there as it was.
#include "output/ps_stream.h"
#include "output/ps_draw_procs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "output/tests/ghostscript_run.h"
#include "toolbox/api_error.h"
#include "toolbox/file_faults.h"
#include "toolbox/print_device.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A stream named current for the test, with a clean writer.
class PsWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (appResourceFile < 0) {
            ASSERT_EQ(openApplicationResources(), noErr);
            openedResources_ = true;
        }
        outputErrorWord() = 0;
        setPsDataEncoding({});
        setCurrentPsStream(&stream);
    }
    void TearDown() override {
        setCurrentPsStream(nullptr);
        outputErrorWord() = 0;
        setPsDataEncoding({});
        setOutputInterruptCheck(nullptr);
        FileClearFaults();
        // The resources given out go with the file.
        if (openedResources_ && appResourceFile >= 0) {
            ResourceCloseFile(appResourceFile);
            appResourceFile = -1;
        }
    }
    std::string take() {
        std::string out;
        out.swap(stream.bytes);
        return out;
    }
    PsStream stream;
    bool openedResources_ = false;
};

// Runs the number cases in the C locale and in one that writes decimal commas.
TEST_F(PsWriterTest, NumbersNeverFollowTheLocale) {
    struct Case {
        Fixed value;
        int32_t decimals;
        const char* number;  // psWriteNumber
        const char* fixed;   // psWriteFixedDecimals
    };
    const Case cases[] = {
        {0, 3, "0 ", "0.000 "},  // zero is string 5 of list 802 whatever the places
        {0, 1, "0 ", "0.0 "},
        {0x8000, 1, ".5 ", "0.5 "},
        {-0x4000, 2, "-.25 ", "-0.25 "},
        {0x10000, 3, "1.000 ", "1.000 "},
        {0x7FFFFFFF, 3, "32768.000 ", "32768.000 "},  // full scale rounds up
        {int32_t(0x80000000), 2, "-32768.00 ", "-32768.00 "},
        {1, 3, ".000 ", "0.000 "},                    // too small to show
        {-1, 3, ".000 ", "0.000 "},                   // no "-0"
        {0x3D70, 3, ".240 ", "0.240 "},
        {12345 << 16, 0, "12345 ", "12345 "},
        {0x4000, 0, "0 ", "0 "},                       // rounds to 0 without places
        {-0x8000, 0, "-1 ", "-1 "},                    // halves away from zero
        {-0x18000, 4, "-1.5000 ", "-1.5000 "},
        {0x10, 4, ".0002 ", "0.0002 "},
        {0x7FFFFFFF, 6, "32767.999985 ", "32767.999985 "},
        {int32_t(0x80000001), 9, "-32767.999985 ", "-32767.999985 "},  // at most 6 places
    };
    std::vector<std::string> locales = {"C"};
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the test set-up installs the de_DE.UTF-8 locale";
    locales.push_back("de_DE.UTF-8");
    for (const std::string& locale : locales) {
        SCOPED_TRACE(locale);
        std::setlocale(LC_ALL, locale.c_str());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            psWriteNumber(c.value, c.decimals);
            EXPECT_EQ(take(), c.number);
            psWriteFixedDecimals(c.value, c.decimals);
            EXPECT_EQ(take(), c.fixed);
        }
        for (int32_t value : {0, -1, 7, INT32_MAX, INT32_MIN, 1000000}) {
            psWriteInteger(value);
            EXPECT_EQ(take(), std::to_string(value) + " ");
        }
        psWriteComponent(65535);
        psWriteComponent(0x7FFF);
        psWriteComponent(0);
        EXPECT_EQ(take(), "1.000 .500 0 ");
        // Components up to 0x7FFE are v / 65536, from 0x7FFF on (v + 1) / 65536.
        EXPECT_EQ(psComponentFraction(0x7FFE), 0x7FFE);
        EXPECT_EQ(psComponentFraction(0x7FFF), 0x8000);
        EXPECT_EQ(psComponentFraction(65535), kFixedOne);
        EXPECT_EQ(psComponentFraction(0), 0);
        const int16_t box[4] = {-32768, 7, 32767, -1};  // top, left, bottom, right
        psWriteRectIntegers(box);
        EXPECT_EQ(take(), "7 -32768 -1 32767 ") << "left, top, right, bottom";
        psWriteGreyComponent(0x8000, false);
        psWriteGreyComponent(0, true);
        EXPECT_EQ(take(), ".500 0 gGrey\n");
        const uint16_t equal[3] = {0x7FFF, 0x7FFF, 0x7FFF}, unequal[3] = {0, 0x7FFF, 65535};
        psWriteRgbComponents(equal, true, true);
        psWriteRgbComponents(unequal, true, true);
        psWriteRgbComponents(equal, false, false);
        EXPECT_EQ(take(), ".500 gGrey\n0 .500 1.000 gRgb\n.500 .500 .500 ");
    }
    std::setlocale(LC_ALL, "C");
}

TEST_F(PsWriterTest, SpacingFlagsPutBlanksAndLineEndsAroundAListString) {
    struct Case {
        uint32_t flags;
        const char* want;
    };
    // 803/1 is the continuation comment "%%+".
    const Case cases[] = {
        {0, "%%+"},         {kPsSpaceBefore, " %%+"},   {kPsSpaceAfter, "%%+ "},
        {5, "\n%%+"},       {10, "%%+\n"},              {12, "\n%%+\n"},
        {15, "\n%%+\n"},    {0x100 | 2, "%%+ "},  // bits past the low four are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(psWriteListString(kPsLineParts, 1, c.flags), 0);
        EXPECT_EQ(take(), c.want);
    }
    EXPECT_EQ(psListString(kPsLineParts, 0), "");
    EXPECT_EQ(psListString(kPsLineParts, 32767), "") << "an index past the list";
    EXPECT_EQ(psListString(799, 1), "") << "a list outside 800 to 807";
}

// The collecting forms write what the plain forms write and, with collect, also append it
// to the collected colour comments; the three-component form raises only its first
// component, and only above 0x8000.
TEST_F(PsWriterTest, CollectingWritersAndTheThreeComponentForm) {
    const uint16_t cmyk[4] = {0xFFFF, 0x8000, 0, 0x7FFF}, rgb[3] = {0x4000, 0x4000, 0x4000};
    struct Case {
        const char* what;
        std::function<void(bool)> write;
        const char* want;
    } cases[] = {
        {"C string", [](bool c) { psWriteCStringEx("(Ink)", c); }, "(Ink)"},
        {"line", [](bool c) { psWriteLineEx("%%+ x", c); }, "%%+ x\n"},
        {"CMYK", [&](bool c) { psWriteCmykComponentsEx(cmyk, false, c); }, "1.000 .500 0 .500 "},
        {"CMYK with its operator", [&](bool c) { psWriteCmykComponentsEx(cmyk, true, c); },
         "1.000 .500 0 .500 gCmyk\n"},
        {"RGB", [&](bool c) { psWriteRgbComponentsEx(rgb, false, false, c); }, ".250 .250 .250 "},
        {"RGB equal as grey", [&](bool c) { psWriteRgbComponentsEx(rgb, false, true, c); }, ".250 "},
        {"three, first at 0x8000", [](bool c) {
             const uint16_t v[3] = {0x8000, 0x8000, 0xFFFF};
             psWriteThreeComponents(v, c);
         }, ".500 .500 1.000 "},
        {"three, first above 0x8000", [](bool c) {
             const uint16_t v[3] = {0xFFFF, 0, 0x8001};
             psWriteThreeComponents(v, c);
         }, "1.000 0 .500 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool collect : {false, true}) {
            documentColourComments().clear();
            c.write(collect);
            const std::string written = take();
            EXPECT_EQ(written, c.want);
            EXPECT_EQ(documentColourComments(), collect ? written : std::string()) << collect;
        }
    }
    documentColourComments().clear();
}

// A box's four values (top, left, bottom, right) in a saved state, closed by its kind; the
// fill and the paper fill close the state themselves, a clip leaves it to the caller.
TEST_F(PsWriterTest, ABoxIsWrittenByItsKind) {
    const std::string values = "gsave 0 -1.500 40.000 32767.000 ";
    const std::string rect = "2 index sub exch 3 index sub 4 2 roll exch 4 2 roll ";
    struct Case {
        int16_t kind;
        std::string want;
    };
    const Case cases[] = {
        {0, values + rect + "rectclip\n"},
        {2, values + "1 setgray " + rect + "rectfill grestore\n"},
        {6, values},
        {1, values + rect + "rectfill grestore\n"},
        {-1, values + rect + "rectfill grestore\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(psWriteBox(c.kind, 0, -3 * kFixedOne / 2, 40 * kFixedOne, 32767 * kFixedOne), 0);
        EXPECT_EQ(take(), c.want);
    }
}

// Values at and past the 16.16 range's edges: each that fits is stored as it is, each that
// does not stops the writer with paramErr (an earlier error kept), and nothing of it or after
// it is written; never a value cut to the range.
TEST_F(PsWriterTest, AValueTooWideForTheWritersNumbersStopsTheWriter) {
    struct Case {
        double points;
        bool fits;
        Fixed want;
    };
    const Case cases[] = {
        {0, true, 0},
        {32767, true, 32767 * kFixedOne},
        {-32767, true, -32767 * kFixedOne},
        {32767.99, true, Fixed(std::lround(32767.99 * 65536))},
        {-32767.99, true, Fixed(std::lround(-32767.99 * 65536))},
        {-32768, true, kFixedMin},
        {32767.99999, true, kFixedMax},
        {32768, false, 0},
        {-32768.0001, false, 0},
        {1e300, false, 0},
        {-1e300, false, 0},
        {INFINITY, false, 0},
        {NAN, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        for (const int16_t earlier : {int16_t(0), kPostScriptCancelled}) {
            outputErrorWord() = earlier;
            EXPECT_EQ(psFixedOfPoints(c.points), c.want);
            EXPECT_EQ(outputErrorWord(), c.fits || earlier ? earlier : int16_t(paramErr));
            Fixed stored = 7;
            outputErrorWord() = earlier;
            EXPECT_EQ(psFixedOfUnitsOrStop(c.points * 65536.0, &stored), c.fits);
            EXPECT_EQ(stored, c.fits ? c.want : 7) << "untouched when it does not fit";
            EXPECT_EQ(outputErrorWord(), c.fits || earlier ? earlier : int16_t(paramErr));
        }
        outputErrorWord() = 0;
        psFixedOfPoints(c.points);
        psWriteNumber(kFixedOne, 3);
        EXPECT_EQ(take(), c.fits ? "1.000 " : "") << "a stopped writer writes nothing more";
        outputErrorWord() = 0;
    }
    // The wider integer form at its edges.
    for (const int64_t value : {int64_t(kFixedMin) - 1, int64_t(kFixedMin), int64_t(kFixedMax), int64_t(kFixedMax) + 1, INT64_MAX}) {
        SCOPED_TRACE(value);
        outputErrorWord() = 0;
        Fixed stored = 7;
        const bool fits = value >= kFixedMin && value <= kFixedMax;
        EXPECT_EQ(psFixedOrStop(value, &stored), fits);
        EXPECT_EQ(stored, fits ? Fixed(value) : 7);
        EXPECT_EQ(outputErrorWord(), fits ? 0 : paramErr);
    }
    outputErrorWord() = 0;
}

TEST_F(PsWriterTest, ACancelledWriterWritesNothingUntilTheNextJob) {
    psWriteCString("kept ");
    outputErrorWord() = kPostScriptCancelled;
    EXPECT_EQ(psWriteBytes("more", 4), kPostScriptCancelled);
    EXPECT_EQ(psWriteListString(kPsLineParts, 1, 0), kPostScriptCancelled);
    psWriteNumber(0x10000, 2);
    EXPECT_EQ(psWritePrologPiece(-1010), 0);
    EXPECT_EQ(take(), "kept ");
    EXPECT_EQ(psWriteBytes(nullptr, 3), paramErr);
}

TEST_F(PsWriterTest, StringLiteralsEscapeEveryByteAndReadBack) {
    struct Case {
        std::string bytes;
        const char* literal;
    };
    const Case cases[] = {
        {"a(b\n", "(a\\(b\\012)"},
        {"", "()"},
        {"back\\slash", "(back\\\\slash)"},
        {std::string("\0\x1F\x7F\xFF", 4), "(\\000\\037\\177\\377)"},
        {") showpage (", "(\\) showpage \\()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(escapePsString(c.bytes, true), c.literal);
        EXPECT_EQ(unescapePsString(c.literal, true), c.bytes);
    }
    std::string every;
    for (int b = 0; b < 256; ++b) every += char(b);
    EXPECT_EQ(unescapePsString(escapePsString(every, true), true), every);
    // What PostScript's reader accepts beyond what the writer makes.
    EXPECT_EQ(unescapePsString("(a\\101\\nb)", true), "aAnb") << "no letter escapes";
    EXPECT_EQ(unescapePsString("(a\\\nb\\\r\nc)", true), "abc") << "escaped line breaks go";
    EXPECT_EQ(unescapePsString("(\\1012)", true), "A2") << "three octal digits at most";
    EXPECT_EQ(unescapePsString("(\\8)", true), "8");
    EXPECT_EQ(unescapePsString("no parentheses", true), "");
    EXPECT_EQ(unescapePsString("ab\\", false), "ab") << "a last backslash ends the text";
    // The negative length of psWriteBytes writes the literal form.
    psWriteBytes("x)", -2);
    EXPECT_EQ(take(), "(x\\))");
}

TEST_F(PsWriterTest, CommentsDropControlBytesAndKeepToALine) {
    psWriteComment("%%Title: ", "two\nlines\r\x01 end");
    EXPECT_EQ(take(), "%%Title: twolines end\n");
    psWriteComment("%%Title: ", std::string(1000, 'x'));
    EXPECT_EQ(take().size(), 255u + 1);
}

TEST_F(PsWriterTest, HexWordsAndImageRowsInEachEncoding) {
    const uint16_t words[] = {0x0000, 0xABCD, 0xFFFF};
    psWriteHexWords(words, 3);
    EXPECT_EQ(take(), "<0000ABCDFFFF>");
    psWriteHexWords(words, 0);
    EXPECT_EQ(take(), "<>");

    // Mixed one- and two-byte codes; a one-byte code past 0xFF is refused rather than cut.
    struct Case { std::vector<uint16_t> codes; std::vector<uint8_t> bytes; bool made; const char* want; };
    const Case cases[] = {
        {{0x41, 0x0102, 0xFF}, {1, 2, 1}, true, "<410102FF>"},
        {{0x00, 0xFFFF}, {1, 2}, true, "<00FFFF>"},
        {{0x0100}, {1}, false, ""},
        {{0x41}, {3}, false, ""},
        {{0x41}, {0}, false, ""},
        {{}, {}, true, "<>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        std::string out = "untouched";
        EXPECT_EQ(hexGlyphString(c.codes.data(), int32_t(c.codes.size()), &out, c.bytes.data()), c.made);
        EXPECT_EQ(out, c.made ? std::string(c.want) : std::string("untouched"));
    }
    std::string out;
    EXPECT_TRUE(hexGlyphString(words, 3, &out)) << "two bytes a code without a byte list";
    EXPECT_EQ(out, "<0000ABCDFFFF>");
    EXPECT_FALSE(hexGlyphString(words, -1, &out));

    const uint8_t row[] = {0x01, 0x41, 0x42};
    EXPECT_EQ(escapedBinaryRow(row, 3), std::string("\x21\x41\x41\x42\n"));
    std::vector<uint8_t> printable(193, 'p');
    const std::string escaped = escapedBinaryRow(printable.data(), printable.size());
    EXPECT_EQ(uint8_t(escaped[0]), 0xFF);
    EXPECT_EQ(uint8_t(escaped[193]), 0x40) << "the 193rd byte starts a run of its own";
    EXPECT_EQ(escaped.size(), 1u + 192 + 1 + 1 + 1);

    setPsDataEncoding({0, false});
    psWriteImageData(row, 3);
    EXPECT_EQ(take(), "014142\n");
    setPsDataEncoding({1, false});
    psWriteImageData(row, 3);
    EXPECT_EQ(take(), std::string("\x01\x41\x42", 3));
    setPsDataEncoding({3, true});
    psWriteImageData(row, 3);
    EXPECT_EQ(take(), packBitsRow(row, 3));
    // The interruption check drops a row and is answered back, outside EPS export only.
    setPsDataEncoding({0, false});
    setOutputInterruptCheck([] { return int32_t(-27); });
    EXPECT_EQ(psWriteImageData(row, 3), -27);
    EXPECT_EQ(take(), "");
    epsExportMode() = 1;
    EXPECT_EQ(psWriteImageData(row, 3), 0);
    epsExportMode() = 0;
    EXPECT_EQ(take(), "014142\n");
    // Run-length rows and raw bytes are checked the same way; plain binary rows are not.
    setPsDataEncoding({3, true});
    EXPECT_EQ(psWriteImageData(row, 3), -27);
    EXPECT_EQ(psWriteRawChecked("ab", 2), -27);
    setPsDataEncoding({1, false});
    EXPECT_EQ(psWriteImageData(row, 3), 0);
    EXPECT_EQ(take(), std::string("\x01\x41\x42", 3));
    setOutputInterruptCheck(nullptr);
    EXPECT_EQ(psWriteRawChecked("ab", 2), 0);
    outputErrorWord() = kPostScriptCancelled;
    EXPECT_EQ(psWriteRawChecked("cd", 2), 0);
    outputErrorWord() = 0;
    EXPECT_EQ(take(), "ab") << "nothing once the writer stopped";
    setPsDataEncoding({0, false});
}

// Rows that Ghostscript decodes: hexadecimal and PackBits through its own filters, escaped
// binary through a decoder written in PostScript; each prints the bytes back as hex.
TEST_F(PsWriterTest, GhostscriptDecodesTheImageRows) {
    std::vector<uint8_t> row;
    for (int i = 0; i < 300; ++i) row.push_back(uint8_t(i < 100 ? i * 7 : i < 250 ? 0xAA : i));
    std::string want;
    for (uint8_t b : row) want += "0123456789ABCDEF"[b >> 4], want += "0123456789ABCDEF"[b & 15];
    const std::string hexOut = "/out { { dup 16 lt { (0) print } if 16 (  ) cvrs print } forall } def\n";
    struct Case {
        PsDataEncoding encoding;
        const char* reader;
    };
    // Each reader is a procedure, so that the data starts right after the line that calls it.
    const std::string decodeEscaped =
        "/rd { /buf 1000 string def /n 0 def\n"
        "{ currentfile read pop dup 10 eq { pop exit } if\n"
        "  dup 64 lt { 32 sub buf n 3 -1 roll put /n n 1 add def }\n"
        "  { 63 sub { currentfile read pop buf n 3 -1 roll put /n n 1 add def } repeat } ifelse } loop\n"
        "buf 0 n getinterval out } def\nrd\n";
    const Case cases[] = {
        {{0, false}, "/rd { currentfile 300 string readhexstring pop out } def\nrd\n"},
        {{2, true}, "/rd { currentfile /RunLengthDecode filter 300 string readstring pop out } def\nrd\n"},
        {{2, false}, decodeEscaped.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        setPsDataEncoding(c.encoding);
        psWriteCString(hexOut);
        psWriteCString(c.reader);
        psWriteImageData(row.data(), int32_t(row.size()));
        const GhostscriptRun run = runGhostscript(take());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, want);
    }
}

TEST_F(PsWriterTest, AClosedStreamGrowsAndAnOpenOneWritesPastItsBuffer) {
    std::vector<char> big(100000, 'x');
    stream.append(big.data(), big.size());
    EXPECT_EQ(stream.capacity(), 100000u);
    stream.append("0123456789", 10);
    EXPECT_EQ(stream.capacity(), 100000u + PsStream::kGrowStep) << "a small append grows by the step";

    RecordingPrintDevice printer;
    PsStream open;
    open.openPrinter(&printer);
    std::vector<char> part(70000, 'y');
    open.append("head", 4);
    open.append(part.data(), part.size());
    EXPECT_TRUE(open.bytes.empty()) << "what does not fit goes straight to the sink";
    ASSERT_EQ(printer.packets.size(), 4u);
    std::vector<size_t> sizes;
    for (const auto& packet : printer.packets) {
        EXPECT_EQ(packet.escapeCode, kPassThroughEscape);
        uint16_t length = 0;
        std::memcpy(&length, packet.bytes.data(), 2);
        EXPECT_EQ(size_t(length) + 2, packet.bytes.size());
        sizes.push_back(length);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 30718, 30718, 8564}));
    EXPECT_EQ(open.written(), 70004u);
    open.patch(0, "x", 1);  // a printer cannot be patched: nothing happens
    open.close();
}

TEST_F(PsWriterTest, ARefusedPacketIsReported) {
    RecordingPrintDevice printer;
    printer.failEscapeAt = 2;
    PsStream open;
    open.openPrinter(&printer);
    std::vector<char> part(70000, 'y');
    try {
        open.append(part.data(), part.size());
        ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), 628);
    }
    EXPECT_FALSE(open.isOpen());
}

TEST_F(PsWriterTest, StreamsStackAndThePassThroughBufferGoesWithTheLast) {
    setCurrentPsStream(nullptr);
    ASSERT_EQ(psStreamCount(), 0);
    EXPECT_FALSE(passThroughBufferExists());
    PsStream* outer = pushPsStream();
    PsStream* inner = pushPsStream();
    EXPECT_TRUE(passThroughBufferExists());
    EXPECT_EQ(currentPsStream(), inner);
    psWriteCString("in");
    EXPECT_EQ(inner->bytes, "in");
    EXPECT_EQ(popPsStream(), 1);
    EXPECT_EQ(currentPsStream(), outer);
    EXPECT_EQ(popPsStream(), 0);
    EXPECT_FALSE(passThroughBufferExists());
    pushPsStream();
    EXPECT_TRUE(passThroughBufferExists());
    popPsStream();
}

// A sink that only counts: a job past 4 GiB keeps its offsets.
class CountingSink : public PsSink {
public:
    explicit CountingSink(uint64_t* count) : count_(count) {}
    OSErr write(const void*, size_t length) override {
        *count_ += length;
        return noErr;
    }
    OSErr patch(uint64_t offset, const void*, size_t length) override {
        lastPatch = offset + length;
        return noErr;
    }
    uint64_t lastPatch = 0;

private:
    uint64_t* count_;
};

TEST_F(PsWriterTest, OffsetsPastFourGigabytesAreKept) {
    uint64_t counted = 0;
    PsStream big;
    big.openSink(std::make_unique<CountingSink>(&counted));
    std::vector<char> block(64u << 20, 'z');
    const uint64_t blocks = (uint64_t(5) << 30) / block.size();
    for (uint64_t i = 0; i < blocks; ++i) big.append(block.data(), block.size());
    EXPECT_EQ(counted, uint64_t(5) << 30);
    EXPECT_EQ(big.written(), uint64_t(5) << 30);
    big.patch(uint64_t(1) << 32, "p", 1);
    EXPECT_EQ(big.written(), uint64_t(5) << 30) << "a patch inside keeps the end";
    big.close();
}

// A file's patches reach past 2 GiB (a sparse file stands for the long one); a patch no
// offset can hold is refused, never written somewhere cut.
TEST_F(PsWriterTest, AFilePatchPastTwoGigabytesLandsWhereAsked) {
    TempFolder dir;
    std::unique_ptr<PsSink> sink;
    ASSERT_EQ(makeFileSink(dir.pathOf("long.ps"), &sink), noErr);
    ASSERT_EQ(sink->write("%!PS\n", 5), noErr);
    const uint64_t far = (uint64_t(3) << 30) + 7;
    ASSERT_EQ(sink->patch(far, "p", 1), noErr);
    const std::string pending = sink->pendingPath();
    EXPECT_EQ(fs::file_size(pending), far + 1);
    {
        std::ifstream in(pending, std::ios::binary);
        in.seekg(std::streamoff(far));
        EXPECT_EQ(in.get(), 'p');
    }
    EXPECT_EQ(sink->patch(UINT64_MAX - 1, "pp", 2), paramErr);
    EXPECT_EQ(sink->finish(false), noErr);
    EXPECT_FALSE(fs::exists(pending));
}

// Each fault of a file stream is reported (628 with the file's error) and the file that
// was at the path stays as it was, byte for byte; no temporary is left beside it.
TEST_F(PsWriterTest, AFaultAtEachWritePatchAndCloseLeavesTheFileThatWasThere) {
    TempFolder dir;
    const std::string path = dir.pathOf("out.ps");
    const std::string before = "%!PS the previous print\n";
    {
        std::ofstream(path, std::ios::binary) << before;
    }
    struct Case {
        const char* why;
        FileCall call;
        int32_t nth;
        bool patch;
    };
    const Case cases[] = {
        {"the first write", FileCall::kWrite, 1, false},
        {"a later write", FileCall::kWrite, 2, false},
        {"the sync before the rename", FileCall::kSync, 1, false},
        {"the rename into place", FileCall::kRename, 1, false},
        {"a patch", FileCall::kWrite, 2, true},
    };
    std::vector<char> body(PsStream::kBufferSize * 2, 'b');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PsStream file;
        file.open(path);
        FileFailCall(c.call, c.nth);
        int32_t code = 0;
        try {
            file.append(body.data(), body.size());
            file.append(body.data(), body.size());
            if (c.patch) file.patch(0, "%!", 2);
            file.close();
        } catch (const ApiError& e) {
            code = e.code();
        }
        FileClearFaults();
        EXPECT_EQ(code, 628);
        EXPECT_TRUE(readFile(path) == before) << "the previous file changed";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
    // Without a fault the new file takes the old one's place, patched where asked.
    PsStream file;
    file.open(path);
    file.append("%!PS new\n", 9);
    file.append(body.data(), body.size());
    file.patch(4, "N", 1);
    file.close();
    const std::string after = readFile(path);
    EXPECT_EQ(after.substr(0, 9), "%!PSNnew\n");
    EXPECT_EQ(after.size(), 9 + body.size());
    // A stream that ends without keeping (a failed job) leaves the old file too.
    PsStream dropped;
    dropped.open(path);
    dropped.append("half", 4);
    dropped.close(false);
    EXPECT_EQ(readFile(path), after);
}

// Every piece of the procedure set runs in Ghostscript after the two that make the
// dictionary and its helpers (a piece that calls a procedure gets its operand first).
TEST_F(PsWriterTest, EachPrologPieceRunsInGhostscript) {
    int32_t pieces = 0;
    for (int16_t id = 1000; id <= 1040; ++id) {
        psWritePrologPiece(int16_t(-id));
        const std::string piece = take();
        if (piece.empty()) continue;
        ++pieces;
        SCOPED_TRACE(id);
        psWritePrologPiece(-1010);
        psWritePrologPiece(-1001);
        const std::string operand = id == 1002 ? "true " : "";
        const GhostscriptRun run = runGhostscript(take() + operand + piece + "end\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
    }
    EXPECT_EQ(pieces, 36);
}

TEST_F(PsWriterTest, PrologPiecesAreWrittenRawOrLineByLine) {
    EXPECT_EQ(psWritePrologPiece(-1010), 1);
    EXPECT_EQ(take(), "\n/GalleyDict 300 dict def GalleyDict begin\n");
    EXPECT_EQ(psWritePrologPiece(998), 1);
    EXPECT_EQ(take(), "GalleyDict\nGalleyRichBlack 1.0 0\nGalleyMarks 1.0 0\nGalleyTiles 1.0 0\n1.0\n");
    EXPECT_EQ(psWritePrologPiece(-32000), 1) << "a missing piece writes nothing";
    EXPECT_EQ(take(), "");
}

}  // namespace
