/*
 * Builds a sample layout and carries it through a row of steps that share one SampleJob, printing
 * what each step found and leaving a document, a PNG picture, a metafile and a PostScript file. A
 * step answers true, or puts its message in job.error and answers false. createSampleFiles must
 * come before the steps that write or print, because they find their file through job.refs and
 * job.paths. makeBoxOutline comes before drawSamplePage, whose device context and bitmap the later
 * steps draw on and encode. reportSampleFiles only repeats the names, sizes and counts that
 * earlier steps left in the job, and finishSampleJob then releases what the job holds.
 */
#include "app/sample_job.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <new>
#include <string>

#include "document/current_document.h"
#include "document/document_file_io.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/document_settings_record.h"
#include "document/open/document_file_job.h"
#include "document/project_file_entries.h"
#include "document/project_object.h"
#include "document/save/document_writer.h"
#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/file_kinds.h"
#include "geometry/shape_boolean.h"
#include "document/page_setup_values.h"
#include "document/ruler_guides.h"
#include "items/item_object.h"
#include "items/spread_page_drawing.h"
#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"
#include "items/item_part_stream.h"
#include "app/sample_colour.h"
#include "app/sample_items.h"
#include "app/sample_view_picture.h"
#include "document/document_model.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"
#include "geometry/shape_bounds.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/metafile.h"
#include "output/postscript_job.h"
#include "toolbox/raster.h"
#include "toolbox/result_text.h"

