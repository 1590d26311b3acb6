/*
 * Acquires a font object for a scope and releases it under the description finally used, so a
 * substituted default font is the one given back.
 */
#include "fonts/font_reference.h"

#include "fonts/font_service.h"

registry::FontObject* acquireFontObjectOrDefault(FontRegistry& service, FontSpec* requested) {
    if (registry::FontObject* object = service.acquireFontObject(*requested)) return object;
    // Written into the caller's spec, so the second acquire and the later release name the same
    // font.
    requested->font = service.ResolveDefaultObject();
    return service.acquireFontObject(*requested);
}

FontReference::FontReference(const FontSpec& requested) : FontReference(fontService(), requested) {}

FontReference::FontReference(FontRegistry& service, const FontSpec& requested) : service_(&service), spec_(requested) {
    fontObject_ = acquireFontObjectOrDefault(service, &spec_);
}

FontReference::~FontReference() {
    if (!borrowed_ && fontObject_) service_->releaseFontObject(spec_);
}
