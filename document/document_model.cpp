#include "document/document_model.h"

#include "fileformat/document_file.h"
#include "pictures/picture_registry.h"

DocumentModel::DocumentModel(UndoHistory** undoHistorySlot, int32_t modelArgument)
    : pictureRegistry(new PictureRegistry(&documentFile, 0)),
      undoHistorySlot(undoHistorySlot),
      modelArgument(modelArgument) {}

DocumentModel::~DocumentModel() {
    delete pictureRegistry;
    delete documentFile;
}
