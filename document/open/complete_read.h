// The completion of a layout the document file job has read: the open options that the
// held keys give (Alt, Ctrl, Alt-Ctrl-Shift, Shift), the document checks and their
// alerts, the resource tables settled, and the modules told. Runs for every layout the
// job reads, before anyone sees it.
#pragma once

#include <cstdint>

#include "document/document_index.h"
#include "toolbox/record_layout.h"

class DocumentRecord;

// Hooks: the document read under the all-keys option (528), pictures refreshed (987).
constexpr int16_t kHookDocumentReadWithKeys = 528;
constexpr int16_t kHookPicturesRefreshed = 987;
// Alerts of the document checks: a fault mended (519), a question whose answer 1 cancels (520).
constexpr int16_t kAlertDocumentMended = 519;
constexpr int16_t kAlertDocumentQuestion = 520;
constexpr int16_t kAlertAnswerCancel = 1;
// A check's answer that asks alert 520, and the bits an answer may hold to show 519.
constexpr int32_t kCheckAsks = 2;
constexpr int32_t kCheckMendedBits = 0x6B;
// The mode the job runs the checks in, and the mode a mended fault is checked again in.
constexpr int16_t kCheckModeRead = 2;
constexpr int16_t kCheckModeMend = 1;

// The settings question: hook 223 (its answer at offset 8: 0 keep the document's, 1 or a
// negative value use the program's, 2 or more ask), then alert 518, whose button 2 keeps
// the document's. Texts 42 and 43 of string list 507 name what differs.
constexpr int16_t kHookSettingsQuestion = 223;
constexpr int16_t kAlertDocumentSettings = 518;
constexpr int16_t kAlertAnswerKeepSettings = 2;
constexpr int16_t kSettingsTextList = 507;
constexpr int16_t kSettingsTextFontTables = 42;
constexpr int16_t kSettingsTextSecondStamp = 43;
// Messages: settings replaced without asking (21), a document of a newer text engine (89).
constexpr int32_t kMessageSettingsReplaced = 21;
constexpr int32_t kMessageNewerTextEngine = 89;
// A style's font was not installed: another stands in (20).
constexpr int32_t kMessageStyleFontReplaced = 20;
// Answers of the settings question, kept across the layouts of one project.
constexpr int8_t kSettingsNotAsked = -1;
constexpr int8_t kSettingsKeepDocument = 0;
constexpr int8_t kSettingsUseProgram = 1;

// Hook 223's block.
#define SETTINGS_QUESTION_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(answer, 8, int16_t, swap)           \
    FIELD(pad, 10, int16_t, swap)
GALLEY_RECORD(SettingsQuestionBlock, 12, SETTINGS_QUESTION_BLOCK_FIELDS)

// Whether the layout's font stamps differ from the program's.
bool documentSettingsDiffer(const DocumentRecord& layout);
// Alert 518 with what differs: true when the user keeps the document's settings.
bool askDocumentSettings(const DocumentRecord& layout);

// The document service's two checks of a document just read: 0 when nothing is wrong.
// The service installs them; without any, nothing is found.
using DocumentCheck = int32_t (*)(DocumentRecord& layout, int16_t mode);
void setDocumentChecks(DocumentCheck first, DocumentCheck second);

// What a completion needs of the read.
struct CompletionContext {
    DocumentIndex index = -1;
    uint16_t byteOrder = 0x4949;
    uint32_t options = 0;         // kOpen* of document_file_job.h
    uint8_t versionLetter = 'D';
    uint8_t keyModifiers = 0;     // the keys held when the read began
    uint32_t fileSuffix = 0;      // the three-letter suffix of the file's kind
    bool library = false;
    bool forceFirstCheckQuestion = false;  // the reader asks alert 520 whatever the check says
    // The settings answer shared by the layouts of one read (kSettingsNotAsked at first);
    // null: each layout decides alone.
    int8_t* settingsAnswer = nullptr;
};

// Completes the layout of context.index: the settings question when the layout's stamps
// differ (options 0x0008 and 0x0010 answer it beforehand; a silent open replaces them with
// message 21), the text-engine level (Alt brings it to the program's; a newer one is
// lowered with message 89), then the checks, the tables and the modules. Throws FileErrorB 0x7FFF when alert 520 is
// answered with cancel.
void completeReadLayout(const CompletionContext& context);
