#include "undo/undo_history.h"

UndoHistory::~UndoHistory() = default;
