// One open layout: its stored settings, spreads, undo history, listeners, print settings,
// font tables, name and view, and the content model that it shares with the other
// layouts of its project. The document table (document/document_table.h) owns records:
// it constructs them in its slots and destroys them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "document/document_font_tables.h"
#include "document/document_index.h"
#include "document/document_settings_record.h"
#include "document/layout_type_settings.h"
#include "document/page_insertion.h"
#include "document/trap_settings.h"
#include "document/save/save_facts.h"
#include "document/modified_history.h"
#include "document/tag_container.h"
#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/print_record.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

class DocumentAuxAccess;
class DocumentItems;
class DocumentListener;
class DocumentModel;
class DocumentVersionHistory;
class LayoutView;
class ItemObject;
class ModifiedStateListener;
class OutputState;
class ProjectObject;
class UndoHistory;

// The settings that the document file holds, read and written field by field by the
// open and save code. The fields named here are the ones the document code itself uses;
// `reserved` holds the rest for the page geometry, guides, units and display code.
struct DocumentSettings {
    uint8_t layoutFlags;          // 0x04 facing pages; 0x20 close the file at closing
    uint8_t optionFlags;          // bit 0 set at initialisation
    int16_t documentSpreadCount;
    uint8_t masterSpreadCount;
    uint8_t horizontalUnit;
    uint8_t verticalUnit;
    uint8_t itemsEditable;        // 0: every item counts as frozen
    uint8_t displayMode;
    Fixed spreadMargin;           // a spread's left edge to its first page
    Fixed pageWidth;
    int16_t formatRevision;       // 13 for the current format
    int32_t fontEnvironmentStamp[2];
    int16_t revisionWords[2];     // 3 and 1 for new documents
    uint8_t derivedTableFlags;    // 0x40: derivedTable can be computed
    int32_t derivedTableSource[4];
    int32_t fileTypeCode;         // the layout type id, e.g. 'VDOC'; 0 for none
    int32_t linkValue;            // -1 for new documents
    uint8_t reserved[320];
    uint16_t stateFlags;          // see the kState* bits
};

constexpr uint8_t kFacingPagesFlag = 0x04;
constexpr uint8_t kCloseFileFlag = 0x20;
constexpr uint8_t kDerivedTableComputable = 0x40;
constexpr int16_t kCurrentFormatRevision = 13;
// The distance (pixels) within which a free box being drawn closes on its first point.
constexpr int8_t kDefaultCloseDistance = 6;

constexpr uint16_t kStateSaved = 0x0001;
constexpr uint16_t kStateCloseKeepsFile = 0x0004;  // clear: closing closes the file
constexpr uint16_t kStateNoDerivedTable = 0x0020;
constexpr uint16_t kStateLayoutTab = 0x0040;

constexpr uint16_t kSlotFontTables = 0x0001;
constexpr uint16_t kSlotInitialised = 0x0002;
constexpr uint16_t kSlotLive = 0x0004;

constexpr int32_t kDerivedTableSize = 4172;
// The interval of the default tab stops of a new document: half an inch.
constexpr Fixed kDefaultTabInterval = 36 << 16;
// A new document's baseline grid: its first line 36 points below the page's top, then one
// every 12 points.
constexpr Fixed kDefaultBaselineGridStart = 36 << 16;
constexpr Fixed kDefaultBaselineGridIncrement = 12 << 16;
constexpr size_t kMaxDocumentNameLength = 255;

// The view state of a document shown without a project window.
struct StandaloneViewState {
    uint8_t bytes[152];
};

struct DocumentFlagObject {
    int32_t value;
    uint8_t flag;
};

// Where the rulers of a layout count from. With the whole-spread flag the rulers measure
// whole spreads from the spread origins; without it each page from the zero point and the
// first page's offset inside its spread (across: the first page's left edge in the spread's
// page table; down: firstPageV), all in points.
struct RulerOrigins {
    Fixed firstPageV = 0;
    Fixed zeroH = 0, zeroV = 0;
    Fixed spreadOriginH = 0, spreadOriginV = 0;
    uint8_t flags = 0;
};
constexpr uint8_t kRulersMeasureSpreads = 0x01;