namespace {

constexpr int32_t kDirectoryBlock = 2;
// The same letter goes to the save, to the format handler and to readLayoutFile, so that the file
// is read back in the format it was written in.
constexpr uint8_t kSavedFormat = 'D';
// Indexes into both job.refs and job.paths. Their order must stay that of the extensions listed in
// createSampleFiles, or a step would write its data under another file's name.
enum : size_t { kDocumentFile = 0, kPictureFile = 1, kMetafileFile = 2, kPostScriptFile = 3 };
// The colour of the shipped colour books that the sample's picture box gets.
constexpr const char* kSampleBookColour = "Quay 10";

// The sample page: US Letter at one pixel a point, on a pasteboard margin.
constexpr int32_t kPageWidth = 612, kPageHeight = 792, kPasteboard = 24;
// Where the text chain's first box goes on the sample page, below the union of its boxes.
constexpr Fixed kChainLeft = 36 << 16, kChainTop = 516 << 16;

// The lowest byte of the code is the first letter: 0x434F4456 gives 0x56, 0x44, 0x4F, 0x43, which
// is "VDOC". The fifth char ends the text, and a zero byte within the code would end it sooner.
std::string fourCCText(uint32_t code) {
    const char text[5] = {static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
                          static_cast<char>(code >> 24), 0};
    return text;
}

// The temporary string lives until printf has returned, so its c_str pointer holds for the whole
// call.
void printFourCC(const char* label, uint32_t code) { std::printf("  %-22s '%s'\n", label, fourCCText(code).c_str()); }

void printDocument(const DocumentRecord& d) {
    const DocumentSettings& s = d.settings;
    std::printf("Layout \"%s\"\n", d.name.c_str());
    std::printf("  %-22s %d\n", "index", d.documentIndex);
    std::printf("  %-22s %d\n", "id", d.documentId);
    printFourCC("layout type", static_cast<uint32_t>(s.fileTypeCode));
    std::printf("  %-22s %d\n", "format revision", s.formatRevision);
    std::printf("  %-22s %c\n", "format version", static_cast<char>(d.versionLetter));
    // Any value other than kLittleEndianOrder is shown as big-endian.
    std::printf("  %-22s %s\n", "byte order when saved",
                d.saveByteOrder == kLittleEndianOrder ? "II (little-endian)" : "MM (big-endian)");
    std::printf("  %-22s %d master, %d document\n", "spreads", s.masterSpreadCount,
                s.documentSpreadCount + s.masterSpreadCount);
    std::printf("  %-22s %d bytes\n", "print settings", HandleSize(d.printSettings));
    std::printf("  %-22s %d bytes\n", "output settings", HandleSize(d.outputSettings));
    std::printf("  %-22s %s\n", "undo history", d.undoHistory ? "yes" : "none");
    std::printf("  %-22s %s\n", "modified", d.modifiedState ? "yes" : "no");
}

// Fixed numbers carry 16 bits of fraction, so 65536 is one point and 0x18000 is 1.5 points.
double points(Fixed f) { return f / 65536.0; }
// Rounds to the nearest whole point by adding a half before the shift, then steps over the
// pasteboard margin: 72 pt becomes pixel 96, and 10.5 pt rounds to 11 and becomes pixel 35. It
// takes coordinates measured from the paper's corner, not from the bitmap's.
int32_t pixels(Fixed f) { return kPasteboard + ((f + 0x8000) >> 16); }

// The file name without its folder, for messages that name the folder once.
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Writes the whole buffer at the file's position.
OSErr writeAllBytes(int16_t ref, const std::vector<uint8_t>& bytes) {
    // FileWrite takes the wanted length in count and leaves there the length it wrote, which is
    // why count is a variable and is compared again afterwards.
    int32_t count = static_cast<int32_t>(bytes.size());
    OSErr err = FileWrite(ref, &count, bytes.data());
    // An error code goes back as it is. A write that reports no error but stored fewer bytes than
    // asked becomes ioErr, so a cut-off file is not taken for a whole one.
    return err ? err : count == static_cast<int32_t>(bytes.size()) ? OSErr{noErr} : OSErr{ioErr};
}

// The result of a step of the document file code: its code, or the code that it threw.
template <class Step>
OSErr documentFileResult(Step step) {
    // Turns the two kinds of exception caught here into result codes, so that callers can close
    // and release things in plain order after a failure. Any other exception passes through to the
    // caller.
    try {
        return static_cast<OSErr>(step());
    } catch (const ApiError& e) {
        return static_cast<OSErr>(e.code());
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

}  // namespace

// The answer is false in every case, so a step can record its message and leave in one statement:
// return job.fail(...). A second call replaces the first message.
bool SampleJob::fail(const std::string& what) {
    error = what;
    return false;
}

bool makeSampleLayout(SampleJob& job) {
    DocumentTable& table = documentTable();
    // The index is stored in the job before it is tested. finishSampleJob closes the document only
    // when the index is 0 or more, so a refused slot leaves nothing to close.
    job.index = table.allocateDocumentSlot(nullptr, fourCC("VDOC"), 0);
    if (job.index < 0) return job.fail("no room for a document");
    DocumentRecord& doc = *table.documentAtIndex(job.index);
    // The id is given before initDocumentRecord runs; saveAndReopenLayout keeps the same order for
    // its second layout.
    doc.documentId = table.assignDocumentId(job.index);
    initDocumentRecord(doc);
    doc.name.assign("Sample layout");
    setCurrentDocumentIndex(job.index);
    // The pointer refers to the record in the document table. It is good until finishSampleJob
    // closes the document and clears it.
    job.doc = &doc;

    printDocument(doc);
    std::printf("Open documents:");
    // Starting from -1 makes the walk begin with the first valid index, and a negative answer ends
    // it.
    for (DocumentIndex i = table.nextValidDocumentIndex(-1); i >= 0; i = table.nextValidDocumentIndex(i))
        std::printf(" %d%s", i, i == scrapDocumentIndex ? " (scrap)" : "");
    std::printf("\n");
    return true;
}

// The union of two overlapping boxes, as a text frame and a picture frame beside it would
// make a runaround outline.
bool makeBoxOutline(SampleJob& job) {
    // The two boxes share the span 216 to 360 on one axis and 216 to 288 on the other, so they do
    // overlap, and their union runs from 72 to 504 by 72 to 432. If either box is moved,
    // kChainLeft and kChainTop must still keep the text chain clear of the union.
    job.textBox = FixedRect{72 << 16, 72 << 16, 360 << 16, 288 << 16};
    job.pictureBox = FixedRect{216 << 16, 216 << 16, 504 << 16, 432 << 16};
    ShapeHandle text = newRectShape(job.textBox);
    ShapeHandle picture = newRectShape(job.pictureBox);
    job.outline = newEmptyShape();
    // The tests run from left to right, so unionShapes is called only when all three shapes exist.
    bool made = text && picture && job.outline && unionShapes(text, picture, job.outline);
    // The two source shapes are released whether or not the union worked. The outline stays with
    // the job for the drawing steps, and finishSampleJob disposes of it, also after a failure
    // here.
    disposeHandleRef(&text);
    disposeHandleRef(&picture);
    if (!made) return job.fail("the union of the two boxes failed");
    FixedRect b;
    shapeBounds(job.outline, &b);
    std::printf("Union of two boxes: %d contour(s), %d points, bounds %.0f,%.0f to %.0f,%.0f pt\n",
                shapeContourCount(job.outline), contourPointCount(shapeContour(job.outline, 0)),
                points(b.left), points(b.top), points(b.right), points(b.bottom));
    return true;
}

bool createSampleFiles(SampleJob& job) {
    // The files are made empty and stay open: the later steps work through job.refs, and
    // finishSampleJob closes or deletes them. The order of the extensions decides which index each
    // file gets.
    OSErr err = FileCreateNumbered(job.outputFolder.c_str(), "galley-sample", {".gdoc", ".png", ".wmf", ".ps"}, &job.refs,
                                   &job.paths);
    if (err) return job.fail("cannot create the sample files in " + job.outputFolder + ": " + ResultCodeText(err));
    return true;
}

namespace {

int32_t itemCount(const DocumentRecord& layout) {
    int32_t n = 0;
    // Spread numbers start at 1, and the first number without a spread record ends the loop.
    for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(layout, s); ++s)
        n += static_cast<int32_t>(spreadItemsInOrder(*spread).size());
    return n;
}

// The text that the first text chain shows, empty when it shows none.
std::u16string firstChainText(const DocumentRecord& layout) {
    Story* story = nullptr;
    // A layout without a text chain gives an empty text, which the comparison in
    // saveAndReopenLayout then counts as a difference.
    if (!firstChainBox(layout, &story)) return {};
    // The string gets its full length first because copyStoryText writes straight into its
    // storage. The cast fits since char16_t and uint16_t have the same size.
    std::u16string text(static_cast<size_t>(story->characterCount()), u' ');
    copyStoryText(story->buffer(), 0, story->characterCount(), reinterpret_cast<uint16_t*>(text.data()));
    return text;
}

// What a module hears of the saved file when it asks what the file is.
bool tellFileType(SampleJob& job, const std::string& path) {
    FileSpec location;
    uint8_t found = 0;
    FourCharCode type = 0;
    FileKindWord kind = 0;
    // Each call needs what the one before it filled in: the path gives the location, the location
    // gives the type, and the type gives the kind. The || chain stops at the first that fails, so
    // no later call sees an unset value.
    if (FileSpecFromPath(path.c_str(), &location) != noErr || getFileType(&location, &found, &type) != 0 || !found ||
        !mapFileKind(&kind, nullptr, &type))
        return job.fail(path + " was saved as a file of no known kind");
    std::printf("Asked what the file is, as a module would ask (getFileType): type '%s', a %s file.\n",
                fourCCText(type).c_str(), fileKindName(kind));
    return true;
}

// The preview a save keeps: the layout's pages as its view records them, made small
// enough to fit the preview's rectangle (a full-size picture could be more than a reader
// lets a file of its size expand to).
Handle previewOfLayout(DocumentRecord& layout, int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t) {
    // The scale is worked out from the width and height of the rectangle alone; a rectangle from
    // 10 to 110 across counts as 100 wide wherever it lies.
    const Fixed scale = layoutPictureScaleToFit(layout, int32_t{right} - left, int32_t{bottom} - top);
    RecordedLayoutPicture picture;
    // Null, meaning no preview, is the answer when no positive scale fits, when the recording
    // fails or when it comes out empty.
    if (scale <= 0 || !recordLayoutPicture(layout, &picture, scale) || picture.metafile.empty()) return nullptr;
    // The handle is returned to the caller and not kept here. When there is no memory for it the
    // copy is skipped and null goes back.
    Handle h = HandleNew(static_cast<int32_t>(picture.metafile.size()));
    if (h) std::memcpy(*h, picture.metafile.data(), picture.metafile.size());
    return h;
}

// What the saved file says of itself without being opened: its layouts and its preview.
bool peekSavedFile(SampleJob& job, const std::string& path) {
    FileSpec location;
    if (FileSpecFromPath(path.c_str(), &location) != noErr) return job.fail("cannot name " + path);
    // These are declared outside the lambda so that what was read can be printed once the file job
    // has gone out of scope.
    uint32_t current = 0, count = 0;
    int32_t previewBytes = 0;
    DocumentSettingsRecord header{};
    OSErr headerResult = noErr;
    const OSErr err = documentFileResult([&] {
        DocumentFileJob peek(&location, 0, 0, nullptr, nullptr, 0);
        peek.peekLayoutCount(current, count);
        // The header's result is kept apart from err: a header that cannot be read only drops the
        // line about scale and tab stops, while an exception from any of the peeks fails the whole
        // step.
        headerResult = peek.peekLayoutHeader(reinterpret_cast<uint8_t*>(&header), 0, true);
        // The preview handle belongs to this code once it is returned, so it is disposed of as
        // soon as its size is known. Without a preview the size stays 0.
        if (Handle preview = peek.peekPreview()) {
            previewBytes = HandleSize(preview);
            HandleDispose(preview);
        }
        return OSErr{noErr};
    });
    if (err) return job.fail("cannot read what " + path + " holds: " + ResultCodeText(err));
    // The current layout is numbered from 0 in the file and from 1 in the message, so a stored 0
    // prints as layout 1.
    std::printf("Asked without opening it, the file holds %u layout(s), layout %u shown first, and a preview of %d bytes.\n",
                count, current + 1, previewBytes);
    // Both values are Fixed: a scale of 65536 prints as 100 % and one of 32768 as 50 %.
    if (headerResult == noErr)
        std::printf("The layout shown first is stored at a scale of %.0f %% with default tab stops every %.1f pt.\n",
                    100.0 * header.scale / 65536.0, header.tabInterval / 65536.0);
    return true;
}

}  // namespace

bool saveAndReopenLayout(SampleJob& job, DocumentRecord& layout) {
    const std::string& path = job.paths[kDocumentFile];
    OSErr err;
    {
        // Puts the preview drawer in place for this save only. The destructor brings the previous
        // one back at the end of the block, also when the save leaves by an exception.
        struct PreviewScope {
            PreviewDrawer previous = setPreviewDrawer(previewOfLayout);
            ~PreviewScope() { setPreviewDrawer(previous); }
        } preview;
        // Saved as a save does it: written beside the file made at the start, which the new
        // file then replaces whole.
        const std::vector<DocumentRecord*> layouts =
            layout.project ? layout.project->layoutRecords() : std::vector<DocumentRecord*>{&layout};
        // A layout that belongs to a project is saved together with all the layouts of that
        // project; one without a project is saved alone.
        err = saveLayoutsToPath(layouts, path, kSavedFormat, kSavePreview);
    }
    // The job's reference still names the file made at the start; it follows the saved one.
    if (!err) {
        FileClose(job.refs[kDocumentFile]);
        // Cleared before the file is opened again, so that a failed open does not leave the closed
        // number in the job for finishSampleJob to close or delete a second time.
        job.refs[kDocumentFile] = 0;
        err = FileOpenPath(path.c_str(), false, &job.refs[kDocumentFile]);
    }
    // Read only now, because the reference was replaced just above; a copy taken earlier would
    // name the closed file.
    const int16_t ref = job.refs[kDocumentFile];
    // The length is asked for only when everything before it worked, so err still holds the first
    // failure when the message is made.
    if (!err) err = FileGetLength(ref, &job.documentBytes);
    if (err) return job.fail("cannot write " + path + ": " + ResultCodeText(err));
    std::printf("Saved layout \"%s\" (%d pages on %d spreads, %d items) to %s, %d bytes.\n", layout.name.c_str(),
                documentPageCount(layout), layout.settings.documentSpreadCount, itemCount(layout), path.c_str(),
                job.documentBytes);
    if (!tellFileType(job, path) || !peekSavedFile(job, path)) return false;

    // Opened again as a layout of its own, beside the one that was saved.
    DocumentTable& table = documentTable();
    // From here to closeDocument there is no return: errors and differences are collected first
    // and judged after the close, so that the second layout does not stay open in the table when
    // the check fails.
    const DocumentIndex index = table.allocateDocumentSlot(nullptr, fourCC("VDOC"), 0);
    if (index < 0) return job.fail("no room to open " + path + " again");
    DocumentRecord& reopened = *table.documentAtIndex(index);
    reopened.documentId = table.assignDocumentId(index);
    initDocumentRecord(reopened);
    std::vector<std::string> differences;
    // Reading may throw, so reading and comparing run as one step. An exception leaves its code in
    // err, and the differences are then not reported.
    err = documentFileResult([&] {
        BlockDocumentFile file(nullptr, ref, false, newFormatHandler(kSavedFormat), kDirectoryBlock,
                               kLittleEndianOrder);
        readLayoutFile(reopened, file, kSavedFormat);
        differences = layoutDifferences(layout, reopened);
        // The story is compared with the sample constant and not with the saved layout. This step
        // therefore needs the story as it was before typeSampleText adds its sentence.
        if (firstChainText(reopened) != kSampleStoryText) differences.push_back("the text chain's story did not come back");
        return OSErr{noErr};
    });
    // Counted while the reopened layout is still in the table; the record must not be used after
    // closeDocument.
    const int32_t pages = documentPageCount(reopened), items = itemCount(reopened);
    if (!err && differences.empty()) {
        const std::u16string text = firstChainText(reopened);
        // At most 25 characters are quoted, which for the sample story is exactly "Grow your own
        // vegetables:". Copying 16-bit units into a char string works because the story is plain
        // ASCII.
        std::printf("Opened %s again: its %d pages and %d items read back equal to those saved, field by field,\n"
                    "with the group and the text chain in place, the chain showing its story of %d characters\n"
                    "with their runs (\"%s...\").\n",
                    nameOf(path).c_str(), pages, items, static_cast<int>(text.size()),
                    std::string(text.begin(), text.begin() + std::min<size_t>(text.size(), 25)).c_str());
        // Set only when the layout came back equal. reportSampleFiles and its lines on the
        // metafile and the print use this name.
        job.savedLayout = layout.name.str();
    } else if (!err) {
        std::printf("Opened %s again, but it did not read back as saved:\n", nameOf(path).c_str());
        for (const std::string& d : differences) std::printf("  %s\n", d.c_str());
    }
    table.closeDocument(index);
    if (err) return job.fail("cannot open " + path + " again: " + ResultCodeText(err));
    if (!differences.empty()) return job.fail("the layout read back from " + path + " differs from the one saved");
    return true;
}

// The sample page as a person sees it: white paper on a grey pasteboard, the text box in
// blue, the picture box in orange, and their union outline drawn over both in red. The
// text chain's boxes and lines go below them (composeSampleText).
bool drawSamplePage(SampleJob& job) {
    // The pasteboard lies on both sides, so the bitmap is 612 + 48 = 660 by 792 + 48 = 840 pixels.
    const int32_t width = kPageWidth + 2 * kPasteboard, height = kPageHeight + 2 * kPasteboard;
    job.pageDc = CreateCompatibleDC(0);
    job.pageBitmap = CreateCompatibleBitmap(0, width, height);
    // If only one of the two was made, it stays in the job, and finishSampleJob releases it.
    if (!job.pageDc || !job.pageBitmap) return job.fail("cannot draw the sample page: " + ResultCodeText(memFullErr));
    HDC dc = job.pageDc;
    // The bitmap that was selected before is kept, because a bitmap must be selected out of its
    // device context before it is deleted; finishSampleJob does that.
    job.pageOldBitmap = SelectObject(dc, job.pageBitmap);
    HBRUSH pasteboard = CreateSolidBrush(ColorRefOf(0xC8, 0xC8, 0xC8));
    HBRUSH paper = CreateSolidBrush(ColorRefOf(0xFF, 0xFF, 0xFF));
    HBRUSH textFill = CreateSolidBrush(ColorRefOf(0xC6, 0xDB, 0xF5));
    HBRUSH pictureFill = CreateSolidBrush(ColorRefOf(0xF8, 0xD9, 0xB0));
    HPEN boxPen = CreatePen(kPenSolid, 1, ColorRefOf(0x50, 0x50, 0x50));
    HPEN outlinePen = CreatePen(kPenSolid, 3, ColorRefOf(0xD0, 0x20, 0x20));

    SysRect all{0, 0, width, height};
    FillRect(dc, &all, pasteboard);
    SysRect page{kPasteboard, kPasteboard, kPasteboard + kPageWidth, kPasteboard + kPageHeight};
    FillRect(dc, &page, paper);
    // The first pen and brush are remembered so that the ones made here can be selected out again
    // before they are deleted.
    HGDIOBJ oldPen = SelectObject(dc, boxPen);
    HGDIOBJ oldBrush = SelectObject(dc, textFill);
    const FixedRect& t = job.textBox;
    Rectangle(dc, pixels(t.left), pixels(t.top), pixels(t.right), pixels(t.bottom));
    SelectObject(dc, pictureFill);
    const FixedRect& p = job.pictureBox;
    Rectangle(dc, pixels(p.left), pixels(p.top), pixels(p.right), pixels(p.bottom));

    // The outline is drawn after both boxes. Drawn earlier, it would be partly covered by their
    // fills.
    SelectObject(dc, outlinePen);
    for (int c = 0; c < shapeContourCount(job.outline); ++c) {
        const ShapeContour* contour = shapeContour(job.outline, c);
        const FixedPoint* at = contourPoints(contour);
        std::vector<SysPoint> line;
        for (int i = 0; i < contourPointCount(contour); ++i) line.push_back({pixels(at[i].h), pixels(at[i].v)});
        // Polyline does not join its last point to its first, so the first point is repeated to
        // close the contour. An empty contour has no first point to repeat.
        if (!line.empty()) line.push_back(line.front());
        Polyline(dc, line.data(), static_cast<int32_t>(line.size()));
    }
    // This has to come before the loop below, since GDI does not delete a pen or brush that is
    // still selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (HGDIOBJ o : {HGDIOBJ(pasteboard), HGDIOBJ(paper), HGDIOBJ(textFill), HGDIOBJ(pictureFill),
                      HGDIOBJ(boxPen), HGDIOBJ(outlinePen)})
        DeleteObject(o);
    return true;
}

