#include "document/open/complete_read.h"

#include "pictures/picture_registry.h"
#include "pictures/usage/picture_update.h"

#include <string>
#include <vector>

#include "document/document_model.h"
#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/modified_state.h"
#include "document/open/document_file_job.h"
#include "document/open/file_progress.h"
#include "document/open/older_documents.h"
#include "document/open/open_document.h"
#include "document/open/open_fixups.h"
#include "document/project_object.h"
#include "fileformat/file_error.h"
#include "fonts/font_environment.h"
#include "pictures/picture_registry.h"
#include "items/document_switch.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "modules/hook_bus.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"
#include "text/text_composition.h"
#include "toolbox/alerts.h"
#include "toolbox/record_layout.h"

// Hook 528: the version, the keys held when the read began, the file kind's suffix.
#define READ_WITH_KEYS_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(version, 8, int16_t, swap)        \
    FIELD(keys, 10, int16_t, swap)          \
    FIELD(suffix, 12, uint32_t, swap)
GALLEY_RECORD(ReadWithKeysBlock, 16, READ_WITH_KEYS_BLOCK_FIELDS)

namespace {

const char kSource[] = "complete_read";
constexpr int32_t kReadLine = 56;

DocumentCheck gChecks[2] = {nullptr, nullptr};


// Every text box of the layout's spreads composes afresh.
void recomposeAllBoxes(DocumentRecord& layout) {
    for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(layout, s); ++s)
        for (ItemObject* item : spreadItemsInOrder(*spread))
            if (item->kind == kItemTextBox) invalidateComposition(item, 0);
}

// The document checks: a mended fault is told (519) and checked again to mend it; a
// question (520) answered with cancel ends the read.
void runDocumentChecks(DocumentRecord& layout, const CompletionContext& context) {
    for (int i = 0; i < 2; ++i) {
        int32_t result = gChecks[i] ? gChecks[i](layout, kCheckModeRead) : 0;
        if (i == 0 && context.forceFirstCheckQuestion) result = kCheckAsks;
        if (result == kCheckAsks) {
            if (ShowAlert(kAlertDocumentQuestion) == kAlertAnswerCancel)
                throw FileErrorB(kCancelledCode, kSource, kReadLine);
        } else if (result != 0 && (result & ~kCheckMendedBits) == 0) {
            ShowAlert(kAlertDocumentMended);
            if (gChecks[i]) gChecks[i](layout, kCheckModeMend);
            setDocumentModifiedState(layout, 3);
        }
    }
}

// The program's font stamps and font tables replace the layout's.
void useProgramSettings(DocumentRecord& layout) {
    layout.settings.fontEnvironmentStamp[0] = fontEnvironment().first;
    layout.settings.fontEnvironmentStamp[1] = fontEnvironment().second;
    if (const OSErr err = documentFontTables(layout)) throw FileErrorB(err, kSource, kReadLine);
}

// Options first, then the modules (hook 223), then the user.
int8_t decideSettings(const DocumentRecord& layout, uint32_t options) {
    if (options & kOpenPresetSettings)
        return (options & kOpenPresetKeepSettings) ? kSettingsKeepDocument : kSettingsUseProgram;
    if (countHookHandlers(kHookSettingsQuestion) > 0) {
        SettingsQuestionBlock block{};
        callHookHandlers(kHookModuleOrder, kHookSettingsQuestion, &block, 0, nullptr);
        if (block.answer <= 1) return block.answer == 0 ? kSettingsKeepDocument : kSettingsUseProgram;
    }
    return askDocumentSettings(layout) ? kSettingsKeepDocument : kSettingsUseProgram;
}

}  // namespace

bool documentSettingsDiffer(const DocumentRecord& layout) {
    return layout.settings.fontEnvironmentStamp[0] != fontEnvironment().first ||
           layout.settings.fontEnvironmentStamp[1] != fontEnvironment().second;
}

bool askDocumentSettings(const DocumentRecord& layout) {
    std::vector<std::string> texts;
    if (layout.settings.fontEnvironmentStamp[0] != fontEnvironment().first)
        texts.push_back(programListString(kSettingsTextList, kSettingsTextFontTables));
    if (layout.settings.fontEnvironmentStamp[1] != fontEnvironment().second)
        texts.push_back(programListString(kSettingsTextList, kSettingsTextSecondStamp));
    texts.resize(3);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(texts[0].c_str()), reinterpret_cast<intptr_t>(texts[1].c_str()),
                   reinterpret_cast<intptr_t>(texts[2].c_str()));
    return ShowAlert(kAlertDocumentSettings) == kAlertAnswerKeepSettings;
}

