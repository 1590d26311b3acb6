/*
 * Lays out the preference panes from a table of rows per pane id and keeps the labels it adds in
 * step with their fields. A pane has to define its items first. layOutPreferencePane then walks
 * the pane's rows, turns their shapes into rectangles and places the items through Placer, which
 * fills in missing texts from the pane's string list. followFieldStates runs after set-up or a hit
 * and reads the same rows to find the labels the layout made. The table is built once and then
 * only read.
 */
#include "modules/ui/preference_pane_layout.h"

#include <algorithm>
#include <map>
#include <string>

#include "modules/ui/document_preference_panes.h"
#include "modules/ui/preference_dialogs.h"
#include "modules/ui/preference_panes.h"
#include "toolbox/resources.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

using S = PaneRow::Shape;

// The string lists of the panes' texts (data/resources/preference_panes.rsrc.txt).
struct PaneLayout {
    // layoutOf takes the first entry with this id, so a second entry for the same pane would have
    // no effect.
    int16_t paneId;
    int16_t textList;
    // Top to bottom: a row's height decides where the rows after it start, so moving or adding one
    // shifts what follows.
    std::vector<PaneRow> rows;
};

// Built on the first call and kept for the rest of the run. The lookups below hand out pointers
// and references into it, so it must stay unchanged once built.
const std::vector<PaneLayout>& layouts() {
    static const std::vector<PaneLayout> kLayouts = {
        {kDisplayPaneId, 2950,
         {{S::pair, 4, 7}, {S::pair, 5, 8}, {S::pair, 6, 9}, {S::whole, kDisplayBit9Check},
          {S::widePair, 0, kDisplayListPopup}, {S::widePair, 0, kDisplayBit10Popup}, {S::pair, 0, kDisplayResolution},
          {S::pair, 0, kDisplayValue48}, {S::whole, kDisplayResetWarnings},
          {S::tall, kDisplaySubPaneArea, 0, 0, 0, 4}}},
        {kInputPaneId, 2951,
         {{S::pair, 0, kInputValue158}, {S::whole, kInputBit5Word28}, {S::whole, kInputBit0Word26},
          {S::widePair, 0, kInputPopup45}, {S::whole, kInputBit4Word28},
          {S::twoPairs, 0, kInputOpenQuote, 0, kInputCloseQuote}, {S::whole, kInputBit5Byte216},
          {S::whole, kInputBit8Word30}, {S::pair, 0, kInputDelaySeconds}, {S::whole, kInputFallbackFonts},
          {S::whole, kInputBit12Word174}}},
        {kSavePaneId, 2952,
         {{S::whole, kSaveAutoSave}, {S::unitPair, kSaveIntervalFirst, kSaveInterval, kSaveIntervalLast},
          {S::whole, kSaveBackups}, {S::unitPair, kSaveBackupFirst, kSaveBackupCount, 13},
          {S::indented, kSaveBesideDocument}, {S::indented, kSaveInFolder}, {S::indented, kSaveChooseFolder},
          {S::tallLabel, kSaveFolderPath, 0, 0, 0, 1}, {S::whole, kSaveBit11Word26}, {S::whole, kSaveDocumentField}}},
        {kFontSubstitutionPaneId, 2953,
         {{S::whole, kFontDefaultOn}, {S::pair, kFontNameLabel, kFontName}, {S::whole, kFontSubstituteOn},
          {S::indented, kFontSubstituteLabel}, {S::indented, kFontRadioFirst}, {S::indented, kFontRadioSecond}}},
        {kUndoPaneId, 2954, {{S::widePair, 0, kUndoListPopup}, {S::pair, 0, kUndoSteps}}},
        {kOptionFlagsPaneId, 2955,
         {{S::whole, kOptionLabel}, {S::indented, kOptionRadioSet}, {S::indented, kOptionRadioClear},
          {S::indented, kOptionFirst}, {S::indented, kOptionSecond}}},
        {kProjectDefaultsPaneId, 2956,
         {{S::widePair, 0, kProjectPopup}, {S::whole, kProjectFirstFlag}, {S::whole, kProjectSecondFlag}}},
        {kDocumentGeneralPaneId, 2957,
         {{S::pair, kGeneralBit11Word2, kGeneralValue72}, {S::whole, kGeneralBit1Word2},
          {S::halves, kGeneralRadio9, kGeneralRadio10}, {S::pair, 0, kGeneralValue60},
          {S::whole, kGeneralRadio15}, {S::whole, kGeneralRadio16}, {S::halves, kGeneralRadio18, kGeneralRadio19},
          {S::widePair, 0, kGeneralPopup54}, {S::whole, kGeneralBit14Word4},
          {S::tall, kGeneralSubPaneFirst, kGeneralSubPaneSecond, 0, 0, 4}}},
        {kMeasurementsPaneId, 2958,
         {{S::widePair, 0, kMeasureHorizontal}, {S::widePair, 0, kMeasureVertical}, {S::pair, 0, kMeasurePointsPerInch},
          {S::pair, 0, kMeasureSecond}, {S::whole, kMeasureRadioLabel},
          {S::halves, kMeasureRadio12, kMeasureRadio13}}},
        {kLanguagesPaneId, 2959,
         {{S::pair, 0, kLanguageValue68}, {S::whole, kLanguageBit1Byte6},
          {S::halves, kLanguageRadio7, kLanguageRadio8}, {S::pair, 0, kLanguageValue80},
          {S::pair, 0, kLanguageValue84}, {S::tallLabel, kLanguageList, 0, 0, 0, 6},
          {S::widePair, 0, kLanguageMethodPopup}}},
        {kTypographyPaneId, 2960,
         {{S::twoPairs, 4, 14, 7, 17}, {S::twoPairs, 5, 15, 8, 18}, {S::twoPairs, 6, 16, 9, 19},
          {S::twoPairs, 10, 20, 11, 21}, {S::twoPairs, 12, 22, 13, 23}, {S::pair, 0, kTypeValue96},
          {S::whole, kTypeBits14Word0}, {S::pair, kTypeBit9Word0, kTypeValue148}, {S::pair, 0, kTypeValue192},
          {S::whole, kTypeBit11Word0}, {S::whole, kTypeBit13Word0}}},
        {kToolsPaneId, 2961,
         {{S::tallLabel, kToolsList, kToolsLabel, 0, 0, 10}, {S::buttons, kToolsApply, kToolsSeven},
          {S::buttons, kToolsFirstKind, kToolsSecondKind}, {S::whole, kToolsResetButton}}},
        {kTrappingPaneId, 2962,
         {{S::widePair, 0, kTrapPopup}, {S::pair, 0, kTrapValue236}, {S::pair, 0, kTrapValue240},
          {S::pair, 0, kTrapValue232}, {S::pair, 0, kTrapValue228}, {S::whole, kTrapBit2}, {S::whole, kTrapBit1}}},
        {kZoomLimitsPaneId, 2963,
         {{S::pair, 0, kZoomFirst}, {S::pair, 0, kZoomSecond}, {S::pair, 0, kZoomThird},
          {S::tall, kZoomNote, 0, 0, 0, 3}}},
    };
    return kLayouts;
}

