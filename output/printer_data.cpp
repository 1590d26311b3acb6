#include "output/printer_data.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "output/ps_stream.h"

namespace {

int32_t gLastOffset = 0;

// The sizes of the root and records A to D, in the order they are made.
constexpr std::array<int32_t, 5> kFirstRecordSizes = {
    int32_t(sizeof(PrinterDataRoot)), int32_t(sizeof(PrinterRecordA)), int32_t(sizeof(PrinterRecordB)),
    int32_t(sizeof(PrinterRecordC)), int32_t(sizeof(PrinterRecordD))};

// The first word of a record: the next (or previous) record of its chain.
uint16_t chainLink(Handle store, uint16_t id) {
    uint16_t link = 0;
    if (BlockStoreRecordSize(store, id) < int32_t(sizeof link)) return 0;
    BlockStoreRead(store, id, 0, sizeof link, &link);
    return link;
}

// The record n steps along the chain that the start record's first word begins; 0 when
// the chain is shorter. A chain longer than the store's record count has a cycle.
uint16_t chainRecord(Handle store, uint16_t start, uint32_t n) {
    const uint32_t limit = BlockStoreRecordCount(store);
    if (n >= limit) return 0;
    uint16_t id = chainLink(store, start);
    for (uint32_t step = 0; id && step < n; ++step) id = chainLink(store, id);
    // A link to a record the store does not have reaches none.
    return id && BlockStoreFind(store, id) ? id : 0;
}

// A value within its parameter's maximum; kNoParameterMaximum means none.
Fixed clampedParameter(const CustomPageParameter& p, Fixed value) {
    return p.maximum == kNoParameterMaximum ? value : std::min(value, p.maximum);
}

}  // namespace

Handle newPrinterData() {
    Handle store = BlockStoreNew(kPrinterDataType);
    if (!store) return nullptr;
    std::array<uint16_t, kFirstRecordSizes.size()> ids{};
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = BlockStoreAddZeroed(store, kFirstRecordSizes[i]);
        if (ids[i] == 0) {
            BlockStoreDispose(store);
            return nullptr;
        }
    }
    PrinterDataRoot root;
    for (size_t i = 0; i < 4; ++i) root.records[i] = ids[i + 1];
    if (ids[0] != kPrinterDataRootId || !writePrinterRecord(store, ids[0], root)) {
        BlockStoreDispose(store);
        return nullptr;
    }
    return store;
}

uint16_t printerRecordId(Handle store, int32_t selector) {
    PrinterDataRoot root;
    if (!readPrinterRecord(store, kPrinterDataRootId, &root)) return 0;
    const int32_t which = selector >> 16;
    const uint32_t index = uint32_t(selector) & 0xFFFF;
    switch (which) {
    case kPrinterRecordA:
    case kPrinterRecordB:
    case kPrinterRecordC:
    case kPrinterRecordD: {
        const uint16_t id = root.records[which - kPrinterRecordA];
        return BlockStoreFind(store, id) ? id : 0;
    }
    case kPrinterPageSizeChain:
        return chainRecord(store, root.records[1], index);
    case kPrinterOptionChain:
        return chainRecord(store, root.records[2], index);
    default:
        return 0;
    }
}

uint8_t* blockStoreChainRecord(Handle store, int32_t selector, uint16_t* id) {
    const uint16_t at = printerRecordId(store, selector);
    if (id) *id = at;
    const int32_t offset = at ? BlockStoreFind(store, at) : 0;
    gLastOffset = offset;
    return offset ? *store + offset : nullptr;
}

int32_t printerDataLastOffset() { return gLastOffset; }

