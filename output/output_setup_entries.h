// What add-on modules do with output: start a print or EPS job of a document, run a
// registered output kind, and read and change the job in progress (its settings, pages,
// clip shape, value pair, plate screens and font options) through the current output
// set-up. Job descriptors that modules make are theirs to delete. The entries follow the
// error pair's rules (toolbox/api_error.h); those that work on the job in progress catch
// what their work throws (an error object's code, else 12).
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/text_string.h"

class KindJob;
struct OutputDeviceRecord;
struct OutputSetup;
struct PrintSettings;
struct PlateScreen;

// The kind of the job descriptors' object references.
constexpr uint32_t kOutputJobDescriptorKind = 0x4F4A4453;  // 'OJDS'

// A job descriptor made for a module: its owner word, its kind value and a zeroed area.
struct OutputJobDescriptor {
    uint32_t owner = 0;
    uint32_t kind = 0;
    uint32_t options = 0x10;
    uint8_t area[288] = {};
};

// Makes a request of the kind for the document with the flags, runs it through the output
// manager and disposes it, with undo suspended: 4 id -1 or no open document, 5 kind 0, 12
// no request; else the first error of the request, the run or the disposal.
int32_t apiOutputDocument(int32_t documentId, uint32_t kindCode, uint32_t flags);
int32_t apiPrintDocument(int32_t documentId, uint32_t flags);
int32_t apiSaveDocumentAsEps(int32_t documentId, uint32_t flags);

// *out = a new descriptor of the owner and kind: 4 owner 0, 5 no out.
int32_t apiNewOutputJobDescriptor(uint32_t owner, uint32_t kind, ObjectRef* out);
// Deletes a descriptor made by apiNewOutputJobDescriptor; 4 for anything else.
int32_t apiDeleteObject(ObjectRef object);

// The print settings a document keeps: 4 id -1 or no settings, 5 no record. Settings
// given are stored with the scale held to a whole percentage.
int32_t apiDocumentPrintSettings(int32_t documentId, PrintSettings* out);
int32_t apiSetDocumentPrintSettings(int32_t documentId, const PrintSettings* settings);

// The settings of the job in progress (4 without a record); setting them works the job
// out again. 12 when no job is in progress.
int32_t apiOutputPrintSettings(PrintSettings* out);
int32_t apiSetOutputPrintSettings(const PrintSettings* settings);

// *shape = a copy of the job's clip shape (null for none), the caller's; *option its byte.
int32_t apiOutputClipShape(Handle* shape, uint8_t* option);
// A shape (null: none) that is not simple is refused (4) and the old one stays.
int32_t apiSetOutputClipShape(Handle shape, uint8_t option);

// The job's page entries copied into pages (4 none or empty; 5, 6, 7 missing outs) and
// its page range. Setting: with a Handle (whole 8-byte entries of the job's document, else 4) setPageEntries,
// else setPageRange.
int32_t apiOutputPages(Handle pages, uint8_t* all, int16_t* from, int16_t* to);
// The job's pages become those of the range, held to its document's pages (all: every
// page), or the entries of a list (none or empty: every page); a list the job could not
// output throws its OutputError and changes nothing.
void setPageRange(KindJob& job, uint8_t all, int16_t first, int16_t last);
void setPageEntries(KindJob& job, Handle list);
int32_t apiSetOutputPages(Handle pages, uint8_t all, int16_t from, int16_t to);

int32_t apiOutputValuePair(int32_t* first, int32_t* second);
int32_t apiSetOutputValuePair(int32_t first, int32_t second);

// A plate's screen: with answer, the screen function the plate uses; else its screen
// record. 4 negative plate, 5 neither out; 12 (not reported) without an output set-up.
int32_t apiPlateScreen(int32_t plate, PlateScreen* record, int16_t* answer);
int32_t apiSetPlateScreen(int32_t plate, const PlateScreen* record);

// The download byte the job keeps for a font (0 when none): 4 no such font, 5 no out.
int32_t apiJobFontOption(int32_t font, uint8_t* out);
int32_t apiSetJobFontOption(int32_t font, uint8_t option);

// The job's colours collected again (prepareJobColours).
int32_t apiPrepareJobColours();

// *out = the current output set-up, null when no output is in progress; 4 no out.
int32_t apiCurrentOutputSetup(OutputSetup** out);

// Loads the printer description of the name into the device record: 0; 12 when no
// description of the name is found (not reported: the error pair stays 0); 4 no name, 5 no
// record.
int32_t apiLoadPrinterDescription(StringRef name, OutputDeviceRecord* record);

// Prepares the job in progress for the printer description that name (a
// kPrinterDescriptionNameSize buffer, or null for the settings' own) names, as the job's
// start does (preparePrinterDescription); the loaded name is written back into the buffer.
// Nothing without a job in progress or when its set-up has no settings or device. 0.
int32_t apiPreparePrinterDescription(char* name);

// A page size of the description of the name (pageSizeRecord of the kind and index), read
// from a store of its own, so that the description the job has loaded stays: the answer's
// index (0 for none or a name no description has). sizeName is a kPageSizeNameSize buffer:
// the size's label out, for kPageSizeNamed the label asked. paper gets the paper's width
// and length, imageable the imageable area's (whole points). 4 no description name, 5 no
// size name buffer, 12 a label the buffer cannot hold (nothing written); the outs may be
// null.
constexpr int32_t kPageSizeNameSize = 256;
int32_t apiPageSizeOfDescription(const char* description, int32_t kind, int32_t index, char* sizeName,
                                 int32_t* paper, int32_t* imageable);

// *mask (bit 0 cyan, 1 magenta, 2 yellow, 3 black) becomes the components of the current
// output colour space (up to six) that those process colours' values put ink in. 4 no mask.
int32_t apiInksOfProcessColours(uint32_t* mask);

// The printer record a document keeps (its printer's defaults until it has one of its
// own), copied into the Handle, which is resized to it (1 with the memory error as the
// secondary word when it cannot be): 4 id -1 or no open document, 5 no Handle. Setting it
// replaces the document's record: 4 no document, no Handle or one shorter than 82 bytes,
// 12 while the record is locked.
int32_t apiDocumentPrinterRecord(int32_t documentId, Handle record);
int32_t apiSetDocumentPrinterRecord(int32_t documentId, Handle record);
// The same for the print job in progress (1 when the job is no print job, 12 with no job);
// a record set is read by the job at once, and refused (12) once its output has begun.
int32_t apiPrinterRecord(Handle record);
int32_t apiSetPrinterRecord(Handle record);
// Brings the print job's record into what its printer takes through the printing layer;
// *changed (when given) says whether the record had to change. The value is not read.
int32_t apiPrinterRecordOption(int32_t value, uint8_t* changed);