// Null for an id that is not in the table, such as the pane of an add-on module; the callers turn
// that into 0, an empty row list or no layout at all.
const PaneLayout* layoutOf(int16_t paneId) {
    for (const PaneLayout& l : layouts())
        if (l.paneId == paneId) return &l;
    return nullptr;
}

// The frame's inner edges (the band at its top holds the choice of panes), the height of a row and of a text line, the gap between items
// side by side, where the fields of label-and-field rows start, and how far an item set in
// lies to the right.
constexpr int16_t kLeft = 16, kRight = 296, kTop = kPaneChoiceBand, kRowHeight = 26, kItemHeight = 22, kLineHeight = 16;
constexpr int16_t kGap = 8, kFieldColumn = 196, kWideFieldColumn = 148, kIndent = 36;
// A label-and-field half of a row of two: the label, then the field at its right end.
constexpr int16_t kHalfWidth = (kRight - kLeft - kGap) / 2, kHalfFieldWidth = 44;

// The buffer starts as zeros, so a load that writes nothing gives an empty string.
std::string lineOf(int16_t list, int16_t index) {
    char text[256] = {};
    LoadIndexedCString(text, list, index);
    return text;
}

// Kinds whose text is a caption. Text fields, numeric fields and popups are left out because their
// text is a value that the pane's set-up fills in.
bool takesText(DlgItemKind kind) {
    return kind == DlgItemKind::label || kind == DlgItemKind::checkBox || kind == DlgItemKind::button;
}

