// Ending the sharing of page items and shared items, the lookups of a story's or a
// picture's shared item, and reading a story's text, for add-on modules, the palette and
// the commands. The add-on entries follow the error-pair convention.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class ItemObject;
class PictureContent;
class SharedContentItem;
class SharedContentManager;

// AppPreferences byte 280: bit 1 (value 2) skips the question before a shared item is
// removed (and before content is overwritten), bit 3 (value 8) the one before a page
// item is unshared.
constexpr int32_t kPrefSharingQuestions = 280;
constexpr int kPrefSkipRemoveQuestionBit = 1;
constexpr int kPrefSkipUnshareQuestionBit = 3;
// The questions: strings of list 507, the alert that asks them.
constexpr int16_t kSharingMessageList = 507;
constexpr int16_t kRemoveQuestionMessage = 98;
constexpr int16_t kUnshareQuestionMessage = 101;
constexpr int32_t kSharingQuestionAlert = 307;
// The alert's answer flags.
constexpr int16_t kQuestionCancelled = 0x2;
constexpr int16_t kQuestionDoNotAskAgain = 0x1;

class String;
struct SharedItemDescription;
// Hooks around making a shared item from a description: 751 (a non-zero answer stops it),
// 752 as it begins, 753 once it is made, each with {+8 .. +31 the description, +32 the
// manager (+36 interactive, +37 answer for 751)}; then for text kinds 639/640/641 and for
// a text box share 638/642/643 with {+8 the description's object (+12 interactive, +13
// answer for 639 and 638)}.
constexpr int16_t kHookMayShare = 751, kHookShareBegins = 752, kHookShareDone = 753;
constexpr int16_t kHookMayShareText = 639, kHookShareTextBegins = 640, kHookShareTextDone = 641;
constexpr int16_t kHookMayShareTextBox = 638, kHookShareTextBoxBegins = 642, kHookShareTextBoxDone = 643;

// Makes a shared item of the description, names it (the name, or its kind's unique name)
// and stores it: 0 (also when a module stopped it, with no item), 4 no manager or
// project, or a box description without an accepted page item, 13 a locked project, 12
// when no item of the description can be made here.
int32_t shareItem(SharedContentManager* manager, const SharedItemDescription& description, const String* name,
                  bool interactive, SharedContentItem** out);
// The page item of a share is told of its change (event 2): a text box through its whole
// chain, so that every box of it redraws.
void notifySharedPageItemChanged(ItemObject* page);
int32_t apiShareDescribed(SharedContentManager* manager, const SharedItemDescription* description,
                          SharedContentItem** out);                                           // 3307
int32_t apiShareText(int32_t projectId, Handle story, SharedContentItem** out);               // 3004

int32_t apiSharedTextTest(SharedContentManager* manager, Handle story, uint8_t* out, SharedContentItem** found);  // 3520
int32_t apiSharedPictureTest(SharedContentManager* manager, PictureContent* content, uint8_t* out,
                             SharedContentItem** found);                                      // 3521
int32_t apiShareItemInto(ItemObject* pageItem, SharedContentItem* item);                      // 2989
int32_t apiUnshareItem(ItemObject* pageItem, uint8_t confirm);
int32_t apiUnshareItemSilently(ItemObject* pageItem);                                         // 2993
int32_t apiUnshareEverywhere(SharedContentManager* manager, SharedContentItem* item);         // 3215
int32_t apiRemoveSharedItem(SharedContentManager* manager, SharedContentItem* item);          // 3698
int32_t apiRemoveSharedText(int32_t projectId, Handle story);                                 // 3005
int32_t apiGetStoryBytes(Handle story, int32_t position, int32_t count, uint8_t* out);
uint8_t storyByteAt(Handle story, int32_t position);                                          // 611
// Inserting into a story through insertStoryText (its codes): one character, or count
// characters with a character block (null: the story's typing attributes).
struct CharacterAttributeBlock;
int32_t apiInsertStoryChar(Handle story, int32_t position, uint16_t character);
int32_t apiInsertStoryBytes(Handle story, int32_t position, int32_t count, const uint16_t* bytes,
                            const CharacterAttributeBlock* format);
// The same into the story of the current item, a text box of the current layout: 4 when
// there is none, it has no story or the position lies outside 0 to the text's length; 5
// a negative count; 6 no characters.
int32_t apiInsertCurrentStoryBytes(int32_t position, int32_t count, const uint16_t* bytes);
int32_t apiInsertCurrentStoryChar(int32_t position, uint16_t character);
// Asks the question of list 507 (^0 the item's name), unless cancelled: true; a chosen
// "do not ask again" sets the bit of AppPreferences byte 280.
bool askSharingQuestion(int16_t message, const SharedContentItem& item, int skipBit);
// Before the link tool links a text box that a shared text box shows with its content
// shared: alert 513 asks with message 112 of list 507 (^0 the shared item's name). The
// answer kLinkUnshareCancel keeps everything and answers false; any other, the box stops
// using the shared item (keeping what it shows as its own) and the answer is true, as for
// a box no shared text box shows with its content.
constexpr int32_t kLinkUnshareAlert = 513;
constexpr int16_t kLinkUnshareMessage = 112;
constexpr int16_t kLinkUnshareCancel = 2;
bool unshareBoxBeforeLink(ItemObject* box);
// Asks before the item is removed (unless the user chose not to be asked), then removes
// it; true when the user agreed and it was allowed.
bool removeSharedItemAfterConfirm(SharedContentManager* manager, SharedContentItem* item);
// The question before a shared item changes (slot 4251): out 1 to go on.
int32_t askBeforeSharedItemChange(SharedContentItem* item, uint8_t* out);
