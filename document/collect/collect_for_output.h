// Collect for output: a layout's project file, its picture and font files and the output report,
// gathered into one folder for printing elsewhere. The folder and options come from the
// interface's folder dialog (a seam) or from a module (hook 537); every name made from the
// document's contents stays a plain name inside that folder, no file there is replaced
// without the user's word, and each copy is written whole before it takes its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/collect/output_report.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"

class DocumentRecord;
struct CollectCopyList;
struct CollectCopyEntry;

// collectOptions: the program-wide option word of the collect command.
constexpr uint16_t kCollectRunning = 0x0001;
constexpr uint16_t kCollectReportOnly = 0x0008;
constexpr uint16_t kCollectCopyLayout = 0x0010;
constexpr uint16_t kCollectPictures = 0x0020;
constexpr uint16_t kCollectModuleOption = 0x0080;
constexpr uint16_t kCollectFonts = 0x0300;
extern uint16_t collectOptions;
// Whether a module offered its further option (its answer to hook 81): the options pane
// enables the option's box only then.
extern uint8_t moduleCollectOption;
// The counter of counted picture copy names, started again by each collection.
extern int32_t pictureCopyCounter;
// The font files a collection copies, as font id and style, in the order they were met
// (the report's fonts of pictures, then the text's fonts); emptied when a collection
// starts and after its fonts are copied.
struct FontFilePair {
    int16_t font = 0;
    int16_t style = 0;
    bool operator==(const FontFilePair&) const = default;
};
extern std::vector<FontFilePair> fontFileList;
// Whether the pair is in fontFileList.
bool hasFontFile(int16_t font, int16_t style);
// Puts the font and style of a PostScript font name into fontFileList (once): 0, or -43
// when the font system has no font of that name.
int16_t addFontFile(const std::string& postScriptName);

constexpr int16_t kCollectCancelled = 0x7FFF;
constexpr int16_t kCollectCommand = 114;

// Hooks of a collection, raised to all modules.
constexpr int16_t kHookCollectStart = 81;
constexpr int16_t kHookCollectFolder = 537;
constexpr int16_t kHookCollectPicture = 82;
constexpr int16_t kHookCollectDone = 276;
// Alerts and messages: unsaved changes (530), a file of the copy's name (513), the
// folder holding the layout's own file (319).
constexpr int16_t kAlertUnsavedChanges = 530;
constexpr int16_t kAlertReplaceFile = 513;
constexpr int16_t kMessageOwnFileInFolder = 319;
constexpr int16_t kAlertFontsMissing = 560;
// Pictures of the layout missing or modified (533: 1 updates them, 2 cancels, 3 shows the
// picture usage pane, which must end with 2); fonts to be copied (535: 2 cancels, 3 goes
// on without them).
constexpr int16_t kAlertPicturesChanged = 533;
constexpr int16_t kAlertCopyFonts = 535;
constexpr int16_t kAnswerShowPictures = 3;
// The questions of a collection, by kind: what is missing (560), pictures missing or
// modified (533), fonts to be copied (535), a file of the copy's name (513, naming the
// project), the folder holding the layout's own file (319, which answers 2). Silent asks
// nothing: the own file answers 2, the others 1; with nothing to ask about (b and c both
// false) the answer is 1. For 560, b tells that pictures are missing and c that fonts are.
enum : int16_t {
    kCollectAskMissing = 1,
    kCollectAskPictures = 2,
    kCollectAskFonts = 3,
    kCollectAskReplace = 4,
    kCollectAskOwnFile = 5,
};
int16_t collectAlert(bool silent, bool b, int16_t kind, bool c, const DocumentRecord& layout);
constexpr int16_t kAnswerWithoutFonts = 3;
// The usage pane's filter for a collection: problem pictures only.
constexpr uint32_t kCollectUsageFilter = 0xB0000010;

// Hook 81: +8 volume, +12 the report options (object reference of a u16 a module may
// change), +16 cancel, +17 the module's further option, +20 the folder id.
#define COLLECT_START_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(volume, 8, int16_t, swap)        \
    FIELD(fill, 10, uint16_t, swap)        \
    FIELD(optionsRef, 12, uint32_t, swap)  \
    FIELD(cancel, 16, uint8_t, keep)       \
    FIELD(moduleOption, 17, uint8_t, keep) \
    FIELD(fill2, 18, uint16_t, swap)       \
    FIELD(folderId, 20, int32_t, swap)
