// The printer record: every field at its byte offset, written and read back; the device
// names; the setters' substitutions and refusals; the holder's refusals; the printing
// layer's defaults and validation.
#include "toolbox/print_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/print_device.h"

namespace {

// Writes printer records into Handles and reads them back as raw bytes, as a PrintRecord and
// through PrintRecordHolder's getters. RecordHandle owns one zeroed record for a test and disposes
// it at the end, so a holder laid over that same Handle must not dispose it too. The tests move
// from the byte layout to the names stored behind it, then to the setters' ranges, and last to
// printRecordDefault and printRecordValidate, which work with a print device or with null.
struct RecordHandle {
    Handle h = HandleNewClear(kPrintRecordSize);
    ~RecordHandle() { HandleDispose(h); }
    // Goes through the Handle on each call, because a change of size may move the block and leave
    // an older pointer behind.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(*h); }
    template <class T>
    T at(size_t offset) const {
        T v;
        // Copying the bytes out makes the read valid at any alignment.
        std::memcpy(&v, bytes() + offset, sizeof v);
        return v;
    }
};

}  // namespace

TEST(PrintRecord, EveryFieldIsAtItsOffsetAndComesBack) {
    RecordHandle r;
    // Starts from zeros, because the comparison at the end covers 80 raw bytes, including those
    // that no line here sets.
    PrintRecord in{};
    // The eight sides all differ, so a swapped pair or a wrong offset shows.
    const int16_t page[4] = {1, 2, 3000, 2400}, paper[4] = {-18, -19, 3018, 2419};
    std::memcpy(in.pageRect, page, sizeof page);
    std::memcpy(in.paperRect, paper, sizeof paper);
    in.printerKind = 3;
    in.firstPage = 7, in.lastPage = 32767, in.copies = 999;
    in.flags = kPrintRecordOrientation | kPrintRecordCollate | kPrintRecordDriverCollates;
    in.scale = 0x40000;
    ASSERT_TRUE(writePrintRecord(r.h, in));
    // Sides are two bytes each: the page takes offsets 0 to 7 and the paper 8 to 15. For i = 3 the
    // reads are at 6 and 14.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.at<int16_t>(size_t(2 * i)), page[i]);
        EXPECT_EQ(r.at<int16_t>(size_t(8 + 2 * i)), paper[i]);
    }
    EXPECT_EQ(r.bytes()[17], 3);
    EXPECT_EQ(r.at<int16_t>(22), 7);
    EXPECT_EQ(r.at<int16_t>(24), 32767);
    EXPECT_EQ(r.at<int16_t>(26), 999);
    // The three flags share one 16-bit word.
    EXPECT_EQ(r.at<uint16_t>(32), 0xC004);
    EXPECT_EQ(r.at<int32_t>(44), 0x40000);
    PrintRecord out;
    ASSERT_TRUE(readPrintRecord(r.h, &out));
    EXPECT_EQ(std::memcmp(&in, &out, 80), 0);
    // A record shorter than 82 bytes is no record.
    Handle short81 = HandleNewClear(81);
    EXPECT_FALSE(readPrintRecord(short81, &out));
    EXPECT_FALSE(writePrintRecord(short81, in));
    EXPECT_FALSE(readPrintRecord(nullptr, &out));
    HandleDispose(short81);
}

TEST(PrintRecord, DeviceNamesFollowTheFixedPartAndAreReadWithinTheHandle) {
    RecordHandle r;
    // No names yet: three empty ones.
    PrintRecordNames names = printRecordNames(r.h);
    EXPECT_TRUE(names.device.empty() && names.driver.empty() && names.port.empty());
    ASSERT_EQ(setPrintRecordNames(r.h, {"Office laser", "Driver", "FILE:"}), noErr);
    // Each name is stored with its ending zero: 12 + 1, 6 + 1 and 5 + 1 bytes. The names begin at
    // byte 80, directly behind the fixed part.
    EXPECT_EQ(HandleSize(r.h), 80 + 13 + 7 + 6);
    names = printRecordNames(r.h);
    EXPECT_EQ(names.device, "Office laser");
    EXPECT_EQ(names.driver, "Driver");
    EXPECT_EQ(names.port, "FILE:");
    // Names without their ending zero end at the Handle's end.
    HandleSetSize(r.h, 80 + 13 + 3);
    names = printRecordNames(r.h);
    EXPECT_EQ(names.driver, "Dri");
    EXPECT_TRUE(names.port.empty());
    // A name with a zero byte or past the limit is refused and the record stays.
    const int32_t size = HandleSize(r.h);
    // The length 3 is given explicitly; without it the string would stop at the zero byte and be a
    // plain "a".
    EXPECT_EQ(setPrintRecordNames(r.h, {std::string("a\0b", 3), "", ""}), paramErr);
    EXPECT_EQ(setPrintRecordNames(r.h, {std::string(kPrintRecordNameLimit + 1, 'x'), "", ""}), paramErr);
    EXPECT_EQ(HandleSize(r.h), size);
    // The longest names fit whole.
    const std::string longest(kPrintRecordNameLimit, 'n');
    ASSERT_EQ(setPrintRecordNames(r.h, {longest, longest, longest}), noErr);
    EXPECT_EQ(printRecordNames(r.h).port, longest);
}

