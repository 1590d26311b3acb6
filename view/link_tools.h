// The link and unlink tools of the layout view: a press of the link tool on a text box
// makes it the source, a press on another box links that box behind the source (one undo
// step, the chain recomposed and redrawn) and the source moves on to it; a press of the
// unlink tool cuts the current box's chain. While a source is set a dashed outline
// marches around it, stepped by the content control's timer. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/drawing_port.h"
#include "toolbox/record_layout.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LayoutContentControl;
class LayoutView;

// Bit of DocumentRecord::interactionFlags: the link tool has a source.
constexpr uint8_t kInteractionLinking = 0x02;

// Hook 301: a link is about to be made; a module vetoes it with a non-zero answer.
constexpr int16_t kHookLinkVeto = 301;
#define LINK_VETO_HOOK_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(target, 8, uint32_t, swap)         \
    FIELD(source, 12, uint32_t, swap)        \
    FIELD(answer, 16, int32_t, swap)
GALLEY_RECORD(LinkVetoHookBlock, 20, LINK_VETO_HOOK_BLOCK_FIELDS)

// The messages of a refused link target.
constexpr int32_t kLinkAnchoredMessage = 46;
constexpr int32_t kLinkRefusedMessage = 316;
// Shared text: an automatic text box of a master page (39), two shared texts (47).
constexpr int32_t kLinkAutomaticBoxMessage = 39;
constexpr int32_t kLinkSharedTextMessage = 47;

// The marching outline's phase (1 to 8) and the tick of its last step.
extern int16_t outlinePhase;
extern uint32_t outlineStepTime;

// Whether the document's link tool has a source, and the source box (null for a page
// source or a box that has gone).
bool linkingActive(const DocumentRecord& document);
ItemObject* linkSourceOf(const DocumentRecord& document);
// Whether the source is a master page (DocumentRecord::linkSourcePage) rather than a box.
bool linkSourceIsPage(const DocumentRecord& document);
// Ends linking: the source's outline stops and the document forgets it.
void endLinking(LayoutView* view, DocumentRecord& document);

// Steps (animate: at most every 2 ticks, by 2 phases) or restarts (step only: phase 1)
// the outline around the item, or stops it (neither flag): the item is redrawn without
// it. The outline is drawn with the view's items while linking is active.
void animateItemOutline(LayoutView* view, int16_t step, int16_t animate, ItemObject* item);

// Slot 3001: the outline of a module's item stepped, started or stopped as above; 4 for
// an unknown view, 5 for no item or one not registered.
int32_t apiAnimateItemOutline(uint32_t viewHandle, ItemObject* item, int16_t step, int16_t animate);
// The outline's pen pattern in a phase: diagonal black and white stripes, moved along by
// the phase.
Pattern linkOutlinePattern(int16_t phase);
// The rectangle the outline frames around an item, in the view's pixels (the content
// control's top left at 0, 0); false for an item without bounds.
bool linkOutlineRect(const LayoutView& view, const ItemObject* item, IntRect* out);
// The rectangle of a master page of the spread the view shows, in the view's pixels;
// false for another page.
bool linkSourcePageRect(const LayoutView& view, int16_t page, IntRect* out);
// Frames the link source's outline in the current port (view pixels) in the current
// phase, after a drawing pass of the view; nothing while the document links no box.
void drawLinkOutline(LayoutView& view);

// 0 when the target may follow the source, else the message that refuses it (46: an
// anchored target, or exactly one of the two anchored).
int32_t linkTargetError(ItemObject* target, ItemObject* source);
// 0 when shared text lets the target follow the source, else the message that refuses it:
// in master mode 39 when an automatic text box takes part while either text is shared,
// 47 when both texts are shared (the source's counted along its chain to the first box).
int32_t sharedTextLinkError(const DocumentRecord& document, bool masterMode, ItemObject* target, ItemObject* source);

// The press of the link tool on the box under the mouse (or none) at the client point:
// true when a link was made or the source moved. On a master spread a press on a page
// off the boxes makes that page the source (a second press on it ends linking), and a
// box then pressed becomes the page's automatic text box (no undo step: 39 refuses a box
// with text of its own).
bool linkToolClick(LayoutContentControl& control, ItemObject* box, SysPoint client);
// The cursor a press of a link tool shows for the view's current item: the tool's own for
// an item that is not anchored, the arrow for an anchored one (it follows its text), and
// `none` without a current item.
int32_t linkToolCursor(const ItemObject* current, int32_t tool, int32_t none);
// The press of the unlink tool at the client point on the view's current box (on a master
// spread without a current box: the page's automatic text box stops being one; with
// Shift an unlinked automatic current box does): with Shift
// the box leaves its chain and its neighbours close up; else the link at the nearer of its
// in-port (top left) and out-port (bottom right) is cut when the button comes up within
// the port's square.
// True when a chain was cut.
bool unlinkToolClick(LayoutContentControl& control, SysPoint client, uint16_t modifiers);
