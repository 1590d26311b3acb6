// The two dialogs of a name clash while resources are appended: the choice of what to do
// with the clashing resource (dialog 280 with both descriptions, 547 without), and the
// rename prompt (dialog 281), which also makes names up by itself. Both work on a
// ConflictDialogState that the caller owns (a conflict context embeds one).
#pragma once

#include "resources/conflict_questions.h"

// Installs the dialogs as the ones the conflict questions run.
void installConflictDialogs();
