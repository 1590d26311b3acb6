// The table of drawing objects (regions, bitmaps, pens, brushes, fonts, palettes) behind
// 32-bit handles, with the stock objects and the common delete. Window thread only.
#pragma once

#include <memory>

#include "toolbox/platform_types.h"

enum class GdiKind : uint8_t { none, region, bitmap, pen, brush, font, palette };

// Base of every object in the table; the services of each kind derive from it.
struct GdiObject {
    explicit GdiObject(GdiKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiKind kind;
    bool stock = false;        // stock objects are never deleted
    int32_t selectedCount = 0; // device contexts that hold it selected
};

// Takes the object over and answers its handle (0 for null).
HGDIOBJ GdiObjectAdd(std::unique_ptr<GdiObject> object);
// The object of a handle when it is of the kind asked for (any kind with GdiKind::none).
GdiObject* GdiObjectGet(HGDIOBJ h, GdiKind kind = GdiKind::none);
template <class T>
T* GdiObjectAs(HGDIOBJ h) { return static_cast<T*>(GdiObjectGet(h, T::kKind)); }
GdiKind GdiObjectKind(HGDIOBJ h);

// Deletes a region, bitmap, pen, brush or font. A stock object answers true and stays;
// an object selected into a device context, or an unknown handle, answers false.
bool DeleteObject(HGDIOBJ h);

// Live objects that are not stock objects: lets tests find leaks.
int32_t GdiObjectLiveCount();
