// The state of one append between two resource tables that settles name clashes: both
// tables, the conflict dialogs' state with its preset answer, and every decision taken for
// a clashing resource (an AppendAction, owned). The resolution walk visits a resource's
// dependencies before the resource, and asks only when the target holds a different
// resource of the same name. Made by modules through the function table and by the append
// of all resources. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/conflict_questions.h"

class AppendAction;
class AppendVisitStack;
class ResourceList;
class ResourceNode;
class ResourceObject;
class ResourceTables;

class ConflictContext {
public:
    // An answer of 4 to 7 is preset for every clash; any other asks each time.
    ConflictContext(ResourceTables* target, ResourceTables* source, ConflictAnswer presetAnswer);
    ~ConflictContext();
    ConflictContext(const ConflictContext&) = delete;
    ConflictContext& operator=(const ConflictContext&) = delete;

    // The answer for an incoming resource whose name the existing target resource has:
    // the preset without a question, else the conflict dialog's.
    ConflictAnswer resolveNameConflict(const ResourceObject& incoming, const ResourceObject& existing);
    // The decision for an incoming resource of the kind and name, or null.
    AppendAction* findResourceNode(int32_t kind, const std::string& name) const;
    // The name under which an incoming resource arrives in the target.
    std::string resolvedResourceName(const ResourceObject& incoming) const;
    // Whether a decision already gives the name to a resource of the kind.
    bool isNameClaimed(int32_t kind, const std::string& name) const;
    // Whether an incoming resource of the kind may take the name: no resource of the
    // target's or the source's list of the kind has it and no decision claims it.
    bool isNameAvailable(int32_t kind, const std::string& name) const;

    ResourceTables* target;
    ResourceTables* source;
    ConflictDialogState dialogState;
    ConflictAnswer answer;
    std::vector<std::unique_ptr<AppendAction>> actions;
};

// The validity test handed to the rename prompt; userData is the context.
template <int32_t Kind>
uint8_t isNameAvailable(StringRef name, void* context, int32_t, int32_t);
ConflictNameTest nameTestOfKind(int32_t kind);

// Decides every clash of one resource, its dependencies first: true to go on, false when
// the answer was cancel.
bool resolveResourceConflicts(ConflictContext& context, const ResourceObject& resource);
// The same for each resource of a list (colours in id order), stopping at the first false.
bool resolveListConflicts(ConflictContext& context, const ResourceList& list);
// The source's built-in lists: H&J sets, dashes and stripes, paragraph and character styles,
// list definitions, colours, output styles.
bool resolveAllConflicts(ConflictContext& context, ResourceTables& sourceTables);

// The walk itself: one resource with the visit stack of the top-level call.
bool resolveResource(ConflictContext& context, const ResourceObject& incoming, AppendVisitStack& stack);
// Whether the incoming resource is the existing one once its dependencies arrive under the
// names that the decisions give them.
bool matchesExisting(ConflictContext& context, const ResourceObject& incoming, const ResourceObject& existing);

// The add-on entries: a new context (4 no source, 5 no target, 7 no out; a preset outside
// 4 to 7 becomes 1) and its end (4 for none).
int32_t apiNewConflictContext(ResourceTables* source, ResourceTables* target, int32_t presetAnswer,
                              ConflictContext** out);
int32_t apiDisposeConflictContext(ConflictContext* context);
// Whether the function table made the context and it has not been disposed.
bool isModuleConflictContext(const ConflictContext* context);
