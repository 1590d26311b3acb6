#include "document/modified_state.h"

#include <array>
#include <vector>

#include "document/document_listener.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "pictures/picture_registry.h"
#include "text/text_attribute_tables.h"

namespace {

// The parts of the model whose changed bytes a layout without a project folds in: the
// text attribute tables, their text store and the picture registry (a picture's file
// path followed).
std::array<ChangeState*, 3> foldedParts(const DocumentRecord& record) {
    const DocumentModel* model = record.model;
    TextAttributeTables* t = model ? model->textAttributeTables : nullptr;
    PictureRegistry* pictures = model ? model->pictureRegistry : nullptr;
    return {t ? &t->changeState : nullptr, t ? &t->textStore.changeState : nullptr,
            pictures ? &pictures->changeState : nullptr};
}

}  // namespace

uint8_t documentModifiedState(const DocumentRecord& record) {
    uint8_t state = record.modifiedState;
    if (record.project) return state;
    for (ChangeState* part : foldedParts(record))
        if (state != kStateEdited && part) state |= part->changed();
    return state;
}

uint8_t setDocumentModifiedState(DocumentRecord& record, uint8_t state) {
    const uint8_t previous = record.modifiedState;
    // Clean clears the folded parts also when the layout's own byte is clean already: a
    // save after a change of its text or pictures alone leaves nothing marked.
    if (!record.project && state == kStateClean)
        for (ChangeState* part : foldedParts(record))
            if (part) part->setChanged(kStateClean);
    if (state == previous) return previous;
    record.modifiedState = state;
    // A listener may unregister itself while it is told.
    const std::vector<ModifiedStateListener*> copy(record.modifiedListeners.begin(),
                                                   record.modifiedListeners.end());
    for (ModifiedStateListener* listener : copy)
        if (record.modifiedListeners.count(listener)) listener->modifiedStateChanged(state);
    return previous;
}

void pushModifiedState(DocumentRecord& record, int32_t token) {
    record.modifiedHistory.push({record.modifiedState, token});
    if (record.project) return;
    for (ChangeState* part : foldedParts(record))
        if (part) part->push(token);
}

int32_t popModifiedState(DocumentRecord& record, int32_t token) {
    ModifiedHistory& history = record.modifiedHistory;
    if (history.empty() || history.newest().token != token) return kMarkerMismatch;
    record.modifiedState = history.newest().state;
    history.pop();
    if (!record.project)
        for (ChangeState* part : foldedParts(record))
            if (part) part->restore(token);
    return 0;
}

void MarkDocumentChanged(DocumentRecord* record) {
    if (record) setDocumentModifiedState(*record, kStateEdited);
}
