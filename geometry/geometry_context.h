// What geometry reads from the layers above it: the current document's format level, the
// layout view's scale, display toggle 0, and the progress and cancel of long work. The
// document layer installs its answers while the document table is up; tests install
// their own. With none installed, the answers of a program without a document hold.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

// The format level that stands for "no current document": above every real level, so
// that every level test picks the exact rules.
constexpr int16_t kExactFormatLevel = INT16_MAX;

class GeometryContext {
public:
    virtual ~GeometryContext() = default;
    // The current document's format level, or kExactFormatLevel when none is current.
    virtual int16_t formatLevel() const { return kExactFormatLevel; }
    // True once start-up has finished and a document is current: the distance rule
    // follows the document only then.
    virtual bool followsDocument() const { return false; }
    // The current layout view's scale, 1.0 when no document or view is current.
    virtual Fixed viewScale() const { return kFixedOne; }
    // The current document's scale factor, 1.0 without a document.
    virtual Fixed documentScaleFactor() const { return kFixedOne; }
    // Display toggle 0: on, transformations scale about the origin.
    virtual bool scalesAboutOrigin() const { return true; }
    // Reports done of total steps of a long operation; -27 once the user has cancelled,
    // else 0.
    virtual OSErr progressAndCancel(int32_t done, int32_t total) { return noErr; }
    // The program-wide cancel word of long operations: 0, or -27 after a cancel.
    virtual int16_t cancelWord() const { return 0; }
    virtual void setCancelWord(int16_t word) {}
    // The bitmap tracer of the clipping paths: a one-bit offscreen bitmap's set pixels
    // as a new shape in its pixel coordinates (tolerance and minimum size as given, curves
    // fitted when asked, inner outlines kept when asked), or null. None without pictures.
    virtual Handle traceBitmapOutline(Handle bitmap, Fixed tolerance, Fixed minimumSize, bool fitCurves,
                                      bool keepInner) {
        return nullptr;
    }
    // The outline traced from what a picture box's picture draws (mode flags as the
    // picture code gives them), or null. None without pictures.
    virtual Handle pictureItemOutline(ItemObject* item, uint16_t mode) { return nullptr; }
};

// The installed context (the default one when none is).
GeometryContext& geometryContext();
// Installs a context (null: the default one) and answers the one it replaces, or null
// for the default.
GeometryContext* setGeometryContext(GeometryContext* context);