// Draws the page's shadow, frames and guides onto the bitmap of drawSamplePage, so it belongs
// after that step and before writeSamplePicture encodes the pixels.
bool markSamplePage(SampleJob& job, DocumentRecord& layout) {
    const SpreadRecord* spread = documentSpreadAt(layout, 1);
    FixedRect page;
    // With no bitmap, no first spread or no page rectangle there is nothing to mark, and that
    // counts as success.
    if (!job.pageBitmap || !spread || !spreadPageRect(layout, *spread, 0, &page)) return true;
    ImageSurface surface(BitmapRaster(job.pageBitmap));
    RenderCanvas* canvas = canvasOfSurface(&surface, 0);
    if (!canvas) return job.fail("cannot mark the sample page: " + ResultCodeText(memFullErr));
    // The page's corner on the paper's; at full size a device pixel is a point.
    canvas->translate(kPasteboard - page.left / 65536.0, kPasteboard - page.top / 65536.0);
    drawPageShadow(*canvas, layout, *spread, 1.0);
    drawPageFrames(*canvas, layout, *spread, 1.0, false);
    // The guides lie behind the boxes: the boxes' union is cut out of the paper they cross.
    PathObject uncovered;
    const double paper[4] = {page.left / 65536.0, page.top / 65536.0, page.right / 65536.0, page.bottom / 65536.0};
    uncovered.addRectangle(paper);
    for (int c = 0; c < shapeContourCount(job.outline); ++c) {
        const ShapeContour* contour = shapeContour(job.outline, c);
        const FixedPoint* at = contourPoints(contour);
        const int32_t n = contourPointCount(contour);
        // A contour of fewer than two points has no line to add, and skipping it avoids opening an
        // empty figure.
        if (n < 2) continue;
        uncovered.beginFigure();
        // Each line runs from point i to point i + 1, so n points give n - 1 lines, and
        // closeFigure joins the end to the start.
        for (int32_t i = 0; i + 1 < n; ++i) {
            // The boxes stand at the paper's corner in the picture: page coordinates here.
            const PathPoint from{at[i].h / 65536.0 + page.left / 65536.0, at[i].v / 65536.0 + page.top / 65536.0};
            const PathPoint to{at[i + 1].h / 65536.0 + page.left / 65536.0, at[i + 1].v / 65536.0 + page.top / 65536.0};
            uncovered.addLine(&from, &to);
        }
        uncovered.closeFigure();
    }
    // The clip is meant for the guides alone; save and restore keep it from staying on the canvas.
    canvas->save();
    canvas->clipPath(uncovered);
    PageSetupValues defaults;
    drawPageGuides(*canvas, layout, *spread, 0, layoutPageValues(layout, &defaults), kFixedOne,
                   spreadDisplayFlags(layout).noMargins);
    canvas->restore();
    releaseCanvasRef(canvas);
    return true;
}

