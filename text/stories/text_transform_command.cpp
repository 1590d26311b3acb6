/*
 * Switches the case of an attribute's text and keeps an earlier text for going back. apply and
 * revert each run their own check first, so holder() has already given a non-null result when they
 * use it. The new text is worked out from the current one on each call.
 */
#include "text/stories/text_transform_command.h"

#include "attributes/attribute.h"
#include "toolbox/text_converter.h"
#include "toolbox/windows_charset.h"

TextTransformCommand::TextTransformCommand(Attribute* target) : target_(target) {}

TextHoldingAttribute* TextTransformCommand::holder() const { return dynamic_cast<TextHoldingAttribute*>(target_); }

String TextTransformCommand::transformed(const String& text) {
    bool allCapitals = true;
    for (unsigned char c : text.view()) {
        const uint16_t u = unicodeOfWindowsChar(c);
        // A character without case counts as a capital: AB1 becomes ab1, while Ab1 fails at b and
        // becomes AB1.
        if (CharUpperCase(u) != u) allCapitals = false;
    }
    std::string out;
    for (unsigned char c : text.view()) {
        const uint16_t u = unicodeOfWindowsChar(c);
        const uint16_t mapped = allCapitals ? CharLowerCase(u) : CharUpperCase(u);
        const uint8_t back = windowsCharOfUnicode(mapped);
        // A case form outside the code page leaves the character as it was.
        out.push_back(char(back && unicodeOfWindowsChar(back) == mapped ? back : c));
    }
    return String(out);
}

bool TextTransformCommand::canApply() const {
    TextHoldingAttribute* h = holder();
    return h && h->textEnabled() && !transformed(h->currentText()).empty();
}

uint32_t TextTransformCommand::apply() {
    if (!canApply()) return kTextCommandRefused;
    TextHoldingAttribute* h = holder();
    String previous = h->replaceText(transformed(h->currentText()));
    // Only the first text is kept, so after two applies revert brings back the text from before
    // the first.
    if (saved_.empty()) saved_ = previous;
    return 0;
}

bool TextTransformCommand::canRevert() const {
    TextHoldingAttribute* h = holder();
    return h && h->textEnabled() && !saved_.empty();
}

uint32_t TextTransformCommand::revert() {
    if (!canRevert()) return kTextCommandRefused;
    holder()->replaceText(saved_);
    return 0;
}
