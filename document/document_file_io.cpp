#include "document/document_file_io.h"

#include <cstring>
#include <memory>

#include "document/document_model.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "fileformat/code_page.h"
#include "fileformat/document_codec.h"
#include "fileformat/document_file.h"
#include "fileformat/handle_guard.h"
#include "fileformat/mac_text_tables.h"
#include "fileformat/part_directory.h"
#include "items/item_deletion.h"
#include "items/item_geometry.h"
#include "items/item_part_stream.h"
#include "items/item_reference.h"
#include "items/text_box_item.h"
#include "text/text_attribute_tables.h"

namespace {

const char kSource[] = "document_file_io";
constexpr int32_t kReadLine = 56;

[[noreturn]] void damaged() { throw FileErrorB(paramErr, kSource, kReadLine); }

// The layouts written here are of format 'D' or 'C'; both take the long record head.
void convertNamePairs(Handle h, int direction) { convertNamePairRecords('D', h, direction); }

// The settings field by field, in the same order both ways.
template <class Settings, class Move>
void moveSettings(Settings& s, Move move) {
    move(s.layoutFlags);
    move(s.optionFlags);
    move(s.documentSpreadCount);
    move(s.masterSpreadCount);
    move(s.horizontalUnit);
    move(s.verticalUnit);
    move(s.itemsEditable);
    move(s.displayMode);
    move(s.spreadMargin);
    move(s.pageWidth);
    move(s.formatRevision);
    for (auto& v : s.fontEnvironmentStamp) move(v);
    for (auto& v : s.revisionWords) move(v);
    move(s.derivedTableFlags);
    for (auto& v : s.derivedTableSource) move(v);
    move(s.fileTypeCode);
    move(s.linkValue);
    for (auto& v : s.reserved) move(v);
    move(s.stateFlags);
}

std::vector<SpreadRecord*> spreadsOf(const DocumentRecord& layout) {
    std::vector<SpreadRecord*> out;
    const int32_t n = layout.spreads ? HandleSize(layout.spreads) / static_cast<int32_t>(sizeof(ItemObject*)) : 0;
    for (int32_t i = 1; i <= n; ++i)
        if (SpreadRecord* s = spreadRecordAt(layout, i)) out.push_back(s);
    return out;
}

// The text tables of the layout's model, or null.
TextAttributeTables* textTablesOf(const DocumentRecord& layout) {
    return layout.model ? layout.model->textAttributeTables : nullptr;
}

// A part of its own holding one handle; convert, when given, brings a copy into a
// big-endian file's form first.
int32_t writeHandlePart(DocumentCodec& codec, Handle h, void (*convert)(Handle, int) = nullptr) {
    HandleGuard copy;
    if (convert && !codec.littleEndian()) {
        copy.h = h;
        if (HandleDuplicate(&copy.h) != noErr) {
            copy.h = nullptr;
            DocumentCodec::checkWrite(memFullErr);
        }
        convert(copy.h, kToMacForm);
        h = copy.h;
    }
    DocumentFile& file = *codec.file();
    const int32_t part = file.newPartId();
    DocumentCodec::checkWrite(file.createPart(part, file.blockSize() - 4, false));
    codec.selectPart(part, false);
    codec.writeWholeHandle(h);
    DocumentCodec::checkWrite(file.closePart(part));
    return part;
}

Handle readHandlePart(DocumentCodec& codec, int32_t part) {
    codec.selectPart(part, false);
    Handle h = nullptr;
    codec.read(h);
    DocumentCodec::checkRead(codec.file()->closePart(part));
    return h;
}

void replaceHandle(Handle& field, Handle h) {
    if (field != h) HandleDispose(field);
    field = h;
}

// Page numbers are not stored: each kind of spread numbers its pages from 1.
void numberPages(const std::vector<SpreadRecord*>& spreads, int32_t masterCount) {
    int32_t next = 1;
    for (size_t i = 0; i < spreads.size(); ++i) {
        if (static_cast<int32_t>(i) == masterCount) next = 1;
        spreads[i]->firstPageNumber = static_cast<int16_t>(next);
        next += spreadPageCount(*spreads[i]);
    }
}

}  // namespace

void writeLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter,
                     const DocumentWriteOptions& options) {
    DocumentCodec codec(&file, layout.project, &layout, versionLetter, 0, false);
    const std::vector<SpreadRecord*> spreads = spreadsOf(layout);
    const int32_t spreadCount = layout.settings.masterSpreadCount + layout.settings.documentSpreadCount;
    // The counts say how many spreads the reader takes: they must be the spreads held.
    if (spreadCount != static_cast<int32_t>(spreads.size())) throw FileError(paramErr, kSource, 40);

    // The document-level parts first, each a part of its own; then the root part.
    PartDirectory directory;
    if (TextAttributeTables* tables = textTablesOf(layout)) {
        if (Handle h = tables->fontList1())
            directory.entries.push_back({kFontHandleKey1, writeHandlePart(codec, h, convertNamePairs)});
        if (Handle h = tables->fontList2())
            directory.entries.push_back({kFontHandleKey2, writeHandlePart(codec, h, convertThreeNameRecords)});
    }
    const int32_t root = file.rootPartId();
    // A new file comes with its root part.
    if (file.openPart(root) != noErr) DocumentCodec::checkWrite(file.createPart(root, file.blockSize() - 4, true));
    codec.selectPart(root, false);

    codec.write(static_cast<uint16_t>(versionLetter));
    moveSettings(layout.settings, [&](auto& v) { codec.write(v); });
    codec.writeString(layout.name);
    codec.writeWholeHandle(layout.printSettings);
    codec.writeWholeHandle(layout.outputSettings);
    codec.write(options.keys.running).write(options.keys.document);
    directory.write(codec);

    ItemPartStream stream(file, versionLetter, codec.byteOrder());
    stream.keys = options.keys;
    stream.fillerWords = (layout.settings.layoutFlags & kItemFillerFlag) != 0;
    stream.writeSpreadsAndItems(root, spreads);

    DocumentCodec::checkWrite(file.closePart(root));
    DocumentCodec::checkWrite(file.flush());
}

void readLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter) {
    DocumentCodec codec(&file, layout.project, &layout, versionLetter, 0, false);
    const int32_t root = file.rootPartId();
    codec.selectPart(root, false);

    uint16_t letter = 0;
    codec.read(letter);
    if (letter != versionLetter) damaged();
    DocumentSettings settings = layout.settings;
    moveSettings(settings, [&](auto& v) { codec.read(v); });
    if (settings.documentSpreadCount < 0) damaged();
    StringBuffer name(kMaxDocumentNameLength);
    codec.readString(name);
    HandleGuard printSettings, outputSettings;
    codec.read(printSettings.h);
    codec.read(outputSettings.h);
    ItemScrambleKeys keys;
    codec.read(keys.running).read(keys.document);

    PartDirectory directory;
    directory.read(codec);
    ItemPartStream stream(file, versionLetter, codec.byteOrder());
    stream.keys = keys;
    stream.fillerWords = (settings.layoutFlags & kItemFillerFlag) != 0;
    std::vector<std::unique_ptr<SpreadRecord>> read =
        stream.readSpreadsAndItems(root, settings.masterSpreadCount + settings.documentSpreadCount);
    DocumentCodec::checkRead(file.closePart(root));
    // Then the parts of the directory, each selected by its key.
    HandleGuard fonts[2];
    for (int i = 0; i < 2; ++i) {
        const int32_t part = directory.partOf(i == 0 ? kFontHandleKey1 : kFontHandleKey2);
        if (!part) continue;
        fonts[i].h = readHandlePart(codec, part);
        if (fonts[i].h && !codec.littleEndian()) {
            if (i == 0) convertNamePairRecords(versionLetter, fonts[i].h, kFromMacForm);
            else convertThreeNameRecords(fonts[i].h, kFromMacForm);
        }
    }

    // Everything is in: nothing below throws, and the layout takes it all at once.
    Handle table = HandleNewClear(static_cast<int32_t>(read.size() * sizeof(ItemObject*)));
    if (!table) throw FileErrorB(memFullErr, kSource, kReadLine);
    // The old spreads leave the table before they go, as when a layout closes.
    const std::vector<SpreadRecord*> old = spreadsOf(layout);
    HandleDisposeClear(&layout.spreads);
    layout.spreads = table;
    for (SpreadRecord* spread : old) deleteItem(spread, 0);
    std::vector<SpreadRecord*> spreads;
    for (size_t i = 0; i < read.size(); ++i) {
        SpreadRecord* spread = read[i].release();
        spread->documentId = layout.documentId;
        HandleAs<ItemObject*>(layout.spreads)[i] = spread;
        spreads.push_back(spread);
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            item->documentId = layout.documentId;
            registerItemId(item, layout.documentId, item->itemId);
        }
    }
    numberPages(spreads, settings.masterSpreadCount);
    layout.settings = settings;
    layout.name.assign(name.c_str());
    replaceHandle(layout.printSettings, printSettings.release());
    replaceHandle(layout.outputSettings, outputSettings.release());
    if (TextAttributeTables* tables = textTablesOf(layout)) {
        if (fonts[0].h) tables->setFhdlHandle1(fonts[0].release());
        if (fonts[1].h) tables->setFhdlHandle2(fonts[1].release());
    }
}

std::vector<std::string> layoutDifferences(const DocumentRecord& wrote, const DocumentRecord& read) {
    std::vector<std::string> out;
    auto settingsBytes = [](const DocumentRecord& layout) {
        std::vector<uint8_t> bytes;
        DocumentSettings s = layout.settings;
        moveSettings(s, [&](auto& v) {
            const auto* at = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), at, at + sizeof v);
        });
        return bytes;
    };
    if (settingsBytes(wrote) != settingsBytes(read)) out.push_back("the layout settings differ");
    if (wrote.name.str() != read.name.str())
        out.push_back("the name is \"" + read.name.str() + "\" instead of \"" + wrote.name.str() + "\"");
    if (!sameHandleBytes(wrote.printSettings, read.printSettings)) out.push_back("the print settings differ");
    if (!sameHandleBytes(wrote.outputSettings, read.outputSettings)) out.push_back("the output settings differ");
    const std::vector<std::string> spreads =
        spreadDifferences(spreadsOf(wrote), spreadsOf(read), wrote.versionLetter == 'C' ? ItemForm::old : ItemForm::full);
    out.insert(out.end(), spreads.begin(), spreads.end());
    return out;
}
