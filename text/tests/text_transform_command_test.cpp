// The case transform of an attribute's text and its revert.
#include "text/stories/text_transform_command.h"

#include <gtest/gtest.h>

#include "attributes/attribute.h"

namespace {

// An attribute that holds a text.
class NameAttribute : public Attribute, public TextHoldingAttribute {
public:
    NameAttribute() : Attribute(ValueKind(0), nullptr, nullptr) {}
    Attribute* clone() const override { return new NameAttribute(*this); }
    AttributeId getId() const override { return 0; }
    int32_t applyToItem(ItemObject*, ItemObject*, const void*, ItemChangeGroup*) override { return 0; }
    bool textEnabled() const override { return enabled; }
    String currentText() const override { return text; }
    // Works as a swap: the text it replaces goes back to the caller, so nothing is lost by the
    // call.
    String replaceText(const String& t) override {
        String previous = text;
        text = t;
        return previous;
    }
    // Copies its own members by name, because the holder base is default-constructed here. A field
    // added to the class has to be added to this list too, or clone() drops it.
    NameAttribute(const NameAttribute& other)
        : Attribute(ValueKind(0), other), TextHoldingAttribute(), enabled(other.enabled), text(other.text) {}
    bool enabled = true;
    String text;
};

TEST(TextTransformCommand, CapitalsBecomeSmallLettersAndOtherTextCapitals) {
    NameAttribute name;
    name.text = "Caf\xE9 Noir";
    TextTransformCommand command(&name);
    EXPECT_FALSE(command.canRevert()) << "nothing saved yet";
    ASSERT_EQ(command.apply(), 0u);
    EXPECT_EQ(name.text, String("CAF\xC9 NOIR"));
    // The same call now runs the other way, since the text has become all capitals. The mixed
    // "Caf\xE9 Noir" counted as other text and went to capitals first.
    ASSERT_EQ(command.apply(), 0u);
    EXPECT_EQ(name.text, String("caf\xE9 noir")) << "all capitals go to small letters";
    EXPECT_EQ(command.savedText(), String("Caf\xE9 Noir")) << "the first text is the one saved";
    // The copy takes the saved text along and acts on the same attribute, so its revert undoes
    // both applies made through the first command.
    std::unique_ptr<TextTransformCommand> copy(command.copy());
    ASSERT_EQ(copy->revert(), 0u);
    EXPECT_EQ(name.text, String("Caf\xE9 Noir"));
    EXPECT_EQ(copy->kinds[0], 2);
    name.enabled = false;
    EXPECT_EQ(command.apply(), kTextCommandRefused);
    EXPECT_EQ(command.revert(), kTextCommandRefused);
    TextTransformCommand none(nullptr);
    EXPECT_FALSE(none.canApply());
}

}  // namespace
