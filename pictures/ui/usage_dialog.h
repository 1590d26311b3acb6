// The usage dialog: one tab control (a pane area) holding the fonts pane and the pictures
// pane of the current document, and panes that add-on modules add (hook 161); the fonts
// pane lists the fonts and styles its text uses, finds the next use of one and replaces
// one everywhere through the replace-font dialog. The usage command (hook 413) opens it.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DialogPane;
class DocumentRecord;

// Dialogs: the usage dialog (269, or 270 in module title mode), its fonts pane (272) and
// the replace-font dialog (275).
constexpr int16_t kUsageDialog = 269, kUsageDialogModuleTitle = 270;
constexpr int16_t kFontsUsageDialog = 272, kReplaceFontDialog = 275;
// Pane ids, and the hooks of the same numbers: 413 the usage command, 414 and 415 add the
// fonts and pictures panes to the dialog's tab control, 416 runs the replace-font dialog
// for the open fonts pane.
constexpr int16_t kUsageHostPaneId = 413, kFontsUsagePaneId = 414, kPicturesUsagePaneId = 415,
                  kReplaceFontPaneId = 416;
constexpr int16_t kHookUsageCommand = 413, kHookFontsUsagePane = 414, kHookPicturesUsagePane = 415,
                  kHookReplaceFont = 416;
// Modules add panes of their own; a font is about to be replaced, and was (to all modules).
constexpr int16_t kHookUsagePanes = 161, kHookFontReplaceBefore = 517, kHookFontReplaceAfter = 518;

// Items of the dialog: the ending button, the panes' commands (the first pane command,
// Show or Find, the module action), the tab control and the information check box.
enum : int16_t {
    kUsageDoneItem = 1, kUsageShowItem = 3, kUsageModuleItem = 4, kUsageTabsItem = 5, kUsageInfoItem = 6,
    kUsageActionItem = 9,
};
// Commands sent to the shown pane.
enum : uint32_t {
    kUsageCommandAction = 0x30000000, kUsageCommandShow = 0x30000001, kUsageCommandInfo = 0x30000002,
    kUsageCommandModule = 0x30000004,
};
// Opening flags: modules build the panes (hook 161 with the flags), the pictures pane is
// not added alone in the pictures modes, module title mode.
constexpr uint32_t kUsageModulesBuild = 0x80, kUsageAllPanes = 0x4000000, kUsageModuleTitle = 0x20000000;

// Items of the fonts pane and of the replace-font dialog.
enum : int16_t { kFontsListItem = 1, kFontsInfoItem = 7 };
enum : int16_t {
    kReplaceFontMenuItem = 4, kReplaceFontNameItem = 6, kReplacePlainItem = 8, kReplaceBoldItem = 9,
    kReplaceItalicItem = 10,
};

// Texts: the style suffixes of the rows (plain, bold, italic, bold italic), the buttons of
// the panes, the information of several rows, and the information labels of a font.
enum : int32_t {
    kFontSuffixPlainText = 102, kUsageUpdateText = 110, kFontsReplaceText = 115, kFontsFindFirstText = 116,
    kFontsFindNextText = 117, kUsageShowText = 119, kUsageOneRowText = 122, kUsageSeveralRowsText = 123,
    kFontFileLabel = 127, kFontTechnologyLabel = 128, kFontFamilyLabel = 134, kFontListNameLabel = 395,
    kUsageStatusLabel = 118, kUsagePathLabel = 120,
};
// String list 507: the replace question for one row and for several (^0 the old font,
// ^1 the new one), and a font found in the document's font list or not.
constexpr int16_t kUsageMessageList = 507;
constexpr int16_t kReplaceOneQuestion = 25, kReplaceSeveralQuestion = 26, kFontInDocumentList = 47,
                  kFontNotInDocumentList = 48;

#pragma pack(push, 1)
// The block of hooks 414, 415 and 161: the opening flags, the tab control the panes go
// to, and the document's id.
struct UsagePanesBlock {
    uint8_t reserved[8];
    uint32_t openingFlags;
    int16_t holderItem;
    int16_t fill;
    int32_t documentId;
};
#pragma pack(pop)
static_assert(sizeof(UsagePanesBlock) == 20);
static_assert(offsetof(UsagePanesBlock, holderItem) == 12);
static_assert(offsetof(UsagePanesBlock, documentId) == 16);

// The pane index the dialog opens with (the last one shown).
extern int32_t usagePaneMemory;

// The command that opens the dialog at a page: its word has the bits 0x30000003 and its
// kind is 2; the page wanted and the fonts list row to select (-1: the row of the current
// text stays).
constexpr uint32_t kUsageOpenCommand = 0x30000003;
constexpr int32_t kUsageOpenKind = 2;
#pragma pack(push, 1)
struct UsageCommandRecord {
    uint32_t command;
    int32_t kind;
    int32_t pane;
    int32_t row;
};
#pragma pack(pop)
static_assert(sizeof(UsageCommandRecord) == 16);
static_assert(offsetof(UsageCommandRecord, pane) == 8);
// The pages the two usage commands open at: the fonts page and the pictures page.
extern int32_t usageFontsSelection, usagePicturesSelection;
// With the dialog open: the page is shown (the first page when it is already in sight)
// and the fonts list selects the row; otherwise the dialog runs modally for the current
// document at that page. Answers false for a record that is not the dialog's (or with no
// document to show).
bool openUsageDialog(const UsageCommandRecord& record);

// Runs the usage dialog modally for the document (made current while it runs), at the
// page given (-1: the remembered one) with the fonts list's row selected (-1: the row of
// the current text).
int16_t runUsageDialog(DocumentRecord& document, uint32_t openingFlags, int32_t pane = -1, int32_t fontsRow = -1);
// The row text of a font and one style bit: its name and the style's suffix.
std::string fontUsageRowText(int16_t font, uint8_t styleBit);
// The dialog's buttons as the shown pane wants them: the first command's title and state,
// the second's.
void setUsageHostButtons(DialogPane& pane, const std::string& action, bool actionOn, const std::string& show,
                         bool showOn);

// Whether the dialog's information check is on (the pages fill their information area).
bool usageInformationOn(const DialogPane& pane);

// Start-up: hooks 413 to 416 (mode 1, priority 900); the command's hooks 413 and 414
// alone (registering again replaces, so either may run first).
void registerUsagePanes();
void registerUsageCommandHooks();
