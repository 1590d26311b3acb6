/*
 * Carries a picture's settings and source between its content object and the state blocks that the
 * undo records keep. A factory picks an accessor by the content's dynamic type, and the
 * copied-state template calls its read when the record is built and again at a flagged undo, and
 * its write at undo and redo. The records hold plain pointers to content and registry, so both
 * must outlive them. At the end, the point scaling changes a shape in place.
 */
#include "undo/picture_undo_records.h"

#include <cstring>

#include "geometry/shape_bounds.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "toolbox/fixed_math.h"

namespace {

// A copy of the block that the caller owns; null for none (or no memory).
Handle copyOf(Handle h) {
    Handle out;
    if (h && HandleDuplicateInto(h, &out) != 0) return nullptr;
    return out;
}

// Read and write mirror each other field by field. A setting added to one side only would be lost
// or overwritten with zero at undo.
class PlainSettingsAccessor : public PictureSettingsAccessor {
public:
    explicit PlainSettingsAccessor(PlainPictureContent* c) : c_(c) {}
    void read(PictureSettingsState& s) const override {
        s.colour = c_->colour;
        s.colourSecondValue = c_->colourSecondValue;
        s.shade = c_->shade;
        s.secondScale = c_->secondScale;
        s.firstValue = c_->firstValue;
        s.firstScale = c_->firstScale;
        s.firstShort = c_->firstShort;
        s.firstSecondShort = c_->firstSecondShort;
        s.flag = c_->flag;
        s.byteSetting = c_->byte;
        s.kindSetting = c_->kindSetting;
        memcpy(s.pair, c_->pair, sizeof s.pair);
        memcpy(s.values, c_->values, sizeof s.values);
        s.value32 = c_->value32;
        s.shortValue = c_->shortValue;
    }
    void write(const PictureSettingsState& s) override {
        c_->colour = s.colour;
        c_->colourSecondValue = s.colourSecondValue;
        c_->shade = s.shade;
        c_->secondScale = s.secondScale;
        c_->firstValue = s.firstValue;
        c_->firstScale = s.firstScale;
        c_->firstShort = s.firstShort;
        c_->firstSecondShort = s.firstSecondShort;
        c_->flag = s.flag;
        c_->byte = s.byteSetting;
        c_->kindSetting = s.kindSetting;
        memcpy(c_->pair, s.pair, sizeof s.pair);
        memcpy(c_->values, s.values, sizeof s.values);
        c_->value32 = s.value32;
        c_->shortValue = s.shortValue;
    }

private:
    PlainPictureContent* c_;
};

// An imported picture keeps its colour sub-record, flag word, value and byte setting.
class ImportedSettingsAccessor : public PictureSettingsAccessor {
public:
    explicit ImportedSettingsAccessor(PictureContent* c) : c_(c) {}
    // The state has no slots of its own for this kind of content, so the 16-bit flag travels in
    // shortValue. The slots not set here keep the zeros of a new state, which does no harm because
    // the same accessor reads and writes a record's states.
    void read(PictureSettingsState& s) const override {
        s.colour = c_->colourSub.colour;
        s.colourSecondValue = c_->colourSub.second;
        s.shade = c_->colourSub.shade;
        s.shortValue = c_->flag16;
        s.value32 = c_->value32;
        s.byteSetting = c_->byteSetting;
    }
    void write(const PictureSettingsState& s) override {
        c_->colourSub = {s.colour, s.colourSecondValue, s.shade};
        c_->flag16 = s.shortValue;
        c_->value32 = s.value32;
        c_->byteSetting = s.byteSetting;
    }

private:
    PictureContent* c_;
};

// Stands in for content that is neither plain nor imported. Undo and redo still flip the record's
// done flag, but nothing is written.
class NoSettingsAccessor : public PictureSettingsAccessor {
public:
    void read(PictureSettingsState&) const override {}
    void write(const PictureSettingsState&) override {}
};

class ContentSourceAccessor : public PictureSourceAccessor {
public:
    ContentSourceAccessor(PictureContentBase* c, PictureRegistry* r) : content_(c), registry_(r) {}
    void read(PictureSourceState& s) const override {
        if (auto* plain = dynamic_cast<PlainPictureContent*>(content_)) {
            // The state owns its block, so an earlier copy is disposed of before the new one
            // replaces it.
            HandleDisposeClear(&s.fileRecord);
            s.fileRecord = copyOf(plain->dataRef);
            s.word = plain->secondValue;
            s.marker = plain->secondShort;
        } else if (auto* imported = dynamic_cast<PictureContent*>(content_)) {
            // Bytes 0 to 3 of the area hold the source value and the pair starts at byte 4. The
            // write below relies on the same offsets.
            memcpy(s.firstArea, &imported->sourceValue, 4);
            memcpy(s.firstArea + 4, imported->sourcePair, sizeof imported->sourcePair);
        }
    }
    void write(const PictureSourceState& s) override {
        if (auto* plain = dynamic_cast<PlainPictureContent*>(content_)) {
            HandleDisposeClear(&plain->dataRef);
            // The content gets a copy of its own, because the state disposes of its block when it
            // is destroyed and may be written again by a later undo or redo.
            plain->dataRef = copyOf(s.fileRecord);
            plain->secondValue = s.word;
            // The marker was widened from 16 bits in read, so narrowing it loses nothing; the
            // cleared state's -1 also stays -1.
            plain->secondShort = static_cast<int16_t>(s.marker);
        } else if (auto* imported = dynamic_cast<PictureContent*>(content_)) {
            memcpy(&imported->sourceValue, s.firstArea, 4);
            memcpy(imported->sourcePair, s.firstArea + 4, sizeof imported->sourcePair);
        }
    }
    // Two accessors match when they point at the same content object. Equal source data in two
    // different contents does not count, and the registry is not compared.
    bool sameSource(const PictureSourceAccessor& other) const override {
        const auto* o = dynamic_cast<const ContentSourceAccessor*>(&other);
        return o && o->content_ == content_;
    }
    UndoHistory* history() const override { return registry_ ? registry_->undoHistory() : nullptr; }

private:
    PictureContentBase* content_;
    PictureRegistry* registry_;
};

}  // namespace

