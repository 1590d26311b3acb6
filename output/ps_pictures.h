// Picture boxes on a PostScript page: the picture's own geometry in the job, and a placed EPS
// file's own PostScript. The picture is cut to its box (nothing when it lies wholly inside an
// upright rectangle) and to its clipping path, the picture matrix (the content's scales, offsets, angle and skew, the
// box's flips and the item's transform) is concatenated, and only the window of the image
// that can be seen is written, in the picture's own units. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

class ItemObject;
class PictureBoxItem;
class PictureContent;
class EpsByteSource;
class PostScriptCanvas;
class RenderDevice;

// The rows and columns of an image that a visible area reaches, one pixel more on each side
// (from the first pixel when the area starts less than two pixels in); empty when the area
// misses the image.
struct ImageWindow {
    int32_t firstColumn = 0, firstRow = 0, columns = 0, rows = 0;
    bool empty() const { return columns <= 0 || rows <= 0; }
};
// visible: the bounds of the visible area in the picture's own units, in which a pixel is
// pixelWidth by pixelHeight and the image starts at 0, 0.
ImageWindow imageWindowOf(double pixelWidth, double pixelHeight, int32_t columns, int32_t rows,
                          const CanvasRect& visible);

// The window of the box's image that can be seen: columns and rows in (the image's) and out
// (the window's, 0 when nothing shows), its first column and row out; a pixel is pixelWidth
// by pixelHeight in the picture's own units.
void psImageWindow(PictureBoxItem& box, double pixelWidth, double pixelHeight, int32_t* columns, int32_t* rows,
                   int32_t* firstColumn, int32_t* firstRow);
// True when the upright picture lies wholly inside an upright rectangular box (inside its
// frame): it needs no clip.
bool pictureLiesInsideBox(PictureBoxItem& box);
// Clips the canvas to the box's inside unless the picture lies wholly inside it.
void psPictureBoxClip(RenderDevice& device, PictureBoxItem& box, PostScriptCanvas& canvas);
// Clips the canvas to the picture's clipping path, for a box whose clipping cuts by its path
// (nothing for the others, nor for a box without a path).
void psPictureClipRegion(PictureBoxItem& box, PostScriptCanvas& canvas);
// The matrix from a placed EPS file's coordinates (its bounding box: bottom, left, top, right)
// to the box's picture in its own units, which run down from the top-left corner of its
// extent: the bounding box mapped onto the extent, or at its own size when the picture keeps
// none.
CanvasMatrix psEpsPictureMatrix(PictureBoxItem& box, const Fixed boundingBox[4]);
// On a separated plate, paints the paper over the part of the box the picture covers, so
// that nothing beneath it prints through where the picture prints nothing on this plate.
// True when nothing needed writing: a one-bit or grey picture (its own mask and background
// knock out), a composite job, a plate of a six-colour ink in the job's own model; false
// when the item overprints (nothing written) or the knockout was written. paint, when given,
// writes the knockout in place of the paper box over the picture's natural extent (a placed
// file paints what it covers in the paper's colour, which keeps what shows through it).
// area, when given, is the picture's rectangle in its own units for the paper box (a placed
// file's bounding box), in place of its natural extent.
bool psPictureKnockout(RenderDevice& device, PictureBoxItem& box, const std::function<void()>& paint = {},
                       const CanvasRect* area = nullptr);
