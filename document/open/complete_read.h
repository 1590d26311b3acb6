// The completion of a layout the document file job has read: the open options that the
// held keys give (Alt, Ctrl, Alt-Ctrl-Shift, Shift), the document checks and their
// alerts, the resource tables settled, and the modules told. Runs for every layout the
// job reads, before anyone sees it.
#pragma once

#include <cstdint>

#include "document/document_index.h"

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
};

// Completes the layout of context.index. Throws FileErrorB 0x7FFF when alert 520 is
// answered with cancel.
void completeReadLayout(const CompletionContext& context);