bool typeSampleText(SampleJob& job, DocumentRecord& layout) {
    // The leading space parts the new sentence from the story's last one, which ends in a full
    // stop.
    constexpr std::u16string_view kTyped = u" Water them twice a week.";
    TypedChainText typed;
    // This changes the layout's story. composeSampleText depends on it, because the word that it
    // outlines occurs in this sentence and not in the sample story.
    if (!typeIntoFirstChain(layout, kTyped, &typed))
        return job.fail("typing at the end of the text chain's story did not come out as it should");
    const std::string steps = typed.undoSteps == 1 ? "one step" : std::to_string(typed.undoSteps) + " steps";
    std::printf("Typed \"%s\" at the end of the text chain's story, key by key (%d keys); the Undo command"
                " (\"%s\") took all of it back in %s, and Redo put the words back.\n",
                std::string(kTyped.begin(), kTyped.end()).c_str(), typed.keys, typed.undoText.c_str(), steps.c_str());
    return true;
}

bool composeSampleText(SampleJob& job, DocumentRecord& layout) {
    // The result stays in job.chain, from which reportSampleFiles takes the number of boxes and
    // lines.
    if (!composeFirstChain(layout, &job.chain)) return job.fail("the text chain's story did not compose");
    const ComposedChain& c = job.chain;
    std::printf("Composed the text chain's story of %d characters: %d lines of text in %d of its %d boxes",
                c.storyCharacters, c.lines, c.boxesWithText, c.boxes);
    if (c.overflowCharacters > 0)
        std::printf(", and %d characters that did not fit, marked as overflow.\n", c.overflowCharacters);
    else
        std::printf(", every character placed.\n");
    // "week" comes from the sentence that typeSampleText adds. If that text or the order of the
    // two steps changes, outlineChainWord has no such word to find in the sample story.
    constexpr std::u16string_view kWord = u"week";
    if (!outlineChainWord(layout, kWord, &job.outlined))
        return job.fail("the text-to-box command made no box of the word \"week\"");
    const FixedRect& b = job.outlined.bounds;
    std::printf("Turned the word \"%s\" into a picture box shaped as its letters (%d outlines, %.0f x %.0f pt),"
                " one line below the word.\n",
                std::string(kWord.begin(), kWord.end()).c_str(), job.outlined.outlines, points(b.right - b.left),
                points(b.bottom - b.top));
    // Without a device context the text is composed but not drawn, so drawSamplePage has to run
    // earlier for the chain to appear. The chain's corner at 36 and 516 pt falls on pixel 60
    // across and 540 down.
    if (job.pageDc) drawFirstChain(layout, job.pageDc, pixels(kChainLeft), pixels(kChainTop), &job.outlined);
    return true;
}

