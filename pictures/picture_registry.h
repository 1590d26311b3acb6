// The pictures of a document's model. The model owns its registry.
#pragma once

#include <cstdint>

class DocumentFile;
class UndoHistory;

class PictureRegistry {
public:
    // documentFileSlot: the address of the model's document-file field.
    PictureRegistry(DocumentFile** documentFileSlot, int32_t flags)
        : documentFileSlot_(documentFileSlot) {}
    virtual ~PictureRegistry();
    PictureRegistry(const PictureRegistry&) = delete;
    PictureRegistry& operator=(const PictureRegistry&) = delete;

    // The registry records its changes in the first history that it is given.
    void adoptUndoHistory(UndoHistory* history) {
        if (!undoHistory_) undoHistory_ = history;
    }
    UndoHistory* undoHistory() const { return undoHistory_; }

    // Set while the document is closing: the registry's store then drops pictures
    // without recording or telling anyone.
    uint8_t closing = 0;

private:
    DocumentFile** documentFileSlot_;
    UndoHistory* undoHistory_ = nullptr;
};