// The label of field `field` in a row (0 in the row: the layout's own).
int16_t labelItem(int16_t named, int16_t field) { return named ? named : static_cast<int16_t>(field + kPaneLabelOffset); }

// Places items for one pane; `list` is that pane's string list, where a text is found by item
// number.
struct Placer {
    int16_t list;
    void place(int16_t item, IntRect r) const {
        // Rows use 0 for an unused place, for example b of a tall row with a single item, so 0 is
        // skipped here and callers need no test.
        if (!item) return;
        DlgSetItemRect(item, r);
        DialogRecord* dialog = DlgGetCurrentRecord();
        const DialogItem* it = dialog ? dialog->item(item) : nullptr;
        // A text the pane gave the item while defining it stays; only an empty one is filled from
        // the list.
        if (it && takesText(it->kind) && it->text.empty()) DlgSetItemText(item, lineOf(list, item));
    }
    // A label for `field`, one of the layout's own unless the row names one.
    void label(int16_t named, int16_t field, IntRect r) const {
        if (!named) {
            DlgDefineItem(labelItem(0, field), DlgItemKind::label);
            DlgSetItemText(labelItem(0, field), lineOf(list, field));
        }
        place(labelItem(named, field), r);
    }
};

IntRect rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return IntRect{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                   static_cast<int16_t>(bottom)};
}

}  // namespace

int16_t preferencePaneTextList(int16_t paneId) {
    const PaneLayout* l = layoutOf(paneId);
    return l ? l->textList : 0;
}

const std::vector<PaneRow>& preferencePaneRows(int16_t paneId) {
    // Lives as long as the program, so the reference returned for an unknown pane stays valid.
    static const std::vector<PaneRow> kNone;
    const PaneLayout* l = layoutOf(paneId);
    return l ? l->rows : kNone;
}

// Follows the same rules as the layout. On the typography pane the row {twoPairs, 4, 14, 7, 17}
// gives label 4 for field 14 and label 7 for field 17; a row with 0 as its label gives field +
// 100.
int16_t preferencePaneFieldLabel(int16_t paneId, int16_t field) {
    for (const PaneRow& row : preferencePaneRows(paneId)) {
        if ((row.shape == S::pair || row.shape == S::widePair || row.shape == S::twoPairs) && row.b == field)
            return labelItem(row.a, field);
        if (row.shape == S::twoPairs && row.d == field) return labelItem(row.c, field);
        if (row.shape == S::unitPair && row.b == field) return row.a;
        if (row.shape == S::tallLabel && row.a == field) return labelItem(row.b, field);
    }
    return 0;
}