int32_t inkNamePosition(Handle store, std::string_view name, uint32_t addFlag) {
    uint16_t dId = 0;
    PrinterRecordD d;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d, &dId)) return 0;
    // A name is stored as a zero-terminated text: one with a zero byte in it could never
    // be found again.
    if (name.size() > size_t(INT32_MAX / 2) || name.find('\0') != std::string_view::npos) return 0;
    const uint32_t limit = BlockStoreRecordCount(store);
    uint16_t last = 0;
    InkNameRecord entry;
    int32_t position = 0;
    for (uint16_t id = d.firstInkName; id; id = entry.next) {
        // A damaged list (a cycle, or an entry that does not read) is not walked further
        // and gets no new entry.
        if (uint32_t(position) >= limit || !readPrinterRecord(store, id, &entry)) return 0;
        ++position;
        if (BlockStoreCompareText(store, entry.nameText, name.data(), int32_t(name.size())) == 0) return position;
        last = id;
    }
    if (!(addFlag & kAddInkName) || position >= 0xFFFF) return 0;
    const uint16_t newId = BlockStoreAddZeroed(store, sizeof(InkNameRecord));
    if (!newId) return 0;
    const std::string text(name);
    InkNameRecord added;
    added.nameText = BlockStoreAdd(store, text.c_str(), 1);
    if (!added.nameText || !writePrinterRecord(store, newId, added)) {
        if (added.nameText) BlockStoreDeleteRecord(store, added.nameText);
        BlockStoreDeleteRecord(store, newId);
        return 0;
    }
    if (last) {
        readPrinterRecord(store, last, &entry);
        entry.next = newId;
        writePrinterRecord(store, last, entry);
    } else {
        d.firstInkName = newId;
        writePrinterRecord(store, dId, d);
    }
    return position + 1;
}

int32_t inkNamePositionOfText(Handle store, const char* text, uint32_t addFlag) {
    if (!text) return 0;
    return inkNamePosition(store, std::string_view(text), addFlag);
}

PrinterCodeShape printerCodeShape(std::string_view code) {
    PrinterCodeShape shape;
    int64_t braces = 0, parens = 0;
    bool comment = false, hex = false, base85 = false, escaped = false;
    size_t base85Start = 0;
    // A comment ends at a line end or a form feed, as the interpreter's scanner ends it.
    auto endsLine = [](char c) { return c == '\n' || c == '\r' || c == '\f'; };
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\0') return {};
        if (comment) {
            comment = !endsLine(c);
        } else if (parens > 0) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '(') ++parens;
            else if (c == ')') --parens;
        } else if (hex) {
            hex = c != '>';
        } else if (base85) {
            // "~>" closes it; the "~" of the opening "<~" is not the closing one's.
            base85 = !(c == '>' && i > base85Start && code[i - 1] == '~');
        } else if (c == '%') {
            // A line of the document's structure ("%%" or "%!" at a line's start) is the
            // job's to write, never a description's.
            const bool lineStart = i == 0 || endsLine(code[i - 1]);
            if (lineStart && i + 1 < code.size() && (code[i + 1] == '%' || code[i + 1] == '!')) return {};
            comment = true;
        } else if (c == '(') {
            parens = 1;
        } else if (c == ')') {
            return {};
        } else if (c == '{') {
            ++braces;
        } else if (c == '}') {
            if (--braces < 0) return {};
        } else if (c == '<') {
            const char next = i + 1 < code.size() ? code[i + 1] : '\0';
            if (next == '<') ++i;
            else if (next == '~') base85 = true, ++i, base85Start = i + 1;
            else hex = true;
        }
    }
    shape.selfContained = braces == 0 && parens == 0 && !hex && !base85;
    shape.endsInComment = comment;
    return shape;
}

int32_t psWritePrinterDataText(Handle store, uint16_t textId, uint32_t flags) {
    psWriteSpacingBefore(flags);
    int32_t length = 0;
    const int32_t size = textId ? BlockStoreRecordSize(store, textId) : -1;
    bool lineEnd = false;
    if (size > 0) {
        BlockStoreLock(store);
        const uint8_t* at = *store + BlockStoreFind(store, textId);
        const int32_t n = int32_t(strnlen(reinterpret_cast<const char*>(at), size_t(size)));
        // The description's code goes as it stands, but only when it closes what it opens:
        // a code that could end the procedure or string it is written into is left out.
        const PrinterCodeShape shape = printerCodeShape(std::string_view(reinterpret_cast<const char*>(at), size_t(n)));
        if (shape.selfContained) {
            psWriteRawBytes(at, n);
            length = n;
            // A code that ends in a comment would comment out what follows it.
            lineEnd = shape.endsInComment && !(flags & kPsLineEndAfter);
        }
        BlockStoreUnlock(store);
    }
    if (lineEnd) psWriteSpacingAfter(kPsLineEndAfter);
    psWriteSpacingAfter(flags);
    return length;
}

std::string printerDataText(Handle store, uint16_t textId) {
    const int32_t size = textId ? BlockStoreRecordSize(store, textId) : -1;
    if (size <= 0) return {};
    const char* at = reinterpret_cast<const char*>(*store + BlockStoreFind(store, textId));
    return std::string(at, strnlen(at, size_t(size)));
}

