// The command that changes the case of the text an attribute holds (all capitals become
// small letters, anything else capitals) and can put the previous text back.
#pragma once

#include <cstdint>

#include "toolbox/text_string.h"

class Attribute;

// An attribute of the framework that holds a text (the target of a transform).
class TextHoldingAttribute {
public:
    virtual ~TextHoldingAttribute() = default;
    virtual bool textEnabled() const = 0;
    virtual String currentText() const = 0;
    // Sets the text and answers the one it held.
    virtual String replaceText(const String& text) = 0;
};

// The answer of apply and revert when the command's own check refuses.
constexpr uint32_t kTextCommandRefused = 0xFABACEAE;

class TextTransformCommand {
public:
    explicit TextTransformCommand(Attribute* target);
    virtual ~TextTransformCommand() = default;
    TextTransformCommand(const TextTransformCommand&) = default;

    bool canApply() const;
    uint32_t apply();
    bool canRevert() const;
    uint32_t revert();
    TextTransformCommand* copy() const { return new TextTransformCommand(*this); }
    const String& savedText() const { return saved_; }

    int16_t kinds[2] = {2, 2};

private:
    TextHoldingAttribute* holder() const;
    // The text in the other case: small letters when it is all capitals, else capitals.
    static String transformed(const String& text);

    Attribute* target_;
    String saved_;
};