TEST(PrintRecord, SettersSubstituteBelowOneAndRefuseWhatTheFieldCannotHold) {
    PrintRecordHolder holder;
    ASSERT_EQ(holder.makeRecord(), noErr);
    struct Case {
        const char* what;
        // The setters take 32 bits although the field holds 16, so a value that does not fit can
        // be passed in and refused instead of being cut. taken is the setter's answer, and stored
        // is what the getter gives afterwards.
        bool (PrintRecordHolder::*set)(int32_t);
        int16_t (PrintRecordHolder::*get)() const;
        int32_t value;
        bool taken;
        int16_t stored;
    };
    // The rows share one holder and run in order, so a refused row expects the value left by the
    // row before it: 32768 leaves 32767, and 65536 leaves 12. Being below one does not save a
    // value that does not fit 16 bits: -3 copies become 1, but last page -40000 is refused and 5
    // stays.
    const Case cases[] = {
        {"first page 0", &PrintRecordHolder::setFirstPage, &PrintRecordHolder::firstPage, 0, true, 1},
        {"first page 32767", &PrintRecordHolder::setFirstPage, &PrintRecordHolder::firstPage, 32767, true, 32767},
        {"first page 32768", &PrintRecordHolder::setFirstPage, &PrintRecordHolder::firstPage, 32768, false, 32767},
        {"last page 0", &PrintRecordHolder::setLastPage, &PrintRecordHolder::lastPage, 0, true, 32767},
        {"last page 5", &PrintRecordHolder::setLastPage, &PrintRecordHolder::lastPage, 5, true, 5},
        {"last page -40000", &PrintRecordHolder::setLastPage, &PrintRecordHolder::lastPage, -40000, false, 5},
        {"copies -3", &PrintRecordHolder::setCopies, &PrintRecordHolder::copies, -3, true, 1},
        {"copies 12", &PrintRecordHolder::setCopies, &PrintRecordHolder::copies, 12, true, 12},
        {"copies 65536", &PrintRecordHolder::setCopies, &PrintRecordHolder::copies, 65536, false, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((holder.*c.set)(c.value), c.taken) << c.what;
        EXPECT_EQ((holder.*c.get)(), c.stored) << c.what;
    }
    // The scale holds 0.25 to 4.0; beyond, the old scale stays.
    EXPECT_TRUE(holder.setScale(0x4000));
    // The scale is a fixed-point number with 0x10000 as 1.0, so 0x40000 is 4.0 and 0x4000 is 0.25.
    // The two refused values lie one step outside these ends.
    EXPECT_TRUE(holder.setScale(0x40000));
    EXPECT_FALSE(holder.setScale(0x40001));
    EXPECT_FALSE(holder.setScale(0x3FFF));
    EXPECT_EQ(holder.scale(), 0x40000);
    // Rectangles: a side past 16 bits changes nothing.
    EXPECT_TRUE(holder.setPageRect(-32768, 0, 32767, 10));
    // Only the third side is too large, by one, yet the whole rectangle is refused; the paper's
    // third side still reads 0 below.
    EXPECT_FALSE(holder.setPaperRect(0, 0, 32768, 10));
    PrintRecord fields;
    ASSERT_TRUE(readPrintRecord(holder.record, &fields));
    EXPECT_EQ(fields.pageRect[0], -32768);
    EXPECT_EQ(fields.paperRect[2], 0);
    // Collation reads as requested only when the driver collates.
    holder.setFlag(kPrintRecordCollate, true);
    EXPECT_TRUE(holder.collateRequested());
    // The request is stored, but the value stays 0 until the driver's flag is set as well.
    EXPECT_EQ(holder.collateValue(), 0);
    holder.setFlag(kPrintRecordDriverCollates, true);
    EXPECT_EQ(holder.collateValue(), kPrintRecordCollate);
    // Values read from a stored record below 1 read with their substitutions too.
    fields.firstPage = -5, fields.lastPage = 0, fields.copies = 0;
    // Writes the fields directly, around the setters, so the record really holds values below 1
    // and the getters must substitute them when reading.
    writePrintRecord(holder.record, fields);
    EXPECT_EQ(holder.firstPage(), 1);
    EXPECT_EQ(holder.lastPage(), kPrintRecordAllPages);
    EXPECT_EQ(holder.copies(), 1);
    holder.dispose();
    EXPECT_FALSE(holder.setCopies(2));
    // Without a record the getter gives 0, not the 1 it substitutes for a stored value below 1.
    EXPECT_EQ(holder.copies(), 0);
}

TEST(PrintRecord, TheHolderRefusesALockedOrShortRecordAndTakesALongerOne) {
    PrintRecordHolder holder;
    ASSERT_EQ(holder.makeRecord(), noErr);
    Handle shortRecord = HandleNewClear(81), longRecord = HandleNewClear(300);
    // Marks the last byte, so that finding it in the holder proves all 300 bytes were copied and
    // not just the fixed part.
    reinterpret_cast<uint8_t*>(*longRecord)[299] = 0x5A;
    EXPECT_EQ(holder.setRecord(nullptr), 4);
    EXPECT_EQ(holder.setRecord(shortRecord), 4);
    // The two refusals left the holder's first record in place.
    EXPECT_EQ(HandleSize(holder.record), kPrintRecordSize);
    EXPECT_EQ(holder.setRecord(longRecord), 0);
    ASSERT_EQ(HandleSize(holder.record), 300);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(*holder.record)[299], 0x5A);
    // Holder and test own separate Handles, which is why both are disposed at the end.
    EXPECT_NE(holder.record, longRecord) << "a copy";
    holder.locked = 1;
    // This same record was accepted a moment ago, so only the lock can be the reason for the
    // different answer.
    EXPECT_EQ(holder.setRecord(longRecord), 12);
    holder.dispose();
    HandleDispose(shortRecord);
    HandleDispose(longRecord);
}

