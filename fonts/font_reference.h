// A font object of the font service held for a scope: drawing and measuring code that
// needs one briefly makes a FontReference, which acquires the object of a font description
// (the default font's when that font cannot be had) and gives it back when it ends.
#pragma once

#include "toolbox/font_registry.h"

class FontRegistry;

// The object of the description, one use more; when the service has none, the default
// font's of the same style and sizes, with requested->font changed to the default font's number
// so that the caller releases what it holds. Null when not even the default font is had.
registry::FontObject* acquireFontObjectOrDefault(FontRegistry& service, FontSpec* requested);

class FontReference {
public:
    // On the program-wide font service, built on first use.
    explicit FontReference(const FontSpec& requested);
    FontReference(FontRegistry& service, const FontSpec& requested);
    ~FontReference();
    FontReference(const FontReference&) = delete;
    FontReference& operator=(const FontReference&) = delete;

    // Null when the service has no object even for the default font; text drawn with the
    // reference then draws nothing.
    registry::FontObject* fontObject() const { return fontObject_; }
    // The description held: the requested one, or the default font's in its place.
    const FontSpec& fontSpec() const { return spec_; }
    // While set, the reference gives nothing back when it ends.
    bool borrowed() const { return borrowed_ != 0; }
    void setBorrowed(bool borrowed) { borrowed_ = borrowed ? 1 : 0; }

private:
    FontRegistry* service_;
    registry::FontObject* fontObject_ = nullptr;
    FontSpec spec_;
    uint8_t borrowed_ = 0;
};