uint16_t appendScreenOption(Handle store, uint16_t previous, uint16_t labelText, uint16_t codeText) {
    const uint16_t id = BlockStoreAddZeroed(store, sizeof(ScreenChainRecord));
    if (!id) return previous;
    ScreenChainRecord r;
    r.previous = previous;
    r.kind = kScreenOptionRecord;
    r.labelText = labelText;
    r.link = codeText;
    writePrinterRecord(store, id, r);
    return id;
}

Handle collectOptionNames(Handle store) {
    PrinterRecordD d;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d) || !d.lastScreen) return nullptr;
    std::set<std::string> names;
    const uint32_t limit = BlockStoreRecordCount(store);
    ScreenChainRecord r;
    uint32_t steps = 0;
    for (uint16_t id = d.lastScreen; id && steps < limit && readPrinterRecord(store, id, &r); id = r.previous, ++steps)
        if (r.kind == kScreenOptionRecord)
            if (std::string label = printerDataText(store, r.labelText); !label.empty()) names.insert(std::move(label));
    if (names.empty() || names.size() > 0xFFFF) return nullptr;
    std::vector<uint8_t> bytes(2);
    const uint16_t count = uint16_t(names.size());
    std::memcpy(bytes.data(), &count, sizeof count);
    for (const std::string& name : names) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
    }
    if (bytes.size() > size_t(INT32_MAX)) return nullptr;
    Handle h = HandleNew(int32_t(bytes.size()));
    if (h) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

int32_t findOptionByName(Handle store, std::string_view name) {
    constexpr size_t kCompared = 256;
    PrinterRecordD d;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d) || !d.lastScreen) return -1;
    const std::string_view wanted = name.substr(0, kCompared);
    // A chain never takes more steps than the store has records.
    const uint32_t limit = BlockStoreRecordCount(store);
    ScreenChainRecord r;
    uint16_t first = 0;
    uint32_t steps = 0;
    for (uint16_t id = d.lastScreen; id && steps < limit && readPrinterRecord(store, id, &r); id = r.previous, ++steps)
        if (r.kind == kScreenOptionRecord && std::string_view(printerDataText(store, r.labelText)).substr(0, kCompared) == wanted)
            first = r.link;  // the chain runs backwards: the last match met is the first option
    if (!first) return -1;
    psWritePrinterDataText(store, first, kPsLineEndBefore | kPsLineEndAfter);
    return 0;
}

bool psWriteCustomPageSize(Handle store, uint32_t flags, Fixed width, Fixed height, Fixed widthOffset,
                           Fixed heightOffset, int32_t orientation) {
    PrinterRecordB b;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b) || !b.customPageSize) return false;
    // The orientation is a whole number written as 16.16: one that does not fit is refused.
    if (orientation < INT16_MIN || orientation > INT16_MAX) return false;
    psWriteSpacingBefore(flags);
    const Fixed turned = Fixed(uint32_t(orientation) << 16);
    const std::array<Fixed, kCustomPageParameters> given = {width, height, widthOffset, heightOffset, turned};
    // Each value at the position its order byte names; the printer data is outside input, so
    // an order outside 1 to 5, or one given twice, leaves its value to the first free place.
    std::array<Fixed, kCustomPageParameters> placed{};
    std::array<bool, kCustomPageParameters> taken{};
    std::vector<int32_t> unplaced;
    for (int32_t i = 0; i < kCustomPageParameters; ++i) {
        const CustomPageParameter& p = b.parameters[i];
        const int32_t at = int32_t(p.order) - 1;
        if (at >= 0 && at < kCustomPageParameters && !taken[at]) {
            placed[at] = clampedParameter(p, given[i]);
            taken[at] = true;
        } else {
            unplaced.push_back(i);
        }
    }
    for (int32_t i : unplaced) {
        const int32_t at = int32_t(std::find(taken.begin(), taken.end(), false) - taken.begin());
        placed[at] = clampedParameter(b.parameters[i], given[i]);
        taken[at] = true;
    }
    for (Fixed value : placed) psWriteFixedDecimals(value, 3);
    psWritePrinterDataText(store, b.customCodeText, kPsLineEndBefore);
    psWriteSpacingAfter(flags);
    return true;
}