void setDocumentChecks(DocumentCheck first, DocumentCheck second) {
    gChecks[0] = first;
    gChecks[1] = second;
}

void completeReadLayout(const CompletionContext& context) {
    DocumentRecord* found = documentTable().documentAtIndex(context.index);
    if (!found) throw FileErrorB(paramErr, kSource, kReadLine);
    DocumentRecord& layout = *found;
    DocumentSwitch current(context.index);
    uint8_t modified = 0;
    const bool quiet = (context.options & kOpenQuiet) != 0;

    // Settings that differ are settled once for all the layouts of the read; a silent
    // open takes the program's without asking.
    const bool settingsDiffer = documentSettingsDiffer(layout);
    if (settingsDiffer) {
        int8_t own = kSettingsNotAsked;
        int8_t& answer = context.settingsAnswer ? *context.settingsAnswer : own;
        if (answer == kSettingsNotAsked && silentOpenMode) {
            if (!quiet) ShowErrorMessage(kMessageSettingsReplaced);
            answer = kSettingsUseProgram;
        } else if (answer == kSettingsNotAsked) {
            answer = decideSettings(layout, context.options);
        }
        if (answer == kSettingsUseProgram) useProgramSettings(layout);
    }
    // Text of another engine level, or under settings that changed, composes afresh.
    bool recomposeAll = settingsDiffer || layout.settings.formatRevision > kCurrentFormatRevision;

    // A style font that is not installed recomposes everything in the font that stands in.
    const bool styleFontMissing = checkStyleFonts(layout, quiet);
    if (styleFontMissing) recomposeAll = true;

    // Alt: the document takes the program's text-engine level and composes afresh.
    if (context.options & kOpenAltHeld) {
        layout.settings.formatRevision = kCurrentFormatRevision;
        recomposeAll = true;
        modified = 1;
    }
    if (styleFontMissing && !quiet) ShowErrorMessage(kMessageStyleFontReplaced);
    if (recomposeAll) recomposeAllBoxes(layout);
    setDocumentModifiedState(layout, modified);

    // Alt, Ctrl and Shift: modules hear of the read with the keys held.
    if ((context.options & kOpenAllHeld) && countHookHandlers(kHookDocumentReadWithKeys) > 0) {
        ReadWithKeysBlock block{};
        block.version = context.versionLetter;
        block.keys = context.keyModifiers;
        block.suffix = context.fileSuffix;
        callHookHandlers(kHookAllModules, kHookDocumentReadWithKeys, &block, 0, nullptr);
    }

    // The layout is read and settled: its listeners hear that it has been opened.
    notifyDocumentOpened(layout);

    // Ctrl: the modified pictures are read again from their files, which changes the
    // document.
    if (context.options & kOpenCtrlHeld) {
        updateChangedPictures(layout, false);
        setDocumentModifiedState(layout, 3);
    }

    // A level of a newer program is lowered to the program's.
    if (layout.settings.formatRevision > kCurrentFormatRevision) {
        layout.settings.formatRevision = kCurrentFormatRevision;
        if (!quiet) ShowErrorMessage(kMessageNewerTextEngine);
    }

    runDocumentChecks(layout, context);
    ProgressUpdate(kProgressFull, 0);
    flushPendingRecomposition(0);

    ResourceTables* tables = layout.model ? layout.model->resourceTables : nullptr;
    if (!silentOpenMode) resourceTablesReadDone(tables);
    resourceTablesAfterRead(tables);

    // The picture records are brought up to date from their files, unless Shift is held.
    if (!context.library && layout.model)
        refreshPictureRecords(layout.model->pictureRegistry, (context.options & kOpenShiftHeld) != 0);
    if (!context.library && layout.project) {
        // Shift: the picture records stay as they are and modules are not told.
        if (!(context.options & kOpenShiftHeld) && countHookHandlers(kHookPicturesRefreshed) > 0) {
            ProjectReadBlock block{};
            block.value = static_cast<uint32_t>(layout.project->projectId);
            block.version = context.versionLetter;
            callHookHandlers(kHookAllModules, kHookPicturesRefreshed, &block, 0, nullptr);
        }
        layout.project->markProjectChanged();
    }
    // Whatever order the file had, the document is kept and written in 'II'.
    setSaveByteOrder(layout, kLittleEndianOrder);
}
