// The changed state of a layout: its own byte, which a layout without a project folds
// with the changed bytes of its model's text tables and text store, its listeners (the
// project), and its 50-deep history of saved states matched by token.
#pragma once

#include <cstdint>

class DocumentRecord;

uint8_t documentModifiedState(const DocumentRecord& record);
// Stores the state and tells the listeners when it changes; answers the previous state.
// A layout without a project that becomes clean also clears its model's text parts.
uint8_t setDocumentModifiedState(DocumentRecord& record, uint8_t state);
// Marks the layout edited by the user (nothing for null).
void MarkDocumentChanged(DocumentRecord* record);
void pushModifiedState(DocumentRecord& record, int32_t token);
// 0, or 12 (nothing changed) when the history is empty or its last token differs.
int32_t popModifiedState(DocumentRecord& record, int32_t token);
