// The program's entry point. Until documents can be opened and printed, its main job is
// what it can do so far: start up, make a sample layout, show what the layout holds, lay
// out the outline of two overlapping boxes, store the layout's print settings in a
// document file and read them back, and close the layout with add-on modules told.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/sample_project.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_handle.h"
#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "toolbox/files.h"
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

double points(Fixed f) { return f / 65536.0; }

// The union of two overlapping boxes, as a text frame and a picture frame beside it would
// make a runaround outline.
void showBoxUnion() {
    ShapeHandle text = newRectShape(FixedRect{72 << 16, 72 << 16, 360 << 16, 288 << 16});
    ShapeHandle picture = newRectShape(FixedRect{216 << 16, 216 << 16, 504 << 16, 432 << 16});
    ShapeHandle outline = newEmptyShape();
    if (text && picture && outline && unionShapes(text, picture, outline)) {
        FixedRect b;
        shapeBounds(outline, &b);
        std::printf("Union of two boxes: %d contour(s), %d points, bounds %.0f,%.0f to %.0f,%.0f pt\n",
                    shapeHeader(outline)->contourCount, contourAt(*outline, 0)->pointCount,
                    points(b.left), points(b.top), points(b.right), points(b.bottom));
    } else {
        std::printf("Union of two boxes failed\n");
    }
    disposeHandleRef(&text);
    disposeHandleRef(&picture);
    disposeHandleRef(&outline);
}

// Stores the layout's print settings as a part of a document file, then opens the file
// again and reads them back.
bool roundTripPrintSettings(const DocumentRecord& doc, const std::string& path) {
    constexpr int32_t kSettingsPart = 2;
    constexpr int32_t kDirectoryBlock = 2;
    int16_t ref = 0;
    if (FileOpenPath(path.c_str(), true, &ref) != noErr) return false;
    try {
        BlockDocumentFile file(nullptr, ref, false, newFormatHandler('D'), kDirectoryBlock, kLittleEndianOrder);
        if (file.createPart(kSettingsPart, 1, false) || file.writeHandle(kSettingsPart, doc.printSettings, 0, 0) ||
            file.closePart(kSettingsPart) || file.flush()) {
            FileClose(ref);
            return false;
        }
    } catch (const FileError&) {
        FileClose(ref);
        return false;
    }
    FileClose(ref);

    if (FileOpenPath(path.c_str(), false, &ref) != noErr) return false;
    bool same = false;
    int32_t size = 0;
    try {
        BlockDocumentFile file(nullptr, ref, false, newFormatHandler('D'), kDirectoryBlock, kLittleEndianOrder);
        Handle back = nullptr;
        if (file.openPart(kSettingsPart) == noErr && file.readHandle(kSettingsPart, &back, 0) == noErr && back) {
            same = HandleSize(back) == HandleSize(doc.printSettings) &&
                   std::memcmp(*back, *doc.printSettings, static_cast<size_t>(HandleSize(back))) == 0;
            HandleDispose(back);
        }
        FileGetLength(ref, &size);
    } catch (const FileError&) {
        same = false;
    }
    FileClose(ref);
    std::printf("Stored the print settings in %s (%d bytes) and read them back %s.\n", path.c_str(), size,
                same ? "intact" : "changed");
    return same;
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
    showBoxUnion();
    const std::string path = (std::filesystem::temp_directory_path() / "galley-sample.gdoc").string();
    bool stored = roundTripPrintSettings(doc, path);
    std::filesystem::remove(path);

    stored = printSampleProject(std::cout) && stored;
    table.closeDocument(index);
    stopProgram();
    return stored ? 0 : 1;
}
