// The program's entry point. Until documents can be opened and printed, its main job is
// what it can do so far: start up, make a sample layout, show what the layout holds, and
// close it again with add-on modules told.
#include <cstdio>
#include <cstring>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "toolbox/memory.h"

namespace {

void printFourCC(const char* label, uint32_t code) {
    char text[5] = {static_cast<char>(code), static_cast<char>(code >> 8),
                    static_cast<char>(code >> 16), static_cast<char>(code >> 24), 0};
    std::printf("  %-22s '%s'\n", label, text);
}

void printDocument(const DocumentRecord& d) {
    const DocumentSettings& s = d.settings;
    std::printf("Layout \"%s\"\n", d.name.c_str());
    std::printf("  %-22s %d\n", "index", d.documentIndex);
    std::printf("  %-22s %d\n", "id", d.documentId);
    printFourCC("layout type", static_cast<uint32_t>(s.fileTypeCode));
    std::printf("  %-22s %d\n", "format revision", s.formatRevision);
    std::printf("  %-22s %c\n", "format version", static_cast<char>(d.versionLetter));
    std::printf("  %-22s %s\n", "byte order when saved",
                d.saveByteOrder == kLittleEndianOrder ? "II (little-endian)" : "MM (big-endian)");
    std::printf("  %-22s %d master, %d document\n", "spreads", s.masterSpreadCount,
                s.documentSpreadCount + s.masterSpreadCount);
    std::printf("  %-22s %d bytes\n", "print settings", HandleSize(d.printSettings));
    std::printf("  %-22s %d bytes\n", "output settings", HandleSize(d.outputSettings));
    std::printf("  %-22s %s\n", "undo history", d.undoHistory ? "yes" : "none");
    std::printf("  %-22s %s\n", "modified", d.modifiedState ? "yes" : "no");
}

int32_t onDocumentClosed(void* block) {
    const auto* b = static_cast<const DocumentClosedBlock*>(block);
    if (b->scrap)
        std::printf("Modules were told that the scrap document closed.\n");
    else
        std::printf("Modules were told that \"%s\" closed (format %c).\n", b->name,
                    static_cast<char>(b->versionLetter));
    return 0;
}

}  // namespace

int main() {
    if (OSErr err = startProgram(); err != noErr) {
        std::fprintf(stderr, "galley: start-up failed (%d); is GALLEY_RESOURCE_FILE set?\n", err);
        return 1;
    }
    std::printf("Galley started: hook bus up, scrap document at index %d.\n", scrapDocumentIndex);
    registerHookHandler(kHookDocumentClosed, onDocumentClosed, kHookModeInTurn,
                        kHookPriorityProgram, nullptr);

    DocumentTable& table = documentTable();
    DocumentIndex index = table.allocateDocumentSlot(nullptr, fourCC("VDOC"), 0);
    if (index < 0) {
        std::fprintf(stderr, "galley: no room for a document\n");
        stopProgram();
        return 1;
    }
    DocumentRecord& doc = *table.documentAtIndex(index);
    doc.documentId = table.assignDocumentId(index);
    initDocumentRecord(doc);
    doc.name.assign("Sample layout");
    setCurrentDocumentIndex(index);

    printDocument(doc);
    std::printf("Open documents:");
    for (DocumentIndex i = table.nextValidDocumentIndex(-1); i >= 0; i = table.nextValidDocumentIndex(i))
        std::printf(" %d%s", i, i == scrapDocumentIndex ? " (scrap)" : "");
    std::printf("\n");

    table.closeDocument(index);
    stopProgram();
    return 0;
}
