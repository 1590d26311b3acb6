// The shared content block of a project's document file: the current form (every item
// with its record and use count, then the box-to-content links) and the text-only form
// of older files (the ShSt items alone). Written and read through a typed stream in its
// byte order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class SharedContentManager;
class SharedDocumentSource;
class SharedTextItem;
class TypedStream;

// The block's own order word: always written as 'II' and never tested.
constexpr uint16_t kSharedBlockOrderWord = 0x4949;
// The error codes of a block that cannot be read (FileErrorB).
constexpr int32_t kSharedUnknownCode = 101;   // a type code that no kind reads
constexpr int32_t kSharedBadLink = 102;       // a link pair naming an item not read, or no box
constexpr int32_t kSharedDuplicateId = 103;   // an id read twice
constexpr int32_t kSharedBadCount = 104;      // a use count below 1, or a count beyond the block
constexpr int32_t kSharedNamesNothing = 105;  // a story, picture or member item that the document lacks, or a name too long
constexpr int32_t kSharedBadId = 106;         // an id below 0 or beyond the largest id
constexpr int32_t kSharedUnknownCodeLine = 1232;

// Box items are written only when their member item lies in the document of the id (the
// layout that reads the block back; -1: any).
void writeSharedItems(const SharedContentManager& manager, TypedStream& stream, int32_t memberDocumentId = -1);
// Reads the current form into the manager. On failure the items read so far stay, each
// whole; the links are made only once every item is in.
void readSharedItems(SharedContentManager& manager, TypedStream& stream, SharedDocumentSource& source);
// What the text-only form carries, as the writer of older files builds it: the manager's
// ShSt items, each with its flag (1), by id so that the same items give the same block.
struct SharedTextList {
    const SharedContentManager* manager = nullptr;
    std::vector<std::pair<const SharedTextItem*, uint8_t>> items;
};
// Fills the list with the ShSt items of its manager (none without one).
void collectSharedTexts(SharedTextList& list);
// The text-only form of the list's items. A name longer than the form's 255 bytes fails
// the write (FileError -50) rather than come back as another name.
void writeSharedContent(const SharedTextList& list, TypedStream& stream);
// The same for the manager's texts, collected first.
void writeSharedContent(const SharedContentManager& manager, TypedStream& stream);
void readTextList(SharedContentManager& manager, TypedStream& stream, SharedDocumentSource& source);
