#include "output/eps_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "output/output_kinds.h"
#include "output/output_pass_pieces.h"
#include "output/ps_stream.h"
#include "resources/tests/program_resources.h"

namespace {

TEST(DosEpsHeader, ANewHeaderIsLittleEndianWithNoChecksum) {
    const auto bytes = dosEpsHeaderBytes(DosEpsHeader{});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0xC5, 0xD0, 0xD3, 0xC6, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
}

// The PostScript length fills its 32 bits; a longer one is refused, never cut.
TEST(DosEpsHeader, APostScriptLengthPastItsFieldIsRefused) {
    const struct {
        uint64_t length;
        bool taken;
        uint32_t stored;
    } cases[] = {
        {0, true, 0}, {1234, true, 1234}, {UINT32_MAX, true, UINT32_MAX},
        {uint64_t(UINT32_MAX) + 1, false, 77}, {uint64_t(1) << 40, false, 77},
    };
    for (const auto& c : cases) {
        DosEpsHeader header;
        header.postScriptLength = 77;
        EXPECT_EQ(setDosEpsPostScriptLength(header, c.length), c.taken) << c.length;
        EXPECT_EQ(header.postScriptLength, c.stored) << c.length;
    }
}

// A file's end gives the PostScript's length and the preview's place; an end past the
// 32-bit fields (PostScript of 4 GiB or more) or before the header's end is refused.
TEST(DosEpsHeader, AFilesEndCompletesTheHeaderOrIsRefused) {
    const struct {
        uint64_t end;
        bool taken;
        uint32_t length, preview;
    } cases[] = {
        {32, true, 0, 32}, {3235, true, 3203, 3235}, {UINT32_MAX, true, UINT32_MAX - 32, UINT32_MAX},
        {uint64_t(UINT32_MAX) + 1, false, 77, 32}, {31, false, 77, 32}, {0, false, 77, 32},
    };
    for (const auto& c : cases) {
        DosEpsHeader header;
        header.postScriptLength = 77;
        EXPECT_EQ(completeDosEpsHeader(header, c.end), c.taken) << c.end;
        EXPECT_EQ(header.postScriptLength, c.length) << c.end;
        EXPECT_EQ(header.tiffOffset, c.preview) << c.end;
        EXPECT_EQ(header.tiffLength, 0u);
        EXPECT_EQ(header.postScriptOffset, 32u);
    }
}

TEST(DosEpsHeader, EveryFieldReadsBackAndOtherBytesAreRefused) {
    DosEpsHeader h;
    h.postScriptLength = 0xFFFFFFFF;
    h.metafileOffset = 0x01020304;
    h.metafileLength = 1;
    h.tiffOffset = 0x80000000;
    h.tiffLength = 7;
    h.checksum = 0x1234;
    const auto bytes = dosEpsHeaderBytes(h);
    DosEpsHeader back;
    back.postScriptOffset = 0;
    ASSERT_TRUE(readDosEpsHeader(bytes.data(), kDosEpsHeaderSize, &back));
    EXPECT_EQ(back.postScriptOffset, 32u);
    EXPECT_EQ(back.postScriptLength, h.postScriptLength);
    EXPECT_EQ(back.metafileOffset, h.metafileOffset);
    EXPECT_EQ(back.metafileLength, h.metafileLength);
    EXPECT_EQ(back.tiffOffset, h.tiffOffset);
    EXPECT_EQ(back.tiffLength, h.tiffLength);
    EXPECT_EQ(back.checksum, h.checksum);
    EXPECT_FALSE(readDosEpsHeader(bytes.data(), kDosEpsHeaderSize - 1, &back)) << "cut short";
    auto wrong = bytes;
    wrong[0] = '%';
    EXPECT_FALSE(readDosEpsHeader(wrong.data(), kDosEpsHeaderSize, &back));
    EXPECT_FALSE(readDosEpsHeader(nullptr, kDosEpsHeaderSize, &back));
}

}  // namespace

namespace {

// The EPS pass's writer starts with a new header and learns the PostScript section's length
// from its trailer; Cancel silences the writer.
TEST(EpsPassPieces, TheTrailerEndsTheSectionAndCancelStopsTheWriter) {
    ProgramResources resources;
    PsStream stream;
    setCurrentPsStream(&stream);
    outputErrorWord() = 0;
    static CancelAction installed = nullptr;
    installed = nullptr;
    setCancelActionInstaller([](CancelAction a) { installed = a; });
    {
        EpsPass pass(nullptr);
        const auto fresh = dosEpsHeaderBytes(pass.writer().header());
        EXPECT_EQ(fresh[0], 0xC5);
        EXPECT_EQ(fresh[3], 0xC6);
        EXPECT_EQ(fresh[28], 0xFF);
        EXPECT_EQ(fresh[29], 0xFF);
        pass.installCancelHook();
        ASSERT_NE(installed, nullptr);
        psWriteText("%!PS-Adobe-3.0 EPSF-3.0", kPsLineEndAfter);
        pass.writeTrailer();
        EXPECT_EQ(stream.bytes, "%!PS-Adobe-3.0 EPSF-3.0\n%%EOF\n");
        EXPECT_EQ(pass.writer().header().postScriptLength, stream.bytes.size());
        EXPECT_FALSE(pass.aborted());
        installed();
        EXPECT_TRUE(pass.aborted());
        EXPECT_EQ(outputErrorWord(), kPostScriptCancelled);
        psWriteText("more", 0);
        EXPECT_EQ(stream.bytes, "%!PS-Adobe-3.0 EPSF-3.0\n%%EOF\n");
    }
    // The plain print pass stops at the abort byte or the print code's test (a print before
    // this test may have left the byte set or its print code installed).
    outputAbortByte() = 0;
    setPrintCodeCalls({});
    PrintPass plain;
    EXPECT_FALSE(plain.aborted());
    outputAbortByte() = 1;
    EXPECT_TRUE(plain.aborted());
    outputAbortByte() = 0;
    setPrintCodeCalls({nullptr, [] { return true; }});
    EXPECT_TRUE(plain.aborted());
    setPrintCodeCalls({});
    setCancelActionInstaller(nullptr);
    setCurrentPsStream(nullptr);
    outputErrorWord() = 0;
}

}  // namespace