class DocumentRecord {
public:
    DocumentRecord(DocumentIndex index, ProjectObject* project, FourCharCode layoutTypeId,
                   int32_t modelArgument);
    ~DocumentRecord();
    DocumentRecord(const DocumentRecord&) = delete;
    DocumentRecord& operator=(const DocumentRecord&) = delete;

    // The document's item container, made on first use.
    DocumentItems* documentItemSet();
    // The adapter of `auxHandle`, made on first use.
    DocumentAuxAccess* documentAuxAccess();

    DocumentSettings settings{};
    PageInsertionSettings pageInsertion;
    // Default tab stops stand every interval where a paragraph has no stops left.
    Fixed defaultTabInterval = kDefaultTabInterval;
    // Bit 0 picks which of the two default fills a tab stop without a fill of its own takes.
    uint8_t defaultTabFillChoice = 0;
    // The baseline grid: its first line below the page's top and the distance between its
    // lines (points; an increment of 0 or less is no grid).
    Fixed baselineGridStart = kDefaultBaselineGridStart;
    Fixed baselineGridIncrement = kDefaultBaselineGridIncrement;
    // How near the mouse must come, in pixels, to pick a handle or a path point, and the
    // end point of an open path.
    int8_t pointPickTolerance = 3;
    int8_t endPickTolerance = 4;
    // How near (pixels) a free box being drawn must come to its first point to close.
    int8_t closeDistance = kDefaultCloseDistance;
    TrapSettings trapSettings{};
    RulerOrigins rulerOrigins{};
    UndoHistory* undoHistory = nullptr;
    // The linked OLE objects in the document's boxes; the Links command needs one.
    int32_t oleLinkCount = 0;
    uint16_t slotFlags = 0;
    ProjectObject* project = nullptr;
    DocumentModel* ownModel = nullptr;
    DocumentModel* model = nullptr;
    uint8_t derivedTable[kDerivedTableSize]{};
    DocumentIndex documentIndex;
    DocumentId documentId = -1;
    int32_t presetKey = 0;
    LayoutTypeSettings typeSettings{};
    LayoutTypeSettings ownTypeSettings{};
    uint16_t fileKind = 0;
    std::set<DocumentListener*> listeners;
    ModifiedHistory modifiedHistory{kModifiedHistoryDepth};
    std::set<ModifiedStateListener*> modifiedListeners;
    Handle auxData;
    Handle hyphenationExceptions;
    Handle spreads;               // one ItemObject* per spread, master spreads first
    Handle workHandleA;
    void* outsideObject = nullptr;
    Handle workHandleB, workHandleC;
    // One text box per page in page order (null where a page has none): the box
    // registered for the page's text. Made on first use and disposed with the record.
    Handle pageTextBoxes = nullptr;
    DocumentFontTables fontTables{};
    Handle workHandleD;
    Handle auxHandle;
    Handle outputSettings;
    Handle printSettings;
    // The document's printer record (none until a print or a module gives it one); kept
    // while the document is open, not stored in its file.
    PrintRecordHolder printerRecord;
    Handle entryList;             // 32-bit entries
    OutputState* outputState = nullptr;
    StandaloneViewState* standaloneView = nullptr;
    DocumentFlagObject* flagObject = nullptr;
    DocumentAuxAccess* auxAccess = nullptr;
    DocumentItems* documentItems = nullptr;
    DocumentVersionHistory* versionHistory = nullptr;
    std::vector<void*>* objectList = nullptr;
    int32_t viewValue = 0;
    StringBuffer name{kMaxDocumentNameLength};
    int32_t reservedWord = 0;
    // The slot's in-use marker lives in the table beside the slot (isDocumentSlotInUse),
    // so that it can be read whether or not a record is constructed there.
    ByteOrderWord saveByteOrder = kLittleEndianOrder;
    int16_t viewWord = 0;
    uint16_t versionLetter = 'D';
    uint8_t createdFlag = 0;
    uint8_t modifiedState = 0;
    uint8_t auxFlag = 0;
    uint8_t readOnly = 0;
    uint8_t initialised = 0;
    uint8_t byteOrderLocked = 0;
    uint8_t removeFileOnClose = 0;
    uint8_t layoutFlag = 0;
    uint8_t compositionEnabled = 1;  // 0: text boxes of the document do not compose
    uint8_t busyFlags = 0;  // bit 0: an item of the document is being moved or resized
    // Bit 7 (kRefusesSharedContent): the layout refuses shared content; nothing of it is
    // shared and no shared box is placed in it. Not stored.
    uint8_t sharingFlags = 0;
    // 1 while the text boxes' chain links are pointers: set when chains are relinked after
    // reading or copying, cleared when the links are turned into stored numbers.
    uint8_t chainsLinked = 0;
    // The open's font check of the styles (2: run), and the warnings shown once
    // (document/open/open_fixups.h).
    uint8_t fontCheckStage = 0;
    uint8_t onceWarnings = 0;
    // How the layout window treats the document: bit 0x04 it is a template (its close
    // question is the template's). Not stored.
    uint8_t interactionFlags = 0;
    // The link tool's source while linking is active (bit 0x02 of interactionFlags): the
    // source box (with its id, so that a box that has gone is never used) or, null, the
    // page linkSourcePage. Not stored.
    ItemObject* linkSourceItem = nullptr;
    int32_t linkSourceId = 0;
    int16_t linkSourcePage = 0;
    LayoutView* layoutView = nullptr;
    // Bit 6: pages have numbers to report; bit 1 and the word are cleared when a view
    // switches between document and master pages.
    uint8_t statusFlags = 0x40;
    int32_t statusWord = 0;
    // The stored settings block, the two-bit value kept beside it and the settings that
    // the stored record keeps beside the block (document/document_settings_record.h).
    DocumentSettingsBlock settingsBlock{};
    uint8_t settingsModeBits = 0;
    DocumentTextSettings textSettings{};
    DocumentRegistry lockRegistry;
    int16_t pageRunCount = 0;
    int32_t included = 1;

