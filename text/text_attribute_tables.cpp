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

void setTextRecordHolder(TextAttributeTables* tables, TextRecordHolder* holder) {
    if (!tables || holder == tables->recordHolder_) return;
    delete tables->recordHolder_;
    tables->recordHolder_ = holder;
}
