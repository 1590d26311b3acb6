// The items of a spread drawn onto a picture device: drawn through the kind-0 render
// device of an image (items/render_devices.h) at the view's scale, and the image handed
// to the picture device over the items' bounds. The layout view's picture, its content
// area and the pages of opened files drawn into pictures all draw through it. Window
// thread only.
#pragma once

#include "fileformat/picture_device.h"

class ItemObject;
class LayoutView;
class PictureBoxItem;
class RenderCanvas;
class SpreadRecord;

// Draws the spread through the kind-0 render device of an image (its items with their
// frames, text and pictures; on screen its pages and guides too) at the view's scale, in the
// view's local coordinates, over the rectangle their bounds cover. A spread without items
// with bounds draws nothing.
void drawSpreadItems(const SpreadRecord& spread, const LayoutView& view, PictureDevice& device);
// The area the item covers when drawn at the scale, in the spread's scaled coordinates:
// turned as it is, widened by its frame or line, a group by its members. False for an
// item without bounds.
bool itemDrawnBounds(const ItemObject* item, double scale, DoubleRect* out);
// A picture box's picture: its screen preview (built or reused for the view's scale), placed
// as the box places its picture, on a canvas in spread points; the caller cuts it to the box
// and turns it with the picture. False when no preview could be drawn.
bool drawPictureBoxPreview(PictureBoxItem& box, const LayoutView& view, RenderCanvas& canvas);
