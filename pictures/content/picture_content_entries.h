// Entries of the add-on function table that reach picture contents, their registries and
// the boxes that show them (error pair: 4 a missing or wrong object, 5 a value out of
// range or a missing out, 6 a missing out where the entry names it so, 13 busy).
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class ItemObject;
class PictureContent;
class PictureRegistry;

int32_t apiPictureContentId(PictureContent* content, int32_t* out);
int32_t apiPictureContentHasReason(PictureContent* content, uint32_t reason, uint8_t* out);
int32_t apiSetBoxPictureContent(ItemObject* box, PictureContent* content);
int32_t apiDocumentPictureRegistry(int32_t documentId, PictureRegistry** out);
int32_t apiPictureContentOfBox(ItemObject* box, PictureContent** out);
int32_t apiPictureModificationDate(PictureContent* content, uint32_t* out);
int32_t apiFindPictureContent(int32_t contentId, PictureRegistry* registry, PictureContent** out);

// The registry of a live document that holds the content (no pointer a module hands in is
// followed before it is found there); null for a content no open document holds.
PictureRegistry* registryHoldingContent(const PictureContent* content);

int32_t apiNewPictureContent(PictureRegistry* registry, uint32_t reason, PictureContent** out);
int32_t apiReleasePictureContent(PictureContent* content, uint32_t reason);
// A new content of the content's registry with its settings: with a copy of its file
// record, or showing the same file record.
int32_t apiCopyPictureContent(PictureContent* content, uint32_t reason, PictureContent** out);
int32_t apiCopyPictureContentSharingFile(PictureContent* content, uint32_t reason, PictureContent** out);
// The picture registry of an open project (by its id).
int32_t apiProjectPictureRegistry(int32_t projectId, PictureRegistry** out);
// The document's contents take up their colours again: those of the 16-bit colour ids
// the handle holds, or all for a null handle.
int32_t apiColourBatch(int32_t documentId, Handle colourIds);
int32_t apiRegistryOfContent(PictureContent* content, PictureRegistry** out);
// The first box of the content whose only reason is not the module's change code.
int32_t apiFirstBoxOfContent(PictureContent* content, ItemObject** out);
// Appends the content's boxes (with all: those of every content of its file record) to the
// handle as pointers.
int32_t apiBoxesOfContent(PictureContent* content, bool all, Handle boxes);
int32_t apiPictureHasNoData(PictureContent* content, uint8_t* out);
int32_t apiPictureHasColourAdjustment(PictureContent* content, uint8_t* out);
// The content's change batch; 13 while its file is being read again.
int32_t apiBeginPictureChange(PictureContent* content);
int32_t apiEndPictureChange(PictureContent* content);