TEST(PrintRecord, ThePrintingLayerGivesDefaultsAndBringsARecordIntoRange) {
    RecordHandle r;
    ASSERT_EQ(printRecordDefault(r.h, nullptr), noErr);
    // The holder looks at r's own Handle, unlocked. It is not disposed here because r does that.
    PrintRecordHolder view{r.h, 0};
    EXPECT_EQ(view.kindByte(), kPostScriptPrinterKind);
    EXPECT_EQ(view.firstPage(), 1);
    EXPECT_EQ(view.lastPage(), kPrintRecordAllPages);
    EXPECT_EQ(view.copies(), 1);
    EXPECT_EQ(view.scale(), 0x10000);
    EXPECT_EQ(printRecordNames(r.h).port, "FILE:");
    // Starts as true, so the false expected below must come from the call.
    bool changed = true;
    EXPECT_EQ(printRecordValidate(r.h, nullptr, &changed), noErr);
    EXPECT_FALSE(changed) << "the defaults are valid";
    // A printer drawn on is no PostScript printer; stored values below 1 are mended.
    RecordingPrintDevice drawn;
    drawn.postScript = false;
    PrintRecord fields;
    readPrintRecord(r.h, &fields);
    fields.copies = 0;
    fields.pageRect[2] = 30000;  // below the paper's bottom edge
    writePrintRecord(r.h, fields);
    // Mending is no error: the call answers noErr and reports through changed that it altered the
    // record.
    EXPECT_EQ(printRecordValidate(r.h, &drawn, &changed), noErr);
    EXPECT_TRUE(changed);
    readPrintRecord(r.h, &fields);
    EXPECT_EQ(fields.copies, 1);
    EXPECT_EQ(fields.printerKind, 0);
    // The sides are stored top, left, bottom, right, so index 2 is the bottom edge; it was pulled
    // back to the paper's.
    EXPECT_EQ(fields.pageRect[2], fields.paperRect[2]);
    // A printer that gives its page information gets its own paper in its dots (A4 at 300
    // dpi); one whose sides do not fit the record's 16 bits gets Letter.
    RecordingPrintDevice a4;
    a4.dotsPerInch = 300;
    a4.hasPageInfo = true;
    // After the resolution come the paper's width and height, the printable area's offset, and its
    // width and height. The record puts the origin at the printable corner, so the paper starts at
    // -60, -50 and ends at 3508 - 60 = 3448 and 2480 - 50 = 2430.
    a4.page = PrinterPageInfo{300, 2480, 3508, 50, 60, 2380, 3388};
    ASSERT_EQ(printRecordDefault(r.h, &a4), noErr);
    readPrintRecord(r.h, &fields);
    EXPECT_EQ(std::vector<int16_t>(fields.pageRect, fields.pageRect + 4), (std::vector<int16_t>{0, 0, 3388, 2380}));
    EXPECT_EQ(std::vector<int16_t>(fields.paperRect, fields.paperRect + 4), (std::vector<int16_t>{-60, -50, 3448, 2430}));
    EXPECT_EQ(printRecordValidate(r.h, &a4, &changed), noErr);
    EXPECT_FALSE(changed) << "the printer's own paper is valid";
    // Both paper sides exceed 32767, the most a 16-bit side can hold. dotsPerInch stays at 300.
    a4.page = PrinterPageInfo{9600, 79370, 112260, 0, 0, 79370, 112260};
    ASSERT_EQ(printRecordDefault(r.h, &a4), noErr);
    readPrintRecord(r.h, &fields);
    // Letter is 612 points wide, which is 2550 dots at 300 to the inch; less 75 dots on either
    // side, 2400 remain.
    EXPECT_EQ(fields.pageRect[3], 612 * 300 / 72 - 2 * 75) << "Letter at the printer's resolution";
    Handle short81 = HandleNewClear(81);
    EXPECT_EQ(printRecordValidate(short81, nullptr), paramErr);
    EXPECT_EQ(printRecordDefault(short81, nullptr), paramErr);
    HandleDispose(short81);
}