GALLEY_RECORD(CollectStartBlock, 24, COLLECT_START_BLOCK_FIELDS)
// Hook 537: +8 the folder (object reference of a std::string path the module may set),
// +12 flags (bit 0 the module gives folder and options, bit 1 no questions while copying,
// bit 2 no questions about pictures and unsaved changes before it starts), +16 options
// (bit 0 report only, 1 copy the layout, 2 pictures, 3 module option, 4 fonts).
#define COLLECT_FOLDER_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(folderRef, 8, uint32_t, swap)    \
    FIELD(flags, 12, uint32_t, swap)       \
    FIELD(options, 16, uint32_t, swap)
GALLEY_RECORD(CollectFolderBlock, 20, COLLECT_FOLDER_BLOCK_FIELDS)
constexpr uint32_t kCollectModuleGivesFolder = 0x1;
constexpr uint32_t kCollectNoQuestions = 0x2;
constexpr uint32_t kCollectQuietChecks = 0x4;
// Hook 82: +8 the picture item (object reference), +12 the volume (none here: 0), +14
// handled (answer: the module copied it), +16 the folder (object reference of its path).
#define COLLECT_PICTURE_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(itemRef, 8, uint32_t, swap)       \
    FIELD(volume, 12, int16_t, swap)        \
    FIELD(handled, 14, uint8_t, keep)       \
    FIELD(fill, 15, uint8_t, keep)          \
    FIELD(folderRef, 16, uint32_t, swap)
GALLEY_RECORD(CollectPictureBlock, 20, COLLECT_PICTURE_BLOCK_FIELDS)
// Hook 42, after a picture's file is copied: +8 the picture item (object reference), +12
// the folder (object reference of its path), +16 the copy's name (object reference of a
// std::string that a module may change to give the copy a new plain name).
constexpr int16_t kHookCollectRename = 42;
#define COLLECT_RENAME_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(itemRef, 8, uint32_t, swap)      \
    FIELD(folderRef, 12, uint32_t, swap)   \
    FIELD(nameRef, 16, uint32_t, swap)
GALLEY_RECORD(CollectRenameBlock, 20, COLLECT_RENAME_BLOCK_FIELDS)
// Hook 276: +8 the folder (object reference of its path), +12 the layout's id, +15 the
// report-only bit.
#define COLLECT_DONE_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap) \
    FIELD(folderRef, 8, uint32_t, swap)   \
    FIELD(layoutId, 12, uint16_t, swap)   \
    FIELD(fill, 14, uint8_t, keep)        \
    FIELD(reportOnly, 15, uint8_t, keep)  \
    FIELD(fill2, 16, uint32_t, swap)
GALLEY_RECORD(CollectDoneBlock, 20, COLLECT_DONE_BLOCK_FIELDS)
// Hook 866, after 276: +8 the folder (object reference of its path), +12 the option bits
// packed (bits 0-5 as they are, bits 7-9 moved down to 6-8; what the modules leave there
// is taken back into collectOptions), +16 the project's id of the layout.
constexpr int16_t kHookCollectFinished = 866;
#define COLLECT_FINISHED_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(folderRef, 8, uint32_t, swap)      \
    FIELD(options, 12, uint16_t, swap)       \
    FIELD(fill, 14, uint16_t, swap)          \
    FIELD(projectId, 16, int32_t, swap)
GALLEY_RECORD(CollectFinishedBlock, 20, COLLECT_FINISHED_BLOCK_FIELDS)
// The option word as hook 866 carries it, and back (bit 6 is not carried).
uint16_t packCollectOptions(uint16_t options);
uint16_t unpackCollectOptions(uint16_t packed);

// What the interface's folder dialog answers: 0 with the folder and the option bits set
// (collectOptions' bits 3 to 9), or 0x7FFF. Without one installed a collection that must
// ask is cancelled.
using CollectFolderChooser = int16_t (*)(DocumentRecord& layout, const std::string& proposedName,
                                         std::string* folder, uint16_t* options);
