// The types that the signatures of modules/slots.def name, declared for add-on modules:
// the program's value types under the same names, and its records and classes by name
// only (a module includes a record's own header to build or read one). The table's
// filler sees these and the program's own declarations together, so a type declared here
// with another meaning fails the program's build.
#pragma once

#include <cstdint>

using Fixed = int32_t;
using OSErr = int16_t;
using DocumentIndex = int16_t;
using DocumentId = int32_t;
using StringRef = uint32_t;
using HWND = uint32_t;
using HMENU = uint32_t;
using HGDIOBJ = uint32_t;
using HRGN = HGDIOBJ;

class Handle;
using ShapeHandle = Handle;
using OffscreenBitmap = Handle;

struct FixedPoint;
struct DocumentSettingsExchange;  // the 60-byte settings block of a document's preferences
struct FixedRect;
struct IntRect;  // a 16-bit rectangle: left, top, right, bottom
struct IntPoint;  // a 16-bit point: v, h
struct FixedMatrix;
struct PictureUsageInfo;
struct ShapeContour;
struct BezierSegment;
struct NormaliseRequest;
struct OffsetRequest;
struct RegionRef;
struct DashStripeRecord;
struct ListCellRequest;
struct OffscreenBitmapRecord;
class PathObject;
class UndoHistory;
class RenderSettings;
class ImageSurface;
class DrawingSurface;
class RenderDevice;
class RenderCanvas;
struct PenDescription;  // a colour and a line width, as modules describe a pen
struct RenderSettingsRecord;
struct RenderOptions;
class ItemObject;
struct ContourSpec;            // a clipping or runaround set-up of an item (48 bytes)
class SpreadRecord;  // a spread as an item: its pages and the head of its chain
class TextBoxItem;
class ColumnLayout;            // the columns of a text box as its lines are laid in them
struct GlyphItem;              // a composed glyph: its position, flags and characters (8 bytes)
struct GlyphMetric;            // a composed glyph's offset and advance (8 bytes)
struct GlyphRunPlace;          // a glyph's x and pen in a run of glyphs (8 bytes)
class SharedContentItem;       // a shared item of a project
class PictureContent;          // the picture a picture box shows, with its settings
class PictureRegistry;         // a document's picture contents by id, with their uses
class SharedContentManager;    // a project's store of shared items
struct SharedItemDescription;  // what a shared item is (24 bytes)
struct SharedKindRegistration; // a module's shared kind (24 bytes)
struct CharacterPositionRequest;  // a text box, a text position and an origin out
struct ItemPropertyRecord;
struct TextBoxPropertyRecord;
struct PicturePropertyRecord;
struct ItemOutputInfoBlock;  // an item's output information asked in one block
struct EpsColourInfo;        // a placed EPS picture's 652-byte colour information
struct EpsColourInfoRequest;  // an item, a scan mode, an embedded flag and the block to fill
class AttributeSetCore;      // a handler set as modules hold it
struct AttributeSetMemberEntry;
struct ColourModelCall;
struct ReferenceColour;
struct ColourComponentInfo;
struct ColourStateRecord;
struct PixelFormat;
struct TiffImportParameters;  // what a caller asks of a raster import (172 bytes)
struct StepChainEntry;        // one entry of an import's conversion chain (44 bytes)
struct TiffImportWindow;      // a window of an import's output pixels
struct TiffBandRequest;       // a band an import hands back
struct PixelConversionList;
struct TrapGroupData;
struct ColourSpecRecord;
struct ItemColourCommand;
class ColourTable;
struct PlateInfo;        // what a colour prints on, as hook 209 hands it
struct InkSourceRecord;  // one ink of a multi-ink colour
struct RgbValue;         // three 16-bit display components
class LayoutView;
struct ItemHitRecord;        // a handle or path point under the mouse (24 bytes)
class ModuleMouseTracker;    // a module's own mouse tracker
struct LayoutTypeSettings;  // a document's 48-byte settings block
struct ViewOriginAndFlags;      // a view's drawing state as its controls fill and apply it (12 bytes)
class TextAttributeTables;  // a document's or project's text tables
struct ProjectWindowRecord;
struct FileSpec;  // a file location of the file layer
struct PrintSettings;  // the 384-byte print settings of a job or a document
struct PlateScreen;   // the 20-byte halftone screen of a plate
struct OutputSetup;    // the set-up of an output job in progress
struct OutputDeviceRecord;  // the printer device an output job takes from its printer description
class ResourceTables;
class OutputSettingsDocument;  // a named set of output settings, an XML document
class StringList;              // Strings that an entry appends to, owned by the list
struct ResourceIterator;
class ResourceDependencyList;
class ConflictContext;
struct ConflictDialogState;     // the prompt context of one operation's name clashes
class StringBuffer;             // a resizable text the entry writes into
// Whether a name may be given: the name, the caller's data, -1 and 0.
using ConflictNameTest = uint8_t (*)(StringRef, void*, int32_t, int32_t);
struct ProgressRecord;  // the output progress display's record
// What the progress display calls when the user presses Cancel, with its record.
using ProgressCancelRoutine = void (*)(ProgressRecord*);
class ResourceLink;
struct TextShapeRecord;  // a character's outline asked for by a module, and its settings
struct TextShapeFont;
struct TextShapeStyle;
class ColourTable;
struct HjSetRecord;
struct ParagraphStyleRecord;
struct CharacterStyleRecord;
struct ParagraphFormatRecord;
struct StyleCharacterAttributes;  // a character attribute block
struct CharacterAttributeBlock;   // a character block with its style id
struct FieldRecord;               // a text field's class word and header values
struct FieldWrapRequest;          // a story range to wrap in a text field
struct ListDefinitionRecord;
struct PrinterDescriptionRecord;  // a record of the printer description table
struct PpdStatement;              // one statement of a PPD file with its texts
class DocumentFontIterator;       // the fonts of a document's output, one at a time
struct DescriptionOption;         // an option of a compiled printer description
template <class Entry>
struct DescriptionList;
using DescriptionOptionList = DescriptionList<DescriptionOption>;
struct StyleCharacterAttributes;
namespace registry {
class FontObject;  // a font of the font registry at one size
}
