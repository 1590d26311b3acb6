// The description folder: keeps the printer description table in step with the PPD files
// on disk and with the built-in descriptions. It owns the folder (in the program's own
// folder) that holds one description file per description and the table file; at
// start-up, and when the user changes the PPD folders, it searches the PPD folders, drops
// records whose files went, compiles each new PPD file and writes the built-in
// descriptions out. Add-on modules can give one more description through hook 605.
#pragma once

#include <cstdint>
#include <string>

#include "output/ppd/printer_description_table.h"
#include "toolbox/find_files.h"

constexpr int16_t kDescriptionSupplyHook = 605;
constexpr int16_t kSecondPpdFolderNames = 550;
// The kind of file searched for: PPD files end in ".ppd" (any case).
extern const char* const kPpdFileKind;

// Hook 605 block, cleared before the call. A module that supplies a description sets
// supplied, fills the record (its description file path a plain name in the description
// folder) and the description lent at description (a 32-bit object reference).
#define DESCRIPTION_SUPPLY_BLOCK_FIELDS(FIELD)            \
    FIELD(reserved1, 0, uint32_t[2], swap)                \
    FIELD(supplied, 8, uint8_t, keep)                     \
    FIELD(reserved2, 9, uint8_t[7], keep)                 \
    FIELD(record, 16, PrinterDescriptionRecord, keep)     \
    FIELD(description, 744, uint32_t, swap)
GALLEY_RECORD(DescriptionSupplyBlock, 748, DESCRIPTION_SUPPLY_BLOCK_FIELDS)

// The progress of compiling new PPD files. During start-up a status window the interface
// names (startupStatusWindow, null when there is none) shows it as a text; otherwise the
// progress dialog (255) that the interface installs shows done of total. With neither,
// nothing is shown.
using PpdStatusWindow = void (*)(const std::string& text);
extern PpdStatusWindow startupStatusWindow;
struct PpdProgressDialogCalls {
    void* (*open)(const std::string& text) = nullptr;  // the dialog, null when none opened
    void (*update)(void* dialog, int32_t total, int32_t done) = nullptr;
    void (*close)(void* dialog) = nullptr;
};
void setPpdProgressDialogCalls(const PpdProgressDialogCalls& calls);
constexpr int16_t kPpdProgressDialogId = 255;
constexpr int32_t kPpdProgressMessage = 467;
// The printer list keeps its progress up at least this many ticks (1.5 seconds).
constexpr uint32_t kPpdProgressShortest = 90;
// True when the progress shows anywhere (a status window, or a dialog that opened).
bool showPpdProgress(const std::string& text, void** dialog);
void updatePpdProgress(int32_t total, int32_t done, void* dialog);
void closePpdProgress(void* dialog);
// The status window's text: message 467 and done of total as a whole percentage.
std::string ppdProgressStatusText(int32_t total, int32_t done);

// Start-up: answers the error word.
int32_t initPrinterDescriptions();
// Makes the description folder in the program's own folder; 0 or the error.
int32_t initDescriptionFolder();
// Searches the PPD folders and brings the table in step; 0 or the error.
int32_t refreshPrinterDescriptions(bool deleteFiles);
// Writes the built-in descriptions (and one a module supplies) to their files; with a
// table, inserts their records, or with refreshNames renames the records already there
// (inserting one the table lacks). A module's record is kept as a built-in one.
int32_t writeBuiltinPpdFiles(PrinterDescriptionTable* table, bool refreshNames);
int32_t flushDescriptionTable(bool refreshNames);
// The table's second PPD folder, computed (and stored) when it is empty: the first PPD
// folder of the system data folder that exists; empty when the system has none.
std::string tableSecondPpdFolder();
// The first free name of base cut to 27 characters, a point and three digits, made as an
// empty file in the description folder; empty when all are taken (the last one is another
// description's file) or there is no folder.
std::string makeDescriptionFileName(const std::string& base);
// A folder text of the PPD folder list as a host path: a relative one lies in the
// program's own folder (empty when that is unknown).
std::string ppdFolderHostPath(const std::string& folder);
// The PPD folders as host paths: the program's PPD folder, then the second PPD folder
// when there is one.
std::vector<std::string> ppdSearchFolders();
bool findPpdFiles(FileSearchResult* result);
void pruneDescriptionTable(PrinterDescriptionTable& table, FileSearchResult& result, bool* changed,
                           bool deleteFiles);
void compileNewPpdFiles(PrinterDescriptionTable& table, const FileSearchResult& result, bool* changed);