// Writes a placed EPS file's PostScript section in the box: cut to the box, the picture
// matrix and the file's bounding box mapped onto the picture, then the section under the
// job's protection (its own save, showpage and the page device off, the stacks given back,
// its bytes read by a filter of their exact count inside stopped), between the document
// comments. 0; -43 when the box has no readable EPS file (nothing written); -36 when the
// file gave fewer bytes than its comments promised (the rest written as blanks); or the
// comment scan's error (nothing written).
int16_t psEpsPicture(RenderDevice& device, PictureBoxItem& box);
// Copies length bytes of the source from start into the job in pieces of at most 64 KiB
// (each rewritten by the plate filter of an image, when given); a read that fails or ends
// early writes blanks for the rest and answers -36, else 0.
class EpsImagePlateFilter;
int16_t copyEpsData(EpsByteSource& source, uint64_t start, uint64_t length, EpsImagePlateFilter* plate = nullptr);
// The picture output mode of the job's printFlags (bits 22 and 23): 0 placeholders in
// place of pictures, 1 to 3 the pictures.
int32_t psPictureMode(uint32_t printFlags);
// The resolution (dots per inch) a raster picture prints at on an axis of the given scale:
// a picture that is not line art, limited by the screen, at the screen frequency times
// 2.0 times the scale, held to 60 .. 2400; else the output resolution times the scale.
double psRasterPictureResolution(double frequency, double scale, double outputResolution, bool lineArt,
                                 bool limited);
// Where an image covering the picture's extent can be seen, in the picture's own units (the
// box's inside, cut to the clipping path's bounds); false for a picture without extent or
// whose matrix has no inverse.
bool visiblePictureArea(PictureBoxItem& box, CanvasRect* visible);
// The box's clips and the picture matrix onto the page, in a saved canvas state; the canvas
// then works in the picture's own units.
class InPicture {
public:
    InPicture(RenderDevice& device, PictureBoxItem& box, PostScriptCanvas& canvas);

private:
    CanvasStateGuard state_;
};
// The placeholder of a picture that is not printed: the box's inside framed and crossed.
// Its cross is white over a dark box (placeholderOverDarkBox).
void psPicturePlaceholder(RenderDevice& device, PictureBoxItem& box);
// Whether the box's colour at its shade is half as light as the paper or darker; never with
// a module's colours for the item, nor without a box colour.
bool placeholderOverDarkBox(ItemObject& box);
// A bitmap record (the picture's data, or its preview standing in for a missing file)
// printed as an image in the picture's geometry, its visible window only, at the data's
// own resolution: kind 1 (line art, one bit a pixel) as a mask in the picture colour over
// the background colour, 2 grey samples, 3 colour samples in the job's model. 0 (also when
// no part shows); -1 when the record holds no bitmap.
int16_t psBitmapPicture(RenderDevice& device, PictureBoxItem& box, bool previewOnly, Handle record, int16_t kind);
// A one-bit or grey picture in its picture colour over the box's background: one-bit rows
// ((columns + 7) / 8 bytes, ink where a bit is set) as a mask in the colour over the
// background; grey rows (a level a byte) as the blend of the colour at black and the
// background (the paper's white when there is none) at white, in the job's model.
void psTwoColourImage(PostScriptCanvas& canvas, PictureContent& content, int16_t kind, const CanvasRect& into,
                      int32_t columns, int32_t rows, const std::function<bool(int32_t, uint8_t*)>& source);
// The box's raster file (TIFF) read at the output's resolution for the picture at its
// scale against its own size (limited by the screen unless bit 29 of the job's output
// flags asks for the full resolution) and printed as the
// bitmap writer prints: the part the box shows only. 0; -1 when the reader gives no
// bitmap or the picture is turned or skewed (it then goes as the screen draws it); else
// the reader's error.
int16_t psTiffPicture(RenderDevice& device, PictureBoxItem& box);
// A drawn picture (a metafile record) played onto the page's canvas in the picture's
// geometry, so that its drawing commands become PostScript and its text glyph runs in the
// page's fonts (metafileTextToPostScript), its shapes through the device's drawing
// procedures. 0; -1 for a record the player refuses; -108 when no context can be made.
int16_t psDrawnPicture(RenderDevice& device, PictureBoxItem& box, Handle record);
// While the page's glyphs are noted: the glyphs of the text of a box's drawn picture.
void psNoteDrawnPictureGlyphs(RenderDevice& device, PictureBoxItem& box);
// Hook 98: a picture's file, told to modules before the program writes the picture; a
// module that handles the file sets the answer byte. The file's name (at most 255 bytes
// and a zero), the folder as a reference to its path, the picture's file type and the item.
#define PICTURE_FILE_HOOK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint8_t[8], keep)  \
    FIELD(name, 8, char[256], keep)       \
    FIELD(volume, 264, int16_t, swap)     \
    FIELD(unused, 266, int16_t, swap)     \
    FIELD(folder, 268, uint32_t, swap)    \
    FIELD(fileType, 272, uint32_t, swap)  \
    FIELD(item, 276, uint32_t, swap)      \
    FIELD(answer, 280, uint8_t, keep)     \
    FIELD(spare, 281, uint8_t[11], keep)