bool colourSampleBox(SampleJob& job, DocumentRecord& layout) {
    ItemObject* box = nullptr;
    // The first picture box in the spread's item order is taken: once box is set, the test on !box
    // passes over the others.
    if (SpreadRecord* spread = documentSpreadAt(layout, 1))
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (!box && item->kind == kItemPictureBox) box = item;
    if (!box) return job.fail("the sample layout has no picture box on its first page");
    BookColourGiven given;
    // A missing colour book is no failure, so the step succeeds without a message and the box
    // stays as it was. Only a colour that could not be added stops the job.
    switch (giveBookColour(layout, *box, kSampleBookColour, &given)) {
    case BookColourResult::noBook:  // installed without the colour books: nothing to tell
        return true;
    case BookColourResult::failed:
        return job.fail("the colour \"" + std::string(kSampleBookColour) + "\" of a colour book could not be added");
    case BookColourResult::given:
        break;
    }
    std::printf("Gave picture box %d the background colour \"%s\" of the colour book \"%s\" shipped with the"
                " program, found by its name.\n",
                box->itemId, given.colour.c_str(), given.book.c_str());
    return true;
}

bool recordSamplePages(SampleJob& job, DocumentRecord& layout) {
    RecordedLayoutPicture picture;
    if (!recordLayoutPicture(layout, &picture)) return job.fail("the pages of \"" + layout.name.str() + "\" did not record");
    const int16_t ref = job.refs[kMetafileFile];
    const std::string& path = job.paths[kMetafileFile];
    // Writes at the file's current position, which is the start only because nothing has been
    // written to this reference since createSampleFiles made it.
    OSErr err = writeAllBytes(ref, picture.metafile);
    if (!err) err = FileFlush(ref);
    if (err) return job.fail("cannot write " + path + ": " + ResultCodeText(err));

    // The file read back as a metafile: every record whole, up to its end record.
    std::vector<uint8_t> bytes(picture.metafile.size());
    int32_t count = static_cast<int32_t>(bytes.size());
    // Reads from offset 0 whatever the file's position is after the write.
    err = FileReadAt(ref, 0, &count, bytes.data());
    // A short read without an error code is turned into eofErr, so that missing bytes are reported
    // as a read failure and not as a wrong metafile.
    if (!err && count != static_cast<int32_t>(bytes.size())) err = eofErr;
    if (err) return job.fail("cannot read " + path + " again: " + ResultCodeText(err));
    MetafileImage image;
    int32_t records = 0, images = 0;
    const int walked = MetafileWalk(bytes.data(), bytes.size(), &image, [&](const MetafileRecord& r) {
        ++records;
        // The comparison adds 1 for an image record and 0 for any other.
        images += r.function == kMetaDibStretchBlt;
        return true;
    });
    // Two separate checks: the walk shows that the bytes form a placeable metafile, and the
    // comparison shows that they are the ones recorded.
    if (walked != 0 || !image.placeable || bytes != picture.metafile)
        return job.fail(path + " does not read back as the metafile recorded");
    job.metafileBytes = static_cast<int32_t>(bytes.size());
    job.metafilePages = picture.pages;
    job.metafileWidth = picture.width, job.metafileHeight = picture.height;
    std::printf("Recorded the %d pages of \"%s\" as its layout view draws them into a picture of %d x %d pt:\n"
                "%d metafile records, %d of them images of a spread's items, in %s (%d bytes), read back whole.\n",
                picture.pages, layout.name.c_str(), picture.width, picture.height, records, images,
                nameOf(path).c_str(), job.metafileBytes);
    return true;
}