    // The layout's key within its project (0 or -1: none yet); saved with the layout.
    int32_t layoutKey = 0;
    // The document's coded data blocks ('DOCH' 4, ...) and each page's tags ('Vpgn').
    TagContainer tagList;
    std::map<int16_t, TagContainer> pageTags;
    // How the next save writes the layout (document/save/).
    LayoutSaveFacts saveFacts;
};

constexpr uint8_t kRefusesSharedContent = 0x80;
// Whether the layout refuses shared content (false for none).
inline bool documentSharingBlocked(const DocumentRecord* record) {
    return record && (record->sharingFlags & kRefusesSharedContent) != 0;
}

// Prepares a constructed record, whose id the table has assigned, as a new or opened
// document; answers its index. A handle that cannot be made stays null.
DocumentIndex initDocumentRecord(DocumentRecord& record);
// Releases the document's contents and tells its listeners and the modules; answers 0.
int32_t closeDocumentRecord(DocumentRecord& record);
// Whether closing the document closes its file: the file is not kept at closing, or the
// document asks for it to be closed.
bool closingClosesDocumentFile(const DocumentRecord& record);
// Closes the file that the document's model holds open (and removes it when the record
// asks for that); nothing without one.
void closeDocumentFile(DocumentRecord& record);

// Program-wide document state.
extern uint8_t standaloneMode;             // documents are shown without project windows
extern int32_t openDocumentCount;          // ordinary documents initialised and not closed
extern int32_t standaloneDocumentCount;

// Hook 525, raised for all modules when a document has been closed.
constexpr int16_t kHookDocumentClosed = 525;

// The names are zero-terminated; standalone is 1 when the record had a stand-alone view,
// scrap 1 for the scrap document, hasFile 1 when the file reference was obtained.
#define DOCUMENT_CLOSED_BLOCK_FIELDS(FIELD)     \
    FIELD(zero, 0, uint8_t[8], keep)            \
    FIELD(name, 8, char[256], keep)             \
    FIELD(versionLetter, 264, uint8_t, keep)    \
    FIELD(standalone, 265, uint8_t, keep)       \
    FIELD(scrap, 266, uint8_t, keep)            \
    FIELD(hasFile, 267, uint8_t, keep)          \
    FIELD(fileLocation, 268, int32_t[2], swap)  \
    FIELD(fileName, 276, char[256], keep)
GALLEY_RECORD(DocumentClosedBlock, 532, DOCUMENT_CLOSED_BLOCK_FIELDS)
