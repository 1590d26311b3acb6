// The decisions for a clashing incoming resource, recorded while the clashes of an append
// are resolved and carried out when the append reaches the resource: replace the existing
// target resource's definition, use the existing resource, or add the incoming one under a
// new name (typed in the rename prompt or made up). One class of each per built-in kind;
// the conflict context owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "resources/conflict_questions.h"
#include "resources/resource_list.h"
#include "resources/root_classes.h"

class ConflictContext;
class ResourceTables;

class AppendAction : public RootObject {
public:
    ~AppendAction() override = default;
    virtual int32_t kind() const = 0;
    // Whether the name the resource will bear in the target is this one.
    virtual bool claimsName(const std::string& name) const { return targetName() == name; }
    virtual std::string incomingName() const = 0;
    virtual std::string targetName() const = 0;
    bool isApplied() const { return applied_ != 0; }
    // Whether carrying the decision out writes the incoming definition into the target.
    virtual bool writesEntry() const { return true; }
    // Carries the decision out for the incoming entry (its references already rewritten to
    // target ids), asking the target list for id; *out, when given, receives the position of
    // the resource that now represents the incoming one.
    virtual int32_t apply(ResourceObject& entry, int32_t id, int32_t* out) = 0;

protected:
    uint8_t applied_ = 0;
};

// Replace and use-existing keep the existing entry's id and name rather than its address:
// a replacement may remove the entry while the context still asks the action its name.
template <ResourceKind Kind>
class ExistingEntryAction : public AppendAction {
public:
    ExistingEntryAction(ResourceTables* target, const ResourceObject& existing)
        : target_(target), existingId_(existing.id), existingName_(existing.name()) {}
    int32_t kind() const override { return static_cast<int32_t>(Kind); }
    std::string incomingName() const override { return existingName_; }
    std::string targetName() const override { return existingName_; }
    int32_t existingId() const { return existingId_; }

protected:
    ResourceTables* target_;
    int32_t existingId_;
    std::string existingName_;
};

template <ResourceKind Kind>
class ReplaceAction : public ExistingEntryAction<Kind> {
public:
    using ExistingEntryAction<Kind>::ExistingEntryAction;
    int32_t apply(ResourceObject& entry, int32_t id, int32_t* out) override;
};

template <ResourceKind Kind>
class UseExistingAction : public ExistingEntryAction<Kind> {
public:
    using ExistingEntryAction<Kind>::ExistingEntryAction;
    bool writesEntry() const override { return false; }
    int32_t apply(ResourceObject& entry, int32_t id, int32_t* out) override;
};

template <ResourceKind Kind>
class RenameAction : public AppendAction {
public:
    RenameAction(ConflictContext& context, ConflictAnswer answer, const ResourceObject& incoming);
    int32_t kind() const override { return static_cast<int32_t>(Kind); }
    std::string incomingName() const override { return incomingName_; }
    std::string targetName() const override { return newName.str(); }
    int32_t apply(ResourceObject& entry, int32_t id, int32_t* out) override;
    // Asks for the new name: false when the prompt was cancelled.
    bool promptRename();

    ConflictContext& context;
    ConflictDialogState* dialogState;
    ConflictAnswer answer;
    int32_t incomingId;
    StringBuffer newName{static_cast<size_t>(kResourceNameMaximum)};

private:
    std::string incomingName_;
};

#define APPEND_ACTION_NAMES(Prefix, Kind)                     \
    using Prefix##ReplaceAction = ReplaceAction<Kind>;        \
    using Prefix##UseExistingAction = UseExistingAction<Kind>; \
    using Prefix##RenameAction = RenameAction<Kind>;
APPEND_ACTION_NAMES(HyphenationSet, ResourceKind::hyphenationSets)
APPEND_ACTION_NAMES(Dash, ResourceKind::dashes)
APPEND_ACTION_NAMES(ParagraphStyle, ResourceKind::paragraphStyles)
APPEND_ACTION_NAMES(CharacterStyle, ResourceKind::characterStyles)
APPEND_ACTION_NAMES(ListDefinition, ResourceKind::listDefinitions)
APPEND_ACTION_NAMES(Colour, ResourceKind::colours)
APPEND_ACTION_NAMES(OutputStyle, ResourceKind::outputStyles)
#undef APPEND_ACTION_NAMES

// The decision of an answer (its low 16 bits) for the existing target entry and the
// incoming source entry of one kind; null for an answer outside 4 to 7 and for a rename
// whose prompt was cancelled.
std::unique_ptr<AppendAction> makeAppendAction(ConflictContext& context, int32_t answer, const ResourceObject& existing,
                                               const ResourceObject& incoming);