// y is the top of the row being placed. The first row starts at 38, below the choice band, and a
// one-line row moves y on by 26, leaving 4 between items that are 22 high.
void layOutPreferencePane(int16_t paneId) {
    const PaneLayout* l = layoutOf(paneId);
    if (!l) return;
    const Placer p{l->textList};
    int32_t y = kTop;
    for (const PaneRow& row : l->rows) {
        const int32_t bottom = y + kItemHeight;
        switch (row.shape) {
        case S::whole: p.place(row.a, rect(kLeft, y, kRight, bottom)); break;
        case S::indented: p.place(row.a, rect(kIndent, y, kRight, bottom)); break;
        case S::pair:
        case S::widePair: {
            // A pair has its label from 16 to 188 and its field from 196 to 296; a wide pair has
            // them from 16 to 140 and from 148 to 296.
            const int32_t column = row.shape == S::pair ? kFieldColumn : kWideFieldColumn;
            p.label(row.a, row.b, rect(kLeft, y, column - kGap, bottom));
            p.place(row.b, rect(column, y, kRight, bottom));
            break;
        }
        case S::halves:
            p.place(row.a, rect(kLeft, y, kLeft + kHalfWidth, bottom));
            p.place(row.b, rect(kRight - kHalfWidth, y, kRight, bottom));
            break;
        case S::twoPairs:
            // The two halves start at 16 and 160. In the left one the label runs from 16 to 104
            // and the field from 108 to 152; the right one repeats this 144 further on.
            for (const int32_t left : {int32_t{kLeft}, int32_t{kRight - kHalfWidth}}) {
                const bool first = left == kLeft;
                const int32_t field = left + kHalfWidth - kHalfFieldWidth;
                p.label(first ? row.a : row.c, first ? row.b : row.d, rect(left, y, field - 4, bottom));
                p.place(first ? row.b : row.d, rect(field, y, left + kHalfWidth, bottom));
            }
            break;
        case S::unitPair: {
            // With these widths the label spans 36 to 96, the field 100 to 172 and the closing
            // label 180 to 296.
            constexpr int32_t kLabelWidth = 60, kFieldWidth = 72;
            p.place(row.a, rect(kIndent, y, kIndent + kLabelWidth, bottom));
            p.place(row.b, rect(kIndent + kLabelWidth + 4, y, kIndent + kLabelWidth + 4 + kFieldWidth, bottom));
            p.place(row.c, rect(kIndent + kLabelWidth + kFieldWidth + 12, y, kRight, bottom));
            break;
        }
        case S::buttons: {
            const int16_t items[] = {row.a, row.b, row.c, row.d};
            const int32_t count = static_cast<int32_t>(std::count_if(std::begin(items), std::end(items),
                                                                     [](int16_t i) { return i != 0; }));
            // The width is shared by the buttons in use: two get 136 each, three get 88. The lower
            // bound of 1 keeps a row without buttons from dividing by zero.
            const int32_t width = (kRight - kLeft - (count - 1) * kGap) / std::max(count, int32_t{1});
            int32_t left = kLeft;
            for (const int16_t item : items) {
                if (!item) continue;
                p.place(item, rect(left, y, left + width, bottom));
                left += width + kGap;
            }
            break;
        }
        case S::tallLabel:
            p.label(row.b, row.a, rect(kLeft, y, kRight, y + kLineHeight));
            y += kLineHeight + 2;
            p.place(row.a, rect(kLeft, y, kRight, y + row.lines * kLineHeight + 4));
            // Takes off the row height that the end of the loop adds, so the next row starts 8
            // below the item. With y at 38 and one line, the label is at 38 to 54, the item at 56
            // to 76 and the next row at 84.
            y += row.lines * kLineHeight + 4 - kRowHeight + kGap;
            break;
        case S::tall: {
            // One item across, or two side by side.
            const int32_t bottom = y + row.lines * kLineHeight + 4;
            // A second item narrows the first to the left half; without one the first takes the
            // full width and the next call does nothing.
            p.place(row.a, rect(kLeft, y, row.b ? kLeft + kHalfWidth : kRight, bottom));
            p.place(row.b, rect(kRight - kHalfWidth, y, kRight, bottom));
            // Same correction as for tallLabel: four lines from y 38 end at 106 and the next row
            // starts at 114.
            y = bottom - kRowHeight + kGap;
            break;
        }
        }
        y += kRowHeight;
    }
}

// Has to run after the states of the fields have changed, since it copies them as they are now.
// Labels that a row names are not touched; the pane sets those itself.
void followFieldStates(int16_t paneId) {
    DialogRecord* dialog = DlgGetCurrentRecord();
    if (!dialog) return;
    for (const PaneRow& row : preferencePaneRows(paneId)) {
        // The fields of the row whose labels are the layout's own.
        std::vector<int16_t> fields;
        if ((row.shape == S::pair || row.shape == S::widePair || row.shape == S::twoPairs) && !row.a)
            fields.push_back(row.b);
        if (row.shape == S::twoPairs && !row.c) fields.push_back(row.d);
        if (row.shape == S::tallLabel && !row.b) fields.push_back(row.a);
        for (const int16_t field : fields) {
            const DialogItem* it = dialog->item(field);
            // Nothing to follow when the field is not defined or the pane has not been laid out,
            // as the label then does not exist.
            if (!it || !dialog->item(labelItem(0, field))) continue;
            DlgSetItemState(labelItem(0, field), (it->state & kItemDisabled) ? kItemDisabled : kItemEnabled);
            DlgShowItem(labelItem(0, field), !(it->state & kItemHidden));
        }
    }
}
