// The output report written beside a collection: a text file of the layout's name, file,
// pictures and what add-on modules add, in lines ended by a carriage return alone. The
// report's text gathers in a 2,048-byte buffer that hook 229 writes to the report file (the
// program's own handler writes it through the file); hook 76 gives modules a line of their
// own after each section. One report at a time, window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"

class DocumentRecord;
struct CollectCopyList;
struct FileReplacement;

// The report's string list: every label of the report is one of its strings.
constexpr int16_t kReportStringList = 513;
constexpr int32_t kReportBufferBytes = 2048;
constexpr int16_t kHookReportChunk = 229;
constexpr int16_t kHookReportLines = 76;
// Separators of appendReportLine.
constexpr uint8_t kReportNoSeparator = 0;
constexpr uint8_t kReportReturn = 13;
constexpr uint8_t kReportTab = 9;
constexpr uint8_t kReportSemicolon = 59;  // written as ';' and a space
// The report's option word as a collection starts it, and its bits.
constexpr uint16_t kReportDefaultOptions = 0x2EAD;
constexpr uint16_t kReportFonts = 0x0003;  // either bit
constexpr uint16_t kReportPictures = 0x0004;
constexpr uint16_t kReportStylesFull = 0x0008;
constexpr uint16_t kReportStyleNames = 0x0010;
constexpr uint16_t kReportHjSetsFull = 0x0020;
constexpr uint16_t kReportHjSetNames = 0x0040;
constexpr uint16_t kReportColours = 0x0180;  // either bit
constexpr uint16_t kReportTrapping = 0x0400;
constexpr uint16_t kReportHeader = 0x0800;
// Module lines come after each of these sections.
constexpr int16_t kReportSectionCount = 9;
// The report's result when the user cancelled it.
constexpr int16_t kReportCancelled = 0x7FFF;

// Hook 229: +8 the report file, +10 the answer (0 written), +12 the buffer's count and +16
// the buffer (object references).
#define REPORT_CHUNK_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(fileRef, 8, int16_t, swap)      \
    FIELD(result, 10, int16_t, swap)      \
    FIELD(countRef, 12, uint32_t, swap)   \
    FIELD(bufferRef, 16, uint32_t, swap)
GALLEY_RECORD(ReportChunkBlock, 20, REPORT_CHUNK_BLOCK_FIELDS)
// Hook 76: +8 1, +10 the section, +12 the answer: non-zero when +14 names a line (the object
// reference of a zero-ended text the module keeps until its next call).
#define REPORT_LINES_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(one, 8, int16_t, swap)          \
    FIELD(section, 10, int16_t, swap)     \
    FIELD(more, 12, int16_t, swap)        \
    FIELD(textRef, 14, uint32_t, swap)    \
    FIELD(fill, 18, uint16_t, swap)
GALLEY_RECORD(ReportLinesBlock, 20, REPORT_LINES_BLOCK_FIELDS)

// Set by a report that met a font a placed picture names and the font system lacks; a
// collection clears it before its report and asks about missing fonts when it is set.
extern uint8_t missingFontMark;

// Appends one piece of a line: indent / 2 tabs, string index of the list (none for 0),
// the text, the separator and trailing tabs. A piece longer than the buffer is written
// through in parts. 0, or the code of the first write that failed (that failure also
// stays the report's result: nothing more is appended).
int16_t appendReportLine(int16_t list, int16_t index, const std::string& text, int16_t indent, uint8_t separator,
                         int16_t trailingTabs);
// The same with two list strings one after the other.
int16_t appendReportLine2(int16_t list1, int16_t index1, int16_t list2, int16_t index2, int16_t indent,
                          uint8_t separator, int16_t trailingTabs);
// Hook 76 asked once for a line of the section: the module's text, or null when none gave
// one (a null text ends the section's lines though more is set).
const char* hookReportLines(int16_t section);
// The module lines of a section (hook 76, asked again while a module gives a line).
void appendModuleLines(int16_t section);
// The add-on entry that appends a module's text as it stands; the entry's error pair has
// 4 for a null text and 13 outside a report.
int32_t apiAppendReportText(const char* text);
// The same for a String by its reference (4 for none); a long string arrives whole.
int32_t apiAppendReportString(StringRef text);

// Appends a path and the separator; with displayForm the path as it is shown (see
// DisplayPathText), so that a name from a document cannot break the report's rows.
int16_t appendReportPath(const std::string& path, bool displayForm, uint8_t separator);

// The program's handler of hook 229: writes the buffer through the file in the block.
int32_t writeReportChunk(void* block);
// Registers writeReportChunk at start-up; the hook bus's answer.
int32_t registerReportChunkWriter();

// The title of a layout in the report: its project's name, and the layout's name after a
// separator when the project names its layouts apart.
std::string reportTitleOf(const DocumentRecord& layout);

// The report's file at the path, as a temporary beside it that takes the path's place when
// the report is whole (see FileReplacement): -48 when a link or anything but a plain file
// is there, else the temporary's error.
int16_t createReportFile(const std::string& path, FileReplacement* file);
// Writes the report of the layout to the path: into a temporary beside it, put in its
// place only when written whole (a report there before is replaced; a link or anything but
// a plain file at the path is refused with -48). With a copy list the pictures met are
// entered in it. 0, the first failed write (-34 for a full disk), 0x7FFF when cancelled;
// on any failure no report is left. layoutCopied: the layout is the copy a collection made
// of its project, and the header gives its file's date and size.
int16_t writeReportFile(const std::string& path, DocumentRecord& layout, uint16_t options, CollectCopyList* list,
                        bool layoutCopied = false);
