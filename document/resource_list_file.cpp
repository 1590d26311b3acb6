/*
 * Moves whole tables of fixed-size records between a document's resource lists and one handle in
 * the codec's current part. Reading checks the handle's size, turns the records into host order in
 * place and adds them to the list in one call. Writing builds a zeroed handle, fills it record by
 * record and stores it. Failures leave through the codec's check calls.
 */
#include "document/resource_list_file.h"

#include <cstring>

#include "fileformat/byte_order.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/handle_guard.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"

namespace {

// Reads a handle of whole records into host order and adds them to the list.
template <class Record>
void readRecordList(DocumentCodec& codec, ResourceList& list) {
    HandleGuard stored;
    DocumentCodec::checkRead(codec.file()->readHandle(codec.currentPart(), &stored.h, 1));
    // No stored handle means no records: the list stays as it was and this is no error.
    if (!stored.h) return;
    const int32_t size = HandleSize(stored.h);
    // A remainder means a cut or foreign table: for 112-byte sets, 224 bytes pass as two records
    // and 200 are refused.
    if (size % static_cast<int32_t>(sizeof(Record)) != 0) DocumentCodec::checkRead(paramErr);
    if (!codec.littleEndian())
        for (int32_t at = 0; at < size; at += sizeof(Record))
            writeRecord(readRecord<Record>(*stored.h + at, true), *stored.h + at, false);
    if (list.addRawRecordsFromHandle(stored.h) == kResourceRefused) DocumentCodec::checkRead(kResourceRefused);
}

}  // namespace

void writeHyphenationRecords(DocumentCodec& codec, const HyphenationSetList& list) {
    const int32_t n = list.count();
    HandleGuard records(HandleNewClear(n * static_cast<int32_t>(sizeof(HjSetRecord))));
    if (!records.h) DocumentCodec::checkWrite(memFullErr);
    for (int32_t i = 0; i < n; ++i) {
        const auto* source = static_cast<const HjSetRecord*>(list.resourceAtIndex(i)->recordData());
        // Work on a copy, so the position is never written into the list's own record.
        HjSetRecord r = *source;
        const uint16_t position = static_cast<uint16_t>(i + 1);
        std::memcpy(r.unstreamed0, &position, 2);
        writeRecord(r, *records.h + i * sizeof(HjSetRecord), !codec.littleEndian());
        // The position is a 16-bit number like the rest: in the file's order.
        if (!codec.littleEndian()) storeBigEndian16(position, *records.h + i * sizeof(HjSetRecord));
    }
    DocumentCodec::checkWrite(codec.file()->writeHandle(codec.currentPart(), records.h, 0, 1));
}

void readHyphenationList(DocumentCodec& codec, HyphenationSetList& list) { readRecordList<HjSetRecord>(codec, list); }

void readDashList(DocumentCodec& codec, DashStyleList& list) { readRecordList<DashStripeRecord>(codec, list); }
