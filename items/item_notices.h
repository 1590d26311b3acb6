// Two small notices that the item code hands to the listeners of a document: one that
// names its document and a value, and one that carries two values and a flag word set
// when it was announced. The caller owns them; listeners only read them.
#pragma once

#include <cstdint>

#include "document/document_listener.h"

class DocumentRecord;
class ItemObject;

// Listeners that know these notices recognise them in applyNotification; to the others
// they are silent.
class DocumentNotice : public DocumentNotification {
public:
    DocumentNotice(DocumentRecord* document, int32_t value) : document(document), value(value) {}
    void applyTo(DocumentListener&) const override {}
    // Hands the notice to every listener of its document; nothing without a document.
    void announce() const;

    DocumentRecord* document;
    int32_t value;
};

class ItemNotice : public DocumentNotification {
public:
    ItemNotice(int32_t a, int32_t b) : a(a), b(b) {}
    void applyTo(DocumentListener&) const override {}

    int32_t a, b;
    int32_t flag = 0;  // 1 once announced
};

// When the source item's document is open: sets the notice's flag to 1 and hands it to
// that document's listeners. Answers whether it did.
bool announceToDocument(ItemNotice& notice, const ItemObject& source);
