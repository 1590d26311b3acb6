#include "undo/undo_history.h"

UndoHistory::~UndoHistory() = default;

UndoHistory* UndoHistoryManager::historyFor(int32_t projectId) {
    std::unique_ptr<UndoHistory>& history = histories_[projectId];
    if (!history) history = std::make_unique<UndoHistory>(projectId);
    return history.get();
}

UndoHistoryManager& undoHistoryManager() {
    static UndoHistoryManager manager;
    return manager;
}
