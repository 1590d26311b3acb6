// Space and align: lines up the edges or centres of the current item, or of the members
// of the current selection group, against the items themselves, the item's page or its
// spread, or spreads the members out evenly or by a given space. The program-wide
// SpaceAlignSettings keep what the spacing pane sets and what the commands last ran. Each
// run is one undo step (kind 8). Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;

// Types: 0 to 5 align (bottoms, vertical centres, tops, lefts, horizontal centres,
// rights); 6 to 13 distribute (bottoms, vertical centres, tops, vertical gaps, lefts,
// horizontal centres, rights, horizontal gaps).
enum SpaceAlignType : int32_t {
    kAlignBottoms, kAlignVerticalCentres, kAlignTops, kAlignLefts, kAlignHorizontalCentres, kAlignRights,
    kSpaceBottoms, kSpaceVerticalCentres, kSpaceTops, kSpaceVerticalGaps,
    kSpaceLefts, kSpaceHorizontalCentres, kSpaceRights, kSpaceHorizontalGaps,
    kSpaceAlignTypeCount
};
constexpr bool isHorizontalSpaceAlign(int32_t type) {
    return (type >= kAlignLefts && type <= kAlignRights) || (type >= kSpaceLefts && type <= kSpaceHorizontalGaps);
}
constexpr bool isDistributeType(int32_t type) { return type >= kSpaceBottoms && type < kSpaceAlignTypeCount; }

// What the measures are relative to.
enum : int32_t { kRelativeToItems = 0, kRelativeToPage = 1, kRelativeToSpread = 2 };
// Number formats of the space and the offset.
constexpr int16_t kMeasureFormat = 115, kPercentFormat = 101;
// The space value that spreads the members evenly.
constexpr Fixed kSpaceEvenly = -1;

class SpaceAlignSettings {
public:
    virtual ~SpaceAlignSettings() = default;
    Fixed offsetValue = 0;
    Fixed spaceValue = kSpaceEvenly;
    int32_t relativeTo = kRelativeToItems;
    int16_t spaceFormat = kMeasureFormat;
    int16_t offsetFormat = kMeasureFormat;
    int32_t lastType = -1;
    int32_t lastRelativeTo = kRelativeToItems;
    Fixed appliedSpace = kSpaceEvenly;
    int16_t appliedSpaceFormat = kMeasureFormat;
    Fixed appliedOffset = 0;
    int16_t appliedOffsetFormat = kMeasureFormat;
};

// The program-wide settings, made on first use and deleted at exit.
SpaceAlignSettings* spaceAlignSettings();
void destroySpaceAlignSettings();

// Command ids: align relative to items (14982 to 14987) or to the page (14993 to 14998),
// and the repeat of the last run.
constexpr int32_t kRepeatSpaceAlignCommand = 14922;
constexpr int32_t kFirstSpaceAlignCommand = 14982, kLastSpaceAlignCommand = 14998;
// The type of a command (-1 for none), kept as the last type; answers the relative mode.
int32_t spaceAlignTypeOfCommand(SpaceAlignSettings& settings, int32_t command, int32_t* type);
// Runs a command on the current item; false without a current document, a registered
// current item or a type.
bool runSpaceAlignCommand(SpaceAlignSettings& settings, int32_t command);
// The command with the program-wide settings.
bool runSpaceAlignCommandOfSettings(int32_t command);

// Types 0 to 5 on the current item (a selection group: its members); the distribute types
// on a selection group only.
void alignCurrentItem(SpaceAlignSettings& settings, int32_t type);
void distributeCurrentItem(SpaceAlignSettings& settings, int32_t type);

// The rectangle the measures are taken against for the item, in spread coordinates:
// relative to items the bounds of its spread; else its page (its spread relative to the
// spread), the whole spread area for an item on no page, grown by the pasteboard with
// withPasteboard.
void spaceAlignReferenceRect(const SpaceAlignSettings& settings, const ItemObject* item, FixedRect* out,
                             bool withPasteboard);
// Widens the reference rectangle by the offset (a percentage of its extent with format
// 101); a measured offset is held to what the rectangle and its pasteboard allow, and the
// held value is written back.
void applyReferenceOffset(const SpaceAlignSettings& settings, const ItemObject* item, bool horizontal, Fixed* offset,
                          int16_t format, FixedRect* rect);
// The rectangle of an item as space and align measures it: its outline on the page.
FixedRect spaceAlignRectOf(const ItemObject* item);
// The number of pages of the item's spread; 0 for none.
int16_t spreadPageCount(const ItemObject* item);