GALLEY_RECORD(PictureFileHookBlock, 292, PICTURE_FILE_HOOK_FIELDS)
constexpr int16_t kHookPictureFile = 98;
// Tells modules the picture's file at path (hook 98): the answer byte.
uint8_t notifyPictureFile(PictureBoxItem& box, const std::string& path, uint32_t fileType);
// Tells modules of the box's picture file when the file is there (hook 98): 0 when a module
// claimed the file, else 1 (also for a picture with no file, or one whose file is missing).
int16_t notifyPictureFileOfItem(PictureBoxItem& box);
// The picture's colour kind, taken again from its file when the file changed since it was
// read (an EPS file's cached comments dropped, a raster's kind by its samples and bits).
int16_t refreshPictureKind(PictureBoxItem& box);
// Whether a picture has colours of its own: a picture colour other than black and white at
// some shade, or such a background, or (with no background) such a box colour.
bool pictureHasColours(PictureBoxItem& box);
class ImageDataWriter;
// A colour-managed picture's image header, its samples in the space a module gives the
// picture's model (hook 772, asked with the item's document): the writer's form by the
// model (Lab 6, RGB 5, CMYK 7, grey 4), a Lab picture in colour output as RGB (form 3).
// False, with nothing written, when no module gives the space or the model has no form.
bool psColourManagedImage(ImageDataWriter& dictionary, PictureBoxItem& item, int16_t kind, int32_t width,
                          int32_t height, uint32_t model);
// Whether a picture's samples go out colour managed (output option 0x4000), and then its
// header written so: not line art, and a Lab picture, or with option bit 18 a grey, RGB or
// CMYK picture that is neither a preview standing in for its file nor a one-colour picture
// printed in its colours. False, with nothing written, otherwise or when the module refuses.
bool psChooseColourManagedImage(ImageDataWriter& dictionary, PictureBoxItem& item, int16_t kind, int32_t width,
                                int32_t height, uint32_t model, bool previewOnly);
// Whether the picture's samples print in colour: in composite colour output a one-bit or
// grey picture only when it has colours of its own; else when the job prints in colour.
bool pictureColourCheck(PictureBoxItem& box, int16_t kind);
// Whether a one-bit picture prints as a mask over what lies under it: it has no
// background, or its colour or its background has no opacity. False for other kinds.
bool pictureNeedsMask(PictureBoxItem& box, int16_t kind);
// Whether the picture colour or the background prints in a named ink (a spot colour not
// printed as process, a colour of several inks, the registration colour); a colour of no
// opacity prints nothing.
bool pictureUsesNamedInks(const PictureContent& content);
// Lets modules write the picture themselves (hook 307, request 2): the calls stop at the
// first module that sets the answer byte, which is answered.
uint8_t moduleClaimsPicture(PictureBoxItem& box);
// Writes the box's picture by its kind: with picture mode 0 its placeholder; else a
// placed EPS file's PostScript, a raster file through the TIFF writer, and the picture's
// own data as a bitmap or a drawn picture (the data standing in for a missing file). A
// picture whose file is there is first offered to modules (hooks 98 and 307), unless it
// goes from its preview.
// True when it wrote the picture (or the picture prints nothing), false when the picture
// is drawn as the screen draws it (a module draws it, or it has no data of its own).
bool psPictureContent(RenderDevice& device, PictureBoxItem& box);
