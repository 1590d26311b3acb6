// Entries of the add-on function table that reach picture contents, their registries and
// the boxes that show them (error pair: 4 a missing or wrong object, 5 a value out of
// range or a missing out, 6 a missing out where the entry names it so, 13 busy).
#pragma once

#include <cstdint>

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