bool writeSamplePicture(SampleJob& job) {
    std::vector<uint8_t> png;
    // The bitmap is used here without a test, so this step may run only after drawSamplePage has
    // succeeded. Encoding goes to memory first, and a failed encoding writes nothing to the file.
    OSErr err = RasterEncodePng(*BitmapRaster(job.pageBitmap), &png);
    const std::string& path = job.paths[kPictureFile];
    if (err) return job.fail("cannot draw the sample page: " + ResultCodeText(err));
    // The flush is tried only when the write gave 0, and true is returned only when both did.
    // Otherwise err holds the code of whichever failed.
    if (!(err = writeAllBytes(job.refs[kPictureFile], png)) && !(err = FileFlush(job.refs[kPictureFile])))
        return true;
    return job.fail("cannot write " + path + ": " + ResultCodeText(err));
}

// Checks nothing itself: the numbers are those that earlier steps stored, so it belongs after all
// of them have succeeded.
bool reportSampleFiles(SampleJob& job) {
    std::printf("Made four files in %s:\n", job.outputFolder.c_str());
    std::printf("  %s  a document file (%d bytes) holding the layout \"%s\" with its pages and items, read back"
                " equal\n",
                nameOf(job.paths[kDocumentFile]).c_str(), job.documentBytes, job.savedLayout.c_str());
    std::printf("  %s  a picture of the sample page: the text box (blue), the picture box (orange)"
                " and their union outline (red), and below them the text chain's %d boxes with its %d"
                " composed lines of text and the word turned into a box (green)\n",
                nameOf(job.paths[kPictureFile]).c_str(), job.chain.boxes, job.chain.lines);
    std::printf("  %s  a metafile picture (%d bytes, %d x %d pt) of the %d pages of \"%s\" as its layout view"
                " draws them, one over another: each spread's items as its render device draws them\n",
                nameOf(job.paths[kMetafileFile]).c_str(), job.metafileBytes, job.metafileWidth, job.metafileHeight,
                job.metafilePages, job.savedLayout.c_str());
    std::printf("  %s  the layout \"%s\" printed to a PostScript file (%lld bytes): its header, prolog and setup,"
                " one page section for each of its %d pages, and its trailer\n",
                nameOf(job.paths[kPostScriptFile]).c_str(), job.savedLayout.c_str(), job.postScriptBytes,
                job.postScriptPages);
    return true;
}

