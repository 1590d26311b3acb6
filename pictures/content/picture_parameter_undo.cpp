#include "pictures/content/picture_parameter_undo.h"

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/picture_registry.h"
#include "undo/undo_stack.h"

#include <string>

PictureContentReference::PictureContentReference(PictureContent& content) {
    PictureRegistry* owner = ObjectFromRefAs<PictureRegistry>(content.registeredIn);
    if (!owner || !owner->isRegistered(&content)) {
        unregistered_ = &content;
        return;
    }
    registry_ = content.registeredIn;
    contentId_ = content.contentId;
    owner->addReference(content, kReasonUndo, nullptr);
}

PictureContentReference::~PictureContentReference() {
    // The content may have gone already: it is found again by its id.
    if (PictureRegistry* owner = registry())
        if (PictureContent* content = owner->findContent(contentId_)) owner->releaseReference(*content, kReasonUndo, nullptr);
}

PictureRegistry* PictureContentReference::registry() const { return ObjectFromRefAs<PictureRegistry>(registry_); }

std::unique_ptr<PictureContentReference> PictureContentReference::duplicate() const {
    if (PictureContent* named = content()) return std::make_unique<PictureContentReference>(*named);
    std::unique_ptr<PictureContentReference> none(new PictureContentReference());
    none->registry_ = registry_;
    none->contentId_ = contentId_;
    return none;
}

PictureContent* PictureContentReference::content() const {
    if (unregistered_) return unregistered_;
    PictureRegistry* owner = registry();
    return owner && contentId_ >= 0 ? owner->findContent(contentId_) : nullptr;
}

PictureParameterSnapshot::PictureParameterSnapshot(const PictureContent& c) {
    PictureParameterRecord& p = parameters_;
    p.pictureColourId = c.pictureColourId();
    p.backgroundColourId = c.backgroundColourId();
    p.pictureShade = c.pictureShade();
    p.backgroundShade = c.backgroundShade();
    p.pictureOpacity = c.pictureOpacity;
    p.backgroundOpacity = c.backgroundOpacity();
    p.maskIndex = c.maskIndex;
    p.maskOrigin[0] = c.maskOrigin[0];
    p.maskOrigin[1] = c.maskOrigin[1];
    p.angle = c.angle();
    p.skew = c.skew();
    p.offsetAcross = c.offsetAcross;
    p.offsetDown = c.offsetDown;
    p.scaleAcross = c.scaleAcross;
    p.scaleDown = c.scaleDown;
    p.factorAcross = c.factorAcross();
    p.factorDown = c.factorDown();
    p.dataFormat = c.dataFormat;
    p.pictureKind = c.pictureKind();
    // The colour words ride in the content's colours; the record keeps the ids alone, so
    // the words are kept beside it.
    colourWords_[0] = c.pictureColourWord();
    colourWords_[1] = c.backgroundColourWord();
    pictureOption_ = c.pictureOption;
    if (c.pictureRegistry && c.pictureRegistry->entryMap().findEntry(uint32_t(c.entryNumber))) {
        entryRegistry_ = ObjectRefOf(c.pictureRegistry);
        entryId_ = uint32_t(c.entryNumber);
        c.pictureRegistry->entryMap().addEntryRef(entryId_);
        holdsEntry_ = true;
    }
    const auto& tags = c.contentTags.entries();
    tagCount_ = int32_t(tags.size());
    tags_ = std::make_unique<Tag[]>(size_t(tagCount_));
    int32_t i = 0;
    for (const auto& [key, data] : tags) {
        Tag& tag = tags_[size_t(i++)];
        tag.code = key.first;
        tag.index = key.second;
        HandleDuplicateInto(data, &tag.data);
    }
}

PictureParameterSnapshot::~PictureParameterSnapshot() {
    for (int32_t i = 0; i < tagCount_; ++i) HandleDisposeClear(&tags_[size_t(i)].data);
    if (!holdsEntry_) return;
    if (auto* registry = ObjectFromRefAs<PictureRegistry>(entryRegistry_)) registry->entryMap().releaseEntry(entryId_);
}

