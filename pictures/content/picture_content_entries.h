// Entries of the add-on function table that reach picture contents, their registries and
// the boxes that show them (error pair: 4 a missing or wrong object, 5 a value out of
// range or a missing out, 6 a missing out where the entry names it so, 13 busy).
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;
class PictureContent;
class PictureRegistry;
struct FileSpec;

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
// The content's change batch; 13 while the content is locked or its file is read again.
int32_t apiBeginPictureChange(PictureContent* content);
int32_t apiEndPictureChange(PictureContent* content);

// The values of a content: a getter (out preset 0; no content 4, no out 5) and a setter
// (no content 4, 13 while the content is locked or its file is read again, 5 for a value
// refused; an equal value is not stored again, except the option and the data format). The picture colour and
// shade getters want picture data (4 without); the colour setters work on two-colour and
// grey pictures alone (4 for other kinds): the picture colour refuses ids with bit
// 0x8000, the shade 0 or less, the background colour ids below 0 other than -3 (none).
// The opacity refuses values below 0, the mask index values above the file's masks.
int32_t apiContentPictureKind(PictureContent* content, uint8_t* out);
int32_t apiSetContentPictureKind(PictureContent* content, uint8_t value);
int32_t apiContentPictureColourId(PictureContent* content, int16_t* out);
int32_t apiSetContentPictureColourId(PictureContent* content, int16_t value);
int32_t apiContentPictureShade(PictureContent* content, Fixed* out);
int32_t apiSetContentPictureShade(PictureContent* content, Fixed value);
int32_t apiContentBackgroundColourId(PictureContent* content, int16_t* out);
int32_t apiSetContentBackgroundColourId(PictureContent* content, int16_t value);
int32_t apiContentBackgroundShade(PictureContent* content, Fixed* out);
int32_t apiSetContentBackgroundShade(PictureContent* content, Fixed value);
int32_t apiContentPictureOpacity(PictureContent* content, Fixed* out);
int32_t apiSetContentPictureOpacity(PictureContent* content, Fixed value);
int32_t apiContentBackgroundOpacity(PictureContent* content, Fixed* out);
int32_t apiSetContentBackgroundOpacity(PictureContent* content, Fixed value);
int32_t apiContentPictureOption(PictureContent* content, uint8_t* out);
int32_t apiSetContentPictureOption(PictureContent* content, uint8_t value);
int32_t apiContentDataFormat(PictureContent* content, uint8_t* out);
int32_t apiSetContentDataFormat(PictureContent* content, uint8_t value);
int32_t apiContentMaskIndex(PictureContent* content, int32_t* out);
int32_t apiSetContentMaskIndex(PictureContent* content, int32_t value);
int32_t apiContentAngle(PictureContent* content, Fixed* out);
int32_t apiSetContentAngle(PictureContent* content, Fixed value);
int32_t apiContentSkew(PictureContent* content, Fixed* out);
int32_t apiSetContentSkew(PictureContent* content, Fixed value);
int32_t apiContentOffsetAcross(PictureContent* content, Fixed* out);
int32_t apiSetContentOffsetAcross(PictureContent* content, Fixed value);
int32_t apiContentOffsetDown(PictureContent* content, Fixed* out);
int32_t apiSetContentOffsetDown(PictureContent* content, Fixed value);
int32_t apiContentScaleAcross(PictureContent* content, Fixed* out);
int32_t apiSetContentScaleAcross(PictureContent* content, Fixed value);
int32_t apiContentScaleDown(PictureContent* content, Fixed* out);
int32_t apiSetContentScaleDown(PictureContent* content, Fixed value);
int32_t apiContentFactorAcross(PictureContent* content, Fixed* out);
int32_t apiSetContentFactorAcross(PictureContent* content, Fixed value);
int32_t apiContentFactorDown(PictureContent* content, Fixed* out);
int32_t apiSetContentFactorDown(PictureContent* content, Fixed value);
// The file type and the bounds of the content's file record (an undo step of the record
// when they change); 4 for a content without a file. The bounds are set while the file
// is read again too.
int32_t apiPictureFileType(PictureContent* content, uint32_t* out);
int32_t apiSetPictureFileType(PictureContent* content, uint32_t value);
int32_t apiPictureBounds(PictureContent* content, FixedRect* out);
int32_t apiSetPictureBounds(PictureContent* content, FixedRect bounds);
// A new pointer block (the module's to free) of 256 bytes a mask of the content's file,
// each its zero-terminated name, and their count; no data 4, no out 5, no count 6.
int32_t apiPictureMaskNames(PictureContent* content, char** out, int32_t* count);
// The colour model byte (the colour kind) and the option of a content with data, and its
// transfer table: for data format 3 the data's last 256 bytes (kinds below 3), 1,024 (kind
// 3) or 768 (other kinds), zeros when the data are shorter; for another format the
// program's 'XFER' resource of that number, detached (null when there is none); null for
// format 0 or without data. No content 4, no model 5, no option 6, no table 7.
int32_t apiPictureTransferTable(PictureContent* content, uint8_t* model, uint8_t* option, Handle* table);
// What a snapshot compares: the eight geometry words, the picture's and background's
// colours, the content tags, the file's tags.
enum : uint32_t { kSnapshotGeometry = 1, kSnapshotColours = 2, kSnapshotContentTags = 4, kSnapshotFileTags = 8 };
// A new handle (the module's): the content's stored parameter record, then a 32-bit length
// and the content tags' bytes, then a 32-bit length and the file tags' bytes (none: file
// records keep no tags). Memory failing answers 1 with the memory error beside it.
int32_t apiPictureSnapshot(PictureContent* content, Handle* out);
// Whether the content still has what the snapshot holds of the flags' parts; false (and
// readable false) for a snapshot whose lengths do not add up to its size.
bool matchesSnapshot(const PictureContent& content, Handle snapshot, uint32_t flags, bool* readable = nullptr);
// No content 4, no snapshot (or one not made by the snapshot entry) 5, no out 7.
int32_t apiPictureMatchesSnapshot(PictureContent* content, Handle snapshot, uint32_t flags, uint8_t* out);
// A new file reference (the module's, let go with FileRefDispose) to the content's file:
// its record's volume and folder with its path; null for a content without a path. No
// content 4, no out 5; 12 (the file layer's error beside it) when no reference can be made.
int32_t apiPictureFileReference(PictureContent* content, FileSpec** out);
