// Picture boxes on a PostScript page: the picture's own geometry in the job, and a placed EPS
// file's own PostScript. The picture is cut to its box (nothing when it lies wholly inside an
// upright rectangle) and to its clipping path, the picture matrix (the content's scales, offsets, angle and skew, the
// box's flips and the item's transform) is concatenated, and only the window of the image
// that can be seen is written, in the picture's own units. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/render_canvas.h"

class PictureBoxItem;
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

// True when the upright picture lies wholly inside an upright rectangular box (inside its
// frame): it needs no clip.
bool pictureLiesInsideBox(PictureBoxItem& box);
// Clips the canvas to the box's inside unless the picture lies wholly inside it.
void psPictureBoxClip(RenderDevice& device, PictureBoxItem& box, PostScriptCanvas& canvas);
// Clips the canvas to the picture's clipping path, for a box whose clipping cuts by its path
// (nothing for the others, nor for a box without a path).
void psPictureClipRegion(PictureBoxItem& box, PostScriptCanvas& canvas);
// The matrix from a placed EPS file's coordinates (its bounding box: bottom, left, top, right)
// to the picture's own units, which run down from the top-left corner of its extent.
CanvasMatrix epsPictureMatrix(const Fixed boundingBox[4], const CanvasRect& extent);
// Writes a placed EPS file's PostScript section in the box: cut to the box, the picture
// matrix and the file's bounding box mapped onto the picture, then the section under the
// job's protection (its own save, showpage and the page device off, the stacks given back,
// its bytes read by a filter of their exact count inside stopped), between the document
// comments. 0; -43 when the box has no readable EPS file (nothing written); -36 when the
// file gave fewer bytes than its comments promised (the rest written as blanks); or the
// comment scan's error (nothing written).
int16_t psEpsPicture(RenderDevice& device, PictureBoxItem& box);
// Copies length bytes of the source from start into the job in pieces of at most 64 KiB; a
// read that fails or ends early writes blanks for the rest and answers -36, else 0.
int16_t copyEpsData(EpsByteSource& source, uint64_t start, uint64_t length);
// Writes the box's picture (a placed EPS file's PostScript, else its image): true when it did (or when the picture prints
// nothing), false when the picture is drawn as the screen draws it (a module draws it, or it
// has no image of its own).
bool psPictureBox(RenderDevice& device, PictureBoxItem& box);
