// What the print and EPS dialogs and the EPS pane share about their popup of stored
// output-setting sets: the sets that hook 818 offers for a kind, the popup's rows, the
// change mark of an edited set, applying a set to the job and making a new set from it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class OutputJob;
class OutputSettingsDocument;
class ResourceTables;

// The sets of one kind with the tables that hold them, in the order the tables list them.
using OfferedSets = std::vector<std::pair<OutputSettingsDocument*, ResourceTables*>>;

// Asks hook 818 for the tables that hold sets (document: the job's document id) and
// gathers their sets of the kind (every kind for 0); *current (when given) takes the set
// the hook names.
OfferedSets offeredSets(uint32_t kindCode, int32_t documentId, OutputSettingsDocument** current);
// The owner of the set among the offered ones, null when not offered.
ResourceTables* ownerOfSet(const OfferedSets& sets, const OutputSettingsDocument* set);

// The texts of the popup's first and last rows (string list 519): an unchanged job, a
// changed one, a new set to make in the print dialog and in the EPS dialog.
constexpr int32_t kSetRowNone = 126, kSetRowChanged = 161, kSetRowNewPrint = 17, kSetRowNewEps = 160;
// The mark before the title of a set row whose settings were changed.
extern const char* const kSetChangeMark;
std::string markedSetTitle(const std::string& title);
std::string unmarkedSetTitle(const std::string& title);
// Marks or unmarks the title of a row of the popup of the current dialog.
void markSetRow(int16_t popup, int32_t row, bool marked);

// Fills the popup: row 0 titled firstText, a row per set (its name; data the set's index
// in sets plus 1), then lastText when not empty. Selects the row of the set to select (row
// 0 when it is none of them) and answers the selected row.
int32_t fillSetPopup(int16_t popup, const OfferedSets& sets, const OutputSettingsDocument* select,
                     const std::string& firstText, const std::string& lastText);
// The set of a row of such a popup (null for row 0, the last row, or none).
OutputSettingsDocument* setOfRow(int16_t popup, int32_t row, const OfferedSets& sets);

// The popup's last row chosen: asks the set-name dialog for a new set of the job's kind.
// Cancelled: the previous row is chosen again and the answer is false. Confirmed: the
// previous row loses its mark, the set is made from the job (newSetFromJob) and its row,
// put before the last, is chosen and offered; *made is the set (null when it could not be
// made, and then the previous row stays chosen). *currentRow follows the choice.
bool addSetFromPopup(int16_t popup, OfferedSets& sets, OutputJob& job, bool withFontOptions, int32_t previousRow,
                     int32_t* currentRow, OutputSettingsDocument** made);

// Lays the set's settings (and font options) over the job's, and tells the modules
// (hook 765 with the owner). A set of another kind changes nothing.
void applyOutputSettings(OutputJob& job, OutputSettingsDocument* set, ResourceTables* owner);
// Makes a set of the job's kind and the name in the program's default tables holding the
// job's settings (and its font options when asked); null when the tables refuse it.
OutputSettingsDocument* newSetFromJob(OutputJob& job, const std::string& name, bool withFontOptions,
                                      ResourceTables** owner);
