// Dash and stripe definitions as modules and the dialogs reach them: record handles (a
// Handle of consecutive 252-byte records and nothing else), sorted, searched, added to
// within the limit of 2,000 styles, and the current list (the current document's, else the
// program's default list, 'LNDF' 1). Window thread only.
#pragma once

#include <cstdint>

#include "geometry/dash_stripe_record.h"
#include "toolbox/memory.h"

constexpr int32_t kDashStyleLimit = 2000;
constexpr int32_t kDashListFull = 151;
constexpr int32_t kInvalidDashRecord = -1;

// The number of whole records of a record handle (0 for null).
int32_t dashRecordCount(Handle records);
// The record handle of the current list, the caller's: the document's list in order, or
// the default list's (then the answer is true).
bool currentDashHandle(Handle* out);
// Sorts the records in place: dash patterns before stripes, each kind by name.
void sortDashRecords(Handle records);
// The record of the id inside the handle (ids as a list built from the handle gives them),
// or null; valid while the handle does not move.
DashStripeRecord* recordInHandleById(Handle records, int32_t id);
// The same, else the record of id 0.
DashStripeRecord* recordInHandleByIdOrSolid(Handle records, int32_t id);
// Adds a copy of the record to the handle: 0, kInvalidDashRecord, or kDashListFull when the
// handle holds 2,000 records or more. The handle is left as it was when memory runs out.
int32_t addDashRecordToHandle(Handle records, const DashStripeRecord* record);

// Add-on entries: clear the error pair; a null handle means the current list (an addition
// to the current document's list runs in an undo group).
int32_t apiAddDashRecord(const DashStripeRecord* record, Handle records);                 // 284
bool apiDashRecordById(int32_t id, DashStripeRecord* out, Handle records);                // 287
bool apiDashRecordAtIndex(int32_t index, DashStripeRecord* out, Handle records);          // 288
bool apiDashRecordByName(const char* name, DashStripeRecord* out, Handle records);        // 289
int32_t apiDashRecordCount(Handle records);                                               // 290
DashStripeRecord* apiRecordInHandle(Handle records, int32_t id);                         // 2840