bool printSamplePages(SampleJob& job, DocumentRecord& layout) {
    const std::string& path = job.paths[kPostScriptFile];
    // The layout is named to the print by its document id, so it must still be open in the table.
    // Any result other than 0 is a failure.
    if (const int32_t result = printDocumentToFile(layout.documentId, path))
        return job.fail("cannot print \"" + layout.name.str() + "\" to " + path + ": error " + std::to_string(result));
    // The print put a new file in the place of the one made empty: the job's reference
    // follows it, so that a job that fails later removes it as it removes the others.
    FileClose(job.refs[kPostScriptFile]);
    // Zeroed for the same reason as in saveAndReopenLayout: a failed open must not leave a closed
    // number behind.
    job.refs[kPostScriptFile] = 0;
    if (OSErr err = FileOpenPath(path.c_str(), false, &job.refs[kPostScriptFile]))
        return job.fail("cannot open " + path + " again: " + ResultCodeText(err));
    // With an error_code, file_size reports a failure through it and does not throw, so the step
    // can fail in the usual way.
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    if (failed) return job.fail("cannot read the size of " + path);
    job.postScriptBytes = static_cast<long long>(size);
    job.postScriptPages = documentPageCount(layout);
    std::printf("Printed the %d pages of \"%s\" to the PostScript file %s (%lld bytes).\n", job.postScriptPages,
                layout.name.str().c_str(), nameOf(path).c_str(), job.postScriptBytes);
    return true;
}

// Ends the job after success and failure alike, and copes with a job that stopped at an early
// step: the drawing objects and the document are released only if they were made.
void finishSampleJob(SampleJob& job, bool succeeded) {
    for (int16_t ref : job.refs) {
        // After a failure the files are deleted as well as closed, so no empty or half-written
        // samples stay in the output folder.
        if (succeeded) FileClose(ref);
        else FileCloseAndDelete(ref);
    }
    job.refs.clear();
    // The order matters: the old bitmap goes back into the device context, then the job's bitmap
    // is deleted, and the context goes last.
    if (job.pageDc && job.pageOldBitmap) SelectObject(job.pageDc, job.pageOldBitmap);
    if (job.pageBitmap) DeleteObject(job.pageBitmap);
    if (job.pageDc) DeleteDC(job.pageDc);
    // Cleared handles, like the emptied refs and the index of -1, keep a second call from
    // releasing the same things again.
    job.pageDc = 0, job.pageBitmap = 0, job.pageOldBitmap = 0;
    disposeHandleRef(&job.outline);
    // Closing the document ends the record that job.doc points to, which is why the pointer is
    // cleared with it.
    if (job.index >= 0) documentTable().closeDocument(job.index);
    job.index = -1;
    job.doc = nullptr;
}
