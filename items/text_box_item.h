// The text-box item (kind 3): the class and its constructor shapes, its embedded listener
// registry and its second attribute-mark map. Its settings and stored forms are the text
// box's own (setTextBoxDefaults, copyTextBoxFields).
#pragma once

#include <cstdint>
#include <map>

#include "items/item_kinds.h"
#include "resources/listener_registry.h"

class TextBoxItem : public ItemObject {
public:
    TextBoxItem();
    explicit TextBoxItem(const ItemRecordImage& image);
    explicit TextBoxItem(RecordCopyOf copy);
    TextBoxItem(const TextBoxItem& other);
    explicit TextBoxItem(PrototypeDefault);
    ~TextBoxItem() override;

    PlainListenerRegistry& textBoxRegistry() { return registry_; }
    void acceptVisitor(ItemVisitor& visitor) override;
    void assignFrom(const ItemObject& other) override;

    // The attribute marks of the box's text, beside those of the item.
    std::map<uint32_t, uint8_t> textAttributeMarks;

private:
    PlainListenerRegistry registry_;
};

// A new text box's settings: the common record fields reset and kind 3.
void setTextBoxDefaults(TextBoxItem& box);
// The common part of a full copy, then the text-box fields.
void copyTextBoxFields(TextBoxItem& to, const TextBoxItem& from);
