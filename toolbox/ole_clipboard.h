// The OLE clipboard over the toolbox clipboard: a data object handed to OleSetClipboard
// is held (one reference) while the clipboard is its own, and its memory data are put
// on the plain clipboard too, so that a paste that reads plain formats finds
// them. Any later EmptyClipboard by another owner ends the data object's turn.
#pragma once

#include <cstdint>

#include "toolbox/ole_data_object.h"
#include "toolbox/platform_types.h"

// The clipboard owner that stands for the OLE clipboard.
constexpr HWND kOleClipboardOwner = 0x4F4C45;

// Empties the clipboard and hands it the data object (null: just empties it).
HRESULT OleSetClipboard(OleDataObject* data);
// The data object on the clipboard with one more reference; E_FAIL when the clipboard
// holds none (it was emptied by another owner, or never set).
HRESULT OleGetClipboard(OleDataObject** out);
// A registered clipboard format of the name, kept after the first call.
uint16_t registeredFormat(uint16_t& cache, const char* name);
// Drops the held data object (between tests, and at exit).
void OleClipboardReset();