CollectFolderChooser setCollectFolderChooser(CollectFolderChooser chooser);
// One step of the progress window: true when the user cancelled (Escape). Without one
// installed nothing is shown and nothing cancels.
using CollectProgressStep = bool (*)(const std::string& label, const std::string& item, int32_t step, int32_t total);
CollectProgressStep setCollectProgressStep(CollectProgressStep step);
// Opens (true) or closes (false) the progress window around a collection's steps; without
// one installed no window is shown.
using CollectProgressWindow = void (*)(bool open);
CollectProgressWindow setCollectProgressWindow(CollectProgressWindow window);
// The interface's picture usage pane for the layout with a filter: its answer (2 goes on).
// Without one installed, asking for it cancels the collection.
using CollectPictureUsage = int16_t (*)(DocumentRecord& layout, uint32_t filter);
CollectPictureUsage setCollectPictureUsage(CollectPictureUsage usage);
// Before a collection: pictures of the layout missing or modified are updated (silent), or
// asked about with alert 533. 0 or 0x7FFF.
int16_t checkPicturesBeforeCollect(DocumentRecord& layout, bool silent);
// A progress step as the collection and the report take one.
bool progressStep(const std::string& label, const std::string& item, int32_t step, int32_t total);
// The same with the label given as a string of the report's list (513).
bool progressStepListLabel(int16_t index, const std::string& item, int32_t step, int32_t total);
// The same with the item given as a String (a layout's title).
bool progressStepString(int16_t index, const String& item, int32_t step, int32_t total);
// The label of the steps that copy the project and write the report.
constexpr int16_t kCollectProgressLabel = 217;
// Add-on entry: a module's step in the progress window, *cancelled 1 when the user
// cancelled. 4 without a label, 5 without an item, 7 for a total of 0, 8 without cancelled.
int32_t apiProgressStep(StringRef label, StringRef item, int32_t step, int32_t total, uint8_t* cancelled);

// The command: collects the current layout (report only with reportOnly, the modifier
// key). 0, an error code or 0x7FFF. Its steps follow.
int16_t collectForOutput(bool reportOnly);
// The start: hook 81 (which may cancel, change the report's sections and offer the
// module's option), hook 537 when a module listens (record, with *folder lent to it), and
// the collection's marks, counter and font list started again. Hook 81 is told the volume
// and folder of the layout's file. 0 or 0x7FFF.
int16_t prepareCollect(uint16_t* reportOptions, DocumentRecord& layout, CollectFolderBlock* record, std::string* folder);
// Before anything is written: *missingFonts when the text sets a font the font system
// lacks; pictures missing or modified updated or asked about; unsaved changes saved first
// (alert 530) or the collection cancelled. 0, a save's error or 0x7FFF.
int16_t checkBeforeCollect(DocumentRecord& layout, bool silent, bool* missingFonts);
// The folder and the options: the module's (hook 537's flags bit 0) or the interface's
// folder dialog with the proposed name. A folder that does not exist cancels (0x7FFF).
int16_t chooseCollectFolder(const CollectFolderBlock& record, DocumentRecord& layout, std::string* folder,
                            uint16_t* options);
// A collection of the layout into the folder with the options (collectOptions' bits); the
// command's work after the questions. silent asks nothing (a file of a copy's name then
// stops the collection with -48). The modules hear the end (hooks 276 and 866) before the
// layout's copy is saved with its relinked pictures.
// reportOptions: the report's sections, as hook 81 left them; missingFonts: the text sets
// fonts the font system lacks (asked about before fonts are copied).
int16_t collectRun(const std::string& folder, DocumentRecord& layout, uint16_t options, bool silent,
                   uint16_t reportOptions = kReportDefaultOptions, bool missingFonts = false);
// The name of the report file in the folder.
std::string reportFileNameOf(const DocumentRecord& layout);
// Copies one entry's picture into the folder under its name (hook 82 may do it instead);
// hook 42 may then rename the copy, and the entries of its file take the new name. A new
// name that is not plain gives -50, one that another file holds -48.
int16_t copyPictureFile(CollectCopyList& list, size_t index, const std::string& folder);
