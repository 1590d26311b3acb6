// Fuzz target: the readers of stored font names. The input is read as font-mapping
// records ('MSFT'), as a hyphenation-method table (JHYF, checked and its names converted),
// as a document's font name list with its member table, and as a stored format list and
// format-list table in both byte orders; no reader may pass the end of
// its bytes or leave a name without its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fonts/font_families.h"
#include "fonts/font_mapping_rules.h"
#include "fonts/format_lists.h"
#include "fonts/hyphenation_methods.h"
#include "toolbox/memory.h"

namespace {

Handle handleOf(const uint8_t* data, size_t size) {
    Handle h = HandleNew(int32_t(size));
    if (h && size) std::memcpy(*h, data, size);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    for (size_t at = 0; at + sizeof(FontMappingRecord) <= size; at += sizeof(FontMappingRecord)) {
        FontMappingRecord record;
        std::memcpy(&record, data + at, sizeof record);
        FontMappingRuleList list;
        list.insertSorted({storedRuleName(record.requested), storedRuleName(record.replacement)});
    }
    if (Handle table = handleOf(data, size)) {
        checkHyphenationTable(table);
        convertMethodNames(table);
        for (int32_t i = 0; i < HandleSize(table) / 48; ++i) {
            const auto* e = reinterpret_cast<const HyphenationMethodEntry*>(*table) + i;
            if (e->language < 0 || e->language > 99 || !std::memchr(e->methodName, 0, sizeof e->methodName))
                __builtin_trap();
        }
        methodLanguageSet(table);
        HandleDispose(table);
    }
    for (bool swapped : {false, true})
        if (Handle table = readHyphenationBlock(data, int64_t(size), swapped)) {
            writeHyphenationBlock(table, !swapped);
            HandleDispose(table);
        }
    size_t split = size ? data[0] * size / 256 : 0;
    Handle names = handleOf(data, split), members = handleOf(data + split, size - split);
    if (names && members) {
        readNameList(names);
        for (int32_t at = kFamilyTableHeaderSize; at < HandleSize(members);) {
            FamilyRecord r;
            if (readFamilyRecord(names, members, &r, &at, 1) != 0) break;
        }
    }
    if (names) HandleDispose(names);
    if (members) HandleDispose(members);
    if (Handle stored = handleOf(data, size)) {
        for (uint16_t order : {kIntelByteOrder, uint16_t(0x4D4D)}) {
            FormatList list;
            if (list.read(stored, kFormatListReadVersion, order) == 0) {
                Handle packed = list.pack(kFormatListReadVersion);
                FormatList again;
                if (!packed || again.read(packed, kFormatListReadVersion, kIntelByteOrder) != 0 || !(again == list))
                    __builtin_trap();
                HandleDispose(packed);
            }
            FormatListTable table;
            readFormatListTable(table, stored, kFormatListFirstVersion, order);
            for (uint32_t i = 0; i < table.count(); ++i)
                if (table.list(i)) __builtin_trap();
            internFormatList(table, list);
            for (uint32_t i = table.count(); i-- > 0;) releaseFormatList(table, int32_t(i));
        }
        HandleDispose(stored);
    }
    return 0;
}
