#include "text/text_attribute_tables.h"

#include "text/stories/text_buffer_registry.h"

TextAttributeTables* currentTextAttributeTables = nullptr;

TextAttributeTables::TextAttributeTables(ColourTable** colourTableSlot, ResourceList*,
                                         ResourceList*, ResourceList*, ResourceList*,
                                         uint8_t kind, DocumentFile** documentFileSlot)
    : colourTableSlot_(colourTableSlot), documentFileSlot_(documentFileSlot), kind_(kind),
      textBuffers_(std::make_unique<TextBufferRegistry>(documentFileSlot, true)) {
    textBuffers_->setOwner(this);
}

TextAttributeTables::~TextAttributeTables() {
    for (Handle& table : recordTables_) HandleDisposeClear(&table);
    HandleDisposeClear(&fontList1_);
    HandleDisposeClear(&fontList2_);
    delete recordHolder_;
    if (currentTextAttributeTables == this) currentTextAttributeTables = nullptr;
}

void TextAttributeTables::replaceRecordTable(Handle table) {
    if (table == recordTables_[1]) return;
    HandleDisposeClear(&recordTables_[1]);
    recordTables_[1] = table;
}

void TextAttributeTables::bindProject(ProjectObject* project) {
    project_ = project;
    textStore.project = project;
}

void TextAttributeTables::unbindProject() { bindProject(nullptr); }

void TextAttributeTables::reset() {
    changeState.setChanged(kStateClean);
    textStore.changeState.setChanged(kStateClean);
}

void TextAttributeTables::setState(uint8_t state) {
    if (state == state_) return;
    state_ = state;
    // Observers may leave while they are told.
    std::set<TablesObserver*> observers = observers_;
    for (TablesObserver* observer : observers)
        if (observers_.count(observer)) observer->tablesStateChanged(state);
}

namespace {

void storeFontList(Handle* slot, Handle handle) {
    if (*slot && *slot != handle) HandleDispose(*slot);
    *slot = handle;
}

}  // namespace

void TextAttributeTables::setFhdlHandle1(Handle handle) { storeFontList(&fontList1_, handle); }
void TextAttributeTables::setFhdlHandle2(Handle handle) { storeFontList(&fontList2_, handle); }

void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder) {
    if (!tables || holder == tables->recordHolder_) return;
    delete tables->recordHolder_;
    tables->recordHolder_ = holder;
}
