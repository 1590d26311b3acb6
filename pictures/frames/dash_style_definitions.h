// Dash and stripe definitions as modules and the dialogs reach them: record handles (a
// Handle of consecutive 252-byte records and nothing else), sorted, searched, added to
// within the limit of 2,000 styles, and the current list (the current document's, else the
// program's default list, 'LNDF' 1). Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/dash_stripe_record.h"
#include "toolbox/memory.h"

class DashEditList;
class DashStyleList;

constexpr int32_t kDashStyleLimit = 2000;
constexpr int32_t kDashListFull = 151;
constexpr int32_t kInvalidDashRecord = -1;

// The current list: the current document's, else the default list ('LNDF' 1) loaded into
// loaded, which the caller keeps while it uses the answer (loaded is null for a document's).
DashStyleList* currentDashList(std::unique_ptr<DashStyleList>& loaded);
// The number of whole records of a record handle (0 for null).
int32_t dashRecordCount(Handle records);
// The record handle of the current list, the caller's: the document's list in order, or
// the default list's (then the answer is true).
bool currentDashHandle(Handle* out);
// Counts the default list's handles: nothing for a document's (ofDocument); a null handle
// counts one more, a handle comes back (disposed) and counts one less.
void releaseDefaultDashHandle(bool ofDocument, Handle records);
// The default list's record handles handed out and not yet given back.
int32_t defaultDashHandleUses();
// Sorts the records in place: dash patterns before stripes, each kind by name.
void sortDashRecords(Handle records);
// The record of the id inside the handle (ids as a list built from the handle gives them),
// or null; valid while the handle does not move.
DashStripeRecord* recordInHandleById(Handle records, int32_t id);
// The same, else the record of id 0.
DashStripeRecord* recordInHandleByIdOrSolid(Handle records, int32_t id);
// Adds a copy of the record to the handle: 0, kInvalidDashRecord, or kDashListFull when the
// handle holds 2,000 records or more. The handle is left as it was when memory runs out.
// With refresh the handle's records then go through afterDashListChange.
int32_t addDashRecordToHandle(Handle records, const DashStripeRecord* record, bool refresh = false);
// After a change of the current list's records: without a document they become the
// default list ('LNDF' 1); then the interface is asked to update its style lists.
void afterDashListChange(Handle records);
// True, after a message that says so, when the list holds 2,000 styles or more.
bool dashListFull(const DashStyleList& list);
// The 0-based index of the first style named exactly name, or -1.
int32_t dashIndexByName(const DashStyleList& list, const std::string& name);
// Removes the entry at the index: 0 (also for an index outside the list), or 13 when the
// entry may not be removed.
int32_t deleteDashAtIndex(DashStyleList& list, int32_t index);

// The dashes dialog's working list: filled from the current list (the document's, else
// the stored defaults), and, without a document, its changes stored as the default list
// ('LNDF' 1 of the preferences); then the style lists are shown again. 0, or the resource
// layer's error.
int32_t loadEditableDashList(DashEditList& session);
// The working list committed into the list it was filled from: the document's list (its
// undo record joins the caller's undo action), or, given none, the stored defaults
// ('LNDF' 1 of the preferences). 0, or the store's error.
int32_t commitDashEditList(DashEditList& session, DashStyleList* documentList);
int32_t saveDefaultDashList(DashEditList& session);

// Copies of the built-in default styles 1 to 4: the default style's name with the suffix,
// originMark 2 (so that widths below 1 pt scale the pattern as 1 pt).
constexpr const char* kDefaultStyleCopySuffix = " copy";
constexpr uint8_t kDefaultStyleCopyMark = 2;
// The suffixed name of the defaults' style id: false for an id it lacks, or a name the
// suffix would carry past the 64-byte field.
bool defaultStyleCopyName(const DashStyleList& defaults, std::string* out, int32_t id);
// True (out, when given, the record) when the list holds the copy of default style id.
bool findDefaultStyleCopy(int32_t id, DashStripeRecord* out, const DashStyleList& list);
// Mode 1 records which copies of default styles 1 to 4 the list (null: the stored
// defaults) holds; mode 2 removes those that were not there then (the stored defaults are
// written back). A mode equal to the last one does nothing.
enum : int16_t { kRecordDefaultCopies = 1, kRestoreDefaultCopies = 2 };
void syncDefaultStyleCopies(DashStyleList* list, int16_t mode);
// The id of the list's copy of default style id, added when the list lacks it (compared
// by name without case); the id itself when the defaults lack it.
int32_t addDefaultStyleCopy(int32_t id, DashStyleList& list);

// Add-on entries: clear the error pair; a null handle means the current list (an addition
// to the current document's list runs in an undo group).
int32_t apiAddDashRecord(const DashStripeRecord* record, Handle records);                 // 284
// False for id 0 or an entry the list may not remove; true otherwise, also for an id the
// list lacks.
bool apiDeleteDashRecord(int32_t id, Handle records);                                     // 285
// False for id 0, an absent id, an invalid record or an entry that may not change.
bool apiReplaceDashRecord(int32_t id, const DashStripeRecord* record, Handle records);     // 286
bool apiDashRecordById(int32_t id, DashStripeRecord* out, Handle records);                // 287
bool apiDashRecordAtIndex(int32_t index, DashStripeRecord* out, Handle records);          // 288
bool apiDashRecordByName(const char* name, DashStripeRecord* out, Handle records);        // 289
int32_t apiDashRecordCount(Handle records);                                               // 290
// defaults: the default list's record handle; else a handle of the current list's style
// 0 alone (empty when it has none). The caller's.
Handle apiNewDashHandle(uint8_t defaults);                                                // 291
DashStripeRecord* apiRecordInHandle(Handle records, int32_t id);                         // 2840