void PictureParameterSnapshot::applyTo(PictureContent& c) const {
    const PictureParameterRecord& p = parameters_;
    c.colourSub = {p.pictureColourId, colourWords_[0], p.pictureShade};
    c.backgroundColour = {p.backgroundShade, p.backgroundOpacity, p.backgroundColourId, colourWords_[1]};
    c.pictureOpacity = p.pictureOpacity;
    c.pictureOption = pictureOption_;
    c.maskIndex = p.maskIndex;
    c.maskOrigin[0] = p.maskOrigin[0];
    c.maskOrigin[1] = p.maskOrigin[1];
    c.pictureAngle = p.angle;
    c.pictureSkew = p.skew;
    c.offsetAcross = p.offsetAcross;
    c.offsetDown = p.offsetDown;
    c.scaleAcross = p.scaleAcross;
    c.scaleDown = p.scaleDown;
    c.sizeFactorAcross = p.factorAcross;
    c.sizeFactorDown = p.factorDown;
    c.dataFormat = p.dataFormat;
    c.colourKind = p.pictureKind;
    TagContainer tags;
    for (int32_t i = 0; i < tagCount_; ++i) {
        Handle copy;
        if (HandleDuplicateInto(tags_[size_t(i)].data, &copy) == 0) tags.set(tags_[size_t(i)].code, tags_[size_t(i)].index, copy);
    }
    c.contentTags.swap(tags);
    // The steps that follow the parameters follow them again (other steps stay); then
    // the boxes show them.
    // One batch: the boxes hear of it once, with every bit.
    c.beginChange();
    if (c.hasPicture()) {
        const std::string path = c.filePath();
        const bool origin = c.usesOriginMask();
        c.stepList().setTImAStep(origin ? 0 : c.maskIndex, path);
        c.stepList().setTImGStep(origin ? c.maskIndex : 0, path);
        if (c.colourKind == kPictureColourBilevel || c.colourKind == kPictureColourGrey) c.coloursChanged();
        else c.stepList().setTIoIStep(c.pictureOpacity);
    }
    // The entry the content had with these parameters, after the steps: bringing the colour
    // steps in line would otherwise give the content a copy of it (the snapshots share it).
    if (holdsEntry_ && c.pictureRegistry && ObjectRefOf(c.pictureRegistry) == entryRegistry_ &&
        uint32_t(c.entryNumber) != entryId_)
        c.useDataEntry(int32_t(entryId_));
    c.shownImage.reset();
    c.shownImageKey = 0;
    c.changeBits |= kContentChangeColours | kContentChangeMask | kContentChangeShape | kContentChangeOffsets |
                    kContentChangeGeometry;
    c.endChange();
}

PictureParameterChange::PictureParameterChange(const PictureContentReference& target) : target_(target.duplicate()) {
    if (PictureContent* content = target_->content()) before_ = std::make_unique<PictureParameterSnapshot>(*content);
}

void PictureParameterChange::undoEntry() {
    PictureContent* content = target_->content();
    if (!content || !before_) return;
    if (!after_) after_ = std::make_unique<PictureParameterSnapshot>(*content);
    // Putting the parameters back records nothing of its own.
    suspendUndo(1);
    before_->applyTo(*content);
    suspendUndo(0);
}

void PictureParameterChange::redoEntry() {
    PictureContent* content = target_->content();
    if (!content || !after_) return;
    suspendUndo(1);
    after_->applyTo(*content);
    suspendUndo(0);
}

bool PictureParameterChange::sameTarget(const UndoTargetEntry& other) const {
    const auto* change = dynamic_cast<const PictureParameterChange*>(&other);
    return change && change->target_->sameContent(*target_);
}

void PictureParameterUndo::addTarget(const PictureContentReference& target) {
    appendEntry(std::make_unique<PictureParameterChange>(target));
}

bool PictureParameterUndo::canAbsorb(const UndoRecord& other) const {
    const auto* next = dynamic_cast<const PictureParameterUndo*>(&other);
    if (!next || entries().empty() || next->entries().empty()) return false;
    if (!(flagWord() & kPictureParameterMergeable) || flagWord() != next->flagWord()) return false;
    return entries().back()->sameTarget(*next->entries().front());
}

bool PictureParameterUndo::absorb(UndoRecord*& incoming) {
    if (!incoming) return false;
    // Changes merge only inside the one open action that makes them: two finished
    // commands stay two undo steps even when they change the same content.
    if (!isUndoActionOpen() || undoMergeSuppressed) return false;
    if (!canAbsorb(*incoming)) return false;
    auto* next = static_cast<PictureParameterUndo*>(incoming);
    takeEntriesOf(*next);
    delete next;
    incoming = nullptr;
    return true;
}

const PictureContentReference* PictureParameterUndo::firstTarget() const {
    if (entries().empty()) return nullptr;
    return &static_cast<const PictureParameterChange&>(*entries().front()).target();
}

std::unique_ptr<PictureParameterSnapshot> PictureParameterUndo::snapshotOfFirst() const {
    const PictureContentReference* first = firstTarget();
    PictureContent* content = first ? first->content() : nullptr;
    return content ? std::make_unique<PictureParameterSnapshot>(*content) : nullptr;
}

UndoHistory* PictureParameterUndo::history() const {
    const PictureContentReference* first = firstTarget();
    PictureContent* content = first ? first->content() : nullptr;
    return content ? content->undoHistory() : nullptr;
}

void recordPictureParameterChange(PictureContent& content) {
    // Inside a group of its own the caller records the change (a group records one
    // record); suspended or without a history, nothing is recorded.
    if (isUndoSuspended() || undoNestingDepth() > 0 || !currentUndoHistory()) return;
    // The entry takes its snapshot before the record is offered to the pending one, so
    // that a run of changes of one content merges into one record.
    auto* record = new PictureParameterUndo();
    record->addTarget(PictureContentReference(content));
    UndoRecord* pushed = record;
    pushUndoRecord(pushed);
    endUndoGroup();
}