// Null content fails both casts and gets the accessor that does nothing, so callers always receive
// a usable object.
std::unique_ptr<PictureSettingsAccessor> makePictureSettingsAccessor(PictureContentBase* content) {
    if (auto* plain = dynamic_cast<PlainPictureContent*>(content))
        return std::make_unique<PlainSettingsAccessor>(plain);
    if (auto* imported = dynamic_cast<PictureContent*>(content))
        return std::make_unique<ImportedSettingsAccessor>(imported);
    return std::make_unique<NoSettingsAccessor>();
}

std::unique_ptr<PictureSourceAccessor> makePictureSourceAccessor(PictureContentBase* content,
                                                                 PictureRegistry* registry) {
    return std::make_unique<ContentSourceAccessor>(content, registry);
}

UndoHistory* PictureUndoRecord::history() const {
    return registry_ ? registry_->undoHistory() : nullptr;
}

// The base constructor reads the accessor at once, so the record must be built before the settings
// are changed.
PictureSettingsUndoRecord::PictureSettingsUndoRecord(PictureRegistry* registry, PictureContentBase* content,
                                                     int16_t kind)
    : CopiedStateRecord(makePictureSettingsAccessor(content), registry, content, kind) {}

// The kind is not compared. When a record of the same content is absorbed, the older one stays
// with its earlier before state, so a single undo goes back past both changes.
bool PictureSettingsUndoRecord::sameChange(const UndoRecord& other) const {
    const auto* o = dynamic_cast<const PictureSettingsUndoRecord*>(&other);
    return o && o->registry() == registry() && o->content() == content();
}

bool PictureSourceRecord::sameChange(const UndoRecord& other) const {
    const auto* o = dynamic_cast<const PictureSourceRecord*>(&other);
    return o && accessor().sameSource(o->accessor());
}

void scaleShapePoints(ShapeHandle shape, Fixed a, Fixed b) {
    const int n = contourCount(shape);
    // Only a single contour is checked for being empty; with several contours the loops below
    // simply pass over the empty ones.
    const bool noPoints = n == 0 || (n == 1 && contourPointCount(shapeContour(shape, 0)) == 0);
    if (!noPoints && !(a == 0x10000 && b == 0x10000)) {
        for (int c = 0; c < n; ++c) {
            ShapeContour* contour = contourAt(*shape, c);
            FixedPoint* p = contourPoints(contour);
            for (int i = 0; i < contourPointCount(contour); ++i) {
                // Scales are 16.16 fixed point: with a = 0x8000 (0.5), a value of 0x20000 (2.0)
                // becomes 0x10000 (1.0).
                p[i].h = FixedMultiply(p[i].h, a);
                p[i].v = FixedMultiply(p[i].v, b);
            }
        }
    }
    invalidateShapeBounds(shape, -1);
}
