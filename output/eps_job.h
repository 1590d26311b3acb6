// The EPS kind's job: one page of a document (or its spread) in the document's EPS form,
// written as an EPS file through the PostScript writer. The EPS pane of the interface sets
// it up and names its file.
#pragma once

#include <memory>
#include <string>

#include "output/output_kinds.h"

class EpsSetUpJob;

// The EPS pane that sets up an EPS export: it edits the job, names the page and answers
// true to export, with the file in *path. Installed by the interface; without it the
// export fails as an unconfirmed one.
using EpsSetUpRunner = bool (*)(EpsSetUpJob& job, std::string* path);
void setEpsSetUpRunner(EpsSetUpRunner runner);
EpsSetUpRunner installedEpsSetUpRunner();

// The EPS job of the request; an OutputError when no open document has its id.
std::unique_ptr<KindJob> makeEpsJob(const OutputJobRequest& request);
bool isEpsJob(const KindJob& job);
// Whether the job is an EPS export whose plates are made too (DCS, plate modes 1 and 2).
bool isDcsExport(const KindJob& job);
// The print flags the job's file is written with: an EPS job's as its EPS options make
// them, another job's settings' own (0 without settings).
uint32_t jobPrintFlags(KindJob& job);
// Runs the installed set-up on the job (true without one): true to export.
bool setUpEpsJob(KindJob& job);
// The header with the page's bounding box, the prolog and setup and the page section; the
// kind's trailer follows and the job's end closes the file. Without a file the export
// fails as an unconfirmed one.
void writeEpsJob(KindJob& job);
