#include "fonts/font_reference.h"

#include "fonts/font_service.h"

registry::FontObject* acquireFontObjectOrDefault(FontRegistry& service, FontSpec* spec) {
    if (registry::FontObject* object = service.acquireFontObject(*spec)) return object;
    spec->font = service.defaultFontNumber();
    return service.acquireFontObject(*spec);
}

FontReference::FontReference(const FontSpec& spec) : FontReference(fontService(), spec) {}

FontReference::FontReference(FontRegistry& service, const FontSpec& spec) : service_(&service), spec_(spec) {
    fontObject_ = acquireFontObjectOrDefault(service, &spec_);
}

FontReference::~FontReference() {
    if (!borrowed_ && fontObject_) service_->releaseFontObject(spec_);
}
