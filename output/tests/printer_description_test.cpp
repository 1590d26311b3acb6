/*
 * Exercises the file format of a compiled printer description: up to five typed blocks, written
 * one after another and read back by type. The fixture builds a description with planted(), turns
 * it into bytes with fileBytes() or a file with writeDescriptionFile(), and
 * expectSameDescription() compares it with what readDescriptionFile() gives back. The damage tests
 * change bytes of a good file by offset, so they depend on the block order of fileBytes() and on
 * the sizes that the layout test pins down.
 */
#include "output/ppd/printer_description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/ppd/ppd_compiler.h"
#include "output/tests/ppd_fixture.h"
#include "output/tests/ppd_sample.h"

namespace {

void expectSameDescription(const PrinterDescription& a, const PrinterDescription& b) {
    // ASSERT leaves only this helper, not the calling test, but it keeps a missing block from
    // being dereferenced below.
    ASSERT_TRUE(a.header && b.header && a.device && b.device && a.screen && b.screen && a.separation &&
                b.separation && a.paper && b.paper);
    // Byte counts are meaningful in the file only.
    auto same = [](auto x, auto y) {
        // The blocks are passed by value, so zeroing the byte counts touches copies and leaves the
        // callers' descriptions as they are.
        x.head.byteCount = y.head.byteCount = 0;
        return x == y;
    };
    EXPECT_TRUE(same(*a.header, *b.header));
    EXPECT_TRUE(same(*a.device, *b.device));
    EXPECT_TRUE(same(*a.screen, *b.screen));
    EXPECT_TRUE(same(*a.separation, *b.separation));
    EXPECT_TRUE(same(*a.paper, *b.paper));
}

class PrinterDescriptionTest : public PpdFixture {
protected:
    // A description with every field set to a value of its own, full-scale numbers
    // included.
    static PrinterDescription planted() {
        PrinterDescription d;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(newPrinterDescription(&d), 0);
        DescriptionHeaderBlock& h = *d.header;
        h.formatVersion = {65535, 0};
        h.ppdVersion = {4, 3};
        h.fileVersion = {1, 65535};
        h.modelName = "model";
        // Empty is not the same as absent: this text takes three bytes in the file, a size of 1
        // and its zero, while the PC file name stays unset and gets slot 0.
        h.product = "";
        h.nickname = std::string(255, 'n');
        h.shortNickname = "short";
        h.languageEncoding = 47;
        d.device->features = 15;
        d.device->defaultColourSpace = 41;
        d.device->colourDevice = 1;
        d.device->languageLevel = -1;
        DescriptionScreenBlock& s = *d.screen;
        s.resolutions.entries.push_back({"300dpi", "300 DPI", 0xFFFFFFFF, "code"});
        s.resolutions.entries.push_back({"600dpi", std::nullopt, 0, std::nullopt});
        s.resolutions.defaultName = "600dpi";
        s.resolutions.defaultIndex = 1;
        s.resolutions.defaultFound = 1;
        // A list without entries that still has a text of its own, so the two have to be stored
        // independently.
        s.secondOptions.spare = "spare";
        s.screenProcedures.entries.push_back({"Dot", "", 0, "{}"});
        s.screenFrequency = INT32_MIN;
        s.screenAngle = 0x7FFFFFFF;
        s.screensAccurate = 1;
        DescriptionSeparationBlock& sep = *d.separation;
        sep.separations.entries.push_back(
            {"ProcessCyan.60lpi", "t", 7, kSeparationCyan, 1, 2, 3, 4, "proc", std::nullopt});
        sep.separations.defaultName = "none";
        sep.options.entries.push_back({"CMYK", "Colour", 0, "/DeviceCMYK setcolorspace"});
        DescriptionPaperBlock& p = *d.paper;
        DescriptionPaperSize a4;
        a4.name = "A4.Transverse";
        a4.translation = "A4";
        a4.pageSizeCode = "size";
        a4.pageRegionCode = "region";
        a4.width = 1;
        a4.height = 2;
        a4.imageableArea = {3, 4, 5, 6};
        a4.variantFlags = 3;
        a4.variantNumber = 65535;
        p.pageSizes.entries.push_back(a4);
        p.maxMediaWidth = 7;
        p.maxMediaHeight = 8;
        p.hardwareMargins = {9, 10, 11, 12};
        p.customPageSizeCode = "custom";
        // Slots 0 and 4 get different values and those between keep their defaults, so entries
        // written or read in the wrong place show up.
        p.custom[0] = {1, 2, 1, kCustomPoints, 1};
        p.custom[4] = {-1, 0x7FFFFFFF, 0, kCustomReal, -3};
        p.marginsGiven = 1;
        p.customAfterMargins = 1;
        return d;
    }
    std::vector<uint8_t> fileBytes(PrinterDescription* d) {
        std::vector<uint8_t> out;
        // Block types run from 1 to 5, which puts the header first, then the 22-byte device block,
        // then the screen block; the damage tests compute their offsets from this order.
        for (uint16_t type = 1; type <= 5; ++type) {
            const auto block = encodeDescriptionBlock(d, type);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    int32_t readBytes(const std::vector<uint8_t>& bytes, PrinterDescription* out) {
        const int16_t ref = open(std::string(bytes.begin(), bytes.end()), "read.desc");
        return readDescriptionFile(out, ref);
    }
};

TEST_F(PrinterDescriptionTest, RoundTripsEveryFieldThroughAFile) {
    PrinterDescription d = planted();
    const int16_t ref = create("planted.desc");
    ASSERT_EQ(writeDescriptionFile(&d, ref), 0);
    // Writing leaves the position behind the last block, so without this the read would start at
    // the end of the file and find no blocks.
    ASSERT_EQ(FileSetPosition(ref, kFromStart, 0), noErr);
    PrinterDescription back;
    EXPECT_EQ(readDescriptionFile(&back, ref), 0);
    // Meeting the end of the file between blocks is how a good read finishes: the result is 0, yet
    // the error code keeps eofErr.
    EXPECT_EQ(ppdErrorCode(), eofErr);
    expectSameDescription(d, back);
    // Trimmed on writing: capacity equals the count.
    EXPECT_EQ(back.screen->resolutions.capacity, 2);
    EXPECT_EQ(back.screen->secondOptions.capacity, 0);
    EXPECT_FALSE(back.spare);
}

TEST_F(PrinterDescriptionTest, RoundTripsACompiledPpd) {
    PrinterDescription d;
    ASSERT_EQ(newPrinterDescription(&d), 0);
    ASSERT_TRUE(compilePpdFile(&d, open(kSamplePpd)));
    PrinterDescription back;
    EXPECT_EQ(readBytes(fileBytes(&d), &back), 0);
    expectSameDescription(d, back);
}

TEST_F(PrinterDescriptionTest, BlocksAreLaidOutAsTheFileFormatSays) {
    PrinterDescription d = planted();
    // Each text is a 16-bit size that counts the closing zero, then the characters and the zero.
    // The model name thus takes 2 + 6 bytes, and the block 44 + 8 + 3 + 258 + 8 = 321.
    const auto header = encodeDescriptionBlock(&d, kHeaderBlockType);
    // Fixed record of 44 bytes, then "model", "", 255 n's and "short" counted.
    ASSERT_EQ(header.size(), 44u + (2 + 6) + (2 + 1) + (2 + 256) + (2 + 6));
    auto u16 = [](const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; };
    EXPECT_EQ(u16(header, 0), 1u);
    EXPECT_EQ(u16(header, 2), 1u);
    EXPECT_EQ(u32(header, 4), header.size());
    EXPECT_EQ(u16(header, 8), 65535u);
    EXPECT_EQ(u32(header, 20), 1u);  // model name slot: 1, never an address
    EXPECT_EQ(u32(header, 28), 0u);  // no PC file name
    EXPECT_EQ(u32(header, 40), 47u);
    EXPECT_EQ(u16(header, 44), 6u);
    EXPECT_EQ(encodeDescriptionBlock(&d, kDeviceBlockType).size(), 22u);
    const auto screen = encodeDescriptionBlock(&d, kScreenBlockType);
    // A list record takes 24 bytes, with slot, entry size, capacity and count at 0, 4, 6 and 8
    // from its start. The first follows the 8-byte head, the next starts at 32, and after three of
    // them, at 80, come frequency and angle with four bytes each, which puts the screensAccurate
    // byte at 88.
    EXPECT_EQ(u32(screen, 8), 1u);         // resolution array present
    EXPECT_EQ(u16(screen, 12), 16u);       // entry size
    EXPECT_EQ(u16(screen, 16), 2u);        // count
    EXPECT_EQ(u32(screen, 32), 0u);        // second list: no array
    EXPECT_EQ(u32(screen, 32 + 12), 1u);   // its spare text
    EXPECT_EQ(screen[88], 1);
    const auto paper = encodeDescriptionBlock(&d, kPaperBlockType);
    // The entry size differs by list kind, 52 for page sizes, 38 for separations and 16 for
    // resolutions, which lets the reader notice a list of the wrong kind.
    EXPECT_EQ(u16(paper, 12), 52u);
    EXPECT_EQ(paper[141], 1);
    EXPECT_EQ(paper[142], 1);
    EXPECT_EQ(u16(encodeDescriptionBlock(&d, kSeparationBlockType), 12), 38u);
}

TEST_F(PrinterDescriptionTest, ReadsBlocksInAnyOrder) {
    PrinterDescription d = planted();
    std::vector<uint8_t> bytes;
    // Types 2 and 4 are not among these. A missing block is no error and leaves its member null.
    for (uint16_t type : {5, 1, 3}) {
        const auto block = encodeDescriptionBlock(&d, type);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    PrinterDescription back;
    EXPECT_EQ(readBytes(bytes, &back), 0);
    ASSERT_TRUE(back.header && back.screen && back.paper);
    EXPECT_FALSE(back.device);
    EXPECT_FALSE(back.separation);
    EXPECT_EQ(*back.paper->pageSizes.entries[0].name, "A4.Transverse");
    EXPECT_EQ(back.header->modelName, "model");
}

TEST_F(PrinterDescriptionTest, EmptyFileEndsAtOnce) {
    PrinterDescription back;
    EXPECT_EQ(readBytes({}, &back), 0);
    EXPECT_EQ(ppdErrorCode(), eofErr);
    EXPECT_FALSE(back.header);
}

TEST_F(PrinterDescriptionTest, DamagedFilesAreRefusedWhole) {
    PrinterDescription d = planted();
    const std::vector<uint8_t> good = fileBytes(&d);
    const size_t headerSize = encodeDescriptionBlock(&d, kHeaderBlockType).size();
    const size_t screenAt = headerSize + 22;
    struct Case { const char* why; std::function<void(std::vector<uint8_t>&)> damage; };
    // The offsets and values follow from planted(). The count 3 is over the capacity, trimmed to 2
    // on writing; the index 5 is over the count of 2; 38 is the entry size of a separation; and 44
    // + 2 + 5 = 51 is the zero behind the model name, the first text after the fixed record. A
    // byte count of 4 would end the block inside its own 8-byte head.
    const Case cases[] = {
        {"cut inside a block", [](auto& b) { b.resize(b.size() - 3); }},
        {"cut inside a head", [&](auto& b) { b.resize(headerSize + 5); }},
        {"byte count past the file", [](auto& b) { b[4] = 0xFF; b[5] = 0xFF; }},
        {"byte count below the head", [](auto& b) { b[4] = 4; b[5] = 0; b[6] = 0; b[7] = 0; }},
        {"unknown block type", [&](auto& b) { b[headerSize] = 9; }},
        {"repeated block", [&](auto& b) {
             b.insert(b.end(), b.begin(), b.begin() + long(headerSize)); }},
        {"entry size of another kind", [&](auto& b) { b[screenAt + 12] = 38; }},
        {"array slot without entries", [&](auto& b) { b[screenAt + 32] = 1; }},
        {"count beyond the capacity", [&](auto& b) { b[screenAt + 16] = 3; }},
        {"default index beyond the count", [&](auto& b) { b[screenAt + 28] = 5; }},
        {"text without its zero", [&](auto& b) { b[44 + 2 + 5] = 'x'; }},
        {"text size past the block", [&](auto& b) { b[44] = 0xFF; }},
        {"text size of zero", [&](auto& b) { b[44] = 0; }},
        {"format version", [](auto& b) { b[2] = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        PrinterDescription back;
        EXPECT_NE(readBytes(bytes, &back), 0);
        // Blocks read well before the damage must go too: the cut in the last block, for example,
        // has four good ones before it.
        EXPECT_FALSE(back.header || back.device || back.screen || back.separation || back.paper);
    }
}

// Blocks larger than what the reader takes from the file at a time, with texts of the
// largest size a value can have, come back whole.
TEST_F(PrinterDescriptionTest, RoundTripsBlocksOfLargeTexts) {
    PrinterDescription d = planted();
    for (int i = 0; i < 40; ++i) {
        // Every third code text has kPpdValueMax - 1 characters; the others grow by 97 per step,
        // up to 38 * 97 = 3686, so that fields start at many different places in the file.
        d.screen->resolutions.entries.push_back(
            {std::string(255, char('a' + i % 26)), std::string(255, 't'), uint32_t(i),
             std::string(i % 3 == 0 ? kPpdValueMax - 1 : size_t(i * 97), 'v')});
    }
    for (int i = 0; i < 300; ++i) d.paper->pageSizes.entries.push_back({"P" + std::to_string(i), "T", 0, "s", "r"});
    PrinterDescription back;
    EXPECT_EQ(readBytes(fileBytes(&d), &back), 0);
    EXPECT_EQ(ppdErrorCode(), eofErr);
    expectSameDescription(d, back);
}

// A block that claims most of a huge file is read only as far as its fields go: the reader
// never takes (nor makes room for) the bytes a damaged block claims beyond them.
TEST_F(PrinterDescriptionTest, AHugeDamagedBlockIsNotReadWhole) {
    constexpr uint32_t kHuge = 512u << 20;
    // Only type, version and byte count are set. The text slots are 0, so the fields end after
    // this fixed record while the count claims 512 MiB.
    std::vector<uint8_t> head(DescriptionHeaderBlock::kFixedSize, 0);
    head[0] = kHeaderBlockType;
    head[2] = kDescriptionBlockVersion;
    for (int i = 0; i < 4; ++i) head[size_t(4 + i)] = uint8_t(kHuge >> (8 * i));
    {
        // The inner scope closes the stream, so the head is in the file before resize_file()
        // extends it with zeros.
        std::ofstream out(folder.pathOf("huge.desc"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    }
    std::filesystem::resize_file(folder.pathOf("huge.desc"), kHuge);  // sparse: costs no disk
    int16_t ref = 0;
    ASSERT_EQ(FileOpenRegularForReading(folder.pathOf("huge.desc").c_str(), &ref), noErr);
    PrinterDescription back;
    EXPECT_EQ(readDescriptionFile(&back, ref), kPpdDamagedFile);
    EXPECT_FALSE(back.header);
    int32_t position = 0;
    ASSERT_EQ(FileGetPosition(ref, &position), noErr);
    EXPECT_LE(position, 1 << 16) << "the whole block was read";
    FileClose(ref);
    // A list that claims more entries than its block can hold is refused before any room
    // is made for them.
    PrinterDescription d = planted();
    std::vector<uint8_t> bytes = fileBytes(&d);
    const size_t screenAt = encodeDescriptionBlock(&d, kHeaderBlockType).size() + 22;
    // Capacity and count are both 65535, so they agree with each other. What gives the damage away
    // is the room needed, 65535 * 16 = 1048560 bytes of entries, far more than the block has.
    bytes[screenAt + 14] = bytes[screenAt + 15] = 0xFF;  // capacity
    bytes[screenAt + 16] = bytes[screenAt + 17] = 0xFF;  // count
    EXPECT_EQ(readBytes(bytes, &back), kPpdDamagedFile);
    EXPECT_FALSE(back.header || back.screen);
}

// A text or a list beyond its 16-bit size or count (a module's description can hold any)
// fails the write; at the largest size and count the description comes back whole.
TEST_F(PrinterDescriptionTest, TextsAndListsBeyondTheirFieldsFailTheWrite) {
    struct Case {
        const char* why;
        std::function<void(PrinterDescription&, size_t)> grow;
        bool fits;
    };
    // The size counts the zero: 65534 characters make 65535, the largest 16-bit value, and one
    // more makes 65536.
    const auto text = [](PrinterDescription& d, size_t extra) { d.header->modelName = std::string(65534 + extra, 'm'); };
    const auto entryText = [](PrinterDescription& d, size_t extra) {
        d.paper->pageSizes.entries[0].pageRegionCode = std::string(65534 + extra, 'r');
    };
    const auto list = [](PrinterDescription& d, size_t extra) {
        d.screen->screenProcedures.entries.resize(65535 + extra, {"p", std::nullopt, 0, std::nullopt});
    };
    const Case cases[] = {
        {"largest text", text, true},         {"text too long", text, false},
        {"largest entry text", entryText, true}, {"entry text too long", entryText, false},
        {"largest list", list, true},          {"list too long", list, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PrinterDescription d = planted();
        c.grow(d, c.fits ? 0 : 1);
        const int16_t ref = create("large.desc");
        // Cleared for each case, so that the code checked after a refused write comes from that
        // write.
        clearPpdError();
        if (!c.fits) {
            EXPECT_EQ(writeDescriptionFile(&d, ref), kPpdTooLarge);
            EXPECT_EQ(ppdErrorCode(), kPpdTooLarge);
            close(ref);
            continue;
        }
        ASSERT_EQ(writeDescriptionFile(&d, ref), 0);
        ASSERT_EQ(FileSetPosition(ref, kFromStart, 0), noErr);
        PrinterDescription back;
        EXPECT_EQ(readDescriptionFile(&back, ref), 0);
        expectSameDescription(d, back);
        close(ref);
    }
}

TEST_F(PrinterDescriptionTest, WriteErrorFailsTheWrite) {
    PrinterDescription d = planted();
    // Creates an empty file, which is then closed and opened again for reading only, so that the
    // description itself is good and the writing to the file is what fails.
    const int16_t ref = open("", "readonly.desc");
    int16_t readOnly = 0;
    close(ref);
    ASSERT_EQ(FileOpenRegularForReading(folder.pathOf("readonly.desc").c_str(), &readOnly), noErr);
    clearPpdError();
    EXPECT_NE(writeDescriptionFile(&d, readOnly), 0);
    EXPECT_NE(ppdErrorCode(), 0);
    FileClose(readOnly);
}

}  // namespace
