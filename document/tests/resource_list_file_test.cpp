// The H&J sets and the dashes as record handles: written with their positions, read back
// in either byte order, and refused when the handle does not hold whole records.
#include "document/resource_list_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_codec.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"

namespace {

// A file image with one part open for a codec.
struct PartFile {
    Handle image = HandleNew(0);
    ByteOrderWord order;
    std::unique_ptr<BlockDocumentFile> file;
    std::unique_ptr<DocumentCodec> codec;
    int32_t part = 0;
    explicit PartFile(ByteOrderWord o) : order(o) {
        open();
        part = file->newPartId();
        EXPECT_EQ(file->createPart(part, file->blockSize() - 4, true), noErr);
        codec->selectPart(part, false);
    }
    void open() {
        codec.reset();
        file = std::make_unique<BlockDocumentFile>(nullptr, image, order != kLittleEndianOrder, newFormatHandler('D'),
                                                   2, order);
        codec = std::make_unique<DocumentCodec>(file.get(), nullptr, nullptr, 'D', 0, false);
    }
    void reopen() {
        EXPECT_EQ(file->closePart(part), noErr);
        EXPECT_EQ(file->flush(), noErr);
        open();
        codec->selectPart(part, false);
    }
    ~PartFile() {
        codec.reset();
        file.reset();
        HandleDispose(image);
    }
};

template <class Record>
void addNamed(ResourceList& list, const char* name, int32_t value) {
    Record r{};
    setRecordName(r.name, name);
    if constexpr (std::is_same_v<Record, HjSetRecord>) r.value8 = value;
    else r.patternLength = value;
    ASSERT_EQ(list.addRawRecord(&r, -1, nullptr), kResourceDone);
}

template <class Record>
std::vector<std::pair<std::string, int32_t>> namesAndValues(const ResourceList& list) {
    std::vector<std::pair<std::string, int32_t>> out;
    for (int32_t i = 0; i < list.count(); ++i) {
        const auto* r = static_cast<const Record*>(list.resourceAtIndex(i)->recordData());
        // Packed fields are read by value.
        int32_t value;
        if constexpr (std::is_same_v<Record, HjSetRecord>) value = r->value8;
        else value = r->patternLength;
        out.push_back({recordName(r->name), value});
    }
    return out;
}

}  // namespace

TEST(ResourceListFile, HyphenationSetsComeBackWithTheirPositionsStored) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        HyphenationSetList sets;
        addNamed<HjSetRecord>(sets, "Standard", 0x12345);
        addNamed<HjSetRecord>(sets, "Tight", -7);
        PartFile f(order);
        writeHyphenationRecords(*f.codec, sets);
        f.reopen();
        Handle stored = nullptr;
        ASSERT_EQ(f.file->readHandle(f.part, &stored, 1), noErr);
        ASSERT_EQ(HandleSize(stored), 2 * static_cast<int32_t>(sizeof(HjSetRecord)));
        for (int i = 0; i < 2; ++i) {
            const uint8_t* at = *stored + i * sizeof(HjSetRecord);
            EXPECT_EQ(order == kLittleEndianOrder ? loadLittleEndian16(at) : loadBigEndian16(at), i + 1);
        }
        HandleDispose(stored);
        f.reopen();
        HyphenationSetList back;
        readHyphenationList(*f.codec, back);
        EXPECT_EQ(namesAndValues<HjSetRecord>(back), namesAndValues<HjSetRecord>(sets));
    }
}

TEST(ResourceListFile, DashesAreReadInEitherByteOrderAndPartRecordsRefused) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(order == kLittleEndianOrder ? "II" : "MM");
        DashStyleList dashes;
        addNamed<DashStripeRecord>(dashes, "Dotted", 0x30000);
        PartFile f(order);
        Handle records = HandleNewClear(sizeof(DashStripeRecord));
        writeRecord(*static_cast<const DashStripeRecord*>(dashes.resourceAtIndex(0)->recordData()), *records,
                    order != kLittleEndianOrder);
        ASSERT_EQ(f.file->writeHandle(f.part, records, 0, 1), noErr);
        HandleSetSize(records, sizeof(DashStripeRecord) - 2);  // then a record cut short
        ASSERT_EQ(f.file->writeHandle(f.part, records, 0, 1), noErr);
        HandleDispose(records);
        f.reopen();
        DashStyleList back;
        readDashList(*f.codec, back);
        EXPECT_EQ(namesAndValues<DashStripeRecord>(back), namesAndValues<DashStripeRecord>(dashes));
        EXPECT_THROW(readDashList(*f.codec, back), FileErrorB);
        EXPECT_EQ(back.count(), 1) << "nothing of the short handle was added";
    }
}
